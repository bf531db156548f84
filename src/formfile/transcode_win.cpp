#include <windows.h>

#include "formfile/transcode.h"

namespace formfile {

namespace {

// Through UTF-16, refusing what either side cannot represent.
bool ToWide(UINT codePage, std::string_view in, std::wstring& wide) {
    if (in.empty()) return true;
    const int size = static_cast<int>(in.size());
    int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), size, nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), size, wide.data(), n) ==
           n;
}

bool FromWide(UINT codePage, const std::wstring& wide, std::string& out) {
    if (wide.empty()) return true;
    const int size = static_cast<int>(wide.size());
    // A character without a code would come out as the default character, or as a look-alike
    // with best fit: both are refusals here.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr,
                                utf8 ? nullptr : &usedDefault);
    if (n <= 0 || usedDefault) return false;
    std::string bytes(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), n, nullptr,
                            utf8 ? nullptr : &usedDefault) != n ||
        usedDefault)
        return false;
    out += bytes;
    return true;
}

}  // namespace

Transcoder::Transcoder(CodePage codePage, Direction direction)
    : codePage_(codePage), direction_(direction) {
    CPINFO info{};
    // The handle only says that the system knows the code page.
    if (GetCPInfo(static_cast<UINT>(codePage), &info)) handle_ = this;
}

Transcoder::~Transcoder() = default;

bool Transcoder::Ok() const noexcept {
    return handle_ != nullptr;
}

bool Transcoder::Convert(std::string_view in, std::string& out) {
    if (!handle_) return false;
    const UINT page = static_cast<UINT>(codePage_);
    const UINT from = direction_ == Direction::ToUtf8 ? page : CP_UTF8;
    const UINT to = direction_ == Direction::ToUtf8 ? CP_UTF8 : page;
    std::wstring wide;
    std::string converted;
    if (!ToWide(from, in, wide) || !FromWide(to, wide, converted)) return false;
    out += converted;
    return true;
}

}  // namespace formfile

#include "formfile/transcode.h"

#include <iconv.h>

namespace formfile {

namespace {
iconv_t Cd(void* handle) {
    return static_cast<iconv_t>(handle);
}
const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
}  // namespace

Transcoder::Transcoder(CodePage codePage, Direction direction)
    : codePage_(codePage), direction_(direction) {
    const char* page = IconvName(codePage_);
    iconv_t cd =
        direction_ == Direction::ToUtf8 ? iconv_open("UTF-8", page) : iconv_open(page, "UTF-8");
    // iconv_open reports failure as -1, not null; storing null lets the other methods test handle_
    // alone.
    handle_ = cd == kNone ? nullptr : cd;
}

Transcoder::~Transcoder() {
    if (handle_) iconv_close(Cd(handle_));
}

bool Transcoder::Ok() const noexcept {
    return handle_ != nullptr;
}

bool Transcoder::Convert(std::string_view in, std::string& out) {
    if (!handle_) return false;
    iconv(Cd(handle_), nullptr, nullptr, nullptr, nullptr);
    // Either way a character grows to at most four times its bytes. One character at a time
    // (the display's decoding) needs no allocation.
    char small[64];
    std::string large;
    const std::size_t size = in.size() * 4 + 4;
    if (size > sizeof small) large.resize(size);
    char* const buffer = size > sizeof small ? large.data() : small;
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = buffer;
    std::size_t outLeft = size;
    // The flush at the end gives what the converter still holds: glibc's CP1258 keeps a base
    // letter back until it sees whether a combining accent follows.
    if (iconv(Cd(handle_), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0 ||
        iconv(Cd(handle_), nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    out.append(buffer, size - outLeft);
    return true;
}

}  // namespace formfile

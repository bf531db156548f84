#include "formfile/encoding_check.h"

#include <algorithm>

#include "formfile/text.h"

namespace formfile {

namespace {

// Every character of the first few is a byte of printable ASCII beside a NUL, on the side
// that the byte order puts the high byte.
bool LooksLikeUtf16(std::string_view bytes, bool littleEndian) {
    const std::size_t chars = std::min<std::size_t>(bytes.size() / 2, 8);
    if (chars < 2) return false;
    for (std::size_t i = 0; i < chars; ++i) {
        const auto low = static_cast<unsigned char>(bytes[2 * i + (littleEndian ? 0 : 1)]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + (littleEndian ? 1 : 0)]);
        if (high != 0 || low == 0 || low >= 0x80 ||
            (low < 0x20 && low != '\r' && low != '\n' && low != '\t'))
            return false;
    }
    return true;
}

}  // namespace

void RefuseUtf16(std::string_view bytes, const std::string& fileName, std::string_view kind) {
    const char* what = nullptr;
    if (bytes.starts_with("\xFF\xFE"))
        what = "little-endian, with a byte order mark";
    else if (bytes.starts_with("\xFE\xFF"))
        what = "big-endian, with a byte order mark";
    else if (LooksLikeUtf16(bytes, true))
        what = "little-endian, without a byte order mark";
    else if (LooksLikeUtf16(bytes, false))
        what = "big-endian, without a byte order mark";
    if (!what) return;
    throw Error(fileName, 1,
                std::string("the file is UTF-16 (") + what + "); VB's " + std::string(kind) +
                    " files are ANSI");
}

}  // namespace formfile

#include "host/files/text_codec.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "formfile/transcode.h"

namespace host::files {

namespace {

using formfile::CodePage;

// The common page first, then by number, as Windows lists its ANSI code pages.
constexpr std::array<CodePage, 14> kCodePages = {
    CodePage::Windows1252,     CodePage::Thai,
    CodePage::Japanese,        CodePage::ChineseSimplified,
    CodePage::Korean,          CodePage::ChineseTraditional,
    CodePage::CentralEuropean, CodePage::Cyrillic,
    CodePage::Greek,           CodePage::Turkish,
    CodePage::Hebrew,          CodePage::Arabic,
    CodePage::Baltic,          CodePage::Vietnamese,
};

void AppendHexEscape(std::string& out, unsigned char byte) {
    // Room for four characters and the terminating zero: byte 0x81 is written as \x81.
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\x%02X", byte);
    out += buf;
}

// Windows-1252 0x80..0x9F; 0 where the code page defines nothing. The common page decodes
// from this table, without iconv.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Writes two or three bytes only, so cp must lie in 0x80..0xFFFF. 0xE9 gives C3 A9 and 0x20AC
// gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string DecodeCp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        // From 0xA0 up a Windows-1252 byte equals its Unicode code point; just 0x80..0x9F needs
        // the table.
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c >= 0xA0)
            AppendUtf8(out, c);
        else if (auto cp = kCp1252High[c - 0x80])
            AppendUtf8(out, cp);
        else
            AppendHexEscape(out, c);
    }
    return out;
}

using formfile::Transcoder;

// Bytes of the UTF-8 sequence that starts with lead, 0 for a byte that starts none.
std::size_t Utf8Width(unsigned char lead) {
    // Judges the lead byte alone; a continuation byte such as 0x82 gives 0. Whether the bytes
    // after it are right is left to the converter.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

}  // namespace

std::span<const CodePage> KnownCodePages() noexcept {
    return kCodePages;
}

std::string_view CodePageName(CodePage codePage) noexcept {
    switch (codePage) {
        case CodePage::Windows1252:
            return "Western European";
        case CodePage::CentralEuropean:
            return "Central European";
        case CodePage::Cyrillic:
            return "Cyrillic";
        case CodePage::Greek:
            return "Greek";
        case CodePage::Turkish:
            return "Turkish";
        case CodePage::Hebrew:
            return "Hebrew";
        case CodePage::Arabic:
            return "Arabic";
        case CodePage::Baltic:
            return "Baltic";
        case CodePage::Vietnamese:
            return "Vietnamese";
        case CodePage::Thai:
            return "Thai";
        case CodePage::Japanese:
            return "Japanese";
        case CodePage::ChineseSimplified:
            return "Chinese (Simplified)";
        case CodePage::Korean:
            return "Korean";
        case CodePage::ChineseTraditional:
            return "Chinese (Traditional)";
    }
    return {};
}

std::string CodePageNumbers() {
    std::string out;
    for (CodePage cp : kCodePages)
        out += (out.empty() ? "" : ", ") + std::to_string(static_cast<int>(cp));
    return out;
}

std::optional<CodePage> CodePageOf(int number) noexcept {
    for (CodePage cp : kCodePages)
        if (static_cast<int>(cp) == number) return cp;
    return std::nullopt;
}

// One character at a time, so that a byte the code page cannot take is escaped and the rest
// still decodes.
std::string DecodeText(std::string_view bytes, CodePage codePage) {
    if (codePage == CodePage::Windows1252) return DecodeCp1252(bytes);
    Transcoder converter(codePage, Transcoder::Direction::ToUtf8);
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[pos]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++pos;
            continue;
        }
        // A double-byte character is converted whole, and when that fails each of its bytes is
        // escaped. The width must stay inside bytes, because the escape loop indexes by it.
        const std::size_t width = formfile::CharWidth(codePage, bytes, pos);
        if (!converter.Ok() || !converter.Convert(bytes.substr(pos, width), out))
            for (std::size_t i = 0; i < width; ++i)
                AppendHexEscape(out, static_cast<unsigned char>(bytes[pos + i]));
        pos += width;
    }
    return out;
}

std::optional<std::string> EncodeText(std::string_view utf8, CodePage codePage) {
    Transcoder converter(codePage, Transcoder::Direction::FromUtf8);
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[pos]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++pos;
            continue;
        }
        const std::size_t width = Utf8Width(c);
        // The length is checked first because substr would silently shorten a sequence cut off at
        // the end. The converter's state matters only from the first non-ASCII character on, so
        // plain ASCII encodes even without a working converter.
        if (width == 0 || pos + width > utf8.size() || !converter.Ok() ||
            !converter.Convert(utf8.substr(pos, width), out))
            return std::nullopt;
        pos += width;
    }
    return out;
}

}  // namespace host::files

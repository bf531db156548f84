#include "cli/display.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace cli {

namespace {

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendHexEscape(std::string& out, unsigned char byte) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\x%02X", byte);
    out += buf;
}

// Windows-1252 0x80..0x9F; 0 where the code page defines nothing.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::string DecodeCp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0xA0) {
            if (auto cp = kCp1252High[c - 0x80])
                AppendUtf8(out, cp);
            else
                AppendHexEscape(out, c);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

const char* IconvName(formfile::CodePage codePage) {
    switch (codePage) {
        case formfile::CodePage::Thai:
            return "CP874";
        case formfile::CodePage::Japanese:
            return "CP932";
        case formfile::CodePage::ChineseSimplified:
            return "GBK";
        case formfile::CodePage::Korean:
            return "CP949";
        case formfile::CodePage::ChineseTraditional:
            return "BIG5";
        case formfile::CodePage::Windows1252:
            break;
    }
    return nullptr;
}

// One character at a time through iconv, so that a byte it cannot take is escaped and the
// rest still decodes.
std::string DecodeWithIconv(std::string_view bytes, formfile::CodePage codePage) {
    iconv_t cd = iconv_open("UTF-8", IconvName(codePage));
    if (cd == reinterpret_cast<iconv_t>(-1)) return DecodeCp1252(bytes);
    std::string out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[pos]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++pos;
            continue;
        }
        std::size_t width = formfile::CharWidth(codePage, bytes, pos);
        char in[2] = {bytes[pos], width > 1 ? bytes[pos + 1] : '\0'};
        char buf[8];
        char* inPtr = in;
        std::size_t inLeft = width;
        char* outPtr = buf;
        std::size_t outLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0) {
            for (std::size_t i = 0; i < width; ++i)
                AppendHexEscape(out, static_cast<unsigned char>(bytes[pos + i]));
        } else {
            out.append(buf, static_cast<std::size_t>(outPtr - buf));
        }
        pos += width;
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string DecodeText(std::string_view bytes, formfile::CodePage codePage) {
    if (codePage == formfile::CodePage::Windows1252) return DecodeCp1252(bytes);
    return DecodeWithIconv(bytes, codePage);
}

std::string EscapeControls(std::string_view utf8, bool keepLineEnds) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (keepLineEnds &&
            (c == '\n' || (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n'))) {
            out += static_cast<char>(c);
            continue;
        }
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    AppendHexEscape(out, c);
                else
                    out += static_cast<char>(c);
        }
    }
    return out;
}

std::string FileSystemName(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The length of a well-formed sequence starting here (no overlong forms, no
        // surrogates, nothing above U+10FFFF), or 0.
        std::size_t n = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        bool ok = n > 0 && i + n <= bytes.size();
        for (std::size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (ok && n >= 3) {
            const auto d = static_cast<unsigned char>(bytes[i + 1]);
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0) &&
                 !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (!ok) {
            AppendHexEscape(out, c);
            ++i;
            continue;
        }
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

std::string DecodeDiff(std::string_view diff, formfile::CodePage codePage) {
    auto lineAt = [&](std::size_t pos) {
        std::size_t end = diff.find('\n', pos);
        return diff.substr(pos, end == std::string_view::npos ? diff.size() - pos : end + 1 - pos);
    };
    std::string out;
    for (std::size_t pos = 0; pos < diff.size();) {
        std::string_view line = lineAt(pos);
        // A header is the pair before a hunk; a removed line "-- a/x" cannot be followed by
        // an added "++ b/" line and then a hunk header in one file's diff.
        if (line.rfind("--- a/", 0) == 0) {
            std::string_view next = lineAt(pos + line.size());
            std::string_view hunk = lineAt(pos + line.size() + next.size());
            if (next.rfind("+++ b/", 0) == 0 && hunk.rfind("@@ -", 0) == 0) {
                out += FileSystemName(line);
                out += FileSystemName(next);
                pos += line.size() + next.size();
                continue;
            }
        }
        out += DecodeText(line, codePage);
        pos += line.size();
    }
    return out;
}

std::string ErrorText(const formfile::Error& error, formfile::CodePage codePage) {
    std::string out = EscapeControls(FileSystemName(error.File()));
    if (error.LineNumber() > 0) out += ":" + std::to_string(error.LineNumber());
    return out + ": " + DisplayText(error.Message(), codePage);
}

bool ParseCodePage(std::string_view text, formfile::CodePage& out) {
    using formfile::CodePage;
    for (auto cp : {CodePage::Windows1252, CodePage::Thai, CodePage::Japanese,
                    CodePage::ChineseSimplified, CodePage::Korean, CodePage::ChineseTraditional}) {
        if (text == std::to_string(static_cast<int>(cp))) {
            out = cp;
            return true;
        }
    }
    return false;
}

}  // namespace cli

/*
 * Splits file bytes into lines and joins them again, and compares, trims and quotes text in the
 * code page it was written in. The scans that must respect double-byte characters step by
 * CharWidth, which relies on IsLeadByte, so a trail byte that looks like an ASCII letter is not
 * taken for one. Conversion to UTF-8 is handed to Transcoder. Nothing here keeps state between
 * calls.
 */
#include "formfile/text.h"

#include "formfile/transcode.h"

namespace formfile {

// Each line keeps its own ending, so JoinLines gives back the exact bytes even when endings are
// mixed: "a\r\nb" becomes {"a", "\r\n"} and {"b", ""}. A final newline adds no empty line after
// it, and empty input gives no lines.
std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t lf = bytes.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back({std::string(bytes.substr(start)), ""});
            break;
        }
        std::size_t end = lf;
        // On an empty line end equals start, and the byte before it belongs to the previous line
        // or, at offset 0, does not exist.
        if (end > start && bytes[end - 1] == '\r') --end;
        lines.push_back({std::string(bytes.substr(start, end - start)),
                         std::string(bytes.substr(end, lf + 1 - end))});
        start = lf + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& line : lines) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

// Meaningful only for a byte at the start of a character, since trail bytes can fall in the same
// ranges.
bool IsLeadByte(CodePage codePage, unsigned char byte) {
    switch (codePage) {
        case CodePage::Japanese:
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case CodePage::ChineseSimplified:
        case CodePage::Korean:
        case CodePage::ChineseTraditional:
            return byte >= 0x81 && byte <= 0xFE;
        default:
            return false;
    }
}

std::size_t CharWidth(CodePage codePage, std::string_view text, std::size_t pos) {
    // A lead byte that ends the text counts as one byte, so pos plus the width never passes the
    // end.
    if (pos + 1 < text.size() && IsLeadByte(codePage, static_cast<unsigned char>(text[pos])))
        return 2;
    return 1;
}

const char* IconvName(CodePage codePage) {
    switch (codePage) {
        case CodePage::Windows1252:
            return "CP1252";
        case CodePage::CentralEuropean:
            return "CP1250";
        case CodePage::Cyrillic:
            return "CP1251";
        case CodePage::Greek:
            return "CP1253";
        case CodePage::Turkish:
            return "CP1254";
        case CodePage::Hebrew:
            return "CP1255";
        case CodePage::Arabic:
            return "CP1256";
        case CodePage::Baltic:
            return "CP1257";
        case CodePage::Vietnamese:
            return "CP1258";
        case CodePage::Thai:
            return "CP874";
        case CodePage::Japanese:
            return "CP932";
        case CodePage::ChineseSimplified:
            return "GBK";
        case CodePage::Korean:
            return "CP949";
        case CodePage::ChineseTraditional:
            return "BIG5";
    }
    return "CP1252";
}

std::optional<std::string> ToUtf8(std::string_view bytes, CodePage codePage) {
    Transcoder transcoder(codePage, Transcoder::Direction::ToUtf8);
    std::string out;
    if (!transcoder.Convert(bytes, out)) return std::nullopt;
    return out;
}

namespace {

unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

// Folds only ASCII letters. In Japanese, 83 41 and 83 61 stay different although their second
// bytes are 'A' and 'a'.
int CompareNoCase(std::string_view a, std::string_view b, CodePage codePage) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size()) {
        std::size_t wa = CharWidth(codePage, a, i);
        std::size_t wb = CharWidth(codePage, b, i);
        if (wa == 1 && wb == 1) {
            unsigned char ca = FoldAscii(static_cast<unsigned char>(a[i]));
            unsigned char cb = FoldAscii(static_cast<unsigned char>(b[i]));
            if (ca != cb) return ca < cb ? -1 : 1;
        } else {
            // A double-byte character only equals the same two bytes.
            int c = a.substr(i, wa).compare(b.substr(i, wb));
            if (c != 0) return c < 0 ? -1 : 1;
        }
        // Both widths are equal here: characters of unequal width compare as different and have
        // already returned.
        i += wa;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b, CodePage codePage) {
    return a.size() == b.size() && CompareNoCase(a, b, codePage) == 0;
}

std::string QuoteToken(std::string_view token, CodePage codePage) {
    constexpr std::size_t kShown = 80;
    std::size_t end = 0;
    // Counts characters, not bytes, so the cut never splits a pair; 80 double-byte characters show
    // 160 bytes.
    for (std::size_t chars = 0; end < token.size() && chars < kShown; ++chars)
        end += CharWidth(codePage, token, end);
    if (end == token.size()) return "'" + std::string(token) + "'";
    return "'" + std::string(token.substr(0, end)) + "...' (" + std::to_string(token.size()) +
           " bytes)";
}

std::string_view TrimBlanks(std::string_view text) {
    // By hand: find_first_not_of searches the set for every byte, and the reader trims
    // every line.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    // Past this point a non-blank byte exists, which stops the backward loop without a bounds
    // check.
    if (begin == end) return {};
    while (text[end - 1] == ' ' || text[end - 1] == '\t') --end;
    return text.substr(begin, end - begin);
}

namespace {

std::string FormatError(const std::string& file, int line, const std::string& message) {
    // A line of 0 stands for the file as a whole and is left out of the text.
    if (line > 0) return file + ":" + std::to_string(line) + ": " + message;
    return file + ": " + message;
}

}  // namespace

// The base is initialised before the members, so FormatError reads the strings before they are
// moved from.
Error::Error(std::string file, int line, std::string message)
    : std::runtime_error(FormatError(file, line, message)),
      file_(std::move(file)),
      line_(line),
      message_(std::move(message)) {}

}  // namespace formfile

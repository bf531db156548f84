#pragma once
// Bytes, lines and errors shared by the project and form file readers. Text is never
// transcoded: names and values stay in the file's ANSI code page, and only the code page's
// double-byte structure is respected while scanning.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace formfile {

/// One physical line with its own terminator, so that files with mixed endings survive.
struct Line {
    std::string text;  ///< the bytes without the terminator
    std::string eol;   ///< "\r\n", "\n", or "" for a last line without one

    friend bool operator==(const Line&, const Line&) = default;
};

/// Splits bytes at each LF (a CR before it belongs to the terminator). JoinLines gives the
/// same bytes back.
std::vector<Line> SplitLines(std::string_view bytes);
std::string JoinLines(const std::vector<Line>& lines);

/// The ANSI code page of a file: every page Windows runs VB6 under. Single-byte pages scan
/// byte by byte; the double-byte ones keep a lead byte and its trail byte together (a trail
/// byte can look like `\` or `A`).
enum class CodePage : int {
    Windows1252 = 1252,
    CentralEuropean = 1250,
    Cyrillic = 1251,
    Greek = 1253,
    Turkish = 1254,
    Hebrew = 1255,
    Arabic = 1256,
    Baltic = 1257,
    Vietnamese = 1258,
    Thai = 874,
    Japanese = 932,
    ChineseSimplified = 936,
    Korean = 949,
    ChineseTraditional = 950,
};

bool IsLeadByte(CodePage codePage, unsigned char byte);
/// Bytes taken by the character that starts at text[pos]: 1, or 2 for a complete double-byte
/// character.
std::size_t CharWidth(CodePage codePage, std::string_view text, std::size_t pos);

/// iconv's name for the code page.
const char* IconvName(CodePage codePage);

/// The bytes converted from the code page to UTF-8; nullopt when the code page defines no
/// character for some byte of them. For file names written in the code page by the project's
/// machine that reached this one under UTF-8 names.
std::optional<std::string> ToUtf8(std::string_view bytes, CodePage codePage);

/// Compares ASCII letters without case, every other byte (and every double-byte character)
/// exactly, as VB compares identifiers.
bool EqualsNoCase(std::string_view a, std::string_view b,
                  CodePage codePage = CodePage::Windows1252);
/// Ordering by the same rule: <0, 0 or >0.
int CompareNoCase(std::string_view a, std::string_view b,
                  CodePage codePage = CodePage::Windows1252);

/// Trims blanks (spaces and tabs) from both ends.
std::string_view TrimBlanks(std::string_view text);

/// A token for a message: in quotes, and past 80 characters cut (never inside a double-byte
/// character), with its length in bytes, so that a line of megabytes does not flood the
/// terminal.
std::string QuoteToken(std::string_view token, CodePage codePage = CodePage::Windows1252);

/// A file that cannot be understood, or an edit that was refused. what() reads
/// `frmSetup.frm:42: expected 'End' before end of file` (the line is left out when 0).
class Error : public std::runtime_error {
  public:
    Error(std::string file, int line, std::string message);

    const std::string& File() const noexcept { return file_; }
    int LineNumber() const noexcept { return line_; }
    const std::string& Message() const noexcept { return message_; }

  private:
    std::string file_;
    int line_;
    std::string message_;
};

}  // namespace formfile

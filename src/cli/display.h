#pragma once
// Showing bytes from VB files on a terminal or in JSON. The files hold text in an ANSI code
// page and the model keeps it as opaque bytes; only here is it decoded, for display.
#include <filesystem>
#include <string>
#include <string_view>

#include "formfile/text.h"

namespace cli {

/// The bytes decoded from the code page to UTF-8. A byte (or byte pair) that the code page
/// does not define comes out as `\xHH`.
std::string DecodeText(std::string_view bytes, formfile::CodePage codePage);

/// UTF-8 text with its control characters escaped (`\r`, `\n`, `\t`, `\xHH`), so that a name
/// or caption can never move the cursor or end a line on the terminal. With keepLineEnds,
/// line ends (LF, CR LF) stay as they are, for multi-line text such as a diff.
std::string EscapeControls(std::string_view utf8, bool keepLineEnds = false);

/// DecodeText, then EscapeControls: how names and captions are printed as text.
inline std::string DisplayText(std::string_view bytes, formfile::CodePage codePage) {
    return EscapeControls(DecodeText(bytes, codePage));
}

/// A path as the messages show it: normalised ("./a.frm" is "a.frm"), with forward slashes.
inline std::string PathText(const std::filesystem::path& path) {
    return path.lexically_normal().generic_string();
}

/// A file-system name as it is shown, in text and JSON alike: its bytes taken as UTF-8, as
/// the system names files, a byte that is no part of UTF-8 as `\xHH`. Never decoded with a
/// form's code page: only what comes from inside the files is.
std::string FileSystemName(std::string_view bytes);

/// A path for text output: PathText, as a file-system name, control characters escaped.
inline std::string PathDisplay(const std::filesystem::path& path) {
    return EscapeControls(FileSystemName(PathText(path)));
}

/// A unified diff of form files (UnifiedDiff) decoded for display: the changed lines from the
/// code page, the `--- a/NAME` and `+++ b/NAME` headers as file-system names.
std::string DecodeDiff(std::string_view diff, formfile::CodePage codePage);

/// A file error for a message: the file as a file-system name (as given), the line, and the
/// message decoded from the code page (it quotes names and values from the file).
std::string ErrorText(const formfile::Error& error, formfile::CodePage codePage);

/// The code page of a `--codepage` number (one the host knows); false for others.
bool ParseCodePage(std::string_view text, formfile::CodePage& out);

}  // namespace cli

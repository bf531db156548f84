#pragma once
// Showing bytes from VB files on a terminal or in JSON. The files hold text in an ANSI code
// page and the model keeps it as opaque bytes; only here is it decoded, for display.
#include <filesystem>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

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

/// A stream buffer that writes to a file descriptor and keeps the error of the first write
/// that failed, which a buffered C stream forgets once its buffer is dropped. On a terminal
/// every line goes out as it ends.
class DescriptorOutput : public std::streambuf {
  public:
    explicit DescriptorOutput(int fd);
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    /// The errno of the first failed write, or 0.
    int Error() const { return error_; }
    /// Whether bytes were lost since the last call: a failure is told once, and again only
    /// when more output went after it.
    bool TakeNewLoss() {
        const bool lostMore = lost_ > told_;
        told_ = lost_;
        return lostMore;
    }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

  private:
    bool Drain();

    int fd_;
    bool terminal_;
    int error_ = 0;
    std::streamsize lost_ = 0, told_ = 0;
    std::vector<char> buffer_;
};

/// Flushes out and tells why it could not take what was written to it (`No space left on
/// device`), or nullopt when it took everything so far. A stream that failed once stays
/// failed, so a write lost early is still found at the end; the reason is known when out
/// writes through a DescriptorOutput, which also tells a failure only once until more is lost.
std::optional<std::string> OutputFailure(std::ostream& out);

/// The message of a standard output that could not be written, after "quire: ".
std::string OutputFailureText(const std::string& reason);

/// The code page of a `--codepage` number (one the host knows); false for others.
bool ParseCodePage(std::string_view text, formfile::CodePage& out);

}  // namespace cli

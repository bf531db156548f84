#pragma once
// Lossless reader of VB6 project files (.vbp): `Key=Value` lines, repeated and interleaved in
// any order, and `[Section]` parts kept as they are. Control edits never touch a project, so
// the project is only read; Write() gives its bytes back for round trips.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formfile/text.h"

namespace formfile {

/// One `Key=Value` line. Key and value are trimmed; the value keeps its quotes.
struct ProjectEntry {
    std::string section;  ///< "" before the first `[Section]` line
    std::string key;
    std::string value;
    int line = 0;  ///< 1-based
};

enum class ComponentKind { Form, Module, Class, UserControl, UserDocument, PropertyPage, Designer };

/// A component that the project names: `Form=frmMain.frm`, `Module=modMain; modMain.bas`.
struct ProjectComponent {
    ComponentKind kind;
    std::string name;  ///< the name before `;`, or "" for kinds that give none
    std::string path;  ///< the path as written (backslashes, original case)
    int line = 0;
};

/// Where a component's file was found: the path as written and the file on disk.
struct ResolvedComponent {
    ProjectComponent component;
    std::filesystem::path file;
};

/// A value without its surrounding quotes (when it has a pair of them).
std::string Unquote(std::string_view value);

/// Finds a path written in a project (backslashes, relative to the project's folder or
/// absolute) on disk, matching each name without case and keeping the case found on disk.
/// Double-byte characters are kept whole, so a trail byte that looks like `\` is no
/// separator, and a trail byte is never folded. A name not found as written is looked for
/// again converted from the code page to UTF-8. `..` goes up from the folder as given
/// (lexically, as Windows does). nullopt when there is no such file; a link loop is returned,
/// for the read to name.
std::optional<std::filesystem::path> ResolveProjectPath(const std::filesystem::path& folder,
                                                        std::string_view written,
                                                        CodePage codePage = CodePage::Windows1252);

/// A project beyond the size any project has is refused before it is read, as forms are
/// (kMaxFormBytes): real projects hold a few kilobytes.
inline constexpr std::size_t kMaxProjectBytes = std::size_t{64} << 20;
/// Throws Error naming the file for a project of more than kMaxProjectBytes.
void CheckProjectSize(std::size_t size, const std::string& fileName);

class ProjectFile {
  public:
    /// Refuses (Error with the file and line) a project of more than kMaxProjectBytes, UTF-16
    /// text and a NUL byte anywhere: a project file is ANSI text.
    static ProjectFile Parse(std::string_view bytes, std::string fileName,
                             CodePage codePage = CodePage::Windows1252);
    static ProjectFile Read(const std::filesystem::path& path,
                            CodePage codePage = CodePage::Windows1252);

    /// The bytes as read.
    std::string Write() const { return JoinLines(lines_); }

    const std::string& FileName() const noexcept { return fileName_; }
    const std::vector<Line>& Lines() const noexcept { return lines_; }
    /// Every `Key=Value` line, in file order.
    const std::vector<ProjectEntry>& Entries() const noexcept { return entries_; }
    /// The first value of a key in the main part, unquoted; nullopt when absent.
    std::optional<std::string> Value(std::string_view key) const;
    /// The project's Form, Module, Class, UserControl, UserDocument, PropertyPage and Designer
    /// entries, in file order.
    std::vector<ProjectComponent> Components() const;
    /// The components whose files are there, resolved against the project's folder. Each one
    /// whose file is not there, or is no file (a folder, a pipe, a device: named as what it
    /// is), is left out and named in `missing` with its line, as VB opens such a project
    /// without it. A file listed again (by the same path, or another path to the same file)
    /// is the component it already is: the later line is named in `missing` too.
    std::vector<ResolvedComponent> ResolveComponents(const std::filesystem::path& folder,
                                                     std::vector<Error>& missing) const;

  private:
    std::string fileName_;
    CodePage codePage_ = CodePage::Windows1252;
    std::vector<Line> lines_;
    std::vector<ProjectEntry> entries_;
};

}  // namespace formfile

#pragma once
// One form file (.frm, .ctl, .dob) open in the design host: the parsed file and the designer
// built from it. A save writes the minimal edits that bring the file in line with the
// designer (changed properties, renamed or re-indexed controls, added and removed blocks);
// every other byte stays as it was read.
//
// Lifecycle: Open reads and parses the file and builds the designer (nothing is built when
// the file is refused). The designer is then edited through its interfaces. Pending/Diff show
// what a save would write; Save writes it atomically, refusing when the file changed on disk
// since it was read, and then takes the saved state as the new base (AcceptChanges).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formfile/file_io.h"
#include "formfile/form_file.h"
#include "host/model/designer.h"

namespace host::files {

struct OpenOptions {
    /// The forms' ANSI code page. Opening a form also makes it the process's
    /// (platform::SetAnsiCodePage), under which the designer and the add-in compare names.
    formfile::CodePage codePage = formfile::CodePage::Windows1252;
};

/// The property value a file line gives the designer: whole numbers in 32 bits as Long,
/// strings as String without their quotes, anything else as its text.
platform::Variant ValueOf(const formfile::Node& property);

/// How a designer value is written on a property line that was of the given kind (Empty for
/// a new line). Booleans come back as VB writes them (`-1` with the comment `True`).
struct WrittenValue {
    std::string text;
    std::string comment;
};
WrittenValue FormatValue(const platform::Variant& value, formfile::ValueKind kind);

/// From now on, a form document that goes leaves its file and designer to the end of the
/// process instead of freeing them, node by node and control by control: for a program that
/// closes its documents only as it ends. Nothing changes in a build with AddressSanitizer or
/// LeakSanitizer, which are to see everything freed.
void LeaveDocumentsToExit() noexcept;

class FormDocument {
  public:
    /// Reads, parses and builds. Throws formfile::Error (file:line: what) for a file that
    /// cannot be understood, including one the designer refuses (two controls of one name
    /// that are no control array).
    static std::unique_ptr<FormDocument> Open(const std::filesystem::path& path,
                                              const OpenOptions& options = {});
    /// Parses and builds from bytes as if they were read from path (which messages name and
    /// saves write). The bytes are the base that ChangedOnDisk and Diff compare with: a front
    /// end that restores an earlier state keeps its own record of what is on disk.
    static std::unique_ptr<FormDocument> FromBytes(std::string bytes,
                                                   const std::filesystem::path& path,
                                                   const OpenOptions& options = {});

    const std::filesystem::path& Path() const noexcept { return path_; }
    /// The designer; the add-in edits it through its interfaces.
    const platform::Ref<Designer>& GetDesigner() const noexcept { return designer_; }
    /// The file as read, or as last saved.
    const formfile::FormFile& File() const noexcept { return *file_; }
    /// The file's bytes as read or last saved: the one record of what is on disk.
    const std::string& Bytes() const { return *SavedBytes(); }

    /// The file a save would write, and the file ids it gives the controls added since.
    struct PendingFile {
        formfile::FormFile file;
        std::vector<std::pair<const ControlNode*, std::uint32_t>> added;
    };
    /// Throws formfile::Error when the designer's state cannot be written (a refused edit).
    PendingFile Pending() const;
    /// The bytes a save would write.
    std::string PendingBytes() const { return Pending().file.Write(); }
    bool HasChanges() const { return MayHaveChanges() && PendingBytes() != Bytes(); }
    /// False when the designer holds no edit since the file was read or saved (no changed
    /// mark, no control added or removed, no undo), so that a save would write nothing.
    /// Reads no value.
    bool MayHaveChanges() const;
    /// A unified diff of what a save would change ("" when nothing would), headed with name
    /// (the file's name when empty).
    std::string Diff(const std::string& name = {}) const;
    /// Writes the pending bytes when they differ from the file's; returns whether it wrote.
    /// Throws formfile::Error, writing nothing, when the file changed on disk since it was
    /// read or saved.
    bool Save();
    /// Writes the pending bytes to path (a new file, or one to replace) and moves the document
    /// there: later saves go to path, and what was written is the new base. Throws
    /// formfile::Error, with nothing moved, when the write fails.
    void SaveAs(const std::filesystem::path& path);
    /// The same, with the bytes that go to path made by rewrite from the pending ones (which
    /// keeps every control block where it is: it may change values only). What rewrite gave is
    /// the new base.
    void SaveAs(const std::filesystem::path& path,
                const std::function<std::string(const std::string&)>& rewrite);
    /// True when the file on disk no longer holds the bytes read or last saved.
    bool ChangedOnDisk() const;

    FormDocument(const FormDocument&) = delete;
    FormDocument& operator=(const FormDocument&) = delete;
    ~FormDocument();
    /// The form's own property lines (the top block's, not its controls'): name and value as
    /// a save would write them, in file order.
    std::vector<std::pair<std::string, std::string>> FormLines() const;
    /// One of them, or nullopt when the form has no such line.
    std::optional<std::string> FormLine(std::string_view name) const;
    /// Writes a value (as the file writes it: `&H00FF0000&`, `"Title"`, `-1`) on a line the
    /// form has; the comment is VB's name for the value, when it has one. The next save
    /// writes it. Throws formfile::Error for a line the form does not have.
    void SetFormLine(std::string_view name, std::string text, std::string comment = {});
    /// Makes the form's lines what FormLines gave, for undo.
    void RestoreFormLines(const std::vector<std::pair<std::string, std::string>>& lines);

  private:
    FormDocument() = default;
    class DesignerBuild;
    void Build(DesignerBuild& build);
    PendingFile Apply(formfile::FormFile base) const;
    template <typename Write>
    PendingFile EditInPlace(const Write& write);
    void Accept(PendingFile pending, bool written);
    const std::shared_ptr<const std::string>& SavedBytes() const;

    std::filesystem::path path_;
    OpenOptions options_;
    // As read or last written. A save leaves it to be made from the file when next asked
    // for: a command that saves and ends never holds a second copy of the form.
    mutable std::shared_ptr<const std::string> bytes_;
    // What the file showed as it was read: a check that finds it so again reads nothing. None
    // for bytes given or written, until a check has compared them.
    mutable formfile::FileStamp stamp_;
    std::optional<formfile::FormFile> file_;
    platform::Ref<Designer> designer_;
    // The form's own lines written since the last save: value text and comment, by name.
    std::map<std::string, std::pair<std::string, std::string>> formLines_;
};

}  // namespace host::files

#pragma once
// A VB6 project open in the design host: its project file and its components, with a
// designer for every form, user control, user document and property page (modules, classes
// and designers of other kinds have none). Or a single form file opened without a project.
// Control edits never touch the project file; saving writes only the changed form files.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formfile/project_file.h"
#include "host/files/form_document.h"

namespace host::files {

struct Component {
    formfile::ComponentKind kind;
    /// The component's name: a form's own name, or the name the project gives.
    std::string name;
    /// The path as the project writes it (empty for a single form file).
    std::string writtenPath;
    std::filesystem::path file;
    /// The open form file; nullptr for components without a designer.
    std::unique_ptr<FormDocument> form;
    /// The project file's line that names the component (0 for a single form file): what
    /// pairs the two, since a component whose file is missing is left out of the list.
    int line = 0;
};

/// The file a form keeps its binary data in, beside it: `frmMain.frm` gives `frmMain.frx`
/// (`.ctx` for a user control, `.dox` for a user document, `.pgx` for a property page).
std::filesystem::path BinaryFileOf(const std::filesystem::path& form);
/// The form file's bytes with every reference to the binary file named oldName
/// (`"frmOld.frx":0000`, `$"frmOld.frx":0010`, names compared without case) naming newName.
/// Only the control blocks are looked at: the code after them is left as it is.
std::string RepointBinaryFile(const std::string& bytes, std::string_view oldName,
                              std::string_view newName);

class ProjectDocument {
  public:
    /// Opens a .vbp project, or a .frm/.ctl/.dob/.pag file on its own. A component whose file
    /// is not there, or is no file, is left out and named in Warnings(), as VB opens such a
    /// project; so is each later line that lists a file again, which is one component. The
    /// project file is never rewritten for it. A project beyond the forms' size ceiling is
    /// refused before it is read. Nothing is kept open when a file that is there
    /// is refused (formfile::Error).
    static std::unique_ptr<ProjectDocument> Open(const std::filesystem::path& path,
                                                 const OpenOptions& options = {});
    /// Builds from bytes as if they were read from path: a project (by its `.vbp` extension)
    /// whose components are then found and opened from path's folder, or a form file given
    /// whole (FormDocument::FromBytes). Nothing is read at path itself.
    static std::unique_ptr<ProjectDocument> FromBytes(std::string bytes,
                                                      const std::filesystem::path& path,
                                                      const OpenOptions& options = {});

    const std::filesystem::path& Path() const noexcept { return path_; }
    /// The project file; nullptr for a single form file.
    const formfile::ProjectFile* ProjectFile() const noexcept {
        return project_ ? &*project_ : nullptr;
    }
    /// The project's Name, or nullopt for a single form file.
    std::optional<std::string> Name() const;
    std::vector<Component>& Components() noexcept { return components_; }
    const std::vector<Component>& Components() const noexcept { return components_; }
    /// What was left out on opening: each missing component's file, each that is no file and
    /// each file listed again, with the project's file and line.
    const std::vector<formfile::Error>& Warnings() const noexcept { return warnings_; }
    /// The component of that name (without case; a double-byte character only equals
    /// itself), or nullptr.
    Component* FindComponent(std::string_view name);

    /// A unified diff of every file a save would change, one after another, each named by
    /// its path from the project's folder.
    std::string Diff() const;
    /// Saves every changed form file. Before writing anything, checks that none of them is
    /// read-only or changed on disk since it was read (formfile::Error otherwise). Returns the
    /// files written.
    std::vector<std::filesystem::path> Save();
    /// VB's Save As of one form: the form as a save would write it goes to path; its binary
    /// file, when it has one, is copied byte for byte beside path (BinaryFileOf) and the new
    /// form's references name the copy; the project's line for the component names path and
    /// the project file is written at once. The component then lives at path; the old files
    /// are left as they are. Throws formfile::Error, with nothing written or moved, when the
    /// project file changed on disk since it was read or written, or when a name cannot be
    /// written in the project's code page; a write that fails moves nothing either.
    void SaveFormAs(Component& component, const std::filesystem::path& path);

  private:
    ProjectDocument() = default;
    // A form file on its own: one component, no project.
    static std::unique_ptr<ProjectDocument> OfForm(std::unique_ptr<FormDocument> form,
                                                   const OpenOptions& options);

    std::filesystem::path path_;
    std::optional<formfile::ProjectFile> project_;
    std::vector<Component> components_;
    std::vector<formfile::Error> warnings_;
    formfile::CodePage codePage_ = formfile::CodePage::Windows1252;
};

}  // namespace host::files

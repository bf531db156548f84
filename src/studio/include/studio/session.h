#pragma once
// What the studio has open: one project (or a single form file) loaded into the design host's
// environment as a project with its components, the project document behind the designers,
// and designer snapshots for undo.
//
// Restoring a snapshot makes the form's designer what it was, in place: the environment keeps
// the component and its designer object, the old controls are gone for the add-in, and the
// component is selected again when it was selected, so that the add-in's tracking finds the
// restored ones. The form's document keeps the one record of its bytes on disk; saving writes
// the pending text of every changed form with the host's atomic write, refusing all of them
// when any file changed on disk since it was read or saved; Save As writes one form to a new
// file and moves the session to it.
//
// Names and values are read in the project's code page, which the studio chooses.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files/form_document.h"
#include "host/files/project_document.h"
#include "host/ide/ide.h"

namespace studio {

class Session {
  public:
    struct Form {
        std::string name;
        std::filesystem::path file;
        host::files::FormDocument* document = nullptr;  ///< the project document's
        int projectLine = 0;  ///< the project file's line that names the form, 0 for none
    };
    struct Entry {
        std::string name;
        platform::ComponentType type;
        std::optional<std::size_t> form;  ///< into Forms(), for components with a designer
        platform::Ref<host::IdeComponent> component;
    };

    explicit Session(host::Ide& ide) : ide_(ide) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Opens a .vbp project or a form file and loads it into the environment, replacing what
    /// was open. Throws formfile::Error (nothing changes) for a file that cannot be read.
    void Open(const std::filesystem::path& path,
              formfile::CodePage codePage = formfile::CodePage::Windows1252);
    /// Opens the same file again in the same code page: every edit since the last save goes.
    void Reload();
    /// Unloads the project from the environment.
    void Close();
    bool IsOpen() const noexcept { return static_cast<bool>(project_); }

    const std::filesystem::path& Path() const noexcept { return path_; }
    const std::string& ProjectName() const noexcept { return projectName_; }
    formfile::CodePage CodePage() const noexcept { return codePage_; }
    const std::vector<Entry>& Entries() const noexcept { return entries_; }
    /// What the project names but was left out on opening (missing files), with file and line.
    const std::vector<formfile::Error>& Warnings() const noexcept;
    const std::vector<Form>& Forms() const noexcept { return forms_; }
    const platform::Ref<host::IdeProject>& Project() const noexcept { return project_; }

    /// The entry of the component selected in the environment, or nullptr.
    const Entry* Selected() const;
    /// Selects the entry in the environment (ItemSelected fires).
    void Select(std::size_t entry);
    /// Activates the entry (ItemActivated fires); the selection is not changed.
    void Activate(std::size_t entry);

    /// A form as it is at one moment: its designer and its own lines.
    struct FormSnapshot {
        host::DesignerSnapshot designer;
        std::vector<std::pair<std::string, std::string>> lines;
        bool operator==(const FormSnapshot&) const = default;
    };
    /// The form's designer and its own lines as they are now.
    FormSnapshot TakeSnapshot(std::size_t form) const;
    /// The form's text as a save would write it now.
    std::string Snapshot(std::size_t form) const;
    /// Makes the form's designer and its own lines what they were at snapshot, the designer
    /// in place, and selects its component again when it is the one selected.
    void Restore(std::size_t form, const FormSnapshot& snapshot);

    /// Whether a save would write anything.
    bool HasChanges() const;
    /// The forms a save would write.
    std::vector<std::filesystem::path> ChangedFiles() const;
    /// Writes every changed form; returns the files written. Throws formfile::Error, writing
    /// nothing, when one of them changed on disk since it was read or saved.
    std::vector<std::filesystem::path> Save();
    /// The changed forms whose files no longer hold what was read or last written: what
    /// makes Save refuse.
    std::vector<std::size_t> Conflicts() const;
    /// The host's Save As of the form (ProjectDocument::SaveFormAs): the form and a copy of
    /// its binary file go to path, the project's line for it names path, and the session moves
    /// there. Throws formfile::Error, with nothing moved, when a write fails.
    void SaveAs(std::size_t form, const std::filesystem::path& path);

  private:
    void Load();

    host::Ide& ide_;
    std::filesystem::path path_;
    std::string projectName_;
    formfile::CodePage codePage_ = formfile::CodePage::Windows1252;
    std::unique_ptr<host::files::ProjectDocument> document_;
    std::vector<Form> forms_;
    std::vector<Entry> entries_;
    platform::Ref<host::IdeProject> project_;
};

}  // namespace studio

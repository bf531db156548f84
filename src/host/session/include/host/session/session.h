#pragma once
// One project open in the design host, as every front end has it: the project document (a
// .vbp with its components, or a single form file) read in a code page and loaded into an
// environment as a project with its components; the form and wizard the navigator works on;
// and the saves, undo snapshots and Save As that go back to the files.
//
// Restoring a snapshot makes the form's designer what it was, in place: the environment keeps
// the component and its designer object, the old controls are gone for the add-in, and the
// component is selected again when it was selected, so that the add-in's tracking finds the
// restored ones. The form's document keeps the one record of its bytes on disk; saving writes
// the pending text of every changed form with the host's atomic write, refusing all of them
// when any file changed on disk since it was read or saved; Save As writes one form to a new
// file, with a copy of its binary file, and moves the session to it.
//
// The session does not own the environment: a front end may open one project after another
// into the same one, as the IDE keeps its add-ins connected while projects come and go.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files/form_document.h"
#include "host/files/project_document.h"
#include "host/ide/ide.h"
#include "host/session/navigator.h"

namespace host {

class Session {
  public:
    struct Form {
        std::string name;
        std::filesystem::path file;
        files::FormDocument* document = nullptr;  ///< the project document's
        int projectLine = 0;  ///< the project file's line that names the form, 0 for none
    };
    struct Entry {
        std::string name;
        platform::ComponentType type;
        std::optional<std::size_t> form;  ///< into Forms(), for components with a designer
        platform::Ref<IdeComponent> component;
    };

    explicit Session(Ide& ide) : ide_(ide) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Opens a .vbp project or a form file and loads it into the environment, replacing what
    /// was open. Throws formfile::Error (nothing changes) for a file that cannot be read.
    void Open(const std::filesystem::path& path,
              formfile::CodePage codePage = formfile::CodePage::Windows1252);
    /// Loads a document already opened from path in codePage, replacing what was open.
    void Open(std::unique_ptr<files::ProjectDocument> document, formfile::CodePage codePage);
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
    const platform::Ref<IdeProject>& Project() const noexcept { return project_; }
    /// The project document behind the designers; the session must be open.
    files::ProjectDocument& Document() const noexcept { return *document_; }

    /// The entry of the component selected in the environment, or nullptr.
    const Entry* Selected() const;
    /// Selects the entry in the environment (ItemSelected fires).
    void Select(std::size_t entry);
    /// Activates the entry (ItemActivated fires); the selection is not changed.
    void Activate(std::size_t entry);

    // -- The navigator's form and wizard ------------------------------------------------------

    /// What a user names for the navigator; each may be left out.
    struct NavigatorRequest {
        std::optional<std::string> component;  ///< by name, without case
        std::optional<std::string> wizard;     ///< by name, without case
    };
    /// Chooses the navigator's form and wizard: the component named, else the first form that
    /// holds a wizard (of the name asked for), else the first with a designer, whose buttons
    /// then stay disabled; and its wizard of that name, else its first, as the add-in takes
    /// it. The form's designer then leads with that wizard, so that a first page goes into it
    /// too. Returns the entry. SessionError, naming the project file, for a component or
    /// wizard that is not there or a project without a form.
    std::size_t ChooseNavigator(const NavigatorRequest& request);
    /// The entry ChooseNavigator chose, nullopt before.
    std::optional<std::size_t> NavigatorEntry() const noexcept { return navigatorEntry_; }
    /// The wizard the navigator works on (empty when its form holds none).
    const std::string& NavigatorWizard() const noexcept { return navigatorWizard_; }
    /// Makes wizard the one the form's designer leads with, and selects the form again when
    /// it is selected, so that the add-in's tracking hands it to the navigator. Raises as
    /// Designer::SetLeadWizard raises.
    void LeadWith(std::size_t form, const ControlNode* wizard);

    // -- Undo ---------------------------------------------------------------------------------

    /// A form as it is at one moment: its designer and its own lines.
    struct FormSnapshot {
        DesignerSnapshot designer;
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

    // -- Saving -------------------------------------------------------------------------------

    /// Whether a save would write anything.
    bool HasChanges() const;
    /// The forms a save would write.
    std::vector<std::filesystem::path> ChangedFiles() const;
    /// A unified diff of what a save would write.
    std::string Diff() const;
    /// Writes every changed form (ProjectDocument::Save); returns the files written. Throws
    /// formfile::Error, writing nothing, when one of them is read-only or changed on disk
    /// since it was read or saved.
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

    Ide& ide_;
    std::filesystem::path path_;
    std::string projectName_;
    formfile::CodePage codePage_ = formfile::CodePage::Windows1252;
    std::unique_ptr<files::ProjectDocument> document_;
    std::vector<Form> forms_;
    std::vector<Entry> entries_;
    platform::Ref<IdeProject> project_;
    std::optional<std::size_t> navigatorEntry_;
    std::string navigatorWizard_;
};

}  // namespace host

#pragma once
// What the studio has open: one project (or a single form file) loaded into the design host's
// environment as a project with its components, the form files behind the designers, and
// whole-form snapshots for undo.
//
// A snapshot is the text a save would write at that moment. Restoring one rebuilds the form's
// designer from that text and reloads the project in the environment (the old designer's
// controls are gone for the add-in, which finds the new ones through its own tracking when
// the selection is made again). Saving writes the pending text of every changed form with the
// host's atomic write, refusing all of them when any file changed on disk since it was read
// or saved.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files/form_document.h"
#include "host/ide/ide.h"

namespace studio {

class Session {
  public:
    struct Form {
        std::string name;
        std::filesystem::path file;
        std::unique_ptr<host::files::FormDocument> document;
        std::string onDisk;  ///< the file's bytes as read or last written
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
    void Open(const std::filesystem::path& path);
    /// Unloads the project from the environment.
    void Close();
    bool IsOpen() const noexcept { return static_cast<bool>(project_); }

    const std::filesystem::path& Path() const noexcept { return path_; }
    const std::string& ProjectName() const noexcept { return projectName_; }
    const std::vector<Entry>& Entries() const noexcept { return entries_; }
    const std::vector<Form>& Forms() const noexcept { return forms_; }
    const platform::Ref<host::IdeProject>& Project() const noexcept { return project_; }

    /// The entry of the component selected in the environment, or nullptr.
    const Entry* Selected() const;
    /// Selects the entry in the environment (ItemSelected fires).
    void Select(std::size_t entry);
    /// Activates the entry (ItemActivated fires); the selection is not changed.
    void Activate(std::size_t entry);

    /// The form's text as a save would write it now.
    std::string Snapshot(std::size_t form) const;
    /// Makes the form what snapshot says and reloads the project in the environment,
    /// selecting again what was selected. Throws formfile::Error when the text cannot be read.
    void Restore(std::size_t form, const std::string& snapshot);

    /// Whether a save would write anything.
    bool HasChanges() const;
    /// The forms a save would write.
    std::vector<std::filesystem::path> ChangedFiles() const;
    /// Writes every changed form; returns the files written. Throws formfile::Error, writing
    /// nothing, when one of them changed on disk since it was read or saved.
    std::vector<std::filesystem::path> Save();

  private:
    void Load();

    host::Ide& ide_;
    std::filesystem::path path_;
    std::string projectName_;
    std::vector<Form> forms_;
    std::vector<Entry> entries_;
    platform::Ref<host::IdeProject> project_;
};

}  // namespace studio

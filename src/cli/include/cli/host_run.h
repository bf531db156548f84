#pragma once
// One run of the design host on a file, as the IDE would run it: the project is opened, the
// add-in is loaded (from the registry store, else the module beside the executable) and
// connected from the command line (mode 3), the form is selected so that the add-in's own
// tracking hands its wizard to the navigator, and the focus moves into the navigator's tool
// window. The navigator is then driven only through its user document.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/message_boxes.h"
#include "formfile/text.h"
#include "host/files/project_document.h"
#include "host/ide/host_services.h"
#include "host/ide/ide.h"
#include "host/model/designer.h"
#include "host/model/page_changes.h"
#include "host/session/session.h"
#include "platform/userdocument.h"

namespace cli {

/// The add-in's connection class, as the host's add-in list names it.
inline constexpr std::string_view kAddInProgId = host::kNavigatorProgId;

/// A failure that ends the command with an exit status and a message. what() names the file
/// and, where there is one, the line (`frmSetup.frm:42: expected 'End'`); File, Line and
/// Message give them apart, for JSON.
class CommandError : public std::runtime_error {
  public:
    /// A message that names no file, or names it in its own words.
    CommandError(int status, const std::string& message)
        : std::runtime_error(message), status_(status), message_(message) {}
    /// A failure of file (a path's bytes, shown as a file-system name) at line (0: of the
    /// file as a whole); message is text for display.
    CommandError(int status, std::string_view file, int line, std::string message);
    /// A file error of the host's (a file that cannot be read or understood, a save that
    /// failed): the message decoded from the code page, as it quotes names and values from the
    /// file; the registry store's message as file-system text.
    CommandError(int status, const formfile::Error& error, formfile::CodePage codePage);
    /// A session that cannot be set up as asked, with the file it names.
    CommandError(int status, const host::SessionError& error);
    int Status() const noexcept { return status_; }
    /// The file as a file-system name (UTF-8), empty when the failure names none.
    const std::string& File() const noexcept { return file_; }
    int Line() const noexcept { return line_; }
    const std::string& Message() const noexcept { return message_; }

  private:
    int status_;
    std::string file_;
    int line_ = 0;
    std::string message_;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitErrorReport = 1;
inline constexpr int kExitUsage = 2;

/// Opens a project or form file: CommandError(kExitUsage) when it is not there, the file
/// error (formfile::Error, with the file and line) when it cannot be read or understood. The
/// components left out are named on `warnings` (PrintWarnings), when given.
std::unique_ptr<host::files::ProjectDocument> OpenProject(const std::filesystem::path& file,
                                                          formfile::CodePage codePage,
                                                          std::ostream* warnings = nullptr);

/// Names each component the project left out (its file is missing) on err, with the
/// project's file and line.
void PrintWarnings(const host::files::ProjectDocument& project, formfile::CodePage codePage,
                   std::ostream& err);

/// What one button press did.
struct PressOutcome {
    int button = 0;
    std::string command;
    std::string label;     ///< lblPage after the press
    bool enabled = false;  ///< the button's enabled state after the press
    std::vector<ShownMessage> messages;
    std::optional<ReportedError> error;
    std::vector<host::LogEntry> log;  ///< what the press wrote, added and removed
    /// The size of the host's record before the press: a box came after the first
    /// messages[i].logSize - logStart entries of log.
    std::size_t logStart = 0;
    /// Why the press changed nothing, when the wizard has no pages to work on (see
    /// ProblemText); empty otherwise.
    std::string nothingChanged;
    /// What the press did to the wizard's pages: renumbered, added, removed, the page shown.
    host::PageChanges changes;
};

struct HostRunOptions {
    std::filesystem::path file;
    formfile::CodePage codePage = formfile::CodePage::Windows1252;
    std::optional<std::string> component;  ///< the component to select, by name
    /// The wizard to work on, by name; else the first on the form, as the add-in takes it.
    std::optional<std::string> wizard;
    std::filesystem::path registryPath;  ///< the per-user registry store
    std::ostream* warnings = nullptr;    ///< where the components left out are named
};

class HostRun {
  public:
    /// Runs everything up to the first press. Throws the file error (formfile::Error) for a
    /// file, or the registry store, that cannot be read or understood; CommandError
    /// (kExitUsage) for an unknown component or wizard, or an add-in that cannot be loaded or
    /// connected.
    HostRun(const HostRunOptions& options, CommandLineMessageBox& messageBox);
    ~HostRun();
    HostRun(const HostRun&) = delete;
    HostRun& operator=(const HostRun&) = delete;

    host::files::ProjectDocument& Project() noexcept { return session_->Document(); }
    /// The session the command runs in.
    host::Session& Session() noexcept { return *session_; }
    /// The component selected for the navigator.
    host::files::Component& Target() noexcept { return *target_; }
    const host::Designer& TargetDesigner() const noexcept { return *target_->form->GetDesigner(); }
    platform::UserDocument& Navigator() noexcept { return *navigator_; }
    /// The environment the project is loaded into.
    host::Ide& Environment() noexcept { return *ide_; }
    /// The wizard the navigator works on (empty when the form holds none), and how many
    /// wizards the form holds.
    const std::string& WizardName() const noexcept { return session_->NavigatorWizard(); }
    std::size_t WizardCount() const noexcept { return wizardCount_; }

    /// The navigator's constituent controls as it shows them.
    std::vector<platform::ControlView> Controls() const { return navigator_->Controls(); }
    bool ButtonEnabled(int button) const;
    std::string Label() const;

    /// Presses cmdNav(button) and reports what it did. The button must be enabled.
    PressOutcome Press(int button);
    /// What the presses so far did to the wizard's pages, taken together.
    host::PageChanges ChangesSinceStart() const;

    /// Every changed form written atomically (all checked before any is written); the paths
    /// written. The file error (formfile::Error) when one cannot be written or changed on
    /// disk since it was read.
    std::vector<std::filesystem::path> Save();
    bool HasChanges() const;
    std::string Diff() const;

  private:
    CommandLineMessageBox& messageBox_;
    formfile::CodePage codePage_;
    std::unique_ptr<host::HostServices> services_;
    std::unique_ptr<host::Ide> ide_;
    std::unique_ptr<host::Session> session_;
    host::files::Component* target_ = nullptr;
    platform::Ref<host::IdeWindow> window_;
    platform::Ref<platform::UserDocument> navigator_;
    std::size_t wizardCount_ = 0;
    host::PageCensus start_;  // the pages before the first press
};

}  // namespace cli

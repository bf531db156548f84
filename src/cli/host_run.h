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
#include "platform/userdocument.h"

namespace cli {

/// The add-in's connection class, as the host's add-in list names it.
inline constexpr std::string_view kAddInProgId = "QuireAddin.Connect";

/// A failure that ends the command with an exit status and a message (naming the file and,
/// where there is one, the line).
class CommandError : public std::runtime_error {
  public:
    CommandError(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int Status() const noexcept { return status_; }

  private:
    int status_;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitErrorReport = 1;
inline constexpr int kExitUsage = 2;

/// Opens a project or form file; file errors become CommandError(kExitUsage) with the
/// file and line. The components left out are named on `warnings` (PrintWarnings), when given.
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
};

struct HostRunOptions {
    std::filesystem::path file;
    formfile::CodePage codePage = formfile::CodePage::Windows1252;
    std::optional<std::string> component;  ///< the component to select, by name
    std::filesystem::path registryPath;    ///< the per-user registry store
    std::ostream* warnings = nullptr;      ///< where the components left out are named
};

class HostRun {
  public:
    /// Runs everything up to the first press. Throws CommandError: kExitUsage for a file
    /// that cannot be read or understood, an unknown component, or an add-in that cannot be
    /// loaded or connected.
    HostRun(const HostRunOptions& options, CommandLineMessageBox& messageBox);
    ~HostRun();
    HostRun(const HostRun&) = delete;
    HostRun& operator=(const HostRun&) = delete;

    host::files::ProjectDocument& Project() noexcept { return *project_; }
    /// The component selected for the navigator.
    host::files::Component& Target() noexcept { return *target_; }
    const host::Designer& TargetDesigner() const noexcept { return *target_->form->GetDesigner(); }
    platform::UserDocument& Navigator() noexcept { return *navigator_; }

    /// The navigator's constituent controls as it shows them.
    std::vector<platform::ControlView> Controls() const { return navigator_->Controls(); }
    bool ButtonEnabled(int button) const;
    std::string Label() const;

    /// Presses cmdNav(button) and reports what it did. The button must be enabled.
    PressOutcome Press(int button);

    /// Every changed form written atomically (all checked before any is written); the paths
    /// written. CommandError(kExitUsage) when a file changed on disk since it was read.
    std::vector<std::filesystem::path> Save();
    bool HasChanges() const;
    std::string Diff() const;

  private:
    CommandLineMessageBox& messageBox_;
    formfile::CodePage codePage_;
    std::unique_ptr<host::HostServices> services_;
    std::unique_ptr<host::files::ProjectDocument> project_;
    std::unique_ptr<host::Ide> ide_;
    host::files::Component* target_ = nullptr;
    platform::Ref<host::IdeWindow> window_;
    platform::Ref<platform::UserDocument> navigator_;
};

}  // namespace cli

#include "cli/host_run.h"

#include <algorithm>

#include "cli/buttons.h"
#include "cli/display.h"
#include "cli/report.h"
#include "host/files/text_codec.h"
#include "host/ide/registry_file.h"
#include "platform/error.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

// A failure that names no file is its message alone.
std::string WithPlace(const std::string& file, int line, const std::string& message) {
    if (file.empty()) return message;
    return EscapeControls(file) + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message;
}

}  // namespace

// The parts are kept beside the joined text so that they can be reported separately. The base
// class is built first, so WithPlace reads the message before the last member moves it away.
CommandError::CommandError(int status, std::string_view file, int line, std::string message)
    : std::runtime_error(WithPlace(FileSystemName(file), line, message)),
      status_(status),
      file_(FileSystemName(file)),
      line_(line),
      message_(std::move(message)) {}

// A form's messages quote its names and values in its code page; the registry store's hold
// its bytes as they are, which name files and classes as the system does.
CommandError::CommandError(int status, const formfile::Error& error, formfile::CodePage codePage)
    : CommandError(status, error.File(), error.LineNumber(),
                   dynamic_cast<const host::RegistryFileError*>(&error)
                       ? EscapeControls(FileSystemName(error.Message()))
                       : DisplayText(error.Message(), codePage)) {}

CommandError::CommandError(int status, const host::SessionError& error)
    : CommandError(status, error.File(), 0, EscapeControls(error.Message())) {}

std::unique_ptr<host::files::ProjectDocument> OpenProject(const fs::path& file,
                                                          formfile::CodePage codePage,
                                                          std::ostream* warnings) {
    std::error_code ec;
    // Only a plain absence is "no such file"; a link loop or a folder that cannot be searched
    // is named by the read.
    if (!fs::exists(file, ec) && !ec)
        throw CommandError(kExitUsage, file.string(), 0, "no such file");
    try {
        host::files::OpenOptions options;
        options.codePage = codePage;
        auto project = host::files::ProjectDocument::Open(file, options);
        if (warnings) PrintWarnings(*project, codePage, *warnings);
        return project;
    } catch (const platform::VbError& e) {
        throw CommandError(kExitUsage, file.string(), 0, host::DescribeError(e));
    }
}

void PrintWarnings(const host::files::ProjectDocument& project, formfile::CodePage codePage,
                   std::ostream& err) {
    for (const formfile::Error& warning : project.Warnings()) {
        std::string text = ErrorText(warning, codePage);
        // "FILE:LINE: what" becomes "FILE:LINE: warning: what".
        std::string where = EscapeControls(FileSystemName(warning.File()));
        if (warning.LineNumber() > 0) where += ":" + std::to_string(warning.LineNumber());
        err << "quire: " << where << ": warning: " << text.substr(where.size() + 2)
            << "; opened without it";
        // A name with letters beyond ASCII may be there under another code page's spelling:
        // the project's files were named on a system with another ANSI code page.
        const std::string_view message = warning.Message();
        if (std::any_of(message.begin(), message.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            err << " (if the project comes from a system with another code page, name it with "
                   "--codepage: "
                << host::files::CodePageNumbers() << ")";
        err << "\n";
    }
}

HostRun::HostRun(const HostRunOptions& options, CommandLineMessageBox& messageBox)
    : messageBox_(messageBox), codePage_(options.codePage) {
    services_ = std::make_unique<host::HostServices>(options.registryPath, &messageBox_);
    auto project = OpenProject(options.file, options.codePage, options.warnings);
    ide_ = std::make_unique<host::Ide>();
    session_ = std::make_unique<host::Session>(*ide_);
    try {
        session_->Open(std::move(project), options.codePage);
    } catch (const platform::VbError& e) {
        throw CommandError(kExitUsage, options.file.string(), 0, host::DescribeError(e));
    }
    std::size_t entry = 0;
    try {
        entry = session_->ChooseNavigator({options.component, options.wizard});
    } catch (const host::SessionError& e) {
        throw CommandError(kExitUsage, e);
    }
    target_ = &session_->Document().Components().at(entry);
    auto designer = target_->form->GetDesigner();
    const auto wizards = host::WizardControlsOf(*designer);
    wizardCount_ = wizards.size();
    messageBox_.SetLogClock([designer] { return designer->Log().size(); });

    const std::size_t boxesBefore = messageBox_.Shown().size();
    try {
        // A failure of the add-in belongs to no file.
        host::ConnectNavigator(*ide_, platform::kConnectCommandLine);
        // The add-in reports its own connection failures in a message box.
        if (messageBox_.Shown().size() != boxesBefore)
            throw CommandError(kExitUsage,
                               "the add-in " + std::string(kAddInProgId) +
                                   " failed to connect: " + messageBox_.Shown().back().text);
        window_ = host::RequireNavigatorWindow(*ide_);
    } catch (const host::SessionError& e) {
        throw CommandError(kExitUsage, e);
    }
    navigator_ = window_->Document();
    session_->Select(entry);
    window_->Focus();
    // The add-in's tracking hands the navigator the first wizard of the selected form. Another
    // is handed to the navigator's CurrentWizard as the add-in would hand it; connected from
    // the command line, the add-in keeps its window hidden, and then only a new selection
    // makes its tracking hand over a wizard again.
    if (!wizards.empty() && WizardName() != wizards.front()->ControlName()) {
        try {
            host::HandWizard(*navigator_, *designer, WizardName(), codePage_);
        } catch (const host::SessionError& e) {
            throw CommandError(kExitUsage, options.file.string(), 0, EscapeControls(e.Message()));
        }
    }
    designer->ClearLog();
    start_ = host::PageCensus::Of(*designer);
}

HostRun::~HostRun() {
    // The add-in disconnects while the services it uses are still installed.
    if (ide_) ide_->Shutdown();
}

bool HostRun::ButtonEnabled(int button) const {
    return host::NavigatorButtonEnabled(*navigator_, button);
}

std::string HostRun::Label() const {
    return host::NavigatorLabel(*navigator_);
}

PressOutcome HostRun::Press(int button) {
    PressOutcome outcome;
    outcome.button = button;
    outcome.command = std::string(kButtons[static_cast<std::size_t>(button)].command);
    const auto& designer = *target_->form->GetDesigner();
    // A wizard without pages is the one case where a press can change nothing for a reason
    // the label does not show.
    const auto before = WizardHeadOf(designer, WizardName());
    const std::size_t boxesBefore = messageBox_.Shown().size();
    const std::size_t logBefore = designer.Log().size();
    const auto pagesBefore = host::PageCensus::Of(designer);
    navigator_->Click("cmdNav", button);
    if (auto changes = host::ChangesOf(pagesBefore, host::PageCensus::Of(designer), WizardName()))
        outcome.changes = std::move(*changes);
    const auto& shown = messageBox_.Shown();
    outcome.messages.assign(shown.begin() + static_cast<std::ptrdiff_t>(boxesBefore), shown.end());
    for (const auto& box : outcome.messages)
        if (auto error = ErrorReportOf(box)) outcome.error = error;
    const auto& log = designer.Log();
    outcome.log.assign(log.begin() + static_cast<std::ptrdiff_t>(logBefore), log.end());
    outcome.logStart = logBefore;
    outcome.label = Label();
    outcome.enabled = ButtonEnabled(button);
    if (before && before->problem != WizardReport::Problem::None && !outcome.error) {
        const auto after = WizardHeadOf(designer, WizardName());
        const bool structural =
            std::any_of(outcome.log.begin(), outcome.log.end(), [](const host::LogEntry& e) {
                return e.kind == host::LogEntry::Kind::Added ||
                       e.kind == host::LogEntry::Kind::Removed;
            });
        if (after && !structural && after->problem != WizardReport::Problem::None &&
            after->activePage == before->activePage)
            outcome.nothingChanged = ProblemText(*before, codePage_);
    }
    return outcome;
}

host::PageChanges HostRun::ChangesSinceStart() const {
    auto changes =
        host::ChangesOf(start_, host::PageCensus::Of(*target_->form->GetDesigner()), WizardName());
    return changes ? std::move(*changes) : host::PageChanges{};
}

bool HostRun::HasChanges() const {
    return session_->HasChanges();
}

std::string HostRun::Diff() const {
    return session_->Diff();
}

std::vector<fs::path> HostRun::Save() {
    return session_->Save();
}

}  // namespace cli

#include "cli/host_run.h"

#include <algorithm>

#include "cli/buttons.h"
#include "cli/display.h"
#include "cli/report.h"
#include "host/files/text_codec.h"
#include "host/ide/registry_file.h"
#include "host/load/project_load.h"
#include "platform/error.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

std::string Describe(const platform::VbError& e) {
    return e.Description() + " (error " + std::to_string(e.Number()) + ")";
}

std::string WithPlace(const std::string& file, int line, const std::string& message) {
    return EscapeControls(file) + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message;
}

}  // namespace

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
        throw CommandError(kExitUsage, file.string(), 0, Describe(e));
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
    project_ = OpenProject(options.file, options.codePage, options.warnings);

    // The form for the navigator: the one named, else the first that holds a wizard (of the
    // name asked for), else the first with a designer (whose buttons then stay disabled).
    const std::string file = options.file.string();
    auto wizardNamed = [&](const host::files::Component& component) -> std::optional<std::string> {
        for (auto& name : WizardNamesOf(*component.form->GetDesigner()))
            if (!options.wizard || platform::EqualsNoCase(name, *options.wizard)) return name;
        return std::nullopt;
    };
    if (options.component) {
        target_ = project_->FindComponent(*options.component);
        if (!target_)
            throw CommandError(kExitUsage, file, 0,
                               "no component named '" + *options.component + "'");
        if (!target_->form)
            throw CommandError(kExitUsage, file, 0,
                               "component '" + target_->name + "' has no designer");
    } else {
        for (auto& component : project_->Components())
            if (component.form && wizardNamed(component)) {
                target_ = &component;
                break;
            }
        if (!target_ && options.wizard)
            throw CommandError(kExitUsage, file, 0,
                               "no form holds a wizard named '" + *options.wizard + "'");
        if (!target_)
            for (auto& component : project_->Components())
                if (component.form) {
                    target_ = &component;
                    break;
                }
        if (!target_) throw CommandError(kExitUsage, file, 0, "no form");
    }
    auto designer = target_->form->GetDesigner();
    const auto wizards = WizardNamesOf(*designer);
    wizardCount_ = wizards.size();
    if (auto name = wizardNamed(*target_)) {
        wizardName_ = *name;
    } else if (options.wizard) {
        std::string names;
        for (const auto& name : wizards)
            names += (names.empty() ? "" : ", ") + DisplayText(name, codePage_);
        throw CommandError(kExitUsage, file, 0,
                           DisplayText(target_->name, codePage_) + " has no wizard named '" +
                               *options.wizard + "' (" +
                               (names.empty() ? "it holds none" : "its wizards: " + names) + ")");
    }
    // The host leads with the wizard asked for, so that a first page goes into it too.
    for (const host::ControlNode* wizard : host::WizardControlsOf(*designer))
        if (!wizardName_.empty() && platform::EqualsNoCase(wizard->ControlName(), wizardName_)) {
            designer->SetLeadWizard(wizard);
            break;
        }
    messageBox_.SetLogClock([designer] { return designer->Log().size(); });

    ide_ = std::make_unique<host::Ide>();
    platform::Ref<platform::VBComponent> selected;
    try {
        auto loaded = host::LoadProject(*ide_, *project_);
        selected =
            loaded.components.at(static_cast<std::size_t>(target_ - project_->Components().data()));
    } catch (const platform::VbError& e) {
        throw CommandError(kExitUsage, file, 0, Describe(e));
    }

    const std::size_t boxesBefore = messageBox_.Shown().size();
    try {
        ide_->ConnectAddIn(kAddInProgId, platform::kConnectCommandLine);
    } catch (const platform::VbError& e) {
        throw CommandError(
            kExitUsage, "cannot load the add-in " + std::string(kAddInProgId) + ": " + Describe(e));
    }
    // The add-in reports its own connection failures in a message box.
    if (messageBox_.Shown().size() != boxesBefore)
        throw CommandError(kExitUsage,
                           "the add-in " + std::string(kAddInProgId) +
                               " failed to connect: " + messageBox_.Shown().back().text);
    for (const auto& window : ide_->ToolWindows())
        if (!window->Closed() && platform::EqualsNoCase(window->OwnerProgId(), kAddInProgId)) {
            window_ = window;
            break;
        }
    if (!window_)
        throw CommandError(kExitUsage,
                           "the add-in " + std::string(kAddInProgId) + " opened no tool window");
    navigator_ = window_->Document();

    ide_->Select(selected);
    window_->Focus();
    // The add-in's tracking hands the navigator the first wizard of the selected form. Another
    // is handed to the navigator's CurrentWizard as the add-in would hand it; connected from
    // the command line, the add-in keeps its window hidden, and then only a new selection
    // makes its tracking hand over a wizard again.
    if (!wizards.empty() && wizardName_ != wizards.front()) {
        try {
            std::vector<platform::Variant> args{
                platform::Variant(designer->Controls()->Item(platform::Variant(wizardName_)))};
            navigator_->Invoke("CurrentWizard", platform::CallKind::PropertySet, args);
        } catch (const platform::VbError& e) {
            throw CommandError(kExitUsage, file, 0,
                               "cannot hand the wizard " + DisplayText(wizardName_, codePage_) +
                                   " to the navigator: " + Describe(e));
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
    for (const auto& control : navigator_->Controls())
        if (control.name == "cmdNav" && control.index == button) return control.enabled;
    return false;
}

std::string HostRun::Label() const {
    for (const auto& control : navigator_->Controls())
        if (control.name == "lblPage") return control.caption;
    return {};
}

PressOutcome HostRun::Press(int button) {
    PressOutcome outcome;
    outcome.button = button;
    outcome.command = std::string(kButtons[static_cast<std::size_t>(button)].command);
    const auto& designer = *target_->form->GetDesigner();
    // A wizard without pages is the one case where a press can change nothing for a reason
    // the label does not show.
    const auto before = WizardHeadOf(designer, wizardName_);
    const std::size_t boxesBefore = messageBox_.Shown().size();
    const std::size_t logBefore = designer.Log().size();
    const auto pagesBefore = host::PageCensus::Of(designer);
    navigator_->Click("cmdNav", button);
    if (auto changes = host::ChangesOf(pagesBefore, host::PageCensus::Of(designer), wizardName_))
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
        const auto after = WizardHeadOf(designer, wizardName_);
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
        host::ChangesOf(start_, host::PageCensus::Of(*target_->form->GetDesigner()), wizardName_);
    return changes ? std::move(*changes) : host::PageChanges{};
}

bool HostRun::HasChanges() const {
    for (const auto& component : project_->Components())
        if (component.form && component.form->HasChanges()) return true;
    return false;
}

std::string HostRun::Diff() const {
    return project_->Diff();
}

std::vector<fs::path> HostRun::Save() {
    return project_->Save();
}

}  // namespace cli

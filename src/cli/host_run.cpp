#include "cli/host_run.h"

#include "cli/buttons.h"
#include "cli/display.h"
#include "cli/report.h"
#include "host/ide/registry_file.h"
#include "platform/error.h"

namespace cli {

namespace fs = std::filesystem;
using formfile::ComponentKind;
using platform::ComponentType;

namespace {

ComponentType TypeOf(ComponentKind kind) {
    switch (kind) {
        case ComponentKind::Form:
            return ComponentType::VBForm;
        case ComponentKind::Module:
            return ComponentType::StdModule;
        case ComponentKind::Class:
            return ComponentType::ClassModule;
        case ComponentKind::UserControl:
            return ComponentType::UserControl;
        case ComponentKind::UserDocument:
            return ComponentType::DocObject;
        case ComponentKind::PropertyPage:
            return ComponentType::PropPage;
        case ComponentKind::Designer:
            return ComponentType::ActiveXDesigner;
    }
    return ComponentType::StdModule;
}

std::string Describe(const platform::VbError& e) {
    return e.Description() + " (error " + std::to_string(e.Number()) + ")";
}

}  // namespace

std::unique_ptr<host::files::ProjectDocument> OpenProject(const fs::path& file,
                                                          formfile::CodePage codePage,
                                                          std::ostream* warnings) {
    std::error_code ec;
    // Only a plain absence is "no such file"; a link loop or a folder that cannot be searched
    // is named by the read.
    if (!fs::exists(file, ec) && !ec)
        throw CommandError(kExitUsage,
                           EscapeControls(FileSystemName(file.string())) + ": no such file");
    try {
        host::files::OpenOptions options;
        options.codePage = codePage;
        auto project = host::files::ProjectDocument::Open(file, options);
        if (warnings) PrintWarnings(*project, codePage, *warnings);
        return project;
    } catch (const formfile::Error& e) {
        throw CommandError(kExitUsage, ErrorText(e, codePage));
    } catch (const platform::VbError& e) {
        throw CommandError(kExitUsage, file.string() + ": " + Describe(e));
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
            << "; opened without it\n";
    }
}

HostRun::HostRun(const HostRunOptions& options, CommandLineMessageBox& messageBox)
    : messageBox_(messageBox), codePage_(options.codePage) {
    try {
        services_ = std::make_unique<host::HostServices>(options.registryPath, &messageBox_);
    } catch (const host::RegistryFileError& e) {
        throw CommandError(kExitUsage, e.what());
    }
    project_ = OpenProject(options.file, options.codePage, options.warnings);

    // The form for the navigator: the one named, else the first that holds a wizard, else
    // the first with a designer (whose buttons then stay disabled).
    if (options.component) {
        target_ = project_->FindComponent(*options.component);
        if (!target_)
            throw CommandError(kExitUsage, options.file.string() + ": no component named '" +
                                               *options.component + "'");
        if (!target_->form)
            throw CommandError(kExitUsage, options.file.string() + ": component '" + target_->name +
                                               "' has no designer");
    } else {
        for (auto& component : project_->Components())
            if (component.form && HoldsWizard(*component.form->GetDesigner())) {
                target_ = &component;
                break;
            }
        if (!target_)
            for (auto& component : project_->Components())
                if (component.form) {
                    target_ = &component;
                    break;
                }
        if (!target_) throw CommandError(kExitUsage, options.file.string() + ": no form");
    }

    ide_ = std::make_unique<host::Ide>();
    platform::Ref<platform::VBComponent> selected;
    try {
        auto ideProject = ide_->AddProject(project_->Name().value_or("Project1"));
        for (auto& component : project_->Components()) {
            platform::Ref<host::IdeComponent> added;
            if (component.kind == ComponentKind::Form && component.form) {
                added = ideProject->AddForm(component.name, component.form->GetDesigner());
            } else if (component.form) {
                auto designer = component.form->GetDesigner();
                added = ideProject->AddComponent(component.name, TypeOf(component.kind), designer,
                                                 [designer](platform::ControlsEventsSink* sink) {
                                                     return designer->AdviseControlEvents(sink);
                                                 });
            } else {
                added = ideProject->AddComponent(component.name, TypeOf(component.kind), nullptr);
            }
            if (&component == target_) selected = added;
        }
    } catch (const platform::VbError& e) {
        throw CommandError(kExitUsage, options.file.string() + ": " + Describe(e));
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
    target_->form->GetDesigner()->ClearLog();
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
    const std::size_t boxesBefore = messageBox_.Shown().size();
    const std::size_t logBefore = designer.Log().size();
    navigator_->Click("cmdNav", button);
    const auto& shown = messageBox_.Shown();
    outcome.messages.assign(shown.begin() + static_cast<std::ptrdiff_t>(boxesBefore), shown.end());
    for (const auto& box : outcome.messages)
        if (auto error = ErrorReportOf(box)) outcome.error = error;
    const auto& log = designer.Log();
    outcome.log.assign(log.begin() + static_cast<std::ptrdiff_t>(logBefore), log.end());
    outcome.label = Label();
    outcome.enabled = ButtonEnabled(button);
    return outcome;
}

bool HostRun::HasChanges() const {
    try {
        for (const auto& component : project_->Components())
            if (component.form && component.form->HasChanges()) return true;
        return false;
    } catch (const formfile::Error& e) {
        throw CommandError(kExitUsage, ErrorText(e, codePage_));
    }
}

std::string HostRun::Diff() const {
    try {
        return project_->Diff();
    } catch (const formfile::Error& e) {
        throw CommandError(kExitUsage, ErrorText(e, codePage_));
    }
}

std::vector<fs::path> HostRun::Save() {
    try {
        return project_->Save();
    } catch (const formfile::Error& e) {
        throw CommandError(kExitUsage, ErrorText(e, codePage_));
    }
}

}  // namespace cli

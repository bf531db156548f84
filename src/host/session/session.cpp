/*
 * Holds one opened document together with its counterpart project in the environment. Open closes
 * the previous session, builds the tables from the document and ends with Load, which adds the
 * project and fills in the live components. entries_ runs parallel to the document's components,
 * while forms_ has only those with a form, so the two index spaces differ and Entry::form leads
 * from the first to the second. Forms point into document_, so they are valid only as long as it
 * is.
 */
#include "host/session/session.h"

#include "host/files/text_codec.h"
#include "host/session/project_load.h"
#include "platform/error.h"

namespace host {

namespace fs = std::filesystem;

Session::~Session() {
    Close();
}

void Session::Open(const fs::path& path, formfile::CodePage codePage) {
    files::OpenOptions options;
    options.codePage = codePage;
    // The document is opened before the other overload calls Close, so a file that fails to open
    // leaves the current session in place.
    Open(files::ProjectDocument::Open(path, options), codePage);
}

void Session::Open(std::unique_ptr<files::ProjectDocument> opened, formfile::CodePage codePage) {
    Close();
    path_ = opened->Path();
    codePage_ = codePage;
    document_ = std::move(opened);
    projectName_ = ProjectNameOf(*document_);
    auto& components = document_->Components();
    for (std::size_t i = 0; i < components.size(); ++i) {
        auto& component = components[i];
        // The component stays null until Load, which needs the complete table.
        Entry entry{component.name, ComponentTypeOf(component.kind), std::nullopt, nullptr};
        if (component.form) {
            Form form;
            form.name = component.name;
            form.file = component.file;
            // A borrowed pointer: the document's component keeps ownership.
            form.document = component.form.get();
            form.projectLine = component.line;
            // Taken before the push, so it is the index the form is about to get. A module
            // followed by two forms gives no index, 0 and 1.
            entry.form = forms_.size();
            forms_.push_back(std::move(form));
        }
        entries_.push_back(std::move(entry));
    }
    Load();
}

void Session::Reload() {
    // A copy, because Open clears and reassigns path_ while its path parameter is still in scope.
    const fs::path path = path_;
    Open(path, codePage_);
}

void Session::Load() {
    auto loaded = LoadProject(ide_, *document_);
    project_ = loaded.project;
    // LoadProject returns one component per document component in the same order, so index i names
    // the same one in both lists.
    for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].component = loaded.components[i];
}

void Session::Close() {
    try {
        // May be called with nothing open. An error other than the tolerated one is rethrown
        // before any field is cleared, so the session then keeps its state.
        if (project_) ide_.RemoveProject(project_);
    } catch (const platform::VbError& error) {
        // An environment that has shut down has let its projects go already.
        if (error.Number() != platform::kErrSubscriptOutOfRange) throw;
    }
    project_.reset();
    navigatorEntry_.reset();
    navigatorWizard_.clear();
    entries_.clear();
    // Dropped before document_, since the forms hold pointers into it.
    forms_.clear();
    document_.reset();
    path_.clear();
    projectName_.clear();
}

const std::vector<formfile::Error>& Session::Warnings() const noexcept {
    // Static, so that the returned reference stays valid when no document is open.
    static const std::vector<formfile::Error> none;
    return document_ ? document_->Warnings() : none;
}

const Session::Entry* Session::Selected() const {
    auto selected = ide_.Vbe()->SelectedVBComponent();
    if (!selected) return nullptr;
    // Matches the component object, not its name, so a selection outside this session yields null.
    for (const auto& entry : entries_)
        if (entry.component == selected) return &entry;
    return nullptr;
}

void Session::Select(std::size_t entry) {
    // An index outside entries_ throws std::out_of_range before the environment is touched.
    ide_.Select(entries_.at(entry).component);
}

void Session::Activate(std::size_t entry) {
    ide_.Activate(entries_.at(entry).component);
}

// Settles the target component first, then the wizard on it, and records both only at the end, so
// a request that throws leaves the previous choice standing.
std::size_t Session::ChooseNavigator(const NavigatorRequest& request) {
    const std::string file = path_.string();
    auto& components = document_->Components();
    // With no wizard requested, the first one on the form matches. The component must have a form,
    // which callers check beforehand.
    auto wizardNamed = [&](const files::Component& component) -> std::optional<std::string> {
        for (const ControlNode* wizard : WizardControlsOf(*component.form->GetDesigner()))
            if (!request.wizard || platform::EqualsNoCase(wizard->ControlName(), *request.wizard))
                return wizard->ControlName();
        return std::nullopt;
    };
    auto shown = [&](std::string_view name) { return files::DecodeText(name, codePage_); };
    const files::Component* target = nullptr;
    if (request.component) {
        target = document_->FindComponent(*request.component);
        if (!target) throw SessionError(file, "no component named '" + *request.component + "'");
        if (!target->form)
            throw SessionError(file, "component '" + shown(target->name) + "' has no designer");
    } else {
        // With no component requested, the first form holding a matching wizard wins, in document
        // order.
        for (const auto& component : components)
            if (component.form && wizardNamed(component)) {
                target = &component;
                break;
            }
        if (!target && request.wizard)
            throw SessionError(file, "no form holds a wizard named '" + *request.wizard + "'");
        // Reached only when no wizard was asked for: the first form serves even without one, and
        // wizardName then stays empty.
        if (!target)
            for (const auto& component : components)
                if (component.form) {
                    target = &component;
                    break;
                }
        if (!target) throw SessionError(file, "no form");
    }
    const auto& designer = target->form->GetDesigner();
    std::string wizardName;
    if (auto name = wizardNamed(*target)) {
        // Takes the control's own spelling, so the exact comparison below succeeds even if the
        // request differed in case.
        wizardName = *name;
    } else if (request.wizard) {
        std::string names;
        for (const ControlNode* wizard : WizardControlsOf(*designer))
            names += (names.empty() ? "" : ", ") + shown(wizard->ControlName());
        throw SessionError(
            file, shown(target->name) + " has no wizard named '" + *request.wizard + "' (" +
                      (names.empty() ? "it holds none" : "its wizards: " + names) + ")");
    }
    for (const ControlNode* wizard : WizardControlsOf(*designer))
        if (!wizardName.empty() && wizard->ControlName() == wizardName) {
            designer->SetLeadWizard(wizard);
            break;
        }
    // The pointer's offset in the component list is also its index in entries_.
    navigatorEntry_ = static_cast<std::size_t>(target - components.data());
    navigatorWizard_ = std::move(wizardName);
    return *navigatorEntry_;
}

void Session::LeadWith(std::size_t form, const ControlNode* wizard) {
    const auto& designer = forms_.at(form).document->GetDesigner();
    // An unchanged lead returns early, which also spares the reselection below.
    if (designer->LeadWizard() == wizard) return;
    designer->SetLeadWizard(wizard);
    // The add-in finds its wizard afresh from the selection, as after any selection.
    const Entry* selected = Selected();
    // A selected component without a form has an empty index, which equals no form number.
    if (selected && selected->form == form) ide_.Select(selected->component);
}

Session::FormSnapshot Session::TakeSnapshot(std::size_t form) const {
    const auto& document = *forms_.at(form).document;
    // Pairs the designer's state with the form lines; Restore puts back both.
    return {document.GetDesigner()->TakeSnapshot(), document.FormLines()};
}

std::string Session::Snapshot(std::size_t form) const {
    return forms_.at(form).document->PendingBytes();
}

void Session::Restore(std::size_t form, const FormSnapshot& snapshot) {
    forms_.at(form).document->GetDesigner()->Restore(snapshot.designer);
    forms_.at(form).document->RestoreFormLines(snapshot.lines);
    // Reselects only after both parts are back, so that whatever the selection sets off meets the
    // restored form.
    const Entry* selected = Selected();
    if (selected && selected->form == form) ide_.Select(selected->component);
}

bool Session::HasChanges() const {
    return !ChangedFiles().empty();
}

std::vector<fs::path> Session::ChangedFiles() const {
    std::vector<fs::path> changed;
    // Only forms are asked, so HasChanges, which builds on this list, reports form edits alone.
    for (const auto& form : forms_)
        if (form.document->HasChanges()) changed.push_back(form.file);
    return changed;
}

std::string Session::Diff() const {
    return document_->Diff();
}

std::vector<std::size_t> Session::Conflicts() const {
    std::vector<std::size_t> conflicts;
    // A conflict needs edits in memory and a change on disk; either alone is not listed. The
    // results index forms_, not entries_.
    for (std::size_t i = 0; i < forms_.size(); ++i)
        if (forms_[i].document->HasChanges() && forms_[i].document->ChangedOnDisk())
            conflicts.push_back(i);
    return conflicts;
}

std::vector<fs::path> Session::Save() {
    return document_->Save();
}

void Session::SaveAs(std::size_t index, const fs::path& path) {
    Form& form = forms_.at(index);
    for (auto& component : document_->Components()) {
        // Finds the owning component by document identity, as a form does not store its component
        // index.
        if (component.form.get() != form.document) continue;
        document_->SaveFormAs(component, path);
        // Without a project file the session's path follows the saved form, so Reload opens the
        // new file. Both paths change only after the save has returned, so a save that throws
        // leaves them as they were.
        if (!document_->ProjectFile()) path_ = path;
        form.file = path;
        return;
    }
}

}  // namespace host

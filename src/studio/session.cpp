/*
 * Keeps one project open: its parsed document, an entry for each component, a record for each
 * component that has a form, and the project loaded into ide_. Open parses the file, fills
 * entries_ and forms_ and then calls Load, which attaches the loaded components; Close takes all
 * of it down. Form records point into document_ without owning anything, so they must not outlive
 * it. Edits stay in the form documents until Save or SaveAs writes them.
 */
#include "studio/session.h"

#include "formfile/file_io.h"
#include "host/files/project_document.h"
#include "host/load/project_load.h"

namespace studio {

namespace fs = std::filesystem;

Session::~Session() {
    Close();
}

void Session::Open(const fs::path& path, formfile::CodePage codePage) {
    // The file is read before the old project is closed, so a read that throws leaves the current
    // one in place.
    auto opened = host::files::ProjectDocument::Open(path, {codePage});
    Close();
    path_ = path;
    codePage_ = codePage;
    document_ = std::move(opened);
    projectName_ = host::ProjectNameOf(*document_);
    auto& components = document_->Components();
    for (std::size_t i = 0; i < components.size(); ++i) {
        auto& component = components[i];
        Entry entry{component.name, host::ComponentTypeOf(component.kind), std::nullopt, nullptr};
        if (component.form) {
            Form form;
            form.name = component.name;
            form.file = component.file;
            form.document = component.form.get();
            form.projectLine = component.line;
            // The size before push_back is the index this form is about to get: the first form
            // gets 0, a module after it none, the next form 1.
            entry.form = forms_.size();
            forms_.push_back(std::move(form));
        }
        entries_.push_back(std::move(entry));
    }
    Load();
}

void Session::Reload() {
    // The copy is needed: Open takes a reference and calls Close, which clears path_ before Open
    // has stored the path again.
    const fs::path path = path_;
    Open(path, codePage_);
}

void Session::Load() {
    auto loaded = host::LoadProject(ide_, *document_);
    project_ = loaded.project;
    // Entries and loaded components are matched by position, so both must follow the document's
    // component order.
    for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].component = loaded.components[i];
}

void Session::Close() {
    try {
        if (project_) ide_.RemoveProject(project_);
    } catch (const platform::VbError& error) {
        // An environment that has shut down has let its projects go already.
        if (error.Number() != platform::kErrSubscriptOutOfRange) throw;
    }
    project_.reset();
    entries_.clear();
    forms_.clear();
    document_.reset();
    path_.clear();
    projectName_.clear();
}

const std::vector<formfile::Error>& Session::Warnings() const noexcept {
    static const std::vector<formfile::Error> none;
    return document_ ? document_->Warnings() : none;
}

const Session::Entry* Session::Selected() const {
    auto selected = ide_.Vbe()->SelectedVBComponent();
    if (!selected) return nullptr;
    for (const auto& entry : entries_)
        if (entry.component == selected) return &entry;
    return nullptr;
}

void Session::Select(std::size_t entry) {
    ide_.Select(entries_.at(entry).component);
}

void Session::Activate(std::size_t entry) {
    ide_.Activate(entries_.at(entry).component);
}

Session::FormSnapshot Session::TakeSnapshot(std::size_t form) const {
    const auto& document = *forms_.at(form).document;
    return {document.GetDesigner()->TakeSnapshot(), document.FormLines()};
}

std::string Session::Snapshot(std::size_t form) const {
    return forms_.at(form).document->PendingBytes();
}

void Session::Restore(std::size_t form, const FormSnapshot& snapshot) {
    forms_.at(form).document->GetDesigner()->Restore(snapshot.designer);
    forms_.at(form).document->RestoreFormLines(snapshot.lines);
    const Entry* selected = Selected();
    // The component is selected again only if it belongs to the restored form; an entry without a
    // form never equals the index.
    if (selected && selected->form == form) ide_.Select(selected->component);
}

bool Session::HasChanges() const {
    return !ChangedFiles().empty();
}

std::vector<fs::path> Session::ChangedFiles() const {
    std::vector<fs::path> changed;
    for (const auto& form : forms_)
        if (form.document->HasChanges()) changed.push_back(form.file);
    return changed;
}

namespace {

bool ChangedOnDisk(const Session::Form& form) {
    return formfile::ChangedOnDisk(form.file, form.document->Bytes());
}

}  // namespace

std::vector<std::size_t> Session::Conflicts() const {
    std::vector<std::size_t> conflicts;
    // A form that changed on disk but has no edits here is no conflict, as Save would not write
    // it.
    for (std::size_t i = 0; i < forms_.size(); ++i)
        if (forms_[i].document->HasChanges() && ChangedOnDisk(forms_[i])) conflicts.push_back(i);
    return conflicts;
}

std::vector<fs::path> Session::Save() {
    std::vector<Form*> changed;
    for (auto& form : forms_)
        if (form.document->HasChanges()) changed.push_back(&form);
    // Every changed form is checked before the first is written, so a failed check leaves all the
    // files as they were.
    for (const Form* form : changed) {
        formfile::CheckCanReplace(form->file);
        if (ChangedOnDisk(*form))
            throw formfile::Error(form->file.string(), 0,
                                  "the file changed on disk since it was read; nothing was saved");
    }
    std::vector<fs::path> written;
    for (Form* form : changed)
        if (form->document->Save()) written.push_back(form->file);
    return written;
}

void Session::SaveAs(std::size_t index, const fs::path& path) {
    Form& form = forms_.at(index);
    for (auto& component : document_->Components()) {
        if (component.form.get() != form.document) continue;
        document_->SaveFormAs(component, path);
        // With no project file the session's own path moves too, so a later Reload opens the new
        // file.
        if (!document_->ProjectFile()) path_ = path;
        form.file = path;
        return;
    }
}

}  // namespace studio

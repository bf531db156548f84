#include "studio/session.h"

#include "host/files/atomic_file.h"
#include "host/files/project_document.h"

#include <cstdlib>

namespace studio {

namespace fs = std::filesystem;

namespace {

platform::ComponentType TypeOf(formfile::ComponentKind kind) {
    switch (kind) {
        case formfile::ComponentKind::Form:
            return platform::ComponentType::VBForm;
        case formfile::ComponentKind::Module:
            return platform::ComponentType::StdModule;
        case formfile::ComponentKind::Class:
            return platform::ComponentType::ClassModule;
        case formfile::ComponentKind::UserControl:
            return platform::ComponentType::UserControl;
        case formfile::ComponentKind::UserDocument:
            return platform::ComponentType::DocObject;
        case formfile::ComponentKind::PropertyPage:
            return platform::ComponentType::PropPage;
        case formfile::ComponentKind::Designer:
            return platform::ComponentType::ActiveXDesigner;
    }
    return platform::ComponentType::StdModule;
}

// A form document built from text in memory. The file layer opens documents from files only,
// so the text goes through a private temporary folder, under the form's own file name so that
// messages name it. The document is only ever read from; saves go to the form's real file.
std::unique_ptr<host::files::FormDocument> OpenText(const std::string& text, const fs::path& file) {
    std::string pattern = (fs::temp_directory_path() / "quire-studio-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw formfile::Error(file.string(), 0, "cannot make a temporary folder");
    const fs::path folder(pattern);
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } cleanup{folder};
    host::files::WriteFileAtomically(folder / file.filename(), text);
    return host::files::FormDocument::Open(folder / file.filename());
}

}  // namespace

Session::~Session() {
    Close();
}

void Session::Open(const fs::path& path) {
    auto opened = host::files::ProjectDocument::Open(path);
    Close();
    path_ = path;
    projectName_ = opened->Name().value_or(path.stem().string());
    for (auto& component : opened->Components()) {
        Entry entry{component.name, TypeOf(component.kind), std::nullopt, nullptr};
        if (component.form) {
            Form form;
            form.name = component.name;
            form.file = component.file;
            form.document = std::move(component.form);
            entry.form = forms_.size();
            forms_.push_back(std::move(form));
        }
        entries_.push_back(std::move(entry));
    }
    for (auto& form : forms_) form.onDisk = host::files::ReadFileBytes(form.file);
    Load();
}

void Session::Load() {
    project_ = ide_.AddProject(projectName_);
    for (auto& entry : entries_) {
        if (entry.form)
            entry.component =
                project_->AddForm(entry.name, forms_[*entry.form].document->GetDesigner());
        else
            entry.component = project_->AddComponent(entry.name, entry.type, nullptr);
    }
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
    path_.clear();
    projectName_.clear();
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

std::string Session::Snapshot(std::size_t form) const {
    return forms_.at(form).document->PendingBytes();
}

void Session::Restore(std::size_t form, const std::string& snapshot) {
    Form& target = forms_.at(form);
    auto rebuilt = OpenText(snapshot, target.file);
    std::optional<std::size_t> selected;
    if (const Entry* entry = Selected()) selected = static_cast<std::size_t>(entry - &entries_[0]);
    // The environment has no way to swap a component's designer: the project goes and comes
    // back with the restored one.
    ide_.RemoveProject(project_);
    project_.reset();
    target.document = std::move(rebuilt);
    Load();
    if (selected) Select(*selected);
}

bool Session::HasChanges() const {
    return !ChangedFiles().empty();
}

std::vector<fs::path> Session::ChangedFiles() const {
    std::vector<fs::path> changed;
    for (const auto& form : forms_)
        if (form.document->PendingBytes() != form.onDisk) changed.push_back(form.file);
    return changed;
}

std::vector<fs::path> Session::Save() {
    std::vector<std::pair<Form*, std::string>> writes;
    for (auto& form : forms_) {
        std::string bytes = form.document->PendingBytes();
        if (bytes != form.onDisk) writes.emplace_back(&form, std::move(bytes));
    }
    for (const auto& [form, bytes] : writes) {
        host::files::CheckCanReplace(form->file);
        std::error_code ec;
        if (!fs::exists(form->file, ec) || host::files::ReadFileBytes(form->file) != form->onDisk)
            throw formfile::Error(form->file.string(), 0,
                                  "the file changed on disk since it was read; nothing was saved");
    }
    std::vector<fs::path> written;
    for (const auto& [form, bytes] : writes) {
        host::files::WriteFileAtomically(form->file, bytes, &form->onDisk);
        form->onDisk = bytes;
        written.push_back(form->file);
    }
    return written;
}

}  // namespace studio

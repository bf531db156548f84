#include "host/files/project_document.h"

#include "formfile/file_io.h"

namespace host::files {

namespace fs = std::filesystem;
using formfile::ComponentKind;

namespace {

bool HasDesigner(ComponentKind kind) {
    return kind == ComponentKind::Form || kind == ComponentKind::UserControl ||
           kind == ComponentKind::UserDocument || kind == ComponentKind::PropertyPage;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsProjectFile(const fs::path& path) {
    return Lower(path.extension().string()) == ".vbp";
}

}  // namespace

std::unique_ptr<ProjectDocument> ProjectDocument::Open(const fs::path& path,
                                                       const OpenOptions& options) {
    if (!IsProjectFile(path)) return OfForm(FormDocument::Open(path, options), options);
    std::error_code ec;
    if (auto size = fs::file_size(path, ec); !ec) formfile::CheckProjectSize(size, path.string());
    return FromBytes(formfile::ReadFileBytes(path), path, options);
}

std::unique_ptr<ProjectDocument> ProjectDocument::FromBytes(std::string bytes, const fs::path& path,
                                                            const OpenOptions& options) {
    if (!IsProjectFile(path))
        return OfForm(FormDocument::FromBytes(std::move(bytes), path, options), options);
    std::unique_ptr<ProjectDocument> doc(new ProjectDocument());
    doc->path_ = path;
    doc->codePage_ = options.codePage;
    doc->project_ = formfile::ProjectFile::Parse(bytes, path.string(), options.codePage);
    // The project's folder as given ("" for `P.vbp`), so that its files are named as the
    // project is: `frmWizard.frm`, not `./frmWizard.frm`.
    fs::path folder = path.parent_path();
    for (formfile::ResolvedComponent& resolved :
         doc->project_->ResolveComponents(folder, doc->warnings_)) {
        Component component{resolved.component.kind, resolved.component.name,
                            resolved.component.path, resolved.file, nullptr};
        if (HasDesigner(component.kind)) {
            component.form = FormDocument::Open(resolved.file, options);
            component.name = component.form->File().Root().Name();
        }
        doc->components_.push_back(std::move(component));
    }
    return doc;
}

std::unique_ptr<ProjectDocument> ProjectDocument::OfForm(std::unique_ptr<FormDocument> form,
                                                         const OpenOptions& options) {
    std::unique_ptr<ProjectDocument> doc(new ProjectDocument());
    doc->path_ = form->Path();
    doc->codePage_ = options.codePage;
    const std::string ext = Lower(doc->path_.extension().string());
    ComponentKind kind = ext == ".ctl"   ? ComponentKind::UserControl
                         : ext == ".dob" ? ComponentKind::UserDocument
                         : ext == ".pag" ? ComponentKind::PropertyPage
                                         : ComponentKind::Form;
    std::string name(form->File().Root().Name());
    doc->components_.push_back({kind, name, "", doc->path_, std::move(form)});
    return doc;
}

std::optional<std::string> ProjectDocument::Name() const {
    if (!project_) return std::nullopt;
    if (auto name = project_->Value("Name")) return name;
    return path_.stem().string();
}

Component* ProjectDocument::FindComponent(std::string_view name) {
    for (Component& c : components_)
        if (formfile::EqualsNoCase(c.name, name, codePage_)) return &c;
    return nullptr;
}

std::string ProjectDocument::Diff() const {
    std::string out;
    fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
    for (const Component& c : components_) {
        if (!c.form) continue;
        fs::path relative = c.file.lexically_relative(folder);
        out +=
            c.form->Diff(relative.empty() ? c.file.filename().string() : relative.generic_string());
    }
    return out;
}

std::vector<fs::path> ProjectDocument::Save() {
    // The project refuses as a whole, before writing any file, and only for a form that
    // would be written. What a form would write is worked out only when a check fails: for a
    // large form that costs as much as the save.
    std::vector<FormDocument*> forms;
    for (Component& c : components_)
        if (c.form && c.form->MayHaveChanges()) forms.push_back(c.form.get());
    for (FormDocument* form : forms) {
        try {
            formfile::CheckCanReplace(form->Path());
        } catch (const formfile::Error&) {
            if (form->HasChanges()) throw;
        }
    }
    for (FormDocument* form : forms)
        if (form->ChangedOnDisk() && form->HasChanges())
            throw formfile::Error(form->Path().string(), 0,
                                  "changed on disk since it was read; not overwritten");
    std::vector<fs::path> written;
    for (FormDocument* form : forms)
        if (form->Save()) written.push_back(form->Path());
    return written;
}

}  // namespace host::files

#include "host/files/project_document.h"

#include <system_error>

#include "formfile/file_io.h"
#include "host/files/text_codec.h"

namespace host::files {

namespace fs = std::filesystem;
using formfile::ComponentKind;

namespace {

// The kinds whose file is opened as a FormDocument; a component of another kind keeps a null form,
// which Diff and Save skip.
bool HasDesigner(ComponentKind kind) {
    return kind == ComponentKind::Form || kind == ComponentKind::UserControl ||
           kind == ComponentKind::UserDocument || kind == ComponentKind::PropertyPage;
}

// Changes ASCII letters only, whatever the locale, so bytes of a double-byte name outside A-Z stay
// as they are.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsProjectFile(const fs::path& path) {
    return Lower(path.extension().string()) == ".vbp";
}

// A name from the file system (UTF-8) as a file of the project writes it.
std::string Written(const std::string& name, formfile::CodePage codePage, const fs::path& where) {
    if (auto encoded = EncodeText(name, codePage)) return *encoded;
    throw formfile::Error(where.string(), 0,
                          "the name '" + name + "' cannot be written in the project's code page");
}

// The path as a project writes it: relative to the project's folder where it can be, with
// backslashes.
std::string ProjectPath(const fs::path& file, const fs::path& projectFolder) {
    fs::path relative = fs::absolute(file).lexically_normal().lexically_relative(
        fs::absolute(projectFolder).lexically_normal());
    fs::path shown = relative.empty() || *relative.begin() == ".." ? fs::absolute(file) : relative;
    std::string text = shown.generic_string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

bool StartsWithWord(std::string_view line, std::string_view word) {
    return line.size() >= word.size() &&
           formfile::EqualsNoCase(line.substr(0, word.size()), word) &&
           (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

}  // namespace

fs::path BinaryFileOf(const fs::path& form) {
    const std::string ext = Lower(form.extension().string());
    fs::path binary = form;
    binary.replace_extension(ext == ".ctl"   ? ".ctx"
                             : ext == ".dob" ? ".dox"
                             : ext == ".pag" ? ".pgx"
                                             : ".frx");
    return binary;
}

std::string RepointBinaryFile(const std::string& bytes, std::string_view oldName,
                              std::string_view newName) {
    std::string out;
    out.reserve(bytes.size());
    int depth = 0;
    bool done = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        end = end == std::string::npos ? bytes.size() : end + 1;
        std::string line = bytes.substr(at, end - at);
        at = end;
        if (!done) {
            const std::string_view text = Trimmed(line);
            if (StartsWithWord(text, "Begin") || StartsWithWord(text, "BeginProperty")) {
                ++depth;
            } else if (formfile::EqualsNoCase(text, "End") || StartsWithWord(text, "End") ||
                       StartsWithWord(text, "EndProperty") ||
                       formfile::EqualsNoCase(text, "EndProperty")) {
                if (--depth <= 0) done = true;
            } else if (depth > 0) {
                // Name = "old.frx":0000, or $"old.frx":0010 for a list.
                std::size_t v = line.find('=');
                if (v != std::string::npos) {
                    ++v;
                    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
                    if (v < line.size() && line[v] == '$') ++v;
                    const std::size_t close = v < line.size() && line[v] == '"'
                                                  ? line.find('"', v + 1)
                                                  : std::string::npos;
                    if (close != std::string::npos && close + 1 < line.size() &&
                        line[close + 1] == ':' &&
                        formfile::EqualsNoCase(std::string_view(line).substr(v + 1, close - v - 1),
                                               oldName))
                        line.replace(v + 1, close - v - 1, newName);
                }
            }
        }
        out += line;
    }
    return out;
}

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
        Component component{resolved.component.kind,
                            resolved.component.name,
                            resolved.component.path,
                            resolved.file,
                            nullptr,
                            resolved.component.line};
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
    doc->components_.push_back({kind, name, "", doc->path_, std::move(form), 0});
    return doc;
}

std::optional<std::string> ProjectDocument::Name() const {
    if (!project_) return std::nullopt;
    // A project without a Name line goes by its file: `P.vbp` gives `P`.
    if (auto name = project_->Value("Name")) return name;
    return path_.stem().string();
}

// The first match wins, or null when there is none. The pointer is into components_, so it lasts
// only while that vector is not resized.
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
        // With the project in `proj`, `proj/forms/a.frm` is headed `forms/a.frm`. The result is
        // empty when no relative path exists, as between an absolute and a relative one, and the
        // bare file name serves instead.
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
            // A form can carry changed marks and still come out as the same bytes; nothing would
            // be written to it, so the failed check is dropped.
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

void ProjectDocument::SaveFormAs(Component& component, const fs::path& path) {
    if (!component.form) throw formfile::Error(component.file.string(), 0, "no form to save");
    // The project's new text first, and its check: nothing is written when it would fail.
    std::optional<std::string> project;
    std::string writtenPath = component.writtenPath;
    if (project_ && component.line > 0) {
        std::vector<formfile::Line> lines = project_->Lines();
        auto& text = lines.at(static_cast<std::size_t>(component.line - 1)).text;
        // "Form=old.frm": the key stays, the path is the new one.
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos)
            throw formfile::Error(path_.string(), component.line, "no component on this line");
        const fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
        writtenPath = Written(ProjectPath(path, folder), codePage_, path);
        text = text.substr(0, equals + 1) + writtenPath;
        project = formfile::JoinLines(lines);
        formfile::CheckCanReplace(path_);
        if (formfile::ChangedOnDisk(path_, project_->Write()))
            throw formfile::Error(path_.string(), 0,
                                  "the project file changed on disk since it was read; nothing "
                                  "was saved");
    }

    // The binary file, copied before the form that names it is written.
    // Found without case, as Windows finds it.
    const fs::path folder =
        component.file.has_parent_path() ? component.file.parent_path() : fs::path(".");
    const auto found = formfile::ResolveProjectPath(
        folder, BinaryFileOf(component.file).filename().string(), formfile::CodePage::Windows1252);
    const fs::path oldBinary = found ? *found : BinaryFileOf(component.file);
    const fs::path newBinary = BinaryFileOf(path);
    std::error_code error;
    const bool hasBinary = found && fs::is_regular_file(oldBinary, error) &&
                           !fs::equivalent(oldBinary, newBinary, error);
    bool madeBinary = false;
    std::function<std::string(const std::string&)> repoint;
    if (hasBinary) {
        const std::string oldName = Written(oldBinary.filename().string(), codePage_, path);
        const std::string newName = Written(newBinary.filename().string(), codePage_, path);
        madeBinary = !fs::exists(newBinary, error);
        formfile::WriteFileAtomically(newBinary, formfile::ReadFileBytes(oldBinary));
        repoint = [oldName, newName](const std::string& bytes) {
            return RepointBinaryFile(bytes, oldName, newName);
        };
    }
    try {
        component.form->SaveAs(path, repoint);
    } catch (...) {
        if (madeBinary) fs::remove(newBinary, error);
        throw;
    }
    component.file = path;
    if (repoint) {
        // The controls' values name the copy too, as the file now does: an undo compares
        // every value with its line, and would write the old name back.
        auto designer = component.form->GetDesigner();
        std::vector<std::pair<platform::Ref<platform::VBControl>, std::string>> writes;
        designer->ForEachControl([&](const ControlNode& control, int) {
            for (const PropertyInfo& info : control.PropertyInfos()) {
                if (info.value.Type() != platform::VarType::String) continue;
                const std::string text = info.value.ToString();
                if (formfile::ClassifyValue(text) != formfile::ValueKind::FrxReference) continue;
                writes.emplace_back(
                    std::const_pointer_cast<ControlNode>(
                        std::dynamic_pointer_cast<const ControlNode>(control.shared_from_this())),
                    std::string(info.name));
            }
        });
        for (const auto& [control, name] : writes) {
            auto property = control->GetProperties()->Item(name);
            const std::string text = property->Value().ToString();
            // The value as the one line of a block, repointed as the file was.
            const std::string block = repoint("Begin VB.Label x\n   P = " + text + "\nEnd\n");
            const std::size_t from = block.find("= ") + 2;
            const std::string moved = block.substr(from, block.find("\nEnd") - from);
            if (moved != text) property->SetValue(platform::Variant(moved));
        }
        // Nothing to write: the file holds these values already. The marks go.
        component.form->Save();
    }
    if (project) {
        formfile::WriteFileAtomically(path_, *project, nullptr);
        project_ = formfile::ProjectFile::Parse(*project, path_.string(), codePage_);
        component.writtenPath = writtenPath;
    }
}

}  // namespace host::files

#include "formfile/project_file.h"

#include <map>
#include <system_error>

#include "formfile/file_io.h"

namespace formfile {

namespace {

struct KindName {
    std::string_view key;
    ComponentKind kind;
    bool named;  // `Key=Name; file` rather than `Key=file`
};

constexpr KindName kKinds[] = {
    {"Form", ComponentKind::Form, false},
    {"Module", ComponentKind::Module, true},
    {"Class", ComponentKind::Class, true},
    {"UserControl", ComponentKind::UserControl, false},
    {"UserDocument", ComponentKind::UserDocument, false},
    {"PropertyPage", ComponentKind::PropertyPage, false},
    {"Designer", ComponentKind::Designer, false},
};

// Splits a written path at backslashes (and slashes), keeping double-byte characters whole.
std::vector<std::string> SplitPath(std::string_view path, CodePage codePage) {
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < path.size();) {
        std::size_t w = CharWidth(codePage, path, i);
        if (w == 1 && (path[i] == '\\' || path[i] == '/')) {
            parts.push_back(current);
            current.clear();
        } else {
            current.append(path.substr(i, w));
        }
        i += w;
    }
    parts.push_back(current);
    return parts;
}

}  // namespace

std::string Unquote(std::string_view value) {
    value = TrimBlanks(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return std::string(value.substr(1, value.size() - 2));
    return std::string(value);
}

namespace {

namespace fs = std::filesystem;

// The names in each folder a resolution has listed. A project names most of its files in one
// or two folders, so listing each folder once keeps resolving them linear.
using FolderNames = std::map<fs::path, std::vector<std::string>>;

const std::vector<std::string>& NamesIn(const fs::path& folder, FolderNames& listed) {
    auto [it, fresh] = listed.try_emplace(folder);
    if (fresh) {
        std::error_code ec;
        for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, ec), end;
             !ec && entry != end; entry.increment(ec))
            it->second.push_back(entry->path().filename().string());
    }
    return it->second;
}

// One name of a written path inside a folder: the entry as written, else the first whose
// name matches without case. An entry counts even when it is a link that leads nowhere, so
// that the read names a loop as one.
std::optional<fs::path> FindEntry(const fs::path& folder, const std::string& name,
                                  CodePage codePage, FolderNames& listed) {
    std::error_code ec;
    fs::path exact = folder / name;
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    for (const std::string& entry : NamesIn(folder, listed))
        if (EqualsNoCase(entry, name, codePage)) return folder / entry;
    return std::nullopt;
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

namespace {

std::optional<fs::path> Resolve(const fs::path& folder, std::string_view written, CodePage codePage,
                                FolderNames& listed) {
    std::string path = Unquote(written);
    if (path.empty()) return std::nullopt;
    std::vector<std::string> parts = SplitPath(path, codePage);
    fs::path current = folder;
    std::size_t first = 0;
    if (parts.size() > 1 && parts[0].size() == 2 && parts[0][1] == ':') {
        // A drive letter: the folders of another machine, which cannot be here.
        return std::nullopt;
    }
    if (parts.size() > 1 && parts[0].empty()) {  // `\folder\file`: from the root
        current = "/";
        first = 1;
    }
    for (std::size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Lexically, as Windows resolves `..`: against the folder as written, so that a
            // project named `P.vbp`, `./P.vbp` or `sub/P.vbp` finds the same files.
            current = (current / "..").lexically_normal();
            if (current == ".") current.clear();
            continue;
        }
        std::optional<fs::path> found = FindEntry(current, part, codePage, listed);
        // A project cloned onto a file system with UTF-8 names still writes them in its code
        // page; ASCII is the same in both, so only other names are worth a second look.
        if (!found && !IsAscii(part))
            if (auto utf8 = ToUtf8(part, codePage))
                found = FindEntry(current, *utf8, CodePage::Windows1252, listed);
        if (!found) return std::nullopt;
        current = *found;
    }
    std::error_code ec;
    fs::file_status status = fs::status(current, ec);
    if (ec == std::errc::too_many_symbolic_link_levels) return current;  // the read names it
    if (!fs::is_regular_file(status)) return std::nullopt;
    return current;
}

}  // namespace

std::optional<std::filesystem::path> ResolveProjectPath(const std::filesystem::path& folder,
                                                        std::string_view written,
                                                        CodePage codePage) {
    FolderNames listed;
    return Resolve(folder, written, codePage, listed);
}

ProjectFile ProjectFile::Parse(std::string_view bytes, std::string fileName, CodePage codePage) {
    ProjectFile project;
    project.fileName_ = std::move(fileName);
    project.codePage_ = codePage;
    project.lines_ = SplitLines(bytes);
    std::string section;
    for (std::size_t i = 0; i < project.lines_.size(); ++i) {
        std::string_view text = TrimBlanks(project.lines_[i].text);
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            section = std::string(text.substr(1, text.size() - 2));
            continue;
        }
        std::size_t eq = text.find('=');
        if (eq == std::string_view::npos) continue;  // blank or foreign line: kept, not read
        project.entries_.push_back({section, std::string(TrimBlanks(text.substr(0, eq))),
                                    std::string(TrimBlanks(text.substr(eq + 1))),
                                    static_cast<int>(i) + 1});
    }
    return project;
}

ProjectFile ProjectFile::Read(const std::filesystem::path& path, CodePage codePage) {
    return Parse(ReadFileBytes(path), path.string(), codePage);
}

std::optional<std::string> ProjectFile::Value(std::string_view key) const {
    for (const ProjectEntry& e : entries_)
        if (e.section.empty() && EqualsNoCase(e.key, key, codePage_)) return Unquote(e.value);
    return std::nullopt;
}

std::vector<ProjectComponent> ProjectFile::Components() const {
    std::vector<ProjectComponent> out;
    for (const ProjectEntry& e : entries_) {
        if (!e.section.empty()) continue;
        for (const KindName& k : kKinds) {
            if (!EqualsNoCase(e.key, k.key, codePage_)) continue;
            ProjectComponent c{k.kind, "", "", e.line};
            std::string_view value = e.value;
            std::size_t semi = value.find(';');
            if (k.named && semi != std::string_view::npos) {
                c.name = Unquote(value.substr(0, semi));
                value = value.substr(semi + 1);
            }
            c.path = Unquote(value);
            out.push_back(std::move(c));
        }
    }
    return out;
}

std::vector<ResolvedComponent> ProjectFile::ResolveComponents(const std::filesystem::path& folder,
                                                              std::vector<Error>& missing) const {
    std::vector<ResolvedComponent> out;
    FolderNames listed;
    for (ProjectComponent& c : Components()) {
        auto file = Resolve(folder, c.path, codePage_, listed);
        if (!file) {
            missing.emplace_back(fileName_, c.line,
                                 "no such file " + QuoteToken(c.path, codePage_));
            continue;
        }
        out.push_back({std::move(c), *file});
    }
    return out;
}

}  // namespace formfile

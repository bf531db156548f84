#include "formfile/project_file.h"

#include <fstream>
#include <sstream>
#include <system_error>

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

std::optional<std::filesystem::path> ResolveProjectPath(const std::filesystem::path& folder,
                                                        std::string_view written,
                                                        CodePage codePage) {
    namespace fs = std::filesystem;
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
    std::error_code ec;
    for (std::size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            current = current.lexically_normal();
            current = current.has_parent_path() && current != current.root_path()
                          ? current.parent_path()
                          : current;
            if (current.empty()) current = "..";
            continue;
        }
        fs::path exact = current / part;
        if (fs::exists(exact, ec)) {
            current = exact;
            continue;
        }
        std::optional<fs::path> found;
        for (fs::directory_iterator it(current.empty() ? fs::path(".") : current, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (EqualsNoCase(it->path().filename().string(), part, codePage)) {
                found = it->path();
                break;
            }
        }
        if (!found) return std::nullopt;
        current = *found;
    }
    if (!fs::is_regular_file(current, ec)) return std::nullopt;
    return current;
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
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path.string(), 0, "cannot open file");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return Parse(bytes.str(), path.string(), codePage);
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

std::vector<ResolvedComponent> ProjectFile::ResolveComponents(
    const std::filesystem::path& folder) const {
    std::vector<ResolvedComponent> out;
    for (ProjectComponent& c : Components()) {
        auto file = ResolveProjectPath(folder, c.path, codePage_);
        if (!file) throw Error(fileName_, c.line, "no such file '" + c.path + "'");
        out.push_back({std::move(c), *file});
    }
    return out;
}

}  // namespace formfile

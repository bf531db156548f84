#include "formfile/project_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <system_error>
#include <utility>

#include "formfile/encoding_check.h"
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

// The entry a written path names, whatever it is; nullopt when there is none.
std::optional<fs::path> FindPath(const fs::path& folder, std::string_view written,
                                 CodePage codePage, FolderNames& listed) {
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
    return current;
}

// What the entry is when it is there but no file to read: a link loop counts as a file, for
// the read to name.
fs::file_type NonFileType(const fs::path& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec == std::errc::too_many_symbolic_link_levels) return fs::file_type::regular;
    if (ec) return fs::file_type::not_found;  // a link that leads nowhere
    return status.type();
}

// The file as the system knows it, so that two paths to one file are one component.
std::optional<std::pair<std::uintmax_t, std::uintmax_t>> FileIdentity(const fs::path& path) {
#ifdef _WIN32
    (void)path;
    return std::nullopt;  // no inode numbers here: the paths as written are compared alone
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair<std::uintmax_t, std::uintmax_t>(st.st_dev, st.st_ino);
#endif
}

}  // namespace

std::optional<std::filesystem::path> ResolveProjectPath(const std::filesystem::path& folder,
                                                        std::string_view written,
                                                        CodePage codePage) {
    FolderNames listed;
    auto found = FindPath(folder, written, codePage, listed);
    if (!found || NonFileType(*found) != fs::file_type::regular) return std::nullopt;
    return found;
}

void CheckProjectSize(std::size_t size, const std::string& fileName) {
    if (size > kMaxProjectBytes)
        throw Error(fileName, 0,
                    "too large for a project: " + std::to_string(size) + " bytes, at most " +
                        std::to_string(kMaxProjectBytes) + " (" +
                        std::to_string(kMaxProjectBytes >> 20) + " MiB)");
}

ProjectFile ProjectFile::Parse(std::string_view bytes, std::string fileName, CodePage codePage) {
    CheckProjectSize(bytes.size(), fileName);
    RefuseUtf16(bytes, fileName, "project");
    if (std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        throw Error(fileName,
                    1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + nul, '\n')),
                    "NUL byte: a project file is text");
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
    std::error_code ec;
    if (auto size = fs::file_size(path, ec); !ec) CheckProjectSize(size, path.string());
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
    // A file listed again is the component it already is: the line of its first listing, by
    // the path as written (without case) and by the file found.
    std::map<std::string, int> written;
    std::map<std::pair<std::uintmax_t, std::uintmax_t>, int> files;
    for (ProjectComponent& c : Components()) {
        const std::string quoted = QuoteToken(c.path, codePage_);
        auto again = [&](int first) {
            missing.emplace_back(fileName_, c.line,
                                 "a second listing of " + quoted + ", the same file as line " +
                                     std::to_string(first));
        };
        std::string key = Unquote(c.path);
        for (char& ch : key)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (auto [it, fresh] = written.try_emplace(key, c.line); !fresh) {
            again(it->second);
            continue;
        }
        auto file = FindPath(folder, c.path, codePage_, listed);
        const fs::file_type type = file ? NonFileType(*file) : fs::file_type::not_found;
        if (type == fs::file_type::not_found) {
            missing.emplace_back(fileName_, c.line, "no such file " + quoted);
            continue;
        }
        if (type != fs::file_type::regular) {
            missing.emplace_back(fileName_, c.line, quoted + " " + NotAFile(type));
            continue;
        }
        if (auto id = FileIdentity(*file)) {
            if (auto [it, fresh] = files.try_emplace(*id, c.line); !fresh) {
                again(it->second);
                continue;
            }
        }
        out.push_back({std::move(c), *file});
    }
    return out;
}

}  // namespace formfile

/*
 * Renders registry entries as REGEDIT4 text, on request with the module's registration moved to
 * another Windows path. With dllPath, a first pass over the entries gathers the module paths and
 * their folders; the second writes the text and can thus replace such a value even where it comes
 * before its InprocServer32 entry. Names and strings go through Quoted, whose exception abandons
 * the whole text rather than returning a part of it.
 */
#include "cli/regedit.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/services.h"

namespace cli {

namespace {

using Kind = platform::RegistryValue::Kind;

// Folds A to Z alone, so code page bytes above 127 stay as they are and the locale has no
// influence.
std::string Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           Folded(text.substr(text.size() - suffix.size())) == Folded(suffix);
}

std::string Quoted(std::string_view text, const std::string& key, const std::string& name) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0')
            throw RegeditError("[" + key + "] " + (name.empty() ? "@" : "\"" + name + "\"") +
                               ": REGEDIT4 cannot hold a line break or NUL in a value");
        // The path C:\a is written as "C:\\a".
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The folder of a Windows path (either separator), empty for a bare file name.
std::string WindowsFolderOf(const std::string& path) {
    auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// ...\TypeLib\{libid}\<version>\<lcid>\linux names the library's file for this platform;
// Windows reads it from the win32 key.
std::string WindowsKey(const std::string& key) {
    // rfind from position 0 is a prefix test.
    if (Folded(key).rfind("hkey_classes_root\\typelib\\", 0) != 0 ||
        !EndsWithNoCase(key, "\\linux"))
        return key;
    // Cuts the five letters of "linux" and keeps the backslash: ...\0\linux becomes ...\0\win32.
    return key.substr(0, key.size() - 5) + "win32";
}

}  // namespace

std::string RegeditText(const std::vector<host::MemoryRegistry::Entry>& entries,
                        const std::optional<std::string>& dllPath) {
    std::set<std::string> modules, folders;
    if (dllPath)
        for (const auto& e : entries)
            if (e.name.empty() && e.value.kind == Kind::String && !e.value.text.empty() &&
                EndsWithNoCase(e.key, "\\InprocServer32")) {
                modules.insert(e.value.text);
                auto folder = std::filesystem::path(e.value.text).parent_path().string();
                // An empty folder must stay out of the set, or every empty string value would be
                // replaced by dllPath's folder.
                if (!folder.empty()) folders.insert(folder);
            }

    std::string out = "REGEDIT4\r\n";
    const std::string* section = nullptr;
    for (const auto& e : entries) {
        // A section starts when the key differs from the previous entry's, so the entries of one
        // key must be adjacent to share a section. The comparison uses the stored key, before
        // WindowsKey changes it.
        if (!section || *section != e.key) {
            out += "\r\n[" + (dllPath ? WindowsKey(e.key) : e.key) + "]\r\n";
            section = &e.key;
        }
        out += e.name.empty() ? std::string("@") : Quoted(e.name, e.key, e.name);
        out += '=';
        if (e.value.kind == Kind::DWord) {
            char buf[16];
            // Eight hex digits, zero-padded: 10 becomes dword:0000000a.
            std::snprintf(buf, sizeof buf, "dword:%08x", e.value.number);
            out += buf;
        } else if (modules.count(e.value.text)) {
            // The set is filled only when dllPath is given, so the optional holds a value here.
            out += Quoted(*dllPath, e.key, e.name);
        } else if (folders.count(e.value.text)) {
            out += Quoted(WindowsFolderOf(*dllPath), e.key, e.name);
        } else {
            out += Quoted(e.value.text, e.key, e.name);
        }
        out += "\r\n";
    }
    return out + "\r\n";
}

}  // namespace cli

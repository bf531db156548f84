/*
 * Keeps registry keys and values in memory and in a line-based text file, and finds a class's
 * module in them. MemoryRegistry sorts its keys by folded path, which makes lookup ignore case and
 * puts a key's descendants in one run that deletion and listing walk. RegistryFile also journals
 * its changes; Commit replays the journal on what the file holds now, under a folder lock, and
 * then adopts the merged result. ToText and LoadText convert to and from the text, with LineParser
 * naming the line that fails.
 */
#include "host/ide/registry_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formfile/file_io.h"
#include "host/ide/os_paths.h"
#include "platform/error.h"

namespace host {

namespace {

constexpr char kSeparator = '\x01';  // the folded form of '\', below every byte a name may hold

// Lowers ASCII letters only. The low separator makes a key's descendants sort directly after it:
// a, a\b and "a b" stay in that order, whereas a plain '\' sorts after the space and would let "a
// b" fall between a and its child.
std::string Fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c == '\\') c = kSeparator;
    }
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The parts are views into path, which must outlive them. Empty names are kept, so a doubled
// separator gives an empty part and an empty path gives one empty part; ValidPath depends on this
// to reject them.
std::vector<std::string_view> Components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('\\', start);
        parts.push_back(path.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// A key path is one or more non-empty names separated by '\', without control bytes.
bool ValidPath(std::string_view path) {
    if (path.empty()) return false;
    // The bytes are read as unsigned, since a signed char of 0x80 or more would be negative and
    // count as a control byte. Refusing control bytes keeps kSeparator out of names and line
    // breaks out of the [key] lines.
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) return false;
    for (auto part : Components(path))
        if (part.empty()) return false;
    return true;
}

// The counterpart of LineParser::QuotedString. Line breaks have to be escaped because LoadText
// splits the text at '\n' before it looks at quotes. Bytes of 0x80 and above pass through
// unchanged.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    // Five bytes hold the backslash, the x, two digits and the terminator: byte 7
                    // becomes \x07.
                    char buf[5];
                    std::snprintf(buf, sizeof buf, "\\x%02X", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one line of the text format; every failure names the source and the line.
class LineParser {
  public:
    LineParser(std::string_view line, std::string_view source, int number)
        : line_(line), source_(source), number_(number) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw RegistryFileError(std::string(source_), number_, what);
    }
    void SkipBlanks() {
        while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
    }
    bool AtEnd() const { return pos_ >= line_.size(); }
    // Moves on only when c matches, so LoadText can test for one form of line after another from
    // the same position.
    bool Take(char c) {
        if (pos_ < line_.size() && line_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool TakeWord(std::string_view word) {
        if (line_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    // Starts at the opening quote and leaves the position just after the closing one, so the
    // caller can check what follows.
    std::string QuotedString() {
        if (!Take('"')) Fail("expected '\"'");
        std::string out;
        for (;;) {
            if (AtEnd()) Fail("unterminated string");
            char c = line_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (AtEnd()) Fail("unterminated string");
            char e = line_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'x': {
                    // Exactly two digits belong to the escape, so \x412 reads as the letter A
                    // followed by the character 2.
                    int hi = pos_ < line_.size() ? HexDigit(line_[pos_]) : -1;
                    int lo = pos_ + 1 < line_.size() ? HexDigit(line_[pos_ + 1]) : -1;
                    if (hi < 0 || lo < 0) Fail("expected two hex digits after \\x");
                    out += static_cast<char>(hi * 16 + lo);
                    pos_ += 2;
                    break;
                }
                default:
                    Fail(std::string("unknown escape \\") + e);
            }
        }
    }
    std::uint32_t DWord() {
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (pos_ < line_.size() && HexDigit(line_[pos_]) >= 0) {
            value = value * 16 + static_cast<std::uint64_t>(HexDigit(line_[pos_++]));
            // Checked after each digit, so value stays far inside 64 bits, and the eight digits
            // that pass fit the 32-bit result without loss.
            if (++digits > 8) Fail("a dword has at most 8 hex digits");
        }
        if (digits == 0) Fail("expected hex digits after dword:");
        return static_cast<std::uint32_t>(value);
    }

  private:
    std::string_view line_;
    std::string_view source_;
    int number_;
    std::size_t pos_ = 0;
};

// A store that cannot be read or written is VB's error 75, with what went wrong.
[[noreturn]] void RaiseFileAccess(const char* what) {
    platform::Raise(
        platform::kErrPathFileAccess,
        platform::StandardDescription(platform::kErrPathFileAccess) + " (" + what + ")");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// MemoryRegistry

std::string MemoryRegistry::SpellLike(std::string_view path) const {
    // Rebuilds the path one level at a time. With Software\Quire stored, SOFTWARE\quire\Forms
    // matches at its first two levels, takes their stored spelling, and keeps Forms as given:
    // Software\Quire\Forms.
    auto parts = Components(path);
    std::string out, folded;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) {
            out += '\\';
            folded += kSeparator;
        }
        folded += Fold(parts[i]);
        // The first stored key at or below this ancestor spells it as it was first written.
        auto it = keys_.lower_bound(folded);
        if (it != keys_.end() &&
            (it->first == folded || StartsWith(it->first, folded + kSeparator))) {
            // The match agrees with folded on whole names, so its path has at least i + 1 parts
            // and the index is in range.
            out += std::string(Components(it->second.path)[i]);
        } else {
            out += std::string(parts[i]);
        }
    }
    return out;
}

void MemoryRegistry::SetValue(std::string_view key, std::string_view name,
                              const platform::RegistryValue& value) {
    if (!ValidPath(key)) platform::Raise(platform::kErrInvalidProcedureCall);
    auto folded = Fold(key);
    auto it = keys_.find(folded);
    // Only a new key is spelled here. It takes its ancestors' stored spelling, so that keys under
    // one parent show the same parent name.
    if (it == keys_.end()) it = keys_.emplace(folded, Key{SpellLike(key), {}}).first;
    auto& values = it->second.values;
    // Overwriting keeps the first spelling of the name: setting PATH after Path changes the value,
    // and the name stays Path.
    auto foldedName = Fold(name);
    auto v = values.find(foldedName);
    if (v == values.end())
        values.emplace(foldedName, Value{std::string(name), value});
    else
        v->second.value = value;
}

std::optional<platform::RegistryValue> MemoryRegistry::GetValue(std::string_view key,
                                                                std::string_view name) {
    auto it = keys_.find(Fold(key));
    if (it == keys_.end()) return std::nullopt;
    auto v = it->second.values.find(Fold(name));
    if (v == it->second.values.end()) return std::nullopt;
    return v->second.value;
}

void MemoryRegistry::DeleteKey(std::string_view key) {
    // SetValue raises on an invalid path, but here it is ignored, since no stored key can have
    // one.
    if (!ValidPath(key)) return;
    auto folded = Fold(key);
    auto below = folded + kSeparator;
    // The search lands on the key itself or its first descendant, and these entries are adjacent,
    // so the first one outside ends the walk. Deleting a\b removes a\b and a\b\c but leaves a\bc.
    for (auto it = keys_.lower_bound(folded); it != keys_.end();) {
        if (it->first == folded || StartsWith(it->first, below))
            it = keys_.erase(it);
        else
            break;
    }
}

void MemoryRegistry::DeleteValue(std::string_view key, std::string_view name) {
    auto it = keys_.find(Fold(key));
    if (it == keys_.end()) return;
    it->second.values.erase(Fold(name));
    // A key goes with its last value. The text format could not keep it anyway, since LoadText
    // makes no key from a section without values.
    if (it->second.values.empty()) keys_.erase(it);
}

// Lists the names directly below key, including those that exist only as part of a longer path.
// With A\B\C and A\D stored, "a" gives B and D. The separator ending the prefix leaves out the key
// itself and neighbours such as AB; an empty key gives the top-level names.
std::vector<std::string> MemoryRegistry::SubKeys(std::string_view key) {
    std::string prefix = key.empty() ? std::string() : Fold(key) + kSeparator;
    std::size_t depth = key.empty() ? 0 : Components(key).size();
    std::vector<std::string> names;
    std::string lastFolded;
    for (auto it = keys_.lower_bound(prefix); it != keys_.end() && StartsWith(it->first, prefix);
         ++it) {
        auto parts = Components(it->second.path);
        if (parts.size() <= depth) continue;
        auto folded = Fold(parts[depth]);
        // Entries are sorted by folded path, so one subkey's entries are adjacent.
        if (!names.empty() && folded == lastFolded) continue;
        names.emplace_back(parts[depth]);
        lastFolded = folded;
    }
    return names;
}

// A key also exists when only a descendant holds values: with just a\b stored, a exists. One
// search is enough, because the key or its first descendant is the first entry not below folded.
bool MemoryRegistry::KeyExists(std::string_view key) {
    if (!ValidPath(key)) return false;
    auto folded = Fold(key);
    auto it = keys_.lower_bound(folded);
    return it != keys_.end() && (it->first == folded || StartsWith(it->first, folded + kSeparator));
}

std::string MemoryRegistry::ToText() const {
    std::string out =
        "; Quire registry. One [key] section per key that holds values; \"name\"=value lines, "
        "@ for the default value.\n";
    for (const auto& [folded, key] : keys_) {
        out += "\n[" + key.path + "]\n";
        for (const auto& [foldedName, v] : key.values) {
            // The default value is the one with the empty name; LoadText turns @ back into that
            // empty name.
            out += v.name.empty() ? std::string("@") : Quote(v.name);
            out += '=';
            if (v.value.kind == platform::RegistryValue::Kind::DWord) {
                // The prefix takes 6 characters, the digits 8 and the terminator 1, so 15 of the
                // 16 bytes are used.
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08X", v.value.number);
                out += buf;
            } else {
                out += Quote(v.value.text);
            }
            out += '\n';
        }
    }
    return out;
}

// Copies the values out in the key order ToText uses, with names as stored, not folded.
std::vector<MemoryRegistry::Entry> MemoryRegistry::Entries() const {
    std::vector<Entry> out;
    for (const auto& [folded, key] : keys_)
        for (const auto& [foldedName, v] : key.values) out.push_back({key.path, v.name, v.value});
    return out;
}

void MemoryRegistry::LoadText(std::string_view text, std::string_view sourceName) {
    // Parsing fills a separate registry, and keys_ is replaced only at the end, so a bad line
    // throws and leaves the present contents as they were. As loaded is a plain MemoryRegistry,
    // its SetValue adds nothing to a RegistryFile's journal.
    MemoryRegistry loaded;
    std::string currentKey;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // After a last line without '\n' this is one past the size, which ends the loop.
        start = end + 1;
        ++number;
        // Accepts files with CRLF line ends; otherwise the '\r' would fail as unexpected text
        // after the value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        LineParser p(line, sourceName, number);
        p.SkipBlanks();
        if (p.AtEnd() || p.Take(';')) continue;
        if (p.Take('[')) {
            auto open = line.find('[');
            // The last ']' closes the section, so a key path may contain one: [a]b] names the key
            // a]b.
            auto close = line.rfind(']');
            if (close == std::string_view::npos || close < open)
                p.Fail("expected ']' after the key path");
            for (std::size_t i = close + 1; i < line.size(); ++i)
                if (line[i] != ' ' && line[i] != '\t') p.Fail("unexpected text after ']'");
            currentKey = std::string(line.substr(open + 1, close - open - 1));
            if (!ValidPath(currentKey)) p.Fail("invalid key path '" + currentKey + "'");
            continue;
        }
        // Only true before the first section, because ValidPath refuses an empty key path.
        if (currentKey.empty()) p.Fail("value outside of any [key] section");
        std::string name;
        if (!p.Take('@')) name = p.QuotedString();
        p.SkipBlanks();
        if (!p.Take('=')) p.Fail("expected '=' after the value name");
        p.SkipBlanks();
        platform::RegistryValue value;
        if (p.TakeWord("dword:")) {
            value.kind = platform::RegistryValue::Kind::DWord;
            value.number = p.DWord();
        } else {
            value.text = p.QuotedString();
        }
        p.SkipBlanks();
        if (!p.AtEnd()) p.Fail("unexpected text after the value");
        loaded.SetValue(currentKey, name, value);
    }
    keys_ = std::move(loaded.keys_);
}

// ---------------------------------------------------------------------------------------
// RegistryFile

RegistryFile::RegistryFile(std::filesystem::path path) : path_(std::move(path)) {
    Reload();
}

std::filesystem::path RegistryFile::DefaultPath() {
    if (const char* explicitPath = std::getenv("QUIRE_REGISTRY"); explicitPath && *explicitPath)
        return explicitPath;
    return UserConfigFolder() / "quire" / "registry.txt";
}

void RegistryFile::Reload() {
    // Uncommitted changes are dropped before the file is read, so they are gone even when the read
    // then fails.
    journal_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        MemoryRegistry::LoadText("", path_.string());
        return;
    }
    std::string text;
    try {
        text = formfile::ReadFileBytes(path_);
    } catch (const formfile::Error& e) {
        // Rethrown as the error that LoadText uses, so a caller handles one type for read failures
        // and bad syntax.
        throw RegistryFileError(e.File(), e.LineNumber(), e.Message());
    }
    MemoryRegistry::LoadText(text, path_.string());
}

void RegistryFile::SetValue(std::string_view key, std::string_view name,
                            const platform::RegistryValue& value) {
    // This runs first because it raises on an invalid key. A refused change must not reach the
    // journal, where its replay would make each later Commit raise again.
    MemoryRegistry::SetValue(key, name, value);
    journal_.push_back(SetOp{std::string(key), std::string(name), value});
}

void RegistryFile::DeleteKey(std::string_view key) {
    MemoryRegistry::DeleteKey(key);
    // Recorded even when the key is not in memory, since another program may have added it to the
    // file after this store read it.
    journal_.push_back(DeleteKeyOp{std::string(key)});
}

void RegistryFile::DeleteValue(std::string_view key, std::string_view name) {
    MemoryRegistry::DeleteValue(key, name);
    journal_.push_back(DeleteValueOp{std::string(key), std::string(name)});
}

// Merges with the file instead of overwriting it. If this store sets A to 3 while another program
// has saved B as 2, the file ends with both. The journal and the memory contents change only after
// the write succeeds, so a failed Commit can be tried again.
void RegistryFile::Commit() {
    if (journal_.empty()) return;
    try {
        auto dir = path_.parent_path();
        if (!dir.empty()) {
            std::error_code ec;
            // Done before the lock is taken, because the lock is on this folder. A failure is
            // thrown as a formfile error, so that the handler below turns it into error 75.
            std::filesystem::create_directories(dir, ec);
            if (ec)
                throw formfile::Error(dir.string(), 0, "cannot create the folder: " + ec.message());
        }
        // The folder is the lock: the file itself is replaced by every commit.
        formfile::FolderLock lock(dir);

        // What is on disk now, with this store's changes replayed on it.
        MemoryRegistry merged;
        std::error_code ec;
        if (std::filesystem::exists(path_, ec)) {
            std::string text = formfile::ReadFileBytes(path_);
            try {
                merged.LoadText(text, path_.string());
            } catch (const RegistryFileError& e) {
                // Never overwrite a file that someone else has left unreadable.
                RaiseFileAccess(e.what());
            }
        }
        // The order of the journal matters: deleting a key and then setting a value under it
        // leaves that value, while the reverse would leave nothing.
        for (const auto& op : journal_) {
            if (auto* set = std::get_if<SetOp>(&op))
                merged.SetValue(set->key, set->name, set->value);
            else if (auto* key = std::get_if<DeleteKeyOp>(&op))
                merged.DeleteKey(key->key);
            else if (auto* value = std::get_if<DeleteValueOp>(&op))
                merged.DeleteValue(value->key, value->name);
        }
        // A new store holds what the user registered: for the user alone.
        formfile::WriteFileAtomically(path_, merged.ToText(), nullptr, 0600);
        // Assigns the base part alone, so path_ and the journal stay as they are while memory
        // takes on the file's merged contents, other programs' changes included.
        static_cast<MemoryRegistry&>(*this) = std::move(merged);
    } catch (const formfile::Error& e) {
        RaiseFileAccess(e.what());
    }
    journal_.clear();
}

// ---------------------------------------------------------------------------------------

std::optional<ClassLocation> LocateClass(platform::RegistryStore& registry,
                                         std::string_view progId) {
    // Goes from the ProgID to its CLSID and from there to the module path, reading the default
    // value of each key. A missing, non-string or malformed entry gives no result instead of an
    // error, which lets CreateObject go on to the next store.
    auto clsidText = registry.GetValue("HKEY_CLASSES_ROOT\\" + std::string(progId) + "\\CLSID", "");
    if (!clsidText || clsidText->kind != platform::RegistryValue::Kind::String) return std::nullopt;
    auto clsid = platform::Guid::Parse(clsidText->text);
    if (!clsid) return std::nullopt;
    // The path is built from the parsed id, not the stored text, so the lookup uses the form that
    // Guid::ToString gives.
    auto server = registry.GetValue(
        "HKEY_CLASSES_ROOT\\CLSID\\" + clsid->ToString() + "\\InprocServer32", "");
    if (!server || server->kind != platform::RegistryValue::Kind::String || server->text.empty())
        return std::nullopt;
    return ClassLocation{*clsid, server->text};
}

}  // namespace host

#pragma once
// The host's registry: the per-user store of COM class entries, the type library entry, the
// environment's add-in entries and the SaveSetting values.
//
// Model. A key exists exactly as long as it, or a key below it, holds a value: the
// RegistryStore contract has no way to create an empty key, and removing the last value of a
// key removes the key (and every ancestor left empty). This makes unregistration exact: a
// module that deletes the values it wrote leaves the store as it found it.
//
// Key paths and value names compare case-insensitively (ASCII letters); a new key takes the
// spelling of the ancestors that already exist. Text is opaque bytes, never transcoded.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formfile/text.h"
#include "platform/module.h"
#include "platform/services.h"

namespace host {

/// A registry store that cannot be read or understood: "registry.txt:12: expected '=' after
/// the value name". A file error like every other the host raises, with the store's path and
/// line; its message holds the store's bytes as they are, in no form's code page.
class RegistryFileError : public formfile::Error {
  public:
    using formfile::Error::Error;
};

/// An in-memory registry. Commit does nothing.
class MemoryRegistry : public platform::RegistryStore {
  public:
    void SetValue(std::string_view key, std::string_view name,
                  const platform::RegistryValue& value) override;
    std::optional<platform::RegistryValue> GetValue(std::string_view key,
                                                    std::string_view name) override;
    void DeleteKey(std::string_view key) override;
    void DeleteValue(std::string_view key, std::string_view name) override;
    std::vector<std::string> SubKeys(std::string_view key) override;
    bool KeyExists(std::string_view key) override;
    void Commit() override {}

    /// The store as text (the format RegistryFile keeps on disk):
    ///
    ///     ; comment
    ///     [HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32]
    ///     @="/opt/quire/QuireAdd.so"
    ///     "ThreadingModel"="Apartment"
    ///     "LoadBehavior"=dword:00000001
    ///
    /// One section per key that holds values, sections sorted so that a key comes before the
    /// keys below it; `@` is the default value. Strings are quoted; `\\`, `\"` and bytes below
    /// 0x20 or 0x7F are escaped (`\n`, `\r`, `\t`, `\xHH`); other bytes stand as they are.
    std::string ToText() const;
    /// Replaces the contents with the store that text describes. sourceName names the text
    /// in errors. Raises RegistryFileError on text it cannot read, and then changes nothing.
    void LoadText(std::string_view text, std::string_view sourceName);

    /// One value of the store, with the key that holds it.
    struct Entry {
        std::string key;
        std::string name;
        platform::RegistryValue value;
    };
    /// Every value, in the order of ToText: key by key, a key before the keys below it.
    std::vector<Entry> Entries() const;

    friend bool operator==(const MemoryRegistry& a, const MemoryRegistry& b) {
        return a.ToText() == b.ToText();
    }

  private:
    struct Value {
        std::string name;  // as first written
        platform::RegistryValue value;
    };
    struct Key {
        std::string path;                     // as first written
        std::map<std::string, Value> values;  // by folded name
    };
    // Keys holding at least one value, by folded path with the separator mapped below every
    // other byte, so that a key's subtree follows it in order.
    std::map<std::string, Key> keys_;

    std::string SpellLike(std::string_view path) const;
};

/// The registry kept in one human-readable text file (MemoryRegistry::ToText format).
///
/// Changes are kept in memory and journalled until Commit, which re-reads the file, replays
/// the journal on what it finds (so that another process's commit in between is kept),
/// and replaces the file with the result through formfile::WriteFileAtomically, as forms are
/// saved: a crash leaves the old file or the new one, never half of one, the old file's owner
/// and mode are kept (a new store is for the user alone, 0600), and the writer's fault switch
/// applies. Commits of several processes are serialised with an advisory lock on the file's
/// folder. A commit with nothing journalled writes nothing.
class RegistryFile : public MemoryRegistry {
  public:
    /// Opens the store at path; a missing file is an empty store. Raises RegistryFileError
    /// when the file cannot be read or understood.
    explicit RegistryFile(std::filesystem::path path);

    /// $QUIRE_REGISTRY when set and not empty; else ${XDG_CONFIG_HOME:-~/.config}/quire/
    /// registry.txt (a relative XDG_CONFIG_HOME is ignored, as the XDG rules say).
    static std::filesystem::path DefaultPath();

    const std::filesystem::path& Path() const noexcept { return path_; }

    void SetValue(std::string_view key, std::string_view name,
                  const platform::RegistryValue& value) override;
    void DeleteKey(std::string_view key) override;
    void DeleteValue(std::string_view key, std::string_view name) override;
    /// Raises VB error 75 ("Path/File access error") when the file cannot be written; the
    /// journal is then kept for a later commit.
    void Commit() override;

    /// Drops uncommitted changes and reads the file again.
    void Reload();

  private:
    struct SetOp {
        std::string key, name;
        platform::RegistryValue value;
    };
    struct DeleteKeyOp {
        std::string key;
    };
    struct DeleteValueOp {
        std::string key, name;
    };
    using Op = std::variant<SetOp, DeleteKeyOp, DeleteValueOp>;

    std::filesystem::path path_;
    std::vector<Op> journal_;
};

/// Where the registry says a class is served: its CLSID and the module's path.
struct ClassLocation {
    platform::Guid clsid;
    std::string modulePath;
};
/// The class of progId as the environment finds it: HKEY_CLASSES_ROOT\<ProgID>\CLSID (a GUID),
/// then the default value of HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 (a text that is not
/// empty); nullopt when either is missing or of another kind.
std::optional<ClassLocation> LocateClass(platform::RegistryStore& registry,
                                         std::string_view progId);

}  // namespace host

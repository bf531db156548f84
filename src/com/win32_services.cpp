#include "com/win32_services.h"

#include <cstring>

#include "platform/error.h"
#include "platform/object.h"

namespace com {

namespace {

struct Key {
    HKEY root = nullptr;
    std::string path;  // below the root, without leading separator
};

Key Split(std::string_view key) {
    static const std::pair<std::string_view, HKEY> roots[] = {
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {"HKCR", HKEY_CLASSES_ROOT},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},   {"HKCU", HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKLM", HKEY_LOCAL_MACHINE},
    };
    auto cut = key.find('\\');
    std::string_view root = key.substr(0, cut);
    for (const auto& [name, handle] : roots)
        if (platform::EqualsNoCase(name, root))
            return {handle, cut == std::string_view::npos ? std::string()
                                                          : std::string(key.substr(cut + 1))};
    platform::Raise(platform::kErrInvalidProcedureCall,
                    "Unknown registry root in \"" + std::string(key) + "\"");
}

[[noreturn]] void RaiseRegistry(std::string_view what, std::string_view key, LONG status) {
    platform::Raise(platform::kErrPermissionDenied,
                    "Cannot " + std::string(what) + " registry key \"" + std::string(key) +
                        "\" (error " + std::to_string(status) + ")");
}

// An open key, closed when it goes.
struct OpenKey {
    HKEY handle = nullptr;
    ~OpenKey() {
        if (handle) RegCloseKey(handle);
    }
};

bool Open(const Key& key, REGSAM access, OpenKey& out) {
    return RegOpenKeyExA(key.root, key.path.c_str(), 0, access, &out.handle) == ERROR_SUCCESS;
}

// Deletes the key when it has neither values nor subkeys, then its parents the same way.
void PruneEmpty(Key key) {
    while (!key.path.empty()) {
        {
            OpenKey open;
            if (!Open(key, KEY_READ, open)) return;
            DWORD subKeys = 0, values = 0;
            if (RegQueryInfoKeyA(open.handle, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                 &values, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
                subKeys || values)
                return;
        }
        if (RegDeleteKeyA(key.root, key.path.c_str()) != ERROR_SUCCESS) return;
        auto cut = key.path.rfind('\\');
        key.path.resize(cut == std::string::npos ? 0 : cut);
    }
}

// The key and everything below it, subkeys first (RegDeleteKey refuses a key that has
// subkeys, and XP has no RegDeleteTree).
LONG DeleteTree(HKEY root, const std::string& path) {
    {
        OpenKey open;
        LONG status = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &open.handle);
        if (status != ERROR_SUCCESS) return status;
        // Each pass takes the first subkey left: deleting renumbers the others.
        for (;;) {
            char name[256];  // the longest key name the registry allows, and its NUL
            DWORD length = sizeof name;
            status =
                RegEnumKeyExA(open.handle, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) break;
            if (status != ERROR_SUCCESS) return status;
            status = DeleteTree(root, path + "\\" + std::string(name, length));
            if (status != ERROR_SUCCESS) return status;
        }
    }
    return RegDeleteKeyA(root, path.c_str());
}

}  // namespace

void Win32Registry::SetValue(std::string_view key, std::string_view name,
                             const platform::RegistryValue& value) {
    Key k = Split(key);
    OpenKey open;
    LONG status = RegCreateKeyExA(k.root, k.path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &open.handle, nullptr);
    if (status != ERROR_SUCCESS) RaiseRegistry("create", key, status);
    std::string valueName(name);
    if (value.kind == platform::RegistryValue::Kind::DWord) {
        DWORD number = value.number;
        status = RegSetValueExA(open.handle, valueName.c_str(), 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&number), sizeof number);
    } else {
        status = RegSetValueExA(open.handle, valueName.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(value.text.c_str()),
                                static_cast<DWORD>(value.text.size() + 1));
    }
    if (status != ERROR_SUCCESS) RaiseRegistry("write to", key, status);
}

std::optional<platform::RegistryValue> Win32Registry::GetValue(std::string_view key,
                                                               std::string_view name) {
    OpenKey open;
    if (!Open(Split(key), KEY_READ, open)) return std::nullopt;
    std::string valueName(name);
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(open.handle, valueName.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::vector<BYTE> data(size + 1, 0);
    if (RegQueryValueExA(open.handle, valueName.c_str(), nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    platform::RegistryValue out;
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        out.kind = platform::RegistryValue::Kind::DWord;
        std::memcpy(&out.number, data.data(), sizeof(DWORD));
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        out.text.assign(reinterpret_cast<const char*>(data.data()), size);
        while (!out.text.empty() && out.text.back() == '\0') out.text.pop_back();
    } else {
        return std::nullopt;
    }
    return out;
}

void Win32Registry::DeleteKey(std::string_view key) {
    Key k = Split(key);
    LONG status = DeleteTree(k.root, k.path);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        RaiseRegistry("delete", key, status);
}

void Win32Registry::DeleteValue(std::string_view key, std::string_view name) {
    Key k = Split(key);
    {
        OpenKey open;
        if (!Open(k, KEY_SET_VALUE | KEY_READ, open)) return;
        std::string valueName(name);
        LONG status = RegDeleteValueA(open.handle, valueName.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            RaiseRegistry("delete a value of", key, status);
    }
    PruneEmpty(k);
}

std::vector<std::string> Win32Registry::SubKeys(std::string_view key) {
    std::vector<std::string> names;
    OpenKey open;
    if (!Open(Split(key), KEY_READ, open)) return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(open.handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

bool Win32Registry::KeyExists(std::string_view key) {
    OpenKey open;
    return Open(Split(key), KEY_READ, open);
}

std::string SettingsKey(std::string_view appName, std::string_view section) {
    return "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\" + std::string(appName) +
           "\\" + std::string(section);
}

std::string Win32Settings::GetSetting(std::string_view appName, std::string_view section,
                                      std::string_view key, std::string_view defaultValue) {
    auto value = registry_.GetValue(SettingsKey(appName, section), key);
    if (!value || value->kind != platform::RegistryValue::Kind::String)
        return std::string(defaultValue);
    return value->text;
}

void Win32Settings::SaveSetting(std::string_view appName, std::string_view section,
                                std::string_view key, std::string_view value) {
    platform::RegistryValue text;
    text.text = std::string(value);
    registry_.SetValue(SettingsKey(appName, section), key, text);
}

int Win32MessageBox::Show(std::string_view text, int style, std::string_view title) {
    HWND owner = owner_ ? owner_() : nullptr;
    std::string body(text), caption(title);
    int answer = MessageBoxA(owner, body.c_str(), caption.c_str(),
                             static_cast<UINT>(style) | (owner ? 0u : MB_TASKMODAL));
    if (answer == 0)
        platform::Raise(platform::kErrAutomation,
                        "Cannot show a message box (error " + std::to_string(GetLastError()) + ")");
    return answer;  // IDOK..IDNO are VB's vbOK..vbNo
}

namespace {

[[noreturn]] void RaiseClipboard() {
    platform::Raise(platform::kErrCannotOpenClipboard);
}

struct ClipboardOpen {
    ClipboardOpen() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (OpenClipboard(nullptr)) return;
            Sleep(10);  // another program may hold it for a moment
        }
        RaiseClipboard();
    }
    ~ClipboardOpen() { CloseClipboard(); }
};

UINT FormatOf(std::string_view format) {
    if (platform::EqualsNoCase(format, "Bitmap")) return CF_DIB;
    if (platform::EqualsNoCase(format, "Text")) return CF_TEXT;
    platform::Raise(platform::kErrInvalidProcedureCall,
                    "Unknown clipboard format \"" + std::string(format) + "\"");
}

constexpr std::size_t kFileHeader = 14;  // BITMAPFILEHEADER, not part of a CF_DIB

}  // namespace

void Win32Clipboard::SetData(std::string_view format, std::vector<std::uint8_t> data) {
    const UINT cf = FormatOf(format);
    const std::uint8_t* bytes = data.data();
    std::size_t size = data.size();
    if (cf == CF_DIB) {
        if (size < kFileHeader || data[0] != 'B' || data[1] != 'M')
            platform::Raise(platform::kErrInvalidPropertyValue, "Invalid picture");
        bytes += kFileHeader;
        size -= kFileHeader;
    }
    const std::size_t extra = cf == CF_TEXT ? 1 : 0;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size + extra);
    if (!memory) platform::Raise(platform::kErrOutOfMemory);
    auto* target = static_cast<std::uint8_t*>(GlobalLock(memory));
    std::memcpy(target, bytes, size);
    if (extra) target[size] = 0;
    GlobalUnlock(memory);
    ClipboardOpen open;
    EmptyClipboard();
    if (!SetClipboardData(cf, memory)) {
        GlobalFree(memory);
        RaiseClipboard();
    }
}

std::optional<std::vector<std::uint8_t>> Win32Clipboard::GetData(std::string_view format) {
    const UINT cf = FormatOf(format);
    ClipboardOpen open;
    HANDLE memory = GetClipboardData(cf);
    if (!memory) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(memory));
    if (!bytes) return std::nullopt;
    std::size_t size = GlobalSize(memory);
    std::vector<std::uint8_t> out;
    if (cf == CF_TEXT) {
        out.assign(bytes, bytes + strnlen(reinterpret_cast<const char*>(bytes), size));
    } else {
        // A .bmp file again: the file header in front of the DIB, with the pixels' offset
        // past the header, the masks and the colour table.
        BITMAPINFOHEADER info{};
        std::memcpy(&info, bytes, std::min(size, sizeof info));
        std::size_t colours = info.biClrUsed         ? info.biClrUsed
                              : info.biBitCount <= 8 ? (1u << info.biBitCount)
                                                     : 0;
        std::size_t masks = info.biCompression == BI_BITFIELDS ? 12 : 0;
        std::uint32_t offset =
            static_cast<std::uint32_t>(kFileHeader + info.biSize + masks + colours * 4);
        std::uint32_t total = static_cast<std::uint32_t>(kFileHeader + size);
        out = {'B', 'M'};
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(total >> (8 * i)));
        out.insert(out.end(), 4, 0);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
        out.insert(out.end(), bytes, bytes + size);
    }
    GlobalUnlock(memory);
    return out;
}

namespace {

bool HeldAsMemory(UINT format) {
    switch (format) {
        case CF_BITMAP:
        case CF_METAFILEPICT:
        case CF_PALETTE:
        case CF_ENHMETAFILE:
        case CF_OWNERDISPLAY:
        case CF_DSPBITMAP:
        case CF_DSPMETAFILEPICT:
        case CF_DSPENHMETAFILE:
            return false;
        default:
            return true;
    }
}

std::string NameOfFormat(UINT format) {
    char name[256];
    int n = GetClipboardFormatNameA(format, name, sizeof name);
    return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : "#" + std::to_string(format);
}

UINT FormatOfName(const std::string& name) {
    if (name.size() > 1 && name[0] == '#') return static_cast<UINT>(std::stoul(name.substr(1)));
    return RegisterClipboardFormatA(name.c_str());
}

}  // namespace

platform::ClipboardContents Win32Clipboard::Contents() {
    platform::ClipboardContents contents;
    ClipboardOpen open;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        if (!HeldAsMemory(format)) continue;
        HANDLE memory = GetClipboardData(format);
        if (!memory) continue;
        const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(memory));
        if (!bytes) continue;
        contents.formats.emplace_back(NameOfFormat(format),
                                      std::vector<std::uint8_t>(bytes, bytes + GlobalSize(memory)));
        GlobalUnlock(memory);
    }
    return contents;
}

void Win32Clipboard::Restore(const platform::ClipboardContents& contents) {
    ClipboardOpen open;
    EmptyClipboard();
    for (const auto& [name, data] : contents.formats) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, data.size() ? data.size() : 1);
        if (!memory) platform::Raise(platform::kErrOutOfMemory);
        std::memcpy(GlobalLock(memory), data.data(), data.size());
        GlobalUnlock(memory);
        if (!SetClipboardData(FormatOfName(name), memory)) {
            GlobalFree(memory);
            RaiseClipboard();
        }
    }
}

}  // namespace com

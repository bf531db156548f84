#pragma once
// Operating-system services the add-in uses: message boxes, the clipboard, the per-user
// settings store and the registry. The host installs implementations before it loads an
// add-in; the add-in reaches them through Os().
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/export.h"

namespace platform {

/// MsgBox buttons, icon and default-button flags, and its results, with VB's values.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};
enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7
};

/// Modal message boxes.
class MessageBoxService {
  public:
    virtual ~MessageBoxService() = default;
    /// Shows text with the buttons, icon and default button of style, under title, and waits
    /// for the answer (a MsgBoxResult).
    virtual int Show(std::string_view text, int style, std::string_view title) = 0;
};

/// Everything a clipboard held at one moment: each format it offered, under the name the
/// service that read it gives that format, with its data. Only that service can put it back.
struct ClipboardContents {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> formats;
};

/// The system clipboard. Formats are named ("Bitmap" holds a whole .bmp file's bytes).
class ClipboardService {
  public:
    virtual ~ClipboardService() = default;
    /// Empties the clipboard and puts data on it in that format.
    virtual void SetData(std::string_view format, std::vector<std::uint8_t> data) = 0;
    /// The data of that format, or nothing.
    virtual std::optional<std::vector<std::uint8_t>> GetData(std::string_view format) = 0;
    /// What the clipboard holds now, in every format it offers; no format when it is empty.
    virtual ClipboardContents Contents() = 0;
    /// Empties the clipboard and puts back contents read by Contents, every format of it.
    virtual void Restore(const ClipboardContents& contents) = 0;
};

/// VB's GetSetting / SaveSetting store, per user.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual std::string GetSetting(std::string_view appName, std::string_view section,
                                   std::string_view key, std::string_view defaultValue) = 0;
    virtual void SaveSetting(std::string_view appName, std::string_view section,
                             std::string_view key, std::string_view value) = 0;
};

/// A registry value: text or a 32-bit number.
struct RegistryValue {
    enum class Kind { String, DWord } kind = Kind::String;
    std::string text;
    std::uint32_t number = 0;
};

/// A per-user registry of keys ("HKEY_CLASSES_ROOT\CLSID\{...}") holding named values (the
/// empty name is the key's default value). Key paths compare case-insensitively.
class RegistryStore {
  public:
    virtual ~RegistryStore() = default;
    /// Creates the key and its parents if needed and sets the value.
    virtual void SetValue(std::string_view key, std::string_view name,
                          const RegistryValue& value) = 0;
    virtual std::optional<RegistryValue> GetValue(std::string_view key, std::string_view name) = 0;
    /// Deletes the key with its values and subkeys; absent keys are no error.
    virtual void DeleteKey(std::string_view key) = 0;
    /// Deletes one value; absent values are no error.
    virtual void DeleteValue(std::string_view key, std::string_view name) = 0;
    /// The names of the key's direct subkeys; empty when the key is absent.
    virtual std::vector<std::string> SubKeys(std::string_view key) = 0;
    /// Whether the key exists.
    virtual bool KeyExists(std::string_view key) = 0;
    /// Makes the changes since the last commit durable (one atomic write). Hosts that write
    /// through may do nothing.
    virtual void Commit() = 0;
};

/// The services in force. Each pointer is owned by the host and may be null while none is
/// installed; a call on a missing service raises error 429.
struct Services {
    MessageBoxService* messageBox = nullptr;
    ClipboardService* clipboard = nullptr;
    SettingsStore* settings = nullptr;
    RegistryStore* registry = nullptr;
};

/// The process-wide services (one instance, shared by the host and every loaded module).
QUIRE_PLATFORM_API Services& Os();

/// VB's MsgBox; an empty title shows appTitle instead, as VB shows App.Title.
QUIRE_PLATFORM_API int MsgBox(std::string_view text, int style, std::string_view title,
                              std::string_view appTitle);
QUIRE_PLATFORM_API std::string GetSetting(std::string_view appName, std::string_view section,
                                          std::string_view key, std::string_view defaultValue);
QUIRE_PLATFORM_API void SaveSetting(std::string_view appName, std::string_view section,
                                    std::string_view key, std::string_view value);
QUIRE_PLATFORM_API ClipboardService& Clipboard();
QUIRE_PLATFORM_API RegistryStore& Registry();

/// The system's ANSI code page (1252, 932, 936, 949, 950, ...), under which VB compares
/// identifiers: a byte that follows a lead byte is the second half of one character and is
/// never folded (EqualsNoCase). The host sets it to the code page it opens the forms with;
/// 1252 until then. Pages without double-byte characters have no lead byte.
QUIRE_PLATFORM_API void SetAnsiCodePage(int codePage) noexcept;
QUIRE_PLATFORM_API int AnsiCodePage() noexcept;
/// Whether byte starts a double-byte character under codePage.
QUIRE_PLATFORM_API bool IsLeadByte(int codePage, unsigned char byte) noexcept;

}  // namespace platform

#pragma once
// The operating-system services of platform/services.h over Win32: the registry, VB's
// SaveSetting store, message boxes and the clipboard.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"

namespace com {

/// The real registry. Keys are written "HKEY_CLASSES_ROOT\...", "HKEY_CURRENT_USER\..." (or
/// HKCR, HKCU, HKLM). As in the platform's store, a key lives while it holds a value or a
/// subkey: deleting the last value of a key deletes the key, and its parents that are left
/// empty, so that unregistration leaves the registry as it was before registration.
class Win32Registry : public platform::RegistryStore {
  public:
    void SetValue(std::string_view key, std::string_view name,
                  const platform::RegistryValue& value) override;
    std::optional<platform::RegistryValue> GetValue(std::string_view key,
                                                    std::string_view name) override;
    void DeleteKey(std::string_view key) override;
    void DeleteValue(std::string_view key, std::string_view name) override;
    std::vector<std::string> SubKeys(std::string_view key) override;
    bool KeyExists(std::string_view key) override;
    void Commit() override {}  // the registry writes through
};

/// VB's GetSetting / SaveSetting, where VB keeps them: below HKEY_CURRENT_USER, the key
/// "Software\VB and VBA Program Settings\<appName>\<section>", value key, as text.
class Win32Settings : public platform::SettingsStore {
  public:
    explicit Win32Settings(platform::RegistryStore& registry) : registry_(registry) {}
    std::string GetSetting(std::string_view appName, std::string_view section, std::string_view key,
                           std::string_view defaultValue) override;
    void SaveSetting(std::string_view appName, std::string_view section, std::string_view key,
                     std::string_view value) override;

  private:
    platform::RegistryStore& registry_;
};

/// Where VB keeps a SaveSetting value.
std::string SettingsKey(std::string_view appName, std::string_view section);

/// MessageBox, owned by the window the owner function names (the IDE's main window; none
/// when it gives 0), task-modal, with VB's style numbers, which are MessageBox's.
class Win32MessageBox : public platform::MessageBoxService {
  public:
    explicit Win32MessageBox(std::function<HWND()> owner) : owner_(std::move(owner)) {}
    int Show(std::string_view text, int style, std::string_view title) override;

  private:
    std::function<HWND()> owner_;
};

/// The clipboard. "Bitmap" is a whole .bmp file, kept on the clipboard as CF_DIB; "Text" is
/// CF_TEXT. Raises 521 ("Can't open Clipboard") when the clipboard cannot be had.
class Win32Clipboard : public platform::ClipboardService {
  public:
    void SetData(std::string_view format, std::vector<std::uint8_t> data) override;
    std::optional<std::vector<std::uint8_t>> GetData(std::string_view format) override;
    /// Every format held in global memory, named "#number" or by its registered name; the
    /// formats held as GDI handles (CF_BITMAP, metafiles, palettes) are made again by the
    /// clipboard from the others (CF_DIB) and are not kept.
    platform::ClipboardContents Contents() override;
    void Restore(const platform::ClipboardContents& contents) override;
};

}  // namespace com

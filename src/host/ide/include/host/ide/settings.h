#pragma once
// VB's GetSetting / SaveSetting store, kept in the registry where VB keeps it:
// HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<application>\<section>, one string
// value per key. Every save is committed at once.
#include <string>
#include <string_view>

#include "platform/services.h"

namespace host {

/// The registry key below which VB keeps SaveSetting values.
inline constexpr std::string_view kVbSettingsRoot =
    "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings";

class RegistrySettings : public platform::SettingsStore {
  public:
    /// registry is not owned and must outlive the store.
    explicit RegistrySettings(platform::RegistryStore& registry) : registry_(registry) {}

    /// The stored text, or defaultValue when there is none; a number reads as its decimal
    /// text. An empty application, section or key raises 5, as VB does.
    std::string GetSetting(std::string_view appName, std::string_view section, std::string_view key,
                           std::string_view defaultValue) override;
    /// Stores value as text and commits the registry.
    void SaveSetting(std::string_view appName, std::string_view section, std::string_view key,
                     std::string_view value) override;

    /// The registry key of one application's section.
    static std::string SectionKey(std::string_view appName, std::string_view section);

  private:
    platform::RegistryStore& registry_;
};

}  // namespace host

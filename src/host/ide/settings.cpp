/*
 * Turns an application, section and key into one registry value and reads or writes it through the
 * registry it was given. Both calls refuse empty names first and then build the same section path,
 * so what one writes the other finds.
 */
#include "host/ide/settings.h"

#include "platform/error.h"

namespace host {

namespace {
// An empty name would leave a gap in the path that SectionKey joins with backslashes, so it is
// refused before the registry is touched.
void Check(std::string_view appName, std::string_view section, std::string_view key) {
    if (appName.empty() || section.empty() || key.empty())
        platform::Raise(platform::kErrInvalidProcedureCall);
}
}  // namespace

std::string RegistrySettings::SectionKey(std::string_view appName, std::string_view section) {
    return std::string(kVbSettingsRoot) + "\\" + std::string(appName) + "\\" + std::string(section);
}

std::string RegistrySettings::GetSetting(std::string_view appName, std::string_view section,
                                         std::string_view key, std::string_view defaultValue) {
    Check(appName, section, key);
    auto value = registry_.GetValue(SectionKey(appName, section), key);
    if (!value) return std::string(defaultValue);
    if (value->kind == platform::RegistryValue::Kind::DWord) return std::to_string(value->number);
    return value->text;
}

void RegistrySettings::SaveSetting(std::string_view appName, std::string_view section,
                                   std::string_view key, std::string_view value) {
    Check(appName, section, key);
    platform::RegistryValue text;
    text.text = std::string(value);
    registry_.SetValue(SectionKey(appName, section), key, text);
    registry_.Commit();
}

}  // namespace host

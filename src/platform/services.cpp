#include "platform/services.h"

#include "platform/error.h"

namespace platform {

namespace {
template <class T>
T& Need(T* service) {
    if (!service) Raise(kErrCannotCreateObject);
    return *service;
}
}  // namespace

Services& Os() {
    static Services services;
    return services;
}

int MsgBox(std::string_view text, int style, std::string_view title, std::string_view appTitle) {
    return Need(Os().messageBox).Show(text, style, title.empty() ? appTitle : title);
}

std::string GetSetting(std::string_view appName, std::string_view section, std::string_view key,
                       std::string_view defaultValue) {
    return Need(Os().settings).GetSetting(appName, section, key, defaultValue);
}

void SaveSetting(std::string_view appName, std::string_view section, std::string_view key,
                 std::string_view value) {
    Need(Os().settings).SaveSetting(appName, section, key, value);
}

ClipboardService& Clipboard() { return Need(Os().clipboard); }
RegistryStore& Registry() { return Need(Os().registry); }

}  // namespace platform

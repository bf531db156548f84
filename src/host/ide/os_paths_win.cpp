// The Windows side of os_paths.h: the program's own file, and the roaming application-data
// folder where a user's configuration lives.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "host/ide/os_paths.h"

namespace host {

std::filesystem::path ExecutableDirectory() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) break;
        if (n < name.size()) return std::filesystem::path(name.substr(0, n)).parent_path();
        name.resize(name.size() * 2);
    }
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

std::filesystem::path UserConfigFolder() {
    if (const wchar_t* appData = _wgetenv(L"APPDATA");
        appData && *appData && std::filesystem::path(appData).is_absolute())
        return appData;
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile && *profile)
        return std::filesystem::path(profile) / "AppData" / "Roaming";
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

}  // namespace host

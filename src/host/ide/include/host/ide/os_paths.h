#pragma once
// Where the operating system keeps what the host looks for: the folder of the running
// program (modules installed beside it) and the user's configuration folder (the registry
// store). The one place that asks the system for them: os_paths.cpp on POSIX, os_paths_win.cpp
// on Windows.
#include <filesystem>

namespace host {

/// The folder of the running program; the current folder when the system does not say, so
/// that a path built on it is still absolute.
std::filesystem::path ExecutableDirectory();

/// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute (a relative one is
/// ignored, as the XDG rules say), else $HOME/.config, else the password entry's home
/// folder's .config. On Windows: %APPDATA%, else %USERPROFILE%\AppData\Roaming.
std::filesystem::path UserConfigFolder();

}  // namespace host

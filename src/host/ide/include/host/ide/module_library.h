#pragma once
// The system's dynamic loader under module_loader.cpp: dlopen on POSIX (module_library.cpp),
// LoadLibrary on Windows (module_library_win.cpp).
#include <filesystem>
#include <string>

namespace host::library {

/// The loaded library, or null with why set to the system's reason.
void* Open(const std::filesystem::path& path, std::string& why);
/// An exported symbol by its undecorated name, or null.
void* Symbol(void* library, const char* name);
void Close(void* library);

}  // namespace host::library

/*
 * Wraps LoadLibraryW, GetProcAddress and FreeLibrary in the same three functions, where a failed
 * Open reports the path and the numeric GetLastError code, with no message text.
 */
#include <windows.h>

#include "host/ide/module_library.h"

namespace host::library {

void* Open(const std::filesystem::path& path, std::string& why) {
    HMODULE handle = ::LoadLibraryW(path.c_str());
    if (!handle) why = path.string() + ": error " + std::to_string(::GetLastError());
    return reinterpret_cast<void*>(handle);
}

void* Symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void Close(void* library) {
    ::FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace host::library

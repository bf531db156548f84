/*
 * Wraps the POSIX loader calls, where a failed dlopen becomes a null handle with the loader's own
 * message, or else the path, in why.
 */
#include "host/ide/module_library.h"

#include <dlfcn.h>

namespace host::library {

void* Open(const std::filesystem::path& path, std::string& why) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        why = error ? error : path.string();
    }
    return handle;
}

void* Symbol(void* library, const char* name) {
    return ::dlsym(library, name);
}

void Close(void* library) {
    ::dlclose(library);
}

}  // namespace host::library

/*
 * Looks for the add-in module beside the executable and then in the private library folder, and
 * returns the first regular file found.
 */
#include "host/ide/addin_module.h"

#include "host/ide/ide.h"

#ifndef QUIRE_MODULEDIR_FROM_BINDIR
#define QUIRE_MODULEDIR_FROM_BINDIR "../lib/quire"
#endif

namespace host {

std::filesystem::path FindAddInModule(const std::filesystem::path& executableDirectory) {
    // Without this an empty directory would make the search relative to the working directory.
    if (executableDirectory.empty()) return {};
    for (const auto& dir :
         {executableDirectory, executableDirectory / QUIRE_MODULEDIR_FROM_BINDIR}) {
        auto file = (dir / kAddInModuleFileName).lexically_normal();
        // With an error code, a folder that cannot be examined counts as a miss instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    return {};
}

}  // namespace host

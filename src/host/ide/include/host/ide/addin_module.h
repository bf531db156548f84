#pragma once
// Where a host finds the add-in module that is installed with it.
#include <filesystem>

namespace host {

/// The add-in module installed with an executable in executableDirectory: the module beside
/// it (a build tree), else the one in the installation's private library folder (bin/../lib/
/// quire for the configured layout). Empty when neither exists.
std::filesystem::path FindAddInModule(const std::filesystem::path& executableDirectory);

}  // namespace host

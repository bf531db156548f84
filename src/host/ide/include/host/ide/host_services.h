#pragma once
// The operating-system services of a design host session, installed for the session's life.
#include <filesystem>

#include "host/ide/clipboard.h"
#include "host/ide/registry_file.h"
#include "host/ide/settings.h"

namespace host {

/// Opens the registry file, puts the settings store on it and provides a clipboard, and
/// installs the three (and messageBox, when given) in platform::Os(); the destructor puts
/// back what was installed before. One at a time per process.
class HostServices {
  public:
    explicit HostServices(std::filesystem::path registryPath = RegistryFile::DefaultPath(),
                          platform::MessageBoxService* messageBox = nullptr);
    ~HostServices();
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;

    RegistryFile& Registry() noexcept { return registry_; }
    RegistrySettings& Settings() noexcept { return settings_; }
    host::Clipboard& Clipboard() noexcept { return clipboard_; }

  private:
    RegistryFile registry_;
    RegistrySettings settings_;
    host::Clipboard clipboard_;
    platform::Services saved_;
};

}  // namespace host

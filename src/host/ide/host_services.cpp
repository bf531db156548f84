/*
 * Copies platform::Os() before overwriting its pointers, so the destructor restores the whole set
 * in one assignment while the members they point to still exist.
 */
#include "host/ide/host_services.h"

namespace host {

HostServices::HostServices(std::filesystem::path registryPath,
                           platform::MessageBoxService* messageBox)
    : registry_(std::move(registryPath)), settings_(registry_), saved_(platform::Os()) {
    auto& os = platform::Os();
    os.registry = &registry_;
    os.settings = &settings_;
    os.clipboard = &clipboard_;
    if (messageBox) os.messageBox = messageBox;
}

HostServices::~HostServices() {
    platform::Os() = saved_;
}

}  // namespace host

// `quire addin register|unregister|list`: the add-in module beside the executable in the
// per-user registry store, and the add-ins the environment would load.
#include <iomanip>

#include "cli/commands.h"
#include "cli/display.h"
#include "cli/host_run.h"
#include "host/ide/host_services.h"
#include "host/ide/ide.h"
#include "host/ide/module_loader.h"
#include "host/ide/registry_file.h"
#include "platform/error.h"

namespace cli {

namespace {

std::string TextValue(platform::RegistryStore& registry, const std::string& key,
                      std::string_view name) {
    auto value = registry.GetValue(key, name);
    if (!value) return {};
    return value->kind == platform::RegistryValue::Kind::String ? value->text
                                                                : std::to_string(value->number);
}

std::string LoadBehaviourText(std::uint32_t behaviour) {
    std::string out;
    if (behaviour & 1) out += "connects at start-up";
    if (behaviour & 2)
        out += std::string(out.empty() ? "" : ", ") + "connects from the command line";
    if (out.empty()) out = "connected by the user";
    return out;
}

// ProgID -> CLSID -> InprocServer32, as the environment finds a class's module.
std::string ModuleOf(platform::RegistryStore& registry, const std::string& progId) {
    auto clsid = TextValue(registry, "HKEY_CLASSES_ROOT\\" + progId + "\\Clsid", "");
    if (clsid.empty()) return {};
    return TextValue(registry, "HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\InprocServer32", "");
}

int List(host::HostServices& services, Io& io) {
    auto& registry = services.Registry();
    const std::string addIns(host::kAddInsKey);
    auto progIds = registry.SubKeys(addIns);
    if (progIds.empty()) {
        io.out << "no add-ins registered in " << registry.Path().string() << "\n";
        return kExitOk;
    }
    for (const auto& progId : progIds) {
        const std::string key = addIns + "\\" + progId;
        auto behaviour = registry.GetValue(key, "LoadBehavior");
        std::uint32_t number = behaviour && behaviour->kind == platform::RegistryValue::Kind::DWord
                                   ? behaviour->number
                                   : 0;
        io.out << EscapeControls(progId) << "\n";
        io.out << "  name          "
               << DisplayText(TextValue(registry, key, "FriendlyName"),
                              formfile::CodePage::Windows1252)
               << "\n";
        io.out << "  description   "
               << DisplayText(TextValue(registry, key, "Description"),
                              formfile::CodePage::Windows1252)
               << "\n";
        io.out << "  LoadBehavior  " << number << " (" << LoadBehaviourText(number) << ")\n";
        auto module = ModuleOf(registry, progId);
        io.out << "  module        "
               << (module.empty() ? "(not registered)" : EscapeControls(module)) << "\n";
    }
    return kExitOk;
}

}  // namespace

int RunAddin(const std::string& action, Io& io) {
    std::unique_ptr<host::HostServices> services;
    try {
        services = std::make_unique<host::HostServices>(host::RegistryFile::DefaultPath());
    } catch (const host::RegistryFileError& e) {
        throw CommandError(kExitUsage, e.what());
    }
    if (action == "list") return List(*services, io);

    const auto module = ExecutableDirectory() / host::kAddInModuleFileName;
    std::error_code ec;
    if (!std::filesystem::exists(module, ec))
        throw CommandError(kExitUsage, module.string() + ": no add-in module beside quire");
    try {
        auto loaded = host::LoadedModule::Load(module);
        if (action == "register")
            loaded->RegisterServer();
        else
            loaded->UnregisterServer();
    } catch (const platform::VbError& e) {
        // The module reports only a result code; the store is where it most often fails.
        throw CommandError(kExitUsage, module.string() + ": " + action + " in the registry store " +
                                           services->Registry().Path().string() +
                                           " failed: " + e.Description() + " (error " +
                                           std::to_string(e.Number()) + ")");
    }
    io.out << (action == "register" ? "registered " : "unregistered ") << module.string()
           << (action == "register" ? " in " : " from ") << services->Registry().Path().string()
           << "\n";
    return kExitOk;
}

}  // namespace cli

/*
 * Turns a ProgID into an object by trying three sources in order: the makers registered
 * in-process, the registry in force, then an in-memory registration written by the module found
 * beside the program. The last two give a CLSID and a module path, and every load goes through one
 * cache in IdeState, so a module loaded to register itself can be reused to create its objects.
 */
#include <system_error>

#include "host/ide/addin_module.h"
#include "host/ide/ide_state.h"
#include "host/ide/os_paths.h"

namespace host {

using platform::EqualsNoCase;
using platform::Ref;

std::shared_ptr<LoadedModule> IdeState::LoadModule(const std::filesystem::path& path) {
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(path, ec);
    // Resolved paths are the keys, so /opt/a/../b/m.so and /opt/b/m.so share one entry; a path
    // that cannot be resolved is used as given.
    std::string key = (ec ? path : canonical).string();
    auto it = modules.find(key);
    if (it != modules.end()) return it->second;
    auto module = LoadedModule::Load(key);
    modules.emplace(key, module);
    return module;
}

MemoryRegistry* IdeState::BesideRegistration() {
    if (besideProbed) return besideRegistry.get();
    // Set before the attempt, so a failure is recorded once and later calls return null without
    // retrying.
    besideProbed = true;
    std::filesystem::path file;
    // With no directory set the program's folder is searched; an empty one leaves file empty and
    // so turns this source off.
    if (!options.moduleDirectory)
        file = FindAddInModule(ExecutableDirectory());
    else if (!options.moduleDirectory->empty())
        file = *options.moduleDirectory / kAddInModuleFileName;
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec)) return nullptr;
    auto overlay = std::make_unique<MemoryRegistry>();
    auto& os = platform::Os();
    auto* saved = os.registry;
    try {
        auto module = LoadModule(file);
        // RegisterServer writes to the registry in force, so the overlay takes its place for the
        // call. Both exits restore the saved one before the overlay could be destroyed.
        os.registry = overlay.get();
        module->RegisterServer();
        os.registry = saved;
        besideRegistry = std::move(overlay);
    } catch (const std::exception& error) {
        os.registry = saved;
        Failed(file.string() + ".DllRegisterServer", error);
    }
    return besideRegistry.get();
}

Ref<platform::Object> IdeState::CreateObject(std::string_view progId) {
    for (const auto& [name, make] : classes) {
        if (!EqualsNoCase(name, progId)) continue;
        auto object = make();
        if (!object) platform::Raise(platform::kErrCannotCreateObject);
        return object;
    }
    // A registry entry wins even when its module is missing: that raises instead of falling back
    // to the module beside the program.
    auto location = LocateClass(platform::Registry(), progId);
    if (location) {
        // A registration outlives the module it names when the module is moved or deleted:
        // the loader's own words ("cannot open shared object file") do not tell the user what
        // to do.
        std::error_code ec;
        if (!std::filesystem::exists(location->modulePath, ec) && !ec)
            platform::Raise(platform::kErrDllLoad,
                            "Error in loading DLL: the module " + location->modulePath +
                                " that the registration of " + std::string(progId) +
                                " names is missing; register the add-in again (quire addin "
                                "register), or remove the registration (quire addin unregister)");
    } else if (auto* beside = BesideRegistration()) {
        location = LocateClass(*beside, progId);
    }
    if (!location) platform::Raise(platform::kErrCannotCreateObject);
    auto module = LoadModule(location->modulePath);
    auto object = module->GetClassObject(location->clsid).CreateInstance();
    if (!object) platform::Raise(platform::kErrCannotCreateObject);
    return object;
}

void Ide::RegisterClass(std::string progId, ObjectMaker make) {
    auto& classes = state_->classes;
    // Replaces an earlier maker whose name differs at most in case, since CreateObject stops at
    // the first match.
    std::erase_if(classes, [&](const auto& c) { return EqualsNoCase(c.first, progId); });
    classes.emplace_back(std::move(progId), std::move(make));
}

Ref<platform::Object> Ide::CreateObject(std::string_view progId) {
    return state_->CreateObject(progId);
}

}  // namespace host

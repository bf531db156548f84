// `quire addin register|unregister|list|export-reg`: the add-in module installed with the
// executable in the per-user registry store, the add-ins the environment would load, and the
// store as a Windows registry file.
#include <iomanip>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/display.h"
#include "cli/host_run.h"
#include "cli/regedit.h"
#include "formfile/file_io.h"
#include "host/ide/addin_module.h"
#include "host/ide/host_services.h"
#include "host/ide/ide.h"
#include "host/ide/module_loader.h"
#include "host/ide/registry_file.h"
#include "platform/error.h"

namespace cli {

namespace {

// Reads a value for display whatever its kind: a missing one gives an empty text, and a number
// comes back in decimal, so a DWORD of 16 reads "16".
std::string TextValue(platform::RegistryStore& registry, const std::string& key,
                      std::string_view name) {
    auto value = registry.GetValue(key, name);
    if (!value) return {};
    return value->kind == platform::RegistryValue::Kind::String ? value->text
                                                                : std::to_string(value->number);
}

// Tests the two bits separately, so 3 gives "connects at start-up, connects from the command
// line". Other bits are ignored: 0 and 4 both read "connected by the user".
std::string LoadBehaviourText(std::uint32_t behaviour) {
    std::string out;
    if (behaviour & 1) out += "connects at start-up";
    if (behaviour & 2)
        out += std::string(out.empty() ? "" : ", ") + "connects from the command line";
    if (out.empty()) out = "connected by the user";
    return out;
}

// The module the environment would load for the class.
std::string ModuleOf(platform::RegistryStore& registry, const std::string& progId) {
    // A class that cannot be located is no error here; callers take the empty path to mean that no
    // module is registered.
    auto location = host::LocateClass(registry, progId);
    return location ? location->modulePath : std::string();
}

// One add-in as the store describes it, with the texts still in the store's encoding; List decodes
// them on output. An empty module means the class could not be located.
struct AddInEntry {
    std::string progId, name, description, module;
    std::uint32_t loadBehaviour = 0;
};

// The subkeys of the add-in key are themselves the ProgIDs, so each name serves both to read the
// entry's values and to locate its class. An add-in whose class is missing is still listed.
std::vector<AddInEntry> AddInEntries(platform::RegistryStore& registry) {
    const std::string addIns(host::kAddInsKey);
    std::vector<AddInEntry> out;
    for (const auto& progId : registry.SubKeys(addIns)) {
        const std::string key = addIns + "\\" + progId;
        // Checked for its kind below: a LoadBehavior that is missing or stored as text counts as
        // 0, which is shown as "connected by the user".
        auto behaviour = registry.GetValue(key, "LoadBehavior");
        out.push_back({progId, TextValue(registry, key, "FriendlyName"),
                       TextValue(registry, key, "Description"), ModuleOf(registry, progId),
                       behaviour && behaviour->kind == platform::RegistryValue::Kind::DWord
                           ? behaviour->number
                           : 0});
    }
    return out;
}

// Both forms print the same entries and succeed on an empty store: JSON then has an empty "addins"
// array, the text form a single line naming the store.
int List(host::HostServices& services, bool asJson, Io& io) {
    auto& registry = services.Registry();
    const auto entries = AddInEntries(registry);
    if (asJson) {
        // Texts of the store are the add-in's own, Windows-1252 like every VB string.
        const auto decode = [](const std::string& text) {
            return DecodeText(text, formfile::CodePage::Windows1252);
        };
        // ordered_json keeps the keys in the order they are inserted, so the output follows the
        // order written here.
        auto list = nlohmann::ordered_json::array();
        for (const auto& e : entries)
            list.push_back(
                {{"progId", decode(e.progId)},
                 {"name", decode(e.name)},
                 {"description", decode(e.description)},
                 {"loadBehavior", e.loadBehaviour},
                 {"module", e.module.empty() ? nlohmann::ordered_json(nullptr)
                                             : nlohmann::ordered_json(decode(e.module))}});
        nlohmann::ordered_json out = {{"registry", registry.Path().string()},
                                      {"addins", std::move(list)}};
        // The store's path goes in undecoded. With the replace handler, bytes that are not UTF-8
        // become U+FFFD; the default handler would throw.
        io.out << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return kExitOk;
    }
    if (entries.empty()) {
        io.out << "no add-ins registered in " << registry.Path().string() << "\n";
        return kExitOk;
    }
    for (const auto& e : entries) {
        io.out << EscapeControls(e.progId) << "\n";
        io.out << "  name          " << DisplayText(e.name, formfile::CodePage::Windows1252)
               << "\n";
        io.out << "  description   " << DisplayText(e.description, formfile::CodePage::Windows1252)
               << "\n";
        io.out << "  LoadBehavior  " << e.loadBehaviour << " ("
               << LoadBehaviourText(e.loadBehaviour) << ")\n";
        io.out << "  module        "
               << (e.module.empty() ? "(not registered)" : EscapeControls(e.module)) << "\n";
    }
    return kExitOk;
}

// Builds the whole text before the output file is touched, so a store that cannot be expressed as
// a registry file leaves an existing file as it was.
int ExportReg(host::HostServices& services, const AddinOptions& options, Io& io) {
    auto& registry = services.Registry();
    std::string text;
    try {
        text = RegeditText(registry.Entries(), options.dllPath);
    } catch (const RegeditError& e) {
        // The message names the store, not the output file, because the entry that could not be
        // converted is in the store.
        throw CommandError(kExitUsage, registry.Path().string() + ": " + e.what());
    }
    formfile::WriteFileAtomically(options.file, text);
    io.out << "wrote " << PathText(options.file) << " from " << registry.Path().string() << "\n";
    return kExitOk;
}

}  // namespace

// Reports the module in order of preference: the one registered in the store, else the one found
// beside the executable, else none, with the places looked at.
std::string VersionText() {
    std::string out = std::string("quire ") + QUIRE_VERSION + "\n";
    const auto storePath = host::RegistryFile::DefaultPath();
    std::string registered, problem;
    // A store that cannot be read must not keep the version from being printed. The problem is
    // remembered and added as a last line, and the module lookup goes on as if nothing were
    // registered.
    try {
        host::RegistryFile store(storePath);
        registered = ModuleOf(store, std::string(kAddInProgId));
    } catch (const host::RegistryFileError& e) {
        problem = e.what();
    }
    const auto installed = host::FindAddInModule(ExecutableDirectory());
    if (!registered.empty())
        out += "add-in module: " + EscapeControls(registered) + " (registered in " +
               storePath.string() + ")\n";
    else if (!installed.empty())
        out += "add-in module: " + installed.string() +
               " (installed with quire; not registered in " + storePath.string() + ")\n";
    else
        out += "add-in module: none (not registered in " + storePath.string() + ", and no " +
               std::string(host::kAddInModuleFileName) + " installed with quire in " +
               ExecutableDirectory().string() + ")\n";
    if (!problem.empty()) out += "registry store: " + problem + "\n";
    // Each branch above ends its text with a line break, so the character removed is that break.
    out.pop_back();  // the parser ends the text with a line break of its own
    return out;
}

// Registers or removes the module found beside the executable, even if the store names another
// one.
int RunAddin(const AddinOptions& options, Io& io) {
    const auto& action = options.action;
    auto services = std::make_unique<host::HostServices>(host::RegistryFile::DefaultPath());
    // The two actions that only read the store come before the module lookup, so they also work
    // where no add-in module is installed.
    if (action == "list") return List(*services, options.json, io);
    if (action == "export-reg") return ExportReg(*services, options, io);

    const auto module = host::FindAddInModule(ExecutableDirectory());
    if (module.empty())
        throw CommandError(kExitUsage,
                           (ExecutableDirectory() / host::kAddInModuleFileName).string() +
                               ": no add-in module installed with quire");
    // Loading is inside the try block too, so a VbError from it is reported like one from the
    // registration call.
    try {
        auto loaded = host::LoadedModule::Load(module);
        // Any action other than "register" unregisters at this point; the parser admits just four
        // names, and the other two have returned above.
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

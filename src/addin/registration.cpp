/*
 * Builds one table of registry values for the type library, the two classes, their interfaces and
 * the host's add-in entry, and uses it both to register and to unregister. Helpers append the rows
 * a class or an interface needs, and RegistrationEntries joins them without touching the registry.
 * RegisterServer and UnregisterServer walk that same table, so a row added to it is both written
 * and deleted. Each commits once, after its last row.
 */
#include "addin/registration.h"

#include <filesystem>

#include "addin/modMain.h"

namespace addin {

namespace {

// Sets only the text, so the value keeps the kind a RegistryValue starts out with; Number has to
// name DWord itself.
platform::RegistryValue Text(std::string_view text) {
    platform::RegistryValue v;
    v.text = std::string(text);
    return v;
}

platform::RegistryValue Number(std::uint32_t number) {
    platform::RegistryValue v;
    v.kind = platform::RegistryValue::Kind::DWord;
    v.number = number;
    return v;
}

constexpr std::string_view kClassesRoot = "HKEY_CLASSES_ROOT";
// The type library's platform subkey: where a host of that operating system looks.
#ifdef _WIN32
constexpr std::string_view kTypeLibPlatform = "0\\win32";
#else
constexpr std::string_view kTypeLibPlatform = "0\\linux";
#endif
// The automation marshaller, the proxy of every dual interface of a type library.
constexpr std::string_view kPSOleAutomation = "{00020424-0000-0000-C000-000000000046}";

// The ProgID key and the CLSID key name each other, so a host can get from either one to the
// other.
void AddClass(std::vector<RegistryEntry>& out, std::string_view progId, const platform::Guid& clsid,
              std::string_view modulePath) {
    std::string progKey = std::string(kClassesRoot) + "\\" + std::string(progId);
    std::string classKey = std::string(kClassesRoot) + "\\CLSID\\" + clsid.ToString();
    std::string libId = kLibIdQuireAddin.ToString();
    out.push_back({progKey, "", Text(progId)});
    out.push_back({progKey + "\\Clsid", "", Text(clsid.ToString())});
    out.push_back({classKey, "", Text(progId)});
    out.push_back({classKey + "\\InprocServer32", "", Text(modulePath)});
    out.push_back({classKey + "\\InprocServer32", "ThreadingModel", Text("Apartment")});
    out.push_back({classKey + "\\ProgID", "", Text(progId)});
    out.push_back({classKey + "\\VERSION", "", Text(kTypeLibVersion)});
    out.push_back({classKey + "\\TypeLib", "", Text(libId)});
}

// Keys are built from iid, not from name, so two interfaces can share a name without overwriting
// each other, as the two _docQuire identifiers do.
void AddInterface(std::vector<RegistryEntry>& out, std::string_view name,
                  const platform::Guid& iid) {
    std::string key = std::string(kClassesRoot) + "\\Interface\\" + iid.ToString();
    out.push_back({key, "", Text(name)});
    out.push_back({key + "\\ProxyStubClsid32", "", Text(kPSOleAutomation)});
    out.push_back({key + "\\TypeLib", "", Text(kLibIdQuireAddin.ToString())});
    out.push_back({key + "\\TypeLib", "Version", Text(kTypeLibVersion)});
}

}  // namespace

std::vector<RegistryEntry> RegistrationEntries(std::string_view modulePath) {
    std::vector<RegistryEntry> out;

    std::string libKey = std::string(kClassesRoot) + "\\TypeLib\\" + kLibIdQuireAddin.ToString() +
                         "\\" + std::string(kTypeLibVersion);
    out.push_back({libKey, "", Text(kTypeLibDescription)});
    out.push_back({libKey + "\\" + std::string(kTypeLibPlatform), "", Text(modulePath)});
    out.push_back({libKey + "\\FLAGS", "", Text("0")});
    // HELPDIR is the folder of the module: /opt/quire/QuireAdd.so gives /opt/quire, and an empty
    // path gives an empty text.
    out.push_back(
        {libKey + "\\HELPDIR", "", Text(std::filesystem::path(modulePath).parent_path().string())});

    AddClass(out, kConnectProgId, kClsIdConnect, modulePath);
    AddInterface(out, "_Connect", kIIdConnect);

    AddClass(out, kDocQuireProgId, kClsIdDocQuire, modulePath);
    std::string docKey = std::string(kClassesRoot) + "\\CLSID\\" + kClsIdDocQuire.ToString();
    out.push_back({docKey + "\\MiscStatus", "", Text("0")});
    // std::to_string writes decimal, so 0x20191 is stored as the text 131473.
    out.push_back({docKey + "\\MiscStatus\\1", "", Text(std::to_string(kDocQuireMiscStatus))});
    AddInterface(out, "_docQuire", kIIdDocQuire);
    AddInterface(out, "_docQuire", kIIdDocQuirePrevious);

    std::string addInKey =
        std::string(kHostRegistryRoot) + "\\Addins\\" + std::string(kConnectProgId);
    out.push_back({addInKey, "FriendlyName", Text(kAddInFriendlyName)});
    out.push_back({addInKey, "Description", Text(kAddInDescription)});
    const std::pair<const char*, std::uint32_t> options[] = {
        {"LoadBehavior", 1},       {"CommandLineSafe", 0}, {"LoadOnDemand", 0},
        {"ShowInAddInManager", 1}, {"UseSatelliteDll", 0}, {"FirstTimeSetup", 0},
        {"Unattended", 0},
    };
    // These must be numbers: the add-in list of the command line takes a LoadBehavior of another
    // kind as 0.
    for (const auto& [name, value] : options) out.push_back({addInKey, name, Number(value)});
    return out;
}

void RegisterServer(std::string_view modulePath) {
    auto& registry = platform::Registry();
    for (const auto& entry : RegistrationEntries(modulePath))
        registry.SetValue(entry.key, entry.name, entry.value);
    // Reached only when every SetValue returned; an exception in the loop skips the commit.
    registry.Commit();
}

void UnregisterServer() {
    auto& registry = platform::Registry();
    // An empty path will do here, because the path enters only the values, while deletion uses key
    // and name. A key built from the path would no longer be found.
    for (const auto& entry : RegistrationEntries("")) registry.DeleteValue(entry.key, entry.name);
    registry.Commit();
}

}  // namespace addin

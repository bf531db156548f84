#pragma once
// What the component registers: its type library, its two classes and its entry in the
// host's add-in list. Registration writes the table of RegistrationEntries into the registry
// service; unregistration deletes exactly those values and nothing else.
#include <string>
#include <string_view>
#include <vector>

#include "platform/module.h"
#include "platform/services.h"

namespace addin {

// Fixed identifiers: never change them, hosts find the classes by them.
inline constexpr platform::Guid kLibIdQuireAddin{
    0xDCC70736, 0x055B, 0x416C, {0x95, 0x8F, 0x45, 0x72, 0xFE, 0xA8, 0x05, 0x7D}};
inline constexpr platform::Guid kClsIdConnect{
    0x08B6BB3C, 0xDD4F, 0x42EC, {0x80, 0xE4, 0x56, 0x3F, 0xC3, 0x0A, 0x01, 0xC4}};
inline constexpr platform::Guid kIIdConnect{
    0x09186929, 0xA3B2, 0x48E7, {0x95, 0x22, 0x3F, 0x15, 0x34, 0x86, 0x3B, 0xE8}};
inline constexpr platform::Guid kClsIdDocQuire{
    0xBECA1338, 0x8AF8, 0x4BF9, {0x82, 0x9D, 0xF7, 0xAF, 0x93, 0xA7, 0x62, 0x64}};
inline constexpr platform::Guid kIIdDocQuire{
    0xCB63EC95, 0x792D, 0x4C40, {0xBF, 0xD7, 0xDE, 0xF7, 0x3B, 0x9B, 0xC4, 0xB8}};
/// _docQuire of the previous version, still registered so that its clients find the class.
inline constexpr platform::Guid kIIdDocQuirePrevious{
    0xBE6AD38A, 0xF1D7, 0x40DB, {0xBC, 0x2D, 0x70, 0xE3, 0x6B, 0xFB, 0x17, 0x0B}};

inline constexpr std::string_view kTypeLibName = "QuireAddin";
inline constexpr std::string_view kTypeLibVersion = "1.1";
inline constexpr std::string_view kTypeLibDescription = "Quire AddIn";
inline constexpr std::string_view kFileVersion = "1.00";
/// OLEMISC_RECOMPOSEONRESIZE | CANTLINKINSIDE | INSIDEOUT | ACTIVATEWHENVISIBLE |
/// SETCLIENTSITEFIRST.
inline constexpr unsigned kDocQuireMiscStatus = 0x20191;

/// The host's registry root and the add-in's entry below it.
inline constexpr std::string_view kHostRegistryRoot =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Visual Basic\\6.0";
inline constexpr std::string_view kAddInFriendlyName = "Quire Addin";
inline constexpr std::string_view kAddInDescription =
    "Helps you create and maintain wizards written using Larkspur's Vellum Wizard Control.";

/// One value that registration writes.
struct RegistryEntry {
    std::string key;
    std::string name;  ///< empty: the key's default value
    platform::RegistryValue value;
};

/// Everything registration writes, for a module at modulePath. Below HKEY_CLASSES_ROOT:
/// the ProgID keys (default value and CLSID), CLSID\{...} with InprocServer32 (the module's
/// path, ThreadingModel "Apartment"), ProgID, VERSION and TypeLib, docQuire's MiscStatus
/// ("0", and "1" holding 0x20191 in decimal), Interface\{...} for _Connect and both
/// _docQuire identifiers, and TypeLib\{...}\1.1 ("Quire AddIn", FLAGS, HELPDIR and the
/// module's path under 0\linux, 0\win32 on Windows). Below
/// kHostRegistryRoot\Addins\QuireAddin.Connect, the key the IDE lists its add-ins from (its
/// name is the ProgID the IDE creates): the four values the IDE's documentation names for its
/// Add-In Manager, then five numbers of the add-in's own:
///   FriendlyName            the name the Add-In Manager lists
///   Description             the text it shows below the list for the selected add-in
///   LoadBehavior = 1        "Startup": the IDE connects the add-in when it starts (mode 1),
///                           so the manager shows "Load on Startup" ticked, and "Loaded" once
///                           the IDE has started. The IDE's values: 0 none, 1 startup,
///                           4 command line, 5 command line and startup
///   CommandLineSafe = 0     not declared safe for a command-line session: the add-in shows
///                           message boxes, so the manager warns a user who ticks "Command
///                           Line" that it may need someone to answer it
///   LoadOnDemand = 0, ShowInAddInManager = 1, UseSatelliteDll = 0, FirstTimeSetup = 0,
///   Unattended = 0          named by none of the IDE's documentation, which names only the
///                           four above; removed with the rest
std::vector<RegistryEntry> RegistrationEntries(std::string_view modulePath);

/// Writes every entry into platform::Registry() and commits. Raises on failure.
void RegisterServer(std::string_view modulePath);
/// Deletes every value RegisterServer writes, and nothing else, and commits.
void UnregisterServer();

}  // namespace addin

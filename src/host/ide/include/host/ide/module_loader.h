#pragma once
// Loading a self-registering in-process module: the system's loader (module_library.h), then
// its entry points by name. On Windows a COM server such as QuireAdd.dll registers through it;
// its classes are created through COM, whose class factories are not the platform's.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/module.h"

namespace host {

/// One loaded module. The handle is closed only when the module says it can be unloaded
/// (DllCanUnloadNow): objects it created may still be held anywhere in the process.
class LoadedModule {
  public:
    /// Loads the module at path and resolves its entry points. Raises VB error 48 ("Error in
    /// loading DLL") when the file cannot be loaded or lacks DllGetClassObject.
    static std::shared_ptr<LoadedModule> Load(const std::filesystem::path& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }

    /// The module's class factory of clsid; raises 429 when the module has none.
    platform::ClassFactory& GetClassObject(const platform::Guid& clsid);
    /// DllRegisterServer / DllUnregisterServer into the registry service in force; raises
    /// 429 when the module does not export the entry point, 70 when it fails.
    void RegisterServer();
    void UnregisterServer();
    /// DllCanUnloadNow; a module without it never unloads.
    bool CanUnloadNow();
    /// DllGetVersionInfo, or null when the module has no version entry.
    const platform::ModuleVersionInfo* VersionInfo();

  private:
    LoadedModule() = default;

    std::filesystem::path path_;
    void* handle_ = nullptr;
    platform::DllRegisterServerFn register_ = nullptr;
    platform::DllUnregisterServerFn unregister_ = nullptr;
    platform::DllGetClassObjectFn getClassObject_ = nullptr;
    platform::DllCanUnloadNowFn canUnloadNow_ = nullptr;
    platform::DllGetVersionInfoFn versionInfo_ = nullptr;
};

}  // namespace host

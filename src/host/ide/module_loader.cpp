/*
 * Opens a module, looks up its entry points by name and forwards calls to them, turning failed
 * results into VB errors. Load is the way to get an instance, since the constructor is private.
 * What it returns has an open library and a class-object entry; the other entries may be null and
 * are tested at each use. The destructor closes the library only when the module itself agrees.
 */
#include "host/ide/module_loader.h"

#include "host/ide/module_library.h"
#include "platform/error.h"

namespace host {

namespace {
template <class Fn>
Fn Resolve(void* handle, const char* name) {
    return reinterpret_cast<Fn>(library::Symbol(handle, name));
}
}  // namespace

std::shared_ptr<LoadedModule> LoadedModule::Load(const std::filesystem::path& path) {
    std::shared_ptr<LoadedModule> module(new LoadedModule);
    module->path_ = path;
    std::string why;
    module->handle_ = library::Open(path, why);
    if (!module->handle_)
        platform::Raise(platform::kErrDllLoad, "Error in loading DLL (" + why + ")");
    void* h = module->handle_;
    module->register_ = Resolve<platform::DllRegisterServerFn>(h, "DllRegisterServer");
    module->unregister_ = Resolve<platform::DllUnregisterServerFn>(h, "DllUnregisterServer");
    module->getClassObject_ = Resolve<platform::DllGetClassObjectFn>(h, "DllGetClassObject");
    module->canUnloadNow_ = Resolve<platform::DllCanUnloadNowFn>(h, "DllCanUnloadNow");
    module->versionInfo_ = Resolve<platform::DllGetVersionInfoFn>(h, "DllGetVersionInfo");
    if (!module->getClassObject_) {
        library::Close(h);
        // Cleared before raising: the module's destructor runs as the error unwinds, and with the
        // handle still set it could call DllCanUnloadNow inside a library that is already closed.
        module->handle_ = nullptr;
        platform::Raise(platform::kErrDllLoad, "Error in loading DLL (" + path.string() +
                                                   " does not export DllGetClassObject)");
    }
    return module;
}

LoadedModule::~LoadedModule() {
    if (handle_ && CanUnloadNow()) library::Close(handle_);
}

platform::ClassFactory& LoadedModule::GetClassObject(const platform::Guid& clsid) {
    void* factory = nullptr;
    platform::HResult hr = getClassObject_(&clsid, &platform::kIID_IClassFactory, &factory);
    // A success code with a null factory also counts as a failure, so the dereference below has an
    // object to refer to.
    if (hr != platform::kS_OK || !factory) platform::Raise(platform::kErrCannotCreateObject);
    return *static_cast<platform::ClassFactory*>(factory);
}

void LoadedModule::RegisterServer() {
    if (!register_) platform::Raise(platform::kErrCannotCreateObject);
    if (register_() != platform::kS_OK) platform::Raise(platform::kErrPermissionDenied);
}

void LoadedModule::UnregisterServer() {
    if (!unregister_) platform::Raise(platform::kErrCannotCreateObject);
    if (unregister_() != platform::kS_OK) platform::Raise(platform::kErrPermissionDenied);
}

bool LoadedModule::CanUnloadNow() {
    return canUnloadNow_ && canUnloadNow_() == platform::kS_OK;
}

const platform::ModuleVersionInfo* LoadedModule::VersionInfo() {
    return versionInfo_ ? versionInfo_() : nullptr;
}

}  // namespace host

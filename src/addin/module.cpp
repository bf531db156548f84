// The loadable module QuireAdd.so: the in-process server's entry points and class factories.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "addin/Connect.h"
#include "addin/registration.h"
#include "navigator/docQuire.h"
#include "platform/module.h"

// C linkage keeps the name unmangled for lookup by dlsym, and default visibility exports it even
// in a build that hides other symbols.
#define QUIRE_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using platform::HResult;

// What keeps the module loaded: every object its factories made that is still alive, held
// by whoever, and the host's locks.
struct ModuleState {
    // Weak references, so the list itself keeps no object alive; an entry expires when its last
    // owner lets go.
    std::vector<std::weak_ptr<platform::Object>> objects;
    int locks = 0;

    bool InUse() {
        // Dead entries are removed only here, so between two checks the list can be longer than
        // the number of live objects.
        std::erase_if(objects, [](const auto& o) { return o.expired(); });
        return !objects.empty() || locks > 0;
    }
};

ModuleState& State() {
    static ModuleState state;
    return state;
}

template <class T>
class Factory : public platform::ClassFactory {
  public:
    platform::Ref<platform::Object> CreateInstance() override {
        platform::Ref<platform::Object> object = std::make_shared<T>();
        State().objects.push_back(object);
        return object;
    }
    void LockServer(bool lock) override {
        auto& locks = State().locks;
        // Stops at zero: an unlock without a lock leaves 0, so it cannot cancel a later lock.
        locks = lock ? locks + 1 : std::max(0, locks - 1);
    }
};

platform::ClassFactory* FactoryOf(const platform::Guid& clsid) {
    // Static, so the plain pointers handed out stay valid while the module is loaded and nobody
    // has to free them.
    static Factory<addin::Connect> connect;
    static Factory<navigator::docQuire> document;
    if (clsid == addin::kClsIdConnect) return &connect;
    if (clsid == addin::kClsIdDocQuire) return &document;
    return nullptr;
}

// The module's own file, as an absolute path, whatever path the host loaded it by.
std::string ModulePath() {
    // Asking about a function of this module makes dladdr name this file and not the host program.
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&FactoryOf), &info) || !info.dli_fname)
        platform::Raise(platform::kErrFileNotFound);
    std::error_code ec;
    // Resolves symbolic links as well. If that fails, the path is only made absolute against the
    // current folder.
    auto path = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::filesystem::absolute(info.dli_fname).string() : path.string();
}

}  // namespace

QUIRE_MODULE_EXPORT HResult DllRegisterServer() {
    try {
        addin::RegisterServer(ModulePath());
        return platform::kS_OK;
    } catch (...) {
        // No exception may leave through the C interface, so each one becomes this code.
        return platform::kSELFREG_E_CLASS;
    }
}

QUIRE_MODULE_EXPORT HResult DllUnregisterServer() {
    try {
        addin::UnregisterServer();
        return platform::kS_OK;
    } catch (...) {
        return platform::kSELFREG_E_CLASS;
    }
}

QUIRE_MODULE_EXPORT HResult DllGetClassObject(const platform::Guid* clsid,
                                              const platform::Guid* iid, void** ppv) {
    // Checked and cleared before the other tests, so each later refusal leaves null in the
    // caller's pointer.
    if (!ppv) return platform::kE_POINTER;
    *ppv = nullptr;
    if (!clsid || !iid) return platform::kE_POINTER;
    auto* factory = FactoryOf(*clsid);
    if (!factory) return platform::kCLASS_E_CLASSNOTAVAILABLE;
    // The pointer stored next is a platform::ClassFactory*, and the caller must cast it back to
    // exactly that type.
    if (!(*iid == platform::kIID_IClassFactory)) return platform::kE_NOINTERFACE;
    *ppv = factory;
    return platform::kS_OK;
}

QUIRE_MODULE_EXPORT HResult DllCanUnloadNow() {
    return State().InUse() ? platform::kS_FALSE : platform::kS_OK;
}

QUIRE_MODULE_EXPORT const platform::ModuleVersionInfo* DllGetVersionInfo() {
    static const platform::ModuleVersionInfo info{addin::kFileVersion.data(), true};
    return &info;
}

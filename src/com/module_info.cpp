#include "com/module_info.h"

#include <map>
#include <vector>

#include "com/ptr.h"
#include "com/variant_com.h"

namespace com {

HMODULE OwnModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

namespace {

std::wstring OwnModulePathWide() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(OwnModule(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

// The library and its type information stay for the life of the process: they are never
// released, so that nothing calls into oleaut32 while the module is being unloaded.
using InfoCache = std::map<std::vector<unsigned char>, Ptr<ITypeInfo>>;

std::vector<unsigned char> KeyOf(REFGUID guid) {
    return {reinterpret_cast<const unsigned char*>(&guid),
            reinterpret_cast<const unsigned char*>(&guid) + sizeof(GUID)};
}

}  // namespace

std::string OwnModulePath() {
    return FromWide(OwnModulePathWide().c_str());
}

ITypeLib* OwnTypeLib() {
    static Ptr<ITypeLib>* library = [] {
        auto* loaded = new Ptr<ITypeLib>;
        LoadTypeLibEx(OwnModulePathWide().c_str(), REGKIND_NONE, loaded->Put());
        return loaded;
    }();
    return library->Get();
}

ITypeInfo* OwnTypeInfo(REFGUID guid) {
    static auto* infos = new InfoCache;
    auto [it, added] = infos->try_emplace(KeyOf(guid));
    if (added)
        if (ITypeLib* library = OwnTypeLib()) library->GetTypeInfoOfGuid(guid, it->second.Put());
    return it->second.Get();
}

ITypeInfo* OwnInterfaceInfo(REFGUID guid) {
    static auto* infos = new InfoCache;
    auto [it, added] = infos->try_emplace(KeyOf(guid));
    if (!added) return it->second.Get();
    ITypeInfo* info = OwnTypeInfo(guid);
    HREFTYPE ref = 0;
    if (info && SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref)))
        info->GetRefTypeInfo(ref, it->second.Put());
    if (!it->second && info) it->second = Ptr<ITypeInfo>(info);
    return it->second.Get();
}

}  // namespace com

#include "com/module_info.h"

#include <map>
#include <vector>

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

}  // namespace

std::string OwnModulePath() {
    return FromWide(OwnModulePathWide().c_str());
}

ITypeLib* OwnTypeLib() {
    static ITypeLib* library = [] {
        ITypeLib* loaded = nullptr;
        if (FAILED(LoadTypeLibEx(OwnModulePathWide().c_str(), REGKIND_NONE, &loaded)))
            return static_cast<ITypeLib*>(nullptr);
        return loaded;
    }();
    return library;
}

ITypeInfo* OwnTypeInfo(REFGUID guid) {
    static std::map<std::vector<unsigned char>, ITypeInfo*> infos;
    std::vector<unsigned char> id(reinterpret_cast<const unsigned char*>(&guid),
                                  reinterpret_cast<const unsigned char*>(&guid) + sizeof(GUID));
    auto it = infos.find(id);
    if (it != infos.end()) return it->second;
    ITypeInfo* info = nullptr;
    if (ITypeLib* library = OwnTypeLib()) library->GetTypeInfoOfGuid(guid, &info);
    infos.emplace(id, info);
    return info;
}

ITypeInfo* OwnInterfaceInfo(REFGUID guid) {
    static std::map<std::vector<unsigned char>, ITypeInfo*> infos;
    std::vector<unsigned char> id(reinterpret_cast<const unsigned char*>(&guid),
                                  reinterpret_cast<const unsigned char*>(&guid) + sizeof(GUID));
    auto it = infos.find(id);
    if (it != infos.end()) return it->second;
    ITypeInfo* info = OwnTypeInfo(guid);
    ITypeInfo* vtable = nullptr;
    HREFTYPE ref = 0;
    if (info && SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref))) info->GetRefTypeInfo(ref, &vtable);
    if (!vtable && info) {
        vtable = info;
        vtable->AddRef();
    }
    infos.emplace(id, vtable);
    return vtable;
}

}  // namespace com

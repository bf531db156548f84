// QuireAdd.dll as a COM server: its class factories, its classes' interfaces, its type
// library and its resources, loaded the way a host loads it.
#include <gtest/gtest.h>

#include <ole2.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "com/variant_com.h"
#include "platform/module.h"
#include "resources/resources.h"

namespace {

// {08B6BB3C-DD4F-42EC-80E4-563FC30A01C4}, {BECA1338-8AF8-4BF9-829D-F7AF93A76264}
const CLSID kConnect = {
    0x08b6bb3c, 0xdd4f, 0x42ec, {0x80, 0xe4, 0x56, 0x3f, 0xc3, 0x0a, 0x01, 0xc4}};
const CLSID kDocQuire = {
    0xbeca1338, 0x8af8, 0x4bf9, {0x82, 0x9d, 0xf7, 0xaf, 0x93, 0xa7, 0x62, 0x64}};
const IID kConnectIid = {
    0x09186929, 0xa3b2, 0x48e7, {0x95, 0x22, 0x3f, 0x15, 0x34, 0x86, 0x3b, 0xe8}};
const IID kDocIid = {0xcb63ec95, 0x792d, 0x4c40, {0xbf, 0xd7, 0xde, 0xf7, 0x3b, 0x9b, 0xc4, 0xb8}};
const IID kDocPreviousIid = {
    0xbe6ad38a, 0xf1d7, 0x40db, {0xbc, 0x2d, 0x70, 0xe3, 0x6b, 0xfb, 0x17, 0x0b}};
const IID kExtensibilityIid = {
    0xb65ad801, 0xabaf, 0x11d0, {0xbb, 0x8b, 0x00, 0xa0, 0xc9, 0x0f, 0x27, 0x44}};
const GUID kLibId = {0xdcc70736, 0x055b, 0x416c, {0x95, 0x8f, 0x45, 0x72, 0xfe, 0xa8, 0x05, 0x7d}};

// The DLL is looked for beside the test program. The + 1 keeps the separator: C:\t\tests.exe gives
// C:\t\QuireAdd.dll. Without a separator, npos + 1 wraps to 0 and the bare file name is left.
std::wstring DllPath() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"QuireAdd.dll";
}

// The DLL is loaded by path and entered through its two exports, so the classes are reached
// without a lookup in the registry. A test must release its interfaces before TearDown, because
// FreeLibrary can unmap the code their vtables point into.
class Server : public ::testing::Test {
  protected:
    void SetUp() override {
        // S_FALSE, for a thread whose apartment is already initialized, passes too. It needs its
        // own CoUninitialize just as S_OK does.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        module = LoadLibraryW(DllPath().c_str());
        ASSERT_NE(module, nullptr) << GetLastError();
        // The step through void* keeps the compiler from warning about a cast between unrelated
        // function types. decltype takes the target signature from the member, so the two cannot
        // drift apart.
        getClassObject = reinterpret_cast<decltype(getClassObject)>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        canUnloadNow = reinterpret_cast<decltype(canUnloadNow)>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnloadNow, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so the module can
        // still be null here.
        if (module) FreeLibrary(module);
        CoUninitialize();
    }

    // Does by hand what CoCreateInstance does: get the factory, make the object, drop the factory.
    // The caller owns the one reference returned, or gets null with the failure already recorded.
    // The pointer is really of the interface iid names, so a static_cast to IDispatch is right
    // only when IID_IDispatch was asked for.
    IUnknown* Create(REFCLSID clsid, REFIID iid) {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
                  S_OK);
        if (!factory) return nullptr;
        IUnknown* object = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(&object)), S_OK);
        factory->Release();
        return object;
    }

    // The HRESULT is not looked at: a name that is not found shows as DISPID_UNKNOWN, which is -1.
    // The name is copied because GetIDsOfNames takes pointers to non-const text.
    static DISPID IdOf(IDispatch* dispatch, const wchar_t* name) {
        std::wstring copy = name;
        LPOLESTR names[] = {copy.data()};
        DISPID id = DISPID_UNKNOWN;
        dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
        return id;
    }

    HMODULE module = nullptr;
    HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(STDAPICALLTYPE* canUnloadNow)() = nullptr;
};

TEST_F(Server, FactoriesMakeBothClassesAndRefuseOthers) {
    // Starts as a non-null dummy, so the null check below proves that the refused call cleared it.
    void* out = reinterpret_cast<void*>(1);
    // The library's GUID stands in for a class id the module does not serve.
    EXPECT_EQ(getClassObject(kLibId, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(getClassObject(kConnect, IID_IDispatch, &out), E_NOINTERFACE);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kConnect, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    IUnknown* outer = factory;  // any non-null outer unknown asks for aggregation
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    factory->Release();

    // Each class is asked for its own interfaces and for one that belongs to the other class,
    // which it must refuse. The docQuire class has to answer the previous interface id as well as
    // the current one, so clients built against either can connect.
    struct Case {
        const CLSID& clsid;
        const IID& iid;
        bool answers;
    } cases[] = {
        {kConnect, IID_IDispatch, true},     {kConnect, kConnectIid, true},
        {kConnect, kExtensibilityIid, true}, {kConnect, kDocIid, false},
        {kDocQuire, IID_IDispatch, true},    {kDocQuire, kDocIid, true},
        {kDocQuire, kDocPreviousIid, true},  {kDocQuire, kExtensibilityIid, false},
    };
    for (const auto& c : cases) {
        IUnknown* object = Create(c.clsid, IID_IUnknown);
        ASSERT_NE(object, nullptr);
        void* part = nullptr;
        EXPECT_EQ(SUCCEEDED(object->QueryInterface(c.iid, &part)), c.answers)
            << c.clsid.Data1 << " " << c.iid.Data1;
        // The cast holds for whichever interface came back, since a COM interface's vtable begins
        // with the three methods of IUnknown.
        if (part) static_cast<IUnknown*>(part)->Release();
        object->Release();
    }
}

TEST_F(Server, ConnectAnswersItsMembersByTheTypeLibrarysNames) {
    auto* connect = static_cast<IDispatch*>(Create(kConnect, IID_IDispatch));
    ASSERT_NE(connect, nullptr);
    const wchar_t* members[] = {L"PrjHandler", L"CmpHandler",  L"CtlHandler",     L"MenuHandler",
                                L"Show",       L"NonModalApp", L"AddToCommandBar"};
    // The array is in dispatch id order, starting at 1: NonModalApp is at index 5 and must have id
    // 6. Clients may store these ids when they are compiled, so reordering members would break
    // them.
    for (DISPID i = 0; i < 7; ++i) EXPECT_EQ(IdOf(connect, members[i]), i + 1) << members[i];
    // Names are matched without regard to letter case, as Automation requires.
    EXPECT_EQ(IdOf(connect, L"nonmodalapp"), 6);
    EXPECT_EQ(IdOf(connect, L"NoSuchMember"), DISPID_UNKNOWN);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    com::VariantHolder result;
    // Both flags are set because a late-bound VB caller cannot tell from the syntax whether it
    // reads a property or calls a method. The server has to accept the pair.
    ASSERT_EQ(connect->Invoke(6, IID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none,
                              &result.v, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(V_VT(&result.v), VT_BOOL);
    EXPECT_EQ(V_BOOL(&result.v), VARIANT_TRUE);

    // A handler that holds nothing reads as Nothing.
    com::VariantHolder handler;
    ASSERT_EQ(connect->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none,
                              &handler.v, nullptr, nullptr),
              S_OK);
    // Nothing is an object variant with a null pointer, which differs from an empty variant.
    EXPECT_EQ(V_VT(&handler.v), VT_DISPATCH);
    EXPECT_EQ(V_DISPATCH(&handler.v), nullptr);

    // NonModalApp is read-only: VB's error 383 comes back in the EXCEPINFO.
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BOOL;
    V_BOOL(&value) = VARIANT_FALSE;
    // A property put passes the new value as a named argument with this reserved id, hence one
    // argument and one named argument in the DISPPARAMS.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &put, 1, 1};
    EXCEPINFO info{};
    EXPECT_EQ(
        connect->Invoke(6, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, &info, nullptr),
        DISP_E_EXCEPTION);
    // The VB error number sits in the low word: 383 is 0x17F, so the scode is 0x800A017F.
    EXPECT_EQ(static_cast<std::uint32_t>(info.scode), 0x800A0000u | 383u);
    // On DISP_E_EXCEPTION the strings in the EXCEPINFO belong to the caller.
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    connect->Release();
}

TEST_F(Server, TheTypeLibraryDescribesTheComponent) {
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads the library without registering it, so this test leaves the registry as
    // it was.
    ASSERT_EQ(LoadTypeLibEx(DllPath().c_str(), REGKIND_NONE, &library), S_OK);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, kLibId));
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 1);
    library->ReleaseTLibAttr(attr);
    BSTR name = nullptr, doc = nullptr;
    library->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
    EXPECT_EQ(com::FromBstr(name), "QuireAddin");
    EXPECT_EQ(com::FromBstr(doc), "Quire AddIn");
    SysFreeString(name);
    SysFreeString(doc);

    // The IDE calls IDTExtensibility2 through its vtable: the methods in their published
    // order, after IDispatch's seven.
    ITypeInfo* dual = nullptr;
    ASSERT_EQ(library->GetTypeInfoOfGuid(kExtensibilityIid, &dual), S_OK);
    HREFTYPE vtableSide = 0;
    ITypeInfo* info = nullptr;
    // Looked up by GUID, a dual interface gives its dispatch side. Index -1 asks that side for the
    // reference to its vtable side, where the function offsets can be read.
    ASSERT_EQ(dual->GetRefTypeOfImplType(-1, &vtableSide), S_OK);
    ASSERT_EQ(dual->GetRefTypeInfo(vtableSide, &info), S_OK);
    dual->Release();
    const char* order[] = {"OnConnection", "OnDisconnection", "OnAddInsUpdate", "OnStartupComplete",
                           "OnBeginShutdown"};
    for (UINT i = 0; i < 5; ++i) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
        BSTR fname = nullptr;
        UINT found = 0;
        info->GetNames(f->memid, &fname, 1, &found);
        EXPECT_EQ(com::FromBstr(fname), order[i]);
        // oVft is an offset in bytes. OnConnection follows seven inherited slots, so it is at 7 *
        // 8 = 56 in a 64-bit build and at 28 in a 32-bit one; OnBeginShutdown is at 88 or 44.
        EXPECT_EQ(f->oVft, static_cast<SHORT>((7 + i) * sizeof(void*)));
        SysFreeString(fname);
        info->ReleaseFuncDesc(f);
    }
    info->Release();

    struct Case {
        const GUID& guid;
        const char* name;
    } types[] = {{kConnect, "Connect"},
                 {kDocQuire, "docQuire"},
                 {kConnectIid, "_Connect"},
                 {kDocIid, "_docQuire"},
                 {kDocPreviousIid, "_docQuirePrevious"}};
    for (const auto& t : types) {
        ITypeInfo* type = nullptr;
        ASSERT_EQ(library->GetTypeInfoOfGuid(t.guid, &type), S_OK) << t.name;
        BSTR tname = nullptr;
        // MEMBERID_NIL asks for the name of the type, not of one of its members.
        type->GetDocumentation(MEMBERID_NIL, &tname, nullptr, nullptr, nullptr);
        EXPECT_EQ(com::FromBstr(tname), t.name);
        SysFreeString(tname);
        type->Release();
    }
    library->Release();
}

TEST_F(Server, ResourcesAreTheComponentsOwn) {
    char text[64];
    // LoadStringA returns the length copied, so 0 means that the string is missing. The text must
    // then match what the resources module gives for the same id.
    ASSERT_GT(LoadStringA(module, 10, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), resources::LoadResString(10));
    ASSERT_GT(LoadStringA(module, 200, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), resources::LoadResString(200));

    // Bitmap 101 is the .bmp file without its 14-byte file header.
    HRSRC bitmap = FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(2) /*RT_BITMAP*/);
    ASSERT_NE(bitmap, nullptr);
    auto file = resources::LoadResPicture(101);
    ASSERT_EQ(SizeofResource(module, bitmap), file.size() - 14);
    // The pointer leads into the loaded module. It needs no free but is valid only while the DLL
    // stays loaded.
    const void* bits = LockResource(LoadResource(module, bitmap));
    EXPECT_EQ(std::memcmp(bits, file.data() + 14, file.size() - 14), 0);
    HBITMAP loaded = LoadBitmapW(module, MAKEINTRESOURCEW(101));
    ASSERT_NE(loaded, nullptr);
    BITMAP size{};
    GetObjectW(loaded, sizeof size, &size);
    EXPECT_EQ(size.bmWidth, 16);
    EXPECT_EQ(size.bmHeight, 15);
    DeleteObject(loaded);

    // The ids run from 300 to 308 without a gap. The icons are loaded without LR_SHARED, so each
    // handle is the test's to destroy.
    for (int i = 0; i < 9; ++i) {
        HICON icon = static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(300 + i), IMAGE_ICON, 16, 16, 0));
        ASSERT_NE(icon, nullptr) << i;
        DestroyIcon(icon);
    }

    wchar_t path[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    DWORD handle = 0;
    // A file without version information gives size 0, which the check for an empty vector catches
    // before the buffer is used.
    std::vector<char> version(GetFileVersionInfoSizeW(path, &handle));
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(version.size()), version.data()));
    void* value = nullptr;
    UINT length = 0;
    // The value returned points into the version buffer, so the vector has to outlive it and
    // nothing is freed.
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\FileVersion", &value,
                               &length));
    EXPECT_EQ(com::FromWide(static_cast<wchar_t*>(value)), "1.00");
    // The entry marks a DLL as able to register itself by being there, so its text is not
    // compared.
    EXPECT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\OLESelfRegister",
                               &value, &length));
}

TEST_F(Server, TheModuleMayUnloadOnlyWhenNothingOfItsIsHeld) {
    // The fixture's own LoadLibrary does not count as use: the answer covers objects and locks,
    // not module handles.
    EXPECT_EQ(canUnloadNow(), S_OK);
    IUnknown* document = Create(kDocQuire, IID_IDispatch);
    // Create has already released the factory, so it is the document alone that holds the module
    // here.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    document->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);

    IClassFactory* factory = nullptr;
    getClassObject(kConnect, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    factory->LockServer(TRUE);
    factory->Release();
    // The factory pointer is released by now, so S_FALSE must come from the lock.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    getClassObject(kConnect, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // Unlocking through a newly fetched factory pointer has to work, because the lock counts for
    // the module and not for the pointer it was taken through.
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

}  // namespace

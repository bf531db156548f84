// Run by registration.sh between regsvr32 and regsvr32 /u: the classes as a host finds them,
// through the registry.
#include <gtest/gtest.h>

#include <ole2.h>
#include <windows.h>

#include "com/variant_com.h"

namespace {

// The ids are spelled out here, so a library or interface id that changes in the component shows
// up as a failed lookup instead of following along silently.
const GUID kLibId = {0xdcc70736, 0x055b, 0x416c, {0x95, 0x8f, 0x45, 0x72, 0xfe, 0xa8, 0x05, 0x7d}};
const IID kExtensibilityIid = {
    0xb65ad801, 0xabaf, 0x11d0, {0xbb, 0x8b, 0x00, 0xa0, 0xc9, 0x0f, 0x27, 0x44}};

class Registered : public ::testing::Test {
  protected:
    // S_OK and not S_FALSE is demanded: the thread must not have an apartment yet, so the
    // CoUninitialize in TearDown really closes COM after the test.
    void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(Registered, ClassesAreCreatedByProgIdAndTheModuleUnloadsWhenReleased) {
    for (const wchar_t* progId : {L"QuireAddin.Connect", L"QuireAddin.docQuire"}) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << com::FromWide(progId);
        IDispatch* object = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        // GetModuleHandleW takes no reference on the module, so asking here does not itself keep
        // the DLL loaded for the check at the end of the loop.
        EXPECT_NE(GetModuleHandleW(L"QuireAdd.dll"), nullptr);
        // The object's own type information comes from the registered library.
        UINT count = 0;
        EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
        object->Release();
        // A delay of zero lets COM unload at once a DLL whose DllCanUnloadNow answers S_OK. With
        // the default delay the module could still be mapped when the next line looks for it.
        CoFreeUnusedLibrariesEx(0, 0);
        EXPECT_EQ(GetModuleHandleW(L"QuireAdd.dll"), nullptr) << com::FromWide(progId);
    }
}

TEST_F(Registered, ConnectAnswersTheIdesConnectionInterface) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(L"QuireAddin.Connect", &clsid), S_OK);
    IUnknown* connect = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kExtensibilityIid,
                               reinterpret_cast<void**>(&connect)),
              S_OK);
    connect->Release();
}

TEST_F(Registered, TheTypeLibraryLoadsFromItsRegistration) {
    ITypeLib* library = nullptr;
    ASSERT_EQ(LoadRegTypeLib(kLibId, 1, 1, 0, &library), S_OK);
    BSTR name = nullptr;
    // Index -1 names the library itself, not one of its types.
    library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr);
    EXPECT_EQ(com::FromBstr(name), "QuireAddin");
    SysFreeString(name);
    library->Release();
}

}  // namespace

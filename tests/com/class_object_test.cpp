// The add-in's own classes as VB's class objects are, seen from a client: they name their
// class (IProvideClassInfo, and TypeName's reading of GetTypeInfo), a read of a write-only
// property is error 394 whatever the call's flags, and an error reaches the caller both in
// the EXCEPINFO and as the thread's error object.
#include <gtest/gtest.h>

#include <ocidl.h>
#include <ole2.h>
#include <windows.h>

#include <string>

#include "com/ptr.h"
#include "com/variant_com.h"

namespace {

// {08B6BB3C-DD4F-42EC-80E4-563FC30A01C4}, {BECA1338-8AF8-4BF9-829D-F7AF93A76264}
const CLSID kConnect = {
    0x08b6bb3c, 0xdd4f, 0x42ec, {0x80, 0xe4, 0x56, 0x3f, 0xc3, 0x0a, 0x01, 0xc4}};
// The tests pass these ids straight to the DLL's own DllGetClassObject, so the classes need not be
// registered on the machine.
const CLSID kDocQuire = {
    0xbeca1338, 0x8af8, 0x4bf9, {0x82, 0x9d, 0xf7, 0xaf, 0x93, 0xa7, 0x62, 0x64}};
const IID kConnectIid = {
    0x09186929, 0xa3b2, 0x48e7, {0x95, 0x22, 0x3f, 0x15, 0x34, 0x86, 0x3b, 0xe8}};
const IID kDocIid = {0xcb63ec95, 0x792d, 0x4c40, {0xbf, 0xd7, 0xde, 0xf7, 0x3b, 0x9b, 0xc4, 0xb8}};

// Loads the add-in DLL anew for each test. Objects must be released before TearDown unloads the
// DLL that holds their code; the tests keep them in local variables, which end with the test body.
class ClassObject : public ::testing::Test {
  protected:
    void SetUp() override {
        // SUCCEEDED also accepts S_FALSE, the answer when COM is already initialised on this
        // thread. That call counts too and needs its own CoUninitialize.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        wchar_t self[MAX_PATH];
        std::wstring path(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
        // Keeps the test program's folder with its separator: "C:\t\a.exe" gives
        // "C:\t\QuireAdd.dll". Without a separator npos + 1 wraps to 0, which leaves the bare DLL
        // name.
        path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"QuireAdd.dll";
        module = LoadLibraryW(path.c_str());
        ASSERT_NE(module, nullptr) << GetLastError();
        getClassObject = reinterpret_cast<decltype(getClassObject)>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        ASSERT_NE(getClassObject, nullptr);
    }
    void TearDown() override {
        // googletest runs TearDown even after a fatal failure in SetUp, so the module may still be
        // null here.
        if (module) FreeLibrary(module);
        CoUninitialize();
    }

    // Returns a null pointer when either the factory or the object cannot be had, so each caller
    // asserts the result before using it.
    com::Ptr<IDispatch> Create(REFCLSID clsid) {
        com::Ptr<IClassFactory> factory;
        com::Ptr<IDispatch> object;
        if (SUCCEEDED(getClassObject(clsid, IID_IClassFactory, factory.PutVoid())))
            factory->CreateInstance(nullptr, IID_IDispatch, object.PutVoid());
        return object;
    }

    // MEMBERID_NIL asks for the name of the type itself rather than of a member. A null or failing
    // type info gives "?", which shows up as a mismatch in the comparison instead of a crash.
    static std::wstring NameOf(ITypeInfo* info) {
        BSTR name = nullptr;
        if (!info || FAILED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
            return L"?";
        std::wstring out(name, SysStringLen(name));
        SysFreeString(name);
        return out;
    }

    HMODULE module = nullptr;
    HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
};

TEST_F(ClassObject, EachClassNamesItselfAndItsInterfaceKeepsItsMembers) {
    struct Case {
        const CLSID& clsid;
        const IID& iid;
        const wchar_t* name;
        const wchar_t* member;
    } cases[] = {{kConnect, kConnectIid, L"Connect", L"NonModalApp"},
                 {kDocQuire, kDocIid, L"docQuire", L"Enabled"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        com::Ptr<IDispatch> object = Create(c.clsid);
        ASSERT_TRUE(object);

        auto provider = com::Query<IProvideClassInfo2>(object);
        ASSERT_TRUE(provider);
        EXPECT_TRUE(com::Query<IProvideClassInfo>(object));
        com::Ptr<ITypeInfo> classInfo;
        ASSERT_EQ(provider->GetClassInfo(classInfo.Put()), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(classInfo->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_COCLASS);
        EXPECT_TRUE(IsEqualGUID(attr->guid, c.clsid));
        // The TYPEATTR belongs to the type info and must go back to the one that gave it, after
        // the last read of its fields.
        classInfo->ReleaseTypeAttr(attr);
        EXPECT_EQ(NameOf(classInfo.Get()), c.name);
        // Neither class has events: no default source interface to name.
        GUID source = IID_IDispatch;
        // source was preset to a real id, so the GUID_NULL found afterwards proves that the
        // failing call cleared it.
        EXPECT_EQ(provider->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), E_FAIL);
        EXPECT_TRUE(IsEqualGUID(source, GUID_NULL));
        EXPECT_EQ(provider->GetGUID(0x12345, &source), E_INVALIDARG);

        // What GetTypeInfo gives is the class's interface under the class's name.
        com::Ptr<ITypeInfo> info;
        ASSERT_EQ(object->GetTypeInfo(0, 0, info.Put()), S_OK);
        EXPECT_EQ(NameOf(info.Get()), c.name);
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        // GetClassInfo describes the coclass, GetTypeInfo the dispatch interface. The two carry
        // the same name but differ in kind and GUID.
        EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
        EXPECT_TRUE(IsEqualGUID(attr->guid, c.iid));
        EXPECT_GT(attr->cFuncs, 0);
        info->ReleaseTypeAttr(attr);
        // GetIDsOfNames takes pointers to writable text, hence a copy of the constant.
        std::wstring member = c.member;
        LPOLESTR names[] = {member.data()};
        MEMBERID id = DISPID_UNKNOWN;
        EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
        EXPECT_NE(id, DISPID_UNKNOWN);
    }
}

// The error a call left as the thread's error object, or "" when it left none.
std::wstring ErrorObjectDescription(std::wstring* source = nullptr) {
    // GetErrorInfo hands over the thread's error object and clears it, so a second call without a
    // new error gives "". Description and source must therefore be read from the same object,
    // which is why the source is an optional output here.
    com::Ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return L"";
    BSTR text = nullptr;
    info->GetDescription(&text);
    std::wstring out(text ? text : L"");
    SysFreeString(text);
    if (source) {
        info->GetSource(&text);
        *source = text ? text : L"";
        SysFreeString(text);
    }
    return out;
}

TEST_F(ClassObject, ReadingAWriteOnlyPropertyIs394WhateverTheFlags) {
    com::Ptr<IDispatch> document = Create(kDocQuire);
    ASSERT_TRUE(document);
    // Late-bound callers may not know whether a name is a property or a method and then pass both
    // flags, so the refusal must not depend on the exact combination.
    const WORD flags[] = {DISPATCH_PROPERTYGET, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                          DISPATCH_METHOD};
    for (DISPID member : {1, 2}) {  // Enabled, CurrentWizard
        for (WORD flag : flags) {
            SCOPED_TRACE(testing::Message() << "member " << member << ", flags " << flag);
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            com::VariantHolder result;
            EXCEPINFO info{};
            ASSERT_EQ(document->Invoke(member, IID_NULL, 0, flag, &none, &result.v, &info, nullptr),
                      DISP_E_EXCEPTION);
            // A Visual Basic error number travels in the low word of the HRESULT: 394 is 0x18A,
            // which makes 0x800A018A.
            EXPECT_EQ(static_cast<std::uint32_t>(info.scode), 0x800A0000u | 394u);
            EXPECT_STREQ(info.bstrDescription, L"Property is write-only");
            // The caller owns the strings in EXCEPINFO, and each round fills a fresh one, so they
            // are freed inside the loop.
            SysFreeString(info.bstrDescription);
            SysFreeString(info.bstrSource);
            SysFreeString(info.bstrHelpFile);
        }
    }
    // The put is still taken.
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BOOL;
    V_BOOL(&value) = VARIANT_TRUE;
    // A property put passes its new value as a named argument with this id, so both counts in
    // params are 1.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &put, 1, 1};
    EXPECT_EQ(
        document->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
        S_OK);
}

TEST_F(ClassObject, ErrorsReachTheCallerAsTheThreadsErrorObjectToo) {
    com::Ptr<IDispatch> document = Create(kDocQuire);
    ASSERT_TRUE(document);
    auto support = com::Query<ISupportErrorInfo>(document);
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(kDocIid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IPersist), S_FALSE);

    // A caller that passes no EXCEPINFO still learns the description and the source.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    com::VariantHolder result;
    ASSERT_EQ(
        document->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result.v, nullptr, nullptr),
        DISP_E_EXCEPTION);
    std::wstring source;
    EXPECT_EQ(ErrorObjectDescription(&source), L"Property is write-only");
    EXPECT_EQ(source, L"QuireAddin");

    // A call that succeeds leaves no error object behind, not even an earlier one.
    SetErrorInfo(0, nullptr);
    ASSERT_EQ(
        document->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result.v, nullptr, nullptr),
        DISP_E_EXCEPTION);
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BOOL;
    V_BOOL(&value) = VARIANT_FALSE;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &put, 1, 1};
    ASSERT_EQ(
        document->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(ErrorObjectDescription(), L"");

    // Connect's errors too: its read-only NonModalApp refused a put, 383.
    com::Ptr<IDispatch> connect = Create(kConnect);
    ASSERT_TRUE(connect);
    // params still holds the VT_BOOL put from above; here it goes to a member that refuses it.
    ASSERT_EQ(
        connect->Invoke(6, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
        DISP_E_EXCEPTION);
    EXPECT_NE(ErrorObjectDescription(), L"");
}

}  // namespace

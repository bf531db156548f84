// The test host's object model as any COM client sees it: the command bars with Office's
// identifiers and the Standard bar second, arguments coerced and refused by OLE Automation's
// ITypeInfo::Invoke, errors as exceptions with VB's numbers, and event sources that name
// their class and its default source through IProvideClassInfo.
#include <gtest/gtest.h>
#include <windows.h>

#include <ocidl.h>

#include <string>

#include "com/dispatch.h"
#include "com/ptr.h"
#include "com/variant_com.h"
#include "comhost/HostModel_h.h"
#include "comhost/model_dispatch.h"
#include "host/ide/ide.h"
#include "platform/vbide.h"

namespace {

using platform::Ref;

// Spelled out here and not taken from HostModel_h.h, so the tests hold the host to these values
// rather than to its own declarations.
constexpr IID kOfficeCommandBars = {0x000C0302, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kOfficeCommandBar = {0x000C0304, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kOfficeCommandBarControl = {0x000C0308, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kOfficeCommandBarButton = {0x000C030E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class HostObjects : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { comhost::InstallModelExports(nullptr); }
    // S_FALSE would mean that COM is already initialized on this thread, as after a TearDown that
    // did not balance it. The COM pointers a test keeps in its body are released before
    // CoUninitialize; ide, a member, outlives TearDown.
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override { CoUninitialize(); }

    static host::Ide::Options NoModules() {
        host::Ide::Options options;
        options.moduleDirectory = std::filesystem::path();
        return options;
    }

    // Export hands out a reference that the caller owns, and Adopt takes it over without another
    // AddRef, so the returned Ptr's release is the one that gives it back.
    static com::Ptr<IDispatch> Out(const Ref<platform::Object>& object) {
        return com::Ptr<IDispatch>::Adopt(com::Export(object));
    }

    // A raw call, as a client that reads no type information makes it.
    static HRESULT Call(IDispatch* object, DISPID id, WORD flags, VARIANT* args, UINT count,
                        VARIANT* result, EXCEPINFO* excepInfo = nullptr, UINT* argError = nullptr) {
        // OLE Automation wants the new value of a property put as an argument named
        // DISPID_PROPERTYPUT, so a put names args[0] and other calls name nothing. DISPPARAMS
        // holds arguments in reverse order; the calls here pass at most one.
        DISPID put = DISPID_PROPERTYPUT;
        const bool isPut = (flags & DISPATCH_PROPERTYPUT) != 0;
        DISPPARAMS params{args, isPut ? &put : nullptr, count, isPut ? 1u : 0u};
        return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excepInfo,
                              argError);
    }

    // GetIDsOfNames takes writable strings, hence the copy. A failed lookup is reported without
    // ending the test; an unknown name gives DISPID_UNKNOWN (-1), which matches none of the
    // expected ids.
    static DISPID IdOf(IDispatch* object, const wchar_t* name) {
        std::wstring text(name);
        LPOLESTR names[] = {text.data()};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK)
            << com::FromWide(name);
        return id;
    }

    host::Ide ide{NoModules()};
};

TEST_F(HostObjects, TheCommandBarsKeepOfficesIdentifiersAndTheStandardBarIsTheSecond) {
    auto bars = Out(ide.Vbe()->GetCommandBars());
    ASSERT_TRUE(bars);
    com::Ptr<IUnknown> answer;
    EXPECT_EQ(bars->QueryInterface(kOfficeCommandBars, answer.PutVoid()), S_OK);
    // Early-bound clients carry the id in their own code and do not look the name up, so the
    // number itself has to match.
    EXPECT_EQ(IdOf(bars.Get(), L"Count"), 0x60030003);

    com::VariantHolder index, bar;
    V_VT(&index.v) = VT_I4;
    V_I4(&index.v) = 2;
    // DISPID_VALUE is the default member: this is what bars(2) does in VB.
    ASSERT_EQ(Call(bars.Get(), DISPID_VALUE, DISPATCH_PROPERTYGET, &index.v, 1, &bar.v), S_OK);
    ASSERT_EQ(V_VT(&bar.v), VT_DISPATCH);
    EXPECT_EQ(V_DISPATCH(&bar.v)->QueryInterface(kOfficeCommandBar, answer.PutVoid()), S_OK);
    com::VariantHolder name;
    ASSERT_EQ(Call(V_DISPATCH(&bar.v), 0x6004000E, DISPATCH_PROPERTYGET, nullptr, 0, &name.v),
              S_OK);
    EXPECT_EQ(com::FromBstr(V_BSTR(&name.v)), "Standard");

    // A button is a CommandBarButton, and a CommandBarControl through it.
    auto button = Out(ide.Vbe()->GetCommandBars()->Item(platform::Variant(2))->Controls()->Item(1));
    EXPECT_EQ(button->QueryInterface(kOfficeCommandBarButton, answer.PutVoid()), S_OK);
    EXPECT_EQ(button->QueryInterface(kOfficeCommandBarControl, answer.PutVoid()), S_OK);
    EXPECT_EQ(IdOf(button.Get(), L"PasteFace"), 0x60050005);
}

TEST_F(HostObjects, ArgumentsAreCoercedAndRefusedByOleAutomation) {
    auto bar = Out(ide.Vbe()->GetCommandBars()->Item(platform::Variant(3)));
    const DISPID visible = IdOf(bar.Get(), L"Visible");
    // The rows run against one bar and build on each other, so their order matters: -1 gives True,
    // "False" turns it off, "1" turns it on again, and the refused "maybe" must find it still on.
    // Right after the second row, "maybe" would have to expect false.
    struct Case {
        VARTYPE type;
        const wchar_t* text;
        short number;
        HRESULT hr;
        bool after;
    } cases[] = {
        {VT_I2, nullptr, -1, S_OK, true},
        {VT_BSTR, L"False", 0, S_OK, false},
        {VT_BSTR, L"1", 0, S_OK, true},
        {VT_BSTR, L"maybe", 0, DISP_E_TYPEMISMATCH, true},  // refused: Visible stays
    };
    for (const auto& c : cases) {
        com::VariantHolder value;
        V_VT(&value.v) = c.type;
        if (c.type == VT_BSTR)
            V_BSTR(&value.v) = SysAllocString(c.text);
        else
            V_I2(&value.v) = c.number;
        EXPECT_EQ(Call(bar.Get(), visible, DISPATCH_PROPERTYPUT, &value.v, 1, nullptr), c.hr);
        com::VariantHolder now;
        ASSERT_EQ(Call(bar.Get(), visible, DISPATCH_PROPERTYGET, nullptr, 0, &now.v), S_OK);
        ASSERT_EQ(V_VT(&now.v), VT_BOOL);
        // VARIANT_TRUE is -1, not 1, so the comparison is with VARIANT_FALSE.
        EXPECT_EQ(V_BOOL(&now.v) != VARIANT_FALSE, c.after);
    }
}

TEST_F(HostObjects, ErrorsArriveAsExceptionsWithVbsNumberAndDescription) {
    auto projects = Out(ide.Vbe()->GetVBProjects());
    com::VariantHolder name, result;
    V_VT(&name.v) = VT_BSTR;
    V_BSTR(&name.v) = SysAllocString(L"NoSuchProject");
    EXCEPINFO info{};
    // A failure inside the member comes back as DISP_E_EXCEPTION, with number and text in
    // EXCEPINFO rather than in the HRESULT; ErrorOfCall turns them into the error that the checks
    // read.
    ASSERT_EQ(Call(projects.Get(), DISPID_VALUE, DISPATCH_METHOD, &name.v, 1, &result.v, &info),
              DISP_E_EXCEPTION);
    const auto error = com::ErrorOfCall(DISP_E_EXCEPTION, info);
    EXPECT_EQ(error.Number(), platform::kErrSubscriptOutOfRange);
    EXPECT_EQ(error.Description(), "Subscript out of range");
}

TEST_F(HostObjects, EventSourcesNameTheirClassAndItsDefaultSource) {
    auto events = ide.Vbe()->GetEvents();
    auto button = ide.Vbe()->GetCommandBars()->Item(platform::Variant(2))->Controls()->Item(1);
    // Each row keeps a Ref to its source, so the objects live as long as the table. In the last
    // row class and source differ in name: CommandBarEvents goes with
    // _dispCommandBarControlEvents.
    struct Case {
        Ref<platform::Object> source;
        const IID* clsid;
        const IID* events;
    } cases[] = {
        {events->GetVBProjectsEvents(), &CLSID_VBProjectsEvents, &DIID__dispVBProjectsEvents},
        {events->GetVBComponentsEvents(nullptr), &CLSID_VBComponentsEvents,
         &DIID__dispVBComponentsEvents},
        {events->GetVBControlsEvents(nullptr, nullptr), &CLSID_VBControlsEvents,
         &DIID__dispVBControlsEvents},
        {events->GetCommandBarEvents(button), &CLSID_CommandBarEvents,
         &DIID__dispCommandBarControlEvents},
    };
    for (const auto& c : cases) {
        auto source = Out(c.source);
        auto provide = com::Query<IProvideClassInfo>(source);
        ASSERT_TRUE(provide);
        com::Ptr<ITypeInfo> cls;
        ASSERT_EQ(provide->GetClassInfo(cls.Put()), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(cls->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_COCLASS);
        EXPECT_TRUE(IsEqualGUID(attr->guid, *c.clsid));
        // Stays all zero when no interface of the class qualifies, and the comparison after the
        // loop then fails.
        GUID defaultSource{};
        for (UINT i = 0; i < attr->cImplTypes; ++i) {
            INT flags = 0;
            HREFTYPE ref = 0;
            com::Ptr<ITypeInfo> implemented;
            TYPEATTR* implAttr = nullptr;
            // The order of the chain matters: later calls use what earlier ones filled in, and a
            // failure skips the entry. The flags must be exactly default and source, 1 | 2 = 3, so
            // a default interface that the class implements itself (1) or a source that is not the
            // default (2) is passed over.
            if (SUCCEEDED(cls->GetImplTypeFlags(i, &flags)) &&
                flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE) &&
                SUCCEEDED(cls->GetRefTypeOfImplType(i, &ref)) &&
                SUCCEEDED(cls->GetRefTypeInfo(ref, implemented.Put())) &&
                SUCCEEDED(implemented->GetTypeAttr(&implAttr))) {
                defaultSource = implAttr->guid;
                implemented->ReleaseTypeAttr(implAttr);
            }
        }
        cls->ReleaseTypeAttr(attr);
        EXPECT_TRUE(IsEqualGUID(defaultSource, *c.events));
        // ... and that is the interface its connection point offers.
        auto container = com::Query<IConnectionPointContainer>(source);
        ASSERT_TRUE(container);
        com::Ptr<IConnectionPoint> point;
        // A client that learned the IID from the class information connects with it here, so a
        // source that described one interface and offered another would fail.
        EXPECT_EQ(container->FindConnectionPoint(*c.events, point.Put()), S_OK);
    }
}

}  // namespace

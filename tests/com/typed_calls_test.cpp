// The add-in's calls on objects of the IDE's typed object model (the test host's type library):
// arguments go as the members declare them, by value or as a variable of the declared type,
// and OLE Automation's ITypeInfo::Invoke coerces or refuses them; an object that arrives
// where no member declares its interface is adapted by what it answers, not by its name.
#include <gtest/gtest.h>

#include <oaidl.h>

#include <string>
#include <vector>

#include "com/adaptors.h"
#include "com/dispatch.h"
#include "com/ptr.h"
#include "com/unknown.h"
#include "com/variant_com.h"
#include "platform/vbide.h"

using platform::CallKind;
using platform::Ref;
using platform::Variant;

namespace {

com::Ptr<ITypeLib> HostLibrary() {
    com::Ptr<ITypeLib> library;
    std::wstring path = std::wstring(L"" QUIRE_BIN_DIR_W) + L"/quire-comhost.exe";
    LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put());
    return library;
}

// The host library's interface of that name: its dispatch side, and its vtable side, which
// ITypeInfo::Invoke calls through.
struct Described {
    com::Ptr<ITypeInfo> dispatch, vtable;
};
Described Interface(const wchar_t* name) {
    Described out;
    auto library = HostLibrary();
    if (!library) return out;
    for (UINT i = 0; i < library->GetTypeInfoCount() && !out.dispatch; ++i) {
        BSTR found = nullptr;
        if (SUCCEEDED(library->GetDocumentation(static_cast<INT>(i), &found, nullptr, nullptr,
                                                nullptr)) &&
            com::FromBstr(found) == com::FromWide(name))
            library->GetTypeInfo(i, out.dispatch.Put());
        SysFreeString(found);
    }
    if (!out.dispatch) return out;
    HREFTYPE ref = 0;
    if (FAILED(out.dispatch->GetRefTypeOfImplType(-1, &ref)) ||
        FAILED(out.dispatch->GetRefTypeInfo(ref, out.vtable.Put())))
        out.vtable = out.dispatch;  // no dual: the interface itself
    return out;
}

// The host's Windows interface, in its library's vtable order.
struct WindowsVtable : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateToolWindow(IDispatch* owner, BSTR progId, BSTR caption,
                                                       BSTR position, IDispatch** docObj,
                                                       IDispatch** window) = 0;
};
}  // namespace
__CRT_UUID_DECL(WindowsVtable, 0xdad5695e, 0xf6ca, 0x4f0a, 0xac, 0x26, 0xf8, 0x1e, 0x8f, 0xb9, 0xfc,
                0x45)
namespace {

// A Windows collection whose calls go through the library's ITypeInfo::Invoke; it records
// what arrived and hands out a document through DocObj.
class TypedWindows : public com::Object<WindowsVtable, com::Via<IDispatch, WindowsVtable>> {
  public:
    explicit TypedWindows(Described info) : info_(std::move(info)) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
        *out = info_.dispatch.CopyOut();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        return DispGetIDsOfNames(info_.vtable.Get(), names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argError) override {
        return DispInvoke(static_cast<WindowsVtable*>(this), info_.vtable.Get(), id, flags, params,
                          result, excepInfo, argError);
    }

    HRESULT STDMETHODCALLTYPE get_Count(long* count) override {
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateToolWindow(IDispatch* owner, BSTR progId, BSTR caption,
                                               BSTR position, IDispatch** docObj,
                                               IDispatch** window) override {
        received.push_back(owner ? "owner" : "no owner");
        received.push_back(com::FromBstr(progId));
        received.push_back(com::FromBstr(caption));
        received.push_back(com::FromBstr(position));
        received.push_back(*docObj ? "a document before" : "no document before");
        *docObj = com::Export(document);
        *window = nullptr;
        return S_OK;
    }

    std::vector<std::string> received;
    Ref<platform::Object> document = std::make_shared<platform::Object>();

  private:
    Described info_;
};

struct TypedWindowsFixture {
    TypedWindows* windows = nullptr;
    Ref<platform::Object> imported;
    TypedWindowsFixture() {
        com::InstallTypedAdaptors();
        auto info = Interface(L"Windows");
        if (!info.dispatch || !info.vtable) return;
        windows = new TypedWindows(std::move(info));
        imported = com::Import(windows);
    }
    ~TypedWindowsFixture() {
        imported.reset();
        if (windows) windows->Unknown()->Release();
    }
};

TEST(TypedCalls, ArgumentsGoByValueAndADeclaredReferenceAsAVariableOfItsType) {
    TypedWindowsFixture f;
    ASSERT_TRUE(f.windows && f.imported) << "no type information for Windows";
    Variant args[] = {Variant::Nothing(), Variant("QuireAddin.docQuire"), Variant("QuireAddin"),
                      Variant("_Q_"), Variant::Nothing()};
    f.imported->Invoke("CreateToolWindow", CallKind::Method, args);
    EXPECT_EQ(f.windows->received,
              (std::vector<std::string>{"no owner", "QuireAddin.docQuire", "QuireAddin", "_Q_",
                                        "no document before"}));
    // The document the callee put into DocObj, as itself.
    EXPECT_EQ(args[4].ToObject(), f.windows->document);
    EXPECT_EQ(args[1].ToString(), "QuireAddin.docQuire");  // by value: left as it was
}

TEST(TypedCalls, OleAutomationCoercesTheArgumentsOrRefusesThem) {
    TypedWindowsFixture f;
    ASSERT_TRUE(f.windows && f.imported);
    struct Case {
        Variant caption;
        Variant docObj;
        std::int32_t error;  // 0: taken
        const char* received;
    } cases[] = {
        {Variant(std::int32_t{42}), Variant::Nothing(), 0, "42"},  // a number as the BSTR
        // An object without a value is no text: Automation refuses it for the BSTR.
        {Variant(Ref<platform::Object>(std::make_shared<platform::Object>())), Variant::Nothing(),
         platform::kErrTypeMismatch, nullptr},
        // A document variable that holds text cannot become an object.
        {Variant("QuireAddin"), Variant("text"), platform::kErrTypeMismatch, nullptr},
    };
    for (const auto& c : cases) {
        f.windows->received.clear();
        Variant args[] = {Variant::Nothing(), Variant("P.Doc"), c.caption, Variant("_Q_"),
                          c.docObj};
        try {
            f.imported->Invoke("CreateToolWindow", CallKind::Method, args);
            EXPECT_EQ(c.error, 0) << c.caption.ToString();
            ASSERT_EQ(f.windows->received.size(), 5u);
            EXPECT_EQ(f.windows->received[2], c.received);
        } catch (const platform::VbError& e) {
            EXPECT_EQ(e.Number(), c.error) << c.caption.ToString() << ": " << e.Description();
            EXPECT_TRUE(f.windows->received.empty());
        }
    }
}

TEST(TypedCalls, EveryArgumentByReferenceAsAVariantIsRefusedByTheTypedMember) {
    // What the add-in sent before it read the member's declaration: the call never arrives.
    TypedWindowsFixture f;
    ASSERT_TRUE(f.windows && f.imported);
    Variant args[] = {Variant::Nothing(), Variant("P.Doc"), Variant("C"), Variant("_Q_"),
                      Variant::Nothing()};
    EXPECT_THROW(com::CallByName(f.windows, "CreateToolWindow", CallKind::Method, args),
                 platform::VbError);
    EXPECT_TRUE(f.windows->received.empty());
}

// An object that answers the interfaces of info's class and describes itself with info.
class Answering : public com::Object<IDispatch> {
  public:
    explicit Answering(com::Ptr<ITypeInfo> info) : info_(std::move(info)) {}
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = info_ ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
        *out = info_.CopyOut();
        return *out ? S_OK : DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

  protected:
    HRESULT QueryMore(REFIID iid, void** out) override {
        TYPEATTR* attr = nullptr;
        if (!info_ || FAILED(info_->GetTypeAttr(&attr))) return E_NOINTERFACE;
        const bool answers = IsEqualIID(iid, attr->guid);
        info_->ReleaseTypeAttr(attr);
        if (!answers) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IDispatch*>(this);
        return S_OK;
    }

  private:
    com::Ptr<ITypeInfo> info_;
};

TEST(TypedCalls, AnObjectIsAdaptedByWhatItAnswersNotByItsName) {
    com::InstallTypedAdaptors();
    struct Case {
        const wchar_t* interfaceName;
        bool control, controls, barControls, window;
    } cases[] = {
        // Office's published interface, answered through QueryInterface.
        {L"CommandBarControls", false, false, true, false},
        // The members of a control and of a control collection in the type information.
        {L"VBControl", true, false, false, false},
        {L"VBControls", false, true, false, false},
        // A window's name alone makes no window: the members that give one declare it.
        {L"Window", false, false, false, false},
    };
    for (const auto& c : cases) {
        auto info = Interface(c.interfaceName);
        ASSERT_TRUE(info.dispatch) << "no " << c.interfaceName;
        auto object = com::Ptr<IDispatch>::Adopt(new Answering(info.dispatch));
        auto imported = com::Import(object.Get());
        EXPECT_EQ(std::dynamic_pointer_cast<platform::VBControl>(imported) != nullptr, c.control);
        EXPECT_EQ(std::dynamic_pointer_cast<platform::VBControls>(imported) != nullptr, c.controls);
        EXPECT_EQ(std::dynamic_pointer_cast<platform::CommandBarControls>(imported) != nullptr,
                  c.barControls);
        EXPECT_EQ(std::dynamic_pointer_cast<platform::Window>(imported) != nullptr, c.window);
    }
}

}  // namespace

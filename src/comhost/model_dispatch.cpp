/*
 * Gives the environment's objects COM faces and turns calls on those faces back into calls on the
 * objects. On the way out, an object goes from Give through Put and com::Export to ExportModel,
 * which picks a Dual or ModelEvents class by the object's run-time type. On the way in, a face's
 * member unwraps its arguments with In, TargetOf or TargetAs and does its work inside Guard, which
 * turns exceptions into HRESULTs. InstallModelExports has to run first, since it registers
 * ExportModel and sets the window handle that the main-window objects share.
 */
#include "comhost/model_dispatch.h"

#include <oaidl.h>
#include <ocidl.h>

#include <memory>
#include <vector>

#include "com/connection_points.h"
#include "com/dispatch.h"
#include "com/module_info.h"
#include "com/ptr.h"
#include "com/unknown.h"
#include "com/variant_com.h"
#include "comhost/HostModel_h.h"
#include "host/model/designer.h"
#include "platform/vbide.h"

namespace comhost {

namespace {

using platform::Ref;
using platform::Variant;

// Set by InstallModelExports and read by MainWindowObject and WindowFace::get_HWnd. The handle is
// borrowed: nothing here destroys the window.
HWND gMainWindow = nullptr;

// Asked of an object that comes back to the host, to find the environment's object behind it.
constexpr IID kFaceIid = {
    0xef52f2ed, 0x8863, 0x4cba, {0xb9, 0xd1, 0x83, 0x0f, 0x49, 0x9d, 0x46, 0xde}};

// What every object the host hands out stands for.
class Face {
  public:
    explicit Face(Ref<platform::Object> target) : target_(std::move(target)) {}
    virtual ~Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    // The reference returned points into the face, so a caller that is about to release the face
    // has to copy it first, as TargetOf and In do.
    const Ref<platform::Object>& Target() const noexcept { return target_; }
    /// The COM object's IUnknown, without a reference.
    virtual IUnknown* Identity() noexcept = 0;

  private:
    // A shared reference, so the environment's object lives at least as long as the face that a
    // client holds.
    Ref<platform::Object> target_;
};

// The environment's object behind one of the host's own; null for Nothing. An object the host
// did not make is not one it can take: 13, as the typed member's caller would get.
Ref<platform::Object> TargetOf(IUnknown* object) {
    if (!object) return nullptr;
    void* found = nullptr;
    if (FAILED(object->QueryInterface(kFaceIid, &found)) || !found)
        platform::Raise(platform::kErrTypeMismatch);
    // The cast from void* adjusts nothing, so it is right only because Dual::QueryMore stores a
    // pointer already converted to Face*. Storing the face under another of its base types there
    // would make Target read the wrong memory.
    auto* face = static_cast<Face*>(found);
    // QueryMore added a reference, and Face has no Release of its own, so the reference is given
    // to a Ptr on the face's IUnknown. The result is copied out of Target before held releases it,
    // so it stays valid even if that was the face's last reference.
    const auto held = com::Ptr<IUnknown>::Adopt(face->Identity());
    return face->Target();
}

// Null stays null, so an optional object argument passed as Nothing reaches the environment as an
// empty Ref. The mismatch that TargetOf raises passes straight through, which is why callers
// convert their arguments inside the body they give to Guard.
template <class T>
Ref<T> TargetAs(IUnknown* object) {
    auto target = TargetOf(object);
    return target ? platform::QueryInterface<T>(target) : nullptr;
}

// A VARIANT argument: the host's own objects as the objects they stand for, anything else as
// the binding reads it.
Variant In(const VARIANT& value) {
    const VARIANT* v = &value;
    // Script callers often pass a variable as a reference to a VARIANT. One level is followed
    // here, so the tests below see the type of the value inside it.
    if (V_VT(v) == (VT_VARIANT | VT_BYREF)) v = V_VARIANTREF(v);
    IUnknown* object = nullptr;
    if (V_VT(v) == VT_DISPATCH) object = V_DISPATCH(v);
    if (V_VT(v) == (VT_DISPATCH | VT_BYREF)) object = *V_DISPATCHREF(v);
    if (V_VT(v) == VT_UNKNOWN) object = V_UNKNOWN(v);
    // A null object, or one that does not answer to kFaceIid, falls through to com::FromVariant.
    // That differs from TargetOf, which raises a type mismatch for a foreign object, because a
    // VARIANT parameter may hold values of other kinds.
    if (object) {
        void* found = nullptr;
        if (SUCCEEDED(object->QueryInterface(kFaceIid, &found)) && found) {
            auto* face = static_cast<Face*>(found);
            const auto held = com::Ptr<IUnknown>::Adopt(face->Identity());
            return Variant(face->Target());
        }
    }
    return com::FromVariant(*v);
}

// A member's failure: the error object carries the description, the HRESULT the number
// (an HRESULT of its own, as Office's are, stays as it is), and ITypeInfo::Invoke makes
// DISP_E_EXCEPTION of both.
HRESULT Fail(const platform::VbError& error) {
    // Failing to build the error object is not itself reported: the caller then gets the HRESULT
    // without a description.
    com::Ptr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
        BSTR description = com::ToBstr(error.Description());
        // SetDescription copies the string, so the BSTR made here is still this function's to
        // free.
        create->SetDescription(description);
        SysFreeString(description);
        if (auto info = com::Query<IErrorInfo>(create)) SetErrorInfo(0, info.Get());
    }
    // The sign tells the two kinds of number apart. E_FAIL, 0x80004005, is -2147467259 as a signed
    // 32-bit number and is returned unchanged, while 13 is positive and goes through
    // ScodeOfVbError.
    return error.Number() < 0 ? static_cast<HRESULT>(error.Number())
                              : com::ScodeOfVbError(error.Number());
}

// Runs a member's body and maps how it ended to an HRESULT, because a C++ exception must not cross
// a COM call. A VbError keeps its number and text, another std::exception becomes an automation
// error with its what() text, and anything else gives E_UNEXPECTED with no description. What the
// body wrote before throwing stays written, so helpers such as Text and Give clear their result
// beforehand.
template <class F>
HRESULT Guard(F&& body) noexcept {
    try {
        body();
        return S_OK;
    } catch (const platform::VbError& error) {
        return Fail(error);
    } catch (const std::exception& error) {
        return Fail(platform::VbError(platform::kErrAutomation, error.what()));
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The result is cleared before the getter runs, so a failure leaves a null BSTR that the caller
// can free. On success the caller owns the new string.
template <class F>
HRESULT Text(BSTR* out, F&& get) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guard([&] { *out = com::ToBstr(get()); });
}

template <class I>
void Put(const Ref<platform::Object>& object, I** out) {
    *out = nullptr;
    auto dispatch = com::Ptr<IDispatch>::Adopt(com::Export(object));
    if (dispatch && FAILED(dispatch->QueryInterface(__uuidof(I), reinterpret_cast<void**>(out))))
        platform::Raise(platform::kErrTypeMismatch);
}

// An object result: the environment's object with the face of the member's declared type.
template <class I, class F>
HRESULT Give(I** out, F&& get) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The getter and the export share one Guard, so an error from the environment and a face of
    // the wrong type both come back as a failed HRESULT with out still null.
    return Guard([&] { Put(Ref<platform::Object>(get()), out); });
}

// For plain numbers. The assignment comes after the getter has returned, so when the getter
// throws, the caller's variable keeps its old value.
template <class T, class F>
HRESULT Value(T* out, F&& get) {
    if (!out) return E_POINTER;
    return Guard([&] { *out = static_cast<T>(get()); });
}

// VARIANT_TRUE is -1 and not 1, so a C++ bool cannot simply be cast: Basic's Not works on bits,
// and Not 1 is -2, which still counts as true.
template <class F>
HRESULT Flag(VARIANT_BOOL* out, F&& get) {
    if (!out) return E_POINTER;
    return Guard([&] { *out = get() ? VARIANT_TRUE : VARIANT_FALSE; });
}

// One of the host's objects: a dual interface I (and the interfaces it derives from, in
// More) over the environment's object T, called through the type library's own
// ITypeInfo::Invoke.
template <class T, class I, class... More>
class Dual : public com::Object<I, More..., com::Via<IDispatch, I>>, public Face {
  public:
    using Interface = I;
    // Face is a base and is initialised first, so it takes its copy of the reference before target
    // is moved into typed_. Both then share one object: target_ for unwrapping without knowing the
    // type, typed_ for calling members without a cast.
    explicit Dual(Ref<T> target) : Face(target), typed_(std::move(target)) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = com::OwnTypeInfo(__uuidof(I)) ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = index == 0 ? com::OwnTypeInfo(__uuidof(I)) : nullptr;
        // Also reached for index 0 when the type library has no information for I, the same case
        // in which GetTypeInfoCount reports 0.
        if (!*out) return DISP_E_BADINDEX;
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        // Names are looked up in the type library and not in a table here, so a member added to
        // the interface there can be called by name without a change to this method.
        return DispGetIDsOfNames(com::OwnInterfaceInfo(__uuidof(I)), names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argError) override {
        // The instance has to be passed as I*, because the type information calls the member
        // through that interface's vtable slot. The call therefore lands in the same override that
        // an early-bound client would reach, with the arguments already converted to its parameter
        // types.
        return DispInvoke(static_cast<I*>(this), com::OwnInterfaceInfo(__uuidof(I)), id, flags,
                          params, result, excepInfo, argError);
    }
    IUnknown* Identity() noexcept override { return this->Unknown(); }

  protected:
    // Answers the private kFaceIid, through which TargetOf and In recognise the host's own
    // objects. The pointer written is a Face*, not a COM interface, but it carries a counted
    // reference like any other QueryInterface result, and the asker releases it through Identity.
    HRESULT QueryMore(REFIID iid, void** out) override {
        if (!IsEqualIID(iid, kFaceIid)) return E_NOINTERFACE;
        this->AddRef();
        *out = static_cast<Face*>(this);
        return S_OK;
    }
    T& Self() const { return *typed_; }
    const Ref<T>& SelfRef() const { return typed_; }

  private:
    Ref<T> typed_;
};

// ---------------------------------------------------------------------------------------
// The Office command bars

class CommandBarsFace final : public Dual<platform::CommandBars, ::CommandBars> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE get_Count(long* out) override {
        return Value(out, [&] { return Self().Count(); });
    }
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, ::CommandBar** out) override {
        return Give(out, [&] { return Self().Item(In(index)); });
    }
};

class CommandBarFace final : public Dual<platform::CommandBar, ::CommandBar> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE get_Controls(::CommandBarControls** out) override {
        return Give(out, [&] { return Self().Controls(); });
    }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* out) override {
        return Text(out, [&] { return Self().Name(); });
    }
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* out) override {
        return Flag(out, [&] { return Self().Visible(); });
    }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL visible) override {
        // Any value other than VARIANT_FALSE counts as true, so a client that passes 1 instead of
        // -1 still shows the bar.
        return Guard([&] { Self().SetVisible(visible != VARIANT_FALSE); });
    }
};

class CommandBarControlsFace final
    : public Dual<platform::CommandBarControls, ::CommandBarControls> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE Add(VARIANT type, VARIANT id, VARIANT parameter, VARIANT before,
                                  VARIANT temporary, ::CommandBarControl** out) override {
        // The five arguments are unwrapped inside the body, so an error in reading one of them
        // becomes this call's HRESULT.
        return Give(out, [&] {
            return Self().Add(In(type), In(id), In(parameter), In(before), In(temporary));
        });
    }
    HRESULT STDMETHODCALLTYPE get_Count(long* out) override {
        return Value(out, [&] { return Self().Count(); });
    }
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, ::CommandBarControl** out) override {
        // The index is converted to a number first, unlike CommandBarsFace::get_Item, which hands
        // the value on as it came.
        return Give(out, [&] { return Self().Item(In(index).ToLong()); });
    }
};

// The interface is _CommandBarButton, and Via also answers for CommandBarControl through the same
// vtable. ExportModel uses this face for every platform::CommandBarControl, so members declared to
// return a CommandBarControl get theirs through Put's QueryInterface.
class CommandBarButtonFace final : public Dual<platform::CommandBarControl, ::_CommandBarButton,
                                               com::Via<::CommandBarControl, ::_CommandBarButton>> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE get_Caption(BSTR* out) override {
        return Text(out, [&] { return Self().Caption(); });
    }
    HRESULT STDMETHODCALLTYPE put_Caption(BSTR caption) override {
        return Guard([&] { Self().SetCaption(com::FromBstr(caption)); });
    }
    // The argument is accepted to match the interface and is not used.
    HRESULT STDMETHODCALLTYPE Delete(VARIANT) override {
        return Guard([&] { Self().Delete(); });
    }
    HRESULT STDMETHODCALLTYPE PasteFace() override {
        // Called by name through the object's general Invoke, unlike the other members here, which
        // call typed methods.
        return Guard([&] { Self().Invoke("PasteFace", platform::CallKind::Method, {}); });
    }
};

// ---------------------------------------------------------------------------------------
// The extensibility objects

// A project's components as the collection VB gives them, with the project as its parent.
class ComponentsOf : public platform::Object {
  public:
    // Holds nothing but the project, so a new one can be made for each request: two of them over
    // the same project give the same components and count. It is a class of its own so that
    // ExportModel can tell the collection from the project and give it VBComponentsFace.
    explicit ComponentsOf(Ref<platform::VBProject> project) : project_(std::move(project)) {}
    const Ref<platform::VBProject>& Project() const noexcept { return project_; }

  private:
    Ref<platform::VBProject> project_;
};

// The IDE's main window, whose handle message boxes are owned by.
class MainWindowObject : public platform::Window {
  public:
    bool Visible() override { return IsWindowVisible(gMainWindow) != FALSE; }
    void SetVisible(bool visible) override { ShowWindow(gMainWindow, visible ? SW_SHOW : SW_HIDE); }
    std::string Caption() override {
        wchar_t text[256] = {};
        // The buffer holds 255 characters and the terminating null, so a longer title is cut. It
        // starts zeroed, so a failed call gives an empty caption.
        GetWindowTextW(gMainWindow, text, 256);
        return com::FromWide(text);
    }
    // Closing the main window through the object model is refused with an error, which Guard in
    // WindowFace::Close passes to the client.
    void Close() override { platform::Raise(platform::kErrInvalidProcedureCall); }
};

class VBEFace final : public Dual<platform::VBE, ::VBE> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE get_Version(BSTR* out) override {
        return Text(out, [&] { return Self().Version(); });
    }
    HRESULT STDMETHODCALLTYPE get_VBProjects(::VBProjects** out) override {
        return Give(out, [&] { return Self().GetVBProjects(); });
    }
    HRESULT STDMETHODCALLTYPE get_CommandBars(::CommandBars** out) override {
        return Give(out, [&] { return Self().GetCommandBars(); });
    }
    HRESULT STDMETHODCALLTYPE get_Windows(::Windows** out) override {
        return Give(out, [&] { return Self().GetWindows(); });
    }
    HRESULT STDMETHODCALLTYPE get_Events(::Events** out) override {
        return Give(out, [&] { return Self().GetEvents(); });
    }
    HRESULT STDMETHODCALLTYPE get_SelectedVBComponent(::VBComponent** out) override {
        return Give(out, [&] { return Self().SelectedVBComponent(); });
    }
    HRESULT STDMETHODCALLTYPE get_MainWindow(::Window** out) override {
        // MainWindowObject derives from platform::Window, so ExportModel gives it the same
        // WindowFace as a tool window. A new object per call does no harm, since its state is the
        // shared handle.
        return Give(out, [&] { return std::make_shared<MainWindowObject>(); });
    }
    HRESULT STDMETHODCALLTYPE get_Addins(::Addins** out) override {
        return Give(out, [&] { return Self().Addins(); });
    }
};

class AddinsFace final : public Dual<platform::AddIns, ::Addins> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE Item(VARIANT index, ::AddIn** out) override {
        return Give(out, [&] { return Self().Item(In(index)); });
    }
    HRESULT STDMETHODCALLTYPE get_Count(long* out) override {
        return Value(out, [&] { return Self().Count(); });
    }
    HRESULT STDMETHODCALLTYPE Update() override {
        return Guard([&] { Self().Update(); });
    }
};

class AddInFace final : public Dual<platform::AddIn, ::AddIn> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* out) override {
        return Text(out, [&] { return Self().Description(); });
    }
    HRESULT STDMETHODCALLTYPE get_ProgId(BSTR* out) override {
        return Text(out, [&] { return Self().ProgId(); });
    }
    HRESULT STDMETHODCALLTYPE get_Connect(VARIANT_BOOL* out) override {
        return Flag(out, [&] { return Self().Connect(); });
    }
    HRESULT STDMETHODCALLTYPE put_Connect(VARIANT_BOOL connect) override {
        return Guard([&] { Self().SetConnect(connect != VARIANT_FALSE); });
    }
    HRESULT STDMETHODCALLTYPE get_Object(IDispatch** out) override {
        // The declared type is IDispatch, so Put accepts whatever face the add-in's object goes
        // out with, including the dispatch that the binding makes for an object ExportModel does
        // not know.
        return Give(out, [&] { return Self().AddInObject(); });
    }
};

class WindowsFace final : public Dual<platform::Windows, ::Windows> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE get_Count(long* out) override {
        return Value(out, [&] { return Self().Count(); });
    }
    // Returns two objects: the window as the result and the document through docObj, which is both
    // input and output. Unlike an ordinary result, docObj is not cleared at the start, because it
    // may hold a reference of the caller's that has to be released when it is replaced.
    HRESULT STDMETHODCALLTYPE CreateToolWindow(::AddIn* owner, BSTR progId, BSTR caption,
                                               BSTR position, IDispatch** docObj,
                                               ::Window** out) override {
        if (!docObj || !out) return E_POINTER;
        *out = nullptr;
        return Guard([&] {
            Ref<platform::Object> document;
            auto window =
                Self().CreateToolWindow(TargetAs<platform::AddIn>(owner), com::FromBstr(progId),
                                        com::FromBstr(caption), com::FromBstr(position), document);
            // The document replaces what the caller's variable held.
            IDispatch* made = nullptr;
            // Exported into a local first: if this raises, the caller's variable still holds its
            // old object and its old reference.
            Put(document, &made);
            // Takes over the reference the caller's variable held and releases it when the body
            // ends, by which time the variable no longer points at that object.
            const auto old = com::Ptr<IDispatch>::Adopt(*docObj);
            *docObj = made;
            Put(Ref<platform::Object>(window), out);
        });
    }
};

class WindowFace final : public Dual<platform::Window, ::Window> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE Close() override {
        return Guard([&] { Self().Close(); });
    }
    HRESULT STDMETHODCALLTYPE get_Caption(BSTR* out) override {
        return Text(out, [&] { return Self().Caption(); });
    }
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* out) override {
        return Flag(out, [&] { return Self().Visible(); });
    }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL visible) override {
        return Guard([&] { Self().SetVisible(visible != VARIANT_FALSE); });
    }
    HRESULT STDMETHODCALLTYPE get_HWnd(long* out) override {
        return Value(out, [&] {
            // Only the main window has a window of its own here; a tool window lives in a
            // pane that its model does not know.
            if (!std::dynamic_pointer_cast<MainWindowObject>(SelfRef()))
                platform::Raise(platform::kErrNotSupported);
            // The interface declares a Long, which is 32 bits on Windows. Window handles have no
            // more than 32 significant bits there, even in a 64-bit process, so the narrowing
            // loses nothing.
            return static_cast<long>(reinterpret_cast<INT_PTR>(gMainWindow));
        });
    }
};

class EventsFace final : public Dual<platform::Events, ::Events> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE get_VBProjectsEvents(::_VBProjectsEvents** out) override {
        return Give(out, [&] { return Self().GetVBProjectsEvents(); });
    }
    HRESULT STDMETHODCALLTYPE get_VBComponentsEvents(::VBProject* project,
                                                     ::_VBComponentsEvents** out) override {
        // A project of Nothing reaches the environment as null and is not an error at this level.
        // An object that is not one of the host's raises a type mismatch.
        return Give(out, [&] {
            return Self().GetVBComponentsEvents(TargetAs<platform::VBProject>(project));
        });
    }
    HRESULT STDMETHODCALLTYPE get_VBControlsEvents(::VBProject* project, IDispatch* designer,
                                                   ::_VBControlsEvents** out) override {
        return Give(out, [&] {
            // The designer is unwrapped without a type, through TargetOf, because the parameter is
            // a plain IDispatch and the environment takes it as a general object.
            return Self().GetVBControlsEvents(TargetAs<platform::VBProject>(project),
                                              TargetOf(designer));
        });
    }
    HRESULT STDMETHODCALLTYPE get_CommandBarEvents(IDispatch* control,
                                                   ::_CommandBarEvents** out) override {
        return Give(out, [&] {
            return Self().GetCommandBarEvents(TargetAs<platform::CommandBarControl>(control));
        });
    }
};

class VBProjectsFace final : public Dual<platform::VBProjects, ::VBProjects> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE Item(VARIANT index, ::VBProject** out) override {
        return Give(out, [&] { return Self().Item(In(index)); });
    }
    HRESULT STDMETHODCALLTYPE get_Count(long* out) override {
        return Value(out, [&] { return Self().Count(); });
    }
};

class VBProjectFace final : public Dual<platform::VBProject, ::VBProject> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* out) override {
        return Text(out, [&] { return Self().Name(); });
    }
    HRESULT STDMETHODCALLTYPE get_VBComponents(::VBComponents** out) override {
        // Passes the shared reference and not the bare object, so the collection keeps the project
        // alive after the client lets go of the project's own face.
        return Give(out, [&] { return std::make_shared<ComponentsOf>(SelfRef()); });
    }
};

class VBComponentsFace final : public Dual<ComponentsOf, ::VBComponents> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE Item(VARIANT index, ::VBComponent** out) override {
        // The collection has no items of its own: lookup, count and parent are all answered by the
        // project it holds, so each call sees the project as it is at that moment.
        return Give(out, [&] { return Self().Project()->Component(In(index)); });
    }
    HRESULT STDMETHODCALLTYPE get_Parent(::VBProject** out) override {
        return Give(out, [&] { return Self().Project(); });
    }
    HRESULT STDMETHODCALLTYPE get_Count(long* out) override {
        return Value(out, [&] { return Self().Project()->ComponentCount(); });
    }
};

class VBComponentFace final : public Dual<platform::VBComponent, ::VBComponent> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE get_Collection(::VBComponents** out) override {
        return Give(out, [&] { return std::make_shared<ComponentsOf>(Self().Project()); });
    }
    HRESULT STDMETHODCALLTYPE get_Designer(IDispatch** out) override {
        return Give(out, [&] { return Self().Designer(); });
    }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* out) override {
        return Text(out, [&] { return Self().Name(); });
    }
    HRESULT STDMETHODCALLTYPE get_Type(long* out) override {
        return Value(out, [&] { return static_cast<long>(Self().Type()); });
    }
};

class VBFormFace final : public Dual<host::Designer, ::VBForm> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE get_VBControls(::VBControls** out) override {
        return Give(out, [&] { return Self().Controls(); });
    }
};

// A collection's controls, one at a time, for For Each.
class ControlItems final : public com::Object<IEnumVARIANT> {
  public:
    // controls_ is declared before walk_ and so is initialised first, which the walk needs because
    // it starts from controls_. Swapping the two declarations would call NewEnum on an empty
    // reference.
    explicit ControlItems(Ref<platform::VBControls> controls)
        : controls_(std::move(controls)), walk_(controls_->NewEnum()) {}
    // Fills up to count slots from where the walk stands. With three controls left and a count of
    // five, it writes three, sets fetched to 3 and returns S_FALSE, and that is how For Each
    // learns that it has reached the end.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* items, ULONG* fetched) override {
        if (!items) return E_POINTER;
        ULONG got = 0;
        try {
            while (got < count && walk_) {
                auto control = walk_->Next();
                if (!control) break;
                com::ToVariant(Variant(control), &items[got++]);
            }
        } catch (...) {
            // The caller does not look at the items after a failure, so those already written are
            // cleared here, or their references would leak. A fetched count of zero agrees with
            // that.
            for (ULONG i = 0; i < got; ++i) VariantClear(&items[i]);
            if (fetched) *fetched = 0;
            return E_FAIL;
        }
        if (fetched) *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        // Moves the same walk that Next uses, dropping each control. Asked to skip five with three
        // left, it uses up the three and returns S_FALSE; skipping zero succeeds.
        for (ULONG i = 0; i < count; ++i)
            if (!walk_ || !walk_->Next()) return S_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        // Starts a new walk from the collection, which is why the enumerator keeps controls_ as
        // well as walk_.
        walk_ = controls_->NewEnum();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

  private:
    Ref<platform::VBControls> controls_;
    std::unique_ptr<platform::ControlEnumerator> walk_;
};

class VBControlsFace final : public Dual<platform::VBControls, ::VBControls> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE Item(VARIANT name, VARIANT index, ::VBControl** out) override {
        return Give(out, [&] { return Self().Item(In(name), In(index)); });
    }
    HRESULT STDMETHODCALLTYPE get_Count(long* out) override {
        return Value(out, [&] { return Self().Count(); });
    }
    HRESULT STDMETHODCALLTYPE Add(BSTR progId, VARIANT relative, VARIANT inContainer,
                                  ::VBControl** out) override {
        return Give(out, [&] {
            const Variant relativeControl = In(relative);
            const Variant container = In(inContainer);
            Ref<platform::VBControl> relativeTo;
            // The relative control is optional. An argument that is not an object, or is Nothing,
            // leaves relativeTo null, and the test for null comes before the object is asked for
            // its VBControl interface.
            if (relativeControl.IsObject() && relativeControl.ToObject())
                relativeTo =
                    platform::QueryInterface<platform::VBControl>(relativeControl.ToObject());
            return Self().Add(com::FromBstr(progId), relativeTo,
                              !container.IsEmpty() && container.ToBool());
        });
    }
    HRESULT STDMETHODCALLTYPE Remove(::VBControl* control) override {
        return Guard([&] { Self().Remove(TargetAs<platform::VBControl>(control)); });
    }
    HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Unknown gives the pointer without adding a reference, so the one the enumerator was
        // created with passes to the caller, whose Release destroys it.
        return Guard([&] { *out = (new ControlItems(SelfRef()))->Unknown(); });
    }
};

class VBControlFace final : public Dual<platform::VBControl, ::VBControl> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE get_ClassName(BSTR* out) override {
        return Text(out, [&] { return Self().ClassName(); });
    }
    HRESULT STDMETHODCALLTYPE get_Collection(::VBControls** out) override {
        return Give(out, [&] { return Self().Collection(); });
    }
    HRESULT STDMETHODCALLTYPE get_Container(::VBControl** out) override {
        return Give(out, [&] { return Self().Container(); });
    }
    HRESULT STDMETHODCALLTYPE get_ProgId(BSTR* out) override {
        return Text(out, [&] { return Self().ProgId(); });
    }
    HRESULT STDMETHODCALLTYPE get_Properties(::Properties** out) override {
        return Give(out, [&] { return Self().GetProperties(); });
    }
};

class PropertiesFace final : public Dual<platform::Properties, ::Properties> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE Item(VARIANT index, ::Property** out) override {
        return Give(out, [&] {
            const Variant key = In(index);
            // Clients count properties from 1 and ItemAt counts from 0, so a key of 1 becomes
            // ItemAt(0). A key that is not numeric is looked up as a name.
            return key.IsNumeric() ? Self().ItemAt(key.ToLong() - 1) : Self().Item(key.ToString());
        });
    }
    HRESULT STDMETHODCALLTYPE get_Count(long* out) override {
        return Value(out, [&] { return Self().Count(); });
    }
};

class PropertyFace final : public Dual<platform::Property, ::Property> {
  public:
    using Dual::Dual;
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* out) override {
        if (!out) return E_POINTER;
        // The slot may hold leftover bytes, so it is initialised and not cleared. If the getter
        // then fails, the caller finds an empty VARIANT.
        VariantInit(out);
        return Guard([&] { com::ToVariant(Self().Value(), out); });
    }
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) override {
        // In turns one of the host's own faces back into the object behind it, so an object-valued
        // property is given the environment's object and not a COM wrapper.
        return Guard([&] { Self().SetValue(In(value)); });
    }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* out) override {
        return Text(out, [&] { return Self().Name(); });
    }
};

// ---------------------------------------------------------------------------------------
// Event sources: while a sink listens, the environment's events of that source are fired to
// it through the connection point. IProvideClassInfo names the source's class, whose default
// source interface is the one its connection point offers.

template <class Source, class Sink>
class ModelEvents : public com::EventSource, public Sink {
  public:
    // The three identifiers belong together: the interface clients call, the dispinterface their
    // sinks implement, and the class whose type information names that dispinterface as its
    // source. Clients that bind events through IProvideClassInfo rely on the last two agreeing.
    ModelEvents(const Ref<Source>& source, REFIID iid, REFIID eventIid, REFCLSID clsid)
        : EventSource(source, com::OwnTypeInfo(iid), com::OwnTypeInfo(eventIid)),
          source_(source),
          classInfo_(this, com::OwnTypeInfo(clsid)) {}

  protected:
    // IProvideClassInfo is answered by the classInfo_ part, and every other interface is left to
    // EventSource.
    HRESULT QueryMore(REFIID iid, void** out) override {
        if (SUCCEEDED(classInfo_.Find(iid, out))) return S_OK;
        return EventSource::QueryMore(iid, out);
    }
    // The environment is subscribed to when the first client sink connects and dropped when the
    // last one leaves, so a source that nobody listens to costs nothing. The object passes itself
    // as the sink, and its overrides turn each notification into a Fire.
    void FirstAdvised() override { subscription_ = source_->Advise(this); }
    void LastUnadvised() override { subscription_.Reset(); }
    // For events whose arguments go one way. An event whose sink may write back has to call Fire
    // with by-reference flags, as ClickEvents does, because args here is a copy that is dropped on
    // return.
    void Send(std::string_view name, std::vector<Variant> args) { Fire(name, args); }

  private:
    class ClassInfo : public com::Part<IProvideClassInfo> {
      public:
        ClassInfo(IDispatch* owner, ITypeInfo* info) : Part(owner), info_(info) {}
        HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** out) override {
            if (!out) return E_POINTER;
            *out = info_.CopyOut();
            return *out ? S_OK : E_FAIL;
        }

      private:
        com::Ptr<ITypeInfo> info_;
    };

    Ref<Source> source_;
    ClassInfo classInfo_;
    // Declared last and so destroyed first: the subscription goes while source_ still keeps its
    // source alive.
    platform::Subscription subscription_;
};

class ProjectsEvents
    : public ModelEvents<platform::VBProjectsEvents, platform::ProjectsEventsSink> {
  public:
    explicit ProjectsEvents(const Ref<platform::VBProjectsEvents>& source)
        : ModelEvents(source, IID__VBProjectsEvents, DIID__dispVBProjectsEvents,
                      CLSID_VBProjectsEvents) {}
    void ItemAdded(const Ref<platform::VBProject>& p) override { Send("ItemAdded", {p}); }
    void ItemRemoved(const Ref<platform::VBProject>& p) override { Send("ItemRemoved", {p}); }
    void ItemRenamed(const Ref<platform::VBProject>& p, const std::string& old) override {
        // The order of the list is the order of the event's parameters: the item first, then the
        // name it had before.
        Send("ItemRenamed", {p, old});
    }
    void ItemActivated(const Ref<platform::VBProject>& p) override { Send("ItemActivated", {p}); }
};

class ComponentsEvents
    : public ModelEvents<platform::VBComponentsEvents, platform::ComponentsEventsSink> {
  public:
    explicit ComponentsEvents(const Ref<platform::VBComponentsEvents>& source)
        : ModelEvents(source, IID__VBComponentsEvents, DIID__dispVBComponentsEvents,
                      CLSID_VBComponentsEvents) {}
    void ItemAdded(const Ref<platform::VBComponent>& c) override { Send("ItemAdded", {c}); }
    void ItemRemoved(const Ref<platform::VBComponent>& c) override { Send("ItemRemoved", {c}); }
    void ItemRenamed(const Ref<platform::VBComponent>& c, const std::string& old) override {
        Send("ItemRenamed", {c, old});
    }
    void ItemSelected(const Ref<platform::VBComponent>& c) override { Send("ItemSelected", {c}); }
    void ItemActivated(const Ref<platform::VBComponent>& c) override { Send("ItemActivated", {c}); }
    void ItemReloaded(const Ref<platform::VBComponent>& c) override { Send("ItemReloaded", {c}); }
};

class ControlsEvents
    : public ModelEvents<platform::VBControlsEvents, platform::ControlsEventsSink> {
  public:
    explicit ControlsEvents(const Ref<platform::VBControlsEvents>& source)
        : ModelEvents(source, IID__VBControlsEvents, DIID__dispVBControlsEvents,
                      CLSID_VBControlsEvents) {}
    void ItemAdded(const Ref<platform::VBControl>& c) override { Send("ItemAdded", {c}); }
    void ItemRemoved(const Ref<platform::VBControl>& c) override { Send("ItemRemoved", {c}); }
    void ItemRenamed(const Ref<platform::VBControl>& c, const std::string& old,
                     std::int32_t oldIndex) override {
        // Carries the old index as well as the old name, since controls in a control array share a
        // name and are told apart by index.
        Send("ItemRenamed", {c, old, oldIndex});
    }
};

class ClickEvents : public ModelEvents<platform::CommandBarEvents, platform::CommandBarEventsSink> {
  public:
    explicit ClickEvents(const Ref<platform::CommandBarEvents>& source)
        : ModelEvents(source, IID__CommandBarEvents, DIID__dispCommandBarControlEvents,
                      CLSID_CommandBarEvents) {}
    // The two flags go out by reference and are read back after the sinks have run. If handled
    // comes in as false and a sink sets it to True, args[1] holds True after Fire and handled
    // becomes true. A flag that no sink touches returns with the value it came in with. A missing
    // button is sent as Nothing, so the argument is still an object.
    void Click(const Ref<platform::Object>& button, bool& handled, bool& cancelDefault) override {
        Variant args[] = {button ? Variant(button) : Variant::Nothing(), Variant(handled),
                          Variant(cancelDefault)};
        const bool byRef[] = {false, true, true};
        Fire("Click", args, byRef);
        handled = args[1].ToBool();
        cancelDefault = args[2].ToBool();
    }
};

// The face FaceClass for object when it is a T; made holds the first face made.
template <class FaceClass, class T>
bool Try(const Ref<platform::Object>& object, IDispatch*& made) {
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed) return false;
    auto* face = new FaceClass(typed);  // its one reference is the caller's
    // The cast goes by way of the face's own interface, so the IDispatch handed out is the one at
    // the base of I's vtable.
    made = static_cast<IDispatch*>(static_cast<typename FaceClass::Interface*>(face));
    return true;
}

// The environment's objects and the face each goes out with; null for an object that is
// none of them (the binding then gives it a dispatch of its own).
IDispatch* ExportModel(const Ref<platform::Object>& object) {
    // The four event sources are tested apart from the rest because their classes derive from
    // ModelEvents and not from Dual, so they have no Interface type for Try to use.
    if (auto s = std::dynamic_pointer_cast<platform::VBProjectsEvents>(object))
        return new ProjectsEvents(s);
    if (auto s = std::dynamic_pointer_cast<platform::VBComponentsEvents>(object))
        return new ComponentsEvents(s);
    if (auto s = std::dynamic_pointer_cast<platform::VBControlsEvents>(object))
        return new ControlsEvents(s);
    if (auto s = std::dynamic_pointer_cast<platform::CommandBarEvents>(object))
        return new ClickEvents(s);
    IDispatch* made = nullptr;
    // The chain stops at the first match, so an object that fits two of these types gets the face
    // listed earlier. A new model type needs both a face class and an entry here, or its objects
    // go out with the binding's general dispatch and Put fails wherever a member declares a
    // specific interface.
    Try<VBEFace, platform::VBE>(object, made) || Try<AddinsFace, platform::AddIns>(object, made) ||
        Try<AddInFace, platform::AddIn>(object, made) ||
        Try<WindowsFace, platform::Windows>(object, made) ||
        Try<WindowFace, platform::Window>(object, made) ||
        Try<EventsFace, platform::Events>(object, made) ||
        Try<VBProjectsFace, platform::VBProjects>(object, made) ||
        Try<VBProjectFace, platform::VBProject>(object, made) ||
        Try<VBComponentsFace, ComponentsOf>(object, made) ||
        Try<VBComponentFace, platform::VBComponent>(object, made) ||
        Try<VBFormFace, host::Designer>(object, made) ||
        Try<VBControlsFace, platform::VBControls>(object, made) ||
        Try<VBControlFace, platform::VBControl>(object, made) ||
        Try<PropertiesFace, platform::Properties>(object, made) ||
        Try<PropertyFace, platform::Property>(object, made) ||
        Try<CommandBarsFace, platform::CommandBars>(object, made) ||
        Try<CommandBarFace, platform::CommandBar>(object, made) ||
        Try<CommandBarControlsFace, platform::CommandBarControls>(object, made) ||
        Try<CommandBarButtonFace, platform::CommandBarControl>(object, made);
    return made;
}

}  // namespace

// Call this before the first object is handed to a client: until then com::Export has no
// ExportModel to ask, and the main window's members work on a null handle. The window has to
// outlive the clients that use it, since only its handle is kept.
void InstallModelExports(HWND mainWindow) {
    gMainWindow = mainWindow;
    com::SetExportFactory(ExportModel);
}

}  // namespace comhost

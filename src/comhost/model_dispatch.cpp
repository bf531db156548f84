/*
 * Gives COM clients the environment's model objects as IDispatch. ExportModel, installed as the
 * export factory, finds the interface an object goes out as and wraps it: the four event sources
 * in a ModelEvents class, the rest in a ModelDispatch. A call by name on a ModelDispatch first
 * goes to ModelCall, which turns it into a call on the typed C++ interfaces, and then, if
 * unanswered, to the object's own Invoke. Events travel the other way, from a model subscription
 * through the sink methods to Fire. InstallModelExports has to run first, as it sets both the
 * factory and the window handle that MainWindowObject reports.
 */
#include "comhost/model_dispatch.h"

#include <oaidl.h>

#include <memory>
#include <vector>

#include "com/connection_points.h"
#include "com/dispatch.h"
#include "com/module_info.h"
#include "com/variant_com.h"
#include "comhost/HostModel_h.h"
#include "host/model/designer.h"
#include "platform/vbide.h"

namespace comhost {

namespace {

using platform::CallKind;
using platform::EqualsNoCase;
using platform::Ref;
using platform::Variant;

// Set by InstallModelExports and read by MainWindowObject, whose hWnd is 0 as long as this is
// null.
HWND gMainWindow = nullptr;

// A call's shape: the member, how it is called, and its arguments.
struct CallOf {
    // The name and the arguments are views of the caller's storage, so a CallOf must not outlive
    // the call. The arguments stay writable, which is how CreateToolWindow gives its document
    // back.
    std::string_view member;
    CallKind kind;
    std::span<Variant> args;

    // Compares the name without regard to case, then the kind, and the argument count last. A
    // wrong count on a matching member raises kErrWrongArguments instead of returning false:
    // reading Visible with one argument ends the call there and does not go on to the object's own
    // Invoke.
    bool Is(std::string_view name, CallKind k, std::size_t count) const {
        if (!EqualsNoCase(member, name)) return false;
        // VB sends a method call for obj.Member(args) where the member is a property, and
        // the binding turns "method or get" into a get: both are reads.
        const bool read = [&] {
            if (k == CallKind::PropertyGet || k == CallKind::Method)
                return kind == CallKind::PropertyGet || kind == CallKind::Method;
            return kind == k;
        }();
        if (!read) return false;
        if (args.size() != count) platform::Raise(platform::kErrWrongArguments);
        return true;
    }
    bool Get(std::string_view name, std::size_t count = 0) const {
        return Is(name, CallKind::PropertyGet, count);
    }
    bool Let(std::string_view name) const { return Is(name, CallKind::PropertyLet, 1); }
};

// Reduces the ways of passing no object to one: an Empty value and a null object both become a
// null reference. Anything else is asked for the interface T.
template <class T>
Ref<T> ObjectArg(const Variant& value) {
    if (value.IsEmpty()) return nullptr;
    auto object = value.ToObject();
    if (!object) return nullptr;
    return platform::QueryInterface<T>(object);
}

// A project's components as the collection VB gives them, with the project as its parent.
class ComponentsOf : public platform::Object {
  public:
    explicit ComponentsOf(Ref<platform::VBProject> project) : project_(std::move(project)) {}
    // ModelCall has no branch for this class, so ModelDispatch::Call ends up here. Names other
    // than these three go to the base class.
    Variant Invoke(std::string_view member, CallKind kind, std::span<Variant> args) override {
        CallOf call{member, kind, args};
        if (call.Get("Count")) return Variant(project_->ComponentCount());
        if (call.Get("Item", 1)) return Variant(project_->Component(args[0]));
        if (call.Get("Parent")) return Variant(project_);
        return Object::Invoke(member, kind, args);
    }

  private:
    // Shared ownership keeps the project alive while a client holds just the collection. A new
    // wrapper is made for each read of VBComponents or Collection, so two reads give different
    // objects and nothing that must last can be stored here.
    Ref<platform::VBProject> project_;
};

// Made anew for each read of the VBE's MainWindow, and reached through its own Invoke like
// ComponentsOf. It has no state; the handle comes from gMainWindow.
class MainWindowObject : public platform::Object {
  public:
    Variant Invoke(std::string_view member, CallKind kind, std::span<Variant> args) override {
        CallOf call{member, kind, args};
        // hWnd is a 32-bit Long to VB. Window handles have 32 significant bits on 64-bit Windows
        // too, so the narrowing loses nothing.
        if (call.Get("hWnd"))
            return Variant(static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(gMainWindow)));
        if (call.Get("Caption")) return Variant("Quire COM test host");
        return Object::Invoke(member, kind, args);
    }
};

// The members of each interface, by name. nullopt: not one of them.
std::optional<Variant> ModelCall(platform::Object& object, const CallOf& call) {
    const auto& a = call.args;
    // The branches are one else-if chain, so an object is searched under the first interface it
    // matches and under no other. A name that its branch lacks drops to the nullopt at the end.
    if (auto* vbe = dynamic_cast<platform::VBE*>(&object)) {
        if (call.Get("Version")) return Variant(vbe->Version());
        if (call.Get("Addins")) return Variant(vbe->Addins());
        if (call.Get("Windows")) return Variant(vbe->GetWindows());
        if (call.Get("Events")) return Variant(vbe->GetEvents());
        if (call.Get("VBProjects")) return Variant(vbe->GetVBProjects());
        if (call.Get("SelectedVBComponent")) return Variant(vbe->SelectedVBComponent());
        if (call.Get("CommandBars")) return Variant(vbe->GetCommandBars());
        if (call.Get("MainWindow")) return Variant(std::make_shared<MainWindowObject>());
    } else if (auto* addIns = dynamic_cast<platform::AddIns*>(&object)) {
        if (call.Get("Count")) return Variant(addIns->Count());
        if (call.Get("Item", 1)) return Variant(addIns->Item(a[0]));
        // The comma runs the method and then returns an Empty Variant. The optional is thereby
        // filled, which tells ModelDispatch::Call that the member was found although it has no
        // result; nullopt would send the same call to the object's Invoke.
        if (call.Is("Update", CallKind::Method, 0)) return addIns->Update(), Variant();
    } else if (auto* addIn = dynamic_cast<platform::AddIn*>(&object)) {
        if (call.Get("ProgId")) return Variant(addIn->ProgId());
        if (call.Get("Description")) return Variant(addIn->Description());
        if (call.Get("Connect")) return Variant(addIn->Connect());
        if (call.Let("Connect")) return addIn->SetConnect(a[0].ToBool()), Variant();
        if (call.Get("Object")) return Variant(addIn->AddInObject());
    } else if (auto* windows = dynamic_cast<platform::Windows*>(&object)) {
        if (call.Get("Count")) return Variant(windows->Count());
        if (call.Is("CreateToolWindow", CallKind::Method, 5)) {
            // The fifth argument is output only. Whatever the caller passed is overwritten, with
            // Nothing when no document was made, so the caller's variable holds an object
            // reference in both cases.
            Ref<platform::Object> document;
            auto window =
                windows->CreateToolWindow(ObjectArg<platform::AddIn>(a[0]), a[1].ToString(),
                                          a[2].ToString(), a[3].ToString(), document);
            a[4] = document ? Variant(document) : Variant::Nothing();  // by reference
            return Variant(window);
        }
    } else if (auto* window = dynamic_cast<platform::Window*>(&object)) {
        if (call.Get("Visible")) return Variant(window->Visible());
        if (call.Let("Visible")) return window->SetVisible(a[0].ToBool()), Variant();
        if (call.Get("Caption")) return Variant(window->Caption());
        if (call.Is("Close", CallKind::Method, 0)) return window->Close(), Variant();
    } else if (auto* events = dynamic_cast<platform::Events*>(&object)) {
        if (call.Get("VBProjectsEvents")) return Variant(events->GetVBProjectsEvents());
        if (call.Get("VBComponentsEvents", 1))
            return Variant(events->GetVBComponentsEvents(ObjectArg<platform::VBProject>(a[0])));
        // The second argument is handed on as a plain object, without asking it for an interface;
        // Empty becomes null, as ObjectArg does for the first.
        if (call.Get("VBControlsEvents", 2))
            return Variant(events->GetVBControlsEvents(ObjectArg<platform::VBProject>(a[0]),
                                                       a[1].IsEmpty() ? nullptr : a[1].ToObject()));
        if (call.Get("CommandBarEvents", 1))
            return Variant(
                events->GetCommandBarEvents(ObjectArg<platform::CommandBarControl>(a[0])));
    } else if (auto* projects = dynamic_cast<platform::VBProjects*>(&object)) {
        if (call.Get("Count")) return Variant(projects->Count());
        if (call.Get("Item", 1)) return Variant(projects->Item(a[0]));
    } else if (auto* project = dynamic_cast<platform::VBProject*>(&object)) {
        if (call.Get("Name")) return Variant(project->Name());
        // The raw pointer is not enough here: ComponentsOf outlives this call and needs a share in
        // the project. The dynamic_cast above has already proved the type, so a static cast will
        // do on the way back.
        if (call.Get("VBComponents"))
            return Variant(std::make_shared<ComponentsOf>(
                std::static_pointer_cast<platform::VBProject>(project->shared_from_this())));
    } else if (auto* component = dynamic_cast<platform::VBComponent*>(&object)) {
        if (call.Get("Name")) return Variant(component->Name());
        if (call.Get("Type")) return Variant(static_cast<std::int32_t>(component->Type()));
        if (call.Get("Designer")) return Variant(component->Designer());
        if (call.Get("Collection"))
            return Variant(std::make_shared<ComponentsOf>(component->Project()));
    } else if (auto* controls = dynamic_cast<platform::VBControls*>(&object)) {
        if (call.Get("Count")) return Variant(controls->Count());
        if (call.Get("Item", 2)) return Variant(controls->Item(a[0], a[1]));
        if (call.Get("Item", 1)) return Variant(controls->Item(a[0]));
        // Empty arguments have a meaning: the second becomes a null VBControl, and the third
        // counts as false without being converted.
        if (call.Is("Add", CallKind::Method, 3))
            return Variant(controls->Add(a[0].ToString(), ObjectArg<platform::VBControl>(a[1]),
                                         !a[2].IsEmpty() && a[2].ToBool()));
        if (call.Is("Remove", CallKind::Method, 1))
            return controls->Remove(ObjectArg<platform::VBControl>(a[0])), Variant();
    } else if (auto* control = dynamic_cast<platform::VBControl*>(&object)) {
        if (call.Get("ClassName")) return Variant(control->ClassName());
        if (call.Get("ProgId")) return Variant(control->ProgId());
        if (call.Get("Collection")) return Variant(control->Collection());
        if (call.Get("Properties")) return Variant(control->GetProperties());
        if (call.Get("Container")) return Variant(control->Container());
    } else if (auto* properties = dynamic_cast<platform::Properties*>(&object)) {
        if (call.Get("Count")) return Variant(properties->Count());
        // Callers count from 1 and ItemAt from 0, so Item(1) reads ItemAt(0). An index that is not
        // numeric is taken as the property's name.
        if (call.Get("Item", 1))
            return a[0].IsNumeric() ? Variant(properties->ItemAt(a[0].ToLong() - 1))
                                    : Variant(properties->Item(a[0].ToString()));
    } else if (auto* property = dynamic_cast<platform::Property*>(&object)) {
        if (call.Get("Name")) return Variant(property->Name());
        if (call.Get("Value")) return property->Value();
        if (call.Let("Value")) return property->SetValue(a[0]), Variant();
    } else if (auto* bars = dynamic_cast<platform::CommandBars*>(&object)) {
        if (call.Get("Count")) return Variant(bars->Count());
        if (call.Get("Item", 1)) return Variant(bars->Item(a[0]));
    } else if (auto* bar = dynamic_cast<platform::CommandBar*>(&object)) {
        if (call.Get("Name")) return Variant(bar->Name());
        if (call.Get("Visible")) return Variant(bar->Visible());
        if (call.Let("Visible")) return bar->SetVisible(a[0].ToBool()), Variant();
        if (call.Get("Controls")) return Variant(bar->Controls());
    } else if (auto* buttons = dynamic_cast<platform::CommandBarControls*>(&object)) {
        if (call.Get("Count")) return Variant(buttons->Count());
        if (call.Get("Item", 1)) return Variant(buttons->Item(a[0].ToLong()));
        if (call.Is("Add", CallKind::Method, 5))
            return Variant(buttons->Add(a[0], a[1], a[2], a[3], a[4]));
    }
    // Everything else (a button's PasteFace, a designer's VBControls) the object answers.
    return std::nullopt;
}

// The environment's objects and the interface each goes out as.
ITypeInfo* InterfaceOf(platform::Object& object) {
    // A kind of object has to be listed here to go out at all. One that is listed here but has no
    // branch in ModelCall, such as host::Designer or ComponentsOf, answers its members through its
    // own Invoke. As there, the first match decides.
    const GUID* iid = nullptr;
    if (dynamic_cast<platform::VBE*>(&object))
        iid = &DIID_VBE;
    else if (dynamic_cast<platform::AddIns*>(&object))
        iid = &DIID_Addins;
    else if (dynamic_cast<platform::AddIn*>(&object))
        iid = &DIID_AddIn;
    else if (dynamic_cast<platform::Windows*>(&object))
        iid = &DIID_Windows;
    else if (dynamic_cast<platform::Window*>(&object))
        iid = &DIID_Window;
    else if (dynamic_cast<platform::Events*>(&object))
        iid = &DIID_Events;
    else if (dynamic_cast<platform::VBProjectsEvents*>(&object))
        iid = &DIID_VBProjectsEvents;
    else if (dynamic_cast<platform::VBComponentsEvents*>(&object))
        iid = &DIID_VBComponentsEvents;
    else if (dynamic_cast<platform::VBControlsEvents*>(&object))
        iid = &DIID_VBControlsEvents;
    else if (dynamic_cast<platform::CommandBarEvents*>(&object))
        iid = &DIID_CommandBarEvents;
    else if (dynamic_cast<platform::VBProjects*>(&object))
        iid = &DIID_VBProjects;
    else if (dynamic_cast<platform::VBProject*>(&object))
        iid = &DIID_VBProject;
    else if (dynamic_cast<ComponentsOf*>(&object))
        iid = &DIID_VBComponents;
    else if (dynamic_cast<platform::VBComponent*>(&object))
        iid = &DIID_VBComponent;
    else if (dynamic_cast<host::Designer*>(&object))
        iid = &DIID_FormDesigner;
    else if (dynamic_cast<platform::VBControls*>(&object))
        iid = &DIID_VBControls;
    else if (dynamic_cast<platform::VBControl*>(&object))
        iid = &DIID_VBControl;
    else if (dynamic_cast<platform::Properties*>(&object))
        iid = &DIID_Properties;
    else if (dynamic_cast<platform::Property*>(&object))
        iid = &DIID_Property;
    else if (dynamic_cast<platform::CommandBars*>(&object))
        iid = &DIID_CommandBars;
    else if (dynamic_cast<platform::CommandBar*>(&object))
        iid = &DIID_CommandBar;
    else if (dynamic_cast<platform::CommandBarControls*>(&object))
        iid = &DIID_CommandBarControls;
    else if (dynamic_cast<platform::CommandBarControl*>(&object))
        iid = &DIID_CommandBarControl;
    else if (dynamic_cast<MainWindowObject*>(&object))
        iid = &DIID_MainWindow;
    // An object of no listed kind gives null, and ExportModel then exports nothing for it.
    return iid ? com::OwnTypeInfo(*iid) : nullptr;
}

// A collection's items, one at a time, for For Each.
class ControlItems : public IEnumVARIANT {
  public:
    // walk_ is made from the member, since the parameter has been moved from by then. This relies
    // on controls_ being declared before walk_, because members are initialised in the order of
    // their declaration.
    explicit ControlItems(Ref<platform::VBControls> controls)
        : controls_(std::move(controls)), walk_(controls_->NewEnum()) {}
    virtual ~ControlItems() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IEnumVARIANT))
            return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IEnumVARIANT*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refs_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        LONG left = InterlockedDecrement(&refs_);
        if (!left) delete this;
        return static_cast<ULONG>(left);
    }
    // Fills up to count slots and returns S_FALSE when the controls run out first. With three
    // controls and a count of two, the first call gives two and S_OK, the second gives one and
    // S_FALSE, the third none and S_FALSE. fetched may be null; items may not.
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
            // A failed call hands over nothing: a caller that gets E_FAIL does not look at the
            // items, so the references already written would leak if they were not cleared here.
            for (ULONG i = 0; i < got; ++i) VariantClear(&items[i]);
            if (fetched) *fetched = 0;
            return E_FAIL;
        }
        if (fetched) *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    // Skips by fetching controls and dropping them. Running out before count gives S_FALSE; a
    // count of zero succeeds without touching the enumerator.
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        for (ULONG i = 0; i < count; ++i)
            if (!walk_ || !walk_->Next()) return S_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        // The enumerator is only ever stepped forward here, so starting over means asking the
        // collection for a new one.
        walk_ = controls_->NewEnum();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

  private:
    // Starts at one, the reference that belongs to whoever called new. ModelDispatch::Invoke
    // passes that one on in its result and so calls no AddRef.
    LONG refs_ = 1;
    Ref<platform::VBControls> controls_;
    std::unique_ptr<platform::ControlEnumerator> walk_;
};

// The wrapper for objects that are no event source. It adds two things to ObjectDispatch: an
// enumerator for VBControls, caught by its DISPID in Invoke, and the typed members of ModelCall.
class ModelDispatch : public com::ObjectDispatch {
  public:
    using ObjectDispatch::ObjectDispatch;

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argError) override {
        auto controls = std::dynamic_pointer_cast<platform::VBControls>(Object());
        // DISPID_NEWENUM is the id that For Each asks a collection for its enumerator with. Only
        // VBControls gets one here; the same request to another object takes the ordinary path of
        // the base class.
        if (id != DISPID_NEWENUM || !controls)
            return ObjectDispatch::Invoke(id, iid, lcid, flags, params, result, excepInfo,
                                          argError);
        if (!result) return E_INVALIDARG;
        try {
            V_VT(result) = VT_UNKNOWN;
            V_UNKNOWN(result) = new ControlItems(controls);
            return S_OK;
        } catch (const platform::VbError& error) {
            return com::ReportError(error, excepInfo);
        } catch (const std::exception& error) {
            // C++ exceptions must not cross a COM call, so both handlers turn them into a reported
            // error. One that is no VbError goes out as kErrAutomation with its own text.
            return com::ReportError(platform::VbError(platform::kErrAutomation, error.what()),
                                    excepInfo);
        }
    }

  protected:
    // An Empty Variant from ModelCall still counts as an answer, because the test is on the
    // optional and not on the value. A method without a result is therefore not run a second time
    // by Invoke.
    Variant Call(std::string_view member, CallKind kind, std::span<Variant> args) override {
        if (auto value = ModelCall(*Object(), CallOf{member, kind, args})) return *value;
        return Object()->Invoke(member, kind, args);
    }
};

// An event source of the environment: while a sink listens, the environment's events of that
// source are fired to it through the connection point.
template <class Source, class Sink>
class ModelEvents : public com::EventSource, public Sink {
  public:
    ModelEvents(const Ref<Source>& source, ITypeInfo* typeInfo, ITypeInfo* eventInfo)
        : EventSource(source, typeInfo, eventInfo), source_(source) {}

  protected:
    // The source is given this object as its Sink, so the model's events arrive as calls to the
    // overrides in the classes below. Resetting the subscription when the last listener leaves
    // undoes this.
    void FirstAdvised() override { subscription_ = source_->Advise(this); }
    void LastUnadvised() override { subscription_.Reset(); }
    // The arguments come by value so that an override can write them as a braced list, such as {p,
    // old}, with each element becoming a Variant. Nothing is read back from them; an event with
    // output arguments has to call Fire itself, as Click does.
    void Send(std::string_view name, std::vector<Variant> args) { Fire(name, args); }

  private:
    Ref<Source> source_;
    // Declared after source_, so it is destroyed first, while source_ still holds the event
    // source.
    platform::Subscription subscription_;
};

// The event's name goes to Send as text, here and in the classes below, so the compiler does not
// notice a misspelt one.
class ProjectsEvents
    : public ModelEvents<platform::VBProjectsEvents, platform::ProjectsEventsSink> {
  public:
    using ModelEvents::ModelEvents;
    void ItemAdded(const Ref<platform::VBProject>& p) override { Send("ItemAdded", {p}); }
    void ItemRemoved(const Ref<platform::VBProject>& p) override { Send("ItemRemoved", {p}); }
    void ItemRenamed(const Ref<platform::VBProject>& p, const std::string& old) override {
        Send("ItemRenamed", {p, old});
    }
    void ItemActivated(const Ref<platform::VBProject>& p) override { Send("ItemActivated", {p}); }
};

class ComponentsEvents
    : public ModelEvents<platform::VBComponentsEvents, platform::ComponentsEventsSink> {
  public:
    using ModelEvents::ModelEvents;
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
    using ModelEvents::ModelEvents;
    void ItemAdded(const Ref<platform::VBControl>& c) override { Send("ItemAdded", {c}); }
    void ItemRemoved(const Ref<platform::VBControl>& c) override { Send("ItemRemoved", {c}); }
    // In a VB control array the name is shared and the index tells the controls apart, so both old
    // values are needed to say which control was renamed.
    void ItemRenamed(const Ref<platform::VBControl>& c, const std::string& old,
                     std::int32_t oldIndex) override {
        Send("ItemRenamed", {c, old, oldIndex});
    }
};

class ClickEvents : public ModelEvents<platform::CommandBarEvents, platform::CommandBarEventsSink> {
  public:
    using ModelEvents::ModelEvents;
    // The two flags go in and come out. If handled and cancelDefault arrive false and the handler
    // sets the third argument to True, args[2] holds True after Fire and the model gets
    // cancelDefault back as true.
    void Click(const Ref<platform::Object>& button, bool& handled, bool& cancelDefault) override {
        // A null button is sent as Nothing, so the handler's argument is still an object
        // reference.
        Variant args[] = {button ? Variant(button) : Variant::Nothing(), Variant(handled),
                          Variant(cancelDefault)};
        // Marks which arguments the handler may write, position by position with args: the button
        // goes by value, the two flags by reference. Without the marks the values read back below
        // would be the ones sent.
        const bool byRef[] = {false, true, true};
        Fire("Click", args, byRef);
        handled = args[1].ToBool();
        cancelDefault = args[2].ToBool();
    }
};

IDispatch* ExportModel(const Ref<platform::Object>& object) {
    // Checked before a wrapper is chosen, so a new event source needs an entry in InterfaceOf as
    // well as a branch below.
    ITypeInfo* info = InterfaceOf(*object);
    if (!info) return nullptr;
    auto events = [&](const GUID& eventIid) { return com::OwnTypeInfo(eventIid); };
    // The event sources have to be picked out before the general case at the end: a ModelDispatch
    // has no sink methods, so a source wrapped in one would never subscribe to the model's events.
    if (auto s = std::dynamic_pointer_cast<platform::VBProjectsEvents>(object))
        return new ProjectsEvents(s, info, events(DIID__dispVBProjectsEvents));
    if (auto s = std::dynamic_pointer_cast<platform::VBComponentsEvents>(object))
        return new ComponentsEvents(s, info, events(DIID__dispVBComponentsEvents));
    if (auto s = std::dynamic_pointer_cast<platform::VBControlsEvents>(object))
        return new ControlsEvents(s, info, events(DIID__dispVBControlsEvents));
    if (auto s = std::dynamic_pointer_cast<platform::CommandBarEvents>(object))
        return new ClickEvents(s, info, events(DIID__dispCommandBarControlEvents));
    return new ModelDispatch(object, info);
}

}  // namespace

void InstallModelExports(HWND mainWindow) {
    // Stored before the factory goes in, so what is exported from then on can already report the
    // window. The handle is only borrowed, and a later call replaces it.
    gMainWindow = mainWindow;
    com::SetExportFactory(ExportModel);
}

}  // namespace comhost

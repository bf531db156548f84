#include "addin/Connect.h"

#include <exception>

#include "addin/modMain.h"
#include "platform/services.h"
#include "resources/resources.h"

namespace addin {

using platform::CallKind;
using platform::Ref;
using platform::Variant;

namespace {

// Using an object variable that holds Nothing raises 91, as in VB.
template <class Pointer>
auto& Use(const Pointer& ref) {
    // In a chain such as Use(Use(gvbeInstance).Addins()).Item(...) the first empty link raises, so
    // no later call runs on null.
    if (!ref) platform::Raise(platform::kErrObjectVariableNotSet);
    return *ref;
}

std::string DescriptionOf(const std::exception& error) {
    if (auto* vb = dynamic_cast<const platform::VbError*>(&error)) return vb->Description();
    return error.what();
}

// Trap and report: the description alone, an OK button, the application title.
void Report(const std::exception& error) {
    platform::MsgBox(DescriptionOf(error), platform::vbOKOnly, "", kAppTitle);
}

[[noreturn]] void RaiseWrongArguments() {
    platform::Raise(platform::kErrWrongArguments);
}

// A `Public WithEvents` field reached by name: Get returns the source, Set moves the
// subscription to another source (or drops it for Nothing).
template <class Source, class Sink>
Variant HandlerProperty(platform::WithEvents<Source, Sink>& field, CallKind kind,
                        std::span<Variant> args) {
    // Kinds other than get and set, PropertyLet and Method among them, raise in the default case
    // before the arguments are counted.
    switch (kind) {
        case CallKind::PropertyGet:
            if (!args.empty()) RaiseWrongArguments();
            return Variant(field.Get());
        case CallKind::PropertySet: {
            if (args.size() != 1) RaiseWrongArguments();
            auto object = args[0].ToObject();
            // Nothing skips the QueryInterface and becomes an empty Ref, so dropping and moving a
            // subscription go through the same Set.
            field.Set(object ? platform::QueryInterface<Source>(object) : Ref<Source>());
            return {};
        }
        default:
            platform::Raise(platform::kErrNotSupported);
    }
}

}  // namespace

// Each handler gets this object as its sink, but no source yet: events arrive only after a Set.
Connect::Connect() : PrjHandler(this), CmpHandler(this), CtlHandler(this), MenuHandler(this) {}

Connect::~Connect() = default;

// ---------------------------------------------------------------------------------------
// Connection lifecycle

void Connect::OnConnection(const Ref<platform::Object>& application, int connectMode,
                           const Ref<platform::Object>& addInInst, std::vector<Variant>&) {
    try {
        // A null application clears the global. The first Use of it outside the add-in lookup then
        // raises 91, which ends in the message box below.
        gvbeInstance = application ? platform::QueryInterface<platform::VBE>(application)
                                   : Ref<platform::VBE>();

        if (gwinToolWindow) {
            // A window left from an earlier connection: show it again. The tracking went with
            // the object that subscribed it, so this one subscribes anew.
            Subscribe();
            Show();
            if (connectMode == platform::kConnectAfterStartup) AddToCommandBar();
            return;
        }

        Ref<platform::AddIn> owner;
        bool createWindow = true;
        if (connectMode == platform::kConnectExternal) {
            Ref<platform::AddIn> entry;
            try {
                // Item may raise or return an empty Ref for a missing entry; both leave entry
                // empty and lead to the same branch.
                entry = Use(Use(gvbeInstance).Addins()).Item(Variant(kConnectProgId));
            } catch (const std::exception&) {
                // Only this lookup's failure is ignored: the entry counts as absent.
            }
            // Unlike the lookup above, a failure to get the first entry is not ignored: it reaches
            // the outer catch and is reported.
            if (!entry)
                owner = Use(Use(gvbeInstance).Addins()).Item(Variant(std::int32_t{1}));
            else if (!entry->Connect())
                owner = entry;
            else
                createWindow = false;  // the entry's own connection has the window
        } else {
            owner = addInInst ? platform::QueryInterface<platform::AddIn>(addInInst)
                              : Ref<platform::AddIn>();
        }

        if (createWindow) {
            std::string caption(resources::LoadResString(kResToolWindowCaption));
            // The last argument, gdocQuire, is filled by this same call. If the call raises,
            // gwinToolWindow stays empty and a later connection takes this path again.
            gwinToolWindow = Use(Use(gvbeInstance).GetWindows())
                                 .CreateToolWindow(owner, kDocQuireProgId, caption,
                                                   kToolWindowPositionKey, gdocQuire);
        }

        // When a window was created, subscribing after it means that window and document are in
        // place before the first event reaches TrackCurrentWizard.
        Subscribe();

        if (connectMode == platform::kConnectExternal)
            Show();
        else if (connectMode == platform::kConnectAfterStartup)
            AddToCommandBar();
        // Mode 1 gets its button from OnStartupComplete; mode 3 gets none.
    } catch (const std::exception& error) {
        // Nothing is rolled back: whatever was stored, created or subscribed before the error
        // stays.
        Report(error);
    }
}

void Connect::Subscribe() {
    // Held for the three calls: an IDE may hand out a new Events object each time.
    const auto held = Use(gvbeInstance).GetEvents();
    auto& events = Use(held);
    PrjHandler.Set(events.GetVBProjectsEvents());
    // Null in place of a project, and in the next call of a project and a form, sets no filter on
    // the events.
    CmpHandler.Set(events.GetVBComponentsEvents(nullptr));
    CtlHandler.Set(events.GetVBControlsEvents(nullptr, nullptr));
}

void Connect::OnDisconnection(int removeMode, std::vector<Variant>&) {
    try {
        Use(mcbShowButton).Delete();
        platform::SaveSetting(kSettingsAppName, kAppTitle, kDisplayOnConnectKey,
                              Use(gwinToolWindow).Visible() ? "1" : "0");
        gwinToolWindow.reset();
    } catch (const std::exception&) {
        // Trap and drop: without a button nothing is stored and the window stays.
    }
    // A host that shuts down closes its windows after this: kept, the window would reach the
    // next host this module serves, whose connections would then show a closed window.
    if (removeMode == platform::kDisconnectHostShutdown) gwinToolWindow.reset();
}

void Connect::OnStartupComplete(std::vector<Variant>&) {
    AddToCommandBar();
}

// ---------------------------------------------------------------------------------------
// Tool window and command bar button

void Connect::Show() {
    try {
        Use(gwinToolWindow).SetVisible(true);
        std::vector<Variant> args{Variant(false)};
        // Same as gdocQuire.Enabled = False in VB: the new value is the single argument. Without a
        // window the line above raises first, and the document is left alone.
        Use(gdocQuire).Invoke("Enabled", CallKind::PropertyLet, args);
    } catch (const std::exception& error) {
        Report(error);
    }
}

void Connect::AddToCommandBar() {
    try {
        auto bar = Use(Use(gvbeInstance).GetCommandBars()).Item(Variant(std::int32_t{2}));
        Use(bar).SetVisible(true);
        // Counted before the Add: with 5 controls the button is asked for at position 5, and the
        // former last control moves to 6.
        std::int32_t count = Use(bar->Controls()).Count();
        // Before the last control: position n of n.
        mcbShowButton =
            Use(bar->Controls())
                .Add(Variant(std::int16_t{1}), Variant(), Variant(), Variant(count), Variant());
        // The button is already held in mcbShowButton, so OnDisconnection can delete it even if a
        // step from here on fails.
        Use(mcbShowButton).SetCaption(resources::LoadResString(kResButtonCaption));

        // A failed paste is rethrown and goes straight to the catch below, before clicks are
        // routed or the setting is read.
        PasteFace(*mcbShowButton);

        // The event source belongs to the button just added; setting it replaces the source of any
        // earlier button.
        MenuHandler.Set(Use(Use(gvbeInstance).GetEvents()).GetCommandBarEvents(mcbShowButton));

        // With no stored setting the default "0" applies, and the window is left as it is.
        if (platform::GetSetting(kSettingsAppName, kAppTitle, kDisplayOnConnectKey, "0") == "1")
            Show();
    } catch (const std::exception& error) {
        Report(error);
    }
}

void Connect::PasteFace(platform::CommandBarControl& button) {
    // The face travels through the user's clipboard, which gets back what it held, also
    // when the paste fails.
    auto& clipboard = platform::Clipboard();
    // Has to be read before SetData, which overwrites the clipboard.
    const platform::ClipboardContents kept = clipboard.Contents();
    try {
        auto face = resources::LoadResPicture(kResButtonFace);
        clipboard.SetData("Bitmap", std::vector<std::uint8_t>(face.begin(), face.end()));
        // PasteFace takes no argument and reads the image from the clipboard, so SetData must come
        // first.
        button.Invoke("PasteFace", CallKind::Method, {});
    } catch (const std::exception&) {
        try {
            clipboard.Restore(kept);
        } catch (const std::exception&) {
            // The paste's error is the one to report.
        }
        // The inner handler has ended by now, so the bare throw passes on the paste's exception
        // and not the restore's.
        throw;
    }
    // Stands outside the try, so a restore that fails after a good paste is raised to the caller
    // and not tried twice.
    clipboard.Restore(kept);
}

void Connect::MenuHandler_Click(const Ref<platform::Object>&, bool&, bool&) {
    Show();
}

// ---------------------------------------------------------------------------------------
// Current-wizard tracking

void Connect::TrackCurrentWizard(bool whenVisible) {
    // With true, a missing window raises 91. With false the test stops early and the window is not
    // touched at all.
    if (whenVisible && !Use(gwinToolWindow).Visible()) return;
    // An empty result is passed on too, so the document also learns that no wizard was found.
    std::vector<Variant> args{Variant(FindWizardControl())};
    Use(gdocQuire).Invoke("CurrentWizard", CallKind::PropertySet, args);
}

Ref<platform::VBControl> Connect::FindWizardControl() {
    try {
        auto component = Use(gvbeInstance).SelectedVBComponent();
        auto designer = Use(component).Designer();
        // The designer is known only as a general object, so its collection is fetched by name and
        // then asked for the typed interface.
        auto controls = platform::QueryInterface<platform::VBControls>(
            Use(designer).Invoke("VBControls", CallKind::PropertyGet, {}).ToObject());
        auto walk = controls->NewEnum();
        // An empty reference from Next ends the walk. The first match in the collection's order
        // wins: of two wizard controls the second is never reached.
        while (auto control = Use(walk).Next())
            if (control->ClassName() == kWizardClassName) return control;
    } catch (const std::exception&) {
        // Any failure ends the search with nothing: no selection, no designer, a control gone.
    }
    return nullptr;
}

// The control that changed is not looked at. The selected designer is searched afresh, so
// additions, renames and removals share one path.
void Connect::CtlHandler_ItemAdded(const Ref<platform::VBControl>&) {
    TrackCurrentWizard(true);
}

void Connect::CtlHandler_ItemRenamed(const Ref<platform::VBControl>&, const std::string&,
                                     std::int32_t) {
    TrackCurrentWizard(true);
}

void Connect::CtlHandler_ItemRemoved(const Ref<platform::VBControl>&) {
    TrackCurrentWizard(true);
}

void Connect::CmpHandler_ItemActivated(const Ref<platform::VBComponent>&) {
    try {
        TrackCurrentWizard(true);
    } catch (const std::exception&) {
        // Trap and drop.
    }
}

void Connect::CmpHandler_ItemSelected(const Ref<platform::VBComponent>&) {
    TrackCurrentWizard(false);
}

void Connect::PrjHandler_ItemRemoved(const Ref<platform::VBProject>&) {
    TrackCurrentWizard(true);
}

// ---------------------------------------------------------------------------------------
// Sink entries

void Connect::ItemRemoved(const Ref<platform::VBProject>& project) {
    // Two sinks have an ItemRemoved, told apart by argument type: a project here, a control
    // further down.
    PrjHandler_ItemRemoved(project);
}
void Connect::ItemActivated(const Ref<platform::VBComponent>& component) {
    CmpHandler_ItemActivated(component);
}
void Connect::ItemSelected(const Ref<platform::VBComponent>& component) {
    CmpHandler_ItemSelected(component);
}
void Connect::ItemAdded(const Ref<platform::VBControl>& control) {
    CtlHandler_ItemAdded(control);
}
void Connect::ItemRenamed(const Ref<platform::VBControl>& control, const std::string& oldName,
                          std::int32_t oldIndex) {
    CtlHandler_ItemRenamed(control, oldName, oldIndex);
}
void Connect::ItemRemoved(const Ref<platform::VBControl>& control) {
    CtlHandler_ItemRemoved(control);
}
void Connect::Click(const Ref<platform::Object>& commandBarControl, bool& handled,
                    bool& cancelDefault) {
    MenuHandler_Click(commandBarControl, handled, cancelDefault);
}

// ---------------------------------------------------------------------------------------
// _Connect by name

Variant Connect::Invoke(std::string_view member, CallKind kind, std::span<Variant> args) {
    using platform::EqualsNoCase;
    if (EqualsNoCase(member, "PrjHandler")) return HandlerProperty(PrjHandler, kind, args);
    if (EqualsNoCase(member, "CmpHandler")) return HandlerProperty(CmpHandler, kind, args);
    if (EqualsNoCase(member, "CtlHandler")) return HandlerProperty(CtlHandler, kind, args);
    if (EqualsNoCase(member, "MenuHandler")) return HandlerProperty(MenuHandler, kind, args);
    if (EqualsNoCase(member, "Show") || EqualsNoCase(member, "AddToCommandBar")) {
        if (kind != CallKind::Method) platform::Raise(platform::kErrNotSupported);
        if (!args.empty()) RaiseWrongArguments();
        if (EqualsNoCase(member, "Show"))
            Show();
        else
            AddToCommandBar();
        return {};
    }
    if (EqualsNoCase(member, "NonModalApp")) {
        // Only assignments are refused, so a Method call reads the value just as PropertyGet does.
        if (kind == CallKind::PropertyLet || kind == CallKind::PropertySet)
            platform::Raise(platform::kErrReadOnlyProperty);
        if (!args.empty()) RaiseWrongArguments();
        return Variant(NonModalApp());
    }
    return platform::Object::Invoke(member, kind, args);
}

}  // namespace addin

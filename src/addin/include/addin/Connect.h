#pragma once
// Connect: the add-in's connection class. The host creates it from the ProgID
// "QuireAddin.Connect" and drives it through IDTExtensibility2; it keeps the shared
// connection state of modMain, opens the tool window with the navigator document, puts a
// button on the host's command bar and keeps the document's current wizard in step with the
// host's selection.
//
// Lifecycle, in the order the host drives it:
//  1. OnConnection(VBE, mode, AddIn, custom): keeps the VBE in gvbeInstance. When a window is
//     left from an earlier connection, it subscribes to the project, component and control
//     events and shows that window (and, in mode 0, adds a button). Otherwise it creates the
//     tool window (in mode 2 owned by its own add-in entry, by the list's first entry when its
//     own is absent, and not at all when its own is already connected), subscribes to the
//     same events, and then shows the window (mode 2) or adds the button (mode 0). Mode 1
//     waits for step 2; mode 3 gets neither. Errors end it with a message box.
//  2. OnStartupComplete(custom): after the host's own start-up (mode 1): adds the button.
//  3. Tracking events, button clicks, and calls of _Connect by name, in any order.
//  4. OnDisconnection(mode, custom): deletes the button, stores DisplayOnConnect ("1" when
//     the window is visible) and drops gwinToolWindow; an error ends it silently, so without
//     a button nothing is stored and the window reference stays, except at the host's
//     shutdown (mode 0), which closes the window: the reference goes in any case.
//     Subscriptions, gvbeInstance and gdocQuire are left as they are. A later OnConnection
//     starts again at step 1.
// The event subscriptions end when the object goes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/extensibility.h"
#include "platform/vbide.h"

namespace addin {

class Connect : public platform::Object,
                public platform::IDTExtensibility2,
                public platform::ProjectsEventsSink,
                public platform::ComponentsEventsSink,
                public platform::ControlsEventsSink,
                public platform::CommandBarEventsSink {
  public:
    Connect();
    ~Connect() override;
    Connect(const Connect&) = delete;
    Connect& operator=(const Connect&) = delete;

    // -- IDTExtensibility2 ------------------------------------------------------------------

    /// AddinInstance_OnConnection. custom is not read.
    void OnConnection(const platform::Ref<platform::Object>& application, int connectMode,
                      const platform::Ref<platform::Object>& addInInst,
                      std::vector<platform::Variant>& custom) override;
    /// AddinInstance_OnDisconnection. custom is not read; removeMode only for the host's
    /// shutdown.
    void OnDisconnection(int removeMode, std::vector<platform::Variant>& custom) override;
    /// AddinInstance_OnStartupComplete: AddToCommandBar and nothing else.
    void OnStartupComplete(std::vector<platform::Variant>& custom) override;

    // -- _Connect ---------------------------------------------------------------------------

    /// The event sources, as `Public WithEvents` fields: setting one moves the subscription.
    platform::WithEvents<platform::VBProjectsEvents, platform::ProjectsEventsSink> PrjHandler;
    platform::WithEvents<platform::VBComponentsEvents, platform::ComponentsEventsSink> CmpHandler;
    platform::WithEvents<platform::VBControlsEvents, platform::ControlsEventsSink> CtlHandler;
    platform::WithEvents<platform::CommandBarEvents, platform::CommandBarEventsSink> MenuHandler;

    /// Makes the tool window visible and disables the navigator's buttons until the next
    /// tracking event hands it a wizard. Errors end in a message box.
    void Show();
    /// Always true; nothing reads it.
    bool NonModalApp() const { return true; }
    /// Puts the button on the host's command bar 2, before its last control, with its
    /// caption and face (the clipboard keeps what it held), routes its clicks to MenuHandler_Click,
    /// and shows the window when DisplayOnConnect is "1". Errors end in a message box; a button
    /// already added stays.
    void AddToCommandBar();

    /// _Connect by name: PrjHandler, CmpHandler, CtlHandler, MenuHandler (PropertyGet and
    /// PropertySet), Show and AddToCommandBar (Method), NonModalApp (PropertyGet). Other
    /// members raise 438.
    platform::Variant Invoke(std::string_view member, platform::CallKind kind,
                             std::span<platform::Variant> args) override;

  private:
    // The sinks' entries, each passed on to its VB-named handler below.
    using platform::ComponentsEventsSink::ItemAdded;
    using platform::ComponentsEventsSink::ItemRemoved;
    using platform::ComponentsEventsSink::ItemRenamed;
    using platform::ProjectsEventsSink::ItemActivated;
    using platform::ProjectsEventsSink::ItemAdded;
    using platform::ProjectsEventsSink::ItemRenamed;
    void ItemRemoved(const platform::Ref<platform::VBProject>& project) override;
    void ItemActivated(const platform::Ref<platform::VBComponent>& component) override;
    void ItemSelected(const platform::Ref<platform::VBComponent>& component) override;
    void ItemAdded(const platform::Ref<platform::VBControl>& control) override;
    void ItemRenamed(const platform::Ref<platform::VBControl>& control, const std::string& oldName,
                     std::int32_t oldIndex) override;
    void ItemRemoved(const platform::Ref<platform::VBControl>& control) override;
    void Click(const platform::Ref<platform::Object>& commandBarControl, bool& handled,
               bool& cancelDefault) override;

    // Current-wizard tracking: each hands FindWizardControl's result to the document's
    // CurrentWizard. All but CmpHandler_ItemSelected do so only while the tool window is
    // visible. CmpHandler_ItemActivated drops its errors; the others raise them to the host.
    void CtlHandler_ItemAdded(const platform::Ref<platform::VBControl>& ctlAdded);
    void CtlHandler_ItemRenamed(const platform::Ref<platform::VBControl>& ctlRenamed,
                                const std::string& strOldName, std::int32_t lngOldIndex);
    void CtlHandler_ItemRemoved(const platform::Ref<platform::VBControl>& ctlRemoved);
    void CmpHandler_ItemActivated(const platform::Ref<platform::VBComponent>& cmpActivated);
    void CmpHandler_ItemSelected(const platform::Ref<platform::VBComponent>& cmpSelected);
    void PrjHandler_ItemRemoved(const platform::Ref<platform::VBProject>& prjRemoved);
    /// The button's click: Show. The flags are left as they are.
    void MenuHandler_Click(const platform::Ref<platform::Object>& CommandBarControl, bool& handled,
                           bool& CancelDefault);

    /// Gives the button bitmap 101 as its face through the clipboard (PasteFace), and then
    /// gives the clipboard back what it held.
    void PasteFace(platform::CommandBarControl& button);
    /// Subscribes PrjHandler, CmpHandler and CtlHandler to the VBE's events.
    void Subscribe();
    /// The handlers' common action; whenVisible skips it while the window is hidden.
    void TrackCurrentWizard(bool whenVisible);
    /// The first control whose ClassName is "FolioCtl" on the designer of the host's
    /// selected component, or Nothing, also on any error.
    platform::Ref<platform::VBControl> FindWizardControl();

    /// The button this instance put on the command bar last.
    platform::Ref<platform::CommandBarControl> mcbShowButton;
};

}  // namespace addin

#pragma once
// The design host's environment: the VBE object model that add-ins are written against, the
// add-in list and add-in loading, tool windows, command bars and the environment's events.
// What the add-in relies on is the object model contract (platform/vbide.h); what that
// contract leaves open, this host does as the comments below say, each above what it governs
// (the event sources' rules are in event_sources.h).
//
// The environment needs platform::Os().registry (and, for the settings an add-in stores,
// Os().settings) installed before it reads the add-in list or creates a class by ProgID;
// HostServices installs both.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/events.h"
#include "platform/extensibility.h"
#include "platform/module.h"
#include "platform/userdocument.h"
#include "platform/vbide.h"

namespace host {

class Designer;
struct IdeState;

/// The registry key that holds the environment's add-in entries, one subkey per ProgID.
inline constexpr std::string_view kAddInsKey =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Visual Basic\\6.0\\Addins";
/// The file name of the add-in module the host looks for beside its own executable.
inline constexpr std::string_view kAddInModuleFileName = "QuireAdd.so";

class IdeProject;
class IdeComponent;
class IdeAddIn;
class IdeWindow;
class IdeButton;

/// One component of a project: a form with its designer, or a code module without one.
class IdeComponent final : public platform::VBComponent {
  public:
    std::string Name() override { return name_; }
    platform::ComponentType Type() override { return type_; }
    /// The designer (host::Designer for a form), or Nothing for a code module.
    platform::Ref<platform::Object> Designer() override { return designer_; }
    /// The project; raises 91 once the project no longer exists.
    platform::Ref<platform::VBProject> Project() override;

    /// Made by IdeProject; not for direct use.
    IdeComponent(std::string name, platform::ComponentType type,
                 platform::Ref<platform::Object> designer, std::weak_ptr<IdeProject> project);
    ~IdeComponent() override;

  private:
    friend class Ide;
    friend class IdeProject;
    friend struct IdeState;
    std::string name_;
    platform::ComponentType type_;
    platform::Ref<platform::Object> designer_;
    std::weak_ptr<IdeProject> project_;
    std::unique_ptr<platform::ControlsEventsSink> router_;
    platform::Subscription controlEvents_;  // dropped before router_
};

/// One loaded project.
class IdeProject final : public platform::VBProject {
  public:
    std::string Name() override { return name_; }
    std::int32_t ComponentCount() override;
    /// By one-based number or by name (case-insensitive); raises 9 when absent.
    platform::Ref<platform::VBComponent> Component(const platform::Variant& index) override;

    /// Adds a form whose designer is designer (not Nothing) and routes the designer's
    /// control events (ItemAdded, ItemRenamed, ItemRemoved) into every controls source that
    /// covers its project and designer, for as long as the project is loaded. Fires
    /// VBComponentsEvents.ItemAdded.
    platform::Ref<IdeComponent> AddForm(std::string name,
                                        const std::shared_ptr<host::Designer>& designer);
    /// Adds a code module: a component without designer. Fires ItemAdded.
    platform::Ref<IdeComponent> AddModule(std::string name);
    /// Adds a component of any type; designer may be Nothing. advise, when given, subscribes
    /// a sink to the designer's control events (this is how AddForm routes them).
    platform::Ref<IdeComponent> AddComponent(
        std::string name, platform::ComponentType type, platform::Ref<platform::Object> designer,
        std::function<platform::Subscription(platform::ControlsEventsSink*)> advise = {});

    /// Made by Ide; not for direct use.
    IdeProject(std::string name, std::weak_ptr<IdeState> ide);

  private:
    friend struct IdeState;
    std::string name_;
    std::weak_ptr<IdeState> ide_;
    std::vector<platform::Ref<IdeComponent>> components_;
};

/// One entry of the add-in list, read from the registry.
///
/// The add-in list: the subkeys of kAddInsKey in the registry, in the registry's order, then
/// the entries of the module beside the executable that the registry does not have (see
/// Ide::CreateObject). It is read at the first use of VBE.Addins, by Startup, by
/// AddIns.Update, and by ConnectAddIn when the ProgID is not in it. An entry keeps its
/// identity (and connection) across readings; a connected entry that is no longer registered
/// stays until disconnected. Item takes a one-based number or a ProgID (case-insensitive) and
/// raises 9 for neither.
///
/// Connecting: ProgID → object (Ide::CreateObject) → the object must implement
/// IDTExtensibility2 (else 429) → OnConnection(VBE, mode, entry, empty custom array). The
/// entry's Connect is true only after OnConnection returns; an error from it leaves the entry
/// unconnected and reaches the caller. Modes: 1 at Startup (for LoadBehavior bit 1), followed
/// by OnStartupComplete once every start-up entry is connected; 0 for AddIn.Connect = True; 2
/// and 3 through ConnectAddIn. Disconnecting: Connect turns false, OnDisconnection runs
/// (remove mode 1 for AddIn.Connect = False, 0 at Shutdown, after OnBeginShutdown), its error
/// is recorded, the connection object is released, and the tool windows owned by the entry
/// are hidden (not closed: the add-in may keep a window across connections and show it
/// again).
class IdeAddIn final : public platform::AddIn {
  public:
    std::string ProgId() override { return progId_; }
    std::string Description() override;
    /// Whether the add-in is connected: true from the end of a successful OnConnection to
    /// the start of OnDisconnection.
    bool Connect() override { return static_cast<bool>(connection_); }
    /// True connects the add-in in mode 0 (after start-up); false disconnects it (remove
    /// mode 1, the user closed it). Errors of creating the add-in or of its OnConnection
    /// reach the caller.
    void SetConnect(bool connect) override;
    platform::Ref<platform::Object> AddInObject() override { return connection_; }

    /// The entry's FriendlyName value; the ProgID when there is none.
    std::string FriendlyName();
    /// The entry's LoadBehavior value (bit 1: connect at start-up), 0 when there is none.
    std::uint32_t LoadBehavior();
    /// The mode of the current connection, or -1 while not connected.
    int ConnectMode() const noexcept { return connection_ ? mode_ : -1; }

    /// Made by Ide; not for direct use.
    IdeAddIn(std::string progId, std::weak_ptr<IdeState> ide);

  private:
    friend class Ide;
    friend struct IdeState;
    std::string progId_;
    std::weak_ptr<IdeState> ide_;
    platform::Ref<platform::Object> connection_;
    platform::IDTExtensibility2* extensibility_ = nullptr;
    int mode_ = -1;
};

/// A dockable tool window hosting one user document.
///
/// VBE.Windows.CreateToolWindow needs an entry of the add-in list as owner (else 5) and a ProgID
/// whose object is a UserDocument (else 5); the document's Initialize runs before the window
/// exists, the window starts hidden, and the document is handed back through the
/// out-argument only on success. A window lives until Window.Close or Shutdown; Close runs
/// the document's Terminate, and a closed window raises 440 when used.
class IdeWindow final : public platform::Window {
  public:
    bool Visible() override;
    void SetVisible(bool visible) override;
    std::string Caption() override;
    /// Runs the document's Terminate and removes the window; using it afterwards raises 440.
    void Close() override;

    /// The document shown, Nothing once closed.
    const platform::Ref<platform::UserDocument>& Document() const noexcept { return document_; }
    /// The ProgID of the add-in entry that owns the window.
    const std::string& OwnerProgId() const noexcept { return owner_; }
    const std::string& PositionKey() const noexcept { return positionKey_; }
    bool Closed() const noexcept { return !document_; }
    /// The focus moves into the document: its EnterFocus runs.
    void Focus();

    /// Made by the environment; not for direct use.
    IdeWindow(std::weak_ptr<IdeState> ide, std::string owner, std::string caption,
              std::string positionKey, platform::Ref<platform::UserDocument> document);

  private:
    friend struct IdeState;
    void CheckOpen() const;
    std::weak_ptr<IdeState> ide_;
    std::string owner_, caption_, positionKey_;
    platform::Ref<platform::UserDocument> document_;
    bool visible_ = false;
};

/// A button on a command bar: built in, or added by an add-in.
///
/// The command bars: 1 "Menu Bar", 2 "Standard" (visible, with a few built-in buttons), 3
/// "Edit", 4 "Debug", 5 "Form Editor"; Item by one-based number or name, 9 for neither.
/// Controls.Add makes buttons only (type 1 or omitted, else 5), before a one-based position
/// from 1 to Count + 1 (else 5) or at the end when omitted; the new button has an empty
/// caption and no face. PasteFace takes the clipboard's "Bitmap" (a .bmp file); with none it
/// fails as Office does. A deleted button leaves its bar, and every further call on it fails
/// the same way. A click fires the button's CommandBarEvents with both flags false.
class IdeButton final : public platform::CommandBarControl {
  public:
    std::string Caption() override;
    void SetCaption(std::string_view caption) override;
    void Delete() override;
    /// By name: PasteFace (Method), Caption (PropertyGet, PropertyLet), Delete (Method).
    platform::Variant Invoke(std::string_view member, platform::CallKind kind,
                             std::span<platform::Variant> args) override;

    /// The button's face: the .bmp bytes PasteFace took from the clipboard; empty when none.
    const std::vector<std::uint8_t>& Face() const noexcept { return face_; }

    /// Made by the command bars; not for direct use.
    IdeButton(std::string caption, std::function<void(IdeButton&)> remove);

  private:
    friend class Ide;
    friend class CommandBarEventsSource;
    void CheckLive(std::string_view member) const;
    std::string caption_;
    std::vector<std::uint8_t> face_;
    bool deleted_ = false;
    std::function<void(IdeButton&)> remove_;
    platform::SinkList<platform::CommandBarEventsSink> clicks_;
};

/// The environment. Owns the object model; the objects it hands out stay valid after it is
/// gone, and those that need the environment then raise 440 ("Automation error").
class Ide {
  public:
    struct Options {
        /// Where to look for kAddInModuleFileName when a ProgID is not registered: by default
        /// the module installed with the running executable (FindAddInModule); an empty path
        /// turns the lookup off.
        std::optional<std::filesystem::path> moduleDirectory;
    };

    explicit Ide(Options options = {});
    /// Shutdown, when it has not run.
    ~Ide();
    Ide(const Ide&) = delete;
    Ide& operator=(const Ide&) = delete;

    /// The root object handed to add-ins.
    platform::Ref<platform::VBE> Vbe() const;

    // -- Classes -----------------------------------------------------------------------------

    using ObjectMaker = std::function<platform::Ref<platform::Object>()>;
    /// Registers a class in-process under progId, replacing one registered before under
    /// that ProgID; it is found before the registry.
    void RegisterClass(std::string progId, ObjectMaker make);
    /// Creates an object by ProgID: an in-process class; else the registry (ProgID → CLSID →
    /// InprocServer32 module → DllGetClassObject → CreateInstance); else the module beside
    /// the executable, registered for this session only. Raises 429 when none has it.
    ///
    /// In full: the ProgID is looked up in-process (RegisterClass), then in the registry
    /// (HKEY_CLASSES_ROOT\<ProgID>\CLSID, then HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32),
    /// then in the module installed with the executable (beside it, else in the installation's
    /// lib/quire; FindAddInModule): when that file exists, it is loaded once and its
    /// DllRegisterServer runs against a private in-memory registry, so that an unregistered
    /// add-in works for the session while the user's registry stays untouched. A module is
    /// loaded once per path (dlopen, RTLD_NOW) and closed only when its DllCanUnloadNow allows
    /// it, when the environment goes.
    platform::Ref<platform::Object> CreateObject(std::string_view progId);

    // -- Projects and selection --------------------------------------------------------------

    /// Adds an empty project. Fires VBProjectsEvents.ItemAdded.
    platform::Ref<IdeProject> AddProject(std::string name);
    /// Removes the project (and the selection, when it is one of its components), then fires
    /// VBProjectsEvents.ItemRemoved.
    void RemoveProject(const platform::Ref<platform::VBProject>& project);
    /// Makes component (of a loaded project) the selected one and fires
    /// VBComponentsEvents.ItemSelected. Nothing clears the selection and fires nothing.
    void Select(const platform::Ref<platform::VBComponent>& component);
    /// Fires VBComponentsEvents.ItemActivated for component; the selection is not changed.
    void Activate(const platform::Ref<platform::VBComponent>& component);

    // -- Add-ins -----------------------------------------------------------------------------

    /// The host's own start-up: reads the add-in list, connects every entry whose
    /// LoadBehavior has bit 1 in mode 1, then sends those OnStartupComplete. Failures are
    /// recorded in EventFailures and the next entry goes on. Runs once.
    void Startup();
    /// Connects the entry progId (reading the add-in list again when it is not in it) in
    /// connectMode 0, 2 or 3 (mode 1 belongs to Startup and raises 5 once it has run).
    /// Returns the entry; raises 9 when there is none, and whatever creating or connecting
    /// the add-in raises. An entry already connected is left as it is.
    platform::Ref<IdeAddIn> ConnectAddIn(std::string_view progId, int connectMode);
    /// Disconnects the entry (remove mode 1); an entry not connected is left as it is.
    void DisconnectAddIn(std::string_view progId);
    /// The host closes: OnBeginShutdown to every connected add-in, OnDisconnection (remove
    /// mode 0) to each, then every tool window closes. Runs once.
    void Shutdown();

    // -- Windows, command bars, failures ------------------------------------------------------

    /// The open tool windows, in creation order.
    std::vector<platform::Ref<IdeWindow>> ToolWindows() const;
    /// A click on button: its CommandBarEvents fire. Raises 5 for a deleted button.
    void Click(const platform::Ref<platform::CommandBarControl>& button);

    /// An event call, or a notification to an add-in, that failed: the host goes on. A sink
    /// that raises does not stop the others: the failure of the event call is recorded here,
    /// and the caller of the host call that fired it carries on. The same holds for the button
    /// clicks and the notifications the host sends on its own (OnStartupComplete,
    /// OnBeginShutdown, OnDisconnection).
    struct EventFailure {
        std::string
            event;  ///< "VBComponentsEvents.ItemSelected", "QuireAddin.Connect.OnConnection"
        std::int32_t number = 0;
        std::string description;
    };
    const std::vector<EventFailure>& EventFailures() const;
    void ClearEventFailures();

  private:
    std::shared_ptr<IdeState> state_;
};

}  // namespace host

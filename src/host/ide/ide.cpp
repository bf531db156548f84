// The environment's behaviour, in one place. What the add-in relies on is the object model
// contract (platform/vbide.h); what that contract leaves open, this host does as follows.
//
// Add-in list. The subkeys of kAddInsKey in the registry, in the registry's order, then the
// entries of the module beside the executable that the registry does not have (see Classes).
// It is read at the first use of VBE.Addins, by Startup, by AddIns.Update, and by
// ConnectAddIn when the ProgID is not in it. An entry keeps its identity (and connection)
// across readings; a connected entry that is no longer registered stays until disconnected.
// Item takes a one-based number or a ProgID (case-insensitive) and raises 9 for neither.
//
// Connecting. ProgID → object (Classes) → the object must implement IDTExtensibility2 (else
// 429) → OnConnection(VBE, mode, entry, empty custom array). The entry's Connect is true
// only after OnConnection returns; an error from it leaves the entry unconnected and reaches
// the caller. Modes: 1 at Startup (for LoadBehavior bit 1), followed by OnStartupComplete
// once every start-up entry is connected; 0 for AddIn.Connect = True; 2 and 3 through
// ConnectAddIn. Disconnecting: Connect turns false, OnDisconnection runs (remove mode 1 for
// AddIn.Connect = False, 0 at Shutdown, after OnBeginShutdown), its error is recorded, the
// connection object is released, and the tool windows owned by the entry are hidden (not
// closed: the add-in may keep a window across connections and show it again).
//
// Classes. CreateObject looks a ProgID up in-process (RegisterClass), then in the registry
// (HKEY_CLASSES_ROOT\<ProgID>\CLSID, then HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32),
// then in the module installed with the executable (beside it, else in the installation's
// lib/quire; FindAddInModule): when that file exists, it is loaded once and its
// DllRegisterServer runs against a private in-memory registry, so that an unregistered add-in
// works for the session while the user's registry stays untouched. A module is loaded once
// per path (dlopen, RTLD_NOW) and closed only when its DllCanUnloadNow allows it, when the
// environment goes. Unknown ProgIDs raise 429.
//
// Tool windows. CreateToolWindow needs an entry of this add-in list as owner (else 5) and a
// ProgID whose object is a UserDocument (else 5); the document's Initialize runs before the
// window exists, the window starts hidden, and the document is handed back through the
// out-argument only on success. A window lives until Window.Close or Shutdown; Close runs
// the document's Terminate, and a closed window raises 440 when used.
//
// Events. Every source is per call and holds its own sinks; VBComponentsEvents(project) and
// VBControlsEvents(project, designer) take Nothing for "all". A designer's control events
// (ItemAdded, ItemRenamed, ItemRemoved) are routed into every controls source that covers
// its project and designer, for as long as the project is loaded. A source whose project or
// designer is gone covers nothing. Selecting a component (Select) fires ItemSelected; Activate
// fires ItemActivated and leaves the selection as it is; removing a project clears a selection in
// it and then fires ItemRemoved. A sink that raises does not stop the others: the failure of
// the event call is recorded in EventFailures, and the caller of the host call that fired it
// carries on. The same holds for the button clicks and the notifications the host sends on
// its own (OnStartupComplete, OnBeginShutdown, OnDisconnection).
//
// Command bars. 1 "Menu Bar", 2 "Standard" (visible, with a few built-in buttons), 3 "Edit",
// 4 "Debug", 5 "Form Editor"; Item by one-based number or name, 9 for neither. Controls.Add
// makes buttons only (type 1 or omitted, else 5), before a one-based position from 1 to
// Count + 1 (else 5) or at the end when omitted; the new button has an empty caption and no
// face. PasteFace takes the clipboard's "Bitmap" (a .bmp file); with none it fails as Office
// does. A deleted button leaves its bar, and every further call on it fails the same way.
// A click fires the button's CommandBarEvents with both flags false.
#include "host/ide/ide.h"

#include <algorithm>
#include <map>

#include "host/ide/addin_module.h"
#include "host/ide/module_loader.h"
#include "host/ide/os_paths.h"
#include "host/ide/registry_file.h"
#include "host/model/designer.h"
#include "platform/services.h"

namespace host {

using platform::CallKind;
using platform::EqualsNoCase;
using platform::Ref;
using platform::Variant;

namespace {

[[noreturn]] void RaiseGone(const char* what) {
    platform::Raise(platform::kErrAutomation, std::string("Automation error (") + what + ")");
}

// Office's failure of a method on a command bar control.
constexpr std::int32_t kOfficeMethodFailed = static_cast<std::int32_t>(0x80004005u);
[[noreturn]] void RaiseButtonMethodFailed(std::string_view member) {
    platform::Raise(kOfficeMethodFailed,
                    "Method '" + std::string(member) + "' of object '_CommandBarButton' failed");
}

bool IsBitmapFile(const std::vector<std::uint8_t>& data) {
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M') return false;
    std::uint32_t offBits = data[10] | (data[11] << 8) | (data[12] << 16) |
                            (static_cast<std::uint32_t>(data[13]) << 24);
    return offBits >= 26 && offBits <= data.size();
}

// An index argument: a one-based number, or a name. Anything else raises 9.
template <class T, class NameOf>
Ref<T> ItemOf(const std::vector<Ref<T>>& items, const Variant& index, NameOf nameOf) {
    if (index.IsNumeric()) {
        std::int32_t n = index.ToLong();
        if (n >= 1 && static_cast<std::size_t>(n) <= items.size())
            return items[static_cast<std::size_t>(n - 1)];
    } else if (index.Type() == platform::VarType::String) {
        auto name = index.ToString();
        for (const auto& item : items)
            if (EqualsNoCase(nameOf(*item), name)) return item;
    }
    platform::Raise(platform::kErrSubscriptOutOfRange);
}

// ---------------------------------------------------------------------------------------
// Event sources

class ProjectsEventsSource final : public platform::VBProjectsEvents {
  public:
    platform::Subscription Advise(platform::ProjectsEventsSink* sink) override {
        return sinks.Add(sink);
    }
    platform::SinkList<platform::ProjectsEventsSink> sinks;
};

class ComponentsEventsSource final : public platform::VBComponentsEvents {
  public:
    explicit ComponentsEventsSource(const Ref<platform::VBProject>& project)
        : all_(!project), project_(project) {}
    platform::Subscription Advise(platform::ComponentsEventsSink* sink) override {
        return sinks.Add(sink);
    }
    bool Covers(const platform::VBProject* project) const {
        return all_ || project_.lock().get() == project;
    }
    platform::SinkList<platform::ComponentsEventsSink> sinks;

  private:
    bool all_;
    std::weak_ptr<platform::VBProject> project_;  // once gone, the source covers nothing
};

class ControlsEventsSource final : public platform::VBControlsEvents {
  public:
    ControlsEventsSource(const Ref<platform::VBProject>& project,
                         const Ref<platform::Object>& designer)
        : allProjects_(!project),
          allDesigners_(!designer),
          project_(project),
          designer_(designer) {}
    platform::Subscription Advise(platform::ControlsEventsSink* sink) override {
        return sinks.Add(sink);
    }
    bool Covers(const platform::VBProject* project, const platform::Object* designer) const {
        return (allProjects_ || project_.lock().get() == project) &&
               (allDesigners_ || designer_.lock().get() == designer);
    }
    platform::SinkList<platform::ControlsEventsSink> sinks;

  private:
    bool allProjects_, allDesigners_;
    std::weak_ptr<platform::VBProject> project_;  // once gone, the source covers nothing
    std::weak_ptr<platform::Object> designer_;
};

// ---------------------------------------------------------------------------------------
// Command bars

class CommandBarImpl;

class CommandBarControlsImpl final : public platform::CommandBarControls {
  public:
    explicit CommandBarControlsImpl(Ref<CommandBarImpl> bar) : bar_(std::move(bar)) {}
    std::int32_t Count() override;
    Ref<platform::CommandBarControl> Item(std::int32_t index) override;
    Ref<platform::CommandBarControl> Add(const Variant& type, const Variant& id,
                                         const Variant& parameter, const Variant& before,
                                         const Variant& temporary) override;

  private:
    Ref<CommandBarImpl> bar_;
};

class CommandBarImpl final : public platform::CommandBar {
  public:
    CommandBarImpl(std::string name, bool visible) : name_(std::move(name)), visible_(visible) {}
    std::string Name() override { return name_; }
    bool Visible() override { return visible_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    Ref<platform::CommandBarControls> Controls() override {
        return std::make_shared<CommandBarControlsImpl>(
            std::static_pointer_cast<CommandBarImpl>(shared_from_this()));
    }

    Ref<IdeButton> NewButton(std::string caption) {
        std::weak_ptr<CommandBarImpl> weak =
            std::static_pointer_cast<CommandBarImpl>(shared_from_this());
        return std::make_shared<IdeButton>(std::move(caption), [weak](IdeButton& button) {
            if (auto bar = weak.lock())
                std::erase_if(bar->controls, [&](const auto& c) { return c.get() == &button; });
        });
    }

    std::vector<Ref<IdeButton>> controls;

  private:
    std::string name_;
    bool visible_;
};

std::int32_t CommandBarControlsImpl::Count() {
    return static_cast<std::int32_t>(bar_->controls.size());
}

Ref<platform::CommandBarControl> CommandBarControlsImpl::Item(std::int32_t index) {
    if (index < 1 || static_cast<std::size_t>(index) > bar_->controls.size())
        platform::Raise(platform::kErrSubscriptOutOfRange);
    return bar_->controls[static_cast<std::size_t>(index - 1)];
}

Ref<platform::CommandBarControl> CommandBarControlsImpl::Add(const Variant& type, const Variant&,
                                                             const Variant&, const Variant& before,
                                                             const Variant&) {
    if (!type.IsEmpty() && type.ToLong() != 1) platform::Raise(platform::kErrInvalidProcedureCall);
    auto& list = bar_->controls;
    std::size_t position = list.size();
    if (!before.IsEmpty()) {
        std::int32_t b = before.ToLong();
        if (b < 1 || static_cast<std::size_t>(b) > list.size() + 1)
            platform::Raise(platform::kErrInvalidProcedureCall);
        position = static_cast<std::size_t>(b - 1);
    }
    auto button = bar_->NewButton("");
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), button);
    return button;
}

class CommandBarsImpl final : public platform::CommandBars {
  public:
    std::int32_t Count() override { return static_cast<std::int32_t>(bars.size()); }
    Ref<platform::CommandBar> Item(const Variant& index) override {
        return ItemOf(bars, index, [](CommandBarImpl& b) { return b.Name(); });
    }
    std::vector<Ref<CommandBarImpl>> bars;
};

Ref<CommandBarsImpl> MakeCommandBars() {
    auto bars = std::make_shared<CommandBarsImpl>();
    auto add = [&](const char* name, bool visible, std::initializer_list<const char*> buttons) {
        auto bar = std::make_shared<CommandBarImpl>(name, visible);
        for (const char* caption : buttons) bar->controls.push_back(bar->NewButton(caption));
        bars->bars.push_back(bar);
    };
    add("Menu Bar", true,
        {"&File", "&Edit", "&View", "&Project", "F&ormat", "&Debug", "&Run", "&Tools", "&Add-Ins",
         "&Window", "&Help"});
    add("Standard", true,
        {"Add Standard EXE Project", "Add Form", "Menu Editor", "Open Project", "Save Project",
         "Start", "Break", "End", "Project Explorer", "Properties Window", "Toolbox"});
    add("Edit", false, {"List Properties/Methods", "Quick Info", "Indent", "Outdent"});
    add("Debug", false, {"Start", "Break", "End", "Step Into", "Step Over"});
    add("Form Editor", false, {"Bring to Front", "Send to Back", "Align Lefts", "Lock Controls"});
    return bars;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The environment's state

class VbeImpl;
class AddInsImpl;
class WindowsImpl;
class EventsImpl;
class ProjectsImpl;

struct IdeState : std::enable_shared_from_this<IdeState> {
    explicit IdeState(Ide::Options o) : options(std::move(o)) {}
    void Init();

    // Declared first so that it goes last: objects of a module die before it may unload.
    std::map<std::string, std::shared_ptr<LoadedModule>> modules;

    Ide::Options options;
    std::vector<std::pair<std::string, Ide::ObjectMaker>> classes;
    bool besideProbed = false;
    std::unique_ptr<MemoryRegistry> besideRegistry;

    Ref<VbeImpl> vbe;
    Ref<AddInsImpl> addInsObject;
    Ref<WindowsImpl> windowsObject;
    Ref<EventsImpl> eventsObject;
    Ref<ProjectsImpl> projectsObject;
    Ref<CommandBarsImpl> commandBars;

    std::vector<Ref<IdeProject>> projects;
    Ref<IdeComponent> selected;
    std::vector<Ref<IdeWindow>> windows;
    std::vector<Ref<IdeAddIn>> addIns;
    bool addInsRead = false;
    bool started = false;
    bool shutDown = false;

    std::vector<std::weak_ptr<ProjectsEventsSource>> projectSources;
    std::vector<std::weak_ptr<ComponentsEventsSource>> componentSources;
    std::vector<std::weak_ptr<ControlsEventsSource>> controlSources;
    std::vector<Ide::EventFailure> failures;

    static IdeState& Live(const std::weak_ptr<IdeState>& weak);

    void Failed(std::string event, const std::exception& error) {
        if (auto* vb = dynamic_cast<const platform::VbError*>(&error))
            failures.push_back({std::move(event), vb->Number(), vb->Description()});
        else
            failures.push_back({std::move(event), platform::kErrAutomation, error.what()});
    }

    // Fires call on every sink of every live source that covers the event; a failing sink is
    // recorded and the others still run.
    template <class Source, class Covers, class Call>
    void Deliver(const char* event, std::vector<std::weak_ptr<Source>>& sources, Covers covers,
                 Call call) {
        std::erase_if(sources, [](const auto& s) { return s.expired(); });
        std::vector<Ref<Source>> live;
        for (const auto& s : sources)
            if (auto source = s.lock()) live.push_back(source);
        for (const auto& source : live) {
            if (!covers(*source)) continue;
            source->sinks.Fire([&](auto& sink) {
                try {
                    call(sink);
                } catch (const std::exception& error) {
                    Failed(event, error);
                }
            });
        }
    }
    void ComponentEvent(
        const char* event, const Ref<IdeComponent>& component,
        void (platform::ComponentsEventsSink::*member)(const Ref<platform::VBComponent>&)) {
        auto project = component->project_.lock();
        Deliver(
            event, componentSources,
            [&](const ComponentsEventsSource& s) { return s.Covers(project.get()); },
            [&](platform::ComponentsEventsSink& sink) { (sink.*member)(component); });
    }
    template <class Call>
    void ControlEvent(const char* event, const platform::VBProject* project,
                      const platform::Object* designer, Call call) {
        Deliver(
            event, controlSources,
            [&](const ControlsEventsSource& s) { return s.Covers(project, designer); }, call);
    }

    // Classes
    Ref<platform::Object> CreateObject(std::string_view progId);
    std::shared_ptr<LoadedModule> LoadModule(const std::filesystem::path& path);
    MemoryRegistry* BesideRegistration();

    // Add-ins
    void ReadAddIns();
    Ref<IdeAddIn> FindAddIn(std::string_view progId);
    std::optional<platform::RegistryValue> AddInValue(const std::string& progId,
                                                      std::string_view name);
    void ConnectEntry(IdeAddIn& entry, int mode);
    void DisconnectEntry(IdeAddIn& entry, int removeMode);

    Ref<IdeComponent> FindComponent(const Ref<platform::VBComponent>& component);
};

IdeState& IdeState::Live(const std::weak_ptr<IdeState>& weak) {
    auto state = weak.lock();
    if (!state) RaiseGone("the environment has closed");
    return *state;  // the Ide object keeps it alive for the duration of any call into it
}

// ---------------------------------------------------------------------------------------
// Object model classes that need the environment

class AddInsImpl final : public platform::AddIns {
  public:
    explicit AddInsImpl(std::weak_ptr<IdeState> ide) : ide_(std::move(ide)) {}
    std::int32_t Count() override {
        auto& ide = Read();
        return static_cast<std::int32_t>(ide.addIns.size());
    }
    Ref<platform::AddIn> Item(const Variant& index) override {
        return ItemOf(Read().addIns, index, [](IdeAddIn& a) { return a.ProgId(); });
    }
    void Update() override { IdeState::Live(ide_).ReadAddIns(); }

  private:
    IdeState& Read() {
        auto& ide = IdeState::Live(ide_);
        if (!ide.addInsRead) ide.ReadAddIns();
        return ide;
    }
    std::weak_ptr<IdeState> ide_;
};

class WindowsImpl final : public platform::Windows {
  public:
    explicit WindowsImpl(std::weak_ptr<IdeState> ide) : ide_(std::move(ide)) {}
    std::int32_t Count() override {
        return static_cast<std::int32_t>(IdeState::Live(ide_).windows.size());
    }
    Ref<platform::Window> CreateToolWindow(const Ref<platform::AddIn>& owner,
                                           std::string_view progId, std::string_view caption,
                                           std::string_view positionKey,
                                           Ref<platform::Object>& docObj) override {
        auto& ide = IdeState::Live(ide_);
        auto entry = std::dynamic_pointer_cast<IdeAddIn>(owner);
        if (!entry || std::find(ide.addIns.begin(), ide.addIns.end(), entry) == ide.addIns.end())
            platform::Raise(platform::kErrInvalidProcedureCall);
        auto object = ide.CreateObject(progId);
        auto document = std::dynamic_pointer_cast<platform::UserDocument>(object);
        if (!document)
            platform::Raise(platform::kErrInvalidProcedureCall,
                            "'" + std::string(progId) + "' is not an ActiveX document");
        document->Initialize();
        auto window = std::make_shared<IdeWindow>(ide_, entry->ProgId(), std::string(caption),
                                                  std::string(positionKey), document);
        ide.windows.push_back(window);
        docObj = object;
        return window;
    }

  private:
    std::weak_ptr<IdeState> ide_;
};

class CommandBarEventsSource final : public platform::CommandBarEvents {
  public:
    explicit CommandBarEventsSource(Ref<IdeButton> button) : button_(std::move(button)) {}
    platform::Subscription Advise(platform::CommandBarEventsSink* sink) override;

  private:
    Ref<IdeButton> button_;
};

class EventsImpl final : public platform::Events {
  public:
    explicit EventsImpl(std::weak_ptr<IdeState> ide) : ide_(std::move(ide)) {}
    Ref<platform::VBProjectsEvents> GetVBProjectsEvents() override {
        auto source = std::make_shared<ProjectsEventsSource>();
        IdeState::Live(ide_).projectSources.push_back(source);
        return source;
    }
    Ref<platform::VBComponentsEvents> GetVBComponentsEvents(
        const Ref<platform::VBProject>& project) override {
        auto source = std::make_shared<ComponentsEventsSource>(project);
        IdeState::Live(ide_).componentSources.push_back(source);
        return source;
    }
    Ref<platform::VBControlsEvents> GetVBControlsEvents(
        const Ref<platform::VBProject>& project, const Ref<platform::Object>& designer) override {
        auto source = std::make_shared<ControlsEventsSource>(project, designer);
        IdeState::Live(ide_).controlSources.push_back(source);
        return source;
    }
    Ref<platform::CommandBarEvents> GetCommandBarEvents(
        const Ref<platform::CommandBarControl>& control) override {
        auto button = std::dynamic_pointer_cast<IdeButton>(control);
        if (!button) platform::Raise(platform::kErrInvalidProcedureCall);
        return std::make_shared<CommandBarEventsSource>(button);
    }

  private:
    std::weak_ptr<IdeState> ide_;
};

class ProjectsImpl final : public platform::VBProjects {
  public:
    explicit ProjectsImpl(std::weak_ptr<IdeState> ide) : ide_(std::move(ide)) {}
    std::int32_t Count() override {
        return static_cast<std::int32_t>(IdeState::Live(ide_).projects.size());
    }
    Ref<platform::VBProject> Item(const Variant& index) override {
        return ItemOf(IdeState::Live(ide_).projects, index, [](IdeProject& p) { return p.Name(); });
    }

  private:
    std::weak_ptr<IdeState> ide_;
};

class VbeImpl final : public platform::VBE {
  public:
    explicit VbeImpl(std::weak_ptr<IdeState> ide) : ide_(std::move(ide)) {}
    std::string Version() override { return "6.00"; }
    Ref<platform::AddIns> Addins() override { return IdeState::Live(ide_).addInsObject; }
    Ref<platform::Windows> GetWindows() override { return IdeState::Live(ide_).windowsObject; }
    Ref<platform::Events> GetEvents() override { return IdeState::Live(ide_).eventsObject; }
    Ref<platform::VBProjects> GetVBProjects() override {
        return IdeState::Live(ide_).projectsObject;
    }
    Ref<platform::VBComponent> SelectedVBComponent() override {
        return IdeState::Live(ide_).selected;
    }
    Ref<platform::CommandBars> GetCommandBars() override {
        return IdeState::Live(ide_).commandBars;
    }

  private:
    std::weak_ptr<IdeState> ide_;
};

// Passes one designer's control events on to the environment's control event sources, while
// its project is loaded.
class ControlRouter final : public platform::ControlsEventsSink {
  public:
    ControlRouter(std::weak_ptr<IdeState> ide, std::weak_ptr<IdeProject> project,
                  const platform::Object* designer)
        : ide_(std::move(ide)), project_(std::move(project)), designer_(designer) {}

    void ItemAdded(const Ref<platform::VBControl>& control) override {
        Route("VBControlsEvents.ItemAdded",
              [&](platform::ControlsEventsSink& s) { s.ItemAdded(control); });
    }
    void ItemRemoved(const Ref<platform::VBControl>& control) override {
        Route("VBControlsEvents.ItemRemoved",
              [&](platform::ControlsEventsSink& s) { s.ItemRemoved(control); });
    }
    void ItemRenamed(const Ref<platform::VBControl>& control, const std::string& oldName,
                     std::int32_t oldIndex) override {
        Route("VBControlsEvents.ItemRenamed",
              [&](platform::ControlsEventsSink& s) { s.ItemRenamed(control, oldName, oldIndex); });
    }

  private:
    template <class Call>
    void Route(const char* event, Call call) {
        auto ide = ide_.lock();
        auto project = project_.lock();
        if (!ide || !project) return;
        auto& loaded = ide->projects;
        if (std::find(loaded.begin(), loaded.end(), project) == loaded.end()) return;
        ide->ControlEvent(event, project.get(), designer_, call);
    }

    std::weak_ptr<IdeState> ide_;
    std::weak_ptr<IdeProject> project_;
    const platform::Object* designer_;  // owned by the component that owns this router
};

void IdeState::Init() {
    std::weak_ptr<IdeState> self = shared_from_this();
    vbe = std::make_shared<VbeImpl>(self);
    addInsObject = std::make_shared<AddInsImpl>(self);
    windowsObject = std::make_shared<WindowsImpl>(self);
    eventsObject = std::make_shared<EventsImpl>(self);
    projectsObject = std::make_shared<ProjectsImpl>(self);
    commandBars = MakeCommandBars();
}

// ---------------------------------------------------------------------------------------
// Classes and modules

std::shared_ptr<LoadedModule> IdeState::LoadModule(const std::filesystem::path& path) {
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(path, ec);
    std::string key = (ec ? path : canonical).string();
    auto it = modules.find(key);
    if (it != modules.end()) return it->second;
    auto module = LoadedModule::Load(key);
    modules.emplace(key, module);
    return module;
}

MemoryRegistry* IdeState::BesideRegistration() {
    if (besideProbed) return besideRegistry.get();
    besideProbed = true;
    std::filesystem::path file;
    if (!options.moduleDirectory)
        file = FindAddInModule(ExecutableDirectory());
    else if (!options.moduleDirectory->empty())
        file = *options.moduleDirectory / kAddInModuleFileName;
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec)) return nullptr;
    auto overlay = std::make_unique<MemoryRegistry>();
    auto& os = platform::Os();
    auto* saved = os.registry;
    try {
        auto module = LoadModule(file);
        os.registry = overlay.get();
        module->RegisterServer();
        os.registry = saved;
        besideRegistry = std::move(overlay);
    } catch (const std::exception& error) {
        os.registry = saved;
        Failed(file.string() + ".DllRegisterServer", error);
    }
    return besideRegistry.get();
}

namespace {
struct ClassLocation {
    platform::Guid clsid;
    std::string modulePath;
};

std::optional<ClassLocation> Locate(platform::RegistryStore& registry, std::string_view progId) {
    auto clsidText = registry.GetValue("HKEY_CLASSES_ROOT\\" + std::string(progId) + "\\CLSID", "");
    if (!clsidText || clsidText->kind != platform::RegistryValue::Kind::String) return std::nullopt;
    auto clsid = platform::Guid::Parse(clsidText->text);
    if (!clsid) return std::nullopt;
    auto server = registry.GetValue(
        "HKEY_CLASSES_ROOT\\CLSID\\" + clsid->ToString() + "\\InprocServer32", "");
    if (!server || server->kind != platform::RegistryValue::Kind::String || server->text.empty())
        return std::nullopt;
    return ClassLocation{*clsid, server->text};
}
}  // namespace

Ref<platform::Object> IdeState::CreateObject(std::string_view progId) {
    for (const auto& [name, make] : classes) {
        if (!EqualsNoCase(name, progId)) continue;
        auto object = make();
        if (!object) platform::Raise(platform::kErrCannotCreateObject);
        return object;
    }
    auto location = Locate(platform::Registry(), progId);
    if (!location)
        if (auto* beside = BesideRegistration()) location = Locate(*beside, progId);
    if (!location) platform::Raise(platform::kErrCannotCreateObject);
    auto module = LoadModule(location->modulePath);
    auto object = module->GetClassObject(location->clsid).CreateInstance();
    if (!object) platform::Raise(platform::kErrCannotCreateObject);
    return object;
}

// ---------------------------------------------------------------------------------------
// Add-ins

void IdeState::ReadAddIns() {
    auto names = platform::Registry().SubKeys(kAddInsKey);
    if (auto* beside = BesideRegistration())
        for (auto& name : beside->SubKeys(kAddInsKey))
            if (std::none_of(names.begin(), names.end(),
                             [&](const std::string& n) { return EqualsNoCase(n, name); }))
                names.push_back(name);
    std::vector<Ref<IdeAddIn>> next;
    for (const auto& name : names) {
        auto existing = FindAddIn(name);
        next.push_back(existing ? existing : std::make_shared<IdeAddIn>(name, weak_from_this()));
    }
    for (const auto& entry : addIns)
        if (entry->Connect() && std::find(next.begin(), next.end(), entry) == next.end())
            next.push_back(entry);
    addIns = std::move(next);
    addInsRead = true;
}

Ref<IdeAddIn> IdeState::FindAddIn(std::string_view progId) {
    for (const auto& entry : addIns)
        if (EqualsNoCase(entry->progId_, progId)) return entry;
    return nullptr;
}

std::optional<platform::RegistryValue> IdeState::AddInValue(const std::string& progId,
                                                            std::string_view name) {
    auto key = std::string(kAddInsKey) + "\\" + progId;
    if (platform::Registry().KeyExists(key)) return platform::Registry().GetValue(key, name);
    if (auto* beside = BesideRegistration()) return beside->GetValue(key, name);
    return std::nullopt;
}

void IdeState::ConnectEntry(IdeAddIn& entry, int mode) {
    if (entry.connection_) return;
    auto object = CreateObject(entry.progId_);
    auto* extensibility = dynamic_cast<platform::IDTExtensibility2*>(object.get());
    if (!extensibility)
        platform::Raise(
            platform::kErrCannotCreateObject,
            "ActiveX component can't create object ('" + entry.progId_ + "' is not an add-in)");
    std::vector<Variant> custom;
    extensibility->OnConnection(vbe, mode, entry.shared_from_this(), custom);
    entry.connection_ = std::move(object);
    entry.extensibility_ = extensibility;
    entry.mode_ = mode;
}

void IdeState::DisconnectEntry(IdeAddIn& entry, int removeMode) {
    if (!entry.connection_) return;
    auto connection = std::move(entry.connection_);
    auto* extensibility = std::exchange(entry.extensibility_, nullptr);
    entry.mode_ = -1;
    try {
        std::vector<Variant> custom;
        extensibility->OnDisconnection(removeMode, custom);
    } catch (const std::exception& error) {
        Failed(entry.progId_ + ".OnDisconnection", error);
    }
    for (const auto& window : windows)
        if (EqualsNoCase(window->owner_, entry.progId_)) window->visible_ = false;
}

Ref<IdeComponent> IdeState::FindComponent(const Ref<platform::VBComponent>& component) {
    for (const auto& project : projects)
        for (const auto& c : project->components_)
            if (c == component) return c;
    platform::Raise(platform::kErrInvalidProcedureCall);
}

// ---------------------------------------------------------------------------------------
// Public object model classes

IdeComponent::IdeComponent(std::string name, platform::ComponentType type,
                           Ref<platform::Object> designer, std::weak_ptr<IdeProject> project)
    : name_(std::move(name)),
      type_(type),
      designer_(std::move(designer)),
      project_(std::move(project)) {}

IdeComponent::~IdeComponent() = default;

Ref<platform::VBProject> IdeComponent::Project() {
    auto project = project_.lock();
    if (!project) platform::Raise(platform::kErrObjectVariableNotSet);
    return project;
}

IdeProject::IdeProject(std::string name, std::weak_ptr<IdeState> ide)
    : name_(std::move(name)), ide_(std::move(ide)) {}

std::int32_t IdeProject::ComponentCount() {
    return static_cast<std::int32_t>(components_.size());
}

Ref<platform::VBComponent> IdeProject::Component(const Variant& index) {
    return ItemOf(components_, index, [](IdeComponent& c) { return c.Name(); });
}

Ref<IdeComponent> IdeProject::AddForm(std::string name,
                                      const std::shared_ptr<host::Designer>& designer) {
    if (!designer) platform::Raise(platform::kErrObjectVariableNotSet);
    return AddComponent(std::move(name), platform::ComponentType::VBForm, designer,
                        [designer](platform::ControlsEventsSink* sink) {
                            return designer->AdviseControlEvents(sink);
                        });
}

Ref<IdeComponent> IdeProject::AddModule(std::string name) {
    return AddComponent(std::move(name), platform::ComponentType::StdModule, nullptr);
}

Ref<IdeComponent> IdeProject::AddComponent(
    std::string name, platform::ComponentType type, Ref<platform::Object> designer,
    std::function<platform::Subscription(platform::ControlsEventsSink*)> advise) {
    auto self = std::static_pointer_cast<IdeProject>(shared_from_this());
    auto component = std::make_shared<IdeComponent>(std::move(name), type, designer, self);
    if (advise && designer) {
        component->router_ = std::make_unique<ControlRouter>(ide_, self, designer.get());
        component->controlEvents_ = advise(component->router_.get());
    }
    components_.push_back(component);
    if (auto ide = ide_.lock())
        ide->ComponentEvent("VBComponentsEvents.ItemAdded", component,
                            &platform::ComponentsEventsSink::ItemAdded);
    return component;
}

IdeAddIn::IdeAddIn(std::string progId, std::weak_ptr<IdeState> ide)
    : progId_(std::move(progId)), ide_(std::move(ide)) {}

std::string IdeAddIn::Description() {
    auto value = IdeState::Live(ide_).AddInValue(progId_, "Description");
    return value && value->kind == platform::RegistryValue::Kind::String ? value->text : "";
}

std::string IdeAddIn::FriendlyName() {
    auto value = IdeState::Live(ide_).AddInValue(progId_, "FriendlyName");
    return value && value->kind == platform::RegistryValue::Kind::String ? value->text : progId_;
}

std::uint32_t IdeAddIn::LoadBehavior() {
    auto value = IdeState::Live(ide_).AddInValue(progId_, "LoadBehavior");
    if (!value) return 0;
    if (value->kind == platform::RegistryValue::Kind::DWord) return value->number;
    double number = 0;
    return platform::ParseVbNumber(value->text, number) ? static_cast<std::uint32_t>(number) : 0;
}

void IdeAddIn::SetConnect(bool connect) {
    auto& ide = IdeState::Live(ide_);
    if (connect)
        ide.ConnectEntry(*this, platform::kConnectAfterStartup);
    else
        ide.DisconnectEntry(*this, platform::kDisconnectUserClosed);
}

IdeWindow::IdeWindow(std::weak_ptr<IdeState> ide, std::string owner, std::string caption,
                     std::string positionKey, Ref<platform::UserDocument> document)
    : ide_(std::move(ide)),
      owner_(std::move(owner)),
      caption_(std::move(caption)),
      positionKey_(std::move(positionKey)),
      document_(std::move(document)) {}

void IdeWindow::CheckOpen() const {
    if (!document_) RaiseGone("the window has been closed");
}

bool IdeWindow::Visible() {
    CheckOpen();
    return visible_;
}

void IdeWindow::SetVisible(bool visible) {
    CheckOpen();
    visible_ = visible;
}

std::string IdeWindow::Caption() {
    CheckOpen();
    return caption_;
}

void IdeWindow::Close() {
    if (!document_) return;
    auto document = std::move(document_);
    visible_ = false;
    if (auto ide = ide_.lock())
        std::erase_if(ide->windows, [&](const auto& w) { return w.get() == this; });
    document->Terminate();
}

void IdeWindow::Focus() {
    CheckOpen();
    document_->EnterFocus();
}

IdeButton::IdeButton(std::string caption, std::function<void(IdeButton&)> remove)
    : caption_(std::move(caption)), remove_(std::move(remove)) {}

void IdeButton::CheckLive(std::string_view member) const {
    if (deleted_) RaiseButtonMethodFailed(member);
}

std::string IdeButton::Caption() {
    CheckLive("Caption");
    return caption_;
}

void IdeButton::SetCaption(std::string_view caption) {
    CheckLive("Caption");
    caption_ = std::string(caption);
}

void IdeButton::Delete() {
    CheckLive("Delete");
    deleted_ = true;
    if (remove_) remove_(*this);
}

Variant IdeButton::Invoke(std::string_view member, CallKind kind, std::span<Variant> args) {
    if (EqualsNoCase(member, "PasteFace") && kind == CallKind::Method && args.empty()) {
        CheckLive("PasteFace");
        auto data = platform::Clipboard().GetData("Bitmap");
        if (!data || !IsBitmapFile(*data)) RaiseButtonMethodFailed("PasteFace");
        face_ = std::move(*data);
        return {};
    }
    if (EqualsNoCase(member, "Caption")) {
        if (kind == CallKind::PropertyGet && args.empty()) return Variant(Caption());
        if (kind == CallKind::PropertyLet && args.size() == 1) {
            SetCaption(args[0].ToString());
            return {};
        }
    }
    if (EqualsNoCase(member, "Delete") && kind == CallKind::Method) {
        Delete();
        return {};
    }
    return platform::Object::Invoke(member, kind, args);
}

platform::Subscription CommandBarEventsSource::Advise(platform::CommandBarEventsSink* sink) {
    return button_->clicks_.Add(sink);
}

// ---------------------------------------------------------------------------------------
// Ide

Ide::Ide(Options options) : state_(std::make_shared<IdeState>(std::move(options))) {
    state_->Init();
}

Ide::~Ide() {
    Shutdown();
}

Ref<platform::VBE> Ide::Vbe() const {
    return state_->vbe;
}

void Ide::RegisterClass(std::string progId, ObjectMaker make) {
    auto& classes = state_->classes;
    std::erase_if(classes, [&](const auto& c) { return EqualsNoCase(c.first, progId); });
    classes.emplace_back(std::move(progId), std::move(make));
}

Ref<platform::Object> Ide::CreateObject(std::string_view progId) {
    return state_->CreateObject(progId);
}

Ref<IdeProject> Ide::AddProject(std::string name) {
    auto project = std::make_shared<IdeProject>(std::move(name), state_);
    state_->projects.push_back(project);
    state_->Deliver(
        "VBProjectsEvents.ItemAdded", state_->projectSources,
        [](const ProjectsEventsSource&) { return true; },
        [&](platform::ProjectsEventsSink& s) { s.ItemAdded(project); });
    return project;
}

void Ide::RemoveProject(const Ref<platform::VBProject>& project) {
    auto& projects = state_->projects;
    auto it = std::find(projects.begin(), projects.end(), project);
    if (it == projects.end()) platform::Raise(platform::kErrSubscriptOutOfRange);
    auto removed = *it;
    projects.erase(it);
    if (state_->selected && state_->selected->project_.lock() == removed) state_->selected.reset();
    state_->Deliver(
        "VBProjectsEvents.ItemRemoved", state_->projectSources,
        [](const ProjectsEventsSource&) { return true; },
        [&](platform::ProjectsEventsSink& s) { s.ItemRemoved(removed); });
}

void Ide::Select(const Ref<platform::VBComponent>& component) {
    if (!component) {
        state_->selected.reset();
        return;
    }
    auto selected = state_->FindComponent(component);
    state_->selected = selected;
    state_->ComponentEvent("VBComponentsEvents.ItemSelected", selected,
                           &platform::ComponentsEventsSink::ItemSelected);
}

void Ide::Activate(const Ref<platform::VBComponent>& component) {
    auto activated = state_->FindComponent(component);
    state_->ComponentEvent("VBComponentsEvents.ItemActivated", activated,
                           &platform::ComponentsEventsSink::ItemActivated);
}

void Ide::Startup() {
    auto& ide = *state_;
    if (ide.started || ide.shutDown) return;
    ide.ReadAddIns();
    auto entries = ide.addIns;
    for (const auto& entry : entries) {
        if (!(entry->LoadBehavior() & 1)) continue;
        try {
            ide.ConnectEntry(*entry, platform::kConnectStartup);
        } catch (const std::exception& error) {
            ide.Failed(entry->progId_ + ".OnConnection", error);
        }
    }
    ide.started = true;
    for (const auto& entry : entries) {
        if (entry->ConnectMode() != platform::kConnectStartup) continue;
        try {
            std::vector<Variant> custom;
            entry->extensibility_->OnStartupComplete(custom);
        } catch (const std::exception& error) {
            ide.Failed(entry->progId_ + ".OnStartupComplete", error);
        }
    }
}

Ref<IdeAddIn> Ide::ConnectAddIn(std::string_view progId, int connectMode) {
    auto& ide = *state_;
    if (connectMode < platform::kConnectAfterStartup ||
        connectMode > platform::kConnectCommandLine ||
        (connectMode == platform::kConnectStartup && ide.started) || ide.shutDown)
        platform::Raise(platform::kErrInvalidProcedureCall);
    auto entry = ide.FindAddIn(progId);
    if (!entry) {
        ide.ReadAddIns();
        entry = ide.FindAddIn(progId);
    }
    if (!entry) platform::Raise(platform::kErrSubscriptOutOfRange);
    ide.ConnectEntry(*entry, connectMode);
    return entry;
}

void Ide::DisconnectAddIn(std::string_view progId) {
    if (auto entry = state_->FindAddIn(progId))
        state_->DisconnectEntry(*entry, platform::kDisconnectUserClosed);
}

void Ide::Shutdown() {
    auto& ide = *state_;
    if (ide.shutDown) return;
    ide.shutDown = true;
    auto entries = ide.addIns;
    for (const auto& entry : entries) {
        if (!entry->Connect()) continue;
        try {
            std::vector<Variant> custom;
            entry->extensibility_->OnBeginShutdown(custom);
        } catch (const std::exception& error) {
            ide.Failed(entry->progId_ + ".OnBeginShutdown", error);
        }
    }
    for (const auto& entry : entries)
        ide.DisconnectEntry(*entry, platform::kDisconnectHostShutdown);
    auto windows = ide.windows;
    for (const auto& window : windows) {
        try {
            window->Close();
        } catch (const std::exception& error) {
            ide.Failed("UserDocument.Terminate", error);
        }
    }
    ide.selected.reset();
    ide.projects.clear();
}

std::vector<Ref<IdeWindow>> Ide::ToolWindows() const {
    return state_->windows;
}

void Ide::Click(const Ref<platform::CommandBarControl>& button) {
    auto clicked = std::dynamic_pointer_cast<IdeButton>(button);
    if (!clicked || clicked->deleted_) platform::Raise(platform::kErrInvalidProcedureCall);
    bool handled = false, cancelDefault = false;
    clicked->clicks_.Fire([&](platform::CommandBarEventsSink& sink) {
        try {
            sink.Click(clicked, handled, cancelDefault);
        } catch (const std::exception& error) {
            state_->Failed("CommandBarEvents.Click", error);
        }
    });
}

const std::vector<Ide::EventFailure>& Ide::EventFailures() const {
    return state_->failures;
}

void Ide::ClearEventFailures() {
    state_->failures.clear();
}

}  // namespace host

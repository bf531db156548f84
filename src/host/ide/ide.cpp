/*
 * Implements the object model that add-ins call and the Ide operations that change it. Ide keeps
 * the shared IdeState alive, while the collection objects, projects and windows reach it through
 * weak pointers. An operation that changes a project, component or selection updates IdeState or
 * the project first and fires the matching event afterwards, so handlers see the new state.
 * Components enter through IdeProject::AddComponent, which also links a form's designer to a
 * ControlRouter.
 */
#include "host/ide/ide.h"

#include <algorithm>

#include "host/ide/ide_state.h"
#include "host/model/designer.h"

namespace host {

using platform::Ref;
using platform::Variant;

// The shared pointer taken here ends on return, so the reference is good only while another owner
// holds the state. Callers use it within the call and store the weak pointer instead.
IdeState& IdeState::Live(const std::weak_ptr<IdeState>& weak) {
    auto state = weak.lock();
    if (!state) RaiseGone("the environment has closed");
    return *state;  // the Ide object keeps it alive for the duration of any call into it
}

namespace {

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
        // The owner must be the very entry object in the current list, compared by pointer. Null,
        // another AddIn class and an entry no longer listed all raise.
        if (!entry || std::find(ide.addIns.begin(), ide.addIns.end(), entry) == ide.addIns.end())
            platform::Raise(platform::kErrInvalidProcedureCall);
        auto object = ide.CreateObject(progId);
        auto document = std::dynamic_pointer_cast<platform::UserDocument>(object);
        if (!document)
            platform::Raise(platform::kErrInvalidProcedureCall,
                            "'" + std::string(progId) + "' is not an ActiveX document");
        document->Initialize();
        // The owner is stored as ProgID text, so a window does not keep its add-in entry alive.
        auto window = std::make_shared<IdeWindow>(ide_, entry->ProgId(), std::string(caption),
                                                  std::string(positionKey), document);
        ide.windows.push_back(window);
        docObj = object;
        return window;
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

}  // namespace

// Separate from construction because shared_from_this works only once a shared_ptr owns the state.
// The children get weak pointers: the state holds them, and strong ones would form a cycle that
// never frees it.
void IdeState::Init() {
    std::weak_ptr<IdeState> self = shared_from_this();
    vbe = std::make_shared<VbeImpl>(self);
    addInsObject = MakeAddIns(self);
    windowsObject = std::make_shared<WindowsImpl>(self);
    eventsObject = MakeEvents(self);
    projectsObject = std::make_shared<ProjectsImpl>(self);
    commandBars = MakeCommandBars();
}

// Searches loaded projects only, by identity. A component of a removed project raises even if the
// caller still holds it, and so does null, which matches no stored component.
Ref<IdeComponent> IdeState::FindComponent(const Ref<platform::VBComponent>& component) {
    for (const auto& project : projects)
        for (const auto& c : project->components_)
            if (c == component) return c;
    platform::Raise(platform::kErrInvalidProcedureCall);
}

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
    // AddComponent sees the designer only as a platform::Object, which has no control event
    // subscription it could call, so the closure carries the typed pointer for it.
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
        // The router must exist before advise receives its address. Its raw designer pointer stays
        // valid because the component also holds the designer, and its weak project link avoids a
        // cycle through the project's component list.
        component->router_ = std::make_unique<ControlRouter>(ide_, self, designer.get());
        component->controlEvents_ = advise(component->router_.get());
    }
    // Listed before the event fires, so a handler for the first component already reads a
    // ComponentCount of 1. If the environment is gone, the component is still added but nothing
    // fires.
    components_.push_back(component);
    if (auto ide = ide_.lock())
        ide->ComponentEvent("VBComponentsEvents.ItemAdded", component,
                            &platform::ComponentsEventsSink::ItemAdded);
    return component;
}

IdeWindow::IdeWindow(std::weak_ptr<IdeState> ide, std::string owner, std::string caption,
                     std::string positionKey, Ref<platform::UserDocument> document)
    : ide_(std::move(ide)),
      owner_(std::move(owner)),
      caption_(std::move(caption)),
      positionKey_(std::move(positionKey)),
      document_(std::move(document)) {}

// The document pointer doubles as the open flag: Close empties it, and nothing sets it again.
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

// A second Close returns quietly, unlike the other calls, which raise on a closed window.
void IdeWindow::Close() {
    if (!document_) return;
    // Emptying document_ first makes a nested Close from Terminate return at once. The local also
    // keeps the document alive if the erase below drops the last reference to this window, after
    // which no member may be touched.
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

Ide::Ide(Options options) : state_(std::make_shared<IdeState>(std::move(options))) {
    state_->Init();
}

// The body runs before state_ is released, so add-ins being disconnected can still reach the
// environment through their weak pointers.
Ide::~Ide() {
    Shutdown();
}

Ref<platform::VBE> Ide::Vbe() const {
    return state_->vbe;
}

Ref<IdeProject> Ide::AddProject(std::string name) {
    auto project = std::make_shared<IdeProject>(std::move(name), state_);
    state_->projects.push_back(project);
    // Project sources have no filter, so the first callable accepts each one; the second makes the
    // call on a sink.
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
    // Keeps the project alive for the ItemRemoved call, since the erase drops the list's
    // reference.
    auto removed = *it;
    projects.erase(it);
    // Cleared before the event, so a handler asking for SelectedVBComponent does not get a
    // component of the removed project.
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
    // The lookup raises before anything is assigned, so a failed Select leaves the previous
    // selection in place. The local keeps the component alive if a handler changes the selection
    // during the event.
    auto selected = state_->FindComponent(component);
    state_->selected = selected;
    state_->ComponentEvent("VBComponentsEvents.ItemSelected", selected,
                           &platform::ComponentsEventsSink::ItemSelected);
}

// Null raises in FindComponent here, whereas Select takes it as a request to clear.
void Ide::Activate(const Ref<platform::VBComponent>& component) {
    auto activated = state_->FindComponent(component);
    state_->ComponentEvent("VBComponentsEvents.ItemActivated", activated,
                           &platform::ComponentsEventsSink::ItemActivated);
}

// Returns a copy, so a caller can close windows while looping over the result even though Close
// erases from the live list.
std::vector<Ref<IdeWindow>> Ide::ToolWindows() const {
    return state_->windows;
}

// Refers to the live list: ClearEventFailures empties it under the caller, and a newly recorded
// failure can invalidate references to its elements. Copy what must last.
const std::vector<Ide::EventFailure>& Ide::EventFailures() const {
    return state_->failures;
}

void Ide::ClearEventFailures() {
    state_->failures.clear();
}

}  // namespace host

#pragma once
// The environment's state behind Ide and every object it hands out, and the helpers the
// environment's files share. Not for use outside src/host/ide.
//
// Where each part lives:
//   ide.cpp             the VBE root, projects and components, the selection, tool windows
//   addin_list.cpp      the add-in list, connecting and disconnecting, start-up and shutdown
//   object_factory.cpp  objects by ProgID: in-process classes, the registry, loaded modules
//   event_routing.cpp   VBE.Events and the router of a designer's control events
//   command_bars.cpp    the command bars, their buttons and clicks
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/ide/event_sources.h"
#include "host/ide/ide.h"
#include "host/ide/module_loader.h"
#include "host/ide/registry_file.h"
#include "platform/services.h"

namespace host {

[[noreturn]] inline void RaiseGone(const char* what) {
    platform::Raise(platform::kErrAutomation, std::string("Automation error (") + what + ")");
}

// An index argument: a one-based number, or a name. Anything else raises 9.
template <class T, class NameOf>
platform::Ref<T> ItemOf(const std::vector<platform::Ref<T>>& items, const platform::Variant& index,
                        NameOf nameOf) {
    if (index.IsNumeric()) {
        std::int32_t n = index.ToLong();
        if (n >= 1 && static_cast<std::size_t>(n) <= items.size())
            return items[static_cast<std::size_t>(n - 1)];
    } else if (index.Type() == platform::VarType::String) {
        auto name = index.ToString();
        for (const auto& item : items)
            if (platform::EqualsNoCase(nameOf(*item), name)) return item;
    }
    platform::Raise(platform::kErrSubscriptOutOfRange);
}

// What the environment is, shared by Ide and every object it hands out (they hold it weakly:
// once the Ide is gone, IdeState::Live raises 440).
struct IdeState : std::enable_shared_from_this<IdeState> {
    explicit IdeState(Ide::Options o) : options(std::move(o)) {}
    void Init();

    // Declared first so that it goes last: objects of a module die before it may unload.
    std::map<std::string, std::shared_ptr<LoadedModule>> modules;

    Ide::Options options;
    std::vector<std::pair<std::string, Ide::ObjectMaker>> classes;
    bool besideProbed = false;
    std::unique_ptr<MemoryRegistry> besideRegistry;

    platform::Ref<platform::VBE> vbe;
    platform::Ref<platform::AddIns> addInsObject;
    platform::Ref<platform::Windows> windowsObject;
    platform::Ref<platform::Events> eventsObject;
    platform::Ref<platform::VBProjects> projectsObject;
    platform::Ref<platform::CommandBars> commandBars;

    std::vector<platform::Ref<IdeProject>> projects;
    platform::Ref<IdeComponent> selected;
    std::vector<platform::Ref<IdeWindow>> windows;
    std::vector<platform::Ref<IdeAddIn>> addIns;
    bool addInsRead = false;
    bool started = false;
    bool shutDown = false;

    std::vector<std::weak_ptr<ProjectsEventsSource>> projectSources;
    std::vector<std::weak_ptr<ComponentsEventsSource>> componentSources;
    std::vector<std::weak_ptr<ControlsEventsSource>> controlSources;
    std::vector<Ide::EventFailure> failures;

    static IdeState& Live(const std::weak_ptr<IdeState>& weak);

    // ---- Event delivery: every event the environment fires goes through Deliver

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
        std::vector<platform::Ref<Source>> live;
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
    void ComponentEvent(const char* event, const platform::Ref<IdeComponent>& component,
                        void (platform::ComponentsEventsSink::*member)(
                            const platform::Ref<platform::VBComponent>&)) {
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

    // ---- Classes and modules (object_factory.cpp)

    platform::Ref<platform::Object> CreateObject(std::string_view progId);
    std::shared_ptr<LoadedModule> LoadModule(const std::filesystem::path& path);
    MemoryRegistry* BesideRegistration();

    // ---- Add-ins (addin_list.cpp)

    void ReadAddIns();
    platform::Ref<IdeAddIn> FindAddIn(std::string_view progId);
    std::optional<platform::RegistryValue> AddInValue(const std::string& progId,
                                                      std::string_view name);
    void ConnectEntry(IdeAddIn& entry, int mode);
    void DisconnectEntry(IdeAddIn& entry, int removeMode);

    // ---- Projects (ide.cpp)

    platform::Ref<IdeComponent> FindComponent(
        const platform::Ref<platform::VBComponent>& component);
};

// The environment's collections and bars, each made where its behaviour is implemented; they
// reach the state through ide.
platform::Ref<platform::AddIns> MakeAddIns(std::weak_ptr<IdeState> ide);  // addin_list.cpp
platform::Ref<platform::Events> MakeEvents(std::weak_ptr<IdeState> ide);  // event_routing.cpp
platform::Ref<platform::CommandBars> MakeCommandBars();                   // command_bars.cpp

}  // namespace host

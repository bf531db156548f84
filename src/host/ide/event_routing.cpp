/*
 * Hands out event sources and passes designers' control events on to them. EventsImpl enters new
 * project, component and control sources in lists on the shared IdeState. The three ControlRouter
 * handlers go through Route, which gives ControlEvent the event name and a callable that makes the
 * sink call. Registering a source raises once the environment is gone, whereas a router then drops
 * the event.
 */
#include <algorithm>

#include "host/ide/ide_state.h"

namespace host {

using platform::Ref;

namespace {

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
        // The cast gives null both for a null control and for one that is not an IdeButton, so
        // both raise here.
        if (!button) platform::Raise(platform::kErrInvalidProcedureCall);
        // Not entered in IdeState like the other sources: it holds the button itself.
        return std::make_shared<CommandBarEventsSource>(button);
    }

  private:
    std::weak_ptr<IdeState> ide_;
};

}  // namespace

Ref<platform::Events> MakeEvents(std::weak_ptr<IdeState> ide) {
    return std::make_shared<EventsImpl>(std::move(ide));
}

template <class Call>
void ControlRouter::Route(const char* event, Call call) {
    auto ide = ide_.lock();
    auto project = project_.lock();
    if (!ide || !project) return;
    auto& loaded = ide->projects;
    // A live pointer is not proof of a loaded project: a caller may still hold one that
    // RemoveProject has taken off the list, and its designer's events must stop here.
    if (std::find(loaded.begin(), loaded.end(), project) == loaded.end()) return;
    ide->ControlEvent(event, project.get(), designer_, call);
}

void ControlRouter::ItemAdded(const Ref<platform::VBControl>& control) {
    Route("VBControlsEvents.ItemAdded",
          [&](platform::ControlsEventsSink& s) { s.ItemAdded(control); });
}

void ControlRouter::ItemRemoved(const Ref<platform::VBControl>& control) {
    Route("VBControlsEvents.ItemRemoved",
          [&](platform::ControlsEventsSink& s) { s.ItemRemoved(control); });
}

void ControlRouter::ItemRenamed(const Ref<platform::VBControl>& control, const std::string& oldName,
                                std::int32_t oldIndex) {
    Route("VBControlsEvents.ItemRenamed",
          [&](platform::ControlsEventsSink& s) { s.ItemRenamed(control, oldName, oldIndex); });
}

}  // namespace host

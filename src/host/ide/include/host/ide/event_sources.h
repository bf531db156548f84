#pragma once
// The sources the environment hands out for its events, and the router that passes a
// designer's control events on to them. Not for use outside src/host/ide.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/events.h"
#include "platform/extensibility.h"
#include "platform/vbide.h"

namespace host {

struct IdeState;
class IdeButton;
class IdeProject;

// Every source is per call and holds its own sinks; VBComponentsEvents(project) and
// VBControlsEvents(project, designer) take Nothing for "all". A source whose project or
// designer is gone covers nothing.
class ProjectsEventsSource final : public platform::VBProjectsEvents {
  public:
    platform::Subscription Advise(platform::ProjectsEventsSink* sink) override {
        return sinks.Add(sink);
    }
    platform::SinkList<platform::ProjectsEventsSink> sinks;
};

class ComponentsEventsSource final : public platform::VBComponentsEvents {
  public:
    explicit ComponentsEventsSource(const platform::Ref<platform::VBProject>& project)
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
    ControlsEventsSource(const platform::Ref<platform::VBProject>& project,
                         const platform::Ref<platform::Object>& designer)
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

class CommandBarEventsSource final : public platform::CommandBarEvents {
  public:
    explicit CommandBarEventsSource(platform::Ref<IdeButton> button) : button_(std::move(button)) {}
    platform::Subscription Advise(platform::CommandBarEventsSink* sink) override;

  private:
    platform::Ref<IdeButton> button_;
};

// Passes one designer's control events on to the environment's control event sources, while
// its project is loaded.
class ControlRouter final : public platform::ControlsEventsSink {
  public:
    ControlRouter(std::weak_ptr<IdeState> ide, std::weak_ptr<IdeProject> project,
                  const platform::Object* designer)
        : ide_(std::move(ide)), project_(std::move(project)), designer_(designer) {}

    void ItemAdded(const platform::Ref<platform::VBControl>& control) override;
    void ItemRemoved(const platform::Ref<platform::VBControl>& control) override;
    void ItemRenamed(const platform::Ref<platform::VBControl>& control, const std::string& oldName,
                     std::int32_t oldIndex) override;

  private:
    template <class Call>
    void Route(const char* event, Call call);

    std::weak_ptr<IdeState> ide_;
    std::weak_ptr<IdeProject> project_;
    const platform::Object* designer_;  // owned by the component that owns this router
};

}  // namespace host

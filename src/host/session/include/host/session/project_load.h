#pragma once
// A project document put into the design host's environment, the same way for every front
// end: one environment project, named as the project names itself ("Project1" for a form file
// opened on its own, as VB names it), with the document's components in its order. Each
// component has the environment's type of its kind (a UserControl is a UserControl to the
// add-in, not a form), and each one with a designer has it as its designer object, with its
// control events routed to the add-in. Code modules and classes have none.
#include <string_view>
#include <vector>

#include "formfile/project_file.h"
#include "host/files/project_document.h"
#include "host/ide/ide.h"

namespace host {

/// VB's name for the project of a form file opened without one.
inline constexpr std::string_view kDefaultProjectName = "Project1";

/// The environment's type of a component of that kind.
platform::ComponentType ComponentTypeOf(formfile::ComponentKind kind) noexcept;

/// The environment's project name for the document.
std::string ProjectNameOf(const files::ProjectDocument& document);

struct LoadedProject {
    platform::Ref<IdeProject> project;
    /// Index for index with the document's Components().
    std::vector<platform::Ref<IdeComponent>> components;
};

/// Adds the document to ide as a new project; VBProjectsEvents.ItemAdded fires for it and
/// VBComponentsEvents.ItemAdded for each component, in order. The document must outlive the
/// project's place in the environment (its designers are the components' designers). Raises
/// as Ide::AddProject and IdeProject::AddComponent raise.
LoadedProject LoadProject(Ide& ide, files::ProjectDocument& document);

}  // namespace host

/*
 * Recreates a project document inside the environment: one project, then one component per
 * document component, in document order. That order is a contract, since Session::Load pairs the
 * results with its entries by index.
 */
#include "host/session/project_load.h"

namespace host {

using formfile::ComponentKind;
using platform::ComponentType;

ComponentType ComponentTypeOf(ComponentKind kind) noexcept {
    switch (kind) {
        case ComponentKind::Form:
            return ComponentType::VBForm;
        case ComponentKind::Module:
            return ComponentType::StdModule;
        case ComponentKind::Class:
            return ComponentType::ClassModule;
        case ComponentKind::UserControl:
            return ComponentType::UserControl;
        case ComponentKind::UserDocument:
            return ComponentType::DocObject;
        case ComponentKind::PropertyPage:
            return ComponentType::PropPage;
        case ComponentKind::Designer:
            return ComponentType::ActiveXDesigner;
    }
    // Reached only by a value outside the cases above. With no default label, compilers can warn
    // when a new kind is left out.
    return ComponentType::StdModule;
}

std::string ProjectNameOf(const files::ProjectDocument& document) {
    // Only an absent name gets the default; a name that is present but empty is kept.
    return document.Name().value_or(std::string(kDefaultProjectName));
}

LoadedProject LoadProject(Ide& ide, files::ProjectDocument& document) {
    LoadedProject loaded;
    loaded.project = ide.AddProject(ProjectNameOf(document));
    for (auto& component : document.Components()) {
        const ComponentType type = ComponentTypeOf(component.kind);
        if (!component.form) {
            // A component without a form still takes its slot in the list, with no designer, so
            // the indexes stay aligned.
            loaded.components.push_back(
                loaded.project->AddComponent(component.name, type, nullptr));
            continue;
        }
        auto designer = component.form->GetDesigner();
        // The callback captures its own copy of designer, because the local one ends with this
        // iteration while the component may call back later.
        loaded.components.push_back(loaded.project->AddComponent(
            component.name, type, designer, [designer](platform::ControlsEventsSink* sink) {
                return designer->AdviseControlEvents(sink);
            }));
    }
    return loaded;
}

}  // namespace host

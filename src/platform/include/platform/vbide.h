#pragma once
// The development environment's extensibility object model, as the add-in uses it.
// Every interface is abstract: the design host implements it, tests may fake it.
// Ownership: every object is handed out as a counted reference (Ref); the host owns what it
// creates and keeps it alive while a reference is held. Errors are thrown as VbError.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/events.h"
#include "platform/object.h"

namespace platform {

class VBControl;
class VBControls;
class Properties;
class Property;
class VBProject;
class VBComponent;
class AddIn;
class CommandBarControl;

// ---------------------------------------------------------------------------------------
// Controls on a form under design

/// One design-time property of a control.
class Property : public Object {
  public:
    /// The property's name as the host spells it ("Left", "Index", "PageControl").
    virtual std::string Name() const = 0;
    /// The live value. Raises when the property cannot be read.
    virtual Variant Value() const = 0;
    /// Changes the live design-time value at once. When value holds a Property object the
    /// host takes that property's value. Raises when the host or the control refuses it.
    virtual void SetValue(const Variant& value) = 0;
};

/// The design-time properties of one control.
class Properties : public Object {
  public:
    /// The property of that name (case-insensitive); raises when the control has none.
    virtual Ref<Property> Item(std::string_view name) = 0;
    /// Number of properties.
    virtual std::int32_t Count() = 0;
    /// The property at a zero-based position, in the host's order; raises 9 out of range.
    virtual Ref<Property> ItemAt(std::int32_t position) = 0;
};

/// Walks a VBControls collection in the host's order.
class ControlEnumerator {
  public:
    virtual ~ControlEnumerator() = default;
    /// The next control, or Nothing at the end.
    virtual Ref<VBControl> Next() = 0;
};

/// One control on a form under design.
class VBControl : public Object {
  public:
    /// The control's class ("FolioCtl", "CommandButton"). Raises once the control is gone.
    virtual std::string ClassName() = 0;
    /// The ProgID of the control's class ("VellumWizardControl.FolioPage", "VB.Label").
    virtual std::string ProgId() = 0;
    /// The VBControls of the form that holds the control.
    virtual Ref<VBControls> Collection() = 0;
    /// The control's design-time properties.
    virtual Ref<Properties> GetProperties() = 0;
    /// The control that contains this one, or Nothing on the form's top level.
    virtual Ref<VBControl> Container() = 0;
};

/// The controls of one designer (a form, user control or user document).
class VBControls : public Object {
  public:
    /// Number of controls on the designer, at every depth.
    virtual std::int32_t Count() = 0;
    /// A walk over all controls in the host's order. Changing the collection during a walk
    /// leaves the walk's further results to the host.
    virtual std::unique_ptr<ControlEnumerator> NewEnum() = 0;
    /// The control of that name and array index; an Empty index means omitted. Raises when
    /// no control matches.
    virtual Ref<VBControl> Item(const Variant& name, const Variant& index = Variant()) = 0;
    /// Adds a control of that ProgID. relative may be Nothing; container says whether the
    /// new control goes inside relative. Returns the new control.
    virtual Ref<VBControl> Add(std::string_view progId, const Ref<VBControl>& relative,
                               bool container) = 0;
    /// Deletes the control (and everything it contains) from the form.
    virtual void Remove(const Ref<VBControl>& control) = 0;
    /// The indexes that the members of the control array named name hold, ascending, names
    /// compared as Item compares them: where Item(name, i) finds a control. A host that keeps
    /// an index of its arrays answers from it; this default walks the controls and reads each
    /// one's Name, and the Index of the members.
    virtual std::vector<std::int32_t> ArrayIndexes(std::string_view name) {
        std::vector<std::int32_t> indexes;
        auto walk = NewEnum();
        if (!walk) Raise(kErrObjectVariableNotSet);
        const auto read = [](const Ref<VBControl>& control, std::string_view property) {
            Ref<Properties> properties = control->GetProperties();
            Ref<Property> slot = properties ? properties->Item(property) : nullptr;
            if (!slot) Raise(kErrObjectVariableNotSet);
            return slot->Value();
        };
        while (Ref<VBControl> control = walk->Next()) {
            if (!EqualsNoCase(read(control, "Name").ToString(), name)) continue;
            const Variant index = read(control, "Index");
            if (index.IsNumeric()) indexes.push_back(index.ToLong());
        }
        std::sort(indexes.begin(), indexes.end());
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
        return indexes;
    }
};

// ---------------------------------------------------------------------------------------
// Projects and components

/// The kinds of component (vbext_ComponentType).
enum class ComponentType : int {
    StdModule = 1,
    ClassModule = 2,
    MSForm = 3,
    ResFile = 4,
    VBForm = 5,
    VBMDIForm = 6,
    PropPage = 7,
    UserControl = 8,
    DocObject = 9,
    RelatedDocument = 10,
    ActiveXDesigner = 11,
};

/// One component (module, class, form ...) of a project.
class VBComponent : public Object {
  public:
    virtual std::string Name() = 0;
    virtual ComponentType Type() = 0;
    /// The designer object (called late-bound; its member "VBControls" gives the controls),
    /// or Nothing for a component that has no designer (a code module).
    virtual Ref<Object> Designer() = 0;
    /// The project the component belongs to.
    virtual Ref<VBProject> Project() = 0;
};

/// One project loaded in the environment.
class VBProject : public Object {
  public:
    virtual std::string Name() = 0;
    virtual std::int32_t ComponentCount() = 0;
    /// Component by one-based number or by name; raises 9 when absent.
    virtual Ref<VBComponent> Component(const Variant& index) = 0;
};

/// The loaded projects.
class VBProjects : public Object {
  public:
    virtual std::int32_t Count() = 0;
    /// Project by one-based number or by name; raises 9 when absent.
    virtual Ref<VBProject> Item(const Variant& index) = 0;
};

// ---------------------------------------------------------------------------------------
// Event sources. Sinks get every event with default no-op members; an exception thrown by
// a sink goes back to the host as the failure of the event call.

class ProjectsEventsSink {
  public:
    virtual ~ProjectsEventsSink() = default;
    virtual void ItemAdded(const Ref<VBProject>&) {}
    virtual void ItemRemoved(const Ref<VBProject>&) {}
    virtual void ItemRenamed(const Ref<VBProject>&, const std::string& /*oldName*/) {}
    virtual void ItemActivated(const Ref<VBProject>&) {}
};

class ComponentsEventsSink {
  public:
    virtual ~ComponentsEventsSink() = default;
    virtual void ItemAdded(const Ref<VBComponent>&) {}
    virtual void ItemRemoved(const Ref<VBComponent>&) {}
    virtual void ItemRenamed(const Ref<VBComponent>&, const std::string& /*oldName*/) {}
    virtual void ItemSelected(const Ref<VBComponent>&) {}
    virtual void ItemActivated(const Ref<VBComponent>&) {}
    virtual void ItemReloaded(const Ref<VBComponent>&) {}
};

class ControlsEventsSink {
  public:
    virtual ~ControlsEventsSink() = default;
    virtual void ItemAdded(const Ref<VBControl>&) {}
    virtual void ItemRemoved(const Ref<VBControl>&) {}
    /// oldIndex is -1 for a control that was no array member.
    virtual void ItemRenamed(const Ref<VBControl>&, const std::string& /*oldName*/,
                             std::int32_t /*oldIndex*/) {}
};

class CommandBarEventsSink {
  public:
    virtual ~CommandBarEventsSink() = default;
    /// commandBarControl is the button clicked; the two flags may be changed by the sink.
    virtual void Click(const Ref<Object>& /*commandBarControl*/, bool& /*handled*/,
                       bool& /*cancelDefault*/) {}
};

/// The source of project events.
class VBProjectsEvents : public Object {
  public:
    virtual Subscription Advise(ProjectsEventsSink* sink) = 0;
};
/// The source of component events (of one project, or of all).
class VBComponentsEvents : public Object {
  public:
    virtual Subscription Advise(ComponentsEventsSink* sink) = 0;
};
/// The source of control events (of one project and designer, or of all).
class VBControlsEvents : public Object {
  public:
    virtual Subscription Advise(ControlsEventsSink* sink) = 0;
};
/// The source of one command bar control's clicks.
class CommandBarEvents : public Object {
  public:
    virtual Subscription Advise(CommandBarEventsSink* sink) = 0;
};

/// VBE.Events: hands out event sources.
class Events : public Object {
  public:
    virtual Ref<VBProjectsEvents> GetVBProjectsEvents() = 0;
    /// project Nothing: the events of every project.
    virtual Ref<VBComponentsEvents> GetVBComponentsEvents(const Ref<VBProject>& project) = 0;
    /// project and designer Nothing: the events of every project and form.
    virtual Ref<VBControlsEvents> GetVBControlsEvents(const Ref<VBProject>& project,
                                                      const Ref<Object>& designer) = 0;
    /// The clicks of one command bar control.
    virtual Ref<CommandBarEvents> GetCommandBarEvents(const Ref<CommandBarControl>& control) = 0;
};

// ---------------------------------------------------------------------------------------
// Add-ins and windows

/// One entry of the environment's add-in list.
class AddIn : public Object {
  public:
    virtual std::string ProgId() = 0;
    virtual std::string Description() = 0;
    /// Whether the add-in is connected.
    virtual bool Connect() = 0;
    /// Connects or disconnects the add-in (the host runs OnConnection / OnDisconnection).
    virtual void SetConnect(bool connect) = 0;
    /// The add-in's connection object while connected, else Nothing.
    virtual Ref<Object> AddInObject() = 0;
};

/// The environment's add-in list.
class AddIns : public Object {
  public:
    virtual std::int32_t Count() = 0;
    /// By one-based number or by ProgID (case-insensitive); raises 9 when absent.
    virtual Ref<AddIn> Item(const Variant& index) = 0;
    /// Re-reads the registered add-ins.
    virtual void Update() = 0;
};

/// A window of the environment (here: a dockable tool window).
class Window : public Object {
  public:
    virtual bool Visible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual std::string Caption() = 0;
    /// Closes the window; its document receives Terminate.
    virtual void Close() = 0;
};

/// The environment's windows.
class Windows : public Object {
  public:
    virtual std::int32_t Count() = 0;
    /// Opens a dockable tool window owned by owner that hosts a new document of the ActiveX
    /// document class progId; the document is created, initialised and handed back in
    /// docObj. positionKey identifies the window's remembered position. The window starts
    /// hidden.
    virtual Ref<Window> CreateToolWindow(const Ref<AddIn>& owner, std::string_view progId,
                                         std::string_view caption, std::string_view positionKey,
                                         Ref<Object>& docObj) = 0;
};

// ---------------------------------------------------------------------------------------
// Command bars

/// One control on a command bar.
class CommandBarControl : public Object {
  public:
    virtual std::string Caption() = 0;
    virtual void SetCaption(std::string_view caption) = 0;
    /// Removes the control from its bar; a deleted control raises on further use.
    virtual void Delete() = 0;
    // PasteFace is reached by name: Invoke("PasteFace", CallKind::Method, {}).
};

/// A command bar's controls.
class CommandBarControls : public Object {
  public:
    virtual std::int32_t Count() = 0;
    /// One-based.
    virtual Ref<CommandBarControl> Item(std::int32_t index) = 0;
    /// Adds a control of type (1 = button). Empty variants mean omitted; before is the
    /// one-based position to insert before (omitted: at the end).
    virtual Ref<CommandBarControl> Add(const Variant& type, const Variant& id,
                                       const Variant& parameter, const Variant& before,
                                       const Variant& temporary) = 0;
};

/// One command bar (toolbar or menu bar).
class CommandBar : public Object {
  public:
    virtual std::string Name() = 0;
    virtual bool Visible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual Ref<CommandBarControls> Controls() = 0;
};

/// The environment's command bars.
class CommandBars : public Object {
  public:
    virtual std::int32_t Count() = 0;
    /// By one-based number or by name; raises 9 when absent.
    virtual Ref<CommandBar> Item(const Variant& index) = 0;
};

// ---------------------------------------------------------------------------------------

/// The root object of the environment.
class VBE : public Object {
  public:
    virtual std::string Version() = 0;
    virtual Ref<AddIns> Addins() = 0;
    virtual Ref<Windows> GetWindows() = 0;
    virtual Ref<Events> GetEvents() = 0;
    virtual Ref<VBProjects> GetVBProjects() = 0;
    /// The component selected in the project explorer, or Nothing.
    virtual Ref<VBComponent> SelectedVBComponent() = 0;
    virtual Ref<CommandBars> GetCommandBars() = 0;
};

}  // namespace platform

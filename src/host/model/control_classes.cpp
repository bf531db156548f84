/*
 * Builds the table of known control classes and answers lookups in it by ProgID. Small helpers
 * make property definitions, and three builders assemble them into classes that differ in property
 * order and in which geometry they carry. The table is built on the first lookup and not changed
 * afterwards, so pointers into it stay good. TypeOf adds a second, growing map that pairs each
 * ProgID spelling in use with its table entry, or with null for a class the table lacks.
 */
#include "host/model/control_classes.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "host/model/designer.h"
#include "platform/object.h"

namespace host::detail {

namespace {

using platform::Variant;

PropDef Long(std::string_view name, std::int32_t value, bool omitted = false) {
    return {name, PropType::Long, Variant(value), omitted};
}
PropDef Text(std::string_view name, bool omitted = false) {
    return {name, PropType::String, Variant(std::string()), omitted};
}
// Flags are left out of the file at their default, unlike Long and Text, which are written unless
// the caller passes omitted.
PropDef Flag(std::string_view name, bool value) {
    return {name, PropType::Boolean, Variant(value), true};
}
// The 0 is only a starting value: NodeAccess::AddDesignTime overwrites it with the number of
// controls that already have a TabIndex.
PropDef Tab() {
    return {"TabIndex", PropType::Long, Variant(std::int32_t{0}), false, PropRole::TabIndex};
}

// Keeps props in the order given, so a caller that needs alphabetical order must list them that
// way.
ControlClass Plain(std::string_view progId, std::vector<PropDef> props) {
    ControlClass c;
    c.progId = progId;
    c.properties = std::move(props);
    return c;
}

// Intrinsic controls write their properties alphabetically.
ControlClass Intrinsic(std::string_view progId, std::int32_t width, std::int32_t height,
                       bool tabStop, std::vector<PropDef> extra, std::string_view nameProperty = {},
                       bool container = false) {
    std::vector<PropDef> props = {Long("Height", height), Long("Left", 0), Long("Top", 0),
                                  Long("Width", width), Flag("Visible", true)};
    // A class built without tabStop has no TabIndex property at all, so its controls take no
    // number in the tab order.
    if (tabStop) props.push_back(Tab());
    for (auto& p : extra) props.push_back(std::move(p));
    // Sorting after the extras are in puts them among the geometry: VB.TextBox ends up as Enabled,
    // Height, Left, TabIndex, Text, Top, Visible, Width.
    std::sort(props.begin(), props.end(),
              [](const PropDef& a, const PropDef& b) { return a.name < b.name; });
    ControlClass c = Plain(progId, std::move(props));
    c.nameProperty = nameProperty;
    c.container = container;
    return c;
}

// ActiveX controls: the extender properties, the extents, then the control's own.
ControlClass ActiveX(std::string_view progId, std::int32_t width, std::int32_t height,
                     std::vector<PropDef> own, bool container) {
    // This order is the order of writing and is not sorted. The extents restate the size in
    // HIMETRIC, 2540 to the inch against 1440 twips, so a width of 4680 gives an _ExtentX of 8255.
    std::vector<PropDef> props = {Long("Height", height),
                                  Long("Left", 0),
                                  Tab(),
                                  Long("Top", 0),
                                  Flag("Visible", true),
                                  Long("Width", width),
                                  Long("_ExtentX", TwipsToHimetric(width)),
                                  Long("_ExtentY", TwipsToHimetric(height))};
    for (auto& p : own) props.push_back(std::move(p));
    ControlClass c = Plain(progId, std::move(props));
    c.activeX = true;
    c.container = container;
    return c;
}

std::vector<ControlClass> BuildTable() {
    std::vector<ControlClass> t;
    t.push_back(Intrinsic("VB.CommandButton", 1215, 495, true,
                          {Text("Caption"), Flag("Enabled", true)}, "Caption"));
    t.push_back(Intrinsic("VB.Label", 1215, 255, true, {Text("Caption"), Flag("Enabled", true)},
                          "Caption"));
    t.push_back(
        Intrinsic("VB.TextBox", 1215, 495, true, {Text("Text"), Flag("Enabled", true)}, "Text"));
    t.push_back(Intrinsic("VB.Frame", 1695, 1455, true, {Text("Caption"), Flag("Enabled", true)},
                          "Caption", true));
    t.push_back(Intrinsic("VB.PictureBox", 1215, 1095, true, {Flag("Enabled", true)}, {}, true));
    t.push_back(Intrinsic("VB.CheckBox", 1215, 255, true,
                          {Text("Caption"), Flag("Enabled", true), Long("Value", 0, true)},
                          "Caption"));
    t.push_back(Intrinsic("VB.OptionButton", 1215, 255, true,
                          {Text("Caption"), Flag("Enabled", true), Flag("Value", false)},
                          "Caption"));
    t.push_back(
        Intrinsic("VB.ComboBox", 1215, 315, true, {Text("Text"), Flag("Enabled", true)}, "Text"));
    t.push_back(Intrinsic("VB.ListBox", 1215, 645, true, {Flag("Enabled", true)}));
    t.push_back(Intrinsic("VB.HScrollBar", 1215, 255, true, {Flag("Enabled", true)}));
    t.push_back(Intrinsic("VB.VScrollBar", 255, 1215, true, {Flag("Enabled", true)}));
    t.push_back(Intrinsic("VB.Image", 1215, 855, false, {Flag("Stretch", false)}));
    t.push_back(Intrinsic("VB.Shape", 1215, 855, false, {Long("Shape", 0, true)}));
    // A line is placed by its two end points, so it has none of the geometry that Intrinsic would
    // add.
    t.push_back(Plain("VB.Line", {Flag("Visible", true), Long("X1", 0), Long("X2", 1215),
                                  Long("Y1", 0), Long("Y2", 0)}));
    t.push_back(Plain("VB.Timer", {Flag("Enabled", true), Long("Interval", 0, true),
                                   Long("Left", 0), Long("Top", 0)}));
    {
        auto menu = Plain("VB.Menu", {Text("Caption"), Flag("Checked", false),
                                      Flag("Enabled", true), Flag("Visible", true)});
        // With both menu and container set, AddDesignTime accepts a menu inside a menu but refuses
        // any other known class there, and refuses a menu inside an ordinary container.
        menu.menu = true;
        menu.container = true;
        menu.nameProperty = "Caption";
        t.push_back(std::move(menu));
    }
    t.push_back(ActiveX("MSComctlLib.Toolbar", 4680, 630, {Long("_Version", 393216)}, true));
    {
        // Align comes first: VB writes the extender's Align before the geometry.
        auto& toolbar = t.back();
        toolbar.properties.insert(toolbar.properties.begin(), Long("Align", 1));
    }
    {
        // The three page numbers carry roles, which mark them as more than stored values. All four
        // own properties stay out of the file while they hold their defaults.
        auto wizard = ActiveX(
            "VellumWizardControl.FolioCtl", 4800, 3600,
            {Text("PageControl", true),
             {"ActivePage", PropType::Long, Variant(std::int32_t{0}), true, PropRole::ActivePage},
             {"FirstPage", PropType::Long, Variant(std::int32_t{0}), true, PropRole::FirstPage},
             {"LastPage", PropType::Long, Variant(std::int32_t{0}), true, PropRole::LastPage}},
            true);
        wizard.wizard = true;
        t.push_back(std::move(wizard));
    }
    {
        // The size matches the wizard's default, but a page that AddDesignTime places in a wizard
        // by itself takes that wizard's current size instead.
        auto page = ActiveX("VellumWizardControl.FolioPage", 4800, 3600, {}, true);
        page.page = true;
        t.push_back(std::move(page));
    }
    return t;
}

}  // namespace

// The result points into properties, so it is good only as long as this class object is and its
// vector is left alone.
const PropDef* ControlClass::Find(std::string_view name) const noexcept {
    for (const auto& p : properties)
        if (platform::EqualsNoCase(p.name, name)) return &p;
    return nullptr;
}

const ControlClass* FindControlClass(std::string_view progId) noexcept {
    // Initialisation of a local static runs once even when several threads make the first call.
    static const std::vector<ControlClass> table = BuildTable();
    for (const auto& c : table)
        if (platform::EqualsNoCase(c.progId, progId)) return &c;
    return nullptr;
}

}  // namespace host::detail

namespace host::detail {

// Never freed: controls may outlive every designer, and a process sees a few dozen ProgIDs.
const ControlType& TypeOf(std::string_view progId) {
    static std::mutex mutex;
    static auto* types = new std::unordered_map<std::string_view, std::unique_ptr<ControlType>>;
    // The lock covers both the search and the insertion, so two threads asking for the same new
    // ProgID get the same object.
    const std::lock_guard lock(mutex);
    if (auto it = types->find(progId); it != types->end()) return *it->second;
    auto type =
        std::make_unique<ControlType>(ControlType{std::string(progId), FindControlClass(progId)});
    // The key must view the string inside the ControlType, not the caller's progId, which may be
    // gone after the call. Moving the unique_ptr leaves that string where it is. Keys compare by
    // exact bytes, so "vb.label" and "VB.Label" get separate entries that keep their spelling and
    // share one ControlClass.
    const std::string_view key = type->progId;
    return *types->emplace(key, std::move(type)).first->second;
}

}  // namespace host::detail

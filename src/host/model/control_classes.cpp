/*
 * Answers two questions about a control's ProgID: which properties and traits it is created with,
 * and which names and display texts a property list shows for it. Each answer comes from its own
 * static table, built on first use and not changed afterwards: BuildTable feeds FindControlClass,
 * and Lists feeds VbPropertyList. TypeOf builds on the first, giving each spelling of a ProgID one
 * permanent ControlType that points at the matching class or at null. The tables share no data, so
 * a default such as the command button's 1215 by 495 size stands in both and has to be changed in
 * both.
 */
#include "host/model/control_classes.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "host/model/designer.h"
#include "platform/object.h"

namespace host::detail {

namespace {

using platform::Variant;

// The value is stored as a 32-bit integer Variant to agree with PropType::Long. Callers that leave
// out the last argument get a property that is not marked omitted.
PropDef Long(std::string_view name, std::int32_t value, bool omitted = false) {
    return {name, PropType::Long, Variant(value), omitted};
}
// The default is an empty std::string inside the Variant, so the property has a String value from
// the start and not an empty Variant.
PropDef Text(std::string_view name, bool omitted = false) {
    return {name, PropType::String, Variant(std::string()), omitted};
}
// Takes no omitted argument because it passes true itself, so the Booleans in the class table are
// marked omitted whatever their default is.
PropDef Flag(std::string_view name, bool value) {
    return {name, PropType::Boolean, Variant(value), true};
}
// Carries a PropRole besides its name, which sets it apart from an ordinary Long with the same
// default of 0.
PropDef Tab() {
    return {"TabIndex", PropType::Long, Variant(std::int32_t{0}), false, PropRole::TabIndex};
}

// Keeps the properties in the order given and leaves the remaining fields at their ControlClass
// defaults. Callers set flags such as menu, activeX or container on the result.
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
    // The order inside this literal has no effect, since the sort below rearranges the geometry
    // together with the extra properties.
    std::vector<PropDef> props = {Long("Height", height), Long("Left", 0), Long("Top", 0),
                                  Long("Width", width), Flag("Visible", true)};
    // Decides only whether a TabIndex property exists. Image and Shape pass false and so have
    // none.
    if (tabStop) props.push_back(Tab());
    for (auto& p : extra) props.push_back(std::move(p));
    // Compares names by character, which is alphabetical here because the names start with
    // capitals. For VB.CommandButton the result is Caption, Enabled, Height, Left, TabIndex, Top,
    // Visible, Width. Duplicates are not removed, so extra must not repeat a geometry name.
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
    // This order is final, as nothing sorts it later. The extents repeat the size in HIMETRIC:
    // 1440 twips and 2540 HIMETRIC units both make an inch, so a width of 4680 twips, or 3.25
    // inches, corresponds to an _ExtentX of 8255.
    std::vector<PropDef> props = {Long("Height", height),
                                  Long("Left", 0),
                                  Tab(),
                                  Long("Top", 0),
                                  Flag("Visible", true),
                                  Long("Width", width),
                                  Long("_ExtentX", TwipsToHimetric(width)),
                                  Long("_ExtentY", TwipsToHimetric(height))};
    // The control's own properties keep the caller's order and follow the extents. A property that
    // has to come earlier must be inserted after this function returns, as is done for the
    // toolbar's Align.
    for (auto& p : own) props.push_back(std::move(p));
    ControlClass c = Plain(progId, std::move(props));
    c.activeX = true;
    c.container = container;
    return c;
}

// Lookup takes the first row whose ProgID matches, and the ProgIDs here are distinct, so rows may
// be reordered freely. The order of properties within a row does matter to whoever writes them
// out.
std::vector<ControlClass> BuildTable() {
    std::vector<ControlClass> t;
    // The last argument names the property that serves as nameProperty. It should be one of the
    // row's own properties, here the Caption from the list before it.
    t.push_back(Intrinsic("VB.CommandButton", 1215, 495, true,
                          {Text("Caption"), Flag("Enabled", true)}, "Caption"));
    t.push_back(Intrinsic("VB.Label", 1215, 255, true, {Text("Caption"), Flag("Enabled", true)},
                          "Caption"));
    t.push_back(
        Intrinsic("VB.TextBox", 1215, 495, true, {Text("Text"), Flag("Enabled", true)}, "Text"));
    // The final true marks the frame as a container. The argument comes after nameProperty, so a
    // row that needs it has to spell out both.
    t.push_back(Intrinsic("VB.Frame", 1695, 1455, true, {Text("Caption"), Flag("Enabled", true)},
                          "Caption", true));
    // A picture box has neither Caption nor Text, so nameProperty is passed empty just to reach
    // the container argument.
    t.push_back(Intrinsic("VB.PictureBox", 1215, 1095, true, {Flag("Enabled", true)}, {}, true));
    // Value is a Long here but a Boolean for the option button below, because a check box has a
    // third, grayed state.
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
    // The same bar turned upright: width and height are those of the horizontal one exchanged.
    t.push_back(Intrinsic("VB.VScrollBar", 255, 1215, true, {Flag("Enabled", true)}));
    t.push_back(Intrinsic("VB.Image", 1215, 855, false, {Flag("Stretch", false)}));
    t.push_back(Intrinsic("VB.Shape", 1215, 855, false, {Long("Shape", 0, true)}));
    t.push_back(Plain("VB.Line", {Flag("Visible", true), Long("X1", 0), Long("X2", 1215),
                                  Long("Y1", 0), Long("Y2", 0)}));
    // A timer has a position on the form but no size, and no Visible property either, so this row
    // also goes through Plain and relies on being typed alphabetically.
    t.push_back(Plain("VB.Timer", {Flag("Enabled", true), Long("Interval", 0, true),
                                   Long("Left", 0), Long("Top", 0)}));
    {
        // Menus have no geometry and no TabIndex, which rules out Intrinsic. The four names are
        // already in alphabetical order, as Plain needs.
        auto menu = Plain("VB.Menu", {Text("Caption"), Flag("Checked", false),
                                      Flag("Enabled", true), Flag("Visible", true)});
        menu.menu = true;
        // Menus nest, so a menu has to be able to hold further menus as its children.
        menu.container = true;
        menu.nameProperty = "Caption";
        t.push_back(std::move(menu));
    }
    t.push_back(ActiveX("MSComctlLib.Toolbar", 4680, 630, {Long("_Version", 393216)}, true));
    {
        // Align comes first: VB writes the extender's Align before the geometry.
        auto& toolbar = t.back();
        // ActiveX appends own properties after the extents, so Align has to be put in front once
        // the row exists. The toolbar reference is good only within this block, because the next
        // push_back may move the rows.
        toolbar.properties.insert(toolbar.properties.begin(), Long("Align", 1));
    }
    {
        // PageControl is a plain String, while the three page numbers carry roles of their own in
        // addition to their names. All four are marked omitted, and they follow _ExtentY in this
        // order.
        auto wizard = ActiveX(
            "VellumWizardControl.FolioCtl", 4800, 3600,
            {Text("PageControl", true),
             {"ActivePage", PropType::Long, Variant(std::int32_t{0}), true, PropRole::ActivePage},
             {"FirstPage", PropType::Long, Variant(std::int32_t{0}), true, PropRole::FirstPage},
             {"LastPage", PropType::Long, Variant(std::int32_t{0}), true, PropRole::LastPage}},
            true);
        // This flag is separate from activeX and container, which ActiveX has already set, so the
        // wizard carries all three.
        wizard.wizard = true;
        t.push_back(std::move(wizard));
    }
    {
        // A page adds no properties of its own, so it has just the eight that ActiveX supplies.
        // The page flag is what tells it from other ActiveX containers.
        auto page = ActiveX("VellumWizardControl.FolioPage", 4800, 3600, {}, true);
        page.page = true;
        t.push_back(std::move(page));
    }
    return t;
}

}  // namespace

// A linear search that ignores case, as VB names do. The pointer leads into the properties vector,
// so it holds only while that vector is neither changed nor destroyed. An unknown name gives null.
const PropDef* ControlClass::Find(std::string_view name) const noexcept {
    for (const auto& p : properties)
        if (platform::EqualsNoCase(p.name, name)) return &p;
    return nullptr;
}

// The table is built by the first call, and C++ makes that initialisation safe when several
// threads arrive at once. It is const from then on, so returned pointers can be kept while the
// program runs. Null means the ProgID has no row, which callers must expect for third-party
// controls. Being noexcept, a failed allocation during the build ends the process.
const ControlClass* FindControlClass(std::string_view progId) noexcept {
    static const std::vector<ControlClass> table = BuildTable();
    for (const auto& c : table)
        if (platform::EqualsNoCase(c.progId, progId)) return &c;
    return nullptr;
}

}  // namespace host::detail

namespace host::detail {

// Never freed: controls may outlive every designer, and a process sees a few dozen ProgIDs.
const ControlType& TypeOf(std::string_view progId) {
    // Guards both the lookup and the insertion, so two threads asking for the same new ProgID end
    // up with one ControlType.
    static std::mutex mutex;
    // The keys are views of text held by the mapped ControlType, so an entry must not be erased or
    // have its progId changed. The unique_ptr keeps each ControlType at one address when the map
    // rehashes, which lets callers hold the reference after the lock is released.
    static auto* types = new std::unordered_map<std::string_view, std::unique_ptr<ControlType>>;
    const std::lock_guard lock(mutex);
    // This comparison is exact, unlike FindControlClass. VB.Label and vb.label therefore get two
    // ControlTypes that point to the same ControlClass, so compare the class, not the type's
    // address, to see whether two controls are of one kind.
    if (auto it = types->find(progId); it != types->end()) return *it->second;
    // A ProgID without a row still gets a type, with a null class pointer. It keeps the spelling
    // it was asked for with.
    auto type =
        std::make_unique<ControlType>(ControlType{std::string(progId), FindControlClass(progId)});
    // The key must view the stored string and not the argument, whose buffer may be gone after the
    // call. Moving the unique_ptr moves only the pointer, so the text this view refers to stays
    // where it is.
    const std::string_view key = type->progId;
    return *types->emplace(key, std::move(type)).first->second;
}

}  // namespace host::detail

namespace host {

namespace {

using List = std::vector<ListedProperty>;

// What most intrinsic controls share.
const List kDrag = {{"DragIcon", "(None)"}, {"DragMode", "0 - Manual"}};
const List kMouse = {
    {"MouseIcon", "(None)"}, {"MousePointer", "0 - Default"}, {"OLEDropMode", "0 - None"}};
// These groups may be in any order, because Join sorts what it merges. A control that lacks some
// of the entries names them in Join's last argument. The groups are initialised at run time, so
// Lists must not be called from another file's static initialiser.
const List kExtender = {
    {"Enabled", "True"},    {"RightToLeft", "False"},    {"Tag", ""},
    {"ToolTipText", ""},    {"Visible", "True"},         {"WhatsThisHelpID", "0"},
    {"HelpContextID", "0"}, {"CausesValidation", "True"}};
const List kData = {{"DataField", ""}, {"DataFormat", ""}, {"DataMember", ""}, {"DataSource", ""}};
const List kLink = {
    {"LinkItem", ""}, {"LinkMode", "0 - None"}, {"LinkTimeout", "50"}, {"LinkTopic", ""}};
// Shared by the command button, check box and option button, the three that have a Style of
// Standard or Graphical.
const List kGraphical = {{"DisabledPicture", "(None)"}, {"DownPicture", "(None)"},
                         {"MaskColor", "&H00C0C0C0&"},  {"Picture", "(None)"},
                         {"Style", "0 - Standard"},     {"UseMaskColor", "False"}};

// Builds one property list from shared groups and a control's own entries, minus the names in
// without, sorted and with one entry left per name. The parts are copied, so the groups stay
// unchanged and a part may be the very list that the result is assigned to.
List Join(std::initializer_list<const List*> parts, List own,
          std::initializer_list<std::string_view> without = {}) {
    List all;
    for (const List* part : parts) all.insert(all.end(), part->begin(), part->end());
    all.insert(all.end(), own.begin(), own.end());
    // Runs over the own entries as well as the shared ones, and compares names exactly, so a
    // misspelt name in without removes nothing and gives no sign of it.
    std::erase_if(all, [&](const ListedProperty& p) {
        for (auto name : without)
            if (name == p.name) return true;
        return false;
    });
    // Gives the alphabetical order of the finished list and also brings equal names together,
    // which std::unique below depends on because it compares only neighbours.
    std::sort(all.begin(), all.end(),
              [](const ListedProperty& a, const ListedProperty& b) { return a.name < b.name; });
    all.erase(std::unique(all.begin(), all.end(),
                          [](const ListedProperty& a, const ListedProperty& b) {
                              return a.name == b.name;
                          }),
              all.end());
    return all;
}

// Values are display text, not numbers. With tabStop both TabIndex and TabStop are added. Label
// and Frame have a TabIndex but no TabStop, so they pass false and list TabIndex among their own
// entries.
List Geometry(std::string_view width, std::string_view height, bool tabStop) {
    List g = {{"Height", height}, {"Left", "0"}, {"Top", "0"}, {"Width", width}};
    if (tabStop) {
        g.push_back({"TabIndex", "0"});
        g.push_back({"TabStop", "True"});
    }
    return g;
}

// The lambda runs once, on the first call, and the finished table is const afterwards. That is
// what allows spans into its lists to be handed out.
const std::vector<std::pair<std::string_view, List>>& Lists() {
    static const auto lists = [] {
        std::vector<std::pair<std::string_view, List>> t;
        // Local to the build, since it is needed only while the joins below copy from it. Controls
        // that show text take this pair, while the form spells out both entries itself.
        const List font = {{"Font", "MS Sans Serif"}, {"Appearance", "1 - 3D"}};
        // The form takes few shared groups and names its own position and size, so no Geometry
        // join follows. LinkItem and LinkTimeout come in with kLink and are taken out again. The
        // Scale sizes describe the inner area: 4680 of the 4800 width and 3195 of the 3600 height.
        t.emplace_back("VB.Form", Join({&kMouse, &kLink},
                                       {{"Appearance", "1 - 3D"},
                                        {"AutoRedraw", "False"},
                                        {"BackColor", "&H8000000F&"},
                                        {"BorderStyle", "2 - Sizable"},
                                        {"Caption", "Form1"},
                                        {"ClipControls", "True"},
                                        {"ControlBox", "True"},
                                        {"DrawMode", "13 - Copy Pen"},
                                        {"DrawStyle", "0 - Solid"},
                                        {"DrawWidth", "1"},
                                        {"Enabled", "True"},
                                        {"FillColor", "&H00000000&"},
                                        {"FillStyle", "1 - Transparent"},
                                        {"Font", "MS Sans Serif"},
                                        {"FontTransparent", "True"},
                                        {"ForeColor", "&H80000012&"},
                                        {"HasDC", "True"},
                                        {"Height", "3600"},
                                        {"HelpContextID", "0"},
                                        {"Icon", "(Icon)"},
                                        {"KeyPreview", "False"},
                                        {"Left", "0"},
                                        {"LinkTopic", "Form1"},
                                        {"MaxButton", "True"},
                                        {"MDIChild", "False"},
                                        {"MinButton", "True"},
                                        {"Moveable", "True"},
                                        {"NegotiateMenus", "True"},
                                        {"Palette", "(None)"},
                                        {"PaletteMode", "0 - Halftone"},
                                        {"Picture", "(None)"},
                                        {"RightToLeft", "False"},
                                        {"ScaleHeight", "3195"},
                                        {"ScaleLeft", "0"},
                                        {"ScaleMode", "1 - Twip"},
                                        {"ScaleTop", "0"},
                                        {"ScaleWidth", "4680"},
                                        {"ShowInTaskbar", "True"},
                                        {"StartUpPosition", "3 - Windows Default"},
                                        {"Tag", ""},
                                        {"Top", "0"},
                                        {"Visible", "True"},
                                        {"WhatsThisButton", "False"},
                                        {"WhatsThisHelp", "False"},
                                        {"Width", "4800"},
                                        {"WindowState", "0 - Normal"}},
                                       {"LinkItem", "LinkTimeout"}));
        t.emplace_back("VB.CommandButton", Join({&kDrag, &kMouse, &kExtender, &kGraphical, &font},
                                                {{"BackColor", "&H8000000F&"},
                                                 {"Cancel", "False"},
                                                 {"Caption", "Command1"},
                                                 {"Default", "False"}},
                                                {}));
        // Adds position and size in a second pass and sorts again. Reading the list while
        // replacing it works because Join returns a new list before the assignment happens. The
        // same step follows most controls below, and t.back() must still be the row just added.
        t.back().second = Join({&t.back().second}, Geometry("1215", "495", true));
        // CausesValidation and HelpContextID arrive with kExtender but do not apply to a label,
        // which cannot take the focus.
        t.emplace_back("VB.Label", Join({&kDrag, &kMouse, &kExtender, &kData, &kLink, &font},
                                        {{"Alignment", "0 - Left Justify"},
                                         {"AutoSize", "False"},
                                         {"BackColor", "&H8000000F&"},
                                         {"BackStyle", "1 - Opaque"},
                                         {"BorderStyle", "0 - None"},
                                         {"Caption", "Label1"},
                                         {"ForeColor", "&H80000012&"},
                                         {"TabIndex", "0"},
                                         {"UseMnemonic", "True"},
                                         {"WordWrap", "False"}},
                                        {"CausesValidation", "HelpContextID"}));
        t.back().second = Join({&t.back().second}, Geometry("1215", "255", false));
        t.emplace_back("VB.TextBox", Join({&kDrag, &kMouse, &kExtender, &kData, &kLink, &font},
                                          {{"Alignment", "0 - Left Justify"},
                                           {"BackColor", "&H80000005&"},
                                           {"BorderStyle", "1 - Fixed Single"},
                                           {"ForeColor", "&H80000008&"},
                                           {"HideSelection", "True"},
                                           {"Locked", "False"},
                                           {"MaxLength", "0"},
                                           {"MultiLine", "False"},
                                           {"OLEDragMode", "0 - Manual"},
                                           {"PasswordChar", ""},
                                           {"ScrollBars", "0 - None"},
                                           {"Text", "Text1"}},
                                          {}));
        t.back().second = Join({&t.back().second}, Geometry("1215", "495", true));
        // Both buttons share every entry except the caption and Value. The check box shows a
        // numbered choice and the option button a Boolean, matching the Long and Boolean types
        // these properties have in BuildTable.
        for (auto [progId, caption, value] :
             {std::tuple<std::string_view, std::string_view, std::string_view>{
                  "VB.CheckBox", "Check1", "0 - Unchecked"},
              {"VB.OptionButton", "Option1", "False"}}) {
            t.emplace_back(progId, Join({&kDrag, &kMouse, &kExtender, &kGraphical, &font},
                                        {{"Alignment", "0 - Left Justify"},
                                         {"BackColor", "&H8000000F&"},
                                         {"Caption", caption},
                                         {"ForeColor", "&H80000012&"},
                                         {"Value", value}},
                                        {}));
            t.back().second = Join({&t.back().second}, Geometry("1215", "255", true));
        }
        // Like the label, a frame cannot take the focus itself, so CausesValidation is dropped and
        // TabIndex is listed without TabStop.
        t.emplace_back("VB.Frame", Join({&kDrag, &kMouse, &kExtender, &font},
                                        {{"BackColor", "&H8000000F&"},
                                         {"BorderStyle", "1 - Fixed Single"},
                                         {"Caption", "Frame1"},
                                         {"ClipControls", "True"},
                                         {"ForeColor", "&H80000012&"},
                                         {"TabIndex", "0"}},
                                        {"CausesValidation"}));
        t.back().second = Join({&t.back().second}, Geometry("1695", "1455", false));
        // ItemData and List hold many values, so the text is only the placeholder (List), not a
        // default value.
        t.emplace_back("VB.ComboBox", Join({&kDrag, &kMouse, &kExtender, &kData, &font},
                                           {{"BackColor", "&H80000005&"},
                                            {"ForeColor", "&H80000008&"},
                                            {"IntegralHeight", "True"},
                                            {"ItemData", "(List)"},
                                            {"List", "(List)"},
                                            {"Locked", "False"},
                                            {"OLEDragMode", "0 - Manual"},
                                            {"Sorted", "False"},
                                            {"Style", "0 - Dropdown Combo"},
                                            {"Text", "Combo1"}},
                                           {}));
        t.back().second = Join({&t.back().second}, Geometry("1215", "315", true));
        t.emplace_back("VB.ListBox", Join({&kDrag, &kMouse, &kExtender, &kData, &font},
                                          {{"BackColor", "&H80000005&"},
                                           {"Columns", "0"},
                                           {"ForeColor", "&H80000008&"},
                                           {"IntegralHeight", "True"},
                                           {"ItemData", "(List)"},
                                           {"List", "(List)"},
                                           {"MultiSelect", "0 - None"},
                                           {"OLEDragMode", "0 - Manual"},
                                           {"Sorted", "False"},
                                           {"Style", "0 - Standard"}},
                                          {}));
        t.back().second = Join({&t.back().second}, Geometry("1215", "645", true));
        // ScaleWidth and ScaleHeight are the area inside the border, 60 less than the outer size
        // each way: 1215 - 60 = 1155 and 1095 - 60 = 1035. Change them together with the Geometry
        // values below.
        t.emplace_back("VB.PictureBox", Join({&kDrag, &kMouse, &kExtender, &kData, &kLink, &font},
                                             {{"Align", "0 - None"},
                                              {"AutoRedraw", "False"},
                                              {"AutoSize", "False"},
                                              {"BackColor", "&H8000000F&"},
                                              {"BorderStyle", "1 - Fixed Single"},
                                              {"ClipControls", "True"},
                                              {"DrawMode", "13 - Copy Pen"},
                                              {"DrawStyle", "0 - Solid"},
                                              {"DrawWidth", "1"},
                                              {"FillColor", "&H00000000&"},
                                              {"FillStyle", "1 - Transparent"},
                                              {"FontTransparent", "True"},
                                              {"ForeColor", "&H80000012&"},
                                              {"HasDC", "True"},
                                              {"Negotiate", "False"},
                                              {"OLEDragMode", "0 - Manual"},
                                              {"Picture", "(None)"},
                                              {"ScaleHeight", "1035"},
                                              {"ScaleLeft", "0"},
                                              {"ScaleMode", "1 - Twip"},
                                              {"ScaleTop", "0"},
                                              {"ScaleWidth", "1155"}},
                                             {}));
        t.back().second = Join({&t.back().second}, Geometry("1215", "1095", true));
        // Only five of the eight kExtender entries apply to an image, so they are listed here
        // directly instead of joining the group and removing the other three.
        t.emplace_back("VB.Image", Join({&kDrag, &kMouse, &kData},
                                        {{"Appearance", "1 - 3D"},
                                         {"BorderStyle", "0 - None"},
                                         {"Enabled", "True"},
                                         {"OLEDragMode", "0 - Manual"},
                                         {"Picture", "(None)"},
                                         {"Stretch", "False"},
                                         {"Tag", ""},
                                         {"ToolTipText", ""},
                                         {"Visible", "True"},
                                         {"WhatsThisHelpID", "0"}},
                                        {}));
        t.back().second = Join({&t.back().second}, Geometry("1215", "855", false));
        t.emplace_back("VB.Shape", Join({},
                                        {{"BackColor", "&H80000005&"},
                                         {"BackStyle", "0 - Transparent"},
                                         {"BorderColor", "&H80000008&"},
                                         {"BorderStyle", "1 - Solid"},
                                         {"BorderWidth", "1"},
                                         {"DrawMode", "13 - Copy Pen"},
                                         {"FillColor", "&H00000000&"},
                                         {"FillStyle", "1 - Transparent"},
                                         {"Shape", "0 - Rectangle"},
                                         {"Tag", ""},
                                         {"Visible", "True"}},
                                        {}));
        t.back().second = Join({&t.back().second}, Geometry("1215", "855", false));
        // No Geometry join follows, because the end points X1 to Y2 take the place of position and
        // size. They repeat the defaults of the VB.Line row in BuildTable.
        t.emplace_back("VB.Line", Join({},
                                       {{"BorderColor", "&H80000008&"},
                                        {"BorderStyle", "1 - Solid"},
                                        {"BorderWidth", "1"},
                                        {"DrawMode", "13 - Copy Pen"},
                                        {"Tag", ""},
                                        {"Visible", "True"},
                                        {"X1", "0"},
                                        {"X2", "1215"},
                                        {"Y1", "0"},
                                        {"Y2", "0"}},
                                       {}));
        // Left and Top are listed by hand because Geometry would also add a Height and Width,
        // which a timer does not have.
        t.emplace_back(
            "VB.Timer",
            Join({},
                 {{"Enabled", "True"}, {"Interval", "0"}, {"Left", "0"}, {"Tag", ""}, {"Top", "0"}},
                 {}));
        // One body serves both bars, with width and height exchanged. OLEDropMode comes with
        // kMouse and is removed, as scroll bars do not have it.
        for (auto [progId, width, height] :
             {std::tuple<std::string_view, std::string_view, std::string_view>{"VB.HScrollBar",
                                                                               "1215", "255"},
              {"VB.VScrollBar", "255", "1215"}}) {
            t.emplace_back(progId, Join({&kDrag, &kMouse, &kExtender},
                                        {{"LargeChange", "1"},
                                         {"Max", "32767"},
                                         {"Min", "0"},
                                         {"SmallChange", "1"},
                                         {"Value", "0"}},
                                        {"OLEDropMode"}));
            t.back().second = Join({&t.back().second}, Geometry(width, height, true));
        }
        return t;
    }();
    return lists;
}

}  // namespace

// The span refers to the static table, so callers need not copy it. The result is empty for a
// ProgID without a list, which includes VB.Menu and the ActiveX rows of BuildTable. VB.Form, on
// the other hand, has a list here but no row there.
std::span<const ListedProperty> VbPropertyList(std::string_view progId) noexcept {
    for (const auto& [id, list] : Lists())
        if (platform::EqualsNoCase(id, progId)) return list;
    return {};
}

}  // namespace host

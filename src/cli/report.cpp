/*
 * Turns the wizard controls of a const designer into report structures and renders those as JSON
 * or as text. HeadOf reads a wizard's own properties, and FindPages then searches the whole form
 * for the controls its PageControl names, recording why when it finds none. WizardsOf combines the
 * two and collects the pages; WizardHeadOf runs the same search without collecting. The reports
 * carry undecoded bytes, so matching works on raw names, and decoding waits until output:
 * DecodeText for JSON values, DisplayText for readable lines. No state is kept between calls, so
 * each report walks the designer afresh.
 */
#include "cli/report.h"

#include <algorithm>
#include <functional>

#include "cli/display.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;
using platform::Variant;
using platform::VarType;

// Tests whether an index is present, not its value, so element 0 of an array still shows as
// `fraPage(0)`, while a control outside any array shows as plain `fraPage`.
std::string EntryOf(const host::ControlNode& node) {
    auto index = node.ArrayIndex();
    return index ? node.ControlName() + "(" + std::to_string(*index) + ")" : node.ControlName();
}

// A missing value becomes null, not 0, because 0 is a valid page number and position.
json OptionalJson(const std::optional<std::int32_t>& value) {
    return value ? json(*value) : json(nullptr);
}

std::string OptionalText(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : "?";
}

// These strings go into the "problem" field of the JSON output, so renaming one changes what its
// readers have to match. None leaves the switch and becomes null.
json ProblemJson(WizardReport::Problem problem) {
    switch (problem) {
        case WizardReport::Problem::None:
            break;
        case WizardReport::Problem::EmptyPageControl:
            return "emptyPageControl";
        case WizardReport::Problem::NoSuchControl:
            return "noSuchControl";
        case WizardReport::Problem::NotAControlArray:
            return "notAControlArray";
    }
    return nullptr;
}

// The views point at string literals, so they stay valid after the call. A kind that matches no
// case falls through to the general word "component".
std::string_view KindName(formfile::ComponentKind kind) {
    switch (kind) {
        case formfile::ComponentKind::Form:
            return "form";
        case formfile::ComponentKind::Module:
            return "module";
        case formfile::ComponentKind::Class:
            return "class";
        case formfile::ComponentKind::UserControl:
            return "user control";
        case formfile::ComponentKind::UserDocument:
            return "user document";
        case formfile::ComponentKind::PropertyPage:
            return "property page";
        case formfile::ComponentKind::Designer:
            return "designer";
    }
    return "component";
}

}  // namespace

std::vector<std::string> PageChangeLines(const host::PageChanges& changes,
                                         formfile::CodePage codePage) {
    return host::ChangeLines(
        changes, [codePage](std::string_view bytes) { return DisplayText(bytes, codePage); });
}

bool HoldsWizard(const host::Designer& designer) {
    return !host::WizardControlsOf(designer).empty();
}

namespace {

// Leaves pages empty and problem at None. The result does not yet say whether the wizard has
// pages; FindPages has to run on it for that.
WizardReport HeadOf(const host::ControlNode& node) {
    WizardReport wizard;
    wizard.name = node.ControlName();
    wizard.pageControl = host::StringPropertyOf(node, "PageControl");
    wizard.activePage = host::LongPropertyOf(node, "ActivePage");
    wizard.firstPage = host::LongPropertyOf(node, "FirstPage");
    wizard.lastPage = host::LongPropertyOf(node, "LastPage");
    return wizard;
}

// Pages are looked up on the whole form, as the wizard control itself counts them. visit is
// called with each page; the problem is set from what was found.
void FindPages(const host::Designer& designer, WizardReport& wizard,
               const std::function<void(const host::ControlNode&)>& visit) {
    // Checked before the walk so that an unset property is reported as such and not as a control
    // that cannot be found.
    if (wizard.pageControl.empty()) {
        wizard.problem = WizardReport::Problem::EmptyPageControl;
        return;
    }
    // Two flags tell the failures apart: a lone `fraPage` without an index sets only named, giving
    // NotAControlArray; no match at all sets neither, giving NoSuchControl. One indexed match is
    // enough to leave the problem at None.
    bool named = false, indexed = false;
    designer.ForEachControl([&](const host::ControlNode& node, int) {
        if (!host::SameControlName(node.ControlName(), wizard.pageControl)) return;
        named = true;
        if (!node.ArrayIndex()) return;
        indexed = true;
        // WizardHeadOf passes nullptr, which makes an empty std::function; calling that would
        // throw std::bad_function_call.
        if (visit) visit(node);
    });
    if (!indexed)
        wizard.problem =
            named ? WizardReport::Problem::NotAControlArray : WizardReport::Problem::NoSuchControl;
}

}  // namespace

std::vector<WizardReport> WizardsOf(const host::Designer& designer) {
    std::vector<WizardReport> wizards;
    designer.ForEachControl([&](const host::ControlNode& node, int) {
        if (node.IsWizard()) wizards.push_back(HeadOf(node));
    });
    // Pages are searched once per wizard over the whole form, so two wizards that name the same
    // PageControl each list the same pages.
    for (auto& wizard : wizards) {
        FindPages(designer, wizard, [&](const host::ControlNode& node) {
            PageReport page;
            // FindPages skips controls without an index before it calls this, so the optional
            // holds a value here.
            page.index = *node.ArrayIndex();
            page.progId = node.TypeToken();
            page.left = host::LongPropertyOf(node, "Left");
            page.top = host::LongPropertyOf(node, "Top");
            page.width = host::LongPropertyOf(node, "Width");
            page.height = host::LongPropertyOf(node, "Height");
            // Lists direct children only; a control inside a frame on the page does not appear.
            // PageToDeleteText is the one that descends to every depth.
            for (auto* child = node.FirstChild(); child; child = child->NextSibling())
                page.controls.push_back(EntryOf(*child));
            wizard.pages.push_back(std::move(page));
        });
        // The walk meets pages in the designer's order, which need not be index order: 2, 0, 1
        // becomes 0, 1, 2. The stable sort keeps pages with an equal index in the order they were
        // met.
        std::stable_sort(
            wizard.pages.begin(), wizard.pages.end(),
            [](const PageReport& a, const PageReport& b) { return a.index < b.index; });
    }
    return wizards;
}

std::vector<std::string> WizardNamesOf(const host::Designer& designer) {
    std::vector<std::string> names;
    for (const auto* wizard : host::WizardControlsOf(designer))
        names.push_back(wizard->ControlName());
    return names;
}

std::optional<WizardReport> WizardHeadOf(const host::Designer& designer, std::string_view name) {
    std::optional<WizardReport> wizard;
    designer.ForEachControl([&](const host::ControlNode& node, int) {
        // The test of wizard keeps the first match, since the walk goes on after it and a later
        // control of the same name would otherwise replace it.
        if (!wizard && node.IsWizard() && node.ControlName() == name) wizard = HeadOf(node);
    });
    // Without a visitor the search still sets the problem, but pages stays empty even for a wizard
    // that has some. Callers must therefore look at problem, not at pages.
    if (wizard) FindPages(designer, *wizard, nullptr);
    return wizard;
}

std::string ProblemText(const WizardReport& wizard, formfile::CodePage codePage) {
    const std::string name = DisplayText(wizard.name, codePage);
    const std::string pageControl = DisplayText(wizard.pageControl, codePage);
    switch (wizard.problem) {
        case WizardReport::Problem::None:
            break;
        case WizardReport::Problem::EmptyPageControl:
            return "the PageControl of " + name + " is empty";
        case WizardReport::Problem::NoSuchControl:
            return "no control is named \"" + pageControl + "\", the PageControl of " + name;
        case WizardReport::Problem::NotAControlArray:
            return pageControl + ", the PageControl of " + name + ", is no control array";
    }
    return {};
}

std::string PageToDeleteText(const host::Designer& designer, std::string_view wizardName,
                             formfile::CodePage codePage) {
    const auto wizard = WizardHeadOf(designer, wizardName);
    // An unknown wizard name and a wizard without an ActivePage value give the same answer.
    if (!wizard || !wizard->activePage) return "the wizard has no ActivePage: nothing to delete";
    const std::int32_t active = *wizard->activePage;
    const host::ControlNode* page = nullptr;
    designer.ForEachControl([&](const host::ControlNode& node, int) {
        // A control without an index never equals active, because an empty optional differs from
        // every number. The first match is kept.
        if (!page && node.ArrayIndex() == active && host::IsPageOf(node, wizard->pageControl))
            page = &node;
    });
    if (!page) return "no page holds ActivePage " + std::to_string(active) + ": nothing to delete";
    std::vector<std::string> controls;
    // A std::function, so that the lambda can call itself by name. Each control is added before
    // its own children: a page holding fraShipping, which contains txtStreet, and then lblSummary
    // gives fraShipping, txtStreet, lblSummary.
    std::function<void(const host::ControlNode&)> collect = [&](const host::ControlNode& node) {
        for (auto* child = node.FirstChild(); child; child = child->NextSibling()) {
            controls.push_back(DisplayText(EntryOf(*child), codePage));
            collect(*child);
        }
    };
    collect(*page);
    std::string out = "page " + std::to_string(active) + " (" +
                      DisplayText(EntryOf(*page), codePage) + ") is about to go";
    if (controls.empty()) return out + "; it holds no controls";
    out += " with its controls:";
    for (std::size_t i = 0; i < controls.size(); ++i) out += (i ? ", " : " ") + controls[i];
    return out;
}

json ValueJson(const Variant& value, formfile::CodePage codePage) {
    // Integer and Long share one JSON number form. Empty, Object and the remaining types have no
    // JSON counterpart here and become null.
    switch (value.Type()) {
        case VarType::Boolean:
            return value.ToBool();
        case VarType::Integer:
        case VarType::Long:
            return value.ToLong();
        case VarType::Double:
            return value.ToDouble();
        case VarType::String:
            return DecodeText(value.ToString(), codePage);
        default:
            return nullptr;
    }
}

// Unlike ValueJson, keeps Empty, Nothing and a set object apart. Numbers and Booleans take the
// default branch and use the variant's own text.
std::string ValueText(const Variant& value, formfile::CodePage codePage) {
    switch (value.Type()) {
        case VarType::Empty:
            return "Empty";
        case VarType::Object:
            return value.ToObject() ? "<object>" : "Nothing";
        case VarType::String:
            return "\"" + DisplayText(value.ToString(), codePage) + "\"";
        default:
            return value.ToString();
    }
}

json ShowJson(const host::files::ProjectDocument& project, formfile::CodePage codePage,
              bool wizardsOnly) {
    json out;
    auto name = project.Name();
    out["project"] = name ? json(DecodeText(*name, codePage)) : json(nullptr);
    json components = json::array();
    for (const auto& component : project.Components()) {
        // Stays an empty array for a component without a form, so the "wizards" key is present in
        // every component listed.
        json wizards = json::array();
        if (component.form) {
            for (const auto& wizard : WizardsOf(*component.form->GetDesigner())) {
                json pages = json::array();
                for (const auto& page : wizard.pages) {
                    json controls = json::array();
                    for (const auto& control : page.controls)
                        controls.push_back(DecodeText(control, codePage));
                    // A braced list of pairs that each start with a string becomes a JSON object,
                    // and ordered_json keeps the keys in the order written here.
                    pages.push_back({{"index", page.index},
                                     {"progId", DecodeText(page.progId, codePage)},
                                     {"left", OptionalJson(page.left)},
                                     {"top", OptionalJson(page.top)},
                                     {"width", OptionalJson(page.width)},
                                     {"height", OptionalJson(page.height)},
                                     {"controls", std::move(controls)}});
                }
                wizards.push_back({{"name", DecodeText(wizard.name, codePage)},
                                   {"pageControl", DecodeText(wizard.pageControl, codePage)},
                                   {"activePage", OptionalJson(wizard.activePage)},
                                   {"firstPage", OptionalJson(wizard.firstPage)},
                                   {"lastPage", OptionalJson(wizard.lastPage)},
                                   {"pages", std::move(pages)},
                                   {"problem", ProblemJson(wizard.problem)}});
            }
        }
        // Has to come before the push below, which moves wizards away.
        if (wizardsOnly && wizards.empty()) continue;
        // Names come from the project's text and are decoded with its code page; the file is a
        // path and goes through FileSystemName instead.
        components.push_back({{"name", DecodeText(component.name, codePage)},
                              {"file", FileSystemName(PathText(component.file))},
                              {"wizards", std::move(wizards)}});
    }
    out["components"] = std::move(components);
    return out;
}

std::string WizardsText(const host::Designer& designer, formfile::CodePage codePage) {
    auto wizards = WizardsOf(designer);
    if (wizards.empty()) return "  no wizard\n";
    std::string out;
    for (const auto& wizard : wizards) {
        out += "  wizard " + DisplayText(wizard.name, codePage) + ": PageControl \"" +
               DisplayText(wizard.pageControl, codePage) + "\", ActivePage " +
               OptionalText(wizard.activePage) + ", FirstPage " + OptionalText(wizard.firstPage) +
               ", LastPage " + OptionalText(wizard.lastPage) + "\n";
        // FindPages sets a problem exactly when it visits no page, so ProblemText has a reason to
        // give whenever this list is empty.
        if (wizard.pages.empty()) out += "    no pages: " + ProblemText(wizard, codePage) + "\n";
        for (const auto& page : wizard.pages) {
            // A page with all four values reads like `page 1: <progId> at 120,240 size 4800x3600`,
            // followed by its controls or ", empty"; a missing value shows as "?".
            out += "    page " + std::to_string(page.index) + ": " +
                   DisplayText(page.progId, codePage) + " at " + OptionalText(page.left) + "," +
                   OptionalText(page.top) + " size " + OptionalText(page.width) + "x" +
                   OptionalText(page.height);
            if (page.controls.empty()) {
                out += ", empty\n";
                continue;
            }
            out += ":";
            for (std::size_t i = 0; i < page.controls.size(); ++i)
                out += (i ? ", " : " ") + DisplayText(page.controls[i], codePage);
            out += "\n";
        }
    }
    return out;
}

std::string ShowText(const host::files::ProjectDocument& project, formfile::CodePage codePage,
                     bool wizardsOnly) {
    std::string out;
    // A project without a name gets no heading line, and the text starts with its first component.
    if (auto name = project.Name())
        out +=
            "project " + DisplayText(*name, codePage) + " (" + PathDisplay(project.Path()) + ")\n";
    bool listed = false;
    for (const auto& component : project.Components()) {
        // The form is tested first because a component may have none, and GetDesigner is reached
        // through it.
        if (wizardsOnly && !(component.form && HoldsWizard(*component.form->GetDesigner())))
            continue;
        listed = true;
        out += std::string(KindName(component.kind)) + " " + DisplayText(component.name, codePage) +
               " (" + PathDisplay(component.file) + ")\n";
        // A component without a form gets its heading line only, while a form without wizards also
        // gets "  no wizard".
        if (component.form) out += WizardsText(*component.form->GetDesigner(), codePage);
    }
    // Printed only when the filter left nothing to list, so that the output is not just the
    // heading or blank. An unfiltered project without components gets no such line.
    if (wizardsOnly && !listed) out += "no component holds a wizard\n";
    return out;
}

}  // namespace cli

#pragma once
// What `show` reports: the wizards of every component and their pages, read from the
// designers through the model's read-only walk, as JSON and as text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "formfile/text.h"
#include "host/files/project_document.h"
#include "host/model/designer.h"
#include "host/model/page_changes.h"

namespace cli {

struct PageReport {
    std::int32_t index = 0;
    std::string progId;
    std::optional<std::int32_t> left, top, width, height;
    /// The controls directly on the page, `Name` or `Name(Index)` for array members.
    std::vector<std::string> controls;
};

struct WizardReport {
    std::string name;
    std::string pageControl;
    std::optional<std::int32_t> activePage, firstPage, lastPage;
    /// The array members named by the page control name (without case, as VBControls.Item
    /// finds them), by index.
    std::vector<PageReport> pages;
    /// Why the wizard has no pages: every press but an insertion then changes nothing.
    enum class Problem { None, EmptyPageControl, NoSuchControl, NotAControlArray };
    Problem problem = Problem::None;
};

/// The wizard controls (class FolioCtl) of a designer, in file order. Names and values are
/// the designer's bytes, undecoded.
std::vector<WizardReport> WizardsOf(const host::Designer& designer);

/// The names of the wizard controls of a designer, in file order.
std::vector<std::string> WizardNamesOf(const host::Designer& designer);
/// The wizard control of that name (exactly) without its pages: no page is listed, the
/// problem is set. nullopt when there is none.
std::optional<WizardReport> WizardHeadOf(const host::Designer& designer, std::string_view name);

/// Why a wizard has no pages, as a clause: `the PageControl of wizMain is empty`; empty when
/// it has pages.
std::string ProblemText(const WizardReport& wizard, formfile::CodePage codePage);

/// Before a deletion of the wizard's active page: the page that is about to go and every
/// control it holds, at any depth (`page 2 (fpgPage(2)) is about to go with its controls:
/// fraShipping, txtStreet, lblSummary`), or that no page holds ActivePage.
std::string PageToDeleteText(const host::Designer& designer, std::string_view wizardName,
                             formfile::CodePage codePage);

/// What a press did to the wizard's pages (host::ChangeLines), names decoded for display.
std::vector<std::string> PageChangeLines(const host::PageChanges& changes,
                                         formfile::CodePage codePage);

/// True when the designer holds a wizard control.
bool HoldsWizard(const host::Designer& designer);

/// `{"project", "components": [{"name", "file", "wizards": [...]}]}`, text decoded from the
/// code page. wizardsOnly leaves out the components that hold no wizard.
nlohmann::ordered_json ShowJson(const host::files::ProjectDocument& project,
                                formfile::CodePage codePage, bool wizardsOnly = false);

/// The same as readable lines.
std::string ShowText(const host::files::ProjectDocument& project, formfile::CodePage codePage,
                     bool wizardsOnly = false);
/// The lines of one component's wizards (indented by two spaces), or "  no wizard".
std::string WizardsText(const host::Designer& designer, formfile::CodePage codePage);

/// A design-time value as JSON: numbers, text (decoded), Booleans; null for anything else.
nlohmann::ordered_json ValueJson(const platform::Variant& value, formfile::CodePage codePage);
/// A design-time value as text: numbers as they are, strings quoted and escaped.
std::string ValueText(const platform::Variant& value, formfile::CodePage codePage);

}  // namespace cli

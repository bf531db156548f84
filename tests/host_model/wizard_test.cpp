// The wizard control: derived FirstPage/LastPage, ActivePage, swappable behaviour.
#include <gtest/gtest.h>

#include "model_test_support.h"
#include "support/fake_services.h"
#include "support/fixture_wizard.h"

namespace {

using namespace model_test;
using host::Designer;
using testing_support::FixtureWizardBehaviour;

// WizardForm hands both fields to AddControl as the control's name and array index, so entries
// that share a name become members of one control array.
struct Page {
    const char* name;
    std::int32_t index;
};

// A form with one wizard whose PageControl is "Page", and the given controls inside it.
Ref<Designer> WizardForm(std::vector<Page> pages, const char* pageControl = "Page") {
    // The wizard is added before the pages because it is passed to them as their container.
    auto form = Designer::Create("Form1");
    // ActivePage starts at 0 even where the pages start at 1. Loading does not clamp it, and the
    // refused write in ActivePageIsClampedIntoThePageRange counts on still reading that 0.
    auto wizard = form->AddControl(host::kWizardProgId, "Wizard1", std::nullopt, nullptr,
                                   {{"PageControl", Variant(pageControl)}, {"ActivePage", 0}});
    // Controls named "Pane" get the page class too, so in the cases that mix names it is the name,
    // not the class, that keeps them out of the range.
    for (const auto& p : pages) form->AddControl(host::kPageProgId, p.name, p.index, wizard);
    return form;
}

// Looks the wizard up by name at each call, so a test need not hold a reference across its changes
// to the form.
Ref<VBControl> Wizard(const Ref<Designer>& form) {
    return form->Controls()->Item("Wizard1");
}

// Reads both ends through the wizard's properties at each call, so calling it again after a change
// shows the range as it then stands.
std::pair<std::int32_t, std::int32_t> Range(const Ref<Designer>& form) {
    auto w = Wizard(form);
    return {Get(w, "FirstPage").ToLong(), Get(w, "LastPage").ToLong()};
}

TEST(WizardTest, PageRangeIsDerivedFromTheControlsNamedByPageControl) {
    // The range runs from the smallest to the largest matching index, whatever the order or gaps:
    // 5, 2, 9 gives {2, 9}. A form without matching pages gives {0, 0}, the same pair as a single
    // page at 0, so the pair alone does not tell the two apart.
    struct Case {
        const char* what;
        std::vector<Page> pages;
        const char* pageControl;
        std::pair<std::int32_t, std::int32_t> range;
    } cases[] = {
        {"three pages", {{"Page", 1}, {"Page", 2}, {"Page", 3}}, "Page", {1, 3}},
        {"unordered, with gaps", {{"Page", 5}, {"Page", 2}, {"Page", 9}}, "Page", {2, 9}},
        {"one page at 0", {{"Page", 0}}, "Page", {0, 0}},
        {"no pages", {}, "Page", {0, 0}},
        {"empty PageControl", {{"Page", 4}}, "", {0, 0}},
        {"other arrays do not count", {{"Pane", 1}, {"Page", 7}, {"Pane", 20}}, "Page", {7, 7}},
        // Names compare without case, as the host's lookups compare them.
        {"members spelled otherwise", {{"Page", 4}, {"page", 1}, {"PAGE", 9}}, "Page", {1, 9}},
        {"PageControl spelled otherwise", {{"fpgPage", 2}, {"fpgPage", 5}}, "FPGPAGE", {2, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Range(WizardForm(c.pages, c.pageControl)), c.range);
    }
}

// The host's page match, which front ends draw and report with, finds the pages the wizard
// counts, however the names are spelled and under a double-byte code page, where a trail byte
// that looks like a letter is never folded.
TEST(WizardTest, TheHostsPageMatchFindsThePagesTheWizardCounts) {
    // Under 932 the byte \203 leads a two-byte character, so the letter after it is a trail byte
    // and must match exactly: "\203Ab" matches "\203AB" because only b is folded, while "\203ab"
    // does not. Under 1252 the same bytes are three separate characters, so both names match. An
    // octal escape ends after three digits, which keeps the A out of it.
    struct Case {
        const char* what;
        int codePage;
        std::vector<Page> pages;
        const char* pageControl;
        std::vector<std::int32_t> found;
    } cases[] = {
        {"same spelling", 1252, {{"Page", 1}, {"Pane", 2}, {"Page", 3}}, "Page", {1, 3}},
        {"PageControl in capitals", 1252, {{"fpgPage", 0}, {"fpgPage", 2}}, "FPGPAGE", {0, 2}},
        {"members in other cases", 1252, {{"page", 4}, {"PAGE", 6}}, "Page", {4, 6}},
        {"empty PageControl", 1252, {{"Page", 4}}, "", {}},
        {"a trail byte under 932", 932, {{"\203Ab", 1}, {"\203ab", 2}}, "\203AB", {1}},
        {"the same bytes under 1252", 1252, {{"\203Ab", 1}, {"\203ab", 2}}, "\203AB", {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be in force before the form is built and stay so until the last comparison of this
        // case; it ends with the loop body.
        testing_support::ScopedAnsiCodePage inForce(c.codePage);
        auto form = WizardForm(c.pages, c.pageControl);
        std::vector<std::int32_t> found;
        // The walk goes in file order, which is the order the pages were added, so found can be
        // compared with the case's list as it stands.
        form->ForEachControl([&](const host::ControlNode& node, int) {
            if (host::IsPageOf(node, c.pageControl)) found.push_back(*node.ArrayIndex());
        });
        EXPECT_EQ(found, c.found);
        // With nothing found there is no front or back to read. Otherwise these two are the
        // smallest and largest index, because the cases list their pages in rising order.
        if (!found.empty()) {
            EXPECT_EQ(Range(form), std::make_pair(found.front(), found.back()));
        }
        EXPECT_FALSE(host::IsPageOf(*form->FirstTopLevel(), c.pageControl));  // the wizard
    }
}

TEST(WizardTest, PageRangeFollowsEveryChange) {
    auto form = WizardForm({{"Page", 1}, {"Page", 2}, {"Page", 3}});
    auto controls = form->Controls();
    // The indexes become 1, 2, 8, so the upper end moves from 3 to 8.
    Let(controls->Item("Page", 3), "Index", 8);
    EXPECT_EQ(Range(form), std::make_pair(1, 8));
    controls->Remove(controls->Item("Page", 1));
    EXPECT_EQ(Range(form), std::make_pair(2, 8));
    // The new page gets a name and no place in the array yet; the rename below is what makes it a
    // member, one past the largest index, 8.
    auto added = controls->Add(host::kPageProgId, nullptr, false);
    Let(added, "Name", "Page");  // joins at 9
    EXPECT_EQ(Range(form), std::make_pair(2, 9));
    // Any control of the form counts, whatever its class and container.
    auto label = controls->Add("VB.Label", nullptr, false);
    // Joins the array at 10, after the page at 9.
    Let(label, "Name", "Page");
    EXPECT_EQ(Range(form), std::make_pair(2, 10));
    // Leaves 8, 9 and 10 under the name "Page". The renamed control keeps its index 2, which is
    // why pointing PageControl at "Gone" below gives {2, 2}.
    Let(controls->Item("Page", 2), "Name", "Gone");
    EXPECT_EQ(Range(form), std::make_pair(8, 10));
    Let(Wizard(form), "PageControl", "Gone");
    EXPECT_EQ(Range(form), std::make_pair(2, 2));
}

TEST(WizardTest, PageRangeIsReadOnly) {
    auto form = WizardForm({{"Page", 1}, {"Page", 2}});
    // Writing 2 would change FirstPage but equals what LastPage already holds; both writes are
    // refused, so the refusal does not depend on the value.
    for (const char* property : {"FirstPage", "LastPage"}) {
        SCOPED_TRACE(property);
        EXPECT_EQ(ErrorOf([&] { Let(Wizard(form), property, 2); }), platform::kErrReadOnlyProperty);
        // Guards the back() calls below, which need a log that is not empty. The refused write
        // must itself be the last entry.
        ASSERT_FALSE(form->Log().empty());
        EXPECT_EQ(form->Log().back().kind, host::LogEntry::Kind::Refused);
        EXPECT_EQ(form->Log().back().error, platform::kErrReadOnlyProperty);
    }
    EXPECT_EQ(Range(form), std::make_pair(1, 2));
}

TEST(WizardTest, ActivePageIsClampedIntoThePageRange) {
    // Written values go to the nearer end of the range: into 1 to 3, 4 is stored as 3 and both 0
    // and -7 as 1. A string that reads as a number is converted first, so "2" is stored as 2.
    struct Case {
        std::vector<Page> pages;
        Variant written;
        std::int32_t stored;
    } cases[] = {
        {{{"Page", 1}, {"Page", 2}, {"Page", 3}}, 2, 2},
        {{{"Page", 1}, {"Page", 2}, {"Page", 3}}, 1, 1},
        {{{"Page", 1}, {"Page", 2}, {"Page", 3}}, 3, 3},
        {{{"Page", 1}, {"Page", 2}, {"Page", 3}}, 4, 3},
        {{{"Page", 1}, {"Page", 2}, {"Page", 3}}, 0, 1},
        {{{"Page", 1}, {"Page", 2}, {"Page", 3}}, -7, 1},
        {{{"Page", 1}, {"Page", 2}, {"Page", 3}}, "2", 2},
        {{{"Page", 4}, {"Page", 9}}, 6, 6},  // inside the range, though no page holds it
        {{{"Page", 0}}, 5, 0},
        {{}, 5, 5},  // no pages: kept as written
        {{}, -3, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.ToString() + " into " + std::to_string(c.pages.size()) + " pages");
        auto form = WizardForm(c.pages);
        Let(Wizard(form), "ActivePage", c.written);
        auto stored = Get(Wizard(form), "ActivePage");
        // The stored value is a Long even when a string was written.
        EXPECT_EQ(stored.Type(), platform::VarType::Long);
        EXPECT_EQ(stored.ToLong(), c.stored);
        // The record has what was written, not what was kept.
        EXPECT_TRUE(form->Log().back().value == c.written);
    }
    // "first" does not convert to a number, so the write fails before anything is stored.
    // ActivePage still reads the 0 it was loaded with, although the only page is 1.
    auto form = WizardForm({{"Page", 1}});
    EXPECT_EQ(ErrorOf([&] { Let(Wizard(form), "ActivePage", "first"); }),
              platform::kErrTypeMismatch);
    EXPECT_EQ(Get(Wizard(form), "ActivePage").ToLong(), 0);
}

TEST(WizardTest, FixtureBehaviourReplacesTheDefault) {
    auto form = WizardForm({{"Page", 1}, {"Page", 2}, {"Page", 3}});
    auto wizard = Wizard(form);

    // This behaviour answers for the range in place of the three pages and does not clamp, so 42
    // is stored though it lies beyond 10.
    form->SetWizardBehaviour(FixtureWizardBehaviour::FixedRange(1, 10));
    EXPECT_EQ(Range(form), std::make_pair(1, 10));
    Let(wizard, "ActivePage", 42);  // taken as given
    EXPECT_EQ(Get(wizard, "ActivePage").ToLong(), 42);

    // Replaces the previous behaviour as a whole: the fixed range is gone, the range comes from
    // the pages again, and a write to ActivePage fails with the given error 5.
    form->SetWizardBehaviour(FixtureWizardBehaviour::RefusingActivePage(5));
    EXPECT_EQ(Range(form), std::make_pair(1, 3));
    EXPECT_EQ(ErrorOf([&] { Let(wizard, "ActivePage", 2); }), 5);
    EXPECT_EQ(Get(wizard, "ActivePage").ToLong(), 42);  // nothing changed

    // Built directly rather than through FixedRange, this behaviour has a fixed range and still
    // clamps to it: 9 is stored as 6, where FixedRange(1, 10) let 42 through.
    auto clamping = std::make_shared<FixtureWizardBehaviour>();
    clamping->fixedRange = std::make_pair(2, 6);
    form->SetWizardBehaviour(clamping);
    Let(wizard, "ActivePage", 9);
    EXPECT_EQ(Get(wizard, "ActivePage").ToLong(), 6);

    // One control's own behaviour wins over the designer's; nullptr gives the default back.
    form->SetWizardBehaviour(wizard, FixtureWizardBehaviour::FixedRange(7, 7));
    EXPECT_EQ(Range(form), std::make_pair(7, 7));
    // Drops the wizard's own behaviour only, so the range falls back to the designer's {2, 6} and
    // not to the one derived from the pages.
    form->SetWizardBehaviour(wizard, nullptr);
    EXPECT_EQ(Range(form), std::make_pair(2, 6));
    // Without a wizard argument, nullptr removes the designer's behaviour. The derived range {1,
    // 3} and its clamping return, so 9 is stored as 3.
    form->SetWizardBehaviour(nullptr);
    EXPECT_EQ(Range(form), std::make_pair(1, 3));
    Let(wizard, "ActivePage", 9);
    EXPECT_EQ(Get(wizard, "ActivePage").ToLong(), 3);

    // A behaviour can be set only on a wizard; a page is refused.
    EXPECT_EQ(ErrorOf([&] {
                  form->SetWizardBehaviour(form->Controls()->Item("Page", 1),
                                           FixtureWizardBehaviour::FixedRange(1, 1));
              }),
              platform::kErrInvalidProcedureCall);
}

// Both wizards share the form, and the name in PageControl is what separates them: adding Step 5
// and 6 leaves the first range at {1, 2}.
TEST(WizardTest, EachWizardHasItsOwnPages) {
    auto form = WizardForm({{"Page", 1}, {"Page", 2}});
    auto second = form->AddControl(host::kWizardProgId, "Wizard2", std::nullopt, nullptr,
                                   {{"PageControl", Variant("Step")}});
    form->AddControl(host::kPageProgId, "Step", 5, second);
    form->AddControl(host::kPageProgId, "Step", 6, second);
    EXPECT_EQ(Range(form), std::make_pair(1, 2));
    EXPECT_EQ(Get(second, "FirstPage").ToLong(), 5);
    EXPECT_EQ(Get(second, "LastPage").ToLong(), 6);
    EXPECT_EQ(second->ClassName(), "FolioCtl");
}

TEST(WizardTest, BuiltWizardAnswersForPropertiesTheFileLeftOut) {
    auto form = Designer::Create("Form1");
    auto wizard = form->AddControl(host::kWizardProgId, "Wizard1", std::nullopt, nullptr);
    EXPECT_EQ(Get(wizard, "PageControl").ToString(), "");
    EXPECT_EQ(Get(wizard, "ActivePage").ToLong(), 0);
    EXPECT_EQ(Get(wizard, "FirstPage").ToLong(), 0);
    // FirstPage and LastPage are computed, never saved.
    auto node = form->NodeOf(wizard);
    // Checks both directions: the two computed properties are marked derived, and no other listed
    // property is.
    for (const auto& info : node->PropertyInfos())
        EXPECT_EQ(info.derived, info.name == "FirstPage" || info.name == "LastPage") << info.name;
}

// Two wizards, each with a label before it and a page in it; the second one holds no pages.
TEST(LeadWizardTest, TheChosenWizardComesFirstInTheAddInsWalkAndTakesAFirstPage) {
    // The two wizards differ in Width so that the width of a page added later shows which wizard
    // it was fitted to.
    auto form = Designer::Create("Form1");
    form->AddControl("VB.Label", "lblA", std::nullopt, nullptr);
    auto first = form->AddControl(host::kWizardProgId, "wizA", std::nullopt, nullptr,
                                  {{"PageControl", Variant("pgA")}, {"Width", 100}});
    form->AddControl(host::kPageProgId, "pgA", 0, first);
    form->AddControl("VB.Label", "lblB", std::nullopt, nullptr);
    auto second = form->AddControl(host::kWizardProgId, "wizB", std::nullopt, nullptr,
                                   {{"PageControl", Variant("pgB")}, {"Width", 200}});
    auto controls = form->Controls();
    // Until one is chosen, the lead is the first wizard in file order.
    EXPECT_EQ(form->LeadWizard(), form->NodeOf(first).get());

    form->SetLeadWizard(form->NodeOf(second).get());
    EXPECT_EQ(form->LeadWizard(), form->NodeOf(second).get());
    // Every control once, containers before what they hold, the chosen wizard first.
    EXPECT_EQ(Enumerate(controls),
              (std::vector<std::string>{"wizB", "lblA", "wizA", "pgA(0)", "lblB"}));
    // The host's own walk keeps file order.
    std::vector<std::string> fileOrder;
    // ControlName leaves out the array index, so the page reads "pgA" here and "pgA(0)" in
    // Enumerate.
    form->ForEachControl(
        [&](const host::ControlNode& n, int) { fileOrder.push_back(n.ControlName()); });
    EXPECT_EQ(fileOrder, (std::vector<std::string>{"lblA", "wizA", "pgA", "lblB", "wizB"}));

    // A first page goes into the chosen wizard, not the form's first one.
    auto page = controls->Add(host::kPageProgId, nullptr, false);
    EXPECT_EQ(page->Container(), second);
    EXPECT_EQ(Get(page, "Width").ToLong(), 200);

    // An undo keeps the choice; removing the wizard gives the lead back to file order.
    const auto snapshot = form->TakeSnapshot();
    // Restoring puts new controls in place of the old ones, so the checks after this go by name
    // and look wizB up again instead of using second.
    form->Restore(snapshot);
    EXPECT_EQ(form->LeadWizard()->ControlName(), "wizB");
    EXPECT_EQ(Enumerate(controls).front(), "wizB");
    // The page added above sits in wizB and goes with it, so it is absent from the walk below.
    controls->Remove(controls->Item("wizB"));
    EXPECT_EQ(form->LeadWizard()->ControlName(), "wizA");
    EXPECT_EQ(Enumerate(controls), (std::vector<std::string>{"lblA", "wizA", "pgA(0)", "lblB"}));

    EXPECT_EQ(ErrorOf([&] { form->SetLeadWizard(form->NodeOf(controls->Item("lblA")).get()); }),
              platform::kErrInvalidProcedureCall);
    // Clearing the choice is allowed even when none is in force, and the lead stays with the first
    // wizard in file order.
    form->SetLeadWizard(nullptr);
    EXPECT_EQ(form->LeadWizard()->ControlName(), "wizA");
}

}  // namespace

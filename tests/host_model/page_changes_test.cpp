// The record of what a press did to a wizard's pages, read from the designer before and after.
#include <gtest/gtest.h>

#include "host/model/page_changes.h"
#include "model_test_support.h"

namespace {

using namespace model_test;
using host::Designer;
using host::PageCensus;

// A wizard "wizMain" whose PageControl is "FPGPAGE", with pages named "fpgPage" at the given
// indexes: the changes name them as the form spells them.
Ref<Designer> WizardForm(const std::vector<std::int32_t>& indexes, std::int32_t activePage) {
    auto form = Designer::Create("Form1");
    auto wizard = form->AddControl(host::kWizardProgId, "wizMain", std::nullopt, nullptr,
                                   {{"PageControl", Variant("FPGPAGE")}, {"ActivePage", 0}});
    for (auto index : indexes) form->AddControl(host::kPageProgId, "fpgPage", index, wizard);
    // Written once the pages are on the form, so that the index can refer to a page already there;
    // until then the wizard holds 0.
    Let(wizard, "ActivePage", Variant(activePage));
    return form;
}

// Finds a page by its present Index, not its position, so after a renumbering the same number can
// mean another page.
Ref<VBControl> Page(const Ref<Designer>& form, std::int32_t index) {
    return form->Controls()->Item(Variant("fpgPage"), Variant(index));
}

// Takes the second census itself, so it has to run after the change. A missing wizard gets a text
// of its own, because an empty summary already means that nothing changed.
std::string Summary(const Ref<Designer>& form, const PageCensus& before) {
    auto changes = host::ChangesOf(before, PageCensus::Of(*form), "wizMain");
    if (!changes) return "<no wizard>";
    return host::ChangeSummary(*changes, [](std::string_view bytes) { return std::string(bytes); });
}

TEST(PageChanges, SaysWhatChangedOfThePagesAndWhichPageIsShown) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> pages;
        std::int32_t activePage;
        std::function<void(const Ref<Designer>&)> change;
        const char* summary;
    } cases[] = {
        {"nothing", {0, 1}, 0, [](const Ref<Designer>&) {}, ""},
        {"a compaction",
         {0, 2, 5},
         5,
         [](const Ref<Designer>& f) {
             // Index 2 is vacated before the page at 5 takes it. ActivePage then follows that page
             // to 2, the third of the indexes 0, 1 and 2.
             Let(Page(f, 2), "Index", 1);
             Let(Page(f, 5), "Index", 2);
             Let(f->Controls()->Item("wizMain"), "ActivePage", 2);
         },
         "renumbered fpgPage 2\u21921, 5\u21922; shows fpgPage(2), page 3 of 3"},
        {"a run moved alike is one entry",
         {0, 1, 2, 3, 9},
         0,
         [](const Ref<Designer>& f) {
             // Highest first, so each page moves to a free index. 0 to 3 are adjacent and move
             // alike, which makes one entry; 9 also moves by one but stands apart, with no page at
             // 4 to 8. ActivePage stays 0, now vacant.
             Let(Page(f, 9), "Index", 10);
             for (int i = 3; i >= 0; --i) Let(Page(f, i), "Index", i + 1);
         },
         "renumbered fpgPage 0..3\u21921..4, 9\u219210; shows ActivePage 0, which no page holds"},
        {"a page removed and another added at its index",
         {0, 1},
         0,
         [](const Ref<Designer>& f) {
             // The new page ends with the name and index of the removed one, yet both an addition
             // and a removal are reported: pages are matched by control, not by index.
             f->Controls()->Remove(Page(f, 1));
             auto added = f->Controls()->Add(host::kPageProgId, nullptr, false);
             Let(added, "Name", "fpgPage");
             Let(added, "Index", 1);
         },
         "added fpgPage(1); removed fpgPage(1); shows fpgPage(0), page 1 of 2"},
        {"the last page removed",
         {4},
         4,
         [](const Ref<Designer>& f) { f->Controls()->Remove(Page(f, 4)); },
         "removed fpgPage(4); shows ActivePage 4, and the wizard has no pages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = WizardForm(c.pages, c.activePage);
        const auto before = PageCensus::Of(*form);
        c.change(form);
        EXPECT_EQ(Summary(form, before), c.summary);
    }
}

TEST(PageChanges, EachWizardIsComparedWithItselfAndAWizardNotThereAtBothIsLeftOut) {
    auto form = WizardForm({0, 1}, 0);
    auto second = form->AddControl(host::kWizardProgId, "wizOther", std::nullopt, nullptr,
                                   {{"PageControl", Variant("fpgOther")}, {"ActivePage", 0}});
    form->AddControl(host::kPageProgId, "fpgOther", 3, second);
    const auto before = PageCensus::Of(*form);
    Let(form->Controls()->Item(Variant("fpgOther"), Variant(3)), "Index", 0);
    auto all = host::ChangesBetween(before, PageCensus::Of(*form));
    ASSERT_EQ(all.size(), 2u);
    // A wizard whose pages did not change still has its entry, with nothing in it.
    EXPECT_FALSE(all[0].Any());
    EXPECT_EQ(all[1].wizard, "wizOther");
    EXPECT_EQ(all[1].renumbered, (std::vector<host::PageRenumbering>{{3, 0}}));

    // The earlier census still holds wizOther and the new one does not, so the result is no
    // comparison at all, not a list of removed pages.
    form->Controls()->Remove(second);
    EXPECT_EQ(host::ChangesOf(before, PageCensus::Of(*form), "wizOther"), std::nullopt);
}

}  // namespace

// Moving a page one place by exchanging indexes with its nearest neighbour.
#include <gtest/gtest.h>

#include <functional>

#include "pages/editor.h"
#include "pages/wizard_form.h"
#include "support/fixture_wizard.h"

namespace {

using testing_support::Editor;
using testing_support::WizardForm;
using Writes = std::vector<std::string>;

// One move or swap: call runs it, writes is the full expected record, and after shows by tag which
// page ended at which index. An empty writes means the call must change nothing and raise nothing.
struct ReorderCase {
    const char* name;
    std::vector<int> pages;
    std::function<void(Editor&)> call;
    Writes writes;
    std::string after;
};

// Two pages cannot hold one index at the same time, so an exchange takes three writes. In {0, 3,
// 9}, moving 3 towards the end parks it at 10, gives 9 the index 3, then brings the parked page to
// 9. Both pages are looked up before the first write: an unheld index therefore leaves no
// half-finished swap, and swapping 5 with itself still works after the page has gone to 6.
TEST(Reorder, SwapsWithTheNearestNeighbourThroughATemporaryIndex) {
    const ReorderCase cases[] = {
        // The page parks one above the wizard's LastPage while the other takes its place.
        {"towards the end",
         {0, 1, 2},
         [](Editor& e) { e.MovePageTowardsEnd(1); },
         {"Pages(1).Index=3", "Pages(2).Index=1", "Pages(3).Index=2"},
         "0:p0 1:p2 2:p1"},
        {"towards the beginning",
         {0, 1, 2},
         [](Editor& e) { e.MovePageTowardsBeginning(1); },
         {"Pages(1).Index=3", "Pages(0).Index=1", "Pages(3).Index=0"},
         "0:p1 1:p0 2:p2"},
        {"across a gap towards the end",
         {0, 3, 9},
         [](Editor& e) { e.MovePageTowardsEnd(3); },
         {"Pages(3).Index=10", "Pages(9).Index=3", "Pages(10).Index=9"},
         "0:p0 3:p9 9:p3"},
        {"across a gap towards the beginning",
         {0, 3, 9},
         [](Editor& e) { e.MovePageTowardsBeginning(3); },
         {"Pages(3).Index=10", "Pages(0).Index=3", "Pages(10).Index=0"},
         "0:p3 3:p0 9:p9"},
        {"neighbour found in any file order",
         {9, 0, 4, 3},
         [](Editor& e) { e.MovePageTowardsEnd(3); },
         {"Pages(3).Index=10", "Pages(4).Index=3", "Pages(10).Index=4"},
         "0:p0 3:p4 4:p3 9:p9"},
        {"highest page towards the end",
         {0, 1, 2},
         [](Editor& e) { e.MovePageTowardsEnd(2); },
         {},
         "0:p0 1:p1 2:p2"},
        {"lowest page towards the beginning",
         {0, 1, 2},
         [](Editor& e) { e.MovePageTowardsBeginning(0); },
         {},
         "0:p0 1:p1 2:p2"},
        // Nothing lower is found, so the search asks to swap with 0, which no page holds.
        {"lowest page above zero towards the beginning",
         {2, 3},
         [](Editor& e) { e.MovePageTowardsBeginning(2); },
         {},
         "2:p2 3:p3"},
        {"unheld index towards the end",
         {1, 2, 4},
         [](Editor& e) { e.MovePageTowardsEnd(3); },
         {},
         "1:p1 2:p2 4:p4"},
        {"swap with an unheld first index",
         {1, 2},
         [](Editor& e) { e.SwapPages(5, 1); },
         {},
         "1:p1 2:p2"},
        {"swap with an unheld second index",
         {1, 2},
         [](Editor& e) { e.SwapPages(1, 5); },
         {},
         "1:p1 2:p2"},
        {"swap of a page with itself",
         {4, 5},
         [](Editor& e) { e.SwapPages(5, 5); },
         {"Pages(5).Index=6", "Pages(6).Index=5", "Pages(5).Index=5"},
         "4:p4 5:p5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pages are added in the order listed, so {9, 0, 4, 3} checks that the nearest neighbour
        // is chosen by index and not by position.
        WizardForm form(c.pages, "Pages", 1, "Pages", std::string(host::kPageProgId));
        Editor editor(form.wizard);
        // No scan comes first: these results must hold without the range fields being set.
        c.call(editor);
        EXPECT_EQ(form.Record(), c.writes);
        EXPECT_EQ(form.Pages(), c.after);
    }
}

// The wizard reports 20 as its last page while the range field says 3. Page 1 parks at 21, which
// is 20 + 1; using the range field would have given 4.
TEST(Reorder, TemporaryIndexIsTheWizardsLastPageNotThePageRange) {
    WizardForm form({1, 2, 3});
    form.designer->SetWizardBehaviour(testing_support::FixtureWizardBehaviour::FixedRange(1, 20));
    Editor editor(form.wizard);
    editor.SetRange(1, 3);
    editor.SwapPages(1, 2);
    EXPECT_EQ(form.Record(),
              (Writes{"Pages(1).Index=21", "Pages(2).Index=1", "Pages(21).Index=2"}));
}

// Parking is the first of the three writes, so a refusal there stops the exchange before either
// page has moved.
TEST(Reorder, ARefusedParkingReachesTheCaller) {
    // The wizard reports LastPage 2 while page 3 exists: parking page 1 at 3 is refused.
    WizardForm form({1, 2, 3});
    form.designer->SetWizardBehaviour(testing_support::FixtureWizardBehaviour::FixedRange(1, 2));
    Editor editor(form.wizard);
    EXPECT_THROW(editor.MovePageTowardsEnd(1), platform::VbError);
    // The single refused entry shows that the two later writes were not tried.
    EXPECT_EQ(form.Record(), Writes{"!Pages(1).Index=3"});
    EXPECT_EQ(form.Pages(), "1:p1 2:p2 3:p3");
}

}  // namespace

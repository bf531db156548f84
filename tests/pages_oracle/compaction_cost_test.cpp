// Compaction on hand-made forms: what the host is asked, worked out by hand, from both the
// add-in and the plain algorithms; and how few lookups the add-in needs where the plain
// algorithms would need hundreds of millions.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "literal_navigator.h"
#include "navigator/docQuire.h"
#include "pages/editor.h"
#include "pages/wizard_form.h"
#include "recording_host.h"
#include "support/fake_services.h"
#include "support/fixture_wizard.h"

namespace {

using oracle::Faults;
using oracle::LiteralNavigator;
using oracle::RecordingHost;
using testing_support::Editor;
using testing_support::WizardForm;
using Lines = std::vector<std::string>;

struct HandCase {
    const char* name;
    std::vector<int> pages;
    std::int32_t first, last;
    std::set<std::string> stuck;   // tags whose Index writes the host refuses
    std::set<std::int32_t> blind;  // indexes at which lookups fail
    Lines record;
    std::string after;
};

TEST(Compaction, RefusalsAndFailedLookupsAskWhatThePlainWalksAsk) {
    const HandCase cases[] = {
        {"a page far above the others moves down in one write",
         {0, 30},
         0,
         30,
         {},
         {},
         {"Pages(30).Index=1"},
         "0:p0 1:p30"},
        {"a page that refuses to move is asked again at every gap below it",
         {0, 4},
         0,
         4,
         {"p4"},
         {},
         {"!Pages(4).Index=1 #380", "!Pages(4).Index=2 #380", "!Pages(4).Index=3 #380"},
         "0:p0 4:p4"},
        {"a page above a refusing one takes the gap below it",
         {0, 2, 5},
         0,
         5,
         {"p2"},
         {},
         {"!Pages(2).Index=1 #380", "Pages(5).Index=1"},
         "0:p0 1:p5 2:p2"},
        {"a failed lookup counts as a gap; the host refuses the move into it",
         {1, 2, 3},
         1,
         3,
         {},
         {2},
         {"!Pages(3).Index=2 #380"},
         "1:p1 2:p2 3:p3"},
        {"a page hidden from lookups is passed over",
         {1, 3, 4},
         1,
         4,
         {},
         {3},
         {"Pages(4).Index=2"},
         "1:p1 2:p4 3:p3"},
        {"a stale range above the pages asks nothing",
         {0, 1, 2},
         0,
         40,
         {"p1"},
         {},
         {},
         "0:p0 1:p1 2:p2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Faults faults;
        faults.stuckTags = c.stuck;
        faults.blindIndexes = c.blind;
        {
            SCOPED_TRACE("the add-in");
            WizardForm form(c.pages, "Pages", 1, "Pages", std::string(host::kPageProgId));
            RecordingHost host(faults);
            Editor editor(host.Wrap(form.wizard));
            editor.SetRange(c.first, c.last);
            editor.CompactPages();
            EXPECT_EQ(host.Record(), c.record);
            EXPECT_EQ(form.Pages(), c.after);
        }
        {
            SCOPED_TRACE("the plain algorithms");
            WizardForm form(c.pages, "Pages", 1, "Pages", std::string(host::kPageProgId));
            RecordingHost host(faults);
            LiteralNavigator nav;
            nav.CurrentWizard(host.Wrap(form.wizard));
            nav.mlngFirstPage = c.first;
            nav.mlngLastPage = c.last;
            nav.CompactPages();
            EXPECT_EQ(host.Record(), c.record);
            EXPECT_EQ(form.Pages(), c.after);
        }
    }
}

struct WideCase {
    const char* name;
    std::vector<int> pages;
    std::set<std::string> stuck;
    Lines record;
    std::string after;
};

// The widest range the host allows. The plain algorithms make about 5.4e8 lookups on the first
// two forms; the add-in asks the host once which indexes the array holds and looks up those
// pages alone, and none of its lookups fails, however wide the range.
TEST(Compaction, LookupsGrowWithThePagesAndTheWritesOnly) {
    Lines refusedAll;
    for (int i = 1; i <= 32766; ++i)
        refusedAll.push_back("!Pages(32767).Index=" + std::to_string(i) + " #380");
    const WideCase cases[] = {
        {"pages at 0 and 32767", {0, 32767}, {}, {"Pages(32767).Index=1"}, "0:p0 1:p32767"},
        {"no page, a range left by another wizard", {}, {}, {}, ""},
        {"a page at 32767 that refuses every move",
         {0, 32767},
         {"p32767"},
         refusedAll,
         "0:p0 32767:p32767"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WizardForm form(c.pages, "Pages", 1, "Pages", std::string(host::kPageProgId));
        Faults faults;
        faults.stuckTags = c.stuck;
        RecordingHost host(faults);
        Editor editor(host.Wrap(form.wizard));
        editor.SetRange(0, 32767);
        editor.CompactPages();
        EXPECT_EQ(host.Record(), c.record);
        EXPECT_EQ(form.Pages(), c.after);
        std::uint64_t taken = 0;
        for (const auto& line : c.record) taken += !line.starts_with("!");
        EXPECT_LE(host.Calls().lookups, c.pages.size() + taken);
        EXPECT_EQ(host.Calls().failedLookups, 0u);
        EXPECT_EQ(host.Calls().arrayIndexes, 1u);
    }
}

// A host that cannot say which indexes its array holds leaves the compaction to look at
// every index, as the plain walks do, with the same writes.
TEST(Compaction, WithoutTheHostsAnswerEveryIndexIsLookedUp) {
    WizardForm form({0, 3, 9}, "Pages", 1, "Pages", std::string(host::kPageProgId));
    Faults faults;
    faults.noArrayIndexes = true;
    faults.blindIndexes = {3};
    RecordingHost host(faults);
    Editor editor(host.Wrap(form.wizard));
    editor.SetRange(0, 9);
    editor.CompactPages();
    EXPECT_EQ(host.Record(), (Lines{"Pages(9).Index=1"}));
    EXPECT_EQ(form.Pages(), "0:p0 1:p9 3:p3");
    EXPECT_GE(host.Calls().lookups, 10u);
}

// A page inserted far from the only other page stretches the range over the whole index space
// within one press, and the compaction after the insertion brings it back.
TEST(Compaction, APageInsertedFarAwayCostsAFewLookups) {
    testing_support::FakeServices services;
    WizardForm form({}, "Pages", 32765);
    form.designer->SetWizardBehaviour(
        testing_support::FixtureWizardBehaviour::AcceptingActivePage());
    RecordingHost host;
    auto doc = std::make_shared<navigator::docQuire>();
    doc->Initialize();
    doc->CurrentWizard(host.Wrap(form.wizard));

    doc->Click("cmdNav", 8);  // the first page: index 1, whatever was asked
    EXPECT_EQ(form.Pages(), "1:new");
    EXPECT_EQ(form.Wizard("ActivePage"), platform::Variant(32766));

    host.ResetCalls();
    host.ClearRecord();
    doc->Click("cmdNav", 8);  // a copy at 32767, then compacted down to 2
    EXPECT_EQ(form.Pages(), "1:new 2:new");
    EXPECT_EQ(host.Record(),
              (Lines{"+VellumWizardControl.FolioPage FolioPage1", "FolioPage1.Width=4800",
                     "FolioPage1.Height=3600", "FolioPage1.Top=0", "FolioPage1.Left=0",
                     "FolioPage1.Name=Pages", "Pages(2).Index=32767", "Pages(32767).Index=2",
                     "Wizard1.ActivePage=32767"}));
    // The page before the insertion, then both pages after it.
    EXPECT_EQ(host.Calls().lookups, 3u);
    EXPECT_EQ(host.Calls().failedLookups, 0u);
    EXPECT_TRUE(services.messageBox.Shown().empty());
}

}  // namespace

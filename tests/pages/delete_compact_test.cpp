// Deleting a page after confirmation, and closing gaps in the page indexes.
#include <gtest/gtest.h>

#include "pages/editor.h"
#include "pages/wizard_form.h"
#include "support/fake_services.h"

namespace {

using testing_support::Editor;
using testing_support::WizardForm;
using Writes = std::vector<std::string>;

// Tests the Editor's page removal and index compaction directly, without the navigator document in
// between. A test sets the page range by hand with SetRange, calls DeletePage, ClosePageGap or
// CompactPages, and compares the form's ordered log and final page list. These methods walk the
// range they were given and don't update it, so a caller must scan again before relying on it.
struct DeleteCase {
    const char* name;
    std::string pageControl;
    std::int32_t index;
    int answer;
    bool asked;
    Writes record;
    std::string after;
};

TEST(DeletePage, AsksThenRemovesAndClosesTheGap) {
    const DeleteCase cases[] = {
        {"middle page, Yes",
         "Pages",
         3,
         platform::vbYes,
         true,
         {"-Pages(3)", "Pages(4).Index=3", "Pages(5).Index=4"},
         "1:p1 2:p2 3:p4 4:p5"},
        {"last page, Yes", "Pages", 5, platform::vbYes, true, {"-Pages(5)"}, "1:p1 2:p2 3:p3 4:p4"},
        {"first page, Yes",
         "Pages",
         1,
         platform::vbYes,
         true,
         {"-Pages(1)", "Pages(2).Index=1", "Pages(3).Index=2", "Pages(4).Index=3",
          "Pages(5).Index=4"},
         "1:p2 2:p3 3:p4 4:p5"},
        {"middle page, No", "Pages", 3, platform::vbNo, true, {}, "1:p1 2:p2 3:p3 4:p4 5:p5"},
        {"an index no page holds",
         "Pages",
         7,
         platform::vbYes,
         false,
         {},
         "1:p1 2:p2 3:p3 4:p4 5:p5"},
        {"empty PageControl", "", 3, platform::vbYes, false, {}, "1:p1 2:p2 3:p3 4:p4 5:p5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::FakeServices services;
        // Queued even where no question is expected. The last two cases have a Yes waiting, so a
        // missing check on the index or on PageControl would show up as a box.
        services.messageBox.Answer({c.answer});
        WizardForm form({1, 2, 3, 4, 5}, c.pageControl);
        Editor editor(form.wizard);
        editor.SetRange(1, 5);
        // The page goes first and the pages above it then move down in ascending order, each into
        // the index just freed. Deleting 3 of 5 logs the removal, then 4 to 3 and 5 to 4. Going
        // from the top down would try to put 5 on 4 while that index is still held.
        editor.DeletePage(c.index);
        EXPECT_EQ(form.Record(), c.record);
        EXPECT_EQ(form.Pages(), c.after);
        EXPECT_EQ(editor.mlngLastPage, 5) << "no rescan";
        if (c.asked) {
            ASSERT_EQ(services.messageBox.Shown().size(), 1u);
            const auto& box = services.messageBox.Shown()[0];
            EXPECT_EQ(box.text, "Are you sure you want to delete this page?");
            EXPECT_EQ(box.style, platform::vbYesNo);  // Yes default, no icon
            EXPECT_EQ(box.title, "QuireAddin");
        } else {
            EXPECT_TRUE(services.messageBox.Shown().empty());
        }
    }
}

TEST(DeletePage, RemovesTheControlsOnThePageWithIt) {
    testing_support::FakeServices services;
    services.messageBox.Answer({platform::vbYes});
    WizardForm form({1, 2});
    auto page = form.designer->NodeOf(Editor(form.wizard).FindPage(2));
    // Created with the page as its container, so removing the page must take the label with it;
    // DeletePage is not told about the label.
    auto label = form.designer->AddControl("VB.Label", "Label1", std::nullopt, page);
    Editor editor(form.wizard);
    editor.SetRange(1, 2);
    editor.DeletePage(2);
    EXPECT_TRUE(label->IsRemoved());
    EXPECT_EQ(form.Pages(), "1:p1");
}

// One walk over the page range, with the index writes it should make and the pages that result.
struct CompactCase {
    const char* name;
    std::vector<int> pages;
    std::int32_t first, last;  // the page range the walk uses
    int gapAt;                 // ClosePageGap at this index; 0: CompactPages
    Writes record;
    std::string after;
};

// The walk goes up through the indexes and gives each page found the next free one. For {1, 5, 10,
// 15, 20} page 1 stays, then 5 becomes 2, 10 becomes 3 and so on. Numbering starts at the lowest
// page, so {3, 4, 6} ends as 3, 4, 5. A range that is too short leaves pages behind: with 1 to 3
// given for {1, 3, 7}, page 3 moves to 2 and page 7 stays put.
TEST(Compaction, ClosesGapsKeepingOrderAndTheLowerEnd) {
    const CompactCase cases[] = {
        {"one gap",
         {1, 2, 4, 5},
         1,
         5,
         0,
         {"Pages(4).Index=3", "Pages(5).Index=4"},
         "1:p1 2:p2 3:p4 4:p5"},
        {"pages far apart",
         {1, 5, 10, 15, 20},
         1,
         20,
         0,
         {"Pages(5).Index=2", "Pages(10).Index=3", "Pages(15).Index=4", "Pages(20).Index=5"},
         "1:p1 2:p5 3:p10 4:p15 5:p20"},
        {"file order is not index order",
         {20, 1, 10, 5},
         1,
         20,
         0,
         {"Pages(5).Index=2", "Pages(10).Index=3", "Pages(20).Index=4"},
         "1:p1 2:p5 3:p10 4:p20"},
        {"lower end above one stays", {3, 4, 6}, 3, 6, 0, {"Pages(6).Index=5"}, "3:p3 4:p4 5:p6"},
        {"lower end zero stays",
         {0, 2, 3},
         0,
         3,
         0,
         {"Pages(2).Index=1", "Pages(3).Index=2"},
         "0:p0 1:p2 2:p3"},
        {"no gap", {1, 2, 3}, 1, 3, 0, {}, "1:p1 2:p2 3:p3"},
        {"no page, range left by another wizard", {}, 1, 30, 0, {}, ""},
        {"ClosePageGap at a gap",
         {1, 3, 4},
         1,
         4,
         2,
         {"Pages(3).Index=2", "Pages(4).Index=3"},
         "1:p1 2:p3 3:p4"},
        {"ClosePageGap above the range", {1, 2, 3}, 1, 3, 5, {}, "1:p1 2:p2 3:p3"},
        {"ClosePageGap with a stale range",
         {1, 3, 7},
         1,
         3,
         2,
         {"Pages(3).Index=2"},
         "1:p1 2:p3 7:p7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WizardForm form(c.pages, "Pages", 1, "Pages", std::string(host::kPageProgId));
        Editor editor(form.wizard);
        editor.SetRange(c.first, c.last);
        if (c.gapAt)
            editor.ClosePageGap(c.gapAt);
        else
            editor.CompactPages();
        EXPECT_EQ(form.Record(), c.record);
        EXPECT_EQ(form.Pages(), c.after);
        // The last page keeps its old value even when the pages have closed up, as with 20 after
        // the pages end at 5.
        EXPECT_EQ(editor.mlngFirstPage, c.first);
        EXPECT_EQ(editor.mlngLastPage, c.last);
    }
}

// Called at an index that a page still holds, every move is refused by the host; each refusal
// is dropped, the walk goes on, and no page changes.
TEST(Compaction, RefusedWritesLeavePagesWhereTheyWere) {
    // The target index advances only after a move succeeds. Page 2 is refused at 1, nothing is
    // found at 3, and page 4 is then tried at 1 again, not at 2.
    WizardForm form({1, 2, 4});
    Editor editor(form.wizard);
    editor.SetRange(1, 4);
    EXPECT_NO_THROW(editor.ClosePageGap(1));  // 1 is held
    EXPECT_EQ(form.Record(), (Writes{"!Pages(2).Index=1", "!Pages(4).Index=1"}));
    EXPECT_EQ(form.Pages(), "1:p1 2:p2 4:p4");
}

}  // namespace

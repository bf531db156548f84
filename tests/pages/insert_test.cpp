// Inserting a page: freeing the index top-down, copying a template page, or creating the
// first page of an empty array.
#include <gtest/gtest.h>

#include "pages/editor.h"
#include "pages/wizard_form.h"

namespace {

using testing_support::Editor;
using testing_support::WizardForm;
using Writes = std::vector<std::string>;

// Held as a std::string because the expected record entries are built from it with +.
const std::string kPage(host::kPageProgId);

// The writes that copy template Pages(1) of WizardForm onto a new control.
Writes CopyOfPage1(const std::string& progId, const std::string& newName) {
    // Page 1 was built with Left 11, Top 21, Width 3001 and Height 2001, hence the numbers. The
    // order counts, because records are compared entry by entry: Name comes last, and from that
    // write on the record calls the control Pages(i) instead of newName.
    return {"+" + progId + " " + newName, newName + ".Width=3001", newName + ".Height=2001",
            newName + ".Top=21",          newName + ".Left=11",    newName + ".Name=Pages"};
}

// Takes a by value so that it can be extended and returned; b follows a, which keeps the expected
// writes in the order they happen.
Writes Join(Writes a, const Writes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One insertion: progId is the class given to every page already on the form, index is the place
// asked for, and first and last are the range fields expected afterwards.
struct InsertCase {
    const char* name;
    std::vector<int> pages;
    std::string progId;
    std::int32_t index;
    Writes record;
    std::string after;
    std::int32_t first, last;
};

// Inserting at 2 among pages 1, 2, 3 moves 3 to 4 and 2 to 3. The new control then joins the array
// above the highest index, as 5, and a last write brings it down to 2. When it is inserted at 10,
// the range still ends at 10 although the page finishes at 4, since compaction does not update the
// range fields.
TEST(InsertPage, CopiesATemplateIntoTheFreedIndex) {
    const InsertCase cases[] = {
        {"in the middle: pages move up from the top",
         {1, 2, 3},
         kPage,
         2,
         Join(Join({"Pages(3).Index=4", "Pages(2).Index=3"}, CopyOfPage1(kPage, "FolioPage1")),
              {"Pages(5).Index=2"}),
         "1:p1 2:new 3:p2 4:p3",
         1,
         4},
        {"after the last page: nothing moves",
         {1, 2, 3},
         kPage,
         4,
         Join(CopyOfPage1(kPage, "FolioPage1"), {"Pages(4).Index=4"}),
         "1:p1 2:p2 3:p3 4:new",
         1,
         4},
        {"before the first page: every page moves",
         {1, 2, 3},
         kPage,
         1,
         Join(Join({"Pages(3).Index=4", "Pages(2).Index=3", "Pages(1).Index=2"},
                   CopyOfPage1(kPage, "FolioPage1")),
              {"Pages(5).Index=1"}),
         "1:new 2:p1 3:p2 4:p3",
         1,
         4},
        // The scan sees 1..10, and the compaction brings the new page down to 4.
        {"far above the last page",
         {1, 2, 3},
         kPage,
         10,
         Join(CopyOfPage1(kPage, "FolioPage1"), {"Pages(4).Index=10", "Pages(10).Index=4"}),
         "1:p1 2:p2 3:p3 4:new",
         1,
         10},
        {"the template's class, not the page class",
         {1, 2},
         "VB.PictureBox",
         3,
         Join(CopyOfPage1("VB.PictureBox", "PictureBox1"), {"Pages(3).Index=3"}),
         "1:p1 2:p2 3:new",
         1,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WizardForm form(c.pages, "Pages", 1, "Pages", c.progId);
        Editor editor(form.wizard);
        // OpenPageGap walks down from mlngLastPage, so the range has to cover the existing pages
        // before room is made; a stale value would leave the higher ones out.
        editor.ScanPageRange();
        editor.InsertPage(c.index);
        EXPECT_EQ(form.Record(), c.record);
        EXPECT_EQ(form.Pages(), c.after);
        EXPECT_EQ(editor.mlngFirstPage, c.first);
        EXPECT_EQ(editor.mlngLastPage, c.last);
    }
}

TEST(InsertPage, NewPageTakesTheTemplatesKindAndPlace) {
    WizardForm form({1, 2});
    Editor editor(form.wizard);
    editor.ScanPageRange();
    editor.InsertPage(3);
    auto page = form.designer->NodeOf(editor.FindPage(3));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->TypeToken(), kPage);
    // The new page must sit inside the wizard, as its siblings do, and not directly on the form.
    EXPECT_EQ(page->Parent(), form.wizard.get());
    // Every page has its own geometry, so equality identifies the template: page 1 gives 11, 21,
    // 3001 and 2001, where page 2 would give 12, 22, 3002 and 2002.
    for (const char* p : {"Left", "Top", "Width", "Height"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(page->PropertyValue(p)->ToLong(),
                  form.designer->NodeOf(editor.FindPage(1))->PropertyValue(p)->ToLong());
    }
}

TEST(InsertPage, FirstPageOfAnEmptyArrayAlwaysHoldsOne) {
    WizardForm form({});
    Editor editor(form.wizard);
    // Neither the range 4..9 nor the requested index 5 has any effect on the result: the page gets
    // index 1 and both range fields become 1.
    editor.SetRange(4, 9);
    editor.InsertPage(5);
    // No position or size is written: the host places a first page itself.
    EXPECT_EQ(form.Record(),
              (Writes{"+" + kPage + " FolioPage1", "FolioPage1.Name=Pages", "Pages.Index=1"}));
    // The page shows as "new" because no Tag is written to it.
    EXPECT_EQ(form.Pages(), "1:new");
    EXPECT_EQ(editor.mlngFirstPage, 1);
    EXPECT_EQ(editor.mlngLastPage, 1);
}

TEST(InsertPage, EmptyPageControlAddsNothingAndDoesNotScan) {
    WizardForm form({1, 2, 3}, "");
    Editor editor(form.wizard);
    // This range differs from the real pages 1 to 3, so a change to either field would show in the
    // checks below.
    editor.SetRange(7, 9);
    editor.InsertPage(2);
    EXPECT_TRUE(form.Record().empty());
    EXPECT_EQ(editor.mlngFirstPage, 7);
    EXPECT_EQ(editor.mlngLastPage, 9);
}

// The error goes on to the caller; the page it was making goes first, and the pages that
// made room for it stay where they went.
TEST(InsertPage, AFailedInsertionRemovesThePageItAdded) {
    // One insertion that must raise error; record includes the writes before the failure and the
    // removal after it, and after is the layout that remains. With index 40000 no page has to
    // move: the new one joins as Pages(4), its Index write is refused, and it is removed under
    // that name. With pages 1, 2 and 32767, the refused move to 32768 does not stop page 2 from
    // moving to 3, and that move is not undone.
    struct FailCase {
        const char* name;
        std::vector<int> pages;
        std::string pageControl;
        std::int32_t index;
        int error;
        Writes record;
        std::string after;
    } cases[] = {
        {"an Index beyond what an Index may hold",
         {1, 2, 3},
         "Pages",
         40000,
         platform::kErrInvalidPropertyValue,
         Join(CopyOfPage1(kPage, "FolioPage1"), {"!Pages(4).Index=40000", "-Pages(4)"}),
         "1:p1 2:p2 3:p3"},
        // The host puts a control that joins the array above its highest index: there is
        // none above 32767, and the name is refused.
        {"a name that cannot join, after pages moved up to make room",
         {1, 2, 32767},
         "Pages",
         2,
         platform::kErrInvalidPropertyValue,
         {"!Pages(32767).Index=32768", "Pages(2).Index=3", "+" + kPage + " FolioPage1",
          "FolioPage1.Width=3001", "FolioPage1.Height=2001", "FolioPage1.Top=21",
          "FolioPage1.Left=11", "!FolioPage1.Name=Pages", "-FolioPage1"},
         "1:p1 3:p2 32767:p32767"},
        {"a first page under a name no control may have",
         {},
         "1st",
         1,
         platform::kErrInvalidPropertyValue,
         {"+" + std::string(pages::kFirstPageProgId) + " FolioPage1", "!FolioPage1.Name=1st",
          "-FolioPage1"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WizardForm form(c.pages, c.pageControl, 1, "Pages", kPage);
        Editor editor(form.wizard);
        editor.ScanPageRange();
        const std::int32_t lastBefore = editor.mlngLastPage;
        try {
            editor.InsertPage(c.index);
            // Marks the test as failed when nothing is thrown, but does not leave it, so the
            // record and layout are still compared.
            ADD_FAILURE() << "no error";
        } catch (const platform::VbError& e) {
            EXPECT_EQ(e.Number(), c.error);
        }
        EXPECT_EQ(form.Record(), c.record);
        EXPECT_EQ(form.Pages(), c.after);
        EXPECT_EQ(editor.mlngLastPage, lastBefore) << "no scan after the error";
    }
}

// One call of OpenPageGap. The field last is put in place by hand instead of being scanned, so a
// case can make it disagree with pages.
struct GapCase {
    const char* name;
    std::vector<int> pages;
    std::int32_t last;  // mlngLastPage
    std::int32_t index;
    Writes record;
    std::string after;
};

// Going from the top down means the index above each page is already free: 4 goes to 5, then 2 to
// 3, then 1 to 2. From the bottom up, 1 would run into 2. An index nobody holds, such as 3 in the
// first case, causes no write.
TEST(OpenPageGap, MovesPagesUpFromTheTopDown) {
    const GapCase cases[] = {
        {"a gap inside the walk moves up with the pages above it",
         {1, 2, 4},
         4,
         1,
         {"Pages(4).Index=5", "Pages(2).Index=3", "Pages(1).Index=2"},
         "2:p1 3:p2 5:p4"},
        {"pages below the index stay", {1, 2, 3}, 3, 3, {"Pages(3).Index=4"}, "1:p1 2:p2 4:p3"},
        {"above the range: no lookup, no write", {1, 2, 3}, 3, 4, {}, "1:p1 2:p2 3:p3"},
        // A stale range leaves page 3 out of the walk, so 2 and then 1 are refused; each
        // pass drops its own error and the walk goes on.
        {"refused writes are dropped pass by pass",
         {1, 2, 3},
         2,
         1,
         {"!Pages(2).Index=3", "!Pages(1).Index=2"},
         "1:p1 2:p2 3:p3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WizardForm form(c.pages, "Pages", 1, "Pages", kPage);
        Editor editor(form.wizard);
        editor.SetRange(1, c.last);
        // Holds for the refused writes too: they appear in the record with "!", but no error
        // leaves the call.
        EXPECT_NO_THROW(editor.OpenPageGap(c.index));
        EXPECT_EQ(form.Record(), c.record);
        EXPECT_EQ(form.Pages(), c.after);
    }
}

}  // namespace

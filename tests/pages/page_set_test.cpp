// The page set: what counts as a page, the page range, the lookup of a page by index, and
// which operations let errors through.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "pages/editor.h"
#include "pages/wizard_form.h"
#include "support/fake_services.h"

namespace {

using testing_support::Editor;
using testing_support::WizardForm;

struct ScanCase {
    const char* name;
    std::vector<int> pages;  // in file order
    std::int32_t firstBefore, lastBefore;
    std::int32_t first, last;
};

TEST(ScanPageRange, RecordsLowestAndHighestPageIndex) {
    const ScanCase cases[] = {
        {"no page keeps a fresh range", {}, 0, 0, 0, 0},
        {"no page keeps an earlier range", {}, 3, 9, 3, 9},
        // A bounds check alone would leave 1 as the lowest: the first page sets both.
        {"first page found sets both fields", {5}, 1, 9, 5, 5},
        {"gaps are not reported", {0, 2, 7}, 0, 0, 0, 7},
        {"file order does not matter", {7, 0, 2}, 4, 4, 0, 7},
        {"negative range before", {3, 4}, -10, -5, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WizardForm form(c.pages, "Pages", 1, "Pages", std::string(host::kPageProgId));
        Editor editor(form.wizard);
        editor.SetRange(c.firstBefore, c.lastBefore);
        editor.ScanPageRange();
        EXPECT_EQ(editor.mlngFirstPage, c.first);
        EXPECT_EQ(editor.mlngLastPage, c.last);
        EXPECT_TRUE(form.Record().empty());
    }
}

TEST(ScanPageRange, IgnoresMembersWithAnotherName) {
    WizardForm form({2, 3});
    // A page of another array, and an unrelated array far outside the range.
    form.AddPage(1, "Pane");
    form.designer->AddControl("VB.Label", "Label1", 40, nullptr);
    Editor editor(form.wizard);
    editor.ScanPageRange();
    EXPECT_EQ(editor.mlngFirstPage, 2);
    EXPECT_EQ(editor.mlngLastPage, 3);
}

TEST(FindPage, GivesThePageHoldingTheIndexOrNothing) {
    WizardForm form({1, 4, 9});
    form.designer->AddControl("VB.Label", "Label1", 5, nullptr);
    Editor editor(form.wizard);

    auto page = editor.FindPage(4);
    ASSERT_TRUE(page);
    EXPECT_EQ(form.designer->NodeOf(page)->PropertyValue("Tag")->ToString(), "p4");

    EXPECT_FALSE(editor.FindPage(5)) << "Label1(5) is no page";
    EXPECT_FALSE(editor.FindPage(2));
}

// VB names ignore case: the scan, the search and the moves see the pages that
// VBControls.Item finds, whichever spelling PageControl and the pages use.
TEST(PageLookups, EveryOperationMatchesPageNamesWithoutCase) {
    for (const auto& [pageControl, pageName] :
         {std::pair{"Pages", "PAGES"}, std::pair{"FPGPAGE", "fpgPage"}}) {
        SCOPED_TRACE(std::string(pageControl) + " naming " + pageName);
        testing_support::FakeServices services;
        WizardForm form({1, 2, 3}, pageControl, 1, pageName, std::string(host::kPageProgId));
        Editor editor(form.wizard);
        editor.SetRange(7, 9);

        editor.ScanPageRange();
        EXPECT_EQ(editor.mlngFirstPage, 1);
        EXPECT_EQ(editor.mlngLastPage, 3);
        auto page = editor.FindPage(2);
        ASSERT_TRUE(page);
        EXPECT_EQ(form.designer->NodeOf(page)->PropertyValue("Tag")->ToString(), "p2");
        page.reset();
        editor.MovePageTowardsEnd(1);
        EXPECT_EQ(form.Pages(pageName), "1:p2 2:p1 3:p3");
        editor.MovePageTowardsBeginning(3);
        EXPECT_EQ(form.Pages(pageName), "1:p2 2:p3 3:p1");

        services.messageBox.Answer({platform::vbYes});
        editor.DeletePage(2);
        EXPECT_EQ(form.Pages(pageName), "1:p2 2:p1");
    }
}

// In 932 the second byte of a double-byte character is no letter: an array whose name differs
// from PageControl only in the case of that byte is another array, to the add-in's scans, to
// its moves and deletions, and to the wizard's own page range (\203 is 0x83, in octal).
TEST(PageLookups, ATrailByteDifferingInCaseNamesNoPage) {
    testing_support::ScopedAnsiCodePage japanese(932);
    testing_support::FakeServices services;
    const std::string pages = "\203A", other = "\203a";
    WizardForm form({1, 2, 3}, pages, 1, pages, std::string(host::kPageProgId));
    form.AddPage(0, other);
    form.AddPage(4, other);
    Editor editor(form.wizard);

    editor.ScanPageRange();
    EXPECT_EQ(editor.mlngFirstPage, 1);
    EXPECT_EQ(editor.mlngLastPage, 3);
    EXPECT_EQ(form.Wizard("FirstPage").ToLong(), 1);
    EXPECT_EQ(form.Wizard("LastPage").ToLong(), 3);
    EXPECT_FALSE(editor.FindPage(4));

    editor.MovePageTowardsEnd(1);
    services.messageBox.Answer({platform::vbYes});
    editor.DeletePage(3);
    EXPECT_EQ(form.Pages(pages), "1:p2 2:p1");
    EXPECT_EQ(form.Pages(other), "0:p0 4:p4");
}

// No trap: the error reaches the caller. Trap and drop: nothing leaves, nothing is shown.
TEST(ErrorStyles, EachOperationLetsThroughOrSwallowsAsItsKindSays) {
    struct Op {
        const char* name;
        std::function<void(Editor&)> call;
        bool raises;
    };
    const Op ops[] = {
        {"ScanPageRange", [](Editor& e) { e.ScanPageRange(); }, true},
        {"FindPage", [](Editor& e) { e.FindPage(1); }, true},
        {"GoFirstPage", [](Editor& e) { e.GoFirstPage(); }, true},
        {"GoForwardOnePage", [](Editor& e) { e.GoForwardOnePage(); }, true},
        {"PageLabelText", [](Editor& e) { e.PageLabelText(); }, true},
        {"SwapPages", [](Editor& e) { e.SwapPages(1, 2); }, true},
        {"MovePageTowardsEnd", [](Editor& e) { e.MovePageTowardsEnd(1); }, true},
        {"MovePageTowardsBeginning", [](Editor& e) { e.MovePageTowardsBeginning(2); }, true},
        {"InsertPage", [](Editor& e) { e.InsertPage(2); }, true},
        {"OpenPageGap", [](Editor& e) { e.OpenPageGap(1); }, false},
        {"DeletePage", [](Editor& e) { e.DeletePage(2); }, false},
        {"ClosePageGap", [](Editor& e) { e.ClosePageGap(1); }, false},
        {"CompactPages", [](Editor& e) { e.CompactPages(); }, false},
    };
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        testing_support::FakeServices services;
        services.messageBox.Answer({platform::vbYes});

        {
            SCOPED_TRACE("no current wizard");
            Editor editor(nullptr);
            editor.SetRange(1, 3);
            if (op.raises) {
                try {
                    op.call(editor);
                    ADD_FAILURE() << "no error";
                } catch (const platform::VbError& e) {
                    EXPECT_EQ(e.Number(), platform::kErrObjectVariableNotSet);
                }
            } else {
                EXPECT_NO_THROW(op.call(editor));
            }
        }
        {
            SCOPED_TRACE("wizard removed from its form");
            WizardForm form({1, 2, 3});
            Editor editor(form.wizard);
            editor.SetRange(1, 3);
            form.designer->Controls()->Remove(form.wizard);
            if (op.raises) {
                try {
                    op.call(editor);
                    ADD_FAILURE() << "no error";
                } catch (const platform::VbError& e) {
                    EXPECT_EQ(e.Number(), host::kErrObjectDisconnected);
                }
            } else {
                EXPECT_NO_THROW(op.call(editor));
            }
        }
        EXPECT_TRUE(services.messageBox.Shown().empty());
    }
}

}  // namespace

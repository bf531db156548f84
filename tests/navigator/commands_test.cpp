// Button presses: the scan-and-compact frame, the nine commands, the confirmations and the
// error report.
#include <gtest/gtest.h>

#include <functional>

#include "navigator/document.h"
#include "pages/wizard_form.h"
#include "support/fake_services.h"
#include "support/fixture_wizard.h"

namespace {

using testing_support::Label;
using testing_support::NewDocument;
using testing_support::WizardForm;
using Writes = std::vector<std::string>;

// Presses the navigator document's cmdNav buttons against a fixture wizard and checks what gets
// written. A test builds a WizardForm, hands its wizard to a new document through
// SetCurrentWizard, which also enables the buttons, and then calls Click. A press compacts the
// page indexes, lets ActivePage follow the page shown if that page moved, carries out the command
// and rewrites the label. The form's log gives the order of the writes, while FakeServices
// supplies the answers to the message boxes and keeps what they showed.
constexpr const char* kHandlerPrompt =
    "If you delete this page, all controls on that page will also be deleted. Really delete "
    "this page?";
// Asked by DeletePage itself, after the press has already had a Yes to the prompt above, so a
// deletion from the toolbar needs two answers.
constexpr const char* kDeletePagePrompt = "Are you sure you want to delete this page?";

// One press and its outcome. Pages are written as index:page, where p3 is the page that began at
// index 3 and "new" is one added by the press; "1:p1 2:p3 3:p2" therefore means that pages 2 and 3
// changed places.
struct PressCase {
    const char* name;
    std::vector<int> pages;
    int activePage;
    // Buttons 0 to 3 go to the first, previous, next and last page, 4 and 5 move the page towards
    // the end or the beginning, 6 deletes it, and 7 and 8 add a page before or after it.
    int button;
    std::vector<int> answers;
    // ActivePage writes alone, in order; index changes are seen through the final page list
    // instead. Two entries mean that the compaction moved the page shown. With {1, 3, 5} showing
    // 3, that page goes to index 2, so 2 is written first, and moving it towards the end then
    // writes 3.
    Writes activePageWrites;
    std::string after;
    std::string label;
    // 0 for commands that ask nothing, 1 when the first question ends in No, 2 once it gets a Yes,
    // whatever the second answer is.
    std::size_t boxes;
};

TEST(Commands, EachButtonCarriesOutItsCommandAndRefreshesTheLabel) {
    using platform::vbNo;
    using platform::vbYes;
    // The gapped delete shows why the order matters. Pages {0, 5, 2, 3} showing 2 compact in index
    // order to 0, 1, 2, 3, which puts p2 at 1, so ActivePage becomes 1 before the command reads
    // it. Deleting index 1 then removes p2, and p3 and p5 drop to 1 and 2. Without the follow-up
    // write, index 2 would by then hold p3 and the wrong page would go.
    const PressCase cases[] = {
        {"first",
         {1, 2, 3, 4},
         3,
         0,
         {},
         {"Wizard1.ActivePage=1"},
         "1:p1 2:p2 3:p3 4:p4",
         "Page 1",
         0},
        {"back",
         {1, 2, 3, 4},
         3,
         1,
         {},
         {"Wizard1.ActivePage=2"},
         "1:p1 2:p2 3:p3 4:p4",
         "Page 2",
         0},
        {"forward",
         {1, 2, 3, 4},
         3,
         2,
         {},
         {"Wizard1.ActivePage=4"},
         "1:p1 2:p2 3:p3 4:p4",
         "Page 4",
         0},
        {"last",
         {1, 2, 3, 4},
         2,
         3,
         {},
         {"Wizard1.ActivePage=4"},
         "1:p1 2:p2 3:p3 4:p4",
         "Page 4",
         0},
        {"towards the end: the active page follows",
         {1, 2, 3},
         2,
         4,
         {},
         {"Wizard1.ActivePage=3"},
         "1:p1 2:p3 3:p2",
         "Page 3",
         0},
        {"towards the end on the last page: nothing",
         {1, 2, 3},
         3,
         4,
         {},
         {},
         "1:p1 2:p2 3:p3",
         "Page 3",
         0},
        {"towards the beginning: the active page follows",
         {1, 2, 3},
         2,
         5,
         {},
         {"Wizard1.ActivePage=1"},
         "1:p2 2:p1 3:p3",
         "Page 1",
         0},
        {"towards the beginning on the first page: nothing",
         {2, 3, 4},
         2,
         5,
         {},
         {},
         "2:p2 3:p3 4:p4",
         "Page 2",
         0},
        {"delete the last page",
         {1, 2, 3, 4, 5},
         5,
         6,
         {vbYes, vbYes},
         {"Wizard1.ActivePage=4"},
         "1:p1 2:p2 3:p3 4:p4",
         "Page 4",
         2},
        {"delete a middle page: ActivePage written again",
         {1, 2, 3, 4, 5},
         3,
         6,
         {vbYes, vbYes},
         {"Wizard1.ActivePage=3"},
         "1:p1 2:p2 3:p4 4:p5",
         "Page 3",
         2},
        // DeletePage reports nothing back: the adjustment is made all the same.
        {"delete, Yes then No",
         {1, 2, 3, 4, 5},
         5,
         6,
         {vbYes, vbNo},
         {"Wizard1.ActivePage=4"},
         "1:p1 2:p2 3:p3 4:p4 5:p5",
         "Page 4",
         2},
        {"delete, No", {1, 2, 3, 4, 5}, 5, 6, {vbNo}, {}, "1:p1 2:p2 3:p3 4:p4 5:p5", "Page 5", 1},
        {"delete, no answer takes No", {1, 2, 3}, 2, 6, {}, {}, "1:p1 2:p2 3:p3", "Page 2", 1},
        {"new page before the current one",
         {1, 2, 3, 4, 5},
         3,
         7,
         {},
         {"Wizard1.ActivePage=3"},
         "1:p1 2:p2 3:new 4:p3 5:p4 6:p5",
         "Page 3",
         0},
        {"new page after the current one",
         {1, 2, 3, 4, 5},
         3,
         8,
         {},
         {"Wizard1.ActivePage=4"},
         "1:p1 2:p2 3:p3 4:new 5:p4 6:p5",
         "Page 4",
         0},
        // The compaction moves the page on screen: ActivePage follows it first, and the
        // command acts on that page.
        {"delete on a gapped wizard removes the page shown",
         {0, 5, 2, 3},
         2,
         6,
         {vbYes, vbYes},
         {"Wizard1.ActivePage=1", "Wizard1.ActivePage=1"},
         "0:p0 1:p3 2:p5",
         "Page 1",
         2},
        {"towards the end on a gapped wizard moves the page shown",
         {1, 3, 5},
         3,
         4,
         {},
         {"Wizard1.ActivePage=2", "Wizard1.ActivePage=3"},
         "1:p1 2:p5 3:p3",
         "Page 3",
         0},
        {"after on pages 0 and 32767 showing 32767",
         {0, 32767},
         32767,
         8,
         {},
         {"Wizard1.ActivePage=1", "Wizard1.ActivePage=2"},
         "0:p0 1:p32767 2:new",
         "Page 2",
         0},
        {"the page shown stays: nothing follows",
         {1, 2, 4},
         2,
         2,
         {},
         {"Wizard1.ActivePage=3"},
         "1:p1 2:p2 3:p4",
         "Page 3",
         0},
        {"ActivePage on no page: nothing follows",
         {1, 4, 6},
         2,
         3,
         {},
         {"Wizard1.ActivePage=3"},
         "1:p1 2:p4 3:p6",
         "Page 3",
         0},
        {"new first page of an empty wizard",
         {},
         0,
         8,
         {},
         {"Wizard1.ActivePage=1"},
         "1:new",
         "Page 1",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Handed to neither the form nor the document, yet the boxes arrive here, so it must exist
        // before the press and outlive the checks on it.
        testing_support::FakeServices services;
        for (int a : c.answers) services.messageBox.Answer({a});
        WizardForm form(c.pages, "Pages", c.activePage, "Pages", std::string(host::kPageProgId));
        auto doc = NewDocument();
        testing_support::SetCurrentWizard(*doc, form.wizard);

        doc->Click("cmdNav", c.button);
        EXPECT_EQ(form.Writes("ActivePage"), c.activePageWrites);
        EXPECT_EQ(form.Pages(), c.after);
        EXPECT_EQ(Label(*doc), c.label);
        EXPECT_EQ(services.messageBox.Shown().size(), c.boxes);
        // The buttons stay enabled at both ends of the page range too, where a move simply does
        // nothing.
        EXPECT_EQ(testing_support::ButtonStates(*doc), "111111111");
    }
}

// Pages 4 and 5 close up to 3 and 4 before "last" is worked out, so the target is 4 and not the
// old 5. ActivePage is 1, which the compaction leaves in place, so no follow-up write comes
// between.
TEST(Commands, EveryPressCompactsBeforeItsCommand) {
    WizardForm form({1, 2, 4, 5}, "Pages", 1);
    auto doc = NewDocument();
    testing_support::SetCurrentWizard(*doc, form.wizard);
    doc->Click("cmdNav", 3);
    EXPECT_EQ(form.Record(),
              (Writes{"Pages(4).Index=3", "Pages(5).Index=4", "Wizard1.ActivePage=4"}));
    EXPECT_EQ(doc->mlngFirstPage, 1);
    EXPECT_EQ(doc->mlngLastPage, 4) << "scanned again after the compaction";
    EXPECT_EQ(Label(*doc), "Page 4");
}

TEST(Commands, EmptyPageControlCarriesOutNothing) {
    testing_support::FakeServices services;
    // ActivePage is 2 while a new document's label says "Page 1", so a label that was refreshed by
    // mistake would show.
    WizardForm form({1, 2, 3}, "", 2);
    auto doc = NewDocument();
    testing_support::SetCurrentWizard(*doc, form.wizard);
    for (int button = 0; button < navigator::kButtonCount; ++button) {
        SCOPED_TRACE(button);
        doc->Click("cmdNav", button);
        EXPECT_TRUE(form.Record().empty());
        EXPECT_TRUE(services.messageBox.Shown().empty());
        EXPECT_EQ(Label(*doc), "Page 1");
    }
}

TEST(Commands, DeleteAsksTwiceWithTheirOwnTexts) {
    testing_support::FakeServices services;
    services.messageBox.Answer({platform::vbYes, platform::vbYes});
    WizardForm form({1, 2, 3}, "Pages", 2);
    auto doc = NewDocument();
    testing_support::SetCurrentWizard(*doc, form.wizard);
    doc->Click("cmdNav", 6);

    const auto& shown = services.messageBox.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, kHandlerPrompt);
    // The first question defaults to its second button, No, so pressing Enter keeps the page. The
    // second question below has no such flag and defaults to Yes.
    EXPECT_EQ(shown[0].style,
              platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2);
    EXPECT_EQ(shown[0].title, "QuireAddin");
    EXPECT_EQ(shown[1].text, kDeletePagePrompt);
    EXPECT_EQ(shown[1].style, platform::vbYesNo);
    EXPECT_EQ(shown[1].title, "QuireAddin");
    // Page 3 drops into the freed index, and ActivePage is then written as 2 although it already
    // held 2, because a different page now sits there.
    EXPECT_EQ(form.Record(), (Writes{"-Pages(2)", "Pages(3).Index=2", "Wizard1.ActivePage=2"}));
}

TEST(Commands, AnErrorEndsThePressWithOneReport) {
    struct ErrorCase {
        const char* name;
        int button;
        // Runs after the fixture is set up and just before the press under test, so it decides
        // which step of the press fails.
        std::function<void(WizardForm&, testing_support::Doc&)> breakIt;
        std::string text;  // the report; a trailing '*' means "begins with"
        Writes record;     // what the press wrote before the error, and keeps
    };
    const ErrorCase cases[] = {
        {"refused navigation",
         2,
         [](WizardForm& f, testing_support::Doc&) {
             f.designer->SetWizardBehaviour(
                 testing_support::FixtureWizardBehaviour::RefusingActivePage());
         },
         "Error 380:Invalid property value",
         {"!Wizard1.ActivePage=3"}},
        {"refused ActivePage after a move",
         4,
         [](WizardForm& f, testing_support::Doc&) {
             // The swap goes through index 4, one past the last page, because two pages can't hold
             // the same index at once. The three index writes succeed and stay in place when the
             // ActivePage write after them is refused.
             f.designer->SetWizardBehaviour(
                 testing_support::FixtureWizardBehaviour::RefusingActivePage());
         },
         "Error 380:Invalid property value",
         {"Pages(2).Index=4", "Pages(3).Index=2", "Pages(4).Index=3", "!Wizard1.ActivePage=3"}},
        {"no current wizard",
         0,
         [](WizardForm&, testing_support::Doc& d) {
             // Clearing the wizard disables the buttons, and Click refuses a disabled button with
             // an error of its own. Enabling them again lets the press reach the handler, where
             // the absent wizard raises error 91.
             d.CurrentWizard(nullptr);
             d.Enabled(true);
         },
         "Error 91:Object variable or With block variable not set",
         {}},
        {"refused ActivePage following the compaction",
         0,
         [](WizardForm& f, testing_support::Doc&) {
             // Moving page 1 to index 0 leaves {0, 2, 3} with page 2 shown. The compaction turns 2
             // into 1, so ActivePage has to follow to 1. That write is refused and the press ends
             // before the command, which is why no write of 0 for the first page appears.
             f.designer->Controls()
                 ->Item(platform::Variant("Pages"), platform::Variant(1))
                 ->GetProperties()
                 ->Item("Index")
                 ->SetValue(platform::Variant(0));
             f.designer->SetWizardBehaviour(
                 testing_support::FixtureWizardBehaviour::RefusingActivePage());
             // Keeps the setup's own index change out of the record compared below.
             f.designer->ClearLog();
         },
         "Error 380:Invalid property value",
         {"Pages(2).Index=1", "Pages(3).Index=2", "!Wizard1.ActivePage=1"}},
        {"wizard removed from its form",
         0,
         [](WizardForm& f, testing_support::Doc&) {
             f.designer->Controls()->Remove(f.wizard);
             f.designer->ClearLog();
         },
         "Error -2147417848:*",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::FakeServices services;
        WizardForm form({1, 2, 3}, "Pages", 2);
        auto doc = NewDocument();
        testing_support::SetCurrentWizard(*doc, form.wizard);
        doc->Click("cmdNav", 3);  // a label of its own: "Page 3"
        // The press above left ActivePage at 3. Putting it back to 2 gives the cases a page with
        // neighbours on both sides, and clearing the log leaves just the writes of the press under
        // test.
        form.SetWizard("ActivePage", 2);
        form.designer->ClearLog();
        const auto wizardBefore = doc->mwizCurrent;
        c.breakIt(form, *doc);

        // The handler has to turn the error into a message box itself; it must not reach the host
        // that called Click.
        EXPECT_NO_THROW(doc->Click("cmdNav", c.button));
        ASSERT_EQ(services.messageBox.Shown().size(), 1u);
        const auto& box = services.messageBox.Shown()[0];
        if (c.text.back() == '*') {
            const std::string prefix = c.text.substr(0, c.text.size() - 1);
            // Searching backwards from position 0 can match at the start alone, so this is a
            // "begins with" test.
            EXPECT_EQ(box.text.rfind(prefix, 0), 0u) << box.text;
            EXPECT_GT(box.text.size(), prefix.size()) << "a description follows";
        } else {
            EXPECT_EQ(box.text, c.text);
        }
        EXPECT_EQ(box.style, platform::vbOKOnly);
        EXPECT_EQ(box.title, "QuireAddin");
        // Still the label from the setup press: an error skips the refresh. The buttons stay
        // enabled too, so the user can try again.
        EXPECT_EQ(Label(*doc), "Page 3");
        EXPECT_EQ(testing_support::ButtonStates(*doc), "111111111");
        // Writes made before the error are not rolled back. A leading "!" marks one that was
        // refused.
        EXPECT_EQ(form.Record(), c.record);
    }
}

}  // namespace

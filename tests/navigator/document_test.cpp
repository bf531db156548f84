// The navigator document as a host sees it: its controls, its dispatch interface, enabling
// and focus.
#include <gtest/gtest.h>

#include <algorithm>

#include "navigator/document.h"
#include "pages/wizard_form.h"
#include "resources/resources.h"
#include "support/fake_services.h"
#include "support/toolbar_text.h"

namespace {

using platform::CallKind;
using platform::ControlKind;
using platform::Variant;
using testing_support::ButtonStates;
using testing_support::Label;
using testing_support::NewDocument;
using testing_support::View;
using testing_support::WizardForm;

// Checks the navigator document from the outside, through its control views, its by-name property
// calls, focus and clicks. CurrentWizard and Enabled are written through Invoke, and their effect
// is read from the nine cmdNav buttons, the lblPage caption and the fields that Doc exposes.
// Setting a wizard enables the buttons and clearing it disables them, so a test has to set one, or
// enable them by hand, before Click can succeed. EnterFocus works that state out again from
// whether the wizard still answers.
TEST(Document, NewDocumentShowsPageOneAndDisabledButtons) {
    auto doc = NewDocument();
    EXPECT_EQ(Label(*doc), "Page 1");
    EXPECT_EQ(ButtonStates(*doc), "000000000");
    EXPECT_FALSE(doc->mwizCurrent);
    EXPECT_EQ(doc->mlngFirstPage, 0);
    EXPECT_EQ(doc->mlngLastPage, 0);
    // Round brackets are disabled buttons and square ones enabled. They stand in screen order, not
    // index order: button 7 is leftmost at 0, and button 8 sits at 1800 between buttons 3 and 4.
    EXPECT_EQ(testing_support::RenderToolbarText(*doc),
              "(*<)(|<)(<)(>)(>|)(>*) (~>)(<~)(X)  Page 1");
}

// Rows stand in the order in which Controls() returns its views, so moving a row breaks the test
// even if its values are right. Index -1 marks a control outside an array. Neighbouring buttons
// are 360 apart but 375 wide, so they overlap by 15; this is the expected layout and not a slip in
// the table.
TEST(Document, ControlsFollowTheLayoutTable) {
    struct Row {
        const char* name;
        int index;
        ControlKind kind;
        const char* container;
        int left, top, width, height, tabIndex;
        const char* toolTip;
    };
    const Row rows[] = {
        {"cmdNav", 0, ControlKind::CommandButton, "", 360, 0, 375, 375, 0, "First Page"},
        {"cmdNav", 1, ControlKind::CommandButton, "", 720, 0, 375, 375, 1, "Back One Page"},
        {"cmdNav", 2, ControlKind::CommandButton, "", 1080, 0, 375, 375, 2, "Forward One Page"},
        {"cmdNav", 3, ControlKind::CommandButton, "", 1440, 0, 375, 375, 3, "Last Page"},
        {"cmdNav", 4, ControlKind::CommandButton, "", 2280, 0, 375, 375, 4,
         "Move Page Towards End"},
        {"cmdNav", 5, ControlKind::CommandButton, "", 2640, 0, 375, 375, 5,
         "Move Page Towards Beginning"},
        {"cmdNav", 6, ControlKind::CommandButton, "", 3000, 0, 375, 375, 6, "Delete Page"},
        {"cmdNav", 7, ControlKind::CommandButton, "", 0, 0, 375, 375, 7, "New Page Before Current"},
        {"cmdNav", 8, ControlKind::CommandButton, "", 1800, 0, 375, 375, 8,
         "New Page After Current"},
        {"Toolbar1", -1, ControlKind::Toolbar, "", 0, 0, 4065, 630, 9, ""},
        {"lblPage", -1, ControlKind::Label, "Toolbar1", 3480, 0, 510, 195, 10, ""},
    };
    auto doc = NewDocument();
    auto views = doc->Controls();
    // Fatal on purpose: the loop below uses the view's position to index rows, so a surplus
    // control would read past the table.
    ASSERT_EQ(views.size(), std::size(rows));
    for (std::size_t i = 0; i < views.size(); ++i) {
        const auto& row = rows[i];
        const auto& v = views[i];
        SCOPED_TRACE(std::string(row.name) + "(" + std::to_string(row.index) + ")");
        EXPECT_EQ(v.name, row.name);
        EXPECT_EQ(v.index, row.index);
        EXPECT_EQ(v.kind, row.kind);
        EXPECT_EQ(v.container, row.container);
        EXPECT_EQ(v.left, row.left);
        EXPECT_EQ(v.top, row.top);
        EXPECT_EQ(v.width, row.width);
        EXPECT_EQ(v.height, row.height);
        EXPECT_EQ(v.tabIndex, row.tabIndex);
        EXPECT_EQ(v.toolTip, row.toolTip);
        if (row.kind == ControlKind::CommandButton) {
            EXPECT_TRUE(v.graphical);
            EXPECT_EQ(v.caption, "");
            auto picture = resources::ButtonPicture(row.index);
            EXPECT_FALSE(picture.empty());
            // The four-iterator form compares lengths as well, so a truncated picture fails
            // instead of matching as a prefix.
            EXPECT_TRUE(
                std::equal(v.picture.begin(), v.picture.end(), picture.begin(), picture.end()));
        } else {
            EXPECT_TRUE(v.picture.empty());
        }
    }
}

TEST(Document, DispatchSetsCurrentWizardAndEnabledWriteOnly) {
    WizardForm form({1, 2, 3}, "Pages", 3);
    auto doc = NewDocument();
    int changes = 0;
    // Counts change notices. Each of the four accepted property writes below gives exactly one:
    // wizard set, disabled, enabled, wizard cleared.
    doc->SetChangeListener([&] { ++changes; });
    // Taken before any write, to show later that Enabled reaches the buttons and leaves the
    // toolbar's own state alone.
    const auto toolbar = View(*doc, "Toolbar1");

    testing_support::SetCurrentWizard(*doc, form.wizard);
    EXPECT_EQ(doc->mwizCurrent, form.wizard);
    EXPECT_EQ(ButtonStates(*doc), "111111111");
    EXPECT_EQ(Label(*doc), "Page 1") << "the label waits for a command";
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(form.Record().empty()) << "no scan, no write";

    testing_support::LetEnabled(*doc, false);
    EXPECT_EQ(ButtonStates(*doc), "000000000");
    EXPECT_EQ(doc->mwizCurrent, form.wizard) << "Enabled leaves the wizard alone";
    EXPECT_EQ(Label(*doc), "Page 1");
    EXPECT_EQ(View(*doc, "Toolbar1").enabled, toolbar.enabled);
    EXPECT_EQ(View(*doc, "lblPage").enabled, true);

    testing_support::LetEnabled(*doc, true);
    EXPECT_EQ(ButtonStates(*doc), "111111111");
    // The buttons were just enabled, so their going dark here can come from nothing but clearing
    // the wizard.
    testing_support::SetCurrentWizard(*doc, nullptr);
    EXPECT_FALSE(doc->mwizCurrent);
    EXPECT_EQ(ButtonStates(*doc), "000000000");
    EXPECT_EQ(changes, 4);

    // Neither can be read back; nothing but a control is a wizard.
    for (const char* member : {"Enabled", "CurrentWizard"}) {
        SCOPED_TRACE(member);
        // Reading has to throw. If Invoke returns normally, the ADD_FAILURE after it records that,
        // since the catch block would be skipped without a trace.
        try {
            doc->Invoke(member, CallKind::PropertyGet, {});
            ADD_FAILURE() << "read back";
        } catch (const platform::VbError& e) {
            EXPECT_EQ(e.Number(), platform::kErrWriteOnlyProperty);
        }
    }
    // A real object but not a control, so the refusal is about its type and not about a null
    // reference.
    Variant notAControl(form.designer);
    try {
        doc->Invoke("CurrentWizard", CallKind::PropertySet, {&notAControl, 1});
        ADD_FAILURE() << "accepted a designer";
    } catch (const platform::VbError& e) {
        EXPECT_EQ(e.Number(), platform::kErrTypeMismatch);
    }
    // The refused object was not stored: the field is still null from the clearing above.
    EXPECT_FALSE(doc->mwizCurrent);
}

TEST(Document, FocusProbesTheWizard) {
    testing_support::FakeServices services;
    WizardForm form({1, 2});
    auto doc = NewDocument();

    doc->EnterFocus();
    EXPECT_EQ(ButtonStates(*doc), "000000000") << "no wizard";

    testing_support::SetCurrentWizard(*doc, form.wizard);
    // Switched off by hand first, so that only EnterFocus can account for the buttons coming back
    // on.
    testing_support::LetEnabled(*doc, false);
    doc->EnterFocus();
    EXPECT_EQ(ButtonStates(*doc), "111111111") << "a live wizard";

    // Removal takes the control off the form, but the document still holds its reference. The
    // probe has to notice that the object no longer answers; a null test alone would leave the
    // buttons enabled.
    form.designer->Controls()->Remove(form.wizard);
    doc->EnterFocus();
    EXPECT_EQ(ButtonStates(*doc), "000000000") << "a removed wizard";
    EXPECT_EQ(doc->mwizCurrent, form.wizard) << "kept as the current wizard";
    // A failed probe stays silent, unlike a failed button press, which puts up an error box.
    EXPECT_TRUE(services.messageBox.Shown().empty());

    doc->Terminate();
    EXPECT_FALSE(doc->mwizCurrent);
}

TEST(Document, ClickPressesOnlyAnEnabledButtonOfCmdNav) {
    testing_support::FakeServices services;
    WizardForm form({1, 2, 3}, "Pages", 2);
    auto doc = NewDocument();
    // True for an invalid procedure call alone. A press that goes through, or one that fails with
    // another VbError number, gives false and so fails the expectation.
    auto refused = [&](std::string_view name, std::int32_t index) {
        try {
            doc->Click(name, index);
        } catch (const platform::VbError& e) {
            return e.Number() == platform::kErrInvalidProcedureCall;
        }
        return false;
    };
    // Has to come before the wizard is set, while index 0 is valid but its button is still
    // disabled.
    EXPECT_TRUE(refused("cmdNav", 0)) << "disabled";
    testing_support::SetCurrentWizard(*doc, form.wizard);
    // Valid indexes run from 0 to 8, so 9 and -1 are the nearest misses on either side. The label
    // is refused even though it is enabled.
    EXPECT_TRUE(refused("cmdNav", 9));
    EXPECT_TRUE(refused("cmdNav", -1));
    EXPECT_TRUE(refused("lblPage", 0));
    EXPECT_TRUE(form.Record().empty());

    doc->Click("cmdNav", 3);
    EXPECT_EQ(form.Record(), std::vector<std::string>{"Wizard1.ActivePage=3"});
    EXPECT_EQ(testing_support::RenderToolbarText(*doc),
              "[*<][|<][<][>][>|][>*] [~>][<~][X]  Page 3");
}

}  // namespace

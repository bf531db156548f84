// The four navigation commands and the page label text.
#include <gtest/gtest.h>

#include "pages/editor.h"
#include "pages/wizard_form.h"
#include "support/fixture_wizard.h"

namespace {

using testing_support::Editor;
using testing_support::WizardForm;

using Command = void (Editor::*)();

// One command run on a wizard with pages 1 to 4, starting from activePage; label is the text
// expected after the command.
struct NavigationCase {
    const char* name;
    Command command;
    int activePage;
    std::shared_ptr<host::WizardBehaviour> behaviour;  // nullptr: the wizard's own
    std::string written;                               // the one ActivePage write
    std::string label;
};

// The commands leave limits to the wizard. Forward from page 4 writes 5 in both cases that try it:
// a wizard that accepts the value then gives "Page 5", while the default one stays at 4 and gives
// "Page 4".
TEST(Navigation, WritesActivePageOnceWithoutBoundsChecks) {
    using testing_support::FixtureWizardBehaviour;
    const NavigationCase cases[] = {
        {"first while already first", &Editor::GoFirstPage, 1, nullptr, "Wizard1.ActivePage=1",
         "Page 1"},
        {"first from the middle", &Editor::GoFirstPage, 3, nullptr, "Wizard1.ActivePage=1",
         "Page 1"},
        {"last", &Editor::GoLastPage, 2, nullptr, "Wizard1.ActivePage=4", "Page 4"},
        {"back", &Editor::GoBackOnePage, 3, nullptr, "Wizard1.ActivePage=2", "Page 2"},
        {"forward", &Editor::GoForwardOnePage, 3, nullptr, "Wizard1.ActivePage=4", "Page 4"},
        // Past either end: the value is written; the wizard decides what it keeps.
        {"back from the first page", &Editor::GoBackOnePage, 1,
         FixtureWizardBehaviour::AcceptingActivePage(), "Wizard1.ActivePage=0", "Page 0"},
        {"back below zero", &Editor::GoBackOnePage, 0,
         FixtureWizardBehaviour::AcceptingActivePage(), "Wizard1.ActivePage=-1", "Page -1"},
        {"forward from the last page", &Editor::GoForwardOnePage, 4,
         FixtureWizardBehaviour::AcceptingActivePage(), "Wizard1.ActivePage=5", "Page 5"},
        {"label shows what the wizard keeps", &Editor::GoForwardOnePage, 4, nullptr,
         "Wizard1.ActivePage=5", "Page 4"},
        // First and Last follow the wizard's properties, not the pages.
        {"first from a wizard reporting 2..12", &Editor::GoFirstPage, 3,
         FixtureWizardBehaviour::FixedRange(2, 12), "Wizard1.ActivePage=2", "Page 2"},
        {"last from a wizard reporting 2..12", &Editor::GoLastPage, 3,
         FixtureWizardBehaviour::FixedRange(2, 12), "Wizard1.ActivePage=12", "Page 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WizardForm form({1, 2, 3, 4}, "Pages", c.activePage);
        // Installed after the form has its starting ActivePage and before the command runs, so the
        // command's reads and writes meet this behaviour.
        if (c.behaviour) form.designer->SetWizardBehaviour(c.behaviour);
        Editor editor(form.wizard);
        (editor.*c.command)();
        // Comparing with a one-entry list also proves that nothing else was written, even when the
        // first page was already active.
        EXPECT_EQ(form.Record(), std::vector<std::string>{c.written});
        // The label is read after the write, so it reflects the value the wizard kept, not the one
        // the command asked for.
        EXPECT_EQ(editor.PageLabelText(), c.label);
    }
}

// From page 2 the command tries to write 3; the wizard's error must come out of GoForwardOnePage
// with its number unchanged.
TEST(Navigation, ARefusedWriteReachesTheCaller) {
    WizardForm form({1, 2, 3}, "Pages", 2);
    form.designer->SetWizardBehaviour(testing_support::FixtureWizardBehaviour::RefusingActivePage(
        platform::kErrInvalidPropertyValue));
    Editor editor(form.wizard);
    try {
        editor.GoForwardOnePage();
        ADD_FAILURE() << "no error";
    } catch (const platform::VbError& e) {
        EXPECT_EQ(e.Number(), platform::kErrInvalidPropertyValue);
    }
    // The refused write leaves ActivePage at its starting value.
    EXPECT_EQ(form.Wizard("ActivePage").ToLong(), 2);
}

}  // namespace

// The form and wizard the navigator works on, as every front end chooses them from what the
// user named.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formfile/file_io.h"
#include "host/session/session.h"
#include "support/temp_files.h"

namespace {

using testing_support::TempDir;

// Builds the form-file text of one wizard holding count pages, indexed from 0 to count - 1.
// PageControl gets the same name as the pages, which ties them to the wizard. The indentation
// suits a control placed directly on a form.
std::string Wizard(const std::string& name, const std::string& pages, int count) {
    std::string text = "   Begin VellumWizardControl.FolioCtl " + name + " \r\n" +
                       "      PageControl     =   \"" + pages + "\"\r\n";
    for (int i = 0; i < count; ++i)
        text += "      Begin VellumWizardControl.FolioPage " + pages + " \r\n" +
                "         Index           =   " + std::to_string(i) + "\r\n      End\r\n";
    return text + "   End\r\n";
}

// The closing End is appended directly to body, so body must be empty or finish with a line break.
std::string Form(const std::string& name, const std::string& body) {
    return "VERSION 5.00\r\nBegin VB.Form " + name + " \r\n" + body + "End\r\n";
}

// frmPlain (no wizard), modMain (no designer), frmTwo (wizards wizA and wizB), in that order.
class NavigatorChoice : public ::testing::Test {
  protected:
    // The project lists its components in a fixed order, with a form without a wizard and a code
    // module ahead of frmTwo. A choice that simply took the first component or the first form
    // would therefore fail the tests.
    void SetUp() override {
        formfile::WriteFileAtomically(dir / "Two.vbp",
                                      "Type=Exe\r\nForm=frmPlain.frm\r\nModule=modMain; "
                                      "modMain.bas\r\nForm=frmTwo.frm\r\n");
        formfile::WriteFileAtomically(
            dir / "frmPlain.frm", Form("frmPlain", "   Begin VB.Label lblHello \r\n   End\r\n"));
        formfile::WriteFileAtomically(dir / "modMain.bas", "Attribute VB_Name = \"modMain\"\r\n");
        formfile::WriteFileAtomically(
            dir / "frmTwo.frm",
            Form("frmTwo", Wizard("wizA", "fpgA", 2) + Wizard("wizB", "fpgB", 1)));
    }
    // Declared before ide, so it is destroyed after it and the project's files outlast the host
    // object.
    TempDir dir;
    host::Ide ide;
};

TEST_F(NavigatorChoice, TakesTheNamedElseTheFirstWizardFormAndLeadsWithItsWizard) {
    struct Case {
        // An empty optional means that the user named nothing, which leaves that part of the
        // choice to the session.
        std::optional<std::string> component, wizard;
        std::string form, chosenWizard;
    };
    // With nothing named, frmPlain is passed over because it has no wizard, and frmTwo leads with
    // its first one, wizA. Names match without regard to case, and the results carry the spelling
    // of the files: "WIZB" gives "wizB".
    const Case cases[] = {
        {std::nullopt, std::nullopt, "frmTwo", "wizA"},
        {std::nullopt, "WIZB", "frmTwo", "wizB"},
        {"FRMTWO", std::nullopt, "frmTwo", "wizA"},
        {"frmtwo", "wizb", "frmTwo", "wizB"},
        // A form without a wizard may be named: the navigator's buttons then stay disabled.
        {"frmPlain", std::nullopt, "frmPlain", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component.value_or("-") + " " + c.wizard.value_or("-"));
        // A new session for each case, so no earlier choice can carry over.
        host::Session session(ide);
        session.Open(dir / "Two.vbp");
        const std::size_t entry = session.ChooseNavigator({c.component, c.wizard});
        EXPECT_EQ(session.NavigatorEntry(), entry);
        EXPECT_EQ(session.Entries()[entry].name, c.form);
        EXPECT_EQ(session.NavigatorWizard(), c.chosenWizard);
        // The returned number indexes both the session's entries and the document's components, so
        // the two lists must keep the same order.
        const auto& designer = *session.Document().Components()[entry].form->GetDesigner();
        // A form without a wizard has no lead to compare; the empty NavigatorWizard above already
        // covers it.
        if (!c.chosenWizard.empty()) {
            ASSERT_NE(designer.LeadWizard(), nullptr);
            EXPECT_EQ(designer.LeadWizard()->ControlName(), c.chosenWizard);
        }
    }
}

TEST_F(NavigatorChoice, WhatIsNotThereIsNamedWithTheProjectFile) {
    struct Case {
        std::optional<std::string> component, wizard;
        std::string message;
    };
    // Naming a component confines the search to it: wizA exists in frmTwo, yet asking for it in
    // frmPlain is an error. The last message lists the form's wizards in file order.
    const Case cases[] = {
        {"frmNone", std::nullopt, "no component named 'frmNone'"},
        {"modMain", std::nullopt, "component 'modMain' has no designer"},
        {std::nullopt, "wizC", "no form holds a wizard named 'wizC'"},
        {"frmPlain", "wizA", "frmPlain has no wizard named 'wizA' (it holds none)"},
        {"frmTwo", "wizC", "frmTwo has no wizard named 'wizC' (its wizards: wizA, wizB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        host::Session session(ide);
        session.Open(dir / "Two.vbp");
        try {
            session.ChooseNavigator({c.component, c.wizard});
            // Reached only if no exception was thrown, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "chose a form";
        } catch (const host::SessionError& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.File(), (dir / "Two.vbp").string());
        }
        // A refused choice leaves the session without a navigator entry.
        EXPECT_FALSE(session.NavigatorEntry());
    }
}

TEST_F(NavigatorChoice, AProjectWithoutAWizardGivesItsFirstFormAndOneWithoutAFormNone) {
    // The module comes first so that taking the first form is not the same as taking entry 0. The
    // files it names are those SetUp wrote.
    formfile::WriteFileAtomically(
        dir / "Plain.vbp", "Type=Exe\r\nModule=modMain; modMain.bas\r\nForm=frmPlain.frm\r\n");
    host::Session session(ide);
    session.Open(dir / "Plain.vbp");
    EXPECT_EQ(session.Entries()[session.ChooseNavigator({})].name, "frmPlain");
    EXPECT_EQ(session.NavigatorWizard(), "");

    formfile::WriteFileAtomically(dir / "Code.vbp", "Type=Exe\r\nModule=modMain; modMain.bas\r\n");
    // Reuses the session, so the choice made in Plain.vbp must not answer for this project. With
    // no form at all, the call throws instead of returning an entry.
    session.Open(dir / "Code.vbp");
    EXPECT_THROW(session.ChooseNavigator({}), host::SessionError);
}

}  // namespace

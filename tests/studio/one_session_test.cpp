// Every front end runs the same host session: quire's run, the studio's window and the COM test
// host's sequence (host::Session driven directly, as quire-comhost drives it) choose the same
// form and wizard for the navigator, show it the same way and save the same bytes after the
// same presses.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QToolBar>
#include <string>
#include <vector>

#include "cli/host_run.h"
#include "cli/message_boxes.h"
#include "host/ide/host_services.h"
#include "host/session/session.h"
#include "studio/document_view.h"
#include "studio/file_actions.h"
#include "studio/studio_window.h"
#include "studio/tool_docks.h"
#include "studio_fixture.h"

namespace {

using namespace studio_test;

constexpr int kForward = 2;
constexpr int kNewPageAfter = 8;
const std::vector<int> kPresses = {kForward, kNewPageAfter, kForward};

// What a front end showed and wrote.
struct Seen {
    std::string form;
    std::string wizard;
    std::string labelBefore;
    std::vector<bool> enabled;  // the nine buttons before the presses
    std::vector<std::string> labels;
    std::string saved;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    out << seen.form << "/" << seen.wizard << " '" << seen.labelBefore << "'";
    for (const auto& label : seen.labels) out << " -> '" << label << "'";
    return out << ", " << seen.saved.size() << " bytes saved";
}

std::vector<bool> EnabledButtons(const platform::UserDocument& navigator) {
    std::vector<bool> enabled;
    for (int button = 0; button < 9; ++button)
        enabled.push_back(host::NavigatorButtonEnabled(navigator, button));
    return enabled;
}

Seen ByCommand(const Workspace& workspace) {
    cli::CommandLineMessageBox boxes({}, nullptr);
    cli::HostRunOptions options;
    options.file = workspace.Project();
    options.registryPath = workspace.Root() / "registry.txt";
    cli::HostRun run(options, boxes);
    Seen seen{
        run.Target().name, run.WizardName(), run.Label(), EnabledButtons(run.Navigator()), {}, {}};
    for (int button : kPresses) seen.labels.push_back(run.Press(button).label);
    const auto written = run.Save();
    EXPECT_EQ(written.size(), 1u);
    seen.saved = workspace.Read("frmWizard.frm");
    return seen;
}

// The calls quire-comhost makes, in its order: open, choose, connect, find the window, select,
// focus, press through the document, save.
Seen BySessionAsTheComHostRunsIt(const Workspace& workspace) {
    cli::CommandLineMessageBox boxes({}, nullptr);
    host::HostServices services(workspace.Root() / "registry.txt", &boxes);
    host::Ide ide;
    Seen seen;
    {
        host::Session session(ide);
        session.Open(workspace.Project());
        const std::size_t entry = session.ChooseNavigator({});
        host::ConnectNavigator(ide, platform::kConnectCommandLine);
        auto window = host::RequireNavigatorWindow(ide);
        session.Select(entry);
        window->Focus();
        const auto& navigator = *window->Document();
        seen = {session.Entries()[entry].name,
                session.NavigatorWizard(),
                host::NavigatorLabel(navigator),
                EnabledButtons(navigator),
                {},
                {}};
        for (int button : kPresses) {
            window->Document()->Click("cmdNav", button);
            seen.labels.push_back(host::NavigatorLabel(navigator));
        }
        EXPECT_EQ(session.Save().size(), 1u);
    }
    ide.Shutdown();
    seen.saved = workspace.Read("frmWizard.frm");
    return seen;
}

// The studio as its user drives it: the add-in started, the project opened, the form the
// command chose selected, the navigator shown through its toolbar button, its buttons pressed.
Seen ByStudio(const Workspace& workspace, const std::string& form) {
    studio::StudioWindow window(workspace.Options());
    BoxScript boxes(window.MessageBoxes());
    window.show();
    window.StartAddIns();
    EXPECT_TRUE(window.OpenFile(QString::fromStdString(workspace.Project().string())));
    EXPECT_TRUE(window.SelectComponent(QString::fromStdString(form)));
    for (QAction* action : window.Docks().CommandBarToolbar(2)->actions())
        if (action->text() == QStringLiteral("QuireAddin Window")) action->trigger();
    studio::DocumentView* view = window.Docks().ToolWindowView(QStringLiteral("QuireAddin"));
    if (!view) {
        ADD_FAILURE() << "the studio shows no navigator";
        return {};
    }
    auto& session = window.CurrentSession();
    const auto* selected = session.Selected();
    const auto& designer = *session.Forms().at(*selected->form).document->GetDesigner();
    Seen seen{selected->name,
              designer.LeadWizard() ? designer.LeadWizard()->ControlName() : "",
              host::NavigatorLabel(*view->Document()),
              EnabledButtons(*view->Document()),
              {},
              {}};
    for (int button : kPresses) {
        window.Press(*view, "cmdNav", button);
        seen.labels.push_back(host::NavigatorLabel(*view->Document()));
    }
    EXPECT_TRUE(window.Files().Save());
    seen.saved = workspace.Read("frmWizard.frm");
    return seen;
}

TEST(OneSession, TheCommandTheStudioAndTheComHostsSequenceRunTheSameSession) {
    Workspace forCommand, forSession, forStudio;
    const std::string original = forCommand.Read("frmWizard.frm");
    const Seen byCommand = ByCommand(forCommand);
    // The example's first form has no wizard: the navigator goes to the one that has. The
    // label shows ActivePage.
    EXPECT_EQ(byCommand.form, "frmWizard");
    EXPECT_EQ(byCommand.wizard, "wizMain");
    EXPECT_EQ(byCommand.labels, (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
    EXPECT_NE(byCommand.saved, original);

    EXPECT_EQ(BySessionAsTheComHostRunsIt(forSession), byCommand);
    EXPECT_EQ(ByStudio(forStudio, byCommand.form), byCommand);
}

}  // namespace

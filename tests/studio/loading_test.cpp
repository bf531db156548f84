// The studio and the command put a project into the environment the same way: the add-in sees
// the same project, components, types and designers through either.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "cli/host_run.h"
#include "cli/message_boxes.h"
#include "formfile/file_io.h"
#include "host/session/session.h"
#include "studio_fixture.h"

namespace {

using namespace studio_test;
using platform::ComponentType;

// Loads the same file once through cli::HostRun and once through host::Session, then compares what
// the VBE object model shows for each. AsTheAddInSeesIt turns an environment into the project's
// name and a list of Seen, one for each component in the project's order, and the tests compare
// these values. The command's result is copied out before its run is destroyed, and the session's
// is read while it is still open.
struct Seen {
    std::string name;
    ComponentType type;
    std::string designer;  ///< the designer's own name; empty without one
    // Compares all three fields; the comparisons of whole lists and pairs in the tests rest on it.
    bool operator==(const Seen&) const = default;
};

// Lets a failed comparison print readable components, with the type as its number.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.name << " type " << static_cast<int>(seen.type) << " designer '"
               << seen.designer << "'";
}

// The environment's only project as the add-in walks it.
std::pair<std::string, std::vector<Seen>> AsTheAddInSeesIt(host::Ide& ide) {
    auto projects = ide.Vbe()->GetVBProjects();
    EXPECT_EQ(projects->Count(), 1);
    auto project = projects->Item(platform::Variant(1));
    std::vector<Seen> seen;
    // The collections count from 1, so the last index is the count itself.
    for (std::int32_t i = 1; i <= project->ComponentCount(); ++i) {
        auto component = project->Component(platform::Variant(i));
        // Null for a component without a designer, such as a standard module, which then gets an
        // empty designer name.
        auto designer = std::dynamic_pointer_cast<host::Designer>(component->Designer());
        seen.push_back({component->Name(), component->Type(), designer ? designer->Name() : ""});
    }
    return {project->Name(), seen};
}

TEST(Loading, TheStudioAndTheCommandLoadAProjectAlike) {
    Workspace workspace;
    const auto root = workspace.Root();
    formfile::WriteFileAtomically(root / "Mixed.vbp",
                                  "Type=Exe\r\n"
                                  "Form=frmMain.frm\r\n"
                                  "UserControl=ctlBox.ctl\r\n"
                                  "Module=modMain; modMain.bas\r\n"
                                  "Name=\"Mixed\"\r\n");
    formfile::WriteFileAtomically(root / "frmMain.frm",
                                  "VERSION 5.00\r\nBegin VB.Form frmMain \r\n"
                                  "   Begin VB.Label lblTitle \r\n   End\r\nEnd\r\n");
    formfile::WriteFileAtomically(root / "ctlBox.ctl",
                                  "VERSION 5.00\r\nBegin VB.UserControl ctlBox \r\n"
                                  "   Begin VB.TextBox txtValue \r\n   End\r\nEnd\r\n");
    formfile::WriteFileAtomically(root / "modMain.bas", "Attribute VB_Name = \"modMain\"\r\n");
    // Follows the order of the Form, UserControl and Module lines in the project file; a different
    // order fails the comparison.
    const std::vector<Seen> expected = {
        {"frmMain", ComponentType::VBForm, "frmMain"},
        {"ctlBox", ComponentType::UserControl, "ctlBox"},
        {"modMain", ComponentType::StdModule, ""},
    };

    // Declared outside the block so that it outlives the run, which ends before the session opens
    // the same project.
    std::pair<std::string, std::vector<Seen>> byCommand;
    {
        cli::CommandLineMessageBox boxes({}, nullptr);
        cli::HostRunOptions options;
        options.file = root / "Mixed.vbp";
        options.registryPath = root / "registry.txt";
        cli::HostRun run(options, boxes);
        byCommand = AsTheAddInSeesIt(run.Environment());
    }
    // Declared before the session that refers to it, so it is destroyed after it.
    host::Ide ide;
    host::Session session(ide);
    session.Open(root / "Mixed.vbp");
    const auto byStudio = AsTheAddInSeesIt(ide);

    EXPECT_EQ(byCommand.first, "Mixed");
    // Checked against fixed values first, so that two loads wrong in the same way cannot pass by
    // agreeing.
    EXPECT_EQ(byCommand.second, expected);
    EXPECT_EQ(byStudio, byCommand);
    session.Close();
}

TEST(Loading, AFormFileOnItsOwnIsVbsProjectOneInEither) {
    Workspace workspace;
    const auto form = workspace.File("frmWizard.frm");
    std::pair<std::string, std::vector<Seen>> byCommand;
    {
        cli::CommandLineMessageBox boxes({}, nullptr);
        cli::HostRunOptions options;
        options.file = form;
        options.registryPath = workspace.Root() / "registry.txt";
        cli::HostRun run(options, boxes);
        byCommand = AsTheAddInSeesIt(run.Environment());
    }
    host::Ide ide;
    host::Session session(ide);
    session.Open(form);
    EXPECT_EQ(byCommand.first, "Project1");
    // Guards the index below: the list must hold the form and nothing else.
    ASSERT_EQ(byCommand.second.size(), 1u);
    EXPECT_EQ(byCommand.second[0].type, ComponentType::VBForm);
    EXPECT_EQ(AsTheAddInSeesIt(ide), byCommand);
    // The session's own project name must agree with the one in the environment.
    EXPECT_EQ(session.ProjectName(), "Project1");
    session.Close();
}

}  // namespace

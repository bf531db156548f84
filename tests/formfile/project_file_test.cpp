// Project files: entries as written, components and their files found on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "formfile/project_file.h"

namespace fs = std::filesystem;
using formfile::ComponentKind;
using formfile::ProjectFile;

namespace {

const std::string kProject =
    "Type=Exe\r\n"
    "Reference=*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#..\\WINDOWS\\stdole2.tlb#OLE "
    "Automation\r\n"
    "Form=frmMain.frm\r\n"
    "Module=modMain; modMain.bas\r\n"
    "Form = \"Forms\\FRMSETUP.FRM\"\r\n"
    "Class=clsPage; ..\\shared\\clsPage.cls\r\n"
    "UserControl=ctl\\uctlBox.ctl\r\n"
    "UserDocument=docQuire.dob\r\n"
    "Startup=\"frmMain\"\r\n"
    "Name=\"Wizard\"\r\n"
    "\r\n"
    "[MS Transaction Server]\r\n"
    "AutoRefresh=1\r\n"
    "Form=NotAComponent.frm\r\n"
    "[TaskList]\r\n"
    "garbage line without equals\r\n";

TEST(ProjectRead, EntriesComponentsAndSections) {
    ProjectFile p = ProjectFile::Parse(kProject, "Wizard.vbp");
    EXPECT_EQ(p.Write(), kProject);
    EXPECT_EQ(p.Value("name"), "Wizard");
    EXPECT_EQ(p.Value("Startup"), "frmMain");
    EXPECT_EQ(p.Value("AutoRefresh"), std::nullopt);  // another section's key
    EXPECT_EQ(p.Entries().back().section, "MS Transaction Server");

    struct Expected {
        ComponentKind kind;
        const char* name;
        const char* path;
        int line;
    } expected[] = {
        {ComponentKind::Form, "", "frmMain.frm", 3},
        {ComponentKind::Module, "modMain", "modMain.bas", 4},
        {ComponentKind::Form, "", "Forms\\FRMSETUP.FRM", 5},
        {ComponentKind::Class, "clsPage", "..\\shared\\clsPage.cls", 6},
        {ComponentKind::UserControl, "", "ctl\\uctlBox.ctl", 7},
        {ComponentKind::UserDocument, "", "docQuire.dob", 8},
    };
    auto components = p.Components();
    ASSERT_EQ(components.size(), std::size(expected));
    for (std::size_t i = 0; i < components.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(components[i].kind, expected[i].kind);
        EXPECT_EQ(components[i].name, expected[i].name);
        EXPECT_EQ(components[i].path, expected[i].path);
        EXPECT_EQ(components[i].line, expected[i].line);
    }
}

class ProjectOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("quire_vbp_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "proj" / "forms");
        fs::create_directories(root_ / "proj" / "Ctl");
        fs::create_directories(root_ / "shared");
    }
    void TearDown() override { fs::remove_all(root_); }

    void Touch(const fs::path& relative) { std::ofstream(root_ / relative) << "x"; }

    fs::path root_;
};

TEST_F(ProjectOnDisk, FilesFoundWithoutCaseAndKeptAsOnDisk) {
    Touch("proj/frmMain.frm");
    Touch("proj/modMain.bas");
    Touch("proj/forms/frmSetup.frm");
    Touch("shared/ClsPage.cls");
    Touch("proj/Ctl/uctlBox.ctl");
    Touch("proj/docQuire.dob");
    ProjectFile p = ProjectFile::Parse(kProject, "Wizard.vbp");
    auto resolved = p.ResolveComponents(root_ / "proj");
    ASSERT_EQ(resolved.size(), 6u);
    EXPECT_EQ(resolved[2].file, root_ / "proj/forms/frmSetup.frm");
    EXPECT_EQ(resolved[3].file, root_ / "shared/ClsPage.cls");
    EXPECT_EQ(resolved[4].file, root_ / "proj/Ctl/uctlBox.ctl");
    EXPECT_EQ(resolved[2].component.path, "Forms\\FRMSETUP.FRM");  // as written

    // An absolute path of the project's machine names a file that is not here.
    EXPECT_EQ(formfile::ResolveProjectPath(root_ / "proj", "C:\\proj\\frmMain.frm"), std::nullopt);
    // A root-relative path is taken from this machine's root.
    EXPECT_EQ(formfile::ResolveProjectPath(root_ / "proj",
                                           (root_ / "proj" / "FRMMAIN.FRM").generic_string()),
              root_ / "proj" / "frmMain.frm");
}

TEST_F(ProjectOnDisk, MissingFileNamedWithItsLine) {
    Touch("proj/frmMain.frm");
    Touch("proj/modMain.bas");
    ProjectFile p = ProjectFile::Parse(kProject, "Wizard.vbp");
    try {
        p.ResolveComponents(root_ / "proj");
        ADD_FAILURE() << "accepted";
    } catch (const formfile::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Wizard.vbp:5: no such file 'Forms\\FRMSETUP.FRM'");
    }
}

TEST_F(ProjectOnDisk, DoubleByteTrailByteIsNoSeparator) {
    // 0x95 0x5C is one Shift-JIS character whose trail byte is a backslash.
    std::string name = "\x95\x5c.frm";
    Touch(fs::path("proj") / name);
    auto found = formfile::ResolveProjectPath(root_ / "proj", name, formfile::CodePage::Japanese);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->filename().string(), name);
    EXPECT_EQ(formfile::ResolveProjectPath(root_ / "proj", name), std::nullopt);  // as 1252
}

}  // namespace

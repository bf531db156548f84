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
    // The line without '=' under [TaskList] makes no entry, so the last one is
    // Form=NotAComponent.frm from the section before. The round trip above still has to give that
    // line back.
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
    // Six, not seven: Form=NotAComponent.frm stands under a section header and is no component.
    // The loop below indexes expected by this count, so a mismatch must stop here.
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
        // A run that was cut short can leave a folder of the same name, whose files would make
        // missing ones seem found.
        fs::remove_all(root_);
        // Folder names differ in case from kProject, which says Forms and ctl, so the lookup has
        // to match folders as well as file names without case. The shared folder lies beside proj
        // for the entry that starts with two dots.
        fs::create_directories(root_ / "proj" / "forms");
        fs::create_directories(root_ / "proj" / "Ctl");
        fs::create_directories(root_ / "shared");
    }
    void TearDown() override { fs::remove_all(root_); }

    // The parent folder must exist already: ofstream creates none, and a failed write is not
    // reported here.
    void Touch(const fs::path& relative) { std::ofstream(root_ / relative) << "x"; }

    fs::path root_;
};

TEST_F(ProjectOnDisk, FilesFoundWithoutCaseAndKeptAsOnDisk) {
#ifdef _WIN32
    GTEST_SKIP() << "a POSIX file system: names compared exactly, as bytes";
#endif
    Touch("proj/frmMain.frm");
    Touch("proj/modMain.bas");
    Touch("proj/forms/frmSetup.frm");
    Touch("shared/ClsPage.cls");
    Touch("proj/Ctl/uctlBox.ctl");
    Touch("proj/docQuire.dob");
    ProjectFile p = ProjectFile::Parse(kProject, "Wizard.vbp");
    std::vector<formfile::Error> missing;
    auto resolved = p.ResolveComponents(root_ / "proj", missing);
    EXPECT_TRUE(missing.empty());
    ASSERT_EQ(resolved.size(), 6u);
    EXPECT_EQ(resolved[2].file, root_ / "proj/forms/frmSetup.frm");
    // Paths are compared by their text, so the .. of the written path must be resolved away:
    // proj/../shared/ClsPage.cls would not equal this.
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

TEST_F(ProjectOnDisk, MissingFilesAreLeftOutAndNamedWithTheirLines) {
    Touch("proj/frmMain.frm");
    Touch("proj/docQuire.dob");
    ProjectFile p = ProjectFile::Parse(kProject, "Wizard.vbp");
    std::vector<formfile::Error> missing;
    auto resolved = p.ResolveComponents(root_ / "proj", missing);
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0].file, root_ / "proj/frmMain.frm");
    EXPECT_EQ(resolved[1].file, root_ / "proj/docQuire.dob");
    std::vector<std::string> named;
    for (const auto& e : missing) named.push_back(e.what());
    // Each message starts with the name given to Parse, not a path under root_, then the entry's
    // line and its path as written, in file order.
    EXPECT_EQ(named, (std::vector<std::string>{
                         "Wizard.vbp:4: no such file 'modMain.bas'",
                         "Wizard.vbp:5: no such file 'Forms\\FRMSETUP.FRM'",
                         "Wizard.vbp:6: no such file '..\\shared\\clsPage.cls'",
                         "Wizard.vbp:7: no such file 'ctl\\uctlBox.ctl'",
                     }));
}

// `..` goes up from the project's folder however that folder was given: the folder of
// `P.vbp` is ".", of `sub/P.vbp` "sub".
TEST_F(ProjectOnDisk, ParentFolderIsTakenFromTheProjectsFolderAsGiven) {
    Touch("shared/ClsPage.cls");
    struct CurrentFolder {
        fs::path saved = fs::current_path();
        explicit CurrentFolder(const fs::path& to) { fs::current_path(to); }
        // Runs at the end of each pass, also when an ASSERT returns early, so TearDown doesn't
        // remove the folder the process stands in.
        ~CurrentFolder() { fs::current_path(saved); }
    };
    struct Case {
        const char* cwd;  // under the test's root
        const char* folder;
    } cases[] = {
        {"proj", "."},
        {"proj", ""},
        {".", "proj"},
        {".", "./proj"},
        {"proj/forms", ".."},
        {"proj/forms", "../"},
        {"proj/forms", "../../proj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cwd) + " " + c.folder);
        CurrentFolder in(root_ / c.cwd);
        // Going up can't be done by dropping the last name from the folder's text: from proj with
        // "." that would stay in proj, and from proj/forms with ".." it would end in proj/forms.
        auto found = formfile::ResolveProjectPath(c.folder, "..\\shared\\clsPage.cls");
        ASSERT_TRUE(found.has_value());
        // The result may be relative to the current folder, so the file itself is compared, and
        // while the change is still in force.
        EXPECT_TRUE(fs::equivalent(*found, root_ / "shared/ClsPage.cls"));
    }
}

// A project cloned onto a file system with UTF-8 names writes them in its code page.
TEST_F(ProjectOnDisk, NamesNotFoundAsWrittenAreTriedInUtf8) {
#ifdef _WIN32
    GTEST_SKIP() << "a POSIX file system: names compared exactly, as bytes";
#endif
    fs::create_directories(root_ / "proj" / "B\xc3\xbcro");
    // The literal is split because a hex escape takes every hex digit after it: \x9cber would read
    // b and e into the escape.
    Touch(
        "proj/B\xc3\xbcro/frm\xc3\x9c"
        "ber.frm");
    Touch("proj/\xe8\xa1\xa8\xe5\x8d\x95.frm");  // 表单 in UTF-8
    Touch("proj/raw\xfc.frm");                   // a name kept in the code page's bytes
    struct Case {
        const char* written;
        formfile::CodePage codePage;
        const char* found;  // under proj, or nullptr
    } cases[] = {
        {"B\xfcro\\frm\xdc"
         "ber.frm",
         formfile::CodePage::Windows1252,
         "B\xc3\xbcro/frm\xc3\x9c"
         "ber.frm"},
        {"b\xfcRO\\FRM\xdc"
         "BER.FRM",
         formfile::CodePage::Windows1252,
         "B\xc3\xbcro/frm\xc3\x9c"
         "ber.frm"},
        {"\xb1\xed\xb5\xa5.frm", formfile::CodePage::ChineseSimplified,
         "\xe8\xa1\xa8\xe5\x8d\x95.frm"},
        {"raw\xfc.frm", formfile::CodePage::Windows1252, "raw\xfc.frm"},
        {"B\xfcro\\other.frm", formfile::CodePage::Windows1252, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // In Windows-1252 0xFC is ü, C3 BC in UTF-8, so B\xfcro misses as bytes and is found after
        // conversion, while raw\xfc.frm is found as written. For other.frm the folder exists but
        // not the file, which gives nullopt. Only ASCII letters differ in case from the disk.
        auto found = formfile::ResolveProjectPath(root_ / "proj", c.written, c.codePage);
        if (!c.found) {
            EXPECT_EQ(found, std::nullopt);
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, root_ / "proj" / c.found);
    }
}

TEST_F(ProjectOnDisk, DoubleByteTrailByteIsNoSeparator) {
#ifdef _WIN32
    GTEST_SKIP() << "a POSIX file system: names compared exactly, as bytes";
#endif
    // 0x95 0x5C is one Shift-JIS character whose trail byte is a backslash.
    std::string name = "\x95\x5c.frm";
    // On a POSIX file system a backslash is an ordinary byte in a name, so this makes one file,
    // not a folder and a file.
    Touch(fs::path("proj") / name);
    auto found = formfile::ResolveProjectPath(root_ / "proj", name, formfile::CodePage::Japanese);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->filename().string(), name);
    // Read as 1252, 0x5C is a separator: the path becomes folder \x95 with file .frm, which
    // doesn't exist.
    EXPECT_EQ(formfile::ResolveProjectPath(root_ / "proj", name), std::nullopt);  // as 1252
    // In GBK, 0xC4 0x41 and 0xC4 0x61 are two characters: the trail byte is not folded.
    Touch(fs::path("proj") / "x\xc4\x61.frm");
    EXPECT_EQ(formfile::ResolveProjectPath(root_ / "proj", "x\xc4\x41.frm",
                                           formfile::CodePage::ChineseSimplified),
              std::nullopt);
    // Under the default code page each byte stands alone, so 0x41 (A) folds to 0x61 (a) and the
    // file is found, named as on disk.
    EXPECT_EQ(formfile::ResolveProjectPath(root_ / "proj", "x\xc4\x41.frm"),
              root_ / "proj" / "x\xc4\x61.frm");
}

}  // namespace

// Projects as VB finds their files, through the real `quire` executable: `..\` from the
// project's own folder however the project was named, names written in the project's code
// page on a disk with UTF-8 names, a missing component named and left out, and paths shown as
// the file system names them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "quire_process.h"

namespace reliability {
namespace {

const fs::path kExample = fs::path(QUIRE_SOURCE_DIR) / "examples" / "wizard";

std::string Project(const std::string& forms) {
    return "Type=Exe\r\n" + forms + "Name=\"Paths\"\r\n";
}

TEST(ProjectPaths, ParentFolderResolvesFromTheProjectsFolderFromAnyWorkingFolder) {
    TempDir dir;
    fs::create_directories(dir / "proj" / "sub");
    fs::create_directories(dir / "shared");
    fs::copy_file(kExample / "frmWizard.frm", dir / "shared" / "frmWizard.frm");
    WriteAll(dir / "proj" / "P.vbp", Project("Form=..\\shared\\frmWizard.frm\r\n"));
    struct Case {
        const char* cwd;  // under the scratch folder
        const char* project;
    } cases[] = {
        {"proj", "P.vbp"},     {"proj", "./P.vbp"},      {".", "proj/P.vbp"},
        {".", "./proj/P.vbp"}, {"proj/sub", "../P.vbp"}, {"shared", "../proj/P.vbp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("cd ") + c.cwd + " && quire show " + c.project);
        RunOptions options = InFolder(dir.Path());
        options.cwd = dir.Path() / c.cwd;
        auto run = RunQuire({"show", c.project}, options, dir.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("form frmWizard ("), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("shared/frmWizard.frm)"), std::string::npos) << run.out;
    }
}

// A project cloned with git on Linux: the .vbp names its files in its code page, the disk
// in UTF-8. The path is shown as the disk names it, in text and JSON, under any code page.
TEST(ProjectPaths, CodePageNamesAreFoundInUtf8AndShownAsTheDiskNamesThem) {
    TempDir dir;
    const std::string folder = "\xe8\xa1\xa8\xe5\x8d\x95";  // 表单 in UTF-8
    fs::create_directories(dir / folder);
    fs::copy_file(kExample / "frmWizard.frm", dir / folder / "frmWizard.frm");
    WriteAll(dir / "P.vbp", Project("Form=\xb1\xed\xb5\xa5\\frmWizard.frm\r\n"));  // in GBK
    auto text = RunQuire({"show", "P.vbp", "--codepage", "936"}, InFolder(dir.Path()), dir.Path());
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("form frmWizard (" + folder + "/frmWizard.frm)"), std::string::npos)
        << text.out;
    auto json = RunQuire({"show", "P.vbp", "--codepage", "936", "--json"}, InFolder(dir.Path()),
                         dir.Path());
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"file\": \"" + folder + "/frmWizard.frm\""), std::string::npos)
        << json.out;
    // The diff names the file as the disk does, and decodes the form's lines.
    auto dry = RunQuire({"press", "P.vbp", "after", "--codepage", "936", "--dry-run"},
                        InFolder(dir.Path()), dir.Path());
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("--- a/" + folder + "/frmWizard.frm\n+++ b/" + folder +
                           "/frmWizard.frm\n@@ -"),
              std::string::npos)
        << dry.out;
    // A press saves into the file found.
    auto press = RunQuire({"press", "P.vbp", "after", "--codepage", "936"}, InFolder(dir.Path()),
                          dir.Path());
    EXPECT_EQ(press.status, 0) << press.err;
    EXPECT_NE(press.out.find("saved " + folder + "/frmWizard.frm"), std::string::npos) << press.out;
    EXPECT_NE(ReadBytes(dir / folder / "frmWizard.frm"), ReadBytes(kExample / "frmWizard.frm"));
}

TEST(ProjectPaths, AMissingComponentIsNamedAndTheRestWorks) {
    TempDir dir;
    for (const char* file : {"frmWizard.frm", "modMain.bas"})
        fs::copy_file(kExample / file, dir / file);
    const std::string vbp =
        Project("Form=frmAbout.frm\r\nForm=frmWizard.frm\r\nModule=modMain; modMain.bas\r\n");
    WriteAll(dir / "P.vbp", vbp);
    const std::regex warning(
        "^quire: P\\.vbp:2: warning: no such file 'frmAbout\\.frm'; opened without it\n$");
    auto show = RunQuire({"show", "P.vbp"}, InFolder(dir.Path()), dir.Path());
    EXPECT_EQ(show.status, 0);
    EXPECT_TRUE(std::regex_search(show.err, warning)) << show.err;
    EXPECT_NE(show.out.find("form frmWizard (frmWizard.frm)"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("module modMain (modMain.bas)"), std::string::npos) << show.out;
    EXPECT_EQ(show.out.find("frmAbout"), std::string::npos) << show.out;

    auto press = RunQuire({"press", "P.vbp", "after", "--json"}, InFolder(dir.Path()), dir.Path());
    EXPECT_EQ(press.status, 0);
    EXPECT_TRUE(std::regex_search(press.err, warning)) << press.err;
    EXPECT_NE(press.out.find("\"saved\": true"), std::string::npos) << press.out;
    EXPECT_NE(ReadBytes(dir / "frmWizard.frm"), ReadBytes(kExample / "frmWizard.frm"));
    EXPECT_EQ(ReadBytes(dir / "P.vbp"), vbp);
    EXPECT_FALSE(fs::exists(dir / "frmAbout.frm"));
}

// A project that lists one file many times (by the same path, in other case, or by another
// path to it) has it as one component, and names each later line; the rest still works.
TEST(ProjectPaths, AFileListedAgainIsOneComponent) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    fs::copy_file(kExample / "frmWizard.frm", dir / "frmWizard.frm");
    fs::create_symlink("../frmWizard.frm", dir / "sub" / "linked.frm");
    std::string forms = "Form=frmWizard.frm\r\n";
    for (int i = 0; i < 20000; ++i) forms += "Form=frmWizard.frm\r\n";
    forms += "Form=FRMWIZARD.FRM\r\nForm=sub\\linked.frm\r\nForm=.\\frmWizard.frm\r\n";
    WriteAll(dir / "P.vbp", Project(forms));
    auto show = RunQuire({"show", "P.vbp"}, InFolder(dir.Path()), dir.Path());
    EXPECT_EQ(show.status, 0) << show.err.substr(0, 2000);
    const auto first = show.out.find("form frmWizard (");
    ASSERT_NE(first, std::string::npos) << show.out;
    EXPECT_EQ(show.out.find("form frmWizard (", first + 1), std::string::npos)
        << "listed more than once";
    std::vector<std::string> warnings;
    for (std::size_t at = 0, end; (end = show.err.find('\n', at)) != std::string::npos;
         at = end + 1)
        warnings.push_back(show.err.substr(at, end - at));
    ASSERT_EQ(warnings.size(), 20003u);
    EXPECT_EQ(warnings[0],
              "quire: P.vbp:3: warning: a second listing of 'frmWizard.frm', the same file as "
              "line 2; opened without it");
    EXPECT_EQ(warnings[20000],
              "quire: P.vbp:20003: warning: a second listing of 'FRMWIZARD.FRM', the same file "
              "as line 2; opened without it");
    EXPECT_EQ(warnings[20001],
              "quire: P.vbp:20004: warning: a second listing of 'sub\\linked.frm', the same "
              "file as line 2; opened without it");
    auto press = RunQuire({"press", "P.vbp", "after"}, InFolder(dir.Path()), dir.Path());
    EXPECT_EQ(press.status, 0) << press.err.substr(0, 2000);
    EXPECT_NE(ReadBytes(dir / "frmWizard.frm"), ReadBytes(kExample / "frmWizard.frm"));
}

// A component that is there but no file is named as what it is, not as missing.
TEST(ProjectPaths, AComponentThatIsNoFileIsNamedAsWhatItIs) {
    TempDir dir;
    fs::copy_file(kExample / "frmWizard.frm", dir / "frmWizard.frm");
    fs::create_directory(dir / "frmFolder.frm");
    ASSERT_EQ(::mkfifo((dir / "frmPipe.frm").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", dir / "frmDevice.frm");
    WriteAll(dir / "P.vbp", Project("Form=frmFolder.frm\r\nForm=frmPipe.frm\r\n"
                                    "Form=frmDevice.frm\r\nForm=frmWizard.frm\r\n"));
    auto show = RunQuire({"show", "P.vbp"}, InFolder(dir.Path()), dir.Path());
    EXPECT_EQ(show.status, 0);
    EXPECT_EQ(show.err,
              "quire: P.vbp:2: warning: 'frmFolder.frm' is a folder, not a file; opened without "
              "it\n"
              "quire: P.vbp:3: warning: 'frmPipe.frm' is a named pipe (FIFO), not a file; opened "
              "without it\n"
              "quire: P.vbp:4: warning: 'frmDevice.frm' is a character device, not a file; "
              "opened without it\n");
    EXPECT_NE(show.out.find("form frmWizard (frmWizard.frm)"), std::string::npos) << show.out;
}

// Projects are bounded as forms are: the forms' size ceiling, before a byte is read, and no
// NUL byte (a project file is text).
TEST(ProjectPaths, ProjectsGetTheFormsCeilingAndNulRefusal) {
    TempDir dir;
    fs::copy_file(kExample / "frmWizard.frm", dir / "frmWizard.frm");
    WriteAll(dir / "Nul.vbp", Project("Form=frmWizard.frm\r\n") + std::string(1 << 20, '\0'));
    WriteAll(dir / "Huge.vbp", Project("Form=frmWizard.frm\r\n"));
    fs::resize_file(dir / "Huge.vbp", (std::uintmax_t{64} << 20) + 1);  // sparse: never read
    std::string wide;  // as Notepad saves "Unicode" without its byte order mark
    for (char c : Project("Form=frmWizard.frm\r\n")) wide += std::string{c, '\0'};
    WriteAll(dir / "Wide.vbp", wide);
    const struct {
        const char* file;
        const char* err;
    } cases[] = {
        {"Nul.vbp", "quire: Nul.vbp:4: NUL byte: a project file is text\n"},
        {"Huge.vbp",
         "quire: Huge.vbp: too large for a project: 67108865 bytes, at most 67108864 (64 "
         "MiB)\n"},
        {"Wide.vbp",
         "quire: Wide.vbp:1: the file is UTF-16 (little-endian, without a byte order mark); "
         "VB's project files are ANSI\n"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"show", "press"}) {
            SCOPED_TRACE(std::string(command) + " " + c.file);
            std::vector<std::string> args{command, c.file};
            if (std::string(command) == "press") args.push_back("after");
            auto run = RunQuire(args, InFolder(dir.Path()), dir.Path());
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, c.err);
        }
    }
    EXPECT_TRUE(ReadBytes(dir / "frmWizard.frm") == ReadBytes(kExample / "frmWizard.frm"));
}

// Names and values from inside a file are decoded in messages; the file's own name is not.
TEST(ProjectPaths, MessagesDecodeNamesFromTheFileButNotThePath) {
    TempDir dir;
    const std::string form =
        "VERSION 5.00\r\nBegin VB.Form frmBad \r\n"
        "   Begin VB.Label \xb1\xed \r\n   End\r\n   Begin VB.Label \xb1\xed \r\n   End\r\n"
        "End\r\n";
    const std::string name = "\xc3\xa9t\xc3\xa9.frm";  // été.frm, in UTF-8
    WriteAll(dir / name, form);
    auto run = RunQuire({"show", name, "--codepage", "936"}, InFolder(dir.Path()), dir.Path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quire: " + name +
                           ":5: control '\xe8\xa1\xa8' refused: Ambiguous name detected; another "
                           "control is named so (line 3). To make them one control array (a "
                           "wizard's pages are one), give each of them an Index line of its own "
                           "below its Begin line: Index = 0, Index = 1, ...\n");
}

}  // namespace
}  // namespace reliability

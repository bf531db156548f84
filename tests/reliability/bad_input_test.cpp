// What the user gets from `quire press` for each kind of bad input: the exit status, the
// message (file and line first), and the files as they were. docs/bad-input.md lists the
// same table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <regex>

#include "quire_process.h"

namespace reliability {
namespace {

std::string Form(const std::string& body) {
    return "VERSION 5.00\r\nBegin VB.Form frmBad \r\n" + body + "End\r\n";
}

// The seed is fixed and std::mt19937 gives the same sequence on any standard library, so a failure
// on these 4096 bytes can be repeated. The bytes follow no form syntax, so the case that uses them
// pins just the start of the message and accepts any line number.
std::string Binary() {
    std::mt19937 random(7);
    std::string bytes(4096, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string Nested(int levels) {
    std::string text = "VERSION 5.00\r\n";
    for (int i = 0; i < levels; ++i) text += "Begin VB.Frame fra" + std::to_string(i) + "\r\n";
    for (int i = 0; i < levels; ++i) text += "End\r\n";
    return text;
}

// The text as UTF-16, as Notepad saves it ("Unicode"), with or without its byte order mark.
std::string Utf16(const std::string& text, bool littleEndian, bool mark) {
    // Neither mark contains a zero byte, so converting from a plain C string keeps both of its
    // bytes.
    std::string out = mark ? (littleEndian ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (char c : text) {
        // Pairing a char with a zero byte is correct UTF-16 for ASCII text, which is what the
        // cases pass in. The braces matter: they build a string of the two listed characters,
        // while parentheses would select the constructor that takes a count and a fill character.
        out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
}

// One row of the table. The bytes are a std::string because some inputs contain zero bytes, at
// which a C string would end; the message is one because some patterns are joined with kArrayHint
// at run time.
struct Case {
    const char* name;
    std::string bytes;  ///< written to bad.frm
    int status;
    std::string message;  ///< a regular expression matched against stderr
};

// What follows a refusal for a name another control holds: that control's line, and how to
// make the two one control array.
const std::string kArrayHint =
    "; another control is named so \\(line 3\\)\\. To make them one control array \\(a "
    "wizard's pages are one\\), give each of them an Index line of its own below its Begin "
    "line: Index = 0, Index = 1, \\.\\.\\.\n$";

TEST(BadInput, MalformedFormsAreRefusedWithFileAndLineAndLeftAsTheyWere) {
    const Case cases[] = {
        {"unbalanced Begin",
         "VERSION 5.00\r\nBegin VB.Form frmBad \r\n   Begin VB.Label lbl \r\n   End\r\n", 2,
         "^quire: bad\\.frm:2: 'Begin' never closed: expected 'End' before end of file\n$"},
        {"property line without =", Form("   Caption\r\n"), 2,
         "^quire: bad\\.frm:3: expected '=' after property name 'Caption'\n$"},
        {"unterminated string", Form("   Caption         =   \"Order\r\n"), 2,
         "^quire: bad\\.frm:3: unterminated string in value of 'Caption'\n$"},
        {"Index out of range",
         Form("   Begin VB.Label lbl \r\n      Index           =   40000\r\n   End\r\n"), 2,
         "^quire: bad\\.frm:4: Index must be a whole number from 0 to 32767, got '40000'\n$"},
        {"Index not a number",
         Form("   Begin VB.Label lbl \r\n      Index           =   1.5\r\n   End\r\n"), 2,
         "^quire: bad\\.frm:4: Index must be a whole number from 0 to 32767, got '1.5'\n$"},
        {"two array members with one Index",
         Form("   Begin VB.Label lbl \r\n      Index           =   1\r\n   End\r\n"
              "   Begin VB.Label lbl \r\n      Index           =   1\r\n   End\r\n"),
         2, "^quire: bad\\.frm:7: control array 'lbl' already has Index 1 \\(line 3\\)\n$"},
        {"two controls of one name, no array",
         Form("   Begin VB.Label lbl \r\n   End\r\n   Begin VB.Label lbl \r\n   End\r\n"), 2,
         "^quire: bad\\.frm:5: control 'lbl' refused: Ambiguous name detected" + kArrayHint},
        {"Begin without a name", Form("   Begin VB.Label\r\n   End\r\n"), 2,
         "^quire: bad\\.frm:3: expected control type and name after 'Begin'\n$"},
        {"EndProperty without BeginProperty", Form("   EndProperty\r\n"), 2,
         "^quire: bad\\.frm:3: 'EndProperty' without 'BeginProperty'\n$"},
        {"BeginProperty closed by End", Form("   BeginProperty Font\r\n   End\r\n"), 2,
         "^quire: bad\\.frm:4: expected 'EndProperty' before 'End'\n$"},
        {"stray End after the last End", Form("") + "End\r\nAttribute VB_Name = \"frmBad\"\r\n", 2,
         "^quire: bad\\.frm:4: stray 'End' after the form's last 'End' \\(line 3\\)\n$"},
        {"NUL byte in a value", Form(std::string("   Caption         =   \"a\0b\"\r\n", 30)), 2,
         "^quire: bad\\.frm:3: NUL byte in the value of 'Caption'\n$"},
        {"CR-only line ends", "VERSION 5.00\rBegin VB.Form frmBad \rEnd\r", 2,
         "^quire: bad\\.frm:1: CR-only line ends: lines must end in CR LF or LF\n$"},
        {"UTF-16, little-endian, with a byte order mark", Utf16(Form(""), true, true), 2,
         "^quire: bad\\.frm:1: the file is UTF-16 \\(little-endian, with a byte order mark\\); "
         "VB's form files are ANSI\n$"},
        {"UTF-16, big-endian, with a byte order mark", Utf16(Form(""), false, true), 2,
         "^quire: bad\\.frm:1: the file is UTF-16 \\(big-endian, with a byte order mark\\); "
         "VB's form files are ANSI\n$"},
        {"UTF-16, little-endian, without a byte order mark", Utf16(Form(""), true, false), 2,
         "^quire: bad\\.frm:1: the file is UTF-16 \\(little-endian, without a byte order "
         "mark\\); VB's form files are ANSI\n$"},
        {"UTF-16, big-endian, without a byte order mark", Utf16(Form(""), false, false), 2,
         "^quire: bad\\.frm:1: the file is UTF-16 \\(big-endian, without a byte order "
         "mark\\); VB's form files are ANSI\n$"},
        {"a module given as a form", "Attribute VB_Name = \"modMain\"\r\nOption Explicit\r\n", 2,
         "^quire: bad\\.frm:1: not a form file \\(a standard module\\)\n$"},
        {"Index given twice",
         Form("   Begin VB.Label lbl \r\n      Index           =   0\r\n"
              "      Index           =   1\r\n   End\r\n"),
         2, "^quire: bad\\.frm:5: property 'Index' given twice \\(line 4\\)\n$"},
        {"a bad token of a megabyte", Form("   " + std::string(1 << 20, 'x') + "\r\n"), 2,
         "^quire: bad\\.frm:3: expected '=' after property name 'x{80}\\.\\.\\.' "
         "\\(1048576 bytes\\)\n$"},
        {"two controls of one long name",
         Form("   Begin VB.Label " + std::string(300, 'n') + " \r\n   End\r\n   Begin VB.Label " +
              std::string(300, 'n') + " \r\n   End\r\n"),
         2,
         "^quire: bad\\.frm:5: control 'n{80}\\.\\.\\.' \\(300 bytes\\) refused: Ambiguous name "
         "detected" +
             kArrayHint},
        {"empty file", "", 2, "^quire: bad\\.frm:1: expected 'Begin' before end of file\n$"},
        {"binary data", Binary(), 2, "^quire: bad\\.frm:[0-9]+: "},
        {"deep nesting", Nested(5000), 2,
         "^quire: bad\\.frm:202: blocks nested more than 200 levels deep\n$"},
        {"no wizard on the form", Form("   Caption         =   \"Plain\"\r\n"), 2,
         "^quire: bad\\.frm: the navigator's buttons are disabled: no wizard on frmBad\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteAll(dir / "bad.frm", c.bytes);
        // The form is given by its bare name, and the patterns expect that same name back, not the
        // path of the temporary folder, which a fixed pattern could not contain.
        auto run = RunQuire({"press", "bad.frm", "after"}, InFolder(dir.Path()), dir.Path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(std::regex_search(run.err, std::regex(c.message))) << run.err;
        // Compared inside EXPECT_TRUE so that a failure prints the short note; EXPECT_EQ would
        // print both contents, which can be binary or a megabyte long.
        EXPECT_TRUE(ReadBytes(dir / "bad.frm") == c.bytes) << "the file was changed";
        EXPECT_TRUE(Temporaries(dir.Path(), "bad.frm").empty());
    }
}

TEST(BadInput, MissingAndUnreadableFilesAreNamed) {
    TempDir dir;
    fs::create_directory(dir / "folder.frm");
    // Stops the test if the pipe cannot be made, since its row would then meet a missing file
    // instead of a pipe.
    ASSERT_EQ(::mkfifo((dir / "pipe.frm").c_str(), 0644), 0);
    // The two links point at each other, so following either one never reaches a file. The targets
    // are relative to the folder of the links, and a link may be created before its target exists.
    fs::create_symlink("loop2.frm", dir / "loop.frm");
    fs::create_symlink("loop.frm", dir / "loop2.frm");
    // The messages have no line number, unlike those for malformed content: the path itself is
    // refused.
    struct Row {
        const char* file;
        const char* message;
    };
    const Row rows[] = {
        {"nothere.frm", "^quire: nothere\\.frm: no such file\n$"},
        {"folder.frm", "^quire: folder\\.frm: is a folder, not a file\n$"},
        // A pipe with no writer would block a plain open for ever.
        {"pipe.frm", "^quire: pipe\\.frm: not a regular file\n$"},
        {"loop.frm", "^quire: loop\\.frm: symbolic link loop\n$"},
    };
    for (const auto& row : rows) {
        // Both commands must refuse the path with the same text, so a difference in how they open
        // a form shows up here.
        for (const char* command : {"show", "press"}) {
            SCOPED_TRACE(std::string(command) + " " + row.file);
            std::vector<std::string> args{command, row.file};
            if (std::string(command) == "press") args.push_back("after");
            auto run = RunQuire(args, InFolder(dir.Path()), dir.Path());
            EXPECT_EQ(run.status, 2);
            EXPECT_TRUE(std::regex_search(run.err, std::regex(row.message))) << run.err;
        }
    }
}

// Input that is odd but valid is taken as it is: a line of megabytes, control characters in
// names and captions (escaped on output, kept byte for byte in the file).
TEST(BadInput, OddButValidInputIsEditedLosslessly) {
    const std::string example =
        ReadBytes(fs::path(QUIRE_SOURCE_DIR) / "examples/wizard/frmWizard.frm");
    // Takes the text by value, so the example stays intact for the next row, and changes the first
    // match only. If the example no longer contains the searched text, find returns npos and
    // std::string::replace throws std::out_of_range, which fails the test instead of pressing an
    // unedited form.
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // With its two quotes the value is 8388610 bytes long. The row then looks for the last x
    // characters together with the closing quote and line end, so a line cut short on saving would
    // be noticed.
    const std::string hugeCaption = "\"" + std::string(8 << 20, 'x') + "\"";
    struct Row {
        const char* name;
        std::string bytes;
        mode_t mode;
        const char* kept;   // bytes that must still be in the saved file
        const char* shown;  // what stdout must show, "" for nothing in particular
    };
    const Row rows[] = {
        {"a line of 8 MiB", replace(example, "\"&Do not show this page again\"", hugeCaption), 0644,
         "xxxxxxxxxxxxxxxx\"\r\n", ""},
        {"control characters in a name",
         replace(example, "chkSkipIntro", std::string("chk\x01Skip\x1b[31m")), 0644,
         "Begin VB.CheckBox chk\x01Skip\x1b[31m \r\n", "chk\\x01Skip\\x1B[31m"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const fs::path form = dir / "frmWizard.frm";
        WriteAll(form, row.bytes);
        ::chmod(form.c_str(), row.mode);
        // The names are shown in the listing, which --list adds to the press's report.
        auto run = RunQuire({"press", "frmWizard.frm", "after", "--list"}, InFolder(dir.Path()),
                            dir.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string saved = ReadBytes(form);
        // Shows that the press really rewrote the form. The kept bytes are in the input too, so
        // the next check alone would also pass if nothing had been saved.
        EXPECT_NE(saved, row.bytes);
        EXPECT_NE(saved.find(row.kept), std::string::npos);
        // Searching for an empty string succeeds at position 0, so a row with "" passes whatever
        // was printed. The failure text is limited to 2000 characters to keep a huge listing out
        // of the log.
        EXPECT_NE(run.out.find(row.shown), std::string::npos) << run.out.substr(0, 2000);
        struct stat st {};
        ::stat(form.c_str(), &st);
        // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
        // sticky bits. A save that puts a new file in place has to carry the mode over for this to
        // hold.
        EXPECT_EQ(st.st_mode & 07777, row.mode);
    }
}

// A save never replaces a file its owner may not write, as VB refuses it, though the folder
// is writable and the tests may run as root; through a symbolic link it writes the target.
TEST(BadInput, SavesRefuseReadOnlyFilesAndWriteThroughLinks) {
    const std::string example =
        ReadBytes(fs::path(QUIRE_SOURCE_DIR) / "examples/wizard/frmWizard.frm");
    {
        TempDir dir;
        const fs::path form = dir / "frmWizard.frm";
        WriteAll(form, example);
        ::chmod(form.c_str(), 0444);
        auto run = RunQuire({"press", "frmWizard.frm", "after"}, InFolder(dir.Path()), dir.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(std::regex_search(
            run.err, std::regex("^quire: frmWizard\\.frm: read-only; not saved\n$")))
            << run.err;
        // Through the project, the form is named as the project names it.
        for (const char* file : {"Wizard.vbp", "frmAbout.frm", "modMain.bas"})
            fs::copy_file(fs::path(QUIRE_SOURCE_DIR) / "examples/wizard" / file, dir / file);
        // Runs in the same folder, on the form the first press refused to save, so the content and
        // mode checks below cover both attempts.
        auto project = RunQuire({"press", "Wizard.vbp", "after"}, InFolder(dir.Path()), dir.Path());
        EXPECT_EQ(project.status, 2);
        EXPECT_EQ(project.err, "quire: frmWizard.frm: read-only; not saved\n");
        EXPECT_TRUE(ReadBytes(form) == example);
        struct stat st {};
        ::stat(form.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_TRUE(Temporaries(dir.Path(), "frmWizard.frm").empty());
    }
    {
        TempDir dir;
        fs::create_directory(dir / "forms");
        WriteAll(dir / "forms" / "frmWizard.frm", example);
        // The target is relative to the folder that holds the link, not to the forms folder.
        fs::create_symlink("forms/frmWizard.frm", dir / "link.frm");
        auto run = RunQuire({"press", "link.frm", "after"}, InFolder(dir.Path()), dir.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        // Renaming a new file over link.frm would leave a regular file there and the real form
        // unchanged. The link must therefore still be a link with the same target, while the
        // content behind it differs from the example.
        EXPECT_TRUE(fs::is_symlink(dir / "link.frm"));
        EXPECT_EQ(fs::read_symlink(dir / "link.frm"), "forms/frmWizard.frm");
        EXPECT_NE(ReadBytes(dir / "forms" / "frmWizard.frm"), example);
        // Leftovers are looked for beside the link and beside its target, so a temporary file made
        // in either folder is caught.
        EXPECT_TRUE(Temporaries(dir.Path(), "link.frm").empty());
        EXPECT_TRUE(Temporaries(dir / "forms", "frmWizard.frm").empty());
    }
}

}  // namespace
}  // namespace reliability

// Form files at the edges the fuzzers found: nesting deep enough to exhaust the stack, and
// whole numbers too large for the numbers they are read into. Each is refused with the file
// and line, or handled, but never ends the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "formfile/form_file.h"

namespace {

using formfile::FormFile;

std::string Nested(int levels) {
    std::string text = "VERSION 5.00\r\n";
    for (int i = 0; i < levels; ++i) text += "Begin VB.Frame f" + std::to_string(i) + "\r\n";
    for (int i = 0; i < levels; ++i) text += "End\r\n";
    return text;
}

TEST(FormLimits, NestingBeyondTwoHundredLevelsIsRefusedWithItsLine) {
    for (int levels : {201, 100000}) {
        SCOPED_TRACE(levels);
        try {
            FormFile::Parse(Nested(levels), "deep.frm");
            ADD_FAILURE() << "accepted";
        } catch (const formfile::Error& e) {
            EXPECT_EQ(e.LineNumber(), 202);  // the 201st Begin, after the VERSION line
            EXPECT_STREQ(e.what(), "deep.frm:202: blocks nested more than 200 levels deep");
        }
    }
    const std::string deepest = Nested(200);
    auto file = FormFile::Parse(deepest, "deep.frm");
    EXPECT_EQ(file.Write(), deepest);

    // Nothing may be inserted below the deepest level: the file would no longer read back.
    const auto* bottom = file.FindControl("f199");
    ASSERT_NE(bottom, nullptr);
    EXPECT_THROW(file.InsertControlInto(bottom->Id(), {"VB.Label", "lbl", {}}), formfile::Error);
    EXPECT_EQ(file.Write(), deepest);
    file.InsertControlAfter(bottom->Id(), {"VB.Label", "lbl", {}});
    EXPECT_NO_THROW(FormFile::Parse(file.Write(), "deep.frm"));
}

// Property groups count as levels too.
TEST(FormLimits, GroupsCountTowardsTheNesting) {
    std::string text = "VERSION 5.00\r\nBegin VB.Form f\r\n";
    for (int i = 0; i < 200; ++i) text += "BeginProperty Font\r\n";
    for (int i = 0; i < 200; ++i) text += "EndProperty\r\n";
    text += "End\r\n";
    EXPECT_THROW(FormFile::Parse(text, "groups.frm"), formfile::Error);
}

constexpr const char* kHuge = "99999999999999999999";

std::string Form(const std::string& body) {
    return "VERSION 5.00\r\n"
           "Object = \"{8C3D52A1-4E2B-11D3-9F6A-00A0C9A1B2C7}#1.0#0\"; \"VellumWz.ocx\"\r\n"
           "Begin VB.Form frmHuge \r\n" +
           body + "End\r\n";
}

TEST(FormLimits, HugeNumbersAreRefusedOrLeftAloneNotThrownAsOtherErrors) {
    // An ActiveX control's Width or Height carries its extent along, which cannot be
    // computed from a length beyond any twips count: such a write is refused, changing nothing.
    const std::string text = Form(
        "   Begin VellumWizardControl.FolioCtl wiz \r\n"
        "      Height          =   3975\r\n"
        "      TabIndex        =   " +
        std::string(kHuge) +
        "\r\n"
        "      Width           =   6615\r\n"
        "      _ExtentX        =   11668\r\n"
        "      _ExtentY        =   7011\r\n"
        "   End\r\n"
        "   Begin VB.Label lbl \r\n"
        "      TabIndex        =   2\r\n"
        "   End\r\n"
        "   Begin TabDlg.SSTab tabs \r\n"
        "      Tab             =   0\r\n"
        "      Tab(0).ControlCount=   " +
        std::string(kHuge) +
        "\r\n"
        "      Tab(0).Control(0)=   \"cmd\"\r\n"
        "      Begin VB.CommandButton cmd \r\n"
        "         TabIndex        =   1\r\n"
        "      End\r\n"
        "   End\r\n");
    auto file = FormFile::Parse(text, "huge.frm");
    const auto wiz = file.FindControl("wiz")->Id();

    for (const char* size : {"Width", "Height"}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(file.SetProperty(wiz, size, kHuge), formfile::Error);
        EXPECT_EQ(file.Write(), text);
    }
    formfile::NewControl page{"VellumWizardControl.FolioPage", "fpgPage", {{"Width", kHuge, ""}}};
    EXPECT_THROW(file.InsertControlInto(wiz, page), formfile::Error);
    EXPECT_EQ(file.Write(), text);

    // A TabIndex beyond VB's Integer is no TabIndex to count from or renumber.
    EXPECT_EQ(file.NextTabIndex(), 3);
    FormFile removed = file;
    removed.RemoveControl(removed.FindControl("lbl")->Id(), true);
    EXPECT_EQ(removed.FindControl("wiz")->FindProperty("TabIndex")->ValueText(), kHuge);
    EXPECT_EQ(removed.FindControl("cmd")->FindProperty("TabIndex")->ValueText(), "1");

    // An SSTab whose ControlCount is no slot number: insertion and removal still list
    // the controls and leave a file that reads back.
    FormFile tabs = file;
    tabs.InsertControlInto(tabs.FindControl("tabs")->Id(), {"VB.CommandButton", "cmd2", {}});
    EXPECT_NO_THROW(FormFile::Parse(tabs.Write(), "huge.frm"));
    tabs.RemoveControl(tabs.FindControl("cmd")->Id(), true);
    EXPECT_NO_THROW(FormFile::Parse(tabs.Write(), "huge.frm"));
}

}  // namespace

// A form beyond the size any form has is refused before it is read or parsed, naming the file.
TEST(FormLimits, FormsLargerThanTheCeilingAreRefusedUnread) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("quire_huge_" + std::to_string(::getpid()) + ".frm");
    std::ofstream(path) << "VERSION 5.00\r\nBegin VB.Form f\r\nEnd\r\n";
    std::filesystem::resize_file(path, formfile::kMaxFormBytes + 1);
    try {
        FormFile::Read(path);
        ADD_FAILURE() << "read";
    } catch (const formfile::Error& e) {
        EXPECT_EQ(e.File(), path.string());
        EXPECT_EQ(e.Message(), "too large for a form: 67108865 bytes, at most 67108864 (64 MiB)");
    }
    std::filesystem::resize_file(path, formfile::kMaxFormBytes);
    EXPECT_EQ(FormFile::Read(path).Root().Name(), "f");  // at the ceiling: read, code of NULs
    std::filesystem::remove(path);
}

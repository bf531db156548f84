// Edits written as VB writes them, and edits refused without a change.
#include <gtest/gtest.h>

#include <functional>

#include "formfile/form_file.h"

using formfile::FormFile;
using formfile::NewControl;

namespace {

// A missing control is reported as a failure and gives 0, so the test goes on to its other checks
// instead of following a null pointer.
std::uint32_t Id(const FormFile& form, std::string_view name, std::optional<int> index = {}) {
    const formfile::Node* n = form.FindControl(name, index);
    EXPECT_NE(n, nullptr) << name;
    return n ? n->Id() : 0;
}

// The one line of a form that has changed, with the value set on control F.
std::string SetOnLine(const std::string& line, std::string_view name, std::string_view value,
                      std::optional<std::string_view> comment = std::nullopt) {
    // The line sits between the Begin line, 16 bytes with its line end, and a line end plus the
    // End line, 5 bytes. Cutting both from the written form leaves the line without a line end,
    // which is why the expected values for existing lines have none.
    FormFile form = FormFile::Parse("Begin VB.Form F\n" + line + "\nEnd\n", "t.frm");
    form.SetProperty(Id(form, "F"), name, value, comment);
    std::string out = form.Write();
    return out.substr(16, out.size() - 16 - 5);
}

// The controls in order and by id stay right over every kind of edit, each looked up both
// before and after it.
TEST(FormEdit, ControlsAndIdsFollowEveryEdit) {
    FormFile f = FormFile::Parse(
        "Begin VB.Form F\n   Begin VB.Label a\n   End\n   Begin VB.Label b\n   End\nEnd\n",
        "t.frm");
    auto names = [&] {
        std::string out;
        for (const auto* n : f.Controls()) out += std::string(n->Name()) + " ";
        return out;
    };
    // Taken once and used through all the edits below: an id has to go on naming the same control
    // after a rename, an insertion before it or a removal beside it.
    const std::uint32_t a = Id(f, "a"), b = Id(f, "b");
    ASSERT_EQ(f.FindControl(b)->Name(), "b");
    f.SetProperty(a, "Caption", "\"x\"");
    f.Rename(b, "c");
    EXPECT_EQ(f.FindControl(b)->Name(), "c");
    EXPECT_EQ(names(), "F a c ");
    const std::uint32_t d = f.InsertControlBefore(a, {"VB.Label", "d", {}});
    EXPECT_EQ(f.FindControl(d)->Name(), "d");
    EXPECT_EQ(f.FindControl(a)->FindProperty("Caption")->ValueText(), "\"x\"");
    EXPECT_EQ(names(), "F d a c ");
    f.RemoveControl(a);
    // A removed control's id gives null, while the ids of the others stay good: b still leads to
    // the control now named c.
    EXPECT_EQ(f.FindControl(a), nullptr);
    EXPECT_EQ(f.FindControl(b)->Name(), "c");
    EXPECT_EQ(names(), "F d c ");
}

TEST(FormEdit, SetPropertyKeepsAlignmentAndWritesCommentsAsVb) {
    // The comment argument has three states: none given leaves the choice to SetProperty, an empty
    // text removes the comment, and other text is written after the value. Left to choose, it
    // swaps 'True and 'False along with a Boolean, keeps the comment when the value is unchanged,
    // and drops an enum's name when the number changes, since the old name would describe the
    // wrong number.
    struct Case {
        const char* what;
        std::string line;
        const char* name;
        const char* value;
        std::optional<std::string_view> comment;
        // The columns behind the expected lines: a name is padded to 16 characters before the =,
        // so Caption gets nine blanks, while Tab(1).ControlCount, with 19 characters, is followed
        // by = at once. Before a comment, a Boolean's value fills four columns (-1 and two blanks,
        // 0 and three) and an enum's three (0 and two blanks, 11 and one).
        std::string expected;
    } cases[] = {
        {"Boolean to False",
         "   Enabled         =   -1  'True",
         "Enabled",
         "0",
         {},
         "   Enabled         =   0   'False"},
        {"Boolean to True",
         "   Visible         =   0   'False",
         "Visible",
         "-1",
         {},
         "   Visible         =   -1  'True"},
        {"long name keeps its layout",
         "   Tab(0).ControlEnabled=   -1  'True",
         "Tab(0).ControlEnabled",
         "0",
         {},
         "   Tab(0).ControlEnabled=   0   'False"},
        {"enum with the new name given", "   StartUpPosition =   2  'CenterScreen",
         "StartUpPosition", "1", "CenterOwner", "   StartUpPosition =   1  'CenterOwner"},
        {"enum without a name drops the stale one",
         "   StartUpPosition =   2  'CenterScreen",
         "StartUpPosition",
         "3",
         {},
         "   StartUpPosition =   3"},
        {"same value changes nothing",
         "   Alignment       =   1  'Rechts",
         "Alignment",
         "1",
         {},
         "   Alignment       =   1  'Rechts"},
        {"comment removed on request", "   Enabled         =   0   'False", "Enabled", "0", "",
         "   Enabled         =   0"},
        {"decompiler layout kept", "  Caption=\"a\"", "Caption", "\"b\"", {}, "  Caption=\"b\""},
        {"string with doubled quotes",
         "   Caption         =   \"x\"",
         "Caption",
         "\"He said \"\"no\"\"\"",
         {},
         "   Caption         =   \"He said \"\"no\"\"\""},
        {"two-digit enum", "   MousePointer    =   0  'Default", "MousePointer", "11", "Hourglass",
         "   MousePointer    =   11 'Hourglass"},
        {"new line padded to the = column",
         "",
         "Caption",
         "\"x\"",
         {},
         "   Caption         =   \"x\"\n"},
        {"new line with a 16-character name",
         "",
         "Tab(1).ControlCount",
         "2",
         {},
         "   Tab(1).ControlCount=   2\n"},
        {"new Boolean line", "", "AutoRedraw", "-1", "True", "   AutoRedraw      =   -1  'True\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line = c.line.empty() ? std::string() : c.line;
        // An empty line stands for a property the form does not have yet. The whole file is
        // compared then, and expected brings its own line end, because a line is added and not
        // rewritten in place.
        if (c.line.empty()) {
            FormFile form = FormFile::Parse("Begin VB.Form F\nEnd\n", "t.frm");
            form.SetProperty(Id(form, "F"), c.name, c.value, c.comment);
            EXPECT_EQ(form.Write(), "Begin VB.Form F\n" + c.expected + "End\n");
        } else {
            EXPECT_EQ(SetOnLine(c.line, c.name, c.value, c.comment), c.expected);
        }
    }
}

TEST(FormEdit, NewPropertiesGoWhereVbWritesThem) {
    // Two kinds of block. The properties of cmd stand in one alphabetical run. pg, a control from
    // a library, has the extender lines Height, Left and Top first, then its own lines starting
    // with _ExtentX, then a child block. A new line has to land in the right run, and ahead of the
    // child.
    const std::string form =
        "Begin VB.Form F\n"
        "   Begin VB.CommandButton cmd \n"
        "      Caption         =   \"Go\"\n"
        "      Height          =   375\n"
        "      Left            =   120\n"
        "      Top             =   120\n"
        "   End\n"
        "   Begin FolioLib.FolioPage pg \n"
        "      Height          =   3975\n"
        "      Left            =   0\n"
        "      Top             =   0\n"
        "      _ExtentX        =   11033\n"
        "      _ExtentY        =   7011\n"
        "      _Version        =   65536\n"
        "      Begin VB.Label l \n"
        "      End\n"
        "   End\n"
        "End\n";
    struct Case {
        const char* control;
        const char* name;
        int expectedLine;  // of the new line
    } cases[] = {
        {"cmd", "Index", 5},       // after Height, before Left
        {"cmd", "Appearance", 3},  // first
        {"cmd", "Width", 7},       // last
        {"cmd", "default", 4},     // letters compared without case
        {"pg", "Index", 10},       // extender: alphabetically among the extender lines
        {"pg", "Width", 12},       // extender after Top, before _ExtentX
        {"pg", "PageTitle", 15},   // own property: after the others, before child blocks
        {"F", "Caption", 2},       // the form, before its first control
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.control) + "." + c.name);
        // Parsed anew for each case, so that a line added by one does not shift the line numbers
        // expected by the next.
        FormFile f = FormFile::Parse(form, "t.frm");
        f.SetProperty(Id(f, c.control), c.name, "1");
        const auto* control = f.FindControl(c.control);
        const auto* added = control->FindProperty(c.name);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(f.LineOf(*added), c.expectedLine);
        FormFile again = FormFile::Parse(f.Write(), "t.frm");  // still a valid file
        // The four are F, cmd, pg and l. A new line that broke the nesting of the blocks would
        // make this parse throw or change the count.
        EXPECT_EQ(again.Controls().size(), 4u);
    }
}

TEST(FormEdit, ActiveXExtentsFollowWidthAndHeight) {
    FormFile f = FormFile::Parse(
        "Begin VB.Form F\n"
        "   Begin MSComctlLib.StatusBar sb \n"
        "      Height          =   255\n"
        "      Width           =   9900\n"
        "      _ExtentX        =   17463\n"
        "      _ExtentY        =   450\n"
        "   End\n"
        "   Begin SmallListView.SListView lv \n"
        "      Left            =   0\n"
        "   End\n"
        "   Begin VB.PictureBox pic \n"
        "      Width           =   100\n"
        "   End\n"
        "End\n",
        "t.frm");
    // _ExtentX holds the width in hundredths of a millimetre, 2540 to the inch against 1440 twips,
    // so the factor is 127/72. For 1335 that gives 2354.79, written as 2355; the Height of -255
    // set next gives -449.79, written as -450.
    f.SetProperty(Id(f, "sb"), "Width", "1335");
    f.SetProperty(Id(f, "sb"), "Height", "-255");
    // Setting Width adds the _ExtentX line here: 6000 * 127 / 72 is 10583.33, written as 10583. No
    // _ExtentY appears, because lv has no Height.
    f.SetProperty(Id(f, "lv"), "Width", "6000");   // a user control without extents yet
    f.SetProperty(Id(f, "pic"), "Width", "1335");  // intrinsic: no extents
    EXPECT_EQ(f.Write(),
              "Begin VB.Form F\n"
              "   Begin MSComctlLib.StatusBar sb \n"
              "      Height          =   -255\n"
              "      Width           =   1335\n"
              "      _ExtentX        =   2355\n"
              "      _ExtentY        =   -450\n"
              "   End\n"
              "   Begin SmallListView.SListView lv \n"
              "      Left            =   0\n"
              "      Width           =   6000\n"
              "      _ExtentX        =   10583\n"
              "   End\n"
              "   Begin VB.PictureBox pic \n"
              "      Width           =   1335\n"
              "   End\n"
              "End\n");
    // Results go to the nearest whole unit, with halves away from zero: 9900 twips are 17462.5 and
    // become 17463, and -9900 becomes -17463. One twip is 1.76 and becomes 2; four are 7.06 and
    // become 7.
    struct {
        long long twips, himetric;
    } conversions[] = {{0, 0}, {1, 2}, {9900, 17463}, {255, 450}, {-9900, -17463}, {4, 7}};
    for (auto c : conversions) EXPECT_EQ(formfile::TwipsToHimetric(c.twips), c.himetric) << c.twips;
}

TEST(FormEdit, NewLinesTakeTheirNeighboursTerminator) {
    // The form's top is CRLF and its inner block LF, as in a file edited by two tools.
    FormFile f = FormFile::Parse(
        "Begin VB.Form F\r\n"
        "   Caption = 1\r\n"
        "   Begin VB.Frame fr\n"
        "      Caption = 2\n"
        "   End\n"
        "End\r\n",
        "t.frm");
    // This Tag goes between a CRLF line and the LF line that opens fr, and takes CRLF from the
    // line before it. Inside fr the neighbours end in LF. The loosely spaced Caption lines stay as
    // read, while the new lines get the padded layout.
    f.SetProperty(Id(f, "F"), "Tag", "\"t\"");
    f.SetProperty(Id(f, "fr"), "Tag", "\"u\"");
    f.InsertControlInto(Id(f, "fr"), NewControl{"VB.Label", "l", {}});
    EXPECT_EQ(f.Write(),
              "Begin VB.Form F\r\n"
              "   Caption = 1\r\n"
              "   Tag             =   \"t\"\r\n"
              "   Begin VB.Frame fr\n"
              "      Caption = 2\n"
              "      Tag             =   \"u\"\n"
              "      Begin VB.Label l \n"
              "      End\n"
              "   End\n"
              "End\r\n");
}

TEST(FormEdit, InsertPlacesBlocksAndRemoveTakesWhatTheyHold) {
    FormFile f = FormFile::Parse(
        "Begin VB.Form F\n"
        "   Begin VB.Frame fr\n"
        "      Begin VB.Label l\n"
        "      End\n"
        "   End\n"
        "   Begin VB.Menu m\n"
        "   End\n"
        "End\n",
        "t.frm");
    // The timer and the menu go in through the same call, yet the timer lands before m and m2
    // after it: menus stay behind the other controls of their container.
    std::uint32_t a = f.InsertControlInto(Id(f, "F"), {"VB.Timer", "tmr", {}});
    std::uint32_t b = f.InsertControlInto(Id(f, "F"), {"VB.Menu", "m2", {}});
    std::uint32_t c = f.InsertControlAfter(Id(f, "l"), {"VB.Label", "l2", {}});
    std::vector<std::string> order;
    for (const auto* n : f.Controls()) order.emplace_back(n->Name());
    EXPECT_EQ(order, (std::vector<std::string>{"F", "fr", "l", "l2", "tmr", "m", "m2"}));
    EXPECT_EQ(f.FindControl(a)->Name(), "tmr");
    EXPECT_NE(b, c);

    // Both labels go with their frame, including l2, which was inserted after the parse, and
    // neither the name of the one nor the id of the other finds anything afterwards.
    f.RemoveControl(Id(f, "fr"));
    EXPECT_EQ(f.FindControl("l"), nullptr);
    EXPECT_EQ(f.FindControl(c), nullptr);
    // The inserted blocks have a blank after the name. m was read without one, and its line stays
    // as it was.
    EXPECT_EQ(f.Write(),
              "Begin VB.Form F\n"
              "   Begin VB.Timer tmr \n"
              "   End\n"
              "   Begin VB.Menu m\n"
              "   End\n"
              "   Begin VB.Menu m2 \n"
              "   End\n"
              "End\n");
}

TEST(FormEdit, RefusedEditsChangeNothing) {
    const std::string text =
        "Begin VB.Form F\n"
        "   Begin VB.Label L\n      Index = 0\n   End\n"
        "   Begin VB.Label L\n      Index = 1\n   End\n"
        "   Begin VB.Label M\n      Index = 0\n   End\n"
        "End\n";
    struct Case {
        const char* what;
        std::function<void(FormFile&)> edit;
        std::string error;
    } cases[] = {
        {"Index held by another member",
         [](FormFile& f) { f.SetProperty(Id(f, "L", 0), "Index", "1"); },
         "t.frm:2: control array 'L' already has Index 1 (line 5)"},
        {"Index out of range", [](FormFile& f) { f.SetProperty(Id(f, "L", 0), "Index", "40000"); },
         "t.frm:2: Index must be a whole number from 0 to 32767, got '40000'"},
        {"unterminated string", [](FormFile& f) { f.SetProperty(Id(f, "M"), "Tag", "\"ab"); },
         "t.frm:8: unterminated string in value of 'Tag'"},
        {"value over two lines", [](FormFile& f) { f.SetProperty(Id(f, "M"), "Tag", "\"a\nb\""); },
         "t.frm:8: a value of 'Tag' cannot span lines"},
        {"NUL in a value",
         [](FormFile& f) { f.SetProperty(Id(f, "M"), "Tag", std::string("\"a\0\"", 4)); },
         "t.frm:8: a value of 'Tag' cannot hold a NUL byte"},
        {"NUL in a name", [](FormFile& f) { f.Rename(Id(f, "M"), std::string("M\0", 2)); },
         "t.frm:8: invalid control name 'M"},  // what() ends at the NUL
        {"NUL in a new control's value",
         [](FormFile& f) {
             f.InsertControlInto(Id(f, "F"),
                                 {"VB.Label", "N", {{"Caption", std::string("\"\0\"", 3), ""}}});
         },
         "t.frm:1: invalid property 'Caption' of new control 'N'"},
        {"rename into a taken Index", [](FormFile& f) { f.Rename(Id(f, "M"), "l"); },
         "t.frm:8: control array 'l' already has Index 0 (line 2)"},
        {"new member with a taken Index",
         [](FormFile& f) {
             f.InsertControlInto(Id(f, "F"), {"VB.Label", "M", {{"Index", "0", ""}}});
         },
         "t.frm: control array 'M' already has Index 0 (line 8)"},
        {"removing the form", [](FormFile& f) { f.RemoveControl(Id(f, "F")); },
         "t.frm:1: the top-level control cannot be removed"},
        {"unknown control", [](FormFile& f) { f.SetProperty(999, "Tag", "1"); },
         "t.frm: SetProperty: no control with id 999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormFile f = FormFile::Parse(text, "t.frm");
        try {
            c.edit(f);
            ADD_FAILURE() << "accepted";
        } catch (const formfile::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // The message is half of the test. The form must also write exactly the bytes it was read
        // from, so an edit that fails partway may not leave a changed line behind.
        EXPECT_EQ(f.Write(), text);
    }
}

TEST(FormEdit, RenameRewritesOnlyTheName) {
    FormFile f =
        FormFile::Parse("Begin VB.Form F \n   Begin VB.Label Label1 \n   End\nEnd\n", "t.frm");
    // The blank after the name on the Begin line is not part of the name and stays. The lookup
    // afterwards uses other capitals, which must make no difference.
    f.Rename(Id(f, "Label1"), "lblTitle");
    EXPECT_EQ(f.Write(), "Begin VB.Form F \n   Begin VB.Label lblTitle \n   End\nEnd\n");
    EXPECT_NE(f.FindControl("LBLTITLE"), nullptr);
}

TEST(FormEdit, CopiesAreIndependent) {
    FormFile f = FormFile::Parse("Begin VB.Form F\n   Begin VB.Label L\n   End\nEnd\n", "t.frm");
    FormFile copy = f;
    copy.SetProperty(Id(copy, "L"), "Caption", "\"x\"");
    copy.RemoveControl(Id(copy, "L"));
    EXPECT_EQ(f.Write(), "Begin VB.Form F\n   Begin VB.Label L\n   End\nEnd\n");
    // The original's nodes must still point into the original's own tree. Nodes shared with the
    // copy, or given a new parent by it, would show here or in the text above once L is removed
    // from the copy.
    EXPECT_EQ(f.FindControl("L")->Parent(), &f.Root());
    EXPECT_EQ(copy.Write(), "Begin VB.Form F\nEnd\n");
}

}  // namespace

namespace {

const std::string kTabs =
    "Begin VB.Form F\n"
    "   Begin TabDlg.SSTab tabs \n"
    "      Height          =   3000\n"
    "      TabIndex        =   0\n"
    "      _ExtentX        =   5292\n"
    "      _ExtentY        =   5292\n"
    "      Tab             =   1\n"
    "      TabCaption(0)   =   \"One\"\n"
    "      Tab(0).ControlEnabled=   0   'False\n"
    "      Tab(0).Control(0)=   \"cmd(0)\"\n"
    "      Tab(0).Control(0).Enabled=   0   'False\n"
    "      Tab(0).Control(1)=   \"txt\"\n"
    "      Tab(0).Control(1).Enabled=   0   'False\n"
    "      Tab(0).Control(2)=   \"cmd(1)\"\n"
    "      Tab(0).Control(2).Enabled=   0   'False\n"
    "      Tab(0).ControlCount=   3\n"
    "      TabCaption(1)   =   \"Two\"\n"
    "      Tab(1).ControlEnabled=   -1  'True\n"
    "      Tab(1).ControlCount=   0\n"
    "      Begin VB.CommandButton cmd \n"
    "         Index           =   0\n"
    "         TabIndex        =   1\n"
    "      End\n"
    "      Begin VB.TextBox txt \n"
    "         TabIndex        =   2\n"
    "      End\n"
    "      Begin VB.CommandButton cmd \n"
    "         Index           =   1\n"
    "         TabIndex        =   3\n"
    "      End\n"
    "   End\n"
    "   Begin VB.TextBox after \n"
    "      TabIndex        =   4\n"
    "   End\n"
    "End\n";

// The SSTab's list lines, name=value, in file order.
std::vector<std::string> TabLines(const FormFile& f) {
    std::vector<std::string> out;
    // The prefix with its bracket lets in the list lines but not Tab or TabCaption.
    // Control(0).Enabled passes the second filter, because the bracket keeps it from containing
    // ControlEnabled. ValueText comes without the comment, so a line ending in 0 and 'False is
    // listed as 0.
    for (const auto& c : f.FindControl("tabs")->Children())
        if (c->Kind() == formfile::NodeKind::Property && c->Name().rfind("Tab(", 0) == 0 &&
            c->Name().find("ControlEnabled") == std::string::npos)
            out.push_back(std::string(c->Name()) + "=" + std::string(c->ValueText()));
    return out;
}

TEST(FormEdit, SsTabListsFollowTheirChildren) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void(FormFile&)> edit;
        // An entry moves together with its Enabled line: when cmd(0) is removed, txt goes from
        // place 1 to 0 and cmd(1) from 2 to 1, and ControlCount falls from 3 to 2.
        Lines expected;
    } cases[] = {
        {"removing a child moves the later entries up",
         [](FormFile& f) { f.RemoveControl(Id(f, "cmd", 0)); },
         {"Tab(0).Control(0)=\"txt\"", "Tab(0).Control(0).Enabled=0",
          "Tab(0).Control(1)=\"cmd(1)\"", "Tab(0).Control(1).Enabled=0", "Tab(0).ControlCount=2",
          "Tab(1).ControlCount=0"}},
        {"re-indexing and renaming rewrite the entry",
         [](FormFile& f) {
             // Entries name a child by name and Index, so a change of either has to reach the
             // parent's list as well, or the entry would point to no control. The places in the
             // list stay the same.
             f.SetProperty(Id(f, "cmd", 1), "Index", "5");
             f.Rename(Id(f, "txt"), "txtName");
         },
         {"Tab(0).Control(0)=\"cmd(0)\"", "Tab(0).Control(0).Enabled=0",
          "Tab(0).Control(1)=\"txtName\"", "Tab(0).Control(1).Enabled=0",
          "Tab(0).Control(2)=\"cmd(5)\"", "Tab(0).Control(2).Enabled=0", "Tab(0).ControlCount=3",
          "Tab(1).ControlCount=0"}},
        {"a new child joins the current tab",
         [](FormFile& f) {
             // Tab 1 is current, so the entry becomes Tab(1).Control(0) and that tab's count goes
             // from 0 to 1. The new child gets no Enabled line, unlike the children listed on tab
             // 0.
             f.InsertControlInto(Id(f, "tabs"), {"VB.CommandButton", "cmd", {{"Index", "2", ""}}});
         },
         {"Tab(0).Control(0)=\"cmd(0)\"", "Tab(0).Control(0).Enabled=0",
          "Tab(0).Control(1)=\"txt\"", "Tab(0).Control(1).Enabled=0",
          "Tab(0).Control(2)=\"cmd(1)\"", "Tab(0).Control(2).Enabled=0", "Tab(0).ControlCount=3",
          "Tab(1).Control(0)=\"cmd(2)\"", "Tab(1).ControlCount=1"}},
        {"a control elsewhere leaves the lists alone",
         [](FormFile& f) { f.RemoveControl(Id(f, "after")); },
         {"Tab(0).Control(0)=\"cmd(0)\"", "Tab(0).Control(0).Enabled=0",
          "Tab(0).Control(1)=\"txt\"", "Tab(0).Control(1).Enabled=0",
          "Tab(0).Control(2)=\"cmd(1)\"", "Tab(0).Control(2).Enabled=0", "Tab(0).ControlCount=3",
          "Tab(1).ControlCount=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormFile f = FormFile::Parse(kTabs, "t.frm");
        c.edit(f);
        EXPECT_EQ(TabLines(f), c.expected);
        // Parsing the result and writing it again gives the same bytes, so the rewritten lists are
        // lines the parser accepts and keeps.
        EXPECT_EQ(FormFile::Parse(f.Write(), "t.frm").Write(), f.Write());
    }
    // A moved line is written in VB's layout.
    FormFile f = FormFile::Parse(kTabs, "t.frm");
    f.RemoveControl(Id(f, "cmd", 0));
    // Looks at the raw text, because TabLines drops spacing and comments. The line moved from
    // place 2 to 1 and has to keep its 'False.
    EXPECT_NE(f.Write().find("\n      Tab(0).Control(1).Enabled=   0   'False\n"),
              std::string::npos);
}

TEST(FormEdit, TabIndexesStayDense) {
    FormFile f = FormFile::Parse(kTabs, "t.frm");
    // The numbers 0 to 4 are taken, so the next one is 5; after the removal below it is 4.
    EXPECT_EQ(f.NextTabIndex(), 5);
    // With true as second argument the gap is closed. txt held 2, so cmd(1) goes from 3 to 2 and
    // after from 4 to 3, while tabs and cmd(0), below the gap, keep theirs.
    f.RemoveControl(Id(f, "txt"), true);
    std::vector<std::string> tabIndexes;
    for (const auto* n : f.Controls())
        if (const auto* t = n->FindProperty("TabIndex"))
            tabIndexes.push_back(std::string(n->Name()) + "=" + std::string(t->ValueText()));
    EXPECT_EQ(tabIndexes, (std::vector<std::string>{"tabs=0", "cmd=1", "cmd=2", "after=3"}));
    EXPECT_EQ(f.NextTabIndex(), 4);

    // Removing a container takes its children's numbers too.
    f.RemoveControl(Id(f, "tabs"), true);
    // tabs and its two cmd children held 0, 1 and 2 by now. All three are gone, so after drops
    // from 3 to 0.
    EXPECT_EQ(f.FindControl("after")->FindProperty("TabIndex")->ValueText(), "0");
}

}  // namespace

namespace {

TEST(FormEdit, IdentitiesChangeTogether) {
    FormFile f = FormFile::Parse(kTabs, "t.frm");
    // Ids are taken first, because after the exchange a name and Index no longer tell which
    // control was which.
    std::uint32_t first = Id(f, "cmd", 0), second = Id(f, "cmd", 1), txt = Id(f, "txt");
    // Swapping two members' indexes is refused one at a time ...
    EXPECT_THROW(f.SetProperty(first, "Index", "1"), formfile::Error);
    // ... and accepted as one edit, with the SSTab entries following their controls.
    f.SetIdentities({{first, "cmd", 1}, {second, "cmd", 0}, {txt, "cmd", 2}});
    EXPECT_EQ(f.FindControl(first)->Index(), 1);
    EXPECT_EQ(f.FindControl(second)->Index(), 0);
    EXPECT_EQ(f.FindControl(txt)->Name(), "cmd");
    // Places 0, 2 and 4 are the three Control entries, with their Enabled lines in between. The
    // entries keep their order and change their text, so cmd(1) now comes before cmd(0).
    EXPECT_EQ(TabLines(f)[0], "Tab(0).Control(0)=\"cmd(1)\"");
    EXPECT_EQ(TabLines(f)[2], "Tab(0).Control(1)=\"cmd(2)\"");
    EXPECT_EQ(TabLines(f)[4], "Tab(0).Control(2)=\"cmd(0)\"");
    EXPECT_EQ(f.LineOf(*f.FindControl(txt)->FindProperty("Index")), 25);  // before TabIndex

    const std::string before = f.Write();
    try {
        f.SetIdentities({{first, "cmd", 0}});
        ADD_FAILURE() << "accepted";
    } catch (const formfile::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "t.frm:28: control array 'cmd' would have Index 0 twice (line 20)");
    }
    EXPECT_EQ(f.Write(), before);
    // With no Index given, the control leaves the array: its Index line is removed and its SSTab
    // entry loses the brackets.
    f.SetIdentities({{txt, "txt", std::nullopt}});
    EXPECT_EQ(f.FindControl(txt)->FindProperty("Index"), nullptr);
    EXPECT_EQ(TabLines(f)[2], "Tab(0).Control(1)=\"txt\"");
}

}  // namespace

namespace {

// A form read in a double-byte code page: the label's name ends in a lead byte, which its
// SSTab entry can hold only while `(0)` follows it.
const std::string kLeadByteTabs =
    "Begin VB.Form F\n"
    "   Begin TabDlg.SSTab tabs \n"
    "      Tab             =   0\n"
    "      Tab(0).Control(0)=   \"lbl\xDA(0)\"\n"
    "      Tab(0).ControlCount=   1\n"
    "      Begin VB.Label lbl\xDA \n"
    "         Index           =   0\n"
    "      End\n"
    "   End\n"
    "End\n";

TEST(FormEdit, EditsAreAllOrNothingUnderDoubleByteCodePages) {
    using formfile::CodePage;
    struct Case {
        const char* what;
        std::function<void(FormFile&)> edit;
        // In this code page 0xDA opens a two-byte character and takes the next byte with it.
        // Directly before a closing quote it would take the quote, hence the unterminated string
        // in two of the messages; with (0) in between, the quote stands apart. New names that end
        // this way are refused before an entry is built from them.
        std::string error;
    } cases[] = {
        {"rename to a name ending in a lead byte",
         [](FormFile& f) { f.Rename(Id(f, "lbl\xDA"), "x\xDA"); },
         "t.frm:6: invalid control name 'x\xDA'"},
        {"new identity ending in a lead byte",
         [](FormFile& f) {
             f.SetIdentities({{Id(f, "lbl\xDA"), "x\xDA", 0}});
         },
         "t.frm:6: invalid control name 'x\xDA'"},
        {"new control named so",
         [](FormFile& f) {
             f.InsertControlInto(Id(f, "tabs"), {"VB.Label", "x\xDA", {}});
         },
         "t.frm:2: a new control needs a type and a name without blanks"},
        {"property named so", [](FormFile& f) { f.SetProperty(Id(f, "tabs"), "Tag\xDA", "1"); },
         "t.frm:2: invalid property name 'Tag\xDA'"},
        // The name read from the file stays, but its entry without an Index cannot be
        // written: the Index line must stay too.
        {"Index removed", [](FormFile& f) { f.RemoveProperty(Id(f, "lbl\xDA"), "Index"); },
         "t.frm:2: unterminated string in value of 'Tab(0).Control(0)'"},
        {"Index removed with a rename",
         [](FormFile& f) {
             f.SetIdentities({{Id(f, "lbl\xDA"), "lbl\xDA", std::nullopt}});
         },
         "t.frm:2: unterminated string in value of 'Tab(0).Control(0)'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The third argument gives the code page the bytes are read in. Parsing accepts the
        // label's name although it ends in a lead byte; the refusals below concern edits.
        FormFile f = FormFile::Parse(kLeadByteTabs, "t.frm", {CodePage::ChineseSimplified});
        try {
            c.edit(f);
            ADD_FAILURE() << "accepted";
        } catch (const formfile::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(f.Write(), kLeadByteTabs);
        // The text could be right while the tree is not, so the label is also looked up: it must
        // still have its old name and its Index of 0.
        const formfile::Node* label = f.FindControl("lbl\xDA");
        EXPECT_TRUE(label && label->Index() == 0);
    }

    // A whole double-byte character ends a name well; in a single-byte page any byte does.
    FormFile gbk = FormFile::Parse(kLeadByteTabs, "t.frm", {CodePage::ChineseSimplified});
    // 0xDA and 0xA1 together make one character, so no lead byte is left open at the end and the
    // bracket after the name is read as itself.
    gbk.Rename(Id(gbk, "lbl\xDA"), "x\xDA\xA1");
    EXPECT_EQ(gbk.FindControl("tabs")->FindProperty("Tab(0).Control(0)")->ValueText(),
              "\"x\xDA\xA1(0)\"");
    FormFile latin = FormFile::Parse(kLeadByteTabs, "t.frm");
    latin.Rename(Id(latin, "lbl\xDA"), "x\xDA");
    // The same step is refused above under ChineseSimplified. Here 0xDA is a character by itself,
    // so the entry can lose its (0) and end in that byte before the quote.
    latin.RemoveProperty(Id(latin, "x\xDA"), "Index");
    EXPECT_EQ(latin.FindControl("tabs")->FindProperty("Tab(0).Control(0)")->ValueText(),
              "\"x\xDA\"");
}

}  // namespace

namespace {

// Blocks whose lines stay in the file's bytes (every block as read), edited line by line, and
// the same blocks made into nodes first: the two must write the same bytes, and read the same
// names, values, indexes and line numbers, after every step.
const std::string kLazyForm =
    "VERSION 5.00\r\n"
    "Begin VB.Form F \r\n"
    "   Caption         =   \"F\"\r\n"
    "   Begin VB.Frame fra \r\n"
    "      Caption         =   \"Frame\"\r\n"
    "      TabIndex        =   0\r\n"
    "      Begin VB.CheckBox chk \r\n"
    "         Index           =   0\r\n"
    "         TabIndex        =   1\r\n"
    "         Value           =   -1  'True\r\n"
    "         Visible         =   0   'False\r\n"
    "      End\r\n"
    "\r\n"
    "      Begin VB.CheckBox chk \r\n"
    "         Index           =   1\r\n"
    "         TabIndex        =   2\r\n"
    "      End\r\n"
    "      Left            =   120\r\n"
    "      TabStop         =   0   'False\r\n"
    "   End\r\n"
    "   Begin Lib.Gauge gau \r\n"
    "      Height          =   300\r\n"
    "      TabIndex        =   3\r\n"
    "      Width           =   1200\r\n"
    "      _ExtentX        =   2117\r\n"
    "      _ExtentY        =   529\r\n"
    "      BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851} \r\n"
    "         Name            =   \"Arial\"\r\n"
    "      EndProperty\r\n"
    "      Caption         =   \"Gauge\"\r\n"
    "   End\n"
    "   Begin VB.Label lbl \n"
    "      Caption         =   \"Label\"\n"
    "      TabIndex        =   4\n"
    "   End\n"
    "End\r\n"
    "Attribute VB_Name = \"F\"\r\n";

struct LazyEditCase {
    const char* name;
    // An edit finds its controls by name in the form it is given, so one step can run on both
    // forms without carrying an id from one to the other.
    std::function<void(FormFile&)> edit;
};

// Children() is called for its effect and not for its result: asking a block for its children
// turns its lines into nodes. The inner loop does the same for groups inside a control's block,
// such as the Font group of gau.
void ExpandAll(const FormFile& form) {
    for (const formfile::Node* c : form.Controls())
        for (const auto& child : c->Children())
            if (child->Kind() == formfile::NodeKind::Group) child->Children();
}

// What a file reads of its controls, the way the designer and a save read it.
std::string Reading(const FormFile& form) {
    std::string out;
    std::vector<formfile::Node::PropertyLine> lines;
    for (const formfile::Node* c : form.Controls()) {
        // -1 stands for a control without an Index and cannot be mistaken for a real one, since
        // those start at 0. The line number is part of the text, so an edit that adds or removes a
        // line must shift both forms alike.
        out += std::string(c->Name()) + "(" + std::to_string(c->Index().value_or(-1)) + ") line " +
               std::to_string(form.LineOf(*c)) + ":";
        c->PropertyLines(lines);
        for (const auto& l : lines) {
            out += " " + std::string(l.name) + "=" + std::string(l.value) + "/" +
                   std::to_string(static_cast<int>(l.kind));
            // A line is read in two ways, from the list and by its name. If they disagree in one
            // form alone, the added words make the two readings differ.
            const auto found = c->FindPropertyLine(l.name);
            if (!found || found->value != l.value) out += "(found otherwise)";
        }
        out += "\n";
    }
    return out;
}

}  // namespace

TEST(FormEdit, LineEditsOfLazyBlocksWriteWhatNodesWrite) {
    // The steps build on one another and run in this order on the same two forms. The later
    // removal looks for chk(5), for example, which exists once the identities step has given out
    // that Index.
    const LazyEditCase steps[] = {
        {"one line in each of several blocks",
         [](FormFile& f) {
             // Three blocks get the same TabIndex, which SetProperty accepts. With chk(1) edited
             // as well, four blocks hold changed lines when the form is next written.
             for (const char* name : {"fra", "gau", "lbl"})
                 f.SetProperty(Id(f, name), "TabIndex", "7");
             f.SetProperty(Id(f, "chk", 1), "TabIndex", "8");
         }},
        {"the same lines again", [](FormFile& f) { f.SetProperty(Id(f, "fra"), "TabIndex", "9"); }},
        {"a Boolean with its comment",
         [](FormFile& f) { f.SetProperty(Id(f, "chk", 0), "Value", "0"); }},
        {"lines before and after the blocks a block holds",
         [](FormFile& f) {
             // Left and TabStop stand after the two chk blocks inside fra and Caption before them,
             // so the edited lines lie on both sides of lines that belong to other controls.
             f.SetProperty(Id(f, "fra"), "Left", "240");
             f.SetProperty(Id(f, "fra"), "TabStop", "-1");
             f.SetProperty(Id(f, "fra"), "Caption", "\"Frame \"\"two\"\"\"");
         }},
        {"a width and the extent it carries, beside a property group",
         [](FormFile& f) { f.SetProperty(Id(f, "gau"), "Width", "2400"); }},
        {"an Index, through identities",
         [](FormFile& f) {
             // Both go in one call, so chk(1) can take the 0 that chk(0) gives up.
             f.SetIdentities({{Id(f, "chk", 0), "chk", 5}, {Id(f, "chk", 1), "chk", 0}});
         }},
        {"a new line in a block with an edited one",
         [](FormFile& f) { f.SetProperty(Id(f, "lbl"), "Height", "255"); }},
        {"a removal that renumbers an edited block's parent",
         [](FormFile& f) { f.RemoveControl(Id(f, "chk", 5), true); }},
        {"an edit of the form's own line",
         [](FormFile& f) { f.SetProperty(Id(f, "F"), "Caption", "\"G\""); }},
    };
    FormFile lazy = FormFile::Parse(kLazyForm, "t.frm");
    FormFile nodes = FormFile::Parse(kLazyForm, "t.frm");
    // nodes is the yardstick: its blocks are made into nodes before the first edit, while lazy
    // starts with them as the bytes that were read.
    ExpandAll(nodes);
    // Before any edit the file has to come back byte for byte, with the blank line between the chk
    // blocks and its mixture of CRLF and LF line ends.
    ASSERT_EQ(lazy.Write(), kLazyForm);
    for (const LazyEditCase& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string before = lazy.Write();
        step.edit(lazy);
        step.edit(nodes);
        // Repeated after the edit, so that nodes is compared in node form even if the edit left
        // some block as lines.
        ExpandAll(nodes);
        // Guards the comparisons below: a step that changed nothing in either form would otherwise
        // pass as equal.
        EXPECT_NE(lazy.Write(), before);
        EXPECT_EQ(lazy.Write(), nodes.Write());
        EXPECT_EQ(Reading(lazy), Reading(nodes));
        // A copy keeps the edits; made into nodes, the lines keep them too.
        FormFile copy = lazy;
        EXPECT_EQ(copy.Write(), nodes.Write());
        // Done on the copy, because expanding lazy itself would end its line-by-line editing for
        // the steps that follow. The copy must write the same bytes before and after its lines
        // become nodes.
        ExpandAll(copy);
        EXPECT_EQ(copy.Write(), nodes.Write());
        EXPECT_EQ(Reading(copy), Reading(nodes));
    }
}

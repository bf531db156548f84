// Reading form files: bytes that must survive, values of every kind, and the files refused.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "formfile/form_file.h"

using formfile::CodePage;
using formfile::FormFile;
using formfile::NewControl;
using formfile::NodeKind;
using formfile::ValueKind;
using namespace std::string_literals;

namespace {

// Parse followed at once by Write must give back the input byte for byte, so odd spacing, mixed
// line ends and a missing last newline have to be kept rather than normalised. The cases vary one
// such oddity at a time.
TEST(FormRead, BytesSurviveWithoutEdits) {
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"LF", "VERSION 5.00\nBegin VB.Form F \n   Caption = \"x\"\nEnd\n"},
        {"CRLF", "VERSION 5.00\r\nBegin VB.Form F \r\n   Caption = \"x\"\r\nEnd\r\n"},
        {"mixed endings", "VERSION 5.00\r\nBegin VB.Form F \n   Caption = \"x\"\r\nEnd\nA\r\n"},
        {"no newline at the end", "Begin VB.Form F\nEnd\nAttribute VB_Name = \"F\""},
        {"no newline after End", "Begin VB.Form F\nEnd"},
        {"blank lines at the end", "Begin VB.Form F\nEnd\n\n\r\n\n"},
        {"trailing blanks", "Begin VB.Form F   \n   Caption   =   \"x\"   \n  End  \n   \n"},
        {"blank line inside a block", "Begin VB.Form F\n\n   Caption = 1\n\nEnd\n"},
        {"lone CR kept in a line", "Begin VB.Form F\n   Tag = \"a\rb\"\nEnd\n"},
        {"a quote in a comment",
         "Begin VB.Form F\n   Tag = ab 'it\"s\n   Caption = \"x\" 'y\"\nEnd\n"},
        {"code with a bare End",
         "Begin VB.Form F\nEnd\nAttribute VB_Name = \"F\"\nSub X()\n  End\nEnd Sub\nEnd\n"},
        {"high bytes",
         "Begin VB.Form F\n   Caption = \"\xfc\xe9\"\n   Begin VB.ComboBox cb\xfc \n   End\nEnd\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormFile form = FormFile::Parse(c.text, "t.frm");
        // Comparing whole strings catches a changed blank or line end as well as changed text. In
        // the mixed endings case, for example, the LF after the second line must not become CR LF
        // to match its neighbours.
        EXPECT_EQ(form.Write(), c.text);
        // Unedited lines are written as one run of the buffer, not a piece per line.
        const std::vector<std::string_view> pieces = form.Pieces();
        // ASSERT rather than EXPECT, because the next line reads pieces[0], which does not exist
        // if the list is empty.
        ASSERT_EQ(pieces.size(), 1u);
        // Both sides are char pointers, so this compares addresses and not contents. A piece
        // holding an equal copy of the text would pass the Write check above but fail here.
        EXPECT_EQ(pieces[0].data(), form.Bytes()->data());
    }
}

// The sample mixes what can follow a Begin: a library type, a class id in braces in place of a
// type name, and a project's own control that holds another control. Property groups are nested
// two deep to check that they stay in the tree without being taken for controls.
TEST(FormRead, StructureOfNestedBlocksAndGroups) {
    FormFile form = FormFile::Parse(
        "VERSION 5.00\n"
        "Object = \"{831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0\"; \"MSCOMCTL.OCX\"\n"
        "Begin VB.Form frmA \n"
        "   Begin MSComctlLib.StatusBar sb \n"
        "      BeginProperty Panels {8E3867A5-8586-11D1-B16A-00C0F0283628} \n"
        "         NumPanels       =   1\n"
        "         BeginProperty Panel1 {8E3867AB-8586-11D1-B16A-00C0F0283628} \n"
        "         EndProperty\n"
        "      EndProperty\n"
        "   End\n"
        "   Begin {C0E45035-5775-11D0-B388-00A0C9055D8E} deMain \n"
        "   End\n"
        "   Begin prjFarm.uctlTextBox utb \n"
        "      Begin VB.Label l \n"
        "      End\n"
        "   End\n"
        "End\n"
        "Attribute VB_Name = \"frmA\"\n",
        "frmA.frm");
    // Lines before the first Begin form the header, here the VERSION and Object lines. What
    // follows the form's last End is the trailer, here the one Attribute line.
    ASSERT_EQ(form.Header().size(), 2u);
    EXPECT_EQ(form.Trailer().size(), 1u);
    std::vector<std::string> names;
    // Name and type are joined so that one vector comparison checks the order, the count and both
    // texts. The controls come in the order of their Begin lines, and the groups Panels and Panel1
    // must not appear among them.
    for (const auto* c : form.Controls())
        names.push_back(std::string(c->Name()) + ":" + std::string(c->Type()));
    EXPECT_EQ(names, (std::vector<std::string>{"frmA:VB.Form", "sb:MSComctlLib.StatusBar",
                                               "deMain:{C0E45035-5775-11D0-B388-00A0C9055D8E}",
                                               "utb:prjFarm.uctlTextBox", "l:VB.Label"}));
    // The file spells the group Panels, so finding it as panels shows that group names are looked
    // up without regard to case.
    const auto* panels = form.FindControl("sb")->FindGroup("panels");
    ASSERT_NE(panels, nullptr);
    EXPECT_EQ(panels->Type(), "{8E3867A5-8586-11D1-B16A-00C0F0283628}");
    // The two children are the NumPanels line and the nested group Panel1, in file order. The size
    // is asserted first because the next checks index into the list.
    ASSERT_EQ(panels->Children().size(), 2u);
    EXPECT_EQ(panels->Children()[1]->Kind(), NodeKind::Group);
    EXPECT_TRUE(panels->Children()[1]->Children().empty());
    // Parent must give the same node object that the lookup returns, since the pointers are
    // compared. The lookup by a capital L also shows that control names ignore case.
    EXPECT_EQ(form.FindControl("L")->Parent(), form.FindControl("utb"));
    EXPECT_EQ(form.LineOf(*form.FindControl("l")), 14);
}

// A block keeps its lines in the file's bytes until they are asked for. Whatever is read or
// edited first, the file must answer as one whose every line was read at once.
TEST(FormRead, LinesReadLateAnswerAsLinesReadAtOnce) {
    // The text puts lines where a late reader could miscount or miss them: a blank line between
    // properties, a property after a group, and properties after nested controls in both the frame
    // and the form.
    const std::string text =
        "VERSION 5.00\r\n"
        "Begin VB.Form frmA \r\n"
        "   Caption         =   \"A \"\"quoted\"\" caption\"\r\n"
        "   ClientHeight    =   3195\r\n"
        "\r\n"
        "   Begin MSComctlLib.StatusBar sb \r\n"
        "      Height          =   375\r\n"
        "      BeginProperty Panels {8E3867A5-8586-11D1-B16A-00C0F0283628} \r\n"
        "         NumPanels       =   1\r\n"
        "      EndProperty\r\n"
        "      _Version        =   393216\r\n"
        "   End\r\n"
        "   Begin VB.Frame fra \r\n"
        "      Caption         =   \"Frame\"\r\n"
        "      Begin VB.OptionButton opt \r\n"
        "         Caption         =   \"One\"\r\n"
        "         Index           =   0\r\n"
        "         Value           =   -1  'True\r\n"
        "      End\r\n"
        "      Begin VB.OptionButton opt \r\n"
        "         Index           =   1\r\n"
        "      End\r\n"
        "      TabIndex        =   2\r\n"
        "   End\r\n"
        "   Tag             =   \"after the blocks\"\r\n"
        "End\r\n"
        "Attribute VB_Name = \"frmA\"\r\n";
    // Calling Children on a node is what makes its lines be read, so the walk needs no result. It
    // goes through std::function because the lambda has to call itself by name, which a plain auto
    // lambda cannot do here.
    auto expandAll = [](const FormFile& f) {
        std::function<void(const formfile::Node&)> walk = [&](const formfile::Node& n) {
            for (const auto& c : n.Children()) walk(*c);
        };
        walk(f.Root());
    };
    FormFile late = FormFile::Parse(text, "frmA.frm");
    FormFile early = FormFile::Parse(text, "frmA.frm");
    // Only early is walked. If late were walked as well, both files would be in the same state and
    // the comparisons below would prove nothing about lines read on demand.
    expandAll(early);

    const auto lateControls = late.Controls();
    const auto earlyControls = early.Controls();
    // The loop uses one index for both lists, so a difference in length has to stop the test here
    // before an element past the end is read.
    ASSERT_EQ(lateControls.size(), earlyControls.size());
    std::vector<int> lines;
    for (std::size_t i = 0; i < lateControls.size(); ++i) {
        const formfile::Node& l = *lateControls[i];
        const formfile::Node& e = *earlyControls[i];
        SCOPED_TRACE(std::string(e.Name()));
        EXPECT_EQ(l.Index(), e.Index());
        EXPECT_EQ(late.LineOf(l), early.LineOf(e));
        lines.push_back(late.LineOf(l));
        std::vector<formfile::Node::PropertyLine> got;
        std::vector<formfile::Node::PropertyLine> expected;
        // The late side is asked through PropertyLines and not through Children, so two different
        // ways to the same lines are compared. The expected list is built from the children of the
        // node that was read early.
        l.PropertyLines(got);
        // Groups and nested controls are children too and must be left out. For sb this leaves
        // Height and _Version, while NumPanels belongs to the group and is not counted.
        for (const auto& c : e.Children())
            if (c->Kind() == NodeKind::Property)
                expected.push_back({c->Name(), c->ValueText(), c->ValueType()});
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].name, expected[k].name);
            EXPECT_EQ(got[k].value, expected[k].value);
            EXPECT_EQ(got[k].kind, expected[k].kind);
        }
    }
    EXPECT_EQ(lines, (std::vector<int>{2, 6, 13, 15, 20}));

    // The same edits on both: a line of an inner control, the name of the block around it
    // (its head only), a control added to the form and one removed from the frame.
    for (FormFile* f : {&late, &early}) {
        // Both array members are checked before the edits because the calls below dereference the
        // lookups. A null result would otherwise crash the run instead of failing the test.
        ASSERT_NE(f->FindControl("opt", 1), nullptr);
        ASSERT_NE(f->FindControl("opt", 0), nullptr);
        // The value is given as it stands in the file, quotes included. The button with Index 1
        // has no Caption line in the text, so this edit adds a line where the others change or
        // remove something.
        f->SetProperty(f->FindControl("opt", 1)->Id(), "Caption", "\"Two\"");
        f->Rename(f->FindControl("fra")->Id(), "fraChoice");
        f->InsertControlInto(f->Root().Id(),
                             NewControl{"VB.Label", "lbl", {{"Caption", "\"L\"", ""}}});
        // The member is looked up by name and Index together, because both buttons are called opt
        // and the name alone would not tell which one is to go.
        f->RemoveControl(f->FindControl("opt", 0)->Id());
    }
    EXPECT_EQ(late.Write(), early.Write());
    // Equal output from both files could still be equally wrong, so the renamed head is searched
    // for literally. Its indent, the blank after the name and the CR LF must be as they were
    // before the rename.
    EXPECT_NE(late.Write().find("   Begin VB.Frame fraChoice \r\n"), std::string::npos);
    // The new label has no line in the original text, so its number must come from the edited
    // file. Lines added and removed by the other edits have to be counted the same way in both.
    EXPECT_EQ(late.LineOf(*late.FindControl("lbl")), early.LineOf(*early.FindControl("lbl")));

    // The controls told to a sink as they are read: here some lines come after a control
    // inside the same block, so the reader gives up there.
    struct Recorder final : formfile::ControlSink {
        // The vector holds its own copies of the PropertyLine elements, so the record does not
        // rely on the storage behind the span once Add has returned.
        std::vector<std::pair<Control, std::vector<formfile::Node::PropertyLine>>> controls;
        int gaveUp = 0;
        void Add(const Control& control,
                 std::span<const formfile::Node::PropertyLine> lines) override {
            // GiveUp must be the last call a sink receives. The check sits inside Add so that a
            // breach is reported at the very control that came too late.
            EXPECT_EQ(gaveUp, 0) << "a control after giving up";
            controls.emplace_back(control, std::vector(lines.begin(), lines.end()));
        }
        void GiveUp() override { ++gaveUp; }
    };
    {
        Recorder sink;
        FormFile file = FormFile::Parse(text, "frmA.frm", {CodePage::Windows1252, &sink});
        // Two lines in this text follow a nested control, TabIndex in the frame and Tag in the
        // form. The count must still be one, so the reader may not report the second after it has
        // given up on the first.
        EXPECT_EQ(sink.gaveUp, 1);
        // fra's TabIndex, after its buttons: fra and both buttons came before it.
        EXPECT_EQ(sink.controls.size(), 5u);
    }

    // In one run, each control's lines and Index as the control itself reads them, the
    // StatusBar's line after its group among them.
    std::string inOrder = text;
    // Without these two lines, no property comes after a nested control in the same block and the
    // reader can go through to the end. The erase works on a copy because text is used again
    // further down. The loop variable hides the FormFile of the same name inside the loop.
    for (const char* late :
         {"      TabIndex        =   2\r\n", "   Tag             =   \"after the blocks\"\r\n"})
        inOrder.erase(inOrder.find(late), std::string_view(late).size());
    Recorder sink;
    FormFile ordered = FormFile::Parse(inOrder, "frmA.frm", {CodePage::Windows1252, &sink});
    EXPECT_EQ(sink.gaveUp, 0);
    // The sink must have been told of as many controls as the file lists, and in the same order,
    // since the loop below pairs them by position.
    ASSERT_EQ(sink.controls.size(), ordered.Controls().size());
    for (std::size_t i = 0; i < sink.controls.size(); ++i) {
        const formfile::Node& control = *ordered.Controls()[i];
        SCOPED_TRACE(std::string(control.Name()));
        const auto& [told, lines] = sink.controls[i];
        EXPECT_EQ(told.id, control.Id());
        // A control without a parent, here the form itself, is told with parent 0.
        EXPECT_EQ(told.parent, control.Parent() ? control.Parent()->Id() : 0);
        EXPECT_EQ(told.type, control.Type());
        EXPECT_EQ(told.name, control.Name());
        // A missing Index is told as -1. That cannot be mistaken for a real one, because Parse
        // accepts only 0 to 32767.
        EXPECT_EQ(told.index, control.Index().value_or(-1));
        std::vector<formfile::Node::PropertyLine> own;
        control.PropertyLines(own);
        ASSERT_EQ(lines.size(), own.size());
        for (std::size_t k = 0; k < own.size(); ++k) {
            EXPECT_EQ(lines[k].name, own[k].name);
            EXPECT_EQ(lines[k].value, own[k].value);
            EXPECT_EQ(lines[k].kind, own[k].kind);
        }
    }
    EXPECT_EQ(sink.controls[1].second.size(), 2u);  // sb: Height and _Version

    // A copy made before its lines were read reads them from the same bytes.
    FormFile unread = FormFile::Parse(text, "frmA.frm");
    FormFile copy(unread);
    // Only the copy is walked, while unread stays as Parse left it. Both must then write the
    // original text, so reading lines through the copy may not disturb the file it was made from.
    expandAll(copy);
    EXPECT_EQ(copy.Write(), text);
    EXPECT_EQ(unread.Write(), text);
}

// Each case is one property line, split into name, value, kind, comment and plain text. The cases
// concentrate on characters that mean different things by position, such as an apostrophe or a
// doubled quote inside a string.
TEST(FormRead, ValuesOfEveryKind) {
    struct Case {
        const char* line;
        // The name ends at the first equals sign, with or without a blank before it. From X = a=b
        // the name is X and the value a=b.
        const char* name;
        // The value is kept as written, without the blanks around it and without the comment. From
        // 0   'False it is 0, and a string keeps its outer and its doubled quotes.
        const char* value;
        ValueKind kind;
        const char* comment;  // nullptr: none
        // Only a String value is unpacked: the outer quotes go and each doubled quote becomes one.
        // The other kinds give their text unchanged, so a reference into an frx file keeps its
        // quotes.
        const char* text;     // StringValue()
    } cases[] = {
        {"   Left            =   -75000", "Left", "-75000", ValueKind::Integer, nullptr, "-75000"},
        {"   Size            =   8.25", "Size", "8.25", ValueKind::Decimal, nullptr, "8.25"},
        {"   Size            =   8,25", "Size", "8,25", ValueKind::Decimal, nullptr, "8,25"},
        {"   BackColor       =   &H8000000F&", "BackColor", "&H8000000F&", ValueKind::Hex, nullptr,
         "&H8000000F&"},
        {"   Caption         =   \"Say \"\"Hi\"\" 'now'\"", "Caption", "\"Say \"\"Hi\"\" 'now'\"",
         ValueKind::String, nullptr, "Say \"Hi\" 'now'"},
        {"   Caption         =   \"\"", "Caption", "\"\"", ValueKind::String, nullptr, ""},
        {"   Icon            =   \"Form1.frx\":0000", "Icon", "\"Form1.frx\":0000",
         ValueKind::FrxReference, nullptr, "\"Form1.frx\":0000"},
        {"   Caption         =   $\"Form1.frx\":10A2C", "Caption", "$\"Form1.frx\":10A2C",
         ValueKind::FrxReference, nullptr, "$\"Form1.frx\":10A2C"},
        {"   Enabled         =   0   'False", "Enabled", "0", ValueKind::Integer, "False", "0"},
        {"   Alignment       =   1  'Rechts", "Alignment", "1", ValueKind::Integer, "Rechts", "1"},
        {"   Tag             =   \"a'b\"  'note", "Tag", "\"a'b\"", ValueKind::String, "note",
         "a'b"},
        {"   Tab(0).ControlEnabled=   -1  'True", "Tab(0).ControlEnabled", "-1", ValueKind::Integer,
         "True", "-1"},
        {"   _ExtentX        =   847", "_ExtentX", "847", ValueKind::Integer, nullptr, "847"},
        {"   Tag             =", "Tag", "", ValueKind::Empty, nullptr, ""},
        {"   X = a=b", "X", "a=b", ValueKind::Other, nullptr, "a=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The line is set between a Begin and an End because Parse refuses a text without a form
        // block. It is then the only child of the root, which the size check below relies on.
        FormFile form =
            FormFile::Parse(std::string("Begin VB.Form F\n") + c.line + "\nEnd\n", "t.frm");
        const auto& children = form.Root().Children();
        ASSERT_EQ(children.size(), 1u);
        const auto& p = *children[0];
        EXPECT_EQ(p.Name(), c.name);
        EXPECT_EQ(p.ValueText(), c.value);
        EXPECT_EQ(p.ValueType(), c.kind);
        // Presence is checked apart from the text, because Comment gives an empty text when there
        // is none and could not show the difference by itself.
        EXPECT_EQ(p.HasComment(), c.comment != nullptr);
        EXPECT_EQ(p.Comment(), c.comment ? c.comment : "");
        EXPECT_EQ(p.StringValue(), c.text);
    }
}

TEST(FormRead, DoubleByteNamesCompareByWholeCharacters) {
    // In GBK, 0xC4 0x41 is one character whose trail byte looks like 'A'; folding it would
    // make it equal to 0xC4 0x61, another character.
    std::string text = "Begin VB.Form F\n   Begin VB.Label x\xc4\x41 \n   End\nEnd\n";
    FormFile gbk = FormFile::Parse(text, "t.frm", {CodePage::ChineseSimplified});
    // The capital X still matches the small x in the file, so single-byte letters are folded even
    // next to a double-byte character whose bytes must stay as they are.
    EXPECT_NE(gbk.FindControl("X\xc4\x41"), nullptr);
    EXPECT_EQ(gbk.FindControl("x\xc4\x61"), nullptr);
    // The same bytes are read without naming a code page. Now 0x41 and 0x61 stand alone as A and
    // a, so the name that was refused above is found.
    FormFile latin = FormFile::Parse(text, "t.frm");
    EXPECT_NE(latin.FindControl("x\xc4\x61"), nullptr);  // two single-byte letters here
}

// Each text must be refused with exactly the given message. An unclosed block is reported at its
// Begin and not at the end of the file. When a duplicate Index is refused, the number in brackets
// is the Begin line of the control that has it already.
TEST(FormRead, MalformedFilesNameFileAndLine) {
    struct Case {
        const char* what;
        // A std::string, because some cases hold a NUL byte. Those literals carry the s suffix,
        // which keeps their full length, while building from a plain char pointer would stop at
        // the first NUL.
        std::string text;
        std::string error;
    } cases[] = {
        {"missing End", "VERSION 5.00\nBegin VB.Form F\n   Caption = 1\n",
         "frmSetup.frm:2: 'Begin' never closed: expected 'End' before end of file"},
        {"missing inner End, found by the indent of the End that closed it",
         "Begin VB.Form F\n   Begin VB.Label L\n   End\n   Begin VB.Label M\nEnd",
         "frmSetup.frm:4: 'Begin' never closed: expected 'End' before end of file"},
        {"missing End deep inside, the first End at another indent tells",
         "Begin VB.Form F\n   Begin VB.Frame A\n      Begin VB.Label L\n      End\n"
         "      Begin VB.Label M\n   End\nEnd\n",
         "frmSetup.frm:5: 'Begin' never closed: expected 'End' before end of file"},
        {"missing End without indents: the innermost block open",
         "Begin VB.Form F\nBegin VB.Frame A\nBegin VB.Label L\nEnd\nEnd\n",
         "frmSetup.frm:1: 'Begin' never closed: expected 'End' before end of file"},
        {"missing EndProperty", "Begin VB.Form F\n   BeginProperty Font\n      Size = 8\n",
         "frmSetup.frm:2: 'BeginProperty' never closed: expected 'EndProperty' before end of "
         "file"},
        {"stray End after the last End", "Begin VB.Form F\nEnd\nEnd\nAttribute VB_Name = \"F\"\n",
         "frmSetup.frm:3: stray 'End' after the form's last 'End' (line 2)"},
        {"stray End after blank lines, at the end", "Begin VB.Form F\r\nEnd\r\n\r\n  End",
         "frmSetup.frm:4: stray 'End' after the form's last 'End' (line 2)"},
        {"NUL in a control name", "Begin VB.Form F\n   Begin VB.Label L\0x\n   End\nEnd\n"s,
         "frmSetup.frm:2: NUL byte in a control's type or name"},
        {"NUL in a value", "Begin VB.Form F\n   Caption = \"a\0b\"\nEnd\n"s,
         "frmSetup.frm:2: NUL byte in the value of 'Caption'"},
        {"NUL in a property name", "Begin VB.Form F\n   Cap\0tion = 1\nEnd\n"s,
         "frmSetup.frm:2: NUL byte in a property name"},
        {"NUL in a group name", "Begin VB.Form F\n   BeginProperty F\0nt\n   EndProperty\nEnd\n"s,
         "frmSetup.frm:2: NUL byte in a property group's name"},
        {"CR-only line ends", "VERSION 5.00\rBegin VB.Form F\r   Caption = 1\rEnd\r",
         "frmSetup.frm:1: CR-only line ends: lines must end in CR LF or LF"},
        {"a standard module", "Attribute VB_Name = \"modMain\"\r\nOption Explicit\r\n",
         "frmSetup.frm:1: not a form file (a standard module)"},
        {"a class module",
         "VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\n"
         "Attribute VB_Name = \"clsOrder\"\r\n",
         "frmSetup.frm:1: not a form file (a class module)"},
        {"Index twice in an ActiveX control", "Begin V m\nIndex =0\n Index=e\nEnd",
         "frmSetup.frm:3: property 'Index' given twice (line 2)"},
        {"any property twice in an intrinsic control, names without case",
         "Begin VB.Form F\n   Begin VB.Label L\n      Caption = 1\n      Left = 2\n"
         "      caption = 3\n   End\nEnd\n",
         "frmSetup.frm:5: property 'caption' given twice (line 3)"},
        {"a property twice after many others",
         [] {
             std::string text = "Begin VB.Form F\n";
             for (int i = 0; i < 30; ++i) text += "   P" + std::to_string(i) + " = 1\n";
             return text + "   p7 = 2\nEnd\n";
         }(),
         "frmSetup.frm:32: property 'p7' given twice (line 9)"},
        {"missing EndProperty", "Begin VB.Form F\n   BeginProperty Font\n      Size = 8\nEnd\n",
         "frmSetup.frm:4: expected 'EndProperty' before 'End'"},
        {"EndProperty without group", "Begin VB.Form F\n   EndProperty\nEnd\n",
         "frmSetup.frm:2: 'EndProperty' without 'BeginProperty'"},
        {"Begin inside a group", "Begin VB.Form F\n   BeginProperty Font\n   Begin VB.Label L\n",
         "frmSetup.frm:3: expected 'EndProperty' before 'Begin'"},
        {"no Begin at all", "VERSION 5.00\n",
         "frmSetup.frm:2: expected 'Begin' before end of file"},
        {"Begin without a name", "Begin VB.Form\nEnd\n",
         "frmSetup.frm:1: expected control type and name after 'Begin'"},
        {"property without =", "Begin VB.Form F\n   Caption \"x\"\nEnd\n",
         "frmSetup.frm:2: expected '=' after property name 'Caption'"},
        {"= only inside quotes", "Begin VB.Form F\n   Caption \"a=b\"\nEnd\n",
         "frmSetup.frm:2: expected '=' after property name 'Caption'"},
        {"unterminated string", "Begin VB.Form F\n   Caption = \"abc\nEnd\n",
         "frmSetup.frm:2: unterminated string in value of 'Caption'"},
        {"unterminated after doubled quote", "Begin VB.Form F\n   Caption = \"ab\"\"\nEnd\n",
         "frmSetup.frm:2: unterminated string in value of 'Caption'"},
        {"unterminated quote inside a bare value", "Begin VB.Form F\n   Tag = ab\"cd\nEnd\n",
         "frmSetup.frm:2: unterminated string in value of 'Tag'"},
        {"unterminated quote in the text after a string",
         "Begin VB.Form F\n   Tag = \"ab\" x \"cd 'e\nEnd\n",
         "frmSetup.frm:2: unterminated string in value of 'Tag'"},
        {"negative Index", "Begin VB.Form F\n   Begin VB.Label L\n      Index = -1\n   End\nEnd\n",
         "frmSetup.frm:3: Index must be a whole number from 0 to 32767, got '-1'"},
        {"Index too large",
         "Begin VB.Form F\n   Begin VB.Label L\n      Index = 32768\n   End\nEnd\n",
         "frmSetup.frm:3: Index must be a whole number from 0 to 32767, got '32768'"},
        {"Index not whole",
         "Begin VB.Form F\n   Begin VB.Label L\n      Index = 1.5\n   End\nEnd\n",
         "frmSetup.frm:3: Index must be a whole number from 0 to 32767, got '1.5'"},
        {"duplicate Index across containers, names without case",
         "Begin VB.Form F\n   Begin VB.Label L\n      Index = 2\n   End\n"
         "   Begin VB.Frame fr\n      Begin VB.Label l\n         Index = 2\n      End\n   "
         "End\nEnd\n",
         "frmSetup.frm:7: control array 'l' already has Index 2 (line 2)"},
        {"duplicate Index in a member, the container's Index line after it",
         "Begin VB.Form F\n   Begin VB.Frame l\n      Begin VB.Frame L\n         Index = 2\n"
         "      End\n      Index = 2\n   End\nEnd\n",
         "frmSetup.frm:4: control array 'L' already has Index 2 (line 2)"},
        {"Index of a property group is no control's",
         "Begin VB.Form F\n   Begin VB.Label L\n      BeginProperty Font\n         Index = x\n"
         "      EndProperty\n      Index = 40000\n   End\nEnd\n",
         "frmSetup.frm:6: Index must be a whole number from 0 to 32767, got '40000'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            FormFile::Parse(c.text, "frmSetup.frm");
            // Reached only when Parse did not throw. ADD_FAILURE records the failure and lets the
            // loop go on, so one wrongly accepted text does not hide the results of the cases
            // after it.
            ADD_FAILURE() << "accepted";
        } catch (const formfile::Error& e) {
            // The whole message is compared, file name and line number included, so any change to
            // the wording in the parser has to be made in this table as well.
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// Messages show at most 80 characters of a token from the file. A longer one is cut there,
// followed by three dots and its full length in bytes. The cases lie on both sides of the limit:
// 80 characters appear whole, 81 are cut.
TEST(FormRead, LongTokensAreCutInMessages) {
    struct Case {
        const char* what;
        std::string text;
        // The limit counts characters and not bytes, so the code page decides where the cut falls
        // and each case names its own.
        CodePage codePage;
        std::string error;
    } cases[] = {
        {"a property line of 10,000 bytes without =",
         "Begin VB.Form F\n   " + std::string(10000, 'x') + "\nEnd\n", CodePage::Windows1252,
         "t.frm:2: expected '=' after property name '" + std::string(80, 'x') +
             "...' (10000 bytes)"},
        {"an Index of 81 characters",
         "Begin VB.Form F\n   Begin VB.Label L\n      Index = " + std::string(81, '9') +
             "\n   End\nEnd\n",
         CodePage::Windows1252,
         "t.frm:3: Index must be a whole number from 0 to 32767, got '" + std::string(80, '9') +
             "...' (81 bytes)"},
        {"80 characters are shown whole", "Begin VB.Form F\n   " + std::string(80, 'y') + "\nEnd\n",
         CodePage::Windows1252,
         "t.frm:2: expected '=' after property name '" + std::string(80, 'y') + "'"},
        {"double-byte characters are not cut in half",
         "Begin VB.Form F\n   " +
             [] {
                 std::string name;
                 // Each round adds one character of two bytes, so 90 rounds give the 180 bytes
                 // named in the message.
                 for (int i = 0; i < 90; ++i) name += "\xc4\x41";
                 return name;
             }() +
             "\nEnd\n",
         CodePage::ChineseSimplified,
         "t.frm:2: expected '=' after property name '" +
             [] {
                 std::string name;
                 // The expected part is 80 whole characters, which is 160 bytes. A cut after 80
                 // bytes would show only 40 of them.
                 for (int i = 0; i < 80; ++i) name += "\xc4\x41";
                 return name;
             }() +
             "...' (180 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            FormFile::Parse(c.text, "t.frm", {c.codePage});
            ADD_FAILURE() << "accepted";
        } catch (const formfile::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// Index values need to be unique within a control array but not sorted or without gaps. Here 7, 3
// and 0 come in that order, the first inside a frame and the others directly on the form.
TEST(FormRead, MenusAndArraysAcceptedAsVbWritesThem) {
    // Members in descending order, with gaps, spread over containers: all fine.
    FormFile form = FormFile::Parse(
        "Begin VB.Form F\n"
        "   Begin VB.Frame fr\n      Begin VB.Label L\n         Index = 7\n      End\n   End\n"
        "   Begin VB.Label L\n      Index = 3\n   End\n"
        "   Begin VB.Label L\n      Index = 0\n   End\n"
        "End\n",
        "t.frm");
    EXPECT_EQ(form.FindControl("L")->Index(), 7);  // first in file order
    // Asking for Index 0 must give the last member and not the first in the file, so 0 counts as a
    // real Index and not as none given.
    EXPECT_EQ(form.FindControl("L", 0)->Index(), 0);
    // No member has Index 5, which lies in the gap between 3 and 7. The lookup gives null rather
    // than a neighbouring member.
    EXPECT_EQ(form.FindControl("L", 5), nullptr);
}

}  // namespace

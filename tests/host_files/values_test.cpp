// Property values between file text and the designer's Variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/files/form_document.h"

using formfile::ValueKind;
using host::files::FormatValue;
using host::files::ValueOf;
using platform::Variant;
using platform::VarType;

namespace {

TEST(Values, FileTextBecomesTypedValues) {
    struct Case {
        const char* line;
        VarType type;
        const char* text;
    } cases[] = {
        {"Left = -75000", VarType::Long, "-75000"},
        {"Enabled = -1  'True", VarType::Long, "-1"},
        {"Big = 4294967296", VarType::String, "4294967296"},  // beyond 32 bits: its text
        {"Caption = \"Say \"\"Hi\"\"\"", VarType::String, "Say \"Hi\""},
        {"Icon = \"Form1.frx\":0000", VarType::String, "\"Form1.frx\":0000"},
        {"BackColor = &H8000000F&", VarType::String, "&H8000000F&"},
        {"Size = 8,25", VarType::String, "8,25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto file = formfile::FormFile::Parse(std::string("Begin VB.Form F\n") + c.line + "\nEnd\n",
                                              "t.frm");
        Variant v = ValueOf(*file.Root().Children()[0]);
        EXPECT_EQ(v.Type(), c.type);
        EXPECT_EQ(v.ToString(), c.text);
    }
}

TEST(Values, DesignerValuesWrittenInTheLinesOwnForm) {
    struct Case {
        const char* what;
        Variant value;
        ValueKind kind;  // of the line written over; Empty for a new line
        const char* text;
        const char* comment;
    } cases[] = {
        {"Boolean", Variant(true), ValueKind::Integer, "-1", "True"},
        {"Boolean false", Variant(false), ValueKind::Empty, "0", "False"},
        {"Long", Variant(std::int32_t{-75000}), ValueKind::Integer, "-75000", ""},
        {"Integer", Variant(std::int16_t{3}), ValueKind::Empty, "3", ""},
        {"string on a new line", Variant("a \"b\""), ValueKind::Empty, "\"a \"\"b\"\"\"", ""},
        {"digits on a string line stay a string", Variant("12"), ValueKind::String, "\"12\"", ""},
        {"colour on a colour line", Variant("&H000000FF&"), ValueKind::Hex, "&H000000FF&", ""},
        {"text over an .frx caption", Variant("Done!"), ValueKind::FrxReference, "\"Done!\"", ""},
        {"an .frx reference kept", Variant("$\"F.frx\":0010"), ValueKind::FrxReference,
         "$\"F.frx\":0010", ""},
        {"text over a number", Variant("abc"), ValueKind::Integer, "\"abc\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto written = FormatValue(c.value, c.kind);
        EXPECT_EQ(written.text, c.text);
        EXPECT_EQ(written.comment, c.comment);
    }
}

}  // namespace

namespace {

// Each control of the designer built from a form, with its index and values; or the error
// that refused the form.
std::vector<std::string> Describe(const std::string& text,
                                  const host::files::OpenOptions& options = {}) {
    std::unique_ptr<host::files::FormDocument> doc;
    try {
        doc = host::files::FormDocument::FromBytes(text, "frmA.frm", options);
    } catch (const formfile::Error& e) {
        return {std::string("error: ") + e.what()};
    }
    std::vector<std::string> out;
    doc->GetDesigner()->ForEachControl([&](const host::ControlNode& control, int) {
        std::vector<std::string> values;
        for (const auto& info : control.PropertyInfos())
            if (!info.derived)
                values.push_back(std::string(info.name) + "=" + info.value.ToString());
        std::sort(values.begin(), values.end());
        std::string line = control.ControlName();
        if (control.ArrayIndex()) line += "(" + std::to_string(*control.ArrayIndex()) + ")";
        if (control.Parent()) line += " in " + control.Parent()->ControlName();
        for (const auto& v : values) line += " " + v;
        out.push_back(line);
    });
    return out;
}

// The reader hands a form's lines to the designer's build as it reads them, unless a block has
// a property line after a control it holds; then the build reads the controls' lines itself.
// Both must give the same controls with the same values.
TEST(Values, ControlsHoldTheSameWhetherTheirLinesWereHandedOverOrNot) {
    const std::string inOrder =
        "VERSION 5.00\r\n"
        "Begin VB.Form frmA \r\n"
        "   Caption         =   \"Form\"\r\n"
        "   Begin VB.Frame fra \r\n"
        "      Caption         =   \"Frame\"\r\n"
        "      TabIndex        =   2\r\n"
        "      Begin VB.OptionButton opt \r\n"
        "         Caption         =   \"One\"\r\n"
        "         Index           =   3\r\n"
        "         Value           =   -1  'True\r\n"
        "      End\r\n"
        "   End\r\n"
        "End\r\n";
    std::string late = inOrder;
    const std::string tabIndex = "      TabIndex        =   2\r\n";
    late.erase(late.find(tabIndex), tabIndex.size());
    late.insert(late.find("   End\r\nEnd"), tabIndex);

    const std::vector<std::string> handed = Describe(inOrder);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_NE(handed[0].find(" TabIndex=2"), std::string::npos) << handed[0];
    EXPECT_EQ(handed[1].rfind("opt(3) in fra ", 0), 0u) << handed[1];
    EXPECT_EQ(Describe(late), handed);
}

// The designer is built from the controls as the reader reads them. Whatever the form holds,
// that must give what a build after the read gives: the same controls, or the same error, the
// reader's coming first even when the designer refused a control before it.
TEST(Values, ABuildAsTheFormIsReadGivesWhatABuildAfterItGives) {
    // Frames of buttons, enough lines for the reader to hand them over in many batches.
    auto form = [](const std::function<void(int frame, std::string&)>& frameEnd) {
        std::string text = "VERSION 5.00\r\nBegin VB.Form frmBig \r\n   Caption = \"Big\"\r\n";
        for (int f = 0; f < 400; ++f) {
            text += "   Begin VB.Frame fra" + std::to_string(f) + " \r\n";
            text += "      Caption = \"Frame " + std::to_string(f) + "\"\r\n";
            text += "      BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851} \r\n";
            text += "         Name = \"Arial\"\r\n";
            text += "      EndProperty\r\n";
            text += "      TabIndex = " + std::to_string(f) + "\r\n";
            for (int b = 0; b < 8; ++b) {
                text += "      Begin VB.CommandButton cmd \r\n";
                text += "         Caption = \"Button " + std::to_string(b) + "\"\r\n";
                text += "         Index = " + std::to_string(f * 8 + b) + "\r\n";
                text += "         Left = " + std::to_string(120 * b) + "\r\n";
                text += "         Top = 240\r\n";
                text += "         Width = 1200\r\n";
                text += "      End\r\n";
            }
            frameEnd(f, text);
            text += "   End\r\n";
        }
        return text + "End\r\nAttribute VB_Name = \"frmBig\"\r\n";
    };
    auto rename = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string whole = form([](int, std::string&) {});
    // A frame named as an earlier one, which is no array: the designer refuses it.
    const std::string refused = rename(whole, "Begin VB.Frame fra300 ", "Begin VB.Frame fra10 ");
    struct Case {
        const char* what;
        std::string text;
        std::string expected;  // the first line described, or the start of the error
    } cases[] = {
        {"a whole form", whole, "fra0 Caption=Frame 0 Enabled=True"},
        {"a control refused", refused, "error: frmA.frm:"},
        {"a control refused, and a line the reader refuses after it",
         rename(refused, "Caption = \"Frame 390\"", "Caption \"Frame 390\""), "error: frmA.frm:"},
        {"a line the reader refuses early", rename(whole, "Top = 240", "Top 240"),
         "error: frmA.frm:14: expected '=' after property name 'Top'"},
        {"an Index given twice, found at the end of the read",
         rename(whole, "Index = 3199", "Index = 3"), "error: frmA.frm:"},
        {"a frame's line after its buttons, late in the form: every control reads its own",
         form([](int f, std::string& text) {
             if (f == 350) text += "      Tag = \"late\"\r\n";
         }),
         "fra0 Caption=Frame 0 Enabled=True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> built = Describe(c.text);
        ASSERT_FALSE(built.empty());
        EXPECT_EQ(built[0].substr(0, c.expected.size()), c.expected) << built[0];
    }
    // The errors are each the one their form is about.
    EXPECT_NE(Describe(refused)[0].find(": control 'fra10' refused: "), std::string::npos);
    EXPECT_EQ(Describe(cases[2].text)[0].find("refused"), std::string::npos);
    EXPECT_NE(Describe(cases[4].text)[0].find("already has Index 3"), std::string::npos);
    // The form's late line was read like the others.
    std::vector<std::string> late = Describe(cases[5].text);
    auto frame = std::find_if(late.begin(), late.end(), [](const std::string& line) {
        return line.rfind("fra350 ", 0) == 0;
    });
    ASSERT_NE(frame, late.end());
    ASSERT_NE(frame->find(" Tag=late "), std::string::npos) << *frame;
    // Read by each control from its own lines, the form holds what the lines handed over
    // gave, but for that line.
    frame->erase(frame->find(" Tag=late"), 9);
    EXPECT_EQ(late, Describe(whole));
}

}  // namespace

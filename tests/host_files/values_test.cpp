// Property values between file text and the designer's Variants.
#include <gtest/gtest.h>

#include <algorithm>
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

    auto describe = [](const std::string& text) {
        auto doc = host::files::FormDocument::FromBytes(text, "frmA.frm");
        std::vector<std::string> out;
        doc->GetDesigner()->ForEachControl([&](const host::ControlNode& control, int) {
            std::vector<std::string> values;
            for (const auto& info : control.PropertyInfos())
                if (!info.derived)
                    values.push_back(std::string(info.name) + "=" + info.value.ToString());
            std::sort(values.begin(), values.end());
            std::string line = control.ControlName();
            if (control.ArrayIndex()) line += "(" + std::to_string(*control.ArrayIndex()) + ")";
            for (const auto& v : values) line += " " + v;
            out.push_back(line);
        });
        return out;
    };
    const std::vector<std::string> handed = describe(inOrder);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_NE(handed[0].find(" TabIndex=2"), std::string::npos) << handed[0];
    EXPECT_EQ(handed[1].rfind("opt(3) ", 0), 0u) << handed[1];
    EXPECT_EQ(describe(late), handed);
}

}  // namespace

// Property values between file text and the designer's Variants.
#include <gtest/gtest.h>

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

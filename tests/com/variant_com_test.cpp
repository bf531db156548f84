// Values and errors across the COM boundary.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "com/variant_com.h"
#include "platform/object.h"

using com::VariantHolder;
using platform::Variant;
using platform::VarType;

namespace {

// Runs f and gives the number of the VbError it raises, or 0 if it returns normally. Other
// exceptions are not caught and fail the test.
int ErrorOf(auto&& f) {
    try {
        f();
    } catch (const platform::VbError& e) {
        return e.Number();
    }
    return 0;
}

TEST(VariantCom, EverySubtypeGoesOutAsItsVariantTypeAndComesBackTheSame) {
    // The two integers sit at the limits of their types, -32768 for 16 bits and 2147483647 for 32,
    // so a conversion that narrows or widens them shows up as another type or value.
    struct Case {
        Variant value;
        VARTYPE type;
    } cases[] = {
        {Variant(), VT_EMPTY},
        {Variant(std::int16_t{-32768}), VT_I2},
        {Variant(std::int32_t{2147483647}), VT_I4},
        {Variant(-1.5), VT_R8},
        {Variant(true), VT_BOOL},
        {Variant(false), VT_BOOL},
        {Variant("Page 3"), VT_BSTR},
        {Variant(""), VT_BSTR},
        {Variant::Nothing(), VT_DISPATCH},
    };
    for (const auto& c : cases) {
        VariantHolder out;
        com::ToVariant(c.value, &out.v);
        EXPECT_EQ(V_VT(&out.v), c.type) << static_cast<int>(c.value.Type());
        Variant back = com::FromVariant(out.v);
        ASSERT_EQ(back.Type(), c.value.Type());
        // For an object, here Nothing, the check of the type above is the whole comparison.
        if (!c.value.IsObject()) {
            EXPECT_TRUE(back == c.value) << c.value.ToString();
        }
    }
}

TEST(VariantCom, BooleansAreMinusOneAndZero) {
    VariantHolder yes, no;
    com::ToVariant(Variant(true), &yes.v);
    com::ToVariant(Variant(false), &no.v);
    // VB's Not works on bits: Not -1 is 0, but Not 1 is -2, which is still true. So True has to go
    // out with all bits set.
    EXPECT_EQ(V_BOOL(&yes.v), -1);
    EXPECT_EQ(V_BOOL(&no.v), 0);
    // Any non-zero VARIANT_BOOL is True, as VB reads it.
    VARIANT odd;
    VariantInit(&odd);
    V_VT(&odd) = VT_BOOL;
    V_BOOL(&odd) = 1;
    EXPECT_TRUE(com::FromVariant(odd).ToBool());
}

TEST(VariantCom, TextGoesThroughTheAnsiCodePage) {
    // The bytes a Variant holds are in the ANSI code page: E9 is e-acute in 1252.
    const std::string bytes = "caf\xE9";
    BSTR wide = com::ToBstr(bytes);
    // SysStringLen counts characters, not bytes: four bytes of text become four wide characters.
    ASSERT_EQ(SysStringLen(wide), 4u);
    // Under another code page the byte E9 may be a different character, so the exact letter is
    // checked just for 1252.
    if (GetACP() == 1252) {
        EXPECT_EQ(wide[3], L'\u00E9');
    }
    EXPECT_EQ(com::FromBstr(wide), bytes);
    SysFreeString(wide);
    // By COM convention a null BSTR is an empty string.
    EXPECT_EQ(com::FromBstr(nullptr), "");
}

TEST(VariantCom, OtherNumericTypesBecomeLongOrDouble) {
    // The value, not just the type, decides where an unsigned number goes: 65535 is past an
    // Integer's 32767 and becomes Long. 4000000000 is past a Long's 2147483647 and becomes Double,
    // while 7 of the same VT_UI4 stays Long. Currency is an integer scaled by 10000, so 25000
    // reads as 2.5.
    struct Case {
        VARTYPE type;
        void (*set)(VARIANT&);
        VarType expected;
        double value;
    } cases[] = {
        {VT_UI1, [](VARIANT& v) { V_UI1(&v) = 200; }, VarType::Integer, 200},
        {VT_UI2, [](VARIANT& v) { V_UI2(&v) = 65535; }, VarType::Long, 65535},
        {VT_UI4, [](VARIANT& v) { V_UI4(&v) = 4000000000u; }, VarType::Double, 4000000000.0},
        {VT_UI4, [](VARIANT& v) { V_UI4(&v) = 7; }, VarType::Long, 7},
        {VT_R4, [](VARIANT& v) { V_R4(&v) = 0.5f; }, VarType::Double, 0.5},
        {VT_CY, [](VARIANT& v) { V_CY(&v).int64 = 25000; }, VarType::Double, 2.5},
    };
    for (const auto& c : cases) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = c.type;
        // The tag is already set, so the function has just the matching member of the union to
        // fill in.
        c.set(v);
        Variant in = com::FromVariant(v);
        EXPECT_EQ(in.Type(), c.expected) << c.type;
        EXPECT_DOUBLE_EQ(in.ToDouble(), c.value) << c.type;
    }
}

TEST(VariantCom, MissingArgumentsAreEmptyAndNullIsATypeMismatch) {
    VARIANT missing;
    VariantInit(&missing);
    V_VT(&missing) = VT_ERROR;
    V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
    EXPECT_TRUE(com::FromVariant(missing).IsEmpty());

    VariantHolder omitted;
    // ToArgument differs from ToVariant for an Empty value: it goes out as the error value that
    // marks an omitted optional argument, where ToVariant gives VT_EMPTY.
    com::ToArgument(Variant(), &omitted.v);
    EXPECT_EQ(V_VT(&omitted.v), VT_ERROR);
    EXPECT_EQ(V_ERROR(&omitted.v), DISP_E_PARAMNOTFOUND);

    VARIANT null;
    VariantInit(&null);
    V_VT(&null) = VT_NULL;
    // Null has no counterpart among the platform's subtypes, so it raises error 13 and is not
    // quietly turned into Empty.
    EXPECT_EQ(ErrorOf([&] { com::FromVariant(null); }), platform::kErrTypeMismatch);
    V_VT(&null) = VT_ERROR;
    V_ERROR(&null) = E_FAIL;  // an error value other than "missing" is no Variant of ours
    EXPECT_EQ(ErrorOf([&] { com::FromVariant(null); }), platform::kErrTypeMismatch);
}

TEST(VariantCom, ByReferenceArgumentsAreReadThroughAndWrittenBack) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    LONG number = 5;
    BSTR text = com::ToBstr("old");
    VariantHolder inner;
    com::ToVariant(Variant(1.5), &inner.v);

    // These variants only point at the locals above and own nothing, so they are not cleared. The
    // strings and the inner variant are cleaned up through the locals themselves.
    VARIANT refs[4];
    for (auto& r : refs) VariantInit(&r);
    V_VT(&refs[0]) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&refs[0]) = &flag;
    V_VT(&refs[1]) = VT_I4 | VT_BYREF;
    V_I4REF(&refs[1]) = &number;
    V_VT(&refs[2]) = VT_BSTR | VT_BYREF;
    V_BSTRREF(&refs[2]) = &text;
    // A reference to a whole VARIANT does not fix the type of what is stored: the Double 1.5 can
    // be replaced by text, which the check on inner further down confirms.
    V_VT(&refs[3]) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&refs[3]) = &inner.v;

    EXPECT_FALSE(com::FromVariant(refs[0]).ToBool());
    EXPECT_EQ(com::FromVariant(refs[1]).ToLong(), 5);
    EXPECT_EQ(com::FromVariant(refs[2]).ToString(), "old");
    EXPECT_EQ(com::FromVariant(refs[3]).ToDouble(), 1.5);

    com::WriteBack(Variant(true), &refs[0]);
    com::WriteBack(Variant("42"), &refs[1]);  // converted to the target's type, as VB does
    // The BSTR that text points to is replaced, so the SysFreeString below frees the new string
    // and not the one allocated at the start.
    com::WriteBack(Variant("new"), &refs[2]);
    com::WriteBack(Variant("now text"), &refs[3]);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(com::FromBstr(text), "new");
    EXPECT_EQ(V_VT(&inner.v), VT_BSTR);
    EXPECT_EQ(com::FromBstr(V_BSTR(&inner.v)), "now text");
    // From here on refs[2] refers to a freed string, so the last check uses refs[1] alone.
    SysFreeString(text);

    // A value that does not fit the target raises, as a ByRef conversion does in VB.
    EXPECT_EQ(ErrorOf([&] { com::WriteBack(Variant("x"), &refs[1]); }), platform::kErrTypeMismatch);
}

TEST(VariantCom, VbErrorsTravelAsDispatchExceptions) {
    EXCEPINFO info{};
    HRESULT hr = com::ReportError(platform::VbError(380, "Invalid property value"), &info);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    // The number is carried in the low word below 0x800A: 380 is 0x17C.
    EXPECT_EQ(static_cast<std::uint32_t>(info.scode), 0x800A017Cu);
    EXPECT_EQ(com::FromBstr(info.bstrDescription), "Invalid property value");

    // ErrorOfCall takes over the strings in info, so the caller must not free the description
    // afterwards.
    platform::VbError back = com::ErrorOfCall(hr, info);
    EXPECT_EQ(back.Number(), 380);
    EXPECT_EQ(back.Description(), "Invalid property value");
    EXPECT_EQ(info.bstrDescription, nullptr);  // freed and cleared
}

TEST(VariantCom, FailuresOfACallMapToVbNumbers) {
    // The number comes from wCode when that is set, else from an scode of the 0x800A form:
    // 0x800A005B ends in 0x5B, which is 91. Another scode such as E_FAIL becomes the Automation
    // error but keeps its description. Without a description the standard text for the number is
    // used. A plain HRESULT with no VB counterpart gives 440, with its code in the text.
    struct Case {
        HRESULT hr;
        WORD wCode;
        SCODE scode;
        const char* description;
        std::int32_t number;
        std::string text;
    } cases[] = {
        // A server that sets wCode instead of the scode, without a description.
        {DISP_E_EXCEPTION, 9, 0, nullptr, 9, "Subscript out of range"},
        {DISP_E_EXCEPTION, 0, static_cast<SCODE>(0x800A005Bu), "gone", 91, "gone"},
        {DISP_E_EXCEPTION, 0, E_FAIL, "odd", platform::kErrAutomation, "odd"},
        {DISP_E_UNKNOWNNAME, 0, 0, nullptr, 438, "Object doesn't support this property or method"},
        {DISP_E_MEMBERNOTFOUND, 0, 0, nullptr, 438,
         "Object doesn't support this property or method"},
        {DISP_E_TYPEMISMATCH, 0, 0, nullptr, 13, "Type mismatch"},
        {DISP_E_BADPARAMCOUNT, 0, 0, nullptr, 450,
         "Wrong number of arguments or invalid property assignment"},
        {E_NOINTERFACE, 0, 0, nullptr, 440, "Automation error (0x80004002)"},
    };
    for (const auto& c : cases) {
        EXCEPINFO info{};
        info.wCode = c.wCode;
        info.scode = c.scode;
        // Allocated for ErrorOfCall to free, which is why the loop has no SysFreeString.
        if (c.description) info.bstrDescription = com::ToBstr(c.description);
        platform::VbError e = com::ErrorOfCall(c.hr, info);
        EXPECT_EQ(e.Number(), c.number) << std::hex << c.hr;
        EXPECT_EQ(e.Description(), c.text) << std::hex << c.hr;
    }
}

}  // namespace

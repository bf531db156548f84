/*
 * Pins down how Variant converts and compares values the way VB does, then how Guid parses text
 * and which errors Object raises. Failing calls go through ErrorOf, which turns a raised VbError
 * into its number so that it can be compared in one line.
 */
#include <gtest/gtest.h>

#include "platform/module.h"
#include "platform/object.h"

using platform::Variant;
using platform::VbError;

namespace {

// Returns 0 when nothing is raised, so a call that wrongly succeeds shows up as 0 against the
// expected number. Exceptions other than VbError pass through.
int ErrorOf(auto&& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e.Number();
    }
    return 0;
}

TEST(Variant, ToLongFollowsVbConversions) {
    struct Case {
        Variant v;
        std::int32_t expected;
    } cases[] = {
        {Variant(), 0},
        {Variant(true), -1},
        {Variant(false), 0},
        {Variant(std::int16_t{-7}), -7},
        {Variant(2.5), 2},  // ties round to even
        {Variant(3.5), 4},
        {Variant(-2.5), -2},
        {Variant(" 42 "), 42},
        {Variant("&H10"), 16},
        {Variant("&HFFFF"), -1},  // a four-digit literal is an Integer
        {Variant("&H0000FFFF&"), 65535},
        {Variant("&HFFFFFFFF&"), -1},
        {Variant("-1"), -1},
        {Variant("1E3"), 1000},
        {Variant(2147483647.0), 2147483647},
        {Variant(-2147483648.0), -2147483647 - 1},
    };
    for (const auto& c : cases) {
        // ToString raises 13 on an object, so the trace must not call it for one.
        SCOPED_TRACE(c.v.IsObject() ? "object" : c.v.ToString());
        EXPECT_EQ(c.v.ToLong(), c.expected);
    }
}

TEST(Variant, ToLongRaisesOverflowAndTypeMismatch) {
    // One past the largest Long, 2147483647; likewise 40000 below is past the Integer limit of
    // 32767.
    EXPECT_EQ(ErrorOf([] { Variant(2147483648.0).ToLong(); }), 6);
    EXPECT_EQ(ErrorOf([] { Variant("99999999999").ToLong(); }), 6);
    EXPECT_EQ(ErrorOf([] { Variant(40000).ToInteger(); }), 6);
    EXPECT_EQ(ErrorOf([] { Variant("abc").ToLong(); }), 13);
    EXPECT_EQ(ErrorOf([] { Variant("").ToLong(); }), 13);
    // C's strtod accepts "inf" and "0x10", so these two guard against a conversion that merely
    // relies on it.
    EXPECT_EQ(ErrorOf([] { Variant("inf").ToLong(); }), 13);
    EXPECT_EQ(ErrorOf([] { Variant("0x10").ToLong(); }), 13);
    EXPECT_EQ(ErrorOf([] { Variant::Nothing().ToLong(); }), 13);
}

TEST(Variant, ToStringAndComparison) {
    EXPECT_EQ(Variant(true).ToString(), "True");
    EXPECT_EQ(Variant(-3).ToString(), "-3");
    EXPECT_EQ(Variant(1.5).ToString(), "1.5");
    EXPECT_EQ(Variant(4.0).ToString(), "4");
    EXPECT_EQ(Variant().ToString(), "");
    EXPECT_EQ(ErrorOf([] { Variant::Nothing().ToString(); }), 13);

    EXPECT_TRUE(Variant(std::int16_t{5}) == Variant(5.0));
    EXPECT_TRUE(Variant("5") == Variant(5));           // numeric text against a number
    EXPECT_FALSE(Variant("Page") == Variant("page"));  // binary text comparison
    EXPECT_TRUE(Variant("") == Variant());
    EXPECT_EQ(Variant::Compare(Variant(-1), Variant(0)), -1);
    // Compared as numbers, 10 is above 9; as text, "10" would sort before "9".
    EXPECT_EQ(Variant::Compare(Variant(10), Variant("9")), 1);
    EXPECT_EQ(ErrorOf([] { (void)(Variant("x") == Variant(1)); }), 13);
}

TEST(Guid, RoundTripsThroughText) {
    auto g = platform::Guid::Parse("{0a1B2c3D-4e5F-6789-ABCD-ef0123456789}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ToString(), "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}");
    EXPECT_EQ(platform::Guid::Parse(g->ToString()), g);
    // The last group is one digit short here, and the next text ends in G, which is no hex digit.
    EXPECT_FALSE(platform::Guid::Parse("{0A1B2C3D-4E5F-6789-ABCD-EF012345678}"));
    EXPECT_FALSE(platform::Guid::Parse("0A1B2C3D-4E5F-6789-ABCD-EF012345678G"));
}

TEST(Object, UnknownMemberRaises438) {
    auto o = std::make_shared<platform::Object>();
    EXPECT_EQ(ErrorOf([&] { o->Invoke("Anything", platform::CallKind::Method, {}); }), 438);
    EXPECT_EQ(ErrorOf([&] { platform::QueryInterface<platform::Object>(nullptr); }), 91);
}

}  // namespace

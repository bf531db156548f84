// Name comparison as VB compares identifiers: ASCII letters without case, and under a
// double-byte code page the second byte of a character never folded.
#include <gtest/gtest.h>

#include <string>

#include "platform/object.h"
#include "platform/services.h"
#include "support/fake_services.h"

namespace {

using testing_support::ScopedAnsiCodePage;

TEST(AnsiCodePage, LeadBytesOfEachDoubleByteCodePage) {
    struct Case {
        int codePage;
        unsigned char byte;
        bool lead;
    } cases[] = {
        {932, 0x80, false},  {932, 0x81, true},  {932, 0x9F, true}, {932, 0xA0, false},
        {932, 0xDF, false},  {932, 0xE0, true},  {932, 0xFC, true}, {932, 0xFD, false},
        {936, 0x80, false},  {936, 0x81, true},  {936, 0xC9, true}, {936, 0xFE, true},
        {936, 0xFF, false},  {949, 0x81, true},  {949, 0xFE, true}, {949, 0xFF, false},
        {950, 0x80, false},  {950, 0xA4, true},  {950, 0xFE, true}, {1252, 0x81, false},
        {1252, 0xE0, false}, {874, 0xA1, false}, {932, 'A', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " byte " + std::to_string(c.byte));
        EXPECT_EQ(platform::IsLeadByte(c.codePage, c.byte), c.lead);
    }
}

TEST(AnsiCodePage, IsWindows1252UntilSetAndThenWhatWasSet) {
    EXPECT_EQ(platform::AnsiCodePage(), 1252);
    {
        ScopedAnsiCodePage japanese(932);
        EXPECT_EQ(platform::AnsiCodePage(), 932);
    }
    EXPECT_EQ(platform::AnsiCodePage(), 1252);
}

TEST(EqualsNoCase, FoldsNoTrailByteUnderADoubleByteCodePage) {
    struct Case {
        int codePage;
        std::string a, b;
        bool equal;
    } cases[] = {
        // Bytes above 127 in octal, so that a letter can follow: \203 is 0x83.
        {1252, "Pages", "pAGES", true},
        {1252, "Pages", "Page", false},
        {1252, "\311A", "\311a", true},  // a Latin letter, then an ASCII one
        {1252, "\203A", "\203a", true},  // no lead bytes in a single-byte page
        {874, "\241A", "\241a", true},
        {932, "\203A", "\203a", false},   // two katakana
        {932, "\203Ab", "\203AB", true},  // letters after the character still fold
        {932, "x\203A", "X\203a", false},
        {932, "\340A", "\340a", false},  // the second lead range
        {932, "\311A", "\311a", true},   // a half-width katakana is one byte
        {932, "\375A", "\375a", true},   // past the lead ranges
        // 0x83 0x83 is one character: the A after it is a letter again.
        {932, "\203\203A", "\203\203a", true},
        {932, "ab\203", "AB\203", true},  // a lead byte at the end has no trail to spare
        {932, "\203A", "\203", false},
        {936, "\311A", "\311a", false},
        {936, "\311Ab", "\311AB", true},
        {949, "\376A", "\376a", false},
        {949, "\377A", "\377a", true},
        {950, "\201A", "\201a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + ": '" + c.a + "' vs '" + c.b + "'");
        ScopedAnsiCodePage codePage(c.codePage);
        EXPECT_EQ(platform::EqualsNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(platform::EqualsNoCase(c.b, c.a), c.equal);
    }
}

}  // namespace

// Decoding file text for display and encoding typed text for the designer, per code page.
#include <gtest/gtest.h>

#include "host/files/text_codec.h"

namespace {

using formfile::CodePage;
using host::files::DecodeText;
using host::files::EncodeText;

// Decoding still yields text for bytes the page cannot read: an undefined byte, or a lead byte
// with nothing after it, comes out as a visible four-character escape. The three bytes of "a\x81z"
// thus become six characters, and the z after the bad byte is kept.
TEST(TextCodec, DecodesEachCodePageAndEscapesWhatItDoesNotDefine) {
    struct Case {
        CodePage codePage;
        std::string bytes;
        std::string utf8;
    };
    // A hex escape in C++ takes every hex digit that follows it, so the literal is split before
    // the letter e; joined up, \xDF and e would be read as a single escape.
    const Case cases[] = {
        {CodePage::Windows1252,
         "Gr\xF6\xDF"
         "e \x80",
         "Gr\u00F6\u00DFe \u20AC"},
        {CodePage::Windows1252, "a\x81z", "a\\x81z"},  // undefined in 1252
        {CodePage::Japanese, "\x83\x79\x81\x5B\x83\x57", "\u30DA\u30FC\u30B8"},
        // A trail byte that looks like a backslash stays with its lead byte.
        {CodePage::Japanese, "\x95\x5C", "\u8868"},
        {CodePage::Japanese, "x\x82", "x\\x82"},  // a lead byte without its trail byte
        {CodePage::Korean, "\xC6\xE4\xC0\xCC\xC1\xF6", "\uD398\uC774\uC9C0"},
        {CodePage::ChineseSimplified, "\xD2\xB3", "\u9875"},
        {CodePage::ChineseTraditional, "\xAD\xB6", "\u9801"},
        {CodePage::Thai, "\xCB\xB9\xE9\xD2", "\u0E2B\u0E19\u0E49\u0E32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.codePage));
        EXPECT_EQ(DecodeText(c.bytes, c.codePage), c.utf8);
    }
}

TEST(TextCodec, EncodesTypedTextBackAndRefusesWhatThePageCannotHold) {
    struct Case {
        CodePage codePage;
        std::string utf8;
        // Empty means the whole text is refused: "bad \xC3" yields no bytes at all, not the four
        // characters before the cut.
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {CodePage::Windows1252, "Stra\u00DFe \u20AC",
         std::string("Stra\xDF"
                     "e \x80")},
        {CodePage::Japanese, "\u8868 1", std::string("\x95\x5C 1")},
        {CodePage::Windows1252, "\u8868", std::nullopt},
        {CodePage::Windows1252, "bad \xC3", std::nullopt},  // cut UTF-8
        {CodePage::Korean, "plain", std::string("plain")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(EncodeText(c.utf8, c.codePage), c.bytes);
        // Refused cases have no bytes to decode, and dereferencing the empty optional would be
        // undefined behaviour.
        if (c.bytes) {
            EXPECT_EQ(DecodeText(*c.bytes, c.codePage), c.utf8);
        }
    }
}

// The single-byte pages of Central and Eastern Europe, Greek, Turkish, Hebrew, Arabic,
// Baltic and Vietnamese, each with letters of its own, both ways through the system's tables.
TEST(TextCodec, EveryWindowsAnsiPageRoundTripsItsOwnLetters) {
    struct Case {
        CodePage codePage;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {CodePage::CentralEuropean,
         "\xA3\xF3"
         "d\x9F \x8D\x9E",
         "\u0141\u00F3d\u017A \u0164\u017E"},
        {CodePage::Cyrillic, "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8",
         "\u041F\u0440\u0438\u0432\u0435\u0442 \u0401\u0451"},
        {CodePage::Greek, "\xD9\xEC\xDD\xE3\xE1 \xA2\xC0\xE0\xDB",
         "\u03A9\u03BC\u03AD\u03B3\u03B1 \u0386\u0390\u03B0\u03AB"},
        {CodePage::Turkish, "\xDE\xF0\xDD\xFD", "\u015E\u011F\u0130\u0131"},
        {CodePage::Hebrew, "\xF9\xEC\xE5\xED \xA4", "\u05E9\u05DC\u05D5\u05DD \u20AA"},
        {CodePage::Arabic, "\xD3\xE1\xC7\xE3 \x98", "\u0633\u0644\u0627\u0645 \u06A9"},
        {CodePage::Baltic, "\xC0\xE8\xEB\xF8", "\u0104\u010D\u0117\u0173"},
        // glibc's CP1258 holds a base letter back for a combining accent that may follow.
        {CodePage::Vietnamese, "\xC3\xF0\xF5\xFD \xFE", "\u0102\u0111\u01A1\u01B0 \u20AB"},
        {CodePage::Vietnamese, "\xC3", "\u0102"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.codePage));
        EXPECT_EQ(DecodeText(c.bytes, c.codePage), c.utf8);
        EXPECT_EQ(EncodeText(c.utf8, c.codePage), c.bytes);
        // Another page's letters have no code here, and a byte the page leaves out is escaped.
        EXPECT_EQ(EncodeText("\u30DA", c.codePage), std::nullopt);
    }
    EXPECT_EQ(DecodeText("a\xAAz", CodePage::Greek), "a\\xAAz");
    EXPECT_EQ(EncodeText("\u0416", CodePage::CentralEuropean), std::nullopt);  // Cyrillic
}

TEST(TextCodec, KnowsEveryCodePageByNumber) {
    for (int number :
         {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950}) {
        ASSERT_NE(host::files::CodePageOf(number), std::nullopt) << number;
        EXPECT_FALSE(host::files::CodePageName(*host::files::CodePageOf(number)).empty());
    }
    for (CodePage cp : host::files::KnownCodePages())
        EXPECT_EQ(host::files::CodePageOf(static_cast<int>(cp)), cp);
    EXPECT_EQ(host::files::KnownCodePages().front(), CodePage::Windows1252);
    EXPECT_EQ(host::files::CodePageOf(65001), std::nullopt);
    EXPECT_EQ(host::files::CodePageOf(0), std::nullopt);
}

}  // namespace

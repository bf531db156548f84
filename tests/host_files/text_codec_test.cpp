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

TEST(TextCodec, KnowsTheSixCodePagesByNumber) {
    for (CodePage cp : host::files::KnownCodePages())
        EXPECT_EQ(host::files::CodePageOf(static_cast<int>(cp)), cp);
    EXPECT_EQ(host::files::KnownCodePages().front(), CodePage::Windows1252);
    // A number outside the list gives an empty optional, not a default page.
    EXPECT_EQ(host::files::CodePageOf(65001), std::nullopt);
    EXPECT_EQ(host::files::CodePageOf(0), std::nullopt);
}

}  // namespace

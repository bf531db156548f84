// The command's own pieces: button names, display of file bytes, message box answers, the
// error report, the text toolbar.
#include <sstream>

#include <gtest/gtest.h>

#include "cli/buttons.h"
#include "cli/display.h"
#include "cli/message_boxes.h"
#include "cli/toolbar.h"

namespace cli {
namespace {

// A button can be given by index, short name or full command text, in either case and with spaces
// around it.
TEST(Buttons, IndexesNamesAndCommandTexts) {
    // Matches must be complete: "aft" and "New Page" begin valid names but resolve to nothing, and
    // "08" is refused although its value would be 8. The valid indexes run from 0 to 8.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},
        {"8", 8},
        {"first", 0},
        {"Back", 1},
        {"FORWARD", 2},
        {"last", 3},
        {"end", 4},
        {"beginning", 5},
        {"delete", 6},
        {"before", 7},
        {"after", 8},
        {"First Page", 0},
        {"move page towards beginning", 5},
        {"New Page After Current", 8},
        {" after ", 8},
        {"9", std::nullopt},
        {"-1", std::nullopt},
        {"08", std::nullopt},
        {"", std::nullopt},
        {"New Page", std::nullopt},
        {"aft", std::nullopt},
    };
    for (const auto& [text, index] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ResolveButton(text), index);
    }
}

TEST(Display, DecodesTheCodePageAndEscapesControls) {
    using formfile::CodePage;
    // Some literals are split before an "e" because a hex escape takes as many hex digits as
    // follow: "\xdfe" would be one escape, not a byte and a letter. Shown text is UTF-8, so the
    // byte 80 of Windows-1252 comes out as the three bytes E2 82 AC.
    const struct {
        std::string bytes;
        CodePage codePage;
        std::string shown;
    } cases[] = {
        {"Caption", CodePage::Windows1252, "Caption"},
        {"Gr\xfc\xdf"
         "e \x80 \x93q\x94",
         CodePage::Windows1252,
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d"},
        {"a\x81z", CodePage::Windows1252, "a\\x81z"},  // undefined in 1252
        {"two\r\nlines\ttab\x1b[2J\x7f", CodePage::Windows1252,
         "two\\r\\nlines\\ttab\\x1B[2J\\x7F"},
        {"\xc4\xe3\xba\xc3", CodePage::ChineseSimplified, "\xe4\xbd\xa0\xe5\xa5\xbd"},
        {"\xa1\xa1", CodePage::Thai, "\xe0\xb8\x81\xe0\xb8\x81"},
        {"\xc4", CodePage::ChineseSimplified, "\\xC4"},  // a lead byte without its trail
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Control bytes come out as visible escapes, so an escape sequence in a form is displayed
        // as text and does not act on the terminal.
        EXPECT_EQ(DisplayText(c.bytes, c.codePage), c.shown);
    }
}

TEST(MessageBoxes, AnswersThenPromptThenDefault) {
    // Returns the same answer to each question and counts the questions. The answer is the
    // position of a button in the box, counted from 0; an empty one means that nobody answered.
    struct FixedPrompter : Prompter {
        std::optional<std::size_t> answer;
        int asked = 0;
        std::optional<std::size_t> Ask(const ShownMessage&) override {
            ++asked;
            return answer;
        }
    };
    // vbDefaultButton2 makes the second button, No, the default. Without it the first button, Yes,
    // is the default.
    const int question = platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2;

    // Each true or false is used up by one box as Yes or No. With both spent and no prompter, q3
    // and q4 fall back to their own default buttons.
    CommandLineMessageBox given({true, false}, nullptr);
    EXPECT_EQ(given.Show("q1", question, "T"), platform::vbYes);
    EXPECT_EQ(given.Show("q2", platform::vbYesNo, "T"), platform::vbNo);
    EXPECT_EQ(given.Show("q3", question, "T"), platform::vbNo);            // default: second
    EXPECT_EQ(given.Show("q4", platform::vbYesNo, "T"), platform::vbYes);  // default: first
    ASSERT_EQ(given.Shown().size(), 4u);
    EXPECT_EQ(given.Shown()[0].source, ShownMessage::Source::Given);
    EXPECT_EQ(given.Shown()[2].source, ShownMessage::Source::Default);
    EXPECT_EQ(given.Shown()[2].answer, "No");

    // An OK box takes no answer from the list; a terminal is asked once the list is empty,
    // and when nobody answers there the default button is taken.
    FixedPrompter prompter;
    // Position 0 is Yes in a Yes/No box.
    prompter.answer = 0;
    CommandLineMessageBox asked({false}, &prompter);
    // The OK box leaves the false in the list, so the next question receives it as No. Neither box
    // reaches the prompter, whose count stays 0.
    EXPECT_EQ(asked.Show("Error 5:x", platform::vbOKOnly, "T"), platform::vbOK);
    EXPECT_EQ(asked.Show("q", question, "T"), platform::vbNo);
    EXPECT_EQ(prompter.asked, 0);
    EXPECT_EQ(asked.Show("q", question, "T"), platform::vbYes);
    EXPECT_EQ(prompter.asked, 1);
    EXPECT_EQ(asked.Shown().back().source, ShownMessage::Source::Asked);
    // The prompter is still asked but gives nothing, so the source is recorded as Default and not
    // as Asked.
    prompter.answer.reset();
    EXPECT_EQ(asked.Show("q", question, "T"), platform::vbNo);
    EXPECT_EQ(asked.Shown().back().source, ShownMessage::Source::Default);
    // No default button is named in the style, so the first one, OK, is taken.
    EXPECT_EQ(asked.Show("ok?", platform::vbOKCancel, "T"), platform::vbOK);
}

TEST(MessageBoxes, LinePromptTakesNamesFirstLettersAndEnter) {
    const int question = platform::vbYesNo | platform::vbDefaultButton2;
    // An unknown word such as "what" is passed over and the next line is read. An empty line and
    // the end of input both choose the default, No.
    const std::pair<const char*, int> cases[] = {
        {"yes\n", platform::vbYes}, {"N\n", platform::vbNo},        {"\n", platform::vbNo},
        {"y\n", platform::vbYes},   {"what\ny\n", platform::vbYes}, {"", platform::vbNo},
    };
    for (const auto& [input, result] : cases) {
        SCOPED_TRACE(input);
        std::istringstream in(input);
        std::ostringstream out;
        LinePrompter prompter(in, out);
        CommandLineMessageBox box({}, &prompter);
        EXPECT_EQ(box.Show("Really?", question, "QuireAddin"), result);
        // Only the start of the output is compared, because input that is not understood may lead
        // to more text after the first prompt.
        EXPECT_EQ(
            out.str().rfind("  message \"QuireAddin\": Really?\n  [Y]es  [N]o  (Enter: No) ? ", 0),
            0u)
            << out.str();
    }
}

// A report needs three things together: an OK-only box, the word "Error" with a number, and a
// colon before the description.
TEST(MessageBoxes, ErrorReportIsRecognisedOnlyInItsOwnForm) {
    auto box = [](std::string text, int style) {
        ShownMessage m;
        m.text = std::move(text);
        m.style = style;
        return m;
    };
    auto report = ErrorReportOf(box("Error 91:Object variable not set", platform::vbOKOnly));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->number, 91);
    EXPECT_EQ(report->description, "Object variable not set");
    // The number may be negative, and only the first colon separates it from the description;
    // later colons stay in the text.
    report = ErrorReportOf(box("Error -2147417848:Automation error: a: b", platform::vbOKOnly));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->number, -2147417848);
    EXPECT_EQ(report->description, "Automation error: a: b");
    // The text alone would pass as a report; the Yes/No style rules it out.
    EXPECT_FALSE(ErrorReportOf(box("Error 91:x", platform::vbYesNo)));
    EXPECT_FALSE(ErrorReportOf(box("Invalid property value", platform::vbOKOnly)));
    EXPECT_FALSE(ErrorReportOf(box("Error x:y", platform::vbOKOnly)));
}

TEST(Toolbar, ButtonsByPositionWithTheGapKeysAndLabel) {
    // The navigator's layout: 375-twip buttons 360 apart, a wider step before the editing
    // buttons; given here out of order and with one button disabled.
    const std::pair<int, int> layout[] = {{7, 0},    {0, 360},  {1, 720},  {2, 1080}, {3, 1440},
                                          {8, 1800}, {4, 2280}, {5, 2640}, {6, 3000}};
    std::vector<platform::ControlView> controls;
    platform::ControlView label;
    label.name = "lblPage";
    label.kind = platform::ControlKind::Label;
    label.caption = "Page 12";
    // The label comes first in the list but is drawn at the end of the row.
    controls.push_back(label);
    // The buttons are added from right to left, so the expected order can come only from their
    // left positions, not from the order of the list.
    for (auto it = std::rbegin(layout); it != std::rend(layout); ++it) {
        platform::ControlView button;
        button.name = "cmdNav";
        button.index = it->first;
        button.left = it->second;
        button.width = 375;
        // Button 6 is the disabled one and is therefore drawn as (X).
        button.enabled = it->first != 6;
        controls.push_back(button);
    }
    // Steps of 360 put buttons side by side, while the step from 1800 to 2280 is 480 and becomes a
    // space. The second row sets each button's index, which is also its key, under its bracket.
    EXPECT_EQ(RenderToolbar(controls),
              " [*<][|<][<][>][>|][>*] [~>][<~](X)  Page 12\n"
              "  7   0   1  2  3   8    4   5   6\n");
}

}  // namespace
}  // namespace cli

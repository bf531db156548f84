/*
 * Turns a MsgBox style number into buttons, a default and an icon, and takes a box from its
 * arrival to its recorded answer. CommandLineMessageBox::Show fills a ShownMessage, chooses a
 * button position from the queued answers, the prompter or the style's default, then stores the
 * box and returns its result code. Positions are indexes into the list from ButtonsOf, which ties
 * default, prompt and answer together. ErrorReportOf goes the other way and reads an error number
 * and description out of a recorded box.
 */
#include "cli/message_boxes.h"

#include <cctype>
#include <charconv>

#include "cli/display.h"
#include "platform/object.h"

namespace cli {

std::vector<std::string> ButtonsOf(int style) {
    // The low three bits hold the button set. Style 292 (4 + 32 + 256) gives 292 & 7 = 4, a Yes/No
    // box, whatever its icon and default are.
    switch (style & 7) {
        case platform::vbOKCancel:
            return {"OK", "Cancel"};
        case platform::vbAbortRetryIgnore:
            return {"Abort", "Retry", "Ignore"};
        case platform::vbYesNoCancel:
            return {"Yes", "No", "Cancel"};
        case platform::vbYesNo:
            return {"Yes", "No"};
        case platform::vbRetryCancel:
            return {"Retry", "Cancel"};
        default:
            return {"OK"};
    }
}

std::size_t DefaultButtonOf(int style) {
    // Bits 8 and 9 hold the default's position: style 292 gives 1, "No". A position past the last
    // button, such as 256 on a box with OK alone, falls back to the first.
    auto position = static_cast<std::size_t>((style >> 8) & 3);
    return position < ButtonsOf(style).size() ? position : 0;
}

bool IsYesNo(int style) {
    return (style & 7) == platform::vbYesNo || (style & 7) == platform::vbYesNoCancel;
}

std::string_view IconOf(int style) {
    // The icon bits are compared as one value, not bit by bit: exclamation (48) is the sum of
    // critical (16) and question (32).
    switch (style & 0x70) {
        case platform::vbCritical:
            return "critical";
        case platform::vbQuestion:
            return "question";
        case platform::vbExclamation:
            return "exclamation";
        case platform::vbInformation:
            return "information";
        default:
            return {};
    }
}

namespace {

std::string Heading(const ShownMessage& box) {
    auto icon = IconOf(box.style);
    return std::string(icon.empty() ? "message" : icon) + " \"" +
           DisplayText(box.title, formfile::CodePage::Windows1252) +
           "\": " + DisplayText(box.text, formfile::CodePage::Windows1252);
}

// Expects a name that ButtonsOf produces. Whatever matches no line counts as No, so a new button
// name needs its own line here.
int ResultOf(const std::string& button) {
    if (button == "OK") return platform::vbOK;
    if (button == "Cancel") return platform::vbCancel;
    if (button == "Abort") return platform::vbAbort;
    if (button == "Retry") return platform::vbRetry;
    if (button == "Ignore") return platform::vbIgnore;
    if (button == "Yes") return platform::vbYes;
    return platform::vbNo;
}

}  // namespace

std::optional<std::size_t> ButtonNamed(const ShownMessage& box, std::string_view answer) {
    // The cast matters: isspace is undefined for negative char values, which bytes above 127 can
    // be.
    while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back())))
        answer.remove_suffix(1);
    while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.front())))
        answer.remove_prefix(1);
    for (std::size_t i = 0; i < box.buttons.size(); ++i) {
        const auto& name = box.buttons[i];
        // First letters differ within each set of ButtonsOf, so a single letter is unambiguous. An
        // empty answer matches no button.
        if (platform::EqualsNoCase(answer, name) ||
            platform::EqualsNoCase(answer, std::string_view(name).substr(0, 1)))
            return i;
    }
    return std::nullopt;
}

std::string ChoicesText(const std::vector<std::string>& buttons, std::size_t defaultButton) {
    std::string out;
    for (const auto& button : buttons)
        out += "[" + button.substr(0, 1) + "]" + button.substr(1) + "  ";
    // defaultButton must be a valid position; it is not checked here.
    return out + "(Enter: " + buttons[defaultButton] + ") ? ";
}

std::string PromptText(const ShownMessage& box) {
    return "  " + Heading(box) + "\n  " + ChoicesText(box.buttons, DefaultButtonOf(box.style));
}

std::optional<std::size_t> LinePrompter::Ask(const ShownMessage& box) {
    const std::size_t def = DefaultButtonOf(box.style);
    for (;;) {
        out_ << PromptText(box) << std::flush;
        std::string line;
        // End of input is reported as nullopt, not as the default, so that Show can tell a button
        // that was chosen from one that was merely assumed. The line break closes the open prompt
        // line.
        if (!std::getline(in_, line)) {
            out_ << '\n';
            return std::nullopt;
        }
        // A blank line has to be caught before ButtonNamed, which would reject it and cause the
        // question to be repeated.
        if (line.find_first_not_of(" \t\r") == std::string::npos) return def;
        if (auto chosen = ButtonNamed(box, line)) return chosen;
        out_ << "Answer one of the buttons (its first letter will do).\n";
    }
}

int CommandLineMessageBox::Show(std::string_view text, int style, std::string_view title) {
    ShownMessage box;
    box.text = std::string(text);
    box.title = std::string(title);
    box.style = style;
    box.buttons = ButtonsOf(style);
    // Taken before the listener below runs, so that the listener already sees the box's logSize.
    if (clock_) box.logSize = clock_();
    if (before_) before_(box);
    std::size_t chosen = DefaultButtonOf(style);
    // A box with one button neither uses up a queued answer nor asks.
    if (box.buttons.size() == 1) {
        chosen = 0;
        box.source = ShownMessage::Source::Default;
    } else if (IsYesNo(style) && !answers_.empty()) {
        // Yes is position 0 and No position 1 in both Yes/No sets, so a queued answer cannot
        // choose Cancel.
        chosen = answers_.front() ? 0 : 1;
        answers_.pop_front();
        box.source = ShownMessage::Source::Given;
    } else if (prompter_) {
        // Without an answer, the default position and Source::Default stay in force.
        if (auto asked = prompter_->Ask(box)) {
            chosen = *asked;
            box.source = ShownMessage::Source::Asked;
        }
    }
    box.answer = box.buttons[chosen];
    box.result = ResultOf(box.answer);
    // Stored before the listener is called, so Shown() includes the box by then. The reference
    // passed on points into the vector and ends its life if the vector grows.
    shown_.push_back(box);
    if (listener_) listener_(shown_.back());
    return box.result;
}

std::string DescribeMessage(const ShownMessage& box) {
    std::string out = Heading(box) + " [";
    for (std::size_t i = 0; i < box.buttons.size(); ++i) out += (i ? ", " : "") + box.buttons[i];
    if (box.buttons.size() > 1) out += "; default " + box.buttons[DefaultButtonOf(box.style)];
    out += "] -> " + box.answer;
    switch (box.source) {
        case ShownMessage::Source::Given:
            out += " (--answer)";
            break;
        case ShownMessage::Source::Asked:
            out += " (asked)";
            break;
        case ShownMessage::Source::Default:
            if (box.buttons.size() > 1) out += " (default)";
            break;
    }
    return out;
}

std::optional<ReportedError> ErrorReportOf(const ShownMessage& box) {
    constexpr std::string_view kPrefix = "Error ";
    // Only the button bits are tested, so the report may carry an icon.
    if ((box.style & 7) != platform::vbOKOnly) return std::nullopt;
    std::string_view text = box.text;
    if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    text.remove_prefix(kPrefix.size());
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    ReportedError error;
    auto number = text.substr(0, colon);
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), error.number);
    // The number must fill the whole text before the colon: "Error 91:" passes, while "Error 91 :"
    // stops at the space and is refused, as is a number too large for 32 bits.
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    error.description = std::string(text.substr(colon + 1));
    return error;
}

}  // namespace cli

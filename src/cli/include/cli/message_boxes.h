#pragma once
// The design host's message boxes on a command line: answered from the --answer list, else
// asked on the terminal, else by the box's default button. Every box is recorded and
// reported as it is answered.
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"

namespace cli {

/// The button names of a MsgBox style, first to last ("Yes", "No").
std::vector<std::string> ButtonsOf(int style);
/// The zero-based position of the style's default button among ButtonsOf(style).
std::size_t DefaultButtonOf(int style);
/// True for the styles that an --answer answers: Yes/No and Yes/No/Cancel.
bool IsYesNo(int style);
/// The icon of a MsgBox style by VB's name: "critical", "question", "exclamation",
/// "information"; empty for a box without icon.
std::string_view IconOf(int style);

/// One message box that was shown.
struct ShownMessage {
    std::string text;   ///< bytes as the add-in gave them
    std::string title;  ///< the title shown (the application's when the box had none)
    int style = 0;
    std::vector<std::string> buttons;
    std::string answer;  ///< the name of the button taken
    int result = 0;      ///< the MsgBoxResult returned
    enum class Source { Given, Asked, Default } source = Source::Default;
    /// How many entries the host's record of design-time changes held when the box came up:
    /// the box came after those and before the rest.
    std::size_t logSize = 0;
};

/// Asks a person for the answer to a box; nullopt when nobody answered (end of input).
class Prompter {
  public:
    virtual ~Prompter() = default;
    /// The zero-based position of the button chosen among box.buttons.
    virtual std::optional<std::size_t> Ask(const ShownMessage& box) = 0;
};

/// How a box is asked, in `press` and `shell` alike: the box as DescribeMessage starts it,
/// then its buttons with their keys and the default (`[Y]es  [N]o  (Enter: No) ? `), each
/// line indented by two spaces.
std::string PromptText(const ShownMessage& box);
/// The second line of a prompt: `[Y]es  [N]o  (Enter: No) ? `, without indent.
std::string ChoicesText(const std::vector<std::string>& buttons, std::size_t defaultButton);

/// A prompt on a line-oriented terminal: PromptText on out, an answer line from in (a button
/// name or its first letter, without case; an empty line takes the default button).
class LinePrompter : public Prompter {
  public:
    LinePrompter(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
    std::optional<std::size_t> Ask(const ShownMessage& box) override;

  private:
    std::istream& in_;
    std::ostream& out_;
};

/// The button of box that an answer names: a button name or its first letter, without
/// case; nullopt for anything else.
std::optional<std::size_t> ButtonNamed(const ShownMessage& box, std::string_view answer);

class CommandLineMessageBox : public platform::MessageBoxService {
  public:
    /// answers: true for Yes, false for No, in the order the Yes/No boxes come. prompter
    /// (may be null) asks once the answers are used up; without one, the default button is
    /// taken.
    CommandLineMessageBox(std::deque<bool> answers, Prompter* prompter)
        : answers_(std::move(answers)), prompter_(prompter) {}

    int Show(std::string_view text, int style, std::string_view title) override;

    /// Called with every box once it is answered.
    void SetListener(std::function<void(const ShownMessage&)> listener) {
        listener_ = std::move(listener);
    }
    /// Called with every box before it is answered (or asked), its answer not yet set.
    void SetBeforeListener(std::function<void(const ShownMessage&)> listener) {
        before_ = std::move(listener);
    }
    /// Gives each box's logSize: the size of the host's record when the box comes up.
    void SetLogClock(std::function<std::size_t()> clock) { clock_ = std::move(clock); }

    const std::vector<ShownMessage>& Shown() const noexcept { return shown_; }
    std::size_t UnusedAnswers() const noexcept { return answers_.size(); }

  private:
    std::deque<bool> answers_;
    Prompter* prompter_;
    std::function<void(const ShownMessage&)> listener_;
    std::function<void(const ShownMessage&)> before_;
    std::function<std::size_t()> clock_;
    std::vector<ShownMessage> shown_;
};

/// The box in one line, led by its icon ("message" for a box without one):
/// `question "title": text [Yes, No; default No] -> No (--answer)`, text escaped.
std::string DescribeMessage(const ShownMessage& box);

/// The error report of the navigator ("Error 91:Object variable not set", OK only): its
/// number and description; nullopt for any other box.
struct ReportedError {
    std::int32_t number = 0;
    std::string description;
};
std::optional<ReportedError> ErrorReportOf(const ShownMessage& box);

}  // namespace cli

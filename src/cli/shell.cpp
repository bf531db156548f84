// `quire shell`: the navigator on a terminal. One key per button, message boxes as prompts,
// a question before saving on quit. On a terminal the keys are read one at a time without
// echo; from a pipe the same keys are read as characters (blanks and line ends skipped).
#include <termios.h>
#include <unistd.h>

#include "cli/buttons.h"
#include "cli/commands.h"
#include "cli/display.h"
#include "cli/host_run.h"
#include "cli/report.h"
#include "cli/toolbar.h"
#include "host/ide/registry_file.h"

namespace cli {

namespace {

constexpr int kEndOfInput = -1;

/// Single keys from the terminal (raw, no echo) or characters from a stream.
class KeyReader {
  public:
    explicit KeyReader(Io& io) : io_(io) {
        if (io_.terminalFd >= 0 && tcgetattr(io_.terminalFd, &saved_) == 0) {
            termios raw = saved_;
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            raw_ = tcsetattr(io_.terminalFd, TCSANOW, &raw) == 0;
        }
    }
    ~KeyReader() {
        if (raw_) tcsetattr(io_.terminalFd, TCSANOW, &saved_);
    }
    KeyReader(const KeyReader&) = delete;
    KeyReader& operator=(const KeyReader&) = delete;

    /// The next key; kEndOfInput at the end. Ctrl-C and Ctrl-D read as end of input.
    int Next() {
        if (raw_) {
            unsigned char c;
            if (read(io_.terminalFd, &c, 1) != 1 || c == 3 || c == 4) return kEndOfInput;
            return c;
        }
        for (;;) {
            int c = io_.in.get();
            if (c == std::char_traits<char>::eof()) return kEndOfInput;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c;
        }
    }
    /// Whether Enter reaches Next (on a pipe, line ends are skipped).
    bool Raw() const noexcept { return raw_; }

  private:
    Io& io_;
    termios saved_{};
    bool raw_ = false;
};

/// A message box as a one-key prompt: the first letter of a button, Enter for the default.
class KeyPrompter : public Prompter {
  public:
    KeyPrompter(KeyReader& keys, std::ostream& out) : keys_(keys), out_(out) {}
    std::optional<std::size_t> Ask(const ShownMessage& box) override {
        out_ << PromptText(box) << std::flush;
        return Choose(box.buttons, DefaultButtonOf(box.style));
    }

    /// A button by its first letter, Enter for the default; the name chosen is echoed.
    std::optional<std::size_t> Choose(const std::vector<std::string>& buttons, std::size_t def) {
        ShownMessage box;
        box.buttons = buttons;
        for (;;) {
            int key = keys_.Next();
            if (key == kEndOfInput) {
                out_ << "\n";
                return std::nullopt;
            }
            if (key == '\r' || key == '\n') {
                out_ << buttons[def] << "\n";
                return def;
            }
            if (auto chosen = ButtonNamed(box, std::string(1, static_cast<char>(key)))) {
                out_ << buttons[*chosen] << "\n";
                return chosen;
            }
        }
    }

  private:
    KeyReader& keys_;
    std::ostream& out_;
};

void PrintHelp(std::ostream& out) {
    out << "keys:\n";
    for (const auto& b : kButtons) out << "  " << b.index << "  " << b.command << "\n";
    out << "  d  show what a save would change\n"
           "  ?  this help\n"
           "  q  quit (asks before saving)\n";
}

void PrintState(HostRun& run, formfile::CodePage codePage, std::ostream& out) {
    out << WizardsText(run.TargetDesigner(), codePage) << RenderToolbar(run.Controls());
}

}  // namespace

int RunShell(const std::filesystem::path& file, const std::optional<std::string>& component,
             const std::optional<std::string>& wizard, formfile::CodePage codePage, Io& io) {
    KeyReader keys(io);
    KeyPrompter prompter(keys, io.out);
    CommandLineMessageBox messageBox({}, &prompter);
    HostRun* running = nullptr;
    int pressing = -1;
    bool named = false;
    // A delete confirmation is led by the page it would delete, as in `press`.
    messageBox.SetBeforeListener([&](const ShownMessage& box) {
        if (!running || pressing != 6 || named || !IsYesNo(box.style)) return;
        named = true;
        io.out << "  "
               << PageToDeleteText(running->TargetDesigner(), running->WizardName(), codePage)
               << "\n";
    });
    // Boxes are answered through the prompt; those with one button are only shown.
    messageBox.SetListener([&](const ShownMessage& box) {
        if (box.buttons.size() == 1) io.out << "  " << DescribeMessage(box) << "\n";
    });

    HostRunOptions options;
    options.file = file;
    options.codePage = codePage;
    options.component = component;
    options.wizard = wizard;
    options.registryPath = host::RegistryFile::DefaultPath();
    options.warnings = &io.err;
    HostRun run(options, messageBox);
    running = &run;

    const auto& target = run.Target();
    io.out << "quire shell: " << DisplayText(target.name, codePage) << " ("
           << PathDisplay(target.file) << ")\n";
    if (run.WizardCount() > 1)
        io.out << "wizard " << DisplayText(run.WizardName(), codePage) << ", "
               << (wizard ? "one" : "the first") << " of " << run.WizardCount()
               << (wizard ? "" : " (--wizard NAME takes another)") << "\n";
    PrintState(run, codePage, io.out);
    if (!run.ButtonEnabled(0))
        io.out << "the navigator's buttons are disabled: no wizard on this form\n";
    io.out << "press 0-8 for a button, ? for help, q to quit\n";

    bool lastFailed = false;
    for (;;) {
        io.out << "> " << std::flush;
        int key = keys.Next();
        if (key == kEndOfInput || key == 'q' || key == 'Q') {
            io.out << (key == kEndOfInput ? "\n" : "q\n");
            break;
        }
        if (key >= '0' && key <= '8') {
            const int button = key - '0';
            io.out << static_cast<char>(key) << " "
                   << kButtons[static_cast<std::size_t>(button)].command << "\n";
            if (!run.ButtonEnabled(button)) {
                io.out << "  the button is disabled\n";
                continue;
            }
            pressing = button;
            named = false;
            auto press = run.Press(button);
            pressing = -1;
            lastFailed = press.error.has_value();
            if (!press.nothingChanged.empty())
                io.out << "  nothing changed: " << press.nothingChanged << "\n";
            for (const auto& line : PageChangeLines(press.changes, codePage))
                io.out << "  " << line << "\n";
            PrintState(run, codePage, io.out);
        } else if (key == 'd' || key == 'D') {
            io.out << "d\n";
            auto diff = run.Diff();
            io.out << (diff.empty() ? "no changes\n"
                                    : EscapeControls(DecodeDiff(diff, codePage), true));
        } else if (key == '?' || key == 'h' || key == 'H') {
            io.out << "?\n";
            PrintHelp(io.out);
        } else if (key == '\r' || key == '\n') {
            io.out << "\n";
        } else {
            io.out << "\n  unknown key; ? for help\n";
        }
    }

    if (!run.HasChanges()) {
        io.out << "no changes\n";
        return kExitOk;
    }
    // Asked as the add-in's boxes are, with Yes as the default, as VB and the studio ask on
    // closing: Enter keeps the work. The end of input is no answer and saves nothing.
    const std::vector<std::string> buttons = {"Yes", "No"};
    io.out << "  Save the changes to " << PathDisplay(target.file) << "?"
           << (lastFailed ? " (the last press ended in an error report: the form holds what it "
                            "wrote before the error)"
                          : "")
           << "\n  " << ChoicesText(buttons, 0) << std::flush;
    if (prompter.Choose(buttons, 0) == std::optional<std::size_t>(0)) {
        for (const auto& path : run.Save()) io.out << "saved " << PathDisplay(path) << "\n";
    } else {
        io.out << "not saved\n";
    }
    return kExitOk;
}

}  // namespace cli

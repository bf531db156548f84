/*
 * Defines the quire command line and carries out its show and press commands. Run declares the
 * subcommands with CLI11, parses the arguments, passes the chosen options to one Run function and
 * turns any exception into a message and an exit status. RunPress drives the navigator through a
 * HostRun, while PressPrinter listens to the message boxes so that boxes, writes and results are
 * printed in the order they happen. Nothing is saved until all presses have succeeded. With --json
 * the same facts are gathered first and printed as one object at the end.
 */
#include "cli/commands.h"

#include <CLI/CLI.hpp>

#include "cli/buttons.h"
#include "cli/check.h"
#include "cli/display.h"
#include "cli/host_run.h"
#include "cli/report.h"
#include "host/files/text_codec.h"
#include "host/ide/registry_file.h"
#include "host/session/navigator.h"

namespace cli {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Stands at the head of the general help. The texts below are kept as pieces because several
// footers share them, so an edit to one shows up in each help that uses it.
constexpr const char* kDescription =
    "quire: runs the Quire add-in in its design host on VB6 projects and form files.\n"
    "The add-in is loaded as the IDE loads it (from the registry store, else the QuireAdd.so\n"
    "installed with quire) and connected from the command line; its navigator edits the\n"
    "wizard of the selected form, and the changed forms are saved atomically.";

// The parts of the help: the whole of it after `quire --help`, each subcommand's own after
// its --help.
constexpr const char* kFileHelp = "FILE is a .vbp project or a form file (.frm .ctl .dob .pag).\n";

// Used by the general help and by those of press and shell, the commands that work on one selected
// wizard.
constexpr const char* kSelectionHelp =
    "press and shell select the form named by --component, else the first form that holds a\n"
    "wizard (named by --wizard, when given); on a form with several wizards, --wizard names the\n"
    "one to work on, else the first in the file is taken.\n";

// The JSON keys named here are the ones PressJson and RunPress write, and the wording of the text
// report comes from PressPrinter; a change there has to be repeated here.
constexpr const char* kPressHelp =
    "press prints each press with its message boxes (led by their icon: question,\n"
    "exclamation, information, critical, or message), then what it did to the wizard's pages:\n"
    "the pages renumbered (\"renumbered fpgPage 2\u21921, 5\u21922\": code that names fpgPage(5)\n"
    "now finds another page), added or removed, and the page shown; with several presses, the\n"
    "same for all of them together (\"in all: ...\"). --list adds the form's wizards and pages\n"
    "as show lists them; --trace the writes, additions and removals among the boxes, in the\n"
    "order they happened.\n"
    "press --json prints the object of show --json for the state after the presses, with\n"
    "\"wizard\", \"presses\" (each with \"renumbered\": [{\"from\", \"to\"}], \"added\" and\n"
    "\"removed\" page indexes, and \"nothingChanged\": why a press on a wizard without pages\n"
    "changed nothing, else null) and \"saved\", \"writes\" with --trace (each message then has\n"
    "\"writesBefore\", the number of writes that came before it) and \"diff\" with --dry-run.\n";

// Describes the object that ErrorJson builds.
constexpr const char* kJsonErrorHelp =
    "With --json an error is printed as {\"error\": {\"file\", \"line\", \"message\"}} on\n"
    "standard output, with the same exit status.\n";

constexpr const char* kBoxesHelp =
    "Message boxes: each --answer answers the next Yes/No box; with none left a terminal\n"
    "asks, and without a terminal the box's default button is taken. Every box is printed.\n";

// Describes the keys of the shell command; ShellFooter is the only place that prints it.
constexpr const char* kShellHelp =
    "Keys: 0-8 press a button, d shows what a save would change, ? lists the keys, q quits.\n"
    "A message box is a prompt: the first letter of a button, Enter for its default. On quit\n"
    "the shell asks before saving the changed forms; Enter saves.\n";

// The numbers correspond to the kExit constants that the commands return, so the two must change
// together.
constexpr const char* kExitHelp =
    "Exit status:\n"
    "  0  done\n"
    "  1  a press ended in the navigator's error report: later presses were not run and\n"
    "     no file was written; check found something\n"
    "  2  usage, file or set-up error (the message names the file and line); nothing written\n";

constexpr const char* kEnvironmentHelp =
    "Environment: QUIRE_REGISTRY, the per-user registry store (default\n"
    "${XDG_CONFIG_HOME:-~/.config}/quire/registry.txt).\n";

// Builds the list from kButtons, the table PressPrinter also reads, so the help cannot drift from
// the buttons there are.
std::string ButtonsHelp() {
    std::string out = "Buttons (BUTTON is the index, the name or the command text, in any case):\n";
    for (const auto& b : kButtons) {
        std::string name(b.name);
        // Pads the names into a column of 11: a name of 9 letters gets 2 spaces. No name may be
        // longer than 11, because the subtraction is unsigned and would wrap round to a huge
        // count.
        out += "  " + std::to_string(b.index) + "  " + name + std::string(11 - name.size(), ' ') +
               std::string(b.command) + "\n";
    }
    return out;
}

// The help of the whole program. The first piece is made a std::string because two plain literals
// cannot be joined with +; everything after it is appended to that string.
std::string Footer() {
    return std::string(
               "\nCommands:\n"
               "  quire show FILE [--json] [--wizards]\n"
               "  quire press FILE BUTTON... [--answer yes|no]... [--list] [--trace] [--json]\n"
               "              [--dry-run] [--component NAME] [--wizard NAME]\n"
               "  quire shell FILE [--component NAME] [--wizard NAME]\n"
               "  quire check PATH... [--json] [--fix [--dry-run]] [--jobs N]\n"
               "  quire addin register|unregister\n"
               "  quire addin list [--json]\n"
               "  quire addin export-reg FILE [--dll-path PATH]\n"
               "Each command's --help lists its options.\n") +
           kFileHelp + kSelectionHelp +
           "show --wizards leaves out the components without a wizard.\n" + kPressHelp +
           kJsonErrorHelp + "\n" + ButtonsHelp() +
           "\nExamples:\n"
           "  quire show examples/wizard/Wizard.vbp --json\n"
           "  quire press examples/wizard/Wizard.vbp after end --dry-run\n"
           "  quire press frmSetup.frm delete --answer yes --trace\n"
           "  quire press Wizard.vbp \"New Page Before Current\" --component frmWizard --json\n"
           "  quire press frmTwoWizards.frm after --wizard wizOptions\n"
           "  quire show Project.vbp --wizards\n"
           "  quire shell examples/wizard/frmWizard.frm\n"
           "  quire check . && quire check src --fix --dry-run\n"
           "  QUIRE_REGISTRY=/tmp/registry.txt quire addin register\n"
           "\n" +
           kBoxesHelp + "\n" + kExitHelp + "\n" + kEnvironmentHelp;
}

// The keys listed here describe the object ShowJson returns, which press --json extends with keys
// of its own.
std::string ShowFooter() {
    return std::string("\n") + kFileHelp +
           "Lists every component, its wizards (PageControl, ActivePage, FirstPage, LastPage) and\n"
           "their pages in index order with the controls on each; --json prints the same as one\n"
           "object {\"project\", \"components\": [{\"name\", \"file\", \"wizards\": [{\"name\",\n"
           "\"pageControl\", \"activePage\", \"firstPage\", \"lastPage\", \"pages\", "
           "\"problem\"}]}]}.\n" +
           kJsonErrorHelp +
           "\nExit status: 0 done; 2 a usage or file error (the message names the file and "
           "line).\n";
}

// Repeats the parts of the general help that concern press, so that its own --help is complete by
// itself.
std::string PressFooter() {
    return std::string("\n") + kFileHelp + kSelectionHelp + kPressHelp + kJsonErrorHelp + "\n" +
           ButtonsHelp() + "\n" + kBoxesHelp +
           "\nExamples:\n"
           "  quire press examples/wizard/Wizard.vbp after end --dry-run\n"
           "  quire press frmSetup.frm delete --answer yes --trace\n"
           "  quire press Wizard.vbp first --list\n"
           "\n" +
           kExitHelp + "\n" + kEnvironmentHelp;
}

std::string ShellFooter() {
    return std::string("\n") + kFileHelp + kSelectionHelp + "\n" + kShellHelp + "\n" +
           ButtonsHelp() + "\n" + kEnvironmentHelp;
}

// Shown for addin and for each of its subcommands, which inherit it when they are created.
std::string AddinFooter() {
    return std::string("\n") +
           "register records the add-in module installed with quire in the per-user registry\n"
           "store, as regsvr32 records a DLL; run it again after the module moved.\n"
           "\n" +
           kEnvironmentHelp;
}

// One line of the --trace report. A negative index means that the control is not in an array, so
// the name stands without brackets; index 2 gives "name(2)". Added and removed controls are shown
// with their progId, writes and refused writes with property and value.
std::string LogEntryText(const host::LogEntry& entry, formfile::CodePage codePage) {
    std::string who = DisplayText(entry.control, codePage);
    if (entry.index >= 0) who += "(" + std::to_string(entry.index) + ")";
    switch (entry.kind) {
        case host::LogEntry::Kind::Write:
            return "write " + who + "." + DisplayText(entry.property, codePage) + " = " +
                   ValueText(entry.value, codePage);
        case host::LogEntry::Kind::Refused:
            return "refused " + who + "." + DisplayText(entry.property, codePage) + " = " +
                   ValueText(entry.value, codePage) + " (error " + std::to_string(entry.error) +
                   ")";
        case host::LogEntry::Kind::Added:
            return "added " + who + " (" + DisplayText(entry.progId, codePage) + ")";
        case host::LogEntry::Kind::Removed:
            return "removed " + who + " (" + DisplayText(entry.progId, codePage) + ")";
    }
    // Reached only by a kind outside the enum; the switch has no default so that a compiler can
    // warn about a new one.
    return {};
}

// The JSON counterpart of LogEntryText. A plain write is the usual case and carries no "event"
// key; the three other kinds name themselves there.
json LogEntryJson(const host::LogEntry& entry, formfile::CodePage codePage) {
    json out;
    switch (entry.kind) {
        case host::LogEntry::Kind::Write:
            break;
        case host::LogEntry::Kind::Added:
            out["event"] = "added";
            break;
        case host::LogEntry::Kind::Removed:
            out["event"] = "removed";
            break;
        case host::LogEntry::Kind::Refused:
            out["event"] = "refused";
            break;
    }
    out["control"] = DecodeText(entry.control, codePage);
    out["index"] = entry.index >= 0 ? json(entry.index) : json(nullptr);
    // A refused write has the same keys as a successful one, plus the error number, so that a
    // reader can see what was attempted.
    if (entry.kind == host::LogEntry::Kind::Write || entry.kind == host::LogEntry::Kind::Refused) {
        out["property"] = DecodeText(entry.property, codePage);
        out["value"] = ValueJson(entry.value, codePage);
    } else {
        out["progId"] = DecodeText(entry.progId, codePage);
    }
    if (entry.kind == host::LogEntry::Kind::Refused) out["error"] = entry.error;
    return out;
}

// The code page is fixed here and does not follow --codepage, which is about the form files and
// not about the add-in's own strings.
json MessageJson(const ShownMessage& box) {
    // The add-in's texts are Windows-1252 like every VB string of its own.
    const auto icon = IconOf(box.style);
    return {{"text", DecodeText(box.text, formfile::CodePage::Windows1252)},
            {"title", DecodeText(box.title, formfile::CodePage::Windows1252)},
            {"icon", icon.empty() ? json(nullptr) : json(std::string(icon))},
            {"buttons", box.buttons},
            {"answer", box.answer}};
}

// writesBefore: the entries of the run's "writes" before this press.
json PressJson(const PressOutcome& press, bool trace, std::size_t writesBefore) {
    json messages = json::array();
    for (const auto& box : press.messages) {
        messages.push_back(MessageJson(box));
        // box.logSize counts from the start of the designer's log and logStart is where this press
        // began, so the difference is what the press had logged by then. With 4 entries before the
        // press, logStart 10 and logSize 12, the result is 6. It can be used as a position in the
        // "writes" list.
        if (trace) messages.back()["writesBefore"] = writesBefore + box.logSize - press.logStart;
    }
    // Stays null for a press that succeeded, so the key is present either way.
    json error = nullptr;
    if (press.error)
        error = {
            {"number", press.error->number},
            {"description", DecodeText(press.error->description, formfile::CodePage::Windows1252)}};
    json renumbered = json::array();
    for (const auto& move : press.changes.renumbered)
        renumbered.push_back({{"from", move.from}, {"to", move.to}});
    return {{"button", press.button},
            {"command", press.command},
            {"label", EscapeControls(press.label)},
            {"enabled", press.enabled},
            {"messages", std::move(messages)},
            {"error", std::move(error)},
            {"nothingChanged",
             press.nothingChanged.empty() ? json(nullptr) : json(press.nothingChanged)},
            {"renumbered", std::move(renumbered)},
            {"added", press.changes.added},
            {"removed", press.changes.removed}};
}

// An empty file or a line of 0 becomes null. RunPress also merges this object into its normal
// output, which puts "error" beside the other keys.
json ErrorJson(const CommandError& e) {
    return {{"error",
             {{"file", e.File().empty() ? json(nullptr) : json(e.File())},
              {"line", e.Line() > 0 ? json(e.Line()) : json(nullptr)},
              {"message", e.Message()}}}};
}

/// The text report of the presses as they happen: with --trace the host's record is printed
/// up to each box before the box, so boxes and writes come in the order they happened; a
/// delete confirmation is led by the page it is about to delete.
class PressPrinter {
  public:
    PressPrinter(std::ostream& out, bool trace, formfile::CodePage codePage)
        : out_(out), trace_(trace), codePage_(codePage) {}

    // Comes after construction because the two depend on each other: the HostRun needs the message
    // box, whose listeners already refer to this printer. Until it is called, boxes shown while
    // the host starts are not printed.
    void Attach(HostRun& run) { run_ = &run; }

    // Begins the sequence for one press: StartPress, then BeforeBox and AfterBox around each box,
    // then EndPress. The button is used directly as a position in kButtons, so it has to be a
    // valid index.
    void StartPress(int button) {
        button_ = button;
        named_ = false;
        out_ << "press " << button << " \"" << kButtons[static_cast<std::size_t>(button)].command
             << "\"\n";
    }
    void BeforeBox(const ShownMessage& box) {
        // Leaves boxes alone that appear outside a press, when the button is -1.
        if (!run_ || button_ < 0) return;
        PrintLog(box.logSize);
        // The page is looked up before the box is answered, while it still exists. Only a Yes/No
        // box asks for the confirmation, so an error box does not trigger this line, and the flag
        // keeps it to once per press.
        if (button_ == kDeleteButton && !named_ && IsYesNo(box.style)) {
            named_ = true;
            out_ << "  " << PageToDeleteText(run_->TargetDesigner(), run_->WizardName(), codePage_)
                 << "\n";
        }
    }
    void AfterBox(const ShownMessage& box) {
        if (button_ >= 0) out_ << "  " << DescribeMessage(box) << "\n";
    }
    void EndPress(const PressOutcome& press) {
        // Prints the entries logged after the last box, or all new ones if the press showed no
        // box. The run must be attached by now, as the pointer is used without a test.
        PrintLog(run_->TargetDesigner().Log().size());
        // Exactly one of three endings is printed: the error, the reason why nothing changed, or
        // the changes followed by the navigator's label.
        if (press.error) {
            out_ << "  error " << press.error->number << ": "
                 << DisplayText(press.error->description, formfile::CodePage::Windows1252) << "\n";
        } else if (!press.nothingChanged.empty()) {
            out_ << "  nothing changed: " << press.nothingChanged << "\n";
        } else {
            for (const auto& line : PageChangeLines(press.changes, codePage_))
                out_ << "  " << line << "\n";
            out_ << "  " << EscapeControls(press.label) << "\n";
        }
        // Marks the press as over, so that a later box is not taken for part of it.
        button_ = -1;
    }

  private:
    static constexpr int kDeleteButton = 6;

    // Prints the entries between the last position and upTo. The position carries over from press
    // to press, so each call goes on where the one before stopped. It also advances without
    // --trace, when the entries are only skipped.
    void PrintLog(std::size_t upTo) {
        const auto& log = run_->TargetDesigner().Log();
        // Pulls the position back if the log is shorter than at the last call; otherwise new
        // entries would be missed until it had grown past the old length.
        if (printed_ > log.size()) printed_ = log.size();
        for (; printed_ < upTo && printed_ < log.size(); ++printed_)
            if (trace_) out_ << "  " << LogEntryText(log[printed_], codePage_) << "\n";
    }

    std::ostream& out_;
    bool trace_;
    formfile::CodePage codePage_;
    HostRun* run_ = nullptr;
    // The button being pressed, or -1 between presses.
    int button_ = -1;
    bool named_ = false;
    std::size_t printed_ = 0;
};

// Every text is decoded before it goes in, so nothing should need replacing; if a byte
// slips through it is shown as U+FFFD rather than ending the run.
std::string Dump(const json& value) {
    return value.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// Only reads the file. The error stream is handed to OpenProject, which keeps standard output to
// the listing or the JSON object.
int RunShow(const fs::path& file, bool asJson, bool wizardsOnly, formfile::CodePage codePage,
            Io& io) {
    auto project = OpenProject(file, codePage, &io.err);
    if (asJson)
        io.out << Dump(ShowJson(*project, codePage, wizardsOnly)) << "\n";
    else
        io.out << ShowText(*project, codePage, wizardsOnly);
    return kExitOk;
}

// Sets up the message box and the printer, runs the presses up to the first error, saves or makes
// a diff, and then reports. It needs at least one button, since it uses front() and back() of
// lists that are empty without one; the command line makes BUTTON mandatory.
int RunPress(const PressOptions& options, Io& io) {
    LinePrompter prompter(io.in, io.err);
    // Without a terminal there is no prompter, so no question waits for input that cannot come.
    CommandLineMessageBox messageBox(options.answers, io.terminal ? &prompter : nullptr);
    PressPrinter printer(io.out, options.trace, options.codePage);
    if (!options.json) {
        // With --json nothing may be printed along the way, as the output has to be a single
        // object; the boxes are then taken from the press outcomes.
        messageBox.SetBeforeListener([&](const ShownMessage& box) { printer.BeforeBox(box); });
        messageBox.SetListener([&](const ShownMessage& box) { printer.AfterBox(box); });
    }

    HostRunOptions runOptions;
    runOptions.file = options.file;
    runOptions.codePage = options.codePage;
    runOptions.component = options.component;
    runOptions.wizard = options.wizard;
    runOptions.registryPath = host::RegistryFile::DefaultPath();
    runOptions.warnings = &io.err;
    // Declared after the message box it refers to, so it is destroyed first.
    HostRun run(runOptions, messageBox);
    printer.Attach(run);

    const auto& target = run.Target();
    // The buttons are enabled or disabled together, and no press changes that.
    if (!run.ButtonEnabled(options.buttons.front()))
        throw CommandError(kExitUsage, PathText(target.file), 0,
                           "the navigator's buttons are disabled: no wizard on " +
                               DisplayText(target.name, options.codePage));
    // Says which wizard was picked when there was a choice, since nothing else in the text output
    // would show it.
    if (!options.json && run.WizardCount() > 1)
        io.out << "wizard " << DisplayText(run.WizardName(), options.codePage) << ", "
               << (options.wizard ? "one" : "the first") << " of " << run.WizardCount() << " on "
               << DisplayText(target.name, options.codePage)
               << (options.wizard ? "" : " (--wizard NAME takes another)") << "\n";

    std::vector<PressOutcome> presses;
    bool failed = false;
    for (int button : options.buttons) {
        if (!options.json) printer.StartPress(button);
        presses.push_back(run.Press(button));
        // Valid only until the next push_back, which may move the elements; it is therefore taken
        // afresh in each round.
        const auto& press = presses.back();
        if (!options.json) printer.EndPress(press);
        // The later presses would start from a state the user did not expect, so they are not run.
        if (press.error) {
            failed = true;
            break;
        }
    }

    // Stays empty after a failed press, in a dry run, and when Save had nothing to write. The
    // "saved" key of the JSON is true only if something is in it.
    std::vector<fs::path> written;
    std::string diff;
    if (!failed) {
        if (options.dryRun)
            diff = run.Diff();
        else {
            // What the presses printed must reach the reader before the forms change: a report
            // that cannot be written stops the save.
            if (const auto failure = OutputFailure(io.out))
                throw CommandError(kExitUsage, OutputFailureText(*failure) + "; nothing saved");
            written = run.Save();
        }
    }

    // The loop stops at the first error, so when one occurred the last press is the one that
    // failed.
    const auto& failure = presses.back();
    const std::string failureText =
        failed ? "\"" + failure.command + "\" ended in error " +
                     std::to_string(failure.error->number) + ": " +
                     DisplayText(failure.error->description, formfile::CodePage::Windows1252) +
                     "; nothing written"
               : std::string();
    if (options.json) {
        json out = ShowJson(run.Project(), options.codePage);
        out["wizard"] = DecodeText(run.WizardName(), options.codePage);
        json list = json::array();
        // Runs as a total over the presses: with logs of 4 and 2 entries, the first press gets 0
        // and the second 4. The "writes" list below joins the logs in the same order, which is
        // what makes these numbers fit it.
        std::size_t writesBefore = 0;
        for (const auto& press : presses) {
            list.push_back(PressJson(press, options.trace, writesBefore));
            writesBefore += press.log.size();
        }
        out["presses"] = std::move(list);
        out["saved"] = !written.empty();
        if (options.trace) {
            json writes = json::array();
            for (const auto& press : presses)
                for (const auto& entry : press.log)
                    writes.push_back(LogEntryJson(entry, options.codePage));
            out["writes"] = std::move(writes);
        }
        if (options.dryRun) out["diff"] = DecodeDiff(diff, options.codePage);
        // A failed run still prints the state and the presses that led to it, with the error added
        // to the same object.
        if (failed)
            out.update(
                ErrorJson(CommandError(kExitErrorReport, PathText(target.file), 0, failureText)));
        io.out << Dump(out) << "\n";
        return failed ? kExitErrorReport : kExitOk;
    }
    // For a single press this would only repeat the lines already printed for it.
    if (!failed && presses.size() > 1) {
        std::string all;
        for (const auto& line : PageChangeLines(run.ChangesSinceStart(), options.codePage))
            all += (all.empty() ? "" : "; ") + line;
        if (!all.empty()) io.out << "in all: " << all << "\n";
    }
    if (options.list)
        io.out << DisplayText(target.name, options.codePage) << "\n"
               << WizardsText(run.TargetDesigner(), options.codePage);
    // At most one of these messages is printed. When files were written none is, and the "saved"
    // lines that follow tell the result.
    if (failed)
        io.out << "not saved: the press ended in an error report; the files are as they were\n";
    else if (options.dryRun)
        io.out << (diff.empty() ? "dry run: nothing would change\n"
                                : EscapeControls(DecodeDiff(diff, options.codePage), true));
    else if (written.empty())
        io.out << "nothing changed\n";
    for (const auto& path : written) io.out << "saved " << PathDisplay(path) << "\n";
    // The reason goes to the error stream in addition to the report, so it is still seen when
    // standard output is redirected.
    if (failed) {
        io.err << "quire: " << PathDisplay(target.file) << ": " << failureText << "\n";
        return kExitErrorReport;
    }
    return kExitOk;
}

// Declares everything first, then parses, then runs one command. The option variables are locals
// bound by reference, so they have to stay in scope until the command is done.
int Run(int argc, const char* const* argv, Io& io) {
    // Errors come as JSON where the output would have been JSON.
    bool asJson = false;
    // Looks for the flag before parsing, because an error in the parsing itself already has to be
    // printed in the right form.
    for (int i = 1; i < argc; ++i) asJson = asJson || std::string_view(argv[i]) == "--json";
    auto fail = [&](const CommandError& e) {
        if (asJson)
            io.out << Dump(ErrorJson(e)) << "\n";
        else
            io.err << "quire: " << e.what() << "\n";
        return e.Status();
    };

    CLI::App app{kDescription, "quire"};
    app.set_version_flag(
        "--version", [] { return VersionText(); },
        "print the version and the add-in module in use, and exit");
    // Exactly one subcommand is needed; the parser reports a call with none as an error.
    app.require_subcommand(1);

    std::string file;
    // Receives the option's text only; the commands use codePage, which the check below sets.
    // Without the option both keep their defaults, which agree.
    std::string codePageText = "1252";
    formfile::CodePage codePage = formfile::CodePage::Windows1252;
    // Adds the option to each subcommand that reads forms. They can share one pair of variables
    // because a run has only one command.
    auto addCodePage = [&](CLI::App* sub) {
        sub->add_option("--codepage", codePageText,
                        "the ANSI code page the files were written in: " +
                            host::files::CodePageNumbers() + " (default 1252)")
            ->type_name("N")
            ->check([&](const std::string& text) {
                // The check does two jobs: it validates the text and stores the parsed page in
                // codePage. For CLI11 an empty string means that the value is valid, any other
                // string is the error message.
                return ParseCodePage(text, codePage) ? std::string() : "unknown code page " + text;
            });
    };

    bool showJson = false;
    bool showWizards = false;
    auto* show = app.add_subcommand("show", "print the wizards of a project or form file");
    show->add_option("FILE", file, "a .vbp project or a form file (.frm .ctl .dob .pag)")
        ->required();
    show->add_flag("--json", showJson, "print one JSON object");
    show->add_flag("--wizards", showWizards, "list only the components that hold a wizard");
    addCodePage(show);
    show->footer(ShowFooter());

    PressOptions press;
    std::vector<std::string> buttonTexts;
    std::vector<std::string> answerTexts;
    std::string component;
    std::string wizard;
    auto* pressCmd = app.add_subcommand(
        "press", "press navigator buttons one after another, then save the changed files");
    pressCmd->add_option("FILE", file, "a .vbp project or a form file")->required();
    pressCmd->add_option("BUTTON", buttonTexts, "buttons to press, in order (see below)")
        ->required();
    // An option bound to a vector would otherwise take several values at once, and a button or
    // file name after "--answer yes" would be read as another answer.
    pressCmd->add_option("--answer", answerTexts, "answer the next Yes/No message box (repeatable)")
        ->check(CLI::IsMember({"yes", "no"}, CLI::ignore_case))
        ->allow_extra_args(false);
    pressCmd->add_flag("--trace", press.trace,
                       "list every write, addition and removal among the message boxes");
    pressCmd->add_flag("--list", press.list,
                       "after the presses, list the form's wizards and pages as show does");
    pressCmd->add_flag("--json", press.json, "print one JSON object");
    pressCmd->add_flag("--dry-run", press.dryRun,
                       "write nothing; print a unified diff of what would change");
    pressCmd
        ->add_option("--component", component,
                     "the form to select (default: the first form holding a wizard)")
        ->type_name("NAME");
    pressCmd
        ->add_option("--wizard", wizard,
                     "the wizard to work on, by name (default: the first on the form)")
        ->type_name("NAME");
    addCodePage(pressCmd);
    pressCmd->footer(PressFooter());

    auto* shell = app.add_subcommand("shell", "the navigator on a terminal: one key per button");
    shell->add_option("FILE", file, "a .vbp project or a form file")->required();
    // Bound to the same variables as the options of press, which is harmless as the two commands
    // cannot run together.
    shell->add_option("--component", component, "the form to select")->type_name("NAME");
    shell->add_option("--wizard", wizard, "the wizard to work on, by name")->type_name("NAME");
    addCodePage(shell);
    shell->footer(ShellFooter());

    CheckOptions checkOptions;
    std::vector<std::string> checkPaths;
    auto* check = app.add_subcommand(
        "check", "check the wizards of every project and form file under the paths");
    check->add_option("PATH", checkPaths, "a .vbp project, a form file or a folder")->required();
    check->add_flag("--json", checkOptions.json, "print one JSON object");
    check->add_flag("--fix", checkOptions.fix,
                    "close index gaps with the navigator's compaction and save");
    check->add_flag("--dry-run", checkOptions.dryRun,
                    "with --fix: write nothing; print a unified diff of what would change");
    // The range keeps out 0, which the thread pool reads as one thread per processor; that choice
    // is made by leaving the option away.
    check->add_option("--jobs", checkOptions.jobs, "threads to read with (default: one per CPU)")
        ->check(CLI::Range(1u, 1024u));
    addCodePage(check);
    check->footer(
        "\nFor every wizard: index gaps (the first press renumbers the pages), an ActivePage\n"
        "no page holds, a PageControl that names no control array or matches its pages only\n"
        "in another case, pages whose container is not their wizard; and every file that does\n"
        "not read. A project's forms are read with its code page, other forms with --codepage.\n"
        "Exit status: 0 nothing found (--fix: nothing left), 1 something found, 2 usage error.");

    AddinOptions addinOptions;
    auto* addin = app.add_subcommand(
        "addin", "register, unregister or list add-ins, or export the registry store");
    // Guarantees that the list of chosen subcommands has an entry when the action is read from it
    // further down.
    addin->require_subcommand(1);
    addin->footer(AddinFooter());  // its own subcommands take it
    addin->add_subcommand("register", "register the add-in module installed with quire");
    addin->add_subcommand("unregister", "remove the add-in module's registration");
    addin->add_subcommand("list", "list the registered add-ins")
        ->add_flag("--json", addinOptions.json, "print one JSON object");
    auto* exportReg = addin->add_subcommand(
        "export-reg", "write the registry store as a Windows registry file (REGEDIT4)");
    exportReg->add_option("FILE", addinOptions.file, "the .reg file to write")->required();
    // Belongs to export-reg alone, so the other addin actions refuse it.
    exportReg->add_option("--dll-path", addinOptions.dllPath,
                          "the Windows path of QuireAdd.dll, written in place of the module "
                          "the store names");

    // Set last: a subcommand takes its parent's footer when it is made.
    app.footer(Footer());

    // A first word that is no option and no command would read as "a subcommand is required".
    if (argc > 1 && argv[1][0] != '-') {
        // Compares with the names the parser itself holds. Only the first argument is looked at,
        // and only if it does not begin with '-'; anything later is left to the parser.
        const std::string_view first = argv[1];
        bool known = false;
        for (const auto* sub : {show, pressCmd, shell, check, addin})
            known = known || sub->get_name() == first;
        if (!known)
            return fail(CommandError(kExitUsage, "unknown command '" + EscapeControls(first) +
                                                     "': use show, press, shell, check or addin "
                                                     "(quire --help)"));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports --help and --version as exceptions, with exit code 0. Those print
        // their text normally even if --json is present.
        if (!asJson || e.get_exit_code() == 0) {
            const int status = app.exit(e, io.out, io.err);
            // The library has a range of exit codes of its own; they are reduced to the single
            // usage status that the help promises.
            return status == 0 ? kExitOk : kExitUsage;
        }
        return fail(CommandError(kExitUsage, e.what()));
    }

    try {
        if (*show) return RunShow(file, showJson, showWizards, codePage, io);
        if (*pressCmd) {
            press.file = file;
            press.codePage = codePage;
            // An option that was not given and one given as an empty string both leave the setting
            // unset, so the default selection applies.
            if (!component.empty()) press.component = component;
            if (!wizard.empty()) press.wizard = wizard;
            for (const auto& text : buttonTexts) {
                // All button texts are resolved before the first press, so a mistyped last button
                // means that none is pressed.
                auto button = ResolveButton(text);
                if (!button)
                    throw CommandError(
                        kExitUsage,
                        "unknown button '" + EscapeControls(text) +
                            "': use 0..8, a name (first back forward last end beginning delete "
                            "before after) or a command text");
                press.buttons.push_back(*button);
            }
            for (const auto& text : answerTexts)
                press.answers.push_back(text[0] == 'y' || text[0] == 'Y');
            return RunPress(press, io);
        }
        if (*shell)
            return RunShell(file, component.empty() ? std::nullopt : std::optional(component),
                            wizard.empty() ? std::nullopt : std::optional(wizard), codePage, io);
        if (*check) {
            checkOptions.codePage = codePage;
            // The paths are passed on as typed; whether they exist and what they are is settled by
            // the check itself.
            for (const auto& path : checkPaths) checkOptions.paths.emplace_back(path);
            return RunCheck(checkOptions, io);
        }
        if (*addin) {
            // The chosen subcommand's name serves as the action, so renaming one above changes
            // what RunAddin receives.
            addinOptions.action = addin->get_subcommands().front()->get_name();
            return RunAddin(addinOptions, io);
        }
    } catch (const CommandError& e) {
        // Carries its own status, unlike the handlers below, which report everything as a usage or
        // file error.
        return fail(e);
    } catch (const formfile::Error& e) {
        // Every file the host cannot read, understand or write, the registry store's too.
        return fail(CommandError(kExitUsage, e, codePage));
    } catch (const platform::VbError& e) {
        return fail(CommandError(kExitUsage, host::DescribeError(e)));
    } catch (const std::exception& e) {
        return fail(CommandError(kExitUsage, e.what()));
    }
    // Reached only if no command was chosen, which the parser's requirement of a subcommand
    // already rules out.
    return kExitUsage;
}

}  // namespace cli

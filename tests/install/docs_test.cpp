// The manual pages and the shell completions held against the programs' own --help: every
// command and option that the help lists is documented and completed, and nothing else is.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/buttons.h"
#include "cli/commands.h"
#include "support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;
using testing_support::ReadBytes;

const fs::path kData = fs::path(QUIRE_SOURCE_DIR) / "data";

// An empty list gives "", the key that quire itself has in the maps below; {"addin", "list"} gives
// "addin list". The separator is put in only once out holds some text.
std::string Join(const std::vector<std::string>& words, const char* separator = " ") {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : separator) + w;
    return out;
}

// Blank lines inside the text are kept, which HelpSection needs to find a section's end. A final
// line break does not add an empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Finds options anywhere in the text and stops at the first character that is neither a lower-case
// letter nor a hyphen, so quotes, brackets and "=" around an option do not matter. Repeats
// collapse in the set.
Names LongOptions(const std::string& text) {
    static const std::regex option("--[a-z][a-z-]*");
    Names out;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
        out.insert(it->str());
    return out;
}

// The lines of a help text's section ("Options:", "Subcommands:") up to its blank line.
std::vector<std::string> HelpSection(const std::string& help, const std::string& title) {
    std::vector<std::string> out;
    bool in = false;
    for (const auto& line : Lines(help)) {
        // The title must be the whole line. If it never appears the result is empty, and the
        // callers' comparisons then fail.
        if (line == title) {
            in = true;
        } else if (in) {
            if (line.empty()) break;
            out.push_back(line);
        }
    }
    return out;
}

// Options and subcommands as CLI11 lists them: "  -h,--help   Print ...", "  list   ...".
Names HelpOptions(const std::string& help) {
    // Anchored at the start of the line, so an option mentioned in a description is not taken for
    // an entry. The short form is optional: "  -h,--help" and "  --json" both yield the long name.
    static const std::regex entry(R"(^\s+(?:-\w, ?)?(--[a-z][a-z-]*))");
    Names out;
    std::smatch m;
    for (const auto& line : HelpSection(help, "Options:"))
        if (std::regex_search(line, m, entry)) out.insert(m[1]);
    return out;
}

// Takes the first word of each line and keeps the help's order, because the completions are
// compared with this list in order.
std::vector<std::string> HelpSubcommands(const std::string& help) {
    std::vector<std::string> out;
    for (const auto& line : HelpSection(help, "Subcommands:")) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        out.push_back(name);
    }
    return out;
}

// Runs quire's command line inside the test process and returns what it prints for --help. The
// path {"addin", "list"} becomes "quire addin list --help", with an argc of 4. The pointers in
// argv refer to the strings of path, which outlives the call.
std::string QuireHelp(const std::vector<std::string>& path) {
    std::vector<const char*> argv{"quire"};
    for (const auto& word : path) argv.push_back(word.c_str());
    argv.push_back("--help");
    std::istringstream in;
    std::ostringstream out, err;
    cli::Io io{in, out, err};
    // A failed run is reported with its error text; the output is returned all the same.
    EXPECT_EQ(cli::Run(static_cast<int>(argv.size()), argv.data(), io), 0) << err.str();
    return out.str();
}

// Every command path of quire ({} for quire itself, {"addin", "list"}) with the long options
// its help lists, and whether it has subcommands of its own.
struct Command {
    Names options;
    std::vector<std::string> subcommands;
};
// Discovers the commands from the help itself, so a new command is covered without a list to
// maintain here. Paths wait in pending until their help has been read, and a command without
// subcommands adds none, which ends the walk.
std::map<std::string, Command> QuireCommands() {
    std::map<std::string, Command> out;
    // The inner braces are one empty path, standing for quire itself. Without it the loop would
    // have nothing to start from.
    std::vector<std::vector<std::string>> pending{{}};
    while (!pending.empty()) {
        auto path = pending.back();
        pending.pop_back();
        const auto help = QuireHelp(path);
        Command command{HelpOptions(help), HelpSubcommands(help)};
        for (const auto& sub : command.subcommands) {
            auto next = path;
            next.push_back(sub);
            pending.push_back(next);
        }
        // Moved only after the loop above has read the subcommands.
        out[Join(path)] = std::move(command);
    }
    return out;
}

// --- The manual page ------------------------------------------------------------------------

std::string Unescaped(std::string text) {
    // After the backslash is erased, pos points at the hyphen, and the search goes on from there.
    // "\-\-help" becomes "-\-help" and then "--help".
    for (auto pos = text.find("\\-"); pos != std::string::npos; pos = text.find("\\-", pos))
        text.erase(pos, 1);
    return text;
}

// Options a page defines in its sections: the tag line after each .TP. Sections are the
// `.SS "quire addin list"` subsections (keyed "addin list": the lower-case words after the
// program's name) and the `.SH OPTIONS` section (keyed "").
std::map<std::string, Names> ManOptions(const fs::path& page, const std::string& program) {
    std::map<std::string, Names> out;
    std::string section;
    // inSection says whether the current heading is one of those wanted; tagNext says that the
    // line just read was .TP, so the next one names options.
    bool inSection = false, tagNext = false;
    // The page is unescaped first, since roff writes hyphens as "\-" and the option pattern would
    // not match them.
    for (auto line : Lines(Unescaped(ReadBytes(page)))) {
        if (line.rfind(".SH", 0) == 0 || line.rfind(".SS", 0) == 0) {
            tagNext = false;
            inSection = false;
            // Skips the three characters of .SH or .SS; what follows is the heading, with or
            // without quotes.
            std::istringstream words(line.substr(3));
            std::string word;
            std::vector<std::string> heading;
            while (words >> word) {
                // Removes the quotes around the heading, which after splitting sit on its first
                // and last words. A word that was a lone quote is empty by now, hence the check
                // before back().
                if (word.front() == '"') word.erase(0, 1);
                if (!word.empty() && word.back() == '"') word.pop_back();
                heading.push_back(word);
            }
            if (line.rfind(".SH", 0) == 0 && heading == std::vector<std::string>{"OPTIONS"}) {
                section = "";
                inSection = true;
            } else if (line.rfind(".SS", 0) == 0 && !heading.empty() && heading[0] == program) {
                std::vector<std::string> path;
                for (std::size_t i = 1; i < heading.size(); ++i) {
                    // Stops at the first word that cannot be a command name, so a heading such as
                    // "quire show PROJECT" is keyed "show".
                    if (!std::regex_match(heading[i], std::regex("[a-z][a-z-]*"))) break;
                    path.push_back(heading[i]);
                }
                section = Join(path);
                inSection = true;
            }
            // Creates the entry even if no option follows, so that a section without options still
            // counts as present.
            if (inSection) out[section];
            continue;
        }
        if (!inSection) continue;
        if (line.rfind(".TP", 0) == 0) {
            tagNext = true;
        } else if (tagNext) {
            // A tag line may name several options. tagNext is cleared right after it, so options
            // mentioned in the description below are not counted as documented there.
            for (const auto& o : LongOptions(line)) out[section].insert(o);
            tagNext = false;
        }
    }
    return out;
}

// --- The completions ------------------------------------------------------------------------

// bash: `show) opts="--json --codepage --help" ;;`, `"addin register" | "addin unregister")`.
std::map<std::string, Names> BashOptions(const std::string& script) {
    // The label and its opts must stand on one line. The first group is everything before the
    // closing parenthesis, alternatives included; the second is the quoted option list.
    static const std::regex entry(R"re(^\s*(.*)\)\s*opts="([^"]*)")re");
    std::map<std::string, Names> out;
    std::smatch m;
    for (const auto& line : Lines(script)) {
        if (!std::regex_search(line, m, entry)) continue;
        const std::string labels = m[1], options = m[2];
        std::istringstream alternatives(labels);
        // Labels joined by "|" share one list, so it is stored under each of them.
        for (std::string label; std::getline(alternatives, label, '|');) {
            // Strips blanks and one quote from either end: "addin register" loses its quotes, and
            // the label "" becomes the empty key of quire itself.
            label = std::regex_replace(label, std::regex(R"(^\s*"?|"?\s*$)"), "");
            out[label] = LongOptions(options);
        }
    }
    return out;
}

// The words of the first `compgen -W "..."` on the line of a bash case label.
std::vector<std::string> BashWords(const std::string& script, const std::string& label) {
    // The label goes into the pattern as it is, so it must match literally. The label for quire
    // itself is passed as two quote characters, as the script writes it.
    const std::regex entry("^\\s*" + label + R"re(\)\s*COMPREPLY=\(\$\(compgen -W "([^"]*)")re");
    std::smatch m;
    for (const auto& line : Lines(script))
        if (std::regex_search(line, m, entry)) {
            std::istringstream in(m[1].str());
            std::vector<std::string> words;
            for (std::string w; in >> w;) words.push_back(w);
            return words;
        }
    // A missing label gives an empty list, which the caller sees as a mismatch with the help.
    return {};
}

// zsh: the text of the case branch `(label)` or `(a|label)`, up to its `;;`.
std::string ZshBranch(const std::string& script, const std::string& label) {
    // Allows other names before and after the label within the parentheses, so "show" is found in
    // "(show)" as well as in "(check|show)".
    const std::regex open(R"(\((?:[a-z-]+\|)*)" + label + R"((?:\|[a-z-]+)*\))");
    std::smatch m;
    if (!std::regex_search(script, m, open)) return {};
    const auto start = static_cast<std::size_t>(m.position(0) + m.length(0));
    // If no ";;" follows, the count is larger than what is left and substr returns the rest of the
    // script.
    return script.substr(start, script.find(";;", start) - start);
}

// zsh: the descriptions list `name:text` of an array (buttons, actions) or the command list.
std::vector<std::string> ZshNames(const std::string& text, const std::regex& item) {
    // Collects the first group of each match, in the order of the text. The iterator refers to
    // item rather than copying it, so item has to live until the loop ends, which a temporary
    // passed by the caller does.
    std::vector<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), item), end; it != end; ++it)
        out.push_back((*it)[1]);
    return out;
}

// The result includes from but not to. The search for to starts where from starts, so to must not
// occur inside from. A missing from gives "", and a missing to gives everything up to the end.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    auto start = text.find(from);
    if (start == std::string::npos) return {};
    auto end = text.find(to, start);
    return text.substr(start, end == std::string::npos ? end : end - start);
}

TEST(Docs, ManPageDocumentsEveryCommandAndOptionOfTheHelp) {
    const auto commands = QuireCommands();
    // Makes sure the walk reached a top-level command and a nested one, so that a help text that
    // was not understood cannot pass as a nearly empty set of commands.
    ASSERT_TRUE(commands.count("press") && commands.count("addin export-reg"));
    auto man = ManOptions(kData / "man" / "quire.1.in", "quire");
    for (const auto& [path, command] : commands) {
        // --help is documented once, under OPTIONS; a command with subcommands of its own has
        // no section, only its subcommands do.
        Names expected = command.options;
        // Erased for the commands only; quire itself, with the empty path, keeps --help and is
        // compared with the OPTIONS section.
        if (!path.empty()) expected.erase("--help");
        // For a group such as addin, the page must have no section, and its help may list nothing
        // besides --help.
        if (!command.subcommands.empty() && !path.empty()) {
            EXPECT_EQ(man.count(path), 0u) << "quire " << path;
            EXPECT_TRUE(expected.empty()) << "quire " << path;
            continue;
        }
        ASSERT_TRUE(man.count(path)) << "quire.1 has no section for \"quire " << path << "\"";
        EXPECT_EQ(man[path], expected) << "quire " << path;
        // Matched sections are removed, so whatever is left after the loop is documented without
        // being in the help.
        man.erase(path);
    }
    for (const auto& [path, options] : man)
        ADD_FAILURE() << "quire.1 documents \"quire " << path << "\", which the help does not list";
}

TEST(Docs, CompletionsOfferEveryCommandAndOptionOfTheHelp) {
    const auto commands = QuireCommands();
    const auto bash = ReadBytes(kData / "completion" / "quire.bash");
    const auto zsh = ReadBytes(kData / "completion" / "_quire");
    auto bashOptions = BashOptions(bash);
    for (const auto& [path, command] : commands) {
        // Indexing creates an empty set for a command the script lacks, so the gap shows up as a
        // mismatch. Unlike the manual page, the script must list --help for each command.
        EXPECT_EQ(bashOptions[path], command.options) << "bash: quire " << path;
        bashOptions.erase(path);
        // The words that may follow the command: its subcommands.
        if (!command.subcommands.empty()) {
            EXPECT_EQ(BashWords(bash, path.empty() ? "\"\"" : path), command.subcommands)
                << "bash: quire " << path;
        }

        // The zsh branches are looked up by the last word alone: "addin list" gives "list".
        // Without a blank, rfind returns npos, adding 1 wraps it to 0, and the whole path is
        // taken.
        const std::string last = path.substr(path.rfind(' ') + 1);
        if (path.empty()) {
            // The top-level options come from the first _arguments call, up to its "&& return".
            EXPECT_EQ(LongOptions(Between(zsh, "_arguments -C", "&& return")), command.options);
            // In this list the name is followed by an escaped colon, so the pattern asks for a
            // backslash before it. The vectors are compared, so the order must be that of the
            // help.
            EXPECT_EQ(ZshNames(Between(zsh, "1:command:((", "))'"), std::regex(R"(([a-z-]+)\\:)")),
                      command.subcommands)
                << "zsh: quire";
        } else if (!command.subcommands.empty()) {
            // The entries of the actions array are quoted 'name:text' items without a backslash,
            // hence the different pattern.
            EXPECT_EQ(ZshNames(Between(zsh, "actions=(", ")\n"), std::regex(R"('([a-z-]+):)")),
                      command.subcommands)
                << "zsh: quire " << path;
        } else {
            EXPECT_EQ(LongOptions(ZshBranch(zsh, last)), command.options) << "zsh: quire " << path;
        }
    }
    // Labels that matched a command were erased in the loop, so these are the ones the help does
    // not know.
    for (const auto& [label, options] : bashOptions)
        ADD_FAILURE() << "bash completes \"quire " << label << "\", which the help does not list";
}

TEST(Docs, ButtonsAreTheNavigatorsNineInEveryDocument) {
    std::vector<std::string> names;
    for (const auto& b : cli::kButtons) names.emplace_back(b.name);

    const auto bash = ReadBytes(kData / "completion" / "quire.bash");
    // Looks for the complete quoted list, so a missing, extra or reordered button in the bash
    // script fails.
    EXPECT_NE(bash.find("compgen -W \"" + Join(names) + "\""), std::string::npos) << bash;

    const auto zsh = ReadBytes(kData / "completion" / "_quire");
    std::vector<std::string> zshItems;
    for (const auto& b : cli::kButtons)
        zshItems.push_back("'" + std::string(b.name) + ":" + std::string(b.command) + "'");
    const auto zshButtons = Between(zsh, "buttons=(", ")\n");
    // The count catches an extra item, and the loop below catches a missing or misspelt one.
    // Together they allow the items to stand in any order.
    EXPECT_EQ(ZshNames(zshButtons, std::regex(R"('([^']*)')")).size(), names.size()) << zshButtons;
    for (const auto& item : zshItems)
        EXPECT_NE(zshButtons.find(item), std::string::npos) << item << "\n" << zshButtons;

    // The manual's table: one row per button, "index<TAB>name<TAB>command".
    const auto table = Between(ReadBytes(kData / "man" / "quire.1.in"), ".TS", ".TE");
    std::vector<std::string> rows;
    // Rows are recognised by their tabs, which leaves out the table's format lines. A line with a
    // tab that is not a button's row would make the comparison fail.
    for (const auto& line : Lines(table))
        if (line.find('\t') != std::string::npos) rows.push_back(line);
    std::vector<std::string> expected;
    for (const auto& b : cli::kButtons)
        expected.push_back(std::to_string(b.index) + "\t" + std::string(b.name) + "\t" +
                           std::string(b.command));
    // Compares whole rows in order, so the index, name and command of a button must all agree with
    // kButtons.
    EXPECT_EQ(rows, expected);
}

#ifdef QUIRE_STUDIO_BUILT
TEST(Docs, StudioPageAndCompletionsMatchItsHelp) {
    // The offscreen platform lets the Qt program start without a display. Its error output is
    // dropped so that messages from the platform do not mix with the help.
    const auto command = "QT_QPA_PLATFORM=offscreen '" +
                         (fs::path(QUIRE_BIN_DIR) / "quire-studio").string() +
                         "' --help 2>/dev/null";
    std::string help;
    // If the pipe cannot be opened, help stays empty and the check for --help below stops the
    // test.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            help.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << help;
    }
    // Here a blank separates the short form from the long one, as in "  -h, --help".
    static const std::regex entry(R"(^\s+(?:-\w, )?(--[a-z][a-z-]*))");
    Names options;
    std::smatch m;
    for (const auto& line : HelpSection(help, "Options:"))
        if (std::regex_search(line, m, entry)) options.insert(m[1]);
    ASSERT_TRUE(options.count("--help")) << help;

    auto man = ManOptions(kData / "man" / "quire-studio.1.in", "quire-studio");
    // The program's page is compared under the empty key alone, the one for its OPTIONS section.
    EXPECT_EQ(man[""], options);
    const auto bash = ReadBytes(kData / "completion" / "quire-studio.bash");
    EXPECT_EQ(LongOptions(Between(bash, "compgen -W", "\n")), options);
    const auto zsh = ReadBytes(kData / "completion" / "_quire");
    // quire-studio is completed by the same zsh script as quire; its part runs from the test on
    // the program name to the next return.
    EXPECT_EQ(LongOptions(Between(zsh, "quire-studio ]]", "return")), options);
}
#endif

// --- The bash completion, run ---------------------------------------------------------------

// What bash-completion offers for the line (the word being completed is the text after the
// last blank), in a folder holding a few files.
std::vector<std::string> BashComplete(const std::string& line) {
    // A new folder for each call, so the files offered are exactly those written here, plus the
    // script itself, whose .sh name no case expects.
    testing_support::TempDir dir;
    for (const char* name : {"Wizard.vbp", "frmA.frm", "notes.txt", "old.reg"})
        testing_support::WriteAll(dir / name, "");
    const auto script = dir / "complete.sh";
    // The script sets up what the shell would provide at a Tab press and calls _quire directly. A
    // line ending in a blank gets an extra empty word, because a new word is being completed:
    // "quire show " becomes quire, show and "", with COMP_CWORD at 2.
    testing_support::WriteAll(script,
                              "source /usr/share/bash-completion/bash_completion\n"
                              "source '" +
                                  (kData / "completion" / "quire.bash").string() +
                                  "'\n"
                                  "cd '" +
                                  dir.Path().string() +
                                  "'\n"
                                  "COMP_LINE=$1; COMP_POINT=${#COMP_LINE}\n"
                                  "read -ra COMP_WORDS <<<\"$COMP_LINE\"\n"
                                  "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
                                  "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                  "_quire\n"
                                  "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n");
    // The line is passed in single quotes as the script's first argument, so it must not contain
    // one. Error output joins the result, so a shell message shows up as an unexpected word.
    const auto command = "bash '" + script.string() + "' '" + line + "' 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << out;
    }
    auto words = Lines(out);
    // With no completions, printf still prints one blank line, which has to go for the result to
    // be empty.
    std::erase(words, "");
    return words;
}

TEST(Completion, BashCompletesCommandsButtonsOptionsAndFiles) {
    // The files in the folder differ by extension to show the filtering: show offers the project
    // and the form but not notes.txt, and export-reg offers just old.reg. The press case with
    // --component checks that an option and its value are not counted as the project, so "b"
    // completes to button names.
    const struct {
        std::string line;
        std::vector<std::string> expected;  // sorted
    } cases[] = {
        {"quire ", {"addin", "check", "press", "shell", "show"}},
        {"quire pr", {"press"}},
        {"quire --", {"--help", "--version"}},
        {"quire show ", {"Wizard.vbp", "frmA.frm"}},
        {"quire press --d", {"--dry-run"}},
        {"quire check --f", {"--fix"}},
        {"quire press Wizard.vbp f", {"first", "forward"}},
        {"quire press --component frmA Wizard.vbp b", {"back", "before", "beginning"}},
        {"quire press Wizard.vbp after --answer ", {"no", "yes"}},
        {"quire shell --codepage 9", {"932", "936", "949", "950"}},
        {"quire addin ", {"export-reg", "list", "register", "unregister"}},
        {"quire addin list --", {"--help", "--json"}},
        {"quire addin export-reg --dll-path x ", {"old.reg"}},
    };
    for (const auto& c : cases) EXPECT_EQ(BashComplete(c.line), c.expected) << c.line;
}

TEST(Completion, ZshCompletesCommandsButtonsOptionsAndFiles) {
    testing_support::TempDir dir;
    for (const char* name : {"Wizard.vbp", "frmA.frm", "notes.txt"})
        testing_support::WriteAll(dir / name, "");
    const struct {
        std::string line;
        std::vector<std::string> expected;
    } cases[] = {
        {"sh", {"shell -- the navigator on a terminal", "show -- print the wizards"}},
        {"addin ", {"export-reg --", "list --", "register --", "unregister --"}},
        {"press Wizard.vbp f", {"first -- First Page", "forward -- Forward One Page"}},
        {"press Wizard.vbp --answer ", {"no", "yes"}},
        {"show --w", {"--wizards"}},
        {"addin list --", {"--json -- print one JSON object", "--help"}},
        {"show ", {"Wizard.vbp", "frmA.frm"}},
    };
    for (const auto& c : cases) {
        // The helper script gets the completion folder, the working folder and the line, followed
        // by the expected texts. It does the comparing, and this test sees its exit status. The -f
        // option keeps the user's zsh startup files out of the run.
        std::string command =
            "zsh -f '" +
            (fs::path(QUIRE_SOURCE_DIR) / "tests" / "install" / "zsh_complete.zsh").string() +
            "' '" + (kData / "completion").string() + "' '" + dir.Path().string() + "' '" + c.line +
            "'";
        // Quoted one by one because several expected texts contain blanks; none may contain a
        // single quote.
        for (const auto& word : c.expected) command += " '" + word + "'";
        FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        std::string out;
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        // The helper's output is shown on failure, since the status alone does not say what
        // differed.
        EXPECT_EQ(::pclose(pipe), 0) << c.line << "\n" << out;
    }
}

TEST(Completion, ZshScriptParses) {
    // With -n zsh reads the script without running it, so this finds syntax errors and needs no
    // completion set up.
    const auto command = "zsh -n '" + (kData / "completion" / "_quire").string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    std::string out;
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << out;
}

}  // namespace

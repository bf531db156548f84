// `quire press` on a copy of the example project, checked on disk afterwards.
#include <algorithm>
#include <map>

#include "run_quire.h"

namespace cli_test {
namespace {

using nlohmann::json;

// Each page of the example is known by its first control; "" is a new, empty page.
std::vector<std::string> PageKeys(const json& show) {
    std::vector<std::string> keys;
    // A page's first control stays with it when its index changes, so the keys show the order of
    // the pages whatever their numbers are.
    for (const auto& [index, controls] : PagesOf(show, "frmWizard"))
        keys.push_back(controls.empty() ? "" : controls.front());
    return keys;
}

// Reads the pages in the same order as PageKeys, so entry i of both lists speaks of the same page.
std::vector<int> PageIndexes(const json& show) {
    std::vector<int> indexes;
    for (const auto& [index, controls] : PagesOf(show, "frmWizard")) indexes.push_back(index);
    return indexes;
}

// True if each '\n' follows a '\r' and the text ends in a newline. Empty text is false, so a form
// that was emptied by mistake does not pass.
bool AllLinesCrlf(const std::string& bytes) {
    for (std::size_t pos = bytes.find('\n'); pos != std::string::npos;
         pos = bytes.find('\n', pos + 1))
        if (pos == 0 || bytes[pos - 1] != '\r') return false;
    return !bytes.empty() && bytes.back() == '\n';
}

// The first controls of pages 0, 1 and 2 of the untouched example, in that order. The expected
// lists below are written with them, so {W, "", N, S} means a new page at index 1.
const std::string W = "chkSkipIntro", N = "txtEmail", S = "fraShipping";

// Presses a sequence, then reads the project back with a separate show, so the pages, their
// indexes and ActivePage are checked as saved and not as press reports them.
TEST(Press, SequencesOnTheExampleAreSavedAndReadBack) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> pages;
        int activePage;
    };
    // end and beginning move the page by one place, not to the far end: end on page 0 turns W, N,
    // S into N, W, S. In the last case the new page goes from 1 to 2 to 3, and the third end
    // leaves it there. Buttons may be given by number, by short word or by full command, in upper
    // or lower case: "2" is Forward One Page, so "2", "FORWARD" reaches page 2.
    const Case cases[] = {
        {{"after"}, {W, "", N, S}, 1},
        {{"before"}, {"", W, N, S}, 0},
        {{"end"}, {N, W, S}, 1},
        {{"last", "beginning"}, {W, S, N}, 1},
        {{"2", "FORWARD", "delete", "--answer", "yes", "--answer", "yes"}, {W, N}, 1},
        {{"New Page After Current", "3", "last", "back"}, {W, "", N, S}, 2},
        {{"after", "end", "end", "end"}, {W, N, S, ""}, 3},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        Scratch scratch;
        // The rest of the project. A press on frmWizard must leave these files byte for byte as
        // they were.
        const std::string others[] = {"Wizard.vbp", "frmAbout.frm", "modMain.bas"};
        std::map<std::string, std::string> before;
        for (const auto& name : others) before[name] = ReadBytes(scratch.Dir() / "wizard" / name);

        std::vector<std::string> args{"press", scratch.Project().string()};
        // One command line holds the buttons and the answers together. The answers are used up by
        // the message boxes in the order in which those appear.
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto press = scratch.Run(args);
        ASSERT_EQ(press.status, 0) << press.err;

        auto shown = scratch.Run({"show", "--json", scratch.Project().string()});
        ASSERT_EQ(shown.status, 0) << shown.err;
        auto show = shown.Json();
        EXPECT_EQ(PageKeys(show), c.pages);
        // The expected indexes are 0, 1, 2 and so on without a gap, as many as there are pages.
        // For four pages this is {0, 1, 2, 3}.
        std::vector<int> dense(c.pages.size());
        for (std::size_t i = 0; i < dense.size(); ++i) dense[i] = static_cast<int>(i);
        EXPECT_EQ(PageIndexes(show), dense);
        EXPECT_EQ(WizardOf(show, "frmWizard").at("activePage"), c.activePage);

        // The example is a CRLF file, and the lines the press adds must end the same way as those
        // it keeps.
        EXPECT_TRUE(AllLinesCrlf(ReadBytes(scratch.WizardForm())));
        for (const auto& name : others)
            EXPECT_EQ(ReadBytes(scratch.Dir() / "wizard" / name), before[name]) << name;
    }
}

// Forms as people leave them: index gaps, a page far up the index space, PageControl in
// another case than the pages' names. Each press acts on the page the wizard shows.
TEST(Press, GappedAndOtherwiseSpelledWizardsActOnThePageShown) {
    // The edits prepare the form before the press, and the remaining fields say what show must
    // find afterwards.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits;  // first occurrence of each
        std::vector<std::string> args;
        std::vector<std::string> pages;
        int activePage;
    };
    // The run of spaces matters. "TabIndex" also ends in "Index" but is padded with fewer spaces
    // before the '=', so the search does not hit a TabIndex line.
    const std::string index1 = "Index           =   1", active0 = "ActivePage      =   0";
    // In the first case the indexes become W 0, S 2, N 5 with S shown. Closing the gaps makes S
    // page 1, it is deleted, and N moves down to 1. In the second case N sits at 32767, the
    // highest index a control array can have, so a page can follow it just because the gaps are
    // closed first: W 0, S 1, N 2, new 3. In the third case the pages must be found although
    // PageControl and their names differ in case.
    const Case cases[] = {
        {"delete on a gap removes the shown page",
         {{index1, "Index           =   5"}, {active0, "ActivePage      =   2"}},
         {"delete", "--answer", "yes", "--answer", "yes"},
         {W, N},
         1},
        {"after on a page far up the index space",
         {{index1, "Index           =   32767"}, {active0, "ActivePage      =   32767"}},
         {"after"},
         {W, S, N, ""},
         3},
        {"PageControl in capitals",
         {{"PageControl     =   \"fpgPage\"", "PageControl     =   \"FPGPAGE\""}},
         {"forward", "delete", "--answer", "yes", "--answer", "yes"},
         {W, S},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        std::string form = ReadBytes(scratch.WizardForm());
        // The edits apply one after the other to the same text, so a later one sees the result of
        // an earlier one.
        for (const auto& [from, to] : c.edits) {
            const std::size_t at = form.find(from);
            // Stops if the example no longer holds the text. An edit that did nothing would leave
            // a form without the gap the case is about.
            ASSERT_NE(at, std::string::npos) << from;
            form.replace(at, from.size(), to);
        }
        WriteBytes(scratch.WizardForm(), form);

        // press gets the form file alone and show below gets the project. Both lead to the same
        // file on disk.
        std::vector<std::string> args{"press", scratch.WizardForm().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto press = scratch.Run(args);
        ASSERT_EQ(press.status, 0) << press.out << press.err;
        auto shown = scratch.Run({"show", "--json", scratch.Project().string()});
        ASSERT_EQ(shown.status, 0) << shown.err;
        auto show = shown.Json();
        EXPECT_EQ(PageKeys(show), c.pages);
        EXPECT_EQ(WizardOf(show, "frmWizard").at("activePage"), c.activePage);
    }
}

// A press reports what it did to the pages, not the whole listing (--list adds it): code that
// names fpgPage(5) must learn that the page is fpgPage(2) now, even when a Delete was declined
// after the compaction that comes before every command.
TEST(Press, EachPressSaysWhatItRenumberedAddedRemovedAndShows) {
    const std::string arrow = "\u2192";
    // The expected lines are the report of the last press, with its indent, and the wizard's label
    // as the last entry.
    struct Case {
        std::vector<std::string> args;
        bool gapped;  // pages 0, 2 and 5, ActivePage 5
        std::vector<std::string> lines;
    };
    // The left side of a renumbering is the index before the press, the right side the one after
    // it. A removed page is named by its old index, an added one by its new index. Deleting page 0
    // of three therefore says 1 to 0 and 2 to 1 and removed fpgPage(0), although a page with index
    // 0 exists again afterwards. A declined delete still reports 2 to 1 and 5 to 2, because the
    // gaps were closed before the question came up.
    const Case cases[] = {
        {{"first"},
         true,
         {"  renumbered fpgPage 2" + arrow + "1, 5" + arrow + "2",
          "  shows fpgPage(0), page 1 of 3", "  Page 0"}},
        {{"delete"},  // declined: the first box's default is No
         true,
         {"  renumbered fpgPage 2" + arrow + "1, 5" + arrow + "2",
          "  shows fpgPage(2), page 3 of 3", "  Page 2"}},
        {{"after"},
         false,
         {"  renumbered fpgPage 1" + arrow + "2, 2" + arrow + "3", "  added fpgPage(1)",
          "  shows fpgPage(1), page 2 of 4", "  Page 1"}},
        {{"delete", "--answer", "yes", "--answer", "yes"},
         false,
         {"  renumbered fpgPage 1" + arrow + "0, 2" + arrow + "1", "  removed fpgPage(0)",
          "  shows fpgPage(0), page 1 of 2", "  Page 0"}},
        {{"forward"}, false, {"  shows fpgPage(1), page 2 of 3", "  Page 1"}},
        {{"first"}, false, {"  Page 0"}},  // nothing changed, nothing said
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        SCOPED_TRACE(label + (c.gapped ? "(gapped)" : ""));
        Scratch scratch;
        if (c.gapped) {
            std::string form = ReadBytes(scratch.WizardForm());
            // The order counts. Index 2 has to become 5 before index 1 becomes 2. The other way
            // round there would be two pages with index 2, and the search for the first match
            // might change the wrong one. The result is pages 0, 2 and 5 with the last one shown.
            for (const auto& [from, to] : {std::pair<std::string, std::string>{
                                               "Index           =   2", "Index           =   5"},
                                           {"Index           =   1", "Index           =   2"},
                                           {"ActivePage      =   0", "ActivePage      =   5"}}) {
                const auto at = form.find(from);
                ASSERT_NE(at, std::string::npos);
                form.replace(at, from.size(), to);
            }
            WriteBytes(scratch.WizardForm(), form);
        }
        std::vector<std::string> args{"press", scratch.Project().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto press = scratch.Run(args);
        ASSERT_EQ(press.status, 0) << press.err;
        // The lines after the last message box, up to the label.
        std::vector<std::string> lines;
        std::istringstream in(press.out);
        for (std::string line; std::getline(in, line);) {
            // A new press or a message box starts the collection again, so just the indented lines
            // after the last of them are left at the end.
            if (line.rfind("press ", 0) == 0 || line.find("\"QuireAddin\"") != std::string::npos)
                lines.clear();
            else if (line.rfind("  ", 0) == 0)
                lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines) << press.out;
        // This heading belongs to the listing, which must not appear without --list.
        EXPECT_EQ(press.out.find("wizard wizMain: PageControl"), std::string::npos) << press.out;
    }

    // JSON names the renumbering of each press; --list adds the listing after the report.
    Scratch scratch;
    // A dry run, so the run with --list below starts from the same three pages.
    auto out = scratch.Run({"press", scratch.Project().string(), "after", "--dry-run", "--json"});
    ASSERT_EQ(out.status, 0) << out.err;
    const auto result = out.Json();
    const auto& press = result.at("presses").at(0);
    EXPECT_EQ(press.at("renumbered"),
              json::parse(R"([{"from": 1, "to": 2}, {"from": 2, "to": 3}])"));
    EXPECT_EQ(press.at("added"), json::parse("[1]"));
    // An empty array and not a missing key or null, so a reader of the JSON can loop over it
    // without a check.
    EXPECT_EQ(press.at("removed"), json::array());
    auto listed = scratch.Run({"press", scratch.Project().string(), "after", "end", "--list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The total is the net effect of both presses. after moves pages 1 and 2 to 2 and 3 and adds
    // page 1; end swaps the new page with its neighbour. The old page 1 is back at 1 and is not
    // mentioned, the old page 2 ends at 3, and the new page ends at 2.
    for (const std::string& line : std::vector<std::string>{
             "in all: renumbered fpgPage 2" + arrow +
                 "3; added fpgPage(2); shows fpgPage(2), "
                 "page 3 of 4\n",
             "frmWizard\n  wizard wizMain: PageControl \"fpgPage\", ActivePage 2, FirstPage 0, "
             "LastPage 3\n",
             "    page 2: VellumWizardControl.FolioPage at 0,0 size 6615x3975, empty\n",
             "saved ",
         })
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
}

TEST(Press, NavigationThatEndsWhereItStartedWritesNothing) {
    Scratch scratch;
    const auto before = ReadBytes(scratch.WizardForm());
    // Page 0 is shown at the start, so first has nothing to do and back has no page before it to
    // go to.
    auto press = scratch.Run({"press", scratch.Project().string(), "first", "back", "--json"});
    ASSERT_EQ(press.status, 0) << press.err;
    auto out = press.Json();
    // Two presses ran, but saving depends on whether the form has changed and not on how many
    // buttons were pressed.
    EXPECT_EQ(out.at("saved"), false);
    EXPECT_EQ(out.at("presses").at(1).at("label"), "Page 0");
    EXPECT_EQ(ReadBytes(scratch.WizardForm()), before);
}

TEST(Press, AnswersAndDefaultButtonsOfTheDeleteConfirmations) {
    // Page 2 is the last page. No in the first box ends the command there; after a Yes the
    // navigator moves ActivePage one page back whether the deletion's own box goes ahead.
    struct Case {
        // Answers passed with --answer, in box order. shownAnswers is what the boxes report, so it
        // also holds the defaults for boxes that no answer was given for.
        std::vector<std::string> answers;
        std::vector<std::string> shownAnswers;
        std::vector<std::string> pages;
        int activePage;
    };
    // The first box defaults to No and the second to Yes. No answer therefore deletes nothing,
    // while a single yes is enough to delete. With yes and then no the page stays, yet ActivePage
    // goes from 2 to 1. "YES" is accepted and reported as "Yes".
    const Case cases[] = {
        {{}, {"No"}, {W, N, S}, 2},
        {{"no"}, {"No"}, {W, N, S}, 2},
        {{"yes"}, {"Yes", "Yes"}, {W, N}, 1},
        {{"yes", "no"}, {"Yes", "No"}, {W, N, S}, 1},
        {{"YES", "yes"}, {"Yes", "Yes"}, {W, N}, 1},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.answers) label += a + " ";
        SCOPED_TRACE("answers: " + label);
        Scratch scratch;
        std::vector<std::string> args{"press", scratch.Project().string(), "last", "delete",
                                      "--json"};
        for (const auto& a : c.answers) {
            args.push_back("--answer");
            args.push_back(a);
        }
        auto press = scratch.Run(args);
        ASSERT_EQ(press.status, 0) << press.err;
        auto out = press.Json();
        // presses[0] is last, presses[1] is the delete that asks.
        const auto& messages = out.at("presses").at(1).at("messages");
        std::vector<std::string> shown;
        for (const auto& m : messages) {
            shown.push_back(m.at("answer"));
            EXPECT_EQ(m.at("title"), "QuireAddin");
            // Two strings in braces form a JSON array, so the order of the buttons is compared as
            // well.
            EXPECT_EQ(m.at("buttons"), json({"Yes", "No"}));
        }
        // The number of boxes is checked here too: after a No there must be one entry and no
        // second question.
        EXPECT_EQ(shown, c.shownAnswers);
        EXPECT_EQ(messages.at(0).at("text"),
                  "If you delete this page, all controls on that page will also be deleted. "
                  "Really delete this page?");

        // Read back from disk, which tells a page that was kept from one that was merely reported
        // as kept.
        auto show = scratch.Run({"show", "--json", scratch.Project().string()}).Json();
        EXPECT_EQ(PageKeys(show), c.pages);
        EXPECT_EQ(WizardOf(show, "frmWizard").at("activePage"), c.activePage);
    }
}

TEST(Press, TextOutputPrintsEveryBoxWithItsButtonsAndAnswer) {
    Scratch scratch;
    // One answer for two boxes. The first takes it and the second falls back to its default, so
    // both endings of the line, "(--answer)" and "(default)", turn up in one run.
    auto press = scratch.Run({"press", scratch.Project().string(), "delete", "--answer", "yes"});
    ASSERT_EQ(press.status, 0) << press.err;
    EXPECT_NE(press.out.find("\"QuireAddin\": If you delete this page, all controls on that page "
                             "will also be deleted. Really delete this page? [Yes, No; default "
                             "No] -> Yes (--answer)"),
              std::string::npos)
        << press.out;
    EXPECT_NE(press.out.find("\"QuireAddin\": Are you sure you want to delete this page? [Yes, "
                             "No; default Yes] -> Yes (default)"),
              std::string::npos)
        << press.out;
    EXPECT_NE(press.out.find("saved "), std::string::npos);
}

// A wizard whose PageControl names a plain label: inserting a page makes a label and then
// fails to give it the label's name, which ends in the navigator's error report.
const char* kNoArrayForm =
    "VERSION 5.00\r\n"
    "Begin VB.Form frmBroken \r\n"
    "   Caption         =   \"Broken\"\r\n"
    "   ClientHeight    =   3000\r\n"
    "   ClientWidth     =   4000\r\n"
    "   Begin VellumWizardControl.FolioCtl wizMain \r\n"
    "      Height          =   2000\r\n"
    "      Left            =   0\r\n"
    "      TabIndex        =   0\r\n"
    "      Top             =   0\r\n"
    "      Width           =   3000\r\n"
    "      PageControl     =   \"lblTitle\"\r\n"
    "      ActivePage      =   0\r\n"
    "   End\r\n"
    "   Begin VB.Label lblTitle \r\n"
    "      Caption         =   \"Title\"\r\n"
    "      Height          =   255\r\n"
    "      Left            =   0\r\n"
    "      TabIndex        =   1\r\n"
    "      Top             =   2400\r\n"
    "      Width           =   1215\r\n"
    "   End\r\n"
    "End\r\n";

// A failing press ends the sequence with status 1, as opposed to the 2 of a refused command line
// or file. What it had changed up to then is reported but not saved.
TEST(Press, AnErrorReportStopsThePressesAndWritesNothing) {
    Scratch scratch;
    auto form = scratch.Write("frmBroken.frm", kNoArrayForm);
    // Kept so that a rewrite with the same bytes would be noticed too. Comparing the content alone
    // would miss it.
    const auto mtime = fs::last_write_time(form);
    auto press =
        scratch.Run({"press", form.string(), "last", "after", "first", "--json", "--trace"});
    EXPECT_EQ(press.status, 1) << press.err;
    auto out = press.Json();
    // last and the failing after are in the record.
    ASSERT_EQ(out.at("presses").size(), 2u);  // "first" was not run
    EXPECT_TRUE(out.at("presses").at(0).at("error").is_null());
    const auto& failed = out.at("presses").at(1);
    EXPECT_EQ(failed.at("error").at("number"), 40060);
    EXPECT_EQ(failed.at("messages").size(), 1u);
    EXPECT_EQ(failed.at("messages").at(0).at("buttons"), json({"OK"}));
    // The box shows the number and the description run together, so it must agree with the error
    // object from the same press.
    EXPECT_EQ(failed.at("messages").at(0).at("text"),
              "Error 40060:" + failed.at("error").at("description").get<std::string>());
    // The label is still the one that last left behind, since the failing press did not get as far
    // as a new one.
    EXPECT_EQ(failed.at("label"), out.at("presses").at(0).at("label"));
    EXPECT_EQ(out.at("saved"), false);
    // The control the press added before it failed is in the record, not in the file.
    bool added = false;
    // Property writes have no "event" key. value() supplies "" for them, where at() would throw.
    for (const auto& w : out.at("writes")) added |= w.value("event", "") == "added";
    EXPECT_TRUE(added);
    EXPECT_EQ(ReadBytes(form), kNoArrayForm);
    EXPECT_EQ(fs::last_write_time(form), mtime);

    // The form is unchanged after the JSON run, so the text run meets the same error from the same
    // start.
    auto text = scratch.Run({"press", form.string(), "after"});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("error 40060"), std::string::npos) << text.out;
    EXPECT_EQ(ReadBytes(form), kNoArrayForm);
}

TEST(Press, DryRunPrintsTheDiffOfTheRealRunAndWritesNothing) {
    Scratch scratch;
    // Serves twice: to show that the dry runs wrote nothing, and as the old side when the diff is
    // checked against the real run.
    const auto before = ReadBytes(scratch.WizardForm());
    auto dry = scratch.Run({"press", scratch.Project().string(), "after", "end", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(ReadBytes(scratch.WizardForm()), before);
    EXPECT_NE(dry.out.find("--- a/frmWizard.frm"), std::string::npos) << dry.out;
    // after shows page 1 and end takes it on to page 2, so the diff holds a single step from 0 to
    // 2. The "\r" is part of the line in a CRLF file and stays in the diff.
    EXPECT_NE(dry.out.find("-      ActivePage      =   0\r\n+      ActivePage      =   2\r\n"),
              std::string::npos)
        << dry.out;

    // Can use the same copy, as the first dry run has left it alone. The real run has to come last
    // because it changes the form.
    auto dryJson =
        scratch.Run({"press", scratch.Project().string(), "after", "end", "--dry-run", "--json"});
    ASSERT_EQ(dryJson.status, 0);
    EXPECT_EQ(dryJson.Json().at("saved"), false);
    EXPECT_EQ(ReadBytes(scratch.WizardForm()), before);

    // The diff shows exactly what the real run then writes: applying its added and removed
    // lines to the old file gives the new one.
    auto diff = dryJson.Json().at("diff").get<std::string>();
    auto real = scratch.Run({"press", scratch.Project().string(), "after", "end"});
    ASSERT_EQ(real.status, 0) << real.err;
    const auto after = ReadBytes(scratch.WizardForm());
    std::size_t added = 0, removed = 0;
    std::istringstream lines(diff);
    for (std::string line; std::getline(lines, line);) {
        // The two header lines begin with the same signs as changed lines and would be counted as
        // one added and one removed line.
        if (line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0) continue;
        // An empty line is no problem: line[0] of an empty std::string is '\0', which matches
        // neither sign.
        if (line[0] == '+') {
            ++added;
            // getline has taken off the "\n" but left the "\r", so putting the "\n" back gives the
            // full line as it stands in the CRLF file.
            EXPECT_NE(after.find(line.substr(1) + "\n"), std::string::npos) << line;
        } else if (line[0] == '-') {
            ++removed;
        }
    }
    auto count = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    // The net growth in lines must match the diff. If it adds 12 lines and removes 3, the saved
    // form must have 9 more than before.
    EXPECT_EQ(count(after) - count(before), static_cast<long>(added) - static_cast<long>(removed));
    EXPECT_NE(after, before);
}

TEST(Press, TraceListsWritesAddsAndRemovesInTheOrderTheyHappened) {
    Scratch scratch;
    auto press = scratch.Run({"press", scratch.Project().string(), "before", "last", "delete",
                              "--answer", "yes", "--answer", "yes", "--trace", "--json"});
    ASSERT_EQ(press.status, 0) << press.err;
    auto writes = press.Json().at("writes");
    std::vector<std::string> seen;
    // An entry is either an event, with a progId, or a property write, with control, index and
    // value. Both are turned into one line of text so that the whole order can be compared at
    // once.
    for (const auto& w : writes) {
        if (w.contains("event")) {
            seen.push_back(w.at("event").get<std::string>() + " " +
                           w.at("progId").get<std::string>());
            EXPECT_FALSE(w.contains("property"));
        } else {
            // The index is null for a control outside an array and gives no brackets. dump()
            // leaves numbers bare and puts strings in quotes, hence FolioPage1.Name="fpgPage"
            // beside fpgPage(2).Index=3.
            std::string index = w.at("index").is_null() ? "" : "(" + w.at("index").dump() + ")";
            seen.push_back(w.at("control").get<std::string>() + index + "." +
                           w.at("property").get<std::string>() + "=" + w.at("value").dump());
        }
    }
    // "New Page Before Current" on page 0 opens the gap from the top down, adds the page,
    // makes it an array member and gives it index 0; "Last Page" shows page 3; "Delete Page"
    // removes it and moves ActivePage back.
    const std::vector<std::string> expected = {
        "fpgPage(2).Index=3",
        "fpgPage(1).Index=2",
        "fpgPage(0).Index=1",
        "added VellumWizardControl.FolioPage",
        "FolioPage1.Width=6615",
        "FolioPage1.Height=3975",
        "FolioPage1.Top=0",
        "FolioPage1.Left=0",
        "FolioPage1.Name=\"fpgPage\"",
        "fpgPage(4).Index=0",
        "wizMain.ActivePage=0",
        "wizMain.ActivePage=3",
        "removed VellumWizardControl.FolioPage",
        "wizMain.ActivePage=2",
    };
    // The order is part of the check. Moving 2 to 3, then 1 to 2, then 0 to 1 means that the index
    // written is free each time. The new page is called FolioPage1 until its Name is set. It then
    // joins the array as number 4, the next after 3, and at last takes the index 0 that was
    // cleared for it.
    EXPECT_EQ(seen, expected);
}

TEST(Press, JsonHasTheShapeOfShowPlusThePresses) {
    Scratch scratch;
    auto out =
        scratch.Run({"press", scratch.Project().string(), "forward", "--json", "--trace"}).Json();
    EXPECT_EQ(out.at("project"), "OrderWizard");
    // Three components for a project of two forms and a module: the module is listed too, with a
    // wizards array like the others.
    ASSERT_EQ(out.at("components").size(), 3u);
    for (const auto& c : out.at("components")) {
        EXPECT_TRUE(c.at("name").is_string());
        EXPECT_TRUE(c.at("file").is_string());
        EXPECT_TRUE(c.at("wizards").is_array());
    }
    const auto& wizard = WizardOf(out, "frmWizard");
    EXPECT_EQ(wizard.at("name"), "wizMain");
    EXPECT_EQ(wizard.at("pageControl"), "fpgPage");
    EXPECT_EQ(wizard.at("activePage"), 1);
    EXPECT_EQ(wizard.at("firstPage"), 0);
    EXPECT_EQ(wizard.at("lastPage"), 2);
    const auto& page = wizard.at("pages").at(2);
    // Compares the whole object, so an extra or missing key fails as much as a wrong value. The
    // order of the keys does not matter.
    EXPECT_EQ(page, json::parse(R"({"index": 2, "progId": "VellumWizardControl.FolioPage",
        "left": 0, "top": 0, "width": 6615, "height": 3975,
        "controls": ["fraShipping", "lblSummary"]})"));

    ASSERT_EQ(out.at("presses").size(), 1u);
    // Another comparison of the whole object. A plain move to the next page has empty lists for
    // the page changes, and error is present as null instead of being left out.
    EXPECT_EQ(out.at("presses").at(0), json::parse(R"({"button": 2, "command":
        "Forward One Page", "label": "Page 1", "enabled": true, "messages": [], "error": null,
        "nothingChanged": null, "renumbered": [], "added": [], "removed": []})"));
    EXPECT_EQ(out.at("wizard"), "wizMain");
    EXPECT_EQ(out.at("saved"), true);
    // Moving one page forward writes a single property. A second write, even of the same value,
    // would fail here.
    EXPECT_EQ(out.at("writes"), json::parse(R"([{"control": "wizMain", "index": null,
        "property": "ActivePage", "value": 1}])"));

    // A form opened without its project has the same outer shape, with project set to null and
    // itself as the one component.
    auto single = scratch.Run({"show", "--json", scratch.WizardForm().string()}).Json();
    EXPECT_TRUE(single.at("project").is_null());
    ASSERT_EQ(single.at("components").size(), 1u);
    EXPECT_EQ(single.at("components").at(0).at("name"), "frmWizard");
}

// Runs command lines that must be refused before anything is pressed, and one that must work, and
// checks after each that the form on disk is the same.
TEST(Press, ComponentSelectionAndRefusedPresses) {
    Scratch scratch;
    const auto project = scratch.Project().string();
    const auto before = ReadBytes(scratch.WizardForm());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // The last case shows that component names are matched without regard to case. It uses
    // --dry-run because the form must stay as it was for this case as well. Its empty message is
    // found in whatever stderr holds, so there the status is what counts.
    const Case cases[] = {
        {{"press", project, "after", "--component", "frmAbout"}, 2, "buttons are disabled"},
        {{"press", project, "after", "--component", "frmNone"}, 2, "no component named 'frmNone'"},
        {{"press", project, "after", "--component", "modMain"}, 2, "has no designer"},
        {{"press", project, "sideways"}, 2, "unknown button 'sideways'"},
        {{"press", project, "9"}, 2, "unknown button '9'"},
        {{"press", project, "after", "--answer", "maybe"}, 2, "--answer"},
        {{"press", project}, 2, "BUTTON"},
        {{"press", "missing.vbp", "after"}, 2, "missing.vbp: no such file"},
        {{"show"}, 2, "FILE"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"press", project, "after", "--component", "FRMWIZARD", "--dry-run"}, 0, ""},
    };
    // The cases share one scratch project. That works because none of them may write, which is
    // checked after each run and not just at the end.
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        auto run = scratch.Run(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A refused command prints nothing on stdout. The dry run is left out, since its report
        // and diff go there.
        if (c.status != 0) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(ReadBytes(scratch.WizardForm()), before);
    }
}

// Checks the path that Scratch keeps for a registry: after a press that loaded the add-in, nothing
// may exist there.
TEST(Press, TheAddInIsLoadedFromBesideTheExecutableWithoutTouchingTheRegistry) {
    Scratch scratch;
    auto press = scratch.Run({"press", scratch.Project().string(), "after"});
    // Must hold first. A run that failed early would leave no registry behind either and would
    // prove nothing.
    ASSERT_EQ(press.status, 0) << press.err;
    EXPECT_FALSE(fs::exists(scratch.Registry()));
}

}  // namespace
}  // namespace cli_test

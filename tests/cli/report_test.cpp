// What `quire press` and `show` tell about small forms: message boxes and writes in the order
// they happened, box icons, the page a deletion is about to remove, the choice among several
// wizards, wizards without pages, and errors as JSON.
#include "run_quire.h"

namespace cli_test {
namespace {

using nlohmann::json;

// A form file from lines ending in "\n", written with VB's CR LF.
std::string Form(const std::string& lines) {
    // Expects plain "\n" in its input: a carriage return already there would be kept and doubled,
    // so "a\r\n" would come out as "a\r\r\n". The helpers below therefore build their text with
    // "\n", and FormOf converts the finished form once.
    std::string out;
    for (char c : lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Builds one wizard block, indented as a direct child of the form. pageControl and activePage are
// written as given, with no check that such pages exist, which lets the tests describe wizards
// that point at nothing. The caller picks tabIndex and has to keep it distinct from those of the
// other controls on the form.
std::string Wizard(const std::string& name, const std::string& pageControl, int activePage,
                   int tabIndex, const std::string& body) {
    // The body goes after the wizard's own properties and before its End, so whatever Page()
    // returns becomes a child of the wizard. It has to end in "\n", or End would land on the
    // body's last line.
    return "   Begin VellumWizardControl.FolioCtl " + name +
           " \n"
           "      Height          =   2000\n"
           "      TabIndex        =   " +
           std::to_string(tabIndex) +
           "\n"
           "      Width           =   3000\n"
           "      PageControl     =   \"" +
           pageControl +
           "\"\n"
           "      ActivePage      =   " +
           std::to_string(activePage) + "\n" + body + "   End\n";
}

// Builds one element of a page array. Pages that share a name are told apart by Index alone, so a
// caller can leave gaps by skipping a number. Controls in the body are expected to be indented one
// step deeper than the page, by nine spaces.
std::string Page(const std::string& name, int index, int tabIndex, const std::string& body = "") {
    return "      Begin VellumWizardControl.FolioPage " + name +
           " \n"
           "         Height          =   2000\n"
           "         Index           =   " +
           std::to_string(index) +
           "\n"
           "         TabIndex        =   " +
           std::to_string(tabIndex) +
           "\n"
           "         Width           =   3000\n" +
           body + "      End\n";
}

std::string FormOf(const std::string& name, const std::string& body) {
    return Form("VERSION 5.00\nBegin VB.Form " + name + " \n   Caption         =   \"" + name +
                "\"\n" + body + "End\n");
}

// Pages 0, 1 and 3 with page 1 active: the compaction of a press moves page 3 to 2 before the
// delete confirmation comes up; page 1 holds a frame with a label in it.
const std::string kGapForm =
    FormOf("frmGap", Wizard("wizMain", "fpgStep", 1, 0,
                            Page("fpgStep", 0, 1) +
                                Page("fpgStep", 1, 2,
                                     "         Begin VB.Frame fraBox \n"
                                     "            Caption         =   \"Box\"\n"
                                     "            TabIndex        =   3\n"
                                     "            Begin VB.Label lblInside \n"
                                     "               Caption         =   \"x\"\n"
                                     "               TabIndex        =   4\n"
                                     "            End\n"
                                     "         End\n") +
                                Page("fpgStep", 3, 5)));

// getline drops the "\n" and yields no extra empty line for a final one, so "a\nb\n" gives two
// lines.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Presses delete on the gap form three times: as text with --trace, as text without it, and as
// JSON after two other presses. All three runs start from the same file, so each needs --dry-run;
// a saved deletion would leave the next run without the gap and without the page it expects to
// remove.
TEST(Report, BoxesAndWritesComeInTheOrderTheyHappened) {
    Scratch scratch;
    const auto form = scratch.Write("frmGap.frm", kGapForm);
    // The two boxes show both sources of an answer. The single --answer is used up by the first
    // box, whose default is No, and the second box then falls back to its own default, Yes.
    const std::string question =
        "  question \"QuireAddin\": If you delete this page, all controls on that page will also "
        "be deleted. Really delete this page? [Yes, No; default No] -> Yes (--answer)";
    const std::string own =
        "  message \"QuireAddin\": Are you sure you want to delete this page? [Yes, No; default "
        "Yes] -> Yes (default)";
    // The label sits inside the frame and not directly on the page, so this line also checks that
    // controls are collected through nested containers.
    const std::string note =
        "  page 1 (fpgStep(1)) is about to go with its controls: fraBox, "
        "lblInside";

    auto traced =
        scratch.Run({"press", form.string(), "delete", "--answer", "yes", "--trace", "--dry-run"});
    // Stops here on a failed run, since comparing the lines of an error output would tell nothing;
    // the message carries what quire wrote to standard error.
    ASSERT_EQ(traced.status, 0) << traced.err;
    const auto lines = LinesOf(traced.out);
    // The press ends with what it did to the pages: the page at 3 is at 1 now.
    const std::vector<std::string> changes = {
        "  renumbered fpgStep 3\u21921",
        "  removed fpgStep(1)",
        "  shows fpgStep(1), page 2 of 2",
    };
    // Guards the iterator arithmetic below: begin() + 12 on a shorter vector would be undefined
    // behaviour, so this has to be an ASSERT and not an EXPECT.
    ASSERT_GE(lines.size(), 12u) << traced.out;
    // The order is the point of this list: one write comes before the note and the boxes, while
    // the removal and the other two writes come after the answers.
    std::vector<std::string> expected = {
        "press 6 \"Delete Page\"",
        "  write fpgStep(3).Index = 2",
        note,
        question,
        own,
        "  removed fpgStep(1) (VellumWizardControl.FolioPage)",
        "  write fpgStep(2).Index = 1",
        "  write wizMain.ActivePage = 1",
    };
    // Eight lines of trace, three of changes and the label line make the 12 lines compared below.
    // Output after those is left unchecked.
    expected.insert(expected.end(), changes.begin(), changes.end());
    expected.push_back("  Page 1");
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12), expected) << traced.out;

    // Without --trace the writes are left out, the page and the boxes are not.
    auto plain = scratch.Run({"press", form.string(), "delete", "--answer", "yes", "--dry-run"});
    // Dropping the four trace lines (three writes and the removal) from the 12 above leaves 8: the
    // press, the note, two boxes, three changes and the label.
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto plainLines = LinesOf(plain.out);
    ASSERT_GE(plainLines.size(), 8u);
    std::vector<std::string> plainExpected = {"press 6 \"Delete Page\"", note, question, own};
    plainExpected.insert(plainExpected.end(), changes.begin(), changes.end());
    plainExpected.push_back("  Page 1");
    EXPECT_EQ(std::vector<std::string>(plainLines.begin(), plainLines.begin() + 8), plainExpected);

    // JSON places each box among the writes of the whole run, and names its icon. The first
    // press compacts the pages; the boxes come after the second press's write.
    auto out = scratch
                   .Run({"press", form.string(), "first", "forward", "delete", "--answer", "yes",
                         "--trace", "--json", "--dry-run"})
                   .Json();
    // The writes form one list for the whole run, while messages belong to their press. Index 2 is
    // the third press, the delete.
    const auto& writes = out.at("writes");
    const auto& messages = out.at("presses").at(2).at("messages");
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        // writesBefore counts the entries ahead of the box, so it is also the index of the first
        // entry after it. With 3, writes 0 to 2 came earlier, write 2 being the ActivePage change
        // of the forward press, and write 3 is the removal that followed the answers. Both boxes
        // carry the same number because nothing was written between them.
        ASSERT_EQ(m.at("writesBefore"), 3);
        // Comparing parsed JSON makes key order and spacing irrelevant. The index is null because
        // wizMain is no element of a control array.
        EXPECT_EQ(writes.at(2), json::parse(R"({"control": "wizMain", "index": null,
                                                "property": "ActivePage", "value": 1})"));
        // value() with a default gives an empty string where an entry has no "event" key, so an
        // ordinary property write in this place fails the comparison instead of throwing.
        EXPECT_EQ(writes.at(3).value("event", ""), "removed");
    }
    EXPECT_EQ(messages.at(0).at("icon"), "question");
    EXPECT_TRUE(messages.at(1).at("icon").is_null());
}

// Error reports carry no icon, in text and in JSON.
TEST(Report, AnErrorReportHasNoIcon) {
    Scratch scratch;
    // The PageControl names a lone label, which has no Index and so is no page array; inserting a
    // page after the current one then ends in the error report.
    const auto form =
        scratch.Write("frmLabel.frm", FormOf("frmLabel", Wizard("wizMain", "lblTitle", 0, 0, "") +
                                                             "   Begin VB.Label lblTitle \n"
                                                             "      Caption         =   \"Title\"\n"
                                                             "      TabIndex        =   1\n"
                                                             "   End\n"));
    // Neither run uses --dry-run. The JSON run expects the same error from the same form, so the
    // failed press must leave the file as it was.
    auto text = scratch.Run({"press", form.string(), "after"});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("\n  message \"QuireAddin\": Error 40060:"), std::string::npos)
        << text.out;
    auto out = scratch.Run({"press", form.string(), "after", "--json"}).Json();
    // at() throws on a missing key, so the icon has to be present and null; leaving the key out
    // would fail the test.
    const auto& box = out.at("presses").at(0).at("messages").at(0);
    EXPECT_TRUE(box.at("icon").is_null());
    EXPECT_FALSE(box.contains("writesBefore"));  // only with --trace
}

// Two wizards on one form, each with two pages of its own array, and a form without any.
const std::string kTwoWizards = FormOf(
    "frmTwo", Wizard("wizFirst", "fpgA", 0, 0, Page("fpgA", 0, 1) + Page("fpgA", 1, 2)) +
                  Wizard("wizSecond", "fpgB", 0, 3, Page("fpgB", 0, 4) + Page("fpgB", 1, 5)));

// Searches the wizards of all components and compares names exactly, in the letter case of the
// form file. A wizard that isn't found throws, so that it can't be mistaken for one with zero
// pages.
std::size_t PageCount(const json& show, const std::string& wizard) {
    for (const auto& c : show.at("components"))
        for (const auto& w : c.at("wizards"))
            if (w.at("name") == wizard) return w.at("pages").size();
    throw std::runtime_error("no wizard " + wizard);
}

TEST(Report, WizardOptionChoosesAmongSeveralWizards) {
    struct Case {
        std::vector<std::string> args;  // after the file
        std::string input;              // for shell
        std::size_t first, second;      // page counts afterwards
        std::string says;               // in the output
    };
    // Both wizards start with 2 pages, and each row changes one of them while the other must stay
    // at 2. In the third row "after" and "before" add a page each and "end" adds none, hence 4,
    // and the name in capitals must still find wizSecond. The delete row supplies an answer for
    // each of the two boxes and ends at 1.
    const Case cases[] = {
        {{"press", "after"}, "", 3, 2, "wizard wizFirst, the first of 2 on frmTwo (--wizard"},
        {{"press", "after", "--wizard", "wizSecond"}, "", 2, 3, "wizard wizSecond, one of 2"},
        // The named wizard stays the navigator's through the control events of insertions.
        {{"press", "after", "before", "end", "--wizard", "WIZSECOND"},
         "",
         2,
         4,
         "wizard wizSecond, one of 2"},
        {{"press", "delete", "--answer", "yes", "--answer", "yes", "--wizard", "wizSecond"},
         "",
         2,
         1,
         "page 0 (fpgB(0)) is about to go"},
        {{"shell", "--wizard", "wizSecond"}, "8 8 q y", 2, 4, "wizard wizSecond, one of 2"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        // Each row gets its own folder, because the presses are saved and would change the
        // starting page counts of the next row.
        Scratch scratch;
        const auto form = scratch.Write("frmTwo.frm", kTwoWizards);
        // The file goes between the command and its remaining arguments: {"press", "after"}
        // becomes press, the form's path, after.
        std::vector<std::string> args{c.args.front(), form.string()};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        auto run = scratch.Run(args, c.input);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        // The counts come from a second process that reads the file again, so they show what was
        // saved and not just what the first run reported. For the shell row this means that its
        // input must also lead to a save.
        auto show = scratch.Run({"show", form.string(), "--json"}).Json();
        EXPECT_EQ(PageCount(show, "wizFirst"), c.first);
        EXPECT_EQ(PageCount(show, "wizSecond"), c.second);
    }
}

TEST(Report, WizardOptionFindsTheFormAndNamesWhatIsThere) {
    Scratch scratch;
    scratch.Write("wizard/frmTwo.frm", kTwoWizards);
    // Project() points into the copy made for this test, so editing the project file leaves the
    // example itself alone.
    const auto project = scratch.Project();
    std::string vbp = ReadBytes(project);
    // This line must stand in the example project exactly so, CR LF included, because the insert
    // position is computed from where it is found. Placing the new entry right behind it puts
    // frmTwo after frmWizard, the order the listing at the end of the test expects.
    const std::string wizardLine = "Form=frmWizard.frm\r\n";
    vbp.insert(vbp.find(wizardLine) + wizardLine.size(), "Form=frmTwo.frm\r\n");
    WriteBytes(project, vbp);
    // Kept to show later that a press aimed at frmTwo leaves the other form's file unchanged byte
    // for byte.
    const auto before = ReadBytes(scratch.WizardForm());

    // Without --component, the first form that holds the named wizard is selected.
    auto run = scratch.Run({"press", project.string(), "after", "--wizard", "wizSecond"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("saved " + (scratch.Dir() / "wizard" / "frmTwo.frm").string()),
              std::string::npos)
        << run.out;
    EXPECT_EQ(ReadBytes(scratch.WizardForm()), before);

    // The three refusals differ in how far the search got: no form in the project matches, the
    // chosen form has other wizards and they are listed, or the chosen form has none.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"--wizard", "wizNone"}, "no form holds a wizard named 'wizNone'"},
        {{"--wizard", "wizNone", "--component", "frmTwo"},
         "frmTwo has no wizard named 'wizNone' (its wizards: wizFirst, wizSecond)"},
        {{"--wizard", "wizMain", "--component", "frmAbout"},
         "frmAbout has no wizard named 'wizMain' (it holds none)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args{"press", project.string(), "after"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto failed = scratch.Run(args);
        // A refused option ends with status 2 and an empty standard output, unlike a press that
        // ends in an error report, which has status 1 and still prints its box.
        EXPECT_EQ(failed.status, 2);
        EXPECT_NE(failed.err.find(c.message), std::string::npos) << failed.err;
        EXPECT_EQ(failed.out, "");
    }

    // show --wizards leaves out the components that hold none.
    auto listed = scratch.Run({"show", project.string(), "--wizards"});
    // frmAbout and modMain belong to the project but hold no wizard, so the absence of their names
    // shows the filter at work; the two forms show that it doesn't drop too much.
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("form frmWizard"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("form frmTwo"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("frmAbout"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("modMain"), std::string::npos) << listed.out;
    auto none =
        scratch.Run({"show", (scratch.Dir() / "wizard" / "frmAbout.frm").string(), "--wizards"});
    EXPECT_NE(none.out.find("no component holds a wizard\n"), std::string::npos) << none.out;
    auto listedJson = scratch.Run({"show", project.string(), "--wizards", "--json"}).Json();
    std::vector<std::string> names;
    for (const auto& c : listedJson.at("components")) names.push_back(c.at("name"));
    // Compares the whole list, so an extra component or a changed order fails as well.
    EXPECT_EQ(names, (std::vector<std::string>{"frmWizard", "frmTwo"}));
}

// Wizards whose PageControl leaves them without pages, and one whose pages are named in
// another letter case (VB names compare without case).
const std::string kNoPages =
    FormOf("frmNoPages", Wizard("wizEmpty", "", 0, 0, "") + Wizard("wizGone", "fpgGone", 0, 1, "") +
                             Wizard("wizLabel", "lblTitle", 0, 2, "") +
                             Wizard("wizCase", "FPGPAGE", 0, 3, Page("fpgPage", 0, 4)) +
                             "   Begin VB.Label lblTitle \n"
                             "      Caption         =   \"Title\"\n"
                             "      TabIndex        =   5\n"
                             "   End\n");

TEST(Report, WizardsWithoutPagesAreNamedAndPressesSayWhyNothingChanged) {
    Scratch scratch;
    const auto form = scratch.Write("frmNoPages.frm", kNoPages);
    auto shown = scratch.Run({"show", form.string()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The fragments are searched for with their indentation and line ends, so those are part of
    // what is checked. Two of them span two lines, which ties the page line or the reason to the
    // wizard named above it.
    for (const std::string line : {
             "  wizard wizEmpty: PageControl \"\", ActivePage 0, FirstPage 0, LastPage 0\n"
             "    no pages: the PageControl of wizEmpty is empty\n",
             "    no pages: no control is named \"fpgGone\", the PageControl of wizGone\n",
             "    no pages: lblTitle, the PageControl of wizLabel, is no control array\n",
             "  wizard wizCase: PageControl \"FPGPAGE\", ActivePage 0, FirstPage 0, LastPage 0\n"
             "    page 0: VellumWizardControl.FolioPage",
         })
        EXPECT_NE(shown.out.find(line), std::string::npos) << line << "\n" << shown.out;
    auto showJson = scratch.Run({"show", form.string(), "--json"}).Json();
    // One entry for each wizard in the order of the form file. The last is null because wizCase
    // finds its page in spite of the different letter case, and so has no problem to report.
    std::vector<json> problems;
    for (const auto& w : showJson.at("components").at(0).at("wizards"))
        problems.push_back(w.at("problem"));
    EXPECT_EQ(problems, (std::vector<json>{"emptyPageControl", "noSuchControl", "notAControlArray",
                                           nullptr}));

    // wizGone appears twice because the button matters: "end" changes nothing and gives the
    // reason, while "forward" does change ActivePage although there is no page to show.
    const struct {
        std::string wizard, button;
        std::string says;  // empty: the label is shown, something changed
    } presses[] = {
        {"wizEmpty", "forward", "the PageControl of wizEmpty is empty"},
        {"wizGone", "end", "no control is named \"fpgGone\", the PageControl of wizGone"},
        {"wizLabel", "first", "lblTitle, the PageControl of wizLabel, is no control array"},
        {"wizGone", "forward", ""},  // ActivePage is kept as written on a wizard without pages
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.wizard + " " + p.button);
        // With --dry-run all presses start from the form as written, so the rows don't depend on
        // their order.
        auto run =
            scratch.Run({"press", form.string(), p.button, "--wizard", p.wizard, "--dry-run"});
        ASSERT_EQ(run.status, 0) << run.err;
        // Compares two truth values: the "nothing changed" line has to appear exactly when the row
        // gives a reason. The JSON check below expects null for the row without one.
        EXPECT_EQ(run.out.find("  nothing changed: " + p.says + "\n") != std::string::npos,
                  !p.says.empty())
            << run.out;
        auto out = scratch
                       .Run({"press", form.string(), p.button, "--wizard", p.wizard, "--dry-run",
                             "--json"})
                       .Json();
        // Here the reason stands alone, without the "nothing changed:" prefix of the text output.
        const auto& nothing = out.at("presses").at(0).at("nothingChanged");
        EXPECT_EQ(nothing, p.says.empty() ? json(nullptr) : json(p.says));
    }
}

TEST(Report, JsonErrorsNameFileAndLineWithTheSameExitStatus) {
    Scratch scratch;
    const auto project = scratch.Project().string();
    const auto broken = scratch.Write(
        "frmBroken.frm",
        FormOf("frmBroken", "   Begin VB.Label lblX \n      Caption = \"x\n   End\n"));
    struct Case {
        std::vector<std::string> args;
        std::string registry;  // a registry store to write first, if any
        // Held as json so that a path, a number and null all compare directly with the report. A
        // nullptr means that the key must be there with the value null.
        json file, line;
        std::string message;     // part of the message
        fs::path readOnly = {};  // a file without write permission for the run, if any
    };
    // The path of the form, not of the project, is what the read-only row expects in "file", since
    // saving the form is the step that fails.
    const auto form = scratch.Dir() / "wizard" / "frmWizard.frm";
    const Case cases[] = {
        {{"show", "missing.vbp"}, "", "missing.vbp", nullptr, "no such file"},
        {{"show", broken.string()}, "", broken.string(), 5, "unterminated string"},
        {{"press", project, "after", "--component", "frmNone"},
         "",
         project,
         nullptr,
         "no component named 'frmNone'"},
        {{"press", project, "after", "--component", "frmAbout"},
         "",
         (scratch.Dir() / "wizard" / "frmAbout.frm").string(),
         nullptr,
         "the navigator's buttons are disabled"},
        {{"press", project, "sideways"}, "", nullptr, nullptr, "unknown button 'sideways'"},
        {{"press", project}, "", nullptr, nullptr, "BUTTON"},
        {{"press", project, "after"},
         "[HKEY_CURRENT_USER\\x]\nbroken line\n",
         scratch.Registry().string(),
         2,
         ""},
        {{"addin", "list"},
         "[HKEY_CURRENT_USER\\x]\nbroken line\n",
         scratch.Registry().string(),
         2,
         "expected"},
        {{"press", project, "after"}, "", form.string(), nullptr, "read-only; not saved", form},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        std::error_code ec;
        // Clears the store of the previous row, whose broken line would otherwise stop the rows
        // after it. The error_code overload reports a failure without throwing.
        fs::remove(scratch.Registry(), ec);
        if (!c.registry.empty()) WriteBytes(scratch.Registry(), c.registry);
        if (!c.readOnly.empty())
            fs::permissions(c.readOnly, fs::perms::owner_write, fs::perm_options::remove);
        // Runs the same arguments twice, first as text and then with --json, under the same store
        // and permissions, so that the two forms of the error can be compared. The switch comes
        // last, so the rows with bad arguments also show that JSON is honoured when the rest of
        // the command line is refused.
        auto text = scratch.Run(c.args);
        auto args = c.args;
        args.push_back("--json");
        auto run = scratch.Run(args);
        // Permission is given back before the first assertion, because a failed ASSERT returns
        // from the test at once and would skip it.
        if (!c.readOnly.empty())
            fs::permissions(c.readOnly, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(run.status, text.status);
        EXPECT_EQ(run.status, 2);
        // With --json the error moves to standard output, and standard error stays empty.
        EXPECT_EQ(run.err, "");
        const auto out = run.Json();
        // The object holds nothing but "error". A press that ends in an error report, tested after
        // the loop, keeps its "presses" beside it.
        ASSERT_EQ(out.size(), 1u) << out;
        const auto& error = out.at("error");
        EXPECT_EQ(error.at("file"), c.file);
        EXPECT_EQ(error.at("line"), c.line);
        EXPECT_NE(error.at("message").get<std::string>().find(c.message), std::string::npos)
            << error;
        // The text form says the same on standard error.
        EXPECT_NE(text.err.find(error.at("message").get<std::string>()), std::string::npos)
            << text.err;
    }

    // An error report ends the presses with status 1: the usual object, plus the error.
    std::error_code ec;
    // Removes any store the last row may have left; a broken one would end the next run with
    // status 2 before the press is reached.
    fs::remove(scratch.Registry(), ec);
    const auto label =
        scratch.Write("frmLabel.frm", FormOf("frmLabel", Wizard("wizMain", "lblTitle", 0, 0, "") +
                                                             "   Begin VB.Label lblTitle \n"
                                                             "      TabIndex        =   1\n"
                                                             "   End\n"));
    auto reported = scratch.Run({"press", label.string(), "after", "--json"});
    EXPECT_EQ(reported.status, 1);
    EXPECT_EQ(reported.err, "");
    const auto out = reported.Json();
    // The error is reported at two levels: the press carries the bare number, and the top level
    // carries the file and a sentence naming the button and that number.
    EXPECT_EQ(out.at("presses").at(0).at("error").at("number"), 40060);
    EXPECT_EQ(out.at("error").at("file"), label.string());
    EXPECT_NE(out.at("error").at("message").get<std::string>().find(
                  "\"New Page After Current\" ended in error 40060"),
              std::string::npos)
        << out;
}

}  // namespace
}  // namespace cli_test

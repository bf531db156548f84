// `quire check` on small forms written for each case, folders of them, and the example.
#include <algorithm>
#include <set>

#include "formfile/form_file.h"
#include "run_quire.h"

namespace cli_test {
namespace {

using nlohmann::json;

// A page of a fixture form: its name, its Index, and where it lies ("" in its wizard, "form"
// on the form itself, else in a frame of that name on the form).
struct Page {
    std::string name;
    // Goes into the text as given, so a case can leave gaps or start above 0. It also names the
    // page's label, as in lbl2, so pages that share an index would share a label name too.
    int index;
    std::string in;
};

// A form with one wizard; a page's label holds its caption. Line numbers of the result are
// what the cases below expect, so the layout is fixed: the wizard's Begin is line 4.
std::string WizardForm(const std::string& pageControl, const std::string& active,
                       const std::vector<Page>& pages, const std::string& wizard = "wizMain") {
    // Pages inside the wizard gather in inner and the others in outer, which follows the wizard's
    // End. A page with an empty in therefore comes earlier in the text than one outside, whatever
    // their order in the vector.
    std::string inner, outer;
    for (const auto& page : pages) {
        const std::string i = std::to_string(page.index);
        // Six spaces fit a page one level below the form's own controls, in the wizard or in a
        // frame; a page directly on the form gets three.
        const std::string pad = page.in.empty() ? "      " : page.in == "form" ? "   " : "      ";
        std::string block = pad + "Begin VellumWizardControl.FolioPage " + page.name + " \n" + pad +
                            "   Index           =   " + i + "\n" + pad + "   Begin VB.Label lbl" +
                            i + " \n" + pad + "      Caption         =   \"Step " + i + "\"\n" +
                            pad + "   End\n" + pad + "End\n";
        if (page.in.empty())
            inner += block;
        else if (page.in == "form")
            outer += block;
        else
            outer += "   Begin VB.Frame " + page.in + " \n" + block + "   End\n";
    }
    return "VERSION 5.00\n"
           "Begin VB.Form frmTest \n"
           "   Caption         =   \"Test\"\n"
           "   Begin VellumWizardControl.FolioCtl " +
           wizard +
           " \n"
           "      PageControl     =   \"" +
           pageControl + "\"\n" +
           (active.empty() ? "" : "      ActivePage      =   " + active + "\n") + inner +
           "   End\n" + outer + "End\n";
}

// Returns the array by value, so a caller can loop over the result of a call directly. The at()
// throws when the report has no findings key, which fails the test instead of passing for an empty
// list.
json Findings(const Result& result) {
    return result.Json().at("findings");
}

// Each case runs the command twice on the same file, once with JSON and once as text, so that both
// reports and both exit statuses are held to the same expectation.
TEST(Check, FindsWhatThePressWouldChangeOrCannotWorkOn) {
    struct Case {
        const char* what;
        std::string form;
        // kind and line of each finding, in order; none for a clean form
        std::vector<std::pair<std::string, int>> expected;
        // Not looked at for a clean form, which has no first finding to compare it with.
        const char* message;  // a part of the first finding's message
    };
    const Case cases[] = {
        {"clean", WizardForm("fpgPage", "1", {{"fpgPage", 0, ""}, {"fpgPage", 1, ""}}), {}, ""},
        {"clean from 3",
         WizardForm("fpgPage", "4", {{"fpgPage", 3, ""}, {"fpgPage", 4, ""}}),
         {},
         ""},
        // Pages' Begin lines: 7, 13, 19.
        {"gaps",
         WizardForm("fpgPage", "0", {{"fpgPage", 0, ""}, {"fpgPage", 2, ""}, {"fpgPage", 5, ""}}),
         {{"indexGap", 13}},
         "pages 0, 2, 5; the first press renumbers fpgPage(2) to 1, fpgPage(5) to 2"},
        {"ActivePage held by no page",
         WizardForm("fpgPage", "7", {{"fpgPage", 0, ""}, {"fpgPage", 1, ""}}),
         {{"activePage", 4}},
         "ActivePage 7 is held by no page (pages 0..1)"},
        {"empty PageControl",
         WizardForm("", "0", {{"fpgPage", 0, ""}}),
         {{"pageControl", 4}},
         "PageControl is empty: the navigator finds no pages"},
        {"no such control",
         WizardForm("fpgNone", "0", {{"fpgPage", 0, ""}}),
         {{"pageControl", 4}},
         "PageControl \"fpgNone\" names no control:"},
        {"no control array",
         "VERSION 5.00\nBegin VB.Form frmTest \n   Begin VellumWizardControl.FolioCtl wizMain \n"
         "      PageControl     =   \"lblOne\"\n   End\n   Begin VB.Label lblOne \n   End\nEnd\n",
         {{"pageControl", 3}},
         "PageControl \"lblOne\" names no control array"},
        {"another case",
         WizardForm("FPGPAGE", "0", {{"fpgPage", 0, ""}, {"fpgPage", 1, ""}}),
         {{"pageControlCase", 4}},
         "PageControl \"FPGPAGE\" matches its pages fpgPage only in another case"},
        // The page on the form: line 14; in the frame: its Begin on line 15.
        {"pages outside their wizard",
         WizardForm("fpgPage", "0",
                    {{"fpgPage", 0, ""}, {"fpgPage", 1, "form"}, {"fpgPage", 2, "fraOther"}}),
         {{"pageContainer", 14}, {"pageContainer", 21}},
         "page fpgPage(1) lies on the form itself, not in its wizard"},
        {"unreadable",
         "VERSION 5.00\nBegin VB.Form frmBad \n   Caption = \"open\nEnd\n",
         {{"unreadable", 3}},
         "does not read: unterminated string"},
        {"two findings on one wizard",
         WizardForm("fpgPage", "9", {{"fpgPage", 1, ""}, {"fpgPage", 4, ""}}),
         {{"activePage", 4}, {"indexGap", 13}},
         "ActivePage 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scratch folder for each case, so that no form of an earlier case is left for a
        // later one.
        Scratch scratch;
        const auto file = scratch.Write("frmTest.frm", c.form);
        const auto result = scratch.Run({"check", file.string(), "--json"});
        // Status 0 means no findings and 1 means some. This check comes before the output is
        // parsed, so a run that failed in another way shows its output here. A failed ASSERT
        // leaves the whole test, and the cases after it do not run.
        ASSERT_EQ(result.status, c.expected.empty() ? 0 : 1) << result.out << result.err;
        const json findings = Findings(result);
        // Guards the loop below: indexing a const json array past its end is undefined, so the
        // sizes must agree first.
        ASSERT_EQ(findings.size(), c.expected.size()) << findings.dump(2);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(findings[i].at("kind"), c.expected[i].first);
            EXPECT_EQ(findings[i].at("line"), c.expected[i].second);
            // The path comes back in the spelling it was passed in.
            EXPECT_EQ(findings[i].at("file"), file.string());
        }
        if (!c.expected.empty()) {
            EXPECT_NE(findings[0].at("message").get<std::string>().find(c.message),
                      std::string::npos)
                << findings[0].at("message");
            // A form that does not parse yields no wizard to name, so the field is there but null.
            EXPECT_EQ(findings[0].at("wizard"),
                      c.expected[0].first == "unreadable" ? json(nullptr) : json("wizMain"));
        }
        // The text report says the same, led by file and line.
        const auto text = scratch.Run({"check", file.string()});
        EXPECT_EQ(text.status, result.status);
        if (!c.expected.empty()) {
            // The path, line and colons are matched as one string, so the line number must stand
            // right behind the file it belongs to.
            EXPECT_NE(
                text.out.find(file.string() + ":" + std::to_string(c.expected[0].second) + ": "),
                std::string::npos)
                << text.out;
        }
        // "problem" also matches "problems", so the check holds for one finding and for several.
        EXPECT_NE(text.out.find(c.expected.empty() ? "nothing found" : "problem"),
                  std::string::npos)
            << text.out;
    }
}

TEST(Check, WalksFoldersAndReadsEachFormOnce) {
    Scratch scratch;
    // The example project with a gap put into its wizard form; a loose form with an upper
    // case extension in a folder below; a broken form in a hidden folder, never looked at.
    std::string wizard = ReadBytes(scratch.WizardForm());
    // The eleven spaces matter: a TabIndex line has only eight between name and equals sign, so it
    // is not matched by mistake.
    const auto at = wizard.find("Index           =   1");
    // Without a match, replace() would throw on npos; this stops with a plain failure instead.
    ASSERT_NE(at, std::string::npos);
    // 21 is the length of the searched text: 5 letters, 11 spaces, the equals sign, 3 spaces and a
    // digit. The new text is just as long, so the rest of the form keeps its offsets.
    wizard.replace(at, 21, "Index           =   4");
    WriteBytes(scratch.WizardForm(), wizard);
    fs::create_directories(scratch.Dir() / "loose" / "deeper");
    fs::create_directories(scratch.Dir() / ".git");
    scratch.Write("loose/deeper/FRMLOOSE.FRM",
                  WizardForm("fpgPage", "5", {{"fpgPage", 0, ""}, {"fpgPage", 1, ""}}));
    // The string is left open on purpose. If the walk went into .git, this form would raise the
    // form count to 4 and add an unreadable finding.
    scratch.Write(".git/broken.frm", "VERSION 5.00\nBegin VB.Form frmBad \n   Caption = \"x\n");
    scratch.Write("notes.txt", "not a form");

    // The project's forms are named by the project and found by the walk: each is read once.
    const auto result = scratch.Run({"check", ".", "wizard/Wizard.vbp", "--json"});
    // Both a project and loose forms feed one status: a finding in either makes it 1.
    ASSERT_EQ(result.status, 1) << result.out << result.err;
    const json out = result.Json();
    EXPECT_EQ(out.at("projects"), 1);
    EXPECT_EQ(out.at("forms"), 3);  // frmAbout, frmWizard, FRMLOOSE
    // One in frmWizard and one in FRMLOOSE; frmAbout is read but adds none.
    EXPECT_EQ(out.at("wizards"), 2);
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& f : out.at("findings")) found.emplace_back(f.at("file"), f.at("kind"));
    const std::vector<std::pair<std::string, std::string>> expected{
        {"loose/deeper/FRMLOOSE.FRM", "activePage"},
        {"wizard/frmWizard.frm", "indexGap"},
    };
    // Compares the order as well as the content, so the report must list the loose form ahead of
    // the wizard's. Had a form been read twice, its finding would be here twice.
    EXPECT_EQ(found, expected) << out.dump(2);
}

TEST(Check, ExitsWithTwoOnUsageErrors) {
    Scratch scratch;
    scratch.Write("notes.txt", "x");
    // In turn: no path at all, a path that does not exist, a file that is no form, a dry run
    // without a fix, a job count below one, and a code page that is not accepted.
    const std::vector<std::string> cases[] = {
        {"check"},
        {"check", "missing-folder"},
        {"check", "notes.txt"},
        {"check", ".", "--dry-run"},
        {"check", ".", "--jobs", "0"},
        {"check", ".", "--codepage", "437"},
    };
    for (const auto& args : cases) {
        // The last argument is the label of the case; the list is never empty, since each case
        // begins with the command itself.
        SCOPED_TRACE(args.back());
        const auto result = scratch.Run(args);
        // 2 keeps a call that could not be carried out apart from 1, which means that the forms
        // were checked and something was found.
        EXPECT_EQ(result.status, 2) << result.out << result.err;
        EXPECT_FALSE(result.err.empty());
    }
    const auto asJson = scratch.Run({"check", "missing-folder", "--json"});
    EXPECT_EQ(asJson.status, 2);
    // With --json the failure is still readable as JSON, and its error object names the path at
    // fault.
    EXPECT_EQ(asJson.Json().at("error").at("file"), "missing-folder");
    // A clean tree: the example as it is.
    const auto clean = scratch.Run({"check", "wizard"});
    EXPECT_EQ(clean.status, 0) << clean.out;
    // The three files are the project and its two forms, so the count here takes in more than the
    // forms figure of the JSON report.
    EXPECT_EQ(clean.out, "3 files, 1 wizard: nothing found\n");
}

TEST(Check, TheCodePageDecidesWhichNamesAreOne) {
    // Under 932, 0x83 leads a double-byte character and the byte after it is no letter: the
    // two names differ. Under 1252 they are one name in another case.
    Scratch scratch;
    // The letters are written as \x41 and \x61 because a plain A or a right after \x83 would be
    // read as a further hex digit of the same escape.
    const auto file = scratch.Write(
        "frmTest.frm",
        WizardForm("fpg\x83\x41", "0", {{"fpg\x83\x61", 0, ""}, {"fpg\x83\x61", 1, ""}}));
    // No code page is given here, so this run also pins the default, which must treat the two
    // names as 1252 does.
    const auto western = scratch.Run({"check", file.string(), "--json"});
    ASSERT_EQ(Findings(western).size(), 1u) << western.out;
    EXPECT_EQ(Findings(western)[0].at("kind"), "pageControlCase");
    const auto japanese = scratch.Run({"check", file.string(), "--json", "--codepage", "932"});
    ASSERT_EQ(Findings(japanese).size(), 1u) << japanese.out;
    // With the names distinct, PageControl matches no control at all, so the finding changes from
    // a difference in case to a missing control.
    EXPECT_EQ(Findings(japanese)[0].at("kind"), "pageControl");
}

// What a fix may change: the Index lines of pages that move, and ActivePage.
std::vector<std::string> ChangedLines(const std::string& before, const std::string& after) {
    // Lines are paired by position and the loop ends with the shorter text, so a line added at the
    // end would not show here. The test that uses this also compares the number of line ends.
    std::istringstream a(before), b(after);
    std::vector<std::string> changed;
    for (std::string x, y; std::getline(a, x) && std::getline(b, y);)
        if (x != y) changed.push_back(x + " -> " + y);
    return changed;
}

TEST(Check, FixClosesGapsKeepingTheShownPageAndEveryOtherByte) {
    struct Case {
        const char* what;
        std::string active;
        std::vector<std::string> changed;
    };
    // Pages 2, 5, 9 (lines 7, 13, 19 hold their Index at 8, 14, 20).
    const Case cases[] = {
        {"shown page in the middle moves with its page",
         "5",
         {"      ActivePage      =   5 ->       ActivePage      =   3",
          "         Index           =   5 ->          Index           =   3",
          "         Index           =   9 ->          Index           =   4"}},
        {"shown page first stays",
         "2",
         {"         Index           =   5 ->          Index           =   3",
          "         Index           =   9 ->          Index           =   4"}},
        {"shown page last moves with it",
         "9",
         {"      ActivePage      =   9 ->       ActivePage      =   4",
          "         Index           =   5 ->          Index           =   3",
          "         Index           =   9 ->          Index           =   4"}},
        {"ActivePage no page holds is left as it is",
         "7",
         {"         Index           =   5 ->          Index           =   3",
          "         Index           =   9 ->          Index           =   4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        // CRLF line ends, which the fix must keep.
        std::string form = WizardForm("fpgPage", c.active,
                                      {{"fpgPage", 2, ""}, {"fpgPage", 5, ""}, {"fpgPage", 9, ""}});
        std::string crlf;
        // Each line feed becomes a carriage return and a line feed; other characters are copied as
        // they are.
        for (char ch : form) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        const auto file = scratch.Write("frmTest.frm", crlf);

        // Must run before the real fix, while the gaps are still there. The status is 1 because
        // the findings still stand after a dry run.
        const auto dry = scratch.Run({"check", file.string(), "--fix", "--dry-run"});
        EXPECT_EQ(dry.status, 1) << dry.out << dry.err;
        EXPECT_NE(dry.out.find("+++ b/" + file.string()), std::string::npos) << dry.out;
        // The leading plus marks an added line of the diff: page 5 becomes 3, the next number
        // after the lowest page, 2.
        EXPECT_NE(dry.out.find("+         Index           =   3"), std::string::npos) << dry.out;
        EXPECT_EQ(ReadBytes(file), crlf) << "a dry run wrote";

        const auto fixed = scratch.Run({"check", file.string(), "--fix"});
        // No page holds 7, so there is no page for ActivePage to follow. The gaps are closed, but
        // that finding remains and keeps the status at 1.
        const bool activeLeft = c.active == "7";
        EXPECT_EQ(fixed.status, activeLeft ? 1 : 0) << fixed.out << fixed.err;
        EXPECT_NE(fixed.out.find("fixed " + file.string()), std::string::npos) << fixed.out;
        const std::string after = ReadBytes(file);
        // Takes its argument by value, so the original bytes stay at hand for the counts below.
        // Without it, each compared line would end in a carriage return that the expected texts
        // lack.
        auto strip = [](std::string s) {
            s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
            return s;
        };
        EXPECT_EQ(ChangedLines(strip(crlf), strip(after)), c.changed);
        EXPECT_EQ(std::count(after.begin(), after.end(), '\n'),
                  std::count(after.begin(), after.end(), '\r'));
        // The size lost by stripping is the number of carriage returns. With the check above, it
        // shows that the file still has as many lines as before and that none lost its line end.
        EXPECT_EQ(after.size() - strip(after).size(), crlf.size() - strip(crlf).size());

        const auto again = scratch.Run({"check", file.string(), "--json"});
        // Only the gap is ruled out, because the case with ActivePage 7 still has its other
        // finding.
        for (const auto& f : Findings(again)) EXPECT_NE(f.at("kind"), "indexGap");
    }
}

TEST(Check, FixWorksOnEveryWizardOfEveryForm) {
    Scratch scratch;
    // Two wizards with gaps on one form, and a second form.
    std::string two = WizardForm("fpgA", "3", {{"fpgA", 1, ""}, {"fpgA", 3, ""}}, "wizA");
    std::string second = WizardForm("fpgB", "0", {{"fpgB", 0, ""}, {"fpgB", 6, ""}}, "wizB");
    // wizB's block (from its Begin to its End) goes before the form's last End.
    const auto begin = second.find("   Begin VellumWizardControl.FolioCtl");
    // The last "End\n" closes the form. Cutting just before it keeps the wizard's own End in the
    // copied block.
    const auto end = second.rfind("End\n");
    two.insert(two.rfind("End\n"), second.substr(begin, end - begin));
    scratch.Write("frmTwo.frm", two);
    scratch.Write("frmOther.frm",
                  WizardForm("fpgPage", "4", {{"fpgPage", 0, ""}, {"fpgPage", 4, ""}}));

    const auto result = scratch.Run({"check", ".", "--fix", "--json"});
    // Status 0 after a fix means that nothing is left to report, not that nothing was found.
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const json fixes = result.Json().at("fixes");
    // One entry for each form, not for each wizard: the two wizards of frmTwo share the second
    // entry.
    ASSERT_EQ(fixes.size(), 2u) << fixes.dump(2);
    EXPECT_EQ(fixes[0].at("file"), "frmOther.frm");
    EXPECT_EQ(fixes[1].at("file"), "frmTwo.frm");
    // Pages that keep their number are left out: 1 in wizA and 0 in wizB. Each wizard is numbered
    // from its own lowest page, so 3 becomes 2 in one and 6 becomes 1 in the other.
    const json expected = json::parse(R"([
        {"wizard": "wizA", "page": "fpgA", "from": 3, "to": 2},
        {"wizard": "wizB", "page": "fpgB", "from": 6, "to": 1}])");
    EXPECT_EQ(fixes[1].at("renumbered"), expected);
    for (const auto& fix : fixes) {
        EXPECT_EQ(fix.at("saved"), true);
        EXPECT_EQ(fix.at("error"), nullptr);
    }
    const auto again = scratch.Run({"check", "."});
    EXPECT_EQ(again.status, 0) << again.out;
    // The shown pages followed their pages.
    const std::string fixed = ReadBytes(scratch.Dir() / "frmTwo.frm");
    // wizA showed page 3, now 2. wizB showed page 0, which did not move, so its line stays at 0.
    EXPECT_NE(fixed.find("ActivePage      =   2\n"), std::string::npos) << fixed;
    EXPECT_NE(ReadBytes(scratch.Dir() / "frmOther.frm").find("ActivePage      =   1\n"),
              std::string::npos);
}

TEST(Check, FixLeavesAFormItCannotSaveAsItWas) {
    Scratch scratch;
    // The gap between 0 and 3 gives the fix something to save; a clean form would never reach the
    // write.
    const std::string form = WizardForm("fpgPage", "0", {{"fpgPage", 0, ""}, {"fpgPage", 3, ""}});
    const auto file = scratch.Write("frmTest.frm", form);
    // The form can still be read and checked; it is the saving that has to fail.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::remove);
    const auto result = scratch.Run({"check", file.string(), "--fix"});
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("not fixed " + file.string()), std::string::npos) << result.out;
    // Byte for byte the same, so a failed save may not leave a half-written or emptied form
    // behind.
    EXPECT_EQ(ReadBytes(file), form);
}

fs::path CorpusDir() {
    // The variable wins over the folder next to the source tree. Set to an empty string, it gives
    // an empty path, which is no directory, and the corpus test is skipped.
    if (const char* env = std::getenv("QUIRE_CORPUS")) return env;
    return fs::path(QUIRE_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// A wizard at the end of the form's top level with pages at 0, 2 and 5, the one at 2 shown.
std::string WithGappedWizard(const std::string& bytes, const std::string& name) {
    // Goes through the form library and not through text, since corpus forms differ in content and
    // the new controls must land in the right place in each.
    auto file = formfile::FormFile::Parse(bytes, name);
    // The returned value is the parent for the pages below, so the wizard has to go in first.
    // Property values are raw form text, which is why the PageControl name carries its own quotes.
    auto wizard = file.InsertControlInto(file.Root().Id(), {"VellumWizardControl.FolioCtl",
                                                            "wizCheck",
                                                            {{"Height", "2000", ""},
                                                             {"Left", "0", ""},
                                                             {"Top", "0", ""},
                                                             {"Width", "3000", ""},
                                                             {"PageControl", "\"fpgCheck\"", ""},
                                                             {"ActivePage", "2", ""}}});
    for (int index : {0, 2, 5})
        file.InsertControlInto(wizard, {"VellumWizardControl.FolioPage",
                                        "fpgCheck",
                                        {{"Height", "2000", ""},
                                         {"Index", std::to_string(index), ""},
                                         {"Left", "0", ""},
                                         {"Top", "0", ""},
                                         {"Width", "3000", ""}}});
    // Pages 0, 2, 5 become 0, 1, 2 in a fix, and ActivePage follows its page from 2 to 1.
    return file.Write();
}

TEST(Check, TheCorpusReadsCleanAndItsFormsWithGapsAreFixedLineForLine) {
    const auto corpus = CorpusDir();
    // The corpus is optional: without it the test is skipped, not failed.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    Scratch scratch;
    // As it is, read in place: every form reads and none holds a wizard.
    const auto clean = scratch.Run({"check", corpus.string(), "--json"});
    ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
    EXPECT_TRUE(Findings(clean).empty());
    std::set<fs::path> forms;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        // The extension was put in lower case first, so FRM counts as well. This set has to match
        // what the command itself takes for a form, or the counts below disagree.
        if (entry.is_regular_file() && (ext == ".frm" || ext == ".ctl" || ext == ".dob"))
            forms.insert(entry.path());
    }
    // With no forms, the later loops would have nothing to check and the test would pass without
    // proving anything.
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(clean.Json().at("forms"), forms.size());

    // A copy with a wizard put into every form.
    const fs::path copy = scratch.Dir() / "corpus";
    fs::copy(corpus, copy, fs::copy_options::recursive);
    std::map<fs::path, std::string> prepared;
    for (const auto& form : forms) {
        const fs::path target = copy / fs::relative(form, corpus);
        // A copy can carry over a read-only mode from the corpus, and both the preparation here
        // and the fix later have to write to it.
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        // The bytes are kept as they were before the fix, to compare with the file afterwards.
        prepared[target] = WithGappedWizard(ReadBytes(target), target.filename().string());
        WriteBytes(target, prepared[target]);
    }
    const auto found = scratch.Run({"check", copy.string(), "--json"});
    ASSERT_EQ(found.status, 1) << found.err;
    std::set<std::string> gaps;
    for (const auto& finding : Findings(found)) {
        EXPECT_EQ(finding.at("kind"), "indexGap") << finding.dump();
        gaps.insert(finding.at("file").get<std::string>());
    }
    // The set folds repeats, so equal sizes mean that each prepared form was reported, not merely
    // that there were enough findings.
    EXPECT_EQ(gaps.size(), forms.size());

    const auto fixed = scratch.Run({"check", copy.string(), "--fix"});
    // ActivePage 2 is held by a page in each form, so closing the gaps leaves nothing to report.
    ASSERT_EQ(fixed.status, 0) << fixed.out << fixed.err;
    for (const auto& [file, before] : prepared) {
        SCOPED_TRACE(file.string());
        const std::string after = ReadBytes(file);
        // The same lines with the same ends, but the two Index lines and ActivePage.
        EXPECT_EQ(std::count(after.begin(), after.end(), '\n'),
                  std::count(before.begin(), before.end(), '\n'));
        // Each changed number is one digit before and after, so even the size must stay the same.
        EXPECT_EQ(after.size(), before.size());
        std::vector<std::string> changed;
        std::istringstream a(before), b(after);
        // Only the new text is kept. In a form with CRLF ends, getline leaves the carriage return
        // on the line, and substr cuts it off so that one expected list serves both kinds of line
        // end.
        for (std::string x, y; std::getline(a, x) && std::getline(b, y);)
            if (x != y) changed.push_back(y.substr(0, y.find_last_not_of("\r") + 1));
        EXPECT_EQ(changed, (std::vector<std::string>{"      ActivePage      =   1",
                                                     "         Index           =   1",
                                                     "         Index           =   2"}));
    }
    // A last run on the saved files shows that what the fix wrote reads back and has no findings.
    EXPECT_EQ(scratch.Run({"check", copy.string()}).status, 0);
}

}  // namespace
}  // namespace cli_test

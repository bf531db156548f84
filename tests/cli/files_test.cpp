// Files that cannot be understood are refused with the file and line, and a press on any
// real form edits only the wizard's block.
#include <algorithm>

#include "formfile/form_file.h"
#include "run_quire.h"

namespace cli_test {
namespace {

// Cuts just after each '\n' and keeps the line ending, so joining the pieces gives back the same
// bytes: "a\r\nb" becomes "a\r\n" and "b". Empty input gives no lines. LineOf and OutsideWizard
// rely on the kept endings.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        auto end = bytes.find('\n', start);
        // One past the newline, or the end of the text for a last line without one. Either way end
        // is greater than start, so the loop advances and stops.
        end = end == std::string::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return lines;
}

// 1-based number of the nth line (from 1) that holds needle.
int LineOf(const std::string& bytes, const std::string& needle, int nth = 1) {
    auto lines = Lines(bytes);
    // Counts lines that hold the needle, not occurrences: two hits on one line use up one of nth.
    // A needle may end in "\r\n", since the lines keep their endings, and that stops "=   1" from
    // matching "=   10".
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(needle) != std::string::npos && --nth == 0)
            return static_cast<int>(i) + 1;
    // Lines are numbered from 1, so 0 can only mean that there is no such line.
    return 0;
}

// Works on its own copy of bytes and changes just the nth occurrence, counted without overlap. The
// caller's string stays as it was, which lets one form serve as the base of many cases.
std::string Replace(std::string bytes, const std::string& from, const std::string& to,
                    int nth = 1) {
    std::size_t pos = 0;
    for (;;) {
        pos = bytes.find(from, pos);
        // A missing text throws instead of returning the input unchanged. Otherwise an edit to the
        // example form could turn a broken fixture into a valid one without a word about why.
        if (pos == std::string::npos) throw std::runtime_error("fixture: no " + from);
        if (--nth == 0) break;
        pos += from.size();
    }
    return bytes.replace(pos, from.size(), to);
}

// Puts one broken form at a time into a fresh copy of the project and expects show and press, in
// text and in JSON, to refuse it with status 2, to name the place, and to leave the files as they
// were.
TEST(Files, BadInputsAreRefusedWithFileAndLineAndNothingIsWritten) {
    const std::string form = ReadBytes(ExampleDir() / "frmWizard.frm");
    // Spelled with the form's own padding, because both Replace and LineOf look for these exact
    // characters.
    const std::string caption = "Caption         =   \"&Do not show this page again\"";
    struct Case {
        const char* what;
        std::string file;   // the file changed
        std::string bytes;  // its new bytes
        std::string where;  // file:line the message must name
        std::string message;
    };
    // The line numbers are taken from the intact form. They hold for the changed one because each
    // edit lies on the named line or below it: the cut keeps the form's first line, and the
    // removed Index line comes after the Begin that is reported. 40000 is refused as an Index
    // because a control array in VB6 ends at 32767.
    const Case cases[] = {
        {"unbalanced Begin/End", "frmWizard.frm",
         form.substr(0, form.find("   Begin VB.CommandButton cmdCancel")),
         // Cut after the wizard's End: the form's own Begin is the one never closed.
         "frmWizard.frm:" + std::to_string(LineOf(form, "Begin VB.Form frmWizard")) + ":",
         "'Begin' never closed"},
        {"property line without =", "frmWizard.frm",
         Replace(form, caption, "Caption             \"&Do not show this page again\""),
         "frmWizard.frm:" + std::to_string(LineOf(form, caption)) + ":", "expected '='"},
        {"unterminated string", "frmWizard.frm",
         Replace(form, caption, "Caption         =   \"&Do not show this page again"),
         "frmWizard.frm:" + std::to_string(LineOf(form, caption)) + ":", "unterminated string"},
        {"Index not a whole number", "frmWizard.frm",
         Replace(form, "Index           =   1\r\n", "Index           =   one\r\n"),
         "frmWizard.frm:" + std::to_string(LineOf(form, "Index           =   1\r\n")) + ":",
         "Index"},
        {"Index out of range", "frmWizard.frm",
         Replace(form, "Index           =   2\r\n", "Index           =   40000\r\n"),
         "frmWizard.frm:" + std::to_string(LineOf(form, "Index           =   2\r\n")) + ":",
         "40000"},
        // A page copied by hand without its Index: the message says how to make the array.
        {"a page without an Index line", "frmWizard.frm",
         Replace(form, "         Index           =   1\r\n", ""),
         "frmWizard.frm:" +
             std::to_string(LineOf(form, "Begin VellumWizardControl.FolioPage fpgPage", 2)) + ":",
         "refused: Ambiguous name detected; another control is named so (line " +
             std::to_string(LineOf(form, "Begin VellumWizardControl.FolioPage fpgPage")) +
             "). To make them one control array (a wizard's pages are one), give each of them an "
             "Index line of its own"},
        {"duplicate Index", "frmWizard.frm",
         Replace(form, "Index           =   2\r\n", "Index           =   1\r\n"),
         "frmWizard.frm:" + std::to_string(LineOf(form, "Index           =   2\r\n")) + ":",
         "already has Index 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so one broken form cannot cause the refusal expected of the
        // next.
        Scratch scratch;
        const auto target = scratch.Dir() / "wizard" / c.file;
        WriteBytes(target, c.bytes);
        const auto other = ReadBytes(scratch.Dir() / "wizard" / "frmAbout.frm");
        // press reads the project before it can act, so it must refuse for the same reason and at
        // the same place as show.
        for (const auto& command :
             {std::vector<std::string>{"show", scratch.Project().string()},
              std::vector<std::string>{"press", scratch.Project().string(), "after"}}) {
            auto run = scratch.Run(command);
            EXPECT_EQ(run.status, 2) << command[0];
            EXPECT_NE(run.err.find(c.where), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            // The refusal goes to stderr alone. A caller that reads stdout gets no half-finished
            // listing.
            EXPECT_EQ(run.out, "");
        }
        // A single form file names itself the same way; with --json the file and line come
        // apart in the error object.
        if (c.file != "Wizard.vbp") {
            // Here the form's own path is given instead of the project's. With --json the refusal
            // moves to stdout as an object and stderr stays empty, the reverse of the text runs
            // above.
            auto run = scratch.Run({"press", target.string(), "after", "--json"});
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "");
            const auto error = run.Json().at("error");
            // The JSON error carries the path as it was passed, while the text check above looks
            // just for the file name and line.
            EXPECT_EQ(error.at("file"), target.string());
            // c.where has the form "frmWizard.frm:12:". What follows its first colon is "12:", so
            // the number from the JSON gets a colon too before the two are compared.
            EXPECT_EQ(std::to_string(error.at("line").get<int>()) + ":",
                      c.where.substr(c.where.find(':') + 1));
            EXPECT_NE(error.at("message").get<std::string>().find(c.message), std::string::npos)
                << error;
        }
        // Read after both presses, so the broken form must have come through them byte for byte.
        EXPECT_EQ(ReadBytes(target), c.bytes);
        if (c.file != "frmAbout.frm") {
            EXPECT_EQ(ReadBytes(scratch.Dir() / "wizard" / "frmAbout.frm"), other);
        }
    }
}

// The names go into the file as raw code page bytes and must come out as UTF-8, in the JSON and in
// the text listing alike.
TEST(Files, NamesAreShownDecodedFromTheFilesCodePage) {
    // Builds the smallest form the test needs: a wizard, one page and one label. The page name is
    // written twice, as the PageControl value and as the page's own name, since the wizard finds
    // its pages through that match.
    auto form = [](const std::string& pageName, const std::string& childName) {
        return "VERSION 5.00\r\n"
               "Begin VB.Form frmText \r\n"
               "   Caption         =   \"Text\"\r\n"
               "   Begin VellumWizardControl.FolioCtl wizMain \r\n"
               "      Height          =   2000\r\n"
               "      TabIndex        =   0\r\n"
               "      Width           =   3000\r\n"
               "      PageControl     =   \"" +
               pageName +
               "\"\r\n"
               "      Begin VellumWizardControl.FolioPage " +
               pageName +
               " \r\n"
               "         Height          =   2000\r\n"
               "         Index           =   0\r\n"
               "         TabIndex        =   1\r\n"
               "         Width           =   3000\r\n"
               "         Begin VB.Label " +
               childName +
               " \r\n"
               "            Caption         =   \"x\"\r\n"
               "            TabIndex        =   2\r\n"
               "         End\r\n"
               "      End\r\n"
               "   End\r\n"
               "End\r\n";
    };
    // Some literals are cut in two before an "e". That letter is a hex digit, so in one piece it
    // would be read as part of the \x escape before it. In the second case the two bytes \xd2\xb3
    // are one character in code page 936 and take three bytes in UTF-8.
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string page, child;            // bytes in the file
        std::string pageShown, childShown;  // UTF-8
    } cases[] = {
        {"Windows-1252 by default",
         {},
         "fpgSchritt",
         "lblGr\xf6\xdf"
         "e",
         "fpgSchritt",
         "lblGr\xc3\xb6\xc3\x9f"
         "e"},
        {"GBK when asked",
         {"--codepage", "936"},
         "fpg\xd2\xb3",
         "lbl\xc4\xe3",
         "fpg\xe9\xa1\xb5",
         "lbl\xe4\xbd\xa0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        auto file = scratch.Write("frmText.frm", form(c.page, c.child));
        // --json has to stay at index 2, because the text run below erases it by position. The
        // code page options are appended behind it for that reason.
        std::vector<std::string> args{"show", file.string(), "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto run = scratch.Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto shown = run.Json();
        const auto& wizard = WizardOf(shown, "frmText");
        EXPECT_EQ(wizard.at("pageControl"), c.pageShown);
        // The single label is the first control of the first page, so this reads the child name
        // through the whole listing.
        EXPECT_EQ(wizard.at("pages").at(0).at("controls").at(0), c.childShown);

        args.erase(args.begin() + 2);  // the same without --json
        auto text = scratch.Run(args);
        EXPECT_NE(text.out.find("PageControl \"" + c.pageShown + "\""), std::string::npos)
            << text.out;
        // The colon before and the newline after show that the label is the whole list of controls
        // on its line, not part of a longer name.
        EXPECT_NE(text.out.find(": " + c.childShown + "\n"), std::string::npos) << text.out;
    }
}

// A project from a Cyrillic system, cloned here under UTF-8 names: under the default code page
// its form's name does not resolve, and the warning says which option reads it.
TEST(Files, AComponentNamedInAnotherCodePageIsFoundWithCodepage) {
    Scratch scratch;
    // The example's form is reused under another file name. Its content still calls itself
    // frmWizard, which is the name looked up at the end.
    const std::string form = ReadBytes(scratch.WizardForm());
    scratch.Write("\xD0\x9F\xD1\x80.frm", form);  // "Пр.frm" as UTF-8
    const auto project = scratch.Write("Cyr.vbp",
                                       "Type=Exe\r\n"
                                       "Form=\xCF\xF0.frm\r\n"  // the same name in 1251
                                       "Form=frmGone.frm\r\n"
                                       "Name=\"Cyr\"\r\n");
    // No code page is given, so the bytes of the Form line are read as Windows-1252 and lead to a
    // file name that is not on disk.
    auto western = scratch.Run({"show", project.string()});
    // A component that cannot be found is a warning and not a refusal: the project opens without
    // it and the status stays 0.
    ASSERT_EQ(western.status, 0) << western.err;
    // The check covers the start of the list of code pages, so the message may go on after 1251.
    const std::string hint = "name it with --codepage: 1252, 874, 932, 936, 949, 950, 1250, 1251";
    const auto first = western.err.substr(0, western.err.find('\n'));
    EXPECT_NE(first.find("Cyr.vbp:2: warning: no such file"), std::string::npos) << western.err;
    EXPECT_NE(first.find(hint), std::string::npos) << western.err;
    // A plain ASCII name is no matter of code pages.
    const auto second = western.err.substr(western.err.find('\n') + 1);
    EXPECT_NE(second.find("Cyr.vbp:3: warning: no such file 'frmGone.frm'; opened without it\n"),
              std::string::npos)
        << western.err;
    // Looks through everything after the first warning, so the hint must not be repeated for
    // frmGone.frm.
    EXPECT_EQ(second.find("--codepage"), std::string::npos) << western.err;

    auto cyrillic = scratch.Run({"show", project.string(), "--codepage", "1251", "--json"});
    ASSERT_EQ(cyrillic.status, 0) << cyrillic.err;
    EXPECT_EQ(cyrillic.err.find("Cyr.vbp:2:"), std::string::npos) << cyrillic.err;
    // Three pages, as in the example, show that the form was really read and not merely passed
    // over in silence.
    EXPECT_EQ(WizardOf(cyrillic.Json(), "frmWizard").at("pages").size(), 3u);
}

// The corpus: every real form, with a wizard block added, edited by a press sequence.
fs::path CorpusDir() {
    // The environment variable wins over the folder beside the source tree. If the resulting path
    // is no directory, the corpus test skips itself.
    if (const char* env = std::getenv("QUIRE_CORPUS")) return env;
    return fs::path(QUIRE_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// Adds a wizard with two pages (one holding a label) at the end of the form's top level,
// before any menu, with the next TabIndex numbers. Returns the new bytes.
std::string WithWizard(const std::string& bytes, const std::string& name) {
    // Parse throws formfile::Error on a form it refuses. It is not caught here: the corpus test
    // reports it with the form's path and goes on to the next.
    auto file = formfile::FormFile::Parse(bytes, name);
    // Counts up once per new control. With a first value of 7 the wizard gets 7, the pages 8 and 9
    // and the label 10. Since these follow the form's own numbers, closing the gap after a delete
    // has no reason to touch a control outside the block.
    int tab = file.NextTabIndex();
    auto number = [](int n) { return std::to_string(n); };
    // Values are given as they stand in the file, so strings bring their own quotes:
    // "\"fpgQuireTest\"" is text, "2000" a number.
    formfile::NewControl wizard{"VellumWizardControl.FolioCtl",
                                "wizQuireTest",
                                {{"Height", "2000", ""},
                                 {"Left", "0", ""},
                                 {"TabIndex", number(tab++), ""},
                                 {"Top", "0", ""},
                                 {"Width", "3000", ""},
                                 {"PageControl", "\"fpgQuireTest\"", ""},
                                 {"ActivePage", "0", ""}}};
    auto wizardId = file.InsertControlInto(file.Root().Id(), wizard);
    std::uint32_t firstPage = 0;
    // Both pages share one name and differ by Index 0 and 1, which makes them the control array
    // that PageControl refers to.
    for (int index = 0; index < 2; ++index) {
        formfile::NewControl page{"VellumWizardControl.FolioPage",
                                  "fpgQuireTest",
                                  {{"Height", "2000", ""},
                                   {"Index", number(index), ""},
                                   {"Left", "0", ""},
                                   {"TabIndex", number(tab++), ""},
                                   {"Top", "0", ""},
                                   {"Width", "3000", ""}}};
        auto id = file.InsertControlInto(wizardId, page);
        // The id is kept because the label goes into page 0, the page that the press sequence
        // later deletes together with its contents.
        if (index == 0) firstPage = id;
    }
    formfile::NewControl label{"VB.Label",
                               "lblQuireTest",
                               {{"Caption", "\"Step\"", ""},
                                {"Height", "255", ""},
                                {"Left", "120", ""},
                                {"TabIndex", number(tab++), ""},
                                {"Top", "120", ""},
                                {"Width", "1215", ""}}};
    file.InsertControlInto(firstPage, label);
    return file.Write();
}

// The lines before the wizard's Begin and after its End.
std::pair<std::vector<std::string>, std::vector<std::string>> OutsideWizard(
    const std::string& bytes) {
    auto lines = Lines(bytes);
    std::size_t begin = 0;
    while (begin < lines.size() &&
           lines[begin].find("Begin VellumWizardControl.FolioCtl wizQuireTest") ==
               std::string::npos)
        ++begin;
    if (begin == lines.size()) throw std::runtime_error("no wizard block");
    // The white space before Begin. The End that closes the wizard has the same indent, while the
    // Ends of its pages and label stand deeper, so a prefix match on indent and "End" passes over
    // them.
    const std::string indent = lines[begin].substr(0, lines[begin].find("Begin"));
    std::size_t end = begin + 1;
    while (end < lines.size() && lines[end].rfind(indent + "End", 0) != 0) ++end;
    if (end < lines.size()) {
        // Just a line ending may follow "End". A word that merely starts so, such as EndProperty
        // at the same indent, throws here instead of splitting the form at the wrong line.
        auto rest = lines[end].substr(indent.size() + 3);
        if (rest != "\r\n" && rest != "\n" && !rest.empty()) throw std::runtime_error("bad End");
    }
    // Begin and End themselves belong to neither half. Should the End be missing, end equals
    // lines.size(), and std::min keeps end + 1 from running past it, which leaves an empty tail.
    return {{lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(begin)},
            {lines.begin() + static_cast<std::ptrdiff_t>(std::min(end + 1, lines.size())),
             lines.end()}};
}

// Works on copies in a scratch folder and compares the lines outside the wizard before and after
// the presses. The corpus itself is read and not written.
TEST(Files, APressOnEveryCorpusFormEditsOnlyTheWizardBlock) {
    const auto corpus = CorpusDir();
    // A machine without the corpus skips the test, but a corpus folder without a single form fails
    // it below.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<fs::path> forms;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        auto ext = entry.path().extension().string();
        // Lower case first, so that files named .FRM are taken as well.
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (entry.is_regular_file() && ext == ".frm") forms.push_back(entry.path());
    }
    // Directory iteration has no fixed order. Sorting makes the failures of two runs comparable.
    std::sort(forms.begin(), forms.end());
    ASSERT_FALSE(forms.empty());
    for (const auto& path : forms) {
        SCOPED_TRACE(path.string());
        std::string prepared;
        try {
            prepared = WithWizard(ReadBytes(path), path.filename().string());
        } catch (const formfile::Error& e) {
            // A file the reader refuses is covered by the reader's own corpus tests.
            ADD_FAILURE() << "the reader refused a corpus form: " << e.what();
            continue;
        }
        Scratch scratch;
        auto copy = scratch.Write(path.filename().string(), prepared);
        // Deleting the first page (with its label) renumbers the TabIndex of everything above.
        auto run = scratch.Run({"press", copy.string(), "after", "end", "first", "delete",
                                "--answer", "yes", "--answer", "yes", "before", "last", "end"});
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        const auto result = ReadBytes(copy);
        // Without this the comparison of the outer lines would also pass if the presses had
        // written nothing.
        EXPECT_NE(result, prepared);
        auto [headBefore, tailBefore] = OutsideWizard(prepared);
        auto [headAfter, tailAfter] = OutsideWizard(result);
        // Compared with line endings included, so a changed ending or trailing space outside the
        // block fails too.
        EXPECT_EQ(headAfter, headBefore);
        EXPECT_EQ(tailAfter, tailBefore);
    }
}

}  // namespace
}  // namespace cli_test

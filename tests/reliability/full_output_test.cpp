// A standard output that cannot be written (a full disk, a closed descriptor) is a failure
// with a message on standard error and exit status 2, never a silent success. A press checks
// its report before it saves, so that a lost report of the presses leaves the forms alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "quire_process.h"

namespace reliability {
namespace {

enum class Output { Full, Closed };

struct OutputCase {
    const char* name;
    std::vector<std::string> args;
    Output output;
    bool saves;  // whether the form is written all the same
    const char* reason;
};

TEST(FullOutput, AWriteErrorOnStandardOutputFailsTheCommand) {
    const OutputCase cases[] = {
        {"a press's report to a full disk: nothing is saved",
         {"press", "frmWizard.frm", "forward"},
         Output::Full,
         false,
         "No space left on device; nothing saved"},
        {"a traced press with a box: nothing is saved",
         {"press", "frmWizard.frm", "delete", "--answer", "yes", "--trace"},
         Output::Full,
         false,
         "No space left on device; nothing saved"},
        {"a press's report to a closed descriptor",
         {"press", "frmWizard.frm", "after"},
         Output::Closed,
         false,
         "Bad file descriptor; nothing saved"},
        // The JSON object says what was saved, so it is written after the save.
        {"a press's JSON object is written after the save",
         {"press", "frmWizard.frm", "forward", "--json"},
         Output::Full,
         true,
         "No space left on device"},
        {"a dry run's diff",
         {"press", "frmWizard.frm", "after", "--dry-run"},
         Output::Full,
         false,
         "No space left on device"},
        {"show", {"show", "Wizard.vbp"}, Output::Full, false, "No space left on device"},
        {"show as JSON",
         {"show", "Wizard.vbp", "--json"},
         Output::Full,
         false,
         "No space left on device"},
        {"show to a closed descriptor",
         {"show", "frmWizard.frm"},
         Output::Closed,
         false,
         "Bad file descriptor"},
        {"an error of its own, then the lost message",
         {"press", "frmWizard.frm", "forward", "--wizard", "wizNone", "--json"},
         Output::Full,
         false,
         "No space left on device"},
    };
    const fs::path example = fs::path(QUIRE_SOURCE_DIR) / "examples/wizard";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::copy(example, dir.Path(), fs::copy_options::recursive);
        const std::string before = ReadBytes(dir / "frmWizard.frm");
        RunOptions options = InFolder(dir.Path());
        const Output output = c.output;
        options.inChild = [output] {
            if (output == Output::Closed) {
                ::close(1);
            } else {
                const int full = ::open("/dev/full", O_WRONLY);
                if (full < 0 || ::dup2(full, 1) < 0) ::_exit(127);
            }
        };
        const RunResult run = RunQuire(c.args, options, dir.Path());
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(std::string("quire: write error on standard output: ") + c.reason),
                  std::string::npos)
            << run.err;
        const std::string after = ReadBytes(dir / "frmWizard.frm");
        if (c.saves)
            EXPECT_TRUE(after != before) << "the form was not saved";
        else
            EXPECT_TRUE(after == before) << "the form was saved";
    }
}

// A report longer than the output's buffer fails part way, while it is still being written:
// the reason is still the write's own.
TEST(FullOutput, AReportThatFailsPartWayStillSaysWhy) {
    TempDir dir;
    std::string form = ReadBytes(fs::path(QUIRE_SOURCE_DIR) / "examples/wizard/frmWizard.frm");
    // Many wizards: show prints a few lines for each.
    const std::size_t at = form.find("   Begin VB.CommandButton cmdCancel");
    ASSERT_NE(at, std::string::npos);
    std::string wizards;
    for (int i = 0; i < 800; ++i)
        wizards +=
            "   Begin VellumWizardControl.FolioCtl wizExtra" + std::to_string(i) +
            "\r\n      Height          =   100\r\n      PageControl     =   \"None\"\r\n   End\r\n";
    form.insert(at, wizards);
    WriteAll(dir / "frmWide.frm", form);
    RunOptions options = InFolder(dir.Path());
    options.inChild = [] {
        const int full = ::open("/dev/full", O_WRONLY);
        if (full < 0 || ::dup2(full, 1) < 0) ::_exit(127);
    };
    const RunResult normal = RunQuire({"show", "frmWide.frm"}, InFolder(dir.Path()), dir.Path());
    ASSERT_EQ(normal.status, 0) << normal.err;
    ASSERT_GT(normal.out.size(), 64u * 1024);
    const RunResult run = RunQuire({"show", "frmWide.frm"}, options, dir.Path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("quire: write error on standard output: No space left on device"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace reliability

// `quire shell` driven through a pipe and through a terminal, `quire addin`, and the help.
#include <poll.h>
#include <pty.h>
#include <signal.h>

#include <chrono>

#include "run_quire.h"

namespace cli_test {
namespace {

using nlohmann::json;

// Gives one entry per page of frmWizard, in the order PagesOf yields them, so the vector's length
// is also the page count. A page without controls becomes an empty string instead of being
// skipped, and front() is not called on its empty list.
std::vector<std::string> FirstControls(const json& show) {
    std::vector<std::string> keys;
    for (const auto& [index, controls] : PagesOf(show, "frmWizard"))
        keys.push_back(controls.empty() ? "" : controls.front());
    return keys;
}

TEST(Shell, KeysFromAPipePressButtonsAnswerBoxesAndSaveOnQuit) {
    // Each page is recognised by its first control. The form starts as W, N, S, which is what the
    // runs that save nothing must still show.
    const std::string W = "chkSkipIntro", N = "txtEmail", S = "fraShipping";
    struct Case {
        std::string keys;
        std::vector<std::string> pages;
        bool saved;
    };
    // The keys act on the current page, at the start the first one: 8 adds an empty page behind W,
    // giving W, "", N, S, and 6 with two Yes answers removes W, giving N, S. Blanks and newlines
    // may stand between the keys. In these runs the form is written only when a y follows q.
    const Case cases[] = {
        {"8 q y\n", {W, "", N, S}, true},
        {"8\nq\nn\n", {W, N, S}, false},
        {"8", {W, N, S}, false},               // end of input: quits without saving
        {"6 y y q y", {N, S}, true},           // both confirmations answered Yes
        {"6 y n q", {W, N, S}, false},         // the deletion's own No: nothing to save
        {"x ? d 3 4 5 q y", {W, S, N}, true},  // 4 on the last page moves nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Scratch scratch;
        const auto before = ReadBytes(scratch.WizardForm());
        auto run = scratch.Run({"shell", scratch.Project().string()}, c.keys);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(" [*<][|<][<][>][>|][>*] [~>][<~][X]  Page "), std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("saved ") != std::string::npos, c.saved) << run.out;
        // A second process reads the form again, so this checks what reached the disk, not what
        // the shell held in memory.
        auto show = scratch.Run({"show", "--json", scratch.Project().string()}).Json();
        EXPECT_EQ(FirstControls(show), c.pages);
        if (!c.saved) {
            // Equal pages are not enough here: a form rewritten with the same pages but other
            // bytes would still have been touched.
            EXPECT_EQ(ReadBytes(scratch.WizardForm()), before);
        }
    }
}

TEST(Shell, AFormWithoutWizardShowsDisabledButtons) {
    Scratch scratch;
    // Pressing a disabled button is reported but is no failure: the shell goes on to read q and
    // ends with status 0.
    auto run = scratch.Run({"shell", scratch.Project().string(), "--component", "frmAbout"}, "8q");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(" (*<)(|<)(<)(>)(>|)(>*) (~>)(<~)(X)  Page 1"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("the button is disabled"), std::string::npos) << run.out;
}

// quire on a pseudo-terminal, driven key by key as a person would.
class Terminal {
  public:
    // Starts quire as a child whose standard input, output and error are a new pseudo-terminal.
    // The strings are built before the fork, and argv and the environment only point into them, so
    // they must live until execv has copied them into the new program.
    Terminal(const Scratch& scratch, const std::vector<std::string>& args) {
        const std::string binary = QuireBinary().string();
        const std::string registry = "QUIRE_REGISTRY=" + scratch.Registry().string();
        std::vector<const char*> argv{binary.c_str()};
        for (const auto& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        // forkpty returns 0 in the child and the child's id in the parent, which gets the master
        // side in master_. On failure it returns -1, and the destructor then has no process to
        // kill.
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            putenv(const_cast<char*>(registry.c_str()));
            execv(binary.c_str(), const_cast<char* const*>(argv.data()));
            // Reached only when execv failed. _exit ends the child at once, without running the
            // test program's exit handlers or flushing its copied output buffers; Wait then
            // reports 127.
            _exit(127);
        }
    }
    ~Terminal() {
        // After Wait the child has been reaped and its id may belong to another process, so it
        // must not be signalled. A child still running may be waiting for a key, so it is killed
        // first; otherwise waitpid could block for ever.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    /// Reads until the output holds text; false after a few seconds without it.
    bool WaitFor(const std::string& text) {
        // One deadline of 20 seconds covers the whole call, however many reads it takes. The
        // steady clock keeps it independent of changes to the system time.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The search starts at seen_, so text matched by an earlier call cannot satisfy this one.
        // It runs over the joined output, so text split across two reads is still found.
        while (output_.find(text, seen_) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            auto n = read(master_, buf, sizeof buf);
            // Once the child is gone and its side of the terminal is closed, read gives an error
            // or end of file, so a crash ends the wait early.
            if (n <= 0) return false;
            output_.append(buf, static_cast<std::size_t>(n));
        }
        // Moves just past the match: with the output "ab> cd> ", waiting twice for "> " sets seen_
        // to 4 and then to 8. A call that fails leaves it where it was.
        seen_ = output_.find(text, seen_) + text.size();
        return true;
    }
    void Send(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Blocks without a deadline, so call it once, when the output shows that quire is about to
    // end. Returns the exit status, or -1 when a signal ended the child, and marks the child as
    // reaped for the destructor.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Output() const { return output_; }

  private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string output_;
    std::size_t seen_ = 0;
};

TEST(Shell, OnATerminalOneKeyPressesAButtonAndBoxesArePrompts) {
    Scratch scratch;
    Terminal terminal(scratch, {"shell", scratch.Project().string()});
    ASSERT_TRUE(terminal.WaitFor("> ")) << terminal.Output();
    // The pages start with indexes 0, 1 and 2. Adding one after page 0 moves 1 to 2 and 2 to 3,
    // and the new page takes index 1, which the deletion below then names.
    terminal.Send("8");  // no Enter: the shell reads single keys
    // What the press did to the pages, then the wizard as it is now.
    ASSERT_TRUE(
        terminal.WaitFor("  renumbered fpgPage 1\u21922, 2\u21923\r\n  added fpgPage(1)\r\n"))
        << terminal.Output();
    ASSERT_TRUE(terminal.WaitFor("Page 1")) << terminal.Output();
    // Waiting for the next prompt makes sure the press is finished before another key goes out.
    ASSERT_TRUE(terminal.WaitFor("> ")) << terminal.Output();
    terminal.Send("6");
    ASSERT_TRUE(terminal.WaitFor("page 1 (fpgPage(1)) is about to go; it holds no controls"))
        << terminal.Output();
    ASSERT_TRUE(
        terminal.WaitFor("  question \"QuireAddin\": If you delete this page, all "
                         "controls on that page will also be deleted. Really delete "
                         "this page?\r\n  [Y]es  [N]o  (Enter: No) ? "))
        << terminal.Output();
    terminal.Send("\r");  // the default button: No
    ASSERT_TRUE(terminal.WaitFor("> ")) << terminal.Output();
    terminal.Send("q");
    // Enter at the question before saving keeps the work, as VB's own question does.
    ASSERT_TRUE(terminal.WaitFor("  [Y]es  [N]o  (Enter: Yes) ? ")) << terminal.Output();
    terminal.Send("\r");
    ASSERT_TRUE(terminal.WaitFor("Yes\r\nsaved ")) << terminal.Output();
    EXPECT_EQ(terminal.Wait(), 0);
    auto show = scratch.Run({"show", "--json", scratch.Project().string()}).Json();
    EXPECT_EQ(PagesOf(show, "frmWizard").size(), 4u);
}

TEST(Shell, AFormChangedOnDiskMeanwhileIsNotOverwritten) {
    Scratch scratch;
    Terminal terminal(scratch, {"shell", scratch.WizardForm().string()});
    ASSERT_TRUE(terminal.WaitFor("> ")) << terminal.Output();
    terminal.Send("8");
    ASSERT_TRUE(terminal.WaitFor("> ")) << terminal.Output();
    // The edit must come after the press, when the shell has loaded the form and holds a change of
    // its own. Appending to the current bytes makes the file differ from what was loaded.
    const std::string theirs = ReadBytes(scratch.WizardForm()) + "' edited elsewhere\r\n";
    WriteBytes(scratch.WizardForm(), theirs);
    terminal.Send("qy");
    ASSERT_TRUE(terminal.WaitFor("changed on disk")) << terminal.Output();
    EXPECT_EQ(terminal.Wait(), 2);
    EXPECT_EQ(ReadBytes(scratch.WizardForm()), theirs);
}

TEST(Press, OnATerminalABoxWithoutAnAnswerIsAsked) {
    Scratch scratch;
    Terminal terminal(scratch, {"press", scratch.Project().string(), "delete", "--answer", "yes"});
    // The first box is answered by --answer; the second is asked.
    // The same prompt as the shell's, on standard error.
    ASSERT_TRUE(
        terminal.WaitFor("  message \"QuireAddin\": Are you sure you want to delete this "
                         "page?\r\n  [Y]es  [N]o  (Enter: Yes) ? "))
        << terminal.Output();
    terminal.Send("n\r");
    ASSERT_TRUE(terminal.WaitFor("-> No (asked)")) << terminal.Output();
    // Declining is a regular outcome, so the status is 0 although the page stays.
    EXPECT_EQ(terminal.Wait(), 0);
    auto show = scratch.Run({"show", "--json", scratch.Project().string()}).Json();
    EXPECT_EQ(PagesOf(show, "frmWizard").size(), 3u);
}

TEST(Addin, RegisterListPressUnregister) {
    Scratch scratch;
    auto list = scratch.Run({"addin", "list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("no add-ins registered"), std::string::npos) << list.out;

    auto reg = scratch.Run({"addin", "register"});
    ASSERT_EQ(reg.status, 0) << reg.err;
    ASSERT_TRUE(fs::exists(scratch.Registry()));
    list = scratch.Run({"addin", "list"});
    EXPECT_EQ(list.status, 0);
    // The path as the build spells it. The registry file is searched for this spelling further
    // down, while the listing is checked for the canonical form.
    const auto module = (fs::path(QUIRE_BIN_DIR) / "QuireAdd.so").string();
    for (const std::string expected :
         {"QuireAddin.Connect\n", "name          Quire Addin\n",
          "description   Helps you create and maintain wizards written using Larkspur's Vellum "
          "Wizard Control.\n",
          "LoadBehavior  1 (connects at start-up)\n"})
        EXPECT_NE(list.out.find(expected), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(fs::weakly_canonical(module).string()), std::string::npos) << list.out;

    // Registered, the add-in is created through the store.
    auto press = scratch.Run({"press", scratch.Project().string(), "after"});
    EXPECT_EQ(press.status, 0) << press.err;

    // A registration whose module is gone fails to load, as the IDE's would.
    const auto registered = ReadBytes(scratch.Registry());
    std::string broken = registered;
    // Replaces every occurrence, searching from the start each time; the loop ends as long as the
    // replacement does not itself contain the path searched for.
    for (auto pos = broken.find(module); pos != std::string::npos; pos = broken.find(module))
        broken.replace(pos, module.size(), "/nonexistent/QuireAdd.so");
    // If the path was not found, nothing has been broken and the checks below would prove nothing,
    // so the test fails with a message of its own instead.
    if (broken != registered) {
        WriteBytes(scratch.Registry(), broken);
        auto failed = scratch.Run({"press", scratch.Project().string(), "after"});
        EXPECT_EQ(failed.status, 2);
        EXPECT_NE(failed.err.find("cannot load the add-in"), std::string::npos) << failed.err;
        // A failure of the add-in, not of the project file.
        EXPECT_EQ(failed.err.rfind("quire: cannot load the add-in", 0), 0u) << failed.err;
        // The message names the missing module and what to do about it.
        EXPECT_NE(failed.err.find("the module /nonexistent/QuireAdd.so that the registration of "
                                  "QuireAddin.Connect names is missing; register the add-in "
                                  "again (quire addin register)"),
                  std::string::npos)
            << failed.err;
        EXPECT_NE(failed.err.find("(error 48)"), std::string::npos) << failed.err;
        WriteBytes(scratch.Registry(), registered);
    } else {
        ADD_FAILURE() << "the registry does not name " << module;
    }

    auto unreg = scratch.Run({"addin", "unregister"});
    ASSERT_EQ(unreg.status, 0) << unreg.err;
    list = scratch.Run({"addin", "list"});
    EXPECT_NE(list.out.find("no add-ins registered"), std::string::npos) << list.out;

    scratch.Write("registry.txt", "[HKEY_CURRENT_USER\\x]\nbroken line\n");
    auto bad = scratch.Run({"addin", "list"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("registry.txt:2"), std::string::npos) << bad.err;
    EXPECT_EQ(scratch.Run({"addin", "enable"}).status, 2);
}

TEST(Help, DescribesCommandsButtonsExamplesAndExitStatuses) {
    Scratch scratch;
    auto help = scratch.Run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const std::string expected :
         {"press", "show", "shell", "addin", "--answer", "--dry-run", "--wizard NAME", "--wizards",
          "8  after", "New Page After Current", "Examples:", "Exit status:", "  2  usage"})
        EXPECT_NE(help.out.find(expected), std::string::npos) << expected << "\n" << help.out;

    // Each command's help lists its own options and what they need, not the whole text.
    const struct {
        std::vector<std::string> args;
        // Strings the text must contain, and strings that belong to other help texts and must be
        // absent.
        std::vector<std::string> has, hasNot;
    } commands[] = {
        {{"press", "--help"},
         {"Usage: quire press", "--answer", "--dry-run", "--list", "--wizard NAME", "--codepage N",
          "8  after", "New Page After Current", "renumbered",
          "Examples:", "Exit status:", "  2  usage"},
         {"--wizards", "export-reg", "Keys:"}},
        {{"show", "--help"},
         {"Usage: quire show", "--wizards", "--json", "--codepage N", "Exit status:"},
         {"--answer", "8  after", "export-reg", "Keys:"}},
        {{"shell", "--help"},
         {"Usage: quire shell", "--wizard NAME", "Keys:", "Enter saves", "8  after"},
         {"--answer", "--dry-run", "export-reg"}},
        {{"addin", "register", "--help"},
         {"Usage: quire addin register", "QUIRE_REGISTRY"},
         {"--answer", "8  after", "Examples:"}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.args.front());
        auto own = scratch.Run(c.args);
        EXPECT_EQ(own.status, 0);
        for (const auto& expected : c.has)
            EXPECT_NE(own.out.find(expected), std::string::npos) << expected << "\n" << own.out;
        for (const auto& other : c.hasNot)
            EXPECT_EQ(own.out.find(other), std::string::npos) << other << "\n" << own.out;
    }
    auto version = scratch.Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("quire ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace cli_test

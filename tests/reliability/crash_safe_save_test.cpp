// A saving `quire press` killed at any moment leaves the form as it was or as the complete
// new file: never half of it, and the file keeps its permissions. Killed at chosen byte
// counts through the atomic writer's fault switch, and with SIGKILL at random moments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "formfile/file_io.h"
#include "quire_process.h"

namespace reliability {
namespace {

// The example wizard form grown to a few hundred kilobytes, so that a save takes long enough
// to be caught part way.
std::string LargeForm() {
    std::string form = ReadBytes(fs::path(QUIRE_SOURCE_DIR) / "examples/wizard/frmWizard.frm");
    const std::string anchor = "         Begin VB.CheckBox chkSkipIntro";
    std::string filler;
    for (int i = 0; i < 300; ++i) {
        std::string n = std::to_string(i);
        filler += "         Begin VB.Label lblFiller" + n +
                  " \r\n"
                  "            Caption         =   \"Filler text " +
                  n +
                  " of a large form\"\r\n"
                  "            Height          =   255\r\n"
                  "            Left            =   240\r\n"
                  "            Top             =   240\r\n"
                  "            Width           =   3135\r\n"
                  "         End\r\n";
    }
    form.insert(form.find(anchor), filler);
    return form;
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class CrashSafeSave : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = LargeForm();
        // The complete new file, from a press that runs to the end.
        TempDir reference;
        WriteAll(reference / "frmWizard.frm", old_);
        auto run = RunQuire({"press", "frmWizard.frm", "after"}, Options(reference.Path()),
                            reference.Path());
        ASSERT_EQ(run.status, 0) << run.err;
        new_ = ReadBytes(reference / "frmWizard.frm");
        ASSERT_NE(new_, old_);
    }

    RunOptions Options(const fs::path& folder, std::vector<std::string> env = {}) {
        return InFolder(folder, std::move(env));
    }

    // A fresh copy of the old form, readable by its owner and group only.
    fs::path Fresh(const TempDir& dir) {
        fs::path form = dir / "frmWizard.frm";
        WriteAll(form, old_);
        ::chmod(form.c_str(), 0640);
        return form;
    }

    std::string old_;
    std::string new_;
};

#ifdef QUIRE_FAULT_INJECTION
TEST_F(CrashSafeSave, FaultAfterAnyByteCountLeavesTheOldFileWhole) {
    // From the temporary file's creation through every stage of writing it, and one count
    // past its end (the save then completes).
    std::vector<std::size_t> counts{0, 1, 2, 4095, 4096, 4097, new_.size() - 1, new_.size()};
    for (std::size_t n = 8192; n < new_.size(); n += new_.size() / 23) counts.push_back(n);
    int trials = 0;
    for (std::size_t n : counts) {
        SCOPED_TRACE("QUIRE_FAULT_AFTER_BYTES=" + std::to_string(n));
        TempDir dir;
        fs::path form = Fresh(dir);
        auto run = RunQuire({"press", "frmWizard.frm", "after"},
                            Options(dir.Path(), {"QUIRE_FAULT_AFTER_BYTES=" + std::to_string(n)}),
                            dir.Path());
        ++trials;
        EXPECT_EQ(run.status, formfile::kFaultExitStatus) << run.err;
        EXPECT_TRUE(ReadBytes(form) == old_) << "the form is neither old nor whole";
        EXPECT_EQ(ModeOf(form), 0640u);
    }
    {
        SCOPED_TRACE("fault budget beyond the file: the save completes");
        TempDir dir;
        fs::path form = Fresh(dir);
        auto run = RunQuire(
            {"press", "frmWizard.frm", "after"},
            Options(dir.Path(), {"QUIRE_FAULT_AFTER_BYTES=" + std::to_string(new_.size() + 1)}),
            dir.Path());
        ++trials;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(ReadBytes(form) == new_);
        EXPECT_EQ(ModeOf(form), 0640u);
        EXPECT_TRUE(Temporaries(dir.Path(), "frmWizard.frm").empty());
    }
    std::cout << "[ figures  ] fault-injection kill trials: " << trials << "\n";
}
#else
// A build without the fault switch, as what ships: the variable changes nothing.
TEST_F(CrashSafeSave, WithoutTheFaultSwitchTheVariableChangesNothing) {
    TempDir dir;
    fs::path form = Fresh(dir);
    auto run = RunQuire({"press", "frmWizard.frm", "after"},
                        Options(dir.Path(), {"QUIRE_FAULT_AFTER_BYTES=0"}), dir.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(form) == new_);
}
#endif

TEST_F(CrashSafeSave, SigkillAtRandomMomentsLeavesOldOrNew) {
    // How long a whole press takes here, to spread the kills over all of it.
    auto started = std::chrono::steady_clock::now();
    {
        TempDir dir;
        Fresh(dir);
        ASSERT_EQ(
            RunQuire({"press", "frmWizard.frm", "after"}, Options(dir.Path()), dir.Path()).status,
            0);
    }
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - started)
                     .count();

    std::mt19937 random(20261222);
    std::uniform_int_distribution<long> delay(0, whole + whole / 4);
    int trials = 0, killed = 0, midSave = 0, oldSeen = 0, newSeen = 0, failures = 0;
    for (int i = 0; i < 60; ++i) {
        TempDir dir;
        fs::path form = Fresh(dir);
        long wait = delay(random);
        SCOPED_TRACE("kill after " + std::to_string(wait) + " us");
        QuireProcess press({"press", "frmWizard.frm", "after"}, Options(dir.Path()), dir.Path());
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        press.Kill();
        auto run = press.Wait();
        ++trials;
        if (run.status == 128 + SIGKILL) ++killed;
        // A temporary left behind: the kill came between naming the new file and the rename,
        // or while it was written where the system makes no files without a name.
        midSave += !Temporaries(dir.Path(), "frmWizard.frm").empty();
        std::string now = ReadBytes(form);
        bool isOld = now == old_, isNew = now == new_;
        oldSeen += isOld;
        newSeen += isNew;
        if (!isOld && !isNew) ++failures;
        EXPECT_TRUE(isOld || isNew)
            << "the form is neither old nor whole (" << now.size() << " bytes)";
        EXPECT_EQ(ModeOf(form), 0640u);
        if (run.status == 0) {
            EXPECT_TRUE(Temporaries(dir.Path(), "frmWizard.frm").empty());
        }
        // Whatever the kill left beside the form, the next save removes.
        auto next = RunQuire({"press", "frmWizard.frm", "after"}, Options(dir.Path()), dir.Path());
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(Temporaries(dir.Path(), "frmWizard.frm").empty());
    }
    std::cout << "[ figures  ] SIGKILL trials: " << trials << " (" << killed
              << " killed before exit, " << midSave
              << " of them while writing the new file), old file " << oldSeen << ", new file "
              << newSeen << ", failures " << failures << "\n";
}

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// The registry store goes through the same writer: its fault switch stops `quire addin
// register` at any byte of the new store, and the store is then as it was.
#ifdef QUIRE_FAULT_INJECTION
TEST(CrashSafeRegistry, FaultAfterAnyByteCountLeavesTheStoreAsItWas) {
    TempDir reference;
    ASSERT_EQ(RunQuire({"addin", "register"}, InFolder(reference.Path()), reference.Path()).status,
              0);
    const std::string registered = ReadBytes(reference / "registry.txt");
    ASSERT_EQ(
        RunQuire({"addin", "unregister"}, InFolder(reference.Path()), reference.Path()).status, 0);
    const std::string before = ReadBytes(reference / "registry.txt");
    for (std::size_t n :
         {std::size_t{0}, std::size_t{1}, registered.size() / 2, registered.size() - 1}) {
        SCOPED_TRACE("QUIRE_FAULT_AFTER_BYTES=" + std::to_string(n));
        TempDir dir;
        WriteAll(dir / "registry.txt", before);
        auto run = RunQuire({"addin", "register"},
                            InFolder(dir.Path(), {"QUIRE_FAULT_AFTER_BYTES=" + std::to_string(n)}),
                            dir.Path());
        EXPECT_EQ(run.status, formfile::kFaultExitStatus) << run.err;
        EXPECT_TRUE(ReadBytes(dir / "registry.txt") == before) << "the store is not as it was";
    }
}
#endif

// The registry store is written the same way: `quire addin register` and `unregister` killed
// at random moments leave the store as it was or as the finished command leaves it.
TEST(CrashSafeRegistry, SigkillAtRandomMomentsLeavesOldOrNewStore) {
    TempDir reference;
    ASSERT_EQ(RunQuire({"addin", "register"}, InFolder(reference.Path()), reference.Path()).status,
              0);
    const std::string registered = ReadBytes(reference / "registry.txt");
    ASSERT_EQ(
        RunQuire({"addin", "unregister"}, InFolder(reference.Path()), reference.Path()).status, 0);
    const std::string unregistered = ReadBytes(reference / "registry.txt");

    auto started = std::chrono::steady_clock::now();
    {
        TempDir dir;
        ASSERT_EQ(RunQuire({"addin", "register"}, InFolder(dir.Path()), dir.Path()).status, 0);
    }
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - started)
                     .count();
    std::mt19937 random(1222);
    std::uniform_int_distribution<long> delay(0, whole + whole / 4);
    int trials = 0, failures = 0;
    for (int i = 0; i < 40; ++i) {
        const bool registering = i % 2 == 0;
        const std::string before = registering ? unregistered : registered;
        const std::string after = registering ? registered : unregistered;
        TempDir dir;
        WriteAll(dir / "registry.txt", before);
        long wait = delay(random);
        SCOPED_TRACE(std::string(registering ? "register" : "unregister") + ", kill after " +
                     std::to_string(wait) + " us");
        QuireProcess command({"addin", registering ? "register" : "unregister"},
                             InFolder(dir.Path()), dir.Path());
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        command.Kill();
        command.Wait();
        ++trials;
        std::string now = ReadBytes(dir / "registry.txt");
        bool ok = now == before || now == after;
        failures += !ok;
        EXPECT_TRUE(ok) << now;
    }
    std::cout << "[ figures  ] registry SIGKILL trials: " << trials << ", failures " << failures
              << "\n";
}

}  // namespace
}  // namespace reliability

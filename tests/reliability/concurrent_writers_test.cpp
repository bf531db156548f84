// Two `quire press` on one form at the same moment never lose an update: each press that
// reports success is in the file, and one that is refused says why. The same for processes
// writing one registry store.
#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "formfile/form_file.h"
#include "host/ide/registry_file.h"
#include "quire_process.h"

namespace reliability {
namespace {

int PageCount(const fs::path& form) {
    auto file = formfile::FormFile::Read(form);
    int pages = 0;
    for (const auto* control : file.Controls()) pages += control->Name() == "fpgPage";
    return pages;
}

// Starts every process at once: each waits on the same pipe until it is closed.
class Gate {
  public:
    Gate() {
        if (::pipe(fds_) != 0) std::abort();
    }
    ~Gate() {
        Open();
        if (fds_[0] >= 0) ::close(fds_[0]);
    }
    int ReadEnd() const { return fds_[0]; }
    int WriteEnd() const { return fds_[1]; }
    void Open() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }

  private:
    int fds_[2] = {-1, -1};
};

TEST(ConcurrentWriters, TwoPressesOnOneFormLoseNoUpdate) {
    const std::string original =
        ReadBytes(fs::path(QUIRE_SOURCE_DIR) / "examples/wizard/frmWizard.frm");
    int trials = 0, bothSaved = 0, oneRefused = 0, lost = 0;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempDir dir;
        WriteAll(dir / "frmWizard.frm", original);
        const int before = PageCount(dir / "frmWizard.frm");
        RunOptions options = InFolder(dir.Path());
        Gate gate;
        options.gate = gate.ReadEnd();
        QuireProcess a({"press", "frmWizard.frm", "after"}, options, dir.Path());
        QuireProcess b({"press", "frmWizard.frm", "after"}, options, dir.Path());
        gate.Open();
        RunResult results[] = {a.Wait(), b.Wait()};
        ++trials;

        int saved = 0;
        for (const auto& r : results) {
            if (r.status == 0) {
                ++saved;
                continue;
            }
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find("frmWizard.frm: changed on disk since it was read; not "
                                 "overwritten"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_GE(saved, 1) << "neither press saved";
        const int added = PageCount(dir / "frmWizard.frm") - before;
        EXPECT_EQ(added, saved) << "a press reported success but its page is not in the file";
        lost += added < saved;
        bothSaved += saved == 2;
        oneRefused += saved == 1;
        EXPECT_TRUE(Temporaries(dir.Path(), "frmWizard.frm").empty());
    }
    std::cout << "[ figures  ] press race trials: " << trials << " (both saved in turn "
              << bothSaved << ", one refused " << oneRefused << "), lost updates " << lost << "\n";
}

// A value written by this test's own process, committed while `quire addin register` runs.
void CommitOwnValue(const fs::path& store, int gate, const std::string& value) {
    char c;
    while (::read(gate, &c, 1) < 0 && errno == EINTR) {
    }
    host::RegistryFile registry(store);
    registry.SetValue("HKEY_CURRENT_USER\\Software\\Reliability", "Race", {{}, value, 0});
    registry.Commit();
}

TEST(ConcurrentWriters, RegistryWritersLoseNoUpdate) {
    // The store as a complete registration leaves it, to compare the races' results with.
    TempDir reference;
    const fs::path referenceStore = reference / "registry.txt";
    RunOptions referenceOptions = InFolder(reference.Path());
    ASSERT_EQ(RunQuire({"addin", "register"}, referenceOptions, reference.Path()).status, 0);
    host::RegistryFile registered(referenceStore);
    const std::string connectKey =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Visual Basic\\6.0\\Addins\\QuireAddin.Connect";
    ASSERT_TRUE(registered.KeyExists(connectKey));

    int trials = 0, lost = 0;
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempDir dir;
        const fs::path store = dir / "registry.txt";
        RunOptions options = InFolder(dir.Path());
        const bool startRegistered = trial % 2 == 1;
        if (startRegistered) {
            ASSERT_EQ(RunQuire({"addin", "register"}, options, dir.Path()).status, 0);
        }
        Gate gate;
        options.gate = gate.ReadEnd();
        // register twice, or register and unregister, with a third writer of its own value.
        QuireProcess first({"addin", "register"}, options, dir.Path());
        QuireProcess second({"addin", startRegistered ? "unregister" : "register"}, options,
                            dir.Path());
        const std::string value = "value " + std::to_string(trial);
        pid_t own = ::fork();
        if (own == 0) {
            ::close(gate.WriteEnd());
            CommitOwnValue(store, gate.ReadEnd(), value);
            ::_exit(0);
        }
        gate.Open();
        auto r1 = first.Wait();
        auto r2 = second.Wait();
        int ownStatus = 0;
        ::waitpid(own, &ownStatus, 0);
        ++trials;
        ASSERT_EQ(r1.status, 0) << r1.err;
        ASSERT_EQ(r2.status, 0) << r2.err;
        ASSERT_TRUE(WIFEXITED(ownStatus) && WEXITSTATUS(ownStatus) == 0);

        host::RegistryFile result(store);
        auto own_value = result.GetValue("HKEY_CURRENT_USER\\Software\\Reliability", "Race");
        bool kept = own_value && own_value->text == value;
        EXPECT_TRUE(kept) << "the third writer's value was lost";
        // Whole registration or none: every key of a complete one, or not one of them.
        host::MemoryRegistry withoutOwn;
        withoutOwn.LoadText(result.ToText(), "result");
        withoutOwn.DeleteKey("HKEY_CURRENT_USER\\Software\\Reliability");
        bool whole = withoutOwn == static_cast<host::MemoryRegistry&>(registered);
        bool none = withoutOwn.SubKeys("").empty();
        EXPECT_TRUE(whole || none) << result.ToText();
        if (!startRegistered) {
            EXPECT_TRUE(whole) << "two registrations left no registration";
        }
        lost += !kept || !(whole || none) || (!startRegistered && !whole);
    }
    std::cout << "[ figures  ] registry race trials: " << trials << ", lost updates " << lost
              << "\n";
}

}  // namespace
}  // namespace reliability

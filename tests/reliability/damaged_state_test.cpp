// Damaged or unwritable state: a registry store that is truncated or corrupt, a store or a
// form folder that cannot be written. Each ends with a clear error and the old data kept.
//
// The tests run as root, which ignores permission bits, so an unwritable place is made in
// ways that bind root too: a path below a regular file, a folder with the immutable
// attribute (skipped where the file system or the sandbox does not allow setting it), and a
// file size limit (RLIMIT_FSIZE) that makes writes fail part way.
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <regex>

#include "quire_process.h"

namespace reliability {
namespace {

// Sets the immutable attribute of a folder for its lifetime: nothing can be created, removed
// or renamed in it, by root either.
class ImmutableFolder {
  public:
    explicit ImmutableFolder(const fs::path& folder) : folder_(folder) {
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            set_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
    }
    ~ImmutableFolder() {
        if (!set_) return;
        int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }
    bool Set() const { return set_; }

  private:
    fs::path folder_;
    bool set_ = false;
};

fs::path Example(const std::string& name) {
    return fs::path(QUIRE_SOURCE_DIR) / "examples/wizard" / name;
}

// A store as `quire addin register` leaves it.
std::string RegisteredStore() {
    TempDir dir;
    auto run = RunQuire({"addin", "register"}, InFolder(dir.Path()), dir.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadBytes(dir / "registry.txt");
}

TEST(DamagedState, CorruptRegistryStoreIsReportedWithItsLineAndKept) {
    const std::string good = RegisteredStore();
    // Offsets inside a section line, a string and a dword of the registered store.
    const std::size_t section = good.find("[HKEY_CLASSES_ROOT\\Interface") + 10;
    const std::size_t string = good.find("\"Apartment\"") + 4;
    const std::size_t dword = good.find("dword:") + 6;
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;  // after "quire: <store>:"
    };
    const Case cases[] = {
        {"truncated in a section line", good.substr(0, section),
         "[0-9]+: expected '\\]' after the key path"},
        {"truncated in a string", good.substr(0, string), "[0-9]+: unterminated string"},
        {"truncated after dword:", good.substr(0, dword),
         "[0-9]+: expected hex digits after dword:"},
        {"binary data",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0\n\xff\xfe",
                     13),
         "1: value outside of any \\[key\\] section"},
        {"a value line before any section", "\"LoadBehavior\"=dword:00000001\n",
         "1: value outside of any \\[key\\] section"},
        {"an unknown escape", "[HKEY_CURRENT_USER\\Software]\n\"a\"=\"\\q\"\n",
         "2: unknown escape \\\\q"},
    };
    for (const auto& c : cases) {
        for (const char* action : {"register", "unregister", "list"}) {
            SCOPED_TRACE(std::string(c.name) + ", addin " + action);
            TempDir dir;
            const fs::path store = dir / "registry.txt";
            WriteAll(store, c.bytes);
            auto run = RunQuire({"addin", action}, InFolder(dir.Path()), dir.Path());
            EXPECT_EQ(run.status, 2);
            EXPECT_TRUE(std::regex_search(
                run.err, std::regex("^quire: " +
                                    std::regex_replace(store.string(), std::regex("[.]"), "[.]") +
                                    ":" + c.message)))
                << run.err;
            EXPECT_TRUE(ReadBytes(store) == c.bytes) << "the store was changed";
        }
    }
    {
        SCOPED_TRACE("press with a corrupt store");
        TempDir dir;
        fs::copy_file(Example("frmWizard.frm"), dir / "frmWizard.frm");
        WriteAll(dir / "registry.txt", good.substr(0, string));
        auto run = RunQuire({"press", "frmWizard.frm", "after"}, InFolder(dir.Path()), dir.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("registry.txt:"), std::string::npos) << run.err;
        EXPECT_TRUE(ReadBytes(dir / "frmWizard.frm") == ReadBytes(Example("frmWizard.frm")));
    }
}

// A store cut at the end of a line still reads (it cannot tell); registering again makes it
// whole, and keeps what else it held.
TEST(DamagedState, StoreTruncatedAtALineIsMadeWholeByRegistering) {
    const std::string good = RegisteredStore();
    TempDir dir;
    const fs::path store = dir / "registry.txt";
    std::string kept =
        "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Other\\Settings]\n"
        "\"Kept\"=\"yes\"\n";
    std::size_t cut = good.find('\n', good.size() / 2) + 1;
    WriteAll(store, good.substr(0, cut) + kept);
    auto run = RunQuire({"addin", "register"}, InFolder(dir.Path()), dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string now = ReadBytes(store);
    EXPECT_NE(now.find("\"Kept\"=\"yes\""), std::string::npos);
    std::string withoutKept = now;
    withoutKept.erase(withoutKept.find("\n[HKEY_CURRENT_USER\\Software\\VB and VBA"),
                      kept.size() + 1);
    EXPECT_EQ(withoutKept, good);
}

TEST(DamagedState, StoreThatCannotBeWrittenFailsAndKeepsTheOldStore) {
    {
        SCOPED_TRACE("a store path below a regular file");
        TempDir dir;
        WriteAll(dir / "plain", "not a folder");
        RunOptions options = InFolder(dir.Path());
        options.env.push_back("QUIRE_REGISTRY=" + (dir / "plain" / "registry.txt").string());
        auto run = RunQuire({"addin", "register"}, options, dir.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("quire: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find((dir / "plain" / "registry.txt").string()), std::string::npos)
            << "the message names the store: " << run.err;
        EXPECT_EQ(ReadBytes(dir / "plain"), "not a folder");
    }
    {
        SCOPED_TRACE("a store in an immutable folder");
        const std::string good = RegisteredStore();
        TempDir dir;
        fs::create_directory(dir / "config");
        const fs::path store = dir / "config" / "registry.txt";
        WriteAll(store, good);
        ImmutableFolder locked(dir / "config");
        if (!locked.Set()) GTEST_SKIP() << "cannot set the immutable attribute here";
        RunOptions options = InFolder(dir.Path());
        options.env.push_back("QUIRE_REGISTRY=" + store.string());
        auto run = RunQuire({"addin", "unregister"}, options, dir.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("quire: ", 0), 0u) << run.err;
        EXPECT_TRUE(ReadBytes(store) == good);
    }
}

TEST(DamagedState, FormFolderThatCannotBeWrittenFailsAndKeepsTheForm) {
    const std::string form = ReadBytes(Example("frmWizard.frm"));
    {
        SCOPED_TRACE("writes fail part way (file size limit)");
        TempDir dir;
        WriteAll(dir / "frmWizard.frm", form);
        RunOptions options = InFolder(dir.Path());
        options.inChild = [] {
            ::signal(SIGXFSZ, SIG_IGN);  // so that the write fails instead of killing
            rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
        auto run = RunQuire({"press", "frmWizard.frm", "after"}, options, dir.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("quire: frmWizard.frm: cannot write: File too large"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(ReadBytes(dir / "frmWizard.frm") == form);
        EXPECT_TRUE(Temporaries(dir.Path(), "frmWizard.frm").empty());
    }
    {
        SCOPED_TRACE("an immutable form folder");
        TempDir dir;
        fs::create_directory(dir / "forms");
        WriteAll(dir / "forms" / "frmWizard.frm", form);
        ImmutableFolder locked(dir / "forms");
        if (!locked.Set()) GTEST_SKIP() << "cannot set the immutable attribute here";
        auto run =
            RunQuire({"press", "forms/frmWizard.frm", "after"}, InFolder(dir.Path()), dir.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  "quire: forms/frmWizard.frm: the folder 'forms' is read-only (Operation not "
                  "permitted); not saved\n");
        EXPECT_TRUE(ReadBytes(dir / "forms" / "frmWizard.frm") == form);
    }
}

// A form its owner may write, in a folder that user may not write: the folder is named as
// the reason, in a project as for a form alone, and nothing is written.
TEST(DamagedState, AWritableFormInAReadOnlyFolderIsRefusedNamingTheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the save as another user";
    constexpr uid_t kNobody = 65534;
    const std::string form = ReadBytes(Example("frmWizard.frm"));
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    fs::create_directory(dir / "forms");
    WriteAll(dir / "forms" / "frmWizard.frm", form);
    WriteAll(dir / "P.vbp", "Type=Exe\r\nForm=forms\\frmWizard.frm\r\n");
    ASSERT_EQ(::chown((dir / "forms" / "frmWizard.frm").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((dir / "forms").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod((dir / "forms").c_str(), 0555), 0);
    RunOptions options = InFolder(dir.Path());
    options.inChild = [] {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
    };
    for (const char* file : {"forms/frmWizard.frm", "P.vbp"}) {
        SCOPED_TRACE(file);
        auto run = RunQuire({"press", file, "after"}, options, dir.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  "quire: forms/frmWizard.frm: the folder 'forms' is read-only (Permission "
                  "denied); not saved\n");
        EXPECT_TRUE(ReadBytes(dir / "forms" / "frmWizard.frm") == form);
    }
}

}  // namespace
}  // namespace reliability

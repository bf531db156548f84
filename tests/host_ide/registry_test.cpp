/*
 * Exercises the registry store in layers: the in-memory key tree, its text form, the file that
 * persists it, and the settings kept in it. Changes made with SetValue, DeleteKey and DeleteValue
 * stay in the object until Commit merges them with what is on disk, so the file tests reopen the
 * path with a second RegistryFile to see what was really written. RegistrySettings sits on top of
 * a RegistryFile and commits as it saves. Tests that touch the disk work in a TempDir, and the one
 * that depends on environment variables restores them through ScopedEnv.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/ide/registry_file.h"
#include "host/ide/settings.h"
#include "platform/error.h"
#include "support/temp_files.h"

using host::MemoryRegistry;
using host::RegistryFile;
using platform::RegistryValue;

namespace {

RegistryValue Text(std::string text) {
    RegistryValue v;
    v.text = std::move(text);
    return v;
}

// The kind has to be set here, whereas Text leaves it at its default. Tests use this to plant a
// value of the wrong kind, such as a CLSID holding Number(1).
RegistryValue Number(std::uint32_t n) {
    RegistryValue v;
    v.kind = RegistryValue::Kind::DWord;
    v.number = n;
    return v;
}

using testing_support::ReadBytes;
using testing_support::TempDir;

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    // A null value unsets the variable, while "" sets it to an empty string; the default-path
    // cases tell the two apart.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before the change, because the pointer from getenv
        // may no longer be valid after setenv or unsetenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // A variable that did not exist before is removed again, not left behind as an empty one.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Holds the caller's pointer without copying the name, so the name must outlive the object;
    // the uses here pass string literals.
    const char* name_;
    // Empty when the variable was not set, which is different from holding "".
    std::optional<std::string> old_;
};

TEST(MemoryRegistry, KeysExistExactlyWhileTheyHoldValuesBelowThem) {
    MemoryRegistry r;
    r.SetValue("HKEY_CLASSES_ROOT\\CLSID\\A\\InprocServer32", "", Text("/lib/a.so"));
    r.SetValue("HKEY_CLASSES_ROOT\\CLSID\\A", "", Text("A.Class"));
    r.SetValue("HKEY_CLASSES_ROOT\\CLSID\\AB", "", Text("AB.Class"));

    EXPECT_TRUE(r.KeyExists("HKEY_CLASSES_ROOT\\CLSID"));  // an ancestor with no values
    EXPECT_EQ(r.SubKeys("HKEY_CLASSES_ROOT\\CLSID"), (std::vector<std::string>{"A", "AB"}));

    // Deleting {A} takes its subtree but not the sibling whose name starts the same.
    r.DeleteKey("HKEY_CLASSES_ROOT\\CLSID\\A");
    EXPECT_FALSE(r.KeyExists("HKEY_CLASSES_ROOT\\CLSID\\A\\InprocServer32"));
    EXPECT_TRUE(r.KeyExists("HKEY_CLASSES_ROOT\\CLSID\\AB"));

    // The last value gone, the key and every ancestor left empty go too.
    r.DeleteValue("HKEY_CLASSES_ROOT\\CLSID\\AB", "");
    EXPECT_FALSE(r.KeyExists("HKEY_CLASSES_ROOT"));
    // Compares with the text of a fresh registry, so the test need not know what an empty store
    // writes.
    EXPECT_EQ(r.ToText(), MemoryRegistry().ToText());
}

TEST(MemoryRegistry, PathsAndNamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    MemoryRegistry r;
    r.SetValue("HKEY_CURRENT_USER\\Software\\Quire", "Mode", Text("a"));
    // Key and value name both differ from the line above in case alone, so this must replace "a"
    // with "b" instead of adding a second entry.
    r.SetValue("hkey_current_user\\SOFTWARE\\quire", "MODE", Text("b"));
    // Added after Quire, yet SubKeys is expected to list it first: sub-keys come back in name
    // order, not in order of insertion.
    r.SetValue("HKEY_CURRENT_USER\\software\\Other", "x", Number(7));

    auto v = r.GetValue("Hkey_Current_User\\Software\\QUIRE", "mode");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text, "b");
    // One key, one value; the new sibling took the existing ancestors' spelling.
    EXPECT_EQ(r.SubKeys("HKEY_CURRENT_USER\\SOFTWARE"),
              (std::vector<std::string>{"Other", "Quire"}));
    EXPECT_NE(r.ToText().find("[HKEY_CURRENT_USER\\Software\\Other]"), std::string::npos);
    EXPECT_NE(r.ToText().find("\"Mode\"=\"b\""), std::string::npos);
}

TEST(MemoryRegistry, RefusesKeyPathsItCouldNotWriteBack) {
    MemoryRegistry r;
    // In order: an empty path, an empty component in the middle, at the end and at the start, and
    // a line break, which would split the bracketed key line of the text form.
    for (const char* bad : {"", "A\\\\B", "A\\", "\\A", "A\nB"}) {
        SCOPED_TRACE(bad);
        try {
            r.SetValue(bad, "", Text("x"));
            ADD_FAILURE() << "accepted";
        } catch (const platform::VbError& e) {
            EXPECT_EQ(e.Number(), platform::kErrInvalidProcedureCall);
        }
    }
}

TEST(MemoryRegistry, TextKeepsEveryByteAndKind) {
    MemoryRegistry r;
    // Mixes the characters that need care in the text form: backslash, quote, newline, tab, the
    // control bytes 01 and 7F, and the non-ASCII byte E9.
    r.SetValue("HKEY_CLASSES_ROOT\\Q", "", Text("C:\\path \"quoted\"\n\ttab\x01\x7f\xe9"));
    r.SetValue("HKEY_CLASSES_ROOT\\Q", "name with \"quote\"", Text(""));
    r.SetValue("HKEY_CLASSES_ROOT\\Q\\Sub", "LoadBehavior", Number(0xFFFFFFFFu));

    std::string text = r.ToText();
    // The unnamed value is written as @. Backslash and quote gain a backslash, newline and tab
    // become \n and \t, and bytes 01 and 7F become \x with two upper-case hex digits, while E9
    // goes out as it is.
    EXPECT_NE(text.find("@=\"C:\\\\path \\\"quoted\\\"\\n\\ttab\\x01\\x7F\xe9\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"LoadBehavior\"=dword:FFFFFFFF"), std::string::npos) << text;

    // Equal text after reloading is not enough, since a value misread and miswritten alike would
    // pass, so the values are compared as well.
    MemoryRegistry back;
    back.LoadText(text, "t");
    EXPECT_EQ(back.ToText(), text);
    EXPECT_EQ(back.GetValue("HKEY_CLASSES_ROOT\\Q", "")->text,
              "C:\\path \"quoted\"\n\ttab\x01\x7f\xe9");
    EXPECT_EQ(back.GetValue("HKEY_CLASSES_ROOT\\Q\\Sub", "LoadBehavior")->number, 0xFFFFFFFFu);
}

TEST(MemoryRegistry, UnreadableTextNamesTheLineAndChangesNothing) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"\"a\"=\"b\"\n", "reg:1: value outside of any [key] section"},
        {"[K]\n\"a\" \"b\"\n", "reg:2: expected '=' after the value name"},
        {"; c\n\n[K]\n@=\"open\n", "reg:4: unterminated string"},
        {"[K]\n@=\"\\q\"\n", "reg:2: unknown escape \\q"},
        {"[K]\n@=\"\\x4\"\n", "reg:2: expected two hex digits after \\x"},
        {"[K]\n@=dword:123456789\n", "reg:2: a dword has at most 8 hex digits"},
        {"[K]\n@=dword:\n", "reg:2: expected hex digits after dword:"},
        {"[K]\n@=\"a\" x\n", "reg:2: unexpected text after the value"},
        {"[A\\\\B]\n", "reg:1: invalid key path 'A\\\\B'"},
        {"[K\n", "reg:1: expected ']' after the key path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MemoryRegistry r;
        // Stored before the load so that the check after the failure can tell whether LoadText
        // touched the existing contents, even where a valid [K] line came before the bad one.
        r.SetValue("HKEY_CLASSES_ROOT\\Kept", "", Text("yes"));
        try {
            r.LoadText(c.text, "reg");
            ADD_FAILURE() << "accepted";
        } catch (const host::RegistryFileError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_TRUE(r.GetValue("HKEY_CLASSES_ROOT\\Kept", ""));
    }
}

// A class is found as the environment creates it: its ProgID's CLSID, a GUID in any case,
// then that class's InprocServer32 module; anything missing or of another kind finds none.
TEST(MemoryRegistry, ClassesAreLocatedThroughTheirClsidToTheirModule) {
    const std::string clsid = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
    const std::string server = "HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\InprocServer32";
    struct Case {
        const char* what;
        std::vector<MemoryRegistry::Entry> entries;
        const char* progId;
        // Holds no value when the lookup must find no class.
        std::optional<std::string> module;
    };
    const Case cases[] = {
        {"registered",
         {{"HKEY_CLASSES_ROOT\\My.Class\\CLSID", "", Text(clsid)},
          {server, "", Text("/opt/my.so")}},
         "my.CLASS",
         "/opt/my.so"},
        {"the CLSID written in lower case",
         {{"HKEY_CLASSES_ROOT\\My.Class\\Clsid", "",
           Text("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}")},
          {server, "", Text("/opt/my.so")}},
         "My.Class",
         "/opt/my.so"},
        {"no such ProgID", {{server, "", Text("/opt/my.so")}}, "My.Class", std::nullopt},
        {"a CLSID that is no GUID",
         {{"HKEY_CLASSES_ROOT\\My.Class\\CLSID", "", Text("My.Class")},
          {server, "", Text("/opt/my.so")}},
         "My.Class",
         std::nullopt},
        {"a CLSID of another kind",
         {{"HKEY_CLASSES_ROOT\\My.Class\\CLSID", "", Number(1)}, {server, "", Text("/opt/my.so")}},
         "My.Class",
         std::nullopt},
        {"no module",
         {{"HKEY_CLASSES_ROOT\\My.Class\\CLSID", "", Text(clsid)}},
         "My.Class",
         std::nullopt},
        {"an empty module",
         {{"HKEY_CLASSES_ROOT\\My.Class\\CLSID", "", Text(clsid)}, {server, "", Text("")}},
         "My.Class",
         std::nullopt},
        {"a module of another kind",
         {{"HKEY_CLASSES_ROOT\\My.Class\\CLSID", "", Text(clsid)}, {server, "", Number(7)}},
         "My.Class",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryRegistry r;
        for (const auto& e : c.entries) r.SetValue(e.key, e.name, e.value);
        auto location = host::LocateClass(r, c.progId);
        // ASSERT leaves the test on a mismatch, so the dereferences below are reached with both
        // optionals filled.
        ASSERT_EQ(location.has_value(), c.module.has_value());
        if (!location) continue;
        EXPECT_EQ(location->modulePath, *c.module);
        // Also holds for the case whose CLSID was stored in lower case: ToString gives the
        // upper-case, braced form.
        EXPECT_EQ(location->clsid.ToString(), clsid);
    }
}

TEST(RegistryFile, CommitWritesOnlyWhenSomethingChangedAndCreatesTheFolder) {
    TempDir dir;
    auto path = dir.Path() / "sub" / "registry.txt";
    RegistryFile r(path);
    // With no change pending, Commit must not create the file.
    r.Commit();
    EXPECT_FALSE(std::filesystem::exists(path));

    r.SetValue("HKEY_CLASSES_ROOT\\A", "", Text("1"));
    r.Commit();
    EXPECT_EQ(ReadBytes(path), r.ToText());
    // Nothing but the file is left in the folder: no temporary, no lock file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                            std::filesystem::directory_iterator()),
              1);

    // Reads from disk through a new object, since r would answer from memory even if the file were
    // wrong.
    RegistryFile reopened(path);
    EXPECT_EQ(reopened.GetValue("HKEY_CLASSES_ROOT\\A", "")->text, "1");
}

TEST(RegistryFile, CommitKeepsWhatAnotherProcessCommittedInBetween) {
    TempDir dir;
    auto path = dir.Path() / "registry.txt";
    // Both are opened before the file exists, so neither knows of the other's key. If second wrote
    // out just its own copy, First would be lost; its Commit has to apply its changes to what is
    // on disk by then.
    RegistryFile first(path), second(path);
    first.SetValue("HKEY_CLASSES_ROOT\\First", "", Text("1"));
    second.SetValue("HKEY_CLASSES_ROOT\\Second", "", Text("2"));
    // Deletes a key that neither store has; the pending deletion must not disturb the merge.
    second.DeleteKey("HKEY_CLASSES_ROOT\\Gone");
    first.Commit();
    second.Commit();

    RegistryFile result(path);
    EXPECT_TRUE(result.GetValue("HKEY_CLASSES_ROOT\\First", ""));
    EXPECT_TRUE(result.GetValue("HKEY_CLASSES_ROOT\\Second", ""));
    // The committer sees the merged store too.
    EXPECT_TRUE(second.GetValue("HKEY_CLASSES_ROOT\\First", ""));
}

TEST(RegistryFile, KeepsThePermissionsOfTheFileItReplaces) {
    TempDir dir;
    auto path = dir.Path() / "registry.txt";
    {
        // This first commit creates the file, so that there is a mode to change and then to keep.
        RegistryFile r(path);
        r.SetValue("HKEY_CLASSES_ROOT\\A", "", Text("1"));
        r.Commit();
    }
    ::chmod(path.c_str(), 0640);
    RegistryFile r(path);
    r.SetValue("HKEY_CLASSES_ROOT\\B", "", Text("2"));
    r.Commit();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits from st_mode and leaves the permissions, here read and
    // write for the owner and read for the group.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(RegistryFile, AFailedCommitRaisesAndLeavesTheFileAsItWas) {
    TempDir dir;
    // A folder that cannot be made: its parent is a regular file.
    std::ofstream(dir.Path() / "plain") << "x";
    // Opening a path below a regular file does not raise; the error comes from Commit.
    RegistryFile unwritable(dir.Path() / "plain" / "registry.txt");
    unwritable.SetValue("HKEY_CLASSES_ROOT\\A", "", Text("1"));
    try {
        unwritable.Commit();
        ADD_FAILURE() << "committed";
    } catch (const platform::VbError& e) {
        EXPECT_EQ(e.Number(), platform::kErrPathFileAccess);
    }

    // A file someone else left unreadable is not overwritten.
    auto path = dir.Path() / "registry.txt";
    RegistryFile r(path);
    // Written after r was opened on a missing file, so Commit is the first to meet the bad text.
    // The temporary stream closes at the end of the statement, which puts the bytes on disk in
    // time.
    std::ofstream(path) << "garbage\n";
    r.SetValue("HKEY_CLASSES_ROOT\\A", "", Text("1"));
    EXPECT_THROW(r.Commit(), platform::VbError);
    EXPECT_EQ(ReadBytes(path), "garbage\n");
    // Opening the unreadable file raises RegistryFileError, where the test of Commit above expects
    // a VbError.
    EXPECT_THROW(RegistryFile{path}, host::RegistryFileError);
}

TEST(RegistryFile, DefaultPathFollowsTheEnvironment) {
    // QUIRE_REGISTRY wins when it is not empty, then XDG_CONFIG_HOME if it is an absolute path,
    // then .config below HOME. A null stands for an unset variable.
    struct Case {
        const char* registry;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/r/reg.txt", "/x", "/h", "/r/reg.txt"},
        {"", "/x", "/h", "/x/quire/registry.txt"},
        {nullptr, "/x", "/h", "/x/quire/registry.txt"},
        {nullptr, "relative", "/h", "/h/.config/quire/registry.txt"},
        {nullptr, "", "/h", "/h/.config/quire/registry.txt"},
        {nullptr, nullptr, "/h", "/h/.config/quire/registry.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.registry ? c.registry : "-") + " " + (c.xdg ? c.xdg : "-"));
        // Declared inside the loop so that the three variables are restored before the next case
        // sets its own.
        ScopedEnv registry("QUIRE_REGISTRY", c.registry), xdg("XDG_CONFIG_HOME", c.xdg),
            home("HOME", c.home);
        EXPECT_EQ(RegistryFile::DefaultPath(), std::filesystem::path(c.expected));
    }
}

TEST(RegistrySettings, KeepsSettingsWhereVbDoesAndCommitsEachSave) {
    TempDir dir;
    auto path = dir.Path() / "registry.txt";
    RegistryFile registry(path);
    host::RegistrySettings settings(registry);

    EXPECT_EQ(settings.GetSetting("App", "Sec", "Key", "dflt"), "dflt");
    settings.SaveSetting("App", "Sec", "Key", "1");
    EXPECT_EQ(settings.GetSetting("app", "SEC", "key", "dflt"), "1");
    // A new RegistryFile finds the value although the test never called Commit, so SaveSetting
    // must have committed it.
    EXPECT_EQ(
        RegistryFile(path)
            .GetValue("HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\App\\Sec", "Key")
            ->text,
        "1");

    // Set on the registry directly and not committed, yet GetSetting sees it, so settings read the
    // live store. The dword 12 comes back as the decimal text "12".
    registry.SetValue(host::RegistrySettings::SectionKey("App", "Sec"), "Num", Number(12));
    EXPECT_EQ(settings.GetSetting("App", "Sec", "Num", ""), "12");

    try {
        // An empty section name is refused with the same error number as the malformed key paths
        // above.
        settings.SaveSetting("App", "", "Key", "1");
        ADD_FAILURE() << "saved";
    } catch (const platform::VbError& e) {
        EXPECT_EQ(e.Number(), platform::kErrInvalidProcedureCall);
    }
}

}  // namespace

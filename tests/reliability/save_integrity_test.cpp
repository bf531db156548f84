// A save keeps what makes the file the user's and leaves nothing behind: an edit from outside
// while the new bytes are flushed is not overwritten, a killed save leaves no temporary file
// for good, a file of several hard links stays one file (and a crash while it is written in
// place leaves its old or new bytes whole), extended attributes and ACLs are kept, and what
// is no regular file is never replaced by one.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>

#include <cstring>

#include "formfile/file_io.h"
#include "host/files/form_document.h"
#include "quire_process.h"

namespace reliability {
namespace {

const fs::path kForm = fs::path(QUIRE_SOURCE_DIR) / "examples/wizard/frmWizard.frm";

struct stat StatOf(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// The form as a complete press leaves it.
std::string Pressed(const std::string& old) {
    TempDir dir;
    WriteAll(dir / "frmWizard.frm", old);
    auto run = RunQuire({"press", "frmWizard.frm", "after"}, InFolder(dir.Path()), dir.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadBytes(dir / "frmWizard.frm");
}

[[maybe_unused]] bool MakesUnnamedFiles(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

#ifdef QUIRE_FAULT_INJECTION  // the crash tests stop or end quire part way through a save
// Another program appends to the form after the press read it, while the press's new bytes
// are flushed (the press stopped there by its fault switch): the press must refuse, and the
// append stay. Through a second hard link the file is written in place, and the same holds.
TEST(SaveIntegrity, AnOutsideEditWhileTheNewBytesAreFlushedIsNotOverwritten) {
    const std::string old = ReadBytes(kForm);
    const std::string appended = "' added by another program\r\n";
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a form of two hard links" : "a form of one name");
        TempDir dir;
        const fs::path form = dir / "frmWizard.frm";
        WriteAll(form, old);
        if (linked) fs::create_hard_link(form, dir / "other.frm");
        QuireProcess press({"press", "frmWizard.frm", "after"},
                           InFolder(dir.Path(), {"QUIRE_FAULT_STOP_BEFORE_REPLACE=1"}), dir.Path());
        int status = 0;
        ASSERT_EQ(::waitpid(press.Pid(), &status, WUNTRACED), press.Pid());
        ASSERT_TRUE(WIFSTOPPED(status)) << "the press ended without stopping before the replace";
        {
            int fd = ::open(form.c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, appended.data(), appended.size()),
                      static_cast<ssize_t>(appended.size()));
            ::close(fd);
        }
        ::kill(press.Pid(), SIGCONT);
        auto run = press.Wait();
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  "quire: frmWizard.frm: changed on disk since it was read; not overwritten\n");
        EXPECT_TRUE(ReadBytes(form) == old + appended) << "the outside edit was lost";
        if (linked) {
            EXPECT_EQ(StatOf(form).st_ino, StatOf(dir / "other.frm").st_ino);
            EXPECT_TRUE(ReadBytes(dir / "other.frm") == old + appended);
        }
        EXPECT_TRUE(Temporaries(dir.Path(), "frmWizard.frm").empty());
    }
}

// Killed while writing the new bytes, a save leaves nothing where the system makes files
// without a name, and at most its one temporary name elsewhere; the next save removes that
// leftover, and nothing else that merely looks like it.
TEST(SaveIntegrity, KilledSavesLeaveNothingForGood) {
    const std::string old = ReadBytes(kForm);
    const std::string pressed = Pressed(old);
    for (bool unnamed : {true, false}) {
        for (std::size_t n :
             {std::size_t{0}, std::size_t{1}, pressed.size() / 2, pressed.size() - 1}) {
            SCOPED_TRACE(std::string(unnamed ? "" : "QUIRE_FAULT_NO_TMPFILE=1, ") +
                         "QUIRE_FAULT_AFTER_BYTES=" + std::to_string(n));
            TempDir dir;
            WriteAll(dir / "frmWizard.frm", old);
            std::vector<std::string> env{"QUIRE_FAULT_AFTER_BYTES=" + std::to_string(n)};
            if (!unnamed) env.push_back("QUIRE_FAULT_NO_TMPFILE=1");
            auto killed = RunQuire({"press", "frmWizard.frm", "after"}, InFolder(dir.Path(), env),
                                   dir.Path());
            EXPECT_EQ(killed.status, formfile::kFaultExitStatus) << killed.err;
            EXPECT_TRUE(ReadBytes(dir / "frmWizard.frm") == old);
            const auto left = Temporaries(dir.Path(), "frmWizard.frm");
            if (unnamed && MakesUnnamedFiles(dir.Path())) {
                EXPECT_TRUE(left.empty()) << left.front();
            } else {
                EXPECT_EQ(left, std::vector<std::string>{".frmWizard.frm.quire-tmp"});
            }
            // The next save, either way, takes the name back and leaves nothing.
            auto next = RunQuire({"press", "frmWizard.frm", "after"},
                                 InFolder(dir.Path(), {"QUIRE_FAULT_NO_TMPFILE=1"}), dir.Path());
            EXPECT_EQ(next.status, 0) << next.err;
            EXPECT_TRUE(ReadBytes(dir / "frmWizard.frm") == pressed);
            EXPECT_TRUE(Temporaries(dir.Path(), "frmWizard.frm").empty());
        }
    }

    // What killed saves of earlier runs left, beside files that only look like it.
    TempDir dir;
    WriteAll(dir / "frmWizard.frm", old);
    WriteAll(dir / ".frmWizard.frm.quire-tmp", old.substr(0, old.size() / 2));
    const std::vector<std::string> others{
        ".frmWizard.frm.Ab12Cd",  // another program's temporary file (rsync names them so)
        ".frmWizard.frm.quire-tmp~", ".frmOther.frm.quire-tmp",
        "frmWizard.frm.quire-tmp",   ".frmwizard.frm.quire-tmp",
    };
    for (const auto& name : others) WriteAll(dir / name, "keep " + name);
    auto run = RunQuire({"press", "frmWizard.frm", "after"}, InFolder(dir.Path()), dir.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(dir / "frmWizard.frm") == pressed);
    EXPECT_FALSE(fs::exists(dir / ".frmWizard.frm.quire-tmp"));
    for (const auto& name : others) EXPECT_EQ(ReadBytes(dir / name), "keep " + name) << name;
    // Something that no save made is in the way, and not removed.
    fs::create_directory(dir / ".frmWizard.frm.quire-tmp");
    {
        auto blocked =
            RunQuire({"press", "frmWizard.frm", "after"}, InFolder(dir.Path()), dir.Path());
        EXPECT_EQ(blocked.status, 2);
        EXPECT_EQ(blocked.err,
                  "quire: frmWizard.frm: '.frmWizard.frm.quire-tmp' beside it is in the way: not "
                  "a file a save made\n");
        EXPECT_TRUE(fs::is_directory(dir / ".frmWizard.frm.quire-tmp"));
        EXPECT_TRUE(ReadBytes(dir / "frmWizard.frm") == pressed);
    }
}
#endif  // QUIRE_FAULT_INJECTION

// A form with a second hard link (another folder's copy of it, as a user links it) stays one
// file: both names show the new bytes, and its owner, mode and inode are its own.
TEST(SaveIntegrity, AFormOfSeveralHardLinksStaysOneFile) {
    const std::string old = ReadBytes(kForm);
    const std::string pressed = Pressed(old);
    TempDir dir;
    fs::create_directory(dir / "elsewhere");
    const fs::path form = dir / "frmWizard.frm";
    WriteAll(form, old);
    ::chmod(form.c_str(), 0640);
    if (::geteuid() == 0) ::chown(form.c_str(), 4321, 8765);
    fs::create_hard_link(form, dir / "elsewhere" / "copy.frm");
    const struct stat before = StatOf(form);
    auto run = RunQuire({"press", "frmWizard.frm", "after"}, InFolder(dir.Path()), dir.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(form) == pressed);
    EXPECT_TRUE(ReadBytes(dir / "elsewhere" / "copy.frm") == pressed) << "the links were split";
    const struct stat after = StatOf(form);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_TRUE(Temporaries(dir.Path(), "frmWizard.frm").empty());
}

#ifdef QUIRE_FAULT_INJECTION  // the crash tests stop or end quire part way through a save
// Killed at any byte of a save of a hard-linked form: while its new bytes are written beside
// it the form is as it was; while the form itself is overwritten it may be torn, and the next
// read writes the whole new bytes back from the pending copy before it reads.
TEST(SaveIntegrity, AKilledInPlaceSaveLeavesTheOldOrTheWholeNewBytes) {
    const std::string old = ReadBytes(kForm);
    const std::string pressed = Pressed(old);
    const std::size_t size = pressed.size();
    const std::size_t counts[] = {0,        1,           size / 2,        size - 1,    size,
                                  size + 1, size + 4096, size + size / 2, 2 * size - 1};
    for (const std::size_t& n : counts) {
        // Alternately as on a file system without files that have no name.
        const bool unnamed = (&n - counts) % 2 == 0;
        SCOPED_TRACE(std::string(unnamed ? "" : "QUIRE_FAULT_NO_TMPFILE=1, ") +
                     "QUIRE_FAULT_AFTER_BYTES=" + std::to_string(n));
        TempDir dir;
        const fs::path form = dir / "frmWizard.frm";
        WriteAll(form, old);
        fs::create_hard_link(form, dir / "other.frm");
        std::vector<std::string> env{"QUIRE_FAULT_AFTER_BYTES=" + std::to_string(n)};
        if (!unnamed) env.push_back("QUIRE_FAULT_NO_TMPFILE=1");
        auto killed =
            RunQuire({"press", "frmWizard.frm", "after"}, InFolder(dir.Path(), env), dir.Path());
        EXPECT_EQ(killed.status, formfile::kFaultExitStatus) << killed.err;
        const bool overwriting = n > size;
        EXPECT_EQ(fs::exists(dir / ".frmWizard.frm.quire-pending"), overwriting);
        if (!overwriting) {
            EXPECT_TRUE(ReadBytes(form) == old);
        }
        if (unnamed && MakesUnnamedFiles(dir.Path())) {
            EXPECT_FALSE(fs::exists(dir / ".frmWizard.frm.quire-tmp"));
        }
        auto show = RunQuire({"show", "frmWizard.frm"}, InFolder(dir.Path()), dir.Path());
        EXPECT_EQ(show.status, 0) << show.err;
        EXPECT_TRUE(ReadBytes(form) == (overwriting ? pressed : old));
        EXPECT_TRUE(ReadBytes(dir / "other.frm") == ReadBytes(form));
        EXPECT_EQ(StatOf(form).st_nlink, 2u);
        EXPECT_FALSE(fs::exists(dir / ".frmWizard.frm.quire-pending"));
        // Only a save removes a temporary file a kill left; the read took no part of it.
        auto next =
            RunQuire({"press", "frmWizard.frm", "after"}, InFolder(dir.Path(), {}), dir.Path());
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(ReadBytes(dir / "other.frm") == ReadBytes(form));
        EXPECT_TRUE(Temporaries(dir.Path(), "frmWizard.frm").empty());
    }
}
#endif  // QUIRE_FAULT_INJECTION

// A POSIX ACL as the kernel stores it: user::rw-, user:1234:r--, group::r--, mask::r--,
// other::---.
std::string AccessAcl() {
    std::string acl("\x02\x00\x00\x00", 4);
    auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        char bytes[8];
        std::memcpy(bytes, &tag, 2);
        std::memcpy(bytes + 2, &perm, 2);
        std::memcpy(bytes + 4, &id, 4);
        acl.append(bytes, 8);
    };
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 4, 1234);
    entry(0x04, 4, 0xFFFFFFFF);
    entry(0x10, 4, 0xFFFFFFFF);
    entry(0x20, 0, 0xFFFFFFFF);
    return acl;
}

std::optional<std::string> Attribute(const fs::path& path, const char* name) {
    char buffer[4096];
    ssize_t n = ::getxattr(path.c_str(), name, buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

TEST(SaveIntegrity, ExtendedAttributesAndAclsAreKept) {
    const std::string old = ReadBytes(kForm);
    TempDir dir;
    const fs::path form = dir / "frmWizard.frm";
    WriteAll(form, old);
    const std::string acl = AccessAcl();
    if (::setxattr(form.c_str(), "user.origin", "from the team share", 19, 0) != 0 ||
        ::setxattr(form.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no extended attributes or ACLs here: " << std::strerror(errno);
    // New files in the folder would get an ACL of their own from its default one.
    std::string folderDefault = acl;
    if (::setxattr(dir.Path().c_str(), "system.posix_acl_default", folderDefault.data(),
                   folderDefault.size(), 0) != 0)
        GTEST_SKIP() << "no default ACLs here: " << std::strerror(errno);
    WriteAll(dir / "plain.frm", old);
    ::removexattr((dir / "plain.frm").c_str(), "system.posix_acl_access");
    ::chmod((dir / "plain.frm").c_str(), 0644);

    const mode_t mode = StatOf(form).st_mode & 07777;
    for (const char* name : {"frmWizard.frm", "plain.frm"}) {
        auto run = RunQuire({"press", name, "after"}, InFolder(dir.Path()), dir.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(ReadBytes(dir / name) != old);
    }
    EXPECT_EQ(Attribute(form, "user.origin"), "from the team share");
    EXPECT_EQ(Attribute(form, "system.posix_acl_access"), acl);
    EXPECT_EQ(StatOf(form).st_mode & 07777, mode);
    // A file without an ACL does not get the folder's.
    EXPECT_EQ(Attribute(dir / "plain.frm", "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(StatOf(dir / "plain.frm").st_mode & 07777, 0644u);
}

// `quire addin export-reg FILE` and a form's Save As (the studio's) write a regular file or a
// new name only: a pipe, a folder, a socket or a device stays what it is.
TEST(SaveIntegrity, WhatIsNoRegularFileIsNeverReplaced) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.reg").c_str(), 0644), 0);
    fs::create_directory(dir / "folder.reg");
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dir / "socket.reg").string();
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    const bool device = ::mknod((dir / "device.reg").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    fs::create_symlink("pipe.reg", dir / "link.reg");
    struct Row {
        const char* file;
        const char* what;
        fs::file_type type;
    };
    std::vector<Row> rows{
        {"pipe.reg", "is a named pipe (FIFO), not a file", fs::file_type::fifo},
        {"folder.reg", "is a folder, not a file", fs::file_type::directory},
        {"socket.reg", "is a socket, not a file", fs::file_type::socket},
        {"link.reg", "is a named pipe (FIFO), not a file", fs::file_type::fifo},
    };
    if (device)
        rows.push_back(
            {"device.reg", "is a character device, not a file", fs::file_type::character});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        auto run = RunQuire({"addin", "export-reg", row.file}, InFolder(dir.Path()), dir.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("quire: ") + row.file + ": " + row.what + "; not saved\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(fs::status(dir / row.file).type(), row.type);

        auto form = host::files::FormDocument::Open(kForm);
        try {
            form->SaveAs(dir / row.file);
            ADD_FAILURE() << "saved as " << row.file;
        } catch (const formfile::Error& e) {
            EXPECT_EQ(e.what(), (dir / row.file).string() + ": " + row.what + "; not saved");
        }
        EXPECT_EQ(fs::status(dir / row.file).type(), row.type);
    }
    EXPECT_TRUE(Temporaries(dir.Path(), "pipe.reg").empty());
    // A new name and a regular file are written.
    for (const char* file : {"new.reg", "new.reg"}) {
        auto run = RunQuire({"addin", "export-reg", file}, InFolder(dir.Path()), dir.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadBytes(dir / file).rfind("REGEDIT4\r\n", 0), 0u);
    }
}

}  // namespace
}  // namespace reliability

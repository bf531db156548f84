// The one file layer: every reader takes regular files only, and the changed-on-disk check
// tells a file that still holds what was read from one that does not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formfile/file_io.h"
#include "formfile/form_file.h"
#include "formfile/project_file.h"
#include "support/outside_writes.h"
#include "support/temp_files.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

TEST(FileIo, EveryReaderRefusesFoldersAndPipesNamingThePath) {
    TempDir dir;
    fs::create_directory(dir / "folder.frm");
    // A pipe without a writer: a plain open would wait for one for ever.
    ASSERT_EQ(::mkfifo((dir / "pipe.frm").c_str(), 0644), 0);
    // Gives the three readers one signature and drops their results, so that the same table of bad
    // paths can be run through each of them.
    struct Reader {
        const char* name;
        std::function<void(const fs::path&)> read;
    };
    const Reader readers[] = {
        {"ReadFileBytes", [](const fs::path& p) { formfile::ReadFileBytes(p); }},
        {"FormFile::Read", [](const fs::path& p) { formfile::FormFile::Read(p); }},
        {"ProjectFile::Read", [](const fs::path& p) { formfile::ProjectFile::Read(p); }},
    };
    // Messages are compared whole, including the system's own text for a missing file.
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"folder.frm", "is a folder, not a file"},
        {"pipe.frm", "not a regular file"},
        {"nothere.frm", "cannot open file: No such file or directory"},
    };
    for (const auto& reader : readers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(reader.name) + " " + c.file);
            try {
                reader.read(dir / c.file);
                // Reached only if the reader returns normally, so a reader that quietly yields
                // empty content fails the test too.
                ADD_FAILURE() << "read without an error";
            } catch (const formfile::Error& e) {
                EXPECT_EQ(e.File(), (dir / c.file).string());
                EXPECT_EQ(e.LineNumber(), 0);
                EXPECT_EQ(e.Message(), c.message);
            }
        }
    }
}

TEST(FileIo, ChangedOnDiskUnlessTheFileHoldsExactlyWhatWasRead) {
    const std::string read = "VERSION 5.00\r\nBegin VB.Form frmA\r\nEnd\r\n";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;  // nullptr: left alone
        bool changed;
    } cases[] = {
        {"left alone", nullptr, false},
        {"rewritten with the same bytes",
         [&](const fs::path& p) { formfile::WriteFileAtomically(p, read); }, false},
        {"one byte more", [&](const fs::path& p) { formfile::WriteFileAtomically(p, read + "\n"); },
         true},
        {"one byte fewer",
         [&](const fs::path& p) { formfile::WriteFileAtomically(p, read.substr(1)); }, true},
        {"the last byte other",
         [&](const fs::path& p) {
             // Same length with a different final byte: comparing sizes, or stopping one byte
             // early, would miss this change.
             formfile::WriteFileAtomically(p, read.substr(0, read.size() - 1) + "\r");
         },
         true},
        {"emptied", [](const fs::path& p) { formfile::WriteFileAtomically(p, ""); }, true},
        {"removed", [](const fs::path& p) { fs::remove(p); }, true},
        {"replaced by a folder",
         [](const fs::path& p) {
             // The file has to go first, because a folder cannot be created under a name that a
             // file still holds.
             fs::remove(p);
             fs::create_directory(p);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps one change from affecting the next and lets the
        // leftover check below expect a single name.
        TempDir dir;
        const fs::path file = dir / "frmA.frm";
        formfile::WriteFileAtomically(file, read);
        // An empty std::function tests false, which is how the case that leaves the file alone
        // skips this step.
        if (c.change) c.change(file);
        EXPECT_EQ(formfile::ChangedOnDisk(file, read), c.changed);
        // A save that expects what was read is refused exactly when the check says so.
        if (c.changed) {
            // For the removed file and the folder there are no bytes to remember; the comparison
            // below is skipped for them by the same is_regular_file test.
            const std::string before =
                fs::is_regular_file(file) ? formfile::ReadFileBytes(file) : std::string();
            // The third argument points to the bytes the caller believes are on disk, and a
            // mismatch throws before the target is replaced. A removed file counts as a mismatch
            // as well, so the save does not bring it back.
            EXPECT_THROW(formfile::WriteFileAtomically(file, "new", &read), formfile::Error);
            // Nothing is left of the attempt, and the file is as the change left it.
            for (const auto& entry : fs::directory_iterator(dir.Path()))
                EXPECT_EQ(entry.path().filename(), "frmA.frm");
            if (fs::is_regular_file(file)) {
                EXPECT_EQ(formfile::ReadFileBytes(file), before);
            }
        } else {
            // The same call with the same expected bytes goes through when the disk still holds
            // them, even after a rewrite with identical content.
            formfile::WriteFileAtomically(file, "new", &read);
            EXPECT_EQ(formfile::ReadFileBytes(file), "new");
        }
    }
}

// A file whose times have settled is not read again to tell that it still holds what was read;
// every write to it shows, one that keeps its size and puts its times back included.
TEST(FileIo, ASettledFileIsNotReadAgainAndEveryWriteToItShows) {
    const std::string read = "VERSION 5.00\r\nBegin VB.Form frmA\r\nEnd\r\n";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;  // nullptr: left alone
        bool changed;
    } cases[] = {
        {"left alone", nullptr, false},
        {"one byte other in place, its times put back",
         [](const fs::path& p) { ASSERT_TRUE(testing_support::WriteKeepingTimes(p, 20, 'x')); },
         true},
        {"replaced by a file of the same size and times",
         [&](const fs::path& p) {
             const fs::path other = p.parent_path() / "other.frm";
             testing_support::WriteAll(other, std::string(read).replace(20, 1, "x"));
             struct stat st {};
             ASSERT_EQ(::stat(p.c_str(), &st), 0);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
             fs::rename(other, p);
         },
         true},
        {"its bytes written again", [&](const fs::path& p) { testing_support::WriteAll(p, read); },
         false},
        {"made unreadable and readable again",
         [](const fs::path& p) {
             fs::permissions(p, fs::perms::none);
             fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
         },
         false},
    };
    TempDir dirs[std::size(cases)];
    for (const TempDir& dir : dirs) formfile::WriteFileAtomically(dir / "frmA.frm", read);
    testing_support::WaitUntilSettled();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path file = dirs[i] / "frmA.frm";
        formfile::FileStamp stamp;
        ASSERT_EQ(formfile::ReadFileBytes(file, &stamp), read);
        if (!stamp.trusted)
            GTEST_SKIP() << "the temporary folder's file system keeps no times "
                            "that a stamp could trust";
        if (c.change) c.change(file);
        testing_support::ReadWatch watch(file);
        ASSERT_TRUE(watch.Watching());
        EXPECT_EQ(formfile::ChangedOnDisk(file, read, &stamp), c.changed);
        // Only a file that shows no write is taken on its stamp; any other is compared.
        EXPECT_EQ(watch.Read(), c.change != nullptr);
        const std::string_view update = "new";
        const std::span<const std::string_view> pieces(&update, 1);
        if (c.changed) {
            EXPECT_THROW(formfile::WriteFileAtomically(file, pieces, &read, 0644, &stamp),
                         formfile::Error);
            EXPECT_NE(formfile::ReadFileBytes(file), "new");
        } else {
            // The save checks again right before it replaces the file, still without a read
            // where nothing was written.
            formfile::WriteFileAtomically(file, pieces, &read, 0644, &stamp);
            EXPECT_EQ(watch.Read(), c.change != nullptr);
            EXPECT_EQ(formfile::ReadFileBytes(file), "new");
        }
    }
}

// A stamp vouches only for a file that has settled: one written just before it was read is
// compared byte for byte, and a stamp never vouches for bytes of another length.
TEST(FileIo, AStampOfAFreshFileOrOfOtherBytesIsNotTrusted) {
    TempDir dir;
    const fs::path file = dir / "frmA.frm";
    formfile::WriteFileAtomically(file, "fresh");
    formfile::FileStamp stamp;
    ASSERT_EQ(formfile::ReadFileBytes(file, &stamp), "fresh");
    EXPECT_FALSE(stamp.trusted);
    testing_support::ReadWatch watch(file);
    ASSERT_TRUE(watch.Watching());
    EXPECT_FALSE(formfile::ChangedOnDisk(file, "fresh", &stamp));
    EXPECT_TRUE(watch.Read());

    testing_support::WaitUntilSettled();
    ASSERT_EQ(formfile::ReadFileBytes(file, &stamp), "fresh");
    if (!stamp.trusted) GTEST_SKIP() << "no trusted times on the temporary folder's file system";
    watch.Read();
    EXPECT_TRUE(formfile::ChangedOnDisk(file, "fres", &stamp));
    EXPECT_TRUE(watch.Read());
}

// A form is written as runs of its buffer and edited lines between them, and compared with
// the disk as it is read: both beyond the size of one read or write.
TEST(FileIo, PiecesAreWrittenAndComparedInOrder) {
    // The long run is cut at 70000, with 30000 short lines put between its halves. They add 198890
    // bytes, so the whole is 398895 bytes made of a few large pieces and very many small ones.
    const std::string run(200000, 'a');
    std::vector<std::string> edited;
    for (int i = 0; i < 30000; ++i) edited.push_back(std::to_string(i) + "\r\n");
    std::vector<std::string_view> pieces{std::string_view(run).substr(0, 70000)};
    // The views point into the strings of the vector, so it must be complete before the first view
    // is taken: growing it would move the strings and leave the views dangling.
    for (const std::string& line : edited) pieces.push_back(line);
    pieces.push_back(std::string_view(run).substr(70000));
    // An empty piece must add nothing and must not be taken for the end of the list; the line
    // after it would reveal that.
    pieces.push_back("");
    pieces.push_back("End\r\n");
    std::string whole;
    for (std::string_view p : pieces) whole += p;

    TempDir dir;
    const fs::path file = dir / "frmA.frm";
    formfile::WriteFileAtomically(file, pieces);
    EXPECT_EQ(formfile::ReadFileBytes(file), whole);
    EXPECT_TRUE(formfile::SameBytes(pieces, whole));
    EXPECT_FALSE(formfile::ChangedOnDisk(file, whole));

    std::string other = whole;
    // Offset 150000 falls among the short lines, which cover 70000 to 268889. They hold only
    // digits, CR and LF, so a 'b' is sure to differ there.
    other[150000] = 'b';
    EXPECT_FALSE(formfile::SameBytes(pieces, other));
    EXPECT_TRUE(formfile::ChangedOnDisk(file, other));
    // The other text one byte shorter or longer than the pieces: up to the shorter end all bytes
    // agree, so only the length tells them apart.
    EXPECT_FALSE(formfile::SameBytes(pieces, whole.substr(0, whole.size() - 1)));
    EXPECT_TRUE(formfile::ChangedOnDisk(file, whole.substr(0, whole.size() - 1)));
    EXPECT_FALSE(formfile::SameBytes(pieces, whole + "x"));
    EXPECT_TRUE(formfile::ChangedOnDisk(file, whole + "x"));
}

TEST(FileIo, ANewFileGetsTheModeAskedForAndAReplacedOneKeepsItsOwn) {
    TempDir dir;
    const struct {
        const char* name;
        unsigned oldMode;  // 0: no file before
        unsigned newFileMode;
        unsigned expected;
    } cases[] = {
        {"new, default", 0, 0644, 0644},
        {"new, for the user alone", 0, 0600, 0600},
        {"replaced", 0640, 0600, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / (std::string(c.name) + ".txt");
        // Mode 0 marks a case where the target does not exist yet, and then the requested mode
        // applies. For an existing file the requested mode is ignored.
        if (c.oldMode) {
            formfile::WriteFileAtomically(file, "old");
            // The mode is set by chmod and not at creation, so that the process's umask cannot
            // alter the starting point of the case.
            ASSERT_EQ(::chmod(file.c_str(), c.oldMode), 0);
        }
        // The null pointer means that no particular old content is expected, so the write is not
        // refused over what the file holds.
        formfile::WriteFileAtomically(file, "new", nullptr, c.newFileMode);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask drops the file type bits of st_mode and leaves the permissions along with the
        // set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
}

}  // namespace

namespace {

// What a save that wrote a file in place left when it was killed: the file torn, its whole
// new bytes in the pending copy beside it. The next read writes them back first, through a
// symbolic link too; a copy still held by a live save is waited for.
TEST(FileIo, AnInterruptedInPlaceSaveIsFinishedByTheNextRead) {
    const std::string old(100000, 'o');
    const std::string fresh(150000, 'n');
    TempDir dir;
    const fs::path file = dir / "frmA.frm";
    const fs::path pending = dir / ".frmA.frm.quire-pending";
    fs::create_symlink("frmA.frm", dir / "link.frm");
    for (const char* read : {"frmA.frm", "link.frm"}) {
        SCOPED_TRACE(read);
        testing_support::WriteAll(file, fresh.substr(0, 70000) + old.substr(70000));
        fs::create_hard_link(file, dir / "other.frm");
        testing_support::WriteAll(pending, fresh);
        EXPECT_EQ(formfile::ReadFileBytes(dir / read), fresh);
        EXPECT_FALSE(fs::exists(pending));
        EXPECT_EQ(testing_support::ReadBytes(dir / "other.frm"), fresh);
        // Nothing pending: the file is read as it is.
        EXPECT_EQ(formfile::ReadFileBytes(dir / read), fresh);
        fs::remove(dir / "other.frm");
    }
    // A save that writes a file of several links in place finishes it and leaves no copy.
    fs::create_hard_link(file, dir / "other.frm");
    formfile::WriteFileAtomically(file, old, &fresh);
    EXPECT_EQ(testing_support::ReadBytes(dir / "other.frm"), old);
    EXPECT_FALSE(fs::exists(pending));
    // Something else under the copy's name is in the way and left alone.
    fs::create_directory(pending);
    try {
        formfile::ReadFileBytes(file);
        ADD_FAILURE() << "read";
    } catch (const formfile::Error& e) {
        EXPECT_EQ(e.Message(),
                  "'.frmA.frm.quire-pending' beside it is in the way: not a file a save made");
    }
    EXPECT_TRUE(fs::is_directory(pending));
}

}  // namespace

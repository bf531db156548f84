// The Windows side of the file layer: reads of regular files only, atomic replacement that
// keeps the file's attributes and leaves nothing behind, the read-only attribute and the
// changed-on-disk check honoured, and folder locks that hold off another thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "formfile/file_io.h"
#include "formfile/transcode.h"
#include "support/temp_files.h"

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteAll;

namespace {

// Sorted, because directory_iterator gives entries in no set order and the tests compare with a
// literal list. The whole folder is listed, so a temporary file left beside the target shows up as
// an extra name.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileIoWin, ReadsRefuseFoldersAndMissingFilesNamingThePath) {
    TempDir dir;
    fs::create_directory(dir / "folder.frm");
    // Six bytes: A, CR, LF, NUL, B and 0xFF. The length is given because a string built from the
    // bare literal would end at the NUL; getting all six back shows that the read neither
    // translates line ends nor stops early.
    WriteAll(dir / "form.frm", std::string("A\r\n\0B\xff", 6));
    EXPECT_EQ(formfile::ReadFileBytes(dir / "form.frm"), std::string("A\r\n\0B\xff", 6));
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"folder.frm", "is a folder, not a file"},
        {"nothere.frm", "cannot open file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            formfile::ReadFileBytes(dir / c.file);
            ADD_FAILURE() << "read without an error";
        } catch (const formfile::Error& e) {
            EXPECT_EQ(e.File(), (dir / c.file).string());
            // rfind from position 0 can match at the start alone, so a result of 0 means the
            // message begins with the expected words. What follows them is left open.
            EXPECT_EQ(e.Message().rfind(c.message, 0), 0u) << e.Message();
            EXPECT_GT(e.Message().size(), std::string(c.message).size() - 2);
        }
    }
}

TEST(FileIoWin, ReplacementKeepsAttributesAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path form = dir / "frmA.frm";
    WriteAll(form, "old");
    ASSERT_TRUE(SetFileAttributesW(form.c_str(), FILE_ATTRIBUTE_HIDDEN));
    formfile::WriteFileAtomically(form, "new bytes");
    EXPECT_EQ(ReadBytes(form), "new bytes");
    EXPECT_TRUE(GetFileAttributesW(form.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    formfile::WriteFileAtomically(dir / "frmB.frm", "made");
    EXPECT_EQ(ReadBytes(dir / "frmB.frm"), "made");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"frmA.frm", "frmB.frm"}));
}

TEST(FileIoWin, ReadOnlyAndChangedFilesAreNotReplaced) {
    TempDir dir;
    const fs::path form = dir / "frmA.frm";
    const std::string read = "as read";
    // Each case leaves one ground for refusal. The read-only file holds the very bytes in read, so
    // the comparison passes; the changed file is writable, so its bytes alone can stop the save.
    const struct {
        const char* name;
        DWORD attributes;
        std::string onDisk;
        const char* message;
    } cases[] = {
        {"read-only", FILE_ATTRIBUTE_READONLY, read, "read-only; not saved"},
        {"changed", FILE_ATTRIBUTE_NORMAL, "changed meanwhile",
         "changed on disk since it was read; not overwritten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On the second pass this clears the read-only attribute left by the first case, without
        // which WriteAll could not open the file. On the first pass there is no file yet, so the
        // result is not checked.
        SetFileAttributesW(form.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteAll(form, c.onDisk);
        ASSERT_TRUE(SetFileAttributesW(form.c_str(), c.attributes));
        try {
            formfile::WriteFileAtomically(form, "edited", &read);
            ADD_FAILURE() << "replaced";
        } catch (const formfile::Error& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(ReadBytes(form), c.onDisk);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"frmA.frm"});
    }
    SetFileAttributesW(form.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteAll(form, read);
    // The counterpart of both refusals: the file is writable and still holds what read says, so
    // the save goes through.
    formfile::WriteFileAtomically(form, "edited", &read);
    EXPECT_EQ(ReadBytes(form), "edited");
}

TEST(FileIoWin, FolderLockHoldsOffAnotherThreadUntilReleased) {
    TempDir dir;
    std::atomic<bool> taken{false};
    // Declared outside the block, because join must come after lock is destroyed; joining while it
    // is held would wait forever for a thread that is itself waiting.
    std::thread other;
    {
        formfile::FolderLock lock(dir.Path());
        other = std::thread([&] {
            formfile::FolderLock second(dir.Path());
            taken = true;
        });
        // Gives the other thread time to reach the folder lock. A thread slow to start cannot make
        // the check fail, since taken then stays false as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(taken);
    }
    other.join();
    EXPECT_TRUE(taken);
    EXPECT_THROW(formfile::FolderLock(dir / "nothere"), formfile::Error);
}

TEST(TranscodeWin, CodePagesToUtf8AndBackRefusingWhatHasNoCode) {
    using formfile::CodePage;
    using Direction = formfile::Transcoder::Direction;
    const struct {
        CodePage codePage;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {CodePage::Windows1252, "Caf\xe9 \x80", "Caf\xc3\xa9 \xe2\x82\xac"},
        {CodePage::Japanese, "\x83\x79\x81\x5c\x83\x57", "\xe3\x83\x9a\xe2\x80\x95\xe3\x82\xb8"},
        {CodePage::Korean, "\xc7\xd1", "\xed\x95\x9c"},
        // The single-byte pages beside 1252: Cyrillic, Greek, Vietnamese.
        {CodePage::Cyrillic, "\xcf\xf0", "\xd0\x9f\xd1\x80"},
        {CodePage::Greek, "\xd9\xec", "\xce\xa9\xce\xbc"},
        {CodePage::Vietnamese, "\xc3\xf0", "\xc4\x82\xc4\x91"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.codePage));
        formfile::Transcoder in(c.codePage, Direction::ToUtf8),
            out(c.codePage, Direction::FromUtf8);
        ASSERT_TRUE(in.Ok());
        // The text already there shows that Convert appends to its output. Under Windows1252, for
        // instance, byte 0xE9 becomes C3 A9 and 0x80 becomes E2 82 AC.
        std::string utf8 = "kept:", bytes;
        ASSERT_TRUE(in.Convert(c.bytes, utf8));
        EXPECT_EQ(utf8, "kept:" + c.utf8);
        ASSERT_TRUE(out.Convert(c.utf8, bytes));
        EXPECT_EQ(bytes, c.bytes);
    }
    // A lead byte without its trail byte, and a character the page has no code for.
    formfile::Transcoder japanese(CodePage::Japanese, Direction::ToUtf8);
    // Shared by both refusals, so the last check shows that a failed Convert leaves its output as
    // it was, in either direction.
    std::string untouched = "x";
    EXPECT_FALSE(japanese.Convert("\x83", untouched));
    formfile::Transcoder western(CodePage::Windows1252, Direction::FromUtf8);
    EXPECT_FALSE(western.Convert("\xe3\x83\x9a", untouched));
    EXPECT_EQ(untouched, "x");
}

}  // namespace

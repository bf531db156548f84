#pragma once
// The one file layer under the readers and every host store: whole-file reads, the check that
// a file still holds what was read, atomic replacement (a crash leaves either the old file or
// the new one) and advisory locks. The operating system's calls are behind this header alone:
// file_io.cpp is the POSIX side, file_io_win.cpp the Windows side (which says how it differs),
// file_io_common.cpp what is the same on both.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "formfile/text.h"

namespace formfile {

/// What the system said of a file as it was read: its identity, size and times. When trusted,
/// a file that still shows all of them holds the bytes read, and ChangedOnDisk need not read it
/// again. A write sets a file's change time (ctime), which no program can set back, from the
/// kernel's clock; a stamp is trusted only where that makes any later write show:
/// - on a local file system whose times come from this kernel's clock (ext2/3/4, XFS, Btrfs,
///   tmpfs, F2FS), not where another machine or a program sets them or a client shows them
///   late (NFS, SMB, FUSE);
/// - for a file whose change time was more than kSettled before the read began: a write in
///   the same tick of the clock (or second, on a file system that keeps whole seconds) as the
///   write before it may leave the times as they were, and the size may not change either.
/// Never trusted on Windows, where a file's times need not change while another handle
/// writes it.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::int64_t changed = 0;   // nanoseconds since the epoch
    bool trusted = false;
};
/// How much older than the read a file's change time must be for its stamp to be trusted: far
/// more than a tick of the kernel's clock and than the whole second of a coarse file system.
inline constexpr std::int64_t kSettled = 2'000'000'000;  // nanoseconds

/// The file's bytes. Only a regular file is read: a folder, a pipe or a device is refused
/// (a folder would read as empty, a pipe could block or never end). An interrupted save's
/// pending copy is written back first (FinishInterruptedSave). With stamp, what the file
/// showed as it was opened goes there. Throws Error naming the path when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path, FileStamp* stamp = nullptr);

/// True when path no longer names a regular file that can be read and holds exactly
/// expected: it was removed, replaced by something else, made unreadable or rewritten.
/// With a trusted stamp of the read that gave expected, a file that still shows it is not
/// read; any other is compared byte for byte, and when it holds expected, the stamp becomes
/// that of the file as compared (trusted once the file has settled).
bool ChangedOnDisk(const std::filesystem::path& path, const std::string& expected,
                   FileStamp* stamp = nullptr);

/// True when the pieces, one after another, are exactly bytes.
bool SameBytes(std::span<const std::string_view> pieces, std::string_view bytes) noexcept;

/// What a path that is not a regular file is, as a message: "is a folder, not a file", "is a
/// named pipe (FIFO), not a file", "is a character device, not a file" and so on.
std::string NotAFile(std::filesystem::file_type type);

/// The file a save of path replaces: path itself, or, when path is a symbolic link, the file
/// the chain of links ends at (which may not exist yet). Throws Error for a loop.
std::filesystem::path SaveTarget(const std::filesystem::path& path);

/// Throws Error when a save of path would be refused before it writes a byte: the file it
/// replaces exists and is not a regular file (NotAFile), or has no write permission for its
/// owner ("read-only; not saved": VB refuses such a file, and so does the host, even for a
/// process that could replace it), or its folder cannot be written ("the folder '...' is
/// read-only").
void CheckCanReplace(const std::filesystem::path& path);

/// Writes back what a save that wrote a file in place (see WriteFileAtomically) left when it
/// was interrupted: its pending copy beside the file holds the whole new bytes while the file
/// may hold some of each. Waits for a save still running. Nothing to do, and no cost beyond a
/// failed open, when there is no such copy. ReadFileBytes and WriteFileAtomically call it
/// first. Throws Error when the copy cannot be written back.
void FinishInterruptedSave(const std::filesystem::path& path);

/// Replaces path with bytes so that a crash leaves the old bytes or the new ones, whole.
/// A symbolic link is followed: its target is replaced and the link stays. Refused, writing
/// nothing, as CheckCanReplace refuses, or when the file's owner and group or extended
/// attributes (its ACL among them) cannot be kept (a process that is not root replacing
/// another user's file). When expectedOnDisk is given and the file no longer holds those
/// bytes (ChangedOnDisk), the file is left as it is and Error is thrown; that check is made
/// again right before the file is replaced, after the new bytes are flushed.
/// A file that did not exist gets newFileMode exactly (the umask does not apply).
///
/// The new bytes are written and flushed in the same folder first, in a file without a name
/// where the system allows it (O_TMPFILE), else named `.NAME.quire-tmp`; a killed save then
/// leaves nothing, or that one name, which the next save of the file removes. A file with one
/// name is then replaced by rename(2), given the old file's owner, group, permissions and
/// extended attributes. A file with several hard links is one file to keep: the flushed copy
/// is named `.NAME.quire-pending` (and that name made durable) before the file's own bytes
/// are overwritten in place, and removed once they are flushed; a crash in between leaves the
/// whole new bytes in the copy, which FinishInterruptedSave writes back.
///
/// Writers in several processes are serialised by an advisory lock (flock) on the file being
/// replaced, taken before the check against expectedOnDisk and held until the file is
/// replaced, so that of two writers that read the same bytes one replaces the file and the
/// other is refused by the check; neither update is lost without an error.
///
/// Fault injection for crash tests (POSIX, built with QUIRE_FAULT_INJECTION only): with
/// QUIRE_FAULT_AFTER_BYTES=N in the environment, the process ends at once (_exit with
/// kFaultExitStatus, nothing cleaned up) when N bytes have been written by saves in all (the new
/// file's, then a file's own when written in place), counted over every call; N=0 ends it right
/// after the first new file is created. With QUIRE_FAULT_STOP_BEFORE_REPLACE=1 the process stops
/// itself (SIGSTOP) once, when the new bytes are flushed and the last check is next, so that a
/// test can change the file then. QUIRE_FAULT_NO_TMPFILE=1 makes every save write as on a file
/// system without O_TMPFILE. Leaving the variables unset costs nothing.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes,
                         const std::string* expectedOnDisk = nullptr, unsigned newFileMode = 0644);
/// The same, writing the pieces one after another as they are (a form's unedited runs). With
/// expectedOnDisk, stamp is that of the read that gave it, and the checks are
/// ChangedOnDisk(path, *expectedOnDisk, stamp).
void WriteFileAtomically(const std::filesystem::path& path,
                         std::span<const std::string_view> pieces,
                         const std::string* expectedOnDisk = nullptr, unsigned newFileMode = 0644,
                         FileStamp* stamp = nullptr);

/// The exit status of a process ended by QUIRE_FAULT_AFTER_BYTES.
inline constexpr int kFaultExitStatus = 86;

/// An exclusive advisory lock on a folder, held for the object's life, that serialises
/// read-modify-write cycles of several processes over a file in it that each cycle replaces
/// (a lock on the file itself would be lost with the rename). Throws Error when the folder
/// cannot be opened or locked.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace formfile

#pragma once
// The one file layer under the readers and every host store: whole-file reads, the check that
// a file still holds what was read, atomic replacement (a crash leaves either the old file or
// the new one) and advisory locks. The operating system's calls are behind this header alone:
// file_io.cpp is the POSIX side, file_io_win.cpp the Windows side (which says how it differs),
// file_io_common.cpp what is the same on both.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "formfile/text.h"

namespace formfile {

/// The file's bytes. Only a regular file is read: a folder, a pipe or a device is refused
/// (a folder would read as empty, a pipe could block or never end). Throws Error naming the
/// path when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

/// True when path no longer names a regular file that can be read and holds exactly
/// expected: it was removed, replaced by something else, made unreadable or rewritten.
bool ChangedOnDisk(const std::filesystem::path& path, const std::string& expected);

/// True when the pieces, one after another, are exactly bytes.
bool SameBytes(std::span<const std::string_view> pieces, std::string_view bytes) noexcept;

/// The file a save of path replaces: path itself, or, when path is a symbolic link, the file
/// the chain of links ends at (which may not exist yet). Throws Error for a loop.
std::filesystem::path SaveTarget(const std::filesystem::path& path);

/// Throws Error ("read-only; not saved") when the file a save of path replaces
/// exists without write permission for its owner. VB refuses such a file, and so does the
/// host, even for a process that could replace it (root, or anyone who may write the folder).
void CheckCanReplace(const std::filesystem::path& path);

/// Replaces path with bytes: a temporary file in the same folder is written, flushed, synced,
/// given the old file's owner, group and permissions and renamed over it. A symbolic link is
/// followed: its target is replaced and the link stays. Refused, writing nothing, when the
/// file is read-only (CheckCanReplace) or when its owner and group cannot be kept (a process
/// that is not root replacing another user's file). When expectedOnDisk is given and the
/// file no longer holds those bytes (ChangedOnDisk), the file is left as it is and Error is
/// thrown.
/// A file that did not exist gets newFileMode exactly (the umask does not apply).
///
/// Writers in several processes are serialised by an advisory lock (flock) on the file being
/// replaced, taken before the check against expectedOnDisk and held until the rename, so that
/// of two writers that read the same bytes one replaces the file and the other is refused by
/// the check; neither update is lost without an error.
///
/// Fault injection for crash tests (POSIX, built with QUIRE_FAULT_INJECTION only): with
/// QUIRE_FAULT_AFTER_BYTES=N in the environment, the process ends at once (_exit with
/// kFaultExitStatus, nothing cleaned up) when N bytes have been written to temporary files in all,
/// counted over every call; N=0 ends it right after the first temporary file is created. Leaving
/// the variable unset costs nothing.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes,
                         const std::string* expectedOnDisk = nullptr, unsigned newFileMode = 0644);
/// The same, writing the pieces one after another as they are (a form's unedited runs).
void WriteFileAtomically(const std::filesystem::path& path,
                         std::span<const std::string_view> pieces,
                         const std::string* expectedOnDisk = nullptr, unsigned newFileMode = 0644);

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

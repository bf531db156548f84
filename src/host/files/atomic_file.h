#pragma once
// Whole-file reads and atomic replacement: a crash leaves either the old file or the new one.
#include <filesystem>
#include <string>

namespace host::files {

/// The file's bytes. Throws formfile::Error naming the path when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

/// The file a save of path replaces: path itself, or, when path is a symbolic link, the file
/// the chain of links ends at (which may not exist yet). Throws formfile::Error for a loop.
std::filesystem::path SaveTarget(const std::filesystem::path& path);

/// Throws formfile::Error ("read-only; not saved") when the file a save of path replaces
/// exists without write permission for its owner. VB refuses such a file, and so does the
/// host, even for a process that could replace it (root, or anyone who may write the folder).
void CheckCanReplace(const std::filesystem::path& path);

/// Replaces path with bytes: a temporary file in the same folder is written, flushed, synced,
/// given the old file's owner, group and permissions and renamed over it. A symbolic link is
/// followed: its target is replaced and the link stays. Refused, writing nothing, when the
/// file is read-only (CheckCanReplace) or when its owner and group cannot be kept (a process
/// that is not root replacing another user's file). When expectedOnDisk is given and the
/// file no longer holds those bytes (someone changed it since it was read), nothing is
/// written and formfile::Error is thrown.
///
/// Writers in several processes are serialised by an advisory lock (flock) on the file being
/// replaced, taken before the check against expectedOnDisk and held until the rename, so that
/// of two writers that read the same bytes one replaces the file and the other is refused by
/// the check; neither update is lost without an error.
///
/// Fault injection for crash tests: with QUIRE_FAULT_AFTER_BYTES=N in the environment, the
/// process ends at once (_exit with kFaultExitStatus, nothing cleaned up) when N bytes have
/// been written to temporary files in all, counted over every call; N=0 ends it right after
/// the first temporary file is created. Leaving the variable unset costs nothing.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes,
                         const std::string* expectedOnDisk = nullptr);

/// The exit status of a process ended by QUIRE_FAULT_AFTER_BYTES.
inline constexpr int kFaultExitStatus = 86;

}  // namespace host::files

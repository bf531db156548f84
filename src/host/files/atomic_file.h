#pragma once
// Whole-file reads and atomic replacement: a crash leaves either the old file or the new one.
#include <filesystem>
#include <string>

namespace host::files {

/// The file's bytes. Throws formfile::Error naming the path when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

/// Replaces path with bytes: a temporary file in the same folder is written, flushed, synced,
/// given the old file's permissions and renamed over it. When expectedOnDisk is given and the
/// file no longer holds those bytes (someone changed it since it was read), nothing is
/// written and formfile::Error is thrown.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes,
                         const std::string* expectedOnDisk = nullptr);

}  // namespace host::files

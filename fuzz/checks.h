#pragma once
// The properties each fuzz target holds the readers to. Each check takes arbitrary bytes and
// returns "" when every property holds, or what broke. A refusal of bad input through the
// reader's own error type is a pass; any other exception, a crash, or a round trip that
// changes something is a failure. The fuzzers abort on a failure; the regression test replays
// the kept inputs through the same checks.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quire_fuzz {

/// Form files: parse, unedited write equals input, re-parse gives the same tree; then a few
/// edits chosen from the input, each refused with nothing changed or leaving a file that
/// reads back as the tree the editor holds.
std::string CheckFormFile(std::string_view bytes);

/// Form files opened in the design host: an opened form has no changes and saves nothing;
/// then a few designer edits chosen from the input (property writes, additions, removals,
/// renames), each refused with a VB error or kept; the save that follows writes a file that
/// opens again with the same controls.
std::string CheckFormDocument(std::string_view bytes);

/// Project files: parse never fails, write equals input, components and values can be read,
/// and resolving the components against a folder fails only with the reader's error.
std::string CheckProjectFile(std::string_view bytes);

/// The folder in the temporary folder that the checks resolve projects against and save forms
/// in, made on first use. It goes when the process ends, however it ends (a fuzzer leaves
/// with _Exit, and no exit handler runs).
const std::filesystem::path& ScratchFolder();

/// Registry store text: load, or refuse with the store's error and keep the old contents;
/// a loaded store written out and loaded again is the same store, written the same way.
std::string CheckRegistryText(std::string_view bytes);

}  // namespace quire_fuzz

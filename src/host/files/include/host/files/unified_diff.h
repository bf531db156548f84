#pragma once
// A unified diff of two texts, line by line, for showing what a save would change.
#include <string>

namespace host::files {

/// The unified diff (three lines of context) between before and after, with `--- a/name` and
/// `+++ b/name` headers; "" when they are equal. Lines are compared with their terminators,
/// so a changed line ending shows; a last line without one is marked as diff(1) does.
std::string UnifiedDiff(const std::string& before, const std::string& after,
                        const std::string& name);

}  // namespace host::files

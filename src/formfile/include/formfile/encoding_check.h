#pragma once
// A file in another encoding than VB's: named as what it is before a reader takes its first
// line for a broken one.
#include <string>
#include <string_view>

namespace formfile {

/// Throws Error at line 1 when bytes are UTF-16 text, with a byte order mark or without one
/// (seen from the first characters, which in a VB file are ASCII): "the file is UTF-16
/// (little-endian, with a byte order mark); VB's <kind> files are ANSI". kind is "form" or
/// "project".
void RefuseUtf16(std::string_view bytes, const std::string& fileName, std::string_view kind);

}  // namespace formfile

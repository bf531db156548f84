#pragma once
// The registry store as a Windows registry file: REGEDIT4 text, which `regedit /s FILE`
// imports on Windows and under Wine.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ide/registry_file.h"

namespace cli {

/// A store that REGEDIT4 cannot hold: the message names the key and the value.
class RegeditError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// The entries as REGEDIT4 text: the header, then one [key] section per key in the order
/// given, `@` for the default value, strings quoted with `\` and `"` escaped, numbers as
/// dword:xxxxxxxx; CRLF line ends, bytes as they are (the ANSI code page). A string that
/// holds a line break or a NUL cannot be written and raises RegeditError.
///
/// With dllPath, the text registers the module at that Windows path instead of the one the
/// store names: every value equal to a module path of the store (an InprocServer32 default
/// value) becomes dllPath, every value equal to that module's folder becomes dllPath's
/// folder, and a type library's `linux` platform key becomes `win32`.
std::string RegeditText(const std::vector<host::MemoryRegistry::Entry>& entries,
                        const std::optional<std::string>& dllPath);

}  // namespace cli

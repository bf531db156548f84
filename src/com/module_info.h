#pragma once
// The module (DLL or program) that holds this code: its file and its embedded type library.
#include <windows.h>
#include <oaidl.h>

#include <string>

namespace com {

/// The module's handle, found from an address inside it.
HMODULE OwnModule();
/// The module's file, as a full path in the ANSI code page.
std::string OwnModulePath();
/// The type library embedded in the module (resource TYPELIB 1), loaded once and kept; null
/// when the module has none.
ITypeLib* OwnTypeLib();
/// The type information of one interface or class of that library (a borrowed pointer), or
/// null.
ITypeInfo* OwnTypeInfo(REFGUID guid);

}  // namespace com

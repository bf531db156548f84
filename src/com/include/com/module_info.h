#pragma once
// The module (DLL or program) that holds this code: its file and its embedded type library.
#include <oaidl.h>
#include <windows.h>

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

/// For a dual interface, the type information of its vtable side (what DispInvoke needs);
/// otherwise as OwnTypeInfo.
ITypeInfo* OwnInterfaceInfo(REFGUID guid);

}  // namespace com

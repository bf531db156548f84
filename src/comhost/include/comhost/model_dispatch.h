#pragma once
// The environment's objects as the test host hands them out: each a dual interface of the
// host's own type library (the command bars with Office's published identifiers), called
// through that library's ITypeInfo::Invoke with the members' declared types, collections
// enumerable through _NewEnum, and event sources as connection points whose events the
// environment's own events drive, each naming its class and source through IProvideClassInfo.
#include <windows.h>

namespace comhost {

/// Makes com::Export give the environment's objects those faces. Done once per process,
/// before the first object goes out. mainWindow is what VBE.MainWindow.hWnd answers.
void InstallModelExports(HWND mainWindow);

}  // namespace comhost

#pragma once
// The environment's objects as the test host hands them out through IDispatch: each with its
// interface from the host's own type library, its members called by name as VB's late binding
// calls them, collections enumerable through _NewEnum, and event sources as connection points
// whose events the environment's own events drive.
#include <windows.h>

namespace comhost {

/// Makes com::Export give the environment's objects those faces. Done once per process,
/// before the first object goes out. mainWindow is what VBE.MainWindow.hWnd answers.
void InstallModelExports(HWND mainWindow);

}  // namespace comhost

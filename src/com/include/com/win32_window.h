#pragma once
// Small pieces every window of ours needs: the object a window procedure serves, and a
// window's class and text as the dialog manager and tests compare them.
#include <windows.h>

#include <string>

namespace com {

/// The object a window procedure serves: the lpCreateParams given to CreateWindowEx, kept
/// in the window's user data from WM_NCCREATE on (the first message a window gets). Null
/// before that, and for a window created without one.
template <class T>
T* WindowOwner(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

/// A window's class name ("Button", "Static", "#32770" ...).
inline std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

/// A window's whole text (a message box's can be long).
inline std::string TextOf(HWND window) {
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace com

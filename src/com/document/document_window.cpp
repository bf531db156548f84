#include "com/document/document_window.h"

#include <commctrl.h>

#include <algorithm>

#include "com/document/layout.h"
#include "com/module_info.h"
#include "com/win32_window.h"

namespace com::document {

namespace {

constexpr wchar_t kClassName[] = L"QuireDocumentView";
constexpr UINT kCheckFocus = WM_APP + 1;  // posted when a control lost the focus
constexpr int kFirstId = 1000;            // control n has the identifier kFirstId + n

// A DLL's window class outlives the DLL unless it is unregistered: the class is registered
// while a window of it exists, so that a DLL loaded again registers its own procedure.
int gWindows = 0;

bool RegisterOnce(WNDPROC procedure) {
    if (gWindows++ > 0) return true;
    INITCOMMONCONTROLSEX common{sizeof(common), ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&common);
    WNDCLASSW cls{};
    cls.lpfnWndProc = procedure;
    cls.hInstance = OwnModule();
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = kClassName;
    if (RegisterClassW(&cls) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
    --gWindows;
    return false;
}

void UnregisterLast() {
    if (--gWindows == 0) UnregisterClassW(kClassName, OwnModule());
}

RECT Offset(RECT rect, const RECT& origin) {
    OffsetRect(&rect, -origin.left, -origin.top);
    return rect;
}

}  // namespace

DocumentWindow::DocumentWindow(platform::UserDocument& document, IconSource icons)
    : document_(document), icons_(std::move(icons)) {}

DocumentWindow::~DocumentWindow() {
    Destroy();
}

bool DocumentWindow::Create(HWND parent, const RECT& rect) {
    if (window_) return true;
    if (!RegisterOnce(Procedure)) return false;
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"",
                              WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                              OwnModule(), this);
    if (!window_) {
        const DWORD error = GetLastError();
        UnregisterLast();
        SetLastError(error);
        return false;
    }
    MakeControls();
    return true;
}

void DocumentWindow::Destroy() {
    if (!window_) return;
    // The children go with it; the tooltip window belongs to the top-level window, so it is
    // destroyed here; the icons are ours.
    if (tooltips_) DestroyWindow(tooltips_);
    DestroyWindow(window_);
    for (auto& control : controls_)
        if (control.icon) DestroyIcon(control.icon);
    controls_.clear();
    window_ = tooltips_ = lastFocus_ = nullptr;
    focusInside_ = false;
    UnregisterLast();
}

void DocumentWindow::MakeControls() {
    auto views = document_.Controls();
    std::stable_sort(views.begin(), views.end(),
                     [](const auto& a, const auto& b) { return a.tabIndex < b.tabIndex; });
    const Resolution resolution = resolution_ = ScreenResolution();
    HINSTANCE instance = OwnModule();
    auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));

    tooltips_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);
    controls_.reserve(views.size());
    for (auto& view : views) {
        Control control{std::move(view)};
        const auto& v = control.view;
        // A control in a container is placed in the container's window, which comes first in
        // tab order; a container not made yet leaves it on the document.
        HWND parent = window_;
        RECT rect = PixelRect(v, resolution);
        for (const auto& other : controls_)
            if (!v.container.empty() && other.window && other.view.index == -1 &&
                other.view.name == v.container) {
                parent = other.window;
                rect = Offset(rect, PixelRect(other.view, resolution));
            }
        const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + controls_.size()));
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (v.visible ? WS_VISIBLE : 0) |
                      (v.enabled ? 0 : WS_DISABLED);
        const char* cls = "STATIC";
        std::string text = v.caption;
        switch (v.kind) {
            case platform::ControlKind::CommandButton:
                cls = "BUTTON";
                style |= WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY | (v.graphical ? BS_ICON : 0);
                if (v.graphical) text = v.toolTip;
                break;
            case platform::ControlKind::Toolbar:
                cls = TOOLBARCLASSNAMEA;
                style |= WS_CLIPCHILDREN | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER |
                         TBSTYLE_FLAT;
                break;
            case platform::ControlKind::Label:
                style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX;
                break;
        }
        control.window = CreateWindowExA(0, cls, text.c_str(), style, rect.left, rect.top,
                                         rect.right - rect.left, rect.bottom - rect.top, parent, id,
                                         instance, nullptr);
        if (!control.window) {
            controls_.push_back(std::move(control));
            continue;
        }
        SendMessageW(control.window, WM_SETFONT, font, FALSE);
        if (v.kind == platform::ControlKind::Label)
            FitLabel(control.window, rect.right - rect.left);
        if (v.kind == platform::ControlKind::Toolbar)
            SendMessageW(control.window, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        if (v.kind == platform::ControlKind::CommandButton && v.graphical && icons_) {
            control.icon = icons_(v);
            if (control.icon)
                SendMessageW(control.window, BM_SETIMAGE, IMAGE_ICON,
                             reinterpret_cast<LPARAM>(control.icon));
        }
        if (tooltips_ && !v.toolTip.empty()) {
            TTTOOLINFOA tool{};
            tool.cbSize = TTTOOLINFOA_V2_SIZE;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = window_;
            tool.uId = reinterpret_cast<UINT_PTR>(control.window);
            tool.lpszText = const_cast<char*>(v.toolTip.c_str());
            SendMessageA(tooltips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        }
        controls_.push_back(std::move(control));
    }
}

void DocumentWindow::Move(const RECT& rect) {
    if (window_)
        SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void DocumentWindow::Show(bool visible) {
    if (window_) ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
}

bool DocumentWindow::TranslateKey(MSG* msg) {
    if (!window_ || !msg || msg->message != WM_KEYDOWN || !Contains(msg->hwnd)) return false;
    // Only the keys that move between and press the controls: every other key, and these
    // with Ctrl or Alt, stay the container's (its menus and accelerators).
    switch (msg->wParam) {
        case VK_TAB:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_RETURN:
            break;
        default:
            return false;
    }
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
    if (msg->wParam == VK_RETURN) {
        // Enter presses the button that has the focus: outside a dialog box no button is the
        // default one that the dialog manager would press.
        HWND focus = GetFocus();
        const bool button = std::any_of(controls_.begin(), controls_.end(), [&](const auto& c) {
            return c.window == focus && c.view.kind == platform::ControlKind::CommandButton;
        });
        if (!button || !IsWindowEnabled(focus)) return false;
        SendMessageW(focus, BM_CLICK, 0, 0);
        return true;
    }
    return IsDialogMessageW(window_, msg) != FALSE;
}

void DocumentWindow::Refresh() {
    if (!window_) return;
    auto views = document_.Controls();
    for (auto& control : controls_) {
        auto it = std::find_if(views.begin(), views.end(), [&](const auto& v) {
            return v.name == control.view.name && v.index == control.view.index;
        });
        if (it == views.end() || !control.window) continue;
        if (it->enabled != control.view.enabled) EnableWindow(control.window, it->enabled);
        const bool showsCaption =
            !(it->kind == platform::ControlKind::CommandButton && it->graphical) &&
            it->kind != platform::ControlKind::Toolbar;
        if (showsCaption && it->caption != control.view.caption) {
            SetWindowTextA(control.window, it->caption.c_str());
            if (it->kind == platform::ControlKind::Label)
                FitLabel(control.window, TwipsToPixels(it->left + it->width, resolution_.x) -
                                             TwipsToPixels(it->left, resolution_.x));
        }
        control.view = std::move(*it);
    }
}

// A label shows its text on one line, and a text longer than its design width (a page index
// of several digits) widens it to the right: the strip it is in clips it at its edge.
void DocumentWindow::FitLabel(HWND label, int designWidth) {
    char text[256] = {};
    const int length = GetWindowTextA(label, text, sizeof text);
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32A(dc, text, length, &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    RECT rect{};
    GetClientRect(label, &rect);
    SetWindowPos(label, nullptr, 0, 0, std::max<int>(designWidth, size.cx), rect.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool DocumentWindow::Contains(HWND window) const {
    return window && (window == window_ || IsChild(window_, window));
}

void DocumentWindow::FocusIn() {
    if (focusInside_) return;
    focusInside_ = true;
    if (onFocusIn) onFocusIn();
    try {
        document_.EnterFocus();
    } catch (...) {
        // The document's own handler traps its errors; nothing may cross the window procedure.
    }
}

LRESULT CALLBACK DocumentWindow::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = com::WindowOwner<DocumentWindow>(window, message, l);
    if (!self || !self->window_ || message == WM_NCDESTROY) {
        if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, w, l);
    }
    return self->Handle(message, w, l);
}

LRESULT DocumentWindow::Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_COMMAND: {
            const auto n = static_cast<std::size_t>(LOWORD(w) - kFirstId);
            if (LOWORD(w) < kFirstId || n >= controls_.size()) break;
            const auto& view = controls_[n].view;
            switch (HIWORD(w)) {
                case BN_CLICKED:
                // BS_NOTIFY, wanted for the focus notices, turns a second quick press into
                // a double click; it is a press all the same.
                case BN_DOUBLECLICKED:
                    try {
                        document_.Click(view.name, view.index);
                    } catch (...) {
                        // A press the document refuses (a button it has just disabled) does
                        // nothing.
                    }
                    return 0;
                case BN_SETFOCUS:
                    lastFocus_ = reinterpret_cast<HWND>(l);
                    FocusIn();
                    return 0;
                case BN_KILLFOCUS:
                    // The control that takes the focus is known only once the change is over.
                    PostMessageW(window_, kCheckFocus, 0, 0);
                    return 0;
            }
            break;
        }
        case kCheckFocus:
            if (!Contains(GetFocus())) focusInside_ = false;
            return 0;
        case WM_SETFOCUS: {
            FocusIn();
            HWND to = lastFocus_ && IsWindowEnabled(lastFocus_) ? lastFocus_ : nullptr;
            if (!to) to = GetNextDlgTabItem(window_, nullptr, FALSE);
            if (to && to != window_ && IsWindowEnabled(to)) SetFocus(to);
            return 0;
        }
        case WM_KILLFOCUS:
            PostMessageW(window_, kCheckFocus, 0, 0);
            return 0;
    }
    return DefWindowProcW(window_, message, w, l);
}

}  // namespace com::document

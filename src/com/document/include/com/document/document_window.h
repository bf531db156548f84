#pragma once
// The face of a user document: a child window holding one Win32 control for each of the
// document's constituent controls, placed where the document says at the screen's resolution.
//
//  - a graphical command button is a BS_ICON push button showing its picture, with a tooltip;
//    its window text is the tooltip too, a name for screen readers and for finding it;
//  - a toolbar is a toolbar strip (comctl32's, without buttons), the container of the controls
//    that name it;
//  - a label is a static text on one line, widened to the right for a longer text.
//
// Windows are made in tab order, so that the dialog manager's Tab order (z-order) is the
// document's. A press goes to the document's Click; the focus coming into the window from
// outside runs the document's EnterFocus. The window follows the document's enabled states
// and captions on Refresh.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "com/document/layout.h"
#include "platform/userdocument.h"

namespace com::document {

/// The icon a graphical button shows, owned by the caller of the source (the window destroys
/// it); null for none.
using IconSource = std::function<HICON(const platform::ControlView&)>;

class DocumentWindow {
  public:
    DocumentWindow(platform::UserDocument& document, IconSource icons);
    ~DocumentWindow();  ///< destroys the window
    DocumentWindow(const DocumentWindow&) = delete;
    DocumentWindow& operator=(const DocumentWindow&) = delete;

    /// Makes the window, hidden, as a child of parent at rect (parent's client coordinates).
    /// False when Win32 refused (GetLastError says why).
    bool Create(HWND parent, const RECT& rect);
    /// Destroys the window; Create may make it again.
    void Destroy();
    HWND Handle() const noexcept { return window_; }

    void Move(const RECT& rect);
    void Show(bool visible);
    /// The dialog keys of a key press meant for this window or one inside it: Tab, Shift+Tab
    /// and the arrows move the focus, Enter presses the focused button. True when handled.
    bool TranslateKey(MSG* msg);
    /// Reads the document's controls again: enabled states and captions.
    void Refresh();

    /// Called when the focus comes into the window from outside, before EnterFocus.
    std::function<void()> onFocusIn;

  private:
    struct Control {
        platform::ControlView view;
        HWND window = nullptr;
        HICON icon = nullptr;
    };
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(UINT message, WPARAM w, LPARAM l);
    void MakeControls();
    void FocusIn();
    static void FitLabel(HWND label, int designWidth);
    bool Contains(HWND window) const;

    platform::UserDocument& document_;
    IconSource icons_;
    HWND window_ = nullptr;
    HWND tooltips_ = nullptr;
    Resolution resolution_;
    std::vector<Control> controls_;
    HWND lastFocus_ = nullptr;  // the control that had the focus last, given it back on entry
    bool focusInside_ = false;
};

}  // namespace com::document

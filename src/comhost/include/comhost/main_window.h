#pragma once
// The IDE's face in the test host: a main window with a toolbar that shows the environment's
// "Standard" command bar (command bar 2, where add-ins put their buttons), a pane docked on
// the right for each open tool window, and a status bar that names the selected component.
//
// The environment's model (host::Ide) stays the one place that decides what exists: the
// window follows it in Sync, which the host calls after everything that may change it
// (connecting, a click, a press). A toolbar button's face is the .bmp that its PasteFace
// took from the clipboard; a click on it fires the button's Click in the model, which runs
// the add-in's handler inside the toolbar's message. A pane shows and hides with its
// window's Visible; its document is placed in it by DocumentSite, and the pane is destroyed
// when its window closes.
//
// Real input: ClickToolbarButton and ClickWindow press with the mouse (SendInput at the
// window's centre, after checking that the point shows that window), then dispatch messages
// until the button's release has been handled, which includes every message box the click
// opened. They need a display, as everything here does.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comhost/document_site.h"
#include "host/ide/ide.h"
#include "platform/vbide.h"

namespace comhost {

/// One tool window docked in the main window: a caption strip with the window's caption
/// over the area that holds its document. A document the host made by ProgID through COM is
/// activated in place there, filling the area, for as long as the pane lives.
class ToolPane {
  public:
    ToolPane(HWND parent, platform::Ref<host::IdeWindow> window);
    ~ToolPane();
    ToolPane(const ToolPane&) = delete;
    ToolPane& operator=(const ToolPane&) = delete;

    const platform::Ref<host::IdeWindow>& Window() const noexcept { return window_; }
    HWND Frame() const noexcept { return frame_; }
    /// The area below the caption, where the document's view goes.
    bool Shown() const noexcept { return shown_; }
    /// The document's view window; null when the document is no COM object.
    HWND View() const { return site_ ? site_->View() : nullptr; }
    void Show(bool shown);
    void Move(const RECT& bounds);
    /// Gives a keyboard message to the document (Tab between its controls); true when it
    /// took it.
    bool TranslateKey(MSG* msg);
    /// The height of the caption strip, in pixels.
    static int CaptionHeight();

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    platform::Ref<host::IdeWindow> window_;
    std::wstring caption_;
    HWND frame_ = nullptr;
    HWND area_ = nullptr;
    bool shown_ = false;
    std::unique_ptr<DocumentSite> site_;  // goes before the windows it lives in
};

class MainWindow {
  public:
    /// Makes the window, shown; throws std::runtime_error when there is no display.
    MainWindow();
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND Handle() const noexcept { return window_; }
    /// The environment the window shows; none detaches it (the panes go).
    void Attach(host::Ide* ide);
    /// Brings the toolbar, the panes and the status bar in line with the environment.
    void Sync();
    void SetStatus(const std::string& text);
    /// Keyboard messages go to the panes' documents first, as a container's message loop
    /// gives them; true when one took it. The loops here (clicks, Pump) do so.
    bool TranslateKey(MSG* msg);
    /// Dispatches messages for that long.
    void Pump(DWORD milliseconds);

    /// The toolbar's button for control, or -1 when it has none (its command id otherwise).
    int ToolbarCommand(const platform::Ref<platform::CommandBarControl>& control) const;
    /// The buttons on the toolbar that add-ins put there (the environment's own left out).
    std::vector<platform::Ref<platform::CommandBarControl>> AddInButtons() const;
    /// The image the toolbar draws for control's button as 32-bit BGRX rows; empty when it
    /// draws none.
    std::vector<std::uint32_t> ToolbarImage(
        const platform::Ref<platform::CommandBarControl>& control, SIZE& size) const;
    /// The toolbar window.
    HWND Toolbar() const noexcept { return toolbar_; }
    /// The pane of window, or null when it has none.
    ToolPane* PaneOf(const host::IdeWindow& window) const;

    /// A mouse click on the toolbar's button for control. Throws std::runtime_error when it
    /// is not on the toolbar, not visible there, or the click is not handled.
    void ClickToolbarButton(const platform::Ref<platform::CommandBarControl>& control);

    /// Failures of clicks on the toolbar: the model's Click raised (it records those of the
    /// add-in's handlers itself).
    const std::vector<std::string>& Failures() const noexcept { return failures_; }

    /// Writes what the screen shows of the window as a 24-bit .bmp file; throws
    /// std::runtime_error when it cannot.
    void SaveImage(const std::filesystem::path& file);

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool IsEnvironments(const platform::Ref<platform::CommandBarControl>& control) const;
    void SyncToolbar();
    void SyncPanes();
    void Layout();

    struct ToolbarButton {
        platform::Ref<platform::CommandBarControl> control;
        std::string caption;
        std::vector<std::uint8_t> face;
        std::wstring tip;
    };

    HWND window_ = nullptr;
    HWND toolbar_ = nullptr;
    HWND status_ = nullptr;
    HWND workspace_ = nullptr;
    HWND lastFocus_ = nullptr;
    std::vector<HBITMAP> faces_;
    host::Ide* ide_ = nullptr;
    std::vector<ToolbarButton> buttons_;
    // The buttons the bar had before any add-in connected: the environment's own.
    std::vector<platform::Ref<platform::CommandBarControl>> environments_;
    std::vector<std::unique_ptr<ToolPane>> panes_;
    std::vector<std::string> failures_;
};

/// A mouse click at the centre of target (a child window: a button), dispatching messages
/// until target has handled the release. Throws std::runtime_error when another window
/// shows at that point or the release is not handled within a few seconds.
void ClickWindow(HWND target);

/// The same at point (in target's client coordinates).
void ClickWindowAt(HWND target, POINT point);

/// A key pressed and released on the keyboard (SendInput), to whichever window has the focus;
/// messages are dispatched, keyboard ones offered to the main window's documents first, until
/// the release has been taken. Throws std::runtime_error when it is not within a few seconds.
void PressKey(WORD key);

/// Reads a .bmp file's image into a bitmap of the screen's format; null when it is no bitmap.
HBITMAP BitmapFromFile(const std::vector<std::uint8_t>& file);

/// The pixels of bitmap as 32-bit BGRX rows, top row first; empty when it cannot be read.
std::vector<std::uint32_t> PixelsOf(HBITMAP bitmap, SIZE& size);

}  // namespace comhost

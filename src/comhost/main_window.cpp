/*
 * Mirrors an environment's command bar and tool windows in real Win32 windows, and drives them
 * with injected mouse and keyboard input. Attach takes the environment, and each Sync then
 * compares its state with what the window shows, rebuilds or drops what differs and lays
 * everything out again. A click travels the whole way: the input goes into the system queue,
 * PumpUntil dispatches it, the toolbar sends WM_COMMAND, and the window procedure calls the
 * environment and syncs. Teardown goes from the hosted document outwards: site, pane, main window,
 * then the bitmaps the toolbar drew from.
 */
#include "comhost/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "com/document/layout.h"
#include "com/win32_window.h"
#include "comhost/addin_client.h"
#include "platform/error.h"

namespace comhost {

namespace {

constexpr wchar_t kMainClass[] = L"QuireComHostMain";
constexpr wchar_t kPaneClass[] = L"QuireComHostPane";
constexpr wchar_t kAreaClass[] = L"QuireComHostDocumentArea";
constexpr wchar_t kWorkspaceClass[] = L"QuireComHostWorkspace";
// Command ids are this base plus the index in buttons_, so the third button is 102. ToolbarCommand
// and SyncToolbar add the base and OnMessage subtracts it; all of them must agree.
constexpr int kFirstCommand = 100;
// Wide enough for the navigator's strip (4065 twips) and a border, at the usual 96 DPI.
constexpr int kPaneWidthTwips = 4365;

// Converts from the ANSI code page in two calls, the first only counting characters. The length is
// passed explicitly, so no terminator is counted. Empty text returns early because
// MultiByteToWideChar treats a length of 0 as an error.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The environment's own buttons that comctl32's standard images draw.
int StandardImage(const std::string& caption) {
    struct Entry {
        const char* caption;
        int image;
    };
    static constexpr Entry kImages[] = {
        {"Add Standard EXE Project", STD_FILENEW},
        {"Open Project", STD_FILEOPEN},
        {"Save Project", STD_FILESAVE},
        {"Properties Window", STD_PROPERTIES},
    };
    // The whole caption must match, case included. Any other caption gets I_IMAGENONE, which
    // SyncToolbar passes on as a button without a picture.
    for (const auto& entry : kImages)
        if (caption == entry.caption) return entry.image;
    return I_IMAGENONE;
}

void Register(const wchar_t* name, WNDPROC proc, int background) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A window class takes a system colour as its index plus one, so that colour 0 is not mistaken
    // for a null brush: COLOR_BTNFACE, 15, is stored as 16.
    cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
    cls.lpszClassName = name;
    RegisterClassW(&cls);
}

// The one main window: the message loops below offer it keyboard messages first.
MainWindow* gMain = nullptr;

// A keyboard message that a pane takes stops here. Translating it as well would produce a WM_CHAR
// for a key that has already been used.
void Dispatch(MSG& msg) {
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && gMain &&
        gMain->TranslateKey(&msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

// Dispatches messages until done says so or the time is up; true when done.
template <class Done>
bool PumpUntil(Done done, DWORD milliseconds) {
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from 0xFFFFFFF0
    // to 0x10 is 32 ms. The limit is tested only between batches of messages, so a dispatch that
    // runs a modal box may last longer than the limit.
    const DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < milliseconds) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The test sees the message before it is dispatched, because TranslateKey gets a
            // pointer to it and may swallow it. The return waits until after the dispatch, so the
            // handler's work is finished by then.
            const bool last = done(msg);
            Dispatch(msg);
            if (last) {
                // What the click posted (a repaint, a focus change) runs too.
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) Dispatch(msg);
                return true;
            }
        }
        // Sleeps until input arrives, but for 20 ms at most, so that the time limit is still
        // noticed when no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
}

}  // namespace

// ---- Bitmaps ---------------------------------------------------------------------------------

HBITMAP BitmapFromFile(const std::vector<std::uint8_t>& file) {
    // The two headers take 14 + 40 = 54 bytes; anything shorter, or without the BM mark, gives
    // null. An empty face ends here too, which is how a button without a picture passes through
    // SyncToolbar.
    if (file.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || file[0] != 'B' ||
        file[1] != 'M')
        return nullptr;
    BITMAPFILEHEADER header;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.bfOffBits >= file.size()) return nullptr;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(file.data() + sizeof header);
    HDC screen = GetDC(nullptr);
    // The result is in the screen's own format and holds its own copy of the pixels, so the file's
    // bytes may go away afterwards. The caller owns the bitmap and must delete it.
    HBITMAP bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT,
                                    file.data() + header.bfOffBits, info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// Gives one value per pixel, top row first, so pixel (x, y) is at y * size.cx + x. The result is
// empty when there is no bitmap or it cannot be read; callers test for that before they index.
std::vector<std::uint32_t> PixelsOf(HBITMAP bitmap, SIZE& size) {
    BITMAP shape{};
    if (!bitmap || !GetObjectW(bitmap, sizeof shape, &shape)) return {};
    size = {shape.bmWidth, shape.bmHeight};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shape.bmWidth;
    info.bmiHeader.biHeight = -shape.bmHeight;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(shape.bmWidth) *
                                      static_cast<std::size_t>(shape.bmHeight));
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(shape.bmHeight), pixels.data(),
                               &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != shape.bmHeight) return {};
    // The fourth byte of a 32-bit BI_RGB pixel carries no colour and may hold anything. Clearing
    // it lets two pixels be compared by colour alone: 0xFF336699 becomes 0x336699.
    for (auto& p : pixels) p &= 0xFFFFFFu;
    return pixels;
}

// ---- Real clicks ------------------------------------------------------------------------------

void ClickWindowAt(HWND target, POINT point) {
    if (!IsWindowVisible(target)) throw std::runtime_error("the window to click is not shown");
    // The point comes in as client coordinates of the target. From here on it is a screen
    // position, which WindowFromPoint, SetCursorPos and lastPoint all use.
    ClientToScreen(target, &point);
    HWND root = GetAncestor(target, GA_ROOT);
    SetForegroundWindow(root);
    // The point must show the window itself, as a user would see it, or the click would go
    // to whatever covers it.
    if (WindowFromPoint(point) != target)
        throw std::runtime_error("another window covers the point to click");
    // Two clicks at one spot within the double-click time make a double click, which a
    // button may take for something else: each click here is a press of its own, so it
    // waits as long as a user pressing again would.
    static DWORD lastTime = 0;
    // Starts far from the usual screen positions, so that the first click is not taken for a
    // repeat.
    static POINT lastPoint{-1000, -1000};
    const bool again = std::abs(point.x - lastPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                       std::abs(point.y - lastPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
    const DWORD since = GetTickCount() - lastTime;
    // With a double-click time of 500 ms and 200 ms gone since the last click, this waits 500 -
    // 200 + 50 = 350 ms. It pumps messages instead of sleeping, so the windows go on painting.
    if (again && since <= GetDoubleClickTime())
        PumpUntil([](const MSG&) { return false; }, GetDoubleClickTime() - since + 50);
    // The injected events carry no position of their own; the button goes down and up wherever the
    // cursor is, so the cursor must be moved first.
    SetCursorPos(point.x, point.y);
    INPUT input[2]{};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    if (SendInput(2, input, sizeof(INPUT)) != 2)
        throw std::runtime_error("the mouse input was refused");
    // The release runs the click (BN_CLICKED, or the toolbar's WM_COMMAND) inside its
    // dispatch, modal boxes and all: once it is dispatched, the click's work is done.
    const bool handled = PumpUntil(
        [&](const MSG& msg) { return msg.message == WM_LBUTTONUP && msg.hwnd == target; }, 10000);
    // Taken after the click's work, not when the button went down, so time spent in a message box
    // does not shorten the next wait. It is recorded before the throw, so an unhandled click
    // counts as well.
    lastTime = GetTickCount();
    lastPoint = point;
    if (!handled) throw std::runtime_error("the click was not handled");
}

// The key goes to whatever window has the focus; there is no target to check. The wait ends at the
// key's WM_KEYUP in any window of this thread, even one that a pane takes in TranslateKey, since
// PumpUntil tests before it dispatches.
void PressKey(WORD key) {
    INPUT input[2]{};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    if (SendInput(2, input, sizeof(INPUT)) != 2)
        throw std::runtime_error("the key input was refused");
    const bool handled = PumpUntil(
        [&](const MSG& msg) { return msg.message == WM_KEYUP && msg.wParam == key; }, 10000);
    if (!handled) throw std::runtime_error("the key was not handled");
}

void ClickWindow(HWND target) {
    RECT client{};
    GetClientRect(target, &client);
    ClickWindowAt(target, {(client.left + client.right) / 2, (client.top + client.bottom) / 2});
}

// ---- ToolPane ---------------------------------------------------------------------------------

ToolPane::ToolPane(HWND parent, platform::Ref<host::IdeWindow> window)
    : window_(std::move(window)), caption_(Wide(window_->Caption())) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The frame draws the caption strip and starts hidden, while the area below it holds the
    // document. The area is created visible, so it appears and disappears with the frame.
    frame_ = CreateWindowExW(WS_EX_CLIENTEDGE, kPaneClass, caption_.c_str(),
                             WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                             nullptr, instance, this);
    area_ = CreateWindowExW(WS_EX_CONTROLPARENT, kAreaClass, L"",
                            WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, frame_, nullptr,
                            instance, nullptr);
    if (!frame_ || !area_) {
        // The destructor does not run for an object whose constructor throws, so the frame has to
        // be destroyed by hand, here and in the catch below. The area goes with its parent.
        if (frame_) DestroyWindow(frame_);
        throw std::runtime_error("the tool window's pane cannot be made");
    }
    // Without a document object the pane keeps its caption and an empty area, and site_ stays
    // null. That is why the other methods test site_ before they use it.
    if (IUnknown* object = DocumentObject(*window_->Document())) {
        try {
            site_ = std::make_unique<DocumentSite>(area_, object);
            site_->Show(false);  // as the pane starts; Show follows Window.Visible
        } catch (...) {
            DestroyWindow(frame_);
            throw;
        }
    }
}

// A hidden pane takes no keys, so they go on to the next pane or to normal dispatch.
bool ToolPane::TranslateKey(MSG* msg) {
    return site_ && Shown() && site_->TranslateKey(msg);
}

ToolPane::~ToolPane() {
    // The site goes first because its destructor hides and closes a view that lives inside area_.
    // Destroying the frame first would take that window away while the object still uses it.
    site_.reset();
    DestroyWindow(frame_);
}

// Move places the area below this height and Proc paints the caption within it. Both must use the
// same value, or the strip is partly covered or leaves a gap.
int ToolPane::CaptionHeight() {
    return GetSystemMetrics(SM_CYSMCAPTION) + 2;
}

void ToolPane::Show(bool shown) {
    // Remembers what was asked for, which SyncPanes compares with the environment's Visible.
    // IsWindowVisible would also depend on the parent windows.
    shown_ = shown;
    ShowWindow(frame_, shown ? SW_SHOW : SW_HIDE);
    if (site_) site_->Show(shown);
}

// The bounds are in the parent's client coordinates. The area gets what is left below the caption:
// a 290 x 300 client with a 22 pixel caption leaves 290 x 278 at (0, 22). The site is told last,
// when the area has its new size.
void ToolPane::Move(const RECT& bounds) {
    MoveWindow(frame_, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
    RECT client{};
    GetClientRect(frame_, &client);
    MoveWindow(area_, 0, CaptionHeight(), client.right,
               std::max(0L, client.bottom - CaptionHeight()), TRUE);
    if (site_) site_->Resize();
}

LRESULT CALLBACK ToolPane::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* pane = com::WindowOwner<ToolPane>(window, message, lParam);
    if (message == WM_PAINT && pane) {
        // The caption strip, as the IDE draws a docked window's.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT strip{};
        GetClientRect(window, &strip);
        strip.bottom = CaptionHeight();
        FillRect(dc, &strip, GetSysColorBrush(COLOR_ACTIVECAPTION));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        strip.left += 4;
        DrawTextW(dc, pane->caption_.c_str(), -1, &strip,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        // The stock font was only borrowed; the device context must have its own font back before
        // EndPaint.
        SelectObject(dc, old);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// ---- MainWindow -------------------------------------------------------------------------------

MainWindow::MainWindow() {
    // Registers the toolbar and status bar classes, so it must come before the windows made from
    // them.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    Register(kMainClass, Proc, COLOR_BTNFACE);
    Register(kWorkspaceClass, DefWindowProcW, COLOR_APPWORKSPACE);
    Register(kPaneClass, ToolPane::Proc, COLOR_BTNFACE);
    Register(kAreaClass, DefWindowProcW, COLOR_BTNFACE);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    window_ = CreateWindowExW(0, kMainClass, L"Quire COM test host",
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 800, 480, nullptr,
                              nullptr, instance, this);
    if (!window_) throw std::runtime_error("no main window (is there a display?)");
    toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"Standard",
                               WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP, 0,
                               0, 0, 0, window_, nullptr, instance, nullptr);
    status_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                              nullptr, instance, nullptr);
    // Where the IDE shows its designers.
    workspace_ = CreateWindowExW(WS_EX_CLIENTEDGE, kWorkspaceClass, L"", WS_CHILD | WS_VISIBLE, 0,
                                 0, 0, 0, window_, nullptr, instance, nullptr);
    if (!status_ || !workspace_) throw std::runtime_error("no status bar");
    // Shown only after the child windows exist, because showing it brings a WM_SIZE, and Layout
    // then uses the status bar and the workspace.
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    gMain = this;
}

bool MainWindow::TranslateKey(MSG* msg) {
    // Panes are asked in the order they were made, and the first that takes the message ends the
    // search.
    for (const auto& pane : panes_)
        if (pane->TranslateKey(msg)) return true;
    return false;
}

void MainWindow::Pump(DWORD milliseconds) {
    PumpUntil([](const MSG&) { return false; }, milliseconds);
}

MainWindow::~MainWindow() {
    // From here the message loops no longer call into this object. The panes close their documents
    // while their windows still exist, and the faces are deleted last, after the toolbar drawing
    // from them has gone with the main window.
    if (gMain == this) gMain = nullptr;
    panes_.clear();
    if (window_) DestroyWindow(window_);
    for (HBITMAP face : faces_) DeleteObject(face);
}

// With an environment, the controls on the bar at this moment are recorded as its own; whatever
// appears later counts as an add-in's. It must therefore be called before an add-in connects. With
// null, everything taken from the environment is let go.
void MainWindow::Attach(host::Ide* ide) {
    ide_ = ide;
    environments_.clear();
    if (ide_) {
        auto controls = ide_->Vbe()->GetCommandBars()->Item(platform::Variant(2))->Controls();
        for (std::int32_t i = 1; i <= controls->Count(); ++i)
            environments_.push_back(controls->Item(i));
    } else {
        // Panes and buttons hold references to the environment's windows and controls, and a
        // pane's site holds one on the document object. They are dropped here so that none
        // outlives the environment. The null toolbar_ is what Layout and SaveImage test for.
        panes_.clear();
        buttons_.clear();
        if (toolbar_) DestroyWindow(toolbar_);
        toolbar_ = nullptr;
    }
    Sync();
}

// Layout comes last because it needs the toolbar's height and knows which panes are shown only
// after the other two steps.
void MainWindow::Sync() {
    if (!ide_) return;
    SyncToolbar();
    SyncPanes();
    Layout();
}

void MainWindow::SetStatus(const std::string& text) {
    // SendMessageW returns only after the status bar has taken the text, so the temporary string
    // lives long enough. A posted message would carry a dangling pointer.
    SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

void MainWindow::SyncToolbar() {
    auto bar = ide_->Vbe()->GetCommandBars()->Item(platform::Variant(2));
    auto controls = bar->Controls();
    std::vector<ToolbarButton> now;
    for (std::int32_t i = 1; i <= controls->Count(); ++i) {
        ToolbarButton b;
        b.control = controls->Item(i);
        b.caption = b.control->Caption();
        if (auto button = std::dynamic_pointer_cast<host::IdeButton>(b.control))
            b.face = button->Face();
        now.push_back(std::move(b));
    }
    // Compares control identity, caption and face bytes; lists of different length are unequal.
    // The tip is left out because it is derived from the caption.
    const bool same =
        std::equal(now.begin(), now.end(), buttons_.begin(), buttons_.end(),
                   [](const ToolbarButton& a, const ToolbarButton& b) {
                       return a.control == b.control && a.caption == b.caption && a.face == b.face;
                   });
    // Visibility can change without the buttons changing, so it is applied to the existing toolbar
    // without a rebuild.
    if (same && toolbar_) {
        ShowWindow(toolbar_, bar->Visible() ? SW_SHOW : SW_HIDE);
        return;
    }

    // Made again as a whole: the bar changes only when an add-in adds or deletes a button.
    // Images are added only, never removed, so the toolbar is made anew with them.
    if (toolbar_) DestroyWindow(toolbar_);
    for (HBITMAP face : faces_) DeleteObject(face);
    faces_.clear();
    toolbar_ =
        CreateWindowExW(0, TOOLBARCLASSNAMEW, L"Standard",
                        WS_CHILD | TBSTYLE_TOOLTIPS | CCS_TOP | (bar->Visible() ? WS_VISIBLE : 0),
                        0, 0, 0, 0, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The toolbar has to know the size of TBBUTTON before it is given buttons.
    SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    TBADDBITMAP standard{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
    // The index of the first standard image, or -1 on failure. A picture's index is this plus its
    // STD_ value: with 0 here, STD_FILESAVE, 8, is image 8.
    const auto firstStandard =
        SendMessageW(toolbar_, TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&standard));
    buttons_ = std::move(now);
    std::vector<TBBUTTON> tb(buttons_.size());
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto& b = buttons_[i];
        // Kept in buttons_ because the tooltip is later given a pointer to it. The access-key mark
        // is dropped, so "&Open" shows as "Open".
        b.tip = Wide(b.caption);
        std::erase(b.tip, L'&');
        TBBUTTON& t = tb[i];
        t.idCommand = kFirstCommand + static_cast<int>(i);
        t.fsStyle = BTNS_BUTTON;
        t.iString = -1;
        const bool own = IsEnvironments(b.control);
        const int image = own ? StandardImage(b.caption) : I_IMAGENONE;
        t.iBitmap = image == I_IMAGENONE || firstStandard < 0
                        ? I_IMAGENONE
                        : static_cast<int>(firstStandard) + image;
        // A face of the control's own replaces the standard image chosen above. If it cannot be
        // read or added, that choice stands.
        if (HBITMAP face = BitmapFromFile(b.face)) {
            TBADDBITMAP added{nullptr, reinterpret_cast<UINT_PTR>(face)};
            const auto index =
                SendMessageW(toolbar_, TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&added));
            if (index >= 0) {
                t.iBitmap = static_cast<int>(index);
                faces_.push_back(face);  // the toolbar draws from it while it lives
            } else {
                DeleteObject(face);
            }
        }
        // The host has commands for none of the environment's own buttons.
        t.fsState = own ? 0 : TBSTATE_ENABLED;
    }
    SendMessageW(toolbar_, TB_ADDBUTTONSW, tb.size(), reinterpret_cast<LPARAM>(tb.data()));
    SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
}

void MainWindow::SyncPanes() {
    auto windows = ide_->ToolWindows();
    // Panes of closed or vanished windows go first, and erasing one closes its hosted document.
    // The loop below then only adds panes and updates visibility.
    std::erase_if(panes_, [&](const auto& pane) {
        return pane->Window()->Closed() ||
               std::find(windows.begin(), windows.end(), pane->Window()) == windows.end();
    });
    for (const auto& window : windows) {
        auto it = std::find_if(panes_.begin(), panes_.end(),
                               [&](const auto& p) { return p->Window() == window; });
        ToolPane* pane = nullptr;
        if (it == panes_.end()) {
            panes_.push_back(std::make_unique<ToolPane>(window_, window));
            pane = panes_.back().get();
        } else {
            pane = it->get();
        }
        // A new pane starts hidden, so this shows it only when its window is visible, and leaves
        // panes that already agree alone.
        if (pane->Shown() != window->Visible()) pane->Show(window->Visible());
    }
}

void MainWindow::Layout() {
    RECT client{};
    GetClientRect(window_, &client);
    RECT bar{}, status{};
    // Both bars place themselves: TB_AUTOSIZE refits the toolbar to its parent, and WM_SIZE does
    // the same for the status bar. A missing or hidden toolbar leaves its rectangle zero, so the
    // panes start at the top.
    if (toolbar_) SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
    if (toolbar_ && IsWindowVisible(toolbar_)) GetWindowRect(toolbar_, &bar);
    SendMessageW(status_, WM_SIZE, 0, 0);
    GetWindowRect(status_, &status);
    const int top = bar.bottom - bar.top;
    const int bottom = client.bottom - (status.bottom - status.top);
    // Shown panes dock side by side along the right edge, the first outermost.
    int right = client.right;
    // At 1440 twips to the inch and 96 DPI, 4365 twips are 291 pixels. In a client 800 wide the
    // first pane spans 509 to 800, the second 218 to 509, and the workspace keeps 0 to 218. A
    // third would be cut at 0 and leave the workspace no width.
    const int width =
        com::document::TwipsToPixels(kPaneWidthTwips, com::document::ScreenResolution().x);
    for (const auto& pane : panes_) {
        if (!pane->Shown()) continue;
        pane->Move({std::max(0, right - width), top, right, bottom});
        right -= width;
    }
    MoveWindow(workspace_, 0, top, std::max(0, right), std::max(0, bottom - top), TRUE);
}

bool MainWindow::IsEnvironments(const platform::Ref<platform::CommandBarControl>& control) const {
    return std::find(environments_.begin(), environments_.end(), control) != environments_.end();
}

std::vector<platform::Ref<platform::CommandBarControl>> MainWindow::AddInButtons() const {
    std::vector<platform::Ref<platform::CommandBarControl>> out;
    // Reflects the last Sync, in toolbar order, so the back of the result is the rightmost add-in
    // button.
    for (const auto& b : buttons_)
        if (!IsEnvironments(b.control)) out.push_back(b.control);
    return out;
}

std::vector<std::uint32_t> MainWindow::ToolbarImage(
    const platform::Ref<platform::CommandBarControl>& control, SIZE& size) const {
    const int command = ToolbarCommand(control);
    TBBUTTONINFOW button{};
    button.cbSize = sizeof button;
    button.dwMask = TBIF_IMAGE;
    if (command < 0 ||
        SendMessageW(toolbar_, TB_GETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&button)) < 0 ||
        button.iImage < 0)
        return {};
    // Reads the picture back from the toolbar's own image list, so it shows what is drawn and not
    // what the control holds. The list keeps its images in a shared bitmap, and rcImage says which
    // part is this button's. Both the list and the bitmap stay the toolbar's.
    auto* list = reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar_, TB_GETIMAGELIST, 0, 0));
    IMAGEINFO image{};
    if (!list || !ImageList_GetImageInfo(list, button.iImage, &image)) return {};
    SIZE whole{};
    auto pixels = PixelsOf(image.hbmImage, whole);
    if (pixels.empty()) return {};
    size = {image.rcImage.right - image.rcImage.left, image.rcImage.bottom - image.rcImage.top};
    std::vector<std::uint32_t> out;
    for (LONG y = image.rcImage.top; y < image.rcImage.bottom; ++y)
        for (LONG x = image.rcImage.left; x < image.rcImage.right; ++x)
            out.push_back(pixels[static_cast<std::size_t>(y * whole.cx + x)]);
    return out;
}

// Matches by address and gives null when the window has no pane. The pointer is good only until a
// Sync drops the pane or Attach(nullptr) clears them all.
ToolPane* MainWindow::PaneOf(const host::IdeWindow& window) const {
    for (const auto& pane : panes_)
        if (pane->Window().get() == &window) return pane.get();
    return nullptr;
}

int MainWindow::ToolbarCommand(const platform::Ref<platform::CommandBarControl>& control) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].control == control) return kFirstCommand + static_cast<int>(i);
    return -1;
}

// TB_GETRECT answers in the toolbar's client coordinates, which ClickWindowAt expects. The click's
// handler may rebuild the toolbar, so a command id or rectangle fetched before it should not be
// used afterwards.
void MainWindow::ClickToolbarButton(const platform::Ref<platform::CommandBarControl>& control) {
    const int command = ToolbarCommand(control);
    RECT rect{};
    if (command < 0 ||
        !SendMessageW(toolbar_, TB_GETRECT, command, reinterpret_cast<LPARAM>(&rect)))
        throw std::runtime_error("the button is not on the toolbar");
    ClickWindowAt(toolbar_, {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
}

void MainWindow::SaveImage(const std::filesystem::path& file) {
    // The pointer off the window, so that no button shows it hovering, and every window
    // painted before the screen is read.
    SetCursorPos(0, GetSystemMetrics(SM_CYSCREEN) - 1);
    if (toolbar_) SendMessageW(toolbar_, TB_SETHOTITEM, static_cast<WPARAM>(-1), 0);
    RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpUntil([](const MSG&) { return false; }, 200);
    RECT rect{};
    GetWindowRect(window_, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom row first, as a .bmp file keeps them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP shot = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, shot);
    const bool copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // A bitmap should not stay selected in a device context that is being deleted, nor be deleted
    // while selected.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // Rows of a .bmp are padded to a multiple of 4 bytes: 801 pixels take 2403 bytes, stored as
    // 2404, while 800 take exactly 2400.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t size = stride * static_cast<std::size_t>(height);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = static_cast<DWORD>(header.bfOffBits + size);
    std::ofstream out(file, std::ios::binary);
    if (copied && bits) {
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
        out.write(static_cast<const char*>(bits), static_cast<std::streamsize>(size));
    }
    // Deleted only after the write, because bits points into memory that belongs to the bitmap.
    DeleteObject(shot);
    if (!copied || !bits || !out.flush())
        throw std::runtime_error("the window's image cannot be written to " + file.string());
}

LRESULT CALLBACK MainWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = com::WindowOwner<MainWindow>(window, message, lParam);
    // window_ is set only when CreateWindowExW returns. Messages sent during creation therefore go
    // to the default procedure and never reach Layout before the child windows exist.
    if (self && self->window_ == window) return self->OnMessage(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            Layout();
            return 0;
        case WM_ACTIVATE:
            // The focus leaves with the activation (a message box) and comes back to the
            // control that had it, as in a dialog; DefWindowProc would give it to the frame.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                // Only a focus inside this window is remembered; otherwise the earlier one is
                // kept.
                if (focus && IsChild(window_, focus)) lastFocus_ = focus;
                return 0;
            }
            // The remembered window may have been destroyed with its pane since then, so it is
            // checked again. A nonzero high word means the window is minimised, when nothing
            // should get the focus.
            if (lastFocus_ && IsWindow(lastFocus_) && IsChild(window_, lastFocus_) &&
                !HIWORD(wParam)) {
                SetFocus(lastFocus_);
                return 0;
            }
            break;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const auto i = static_cast<std::size_t>(id - kFirstCommand);
            // The sender must be the toolbar itself, and the index is used only after both bounds
            // are checked: an id below 100 would wrap to a huge unsigned value.
            if (reinterpret_cast<HWND>(lParam) == toolbar_ && id >= kFirstCommand &&
                i < buttons_.size() && ide_) {
                // No exception may leave a window procedure.
                try {
                    ide_->Click(buttons_[i].control);
                } catch (const std::exception& error) {
                    failures_.push_back(error.what());
                }
                // Runs after a failed click too, since the handler may have opened a window or
                // changed a button before it threw.
                Sync();
                return 0;
            }
            break;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->code == TTN_GETDISPINFOW) {
                auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lParam);
                // The tooltip reads the text after this returns, so it gets a pointer into
                // buttons_ and not a temporary. An id outside the buttons leaves the text as it
                // was.
                const auto i = static_cast<std::size_t>(header->idFrom - kFirstCommand);
                if (i < buttons_.size())
                    tip->lpszText = const_cast<wchar_t*>(buttons_[i].tip.c_str());
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace comhost

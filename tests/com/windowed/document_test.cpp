// The navigator as an ActiveX document, as a container sees it: created by ProgID through the
// registry, sited in a pane by the test host's DocumentSite, on a real (virtual) display. Run
// by windowed.sh between regsvr32 and regsvr32 /u.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <docobj.h>
#include <ole2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "com/adaptors.h"
#include "com/dispatch.h"
#include "com/unknown.h"
#include "com/win32_window.h"
#include "comhost/document_site.h"
#include "comhost/model_dispatch.h"
#include "host/files/project_document.h"
#include "host/model/designer.h"
#include "platform/vbide.h"

namespace {

using platform::CallKind;
using platform::Variant;

// The nine buttons as the navigator's design gives them: command, left edge in twips, in
// array index order (which is the tab order).
struct ButtonCase {
    // Used twice: as the window text by which a button is looked up, and as the text its tooltip
    // must show.
    const char* command;
    int left;
};
// Index order isn't left-to-right order: entry 7 stands at the left edge, and entry 8 at 1800 lies
// between entries 3 and 4. The index also picks the icon, resource 300 + index, so reordering the
// entries breaks both the picture and the Tab checks.
constexpr ButtonCase kButtons[] = {
    {"First Page", 360},   {"Back One Page", 720},          {"Forward One Page", 1080},
    {"Last Page", 1440},   {"Move Page Towards End", 2280}, {"Move Page Towards Beginning", 2640},
    {"Delete Page", 3000}, {"New Page Before Current", 0},  {"New Page After Current", 1800},
};
// Width and height alike. At 96 dots per inch this is 375 * 96 / 1440 = 25 pixels, while
// neighbours in a group start 360 twips (24 pixels) apart, which gives the overlap.
constexpr int kButtonTwips = 375;

using com::ClassOf;
std::string Text(HWND window) {
    return com::TextOf(window);
}

// The child of parent (at any depth) of that class and text.
struct Search {
    // References, not copies: the strings must outlive the search. Find uses the struct only
    // during its own call, so even temporaries made by its caller live long enough.
    const std::string &cls, &text;
    HWND found = nullptr;
};

// Callback of Find. Returning FALSE ends the enumeration, so the first match is the one kept.
BOOL CALLBACK Match(HWND window, LPARAM l) {
    auto* s = reinterpret_cast<Search*>(l);
    if (ClassOf(window) == s->cls && Text(window) == s->text) s->found = window;
    return s->found == nullptr;
}

// EnumChildWindows descends into grandchildren, which is how the label is found from the view
// although it sits inside the strip. The result is null when nothing matches; callers test for
// that.
HWND Find(HWND parent, const std::string& cls, const std::string& text) {
    Search search{cls, text};
    EnumChildWindows(parent, Match, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The tooltip window whose tools are the view's: a top-level window of this thread.
BOOL CALLBACK MatchTooltips(HWND window, LPARAM l) {
    // first is the view looked for, second receives the tooltip window.
    auto* s = reinterpret_cast<std::pair<HWND, HWND>*>(l);
    TTTOOLINFOA tool{};
    // The structure size without its last, reserved member, which common controls before version 6
    // also accept. A size the control doesn't know makes the query fail.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    if (ClassOf(window) == "tooltips_class32" &&
        SendMessageA(window, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&tool)) &&
        tool.hwnd == s->first)
        s->second = window;
    // Goes on to the end, so with several matches the last one would win. Only tool 0 of each
    // tooltip window is asked for its owner.
    return TRUE;
}

// A tooltip is a popup and not a child of the view, so Find can't reach it. The search by thread
// works because the in-process object makes its windows on the test's own thread.
HWND TooltipsOf(HWND view) {
    std::pair<HWND, HWND> search{view, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), MatchTooltips, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

// One 32-bit value per pixel, so rows need no padding and width * height values hold the picture.
// A positive height means bottom row first, a negative one top row first; IconBits passes the
// former and BlackInButtons the latter.
BITMAPINFOHEADER Header32(LONG width, LONG height) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    return header;
}

// Looks at direct children only, in Z order, unlike Find, and returns the first of the class or
// null.
HWND FindClass(HWND parent, const std::string& cls) {
    HWND found = nullptr;
    for (HWND child = GetWindow(parent, GW_CHILD); child && !found;
         child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == cls) found = child;
    return found;
}

// A window's rectangle in another's client coordinates.
RECT RectIn(HWND window, HWND in) {
    // MapWindowPoints takes the rectangle as two points, and a null source window means screen
    // coordinates, which is what GetWindowRect gives.
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, in, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// There are 1440 twips to the inch. MulDiv rounds to the nearest pixel: 360 twips at 96 dots per
// inch are 24 pixels, 375 are 25.
int Pixels(int twips, int dpi) {
    return MulDiv(twips, dpi, 1440);
}

// Handles what is queued now and returns when the queue is empty; it doesn't wait for messages
// still to come.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// An icon's colour and mask bits, to tell one picture from another.
std::vector<std::uint32_t> IconBits(HICON icon) {
    // GetIconInfo hands out copies of both bitmaps, which the caller has to delete. An unreadable
    // icon gives an empty vector.
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return {};
    std::vector<std::uint32_t> bits;
    HDC dc = GetDC(nullptr);
    for (HBITMAP bitmap : {info.hbmColor, info.hbmMask}) {
        BITMAP b{};
        if (!bitmap || !GetObjectW(bitmap, sizeof b, &b)) continue;
        BITMAPINFO header{};
        header.bmiHeader = Header32(b.bmWidth, b.bmHeight);
        std::vector<std::uint32_t> part(static_cast<std::size_t>(b.bmWidth * b.bmHeight));
        // GetDIBits converts whatever depth the bitmap has to the 32 bits of the header, so colour
        // and mask land in one comparable list.
        GetDIBits(dc, bitmap, 0, static_cast<UINT>(b.bmHeight), part.data(), &header,
                  DIB_RGB_COLORS);
        bits.insert(bits.end(), part.begin(), part.end());
    }
    ReleaseDC(nullptr, dc);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return bits;
}

SIZE IconSize(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return {};
    BITMAP b{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof b, &b);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    // An icon without a colour bitmap keeps two masks stacked in one bitmap, so its height counts
    // double: a 16 x 16 one has a mask 32 high.
    return SIZE{b.bmWidth, info.hbmColor ? b.bmHeight : b.bmHeight / 2};
}

// The class of the test's frame and pane windows.
void RegisterFrameClass() {
    // May be called again: registering a name that exists fails without changing anything, and the
    // result is ignored. The fixture suites and the ATL test all call it.
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    cls.lpszClassName = L"QuireTestFrame";
    RegisterClassW(&cls);
}

// Reads and answers the message boxes of this thread: each one's text once its dialog is up
// (a box without an owner is activated before its text is in), then OK.
class Boxes {
  public:
    // A hook procedure gets no user data, so the instance is reached through the static active_;
    // only one Boxes may live at a time. The hook covers this thread alone.
    Boxes() {
        active_ = this;
        hook_ = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
    }
    ~Boxes() {
        UnhookWindowsHookEx(hook_);
        active_ = nullptr;
    }
    std::vector<std::pair<std::string, std::string>> seen;  // title, text

  private:
    static LRESULT CALLBACK Hook(int code, WPARAM w, LPARAM l) {
        // #32770 is the system's dialog class, which message boxes use; other windows being
        // activated are passed over.
        if (code == HCBT_ACTIVATE && active_ && ClassOf(reinterpret_cast<HWND>(w)) == "#32770") {
            active_->box_ = reinterpret_cast<HWND>(w);
            // A timer without a window is delivered through the thread's message queue, so the
            // message box's own modal loop runs Read while the code that opened the box is still
            // waiting.
            SetTimer(nullptr, 0, 50, Read);
        }
        return CallNextHookEx(nullptr, code, w, l);
    }
    static void CALLBACK Read(HWND, UINT, UINT_PTR timer, DWORD) {
        // Such a timer repeats until killed, and its id is known only from this argument.
        KillTimer(nullptr, timer);
        if (!active_ || !active_->box_) return;
        // Taking the handle out makes each box count once: if it was activated twice, the second
        // timer finds null and leaves at the check above.
        HWND box = std::exchange(active_->box_, nullptr);
        std::string text;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (ClassOf(child) == "Static" && text.empty()) text = Text(child);
        // The text is that of the first Static child that has any; a Static without text is
        // skipped.
        active_->seen.emplace_back(Text(box), text);
        // Posted, not sent, so that Read has returned before the dialog starts to close.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }

    static inline Boxes* active_ = nullptr;
    HHOOK hook_ = nullptr;
    HWND box_ = nullptr;
};

// Builds the whole chain for each test: OLE, a frame with a pane, the object from its ProgID, then
// the site, which supplies the view's window. TearDown takes it apart in the opposite order. The
// fixture holds one reference of its own to the object, so a test may drop the site early and
// still use the object.
class Document : public ::testing::Test {
  protected:
    // WithWizard inherits this, and a derived fixture is a suite of its own, so the calls run once
    // for each of the two suites.
    static void SetUpTestSuite() {
        RegisterFrameClass();
        comhost::InstallModelExports(nullptr);
        com::InstallTypedAdaptors();
    }

    void SetUp() override {
        // S_FALSE would mean the thread was still initialised, that is, an earlier test left its
        // OleInitialize unbalanced.
        ASSERT_EQ(OleInitialize(nullptr), S_OK);
        frame = CreateWindowExW(0, L"QuireTestFrame", L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                0, 640, 240, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        pane = CreateWindowExW(0, L"QuireTestFrame", L"pane", WS_CHILD | WS_VISIBLE, 10, 10, 500,
                               120, frame, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(frame && pane) << GetLastError();
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(L"QuireAddin.docQuire", &clsid), S_OK);
        // An in-process server puts the DLL into the test's process, where tests can find its
        // module, icons and window class.
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        site = std::make_unique<comhost::DocumentSite>(pane, object);
        view = site->View();
        ASSERT_NE(view, nullptr);
        HDC screen = GetDC(nullptr);
        // The expected positions are worked out from the screen's real resolution, so the tests
        // don't depend on 96.
        dpiX = GetDeviceCaps(screen, LOGPIXELSX);
        dpiY = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }

    // The site goes first, while the object and the pane it uses still exist. The DLL can be
    // unloaded only after the last reference is gone, and that has to happen before OLE is shut
    // down. Tests that have already dropped the site or the object left null behind, which is
    // skipped here.
    void TearDown() override {
        site.reset();
        if (object) object->Release();
        if (frame) DestroyWindow(frame);
        Pump();
        CoFreeUnusedLibrariesEx(0, 0);
        OleUninitialize();
    }

    // The pointer comes with a reference the caller must release. A failure is recorded but
    // doesn't stop the test, so callers check for null before using it.
    template <class I>
    I* Query(REFIID iid) {
        I* out = nullptr;
        EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&out)), S_OK);
        return out;
    }

    // A _docQuire member set by name, as the connection class sets it.
    void Set(const char* member, CallKind kind, Variant value) {
        // A fresh reference for each call, given back at the end. The assertion leaves only this
        // helper, not the test that called it.
        IDispatch* dispatch = Query<IDispatch>(IID_IDispatch);
        ASSERT_NE(dispatch, nullptr);
        Variant args[] = {std::move(value)};
        // The kind follows VB's distinction: PropertyLet for a plain value such as Enabled,
        // PropertySet for an object reference such as CurrentWizard, including the empty one that
        // clears it.
        com::CallByName(dispatch, member, kind, args);
        dispatch->Release();
    }

    // Searches anew at each call, so it reflects the windows as they are now; null when the view
    // has no such button.
    HWND Button(int index) { return Find(view, "Button", kButtons[index].command); }

    // Converts both edges rather than position and size, so rounding is that of the edges. Button
    // 1 at 96 dots per inch runs from 720 twips, pixel 48, to 1095 twips, pixel 73.
    RECT Expected(int leftTwips, int topTwips, int widthTwips, int heightTwips) const {
        return RECT{Pixels(leftTwips, dpiX), Pixels(topTwips, dpiY),
                    Pixels(leftTwips + widthTwips, dpiX), Pixels(topTwips + heightTwips, dpiY)};
    }

    // Each is the parent of the next, so destroying the frame takes whatever is left of the others
    // with it.
    HWND frame = nullptr, pane = nullptr, view = nullptr;
    IUnknown* object = nullptr;
    std::unique_ptr<comhost::DocumentSite> site;
    int dpiX = 96, dpiY = 96;
};

// The locals evaluate each argument once and give EqualRect something to point at. A braced RECT
// has commas in it, so it must be passed in parentheses of its own.
#define EXPECT_RECT(actual, expected)                                                              \
    do {                                                                                           \
        const RECT a_ = (actual), e_ = (expected);                                                 \
        EXPECT_TRUE(EqualRect(&a_, &e_)) << "(" << a_.left << "," << a_.top << "," << a_.right     \
                                         << "," << a_.bottom << ") instead of (" << e_.left << "," \
                                         << e_.top << "," << e_.right << "," << e_.bottom << ")";  \
    } while (0)

TEST_F(Document, TheViewFillsThePaneWithNineIconButtonsWhereTheirTwipsSay) {
    EXPECT_EQ(GetParent(view), pane);
    EXPECT_TRUE(IsWindowVisible(view));
    RECT paneRect{};
    GetClientRect(pane, &paneRect);
    EXPECT_RECT(RectIn(view, pane), paneRect);

    // This handle adds no reference to the DLL, so it doesn't keep it loaded.
    HMODULE dll = GetModuleHandleW(L"QuireAdd.dll");
    ASSERT_NE(dll, nullptr);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(kButtons[i].command);
        HWND button = Button(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(GetParent(button), view);
        EXPECT_RECT(RectIn(button, view),
                    Expected(kButtons[i].left, 0, kButtonTwips, kButtonTwips));
        const LONG style = GetWindowLongW(button, GWL_STYLE);
        EXPECT_TRUE(style & BS_ICON);
        EXPECT_TRUE(style & WS_TABSTOP);
        // The button type is a number in the low bits, not a flag, and BS_PUSHBUTTON is 0; it can
        // be tested only by masking and comparing.
        EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
        // The picture is the component's own icon of that index, at 16 x 16.
        auto icon = reinterpret_cast<HICON>(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0));
        // This icon belongs to the button and is only looked at. The one loaded below without
        // LR_SHARED is the test's own, hence DestroyIcon.
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(IconSize(icon).cx, 16);
        EXPECT_EQ(IconSize(icon).cy, 16);
        auto own = static_cast<HICON>(
            LoadImageW(dll, MAKEINTRESOURCEW(300 + i), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(IconBits(icon), IconBits(own));
        DestroyIcon(own);
    }
    // At the usual resolution the buttons are 25 pixels square and overlap by one.
    if (dpiX == 96) {
        // Button 7 covers pixels 0 to 24, its right edge being exclusive, and button 0 starts at
        // 24: they share one column.
        EXPECT_EQ(RectIn(Button(0), view).left, 24);
        EXPECT_EQ(RectIn(Button(7), view).right, 25);
    }
}

TEST_F(Document, TheStripHoldsTheLabelAndEveryButtonHasItsTooltip) {
    HWND strip = FindClass(view, TOOLBARCLASSNAMEA);
    ASSERT_NE(strip, nullptr);
    // The strip's size is also the document's extent, 271 x 42 pixels at 96 dots per inch.
    EXPECT_RECT(RectIn(strip, view), Expected(0, 0, 4065, 630));
    HWND label = Find(strip, "Static", "Page 1");
    ASSERT_NE(label, nullptr) << "the label is inside the strip and reads Page 1";
    // At its design place; a text wider than its design width widens it, on one line.
    const RECT design = Expected(3480, 0, 510, 195), at = RectIn(label, view);
    EXPECT_EQ(at.left, design.left);
    EXPECT_EQ(at.top, design.top);
    EXPECT_EQ(at.bottom, design.bottom);
    EXPECT_GE(at.right, design.right);
    EXPECT_EQ(GetWindowLongW(label, GWL_STYLE) & SS_TYPEMASK, SS_LEFTNOWORDWRAP);
    HDC dc = GetDC(label);
    // A fresh device context has the system font selected; the text must be measured in the font
    // the label draws with.
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE text{};
    GetTextExtentPoint32A(dc, "Page 1", 6, &text);
    ReleaseDC(label, dc);
    EXPECT_GE(at.right - at.left, text.cx) << "the whole text shows";

    // The buttons stand in front of the strip: a point of a button is the button's.
    RECT first = RectIn(Button(0), view);
    // Five pixels in keeps the point clear of the column that button 0 shares with its neighbour.
    POINT inside{first.left + 5, first.top + 5};
    // Only invisible windows are skipped. The buttons of a new document are disabled and must
    // still be found.
    EXPECT_EQ(ChildWindowFromPointEx(view, inside, CWP_SKIPINVISIBLE), Button(0));

    HWND tips = TooltipsOf(view);
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 9);
    for (int i = 0; i < 9; ++i) {
        char text[80] = {};
        TTTOOLINFOA tool{};
        tool.cbSize = TTTOOLINFOA_V2_SIZE;
        tool.hwnd = view;
        // A tool is identified by its owner window and its id together, and here the id is the
        // button's handle. Both must be filled in or the tooltip finds no such tool.
        tool.uId = reinterpret_cast<UINT_PTR>(Button(i));
        tool.lpszText = text;
        SendMessageA(tips, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
        EXPECT_STREQ(text, kButtons[i].command);
    }
}

// The example's wizard, open in the design host and handed to the document as the connection
// class hands it: through CurrentWizard, an IDispatch of the host's VBControl.
class WithWizard : public Document {
  protected:
    void SetUp() override {
        Document::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        project = host::files::ProjectDocument::Open(std::string(QUIRE_SOURCE_DIR) +
                                                     "/examples/wizard/Wizard.vbp");
        for (auto& component : project->Components()) {
            // Components without a form have no designer to walk. Next returns null at the end of
            // the controls, and wizard keeps its own reference to the control found.
            if (!component.form) continue;
            auto walk = component.form->GetDesigner()->Controls()->NewEnum();
            while (auto control = walk->Next())
                if (control->ProgId() == "VellumWizardControl.FolioCtl") wizard = control;
        }
        ASSERT_NE(wizard, nullptr);
        Set("CurrentWizard", CallKind::PropertySet,
            Variant(platform::Ref<platform::Object>(wizard)));
    }
    void TearDown() override {
        // The document lets go of the wizard first, then the fixture does, and the project is
        // closed last, after the object that was working on its control has gone.
        Set("CurrentWizard", CallKind::PropertySet, Variant(platform::Ref<platform::Object>()));
        wizard.reset();
        Document::TearDown();
        project.reset();
    }

    // Reads the page from the control itself, counted from 0, so tests can compare what the
    // document shows with what really happened.
    std::int32_t ActivePage() {
        return wizard->GetProperties()->Item("ActivePage")->Value().ToLong();
    }

    std::unique_ptr<host::files::ProjectDocument> project;
    platform::Ref<platform::VBControl> wizard;
};

TEST_F(Document, ButtonsAreEnabledAndDisabledAsTheDocumentSays) {
    // Buttons are checked in all three states: as created, after True and after False, so that a
    // setter which only ever enables would be caught.
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(IsWindowEnabled(Button(i)))
            << "a new document disables " << kButtons[i].command;
    Set("Enabled", CallKind::PropertyLet, Variant(true));
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(IsWindowEnabled(Button(i))) << kButtons[i].command;
    Set("Enabled", CallKind::PropertyLet, Variant(false));
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(IsWindowEnabled(Button(i))) << kButtons[i].command;
    EXPECT_NE(Find(view, "Static", "Page 1"), nullptr) << "Enabled leaves the label alone";
}

TEST_F(WithWizard, AClickOnAButtonRunsTheCommandAndTheLabelFollows) {
    // No box is expected here. Should one appear, it is answered and recorded, and the test fails
    // at its end instead of hanging.
    Boxes boxes;
    HWND label = Find(view, "Static", "Page 1");
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(IsWindowEnabled(Button(2))) << "a wizard enables the buttons";
    // From the first of the example's three pages.
    const struct {
        int button;
        std::int32_t page;
    } presses[] = {{2, 1}, {3, 2}, {2, 2}, {1, 1}, {0, 0}, {1, 0}};
    // Pages go 0, then 1, 2, stay at 2 past the end, 1, 0, and stay at 0 before the start. The
    // label shows the same zero-based number, such as Page 2 for the last page.
    for (const auto& press : presses) {
        SCOPED_TRACE(kButtons[press.button].command);
        // Sent rather than posted, so the page and the label can be checked straight afterwards
        // without pumping messages.
        SendMessageW(Button(press.button), BM_CLICK, 0, 0);
        EXPECT_EQ(ActivePage(), press.page);
        EXPECT_EQ(Text(label), "Page " + std::to_string(press.page));
    }
    EXPECT_TRUE(boxes.seen.empty());
}

// A double click is two presses, as two clicks on a VB button are: the buttons notify their
// focus, and such a button reports its second press as a double click instead of a click.
TEST_F(WithWizard, ADoubleClickPressesTwice) {
    HWND forward = Button(2);
    RECT r;
    GetClientRect(forward, &r);
    // Client coordinates inside the button: a release outside it would not count as a click.
    const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
    // The sequence Windows delivers for a double click, in which the second press arrives as
    // WM_LBUTTONDBLCLK in place of a second WM_LBUTTONDOWN.
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        SendMessageW(forward, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, centre);
    Pump();
    EXPECT_EQ(ActivePage(), 2) << "Forward One Page, twice from the first page";
}

TEST_F(Document, AClickWithoutAWizardEndsInTheDocumentsErrorReport) {
    // Needed for the test to finish: the click below doesn't return until the message box is
    // closed, and it is Boxes that presses OK.
    Boxes boxes;
    // The focus first: coming in, it would disable the buttons again (no wizard to probe).
    SetFocus(view);
    Set("Enabled", CallKind::PropertyLet, Variant(true));
    SendMessageW(Button(3), BM_CLICK, 0, 0);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].first, "QuireAddin");
    // rfind with start 0 can match only at the beginning, so this asks for a prefix. Error 91 is
    // VB's error for an object variable that isn't set.
    EXPECT_EQ(boxes.seen[0].second.rfind("Error 91:", 0), 0u) << boxes.seen[0].second;
    EXPECT_NE(Find(view, "Static", "Page 1"), nullptr) << "an error leaves the label";
}

// The focus coming into the view runs UserDocument_EnterFocus, which probes the current wizard
// and enables the buttons exactly when the probe works.
TEST_F(Document, TheFocusEnteringTheViewProbesTheWizard) {
    // The buttons start enabled so that the failed probe makes a visible difference. Parking the
    // focus on the frame makes the next SetFocus a real entry into the view.
    Set("Enabled", CallKind::PropertyLet, Variant(true));
    SetFocus(frame);
    Pump();
    SetFocus(view);
    Pump();
    EXPECT_FALSE(IsWindowEnabled(Button(0))) << "no wizard: the probe fails";
    HWND focus = GetFocus();
    EXPECT_TRUE(focus == view || IsChild(view, focus));
}

TEST_F(WithWizard, TheFocusEnteringTheViewEnablesTheButtonsForALiveWizard) {
    // The reverse of the test without a wizard: starting disabled, only a probe that works can
    // enable the buttons.
    Set("Enabled", CallKind::PropertyLet, Variant(false));
    SetFocus(frame);
    Pump();
    SetFocus(view);
    Pump();
    EXPECT_TRUE(IsWindowEnabled(Button(0)));
    EXPECT_EQ(GetFocus(), Button(0)) << "the focus goes on to the first button in tab order";
}

TEST_F(WithWizard, TabMovesBetweenTheButtonsInTheirIndexOrderAndEnterPresses) {
    SetFocus(Button(0));
    Pump();
    // Nine steps go once round. From button 6 the focus moves to 7, the leftmost one, which shows
    // that the index decides and not the position.
    for (int i = 1; i <= 9; ++i) {
        const int expected = i % 9;  // past the last button, back to the first
        // Built by hand and given straight to the site, as a container offers keys before
        // dispatching them. The last argument carries a repeat count of 1 and the key's scan code.
        MSG msg{GetFocus(), WM_KEYDOWN, VK_TAB, 0x000f0001, 0, {}};
        EXPECT_TRUE(site->TranslateKey(&msg)) << "the UI-active view takes Tab";
        Pump();
        EXPECT_EQ(GetFocus(), Button(expected)) << "after " << kButtons[(i - 1) % 9].command;
    }
    // Enter presses the button with the focus.
    SetFocus(Button(2));
    MSG enter{Button(2), WM_KEYDOWN, VK_RETURN, 0x001c0001, 0, {}};
    EXPECT_TRUE(site->TranslateKey(&enter));
    Pump();
    EXPECT_EQ(ActivePage(), 1) << "Forward One Page was pressed";
    // Any other key is the container's to translate and dispatch.
    MSG other{GetFocus(), WM_KEYDOWN, 'S', 0x001f0001, 0, {}};
    // False tells the container to handle the key itself, and the focus must not have moved.
    EXPECT_FALSE(site->TranslateKey(&other));
    EXPECT_EQ(GetFocus(), Button(2));
}

TEST_F(Document, ShowHideAndResizeFollowTheHost) {
    site->Show(false);
    EXPECT_FALSE(IsWindowVisible(view));
    EXPECT_FALSE(IsWindowVisible(pane));
    site->Show(true);
    EXPECT_TRUE(IsWindowVisible(view));
    EXPECT_EQ(site->View(), view) << "hiding keeps the view";
    // The pane's window procedure is DefWindowProcW, which tells the view nothing of the new size;
    // the Resize that follows passes it on.
    MoveWindow(pane, 0, 0, 300, 80, TRUE);
    site->Resize();
    EXPECT_RECT(RectIn(view, pane), (RECT{0, 0, 300, 80}));
    // The controls keep their places.
    EXPECT_RECT(RectIn(Button(0), view), Expected(360, 0, kButtonTwips, kButtonTwips));

    IOleObject* ole = Query<IOleObject>(IID_IOleObject);
    ASSERT_NE(ole, nullptr);
    // Goes to the object directly, past the site, as another container might.
    EXPECT_EQ(ole->DoVerb(OLEIVERB_HIDE, nullptr, nullptr, 0, pane, nullptr), S_OK);
    EXPECT_FALSE(IsWindowVisible(view));
    ole->Release();
}

TEST_F(Document, TheObjectReportsItsRegisteredStatusClassAndExtent) {
    IOleObject* ole = Query<IOleObject>(IID_IOleObject);
    ASSERT_NE(ole, nullptr);
    CLSID clsid{}, user{};
    CLSIDFromProgID(L"QuireAddin.docQuire", &clsid);
    DWORD status = 0, registered = 0;
    EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(OleRegGetMiscStatus(clsid, DVASPECT_CONTENT, &registered), S_OK);
    EXPECT_EQ(status, registered);
    // The registry and the object are compared with each other and with a fixed value, so a change
    // made to both alike is noticed too.
    EXPECT_EQ(status, 0x20191u);
    EXPECT_EQ(ole->GetUserClassID(&user), S_OK);
    EXPECT_TRUE(IsEqualCLSID(user, clsid));
    IOleClientSite* client = nullptr;
    EXPECT_EQ(ole->GetClientSite(&client), S_OK);
    EXPECT_NE(client, nullptr) << "the container's site";
    // GetClientSite hands out a reference, which has to be given back.
    if (client) client->Release();

    // The strip's 4065 x 630 twips, in HIMETRIC, from both the object and its drawing.
    SIZEL extent{};
    EXPECT_EQ(ole->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    // HIMETRIC has 2540 units to the inch: 4065 twips become 7170 units, and 630 become 1111.
    EXPECT_EQ(extent.cx, MulDiv(4065, 2540, 1440));
    EXPECT_EQ(extent.cy, MulDiv(630, 2540, 1440));
    IViewObject2* drawing = Query<IViewObject2>(IID_IViewObject2);
    ASSERT_NE(drawing, nullptr);
    SIZEL drawn{};
    EXPECT_EQ(drawing->GetExtent(DVASPECT_CONTENT, -1, nullptr, &drawn), S_OK);
    EXPECT_EQ(drawn.cx, extent.cx);
    EXPECT_EQ(drawn.cy, extent.cy);
    // Only the content aspect has an extent. This reuses extent, so it has to come after the
    // comparisons with it.
    EXPECT_EQ(ole->GetExtent(DVASPECT_ICON, &extent), DV_E_DVASPECT);
    drawing->Release();

    // One document, one view: the one the container holds.
    IOleDocument* document = Query<IOleDocument>(IID_IOleDocument);
    ASSERT_NE(document, nullptr);
    IEnumOleDocumentViews* views = nullptr;
    IOleDocumentView* only = nullptr;
    // With a single view, EnumViews may return it directly through the second pointer instead of
    // through an enumerator, and that is the form required here.
    EXPECT_EQ(document->EnumViews(&views, &only), S_OK);
    ASSERT_NE(only, nullptr);
    HWND window = nullptr;
    IOleWindow* ow = nullptr;
    ASSERT_EQ(only->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ow)), S_OK);
    ow->GetWindow(&window);
    // The view is recognised by its window, the same one the site reported when the fixture was
    // set up.
    EXPECT_EQ(window, view);
    IOleDocumentView* second = nullptr;
    EXPECT_EQ(document->CreateView(nullptr, nullptr, 0, &second), E_FAIL)
        << "its one view is taken";
    ow->Release();
    only->Release();
    document->Release();
    ole->Release();
}

// Draws into a white bitmap of the document's size at the screen's resolution and counts the
// black pixels (the glyphs are black) in the middle of each button.
std::vector<int> BlackInButtons(IViewObject2* drawing, int dpiX, int dpiY) {
    const int width = MulDiv(4065, dpiX, 1440), height = MulDiv(630, dpiY, 1440);
    BITMAPINFO info{};
    // The negative height puts the top row first, so pixel (x, y) is simply at y * width + x
    // below.
    info.bmiHeader = Header32(width, -height);
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECTL bounds{0, 0, width, height};
    EXPECT_EQ(drawing->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr,
                            nullptr, 0),
              S_OK);
    // GDI may hold drawing calls back in a batch; they must be carried out before the bitmap's
    // memory is read directly.
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    std::vector<int> black;
    for (const auto& button : kButtons) {
        const int left = MulDiv(button.left, dpiX, 1440), size = MulDiv(kButtonTwips, dpiX, 1440);
        int count = 0;
        // A 16 x 16 square, the icon's size, round the button's centre. At 96 dots per inch button
        // 1 starts at 48 and is 25 wide, so x runs from 52 to 67 and y from 4 to 19. The mask in
        // the test drops the unused top byte of each pixel.
        for (int y = size / 2 - 8; y < size / 2 + 8; ++y)
            for (int x = left + size / 2 - 8; x < left + size / 2 + 8; ++x)
                if ((pixels[y * width + x] & 0xffffff) == 0) ++count;
        black.push_back(count);
    }
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return black;
}

TEST_F(Document, TheDrawingShowsTheGlyphsOfEnabledButtonsOnly) {
    IViewObject2* drawing = Query<IViewObject2>(IID_IViewObject2);
    ASSERT_NE(drawing, nullptr);
    // The count is of pure black only, so grey glyphs give exactly 0, and the same squares must
    // fill once the buttons are enabled.
    for (int count : BlackInButtons(drawing, dpiX, dpiY))
        EXPECT_EQ(count, 0) << "disabled buttons are drawn grey";
    Set("Enabled", CallKind::PropertyLet, Variant(true));
    const auto black = BlackInButtons(drawing, dpiX, dpiY);
    for (std::size_t i = 0; i < black.size(); ++i)
        EXPECT_GT(black[i], 8) << kButtons[i].command << " shows its black glyph";
    HDC dc = CreateCompatibleDC(nullptr);
    RECTL bounds{0, 0, 10, 10};
    EXPECT_EQ(drawing->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr,
                            nullptr, 0),
              DV_E_DVASPECT);
    // The rectangle to draw into is required: a null one is refused with an error code.
    EXPECT_EQ(drawing->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, nullptr, nullptr,
                            nullptr, 0),
              E_INVALIDARG);
    DeleteDC(dc);
    drawing->Release();
}

TEST_F(Document, AdviseSinksHearOfChangesAndOfTheClose) {
    // Counts notifications. The test keeps its own reference until the last line, so the counters
    // can still be read after the object has let go of the sink.
    struct Sink : com::Object<IAdviseSink> {
        int views = 0;
        void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override {}
        void STDMETHODCALLTYPE OnViewChange(DWORD aspect, LONG) override {
            if (aspect == DVASPECT_CONTENT) ++views;
        }
        void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
        void STDMETHODCALLTYPE OnSave() override {}
        void STDMETHODCALLTYPE OnClose() override { ++closes; }
        int closes = 0;
    };
    auto* sink = new Sink;
    IViewObject2* drawing = Query<IViewObject2>(IID_IViewObject2);
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->SetAdvise(DVASPECT_CONTENT, 0, sink), S_OK);
    Set("Enabled", CallKind::PropertyLet, Variant(true));
    EXPECT_EQ(sink->views, 1);
    Set("Enabled", CallKind::PropertyLet, Variant(true));
    EXPECT_EQ(sink->views, 1) << "no change, no news";
    // A null sink ends the view connection, so the change that follows must leave the count at 1.
    EXPECT_EQ(drawing->SetAdvise(DVASPECT_CONTENT, 0, nullptr), S_OK);
    Set("Enabled", CallKind::PropertyLet, Variant(false));
    EXPECT_EQ(sink->views, 1);
    drawing->Release();

    // The object's own sinks hear of its closing, which the site does when it goes.
    IOleObject* ole = Query<IOleObject>(IID_IOleObject);
    ASSERT_NE(ole, nullptr);
    DWORD cookie = 0;
    // A connection separate from the one made by SetAdvise: this one reports closing and is ended
    // by its cookie.
    EXPECT_EQ(ole->Advise(sink, &cookie), S_OK);
    // The sink has to be connected before this and disconnected after it, or the close would go
    // unheard. The reference in ole keeps the object alive for the Unadvise.
    site.reset();
    EXPECT_EQ(sink->closes, 1);
    EXPECT_EQ(ole->Unadvise(cookie), S_OK);
    ole->Release();
    sink->Release();
}

IStream* StreamOf(const void* bytes, ULONG size) {
    IStream* stream = nullptr;
    // TRUE lets the stream free its memory with its last reference, which belongs to the caller.
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    ULONG written = 0;
    if (size) stream->Write(bytes, size, &written);
    LARGE_INTEGER start{};
    // Writing leaves the position at the end; a reader has to find it at the start. With size 0
    // the stream is simply empty.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

TEST_F(Document, SavedStateLoadsIntoANewObjectAndForeignStreamsAreRefused) {
    IPersistStreamInit* persist = Query<IPersistStreamInit>(IID_IPersistStreamInit);
    ASSERT_NE(persist, nullptr);
    EXPECT_EQ(persist->InitNew(), E_UNEXPECTED) << "the site has initialised it";
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    IStream* saved = StreamOf(nullptr, 0);
    ASSERT_EQ(persist->Save(saved, TRUE), S_OK);
    ULARGE_INTEGER max{}, end{};
    EXPECT_EQ(persist->GetSizeMax(&max), S_OK);
    LARGE_INTEGER zero{};
    // Moving by 0 from the current position changes nothing but reports where the stream stands,
    // which after Save is the number of bytes written.
    saved->Seek(zero, STREAM_SEEK_CUR, &end);
    EXPECT_EQ(end.QuadPart, max.QuadPart) << "GetSizeMax is what Save writes";
    EXPECT_GT(end.QuadPart, 0u);
    // Back to the start, since this same stream is the first one loaded below.
    saved->Seek(zero, STREAM_SEEK_SET, nullptr);
    CLSID clsid{}, own{};
    CLSIDFromProgID(L"QuireAddin.docQuire", &clsid);
    EXPECT_EQ(persist->GetClassID(&own), S_OK);
    EXPECT_TRUE(IsEqualCLSID(own, clsid));
    persist->Release();

    const char foreign[] = "not a document of this class";
    // Each entry holds a reference to its stream, released at the end of its turn in the loop.
    struct Case {
        const char* what;
        IStream* stream;
        HRESULT load;
    } cases[] = {
        {"its own save", saved, S_OK},
        {"another format", StreamOf(foreign, sizeof foreign), STG_E_OLDFORMAT},
        {"an empty stream", StreamOf(nullptr, 0), STG_E_OLDFORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each stream: Load is for one not yet initialised, and the fixture's
        // object already is.
        IPersistStreamInit* fresh = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStreamInit,
                                   reinterpret_cast<void**>(&fresh)),
                  S_OK);
        EXPECT_EQ(fresh->Load(c.stream), c.load);
        if (c.load == S_OK) {
            EXPECT_EQ(fresh->InitNew(), E_UNEXPECTED) << "loaded is initialised";
        }
        fresh->Release();
        c.stream->Release();
    }
}

// Everything the object made goes with it: the view's window, its window class (a DLL's
// class outlives the DLL unless it is unregistered), and the DLL itself.
TEST_F(Document, ClosingAndReleasingLeavesNothingAndTheDllUnloads) {
    HMODULE dll = GetModuleHandleW(L"QuireAdd.dll");
    ASSERT_NE(dll, nullptr);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    // The class is registered under the DLL's own instance, so it is looked up with that handle.
    EXPECT_TRUE(GetClassInfoExW(dll, L"QuireDocumentView", &cls));
    // Taken now because the search by owner needs the view to exist; after the site has gone only
    // the handles are left to ask about.
    HWND oldView = view, tips = TooltipsOf(view);
    ASSERT_NE(tips, nullptr);
    site.reset();
    EXPECT_FALSE(IsWindow(oldView));
    EXPECT_FALSE(IsWindow(tips));
    // The fixture's reference must be the last one. A count above 0 would also keep the DLL loaded
    // and fail the checks below.
    EXPECT_EQ(object->Release(), 0u) << "the site gave back every reference it took";
    // Stops TearDown from releasing the object a second time.
    object = nullptr;
    Pump();
    // A delay of 0 asks for the DLL to be unloaded at once instead of after the usual waiting
    // time.
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_EQ(GetModuleHandleW(L"QuireAdd.dll"), nullptr);
    // With the DLL gone, dll is just a number, used here as the key under which the class was
    // registered.
    EXPECT_FALSE(GetClassInfoExW(dll, L"QuireDocumentView", &cls));
}

}  // namespace

// A container that knows nothing of OLE documents: Wine's ATL control host, which creates the
// object from its ProgID and activates it in place through its IOleInPlaceSite alone.
TEST(ControlContainer, HostsTheDocumentInPlaceAndLetsItGo) {
    // There is no fixture here, so the test sets up OLE and the frame class itself and can also
    // run alone.
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    HMODULE atl = LoadLibraryW(L"atl.dll");
    ASSERT_NE(atl, nullptr);
    auto init = reinterpret_cast<BOOL(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
    ASSERT_NE(init, nullptr);
    // Registers the AtlAxWin window class, so it must succeed before the host window is created.
    ASSERT_TRUE(init());
    RegisterFrameClass();
    HWND frame =
        CreateWindowExW(0, L"QuireTestFrame", L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640,
                        240, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The window text isn't a caption: the class reads it as the ProgID of the control to create.
    HWND host = CreateWindowExW(0, L"AtlAxWin", L"QuireAddin.docQuire", WS_CHILD | WS_VISIBLE, 10,
                                10, 400, 100, frame, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host, nullptr);
    Pump();
    HWND view = FindWindowExW(host, nullptr, L"QuireDocumentView", nullptr);
    ASSERT_NE(view, nullptr) << "activated in place in the host's window";
    EXPECT_TRUE(IsWindowVisible(view));
    for (const auto& button : kButtons) EXPECT_NE(Find(view, "Button", button.command), nullptr);
    RECT hostRect{};
    GetClientRect(host, &hostRect);
    RECT at{};
    GetWindowRect(view, &at);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&at), 2);
    EXPECT_TRUE(EqualRect(&at, &hostRect)) << "the rectangle the site gave";
    // Unlike the pane of the other tests, the host passes its new size on by itself, so nothing
    // else is called.
    MoveWindow(host, 0, 0, 300, 60, TRUE);
    Pump();
    // Left in screen coordinates, since only width and height are compared.
    GetWindowRect(view, &at);
    EXPECT_EQ(at.right - at.left, 300) << "the site's new rectangle";
    EXPECT_EQ(at.bottom - at.top, 60);

    // Takes the host window with it, and the host gives up the object; otherwise the DLL could not
    // be unloaded below.
    DestroyWindow(frame);
    Pump();
    EXPECT_FALSE(IsWindow(view));
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_EQ(GetModuleHandleW(L"QuireAdd.dll"), nullptr);
    // Only now, when no window of a class served by this library is left.
    FreeLibrary(atl);
    OleUninitialize();
}

/*
 * Paints a document's visible controls into a device context the caller supplies and reports their
 * natural size. Draw reads the controls afresh on each call, maps twips to the bounds and paints
 * in two passes, fetching button pictures through a cache that lives as long as the object.
 * Changed reports to the single sink that SetAdvise stores, under the aspects and flags stored
 * with it.
 */
#include "com/document/drawing.h"

#include "com/document/layout.h"

namespace com::document {

SIZEL NaturalExtent(const platform::UserDocument& document) {
    const SIZE twips = ExtentInTwips(document.Controls());
    // An inch is 1440 twips or 2540 HIMETRIC units, so 2880 twips become 5080.
    return SIZEL{MulDiv(twips.cx, 2540, 1440), MulDiv(twips.cy, 2540, 1440)};
}

Drawing::Drawing(IUnknown* owner, platform::UserDocument& document, IconSource icons)
    : Part(owner), document_(document), icons_(std::move(icons)) {}

// The cache owns its icons; entries for controls without a picture hold null and are skipped.
Drawing::~Drawing() {
    for (const auto& icon : iconCache_)
        if (icon.icon) DestroyIcon(icon.icon);
}

void Drawing::Changed() {
    if (sink_ && (aspects_ & DVASPECT_CONTENT)) sink_->OnViewChange(DVASPECT_CONTENT, -1);
    // With ADVF_ONLYONCE the sink is released here, even when the call came from SetAdvise for
    // ADVF_PRIMEFIRST.
    if (sink_ && (flags_ & ADVF_ONLYONCE)) sink_.Reset();
}

HICON Drawing::IconOf(const platform::ControlView& control) {
    for (const auto& icon : iconCache_)
        if (icon.name == control.name && icon.index == control.index) return icon.icon;
    HICON icon = icons_ ? icons_(control) : nullptr;
    // A null result is cached too, so the source is asked only once for each name and index.
    iconCache_.push_back({control.name, control.index, icon});
    return icon;
}

HRESULT Drawing::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds,
                      LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!dc || !bounds) return E_INVALIDARG;
    const auto controls = document_.Controls();
    const SIZE extent = ExtentInTwips(controls);
    // Nothing to show counts as success, and the divisions in place never see a zero extent.
    if (extent.cx <= 0 || extent.cy <= 0) return S_OK;
    const LONG width = bounds->right - bounds->left, height = bounds->bottom - bounds->top;
    // Document twips to the bounds, edge by edge as the window converts them.
    auto place = [&](const platform::ControlView& c) {
        // Edges are converted, not widths, so neighbours stay flush: at 100 pixels for 1000 twips,
        // a control at 15 and 15 wide spans pixels 2 to 3, and one starting at 30 begins at 3. A
        // separately rounded width would end at 4.
        return RECT{bounds->left + MulDiv(c.left, width, extent.cx),
                    bounds->top + MulDiv(c.top, height, extent.cy),
                    bounds->left + MulDiv(c.left + c.width, width, extent.cx),
                    bounds->top + MulDiv(c.top + c.height, height, extent.cy)};
    };
    const Resolution screen = ScreenResolution();

    // The caller's font, text colour and background mode come back with RestoreDC, so no path
    // between the two may return.
    const int saved = SaveDC(dc);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    // Back to front: containers and strips first, buttons over them, as the window stacks them.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : controls) {
            if (!c.visible) continue;
            const bool button = c.kind == platform::ControlKind::CommandButton;
            if ((pass == 1) != button) continue;
            RECT r = place(c);
            switch (c.kind) {
                case platform::ControlKind::Toolbar:
                    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
                    break;
                case platform::ControlKind::Label:
                    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
                    DrawTextA(dc, c.caption.c_str(), static_cast<int>(c.caption.size()), &r,
                              DT_LEFT | DT_TOP | DT_NOPREFIX | DT_SINGLELINE);
                    break;
                case platform::ControlKind::CommandButton: {
                    DrawFrameControl(dc, &r, DFC_BUTTON,
                                     DFCS_BUTTONPUSH | (c.enabled ? 0 : DFCS_INACTIVE));
                    HICON icon = c.graphical ? IconOf(c) : nullptr;
                    if (!icon) break;
                    // The picture keeps its size relative to the button's size on the screen.
                    const int onScreen = TwipsToPixels(c.width, screen.x);
                    // A button 480 twips wide is 32 pixels at 96 dpi; drawn 64 wide, its icon
                    // becomes 16 * 64 / 32 = 32 pixels. A width that rounds to zero pixels falls
                    // back to 16.
                    const int size = onScreen > 0 ? MulDiv(16, r.right - r.left, onScreen) : 16;
                    const int x = (r.left + r.right - size) / 2, y = (r.top + r.bottom - size) / 2;
                    if (c.enabled)
                        DrawIconEx(dc, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
                    else
                        DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y,
                                   size, size, DST_ICON | DSS_DISABLED);
                    break;
                }
            }
        }
    }
    RestoreDC(dc, saved);
    return S_OK;
}

HRESULT Drawing::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colours) {
    if (!colours) return E_POINTER;
    *colours = nullptr;
    return S_FALSE;  // system colours only: no palette to ask for
}

HRESULT Drawing::Freeze(DWORD, LONG, void*, DWORD*) {
    return E_NOTIMPL;
}

// Freeze never hands out a key, so none can match here.
HRESULT Drawing::Unfreeze(DWORD) {
    return OLE_E_NOCONNECTION;
}

HRESULT Drawing::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    sink_ = Ptr<IAdviseSink>(sink);
    aspects_ = aspects;
    flags_ = flags;
    // Comes after the three fields are stored, because Changed reads them.
    if (sink_ && (flags & ADVF_PRIMEFIRST)) Changed();
    return S_OK;
}

// Each out pointer may be null when the caller does not want that value.
HRESULT Drawing::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    if (aspects) *aspects = aspects_;
    if (flags) *flags = flags_;
    if (sink) *sink = sink_.CopyOut();
    return S_OK;
}

// Computed from the controls on each call, independent of any size given to Embedding::SetExtent.
HRESULT Drawing::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    *size = NaturalExtent(document_);
    return S_OK;
}

}  // namespace com::document

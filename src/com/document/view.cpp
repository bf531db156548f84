#include "com/document/view.h"

namespace com::document {

View::View(IUnknown* owner, platform::UserDocument& document, IconSource icons)
    : Part(owner), window_(document, std::move(icons)) {
    // Focus that comes into the window by a click or by Tab makes the view the container's
    // active object, as the container expects of an in-place object taking the keyboard.
    window_.onFocusIn = [this] {
        if (inPlaceActive_ && !uiActive_) ActivateUI();
    };
}

View::~View() {
    InPlaceDeactivate();
}

HRESULT View::ActivateInPlace() {
    if (inPlaceActive_) return S_OK;
    if (!site_) return E_UNEXPECTED;
    if (site_->CanInPlaceActivate() != S_OK) return E_FAIL;
    HRESULT hr = site_->OnInPlaceActivate();
    if (FAILED(hr)) return hr;
    HWND parent = nullptr;
    RECT position{}, clip{};
    OLEINPLACEFRAMEINFO frameInfo{};
    frameInfo.cb = sizeof(frameInfo);
    hr = site_->GetWindow(&parent);
    if (SUCCEEDED(hr))
        hr = site_->GetWindowContext(frame_.Put(), uiWindow_.Put(), &position, &clip, &frameInfo);
    if (SUCCEEDED(hr)) {
        // A document container gives the rectangle by SetRect, before or after; a control
        // container gives it here.
        if (!hasRect_) rect_ = position;
        hasRect_ = true;
        if (!window_.Create(parent, rect_)) hr = HRESULT_FROM_WIN32(GetLastError());
    }
    if (FAILED(hr)) {
        frame_.Reset();
        uiWindow_.Reset();
        site_->OnInPlaceDeactivate();
        return hr;
    }
    inPlaceActive_ = true;
    return S_OK;
}

HRESULT View::ActivateUI() {
    HRESULT hr = ActivateInPlace();
    if (FAILED(hr)) return hr;
    if (!uiActive_) {
        uiActive_ = true;  // first: the focus taken below comes back here through onFocusIn
        site_->OnUIActivate();
        SetActiveObject(true);
        // No menus and no tools: the frame keeps its own.
        if (frame_) frame_->SetBorderSpace(nullptr);
    }
    window_.Show(true);
    HWND focus = GetFocus();
    if (focus != window_.Handle() && !IsChild(window_.Handle(), focus)) SetFocus(window_.Handle());
    return S_OK;
}

void View::SetActiveObject(bool active) {
    IOleInPlaceActiveObject* object =
        active ? static_cast<IOleInPlaceActiveObject*>(this) : nullptr;
    LPCOLESTR name = active ? L"QuireAddin" : nullptr;
    if (frame_) frame_->SetActiveObject(object, name);
    if (uiWindow_ && static_cast<IOleInPlaceUIWindow*>(frame_.Get()) != uiWindow_.Get())
        uiWindow_->SetActiveObject(object, name);
}

// -- IOleDocumentView ------------------------------------------------------------------------

HRESULT View::SetInPlaceSite(IOleInPlaceSite* site) {
    if (site == site_.Get()) return S_OK;
    InPlaceDeactivate();
    site_ = Ptr<IOleInPlaceSite>(site);
    return S_OK;
}

HRESULT View::GetInPlaceSite(IOleInPlaceSite** site) {
    if (!site) return E_POINTER;
    *site = site_.CopyOut();
    return S_OK;
}

HRESULT View::GetDocument(IUnknown** document) {
    if (!document) return E_POINTER;
    *document = Ptr<IUnknown>(Owner()).Detach();
    return S_OK;
}

HRESULT View::SetRect(LPRECT rect) {
    if (!rect) return E_INVALIDARG;
    rect_ = *rect;
    hasRect_ = true;
    window_.Move(rect_);
    return S_OK;
}

HRESULT View::GetRect(LPRECT rect) {
    if (!rect) return E_POINTER;
    *rect = rect_;
    return S_OK;
}

HRESULT View::SetRectComplex(LPRECT, LPRECT, LPRECT, LPRECT) {
    return E_NOTIMPL;  // no scroll bars of its own
}

HRESULT View::Show(BOOL show) {
    if (show) {
        HRESULT hr = ActivateInPlace();
        if (FAILED(hr)) return hr;
        window_.Show(true);
        return S_OK;
    }
    UIDeactivate();
    window_.Show(false);
    return S_OK;
}

HRESULT View::UIActivate(BOOL activate) {
    return activate ? ActivateUI() : UIDeactivate();
}

HRESULT View::Open() {
    return E_NOTIMPL;  // no window of its own outside a container
}

HRESULT View::CloseView(DWORD) {
    Show(FALSE);
    return SetInPlaceSite(nullptr);
}

HRESULT View::SaveViewState(LPSTREAM) {
    return E_NOTIMPL;  // no view state: no scrolling, no zoom
}

HRESULT View::ApplyViewState(LPSTREAM) {
    return E_NOTIMPL;
}

HRESULT View::Clone(IOleInPlaceSite*, IOleDocumentView** view) {
    if (view) *view = nullptr;
    return E_NOTIMPL;  // one view only
}

// -- IOleWindow --------------------------------------------------------------------------------

HRESULT View::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = window_.Handle();
    return *window ? S_OK : E_FAIL;
}

HRESULT View::ContextSensitiveHelp(BOOL) {
    return E_NOTIMPL;
}

// -- IOleInPlaceObject -------------------------------------------------------------------------

HRESULT View::InPlaceDeactivate() {
    if (!inPlaceActive_) return S_OK;
    UIDeactivate();
    inPlaceActive_ = false;
    window_.Destroy();
    frame_.Reset();
    uiWindow_.Reset();
    if (site_) site_->OnInPlaceDeactivate();
    return S_OK;
}

HRESULT View::UIDeactivate() {
    if (!uiActive_) return S_OK;
    uiActive_ = false;
    SetActiveObject(false);
    if (site_) site_->OnUIDeactivate(FALSE);
    return S_OK;
}

HRESULT View::SetObjectRects(LPCRECT position, LPCRECT) {
    if (!position) return E_INVALIDARG;
    rect_ = *position;
    hasRect_ = true;
    window_.Move(rect_);
    return S_OK;
}

HRESULT View::ReactivateAndUndo() {
    return INPLACE_E_NOTUNDOABLE;
}

// -- IOleInPlaceActiveObject -------------------------------------------------------------------

HRESULT View::TranslateAccelerator(LPMSG msg) {
    return window_.TranslateKey(msg) ? S_OK : S_FALSE;
}

HRESULT View::OnFrameWindowActivate(BOOL) {
    return S_OK;
}

HRESULT View::OnDocWindowActivate(BOOL) {
    return S_OK;
}

HRESULT View::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) {
    return S_OK;  // no tools on the frame's border
}

HRESULT View::EnableModeless(BOOL) {
    return S_OK;
}

// -- IOleDocument ------------------------------------------------------------------------------

HRESULT Views::CreateView(IOleInPlaceSite* site, IStream*, DWORD reserved,
                          IOleDocumentView** view) {
    if (!view) return E_POINTER;
    *view = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    // The one view, free again once its container has closed it.
    if (view_.HasSite()) return E_FAIL;
    if (site) view_.SetInPlaceSite(site);
    return view_.Find(IID_IOleDocumentView, reinterpret_cast<void**>(view));
}

HRESULT Views::GetDocMiscStatus(DWORD* status) {
    if (!status) return E_POINTER;
    // Lives in a container only, and has no file of its own.
    *status = DOCMISC_CANTOPENEDIT | DOCMISC_NOFILESUPPORT;
    return S_OK;
}

HRESULT Views::EnumViews(IEnumOleDocumentViews** views, IOleDocumentView** view) {
    if (!views || !view) return E_POINTER;
    *views = nullptr;
    return view_.Find(IID_IOleDocumentView, reinterpret_cast<void**>(view));
}

}  // namespace com::document

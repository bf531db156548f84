/*
 * Hosts one OLE object inside a pane window, either as a document object with a view or as an
 * ordinary in-place object. Start gives the object its client site and tells it to show; the
 * object may then call back into that site, and whether ActivateMe leaves a view decides if later
 * calls go to view_ or inPlace_. Either way the object is sized to the pane's client area. Site
 * and object can hold references to each other, so Stop breaks that ring explicitly, on
 * destruction as well as after a failed start.
 */
#include "comhost/document_site.h"

#include <docobj.h>
#include <ole2.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "com/ptr.h"
#include "com/unknown.h"

namespace comhost {

namespace {

// The step completes the sentence: Fail("InitNew", E_FAIL) reads "the document object failed
// InitNew: HRESULT 0x80004005". Longer text is cut to fit the buffer.
[[noreturn]] void Fail(const char* step, HRESULT hr) {
    char text[160];
    std::snprintf(text, sizeof text, "the document object failed %s: HRESULT 0x%08lX", step,
                  static_cast<unsigned long>(hr));
    throw std::runtime_error(text);
}

// Client coordinates start at 0,0, so right and bottom are the width and height. If the call
// fails, the rectangle stays all zero.
RECT ClientRect(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}

// The frame: the pane's top-level window. It has no menus, tools or status bar to share; it
// keeps the UI-active object, whose keyboard messages the host's loop hands over.
class Frame : public com::Object<IOleInPlaceFrame, com::Via<IOleInPlaceUIWindow, IOleInPlaceFrame>,
                                 com::Via<IOleWindow, IOleInPlaceFrame>> {
  public:
    explicit Frame(HWND pane) : pane_(pane) {}
    IOleInPlaceActiveObject* Active() const noexcept { return active_.Get(); }

    // Looks the root window up on each call, so the answer stays right if the pane is moved under
    // another parent.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = GetAncestor(pane_, GA_ROOT);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override {
        return INPLACE_E_NOTOOLSPACE;
    }
    // Accepts a request for no space, given as null or as four zeros, and refuses the rest: a top
    // width of 24 gets INPLACE_E_NOTOOLSPACE.
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS widths) override {
        const bool none = !widths || (widths->left == 0 && widths->top == 0 && widths->right == 0 &&
                                      widths->bottom == 0);
        return none ? S_OK : INPLACE_E_NOTOOLSPACE;
    }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
        active_ = com::Ptr<IOleInPlaceActiveObject>(object);
        return S_OK;
    }
    // Zero widths tell the object that the frame put no menu groups of its own into the shared
    // menu.
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS widths) override {
        if (widths)
            for (LONG& width : widths->width) width = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE says the frame did not use the key, so the object can go on handling it.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  private:
    HWND pane_;
    com::Ptr<IOleInPlaceActiveObject> active_;
};

}  // namespace

// The client site, in-place site and document site of the one object in the pane.
class DocumentSite::Sites : public com::Object<IOleClientSite, IOleInPlaceSite, IOleDocumentSite,
                                               com::Via<IOleWindow, IOleInPlaceSite>> {
  public:
    Sites(HWND pane, IUnknown* object)
        : pane_(pane), frame_(com::Ptr<Frame>::Adopt(new Frame(pane))), object_(object) {}
    // Repeating Stop is harmless: each pointer is tested before use and reset afterwards.
    ~Sites() override { Stop(); }

    void Start() {
        if (!object_) Fail("to be given", E_POINTER);
        HRESULT hr = object_->QueryInterface(IID_IOleObject, ole_.PutVoid());
        if (FAILED(hr)) Fail("to answer IOleObject", hr);
        // Objects that set OLEMISC_SETCLIENTSITEFIRST need their site before InitNew, the others
        // get it after. misc starts at 0, so an object that reports nothing takes the second path.
        DWORD misc = 0;
        ole_->GetMiscStatus(DVASPECT_CONTENT, &misc);
        const bool siteFirst = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
        if (siteFirst && FAILED(hr = ole_->SetClientSite(this))) Fail("SetClientSite", hr);
        if (auto persist = com::Query<IPersistStreamInit>(object_)) {
            hr = persist->InitNew();
            if (FAILED(hr)) Fail("InitNew", hr);
        }
        if (!siteFirst && FAILED(hr = ole_->SetClientSite(this))) Fail("SetClientSite", hr);
        ole_->SetHostNames(L"Quire", nullptr);
        RECT rect = ClientRect(pane_);
        // A document object calls ActivateMe from inside this verb, so view_ must be read after it
        // returns, not before.
        hr = ole_->DoVerb(OLEIVERB_SHOW, nullptr, this, 0, pane_, &rect);
        if (FAILED(hr)) Fail("to show (OLEIVERB_SHOW)", hr);
        if (!view_) {
            // No document: an in-place object that activated itself through this site.
            hr = object_->QueryInterface(IID_IOleInPlaceObject, inPlace_.PutVoid());
            if (FAILED(hr)) Fail("to answer IOleInPlaceObject", hr);
        }
    }

    // Safe at any point of Start: undoes what was done.
    void Stop() {
        // The view is deactivated, hidden and closed before it loses its site, and all of this
        // comes before the object itself is closed below.
        if (view_) {
            view_->UIActivate(FALSE);
            view_->Show(FALSE);
            view_->CloseView(0);
            view_->SetInPlaceSite(nullptr);
            view_.Reset();
        }
        if (inPlace_) {
            inPlace_->InPlaceDeactivate();
            inPlace_.Reset();
        }
        if (ole_) {
            ole_->Close(OLECLOSE_NOSAVE);
            // Makes the object let go of this site; without it the two could keep each other
            // alive.
            ole_->SetClientSite(nullptr);
            ole_.Reset();
        }
        // The frame may still hold the active object, which would outlast the releases above.
        frame_->SetActiveObject(nullptr, nullptr);
        object_.Reset();
    }

    // Also reached from OnPosRectChange, whose requested rectangle is dropped in favour of the
    // pane's. For an in-place object the position and clip rectangles are the same, so nothing
    // inside the pane is clipped away.
    void Resize() {
        RECT rect = ClientRect(pane_);
        if (view_) view_->SetRect(&rect);
        if (inPlace_) inPlace_->SetObjectRects(&rect, &rect);
    }

    // The pane is shown before the object and hidden after it, so the object is not asked to
    // appear inside a hidden parent.
    void Show(bool visible) {
        if (visible) ShowWindow(pane_, SW_SHOW);
        if (view_) view_->Show(visible);
        if (inPlace_ && ole_) {
            RECT rect = ClientRect(pane_);
            ole_->DoVerb(visible ? OLEIVERB_SHOW : OLEIVERB_HIDE, nullptr, this, 0, pane_, &rect);
        }
        if (!visible) ShowWindow(pane_, SW_HIDE);
    }

    // The cast gives both branches the common type IUnknown*. The result is null when the object
    // offers no IOleWindow or reports no window.
    HWND View() const {
        IUnknown* from = view_ ? static_cast<IUnknown*>(view_.Get()) : inPlace_.Get();
        auto window = com::Query<IOleWindow>(from);
        HWND handle = nullptr;
        if (window) window->GetWindow(&handle);
        return handle;
    }

    IUnknown* Object() const noexcept { return object_.Get(); }

    // True means the active object used the key and the host should not process it further. With
    // no active object, or any answer but S_OK, the message stays with the host.
    bool TranslateKey(MSG* msg) {
        IOleInPlaceActiveObject* active = frame_->Active();
        return active && active->TranslateAccelerator(msg) == S_OK;
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
        if (moniker) *moniker = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
        if (container) *container = nullptr;
        return E_NOINTERFACE;  // one object: no container to enumerate
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = pane_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    // All five out pointers are required. The caller receives its own reference to the frame, and
    // hwndFrame is the same root window that Frame::GetWindow reports.
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                               LPRECT position, LPRECT clip,
                                               LPOLEINPLACEFRAMEINFO info) override {
        if (!frame || !doc || !position || !clip || !info) return E_POINTER;
        *frame = frame_.CopyOut();
        *doc = nullptr;  // the frame is the document window too
        *position = *clip = ClientRect(pane_);
        info->fMDIApp = FALSE;
        info->hwndFrame = GetAncestor(pane_, GA_ROOT);
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override {
        return inPlace_ ? inPlace_->UIDeactivate() : S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override {
        Resize();  // the pane decides: the object fills it
        return S_OK;
    }

    // IOleDocumentSite
    HRESULT STDMETHODCALLTYPE ActivateMe(IOleDocumentView* view) override {
        HRESULT hr = S_OK;
        if (view) {
            view_ = com::Ptr<IOleDocumentView>(view);
            hr = view_->SetInPlaceSite(this);
        } else {
            com::Ptr<IOleDocument> document;
            hr = object_->QueryInterface(IID_IOleDocument, document.PutVoid());
            if (SUCCEEDED(hr)) hr = document->CreateView(this, nullptr, 0, view_.Put());
        }
        // Clearing view_ lets Start fall back to the in-place path if the verb still succeeds.
        if (FAILED(hr)) {
            view_.Reset();
            return hr;
        }
        RECT rect = ClientRect(pane_);
        if (SUCCEEDED(hr)) hr = view_->SetRect(&rect);
        if (SUCCEEDED(hr)) hr = view_->Show(TRUE);
        return hr;
    }

  private:
    HWND pane_;
    com::Ptr<Frame> frame_;
    com::Ptr<IUnknown> object_;
    com::Ptr<IOleObject> ole_;
    com::Ptr<IOleDocumentView> view_;
    com::Ptr<IOleInPlaceObject> inPlace_;
};

DocumentSite::DocumentSite(HWND pane, IUnknown* object)
    : sites_(com::Ptr<Sites>::Adopt(new Sites(pane, object))) {
    // A constructor that throws does not run its own destructor, so Stop must be called here to
    // undo a partial start.
    try {
        sites_->Start();
    } catch (...) {
        sites_->Stop();
        throw;
    }
}

// Releasing sites_ alone might not destroy it, because the object can hold references too; Stop
// makes the object give them up first.
DocumentSite::~DocumentSite() {
    sites_->Stop();
}

void DocumentSite::Resize() {
    sites_->Resize();
}

void DocumentSite::Show(bool visible) {
    sites_->Show(visible);
}

HWND DocumentSite::View() const {
    return sites_->View();
}

IUnknown* DocumentSite::Object() const {
    return sites_->Object();
}

bool DocumentSite::TranslateKey(MSG* msg) {
    return sites_->TranslateKey(msg);
}

}  // namespace comhost

#pragma once
// The document's one view, activated in place in a container's window: IOleDocumentView for a
// document container, IOleInPlaceObject and IOleInPlaceActiveObject for the in-place
// protocol (both IOleWindow, answered through the first). And IOleDocument, which hands the
// view out.
//
// States: inactive (no window) -> in-place active (the window exists in the site's window,
// shown or hidden) -> UI active (the container's frame knows this as its active object, and
// keyboard messages come to TranslateAccelerator). Deactivation walks back the same way and
// tells the site at each step.
#include <docobj.h>
#include <ole2.h>

#include "com/document/document_window.h"
#include "com/ptr.h"
#include "com/unknown.h"

namespace com::document {

class View : public Part<IOleDocumentView, IOleInPlaceObject, IOleInPlaceActiveObject,
                         Via<IOleWindow, IOleInPlaceObject>> {
  public:
    View(IUnknown* owner, platform::UserDocument& document, IconSource icons);
    ~View();

    /// Goes in-place active in the site's window (no-op when it is): E_UNEXPECTED without a
    /// site, E_FAIL when the site refuses.
    HRESULT ActivateInPlace();
    /// Becomes the container's active object and takes the focus.
    HRESULT ActivateUI();
    bool HasSite() const noexcept { return static_cast<bool>(site_); }
    /// The document's controls changed: the window follows.
    void Refresh() { window_.Refresh(); }

    // IOleDocumentView
    HRESULT STDMETHODCALLTYPE SetInPlaceSite(IOleInPlaceSite* site) override;
    HRESULT STDMETHODCALLTYPE GetInPlaceSite(IOleInPlaceSite** site) override;
    HRESULT STDMETHODCALLTYPE GetDocument(IUnknown** document) override;
    HRESULT STDMETHODCALLTYPE SetRect(LPRECT rect) override;
    HRESULT STDMETHODCALLTYPE GetRect(LPRECT rect) override;
    HRESULT STDMETHODCALLTYPE SetRectComplex(LPRECT view, LPRECT hScroll, LPRECT vScroll,
                                             LPRECT sizeBox) override;
    HRESULT STDMETHODCALLTYPE Show(BOOL show) override;
    HRESULT STDMETHODCALLTYPE UIActivate(BOOL activate) override;
    HRESULT STDMETHODCALLTYPE Open() override;
    HRESULT STDMETHODCALLTYPE CloseView(DWORD reserved) override;
    HRESULT STDMETHODCALLTYPE SaveViewState(LPSTREAM stream) override;
    HRESULT STDMETHODCALLTYPE ApplyViewState(LPSTREAM stream) override;
    HRESULT STDMETHODCALLTYPE Clone(IOleInPlaceSite* site, IOleDocumentView** view) override;

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override;

    // IOleInPlaceObject
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
    HRESULT STDMETHODCALLTYPE UIDeactivate() override;
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override;
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override;

    // IOleInPlaceActiveObject
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg) override;
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL activate) override;
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL activate) override;
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window,
                                           BOOL frameWindow) override;
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) override;

  private:
    void SetActiveObject(bool active);

    DocumentWindow window_;
    Ptr<IOleInPlaceSite> site_;
    Ptr<IOleInPlaceFrame> frame_;
    Ptr<IOleInPlaceUIWindow> uiWindow_;
    RECT rect_{};
    bool hasRect_ = false;
    bool inPlaceActive_ = false;
    bool uiActive_ = false;
};

/// IOleDocument: the document has one view, which CreateView and EnumViews hand out.
class Views : public Part<IOleDocument> {
  public:
    Views(IUnknown* owner, View& view) : Part(owner), view_(view) {}

    HRESULT STDMETHODCALLTYPE CreateView(IOleInPlaceSite* site, IStream* state, DWORD reserved,
                                         IOleDocumentView** view) override;
    HRESULT STDMETHODCALLTYPE GetDocMiscStatus(DWORD* status) override;
    HRESULT STDMETHODCALLTYPE EnumViews(IEnumOleDocumentViews** views,
                                        IOleDocumentView** view) override;

  private:
    View& view_;
};

}  // namespace com::document

#include "com/document/embedding.h"

namespace com::document {

Embedding::Embedding(IUnknown* owner, View& view, const CLSID& clsid, DWORD miscStatus,
                     std::function<SIZEL()> naturalExtent)
    : Part(owner),
      view_(view),
      clsid_(clsid),
      miscStatus_(miscStatus),
      naturalExtent_(std::move(naturalExtent)) {}

Embedding::~Embedding() = default;

HRESULT Embedding::SetClientSite(IOleClientSite* site) {
    site_ = Ptr<IOleClientSite>(site);
    return S_OK;
}

HRESULT Embedding::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = site_.CopyOut();
    return S_OK;
}

HRESULT Embedding::SetHostNames(LPCOLESTR, LPCOLESTR) {
    return S_OK;  // it opens no window of its own to show them in
}

HRESULT Embedding::Close(DWORD) {
    // Nothing to save: the document keeps no data of its own (see IPersistStreamInit).
    view_.CloseView(0);
    if (advise_) advise_->SendOnClose();
    return S_OK;
}

HRESULT Embedding::SetMoniker(DWORD, IMoniker*) {
    return E_NOTIMPL;  // cannot be linked to
}

HRESULT Embedding::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT Embedding::InitFromData(IDataObject*, BOOL, DWORD) {
    return E_NOTIMPL;
}

HRESULT Embedding::GetClipboardData(DWORD, IDataObject** data) {
    if (data) *data = nullptr;
    return E_NOTIMPL;
}

HRESULT Embedding::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND,
                          LPCRECT position) {
    switch (verb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_UIACTIVATE:
        case OLEIVERB_INPLACEACTIVATE:
            return Activate(verb, activeSite ? activeSite : site_.Get(), position);
        case OLEIVERB_HIDE:
            return view_.Show(FALSE);
        case OLEIVERB_OPEN:
        case OLEIVERB_DISCARDUNDOSTATE:
            return E_NOTIMPL;  // no window outside the container, no undo
        default:
            // A verb of the class's own that the registry does not list: the primary one, as OLE
            // asks of unknown positive verbs.
            if (verb > 0) {
                HRESULT hr =
                    Activate(OLEIVERB_PRIMARY, activeSite ? activeSite : site_.Get(), position);
                return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
            }
            return E_NOTIMPL;
    }
}

HRESULT Embedding::Activate(LONG verb, IOleClientSite* site, LPCRECT position) {
    if (!site) return E_UNEXPECTED;
    if (!view_.HasSite()) {
        // The container makes the view (IOleDocument::CreateView), sites, sizes and shows it.
        if (auto documentSite = Query<IOleDocumentSite>(site))
            return documentSite->ActivateMe(nullptr);
        auto inPlaceSite = Query<IOleInPlaceSite>(site);
        if (!inPlaceSite) return E_NOINTERFACE;
        view_.SetInPlaceSite(inPlaceSite.Get());
    }
    if (position) view_.SetObjectRects(position, position);
    // Shown in place without the focus; the view becomes UI active when the focus comes in.
    if (verb == OLEIVERB_INPLACEACTIVATE || verb == OLEIVERB_SHOW) return view_.Show(TRUE);
    return view_.UIActivate(TRUE);
}

HRESULT Embedding::EnumVerbs(IEnumOLEVERB** verbs) {
    return OleRegEnumVerbs(clsid_, verbs);
}

HRESULT Embedding::Update() {
    return S_OK;
}

HRESULT Embedding::IsUpToDate() {
    return S_OK;
}

HRESULT Embedding::GetUserClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT Embedding::GetUserType(DWORD form, LPOLESTR* type) {
    return OleRegGetUserType(clsid_, form, type);
}

HRESULT Embedding::SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_INVALIDARG;
    // The controls keep their places whatever the size (recompose on resize means: redraw).
    extent_ = *size;
    extentSet_ = true;
    return S_OK;
}

HRESULT Embedding::GetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    *size = extentSet_ ? extent_ : naturalExtent_();
    return S_OK;
}

HRESULT Embedding::Advise(IAdviseSink* sink, DWORD* cookie) {
    if (!advise_) {
        HRESULT hr = CreateOleAdviseHolder(advise_.Put());
        if (FAILED(hr)) return hr;
    }
    return advise_->Advise(sink, cookie);
}

HRESULT Embedding::Unadvise(DWORD cookie) {
    return advise_ ? advise_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

HRESULT Embedding::EnumAdvise(IEnumSTATDATA** advise) {
    if (!advise) return E_POINTER;
    *advise = nullptr;
    return advise_ ? advise_->EnumAdvise(advise) : S_OK;
}

HRESULT Embedding::GetMiscStatus(DWORD aspect, DWORD* status) {
    if (!status) return E_POINTER;
    *status = aspect == DVASPECT_CONTENT ? miscStatus_ : 0;
    return S_OK;
}

HRESULT Embedding::SetColorScheme(LOGPALETTE*) {
    return E_NOTIMPL;
}

}  // namespace com::document

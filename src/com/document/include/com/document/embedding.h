#pragma once
// IOleObject: the document as an object embedded in a container. It keeps the client site and
// the advise sinks, answers the class's registered verbs, user type and miscellaneous status,
// reports its extent, and activates its view for the verbs that show it: through the site's
// IOleDocumentSite when the container is a document container (it then asks IOleDocument for
// the view), else in place through the site's IOleInPlaceSite, as a control container expects.
#include <ole2.h>

#include <functional>

#include "com/document/view.h"
#include "com/ptr.h"
#include "com/unknown.h"

namespace com::document {

class Embedding : public Part<IOleObject> {
  public:
    /// naturalExtent gives the document's size in HIMETRIC, read when asked for.
    Embedding(IUnknown* owner, View& view, const CLSID& clsid, DWORD miscStatus,
              std::function<SIZEL()> naturalExtent);
    ~Embedding();

    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
    HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) override;
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) override;
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation,
                                           DWORD reserved) override;
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) override;
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index,
                                     HWND parent, LPCRECT position) override;
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
    HRESULT STDMETHODCALLTYPE Update() override;
    HRESULT STDMETHODCALLTYPE IsUpToDate() override;
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* type) override;
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) override;
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) override;

  private:
    HRESULT Activate(LONG verb, IOleClientSite* site, LPCRECT position);

    View& view_;
    CLSID clsid_;
    DWORD miscStatus_;
    std::function<SIZEL()> naturalExtent_;
    Ptr<IOleClientSite> site_;
    Ptr<IOleAdviseHolder> advise_;
    SIZEL extent_{};
    bool extentSet_ = false;
};

}  // namespace com::document

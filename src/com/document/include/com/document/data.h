#pragma once
// IDataObject: the document as data, for a container that pastes, drags or caches it. It
// renders its content aspect as a picture, the drawing of IViewObject2 at its natural size:
// an enhanced metafile (CF_ENHMETAFILE) and, for older containers, a Windows metafile
// (CF_METAFILEPICT). Data advise sinks hear of every change of what it shows.
#include <ole2.h>

#include "com/document/drawing.h"
#include "com/ptr.h"
#include "com/unknown.h"

namespace com::document {

class Data : public Part<IDataObject> {
  public:
    Data(IUnknown* owner, IViewObject2& drawing) : Part(owner), drawing_(drawing) {}

    /// What the document shows changed: the data advise sinks are told.
    void Changed();

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                      DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advise) override;

    /// The formats GetData renders, in the order of preference.
    static constexpr CLIPFORMAT kFormats[] = {CF_ENHMETAFILE, CF_METAFILEPICT};

  private:
    HENHMETAFILE Render(SIZEL& himetric);

    IViewObject2& drawing_;
    Ptr<IDataAdviseHolder> advise_;
};

}  // namespace com::document

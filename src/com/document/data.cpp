/*
 * Offers the picture of drawing_ to OLE clients as a metafile, in the formats of Data::kFormats. A
 * request passes through Check first; GetData then has Render play the drawing into a new enhanced
 * metafile, which it hands over as it is or converts to a Windows metafile. Nothing is cached, so
 * each GetData draws afresh. Sinks are kept in advise_, a holder that exists only once DAdvise or
 * EnumDAdvise has needed it, and Changed notifies them through it.
 */
#include "com/document/data.h"

#include <vector>

namespace com::document {

namespace {

TYMED MediumOf(CLIPFORMAT format) {
    return format == CF_ENHMETAFILE ? TYMED_ENHMF : TYMED_MFPICT;
}

// The formats, one after the other.
class Formats : public Object<IEnumFORMATETC> {
  public:
    explicit Formats(ULONG position = 0) : position_(position) {}
    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
        // fetched may be null only for a single format, where the return value alone tells whether
        // one came.
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG got = 0;
        for (; got < count && position_ < std::size(Data::kFormats); ++got, ++position_) {
            const CLIPFORMAT format = Data::kFormats[position_];
            out[got] = FORMATETC{format, nullptr, DVASPECT_CONTENT, -1,
                                 static_cast<DWORD>(MediumOf(format))};
        }
        if (fetched) *fetched = got;
        // With one format left, a request for three fills one, sets fetched to 1 and returns
        // S_FALSE.
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        const ULONG total = std::size(Data::kFormats);
        const bool all = position_ + count <= total;
        // Skipping more than is left stops at the end, so a following Next gives nothing.
        position_ = all ? position_ + count : total;
        return all ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override {
        if (!out) return E_POINTER;
        *out = new Formats(position_);
        return S_OK;
    }

  private:
    // Index of the next format to give; a clone starts from the same index and then moves
    // independently.
    ULONG position_;
};

HRESULT Check(const FORMATETC* format) {
    if (!format) return E_INVALIDARG;
    if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (format->lindex != -1) return DV_E_LINDEX;
    // tymed is a mask of the media the caller accepts: TYMED_ENHMF | TYMED_HGLOBAL passes for
    // CF_ENHMETAFILE, TYMED_HGLOBAL alone gives DV_E_TYMED.
    for (CLIPFORMAT known : Data::kFormats)
        if (format->cfFormat == known) return (format->tymed & MediumOf(known)) ? S_OK : DV_E_TYMED;
    return DV_E_FORMATETC;
}

}  // namespace

void Data::Changed() {
    // Without ADVF_NODATA the holder may call GetData during this call, so the drawing must
    // already be in its new state.
    if (advise_) advise_->SendOnDataChange(static_cast<IDataObject*>(this), 0, 0);
}

// Returns a new metafile that the caller must delete or pass on, or null on failure; himetric
// receives the drawing's extent.
HENHMETAFILE Data::Render(SIZEL& himetric) {
    if (FAILED(drawing_.GetExtent(DVASPECT_CONTENT, -1, nullptr, &himetric))) return nullptr;
    // The metafile's frame is in HIMETRIC; the drawing goes into it in the screen's pixels.
    RECT frame{0, 0, himetric.cx, himetric.cy};
    HDC screen = GetDC(nullptr);
    // An inch is 2540 HIMETRIC units: at 96 pixels per inch, an extent of 5080 becomes 192 pixels.
    const int x = MulDiv(himetric.cx, GetDeviceCaps(screen, LOGPIXELSX), 2540);
    const int y = MulDiv(himetric.cy, GetDeviceCaps(screen, LOGPIXELSY), 2540);
    HDC dc = CreateEnhMetaFileW(screen, nullptr, &frame, L"Quire\0QuireAddin\0\0");
    ReleaseDC(nullptr, screen);
    if (!dc) return nullptr;
    RECTL bounds{0, 0, x, y};
    drawing_.Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr,
                  0);
    return CloseEnhMetaFile(dc);
}

HRESULT Data::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!medium) return E_POINTER;
    *medium = STGMEDIUM{};
    if (HRESULT hr = Check(format); FAILED(hr)) return hr;
    SIZEL himetric{};
    HENHMETAFILE picture = Render(himetric);
    if (!picture) return E_OUTOFMEMORY;
    if (format->cfFormat == CF_ENHMETAFILE) {
        medium->tymed = TYMED_ENHMF;
        // The receiver now owns the handle and frees it with ReleaseStgMedium, since
        // pUnkForRelease is null.
        medium->hEnhMetaFile = picture;
        return S_OK;
    }
    // The same picture as a Windows metafile, in the anisotropic mapping that OLE's metafile
    // pictures use, its extent in HIMETRIC.
    HDC screen = GetDC(nullptr);
    // The first call only asks for the size; zero means failure and skips the second call.
    const UINT size = GetWinMetaFileBits(picture, 0, nullptr, MM_ANISOTROPIC, screen);
    std::vector<BYTE> bits(size);
    const bool converted =
        size && GetWinMetaFileBits(picture, size, bits.data(), MM_ANISOTROPIC, screen) == size;
    ReleaseDC(nullptr, screen);
    // The bits are copied by now, so the enhanced metafile goes whether or not the conversion
    // worked.
    DeleteEnhMetaFile(picture);
    HMETAFILE metafile = converted ? SetMetaFileBitsEx(size, bits.data()) : nullptr;
    if (!metafile) return E_OUTOFMEMORY;
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    auto* pict = global ? static_cast<METAFILEPICT*>(GlobalLock(global)) : nullptr;
    if (!pict) {
        if (global) GlobalFree(global);
        // Until the METAFILEPICT holds it, the metafile has no other owner and must be deleted
        // here.
        DeleteMetaFile(metafile);
        return E_OUTOFMEMORY;
    }
    *pict = METAFILEPICT{MM_ANISOTROPIC, himetric.cx, himetric.cy, metafile};
    GlobalUnlock(global);
    medium->tymed = TYMED_MFPICT;
    medium->hMetaFilePict = global;
    return S_OK;
}

HRESULT Data::GetDataHere(FORMATETC* format, STGMEDIUM*) {
    // Both renderings are new handles: there is no medium of the caller's to render into.
    const HRESULT hr = Check(format);
    return FAILED(hr) ? hr : DV_E_TYMED;
}

HRESULT Data::QueryGetData(FORMATETC* format) {
    return Check(format);
}

HRESULT Data::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (!out) return E_INVALIDARG;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;  // every format renders the same for any device
}

HRESULT Data::SetData(FORMATETC*, STGMEDIUM*, BOOL) {
    return E_NOTIMPL;  // nothing of its own can be set
}

HRESULT Data::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
    if (!formats) return E_POINTER;
    *formats = nullptr;
    // Only formats to get are listed, as SetData accepts none.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    *formats = new Formats;
    return S_OK;
}

HRESULT Data::DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_INVALIDARG;
    if (!advise_) {
        HRESULT hr = CreateDataAdviseHolder(advise_.Put());
        if (FAILED(hr)) return hr;
    }
    return advise_->Advise(static_cast<IDataObject*>(this), format, flags, sink, cookie);
}

HRESULT Data::DUnadvise(DWORD cookie) {
    // Without a holder no cookie was ever given out, so there is no connection to end.
    return advise_ ? advise_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

HRESULT Data::EnumDAdvise(IEnumSTATDATA** advise) {
    if (!advise) return E_POINTER;
    *advise = nullptr;
    // The holder is made here too, so that a caller gets an enumerator even before the first
    // DAdvise.
    if (!advise_) {
        HRESULT hr = CreateDataAdviseHolder(advise_.Put());
        if (FAILED(hr)) return hr;
    }
    return advise_->EnumAdvise(advise);
}

}  // namespace com::document

#include "com/document/persistence.h"

#include <cstring>

namespace com::document {

HRESULT Persistence::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT Persistence::IsDirty() {
    return S_FALSE;  // nothing of its own ever changes
}

// -- IPersistStreamInit ------------------------------------------------------------------------

HRESULT Persistence::Load(LPSTREAM stream) {
    if (!stream) return E_POINTER;
    if (initialised_) return E_UNEXPECTED;
    unsigned char header[sizeof(kHeader)] = {};
    ULONG read = 0;
    HRESULT hr = stream->Read(header, sizeof(header), &read);
    if (FAILED(hr)) return hr;
    // A stream that ends early can still report success, so the byte count is checked before the
    // contents.
    if (read != sizeof(header) || std::memcmp(header, kHeader, sizeof(header)) != 0)
        return STG_E_OLDFORMAT;
    // Set only after the header matches, so a failed Load still leaves InitNew or another Load
    // possible.
    initialised_ = true;
    return S_OK;
}

HRESULT Persistence::Save(LPSTREAM stream, BOOL) {
    if (!stream) return E_POINTER;
    ULONG written = 0;
    HRESULT hr = stream->Write(kHeader, sizeof(kHeader), &written);
    if (FAILED(hr)) return hr;
    // A short write can also come with a success code.
    return written == sizeof(kHeader) ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT Persistence::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = sizeof(kHeader);
    return S_OK;
}

HRESULT Persistence::InitNew() {
    if (initialised_) return E_UNEXPECTED;
    initialised_ = true;
    return S_OK;
}

// -- IPersistStorage ---------------------------------------------------------------------------

HRESULT Persistence::InitNew(IStorage* storage) {
    if (!storage) return E_POINTER;
    if (initialised_) return CO_E_ALREADYINITIALIZED;
    storage_ = Ptr<IStorage>(storage);
    initialised_ = true;
    return S_OK;
}

HRESULT Persistence::Load(IStorage* storage) {
    if (!storage) return E_POINTER;
    if (initialised_) return CO_E_ALREADYINITIALIZED;
    Ptr<IStream> contents;
    HRESULT hr = storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                     contents.Put());
    if (FAILED(hr)) return hr == STG_E_FILENOTFOUND ? STG_E_OLDFORMAT : hr;
    hr = Load(contents.Get());
    if (SUCCEEDED(hr)) storage_ = Ptr<IStorage>(storage);
    return hr;
}

HRESULT Persistence::Save(IStorage* storage, BOOL sameAsLoad) {
    if (!storage && !sameAsLoad) return E_POINTER;
    IStorage* target = storage ? storage : storage_.Get();
    if (!target || (handsOff_ && !storage)) return E_UNEXPECTED;
    Ptr<IStream> contents;
    HRESULT hr = target->CreateStream(
        kContentsStream, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, contents.Put());
    if (SUCCEEDED(hr)) hr = Save(contents.Get(), TRUE);
    if (SUCCEEDED(hr)) saving_ = true;
    return hr;
}

HRESULT Persistence::SaveCompleted(IStorage* storage) {
    if (handsOff_ && !storage) return E_INVALIDARG;  // it needs a storage to hold again
    if (!saving_ && !handsOff_) return E_UNEXPECTED;
    if (storage) storage_ = Ptr<IStorage>(storage);
    saving_ = handsOff_ = false;
    return S_OK;
}

HRESULT Persistence::HandsOffStorage() {
    storage_.Reset();
    handsOff_ = true;
    return S_OK;
}

// -- IPersistPropertyBag -----------------------------------------------------------------------

HRESULT Persistence::Load(IPropertyBag* bag, IErrorLog*) {
    if (!bag) return E_POINTER;
    if (initialised_) return E_UNEXPECTED;
    initialised_ = true;  // no property to read
    return S_OK;
}

HRESULT Persistence::Save(IPropertyBag* bag, BOOL, BOOL) {
    return bag ? S_OK : E_POINTER;  // no property to write
}

}  // namespace com::document

/*
 * Reads and writes a fixed eight-byte header as the whole saved state. Load and InitNew share one
 * flag: once either succeeds, both return E_UNEXPECTED.
 */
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

}  // namespace com::document

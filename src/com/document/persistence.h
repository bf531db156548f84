#pragma once
// IPersistStreamInit: the document has no properties of its own (everything it shows comes
// from the wizard it is handed), so its stream holds only a header that names the format. A
// container still needs the interface to initialise the object (InitNew) and to save and
// load it with its own data; a stream of another format is refused.
#include <ocidl.h>

#include "com/unknown.h"

namespace com::document {

class Persistence : public Part<IPersistStreamInit, Via<IPersist, IPersistStreamInit>> {
  public:
    Persistence(IUnknown* owner, const CLSID& clsid) : Part(owner), clsid_(clsid) {}

    /// The stream's bytes: "QDOC" and the format's version, 1, as a little-endian DWORD.
    static constexpr unsigned char kHeader[8] = {'Q', 'D', 'O', 'C', 1, 0, 0, 0};

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE IsDirty() override;
    HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) override;
    HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clearDirty) override;
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;
    HRESULT STDMETHODCALLTYPE InitNew() override;

  private:
    CLSID clsid_;
    bool initialised_ = false;  // by InitNew or Load, once
};

}  // namespace com::document

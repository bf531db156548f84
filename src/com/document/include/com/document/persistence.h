#pragma once
// The document's persistence, in the three forms VB's own user documents offer: a stream
// (IPersistStreamInit), a storage (IPersistStorage, its stream "Contents") and a property bag
// (IPersistPropertyBag). The document has no properties of its own (everything it shows comes
// from the wizard it is handed), so a stream holds only a header that names the format and a
// bag holds nothing. A container still needs these to initialise the object (InitNew) and to
// save and load it with its own data; a stream of another format is refused. The object is
// initialised once, by whichever interface comes first.
#include <ocidl.h>

#include "com/ptr.h"
#include "com/unknown.h"

namespace com::document {

class Persistence : public Part<IPersistStreamInit, IPersistStorage, IPersistPropertyBag,
                                Via<IPersist, IPersistStreamInit>> {
  public:
    Persistence(IUnknown* owner, const CLSID& clsid) : Part(owner), clsid_(clsid) {}

    /// The stream's bytes: "QDOC" and the format's version, 1, as a little-endian DWORD.
    static constexpr unsigned char kHeader[8] = {'Q', 'D', 'O', 'C', 1, 0, 0, 0};
    /// The stream of a storage that holds them.
    static constexpr const wchar_t* kContentsStream = L"Contents";

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE IsDirty() override;

    // IPersistStreamInit
    HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) override;
    HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clearDirty) override;
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;
    HRESULT STDMETHODCALLTYPE InitNew() override;

    // IPersistStorage: the storage given by InitNew or Load is kept until HandsOffStorage;
    // after a Save, only SaveCompleted ends the save.
    HRESULT STDMETHODCALLTYPE InitNew(IStorage* storage) override;
    HRESULT STDMETHODCALLTYPE Load(IStorage* storage) override;
    HRESULT STDMETHODCALLTYPE Save(IStorage* storage, BOOL sameAsLoad) override;
    HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage* storage) override;
    HRESULT STDMETHODCALLTYPE HandsOffStorage() override;

    // IPersistPropertyBag
    HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog* log) override;
    HRESULT STDMETHODCALLTYPE Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;

  private:
    CLSID clsid_;
    bool initialised_ = false;  // by an InitNew or a Load, once
    Ptr<IStorage> storage_;
    bool saving_ = false;    // between IPersistStorage's Save and SaveCompleted
    bool handsOff_ = false;  // after HandsOffStorage, until SaveCompleted gives one back
};

}  // namespace com::document

/*
 * Assembles the parts of one document object around a shared owner and asks them in turn for an
 * interface.
 */
#include "com/document/ole_document.h"

namespace com::document {

// view_ is built first because views_ and embedding_ keep references to it. The extent lambda
// holds document by reference, so document must outlive this object.
OleDocument::OleDocument(IUnknown* owner, platform::UserDocument& document, IconSource icons,
                         const CLSID& clsid, DWORD miscStatus)
    : view_(owner, document, icons),
      views_(owner, view_),
      embedding_(owner, view_, clsid, miscStatus, [&document] { return NaturalExtent(document); }),
      persistence_(owner, clsid),
      drawing_(owner, document, icons) {}

HRESULT OleDocument::Find(REFIID iid, void** out) {
    if (embedding_.Find(iid, out) == S_OK || views_.Find(iid, out) == S_OK ||
        view_.Find(iid, out) == S_OK || persistence_.Find(iid, out) == S_OK)
        return S_OK;
    return drawing_.Find(iid, out);
}

void OleDocument::Changed() {
    view_.Refresh();
    drawing_.Changed();
}

}  // namespace com::document

#pragma once
// A user document as an in-process ActiveX document object: the parts that a document
// container (or a control container) needs to create, site, activate in place, size, show,
// hide, draw, save and close it, answered from the QueryInterface of the object that owns
// them and shares their identity:
//
//   IOleObject                                   Embedding
//   IOleDocument                                 Views
//   IOleDocumentView, IOleInPlaceObject,
//   IOleInPlaceActiveObject, IOleWindow          View (its face: DocumentWindow)
//   IPersistStreamInit, IPersist                 Persistence
//   IViewObject2, IViewObject                    Drawing
#include <ole2.h>

#include "com/document/drawing.h"
#include "com/document/embedding.h"
#include "com/document/persistence.h"
#include "com/document/view.h"

namespace com::document {

class OleDocument {
  public:
    /// owner is the object's identity, which keeps this alive; clsid and miscStatus are the
    /// class's registered ones.
    OleDocument(IUnknown* owner, platform::UserDocument& document, IconSource icons,
                const CLSID& clsid, DWORD miscStatus);
    OleDocument(const OleDocument&) = delete;
    OleDocument& operator=(const OleDocument&) = delete;

    /// One of the parts' interfaces, with a reference, or E_NOINTERFACE.
    HRESULT Find(REFIID iid, void** out);
    /// What the document shows changed: the view and the drawing's advise sink follow.
    void Changed();

  private:
    View view_;
    Views views_;
    Embedding embedding_;
    Persistence persistence_;
    Drawing drawing_;
};

}  // namespace com::document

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
//   IPersistStreamInit, IPersistStorage,
//   IPersistPropertyBag, IPersist                Persistence
//   IViewObject2, IViewObject                    Drawing
//   IDataObject                                  Data
//   IOleCommandTarget                            Commands
#include <docobj.h>
#include <ole2.h>

#include "com/document/data.h"
#include "com/document/drawing.h"
#include "com/document/embedding.h"
#include "com/document/persistence.h"
#include "com/document/view.h"

namespace com::document {

/// IOleCommandTarget, for a container that routes its standard commands (print, save, zoom,
/// refresh...) to the active document: the navigator carries out none of them, and says so,
/// so that the container keeps its own.
class Commands : public Part<IOleCommandTarget> {
  public:
    using Part::Part;
    HRESULT STDMETHODCALLTYPE QueryStatus(const GUID* group, ULONG count, OLECMD* commands,
                                          OLECMDTEXT* text) override;
    HRESULT STDMETHODCALLTYPE Exec(const GUID* group, DWORD id, DWORD option, VARIANT* in,
                                   VARIANT* out) override;
};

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
    Data data_;
    Commands commands_;
};

}  // namespace com::document

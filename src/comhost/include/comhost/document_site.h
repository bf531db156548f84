#pragma once
// The container's half of the OLE document protocol, as the test host's tool window needs
// it: a client site, an in-place site and frame, and a document site, written for one object
// hosted in one pane window.
//
// Lifecycle: the constructor initialises the object (IPersistStreamInit::InitNew, when it has
// it), gives it its client site (first, when its MiscStatus asks for that), and shows it
// (OLEIVERB_SHOW): a document object asks for its view through IOleDocumentSite::ActivateMe,
// which creates, places and shows it; a plain in-place object activates itself through the
// in-place site. The view becomes UI active when the focus goes into it. The destructor walks
// back: hides and closes the view, closes the object, takes its client site away.
#include <windows.h>

#include <unknwn.h>

#include "com/ptr.h"

namespace comhost {

/// Hosts an OLE document object in a pane window the host owns: client site, in-place site
/// and frame, document site; activates the object's view in place filling the pane;
/// deactivates and closes it on destruction.
class DocumentSite {
  public:
    /// Throws std::runtime_error (the failing step and its HRESULT in the text) when the object
    /// cannot be initialised, sited or activated. Takes a reference of its own on object.
    DocumentSite(HWND pane, IUnknown* object);
    ~DocumentSite();
    DocumentSite(const DocumentSite&) = delete;
    DocumentSite& operator=(const DocumentSite&) = delete;

    /// The pane's client area changed: the view fills it again.
    void Resize();
    /// Window.Visible: shows or hides the view, and the pane with it.
    void Show(bool visible);
    /// The document view's window (tests find the buttons in it); null when it has none.
    HWND View() const;
    IUnknown* Object() const;
    /// For the host's message loop, before TranslateMessage: gives a keyboard message to the
    /// UI-active object (its Tab between controls, its keys). True when the object took it;
    /// the loop then neither translates nor dispatches it.
    bool TranslateKey(MSG* msg);

  private:
    class Sites;
    com::Ptr<Sites> sites_;
};

}  // namespace comhost

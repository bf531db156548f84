#include "com/document/ole_document.h"

namespace com::document {

OleDocument::OleDocument(IUnknown* owner, platform::UserDocument& document, IconSource icons,
                         const CLSID& clsid, DWORD miscStatus)
    : view_(owner, document, icons),
      views_(owner, view_),
      embedding_(owner, view_, clsid, miscStatus, [&document] { return NaturalExtent(document); }),
      persistence_(owner, clsid),
      drawing_(owner, document, icons),
      data_(owner, drawing_),
      commands_(owner) {}

HRESULT OleDocument::Find(REFIID iid, void** out) {
    if (embedding_.Find(iid, out) == S_OK || views_.Find(iid, out) == S_OK ||
        view_.Find(iid, out) == S_OK || persistence_.Find(iid, out) == S_OK ||
        drawing_.Find(iid, out) == S_OK || data_.Find(iid, out) == S_OK)
        return S_OK;
    return commands_.Find(iid, out);
}

void OleDocument::Changed() {
    view_.Refresh();
    drawing_.Changed();
    data_.Changed();
}

HRESULT Commands::QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) {
    if (group) return OLECMDERR_E_UNKNOWNGROUP;
    if (!commands && count) return E_POINTER;
    for (ULONG i = 0; i < count; ++i) commands[i].cmdf = 0;  // neither supported nor enabled
    if (text) text->cwActual = 0;
    return S_OK;
}

HRESULT Commands::Exec(const GUID* group, DWORD, DWORD, VARIANT*, VARIANT*) {
    return group ? OLECMDERR_E_UNKNOWNGROUP : OLECMDERR_E_NOTSUPPORTED;
}

}  // namespace com::document

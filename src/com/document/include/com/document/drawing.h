#pragma once
// IViewObject2: the document drawn into any device context, without a window (a container's
// placeholder, a print, a snapshot): the toolbar strip, the buttons with their pictures (grey
// when disabled) and the label, placed as the window places them, scaled to the bounds given.
// One advise sink hears of every change of what it shows.
#include <ole2.h>

#include <vector>

#include "com/document/document_window.h"
#include "com/ptr.h"
#include "com/unknown.h"

namespace com::document {

class Drawing : public Part<IViewObject2, Via<IViewObject, IViewObject2>> {
  public:
    Drawing(IUnknown* owner, platform::UserDocument& document, IconSource icons);
    ~Drawing();

    /// The document's controls changed: tells the advise sink.
    void Changed();

    HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG index, void* aspectInfo,
                                   DVTARGETDEVICE* target, HDC targetInfo, HDC dc, LPCRECTL bounds,
                                   LPCRECTL metafileBounds,
                                   BOOL(STDMETHODCALLTYPE* keepGoing)(ULONG_PTR),
                                   ULONG_PTR keepGoingArg) override;
    HRESULT STDMETHODCALLTYPE GetColorSet(DWORD aspect, LONG index, void* aspectInfo,
                                          DVTARGETDEVICE* target, HDC targetInfo,
                                          LOGPALETTE** colours) override;
    HRESULT STDMETHODCALLTYPE Freeze(DWORD aspect, LONG index, void* aspectInfo,
                                     DWORD* freeze) override;
    HRESULT STDMETHODCALLTYPE Unfreeze(DWORD freeze) override;
    HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target,
                                        LPSIZEL size) override;

  private:
    struct Icon {
        std::string name;
        std::int32_t index;
        HICON icon;
    };
    HICON IconOf(const platform::ControlView& control);

    platform::UserDocument& document_;
    IconSource icons_;
    std::vector<Icon> iconCache_;
    Ptr<IAdviseSink> sink_;
    DWORD aspects_ = 0;
    DWORD flags_ = 0;
};

/// The document's natural size in HIMETRIC (hundredths of a millimetre).
SIZEL NaturalExtent(const platform::UserDocument& document);

}  // namespace com::document

#pragma once
// Events on the outgoing side: an exported object that is an event source, with one
// connection point for its event interface. Sinks advise through IConnectionPointContainer and
// IConnectionPoint; Fire calls each of them by the event's name, the DISPID taken from the
// event interface's type information, as a client that reads it at run time expects.
#include <ocidl.h>

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "com/dispatch.h"

namespace com {

class EventSource : public ObjectDispatch {
  public:
    /// typeInfo describes the object's own interface, eventInfo the event interface its
    /// connection point offers (both kept with a reference).
    EventSource(platform::Ref<platform::Object> object, ITypeInfo* typeInfo, ITypeInfo* eventInfo);
    ~EventSource() override;

    /// Calls the event name on every sink advised now, arguments in platform order. The
    /// arguments whose byRef entry is true go by reference, and what the sinks wrote comes
    /// back into args. Raises the error of the first sink that failed, after all were called.
    void Fire(std::string_view name, std::span<platform::Variant> args,
              std::span<const bool> byRef = {});
    std::size_t SinkCount() const noexcept { return sinks_.size(); }

  protected:
    HRESULT QueryMore(REFIID iid, void** out) override;
    /// The first sink advised and the last one gone: a source subscribes to what it
    /// forwards only while someone listens.
    virtual void FirstAdvised() {}
    virtual void LastUnadvised() {}

  private:
    class Container;
    class Point;
    class Enumerator;
    friend class Container;
    friend class Point;
    friend class Enumerator;

    HRESULT Advise(IUnknown* sink, DWORD* cookie);
    HRESULT Unadvise(DWORD cookie);

    Ptr<ITypeInfo> eventInfo_;
    IID eventIid_{};
    Container* container_;
    Point* point_;
    std::vector<std::pair<DWORD, Ptr<IDispatch>>> sinks_;
    DWORD nextCookie_ = 1;
};

}  // namespace com

#include "com/connection_points.h"

#include <olectl.h>

#include <optional>

#include "com/unknown.h"
#include "com/variant_com.h"

namespace com {

using platform::Variant;

// The container and the point are parts of the source: they share its identity and count.
class EventSource::Container final : public Part<IConnectionPointContainer> {
  public:
    explicit Container(EventSource* owner) : Part(owner), owner_(owner) {}
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

  private:
    EventSource* owner_;
};

class EventSource::Point final : public Part<IConnectionPoint> {
  public:
    explicit Point(EventSource* owner) : Part(owner), owner_(owner) {}
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        *iid = owner_->eventIid_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    GetConnectionPointContainer(IConnectionPointContainer** out) override {
        if (!out) return E_POINTER;
        return owner_->container_->Find(IID_IConnectionPointContainer,
                                        reinterpret_cast<void**>(out));
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
        return owner_->Advise(sink, cookie);
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override { return owner_->Unadvise(cookie); }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  private:
    EventSource* owner_;
};

// The one point, enumerated; holds the source while it lives.
class EventSource::Enumerator : public Object<IEnumConnectionPoints> {
  public:
    Enumerator(EventSource* owner, ULONG position)
        : owner_(owner), hold_(static_cast<IDispatch*>(owner)), position_(position) {}
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** points,
                                   ULONG* fetched) override {
        if (!points) return E_POINTER;
        ULONG got = 0;
        if (count > 0 && position_ == 0 &&
            owner_->point_->Find(IID_IConnectionPoint, reinterpret_cast<void**>(points)) == S_OK) {
            got = 1;
            position_ = 1;
        }
        if (fetched) *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        const ULONG before = position_;
        position_ = count ? 1 : position_;
        return before + count <= 1 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** out) override {
        if (!out) return E_POINTER;
        *out = new Enumerator(owner_, position_);
        return S_OK;
    }

  private:
    EventSource* owner_;
    Ptr<IDispatch> hold_;
    ULONG position_;
};

HRESULT EventSource::Container::EnumConnectionPoints(IEnumConnectionPoints** out) {
    if (!out) return E_POINTER;
    *out = new Enumerator(owner_, 0);
    return S_OK;
}

HRESULT EventSource::Container::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, owner_->eventIid_)) return CONNECT_E_NOCONNECTION;
    return owner_->point_->Find(IID_IConnectionPoint, reinterpret_cast<void**>(out));
}

EventSource::EventSource(platform::Ref<platform::Object> object, ITypeInfo* typeInfo,
                         ITypeInfo* eventInfo)
    : ObjectDispatch(std::move(object), typeInfo),
      eventInfo_(eventInfo),
      container_(new Container(this)),
      point_(new Point(this)) {
    if (!eventInfo_) return;
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(eventInfo_->GetTypeAttr(&attr))) {
        eventIid_ = attr->guid;
        eventInfo_->ReleaseTypeAttr(attr);
    }
}

EventSource::~EventSource() {
    delete point_;
    delete container_;
}

// Reached from ObjectDispatch::QueryInterface once the object's own interfaces have been ruled
// out, so the container and the point are offered as further interfaces of the same object.
HRESULT EventSource::QueryMore(REFIID iid, void** out) {
    if (container_->Find(iid, out) == S_OK) return S_OK;
    return point_->Find(iid, out);
}

HRESULT EventSource::Advise(IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    // The sink must implement the event interface (it may answer it only as IDispatch).
    Ptr<IDispatch> dispatch;
    if (FAILED(sink->QueryInterface(eventIid_, dispatch.PutVoid())) &&
        FAILED(sink->QueryInterface(IID_IDispatch, dispatch.PutVoid())))
        return CONNECT_E_CANNOTCONNECT;
    *cookie = nextCookie_++;
    sinks_.emplace_back(*cookie, std::move(dispatch));
    if (sinks_.size() == 1) {
        try {
            FirstAdvised();
        } catch (...) {
            sinks_.pop_back();
            *cookie = 0;
            return CONNECT_E_CANNOTCONNECT;
        }
    }
    return S_OK;
}

HRESULT EventSource::Unadvise(DWORD cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->first != cookie) continue;
        // The source may go with the sink's reference: keep it until the bookkeeping is done.
        Ptr<IDispatch> self(this);
        Ptr<IDispatch> sink = std::move(it->second);
        sinks_.erase(it);
        sink.Reset();
        if (sinks_.empty()) LastUnadvised();
        return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
}

void EventSource::Fire(std::string_view name, std::span<Variant> args,
                       std::span<const bool> byRef) {
    if (sinks_.empty() || !eventInfo_) return;
    std::wstring wide(name.begin(), name.end());
    LPOLESTR names[] = {wide.data()};
    DISPID id = 0;
    if (FAILED(eventInfo_->GetIDsOfNames(names, 1, &id)))
        platform::Raise(platform::kErrNotSupported);

    // A sink may unadvise while it runs: call those advised when the event began.
    std::vector<Ptr<IDispatch>> sinks;
    for (auto& [cookie, sink] : sinks_) sinks.push_back(sink);
    std::optional<platform::VbError> failure;
    const std::size_t n = args.size();
    for (const Ptr<IDispatch>& sink : sinks) {
        std::vector<VariantHolder> values(n);
        std::vector<VARIANT> vargs(n);
        for (std::size_t i = 0; i < n; ++i) {
            VARIANT& slot = vargs[n - 1 - i];
            ToVariant(args[i], &values[i].v);
            if (i < byRef.size() && byRef[i]) {
                VariantInit(&slot);
                V_VT(&slot) = VT_VARIANT | VT_BYREF;
                V_VARIANTREF(&slot) = &values[i].v;
            } else {
                slot = values[i].v;  // borrowed: values[i] frees it
            }
        }
        DISPPARAMS params{vargs.data(), nullptr, static_cast<UINT>(n), 0};
        EXCEPINFO excepInfo{};
        UINT argError = 0;
        HRESULT hr = sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                  nullptr, &excepInfo, &argError);
        if (FAILED(hr)) {
            auto error = ErrorOfCall(hr, excepInfo);
            if (!failure) failure = error;
        } else {
            for (std::size_t i = 0; i < n && i < byRef.size(); ++i)
                if (byRef[i]) args[i] = FromVariant(values[i].v);
        }
    }
    if (failure) throw *failure;
}

}  // namespace com

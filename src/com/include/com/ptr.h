#pragma once
// The one owner of a COM reference. Every interface pointer this module keeps or passes on is
// held in a Ptr, so that each exit of a function, a throw included, gives back exactly the
// references it took; Release is written here and nowhere else.
//
//     com::Ptr<IDispatch> object;
//     hr = source->QueryInterface(IID_PPV_ARGS(object.Put()));
//     com::Ptr<IConnectionPoint> point = com::Query<IConnectionPoint>(object.Get());
#include <unknwn.h>

#include <utility>

namespace com {

template <class T>
class Ptr {
  public:
    Ptr() noexcept = default;
    Ptr(std::nullptr_t) noexcept {}
    /// Takes a reference of its own to `p`.
    explicit Ptr(T* p) noexcept : p_(p) {
        if (p_) p_->AddRef();
    }
    Ptr(const Ptr& other) noexcept : Ptr(other.p_) {}
    Ptr(Ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ptr& operator=(Ptr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ptr() { Reset(); }

    /// Adopts a reference the caller already owns (a creator's or an out parameter's).
    static Ptr Adopt(T* p) noexcept {
        Ptr ptr;
        ptr.p_ = p;
        return ptr;
    }

    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    /// Gives up the reference to a caller that now owns it (an out parameter).
    [[nodiscard]] T* Detach() noexcept { return std::exchange(p_, nullptr); }

    /// The out parameter of a call that hands back a new reference; drops the one held.
    T** Put() noexcept {
        Reset();
        return &p_;
    }
    /// Put, for calls typed void** (QueryInterface, CoCreateInstance).
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

    void Reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

    /// A second reference for a caller's out parameter.
    T* CopyOut() const noexcept {
        if (p_) p_->AddRef();
        return p_;
    }

    friend bool operator==(const Ptr& a, const Ptr& b) noexcept { return a.p_ == b.p_; }

  private:
    T* p_ = nullptr;
};

/// The object's interface I, or an empty Ptr when it has none.
template <class I, class From>
Ptr<I> Query(From* from) noexcept {
    Ptr<I> result;
    if (from) from->QueryInterface(__uuidof(I), result.PutVoid());
    return result;
}

template <class I, class From>
Ptr<I> Query(const Ptr<From>& from) noexcept {
    return Query<I>(from.Get());
}

}  // namespace com

#pragma once
// IUnknown written once. A COM class derives from Object<I...> (an object of its own, counted
// and deleted on its last Release) or Part<I...> (a piece of another object's identity, which
// owns its count), lists the interfaces it implements, and writes only their methods.
//
//     class Pane : public com::Object<IOleInPlaceObject, com::Via<IOleWindow, IOleInPlaceObject>>
//
// QueryInterface answers IUnknown with the first interface listed, each listed interface with
// its own pointer, each Via<Base, Listed> with the Listed pointer seen as Base (a base
// interface that several listed ones share, answered through one of them), and anything else
// through QueryMore. Interfaces are named by their __uuidof.
#include <unknwn.h>
#include <windows.h>

#include <atomic>
#include <type_traits>

namespace com {

/// An entry of the interface list: Base's IID answered by the Listed interface, which derives
/// from Base and is listed too.
template <class Base, class Listed>
struct Via {};

/// COM objects of this module made with Object that are still alive: a share of
/// DllCanUnloadNow's answer.
inline std::atomic<long> gLiveObjects{0};
inline long LiveObjects() noexcept {
    return gLiveObjects.load();
}

namespace detail {

template <class Interface>
struct Entry {
    using Inherit = Interface;
    template <class Self>
    static void* Find(Self* self, REFIID iid) {
        return IsEqualIID(iid, __uuidof(Interface)) ? static_cast<Interface*>(self) : nullptr;
    }
};

template <class Base, class Listed>
struct Entry<Via<Base, Listed>> {
    struct Inherit {};  // nothing to derive from: Listed is listed on its own
    template <class Self>
    static void* Find(Self* self, REFIID iid) {
        static_assert(std::is_base_of_v<Base, Listed>,
                      "Via<Base, Listed>: Listed must derive from Base");
        return IsEqualIID(iid, __uuidof(Base)) ? static_cast<Base*>(static_cast<Listed*>(self))
                                               : nullptr;
    }
};

template <class First, class... Rest>
struct FirstOf {
    using Type = First;
};

// The listed interfaces' own QueryInterface, without IUnknown and without QueryMore.
template <class... Entries, class Self>
void* FindListed(Self* self, REFIID iid) {
    void* found = nullptr;
    ((found = found ? found : Entry<Entries>::Find(self, iid)), ...);
    return found;
}

}  // namespace detail

/// A COM object of its own: one reference for its creator, deleted by its last Release.
/// Derived classes are made with new and never deleted otherwise.
template <class... Entries>
class Object : public detail::Entry<Entries>::Inherit... {
    using Identity = typename detail::FirstOf<Entries...>::Type;
    static_assert(std::is_base_of_v<IUnknown, Identity>,
                  "the first interface listed is the object's identity, not a Via<>");

  public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        void* found = IsEqualIID(iid, IID_IUnknown)
                          ? static_cast<IUnknown*>(static_cast<Identity*>(this))
                          : detail::FindListed<Entries...>(this, iid);
        if (!found) return QueryMore(iid, out);
        *out = found;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const long left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    /// The object's IUnknown, without a new reference.
    IUnknown* Unknown() noexcept { return static_cast<Identity*>(this); }

  protected:
    Object() { ++gLiveObjects; }
    virtual ~Object() { --gLiveObjects; }

    /// An interface the list does not name (an aggregated part's, say), with a reference, or
    /// E_NOINTERFACE (the default). *out is null on entry.
    virtual HRESULT QueryMore(REFIID, void**) { return E_NOINTERFACE; }

  private:
    std::atomic<long> refs_{1};
};

/// A piece of another object: it implements some of that object's interfaces, and its
/// IUnknown is the owner's (one identity, one count). The owner keeps the part alive and
/// answers the part's interfaces by calling Find from its own QueryInterface.
template <class... Entries>
class Part : public detail::Entry<Entries>::Inherit... {
  public:
    explicit Part(IUnknown* owner) noexcept : owner_(owner) {}
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return owner_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

    /// One of the part's own interfaces, with a reference (the owner's), or E_NOINTERFACE;
    /// IUnknown is never the part's to answer.
    HRESULT Find(REFIID iid, void** out) {
        void* found = detail::FindListed<Entries...>(this, iid);
        if (!found) return E_NOINTERFACE;
        *out = found;
        owner_->AddRef();
        return S_OK;
    }

    /// The owner's IUnknown, without a new reference.
    IUnknown* Owner() const noexcept { return owner_; }

  protected:
    ~Part() = default;

  private:
    IUnknown* owner_;
};

}  // namespace com

/*
 * Wraps COM objects of the VB IDE's object model in C++ classes that implement the platform
 * interfaces. A typed member such as Count or Item goes through Get, Let or Call to TypedCall,
 * which reads the callee's type information, builds the VARIANT arguments, invokes, and copies
 * by-reference results back. Objects in results pass through As<T>, which picks the adaptor class
 * from AdaptorOf, so one typed object leads to the next. Events run the other way: Advise connects
 * an EventSink to the source, and its Invoke hands the event name and arguments to a handler.
 * InstallTypedAdaptors registers the factory for objects whose interface no member declares.
 */
#include "com/adaptors.h"

#include <ocidl.h>

#include <functional>
#include <map>
#include <vector>

#include "com/dispatch.h"
#include "com/ptr.h"
#include "com/unknown.h"
#include "com/variant_com.h"

namespace com {

using platform::Ref;
using platform::Variant;

namespace {

// ---------------------------------------------------------------------------------------
// Calls as the callee's members declare them

// A parameter's type with aliases and enumerations resolved: what a VARIANT of it holds.
VARTYPE VariantTypeOf(ITypeInfo* info, const TYPEDESC& type) {
    if (type.vt == VT_PTR && type.lptdesc && type.lptdesc->vt == VT_USERDEFINED)
        return VT_DISPATCH;  // an interface pointer: an object
    if (type.vt != VT_USERDEFINED) return type.vt;
    com::Ptr<ITypeInfo> used;
    TYPEATTR* attr = nullptr;
    // A type reference is a handle valid only within the type information that holds it, so it is
    // resolved through info here, and the recursion for an alias passes used instead. A reference
    // that cannot be resolved counts as VT_VARIANT, which accepts a value of whatever type.
    if (FAILED(info->GetRefTypeInfo(type.hreftype, used.Put())) || FAILED(used->GetTypeAttr(&attr)))
        return VT_VARIANT;
    // The default stands for kinds without a simple VARIANT type here, such as records. For
    // example, an enumeration gives VT_I4, and an alias of a Long is followed to its target and
    // gives VT_I4 as well.
    VARTYPE vt = VT_VARIANT;
    if (attr->typekind == TKIND_ENUM) vt = VT_I4;
    if (attr->typekind == TKIND_ALIAS) vt = VariantTypeOf(used.Get(), attr->tdescAlias);
    if (attr->typekind == TKIND_DISPATCH || attr->typekind == TKIND_INTERFACE) vt = VT_DISPATCH;
    // Released only after the recursion above, because tdescAlias lives inside attr.
    used->ReleaseTypeAttr(attr);
    return vt;
}

// The by-reference parameters of the member id called as invokeKind, by position: the
// pointed-to type of each [out] pointer, VT_EMPTY for one taken by value. Empty when the
// object describes no such member.
std::vector<VARTYPE> ByReferenceParameters(IDispatch* dispatch, DISPID id, INVOKEKIND kind,
                                           bool& described) {
    // Tells a member without parameters (true, empty list) from a member that is not described
    // (false, empty list). TypedCall falls back to the call by name only for the second.
    described = false;
    std::vector<VARTYPE> byRef;
    UINT count = 0;
    com::Ptr<ITypeInfo> info;
    if (FAILED(dispatch->GetTypeInfoCount(&count)) || count == 0 ||
        FAILED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put())) || !info)
        return byRef;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return byRef;
    // The count is copied out because attr may not be read once it is released.
    const WORD functions = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    for (WORD i = 0; i < functions && !described; ++i) {
        FUNCDESC* desc = nullptr;
        if (FAILED(info->GetFuncDesc(i, &desc))) continue;
        // A call and a property read stand in for each other, since the caller's syntax does not
        // show which of the two the callee declared. Property writes must match their exact kind:
        // a Let does not match a Set. The first match ends the loop.
        const bool match =
            desc->memid == id && (desc->invkind == kind ||
                                  (kind == INVOKE_FUNC && desc->invkind == INVOKE_PROPERTYGET) ||
                                  (kind == INVOKE_PROPERTYGET && desc->invkind == INVOKE_FUNC));
        if (match) {
            described = true;
            for (SHORT p = 0; p < desc->cParams; ++p) {
                // Parameter descriptions run from left to right, so position p here is args[p] in
                // TypedCall, although the argument array for Invoke is reversed.
                const ELEMDESC& param = desc->lprgelemdescParam[p];
                // A return value is also flagged as out, but it comes back as the call's result
                // and takes no argument, so it must not count as by reference.
                const bool out = (param.paramdesc.wParamFlags & PARAMFLAG_FOUT) != 0 &&
                                 (param.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) == 0;
                // One pointer level is taken off before the type is resolved. A Long* parameter
                // gives VT_I4, and a pointer to an interface pointer leaves a pointer to a
                // user-defined type, which gives VT_DISPATCH.
                byRef.push_back(out && param.tdesc.vt == VT_PTR && param.tdesc.lptdesc
                                    ? VariantTypeOf(info.Get(), *param.tdesc.lptdesc)
                                    : VARTYPE{VT_EMPTY});
            }
        }
        info->ReleaseFuncDesc(desc);
    }
    return byRef;
}

// Calls a member as the callee's type information declares it, as VB's late binding does
// with the callee's description at hand: every argument by value, but for the parameters the
// member declares by reference, which get a variable of the declared type and come back into
// args. A callee that describes no such member gets the binding's own call by name.
Variant TypedCall(IDispatch* dispatch, std::string_view member, platform::CallKind kind,
                  std::span<Variant> args) {
    // Calling through Nothing raises the same error as in VB, before the pointer is used.
    if (!dispatch) platform::Raise(platform::kErrObjectVariableNotSet);
    BSTR wide = ToBstr(member);
    LPOLESTR names[] = {wide};
    DISPID id = 0;
    const HRESULT found = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    // Freed before the result is tested, so that the raise below does not leak the string.
    SysFreeString(wide);
    if (FAILED(found)) platform::Raise(platform::kErrNotSupported);

    using platform::CallKind;
    // The kind to look up in the type information. It is separate from the flags given to Invoke
    // further down, where a property read is sent as either a method or a read.
    const INVOKEKIND invokeKind = kind == CallKind::PropertyGet   ? INVOKE_PROPERTYGET
                                  : kind == CallKind::PropertyLet ? INVOKE_PROPERTYPUT
                                  : kind == CallKind::PropertySet ? INVOKE_PROPERTYPUTREF
                                                                  : INVOKE_FUNC;
    bool described = false;
    const auto byRef = ByReferenceParameters(dispatch, id, invokeKind, described);
    if (!described) return CallByName(dispatch, member, kind, args);

    const bool put = kind == CallKind::PropertyLet || kind == CallKind::PropertySet;
    const std::size_t n = args.size();
    // Both vectors get their full size here and must not grow afterwards, because by-reference
    // slots hold the addresses of elements in values. The holders own strings and objects; slots
    // is plain storage that is never cleared, so nothing is freed twice.
    std::vector<VariantHolder> values(n);  // what each argument holds, freed at the end
    std::vector<VARIANT> slots(n);         // rgvarg, last argument first
    for (std::size_t i = 0; i < n; ++i) {
        // IDispatch expects the arguments in reverse. With three arguments, args[0] goes to
        // slots[2] and args[2] to slots[0].
        VARIANT& slot = slots[n - 1 - i];
        // More arguments than declared parameters are possible; the surplus ones are passed by
        // value, and the callee decides whether to accept them.
        const VARTYPE target = i < byRef.size() ? byRef[i] : VARTYPE{VT_EMPTY};
        ToArgument(args[i], &values[i].v);
        if (target == VT_EMPTY) {
            slot = values[i].v;  // borrowed
            continue;
        }
        VariantInit(&slot);
        // A by-reference Variant parameter gets the address of the whole VARIANT, so the callee
        // may change the type as well as the value. No conversion is needed, and an omitted
        // argument stays marked as it is.
        if (target == VT_VARIANT) {
            V_VT(&slot) = VT_VARIANT | VT_BYREF;
            V_VARIANTREF(&slot) = &values[i].v;
            continue;
        }
        // A variable of the declared type: an omitted argument starts it at its zero value;
        // a value that cannot become that type is refused, as VB refuses such a ByRef.
        VARIANT& variable = values[i].v;
        // Conversion happens in place, so the holder still owns the result. For a Long parameter,
        // the string "12" becomes VT_I4 holding 12, while "abc" cannot be converted and ends in
        // the type mismatch.
        if (V_VT(&variable) == VT_ERROR || V_VT(&variable) == VT_EMPTY) {
            VariantInit(&variable);
            V_VT(&variable) = target;
        } else if (V_VT(&variable) != target &&
                   FAILED(VariantChangeType(&variable, &variable, 0, target))) {
            platform::Raise(platform::kErrTypeMismatch);
        }
        // The slot carries the declared type plus the by-reference bit: for a Long, VT_I4 (3) with
        // VT_BYREF (0x4000) makes 0x4003. The members of the value union share one address, so
        // that of the Long member serves for the other types too.
        V_VT(&slot) = static_cast<VARTYPE>(target | VT_BYREF);
        V_BYREF(&slot) = static_cast<void*>(&V_I4(&values[i].v));  // the value union
    }
    // Automation requires the new value of a property write to be labelled with this reserved id
    // as a named argument. Named arguments come first in the array, and slots[0] is the last of
    // args, so the value must be the last argument and any indexes go before it.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{slots.data(), put ? &putId : nullptr, static_cast<UINT>(n), put ? 1u : 0u};
    // A read is sent with both flags, as VB does, because many servers accept a member under only
    // one of them. The two kinds of write stay apart: Let assigns a value, Set assigns an object
    // reference.
    const WORD flags = kind == CallKind::Method        ? DISPATCH_METHOD
                       : kind == CallKind::PropertyGet ? DISPATCH_METHOD | DISPATCH_PROPERTYGET
                       : kind == CallKind::PropertyLet ? DISPATCH_PROPERTYPUT
                                                       : DISPATCH_PROPERTYPUTREF;
    VariantHolder result;
    // Zeroed so that its strings are null if the callee fails without filling them in; ErrorOfCall
    // receives it in either case.
    EXCEPINFO excepInfo{};
    UINT argError = 0;
    const HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                        put ? nullptr : &result.v, &excepInfo, &argError);
    // Thrown before the copy back, so a failed call leaves the caller's args as they were.
    if (FAILED(hr)) throw ErrorOfCall(hr, excepInfo);
    // Only parameters declared by reference are copied back; the others keep the caller's own
    // Variant. This is how CreateToolWindow gets its document object out of args[4].
    for (std::size_t i = 0; i < n && i < byRef.size(); ++i)
        if (byRef[i] != VT_EMPTY) args[i] = FromVariant(values[i].v);
    return FromVariant(result.v);
}

// Every typed adaptor: its platform interface, and calls by name for the members that
// interface does not declare (PasteFace, MainWindow ...), each as the callee declares it.
template <class Interface>
class Adaptor : public Interface, public DispatchCaller {
  public:
    // Needs a live IDispatch by the time a member is called: TypedCall raises on a null one. The
    // members below choose the call kind and leave the rest to TypedCall.
    explicit Adaptor(IDispatch* dispatch) : DispatchCaller(dispatch) {}
    Variant Invoke(std::string_view member, platform::CallKind kind,
                   std::span<Variant> args) override {
        return TypedCall(Dispatch(), member, kind, args);
    }

  protected:
    // Whatever the callee writes into by-reference parameters lands in the caller's span, so a
    // caller that wants those values must pass an array of its own rather than use GetWith.
    Variant Get(std::string_view member, std::span<Variant> args = {}) {
        return TypedCall(Dispatch(), member, platform::CallKind::PropertyGet, args);
    }
    Variant Call(std::string_view member, std::span<Variant> args = {}) {
        return TypedCall(Dispatch(), member, platform::CallKind::Method, args);
    }
    // The value is taken by copy because TypedCall needs a modifiable Variant; that one local
    // variable serves as the whole argument span.
    void Let(std::string_view member, Variant value) {
        TypedCall(Dispatch(), member, platform::CallKind::PropertyLet,
                  std::span<Variant>(&value, 1));
    }
    template <class... A>
    Variant GetWith(std::string_view member, A&&... a) {
        // The array holds the values in the order given and dies with this call, so by-reference
        // results are dropped. At least one value is needed, since an array cannot be deduced from
        // an empty list; Get alone covers a read without arguments.
        Variant args[] = {Variant(std::forward<A>(a))...};
        return Get(member, args);
    }
    template <class... A>
    Variant CallWith(std::string_view member, A&&... a) {
        Variant args[] = {Variant(std::forward<A>(a))...};
        return Call(member, args);
    }
};

// An object of no interface the add-in adapts: every call as the callee declares it.
class LateBound : public platform::Object, public DispatchCaller {
  public:
    using DispatchCaller::DispatchCaller;
    Variant Invoke(std::string_view member, platform::CallKind kind,
                   std::span<Variant> args) override {
        // The name and arguments go through unchanged, and results stay as FromVariant makes them:
        // no interface is chosen here, unlike in the typed members that use As.
        return TypedCall(Dispatch(), member, kind, args);
    }
};

// Declared ahead because As needs it, while its body needs AdaptorOf, which can name the adaptor
// classes only after they are defined.
template <class T>
Ref<T> Typed(IDispatch* dispatch);

// A result as the interface its member declares: our own objects as they are, a typed
// adaptor already made as it is, anything else adapted to T.
template <class T>
Ref<T> As(const Variant& value) {
    // Nothing becomes a null Ref, so the typed members below return null rather than fail when the
    // property holds no object.
    auto object = value.ToObject();
    if (!object) return nullptr;
    if (auto typed = std::dynamic_pointer_cast<T>(object)) return typed;
    // An object wrapped as something else, such as a LateBound, is wrapped again as T around the
    // same IDispatch. T rests on what the member declares; the object itself is not asked. An
    // object without an IDispatch that is not a T either ends in the type mismatch.
    if (IDispatch* dispatch = DispatchOf(object.get())) return Typed<T>(dispatch);
    platform::Raise(platform::kErrTypeMismatch);
}

std::string Text(const Variant& v) {
    return v.ToString();
}

// ---------------------------------------------------------------------------------------
// Events: a sink object that the source's connection point calls, by member name

using EventHandler = std::function<void(std::string_view, std::span<Variant>)>;

// The IDispatch that an event source calls back. It uses the type information of the event
// interface to turn each numeric id into a member name, converts the arguments, and runs the
// handler. Its lifetime follows COM reference counting, and the handler it owns lives as long as
// it does.
class EventSink : public com::Object<IDispatch> {
  public:
    EventSink(REFIID iid, com::Ptr<ITypeInfo> info, EventHandler handler)
        : iid_(iid), info_(std::move(info)), handler_(std::move(handler)) {}

    // Reports no type information of its own, in agreement with GetTypeInfo below, which refuses
    // each index. The source is expected to know the interface it raises events on.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {
        return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        // Answered from the event interface, so the ids given out are the same ones that Invoke
        // translates back into names.
        return info_ ? info_->GetIDsOfNames(names, count, ids) : DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO* excepInfo, UINT* argError) override {
        if (!params || !info_) return E_INVALIDARG;
        BSTR name = nullptr;
        UINT found = 0;
        // Asking for a single name yields the member's own; the parameter names would follow it.
        // An id that the event interface does not know is reported as a missing member, and the
        // handler is not run.
        if (FAILED(info_->GetNames(id, &name, 1, &found)) || !found) return DISP_E_MEMBERNOTFOUND;
        std::string member = FromBstr(name);
        SysFreeString(name);
        std::vector<Variant> args;
        // Arguments that cannot be converted end the call here, before the handler has run.
        if (HRESULT hr = ArgumentsOf(*params, args, argError); FAILED(hr)) return hr;
        try {
            // The write back comes after the handler so that changed by-reference arguments reach
            // the source. A handler that throws skips it and leaves the source's variables alone.
            handler_(member, args);
            WriteBackArguments(args, *params);
            return S_OK;
        } catch (const platform::VbError& error) {
            // A C++ exception must not cross the COM boundary into the source, so it is turned
            // into a failure code with its details in excepInfo. Errors that are not VB errors are
            // reported as automation errors with their own text.
            return ReportError(error, excepInfo);
        } catch (const std::exception& error) {
            return ReportError(platform::VbError(platform::kErrAutomation, error.what()),
                               excepInfo);
        }
    }

  protected:
    // The event interface, as a dispatch interface: this IDispatch.
    HRESULT QueryMore(REFIID iid, void** out) override {
        // A source usually asks the sink for its event interface while connecting, and would
        // refuse a sink that knows only IDispatch. Since the event interface is a dispatch
        // interface, the same pointer serves both, and the caller gets its own reference.
        if (!IsEqualIID(iid, iid_)) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IDispatch*>(this);
        return S_OK;
    }

  private:
    IID iid_;
    com::Ptr<ITypeInfo> info_;
    EventHandler handler_;
};

// The default source interface of the class that cls describes, or none.
com::Ptr<ITypeInfo> DefaultSource(ITypeInfo* cls) {
    com::Ptr<ITypeInfo> found;
    TYPEATTR* attr = nullptr;
    if (!cls || FAILED(cls->GetTypeAttr(&attr))) return found;
    // Stops at the first match. An entry whose flags or reference cannot be read is passed over,
    // and a class without a default source leaves found null.
    for (UINT i = 0; i < attr->cImplTypes && !found; ++i) {
        INT flags = 0;
        HREFTYPE ref = 0;
        // Both flags are required: a class also lists the interfaces it implements, one of which
        // may be its default without being a source.
        constexpr INT kDefaultSource = IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FDEFAULT;
        if (FAILED(cls->GetImplTypeFlags(i, &flags)) ||
            (flags & kDefaultSource) != kDefaultSource ||
            FAILED(cls->GetRefTypeOfImplType(i, &ref)))
            continue;
        cls->GetRefTypeInfo(ref, found.Put());
    }
    cls->ReleaseTypeAttr(attr);
    return found;
}

// The source's event interface and its type information: the default source of its class
// (IProvideClassInfo), else the first connection point's interface, found in the type
// library of the source's own type information.
com::Ptr<ITypeInfo> FindEventInterface(IDispatch* source, IConnectionPointContainer* container,
                                       IID& iid) {
    // The class description is tried first because it names the default source outright, while the
    // order of connection points need not say which one is the default.
    if (auto provide = com::Query<IProvideClassInfo>(source)) {
        com::Ptr<ITypeInfo> cls;
        if (SUCCEEDED(provide->GetClassInfo(cls.Put())))
            if (auto info = DefaultSource(cls.Get())) {
                TYPEATTR* attr = nullptr;
                if (SUCCEEDED(info->GetTypeAttr(&attr))) {
                    // Copied by value before the release, because attr is no longer valid after
                    // it.
                    iid = attr->guid;
                    info->ReleaseTypeAttr(attr);
                    return info;
                }
            }
    }
    // Reached when the object gives no class description or one without a usable default source.
    // Only the first connection point is considered.
    com::Ptr<IEnumConnectionPoints> points;
    if (FAILED(container->EnumConnectionPoints(points.Put()))) return nullptr;
    com::Ptr<IConnectionPoint> point;
    ULONG got = 0;
    // Next answers S_FALSE, which is a success code, when there are fewer points than asked for,
    // so the test is for S_OK itself.
    if (points->Next(1, point.Put(), &got) != S_OK || got != 1 ||
        FAILED(point->GetConnectionInterface(&iid)))
        return nullptr;
    UINT count = 0;
    com::Ptr<ITypeInfo> own;
    com::Ptr<ITypeLib> library;
    UINT index = 0;
    com::Ptr<ITypeInfo> info;
    // A connection point gives only the id of its interface, but the sink needs the names behind
    // the event ids. They are looked up in the library that describes the source; if any step
    // fails, info stays null and Advise refuses the source.
    if (SUCCEEDED(source->GetTypeInfoCount(&count)) && count &&
        SUCCEEDED(source->GetTypeInfo(0, LOCALE_USER_DEFAULT, own.Put())) &&
        SUCCEEDED(own->GetContainingTypeLib(library.Put(), &index)))
        library->GetTypeInfoOfGuid(iid, info.Put());
    return info;
}

// Advises a sink on the source's connection point; the subscription unadvises.
platform::Subscription Advise(IDispatch* source, EventHandler handler) {
    // Raises the same error whether the object has no connection points, its event interface
    // cannot be described, or it offers no point for that interface.
    auto container = com::Query<IConnectionPointContainer>(source);
    if (!container) platform::Raise(platform::kErrNotSupported, "The object is no event source");
    IID iid{};
    com::Ptr<ITypeInfo> info = FindEventInterface(source, container.Get(), iid);
    com::Ptr<IConnectionPoint> point;
    if (!info || FAILED(container->FindConnectionPoint(iid, point.Put())))
        platform::Raise(platform::kErrNotSupported, "The object is no event source");
    // iid and info must belong to the same interface: the sink answers to the first in QueryMore
    // and reads event names from the second. The connection point takes its own reference in
    // Advise, so the sink lives on after this local pointer is gone.
    auto sink = com::Ptr<IDispatch>::Adopt(new EventSink(iid, std::move(info), std::move(handler)));
    DWORD cookie = 0;
    if (HRESULT hr = point->Advise(sink.Get(), &cookie); FAILED(hr)) {
        EXCEPINFO none{};
        throw ErrorOfCall(hr, none);
    }
    // The closure holds a reference to the connection point, which keeps it alive until the cookie
    // is handed back. The cookie is valid only at the point that issued it.
    return platform::Subscription([point, cookie] { point->Unadvise(cookie); });
}

// ---------------------------------------------------------------------------------------
// The object model

class PropertyAdaptor : public Adaptor<platform::Property> {
  public:
    using Adaptor::Adaptor;
    std::string Name() const override { return Text(Self().Get("Name")); }
    Variant Value() const override { return Self().Get("Value"); }
    void SetValue(const Variant& value) override { Let("Value", value); }

  private:
    // The platform interface declares Name and Value as const, but Get is not, since it calls out
    // to the object. The cast is sound because the adaptors are created as non-const objects by
    // make_shared.
    PropertyAdaptor& Self() const { return const_cast<PropertyAdaptor&>(*this); }
};

class PropertiesAdaptor : public Adaptor<platform::Properties> {
  public:
    using Adaptor::Adaptor;
    Ref<platform::Property> Item(std::string_view name) override {
        return As<platform::Property>(GetWith("Item", std::string(name)));
    }
    std::int32_t Count() override { return Get("Count").ToLong(); }
    // Positions count from 0 here and from 1 in the callee. With a Count of 3, positions 0 to 2
    // become Item(1) to Item(3), and position 3 or -1 raises. The check asks the object for its
    // Count on each call.
    Ref<platform::Property> ItemAt(std::int32_t position) override {
        if (position < 0 || position >= Count()) platform::Raise(platform::kErrSubscriptOutOfRange);
        return As<platform::Property>(GetWith("Item", std::int32_t{position + 1}));
    }
};

// Walks a COM enumerator one control at a time. It starts wherever the enumerator stands and has
// no reset, so a second walk takes a new one from NewEnum.
class ControlEnumeratorAdaptor : public platform::ControlEnumerator {
  public:
    explicit ControlEnumeratorAdaptor(com::Ptr<IEnumVARIANT> items) : items_(std::move(items)) {}
    Ref<platform::VBControl> Next() override {
        VariantHolder item;
        ULONG got = 0;
        // The end of the list comes as S_FALSE, a success code, so anything but S_OK with one item
        // ends the walk with null.
        if (items_->Next(1, &item.v, &got) != S_OK || got != 1) return nullptr;
        return As<platform::VBControl>(FromVariant(item.v));
    }

  private:
    com::Ptr<IEnumVARIANT> items_;
};

class VBControlsAdaptor : public Adaptor<platform::VBControls> {
  public:
    using Adaptor::Adaptor;
    std::int32_t Count() override { return Get("Count").ToLong(); }
    std::unique_ptr<platform::ControlEnumerator> NewEnum() override {
        // The enumerator has no name of its own: DISPID_NEWENUM.
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        // The holder owns the returned reference until this method ends; unknown below only
        // borrows it, and the query for IEnumVARIANT takes the reference that the enumerator
        // keeps.
        VariantHolder result;
        EXCEPINFO excepInfo{};
        // Called directly because TypedCall starts from a member name. The id is a reserved one,
        // which collections use for the enumerator behind For Each.
        HRESULT hr = Dispatch()->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT,
                                        DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result.v,
                                        &excepInfo, nullptr);
        if (FAILED(hr)) throw ErrorOfCall(hr, excepInfo);
        // The enumerator may come back under either interface type; another kind of result leaves
        // the pointer null.
        IUnknown* unknown = V_VT(&result.v) == VT_UNKNOWN    ? V_UNKNOWN(&result.v)
                            : V_VT(&result.v) == VT_DISPATCH ? V_DISPATCH(&result.v)
                                                             : nullptr;
        auto items = com::Query<IEnumVARIANT>(unknown);
        if (!items) platform::Raise(platform::kErrNotSupported);
        return std::make_unique<ControlEnumeratorAdaptor>(std::move(items));
    }
    Ref<platform::VBControl> Item(const Variant& name, const Variant& index) override {
        return As<platform::VBControl>(GetWith("Item", name, index));
    }
    Ref<platform::VBControl> Add(std::string_view progId, const Ref<platform::VBControl>& relative,
                                 bool container) override {
        // A null Ref is passed as an explicit Nothing, so the callee still sees an object argument
        // in second place and container stays in third.
        Variant relativeArg = relative ? Variant(relative) : Variant::Nothing();
        return As<platform::VBControl>(
            CallWith("Add", std::string(progId), relativeArg, container));
    }
    void Remove(const Ref<platform::VBControl>& control) override {
        CallWith("Remove", control ? Variant(control) : Variant::Nothing());
    }
};

class VBControlAdaptor : public Adaptor<platform::VBControl> {
  public:
    using Adaptor::Adaptor;
    std::string ClassName() override { return Text(Get("ClassName")); }
    std::string ProgId() override { return Text(Get("ProgId")); }
    Ref<platform::VBControls> Collection() override {
        return As<platform::VBControls>(Get("Collection"));
    }
    Ref<platform::Properties> GetProperties() override {
        return As<platform::Properties>(Get("Properties"));
    }
    // Null when the property holds Nothing, as As returns it, so a caller climbing from container
    // to container can stop there.
    Ref<platform::VBControl> Container() override {
        return As<platform::VBControl>(Get("Container"));
    }
};

// A component's designer: its controls are the VBControls its member of that name declares.
class DesignerAdaptor : public LateBound {
  public:
    using LateBound::LateBound;
    // The designer is otherwise late bound. Only the result named VBControls is adapted, so code
    // that asks for it by name receives an object that can be cast to the platform interface.
    // Nothing and results that are not objects pass through unchanged.
    Variant Invoke(std::string_view member, platform::CallKind kind,
                   std::span<Variant> args) override {
        Variant result = LateBound::Invoke(member, kind, args);
        if (platform::EqualsNoCase(member, "VBControls") && result.IsObject() && result.ToObject())
            return Variant(As<platform::VBControls>(result));
        return result;
    }
};

class VBComponentAdaptor : public Adaptor<platform::VBComponent> {
  public:
    using Adaptor::Adaptor;
    std::string Name() override { return Text(Get("Name")); }
    platform::ComponentType Type() override {
        return static_cast<platform::ComponentType>(Get("Type").ToLong());
    }
    // Each call makes a new DesignerAdaptor around the same COM object, so two results must not be
    // compared by their Ref to learn whether the designer is the same.
    Ref<platform::Object> Designer() override {
        auto designer = Get("Designer").ToObject();
        IDispatch* d = DispatchOf(designer.get());
        if (!d) return designer;  // Nothing, or an object of this module
        return std::make_shared<DesignerAdaptor>(d);
    }
    // Reached in two steps, from the component to its collection and from there to the
    // collection's Parent. The local components keeps the collection alive while its borrowed
    // IDispatch is in use.
    Ref<platform::VBProject> Project() override {
        auto components = Get("Collection").ToObject();
        IDispatch* d = DispatchOf(components.get());
        if (!d) platform::Raise(platform::kErrObjectVariableNotSet);
        return As<platform::VBProject>(TypedCall(d, "Parent", platform::CallKind::PropertyGet, {}));
    }
};

class VBProjectAdaptor : public Adaptor<platform::VBProject> {
  public:
    using Adaptor::Adaptor;
    std::string Name() override { return Text(Get("Name")); }
    std::int32_t ComponentCount() override {
        return TypedCall(Components(), "Count", platform::CallKind::PropertyGet, {}).ToLong();
    }
    // The index may be a number or a name; it is passed on as it is, and the collection interprets
    // it.
    Ref<platform::VBComponent> Component(const Variant& index) override {
        Variant args[] = {index};
        return As<platform::VBComponent>(
            TypedCall(Components(), "Item", platform::CallKind::Method, args));
    }

  private:
    // The returned pointer is borrowed from components_, which is why the object is kept in a
    // member: a local would release it on return. The collection is fetched again on each call, so
    // a pointer from an earlier call must not be kept.
    IDispatch* Components() {
        components_ = Get("VBComponents").ToObject();
        IDispatch* d = DispatchOf(components_.get());
        if (!d) platform::Raise(platform::kErrObjectVariableNotSet);
        return d;
    }
    Ref<platform::Object> components_;
};

class VBProjectsAdaptor : public Adaptor<platform::VBProjects> {
  public:
    using Adaptor::Adaptor;
    std::int32_t Count() override { return Get("Count").ToLong(); }
    Ref<platform::VBProject> Item(const Variant& index) override {
        return As<platform::VBProject>(CallWith("Item", index));
    }
};

class ProjectsEventsAdaptor : public Adaptor<platform::VBProjectsEvents> {
  public:
    using Adaptor::Adaptor;
    // The sink is held as a plain pointer and is not owned, so it must outlive the subscription.
    // Event names are compared without regard to case, and events that match none of the names are
    // ignored.
    platform::Subscription Advise(platform::ProjectsEventsSink* sink) override {
        return com::Advise(Dispatch(), [sink](std::string_view event, std::span<Variant> a) {
            // A lambda, so that the argument is adapted only when one of the names below matches.
            auto project = [&] { return As<platform::VBProject>(a.empty() ? Variant() : a[0]); };
            if (platform::EqualsNoCase(event, "ItemAdded")) sink->ItemAdded(project());
            if (platform::EqualsNoCase(event, "ItemRemoved")) sink->ItemRemoved(project());
            if (platform::EqualsNoCase(event, "ItemActivated")) sink->ItemActivated(project());
            if (platform::EqualsNoCase(event, "ItemRenamed"))
                sink->ItemRenamed(project(), a.size() > 1 ? Text(a[1]) : std::string());
        });
    }
};

class ComponentsEventsAdaptor : public Adaptor<platform::VBComponentsEvents> {
  public:
    using Adaptor::Adaptor;
    // As with the project events, sink is borrowed for as long as the subscription lasts. The
    // events differ only in name and take the component first; a rename carries a second argument,
    // passed as empty text if it is absent.
    platform::Subscription Advise(platform::ComponentsEventsSink* sink) override {
        return com::Advise(Dispatch(), [sink](std::string_view event, std::span<Variant> a) {
            auto component = [&] {
                return As<platform::VBComponent>(a.empty() ? Variant() : a[0]);
            };
            using platform::EqualsNoCase;
            if (EqualsNoCase(event, "ItemAdded")) sink->ItemAdded(component());
            if (EqualsNoCase(event, "ItemRemoved")) sink->ItemRemoved(component());
            if (EqualsNoCase(event, "ItemSelected")) sink->ItemSelected(component());
            if (EqualsNoCase(event, "ItemActivated")) sink->ItemActivated(component());
            if (EqualsNoCase(event, "ItemReloaded")) sink->ItemReloaded(component());
            if (EqualsNoCase(event, "ItemRenamed"))
                sink->ItemRenamed(component(), a.size() > 1 ? Text(a[1]) : std::string());
        });
    }
};

class ControlsEventsAdaptor : public Adaptor<platform::VBControlsEvents> {
  public:
    using Adaptor::Adaptor;
    platform::Subscription Advise(platform::ControlsEventsSink* sink) override {
        return com::Advise(Dispatch(), [sink](std::string_view event, std::span<Variant> a) {
            auto control = [&] { return As<platform::VBControl>(a.empty() ? Variant() : a[0]); };
            using platform::EqualsNoCase;
            if (EqualsNoCase(event, "ItemAdded")) sink->ItemAdded(control());
            if (EqualsNoCase(event, "ItemRemoved")) sink->ItemRemoved(control());
            // A rename has up to three arguments. If the source sends only the control and a name,
            // the index is given as -1; with no name either, the text is empty.
            if (EqualsNoCase(event, "ItemRenamed"))
                sink->ItemRenamed(control(), a.size() > 1 ? Text(a[1]) : std::string(),
                                  a.size() > 2 ? a[2].ToLong() : -1);
        });
    }
};

class CommandBarEventsAdaptor : public Adaptor<platform::CommandBarEvents> {
  public:
    using Adaptor::Adaptor;
    platform::Subscription Advise(platform::CommandBarEventsSink* sink) override {
        return com::Advise(Dispatch(), [sink](std::string_view event, std::span<Variant> a) {
            // Requires the control and both flags, since the handler reads and writes positions 1
            // and 2. An event with fewer arguments is dropped without a call to the sink.
            if (!platform::EqualsNoCase(event, "Click") || a.size() < 3) return;
            // Local copies are needed because Click takes its flags as bool references, while the
            // event carries Variants. The new values travel back through a and then through
            // WriteBackArguments in the EventSink. If Click throws, neither step happens and the
            // source keeps its flags.
            bool handled = a[1].ToBool(), cancelDefault = a[2].ToBool();
            sink->Click(a[0].ToObject(), handled, cancelDefault);
            a[1] = Variant(handled);  // written back into the caller's by-reference flags
            a[2] = Variant(cancelDefault);
        });
    }
};

class EventsAdaptor : public Adaptor<platform::Events> {
  public:
    using Adaptor::Adaptor;
    Ref<platform::VBProjectsEvents> GetVBProjectsEvents() override {
        return As<platform::VBProjectsEvents>(Get("VBProjectsEvents"));
    }
    Ref<platform::VBComponentsEvents> GetVBComponentsEvents(
        const Ref<platform::VBProject>& project) override {
        return As<platform::VBComponentsEvents>(
            GetWith("VBComponentsEvents", project ? Variant(project) : Variant::Nothing()));
    }
    // Both arguments are sent even when null, as Nothing, so that the designer stays in second
    // place when no project is given.
    Ref<platform::VBControlsEvents> GetVBControlsEvents(
        const Ref<platform::VBProject>& project, const Ref<platform::Object>& designer) override {
        return As<platform::VBControlsEvents>(
            GetWith("VBControlsEvents", project ? Variant(project) : Variant::Nothing(),
                    designer ? Variant(designer) : Variant::Nothing()));
    }
    Ref<platform::CommandBarEvents> GetCommandBarEvents(
        const Ref<platform::CommandBarControl>& control) override {
        return As<platform::CommandBarEvents>(
            GetWith("CommandBarEvents", control ? Variant(control) : Variant::Nothing()));
    }
};

class AddInAdaptor : public Adaptor<platform::AddIn> {
  public:
    using Adaptor::Adaptor;
    std::string ProgId() override { return Text(Get("ProgId")); }
    std::string Description() override { return Text(Get("Description")); }
    bool Connect() override { return Get("Connect").ToBool(); }
    void SetConnect(bool connect) override { Let("Connect", connect); }
    // Returned without As, because an add-in's object has no interface known here; its users call
    // it by name.
    Ref<platform::Object> AddInObject() override { return Get("Object").ToObject(); }
};

class AddInsAdaptor : public Adaptor<platform::AddIns> {
  public:
    using Adaptor::Adaptor;
    std::int32_t Count() override { return Get("Count").ToLong(); }
    Ref<platform::AddIn> Item(const Variant& index) override {
        return As<platform::AddIn>(CallWith("Item", index));
    }
    void Update() override { Call("Update"); }
};

class WindowAdaptor : public Adaptor<platform::Window> {
  public:
    using Adaptor::Adaptor;
    bool Visible() override { return Get("Visible").ToBool(); }
    void SetVisible(bool visible) override { Let("Visible", visible); }
    std::string Caption() override { return Text(Get("Caption")); }
    void Close() override { Call("Close"); }
};

class WindowsAdaptor : public Adaptor<platform::Windows> {
  public:
    using Adaptor::Adaptor;
    std::int32_t Count() override { return Get("Count").ToLong(); }
    Ref<platform::Window> CreateToolWindow(const Ref<platform::AddIn>& owner,
                                           std::string_view progId, std::string_view caption,
                                           std::string_view positionKey,
                                           Ref<platform::Object>& docObj) override {
        // The fifth argument starts as Nothing and is a placeholder for the document object. A
        // named array is used instead of CallWith, whose own array would be gone before the result
        // could be read.
        Variant args[] = {owner ? Variant(owner) : Variant::Nothing(), Variant(progId),
                          Variant(caption), Variant(positionKey), Variant::Nothing()};
        auto window = As<platform::Window>(Call("CreateToolWindow", args));
        // Read only after the call has returned, when TypedCall has replaced args[4] with what the
        // callee stored. If the callee stored no object, docObj becomes null, even if it held
        // something before.
        docObj = args[4].IsObject() ? args[4].ToObject() : nullptr;
        return window;
    }
};

class CommandBarControlAdaptor : public Adaptor<platform::CommandBarControl> {
  public:
    using Adaptor::Adaptor;
    std::string Caption() override { return Text(Get("Caption")); }
    void SetCaption(std::string_view caption) override { Let("Caption", Variant(caption)); }
    void Delete() override { Call("Delete"); }
};

class CommandBarControlsAdaptor : public Adaptor<platform::CommandBarControls> {
  public:
    using Adaptor::Adaptor;
    std::int32_t Count() override { return Get("Count").ToLong(); }
    // The index goes to the callee unchanged and so counts as the callee counts, unlike
    // PropertiesAdaptor::ItemAt, which shifts it by one.
    Ref<platform::CommandBarControl> Item(std::int32_t index) override {
        return As<platform::CommandBarControl>(GetWith("Item", index));
    }
    // The five arguments go out by position and none is left out, so an omitted one must still
    // come as a Variant that says so; otherwise those after it would move up.
    Ref<platform::CommandBarControl> Add(const Variant& type, const Variant& id,
                                         const Variant& parameter, const Variant& before,
                                         const Variant& temporary) override {
        return As<platform::CommandBarControl>(
            CallWith("Add", type, id, parameter, before, temporary));
    }
};

class CommandBarAdaptor : public Adaptor<platform::CommandBar> {
  public:
    using Adaptor::Adaptor;
    std::string Name() override { return Text(Get("Name")); }
    bool Visible() override { return Get("Visible").ToBool(); }
    void SetVisible(bool visible) override { Let("Visible", visible); }
    Ref<platform::CommandBarControls> Controls() override {
        return As<platform::CommandBarControls>(Get("Controls"));
    }
};

class CommandBarsAdaptor : public Adaptor<platform::CommandBars> {
  public:
    using Adaptor::Adaptor;
    std::int32_t Count() override { return Get("Count").ToLong(); }
    Ref<platform::CommandBar> Item(const Variant& index) override {
        return As<platform::CommandBar>(GetWith("Item", index));
    }
};

class VBEAdaptor : public Adaptor<platform::VBE> {
  public:
    using Adaptor::Adaptor;
    std::string Version() override { return Text(Get("Version")); }
    Ref<platform::AddIns> Addins() override { return As<platform::AddIns>(Get("Addins")); }
    Ref<platform::Windows> GetWindows() override { return As<platform::Windows>(Get("Windows")); }
    Ref<platform::Events> GetEvents() override { return As<platform::Events>(Get("Events")); }
    Ref<platform::VBProjects> GetVBProjects() override {
        return As<platform::VBProjects>(Get("VBProjects"));
    }
    // Null when the property holds Nothing, so callers must test the result before using it.
    Ref<platform::VBComponent> SelectedVBComponent() override {
        return As<platform::VBComponent>(Get("SelectedVBComponent"));
    }
    Ref<platform::CommandBars> GetCommandBars() override {
        return As<platform::CommandBars>(Get("CommandBars"));
    }
};

// Interface names of the object model and their adaptors.
using Maker = Ref<platform::Object> (*)(IDispatch*);
// Gives the adaptor classes one common function signature, so that the tables below can store
// plain function pointers. The pointer passed in becomes the IDispatch of the new adaptor.
template <class A>
Ref<platform::Object> Make(IDispatch* d) {
    return std::make_shared<A>(d);
}
// Built on first use, which avoids depending on the order in which static objects are initialized.
// A new adaptor class needs an entry here to be found by name and a specialization of AdaptorOf to
// be reached through As.
const std::map<std::string, Maker, std::less<>>& Makers() {
    static const std::map<std::string, Maker, std::less<>> makers = {
        {"VBE", Make<VBEAdaptor>},
        {"Addins", Make<AddInsAdaptor>},
        {"AddIn", Make<AddInAdaptor>},
        {"Windows", Make<WindowsAdaptor>},
        {"Window", Make<WindowAdaptor>},
        {"Events", Make<EventsAdaptor>},
        {"VBProjectsEvents", Make<ProjectsEventsAdaptor>},
        {"VBComponentsEvents", Make<ComponentsEventsAdaptor>},
        {"VBControlsEvents", Make<ControlsEventsAdaptor>},
        {"CommandBarEvents", Make<CommandBarEventsAdaptor>},
        {"VBProjects", Make<VBProjectsAdaptor>},
        {"VBProject", Make<VBProjectAdaptor>},
        {"VBComponent", Make<VBComponentAdaptor>},
        {"VBControls", Make<VBControlsAdaptor>},
        {"VBControl", Make<VBControlAdaptor>},
        {"Properties", Make<PropertiesAdaptor>},
        {"Property", Make<PropertyAdaptor>},
        {"CommandBars", Make<CommandBarsAdaptor>},
        {"CommandBar", Make<CommandBarAdaptor>},
        {"CommandBarControls", Make<CommandBarControlsAdaptor>},
        {"CommandBarControl", Make<CommandBarControlAdaptor>},
    };
    return makers;
}

// Maps a platform interface to its adaptor at compile time. The general form has no definition, so
// As<T> for an interface without a specialization fails to compile instead of failing at run time.
template <class T>
struct AdaptorOf;
template <>
struct AdaptorOf<platform::VBE> {
    using type = VBEAdaptor;
};
template <>
struct AdaptorOf<platform::AddIns> {
    using type = AddInsAdaptor;
};
template <>
struct AdaptorOf<platform::AddIn> {
    using type = AddInAdaptor;
};
template <>
struct AdaptorOf<platform::Windows> {
    using type = WindowsAdaptor;
};
template <>
struct AdaptorOf<platform::Window> {
    using type = WindowAdaptor;
};
template <>
struct AdaptorOf<platform::Events> {
    using type = EventsAdaptor;
};
template <>
struct AdaptorOf<platform::VBProjectsEvents> {
    using type = ProjectsEventsAdaptor;
};
template <>
struct AdaptorOf<platform::VBComponentsEvents> {
    using type = ComponentsEventsAdaptor;
};
template <>
struct AdaptorOf<platform::VBControlsEvents> {
    using type = ControlsEventsAdaptor;
};
template <>
struct AdaptorOf<platform::CommandBarEvents> {
    using type = CommandBarEventsAdaptor;
};
template <>
struct AdaptorOf<platform::VBProjects> {
    using type = VBProjectsAdaptor;
};
template <>
struct AdaptorOf<platform::VBProject> {
    using type = VBProjectAdaptor;
};
template <>
struct AdaptorOf<platform::VBComponent> {
    using type = VBComponentAdaptor;
};
template <>
struct AdaptorOf<platform::VBControls> {
    using type = VBControlsAdaptor;
};
template <>
struct AdaptorOf<platform::VBControl> {
    using type = VBControlAdaptor;
};
template <>
struct AdaptorOf<platform::Properties> {
    using type = PropertiesAdaptor;
};
template <>
struct AdaptorOf<platform::Property> {
    using type = PropertyAdaptor;
};
template <>
struct AdaptorOf<platform::CommandBars> {
    using type = CommandBarsAdaptor;
};
template <>
struct AdaptorOf<platform::CommandBar> {
    using type = CommandBarAdaptor;
};
template <>
struct AdaptorOf<platform::CommandBarControls> {
    using type = CommandBarControlsAdaptor;
};
template <>
struct AdaptorOf<platform::CommandBarControl> {
    using type = CommandBarControlAdaptor;
};

template <class T>
Ref<T> Typed(IDispatch* dispatch) {
    // Always makes a new adaptor; As has already returned the existing object if it was of type T.
    return std::make_shared<typename AdaptorOf<T>::type>(dispatch);
}

}  // namespace

Ref<platform::VBE> ImportVBE(IDispatch* dispatch) {
    // Comes before Import so that the factory is in place when the first object arrives. As then
    // adapts that object to VBE, whatever class the factory chose for it.
    InstallTypedAdaptors();
    return As<platform::VBE>(Variant(Import(dispatch)));
}

Ref<platform::AddIn> ImportAddIn(IDispatch* dispatch) {
    InstallTypedAdaptors();
    return As<platform::AddIn>(Variant(Import(dispatch)));
}

Ref<platform::Object> AdaptByName(IDispatch* dispatch, const std::string& typeName) {
    std::string_view name = typeName;
    // The default interface of a class is often named with a leading underscore, so "_VBProject"
    // is looked up as "VBProject". Only one underscore is removed.
    if (!name.empty() && name.front() == '_') name.remove_prefix(1);
    // A linear search, because the map orders its keys by case while names must match without
    // regard to it. An unknown name gives null and leaves the choice to the caller.
    for (const auto& [known, make] : Makers())
        if (platform::EqualsNoCase(known, name)) return make(dispatch);
    return nullptr;
}

namespace {

// The published interfaces of the Office command bars, most derived first.
struct Published {
    IID iid;
    Maker make;
};
// Tried from top to bottom, and the first interface the object answers to decides, so a more
// derived interface must stay above any it is derived from.
const Published kCommandBars[] = {
    {{0x000C0302, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, Make<CommandBarsAdaptor>},
    {{0x000C0304, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, Make<CommandBarAdaptor>},
    {{0x000C0306, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, Make<CommandBarControlsAdaptor>},
    {{0x000C0308, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, Make<CommandBarControlAdaptor>},
};

// Whether the object's own description has every one of these members.
bool Describes(IDispatch* dispatch, std::initializer_list<const wchar_t*> members) {
    // An object that offers no type information counts as describing nothing, even though it might
    // accept the members by name.
    UINT count = 0;
    com::Ptr<ITypeInfo> info;
    if (FAILED(dispatch->GetTypeInfoCount(&count)) || count == 0 ||
        FAILED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put())) || !info)
        return false;
    for (const wchar_t* member : members) {
        // Copied because the lookup takes a pointer to modifiable text, which a literal is not.
        std::wstring name(member);
        LPOLESTR names[] = {name.data()};
        MEMBERID id = 0;
        // The first missing member settles the answer, so the list works as "all of these".
        if (FAILED(info->GetIDsOfNames(names, 1, &id))) return false;
    }
    return true;
}

// The typed adaptor for what the object answers: a published interface it gives through
// QueryInterface, or the members its type information describes, for the controls that reach
// the add-in where no member declares their type (a wizard handed to the document). Null for
// anything else: the member that gives an object declares its interface (As<T>).
Ref<platform::Object> AdaptByAnswer(IDispatch* dispatch) {
    for (const auto& published : kCommandBars) {
        // The answer serves only as proof that the interface is supported and is released at the
        // end of each turn. The adaptor is built on the original dispatch.
        com::Ptr<IUnknown> answer;
        if (SUCCEEDED(dispatch->QueryInterface(published.iid, answer.PutVoid())) && answer)
            return published.make(dispatch);
    }
    // Four members together are asked for because one alone, such as ProgId, also occurs on other
    // objects: an AddIn has it too.
    if (Describes(dispatch, {L"ClassName", L"ProgId", L"Properties", L"Collection"}))
        return Make<VBControlAdaptor>(dispatch);
    // Other collections may have these four members as well and then get this adaptor. That does
    // no harm where a member declares the interface, since As wraps the object again as the
    // declared one, and calls by name go to the same IDispatch.
    if (Describes(dispatch, {L"Item", L"Count", L"Add", L"Remove"}))
        return Make<VBControlsAdaptor>(dispatch);
    return nullptr;
}

}  // namespace

void InstallTypedAdaptors() {
    // The initializer of a local static runs once, even with several threads, so each import
    // function may call this freely and the factory is set a single time.
    static const bool installed = [] {
        // The type name passed in is ignored; the object's own answers decide. LateBound is the
        // last resort, so the factory does not return null and an unrecognized object can still be
        // called by name.
        SetAdaptorFactory([](IDispatch* dispatch, const std::string&) {
            if (auto typed = AdaptByAnswer(dispatch)) return typed;
            return Ref<platform::Object>(std::make_shared<LateBound>(dispatch));
        });
        return true;
    }();
    (void)installed;
}

}  // namespace com

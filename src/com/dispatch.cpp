/*
 * Carries calls between platform objects and COM's IDispatch in both directions. Export wraps a
 * platform object in an ObjectDispatch, whose Invoke turns a DISPID back into a member name,
 * converts the arguments and reports exceptions as COM errors. Import does the reverse: it unwraps
 * an object this module exported, or builds an adaptor whose calls go through CallByName. Objects
 * that come back the way they went out are recognised, so wrappers don't pile up. The two
 * factories are process-wide and affect only objects imported or exported after they are set.
 */
#include "com/dispatch.h"

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

#include "com/module_info.h"
#include "com/variant_com.h"

namespace com {

using platform::CallKind;
using platform::Ref;
using platform::Variant;

namespace {

// Asked of an IDispatch to learn whether Export made it in this module. The identifier holds
// the module's handle: an object of another module that links the binding too (the host, a
// test) is a foreign object here, called through COM like any other.
const IID& ExportedObjectIid() {
    // Built once, on first use. The first field takes the low 32 bits of the module handle, which
    // doesn't change while the module stays loaded.
    static const IID iid = {static_cast<DWORD>(reinterpret_cast<UINT_PTR>(OwnModule())),
                            0x3b1f,
                            0x4d0b,
                            {0x9e, 0x4e, 0x5a, 0x51, 0xf0, 0xc2, 0xd7, 0xa1}};
    return iid;
}

// Number of ObjectDispatch instances alive, those of derived classes such as EventSource included;
// the constructor and destructor keep it.
std::atomic<long> gLiveExports{0};

AdaptorFactory& Factory() {
    // A function-local static is constructed on first use, so a factory can be set at any point of
    // start-up. While it is empty, Import falls back to a plain DispatchObject.
    static AdaptorFactory factory;
    return factory;
}

ExportFactory& Exporter() {
    static ExportFactory factory;
    return factory;
}

std::wstring Widen(std::string_view text) {
    BSTR b = ToBstr(text);
    // The length comes from the BSTR itself rather than from a terminator, so embedded nulls
    // survive.
    std::wstring out(b, SysStringLen(b));
    SysFreeString(b);
    return out;
}

}  // namespace

long LiveExports() {
    return gLiveExports.load();
}

// ---------------------------------------------------------------------------------------
// Out: platform objects as IDispatch

ObjectDispatch::ObjectDispatch(Ref<platform::Object> object, ITypeInfo* typeInfo)
    : object_(std::move(object)), typeInfo_(typeInfo) {
    if (typeInfo_) typeInfo_->AddRef();
    ++gLiveExports;
}

ObjectDispatch::~ObjectDispatch() {
    if (typeInfo_) typeInfo_->Release();
    --gLiveExports;
}

HRESULT ObjectDispatch::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The module's private identifier is answered here too; Import relies on that to recognise its
    // own wrappers.
    bool own = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
               IsEqualIID(iid, ExportedObjectIid());
    if (!own && typeInfo_) {
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(typeInfo_->GetTypeAttr(&attr))) {
            own = IsEqualIID(iid, attr->guid);
            typeInfo_->ReleaseTypeAttr(attr);
        }
    }
    // Derived classes add their interfaces through QueryMore, with the out pointer already
    // cleared.
    if (!own) return QueryMore(iid, out);
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

HRESULT ObjectDispatch::QueryMore(REFIID, void**) {
    return E_NOINTERFACE;
}

Variant ObjectDispatch::Call(std::string_view member, CallKind kind, std::span<Variant> args) {
    return object_->Invoke(member, kind, args);
}

ULONG ObjectDispatch::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG ObjectDispatch::Release() {
    LONG left = InterlockedDecrement(&refs_);
    // The count is held in a local because no member may be touched after the delete.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT ObjectDispatch::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = typeInfo_ ? 1 : 0;
    return S_OK;
}

HRESULT ObjectDispatch::GetTypeInfo(UINT index, LCID, ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!typeInfo_ || index != 0) return DISP_E_BADINDEX;
    typeInfo_->AddRef();
    *out = typeInfo_;
    return S_OK;
}

HRESULT ObjectDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    // With type information the DISPIDs are those of the type library, and names_ stays unused;
    // Invoke makes the same choice when it maps an id back.
    if (typeInfo_) return typeInfo_->GetIDsOfNames(names, count, ids);
    // Without type information every member name gets a DISPID; the object says at the call
    // whether it has that member. Named arguments are not supported.
    std::string name = FromWide(names[0]);
    DISPID id = 0;
    // An id is the name's index plus one, so 0 can mean "not found yet". If "Caption" is the first
    // name asked for it gets 1, and a later "caption" gets 1 again. Entries must keep their place,
    // since clients may hold on to an id.
    for (std::size_t i = 0; i < names_.size() && !id; ++i)
        if (platform::EqualsNoCase(names_[i], name)) id = static_cast<DISPID>(i + 1);
    if (!id) {
        names_.push_back(name);
        id = static_cast<DISPID>(names_.size());
    }
    ids[0] = id;
    // Names after the first are argument names, which get DISPID_UNKNOWN and make the whole lookup
    // answer DISP_E_UNKNOWNNAME.
    for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

bool ObjectDispatch::IsPropertyGet(DISPID id) const {
    TYPEATTR* attr = nullptr;
    if (!typeInfo_ || FAILED(typeInfo_->GetTypeAttr(&attr))) return false;
    bool get = false;
    for (WORD i = 0; i < attr->cFuncs && !get; ++i) {
        FUNCDESC* desc = nullptr;
        if (FAILED(typeInfo_->GetFuncDesc(i, &desc))) continue;
        // The get and the put of a property share one memid, so the invoke kind has to match as
        // well.
        get = desc->memid == id && desc->invkind == INVOKE_PROPERTYGET;
        typeInfo_->ReleaseFuncDesc(desc);
    }
    typeInfo_->ReleaseTypeAttr(attr);
    return get;
}

HRESULT ObjectDispatch::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepInfo, UINT* argError) {
    if (!params) return E_INVALIDARG;
    // Platform objects are called by name, so the id is first mapped back to the name that
    // GetIDsOfNames resolved.
    std::string member;
    if (typeInfo_) {
        BSTR name = nullptr;
        UINT found = 0;
        if (FAILED(typeInfo_->GetNames(id, &name, 1, &found)) || found == 0)
            return DISP_E_MEMBERNOTFOUND;
        member = FromBstr(name);
        SysFreeString(name);
    } else {
        // Valid ids run from 1 to names_.size(); the check has to come before the subtraction that
        // makes an index.
        if (id < 1 || static_cast<std::size_t>(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
        member = names_[static_cast<std::size_t>(id - 1)];
    }

    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    // The one named argument allowed is the DISPID_PROPERTYPUT that marks a put's value. A method
    // call with any named argument is refused.
    if (params->cNamedArgs > 1 ||
        (params->cNamedArgs == 1 && (!put || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
        return DISP_E_NONAMEDARGS;
    CallKind kind = CallKind::Method;
    // Tested first, so a call that carries both put flags counts as a PropertySet.
    if (flags & DISPATCH_PROPERTYPUTREF)
        kind = CallKind::PropertySet;
    else if (flags & DISPATCH_PROPERTYPUT)
        kind = CallKind::PropertyLet;
    else if (flags & DISPATCH_PROPERTYGET) {
        // VB sends "method or property get" for obj.Member in an expression: the type
        // information decides, and without it a call that wants a value is a get.
        const bool method = flags & DISPATCH_METHOD;
        // For example, with both flags set and no type information, a call with a result pointer
        // becomes a PropertyGet and one without stays a Method. With the get flag alone it is a
        // PropertyGet in either case.
        if (!method || (typeInfo_ ? IsPropertyGet(id) : result != nullptr))
            kind = CallKind::PropertyGet;
    }

    // A put's value (rgvarg[0]) ends up last.
    std::vector<Variant> args;
    if (HRESULT hr = ArgumentsOf(*params, args, argError); FAILED(hr)) return hr;
    // C++ exceptions must not leave a COM method, so each handler below turns what it catches into
    // an HRESULT with its details in excepInfo.
    try {
        Variant value = Call(member, kind, args);
        // Reached only if the call succeeded; when it throws, the caller's by-reference arguments
        // are not written.
        WriteBackArguments(args, *params);
        if (result) ToVariant(value, result);
        return S_OK;
    } catch (const platform::VbError& error) {
        return ReportError(error, excepInfo);
    } catch (const std::exception& error) {
        return ReportError(platform::VbError(platform::kErrAutomation, error.what()), excepInfo);
    } catch (...) {
        return ReportError(
            platform::VbError(platform::kErrAutomation,
                              platform::StandardDescription(platform::kErrAutomation)),
            excepInfo);
    }
}

IDispatch* Export(const Ref<platform::Object>& obj, ITypeInfo* typeInfo) {
    if (!obj) return nullptr;
    // The object is itself an adaptor over an IDispatch: hand out that original with a new
    // reference instead of wrapping it a second time.
    if (IDispatch* original = DispatchOf(obj.get())) {
        original->AddRef();
        return original;
    }
    // The export factory is asked only when the caller brought no type information of its own. If
    // it returns null, a plain wrapper is made.
    if (!typeInfo && Exporter())
        if (IDispatch* made = Exporter()(obj)) return made;
    return new ObjectDispatch(obj, typeInfo);
}

// ---------------------------------------------------------------------------------------
// In: IDispatch as platform objects

Ref<platform::Object> Import(IDispatch* dispatch) {
    if (!dispatch) return nullptr;
    void* own = nullptr;
    // Success proves that the pointer is an ObjectDispatch of this module, which is what makes the
    // downcast below valid. The query also added a reference, released once the platform object
    // has been copied out.
    if (SUCCEEDED(dispatch->QueryInterface(ExportedObjectIid(), &own))) {
        auto* exported = static_cast<ObjectDispatch*>(static_cast<IDispatch*>(own));
        Ref<platform::Object> object = exported->Object();
        exported->Release();
        return object;
    }
    // The type name may be empty, when the object offers no type information; the factory is
    // called all the same.
    if (auto& factory = Factory()) return factory(dispatch, TypeNameOf(dispatch));
    return std::make_shared<DispatchObject>(dispatch);
}

void SetAdaptorFactory(AdaptorFactory factory) {
    Factory() = std::move(factory);
}

void SetExportFactory(ExportFactory factory) {
    Exporter() = std::move(factory);
}

std::string TypeNameOf(IDispatch* dispatch) {
    UINT count = 0;
    ITypeInfo* info = nullptr;
    // Each failure on the way gives an empty name rather than an error, and a null dispatch does
    // too.
    if (!dispatch || FAILED(dispatch->GetTypeInfoCount(&count)) || count == 0 ||
        FAILED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) || !info)
        return {};
    BSTR name = nullptr;
    std::string out;
    if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
        out = FromBstr(name);
    SysFreeString(name);
    info->Release();
    return out;
}

IDispatch* DispatchOf(const platform::Object* obj) {
    // The pointer returned is borrowed: no reference is added, so a caller that keeps it must add
    // one, as Export does. A null obj or one that isn't a DispatchCaller gives null.
    auto* caller = dynamic_cast<const DispatchCaller*>(obj);
    return caller ? caller->Dispatch() : nullptr;
}

Variant CallByName(IDispatch* dispatch, std::string_view member, CallKind kind,
                   std::span<Variant> args) {
    if (!dispatch) platform::Raise(platform::kErrObjectVariableNotSet);
    std::wstring name = Widen(member);
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    // Whatever the reason the lookup failed, it is raised as kErrNotSupported.
    if (FAILED(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
        platform::Raise(platform::kErrNotSupported);

    const bool put = kind == CallKind::PropertyLet || kind == CallKind::PropertySet;
    const std::size_t n = args.size();
    // A method's arguments go by reference, as VB passes variables, so that the callee can
    // write them back; a property's by value.
    std::vector<VariantHolder> values(n);
    std::vector<VARIANT> vargs(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Arguments go last to first, which also puts a put's value where COM expects it. For
        // Item(5) = x, args is {5, x}, so vargs[0] holds x and vargs[1] holds 5.
        VARIANT& slot = vargs[n - 1 - i];
        ToArgument(args[i], &values[i].v);
        if (kind == CallKind::Method) {
            VariantInit(&slot);
            V_VT(&slot) = VT_VARIANT | VT_BYREF;
            // The slot points into values, so that vector must not be resized before the results
            // have been read back.
            V_VARIANTREF(&slot) = &values[i].v;
        } else {
            slot = values[i].v;  // borrowed: values[i] frees it
        }
    }
    DISPID putId = DISPID_PROPERTYPUT;
    // A put has to name its value with DISPID_PROPERTYPUT; that single name applies to vargs[0].
    DISPPARAMS params{vargs.data(), put ? &putId : nullptr, static_cast<UINT>(n), put ? 1u : 0u};
    // A get also carries the method flag, because a member read in an expression may turn out to
    // be a method on the other side.
    WORD flags = kind == CallKind::Method        ? DISPATCH_METHOD
                 : kind == CallKind::PropertyGet ? DISPATCH_METHOD | DISPATCH_PROPERTYGET
                 : kind == CallKind::PropertyLet ? DISPATCH_PROPERTYPUT
                                                 : DISPATCH_PROPERTYPUTREF;
    VariantHolder result;
    EXCEPINFO excepInfo{};
    UINT argError = 0;
    HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                  put ? nullptr : &result.v, &excepInfo, &argError);
    // Thrown before the copy back, so a failed call leaves args unchanged; the holders free the
    // converted values.
    if (FAILED(hr)) throw ErrorOfCall(hr, excepInfo);
    // Only a method's arguments went by reference, so only those can have been changed by the
    // callee.
    if (kind == CallKind::Method)
        for (std::size_t i = 0; i < n; ++i) args[i] = FromVariant(values[i].v);
    return FromVariant(result.v);
}

DispatchCaller::DispatchCaller(IDispatch* dispatch) : dispatch_(dispatch) {
    // The caller keeps its own reference; this one is given back in the destructor.
    if (dispatch_) dispatch_->AddRef();
}

DispatchCaller::~DispatchCaller() {
    if (dispatch_) dispatch_->Release();
}

Variant DispatchCaller::Get(std::string_view member, std::span<Variant> args) {
    return CallByName(dispatch_, member, CallKind::PropertyGet, args);
}

Variant DispatchCaller::Call(std::string_view member, std::span<Variant> args) {
    return CallByName(dispatch_, member, CallKind::Method, args);
}

void DispatchCaller::Let(std::string_view member, Variant value) {
    // The span covers just the by-value parameter, so this form passes the new value and no index.
    // A put with an index goes through CallByName with the value last.
    CallByName(dispatch_, member, CallKind::PropertyLet, std::span<Variant>(&value, 1));
}

void DispatchCaller::SetRef(std::string_view member, Variant value) {
    CallByName(dispatch_, member, CallKind::PropertySet, std::span<Variant>(&value, 1));
}

Variant DispatchObject::Invoke(std::string_view member, CallKind kind, std::span<Variant> args) {
    return CallByName(Dispatch(), member, kind, args);
}

}  // namespace com

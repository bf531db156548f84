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

// The type information of an interface under its class's name: everything is the
// interface's but the name, which is what TypeName shows of an object.
class ClassNamedTypeInfo : public Object<ITypeInfo> {
  public:
    ClassNamedTypeInfo(Ptr<ITypeInfo> described, BSTR className)
        : interface_(std::move(described)), className_(className) {}
    ~ClassNamedTypeInfo() override { SysFreeString(className_); }

    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* context,
                                               BSTR* helpFile) override {
        if (id != MEMBERID_NIL || !name)
            return interface_->GetDocumentation(id, name, doc, context, helpFile);
        HRESULT hr = interface_->GetDocumentation(id, nullptr, doc, context, helpFile);
        if (SUCCEEDED(hr)) {
            *name = SysAllocStringLen(className_, SysStringLen(className_));
            if (!*name) hr = E_OUTOFMEMORY;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attr) override {
        return interface_->GetTypeAttr(attr);
    }
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override {
        return interface_->GetTypeComp(comp);
    }
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** desc) override {
        return interface_->GetFuncDesc(index, desc);
    }
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** desc) override {
        return interface_->GetVarDesc(index, desc);
    }
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) override {
        return interface_->GetNames(id, names, max, count);
    }
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
        return interface_->GetRefTypeOfImplType(index, ref);
    }
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) override {
        return interface_->GetImplTypeFlags(index, flags);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
        return interface_->GetIDsOfNames(names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argError) override {
        return interface_->Invoke(instance, id, flags, params, result, excepInfo, argError);
    }
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID id, INVOKEKIND kind, BSTR* dll, BSTR* name,
                                          WORD* ordinal) override {
        return interface_->GetDllEntry(id, kind, dll, name, ordinal);
    }
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override {
        return interface_->GetRefTypeInfo(ref, info);
    }
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID id, INVOKEKIND kind,
                                              PVOID* address) override {
        return interface_->AddressOfMember(id, kind, address);
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, PVOID* object) override {
        return interface_->CreateInstance(outer, iid, object);
    }
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID id, BSTR* mops) override {
        return interface_->GetMops(id, mops);
    }
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** library, UINT* index) override {
        return interface_->GetContainingTypeLib(library, index);
    }
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override {
        interface_->ReleaseTypeAttr(attr);
    }
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) override {
        interface_->ReleaseFuncDesc(desc);
    }
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* desc) override {
        interface_->ReleaseVarDesc(desc);
    }

  private:
    Ptr<ITypeInfo> interface_;
    BSTR className_;
};

// A Property Let and a Property Set: a member that has nothing else is write-only.
constexpr int kPutKinds = INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF;

}  // namespace

long LiveExports() {
    return gLiveExports.load();
}

// ---------------------------------------------------------------------------------------
// Out: platform objects as IDispatch

ObjectDispatch::ObjectDispatch(Ref<platform::Object> object, ITypeInfo* typeInfo)
    : object_(std::move(object)), typeInfo_(typeInfo) {
    TYPEATTR* attr = nullptr;
    if (typeInfo_ && SUCCEEDED(typeInfo_->GetTypeAttr(&attr))) {
        interfaceId_ = attr->guid;
        typeInfo_->ReleaseTypeAttr(attr);
    }
    ++gLiveExports;
}

ObjectDispatch::~ObjectDispatch() {
    --gLiveExports;
}

void ObjectDispatch::SetClassInfo(ITypeInfo* classInfo) {
    classInfo_.classInfo = Ptr<ITypeInfo>(classInfo);
    namedTypeInfo_.Reset();
    BSTR name = nullptr;
    if (classInfo && typeInfo_ &&
        SUCCEEDED(classInfo->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
        namedTypeInfo_ = Ptr<ITypeInfo>::Adopt(new ClassNamedTypeInfo(typeInfo_, name));
}

bool ObjectDispatch::IsOwnInterface(REFIID iid) const {
    return IsEqualIID(iid, IID_IDispatch) || (typeInfo_ && IsEqualIID(iid, interfaceId_));
}

HRESULT ObjectDispatch::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsOwnInterface(iid) ||
        IsEqualIID(iid, ExportedObjectIid())) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    if (errorInfoSupport_.Find(iid, out) == S_OK) return S_OK;
    if (classInfo_.classInfo && classInfo_.Find(iid, out) == S_OK) return S_OK;
    return QueryMore(iid, out);
}

HRESULT ObjectDispatch::ClassInfo::GetClassInfo(ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = classInfo.CopyOut();
    return *info ? S_OK : E_FAIL;
}

HRESULT ObjectDispatch::ClassInfo::GetGUID(DWORD kind, GUID* guid) {
    if (!guid) return E_POINTER;
    *guid = GUID_NULL;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    // The class's default event interface; a class without events has none to give.
    TYPEATTR* attr = nullptr;
    if (!classInfo || FAILED(classInfo->GetTypeAttr(&attr))) return E_FAIL;
    const WORD count = attr->cImplTypes;
    classInfo->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < count; ++i) {
        INT flags = 0;
        HREFTYPE ref = 0;
        Ptr<ITypeInfo> source;
        if (FAILED(classInfo->GetImplTypeFlags(i, &flags)) ||
            (flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) !=
                (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE) ||
            FAILED(classInfo->GetRefTypeOfImplType(i, &ref)) ||
            FAILED(classInfo->GetRefTypeInfo(ref, source.Put())) ||
            FAILED(source->GetTypeAttr(&attr)))
            continue;
        *guid = attr->guid;
        source->ReleaseTypeAttr(attr);
        return S_OK;
    }
    return E_FAIL;
}

HRESULT ObjectDispatch::ErrorInfoSupport::InterfaceSupportsErrorInfo(REFIID iid) {
    return owner_->IsOwnInterface(iid) ? S_OK : S_FALSE;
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
    *out = namedTypeInfo_ ? namedTypeInfo_.CopyOut() : typeInfo_.CopyOut();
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

int ObjectDispatch::InvokeKinds(DISPID id) const {
    TYPEATTR* attr = nullptr;
    if (!typeInfo_ || FAILED(typeInfo_->GetTypeAttr(&attr))) return 0;
    int kinds = 0;
    for (WORD i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* desc = nullptr;
        if (FAILED(typeInfo_->GetFuncDesc(i, &desc))) continue;
        if (desc->memid == id) kinds |= desc->invkind;
        typeInfo_->ReleaseFuncDesc(desc);
    }
    typeInfo_->ReleaseTypeAttr(attr);
    return kinds;
}

HRESULT ObjectDispatch::Fail(const platform::VbError& error, EXCEPINFO* excepInfo) const {
    // The same number, description and source for a caller that reads the thread's error
    // object instead of the EXCEPINFO (the number travels in the scode, as VB's does).
    EXCEPINFO own{};
    EXCEPINFO* filled = excepInfo ? excepInfo : &own;
    const HRESULT hr = ReportError(error, filled);
    Ptr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
        create->SetGUID(interfaceId_);
        create->SetSource(filled->bstrSource);
        create->SetDescription(filled->bstrDescription);
        if (auto info = Query<IErrorInfo>(create)) SetErrorInfo(0, info.Get());
    }
    if (!excepInfo) {
        SysFreeString(own.bstrSource);
        SysFreeString(own.bstrDescription);
    }
    return hr;
}

HRESULT ObjectDispatch::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepInfo, UINT* argError) {
    if (!params) return E_INVALIDARG;
    SetErrorInfo(0, nullptr);  // a failure below sets its own; none is left from an earlier call
    std::string member;
    if (typeInfo_) {
        BSTR name = nullptr;
        UINT found = 0;
        if (FAILED(typeInfo_->GetNames(id, &name, 1, &found)) || found == 0)
            return DISP_E_MEMBERNOTFOUND;
        member = FromBstr(name);
        SysFreeString(name);
    } else {
        if (id < 1 || static_cast<std::size_t>(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
        member = names_[static_cast<std::size_t>(id - 1)];
    }

    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    if (params->cNamedArgs > 1 ||
        (params->cNamedArgs == 1 && (!put || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
        return DISP_E_NONAMEDARGS;
    const int kinds = InvokeKinds(id);
    if (!put && kinds && !(kinds & ~kPutKinds))
        return Fail(
            platform::VbError(platform::kErrWriteOnlyProperty,
                              platform::StandardDescription(platform::kErrWriteOnlyProperty)),
            excepInfo);
    CallKind kind = CallKind::Method;
    if (flags & DISPATCH_PROPERTYPUTREF)
        kind = CallKind::PropertySet;
    else if (flags & DISPATCH_PROPERTYPUT)
        kind = CallKind::PropertyLet;
    else if (flags & DISPATCH_PROPERTYGET) {
        // VB sends "method or property get" for obj.Member in an expression: the type
        // information decides, and without it a call that wants a value is a get.
        const bool method = flags & DISPATCH_METHOD;
        if (!method || (typeInfo_ ? (kinds & INVOKE_PROPERTYGET) != 0 : result != nullptr))
            kind = CallKind::PropertyGet;
    }

    // A put's value (rgvarg[0]) ends up last.
    std::vector<Variant> args;
    if (HRESULT hr = ArgumentsOf(*params, args, argError); FAILED(hr)) return hr;
    try {
        Variant value = Call(member, kind, args);
        WriteBackArguments(args, *params);
        if (result) ToVariant(value, result);
        return S_OK;
    } catch (const platform::VbError& error) {
        return Fail(error, excepInfo);
    } catch (const std::exception& error) {
        return Fail(platform::VbError(platform::kErrAutomation, error.what()), excepInfo);
    } catch (...) {
        return Fail(platform::VbError(platform::kErrAutomation,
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
    Ptr<IDispatch> own;
    if (SUCCEEDED(dispatch->QueryInterface(ExportedObjectIid(), own.PutVoid())))
        return static_cast<ObjectDispatch*>(own.Get())->Object();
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
    Ptr<ITypeInfo> info;
    if (!dispatch || FAILED(dispatch->GetTypeInfoCount(&count)) || count == 0 ||
        FAILED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put())) || !info)
        return {};
    BSTR name = nullptr;
    std::string out;
    if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
        out = FromBstr(name);
    SysFreeString(name);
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

DispatchCaller::DispatchCaller(IDispatch* dispatch) : dispatch_(dispatch) {}

DispatchCaller::~DispatchCaller() = default;

Variant DispatchCaller::Get(std::string_view member, std::span<Variant> args) {
    return CallByName(dispatch_.Get(), member, CallKind::PropertyGet, args);
}

Variant DispatchCaller::Call(std::string_view member, std::span<Variant> args) {
    return CallByName(dispatch_.Get(), member, CallKind::Method, args);
}

void DispatchCaller::Let(std::string_view member, Variant value) {
    CallByName(dispatch_.Get(), member, CallKind::PropertyLet, std::span<Variant>(&value, 1));
}

Variant DispatchObject::Invoke(std::string_view member, CallKind kind, std::span<Variant> args) {
    return CallByName(Dispatch(), member, kind, args);
}

}  // namespace com

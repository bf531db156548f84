#pragma once
// Objects across the COM boundary. Export hands a platform::Object out as an IDispatch;
// Import takes an IDispatch in as a platform::Object. Each undoes the other: an object that
// went out and comes back is the object itself, not a wrapper of a wrapper.
#include <oaidl.h>
#include <windows.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace com {

/// An IDispatch over obj (null for Nothing), with one reference for the caller. Names and
/// DISPIDs come from typeInfo when given (the interface of the object's class); otherwise
/// every name gets a DISPID on first use and the object itself decides what it answers.
IDispatch* Export(const platform::Ref<platform::Object>& obj, ITypeInfo* typeInfo = nullptr);

/// The platform object behind dispatch: the original object for one Export made, else an
/// adaptor (see ImportAs and the typed adaptors of adaptors.h). Null gives Nothing.
platform::Ref<platform::Object> Import(IDispatch* dispatch);

/// Calls a member of dispatch by name, late-bound, as VB does: arguments in platform order
/// (a put's value last), the result converted back, by-reference arguments written back into
/// args. Raises the VbError the callee reported.
platform::Variant CallByName(IDispatch* dispatch, std::string_view member, platform::CallKind kind,
                             std::span<platform::Variant> args);

/// The IDispatch an imported object stands for, or null when obj was not imported.
IDispatch* DispatchOf(const platform::Object* obj);

/// Holds an IDispatch the add-in received and calls it by name. Every adaptor of an imported
/// object has one, beside the platform interface it implements.
class DispatchCaller {
  public:
    explicit DispatchCaller(IDispatch* dispatch);  ///< takes a reference of its own
    virtual ~DispatchCaller();
    DispatchCaller(const DispatchCaller&) = delete;
    DispatchCaller& operator=(const DispatchCaller&) = delete;

    IDispatch* Dispatch() const noexcept { return dispatch_; }

    platform::Variant Get(std::string_view member, std::span<platform::Variant> args = {});
    platform::Variant Call(std::string_view member, std::span<platform::Variant> args = {});
    void Let(std::string_view member, platform::Variant value);
    void SetRef(std::string_view member, platform::Variant value);

  private:
    IDispatch* dispatch_;
};

/// The adaptor of an IDispatch of no known interface: every call goes by name.
class DispatchObject : public platform::Object, public DispatchCaller {
  public:
    using DispatchCaller::DispatchCaller;
    platform::Variant Invoke(std::string_view member, platform::CallKind kind,
                             std::span<platform::Variant> args) override;
};

/// The IDispatch that Export makes: the object's members by name. Subclasses answer more
/// interfaces (a class's connection interface, connection points) through QueryMore.
class ObjectDispatch : public IDispatch {
  public:
    ObjectDispatch(platform::Ref<platform::Object> object, ITypeInfo* typeInfo);
    virtual ~ObjectDispatch();
    ObjectDispatch(const ObjectDispatch&) = delete;
    ObjectDispatch& operator=(const ObjectDispatch&) = delete;

    const platform::Ref<platform::Object>& Object() const noexcept { return object_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argError) override;

  protected:
    /// Another interface of the object, with a reference; E_NOINTERFACE by default.
    virtual HRESULT QueryMore(REFIID iid, void** out);
    /// Carries out a call by name; the object's own Invoke by default.
    virtual platform::Variant Call(std::string_view member, platform::CallKind kind,
                                   std::span<platform::Variant> args);

  private:
    bool IsPropertyGet(DISPID id) const;

    LONG refs_ = 1;
    platform::Ref<platform::Object> object_;
    ITypeInfo* typeInfo_;
    std::vector<std::string> names_;  // DISPID n is names_[n - 1], without type information
};

/// Chooses the IDispatch Export makes for an object when no type information is given:
/// null from the factory, or no factory, makes a plain ObjectDispatch. A host installs one to
/// give its objects their interfaces' type information and more interfaces.
using ExportFactory = std::function<IDispatch*(const platform::Ref<platform::Object>&)>;
void SetExportFactory(ExportFactory factory);

/// Objects Export made that are still alive, in this module: DllCanUnloadNow's answer.
long LiveExports();

/// Chooses the adaptor Import makes for an IDispatch, from the name of its interface in its
/// own type information (empty when it gives none). The typed adaptors install theirs; the
/// default is a DispatchObject.
using AdaptorFactory =
    std::function<platform::Ref<platform::Object>(IDispatch*, const std::string& typeName)>;
void SetAdaptorFactory(AdaptorFactory factory);

/// The name of dispatch's interface in its type information, or "" when it has none.
std::string TypeNameOf(IDispatch* dispatch);

}  // namespace com

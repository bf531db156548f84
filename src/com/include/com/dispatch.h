#pragma once
// Objects across the COM boundary. Export hands a platform::Object out as an IDispatch;
// Import takes an IDispatch in as a platform::Object. Each undoes the other: an object that
// went out and comes back is the object itself, not a wrapper of a wrapper.
#include <oaidl.h>
#include <ocidl.h>
#include <windows.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "com/ptr.h"
#include "com/unknown.h"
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

    IDispatch* Dispatch() const noexcept { return dispatch_.Get(); }

    platform::Variant Get(std::string_view member, std::span<platform::Variant> args = {});
    platform::Variant Call(std::string_view member, std::span<platform::Variant> args = {});
    void Let(std::string_view member, platform::Variant value);

  private:
    Ptr<IDispatch> dispatch_;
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
///
/// With type information it behaves as a VB class object does: a member that has only a
/// Property Let or Set raises 394 ("Property is write-only") for any call that is not a put;
/// an error goes back both in the EXCEPINFO and as the thread's error object
/// (ISupportErrorInfo); and with the class's own type information (SetClassInfo) it answers
/// IProvideClassInfo2, and GetTypeInfo's interface bears the class's name, so that TypeName
/// names the class (as Windows' script engines read it from IProvideClassInfo, Wine's from
/// GetTypeInfo).
class ObjectDispatch : public IDispatch {
  public:
    ObjectDispatch(platform::Ref<platform::Object> object, ITypeInfo* typeInfo);
    virtual ~ObjectDispatch();
    ObjectDispatch(const ObjectDispatch&) = delete;
    ObjectDispatch& operator=(const ObjectDispatch&) = delete;

    const platform::Ref<platform::Object>& Object() const noexcept { return object_; }
    /// The type information of the object's class (a coclass of the type library), kept with
    /// a reference; null answers no class information.
    void SetClassInfo(ITypeInfo* classInfo);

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
    // IProvideClassInfo2, a part of the object, answered once the class is known.
    class ClassInfo : public Part<IProvideClassInfo2, Via<IProvideClassInfo, IProvideClassInfo2>> {
      public:
        using Part::Part;
        HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;
        HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;
        Ptr<ITypeInfo> classInfo;
    };
    // ISupportErrorInfo: the object's own interface and IDispatch set the error object.
    class ErrorInfoSupport : public Part<ISupportErrorInfo> {
      public:
        explicit ErrorInfoSupport(ObjectDispatch* owner) : Part(owner), owner_(owner) {}
        HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

      private:
        ObjectDispatch* owner_;
    };

    /// The INVOKEKIND flags of the functions the type information has for id (0 without).
    int InvokeKinds(DISPID id) const;
    bool IsOwnInterface(REFIID iid) const;
    HRESULT Fail(const platform::VbError& error, EXCEPINFO* excepInfo) const;

    LONG refs_ = 1;
    platform::Ref<platform::Object> object_;
    Ptr<ITypeInfo> typeInfo_;
    Ptr<ITypeInfo> namedTypeInfo_;     // typeInfo_ under the class's name, once it is known
    IID interfaceId_ = IID_IDispatch;  // the interface typeInfo_ describes
    std::vector<std::string> names_;   // DISPID n is names_[n - 1], without type information
    ClassInfo classInfo_{this};
    ErrorInfoSupport errorInfoSupport_{this};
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

#include "com/extensibility.h"

#include <vector>

#include "com/QuireAdd_h.h"
#include "com/adaptors.h"
#include "com/dispatch.h"
#include "com/module_info.h"
#include "com/ptr.h"
#include "com/unknown.h"
#include "com/variant_com.h"

namespace com {

namespace {

using platform::Variant;

std::vector<Variant> FromSafeArray(SAFEARRAY** custom) {
    std::vector<Variant> out;
    if (!custom || !*custom || SafeArrayGetDim(*custom) != 1) return out;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(*custom, 1, &low);
    SafeArrayGetUBound(*custom, 1, &high);
    for (LONG i = low; i <= high; ++i) {
        VariantHolder item;
        if (SUCCEEDED(SafeArrayGetElement(*custom, &i, &item.v)))
            out.push_back(FromVariant(item.v));
    }
    return out;
}

// The errors of a vtable call go back as an HRESULT with the error object set, as VB's
// classes report them.
HRESULT Fail(const platform::VbError& error) {
    Ptr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
        BSTR description = ToBstr(error.Description());
        create->SetDescription(description);
        SysFreeString(description);
        if (auto info = Query<IErrorInfo>(create)) SetErrorInfo(0, info.Get());
    }
    return ScodeOfVbError(error.Number());
}

template <class F>
HRESULT Guarded(F&& call) {
    try {
        call();
        return S_OK;
    } catch (const platform::VbError& error) {
        return Fail(error);
    } catch (const std::exception& error) {
        return Fail(platform::VbError(platform::kErrAutomation, error.what()));
    } catch (...) {
        return E_FAIL;
    }
}

class ExtensibilityDispatch : public ObjectDispatch {
  public:
    ExtensibilityDispatch(platform::Ref<platform::Object> obj, ITypeInfo* typeInfo)
        : ObjectDispatch(obj, typeInfo),
          target_(dynamic_cast<platform::IDTExtensibility2*>(obj.get())),
          connection_(this) {}

  protected:
    HRESULT QueryMore(REFIID iid, void** out) override {
        return target_ ? connection_.Find(iid, out) : E_NOINTERFACE;
    }

  private:
    // IDTExtensibility2 as a part of this object: it shares the object's identity and count.
    class Connection : public Part<IDTExtensibility2> {
      public:
        explicit Connection(ExtensibilityDispatch* owner)
            : Part(static_cast<IDispatch*>(owner)), owner_(owner) {}

        HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
            if (!count) return E_POINTER;
            *count = Info() ? 1 : 0;
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
            if (!out) return E_POINTER;
            *out = index == 0 ? Info() : nullptr;
            if (!*out) return DISP_E_BADINDEX;
            (*out)->AddRef();
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                                DISPID* ids) override {
            return Info() ? DispGetIDsOfNames(Info(), names, count, ids) : E_NOTIMPL;
        }
        HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                         VARIANT* result, EXCEPINFO* excepInfo,
                                         UINT* argError) override {
            if (!Info()) return E_NOTIMPL;
            return DispInvoke(static_cast<IDTExtensibility2*>(this), Info(), id, flags, params,
                              result, excepInfo, argError);
        }

        HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* application, ext_ConnectMode mode,
                                               IDispatch* addInInst, SAFEARRAY** custom) override {
            return Guarded([&] {
                auto args = FromSafeArray(custom);
                owner_->target_->OnConnection(ImportVBE(application), static_cast<int>(mode),
                                              ImportAddIn(addInInst), args);
            });
        }
        HRESULT STDMETHODCALLTYPE OnDisconnection(ext_DisconnectMode mode,
                                                  SAFEARRAY** custom) override {
            return Guarded([&] {
                auto args = FromSafeArray(custom);
                owner_->target_->OnDisconnection(static_cast<int>(mode), args);
            });
        }
        HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY** custom) override {
            return Guarded([&] {
                auto args = FromSafeArray(custom);
                owner_->target_->OnAddInsUpdate(args);
            });
        }
        HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY** custom) override {
            return Guarded([&] {
                auto args = FromSafeArray(custom);
                owner_->target_->OnStartupComplete(args);
            });
        }
        HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY** custom) override {
            return Guarded([&] {
                auto args = FromSafeArray(custom);
                owner_->target_->OnBeginShutdown(args);
            });
        }

      private:
        static ITypeInfo* Info() { return OwnInterfaceInfo(IID_IDTExtensibility2); }
        ExtensibilityDispatch* owner_;
    };

    platform::IDTExtensibility2* target_;
    Connection connection_;
};

}  // namespace

IUnknown* NewExtensibilityDispatch(platform::Ref<platform::Object> obj, ITypeInfo* typeInfo) {
    return static_cast<IDispatch*>(new ExtensibilityDispatch(std::move(obj), typeInfo));
}

}  // namespace com

#include "com/variant_com.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "com/dispatch.h"
#include "com/ptr.h"
#include "platform/object.h"

namespace com {

using platform::Variant;
using platform::VarType;

BSTR ToBstr(std::string_view text) {
    if (text.empty()) return SysAllocStringLen(L"", 0);
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (!out) platform::Raise(platform::kErrOutOfMemory);
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out, n);
    return out;
}

namespace {

std::string Narrow(const wchar_t* text, int length) {
    if (!text || length <= 0) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

// Whole numbers of other widths: Long when they fit, Double past 32 bits, as VB's CVar does.
Variant Whole(std::int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<std::int32_t>(v));
    return Variant(static_cast<double>(v));
}

}  // namespace

std::string FromBstr(const BSTR text) {
    return text ? Narrow(text, static_cast<int>(SysStringLen(text))) : std::string();
}

std::string FromWide(const wchar_t* text) {
    return text ? Narrow(text, static_cast<int>(wcslen(text))) : std::string();
}

Variant FromVariant(const VARIANT& in) {
    const VARIANT* value = &in;
    // A variant passed by reference to a variant: read the variant it points at.
    if (V_VT(value) == (VT_VARIANT | VT_BYREF)) value = V_VARIANTREF(value);
    const VARTYPE type = V_VT(value);
    const bool byRef = (type & VT_BYREF) != 0;
    switch (type & ~VT_BYREF) {
        case VT_EMPTY:
            return Variant();
        case VT_I2:
            return Variant(std::int16_t{byRef ? *V_I2REF(value) : V_I2(value)});
        case VT_I4:
            return Variant(std::int32_t{byRef ? *V_I4REF(value) : V_I4(value)});
        case VT_R8:
            return Variant(byRef ? *V_R8REF(value) : V_R8(value));
        case VT_BOOL:
            return Variant((byRef ? *V_BOOLREF(value) : V_BOOL(value)) != VARIANT_FALSE);
        case VT_BSTR:
            return Variant(FromBstr(byRef ? *V_BSTRREF(value) : V_BSTR(value)));
        case VT_DISPATCH:
            return Variant(Import(byRef ? *V_DISPATCHREF(value) : V_DISPATCH(value)));
        case VT_UNKNOWN: {
            IUnknown* unknown = byRef ? *V_UNKNOWNREF(value) : V_UNKNOWN(value);
            if (!unknown) return Variant::Nothing();
            auto dispatch = Query<IDispatch>(unknown);
            if (!dispatch) platform::Raise(platform::kErrTypeMismatch);
            return Variant(Import(dispatch.Get()));
        }
        case VT_ERROR:
            if ((byRef ? *V_ERRORREF(value) : V_ERROR(value)) == DISP_E_PARAMNOTFOUND)
                return Variant();
            break;
        case VT_I1:
            return Variant(std::int16_t{byRef ? *V_I1REF(value) : V_I1(value)});
        case VT_UI1:
            return Variant(std::int16_t{byRef ? *V_UI1REF(value) : V_UI1(value)});
        case VT_UI2:
            return Variant(std::int32_t{byRef ? *V_UI2REF(value) : V_UI2(value)});
        case VT_INT:
            return Variant(std::int32_t{byRef ? *V_INTREF(value) : V_INT(value)});
        case VT_UI4:
            return Whole(byRef ? *V_UI4REF(value) : V_UI4(value));
        case VT_UINT:
            return Whole(byRef ? *V_UINTREF(value) : V_UINT(value));
        case VT_I8:
            return Whole(byRef ? *V_I8REF(value) : V_I8(value));
        case VT_R4:
            return Variant(double{byRef ? *V_R4REF(value) : V_R4(value)});
        case VT_CY:
        case VT_DATE:
        case VT_DECIMAL: {
            VariantHolder asDouble;
            if (SUCCEEDED(VariantChangeType(&asDouble.v, const_cast<VARIANT*>(value), 0, VT_R8)))
                return Variant(V_R8(&asDouble.v));
            break;
        }
        default:
            break;
    }
    platform::Raise(platform::kErrTypeMismatch);
}

void ToVariant(const Variant& value, VARIANT* out) {
    VariantInit(out);
    const auto& raw = value.Raw();
    switch (value.Type()) {
        case VarType::Empty:
            break;
        case VarType::Boolean:
            V_VT(out) = VT_BOOL;
            V_BOOL(out) = std::get<bool>(raw) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VarType::Integer:
            V_VT(out) = VT_I2;
            V_I2(out) = std::get<std::int16_t>(raw);
            break;
        case VarType::Long:
            V_VT(out) = VT_I4;
            V_I4(out) = std::get<std::int32_t>(raw);
            break;
        case VarType::Double:
            V_VT(out) = VT_R8;
            V_R8(out) = std::get<double>(raw);
            break;
        case VarType::String:
            V_BSTR(out) = ToBstr(std::get<std::string>(raw));
            V_VT(out) = VT_BSTR;
            break;
        case VarType::Object:
            V_DISPATCH(out) = Export(std::get<platform::Ref<platform::Object>>(raw));
            V_VT(out) = VT_DISPATCH;
            break;
    }
}

void ToArgument(const Variant& value, VARIANT* out) {
    if (!value.IsEmpty()) return ToVariant(value, out);
    VariantInit(out);
    V_VT(out) = VT_ERROR;
    V_ERROR(out) = DISP_E_PARAMNOTFOUND;
}

void WriteBack(const Variant& value, VARIANT* target) {
    const VARTYPE type = V_VT(target);
    if (!(type & VT_BYREF)) return;
    if (type == (VT_VARIANT | VT_BYREF)) {
        VARIANT fresh;
        ToVariant(value, &fresh);
        VariantClear(V_VARIANTREF(target));
        *V_VARIANTREF(target) = fresh;
        return;
    }
    switch (type & ~VT_BYREF) {
        case VT_I2:
            *V_I2REF(target) = value.ToInteger();
            break;
        case VT_I4:
            *V_I4REF(target) = value.ToLong();
            break;
        case VT_R8:
            *V_R8REF(target) = value.ToDouble();
            break;
        case VT_BOOL:
            *V_BOOLREF(target) = value.ToBool() ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_BSTR: {
            BSTR fresh = ToBstr(value.ToString());
            SysFreeString(*V_BSTRREF(target));
            *V_BSTRREF(target) = fresh;
            break;
        }
        case VT_DISPATCH: {
            IDispatch* fresh = Export(value.ToObject());
            const auto old = Ptr<IDispatch>::Adopt(*V_DISPATCHREF(target));
            *V_DISPATCHREF(target) = fresh;
            break;
        }
        default:
            platform::Raise(platform::kErrTypeMismatch);
    }
}

HRESULT ArgumentsOf(const DISPPARAMS& params, std::vector<Variant>& args, UINT* argError) {
    const UINT n = params.cArgs;
    args.clear();
    args.reserve(n);
    for (UINT i = 0; i < n; ++i) {
        try {
            args.push_back(FromVariant(params.rgvarg[n - 1 - i]));
        } catch (const platform::VbError&) {
            if (argError) *argError = n - 1 - i;
            return DISP_E_TYPEMISMATCH;
        }
    }
    return S_OK;
}

void WriteBackArguments(std::span<const Variant> args, DISPPARAMS& params) {
    const std::size_t n = std::min<std::size_t>(args.size(), params.cArgs);
    for (std::size_t i = 0; i < n; ++i) WriteBack(args[i], &params.rgvarg[params.cArgs - 1 - i]);
}

HRESULT ScodeOfVbError(std::int32_t number) {
    return static_cast<HRESULT>(0x800A0000u | (static_cast<std::uint32_t>(number) & 0xFFFFu));
}

HRESULT ReportError(const platform::VbError& error, EXCEPINFO* excepInfo) {
    if (excepInfo) {
        *excepInfo = EXCEPINFO{};
        excepInfo->bstrSource = ToBstr("QuireAddin");
        excepInfo->bstrDescription = ToBstr(error.Description());
        excepInfo->scode = ScodeOfVbError(error.Number());
    }
    return DISP_E_EXCEPTION;
}

platform::VbError ErrorOfCall(HRESULT result, EXCEPINFO& info) {
    if (result == DISP_E_EXCEPTION) {
        if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        std::string description = FromBstr(info.bstrDescription);
        std::int32_t number = info.wCode;
        const auto scode = static_cast<std::uint32_t>(info.scode);
        if (!number && (scode & 0xFFFF0000u) == 0x800A0000u)
            number = static_cast<std::int32_t>(scode & 0xFFFFu);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        info = EXCEPINFO{};
        if (!number) number = platform::kErrAutomation;
        if (description.empty()) description = platform::StandardDescription(number);
        return platform::VbError(number, description);
    }
    switch (result) {
        case DISP_E_UNKNOWNNAME:
        case DISP_E_MEMBERNOTFOUND:
            return platform::VbError(platform::kErrNotSupported,
                                     platform::StandardDescription(platform::kErrNotSupported));
        case DISP_E_TYPEMISMATCH:
            return platform::VbError(platform::kErrTypeMismatch,
                                     platform::StandardDescription(platform::kErrTypeMismatch));
        case DISP_E_BADPARAMCOUNT:
        case DISP_E_PARAMNOTOPTIONAL:
            return platform::VbError(platform::kErrWrongArguments,
                                     platform::StandardDescription(platform::kErrWrongArguments));
        case DISP_E_OVERFLOW:
            return platform::VbError(platform::kErrOverflow,
                                     platform::StandardDescription(platform::kErrOverflow));
        default:
            break;
    }
    char text[64];
    wsprintfA(text, "Automation error (0x%08lX)", static_cast<unsigned long>(result));
    return platform::VbError(platform::kErrAutomation, text);
}

}  // namespace com

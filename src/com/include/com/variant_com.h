#pragma once
// Values and errors across the COM boundary: platform::Variant to and from VARIANT, and
// platform::VbError to and from DISP_E_EXCEPTION with its EXCEPINFO.
#include <oaidl.h>
#include <windows.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/variant.h"

namespace com {

/// Text in the ANSI code page (the bytes a Variant holds) to a new BSTR the caller frees.
BSTR ToBstr(std::string_view text);
/// A BSTR (null: empty) to text in the ANSI code page.
std::string FromBstr(const BSTR text);
/// Wide text, not a BSTR, to text in the ANSI code page.
std::string FromWide(const wchar_t* text);

/// A VARIANT as the Variant the add-in sees. By-reference values are read through; a missing
/// optional argument (VT_ERROR, DISP_E_PARAMNOTFOUND) is Empty; Integer and Long keep their
/// subtype, other whole numbers become Long (Double past 32 bits) and other numbers Double.
/// Objects come in through Import (our own objects unwrapped). Null and the rest raise 13.
platform::Variant FromVariant(const VARIANT& value);

/// The Variant as a VARIANT (out is overwritten, not cleared first). Booleans become
/// VARIANT_TRUE (-1) / VARIANT_FALSE, objects go out through Export, Nothing is a null
/// VT_DISPATCH.
void ToVariant(const platform::Variant& value, VARIANT* out);

/// An argument of a call the add-in makes: as ToVariant, but Empty, which the platform uses
/// for an omitted optional argument, is passed as missing.
void ToArgument(const platform::Variant& value, VARIANT* out);

/// Stores value into the target of a by-reference VARIANT, converted to the target's type
/// as VB would on return from a ByRef argument. A non-reference VARIANT is left as it is.
void WriteBack(const platform::Variant& value, VARIANT* byRef);

/// The arguments of an IDispatch::Invoke in platform order (rgvarg holds them last to first),
/// each as FromVariant gives it. Returns DISP_E_TYPEMISMATCH, with argError (when not null)
/// set to the rgvarg position of the first that cannot be taken, or S_OK.
HRESULT ArgumentsOf(const DISPPARAMS& params, std::vector<platform::Variant>& args, UINT* argError);
/// Writes args, as the callee left them, back into params's by-reference arguments.
void WriteBackArguments(std::span<const platform::Variant> args, DISPPARAMS& params);

/// The scode that carries a VB error number: 0x800A0000 | number.
HRESULT ScodeOfVbError(std::int32_t number);

/// Fills excepInfo (when not null) for error and returns DISP_E_EXCEPTION.
HRESULT ReportError(const platform::VbError& error, EXCEPINFO* excepInfo);

/// The VbError an IDispatch::Invoke failure stands for: a DISP_E_EXCEPTION carries its
/// number in wCode or in a 0x800A.... scode, and its description; other failures map to VB's
/// numbers where VB has one (438 unknown member, 13 type mismatch, 450 wrong arguments) and
/// to 440 "Automation error" with the HRESULT otherwise. Frees the EXCEPINFO's strings.
platform::VbError ErrorOfCall(HRESULT result, EXCEPINFO& excepInfo);

/// Owns a VARIANT: cleared when it goes.
struct VariantHolder {
    VARIANT v;
    VariantHolder() { VariantInit(&v); }
    ~VariantHolder() { VariantClear(&v); }
    VariantHolder(const VariantHolder&) = delete;
    VariantHolder& operator=(const VariantHolder&) = delete;
};

}  // namespace com

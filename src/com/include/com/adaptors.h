#pragma once
// Incoming adaptors: the platform interfaces of vbide.h implemented over the IDispatch
// objects the IDE hands in, every call late-bound by member name and made as the callee's
// type information declares the member: arguments by value, a by-reference parameter as a
// variable of its declared type. A result is adapted to the interface its member declares.
// An object that arrives where no member declares its interface is adapted by what it
// answers: a published command bar interface through QueryInterface, or a control's or a
// control collection's members in its type information; anything else is called late-bound.
#include <oaidl.h>
#include <windows.h>

#include <string>

#include "platform/vbide.h"

namespace com {

platform::Ref<platform::VBE> ImportVBE(IDispatch* dispatch);
platform::Ref<platform::AddIn> ImportAddIn(IDispatch* dispatch);

/// The typed adaptor of the platform interface of that name ("VBControl", "_VBControl",
/// "Window" ...), or null for a name it does not know. Import does not choose by names.
platform::Ref<platform::Object> AdaptByName(IDispatch* dispatch, const std::string& typeName);

/// Makes Import (dispatch.h) choose adaptors by what the object answers. Done once per process.
void InstallTypedAdaptors();

}  // namespace com

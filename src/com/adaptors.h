#pragma once
// Incoming adaptors: the platform interfaces of vbide.h implemented over the IDispatch
// objects the IDE hands in, every call late-bound by member name. A result is adapted to
// the interface its member declares; an object that arrives where no interface is declared
// (a designer, an event's argument) is adapted by the name of its interface in its own type
// information, so that platform::QueryInterface finds the typed adaptor.
#include <oaidl.h>
#include <windows.h>

#include <string>

#include "platform/vbide.h"

namespace com {

platform::Ref<platform::VBE> ImportVBE(IDispatch* dispatch);
platform::Ref<platform::AddIn> ImportAddIn(IDispatch* dispatch);

/// The typed adaptor for an interface name of the object model ("VBControl", "_VBControl",
/// "Window" ...), or null for a name it does not know.
platform::Ref<platform::Object> AdaptByName(IDispatch* dispatch, const std::string& typeName);

/// Makes Import (dispatch.h) choose adaptors with AdaptByName. Done once per process.
void InstallTypedAdaptors();

}  // namespace com

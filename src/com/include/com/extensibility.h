#pragma once
// A class's connection interface IDTExtensibility2, as the IDE calls it through its vtable,
// over a platform object that implements platform::IDTExtensibility2.
#include <oaidl.h>
#include <windows.h>

#include "platform/extensibility.h"
#include "platform/object.h"

namespace com {

/// An IDispatch over obj (names from typeInfo, the class's own interface) that also answers
/// IDTExtensibility2. The application and add-in objects of OnConnection arrive as the typed
/// adaptors of VBE and AddIn; the custom arrays as vectors of Variants. With one reference
/// for the caller.
IUnknown* NewExtensibilityDispatch(platform::Ref<platform::Object> obj, ITypeInfo* typeInfo);

}  // namespace com

#pragma once
// The add-in's classes as the environment sees them: created by ProgID through COM (the
// registry names their server), then driven as platform objects. The connection class goes
// through IDTExtensibility2's vtable, as the IDE calls it; the document through its
// dispatch interfaces.
#include <unknwn.h>

#include <string_view>

#include "platform/object.h"
#include "platform/userdocument.h"

namespace comhost {

/// CoCreateInstance of progId's class, in process. Raises 429 ("ActiveX component can't
/// create object") when the registry names no class or the server cannot make one.
platform::Ref<platform::Object> CreateConnection(std::string_view progId);
/// The same for a user document class: a platform::UserDocument over the object's
/// _docQuireSite interface.
platform::Ref<platform::Object> CreateDocument(std::string_view progId);
/// The COM object behind a document that CreateDocument made (the document holds the
/// reference); null for any other document.
IUnknown* DocumentObject(const platform::UserDocument& document);

}  // namespace comhost

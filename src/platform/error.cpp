/*
 * Turns an error number into a thrown VbError. Raise with a number alone takes its text from
 * StandardDescription; Raise with a description skips that lookup, so the caller's words reach
 * Description() and what(). Both keep the number as given, even one outside VbErrorNumber.
 */
#include "platform/error.h"

#include <utility>

namespace platform {

// The base is initialised before the members, so it copies description for what() while the string
// is still intact; only then does description_ take it by move.
VbError::VbError(std::int32_t number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

std::string StandardDescription(std::int32_t number) {
    switch (number) {
        case kErrInvalidProcedureCall:
            return "Invalid procedure call or argument";
        case kErrOverflow:
            return "Overflow";
        case kErrSubscriptOutOfRange:
            return "Subscript out of range";
        case kErrTypeMismatch:
            return "Type mismatch";
        case kErrFileNotFound:
            return "File not found";
        case kErrPermissionDenied:
            return "Permission denied";
        // Raised for an empty Ref, for instance by QueryInterface, whereas a Ref to an object of
        // another type gives the type mismatch above.
        case kErrObjectVariableNotSet:
            return "Object variable or With block variable not set";
        case kErrObjectRequired:
            return "Object required";
        case kErrCannotCreateObject:
            return "ActiveX component can't create object";
        case kErrNotSupported:
            return "Object doesn't support this property or method";
        case kErrInvalidPropertyValue:
            return "Invalid property value";
        case kErrReadOnlyProperty:
            return "Can't assign to read-only property";
        case kErrWriteOnlyProperty:
            return "Property is write-only";
        case kErrAutomation:
            return "Automation error";
        case kErrElementNotFound:
            return "Element not found";
        case kErrOutOfMemory:
            return "Out of memory";
        case kErrDllLoad:
            return "Error in loading DLL";
        case kErrPathFileAccess:
            return "Path/File access error";
        case kErrResourceNotFound:
            return "Resource not found";
        case kErrWrongArguments:
            return "Wrong number of arguments or invalid property assignment";
        case kErrCannotOpenClipboard:
            return "Can't open Clipboard";
        case kErrAmbiguousName:
            return "Ambiguous name detected";
        // Gives every number a text: Raise(1000) still throws, with Number() 1000 and this generic
        // description.
        default:
            return "Application-defined or object-defined error";
    }
}

void Raise(std::int32_t number) {
    throw VbError(number, StandardDescription(number));
}

void Raise(std::int32_t number, std::string description) {
    throw VbError(number, std::move(description));
}

}  // namespace platform

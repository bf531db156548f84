#pragma once
// The VB error model: an error is an exception carrying a number and a description.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/export.h"

namespace platform {

/// Numbers of the VB run-time errors that the host and the add-in raise.
enum VbErrorNumber : std::int32_t {
    kErrOverflow = 6,
    kErrSubscriptOutOfRange = 9,
    kErrTypeMismatch = 13,
    kErrInvalidProcedureCall = 5,
    kErrObjectRequired = 424,
    kErrObjectVariableNotSet = 91,
    kErrPermissionDenied = 70,
    kErrFileNotFound = 53,
    kErrNotSupported = 438,  ///< "Object doesn't support this property or method"
    kErrInvalidPropertyValue = 380,
    kErrReadOnlyProperty = 383,   ///< "'Item' property can not be set" style: set not permitted
    kErrWriteOnlyProperty = 394,  ///< "Property is write-only"
    kErrAutomation = 440,
    kErrElementNotFound = 35601,   ///< "Element not found" (collections of the IDE)
    kErrAmbiguousName = 40060,     ///< a name that another control already holds
    kErrCannotCreateObject = 429,  ///< "ActiveX component can't create object"
    kErrOutOfMemory = 7,
    kErrDllLoad = 48,            ///< "Error in loading DLL"
    kErrPathFileAccess = 75,     ///< "Path/File access error"
    kErrResourceNotFound = 326,  ///< a resource id the module does not hold
    kErrWrongArguments = 450,    ///< "Wrong number of arguments or invalid property assignment"
    kErrCannotOpenClipboard = 521,
};

/// An error with a VB error number and its description. Thrown by every platform call that
/// fails; the add-in's trap-and-report / trap-and-drop styles catch it where they say.
class QUIRE_PLATFORM_API VbError : public std::runtime_error {
  public:
    VbError(std::int32_t number, std::string description);

    /// The error number, as VB's Err.Number.
    std::int32_t Number() const noexcept { return number_; }
    /// The description, as VB's Err.Description.
    const std::string& Description() const noexcept { return description_; }

  private:
    std::int32_t number_;
    std::string description_;
};

/// VB's standard description for an error number ("Overflow" for 6, ...), or
/// "Application-defined or object-defined error" for numbers it has no text for.
QUIRE_PLATFORM_API std::string StandardDescription(std::int32_t number);

/// Raises the error with its standard description.
[[noreturn]] QUIRE_PLATFORM_API void Raise(std::int32_t number);
/// Raises the error with a description of the caller's.
[[noreturn]] QUIRE_PLATFORM_API void Raise(std::int32_t number, std::string description);

}  // namespace platform

#pragma once
// Counted references and calls by member name (late binding).
#include <memory>
#include <span>
#include <string_view>

#include "platform/export.h"

namespace platform {

/// A counted reference. Empty means VB's Nothing. Every platform object is held this way;
/// a reference is released by dropping it (reset, scope end), as VB's Set x = Nothing.
template <class T>
using Ref = std::shared_ptr<T>;

class Variant;

/// How a member is called by name, as IDispatch::Invoke's flags.
enum class CallKind {
    Method,       ///< obj.Member args
    PropertyGet,  ///< x = obj.Member(args)
    PropertyLet,  ///< obj.Member(args) = value: the value is the last argument
    PropertySet,  ///< Set obj.Member(args) = object: the object is the last argument
};

/// Root of every platform object: anything that can be called late-bound.
class QUIRE_PLATFORM_API Object : public std::enable_shared_from_this<Object> {
  public:
    virtual ~Object();

    /// Calls a member by name. The default knows no member and raises error 438
    /// ("Object doesn't support this property or method"). Member names match
    /// case-insensitively, as VB's late binding does.
    virtual Variant Invoke(std::string_view member, CallKind kind, std::span<Variant> args);
};

/// Case-insensitive comparison of ASCII letters only, as VB compares identifiers: other
/// bytes, and the trail byte of a double-byte character under AnsiCodePage(), compare exactly.
QUIRE_PLATFORM_API bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;

/// Returns obj cast to interface T, or raises error 13 ("Type mismatch") when obj is not a T,
/// and 91 when obj is Nothing.
template <class T>
Ref<T> QueryInterface(const Ref<Object>& obj);

}  // namespace platform

#include "platform/variant.h"

namespace platform {

template <class T>
Ref<T> QueryInterface(const Ref<Object>& obj) {
    if (!obj) Raise(kErrObjectVariableNotSet);
    auto typed = std::dynamic_pointer_cast<T>(obj);
    if (!typed) Raise(kErrTypeMismatch);
    return typed;
}

}  // namespace platform

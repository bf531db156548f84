/*
 * Reads and writes a control's property by name through a chain of references, each checked before
 * it is followed, and adds a number to a Variant under a 32-bit range check.
 */
#include "pages/property_access.h"

#include <limits>

namespace pages {

using platform::Ref;
using platform::Variant;

namespace {
// Hands back the very reference it was given, so calls nest; bound to a temporary, the result is
// valid only within the full expression.
template <class T>
const Ref<T>& Need(const Ref<T>& ref) {
    if (!ref) platform::Raise(platform::kErrObjectVariableNotSet);
    return ref;
}
}  // namespace

Variant GetProperty(const Ref<platform::VBControl>& control, std::string_view name) {
    return Need(Need(Need(control)->GetProperties())->Item(name))->Value();
}

void LetProperty(const Ref<platform::VBControl>& control, std::string_view name,
                 const Variant& value) {
    Need(Need(Need(control)->GetProperties())->Item(name))->SetValue(value);
}

std::int32_t PlusLong(const Variant& value, std::int32_t delta) {
    if (value.Type() == platform::VarType::Double || value.Type() == platform::VarType::String)
        return Variant(value.ToDouble() + delta).ToLong();
    // The 64-bit sum cannot wrap: 2147483647 + 1 gives 2147483648, which the test below turns into
    // error 6.
    std::int64_t sum = std::int64_t{value.ToLong()} + delta;
    if (sum > std::numeric_limits<std::int32_t>::max() ||
        sum < std::numeric_limits<std::int32_t>::min())
        platform::Raise(platform::kErrOverflow);
    return static_cast<std::int32_t>(sum);
}

}  // namespace pages

#pragma once
// The property-access pattern every page operation uses: control.Properties.Item(name).Value,
// with the intermediate objects released at once.
#include <cstdint>
#include <string_view>

#include "platform/vbide.h"

namespace pages {

/// control.Properties.Item(name).Value. Raises 91 when the control, or anything the host
/// hands back on the way, is Nothing.
platform::Variant GetProperty(const platform::Ref<platform::VBControl>& control,
                              std::string_view name);
/// control.Properties.Item(name).Value = value.
void LetProperty(const platform::Ref<platform::VBControl>& control, std::string_view name,
                 const platform::Variant& value);
/// CLng(value + delta) as VB's Variant arithmetic gives it: a fraction is added before it is
/// rounded; a result outside 32 bits raises 6.
std::int32_t PlusLong(const platform::Variant& value, std::int32_t delta);

}  // namespace pages

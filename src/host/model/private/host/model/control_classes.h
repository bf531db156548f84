#pragma once
// The control classes the host knows: what a new control of each class starts with, in the
// order VB writes it, and which properties the rules give a role (TabIndex, a wizard's pages).
// A new class or another default goes here and in control_classes.cpp; what a role does is the
// design rules' (design_rules.h). Internal to src/host/model but for the one use the README's
// layer table names.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formfile/units.h"
#include "host/model/property_list.h"
#include "platform/variant.h"

namespace host::detail {

/// How a known property's writes are converted.
enum class PropType { Any, Long, String, Boolean };

/// What a property does beyond holding its value.
enum class PropRole { Plain, TabIndex, ActivePage, FirstPage, LastPage };

struct PropDef {
    std::string_view name;
    PropType type;
    platform::Variant defaultValue;
    /// VB leaves the property out of the file while it holds its default.
    bool omittedAtDefault = false;
    PropRole role = PropRole::Plain;
};

struct ControlClass {
    std::string_view progId;
    /// Properties in the order VB writes them, without Name and Index.
    std::vector<PropDef> properties;
    bool container = false;  ///< may hold other controls
    bool menu = false;       ///< VB.Menu: holds menus only, kept after other controls
    bool activeX = false;    ///< keeps _ExtentX/_ExtentY with Width/Height
    bool wizard = false;
    bool page = false;
    /// Caption (or Text) starts as the new control's name.
    std::string_view nameProperty;

    const PropDef* Find(std::string_view name) const noexcept;
};

/// The known class of that ProgID (case-insensitive), or nullptr.
const ControlClass* FindControlClass(std::string_view progId) noexcept;

/// HIMETRIC of a twips length, as VB writes _ExtentX/_ExtentY and the form reader converts.
inline std::int32_t TwipsToHimetric(std::int32_t twips) noexcept {
    return static_cast<std::int32_t>(formfile::TwipsToHimetric(twips));
}

}  // namespace host::detail

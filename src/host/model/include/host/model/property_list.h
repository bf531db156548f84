#pragma once
// VB's Properties window list of a class, which front ends show beside what a file stores.
#include <span>
#include <string_view>

namespace host {

/// A property of VB's Properties window and what it shows for a new object of the class.
struct ListedProperty {
    std::string_view name;
    std::string_view shown;  ///< as VB shows it: `&H8000000F&`, `1 - 3D`, `True`, `(None)`
};

/// Every property VB's Properties window lists for an object of the class ("VB.Form" and the
/// intrinsic controls), alphabetical, without Name and Index; empty for any other class. What
/// a file leaves out holds these values.
std::span<const ListedProperty> VbPropertyList(std::string_view progId) noexcept;

}  // namespace host

#pragma once
// The navigator's nine buttons as the command line names them.
#include <array>
#include <optional>
#include <string_view>

namespace cli {

struct ButtonName {
    int index;                 ///< cmdNav index
    std::string_view name;     ///< short name on the command line
    std::string_view command;  ///< the command text, as the button's tooltip shows it
    std::string_view glyph;    ///< how a text toolbar draws the button's picture
};

inline constexpr std::array<ButtonName, 9> kButtons = {{
    {0, "first", "First Page", "|<"},
    {1, "back", "Back One Page", "<"},
    {2, "forward", "Forward One Page", ">"},
    {3, "last", "Last Page", ">|"},
    {4, "end", "Move Page Towards End", "~>"},
    {5, "beginning", "Move Page Towards Beginning", "<~"},
    {6, "delete", "Delete Page", "X"},
    {7, "before", "New Page Before Current", "*<"},
    {8, "after", "New Page After Current", ">*"},
}};

/// The cmdNav index a BUTTON argument names: a number 0..8, a short name or a command text
/// (letter case ignored, surrounding blanks too). nullopt when it names none.
std::optional<int> ResolveButton(std::string_view text);

}  // namespace cli

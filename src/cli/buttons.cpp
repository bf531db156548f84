/*
 * Turns the text typed for a button into its cmdNav index, trying a single digit before the names
 * and commands of kButtons.
 */
#include "cli/buttons.h"

#include <cctype>

#include "platform/object.h"

namespace cli {

namespace {

// The result is a view into the caller's text, which must outlive it.
std::string_view Trim(std::string_view text) {
    // isspace is undefined for negative values, hence the cast for bytes above 127.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<int> ResolveButton(std::string_view text) {
    text = Trim(text);
    // Only one character is read as a number, so "08" and "9" go on to the names and end as
    // nullopt.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '8') return text[0] - '0';
    for (const auto& button : kButtons)
        if (platform::EqualsNoCase(text, button.name) ||
            platform::EqualsNoCase(text, button.command))
            return button.index;
    return std::nullopt;
}

}  // namespace cli

#include "cli/buttons.h"

#include <cctype>

namespace cli {

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<int> ResolveButton(std::string_view text) {
    text = Trim(text);
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '8') return text[0] - '0';
    for (const auto& button : kButtons)
        if (SameNoCase(text, button.name) || SameNoCase(text, button.command)) return button.index;
    return std::nullopt;
}

}  // namespace cli

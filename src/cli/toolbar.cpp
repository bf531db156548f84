/*
 * Draws the navigator's controls as two text lines: it collects the cmdNav buttons and the lblPage
 * caption in one pass, orders the buttons by position, then builds the button line and key line
 * side by side.
 */
#include "cli/toolbar.h"

#include <algorithm>

#include "cli/buttons.h"
#include "cli/display.h"

namespace cli {

std::string RenderToolbar(const std::vector<platform::ControlView>& controls) {
    std::vector<const platform::ControlView*> buttons;
    std::string label;
    for (const auto& control : controls) {
        if (control.name == "cmdNav" && control.index >= 0 &&
            control.index < static_cast<int>(kButtons.size()))
            buttons.push_back(&control);
        else if (control.name == "lblPage")
            label = control.caption;
    }
    // The stable sort keeps buttons with the same left edge in the order the controls came in.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const auto* a, const auto* b) { return a->left < b->left; });
    std::string top = " ";
    std::string keys = " ";
    const platform::ControlView* previous = nullptr;
    for (const auto* button : buttons) {
        // Neighbours overlap by a pixel; anything more than touching is a gap.
        if (previous && button->left > previous->left + previous->width) {
            top += ' ';
            keys += ' ';
        }
        const auto glyph = kButtons[static_cast<std::size_t>(button->index)].glyph;
        top += button->enabled ? "[" : "(";
        top += glyph;
        top += button->enabled ? "]" : ")";
        // Two cells wider than the glyph for its brackets: a two-character glyph gives four cells,
        // with the digit in the second, under the glyph's first character.
        std::string key(glyph.size() + 2, ' ');
        key[1] = static_cast<char>('0' + button->index);
        keys += key;
        previous = button;
    }
    top += "  " + EscapeControls(label);
    while (!keys.empty() && keys.back() == ' ') keys.pop_back();
    return top + "\n" + keys + "\n";
}

}  // namespace cli

/*
 * Splits a document's controls into buttons and a label caption in one pass, then orders the
 * buttons by position and appends their glyphs, so layout and enabled state both show in the text.
 */
#include "support/toolbar_text.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace testing_support {

namespace {

// The glyph of each cmdNav index, after the picture's motif.
constexpr std::array<std::string_view, 9> kButtonGlyph = {
    "|<", "<", ">", ">|", "~>", "<~", "X", "*<", ">*",
};

}  // namespace

std::string RenderToolbarText(const platform::UserDocument& document) {
    std::vector<platform::ControlView> buttons;
    std::string caption;
    for (auto& view : document.Controls()) {
        if (view.kind == platform::ControlKind::CommandButton)
            buttons.push_back(view);
        else if (view.kind == platform::ControlKind::Label)
            caption = view.caption;
    }
    // Controls need not arrive in screen order; buttons with equal left keep the order they came
    // in.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const auto& a, const auto& b) { return a.left < b.left; });

    std::string text;
    std::int32_t rightEdge = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const auto& button = buttons[i];
        // Only a strict gap counts: after a button at 0 of width 20, one at 20 adds no blank, one
        // at 25 does.
        if (i > 0 && button.left > rightEdge) text += ' ';
        // An index outside 0 to 8 has no glyph, so the tooltip stands in.
        std::string glyph =
            button.index >= 0 && button.index < static_cast<int>(kButtonGlyph.size())
                ? std::string(kButtonGlyph[static_cast<std::size_t>(button.index)])
                : button.toolTip;
        text += button.enabled ? "[" + glyph + "]" : "(" + glyph + ")";
        rightEdge = button.left + button.width;
    }
    return text + "  " + caption;
}

}  // namespace testing_support

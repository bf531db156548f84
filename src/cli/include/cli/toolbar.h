#pragma once
// The navigator drawn as text from its user document's controls.
#include <string>
#include <vector>

#include "platform/userdocument.h"

namespace cli {

/// Two lines: the buttons left to right as the document places them, "[glyph]" enabled and
/// "(glyph)" disabled, a blank where the layout leaves a gap, then the page label; below
/// each button the key that presses it (its cmdNav index).
std::string RenderToolbar(const std::vector<platform::ControlView>& controls);

}  // namespace cli

#pragma once
// The navigator as one line of text, for tests that follow its state press by press.
#include <string>

#include "platform/userdocument.h"

namespace testing_support {

/// The buttons left to right, "[glyph]" when enabled and "(glyph)" when disabled, a blank
/// where the layout leaves a gap, then the label's text. A new, initialised document renders
/// as "(*<)(|<)(<)(>)(>|)(>*) (~>)(<~)(X)  Page 1".
std::string RenderToolbarText(const platform::UserDocument& document);

}  // namespace testing_support

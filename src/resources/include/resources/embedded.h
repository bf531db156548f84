#pragma once
// The picture files generated from art/ at build time, embedded in the library.
#include <cstdint>
#include <span>

namespace resources::embedded {

/// bitmap101.bmp, the command bar button's face.
std::span<const std::uint8_t> ToolbarPicture();
/// cmdNavN.ico for N = `index`, 0..8; the caller checks the range.
std::span<const std::uint8_t> ButtonPicture(int index);

}  // namespace resources::embedded

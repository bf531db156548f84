#pragma once
// The component's resource file: its strings, the toolbar picture and the pictures on the
// navigator's nine buttons. Picture bytes are complete image files, ready to be written out
// or handed to an image decoder; they live as long as the program.
#include <cstdint>
#include <span>
#include <string_view>

namespace resources {

/// The ids of the resource file: the tool window's caption, the command bar button's caption
/// (strings) and the button's face (a picture).
inline constexpr int kResToolWindowCaption = 10;
inline constexpr int kResButtonCaption = 200;
inline constexpr int kResButtonFace = 101;

/// VB's LoadResString: 10 → "QuireAddin", 200 → "QuireAddin Window". Any other id raises
/// error 326 "Resource with identifier 'N' not found".
std::string_view LoadResString(int id);

/// VB's LoadResPicture: 101 → the toolbar picture, a complete 16 × 15, 4-bit .bmp file. Any
/// other id raises error 326.
std::span<const std::uint8_t> LoadResPicture(int id);

/// The picture on button `index` (0..8) of the `cmdNav` control array, a complete 16 × 16,
/// 24-bit .ico file with a transparency mask. Any other index raises error 9.
std::span<const std::uint8_t> ButtonPicture(int index);

}  // namespace resources

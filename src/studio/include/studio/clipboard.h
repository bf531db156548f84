#pragma once
// The clipboard service over the system clipboard (QClipboard). "Bitmap" travels as an image
// that other programs can paste, with the .bmp bytes kept beside it so that a bitmap put
// there by the add-in comes back unchanged.
#include "platform/services.h"

namespace studio {

/// The MIME type under which the .bmp bytes of "Bitmap" are kept.
inline constexpr const char* kBitmapMime = "image/bmp";

class QtClipboard : public platform::ClipboardService {
  public:
    /// "Bitmap": data must be a .bmp file, refused with 380 otherwise. "Text": plain text, its
    /// bytes in the ANSI code page in force (platform::AnsiCodePage, the forms' own).
    /// Any other format is kept under its own MIME type.
    void SetData(std::string_view format, std::vector<std::uint8_t> data) override;
    /// "Bitmap": the .bmp bytes when the clipboard has them, else its image (from any
    /// program) written as a .bmp; nothing when it holds no image. "Text": the text in the
    /// ANSI code page, a character it has no code for as '?'.
    std::optional<std::vector<std::uint8_t>> GetData(std::string_view format) override;
    /// Every MIME type the clipboard offers with its data; an image that exists only as an
    /// image (no bytes of its own) is kept as PNG.
    platform::ClipboardContents Contents() override;
    /// Puts every type back (the image as an image); an empty contents empties the clipboard.
    void Restore(const platform::ClipboardContents& contents) override;
};

}  // namespace studio

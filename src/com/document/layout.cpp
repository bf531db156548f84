/*
 * Converts control positions from twips to pixels at a resolution the caller passes in, and
 * measures the area the visible controls cover.
 */
#include "com/document/layout.h"

#include <algorithm>

namespace com::document {

Resolution ScreenResolution() {
    HDC screen = GetDC(nullptr);
    Resolution resolution{GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY)};
    ReleaseDC(nullptr, screen);
    return resolution;
}

int TwipsToPixels(int twips, int dpi) {
    // MulDiv keeps a 64-bit product, so a large position does not overflow before the division:
    // 100 twips at 96 dpi give 9600 / 1440 = 6.67, hence 7.
    return MulDiv(twips, dpi, 1440);
}

RECT PixelRect(const platform::ControlView& control, Resolution resolution) {
    // Edges are converted, not sizes, so that neighbours that touch in twips touch in pixels.
    return RECT{TwipsToPixels(control.left, resolution.x), TwipsToPixels(control.top, resolution.y),
                TwipsToPixels(control.left + control.width, resolution.x),
                TwipsToPixels(control.top + control.height, resolution.y)};
}

SIZE ExtentInTwips(const std::vector<platform::ControlView>& controls) {
    // Starting from zero gives an empty extent when no control is visible, and never a negative
    // one.
    SIZE extent{0, 0};
    for (const auto& c : controls) {
        if (!c.visible) continue;
        extent.cx = std::max<LONG>(extent.cx, c.left + c.width);
        extent.cy = std::max<LONG>(extent.cy, c.top + c.height);
    }
    return extent;
}

}  // namespace com::document

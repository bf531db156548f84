#pragma once
// Where a user document's controls go on a device: twips to pixels, 1440 twips to the logical
// inch at the device's resolution. The window and the drawing of a document both place their
// controls through these, so that what IViewObject draws is what the view shows.
#include <windows.h>

#include <vector>

#include "platform/userdocument.h"

namespace com::document {

/// A device's resolution, in pixels per logical inch.
struct Resolution {
    int x = 96;
    int y = 96;
};

/// The screen's resolution, as GDI reports it.
Resolution ScreenResolution();

/// twips in pixels at dpi pixels per inch, rounded to the nearest.
int TwipsToPixels(int twips, int dpi);

/// A control's rectangle in pixels, in document coordinates.
RECT PixelRect(const platform::ControlView& control, Resolution resolution);

/// The document's natural size in twips: the smallest rectangle from (0, 0) that holds every
/// visible control.
SIZE ExtentInTwips(const std::vector<platform::ControlView>& controls);

}  // namespace com::document

// The screen: one raster that every top-level window lives on, shown by a back end
// (headless memory, or an SDL2 window). Owned by the display part of the layer.
#pragma once

#include "core/raster.h"
#include "win/types.h"

namespace plat::display {

// The screen raster (created on first use with the configured size, default 1024 x 768).
Raster& ScreenRaster();
// Drawing code tells the back end that pixels inside r (screen coordinates) changed,
// so it can present them (throttled) even while the program is busy.
void ScreenChanged(const RECT& r);

}  // namespace plat::display

// What the window manager needs of GDI: device contexts that draw into the screen
// raster at a window's position, clipped to the window's visible part, and access
// to region contents for update regions.
#pragma once

#include <vector>

#include "win/types.h"

namespace plat::gdi {

// A DC on the screen raster. origin: raster position of device point (0, 0).
// clip: the visible rectangles in raster coordinates (empty: nothing visible).
HDC CreateScreenDC(POINT origin, const std::vector<RECT>& clip);
// Moves an existing screen DC (CS_OWNDC windows keep theirs) without resetting its state.
bool UpdateScreenDC(HDC dc, POINT origin, const std::vector<RECT>& clip);
// Resets the selected objects and state of a common DC (when released) and deletes it.
bool DeleteScreenDC(HDC dc);

// Region contents as non-overlapping rectangles (false for a bad handle), and back.
bool RegionRects(HRGN rgn, std::vector<RECT>& out);
HRGN CreateRegionFromRects(const std::vector<RECT>& rects);
bool SetRegionRects(HRGN rgn, const std::vector<RECT>& rects);

}  // namespace plat::gdi

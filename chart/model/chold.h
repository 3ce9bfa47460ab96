// The colours, line styles, fill patterns and markers of the older chart and
// drawing formats, as the chart attributes number them.
#pragma once

#include <cstdint>

#include "win/windows.h"

// The index of the palette colour nearest to an old colour number's colour;
// numbers other than 1-12 stand for black.
int ChMapOldColor(const COLORREF* palette, uint16_t count, uint32_t old);
int ChMapOldLineStyle(int n);  // above 9 reads as 9
int ChMapOldPattern(int n);    // above 16 reads as 16
int ChMapOldMarker(int n);     // above 9 maps like 5

// Gradient fills (fill styles 17-32) between a fill's foreground and background
// colours: solid bands for printers and plotters, a two-colour 8 x 8 ordered dither
// through a monochrome bitmap for screens.
#pragma once

#include <cstdint>

#include "graphics/gfxview.h"
#include "graphics/pbc.h"
#include "win/windows.h"

inline constexpr uint8_t GRADIENT_FIRST = 17;
inline constexpr uint8_t GRADIENT_LAST = 32;
inline constexpr int GRADIENT_LEVELS = 64;

// The ordered-dither thresholds (the 8 x 8 Bayer matrix with its 0 stored as 1) and
// their squares, used by the radial styles, which compare squared distances.
extern const uint8_t GradientThreshold[8][8];
extern const uint16_t GradientThreshold2[8][8];

void GradientFill(const GfxView* view, const RECT* rc, PBCColor foreground, PBCColor background, int steps,
                  uint8_t style);
void GradientBands(const GfxView* view, const RECT* rc, COLORREF start, COLORREF end, int count, uint8_t style);
void GradientDither(const GfxView* view, const RECT* rc, COLORREF start, COLORREF end, int levels, uint8_t style);

// One row of a constant level: a bit (leftmost pixel in bit 7) is set where the
// level reaches the threshold of its column. Only two bytes are computed; the rest of
// the row repeats them.
void DitherRowConstant(const uint8_t* thresholdRow, uint8_t* out, int level, int bytes);

// The dither bits of a device area for a gradient over the device rectangle `grad`
// (device order, top < bottom). A set bit shows the fill's foreground colour (the
// colour the gradient starts with), a clear bit its background colour. `area` is the
// part rendered; rows of `stride` bytes, pixel x of the area at bit 7 - (x mod 8).
// Threshold cells follow absolute device coordinates. Returns false for a style
// outside 17-32.
bool GradientDitherBits(uint8_t style, const RECT& grad, const RECT& area, uint8_t* bits, int stride);

// The shapes of the banded rendering, for drawing and for tests: calls `band` with
// the colour and the shape of each band from the first (largest) to the last.
// Kinds: 0 rectangle (RoundRect with no rounding), 1 ellipse, 2 polygon of 4 points.
struct GradientBand {
  COLORREF color;
  uint8_t kind;
  RECT rect;      // kinds 0 and 1, logical y-up
  POINT quad[4];  // kind 2
};
using GradientBandSink = void (*)(const GradientBand& band, void* data);
bool GradientBandShapes(const RECT& rc, COLORREF start, COLORREF end, int count, uint8_t style,
                        GradientBandSink sink, void* data);

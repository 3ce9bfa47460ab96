// What the metafile reader and writer share beyond the public header: the colour
// record, the style conversions and the palette look-up.
#pragma once

#include <cstddef>
#include <cstdint>

struct PresInst;

namespace cgm {

// {index, red, green, blue}: index -1 a direct colour, -2 an edge colour never set.
struct Colour {
  int16_t index = 1;
  int16_t red = 0, green = 0, blue = 0;
};

inline constexpr int kTableSize = 300;       // entries of the reader's colour table
inline constexpr size_t kMaxPoints = 4000;   // points one object takes (it must fit a saved record)
inline constexpr uint32_t kMaxFile = 64u << 20;
inline constexpr int kPaletteCount = 274;    // palette (0-17) and library (18-273) colours

uint8_t LineStyle(int cgmLineType);
uint8_t WidthCode(int vdcWidth);
uint8_t InteriorPattern(int interior, int hatch);
uint8_t MarkerSymbol(int markerType);
uint16_t NearestIndex(const PresInst* pres, int r, int g, int b);

}  // namespace cgm

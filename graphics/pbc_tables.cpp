// The pen and brush context's tables and colour resolution (no device calls).
#include "graphics/pbc.h"

const uint8_t PBCPatternRows[8][8] = {
    {0x00, 0x11, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00}, {0x00, 0x11, 0x00, 0x44, 0x00, 0x11, 0x00, 0x44},
    {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44}, {0xAA, 0x44, 0xAA, 0x11, 0xAA, 0x44, 0xAA, 0x11},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, {0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55, 0xEE},
    {0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB}, {0xFF, 0xEE, 0xFF, 0xBB, 0xFF, 0xEE, 0xFF, 0xBB},
};

uint8_t PBCGdiPenStyle(uint8_t style, int16_t width) {
  // Index: system pen style 0-9; 10 and above draw solid.
  static constexpr uint8_t kPenTable[10] = {PS_SOLID, PS_DOT,        PS_DOT,   PS_DASHDOT, PS_DASHDOTDOT,
                                            PS_DASH,  PS_DASHDOTDOT, PS_SOLID, PS_NULL,    PS_DOT};
  const uint8_t gdi = style < 10 ? kPenTable[style] : uint8_t{PS_SOLID};
  // Style 8 draws nothing at every width. GDI draws only solid wide pens, so the
  // dotted and dashed styles become solid above width 1.
  if (gdi == PS_NULL) return PS_NULL;
  if (width > 1) return PS_SOLID;
  return gdi;
}

uint8_t PBCBrushKind(uint8_t style) {
  static constexpr uint8_t kHatch[6] = {HS_VERTICAL, HS_HORIZONTAL, HS_FDIAGONAL,
                                        HS_CROSS,    HS_BDIAGONAL,  HS_DIAGCROSS};
  if (style >= 1 && style <= 8) return static_cast<uint8_t>(PBC_KIND_PATTERN + style - 1);
  if (style >= 9 && style <= 14) return kHatch[style - 9];
  if (style == PBC_BRUSH_HOLLOW) return PBC_KIND_HOLLOW;
  if (style == PBC_BRUSH_SOLID) return PBC_KIND_SOLID;
  return 0xFF;
}

COLORREF PBCColorToRGB(const PBCContext* pbc, PBCColor color) {
  if (!pbc) return PBC_INVALID;
  if (color & PBC_RGB_FLAG) return color & 0x00FFFFFFu;
  const uint16_t index = static_cast<uint16_t>(color & 0xFFFF);
  if (!pbc->palette || (color >> 16) != 0 || index >= pbc->palette->palNumEntries) return PBC_INVALID;
  const PALETTEENTRY* entries = pbc->palette->palPalEntry;
  const PALETTEENTRY& e = entries[index];
  if (e.peFlags & PBC_INEXACT) return RGB(e.peRed, e.peGreen, e.peBlue);
  return PALETTERGB(e.peRed, e.peGreen, e.peBlue);
}

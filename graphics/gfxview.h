// What the drawing services read from a view of the object engine: its device
// context, its pen and brush context, the device technology and the third byte of
// the view flags. The view record embeds one of these.
#pragma once

#include <cstdint>

#include "win/windows.h"

struct PBCContext;

inline constexpr uint8_t GFX_VIEW_SCREENLIKE = 0x01;  // drawing on a screen-like device
inline constexpr uint8_t GFX_VIEW_HIGHRES = 0x02;     // high-resolution device
inline constexpr uint8_t GFX_VIEW_OUTPUT = 0x04;      // printing or metafile recording
inline constexpr uint8_t GFX_TECHNOLOGY_UNKNOWN = 255;

struct GfxView {
  HDC hDC = 0;
  PBCContext* pbc = nullptr;
  uint8_t technology = GFX_TECHNOLOGY_UNKNOWN;  // TECHNOLOGY of the DC
  uint8_t flags3 = 0;                           // GFX_VIEW_* bits
};

// The drawing services of the graphics engine that the frame's shared controls
// (colour menus, icon boxes) draw through: the pen and brush cache, markers and
// bullets, and the GDI utilities. The frame's library does not link the graphics
// engine (the engine builds on the frame); the join step fills this table at
// start-up. Until it does, the controls draw what they can with plain GDI.
#pragma once

#include <cstdint>

#include "win/windows.h"

struct MMHeap;
struct PBCContext;
struct MarkerPort;

struct AppDrawServices {
  PBCContext* (*pbcCreate)(MMHeap* heap, HDC dc, const COLORREF* colors, uint16_t count);
  int (*pbcDestroy)(PBCContext* pbc);
  int (*pbcSetPalette)(PBCContext* pbc, const COLORREF* colors, uint16_t count);
  int (*pbcSetDC)(PBCContext* pbc, HDC dc, uint16_t disablePalette);
  int (*pbcSetPen)(PBCContext* pbc, uint8_t style, int16_t width, uint32_t color);
  int (*pbcSetBrush)(PBCContext* pbc, uint8_t style, uint32_t foreground, uint32_t background);
  COLORREF (*pbcColorToRGB)(const PBCContext* pbc, uint32_t color);
  uint8_t (*pbcGdiPenStyle)(uint8_t style, int16_t width);
  MarkerPort* (*markerPortCreate)(MMHeap* heap, HDC dc, PBCContext* pbc);
  void (*markerPortDestroy)(MarkerPort* port);
  int (*markerPortSetDC)(MarkerPort* port, HDC dc, uint16_t fillFlag);
  int (*markerPortSet)(MarkerPort* port, int parameter, intptr_t value);
  int (*markerDraw)(MarkerPort* port, uint8_t marker, POINT p, uint32_t color);
  int (*markerDrawBullet)(MarkerPort* port, uint8_t bullet, POINT p, uint32_t color);
  void (*sysSetWindowMapping)(HWND window, HDC dc);
  HFONT (*sysCreateHelvFont)();
};

// Copies the table; null forgets it.
void AppDrawServicesInstall(const AppDrawServices* services);
const AppDrawServices& AppDraw();
// The small "Helv" font of the controls (the caller deletes it).
HFONT AppCreateHelvFont();

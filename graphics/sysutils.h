// Stateless drawing and geometry routines shared by the object engine, the colour
// controls, the page views and the chart code.
#pragma once

#include <cstdint>

#include "win/windows.h"

// Distributes a total change over n steps without accumulating error (a Bresenham
// stepper). The current value and the running error term belong to the caller.
struct SysStep {
  int32_t total;
  int32_t base;      // total / n, truncated toward zero
  int32_t incBase;   // error increment after a base step
  int32_t incLong;   // error increment after a long step
  int32_t longStep;  // base + 1 (or base - 1 for a negative total)
};

void SysStepInit(int32_t start, int32_t end, int32_t n, SysStep* step, int32_t* value, int32_t* error);
void SysStepNext(int32_t* value, int32_t* error, const SysStep* step);

// Blit flags.
inline constexpr uint16_t SYS_BLIT_COPY = 0x0001;     // BitBlt at the bitmap's own size
inline constexpr uint16_t SYS_BLIT_STRETCH = 0x0002;  // StretchBlt onto the destination
inline constexpr uint16_t SYS_BLIT_INVERT = 0x0004;
inline constexpr uint16_t SYS_BLIT_NOTSRC = 0x0040;

int SysBlitBitmap(HDC hDC, HBITMAP bitmap, const RECT* source, const RECT* dest, uint16_t flags);
int32_t SysNearestColorIndex(const uint32_t* table, int count, uint32_t rgb);

void SysFillRect(HDC hDC, const RECT* rc, HBRUSH brush);   // rc y-up
void SysFrameRect(HDC hDC, const RECT* rc, HBRUSH brush);  // rc y-up
void SysDPtoLPRect(HDC hDC, RECT* rc);

void SysNormalizeRect(RECT* rc);
void SysUnionRect(RECT* out, const RECT* a, const RECT* b);
int SysRectsIntersect(const RECT* a, const RECT* b);      // y-up
int SysRectsIntersectDown(const RECT* a, const RECT* b);  // y-down
int SysPointInRect(const RECT* rc, POINT p);              // y-up
void SysPointsBBox(const POINT* pts, int count, RECT* out);

// The screen resolution used by the millimetre conversions; set once at start-up
// with the other display metrics (96 x 96 until then).
void SysSetDisplayResolution(int16_t logPixelsX, int16_t logPixelsY);
void SysDeviceToTenthMM(int count, POINT* pts);
void SysTenthMMToDevice(int count, POINT* pts);

// Bézier control points of an elliptical arc; `out` has room for 7 points. Returns 4
// (one segment), 7 (two segments sharing point 3) or 0 when nothing was made.
int SysArcToBezier(POINT centre, int16_t rx, int16_t ry, double start, double sweep, POINT* out);

// Window helpers: one logical unit per client pixel with the y axis up; the client
// rectangle in y-up order; the client rectangle on the screen.
void SysSetWindowMapping(HWND hwnd, HDC hDC);
void SysGetClientRect(HWND hwnd, RECT* out);
void SysGetClientScreenRect(HWND hwnd, RECT* out, int yUp);
// The small "Helv" font of the controls; the caller deletes it.
HFONT SysCreateHelvFont();

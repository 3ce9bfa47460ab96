// The pen and brush context: one device context wrapped for all drawing, with the
// system's colour values resolved through a palette of its own, the system's small
// pen and brush style numbers turned into GDI objects, and a cache of the selected
// pen, brush, colours, background mode and raster operation.
#pragma once

#include <cstdint>

#include "win/windows.h"

// A named heap of the memory manager (app/mm.h).
struct MMHeap;
using MMHeapHandle = MMHeap*;

// The system's 32-bit colour: bit 0x04000000 set means an explicit RGB value in the
// low 24 bits (red in the low byte); clear means a palette index in the low 16 bits
// with the high 16 bits 0. 0xFFFFFFFF is no colour.
using PBCColor = uint32_t;
inline constexpr PBCColor PBC_RGB_FLAG = 0x04000000u;
inline constexpr PBCColor PBC_NO_COLOR = 0xFFFFFFFFu;
inline constexpr COLORREF PBC_INVALID = 0xFFFFFFFFu;
inline constexpr PBCColor PBCExplicit(COLORREF rgb) { return PBC_RGB_FLAG | (rgb & 0x00FFFFFFu); }

// Context flags.
inline constexpr uint16_t PBC_HATCH_REMAP = 0x01;
inline constexpr uint16_t PBC_MONOCHROME = 0x02;
inline constexpr uint16_t PBC_PALETTE_DEVICE = 0x04;
inline constexpr uint16_t PBC_PALETTE_DISABLED = 0x08;

// Palette entry mark: the device shows this entry only approximately, so the colour
// resolves to plain RGB.
inline constexpr uint8_t PBC_INEXACT = 0x08;

// Pen styles 1-9 and brush styles 1-16 of line and fill attributes.
inline constexpr uint8_t PBC_PEN_SOLID = 7;
inline constexpr uint8_t PBC_PEN_NONE = 8;
inline constexpr uint8_t PBC_BRUSH_HOLLOW = 15;
inline constexpr uint8_t PBC_BRUSH_SOLID = 16;

// Brush kind codes.
inline constexpr uint8_t PBC_KIND_SOLID = 6;
inline constexpr uint8_t PBC_KIND_HOLLOW = 7;
inline constexpr uint8_t PBC_KIND_PATTERN = 8;  // + pattern 0-7

struct PBCPen {
  HPEN hPen;
  uint8_t gdiStyle;
  PBCColor color;
  uint8_t style;
  int16_t width;
};

struct PBCBrush {
  HBRUSH hBrush;
  uint8_t kind;
  PBCColor foreground;
  PBCColor background;
  uint8_t style;
};

struct PBCContext {
  MMHeapHandle heap;
  HDC hDC;
  LOGPALETTE* palette;  // (count + 2) x 4 bytes; null without a palette
  HPALETTE hPalette;
  HPALETTE prevPalette;  // non-zero: this context's palette is selected in the DC
  const uint8_t* monoTable;
  uint16_t monoTableLength;
  COLORREF monoForeground;
  COLORREF monoBackground;
  uint16_t flags;
  uint16_t rop;     // 0: not cached
  uint16_t bkMode;
  COLORREF textColor;  // PBC_INVALID: not cached
  COLORREF bkColor;
  PBCPen* pen;  // null: the stock null pen is selected
  PBCBrush* brush;
};

PBCContext* PBCCreate(MMHeapHandle heap, HDC hDC, const COLORREF* colors, uint16_t count);
int PBCDestroy(PBCContext* pbc);
int PBCSetPen(PBCContext* pbc, uint8_t style, int16_t width, PBCColor color);
int PBCSetBrush(PBCContext* pbc, uint8_t style, PBCColor foreground, PBCColor background);
int PBCSetPalette(PBCContext* pbc, const COLORREF* colors, uint16_t count);
int PBCRealize(PBCContext* pbc, uint8_t forceBackground);
int PBCSetDC(PBCContext* pbc, HDC hDC, uint16_t disablePalette);
HDC PBCGetDC(const PBCContext* pbc, uint16_t* paletteDisabled);
COLORREF PBCColorToRGB(const PBCContext* pbc, PBCColor color);
COLORREF PBCSetTextColor(PBCContext* pbc, PBCColor color);
COLORREF PBCGetTextColor(const PBCContext* pbc);
COLORREF PBCSetBkColor(PBCContext* pbc, PBCColor color);
COLORREF PBCGetBkColor(const PBCContext* pbc);
int PBCSetROP2(PBCContext* pbc, int rop);
int PBCGetROP2(const PBCContext* pbc);
int PBCSetBkMode(PBCContext* pbc, int mode);
int PBCGetBkMode(const PBCContext* pbc);
int PBCReset(PBCContext* pbc);

// Options: 0 hatch remap (bit 0), 1 mono style table (pointer), 2 its length,
// 3 monochrome mode (bit 0), 4 mono foreground, 5 mono background (PBCColor in,
// COLORREF out). Option 1 reads back into a pointer, 2 into a uint16_t, 0 and 3 into
// a uint16_t, 4 and 5 into a COLORREF.
int PBCSetOption(PBCContext* pbc, int option, intptr_t value);
int PBCGetOption(const PBCContext* pbc, int option, void* out);

// The GDI pen style of a system pen style at a width (the wide-pen rule applied).
uint8_t PBCGdiPenStyle(uint8_t style, int16_t width);
// The kind code of a system brush style (after any remap): 0-5 hatch, 6 solid,
// 7 hollow, 8-15 pattern; 0xFF for a style out of range.
uint8_t PBCBrushKind(uint8_t style);
// The rows of the eight shared 8 x 8 patterns (bit 7 leftmost, a 1-bit shows the
// background colour).
extern const uint8_t PBCPatternRows[8][8];
// Live contexts in the process (the shared pattern brushes exist while it is above 0).
uint16_t PBCLiveContexts();

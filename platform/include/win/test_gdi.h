// Test interface, GDI half: the recording DC and trace switch, live object counts,
// the palette test mode, a fake printer, and pixel access to bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/gdi.h"

namespace plat::test {

// A DC that draws nothing and logs every GDI call made on it ("Rectangle(10,10,50,40)" ...).
HDC CreateRecordingDC();
// Logs the calls of any DC as well (while it draws as usual).
void TraceGdi(HDC dc, bool on);
std::vector<std::string> GdiTrace(HDC dc);
// The DC state each traced call used, one line per call ("pen=.. brush=.. rop2=.. map=.. clip=..").
std::vector<std::string> GdiTraceState(HDC dc);
void ClearGdiTrace(HDC dc);

// Live GDI objects (stock objects not counted). Memory metafiles are global blocks,
// counted by the kernel's memory, not here.
enum class GdiKind { All, Pen, Brush, Font, Bitmap, Region, Palette, DC };
size_t LiveGdiObjects(GdiKind kind = GdiKind::All);

// Makes the display a 256-colour palette device with 20 fixed system colours.
void SetPaletteDevice(bool on);
bool PaletteDevice();
// Logical pixels per inch of the display (default 96).
void SetLogPixels(int dpi);

// A printer for tests when no printer driver is registered: CreateDC/CreateIC of any
// driver other than "DISPLAY" then give a page raster with these capabilities.
struct FakePrinter {
  bool enabled = false;
  int dpi = 300;
  int width = 2400, height = 3150;  // printable area in dots
  bool mono = false;
};
void SetFakePrinter(const FakePrinter& p);

// What the layer drew while shape recording is on, in raster pixels of the target:
// benchmarks draw the same shapes another way to compare. Boxes are l <= x < r.
struct DrawnShape {
  enum Kind { Fill, Rect, Ellipse, RoundRect, Polygon, Polyline, Mask, Image } kind = Fill;
  int l = 0, t = 0, r = 0, b = 0;
  int cw = 0, ch = 0;                           // RoundRect corners
  std::vector<std::pair<int, int>> points;      // Polygon rings one after another, Polyline
  std::vector<int> rings;                       // Polygon: points of each ring
  bool winding = false;
  bool pen = false, brush = false;
  int penWidth = 1;
  uint32_t penColor = 0, brushColor = 0;        // 0x00RRGGBB; Mask: its colour in brushColor
  std::vector<uint8_t> mask;                    // Mask: (r - l) x (b - t) bytes, >= 128 inside
  std::vector<uint32_t> pixels;                 // Image: iw x ih source pixels drawn stretched to the box
  int iw = 0, ih = 0;
};
void RecordDrawnShapes(bool on);
std::vector<DrawnShape> TakeDrawnShapes();

// The pixels of a bitmap (0x00RRGGBB, row-major) and a PNG of it.
bool BitmapPixels(HBITMAP bm, std::vector<uint32_t>& out, int& width, int& height);
bool WriteBitmapPng(HBITMAP bm, const std::string& path);

}  // namespace plat::test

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

// The pixels of a bitmap (0x00RRGGBB, row-major) and a PNG of it.
bool BitmapPixels(HBITMAP bm, std::vector<uint32_t>& out, int& width, int& height);
bool WriteBitmapPng(HBITMAP bm, const std::string& path);

}  // namespace plat::test

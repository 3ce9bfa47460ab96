// Shared by the measuring and drawing halves of the font part.
#pragma once

#include <vector>

#include "font/realize.h"

namespace plat::font {

// Where each character of a run starts, relative to the run's start, along the
// baseline in device pixels, and the whole run's advance. With dx (logical widths)
// each position is the mapped running sum, so rounding never accumulates; without
// it, the font's advances plus the DC's character extra and justification.
struct RunLayout {
  std::vector<int> x;
  int width = 0;
};
RunLayout LayoutRun(const gdi::DC& dc, const Realised& r, const uint8_t* text, int count, const int* dx);

// The extent of a run in logical units (what GetTextExtent packs); FALSE on a bad DC or run.
BOOL MeasureText(HDC dc, LPCSTR text, int count, SIZE* size);

// The logical text metrics of a realised font on a DC.
void FillTextMetric(const gdi::DC& dc, HDC hdc, const Realised& r, TEXTMETRIC& tm);

}  // namespace plat::font

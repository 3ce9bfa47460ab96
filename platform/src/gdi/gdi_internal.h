// Helpers shared by the GDI's own source files (not for other parts of the layer).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/dc.h"
#include "win/test_gdi.h"

namespace plat::gdi {

inline uint32_t PixelFromRef(COLORREF c) {  // 0x00BBGGRR -> 0x00RRGGBB
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF RefFromPixel(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}
inline uint32_t MonoOf(uint32_t pixel) {  // black or white by brightness
  int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return (r * 30 + g * 59 + b * 11) >= 128 * 100 ? 0xFFFFFF : 0;
}

// ---- DIBs ----------------------------------------------------------------------
struct DibInfo {
  int width = 0, height = 0, bpp = 0;
  uint32_t compression = 0;
  size_t headerBytes = 0;  // header plus colour table
  bool core = false;
  std::vector<uint32_t> table;  // colours as pixels
  size_t stride = 0;
  size_t imageSize = 0;         // bytes of the bits: stride * height, or biSizeImage for RLE
};
// Reads a BITMAPINFOHEADER or BITMAPCOREHEADER and its colour table within avail bytes.
bool ParseDibHeader(const void* header, size_t avail, UINT usage, DC* dc, DibInfo& out);
// Decodes scan lines [first, first + lines) (counted from the bottom) into pixels
// (width * height, top row first) and, for 1-8 bits, colour indexes. Returns the lines set.
int DecodeDib(const DibInfo& info, const void* bits, size_t avail, int first, int lines,
              std::vector<uint32_t>& pixels, std::vector<int16_t>* indexes);
// Decodes the part `win` of the image (rows from the top, cut to the image), every
// step-th pixel of it, into pixels and indexes of the window's size; the cost follows
// the window and the bits, not the size the header claims.
int DecodeDibPart(const DibInfo& info, const void* bits, size_t avail, int first, int lines, const IRect& win,
                  int step, std::vector<uint32_t>& pixels, std::vector<int16_t>* indexes);
// The 8 x 8 brush pattern of a packed DIB (its top-left corner, repeated when smaller).
bool DecodePatternDib(const void* data, size_t size, UINT usage, DC* dc, DibInfo& info, uint32_t pattern[64],
                      int16_t indexes[64]);
// A packed DIB (header, table, bits) within size bytes.
bool DecodePackedDib(const void* data, size_t size, UINT usage, DC* dc, DibInfo& info,
                     std::vector<uint32_t>& pixels, std::vector<int16_t>* indexes);
// Writes pixels (top row first) as a packed DIB of bpp bits (1, 4, 8, 24) with its table.
std::vector<uint8_t> EncodePackedDib(const uint32_t* pixels, int width, int height, int bpp,
                                     bool monoTable = false);
// The fixed colour tables GetDIBits writes at 4 and 8 bits.
const std::vector<uint32_t>& Table16();
const std::vector<uint32_t>& Table256();
int NearestIndex(const std::vector<uint32_t>& table, uint32_t pixel);
// RLE encoders (the output always decodes to the input).
std::vector<uint8_t> EncodeRle8(const std::vector<uint8_t>& indexes, int width, int height);
std::vector<uint8_t> EncodeRle4(const std::vector<uint8_t>& indexes, int width, int height);

// ---- Painting -------------------------------------------------------------------
// What a fill or stroke paints with: a solid pixel, or a brush pattern.
struct Source {
  bool patterned = false;
  uint32_t solid = 0;
  uint32_t cell[64] = {};  // 8 x 8 pixels, aligned at (orgX, orgY) in raster coordinates
  bool cellTransparent[64] = {};  // hatch gaps in TRANSPARENT mode: left untouched
  bool anyTransparent = false;
  int orgX = 0, orgY = 0;
  uint32_t At(int x, int y) const {
    return patterned ? cell[(((y - orgY) & 7) << 3) | ((x - orgX) & 7)] : solid;
  }
  bool Skip(int x, int y) const {
    return anyTransparent && cellTransparent[(((y - orgY) & 7) << 3) | ((x - orgX) & 7)];
  }
};
bool BrushSource(DC& dc, HBRUSH brush, Source& out);  // false: a null brush
Source SolidSource(uint32_t pixel);
// Applies binary mode rop2 (1..16) between s and d on the 24 colour bits.
inline uint32_t Rop2(int rop2, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  unsigned m = static_cast<unsigned>(rop2 - 1) & 15;
  // result bit = bit (2*P + D) of m - 1
  if (m & 1) r |= ~s & ~d;
  if (m & 2) r |= ~s & d;
  if (m & 4) r |= s & ~d;
  if (m & 8) r |= s & d;
  return (r & 0xFFFFFF) | (d & 0xFF000000);
}
// Applies ternary code (bits 16-23 of rop) to pattern p, source s, destination d.
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d);
// Walks the parts of spans that lie inside a clip region, rows mostly in increasing
// order (a row above the last one looks its band up again).
class ClipCursor {
public:
  ClipCursor() : m_bands(&None()) {}
  explicit ClipCursor(const Region& clip) : m_bands(&clip.Bands()) {}
  // Calls f(x0, x1) for each part of [x0, x1) on raster row y inside the clip.
  template <class F>
  void Span(int y, int x0, int x1, F&& f) {
    const auto& b = *m_bands;
    if (m_i > 0 && (m_i > b.size() || b[m_i - 1].bottom > y)) {
      size_t lo = 0, hi = b.size();  // the first band whose bottom is below y
      while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (b[mid].bottom <= y)
          lo = mid + 1;
        else
          hi = mid;
      }
      m_i = lo;
    }
    while (m_i < b.size() && b[m_i].bottom <= y)
      ++m_i;
    if (m_i >= b.size() || y < b[m_i].top)
      return;
    const std::vector<int>& xs = b[m_i].xs;
    for (size_t k = 0; k + 1 < xs.size() && xs[k] < x1; k += 2) {
      const int lo = std::max(x0, xs[k]), hi = std::min(x1, xs[k + 1]);
      if (lo < hi)
        f(lo, hi);
    }
  }

private:
  static const std::vector<Region::Band>& None() {
    static const std::vector<Region::Band> none;
    return none;
  }
  const std::vector<Region::Band>* m_bands;
  size_t m_i = 0;
};

// Paints rgn (device units relative to the DC origin) with src by rop2, inside the clip.
void PaintRegion(DC& dc, const Region& rgn, const Source& src, int rop2);
// Paints rgn with a ternary operation that does not use a source bitmap (PatBlt).
void PatRegion(DC& dc, const Region& rgn, const Source& src, uint8_t code);

// Blits an image (pixels, stride in pixels, imgW x imgH; mono images hold 0/0xFFFFFF)
// from its rectangle (sx, sy, sw, sh) to the DC's device rectangle (dx, dy, dw, dh).
// Negative sizes mirror; unequal sizes stretch by the DC's stretch mode.
// srcBk: the source DC's background pixel (colour-to-monochrome conversion).
void BlitImage(DC& dst, int dx, int dy, int dw, int dh, const uint32_t* px, int stride, int imgW, int imgH,
               bool mono, uint32_t srcBk, int sx, int sy, int sw, int sh, DWORD rop);

// ---- Shape recording for benchmarks (test_gdi.cpp) -----------------------------------
bool RecordingShapes();
void NoteShape(plat::test::DrawnShape&& s);

// ---- Shapes (device space) ----------------------------------------------------------
Region EllipseRegion(const IRect& box);
Region RoundRectRegion(const IRect& box, int cw, int ch);
// Vertices in fixed point (scale units per device pixel).
Region PolygonRegionFixed(const std::vector<std::vector<std::pair<int, int>>>& polys, int fillMode, int scale);
Region PolygonRegion(const std::vector<std::vector<std::pair<int, int>>>& polys, int fillMode);

// ---- Metafile recording hooks (metafile part) ------------------------------------------
// Each returns true when the DC is a metafile DC (the call is then recorded and done).
struct MetaWords;  // recorder.h
bool MetaRecord(HDC dc, uint16_t function, const std::vector<uint16_t>& params);
// Records the selection of an object (creating it in the object table first if needed);
// answers false when the DC is not a metafile DC.
bool MetaSelectObject(HDC dc, HGDIOBJ obj);
void MetaObjectDeleted(HGDIOBJ obj);  // DELETEOBJECT in every recording that holds it
void MetaDeleteDC(DC& dc);
bool MetaRecordRegionCall(HDC h, uint16_t fn, HRGN rgn, HBRUSH brush, const std::vector<uint16_t>& extra);

// ---- DC makers (dc.cpp) ------------------------------------------------------------------
HDC NewMetaFileDC(std::unique_ptr<MetaRecorder> rec);
HDC NewRecordingDC();
void DeleteDCObject(HDC h);
HBITMAP NewBitmap(int w, int h, bool mono);

}  // namespace plat::gdi

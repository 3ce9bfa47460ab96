// A printer sheet kept as what was drawn on it: fills and strokes of paths, runs of
// glyphs, and images, each with the clip it was drawn under, in raster pixels of the
// printer's page. The printer DC still draws every call into its page raster too;
// a call that cannot be kept as a shape (a raster operation other than a plain
// copy, a pixel, a flood fill, a blit) leaves its changed pixels to be copied from
// that raster as an image, in order with the rest, so the sheet always looks like
// its raster. The printer driver plays a sheet into a PDF page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi/dc.h"

namespace plat::gdi {

struct Source;

// A path in raster pixels: moves, lines, cubic curves and closes.
struct SheetPath {
  enum Op : uint8_t { OpMove, OpLine, OpCurve, OpClose };
  std::vector<Op> ops;
  std::vector<double> xy;  // two numbers per move or line, six per curve
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void Close();
  void Rect(double l, double t, double r, double b);
  // The ellipse inscribed in l..r x t..b, drawn from angle a0 through a sweep of
  // `sweep` radians (counter-clockwise as seen on the sheet when positive).
  void EllipseArc(double l, double t, double r, double b, double a0, double sweep, bool moveFirst);
  void Ellipse(double l, double t, double r, double b);
  void RoundRect(double l, double t, double r, double b, double cw, double ch);
  bool Empty() const { return ops.empty(); }
};

// What a fill paints with: one colour, or an 8 x 8 brush cell repeated from (orgX,
// orgY) in raster pixels (cells marked as gaps are left untouched).
struct SheetPaint {
  bool pattern = false;
  uint32_t solid = 0;  // 0x00RRGGBB
  uint32_t cell[64] = {};
  bool gap[64] = {};
  bool anyGap = false;
  int orgX = 0, orgY = 0;
};

struct SheetOp {
  enum Kind : uint8_t { Fill, Stroke, Text, Image } kind = Fill;
  int clip = 0;  // index into Sheet::clips
  // Fill and Stroke
  SheetPath path;
  bool evenOdd = false;
  SheetPaint paint;
  double width = 1;            // strokes: pen width in pixels
  std::vector<double> dash;    // on, off, ... in pixels (empty: solid)
  double dashOffset = 0;
  bool round = false;          // round ends and joins (wide pens)
  // Text: glyphs of one face file at one size and direction.
  std::string file;
  int faceIndex = 0;
  double matrix[4] = {1, 0, 0, 1};  // font space to raster: xx, yx, xy, yy
  std::vector<uint32_t> glyphs;
  std::vector<double> gx, gy;  // each glyph's origin
  std::vector<int> bytes;      // UTF-8 bytes of each glyph's character in utf8
  std::string utf8;
  // Image: raster pixels copied as they were.
  IRect at{};
  std::vector<uint32_t> pixels;
};

struct Sheet {
  Raster* raster = nullptr;  // the page raster the sheet shadows
  std::vector<std::vector<IRect>> clips;
  std::vector<SheetOp> ops;
  int quiet = 0;               // raster changes come from a call being kept as shapes
  std::vector<IRect> dirty;    // changed by other calls, not yet copied as images
  void Changed(const IRect& r);
  // Copies the pending changed pixels of the raster as images.
  void Flush();
  void Clear();
  bool AnyImage() const;
};

// The sheet a DC's drawing is kept in (a printer page), or null.
Sheet* SheetOf(DC& dc);

// While one lives, the raster changes of the call are not copied as images: the
// call keeps itself as shapes. Changes pending before it are copied first.
class SheetScope {
public:
  // keep false: the call is not kept as shapes (its changes become images).
  explicit SheetScope(DC& dc, bool keep = true);
  ~SheetScope();
  SheetScope(const SheetScope&) = delete;
  SheetScope& operator=(const SheetScope&) = delete;
  Sheet* sheet() const { return m_sheet; }
  explicit operator bool() const { return m_sheet != nullptr; }

private:
  Sheet* m_sheet;
};

// The clip index of the DC's present clip, cut to extra (device units of the DC) when given.
int SheetClip(DC& dc, Sheet& s, const IRect* extra = nullptr);
SheetPaint SheetPaintOf(const Source& src);
void SheetFill(DC& dc, Sheet& s, SheetPath&& path, const SheetPaint& paint, bool evenOdd,
               const IRect* extraClip = nullptr);
void SheetStroke(DC& dc, Sheet& s, SheetPath&& path, uint32_t color, double width, const std::vector<double>& dash,
                 double dashOffset, bool round);

}  // namespace plat::gdi

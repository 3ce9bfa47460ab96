// The arithmetic of gradient fills: the dither thresholds and bits, and the band
// shapes of the banded rendering.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/gfxmath.h"
#include "graphics/gradient.h"
#include "graphics/sysutils.h"
#include "graphics/xform.h"

// Does the arithmetic of both renderings without touching a device. For the dither,
// GradientDitherBits asks LevelAt for a pixel's level and Set compares it with the threshold cell
// under that pixel. For the bands, GradientBandShapes moves colours and edges in step and hands
// each shape to the sink, large ones first, so that later ones cover all but a strip of those
// before. The two halves place centres and splits alike, so a change to a style's geometry has to
// be made in both.
const uint8_t GradientThreshold[8][8] = {
    {1, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

namespace {

// Squares the thresholds at compile time from its own copy of the matrix, which must stay equal to
// GradientThreshold or the radial styles would dither differently from the rest. The largest
// square, 63 x 63 = 3969, fits 16 bits.
struct Threshold2Table {
  uint16_t v[8][8];
  constexpr Threshold2Table() : v{} {
    constexpr uint8_t t[8][8] = {
        {1, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
    };
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) v[r][c] = static_cast<uint16_t>(t[r][c] * t[r][c]);
  }
};
constexpr Threshold2Table kT2;

}  // namespace

const uint16_t GradientThreshold2[8][8] = {
#define ROW(r) {kT2.v[r][0], kT2.v[r][1], kT2.v[r][2], kT2.v[r][3], kT2.v[r][4], kT2.v[r][5], kT2.v[r][6], kT2.v[r][7]}
    ROW(0), ROW(1), ROW(2), ROW(3), ROW(4), ROW(5), ROW(6), ROW(7),
#undef ROW
};

// The pattern repeats every 8 columns, so one byte describes the whole row. With the first
// threshold row and level 10, columns 0, 2, 4 and 6 (1, 8, 2, 10) pass and the byte is 0xAA.
void DitherRowConstant(const uint8_t* t, uint8_t* out, int level, int bytes) {
  if (bytes <= 0) return;
  uint8_t b = 0;
  for (int j = 0; j < 8; ++j)
    if (level >= t[j]) b = static_cast<uint8_t>(b | (0x80 >> j));
  out[0] = b;
  if (bytes > 1) out[1] = b;
  for (int i = 2; i < bytes; ++i) out[i] = out[1];
}

namespace {

// How a pixel's level is compared with its threshold.
enum class Rule { AtLeast, Below, AtLeastSquared };

struct PixelLevel {
  int32_t level;
  Rule rule;
};

// Gives num / den as a level from 0 to 64: 3 of 10 is 192 / 10 = 19. Thresholds run from 1 to 63,
// so 0 reaches none and 64 reaches all of them. An empty section gives 64 instead of dividing by
// zero.
int32_t Scale64(int64_t num, int64_t den) { return den <= 0 ? 64 : static_cast<int32_t>(std::clamp<int64_t>(num * 64 / den, 0, 64)); }

// The level of device pixel (x, y) for a gradient over [X0, X1) x [Y0, Y1): for
// AtLeast the amount of the start colour, for Below the amount of the end colour,
// for AtLeastSquared the squared amount of the start colour times 64.
PixelLevel LevelAt(uint8_t style, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, int32_t x, int32_t y) {
  const int32_t W = X1 - X0;
  const int32_t H = Y1 - Y0;
  switch (style) {
    case 17:
    case 18: {
      // Radial: start colour outside, end colour at the centre.
      const int64_t cx = style == 17 ? X0 + W / 2 : X0 + 2 * W / 3;
      const int64_t cy = style == 17 ? Y0 + H / 2 : Y1 - H / 3;
      // The radius runs to the upper left corner, the farthest one for style 18 too, whose centre
      // lies two thirds across and a third up from the bottom.
      const int64_t rx = cx - X0;
      const int64_t ry = cy - Y0;
      const int64_t r2 = rx * rx + ry * ry;
      const int64_t d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      // Squared distances spare a square root; 4096 is 64 squared. At half the radius the ratio is
      // 1/4, giving 1024 = 32 squared, which reaches the same cells as level 32.
      const int64_t l2 = r2 <= 0 ? 4096 : std::min<int64_t>(d2 * 4096 / r2, 4096);
      return {static_cast<int32_t>(l2), Rule::AtLeastSquared};
    }
    case 19:
    case 20: {
      const int32_t dx = style == 19 ? x - X0 : X1 - 1 - x;
      // Taking the smaller distance makes L-shaped contours: in a 64 x 64 area the pixel 16 across
      // and 40 down has level 16, like all those below it in its column.
      return {std::min(Scale64(dx, W), Scale64(y - Y0, H)), Rule::Below};
    }
    case 23:
    case 24: {
      const int32_t half = W / 2;
      const int32_t dx = std::min(x - X0, X1 - 1 - x);
      const int32_t py = style == 23 ? Y0 + H / 2 : Y0 + H / 3;
      // The level climbs from every side to a peak at mid-width, halfway down for 23 and a third
      // down for 24. Subtracting 1 on the far sides gives the last column and row level 0, like
      // the first.
      const int32_t ly = y < py ? Scale64(y - Y0, py - Y0) : Scale64(Y1 - 1 - y, Y1 - py);
      return {std::min(Scale64(dx, half), ly), Rule::Below};
    }
    case 29:
      return {Scale64(Y1 - y, H), Rule::AtLeast};
    case 30:
      return {Scale64(x - X0, W), Rule::Below};
    case 21:
    case 25: {
      const int32_t split = style == 25 ? Y0 + H / 2 : Y0 + 2 * H / 3;
      if (y < split) return {Scale64(split - y, split - Y0), Rule::AtLeast};
      return {Scale64(y - split, Y1 - split), Rule::AtLeast};
    }
    case 22:
    case 26: {
      const int32_t split = style == 26 ? X0 + W / 2 : X0 + W / 3;
      // The rule changes at the split but the colour does not jump: just left of it the level is
      // near 64 under Below, at it 0 under AtLeast, and both show the end colour.
      if (x < split) return {Scale64(x - X0, split - X0), Rule::Below};
      return {Scale64(x - split, X1 - split), Rule::AtLeast};
    }
    case 27:
    case 28:
    case 31:
    case 32: {
      // Along the diagonal, from the corner where the start colour lies: the lower
      // right for 27 and 31, the lower left for 28 and 32 (as the bands advance).
      const int64_t span = std::max<int64_t>(int64_t{W} + H, 1);
      const int64_t u = (style == 27 || style == 31) ? int64_t{X1 - 1 - x} + (Y1 - 1 - y)
                                                     : int64_t{x - X0} + (Y1 - 1 - y);
      if (style >= 31) return {Scale64(span - u, span), Rule::AtLeast};
      const int32_t l = static_cast<int32_t>(std::clamp<int64_t>(u * 128 / span, 0, 127));
      // Folds the second half back so that the end colour lies in the middle. With a span of 200,
      // u = 50 gives 32, and u = 150 gives 96, which folds to 32 again.
      return {l < 64 ? l : 64 - (l % 64), Rule::Below};
    }
    default:
      return {0, Rule::AtLeast};
  }
}

bool Set(const PixelLevel& p, int row, int col) {
  switch (p.rule) {
    case Rule::AtLeast:
      return p.level >= GradientThreshold[row][col];
    case Rule::Below:
      return p.level < GradientThreshold[row][col];
    case Rule::AtLeastSquared:
      return p.level >= GradientThreshold2[row][col];
  }
  return false;
}

// Styles whose level depends only on the row: each row is a constant row.
bool ConstantRows(uint8_t style) { return style == 29 || style == 25 || style == 21; }

}  // namespace

bool GradientDitherBits(uint8_t style, const RECT& grad, const RECT& area, uint8_t* bits, int stride) {
  if (style < GRADIENT_FIRST || style > GRADIENT_LAST) return false;
  const int32_t X0 = grad.left, Y0 = grad.top, X1 = grad.right, Y1 = grad.bottom;
  const int32_t w = int32_t{area.right} - area.left;
  const int32_t h = int32_t{area.bottom} - area.top;
  // An empty area or gradient is no error: the answer is true and the buffer stays untouched. Past
  // this point width and height are positive, which LevelAt relies on.
  if (w <= 0 || h <= 0 || X1 <= X0 || Y1 <= Y0) return true;
  for (int32_t r = 0; r < h; ++r) {
    uint8_t* out = bits + static_cast<size_t>(r) * stride;
    // Clears the padding too, since the pixel loop only sets bits. The stride must hold at least
    // (w + 7) / 8 bytes.
    std::memset(out, 0, static_cast<size_t>(stride));
    const int32_t y = area.top + r;
    // Device coordinates can be negative and the C++ remainder keeps the sign: -3 gives -3, then
    // 5. Using absolute coordinates also lets separately rendered strips join without a seam.
    const int row = ((y % 8) + 8) % 8;
    if (ConstantRows(style)) {
      // The threshold row turned so that bit 7 of each byte is the area's first column.
      uint8_t t[8];
      for (int j = 0; j < 8; ++j) t[j] = GradientThreshold[row][(((area.left + j) % 8) + 8) % 8];
      // One level serves the whole row; these styles ignore x, so the left edge stands in for
      // every column.
      const PixelLevel p = LevelAt(style, X0, Y0, X1, Y1, X0, y);
      DitherRowConstant(t, out, p.level, (w + 7) / 8);
      continue;
    }
    for (int32_t c = 0; c < w; ++c) {
      const int32_t x = area.left + c;
      if (Set(LevelAt(style, X0, Y0, X1, Y1, x, y), row, ((x % 8) + 8) % 8))
        out[c / 8] = static_cast<uint8_t>(out[c / 8] | (0x80 >> (c % 8)));
    }
  }
  return true;
}

namespace {

struct Stepper {
  SysStep step{};
  int32_t value = 0;
  int32_t error = 0;
  void Init(int32_t from, int32_t to, int32_t n) { SysStepInit(from, to, n, &step, &value, &error); }
  void Next() { SysStepNext(&value, &error, &step); }
};

struct ColorStepper {
  Stepper r, g, b;
  void Init(COLORREF from, COLORREF to, int32_t n) {
    r.Init(GetRValue(from), GetRValue(to), n);
    g.Init(GetGValue(from), GetGValue(to), n);
    b.Init(GetBValue(from), GetBValue(to), n);
  }
  void Next() {
    r.Next();
    g.Next();
    b.Next();
  }
  COLORREF Color() const {
    // The loops step once more after their last band, and the clamp keeps a channel outside 0 to
    // 255 from wrapping to an unrelated shade.
    auto ch = [](int32_t v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); };
    return RGB(ch(r.value), ch(g.value), ch(b.value));
  }
};

int16_t W16(int64_t v) { return Int16Wrap(v); }

// The band handed to the sink is a local, so a sink that wants to keep it must copy it before
// returning.
struct BandOut {
  GradientBandSink sink;
  void* data;
  void Rect(COLORREF c, int32_t l, int32_t t, int32_t r, int32_t b, uint8_t kind = 0) const {
    GradientBand band{};
    band.color = c;
    band.kind = kind;
    band.rect = RECT{W16(l), W16(t), W16(r), W16(b)};
    sink(band, data);
  }
};

// Bands over two colour runs: `first` bands from A to B in first - 1 steps, then
// `second` bands stepping back toward A (each one step further), the moving edge
// stepping over `edgeSteps` steps.
void TwoRuns(const BandOut& out, const RECT& rc, COLORREF A, COLORREF B, int first, int second, int edgeSteps,
             bool vertical) {
  Stepper edge;
  if (vertical)
    edge.Init(rc.right, rc.left, edgeSteps);
  else
    edge.Init(rc.top, rc.bottom, edgeSteps);
  ColorStepper col;
  col.Init(A, B, first - 1);
  auto emit = [&](COLORREF c) {
    if (vertical)
      out.Rect(c, rc.left, rc.top, edge.value, rc.bottom);
    else
      out.Rect(c, rc.left, edge.value, rc.right, rc.bottom);
    edge.Next();
  };
  for (int i = 0; i < first; ++i) {
    emit(col.Color());
    col.Next();
  }
  // Starting at B but stepping before drawing keeps B from appearing twice. With first = 3 and
  // second = 2 the bands are A, middle, B, middle, A. The edge is not restarted, so it moves on
  // evenly through both runs.
  col.Init(B, A, second);
  for (int i = 0; i < second; ++i) {
    col.Next();
    emit(col.Color());
  }
}

void Diagonal(const BandOut& out, const RECT& rc, COLORREF A, COLORREF B, int k, uint8_t style) {
  const int32_t w = int32_t{rc.right} - rc.left;
  const int32_t h = int32_t{rc.top} - rc.bottom;
  // A rectangle seen along its diagonal direction is (w + h) / sqrt(2) wide, so this square covers
  // it once turned: 300 x 100 gives 282.
  const int32_t side = GfxTrunc((w + h) * std::sin(GfxPi / 4));
  const POINT centre{W16((int32_t{rc.left} + rc.right) / 2), W16((int32_t{rc.top} + rc.bottom) / 2)};
  const bool twoWay = style == 27 || style == 28;
  // The square turned by 135 or 225 degrees; its leading edge advances upward, to
  // the left for 135 and to the right for 225 degrees. A square turned by 225 degrees
  // covers what one turned by 45 does, and at 45 degrees its own x axis points the
  // way the edge advances.
  const double angle = (style == 27 || style == 31) ? GfxPi * 135 / 180 : GfxPi * 45 / 180;
  // Two-way styles take k + 1 bands to reach B and k to return: k = 4 gives 9, with the way back
  // starting at band 5.
  const int bands = twoWay ? 2 * k + 1 : k + 1;
  // Corners use side - half rather than half, so an odd side such as 283 splits into 141 and 142
  // and loses nothing.
  const int32_t half = side / 2;
  Stepper lead;
  lead.Init(-half, side - half, bands);
  ColorStepper col;
  col.Init(A, B, k);
  for (int i = 0; i < bands; ++i) {
    if (twoWay && i == k + 1) {
      col.Init(B, A, k);
      col.Next();
    }
    // Only the first two corners move with the leading edge; the other two stay on the far side,
    // so each square shrinks toward it.
    POINT q[4] = {{W16(centre.x + lead.value), W16(centre.y - half)},
                  {W16(centre.x + lead.value), W16(centre.y + side - half)},
                  {W16(centre.x + side - half), W16(centre.y + side - half)},
                  {W16(centre.x + side - half), W16(centre.y - half)}};
    XfRotatePoints(centre, angle, 4, q, q);
    GradientBand band{};
    band.color = col.Color();
    band.kind = 2;
    std::copy(q, q + 4, band.quad);
    out.sink(band, out.data);
    lead.Next();
    col.Next();
  }
}

}  // namespace

bool GradientBandShapes(const RECT& rc, COLORREF A, COLORREF B, int k, uint8_t style, GradientBandSink sink,
                        void* data) {
  if (style < GRADIENT_FIRST || style > GRADIENT_LAST || !sink) return false;
  // The count is in colour steps, so 0 still draws the start colour.
  if (k < 0) k = 0;
  const BandOut out{sink, data};
  const int32_t L = rc.left, T = rc.top, R = rc.right, Bt = rc.bottom;
  const int32_t w = R - L;
  const int32_t h = T - Bt;
  ColorStepper col;
  col.Init(A, B, k);
  switch (style) {
    case 17:
    case 18: {
      const int32_t cx = style == 17 ? (L + R) / 2 : L + 2 * w / 3;
      const int32_t cy = style == 17 ? (T + Bt) / 2 : Bt + h / 3;
      const double dx = L - cx;
      const double dy = T - cy;
      Stepper radius;
      // The first circle reaches the corner and extends past the sides; nothing here clips it. A
      // 400 x 300 rectangle with style 17 starts at radius 250, and k = 4 gives 250, 200, 150, 100
      // and 50, never reaching 0.
      radius.Init(GfxTrunc(std::sqrt(dx * dx + dy * dy)), 0, k + 1);
      for (int i = 0; i <= k; ++i) {
        const int32_t r = radius.value;
        out.Rect(col.Color(), cx - r, cy + r, cx + r, cy - r, 1);
        radius.Next();
        col.Next();
      }
      return true;
    }
    case 19:
    case 20: {
      Stepper side;
      Stepper top;
      if (style == 19)
        side.Init(L, R, k + 1);
      else
        side.Init(R, L, k + 1);
      top.Init(T, Bt, k + 1);
      for (int i = 0; i <= k; ++i) {
        if (style == 19)
          out.Rect(col.Color(), side.value, top.value, R, Bt);
        else
          out.Rect(col.Color(), L, top.value, side.value, Bt);
        side.Next();
        top.Next();
        col.Next();
      }
      return true;
    }
    case 23:
    case 24: {
      const int32_t cx = (L + R) / 2;
      const int32_t cy = style == 23 ? (T + Bt) / 2 : Bt + 2 * h / 3;
      Stepper left;
      Stepper top;
      Stepper bottom;
      left.Init(L, cx, k + 1);
      top.Init(T, cy, k + 1);
      bottom.Init(Bt, cy, k + 1);
      for (int i = 0; i <= k; ++i) {
        // Mirroring the left edge about cx keeps the bands centred: with cx = 50, a left edge of
        // 10 puts the right one at 90.
        out.Rect(col.Color(), left.value, top.value, 2 * cx - left.value, bottom.value);
        left.Next();
        top.Next();
        bottom.Next();
        col.Next();
      }
      return true;
    }
    case 29: {
      Stepper top;
      top.Init(T, Bt, k + 1);
      for (int i = 0; i <= k; ++i) {
        out.Rect(col.Color(), L, top.value, R, Bt);
        top.Next();
        col.Next();
      }
      return true;
    }
    case 30: {
      Stepper right;
      right.Init(R, L, k + 1);
      // The left edge stays fixed and must end in the start colour, so the largest band, drawn
      // first, takes the end colour and the run is reversed.
      col.Init(B, A, k);
      for (int i = 0; i <= k; ++i) {
        out.Rect(col.Color(), L, T, right.value, Bt);
        right.Next();
        col.Next();
      }
      return true;
    }
    case 25:
    case 26:
      TwoRuns(out, rc, A, B, k + 2, k + 1, 2 * (k + 1) + 1, style == 26);
      return true;
    case 21:
    case 22: {
      // Rounds k + 2 up to a multiple of 3 so the split at two thirds falls on a whole band: k = 9
      // gives f = 12, thus 9 bands to B and 4 back, matching the 13 edge steps.
      const int f = ((k + 4) / 3) * 3;
      TwoRuns(out, rc, A, B, 2 * f / 3 + 1, f / 3, f + 1, style == 22);
      return true;
    }
    default:
      Diagonal(out, rc, A, B, k, style);
      return true;
  }
}

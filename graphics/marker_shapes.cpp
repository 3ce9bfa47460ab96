// The shape table of markers and bullets, the port's parameters and the extents.
#include <cmath>
#include <cstdlib>

#include "graphics/gfxmath.h"
#include "graphics/marker.h"
#include "graphics/sysutils.h"
#include "graphics/xform.h"

namespace {

// Holds the shapes as constant point lists, grouped into parts and then into a table indexed by
// marker number or by bullet number plus 11. MarkerScalePart turns a part's hundredths into
// logical units using the port's size, scale and angle, and both drawing and measuring go through
// it, so extents follow the same rounding as the drawn points. The remaining functions store and
// report the port's device context and parameters. Measuring a line or polygon shape overwrites
// the port's scratch points.
#define PTS(name, ...) constexpr int8_t name[] = {__VA_ARGS__}
// Two bytes make one point. The argument must be the array itself, because sizeof a pointer would
// give a wrong count.
#define NPTS(name) static_cast<uint8_t>(sizeof(name) / 2)

PTS(kDiag1, -30, -30, 30, 30);
PTS(kDiag2, -30, 30, 30, -30);
PTS(kHorz, -30, 0, 30, 0);
PTS(kVert, 0, -30, 0, 30);
// The first point is repeated at the end because Polyline does not close a figure. The polygon
// lists, such as kDiamond, can leave it out since Polygon joins the last point to the first.
PTS(kDiamondLine, 0, -30, -30, 0, 0, 30, 30, 0, 0, -30);
PTS(kSquareLine, -30, -30, -30, 30, 30, 30, 30, -30, -30, -30);
PTS(kStar6, 0, 30, 10, 15, 30, 15, 20, 0, 30, -15, 10, -15, 0, -30, -10, -15, -30, -15, -20, 0, -30, 15, -10, 15);
PTS(kAst1, -28, 0, 28, 0);
PTS(kAst2, 0, -28, 0, 28);
PTS(kAst3, -28, -28, 28, 28);
PTS(kAst4, -28, 28, 28, -28);
PTS(kDiamond, 0, -30, -30, 0, 0, 30, 30, 0);
PTS(kSquare, -30, -30, -30, 30, 30, 30, 30, -30);
PTS(kSmallSquare, -10, 10, 10, 10, 10, -10, -10, -10);
// For circles and discs the first pair is the centre offset and the second the two radii, so such
// a part has exactly two points, matching the two-element arrays that receive them.
PTS(kCircle20, 0, 0, 20, 20);
PTS(kTriSmall, -15, 17, 18, 3, -15, -11);
PTS(kDiamondSmall, 3, 24, -17, 4, 3, -16, 23, 4);
PTS(kTri, -22, 27, 31, 4, -22, -20);
PTS(kDiamondBullet, 2, 32, -28, 4, 2, -26, 32, 4);
PTS(kFrame, 15, 19, 17, 19, 18, 18, 19, 16, 19, 14, 18, 12, 17, 11, 15, 10, 14, 10, 12, 11, 11, 13, 10, 14, 10,
    16, 11, 18, 13, 19, 15, 19, 15, 27, -18, 27, -20, 27, -22, 25, -23, 24, -24, 22, -24, -14, -23, -16, -22, -18,
    -20, -19, -18, -20, 23, -20, 25, -19, 27, -18, 28, -16, 29, -14, 29, 22, 28, 24, 27, 25, 25, 26, 24, 27, 15, 27);
PTS(kSwept, -29, 25, -28, 22, -26, 17, -25, 11, -24, 5, -24, -1, -25, -7, -27, -12, -29, -18, -29, -19, -28, -19,
    -27, -19, -26, -18, -15, -12, -3, -8, 9, -4, 21, 0, 32, 2, 33, 3, 33, 4, 26, 5, 21, 6, 9, 10, -3, 14, -15, 18,
    -25, 24, -26, 24, -27, 26, -28, 26, -29, 26, -29, 25);
PTS(kPlus, -5, 28, 8, 28, 8, 10, 30, 10, 30, -3, 8, -3, 8, -20, -5, -20, -5, -3, -26, -3, -26, 10, -5, 10);
PTS(kStar5, 0, 32, -7, 12, -29, 12, -11, -2, -18, -22, 0, -9, 18, -22, 11, -1, 29, 12, 7, 12);
PTS(kBar1, 18, -22, -20, 21, -12, 28, 25, -15);
PTS(kBar2, -12, -22, 25, 21, 18, 28, -20, -15);
PTS(kCheck, 32, 29, 22, 18, 13, 7, 4, -4, -4, -16, -6, -21, -8, -22, -11, -16, -14, -10, -18, -5, -23, 0, -28, 4,
    -28, 4, -21, 10, -18, 6, -14, 0, -10, -7, -7, -13, -8, -14, -7, -13, -1, -2, 5, 9, 12, 19, 19, 29);
PTS(kArrow, 14, 10, -24, 10, -24, -5, 14, -5, 14, -13, 34, 2, 14, 17);
PTS(kDash, -27, 9, -27, -4, 31, -4, 31, 9);
PTS(kLargeSquare, -28, -24, -28, 31, 32, 31, 32, -24);
PTS(kSquareBullet, -17, -13, -17, 21, 20, 21, 20, -13);
PTS(kDisc30, 0, 0, 30, 30);
PTS(kDisc20, 0, 0, 20, 20);
// The path runs round the page and back over the same edges, so the polygon encloses no area and
// shows as an outline even with a solid brush. The slanted edge from (-63, 70) to (-33, 40) comes
// from kPageFold.
PTS(kPage, -63, 70, -127, 70, -127, -20, -33, -20, -33, 40, -33, 40, -33, -20, -127, -20, -127, 70, -63, 70);
PTS(kPageFold, -63, 70, -63, 40, -33, 40, -63, 70);
PTS(kPageBack, -109, 52, -109, -2, -55, -2, -109, 52);

// Catches a number lost from or added to the longer lists. The 38 points of kFrame fill the port's
// scratch array exactly, so a longer part needs a larger MARKER_SCRATCH.
static_assert(NPTS(kFrame) == 38 && NPTS(kSwept) == 31 && NPTS(kCheck) == 24 && NPTS(kStar6) == 12);
static_assert(NPTS(kPlus) == 12 && NPTS(kStar5) == 10 && NPTS(kPage) == 10 && NPTS(kArrow) == 7);

#define PART(kind, pts) MarkerPart{kind, NPTS(pts), pts}

constexpr MarkerPart kCrossDiag[] = {PART(MARKER_LINE, kDiag1), PART(MARKER_LINE, kDiag2)};
constexpr MarkerPart kCrossUp[] = {PART(MARKER_LINE, kHorz), PART(MARKER_LINE, kVert)};
constexpr MarkerPart kDiamondOutline[] = {PART(MARKER_LINE, kDiamondLine)};
constexpr MarkerPart kSquareOutline[] = {PART(MARKER_LINE, kSquareLine)};
constexpr MarkerPart kStarSix[] = {PART(MARKER_POLYGON, kStar6)};
constexpr MarkerPart kAsterisk[] = {PART(MARKER_LINE, kAst1), PART(MARKER_LINE, kAst2), PART(MARKER_LINE, kAst3),
                                    PART(MARKER_LINE, kAst4)};
constexpr MarkerPart kFilledDiamond[] = {PART(MARKER_POLYGON, kDiamond)};
constexpr MarkerPart kFilledSquare[] = {PART(MARKER_POLYGON, kSquare)};
constexpr MarkerPart kSmallFilledSquare[] = {PART(MARKER_POLYGON, kSmallSquare)};
constexpr MarkerPart kCircleOutline[] = {PART(MARKER_CIRCLE, kCircle20)};
constexpr MarkerPart kBTriSmall[] = {PART(MARKER_POLYGON, kTriSmall)};
constexpr MarkerPart kBDiamondSmall[] = {PART(MARKER_POLYGON, kDiamondSmall)};
constexpr MarkerPart kBTri[] = {PART(MARKER_POLYGON, kTri)};
constexpr MarkerPart kBDiamond[] = {PART(MARKER_POLYGON, kDiamondBullet)};
constexpr MarkerPart kBFrame[] = {PART(MARKER_POLYGON, kFrame)};
constexpr MarkerPart kBSwept[] = {PART(MARKER_POLYGON, kSwept)};
constexpr MarkerPart kBPlus[] = {PART(MARKER_POLYGON, kPlus)};
constexpr MarkerPart kBStar[] = {PART(MARKER_POLYGON, kStar5)};
constexpr MarkerPart kBBars[] = {PART(MARKER_POLYGON, kBar1), PART(MARKER_POLYGON, kBar2)};
constexpr MarkerPart kBCheck[] = {PART(MARKER_POLYGON, kCheck)};
constexpr MarkerPart kBArrow[] = {PART(MARKER_POLYGON, kArrow)};
constexpr MarkerPart kBDash[] = {PART(MARKER_POLYGON, kDash)};
constexpr MarkerPart kBLargeSquare[] = {PART(MARKER_POLYGON, kLargeSquare)};
constexpr MarkerPart kBSquare[] = {PART(MARKER_POLYGON, kSquareBullet)};
constexpr MarkerPart kBLargeDot[] = {PART(MARKER_DISC, kDisc30)};
constexpr MarkerPart kBDot[] = {PART(MARKER_DISC, kDisc20)};
// Parts are drawn in this order, the page first and the fold over it.
constexpr MarkerPart kBPage[] = {PART(MARKER_POLYGON, kPage), PART(MARKER_LINE, kPageFold)};
constexpr MarkerPart kBPages[] = {PART(MARKER_POLYGON, kPage), PART(MARKER_LINE, kPageFold),
                                  PART(MARKER_LINE, kPageBack)};

#define SHAPE(parts) MarkerShape{static_cast<uint8_t>(sizeof(parts) / sizeof(MarkerPart)), parts}
// With a part count of 0, drawing answers 0 and the extent is 0 by 0, and the null parts pointer
// is not followed.
constexpr MarkerShape kNone{0, nullptr};

// The position is the shape's number, so the order must not change: entries 0-10 are the markers
// and 11-29 the bullets. Entries 0 and 11 are empty, making marker 0 and bullet 0 draw nothing.
constexpr MarkerShape kShapes[MARKER_SHAPES] = {
    kNone,                       SHAPE(kCrossDiag),      SHAPE(kCrossUp),       SHAPE(kDiamondOutline),
    SHAPE(kSquareOutline),       SHAPE(kStarSix),        SHAPE(kAsterisk),      SHAPE(kFilledDiamond),
    SHAPE(kFilledSquare),        SHAPE(kSmallFilledSquare), SHAPE(kCircleOutline), kNone,
    SHAPE(kBTriSmall),           SHAPE(kBDiamondSmall),  SHAPE(kBTri),          SHAPE(kBDiamond),
    SHAPE(kBFrame),              SHAPE(kBSwept),         SHAPE(kBPlus),         SHAPE(kBStar),
    SHAPE(kBBars),               SHAPE(kBCheck),         SHAPE(kBArrow),        SHAPE(kBDash),
    SHAPE(kBLargeSquare),        SHAPE(kBSquare),        SHAPE(kBLargeDot),     SHAPE(kBDot),
    SHAPE(kBPage),               SHAPE(kBPages),
};

// Measures a shape as it would be drawn at the origin, pen width not counted. The entry indexes
// the table unchecked, so callers must have tested the marker or bullet number first. Either
// output pointer may be null.
void ShapeExtent(MarkerPort* port, int entry, int16_t* width, int16_t* height) {
  int16_t w = 0;
  int16_t h = 0;
  const MarkerShape& shape = kShapes[entry];
  const POINT origin{0, 0};
  if (shape.partCount > 0) {
    const MarkerPart& first = shape.parts[0];
    if (first.kind == MARKER_DISC || first.kind == MARKER_CIRCLE) {
      POINT c[2];
      MarkerScalePart(port, first, origin, false, c);
      // The absolute value keeps the extent positive when a negative size or scale mirrors the
      // shape. For kDisc20 at width 24 and scale 1, the radius 4.8 is cut to 4 and the width is 8,
      // not 9.
      w = Int16Wrap(2 * std::abs(int32_t{c[1].x} - c[0].x));
      h = Int16Wrap(2 * std::abs(int32_t{c[1].y} - c[0].y));
    } else {
      RECT box{};
      for (uint8_t i = 0; i < shape.partCount; ++i) {
        // Rotation is applied here, so the extent is that of the turned shape and changes with the
        // port's angle.
        MarkerScalePart(port, shape.parts[i], origin, true, port->scratch);
        RECT partBox;
        SysPointsBBox(port->scratch, shape.parts[i].count, &partBox);
        // The first part's box starts the union; the zeroed box is not merged in, as it would pull
        // the origin into the extent of a shape lying to one side of it.
        if (i == 0)
          box = partBox;
        else
          SysUnionRect(&box, &box, &partBox);
      }
      w = Int16Sub(box.right, box.left);
      // With y pointing up, top is the larger value.
      h = Int16Sub(box.top, box.bottom);
    }
  }
  if (width) *width = w;
  if (height) *height = h;
}

}  // namespace

// A number outside 0-29 gives the empty entry 0, so the reference is valid for any argument.
const MarkerShape& MarkerShapeAt(int entry) {
  return kShapes[entry >= 0 && entry < MARKER_SHAPES ? entry : 0];
}

// Scales first and turns afterwards, so unequal x and y scales act along the shape's own axes and
// not the page's. The caller provides room for part.count points in `out`.
void MarkerScalePart(const MarkerPort* port, const MarkerPart& part, POINT p, bool rotate, POINT* out) {
  for (uint8_t i = 0; i < part.count; ++i) {
    const double px = part.points[2 * i];
    const double py = part.points[2 * i + 1];
    // A coordinate of 30 at width 200 and scale 0.5 gives 30 * 2 * 0.5 = 30 units from p. The sum
    // is formed in 32 bits and then wrapped to the 16-bit coordinate range.
    out[i] = POINT{Int16Wrap(int32_t{p.x} + GfxTrunc(px * (port->width * 0.01) * port->xScale)),
                   Int16Wrap(int32_t{p.y} + GfxTrunc(py * (port->height * 0.01) * port->yScale))};
  }
  // The points are turned in place, after having been cut to whole units.
  if (rotate && port->angle != 0.0) XfRotatePoints(p, port->angle, part.count, out, out);
}

int MarkerPortSetDC(MarkerPort* port, HDC hDC, uint16_t fillFlag) {
  if (!port) return 0;
  port->hDC = hDC;
  // Replaces bit 0 alone and keeps the other bits; a fillFlag of 3 stores just 1.
  port->flags = static_cast<uint16_t>((port->flags & ~1u) | (fillFlag & 1u));
  return 1;
}

// A null port answers 0 and leaves *fillFlag untouched.
HDC MarkerPortGetDC(const MarkerPort* port, uint16_t* fillFlag) {
  if (!port) return 0;
  if (fillFlag) *fillFlag = port->flags & 1u;
  return port->hDC;
}

// Answers 1 when the parameter was stored, and 0 for a null port, an unknown parameter or a null
// scale pointer, in which case the port is unchanged.
int MarkerPortSet(MarkerPort* port, int parameter, intptr_t value) {
  if (!port) return 0;
  switch (parameter) {
    case MARKER_PARAM_SIZE:
      // Each word is read as signed, so 0xFFFF becomes -1.
      port->width = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(value)));
      port->height = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(value)));
      return 1;
    case MARKER_PARAM_SCALE: {
      // Here the value is an address; both percentages are read at once and the pointer is not
      // kept. 150 is stored as 1.5.
      const auto* pct = reinterpret_cast<const int16_t*>(value);
      if (!pct) return 0;
      port->xScale = pct[0] / 100.0;
      port->yScale = pct[1] / 100.0;
      return 1;
    }
    case MARKER_PARAM_ANGLE: {
      int32_t v = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(value)));
      // Whole turns are dropped and a negative angle is replaced by its positive equivalent: 3700
      // becomes 100, and -450 becomes 3600 - 450 = 3150, stored as 315 degrees in radians.
      v = v < 0 ? 3600 - ((-v) % 3600) : v % 3600;
      port->angle = v * 0.1 * GfxPi / 180.0;
      return 1;
    }
    default:
      return 0;
  }
}

// The parameter decides how many bytes are written, so `out` must point to the matching type. An
// angle reads back in its reduced form: -450 set earlier returns 3150.
int MarkerPortGet(const MarkerPort* port, int parameter, void* out) {
  if (!port || !out) return 0;
  switch (parameter) {
    case MARKER_PARAM_SIZE:
      *static_cast<uint32_t*>(out) = MAKELONG(static_cast<WORD>(port->width), static_cast<WORD>(port->height));
      return 1;
    case MARKER_PARAM_SCALE: {
      auto* pct = static_cast<int16_t*>(out);
      // Rounded to the nearest: a percentage p is stored as p / 100, which in
      // binary often lies just below it, and truncation would read back p - 1.
      pct[0] = GfxTrunc16(std::round(port->xScale * 100));
      pct[1] = GfxTrunc16(std::round(port->yScale * 100));
      return 1;
    }
    case MARKER_PARAM_ANGLE:
      *static_cast<int16_t*>(out) = GfxTrunc16(std::round(port->angle * 1800 / GfxPi));  // as the scale
      return 1;
    default:
      return 0;
  }
}

void MarkerGetSize(MarkerPort* port, uint8_t marker, int16_t* width, int16_t* height) {
  if (!port || marker > MARKER_LAST) {
    // A rejected number still writes zeros, so the caller's variables hold defined values.
    if (width) *width = 0;
    if (height) *height = 0;
    return;
  }
  ShapeExtent(port, marker, width, height);
}

void MarkerBulletSize(MarkerPort* port, uint8_t bullet, int16_t* width, int16_t* height) {
  if (!port || bullet > BULLET_LAST) {
    if (width) *width = 0;
    if (height) *height = 0;
    return;
  }
  // Added after the range check, so the largest entry is 18 + 11 = 29, the last in the table.
  ShapeExtent(port, bullet + MARKER_BULLET_BASE, width, height);
}

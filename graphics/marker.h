// Markers (0-10, data-point and vertex symbols) and bullets (0-18, paragraph bullets)
// drawn from one built-in table of 30 shapes through a marker port.
#pragma once

#include <cstdint>

#include "graphics/pbc.h"
#include "win/windows.h"

inline constexpr int MARKER_SHAPES = 30;
inline constexpr int MARKER_LAST = 10;
inline constexpr int BULLET_LAST = 18;
inline constexpr int MARKER_BULLET_BASE = 11;  // bullet b is shape b + 11
inline constexpr int MARKER_SCRATCH = 38;      // the largest part

// Part kinds of a shape.
inline constexpr uint8_t MARKER_POLYGON = 1;
inline constexpr uint8_t MARKER_LINE = 2;
inline constexpr uint8_t MARKER_DISC = 3;    // filled circle: centre offset, (radius x, radius y)
inline constexpr uint8_t MARKER_CIRCLE = 4;  // outline, points as a disc

struct MarkerPart {
  uint8_t kind;
  uint8_t count;
  const int8_t* points;  // (x, y) pairs in hundredths of the size, y up
};

struct MarkerShape {
  uint8_t partCount;
  const MarkerPart* parts;
};

// The shape table, indexed 0-29.
const MarkerShape& MarkerShapeAt(int entry);

struct MarkerPort {
  HDC hDC;
  PBCContext* pbc;
  uint16_t flags;  // bit 0: the fill flag (stored and reported only)
  double xScale, yScale;
  double angle;  // radians, counter-clockwise
  int16_t width, height;  // logical units
  POINT scratch[MARKER_SCRATCH];
  MMHeapHandle heap;  // the heap the port came from (null: plain memory)
};

MarkerPort* MarkerPortCreate(MMHeapHandle heap, HDC hDC, PBCContext* pbc);
void MarkerPortDestroy(MarkerPort* port);
int MarkerPortSetDC(MarkerPort* port, HDC hDC, uint16_t fillFlag);
HDC MarkerPortGetDC(const MarkerPort* port, uint16_t* fillFlag);

// Parameters: 1 size (width low word, height high word); 2 scale (the value points
// to two 16-bit percentages); 3 angle in tenths of a degree.
inline constexpr int MARKER_PARAM_SIZE = 1;
inline constexpr int MARKER_PARAM_SCALE = 2;
inline constexpr int MARKER_PARAM_ANGLE = 3;
int MarkerPortSet(MarkerPort* port, int parameter, intptr_t value);
// Size: writes a uint32_t; scale: two int16_t; angle: one int16_t.
int MarkerPortGet(const MarkerPort* port, int parameter, void* out);

int MarkerDraw(MarkerPort* port, uint8_t marker, POINT p, PBCColor color);
void MarkerGetSize(MarkerPort* port, uint8_t marker, int16_t* width, int16_t* height);
int MarkerDrawBullet(MarkerPort* port, uint8_t bullet, POINT p, PBCColor color);
void MarkerBulletSize(MarkerPort* port, uint8_t bullet, int16_t* width, int16_t* height);

// The points of one part scaled to the port at p, turned about p by the port's angle
// when `rotate`; writes part.count points into `out`.
void MarkerScalePart(const MarkerPort* port, const MarkerPart& part, POINT p, bool rotate, POINT* out);

// Polylines, polygons and curves (type 13): a start point and sections of straight
// or Bézier vertices, with arrowheads and markers on open shapes; the point-editing
// operations and the polyline and curve tools built on them.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"

struct PolySection {
  uint16_t count;  // vertices
  uint16_t kind;   // bit 0: Bézier (three points per vertex: control, control, vertex)
  POINT* points;
};

// The working record of the polyline and curve tools while they draw an object.
struct PolyTool {
  uint16_t state;  // 1 no pending curve segment, 2 one pending
  POINT p[7];      // P0 P1 P2 P3 Q1 Q2 Q3
};

struct PolyData {
  AttrBlock attr;
  POINT start;         // vertex 0
  uint16_t n;          // vertices after the start point
  uint16_t sections;
  uint8_t shape;       // POLY_CLOSED, POLY_STALE
  uint8_t* flags;      // n + 1 point flags
  PolySection* sect;
  RECT box;            // the last box computed
  RECT work;           // the outline box widened; handles and stretching use it
  PolyTool* tool;      // while a tool draws the object
  uint8_t grabbed;     // control points being dragged: 1 before, 2 after
  uint8_t ends;        // 1 arrowhead at the end, 2 at the start
  uint8_t marker;      // bit 7 shown, bits 0-6 the symbol
  uint16_t* handles;   // vertices that show handles (count, then indexes), or null
};

inline constexpr uint8_t POLY_CLOSED = 0x01;
inline constexpr uint8_t POLY_STALE = 0x02;
inline constexpr uint8_t PT_SELECTED = 0x01;
inline constexpr uint8_t PT_MOVED = 0x02;
inline constexpr uint8_t PT_BREAK = 0x04;
inline constexpr uint8_t PT_FIGURE = 0x10;
inline constexpr uint16_t POLY_BEZIER = 0x0001;

// Kinds of PolyCreate and PolyAddSection.
inline constexpr uint8_t POLY_KIND_POLYGON = 1;
inline constexpr uint8_t POLY_KIND_CURVE = 3;
inline constexpr uint8_t POLY_KIND_LINE = 4;

// Attribute codes of the class.
inline constexpr uint16_t ATTR_LINEENDS = 16;
inline constexpr uint16_t ATTR_LINEENDS2 = 17;
inline constexpr uint16_t ATTR_MARKERSYMBOL = 39;
inline constexpr uint16_t ATTR_MARKERSHOWN = 40;
inline constexpr uint16_t ATTR_CLOSED = 47;
inline constexpr uint16_t ATTR_POINTEDITING = 48;
inline constexpr uint16_t ATTR_ANYSELECTED = 94;

// OBJ_GETPOINTS sub-operations.
enum : uint16_t {
  PP_STOREDCOUNT = 1, PP_STORED = 2, PP_VERTICES = 6, PP_VERTEXCOUNT = 7, PP_SECTIONCOUNT = 8,
  PP_OUTLINECOUNT = 13, PP_OUTLINE = 14, PP_STARTARROW = 16, PP_ENDARROW = 17,
};
// OBJ_GETPOINTINFO sub-operations.
enum : uint16_t { PI_STORED = 2, PI_VERTEX = 6, PI_SECTIONSTRIDE = 9, PI_SECTIONCOUNT = 10 };

struct PolyStyle {
  uint16_t fillForeground;
  uint16_t fillBackground;
  uint8_t fillStyle;
  uint16_t lineColor;
  uint8_t lineWidth;
  uint8_t lineStyle;
  uint8_t lineExtra;
  uint16_t base;
  uint16_t closed;
  uint8_t ends;
  uint16_t markersShown;
  uint8_t markerSymbol;
};

OogsLong PolyClassProc(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1, OogsLong p2);

OogsObject* PolyCreate(OogsContext* context, uint8_t kind, const POINT* start, uint16_t n, const POINT* points,
                       const FillAttr* fill, const LineAttr* line);
OogsObject* PolyCreateArc(OogsContext* context, const POINT* centre, int16_t rx, int16_t ry, double start,
                          double sweep, const FillAttr* fill, const LineAttr* line);
int PolyAddSection(OogsObject* object, uint8_t kind, uint16_t m, const POINT* points);
int32_t PolySelectPoints(OogsObject* object, int32_t index, int size, uint32_t value);
void PolyIsPointSelected(OogsObject* object, int32_t index, int size, uint32_t* out);

// Point editing.
int PolyAppendVertex(OogsContext* context, OogsObject* object, uint8_t kind, const POINT* points);
int PolyAddPoints(OogsObject* object, uint8_t kind, uint16_t count, const POINT* points);
void PolyClose(OogsContext* context, OogsObject* object);
uint8_t PolyDeleteVertex(OogsContext* context, PolyData* data, uint16_t v);
uint8_t PolyDeleteSelected(OogsContext* context, PolyData* data, int closeFlag);
uint8_t PolyDeleteSelectedPoints(OogsObject* object, int32_t index);
void PolyReverse(PolyData* data);
int PolyConnect(OogsObject* a, int reverseA, OogsObject* b, int reverseB);
uint8_t PolyBreak(OogsObject* object);
int PolyInsertAtHit(OogsContext* context, OogsObject* object);
void CurveSmoothControls(POINT previous, POINT vertex, POINT next, POINT out[6], int tension, int flags);
int PolyAreaPoints(OogsContext* context, OogsObject* object, const RECT* rubber);
int PolyToolFinish(OogsContext* context);
// Installs the handlers of the polyline and curve tools (modes 8 and 9).
void PolyToolsInstall();

// Whether a shape of this many sections and stored points still saves in one record;
// when it does not, 9373 "Object is too large to save in file." is pushed.
bool PolyFitsRecord(uint32_t sections, uint32_t stored);

// Shared by the class, the editing operations and the tools.
PolyData* PolyDataOf(OogsObject* object);
int PolyStride(const PolySection& s);
POINT PolyVertex(const PolyData* d, uint16_t v);
// The section and the position of vertex v (1..n) in it; false when out of range.
bool PolyLocate(const PolyData* d, uint16_t v, uint16_t* section, uint16_t* index);
POINT* PolyStoredOf(PolyData* d, uint16_t v, int* count);
void PolyDrawPointMarks(OogsContext* context, OogsObject* object, uint16_t v);
OogsObject* PolyCopy(OogsContext* context, OogsObject* object, int ghost);
void MirrorControl(POINT vertex, POINT control, POINT* opposite, int keepDistance);

// Composition of a text into lines and tab segments, the device adapter that all
// measuring and drawing goes through, and the geometry of composed lines. Only
// text/ (and its tests) include this.
#pragma once

#include <cstdint>

#include "text/fm.h"
#include "text/te_internal.h"

// ---- device adapter (te_device.cpp) ----

// The engine's off-screen band: one memory DC kept per engine, one bitmap per band.
struct TeOffscreen {
  HDC screenDC;
  uint16_t deviceFlag;
  HDC bufferDC;
  int16_t x, y, width, height;  // logical: left, bottom, right - left, top - bottom
  HBITMAP savedBitmap;          // 0 while no band is buffered
};

// The four attribute values a font selection reads (face name, FontSize,
// FontEmphasis, FontColor).
struct TeFontAttrs {
  const char* faceName;
  const uint16_t* size;
  const uint8_t* emphasis;
  const int32_t* color;
};

// The metrics the engine reads of the current font (logical units). Kept in memory
// only, so its fields are naturally aligned.
struct TeDeviceMetrics {
  uint8_t breakChar;
  int16_t breakWidth;
  int16_t ascent;
  int16_t descent;
};

TeDeviceParams* TeDeviceCreate(const TeDeviceParams* params);
void TeDeviceCopy(const TeDeviceParams* src, TeDeviceParams* dst);
void TeDeviceFree(TeDeviceParams* copy);
void* TeDeviceAlloc(uint32_t size, const TeDeviceParams* copy);
TeHeapHolder* TeDeviceHeapHolder(const TeDeviceParams* copy);
void* TeDeviceHolderAlloc(uint32_t size, const TeHeapHolder* holder);
void TeDeviceHeapHolderFree(TeHeapHolder* holder);
void TeDeviceFreeBlock(void* block);

void TeDeviceSelectFont(const TeFontAttrs* attrs, const TeDeviceParams* copy);
uint16_t TeDeviceGetMetrics(const TeDeviceParams* copy, TeDeviceMetrics* out);
int16_t TeDeviceMeasure(const TeDeviceParams* copy, const char* chars, uint16_t count);
int16_t TeDeviceCharWidths(const TeDeviceParams* copy, const char* chars, uint16_t count, int16_t* widths);
int16_t TeDeviceAddAdvance(const TeDeviceParams* copy, int16_t distance);
void TeDeviceAdvancePosition(const TeDeviceParams* copy);
int16_t TeDeviceGetAdvance(const TeDeviceParams* copy);
void TeDeviceMoveTo(const TeDeviceParams* copy, const TePoint* point, const TePoint* centre, int16_t angle);
int TeDeviceTextOut(const TeDeviceParams* copy, const char* chars, uint16_t count);
int TeDeviceDrawBullet(const TeDeviceParams* copy, const char* bullet, uint32_t color);
int16_t TeDeviceBulletWidth(const TeDeviceParams* copy, const char* bullet);

TeOffscreen* TeDeviceBeginBuffer(const TeDeviceParams* copy, TeBackgroundHook hook, TeOffscreen* rec,
                                 const TeRect* page, uint32_t background);
TeOffscreen* TeDeviceEndBuffer(const TeDeviceParams* copy, TeOffscreen* rec);
int TeDeviceFreeBuffer(const TeDeviceParams* copy, TeOffscreen* rec);
void TeDeviceFillBackground(const TeDeviceParams* copy, TeBackgroundHook hook, const TeRect* page, uint32_t background);
void TeDeviceInvert(const TeDeviceParams* copy, const TeRect* page);
void TeDevicePlaceCaret(const TeDeviceParams* copy, const TeRect* page, uint16_t full);
// The caret's rectangle on a DC: at least a pixel wide; a two-pixel bar under the
// rectangle unless `full`. Logical units, top and bottom in device order.
TeRect TeDeviceCaretRect(HDC out, const TeRect* page, uint16_t full);
void TeDeviceShowCaret(const TeDeviceParams* copy, uint16_t show);

// ---- lines and segments (te_line.cpp) ----

// Element flags beyond the dirty bit.
inline constexpr uint8_t TE_ELEMENT_COMPOSED = 0x02;
inline constexpr uint8_t TE_ELEMENT_SHOWN = 0x04;
inline constexpr uint8_t TE_ELEMENT_DEFER_RIGHT = 0x08;
inline constexpr uint8_t TE_ELEMENT_DEFER_CENTRE = 0x10;

inline constexpr uint16_t TE_KIND_SEGMENT = 1;
inline constexpr uint16_t TE_KIND_LINE = 2;

// Tab stop kinds.
enum : uint16_t { TE_TAB_CENTRE = 0, TE_TAB_LEFT = 1, TE_TAB_RIGHT = 2, TE_TAB_DECIMAL = 4 };

struct TeSegment {
  TeElement element;
  int16_t x;
  int16_t alignOffset;
  int16_t width;
  int16_t naturalGap;
  int16_t targetGap;
  int16_t ascent;
  int16_t descent;
  int16_t available;  // the width it was filled against: reused only for the same
};

struct TeLine {
  TeSegment segment;  // a line is its own first segment
  TeBlock* owner;
  int16_t baseline;
  int16_t indentCarry;
  int16_t leading;
};

struct TeTabState {
  const char* tabs;  // the tab stop text: distances with their kinds, "|" between
  int16_t rightLimit;
  const char* scan;  // null before the first stop
  int32_t stop;      // accumulated; 32 bits so that long stop lists cannot wrap
  uint16_t kind;
};

struct TeComposeCursor {
  TeMarker marker;
  int16_t available;
  int16_t x;
  uint16_t tabKind;
  uint16_t noSqueeze;
  uint16_t decimal;
};

struct TeGap {
  int16_t width;
  int16_t stretch;
  int16_t shrink;
};

struct TeWordMeasure {
  TeMarker marker;
  TeGap before;
  int16_t width;
  TeGap after;
  int16_t ascent;
  int16_t descent;
  uint16_t decimal;
  uint16_t noSqueeze;
  uint16_t fontChanged;
};

TeLine* TeLineCreate(TeBlock* block, TeLine* line);
TeLine* TeLineCreateAt(const TePosition* pos, uint16_t slot, TeLine* line);
TeSegment* TeSegmentCreate(uint16_t slot, TeSegment* segment);
TeSegment* TeSegmentCreateAt(const TePosition* pos, uint16_t slot, TeSegment* segment);
TeLine* TeLineNext(TeElement* element);
TeLine* TeLinePrev(TeElement* element);
uint16_t TeLineCompose(TeLine* line);
uint16_t TeLinePlace(int16_t* y, TeLine* line);
void TeLineAlignDeferred(int16_t blockWidth, uint16_t force, TeLine* line);
int16_t TeLineAscent(TeLine* line);
int16_t TeLineDescent(TeLine* line);
int16_t TeLineIndentCarry(TeLine* line);
TeSegment* TeLineLastSegment(TeLine* line);
uint16_t TeNextTabStop(TeTabState* state, uint16_t strictlyAfter, int16_t x);

// The first line of a paragraph (or of the block), as opposed to a continuation line.
bool TeLineIsFirst(const TeLine* line);
TeSegment* TeSegmentNext(TeSegment* segment);  // next segment of the same line, or null
TeLine* TeSegmentLine(TeSegment* segment);
TeLine* TeTextFirstLine(const TeText* text);

// Positions, attributes and fonts as composition and geometry walk them.
TePosition TeLayoutNormal(TePosition p);  // a piece's end without a paragraph end: the next piece's start
bool TeLayoutAtParaEnd(const TePosition& p);
bool TeLayoutAtFinal(const TePosition& p);
bool TeLayoutSame(const TePosition& a, const TePosition& b);
uint8_t TeLayoutCharAt(const TePosition& p);
TePosition TeLayoutStep(TePosition p);  // over a paragraph end into the next piece
bool TeLayoutStartsRun(const TePosition& p);
TePosition TeLayoutStartOf(const TeElement* e);
const char* TeLayoutAttrString(const TeRun* run, uint16_t i);
template <class V>
V TeLayoutAttr(const TeRun* run, uint16_t i) {
  return *static_cast<const V*>(TeRunAttrsEffective(&run->attrs, i));
}
bool TeLayoutIsBullet(const char* bullet);
struct TeRunFont {
  const TeRun* run = nullptr;  // the run whose font is selected
  TeDeviceMetrics metrics{};
};
void TeLayoutSelectFont(TeRunFont& font, const TeRun* run);

// ---- what composition asks of the block that owns the lines ----
// (te_block_geometry.cpp until the block layer brings its frame and bands)
uint16_t TeBlockFormatWidth(const TeBlock* block);  // 0: as wide as the longest line
void TeBlockLayoutStale(TeBlock* block);
void TeBlockDamage(TeBlock* block, const TeRect* rect);       // block coordinates
uint16_t TeBlockIsDamaged(TeBlock* block, const TeRect* rect);  // block coordinates
TePoint TeBlockToPage(const TeBlock* block, int16_t x, int16_t y);  // before rotation
TePoint TeBlockRotationCentre(const TeBlock* block);                  // page coordinates
int16_t TeBlockRotation(const TeBlock* block);
TeRect TeBlockFrameRect(const TeBlock* block);  // page coordinates

// ---- line geometry, drawing and hit testing (te_geometry.cpp) ----

struct TeRange {
  int16_t left;
  int16_t right;
};

struct TeLinePositionRecord {
  TePosition pos;
  uint16_t atLineEnd;
};

inline constexpr uint32_t TE_DESC_HEADER = 22;
inline constexpr uint32_t TE_DESC_LINE = 48;
inline constexpr uint32_t TE_DESC_SEGMENT = 8;
inline constexpr uint32_t TE_DESC_RUN = 47;
inline constexpr uint32_t TE_DESC_END = 2;

TeRect* TeLineRect(TeRect* out, TeLine* line);
void TeLineDamage(TeLine* line);
void TeLineDrawDamaged(TeLine* line);
void TeLineDraw(TeLine* line);
void TeSegmentDraw(int16_t baseline, TeBlock* frame, TeSegment* segment);
int16_t* TeSegmentWidths(TeSegment* segment);
uint16_t TeSegmentPositionCount(TeSegment* segment);
void TeSegmentXAt(const TePosition* pos, TeRange* out, TeSegment* segment);
uint16_t TeSegmentIndexAtX(TeSegment* segment, int16_t x);
uint16_t TeLinePositionAtX(int16_t x, TeLine* line);
int16_t TeLineXAt(const TePosition* pos, TeLine* line);
TeRect* TeLineCaretRect(const TePosition* pos, TeRect* out, TeLine* line);
void TeLineInvertRange(const TePosition* p1, const TePosition* p2, TeLine* line);
uint16_t TeLineInBullet(int16_t x, TeLine* line);
TeLinePositionRecord* TeLinePosition(TeLine* line, int16_t x, TeLinePositionRecord* out);
TeLine* TeLineOfPosition(const TePosition* pos);
void TeInvertBetween(const TePosition* p1, const TePosition* p2);
int16_t TeXOfPosition(const TePosition* pos);
TeRect* TeCaretRectOfPosition(TeRect* rect, const TePosition* pos);
uint32_t TeLineDescribe(uint8_t** buffer, TeLine* line);
uint32_t TeSegmentDescribe(uint8_t** buffer, TeSegment* segment);

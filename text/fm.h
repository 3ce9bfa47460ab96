// The font manager: fonts realised on up to three device contexts at once (the
// reference device that measures, the attached output device and an off-screen
// buffer), a most-recently-used cache of fonts per context, face lists per device,
// face substitution from the "Font Mapping" preferences, metrics, widths, pair
// kerning, measuring and drawing with explicit width arrays, greeking and bullets.
#pragma once

#include <cstdint>

#include "app/mm.h"
#include "graphics/xform.h"
#include "win/windows.h"

struct PBCContext;
struct MarkerPort;

// The drawing services of the graphics engine that the text engine draws through:
// the pen and brush cache, bullets, and the turning of points. The text library
// does not link the graphics engine (the engine builds on the text engine); the
// graphics engine's start-up fills this table. Until it does, text draws in the
// DC's own colours, unturned, without bullets.
struct FMDrawHooks {
  int (*pbcSetPen)(PBCContext* pbc, uint8_t style, int16_t width, uint32_t color);
  COLORREF (*pbcSetTextColor)(PBCContext* pbc, uint32_t color);
  int (*pbcSetBkMode)(PBCContext* pbc, int mode);
  int (*pbcSetROP2)(PBCContext* pbc, int rop);
  COLORREF (*pbcColorToRGB)(const PBCContext* pbc, uint32_t color);
  HDC (*pbcGetDC)(const PBCContext* pbc, uint16_t* paletteDisabled);
  int (*pbcSetDC)(PBCContext* pbc, HDC dc, uint16_t disablePalette);
  int (*markerPortSetDC)(MarkerPort* port, HDC dc, uint16_t fillFlag);
  int (*markerPortSet)(MarkerPort* port, int parameter, intptr_t value);
  int (*markerDrawBullet)(MarkerPort* port, uint8_t bullet, POINT p, uint32_t color);
  int (*rotatePoints)(POINT centre, double angle, uint16_t count, const POINT* in, POINT* out);
};

// Copies the table; null forgets it.
void FMInstallDrawHooks(const FMDrawHooks* hooks);
const FMDrawHooks& FMDraw();

inline constexpr int FM_FACE_NAME = 32;  // 31 characters and a NUL
inline constexpr int FM_CACHE_LIMIT = 15;

// Style byte of a font.
inline constexpr uint8_t FM_ITALIC = 0x01;
inline constexpr uint8_t FM_UNDERLINE = 0x02;
inline constexpr uint8_t FM_STRIKEOUT = 0x10;
inline constexpr uint8_t FM_BOLD = 0x20;

struct FMFace {
  FMFace* next;
  FMFace* matched;  // on a reference face: the output face last found for it
  uint16_t fontType;
  uint8_t charSet;
  uint8_t pitchAndFamily;
  char name[FM_FACE_NAME];
};

struct FMSubstitution {
  FMSubstitution* next;
  char requested[FM_FACE_NAME];
  char substitute[FM_FACE_NAME];  // empty: the preferences have no entry
};

struct FMMetrics {
  int16_t externalLeading;
  int16_t internalLeading;
  int16_t ascent;
  int16_t descent;
  int16_t breakChar;
  int16_t breakWidth;
};

struct FMKernPair {
  uint8_t first;
  uint8_t second;
  int16_t amount;  // device units of the reference DC
};

struct FMFont {
  FMFont* next;
  uint16_t useCount;  // DCs in which this entry is realised now
  char name[FM_FACE_NAME];
  uint16_t size;
  uint8_t style;
  FMFace* face;
  FMMetrics metrics;
  uint16_t metricsValid;
  uint16_t widths[256];
  uint16_t widthsValid;
  int16_t kernCount;  // -1 not asked yet
  uint8_t kernFirst[32];
  FMKernPair* kernPairs;
};

// One DC's realised font.
struct FMRealised {
  FMFont* entry;
  HFONT font;
  HFONT previous;
  int16_t angle;
};

struct FMContext {
  HINSTANCE instance;
  PBCContext* pbc;
  MarkerPort* markers;
  MMHeapHandle heap;
  FMSubstitution* substitutions;
  int* widthBuffer;  // entries are ints, as the platform's ExtTextOut takes them
  uint16_t widthCapacity;
  uint16_t kerning;
  int16_t angle;
  uint32_t color;
  uint16_t buffering;
  HDC referenceDC;
  uint16_t driverVersion;
  XfMapping mapping;
  FMFace* referenceFaces;
  FMFont* fonts;  // the head is the current font
  uint16_t fontCount;
  int16_t x, y;
  int16_t advance;
  FMRealised reference;
  HDC attachedDC;
  uint16_t deviceFlag;
  FMRealised attached;
  FMFace* outputFaces;
  HDC bufferDC;
  FMRealised buffer;
};

struct FMTextRun {
  uint16_t count;
  const char* chars;
};

struct FMPoint {
  int16_t x;
  int16_t y;
};

uint16_t FMInit(HINSTANCE instance, MMHeapHandle heap, HDC screenDC);
void FMTerminate();  // frees the display face list while its heap lives (tests)

FMContext* FMCreateContext(HINSTANCE instance, PBCContext* pbc, MarkerPort* markers, MMHeapHandle heap,
                           HDC referenceDC, const XfMapping* mapping);
int FMDestroyContext(FMContext* c);
HDC FMSetReferenceDC(FMContext* c, HDC dc, const XfMapping* mapping);
HDC FMGetReferenceDC(FMContext* c);
void FMSetMapping(FMContext* c, const XfMapping* mapping);
const XfMapping* FMGetMapping(FMContext* c);

void FMAttachDC(FMContext* c, HDC dc, uint16_t deviceFlag);
void FMDetachDC(FMContext* c);
HDC FMGetDC(FMContext* c, uint16_t* deviceFlag);
void FMReleaseDC(FMContext* c, HDC dc);
void FMSetBufferDC(FMContext* c, HDC dc);
void FMClearBufferDC(FMContext* c, HDC dc);
void FMBufferOn(FMContext* c);
void FMBufferOff(FMContext* c);

uint16_t FMSelectFont(FMContext* c, const char* name, uint16_t size, uint8_t style, uint32_t color);
uint16_t FMSetFaceName(FMContext* c, const char* name);
uint16_t FMSetSize(FMContext* c, uint16_t size);
uint16_t FMSetStyle(FMContext* c, uint8_t style);
uint16_t FMSetColor(FMContext* c, uint32_t color);
uint32_t FMGetColor(FMContext* c);
const char* FMGetFontName(FMContext* c);
uint16_t FMGetSize(FMContext* c);
uint8_t FMGetStyle(FMContext* c);
const FMMetrics* FMGetMetrics(FMContext* c);
void FMSetAngle(FMContext* c, int16_t angle);
int16_t FMGetAngle(FMContext* c);
void FMSetKerning(FMContext* c, uint16_t on);
uint16_t FMGetKerning(FMContext* c);
void FMMakeCurrent(FMContext* c, uint16_t word);

void FMMoveTo(FMContext* c, const FMPoint* p);
void FMAdvancePosition(FMContext* c);
int16_t FMMeasureText(FMContext* c, const FMTextRun* run);
int16_t FMMeasureTextAt(FMContext* c, const FMTextRun* run, const FMPoint* p);
int16_t FMGetCharWidths(FMContext* c, const FMTextRun* run, int16_t* widths);
int16_t FMAddAdvance(FMContext* c, int16_t distance);
int16_t FMGetAdvance(FMContext* c);
int FMTextOut(FMContext* c, const FMTextRun* run);
int FMTextOutAt(FMContext* c, const FMTextRun* run, const FMPoint* p);

int16_t FMBulletWidth(FMContext* c, const char* bullet);
int16_t FMAdvanceBullet(FMContext* c, const char* bullet);
int FMDrawBullet(FMContext* c, const char* bullet, uint32_t color);

const char* FMGetFaceName(FMContext* c, uint16_t n);
void FMGetGenericFace(FMContext* c, uint8_t pitchAndFamily, char* buffer, uint16_t length);

// The enumeration callback handed to EnumFonts.
int FMENUMFACESFUNC(const LOGFONT* lf, const TEXTMETRIC* tm, int fontType, LPARAM data);

// The kerning amount of a pair in a sorted table (device units; 0 when absent).
int16_t FMKernAmount(const FMKernPair* pairs, int16_t count, uint8_t first, uint8_t second);
// Brings a pair table read from a driver into shape: the count the driver reported,
// never more than was allocated, and the pairs in key order. Returns the count.
int16_t FMNormaliseKernPairs(FMKernPair* pairs, int32_t reported, int32_t capacity);

// The inside of the GDI: one handle space for every GDI object, the device-context
// record, the surfaces a DC draws into, the mapping helpers and the seams for the
// font part (font object kind, text drawing, text records of metafiles) and the
// printer driver.
//
// Drawing model: every primitive becomes a Region of device pixels (our own
// rasteriser, no antialiasing), then each pixel of it inside the DC's clip is
// combined with its source (pen or brush colour, brush pattern, bitmap) by the
// DC's raster operation. Pixels are 0x00RRGGBB; monochrome bitmaps hold only
// 0x000000 and 0xFFFFFF, so the bitwise operations keep them monochrome.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/handles.h"
#include "core/raster.h"
#include "gdi/region.h"
#include "win/gdi.h"

namespace plat::gdi {

// ---- Handle space ------------------------------------------------------------

// Pens, brushes, fonts, bitmaps, regions, palettes, DCs and metafiles share this table.
HandleTable& Objects();

// Base of every GDI object. selected: how many DCs have it selected (deleting is
// refused while non-zero); stock objects are never deleted.
struct GdiObject : HandleObject {
  int selected = 0;
  bool stock = false;
  bool deleteWhenFree = false;  // made by a metafile play that ended while it was selected
};

struct PenObj : GdiObject {
  LOGPEN lp{};
};

struct BrushObj : GdiObject {
  LOGBRUSH lb{};
  // Pattern brushes: 8 x 8 cell, row-major. For monochrome patterns the cell
  // holds 0 or 1 (0 draws in the DC's text colour, 1 in its background colour).
  bool monoPattern = false;
  std::vector<uint32_t> pattern;
  int sysColor = -1;  // a system-colour brush (COLOR_* + 1 used as a brush)
};

struct BitmapObj : GdiObject {
  int width = 0, height = 0;
  bool mono = false;
  PixelVector pixels;  // width * height, row-major, top row first
  HDC selectedInto = 0;
  int16_t dimX = 0, dimY = 0;    // SetBitmapDimension
  Raster AsRaster();
};

struct RegionObj : GdiObject {
  Region rgn;
};

struct PaletteObj : GdiObject {
  std::vector<PALETTEENTRY> entries;
};

GdiObject* LookupObject(HGDIOBJ h);
template <class T>
T* Lookup(HGDIOBJ h, HandleKind kind) { return Objects().Get<T>(h, kind); }

// ---- Surfaces --------------------------------------------------------------------

enum class DCKind : uint8_t {
  Window,     // a window or client DC on the screen raster, clipped to the visible part
  Screen,     // CreateDC("DISPLAY"): the whole screen raster
  Info,       // information context: queries only
  Memory,     // draws into its selected bitmap
  Printer,    // the printer slot: a page raster of the print job
  MetaFile,   // records metafile records
  Recording,  // test DC: logs every call, draws nothing
};

struct Sheet;  // gdi/sheet.h

// The printer slot: the print part registers a driver that makes these.
struct PrinterDevice {
  virtual ~PrinterDevice() = default;
  virtual Raster* Page() = 0;               // null for an information context
  virtual bool Mono() const = 0;            // the monochrome test printer
  virtual int Caps(int index) const = 0;    // GetDeviceCaps answers
  // Printer escapes (NEWFRAME, STARTDOC ...); answers as Escape does.
  virtual int Escape(HDC dc, int escape, int inSize, const void* in, void* out) = 0;
  virtual void Changed(const IRect&) {}
  // The sheet the page's drawing is kept in as shapes, text and images (null: the
  // page is its raster alone).
  virtual Sheet* Kept() { return nullptr; }
};
// A new page of a print job: the DC's attributes return to their defaults (mapping,
// colours, modes, stock objects selected, no clip); its saved states are kept.
void ResetDCState(HDC dc);
using PrinterFactory = std::unique_ptr<PrinterDevice> (*)(const char* driver, const char* device,
                                                          const char* output, const void* devmode, bool infoOnly);
void RegisterPrinterDriver(PrinterFactory factory);

// ---- The device context --------------------------------------------------------------

// The state SaveDC keeps. Mapping: device = (logical - windowOrg) * viewportExt / windowExt + viewportOrg.
struct DCState {
  int mapMode = MM_TEXT;
  int wox = 0, woy = 0, wex = 1, wey = 1;  // window origin and extent
  int vox = 0, voy = 0, vex = 1, vey = 1;  // viewport origin and extent
  HPEN pen = 0;
  HBRUSH brush = 0;
  HFONT font = 0;
  HBITMAP bitmap = 0;  // memory DCs
  HPALETTE palette = 0;
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int polyFillMode = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  UINT textAlign = 0;
  int charExtra = 0;
  int breakExtra = 0, breakCount = 0;  // SetTextJustification
  int curX = 0, curY = 0;               // current position, logical
  int brushOrgX = 0, brushOrgY = 0;     // device units, relative to the DC origin
  int realOrgX = 0, realOrgY = 0;       // the origin the selected brush was realised with
  bool hasClip = false;
  Region clip;                           // program clip, device units relative to the DC origin
};

class MetaRecorder;  // metafile/recorder.h

struct DC : GdiObject {
  DC();
  ~DC() override;  // out of line: MetaRecorder is complete only in the GDI's sources
  DCKind kind = DCKind::Memory;
  DCKind compatible = DCKind::Screen;  // memory DCs: the kind whose capabilities they report
  HDC compatDC = 0;                    // memory and information DCs of a printer: that printer DC
  DCState st;
  std::vector<DCState> saved;          // SaveDC stack, level = index + 1
  // Window DCs: raster position of device (0, 0) and the visible rectangles (raster coords).
  int orgX = 0, orgY = 0;
  std::vector<IRect> visible;
  std::unique_ptr<PrinterDevice> printer;
  std::unique_ptr<MetaRecorder> meta;
  Raster memoryRaster;  // memory DCs: the selected bitmap's pixels, as Target answers them
  int dashPos = 0;  // position in the styled pen's dash pattern (restarts at MoveTo)
  bool trace = false;
  std::vector<std::string> traceLog;
  std::vector<std::string> traceState;  // the DC state each traced call used
  bool invalid = false;  // its window is gone: drawing fails quietly
  // The effective clip as last made, with what it was made of: it is made again only
  // when one of those differs, so drawing call after call does not rebuild it.
  struct ClipMemo {
    bool valid = false, hasRaster = false, window = false, hasClip = false;
    int width = 0, height = 0, orgX = 0, orgY = 0;
    std::vector<IRect> visible;
    Region clip;
    Region result;
  } clipMemo;
};

DC* LookupDC(HDC h);
// A DC that draws pixels (window, screen, memory, printer page); null otherwise.
DC* LookupDrawingDC(HDC h);

// The pixels a DC draws into (null for information, metafile and recording DCs).
Raster* Target(DC& dc);
bool TargetIsMono(DC& dc);
// The effective clip in raster coordinates: visible part, program clip, raster bounds
// (kept with the DC: valid until the DC's clip, origin, visible part or target change).
const Region& EffectiveClip(DC& dc);
// The effective clip as one raster rectangle when it is one (empty when nothing
// shows), without building the region in the common cases; false otherwise.
bool EffectiveClipRect(DC& dc, IRect& out);
// Pixel row y of a raster (y inside it).
inline uint32_t* RowOf(const Raster& r, int y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(r.pixels) + y * r.stride);
}
// Tells the display (or printer) that raster pixels in r changed.
void TargetChanged(DC& dc, const IRect& raster);

// ---- Mapping (device units are relative to the DC origin) ----------------------------

// The period's integer rule: the product is formed in 64 bits and the quotient
// rounds to the nearest integer, halves away from zero.
int MulDivRound(int64_t a, int64_t b, int64_t c);
void LPtoDPWide(const DC& dc, int lx, int ly, int& dx, int& dy);
void DPtoLPWide(const DC& dc, int dx, int dy, int& lx, int& ly);
// Lengths (pen widths, font heights): extents only, absolute value.
int ScaleLengthX(const DC& dc, int logical);
int ScaleLengthY(const DC& dc, int logical);
int UnscaleLengthY(const DC& dc, int device);
// A logical rectangle mapped and normalised to device pixels (right/bottom exclusive).
IRect MapRect(const DC& dc, int l, int t, int r, int b);

// ---- Colours and pixel drawing ---------------------------------------------------------

// A colour reference resolved to a pixel of this DC (palette indexes through its palette,
// monochrome targets to black or white by brightness).
uint32_t ResolveColor(DC& dc, COLORREF c);
// Paints every pixel of rgn (device units relative to the DC origin) inside the clip
// with colour c in copy mode (text cells, opaque rectangles).
void FillRegionColor(DC& dc, const Region& rgn, COLORREF c);
// Draws a coverage mask (one byte per pixel, >= 128 is inside) with its top-left at
// device (x, y), in copy mode, in colour c, inside the clip and, if given, extraClip
// (device units). The font part draws glyphs with this.
void DrawMask(DC& dc, int x, int y, int w, int h, const uint8_t* mask, int stride, COLORREF c,
              const IRect* extraClip = nullptr);

// The layer's settings for tests (win/test_gdi.h).
struct GdiSettings {
  bool paletteDevice = false;
  int logPixels = 96;
};
GdiSettings& Settings();
// The default palette: the 20 fixed system colours.
const std::vector<PALETTEENTRY>& SystemPalette();

// System colour brushes (COLOR_* + 1 as a brush): the user part registers GetSysColor.
void RegisterSysColors(COLORREF (*get)(int index));

// ---- Tracing (the recording DC and the trace switch) ---------------------------------
// Whether calls on the DC are logged (a recording DC, or tracing on): callers make
// the text of a call only then.
inline bool Traces(const DC& dc) { return dc.kind == DCKind::Recording || dc.trace; }
// Logs one call when the DC is a recording DC or has tracing on.
void TraceCall(DC& dc, const std::string& call);
// Numbers as a traced call's arguments: "1,2,3".
std::string Args(std::initializer_list<long long> v);

// ---- Object records --------------------------------------------------------------------
// GetObject's copy of an object's record (LOGPEN, LOGBRUSH, BITMAP, LOGFONT): as much
// as the buffer holds (size bytes), or the record's size when there is no buffer.
template <class T>
int CopyRecord(const T& record, int size, void* out) {
  if (!out)
    return static_cast<int>(sizeof(T));
  int n = std::min<int>(size, static_cast<int>(sizeof(T)));
  if (n <= 0)
    return 0;
  std::memcpy(out, &record, static_cast<size_t>(n));
  return n;
}

// ---- The font part's seam ---------------------------------------------------------------
// Font objects are GdiObject subclasses of kind HandleKind::Font, added to Objects()
// by the font part. SelectObject/DeleteObject work on them here; these hooks give the rest.
struct FontHooks {
  int (*getObject)(HFONT font, int size, void* out) = nullptr;  // GetObject of a font
  // The font's LOGFONT in the 50-byte metafile layout (little-endian): height, width,
  // escapement, orientation, weight (5 x i16); italic, underline, strike-out, charset,
  // out precision, clip precision, quality, pitch and family (8 bytes); face (32 bytes).
  bool (*logFontRecord)(HFONT font, uint8_t out[50]) = nullptr;
  // A font made from such bytes (n may be below 50: a short face name); metafile play.
  HFONT (*createFromRecord)(const uint8_t* bytes, size_t n) = nullptr;
  HFONT (*stockFont)(int index) = nullptr;  // GetStockObject font indexes
  // GETEXTENDEDTEXTMETRICS (256) and GETPAIRKERNTABLE (258) on any DC; answers as Escape.
  int (*escape)(HDC dc, int escape, int inSize, const void* in, void* out) = nullptr;
  // Text output for metafile play (the public TextOut/ExtTextOut).
  BOOL (*textOut)(HDC dc, int x, int y, const char* text, int count) = nullptr;
  BOOL (*extTextOut)(HDC dc, int x, int y, UINT options, const RECT* rc, const char* text, int count,
                     const int* dx) = nullptr;
};
void RegisterFontHooks(const FontHooks& hooks);
const FontHooks& Fonts();

// ---- Text records of metafiles -----------------------------------------------------------
// On a metafile DC, TextOut and ExtTextOut record instead of drawing: the font part
// calls these (and draws nothing) when IsMetaFileDC(dc).
bool IsMetaFileDC(HDC dc);
bool MetaRecordTextOut(HDC dc, int x, int y, const char* text, int count);
bool MetaRecordExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rc, const char* text, int count,
                          const int* dx);
bool MetaRecordSetTextJustification(HDC dc, int breakExtra, int breakCount);
bool MetaRecordSetTextCharacterExtra(HDC dc, int extra);
bool MetaRecordSetTextAlign(HDC dc, UINT align);

}  // namespace plat::gdi

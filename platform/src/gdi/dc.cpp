// Device contexts: creation, the saved-state stack, attributes, mapping modes,
// device capabilities, selection of objects, clipping and the window-DC seam.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/core.h"
#include "display/screen.h"
#include "gdi/gdi_internal.h"
#include "gdi/window_dc.h"
#include "metafile/recorder.h"

namespace plat::gdi {

// Implements device contexts as objects in a handle table, with the drawing attributes in one
// copyable state block that save and restore push and pop whole. The states count the pens,
// brushes, fonts, palettes and bitmaps they hold, so changing a state pairs a release with a
// retain. Coordinates pass through three spaces: logical units, device units relative to the DC
// origin, and raster pixels once that origin is added; clipping depends on keeping them apart. The
// attribute setters look up the handle, trace the call, record it if the DC is a metafile, and
// then change the state, in that order.
HBITMAP StockBitmap();  // objects.cpp

namespace {

// Process-wide slot for the printer driver hook. While it is null, MakeDeviceDC goes straight to
// its fallback printer.
struct DcModuleState {
  PrinterFactory printer = nullptr;
};
DcModuleState& ModState() {
  static DcModuleState s;
  return s;
}

int16_t Clamp16(long long v) {
  return static_cast<int16_t>(std::clamp<long long>(v, -32768, 32767));
}

// Counts one more DC state holding the object. Stock objects stay uncounted, so they can be
// selected any number of times, and an unknown handle is ignored.
void Retain(HGDIOBJ h) {
  if (auto* o = LookupObject(h); o && !o->stock)
    ++o->selected;
}
// Undoes one Retain. An object marked deleteWhenFree leaves the handle table when its last holder
// lets go, so every retained state must be released exactly once; the check for a count of zero or
// less keeps a surplus call from going negative.
void Release(HGDIOBJ h) {
  auto* o = LookupObject(h);
  if (!o || o->stock || o->selected <= 0)
    return;
  if (--o->selected == 0 && o->deleteWhenFree)
    Objects().Remove(h);
}
// The bitmap is left out on purpose: it also carries selectedInto, the DC it is bound to, so
// SaveDC, RestoreDC and SelectObject keep its count themselves.
void RetainState(const DCState& s) {
  Retain(s.pen);
  Retain(s.brush);
  Retain(s.font);
  Retain(s.palette);
}
void ReleaseState(const DCState& s) {
  Release(s.pen);
  Release(s.brush);
  Release(s.font);
  Release(s.palette);
}

// Leaves the objects uncounted; the caller must follow with RetainState once the state is in
// place, as NewDC and ResetDCState do.
DCState DefaultState() {
  DCState s;
  s.pen = GetStockObject(BLACK_PEN);
  s.brush = GetStockObject(WHITE_BRUSH);
  s.font = GetStockObject(SYSTEM_FONT);
  s.palette = GetStockObject(DEFAULT_PALETTE);
  return s;
}

// Takes ownership of a DC the caller may have partly filled in, and passes it to the handle table.
// The whole state block is overwritten here, so anything a caller wants in st, such as a memory
// DC's bitmap, has to be set afterwards.
HDC NewDC(DCKind kind, std::unique_ptr<DC> dc = nullptr) {
  if (!dc)
    dc = std::make_unique<DC>();
  dc->kind = kind;
  dc->st = DefaultState();
  RetainState(dc->st);
  return Objects().Add(HandleKind::DC, std::move(dc));
}

void FreeDC(HDC h) {
  DC* dc = LookupDC(h);
  if (!dc)
    return;
  // Saved levels hold references of their own, so they are released along with the current state;
  // otherwise their objects would stay counted after the DC is gone.
  for (const DCState& s : dc->saved)
    ReleaseState(s);
  ReleaseState(dc->st);
  if (auto* bm = Lookup<BitmapObj>(dc->st.bitmap, HandleKind::Bitmap); bm && !bm->stock) {
    bm->selectedInto = 0;
    --bm->selected;
  }
  Objects().Remove(h);
}

// The two modes in which a program sets its own extents. In the others SetExt and ScaleExt report
// success and change nothing.
bool UsesExtents(int mode) { return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC; }

// The printer whose capabilities a DC reports: its own, or that of the printer DC a
// memory DC was made compatible with (while that DC lives).
PrinterDevice* PrinterOf(const DC& dc) {
  if (dc.printer)
    return dc.printer.get();
  // The printer DC is remembered by handle and looked up again on each call, so once it has been
  // deleted the answer is null and callers fall back to screen values.
  if (dc.compatible == DCKind::Printer && dc.compatDC)
    if (DC* p = LookupDC(dc.compatDC))
      return p->printer.get();
  return nullptr;
}

// The horizontal resolution serves for both axes: SetMapMode uses this one figure for the x and y
// extents.
int LogPixels(const DC& dc) {
  if (PrinterDevice* p = PrinterOf(dc))
    return p->Caps(LOGPIXELSX);
  return Settings().logPixels;
}

// In MM_ISOTROPIC the viewport extent shrinks so that both axes have the same scale.
void FixIsotropic(DC& dc) {
  DCState& s = dc.st;
  if (s.mapMode != MM_ISOTROPIC)
    return;
  // Compares the scales vex/wex and vey/wey by cross-multiplying, which avoids division. With a
  // window of 100 by 100 and a viewport of 200 by 100, sx is 20000 and sy 10000, so x is the
  // larger scale and vex shrinks to 100 * 100 / 100 = 100.
  long long sx = std::llabs(static_cast<long long>(s.vex)) * std::llabs(static_cast<long long>(s.wey));
  long long sy = std::llabs(static_cast<long long>(s.vey)) * std::llabs(static_cast<long long>(s.wex));
  if (sx > sy) {
    int v = MulDivRound(std::llabs(static_cast<long long>(s.wex)), std::llabs(static_cast<long long>(s.vey)),
                        std::llabs(static_cast<long long>(s.wey)));
    // Keeps the sign, which holds the axis direction, and at least one unit, since a zero extent
    // would make the reverse mapping divide by zero.
    s.vex = (s.vex < 0 ? -1 : 1) * std::max(1, v);
  } else if (sy > sx) {
    int v = MulDivRound(std::llabs(static_cast<long long>(s.wey)), std::llabs(static_cast<long long>(s.vex)),
                        std::llabs(static_cast<long long>(s.wex)));
    s.vey = (s.vey < 0 ? -1 : 1) * std::max(1, v);
  }
}

// Packs x into the low word and y into the high word, limiting each to the 16-bit range instead of
// letting it wrap.
DWORD Pack(int x, int y) { return MAKELONG(static_cast<WORD>(Clamp16(x)), static_cast<WORD>(Clamp16(y))); }

}  // namespace

DC::DC() = default;
DC::~DC() = default;

// Puts the attributes back to their defaults without touching the origin, the visible area or the
// saved levels. The old objects are released before the block is overwritten, because their
// handles are lost after that.
void ResetDCState(HDC h) {
  DC* dc = LookupDC(h);
  if (!dc)
    return;
  ReleaseState(dc->st);
  HBITMAP bitmap = dc->st.bitmap;
  dc->st = DefaultState();
  // The bitmap's count needs no change here, as neither ReleaseState nor RetainState touches it.
  dc->st.bitmap = bitmap;  // a memory DC keeps its bitmap
  RetainState(dc->st);
  dc->dashPos = 0;
}

// The hook is read at each DC creation, so a new factory affects later DCs and leaves existing
// printers alone; passing null brings back the fallback.
void RegisterPrinterDriver(PrinterFactory factory) { ModState().printer = factory; }

// Answers null for a handle that is not a DC; the entry points below test for that before doing
// anything else.
DC* LookupDC(HDC h) { return Objects().Get<DC>(h, HandleKind::DC); }

// Stricter lookup for code that needs pixels: it also refuses a DC marked invalid and one with no
// raster behind it, such as a metafile or information DC.
DC* LookupDrawingDC(HDC h) {
  DC* dc = LookupDC(h);
  if (!dc || dc->invalid)
    return nullptr;
  return Target(*dc) ? dc : nullptr;
}

// Finds the pixels a DC draws on, or null if it has none. Information, recording and metafile DCs
// end in the default case, and much of the clipping code branches on that null.
Raster* Target(DC& dc) {
  switch (dc.kind) {
    case DCKind::Window:
    case DCKind::Screen:
      return &display::ScreenRaster();
    case DCKind::Memory: {
      auto* bm = Lookup<BitmapObj>(dc.st.bitmap, HandleKind::Bitmap);
      if (!bm)
        return nullptr;
      // The raster view is rebuilt inside the DC on every call, so the returned pointer belongs to
      // the DC and follows whichever bitmap is selected now. Fetch it again after selecting
      // another bitmap.
      dc.memoryRaster = bm->AsRaster();
      return &dc.memoryRaster;
    }
    case DCKind::Printer:
      return dc.printer ? dc.printer->Page() : nullptr;
    default:
      return nullptr;
  }
}

// Looks at the selected bitmap for a memory DC and at the device for a printer DC. An information
// DC for a printer answers false, which is why GetNearestColor tests that case itself.
bool TargetIsMono(DC& dc) {
  if (dc.kind == DCKind::Memory) {
    auto* bm = Lookup<BitmapObj>(dc.st.bitmap, HandleKind::Bitmap);
    return bm && bm->mono;
  }
  if (dc.kind == DCKind::Printer)
    return dc.printer && dc.printer->Mono();
  return false;
}

// Answers the clip in raster pixels: the surface, cut by the visible rectangles of a window DC and
// then by the program's own clip. The result is kept in the DC and reused while its inputs are
// equal. The reference points into that memo, so a later call on the same DC may overwrite it;
// copy the region to keep or move it.
const Region& EffectiveClip(DC& dc) {
  static const Region kNone;
  Raster* r = Target(dc);
  if (!r)
    return kNone;
  DC::ClipMemo& m = dc.clipMemo;
  const bool window = dc.kind == DCKind::Window;
  // Every input of the computation below is compared here. Anything new that influences the clip
  // must be added both to this test and to the values stored at the end, or a stale region would
  // be returned. The visible rectangles and the program clip are compared just when they apply.
  if (m.valid && m.hasRaster && m.width == r->width && m.height == r->height && m.orgX == dc.orgX &&
      m.orgY == dc.orgY && m.window == window && (!window || m.visible == dc.visible) &&
      m.hasClip == dc.st.hasClip && (!dc.st.hasClip || m.clip == dc.st.clip))
    return m.result;
  Region clip(IRect{0, 0, r->width, r->height});
  if (window) {
    // The visible rectangles are already in raster pixels, so they are combined without being
    // moved.
    clip = Region::Combine(clip, Region::FromRects(dc.visible), Region::Op::And);
  }
  if (dc.st.hasClip) {
    Region c = dc.st.clip;
    // The program clip is held relative to the DC origin. Moving a copy leaves the stored clip
    // valid when the window is later placed elsewhere.
    c.Offset(dc.orgX, dc.orgY);
    clip = Region::Combine(clip, c, Region::Op::And);
  }
  m.valid = m.hasRaster = true;
  m.width = r->width;
  m.height = r->height;
  m.orgX = dc.orgX;
  m.orgY = dc.orgY;
  m.window = window;
  m.visible = window ? dc.visible : std::vector<IRect>();
  m.hasClip = dc.st.hasClip;
  m.clip = dc.st.hasClip ? dc.st.clip : Region();
  m.result = std::move(clip);
  return m.result;
}

// Answers true when the clip is exactly one rectangle, which may be empty, and places it in out in
// raster pixels. On false, out is not set and the caller has to work with the full region from
// EffectiveClip.
bool EffectiveClipRect(DC& dc, IRect& out) {
  Raster* r = Target(dc);
  if (!r) {
    out = IRect{};
    return true;
  }
  // Without visible rectangles or a program clip the answer is the whole surface, so no region
  // needs to be built.
  if (dc.kind != DCKind::Window && !dc.st.hasClip) {
    out = IRect{0, 0, r->width, r->height};
    return true;
  }
  const Region& clip = EffectiveClip(dc);
  if (clip.Empty()) {
    out = IRect{};
    return true;
  }
  const auto& bands = clip.Bands();
  // One band with two x values is a single left-right span, hence a rectangle; more bands or more
  // edges mean a composite shape.
  if (bands.size() != 1 || bands[0].xs.size() != 2)
    return false;
  out = IRect{bands[0].xs[0], bands[0].top, bands[0].xs[1], bands[0].bottom};
  return true;
}

// Reports a drawn rectangle, in raster pixels, to whoever shows the surface. Memory DCs have
// nobody to tell and fall through.
void TargetChanged(DC& dc, const IRect& r) {
  if (r.Empty())
    return;
  if (dc.kind == DCKind::Window || dc.kind == DCKind::Screen)
    display::ScreenChanged(RECT{Clamp16(r.left), Clamp16(r.top), Clamp16(r.right), Clamp16(r.bottom)});
  else if (dc.kind == DCKind::Printer && dc.printer)
    dc.printer->Changed(r);
}

// Computes a * b / c in 64 bits, rounded to the nearest whole number. A zero divisor gives 0
// instead of a fault, so a mapping with a zero extent collapses to its origin.
int MulDivRound(int64_t a, int64_t b, int64_t c) {
  if (c == 0)
    return 0;
  int64_t n = a * b;
  bool neg = (n < 0) != (c < 0);
  int64_t an = n < 0 ? -n : n, ac = c < 0 ? -c : c;
  // Works on magnitudes and puts the sign back afterwards: 7 * 1 / 2 gives (14 + 2) / 4 = 4, and
  // -7 * 1 / 2 gives -4.
  int64_t q = (2 * an + ac) / (2 * ac);  // nearest, halves away from zero
  q = neg ? -q : q;
  // Limiting to half the int range leaves room for the mapping functions to add an origin without
  // overflowing.
  return static_cast<int>(std::clamp<int64_t>(q, INT_MIN / 2, INT_MAX / 2));
}

// Maps logical to device units without the 16-bit limit of LPtoDP. In MM_TWIPS at 96 pixels per
// inch the extents are 1440 to 96 and 1440 to -96, so with zero origins the point (720, 720)
// becomes (48, -48). The result is relative to the DC origin; orgX and orgY must still be added to
// reach raster pixels.
void LPtoDPWide(const DC& dc, int lx, int ly, int& dx, int& dy) {
  const DCState& s = dc.st;
  dx = MulDivRound(static_cast<int64_t>(lx) - s.wox, s.vex, s.wex) + s.vox;
  dy = MulDivRound(static_cast<int64_t>(ly) - s.woy, s.vey, s.wey) + s.voy;
}

// Same formula with window and viewport exchanged. Because of rounding a round trip need not
// return the starting value: at 1440 to 96, logical 7 maps to device 0 and comes back as 0.
void DPtoLPWide(const DC& dc, int dx, int dy, int& lx, int& ly) {
  const DCState& s = dc.st;
  lx = MulDivRound(static_cast<int64_t>(dx) - s.vox, s.wex, s.vex) + s.wox;
  ly = MulDivRound(static_cast<int64_t>(dy) - s.voy, s.wey, s.vey) + s.woy;
}

// Scales a length, not a position, so the origins play no part and the sign of a flipped axis is
// dropped. Small lengths can round to 0, which callers needing a visible width must allow for.
int ScaleLengthX(const DC& dc, int logical) {
  return std::abs(MulDivRound(logical, dc.st.vex, dc.st.wex));
}
int ScaleLengthY(const DC& dc, int logical) {
  return std::abs(MulDivRound(logical, dc.st.vey, dc.st.wey));
}
int UnscaleLengthY(const DC& dc, int device) {
  return std::abs(MulDivRound(device, dc.st.wey, dc.st.vey));
}

// Maps two opposite corners and sorts them, since a negative extent swaps top and bottom. The
// result has left <= right and top <= bottom whatever the mapping.
IRect MapRect(const DC& dc, int l, int t, int r, int b) {
  int x0, y0, x1, y1;
  LPtoDPWide(dc, l, t, x0, y0);
  LPtoDPWide(dc, r, b, x1, y1);
  return IRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// Turns a colour reference into the 0xRRGGBB pixel to draw with. A high byte of 1 selects a
// palette entry by the low word; other values are treated as plain RGB with the high byte ignored.
// Reduction to black and white comes last, so it applies to both kinds.
uint32_t ResolveColor(DC& dc, COLORREF c) {
  uint32_t pixel;
  uint32_t flag = c >> 24;
  if (flag == 1) {
    auto* pal = Lookup<PaletteObj>(dc.st.palette, HandleKind::Palette);
    const auto& e = pal ? pal->entries : SystemPalette();
    WORD i = static_cast<WORD>(c & 0xFFFF);
    // An index past the end of the palette falls back to entry 0.
    const PALETTEENTRY& p = i < e.size() ? e[i] : e[0];
    pixel = (static_cast<uint32_t>(p.peRed) << 16) | (p.peGreen << 8) | p.peBlue;
  } else {
    pixel = PixelFromRef(c & 0xFFFFFF);
    if (Settings().paletteDevice && (dc.kind == DCKind::Window || dc.kind == DCKind::Screen)) {
      // A palette display shows the nearest colour of the system palette or the DC's palette.
      std::vector<uint32_t> cand;
      for (const PALETTEENTRY& p : SystemPalette())
        cand.push_back((static_cast<uint32_t>(p.peRed) << 16) | (p.peGreen << 8) | p.peBlue);
      // The system colours are already in the list, so a stock palette adds none; only a palette
      // of the program's own widens the choice.
      if (auto* pal = Lookup<PaletteObj>(dc.st.palette, HandleKind::Palette); pal && !pal->stock)
        for (const PALETTEENTRY& p : pal->entries)
          cand.push_back((static_cast<uint32_t>(p.peRed) << 16) | (p.peGreen << 8) | p.peBlue);
      pixel = cand[NearestIndex(cand, pixel)];
    }
  }
  return TargetIsMono(dc) ? MonoOf(pixel) : pixel;
}

// Describes the attributes as one line of text for the trace. Output beyond the 256-byte buffer is
// cut off by snprintf, so keep the buffer in step with the format if fields are added.
std::string StateText(const DC& dc) {
  const DCState& s = dc.st;
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "pen=%u brush=%u font=%u rop2=%d bk=%06X/%s text=%06X map=%d wo=%d,%d we=%d,%d vo=%d,%d ve=%d,%d clip=%s",
                s.pen, s.brush, s.font, s.rop2, s.bkColor & 0xFFFFFF, s.bkMode == OPAQUE ? "opaque" : "transparent",
                s.textColor & 0xFFFFFF, s.mapMode, s.wox, s.woy, s.wex, s.wey, s.vox, s.voy, s.vex, s.vey,
                s.hasClip ? "yes" : "no");
  return buf;
}

// Joins values in decimal with commas, so {10, -20} becomes "10,-20". Handles appear as plain
// numbers too.
std::string Args(std::initializer_list<long long> v) {
  std::string s;
  for (long long x : v) {
    if (!s.empty())
      s += ",";
    s += std::to_string(x);
  }
  return s;
}

// The two logs grow together, so entry i of traceState belongs to entry i of traceLog. The calls
// in this file trace before they change anything, so the text shows the state the call found, not
// the one it left.
void TraceCall(DC& dc, const std::string& call) {
  if (dc.kind != DCKind::Recording && !dc.trace)
    return;
  dc.traceLog.push_back(call);
  dc.traceState.push_back(StateText(dc));
}

bool IsMetaFileDC(HDC h) {
  DC* dc = LookupDC(h);
  return dc && dc->kind == DCKind::MetaFile;
}

// Creates the printer slot's DC (driver registered by the print part, or the test printer).
std::unique_ptr<PrinterDevice> MakeFakePrinter(bool infoOnly);  // test_gdi.cpp

// Chooses between screen and printer by name. The driver name is compared without regard to case;
// the device name counts only if the driver name is empty, and must match exactly. With info set,
// the DC gets kind Info and therefore no raster, while compatible still tells which device it
// describes.
HDC MakeDeviceDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init, bool info) {
  std::string drv = driver ? driver : "";
  std::string upper = drv;
  for (char& ch : upper)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (upper == "DISPLAY" || (drv.empty() && device && std::string(device) == "DISPLAY")) {
    auto dc = std::make_unique<DC>();
    dc->compatible = DCKind::Screen;
    return NewDC(info ? DCKind::Info : DCKind::Screen, std::move(dc));
  }
  std::unique_ptr<PrinterDevice> p;
  if (ModState().printer)
    p = ModState().printer(driver, device, output, init, info);
  // A missing factory and one that answers null both lead here; if the fallback gives nothing
  // either, creation fails with 0.
  if (!p)
    p = MakeFakePrinter(info);
  if (!p)
    return 0;
  auto dc = std::make_unique<DC>();
  dc->printer = std::move(p);
  dc->compatible = DCKind::Printer;
  return NewDC(info ? DCKind::Info : DCKind::Printer, std::move(dc));
}

// A DC without pixels whose purpose is the trace: TraceCall logs for this kind even when the trace
// flag is off.
HDC NewRecordingDC() {
  auto dc = std::make_unique<DC>();
  return NewDC(DCKind::Recording, std::move(dc));
}

// The DC becomes the owner of the recorder, so the recorder lives until the DC is freed or
// something takes it out.
HDC NewMetaFileDC(std::unique_ptr<MetaRecorder> rec) {
  auto dc = std::make_unique<DC>();
  dc->meta = std::move(rec);
  return NewDC(DCKind::MetaFile, std::move(dc));
}

// Frees a DC of whatever kind, without the window and metafile handling of DeleteDC.
void DeleteDCObject(HDC h) { FreeDC(h); }

// ---- window_dc.h -------------------------------------------------------------------

HDC CreateScreenDC(POINT origin, const std::vector<RECT>& clip) {
  auto dc = std::make_unique<DC>();
  dc->orgX = origin.x;
  dc->orgY = origin.y;
  for (const RECT& r : clip)
    dc->visible.push_back(IRect{r.left, r.top, r.right, r.bottom});
  return NewDC(DCKind::Window, std::move(dc));
}

// Moves an existing window DC while keeping its attributes and program clip. No cache has to be
// cleared, since EffectiveClip compares the origin and the visible rectangles and recomputes when
// they differ.
bool UpdateScreenDC(HDC h, POINT origin, const std::vector<RECT>& clip) {
  DC* dc = LookupDC(h);
  if (!dc || dc->kind != DCKind::Window)
    return false;
  dc->orgX = origin.x;
  dc->orgY = origin.y;
  dc->visible.clear();
  for (const RECT& r : clip)
    dc->visible.push_back(IRect{r.left, r.top, r.right, r.bottom});
  return true;
}

// The counterpart of CreateScreenDC. Window DCs have to be freed here because DeleteDC refuses
// them.
bool DeleteScreenDC(HDC h) {
  DC* dc = LookupDC(h);
  if (!dc || dc->kind != DCKind::Window)
    return false;
  FreeDC(h);
  return true;
}

// Lists the region's rectangles, with coordinates limited to 16 bits. For a bad handle out is left
// untouched, as it is cleared only after the lookup succeeds.
bool RegionRects(HRGN rgn, std::vector<RECT>& out) {
  auto* r = Lookup<RegionObj>(rgn, HandleKind::Region);
  if (!r)
    return false;
  out.clear();
  for (const IRect& x : r->rgn.Rects())
    out.push_back(RECT{Clamp16(x.left), Clamp16(x.top), Clamp16(x.right), Clamp16(x.bottom)});
  return true;
}

HRGN CreateRegionFromRects(const std::vector<RECT>& rects) {
  auto r = std::make_unique<RegionObj>();
  std::vector<IRect> v;
  for (const RECT& x : rects)
    v.push_back(IRect{x.left, x.top, x.right, x.bottom});
  r->rgn = Region::FromRects(v);
  return Objects().Add(HandleKind::Region, std::move(r));
}

// Replaces the contents under the same handle, so holders of the handle see the new shape.
bool SetRegionRects(HRGN rgn, const std::vector<RECT>& rects) {
  auto* r = Lookup<RegionObj>(rgn, HandleKind::Region);
  if (!r)
    return false;
  std::vector<IRect> v;
  for (const RECT& x : rects)
    v.push_back(IRect{x.left, x.top, x.right, x.bottom});
  r->rgn = Region::FromRects(v);
  return true;
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

namespace {

// Records a state call on a metafile DC; answers whether the DC was one.
bool Rec(HDC h, uint16_t fn, std::vector<uint16_t> params) { return MetaRecord(h, fn, params); }
// Keeps the low 16 bits, the size of a metafile parameter: -1 becomes 0xFFFF, and 40000 becomes
// 0x9C40, which reads back as a negative number.
uint16_t W(int v) { return static_cast<uint16_t>(static_cast<int16_t>(v)); }
uint16_t Lo(DWORD v) { return static_cast<uint16_t>(v & 0xFFFF); }
uint16_t Hi(DWORD v) { return static_cast<uint16_t>(v >> 16); }

// Takes the arguments as a callable, so the text is built only if the DC is being traced and
// ordinary drawing pays for no strings.
template <class F>
void Trace(DC& dc, const char* name, F args) {
  if (dc.kind == DCKind::Recording || dc.trace)
    TraceCall(dc, std::string(name) + "(" + args() + ")");
}

}  // namespace

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init) {
  return MakeDeviceDC(driver, device, output, init, false);
}

HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init) {
  return MakeDeviceDC(driver, device, output, init, true);
}

// Reduces the source to the device it stands for: a memory or information DC passes on its own
// compatible kind, a window counts as the screen, and a null handle means the screen.
HDC CreateCompatibleDC(HDC h) {
  DCKind compat = DCKind::Screen;
  if (h) {
    DC* other = LookupDC(h);
    if (!other)
      return 0;
    compat = other->kind == DCKind::Memory ? other->compatible : other->kind;
    if (compat == DCKind::Info)
      compat = other->compatible;
    if (compat == DCKind::Window)
      compat = DCKind::Screen;
  }
  auto dc = std::make_unique<DC>();
  dc->compatible = compat;
  if (compat == DCKind::Printer) {
    DC* other = LookupDC(h);
    // Points directly at the DC that owns the printer, even if the source is itself a memory DC,
    // so PrinterOf needs a single lookup however long the chain was.
    dc->compatDC = other->printer ? h : other->compatDC;
  }
  HDC hdc = NewDC(DCKind::Memory, std::move(dc));
  // Has to follow NewDC, which resets the state block. A new memory DC thus has a bitmap to draw
  // on before the program selects one.
  if (hdc)
    LookupDC(hdc)->st.bitmap = StockBitmap();
  return hdc;
}

BOOL DeleteDC(HDC h) {
  DC* dc = LookupDC(h);
  if (!dc)
    return FALSE;
  // A window DC is lent out and returned through ReleaseDC, so deleting it is reported as a misuse
  // and refused.
  if (dc->kind == DCKind::Window) {
    ContractNote("DeleteDC of a window DC (use ReleaseDC)");
    return FALSE;
  }
  // Must come before FreeDC, which destroys the DC together with the recorder it owns.
  if (dc->kind == DCKind::MetaFile)
    MetaDeleteDC(*dc);
  FreeDC(h);
  return TRUE;
}

// Pushes a copy of the state and answers the new depth, which is the level to hand to RestoreDC:
// the first save answers 1, the second 2. Zero means the handle was bad.
int SaveDC(HDC h) {
  DC* dc = LookupDC(h);
  if (!dc)
    return 0;
  Trace(*dc, "SaveDC", [] { return std::string(); });
  Rec(h, META_SAVEDC, {});
  dc->saved.push_back(dc->st);
  // The copy counts as one more holder, so an object stays alive while a saved level refers to it
  // even if another is selected in the meantime.
  RetainState(dc->st);
  if (auto* bm = Lookup<BitmapObj>(dc->st.bitmap, HandleKind::Bitmap); bm && !bm->stock)
    ++bm->selected;
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int level) {
  DC* dc = LookupDC(h);
  if (!dc)
    return FALSE;
  Trace(*dc, "RestoreDC", [&] { return Args({level}); });
  // a metafile DC records the call and keeps its own state in step; a level counted
  // from the bottom is recorded counted back from the top, so the picture restores the
  // same state whatever depth the DC it is played into has
  int n = static_cast<int>(dc->saved.size());
  // With three saved levels, level 1 is recorded as 1 - 3 - 1 = -3 and level 3 as -1. Levels that
  // are negative or out of range are recorded unchanged.
  const int recorded = level > 0 && level <= n ? level - n - 1 : level;
  bool meta = Rec(h, META_RESTOREDC, {W(recorded)});
  // Turns a level relative to the top into an absolute one: with three saved, -1 becomes 3, the
  // latest, and -3 becomes 1.
  if (level < 0)
    level = n + 1 + level;
  // A level that does not exist leaves the state alone. On a metafile DC the call still succeeds,
  // because it has been recorded.
  if (level < 1 || level > n)
    return meta ? TRUE : FALSE;
  while (static_cast<int>(dc->saved.size()) >= level) {
    DCState s = std::move(dc->saved.back());
    dc->saved.pop_back();
    auto* cur = Lookup<BitmapObj>(dc->st.bitmap, HandleKind::Bitmap);
    auto* old = Lookup<BitmapObj>(s.bitmap, HandleKind::Bitmap);
    // The size is taken after the pop, so adding one gives the number of the level just removed.
    // Levels above the requested one are merely dropped; this branch handles the one that is to
    // become current.
    if (static_cast<int>(dc->saved.size()) + 1 == level) {
      ReleaseState(dc->st);
      if (cur && !cur->stock) {
        --cur->selected;
        cur->selectedInto = cur->selected > 0 ? h : 0;
      }
      if (old && !old->stock)
        old->selectedInto = h;
      // The saved state's references move over with it, so no Retain follows; adding one would
      // leave the objects counted twice.
      dc->st = std::move(s);
      break;
    }
    ReleaseState(s);
    if (old && !old->stock)
      --old->selected;
  }
  return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
  DC* dc = LookupDC(h);
  if (!dc)
    return 0;
  // Memory and information DCs report the device they were made for. If that was a printer whose
  // DC is gone, PrinterOf answers null and the screen values below are used.
  DCKind kind = dc->kind;
  if (kind == DCKind::Memory || kind == DCKind::Info)
    kind = dc->compatible;
  if (PrinterDevice* p = kind == DCKind::Printer ? PrinterOf(*dc) : nullptr) {
    // Colour depth belongs to the selected bitmap, not to the printer, so a monochrome bitmap
    // overrides these two answers.
    if (dc->kind == DCKind::Memory && TargetIsMono(*dc) && (index == BITSPIXEL || index == NUMCOLORS))
      return index == BITSPIXEL ? 1 : 2;
    return p->Caps(index);
  }
  Raster& screen = display::ScreenRaster();
  bool pal = Settings().paletteDevice;
  int lp = Settings().logPixels;
  switch (index) {
    case DRIVERVERSION: return 0x300;
    case TECHNOLOGY: return dc->kind == DCKind::MetaFile ? DT_METAFILE : DT_RASDISPLAY;
    // Width in millimetres at 25.4 mm per inch, with both sides multiplied by 10 to stay in whole
    // numbers: 1024 pixels at 96 per inch give 1024 * 254 / 960 = 271.
    case HORZSIZE: return MulDivRound(screen.width, 254, lp * 10);
    case VERTSIZE: return MulDivRound(screen.height, 254, lp * 10);
    case HORZRES: return screen.width;
    case VERTRES: return screen.height;
    case BITSPIXEL:
      if (dc->kind == DCKind::Memory && TargetIsMono(*dc))
        return 1;
      return pal ? 8 : 32;
    case PLANES: return 1;
    case NUMBRUSHES: return -1;
    case NUMPENS: return -1;
    case NUMMARKERS: return 0;
    case NUMFONTS: return 0;
    case NUMCOLORS:
      if (dc->kind == DCKind::Memory && TargetIsMono(*dc))
        return 2;
      return pal ? 20 : 256;
    case PDEVICESIZE: return 0;
    case CURVECAPS: return 0x01BF;
    case LINECAPS: return 0x00B2;
    case POLYGONALCAPS: return 0x00BF;
    case TEXTCAPS: return 0x1FFF;
    case CLIPCAPS: return CP_RECTANGLE;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT |
             RC_STRETCHBLT | RC_FLOODFILL | RC_STRETCHDIB | (pal ? RC_PALETTE : 0);
    case ASPECTX: return 36;
    case ASPECTY: return 36;
    // Diagonal of a 36 by 36 pixel: 36 * 1.414 is about 51.
    case ASPECTXY: return 51;
    case LOGPIXELSX: return lp;
    case LOGPIXELSY: return lp;
    case SIZEPALETTE: return pal ? 256 : 0;
    case NUMRESERVED: return pal ? 20 : 0;
    case COLORRES: return pal ? 18 : 24;
    default: return 0;
  }
}

// Answers the origin with x in the low word. A bad handle gives 0, which cannot be told from an
// origin at (0, 0).
DWORD GetDCOrg(HDC h) {
  DC* dc = LookupDC(h);
  return dc ? MAKELONG(static_cast<WORD>(dc->orgX), static_cast<WORD>(dc->orgY)) : 0;
}

// Puts an object into the slot for its kind and answers the handle it replaces, or 0 on failure.
// Palettes are not accepted here and go through SelectPalette.
HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  DC* dc = LookupDC(h);
  if (!dc)
    return 0;
  HandleKind kind = Objects().KindOf(obj);
  // For a region the answer is the clip type, not a previous handle, so it must not be selected
  // back.
  if (kind == HandleKind::Region)
    return static_cast<HGDIOBJ>(SelectClipRgn(h, obj));
  HGDIOBJ* slot = nullptr;
  switch (kind) {
    case HandleKind::Pen: slot = &dc->st.pen; break;
    case HandleKind::Brush: slot = &dc->st.brush; break;
    case HandleKind::Font: slot = &dc->st.font; break;
    case HandleKind::Bitmap: slot = &dc->st.bitmap; break;
    default: return 0;
  }
  Trace(*dc, "SelectObject", [&] { return Args({obj}); });
  if (dc->kind == DCKind::MetaFile) {
    if (kind == HandleKind::Bitmap)
      return 0;
    // Recording comes first, so if it fails the slot and the counts are still as they were.
    if (!MetaSelectObject(h, obj))
      return 0;
    // The object replaced is answered, as on any DC, so code that puts the old
    // object back records that selection too.
    HGDIOBJ prev = *slot;
    Release(prev);
    *slot = obj;
    Retain(obj);
    return prev;
  }
  HGDIOBJ prev = *slot;
  if (kind == HandleKind::Bitmap) {
    // Other kinds draw on a surface that cannot be exchanged, so a bitmap is refused there.
    if (dc->kind != DCKind::Memory)
      return 0;
    auto* bm = Lookup<BitmapObj>(obj, kind);
    if (!bm->stock && bm->selectedInto && bm->selectedInto != h)
      return 0;  // a bitmap lives in one memory DC at a time
    auto* old = Lookup<BitmapObj>(prev, kind);
    // The old bitmap is let go before the new one is taken. Reselecting the same bitmap therefore
    // works: its count drops from 1 to 0, the binding is cleared, and both are set again below.
    if (old && !old->stock) {
      --old->selected;
      // A saved level may still hold the old bitmap; its count then stays above zero and it
      // remains bound to this DC, so no other DC can take it.
      if (old->selected <= 0)
        old->selectedInto = 0;
    }
    if (!bm->stock) {
      ++bm->selected;
      bm->selectedInto = h;
    }
    *slot = obj;
    return prev;
  }
  Release(prev);
  *slot = obj;
  Retain(obj);
  if (kind == HandleKind::Brush) {
    // The brush origin takes effect on selection: SetBrushOrg stores a pending value, and
    // selecting a brush copies it into the real origin.
    dc->st.realOrgX = dc->st.brushOrgX;
    dc->st.realOrgY = dc->st.brushOrgY;
  }
  return prev;
}

DWORD SetBrushOrg(HDC h, int x, int y) {
  DC* dc = LookupDC(h);
  if (!dc)
    return 0;
  DWORD prev = Pack(dc->st.brushOrgX, dc->st.brushOrgY);
  dc->st.brushOrgX = x;
  dc->st.brushOrgY = y;
  return prev;
}

DWORD GetBrushOrg(HDC h) {
  DC* dc = LookupDC(h);
  return dc ? Pack(dc->st.brushOrgX, dc->st.brushOrgY) : 0;
}

// Generates a setter for one integer attribute. The check sees the new value as v and rejects it
// before anything is traced, recorded or stored. The previous value is answered, and 0 stands for
// failure. The result of Rec is ignored so that a metafile DC updates its own copy too and the
// matching getter stays correct.
#define DC_SETTER(Name, field, fn, check)                          \
  int Name(HDC h, int v) {                                         \
    DC* dc = LookupDC(h);                                          \
    if (!dc || !(check))                                           \
      return 0;                                                    \
    Trace(*dc, #Name, [&] { return Args({v}); });                  \
    Rec(h, fn, {W(v)});                                            \
    int prev = dc->st.field;                                       \
    dc->st.field = v;                                              \
    return prev;                                                   \
  }

DC_SETTER(SetBkMode, bkMode, META_SETBKMODE, v == TRANSPARENT || v == OPAQUE)
DC_SETTER(SetROP2, rop2, META_SETROP2, v >= R2_BLACK && v <= R2_WHITE)
DC_SETTER(SetPolyFillMode, polyFillMode, META_SETPOLYFILLMODE, v == ALTERNATE || v == WINDING)
DC_SETTER(SetStretchBltMode, stretchMode, META_SETSTRETCHBLTMODE, v >= BLACKONWHITE && v <= COLORONCOLOR)

int GetBkMode(HDC h) { DC* dc = LookupDC(h); return dc ? dc->st.bkMode : 0; }
int GetROP2(HDC h) { DC* dc = LookupDC(h); return dc ? dc->st.rop2 : 0; }
int GetPolyFillMode(HDC h) { DC* dc = LookupDC(h); return dc ? dc->st.polyFillMode : 0; }
int GetStretchBltMode(HDC h) { DC* dc = LookupDC(h); return dc ? dc->st.stretchMode : 0; }

COLORREF SetTextColor(HDC h, COLORREF c) {
  DC* dc = LookupDC(h);
  // Zero is a valid colour, black, so failure needs a value outside the RGB range.
  if (!dc)
    return 0x80000000u;
  Trace(*dc, "SetTextColor", [&] { return Args({static_cast<long long>(c)}); });
  Rec(h, META_SETTEXTCOLOR, {Lo(c), Hi(c)});
  COLORREF prev = dc->st.textColor;
  // Stored as given, including the high byte; ResolveColor interprets it later, so a palette
  // reference follows the palette selected at that time.
  dc->st.textColor = c;
  return prev;
}
COLORREF GetTextColor(HDC h) { DC* dc = LookupDC(h); return dc ? dc->st.textColor : 0; }

COLORREF SetBkColor(HDC h, COLORREF c) {
  DC* dc = LookupDC(h);
  if (!dc)
    return 0x80000000u;
  Trace(*dc, "SetBkColor", [&] { return Args({static_cast<long long>(c)}); });
  Rec(h, META_SETBKCOLOR, {Lo(c), Hi(c)});
  COLORREF prev = dc->st.bkColor;
  dc->st.bkColor = c;
  return prev;
}
COLORREF GetBkColor(HDC h) { DC* dc = LookupDC(h); return dc ? dc->st.bkColor : 0; }

COLORREF GetNearestColor(HDC h, COLORREF c) {
  DC* dc = LookupDC(h);
  if (!dc)
    return 0x80000000u;
  // An information DC has no target for ResolveColor to examine, so a monochrome printer is
  // handled here for both kinds.
  if (dc->kind == DCKind::Printer || (dc->kind == DCKind::Info && dc->compatible == DCKind::Printer)) {
    if (dc->printer && dc->printer->Mono())
      return RefFromPixel(MonoOf(PixelFromRef(c & 0xFFFFFF)));
  }
  return RefFromPixel(ResolveColor(*dc, c));
}

// ---- Mapping -----------------------------------------------------------------------

int SetMapMode(HDC h, int mode) {
  DC* dc = LookupDC(h);
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC)
    return 0;
  Trace(*dc, "SetMapMode", [&] { return Args({mode}); });
  Rec(h, META_SETMAPMODE, {W(mode)});
  int prev = dc->st.mapMode;
  DCState& s = dc->st;
  int lp = LogPixels(*dc);
  // Logical units per inch of the fixed modes; y runs up in all of them.
  int perInch = 0;
  switch (mode) {
    case MM_LOMETRIC: perInch = 254; break;
    case MM_HIMETRIC: perInch = 2540; break;
    case MM_LOENGLISH: perInch = 100; break;
    case MM_HIENGLISH: perInch = 1000; break;
    case MM_TWIPS: perInch = 1440; break;
    case MM_ISOTROPIC:
      if (!UsesExtents(prev))
        perInch = 254;  // isotropic starts from the metric scale
      break;
    default: break;
  }
  s.mapMode = mode;
  if (mode == MM_TEXT) {
    s.wex = s.wey = s.vex = s.vey = 1;
  } else if (perInch) {
    s.wex = s.wey = perInch;
    s.vex = lp;
    s.vey = -lp;
  }
  return prev;
}

int GetMapMode(HDC h) { DC* dc = LookupDC(h); return dc ? dc->st.mapMode : 0; }

namespace {

// Shared body of the window and viewport origin setters; viewport chooses the pair of fields.
bool SetOrg(HDC h, bool viewport, int x, int y, POINT* prev, uint16_t fn) {
  DC* dc = LookupDC(h);
  if (!dc)
    return false;
  Trace(*dc, viewport ? "SetViewportOrg" : "SetWindowOrg", [&] { return Args({x, y}); });
  // Metafile records hold their parameters in reverse order, so y goes before x.
  Rec(h, fn, {W(y), W(x)});
  // References to the chosen pair let the rest serve both cases. The old values must be handed out
  // through prev before the assignment overwrites them.
  int& ox = viewport ? dc->st.vox : dc->st.wox;
  int& oy = viewport ? dc->st.voy : dc->st.woy;
  if (prev)
    *prev = POINT{Clamp16(ox), Clamp16(oy)};
  // Keeps the low 16 bits, so a value outside that range wraps, unlike the clamped values handed
  // back through prev.
  ox = static_cast<int16_t>(x);
  oy = static_cast<int16_t>(y);
  return true;
}

bool SetExt(HDC h, bool viewport, int x, int y, SIZE* prev, uint16_t fn) {
  DC* dc = LookupDC(h);
  if (!dc)
    return false;
  Trace(*dc, viewport ? "SetViewportExt" : "SetWindowExt", [&] { return Args({x, y}); });
  // A metafile DC records the call and keeps the mapping too, so text it lays out
  // (DrawText) is measured as on a screen DC under the same mapping.
  const bool recorded = Rec(h, fn, {W(y), W(x)});
  int& ex = viewport ? dc->st.vex : dc->st.wex;
  int& ey = viewport ? dc->st.vey : dc->st.wey;
  if (prev)
    *prev = SIZE{Clamp16(ex), Clamp16(ey)};
  // A zero extent is not stored, since it would be a divisor in the mapping. The call fails on an
  // ordinary DC but succeeds on a metafile DC, where it has already been recorded.
  if (x == 0 || y == 0)
    return recorded;
  if (!UsesExtents(dc->st.mapMode))
    return true;  // ignored in MM_TEXT and the fixed modes
  ex = static_cast<int16_t>(x);
  ey = static_cast<int16_t>(y);
  if (!viewport && dc->st.mapMode == MM_ISOTROPIC) {
    // a new window extent rescales the viewport from its full requested size
  }
  // Runs after both values are in, because it compares the two axes; outside MM_ISOTROPIC it does
  // nothing.
  FixIsotropic(*dc);
  return true;
}

bool OffsetOrg(HDC h, bool viewport, int x, int y, POINT* prev, uint16_t fn) {
  DC* dc = LookupDC(h);
  if (!dc)
    return false;
  Trace(*dc, viewport ? "OffsetViewportOrg" : "OffsetWindowOrg", [&] { return Args({x, y}); });
  Rec(h, fn, {W(y), W(x)});
  int& ox = viewport ? dc->st.vox : dc->st.wox;
  int& oy = viewport ? dc->st.voy : dc->st.woy;
  if (prev)
    *prev = POINT{Clamp16(ox), Clamp16(oy)};
  // The sum wraps at 16 bits: 32767 moved by 1 becomes -32768.
  ox = static_cast<int16_t>(ox + x);
  oy = static_cast<int16_t>(oy + y);
  return true;
}

// Multiplies the extents by xn/xd and yn/yd. Unlike SetExt it tests the mode first, so in a fixed
// mode even a zero divisor reports success.
bool ScaleExt(HDC h, bool viewport, int xn, int xd, int yn, int yd, SIZE* prev, uint16_t fn) {
  DC* dc = LookupDC(h);
  if (!dc)
    return false;
  Trace(*dc, viewport ? "ScaleViewportExt" : "ScaleWindowExt", [&] { return Args({xn, xd, yn, yd}); });
  const bool recorded = Rec(h, fn, {W(yd), W(yn), W(xd), W(xn)});
  int& ex = viewport ? dc->st.vex : dc->st.wex;
  int& ey = viewport ? dc->st.vey : dc->st.wey;
  if (prev)
    *prev = SIZE{Clamp16(ex), Clamp16(ey)};
  if (!UsesExtents(dc->st.mapMode))
    return true;
  if (xd == 0 || yd == 0)
    return recorded;
  int nx = MulDivRound(ex, xn, xd), ny = MulDivRound(ey, yn, yd);
  // A small extent can round away: 1 * 1 / 3 gives 0. Such a result is refused for both axes, so
  // the mapping never keeps a half-applied scale.
  if (nx == 0 || ny == 0)
    return recorded;
  ex = static_cast<int16_t>(nx);
  ey = static_cast<int16_t>(ny);
  FixIsotropic(*dc);
  return true;
}

// Failure packs to 0, the same value as a genuine (0, 0); callers that must tell them apart should
// use the Ex forms.
DWORD PackPoint(bool ok, POINT p) { return ok ? MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)) : 0; }
DWORD PackSize(bool ok, SIZE s) { return ok ? MAKELONG(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy)) : 0; }

}  // namespace

// The Ex forms differ in the viewport flag and the record number passed on; the two must agree, or
// the picture would replay a different call from the one made.
BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* prev) { return SetOrg(h, false, x, y, prev, META_SETWINDOWORG); }
BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* prev) { return SetOrg(h, true, x, y, prev, META_SETVIEWPORTORG); }
BOOL SetWindowExtEx(HDC h, int x, int y, SIZE* prev) { return SetExt(h, false, x, y, prev, META_SETWINDOWEXT); }
BOOL SetViewportExtEx(HDC h, int x, int y, SIZE* prev) { return SetExt(h, true, x, y, prev, META_SETVIEWPORTEXT); }
BOOL OffsetWindowOrgEx(HDC h, int x, int y, POINT* prev) { return OffsetOrg(h, false, x, y, prev, META_OFFSETWINDOWORG); }
BOOL OffsetViewportOrgEx(HDC h, int x, int y, POINT* prev) { return OffsetOrg(h, true, x, y, prev, META_OFFSETVIEWPORTORG); }
BOOL ScaleWindowExtEx(HDC h, int xn, int xd, int yn, int yd, SIZE* prev) {
  return ScaleExt(h, false, xn, xd, yn, yd, prev, META_SCALEWINDOWEXT);
}
BOOL ScaleViewportExtEx(HDC h, int xn, int xd, int yn, int yd, SIZE* prev) {
  return ScaleExt(h, true, xn, xd, yn, yd, prev, META_SCALEVIEWPORTEXT);
}

// The packed forms call the Ex forms with a local variable for the previous value and return it as
// two words, x or width in the low one.
DWORD SetWindowOrg(HDC h, int x, int y) { POINT p{}; bool ok = SetWindowOrgEx(h, x, y, &p); return PackPoint(ok, p); }
DWORD SetViewportOrg(HDC h, int x, int y) { POINT p{}; bool ok = SetViewportOrgEx(h, x, y, &p); return PackPoint(ok, p); }
DWORD SetWindowExt(HDC h, int x, int y) { SIZE s{}; bool ok = SetWindowExtEx(h, x, y, &s); return PackSize(ok, s); }
DWORD SetViewportExt(HDC h, int x, int y) { SIZE s{}; bool ok = SetViewportExtEx(h, x, y, &s); return PackSize(ok, s); }
DWORD OffsetWindowOrg(HDC h, int x, int y) { POINT p{}; bool ok = OffsetWindowOrgEx(h, x, y, &p); return PackPoint(ok, p); }
DWORD OffsetViewportOrg(HDC h, int x, int y) { POINT p{}; bool ok = OffsetViewportOrgEx(h, x, y, &p); return PackPoint(ok, p); }
DWORD ScaleWindowExt(HDC h, int xn, int xd, int yn, int yd) {
  SIZE s{}; bool ok = ScaleWindowExtEx(h, xn, xd, yn, yd, &s); return PackSize(ok, s);
}
DWORD ScaleViewportExt(HDC h, int xn, int xd, int yn, int yd) {
  SIZE s{}; bool ok = ScaleViewportExtEx(h, xn, xd, yn, yd, &s); return PackSize(ok, s);
}

// Reads back the stored values, limited to 16 bits. A null output pointer is a failure and nothing
// is written.
BOOL GetWindowOrgEx(HDC h, POINT* p) {
  DC* dc = LookupDC(h);
  if (!dc || !p) return FALSE;
  *p = POINT{Clamp16(dc->st.wox), Clamp16(dc->st.woy)};
  return TRUE;
}
BOOL GetViewportOrgEx(HDC h, POINT* p) {
  DC* dc = LookupDC(h);
  if (!dc || !p) return FALSE;
  *p = POINT{Clamp16(dc->st.vox), Clamp16(dc->st.voy)};
  return TRUE;
}
BOOL GetWindowExtEx(HDC h, SIZE* s) {
  DC* dc = LookupDC(h);
  if (!dc || !s) return FALSE;
  *s = SIZE{Clamp16(dc->st.wex), Clamp16(dc->st.wey)};
  return TRUE;
}
BOOL GetViewportExtEx(HDC h, SIZE* s) {
  DC* dc = LookupDC(h);
  if (!dc || !s) return FALSE;
  *s = SIZE{Clamp16(dc->st.vex), Clamp16(dc->st.vey)};
  return TRUE;
}
DWORD GetWindowOrg(HDC h) { POINT p{}; return PackPoint(GetWindowOrgEx(h, &p), p); }
DWORD GetViewportOrg(HDC h) { POINT p{}; return PackPoint(GetViewportOrgEx(h, &p), p); }
DWORD GetWindowExt(HDC h) { SIZE s{}; return PackSize(GetWindowExtEx(h, &s), s); }
DWORD GetViewportExt(HDC h) { SIZE s{}; return PackSize(GetViewportExtEx(h, &s), s); }

// Converts the points in place and limits the results to 16 bits. A null array is accepted with a
// count of 0. Results are relative to the DC origin, and a metafile DC is refused because its
// final mapping is not known until it is played.
BOOL LPtoDP(HDC h, POINT* pts, int count) {
  DC* dc = LookupDC(h);
  if (!dc || dc->kind == DCKind::MetaFile || (!pts && count > 0) || count < 0)
    return FALSE;
  for (int i = 0; i < count; ++i) {
    int x, y;
    LPtoDPWide(*dc, pts[i].x, pts[i].y, x, y);
    pts[i] = POINT{Clamp16(x), Clamp16(y)};
  }
  return TRUE;
}

BOOL DPtoLP(HDC h, POINT* pts, int count) {
  DC* dc = LookupDC(h);
  if (!dc || dc->kind == DCKind::MetaFile || (!pts && count > 0) || count < 0)
    return FALSE;
  for (int i = 0; i < count; ++i) {
    int x, y;
    DPtoLPWide(*dc, pts[i].x, pts[i].y, x, y);
    pts[i] = POINT{Clamp16(x), Clamp16(y)};
  }
  return TRUE;
}

// ---- Clipping --------------------------------------------------------------------------

namespace {

// The program clip, or (when none) the whole device surface, in device units.
Region CurrentClip(DC& dc) {
  if (dc.st.hasClip)
    return dc.st.clip;
  Raster* r = Target(dc);
  int w = r ? r->width : 32767, hgt = r ? r->height : 32767;
  Region all(IRect{-dc.orgX, -dc.orgY, w - dc.orgX, hgt - dc.orgY});
  if (dc.kind == DCKind::Window) {
    Region vis = Region::FromRects(dc.visible);
    vis.Offset(-dc.orgX, -dc.orgY);
    return vis;
  }
  return all;
}

// Classifies what can really be drawn on, so a program clip lying wholly outside the window counts
// as empty.
int ClipType(DC& dc) {
  Region eff = EffectiveClip(dc);
  return eff.Type();
}

}  // namespace

// Takes the region in device units, without mapping it, and answers the type of the resulting
// clip. The DC keeps the region itself, not the handle, so nothing is retained. A null handle
// removes the program clip.
int SelectClipRgn(HDC h, HRGN rgn) {
  DC* dc = LookupDC(h);
  if (!dc)
    return ERROR;
  auto* r = rgn ? Lookup<RegionObj>(rgn, HandleKind::Region) : nullptr;
  if (rgn && !r)
    return ERROR;
  Trace(*dc, "SelectClipRgn", [&] { return Args({rgn}); });
  if (dc->kind == DCKind::MetaFile) {
    MetaSelectObject(h, rgn);  // records CREATEREGION + SELECTCLIPREGION (or a null selection)
    return r ? r->rgn.Type() : SIMPLEREGION;
  }
  if (!r) {
    dc->st.hasClip = false;
    dc->st.clip = Region();
  } else {
    dc->st.hasClip = true;
    dc->st.clip = r->rgn;
  }
  return Target(*dc) ? ClipType(*dc) : (r ? r->rgn.Type() : SIMPLEREGION);
}

int IntersectClipRect(HDC h, int l, int t, int r, int b) {
  DC* dc = LookupDC(h);
  if (!dc)
    return ERROR;
  Trace(*dc, "IntersectClipRect", [&] { return Args({l, t, r, b}); });
  // On a metafile DC the clip is recorded but not computed, so the answer is a fixed one.
  if (Rec(h, META_INTERSECTCLIPRECT, {W(b), W(r), W(t), W(l)}))
    return SIMPLEREGION;
  // The rectangle arrives in logical units and is mapped first, since the stored clip is in device
  // units.
  Region c = Region::Combine(CurrentClip(*dc), Region(MapRect(*dc, l, t, r, b)), Region::Op::And);
  dc->st.hasClip = true;
  dc->st.clip = c;
  return Target(*dc) ? ClipType(*dc) : c.Type();
}

int ExcludeClipRect(HDC h, int l, int t, int r, int b) {
  DC* dc = LookupDC(h);
  if (!dc)
    return ERROR;
  Trace(*dc, "ExcludeClipRect", [&] { return Args({l, t, r, b}); });
  if (Rec(h, META_EXCLUDECLIPRECT, {W(b), W(r), W(t), W(l)}))
    return COMPLEXREGION;
  // Subtracting needs something to subtract from, so with no clip set the hole is cut out of the
  // visible area or the surface.
  Region c = Region::Combine(CurrentClip(*dc), Region(MapRect(*dc, l, t, r, b)), Region::Op::Diff);
  dc->st.hasClip = true;
  dc->st.clip = c;
  return Target(*dc) ? ClipType(*dc) : c.Type();
}

int OffsetClipRgn(HDC h, int dx, int dy) {
  DC* dc = LookupDC(h);
  if (!dc)
    return ERROR;
  Trace(*dc, "OffsetClipRgn", [&] { return Args({dx, dy}); });
  if (Rec(h, META_OFFSETCLIPRGN, {W(dy), W(dx)}))
    return SIMPLEREGION;
  if (dc->st.hasClip)
    dc->st.clip.Offset(MulDivRound(dx, dc->st.vex, dc->st.wex), MulDivRound(dy, dc->st.vey, dc->st.wey));
  return Target(*dc) ? ClipType(*dc) : SIMPLEREGION;
}

// Answers the bounding box in logical units. EffectiveClip works in raster pixels, so the DC
// origin is taken off before the mapping is reversed; CurrentClip is already relative to it.
int GetClipBox(HDC h, RECT* rc) {
  DC* dc = LookupDC(h);
  if (!dc || !rc || dc->kind == DCKind::MetaFile)
    return ERROR;
  Region eff;
  if (Target(*dc)) {
    eff = EffectiveClip(*dc);
    eff.Offset(-dc->orgX, -dc->orgY);
  } else {
    eff = CurrentClip(*dc);
  }
  IRect b = eff.Box();
  int x0, y0, x1, y1;
  DPtoLPWide(*dc, b.left, b.top, x0, y0);
  // The corners are sorted below, as a mapping with y running up turns top and bottom round.
  DPtoLPWide(*dc, b.right, b.bottom, x1, y1);
  *rc = RECT{Clamp16(std::min(x0, x1)), Clamp16(std::min(y0, y1)), Clamp16(std::max(x0, x1)),
             Clamp16(std::max(y0, y1))};
  return eff.Type();
}

// DCs without pixels (metafile, information, recording) clip nothing away: whatever a
// program draws on them may be visible on the device that plays or shows it.
static bool ClipsNothing(HDC h) {
  // An invalid DC does not qualify, so it goes on to LookupDrawingDC and is reported as not
  // visible.
  DC* dc = LookupDC(h);
  return dc && !dc->invalid && !Target(*dc);
}

BOOL PtVisible(HDC h, int x, int y) {
  if (ClipsNothing(h))
    return TRUE;
  DC* dc = LookupDrawingDC(h);
  if (!dc)
    return FALSE;
  int dx, dy;
  LPtoDPWide(*dc, x, y, dx, dy);
  // The mapped point is relative to the DC origin while the clip is in raster pixels, so the
  // origin is added first.
  return EffectiveClip(*dc).Contains(dx + dc->orgX, dy + dc->orgY);
}

// Answers whether some part of the rectangle lies inside the clip. A null rectangle gives FALSE
// even on a DC that clips nothing.
BOOL RectVisible(HDC h, const RECT* rc) {
  if (rc && ClipsNothing(h))
    return TRUE;
  DC* dc = LookupDrawingDC(h);
  if (!dc || !rc)
    return FALSE;
  IRect r = MapRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
  r.left += dc->orgX;
  r.right += dc->orgX;
  r.top += dc->orgY;
  r.bottom += dc->orgY;
  return EffectiveClip(*dc).Intersects(r);
}

// ---- Palettes on a DC --------------------------------------------------------------------

HPALETTE SelectPalette(HDC h, HPALETTE pal, BOOL) {
  DC* dc = LookupDC(h);
  if (!dc || !Lookup<PaletteObj>(pal, HandleKind::Palette))
    return 0;
  Trace(*dc, "SelectPalette", [&] { return Args({pal}); });
  if (dc->kind == DCKind::MetaFile) {
    // If recording fails, the DC keeps its old palette and counts.
    if (!MetaSelectObject(h, pal))
      return 0;
  }
  HPALETTE prev = dc->st.palette;
  Release(prev);
  dc->st.palette = pal;
  Retain(pal);
  return prev;
}

// Changes no colour table, because ResolveColor reads the selected palette directly when it picks
// a colour. The answer is just the number of entries.
UINT RealizePalette(HDC h) {
  DC* dc = LookupDC(h);
  if (!dc)
    return 0;
  Trace(*dc, "RealizePalette", [] { return std::string(); });
  if (Rec(h, META_REALIZEPALETTE, {}))
    return 0;
  if (!Settings().paletteDevice)
    return 0;  // true colour: nothing to map
  auto* p = Lookup<PaletteObj>(dc->st.palette, HandleKind::Palette);
  if (!p || p->stock)
    return 0;
  // The limit is 256 palette entries less the 20 that GetDeviceCaps reports as reserved, so a
  // palette of 256 answers 236 and one of 16 answers 16.
  return static_cast<UINT>(std::min<size_t>(p->entries.size(), 236));
}

// Repaints nothing; the answer merely tells whether the handle is a DC.
int UpdateColors(HDC h) { return LookupDC(h) ? TRUE : FALSE; }

// ---- Escapes ----------------------------------------------------------------------------

int Escape(HDC h, int escape, int inSize, LPCSTR in, void* out) {
  DC* dc = LookupDC(h);
  if (!dc)
    return -1;
  if (escape == QUERYESCSUPPORT) {
    if (!in || inSize < 2)
      return 0;
    // The number asked about comes as two bytes, low byte first. Reading them singly works at any
    // alignment, and the unsigned casts stop a byte above 127 from spoiling the high half: bytes 2
    // and 1 give 258.
    int asked = static_cast<int16_t>(static_cast<uint8_t>(in[0]) | (static_cast<uint8_t>(in[1]) << 8));
    if (asked == QUERYESCSUPPORT)
      return 1;
    // A query takes the same route as the escape it asks about, so the part that would carry it
    // out also answers for it. Keep this list of numbers equal to the one below.
    if ((asked == 256 || asked == 258 || asked == 259) && Fonts().escape)
      return Fonts().escape(h, escape, inSize, in, out);
    if (dc->printer)
      return dc->printer->Escape(h, escape, inSize, in, out);
    return 0;
  }
  if ((escape == 256 || escape == 258 || escape == 259) && Fonts().escape)
    return Fonts().escape(h, escape, inSize, in, out);
  if (dc->printer)
    return dc->printer->Escape(h, escape, inSize, in, out);
  return 0;
}

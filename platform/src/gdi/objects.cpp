// GDI objects: the shared handle table, stock objects, pens, brushes, palettes,
// and the generic GetObject/DeleteObject/UnrealizeObject.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "gdi/gdi_internal.h"
#include "win/memory.h"  // DIB pattern brushes come in a global block

namespace plat::gdi {

namespace {

// The single instance behind State() is shared by the creators, the lookups and DeleteObject.
struct ObjectState {
  // Values below 32 stay free: COLOR_* + 1 stands for a system colour brush.
  HandleTable table{32};
  // Indexed by the stock number given to GetStockObject. The font slots stay 0, because stock
  // fonts come from the registered hooks.
  HGDIOBJ stock[17] = {};
  bool stockMade = false;
  FontHooks fonts;
  GdiSettings settings;
};

// The instance is built on the first call, so a registration such as RegisterFontHooks can run
// before any object exists, whatever the order in which static objects are set up.
ObjectState& State() {
  static ObjectState s;
  return s;
}

// Adds through State().table, since Objects() would enter MakeStock again. The flag makes
// DeleteObject keep the object, and makes SetPaletteEntries and ResizePalette refuse to change it.
HGDIOBJ AddStock(HandleKind kind, std::unique_ptr<GdiObject> obj) {
  obj->stock = true;
  return State().table.Add(kind, std::move(obj));
}

HGDIOBJ StockBrush(COLORREF c, UINT style = BS_SOLID) {
  auto b = std::make_unique<BrushObj>();
  b->lb = LOGBRUSH{style, c, 0};
  return AddStock(HandleKind::Brush, std::move(b));
}

HGDIOBJ StockPen(COLORREF c, UINT style = PS_SOLID) {
  auto p = std::make_unique<PenObj>();
  p->lp = LOGPEN{style, POINT{0, 0}, c};
  return AddStock(HandleKind::Pen, std::move(p));
}

void MakeStock() {
  ObjectState& s = State();
  if (s.stockMade)
    return;
  // Set before the first object is made, so a nested call through Objects() returns at once
  // instead of making the set twice.
  s.stockMade = true;
  s.stock[WHITE_BRUSH] = StockBrush(RGB(255, 255, 255));
  s.stock[LTGRAY_BRUSH] = StockBrush(RGB(192, 192, 192));
  s.stock[GRAY_BRUSH] = StockBrush(RGB(128, 128, 128));
  s.stock[DKGRAY_BRUSH] = StockBrush(RGB(64, 64, 64));
  s.stock[BLACK_BRUSH] = StockBrush(RGB(0, 0, 0));
  s.stock[NULL_BRUSH] = StockBrush(0, BS_NULL);
  s.stock[WHITE_PEN] = StockPen(RGB(255, 255, 255));
  s.stock[BLACK_PEN] = StockPen(RGB(0, 0, 0));
  s.stock[NULL_PEN] = StockPen(0, PS_NULL);
  auto pal = std::make_unique<PaletteObj>();
  // This is a copy: the stock palette owns its entries and the shared colour table stays
  // untouched.
  pal->entries = SystemPalette();
  s.stock[DEFAULT_PALETTE] = AddStock(HandleKind::Palette, std::move(pal));
  // slot 9 holds the 1 x 1 monochrome bitmap every new memory DC starts with
  auto bm = std::make_unique<BitmapObj>();
  bm->width = bm->height = 1;
  bm->mono = true;
  // A monochrome bitmap still holds one whole element per pixel, so a 1 x 1 bitmap needs exactly
  // one.
  bm->pixels.assign(1, 0);
  s.stock[9] = AddStock(HandleKind::Bitmap, std::move(bm));
}

bool IsFontIndex(int i) {
  return i == OEM_FIXED_FONT || i == ANSI_FIXED_FONT || i == ANSI_VAR_FONT || i == SYSTEM_FONT ||
         i == DEVICE_DEFAULT_FONT || i == SYSTEM_FIXED_FONT;
}

}  // namespace

// Stock objects are made before the table is handed out, so a caller coming this way finds them
// already in place.
HandleTable& Objects() {
  MakeStock();
  return State().table;
}

GdiSettings& Settings() { return State().settings; }

// Twenty entries, each in the order red, green, blue, flags. The flags are 0 throughout, so
// AnimatePalette finds nothing to change in a palette copied from here.
const std::vector<PALETTEENTRY>& SystemPalette() {
  static const std::vector<PALETTEENTRY> pal = {
      {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
      {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
      {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
      {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
  };
  return pal;
}

// Objects() is called for its side effect: without it, slot 9 would still be 0 if no object had
// been used yet.
HBITMAP StockBitmap() {
  Objects();
  return State().stock[9];
}

// The cast is unchecked, so whatever is put in this table must derive from GdiObject. Code that
// needs a certain type goes through Lookup with a kind instead.
GdiObject* LookupObject(HGDIOBJ h) {
  return static_cast<GdiObject*>(Objects().Get(h));
}

void RegisterFontHooks(const FontHooks& hooks) { State().fonts = hooks; }
const FontHooks& Fonts() { return State().fonts; }

// The raster borrows the pixel storage: it is valid only while the bitmap lives and its pixel
// vector is not resized.
Raster BitmapObj::AsRaster() {
  Raster r;
  r.pixels = pixels.data();
  r.width = width;
  r.height = height;
  // The stride is in bytes, 4 for each pixel, for monochrome bitmaps too: a width of 5 gives 20.
  r.stride = width * 4;
  return r;
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

HGDIOBJ GetStockObject(int index) {
  Objects();
  // Fonts are tested before the range check, because SYSTEM_FIXED_FONT (16) lies above
  // DEFAULT_PALETTE (15) and would be turned away there. With no hook registered the result is 0.
  if (IsFontIndex(index))
    return Fonts().stockFont ? Fonts().stockFont(index) : 0;
  // Slot 9 is internal: callers get 0 for it, and StockBitmap hands it out instead.
  if (index < 0 || index > DEFAULT_PALETTE || index == 9)
    return 0;
  return State().stock[index];
}

// Bad values are mended, not refused: style 99 with width -3 gives a solid pen of width 0.
HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME)
    style = PS_SOLID;
  LOGPEN lp{static_cast<UINT>(style), POINT{static_cast<int16_t>(std::max(0, width)), 0}, color};
  return CreatePenIndirect(&lp);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp)
    return 0;
  auto p = std::make_unique<PenObj>();
  p->lp = *lp;
  // The style is unsigned, so the upper bound is the only one to test.
  if (p->lp.lopnStyle > PS_INSIDEFRAME)
    p->lp.lopnStyle = PS_SOLID;
  if (p->lp.lopnWidth.x < 0)
    p->lp.lopnWidth.x = 0;
  // Only x holds the width. Clearing y makes GetObject report 0 there, whatever the caller passed
  // in.
  p->lp.lopnWidth.y = 0;
  return Objects().Add(HandleKind::Pen, std::move(p));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  LOGBRUSH lb{BS_SOLID, color, 0};
  return CreateBrushIndirect(&lb);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
    return 0;
  LOGBRUSH lb{BS_HATCHED, color, hatch};
  return CreateBrushIndirect(&lb);
}

// The handle travels in lbHatch, where CreateBrushIndirect looks it up; anything but a usable
// bitmap gives 0.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  LOGBRUSH lb{BS_PATTERN, 0, static_cast<intptr_t>(bitmap)};
  return CreateBrushIndirect(&lb);
}

namespace {

// Both DIB creators end here. The 8 x 8 cell is decoded into px and copied into the brush, so the
// caller's DIB is not needed afterwards.
HBRUSH DibPatternBrush(const void* packedDib, size_t size, UINT usage) {
  DibInfo info;
  uint32_t px[64];
  int16_t idx[64];
  if (!DecodePatternDib(packedDib, size, usage, nullptr, info, px, idx))
    return 0;
  auto b = std::make_unique<BrushObj>();
  // lbColor carries the colour use, as it does for BS_DIBPATTERN on input. lbHatch is 0 because
  // the brush keeps no reference to the DIB.
  b->lb = LOGBRUSH{BS_DIBPATTERN, usage, 0};
  b->pattern.assign(px, px + 64);
  return Objects().Add(HandleKind::Brush, std::move(b));
}

}  // namespace

HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage) {
  if (!packedDib)
    return 0;
  // a pointer carries no size: the header's own sizes bound the read
  DibInfo info;
  // This first pass uses a huge limit just to learn the sizes. With headerBytes 40 and imageSize
  // 256, the decoding below is then bounded to 296 bytes.
  if (!ParseDibHeader(packedDib, 0x7FFFFFFF, usage, nullptr, info))
    return 0;
  return DibPatternBrush(packedDib, info.headerBytes + info.imageSize, usage);
}

// The block stays the caller's: it is locked for the decoding, unlocked whether or not a brush was
// made, and not freed.
HBRUSH CreateDIBPatternBrush(HGLOBAL packedDib, UINT usage) {
  if (!packedDib)
    return 0;
  DWORD size = GlobalSize(packedDib);
  const void* p = GlobalLock(packedDib);
  if (!p)
    return 0;
  HBRUSH b = DibPatternBrush(p, size, usage);  // every size checked against the block
  GlobalUnlock(packedDib);
  return b;
}

// The record is copied first, then checked by style. An early return drops the unfinished brush
// through its unique_ptr, before any handle has been taken.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb)
    return 0;
  auto b = std::make_unique<BrushObj>();
  b->lb = *lb;
  switch (lb->lbStyle) {
    case BS_SOLID:
    case BS_NULL:
      // lbHatch means nothing for these styles, so it is cleared and GetObject reports 0.
      b->lb.lbHatch = 0;
      break;
    case BS_HATCHED:
      if (lb->lbHatch < HS_HORIZONTAL || lb->lbHatch > HS_DIAGCROSS)
        return 0;
      break;
    case BS_PATTERN: {
      auto* bm = Lookup<BitmapObj>(static_cast<HGDIOBJ>(lb->lbHatch), HandleKind::Bitmap);
      if (!bm || bm->width <= 0 || bm->height <= 0)
        return 0;
      // The brush keeps its own copy of the 8 x 8 cell (the bitmap may be deleted).
      b->monoPattern = bm->mono;
      b->pattern.resize(64);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          // A small bitmap repeats: at 3 x 3, cell x 5, y 7 reads column 2, row 1. A large one
          // gives its first 8 columns and rows.
          uint32_t p = bm->pixels[(y % bm->height) * bm->width + (x % bm->width)];
          // Monochrome pixels become 0 or 1, not colours; BrushSource turns them into the DC's
          // text or background colour when painting.
          b->pattern[y * 8 + x] = bm->mono ? (p ? 1u : 0u) : p;
        }
      b->lb.lbColor = 0;
      break;
    }
    case BS_DIBPATTERN:  // lbHatch: a global block holding a packed DIB, lbColor the colour use
      // The called function makes its own brush, so the one begun above is simply dropped.
      return CreateDIBPatternBrush(static_cast<HGLOBAL>(lb->lbHatch), lb->lbColor);
    default:
      return 0;
  }
  return Objects().Add(HandleKind::Brush, std::move(b));
}

// The entries follow the header in memory, so the caller must supply palNumEntries of them;
// nothing here can check that.
HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0)
    return 0;
  auto p = std::make_unique<PaletteObj>();
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return Objects().Add(HandleKind::Palette, std::move(p));
}

UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c) {
  auto* p = Lookup<PaletteObj>(pal, HandleKind::Palette);
  if (!p || p->entries.empty())
    return 0;
  UINT best = 0;
  // A negative value means no candidate yet. The strict comparison below keeps the lowest index on
  // a tie. In the system palette RGB(130, 130, 130) picks entry 12 (128, 128, 128), at distance 4
  // + 4 + 4 = 12.
  long bestD = -1;
  for (UINT i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    long dr = e.peRed - GetRValue(c), dg = e.peGreen - GetGValue(c), db = e.peBlue - GetBValue(c);
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out) {
  auto* p = Lookup<PaletteObj>(pal, HandleKind::Palette);
  if (!p)
    return 0;
  // A null buffer asks for the number of entries, and start and count are then ignored.
  if (!out)
    return static_cast<UINT>(p->entries.size());
  if (start >= p->entries.size())
    return 0;
  // start is below the size here, so the subtraction cannot wrap. With 20 entries, start 18 and
  // count 5, two are copied.
  UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
  std::copy(p->entries.begin() + start, p->entries.begin() + start + n, out);
  return n;
}

UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in) {
  auto* p = Lookup<PaletteObj>(pal, HandleKind::Palette);
  // Unlike in GetPaletteEntries, a null pointer is no size query. The stock palette is shared, so
  // it is refused.
  if (!p || !in || p->stock || start >= p->entries.size())
    return 0;
  UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
  std::copy(in, in + n, p->entries.begin() + start);
  return n;
}

BOOL ResizePalette(HPALETTE pal, UINT count) {
  auto* p = Lookup<PaletteObj>(pal, HandleKind::Palette);
  if (!p || p->stock || count == 0 || count > 1024)
    return FALSE;
  // Growing adds black entries with no flags; shrinking drops the tail and keeps the rest.
  p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
  return TRUE;
}

void AnimatePalette(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in) {
  auto* p = Lookup<PaletteObj>(pal, HandleKind::Palette);
  if (!p || !in || start >= p->entries.size())
    return;
  // Only entries marked PC_RESERVED animate.
  UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
  // The index also steps over entries that are not reserved, so in[i] stays matched to start + i.
  // The flags are replaced too: an entry can animate again only if its new value carries
  // PC_RESERVED.
  for (UINT i = 0; i < n; ++i)
    if (p->entries[start + i].peFlags & PC_RESERVED)
      p->entries[start + i] = in[i];
}

int GetObject(HGDIOBJ obj, int size, void* out) {
  HandleKind kind = Objects().KindOf(obj);
  switch (kind) {
    case HandleKind::Pen: {
      auto* p = Lookup<PenObj>(obj, kind);
      return CopyRecord(p->lp, size, out);
    }
    case HandleKind::Brush: {
      auto* b = Lookup<BrushObj>(obj, kind);
      return CopyRecord(b->lb, size, out);
    }
    case HandleKind::Bitmap: {
      auto* b = Lookup<BitmapObj>(obj, kind);
      BITMAP bm{};
      bm.bmType = 0;
      bm.bmWidth = static_cast<int16_t>(b->width);
      bm.bmHeight = static_cast<int16_t>(b->height);
      bm.bmPlanes = 1;
      // The reported depth is the logical one; in memory a monochrome pixel takes 32 bits as well.
      bm.bmBitsPixel = b->mono ? 1 : 32;
      // Rows are reported as rounded up to 16-bit words: a monochrome width of 17 gives (17 + 15)
      // / 16 = 2 words, so 4 bytes.
      int rowBits = b->width * bm.bmBitsPixel;
      bm.bmWidthBytes = static_cast<int16_t>(((rowBits + 15) / 16) * 2);
      bm.bmBits = nullptr;
      return CopyRecord(bm, size, out);
    }
    case HandleKind::Palette: {
      auto* p = Lookup<PaletteObj>(obj, kind);
      // A palette reports only its entry count, as a 2-byte value. A null buffer asks for that
      // size; a buffer under 2 bytes gets nothing.
      if (!out || size < 2)
        return out ? 0 : 2;
      WORD count = static_cast<WORD>(p->entries.size());
      std::memcpy(out, &count, 2);
      return 2;
    }
    case HandleKind::Font:
      return Fonts().getObject ? Fonts().getObject(obj, size, out) : 0;
    default:
      return 0;
  }
}

BOOL DeleteObject(HGDIOBJ obj) {
  HandleKind kind = Objects().KindOf(obj);
  // Only the kinds listed go on to removal; any other handle fails here.
  switch (kind) {
    case HandleKind::Pen:
    case HandleKind::Brush:
    case HandleKind::Font:
    case HandleKind::Bitmap:
    case HandleKind::Region:
    case HandleKind::Palette:
      break;
    default:
      return FALSE;
  }
  auto* o = LookupObject(obj);
  if (o->stock)
    return TRUE;  // stock objects are never freed; deleting one is harmless
  // A DC still refers to the object while this count is above 0, so removing it would leave that
  // DC with a dead handle.
  if (o->selected > 0) {
    ContractNote("DeleteObject of a GDI object that is selected into a DC");
    return FALSE;
  }
  // This comes before Remove, while the handle can still be looked up.
  MetaObjectDeleted(obj);
  Objects().Remove(obj);
  return TRUE;
}

// Nothing is changed here; the result only tells whether the handle is a brush or a palette.
BOOL UnrealizeObject(HGDIOBJ obj) {
  HandleKind kind = Objects().KindOf(obj);
  // Brushes realise their pattern at selection; nothing is cached, so the next
  // selection already uses the DC's current brush origin.
  return kind == HandleKind::Brush || kind == HandleKind::Palette ? TRUE : FALSE;
}

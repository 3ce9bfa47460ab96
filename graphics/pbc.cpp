// The pen and brush context: creation, the pen, brush and colour caches, the palette.
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/gfxalloc.h"
#include "graphics/gfxdebug.h"
#include "graphics/pbc.h"

namespace {

// Process-wide: the live contexts, the eight shared pattern brushes made from their
// bitmaps, and the counters of pens and brushes made (for the debug messages).
struct PBCShared {
  // The first context builds the shared brushes and the last one to go deletes them, so this count
  // must rise and fall with the contexts.
  uint16_t liveContexts = 0;
  HBITMAP bitmaps[8] = {};
  HBRUSH brushes[8] = {};
  uint32_t pensMade = 0;
  uint32_t brushesMade = 0;
};
PBCShared g_pbc;

void DeletePatternBitmaps() {
  for (HBITMAP& b : g_pbc.bitmaps) {
    if (b) DeleteObject(b);
    b = 0;
  }
}

// Each slot is zeroed even when its deletion fails, so a later InitPatternBrushes starts with an
// empty set.
void DeletePatternBrushes() {
  for (int k = 0; k < 8; ++k) {
    if (g_pbc.brushes[k] && !DeleteObject(g_pbc.brushes[k]))
      GfxTracePrintf("DeletePatternBrushes: ERROR DELETING PATTERN BRUSH %d\n\r", k);
    g_pbc.brushes[k] = 0;
  }
  DeletePatternBitmaps();
}

// All or nothing: a failure in either loop deletes what was made so far, which leaves PBCCreate
// only its context count to put back.
bool InitPatternBrushes() {
  for (int k = 0; k < 8; ++k) {
    uint8_t rows[16] = {};  // one byte per row, padded to a word
    // Each pattern byte is the first of its two-byte row: row 3 goes to rows[6] and rows[7] stays
    // 0.
    for (int r = 0; r < 8; ++r) rows[2 * r] = PBCPatternRows[k][r];
    g_pbc.bitmaps[k] = CreateBitmap(8, 8, 1, 1, rows);
    if (!g_pbc.bitmaps[k]) {
      DeletePatternBitmaps();
      GfxTracePrintf("InitPatternBrushes: ERROR creating pattern bitmaps for PBC\n\r");
      return false;
    }
  }
  for (int k = 0; k < 8; ++k) {
    g_pbc.brushes[k] = CreatePatternBrush(g_pbc.bitmaps[k]);
    if (!g_pbc.brushes[k]) {
      for (HBRUSH& b : g_pbc.brushes) {
        if (b) DeleteObject(b);
        b = 0;
      }
      DeletePatternBitmaps();
      GfxTracePrintf("InitPatternBitmaps: ERROR initializing pattern brushes for PBC\n\r");
      return false;
    }
  }
  return true;
}

// The last context gone: the shared patterns go too.
void ReleaseShared() {
  if (g_pbc.liveContexts > 0) --g_pbc.liveContexts;
  if (g_pbc.liveContexts == 0) DeletePatternBrushes();
}

HPEN StockNullPen() { return static_cast<HPEN>(GetStockObject(NULL_PEN)); }
HBRUSH StockNullBrush() { return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)); }

// The pen must be out of the DC before this call; PBCSelectPen and PBCReset select another one
// first. The stock null pen is not the context's to delete. Clearing the cached pointer keeps it
// from referring to a freed record.
void PBCDeletePen(PBCContext* pbc, PBCPen* pen) {
  if (!pen) return;
  if (pen->hPen && pen->hPen != StockNullPen() && !DeleteObject(pen->hPen))
    GfxTracePrintf("PBC: ERROR DELETING PEN %u (0x%lx)\n\r", g_pbc.pensMade,
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pen)));
  if (pbc->pen == pen) pbc->pen = nullptr;
  GfxFree(pbc->heap, pen);
}

void PBCDeleteBrush(PBCContext* pbc, PBCBrush* brush) {
  if (!brush) return;
  // Hollow and shared pattern brushes belong to the stock and the shared set.
  if (brush->kind <= PBC_KIND_SOLID && brush->hBrush && !DeleteObject(brush->hBrush))
    GfxTracePrintf("PBCDeleteBrush: ERROR DELETING BRUSH %u\n\r", g_pbc.brushesMade);
  if (pbc->brush == brush) pbc->brush = nullptr;
  GfxFree(pbc->heap, brush);
}

// Makes the record of a pen; null when the colour is invalid or GDI fails.
PBCPen* PBCCreatPen(PBCContext* pbc, uint8_t style, int16_t width, PBCColor color) {
  COLORREF rgb = PBCColorToRGB(pbc, color);
  // Checked before the monochrome substitution, so an invalid colour is refused even when it would
  // not be drawn.
  if (rgb == PBC_INVALID) return nullptr;
  auto* pen = GfxNew<PBCPen>(pbc->heap);
  if (!pen) return nullptr;
  if (pbc->flags & PBC_MONOCHROME) rgb = pbc->monoForeground;
  pen->gdiStyle = PBCGdiPenStyle(style, width);
  // The record keeps the colour that was asked for, not the one drawn. PBCSetPen compares it with
  // the next request, so in monochrome two colours count as different pens although both are drawn
  // in the foreground colour.
  pen->color = color;
  pen->style = style;
  pen->width = width;
  pen->hPen = pen->gdiStyle == PS_NULL ? StockNullPen() : CreatePen(pen->gdiStyle, width, rgb);
  if (!pen->hPen) {
    GfxTracePrintf("PBCCreatPen: ERROR CREATING PEN %u\n\r", g_pbc.pensMade + 1);
    GfxFree(pbc->heap, pen);
    return nullptr;
  }
  ++g_pbc.pensMade;
  return pen;
}

// The new pen is selected before the old one is deleted, since a GDI object must not be deleted
// while a DC holds it. On failure the old pen stays current and the caller still owns the new
// record.
bool PBCSelectPen(PBCContext* pbc, PBCPen* pen) {
  if (!SelectObject(pbc->hDC, pen->hPen)) {
    GfxTracePrintf("PBCSelectPen: ERROR SELECTING PEN %u\n\r", unsigned{pen->hPen});
    return false;
  }
  PBCPen* old = pbc->pen;
  pbc->pen = pen;
  if (old) PBCDeletePen(pbc, old);
  return true;
}

PBCBrush* PBCCreateBrush(PBCContext* pbc, uint8_t style, PBCColor foreground, PBCColor background) {
  auto* brush = GfxNew<PBCBrush>(pbc->heap);
  if (!brush) return nullptr;
  COLORREF rgb = PBCColorToRGB(pbc, foreground);
  uint8_t s = style;
  // Black and white: a solid palette colour becomes the pattern the table gives it.
  if ((pbc->flags & PBC_MONOCHROME) && s == PBC_BRUSH_SOLID && !(foreground & PBC_RGB_FLAG) &&
      (foreground >> 16) == 0 && pbc->monoTable && (foreground & 0xFFFF) < pbc->monoTableLength) {
    s = pbc->monoTable[foreground & 0xFFFF];
    rgb = pbc->monoForeground;
  }
  // The remap swaps styles 9 and 10 and styles 11 and 13, and turns 0 into 16; the other styles up
  // to 16 map to themselves. It runs after the monochrome table, so a style taken from that table
  // is remapped too.
  if ((pbc->flags & PBC_HATCH_REMAP) && s <= 16) {
    static constexpr uint8_t kRemap[17] = {16, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 13, 12, 11, 14, 15, 16};
    s = kRemap[s];
  }
  uint8_t kind = PBCBrushKind(s);
  if (kind == 0xFF) {
    GfxTracePrintf("PBCCreateBrush: converting out of range brush style %d to solid\n\r", int{s});
    kind = PBC_KIND_SOLID;
  }
  if (kind == PBC_KIND_SOLID) {
    brush->hBrush = CreateSolidBrush(rgb);
  } else if (kind == PBC_KIND_HOLLOW) {
    brush->hBrush = StockNullBrush();
  } else if (kind < PBC_KIND_SOLID) {
    brush->hBrush = CreateHatchBrush(kind, rgb);
  } else {
    // Kinds 8 to 15 index the shared set from 0, so kind 10 takes brush 2; a kind beyond 15 falls
    // back to brush 4. The handle is borrowed, and PBCDeleteBrush leaves it alone because of its
    // kind.
    const int k = kind >= 8 && kind <= 15 ? kind - 8 : 4;
    brush->hBrush = g_pbc.brushes[k];
  }
  brush->kind = kind;
  brush->foreground = foreground;
  brush->background = background;
  // The requested style is stored rather than the table's or the remapped one, because PBCSetBrush
  // compares it with the next request. Storing `s` would make a repeated request miss the cached
  // brush.
  brush->style = style;
  if (!brush->hBrush) {
    GfxTracePrintf("PBCCreateBrush: ERROR CREATING BRUSH %u\n\r", g_pbc.brushesMade + 1);
    GfxFree(pbc->heap, brush);
    return nullptr;
  }
  ++g_pbc.brushesMade;
  return brush;
}

// Keeps the order of PBCSelectPen: select the new brush, make it current, then delete the old one.
// On failure nothing changes and the new record is still the caller's.
bool PBCSelectBrush(PBCContext* pbc, PBCBrush* brush) {
  if (!SelectObject(pbc->hDC, brush->hBrush)) {
    GfxTracePrintf("PBCSelectBrush: ERROR SELECTING BRUSH %u\n\r", unsigned{brush->hBrush});
    return false;
  }
  PBCBrush* old = pbc->brush;
  pbc->brush = brush;
  if (old) PBCDeleteBrush(pbc, old);
  return true;
}

bool PaletteSelected(const PBCContext* pbc) { return pbc->prevPalette != 0; }

// Takes the context's palette out of the DC (when selected) and deletes it.
void DropPalette(PBCContext* pbc, BOOL background) {
  // A palette cannot be deleted while a DC holds it, so the DC's former palette goes back in
  // first. A nonzero prevPalette is the only sign that ours is selected, hence the reset after it.
  if (PaletteSelected(pbc)) SelectPalette(pbc->hDC, pbc->prevPalette, background);
  pbc->prevPalette = 0;
  if (pbc->hPalette) DeleteObject(pbc->hPalette);
  pbc->hPalette = 0;
}

void SetPaletteDeviceFlag(PBCContext* pbc) {
  // Worked out afresh for the current DC: the flag is set only when palettes are allowed, there is
  // a DC and its device is palette based.
  pbc->flags &= static_cast<uint16_t>(~PBC_PALETTE_DEVICE);
  if (!(pbc->flags & PBC_PALETTE_DISABLED) && pbc->hDC && (GetDeviceCaps(pbc->hDC, RASTERCAPS) & RC_PALETTE))
    pbc->flags |= PBC_PALETTE_DEVICE;
}

int PBCSelectPalette(PBCContext* pbc, uint8_t forceBackground) {
  if (!(pbc->flags & PBC_PALETTE_DEVICE) || !pbc->hPalette) return 0;
  int result = 0;
  const HPALETTE old = SelectPalette(pbc->hDC, pbc->hPalette, forceBackground);
  if (old) {
    // Only the first palette replaced is kept. Selecting again returns the context's own palette,
    // and storing that would lose the one DropPalette has to restore.
    if (!pbc->prevPalette) pbc->prevPalette = old;
    result = static_cast<int>(RealizePalette(pbc->hDC));
    const uint16_t n = pbc->palette ? pbc->palette->palNumEntries : 0;
    // When the system mapped some but not all of the entries, for example 12 of 20, each colour is
    // tested against the nearest one the DC can show, and those without an exact match are marked
    // in the context's copy. PBCRealize clears the marks before the next round.
    if (!(pbc->flags & PBC_PALETTE_DISABLED) && result != 0 && result != n) {
      PALETTEENTRY* entries = pbc->palette->palPalEntry;
      for (uint16_t i = 0; i < n; ++i) {
        PALETTEENTRY& e = entries[i];
        if (GetNearestColor(pbc->hDC, PALETTERGB(e.peRed, e.peGreen, e.peBlue)) != RGB(e.peRed, e.peGreen, e.peBlue))
          e.peFlags = 0x0A;
      }
    }
  }
  // Pens and brushes were made under the earlier colour mapping, so they are dropped here and made
  // again on the next request.
  PBCReset(pbc);
  return result;
}

}  // namespace

uint16_t PBCLiveContexts() { return g_pbc.liveContexts; }

PBCContext* PBCCreate(MMHeapHandle heap, HDC hDC, const COLORREF* colors, uint16_t count) {
  // The count rises before the patterns are built, so only the first context builds them. If that
  // fails the count returns to 0 and the next creation tries again.
  if (g_pbc.liveContexts++ == 0 && !InitPatternBrushes()) {
    g_pbc.liveContexts = 0;
    return nullptr;
  }
  auto* pbc = GfxNew<PBCContext>(heap);
  if (!pbc) {
    ReleaseShared();
    return nullptr;
  }
  pbc->heap = heap;
  pbc->hDC = hDC;
  PBCSetROP2(pbc, R2_COPYPEN);
  PBCSetBkMode(pbc, OPAQUE);
  pbc->monoForeground = RGB(0, 0, 0);
  pbc->monoBackground = RGB(255, 255, 255);
  SelectObject(hDC, StockNullPen());
  SelectObject(hDC, StockNullBrush());
  // PBC_INVALID equals no colour that gets as far as the comparison in PBCSetTextColor, so the
  // black set next does reach the DC.
  pbc->textColor = PBC_INVALID;
  pbc->bkColor = PBC_INVALID;
  PBCSetTextColor(pbc, PBCExplicit(RGB(0, 0, 0)));
  PBCSetBkColor(pbc, PBCExplicit(RGB(255, 255, 255)));
  pbc->flags = 0;
  SetPaletteDeviceFlag(pbc);
  // With a live context PBCSetPalette answers nonzero only for a missing colour array, so a count
  // without colours ends the creation.
  if (count != 0 && PBCSetPalette(pbc, colors, count) != 0) {
    PBCDestroy(pbc);
    return nullptr;
  }
  return pbc;
}

int PBCDestroy(PBCContext* pbc) {
  if (!pbc) return -1;
  // The order matters: the reset takes the brush out of the DC before ReleaseShared may delete the
  // shared patterns, and the palette leaves the DC before the context that remembers its
  // predecessor is freed.
  PBCReset(pbc);
  ReleaseShared();
  // Foreground: the DC gets its own palette back as it was.
  DropPalette(pbc, FALSE);
  GfxFree(pbc->heap, pbc->palette);
  GfxFree(pbc->heap, pbc);
  return 0;
}

int PBCSetPen(PBCContext* pbc, uint8_t style, int16_t width, PBCColor color) {
  if (!pbc) return 1;
  const PBCPen* cur = pbc->pen;
  // A repeated request costs no GDI call, and the background mode is left as it is.
  if (cur && cur->color == color && cur->style == style && cur->width == width) return 0;
  PBCPen* pen = PBCCreatPen(pbc, style, width, color);
  if (!pen) return 1;
  if (!PBCSelectPen(pbc, pen)) {
    PBCPen* keep = pbc->pen;
    PBCDeletePen(pbc, pen);
    pbc->pen = keep;
    return 1;
  }
  // The gaps of styled lines stay unpainted.
  if (style != PBC_PEN_SOLID && style != PBC_PEN_NONE) PBCSetBkMode(pbc, TRANSPARENT);
  return 0;
}

int PBCSetBrush(PBCContext* pbc, uint8_t style, PBCColor foreground, PBCColor background) {
  if (!pbc) return 2;
  const PBCBrush* cur = pbc->brush;
  if (cur && cur->style == style && cur->foreground == foreground && cur->background == background) {
    // A styled pen may have switched the mode to TRANSPARENT since this brush was selected, so a
    // hit restores it.
    PBCSetBkMode(pbc, OPAQUE);
    return 0;
  }
  PBCBrush* brush = PBCCreateBrush(pbc, style, foreground, background);
  if (!brush) return 2;
  if (!PBCSelectBrush(pbc, brush)) {
    PBCBrush* keep = pbc->brush;
    PBCDeleteBrush(pbc, brush);
    pbc->brush = keep;
    return 2;
  }
  // Solid and hollow brushes have no gaps to fill, so the DC's background colour and mode are left
  // alone.
  if (brush->kind == PBC_KIND_SOLID || brush->kind == PBC_KIND_HOLLOW) return 0;
  PBCSetBkColor(pbc, background);
  PBCSetBkMode(pbc, OPAQUE);
  // A brush made from a monochrome bitmap is painted in the DC's text and background colours,
  // while a hatch brush carries its own colour. Setting a pattern therefore changes the text
  // colour of the DC as well.
  if (brush->kind >= PBC_KIND_PATTERN) PBCSetTextColor(pbc, foreground);
  return 0;
}

int PBCSetPalette(PBCContext* pbc, const COLORREF* colors, uint16_t count) {
  if (!pbc || !colors) return -1;
  if (pbc->palette) {
    DropPalette(pbc, TRUE);
    // The block is reused when it is large enough, and the entry count doubles as its known size:
    // after 256 and then 16 colours, a request for 32 allocates a new block.
    if (pbc->palette->palNumEntries < count) {
      GfxFree(pbc->heap, pbc->palette);
      pbc->palette = nullptr;
    }
  } else if (pbc->hPalette) {
    DropPalette(pbc, TRUE);
  }
  if (!pbc->palette) {
    // The header of a LOGPALETTE takes the space of one entry, so 16 colours need 17 units and get
    // 18.
    pbc->palette = static_cast<LOGPALETTE*>(GfxAlloc(pbc->heap, (size_t{count} + 2) * sizeof(PALETTEENTRY)));
    if (!pbc->palette) return 0;
  }
  pbc->palette->palVersion = 0x300;
  pbc->palette->palNumEntries = count;
  PALETTEENTRY* entries = pbc->palette->palPalEntry;
  for (uint16_t i = 0; i < count; ++i)
    entries[i] = PALETTEENTRY{GetRValue(colors[i]), GetGValue(colors[i]), GetBValue(colors[i]), 0};
  // The palette is only created here; it reaches the DC through PBCRealize.
  pbc->hPalette = CreatePalette(pbc->palette);
  return 0;
}

int PBCRealize(PBCContext* pbc, uint8_t forceBackground) {
  if (!pbc || !pbc->palette) return 0;
  PALETTEENTRY* entries = pbc->palette->palPalEntry;
  // Marks left by an earlier PBCSelectPalette must not reach GDI as entry flags, so they are
  // cleared before the entries are handed over.
  for (uint16_t i = 0; i < pbc->palette->palNumEntries; ++i) entries[i].peFlags = 0;
  if (pbc->hPalette) SetPaletteEntries(pbc->hPalette, 0, pbc->palette->palNumEntries, entries);
  return PBCSelectPalette(pbc, forceBackground);
}

int PBCSetDC(PBCContext* pbc, HDC hDC, uint16_t disablePalette) {
  if (!pbc) return -1;
  // For the DC already in use nothing happens, and `disablePalette` is not looked at.
  if (hDC == pbc->hDC) return 0;
  // Must come before the new handle is stored: the pen and brush are selected in the old DC and
  // have to leave it before they are deleted.
  PBCReset(pbc);
  pbc->hDC = hDC;
  if (disablePalette & 1)
    pbc->flags |= PBC_PALETTE_DISABLED;
  else
    pbc->flags &= static_cast<uint16_t>(~PBC_PALETTE_DISABLED);
  SetPaletteDeviceFlag(pbc);
  return PBCRealize(pbc, 0);
}

HDC PBCGetDC(const PBCContext* pbc, uint16_t* paletteDisabled) {
  if (!pbc) return 0;
  if (paletteDisabled) *paletteDisabled = (pbc->flags & PBC_PALETTE_DISABLED) ? 1 : 0;
  return pbc->hDC;
}

COLORREF PBCSetTextColor(PBCContext* pbc, PBCColor color) {
  COLORREF rgb = PBCColorToRGB(pbc, color);
  if (rgb == PBC_INVALID) return PBC_INVALID;
  // The cached colour saves the GDI call. PBCReset invalidates it, so the first colour after a
  // reset is set again.
  if (rgb == pbc->textColor) return rgb;
  if (pbc->flags & PBC_MONOCHROME) rgb = pbc->monoForeground;
  pbc->textColor = rgb;
  return SetTextColor(pbc->hDC, rgb);
}

COLORREF PBCGetTextColor(const PBCContext* pbc) { return pbc ? pbc->textColor : PBC_INVALID; }

// Unlike the text colour, this one goes to GDI on every valid call, and the result is the DC's
// previous background colour.
COLORREF PBCSetBkColor(PBCContext* pbc, PBCColor color) {
  COLORREF rgb = PBCColorToRGB(pbc, color);
  if (rgb == PBC_INVALID) return PBC_INVALID;
  if (pbc->flags & PBC_MONOCHROME) rgb = pbc->monoBackground;
  pbc->bkColor = rgb;
  return SetBkColor(pbc->hDC, rgb);
}

COLORREF PBCGetBkColor(const PBCContext* pbc) { return pbc ? pbc->bkColor : PBC_INVALID; }

int PBCSetROP2(PBCContext* pbc, int rop) {
  if (!pbc) return -1;
  if (rop != pbc->rop) {
    SetROP2(pbc->hDC, rop);
    pbc->rop = static_cast<uint16_t>(rop);
  }
  return 0;
}

int PBCGetROP2(const PBCContext* pbc) { return pbc ? pbc->rop : -1; }

int PBCSetBkMode(PBCContext* pbc, int mode) {
  if (!pbc) return -1;
  SetBkMode(pbc->hDC, mode);
  pbc->bkMode = static_cast<uint16_t>(mode);
  return 0;
}

int PBCGetBkMode(const PBCContext* pbc) { return pbc ? pbc->bkMode : -1; }

// Puts stock objects in the DC, then deletes the cached pen and brush. The DC keeps its colours
// and drawing mode; only the remembered values are dropped.
int PBCReset(PBCContext* pbc) {
  if (!pbc) return -1;
  if (pbc->pen) {
    SelectObject(pbc->hDC, StockNullPen());
    PBCDeletePen(pbc, pbc->pen);
  }
  if (pbc->brush) {
    SelectObject(pbc->hDC, StockNullBrush());
    PBCDeleteBrush(pbc, pbc->brush);
  }
  pbc->textColor = PBC_INVALID;
  pbc->bkColor = PBC_INVALID;
  // No R2 code is 0, so the next PBCSetROP2 with a real code calls GDI.
  pbc->rop = 0;
  return 0;
}

// Changing an option discards the cached pen and brush, since they were made under the old setting
// and would still match a repeated request. Only the table length, option 2, returns before that.
int PBCSetOption(PBCContext* pbc, int option, intptr_t value) {
  if (!pbc || option < 0 || option > 5) return -1;
  switch (option) {
    case 0:
      pbc->flags = (value & 1) ? (pbc->flags | PBC_HATCH_REMAP) : (pbc->flags & ~PBC_HATCH_REMAP);
      break;
    case 1:
      // The pointer is stored, not the table, so the caller's array must outlive its use here.
      // PBCCreateBrush reads it only below the length given by option 2, so both have to be set
      // before it takes effect.
      pbc->monoTable = reinterpret_cast<const uint8_t*>(value);
      break;
    case 2:
      pbc->monoTableLength = static_cast<uint16_t>(value);
      return 0;
    case 3:
      pbc->flags = (value & 1) ? (pbc->flags | PBC_MONOCHROME) : (pbc->flags & ~PBC_MONOCHROME);
      break;
    case 4:
      pbc->monoForeground = PBCColorToRGB(pbc, static_cast<PBCColor>(value));
      break;
    case 5:
      pbc->monoBackground = PBCColorToRGB(pbc, static_cast<PBCColor>(value));
      break;
  }
  PBCReset(pbc);
  return 0;
}

// The type behind `out` depends on the option: a 16-bit value for 0, 2 and 3, a table pointer for
// 1 and a COLORREF for 4 and 5. A smaller variable would be written past its end.
int PBCGetOption(const PBCContext* pbc, int option, void* out) {
  if (!pbc || !out || option < 0 || option > 5) return -1;
  switch (option) {
    case 0:
      *static_cast<uint16_t*>(out) = (pbc->flags & PBC_HATCH_REMAP) ? 1 : 0;
      break;
    case 1:
      *static_cast<const uint8_t**>(out) = pbc->monoTable;
      break;
    case 2:
      *static_cast<uint16_t*>(out) = pbc->monoTableLength;
      break;
    case 3:
      *static_cast<uint16_t*>(out) = (pbc->flags & PBC_MONOCHROME) ? 1 : 0;
      break;
    case 4:
      *static_cast<COLORREF*>(out) = pbc->monoForeground;
      break;
    case 5:
      *static_cast<COLORREF*>(out) = pbc->monoBackground;
      break;
  }
  return 0;
}

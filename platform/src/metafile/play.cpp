// Playing metafiles: every record is checked against its size (and every record size
// against the bits) before a parameter is read; object indexes outside the table are ignored.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/core.h"
#include "gdi/gdi_internal.h"
#include "metafile/recorder.h"

using namespace plat;
using namespace plat::gdi;

namespace {

// Plays metafile records onto a DC. PlayMetaFile walks the bits with ForEachRecord, which unpacks
// a record into a Rec and hands it to PlayRecord; EnumMetaFile passes raw records to a callback
// instead, which can play them through PlayMetaFileRecord. Records depend on order, because a
// creation record fills the first free slot of the shared Table and later records name objects by
// slot index alone. At the end EndPlay drops leftover saved states, puts the DC's own objects
// back, and then frees what remains in the table, in that order.
struct Rec {
  uint16_t fn = 0;
  // The parameter words after the three header words (size and function), so a 5-word record has
  // two entries here.
  std::vector<uint16_t> p;
  // S, L and Bytes do no range check, so a case must prove the length first. S sign-extends:
  // 0xFFFF reads as -1.
  int16_t S(size_t i) const { return static_cast<int16_t>(p[i]); }
  // Low word first: the words 0x0020, 0x00CC read as 0x00CC0020.
  DWORD L(size_t i) const { return p[i] | (static_cast<DWORD>(p[i + 1]) << 16); }
  const uint8_t* Bytes(size_t word) const { return reinterpret_cast<const uint8_t*>(p.data() + word); }
  // Bytes left from a word to the record's end. With 10 parameters, word 8 leaves 4 bytes; a start
  // past the end gives 0 instead of a wrapped subtraction.
  size_t BytesFrom(size_t word) const { return word <= p.size() ? (p.size() - word) * 2 : 0; }
};

// The object table of one play. `free` is where the search for a free slot starts:
// every slot below it is taken, so creating many objects does not search from the start.
struct Table {
  HANDLETABLE* t;
  // The number of usable slots. It may be 0 while the storage behind t still has one entry.
  UINT n;
  UINT free = 0;
  std::vector<HGDIOBJ>* created = nullptr;  // every object the play made, when it keeps count
  int base = -1;  // the DC's save depth when the play began; -1 when a caller plays single records
};

// The number of states SaveDC has pushed; a handle that is no DC counts as depth 0.
int SaveDepth(HDC h) {
  DC* dc = LookupDC(h);
  return dc ? static_cast<int>(dc->saved.size()) : 0;
}

// A metafile restores only the states it saved itself: a level counts from the depth the
// play began at, and a restore deeper than that stops there, so the caller's own saved
// states (and the mapping it set up for the picture) survive any metafile.
void PlayRestoreDC(HDC h, const Table& tab, int level) {
  // Without a known starting depth the level goes to RestoreDC unchanged.
  if (tab.base < 0) {
    RestoreDC(h, level);
    return;
  }
  const int depth = SaveDepth(h);
  if (depth <= tab.base)
    return;
  // With base 2 and depth 5, level -1 gives 5 (the newest state), -3 gives 3, and the positive
  // level 1 also gives 3, the first state this play saved.
  int target = level < 0 ? depth + 1 + level : tab.base + level;
  // Level -10 in the same example gives -4 and is raised to 3, so states 1 and 2 stay on the
  // stack.
  if (target <= tab.base)
    target = tab.base + 1;
  // A positive level beyond the current depth names a state that does not exist, and the record
  // does nothing.
  if (target <= depth)
    RestoreDC(h, target);
}

// Takes over obj: it ends up in the lowest empty slot or is deleted. A null object takes no slot,
// so callers that must keep the slot numbering pass a substitute.
int AddToTable(Table& tab, HGDIOBJ obj) {
  if (!obj)
    return -1;
  for (UINT i = tab.free; i < tab.n; ++i)
    if (!tab.t->objectHandle[i]) {
      tab.t->objectHandle[i] = obj;
      // Slots up to i are now known to be taken, which keeps the rule for `free`.
      tab.free = i + 1;
      if (tab.created)
        tab.created->push_back(obj);
      return static_cast<int>(i);
    }
  // Remembers that the table is full, so further creations skip the search until a deletion lowers
  // `free` again.
  tab.free = tab.n;
  DeleteObject(obj);  // no free slot: the object is dropped
  return -1;
}

// An index outside the table answers 0, the same as an empty slot, so callers handle both cases
// with one test.
HGDIOBJ FromTable(const Table& tab, uint16_t i) { return i < tab.n ? tab.t->objectHandle[i] : 0; }

// A packed DIB inside a record, checked: its header, table and bits lie within the record.
bool PackedDib(const Rec& r, size_t word, UINT usage, HDC h, DibInfo& info, const BITMAPINFO*& bmi, const void*& bits,
               int scans = -1) {
  // On success bmi and bits point into r.p, so they are valid only as long as the record. A caller
  // whose record carries part of an image passes the number of rows present in scans.
  size_t avail = r.BytesFrom(word);
  if (!ParseDibHeader(r.Bytes(word), avail, usage, LookupDC(h), info))
    return false;
  // Uncompressed size follows from the rows: a stride of 4 with 8 rows needs 32 bytes. For
  // compressed bits the stride says nothing about the size, so the header's image size is used.
  size_t need = info.compression == BI_RGB
                    ? info.stride * static_cast<size_t>(scans < 0 ? info.height : scans)
                    : info.imageSize;
  if (info.headerBytes + need > avail)
    return false;
  bmi = reinterpret_cast<const BITMAPINFO*>(r.Bytes(word));
  bits = r.Bytes(word) + info.headerBytes;
  return true;
}

// The old device-bitmap form (BITMAP16 and bits) of BITBLT, STRETCHBLT and CREATEPATTERNBRUSH.
HBITMAP OldBitmap(const Rec& r, size_t word) {
  // The header is seven words, and the pixel bits begin right after it.
  if (r.p.size() < word + 7)
    return 0;
  int w = r.S(word + 1), hh = r.S(word + 2), widthBytes = r.S(word + 3);
  // Planes sit in the low byte and bits per pixel in the high byte: 0x0101 is one plane of one
  // bit.
  int planes = r.p[word + 4] & 0xFF, bpp = r.p[word + 4] >> 8;
  // Only monochrome bitmaps pass. A row must hold its pixels rounded up to bytes, so a width of 9
  // needs at least 2.
  if (w <= 0 || hh <= 0 || widthBytes <= 0 || planes * bpp != 1 || widthBytes < (w + 7) / 8)
    return 0;
  size_t at = word + 7;
  if (r.BytesFrom(at) < static_cast<size_t>(widthBytes) * hh)
    return 0;
  HBITMAP bm = NewBitmap(w, hh, true);
  auto* b = Lookup<BitmapObj>(bm, HandleKind::Bitmap);
  if (!b)
    return 0;
  const uint8_t* bits = r.Bytes(at);
  // Rows run top down, and the leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20. Set
  // bits become white, clear bits black.
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < w; ++x)
      b->pixels[static_cast<size_t>(y) * w + x] = (bits[y * widthBytes + x / 8] & (0x80 >> (x & 7))) ? 0xFFFFFF : 0;
  return bm;
}

// Consumes bm: the caller must not use or delete it afterwards.
void BlitOldBitmap(HDC h, HBITMAP bm, int x, int y, int w, int hh, int xs, int ys, int ws, int hs, DWORD rop) {
  HDC mem = CreateCompatibleDC(0);
  HBITMAP old = SelectObject(mem, bm);
  StretchBlt(h, x, y, w, hh, mem, xs, ys, ws, hs, rop);
  // The bitmap has to leave the memory DC before both are deleted, since GDI does not delete a
  // bitmap that is still selected.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bm);
}

// When the target DC is itself recording a metafile, the call becomes a record there; otherwise
// the text state is set directly. The caller has already checked the parameter count.
void SetTextState(HDC h, uint16_t fn, const Rec& r) {
  DC* dc = LookupDC(h);
  if (!dc)
    return;
  switch (fn) {
    case META_SETTEXTALIGN:
      if (!MetaRecordSetTextAlign(h, r.p[0]))
        dc->st.textAlign = r.p[0];
      break;
    case META_SETTEXTCHAREXTRA:
      if (!MetaRecordSetTextCharacterExtra(h, r.S(0)))
        dc->st.charExtra = r.S(0);
      break;
    case META_SETTEXTJUSTIFICATION:
      // The record holds the break count first and the extra width second, the reverse of the
      // call's arguments.
      if (!MetaRecordSetTextJustification(h, r.S(1), r.S(0))) {
        dc->st.breakCount = r.S(0);
        dc->st.breakExtra = r.S(1);
      }
      break;
  }
}

// Most drawing records store their arguments last to first, so LineTo finds y in word 0 and x in
// word 1. A record too short for its function is skipped, and playing goes on with the next one.
void PlayRecord(HDC h, Table& tab, const Rec& r) {
  const size_t n = r.p.size();
  auto need = [&](size_t k) { return n >= k; };
  switch (r.fn) {
    case META_SETBKCOLOR: if (need(2)) SetBkColor(h, r.L(0)); break;
    case META_SETTEXTCOLOR: if (need(2)) SetTextColor(h, r.L(0)); break;
    case META_SETBKMODE: if (need(1)) SetBkMode(h, r.S(0)); break;
    case META_SETMAPMODE: if (need(1)) SetMapMode(h, r.S(0)); break;
    case META_SETROP2: if (need(1)) SetROP2(h, r.S(0)); break;
    case META_SETPOLYFILLMODE: if (need(1)) SetPolyFillMode(h, r.S(0)); break;
    case META_SETSTRETCHBLTMODE: if (need(1)) SetStretchBltMode(h, r.S(0)); break;
    case META_SETTEXTALIGN:
    case META_SETTEXTCHAREXTRA: if (need(1)) SetTextState(h, r.fn, r); break;
    case META_SETTEXTJUSTIFICATION: if (need(2)) SetTextState(h, r.fn, r); break;
    // These records are accepted and have no effect on the DC.
    case META_SETRELABS:
    case META_SETMAPPERFLAGS:
    case META_ESCAPE:
    case META_RESIZEPALETTE:
      break;
    case META_SETWINDOWORG: if (need(2)) SetWindowOrg(h, r.S(1), r.S(0)); break;
    case META_SETWINDOWEXT: if (need(2)) SetWindowExt(h, r.S(1), r.S(0)); break;
    case META_SETVIEWPORTORG: if (need(2)) SetViewportOrg(h, r.S(1), r.S(0)); break;
    case META_SETVIEWPORTEXT: if (need(2)) SetViewportExt(h, r.S(1), r.S(0)); break;
    case META_OFFSETWINDOWORG: if (need(2)) OffsetWindowOrg(h, r.S(1), r.S(0)); break;
    case META_OFFSETVIEWPORTORG: if (need(2)) OffsetViewportOrg(h, r.S(1), r.S(0)); break;
    case META_SCALEWINDOWEXT: if (need(4)) ScaleWindowExt(h, r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case META_SCALEVIEWPORTEXT: if (need(4)) ScaleViewportExt(h, r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case META_LINETO: if (need(2)) LineTo(h, r.S(1), r.S(0)); break;
    case META_MOVETO: if (need(2)) MoveTo(h, r.S(1), r.S(0)); break;
    case META_EXCLUDECLIPRECT: if (need(4)) ExcludeClipRect(h, r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case META_INTERSECTCLIPRECT: if (need(4)) IntersectClipRect(h, r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case META_OFFSETCLIPRGN: if (need(2)) OffsetClipRgn(h, r.S(1), r.S(0)); break;
    case META_RECTANGLE: if (need(4)) Rectangle(h, r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case META_ELLIPSE: if (need(4)) Ellipse(h, r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case META_ROUNDRECT: if (need(6)) RoundRect(h, r.S(5), r.S(4), r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case META_ARC:
      if (need(8)) Arc(h, r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.S(2), r.S(1), r.S(0));
      break;
    case META_PIE:
      if (need(8)) Pie(h, r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.S(2), r.S(1), r.S(0));
      break;
    case META_CHORD:
      if (need(8)) Chord(h, r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.S(2), r.S(1), r.S(0));
      break;
    // The raster operation fills words 0 and 1; height, width, y and x follow in words 2 to 5.
    case META_PATBLT: if (need(6)) PatBlt(h, r.S(5), r.S(4), r.S(3), r.S(2), r.L(0)); break;
    case META_SAVEDC: SaveDC(h); break;
    case META_RESTOREDC: if (need(1)) PlayRestoreDC(h, tab, r.S(0)); break;
    case META_SETPIXEL: if (need(4)) SetPixel(h, r.S(3), r.S(2), r.L(0)); break;
    case META_FLOODFILL: LogEvent("gdi", "metafile FLOODFILL record not played"); break;
    case META_DRAWTEXT: {
      // format, count, rectangle (left, top, right, bottom), characters
      if (!need(6) || r.S(1) < 0)
        break;
      size_t count = static_cast<size_t>(r.S(1));
      // Characters are packed two to a word: 5 characters take 3 words, so the record needs 9.
      if (!need(6 + (count + 1) / 2))
        break;
      RECT rc{r.S(2), r.S(3), r.S(4), r.S(5)};
      // The characters in the record have no terminator; the string copy adds one.
      std::string text(reinterpret_cast<const char*>(r.Bytes(6)), count);
      DrawText(h, text.c_str(), static_cast<int>(count), &rc, r.p[0] & ~0x400u);  // never DT_CALCRECT
      break;
    }
    case META_TEXTOUT: {
      if (!need(1) || r.S(0) < 0)
        break;
      // The text lies between the count and the position. Five characters fill words 1 to 3, so y
      // is word 4 and x is word 5.
      size_t count = static_cast<size_t>(r.S(0)), at = 1 + (count + 1) / 2;
      if (!need(at + 2) || !Fonts().textOut)
        break;
      Fonts().textOut(h, r.S(at + 1), r.S(at), reinterpret_cast<const char*>(r.Bytes(1)), static_cast<int>(count));
      break;
    }
    case META_EXTTEXTOUT: {
      if (!need(4) || r.S(2) < 0)
        break;
      size_t count = static_cast<size_t>(r.S(2));
      UINT options = r.p[3];
      size_t at = 4;
      RECT rc{};
      // The rectangle is present only with ETO_OPAQUE (2) or ETO_CLIPPED (4). It occupies words 4
      // to 7 and moves the text from word 4 to word 8.
      bool hasRect = (options & 6) != 0;
      if (hasRect) {
        if (!need(8))
          break;
        rc = RECT{r.S(4), r.S(5), r.S(6), r.S(7)};
        at = 8;
      }
      size_t textWords = (count + 1) / 2;
      if (!need(at + textWords) || !Fonts().extTextOut)
        break;
      std::vector<int> dx;
      // Character widths are optional and count only when complete. Five characters without a
      // rectangle put them in words 7 to 11, so 12 words are needed; with fewer, a null array is
      // passed.
      if (n >= at + textWords + count) {
        for (size_t i = 0; i < count; ++i)
          dx.push_back(r.S(at + textWords + i));
      }
      Fonts().extTextOut(h, r.S(1), r.S(0), options, hasRect ? &rc : nullptr, reinterpret_cast<const char*>(r.Bytes(at)),
                         static_cast<int>(count), dx.empty() ? nullptr : dx.data());
      break;
    }
    case META_POLYGON:
    case META_POLYLINE: {
      // A negative count is refused before the conversion to size_t. Three points need 7 words,
      // and here x comes before y.
      if (!need(1) || r.S(0) < 0 || !need(1 + 2 * static_cast<size_t>(r.S(0))))
        break;
      std::vector<POINT> pts(static_cast<size_t>(r.S(0)));
      for (size_t i = 0; i < pts.size(); ++i)
        pts[i] = POINT{r.S(1 + 2 * i), r.S(2 + 2 * i)};
      if (r.fn == META_POLYGON)
        Polygon(h, pts.data(), static_cast<int>(pts.size()));
      else
        Polyline(h, pts.data(), static_cast<int>(pts.size()));
      break;
    }
    case META_POLYPOLYGON: {
      if (!need(1))
        break;
      size_t polys = r.p[0];
      if (!need(1 + polys))
        break;
      // The point counts come first, then the points of the polygons in one run. Counts of 3 and 4
      // need 1 + 2 + 14 = 17 words, with the first point in words 3 and 4.
      std::vector<int> counts;
      size_t total = 0;
      for (size_t i = 0; i < polys; ++i) {
        counts.push_back(r.p[1 + i]);
        total += r.p[1 + i];
      }
      // The sum is checked against the record before the points are allocated, so a false count
      // cannot demand a large buffer.
      if (!need(1 + polys + 2 * total) || polys == 0)
        break;
      std::vector<POINT> pts(total);
      for (size_t i = 0; i < total; ++i)
        pts[i] = POINT{r.S(1 + polys + 2 * i), r.S(2 + polys + 2 * i)};
      PolyPolygon(h, pts.data(), counts.data(), static_cast<int>(polys));
      break;
    }
    case META_SELECTOBJECT:
      if (need(1))
        if (HGDIOBJ o = FromTable(tab, r.p[0]))
          SelectObject(h, o);
      break;
    case META_SELECTPALETTE:
      if (need(1))
        if (HGDIOBJ o = FromTable(tab, r.p[0]))
          SelectPalette(h, o, FALSE);
      break;
    case META_REALIZEPALETTE: RealizePalette(h); break;
    case META_SELECTCLIPREGION: {
      if (!need(1))
        break;
      HGDIOBJ o = FromTable(tab, r.p[0]);
      // The recorder writes index 0 for "no clip region", and slot 0 may then hold a pen or brush.
      // The kind test tells these apart: anything but a region removes the clipping.
      SelectClipRgn(h, Objects().KindOf(o) == HandleKind::Region ? o : 0);
      break;
    }
    case META_DELETEOBJECT: {
      // The slot is read directly below, so the index must be checked here first.
      if (!need(1) || r.p[0] >= tab.n)
        break;
      HGDIOBJ o = tab.t->objectHandle[r.p[0]];
      if (!o)
        break;
      // The slot is free again whatever holds the object: writers count on it for the
      // next creation. An object still selected (in the DC or a state SaveDC kept) lives
      // on until it is released.
      GdiObject* g = LookupObject(o);
      if (g && g->selected > 0)
        g->deleteWhenFree = true;
      else
        DeleteObject(o);
      tab.t->objectHandle[r.p[0]] = 0;
      // Lowers the search start to the freed slot: with `free` at 5, deleting slot 2 makes the
      // next creation take slot 2.
      tab.free = std::min<UINT>(tab.free, r.p[0]);
      break;
    }
    case META_CREATEPENINDIRECT: {
      if (!need(5))
        break;
      // Word 2 is the unused y of the pen width; the colour follows in words 3 and 4.
      LOGPEN lp{r.p[0], POINT{r.S(1), 0}, r.L(3)};
      AddToTable(tab, CreatePenIndirect(&lp));
      break;
    }
    case META_CREATEBRUSHINDIRECT: {
      if (!need(4))
        break;
      LOGBRUSH lb{r.p[0], r.L(1), r.S(3)};
      // A pattern brush needs a bitmap or DIB behind lbHatch, and this record has just a number
      // there. A solid brush of the record's colour is used instead.
      if (lb.lbStyle == BS_PATTERN || lb.lbStyle == BS_DIBPATTERN || lb.lbStyle > BS_DIBPATTERN)
        lb = LOGBRUSH{BS_SOLID, lb.lbColor, 0};
      HBRUSH b = CreateBrushIndirect(&lb);
      // A failed creation must still fill its slot. If it did not, the next object would take this
      // index and later select records would pick the wrong objects.
      AddToTable(tab, b ? b : CreateSolidBrush(0));
      break;
    }
    case META_CREATEFONTINDIRECT: {
      HFONT f = 0;
      if (Fonts().createFromRecord)
        f = Fonts().createFromRecord(r.Bytes(0), r.BytesFrom(0));
      AddToTable(tab, f ? f : CreatePen(PS_NULL, 0, 0));  // the slot is taken either way
      break;
    }
    case META_CREATEPALETTE: {
      if (!need(2) || r.p[1] == 0 || !need(2 + 2 * static_cast<size_t>(r.p[1])))
        break;
      // A LOGPALETTE is a 4-byte header and 4 bytes per entry: three colours take 16 bytes.
      std::vector<uint8_t> buf(4 + 4 * static_cast<size_t>(r.p[1]));
      auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
      lp->palVersion = 0x300;
      lp->palNumEntries = r.p[1];
      // The two words of an entry hold red, green, blue and flags in the byte order of
      // PALETTEENTRY, so they are copied as they are.
      std::memcpy(lp->palPalEntry, r.Bytes(2), 4 * static_cast<size_t>(r.p[1]));
      AddToTable(tab, CreatePalette(lp));
      break;
    }
    case META_CREATEREGION: {
      Region rg;
      // A malformed region becomes an empty one, which keeps the slot numbering intact.
      if (!RegionFromRecord(r.p.data(), n, rg))
        rg = Region();
      auto o = std::make_unique<RegionObj>();
      o->rgn = std::move(rg);
      AddToTable(tab, Objects().Add(HandleKind::Region, std::move(o)));
      break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
      HBRUSH b = 0;
      // Word 0 is the brush style, word 1 the DIB's colour usage, and the DIB starts at word 2.
      if (need(2)) {
        DibInfo info;
        uint32_t px[64];
        int16_t idx[64];
        UINT usage = r.p[1];
        if (DecodePatternDib(r.Bytes(2), r.BytesFrom(2), usage, LookupDC(h), info, px, idx)) {
          auto o = std::make_unique<BrushObj>();
          // A brush stays monochrome only if both the style and the bit depth say so. Its pattern
          // then keeps 0 or 1 per pixel; other patterns keep finished colours.
          bool mono = r.p[0] == BS_PATTERN && info.bpp == 1;
          o->lb = LOGBRUSH{static_cast<UINT>(mono ? BS_PATTERN : BS_DIBPATTERN), 0, 0};
          o->monoPattern = mono;
          o->pattern.resize(64);
          for (int k = 0; k < 64; ++k)
            o->pattern[k] = mono ? static_cast<uint32_t>(idx[k] ? 1 : 0) : px[k];
          b = Objects().Add(HandleKind::Brush, std::move(o));
        }
      }
      AddToTable(tab, b ? b : CreateSolidBrush(0));
      break;
    }
    case META_CREATEPATTERNBRUSH: {
      HBITMAP bm = OldBitmap(r, 0);
      HBRUSH b = bm ? CreatePatternBrush(bm) : 0;
      // A pattern brush does not depend on the bitmap after its creation, so the bitmap is freed
      // here.
      if (bm)
        DeleteObject(bm);
      AddToTable(tab, b ? b : CreateSolidBrush(0));
      break;
    }
    case META_CREATEBRUSH:
    case META_CREATEBITMAP:
    case META_CREATEBITMAPINDIRECT:
      AddToTable(tab, CreateSolidBrush(0));  // unsupported objects still take their slot
      break;
    case META_FILLREGION:
      if (need(2)) FillRgn(h, FromTable(tab, r.p[0]), FromTable(tab, r.p[1]));
      break;
    case META_FRAMEREGION:
      if (need(4)) FrameRgn(h, FromTable(tab, r.p[0]), FromTable(tab, r.p[1]), r.S(3), r.S(2));
      break;
    case META_INVERTREGION: if (need(1)) InvertRgn(h, FromTable(tab, r.p[0])); break;
    case META_PAINTREGION: if (need(1)) PaintRgn(h, FromTable(tab, r.p[0])); break;
    case META_ANIMATEPALETTE:
    case META_SETPALENTRIES: {
      if (!need(2))
        break;
      // The record carries no palette index: the change goes to the palette selected in the DC at
      // this moment.
      DC* dc = LookupDC(h);
      UINT start = r.p[0], count = r.p[1];
      if (!dc || count == 0 || !need(2 + 2 * static_cast<size_t>(count)))
        break;
      std::vector<PALETTEENTRY> e(count);
      std::memcpy(e.data(), r.Bytes(2), 4 * static_cast<size_t>(count));
      if (r.fn == META_ANIMATEPALETTE)
        AnimatePalette(dc->st.palette, start, count, e.data());
      else
        SetPaletteEntries(dc->st.palette, start, count, e.data());
      break;
    }
    case META_DIBBITBLT:
    case META_DIBSTRETCHBLT: {
      bool stretch = r.fn == META_DIBSTRETCHBLT;
      size_t dibAt = stretch ? 10 : 8;
      // Operands are counted from the end (x last, then y, width, height), so they are found
      // whether or not a spare word precedes them.
      if (n <= dibAt + 1 && need(6)) {  // no bitmap: a pattern blit
        PatBlt(h, r.S(n - 1), r.S(n - 2), r.S(n - 3), r.S(n - 4), r.L(0));
        break;
      }
      if (!need(dibAt))
        break;
      DibInfo info;
      const BITMAPINFO* bmi;
      const void* bits;
      if (!PackedDib(r, dibAt, DIB_RGB_COLORS, h, info, bmi, bits))
        break;
      // The operands lie just before the DIB in both forms. Without stretching, x is word 7 and ys
      // is word 2; with stretching, x is word 9 and ys is word 4, which leaves words 2 and 3 for
      // the source size.
      int x = r.S(dibAt - 1), y = r.S(dibAt - 2), w = r.S(dibAt - 3), hh = r.S(dibAt - 4);
      int xs = r.S(dibAt - 5), ys = r.S(dibAt - 6);
      int ws = stretch ? r.S(3) : w, hs = stretch ? r.S(2) : hh;
      // The record measures the source y from the top, StretchDIBits from the bottom. For a height
      // of 100, ys 10 and hs 20 the call gets 100 - 10 - 20 = 70.
      StretchDIBits(h, x, y, w, hh, xs, info.height - ys - hs, ws, hs, bits, bmi, DIB_RGB_COLORS, r.L(0));
      break;
    }
    case META_STRETCHDIB: {
      if (!need(11))
        break;
      DibInfo info;
      const BITMAPINFO* bmi;
      const void* bits;
      UINT usage = r.p[2];
      if (!PackedDib(r, 11, usage, h, info, bmi, bits))
        break;
      // Unlike the DIB blits above, this record's source y is passed on unchanged.
      StretchDIBits(h, r.S(10), r.S(9), r.S(8), r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), bits, bmi, usage, r.L(0));
      break;
    }
    case META_SETDIBTODEV: {
      if (!need(9))
        break;
      DibInfo info;
      const BITMAPINFO* bmi;
      const void* bits;
      UINT usage = r.p[0];
      // Word 1 is the number of scan lines in the record, which may be fewer than the DIB's
      // height, so the size check uses it.
      if (!PackedDib(r, 9, usage, h, info, bmi, bits, r.p[1]))
        break;
      SetDIBitsToDevice(h, r.S(8), r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.p[2], r.p[1], bits, bmi, usage);
      break;
    }
    case META_BITBLT:
    case META_STRETCHBLT: {
      bool stretch = r.fn == META_STRETCHBLT;
      size_t bmAt = stretch ? 10 : 8;
      if (n <= bmAt + 1 && need(6)) {
        PatBlt(h, r.S(n - 1), r.S(n - 2), r.S(n - 3), r.S(n - 4), r.L(0));
        break;
      }
      HBITMAP bm = OldBitmap(r, bmAt);
      if (!bm)
        break;
      int x = r.S(bmAt - 1), y = r.S(bmAt - 2), w = r.S(bmAt - 3), hh = r.S(bmAt - 4);
      int xs = r.S(bmAt - 5), ys = r.S(bmAt - 6);
      BlitOldBitmap(h, bm, x, y, w, hh, xs, ys, stretch ? r.S(3) : w, stretch ? r.S(2) : hh, r.L(0));
      break;
    }
    default:
      break;  // unknown records are skipped by their size
  }
}

// Walks the records of checked bits, calling f(record bytes, words, Rec); stops when f answers false.
template <class F>
bool ForEachRecord(const std::vector<uint8_t>& bits, F f) {
  // The whole chain of records is checked before the first one is handed out, so a damaged
  // metafile draws nothing rather than part of a picture.
  if (!ValidMetaBits(bits.data(), bits.size()))
    return false;
  size_t at = 18;
  while (at + 6 <= bits.size()) {
    const uint8_t* b = bits.data() + at;
    uint32_t words = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    uint16_t fn = static_cast<uint16_t>(b[4] | (b[5] << 8));
    // Sizes count words and include the 3-word header. A size of 0 would keep the walk at the same
    // record.
    if (words < 3 || words > (bits.size() - at) / 2)
      return false;
    // Function 0 is the end record; f does not get to see it.
    if (fn == 0)
      return true;
    Rec r;
    r.fn = fn;
    r.p.resize(words - 3);
    if (!r.p.empty())
      std::memcpy(r.p.data(), b + 6, r.p.size() * 2);
    // Stopping early also answers true, so a caller that must tell the two apart keeps its own
    // flag.
    if (!f(b, r))
      return true;
    at += static_cast<size_t>(words) * 2;
  }
  return false;
}

// The slots double as the HANDLETABLE's array, so the vector must not be resized once Get() has
// been called.
struct PlayTable {
  std::vector<HGDIOBJ> slots;
  std::vector<HGDIOBJ> created;
  HANDLETABLE* Get() { return reinterpret_cast<HANDLETABLE*>(slots.data()); }
};

// A base of -1 leaves the DC's saved states alone. The other handles are those the DC had selected
// before the play.
void EndPlay(HDC h, PlayTable& t, int base, HPEN pen, HBRUSH brush, HFONT font, HPALETTE pal) {
  // States the metafile saved and did not restore are dropped.
  if (base >= 0 && SaveDepth(h) > base)
    RestoreDC(h, base + 1);
  DC* dc = LookupDC(h);
  if (dc) {
    // Objects the play made and left selected (also those deleted while selected) give
    // way to the DC's own again.
    auto inTable = [&](HGDIOBJ o) {
      return std::find(t.slots.begin(), t.slots.end(), o) != t.slots.end() ||
             std::find(t.created.begin(), t.created.end(), o) != t.created.end();
    };
    // The old object comes back only when the current one belongs to the play. The created list
    // also finds objects whose slot a delete record has already emptied.
    if (inTable(dc->st.pen) && pen) SelectObject(h, pen);
    if (inTable(dc->st.brush) && brush) SelectObject(h, brush);
    if (inTable(dc->st.font) && font) SelectObject(h, font);
    if (inTable(dc->st.palette) && pal) SelectPalette(h, pal, FALSE);
  }
  // This must follow the reselection above: objects the DC has just released can be deleted at
  // once.
  for (HGDIOBJ o : t.slots) {
    GdiObject* g = o ? LookupObject(o) : nullptr;
    if (!g)
      continue;
    if (g->selected > 0)
      g->deleteWhenFree = true;  // a saved state of the DC still holds it: freed when released
    else
      DeleteObject(o);
  }
}

// The header keeps the object count in bytes 10 and 11, low byte first.
uint16_t ObjectCount(const std::vector<uint8_t>& bits) {
  return bits.size() >= 12 ? static_cast<uint16_t>(bits[10] | (bits[11] << 8)) : 0;
}

}  // namespace

BOOL PlayMetaFile(HDC h, HMETAFILE mf) {
  DC* dc = LookupDC(h);
  std::vector<uint8_t> bits;  // a copy: the play may change anything, never these bits
  if (!dc || !MetaBits(mf, bits))
    return FALSE;
  PlayTable t;
  // One slot is allocated even for a count of 0, so that the table pointer is not null; nObj stays
  // 0, so creations still find no room.
  t.slots.assign(std::max<size_t>(1, ObjectCount(bits)), 0);
  UINT nObj = ObjectCount(bits);
  // These are read before the first record plays, because select records overwrite them.
  HPEN pen = dc->st.pen;
  HBRUSH brush = dc->st.brush;
  HFONT font = dc->st.font;
  HPALETTE pal = dc->st.palette;
  Table tab{t.Get(), nObj, 0, &t.created, SaveDepth(h)};
  // A record that could not be played does not stop the walk or change the result.
  bool ok = ForEachRecord(bits, [&](const uint8_t*, const Rec& r) {
    PlayRecord(h, tab, r);
    return true;
  });
  EndPlay(h, t, tab.base, pen, brush, font, pal);
  return ok ? TRUE : FALSE;
}

BOOL EnumMetaFile(HDC h, HMETAFILE mf, MFENUMPROC proc, LPARAM data) {
  DC* dc = LookupDC(h);
  std::vector<uint8_t> bits;
  if (!dc || !proc || !MetaBits(mf, bits))
    return FALSE;
  PlayTable t;
  UINT nObj = ObjectCount(bits);
  t.slots.assign(std::max<size_t>(1, nObj), 0);
  HPEN pen = dc->st.pen;
  HBRUSH brush = dc->st.brush;
  HFONT font = dc->st.font;
  HPALETTE pal = dc->st.palette;
  bool stopped = false;
  bool ok = ForEachRecord(bits, [&](const uint8_t* b, const Rec&) {
    // The callback sees the record in place (a copy, so it cannot damage the metafile).
    uint32_t words = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    // A fresh copy per record, header included: what the callback writes into it is lost with the
    // next record.
    std::vector<uint16_t> copy(words);
    std::memcpy(copy.data(), b, static_cast<size_t>(words) * 2);
    if (!proc(h, t.Get(), reinterpret_cast<METARECORD*>(copy.data()), static_cast<int>(nObj), data)) {
      stopped = true;
      return false;
    }
    return true;
  });
  // States the callback saved are its own business, hence -1. The created list is empty here,
  // because PlayMetaFileRecord keeps no count.
  EndPlay(h, t, -1, pen, brush, font, pal);
  return ok && !stopped ? TRUE : FALSE;
}

void PlayMetaFileRecord(HDC h, HANDLETABLE* table, const METARECORD* record, UINT objects) {
  // A size below the 3 header words would wrap in the subtraction below.
  if (!record || !table || record->rdSize < 3 || record->rdSize > 0x7FFFFFFF / 2)
    return;
  Rec r;
  r.fn = record->rdFunction;
  r.p.resize(record->rdSize - 3);
  if (!r.p.empty())
    std::memcpy(r.p.data(), reinterpret_cast<const uint8_t*>(record) + 6, r.p.size() * 2);
  // The base stays -1, so a restore record played this way is not limited to states saved during
  // the play.
  Table tab{table, objects};  // the caller's table may have changed: search it from the start
  PlayRecord(h, tab, r);
}

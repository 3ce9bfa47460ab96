// Combining sources with the destination: the 16 binary and 256 ternary raster
// operations, brush sources (solid, hatch, pattern) and painting regions inside the clip.
#include <algorithm>
#include <cstring>

#include "gdi/gdi_internal.h"

namespace plat::gdi {

namespace {

// System colour brushes (COLOR_* + 1 used as a brush handle): the user part gives the
// colours; until it registers, the layer's fixed period look is used.
COLORREF (*g_sysColor)(int) = nullptr;

// Indices 0 to 20 are in the table; any other gives white, so a caller need not check the range.
COLORREF BuiltInSysColor(int i) {
  static const COLORREF table[] = {
      RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(255, 255, 255),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(192, 192, 192), RGB(255, 255, 232), RGB(0, 0, 128),     RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(255, 255, 255),
  };
  return i >= 0 && i < static_cast<int>(sizeof(table) / sizeof(table[0])) ? table[i] : RGB(255, 255, 255);
}

// Tells whether a cell of the 8 x 8 hatch belongs to a line. The diagonals are x == y and x + y ==
// 7, so x 2, y 5 lies on the second; the cross styles join two line sets.
bool HatchBit(int hatch, int x, int y) {
  bool h = y == 0, v = x == 0, f = x == y, b = x + y == 7;
  switch (hatch) {
    case HS_HORIZONTAL: return h;
    case HS_VERTICAL: return v;
    case HS_FDIAGONAL: return f;
    case HS_BDIAGONAL: return b;
    case HS_CROSS: return h || v;
    case HS_DIAGCROSS: return f || b;
    default: return false;
  }
}

}  // namespace

// Passing null goes back to the built-in colours.
void RegisterSysColors(COLORREF (*get)(int index)) { g_sysColor = get; }

// Bit i of the code is the result for one mix of inputs: 4 stands for pattern, 2 for source, 1 for
// destination. Each set bit adds the pixels' bits where that mix occurs. For 0x5A bits 1, 3, 4 and
// 6 are set, the mixes where pattern and destination differ, so it gives their XOR; 0xF0 sets bits
// 4 to 7 and gives the pattern alone.
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1u << i)))
      continue;
    uint32_t t = (i & 4 ? p : ~p) & (i & 2 ? s : ~s) & (i & 1 ? d : ~d);
    r |= t;
  }
  // Only the low 24 bits take part in the operation; the top byte stays as the destination had it.
  return (r & 0xFFFFFF) | (d & 0xFF000000);
}

Source SolidSource(uint32_t pixel) {
  Source s;
  s.solid = pixel;
  return s;
}

// Turns a brush handle into a Source for this DC. False means there is nothing to paint with:
// either a null brush or a handle that is no usable brush.
bool BrushSource(DC& dc, HBRUSH h, Source& out) {
  out = Source();
  // These handles have no table entry, so they must be caught before the lookup. Handle 6 asks for
  // colour index 5.
  if (h >= 1 && h < 32) {  // a system colour brush
    COLORREF c = g_sysColor ? g_sysColor(h - 1) : BuiltInSysColor(h - 1);
    out.solid = ResolveColor(dc, c);
    return true;
  }
  auto* b = Lookup<BrushObj>(h, HandleKind::Brush);
  if (!b)
    return false;
  // The selected brush is aligned to the origin kept in realOrgX and realOrgY, while another brush
  // uses the DC's current brush origin. Adding the DC's own origin turns either into raster
  // coordinates.
  bool selected = h == dc.st.brush;
  out.orgX = dc.orgX + (selected ? dc.st.realOrgX : dc.st.brushOrgX);
  out.orgY = dc.orgY + (selected ? dc.st.realOrgY : dc.st.brushOrgY);
  switch (b->lb.lbStyle) {
    case BS_SOLID:
      out.solid = ResolveColor(dc, b->lb.lbColor);
      return true;
    case BS_NULL:
      return false;
    case BS_HATCHED: {
      out.patterned = true;
      // Colours are resolved now, from the DC's state at this call, so a Source must not be kept
      // across a change of the DC's colours or background mode.
      uint32_t fg = ResolveColor(dc, b->lb.lbColor), bg = ResolveColor(dc, dc.st.bkColor);
      bool transparent = dc.st.bkMode == TRANSPARENT;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          // Cells on a line take the brush colour and the others the background colour. In
          // transparent mode the others are also marked, so that PaintSpan can leave those pixels
          // alone.
          bool on = HatchBit(static_cast<int>(b->lb.lbHatch), x, y);
          out.cell[y * 8 + x] = on ? fg : bg;
          out.cellTransparent[y * 8 + x] = !on && transparent;
        }
      out.anyTransparent = transparent;
      return true;
    }
    case BS_PATTERN:
    case BS_DIBPATTERN: {
      out.patterned = true;
      // A monochrome pattern has no colours of its own: 0 cells take the text colour and 1 cells
      // the background colour, so the same brush can look different in two DCs.
      uint32_t fg = ResolveColor(dc, dc.st.textColor), bg = ResolveColor(dc, dc.st.bkColor);
      bool mono = TargetIsMono(dc);
      // The size test keeps a brush with fewer than 64 stored cells from being read past its end.
      for (int i = 0; i < 64 && i < static_cast<int>(b->pattern.size()); ++i) {
        if (b->monoPattern)
          out.cell[i] = b->pattern[i] ? bg : fg;
        else
          out.cell[i] = mono ? MonoOf(b->pattern[i]) : b->pattern[i];
      }
      return true;
    }
    default:
      return false;
  }
}

namespace {

// A region of device units as raster pixels, inside the DC's effective clip.
Region ClippedOnRaster(DC& dc, const Region& rgn) {
  // Offset works in place, so it needs a copy of the caller's region.
  Region area = rgn;
  area.Offset(dc.orgX, dc.orgY);
  return Region::Combine(area, EffectiveClip(dc), Region::Op::And);
}

}  // namespace

namespace {

// Paints raster columns x0 up to but not including x1 of one row. There is no bounds check, so the
// caller must have clipped the span.
void PaintSpan(uint32_t* row, int y, int x0, int x1, const Source& src, int rop2) {
  if (!src.patterned && rop2 == R2_COPYPEN) {
    std::fill(row + x0, row + x1, src.solid);
    return;
  }
  for (int x = x0; x < x1; ++x) {
    // Asked before the raster operation, because a transparent hatch cell must leave the pixel as
    // it was whatever rop2 is.
    if (src.Skip(x, y))
      continue;
    row[x] = Rop2(rop2, src.At(x, y), row[x]);
  }
}

}  // namespace

// Paints a region given in device units, cut to the DC's clip, and reports the changed box.
// Nothing happens without a target, with an empty region or with R2_NOP, which would keep each
// pixel.
void PaintRegion(DC& dc, const Region& rgn, const Source& src, int rop2) {
  Raster* r = Target(dc);
  if (!r || rgn.Empty() || rop2 == R2_NOP)
    return;
  IRect c;
  if (EffectiveClipRect(dc, c)) {
    // A rectangular clip (the usual case): the region's spans are cut to it as
    // they are painted, with no intersected region made first.
    IRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const Region::Band& band : rgn.Bands()) {
      // Bands move by the DC origin before being cut: rows 10 to 20 with origin 5 become 15 to 25,
      // and a clip ending at 18 leaves 15 to 18.
      const int top = std::max(band.top + dc.orgY, c.top), bottom = std::min(band.bottom + dc.orgY, c.bottom);
      if (top >= bottom)
        continue;
      for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
        const int x0 = std::max(band.xs[i] + dc.orgX, c.left), x1 = std::min(band.xs[i + 1] + dc.orgX, c.right);
        if (x0 >= x1)
          continue;
        for (int y = top; y < bottom; ++y)
          PaintSpan(RowOf(*r, y), y, x0, x1, src, rop2);
        // The box starts inside out, so the first painted piece sets all four sides and later ones
        // only widen it.
        box = IRect{std::min(box.left, x0), std::min(box.top, top), std::max(box.right, x1), std::max(box.bottom, bottom)};
      }
    }
    // The box is still inside out, and so empty, if every span fell outside the clip; then no
    // change is reported.
    if (!box.Empty())
      TargetChanged(dc, box);
    return;
  }
  // A clip of several rectangles needs the real intersection, whose rectangles do not overlap.
  // That matters for operations such as XOR, where painting a pixel twice would undo the first
  // pass.
  Region area = ClippedOnRaster(dc, rgn);
  for (const IRect& rc : area.Rects())
    for (int y = rc.top; y < rc.bottom; ++y)
      PaintSpan(RowOf(*r, y), y, rc.left, rc.right, src, rop2);
  TargetChanged(dc, area.Box());
}

void PatRegion(DC& dc, const Region& rgn, const Source& src, uint8_t code) {
  Raster* r = Target(dc);
  // 0xAA is the code whose result is the destination itself, so there is nothing to do.
  if (!r || rgn.Empty() || code == 0xAA)
    return;
  // The region's spans cut to the clip as they are painted (no intersection made first).
  const Region& clip = EffectiveClip(dc);
  const IRect cb = clip.Box();
  ClipCursor cursor(clip);
  IRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  // Paints one piece already inside the clip and widens the changed box by it.
  auto paint = [&](int y, int x0, int x1) {
    uint32_t* row = RowOf(*r, y);
    box = IRect{std::min(box.left, x0), std::min(box.top, y), std::max(box.right, x1), std::max(box.bottom, y + 1)};
    if (code == 0xF0 && !src.patterned) {  // a solid pattern copy: the commonest fill
      // The solid value must have a zero top byte, because it is ORed with the top byte kept from
      // the destination.
      for (int x = x0; x < x1; ++x)
        row[x] = src.solid | (row[x] & 0xFF000000);
      return;
    }
    for (int x = x0; x < x1; ++x) {
      // The frequent codes are written out: 0xF0 copies the pattern, 0x5A XORs it, 0x55 inverts,
      // 0x00 blackens and 0xFF whitens. The default passes 0 as the source, so the code should be
      // one that does not depend on a source.
      switch (code) {
        case 0xF0: row[x] = src.At(x, y) | (row[x] & 0xFF000000); break;
        case 0x5A: row[x] ^= src.At(x, y) & 0xFFFFFF; break;
        case 0x55: row[x] ^= 0xFFFFFF; break;
        case 0x00: row[x] &= 0xFF000000; break;
        case 0xFF: row[x] |= 0xFFFFFF; break;
        default: row[x] = Rop3(code, src.At(x, y), 0, row[x]); break;
      }
    }
  };
  for (const Region::Band& band : rgn.Bands()) {
    // The sums are made in 64 bits, so a far coordinate plus the origin cannot wrap. Once cut to
    // the clip box they fit an int again, which the casts below rely on.
    const int64_t top = std::max<int64_t>(static_cast<int64_t>(band.top) + dc.orgY, cb.top);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(band.bottom) + dc.orgY, cb.bottom);
    // Rows are the outer loop, so the cursor is asked for spans from top to bottom, and from left
    // to right within a row.
    for (int64_t y = top; y < bottom; ++y)
      for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
        const int64_t x0 = std::max<int64_t>(static_cast<int64_t>(band.xs[i]) + dc.orgX, cb.left);
        const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(band.xs[i + 1]) + dc.orgX, cb.right);
        if (x0 < x1)
          cursor.Span(static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1),
                      [&](int a, int b) { paint(static_cast<int>(y), a, b); });
      }
  }
  if (!box.Empty())
    TargetChanged(dc, box);
}

void FillRegionColor(DC& dc, const Region& rgn, COLORREF c) {
  PaintRegion(dc, rgn, SolidSource(ResolveColor(dc, c)), R2_COPYPEN);
}

// Paints colour c where the mask byte is at least 128, with no blending. The position and
// extraClip are in device units; stride is the distance in bytes between mask rows.
void DrawMask(DC& dc, int x, int y, int w, int h, const uint8_t* mask, int stride, COLORREF c,
              const IRect* extraClip) {
  Raster* r = Target(dc);
  if (!r || !mask || w <= 0 || h <= 0)
    return;
  // The mask's box cut to the extra clip, then each row's span to the DC's clip.
  IRect area{x + dc.orgX, y + dc.orgY, x + w + dc.orgX, y + h + dc.orgY};
  if (extraClip) {
    const IRect& e = *extraClip;
    area = IRect{std::max(area.left, e.left + dc.orgX), std::max(area.top, e.top + dc.orgY),
                 std::min(area.right, e.right + dc.orgX), std::min(area.bottom, e.bottom + dc.orgY)};
  }
  const Region& clip = EffectiveClip(dc);
  const IRect cb = clip.Box();
  area = IRect{std::max(area.left, cb.left), std::max(area.top, cb.top), std::min(area.right, cb.right),
               std::min(area.bottom, cb.bottom)};
  uint32_t pixel = ResolveColor(dc, c);
  // Recorded before the clipped area is tested, so the note holds the whole mask at its raster
  // position, even when the clip hides all of it.
  if (RecordingShapes()) {
    plat::test::DrawnShape s;
    s.kind = plat::test::DrawnShape::Mask;
    s.l = x + dc.orgX;
    s.t = y + dc.orgY;
    s.r = s.l + w;
    s.b = s.t + h;
    s.brush = true;
    s.brushColor = pixel;
    // The recorded copy is packed to w bytes a row, which leaves out any padding in stride.
    s.mask.resize(static_cast<size_t>(w) * h);
    for (int yy = 0; yy < h; ++yy)
      std::memcpy(s.mask.data() + static_cast<size_t>(yy) * w, mask + static_cast<size_t>(yy) * stride, static_cast<size_t>(w));
    NoteShape(std::move(s));
  }
  if (area.Empty())
    return;
  ClipCursor cursor(clip);
  IRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int yy = area.top; yy < area.bottom; ++yy) {
    uint32_t* row = RowOf(*r, yy);
    // Maps a raster row back to a mask row: with y 10, origin 5 and a clip starting at row 20,
    // painting begins at mask row 5. The area starts no higher than the mask, so the row is not
    // negative.
    const uint8_t* m = mask + static_cast<size_t>(yy - y - dc.orgY) * stride;
    cursor.Span(yy, area.left, area.right, [&](int x0, int x1) {
      box = IRect{std::min(box.left, x0), std::min(box.top, yy), std::max(box.right, x1), std::max(box.bottom, yy + 1)};
      // Every pixel is stored, either as it was or as the colour: a loop without
      // branches, which the compiler runs several pixels at a time.
      const uint8_t* mm = m + (x0 - x - dc.orgX);
      uint32_t* out = row + x0;
      for (int i = 0; i < x1 - x0; ++i)
        out[i] = mm[i] >= 128 ? pixel : out[i];
    });
  }
  TargetChanged(dc, box);
}

}  // namespace plat::gdi

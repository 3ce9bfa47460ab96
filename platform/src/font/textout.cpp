// Text attributes and text output: TextOut, ExtTextOut and TabbedTextOut. Glyphs
// are FreeType's monochrome bitmaps (no antialiasing, so output is the same on
// every machine), laid into one mask per call and drawn in the text colour in copy
// mode; opaque backgrounds are filled first in the background colour.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "font/charmap.h"
#include "font/text_internal.h"
#include "gdi/sheet.h"
#include "win/font.h"
#include "win/gdi.h"

using namespace plat;
using namespace plat::font;

namespace {

std::string Quoted(LPCSTR text, int count) {
  std::string s = "\"";
  if (text && count > 0)
    s.append(text, static_cast<size_t>(count));
  return s + "\"";
}

// A point of the text's own space (x along the baseline, y down from it) to device.
struct Frame {
  double rx, ry, c, s;
  void Map(double tx, double ty, double& dx, double& dy) const {
    dx = rx + tx * c + ty * s;
    dy = ry - tx * s + ty * c;
  }
  void Unmap(double dx, double dy, double& tx, double& ty) const {
    dx -= rx;
    dy -= ry;
    tx = dx * c - dy * s;
    ty = dx * s + dy * c;
  }
  bool Rotated() const { return s != 0.0 || c != 1.0; }
};

// Device coordinates are kept within +-2^28 before they become ints.
constexpr double kFar = static_cast<double>(1 << 28);
int ToInt(double v) { return static_cast<int>(std::clamp(v, -kFar, kFar)); }

struct TextRect {  // text-space rectangle, right and bottom exclusive
  double x0, y0, x1, y1;
};

gdi::IRect Bounds(const Frame& f, const TextRect& t) {
  double xs[4], ys[4];
  f.Map(t.x0, t.y0, xs[0], ys[0]);
  f.Map(t.x1, t.y0, xs[1], ys[1]);
  f.Map(t.x0, t.y1, xs[2], ys[2]);
  f.Map(t.x1, t.y1, xs[3], ys[3]);
  const double l = *std::min_element(xs, xs + 4), r = *std::max_element(xs, xs + 4);
  const double t0 = *std::min_element(ys, ys + 4), b = *std::max_element(ys, ys + 4);
  return gdi::IRect{ToInt(std::floor(l)) - 1, ToInt(std::floor(t0)) - 1, ToInt(std::ceil(r)) + 1,
                    ToInt(std::ceil(b)) + 1};
}

bool Inside(const Frame& f, const TextRect& t, int px, int py) {
  double tx, ty;
  f.Unmap(px + 0.5, py + 0.5, tx, ty);
  return tx >= t.x0 && tx < t.x1 && ty >= t.y0 && ty < t.y1;
}

// The device pixels whose centres lie in a text-space rectangle, limited to lim.
gdi::Region RectPixels(const Frame& f, const TextRect& t, const gdi::IRect& lim) {
  if (!f.Rotated()) {
    gdi::IRect r{ToInt(std::round(f.rx + t.x0)), ToInt(std::round(f.ry + t.y0)), ToInt(std::round(f.rx + t.x1)),
                 ToInt(std::round(f.ry + t.y1))};
    r.left = std::max(r.left, lim.left);
    r.top = std::max(r.top, lim.top);
    r.right = std::min(r.right, lim.right);
    r.bottom = std::min(r.bottom, lim.bottom);
    return r.Empty() ? gdi::Region() : gdi::Region(r);
  }
  gdi::IRect b = Bounds(f, t);
  b.left = std::max(b.left, lim.left);
  b.top = std::max(b.top, lim.top);
  b.right = std::min(b.right, lim.right);
  b.bottom = std::min(b.bottom, lim.bottom);
  if (b.Empty())
    return gdi::Region();
  std::vector<std::vector<int>> rows(static_cast<size_t>(b.bottom - b.top));
  for (int y = b.top; y < b.bottom; ++y) {
    int start = 0;
    bool in = false;
    for (int x = b.left; x <= b.right; ++x) {
      const bool on = x < b.right && Inside(f, t, x, y);
      if (on && !in)
        start = x;
      if (!on && in) {
        rows[y - b.top].push_back(start);
        rows[y - b.top].push_back(x);
      }
      in = on;
    }
  }
  return gdi::Region::FromRows(b.top, rows);
}

gdi::IRect Intersect(gdi::IRect a, const gdi::IRect& b) {
  a.left = std::max(a.left, b.left);
  a.top = std::max(a.top, b.top);
  a.right = std::min(a.right, b.right);
  a.bottom = std::min(a.bottom, b.bottom);
  return a;
}

// A text-space rectangle as a path on the sheet.
gdi::SheetPath RectPath(const Frame& f, const TextRect& t) {
  gdi::SheetPath p;
  double x, y;
  f.Map(t.x0, t.y0, x, y);
  p.MoveTo(x, y);
  f.Map(t.x1, t.y0, x, y);
  p.LineTo(x, y);
  f.Map(t.x1, t.y1, x, y);
  p.LineTo(x, y);
  f.Map(t.x0, t.y1, x, y);
  p.LineTo(x, y);
  p.Close();
  return p;
}

void AppendUtf8(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

// Keeps a run on a printer sheet: the opaque box and cell as fills in the background
// colour, the glyphs of the realised face at the positions the raster uses, with the
// characters they stand for (so the text can be found and copied), and the underline
// and strike-out as fills in the text colour.
void KeepRun(gdi::DC& dc, gdi::Sheet& sheet, Realised& r, const Frame& frame, const uint8_t* s, int count,
             double hx, double by, const RunLayout& lay, const gdi::IRect* opaqueBox, const gdi::IRect* clipBox,
             const TextRect& cell, const TextRect& ulRect, const TextRect& soRect, bool anyVisible) {
  const uint32_t bk = gdi::ResolveColor(dc, dc.st.bkColor), ink = gdi::ResolveColor(dc, dc.st.textColor);
  gdi::SheetPaint bkPaint, inkPaint;
  bkPaint.solid = bk;
  inkPaint.solid = ink;
  if (opaqueBox && !opaqueBox->Empty()) {
    gdi::SheetPath p;
    p.Rect(opaqueBox->left, opaqueBox->top, opaqueBox->right, opaqueBox->bottom);
    gdi::SheetFill(dc, sheet, std::move(p), bkPaint, false);
  }
  if (count <= 0 || !anyVisible)
    return;
  if (dc.st.bkMode == OPAQUE)
    gdi::SheetFill(dc, sheet, RectPath(frame, cell), bkPaint, false, clipBox);
  if (r.file && !r.file->path.empty()) {
    // One text item per word. The raster places each glyph at a hinted position; the
    // outlines are a little narrower or wider, so a word's glyphs are spread by the
    // ratio of the two widths (and drawn that much wider or narrower), which keeps
    // the word where the raster has it and reads as one word, not letters apart.
    int at = 0;
    while (at < count) {
      while (at < count && s[at] == ' ')
        ++at;
      int end = at;
      while (end < count && s[end] != ' ')
        ++end;
      if (end == at)
        break;
      double natural = 0;
      for (int i = at; i + 1 < end; ++i)
        natural += NaturalWidth(r, s[i]);
      const double placed = lay.x[end - 1] - lay.x[at];
      double k = end - at > 1 && natural > 0 ? std::abs(placed) / natural : 1.0;
      const bool spread = k > 0.8 && k < 1.25;
      if (!spread)
        k = 1.0;
      gdi::SheetOp op;
      op.kind = gdi::SheetOp::Text;
      op.clip = gdi::SheetClip(dc, sheet, clipBox);
      op.file = r.file->path;
      op.faceIndex = r.file->index;
      op.matrix[0] = k * r.xem * r.cosA;
      op.matrix[1] = -k * r.xem * r.sinA;
      op.matrix[2] = r.yem * r.sinA;
      op.matrix[3] = r.yem * r.cosA;
      op.paint.solid = ink;
      double along = 0;
      for (int i = at; i < end; ++i) {
        const double offset = spread ? along * k * (placed < 0 ? -1 : 1) : lay.x[i] - lay.x[at];
        along += NaturalWidth(r, s[i]);
        const uint32_t g = r.glyphIndex[s[i]];
        if (g == 0)
          continue;
        double ox, oy;
        frame.Map(hx + lay.x[at] + offset, by, ox, oy);
        if (std::abs(ox) >= kFar || std::abs(oy) >= kFar)
          continue;
        op.glyphs.push_back(g);
        op.gx.push_back(ox + dc.orgX);
        op.gy.push_back(oy + dc.orgY);
        const size_t before = op.utf8.size();
        const uint32_t u = CharToUnicode(r.charSet, s[i]);
        AppendUtf8(op.utf8, u ? u : 0xFFFD);
        op.bytes.push_back(static_cast<int>(op.utf8.size() - before));
      }
      if (!op.glyphs.empty() && !sheet.clips[static_cast<size_t>(op.clip)].empty())
        sheet.ops.push_back(std::move(op));
      at = end;
    }
  }
  if (r.underline)
    gdi::SheetFill(dc, sheet, RectPath(frame, ulRect), inkPaint, false, clipBox);
  if (r.strikeOut)
    gdi::SheetFill(dc, sheet, RectPath(frame, soRect), inkPaint, false, clipBox);
}

// Draws one run. Everything in device pixels relative to the DC origin.
BOOL DrawRun(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, int count, const int* dx,
             bool extended) {
  gdi::DC* dc = gdi::LookupDC(hdc);
  if (!dc || count < 0 || (count > 0 && !text))
    return FALSE;
  if (dc->kind == gdi::DCKind::Recording || dc->trace) {
    std::string call = extended ? "ExtTextOut(" : "TextOut(";
    auto arg = [&](long v) {
      call.append(std::to_string(v));
      call.push_back(',');
    };
    arg(x);
    arg(y);
    if (extended) {
      arg(static_cast<long>(options));
      if (rc) {
        arg(rc->left);
        arg(rc->top);
        arg(rc->right);
        arg(rc->bottom);
      }
    }
    call.append(Quoted(text, count));
    if (dx) {
      // The width array as given, so tests see the positions each character gets.
      call.append(",dx=[");
      for (int i = 0; i < count; ++i) {
        if (i > 0)
          call.push_back(' ');
        call.append(std::to_string(dx[i]));
      }
      call.push_back(']');
    }
    call.push_back(')');
    gdi::TraceCall(*dc, call);
  }
  if (dc->kind == gdi::DCKind::MetaFile)
    return extended ? gdi::MetaRecordExtTextOut(hdc, x, y, options, rc, text, count, dx)
                    : gdi::MetaRecordTextOut(hdc, x, y, text, count);
  if (dc->kind == gdi::DCKind::Recording)
    return TRUE;
  if (dc->invalid)
    return FALSE;
  plat::Raster* target = gdi::Target(*dc);
  if (!target)
    return FALSE;
  Realised* r = RealiseFor(*dc);
  if (!r)
    return FALSE;

  const UINT align = dc->st.textAlign;
  const bool updateCP = (align & TA_UPDATECP) != 0;
  int lx = updateCP ? dc->st.curX : x, ly = updateCP ? dc->st.curY : y;
  int refX = 0, refY = 0;
  gdi::LPtoDPWide(*dc, lx, ly, refX, refY);

  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  RunLayout lay = LayoutRun(*dc, *r, s, count, dx);
  double hx = 0;
  switch (align & TA_CENTER) {
  case TA_RIGHT: hx = -lay.width; break;
  case TA_CENTER: hx = -(lay.width / 2); break;
  default: break;
  }
  double by = 0;
  switch (align & TA_BASELINE) {
  case TA_BOTTOM: by = -r->descent; break;
  case TA_BASELINE: by = 0; break;
  default: by = r->ascent; break;  // TA_TOP
  }
  const Frame frame{static_cast<double>(refX), static_cast<double>(refY), r->cosA, r->sinA};

  // Everything drawn stays inside the DC's clip box (device units of the DC).
  gdi::IRect lim = gdi::EffectiveClip(*dc).Box();
  lim.left -= dc->orgX;
  lim.right -= dc->orgX;
  lim.top -= dc->orgY;
  lim.bottom -= dc->orgY;
  const bool clipped = rc && (options & ETO_CLIPPED);
  gdi::IRect box{};
  if (rc)
    box = gdi::MapRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
  if (clipped)
    lim = Intersect(lim, box);

  const int cellL = static_cast<int>(std::min(hx, hx + lay.width)), cellR = static_cast<int>(std::max(hx, hx + lay.width));
  const TextRect cell{static_cast<double>(cellL), by - r->ascent, static_cast<double>(cellR), by + r->descent};
  const TextRect ulRect{cell.x0, by + r->ulOffset, cell.x1, by + r->ulOffset + r->ulThick};
  const TextRect soRect{cell.x0, by - r->soOffset, cell.x1, by - r->soOffset + r->soThick};
  // On a printer sheet the run is kept as its glyphs (with its boxes and lines as fills).
  gdi::SheetScope keep(*dc);
  if (keep)
    KeepRun(*dc, *keep.sheet(), *r, frame, s, count, hx, by, lay, rc && (options & ETO_OPAQUE) ? &box : nullptr,
            clipped ? &box : nullptr, cell, ulRect, soRect, !lim.Empty());
  if (rc && (options & ETO_OPAQUE) && !box.Empty())
    gdi::FillRegionColor(*dc, gdi::Region(box), dc->st.bkColor);
  if (dc->st.bkMode == OPAQUE && count > 0 && !lim.Empty()) {
    gdi::Region bg = RectPixels(frame, cell, lim);
    if (!bg.Empty())
      gdi::FillRegionColor(*dc, bg, dc->st.bkColor);
  }

  // Lay the glyphs into one mask over the union of their bitmaps and lines.
  struct Placed {
    const Glyph* g;  // null: a big glyph, rendered when the mask is filled
    int x, y;        // bitmap corner (cached glyphs) or pen position (big ones), device
    uint8_t c;
    gdi::IRect reach;  // big glyphs: where any of its ink can fall
  };
  const bool cached = CachesGlyphs(*r);
  std::vector<Placed> placed;
  placed.reserve(static_cast<size_t>(count));
  gdi::IRect ink{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
  auto grow = [&](const gdi::IRect& b) {
    ink.left = std::min(ink.left, b.left);
    ink.top = std::min(ink.top, b.top);
    ink.right = std::max(ink.right, b.right);
    ink.bottom = std::max(ink.bottom, b.bottom);
  };
  for (int i = 0; i < count; ++i) {
    double ox, oy;
    frame.Map(hx + lay.x[i], by, ox, oy);
    if (std::abs(ox) >= kFar || std::abs(oy) >= kFar)
      continue;  // far outside every raster
    const int px = static_cast<int>(std::lround(ox)), py = static_cast<int>(std::lround(oy));
    if (!cached) {
      // Bounds from the cell, wide enough for any overhang of the glyph.
      const double w = r->maxWidth, h = r->height;
      const gdi::IRect reach = Bounds(frame, TextRect{hx + lay.x[i] - w, by - 2 * h, hx + lay.x[i] + 2 * w, by + 2 * h});
      grow(reach);
      placed.push_back(Placed{nullptr, px, py, s[i], reach});
      continue;
    }
    const Glyph& g = GlyphFor(*r, s[i]);
    if (g.w <= 0 || g.h <= 0)
      continue;
    const int gx = px + g.left, gy = py - g.top;
    placed.push_back(Placed{&g, gx, gy, s[i], {}});
    grow(gdi::IRect{gx, gy, gx + g.w, gy + g.h});
  }
  if (r->underline && count > 0)
    grow(Bounds(frame, ulRect));
  if (r->strikeOut && count > 0)
    grow(Bounds(frame, soRect));
  gdi::IRect mb = Intersect(ink, lim);
  if (!frame.Rotated()) {
    // Glyphs stay in their cell's rows, so opaque text always covers what it drew.
    const int cellTop = static_cast<int>(std::lround(refY + by - r->ascent));
    mb.top = std::max(mb.top, cellTop);
    mb.bottom = std::min(mb.bottom, cellTop + r->height);
  }
  if (count > 0 && !mb.Empty()) {
    const int mw = mb.right - mb.left, mh = mb.bottom - mb.top;
    std::vector<uint8_t> mask(static_cast<size_t>(mw) * mh, 0);
    bool any = false;
    // Big glyphs are rendered only where they can reach the mask, each character once.
    std::vector<std::shared_ptr<const Glyph>> big(256);
    for (const Placed& p : placed) {
      int gx = p.x - mb.left, gy = p.y - mb.top;
      if (!p.g) {
        if (Intersect(p.reach, mb).Empty())
          continue;
        if (!big[p.c])
          big[p.c] = BigGlyph(*r, p.c);
        gx += big[p.c]->left;
        gy -= big[p.c]->top;
      }
      const Glyph& g = p.g ? *p.g : *big[p.c];
      // Inked bits become 255, the rest stay: no branch per bit.
      uint8_t inked = 0;
      const int x0 = std::max(0, -gx), x1 = std::min(g.w, mw - gx);
      for (int yy = std::max(0, -gy); yy < g.h && gy + yy < mh; ++yy) {
        const uint8_t* src = g.bits.data() + static_cast<size_t>(yy) * g.w;
        uint8_t* dst = mask.data() + static_cast<size_t>(gy + yy) * mw;
        for (int xx = x0; xx < x1; ++xx) {
          const uint8_t bit = src[xx] ? 255 : 0;
          dst[gx + xx] |= bit;
          inked |= bit;
        }
      }
      any = any || inked != 0;
    }
    auto addLine = [&](const TextRect& t) {
      gdi::Region line = RectPixels(frame, t, mb);
      for (const gdi::IRect& lr : line.Rects())
        for (int yy = lr.top; yy < lr.bottom; ++yy)
          for (int xx = lr.left; xx < lr.right; ++xx) {
            mask[static_cast<size_t>(yy - mb.top) * mw + (xx - mb.left)] = 255;
            any = true;
          }
    };
    if (r->underline)
      addLine(ulRect);
    if (r->strikeOut)
      addLine(soRect);
    if (any)
      gdi::DrawMask(*dc, mb.left, mb.top, mw, mh, mask.data(), mw, dc->st.textColor, clipped ? &box : nullptr);
  }

  if (updateCP) {
    // The current position is a 16-bit logical point, as in the period.
    const int64_t adv = LogX(*dc, std::abs(lay.width)) * (lay.width >= 0 ? 1 : -1);
    int64_t cx = dc->st.curX;
    if ((align & TA_CENTER) == TA_LEFT)
      cx += adv;
    else if ((align & TA_CENTER) == TA_RIGHT)
      cx -= adv;
    dc->st.curX = static_cast<int>(std::clamp<int64_t>(cx, -32768, 32767));
  }
  return TRUE;
}

// Tab stops: none (every 8 average widths), one (every that many units) or a list.
int NextTab(int pos, int tabs, const int* stops, int avg) {
  if (tabs <= 1 || !stops) {
    int step = (tabs == 1 && stops && stops[0] > 0) ? stops[0] : 8 * std::max(avg, 1);
    return (pos / step + 1) * step;
  }
  for (int i = 0; i < tabs; ++i)
    if (stops[i] > pos)
      return stops[i];
  return -1;
}

LONG Tabbed(HDC hdc, int x, int y, LPCSTR text, int count, int tabs, const int* stops, int origin, bool draw) {
  gdi::DC* dc = gdi::LookupDC(hdc);
  if (!dc || count < 0 || (count > 0 && !text))
    return 0;
  Realised* r = RealiseFor(*dc);
  if (!r)
    return 0;
  const int avg = LogX(*dc, r->aveWidth);
  const int space = LogX(*dc, CharWidth(*r, 32));
  int pos = x - origin;  // logical, relative to the tab origin
  int start = 0;
  for (int i = 0; i <= count; ++i) {
    if (i < count && text[i] != '\t')
      continue;
    const int n = i - start;
    if (n > 0) {
      if (draw)
        DrawRun(hdc, origin + pos, y, 0, nullptr, text + start, n, nullptr, false);
      SIZE sz{};
      MeasureText(hdc, text + start, n, &sz);
      pos += sz.cx;
    }
    if (i < count) {
      int next = NextTab(pos, tabs, stops, avg);
      pos = next > pos ? next : pos + space;
    }
    start = i + 1;
  }
  const int cy = LogY(*dc, r->ascent) + LogY(*dc, r->descent);
  return static_cast<LONG>(MAKELONG(static_cast<WORD>(std::clamp(pos - (x - origin), 0, 32767)), static_cast<WORD>(cy)));
}

}  // namespace

UINT SetTextAlign(HDC hdc, UINT align) {
  gdi::DC* dc = gdi::LookupDC(hdc);
  if (!dc)
    return 0;
  if (gdi::Traces(*dc))
    gdi::TraceCall(*dc, "SetTextAlign(" + std::to_string(align) + ")");
  const UINT prev = dc->st.textAlign;
  dc->st.textAlign = align;
  if (dc->kind == gdi::DCKind::MetaFile)
    gdi::MetaRecordSetTextAlign(hdc, align);
  return prev;
}

UINT GetTextAlign(HDC hdc) {
  gdi::DC* dc = gdi::LookupDC(hdc);
  return dc ? dc->st.textAlign : 0;
}

int SetTextCharacterExtra(HDC hdc, int extra) {
  gdi::DC* dc = gdi::LookupDC(hdc);
  if (!dc)
    return 0;
  if (gdi::Traces(*dc))
    gdi::TraceCall(*dc, "SetTextCharacterExtra(" + std::to_string(extra) + ")");
  const int prev = dc->st.charExtra;
  dc->st.charExtra = extra;
  if (dc->kind == gdi::DCKind::MetaFile)
    gdi::MetaRecordSetTextCharacterExtra(hdc, extra);
  return prev;
}

int GetTextCharacterExtra(HDC hdc) {
  gdi::DC* dc = gdi::LookupDC(hdc);
  return dc ? dc->st.charExtra : 0;
}

int SetTextJustification(HDC hdc, int breakExtra, int breakCount) {
  gdi::DC* dc = gdi::LookupDC(hdc);
  if (!dc)
    return 0;
  if (gdi::Traces(*dc))
    gdi::TraceCall(*dc, "SetTextJustification(" + std::to_string(breakExtra) + "," + std::to_string(breakCount) + ")");
  dc->st.breakExtra = breakCount > 0 ? breakExtra : 0;
  dc->st.breakCount = breakCount > 0 ? breakCount : 0;
  if (dc->kind == gdi::DCKind::MetaFile)
    gdi::MetaRecordSetTextJustification(hdc, breakExtra, breakCount);
  return 1;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count) {
  return DrawRun(dc, x, y, 0, nullptr, text, count, nullptr, false);
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count, const int* dx) {
  if (count > 0x7FFF)
    return FALSE;
  return DrawRun(dc, x, y, options, rc, text, static_cast<int>(count), dx, true);
}

LONG TabbedTextOut(HDC dc, int x, int y, LPCSTR text, int count, int tabs, const int* tabStops, int tabOrigin) {
  return Tabbed(dc, x, y, text, count, tabs, tabStops, tabOrigin, true);
}

DWORD GetTabbedTextExtent(HDC dc, LPCSTR text, int count, int tabs, const int* tabStops) {
  return static_cast<DWORD>(Tabbed(dc, 0, 0, text, count, tabs, tabStops, 0, false));
}

// Chart series rows: bars, ticks and labels, each row one object whose elements are
// placed from a start, an end and optional gaps, painted, boxed and hit-tested
// element by element.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/gfxalloc.h"
#include "graphics/gfxmath.h"
#include "graphics/marker.h"
#include "graphics/oogs_internal.h"
#include "graphics/oogs_series.h"
#include "graphics/sysutils.h"
#include "graphics/xform.h"
#include "text/fm.h"

namespace {

// Handles chart rows whose elements are not stored as objects but worked out again when needed.
// Positions gives the coordinates along the axis; BarGeometry, TickEnds or LabelGeometry turns one
// of them into corners, ends or a turned box, and painting, hit tests and marks share these
// results, so that they agree. SeriesClassProc receives the messages and branches on the row type.
// A row owns heap copies of the arrays it was given: Shape and LabelPoints replace them, Destroy
// frees them. Label texts lie one after another in a single buffer, reached through 16-bit
// offsets.
constexpr double kDegreeTenth = 0.1 * 0.017453292520029296;
constexpr double kDiagonal = 0.7071067811;

bool IsSeries(const OogsObject* o) {
  return o && (o->type == OOGS_BARSERIES || o->type == OOGS_TICKSERIES || o->type == OOGS_LABELSERIES);
}
BarSeriesData* Bars(OogsObject* o) { return static_cast<BarSeriesData*>(o->classData); }
TickSeriesData* Ticks(OogsObject* o) { return static_cast<TickSeriesData*>(o->classData); }
LabelSeriesData* Labels(OogsObject* o) { return static_cast<LabelSeriesData*>(o->classData); }

// A copy of n entries from the context's heap (null for n = 0 or no source).
template <typename T>
bool CopyArray(MMHeapHandle heap, const T* src, size_t n, T** out) {
  *out = nullptr;
  // No source counts as success with a null result, so optional arrays stay optional in the copy;
  // false means that the allocation failed.
  if (!src || n == 0) return true;
  *out = static_cast<T*>(GfxAlloc(heap, sizeof(T) * n));
  if (!*out) return false;
  std::memcpy(*out, src, sizeof(T) * n);
  return true;
}

void Free(void* p) {
  if (p) GfxFreeAny(p);
}

// Five elements have four gaps. The test keeps a count of 0 from wrapping round to a huge number.
size_t Gaps(uint16_t count) { return count > 1 ? count - 1u : 0u; }

// Element positions along the row's axis: start plus the gaps, or an even spread.
std::vector<int16_t> Positions(uint16_t count, int16_t start, int16_t end, const int16_t* gaps) {
  std::vector<int16_t> out(count);
  if (count == 0) return out;
  if (gaps) {
    // The sum runs in 32 bits and is clamped on output, so a large intermediate value does not
    // distort later positions. Start 100 with gaps 20 and 30 gives 100, 120, 150.
    int32_t p = start;
    for (uint16_t i = 0; i < count; ++i) {
      out[i] = OogsClamp16(p);
      // gaps has one entry fewer than there are elements, so the last element must not read one.
      if (i + 1 < count) p += gaps[i];
    }
    return out;
  }
  SysStep step;
  int32_t value, error;
  // The span is divided by the number of intervals, so 5 elements from 0 to 100 stand 25 apart. A
  // lone element passes 1, as there would be 0 intervals to divide by.
  SysStepInit(start, end, count > 1 ? count - 1 : 1, &step, &value, &error);
  for (uint16_t i = 0; i < count; ++i) {
    out[i] = OogsClamp16(value);
    SysStepNext(&value, &error, &step);
  }
  return out;
}

// A missing array reads as 0, and a shared value sits at index 0.
int16_t Entry(const int16_t* a, bool perElement, uint16_t i) { return a ? a[perElement ? i : 0] : 0; }

// y grows upwards, so a normal box has its left no greater than its right and its top no less than
// its bottom.
RECT Normal(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top < r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// The first box replaces acc instead of joining it, so the caller's zero box does not pull the
// result towards the origin.
void Join(RECT* acc, bool* any, const RECT& r) {
  const RECT n = Normal(r);
  if (!*any) {
    *acc = n;
    *any = true;
    return;
  }
  acc->left = std::min(acc->left, n.left);
  acc->right = std::max(acc->right, n.right);
  acc->top = std::max(acc->top, n.top);
  acc->bottom = std::min(acc->bottom, n.bottom);
}

int16_t LineWidth(OogsView* v, uint8_t code) { return code == LINE_WIDTH_THIN ? 0 : OogsLineWidth(v, code); }

// ---- bars ----

struct Bar {
  POINT corner[4];  // polygon order
  RECT box;
};

// False for a bar of length 0, which is therefore not painted, hit or marked.
bool BarGeometry(const BarSeriesData* d, uint16_t i, int16_t pos, Bar* out) {
  const int16_t len = d->lengths ? d->lengths[i] : 0;
  if (len == 0) return false;
  const bool alongY = d->flags & SERIES_AXIS_Y;
  // Thickness runs up the axis for rows along x but down for rows along y: position 100 and
  // thickness 20 cover 100 to 120 or 100 to 80.
  const int16_t a0 = pos, a1 = alongY ? Int16Sub(pos, d->thickness) : Int16Add(pos, d->thickness);
  const int16_t c0 = Entry(d->bases, d->flags & BAR_BASES_PER_ELEMENT, i), c1 = Int16Add(c0, len);
  // (axis, cross) corners: base near, base far, top far, top near.
  POINT p[4] = {{a0, c0}, {a1, c0}, {a1, c1}, {a0, c1}};
  // A slant makes the bar a parallelogram: a far-end slant shifts the end edge (the
  // top corners) along the axis, as for the top face of a deep bar; a side slant
  // shifts the far side (the corners at position + thickness) across it, as for
  // the side face.
  if (d->offset) {
    if (d->flags & BAR_SLANT_FAR_END) {
      p[2].x = Int16Add(p[2].x, d->offset);
      p[3].x = Int16Add(p[3].x, d->offset);
    } else {
      p[1].y = Int16Add(p[1].y, d->offset);
      p[2].y = Int16Add(p[2].y, d->offset);
    }
  }
  // Up to here x means along the axis and y across it; rows along y swap them last. Position 100,
  // thickness 20, base 0, length 50 and a far-end slant of 10 give (100, 0), (120, 0), (130, 50),
  // (110, 50) before the swap.
  for (POINT& q : p)
    if (alongY) std::swap(q.x, q.y);
  std::memcpy(out->corner, p, sizeof p);
  SysPointsBBox(p, 4, &out->box);
  return true;
}

RECT BarOutline(const BarSeriesData* d) {
  const bool alongY = d->flags & SERIES_AXIS_Y;
  // A bar spans position .. position + thickness (rows along y: position -
  // thickness); the thickness may be negative, as for a side face drawn toward
  // the lesser side, so the box reaches over both ends of the first and last bar.
  const int32_t t = alongY ? -int32_t{d->thickness} : int32_t{d->thickness};
  const int32_t first = d->start, last = d->end;
  // Positions lie between start and end, so the two outer bars settle the extent along the axis:
  // start 0, end 90 and thickness 20 give 0 to 110.
  int32_t lo = std::min({first, last, first + t, last + t});
  int32_t hi = std::max({first, last, first + t, last + t});
  int32_t clo = INT32_MAX, chi = INT32_MIN;
  for (uint16_t i = 0; i < d->count; ++i) {
    const int32_t b = Entry(d->bases, d->flags & BAR_BASES_PER_ELEMENT, i);
    // A negative length puts the end below the base, so both go into the minimum and the maximum.
    const int32_t e = b + (d->lengths ? d->lengths[i] : 0);
    clo = std::min({clo, b, e});
    chi = std::max({chi, b, e});
  }
  // Without bars the limits still hold their starting extremes, which must not reach the box.
  if (d->count == 0) clo = chi = 0;
  if (d->offset) {
    const int32_t off = std::abs(int32_t{d->offset});
    if (d->flags & BAR_SLANT_FAR_END) {
      if (d->offset > 0) hi += off; else lo -= off;
    } else {
      if (d->offset > 0) chi += off; else clo -= off;
    }
  }
  RECT r = alongY ? RECT{OogsClamp16(clo), OogsClamp16(hi), OogsClamp16(chi), OogsClamp16(lo)}
                  : RECT{OogsClamp16(lo), OogsClamp16(chi), OogsClamp16(hi), OogsClamp16(clo)};
  return r;
}

void PaintBars(OogsContext* c, BarSeriesData* d) {
  OogsView* v = c->view;
  HDC dc = OogsDC(v);
  const bool gradientBrush = d->style.fill.style > PBC_BRUSH_SOLID;
  OogsSelectAttrs(v, 1, 0, &d->style.line, 0);
  if (gradientBrush && (v->options->paintFlags & PF_GRADIENTS) && v->gfx.technology != DT_PLOTTER) {
    // The bars take the brush the device context holds.
  } else {
    // A copy is changed, so the row keeps its gradient style although it is drawn solid here.
    FillAttr fill = d->style.fill;
    if (gradientBrush) fill.style = PBC_BRUSH_SOLID;
    OogsSelectAttrs(v, 4, 0, &fill, 0);
  }
  const std::vector<int16_t> pos = Positions(d->count, d->start, d->end, nullptr);
  for (uint16_t i = 0; i < d->count; ++i) {
    Bar b;
    if (!BarGeometry(d, i, pos[i], &b)) continue;
    if (d->offset) {
      Polygon(dc, b.corner, 4);
    } else {
      const RECT r = Normal(b.box);
      // Corner ellipses of size 0 make this a plain rectangle.
      RoundRect(dc, r.left, r.top, r.right, r.bottom, 0, 0);
    }
  }
}

// ---- ticks ----

void TickEnds(const TickSeriesData* d, uint16_t i, int16_t pos, POINT* a, POINT* b) {
  const bool alongY = d->flags & SERIES_AXIS_Y;
  // A tick can start a step further across than the one before: start 10 and crossStep 5 put tick
  // 3 at 25.
  const int16_t cross = Int16Add(Entry(d->starts, d->startsPerElement, i), Int16Mul(static_cast<int16_t>(i), d->crossStep));
  *a = alongY ? POINT{cross, pos} : POINT{pos, cross};
  const int16_t len = Entry(d->lengths, d->lengthsPerElement, i);
  // Bits 1 and 2 of tickFlags choose the direction, whatever the row's axis: 0 along x, 2 along y,
  // 1 along the rising diagonal, 3 the same diagonal the other way.
  switch ((d->style.tickFlags >> 1) & 3) {
    case 0: *b = POINT{Int16Add(a->x, len), a->y}; break;
    case 2: *b = POINT{a->x, Int16Add(a->y, len)}; break;
    case 1: {
      // len is measured along the diagonal, so each coordinate gets len times the sine of 45
      // degrees: 100 gives 70 after truncation.
      const int16_t k = static_cast<int16_t>(GfxTrunc(len * kDiagonal));
      *b = POINT{Int16Add(a->x, k), Int16Add(a->y, k)};
      break;
    }
    default: {
      const int16_t k = static_cast<int16_t>(GfxTrunc(len * kDiagonal));
      *b = POINT{Int16Sub(a->x, k), Int16Sub(a->y, k)};
      break;
    }
  }
}

bool TickMarkers(const TickSeriesData* d) { return (d->style.tickFlags & 1) && d->style.marker != 0; }

// The bare lines, without pen width or markers. A row without ticks gives the zero box.
RECT TickOutline(const TickSeriesData* d) {
  RECT r{0, 0, 0, 0};
  bool any = false;
  const std::vector<int16_t> pos = Positions(d->count, d->start, d->end, d->gaps);
  for (uint16_t i = 0; i < d->count; ++i) {
    POINT a, b;
    TickEnds(d, i, pos[i], &a, &b);
    Join(&r, &any, RECT{a.x, a.y, b.x, b.y});
  }
  return r;
}

RECT TickBox(OogsView* v, const TickSeriesData* d) {
  RECT r = TickOutline(d);
  const int16_t w = LineWidth(v, d->style.line.width);
  if (w) OogsWidenBox(&r, Int16Half(w), Int16Half(w));
  if (TickMarkers(d) && v->marker) {
    int16_t mw = 0, mh = 0;
    MarkerGetSize(v->marker, d->style.marker, &mw, &mh);
    const int16_t m = std::max(mw, mh), h = mh;
    if (w && w > m) return r;
    const bool alongY = d->flags & SERIES_AXIS_Y;
    const int32_t width = r.right - r.left, height = r.top - r.bottom;
    // Markers sit on the middle of the ticks, so they stick out at the row's ends and where ticks
    // are shorter than the marker. With m = 40, a width of 10 grows by 15 a side to reach 40,
    // while a width of 100 grows by 20 a side.
    if (!alongY || width < m) {
      const int32_t g = width > m ? m / 2 : (m - width) / 2;
      r.left = OogsClamp16(r.left - g);
      r.right = OogsClamp16(r.right + g);
    }
    if (alongY || height < h) {
      const int32_t g = height > h ? h / 2 : (h - height) / 2;
      r.bottom = OogsClamp16(r.bottom - g);
      r.top = OogsClamp16(r.top + g);
    }
  }
  return r;
}

void PaintTicks(OogsContext* c, TickSeriesData* d) {
  OogsView* v = c->view;
  HDC dc = OogsDC(v);
  OogsSelectAttrs(v, 1, 0, &d->style.line, 0);
  const std::vector<int16_t> pos = Positions(d->count, d->start, d->end, d->gaps);
  for (uint16_t i = 0; i < d->count; ++i) {
    POINT a, b;
    TickEnds(d, i, pos[i], &a, &b);
    MoveTo(dc, a.x, a.y);
    LineTo(dc, b.x, b.y);
  }
  // A second pass, so that no later tick line crosses a marker already drawn.
  if (TickMarkers(d) && v->marker)
    for (uint16_t i = 0; i < d->count; ++i) {
      POINT a, b;
      TickEnds(d, i, pos[i], &a, &b);
      MarkerDraw(v->marker, d->style.marker, POINT{Int16Half(Int16Add(a.x, b.x)), Int16Half(Int16Add(a.y, b.y))},
                 d->style.line.color);
    }
}

// ---- labels ----

struct Label {
  POINT anchor;
  RECT box;         // unturned, after the alignment offset
  POINT corner[4];  // turned about the anchor
};

// Builds the box with its lower left corner on the anchor, shifts it by the alignment and then
// turns the corners. box stays unturned, so that a hit test can use a plain point-in-box check.
Label LabelGeometry(OogsView* v, const LabelSeriesData* d, uint16_t i, int16_t pos) {
  Label l{};
  const int16_t cross = Entry(d->cross, d->flags & LABEL_CROSS_PER_ELEMENT, i);
  l.anchor = (d->flags & SERIES_AXIS_Y) ? POINT{cross, pos} : POINT{pos, cross};
  const int16_t size = d->sizes ? d->sizes[i] : 0;
  RECT b{l.anchor.x, Int16Add(l.anchor.y, d->height), Int16Add(l.anchor.x, size), l.anchor.y};
  POINT off;
  SeriesAnchorOffset(v, &b, d->alignment, &off);
  b = RECT{Int16Add(b.left, off.x), Int16Add(b.top, off.y), Int16Add(b.right, off.x), Int16Add(b.bottom, off.y)};
  l.box = b;
  OogsBoxCorners(&b, l.corner);
  // angle counts tenths of a degree, so 900 is a quarter turn. Turning about the anchor, not a
  // corner of the box, keeps an aligned label attached to its position.
  if (d->angle) XfRotatePoints(l.anchor, d->angle * kDegreeTenth, 4, l.corner, l.corner);
  return l;
}

RECT LabelBox(OogsView* v, const LabelSeriesData* d) {
  RECT r{0, 0, 0, 0};
  bool any = false;
  const std::vector<int16_t> pos = Positions(d->count, d->start, d->end, d->gaps);
  for (uint16_t i = 0; i < d->count; ++i) {
    const Label l = LabelGeometry(v, d, i, pos[i]);
    RECT b;
    SysPointsBBox(l.corner, 4, &b);
    Join(&r, &any, b);
  }
  return r;
}

void PaintLabels(OogsContext* c, LabelSeriesData* d) {
  OogsView* v = c->view;
  FMContext* fm = v->fontContext;
  if (fm) {
    FMSelectFont(fm, d->style.face ? d->style.face : v->faceName, static_cast<uint16_t>(d->height),
                 d->style.styleFlags, d->style.color);
    // The font context belongs to the view and not to the row, so the angle goes back to 0 at the
    // end.
    FMSetAngle(fm, d->angle);
  }
  const std::vector<int16_t> pos = Positions(d->count, d->start, d->end, d->gaps);
  // A row may have fewer strings than labels; offsets from strings onwards are not filled in yet.
  for (uint16_t i = 0; i < d->count && i < d->strings; ++i) {
    const Label l = LabelGeometry(v, d, i, pos[i]);
    // Text starts at the lower left corner of the aligned box, which has to make the same turn as
    // the box corners.
    POINT origin{l.box.left, l.box.bottom};
    if (d->angle) XfRotatePoints(l.anchor, d->angle * kDegreeTenth, 1, &origin, &origin);
    const char* text = d->buffer + d->offsets[i];
    const FMTextRun run{static_cast<uint16_t>(std::strlen(text)), text};
    if (fm) {
      const FMPoint p{origin.x, origin.y};
      FMTextOutAt(fm, &run, &p);
    } else {
      // A view without a font context (a bare device) still shows the labels.
      TextOut(OogsDC(v), origin.x, Int16Add(origin.y, d->height), text, run.count);
    }
  }
  if (fm) FMSetAngle(fm, 0);
}

// ---- common ----

RECT OutlineBox(OogsView* v, OogsObject* o) {
  switch (o->type) {
    case OOGS_BARSERIES: return BarOutline(Bars(o));
    case OOGS_TICKSERIES: return TickOutline(Ticks(o));
    default: return LabelBox(v, Labels(o));
  }
}

// The outline plus half the line width on each side. Label rows have no line, so both of their
// boxes are the same.
RECT FullBox(OogsView* v, OogsObject* o) {
  switch (o->type) {
    case OOGS_BARSERIES: {
      RECT r = BarOutline(Bars(o));
      const int16_t w = LineWidth(v, Bars(o)->style.line.width);
      if (w) OogsWidenBox(&r, Int16Half(w), Int16Half(w));
      return r;
    }
    case OOGS_TICKSERIES: return TickBox(v, Ticks(o));
    default: return LabelBox(v, Labels(o));
  }
}

// The list of elements that carry marks; null makes ElementMarks treat the whole row as listed.
uint16_t* PointList(OogsObject* o) {
  switch (o->type) {
    case OOGS_BARSERIES: return Bars(o)->points;
    case OOGS_TICKSERIES: return Ticks(o)->points;
    default: return Labels(o)->points;
  }
}
uint16_t** PointListSlot(OogsObject* o) {
  switch (o->type) {
    case OOGS_BARSERIES: return &Bars(o)->points;
    case OOGS_TICKSERIES: return &Ticks(o)->points;
    default: return &Labels(o)->points;
  }
}
// base packs the mark settings: bits 2 and 3 pick the tick ends, bits 4 to 12 are the handle mask,
// bits 13 to 15 the mark style.
uint16_t* BaseWord(OogsObject* o) {
  switch (o->type) {
    case OOGS_BARSERIES: return &Bars(o)->style.base;
    case OOGS_TICKSERIES: return &Ticks(o)->style.base;
    default: return &Labels(o)->style.base;
  }
}
uint16_t Count(OogsObject* o) {
  switch (o->type) {
    case OOGS_BARSERIES: return Bars(o)->count;
    case OOGS_TICKSERIES: return Ticks(o)->count;
    default: return Labels(o)->count;
  }
}

// Labels are tested with the mouse point and unslanted bars with the pick box; ticks and slanted
// bars go to helpers with a tolerance t that comes from the line width.
OogsLong HitBody(OogsContext* c, OogsObject* o, const RECT* pick) {
  OogsView* v = c->view;
  const POINT m = v->mouse;
  switch (o->type) {
    case OOGS_LABELSERIES: {
      LabelSeriesData* d = Labels(o);
      const std::vector<int16_t> pos = Positions(d->count, d->start, d->end, d->gaps);
      for (uint16_t i = 0; i < d->count; ++i) {
        const Label l = LabelGeometry(v, d, i, pos[i]);
        POINT p = m;
        // Turning the point back by the angle lets the unturned box be tested instead of a turned
        // one.
        if (d->angle) XfRotatePoints(l.anchor, -d->angle * kDegreeTenth, 1, &p, &p);
        if (OogsPointInBox(&l.box, p)) return 1;
      }
      return 0;
    }
    case OOGS_TICKSERIES: {
      TickSeriesData* d = Ticks(o);
      // A thin line passes 0 as its tolerance, a wider one its own width plus a little slack.
      const int32_t t = d->style.line.width == LINE_WIDTH_THIN ? 0 : OogsLineWidth(v, d->style.line.width) + OogsLogicalLength(v, 1);
      const std::vector<int16_t> pos = Positions(d->count, d->start, d->end, d->gaps);
      for (uint16_t i = 0; i < d->count; ++i) {
        POINT seg[2];
        TickEnds(d, i, pos[i], &seg[0], &seg[1]);
        if (OogsNearPolyline(c, seg, 2, t, 0)) return 1;
      }
      return 0;
    }
    default: {
      BarSeriesData* d = Bars(o);
      const int32_t t = d->style.line.width == LINE_WIDTH_THIN ? 0 : OogsLineWidth(v, d->style.line.width) + OogsLogicalLength(v, 1);
      const std::vector<int16_t> pos = Positions(d->count, d->start, d->end, nullptr);
      for (uint16_t i = 0; i < d->count; ++i) {
        Bar b;
        if (!BarGeometry(d, i, pos[i], &b)) continue;
        if (d->offset) {
          if (OogsInsidePolygon(c, b.corner, 4, t)) return 1;
        } else {
          RECT r = Normal(b.box);
          OogsWidenBox(&r, static_cast<int16_t>(t / 2), static_cast<int16_t>(t / 2));
          if (SysRectsIntersect(&r, pick)) return 1;
        }
      }
      return 0;
    }
  }
}

void ElementMarks(OogsContext* c, OogsObject* o) {
  OogsView* v = c->view;
  const uint16_t* list = PointList(o);
  const uint16_t base = *BaseWord(o);
  int16_t mx, my;
  OogsMarkMargin(v, &mx, &my);
  const POINT size{mx, my};
  // Style 0 draws nothing when the whole box is marked, but marked elements fall back to style 1.
  const int style = base >> 13 ? base >> 13 : 1;
  auto mark = [&](uint16_t i) { return !list || OogsInIndexList(list, i); };
  switch (o->type) {
    case OOGS_TICKSERIES: {
      TickSeriesData* d = Ticks(o);
      const std::vector<int16_t> pos = Positions(d->count, d->start, d->end, d->gaps);
      // Neither end chosen means both, because a row with a point list comes here even when its
      // base has no end bits.
      const uint16_t ends = (base & 0x000C) ? (base & 0x000C) : 0x000C;
      for (uint16_t i = 0; i < d->count; ++i) {
        if (!mark(i)) continue;
        POINT a, b;
        TickEnds(d, i, pos[i], &a, &b);
        if (ends & 4) OogsDrawHandle(c, a, size, nullptr, style);
        if (ends & 8) OogsDrawHandle(c, b, size, nullptr, style);
      }
      break;
    }
    case OOGS_BARSERIES: {
      BarSeriesData* d = Bars(o);
      const std::vector<int16_t> pos = Positions(d->count, d->start, d->end, nullptr);
      for (uint16_t i = 0; i < d->count; ++i) {
        Bar b;
        if (!mark(i) || !BarGeometry(d, i, pos[i], &b)) continue;
        // Corners 2 and 3 form the edge away from the base, so the mark sits on the middle of the
        // bar's end, slant included.
        OogsDrawHandle(c, POINT{Int16Half(Int16Add(b.corner[2].x, b.corner[3].x)), Int16Half(Int16Add(b.corner[2].y, b.corner[3].y))},
                       size, nullptr, style);
      }
      break;
    }
    default: {
      LabelSeriesData* d = Labels(o);
      const std::vector<int16_t> pos = Positions(d->count, d->start, d->end, d->gaps);
      for (uint16_t i = 0; i < d->count; ++i)
        if (mark(i)) OogsDrawHandle(c, LabelGeometry(v, d, i, pos[i]).anchor, size, nullptr, style);
      break;
    }
  }
}

// Maps a coordinate on one axis, or a distance from the anchor on it.
struct Mapper {
  POINT a, o, n;
  int16_t At(int16_t v, bool y) const {
    // The other coordinate is filled with the anchor's, as the caller wants one axis alone.
    POINT p = y ? POINT{a.x, v} : POINT{v, a.y};
    OogsScalePoints(&p, 1, &p, a, o, n);
    return y ? p.y : p.x;
  }
  int16_t Extent(int16_t d, bool y) const {
    const int16_t from = y ? a.y : a.x;
    // A length has no position, so it is laid off from the anchor, mapped and measured again. If
    // distances from an anchor at 100 are doubled, a length of 30 becomes 130, then 160, then 60.
    return Int16Sub(At(Int16Add(from, d), y), from);
  }
  void Coords(int16_t* p, size_t n, bool y) const {
    for (size_t i = 0; p && i < n; ++i) p[i] = At(p[i], y);
  }
  void Extents(int16_t* p, size_t n, bool y) const {
    for (size_t i = 0; p && i < n; ++i) p[i] = Extent(p[i], y);
  }
};

void Transform(OogsObject* o, const POINT three[3]) {
  const Mapper m{three[0], three[1], three[2]};
  switch (o->type) {
    case OOGS_BARSERIES: {
      BarSeriesData* d = Bars(o);
      // Values along the axis pass ay and those across it !ay. Positions go through At and
      // distances through Extent, whose sign can flip when the row is mirrored.
      const bool ay = d->flags & SERIES_AXIS_Y;
      d->start = m.At(d->start, ay);
      d->end = m.At(d->end, ay);
      d->thickness = m.Extent(d->thickness, ay);
      m.Coords(d->bases, (d->flags & BAR_BASES_PER_ELEMENT) ? d->count : 1, !ay);
      m.Extents(d->lengths, d->count, !ay);
      break;
    }
    case OOGS_TICKSERIES: {
      TickSeriesData* d = Ticks(o);
      const bool ay = d->flags & SERIES_AXIS_Y;
      d->start = m.At(d->start, ay);
      d->end = m.At(d->end, ay);
      m.Extents(d->gaps, Gaps(d->count), ay);
      m.Coords(d->starts, d->startsPerElement ? d->count : 1, !ay);
      m.Extents(d->lengths, d->lengthsPerElement ? d->count : 1, !ay);
      break;
    }
    default: {
      LabelSeriesData* d = Labels(o);
      const bool ay = d->flags & SERIES_AXIS_Y;
      d->start = m.At(d->start, ay);
      d->end = m.At(d->end, ay);
      m.Extents(d->gaps, Gaps(d->count), ay);
      m.Coords(d->cross, (d->flags & LABEL_CROSS_PER_ELEMENT) ? d->count : 1, !ay);
      // Label widths run along x whatever the axis, as the box is built before it is turned;
      // height and angle are left as they are.
      m.Extents(d->sizes, d->count, false);
      break;
    }
  }
}

// Positions shift, while lengths, thickness and gaps are relative to them and stay.
void Move(OogsObject* o, POINT delta) {
  auto along = [](uint16_t flags, POINT d) { return (flags & SERIES_AXIS_Y) ? d.y : d.x; };
  auto across = [](uint16_t flags, POINT d) { return (flags & SERIES_AXIS_Y) ? d.x : d.y; };
  auto shift = [](int16_t* p, size_t n, int16_t by) {
    for (size_t i = 0; p && i < n; ++i) p[i] = Int16Add(p[i], by);
  };
  switch (o->type) {
    case OOGS_BARSERIES: {
      BarSeriesData* d = Bars(o);
      d->start = Int16Add(d->start, along(d->flags, delta));
      d->end = Int16Add(d->end, along(d->flags, delta));
      // A shared base is a single entry and must be shifted once, not once per bar.
      shift(d->bases, (d->flags & BAR_BASES_PER_ELEMENT) ? d->count : 1, across(d->flags, delta));
      break;
    }
    case OOGS_TICKSERIES: {
      TickSeriesData* d = Ticks(o);
      d->start = Int16Add(d->start, along(d->flags, delta));
      d->end = Int16Add(d->end, along(d->flags, delta));
      shift(d->starts, d->startsPerElement ? d->count : 1, across(d->flags, delta));
      break;
    }
    default: {
      LabelSeriesData* d = Labels(o);
      d->start = Int16Add(d->start, along(d->flags, delta));
      d->end = Int16Add(d->end, along(d->flags, delta));
      shift(d->cross, (d->flags & LABEL_CROSS_PER_ELEMENT) ? d->count : 1, across(d->flags, delta));
      break;
    }
  }
}

// Frees the arrays but not the row, and leaves the pointers as they are, so the row must be
// discarded afterwards.
void Destroy(OogsObject* o) {
  switch (o->type) {
    case OOGS_BARSERIES: {
      BarSeriesData* d = Bars(o);
      for (void* p : {static_cast<void*>(d->lengths), static_cast<void*>(d->bases), static_cast<void*>(d->points)}) Free(p);
      break;
    }
    case OOGS_TICKSERIES: {
      TickSeriesData* d = Ticks(o);
      for (void* p : {static_cast<void*>(d->starts), static_cast<void*>(d->lengths), static_cast<void*>(d->gaps),
                      static_cast<void*>(d->points)})
        Free(p);
      break;
    }
    default: {
      LabelSeriesData* d = Labels(o);
      for (void* p : {static_cast<void*>(d->cross), static_cast<void*>(d->sizes), static_cast<void*>(d->gaps),
                      static_cast<void*>(d->offsets), static_cast<void*>(d->buffer), static_cast<void*>(d->points)})
        Free(p);
      break;
    }
  }
}

// The zeroed record matters to Fail and Destroy, which free the pointers they find, and to
// ResizeBuffer, which expects a new label row to have no strings, offsets or buffer.
OogsObject* NewRow(OogsContext* c, uint8_t type, uint16_t size) {
  void* data = nullptr;
  OogsObject* o = OogsNewObject(c, type, size, &data);
  if (o) std::memset(data, 0, size);
  return o;
}

// Undoes NewRow for a row that is partly filled: the arrays, the link in the context, then the
// object. The null result lets a create function return it directly.
OogsObject* Fail(OogsObject* o) {
  Destroy(o);
  OogsUnlink(o);
  GfxFreeAny(o);
  return nullptr;
}

// The first word n is followed by n + 1 more: a list that starts with 3 has 5 words.
bool CopyPointList(MMHeapHandle heap, const uint16_t* src, uint16_t** out) {
  return CopyArray(heap, src, src ? src[0] + size_t{2} : 0, out);
}

// Goes through the create functions, so the arrays are copied into the destination's heap and the
// two rows share none of them.
OogsObject* Copy(OogsContext* dest, OogsObject* o) {
  OogsObject* made = nullptr;
  switch (o->type) {
    case OOGS_BARSERIES: {
      const BarSeriesData* d = Bars(o);
      const BarSeriesDesc desc{d->flags, d->count, d->start, d->end, d->thickness, d->lengths, d->bases, d->offset};
      made = BarSeriesCreate(dest, &desc, &d->style);
      break;
    }
    case OOGS_TICKSERIES: {
      const TickSeriesData* d = Ticks(o);
      const TickSeriesDesc desc{d->flags, d->startsPerElement, d->lengthsPerElement, d->count, d->start, d->end,
                                d->starts, d->lengths, d->gaps, d->crossStep};
      made = TickSeriesCreate(dest, &desc, &d->style);
      break;
    }
    default: {
      const LabelSeriesData* d = Labels(o);
      const LabelSeriesDesc desc{d->flags, d->count, d->start, d->end, d->cross, d->capacity, d->sizes,
                                 d->height, d->gaps, d->angle, d->alignment};
      made = LabelSeriesCreate(dest, &desc, &d->style);
      if (made) {
        LabelSeriesData* m = Labels(made);
        // LabelSeriesCreate gave the copy a buffer of the same capacity, so the bytes can go over
        // whole; offsets count from the buffer's start and stay right.
        if (d->buffer && m->buffer) std::memcpy(m->buffer, d->buffer, d->capacity);
        if (d->offsets && m->offsets) std::memcpy(m->offsets, d->offsets, sizeof(uint16_t) * d->count);
        m->strings = d->strings;
      }
      break;
    }
  }
  if (made && !CopyPointList(dest->heap, PointList(o), PointListSlot(made))) {
    OogsDestroyObject(made);
    return nullptr;
  }
  if (made) made->attr = o->attr;
  return made;
}

OogsLong Attr(OogsObject* o, bool set, OogsLong code, OogsLong value) {
  // Parts a row lacks answer from a scratch record, so a set changes nothing.
  LineAttr scratchLine{};
  FillAttr scratchFill{};
  LineAttr* line = &scratchLine;
  FillAttr* fill = &scratchFill;
  if (o->type == OOGS_BARSERIES) {
    line = &Bars(o)->style.line;
    fill = &Bars(o)->style.fill;
  } else if (o->type == OOGS_TICKSERIES) {
    line = &Ticks(o)->style.line;
  }
  uint16_t* base = BaseWord(o);
  return set ? AttrBlockSet(static_cast<uint16_t>(code), fill, line, base, value)
             : AttrBlockGet(static_cast<uint16_t>(code), fill, line, base, OogsAs<void>(value));
}

// Label row selectors of OBJ_GETPOINTS and OBJ_SETPOINTS.
bool ResizeBuffer(OogsObject* o, uint16_t capacity) {
  LabelSeriesData* d = Labels(o);
  uint32_t used = 0;
  // The last string's offset, its length and the terminator: "Jan" and "Feb" at 0 and 4 use 4 + 3
  // + 1 = 8 bytes.
  if (d->strings) used = d->offsets[d->strings - 1] + std::strlen(d->buffer + d->offsets[d->strings - 1]) + 1;
  // Shrinking stops at the bytes in use, so no string is cut off.
  if (capacity < used) capacity = static_cast<uint16_t>(used);
  MMHeapHandle heap = o->context->heap;
  // Allocated once with one offset per label, which is enough because LabelSeriesAddString stops
  // at count strings.
  if (!d->offsets && d->count) {
    d->offsets = static_cast<uint16_t*>(GfxAlloc(heap, sizeof(uint16_t) * d->count));
    if (!d->offsets) return false;
  }
  // At least one byte is asked for, so a null answer means failure and not a capacity of 0. The
  // old buffer is still in place then.
  char* buffer = static_cast<char*>(GfxAlloc(heap, capacity ? capacity : 1));
  if (!buffer) return false;
  if (d->buffer) std::memcpy(buffer, d->buffer, used);
  Free(d->buffer);
  d->buffer = buffer;
  d->capacity = capacity;
  return true;
}

OogsLong LabelPoints(OogsObject* o, bool set, OogsLong sub, OogsLong value) {
  LabelSeriesData* d = Labels(o);
  MMHeapHandle heap = o->context->heap;
  // Reading copies n entries into the caller's memory, or leaves it untouched when the row has no
  // such array, and answers 1 either way.
  auto array = [&](int16_t** slot, size_t n) -> OogsLong {
    if (!set) {
      if (*slot) std::memcpy(OogsAs<int16_t>(value), *slot, sizeof(int16_t) * n);
      return 1;
    }
    int16_t* fresh = nullptr;
    // The copy is made before the old array is freed: a failed allocation then changes nothing,
    // and value may even point at the row's own array. A null value removes the array.
    if (!CopyArray(heap, OogsAs<const int16_t>(value), n, &fresh)) return 0;
    Free(*slot);
    *slot = fresh;
    return 1;
  };
  auto scalar = [&](int16_t* field) -> OogsLong {
    if (set)
      *field = static_cast<int16_t>(value);
    else
      *OogsAs<int16_t>(value) = *field;
    return 1;
  };
  switch (sub) {
    case LS_ANGLE: return scalar(&d->angle);
    case LS_CROSS: return array(&d->cross, (d->flags & LABEL_CROSS_PER_ELEMENT) ? d->count : 1);
    case LS_SIZES: return array(&d->sizes, d->count);
    case LS_GAPS: return array(&d->gaps, Gaps(d->count));
    case LS_START: return scalar(&d->start);
    case LS_END: return scalar(&d->end);
    case LS_HEIGHT: return scalar(&d->height);
    case LS_ALIGNMENT:
      if (set)
        d->alignment = static_cast<uint8_t>(value);
      else
        *OogsAs<uint8_t>(value) = d->alignment;
      return 1;
    // Setting takes a capacity, not a text. Reading hands out the row's own buffer, which is valid
    // until the next resize.
    case LS_BUFFER:
      if (set) return ResizeBuffer(o, static_cast<uint16_t>(value)) ? 1 : 0;
      *OogsAs<const char*>(value) = d->buffer;
      return 1;
    default: return 0;
  }
}

OogsLong Shape(OogsObject* o, bool set, void* p) {
  MMHeapHandle heap = o->context->heap;
  switch (o->type) {
    case OOGS_BARSERIES: {
      BarSeriesData* d = Bars(o);
      // The description read out points at the row's own arrays, not at copies.
      if (!set) {
        *static_cast<BarSeriesDesc*>(p) = BarSeriesDesc{d->flags, d->count, d->start, d->end, d->thickness, d->lengths, d->bases, d->offset};
        return 1;
      }
      // The arrays handed in are copied: the row keeps owning its own.
      const BarSeriesDesc s = *static_cast<const BarSeriesDesc*>(p);
      // A caller may read a description, change a field and hand it back with the row's own arrays
      // in it, so the new copies must exist before the old ones are freed.
      int16_t *lengths = nullptr, *bases = nullptr;
      if (!CopyArray(heap, s.lengths, s.count, &lengths) ||
          !CopyArray(heap, s.bases, (s.flags & BAR_BASES_PER_ELEMENT) ? s.count : 1, &bases)) {
        Free(lengths);
        return 0;
      }
      Free(d->lengths);
      Free(d->bases);
      *d = BarSeriesData{d->style, s.flags, s.count, s.start, s.end, s.thickness, lengths, bases, s.offset, d->points};
      return 1;
    }
    case OOGS_TICKSERIES: {
      TickSeriesData* d = Ticks(o);
      if (!set) {
        *static_cast<TickSeriesDesc*>(p) = TickSeriesDesc{d->flags, d->startsPerElement, d->lengthsPerElement, d->count,
                                                          d->start, d->end, d->starts, d->lengths, d->gaps, d->crossStep};
        return 1;
      }
      const TickSeriesDesc s = *static_cast<const TickSeriesDesc*>(p);
      int16_t *starts = nullptr, *lengths = nullptr, *gaps = nullptr;
      if (!CopyArray(heap, s.starts, s.startsPerElement ? s.count : 1, &starts) ||
          !CopyArray(heap, s.lengths, s.lengthsPerElement ? s.count : 1, &lengths) ||
          !CopyArray(heap, s.gaps, Gaps(s.count), &gaps)) {
        // gaps is copied last, so whenever this branch is reached it is null and has nothing to
        // free.
        Free(starts);
        Free(lengths);
        return 0;
      }
      Free(d->starts);
      Free(d->lengths);
      Free(d->gaps);
      *d = TickSeriesData{d->style, s.flags, s.startsPerElement, s.lengthsPerElement, s.count, s.start, s.end,
                          starts, lengths, gaps, s.crossStep, d->points};
      return 1;
    }
    default: {
      LabelSeriesData* d = Labels(o);
      if (!set) {
        *static_cast<LabelSeriesDesc*>(p) = LabelSeriesDesc{d->flags, d->count, d->start, d->end, d->cross, d->capacity,
                                                            d->sizes, d->height, d->gaps, d->angle, d->alignment};
        return 1;
      }
      const LabelSeriesDesc s = *static_cast<const LabelSeriesDesc*>(p);
      if (s.count != d->count) return 0;  // the strings belong to the labels
      int16_t *cross = nullptr, *sizes = nullptr, *gaps = nullptr;
      if (!CopyArray(heap, s.cross, (s.flags & LABEL_CROSS_PER_ELEMENT) ? s.count : 1, &cross) ||
          !CopyArray(heap, s.sizes, s.count, &sizes) || !CopyArray(heap, s.gaps, Gaps(s.count), &gaps)) {
        Free(cross);
        Free(sizes);
        return 0;
      }
      Free(d->cross);
      Free(d->sizes);
      Free(d->gaps);
      // Set field by field, because strings, offsets, buffer, capacity and the point list must
      // survive; the capacity in the description is ignored.
      d->flags = s.flags;
      d->start = s.start;
      d->end = s.end;
      d->cross = cross;
      d->sizes = sizes;
      d->height = s.height;
      d->gaps = gaps;
      d->angle = s.angle;
      d->alignment = s.alignment;
      return 1;
    }
  }
}

OogsLong Align(OogsObject* o, uint8_t flags, const RECT* ref, OogsView* v) {
  const RECT b = Normal(OutlineBox(v, o));
  int32_t dx, dy;
  if (!OogsAlignOffset(&b, ref, flags, &dx, &dy)) return 0;
  // The offset is applied as an ordinary move message, which ends in Move.
  OogsSendMove(o, OogsClamp16(dx), OogsClamp16(dy));
  return 1;
}

}  // namespace

void SeriesAnchorOffset(OogsView*, const RECT* box, uint8_t flags, POINT* offset) {
  // Bits 4 and 8 together centre the box on the anchor, 4 alone puts it to the left, and otherwise
  // it stays to the right; bits 1 and 2 do the same for the height. A box 100 wide and 20 high
  // gives (-50, -10) for 15, (-100, -20) for 5 and (0, 0) for 0.
  const int32_t w = box->right - box->left, h = box->top - box->bottom;
  int32_t dx = 0, dy = 0;
  if ((flags & 12) == 12)
    dx = -w / 2;
  else if (flags & 4)
    dx = -w;
  if ((flags & 3) == 3)
    dy = -h / 2;
  else if (flags & 1)
    dy = -h;
  *offset = POINT{OogsClamp16(dx), OogsClamp16(dy)};
}

OogsLong SeriesClassProc(uint16_t message, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  // OBJ_LOAD is answered before o is looked at, so that message may come without a row.
  if (message == OBJ_LOAD || !IsSeries(o)) return message == OBJ_LOAD ? 0 : OogsDefaultClassProc(message, c, o, p1, p2);
  OogsView* v = c->view;
  switch (message) {
    case OBJ_PAINT:
      if (o->type == OOGS_BARSERIES)
        PaintBars(c, Bars(o));
      else if (o->type == OOGS_TICKSERIES)
        PaintTicks(c, Ticks(o));
      else
        PaintLabels(c, Labels(o));
      return 1;
    case OBJ_GETBOX: *OogsAs<RECT>(p1) = FullBox(v, o); return 1;
    case OBJ_GETOUTLINEBOX: *OogsAs<RECT>(p1) = OutlineBox(v, o); return 1;
    case OBJ_HITTEST: {
      RECT box;
      OogsCalcBox(o, &box);
      // Box handles are grabbed only while they are shown.
      if ((o->flags & OF_HANDLES) && OogsHitHandle(c, &box, OogsAs<const RECT>(p1), (*BaseWord(o) >> 4) & 0x1FF))
        return 1;
      // 0 tells OogsPick that no handle was hit. A nonzero p2 asks about handles alone, so the
      // body is not tested then.
      v->grabbedHandle = 0;
      if (p2) return 0;
      return HitBody(c, o, OogsAs<const RECT>(p1));
    }
    case OBJ_NEXTHANDLE:
      return OogsStepHandle(static_cast<int16_t>(p1), static_cast<int>(p2), (*BaseWord(o) >> 4) & 0x1FF);
    case OBJ_HANDLEPOINT: {
      RECT b;
      OogsCalcBox(o, &b);
      auto* out = OogsAs<POINT>(p2);
      if (p1 == 0)
        *out = POINT{static_cast<int16_t>((int32_t{b.left} + b.right) >> 1), static_cast<int16_t>((int32_t{b.top} + b.bottom) >> 1)};
      else
        OogsHandleOnBox(static_cast<int16_t>(p1), &b, out);
      return 1;
    }
    case OBJ_SHOWHANDLES:
    case OBJ_HIDEHANDLES: {
      const uint16_t base = *BaseWord(o);
      // Showing and hiding draw the same, as a second inverting draw removes the first. With a
      // point list or tick end bits the marks go on single elements, otherwise on the box that
      // Marks passes in p1; style 0 leaves that box unmarked.
      if (PointList(o) || (base & 0x000C)) {
        ElementMarks(c, o);
        return 1;
      }
      const int style = base >> 13;
      if (style == 3)
        OogsCornerMarks(c, OogsAs<const RECT>(p1));
      else if (style == 1 || style == 2)
        OogsDrawHandles(c, base, OogsAs<const RECT>(p1), 0, POINT{0, 0}, nullptr);
      return 1;
    }
    // The arrays go first, while the record that points at them still exists.
    case OBJ_DESTROY: Destroy(o); return OogsDefaultClassProc(message, c, o, p1, p2);
    case OBJ_MAKEGHOST: {
      RECT box;
      OogsCalcBox(o, &box);
      RectStyle s;
      OogsDefaultStyle(v, &s);
      // The ghost is a plain rectangle around the row, modelled on a temporary object that is
      // destroyed as soon as the ghost exists.
      OogsObject* r = RectCreate(c, &box, &s);
      if (!r) return 0;
      OogsObject* g = OogsMakeGhost(c, r, 255, nullptr);
      OogsDestroyObject(r);
      if (g) g->attr = o->attr;
      // The 1 keeps LinkedGhost from pointing the ghost back at the row.
      if (p2) *OogsAs<uint16_t>(p2) = 1;
      return OogsPtr(g);
    }
    case OBJ_MOVE: Move(o, *OogsAs<const POINT>(p1)); return 1;
    case OBJ_STRETCH: {
      // Without one of the eight box handles there is nothing to pull, but the message still
      // counts as answered.
      if (v->grabbedHandle < 1 || v->grabbedHandle > 8) return 1;
      RECT b;
      OogsCalcBox(o, &b);
      b = Normal(b);
      POINT delta = *OogsAs<const POINT>(p1);
      POINT three[3];
      // Turns the handle and the drag distance into the three points that Transform takes, the
      // same form in which OBJ_TRANSFORM delivers them.
      OogsStretchAnchor(v->grabbedHandle, &b, &delta, &three[0], &three[1], &three[2]);
      Transform(o, three);
      return 1;
    }
    case OBJ_TRANSFORM: Transform(o, OogsAs<const POINT>(p1)); return 1;
    case OBJ_COPY: return OogsPtr(Copy(c, o));
    case OBJ_GETATTR: return Attr(o, false, p1, p2);
    case OBJ_SETATTR: return Attr(o, true, p1, p2);
    case OBJ_GETSTYLE:
    case OBJ_SETSTYLE: {
      void* block = o->type == OOGS_BARSERIES ? static_cast<void*>(&Bars(o)->style)
                    : o->type == OOGS_TICKSERIES ? static_cast<void*>(&Ticks(o)->style)
                                                 : static_cast<void*>(&Labels(o)->style);
      // The copy is as large as the row type's style record, so the caller's block must be of that
      // type.
      const size_t size = o->type == OOGS_BARSERIES ? sizeof(AttrBlock)
                          : o->type == OOGS_TICKSERIES ? sizeof(TickStyle) : sizeof(LabelStyle);
      if (message == OBJ_GETSTYLE)
        std::memcpy(OogsAs<void>(p1), block, size);
      else
        std::memcpy(block, OogsAs<const void>(p1), size);
      return 1;
    }
    case OBJ_GETSHAPE: return Shape(o, false, OogsAs<void>(p1));
    case OBJ_SETSHAPE: return Shape(o, true, OogsAs<void>(p1));
    case OBJ_GETPOINTS:
    case OBJ_SETPOINTS:
      return o->type == OOGS_LABELSERIES ? LabelPoints(o, message == OBJ_SETPOINTS, p1, p2) : 0;
    case OBJ_ALIGN: return Align(o, static_cast<uint8_t>(p1), OogsAs<const RECT>(p2), v);
    case OBJ_SETPERPOINT:
      return OogsSetIndexList(c, PointListSlot(o), Count(o), static_cast<uint16_t>(p1), OogsAs<const uint16_t>(p2));
    case OBJ_SAVEDSIZE:
    case OBJ_SAVE: return 0;
    default: return OogsDefaultClassProc(message, c, o, p1, p2);
  }
}

OogsObject* BarSeriesCreate(OogsContext* c, const BarSeriesDesc* desc, const AttrBlock* style) {
  if (!c || !desc || !style) return nullptr;
  OogsObject* o = NewRow(c, OOGS_BARSERIES, sizeof(BarSeriesData));
  if (!o) return nullptr;
  BarSeriesData* d = Bars(o);
  *d = BarSeriesData{*style, desc->flags, desc->count, desc->start, desc->end, desc->thickness, nullptr, nullptr,
                     desc->offset, nullptr};
  // The record is complete with null arrays before copying starts, so Fail can free whatever had
  // been copied by then.
  if (!CopyArray(c->heap, desc->lengths, desc->count, &d->lengths) ||
      !CopyArray(c->heap, desc->bases, (desc->flags & BAR_BASES_PER_ELEMENT) ? desc->count : 1, &d->bases))
    return Fail(o);
  return o;
}

OogsObject* TickSeriesCreate(OogsContext* c, const TickSeriesDesc* desc, const TickStyle* style) {
  if (!c || !desc || !style) return nullptr;
  OogsObject* o = NewRow(c, OOGS_TICKSERIES, sizeof(TickSeriesData));
  if (!o) return nullptr;
  TickSeriesData* d = Ticks(o);
  *d = TickSeriesData{*style, desc->flags, desc->startsPerElement, desc->lengthsPerElement, desc->count, desc->start,
                      desc->end, nullptr, nullptr, nullptr, desc->crossStep, nullptr};
  if (!CopyArray(c->heap, desc->starts, desc->startsPerElement ? desc->count : 1, &d->starts) ||
      !CopyArray(c->heap, desc->lengths, desc->lengthsPerElement ? desc->count : 1, &d->lengths) ||
      !CopyArray(c->heap, desc->gaps, Gaps(desc->count), &d->gaps))
    return Fail(o);
  return o;
}

OogsObject* LabelSeriesCreate(OogsContext* c, const LabelSeriesDesc* desc, const LabelStyle* style) {
  if (!c || !desc || !style) return nullptr;
  OogsObject* o = NewRow(c, OOGS_LABELSERIES, sizeof(LabelSeriesData));
  if (!o) return nullptr;
  LabelSeriesData* d = Labels(o);
  d->style = *style;
  d->flags = desc->flags;
  d->count = desc->count;
  d->start = desc->start;
  d->end = desc->end;
  d->height = desc->height;
  d->angle = desc->angle;
  d->alignment = desc->alignment;
  if (!CopyArray(c->heap, desc->cross, (desc->flags & LABEL_CROSS_PER_ELEMENT) ? desc->count : 1, &d->cross) ||
      !CopyArray(c->heap, desc->sizes, desc->count, &d->sizes) ||
      !CopyArray(c->heap, desc->gaps, Gaps(desc->count), &d->gaps))
    return Fail(o);
  // count is set by now, which ResizeBuffer needs to size the offsets. Without a capacity the
  // buffer waits for the first LabelSeriesAddString.
  if (desc->capacity && !ResizeBuffer(o, desc->capacity)) return Fail(o);
  return o;
}

// Appends the text of the next label and answers 0, or -1 when count strings are there already,
// the buffer would pass 65535 bytes or memory runs out.
int LabelSeriesAddString(OogsObject* o, const char* text) {
  if (!o || o->type != OOGS_LABELSERIES || !text) return -1;
  LabelSeriesData* d = Labels(o);
  if (d->strings >= d->count) return -1;
  const size_t len = std::strlen(text);
  // The first round uses the buffer as it is; the second follows a resize that made room, so the
  // text fits.
  for (int tries = 0; tries < 2; ++tries) {
    uint32_t at = 0;
    if (d->strings) at = d->offsets[d->strings - 1] + std::strlen(d->buffer + d->offsets[d->strings - 1]) + 1;
    if (d->buffer && at + len + 1 <= d->capacity) {
      std::memcpy(d->buffer + at, text, len + 1);
      d->offsets[d->strings] = static_cast<uint16_t>(at);
      ++d->strings;
      return 0;
    }
    uint64_t capacity;
    if (d->strings) {
      // Guesses room for the labels still to come from the average so far plus half: 2 strings in
      // 8 bytes, capacity 8 and count 12 give (4 + 2) * 10 + 8 = 68.
      const uint64_t a = at / d->strings;
      capacity = (a + a / 2) * (d->count - d->strings) + d->capacity;
    } else {
      // Room for three texts of this length with their terminators: 3 characters ask for 12 bytes.
      capacity = 3 * uint64_t{len} + 3;
    }
    if (capacity < at + len + 1) capacity = at + len + 1;
    // Offsets and capacity have 16 bits, so a larger buffer could not be addressed.
    if (capacity > 0xFFFF || !ResizeBuffer(o, static_cast<uint16_t>(capacity))) return -1;
  }
  return -1;
}

const char* LabelSeriesGetString(OogsObject* o, uint16_t n) {
  if (!o || o->type != OOGS_LABELSERIES) return nullptr;
  LabelSeriesData* d = Labels(o);
  // The result points into the row's buffer, so it is valid until a later LabelSeriesAddString or
  // resize replaces that buffer.
  return n < d->strings ? d->buffer + d->offsets[n] : nullptr;
}

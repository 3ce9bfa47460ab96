// Chart decomposition: the pieces of bar, tick and label rows.
#include "files/filters/decomp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_series.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "text/fm.h"

namespace {

// Turns rows of bars, ticks and labels into rectangles, polygons, lines and text objects. Walk
// hands a chart's contents to a callback, while Explode puts them on the page; both go through
// Decompose, which picks the routine for the series type. Each routine computes positions per
// element and passes its pieces to Made, which delivers them as the shared Run record says. Run
// also carries results back: lastMade tells whether a series gave any pieces, and lastLeaf must be
// set before a series is decomposed.
struct Run {
  PresInst* pres;
  OogsContext* context;
  const DecomposeProc* callback;
  bool ungroup;
  OogsObject* reference;
  int lastLeaf;
  OogsObject* lastMade = nullptr;
};

// Equal integer steps from the first position to the last.
int16_t Step(int16_t first, int16_t last, int i, int n) {
  // A single element has no step, and n - 1 would divide by zero.
  if (n <= 1) return first;
  // Each position is computed from the first, not from its neighbour, so rounding does not add up:
  // 0 to 100 with 4 elements gives 0, 33, 66, 100.
  return static_cast<int16_t>(first + (int32_t{last} - first) * i / (n - 1));
}

// Delivers a piece in one of three ways: for Ungroup it is placed by the reference object and
// selected, with a callback it is handed over, and otherwise it stays in the context with its
// handles set.
void Made(Run& r, OogsObject* piece, bool final) {
  if (piece == nullptr) return;  // a piece the engine could not make is left out
  r.lastMade = piece;
  if (r.ungroup) {
    if (r.reference != nullptr) OogsReorder(piece, r.reference, 2);
    OogsSetAttr(piece, ATTR_HANDLESTYLE, 1);
    OogsSetAttr(piece, ATTR_HANDLEMASK, 255);
    OogsSelect(piece);
    return;
  }
  // The callback sees last only when the piece ends its series and that series is the last leaf of
  // the chart.
  if (r.callback != nullptr) {
    (*r.callback)(piece, 1, final && r.lastLeaf ? 1 : 0);
    return;
  }
  OogsSetAttr(piece, ATTR_HANDLESTYLE, 1);
  OogsSetAttr(piece, ATTR_HANDLEMASK, 255);
}

void Bars(Run& r, OogsObject* o) {
  auto* d = static_cast<BarSeriesData*>(o->classData);
  if (d == nullptr || d->lengths == nullptr) return;
  const bool horizontal = (d->flags & SERIES_AXIS_Y) != 0;
  RectStyle style{};
  style.base = d->style.base;
  style.line = d->style.line;
  style.fill = d->style.fill;
  // Zero lengths make no bar, so the final piece belongs to the last non-zero one: lengths 5, 0,
  // 7, 0 give index 2.
  int lastBar = -1;
  for (int i = 0; i < d->count; ++i)
    if (d->lengths[i] != 0) lastBar = i;
  for (int i = 0; i < d->count; ++i) {
    const int h = d->lengths[i];
    if (h == 0) continue;
    const int p = Step(d->start, d->end, i, d->count);
    // A horizontal bar's thickness runs towards smaller y: position 500 with thickness 100 covers
    // 400 to 500.
    const int w = horizontal ? -d->thickness : d->thickness;
    // Without bases the bars stand on 0; otherwise they share the first base unless the flag gives
    // each its own.
    const int b = d->bases == nullptr ? 0 : (d->flags & BAR_BASES_PER_ELEMENT) ? d->bases[i] : d->bases[0];
    OogsObject* piece = nullptr;
    auto clamp = [](int v) { return static_cast<int16_t>(std::clamp(v, -32767, 32767)); };
    if (d->offset == 0) {
      int x1 = p, y1 = b, x2 = p + w, y2 = b + h;
      if (horizontal) std::swap(x1, y1), std::swap(x2, y2);
      // Top is the larger y here. Sorting the corners keeps the box upright for negative lengths
      // too.
      RECT box{clamp(std::min(x1, x2)), clamp(std::max(y1, y2)), clamp(std::max(x1, x2)), clamp(std::min(y1, y2))};
      piece = RectCreate(r.context, &box, &style);
    } else {
      // The corners run from the base edge round to the far end. With position 100, thickness 50,
      // base 0, length 200 and offset 20, the far-end slant gives (100,0), (150,0), (170,200),
      // (120,200); the other gives (100,0), (150,20), (150,220), (100,200).
      POINT q[4] = {{clamp(p), clamp(b)}, {clamp(p + w), clamp(b)}, {clamp(p + w), clamp(b + h)}, {clamp(p), clamp(b + h)}};
      if (d->flags & BAR_SLANT_FAR_END) {
        q[2].x = clamp(q[2].x + d->offset);
        q[3].x = clamp(q[3].x + d->offset);
      } else {
        q[1].y = clamp(q[1].y + d->offset);
        q[2].y = clamp(q[2].y + d->offset);
      }
      // Swapping after the slant lets one calculation serve both directions.
      if (horizontal)
        for (POINT& pt : q) std::swap(pt.x, pt.y);
      piece = PolyCreate(r.context, POLY_KIND_POLYGON, &q[0], 3, &q[1], &style.fill, &style.line);
      if (piece != nullptr) OogsSetAttr(piece, ATTR_CLOSED, 1);
    }
    Made(r, piece, i == lastBar);
  }
}

void Ticks(Run& r, OogsObject* o) {
  auto* d = static_cast<TickSeriesData*>(o->classData);
  if (d == nullptr || d->lengths == nullptr || d->starts == nullptr) return;
  const bool alongY = (d->flags & SERIES_AXIS_Y) != 0;
  // Bits 1 and 2 hold the direction: 0 right, 1 up and right, 2 up, 3 up and left. Flags of 5 thus
  // mean an upward tick with a marker, provided a marker symbol is set.
  const int m = (d->style.tickFlags >> 1) & 3;
  const bool markers = (d->style.tickFlags & 1) && d->style.marker != 0;
  FillAttr none{0, 12, 15};
  int previousEnd = d->start;
  for (int i = 0; i < d->count; ++i) {
    const int length = d->lengthsPerElement ? d->lengths[i] : d->lengths[0];
    const int base = d->crossStep * i + (d->startsPerElement ? d->starts[i] : d->starts[0]);
    // Gaps count from where the previous tick ended along the row, not from where it started. In a
    // row along x, a diagonal tick at 100 with length 100 ends at 170, so a gap of 30 puts the
    // next at 200.
    int p;
    if (i == 0) p = d->start;
    else if (d->gaps != nullptr) p = previousEnd + d->gaps[i - 1];
    else p = Step(d->start, d->end, i, d->count);
    auto c16 = [](int v) { return static_cast<int16_t>(std::clamp(v, -32767, 32767)); };
    const POINT start = alongY ? POINT{c16(base), c16(p)} : POINT{c16(p), c16(base)};
    // The length is that of the slanted line, so each axis gets its share at 45 degrees: 100 gives
    // 70.
    const int diag = static_cast<int>(length * 0.7071067811194953);
    POINT end = start;
    switch (m) {
      case 0: end.x = c16(start.x + length); break;
      case 2: end.y = c16(start.y + length); break;
      case 1: end.x = c16(start.x + diag); end.y = c16(start.y + diag); break;
      default: end.x = c16(start.x - diag); end.y = c16(start.y + diag); break;
    }
    previousEnd = alongY ? end.y : end.x;
    const bool final = i + 1 == d->count;
    // When a marker follows, the line is not the final piece; the marker is.
    Made(r, PolyCreate(r.context, POLY_KIND_LINE, &start, 1, &end, &none, &d->style.line), final && !markers);
    if (markers) {
      // Steps back from the tip to the middle of the tick, against its direction.
      const int half = (m == 1 || m == 3 ? diag : length) / 2;
      POINT at = end;
      if (m == 0 || m == 1) at.x = c16(at.x - half);
      if (m == 3) at.x = c16(at.x + half);
      if (m != 0) at.y = c16(at.y - half);
      // A polyline of one point draws no line and serves only to carry the marker.
      OogsObject* marker = PolyCreate(r.context, POLY_KIND_LINE, &at, 0, nullptr, &none, &d->style.line);
      if (marker != nullptr) {
        OogsSetAttr(marker, ATTR_MARKERSYMBOL, d->style.marker);
        OogsSetAttr(marker, ATTR_MARKERSHOWN, 1);
      }
      Made(r, marker, final);
    }
  }
}

void Labels(Run& r, OogsObject* o) {
  auto* d = static_cast<LabelSeriesData*>(o->classData);
  if (d == nullptr || d->sizes == nullptr) return;
  const bool alongY = (d->flags & SERIES_AXIS_Y) != 0;
  const int size = d->height;
  int descent = 0;
  const char* face = d->style.face != nullptr ? d->style.face : "Helv";
  // The font is selected only to learn its descent, which stays 0 without a font context.
  if (r.pres != nullptr && r.pres->fontContext != nullptr && size > 0) {
    FMSelectFont(r.pres->fontContext, face, static_cast<uint16_t>(size), d->style.styleFlags, d->style.color);
    if (const FMMetrics* fm = FMGetMetrics(r.pres->fontContext)) descent = fm->descent;
  }
  RectStyle style{};
  style.base = d->style.base;
  style.line = LineAttr{0, LINE_WIDTH_THIN, 8, 0};
  style.fill = FillAttr{0, 0, 15};
  // Each pair of bits holds 1 for a full shift, 3 for half and 2 for none. An alignment of 7 moves
  // the label left by its whole width and down by half its height.
  const int vbits = d->alignment & 3, hbits = (d->alignment >> 2) & 3;
  int previousEnd = d->start;
  auto c16 = [](int v) { return static_cast<int16_t>(std::clamp(v, -32767, 32767)); };
  for (int i = 0; i < d->count; ++i) {
    int p;
    if (i == 0) p = d->start;
    else if (d->gaps != nullptr) p = previousEnd + d->gaps[i - 1];
    else p = Step(d->start, d->end, i, d->count);
    const int offset = d->cross == nullptr ? 0 : (d->flags & LABEL_CROSS_PER_ELEMENT) ? d->cross[i] : d->cross[0];
    const int w = d->sizes[i];
    int x1, y1, x2, y2;
    // The end is noted before alignment and descent move the box, so gaps do not depend on them.
    if (alongY) x1 = offset, x2 = offset + w, y1 = p, y2 = p + size, previousEnd = y2;
    else x1 = p, x2 = p + w, y1 = offset, y2 = offset + size, previousEnd = x2;
    const int dx = hbits == 1 ? -w : hbits == 3 ? -(w >> 1) : 0;
    const int dy = (vbits == 1 ? -size : vbits == 3 ? -(size >> 1) : 0) - descent;
    RECT box{c16(x1 + dx), c16(y2 + dy), c16(x2 + dx), c16(y1 + dy)};
    const char* text = LabelSeriesGetString(o, static_cast<uint16_t>(i));
    OogsObject* t = TextObjCreateStyled(r.context, &box, &style);
    if (t != nullptr) {
      OogsSetAttr(t, TXA_COLOR, d->style.color);
      OogsSetAttr(t, TXA_FONTNAME2, reinterpret_cast<OogsLong>(face));
      OogsSetAttr(t, TXA_EMPHASIS, d->style.styleFlags);
      OogsSetAttr(t, TXA_FIXEDWIDTH, 0);
      if (d->angle != 0) {
        const POINT centre{c16((box.left + box.right) / 2), c16((box.top + box.bottom) / 2)};
        // The factor is pi/1800, so angles are in tenths of a degree: 900 becomes 1.5708, a
        // quarter turn about the centre of the shifted box.
        OogsRotateByAngle(t, centre, d->angle * 0.0017453292520029295);
      }
      OogsSetAttr(t, TXA_SIZE, size);
      // The text attributes count from 0, one below the stored values. If either pair is unset,
      // both fall back to 1.
      if (vbits != 0 && hbits != 0) {
        OogsSetAttr(t, TXA_VERTALIGN, vbits - 1);
        OogsSetAttr(t, TXA_HORZALIGN, hbits - 1);
      } else {
        OogsSetAttr(t, TXA_VERTALIGN, 1);
        OogsSetAttr(t, TXA_HORZALIGN, 1);
      }
      if (text != nullptr) TextObjAppendLevelText(t, text, static_cast<uint32_t>(std::strlen(text)), 1);
      OogsMarkChanged(t, 1);
    }
    Made(r, t, i + 1 == d->count);
  }
}

OogsObject* Decompose(Run& r, OogsObject* series) {
  // Without the reset, a series that makes no piece would return the previous one's, and Explode
  // would delete it as replaced.
  r.lastMade = nullptr;
  switch (OogsGetType(series)) {
    case OOGS_BARSERIES: Bars(r, series); break;
    case OOGS_TICKSERIES: Ticks(r, series); break;
    case OOGS_LABELSERIES: Labels(r, series); break;
    default: return nullptr;
  }
  return r.lastMade;
}

// Prefers the current page's context to the object's own.
OogsContext* PieceContext(PresInst* pres, OogsObject* object) {
  if (pres != nullptr && pres->currentContext != nullptr) return pres->currentContext;
  return object != nullptr ? object->context : nullptr;
}

void Walk(Run& r, OogsObject* group, OogsObject* lastLeaf) {
  std::vector<OogsObject*> members;
  for (OogsObject* m = GroupLastChild(group); m != nullptr; m = GroupPrevChild(m)) members.push_back(m);
  for (OogsObject* m : members) {
    if (OogsGetType(m) == OOGS_GROUP) {
      Walk(r, m, lastLeaf);
      continue;
    }
    // Set before decomposing, because Made reads it for each piece.
    r.lastLeaf = m == lastLeaf;
    // Plain members, and series that gave no piece, are handed over themselves with made 0.
    if (Decompose(r, m) == nullptr) (*r.callback)(m, 0, m == lastLeaf ? 1 : 0);
  }
}

void Explode(Run& r, OogsObject* group) {
  // Listed first, because the loop takes members out of the group and so changes the links it
  // would follow.
  std::vector<OogsObject*> members;
  for (OogsObject* m = GroupLastChild(group); m != nullptr; m = GroupPrevChild(m)) members.push_back(m);
  for (OogsObject* m : members) {
    GroupRemoveChild(group, m);
    if (OogsGetType(m) == OOGS_GROUP) {
      // Its members take its place; the emptied group would only be left over at
      // the front of the page, so it goes.
      Explode(r, m);
      OogsDeleteObject(m);
      continue;
    }
    // The pieces now stand in for the series, so it goes; a series without pieces is kept like a
    // plain member.
    if (Decompose(r, m) != nullptr) {
      OogsDeleteObject(m);
      continue;
    }
    if (r.reference != nullptr) OogsReorder(m, r.reference, 2);
    OogsSetClientData(m, 0);
    OogsSetAttr(m, ATTR_HANDLESTYLE, 1);
    OogsSetAttr(m, ATTR_HANDLEMASK, 255);
    OogsSelect(m);
  }
}

}  // namespace

OogsObject* SeriesDecompose(PresInst* pres, OogsContext* context, OogsObject* series, const DecomposeProc* callback,
                            int lastLeaf) {
  Run r{pres, context != nullptr ? context : PieceContext(pres, series), callback, false, nullptr, lastLeaf};
  return Decompose(r, series);
}

void ChartDecompose(PresInst* pres, OogsObject* chart, const DecomposeProc& callback) {
  if (chart == nullptr || !callback) return;
  // Walk goes from the last child to the first, so the leaf it reaches last is found by following
  // first children down.
  OogsObject* last = GroupFirstChild(chart);
  while (last != nullptr && OogsGetType(last) == OOGS_GROUP && GroupFirstChild(last) != nullptr)
    last = GroupFirstChild(last);
  Run r{pres, PieceContext(pres, chart), &callback, false, nullptr, 0};
  Walk(r, chart, last);
}

int ExplodeUngroup(PresInst* pres, OogsContext* context, OogsObject* chart) {
  if (chart == nullptr) return 1;
  Run r{pres, context != nullptr ? context : PieceContext(pres, chart), nullptr, true, chart, 0};
  // The chart is the reference for ordering, so it must outlive this call and is removed only
  // afterwards.
  Explode(r, chart);
  if (pres != nullptr && pres->currentPage != nullptr) GPageRemoveObjects(pres->currentPage, chart);
  else OogsDeleteObject(chart);
  return 1;
}

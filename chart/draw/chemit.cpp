// The chart primitive emitter.
#include "chart/draw/chemit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/dbg.h"
#include "app/utils.h"
#include "chart/model/chattr.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/sysutils.h"

namespace {

// Pie angles are in radians. From 0 to kPi they lie in the upper half of the pie, from kPi to
// kTwoPi in the lower half, where a raised pie shows its side.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// An element id packs the item in its low 12 bits, the kind in bits 12-15, the subclass in bits
// 16-23 and the class from bit 24 up. So 0x02031005 reads as class 2, subclass 3, kind 1, item 5.
int KindOf(uint32_t element) { return static_cast<int>((element >> 12) & 0xF); }
int ClassOf(uint32_t element) { return static_cast<int>(element >> 24); }
bool IsSeries(uint32_t element) { return ClassOf(element) == CH_CLASS_SERIES; }

// The object flag word of a style: the mark field (bits 4-12) and bit 14.
uint16_t FlagWord(const ChDrawStyle* style) {
  // Gives 0x5000 for a pie slice, 0x4FF0 for other series elements and 0x4550 for everything
  // outside the series.
  const uint16_t marks = IsSeries(style->element) ? (KindOf(style->element) == CH_KIND_SLICE ? 0x100 : 0xFF) : 0x55;
  return static_cast<uint16_t>(marks << 4 | 0x4000);
}

// A null group means the chart's own group, so callers pass one only to nest an object deeper.
OogsObject* Target(ChartRecord* chart, OogsObject* group) { return group ? group : chart->group; }

// Puts the object into its group as the front-most child, then tags it.
OogsObject* Place(ChartRecord* chart, OogsObject* object, OogsObject* group, const ChDrawStyle* style) {
  // Null passes straight through, which lets callers hand over a create call's result unchecked.
  // If neither the caller nor the chart has a group, the object is still tagged and returned, but
  // has no parent.
  if (object == nullptr) return nullptr;
  if (OogsObject* g = Target(chart, group)) GroupAddChild(g, object);
  if (style) ChTagElement(object, style);
  return object;
}

}  // namespace

// The shared conversion for polys, rectangles, wedges and bars. A null chart is allowed and merely
// leaves the second fill colour at 12.
void ChStyleToPolyAttrs(const ChDrawStyle* style, FillAttr* fill, LineAttr* line, ChartRecord* chart) {
  uint16_t second = 12;
  // The chart background blends into its own third colour when it has one.
  if (chart && ClassOf(style->element) == CH_CLASS_FRAME && ((style->element >> 16) & 0xFF) == 4) {
    // Both an unset colour and a negative one keep the default of 12, as a negative value would
    // wrap to a large number in the unsigned field.
    const int c = ChGetColor(chart, CH_CLASS_FRAME, 4, -1, 3);
    if (c != CH_UNSET && c >= 0) second = static_cast<uint16_t>(c);
  }
  *fill = FillAttr{style->fillColour, second, style->fillPattern};
  *line = LineAttr{style->lineColour, style->lineWidth, static_cast<uint8_t>(style->lineStyle & 0x0F), 0};
}

// Writes only the fill, line and base members. The rest of the block keeps its contents, so the
// caller must clear it first, as ChEmitBarSeries does.
void ChStyleToBarAttrs(const ChDrawStyle* style, AttrBlock* out, ChartRecord* chart) {
  ChStyleToPolyAttrs(style, &out->fill, &out->line, chart);
  out->base = FlagWord(style);
}

void ChTagElement(OogsObject* object, const ChDrawStyle* style) { OogsSetClientData(object, style->element); }

// A negative item stands for the whole text element and is stored as CH_ITEM_ALL.
void ChTagText(OogsObject* object, int cls, int subclass, int item) {
  OogsSetClientData(object, ChElementId(cls, subclass, CH_KIND_TEXT, item < 0 ? CH_ITEM_ALL : item));
}

// Chooses which points of a series object carry selection marks: the first, the middle and the
// last, so 7 points give 0, 3 and 6. Elements outside the series are left alone and count as
// success. A null style skips both style tests, which is how the label series get their marks.
int ChHandlePoints(OogsObject* object, int points, const ChDrawStyle* style) {
  if (style && !IsSeries(style->element)) return 1;
  // An area outline has as many points along the bottom as along the top, so 10 points count as 5
  // and the marks fall on 0, 2 and 4.
  if (style && KindOf(style->element) == CH_KIND_AREA) points /= 2;  // marks on the top edge only
  uint16_t table[3] = {0, 0, 0};
  uint16_t n = 0;
  if (points == 1) {
    n = 1;
  } else if (points == 2) {
    table[1] = 1;
    n = 2;
  } else if (points >= 3) {
    table[1] = static_cast<uint16_t>((points - 1) / 2);
    table[2] = static_cast<uint16_t>(points - 1);
    n = 3;
  }
  // With no points, n is 0 and a null table is passed; the handle mask below is then left as it
  // was.
  const int ok = static_cast<int>(OogsSetPerPoint(object, n, n ? reinterpret_cast<OogsLong>(table) : 0));
  // Marked at its points, the object has no handles on its box: a click near the
  // box's corners or middles is no hit on it, so the series under the pointer
  // is the one selected and not the front-most one whose box lies around it.
  if (ok && n) OogsSetAttr(object, ATTR_HANDLEMASK, 0);
  return ok;
}

// Builds one poly from a point list. The element's kind decides its form: CH_KIND_AREA gives a
// closed polygon, every other kind an open line. The kind must therefore be set in the style
// before the call, as ChEmitShadowBox and ChEmitStackConnectors do.
OogsObject* ChEmitPoly(ChartRecord* chart, const POINT* points, int count, const ChDrawStyle* style,
                       OogsObject* group) {
  if (count < 1) return nullptr;
  FillAttr fill;
  LineAttr line;
  ChStyleToPolyAttrs(style, &fill, &line, chart);
  const bool closed = KindOf(style->element) == CH_KIND_AREA;
  // The first point is passed separately as the start, so the count given here covers only the
  // points after it.
  OogsObject* o = PolyCreate(chart->objectContext, closed ? POLY_KIND_POLYGON : POLY_KIND_LINE, &points[0],
                             static_cast<uint16_t>(count - 1), points + 1, &fill, &line);
  if (o == nullptr) return nullptr;
  OogsSetAttr(o, 47, closed ? 1 : 0);
  // Marker 0 means no marker, and both marker attributes then stay untouched.
  if (style->marker) {
    OogsSetAttr(o, 39, style->marker);
    OogsSetAttr(o, 40, 1);
  }
  ChHandlePoints(o, count, style);
  return Place(chart, o, group, style);
}

// The style record starts zeroed because only its fill, line and base are filled in here. A failed
// create comes back as null through Place.
OogsObject* ChEmitRect(ChartRecord* chart, const RECT* box, const ChDrawStyle* style, OogsObject* group) {
  RectStyle r{};
  ChStyleToPolyAttrs(style, &r.fill, &r.line, chart);
  r.base = FlagWord(style);
  return Place(chart, RectCreate(chart->objectContext, box, &r), group, style);
}

// Draws a box whose face and shadow together fill the given rectangle. The y axis points up, so
// the face gives up d at the right and at the bottom. The result is the face; a depth of 0 or less
// draws a plain rectangle.
OogsObject* ChEmitShadowBox(ChartRecord* chart, const RECT* box, int d, const ChDrawStyle* style, OogsObject* group) {
  if (d <= 0) return ChEmitRect(chart, box, style, group);
  const int16_t L = box->left, T = box->top, R = box->right, B = box->bottom;
  const RECT face{L, T, static_cast<int16_t>(R - d), static_cast<int16_t>(B + d)};
  OogsObject* o = ChEmitRect(chart, &face, style, group);
  if (o == nullptr) return nullptr;
  const int16_t dd = static_cast<int16_t>(d);
  // The shadow is an L along the bottom and right edges. For left 0, top 100, right 200, bottom 0
  // and d 10, the face is 0, 100, 190, 10 and the shadow runs (10,10), (10,0), (200,0), (200,90),
  // (190,90), (190,10).
  const POINT shadow[6] = {{static_cast<int16_t>(L + dd), static_cast<int16_t>(B + dd)},
                           {static_cast<int16_t>(L + dd), B},
                           {R, B},
                           {R, static_cast<int16_t>(T - dd)},
                           {static_cast<int16_t>(R - dd), static_cast<int16_t>(T - dd)},
                           {static_cast<int16_t>(R - dd), static_cast<int16_t>(B + dd)}};
  // The shadow is filled in the box's line colour. It keeps the box's class and subclass but
  // becomes item 2, so its id differs from that of the face.
  ChDrawStyle s{style->lineColour, CH_DEFAULT_LINE_STYLE, CH_DEFAULT_LINE_WIDTH, style->lineColour,
                CH_DEFAULT_PATTERN, 0, (style->element & 0xFFFFF000u) | 2u};
  // The kind has to become CH_KIND_AREA, or ChEmitPoly would draw the L as an open line.
  s.element = (s.element & ~0xF000u) | (CH_KIND_AREA << 12);
  return ChEmitPoly(chart, shadow, 6, &s, group) ? o : nullptr;
}

// The block's shadow value is used as the shadow depth, so a block without one gets a plain
// rectangle.
OogsObject* ChEmitTextBox(ChartRecord* chart, const ChTextHead* block, int cls, OogsObject* group) {
  RECT box;
  ChBlockToBox(block->x, block->y, block->w, block->h, &box);
  ChDrawStyle s{};
  ChBoxToDrawStyle(&s, &block->box, cls, 0);
  return ChEmitShadowBox(chart, &box, block->shadow, &s, group);
}

namespace {
// One visible side band of a pie slice, from start through sweep.
int EmitPieSide(ChartRecord* chart, POINT centre, int16_t rx, int16_t ry, double start, double sweep, int depth,
                const ChDrawStyle* side, OogsObject* group) {
  // Seven points hold a start and two cubic segments of three points each. ChEmitPieSlice keeps to
  // this by asking for no more than half a turn at a time.
  POINT arc[7];
  const int n = SysArcToBezier(centre, rx, ry, start, sweep, arc);
  // Fewer than four points do not make even one cubic segment.
  if (n < 4) return 0;
  const auto down = [depth](POINT p) { return POINT{p.x, static_cast<int16_t>(p.y - depth)}; };
  FillAttr fill;
  LineAttr line;
  ChStyleToPolyAttrs(side, &fill, &line, chart);
  // The outline starts on the lower rim, goes up to the top rim, follows the arc, drops at its end
  // and returns along the lowered arc.
  const POINT first = down(arc[0]);
  OogsObject* o = PolyCreate(chart->objectContext, POLY_KIND_LINE, &first, 1, &arc[0], &fill, &line);
  if (o == nullptr) return 0;
  POINT back[7];
  // The return path is the same arc reversed and lowered by depth. back[0] equals endDown, where
  // the drop ends, so the last section starts from back + 1.
  for (int i = 0; i < n; ++i) back[i] = down(arc[n - 1 - i]);
  const POINT endDown = down(arc[n - 1]);
  const auto segments = static_cast<uint16_t>((n - 1) / 3);  // a curve section counts its segments
  if (!PolyAddSection(o, POLY_KIND_CURVE, segments, arc + 1) || !PolyAddSection(o, POLY_KIND_LINE, 1, &endDown) ||
      !PolyAddSection(o, POLY_KIND_CURVE, segments, back + 1)) {
    // The poly is not in a group yet, so it has to be deleted here.
    OogsDeleteObject(o);
    return 0;
  }
  OogsSetAttr(o, 47, 1);
  return Place(chart, o, group, side) != nullptr;
}
}  // namespace

// Draws the top wedge, then the visible part of its side when depth is not 0. Only the lower half
// of the pie shows a side, so the slice's range is clipped to kPi through kTwoPi. A result of 0
// can also mean that only the side failed, with the wedge already in its group.
int ChEmitPieSlice(ChartRecord* chart, POINT centre, int16_t rx, int16_t ry, double start, double sweep, int depth,
                   const ChDrawStyle* top, const ChDrawStyle* side, OogsObject* group) {
  FillAttr fill;
  LineAttr line;
  ChStyleToPolyAttrs(top, &fill, &line, chart);
  OogsObject* wedge = PolyCreateArc(chart->objectContext, &centre, rx, ry, start, sweep, &fill, &line);
  if (wedge == nullptr) return 0;
  // The wedge starts at its centre already (attribute 46 of this engine is the base word).
  Place(chart, wedge, group, top);
  if (depth == 0) return 1;
  double end = std::fmod(start + sweep, kTwoPi);
  // The middle tells a short slice in the upper half from a long one that goes round through the
  // lower half. Start 0.5 pi with sweep 1.8 pi ends at 0.3 pi, so both ends are in the upper half,
  // but the middle at 1.4 pi is not.
  const double mid = std::fmod(start + sweep / 2, kTwoPi);
  start = std::fmod(start, kTwoPi);
  if (start < kPi && end < kPi && mid < kPi) return 1;  // wholly in the upper half
  // An end point in the upper half moves to the nearer limit in the slice's direction: the start
  // to kPi, the end to kTwoPi. A full pie from 0 wraps to an end of 0 and so gets the whole band.
  if (start < kPi) start = kPi;
  if (end < kPi) end = kTwoPi;
  // A slice that leaves the lower half and comes back into it shows two bands. Start 1.5 pi with
  // sweep 1.8 pi ends at 1.3 pi, giving one band from 1.5 pi to 2 pi and another from pi to 1.3
  // pi.
  if (end - start < 0) {
    if (!EmitPieSide(chart, centre, rx, ry, start, kTwoPi - start, depth, side, group)) return 0;
    start = kPi;
  }
  return EmitPieSide(chart, centre, rx, ry, start, end - start, depth, side, group);
}

OogsObject* ChEmitBarSeries(ChartRecord* chart, ChBarRun* run, const ChDrawStyle* style, OogsObject* group,
                            int16_t first, int16_t last, int16_t shear) {
  // The positions and the shear are stored back into the caller's run, so it describes the series
  // as drawn.
  run->first = first;
  run->last = last;
  run->shear = shear;
  AttrBlock attrs{};
  ChStyleToBarAttrs(style, &attrs, chart);
  uint16_t flags = 0;
  if (run->flags & CH_BAR_HORIZONTAL) flags |= SERIES_AXIS_Y;  // the bars stand along the y axis
  // This flag tells the engine to read one base per bar; without it, bases holds a single shared
  // value.
  if (run->flags & CH_BAR_STACKED) flags |= BAR_BASES_PER_ELEMENT;
  if (run->flags & CH_BAR_TOP) flags |= BAR_SLANT_FAR_END;
  const BarSeriesDesc desc{flags, run->count, first, last, run->width, run->lengths, run->bases, shear};
  OogsObject* o = BarSeriesCreate(chart->objectContext, &desc, &attrs);
  if (o == nullptr) return nullptr;
  ChHandlePoints(o, run->count, style);
  return Place(chart, o, group, style);
}

OogsObject* ChEmitTickSeries(ChartRecord* chart, const ChTickRun* run, const ChDrawStyle* style, OogsObject* group) {
  TickStyle ts{};
  ts.base = FlagWord(style);
  ts.line = LineAttr{style->lineColour, style->lineWidth, static_cast<uint8_t>(style->lineStyle & 0x0F), 0};
  ts.marker = style->marker;
  // Bit 0 says that a marker is set and bits 1-2 hold the direction, so direction 2 with a marker
  // gives 5.
  ts.tickFlags = static_cast<uint8_t>((style->marker ? 1 : 0) | ((run->direction & 3) << 1));
  // The two 0 or 1 values say whether bases and lengths are arrays. When they are not, the
  // pointers lead to the single values inside the run itself.
  const TickSeriesDesc desc{run->flags,
                            static_cast<uint16_t>(run->bases ? 1 : 0),
                            static_cast<uint16_t>(run->lengths ? 1 : 0),
                            run->count,
                            run->first,
                            run->last,
                            run->bases ? run->bases : &run->base,
                            run->lengths ? run->lengths : &run->length,
                            run->gaps,
                            run->slant};
  OogsObject* o = TickSeriesCreate(chart->objectContext, &desc, &ts);
  if (o == nullptr) return nullptr;
  ChHandlePoints(o, run->count, style);
  return Place(chart, o, group, style);
}

// Grid lines take the line's own style, while plain ticks are drawn in the default style. The fill
// entries only complete the record, since ChEmitTickSeries does not read them.
OogsObject* ChEmitTicks(ChartRecord* chart, const ChTickRun* run, const ChLineSpec* line, int grid, uint32_t element,
                        OogsObject* group) {
  ChDrawStyle s{static_cast<uint16_t>(line->colour), static_cast<uint8_t>(grid ? line->style : CH_DEFAULT_LINE_STYLE),
                line->width, static_cast<uint16_t>(line->colour), 15, 0, element};
  return ChEmitTickSeries(chart, run, &s, group);
}

// Joins the ends of neighbouring bars in one open line. The geometry is read back from the
// finished bar series, so that must exist first. Fewer than two bars leave nothing to connect, and
// the result is null.
OogsObject* ChEmitStackConnectors(ChartRecord* chart, OogsObject* bars, const ChDrawStyle* series, int vertical,
                                  OogsObject* group) {
  BarSeriesDesc shape{};
  if (!OogsGetShape(bars, &shape) || shape.count < 2) return nullptr;
  const int n = shape.count;
  std::vector<POINT> points(static_cast<size_t>(2 * n));
  SysStep step{};
  int32_t x = 0, err = 0;
  // Spreads n bars over n - 1 steps, with the error term carrying the rounding so that the
  // positions stay in line with the bars.
  SysStepInit(shape.start, shape.end, n - 1, &step, &x, &err);
  (void)chart;
  // The thickness runs towards higher x for vertical bars, but downwards in y for horizontal ones,
  // hence the sign.
  const int width = vertical ? shape.thickness : -shape.thickness;
  for (int i = 0; i < n; ++i) {
    const int base = (shape.flags & BAR_BASES_PER_ELEMENT) ? shape.bases[i] : shape.bases[0];
    const int top = base + shape.lengths[i];
    // Each bar adds both corners of its end. Vertical bars at 100 and 200, with thickness 10, base
    // 0 and lengths 40 and 60, give (100,40), (110,40), (200,60), (210,60). Horizontal bars use
    // the same values with x and y swapped.
    POINT a{static_cast<int16_t>(x), static_cast<int16_t>(top)};
    POINT b{static_cast<int16_t>(x + width), static_cast<int16_t>(top)};
    if (!vertical) {
      std::swap(a.x, a.y);
      std::swap(b.x, b.y);
    }
    points[static_cast<size_t>(2 * i)] = a;
    points[static_cast<size_t>(2 * i + 1)] = b;
    if (i + 1 < n) SysStepNext(&x, &err, &step);
  }
  ChDrawStyle s = *series;
  s.lineStyle = static_cast<uint8_t>(ChGetLineStyle(chart, 0, 29, -1) == CH_UNSET ? CH_DEFAULT_LINE_STYLE
                                                                                  : ChGetLineStyle(chart, 0, 29, -1));
  s.lineWidth = static_cast<uint8_t>(ChGetLineWidth(chart, 0, 29, -1));
  // The line takes the fill colour of the series, which ties it to its bars.
  s.lineColour = series->fillColour;
  s.marker = 0;
  // The kind changes to a line so that ChEmitPoly leaves the path open. The class stays that of
  // the series.
  s.element = (s.element & ~0xF000u) | (CH_KIND_LINE << 12);
  return ChEmitPoly(chart, points.data(), 2 * n, &s, group);
}

// ---- Label series ----------------------------------------------------------------------

OogsObject* ChLabelSeriesNew(ChartRecord* chart, const ChTextStyle* style, uint8_t justification, uint16_t count,
                             uint16_t capacity, uint16_t flags) {
  // Creates an empty series: positions and arrays are left zero or null until ChLabelSetArrays
  // supplies them. The capacity is in bytes of text, terminators included.
  const LabelStyle ls{0x4000, static_cast<uint16_t>(style->colour), AtomString(static_cast<uint16_t>(style->face)),
                      style->style};
  // The angle is handed over in tenths of a degree, so 90 becomes 900.
  const LabelSeriesDesc desc{flags, count, 0, 0, nullptr, capacity, nullptr, style->size, nullptr,
                             static_cast<int16_t>(style->angle * 10), justification};
  return LabelSeriesCreate(chart->objectContext, &desc, &ls);
}

// Turns the engine's 0 for success into 1. A null text is added as an empty label, which keeps
// later labels in step with their positions.
int ChLabelAdd(OogsObject* series, const char* text) {
  if (series == nullptr) return 0;
  return LabelSeriesAddString(series, text ? text : "") == 0;
}

int ChLabelSetArrays(OogsObject* series, OogsObject* group, const ChLabelArrays* a) {
  if (series == nullptr) return 0;
  // The series joins the group before its arrays are set, so after a failure below it is still a
  // child of that group.
  if (group) GroupAddChild(group, series);
  struct Entry {
    uint16_t code;
    const int16_t* value;
  } entries[] = {{LS_START, a->first}, {LS_END, a->last},       {LS_GAPS, a->gaps},
                 {LS_CROSS, a->cross}, {LS_HEIGHT, a->height}, {LS_SIZES, a->widths},
                 {LS_ALIGNMENT, a->justification}};
  for (const Entry& e : entries) {
    if (e.value == nullptr) continue;
    // Gaps, cross positions and widths go over as pointers; the other codes take the single value
    // pointed to. A null entry leaves that setting as the series was created.
    const bool array = e.code == LS_GAPS || e.code == LS_CROSS || e.code == LS_SIZES;
    if (!OogsSetPoints(series, e.code, array ? reinterpret_cast<OogsLong>(e.value) : *e.value)) return 0;
  }
  return 1;
}

int ChEmitAxisTitle(ChartRecord* chart, const ChAxisTitle* title, OogsObject* group) {
  const ChAxis* axis = title->axis;
  if (axis == nullptr) return 1;
  const ChTextHead& h = title->head;
  const int n = axis->number;
  // Line 1, and line 2 or the units caption in its place.
  const int items[2] = {1, title->unitsShown ? 3 : 2};
  const char* texts[2] = {nullptr, nullptr};
  int16_t offsets[2] = {0, 0}, widths[2] = {0, 0};
  int count = 0;
  for (int k = 0; k < std::min<int>(2, h.lineCount); ++k) {
    const char* t = ChGetText(chart, CH_CLASS_AXIS_TITLE, n, items[k]);
    if (t == nullptr || t[0] == 0) continue;
    texts[count] = t;
    widths[count] = h.widths ? h.widths[k] : 0;
    count += 1;
  }
  if (count == 0) return 1;
  const bool turned = h.style.angle == 90;
  // Two lines stand at their offsets in the title's box; a single one at its start.
  if (count == 2 && h.positions) {
    // Positions are x, y pairs, one per line. A turned title spreads its lines along x, an upright
    // one along y.
    offsets[0] = turned ? h.positions[0] : h.positions[1];
    offsets[1] = turned ? h.positions[2] : h.positions[3];
  }
  // Centred (code 13): along the text, the middle of the title; across it, each
  // line's top edge, which reads to the left of the line when the title is turned.
  constexpr uint8_t kCentreTop = 13;
  int16_t first, last, cross;
  if (turned) {
    first = static_cast<int16_t>(h.x + offsets[0]);
    last = static_cast<int16_t>(h.x + offsets[count - 1]);
    cross = static_cast<int16_t>(h.y - h.h / 2);
  } else {
    // Offsets count down from the top of the title. With y 500 and offsets 0 and 120, the lines
    // start at 500 and 380. With a single line, first and last are equal.
    first = static_cast<int16_t>(h.y - offsets[0]);
    last = static_cast<int16_t>(h.y - offsets[count - 1]);
    cross = static_cast<int16_t>(h.x + h.w / 2);
  }
  uint32_t bytes = 0;
  // Each text needs its length plus a terminator, so "Sales" and "USD" take 10 bytes.
  for (int k = 0; k < count; ++k) bytes += static_cast<uint32_t>(std::strlen(texts[k]) + 1);
  OogsObject* series = ChLabelSeriesNew(chart, &h.style, kCentreTop, static_cast<uint16_t>(count),
                                        static_cast<uint16_t>(std::min<uint32_t>(bytes, 0xFFF0)),
                                        turned ? 0 : SERIES_AXIS_Y);
  if (series == nullptr) return 0;
  for (int k = 0; k < count; ++k)
    if (!ChLabelAdd(series, texts[k])) {
      // Until ChLabelSetArrays runs, the series belongs to no group and must be deleted here.
      OogsDeleteObject(series);
      return 0;
    }
  const int16_t height = h.style.size;
  ChLabelArrays a{&first, &last, nullptr, &cross, &height, widths, nullptr};
  if (!ChLabelSetArrays(series, group ? group : chart->group, &a)) return 0;
  ChTagText(series, CH_CLASS_AXIS_TITLE, n, CH_ITEM_ALL);
  ChHandlePoints(series, count, nullptr);
  return 1;
}

// Opens a label series but places nothing yet. Call ChValueLabelAdd for each label next, then
// ChValueLabelSetArrays, which places the series and frees the widths.
int ChEmitValueLabels(ChartRecord* chart, ChValueLabels* labels, const ChTextStyle* style, int vertical,
                      uint16_t expected) {
  *labels = ChValueLabels{};
  labels->style = *style;
  labels->expected = expected;
  // The first estimate is 10 bytes per label, held to 0xFFF0 so that it fits the 16-bit capacity.
  // Zero labels still reserve 10 bytes.
  labels->reserved = expected * 10u > 0xFFF0 ? 0xFFF0 : expected * 10u;
  if (labels->reserved == 0) labels->reserved = 10;
  labels->series = ChLabelSeriesNew(chart, style, vertical ? 14 : 11, expected, static_cast<uint16_t>(labels->reserved),
                                    static_cast<uint16_t>(LABEL_CROSS_PER_ELEMENT | (vertical ? 0 : SERIES_AXIS_Y)));
  if (labels->series == nullptr) return 0;
  // Two bytes per label for its measured width, with room for at least one so that the request is
  // never for zero bytes.
  labels->widths = static_cast<int16_t*>(ChLayoutAlloc(chart, 2u * (expected ? expected : 1)));
  if (labels->widths == nullptr) {
    OogsDeleteObject(labels->series);
    labels->series = nullptr;
    return 0;
  }
  return 1;
}

int ChValueLabelAdd(ChartRecord* chart, ChValueLabels* labels, const char* text) {
  // The widths array has room for the expected number of labels only, so any beyond that are
  // refused.
  if (labels->series == nullptr || labels->count >= labels->expected) return 0;
  int16_t w = 0, h = 0;
  const int n = ChMeasureString(chart, text, &w, &h, &labels->style);
  labels->widths[labels->count] = w;
  labels->textTotal += static_cast<uint32_t>((text ? std::strlen(text) : 0) + 1);
  // The reservation grows until the text fits, so no label is lost to a long one.
  if (labels->textTotal > labels->reserved) {
    uint32_t grown = labels->reserved;
    while (grown < labels->textTotal) grown *= 2;
    if (grown > 0xFFF0) grown = 0xFFF0;
    // The reservation doubles: 30 bytes reserved and 45 needed gives 60. The engine's buffer must
    // grow before the text is added below.
    if (!OogsSetPoints(labels->series, LS_BUFFER, static_cast<OogsLong>(grown))) return 0;
    labels->reserved = grown;
  }
  (void)n;
  if (!ChLabelAdd(labels->series, text)) return 0;
  // Counted only once the engine has taken the text, so the next call after a failure reuses the
  // same width slot.
  ++labels->count;
  return 1;
}

int ChValueLabelSetArrays(ChartRecord* chart, ChValueLabels* labels, int16_t first, int16_t last,
                          const int16_t* cross, OogsObject* group) {
  if (labels->series == nullptr) return 0;
  std::vector<int16_t> gaps;
  const int16_t height = labels->style.size;
  ChLabelArrays a{&first, &last, nullptr, cross, &height, labels->widths, nullptr};
  // The null justification keeps the one chosen in ChEmitValueLabels. The cross array needs one
  // entry per label, because the series was created with LABEL_CROSS_PER_ELEMENT.
  const int ok = ChLabelSetArrays(labels->series, group ? group : chart->group, &a);
  ChDrawStyle s{};
  s.element = ChElementId(CH_CLASS_VALUE_LABEL, 0, CH_KIND_TEXT, CH_ITEM_ALL);
  ChTagElement(labels->series, &s);
  ChHandlePoints(labels->series, labels->count, nullptr);
  // Released whether or not the arrays were accepted, and cleared so that the freed memory is not
  // used again.
  ChLayoutRelease(chart, labels->widths);
  labels->widths = nullptr;
  return ok;
}

// Draws the frame, text blocks, plot area and axes as filled rectangles to show the layout. Does
// nothing unless bit 0x0002 of the debug flags is set.
void ChDebugLayoutBoxes(ChLayoutRoot* root) {
  if (!(DebugFlags() & 0x0002)) return;
  ChartRecord* chart = root->chart;
  uint16_t fill = 12;
  auto outline = [&](int16_t x, int16_t y, int16_t w, int16_t h) {
    RECT box;
    ChBlockToBox(x, y, w, h, &box);
    // Each box takes the next lower fill colour, starting with 12 for the frame. At most eight
    // boxes are drawn, so the colours go no lower than 5. Absent blocks use none.
    ChDrawStyle s{12, CH_DEFAULT_LINE_STYLE, CH_DEFAULT_LINE_WIDTH, fill--, 15, 0, 0};
    ChEmitRect(chart, &box, &s, nullptr);
  };
  outline(root->frameX, root->frameY, root->frameW, root->frameH);
  for (ChTextHead* b : {root->headings ? &root->headings->head : nullptr, root->notes ? &root->notes->head : nullptr,
                        root->legend ? &root->legend->head : nullptr})
    if (b) outline(b->x, b->y, b->w, b->h);
  if (ChPlotArea* a = root->plot) {
    outline(a->x, a->y, a->w, a->h);
    for (ChAxis* axis : {a->xAxis, a->yAxis, a->y2Axis}) {
      if (axis == nullptr || axis->head.w == 0) continue;
      // With placement 2, the head's x is its right edge, so the box starts one width further
      // left: x 300 and width 40 give 260.
      const int16_t x = axis->placement == 2 ? static_cast<int16_t>(axis->head.x - axis->head.w) : axis->head.x;
      outline(x, axis->head.y, axis->head.w, axis->head.h);
    }
  }
}

// Axis drawing: grid lines and labels behind the plot, ticks in front of it.
#include "chart/draw/chaxisdraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/dbg.h"
#include "chart/draw/chaxis.h"
#include "chart/model/chattr.h"
#include "graphics/oogs_series.h"

namespace {

// No axis has more lines than a chart has points; this also bounds a tiny step.
constexpr int kMaxTicks = 4000;
// Limits the stored tick count read from the chart and matches the 64 values ChLogTickValues may
// write.
constexpr int kMaxLogTicks = 64;
// Item numbers for the ids of drawn elements. They are a numbering of their own: the flags read
// for the axis use 2 for the major grid and 3 for the minor.
constexpr int kMajorGrid = 3, kMinorGrid = 2, kMajorTicks = 1, kMinorTicks = 0;

// Relies on right and left being numbered below top and bottom.
bool Vertical(const ChAxis* axis) { return axis->placement <= CH_PLACE_LEFT; }

bool Tracing() { return (DebugFlags() & 0x0800) && Dbg().debugLevel > 2; }

RECT PlotBox(const ChPlotArea* area) {
  RECT box;
  ChBlockToBox(area->x, area->y, area->w, area->h, &box);
  return box;
}

// A length moved toward 0 by d: a positive one loses it, another one gains it.
int16_t TowardZero(int16_t length, int d) { return static_cast<int16_t>(length > 0 ? length - d : length + d); }

// Shifts the lines of a 3D plot's axis onto its back wall (grid) or along its slant.
void DepthShift(ChPlotArea* area, ChAxis* axis, int grid, ChTickBlock* b) {
  // The run must already have its count, base and length, because an empty run is left alone and
  // the step below divides by the count.
  ChTickRun& r = b->run;
  const ChDepthGeometry* g = area->depth;
  if (g == nullptr || r.count == 0) return;
  const int dx = g->dx;
  if (axis->labelsFixed) {
    // Lines of an axis with fixed labels climb along the slant. With dx = 60 and 3 lines the step
    // is 20: the first line moves by 10 on the left or by -50 elsewhere, and the slant carries
    // each further one 20 on.
    const int s = dx / r.count;
    r.base = static_cast<int16_t>(r.base + (axis->placement == CH_PLACE_LEFT ? s / 2 : s / 2 - dx));
    if (grid) r.length = TowardZero(r.length, dx);
    r.slant = static_cast<int16_t>(s);
    if (Tracing()) DbgPrint("calc slant baseloc = %d offset = %d\r\n", r.base, s);
    return;
  }
  // Ticks stay at the front edge; only grid lines move to the wall.
  if (!grid) return;
  // ChTickBase has already moved the start of the line by dx, so the length gives up as much and
  // the end stays in place.
  r.length = TowardZero(r.length, dx);
  const int shift = !Vertical(axis) && g->mode == 1 ? -dx : dx;
  r.first = static_cast<int16_t>(r.first + shift);
  r.last = static_cast<int16_t>(r.last + shift);
}

// Positions of the values into a block: the first, the last and the distances.
void FromValues(const std::vector<double>& values, const ChAxis* axis, ChTickBlock* b) {
  // The values must be in order along the axis. Positions 100, 130 and 148 give first 100, gaps 30
  // and 18, and last 148.
  ChTickRun& r = b->run;
  b->gaps.clear();
  r.count = static_cast<uint16_t>(values.size());
  r.gaps = nullptr;
  if (values.empty()) return;
  int16_t previous = ChValueToPos(values[0], axis);
  r.first = previous;
  for (size_t i = 1; i < values.size(); ++i) {
    const int16_t p = ChValueToPos(values[i], axis);
    // Gaps are taken between rounded positions, so they add up exactly to last minus first and no
    // error builds up.
    b->gaps.push_back(static_cast<int16_t>(p - previous));
    previous = p;
  }
  r.last = previous;
  // The run points into the block's own vector, so the block must outlive the run and its gaps
  // must not change afterwards.
  if (!b->gaps.empty()) r.gaps = b->gaps.data();
}

double StoredValue(ChartRecord* chart, int axis, int item) {
  double v = CH_MISSING;
  ChGetValue(chart, CH_CLASS_SCALE, axis, item, &v);
  return v;
}

// The label anchors along the axis when they are not evenly spaced.
std::vector<POINT> LabelAnchors(ChLayoutRoot* root, ChPlotArea* area, ChAxis* axis) {
  std::vector<POINT> out;
  const int n = axis->labelCount;
  const bool vertical = Vertical(axis);
  const bool log = axis->scaleKind == CH_SCALE_LOG;
  const bool fixed = axis->labelsFixed && area->depth;
  const bool stagger = axis->fitting == 2;
  // An empty result tells the caller that the labels are evenly spaced and need no anchors.
  if (n <= 0 || !(log || fixed || stagger)) return out;
  out.resize(static_cast<size_t>(n));
  if (fixed) {
    ChSlantLabelPositions(area, axis, out.data());
  } else {
    const int16_t edge = vertical ? axis->head.x : axis->head.y;
    for (int k = 0; k < n; ++k) {
      double value = axis->firstTick + k * axis->majorStep;
      if (log) {
        const double v = StoredValue(root->chart, axis->number, 4 + k);
        // A tick without a usable value goes to the start of the axis, so anchors and label texts
        // keep the same index.
        value = v > 0 ? ChLog10(v) : axis->minimum;
      }
      const int16_t p = ChValueToPos(value, axis);
      out[static_cast<size_t>(k)] = vertical ? POINT{edge, p} : POINT{p, edge};
    }
  }
  if (stagger) {
    // Every second label stands one label row further out.
    const int lh = axis->head.lineHeight;
    // The offset equals that of the second line of a title: a line height of 10 and a spacing of
    // 0.2 give 14, matching the band height reserved by the fitting.
    const int d = static_cast<int>(lh * root->titleSpacing * 2.0 + lh);
    const int out_ = axis->placement == CH_PLACE_RIGHT || axis->placement == CH_PLACE_TOP ? d : -d;
    for (int k = 1; k < n; k += 2) {
      POINT& p = out[static_cast<size_t>(k)];
      if (vertical)
        p.x = static_cast<int16_t>(p.x + out_);
      else
        p.y = static_cast<int16_t>(p.y + out_);
    }
  }
  return out;
}

}  // namespace

// Gives the coordinate across the axis where its lines start. Grid lines of a 3D plot start at the
// back wall, dx further in, except with fixed labels, where DepthShift places them, and at the
// top, where no inset applies.
int16_t ChTickBase(const ChAxis* axis, const RECT* plot, int length, int grid, const ChPlotArea* area) {
  const int r = grid && !axis->labelsFixed && area->depth ? area->depth->dx : 0;
  int base = 0;
  switch (axis->placement) {
    case CH_PLACE_RIGHT: base = plot->right - r; break;
    case CH_PLACE_LEFT: base = plot->left + r; break;
    case CH_PLACE_TOP: base = plot->top; break;
    default: base = plot->bottom + r; break;
  }
  // Ticks outside the plot start a length outward; ticks across it half a length.
  if (!grid) {
    // The length is signed and points into the plot, so taking it away moves outward on every
    // side. For a left edge at 100 and a length of 8, style 1 starts at 92 and style 2 at 96.
    if (axis->tickStyle == 1)
      base -= length;
    else if (axis->tickStyle == 2)
      base -= length / 2;
  }
  return static_cast<int16_t>(base);
}

// Fills the block with evenly spaced lines and returns their count. The caller sets base and
// length first; pmin and pmax are the page limits, in either order.
int ChAxisTicks(ChPlotArea* area, ChAxis* axis, int grid, ChTickBlock* b, int16_t pmax, int16_t pmin, int major) {
  ChTickRun& r = b->run;
  r.count = 0;
  r.gaps = nullptr;
  b->gaps.clear();
  const double step = major ? axis->majorStep : axis->minorStep;
  // A zero, negative or infinite step would break the divisions below, so it yields no lines.
  if (!(step > 0) || !std::isfinite(step)) return 0;
  const double lo = axis->minimum, hi = axis->maximum;
  const double tolerance = (hi - lo) / 1e10;
  double first = axis->firstTick;
  if (!major) {
    // The first multiple of the step inside the range that is neither the first
    // major tick nor the axis's end.
    first = std::floor(lo / step) * step;
    // Rounding down can land before the range: a minimum of 3 with step 5 gives 0, which moves on
    // to 5.
    if (first < lo - tolerance) first += step;
    if (std::fabs(first - axis->firstTick) <= tolerance || std::fabs(first - lo) <= tolerance) first += step;
  }
  // Both ends count, so 0 to 100 in steps of 20 gives 6. The number is limited while still a
  // double, as converting one too large for an int is undefined.
  double n = std::round((hi - first) / step) + 1;
  if (!std::isfinite(n) || n < 0) n = 0;
  int count = n > kMaxTicks ? kMaxTicks : static_cast<int>(n);
  // Rounding can add a tick past the end: 0 to 11 in steps of 4 gives 4 ticks, the last at 12, so
  // one is dropped.
  if (count > 0 && ChRelDiff(first + step * (count - 1), hi) > 0) --count;
  const auto pos = [&](int i) { return ChValueToPos(first + step * i, axis); };
  if (count > 0) {
    // Lines beyond the axis's ends are left out.
    const int low = std::min(pmin, pmax), high = std::max(pmin, pmax);
    const auto outside = [&](int16_t p) { return p < low || p > high; };
    if (outside(pos(count - 1))) --count;
    if (count > 0 && outside(pos(0))) {
      // Leaving out the first line moves the start up a step, so the others keep their places.
      first += step;
      --count;
    }
  }
  r.count = static_cast<uint16_t>(count);
  if (count > 0) {
    r.first = pos(0);
    r.last = pos(count - 1);
  }
  // Comes last, since it moves the first and last positions set just above.
  DepthShift(area, axis, grid, b);
  return count;
}

// Works in exponents throughout, as the axis range does, while the chart stores real values. Major
// ticks come from the stored values, and minor ticks are worked out from the decades.
void ChLogAxisTicks(ChartRecord* chart, ChPlotArea* area, ChAxis* axis, int grid, ChTickBlock* major,
                    ChTickBlock* minor) {
  const double lo = axis->minimum, hi = axis->maximum;
  const double tolerance = std::fabs(hi - lo) * 3e-05;
  std::vector<double> majors;
  const int stored = std::min(ChGetOption(chart, CH_CLASS_SCALE, axis->number, 9), kMaxLogTicks);
  for (int i = 0; i < stored; ++i) {
    const double v = StoredValue(chart, axis->number, 4 + i);
    if (!(v > 0) || v == CH_MISSING) continue;
    const double e = ChLog10(v);
    // The tolerance keeps ticks at the ends that rounding has pushed slightly out of range.
    if (e >= lo - tolerance && e <= hi + tolerance) majors.push_back(e);
  }
  // The stored order is not relied on: the gaps are taken between neighbours, which have to rise.
  std::sort(majors.begin(), majors.end());
  // Minor ticks at 2 ... 9 of each decade, no closer than half a page unit.
  std::vector<double> minors;
  const int length = std::abs(ChValueToPos(hi, axis) - ChValueToPos(lo, axis)) - axis->startOffset - axis->endOffset;
  // Half a page unit in exponents: a range of 2 over 400 units gives 0.0025. With no length left
  // the spacing test drops nothing.
  const double spacing = length > 0 ? (hi - lo) / (2.0 * length) : 0;
  double previous = -1e308;
  for (double decade = std::floor(lo) - 1; decade <= std::ceil(hi) && minors.size() < kMaxTicks; ++decade) {
    for (int k = 2; k <= 9; ++k) {
      // In decade 1, k = 2 gives 1.301, the exponent of 20.
      const double e = decade + std::log10(static_cast<double>(k));
      if (e < lo - tolerance || e > hi + tolerance) continue;
      const bool onMajor =
          std::any_of(majors.begin(), majors.end(), [&](double m) { return std::fabs(m - e) <= tolerance; });
      // A minor tick on a major one would be drawn twice, so it is left out.
      if (onMajor || e - previous < spacing) continue;
      minors.push_back(e);
      previous = e;
    }
  }
  FromValues(majors, axis, major);
  FromValues(minors, axis, minor);
  // The shift follows the positions, because it needs the count and the ends of each run.
  DepthShift(area, axis, grid, major);
  DepthShift(area, axis, grid, minor);
}

// Picks the justification by side and slant: level text, up to 8 degrees, or steeper. A bottom
// label at 30 degrees takes the last row and last column. Clamping the placement keeps the row
// inside the table.
int ChAxisLabelJustification(const ChAxis* axis) {
  const int tenths = axis->head.style.angle * 10;
  const int column = tenths == 0 ? 0 : tenths <= 80 ? 1 : 2;
  static constexpr int kCodes[4][3] = {{11, 11, 11}, {7, 7, 7}, {14, 9, 11}, {13, 5, 7}};  // right, left, top, bottom
  const int row = std::clamp<int>(axis->placement, CH_PLACE_RIGHT, CH_PLACE_BOTTOM) - 1;
  return kCodes[row][column];
}

// Places each label one step right and one step up from the one before, half a step up from the
// floor to meet the middle of its row. The output needs room for labelCount points; without depth
// geometry the step is 0.
void ChSlantLabelPositions(ChPlotArea* area, ChAxis* axis, POINT* out) {
  const ChDepthGeometry* g = area->depth;
  const int step = g ? (g->mode == 1 ? g->pointStep : g->seriesStep) : 0;
  const int bottom = area->y - area->h;
  for (int k = 0; k < axis->labelCount; ++k)
    out[k] = POINT{static_cast<int16_t>(axis->head.x + k * step), static_cast<int16_t>(bottom + k * step + step / 2)};
}

// Returns 1 when the labels are drawn or there are none, 0 when the series cannot be made. Null
// anchors mean even spacing by the axis scale, and a null group means the chart's own.
int ChEmitAxisLabels(ChartRecord* chart, ChAxis* axis, const POINT* anchors, OogsObject* group) {
  const int n = axis->labelCount;
  if (n <= 0) return 1;
  std::vector<const char*> texts(static_cast<size_t>(n));
  uint32_t bytes = 0;
  for (int k = 0; k < n; ++k) {
    // The same item arithmetic as in the label walk, so texts and measured widths belong together.
    const char* t = ChGetText(chart, axis->labelClass, axis->number, 1 + k * axis->labelStep);
    texts[static_cast<size_t>(k)] = t ? t : "";
    // Counts the closing zero of each text; the sum is capped below because the buffer size is
    // passed in 16 bits.
    bytes += static_cast<uint32_t>(std::strlen(texts[static_cast<size_t>(k)]) + 1);
  }
  const bool vertical = Vertical(axis);
  const uint16_t flags = anchors ? LABEL_CROSS_PER_ELEMENT : (vertical ? SERIES_AXIS_Y : 0);
  OogsObject* series =
      ChLabelSeriesNew(chart, &axis->head.style, static_cast<uint8_t>(ChAxisLabelJustification(axis)),
                       static_cast<uint16_t>(n), static_cast<uint16_t>(std::min<uint32_t>(bytes, 0xFFF0)), flags);
  if (series == nullptr) return 0;
  // A label that no longer fits the row's text buffer stays empty; the others keep their places.
  for (const char* t : texts)
    if (!ChLabelAdd(series, t)) break;
  int16_t first, last, cross = vertical ? axis->head.x : axis->head.y;
  std::vector<int16_t> gaps, crosses;
  if (anchors) {
    // With anchors, x always runs along the series and y is the cross position, for upright axes
    // too.
    first = anchors[0].x;
    last = anchors[n - 1].x;
    for (int k = 0; k < n; ++k) {
      crosses.push_back(anchors[k].y);
      if (k + 1 < n) gaps.push_back(static_cast<int16_t>(anchors[k + 1].x - anchors[k].x));
    }
  } else {
    first = ChValueToPos(axis->firstTick, axis);
    last = ChValueToPos(axis->firstTick + (n - 1) * axis->majorStep, axis);
  }
  const int16_t height = axis->head.style.size;
  const ChLabelArrays a{&first,  &last, gaps.empty() ? nullptr : gaps.data(), anchors ? crosses.data() : &cross,
                        &height, axis->head.widths, nullptr};
  if (!ChLabelSetArrays(series, group ? group : chart->group, &a)) return 0;
  ChTagText(series, CH_CLASS_AXIS_LABEL, axis->number, CH_ITEM_ALL);
  ChHandlePoints(series, n, nullptr);
  return 1;
}

// Draws one axis in one pass: the back pass gives grid lines and labels, the other pass the ticks.
// The axis must be mapped already. Returns 0 when drawing must stop.
int ChDrawAxis(ChLayoutRoot* root, ChPlotArea* area, ChAxis* axis, int mode) {
  if (axis->majorStep == 0 && axis->minorStep == 0) return 1;
  ChartRecord* chart = root->chart;
  int16_t pmin = ChValueToPos(axis->minimum, axis), pmax = ChValueToPos(axis->maximum, axis);
  // After the swap pmin is the lower page position on a reversed axis as well.
  if (axis->reversed) std::swap(pmin, pmax);
  const bool vertical = Vertical(axis);
  const bool back = mode == CH_AXES_BACK;
  int majorLength, minorLength;
  bool drawMajor, drawMinor;
  if (back) {
    // Grid lines run right across the plot, so an upright axis uses its width.
    majorLength = minorLength = vertical ? area->w : area->h;
    drawMajor = axis->major.grid;
    drawMinor = axis->minor.grid;
  } else {
    if (axis->tickStyle != 0) {
      // One unit of slack keeps ticks at the ends that rounding puts just outside the limits.
      pmin = static_cast<int16_t>(pmin - 1);
      pmax = static_cast<int16_t>(pmax + 1);
    }
    majorLength = area->tickLength;
    minorLength = area->tickLength / 2;
    drawMajor = axis->major.ticks;
    drawMinor = axis->minor.ticks;
  }
  // Lengths point into the plot.
  if (axis->placement == CH_PLACE_RIGHT || axis->placement == CH_PLACE_TOP) {
    majorLength = -majorLength;
    minorLength = -minorLength;
  }
  const RECT box = PlotBox(area);
  ChTickBlock major, minor;
  // Base and length are set before the positions, since the depth shift adjusts them.
  for (auto [block, length] : {std::pair{&major, majorLength}, std::pair{&minor, minorLength}}) {
    block->run.direction = vertical ? 0 : 2;
    block->run.flags = vertical ? SERIES_AXIS_Y : 0;
    block->run.length = static_cast<int16_t>(length);
    block->run.base = ChTickBase(axis, &box, length, back, area);
  }
  if (drawMajor || drawMinor) {
    if (axis->scaleKind == CH_SCALE_LOG) {
      ChLogAxisTicks(chart, area, axis, back, &major, &minor);
    } else {
      // Minor lines are emitted before major ones, so the major ones lie on top where they meet.
      if (drawMinor) ChAxisTicks(area, axis, back, &minor, pmax, pmin, 0);
      if (drawMajor) ChAxisTicks(area, axis, back, &major, pmax, pmin, 1);
    }
    const int n = axis->number;
    if (drawMinor && minor.run.count > 0 &&
        !ChEmitTicks(chart, &minor.run, &axis->minor, back,
                     ChElementId(CH_CLASS_GRID, n, CH_KIND_GRID, back ? kMinorGrid : kMinorTicks), nullptr))
      return 0;
    if (drawMajor && major.run.count > 0 &&
        !ChEmitTicks(chart, &major.run, &axis->major, back,
                     ChElementId(CH_CLASS_GRID, n, CH_KIND_GRID, back ? kMajorGrid : kMajorTicks), nullptr))
      return 0;
  }
  // Labels belong to the back pass alone; otherwise they would be drawn twice.
  if (back && axis->labelCount > 0) {
    const std::vector<POINT> anchors = LabelAnchors(root, area, axis);
    if (!ChEmitAxisLabels(chart, axis, anchors.empty() ? nullptr : anchors.data(), nullptr)) return 0;
  }
  return ChErrorsPending() ? 0 : 1;
}

int ChDrawAxes(ChLayoutRoot* root, ChPlotArea* area, int mode) {
  // Axes the plot area does not have are skipped, and the first failure ends the pass.
  for (ChAxis* axis : {area->xAxis, area->yAxis, area->y2Axis, area->depthAxis}) {
    if (axis == nullptr) continue;
    // A second plot area with an X axis of its own draws the X ticks below both.
    if (mode == CH_AXES_FRONT && axis == area->xAxis && area->areaNumber == 1 && root->secondPlot &&
        root->secondPlot->xAxis)
      continue;
    if (!ChDrawAxis(root, area, axis, mode)) return 0;
  }
  return 1;
}

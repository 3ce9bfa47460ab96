// The chart rebuild, the plot dispatcher and bar plots, and chart elements.
#include "chart/draw/chplot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/tavapp.h"
#include "app/utils.h"
#include "chart/draw/ch3dbar.h"
#include "chart/draw/charea.h"
#include "chart/draw/chaxis.h"
#include "chart/draw/chaxisdraw.h"
#include "chart/draw/chfit.h"
#include "chart/draw/chframe.h"
#include "chart/draw/chhlco.h"
#include "chart/draw/chlay.h"
#include "chart/draw/chlegenddraw.h"
#include "chart/draw/chline.h"
#include "chart/draw/chpie.h"
#include "chart/draw/chtabledraw.h"
#include "chart/model/chattr.h"
#include "chart/model/chattrdlg.h"
#include "chart/model/chmenu.h"
#include "graphics/oogs_group.h"
#include "win/windows.h"

namespace {

// The chart family is a value packed into the flag word, not a single bit, so it has to be masked
// out and compared whole.
int Family(const ChLayoutRoot* root) { return static_cast<int>(root->flags & CHF_FAMILY); }

// Marks of every generated object, into nested groups (each group after its contents).
void ForEachGenerated(OogsObject* group, void (*f)(OogsObject*)) {
  for (OogsObject* o = GroupFirstChild(group); o; o = o->next) {
    if (OogsGetType(o) == OOGS_GROUP) ForEachGenerated(o, f);
    f(o);
  }
}

// An element number keeps its class in the top byte, its subclass in the next byte, four more bits
// from bit 12 and its item in the low 12 bits. The background is subclass 4 of the frame class,
// whatever its item.
bool IsBackground(uint32_t element) { return (element >> 24) == CH_CLASS_FRAME && ((element >> 16) & 0xFF) == 4; }

// The front, side and top faces of one bar plot and what they share.
struct BarPlot {
  ChLayoutRoot* root = nullptr;
  ChPlotArea* area = nullptr;
  ChartRecord* chart = nullptr;
  bool horizontal = false, stacked = false, depth = false, labels = false;
  int points = 1;
  // Shares of one category on the category axis: W for the whole cluster of bars and w for one
  // slot of it. A width of 80 percent with two slots gives W = 0.8 and w = 0.4.
  double W = 0, w = 0;
  int barWidth = 0, faceWidth = 0, sideOffset = 0;
  int16_t dx = 0, dy = 0;
  // Start of the current series' bar in the first category, in category axis units; it moves on by
  // w for each further series that stands beside the others.
  double x0 = 0;
  int16_t first = 0, last = 0, distance = 0;
  // One entry per point. The emitted runs point into the first four vectors, so these may be
  // refilled for each series but not resized once the runs exist. The ends keep the unclipped end
  // of each bar, which is where the next bar of a stack begins.
  std::vector<int16_t> lengths, bases, topBases, topLengths, ends;
  ChTextStyle labelStyle{};
  ChNumFormat format{};
  int labelOffset = 0;

  // Turns x0 into the positions of the first and last bar. It needs distance to be set, and must
  // be called again after each change of x0.
  void Place() {
    first = ChValueToPos(x0, area->xAxis);
    last = static_cast<int16_t>(first + distance);
  }
};

}  // namespace

// ---- Plot ----------------------------------------------------------------------------

int ChSeriesDrawn(ChartRecord* chart, int series, int kind) {
  // A kind of 9 or more matches a series of whatever kind, so only the shown flag decides then.
  if (!ChGetFlag(chart, 0, series, 0)) return 0;
  return kind >= 9 || ChSeriesKind(chart, series) == kind;
}

// A stack takes one slot however many series it has, even when none is drawn. Side by side, only
// drawn bar series take a slot, so hidden series leave no gap and the result can be 0.
int ChBarSlots(int stacked, int seriesCount, ChartRecord* chart) {
  if (stacked) return 1;
  int n = 0;
  for (int s = 1; s <= seriesCount; ++s) n += ChSeriesDrawn(chart, s, 1);
  return n;
}

// On a logarithmic axis the result is the exponent, not the value: 1000 gives 3. Zero and negative
// values have no logarithm and count as missing, as do values that are not finite.
double ChSeriesValue(ChartRecord* chart, int series, int point, int log) {
  double v = CH_MISSING;
  ChGetValue(chart, 0, series, point, &v);
  if (v == CH_MISSING || !std::isfinite(v)) return CH_MISSING;
  if (log) return v <= 0 ? CH_MISSING : ChLog10(v);
  return v;
}

// A negative length means a bar that runs towards lower positions, and the sign survives the
// clipping. With base 100, length 50 and a range of 120 to 400, the base moves to 120 and the
// result is 30. When the result is 0 the base is left as it was.
int16_t ChClipBar(int16_t* base, int16_t length, int16_t pmin, int16_t pmax) {
  if (length == 0) return 0;
  // The two limits may come in either order, as on an axis whose positions fall while its values
  // rise.
  const int lo = std::min(pmin, pmax), hi = std::max(pmin, pmax);
  int b = *base, e = *base + length;
  if (std::max(b, e) <= lo || std::min(b, e) >= hi) return 0;
  if (length < 0) {
    if (b > hi) b = hi;
    if (e < lo) e = lo;
  } else {
    if (b < lo) b = lo;
    if (e > hi) e = hi;
  }
  *base = static_cast<int16_t>(b);
  return static_cast<int16_t>(e - b);
}

// The new group is added to the chart's group before the series are made, and they are then placed
// in it through area->plotGroup.
int ChCreatePlotGroup(ChartRecord* chart, ChPlotArea* area) {
  OogsObject* g = GroupCreate(chart->objectContext);
  if (g == nullptr) return 0;
  OogsSetAttr(g, 44, 0);
  GroupAddChild(chart->group, g);
  area->plotGroup = g;
  // Positions grow upwards and area->y is the top edge, so the bottom of the clip box is y less
  // the height.
  const RECT box{area->x, area->y, static_cast<int16_t>(area->x + area->w), static_cast<int16_t>(area->y - area->h)};
  GroupSetClip(g, &box);
  return 1;
}

int ChPlotBars(ChLayoutRoot* root, ChPlotArea* area) {
  ChartRecord* chart = root->chart;
  // In this family the bars belong to the second area; the main area counts as done without them.
  if (Family(root) == CH_FAMILY_HLCO && area->areaNumber == 1) return 1;
  if (root->flags & CHF_TRUE_3D) return ChPlot3DBars(root, area);
  if (area->xAxis == nullptr || area->yAxis == nullptr) return 1;
  BarPlot b;
  b.root = root;
  b.area = area;
  b.chart = chart;
  b.horizontal = !(root->flags & CHF_CATEGORY_HORIZONTAL);
  b.stacked = (root->flags & CHF_STACKED) != 0;
  b.depth = (root->flags & CHF_DEPTH) == CHF_DEPTH_ON;
  b.labels = (root->flags & CHF_VALUE_LABELS) != 0;
  // With no drawn bar series there is nothing to do, and leaving here also keeps the slot count
  // from being a zero divisor below.
  const int slots = ChBarSlots(b.stacked, area->seriesCount, chart);
  if (slots == 0) return 1;
  b.points = std::max<int>(1, area->pointCount);
  b.lengths.assign(static_cast<size_t>(b.points), 0);
  // Each bar keeps a base of its own, so a bar cut at the axis minimum starts there.
  b.bases.assign(static_cast<size_t>(b.points), 0);
  b.topBases.assign(static_cast<size_t>(b.points), 0);
  b.topLengths.assign(static_cast<size_t>(b.points), 0);
  b.ends.assign(static_cast<size_t>(b.points), 0);
  b.W = ChBarWidthPercent(chart) * 0.01;
  b.w = b.W / slots;
  // The length may be negative, depending on the direction of the axis, while a width has to be
  // positive.
  b.barWidth = std::abs(ChValueToLength(b.w, area->xAxis));
  b.distance = ChValueToLength(b.points - 1, area->xAxis);
  b.faceWidth = b.barWidth;
  b.sideOffset = 0;
  double d = 0;
  if (b.depth) {
    ChDepthOffset(chart, &b.dx, &b.dy, b.barWidth, !b.horizontal);
    // The depth is taken out of the bar's own width, so front and side face together still fill
    // the slot: a width of 40 with dx = 12 leaves a front face of 28 and a side face of 12.
    b.faceWidth = b.barWidth - std::abs(b.dx);
    if (b.horizontal) {
      // The side offset is chosen from the sign of dx as ChDepthOffset gave it, so it has to be
      // set before dx is turned round for the horizontal case.
      b.sideOffset = b.dx <= 0 ? -b.faceWidth : 0;
      b.dx = static_cast<int16_t>(-b.dx);
    } else {
      b.sideOffset = b.dx > 0 ? b.faceWidth : 0;
    }
    d = ChDepthPercent(chart) * 0.01;
  }
  // Centres the cluster on its category: without depth, W = 0.8 and w = 0.4 start the first series
  // at -0.4 and the second at 0, and the two reach up to 0.4. Depth shifts the start by half of
  // the depth share of one slot.
  b.x0 = d * b.w * 0.5 - b.W * 0.5;
  b.Place();
  if (b.labels) {
    ChGetTextStyle(&b.labelStyle, chart, CH_CLASS_VALUE_LABEL, 0, 0, root->textScale);
    ChGetNumFormat(chart, &b.format, CH_CLASS_VALUE_LABEL, 0, 0);
    b.labelOffset = b.faceWidth / 2 + (b.depth && b.dy > 0 ? b.dx : 0);
    if (b.horizontal) b.labelOffset = -b.labelOffset;
  }
  // The stacked flag is set even for bars side by side, because every run here carries a base for
  // each bar.
  const uint16_t runFlags = static_cast<uint16_t>((b.horizontal ? CH_BAR_HORIZONTAL : 0) | CH_BAR_STACKED);
  ChBarRun front{runFlags, static_cast<uint16_t>(b.points), 0, 0, static_cast<int16_t>(b.faceWidth),
                 b.lengths.data(), b.bases.data(), 0};
  // The side face is dx wide with its sign: it reaches from the front face's edge
  // out into the depth, to the left of an upright bar when dx < 0 and above a
  // horizontal bar (whose rows run downwards from their position) when dx < 0.
  ChBarRun side{runFlags, static_cast<uint16_t>(b.points), 0, 0, b.dx, b.lengths.data(), b.bases.data(), 0};
  ChBarRun top{static_cast<uint16_t>(runFlags | CH_BAR_STACKED | CH_BAR_TOP), static_cast<uint16_t>(b.points), 0, 0,
               static_cast<int16_t>(b.faceWidth), b.topLengths.data(), b.topBases.data(), 0};
  // Top faces and value labels are made for one series per stack, the last one drawn, since only
  // its end is free. Bars side by side each make their own, so topSeries then follows the loop.
  int topSeries = 1;
  if (b.stacked)
    for (int s = 1; s <= area->seriesCount; ++s)
      if (ChSeriesDrawn(chart, s, 1)) topSeries = s;
  bool baseSet = false;
  int drawn = 0;
  int result = 1;
  for (int s = 1; s <= area->seriesCount && result; ++s) {
    if (ChErrorsPending()) return 0;
    if (!ChSeriesDrawn(chart, s, 1)) continue;
    // The axis table is read for series 1 to 26 only; a later series goes to the first Y axis, as
    // does one set to the second when the area has none.
    ChAxis* axis = s < 27 && area->seriesAxis[s] == 3 && area->y2Axis ? area->y2Axis : area->yAxis;
    const bool log = axis->scaleKind == CH_SCALE_LOG;
    if (!b.stacked) {
      // The first drawn series keeps the place set before the loop. Counting drawn series, not
      // series numbers, keeps the bars adjacent when one between them is hidden.
      if (drawn > 0) {
        b.x0 += b.w;
        b.Place();
      }
      topSeries = s;
    }
    ++drawn;
    if (!baseSet || !b.stacked) {
      // On a logarithmic axis position 0.0 is the exponent of 1, so bars grow up from 1 or down
      // from it. A stack sets this base once and afterwards builds on its own ends.
      const int16_t zero = ChValueToPos(0.0, axis);
      std::fill(b.bases.begin(), b.bases.end(), zero);
      baseSet = true;
    }
    ChDrawStyle style{};
    ChBarStyle(chart, s, &style, 0);
    const bool isTop = s == topSeries;
    ChValueLabels labels{};
    if (isTop && b.labels && !ChEmitValueLabels(chart, &labels, &b.labelStyle, !b.horizontal,
                                                 static_cast<uint16_t>(b.points)))
      return 0;
    const int16_t pmin = ChValueToPos(axis->minimum, axis), pmax = ChValueToPos(axis->maximum, axis);
    const int16_t shared = b.bases[0];
    for (int p = 1; p <= b.points; ++p) {
      if (ChErrorsPending()) return 0;
      const size_t i = static_cast<size_t>(p - 1);
      const double v = ChSeriesValue(chart, s, p, log);
      int16_t& base = b.bases[i];
      if (!b.stacked) base = shared;
      if (v == CH_MISSING) {
        // A missing value becomes a bar of length 0, and its end stays at the base so that a stack
        // goes on from there without a step.
        b.lengths[i] = 0;
        b.ends[i] = base;
        // An empty text keeps the labels matched to the points by their index.
        if (isTop && b.labels) ChValueLabelAdd(chart, &labels, "");
        continue;
      }
      const int16_t length = ChValueToLength(v, axis);
      // The end is noted before clipping. A stack that leaves the visible range would otherwise
      // continue from the axis limit and put later bars in the wrong place.
      b.ends[i] = static_cast<int16_t>(base + length);
      int16_t clippedBase = base;
      b.lengths[i] = ChClipBar(&clippedBase, length, pmin, pmax);
      base = clippedBase;
      if (isTop && b.labels) {
        // The label needs the raw value, as v already holds the exponent on a logarithmic axis.
        double raw = CH_MISSING;
        ChGetValue(chart, 0, s, p, &raw);
        char text[64];
        ChValueLabelAdd(chart, &labels, ChValueToText(raw / axis->unitDivisor, &b.format, text, sizeof text));
      }
    }
    OogsObject* bars = ChEmitBarSeries(chart, &front, &style, area->plotGroup, b.first, b.last, 0);
    if (bars == nullptr) return 0;
    if (b.depth) {
      ChDrawStyle sideStyle{};
      ChBarStyle(chart, s, &sideStyle, 1);
      if (!ChEmitBarSeries(chart, &side, &sideStyle, area->plotGroup, static_cast<int16_t>(b.first + b.sideOffset),
                           static_cast<int16_t>(b.last + b.sideOffset), b.dy))
        return 0;
    }
    // This has to run while bases and lengths still describe the series just drawn; the end of the
    // loop body overwrites the bases of a stack.
    if (isTop) {
      std::vector<int16_t> cross(static_cast<size_t>(b.points));
      const int16_t zero = ChValueToPos(0.0, axis);
      for (int p = 0; p < b.points; ++p) {
        const size_t i = static_cast<size_t>(p);
        const int base = b.bases[i];
        const int L = b.lengths[i];
        const int end = base + L;
        // The top face lies at the end of the bar when bar and depth point the same way, otherwise
        // at its base. With base 100 and dy = 10, a length of 50 puts it at 150 and a length of
        // -50 at 100.
        b.topBases[i] = static_cast<int16_t>((L != 0 && ((L > 0) == (b.dy > 0) || b.dy == 0)) ? end : base);
        b.topLengths[i] = static_cast<int16_t>(L != 0 ? b.dy : 0);
        const int tb = b.topBases[i];
        // Labels above the zero line start one gap beyond the face; below it an upright chart also
        // subtracts the text size, so that the text hangs clear of the bar.
        int c = tb > zero || (tb == zero && L >= 0) ? tb + root->gap : tb - (b.labelStyle.size + root->gap);
        if (b.horizontal) c = tb >= zero ? tb + root->gap : tb - root->gap;
        // Moves the label past the top face when that face lies at the bar's end: an end of 150
        // with a gap of 4 and dy = 10 gives 164.
        if (L != 0 && b.dy != 0 && ((b.dy > 0) == (L > 0))) c += b.dy;
        cross[i] = static_cast<int16_t>(c);
      }
      if (b.depth) {
        ChDrawStyle topStyle{};
        ChBarStyle(chart, s, &topStyle, 2);
        if (!ChEmitBarSeries(chart, &top, &topStyle, area->plotGroup, b.first, b.last,
                             static_cast<int16_t>(b.horizontal ? -b.dx : b.dx)))
          return 0;
      }
      if (b.labels &&
          !ChValueLabelSetArrays(chart, &labels, static_cast<int16_t>(b.first + b.labelOffset),
                                 static_cast<int16_t>(b.last + b.labelOffset), cross.data(), area->plotGroup))
        return 0;
    }
    if (b.stacked && ChGetFlag(chart, 0, 0, 32)) ChEmitStackConnectors(chart, bars, &style, !b.horizontal, area->plotGroup);
    // The next series starts at the unclipped ends, not at the clipped bases left by the drawing.
    if (b.stacked)
      for (int p = 0; p < b.points; ++p) b.bases[static_cast<size_t>(p)] = b.ends[static_cast<size_t>(p)];
  }
  return ChErrorsPending() ? 0 : result;
}

int ChDrawAxisTitles(ChartRecord* chart, ChPlotArea* area) {
  for (ChAxis* axis : {area->xAxis, area->yAxis, area->y2Axis, area->depthAxis}) {
    if (axis == nullptr || axis->title == nullptr || (axis == area->xAxis && area->areaNumber == 2)) continue;
    if (!ChEmitAxisTitle(chart, axis->title, nullptr)) return 0;
  }
  return ChErrorsPending() ? 0 : 1;
}

// Later objects lie over earlier ones, so each area goes from its back and rear axes through the
// series to titles, front axes and front. A failed heading or note returns before the legend,
// while a failure inside the loop only ends the loop.
void ChPlot(ChLayoutRoot* root) {
  ChartRecord* chart = root->chart;
  ChDebugLayoutBoxes(root);
  if (!ChDrawTextBlock(root, root->headings, 1) || !ChDrawTextBlock(root, root->notes, 0)) return;
  const bool axes = (root->flags & CHF_AXES) != 0;
  const int f = Family(root);
  for (ChPlotArea* area : {root->plot, root->secondPlot}) {
    // With a table under the plot the second area is not drawn as a plot; the table is made from
    // root->table in the pass of the main area.
    if (area == nullptr || (area == root->secondPlot && (root->flags & CHF_TABLE_UNDER))) continue;
    if (axes && (!ChDrawPlotBack(root, area) || !ChDrawAxes(root, area, CH_AXES_BACK))) break;
    if (!ChCreatePlotGroup(chart, area)) break;
    if ((f == CH_FAMILY_BAR || f == CH_FAMILY_HLCO || f == CH_FAMILY_BAR_LINE) && !ChPlotBars(root, area)) break;
    if ((f == CH_FAMILY_LINE || f == CH_FAMILY_HLCO || f == CH_FAMILY_BAR_LINE) && !ChPlotLines(root, area)) break;
    if (f == CH_FAMILY_AREA && !ChPlotAreas(root, area)) break;
    if (f == CH_FAMILY_HLCO && area == root->plot && !ChPlotHlco(chart, area)) break;
    if (f == CH_FAMILY_PIE && !ChPlotPies(root, area)) break;
    if (((root->flags & CHF_TABLE_UNDER) || f == CH_FAMILY_TABLE) && root->table && !ChPlotTable(root, root->table))
      break;
    if (axes && (!ChDrawAxisTitles(chart, area) || !ChDrawAxes(root, area, CH_AXES_FRONT) ||
                 !ChDrawPlotFront(root, area)))
      break;
  }
  // The legend comes last, even after a step that stopped the plot.
  ChPlotLegend(root);
}

int ChRenderChart(ChartRecord* chart) {
  // The old generated objects go first, as everything below is made afresh in the same group.
  ChDeleteGenerated(chart, 0);
  if (chart->group) {
    // The group keeps the chart's frame as its box and clip.
    OogsSetPoints(chart->group, GP_FRAME, reinterpret_cast<OogsLong>(&chart->frame));
    GroupSetClip(chart->group, &chart->frame);
  }
  const double scale = ChScaleFactor(chart);
  int result = ChLayout(chart, scale);
  if (result && chart->layout) ChPlot(chart->layout);
  // The layout tree lives only for this one rebuild. It is freed even when the layout failed part
  // way, and the pointer is cleared so that nothing can reach the freed tree.
  if (chart->layout) ChLayoutFree(chart, chart->layout, CH_LAY_ROOT);
  chart->layout = nullptr;
  chart->state = static_cast<uint16_t>(chart->state & ~CH_STATE_REBUILD);
  // The saved bits sit two places above the ones they replace, so the shift puts them back; both
  // sets are cleared first so that no old bit remains.
  if (chart->state & CH_STATE_SAVED_NEST) {
    chart->state = static_cast<uint16_t>((chart->state & ~(CH_STATE_NEST | CH_STATE_SAVED_NEST)) |
                                         ((chart->state & CH_STATE_SAVED_NEST) >> 2));
  }
  // The objects that carried the selection marks are gone, so the marks are set again by element
  // number on their successors.
  ChRemarkSelection(chart);
  return result;
}

// ---- Elements ---------------------------------------------------------------------------------

void ChSelectElementObjects(ChartRecord* chart, OogsObject* hit) {
  // Marks are first taken from every object, then given to the hit one. What is kept is its
  // element number and not its pointer, since the next rebuild deletes the object.
  if (chart == nullptr || chart->group == nullptr) return;
  ForEachGenerated(chart->group, [](OogsObject* o) { OogsHideMarks(o, 1); });
  if (hit == nullptr) {
    chart->selected = 0;
    return;
  }
  chart->selected = OogsGetClientData(hit);
  if (IsBackground(chart->selected)) {
    chart->selected = 0;
    return;
  }
  if (OogsGetType(hit) == OOGS_GROUP) {
    ForEachGenerated(hit, [](OogsObject* o) { OogsShowMarks(o, 1); });
  } else {
    OogsShowMarks(hit, 1);
  }
}

void ChElementStatusText(ChartRecord* chart, char* buffer, int size) {
  if (size <= 0) return;
  auto load = [](UINT id, char* out, int n) {
    out[0] = 0;
    if (App().resources) LoadString(App().resources, id, out, n);
  };
  uint32_t element = 0;
  bool found = false;
  if (chart && chart->group) {
    // Searches from the last child backwards, so the marked object added latest decides, looking
    // one level down into groups.
    for (OogsObject* o = GroupLastChild(chart->group); o; o = GroupPrevChild(o)) {
      if (OogsHasMarks(o, 1)) {
        element = OogsGetClientData(o);
        found = true;
        break;
      }
      // A plot group's members carry the marks of a series.
      if (OogsGetType(o) == OOGS_GROUP)
        for (OogsObject* m = GroupLastChild(o); m; m = GroupPrevChild(m))
          if (OogsHasMarks(m, 1)) {
            element = OogsGetClientData(m);
            found = true;
            break;
          }
      // The inner break leaves only the loop over the members, so the outer loop needs its own way
      // out.
      if (found) break;
    }
  }
  if (!found || IsBackground(element)) {
    load(8283, buffer, size);
    return;
  }
  const int cls = static_cast<int>(element >> 24), sub = static_cast<int>((element >> 16) & 0xFF),
            item = static_cast<int>(element & 0xFFF);
  // A -1 matches everything and the first matching row wins. Class 5 with subclass 2 gives string
  // 8271, for example, while an element without a row falls through to the general text.
  struct Row {
    int cls, sub, item;
    UINT id;
  } rows[] = {{0, -1, -1, 8201},  {2, -1, -1, 8260}, {3, -1, -1, 8261}, {4, -1, -1, 8293}, {5, 1, -1, 8270},
              {5, 2, -1, 8271},   {5, 3, -1, 8272},  {5, 4, -1, 8275},  {6, -1, -1, 8276}, {7, -1, -1, 8296},
              {8, -1, 2, 8294},   {8, -1, 3, 8294},  {8, -1, 0, 8297},  {8, -1, 1, 8297},  {9, -1, -1, 8295}};
  for (const Row& r : rows) {
    if (r.cls != cls || (r.sub != -1 && r.sub != sub) || (r.item != -1 && r.item != item)) continue;
    char prefix[40], name[40];
    load(8292, prefix, 33);
    load(r.id, name, 33);
    // This string is a row of letters indexed by series number, so series 3 shows its third
    // character; a number outside 1 to 26 shows a question mark.
    if (r.id == 8201) {
      const char letter = sub >= 1 && sub <= 26 && name[sub - 1] ? name[sub - 1] : '?';
      name[0] = letter;
      name[1] = 0;
    }
    std::string text = std::string(prefix) + name;
    StrCopyN(buffer, text.c_str(), size - 1);
    return;
  }
  load(8283, buffer, size);
}

// A result of 1 means that no dialog was opened. Otherwise the element number is split into its
// four parts and the database stays locked for as long as the element is edited.
int ChOpenElementDialog(ChartRecord* chart, OogsObject* hit) {
  // No element or the background: the caller opens the data sheet.
  const uint32_t element = hit ? OogsGetClientData(hit) : 0;
  if (chart == nullptr || element == 0 || IsBackground(element)) return 1;
  ChDbLock(chart->database);
  ChEditElement(chart, static_cast<int>(element >> 24), static_cast<int>((element >> 16) & 0xFF),
                static_cast<int>(element & 0xFFF), static_cast<int>((element >> 12) & 0xF));
  ChDbUnlock(chart->database);
  return 0;
}

void ChRemarkSelection(ChartRecord* chart) {
  // Marks return only if an element was chosen and the chart's own group is still selected.
  // Several objects may share one element number, so the search goes on after a match.
  if (chart == nullptr || chart->group == nullptr || chart->selected == 0 || !OogsIsSelected(chart->group)) return;
  for (OogsObject* o = GroupFirstChild(chart->group); o; o = o->next) {
    if (OogsGetClientData(o) == chart->selected) OogsShowMarks(o, 1);
    // Series objects live in the plot groups.
    if (OogsGetType(o) == OOGS_GROUP)
      for (OogsObject* m = GroupFirstChild(o); m; m = m->next)
        if (OogsGetClientData(m) == chart->selected) OogsShowMarks(m, 1);
  }
}

// Until this has run, the chart model has neither this renderer nor the curve fitting hook.
void ChDrawJoin() {
  ChSetRenderer(ChRenderChart);
  ChDlgSetFitHook(ChFitCurve);
}

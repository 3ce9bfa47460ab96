// Axis records: kind, placement, category scale, grid and tick styles, label
// bands and their fitting, titles, and the value-to-page mapping.
#include "chart/draw/chaxis.h"

#include <algorithm>
#include <cmath>

#include "chart/draw/ch3d.h"
#include "chart/draw/chstyle.h"
#include "chart/model/chattr.h"

namespace {

// Builds a complete axis record and maps its values to page positions. Creation settles the scale
// kind and placement first, then the range and label count, then measures the labels, fits them
// into their band and adds a title. The mapping is a factor and an offset kept in the axis; every
// conversion of a value reads them, so they must be computed again whenever the range, the end
// offsets or the plot area change. Fitting and the label span do this themselves before they walk
// the labels. Functions that return a record give null when there is nothing to show or a step
// failed.
bool HasText(ChartRecord* chart, int cls, int n, int item) {
  const char* t = ChGetText(chart, cls, n, item);
  return t && t[0];
}

// Every label of an axis with its position along the axis, the text item it shows
// and its half width; empty category and linear labels are skipped.
struct LabelWalk {
  ChartRecord* chart;
  const ChAxis* axis;
  // Starts before the first label, because Next advances before it reads.
  int k = -1;
  int16_t position = 0, halfWidth = 0, width = 0;
  // Moves to the next label that counts and fills in its position and widths; false at the end.
  // The axis must be mapped and its lineCount set beforehand.
  bool Next() {
    while (++k < axis->head.lineCount) {
      double value;
      int item;
      if (axis->scaleKind == CH_SCALE_LOG) {
        double v = CH_MISSING;
        ChGetValue(chart, 1, axis->number, 4 + k, &v);
        // A logarithm needs a positive value, so other stored ticks are passed over.
        if (v <= 0) continue;
        value = ChLog10(v);
        item = k + 1;
      } else {
        value = axis->firstTick + k * axis->majorStep;
        // Category items are counted from 1 and jump by the label step: a step of 3 shows items 1,
        // 4, 7.
        item = axis->scaleKind == CH_SCALE_CATEGORY ? 1 + k * axis->labelStep : k + 1;
        if (!HasText(chart, axis->labelClass, axis->number, item)) continue;
      }
      position = ChValueToPos(value, axis);
      width = axis->head.widths ? axis->head.widths[k] : 0;
      halfWidth = static_cast<int16_t>(width / 2);
      return true;
    }
    return false;
  }
};

// Clamps first, since asin gives NaN outside -1 to 1 and callers pass plain ratios: a line height
// of 10 on a pitch of 15 gives 1.33 and so 90 degrees.
double ArcSinDeg(double x) {
  if (x >= 1) return 90;
  if (x <= -1) return -90;
  return ChRadToDeg(std::asin(x));
}

void GridStyle(ChLayoutRoot* root, ChPlotArea* area, ChAxis* axis) {
  ChartRecord* chart = root->chart;
  // Axis 4 has no grid settings of its own and reads those of axis 1.
  const int s = axis->number == 4 ? 1 : axis->number;
  ChGridDrawStyle(chart, &axis->major, nullptr, s, 0);
  ChGridDrawStyle(chart, &axis->minor, nullptr, s, 1);
  axis->major.grid = static_cast<uint8_t>(ChGetFlag(chart, CH_CLASS_GRID, s, 2));
  axis->major.ticks = static_cast<uint8_t>(ChGetFlag(chart, CH_CLASS_GRID, s, 0));
  axis->minor.grid = static_cast<uint8_t>(ChGetFlag(chart, CH_CLASS_GRID, s, 3));
  axis->minor.ticks = static_cast<uint8_t>(ChGetFlag(chart, CH_CLASS_GRID, s, 1));
  axis->tickStyle = static_cast<int16_t>(ChGetOption(chart, CH_CLASS_GRID, s, 0));
  // One grid per shared scale.
  ChAxis* partner = ChOtherYAxis(area, axis);
  if (area->yArrangement == 2 && partner && partner != axis) {
    if (partner->major.grid) axis->major.grid = 0;
    if (partner->minor.grid) axis->minor.grid = 0;
  }
}

void CategoryScale(ChLayoutRoot* root, ChPlotArea* area, ChAxis* axis) {
  ChartRecord* chart = root->chart;
  const int n = axis->number;
  const bool is3d = (root->flags & CHF_TRUE_3D) != 0;
  // Placement comes first, because the direction of the axis and its label texts are read from it
  // further down.
  if (is3d) {
    ChDepthAxisPlacement(root, area, axis);
  } else {
    axis->labelClass = CH_CLASS_AXIS_LABEL;
    axis->placement = static_cast<int16_t>((root->flags & CHF_CATEGORY_HORIZONTAL) ? CH_PLACE_BOTTOM : CH_PLACE_LEFT);
  }
  const int count = n == 4 ? ChShownBarSeries(chart, area->seriesCount) : std::max<int>(1, area->pointCount);
  if (!axis->labelsFixed) {
    const int tick = area->tickLength;
    if (root->flags & CHF_BAR_OFFSETS)
      axis->startOffset = axis->endOffset = static_cast<int16_t>(tick);
    else if (root->flags & CHF_LINE_OFFSETS)
      axis->startOffset = axis->endOffset = static_cast<int16_t>(tick + tick / 2);
    // Right and left placements run downward, so the first category stands at the top.
    axis->reversed = static_cast<int16_t>(axis->placement < 3);
    int step = ChGetOption(chart, CH_CLASS_AXIS_LABEL, n, 0);
    // The automatic step keeps the count at 25 labels or fewer: 25 categories give step 1, 26 give
    // 2 and 60 give 3.
    if (ChGetOption(chart, CH_CLASS_AXIS_LABEL, n, 1) != 0 || step <= 0) step = (count - 1) / 25 + 1;
    axis->labelStep = static_cast<int16_t>(step);
  }
  if (axis->labelStep <= 0) axis->labelStep = 1;
  // The labels shown.
  int labels = count;
  // Labels are dropped when a table or legend names the categories, when they are switched off or
  // when there are no texts. Otherwise the division rounds up: 10 categories at step 3 give 4
  // labels, for items 1, 4, 7 and 10.
  if ((n == 1 && (root->flags & CHF_TABLE_UNDER)) || (n == 4 && (root->flags & CHF_LEGEND)) ||
      !ChGetFlag(chart, CH_CLASS_AXIS_LABEL, n, 0) || ChItemCount(chart, axis->labelClass, n) == 0)
    labels = 0;
  else if (axis->labelStep > 1)
    labels = (count + axis->labelStep - 1) / axis->labelStep;
  axis->labelCount = static_cast<int16_t>(labels);
  const int family = static_cast<int>(root->flags & CHF_FAMILY);
  // Bars need half a category of room at both ends, so 5 categories run from -0.5 to 4.5.
  if (family == CH_FAMILY_BAR || family == CH_FAMILY_HLCO || family == CH_FAMILY_BAR_LINE) {
    axis->minimum = -0.5;
    axis->maximum = count - 0.5;
    if ((root->flags & CHF_DEPTH) == CHF_DEPTH_ON && !is3d) {
      const int slots = (root->flags & CHF_STACKED) ? 1 : std::max(1, ChShownBarSeries(chart, area->seriesCount));
      // The shift for the depth effect, in category units: a depth of 100 percent, a bar width of
      // 80 percent and 2 slots give 100 * 40 * 0.00005 = 0.2. Both ends move by it, so the scale
      // keeps its length.
      double u = ChDepthPercent(chart) * (ChBarWidthPercent(chart) / static_cast<double>(slots)) * 0.00005;
      const int angle = ChDepthAngle(chart);
      if ((root->flags & CHF_CATEGORY_HORIZONTAL) ? (angle > 90 && angle < 270) : angle < 180) u = -u;
      axis->minimum += u;
      axis->maximum += u;
    }
  } else {
    axis->minimum = 0;
    // A single point gets a range of 0.5, as an empty range could not be mapped.
    axis->maximum = count > 1 ? count - 1 : 0.5;
  }
  axis->majorStep = axis->labelStep;
  axis->minorStep = 1;
  axis->firstTick = 0;
}

}  // namespace

// Two percent of the shorter frame side, cut to a whole number: 640 by 480 gives 9.
int ChTickLength(const ChLayoutRoot* root) { return static_cast<int>(0.02 * std::min(root->frameW, root->frameH)); }

int ChShownBarSeries(ChartRecord* chart, int seriesCount) {
  int n = 0;
  for (int i = 1; i <= seriesCount; ++i) n += ChGetFlag(chart, 0, i, 0) && ChSeriesKind(chart, i) == 1;
  return n;
}

// Axis 2 gets the second Y axis and any other number the first; null while that axis is not yet in
// the plot area.
ChAxis* ChOtherYAxis(ChPlotArea* area, ChAxis* axis) {
  if (area == nullptr || axis == nullptr) return nullptr;
  return axis->number == 2 ? area->y2Axis : area->yAxis;
}

// Returns a new axis ready for layout, or null when the record or its width array cannot be had or
// an error is pending. The order is fixed: the scale yields the label count, the count sizes the
// width array, and the measured widths feed the fitting.
ChAxis* ChAxisNew(ChLayoutRoot* root, ChPlotArea* area, int n) {
  ChartRecord* chart = root->chart;
  auto* axis = static_cast<ChAxis*>(ChLayoutNew(chart, CH_LAY_AXIS));
  if (axis == nullptr) return nullptr;
  axis->head.textScale = root->textScale;
  axis->number = static_cast<int16_t>(n);
  axis->unitDivisor = 0;
  // The scale kind.
  ChAxis* partner = ChOtherYAxis(area, axis);
  if (n == 4 || (n == 1 && !(root->flags & CHF_NUMERIC_X))) {
    axis->scaleKind = CH_SCALE_CATEGORY;
  } else if (area->yArrangement == 2 && partner && n == 3) {
    axis->scaleKind = partner->scaleKind;
  } else if (root->flags & CHF_SCALE_KIND) {
    const int kind = ChGetOption(chart, 1, n, 0);
    axis->scaleKind = static_cast<int16_t>(kind == CH_SCALE_LOG ? CH_SCALE_LOG : CH_SCALE_LINEAR);
  } else {
    axis->scaleKind = CH_SCALE_LINEAR;
  }
  if (axis->scaleKind != CH_SCALE_CATEGORY) {
    axis->labelClass = CH_CLASS_SCALE;
    axis->labelStep = 1;
    int placement = CH_PLACE_BOTTOM;
    if (n != 1) {
      switch (area->yArrangement) {
        case 0: placement = CH_PLACE_LEFT; break;
        case 1: placement = CH_PLACE_RIGHT; break;
        default: placement = n == 2 ? CH_PLACE_LEFT : CH_PLACE_RIGHT; break;
      }
      // Adding 2 turns a side placement into a level one: right (1) becomes top (3) and left (2)
      // becomes bottom (4).
      if (!(root->flags & CHF_CATEGORY_HORIZONTAL)) placement += 2;
    }
    axis->placement = static_cast<int16_t>(placement);
    axis->reversed = static_cast<int16_t>((root->flags & CHF_AXIS_REVERSIBLE) && ChGetOption(chart, 1, n, 1) == 1);
    ChAxisScale(root, area, axis);
  } else {
    CategoryScale(root, area, axis);
  }
  GridStyle(root, area, axis);
  // The widths need the final label count; on failure the half-built record is freed here, so the
  // caller has nothing to clean up.
  if (!ChBlockAllocWidths(chart, &axis->head, axis->labelCount) || ChErrorsPending()) {
    ChLayoutFree(chart, axis, CH_LAY_AXIS);
    return nullptr;
  }
  // The label walk used by the fitting runs up to this count.
  axis->head.lineCount = axis->labelCount;
  const bool across = axis->placement >= CH_PLACE_TOP;
  // The stored option moves up by one, because fitting 0 is kept for labels that fit as they are.
  // It is read from axis 1 whichever axis this is.
  if (across) axis->fitting = static_cast<int16_t>(ChGetOption(chart, CH_CLASS_AXIS_LABEL, 1, 2) + 1);
  ChGetTextStyle(&axis->head.style, chart, CH_CLASS_AXIS_LABEL, n, 0, root->textScale);
  axis->head.textLength = static_cast<int16_t>(ChMeasureLabels(chart, axis->labelClass, n, axis->labelCount,
                                                               axis->head.widths, &axis->head.lineHeight,
                                                               &axis->head.style, axis->labelStep));
  // With no label measured, the height comes from the text style.
  if (axis->head.lineHeight == 0) axis->head.lineHeight = static_cast<int16_t>(ChTextStyleHeight(chart, &axis->head.style));
  if (across) {
    ChFitCategoryLabels(axis, area, root);
  } else {
    // Labels beside the plot need only the widest width here; ChAxisSpan sets their height later.
    int16_t widest = 0;
    for (int k = 0; k < axis->labelCount; ++k) widest = std::max(widest, axis->head.widths[k]);
    axis->head.w = widest;
  }
  axis->title = ChAxisTitleNew(root, area, axis);
  return axis;
}

// Returns null both when the axis shows no title and when memory fails. The title refers back to
// its axis but does not own it.
ChAxisTitle* ChAxisTitleNew(ChLayoutRoot* root, ChPlotArea* area, ChAxis* axis) {
  ChartRecord* chart = root->chart;
  const int n = axis->number;
  if ((n == 3 && area->yArrangement == 2) || (n == 1 && (root->flags & CHF_TABLE_UNDER)) ||
      !ChGetFlag(chart, CH_CLASS_AXIS_TITLE, n, 0))
    return nullptr;
  const int units = ChGetOption(chart, CH_CLASS_AXIS_TITLE, n, 0);
  const int lines = axis->scaleKind == CH_SCALE_CATEGORY ? 1 : 2;
  // A numeric axis may have a second line, held in item 3 with units and item 2 without. The
  // measuring step of 2 or 1 below picks the same item.
  const int second = units ? 3 : 2;
  const bool one = HasText(chart, 5, n, 1), two = lines == 2 && HasText(chart, 5, n, second);
  if (!one && !two) return nullptr;
  auto* title = static_cast<ChAxisTitle*>(ChLayoutNew(chart, CH_LAY_TITLE));
  if (title == nullptr) return nullptr;
  if (!ChBlockAllocLines(chart, &title->head, lines)) {
    ChLayoutFree(chart, title, CH_LAY_TITLE);
    return nullptr;
  }
  title->unitsShown = static_cast<int16_t>(units);
  title->axis = axis;
  const bool side = axis->placement <= CH_PLACE_LEFT;
  // A side title that is not turned goes to the top instead, as max lifts placements 1 and 2 to 3.
  title->placement = static_cast<int16_t>(side && !area->sideTitlesTurned ? std::max<int>(axis->placement, 3) : axis->placement);
  title->head.textScale = axis->head.textScale;
  const int angle = side && area->sideTitlesTurned ? 90 : 0;
  ChGetTextStyle(&title->head.style, chart, CH_CLASS_AXIS_TITLE, n, angle, title->head.textScale);
  title->head.textLength = static_cast<int16_t>(ChMeasureLabels(chart, CH_CLASS_AXIS_TITLE, n, lines, title->head.widths,
                                                                &title->head.lineHeight, &title->head.style,
                                                                units ? 2 : 1));
  const int16_t lh = title->head.lineHeight;
  int16_t* pos = title->head.positions;
  if (one != two) {
    title->head.w = title->head.widths[one ? 0 : 1];
    title->head.h = lh;
  } else {
    title->head.w = std::max(title->head.widths[0], title->head.widths[1]);
    // Two lines with spacing around them: a line height of 10 and a spacing of 0.2 give a height
    // of 24, and the second line sits at 14.
    title->head.h = static_cast<int16_t>((lh * root->titleSpacing + lh) * 2);
    pos[3] = static_cast<int16_t>(title->head.h - lh);
  }
  // Turned text runs upward, so width and height change places, and so do the two coordinates of
  // the second line.
  if (angle == 90) {
    std::swap(title->head.w, title->head.h);
    if (lines == 2) std::swap(pos[2], pos[3]);
  }
  return title;
}

// The first axis found wins, in the order X, Y, second Y, depth.
ChAxis* ChAxisAt(ChPlotArea* area, int placement) {
  if (area == nullptr) return nullptr;
  for (ChAxis* a : {area->xAxis, area->yAxis, area->y2Axis, area->depthAxis})
    if (a && a->placement == placement) return a;
  return nullptr;
}

// Sets factor and offset so that the range fills the plot between the end offsets. With y = 1000,
// h = 400, no end offsets and a range of 0 to 100, the factor is 4 and the offset 600, so 50 lands
// at 800. Reversed, the factor is -4 and the offset 1000, so 0 stands at the top.
int ChAxisMap(ChPlotArea* area, ChAxis* axis) {
  const bool across = axis->placement >= CH_PLACE_TOP;
  const double length = across ? area->w : area->h;
  const double far = across ? area->x + area->w : area->y;
  const double span = axis->maximum - axis->minimum;
  // An empty range gets factor 0, which puts every value at the far end instead of dividing by
  // zero.
  double factor = span != 0 ? (length - axis->startOffset - axis->endOffset) / span : 0;
  if (axis->reversed) factor = -factor;
  axis->factor = factor;
  axis->offset = (far - axis->endOffset) - factor * (axis->reversed ? axis->minimum : axis->maximum);
  return axis->endOffset;
}

int16_t ChValueToPos(double value, const ChAxis* axis) { return ChRound(axis->factor * value + axis->offset); }
// A length leaves out the offset and keeps its sign, so it is negative for a positive distance on
// a reversed axis.
int16_t ChValueToLength(double distance, const ChAxis* axis) { return ChRound(axis->factor * distance); }

// Finds the lowest and highest label positions and sets the label band half a line beyond them:
// 100 and 300 with a line height of 20 give a top of 310 and a height of 220.
void ChAxisSpan(ChartRecord* chart, ChPlotArea* area, ChAxis* axis, int16_t* low, int16_t* high) {
  ChAxisMap(area, axis);
  LabelWalk walk{chart, axis};
  int16_t first = ChValueToPos(axis->firstTick, axis), last = first;
  bool any = false;
  while (walk.Next()) {
    if (!any) first = walk.position;
    last = walk.position;
    any = true;
  }
  // A logarithmic axis without usable labels spans up to its maximum; other axes shrink to the
  // first tick.
  if (axis->scaleKind == CH_SCALE_LOG && !any) last = ChValueToPos(axis->maximum, axis);
  *low = std::min(first, last);
  *high = std::max(first, last);
  axis->head.y = static_cast<int16_t>(*high + axis->head.lineHeight / 2);
  axis->head.h = static_cast<int16_t>(*high - *low + axis->head.lineHeight);
}

// Sets the size of the label band and, where labels would collide, applies the chosen remedy: 1
// slants them, 2 staggers them in two rows, 3 shrinks the text. Other values let them overlap.
// Slanting and shrinking change the text style that is drawn later.
void ChFitCategoryLabels(ChAxis* axis, ChPlotArea* area, ChLayoutRoot* root) {
  ChartRecord* chart = root->chart;
  ChAxisMap(area, axis);
  const int halfGap = root->gap / 2;
  const double pitchSpan =
      axis->scaleKind == CH_SCALE_LOG ? axis->maximum - axis->minimum : axis->majorStep;
  axis->labelPitch = static_cast<int16_t>(std::abs(ChValueToLength(pitchSpan, axis)));
  LabelWalk walk{chart, axis};
  if (axis->labelCount == 0 || !walk.Next()) {
    axis->fitting = 0;
    axis->head.w = 0;
    axis->head.h = 0;
    return;
  }
  // Positions fall along a reversed axis; the sign makes distances between neighbours positive
  // again.
  const int sign = axis->reversed ? -1 : 1;
  const int p0 = walk.position, w0 = walk.halfWidth;
  int pp = p0, pw = w0, pe = p0, we = w0;
  bool crowded = false;
  double worst = 0, ratio = 0;
  while (walk.Next()) {
    const int p = walk.position, w = walk.halfWidth;
    // The overlap of two neighbours: half widths of 20 and 25 at a distance of 40 with a half gap
    // of 3 give 45 - 40 + 3 = 8, so they are crowded.
    const int o = pw + w - sign * (p - pp) + halfGap;
    if (o > 0) {
      crowded = true;
      if (o > worst) {
        worst = o;
        // The share by which the text must shrink, taken at the worst pair: (8 - 3) / 45 = 0.11.
        // Where only the gap is short, the share is measured against the gap.
        ratio = o - halfGap > 0 ? static_cast<double>(o - halfGap) / std::max(1, pw + w) : o / (2.0 * std::max(1, halfGap));
      }
    }
    // Remembers the label that reaches furthest, as a wide one can stick out past the last.
    if (sign * (p + sign * w) > sign * (pe + sign * we)) {
      pe = p;
      we = w;
    }
    pp = p;
    pw = w;
  }
  int16_t& lh = axis->head.lineHeight;
  int w = std::abs(pe - p0);
  int h = lh;
  if (!crowded) {
    axis->fitting = 0;
    w += we + w0;
  } else if (axis->fitting == 1) {
    // The angle at which slanted neighbours lie two line heights apart: a line height of 10 on a
    // pitch of 40 gives arcsin 0.5, or 30 degrees.
    double angle = axis->labelPitch > 0 ? ArcSinDeg(2.0 * lh / axis->labelPitch) : 90;
    if (angle != 0) {
      // The label the text leans toward must not pass the inner frame's edge.
      const bool towardLeft = axis->placement == CH_PLACE_BOTTOM && !axis->reversed;
      const int edgeLabel = towardLeft ? p0 : pe;
      const int fullWidth = 2 * (towardLeft ? w0 : we);
      const int edge = towardLeft ? root->frameX : root->frameX + root->frameW;
      const int room = std::abs(edgeLabel - edge);
      // A steeper angle keeps the text inside: a width of 100 at 30 degrees spans 86, and with
      // room for 50 the angle becomes 90 - 30 = 60, where it spans 50.
      if (fullWidth > 0 && static_cast<int>(std::cos(ChDegToRad(angle)) * fullWidth) > room)
        angle = 90 - ArcSinDeg(static_cast<double>(room) / fullWidth);
      axis->head.style.angle = static_cast<int16_t>(angle);
      int16_t widest = 0;
      for (int k = 0; k < axis->labelCount; ++k) widest = std::max(widest, axis->head.widths[k]);
      const double a = ChDegToRad(angle);
      // The height of the turned text is the rise of the widest label plus the upright part of its
      // line height.
      h = static_cast<int>(widest * std::sin(a)) + static_cast<int>(lh * std::cos(a));
      w += static_cast<int>(widest * std::cos(a));
    } else {
      w += we + w0;
    }
  } else if (axis->fitting == 2) {
    h = static_cast<int>((lh * root->titleSpacing + lh) * 2);
    w += we + w0;
  } else if (axis->fitting == 3) {
    const int16_t oldHeight = lh;
    // The reduction is capped at 0.9, so a tenth of the size is left before rounding down. The
    // text is measured again, which replaces the widths and the line height.
    axis->head.style.size = static_cast<int16_t>((1 - std::min(ratio, 0.9)) * axis->head.style.size);
    ChMeasureLabels(chart, axis->labelClass, axis->number, axis->labelCount, axis->head.widths, &lh,
                    &axis->head.style, axis->labelStep);
    // The half widths date from before the shrinking, so they are scaled by the change in line
    // height.
    const double s = oldHeight > 0 ? static_cast<double>(lh) / oldHeight : 1;
    w = static_cast<int>((we + w0) * s + w);
    h = lh;
  } else {
    w += we + w0;
  }
  axis->head.w = static_cast<int16_t>(w);
  axis->head.h = static_cast<int16_t>(h);
}

// The room ticks take up beside the axis: half a tick when only minor ticks show or when style 2
// sets them across the line.
int ChTickBand(ChPlotArea* area, ChAxis* axis) {
  if (axis == nullptr || axis->tickStyle == 0) return 0;
  if (!axis->major.ticks && !axis->minor.ticks) return 0;
  return axis->major.ticks && axis->tickStyle != 2 ? area->tickLength : area->tickLength / 2;
}

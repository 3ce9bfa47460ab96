// The chart layout: flags, frame and background, plot areas with their axes,
// headings, notes and legend, the horizontal and vertical fits, label bands, the
// HLCO volume area and 3D charts.
#include "chart/draw/chlay.h"

#include <algorithm>
#include <cmath>

#include "app/dbg.h"
#include "chart/draw/ch3d.h"
#include "chart/draw/chaxis.h"
#include "chart/draw/chblocks.h"
#include "chart/draw/chemit.h"
#include "chart/draw/chstyle.h"
#include "chart/draw/chtable.h"
#include "chart/model/chattr.h"

namespace {

bool Tracing() { return (DebugFlags() & 0x0800) && Dbg().debugLevel > 2; }

int Family(uint32_t flags) { return static_cast<int>(flags & CHF_FAMILY); }

// Cuts off the fraction towards zero. Each spacing is cut separately, so sums of spacings may be a
// unit or so below the exact value.
int T(double v) { return static_cast<int>(v); }

// The frame and its background box, drawn now so that it lies behind everything.
int LayoutFrame(ChLayoutRoot* root) {
  ChartRecord* chart = root->chart;
  RECT f = chart->frame;
  // y grows upward, so top is the larger value. Sizes follow the shorter side: a frame of 10000 by
  // 6000 has a gap of 120 and, if switched on, a shadow of 300.
  const int s = std::min(f.top - f.bottom, f.right - f.left);
  root->gap = ChRound(s * 0.02);
  ChBoxStyle box{};
  int ok = 1;
  // Without a frame box nothing is drawn and the parts may use the whole chart frame, with no gap
  // at the edges.
  if (ChGetFrameBoxStyle(chart, &box, 4)) {
    ChDrawStyle style{};
    ChBoxToDrawStyle(&style, &box, CH_CLASS_FRAME, 4);
    const int shadow = ChGetFlag(chart, CH_CLASS_FRAME, 4, 2) ? T(s * 0.05) : 0;
    ok = ChEmitShadowBox(chart, &f, shadow, &style, nullptr) != nullptr;
    f.left = static_cast<int16_t>(f.left + root->gap);
    f.right = static_cast<int16_t>(f.right - root->gap);
    f.top = static_cast<int16_t>(f.top - root->gap);
    f.bottom = static_cast<int16_t>(f.bottom + root->gap);
    // The parts stand on the background's face, not on its shadow at the right
    // and the bottom, where dark text would not be seen.
    f.right = static_cast<int16_t>(f.right - shadow);
    f.bottom = static_cast<int16_t>(f.bottom + shadow);
  }
  // From here on a block is given by its top left corner and its size, so its bottom is y - h. The
  // fits and the placement of titles and legend rely on this.
  root->frameX = f.left;
  root->frameY = f.top;
  root->frameW = static_cast<int16_t>(f.right - f.left);
  root->frameH = static_cast<int16_t>(f.top - f.bottom);
  return ok;
}

// Records the value axis of each series: 0 not shown, 2 the first, 3 the second. The second is
// used only in arrangement 3, so yArrangement must be set before this call.
void AssignSeriesAxes(ChLayoutRoot* root, ChPlotArea* area) {
  ChartRecord* chart = root->chart;
  for (int i = 1; i <= std::min<int>(26, root->seriesCount); ++i) {
    if (!ChGetFlag(chart, 0, i, 0))
      area->seriesAxis[i] = 0;
    else
      area->seriesAxis[i] = static_cast<int16_t>(area->yArrangement == 3 && ChGetOption(chart, 0, i, 2) ? 3 : 2);
  }
  // The fifth series is drawn in the volume area, so the price area must not show it as well.
  if (root->flags & CHF_VOLUME) area->seriesAxis[5] = 0;
}

// Makes the plot area with those axes that stand at its sides, because ChFitHorizontal needs their
// widths. The axis at the bottom or top waits for PlotAreaPass2, when the width of the plot is
// known.
ChPlotArea* PlotAreaPass1(ChLayoutRoot* root) {
  ChartRecord* chart = root->chart;
  auto* area = static_cast<ChPlotArea*>(ChLayoutNew(chart, CH_LAY_PLOT));
  if (area == nullptr) return nullptr;
  // The area starts as the whole inner frame; the two fits cut it down.
  area->x = root->frameX;
  area->y = root->frameY;
  area->w = root->frameW;
  area->h = root->frameH;
  area->areaNumber = 1;
  area->seriesCount = root->seriesCount;
  area->pointCount = root->pointCount;
  root->secondPlotMade = 0;
  if (!(root->flags & CHF_AXES)) return area;
  area->tickLength = static_cast<int16_t>(ChTickLength(root));
  area->sideTitlesTurned = static_cast<int16_t>(ChGetOption(chart, CH_CLASS_AXIS_TITLE, 0, 1) == 0);
  // A second Y axis that is switched on overrides the arrangement option. The other sources may
  // give any number, so a value outside 0 to 3 becomes 0 afterwards.
  if ((root->flags & CHF_SECOND_Y) && ChGetOption(chart, 1, 2, 11) != 0)
    area->yArrangement = 3;
  else if (root->flags & CHF_TRUE_3D)
    area->yArrangement = static_cast<int16_t>(Ch3DMode(chart));
  else
    area->yArrangement = static_cast<int16_t>(ChGetOption(chart, 1, 2, 10));
  if (area->yArrangement < 0 || area->yArrangement > 3) area->yArrangement = 0;
  AssignSeriesAxes(root, area);
  if (root->flags & CHF_CATEGORY_HORIZONTAL) {
    area->yAxis = ChAxisNew(root, area, 2);
    if (area->yArrangement >= 2) area->y2Axis = ChAxisNew(root, area, 3);
    if (root->flags & CHF_TRUE_3D) dRegSlantAxis(root, area);
  } else {
    area->xAxis = ChAxisNew(root, area, 1);
  }
  return area;
}

// Adds the axes that the first pass left out: the category axis when categories run horizontally,
// the value axes otherwise. Call it after ChFitHorizontal and before ChFitVertical, which takes
// their heights.
void PlotAreaPass2(ChLayoutRoot* root, ChPlotArea* area) {
  if (!(root->flags & CHF_AXES)) return;
  if (root->flags & CHF_CATEGORY_HORIZONTAL) {
    // ChLayout sends 3D charts to ChLayout3D instead, so this branch is a guard.
    if (root->flags & CHF_TRUE_3D) {
      if (Tracing()) DbgPrintText("3DXYZ Should not have gotten here\r\n");
      return;
    }
    area->xAxis = ChAxisNew(root, area, 1);
  } else {
    area->yAxis = ChAxisNew(root, area, 2);
    if (area->yArrangement >= 2) area->y2Axis = ChAxisNew(root, area, 3);
  }
}

int LineHeightOf(const ChTextHead* h) { return h ? h->lineHeight : 0; }

// Places the top and bottom titles and the label bands of one area again.
void PlaceSideTitles(ChLayoutRoot* root, ChPlotArea* area) {
  for (ChAxis* axis : {area->xAxis, area->yAxis, area->y2Axis, area->depthAxis}) {
    if (axis == nullptr || axis->title == nullptr) continue;
    ChAxisTitle* t = axis->title;
    // These tests rely on the order of the placement constants: side placements go up to
    // CH_PLACE_LEFT, top and bottom begin at CH_PLACE_TOP.
    if (t->placement >= CH_PLACE_TOP && axis->placement >= CH_PLACE_TOP) {
      t->head.x = static_cast<int16_t>(area->x + area->w / 2 - t->head.w / 2);
    } else if (axis->placement <= CH_PLACE_LEFT && area->sideTitlesTurned) {
      // Centred on the plot, but a title taller than a squeezed plot stays in the frame.
      int y = area->y - area->h / 2 + t->head.h / 2;
      y = std::min<int>(y, root->frameY);
      // The lower bound comes last and so wins: a title taller than the frame keeps its bottom end
      // inside.
      y = std::max<int>(y, root->frameY - root->frameH + t->head.h);
      t->head.y = static_cast<int16_t>(y);
    } else if (axis->placement <= CH_PLACE_LEFT) {
      // A horizontal side title stands over its axis's labels, inside the frame.
      int x = axis->placement == CH_PLACE_LEFT ? axis->head.x - axis->head.w / 2 - t->head.w / 2
                                               : axis->head.x + axis->head.w / 2 - t->head.w / 2;
      // The title is centred over the label band, whose x is the band's right edge for a left axis
      // and its left edge for a right one. It is then moved inside the frame.
      x = std::max<int>(x, root->frameX);
      x = std::min<int>(x, root->frameX + root->frameW - t->head.w);
      t->head.x = static_cast<int16_t>(x);
    }
  }
}

// Lines up the axes with the fitted plot and makes room when the labels at a side rise above its
// top. It must run after the fits, as it works from the final edges of the area.
void PlaceLabelBands(ChLayoutRoot* root, ChPlotArea* area) {
  if (area == nullptr || !(root->flags & CHF_AXES)) return;
  ChartRecord* chart = root->chart;
  // The axes are mapped to the area before their label bands are measured, since the bands depend
  // on where the values fall.
  for (ChAxis* axis : {area->xAxis, area->yAxis, area->y2Axis, area->depthAxis})
    if (axis) ChAxisMap(area, axis);
  int excess = 0;
  for (int placement : {CH_PLACE_LEFT, CH_PLACE_RIGHT}) {
    ChAxis* axis = ChAxisAt(area, placement);
    if (axis == nullptr) continue;
    int16_t low = 0, high = 0;
    // low and high are not read here; the call is made for what it leaves in the axis, and head.y
    // is read right after it.
    ChAxisSpan(chart, area, axis, &low, &high);
    excess = std::max(excess, axis->head.y - area->y);
  }
  // Top and height shrink by the same amount, so the bottom stays: y 5000 and h 3000 with an
  // excess of 100 become 4900 and 2900, both ending at 2000. A plot that would fall below the
  // minimum is left as it is.
  if (excess > 0 && area->h - excess >= CH_MIN_PLOT) {
    area->y = static_cast<int16_t>(area->y - excess);
    area->h = static_cast<int16_t>(area->h - excess);
    for (int placement : {CH_PLACE_LEFT, CH_PLACE_RIGHT}) {
      ChAxis* axis = ChAxisAt(area, placement);
      if (axis == nullptr) continue;
      int16_t low = 0, high = 0;
      ChAxisSpan(chart, area, axis, &low, &high);
    }
    // The area has changed, so the mapping made above no longer fits it and is done again.
    for (ChAxis* axis : {area->xAxis, area->yAxis, area->y2Axis, area->depthAxis})
      if (axis) ChAxisMap(area, axis);
  }
  PlaceSideTitles(root, area);
}

// A legend outside the plot was made earlier and got one coordinate from a fit; only the other is
// set here. One inside takes no room from the plot, so it is made now and laid over the finished
// area.
void PlaceLegend(ChLayoutRoot* root, int beside, int outside, int placement) {
  if (!outside) root->legend = ChLayoutLegend(root, beside, 0);
  ChLegendBlock* legend = root->legend;
  ChPlotArea* area = root->plot;
  if (legend == nullptr || area == nullptr) return;
  ChTextHead& h = legend->head;
  if (outside) {
    if (beside) {
      // For a pie the legend is centred on the height of the plot; for other charts the two tops
      // are level.
      if (Family(root->flags) == CH_FAMILY_PIE)
        h.y = static_cast<int16_t>(area->y - area->h / 2 + h.h / 2);
      else
        h.y = area->y;
    } else {
      h.x = static_cast<int16_t>(root->frameX + root->frameW / 2 - h.w / 2);
    }
    // A centred legend taller than the plot still stays inside the inner frame.
    const int bottom = root->frameY - root->frameH;
    if (h.y - h.h < bottom) h.y = static_cast<int16_t>(bottom + h.h);
    // The top bound comes last, so a legend taller than the frame loses its lower part rather than
    // its first lines.
    if (h.y > root->frameY) h.y = root->frameY;
    return;
  }
  // The inset is 1.5 gaps, or half the spare room if that is less. With a gap of 100, a plot 3000
  // high and a legend 2900 high, the height leaves 50 instead of 150.
  const int u = std::min<int>(std::min(std::abs(area->h - h.h), std::abs(area->w - h.w)) / 2, T(1.5 * root->gap));
  switch (placement) {
    // At the left and right the legend's top is at half the height of the plot, so it hangs into
    // the lower half.
    case 0:
      h.x = static_cast<int16_t>(area->x + u);
      h.y = static_cast<int16_t>(area->y - area->h / 2);
      break;
    case 1:
      h.x = static_cast<int16_t>(area->x + area->w - h.w - u);
      h.y = static_cast<int16_t>(area->y - area->h / 2);
      break;
    case 2:
      h.y = static_cast<int16_t>(area->y - u);
      h.x = static_cast<int16_t>(area->x + area->w / 2 - h.w / 2);
      break;
    default:
      h.y = static_cast<int16_t>(area->y - area->h + u + h.h);
      h.x = static_cast<int16_t>(area->x + area->w / 2 - h.w / 2);
      break;
  }
  // A legend taller than the lower half of the plot moves up rather than out of
  // the chart.
  const int bottom = root->frameY - root->frameH;
  if (h.y - h.h < bottom) h.y = static_cast<int16_t>(std::min<int>(root->frameY, bottom + h.h));
  if (h.x + h.w > root->frameX + root->frameW) h.x = static_cast<int16_t>(root->frameX + root->frameW - h.w);
  // The left bound is tested last, so a legend wider than the frame starts at its left edge.
  if (h.x < root->frameX) h.x = root->frameX;
}

// The area of a table under the graph: its share of the height at the bottom;
// for bars its columns line up under the plot, with the key column to the left
// when there is a key to show.
void FitTableArea(ChLayoutRoot* root, ChPlotArea* area) {
  // The area is first fitted like a plot, which keeps it clear of headings and notes. Then it is
  // cut to its share from the bottom: a height of 4000 at 25 percent leaves 1000, with the lower
  // edge unmoved.
  ChFitVertical(root, area, nullptr, 0);
  const int bottom = area->y - area->h;
  const int percent = std::clamp(ChGetOption(root->chart, 0, 0, 6), 1, 100);
  area->h = static_cast<int16_t>(std::max(1, T(area->h * percent * 0.01)));
  area->y = static_cast<int16_t>(bottom + area->h);
  const int f = Family(root->flags);
  if (f == CH_FAMILY_BAR || f == CH_FAMILY_HLCO || f == CH_FAMILY_BAR_LINE) {
    // The fit works on a copy so that the plot's own box stays whole. The axes are shared through
    // pointers, so their positions do change here; ChLayout sets them again when it fits the real
    // plot.
    ChPlotArea copy = *root->plot;
    ChFitHorizontal(root, &copy, nullptr, 0);
    if (ChTableNeedsKey(root)) {
      // The table starts at the left edge of the frame, so the key column takes the room beside
      // the plot; the right edge stays that of the plot.
      area->x = root->frameX;
      area->w = static_cast<int16_t>(copy.x + copy.w - root->frameX);
    } else {
      area->x = copy.x;
      area->w = copy.w;
    }
    area->w = static_cast<int16_t>(std::max(1, area->w - root->gap));
  }
}

// The side axes and their turned titles, outward from the plot's edges.
void PlaceSideAxes(ChLayoutRoot* root, ChPlotArea* area) {
  const int g = root->gap;
  const double t = root->titleSpacing;
  // An axis's x is the edge of its label band that faces the plot: the right edge for a left axis.
  // With the plot at 2000, a gap of 100 and a tick band of 50, x is 1850, and labels 400 wide
  // reach to 1450.
  if (ChAxis* L = ChAxisAt(area, CH_PLACE_LEFT)) {
    L->head.x = static_cast<int16_t>(area->x - g - ChTickBand(area, L));
    if (ChAxisTitle* TL = area->sideTitlesTurned ? L->title : nullptr)
      TL->head.x = static_cast<int16_t>(L->head.x - L->head.w - T((TL->head.lineHeight + L->head.lineHeight) * t) -
                                        TL->head.w);
  }
  if (ChAxis* R = ChAxisAt(area, CH_PLACE_RIGHT)) {
    R->head.x = static_cast<int16_t>(area->x + area->w + g + ChTickBand(area, R));
    if (ChAxisTitle* TR = area->sideTitlesTurned ? R->title : nullptr)
      TR->head.x = static_cast<int16_t>(R->head.x + R->head.w + T((TR->head.lineHeight + R->head.lineHeight) * t));
  }
}

// The plot over a table under it: the first and last categories stand over the
// centres of the table's first and last data columns.
bool FitToTable(ChLayoutRoot* root, ChPlotArea* area) {
  // Applies to the main plot only, once the table exists. Two points are needed because the
  // spacing is divided by the number of points less one.
  if (!(root->flags & CHF_TABLE_UNDER) || root->table == nullptr || area != root->plot || root->pointCount < 2)
    return false;
  int16_t first = 0, last = 0;
  ChTableSpan(root->table, &first, &last);
  if (first == last) return false;
  // A temporary axis supplies the limits and the end offsets of the categories. It is freed below
  // before any return and never becomes part of the area.
  ChAxis* axis = ChAxisNew(root, area, 1);
  if (axis == nullptr) return false;
  axis->offset = first;
  // The distance between two categories: columns centred at 2000 and 5000 with 4 points give 1000.
  axis->factor = (last - first) / (root->pointCount - 1.0);
  const int left = ChValueToPos(axis->minimum, axis) - axis->startOffset;
  const int right = ChValueToPos(axis->maximum, axis) + axis->endOffset;
  ChLayoutFree(root->chart, axis, CH_LAY_AXIS);
  // The old box is kept so that a failed attempt can be undone.
  const int16_t oldX = area->x, oldW = area->w;
  area->x = static_cast<int16_t>(left);
  area->w = static_cast<int16_t>(std::max(CH_MIN_PLOT, right - left));
  PlaceSideAxes(root, area);
  // Side labels that would leave the chart (a key column narrower than them):
  // the plot is fitted as without a table.
  int from = area->x, to = area->x + area->w;
  if (const ChAxis* L = ChAxisAt(area, CH_PLACE_LEFT)) {
    from = L->head.x - L->head.w;
    if (L->title && area->sideTitlesTurned) from = std::min<int>(from, L->title->head.x);
  }
  if (const ChAxis* R = ChAxisAt(area, CH_PLACE_RIGHT)) {
    to = R->head.x + R->head.w;
    if (R->title && area->sideTitlesTurned) to = std::max<int>(to, R->title->head.x + R->title->head.w);
  }
  // Only the box is restored. The side axes have already been moved, but after a false result
  // ChFitHorizontal goes on to place them again.
  if (from < root->frameX || to > root->frameX + root->frameW) {
    area->x = oldX;
    area->w = oldW;
    return false;
  }
  return true;
}

// Makes the area under the plot: the data table, or the volume part of an HLCO chart. It runs
// before the main plot is fitted, so the box it copies is still the whole frame.
ChPlotArea* LayoutSecondArea(ChLayoutRoot* root) {
  ChartRecord* chart = root->chart;
  root->secondPlotMade = 1;
  auto* area = static_cast<ChPlotArea*>(ChLayoutNew(chart, CH_LAY_PLOT));
  if (area == nullptr) return nullptr;
  const ChPlotArea* main = root->plot;
  area->x = main->x;
  area->y = main->y;
  area->w = main->w;
  area->h = main->h;
  area->areaNumber = 2;
  area->pointCount = root->pointCount;
  if (!(root->flags & CHF_VOLUME)) {
    // The data table under the graph.
    area->seriesCount = root->seriesCount;
    // The area must have its final size before the table is laid out in it. Until root->table is
    // set, FitToTable declines, so the fit in here cannot depend on the table.
    FitTableArea(root, area);
    root->table = ChLayoutTable(root, area, 1);
    return area;
  }
  area->seriesCount = 5;
  area->tickLength = main->tickLength;
  area->sideTitlesTurned = main->sideTitlesTurned;
  area->yArrangement = static_cast<int16_t>(ChGetOption(chart, 1, 3, 10));
  // Volume belongs to the second value axis, which is therefore made in every case; the first is
  // added only for arrangements above 1.
  area->seriesAxis[5] = 3;
  area->xAxis = ChAxisNew(root, area, 1);
  area->y2Axis = ChAxisNew(root, area, 3);
  if (area->yArrangement > 1) area->yAxis = ChAxisNew(root, area, 2);
  return area;
}

// The price and volume areas of an HLCO chart share their width; the volume
// area takes its share of the height at the bottom.
void SplitVolumeArea(ChLayoutRoot* root) {
  ChPlotArea* price = root->plot;
  ChPlotArea* volume = root->secondPlot;
  if (price == nullptr || volume == nullptr) return;
  // The common width is where both areas overlap: 1500 to 8000 and 1800 to 8200 give 1800 to 8000.
  // Categories then stand above each other in both.
  const int left = std::max(price->x, volume->x);
  const int right = std::min(price->x + price->w, volume->x + volume->w);
  volume->x = price->x = static_cast<int16_t>(left);
  volume->w = price->w = static_cast<int16_t>(std::max(CH_MIN_PLOT, right - left));
  volume->y = price->y;
  volume->h = price->h;
  ChAxis* titled = volume->yAxis ? volume->yAxis : volume->y2Axis;
  int space = root->gap;
  // A horizontal title stands above the volume area, so the space between the two areas must hold
  // it with a gap on either side.
  if (titled && titled->title && !volume->sideTitlesTurned) space = 2 * root->gap + titled->title->head.h;
  const double p = ChGetOption(root->chart, 0, 0, 6) * 0.01;
  // The space is taken off before the split. A height of 4200 with a space of 200 leaves 4000; at
  // 25 percent the volume gets 1000 and the price 3000.
  const int H = price->h - space;
  const int volumeH = T(p * H), priceH = T((1 - p) * H);
  volume->h = static_cast<int16_t>(volumeH);
  // The volume area stands on the old bottom of the price area, so this must come before price->h
  // is reduced.
  volume->y = static_cast<int16_t>(price->y - price->h + volumeH);
  price->h = static_cast<int16_t>(priceH);
  // Both boxes have changed since the fits, so labels at the bottom are fitted to the new width
  // and moved under their area before the bands are placed.
  for (ChPlotArea* a : {price, volume}) {
    if (ChAxis* bottom = ChAxisAt(a, CH_PLACE_BOTTOM)) {
      ChFitCategoryLabels(bottom, a, root);
      bottom->head.y = static_cast<int16_t>(a->y - a->h - ChTickBand(a, bottom) - root->gap / 2);
      bottom->head.x = static_cast<int16_t>(a->x + a->w / 2 - bottom->head.w / 2);
    }
    PlaceLabelBands(root, a);
  }
}

}  // namespace

uint32_t ChLayoutFlags(ChartRecord* chart) {
  uint32_t f = 0;
  // A type that the lookup does not know uses the flags kept in the chart record.
  if (!ChLookupTypeFlags(chart->type, &f)) f = chart->typeFlags;
  switch (chart->type) {
    case CH_TYPE_MULTI_PIE:
    case CH_TYPE_SINGLE_PIE:
      if (ChGetOption(chart, 0, 0, chart->type == CH_TYPE_SINGLE_PIE ? 5 : 4) == 1) f &= ~CHF_LEGEND;
      break;
    case CH_TYPE_HLCO:
      // The volume area needs a fifth series that is shown, is of kind 1 and has values; otherwise
      // the chart is laid out with prices alone.
      if (ChCountSeries(chart) >= 5 && ChGetFlag(chart, 0, 5, 0) && ChSeriesKind(chart, 5) == 1 &&
          ChItemCount(chart, 0, 5) > 0)
        f |= CHF_VOLUME;
      else
        f &= ~CHF_VOLUME;
      break;
    case CH_TYPE_AREA:
      if (ChGetOption(chart, 0, 0, 2) != 1) f &= ~CHF_STACKED;
      break;
    case CH_TYPE_BAR_LINE: {
      bool bars = false, others = false;
      for (int s = 1; s <= ChCountSeries(chart); ++s) (ChSeriesKind(chart, s) == 1 ? bars : others) = true;
      const bool stacked = ChGetOption(chart, 0, 0, 1) == 1;
      // Only a real mixture keeps the bar and line type. Stacking then rules out a second Y axis.
      // With one kind of series, all flags are replaced by those of the plain type, so later code
      // sees an ordinary bar or line chart.
      if (bars && others) {
        if (stacked)
          f = (f | CHF_STACKED) & ~(CHF_SCALE_KIND | CHF_SECOND_Y);
        else
          f &= ~CHF_STACKED;
      } else if (bars) {
        ChLookupTypeFlags(stacked ? CH_TYPE_STACKED_BAR : CH_TYPE_BAR, &f);
      } else {
        ChLookupTypeFlags(CH_TYPE_LINE, &f);
      }
      break;
    }
    default: break;
  }
  // Depth that is merely available is turned on by the chart's flag, but not at an angle that is a
  // multiple of 90, such as 0 or 90.
  if ((f & CHF_DEPTH) == CHF_DEPTH_AVAILABLE) {
    f &= ~CHF_DEPTH;
    if (ChGetFlag(chart, 0, 0, 31) && ChDepthAngle(chart) % 90 != 0) f |= CHF_DEPTH_ON;
  }
  if ((f & CHF_VALUE_LABELS) && Family(f) != CH_FAMILY_PIE && !ChGetFlag(chart, CH_CLASS_VALUE_LABEL, 0, 0))
    f &= ~CHF_VALUE_LABELS;
  if (f & CHF_LEGEND) {
    const bool tableWanted = ChGetOption(chart, 0, 0, 17) != 0;
    const bool shown = ChGetFlag(chart, CH_CLASS_LEGEND, 0, 0) != 0;
    const bool hiddenBy3D = (f & CHF_TRUE_3D) && ChGetOption(chart, 0, 0, 22) != 0;
    // The table is settled before the legend because a table under the graph takes the legend's
    // place.
    if (!tableWanted) f &= ~CHF_TABLE_UNDER;
    if ((f & CHF_TABLE_UNDER) || !shown || hiddenBy3D) f &= ~CHF_LEGEND;
  }
  return f;
}

// Two edges move inward from the sides: each part is placed at an edge, which then moves past it.
// From the outside the order is legend, turned title, labels, ticks, gap, and what is left is the
// plot's width.
void ChFitHorizontal(ChLayoutRoot* root, ChPlotArea* area, ChLegendBlock* legend, int right) {
  if (FitToTable(root, area)) return;
  const int g = root->gap;
  const double t = root->titleSpacing;
  ChAxis* L = ChAxisAt(area, CH_PLACE_LEFT);
  ChAxis* R = ChAxisAt(area, CH_PLACE_RIGHT);
  ChAxisTitle* TL = L && area->sideTitlesTurned ? L->title : nullptr;
  ChAxisTitle* TR = R && area->sideTitlesTurned ? R->title : nullptr;
  int left = area->x, rightEdge = area->x + area->w;
  if (legend && !right) {
    legend->head.x = static_cast<int16_t>(left);
    left += legend->head.w + g;
  }
  if (L) {
    if (TL) {
      TL->head.x = static_cast<int16_t>(left);
      left += TL->head.w + T((TL->head.lineHeight + L->head.lineHeight) * t);
    }
    left += L->head.w;
    // The edge is moved past the labels first because a left axis keeps the right edge of its band
    // in x.
    L->head.x = static_cast<int16_t>(left);
    left += ChTickBand(area, L) + g;
  }
  if (legend && right) {
    rightEdge -= legend->head.w;
    legend->head.x = static_cast<int16_t>(rightEdge);
    rightEdge -= g;
  }
  if (R) {
    if (TR) {
      rightEdge -= TR->head.w;
      if (legend && right) rightEdge -= T(TR->head.lineHeight * t);
      TR->head.x = static_cast<int16_t>(rightEdge);
    }
    rightEdge -= R->head.w;
    if ((legend && right) || TR) {
      // The space beside the labels depends on their outer neighbour: the title if there is one,
      // otherwise the legend.
      const int other = TR ? TR->head.lineHeight : legend->head.lineHeight;
      rightEdge -= T((other + R->head.lineHeight) * t);
    }
    R->head.x = static_cast<int16_t>(rightEdge);
    rightEdge -= ChTickBand(area, R) + g;
  }
  // When the parts leave too little room, the plot keeps the minimum width from its left edge and
  // reaches into the parts at the right.
  area->w = static_cast<int16_t>(std::max(CH_MIN_PLOT, rightEdge - left));
  area->x = static_cast<int16_t>(left);
}

// The vertical counterpart: low climbs from the bottom of the frame and up comes down from its
// top. Notes, legend, titles and labels are placed in turn, and the plot gets what is between the
// two.
void ChFitVertical(ChLayoutRoot* root, ChPlotArea* area, ChLegendBlock* legend, int bottom) {
  const int g = root->gap;
  const double t = root->titleSpacing;
  ChAxis* B = ChAxisAt(area, CH_PLACE_BOTTOM);
  ChAxis* Tp = ChAxisAt(area, CH_PLACE_TOP);
  ChAxisTitle* TB = B ? B->title : nullptr;
  ChAxisTitle* TT = Tp ? Tp->title : nullptr;
  ChAxis* L = ChAxisAt(area, CH_PLACE_LEFT);
  ChAxis* R = ChAxisAt(area, CH_PLACE_RIGHT);
  // Only horizontal side titles take height. Turned ones take width and were dealt with in
  // ChFitHorizontal, so no title is counted twice.
  ChAxisTitle* TL = L && !area->sideTitlesTurned ? L->title : nullptr;
  ChAxisTitle* TR = R && !area->sideTitlesTurned ? R->title : nullptr;
  // The volume area of an HLCO chart is fitted with its price area; a table's
  // area keeps clear of the headings and notes like the plot.
  const bool blocks = area->areaNumber == 1 || !(root->flags & CHF_VOLUME);
  ChTextBlock* notes = blocks ? root->notes : nullptr;
  ChTextBlock* headings = blocks ? root->headings : nullptr;
  const bool legendBottom = legend && bottom;
  const bool legendTop = legend && !bottom;
  int up = root->frameY, low = root->frameY - root->frameH;
  if (notes) {
    low += notes->head.h;
    notes->head.x = root->frameX;
    notes->head.y = static_cast<int16_t>(low);
    low += legend || B ? T(notes->head.lineHeight * t) : g;
  }
  if (legendBottom) {
    // Neighbouring texts each add their own share of the spacing: the notes did so above, and the
    // legend adds its part here.
    if (notes) low += T(legend->head.lineHeight * t);
    legend->head.x = root->frameX;
    low += legend->head.h;
    legend->head.y = static_cast<int16_t>(low);
    if (B) low += T(legend->head.lineHeight * t);
    low += g;
  }
  // Only the main plot makes room for the table. The table's own area is fitted by this function
  // too and must not set aside room for itself.
  if ((root->flags & CHF_TABLE_UNDER) && root->table && area->areaNumber == 1) low += g + root->table->h;
  if (B) {
    if (notes || legend) low += T(LineHeightOf(TB ? &TB->head : &B->head) * t);
    if (TB) {
      low += TB->head.h;
      TB->head.y = static_cast<int16_t>(low);
      low += B->labelCount ? T((TB->head.lineHeight + B->head.lineHeight) * t) : g;
    }
    low += B->head.h;
    // The top edge of the band, the one facing the plot; for an axis at the top it is the bottom
    // edge, which is why both set y after moving past the height.
    B->head.y = static_cast<int16_t>(low);
    B->head.x = static_cast<int16_t>(area->x + area->w / 2 - B->head.w / 2);
    low += ChTickBand(area, B) + g;
  }
  const bool topFollows = Tp || TL || TR || TT || legendTop;
  if (headings) {
    headings->head.x = root->frameX;
    headings->head.y = static_cast<int16_t>(up);
    up -= headings->head.h;
    up -= topFollows ? T(headings->head.lineHeight * t) : g;
  }
  if (legendTop) {
    if (headings) up -= T(legend->head.lineHeight * t);
    legend->head.x = root->frameX;
    legend->head.y = static_cast<int16_t>(up);
    up -= legend->head.h;
    up -= (Tp || TL || TR || TT) ? T(legend->head.lineHeight * t) : g;
  }
  if (TL || TR) {
    // Two horizontal side titles share one row as high as the taller, with their bottoms level:
    // with up at 5000, heights of 400 and 200 give tops of 5000 and 4800.
    ChAxisTitle* tall = !TR || (TL && TL->head.h >= TR->head.h) ? TL : TR;
    ChAxisTitle* other = tall == TL ? TR : TL;
    if (headings) up -= T(tall->head.lineHeight * t);
    tall->head.y = static_cast<int16_t>(up);
    up -= tall->head.h;
    if (other) other->head.y = static_cast<int16_t>(up + other->head.h);
    up -= (Tp || TT) ? T(tall->head.lineHeight * t) : g;
  }
  if (Tp) {
    if (TT) {
      TT->head.y = static_cast<int16_t>(up);
      up -= TT->head.h;
      up -= Tp->labelCount ? T((TT->head.lineHeight + Tp->head.lineHeight) * t) : g;
    }
    up -= Tp->head.h;
    Tp->head.y = static_cast<int16_t>(up);
    Tp->head.x = static_cast<int16_t>(area->x + area->w / 2 - Tp->head.w / 2);
    up -= ChTickBand(area, Tp) + g;
  }
  area->h = static_cast<int16_t>(std::max(CH_MIN_PLOT, up - low));
  area->y = static_cast<int16_t>(up);
  // When the minimum height does not fit, the plot stands on the lower parts and overlaps those
  // above it.
  if (area->h == CH_MIN_PLOT && up - low < CH_MIN_PLOT) area->y = static_cast<int16_t>(low + CH_MIN_PLOT);
}

int ChLayout(ChartRecord* chart, double textScale) {
  auto* root = static_cast<ChLayoutRoot*>(ChLayoutNew(chart, CH_LAY_ROOT));
  if (root == nullptr) return 0;
  // The root is attached to the chart at once, so it can be reached from there even when the
  // layout stops early.
  chart->layout = root;
  root->chart = chart;
  const int series = ChCountSeries(chart);
  const int points = ChCountPoints(chart, series);
  if (Tracing()) DbgPrint("numser %d numelems %d\r\n", series, points);
  // Counts are at least 1, so later code can size and divide by them in an empty chart.
  root->seriesCount = static_cast<int16_t>(std::max(1, series));
  root->pointCount = static_cast<int16_t>(std::max(1, points));
  root->flags = ChLayoutFlags(chart);
  root->textScale = textScale;
  if (!LayoutFrame(root)) return 0;
  // The share of two neighbouring line heights left between texts. The fits read it, so it is set
  // before the first of them.
  root->titleSpacing = 0.4;
  root->plot = PlotAreaPass1(root);
  if (root->plot == nullptr || ChErrorsPending()) return 0;
  // Headings and notes are measured before the second area is made, because fitting a table area
  // already subtracts their heights.
  root->headings = ChLayoutText(root, 1);
  root->notes = ChLayoutText(root, 0);
  int placement = 0, outside = 0, beside = 0;
  const bool legend = (root->flags & CHF_LEGEND) != 0;
  if (legend) {
    placement = ChGetOption(chart, CH_CLASS_LEGEND, 0, 6);
    outside = ChGetOption(chart, CH_CLASS_LEGEND, 0, 7) == 1 || Family(root->flags) == CH_FAMILY_PIE;
    beside = placement <= 1;
    // A legend beside the plot must exist before the horizontal fit, which takes its width. One
    // above or below is made after that fit and goes to the vertical one. Placements 0 and 1 are
    // left and right, 2 and 3 top and bottom.
    if (beside && outside) root->legend = ChLayoutLegend(root, beside, outside);
  }
  // The table must be ready before the plot is fitted, so that FitToTable can put the categories
  // over its columns.
  if (!ChErrorsPending() && (root->flags & (CHF_VOLUME | CHF_TABLE_UNDER))) root->secondPlot = LayoutSecondArea(root);
  ChFitHorizontal(root, root->plot, beside && outside ? root->legend : nullptr, placement == 1);
  if (root->secondPlot) ChFitHorizontal(root, root->secondPlot, nullptr, placement == 1);
  if (legend && !beside && outside) root->legend = ChLayoutLegend(root, beside, outside);
  ChLegendBlock* verticalLegend = legend && !beside && outside ? root->legend : nullptr;
  if (!ChErrorsPending()) {
    if (root->flags & CHF_TRUE_3D) {
      if (!ChLayout3D(root, root->plot, verticalLegend, placement == 3)) return 0;
    } else {
      PlotAreaPass2(root, root->plot);
      if (ChErrorsPending()) return 0;
      ChFitVertical(root, root->plot, verticalLegend, placement == 3);
    }
  }
  // From here on the plot's box is final except for a volume chart, whose two areas are split
  // next; a legend inside the plot must follow both steps.
  PlaceLabelBands(root, root->plot);
  if (root->flags & CHF_VOLUME) SplitVolumeArea(root);
  if (legend) PlaceLegend(root, beside, outside, placement);
  // Catches the charts that still have no table, such as those of the table family, which use the
  // plot's own area for it.
  if (((root->flags & CHF_TABLE_UNDER) || Family(root->flags) == CH_FAMILY_TABLE) && root->table == nullptr)
    root->table = ChLayoutTable(root, root->plot, 0);
  return ChErrorsPending() ? 0 : 1;
}

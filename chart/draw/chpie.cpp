// Pie plots.
#include "chart/draw/chpie.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chart/draw/chaxis.h"
#include "chart/draw/chemit.h"
#include "chart/draw/chplot.h"
#include "chart/model/chattr.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr uint8_t kLeftMiddle = 11, kCentreMiddle = 15;

// Clamps before narrowing, so a point far outside stays at the edge instead of wrapping to the
// other side: 40000 becomes 32767, not -25536.
int16_t I16(double v) { return static_cast<int16_t>(std::clamp<double>(v, -32768, 32767)); }

// The setting sits under a different option number for single pies. ChPlotPies reads 0 as pies
// that share one set of slice colours and carry no slice names.
int PieOption(ChartRecord* chart) {
  return ChGetOption(chart, CH_CLASS_SERIES, 0, chart->type == CH_TYPE_SINGLE_PIE ? 5 : 4);
}

// The tilt (degrees) and depth (percent) of 3D pies. A chart from a DOS chart
// file keeps the file's "automatic" value unset; it is drawn with the values a
// new chart starts with. A tilt is taken within 0-90 degrees and a depth is
// never negative, so that no pie turns inside out.
inline constexpr int kDefaultTilt = 40, kDefaultPieDepth = 30;
// Unset is tested before the clamp, which would otherwise turn the marker into an ordinary angle.
// A stored 120 gives 90 and -10 gives 0.
int PieTilt(ChartRecord* chart) {
  const int t = ChGetOption(chart, CH_CLASS_SERIES, 0, 9);
  return t == CH_UNSET ? kDefaultTilt : std::clamp(t, 0, 90);
}
// There is no upper limit here; ChPlotPies cuts the depth down once it knows the tilt.
int PieDepth(ChartRecord* chart) {
  const int k = ChGetOption(chart, CH_CLASS_SERIES, 0, 10);
  return k == CH_UNSET ? kDefaultPieDepth : std::max(k, 0);
}

// The limit keeps loops over the slices inside the fixed arrays of ChPieRec.
int SliceCount(ChartRecord* chart, int series) {
  return std::clamp(ChItemCount(chart, CH_CLASS_SERIES, series), 0, CH_PIE_MAX_SLICES);
}

}  // namespace

// Builds one label object from parallel lists: x, y and widths must have as many entries as texts.
// An empty list gives null and no object, which is how kinds of labels that are switched off
// disappear.
OogsObject* ChEmitPieLabelSeries(ChartRecord* chart, const ChPieLabels* labels, OogsObject* group, int cls,
                                 int subclass, int item) {
  const size_t n = labels->texts.size();
  if (n == 0) return nullptr;
  // Room for the texts with their terminators: "A" and "BC" need 2 + 3 = 5 bytes. The sum is kept
  // in 32 bits and capped when passed on, so it cannot wrap in 16.
  uint32_t bytes = 0;
  for (const std::string& t : labels->texts) bytes += static_cast<uint32_t>(t.size() + 1);
  OogsObject* series = ChLabelSeriesNew(chart, &labels->style, kLeftMiddle, static_cast<uint16_t>(n),
                                        static_cast<uint16_t>(std::min<uint32_t>(bytes, 0xFFF0)),
                                        LABEL_CROSS_PER_ELEMENT);
  if (series == nullptr) return nullptr;
  for (const std::string& t : labels->texts)
    if (!ChLabelAdd(series, t.c_str())) {
      // A series holding part of its texts would no longer match the position arrays, so it is
      // removed whole.
      OogsDeleteObject(series);
      return nullptr;
    }
  // Holds the steps from one label's x to the next: x values 100, 160, 130 give 60 and -30, with
  // first 100 and last 130. A single label has no step, but the array still gets one element so
  // that its address is valid.
  std::vector<int16_t> gaps(n > 1 ? n - 1 : 1, 0);
  for (size_t i = 0; i + 1 < n; ++i) gaps[i] = static_cast<int16_t>(labels->x[i + 1] - labels->x[i]);
  const int16_t first = labels->x.front(), last = labels->x.back(), height = labels->style.size;
  const ChLabelArrays a{&first, &last, gaps.data(), labels->y.data(), &height, labels->widths.data(), nullptr};
  if (!ChLabelSetArrays(series, group ? group : chart->group, &a)) return nullptr;
  ChTagText(series, cls, subclass, item);
  // Gives each label its index from 0, so label k belongs to slice k + 1. This holds because
  // ChDrawPie also adds blank labels for hidden slices.
  std::vector<uint16_t> marks(n);
  for (size_t i = 0; i < n; ++i) marks[i] = static_cast<uint16_t>(i);
  OogsSetPerPoint(series, static_cast<uint16_t>(n), reinterpret_cast<OogsLong>(marks.data()));
  return series;
}

OogsObject* ChEmitPieSliceLabels(ChPieRec* pie, const ChPieLabels* labels) {
  ChLayoutRoot* root = pie->root;
  return ChEmitPieLabelSeries(root->chart, labels, root->plot ? root->plot->plotGroup : nullptr, CH_CLASS_AXIS_LABEL,
                              pie->series, CH_ITEM_ALL);
}

// Shares its class with the percent labels; the item number is what tells the two apart.
OogsObject* ChEmitPieValueLabels(ChPieRec* pie, const ChPieLabels* labels) {
  ChLayoutRoot* root = pie->root;
  return ChEmitPieLabelSeries(root->chart, labels, root->plot ? root->plot->plotGroup : nullptr, CH_CLASS_VALUE_LABEL,
                              pie->series, CH_ITEM_ALL);
}

// Item 1 matches the index under which ChPlotPies and ChDrawPie read the percent labels' flag and
// number format.
OogsObject* ChEmitPiePercentLabels(ChPieRec* pie, const ChPieLabels* labels) {
  ChLayoutRoot* root = pie->root;
  return ChEmitPieLabelSeries(root->chart, labels, root->plot ? root->plot->plotGroup : nullptr, CH_CLASS_VALUE_LABEL,
                              pie->series, 1);
}

// Expects an angle within one turn, from 0 up to 2 pi. The limits themselves count as right, so
// labels straight above or below the pie are not moved left: 120 degrees is left, 90 is not.
int ChAngleOnLeft(double angle) { return angle > kPi / 2 && angle < 3 * kPi / 2; }

// Gives a pie's place as column and row, with rows counted from the bottom, and the grid it
// belongs to. With three pies, two share the upper row and the third has the lower row to itself,
// as its grid has a single column.
void ChPieGridCell(int i, int n, int wide, int* column, int* row, int* columns, int* rows) {
  static constexpr int kGrid[4][4][4] = {
      {{0, 0, 1, 1}},
      {{0, 0, 2, 1}, {1, 0, 2, 1}},
      {{0, 1, 2, 2}, {1, 1, 2, 2}, {0, 0, 1, 2}},
      {{0, 1, 2, 2}, {1, 1, 2, 2}, {0, 0, 2, 2}, {1, 0, 2, 2}},
  };
  // Two pies in an area taller than wide are stacked, the first on top (row 1).
  static constexpr int kTall[2][4] = {{0, 1, 1, 2}, {0, 0, 1, 2}};
  // n is limited first because the limit of i depends on it. An i beyond n would reach the table's
  // zero-filled entries, and ChPlotPies divides by the columns and rows returned.
  n = std::clamp(n, 1, CH_PIE_MAX);
  i = std::clamp(i, 0, n - 1);
  const int* c = n == 2 && !wide ? kTall[i] : kGrid[n - 1][i];
  *column = c[0];
  *row = c[1];
  *columns = c[2];
  *rows = c[3];
}

// Must run before the layout and before ChEmitPieTitle, which both use the sizes stored here. The
// style is that of the first legend entry for every pie, while the number of lines is the series'
// own.
void ChPieTitleSize(ChPieRec* pie) {
  ChLayoutRoot* root = pie->root;
  ChartRecord* chart = root->chart;
  ChTextStyle style{};
  ChGetTextStyle(&style, chart, CH_CLASS_LEGEND, 1, 0, root->textScale);
  pie->titleLines = static_cast<int16_t>(ChItemCount(chart, CH_CLASS_LEGEND, pie->series));
  int16_t lh = 0;
  ChMeasureLabels(chart, CH_CLASS_LEGEND, pie->series, pie->titleLines, nullptr, &lh, &style, 1);
  pie->titleLineHeight = lh;
  // The spacing is a share of the line height, rounded down.
  pie->titleSpacing = static_cast<int16_t>(lh * root->titleSpacing);
}

// Lays out up to CH_PIE_MAX pies in two passes. The first gathers the largest titles and labels
// and the smallest cell, and from these one radius is derived for all pies; the second places and
// draws them. A single pie cannot be sized alone without breaking the match.
int ChPlotPies(ChLayoutRoot* root, ChPlotArea* area) {
  ChartRecord* chart = root->chart;
  const int n = std::clamp<int>(area->seriesCount, 1, CH_PIE_MAX);
  ChPieRec pies[CH_PIE_MAX] = {};
  const bool wide = area->w >= area->h;
  int titleLines = 0, titleHeight = 0, titleSpacing = 0;
  for (int i = 0; i < n; ++i) {
    ChPieRec& p = pies[i];
    p.root = root;
    p.series = static_cast<int16_t>(i + 1);
    // A series that is not drawn keeps its grid cell, so the other pies stay where they are. Its
    // zeroed record has drawn at 0 and later loops pass over it.
    if (!ChSeriesDrawn(chart, p.series, CH_KIND_SLICE)) continue;
    p.drawn = 1;
    int column, row, columns, rows;
    ChPieGridCell(i, n, wide, &column, &row, &columns, &rows);
    p.cellWidth = static_cast<int16_t>(area->w / columns);
    p.cellHeight = static_cast<int16_t>(area->h / rows);
    p.cellLeft = static_cast<int16_t>(area->x + p.cellWidth * column);
    // y grows upwards and area->y is the top edge. With y 9000, h 6000 and two rows, a cell is
    // 3000 high and row 1 has its bottom at 3000 + 9000 - 6000 = 6000.
    p.cellBottom = static_cast<int16_t>(row * p.cellHeight + area->y - area->h);
    p.sliceCount = static_cast<int16_t>(SliceCount(chart, p.series));
    ChPieTitleSize(&p);
    titleLines = std::max<int>(titleLines, p.titleLines);
    titleHeight = std::max<int>(titleHeight, p.titleLineHeight);
    titleSpacing = std::max<int>(titleSpacing, p.titleSpacing);
  }
  // The band of the titles under the pies.
  const int band = titleLines * (titleHeight + titleSpacing);
  const bool shared = PieOption(chart) == 0;
  const bool threeD = ChGetFlag(chart, CH_CLASS_SERIES, 0, 31) != 0;
  // u collects the largest label; d and e collect the smallest cell width and height, starting
  // from a maximum that also shows whether any pie was drawn.
  int u = 0, d = 32767, e = 32767;
  bool anyLabels = false, anyExploded = false;
  ChTextStyle sliceStyle{};
  ChGetTextStyle(&sliceStyle, chart, CH_CLASS_AXIS_LABEL, 1, 0, root->textScale);
  for (ChPieRec& p : pies) {
    if (!p.drawn) continue;
    // Each drawn pie gives up the same band, even with fewer title lines, so that pies in a row
    // stay level. A band of 500 turns bottom 6000 and height 3000 into 6500 and 2500.
    p.cellBottom = static_cast<int16_t>(p.cellBottom + band);
    p.cellHeight = static_cast<int16_t>(p.cellHeight - band);
    p.threeD = threeD;
    p.sharedColours = shared;
    p.sliceLabels = !shared && ChItemCount(chart, CH_CLASS_AXIS_LABEL, p.series) > 0;
    p.valueLabels = static_cast<int16_t>(ChGetFlag(chart, CH_CLASS_VALUE_LABEL, p.series, 0) != 0);
    p.percentLabels = static_cast<int16_t>(ChGetFlag(chart, CH_CLASS_VALUE_LABEL, p.series, 1) != 0);
    ChGetTextStyle(&p.valueStyle, chart, CH_CLASS_VALUE_LABEL, p.series, 0, root->textScale);
    int widest = 0;
    if (p.sliceLabels) {
      const int count = std::min(ChItemCount(chart, CH_CLASS_AXIS_LABEL, p.series), CH_PIE_MAX_SLICES);
      int16_t widths[CH_PIE_MAX_SLICES] = {}, lh = 0;
      ChMeasureLabels(chart, CH_CLASS_AXIS_LABEL, p.series, count, widths, &lh, &sliceStyle, 1);
      for (int k = 0; k < count; ++k) widest = std::max<int>(widest, widths[k]);
    }
    // The allowance for one label is its widest slice name or the height of the value text,
    // whichever is larger.
    p.largestLabel = static_cast<int16_t>(std::max(widest, ChTextStyleHeight(chart, &p.valueStyle)));
    u = std::max<int>(u, p.largestLabel);
    anyLabels = anyLabels || p.sliceLabels || p.valueLabels || p.percentLabels;
    // With shared colours the slice settings of series 1 apply to every pie.
    const int flags = shared ? 1 : p.series;
    for (int k = 0; k < CH_PIE_MAX_SLICES; ++k) {
      // A 3D pie shows its slices regardless of the flag, and the next line never pulls one out.
      p.shown[k] = static_cast<uint8_t>(threeD || ChGetSliceFlag(chart, CH_CLASS_SERIES, flags, k + 1, 64) != 0);
      p.exploded[k] = static_cast<uint8_t>(!threeD && ChGetSliceFlag(chart, CH_CLASS_SERIES, flags, k + 1, 0) != 0);
      // Settings can exist for slices the pie does not have; counting those would shrink the pies
      // for nothing.
      if (k < p.sliceCount && p.exploded[k]) anyExploded = true;
    }
    d = std::min<int>(d, p.cellWidth);
    e = std::min<int>(e, p.cellHeight);
  }
  if (d == 32767) return 1;  // no pie is drawn
  // From here e is the side of the largest square that fits in every pie's cell.
  e = std::min(d, e);
  // A is the height of the ellipse relative to its width, w the wall's depth as a share of the
  // radius. A flat pie has 1 and 0; the default tilt 40 and depth 30 give about 0.766 and 0.193.
  double A = 1, w = 0;
  if (threeD) {
    const double t = ChDegToRad(PieTilt(chart));
    A = std::cos(t);
    w = 0.01 * std::sin(t) * PieDepth(chart);
    // Ellipse and wall together may not be taller than the flat circle's two radii. Tilt 40 with
    // depth 100 would need 1.532 + 0.643 = 2.175, so w is cut to 0.468.
    if (2 < 2 * A + w) w = 2 - 2 * A;
  }
  int B = 0, S = e;
  if (anyLabels) {
    // Labels take three times the largest label from the square, and a margin of 2.5 percent of
    // the rest on both sides. With e 5000 and u 400, B is 95 and S is 3610.
    B = static_cast<int>((e - 3 * u) * 0.025);
    S = e - 3 * u - 2 * B;
  }
  // The 1.25 leaves room for slices pulled out by a quarter radius, as ChDrawPie does. S 3610
  // gives 1768, or 1415 with a slice pulled out. The lower limit of 100 also covers labels that
  // leave no room, where S can be negative.
  const int R = std::max(100, static_cast<int>(S / (1 + (anyExploded ? 0.25 : 0)) * 0.49));
  const int ry = static_cast<int>(A * R), depth = static_cast<int>(R * w);
  for (ChPieRec& p : pies) {
    if (!p.drawn) continue;
    if (ChErrorsPending()) break;
    p.rx = static_cast<int16_t>(R);
    p.ry = static_cast<int16_t>(ry);
    p.depth = static_cast<int16_t>(depth);
    p.cx = static_cast<int16_t>(p.cellLeft + p.cellWidth / 2);
    const int middle = p.cellBottom + p.cellHeight / 2;
    // The wall hangs below the top ellipse, so the ellipse is raised by half the depth to centre
    // the whole body in the cell.
    p.cy = static_cast<int16_t>(middle + depth / 2);
    p.labelMargin = static_cast<int16_t>(B);
    // Replaces the pie's own figure with the common one, so labels stand equally far out on every
    // pie.
    p.largestLabel = static_cast<int16_t>(u);
    // The title begins at the lower edge of the square, where the band was set aside.
    p.titleTop = static_cast<int16_t>(middle - e / 2);
    ChDrawPie(&p);
  }
  return 1;
}

// Draws slices counterclockwise from the start angle and gathers their labels on the way.
// ChPlotPies must have filled in the record; total and values are worked out here.
void ChDrawPie(ChPieRec* pie) {
  ChLayoutRoot* root = pie->root;
  ChartRecord* chart = root->chart;
  ChPlotArea* area = root->plot;
  OogsObject* group = area ? area->plotGroup : nullptr;
  const int s = pie->series;
  const int slices = std::clamp<int>(pie->sliceCount, 0, CH_PIE_MAX_SLICES);
  pie->total = 0;
  bool hidden[CH_PIE_MAX_SLICES] = {};
  for (int k = 0; k < slices; ++k) {
    const double v = ChSeriesValue(chart, s, k + 1, 0);
    pie->values[k] = v;
    // Hidden slices are left out of the total, so the others fill the circle: 10, -5 and 30 give a
    // total of 40 and slices of 90 and 270 degrees.
    hidden[k] = v == CH_MISSING || v <= 0 || !pie->shown[k];
    if (!hidden[k]) pie->total += v;
  }
  int optionAngle = ChGetOption(chart, CH_CLASS_SERIES, s, 7);
  if (optionAngle == CH_UNSET) optionAngle = 0;  // pies beyond the fourth have no setting
  double start = std::fmod(optionAngle * kPi / 180, kTwoPi);
  // fmod keeps the sign, so -90 degrees needs a turn added to become 270.
  if (start < 0) start += kTwoPi;
  ChPieLabels sliceLabels, valueLabels, percentLabels;
  ChGetTextStyle(&sliceLabels.style, chart, CH_CLASS_AXIS_LABEL, 1, 0, root->textScale);
  valueLabels.style = percentLabels.style = pie->valueStyle;
  ChNumFormat valueFormat{}, percentFormat{};
  ChGetNumFormat(chart, &valueFormat, CH_CLASS_VALUE_LABEL, s, 0);
  ChGetNumFormat(chart, &percentFormat, CH_CLASS_VALUE_LABEL, s, 1);
  const int colours = pie->sharedColours ? 1 : s;
  const int u = pie->largestLabel, B = pie->labelMargin, R = pie->rx, gap = root->gap;
  const bool anyLabels = pie->sliceLabels || pie->valueLabels || pie->percentLabels;
  for (int k = 0; k < slices && !ChErrorsPending(); ++k) {
    const char* name = pie->sliceLabels ? ChGetText(chart, CH_CLASS_AXIS_LABEL, s, k + 1) : nullptr;
    // A total of 0 would be divided by below. start is not advanced, so a hidden slice leaves no
    // gap.
    if (hidden[k] || pie->total <= 0) {
      // Empty labels keep the labels of the later slices in step.
      if (pie->sliceLabels) sliceLabels.Add("", 0, pie->cx, pie->cy);
      if (pie->valueLabels) valueLabels.Add("", 0, pie->cx, pie->cy);
      if (pie->percentLabels) percentLabels.Add("", 0, pie->cx, pie->cy);
      continue;
    }
    const double v = pie->values[k];
    const double sweep = v / pie->total * kTwoPi;
    // start can run past a full turn, while the side tests below need an angle within one: start
    // 270 with sweep 180 gives 360, taken as 0.
    const double mid = std::fmod(start + sweep / 2, kTwoPi);
    int ox = 0, oy = 0;
    if (pie->exploded[k]) {
      // Moves the slice out along its middle by the quarter radius that the layout allowed for.
      ox = static_cast<int>(R * 0.25 * std::cos(mid));
      oy = static_cast<int>(R * 0.25 * std::sin(mid));
    }
    if (anyLabels) {
      char value[64] = "", percent[64] = "";
      int16_t wName = 0, wValue = 0, wPercent = 0, lh = 0;
      const std::string nameText = name ? name : "";
      if (pie->sliceLabels) ChMeasureString(chart, nameText.c_str(), &wName, &lh, &sliceLabels.style);
      if (pie->valueLabels) {
        ChValueToText(v, &valueFormat, value, sizeof value);
        ChMeasureString(chart, value, &wValue, &lh, &valueLabels.style);
      }
      if (pie->percentLabels) {
        // The share is passed as a fraction: 10 of 40 goes in as 0.25, and turning it into text is
        // left to the number format.
        ChValueToText(v / pie->total, &percentFormat, percent, sizeof percent);
        ChMeasureString(chart, percent, &wPercent, &lh, &percentLabels.style);
      }
      // The anchor lies on an ellipse outside the pie, further out by the margin and the largest
      // label.
      int x = pie->cx + static_cast<int>((B + R + u) * std::cos(mid)) + ox;
      int y = pie->cy + static_cast<int>((B + pie->ry + u) * std::sin(mid)) + oy;
      // In the lower half the wall is in the way, so the labels move down by its depth.
      if (mid > kPi) y -= pie->depth;
      if (ChAngleOnLeft(mid)) {
        // The labels end at the anchor.
        x += u / 2;
        // The texts are placed left to right, so their widths are taken off beforehand. With x
        // 1200 after the shift, gap 20, a name 300 wide and a value 200 wide, the name starts at
        // 660 and the value at 980, ending one gap short of 1200.
        if (pie->sliceLabels) x -= wName + gap;
        if (pie->valueLabels) x -= wValue + gap;
        if (pie->percentLabels) x -= wPercent + gap;
      } else {
        x -= u / 2;
      }
      if (pie->sliceLabels) {
        sliceLabels.Add(nameText, wName, I16(x), I16(y));
        x += wName + gap;
      }
      if (pie->valueLabels) {
        valueLabels.Add(value, wValue, I16(x), I16(y));
        x += wValue + gap;
      }
      if (pie->percentLabels) percentLabels.Add(percent, wPercent, I16(x), I16(y));
    }
    ChDrawStyle top{}, side{};
    ChSliceStyle(chart, colours, k + 1, &top, 0);
    ChSliceStyle(chart, colours, k + 1, &side, 1);
    // Includes the shift of a pulled-out slice, which its labels received through ox and oy as
    // well.
    const POINT centre{I16(pie->cx + ox), I16(pie->cy + oy)};
    ChEmitPieSlice(chart, centre, pie->rx, pie->ry, start, sweep, pie->depth, &top, &side, group);
    start += sweep;
  }
  // The lists are complete once the loop ends. Kinds that were switched off have empty lists and
  // make no object.
  ChEmitPieSliceLabels(pie, &sliceLabels);
  ChEmitPieValueLabels(pie, &valueLabels);
  ChEmitPiePercentLabels(pie, &percentLabels);
  ChEmitPieTitle(pie);
}

OogsObject* ChEmitPieTitle(ChPieRec* pie) {
  ChLayoutRoot* root = pie->root;
  ChartRecord* chart = root->chart;
  OogsObject* group = root->plot ? root->plot->plotGroup : nullptr;
  const int s = pie->series;
  const int n = pie->titleLines;
  if (n <= 0) return nullptr;
  ChTextStyle style{};
  ChGetTextStyle(&style, chart, CH_CLASS_LEGEND, 1, 0, root->textScale);
  std::vector<std::string> lines;
  std::vector<int16_t> widths;
  uint32_t bytes = 0;
  for (int k = 1; k <= n; ++k) {
    const char* t = ChGetText(chart, CH_CLASS_LEGEND, s, k);
    // An absent text becomes a blank line, keeping the number of lines and widths equal to n.
    lines.emplace_back(t ? t : "");
    int16_t w = 0, lh = 0;
    ChMeasureString(chart, lines.back().c_str(), &w, &lh, &style);
    widths.push_back(w);
    bytes += static_cast<uint32_t>(lines.back().size() + 1);
  }
  OogsObject* series = ChLabelSeriesNew(chart, &style, kCentreMiddle, static_cast<uint16_t>(n),
                                        static_cast<uint16_t>(std::min<uint32_t>(bytes, 0xFFF0)), SERIES_AXIS_Y);
  if (series == nullptr) return nullptr;
  for (const std::string& line : lines) ChLabelAdd(series, line.c_str());
  // Centred on the pie, the first line half a line and half a spacing under
  // the title's top.
  const int pitch = pie->titleLineHeight + pie->titleSpacing;
  // With title top 1500, line height 200 and spacing 50, the first line is centred at 1375. The
  // pitch is 250, so the last of three lines lies at 875.
  const int16_t first = I16(pie->titleTop - pie->titleLineHeight / 2 - pie->titleSpacing / 2);
  const int16_t last = I16(first - (n - 1) * pitch);
  // One x serves every line because they are all centred on the pie. No steps are passed either:
  // the lines are evenly spaced between first and last.
  const int16_t cross = pie->cx, height = style.size;
  const ChLabelArrays a{&first, &last, nullptr, &cross, &height, widths.data(), nullptr};
  if (!ChLabelSetArrays(series, group ? group : chart->group, &a)) return nullptr;
  // Tagged as the series' legend text, the class the title's lines are read from.
  ChTagText(series, CH_CLASS_LEGEND, s, CH_ITEM_ALL);
  ChHandlePoints(series, n, nullptr);
  return series;
}

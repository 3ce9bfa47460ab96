// Data table layout: the texts of keys, headings, cells and totals gathered and
// measured, row heights and column widths, the fit to the table's area, and the
// label series the table's drawing places.
#include "chart/draw/chtable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/utils.h"
#include "chart/draw/chemit.h"
#include "chart/draw/chstyle.h"
#include "chart/model/chattr.h"
#include "chart/model/chdb.h"
#include "graphics/oogs.h"

namespace {

// Works out the geometry of a data table in two measuring passes over one set of gathered texts.
// ChLayoutTable reads the options first, since which series are shown, which hold numbers and
// whether totals exist steer the later steps. The texts are measured at the chart's scale, turned
// into natural sizes, fitted to the area and placed. They are then measured again at the scale the
// fit gave, so that the widths left for the drawing match its letters. A hidden series keeps its
// index throughout and gets a row or column of size zero. ChTableLayout carries the results, and
// ChTableLayoutFree undoes a layout that fails halfway.
int T(double v) { return static_cast<int>(v); }
// Saturates instead of wrapping, so an oversized coordinate such as 40000 becomes 32767 and not a
// negative number.
int16_t S16(long v) { return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767)); }

// Every text of the table, gathered once and measured at each text scale.
struct Texts {
  std::string title;    // X-axis title (under a graph)
  std::string caption;  // totals caption
  std::string legend[26][2];
  std::vector<std::string> points;  // X labels
  std::vector<std::string> cells[26];
  std::vector<std::string> totals;  // per column
  std::string unit[26];
};

// The cell style is kept per series, while the legend style is read from series 1 and shared by
// the others.
struct Styles {
  ChTextStyle title{}, legend{}, points{}, caption{}, cells[26]{};
};

int Clamp100(int v) { return std::clamp(v, 1, 100); }

// Gives an empty string, not null, when the title is switched off or has no text, so callers can
// test its first character directly.
const char* XTitle(ChartRecord* chart) {
  if (!ChGetFlag(chart, CH_CLASS_AXIS_TITLE, 1, 0)) return "";
  const char* t = ChGetText(chart, CH_CLASS_AXIS_TITLE, 1, 1);
  return t ? t : "";
}

// Adds to shownSeries and mostLegendLines rather than setting them, so it must run once per
// layout. It also has to come before Alloc and GatherTexts, which depend on the flags set here.
void Options(ChTableLayout* t, ChartRecord* chart) {
  for (int i = 1; i <= t->seriesCount; ++i) {
    const int k = i - 1;
    t->pointsPerSeries[k] = S16(ChItemCount(chart, 0, i));
    t->legendLines[k] = S16(ChLegendLineCount(chart, i));
    // A series without data has no row or column of its own.
    t->shown[k] = S16(ChGetFlag(chart, 0, i, 0) && t->pointsPerSeries[k] > 0);
    t->numeric[k] = S16(ChSeriesKind(chart, i) != 6);
    // The attribute is rotated by one: 0 gives mode 1, 1 gives mode 2 and 2 gives mode 0, which
    // leaves the unit in the cells.
    t->unitMode[k] = S16((ChGetTextAttr(chart, 0, i, CH_TA_ROWS) + 1) % 3);
    // The remainder of a negative number is negative in C++: an attribute of -2 would give -1
    // here.
    if (t->unitMode[k] < 0) t->unitMode[k] = 0;
    if (t->shown[k]) {
      ++t->shownSeries;
      t->mostLegendLines = std::max(t->mostLegendLines, t->legendLines[k]);
    }
  }
  t->fixedSize = S16(ChGetOption(chart, 0, 0, 14) != 0);
  t->heightPercent = S16(Clamp100(ChGetOption(chart, 0, 0, 13)));
  t->widthPercent = S16(Clamp100(ChGetOption(chart, 0, 0, 12)));
  t->equalColumns = S16(ChGetOption(chart, 0, 0, 18) != 0);
  t->totals = S16(ChGetOption(chart, 0, 0, 19) != 0);
  t->keyRuleFull = S16(ChGetOption(chart, 0, 0, 15));
  t->headingBoxed = S16(ChGetOption(chart, 0, 0, 16));
  // Under a graph these options are overruled, because the columns have to line up with the plot:
  // equal widths over the full area.
  if (t->underGraph) {
    t->equalColumns = t->fixedSize = 1;
    t->heightPercent = t->widthPercent = 100;
  }
}

// The one block of width and position arrays.
bool Alloc(ChTableLayout* t, ChartRecord* chart) {
  // Widened to 32 bits before multiplying, since series times points can exceed a 16-bit count.
  const uint32_t points = static_cast<uint32_t>(t->pointCount), series = static_cast<uint32_t>(t->seriesCount);
  t->columns = S16(t->seriesAsColumns ? series : points);
  t->rows = S16(t->seriesAsColumns ? points : series);
  // One entry more than there are rows and columns: the extra row holds the totals, and the extra
  // column position holds the right edge of the last column.
  const uint32_t columns = static_cast<uint32_t>(t->columns) + 1, rows = static_cast<uint32_t>(t->rows) + 1;
  // Counted in 16-bit entries. For 2 series as columns and 3 points this is 3 + 6 + 4 + 3 * 3 = 22
  // entries, or 44 bytes. The pointers below must carve up the block with the same terms, or the
  // last array runs past its end.
  const uint32_t count = points + series * points + rows + 3 * columns;
  if (count * 2 > MM_MAX_ALLOC) return false;
  t->sizes = static_cast<int16_t*>(ChLayoutAlloc(chart, count * 2));
  if (t->sizes == nullptr) return false;
  int16_t* p = t->sizes;
  t->pointWidths = p, p += points;
  t->cellWidths = p, p += series * points;
  t->rowPositions = p, p += rows;
  t->columnWidths = p, p += columns;
  t->columnPositions = p, p += columns;
  t->totalWidths = p;
  return true;
}

// Fills the texts without regard to scale, so one call serves both measuring passes. The shared
// buffer is overwritten by each read, which is why every text is copied into its string at once.
void GatherTexts(ChTableLayout* t, ChartRecord* chart, Texts* out) {
  char buffer[128];
  if (t->underGraph) out->title = XTitle(chart);
  if (t->totals) out->caption = ChCopyText(chart, CH_CLASS_AXIS_LABEL, 1, 0, buffer, sizeof buffer);
  for (int i = 1; i <= t->seriesCount; ++i) {
    // The texts of a hidden series stay empty and its cell list has no entries, so later loops
    // must skip it before indexing its cells.
    if (!t->shown[i - 1]) continue;
    for (int line = 0; line < 2; ++line)
      out->legend[i - 1][line] = ChCopyText(chart, CH_CLASS_LEGEND, i, line + 1, buffer, sizeof buffer);
  }
  out->points.resize(static_cast<size_t>(t->pointCount));
  for (int j = 1; j <= t->pointCount; ++j)
    out->points[static_cast<size_t>(j - 1)] = ChCopyText(chart, CH_CLASS_AXIS_LABEL, 1, j, buffer, sizeof buffer);
  // Cells, their sums per column and each series' unit cell.
  std::vector<double> sums(static_cast<size_t>(t->columns), 0.0);
  // Tells a column whose numbers add up to zero, which shows a total, from one without numbers,
  // whose total stays blank.
  std::vector<char> summed(static_cast<size_t>(t->columns), 0);
  for (int i = 1; i <= t->seriesCount; ++i) {
    const int k = i - 1;
    if (!t->shown[k]) continue;
    auto& cells = out->cells[k];
    cells.assign(static_cast<size_t>(t->pointCount), std::string());
    ChNumFormat format{};
    ChGetNumFormat(chart, &format, 0, i, 0);
    // The unit is taken out of the format before any value is written with it, so the cells below
    // hold bare numbers and the unit appears once.
    if (t->numeric[k] && t->unitMode[k] != 0) {
      char unit[sizeof format.text];
      t->unitFirst[k] = S16(ChTakeSuffix(&format, unit, sizeof unit));
      out->unit[k] = unit;
    }
    // The series' values in one read: items 1 to its count.
    std::vector<double> values(static_cast<size_t>(t->pointCount) + 1, CH_MISSING);
    // A series may be shorter than the table. With 3 values and 5 points, items 4 and 5 keep
    // CH_MISSING and become blank cells.
    const int have = std::min<int>(t->pointCount, ChItemCount(chart, 0, i));
    // Values are stored from index 1 to match the item numbers. A failed read blanks the whole
    // series instead of showing a partly filled list.
    if (t->numeric[k] && have > 0 &&
        !ChDbGetDoubles(chart->database, ChValueAddress(0, i, 1).set, values.data() + 1, 1, have))
      std::fill(values.begin(), values.end(), CH_MISSING);
    for (int j = 1; j <= t->pointCount; ++j) {
      std::string& cell = cells[static_cast<size_t>(j - 1)];
      if (!t->numeric[k]) {
        cell = ChCopyText(chart, 0, i, j, buffer, sizeof buffer);
        continue;
      }
      const double v = values[static_cast<size_t>(j)];
      // Skipped before the sum as well as the text, since a single NaN or infinity would spoil the
      // total of its column.
      if (v == CH_MISSING || !std::isfinite(v)) continue;
      cell = ChValueToText(v, &format, buffer, sizeof buffer);
      // Point 3 of series 2 counts towards column 1 when series are columns, and towards column 2
      // under a graph. Totals therefore add up one series' points in the first case and one
      // category across the series in the second.
      const size_t column = static_cast<size_t>(t->seriesAsColumns ? k : j - 1);
      sums[column] += v;
      summed[column] = 1;
    }
  }
  if (!t->totals) return;
  out->totals.assign(static_cast<size_t>(t->columns), std::string());
  for (int c = 0; c < t->columns; ++c) {
    if (!summed[static_cast<size_t>(c)]) continue;
    ChNumFormat format{};
    // A format fetched anew, not the one whose unit text was removed for the cells. Under a graph
    // a total mixes several series and takes the format of series 1.
    ChGetNumFormat(chart, &format, 0, t->seriesAsColumns ? c + 1 : 1, 0);
    out->totals[static_cast<size_t>(c)] = ChValueToText(sums[static_cast<size_t>(c)], &format, buffer, sizeof buffer);
  }
  t->totalsCount = t->columns;
}

void GetStyles(ChTableLayout* t, ChartRecord* chart, double scale, Styles* s) {
  ChGetTextStyle(&s->title, chart, CH_CLASS_AXIS_TITLE, 1, 0, scale);
  ChGetTextStyle(&s->legend, chart, CH_CLASS_LEGEND, 1, 0, scale);
  ChGetTextStyle(&s->points, chart, CH_CLASS_AXIS_LABEL, 1, 0, scale);
  // The caption stands in the key column, so it takes the style of the keys there: the X labels
  // when series are columns, the legend texts otherwise.
  s->caption = t->seriesAsColumns ? s->points : s->legend;
  for (int i = 1; i <= t->seriesCount; ++i)
    ChGetTextStyle(&s->cells[i - 1], chart, 0, t->seriesAsColumns ? i : 1, 0, scale);
}

// Width and line height of one text; an empty text is 0 wide but has the
// style's line height.
int16_t Measure(ChartRecord* chart, const std::string& text, const ChTextStyle* style, int16_t* lineHeight) {
  int16_t w = 0, h = 0;
  if (!text.empty()) ChMeasureString(chart, text.c_str(), &w, &h, style);
  // Keeps a row from collapsing when its texts are blank.
  if (h == 0) h = static_cast<int16_t>(ChTextStyleHeight(chart, style));
  // Only ever raises the line height, so one variable collects the tallest of many texts. The
  // caller has to zero it first.
  if (lineHeight) *lineHeight = std::max(*lineHeight, h);
  return w;
}

// Measures every text in the styles into the table's width arrays and line heights.
void MeasureAll(ChTableLayout* t, ChartRecord* chart, const Texts& x, const Styles& s) {
  // Runs once per pass, so heights must restart at zero. Otherwise the larger ones of the first
  // pass would survive a shrinking fit.
  t->titleWidth = t->titleHeight = 0;
  if (!x.title.empty()) t->titleWidth = Measure(chart, x.title, &s.title, &t->titleHeight);
  t->keyLineHeight = t->cellLineHeight = t->pointLineHeight = 0;
  for (int k = 0; k < t->seriesCount; ++k) {
    if (!t->shown[k]) continue;
    for (int line = 0; line < 2; ++line)
      t->legendWidths[k][line] = Measure(chart, x.legend[k][line], &s.legend, &t->keyLineHeight);
    for (int j = 0; j < t->pointCount; ++j)
      t->cellWidths[k * t->pointCount + j] =
          Measure(chart, x.cells[k][static_cast<size_t>(j)], &s.cells[k], &t->cellLineHeight);
    t->unitWidths[k][0] = t->unitWidths[k][1] = 0;
    if (!x.unit[k].empty()) t->unitWidths[k][0] = Measure(chart, x.unit[k], &s.cells[k], &t->unitWidths[k][1]);
  }
  for (int j = 0; j < t->pointCount; ++j)
    t->pointWidths[j] = Measure(chart, x.points[static_cast<size_t>(j)], &s.points, &t->pointLineHeight);
  t->totalsCaptionWidth = 0;
  if (t->totals) {
    // The caption shares a column with the row keys, so its height counts towards theirs.
    t->totalsCaptionWidth = Measure(chart, x.caption, &s.caption, t->seriesAsColumns ? &t->pointLineHeight : &t->keyLineHeight);
    for (int c = 0; c < t->columns; ++c) {
      const int series = t->seriesAsColumns ? c : 0;
      t->totalWidths[c] = Measure(chart, x.totals[static_cast<size_t>(c)], &s.cells[series], &t->cellLineHeight);
    }
  }
  t->headingLineHeight = t->seriesAsColumns ? t->keyLineHeight : std::max(t->pointLineHeight, t->titleHeight);
}

// The natural geometry, before any fit: heading height, row heights, key and
// column widths; and the natural width and height of the whole table.
struct Natural {
  int heading = 0, row = 0, key = 0, mx = 0, my = 0;
  std::vector<int> columns, rows;
  int width = 0, height = 0;
};

// Works in unscaled units and changes nothing in the layout; Fit and Place apply the scales later.
// The keys, headings and cells must have been measured before.
Natural Sizes(const ChTableLayout* t) {
  Natural n;
  // Margins are 40 percent of the cell line height, rounded down: a height of 12 gives 4.
  n.mx = n.my = T(0.4 * t->cellLineHeight);
  int widest = 0;
  if (t->seriesAsColumns) {
    const int lines = t->mostLegendLines;
    const int hm = T(0.4 * t->headingLineHeight);
    // One gap above, one below and one between two lines. With a line height of 10 the gap is 4,
    // so one line needs 18, two need 32, and no lines leave no heading band.
    n.heading = t->headingLineHeight * lines + hm * (lines == 0 ? 0 : lines == 1 ? 2 : 3);
    n.row = std::max(t->pointLineHeight, t->cellLineHeight) + 2 * n.my;
    for (int j = 0; j < t->pointCount; ++j) widest = std::max<int>(widest, t->pointWidths[j]);
    n.key = std::max<int>(widest, t->totalsCaptionWidth) + 2 * n.mx;
  } else {
    const int hm = T(0.4 * t->headingLineHeight);
    n.heading = t->headingLineHeight + 2 * hm;
    n.row = std::max({t->cellLineHeight, t->keyLineHeight, t->titleHeight}) + 2 * n.my;
    // A row key: the legend lines side by side, the key sample (four margins and
    // one margin before it) and the series' unit cell.
    for (int k = 0; k < t->seriesCount; ++k) {
      if (!t->shown[k]) continue;
      int w = t->legendWidths[k][0];
      if (t->legendWidths[k][1]) w += n.mx + t->legendWidths[k][1];
      w += 5 * n.mx;
      if (t->unitWidths[k][0]) w += n.mx + t->unitWidths[k][0];
      widest = std::max(widest, w);
    }
    n.key = std::max<int>({widest, t->titleWidth, t->totalsCaptionWidth}) + 2 * n.mx;
  }
  n.columns.assign(static_cast<size_t>(t->columns), 0);
  int widestColumn = 0;
  for (int c = 0; c < t->columns; ++c) {
    int w = 0;
    if (t->seriesAsColumns) {
      // Leaves the width at zero without even margins, so a hidden series takes no room.
      if (!t->shown[c]) continue;
      // The two heading lines are stacked, so the wider one decides instead of their sum.
      w = std::max(t->legendWidths[c][0], t->legendWidths[c][1]);
      for (int j = 0; j < t->pointCount; ++j) w = std::max<int>(w, t->cellWidths[c * t->pointCount + j]);
      if (t->unitWidths[c][0]) w += n.mx + t->unitWidths[c][0];
    } else {
      w = t->pointWidths[c];
      for (int k = 0; k < t->seriesCount; ++k)
        if (t->shown[k]) w = std::max<int>(w, t->cellWidths[k * t->pointCount + c]);
    }
    if (t->totals) w = std::max<int>(w, t->totalWidths[c]);
    n.columns[static_cast<size_t>(c)] = w + 2 * n.mx;
    widestColumn = std::max(widestColumn, w + 2 * n.mx);
  }
  // Hidden columns are left out here, or they would be widened from zero to a visible gap.
  if (t->equalColumns)
    for (int c = 0; c < t->columns; ++c)
      if (!t->seriesAsColumns || t->shown[c]) n.columns[static_cast<size_t>(c)] = widestColumn;
  n.rows.assign(static_cast<size_t>(t->rows) + 1, 0);
  for (int r = 0; r < t->rows; ++r)
    if (t->seriesAsColumns || t->shown[r]) n.rows[static_cast<size_t>(r)] = n.row;
  // The totals row sits after the data rows and stays zero high when there are no totals.
  if (t->totals) n.rows[static_cast<size_t>(t->rows)] = n.row;
  n.width = n.key;
  for (int w : n.columns) n.width += w;
  n.height = n.heading;
  for (int h : n.rows) n.height += h;
  return n;
}

// The table's size in its area, its place and the scales of its geometry.
void Fit(ChTableLayout* t, const Natural& n) {
  // A fixed size may stretch the table as well as shrink it: 80 percent of an area 500 wide gives
  // 400, whatever the natural width.
  int tw = n.width, th = n.height;
  if (t->fixedSize) {
    tw = T(t->widthPercent * t->w * 0.01);
    th = T(t->heightPercent * t->h * 0.01);
  } else {
    // A table larger than its area is shrunk to it rather than spilling out of the chart.
    tw = std::min<int>(tw, t->w);
    th = std::min<int>(th, t->h);
  }
  // Centres the table across the area. This line and the next need the area's own size, so they
  // must come before w and h are overwritten.
  t->x = S16(t->x + (t->w - tw) / 2);
  // All the spare height goes below the table, so its top stays at the area's top. An area 100
  // high with a table of 60 raises the bottom edge by 40.
  t->bottom = S16(t->bottom + (t->h - th));
  t->w = S16(tw);
  t->h = S16(th);
  // An empty side keeps its scale.
  t->xScale = n.width > 0 ? static_cast<double>(tw) / n.width : 1.0;
  t->yScale = n.height > 0 ? static_cast<double>(th) / n.height : 1.0;
  // The smaller scale keeps the letters within both directions. A natural 400 by 200 fitted to 300
  // by 180 gives 0.75 and 0.9, so texts use 0.75.
  t->textScale = std::min(t->xScale, t->yScale);
}

void Place(ChTableLayout* t, const Natural& n) {
  const double xs = t->xScale, ys = t->yScale;
  const int top = t->bottom + t->h;
  // Distances are summed unscaled and scaled at each edge, so rounding does not build up. Three
  // columns of 25 at scale 0.5 end at 12, 25 and 37 from the key, while adding rounded widths
  // would end at 36.
  int across = n.key;
  for (int c = 0; c < t->columns; ++c) {
    t->columnPositions[c] = S16(t->x + T(xs * across));
    t->columnWidths[c] = S16(T(xs * n.columns[static_cast<size_t>(c)]));
    across += n.columns[static_cast<size_t>(c)];
  }
  t->columnPositions[t->columns] = S16(t->x + T(xs * across));
  int down = n.heading;
  for (int r = 0; r <= t->rows; ++r) {
    // The height is added before the position is stored, because rowPositions holds bottom edges
    // and y grows upwards. A hidden row adds nothing and shares the edge of the row before it.
    down += n.rows[static_cast<size_t>(r)];
    t->rowPositions[r] = S16(top - T(ys * down));
  }
  t->keyWidth = S16(T(xs * n.key));
  t->headingHeight = S16(T(ys * n.heading));
  t->rowHeight = S16(T(ys * n.row));
  t->marginX = S16(T(xs * n.mx));
  t->marginY = S16(T(ys * n.my));
}

// A filled label series of the texts, or null when there is nothing to show.
bool Labels(ChartRecord* chart, OogsObject** out, const std::vector<const std::string*>& texts,
            const ChTextStyle* style, uint8_t justification) {
  *out = nullptr;
  // Success with a null series means that the texts are blank; false means a real failure. If one
  // text is filled, the blank ones are added too, so that a label's index still equals its point
  // or column.
  bool any = false;
  uint32_t bytes = 0;
  for (const std::string* s : texts) {
    any = any || !s->empty();
    bytes += static_cast<uint32_t>(s->size() + 1);
  }
  if (!any) return true;
  // The size is passed on in 16 bits. Each text takes at least its terminator, so this limit also
  // keeps the number of texts within 16 bits.
  if (bytes > 0xFFF0) return false;
  *out = ChLabelSeriesNew(chart, style, justification, static_cast<uint16_t>(texts.size()), static_cast<uint16_t>(bytes));
  if (*out == nullptr) return false;
  // A series that fails here stays in the caller's slot, and ChTableLayoutFree deletes it from
  // there.
  for (const std::string* s : texts)
    if (!ChLabelAdd(*out, s->c_str())) return false;
  return true;
}

bool MakeLabels(ChTableLayout* t, ChartRecord* chart, const Texts& x, const Styles& s) {
  constexpr uint8_t kLeft = 11, kCentre = 15, kRight = 7;
  if (!Labels(chart, &t->titleLabels, {&x.title}, &s.title, kCentre)) return false;
  if (t->totals && !Labels(chart, &t->totalsCaptionLabels, {&x.caption}, &s.caption, kLeft)) return false;
  std::vector<const std::string*> texts;
  for (const std::string& p : x.points) texts.push_back(&p);
  if (!Labels(chart, &t->pointLabels, texts, &s.points, t->seriesAsColumns ? kLeft : kCentre)) return false;
  for (int k = 0; k < t->seriesCount; ++k) {
    if (!t->shown[k]) continue;
    texts.clear();
    // At least one text is offered even without legend lines; if it is blank, Labels makes no
    // series.
    for (int line = 0; line < std::max<int>(1, t->legendLines[k]); ++line) texts.push_back(&x.legend[k][line]);
    if (!Labels(chart, &t->legendLabels[k], texts, &s.legend, t->seriesAsColumns ? kCentre : kLeft)) return false;
    texts.clear();
    for (const std::string& c : x.cells[k]) texts.push_back(&c);
    uint8_t justification = kRight;
    if (!t->numeric[k]) {
      const int align = ChGetTextAttr(chart, 0, k + 1, CH_TA_ALIGN);
      // CellAlign in the drawing maps the same values to anchors: 0 left, 2 right, anything else
      // centred. The two must agree, or texts would be set off from their anchor.
      justification = align == 0 ? kLeft : align == 2 ? kRight : kCentre;
    }
    if (!Labels(chart, &t->cellLabels[k], texts, &s.cells[k], justification)) return false;
    // The drawing anchors a leading unit at its left edge and a trailing one at its right edge,
    // which this justification has to match.
    if (!Labels(chart, &t->unitLabels[k], {&x.unit[k]}, &s.cells[k], t->unitFirst[k] ? kLeft : kRight)) return false;
  }
  if (t->totals) {
    texts.clear();
    for (const std::string& c : x.totals) texts.push_back(&c);
    if (!Labels(chart, &t->totalLabels, texts, &s.cells[0], kRight)) return false;
  }
  return true;
}

}  // namespace

// Gives null for a missing area or when a step fails, with what was built so far released.
// Otherwise the caller owns the layout and ends it with ChTableLayoutFree.
ChTableLayout* ChLayoutTable(ChLayoutRoot* root, ChPlotArea* area, int underGraph) {
  ChartRecord* chart = root->chart;
  if (area == nullptr) return nullptr;
  auto* t = static_cast<ChTableLayout*>(ChLayoutAlloc(chart, sizeof(ChTableLayout)));
  if (t == nullptr) return nullptr;
  t->root = root;
  t->underGraph = S16(underGraph != 0);
  t->seriesAsColumns = S16(!underGraph);
  t->x = area->x;
  // The area's y is its top edge and y grows upwards: a top of 900 and a height of 300 put the
  // bottom at 600.
  t->bottom = S16(area->y - area->h);
  t->w = area->w;
  t->h = area->h;
  t->seriesCount = S16(std::clamp<int>(root->seriesCount, 1, CH_MAX_SERIES));
  // At least one point, so the table has a row or column to lay out even for an empty chart.
  t->pointCount = S16(std::max<int>(1, root->pointCount));
  t->xScale = t->yScale = t->textScale = 1.0;
  Options(t, chart);
  if (!Alloc(t, chart)) {
    ChTableLayoutFree(chart, t);
    return nullptr;
  }
  Texts texts;
  GatherTexts(t, chart, &texts);
  Styles styles;
  GetStyles(t, chart, root->textScale, &styles);
  MeasureAll(t, chart, texts, styles);
  const Natural natural = Sizes(t);
  Fit(t, natural);
  Place(t, natural);
  // The texts again at the table's own text scale, and their label series.
  GetStyles(t, chart, root->textScale * t->textScale, &styles);
  MeasureAll(t, chart, texts, styles);
  if (!MakeLabels(t, chart, texts, styles)) {
    ChTableLayoutFree(chart, t);
    return nullptr;
  }
  return t;
}

void ChTableLayoutFree(ChartRecord* chart, ChTableLayout* t) {
  if (t == nullptr) return;
  if (!t->labelsTaken) {
    // Take empties a slot when it hands the series to the chart, so after a drawing that stopped
    // halfway only the series not yet handed over are deleted here.
    std::vector<OogsObject*> series = {t->titleLabels, t->pointLabels, t->totalLabels, t->totalsCaptionLabels};
    for (int k = 0; k < 26; ++k) series.insert(series.end(), {t->legendLabels[k], t->cellLabels[k], t->unitLabels[k]});
    for (OogsObject* o : series)
      if (o) OogsDeleteObject(o);
  }
  // Released before the layout, which holds the pointer to it. The width and position arrays lie
  // inside this block and must not be released separately.
  ChLayoutRelease(chart, t->sizes);
  ChLayoutRelease(chart, t);
}

void ChTableSpan(const ChTableLayout* t, int16_t* first, int16_t* last) {
  *first = *last = 0;
  bool found = false;
  for (int c = 0; c < t->columns; ++c) {
    // Hidden series have zero width and would otherwise give a false first or last centre. If no
    // column has a width, both results stay 0.
    if (t->columnWidths[c] <= 0) continue;
    const int16_t centre = S16(t->columnPositions[c] + t->columnWidths[c] / 2);
    // Columns 40 wide at 100 and 180 give 120 and 200. With a single visible column the two are
    // equal.
    if (!found) *first = centre;
    *last = centre;
    found = true;
  }
}

// Reads the chart directly, so it can be asked before a table layout exists.
int ChTableNeedsKey(ChLayoutRoot* root) {
  ChartRecord* chart = root->chart;
  for (int i = 1; i <= std::min<int>(root->seriesCount, CH_MAX_SERIES); ++i)
    if (ChGetFlag(chart, 0, i, 0) && ChLegendLineCount(chart, i) > 0) {
      const char* a = ChGetText(chart, CH_CLASS_LEGEND, i, 1);
      const char* b = ChGetText(chart, CH_CLASS_LEGEND, i, 2);
      if ((a && a[0]) || (b && b[0])) return 1;
    }
  return XTitle(chart)[0] != 0;
}

// Counts in the formatted text and not in the value, so trailing zeros matter: 1.250 counts as 3
// digits. Missing values and texts without a separator do not contribute.
int ChDecimalsWidth(ChartRecord* chart, int series) {
  ChNumFormat format{};
  ChGetNumFormat(chart, &format, 0, series, 0);
  const char sep = static_cast<char>(format.decimalSeparator);
  int most = 0;
  char buffer[64];
  for (int j = 1; j <= ChItemCount(chart, 0, series); ++j) {
    double v = CH_MISSING;
    if (!ChGetValue(chart, 0, series, j, &v) || v == CH_MISSING || !std::isfinite(v)) continue;
    const char* text = ChValueToText(v, &format, buffer, sizeof buffer);
    const char* point = std::strchr(text, sep);
    if (point == nullptr) continue;
    int digits = 0;
    // Counts to the end of the text and passes over other characters, so 12.50% gives 2.
    for (const char* c = point + 1; *c; ++c) digits += std::isdigit(static_cast<unsigned char>(*c)) != 0;
    most = std::max(most, digits);
  }
  return most;
}

int ChTakeSuffix(ChNumFormat* format, char* buffer, int size) {
  // Copied before the format's text is cleared. With a size of zero or less the buffer is left
  // alone, but the format still loses its text.
  if (size > 0) StrCopyN(buffer, format->text, size - 1);
  format->text[0] = 0;
  return format->textFirst != 0;
}

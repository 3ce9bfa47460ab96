// Charts to interchange structures and back: chart attributes become colour
// numbers, 4-bit line style codes and code page 850 texts, and a structure
// read from a stream is applied to a chart that was just made. The chart's
// own series and box colours are not carried: series take the colour cycle.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/codepage.h"
#include "app/utils.h"
#include "chart/draw/chxfer.h"
#include "chart/model/chart.h"
#include "chart/model/chattr.h"
#include "graphics/sysutils.h"

namespace {

// Carries a chart into an interchange structure and back through two short-lived classes that walk
// the same numbered steps. FromChart reads chart attributes and allocates the values and labels,
// which then belong to the structure; fields it does not write keep what they held before. ToChart
// replays a structure onto a chart and must set the chart type first, because its series step
// reads the type back to choose between bar, line and area styles. Series and items count from 1
// in the chart and from 0 in the structure, so most indexes shift by one.
constexpr uint16_t kPaletteOffset = 18;  // the palette's 256 colours follow 18 entries
constexpr int kPaletteSize = 256;

// Translates a text between code pages, cut to `size` - 1 bytes.
std::string Translate(uint16_t from, uint16_t to, const char* text, size_t size) {
  // A size of 0 has to stop here, or size - 1 below would wrap round to a huge limit.
  if (text == nullptr || size == 0) return {};
  std::vector<char> out(std::strlen(text) * 2 + 2);
  const XlateTable* table = nullptr;
  size_t n = 0;
  std::string r;
  // When no table is found or the translation fails, the text goes through unchanged rather than
  // being lost.
  if (XlateFindTable(from, to, &table) && table && XlateString(table, text, out.data(), out.size(), &n))
    r = out.data();
  else
    r = text;
  // Cut after translating, so the limit counts bytes of the target page: a size of 51 keeps 50.
  if (r.size() > size - 1) r.resize(size - 1);
  return r;
}
std::string To850(const char* text, size_t size) { return Translate(CP_ANSI1, CP_850, text, size); }
std::string From850(const char* text, size_t size) { return Translate(CP_850, CP_ANSI1, text, size); }

void CopyField(char* field, size_t size, const std::string& s) {
  // Leaves room for the terminator, so size must be at least 1.
  const size_t n = std::min(s.size(), size - 1);
  std::memcpy(field, s.data(), n);
  field[n] = 0;
}

// The lines of a text, split at CR and LF (a CR LF pair is one break).
std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> out;
  std::string line;
  // True while a line has been begun but not ended. "a\r\nb" gives two lines, "a\r\n" only one, a
  // lone "\n" one empty line, and an empty text none.
  bool any = false;
  for (const char* p = text; *p; ++p) {
    any = true;
    if (*p == '\r' || *p == '\n') {
      out.push_back(line);
      line.clear();
      if (*p == '\r' && p[1] == '\n') ++p;
      any = false;
    } else {
      line += *p;
    }
  }
  if (any) out.push_back(line);
  return out;
}

// Chart widths start at 0 and interchange widths at 1: 0 becomes 1, 2 becomes 3, and anything
// wider also becomes 3, so it returns from WidthToChart as 2.
int WidthToXfer(int chartWidth) {
  const int w = chartWidth + 1;
  return w > 3 ? 3 : w < 1 ? 1 : w;
}
// Both 255, the thinnest line, and 0 become chart width 0.
int WidthToChart(int w) { return w == 255 || w == 0 ? 0 : w - 1; }

// Tests the exponent bits alone, so infinities and every NaN count as missing, not just the mark
// that MissingMark makes.
bool Missing(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  return ((bits >> 52) & 0x7FF) == 0x7FF;
}
// All bits set is a NaN, which equals nothing, itself included; look for it with Missing and not
// with a comparison.
double MissingMark() {
  const uint64_t bits = ~uint64_t{0};
  double v = 0;
  std::memcpy(&v, &bits, 8);
  return v;
}

class FromChart {
 public:
  FromChart(ChartRecord* c, ChartXfer* x) : c(c), x(x) {}
  void Run();

 private:
  void Box(ChXferBox* b, int k, int s) {
    b->pen.color = -1;
    b->fill.color = -2;
    b->fill.pattern = static_cast<uint8_t>(ChGetPattern(c, k, s, -1, 3));
    b->pen.style = static_cast<uint8_t>(ChGetLineStyle(c, k, s, -1) & 0x0F);
    b->pen.width = static_cast<uint8_t>(WidthToXfer(ChGetLineWidth(c, k, s, -1)));
    // Item 5 has no flag 2 carried in either direction; ToChart::Box leaves it out as well.
    b->extra = s == 5 ? 0 : (ChGetFlag(c, k, s, 2) ? 2 : 0);
  }
  void TextStyle(ChXferTextStyle* t, int k, int s) {
    t->styleBits = static_cast<uint8_t>(ChGetTextAttr(c, k, s, CH_TA_STYLE));
    t->textColor = -1;
    t->spare = -1;
  }
  // A text style with the plain box of labels and titles.
  void PlainTextStyle(ChXferTextStyle* t, int k, int s, bool widthOne) {
    TextStyle(t, k, s);
    // Pattern 15 and line style 8 mean no fill and no line, so the box is invisible.
    t->fill.pattern = 15;
    t->pen.color = t->fill.color = -2;
    t->pen.style = 8;
    if (widthOne) t->pen.width = 1;
  }
  // Reads item 0, the heading block as a whole, so both headings receive the same box; the text
  // style of each line is read separately.
  void HeadingBox(ChXferTextStyle* t) {
    const int a = ChGetTextAttr(c, 2, 0, CH_TA_ALIGN);
    if (a == 1) t->align |= 1;
    if (a == 2) t->align |= 2;
    t->pen.color = t->fill.color = -2;
    t->fill.pattern = static_cast<uint8_t>(ChGetPattern(c, 2, 0, -1, 3));
    t->pen.style = static_cast<uint8_t>(ChGetLineStyle(c, 2, 0, -1) & 0x0F);
    t->pen.width = static_cast<uint8_t>(WidthToXfer(ChGetLineWidth(c, 2, 0, -1)));
    if (ChGetFlag(c, 2, 0, 2)) t->flags |= 2;
  }
  uint16_t Format(int k, int s) {
    return ChXferFormatCode(ChGetTextAttr(c, k, s, CH_TA_FORMAT), ChGetTextAttr(c, k, s, CH_TA_DECIMALS));
  }
  void Series(int s);

  ChartRecord* c;
  ChartXfer* x;
};

void FromChart::Series(int s) {
  ChXferSeries& b = x->series[s - 1];
  b.number = static_cast<uint16_t>(s - 1);
  b.inUse = 1;
  // Value labels are read from item 0, not from the series, so every block gets the same mode.
  // ToChart relies on this and looks only at the first used block.
  b.labelMode = ChGetFlag(c, 7, 0, 0) ? 2 : 3;
  if (b.labelMode == 2) {
    b.valueFormat = Format(7, 0);
    TextStyle(&b.valueLabelStyle, 7, 0);
  }
  // The cap also keeps the 16-bit allocation sizes in range: 4000 points need 32000 bytes of
  // values.
  const int points = std::min(ChItemCount(c, 0, s), CH_XFER_MAX_POINTS);
  if (points > 0) {
    b.values = static_cast<double*>(MMTempAlloc(static_cast<uint16_t>(points * 8), 0));
    b.aux = static_cast<uint32_t*>(MMTempAlloc(static_cast<uint16_t>(points * 4), 1));
    // If either allocation fails, both arrays are released together and the series stays in use
    // with its texts and styles.
    if (b.values == nullptr || b.aux == nullptr) {
      // The series goes without values.
      ChXferFreeSeriesArrays(&b);
    } else {
      std::memset(b.aux, 0, points * 4u);
      b.pointCount = static_cast<uint16_t>(points);
      for (int k = 1; k <= points; ++k) {
        double v = CH_MISSING;
        const double* got = ChGetValue(c, 0, s, k, &v);
        // No value, or one at or below CH_MISSING, becomes the mark, so real values have to lie
        // above that constant.
        b.values[k - 1] = got == nullptr || *got <= CH_MISSING ? MissingMark() : *got;
      }
    }
  }
  // Each line is translated on its own: the line break is no character of either page.
  std::string legend;
  if (const char* t = ChGetText(c, 4, s, 1)) legend = To850(t, sizeof b.legend);
  if (const char* t = ChGetText(c, 4, s, 2)) legend += "\r\n" + To850(t, sizeof b.legend);
  CopyField(b.legend, sizeof b.legend, legend);
  b.axis = ChGetOption(c, 0, s, 2) ? 2 : 1;
  const int16_t colour = static_cast<int16_t>(ChXferCycleColor(s));
  const uint8_t style = static_cast<uint8_t>(ChGetLineStyle(c, 0, s, -1) & 0x0F);
  const uint8_t width = static_cast<uint8_t>(WidthToXfer(ChGetLineWidth(c, 0, s, -1)));
  const uint8_t pattern = static_cast<uint8_t>(ChGetPattern(c, 0, s, -1, 0));
  // One set of series attributes goes into the area, marker and bar blocks, because the reader
  // picks a block by chart type and series kind. The bar block takes only colour and pattern; its
  // pen style and width stay as they were.
  b.areaStyle.pen.color = b.areaStyle.fill.color = colour;
  b.areaStyle.fill.pattern = pattern;
  b.areaStyle.pen.style = style;
  b.areaStyle.pen.width = width;
  b.markerStyle.pen.color = colour;
  b.markerStyle.pen.style = style;
  b.markerStyle.pen.width = width;
  const int marker = ChGetMarker(c, 0, s, -1);
  // No marker is stored as 4, so markerShown is what tells it from a real marker 4.
  b.markerStyle.marker = static_cast<uint8_t>(marker ? marker : 4);
  b.markerStyle.markerShown = marker ? 1 : 0;
  b.barStyle.pen.color = b.barStyle.fill.color = colour;
  b.barStyle.fill.pattern = pattern;
}

void FromChart::Run() {
  const int type = ChGetType(c);
  // 1. Kind, orientation and the series in use.
  x->chartKind = type == 6 || type == 13 ? 5 : type == 7 ? 4 : type == 8 ? 7 : type == 12 ? 6 : 1;
  // Types 3 and 4 are the stacked ones, and 2 and 4 the horizontal ones. Type 4 therefore leaves
  // as barMode 3 with orientation 1, which ToChart::Type reads as CH_TYPE_HSTACKED_BAR.
  x->barMode = type == 3 || type == 4 ? 3 : 1;
  const int n = std::min(ChCountSeries(c), CH_XFER_SERIES);
  for (int i = 1; i <= n; ++i) {
    // Types 1 to 4 are all bars and type 9 all areas; in type 10 each series has its own option to
    // be a bar or a line.
    int kind = type >= 1 && type <= 4 ? 2 : type == 9 ? 3 : 1;
    if (type == 10) kind = ChGetOption(c, 0, i, 0) == 1 ? 2 : 1;
    x->series[i - 1].kind = static_cast<uint16_t>(kind);
  }
  x->plot.orientation = type == 2 || type == 4 ? 1 : 2;
  // Provisional: ChXferUsedSeries works the range out again after the blocks are marked in use.
  x->lastUsed = static_cast<int16_t>(n - 1);
  x->firstUsed = 0;
  x->subKind = x->chartKind == 4 ? 4 : x->chartKind == 5 ? 3 : x->chartKind == 6 ? 2 : 1;

  // 2. Headings.
  x->heading1.present = x->heading2.present = 0;
  if (ChGetFlag(c, 2, 0, 0)) {
    if (const char* t = ChGetText(c, 2, 1, -1)) {
      CopyField(x->heading1.text, CH_XFER_TEXT_SIZE, To850(t, CH_XFER_TEXT_SIZE));
      x->heading1.present = 1;
    }
    if (const char* t = ChGetText(c, 2, 2, -1)) {
      std::string h = To850(t, CH_XFER_TEXT_SIZE);
      if (const char* t3 = ChGetText(c, 2, 3, -1)) h += "\r\n" + To850(t3, CH_XFER_TEXT_SIZE);
      CopyField(x->heading2.text, CH_XFER_TEXT_SIZE, h);
      x->heading2.present = 1;
    }
  }
  HeadingBox(&x->heading1.style);
  HeadingBox(&x->heading2.style);
  TextStyle(&x->heading1.style, 2, 1);
  TextStyle(&x->heading2.style, 2, 2);

  // 3. Series.
  for (int s = 1; s <= n; ++s) Series(s);
  ChXferUsedSeries(x);

  // 4. X labels.
  const int labels = std::min(ChItemCount(c, 6, 1), CH_XFER_MAX_POINTS);
  if (labels > 0) {
    x->xLabels = static_cast<char**>(MMTempAlloc(static_cast<uint16_t>(labels * sizeof(char*)), 1));
    if (x->xLabels) {
      // Cleared first, so entries after a failed copy are null and not stray pointers.
      std::memset(x->xLabels, 0, labels * sizeof(char*));
      x->xLabelsPresent = 1;
      for (int i = 1; i <= labels; ++i) {
        const char* t = ChGetText(c, 6, 1, i);
        // A label without text becomes an owned empty string, so that later labels keep their
        // numbers.
        const std::string s = To850(t ? t : "", CH_XFER_TEXT_SIZE);
        char* copy = ChXferCopyText(s.data(), s.size());
        if (copy == nullptr) break;  // the labels end here
        x->xLabels[i - 1] = copy;
        // The count rises only once the text is stored, so it never covers an entry that failed.
        x->xLabelCount = static_cast<uint16_t>(i);
      }
    }
  }
  // The third limit of the X axis holds the label step, not a scale value. Option 1 stands for an
  // automatic step, stored as not set.
  ChXferLimit& step = x->axes[0].limits[2];
  if (ChGetOption(c, 6, 1, 1)) {
    step.set = 0;
  } else {
    step.set = 1;
    step.value = ChGetOption(c, 6, 1, 0);
  }
  x->plot.xLabelStep = ChGetOption(c, 6, 1, 2) == 1 ? 2 : 1;

  // 5. Legend.
  const int position = ChGetOption(c, 4, 0, 6);
  // The chart counts positions from 0 in another order: 0, 1, 2 and 3 become 1, 2, 4 and 3.
  // ToChart::Run holds the inverse and must change along with this.
  x->legend.position = position == 0 ? 1 : position == 2 ? 4 : position == 3 ? 3 : 2;
  x->legend.plain = ChGetOption(c, 4, 0, 7) ? 0 : 1;
  x->legend.shown = ChGetFlag(c, 4, 0, 0) ? 1 : 0;
  Box(&x->legend.box, 4, 0);
  PlainTextStyle(&x->legend.textStyle, 4, 0, false);

  // 6. Plot and 7. background.
  const int frame = ChGetOption(c, 9, 0, 1);
  // Amounts to the option plus 1 for 0 to 4; other options become 4.
  x->plot.frameKind = frame == 0 ? 1 : frame == 1 ? 2 : frame == 2 ? 3 : frame == 4 ? 5 : 4;
  Box(&x->plot.plotArea, 9, 5);
  x->plot.titleOption = ChGetOption(c, 5, 0, 1) ? 1 : 2;
  x->plot.yOption = static_cast<uint16_t>(ChGetOption(c, 1, 2, 10) + 1);
  Box(&x->background, 9, 4);

  for (int a = 1; a <= 3; ++a) {
    ChXferAxis& ax = x->axes[a - 1];
    // 8. Grid.
    x->plot.gridKind = ChGetLineStyle(c, 8, a, 0) == 1 ? 2 : 1;
    x->plot.axisPen.color = -1;
    x->plot.gridOn[a - 1] = ChGetFlag(c, 8, a, 2) ? 1 : 0;
    // 9. Scale type.
    const int scale = ChGetOption(c, 1, a, 0);
    ax.scaleType = scale == 1 ? 1 : scale == 2 ? 2 : 3;
    // 10. Scale values and labels.
    for (int k = 0; k < (a == 1 ? 2 : 4); ++k) {
      double v = 0;
      const double* got = ChGetValue(c, 1, a, k, &v);
      ax.limits[k].value = got ? *got : 0.0;
      // Options 4 to 7 mean automatic, the opposite of set: option 4 on leaves limit 0 not set.
      ax.limits[k].set = ChGetOption(c, 1, a, 4 + k) ? 0 : 1;
    }
    PlainTextStyle(&ax.labelStyle, 6, a, false);
    ax.labelFormat = Format(6, a);
    // 11. Ticks.
    const int tick = ChGetOption(c, 8, a, 0);
    // 5 stands for no ticks at all. With ticks on, option 0 becomes 2, option 2 becomes 4 and the
    // others 3.
    ax.tickKind = ChGetFlag(c, 8, a, 0) ? (tick == 0 ? 2 : tick == 2 ? 4 : 3) : 5;
    ax.tickKindCopy = ax.tickKind;
    ax.tickPen.width = static_cast<uint8_t>(WidthToXfer(ChGetLineWidth(c, 8, a, 0)));
    ax.tickPen.style = static_cast<uint8_t>(ChGetLineStyle(c, 8, a, 0) & 0x0F);
    ax.tickPen.color = -1;
    // 12. Axis titles.
    ChXferAxisTitle& t = x->axisTitles[a - 1];
    const char* title = ChGetText(c, 5, a, 1);
    // A missing title is translated to an empty text; shown records that there was none.
    CopyField(t.t.text, CH_XFER_TEXT_SIZE, To850(title, CH_XFER_TEXT_SIZE));
    PlainTextStyle(&t.t.style, 5, a, true);
    t.shown = title ? 1 : 0;
    t.option8 = static_cast<uint16_t>(ChGetOption(c, 1, a, 8));
    t.option2 = ChGetOption(c, 1, a, 2) ? 1 : 0;
  }

  // 13. Pie and value labels.
  x->pie.valueLabels = ChGetFlag(c, 7, 1, 0) ? 1 : 0;
  x->pie.valueMode = ChGetFlag(c, 7, 1, 1) ? 2 : 0;
  // Item 1 of class 6 also supplies the label style of the first axis, so both fields hold the
  // same style bits.
  TextStyle(&x->pie.labelStyle, 6, 1);
  x->pie.valueFormat = Format(7, 1);
}

// ---- Structure to chart ---------------------------------------------------------------------------

class ToChart {
 public:
  ToChart(ChartRecord* c, const ChartXfer* x) : c(c), x(x) {}
  void Run();

 private:
  int Colour(int number) const { return ChXferChartColor(c, number); }
  void Box(const ChXferBox& b, int k, int s) {
    ChSetColor(c, k, s, -1, 1, Colour(b.fill.color));
    ChSetColor(c, k, s, -1, 2, Colour(b.pen.color));
    ChSetPattern(c, k, s, -1, 3, b.fill.pattern);
    ChSetLineStyle(c, k, s, -1, ChXferLineStyleMap(b.pen.style));
    ChSetLineWidth(c, k, s, -1, WidthToChart(b.pen.width));
    if (s != 5) ChSetFlag(c, k, s, 2, b.extra == 2);
  }
  void TextStyle(const ChXferTextStyle& t, int k, int s) {
    ChSetTextAttr(c, k, s, CH_TA_STYLE, t.styleBits);
    ChSetColor(c, k, s, -1, CH_VAR_TEXT, Colour(t.textColor));
  }
  void HeadingBox(const ChXferTextStyle& t) {
    // Only the low three bits are the justification: 0x12 gives 2, while 3 or more falls back to
    // 0.
    const int a = t.align & 7;
    ChSetTextAttr(c, 2, 0, CH_TA_ALIGN, a == 1 || a == 2 ? a : 0);
    ChSetColor(c, 2, 0, -1, 1, Colour(t.fill.color));
    ChSetColor(c, 2, 0, -1, 2, Colour(t.pen.color));
    ChSetPattern(c, 2, 0, -1, 3, t.fill.pattern);
    ChSetLineStyle(c, 2, 0, -1, ChXferLineStyleMap(t.pen.style));
    ChSetLineWidth(c, 2, 0, -1, WidthToChart(t.pen.width));
    ChSetFlag(c, 2, 0, 2, (t.flags & 2) != 0);
  }
  void Format(uint16_t code, int k, int s) {
    int kind = 0, decimals = 0;
    ChXferFormatFromCode(code, &kind, &decimals);
    ChSetTextAttr(c, k, s, CH_TA_FORMAT, kind);
    ChSetTextAttr(c, k, s, CH_TA_DECIMALS, decimals);
  }
  int Type() const;
  void Series();

  ChartRecord* c;
  const ChartXfer* x;
};

// Only chart kind 1 depends on the series. Areas alone or lines alone keep their own type, bars
// alone go by orientation and barMode, and any mixture becomes CH_TYPE_BAR_LINE, as does a
// structure with no series in use. Bars with orientation 2 and barMode 3, for example, give
// CH_TYPE_STACKED_BAR.
int ToChart::Type() const {
  switch (x->chartKind) {
    case 4: return CH_TYPE_XY;
    case 5: return CH_TYPE_SINGLE_PIE;
    case 6: return CH_TYPE_3D_BAR;
    case 7: return CH_TYPE_HLCO;
    case 1: break;
    default: return CH_TYPE_LINE;
  }
  bool bars = false, lines = false, areas = false;
  for (int d = x->firstUsed; d <= x->lastUsed && d < CH_XFER_SERIES; ++d) {
    if (!x->series[d].inUse) continue;
    const int k = x->series[d].kind;
    if (k == 2) bars = true;
    else if (k == 3) areas = true;
    else lines = true;
  }
  if (areas && !bars && !lines) return CH_TYPE_AREA;
  if (lines && !bars && !areas) return CH_TYPE_LINE;
  if (!bars || lines || areas) return CH_TYPE_BAR_LINE;
  const bool horizontal = x->plot.orientation == 1, stacked = x->barMode == 3;
  if (horizontal) return stacked ? CH_TYPE_HSTACKED_BAR : CH_TYPE_HBAR;
  return stacked ? CH_TYPE_STACKED_BAR : CH_TYPE_BAR;
}

void ToChart::Series() {
  // Read back from the chart, so Run has to set the type before it calls this.
  const int type = ChGetType(c);
  ChSetOption(c, 0, 0, 11, 0);
  // False for the empty range that ChXferUsedSeries leaves, where firstUsed is 23 and would index
  // past the last block.
  const bool any = x->lastUsed >= 0 && x->firstUsed < CH_XFER_SERIES;
  const ChXferSeries* first = any ? &x->series[x->firstUsed] : nullptr;
  const bool valueLabels = first && first->labelMode == 2;
  ChSetFlag(c, 7, 0, 0, valueLabels);
  if (valueLabels) {
    Format(first->valueFormat, 7, 0);
    TextStyle(first->valueLabelStyle, 7, 0);
  }
  int axis = -1;
  bool mixed = false;
  for (int d = std::min<int>(x->lastUsed, CH_XFER_SERIES - 1); any && d >= x->firstUsed; --d) {
    const ChXferSeries& b = x->series[d];
    if (!b.inUse) continue;
    const int s = d + 1;
    // Points marked missing are passed over and leave a gap at their number; the points after them
    // do not move up.
    for (int k = 1; b.values && k <= b.pointCount; ++k)
      if (!Missing(b.values[k - 1])) ChSetValue(c, 0, s, k, b.values[k - 1]);
    const std::vector<std::string> lines = Lines(b.legend);
    for (size_t l = 0; l < lines.size() && l < 2; ++l)
      ChSetText(From850(lines[l].c_str(), 51).c_str(), c, 4, s, static_cast<int>(l + 1));
    // Must be set before the style branch below, which reads it back on bar and line charts to
    // tell the two kinds apart.
    ChSetOption(c, 0, s, 0, b.kind == 2 ? 1 : 2);
    ChSetOption(c, 0, s, 2, b.axis == 1 ? 0 : 1);
    ChSetFlag(c, 0, s, 0, 1);
    const bool barLine = type == CH_TYPE_BAR_LINE;
    // Bars, and chart types without a branch of their own, take the bar block; on a bar and line
    // chart this holds only for the series whose option is 1. Its other series and line charts use
    // the marker block, and area charts the area block.
    if ((type != CH_TYPE_LINE && type != CH_TYPE_AREA && !barLine) || (barLine && ChGetOption(c, 0, s, 0) == 1)) {
      ChSetColor(c, 0, s, -1, CH_VAR_FACE, Colour(b.barStyle.fill.color));
      ChSetPattern(c, 0, s, -1, CH_VAR_FACE, b.barStyle.fill.pattern);
      // Goes to item 27, not to the series, so each pass replaces the one before. As the loop runs
      // downwards, the lowest series taking this branch decides.
      ChSetLineStyle(c, 0, 27, -1, ChXferLineStyleMap(b.barStyle.pen.style));
    } else if (type == CH_TYPE_LINE || barLine) {
      ChSetColor(c, 0, s, -1, CH_VAR_EDGE, Colour(b.markerStyle.pen.color));
      ChSetLineStyle(c, 0, s, -1, ChXferLineStyleMap(b.markerStyle.pen.style));
      ChSetLineWidth(c, 0, s, -1, WidthToChart(b.markerStyle.pen.width));
      // Tests markerShown first, since the stored 4 may stand for no marker.
      ChSetMarker(c, 0, s, -1, b.markerStyle.markerShown ? b.markerStyle.marker : 0);
    } else {
      ChSetColor(c, 0, s, -1, CH_VAR_FACE, Colour(b.areaStyle.fill.color));
      ChSetColor(c, 0, s, -1, CH_VAR_EDGE, Colour(b.areaStyle.pen.color));
      ChSetPattern(c, 0, s, -1, CH_VAR_FACE, b.areaStyle.fill.pattern);
      ChSetLineStyle(c, 0, s, -1, ChXferLineStyleMap(b.areaStyle.pen.style));
      ChSetLineWidth(c, 0, s, -1, WidthToChart(b.areaStyle.pen.width));
      ChSetOption(c, 0, 0, 2, 1);
    }
    // Comparing neighbours is enough, as any two different axes imply a change somewhere along the
    // way. The starting -1 keeps the first series visited from counting as a change.
    if (axis >= 0 && axis != b.axis) mixed = true;
    axis = b.axis;
  }
  ChSetOption(c, 1, 2, 11, mixed ? 1 : 0);
}

void ToChart::Run() {
  // 1. Type.
  ChSetType(c, Type());

  // 2. Headings: up to three lines from heading 1, then heading 2.
  std::vector<std::string> lines;
  int fromFirst = 0;
  if (x->heading1.present) {
    for (const std::string& l : Lines(x->heading1.text)) lines.push_back(l);
    fromFirst = static_cast<int>(std::min<size_t>(lines.size(), 3));
  }
  if (x->heading2.present)
    for (const std::string& l : Lines(x->heading2.text)) lines.push_back(l);
  const int count = static_cast<int>(std::min<size_t>(lines.size(), 3));
  for (int k = 1; k <= count; ++k) ChSetText(From850(lines[k - 1].c_str(), 51).c_str(), c, 2, k, -1);
  // The block has a single box, so heading 1 supplies it whenever it gave a line; if it is absent
  // or empty, heading 2 does.
  HeadingBox(fromFirst > 0 ? x->heading1.style : x->heading2.style);
  for (int k = 1; k <= count; ++k) TextStyle(k <= fromFirst ? x->heading1.style : x->heading2.style, 2, k);

  // 3. Series.
  Series();

  // 4. X labels.
  if (x->xLabelsPresent) {
    // Null entries are skipped but keep their number, so label 3 stays at item 3 when label 2 is
    // missing.
    for (int i = 1; x->xLabels && i <= x->xLabelCount; ++i)
      if (const char* t = x->xLabels[i - 1]) ChSetText(From850(t, 51).c_str(), c, 6, 1, i);
    int step = 1;
    const ChXferLimit& l = x->axes[0].limits[2];
    if (l.set) {
      ChSetOption(c, 6, 1, 1, 0);
      const double v = l.value;
      // The range is tested before the cast, because converting a double too big for an int is
      // undefined. A NaN fails both tests and gives 1; 2.9 is cut to 2.
      step = v >= -32768 && v <= 32767 ? static_cast<int>(v) : 1;
    }
    ChSetOption(c, 6, 1, 0, step);
    ChSetOption(c, 6, 1, 2, x->plot.xLabelStep == 2 ? 1 : 0);
  }

  // 5. Legend.
  const int p = x->legend.position;
  // Inverse of the mapping in FromChart::Run: 1, 2, 3 and 4 become 0, 1, 3 and 2, and unknown
  // positions fall to 1.
  ChSetOption(c, 4, 0, 6, p == 1 ? 0 : p == 3 ? 3 : p == 4 ? 2 : 1);
  ChSetOption(c, 4, 0, 7, x->legend.plain ? 0 : 1);
  ChSetFlag(c, 4, 0, 0, x->legend.shown != 0);
  Box(x->legend.box, 4, 0);
  TextStyle(x->legend.textStyle, 4, 0);

  // 6. Plot.
  const int f = x->plot.frameKind;
  ChSetOption(c, 9, 0, 1, f == 1 ? 0 : f == 2 ? 1 : f == 3 ? 2 : f == 4 ? 3 : 4);
  Box(x->plot.plotArea, 9, 5);
  ChSetOption(c, 5, 0, 1, x->plot.titleOption == 2 ? 0 : 1);
  // Values outside 1 to 3 leave the chart's own setting in place.
  if (x->plot.yOption >= 1 && x->plot.yOption <= 3) ChSetOption(c, 1, 2, 10, x->plot.yOption - 1);

  // 7. Background.
  const ChXferBox& bg = x->background;
  Box(bg, 9, 4);
  // The high four bits are carried data, so they are masked off before the test for no line.
  const bool line = (bg.pen.style & 0x0F) != 8;
  // The background shows when it has a fill or a line; pattern 15 with line style 8 switches it
  // off.
  ChSetFlag(c, 9, 4, 0, bg.fill.pattern != 15 || line);
  // Has to come after Box, which has just set this flag from extra.
  ChSetFlag(c, 9, 4, 2, 0);
  if (line) {
    // Whatever visible line the structure names, it is drawn here with style 7, width 0 and colour
    // -1, replacing what Box applied.
    ChSetLineStyle(c, 9, 4, -1, 7);
    ChSetLineWidth(c, 9, 4, -1, 0);
    ChSetColor(c, 9, 4, -1, 2, Colour(-1));
  }

  for (int b = 1; b <= 3; ++b) {
    const ChXferAxis& ax = x->axes[b - 1];
    // 8. Grid.
    const int g = x->plot.gridOn[b - 1];
    const int style = x->plot.gridKind == 2 ? 2 : 7;
    // Grid kind 3 takes colour 14, dark yellow in the colour table, and the other kinds black;
    // both are then matched to the palette.
    const int colour = x->plot.gridKind == 3 ? Colour(14) : Colour(-1);
    for (int item = 0; item <= 1; ++item) {
      ChSetLineStyle(c, 8, b, item, style);
      ChSetLineWidth(c, 8, b, item, 0);
      ChSetColor(c, 8, b, item, 0, colour);
    }
    ChSetFlag(c, 8, b, 2, g != 0);
    ChSetFlag(c, 8, b, 3, 0);
    // 9. Scale type.
    ChSetOption(c, 1, b, 0, ax.scaleType == 2 ? 2 : ax.scaleType == 3 ? 0 : 1);
    // 10. Scale values and labels.
    for (int k = 0; k < (b == 1 ? 2 : 4); ++k) {
      ChSetOption(c, 1, b, 4 + k, ax.limits[k].set ? 0 : 1);
      ChSetValue(c, 1, b, k, ax.limits[k].value);
    }
    TextStyle(ax.labelStyle, 6, b);
    Format(ax.labelFormat, 6, b);
    // 11. Ticks.
    ChSetOption(c, 8, b, 0, ax.tickKind == 2 ? 0 : ax.tickKind == 4 ? 2 : 1);
    const bool ticks = ax.tickKind != 5;
    ChSetFlag(c, 8, b, 0, ticks);
    // On the X axis this flag also needs a fixed label step: with an automatic one it is off even
    // when ticks are on.
    ChSetFlag(c, 8, b, 1, b == 1 && x->axes[0].limits[2].set == 0 ? 0 : ticks);
    // Ticks and grid write to the same two line items, so the tick pen applies only without a
    // grid; otherwise it would replace the grid's width and colour.
    if (g == 0) {
      for (int item = 0; item <= 1; ++item) {
        ChSetLineWidth(c, 8, b, item, WidthToChart(ax.tickPen.width));
        ChSetColor(c, 8, b, item, 0, Colour(ax.tickPen.color));
      }
    }
    // 12. Axis titles.
    const ChXferAxisTitle& t = x->axisTitles[b - 1];
    const std::vector<std::string> title = Lines(t.t.text);
    // Only the first line of a title is used, up to 50 bytes.
    if (!title.empty()) ChSetText(From850(title[0].c_str(), 51).c_str(), c, 5, b, 1);
    TextStyle(t.t.style, 5, b);
    ChSetOption(c, 1, b, 8, t.option8);
    ChSetOption(c, 1, b, 2, t.option2 == 1 ? 1 : 0);
  }

  // 13. Pie and value labels.
  ChSetFlag(c, 7, 1, 0, x->pie.valueLabels != 0);
  ChSetFlag(c, 7, 1, 1, x->pie.valueMode == 2);
  // Writes the item that step 10 filled for the first axis, so the pie's label style is the one
  // that stays.
  TextStyle(x->pie.labelStyle, 6, 1);
  Format(x->pie.valueFormat, 7, 1);
  // Counts the points of series 1 in the chart itself, so this must follow Series, which stores
  // them.
  const int slices = std::min(ChItemCount(c, 0, 1), CH_XFER_SLICES);
  for (int i = 1; i <= slices; ++i) ChSetSliceFlag(c, 0, 1, i, 0, x->slices[i - 1].exploded != 0);
}

}  // namespace

int ChXferChartColor(const ChartRecord* chart, int number) {
  const COLORREF rgb = ChXferColorRGB(number);
  const COLORREF* table = chart && chart->context ? chart->context->paletteColours : nullptr;
  if (table == nullptr) return kPaletteOffset;
  // The search sees only the 256 palette colours, so its result is moved past the 18 leading
  // entries: a nearest index of 5 returns 23. A negative result, like a missing table above, gives
  // 18.
  const int32_t i =
      SysNearestColorIndex(reinterpret_cast<const uint32_t*>(table + kPaletteOffset), kPaletteSize, rgb);
  return (i < 0 ? 0 : i) + kPaletteOffset;
}

// Returns 0 in every case, null arguments included, so the result says nothing about failure.
// Series left without values for lack of memory show it by a null values pointer.
int ChXferFromChart(ChartRecord* chart, ChartXfer* xfer) {
  if (chart == nullptr || xfer == nullptr) return 0;
  FromChart(chart, xfer).Run();
  return 0;
}

void ChXferToChart(ChartRecord* chart, const ChartXfer* xfer) {
  if (chart == nullptr || xfer == nullptr) return;
  ToChart(chart, xfer).Run();
}

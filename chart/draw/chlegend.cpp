// Legend layout: the entries, their key geometry and the block's size, in one
// column beside the plot or in one or two rows above or below it.
#include <algorithm>
#include <vector>

#include "chart/draw/chblocks.h"
#include "chart/draw/chhlco.h"
#include "chart/draw/chstyle.h"
#include "chart/model/chattr.h"

namespace {

// One entry that shows text. An entry's place in the vector is its index into head.positions,
// whereas head.widths is indexed by label or series slot, so skipped entries leave gaps only in
// the widths.
struct Entry {
  int series;  // 1-26, or the slice for pies
  int lines;   // text lines shown
  int width;   // widest stored line
};

int Family(const ChLayoutRoot* root) { return static_cast<int>(root->flags & CHF_FAMILY); }

// The key block of an HLCO legend: a sample glyph with the texts that name its
// marks to its right, one above the other; no block when every text is empty.
void HlcoKeyLayout(ChLayoutRoot* root, ChLegendBlock* b, int lineHeight) {
  ChartRecord* chart = root->chart;
  const double scale = b->head.textScale;
  const int kind = ChHlcoKeyKind(chart);
  const int n = ChHlcoKeyTextCount(kind);
  b->keyStyle = static_cast<int16_t>(kind);
  int widest = 0;
  bool any = false;
  for (int k = 0; k < 4; ++k) b->keyTextWidths[k] = 0;
  // The count must stay within the four elements of keyTextWidths. An empty text is not measured
  // and keeps width 0, but still takes its line in the span below.
  for (int k = 0; k < n; ++k) {
    const char* text = ChHlcoKeyText(chart, kind, k);
    int16_t w = 0, h = 0;
    if (text[0]) ChMeasureString(chart, text, &w, &h, &b->head.style);
    b->keyTextWidths[k] = w;
    widest = std::max<int>(widest, w);
    any = any || text[0];
  }
  // Zeroed before the early return because ChLayoutLegend reads a key block width of 0 as "no
  // key", and because a second measuring pass must not keep old sizes.
  b->keySymbolWidth = b->keyTextSpan = b->keyBlockWidth = b->keyBlockHeight = 0;
  if (!any) return;
  b->keySymbolWidth = static_cast<int16_t>(static_cast<int>(500 * scale));
  // The distance from the first text line to the last: n - 1 steps of gap plus line. With 4 texts,
  // scale 1 and a line height of 300, that is (200 + 300) * 3 = 1500, and the block is 1800 high.
  b->keyTextSpan = static_cast<int16_t>((static_cast<int>(200 * scale) + lineHeight) * (n - 1));
  b->keyBlockWidth = static_cast<int16_t>(b->keySymbolWidth + root->gap + widest);
  b->keyBlockHeight = static_cast<int16_t>(b->keyTextSpan + lineHeight);
}

// Measures the entries in the legend's style and sizes the block; `entries` gets
// the entries that show text.
void Measure(ChLayoutRoot* root, ChLegendBlock* b, int beside, int outside, std::vector<Entry>* entries) {
  // Runs once at the root's text scale and perhaps again at a reduced one, so everything that
  // depends on the scale is derived anew here from head.textScale. It allocates no layout memory:
  // the width and position arrays must already be there, sized by ChLayoutLegend.
  ChartRecord* chart = root->chart;
  ChTextHead& head = b->head;
  const double scale = head.textScale;
  const bool pie = Family(root) == CH_FAMILY_PIE;
  ChGetTextStyle(&head.style, chart, CH_CLASS_LEGEND, 0, 0, scale);
  entries->clear();
  int16_t lh = 0;
  int widest = 0, textLines = 0, length = 0;
  if (pie) {
    // At least one label is considered even when the chart has a point count of zero, and never
    // more than the chart has label items.
    const int n = std::min<int>(ChItemCount(chart, CH_CLASS_AXIS_LABEL, 1), std::max<int>(1, root->pointCount));
    length = ChMeasureLabels(chart, CH_CLASS_AXIS_LABEL, 1, n, head.widths, &lh, &head.style, 1);
    for (int k = 0; k < n; ++k) {
      const char* t = ChGetText(chart, CH_CLASS_AXIS_LABEL, 1, k + 1);
      if (t && t[0]) entries->push_back({k + 1, 1, head.widths[k]});
    }
  } else {
    for (int s = 1; s <= CH_MAX_SERIES; ++s) {
      // Every series has a fixed run of storedLines widths, whether shown or not. With two stored
      // lines, series 3 starts at slot 4.
      const int slot = (s - 1) * b->storedLines;
      // During measuring, entryLines holds the stored line count from ChLayoutLegend; zero marks a
      // series that was left out or has no legend text.
      if (b->entryLines[s - 1] == 0) continue;
      int16_t h = 0;
      length += ChMeasureLabels(chart, CH_CLASS_LEGEND, s, b->storedLines, head.widths + slot, &h, &head.style, 1);
      // A series that reports no height must not wipe out the line height found for an earlier
      // one.
      if (h) lh = h;
      const char* first = ChGetText(chart, CH_CLASS_LEGEND, s, 1);
      const char* second = b->storedLines >= 2 ? ChGetText(chart, CH_CLASS_LEGEND, s, 2) : nullptr;
      const int lines = (first && first[0] ? 1 : 0) + (second && second[0] ? 1 : 0);
      if (lines == 0) continue;
      int w = 0;
      for (int k = 0; k < b->storedLines; ++k) w = std::max<int>(w, head.widths[slot + k]);
      entries->push_back({s, lines, w});
    }
  }
  for (const Entry& e : *entries) {
    widest = std::max(widest, e.width);
    textLines = std::max(textLines, e.lines);
  }
  if (lh == 0) lh = static_cast<int16_t>(ChTextStyleHeight(chart, &head.style));
  // The key layout needs the style and line height settled above, and its block size must be known
  // before the legend's total is computed.
  if (Family(root) == CH_FAMILY_HLCO) HlcoKeyLayout(root, b, lh);
  head.lineHeight = lh;
  head.textLength = static_cast<int16_t>(length);
  b->textLines = static_cast<int16_t>(std::max(1, textLines));
  b->textWidth = static_cast<int16_t>(widest);
  const int count = static_cast<int>(entries->size());
  b->entryCount = static_cast<int16_t>(count);
  const bool visible = ChGetBoxStyle(chart, &head.box, CH_CLASS_LEGEND, !outside) != 0;
  // The margin exists only with a visible box, at three quarters of a line: a line height of 400
  // gives 300.
  const int m = visible ? static_cast<int>(0.75 * lh) : 0;
  head.margin = static_cast<int16_t>(m);
  const double W = root->frameW, H = root->frameH;
  const bool lineKeys = b->lineKeys != 0;
  const int textHeight = textLines >= 2 ? static_cast<int>(lh * 2.8) : lh;
  b->textHeight = static_cast<int16_t>(textHeight);
  b->columnGap = static_cast<int16_t>(0.0225 * W * scale);
  if (lineKeys) {
    b->entryGap = static_cast<int16_t>(0.03 * H * scale);
    b->keyGap = static_cast<int16_t>(0.02 * H * scale);
    b->keyHeight = static_cast<int16_t>(0.02 * H * scale);
    b->keyWidth = static_cast<int16_t>(0.095 * W * scale);
    // With line keys the text is stacked with the key, not set beside it, so key height and gap
    // add to the entry's height while its width is the wider of the two. With H = 10000, scale 1
    // and a line height of 100, d is 400, giving 500 for one text line and 680 for two.
    const int d = static_cast<int>((static_cast<int>(0.02 * H) + 0.02 * H) * scale);
    b->entryHeight = static_cast<int16_t>(d + lh);
    b->entryHeight2 = static_cast<int16_t>(d + textHeight);
    b->entryWidth = b->entryWidth2 = static_cast<int16_t>(std::max<int>(b->keyWidth, widest));
  } else {
    double entryGap = 0.0275 * H * scale;
    // Beyond eight entries the gaps shrink so that together they take about the room of eight.
    // With H = 10000 and scale 1, the gap of 275 becomes 137 for 16 entries.
    if (beside && count > 8) entryGap = entryGap * 8 / count;
    b->entryGap = static_cast<int16_t>(entryGap);
    b->keyGap = static_cast<int16_t>(0.0175 * W * scale);
    // The square key follows the text height but stays between 4% and 50% of the frame height,
    // scaled. For H = 10000 and scale 1, a text height of 280 gives a key of 400.
    const int minKey = static_cast<int>(0.04 * H * scale), maxKey = static_cast<int>(0.5 * H * scale);
    int key = textHeight;
    if (minKey > key)
      key = minKey;
    else if (maxKey < key)
      key = maxKey;
    b->keyHeight = b->keyWidth = static_cast<int16_t>(key);
    // Uses the text height rather than the key, so text taller than the largest key still gets its
    // full height.
    b->entryHeight = b->entryHeight2 = static_cast<int16_t>(std::max(textHeight, minKey));
    b->entryWidth = b->entryWidth2 = static_cast<int16_t>(key + b->keyGap + widest);
  }
  int w = 0, h = 0;
  const int keyBlockW = b->keyBlockWidth, keyBlockH = b->keyBlockHeight;
  if (count == 0) {
    w = keyBlockW + 2 * m;
    h = keyBlockH + 2 * m;
    b->firstRow = 0;
  } else if (beside) {
    w = std::max<int>(b->entryWidth, keyBlockW) + 2 * m;
    if (lineKeys) {
      for (const Entry& e : *entries) h += b->entryGap + (e.lines >= 2 ? b->entryHeight2 : b->entryHeight);
      // The loop added a gap after every entry; the one after the last is taken back.
      h -= b->entryGap;
    } else {
      h = (b->entryHeight + b->entryGap) * count - b->entryGap;
    }
    h += keyBlockH + 2 * m;
    b->firstRow = static_cast<int16_t>(count);
    int y = -m - keyBlockH;  // the entries stand below the HLCO key
    // These positions are offsets from the block's top left corner, negative downward because y
    // points up. With margin 100, entry height 400 and gap 275, y runs -100, -775, -1450.
    for (int k = 0; k < count; ++k) {
      head.positions[2 * k] = static_cast<int16_t>(m);
      head.positions[2 * k + 1] = static_cast<int16_t>(y);
      y -= (lineKeys && (*entries)[static_cast<size_t>(k)].lines >= 2 ? b->entryHeight2 : b->entryHeight) + b->entryGap;
    }
  } else {
    const int prefix = lineKeys ? 0 : b->keyWidth + b->keyGap;
    auto entryWidth = [&](const Entry& e) { return lineKeys ? std::max<int>(e.width, b->keyWidth) : e.width; };
    // Width of a layout in `rows` rows: each column as wide as its widest entry.
    auto rowWidth = [&](int rows, std::vector<int>* columns) {
      // An odd count puts the extra entry in the first row: five entries split into 3 and 2, and
      // entry 3, counted from 0, shares a column with entry 0.
      const int first = rows == 1 ? count : (count + 1) / 2;
      columns->assign(static_cast<size_t>(first), 0);
      for (int k = 0; k < count; ++k) {
        int& c = (*columns)[static_cast<size_t>(k < first ? k : k - first)];
        c = std::max(c, entryWidth((*entries)[static_cast<size_t>(k)]));
      }
      int total = m;
      for (int c : *columns) total += prefix + c;
      // Only the left margin is included here; the right one is added when the block width is set.
      return total + (first - 1) * b->columnGap;
    };
    std::vector<int> columns;
    int row = rowWidth(1, &columns);
    int rows = 1;
    double available = outside ? W : 0.9 * (root->plot ? root->plot->w : W);
    // The shadow is computed from the finished block, whose size is not known yet, so room is set
    // aside from the frame's smaller side instead.
    if (head.box.shadow) available -= 0.1 * std::min(W, H);
    // The key block stands in the same row and counts against the room. Two rows are the most ever
    // used; a legend still too wide is left to the shrinking in ChLayoutLegend.
    if (row + keyBlockW > available && count > 1) {
      rows = 2;
      row = rowWidth(2, &columns);
    }
    b->firstRow = static_cast<int16_t>(rows == 1 ? count : (count + 1) / 2);
    auto rowHeight = [&](int from, int to) {
      bool two = false;
      for (int k = from; k < to; ++k) two = two || (*entries)[static_cast<size_t>(k)].lines >= 2;
      return lineKeys && two ? b->entryHeight2 : b->entryHeight;
    };
    h = rowHeight(0, b->firstRow);
    if (rows == 2) h += b->entryGap + rowHeight(b->firstRow, count);
    h = std::max(h, keyBlockH) + 2 * m;
    w = row + keyBlockW + m;
    // Each entry's offset from the one before it (to its centre for line keys).
    int previous = m;
    // Unlike the column layout, x here is a step from the previous entry and y is a row number, 0
    // or 1. With line keys, margin 100, column gap 200 and columns of 600 and 400, the steps are
    // 400 and 700, so the second centre lies at 1100: its column starts at 900 and is 400 wide.
    for (int k = 0; k < count; ++k) {
      const int column = k < b->firstRow ? k : k - b->firstRow;
      if (column == 0) previous = m;
      const int cw = columns[static_cast<size_t>(column)];
      const int offset = lineKeys ? prefix + cw / 2 : 0;
      head.positions[2 * k] = static_cast<int16_t>(previous + offset);
      head.positions[2 * k + 1] = static_cast<int16_t>(k < b->firstRow ? 0 : 1);
      previous = prefix + cw + b->columnGap - offset;
    }
  }
  head.shadow = 0;
  if (head.box.shadow) {
    // A tenth of the smaller side, added to both dimensions so that the size limits cover the
    // shadow too. A block of 4000 by 2000 grows by 200 each way.
    head.shadow = static_cast<int16_t>(0.1 * std::min(w, h));
    w += head.shadow;
    h += head.shadow;
  }
  head.w = static_cast<int16_t>(w);
  head.h = static_cast<int16_t>(h);
}

}  // namespace

// Returns a new block that the caller must hang in the tree or free. Null means either that
// nothing is to be shown or that an allocation failed; the two are not told apart.
ChLegendBlock* ChLayoutLegend(ChLayoutRoot* root, int beside, int outside) {
  ChartRecord* chart = root->chart;
  const int family = Family(root);
  const bool pie = family == CH_FAMILY_PIE;
  uint8_t lines[26] = {};
  int stored = 1;
  bool any = false;
  if (pie) {
    any = ChItemCount(chart, CH_CLASS_AXIS_LABEL, 1) > 0;
  } else {
    stored = 0;
    for (int s = 1; s <= CH_MAX_SERIES; ++s) {
      // The four price series of an HLCO chart are named by its key, not by entries.
      if (family == CH_FAMILY_HLCO && s <= 5) continue;
      // A series whose flag is off keeps a line count of 0, which makes Measure pass over it.
      if (!ChGetFlag(chart, 0, s, 0)) continue;
      const int n = ChItemCount(chart, CH_CLASS_LEGEND, s);
      lines[s - 1] = static_cast<uint8_t>(n);
      stored = std::max(stored, n);
      any = any || n > 0;
    }
    // An HLCO price series with a key text makes the legend even without entries.
    if (family == CH_FAMILY_HLCO)
      for (int s = 1; s <= 4; ++s) any = any || ChItemCount(chart, CH_CLASS_LEGEND, s) >= 2;
  }
  if (!any) return nullptr;
  auto* b = static_cast<ChLegendBlock*>(ChLayoutNew(chart, CH_LAY_LEGEND));
  if (b == nullptr) return nullptr;
  b->head.textScale = root->textScale;
  b->textClass = static_cast<int16_t>(pie ? CH_CLASS_AXIS_LABEL : CH_CLASS_LEGEND);
  // At least 1, since a legend with only an HLCO key may have no stored entry lines. A slot count
  // of zero would make ChBlockAllocLines succeed without giving any arrays.
  b->storedLines = static_cast<int16_t>(std::max(1, stored));
  std::copy(lines, lines + 26, b->entryLines);
  b->lineKeys = static_cast<int16_t>(family == CH_FAMILY_LINE || family == CH_FAMILY_HLCO || family == CH_FAMILY_BAR_LINE);
  b->beside = static_cast<int16_t>(beside != 0);
  b->outside = static_cast<int16_t>(outside != 0);
  // Slots are reserved for all series, not just the shown ones, because Measure finds a width by
  // series number.
  const int slots = pie ? std::max(1, std::min<int>(ChItemCount(chart, 6, 1), std::max<int>(1, root->pointCount)))
                        : CH_MAX_SERIES * b->storedLines;
  if (!ChBlockAllocLines(chart, &b->head, slots)) {
    ChLayoutFree(chart, b, CH_LAY_LEGEND);
    return nullptr;
  }
  std::vector<Entry> entries;
  Measure(root, b, beside, outside, &entries);
  // Items may exist with empty texts throughout; then there is neither an entry nor a key, and the
  // block is dropped.
  if (entries.empty() && b->keyBlockWidth == 0) {
    ChLayoutFree(chart, b, CH_LAY_LEGEND);
    return nullptr;
  }
  // Too big for its room: shrunk once in proportion.
  double limitW, limitH;
  // Outside the plot, a legend at the side may take half the frame width, and its height is what
  // the headings leave. Inside, it is held to 90% of the plot, and at the side also to half the
  // frame.
  if (outside) {
    limitW = beside ? root->frameW / 2.0 : root->frameW;
    limitH = root->frameH - (root->headings ? root->headings->head.h : 0);
  } else {
    const ChPlotArea* a = root->plot;
    limitW = 0.9 * (a ? a->w : root->frameW);
    if (beside) limitW = std::min(limitW, root->frameW / 2.0);
    limitH = 0.9 * (a ? a->h : root->frameH);
  }
  if (b->head.w > limitW || b->head.h > limitH) {
    // The tighter ratio decides. A block of 6000 by 2000 with limits 4500 and 4000 gives 0.75 and
    // 2, so the scale drops to 0.75. Only this block's scale changes; the root's stays. The arrays
    // can be reused because their size depends on counts, not on scale.
    b->head.textScale *= std::min(limitH / std::max<int>(1, b->head.h), limitW / std::max<int>(1, b->head.w));
    Measure(root, b, beside, outside, &entries);
  }
  // From here entryLines means lines actually shown, no longer lines stored. The switch must wait
  // until the last measuring pass, which still reads the stored counts. Pies leave it all zero, as
  // their entries carry slice numbers, not series.
  for (int s = 0; s < 26; ++s) b->entryLines[s] = 0;
  for (const Entry& e : entries)
    if (!pie) b->entryLines[e.series - 1] = static_cast<uint8_t>(e.lines);
  return b;
}

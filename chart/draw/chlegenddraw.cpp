// Legend, headings and notes drawing.
#include "chart/draw/chlegenddraw.h"

#include <algorithm>
#include <cstring>

#include "chart/draw/chaxis.h"
#include "chart/draw/chhlco.h"
#include "chart/model/chattr.h"
#include "graphics/oogs_series.h"

namespace {

// Justification codes for ChEmitLabelsAt. Each must agree with the x of the anchor: left edge for
// kLeftTop, middle for kCentreTop, right edge for kRightTop.
constexpr int kLeftTop = 9, kCentreTop = 13, kRightTop = 5;

int Family(const ChLayoutRoot* root) { return static_cast<int>(root->flags & CHF_FAMILY); }
// Narrows without clamping, so callers must keep coordinates within the 16-bit range.
int16_t I16(int v) { return static_cast<int16_t>(v); }

// One legend entry: a series (or a pie's slice) with the texts it shows.
struct Entry {
  // The series number, or the point number when the legend lists axis labels; both count from 1.
  int index;
  int lines;
  // Entries replaces a null text with "", so both pointers can be read without a check.
  const char* text[2];
  int16_t width[2];
};

// Builds the entries in display order. With the axis label class there is one per non-empty label;
// otherwise there is one per series that has lines in entryLines. Leaving an entry out does not
// renumber the width slots of those after it.
std::vector<Entry> Entries(ChLayoutRoot* root, const ChLegendBlock* b) {
  ChartRecord* chart = root->chart;
  std::vector<Entry> out;
  const int16_t* widths = b->head.widths;
  // A slot without a stored width yields 0 rather than reading past the array.
  const auto width = [&](int slot) -> int16_t { return widths && slot < b->head.lineCount ? widths[slot] : 0; };
  if (b->textClass == CH_CLASS_AXIS_LABEL) {
    const int n = std::min<int>(ChItemCount(chart, CH_CLASS_AXIS_LABEL, 1), std::max<int>(1, root->pointCount));
    for (int k = 1; k <= n; ++k) {
      const char* t = ChGetText(chart, CH_CLASS_AXIS_LABEL, 1, k);
      if (t && t[0]) out.push_back(Entry{k, 1, {t, ""}, {width(k - 1), 0}});
    }
    return out;
  }
  for (int s = 1; s <= CH_MAX_SERIES; ++s) {
    const int lines = b->entryLines[s - 1];
    if (lines == 0) continue;
    // Series left out still occupy their slots: with two stored lines, series 3 uses slots 4 and 5
    // even if series 2 is not listed.
    const int slot = (s - 1) * b->storedLines;
    const char* first = ChGetText(chart, CH_CLASS_LEGEND, s, 1);
    const char* second = b->storedLines >= 2 ? ChGetText(chart, CH_CLASS_LEGEND, s, 2) : nullptr;
    first = first ? first : "";
    second = second ? second : "";
    Entry e{s, lines >= 2 ? 2 : 1, {first, second}, {width(slot), width(slot + 1)}};
    // An entry of one line shows the line that has a text.
    if (e.lines == 1 && first[0] == 0 && second[0]) {
      e.text[0] = second;
      e.width[0] = e.width[1];
    }
    out.push_back(e);
  }
  return out;
}

void KeyStyle(ChLayoutRoot* root, const Entry& e, ChDrawStyle* style) {
  ChartRecord* chart = root->chart;
  if (Family(root) == CH_FAMILY_PIE) {
    ChSliceStyle(chart, 1, e.index, style, 0);
    // The top byte of the element id is its class. Only that byte is replaced, so a pie key is
    // tagged as an axis label and keeps the slice's lower 24 bits.
    style->element = (style->element & 0x00FFFFFFu) | static_cast<uint32_t>(CH_CLASS_AXIS_LABEL) << 24;
  } else {
    ChSeriesKeyStyle(chart, e.index, style);
  }
}

// The key of an entry in the box (left, top, width, height): a line sample
// through its middle for line series, else the filled box.
int EmitKey(ChartRecord* chart, const ChDrawStyle& style, int left, int top, int width, int height) {
  // Bits 12 to 15 of the element id hold the kind. Y grows upwards here, so the middle of a box
  // lies below its top: top 100 and height 20 give a line at 90.
  if (((style.element >> 12) & 0xF) == CH_KIND_LINE)
    return ChEmitKeyLine(chart, I16(left), I16(top - height / 2), I16(width), &style, nullptr) != nullptr;
  RECT box;
  ChBlockToBox(I16(left), I16(top), I16(width), I16(height), &box);
  return ChEmitRect(chart, &box, &style, nullptr) != nullptr;
}

// What both layouts share: the box, the HLCO key, and the texts at the end.
struct LegendDraw {
  ChLayoutRoot* root;
  ChLegendBlock* b;
  std::vector<const char*> texts;
  std::vector<POINT> anchors;
  std::vector<int16_t> widths;
  // P2 is the drop from an entry's first line to its second, and H is half of that, used to centre
  // a single line in a two-line slot. With line height 12 and title spacing 0.25, P2 is 18 and H
  // is 9.
  int P2 = 0, H = 0;

  LegendDraw(ChLayoutRoot* r, ChLegendBlock* legend) : root(r), b(legend) {
    const int lh = b->head.lineHeight;
    P2 = static_cast<int>(lh * (root->titleSpacing * 2.0 + 1.0));
    H = static_cast<int>((root->titleSpacing + 0.5) * lh);
  }
  // Emits what comes before the entries and returns 0 if any of it fails. A margin of 0 means no
  // box, and a key block width of 0 means no HLCO key.
  int Begin() {
    ChartRecord* chart = root->chart;
    if (b->head.margin > 0 && ChEmitTextBox(chart, &b->head, CH_CLASS_LEGEND, nullptr) == nullptr) return 0;
    if (Family(root) == CH_FAMILY_HLCO && b->keyBlockWidth > 0 && (!ChDrawHlcoKey(root, b) || !ChEmitHlcoKeyTexts(root)))
      return 0;
    return 1;
  }
  // Only the pointer is kept, so the text must stay valid until End. The three vectors grow
  // together because ChEmitLabelsAt rejects unequal lengths.
  void Text(const char* text, int16_t width, int x, int y) {
    texts.push_back(text);
    widths.push_back(width);
    anchors.push_back(POINT{I16(x), I16(y)});
  }
  // The texts as one label series; the position array gets the first text's
  // place and then each text's step from the one before.
  int End(int justification) {
    // Anchors (10,90) and (10,72) are stored as (10,90) and (0,-18). ChDrawLegendAcross reads the
    // layout's steps from this same array, so End may run only after its loop has finished.
    int16_t* pos = b->head.positions;
    for (size_t i = 0; i < anchors.size() && pos && static_cast<int>(i) < b->head.lineCount; ++i) {
      const POINT prev = i ? anchors[i - 1] : POINT{0, 0};
      pos[2 * i] = I16(anchors[i].x - prev.x);
      pos[2 * i + 1] = I16(anchors[i].y - prev.y);
    }
    return ChEmitLegendTexts(root->chart, b, texts, anchors, widths, justification);
  }
};

// The top of the key and of the texts of a box-key entry in the slot at `top`:
// the shorter of the two is centred on the taller.
void BoxKeyTops(const ChLegendBlock* b, int top, int* keyTop, int* textTop) {
  *keyTop = *textTop = top;
  // With top 100, key height 10 and text height 20, the key starts at 95 and the text at 100, so
  // both are centred on 90.
  if (b->keyHeight < b->textHeight)
    *keyTop -= (b->textHeight - b->keyHeight) / 2;
  else
    *textTop -= (b->keyHeight - b->textHeight) / 2;
}

}  // namespace

// ---- Headings and notes -------------------------------------------------------

int ChEmitTextLines(ChartRecord* chart, int cls, int line, const char* text, POINT anchor, const ChTextStyle* style,
                    int justification, OogsObject* group) {
  // Only the width goes on to the label series; the height is measured but not used.
  int16_t w = 0, h = 0;
  ChMeasureString(chart, text, &w, &h, style);
  OogsObject* series = ChEmitLabelsAt(chart, style, justification, {text}, {anchor}, {w}, group);
  if (series == nullptr) return 0;
  ChTagText(series, cls, line, CH_ITEM_ALL);
  return 1;
}

int ChDrawTextBlock(ChLayoutRoot* root, ChTextBlock* block, int headings) {
  if (block == nullptr) return 1;
  ChartRecord* chart = root->chart;
  const int cls = headings ? CH_CLASS_HEADING : CH_CLASS_NOTE;
  ChTextHead& h = block->head;
  // 0 aligns left, 2 aligns right and other values centre. The box, the anchor and the
  // justification code below must all follow the same choice.
  const int j = ChGetTextAttr(chart, cls, 0, CH_TA_ALIGN);
  const int fx = root->frameX, fw = root->frameW;
  // For a frame at 100 that is 400 wide and a block 200 wide, the box starts at 100, 300 or 200
  // for left, right or centre.
  h.x = I16(fx + (j == 0 ? 0 : j == 2 ? fw - h.w : (fw - h.w) / 2));
  if (h.margin > 0 && ChEmitTextBox(chart, &h, cls, nullptr) == nullptr) return 0;
  const int x = j == 0 ? fx + h.margin : j == 2 ? fx + fw - h.margin : fx + fw / 2;
  const int code = j == 0 ? kLeftTop : j == 2 ? kRightTop : kCentreTop;
  for (int line = 1; line <= 3; ++line) {
    char text[128];
    ChCopyText(chart, cls, line, -1, text, sizeof text);
    if (text[0] == 0) continue;
    ChTextStyle style{};
    ChGetTextStyle(&style, chart, cls, line, 0, h.textScale);
    // Each line's y is an offset from the top of the block, not a step from the line before.
    const int y = h.y + (h.positions ? h.positions[2 * (line - 1) + 1] : 0);
    if (!ChEmitTextLines(chart, cls, line, text, POINT{I16(x), I16(y)}, &style, code, nullptr)) return 0;
  }
  return ChErrorsPending() ? 0 : 1;
}

// ---- Legend -------------------------------------------------------------------

void ChReverseLegendOrder(ChLegendBlock* b) {
  int16_t* p = b->head.positions;
  if (p == nullptr) return;
  // Whole x, y pairs trade places from the ends inwards; with three entries the first and last
  // swap and the middle one stays. The smaller count keeps the swaps inside the array.
  const int n = std::min<int>(b->entryCount, b->head.lineCount);
  for (int i = 0, k = n - 1; i < k; ++i, --k) {
    std::swap(p[2 * i], p[2 * k]);
    std::swap(p[2 * i + 1], p[2 * k + 1]);
  }
}

OogsObject* ChEmitKeyLine(ChartRecord* chart, int16_t x, int16_t y, int16_t width, const ChDrawStyle* style,
                          OogsObject* group) {
  // The sample is drawn as a tick series of one tick, starting at x on the base y and as long as
  // the key is wide.
  ChTickRun run{};
  run.direction = 0;  // a horizontal line
  run.count = 1;
  run.first = run.last = x;
  run.base = y;
  run.length = width;
  return ChEmitTickSeries(chart, &run, style, group);
}

int ChDrawLegendDown(ChLayoutRoot* root, ChLegendBlock* b) {
  ChartRecord* chart = root->chart;
  LegendDraw d(root, b);
  if (!d.Begin()) return 0;
  std::vector<Entry> entries = Entries(root, b);
  // A stacked column chart lists its series in the order of the stack, the top one first.
  if ((root->flags & CHF_STACKED) && (root->flags & CHF_CATEGORY_HORIZONTAL) && Family(root) == CH_FAMILY_BAR) {
    // Only the local list is turned round; the block's stored positions are reversed separately by
    // the next call.
    std::reverse(entries.begin(), entries.end());
    ChReverseLegendOrder(b);
  }
  const ChTextHead& h = b->head;
  const int m = h.margin, lh = h.lineHeight;
  // The distance from one entry's top to the next. A two-line entry with a line key adds P2 to it.
  const int R = b->entryGap + b->entryHeight;
  // Entries start under the HLCO key block, when there is one, and top then moves down by
  // subtraction.
  int top = h.y - m - b->keyBlockHeight;
  for (const Entry& e : entries) {
    if (ChErrorsPending()) return 0;
    ChDrawStyle style{};
    KeyStyle(root, e, &style);
    if (b->lineKeys) {
      // Text and key share one centre line, so the column takes the wider of the two.
      const int column = std::max(b->keyWidth, b->textWidth);
      const int centre = h.x + m + column / 2;
      d.Text(e.text[0], e.width[0], centre, top);
      if (e.lines == 2) d.Text(e.text[1], e.width[1], centre, top - d.P2);
      // The key hangs below the entry's last text line. With top 100, P2 18, key gap 4, line
      // height 12 and key height 10, a two-line entry has its last line at 82 and its key middle
      // at 61.
      const int lastLine = top - (e.lines - 1) * d.P2;
      const int keyMiddle = lastLine - b->keyGap - lh - b->keyHeight / 2;
      // EmitKey expects the top of the box, so the half height is added back here; for a line it
      // takes the same half off again and lands on keyMiddle.
      if (!EmitKey(chart, style, centre - b->keyWidth / 2, keyMiddle + b->keyHeight / 2, b->keyWidth, b->keyHeight))
        return 0;
      top -= R + (e.lines == 2 ? d.P2 : 0);
    } else {
      int keyTop, textTop;
      BoxKeyTops(b, top, &keyTop, &textTop);
      const int keyLeft = h.x + m;
      const int x = keyLeft + b->keyWidth + b->keyGap;
      // A one-line entry stands in the middle of a slot made for two.
      if (e.lines == 1 && b->textLines == 2) textTop -= d.H;
      d.Text(e.text[0], e.width[0], x, textTop);
      if (e.lines == 2) d.Text(e.text[1], e.width[1], x, textTop - d.P2);
      if (!EmitKey(chart, style, keyLeft, keyTop, b->keyWidth, b->keyHeight)) return 0;
      top -= R;
    }
  }
  return d.End(b->lineKeys ? kCentreTop : kLeftTop);
}

int ChDrawLegendAcross(ChLayoutRoot* root, ChLegendBlock* b) {
  ChartRecord* chart = root->chart;
  LegendDraw d(root, b);
  if (!d.Begin()) return 0;
  const std::vector<Entry> entries = Entries(root, b);
  const ChTextHead& h = b->head;
  const int m = h.margin, lh = h.lineHeight;
  const int count = static_cast<int>(entries.size());
  // Number of entries in the first row. A stored value of 0, or one not below the count, puts
  // everything in one row; 3 of 5 gives rows of three and two.
  const int firstRow = b->firstRow > 0 && b->firstRow < count ? b->firstRow : count;
  const auto twoLines = [&](int from, int to) {
    for (int k = from; k < to; ++k)
      if (entries[static_cast<size_t>(k)].lines == 2) return true;
    return false;
  };
  const bool rowTwo[2] = {twoLines(0, firstRow), twoLines(firstRow, count)};
  // With line keys, a two-line entry makes the whole first row taller, which pushes the second row
  // down.
  const int rowHeight0 = b->lineKeys && rowTwo[0] ? b->entryHeight2 : b->entryHeight;
  const int rowTop[2] = {h.y - m, h.y - m - rowHeight0 - b->entryGap};
  // Steps of 8, 60 and 60 from a left edge of 20 place the entries at 28, 88 and 148. An entry
  // beyond the stored lines gets a step of 0.
  const auto xEntry = [&](int k) { return h.positions && 2 * k < 2 * h.lineCount ? h.positions[2 * k] : 0; };
  int x = 0;
  for (int k = 0; k < count; ++k) {
    if (ChErrorsPending()) return 0;
    const Entry& e = entries[static_cast<size_t>(k)];
    const int row = k < firstRow ? 0 : 1;
    // Each row starts again at the left; the layout gives each entry's step.
    x = (k == 0 || k == firstRow) ? h.x + b->keyBlockWidth + xEntry(k) : x + xEntry(k);
    const int top = rowTop[row];
    ChDrawStyle style{};
    KeyStyle(root, e, &style);
    if (b->lineKeys) {
      const int textTop = e.lines == 1 && rowTwo[row] ? top - d.H : top;
      d.Text(e.text[0], e.width[0], x, textTop);
      if (e.lines == 2) d.Text(e.text[1], e.width[1], x, top - d.P2);
      // The key hangs from the row's second line even for a one-line entry, so that all keys in a
      // row stand at the same height.
      const int reference = rowTwo[row] ? top - d.P2 : top;
      const int keyMiddle = reference - b->keyGap - lh - b->keyHeight / 2;
      if (!EmitKey(chart, style, x - b->keyWidth / 2, keyMiddle + b->keyHeight / 2, b->keyWidth, b->keyHeight))
        return 0;
    } else {
      int keyTop, textTop;
      BoxKeyTops(b, top, &keyTop, &textTop);
      const int textX = x + b->keyWidth + b->keyGap;
      if (e.lines == 1 && b->textLines == 2) textTop -= d.H;
      d.Text(e.text[0], e.width[0], textX, textTop);
      if (e.lines == 2) d.Text(e.text[1], e.width[1], textX, textTop - d.P2);
      if (!EmitKey(chart, style, x, keyTop, b->keyWidth, b->keyHeight)) return 0;
    }
  }
  return d.End(b->lineKeys ? kCentreTop : kLeftTop);
}

int ChPlotLegend(ChLayoutRoot* root) {
  ChLegendBlock* legend = root->legend;
  // A chart without a legend counts as success, so drawing goes on.
  if (legend == nullptr) return 1;
  return legend->beside ? ChDrawLegendDown(root, legend) : ChDrawLegendAcross(root, legend);
}

int ChEmitLegendTexts(ChartRecord* chart, const ChLegendBlock* b, const std::vector<const char*>& texts,
                      const std::vector<POINT>& anchors, const std::vector<int16_t>& widths, int justification) {
  // Nothing to show is success here; ChEmitLabelsAt would return null for an empty list, which
  // would read as a failure.
  if (texts.empty()) return 1;
  OogsObject* series = ChEmitLabelsAt(chart, &b->head.style, justification, texts, anchors, widths, nullptr);
  if (series == nullptr) return 0;
  ChTagText(series, b->textClass, b->textClass == CH_CLASS_AXIS_LABEL ? 1 : 0, CH_ITEM_ALL);
  return 1;
}

// ---- Labels at anchors ------------------------------------------------------------

OogsObject* ChEmitLabelsAt(ChartRecord* chart, const ChTextStyle* style, int justification,
                           const std::vector<const char*>& texts, const std::vector<POINT>& anchors,
                           const std::vector<int16_t>& widths, OogsObject* group) {
  const size_t n = texts.size();
  // The three lists describe the same labels index by index, and the count has to fit the 16-bit
  // argument below.
  if (n == 0 || anchors.size() != n || widths.size() != n || n > 0xFFFF) return nullptr;
  uint32_t bytes = 0;
  // Each text needs room for its terminator: "AB" and "C" take 5 bytes. A null text counts as an
  // empty one.
  for (const char* t : texts) bytes += static_cast<uint32_t>((t ? std::strlen(t) : 0) + 1);
  OogsObject* series =
      ChLabelSeriesNew(chart, style, static_cast<uint8_t>(justification), static_cast<uint16_t>(n),
                       static_cast<uint16_t>(std::min<uint32_t>(bytes, 0xFFF0)), LABEL_CROSS_PER_ELEMENT);
  if (series == nullptr) return nullptr;
  for (const char* t : texts)
    if (!ChLabelAdd(series, t)) break;
  if (!ChPlaceLabelsAt(chart, series, anchors, widths, group)) return nullptr;
  ChHandlePoints(series, static_cast<int>(n), nullptr);
  return series;
}

int ChPlaceLabelsAt(ChartRecord* chart, OogsObject* series, const std::vector<POINT>& anchors,
                    const std::vector<int16_t>& widths, OogsObject* group) {
  if (series == nullptr || widths.size() != anchors.size() || anchors.empty()) return 0;
  // In its group first, so that the rebuild removes it whatever happens next.
  const ChLabelArrays none{};
  if (!ChLabelSetArrays(series, group ? group : chart->group, &none)) return 0;
  LabelSeriesDesc shape{};
  // The arrays built below hold one item per anchor, so the series must have exactly that many
  // labels.
  if (!OogsGetShape(series, &shape) || shape.count != anchors.size()) return 0;
  std::vector<int16_t> gaps, cross;
  for (size_t i = 0; i < anchors.size(); ++i) {
    cross.push_back(anchors[i].y);
    // There is one gap fewer than there are anchors: x places 10, 60 and 100 give 50 and 40. A
    // single label has none and passes a null pointer.
    if (i + 1 < anchors.size()) gaps.push_back(I16(anchors[i + 1].x - anchors[i].x));
  }
  // Positions run along x from the first anchor by the gaps; each label has its own y.
  shape.flags = static_cast<uint16_t>((shape.flags & ~SERIES_AXIS_Y) | LABEL_CROSS_PER_ELEMENT);
  shape.start = anchors.front().x;
  shape.end = anchors.back().x;
  shape.gaps = gaps.empty() ? nullptr : gaps.data();
  shape.cross = cross.data();
  shape.sizes = widths.data();
  // The shape points into the local gaps and cross vectors, which exist only until this function
  // returns.
  return OogsSend(OBJ_SETSHAPE, series->context, series, reinterpret_cast<OogsLong>(&shape), 0) != 0;
}

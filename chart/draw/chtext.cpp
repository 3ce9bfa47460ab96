// Headings and notes: up to three measured lines in a block with its box.
#include <algorithm>
#include <cstring>

#include "chart/draw/chblocks.h"
#include "chart/draw/chstyle.h"
#include "chart/model/chattr.h"

namespace {

// Builds the layout block for a chart's headings or notes. ChLayoutText gathers the texts into a
// fixed array of lines, returns null when the class is switched off or has no text, and otherwise
// lets Measure fill in widths, positions and outer size. Measure reads the block's text scale and
// box style, so both must be set before it runs, and it runs again whenever the scale changes.
constexpr int kLines = 3;

void Measure(ChLayoutRoot* root, ChTextBlock* block, int cls, char lines[kLines][64], int first) {
  ChartRecord* chart = root->chart;
  ChTextHead& head = block->head;
  int16_t heights[kLines] = {0, 0, 0};
  int16_t widest = 0, tallest = 0;
  int length = 0;
  for (int k = 0; k < kLines; ++k) {
    head.widths[k] = 0;
    if (lines[k][0] == 0) continue;
    ChTextStyle style{};
    ChGetTextStyle(&style, chart, cls, k + 1, 0, head.textScale);
    int16_t w = 0, h = 0;
    length += ChMeasureString(chart, lines[k], &w, &h, &style) + 1;
    head.widths[k] = w;
    heights[k] = h;
    // The head keeps one style and one line height, those of the last line with text.
    head.style = style;
    head.lineHeight = h;
    widest = std::max(widest, w);
    tallest = std::max(tallest, h);
  }
  head.textLength = static_cast<int16_t>(length);
  // The box counts as absent only with neither line (8) nor fill (15); either one alone brings the
  // margin. A tallest line of 20 gives a margin of 15.
  const bool boxed = !(head.box.lineStyle == 8 && head.box.fillPattern == 15);
  const int margin = boxed ? static_cast<int>(0.75 * tallest) : 0;
  head.margin = static_cast<int16_t>(margin);
  // Offsets from the block's top, downward negative; 0.4 of the two heights
  // between neighbouring lines that both have text.
  int y = -margin;
  int16_t* pos = head.positions;
  for (int k = 0; k < kLines; ++k) {
    if (k > 0) {
      y -= heights[k - 1];
      if (lines[k - 1][0] && lines[k][0]) y -= static_cast<int>(0.4 * (heights[k - 1] + heights[k]));
    }
    pos[2 * k] = static_cast<int16_t>(margin);
    pos[2 * k + 1] = static_cast<int16_t>(y);
  }
  const int bottom = -y + heights[kLines - 1];
  int height = margin + bottom + margin;
  int width = widest + 2 * margin;
  head.shadow = 0;
  if (head.box.shadow) {
    // A tenth of the smaller side, taken before the shadow widens either: 200 by 60 gives 6, so
    // 206 by 66.
    head.shadow = static_cast<int16_t>(0.1 * std::min(width, height));
    width += head.shadow;
    height += head.shadow;
  }
  head.w = static_cast<int16_t>(width);
  head.h = static_cast<int16_t>(height);
  (void)first;
}

}  // namespace

ChTextBlock* ChLayoutText(ChLayoutRoot* root, int headings) {
  ChartRecord* chart = root->chart;
  const int cls = headings ? CH_CLASS_HEADING : CH_CLASS_NOTE;
  if (!ChGetFlag(chart, cls, 0, 0)) return nullptr;
  char lines[kLines][64];
  int count = 0;
  for (int k = 0; k < kLines; ++k) {
    ChCopyText(chart, cls, k + 1, -1, lines[k], sizeof lines[k]);
    count += lines[k][0] != 0;
  }
  if (lines[0][0] && lines[2][0] && !lines[1][0]) {
    std::strcpy(lines[1], " ");
    ++count;
  }
  if (count == 0) return nullptr;
  auto* block = static_cast<ChTextBlock*>(ChLayoutNew(chart, CH_LAY_TEXT));
  if (block == nullptr) return nullptr;
  if (!ChBlockAllocLines(chart, &block->head, kLines)) {
    ChLayoutFree(chart, block, CH_LAY_TEXT);
    return nullptr;
  }
  block->head.textScale = root->textScale;
  ChGetBoxStyle(chart, &block->head.box, cls, 0);
  Measure(root, block, cls, lines, 1);
  // Too big for the inner frame: shrunk once in proportion.
  if (block->head.w > root->frameW || block->head.h > root->frameH) {
    const double f = std::min(static_cast<double>(root->frameH) / std::max<int>(1, block->head.h),
                              static_cast<double>(root->frameW) / std::max<int>(1, block->head.w));
    // Only the text scale shrinks, so widths, margin and positions must be measured again. A 400
    // by 100 block in a 200 by 100 frame gets the factor 0.5.
    block->head.textScale *= f;
    Measure(root, block, cls, lines, 0);
  }
  return block;
}

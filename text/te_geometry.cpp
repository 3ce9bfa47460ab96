// Line geometry: rectangles, x of a position and position at an x, the caret, the
// inverted highlight, drawing with justified gaps, and the description records that
// exporters read.
#include <algorithm>
#include <cstring>

#include "text/te_compose.h"

TeRect* TeLineRect(TeRect* out, TeLine* line) {
  TeSegment* last = TeLineLastSegment(line);
  int32_t right = int32_t{last->x} + last->width - last->alignOffset;
  *out = TeRect{0, static_cast<int16_t>(line->baseline - TeLineAscent(line)), static_cast<int16_t>(right),
                static_cast<int16_t>(line->baseline + TeLineDescent(line))};
  return out;
}

void TeLineDamage(TeLine* line) {
  TeRect r{};
  TeBlockDamage(line->owner, TeLineRect(&r, line));
  line->segment.element.flags = static_cast<uint8_t>(line->segment.element.flags & ~TE_ELEMENT_SHOWN);
}

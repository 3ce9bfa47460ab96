// Line geometry: rectangles, x of a position and position at an x, the caret, the
// inverted highlight, drawing with justified gaps, and the description records that
// exporters read.
#include <algorithm>
#include <cstring>

#include "text/te_compose.h"

namespace {

// Characters collected before one output call. WalkSegment flushes a full batch and carries on, so
// longer stretches simply take several calls.
constexpr int kDrawBatch = 128;

// Follows the current engine pointer at once, so the geometry code needs an engine made current
// first, as TeRunFrame does.
const TeDeviceParams* Dev() { return TeCurrentEngine()->device; }
// Pins out-of-range values instead of letting them wrap: 40000 becomes 32767, not a negative
// coordinate.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

TePosition SegmentEnd(TeSegment* s) { return TeLayoutNormal(TeElementEnd(&s->element)); }

// Turns a position into a plain character distance so that two can be compared or subtracted. It
// counts from the first piece of the current text, so the position must belong to that text.
int32_t Abs(const TePosition& p) {
  const TeText* t = TeCurrentEngine()->currentText;
  return TePieceDistance(&t->first, p.piece) + p.offset;
}

// The walk shared by drawing, widths and description: characters of a segment with
// its justified gaps settled, run by run.
struct GapWalk {
  TeSegment* seg;
  TeRunFont font;
  int32_t lastGap = 0;
  int32_t natural = 0, target = 0;  // what the remaining gaps share

  explicit GapWalk(TeSegment* s) : seg(s), natural(s->naturalGap), target(s->targetGap) {}

  // The width each of `count` pending break characters takes.
  int32_t Settle(int count, int32_t* whole) {
    int32_t bw = font.metrics.breakWidth;
    // The width is averaged with the preceding gap, which smooths a change of font: after a gap of
    // 4, a break width of 6 gives 5. A lastGap of 0 means there is nothing to average with.
    int32_t w = lastGap == 0 ? bw : (lastGap + bw) / 2;
    lastGap = w;
    // Groups of two or more breaks keep their width even on a justified line, and they take
    // nothing from natural or target.
    if (seg->naturalGap == seg->targetGap || count > 1) {
      *whole = w * count;
      return w;
    }
    int32_t gap;
    if (natural <= 0) {
      gap = w;  // more gaps than the line counted (fonts apart): they keep their width
    } else if (natural <= w) {
      gap = target;  // the last justifiable gap takes what is left
    } else {
      // Each gap takes its share of the stretch still left, so rounding never accumulates. With
      // natural 12, target 20 and three gaps of width 4, the results are 6, 7 and finally 7, which
      // add up to 20. The 64-bit product avoids overflow.
      gap = w + static_cast<int32_t>(int64_t{target - natural} * w / natural);
    }
    natural -= w;
    target -= gap;
    *whole = gap;
    return gap;
  }
};

// Calls `chars(text, n)` for stretches to draw or measure and `gap(count, width of
// each, whole width)` for gaps drawn as an advance; `runStart(pos)` at every run.
template <class Chars, class Gap, class RunStart>
void WalkSegment(TeSegment* seg, Chars chars, Gap gap, RunStart runStart) {
  // Breaks are held back in `pending` until the next other character, because their width depends
  // on how many there are and on whether text follows them.
  TePosition p = TeLayoutStartOf(&seg->element);
  TePosition end = SegmentEnd(seg);
  // An empty segment returns before its run is read, so none of the callbacks is called.
  if (TeLayoutSame(p, end) || TeLayoutAtParaEnd(p)) return;
  GapWalk walk(seg);
  TeLayoutSelectFont(walk.font, p.piece->run);
  runStart(p, walk.font);
  walk.lastGap = TeLayoutCharAt(p) == walk.font.metrics.breakChar ? 0 : walk.font.metrics.breakWidth;
  char batch[kDrawBatch];
  int n = 0;
  int pending = 0;
  auto flush = [&] {
    if (n > 0) chars(batch, n);
    n = 0;
  };
  for (; !TeLayoutSame(p, end) && !TeLayoutAtParaEnd(p); p = TeLayoutStep(p)) {
    // A new piece with the same run does not split the batch. On a real change the old characters
    // must be flushed before the font is selected. Pending breaks stay pending and are settled
    // with the new font's break width.
    if (TeLayoutStartsRun(p) && p.piece->run != walk.font.run) {
      flush();
      TeLayoutSelectFont(walk.font, p.piece->run);
      runStart(p, walk.font);
    }
    uint8_t c = TeLayoutCharAt(p);
    if (c == walk.font.metrics.breakChar) {
      ++pending;
      continue;
    }
    if (pending > 0) {
      int32_t whole = 0;
      int32_t each = walk.Settle(pending, &whole);
      // Gaps at their natural width go into the batch as ordinary characters, which saves output
      // calls. Other widths need an explicit advance, and the batch is flushed first to keep the
      // order.
      if (each == walk.font.metrics.breakWidth && whole == each * pending) {
        for (int i = 0; i < pending; ++i) {
          if (n == kDrawBatch) flush();
          batch[n++] = static_cast<char>(walk.font.metrics.breakChar);
        }
      } else {
        flush();
        gap(pending, each, whole);
      }
      pending = 0;
    }
    if (n == kDrawBatch) flush();
    batch[n++] = static_cast<char>(c);
  }
  flush();
  // Breaks at the end of the segment skip Settle and keep their natural width. The negative count
  // tells the callback that no text follows them.
  if (pending > 0) gap(-pending, walk.font.metrics.breakWidth, walk.font.metrics.breakWidth * pending);
}

// Takes block coordinates and moves the device to the matching page point, passing on the block's
// rotation and its centre.
void MoveThroughFrame(TeBlock* block, int32_t x, int32_t y) {
  TePoint page = TeBlockToPage(block, Clamp16(x), Clamp16(y));
  TePoint centre = TeBlockRotationCentre(block);
  TeDeviceMoveTo(Dev(), &page, &centre, TeBlockRotation(block));
}

int16_t TextStart(const TeSegment* s) { return Clamp16(int32_t{s->x} - s->alignOffset); }
int16_t TextEnd(const TeSegment* s) { return Clamp16(int32_t{s->x} - s->alignOffset + s->width); }

// The segment of a line that holds a position (the last one when it is past them).
TeSegment* SegmentHolding(TeLine* line, int32_t abs) {
  TeSegment* s = &line->segment;
  for (TeSegment* n = TeSegmentNext(s); n != nullptr; n = TeSegmentNext(n)) {
    // The strict comparison gives a position on a boundary to the later segment. A position before
    // the line yields the first segment.
    if (Abs(TeLayoutStartOf(&n->element)) > abs) break;
    s = n;
  }
  return s;
}

// Writes the low byte first and moves the caller's pointer on. Negative values keep their two's
// complement bits, so -2 is stored as FE FF.
void Put16(uint8_t*& b, int32_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  *b++ = static_cast<uint8_t>(u & 0xFF);
  *b++ = static_cast<uint8_t>(u >> 8);
}
void Put32(uint8_t*& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) *b++ = static_cast<uint8_t>(v >> (8 * i));
}
// A face name in a 32-byte field: at most 31 characters, the rest zero.
void PutName(uint8_t*& b, const char* name) {
  std::memset(b, 0, FM_FACE_NAME);
  if (name != nullptr) std::memcpy(b, name, std::min<size_t>(std::strlen(name), FM_FACE_NAME - 1));
  b += FM_FACE_NAME;
}

}  // namespace

// The rectangle runs from the block's left edge, not from the start of the text, so it also covers
// the indent and the gaps between segments.
TeRect* TeLineRect(TeRect* out, TeLine* line) {
  TeSegment* last = TeLineLastSegment(line);
  *out = TeRect{0, Clamp16(int32_t{line->baseline} - TeLineAscent(line)), TextEnd(last),
                Clamp16(int32_t{line->baseline} + TeLineDescent(line))};
  return out;
}

void TeLineDamage(TeLine* line) {
  TeRect r{};
  TeBlockDamage(line->owner, TeLineRect(&r, line));
  // The line counts as not shown until TeLineDrawDamaged sets the flag again.
  line->segment.element.flags = static_cast<uint8_t>(line->segment.element.flags & ~TE_ELEMENT_SHOWN);
}

void TeLineDrawDamaged(TeLine* line) {
  TeBlock* block = line->owner;
  TeRect r{};
  TeLineRect(&r, line);
  // Each band under the line is taken (its background drawn off the screen) and
  // this line and the ones below that reach into it are drawn into it.
  while ((block->frame.flags & TE_FRAME_TRACKING) && !TeLinkEmpty(&block->frame.bands) &&
         TeFrameIsDamaged(&r, &block->frame)) {
    int16_t bandBottom = TeFrameTakeBand(&r, block);
    for (TeLine* l = line; l != nullptr; l = TeLineNext(&l->segment.element)) {
      TeRect lr{};
      TeLineRect(&lr, l);
      // Stopping here relies on the lines following each other downwards. With a band bottom of
      // 40, a line whose top is 28 is drawn and one whose top is 40 ends the loop.
      if (lr.top >= bandBottom) break;
      TeLineDraw(l);
    }
  }
  line->segment.element.flags |= TE_ELEMENT_SHOWN;
}

void TeLineDraw(TeLine* line) {
  TePosition start = TeLayoutStartOf(&line->segment.element);
  // The bullet sits indentCarry to the left of the text, in the font of the line's first run.
  // Moving the device here does not disturb the text, since a segment with characters positions
  // itself again.
  if (TeLineIsFirst(line) && line->indentCarry != 0) {
    TeRunFont font;
    const TeRun* run = start.piece->run;
    TeLayoutSelectFont(font, run);
    MoveThroughFrame(line->owner, int32_t{TextStart(&line->segment)} - line->indentCarry, line->baseline);
    TeDeviceDrawBullet(Dev(), TeLayoutAttrString(run, TE_BULLETSTRING),
                       static_cast<uint32_t>(TeLayoutAttr<int32_t>(run, TE_BULLETCOLOR)));
  }
  for (TeSegment* s = &line->segment; s != nullptr; s = TeSegmentNext(s)) TeSegmentDraw(line->baseline, line->owner, s);
}

void TeSegmentDraw(int16_t baseline, TeBlock* frame, TeSegment* segment) {
  bool moved = false;
  WalkSegment(
      segment, [](const char* c, int n) { TeDeviceTextOut(Dev(), c, static_cast<uint16_t>(n)); },
      [](int count, int32_t, int32_t whole) {
        // Trailing breaks have a negative count and are skipped, as nothing is drawn after them.
        if (count > 0) TeDeviceAddAdvance(Dev(), Clamp16(whole));
      },
      [&](const TePosition&, const TeRunFont&) {
        // Only the first run sets the position. Later runs continue from where the preceding text
        // and advances left the device, so moving again would lose the justified gaps.
        if (!moved) MoveThroughFrame(frame, TextStart(segment), baseline);
        moved = true;
      });
}

uint16_t TeSegmentPositionCount(TeSegment* segment) {
  TePosition p = TeLayoutStartOf(&segment->element);
  TePosition end = SegmentEnd(segment);
  uint16_t n = 0;
  // WalkSegment also stops at TeLayoutAtParaEnd and this loop does not, so the count can exceed
  // the characters walked. TeSegmentWidths leaves width 0 for such extra positions.
  while (!TeLayoutSame(p, end) && !TeLayoutAtFinal(p) && n < 0xFFFF) {
    p = TeLayoutStep(p);
    ++n;
  }
  return n;
}

int16_t* TeSegmentWidths(TeSegment* segment) {
  uint16_t count = TeSegmentPositionCount(segment);
  // The array lives in scratch buffer 3 of the current engine. The caller must not free it and
  // must finish with it before the next call, which may overwrite or release it. The extra entry
  // keeps index `count` readable.
  auto* widths = static_cast<int16_t*>(TeScratchBuffer(3, (uint32_t{count} + 1) * sizeof(int16_t)));
  std::fill(widths, widths + count + 1, int16_t{0});
  int i = 0;
  WalkSegment(
      segment,
      [&](const char* c, int n) {
        n = std::min(n, count - i);
        if (n > 0) TeDeviceCharWidths(Dev(), c, static_cast<uint16_t>(n), widths + i);
        i += n;
      },
      [&](int pending, int32_t each, int32_t whole) {
        int k = pending < 0 ? -pending : pending;
        // A justified gap of one character carries the whole justified width.
        for (int j = 0; j < k && i < count; ++j) widths[i++] = Clamp16(k == 1 ? whole : each);
      },
      [](const TePosition&, const TeRunFont&) { TeDeviceMoveTo(Dev(), nullptr, nullptr, 0); });
  return widths;
}

void TeSegmentXAt(const TePosition* pos, TeRange* out, TeSegment* segment) {
  int16_t* widths = TeSegmentWidths(segment);
  uint16_t count = TeSegmentPositionCount(segment);
  int32_t index = Abs(TeLayoutNormal(*pos)) - Abs(TeLayoutStartOf(&segment->element));
  // Positions outside the segment are pulled to its nearest end. With the text starting at 10 and
  // widths 5, 6 and 7, index 1 gives left 15 and right 21.
  index = std::clamp<int32_t>(index, 0, count);
  int32_t x = TextStart(segment);
  for (int32_t i = 0; i < index; ++i) x += widths[i];
  // The end position has no character, so the range is empty and uses the segment's stored width,
  // not the sum of the measured ones.
  if (index == count) {
    out->left = out->right = TextEnd(segment);
    return;
  }
  out->left = Clamp16(x);
  out->right = Clamp16(x + widths[index]);
}

uint16_t TeSegmentIndexAtX(TeSegment* segment, int16_t x) {
  int16_t* widths = TeSegmentWidths(segment);
  uint16_t count = TeSegmentPositionCount(segment);
  int32_t left = int32_t{x} - TextStart(segment);
  uint16_t i = 0;
  // With the text starting at 10 and widths 6 and 8, x = 19 leaves 3 inside the second character
  // and gives index 1, while x = 21 leaves 5, past its half of 4, and gives 2. An x left of the
  // text gives 0.
  while (i < count && widths[i] < left) {
    left -= widths[i];
    ++i;
  }
  if (i >= count) return count;
  if (widths[i] / 2 < left) ++i;  // the nearer edge wins
  return i;
}

uint16_t TeLinePositionAtX(int16_t x, TeLine* line) {
  uint32_t before = 0;
  for (TeSegment* s = &line->segment; s != nullptr;) {
    uint16_t count = TeSegmentPositionCount(s);
    if (x < TextEnd(s)) return static_cast<uint16_t>(before + std::min<uint16_t>(TeSegmentIndexAtX(s, x), count));
    before += count;
    TeSegment* next = TeSegmentNext(s);
    // The space between two segments is split at its middle, doubled to avoid a division. Between
    // an end of 40 and a start of 60, x = 50 stays with the first segment and x = 51 goes to the
    // next.
    if (next != nullptr && int32_t{x} * 2 > int32_t{TextEnd(s)} + TextStart(next)) {
      s = next;
      continue;
    }
    // Past the segment: its last position (the tab before the next segment), or
    // the end of the text when the segment reaches it.
    if (TeLayoutAtFinal(SegmentEnd(s))) return static_cast<uint16_t>(before);
    // `before` already includes this segment, so one is taken off to stay in front of its last
    // position: five positions give index 4.
    return static_cast<uint16_t>(before > 0 ? before - 1 : 0);
  }
  return static_cast<uint16_t>(before);
}

int16_t TeLineXAt(const TePosition* pos, TeLine* line) {
  int32_t abs = Abs(TeLayoutNormal(*pos));
  int32_t start = Abs(TeLayoutStartOf(&line->segment.element));
  TeSegment* last = TeLineLastSegment(line);
  if (abs < start) return TextStart(&line->segment);
  // A position exactly at the line's end passes this test and gets the same edge from
  // TeSegmentXAt.
  if (abs > Abs(SegmentEnd(last))) return TextEnd(last);
  TeRange r{};
  TeSegmentXAt(pos, &r, SegmentHolding(line, abs));
  return r.left;
}

TeRect* TeLineCaretRect(const TePosition* pos, TeRect* out, TeLine* line) {
  TeRange r{};
  int32_t abs = Abs(TeLayoutNormal(*pos));
  // The rectangle is as wide as the character at the position and has no width at the end of a
  // segment.
  TeSegmentXAt(pos, &r, SegmentHolding(line, abs));
  *out = TeRect{r.left, Clamp16(int32_t{line->baseline} - TeLineAscent(line)), r.right,
                Clamp16(int32_t{line->baseline} + TeLineDescent(line))};
  return out;
}

void TeLineInvertRange(const TePosition* p1, const TePosition* p2, TeLine* line) {
  // The ends may come in either order, because the rectangle is built from the smaller and the
  // larger x.
  int16_t x1 = TeLineXAt(p1, line), x2 = TeLineXAt(p2, line);
  if (x1 == x2) return;
  TeRect r{std::min(x1, x2), Clamp16(int32_t{line->baseline} - TeLineAscent(line)), std::max(x1, x2),
           Clamp16(int32_t{line->baseline} + TeLineDescent(line))};
  TeBlock* block = line->owner;
  TeRect frame = TeBlockFrameRect(block);
  TePoint tl = TeBlockToPage(block, r.left, r.top), br = TeBlockToPage(block, r.right, r.bottom);
  // Clipped to the frame (page coordinates, y up).
  TeRect page{std::max(tl.x, frame.left), std::min(tl.y, frame.top), std::min(br.x, frame.right),
              std::max(br.y, frame.bottom)};
  // Nothing is left after clipping. Page y grows upwards, so a usable rectangle has its top above
  // its bottom in value.
  if (page.left >= page.right || page.bottom >= page.top) return;
  TeDeviceInvert(Dev(), &page);
}

uint16_t TeLineInBullet(int16_t x, TeLine* line) {
  // There is no left limit: an x anywhere up to the carry counts as being in the bullet.
  return TeLineIsFirst(line) && line->indentCarry != 0 && TeLineIndentCarry(line) >= x ? 1 : 0;
}

TeLinePositionRecord* TeLinePosition(TeLine* line, int16_t x, TeLinePositionRecord* out) {
  uint16_t index = TeLinePositionAtX(x, line);
  TePosition p = TeLayoutStartOf(&line->segment.element);
  for (uint16_t i = 0; i < index && !TeLayoutAtFinal(p); ++i) p = TeLayoutStep(p);
  out->pos = p;
  TePosition end = SegmentEnd(TeLineLastSegment(line));
  // Both the line's end and the position just before it are reported as the line end.
  out->atLineEnd = TeLayoutSame(TeLayoutStep(p), end) || TeLayoutSame(p, end) ? 1 : 0;
  return out;
}

TeLine* TeLineOfPosition(const TePosition* pos) {
  TePosition p = TeLayoutNormal(*pos);
  TeElement* e = TeLayoutObjectAt(p.offset, 0, p.piece);
  if (e == nullptr) return nullptr;
  // The cast requires the element to be the first member of its segment.
  return TeSegmentLine(reinterpret_cast<TeSegment*>(e));
}

// When the positions are on different lines, p1 must be the earlier one, because the walk only
// goes forward from its line. On a single line the order does not matter.
void TeInvertBetween(const TePosition* p1, const TePosition* p2) {
  TeLine* first = TeLineOfPosition(p1);
  TeLine* last = TeLineOfPosition(p2);
  if (first == nullptr || last == nullptr) return;
  if (first == last) {
    TeLineInvertRange(p1, p2, first);
    return;
  }
  TePosition lineEnd = SegmentEnd(TeLineLastSegment(first));
  TeLineInvertRange(p1, &lineEnd, first);
  for (TeLine* l = TeLineNext(&first->segment.element); l != nullptr && l != last; l = TeLineNext(&l->segment.element)) {
    TePosition s = TeLayoutStartOf(&l->segment.element), e = SegmentEnd(TeLineLastSegment(l));
    TeLineInvertRange(&s, &e, l);
  }
  TePosition lastStart = TeLayoutStartOf(&last->segment.element);
  TeLineInvertRange(&lastStart, p2, last);
}

int16_t TeXOfPosition(const TePosition* pos) {
  TeLine* line = TeLineOfPosition(pos);
  // 0 is also returned when no line holds the position, so it cannot be told apart from a real x
  // of 0.
  return line != nullptr ? TeLineXAt(pos, line) : 0;
}

TeRect* TeCaretRectOfPosition(TeRect* rect, const TePosition* pos) {
  TeLine* line = TeLineOfPosition(pos);
  if (line == nullptr) *rect = TeRect{};
  else TeLineCaretRect(pos, rect, line);
  return rect;
}

// ---- description records ----

uint32_t TeSegmentDescribe(uint8_t** buffer, TeSegment* segment) {
  TePosition start = TeLayoutStartOf(&segment->element);
  if (TeLayoutSame(start, SegmentEnd(segment)) || TeLayoutAtParaEnd(start)) return 0;
  TeBlock* block = TeSegmentLine(segment)->owner;
  const int32_t left = TeBlockFrameRect(block).left;
  int16_t* widths = buffer != nullptr ? TeSegmentWidths(segment) : nullptr;
  uint32_t size = TE_DESC_SEGMENT;
  uint8_t* b = buffer != nullptr ? *buffer : nullptr;
  if (b != nullptr) {
    Put16(b, 3);
    Put16(b, left + TextStart(segment));
    Put16(b, left + segment->x);
    Put16(b, segment->width);
  }
  uint8_t* countAt = nullptr;  // where the open run record's count goes
  uint32_t runCount = 0;
  int32_t x = TextStart(segment);
  int index = 0;
  auto closeRun = [&] {
    // The character count is known only once the run ends, so it is filled in afterwards, in the
    // four bytes reserved when the record was opened.
    if (countAt != nullptr) Put32(countAt, runCount);
    countAt = nullptr;
  };
  TePosition end = SegmentEnd(segment);
  for (TePosition p = start; !TeLayoutSame(p, end) && !TeLayoutAtParaEnd(p); p = TeLayoutStep(p), ++index) {
    // The first character opens a record even when the segment begins in the middle of a run.
    if (TeLayoutSame(p, start) || TeLayoutStartsRun(p)) {
      closeRun();
      size += TE_DESC_RUN;
      runCount = 0;
      if (b != nullptr) {
        const TeRun* run = p.piece->run;
        Put16(b, 4);
        Put16(b, left + x);
        PutName(b, TeLayoutAttrString(run, TE_FONTNAME));
        Put16(b, TeLayoutAttr<uint16_t>(run, TE_FONTSIZE));
        *b++ = TeLayoutAttr<uint8_t>(run, TE_FONTEMPHASIS);
        Put32(b, static_cast<uint32_t>(TeLayoutAttr<int32_t>(run, TE_FONTCOLOR)));
        countAt = b;
        b += 4;
      }
    }
    ++size;
    ++runCount;
    if (b != nullptr) {
      *b++ = TeLayoutCharAt(p);
      // Adding the settled widths makes the next run record start after any justified gaps.
      x += widths[index];
    }
  }
  closeRun();
  if (buffer != nullptr) *buffer = b;
  return size;
}

uint32_t TeLineDescribe(uint8_t** buffer, TeLine* line) {
  uint32_t size = TE_DESC_LINE;
  if (buffer != nullptr) {
    uint8_t* b = *buffer;
    // Zeroing the whole record first leaves the bullet fields empty on lines without a bullet and
    // pads a bullet shorter than three bytes.
    std::memset(b, 0, TE_DESC_LINE);
    TeBlock* block = line->owner;
    TeRect frame = TeBlockFrameRect(block);
    uint8_t* p = b;
    Put16(p, 2);
    // Turns the downward baseline into an upward page coordinate: a frame top of 700 and a
    // baseline of 30 give 670.
    Put16(p, int32_t{frame.top} - line->baseline);
    const TeRun* run = TeLayoutStartOf(&line->segment.element).piece->run;
    const char* bullet = TeLayoutAttrString(run, TE_BULLETSTRING);
    if (TeLineIsFirst(line) && line->indentCarry != 0 && TeLayoutIsBullet(bullet)) {
      std::memcpy(p, bullet, std::min<size_t>(std::strlen(bullet), 3));
      p += 3;
      Put16(p, int32_t{frame.left} + TextStart(&line->segment) - line->indentCarry);
      PutName(p, TeLayoutAttrString(run, TE_FONTNAME));
      Put16(p, TeLayoutAttr<uint16_t>(run, TE_FONTSIZE));
      *p++ = TeLayoutAttr<uint8_t>(run, TE_FONTEMPHASIS);
      Put32(p, static_cast<uint32_t>(TeLayoutAttr<int32_t>(run, TE_BULLETCOLOR)));
    }
    *buffer = b + TE_DESC_LINE;
  }
  // The segment records follow directly after the line record, each call continuing where the
  // previous one left *buffer.
  for (TeSegment* s = &line->segment; s != nullptr; s = TeSegmentNext(s)) size += TeSegmentDescribe(buffer, s);
  return size;
}

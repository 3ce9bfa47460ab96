// Line breaking: words measured against the reference device, segments filled word
// by word between tab stops, justified gaps squeezed or stretched, paragraph
// alignment, indents, bullets and leading. Lines and segments are composition
// elements of the layout index, so an edit makes only the lines under it dirty and
// recomposition reuses the segments that still fit.
#include <algorithm>
#include <cstring>

#include "text/te_compose.h"

namespace {

constexpr int16_t kNoLimit = 32767;
constexpr int kBatch = 16;

TeText* T() { return TeCurrentEngine()->currentText; }
const TeDeviceParams* Dev() { return TeCurrentEngine()->device; }
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// ---- class procedures ----

void Invalidate(TeElement* e);

TeLine* OwnerLineOf(TeElement* e) {
  while (e != nullptr && e->cls->kind(e) != TE_KIND_LINE) e = TeElementPrev(e);
  return reinterpret_cast<TeLine*>(e);
}

void LineCheckPrevious(const TePosition* at, TeLine* line);

void ElementDestroy(uint16_t flags, TeElement* e) {
  if (flags & 1) TeFree(e);
}
uint16_t SegmentKind(TeElement*) { return TE_KIND_SEGMENT; }
uint16_t LineKind(TeElement*) { return TE_KIND_LINE; }
TeElement* OwnerLine(TeElement* e) { return &OwnerLineOf(e)->segment.element; }
TeElement* NextSegmentOf(TeElement* e) {
  TeElement* n = TeElementNext(e);
  return n != nullptr && n->cls->kind(n) == TE_KIND_SEGMENT ? n : nullptr;
}
TeElement* PrevInLine(TeElement* e) { return e->cls->kind(e) == TE_KIND_LINE ? nullptr : TeElementPrev(e); }

void SegmentInvalidate(TeElement* e) {
  e->flags |= TE_ELEMENT_DIRTY;
  if (TeLine* line = OwnerLineOf(e)) {
    line->segment.element.flags = static_cast<uint8_t>(line->segment.element.flags & ~TE_ELEMENT_COMPOSED);
    TeBlockLayoutStale(line->owner);
  }
}
int16_t SegmentInserted(TeElement* e, const TePosition*, uint16_t) {
  SegmentInvalidate(e);
  return 0;
}
void InvalidateFollowing(TeElement* line, const TePosition* at, int32_t count);
// A deletion can take the start of the lines after the element in force with it;
// those lines start at the deletion point afterwards.
void SegmentDeleted(TeElement* e, const TePosition* at, uint16_t count) {
  SegmentInvalidate(e);
  if (TeLine* line = OwnerLineOf(e)) InvalidateFollowing(&line->segment.element, at, int32_t{count} + 1);
}
// A change that starts in a tab segment can reach the lines after it as well.
// The changed range may cover the segments after this one too.
void SegmentAttrsChanged(TeElement* e, const TePosition* at, int32_t count) {
  SegmentInvalidate(e);
  TeLine* line = OwnerLineOf(e);
  if (line == nullptr) return;
  for (TeElement* s = NextSegmentOf(e); s != nullptr; s = NextSegmentOf(s)) s->flags |= TE_ELEMENT_DIRTY;
  InvalidateFollowing(&line->segment.element, at, count);
}

void LineInvalidate(TeElement* e) {
  auto* line = reinterpret_cast<TeLine*>(e);
  e->flags = static_cast<uint8_t>((e->flags | TE_ELEMENT_DIRTY) & ~TE_ELEMENT_COMPOSED);
  TeBlockLayoutStale(line->owner);
  for (TeElement* s = NextSegmentOf(e); s != nullptr; s = NextSegmentOf(s)) s->flags |= TE_ELEMENT_DIRTY;
}

// Whether the line starts the text or follows a paragraph end or line break; after
// a tab, a change may still let a word move up to the line before.
bool FollowsBreak(const TeLine* line) {
  TePosition s = TeLayoutStartOf(&line->segment.element);
  if (s.piece->prev == nullptr && s.offset == 0) return true;
  if (s.offset != 0) return false;
  uint8_t k = s.piece->prev->paraEnd;
  return k == TE_PARA_END || k == TE_PARA_LINE;
}

int16_t LineInserted(TeElement* e, const TePosition* at, uint16_t) {
  auto* line = reinterpret_cast<TeLine*>(e);
  LineInvalidate(e);
  if (!FollowsBreak(line)) LineCheckPrevious(at, line);
  return 0;
}
void LineDeleted(TeElement* e, const TePosition* at, uint16_t count) {
  auto* line = reinterpret_cast<TeLine*>(e);
  LineInvalidate(e);
  if (!FollowsBreak(line)) LineCheckPrevious(at, line);
  InvalidateFollowing(e, at, int32_t{count} + 1);
}
void LineAttrsChanged(TeElement* e, const TePosition* at, int32_t count) {
  auto* line = reinterpret_cast<TeLine*>(e);
  LineInvalidate(e);
  if (!FollowsBreak(line)) LineCheckPrevious(at, line);
  InvalidateFollowing(e, at, count);
}

// The lines after `line` that a change of `count` positions from `at` reaches.
void InvalidateFollowing(TeElement* line, const TePosition* at, int32_t count) {
  TePosition p = TeLayoutNormal(*at);
  for (TeLine* next = TeLineNext(line); next != nullptr && count > 0; next = TeLineNext(&next->segment.element)) {
    TePosition start = TeLayoutStartOf(&next->segment.element);
    int32_t distance = TePieceDistance(p.piece, start.piece) + start.offset - p.offset;
    if (distance >= count) break;
    LineInvalidate(&next->segment.element);
  }
}

constexpr TeElementClass kSegmentClass{nullptr,         ElementDestroy, SegmentInvalidate, SegmentInserted,
                                       SegmentDeleted,  SegmentAttrsChanged, SegmentKind,   OwnerLine,
                                       NextSegmentOf,   PrevInLine};
constexpr TeElementClass kLineClass{nullptr,      ElementDestroy,   LineInvalidate, LineInserted, LineDeleted,
                                    LineAttrsChanged, LineKind,     OwnerLine,      NextSegmentOf, PrevInLine};

void Invalidate(TeElement* e) {
  if (e != nullptr) e->cls->invalidate(e);
}

// The edit lies in the line's first word when no break character comes before it on
// the line; that word may now fit on the preceding line.
void LineCheckPrevious(const TePosition* at, TeLine* line) {
  TeRunFont fs;
  TePosition end = TeLayoutNormal(*at);
  for (TePosition p = TeLayoutStartOf(&line->segment.element); !TeLayoutSame(p, end) && !TeLayoutAtFinal(p); p = TeLayoutStep(p)) {
    if (TeLayoutAtParaEnd(p)) return;
    TeLayoutSelectFont(fs, p.piece->run);
    if (TeLayoutCharAt(p) == fs.metrics.breakChar) return;
  }
  Invalidate(TeElementPrev(&line->segment.element));
}

// ---- word measurement ----

struct Composer {
  TeRunFont fonts;
  int16_t wordBreak = 0;  // break width of the font the last word ended in
};

// Measures the word at the marker and the gap after it; 0 at a paragraph end
// with no font change pending.
uint16_t MeasureWord(Composer& k, TeWordMeasure* wm) {
  wm->before = wm->after;
  wm->width = 0;
  wm->after = TeGap{};
  wm->ascent = wm->descent = 0;
  TePosition p = TeLayoutNormal(wm->marker.pos);
  wm->marker.pos = p;
  TeRunFont& fs = k.fonts;
  if (TeLayoutAtParaEnd(p)) {
    if (!wm->fontChanged) return 0;
    TeLayoutSelectFont(fs, p.piece->run);
    wm->ascent = fs.metrics.ascent;
    wm->descent = fs.metrics.descent;
    wm->fontChanged = 0;
    return 1;
  }
  TeLayoutSelectFont(fs, p.piece->run);
  bool measured = false;
  uint8_t c = TeLayoutCharAt(p);
  if (c != 0 && c != fs.metrics.breakChar) {
    measured = true;
    TeDeviceMoveTo(Dev(), nullptr, nullptr, 0);
    k.wordBreak = fs.metrics.breakWidth;
    wm->ascent = fs.metrics.ascent;
    wm->descent = fs.metrics.descent;
    char batch[kBatch];
    int n = 0;
    for (;;) {
      batch[n++] = static_cast<char>(c);
      if (n == kBatch) {
        TeDeviceMeasure(Dev(), batch, static_cast<uint16_t>(n));
        n = 0;
      }
      p = TeLayoutStep(p);
      if (TeLayoutAtParaEnd(p)) break;
      if (TeLayoutStartsRun(p) && p.piece->run != fs.run) {
        if (n > 0) TeDeviceMeasure(Dev(), batch, static_cast<uint16_t>(n));
        n = 0;
        TeLayoutSelectFont(fs, p.piece->run);
        wm->fontChanged = 1;
        k.wordBreak = fs.metrics.breakWidth;
        wm->ascent = std::max(wm->ascent, fs.metrics.ascent);
        wm->descent = std::max(wm->descent, fs.metrics.descent);
      }
      c = TeLayoutCharAt(p);
      if (c == 0 || c == fs.metrics.breakChar) break;
    }
    if (n > 0) TeDeviceMeasure(Dev(), batch, static_cast<uint16_t>(n));
    wm->width = TeDeviceGetAdvance(Dev());
  }
  // The gap: break characters up to the next word or paragraph end. A NUL counts
  // as nothing but is stepped over, so measuring always moves on.
  int count = 0;
  while (!TeLayoutAtParaEnd(p)) {
    if (TeLayoutStartsRun(p) && p.piece->run != fs.run) {
      TeLayoutSelectFont(fs, p.piece->run);
      wm->fontChanged = 1;
    }
    uint8_t g = TeLayoutCharAt(p);
    if (g == fs.metrics.breakChar) ++count;
    else if (g != 0 || count > 0 || measured) break;
    p = TeLayoutStep(p);
  }
  if (measured && !TeLayoutAtParaEnd(p) && count > 0) {
    int32_t a = (int32_t{k.wordBreak} + fs.metrics.breakWidth) / 2;
    if (count == 1) {
      wm->after.width = static_cast<int16_t>(a);
      if (!wm->noSqueeze) {
        const TeRun* run = p.piece->run;
        wm->after.stretch = Clamp16(int64_t{TeLayoutAttr<int32_t>(run, TE_WORDSPACESTRETCH)} * a / 100);
        wm->after.shrink = Clamp16(int64_t{TeLayoutAttr<int32_t>(run, TE_WORDSPACESHRINK)} * a / 100);
      }
    } else {
      wm->after.width = static_cast<int16_t>(count * a);
    }
  } else {
    wm->after.width = static_cast<int16_t>(int32_t{fs.metrics.breakWidth} * count);
  }
  wm->marker.pos = p;
  return 1;
}

// ---- segments ----

struct SegmentTotals {
  int32_t stretch = 0;
  int32_t shrink = 0;
};

void ComposeSegment(Composer& k, TeComposeCursor* cur, TeSegment* seg) {
  TeWordMeasure wm{};
  wm.marker.pos = TeLayoutNormal(cur->marker.pos);
  wm.noSqueeze = cur->noSqueeze;
  TeLayoutSelectFont(k.fonts, wm.marker.pos.piece->run);
  seg->alignOffset = seg->width = seg->naturalGap = seg->targetGap = seg->ascent = seg->descent = 0;
  int32_t width = 0;
  int32_t natural = 0, target = 0;
  SegmentTotals tot;
  const int32_t avail = cur->available;
  auto take = [&](const TeWordMeasure& w) {
    width += w.before.width + w.width;
    if (w.before.stretch != 0 || w.before.shrink != 0) {
      natural += w.before.width;
      target += w.before.width;
      tot.stretch += w.before.stretch;
      tot.shrink += w.before.shrink;
    }
    seg->ascent = std::max(seg->ascent, w.ascent);
    seg->descent = std::max(seg->descent, w.descent);
  };
  auto finish = [&] {
    seg->width = static_cast<int16_t>(std::clamp<int32_t>(width, INT16_MIN, INT16_MAX));
    seg->naturalGap = static_cast<int16_t>(natural);
    seg->targetGap = static_cast<int16_t>(target);
  };
  auto stepOverEnd = [&](TePosition p) { cur->marker.pos = TeLayoutStep(p); };
  if (MeasureWord(k, &wm) == 0) {  // nothing but a paragraph end
    seg->ascent = k.fonts.metrics.ascent;
    seg->descent = k.fonts.metrics.descent;
    stepOverEnd(wm.marker.pos);
    finish();
    return;
  }
  for (;;) {
    take(wm);
    cur->marker.pos = wm.marker.pos;
    TeWordMeasure next = wm;
    if (MeasureWord(k, &next) == 0) {
      width = std::min<int32_t>(width + next.before.width, std::max<int32_t>(avail, width));
      stepOverEnd(next.marker.pos);
      break;
    }
    int32_t more = next.before.width + next.width;
    if (width + more <= avail) {
      wm = next;
      continue;
    }
    if (cur->noSqueeze) break;
    // A justified paragraph: squeeze the gaps to take the word, or stretch them
    // and leave it for the next line.
    bool lastOfParagraph = TeLayoutAtParaEnd(TeLayoutNormal(next.marker.pos));
    bool fitsSqueezed = width + more - tot.shrink - next.before.shrink <= avail;
    bool squeeze = !lastOfParagraph && fitsSqueezed && (width + tot.stretch > avail || 2 * (avail - width) >= more);
    if (squeeze) {
      natural += next.before.width;
      target = natural + avail - width - more;
      width = avail;
      seg->ascent = std::max(seg->ascent, next.ascent);
      seg->descent = std::max(seg->descent, next.descent);
      cur->marker.pos = next.marker.pos;
    } else {
      target = natural + avail - width;
      width = avail;
    }
    break;
  }
  finish();
}

bool SegmentStillValid(const TeComposeCursor* cur, const TeSegment* seg) {
  if (seg->element.flags & TE_ELEMENT_DIRTY) return false;
  // Right and centred segments are filled against the room after the segment
  // before them, which an edit there changes.
  if (seg->x != cur->x || seg->available != cur->available) return false;
  switch (cur->tabKind) {
    case TE_TAB_CENTRE: return seg->alignOffset == seg->width / 2;
    case TE_TAB_LEFT: return seg->alignOffset == 0;
    case TE_TAB_RIGHT: return seg->alignOffset == seg->width;
    default: return false;
  }
}

// A segment element that starts exactly at the position, or a new one there.
TeSegment* SegmentAt(const TePosition& pos) {
  TeElement* e = TeLayoutObjectAt(pos.offset, 0, pos.piece);
  if (e != nullptr && e->cls == &kSegmentClass && TeLayoutSame(TeLayoutStartOf(e), pos)) return reinterpret_cast<TeSegment*>(e);
  return TeSegmentCreateAt(&pos, 0, nullptr);
}

uint16_t ComposeNextSegment(Composer& k, TeComposeCursor* cur, TeSegment* seg, TeSegment** next) {
  *next = nullptr;
  if (SegmentStillValid(cur, seg)) {
    cur->marker.pos = TeLayoutNormal(TeElementEnd(&seg->element));
    *next = TeSegmentNext(seg);
    if (*next != nullptr) return 1;
    // What follows a tab at its end may have moved to the next line before; it
    // is looked at again below, as after filling.
  } else {
    ComposeSegment(k, cur, seg);
    seg->x = cur->x;
    seg->available = cur->available;
    if (cur->tabKind == TE_TAB_RIGHT) seg->alignOffset = seg->width;
    else if (cur->tabKind == TE_TAB_CENTRE) seg->alignOffset = static_cast<int16_t>(seg->width / 2);
  }
  TePosition p = TeLayoutNormal(cur->marker.pos);
  cur->marker.pos = p;
  if (seg->width >= cur->available) return 0;
  if (TeLayoutAtFinal(p) && seg->width == 0) return 0;
  if (p.offset != 0 || p.piece->prev == nullptr || p.piece->prev->paraEnd != TE_PARA_TAB) return 0;
  TeSegment* s = SegmentAt(p);
  TeElementSetEnd(&s->element, &seg->element);
  *next = s;
  return 1;
}

TeLine* NewLineRecord(TeLine* line) {
  if (line == nullptr) line = static_cast<TeLine*>(TeStoryAlloc(sizeof(TeLine)));
  *line = TeLine{};
  line->segment.element.cls = &kLineClass;
  return line;
}

}  // namespace

// ---- creation and navigation ----

TeLine* TeLineCreate(TeBlock* block, TeLine* line) {
  line = NewLineRecord(line);
  line->owner = block;
  TeElementInit(0, &line->segment.element);
  return line;
}

TeLine* TeLineCreateAt(const TePosition* pos, uint16_t slot, TeLine* line) {
  TeElement* before = TeLayoutObjectAt(pos->offset, slot, pos->piece);
  TeLine* owner = before != nullptr ? OwnerLineOf(before) : nullptr;
  line = NewLineRecord(line);
  line->owner = owner != nullptr ? owner->owner : T()->block;
  TeElementInitAt(pos, slot, &line->segment.element);
  return line;
}

TeSegment* TeSegmentCreate(uint16_t slot, TeSegment* segment) {
  if (segment == nullptr) segment = static_cast<TeSegment*>(TeStoryAlloc(sizeof(TeSegment)));
  *segment = TeSegment{};
  segment->element.cls = &kSegmentClass;
  TeElementInit(slot, &segment->element);
  return segment;
}

TeSegment* TeSegmentCreateAt(const TePosition* pos, uint16_t slot, TeSegment* segment) {
  if (segment == nullptr) segment = static_cast<TeSegment*>(TeStoryAlloc(sizeof(TeSegment)));
  *segment = TeSegment{};
  segment->element.cls = &kSegmentClass;
  TeElementInitAt(pos, slot, &segment->element);
  return segment;
}

TeLine* TeLineNext(TeElement* element) {
  for (TeElement* e = TeElementNext(element); e != nullptr; e = TeElementNext(e))
    if (e->cls->kind(e) == TE_KIND_LINE) return reinterpret_cast<TeLine*>(e);
  return nullptr;
}

TeLine* TeLinePrev(TeElement* element) {
  for (TeElement* e = TeElementPrev(element); e != nullptr; e = TeElementPrev(e))
    if (e->cls->kind(e) == TE_KIND_LINE) return reinterpret_cast<TeLine*>(e);
  return nullptr;
}

TeSegment* TeSegmentNext(TeSegment* segment) {
  return reinterpret_cast<TeSegment*>(NextSegmentOf(&segment->element));
}
TeLine* TeSegmentLine(TeSegment* segment) { return OwnerLineOf(&segment->element); }

TeLine* TeTextFirstLine(const TeText* text) {
  TeElement* e = text->root.element;
  return e != nullptr && e->cls == &kLineClass ? reinterpret_cast<TeLine*>(e) : nullptr;
}

bool TeLineIsFirst(const TeLine* line) {
  TePosition s = TeLayoutStartOf(&line->segment.element);
  if (s.offset != 0) return false;
  return s.piece->prev == nullptr || s.piece->prev->paraEnd == TE_PARA_END;
}

int16_t TeLineAscent(TeLine* line) {
  int16_t a = line->segment.ascent;
  for (TeSegment* s = TeSegmentNext(&line->segment); s != nullptr; s = TeSegmentNext(s)) a = std::max(a, s->ascent);
  return a;
}

int16_t TeLineDescent(TeLine* line) {
  int16_t d = line->segment.descent;
  for (TeSegment* s = TeSegmentNext(&line->segment); s != nullptr; s = TeSegmentNext(s)) d = std::max(d, s->descent);
  return d;
}

int16_t TeLineIndentCarry(TeLine* line) {
  if (!TeLineIsFirst(line)) return line->indentCarry;
  TePosition s = TeLayoutStartOf(&line->segment.element);
  return Clamp16(int32_t{line->indentCarry} + TeLayoutAttr<int32_t>(s.piece->run, TE_FIRSTINDENT));
}

TeSegment* TeLineLastSegment(TeLine* line) {
  TeSegment* last = &line->segment;
  for (TeSegment* s = TeSegmentNext(last); s != nullptr; s = TeSegmentNext(s)) last = s;
  return last;
}

// ---- tab stops ----

uint16_t TeNextTabStop(TeTabState* st, uint16_t strictlyAfter, int16_t x) {
  auto reset = [st] {
    st->scan = nullptr;
    st->stop = 0;
    st->kind = TE_TAB_LEFT;
  };
  if (st->tabs == nullptr) return 0;
  if (x > st->rightLimit) {
    reset();
    return 0;
  }
  if (!strictlyAfter && st->scan != nullptr && x == st->stop) return 1;
  if (x < st->stop) reset();
  if (st->scan == nullptr) {
    st->scan = st->tabs;
    while (*st->scan == '|') ++st->scan;
  }
  for (;;) {
    const char* here = st->scan;
    if (*here == '\0') {  // past a last stop that does not repeat
      reset();
      return 0;
    }
    int32_t distance = TeParseDecimal(here);
    const char* bar = std::strchr(here, '|');
    bool repeats = bar != nullptr && bar[1] == '\0';
    // A repeating distance that does not move the stop forward would never pass x.
    if (repeats && distance <= 0) {
      reset();
      return 0;
    }
    int64_t stop = int64_t{st->stop} + distance;
    // A repeating stop far below x (after a large backward distance) reaches x in one
    // step instead of one distance at a time: the stops it skips all lie at or before x.
    if (repeats && (stop < x || (strictlyAfter && stop == x))) {
      const int64_t need = int64_t{x} - stop;
      stop += (strictlyAfter ? need / distance + 1 : (need + distance - 1) / distance) * distance;
    }
    if (stop > st->rightLimit) {
      reset();
      return 0;
    }
    st->stop = static_cast<int32_t>(stop);
    const char* next = bar != nullptr ? bar + 1 : here + std::strlen(here);
    if (bar == nullptr || !repeats) st->scan = next;  // the last stop with a bar repeats
    if (stop > x || (!strictlyAfter && stop == x)) {
      const char* comma = std::strchr(here, ',');
      char letter = comma != nullptr && (bar == nullptr || comma < bar) ? comma[1] : 'L';
      switch (letter) {
        case 'R': case 'r': st->kind = TE_TAB_RIGHT; break;
        case 'C': case 'c': st->kind = TE_TAB_CENTRE; break;
        case 'D': case 'd': st->kind = TE_TAB_DECIMAL; break;
        default: st->kind = TE_TAB_LEFT;
      }
      return 1;
    }
    if (bar == nullptr) {
      reset();
      return 0;
    }
  }
}

// ---- composing a line ----

uint16_t TeLineCompose(TeLine* line) {
  TeElement* el = &line->segment.element;
  if (el->flags & TE_ELEMENT_COMPOSED) return 0;
  if (el->flags & TE_ELEMENT_SHOWN) TeLineDamage(line);
  el->flags = static_cast<uint8_t>(el->flags & ~(TE_ELEMENT_DEFER_RIGHT | TE_ELEMENT_DEFER_CENTRE));
  Composer k;
  TePosition start = TeLayoutStartOf(el);
  const TeRun* para = start.piece->run;
  const bool first = TeLineIsFirst(line);
  const int16_t oldCarry = line->indentCarry;

  // Left edge.
  int32_t startX;
  if (first) {
    TeLayoutSelectFont(k.fonts, para);
    const char* bullet = TeLayoutAttrString(para, TE_BULLETSTRING);
    line->indentCarry = TeLayoutIsBullet(bullet) ? TeDeviceBulletWidth(Dev(), bullet) : 0;
    startX = int32_t{TeLayoutAttr<int32_t>(para, TE_FIRSTINDENT)} + line->indentCarry;
  } else {
    TeLine* prev = TeLinePrev(el);
    line->indentCarry = prev != nullptr ? TeLineIndentCarry(prev) : 0;
    startX = TeLayoutAttr<int32_t>(para, TE_PARAINDENT);
    if (TeLayoutAttr<int16_t>(para, TE_BINDENTSTYLE) == 0) startX += line->indentCarry;
  }
  startX = std::clamp<int32_t>(startX, 0, kNoLimit);

  // Right limit.
  uint16_t formatWidth = TeBlockFormatWidth(line->owner);
  int32_t limit = kNoLimit, available = kNoLimit;
  if (formatWidth != 0) {
    limit = std::clamp<int32_t>(int32_t{formatWidth} - TeLayoutAttr<int32_t>(para, TE_PARARINDENT), 0, kNoLimit);
    available = limit - startX;
  }

  int16_t quad = TeLayoutAttr<int16_t>(para, TE_QUADMODE);
  TeComposeCursor cur{};
  cur.marker.pos = start;
  cur.x = static_cast<int16_t>(startX);
  cur.tabKind = TE_TAB_LEFT;
  cur.noSqueeze = TeQuadNotJustified(quad);
  cur.available = Clamp16(available);

  TeTabState tabs{TeLayoutAttrString(para, TE_TABSPEC), static_cast<int16_t>(limit), nullptr, 0, TE_TAB_LEFT};
  TeSegment* seg = &line->segment;
  TeSegment* next = nullptr;
  bool noStop = false;
  TePosition tabAt{};  // the tab the line could find no stop for
  while (ComposeNextSegment(k, &cur, seg, &next)) {
    int16_t end = Clamp16(int32_t{seg->x} + seg->width - seg->alignOffset);
    if (!TeNextTabStop(&tabs, 1, end)) {
      noStop = true;
      tabAt = TePosition{next->element.start->piece->prev, next->element.start->piece->prev->length};
      break;
    }
    int32_t stop = tabs.stop;
    cur.x = static_cast<int16_t>(stop);
    cur.tabKind = tabs.kind;
    cur.available = Clamp16(tabs.kind == TE_TAB_LEFT ? limit - stop : limit - end);
    seg = next;
    next = nullptr;
  }
  TePosition lineEnd = cur.marker.pos;
  TeSegment* last = seg;
  // A reused last segment that ends right before a tab: the line was ended there
  // because the tab had no stop, and so it stays unaligned.
  // (A line that ends with its paragraph's end before a tab that starts the next
  // paragraph is not one.)
  if (TePosition e = TeLayoutNormal(lineEnd);
      !noStop && TeLayoutAtParaEnd(e) && e.piece->paraEnd == TE_PARA_TAB &&
      (e.offset > 0 || (e.piece->prev != nullptr && e.piece->prev->paraEnd == TE_PARA_TAB))) {
    noStop = true;
    tabAt = e;
  }
  int32_t lastAvailable = cur.available;

  if (last->width > lastAvailable) {
    if (last == &line->segment) {
      if (lineEnd.offset == 0 && lineEnd.piece->prev != nullptr && lineEnd.piece->prev->paraEnd == TE_PARA_TAB &&
          !TeLayoutSame(lineEnd, start))
        lineEnd = TePosition{lineEnd.piece->prev, lineEnd.piece->prev->length};
    } else if (!TeLayoutSame(TeLayoutStartOf(&last->element), start)) {
      // The overflowing segment starts the next line (the element there is made
      // into that line, so composition goes on from the segment before it). One
      // that starts where the line does stays on it: a line is never empty.
      lineEnd = TeLayoutStartOf(&last->element);
      last = reinterpret_cast<TeSegment*>(TeElementPrev(&last->element));
    }
  } else if (noStop) {
    if (!TeLayoutSame(TeLayoutNormal(tabAt), start)) lineEnd = tabAt;
  } else if (cur.tabKind == TE_TAB_LEFT) {
    uint16_t align = TeQuadAlignClass(quad);
    if (align != TE_TAB_LEFT) {
      if (formatWidth != 0) {
        if (align == TE_TAB_RIGHT) {
          last->x = static_cast<int16_t>(limit);
          last->alignOffset = last->width;
        } else {
          last->x = static_cast<int16_t>((int32_t{last->x} + limit) / 2);
          last->alignOffset = static_cast<int16_t>(last->width / 2);
        }
      } else {
        el->flags |= align == TE_TAB_RIGHT ? TE_ELEMENT_DEFER_RIGHT : TE_ELEMENT_DEFER_CENTRE;
      }
    }
  }

  // The next line, and the last segment extended up to it.
  lineEnd = TeLayoutNormal(lineEnd);
  TeLine* nextLine = nullptr;
  bool emptyLast = TeLayoutAtFinal(lineEnd) && lineEnd.offset == 0 && lineEnd.piece->prev != nullptr &&
                   lineEnd.piece->prev->paraEnd == TE_PARA_END && !TeLayoutSame(lineEnd, start);
  if (!TeLayoutAtFinal(lineEnd) || emptyLast) {
    TeElement* there = TeLayoutObjectAt(lineEnd.offset, 0, lineEnd.piece);
    if (there != nullptr && there->cls == &kLineClass && TeLayoutSame(TeLayoutStartOf(there), lineEnd) && there != el)
      nextLine = reinterpret_cast<TeLine*>(there);
    else if (!TeLayoutSame(lineEnd, start))
      nextLine = TeLineCreateAt(&lineEnd, 0, nullptr);
    else  // a line that took nothing makes none at its own start, which would replace it
      nextLine = TeLineNext(el);
  }
  TeElementSetEnd(nextLine != nullptr ? &nextLine->segment.element : nullptr, &last->element);
  el->flags = static_cast<uint8_t>(el->flags & ~TE_ELEMENT_DIRTY);

  // Leading: LineLead is a percentage of the line's height, ParaLead of the
  // spaced height, added above first lines of paragraphs.
  if (start.piece->prev == nullptr && start.offset == 0) {
    line->leading = 0;
  } else {
    int32_t height = int32_t{TeLineAscent(line)} + TeLineDescent(line);
    int64_t leading = int64_t{TeLayoutAttr<int32_t>(para, TE_LINELEAD)} * height / 100 - height;
    if (first) leading += int64_t{TeLayoutAttr<int32_t>(para, TE_PARALEAD)} * (height + leading) / 100;
    line->leading = Clamp16(static_cast<int32_t>(std::clamp<int64_t>(leading, INT16_MIN, INT16_MAX)));
  }

  if (nextLine != nullptr && line->indentCarry != oldCarry && !TeLineIsFirst(nextLine))
    nextLine->segment.element.flags =
        static_cast<uint8_t>((nextLine->segment.element.flags | TE_ELEMENT_DIRTY) & ~TE_ELEMENT_COMPOSED);
  el->flags |= TE_ELEMENT_COMPOSED;
  return 1;
}

uint16_t TeLinePlace(int16_t* y, TeLine* line) {
  int32_t baseline = int32_t{*y} + TeLineAscent(line) + line->leading;
  if (baseline != line->baseline) {
    if (line->segment.element.flags & TE_ELEMENT_SHOWN) TeLineDamage(line);
    line->baseline = Clamp16(baseline);
    TeRect r{};
    TeBlockDamage(line->owner, TeLineRect(&r, line));
  }
  *y = Clamp16(int32_t{line->baseline} + TeLineDescent(line));
  return (line->segment.element.flags & (TE_ELEMENT_DEFER_RIGHT | TE_ELEMENT_DEFER_CENTRE)) != 0 ? 1 : 0;
}

void TeLineAlignDeferred(int16_t blockWidth, uint16_t force, TeLine* line) {
  TeElement* el = &line->segment.element;
  uint8_t defer = el->flags & (TE_ELEMENT_DEFER_RIGHT | TE_ELEMENT_DEFER_CENTRE);
  if (defer == 0) return;
  if (el->flags & TE_ELEMENT_SHOWN) {
    if (!force) return;
    TeLineDamage(line);
  }
  TeSegment* last = TeLineLastSegment(line);
  int32_t over = int32_t{last->x} + last->width - blockWidth;
  last->alignOffset = Clamp16((defer & TE_ELEMENT_DEFER_RIGHT) ? over : over / 2);
  TeLineDamage(line);
}

// ---- positions, attributes and fonts shared with the geometry ----

TePosition TeLayoutNormal(TePosition p) {
  while (p.offset >= p.piece->length && p.piece->paraEnd == TE_PARA_NONE && p.piece->next != nullptr)
    p = TePosition{p.piece->next, 0};
  if (p.offset > TePieceSize(p.piece)) p.offset = static_cast<uint16_t>(TePieceSize(p.piece));
  return p;
}

bool TeLayoutAtParaEnd(const TePosition& p) { return p.offset >= p.piece->length && p.piece->paraEnd != TE_PARA_NONE; }
bool TeLayoutAtFinal(const TePosition& p) {
  return p.piece->paraEnd == TE_PARA_END_OF_TEXT && p.offset >= p.piece->length;
}
bool TeLayoutSame(const TePosition& a, const TePosition& b) { return a.piece == b.piece && a.offset == b.offset; }

uint8_t TeLayoutCharAt(const TePosition& p) {
  char c = 0;
  TeCharBufferRead(&c, p.piece->offset + p.offset, 1, &TeCurrentEngine()->currentText->buffer);
  return static_cast<uint8_t>(c);
}

TePosition TeLayoutStep(TePosition p) {
  if (TeLayoutAtParaEnd(p)) return p.piece->next != nullptr ? TeLayoutNormal(TePosition{p.piece->next, 0}) : p;
  ++p.offset;
  return TeLayoutNormal(p);
}

bool TeLayoutStartsRun(const TePosition& p) { return p.offset == 0 && (p.piece->runFlags & TE_RUN_FIRST) != 0; }

TePosition TeLayoutStartOf(const TeElement* e) { return TeLayoutNormal(TePosition{e->start->piece, e->start->offset}); }

const char* TeLayoutAttrString(const TeRun* run, uint16_t i) {
  return static_cast<const char*>(TeRunAttrsEffective(&run->attrs, i));
}

void TeLayoutSelectFont(TeRunFont& fs, const TeRun* run) {
  if (fs.run == run) return;
  TeFontAttrs attrs{TeLayoutAttrString(run, TE_FONTNAME),
                    static_cast<const uint16_t*>(TeRunAttrsEffective(&run->attrs, TE_FONTSIZE)),
                    static_cast<const uint8_t*>(TeRunAttrsEffective(&run->attrs, TE_FONTEMPHASIS)),
                    static_cast<const int32_t*>(TeRunAttrsEffective(&run->attrs, TE_FONTCOLOR))};
  const TeDeviceParams* dev = TeCurrentEngine()->device;
  TeDeviceSelectFont(&attrs, dev);
  fs.run = run;
  fs.metrics = TeDeviceMetrics{};
  if (!TeDeviceGetMetrics(dev, &fs.metrics)) fs.metrics = TeDeviceMetrics{' ', 0, 0, 0};
  TeEngine* e = TeCurrentEngine();
  e->metricsValid = 1;
  e->breakChar = fs.metrics.breakChar;
  e->breakWidth = fs.metrics.breakWidth;
  e->ascent = fs.metrics.ascent;
  e->descent = fs.metrics.descent;
}

bool TeLayoutIsBullet(const char* b) {
  return b != nullptr && b[0] != '\0' && !(b[0] == '\\' && b[1] == '0' && b[2] == '\0');
}

// Editing between two positions: breaks, deletion, styles and attribute sets over a
// range, and the range's tagged text (measured, written and read back).
#include <cstring>

#include "text/te_internal.h"

namespace {

TeText* T() { return TeCurrentEngine()->currentText; }

bool Same(const TePosition& a, const TePosition& b) { return a.piece == b.piece && a.offset == b.offset; }

bool AtRunStart(const TePosition& p) { return p.offset == 0 && (p.piece->runFlags & TE_RUN_FIRST) != 0; }

// The piece that begins at p, splitting p's piece when p lies inside it.
TePiece* PieceAt(const TePosition& p) { return p.offset == 0 ? p.piece : TePieceSplit(p.offset, p.piece); }

// A run made for a change that is destroyed unless the change keeps it.
struct RunGuard {
  TeRun* run;
  ~RunGuard() {
    if (run != nullptr) TeRunDestroy(1, run);
  }
  TeRun* release() {
    TeRun* r = run;
    run = nullptr;
    return r;
  }
};

// ---- tagged text: one walk for measuring and writing ----

// Calls f(chars, n) for each stretch of the buffer between offset and offset + count.
template <class F>
void ForEachSpan(const TeCharBuffer* b, uint32_t offset, uint32_t count, F&& f) {
  while (count > 0) {
    uint32_t at = offset & TE_CHUNK_MASK;
    uint32_t n = TE_CHUNK_SIZE - at;
    if (n > count) n = count;
    f(b->chunks[offset >> TE_CHUNK_SHIFT] + at, n);
    offset += n;
    count -= n;
  }
}

// Characters with no form of their own: "<" is doubled, and a NUL is followed by a
// second NUL, which the reader takes back as one.
inline bool Doubled(char c) { return c == '<' || c == '\0'; }

struct Counter {
  uint32_t n = 0;
  void chars(const char* s, uint32_t count) {
    n += count;
    for (uint32_t i = 0; i < count; ++i) n += Doubled(s[i]) ? 1 : 0;
  }
  void paraEnd(uint8_t) { n += 2; }
  void tag(const TeRunAttrs* a) { n += TeRunTagLength(a); }
};

struct Writer {
  char* out;
  uint32_t n = 0;
  void chars(const char* s, uint32_t count) {
    uint32_t from = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (!Doubled(s[i])) continue;
      std::memcpy(out + n, s + from, i + 1 - from);
      n += i + 1 - from;
      out[n++] = s[i];
      from = i + 1;
    }
    std::memcpy(out + n, s + from, count - from);
    n += count - from;
  }
  void paraEnd(uint8_t kind) {
    out[n++] = '<';
    out[n++] = kind == TE_PARA_LINE ? '-' : (kind == TE_PARA_TAB ? '|' : '=');
  }
  void tag(const TeRunAttrs* a) { n += TeRunTagWrite(a, out + n); }
};

template <class Sink>
void WalkTagged(const TePosition& start, const TePosition& end, uint16_t plain, Sink& sink) {
  TePosition a = TePositionNormal(start), b = TePositionNormal(end);
  const TeText* t = T();
  bool endIsFinal = TePositionIsFinal(&b);
  if (plain == 0) sink.tag(&a.piece->run->attrs);
  TePiece* p = a.piece;
  uint32_t o = a.offset;
  for (;;) {
    uint32_t stop = p == b.piece ? b.offset : TePieceSize(p);
    uint32_t charStop = stop < p->length ? stop : p->length;
    if (o < charStop) ForEachSpan(&t->buffer, p->offset + o, charStop - o, [&](const char* s, uint32_t n) { sink.chars(s, n); });
    if (stop > p->length && p->paraEnd != TE_PARA_NONE) sink.paraEnd(p->paraEnd);
    if (p == b.piece) return;
    const TeRun* before = p->run;
    p = p->next;
    while (p != nullptr && p != b.piece && TePieceSize(p) == 0) p = p->next;
    if (p == nullptr) return;  // an end before the start: the walk stops at the text's end
    o = 0;
    // A run that begins at the range's end only counts when the end is the text's
    // final position: its attributes wait there for what is typed next.
    if (plain == 0 && p->run != before && (p != b.piece || b.offset != 0 || endIsFinal)) sink.tag(&p->run->attrs);
  }
}

// ---- tagged text: reading ----

struct TagReader {
  uint16_t mode;
  uint16_t takeFollowing;
  bool inserted = false;
  TeFrameMarker at;         // the insertion point, after everything read so far
  TeFrameMarker tagStart;   // where the text of the last tag began
  bool seenTag = false;
  TeStyle* tagStyle = nullptr;
  TeAttrSet tagSet{};
  TeAttrValues tagValues{};
  uint16_t clientFlags[TE_ATTR_COUNT] = {};
  TeAttrValues clientValues{};
  bool haveClientValues = false;

  TagReader(const TePosition& p, uint16_t m, uint16_t f) : mode(m), takeFollowing(f), at(p), tagStart(p) {
    tagStart.get()->staysBefore = 1;  // text read after the tag goes behind its start
  }
  ~TagReader() {
    TeValuesRelease(0, &tagValues);
    TeValuesRelease(0, &clientValues);
  }

  void begin() {
    if (mode == 2) return;
    // The local settings of the run at the insertion point, copied so that they
    // survive the edits; a tag's settings fall back to them afterwards.
    const TeRunAttrs* run = TePositionRunAttrs(&at.pos());
    if (run->localValues != nullptr) {
      TeValuesCopy(run->localValues, &clientValues);
      haveClientValues = true;
      std::memcpy(clientFlags, run->localFlags, sizeof clientFlags);
    }
    TeValuesInitDefaults(&tagValues);
  }

  void insertChars(const char* s, uint32_t n) {
    while (n > 0) {
      uint16_t k = n > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(n);
      TeTextInsert(at.pos().offset, s, k, inserted ? 1 : takeFollowing, at.pos().piece);
      inserted = true;
      s += k;
      n -= k;
    }
  }
  // Ordinary characters; a NUL pair stands for one NUL.
  void chars(const char* s, const char* end) {
    while (s < end) {
      auto* nul = static_cast<const char*>(std::memchr(s, '\0', static_cast<size_t>(end - s)));
      if (nul == nullptr || nul + 1 >= end || nul[1] != '\0') {
        const char* stop = nul == nullptr ? end : nul + 1;
        insertChars(s, static_cast<uint32_t>(stop - s));
        s = stop;
        continue;
      }
      insertChars(s, static_cast<uint32_t>(nul + 1 - s));
      s = nul + 2;
    }
  }
  void breakOf(char c) {
    uint16_t type = c == '=' ? 1 : (c == '-' ? 2 : 3);
    TeInsertBreak(type, inserted ? 0 : takeFollowing, &at.pos());
    inserted = true;
  }

  void applyTag() { TeRangeApplyAttributes(&at.pos(), tagStyle, &tagSet, &tagStart.pos()); }

  void tagBegins() {
    if (mode == 2) return;
    if (seenTag) {
      applyTag();
      // What the last tag set goes back, for the text after it, to the insertion
      // point's own setting or to no local setting.
      for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i) {
        TeAttrSetEntry& e = tagSet.entries[i];
        if (e.state != TE_STATE_SET) continue;
        if (haveClientValues && clientFlags[i] != 0) e = TeAttrSetEntry{TeValuesPointer(&clientValues, i), TE_STATE_SET};
        else e = TeAttrSetEntry{nullptr, TE_STATE_RESET};
      }
    }
    tagStyle = nullptr;
    tagStart.pos() = at.pos();
    seenTag = true;
  }

  void tagEnds(const char* content, uint32_t length) {
    if (mode == 2) return;
    auto* copy = static_cast<char*>(TeScratchBuffer(1, length + 1));
    std::memcpy(copy, content, length);
    copy[length] = '\0';
    char* plus = std::strchr(copy, '+');
    if (plus != nullptr) *plus = '\0';
    if (mode == 0) {
      TeText* t = T();
      tagStyle = TeStyleFindName(t, copy);
      if (tagStyle == nullptr) tagStyle = TeStyleMake(t, copy, &t->defaultStyle, nullptr);
    }
    bool setHere[TE_ATTR_COUNT] = {};
    for (char* p = plus != nullptr ? plus + 1 : nullptr; p != nullptr;) {
      char* next = std::strchr(p, '+');
      if (next != nullptr) *next = '\0';
      uint16_t i = TeValuesParse(&tagValues, p);
      if (i < TE_ATTR_COUNT) setHere[i] = true;
      p = next != nullptr ? next + 1 : nullptr;
    }
    for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i)
      if (setHere[i]) tagSet.entries[i] = TeAttrSetEntry{TeValuesPointer(&tagValues, i), TE_STATE_SET};
  }

  void end() {
    if (mode != 2 && seenTag) applyTag();
  }
};

}  // namespace

TePosition TePositionNormal(const TePosition& pos) {
  TePosition p = pos;
  while (p.offset >= TePieceSize(p.piece) && p.piece->next != nullptr) {
    p.offset = static_cast<uint16_t>(p.offset - TePieceSize(p.piece));
    p.piece = p.piece->next;
  }
  return p;
}

void TeInsertBreak(uint16_t type, uint16_t atBoundary, const TePosition* pos) {
  static constexpr uint8_t kKind[4] = {TE_PARA_NONE, TE_PARA_END, TE_PARA_LINE, TE_PARA_TAB};
  if (type < 1 || type > 3) return;  // not a break the storage knows
  TeTextInsertParaEnd(pos->offset, kKind[type], atBoundary, pos->piece);
}

void TeRangeDelete(const TePosition* end, const TePosition* start) {
  TeFrameMarker s(TePositionNormal(*start)), e(TePositionNormal(*end));
  if (Same(s.pos(), e.pos())) return;
  // Deleting up to the end leaves the final run with the attributes of the
  // deleted text's start, so what is typed there next continues them.
  TeRun* last = e.pos().piece->run;
  TeRun* first = s.pos().piece->run;
  if (TePositionIsFinal(&e.pos()) && last != first && !TeRunAttrsEqual(&last->attrs, &first->attrs))
    TeRunReplaceAttrs(last, &first->attrs);
  TeTextDelete(s.pos().offset, e.pos().piece, e.pos().offset, s.pos().piece);
}

uint16_t TeRangeApplyAttributes(const TePosition* end, TeStyle* style, const TeAttrSet* set, const TePosition* start) {
  TeFrameMarker s(TePositionNormal(*start)), e(TePositionNormal(*end));
  bool sAtStart = AtRunStart(s.pos());
  if (Same(s.pos(), e.pos())) {
    if (!TePositionIsFinal(&s.pos())) return 0;
    if (sAtStart) TeRunChangeAttrs(s.pos().piece->run, set, style);
  }
  TeRun* r = s.pos().piece->run;
  TeRun* g = e.pos().piece->run;
  if (!sAtStart && r != g) {
    RunGuard d{TeRunCreateFrom(r, style, set)};
    if (TeRunAttrsEqual(&d.run->attrs, &r->attrs)) {
      r = TeRunNext(r);
    } else {
      TePiece* at = PieceAt(s.pos());
      TeRun* kept = d.release();
      TeRunStartAt(kept, at);
      r = TeRunNext(kept);
    }
  }
  while (r != nullptr && r != g) r = TeRunNext(TeRunChangeAttrs(r, set, style));
  if (r == nullptr) return 1;
  if (!sAtStart && r == s.pos().piece->run) {
    // The whole range lies inside one run: it becomes three.
    RunGuard d{TeRunCreateFrom(r, style, set)};
    if (TeRunAttrsEqual(&d.run->attrs, &r->attrs)) return 0;
    if (!TePositionIsFinal(&e.pos())) {
      RunGuard after{TeRunCreateFrom(r, nullptr, nullptr)};
      TePiece* at = PieceAt(e.pos());
      TeRunStartAt(after.release(), at);
    }
    TePiece* at = PieceAt(s.pos());
    TeRunStartAt(d.release(), at);
    return 1;
  }
  const TePosition& ep = e.pos();
  if (ep.offset != 0 || ep.piece != r->firstPiece) {
    RunGuard d{TeRunCreateFrom(r, style, set)};
    if (!TeRunAttrsEqual(&d.run->attrs, &r->attrs)) {
      if (TePositionIsFinal(&ep)) {
        TeRunChangeAttrs(r, set, style);
        return 1;
      }
      TePiece* at = PieceAt(ep);
      TeRun* head = d.release();
      TeRunTakeHead(head, r, at);
      r = head;
    }
  }
  TeRun* prev = TeRunPrev(r);
  if (prev != nullptr && TeRunAttrsEqual(&prev->attrs, &r->attrs)) TeRunAbsorbNext(prev);
  return 1;
}

uint32_t TeRangeTaggedSize(const TePosition* end, uint16_t plain, const TePosition* start) {
  Counter c;
  WalkTagged(*start, *end, plain, c);
  return c.n;
}

uint32_t TeRangeWriteTagged(const TePosition* end, char* buffer, uint16_t plain, const TePosition* start) {
  Writer w{buffer};
  WalkTagged(*start, *end, plain, w);
  return w.n;
}

void TeInsertTagged(const char* text, uint32_t length, uint16_t mode, uint16_t takeFollowing, TePosition* pos) {
  TagReader r(*pos, mode, takeFollowing);
  r.begin();
  const char* s = text;
  const char* end = text != nullptr ? text + length : text;
  const char* plainFrom = s;
  while (s < end) {
    auto* lt = static_cast<const char*>(std::memchr(s, '<', static_cast<size_t>(end - s)));
    if (lt == nullptr) break;
    r.chars(plainFrom, lt);
    plainFrom = s = end;  // unless the "<" turns out to be complete, the text ends here
    if (lt + 1 >= end) break;
    char c = lt[1];
    if (c == '<') {
      plainFrom = lt + 1;  // the second "<" is an ordinary character
      s = lt + 2;
      continue;
    }
    if (c == '=' || c == '-' || c == '|') {
      r.breakOf(c);
      plainFrom = s = lt + 2;
      continue;
    }
    // A tag that is not closed within the length is dropped with the rest.
    auto* gt = static_cast<const char*>(std::memchr(lt + 1, '>', static_cast<size_t>(end - lt - 1)));
    if (gt == nullptr) break;
    r.tagBegins();
    r.tagEnds(lt + 1, static_cast<uint32_t>(gt - lt - 1));
    plainFrom = s = gt + 1;
  }
  r.chars(plainFrom, end);
  r.end();
  *pos = r.at.pos();
}

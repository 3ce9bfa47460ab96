// Text storage: a piece table over an append-only buffer of 128-byte chunks.
// Every primitive allocates what it needs before it changes a list, so a failed
// allocation (which abandons the operation) leaves pieces, runs and markers whole.
#include <cstddef>
#include <cstring>

#include "text/te_internal.h"

namespace {

TeText* T() { return TeCurrentEngine()->currentText; }

// Makes sure the chunks for `count` more characters exist, growing the table first.
void ReserveChunks(TeCharBuffer* b, uint32_t count) {
  // A new buffer has index -1 and no current chunk, so nothing is available yet.
  uint32_t avail = b->index >= 0 ? TE_CHUNK_SIZE - b->offset : 0;
  if (count <= avail) return;
  // Rounds up to whole chunks. With index 0, offset 100 and 200 more characters, 28 fit and 172
  // remain, so need is 2 and last is 2.
  uint32_t need = (count - avail + TE_CHUNK_SIZE - 1) / TE_CHUNK_SIZE;
  uint32_t last = static_cast<uint32_t>(b->index + 1) + need - 1;  // highest chunk index needed
  if (last >= b->capacity) {
    uint32_t cap = b->capacity;
    while (last >= cap) cap += TE_CHUNK_TABLE_STEP;
    if (cap > 0x7FFF) TeAllocFailed();  // the index is 16-bit signed
    auto** table = static_cast<char**>(TeStoryAlloc(cap * sizeof(char*)));
    // Just the table is replaced; the chunks stay where they are. Entries past the old capacity
    // must come zeroed from TeStoryAlloc, because the loop below takes a null entry for a chunk
    // still to be allocated.
    std::memcpy(table, b->chunks, b->capacity * sizeof(char*));
    TeFree(b->chunks);
    b->chunks = table;
    b->capacity = static_cast<uint16_t>(cap);
  }
  // Chunks left behind by TeCharBufferUnappend or TeCharBufferReset are found here and reused.
  for (uint32_t i = static_cast<uint32_t>(b->index + 1); i <= last; ++i)
    if (b->chunks[i] == nullptr) b->chunks[i] = static_cast<char*>(TeStoryAlloc(TE_CHUNK_SIZE));
}

// Counts from p to the run's end; pieces of the run before p are left out.
uint32_t RunSizeFrom(const TePiece* p) {
  uint32_t n = 0;
  for (const TePiece* x = p; x != nullptr && x->run == p->run; x = x->next) n += TePieceSize(x);
  return n;
}

}  // namespace

// ---- buffer ----

void TeCharBufferCreate(TeCharBuffer* b) {
  // An empty buffer stands at the end of an imaginary chunk -1: its write position is -1 * 128 +
  // 128 = 0, and the first append steps to chunk 0 as it would from a full chunk.
  auto** table = static_cast<char**>(TeStoryAlloc(TE_CHUNK_TABLE_STEP * sizeof(char*)));
  *b = TeCharBuffer{table, TE_CHUNK_TABLE_STEP, -1, TE_CHUNK_SIZE};
}

void TeCharBufferFree(uint16_t flags, TeCharBuffer* b) {
  if (b->chunks != nullptr) {
    // Chunks are allocated in index order without holes, so the first null entry ends the list.
    for (uint16_t i = 0; i < b->capacity && b->chunks[i] != nullptr; ++i) TeFree(b->chunks[i]);
    TeFree(b->chunks);
  }
  b->chunks = nullptr;
  b->capacity = 0;
  if (flags & 1) TeFree(b);
}

uint32_t TeCharBufferWritePos(const TeCharBuffer* b) {
  return static_cast<uint32_t>(static_cast<int32_t>(b->index) * TE_CHUNK_SIZE + b->offset);
}

// Returns the buffer offset of the first new character. Chunks are reserved before a byte is
// copied, so a failed allocation leaves the write position unchanged.
uint32_t TeCharBufferAppend(const char* chars, uint32_t count, TeCharBuffer* b) {
  uint32_t start = TeCharBufferWritePos(b);
  ReserveChunks(b, count);
  while (count > 0) {
    // A chunk just filled stays current with offset 128; the step to the next one waits for a
    // further character.
    if (b->offset == TE_CHUNK_SIZE) {
      ++b->index;
      b->offset = 0;
    }
    uint32_t n = TE_CHUNK_SIZE - b->offset;
    if (n > count) n = count;
    std::memcpy(b->chunks[b->index] + b->offset, chars, n);
    b->offset = static_cast<uint16_t>(b->offset + n);
    chars += n;
    count -= n;
  }
  return start;
}

void TeCharBufferUnappend(uint32_t count, TeCharBuffer* b) {
  if (count <= b->offset) {
    b->offset = static_cast<uint16_t>(b->offset - count);
    return;
  }
  // The count reaches into earlier chunks. From index 2, offset 10, taking back 150 leaves r =
  // 140, so index becomes 0 and offset 128 - 12 = 116, matching 266 - 150. The chunks stay
  // allocated.
  uint32_t r = count - b->offset;
  b->index = static_cast<int16_t>(b->index - 1 - static_cast<int32_t>(r / TE_CHUNK_SIZE));
  b->offset = static_cast<uint16_t>(TE_CHUNK_SIZE - r % TE_CHUNK_SIZE);
}

void TeCharBufferReset(TeCharBuffer* b) {
  if (b->index < 0) return;
  b->index = 0;
  b->offset = 0;
}

// A range may cross chunks: 20 characters from offset 120 are copied as 8 from chunk 0 and 12 from
// chunk 1. The range must lie within what was appended.
void TeCharBufferRead(char* dst, uint32_t offset, uint32_t count, const TeCharBuffer* b) {
  while (count > 0) {
    uint32_t chunk = offset >> TE_CHUNK_SHIFT, at = offset & TE_CHUNK_MASK;
    uint32_t n = TE_CHUNK_SIZE - at;
    if (n > count) n = count;
    std::memcpy(dst, b->chunks[chunk] + at, n);
    dst += n;
    offset += n;
    count -= n;
  }
}

// ---- pieces ----

TePiece* TePieceCreate(TeStyle* style, TeLayoutNode* node, TePiece* p) {
  if (p == nullptr) p = static_cast<TePiece*>(TeStoryAlloc(sizeof(TePiece)));
  *p = TePiece{nullptr, nullptr, 0, 0, TE_PARA_END_OF_TEXT, TE_RUN_FIRST | TE_RUN_LAST, nullptr, node};
  // The run is attached after the piece is filled in, since the assignment above would wipe the
  // pointer.
  p->run = TeRunCreate(style, p);
  return p;
}

TePiece* TePieceCopy(const TePiece* src, TePiece* dst) {
  if (dst == nullptr) dst = static_cast<TePiece*>(TeStoryAlloc(sizeof(TePiece)));
  *dst = *src;
  // The copy shares run, layout node and buffer characters with src but belongs to no list until
  // the caller links it.
  dst->next = dst->prev = nullptr;
  return dst;
}

void TePieceUnlink(uint16_t flags, TePiece* p) {
  if (p->prev == nullptr) return;  // the first piece stays for the life of the text
  TePiece* next = p->next;
  // A run that loses its first or last piece passes that flag to the neighbour in the same run.
  // This needs the links, so it happens before they are cut.
  if (p->runFlags & TE_RUN_FIRST) {
    if (!(p->runFlags & TE_RUN_LAST) && next != nullptr) next->runFlags |= TE_RUN_FIRST;
    TeRunFirstPieceLeaving(p->run);
  } else if (p->runFlags & TE_RUN_LAST) {
    p->prev->runFlags |= TE_RUN_LAST;
  }
  TeText* t = T();
  // A piece that leaves the list must not remain the append piece, or a later insertion would
  // compare against a stale pointer.
  if (t != nullptr && t->appendPiece == p) t->appendPiece = nullptr;
  p->prev->next = next;
  if (next != nullptr) next->prev = p->prev;
  p->next = p->prev = nullptr;
  if (flags & 1) TeFree(p);
}

uint16_t TePieceReaches(const TePiece* target, const TePiece* p) {
  for (; p != nullptr; p = p->next)
    if (p == target) return 1;
  return 0;
}

// Measures from the start of one piece to the start of the other, negative when to comes first.
// The order is not known beforehand, so both directions are tried. 0 also stands for pieces that
// do not reach each other.
int32_t TePieceDistance(const TePiece* from, const TePiece* to) {
  if (from == to || from == nullptr || to == nullptr) return 0;
  int64_t n = 0;
  for (const TePiece* p = from; p != nullptr; p = p->next) {
    if (p == to) return static_cast<int32_t>(n);
    n += TePieceSize(p);
  }
  n = 0;
  for (const TePiece* p = to; p != nullptr; p = p->next) {
    if (p == from) return static_cast<int32_t>(-n);
    n += TePieceSize(p);
  }
  return 0;
}

// p keeps the part before a, and a new piece behind it takes the rest with the paragraph end.
// Offset 40, length 10 and a = 4 give p 40/4 and q 44/6. An a above the length cuts behind the
// paragraph end and makes q empty; a = 0 empties p instead.
TePiece* TePieceSplit(uint16_t a, TePiece* p) {
  TePiece* q = TePieceCopy(p, nullptr);
  TeText* t = T();
  q->next = p->next;
  q->prev = p;
  if (p->next != nullptr) p->next->prev = q;
  p->next = q;
  if (a > p->length) {
    q->offset = 0;
    q->length = 0;
    q->paraEnd = TE_PARA_NONE;
  } else if (a > 0) {
    q->offset = a == p->length ? 0 : p->offset + a;
    q->length = static_cast<uint16_t>(p->length - a);
    // q now holds the last characters written, so the role of the piece that can grow in place
    // passes to it.
    if (t->appendPiece == p) t->appendPiece = q;
    p->length = a;
    p->paraEnd = TE_PARA_NONE;
  } else {
    if (t->appendPiece == p) t->appendPiece = q;
    p->offset = 0;
    p->length = 0;
    p->paraEnd = TE_PARA_NONE;
  }
  // The copy gave both halves p's flags. The new boundary lies inside the run, so the two flags
  // that would mark it are cleared.
  p->runFlags &= static_cast<uint8_t>(~TE_RUN_LAST);
  q->runFlags &= static_cast<uint8_t>(~TE_RUN_FIRST);
  TeTextBroadcastSplit(t, p);
  p->layout = TeLayoutPieceSplit(p, p->layout);
  return q;
}

// Does nothing unless the pieces can be one: no paragraph end between them, the same run,
// adjoining buffer characters and at most 65535 of them. An empty piece adjoins whatever its
// neighbour holds. Callers may therefore try it without testing first.
void TePieceMergeNext(TePiece* p) {
  TePiece* q = p->next;
  if (q == nullptr || p->paraEnd != TE_PARA_NONE || (p->runFlags & TE_RUN_LAST)) return;
  if (p->length != 0 && q->length != 0 && q->offset != p->offset + p->length) return;
  if (uint32_t{p->length} + q->length > 0xFFFF) return;  // a piece length is 16 bits
  TeText* t = T();
  TeTextBroadcastMerge(t, q);
  TeLayoutPieceMerged(q, q->layout);
  // p inherits the append role if it is empty or its characters run up to q's offset; otherwise
  // the next insertion starts a fresh piece.
  if (t->appendPiece == q)
    t->appendPiece = (p->length == 0 || p->offset + p->length == q->offset) ? p : nullptr;
  if (p->length == 0) p->offset = q->offset;
  p->length = static_cast<uint16_t>(p->length + q->length);
  p->paraEnd = q->paraEnd;
  p->runFlags |= q->runFlags & TE_RUN_LAST;
  p->layout = q->layout;
  p->next = q->next;
  if (q->next != nullptr) q->next->prev = p;
  TeFree(q);
}

void TePieceSetLayoutRef(TeLayoutNode* node, TePiece* p) {
  TeLayoutNode* old = p->layout;
  for (TePiece* x = p; x != nullptr && x->layout == old; x = x->next) x->layout = node;
}

// ---- runs over pieces ----

void TeRunChanged(TePiece* p) {
  if (p == nullptr) return;
  TeLayoutAttrsChanged(p, static_cast<int32_t>(RunSizeFrom(p)), p->layout);
}

void TeRunAssignForward(TeRun* run, TePiece* p) {
  // Must come first: the size is found by following the old run, which the loop below replaces.
  TeRunChanged(p);
  TeRun* old = p->run;
  for (TePiece* x = p; x != nullptr && x->run == old; x = x->next) x->run = run;
  TePiece* prev = p->prev;
  if (prev != nullptr && prev->run == run) {
    // TePieceMergeNext refuses a piece that carries TE_RUN_LAST, so the flag is cleared before the
    // call.
    prev->runFlags &= static_cast<uint8_t>(~TE_RUN_LAST);
    p->runFlags &= static_cast<uint8_t>(~TE_RUN_FIRST);
    TePieceMergeNext(prev);
  } else {
    if (prev != nullptr) prev->runFlags |= TE_RUN_LAST;
    p->runFlags |= TE_RUN_FIRST;
  }
}

// Mirror of TeRunAssignForward: the pieces from p back to the start of its old run get the new
// one, and those after p keep the old. The layout is told about the whole stretch before a run
// pointer changes.
void TeRunAssignBackward(TeRun* run, TePiece* p) {
  TeRun* old = p->run;
  TePiece* head = p;
  while (head->prev != nullptr && head->prev->run == old) head = head->prev;
  int32_t count = 0;
  for (TePiece* x = head; x != p->next; x = x->next) count += static_cast<int32_t>(TePieceSize(x));
  TeLayoutAttrsChanged(head, count, head->layout);
  p->runFlags |= TE_RUN_LAST;
  if (p->next != nullptr) p->next->runFlags |= TE_RUN_FIRST;
  for (TePiece* x = p; x != nullptr && x->run == old; x = x->prev) {
    x->run = run;
    head = x;
  }
  TePiece* before = head->prev;
  if (before != nullptr && before->run == run) {
    before->runFlags &= static_cast<uint8_t>(~TE_RUN_LAST);
    head->runFlags &= static_cast<uint8_t>(~TE_RUN_FIRST);
    TePieceMergeNext(before);
  } else {
    head->runFlags |= TE_RUN_FIRST;
  }
}

// ---- editing ----

int16_t TeTextInsert(uint16_t a, const char* chars, uint16_t count, uint16_t takeFollowing, TePiece* p) {
  TeText* txt = T();
  TePiece* t;
  if (a > p->length) a = p->length;  // characters never go after a paragraph end
  if (a == p->length) {
    t = (txt->appendPiece == p || p->length == 0) ? p : TePieceSplit(a, p);
  } else if (a > 0) {
    TePiece* q = TePieceSplit(a, p);
    // Two cuts leave p's front, an empty q and the remainder; q receives the characters.
    TePieceSplit(0, q);
    t = q;
  } else if (p->prev == nullptr || p->prev->paraEnd != TE_PARA_NONE ||
             (takeFollowing != 0 && (p->runFlags & TE_RUN_FIRST))) {
    // Here the new characters belong to p's run: the split empties p and moves its content behind
    // it. Otherwise, at offset 0, they go to the end of the piece before and take that piece's
    // run.
    TePieceSplit(0, p);
    t = p;
  } else {
    TePiece* pr = p->prev;
    t = (txt->appendPiece == pr || pr->length == 0) ? pr : TePieceSplit(pr->length, pr);
  }
  // A piece length is 16 bits: past that, the characters start a piece of their own.
  if (uint32_t{t->length} + count > 0xFFFF) t = TePieceSplit(t->length, t);
  uint16_t oldLength = t->length;
  if (count > 0) {
    // The piece ends at the write position, so the new characters adjoin its own and it grows in
    // place.
    if (t->length != 0 && txt->appendPiece == t) {
      TeCharBufferAppend(chars, count, &txt->buffer);
    } else {
      if (t->length != 0) t = TePieceSplit(t->length, t);  // not at the write position: a fresh piece
      oldLength = 0;
      t->offset = TeCharBufferAppend(chars, count, &txt->buffer);
      txt->appendPiece = t;
    }
  }
  t->length = static_cast<uint16_t>(t->length + count);
  TeTextBroadcastInsert(txt, t, oldLength, count);
  return TeLayoutInserted(t, oldLength, count, t->layout);
}

void TeTextInsertParaEnd(uint16_t a, uint8_t kind, uint16_t atBoundary, TePiece* p) {
  TeText* txt = T();
  TePiece* at;
  uint16_t offset;
  // Past the length the split would cut behind an existing paragraph end, which p would keep and
  // the new kind would overwrite.
  if (a > p->length) a = p->length;
  // The piece before can carry the paragraph end, so no split is needed; a nonzero atBoundary puts
  // it in p instead.
  if (a == 0 && atBoundary == 0 && p->prev != nullptr && p->prev->paraEnd == TE_PARA_NONE) {
    at = p->prev;
    offset = at->length;
    at->paraEnd = kind;
  } else {
    TePieceSplit(a, p);
    at = p;
    offset = a;
    p->paraEnd = kind;
  }
  TeTextBroadcastInsert(txt, at, offset, 1);
  TeLayoutInserted(at, offset, 1, at->layout);
}

// Deletes from offset a in p up to offset b in e. Returns 1 when the pieces left on both sides
// share a run or have equal attributes; a tail cut in place within one piece returns 0.
int16_t TeTextDelete(uint16_t a, TePiece* e, uint16_t b, TePiece* p) {
  TeText* txt = T();
  TePiece* before;
  TePiece* after;
  // Deleting the characters last written gives their space back to the buffer. n includes the
  // paragraph end when the range runs up to the next piece, while TeCharBufferUnappend counts
  // characters alone.
  if (txt->appendPiece == p && a > 0 && ((e == p->next && b == 0) || (e == p && b == p->length))) {
    uint16_t n = static_cast<uint16_t>(e == p ? b - a : TePieceSize(p) - a);
    p->layout = TeLayoutDeleted(p, a, n, p->layout);
    TeTextBroadcastDelete(txt, p, a, n);
    TeCharBufferUnappend(p->length - a, &txt->buffer);
    p->length = a;
    if (e != p) p->paraEnd = TE_PARA_NONE;
    if (e == p) return 0;
    before = p;
    after = p->next;
  } else {
    // Cut the range into whole pieces; every split allocates before it links.
    TePiece* first;
    // TePieceUnlink refuses the text's first piece, so a range starting there is split off behind
    // p, which stays.
    if (a == 0 && p->prev != nullptr) {
      first = p;
    } else {
      first = TePieceSplit(a, p);
      if (e == p) {
        // The tail of p is now the new piece, so the end moves with it: a = 3 and b = 8 become
        // offset 5 in first.
        e = first;
        b = static_cast<uint16_t>(b - a);
      }
    }
    before = first->prev;
    if (b > 0) {
      TePieceSplit(b, e);
      after = e->next;
    } else {
      after = e;
    }
    for (TePiece* x = first; x != after;) {
      // next is read before x is freed. The append test below must also precede TePieceUnlink,
      // which clears appendPiece.
      TePiece* next = x->next;
      uint16_t n = static_cast<uint16_t>(TePieceSize(x));
      x->layout = TeLayoutDeleted(x, 0, n, x->layout);
      TeTextBroadcastDelete(txt, x, 0, n);
      if (txt->appendPiece == x) TeCharBufferUnappend(x->length, &txt->buffer);
      TePieceUnlink(1, x);
      x = next;
    }
  }
  if (after == nullptr) return 0;
  TePiece* head = &txt->first;
  // An empty first piece alone in its run takes the attributes of what follows. This comes before
  // the comparison below, so that it can join that run.
  if (head->length == 0 && head->paraEnd == TE_PARA_NONE && (head->runFlags & TE_RUN_LAST) && head->run != after->run)
    TeRunReplaceAttrs(head->run, &after->run->attrs);
  if (before->run == after->run) {
    TePieceMergeNext(before);
    return 1;
  }
  if (TeRunAttrsEqual(&before->run->attrs, &after->run->attrs)) {
    TeRunAbsorbNext(before->run);
    return 1;
  }
  return 0;
}

// The first piece is embedded in TeText, so its address gives the text's. p must be linked: a
// loose piece has no prev either and would be taken for the first.
TeText* TePieceText(const TePiece* p) {
  while (p->prev != nullptr) p = p->prev;
  return reinterpret_cast<TeText*>(reinterpret_cast<char*>(const_cast<TePiece*>(p)) - offsetof(TeText, first));
}

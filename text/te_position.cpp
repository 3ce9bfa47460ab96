// Positions, markers and their four adjustments, navigation by offset, paragraph
// end and run, the engine's number conversions and its point and rectangle records.
#include "text/te_internal.h"

namespace {

// Keeps places in the current text valid while it is edited, and moves them about. A position is a
// piece plus an offset into it; a marker is a position linked into its text's list. The split,
// insert, merge and delete broadcasts walk that list and let each marker adjust itself, so an edit
// reaches only registered markers. Navigation steps from piece to piece and returns 0 when there
// is nothing further that way. Functions with a rec parameter fill it, or allocate a record when
// it is null.
TeText* T() { return TeCurrentEngine()->currentText; }

// Kind 0 accepts whatever paragraph end a piece has; a piece without one never matches, not even
// for kind 0.
bool Matches(uint8_t paraEnd, uint16_t kind) { return paraEnd != TE_PARA_NONE && (kind == 0 || paraEnd == kind); }

// The text's first position; empty pieces before a piece add nothing to its start.
bool IsFirstPosition(const TePosition* pos) {
  if (pos->offset != 0) return false;
  for (const TePiece* p = pos->piece->prev; p != nullptr; p = p->prev)
    if (TePieceSize(p) != 0) return false;
  return true;
}

}  // namespace

TePosition* TePositionAtStart(TePosition* rec) {
  if (rec == nullptr) rec = static_cast<TePosition*>(TeStoryAlloc(sizeof(TePosition)));
  *rec = TePosition{&T()->first, 0};
  return rec;
}

TePosition* TePositionCopy(const TePosition* src, TePosition* rec) {
  if (rec == nullptr) rec = static_cast<TePosition*>(TeStoryAlloc(sizeof(TePosition)));
  *rec = *src;
  return rec;
}

TePosition* TePositionMake(TePiece* piece, uint16_t offset, TePosition* rec) {
  if (rec == nullptr) rec = static_cast<TePosition*>(TeStoryAlloc(sizeof(TePosition)));
  *rec = TePosition{piece, offset};
  return rec;
}

TeMarker* TeMarkerCreate(TeMarker* rec) {
  return TeMarkerCreateAt(nullptr, rec);
}

// A null pos means the text's start. With staysBefore at 0, text inserted exactly at the marker
// pushes it along; a caller that wants it to stay sets the field afterwards.
TeMarker* TeMarkerCreateAt(const TePosition* pos, TeMarker* rec) {
  TeText* t = T();
  if (rec == nullptr) rec = static_cast<TeMarker*>(TeStoryAlloc(sizeof(TeMarker)));
  rec->pos = pos != nullptr ? *pos : TePosition{&t->first, 0};
  rec->staysBefore = 0;
  TeTextRegisterMarker(t, rec);
  return rec;
}

// Searches the list of the text that is current now, so the text the marker was registered with
// must be current. Bit 0 of flags also frees the record, which suits only an allocated one.
void TeMarkerDestroy(uint16_t flags, TeMarker* marker) {
  TeTextUnregisterMarker(T(), marker);
  if (flags & 1) TeFree(marker);
}

// Runs once p is already shortened and p->next holds the rest. After a split of 10 at 4, a marker
// at 7 moves to offset 3 of the next piece, and one at exactly 4 to its offset 0.
void TeMarkerOnSplit(TeMarker* m, TePiece* p) {
  uint32_t size = TePieceSize(p);
  if (m->pos.piece == p && m->pos.offset >= size) {
    m->pos.piece = p->next;
    m->pos.offset = static_cast<uint16_t>(m->pos.offset - size);
  }
}

// Expects p to have its grown size already. With 3 characters put at offset 5 and the size now 8,
// a staysBefore marker at the start of the next piece goes back to offset 5 of p, ahead of the new
// text.
void TeMarkerOnInsert(TeMarker* m, TePiece* p, uint16_t offset, uint16_t count) {
  if (m->pos.piece == p) {
    if (m->pos.offset == offset && m->staysBefore == 0) m->pos.offset = static_cast<uint16_t>(offset + count);
  } else if (p->next != nullptr && m->pos.piece == p->next && m->pos.offset == 0 && m->staysBefore != 0 &&
             uint32_t{offset} + count == TePieceSize(p)) {
    m->pos = TePosition{p, offset};
  }
}

// Needs q still linked and q->prev still at its old size: with 6 in the previous piece, offset 2
// in q becomes 8.
void TeMarkerOnMerge(TeMarker* m, TePiece* q) {
  if (m->pos.piece != q) return;
  m->pos.piece = q->prev;
  m->pos.offset = static_cast<uint16_t>(m->pos.offset + TePieceSize(q->prev));
}

void TeMarkerOnDelete(TeMarker* m, TePiece* p, uint16_t start, uint16_t count) {
  if (m->pos.piece != p || m->pos.offset < start) return;
  if (uint32_t{start} + count >= TePieceSize(p)) m->pos = TePosition{p->next, 0};
  else m->pos.offset = start;
}

void TeTextBroadcastSplit(TeText* t, TePiece* p) {
  for (TeMarker* m = t->markers; m != nullptr; m = m->next) TeMarkerOnSplit(m, p);
}
void TeTextBroadcastInsert(TeText* t, TePiece* p, uint16_t offset, uint16_t count) {
  for (TeMarker* m = t->markers; m != nullptr; m = m->next) TeMarkerOnInsert(m, p, offset, count);
}
void TeTextBroadcastMerge(TeText* t, TePiece* q) {
  for (TeMarker* m = t->markers; m != nullptr; m = m->next) TeMarkerOnMerge(m, q);
}
void TeTextBroadcastDelete(TeText* t, TePiece* p, uint16_t start, uint16_t count) {
  for (TeMarker* m = t->markers; m != nullptr; m = m->next) TeMarkerOnDelete(m, p, start, count);
}

void TeTextRegisterMarker(TeText* t, TeMarker* m) {
  m->next = t->markers;
  t->markers = m;
}

// Walks the links rather than the markers, so removing the head needs no case of its own. A marker
// that is not in the list is left as it is.
void TeTextUnregisterMarker(TeText* t, TeMarker* m) {
  for (TeMarker** link = &t->markers; *link != nullptr; link = &(*link)->next)
    if (*link == m) {
      *link = m->next;
      m->next = nullptr;
      return;
    }
}

TePosition TeTextFinalPosition(const TeText* t) { return t->ownMarker->pos; }

// Positions in different pieces never compare as equal, so the end of one piece and the start of
// the next count as two places here.
int TePositionCompare(const TePosition* a, const TePosition* b) {
  if (a->piece == b->piece) return a->offset < b->offset ? -1 : (a->offset > b->offset ? 1 : 0);
  return TePieceReaches(b->piece, a->piece) ? -1 : 1;
}

bool TePositionIsFinal(const TePosition* p) {
  return p->piece->paraEnd == TE_PARA_END_OF_TEXT && p->offset == p->piece->length;
}

// The offset counts from the start of pos's piece and may lie outside it. With pieces of 5, 3 and
// 8, offset 7 from the first gives 2 in the second, and -2 from the second gives 3 in the first.
// Beyond either end, pos is set to that end of the text and the result is 0.
uint16_t TePositionSetOffset(TePosition* pos, int32_t offset) {
  TePiece* p = pos->piece;
  int64_t o = offset;
  if (o >= static_cast<int64_t>(TePieceSize(p))) {
    // An offset equal to the size belongs to the next piece. Empty pieces are passed too, because
    // o is never negative here.
    while (o >= static_cast<int64_t>(TePieceSize(p))) {
      o -= TePieceSize(p);
      p = p->next;
      if (p == nullptr) {
        *pos = TeTextFinalPosition(T());
        return 0;
      }
    }
  } else if (o < 0) {
    while (o < 0) {
      p = p->prev;
      if (p == nullptr) {
        *pos = TePosition{&T()->first, 0};
        return 0;
      }
      o += TePieceSize(p);
    }
  }
  *pos = TePosition{p, static_cast<uint16_t>(o)};
  return 1;
}

uint16_t TePositionAdd(TePosition* pos, int32_t distance) {
  int64_t o = int64_t{pos->offset} + distance;
  if (o >= 0 && o < static_cast<int64_t>(TePieceSize(pos->piece))) {
    pos->offset = static_cast<uint16_t>(o);
    return 1;
  }
  // Without the clamp, offset 10 plus the largest int32_t could turn negative when narrowed and
  // lead to the start instead of the end.
  if (o > INT32_MAX) o = INT32_MAX;
  if (o < INT32_MIN) o = INT32_MIN;
  return TePositionSetOffset(pos, static_cast<int32_t>(o));
}

uint16_t TePositionNextParaEnd(TePosition* pos, uint16_t kind) {
  if (TePositionIsFinal(pos)) return 0;
  TePiece* p = pos->piece;
  // A position already on the piece's last place must look further on, or repeated calls would not
  // advance: with size 6, offset 5 starts at the next piece, while offset 4 still finds 5.
  if (uint32_t{pos->offset} + 1 >= TePieceSize(p)) p = p->next;
  for (; p != nullptr; p = p->next) {
    // For an empty piece, size minus one would wrap to 65535.
    if (TePieceSize(p) == 0) continue;
    *pos = TePosition{p, static_cast<uint16_t>(TePieceSize(p) - 1)};
    // The end of the text stops the search whatever kind was asked for.
    if (p->paraEnd == TE_PARA_END_OF_TEXT || Matches(p->paraEnd, kind)) break;
  }
  return 1;
}

uint16_t TePositionParaStart(TePosition* pos, uint16_t kind) {
  if (IsFirstPosition(pos)) return 0;
  TePiece* p = pos->piece;
  // From a paragraph's start the search begins in the piece before, so repeated calls go back
  // paragraph by paragraph.
  if (pos->offset == 0 && p->prev != nullptr) p = p->prev;
  while (p->prev != nullptr && !Matches(p->prev->paraEnd, kind)) p = p->prev;
  *pos = TePosition{p, 0};
  return 1;
}

uint16_t TePositionRunStart(TePosition* pos) {
  TePiece* p = pos->piece;
  while (!(p->runFlags & TE_RUN_FIRST) && p->prev != nullptr) p = p->prev;
  *pos = TePosition{p, 0};
  return 1;
}

// From inside a run this finds that run's own start; only from the start itself does it reach the
// run before.
uint16_t TePositionPrevRunStart(TePosition* pos) {
  if (IsFirstPosition(pos)) return 0;
  if (pos->offset == 0 && pos->piece->prev != nullptr) *pos = TePosition{pos->piece->prev, 0};
  return TePositionRunStart(pos);
}

uint16_t TePositionNextRunStart(TePosition* pos) {
  if (TePositionIsFinal(pos)) return 0;
  TePiece* p = pos->piece->next;
  while (p != nullptr && !(p->runFlags & TE_RUN_FIRST)) p = p->next;
  *pos = p != nullptr ? TePosition{p, 0} : TeTextFinalPosition(T());
  return 1;
}

// Points into the live run, so the result must not be used after an edit that may destroy or merge
// that run.
TeRunAttrs* TePositionRunAttrs(const TePosition* pos) { return &pos->piece->run->attrs; }

// Skips spaces, takes one sign and stops at the first character that is no digit: " -12x" gives
// -12, and null or no digits give 0.
int32_t TeParseDecimal(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint32_t value = 0;  // wraps like the period's 32-bit accumulator, without overflow
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

// The caller's buffer must hold the longest result: 12 bytes in radix 10, for "-2147483648" and
// its NUL, and 33 in radix 2. A minus sign is written only in radix 10.
char* TeFormatNumber(uint16_t radix, char* buffer, int32_t value) {
  if (radix < 2) radix = 10;
  bool negative = value < 0;
  // Negating as unsigned also works for the smallest int32_t, whose magnitude does not fit the
  // signed type.
  uint32_t u = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + u % radix);
    u /= radix;
  } while (u != 0);
  if (negative && radix == 10) buffer[n++] = '-';
  buffer[n] = '\0';
  // Digits were produced lowest first, so -42 stands as "24-" until it is turned round.
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    char c = buffer[i];
    buffer[i] = buffer[j];
    buffer[j] = c;
  }
  return buffer;
}

TePoint* TePointMake(int16_t x, int16_t y, TePoint* rec) {
  if (rec == nullptr) rec = static_cast<TePoint*>(TeStoryAlloc(sizeof(TePoint)));
  *rec = TePoint{x, y};
  return rec;
}
TePoint* TePointCopy(const TePoint* src, TePoint* rec) { return TePointMake(src->x, src->y, rec); }
TeRect* TeRectMake(int16_t l, int16_t t, int16_t r, int16_t b, TeRect* rec) {
  if (rec == nullptr) rec = static_cast<TeRect*>(TeStoryAlloc(sizeof(TeRect)));
  *rec = TeRect{l, t, r, b};
  return rec;
}
TeRect* TeRectFromPoints(const TePoint* tl, const TePoint* br, TeRect* rec) {
  return TeRectMake(tl->x, tl->y, br->x, br->y, rec);
}
TeRect* TeRectCopy(const TeRect* src, TeRect* rec) { return TeRectMake(src->left, src->top, src->right, src->bottom, rec); }
void TeRectAssign(const TeRect* src, TeRect* dst) { *dst = *src; }
uint16_t TeRectEqual(const TeRect* a, const TeRect* b) {
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom ? 1 : 0;
}
uint16_t TeRectDiffers(const TeRect* a, const TeRect* b) { return TeRectEqual(a, b) ? 0 : 1; }

// The text is remembered so that the destructor unlinks from the same list even if another text
// has become current. The list holds the address of m_marker, so the object must stay in place
// while registered.
TeFrameMarker::TeFrameMarker() : m_text(T()) {
  m_marker.pos = TePosition{&m_text->first, 0};
  TeTextRegisterMarker(m_text, &m_marker);
}

TeFrameMarker::TeFrameMarker(const TePosition& pos) : m_text(T()) {
  m_marker.pos = pos;
  TeTextRegisterMarker(m_text, &m_marker);
}

TeFrameMarker::~TeFrameMarker() {
  if (m_text != nullptr) TeTextUnregisterMarker(m_text, &m_marker);
}

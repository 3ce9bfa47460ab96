// The selection of a block: an active end and an anchor, the stack of saved copies,
// the remembered x of vertical movement and the insert/overtype switch. Every move
// is written once against the unit cursor and works for every kind of unit.
#include "text/te_compose.h"

namespace {

TeText* T() { return TeCurrentEngine()->currentText; }

TePosition First() { return TePositionNormal(TePosition{&T()->first, 0}); }
TePosition Final() { return TeTextFinalPosition(T()); }
bool TextEmpty() { return TePositionSame(First(), Final()); }

TePosition& V(TeSelection* s) { return s->active.pos; }
TePosition& A(TeSelection* s) { return s->anchor.pos; }
void Put(TePosition& end, const TePosition& p) { end = TePositionNormal(p); }

bool Before(const TePosition& a, const TePosition& b) { return TePositionOrder(a, b) < 0; }
// Returns a reference into the selection, not a copy, so a later write to that end shows through
// it. With equal ends Earlier gives the anchor and Later the active end.
const TePosition& Earlier(TeSelection* s) { return Before(V(s), A(s)) ? V(s) : A(s); }
const TePosition& Later(TeSelection* s) { return Before(V(s), A(s)) ? A(s) : V(s); }

void SwapEnds(TeSelection* s) {
  TePosition v = V(s);
  V(s) = A(s);
  A(s) = v;
}

// Expects c freshly built at p. The constructor moves a cursor back to its unit's start, so the
// test holds when p itself is that start; a cursor left standing at an end, as on a word
// separator, gives false.
bool IsUnitStart(TeUnit& c, const TePosition& p) { return c.atStart && TePositionSame(c.marker.pos(), p); }

// The earlier end gets the stays-before flag (the anchor when the ends coincide),
// so text inserted at either boundary falls inside the range.
void MarkEarlier(TeSelection* s) {
  bool activeFirst = Before(V(s), A(s));
  s->active.staysBefore = activeFirst ? 1 : 0;
  s->anchor.staysBefore = activeFirst ? 0 : 1;
}
void ClearMarks(TeSelection* s) { s->active.staysBefore = s->anchor.staysBefore = 0; }

TeSelection* Make(const TePosition& active, const TePosition& anchor, uint16_t insert) {
  auto* s = static_cast<TeSelection*>(TeStoryAlloc(sizeof(TeSelection)));
  TeMarkerCreateAt(&active, &s->active);
  TeMarkerCreateAt(&anchor, &s->anchor);
  s->saved = nullptr;
  s->rememberedX = TE_X_NONE;
  s->insert = insert;
  return s;
}

TePosition PositionIn(TeLine* line, int16_t x, uint16_t* atLineEnd = nullptr) {
  TeLinePositionRecord r{};
  TeLinePosition(line, x, &r);
  if (atLineEnd != nullptr) *atLineEnd = r.atLineEnd;
  return TePositionNormal(r.pos);
}

}  // namespace

// The anchor goes to the start of the unit under x and the active end to its end, without the gap
// behind it. In "cat dog" with unit 3, a click at 1 selects 0 to 3, and so does a click on the
// space, because a cursor built in a gap stands at the end of the unit before.
void TeSelectionClickPlace(TeLine* line, int16_t x, uint16_t unit, TeSelection* sel) {
  if (line == nullptr || unit > 7) return;
  TePosition p = PositionIn(line, x);
  TeUnit c(p, unit);
  TeUnitToStart(&c);
  sel->anchor.pos = TePositionNormal(c.marker.pos());
  if (unit != 0) {
    TeUnitToEnd(&c);
    sel->active.pos = TePositionNormal(c.marker.pos());
  } else {
    // Overtype at a line's end covers the line's last character.
    TeLine* next = TeLineNext(&line->segment.element);
    // A line ends where the next one starts, and the last line ends at the final position of the
    // text that owns the layout.
    TePosition end = next != nullptr ? TeLayoutStartOf(&next->segment.element) : TeTextFinalPosition(line->owner->text);
    if (sel->insert == 0 && TePositionSame(sel->anchor.pos, end)) TePositionAdd(&sel->anchor.pos, -1);
    sel->active.pos = sel->anchor.pos;
  }
  sel->rememberedX = x;
}

void TeSelectionClickExtend(TeLine* line, int16_t x, uint16_t unit, TeSelection* sel) {
  if (line == nullptr || unit > 7) return;
  TePosition p = PositionIn(line, x);
  TePosition& v = sel->active.pos;
  TePosition& a = sel->anchor.pos;
  // Keeps the old range covered when the click lands on the far side of the anchor: the old active
  // end becomes the anchor. With anchor 2 and active 8, a click at 1 gives anchor 8 and active 1,
  // while a click at 5 leaves the anchor at 2. It reads v, so it must come before v is assigned.
  if ((Before(v, a) && !Before(p, a)) || (Before(a, v) && Before(p, a))) a = v;
  if (unit == 0) {
    v = p;
  } else {
    TeUnit c(p, unit);
    v = Before(p, a) ? TeUnitStartOf(&c) : TeUnitEndOf(&c);
  }
  sel->rememberedX = x;
}

// Unlike TeSelectionClickExtend, a drag leaves the anchor where it is, and the active end may
// cross it in both directions.
void TeSelectionDragTo(TeLine* line, int16_t x, uint16_t unit, TeSelection* sel) {
  if (line == nullptr || unit > 7) return;
  sel->rememberedX = x;
  TePosition p = PositionIn(line, x);
  TePosition& v = sel->active.pos;
  const TePosition a = sel->anchor.pos;
  if (unit == 0) {
    v = p;
    return;
  }
  TeUnit c(p, unit);
  TePosition start = TeUnitStartOf(&c), end = TeUnitEndOf(&c);
  if (!Before(end, p)) {
    v = Before(p, a) ? start : end;
    return;
  }
  // In the gap after the unit.
  if (Before(a, end)) {
    v = end;
    return;
  }
  // The anchor lies at or after this unit's end, so the range reaches back toward the gap and
  // stops at the next unit's start. In "cat  dog" with the anchor at 8, a drag to 4 gives 5. An
  // anchor inside the gap is the limit, which leaves the range empty.
  TePosition next = TeUnitNextStartOf(&c);
  v = Before(a, next) ? a : next;
}

namespace {

// Up and down a line, keeping the remembered x.
void MoveVertically(uint16_t forward, uint16_t set, TeSelection* sel) {
  TePosition& v = sel->active.pos;
  TeLine* line = TeLineOfPosition(&v);
  if (line == nullptr) return;
  // Moving up from the text's end, after a move to the line's end, first steps back one position
  // and stops there. The remembered TE_X_LINE_END is kept for the moves that follow.
  if (!forward && TeLineNext(&line->segment.element) == nullptr && TePositionIsFinal(&v) &&
      sel->rememberedX == TE_X_LINE_END) {
    TePositionAdd(&v, -1);
    if (set) sel->anchor.pos = v;
    return;
  }
  // The x is measured once and reused by the vertical moves that follow, so passing through a
  // short line does not lose the column.
  if (sel->rememberedX == TE_X_NONE) sel->rememberedX = TeXOfPosition(&v);
  TeLine* target = forward ? TeLineNext(&line->segment.element) : TeLinePrev(&line->segment.element);
  // With no line that way the active end stays put, but set still collapses the range onto it.
  if (target == nullptr) {
    if (set) sel->anchor.pos = v;
    return;
  }
  uint16_t atEnd = 0;
  v = PositionIn(target, sel->rememberedX, &atEnd);
  if (!set) return;
  if (sel->insert == 0 && atEnd && !TePositionIsFinal(&v)) TePositionAdd(&v, -1);
  sel->anchor.pos = v;
}

}  // namespace

TeSelection* TeSelectionCreate() {
  TePosition first = First();
  return Make(first, first, 1);
}

// Leaves sel->saved alone, because TeSelectionPop destroys a selection whose saved copy it then
// returns. Bit 0 of flags frees the record as well as its markers.
void TeSelectionDestroy(uint16_t flags, TeSelection* sel) {
  TeMarkerDestroy(0, &sel->active);
  TeMarkerDestroy(0, &sel->anchor);
  if (flags & 1) TeFree(sel);
}

// Pushes the copy on top of sel's stack, while sel stays the working selection. The marks let the
// copy grow with text inserted at its boundaries.
TeSelection* TeSelectionCopy(TeSelection* sel) {
  TeSelection* copy = Make(V(sel), A(sel), sel->insert);
  MarkEarlier(copy);
  copy->saved = sel->saved;
  sel->saved = copy;
  return copy;
}

// Frees sel, so the pointer passed in must be replaced by the result; with an empty stack sel
// itself comes back. The copy's own saved link carries the rest of the stack.
TeSelection* TeSelectionPop(TeSelection* sel) {
  TeSelection* copy = sel->saved;
  if (copy == nullptr) return sel;
  ClearMarks(copy);
  copy->rememberedX = TE_X_NONE;
  TeSelectionDestroy(1, sel);
  return copy;
}

TeSelection* TeSelectionSwap(TeSelection* sel) {
  TeSelection* copy = sel->saved;
  if (copy == nullptr) return sel;
  MarkEarlier(sel);
  sel->rememberedX = TE_X_NONE;
  ClearMarks(copy);
  copy->rememberedX = TE_X_NONE;
  // sel takes over the rest of the stack before copy->saved is overwritten, or the deeper copies
  // would be lost. The order sel, c1, c2 becomes c1, sel, c2.
  sel->saved = copy->saved;
  copy->saved = sel;
  return copy;
}

// Four cases, by direction and by whether the range grows or shrinks. With set the growing rules
// apply and the anchor follows; without it the active end moves alone, and a shrinking range stops
// at the anchor. Unit 1 is vertical movement, unit 2 the line's start or end.
void TeSelectionMove(uint16_t unit, uint16_t forward, uint16_t set, TeSelection* sel) {
  if (unit > 7) return;
  if (unit == 1) {
    MoveVertically(forward, set, sel);
    return;
  }
  TePosition& v = V(sel);
  const TePosition& a = A(sel);
  TeUnit c(v, unit);
  if (forward && (set || !Before(v, a))) {
    // Growing forward goes to the unit's end, or to the next unit's when already there: in "cat
    // dog", 1 goes to 3 and 3 goes to 7.
    TeUnitToEnd(&c);
    if (!Before(v, c.marker.pos())) {
      TeUnitNext(&c);
      TeUnitToEnd(&c);
    }
    Put(v, c.marker.pos());
  } else if (forward) {
    TePosition next = unit == 7 ? a : TeUnitNextStartOf(&c);
    Put(v, Before(a, next) ? a : next);
  } else if (!set && Before(a, v)) {
    // Shrinking backward goes to the nearest unit end before the active end: in "cat dog" with the
    // anchor at 0, 6 goes to 3. An active end deeper in the gap falls back to the end of the unit
    // before it.
    TePosition end = TeUnitEndOf(&c);
    if (Before(end, v)) {
      Put(v, end);
    } else {
      bool moved = TeUnitPrev(&c) != 0;
      // Where units touch without a gap, the previous unit's end is the position already held, so
      // a second step is needed to move. For characters at 5 the first step stays at 5 and the
      // second gives 4.
      if (moved && TePositionSame(c.marker.pos(), v)) moved = TeUnitPrev(&c) != 0;
      Put(v, !moved || Before(c.marker.pos(), a) ? a : c.marker.pos());
    }
  } else {
    // Growing backward goes to the unit's start, or to the previous unit's when already there: in
    // "cat dog", 6 goes to 4 and 4 goes to 0.
    TeUnitToStart(&c);
    if (TePositionSame(c.marker.pos(), v)) {
      TeUnitPrev(&c);
      TeUnitToStart(&c);
    }
    Put(v, c.marker.pos());
  }
  if (set) Put(A(sel), v);
  // Other units forget the x, so the next vertical move measures it anew. Line moves record an
  // edge instead, which vertical moves then follow.
  sel->rememberedX = TE_X_NONE;
  if (unit == 2 && forward) {
    sel->rememberedX = TE_X_LINE_END;
    // The overtype caret covers the line's last character.
    if (set && sel->insert == 0 && !TePositionIsFinal(&v)) {
      TePositionAdd(&v, -1);
      Put(A(sel), v);
    }
  } else if (unit == 2) {
    sel->rememberedX = 0;
  }
}

// Mode 0 collapses onto the active end, 1 exchanges the ends, 2 makes the active end the later one
// and 3 the earlier one. Modes 1 to 3 leave the covered range as it is.
void TeSelectionAdjust(uint16_t mode, TeSelection* sel) {
  bool swap = false;
  switch (mode) {
    case 0: Put(A(sel), V(sel)); return;
    case 1: swap = true; break;
    case 2: swap = Before(V(sel), A(sel)); break;
    case 3: swap = Before(A(sel), V(sel)); break;
    default: return;
  }
  if (!swap) return;
  SwapEnds(sel);
  sel->rememberedX = TE_X_NONE;
}

// Rounds outward and leaves the active end later when atEnd is set, earlier otherwise. An active
// end already at a unit's start is carried one unit further, so TeSelectionWidenToUnits tests the
// boundaries before calling this.
void TeSelectionWholeUnits(uint16_t unit, uint16_t atEnd, TeSelection* sel) {
  if (unit > 7) return;
  TeSelectionAdjust(atEnd ? 2 : 3, sel);
  TeUnit cv(V(sel), unit);
  TeUnit ca(A(sel), unit);
  if (atEnd) {
    Put(A(sel), TeUnitStartOf(&ca));
    if (TePositionSame(TeUnitNextStartOf(&cv), V(sel))) TeUnitNext(&cv);
    Put(V(sel), TeUnitNextStartOf(&cv));
  } else {
    Put(A(sel), TeUnitNextStartOf(&ca));
    if (IsUnitStart(cv, V(sel))) TeUnitPrev(&cv);
    Put(V(sel), TeUnitStartOf(&cv));
  }
  sel->rememberedX = TE_X_NONE;
}

void TeSelectionWidenToUnits(uint16_t unit, TeSelection* sel) {
  if (unit == 0 || unit > 7) return;
  bool activeFirst = Before(V(sel), A(sel));
  bool atStart = TeSelectionIsAtUnitStart(unit, sel) != 0;
  // Past the text's start, an empty range at a unit's start would pass the edge test below,
  // because the unit before reaches up to it, and would stay empty. One position further it covers
  // the unit or a part that is then completed.
  if (atStart && TePositionSame(V(sel), A(sel))) TePositionAdd(&V(sel), 1);
  if (!atStart) TeSelectionWholeUnits(unit, 0, sel);
  if (TeSelectionIsAtUnitEdge(unit, 1, sel) == 0) TeSelectionWholeUnits(unit, 1, sel);
  // TeSelectionWholeUnits reorders the ends, so the direction noted at the top is restored here.
  TeSelectionAdjust(activeFirst ? 3 : 2, sel);
}

// where picks the unit: 0 the one at the active end, 1 the first, 2 the last, 3 the previous, 4
// the next. mode picks the part: for "cat" in "cat dog", 0 gives 0 to 4, 1 gives 0 to 3 and 2
// gives the gap 3 to 4. Mode 3 chooses 1 before the unit's end and 2 from there on. A result of 0
// leaves the selection untouched.
uint16_t TeSelectionSelectUnit(uint16_t unit, uint16_t where, uint16_t mode, TeSelection* sel) {
  if (unit > 7 || where > 4 || mode > 3 || TextEmpty()) return 0;
  if (mode == 3) {
    TeUnit at(V(sel), unit);
    mode = Before(V(sel), TeUnitEndOf(&at)) ? 1 : 2;
  }
  TePosition from = where == 1 ? First() : (where == 2 ? Final() : V(sel));
  TeUnit c(from, unit);
  if (where == 3 && TeUnitPrev(&c) == 0) return 0;
  if (where == 4) {
    const TePosition current = TeUnitStartOf(&c);
    if (TeUnitNext(&c) == 0) return 0;
    // The bare final position is not a next unit.
    if (TePositionIsFinal(&c.marker.pos())) {
      if (TeUnitNext(&c) == 0) return 0;
      TeUnitPrev(&c);
    }
    // A next unit that does not start past the current one is none: every walk
    // from unit to unit ends, whatever text it walks.
    if (!Before(current, TeUnitStartOf(&c))) return 0;
  }
  TePosition start = TeUnitStartOf(&c), end = TeUnitEndOf(&c);
  TePosition next = TeUnitNextStartOf(&c);
  Put(V(sel), mode == 2 ? end : start);
  Put(A(sel), mode == 1 ? end : next);
  sel->rememberedX = TE_X_NONE;
  return 1;
}

uint16_t TeSelectionIsAtUnitStart(uint16_t unit, TeSelection* sel) {
  if (unit > 7 || TextEmpty()) return 0;
  const TePosition& e = Earlier(sel);
  if (unit == 7) return TePositionSame(e, First()) ? 1 : 0;
  TeUnit c(e, unit);
  return IsUnitStart(c, e) ? 1 : 0;
}

uint16_t TeSelectionIsAtUnitEdge(uint16_t unit, uint16_t which, TeSelection* sel) {
  if (unit > 7) return 0;
  TePosition e = Later(sel);
  if (TePositionSame(e, First())) return 0;
  TeUnit c(e, unit);
  // At a unit's start the unit to test is the one before. In "cat dog" a later end at 3 is an edge
  // with which 0, and one at 4 with which 1.
  if (IsUnitStart(c, e)) TeUnitPrev(&c);
  TePosition edge = which == 0 ? TeUnitEndOf(&c) : TeUnitNextStartOf(&c);
  return TePositionSame(edge, e) ? 1 : 0;
}

// Counts the units the range touches, partly covered ones included, by rounding the later end up
// to a unit start. In "cat dog bird", 1 to 5 rounds to 8 and the walk passes the start at 4, so
// the count is 2.
uint32_t TeSelectionCountUnits(uint16_t unit, TeSelection* sel) {
  if (unit > 7 || TePositionSame(V(sel), A(sel))) return 0;
  TePosition s = Earlier(sel), e = Later(sel);
  TeUnit cs(s, unit);
  TeUnit ce(e, unit);
  if (!IsUnitStart(ce, e)) e = TeUnitNextStartOf(&ce);
  uint32_t count = 1;
  // Every kind reaches the rounded end through next-unit starts; the walk still
  // stops at the text's end should one ever skip it.
  while (Before(TeUnitNextStartOf(&cs), e)) {
    if (TeUnitNext(&cs) == 0) break;
    ++count;
  }
  return count;
}

void TeSelectionRange(const TeSelection* sel, TePosition* start, TePosition* end) {
  auto* s = const_cast<TeSelection*>(sel);
  *start = TePositionNormal(Earlier(s));
  *end = TePositionNormal(Later(s));
  if (sel->insert != 0 || !TePositionSame(*start, *end)) return;
  // Overtype covers the next character, never a paragraph end, line break or the end.
  const TePiece* p = end->piece;
  bool onBreak = end->offset == p->length && p->paraEnd >= TE_PARA_END_OF_TEXT && p->paraEnd <= TE_PARA_LINE;
  if (!onBreak) TePositionAdd(end, 1);
}

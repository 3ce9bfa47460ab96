// Unit cursors: a position standing at the start or the end of a character, line,
// word, sentence, paragraph, attribute run or the whole text, stepping between
// starts and ends. The gap after a unit belongs to neither it nor the next one.
#include "text/te_compose.h"

namespace {

TeText* T() { return TeCurrentEngine()->currentText; }

TePosition First() { return TePositionNormal(TePosition{&T()->first, 0}); }
bool IsFirst(const TePosition& p) { return TePositionSame(p, First()); }
bool IsFinal(const TePosition& p) { return TePositionIsFinal(&p); }

bool Fwd(TePosition& p) { return TePositionAdd(&p, 1) != 0; }
bool Back(TePosition& p) { return TePositionAdd(&p, -1) != 0; }
TePosition Before(const TePosition& p) {
  TePosition q = p;
  Back(q);
  return q;
}

// Separator classes of each kind, ended by 0.
constexpr uint16_t kCharSeps[] = {1, 0};
// Entries are values of TeCharClass: a kind of paragraph end, 5 for a space, or a character's own
// code.
constexpr uint16_t kLineSeps[] = {5, 3, 2, 0};
constexpr uint16_t kWordSeps[] = {5, 3, 2, 4, 1, 0};
constexpr uint16_t kSentenceSeps[] = {'.', '?', '!', 2, 1, 0};
constexpr uint16_t kParaSeps[] = {2, 1, 0};

// The 0 that ends a list is also the class of letters and digits, so those cannot act as
// separators.
bool InList(const uint16_t* list, uint16_t c) {
  for (; *list != 0; ++list)
    if (*list == c) return true;
  return false;
}

// ---- lines, as the layout has them; a text not laid out yet is one line ----

TeElement* LineOf(const TePosition& pos) {
  TePosition p = TePositionNormal(pos);
  TeLine* l = TeLineOfPosition(&p);
  return l != nullptr ? &l->segment.element : nullptr;
}
TePosition LineStart(TeElement* line) { return line != nullptr ? TePositionNormal(TeLayoutStartOf(line)) : First(); }
TeElement* NextLine(TeElement* line) {
  TeLine* n = line != nullptr ? TeLineNext(line) : nullptr;
  return n != nullptr ? &n->segment.element : nullptr;
}
TeElement* PrevLine(TeElement* line) {
  TeLine* n = line != nullptr ? TeLinePrev(line) : nullptr;
  return n != nullptr ? &n->segment.element : nullptr;
}
// The start of the next line, or the final position for the last line.
TePosition LineLimit(TeElement* line) {
  TeElement* next = NextLine(line);
  return next != nullptr ? LineStart(next) : TeTextFinalPosition(T());
}

// ---- the kinds ----

using Step = uint16_t (*)(TeUnit* u, uint16_t backward);

// Declared ahead because the table it reads holds the step functions, which in turn call it.
bool Sep(const TeUnit* u, const TePosition& p);

// The empty last unit, after a separator that ends the text, is ended once at the final
// position (stepping either way); after that there is nothing more that way.
uint16_t EndEmptyLast(TeUnit* u) {
  if (!u->emptyLast) return 0;
  u->emptyLast = 0;
  u->atStart = 0;
  return 1;
}

// Backward from a start to the end of the unit before: onto the separator just before,
// or, where there is none, where it stands. 0 at the first position.
uint16_t BackToPrevEnd(TeUnit* u, TePosition& p) {
  if (IsFirst(p)) return 0;
  Back(p);
  if (!Sep(u, p)) Fwd(p);
  u->atStart = 0;
  return 1;
}

// One character's end is the next one's start, so going from an end to a start changes the flag
// alone: start 4, end 5, start 5.
uint16_t StepCharacter(TeUnit* u, uint16_t backward) {
  TePosition& p = u->marker.pos();
  if (!backward) {
    if (!u->atStart) return u->atStart = 1, 1;
    if (IsFinal(p)) return 0;
    Fwd(p);
    u->atStart = 0;
    return 1;
  }
  if (!u->atStart) {
    Back(p);
    u->atStart = 1;
    return 1;
  }
  if (IsFirst(p)) return 0;
  u->atStart = 0;
  return 1;
}

// A whole stretch of separators is one gap: "cat  dog" gives start 0, end 3, start 5, end 8. Both
// forward scans also stop at the text's end, where Fwd fails.
uint16_t StepWord(TeUnit* u, uint16_t backward) {
  TePosition& p = u->marker.pos();
  if (!backward) {
    if (u->atStart) {
      if (IsFinal(p)) return 0;
      while (!Sep(u, p) && Fwd(p)) {}
    } else {
      while (Sep(u, p) && Fwd(p)) {}
    }
  } else if (!u->atStart) {
    while (!IsFirst(p) && !Sep(u, Before(p))) Back(p);
  } else {
    if (IsFirst(p)) return 0;
    while (!IsFirst(p) && Sep(u, Before(p))) Back(p);
  }
  u->atStart ^= 1;
  return 1;
}

// Crosses one separator, where StepWord crosses a whole stretch. In "Hi. Yo" the second sentence
// therefore starts at 3, on the space, and "a..b" holds an empty sentence at 2.
uint16_t StepSentence(TeUnit* u, uint16_t backward) {
  TePosition& p = u->marker.pos();
  if (!backward) {
    if (u->atStart) {
      if (IsFinal(p)) return 0;
      while (!Sep(u, p) && Fwd(p)) {}
      u->atStart = 0;
    } else {
      Fwd(p);
      u->atStart = 1;
    }
    return 1;
  }
  if (!u->atStart) {
    while (!IsFirst(p) && !Sep(u, Before(p))) Back(p);
    u->atStart = 1;
    return 1;
  }
  return BackToPrevEnd(u, p);
}

uint16_t StepLine(TeUnit* u, uint16_t backward) {
  TePosition& p = u->marker.pos();
  if (!backward) {
    if (u->atStart) {
      if (IsFinal(p)) return EndEmptyLast(u);  // the end of the empty last line; nothing follows it
      TePosition start = p;
      p = LineLimit(LineOf(p));
      TePosition before = Before(p);
      // A line that closes with a separator ends on it; one broken without a separator ends at the
      // next line's start. The comparison keeps the end from falling before the line's own start.
      if (TePositionCompare(&before, &start) >= 0 && Sep(u, before)) p = before;
      u->atStart = 0;
      return 1;
    }
    bool moved = Sep(u, p) && Fwd(p);
    u->atStart = 1;
    // An empty last line is noted when a separator was crossed and the final position starts a
    // line of its own.
    u->emptyLast = moved && IsFinal(p) && TePositionSame(LineStart(LineOf(p)), p) ? 1 : 0;
    return 1;
  }
  if (!u->atStart) {
    TeElement* line = LineOf(p);
    TePosition start = LineStart(line);
    // The end of a line broken without a separator is also the next line's start, so LineOf finds
    // the later line and the start wanted is that of the line before.
    if (TePositionSame(start, p) && !Sep(u, p) && PrevLine(line) != nullptr) start = LineStart(PrevLine(line));
    p = start;
    u->atStart = 1;
    return 1;
  }
  if (u->emptyLast && IsFinal(p)) return EndEmptyLast(u);
  return BackToPrevEnd(u, p);
}

bool IsParaEnd(const TePosition& p) { return TeCharClass(p) == TE_PARA_END; }

uint16_t StepParagraph(TeUnit* u, uint16_t backward) {
  TePosition& p = u->marker.pos();
  if (!backward) {
    if (u->atStart) {
      if (IsFinal(p)) return EndEmptyLast(u);
      // A start that stands on a paragraph end is an empty paragraph and ends where it is.
      if (!IsParaEnd(p)) TePositionNextParaEnd(&p, TE_PARA_END);
      u->atStart = 0;
      return 1;
    }
    bool moved = Fwd(p);
    u->atStart = 1;
    u->emptyLast = moved && IsFinal(p) ? 1 : 0;
    return 1;
  }
  if (!u->atStart) {
    // Directly behind a paragraph end the position is already the start, as it is for an empty
    // paragraph.
    if (!IsFirst(p) && !IsParaEnd(Before(p))) TePositionParaStart(&p, TE_PARA_END);
    p = TePositionNormal(p);
    u->atStart = 1;
    return 1;
  }
  if (u->emptyLast && IsFinal(p)) return EndEmptyLast(u);
  if (IsFirst(p)) return 0;
  Back(p);
  u->atStart = 0;
  return 1;
}

// Runs touch as characters do: an end and the following start are one position, told apart by
// atStart.
uint16_t StepRun(TeUnit* u, uint16_t backward) {
  TePosition& p = u->marker.pos();
  if (!backward) {
    if (!u->atStart) return u->atStart = 1, 1;
    if (IsFinal(p)) return 0;
    TePositionNextRunStart(&p);
    p = TePositionNormal(p);
    u->atStart = 0;
    return 1;
  }
  if (!u->atStart) {
    // An end stands where the next run starts: the run it ends began before.
    TePositionPrevRunStart(&p);
    p = TePositionNormal(p);
    u->atStart = 1;
    return 1;
  }
  if (IsFirst(p)) return 0;
  u->atStart = 0;
  return 1;
}

// There are two places to stand, the text's start and its end; a step beyond them returns 0 and
// moves nothing.
uint16_t StepWhole(TeUnit* u, uint16_t backward) {
  if (backward == 0 && u->atStart) {
    u->marker.pos() = TeTextFinalPosition(T());
    u->atStart = 0;
    return 1;
  }
  if (backward != 0 && !u->atStart) {
    u->marker.pos() = First();
    u->atStart = 1;
    return 1;
  }
  return 0;
}

struct TeUnitClass {
  Step step;
  const uint16_t* separators;
};
// By unit code: 0 character, 1 and 2 line, 3 word, 4 sentence, 5 paragraph, 6 run, 7 whole text.
constexpr TeUnitClass kKinds[8] = {
    {StepCharacter, kCharSeps}, {StepLine, kLineSeps},         {StepLine, kLineSeps},  {StepWord, kWordSeps},
    {StepSentence, kSentenceSeps}, {StepParagraph, kParaSeps}, {StepRun, kCharSeps},   {StepWhole, kCharSeps},
};

bool Sep(const TeUnit* u, const TePosition& p) { return InList(kKinds[u->kind].separators, TeCharClass(p)); }

}  // namespace

// Letters and digits of ASCII give 0, a space 5 and other characters their own code. Behind a
// piece's last character the class is the kind of its paragraph end.
uint16_t TeCharClass(const TePosition& pos) {
  TePosition p = TePositionNormal(pos);
  if (p.offset < p.piece->length) {
    char c;
    TeCharBufferRead(&c, p.piece->offset + p.offset, 1, &T()->buffer);
    // Without the unsigned step a byte such as 0xE9 could become 65513 in the 16-bit result
    // instead of 233.
    auto b = static_cast<unsigned char>(c);
    if (b == ' ') return 5;
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return 0;
    return b;
  }
  return p.piece->paraEnd;
}

bool TePositionSame(const TePosition& a, const TePosition& b) {
  // One place in the text can be written as different piece and offset pairs, so normal forms are
  // compared.
  TePosition x = TePositionNormal(a), y = TePositionNormal(b);
  return x.piece == y.piece && x.offset == y.offset;
}

int TePositionOrder(const TePosition& a, const TePosition& b) {
  TePosition x = TePositionNormal(a), y = TePositionNormal(b);
  return TePositionCompare(&x, &y);
}

// Puts the cursor at the start of the unit that holds the position. In a gap it stands at the end
// of the unit before, with atStart 0. A unit code above 7 becomes 0, which keeps the lookups in
// kKinds within its eight entries.
TeUnit::TeUnit(const TePosition& at, uint16_t unit) : marker(TePositionNormal(at)), kind(unit <= 7 ? unit : 0) {
  TePosition& p = marker.pos();
  atStart = 1;
  switch (kind) {
    case 0: break;
    case 1:
    case 2:
      p = LineStart(LineOf(p));
      // A line that starts at the final position has no content, so it is the empty last one.
      emptyLast = IsFinal(p) ? 1 : 0;
      break;
    case 3:
      if (!Sep(this, p)) {
        while (!IsFirst(p) && !Sep(this, Before(p))) Back(p);
      } else {
        // In the gap the cursor goes back to the first separator: built at 4 in "cat  dog" it
        // stands at 3, the end of "cat".
        atStart = 0;
        while (!IsFirst(p) && Sep(this, Before(p))) Back(p);
      }
      break;
    case 4:
      if (Sep(this, p)) atStart = 0;
      else
        while (!IsFirst(p) && !Sep(this, Before(p))) Back(p);
      break;
    case 5:
      if (IsFinal(p)) {
        // Behind a paragraph end the final position is an empty last paragraph; otherwise it is
        // the end of the last one.
        if (!IsFirst(p) && IsParaEnd(Before(p))) emptyLast = 1;
        else atStart = 0;
      } else if (Sep(this, p)) {
        atStart = 0;
      } else if (!IsFirst(p) && !IsParaEnd(Before(p))) {
        TePositionParaStart(&p, TE_PARA_END);
        p = TePositionNormal(p);
      }
      break;
    case 6:
      TePositionRunStart(&p);
      p = TePositionNormal(p);
      break;
    case 7: p = First(); break;
  }
}

uint16_t TeUnitStep(TeUnit* u, uint16_t backward) { return kKinds[u->kind].step(u, backward); }

// Does nothing and returns 1 at a start. From an end it goes back to the start of the same unit,
// so a cursor built in a gap reaches the unit before the gap.
uint16_t TeUnitToStart(TeUnit* u) { return u->atStart ? 1 : TeUnitStep(u, 1); }
uint16_t TeUnitToEnd(TeUnit* u) { return u->atStart ? TeUnitStep(u, 0) : 1; }

// Goes from a start through the unit's end to the next start, and from an end straight to that
// start. A 0 can come after the first step, so the cursor may then stand at the unit's end.
uint16_t TeUnitNext(TeUnit* u) {
  if (u->atStart && TeUnitStep(u, 0) == 0) return 0;
  return TeUnitStep(u, 0);
}

// Lands on the previous unit's end, not its start; callers that need the start follow with
// TeUnitToStart or TeUnitStartOf.
uint16_t TeUnitPrev(TeUnit* u) {
  if (!u->atStart && TeUnitStep(u, 1) == 0) return 0;
  return TeUnitStep(u, 1);
}

// Moves the cursor itself and then restores position, atStart and emptyLast, the three fields a
// step may change. With no next unit the result is where TeUnitNext stopped.
TePosition TeUnitNextStartOf(TeUnit* u) {
  TePosition saved = u->marker.pos();
  uint16_t start = u->atStart, empty = u->emptyLast;
  TeUnitNext(u);
  TePosition result = u->marker.pos();
  u->marker.pos() = saved;
  u->atStart = start;
  u->emptyLast = empty;
  return result;
}

// Steps a copy, so u keeps its place.
TePosition TeUnitStartOf(TeUnit* u) {
  TeUnit c(*u);
  TeUnitToStart(&c);
  return c.marker.pos();
}

TePosition TeUnitEndOf(TeUnit* u) {
  TeUnit c(*u);
  TeUnitToEnd(&c);
  return c.marker.pos();
}

uint16_t TeUnitSeparatorAt(const TePosition& pos, const TeUnit* u) { return Sep(u, pos) ? 1 : 0; }

// The copy builds a marker of its own at the same position, so stepping it leaves the other cursor
// alone.
TeUnit::TeUnit(const TeUnit& other)
    : marker(other.marker.pos()), atStart(other.atStart), kind(other.kind), emptyLast(other.emptyLast) {}

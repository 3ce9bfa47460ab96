// Attribute runs over pieces, named styles, and the effective-value rule.
#include <cstring>

#include "text/te_internal.h"

namespace {

// Gives stretches of pieces their attributes and keeps the styles those attributes fall back on. A
// run knows its first piece, its style and its local settings; a value comes from the local
// settings where flagged, otherwise from the style's record. Run order is found through the
// pieces, while each style also lists its runs so that a change of style can reach them. Changing
// a run may merge it into the run before, so callers must go on with the returned run. Attribute
// records are shared between styles and counted by use.
bool AnyFlag(const TeRunAttrs* a) {
  for (uint16_t f : a->localFlags)
    if (f != 0) return true;
  return false;
}

// A values record on the stack whose strings are given back however the frame ends.
struct ValuesGuard {
  TeAttrValues v{};
  ~ValuesGuard() { TeValuesRelease(0, &v); }
};

// If filling in the defaults throws, nobody else knows the block yet, so it is freed here before
// the exception goes on.
TeAttrValues* NewDefaultValues() {
  auto* v = static_cast<TeAttrValues*>(TeEngineAlloc(sizeof(TeAttrValues)));
  try {
    TeValuesInitDefaults(v);
  } catch (...) {
    TeFree(v);
    throw;
  }
  return v;
}

}  // namespace

// Overwrites without releasing, so it is only for attributes that own no values yet.
void TeRunAttrsInit(TeRunAttrs* a) { *a = TeRunAttrs{}; }

// Clearing the pointer keeps a second call from releasing the same values again. The local flags
// stay as they are, which is why readers test the pointer as well as the flag.
void TeRunAttrsDestroy(TeRunAttrs* a) {
  TeValuesRelease(1, a->localValues);
  a->localValues = nullptr;
}

// A null set changes nothing, and entries in other states than the three handled here leave their
// attribute alone.
void TeRunAttrsApplySet(TeRunAttrs* a, const TeAttrSet* set) {
  if (set == nullptr) return;
  for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i) {
    const TeAttrSetEntry& e = set->entries[i];
    bool set3 = e.state == TE_STATE_SET;
    // A soft setting only fills a gap: where the run already has a local value, that value stays.
    bool set5 = e.state == TE_STATE_SETSOFT && a->localFlags[i] == 0;
    if (set3 || set5) {
      // Values are allocated at the first local setting, so a run that only follows its style
      // carries none.
      if (a->localValues == nullptr) a->localValues = NewDefaultValues();
      TeValuesSet(a->localValues, i, e.value);
      a->localFlags[i] = 1;
    } else if (e.state == TE_STATE_RESET) {
      a->localFlags[i] = 0;
      if (a->localValues != nullptr) TeValuesSet(a->localValues, i, nullptr);
    }
  }
  // Once the last local setting is gone the values go too, and the run follows its style entirely.
  if (!AnyFlag(a)) TeRunAttrsDestroy(a);
}

void TeRunAttrsCopyLocal(TeRunAttrs* dst, const TeRunAttrs* src) {
  // The copy is made before the old values are released, so a failed allocation leaves dst
  // unchanged.
  TeAttrValues* copy = src->localValues != nullptr ? TeValuesCopy(src->localValues, nullptr) : nullptr;
  TeRunAttrsDestroy(dst);
  dst->localValues = copy;
  std::memcpy(dst->localFlags, src->localFlags, sizeof dst->localFlags);
}

// Changes the style pointer only. For a run that is already in a style's list, the caller must
// move it to the new list, as TeRunReplaceAttrs does.
void TeRunAttrsCopyAll(TeRunAttrs* dst, const TeRunAttrs* src) {
  TeRunAttrsCopyLocal(dst, src);
  dst->style = src->style;
}

void TeRunAttrsInitFrom(TeRunAttrs* a, const TeRunAttrs* other, TeStyle* style, const TeAttrSet* set) {
  // Must come first: the copy below releases what a holds, which in new memory would be a stray
  // pointer.
  TeRunAttrsInit(a);
  a->style = style != nullptr ? style : other->style;
  TeRunAttrsCopyLocal(a, other);
  // Applied after the copy, so the set wins over settings taken from the other run.
  TeRunAttrsApplySet(a, set);
}

// The entries point into the run's or the style's values and are not copies, so they hold only
// while those values stay in place.
void TeRunAttrsFillSet(const TeRunAttrs* a, TeAttrSet* set) {
  for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i) {
    if (a->localFlags[i] != 0 && a->localValues != nullptr)
      set->entries[i] = TeAttrSetEntry{TeValuesPointer(a->localValues, i), TE_STATE_LOCAL};
    else
      set->entries[i] = TeAttrSetEntry{TeValuesPointer(&a->style->record->values, i), TE_STATE_STYLE};
  }
}

bool TeRunAttrsEqual(const TeRunAttrs* a, const TeRunAttrs* b) {
  if (a->style != b->style) return false;
  // Only the attributes a run sets take part: a slot that was reset keeps some value
  // that nothing reads.
  for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i) {
    bool sa = a->localFlags[i] != 0 && a->localValues != nullptr;
    bool sb = b->localFlags[i] != 0 && b->localValues != nullptr;
    if (sa != sb) return false;
    if (sa && !TeValuesEqualAt(a->localValues, b->localValues, i)) return false;
  }
  return true;
}

// With the engine's useLocalAttrs at 0 the style's value is returned even where a local one is
// set.
const void* TeRunAttrsEffective(const TeRunAttrs* a, uint16_t i) {
  if (a->localFlags[i] != 0 && a->localValues != nullptr && TeCurrentEngine()->useLocalAttrs != 0)
    return TeValuesPointer(a->localValues, i);
  return TeValuesPointer(&a->style->record->values, i);
}

// ---- runs ----

TeRun* TeRunCreate(TeStyle* style, TePiece* first) {
  auto* run = static_cast<TeRun*>(TeStoryAlloc(sizeof(TeRun)));
  TeRunAttrsInit(&run->attrs);
  run->attrs.style = style;
  run->firstPiece = first;
  TeStyleAddRun(style, run);
  return run;
}

TeRun* TeRunCreateFrom(const TeRun* other, TeStyle* style, const TeAttrSet* set) {
  auto* run = static_cast<TeRun*>(TeStoryAlloc(sizeof(TeRun)));
  // The run joins its style's list only after the part that can throw, so a failure leaves no
  // freed run in that list.
  try {
    TeRunAttrsInitFrom(&run->attrs, &other->attrs, style, set);
  } catch (...) {
    TeRunAttrsDestroy(&run->attrs);
    TeFree(run);
    throw;
  }
  // The run covers no text until TeRunStartAt or TeRunTakeHead gives it pieces.
  run->firstPiece = nullptr;
  TeStyleAddRun(run->attrs.style, run);
  return run;
}

// Pieces are not touched, so those that still point to the run must be given to another one first.
void TeRunDestroy(uint16_t flags, TeRun* run) {
  if (run->attrs.style != nullptr) TeStyleRemoveRun(run->attrs.style, run);
  TeRunAttrsDestroy(&run->attrs);
  if (flags & 1) TeFree(run);
}

// Walks over the run's pieces to the first that belongs to another run, so the cost grows with
// their number. A run without pieces has no next.
TeRun* TeRunNext(const TeRun* run) {
  const TePiece* p = run->firstPiece;
  while (p != nullptr && p->run == run) p = p->next;
  return p != nullptr ? p->run : nullptr;
}

TeRun* TeRunPrev(const TeRun* run) {
  const TePiece* prev = run->firstPiece != nullptr ? run->firstPiece->prev : nullptr;
  return prev != nullptr ? prev->run : nullptr;
}

// Call it while the leaving piece is still linked, since its next piece decides the outcome. If
// that piece belongs to another run or is missing, the run is destroyed and must not be used
// again.
void TeRunFirstPieceLeaving(TeRun* run) {
  TePiece* next = run->firstPiece->next;
  if (next != nullptr && next->run == run) run->firstPiece = next;
  else TeRunDestroy(1, run);
}

// Does not compare attributes: the next run's text takes on those of this run, so callers check
// for equality first.
void TeRunAbsorbNext(TeRun* run) {
  TeRun* next = TeRunNext(run);
  if (next == nullptr) return;
  TeRunAssignForward(run, next->firstPiece);
  TeRunDestroy(1, next);
}

void TeRunStartAt(TeRun* run, TePiece* piece) {
  run->firstPiece = piece;
  TeRunAssignForward(run, piece);
}

// Needs p inside the other run but not its first piece. With pieces A, B and C and p at C, run
// starts at A, other starts at C, and the assignment works backward from B.
void TeRunTakeHead(TeRun* run, TeRun* other, TePiece* p) {
  TePiece* head = other->firstPiece;
  run->firstPiece = head;
  other->firstPiece = p;
  TeRunAssignBackward(run, p->prev);
}

TeRun* TeRunChangeAttrs(TeRun* run, const TeAttrSet* set, TeStyle* style) {
  TeRunChanged(run->firstPiece);
  TeRunAttrsApplySet(&run->attrs, set);
  // The run must leave the old style's list before its style pointer changes, because the pointer
  // tells which list it is in.
  if (style != nullptr && style != run->attrs.style) {
    TeStyleRemoveRun(run->attrs.style, run);
    run->attrs.style = style;
    TeStyleAddRun(style, run);
  }
  TeRun* prev = TeRunPrev(run);
  // Only the run before is compared. When the two are equal the given run is destroyed, and the
  // caller gets the survivor.
  if (prev != nullptr && TeRunAttrsEqual(&prev->attrs, &run->attrs)) {
    TeRunAssignForward(prev, run->firstPiece);
    TeRunDestroy(1, run);
    return prev;
  }
  return run;
}

TeRun* TeRunReplaceAttrs(TeRun* run, const TeRunAttrs* src) {
  TeRunAttrsCopyLocal(&run->attrs, src);  // allocates first; the lists change after
  if (src->style != run->attrs.style) {
    TeStyleRemoveRun(run->attrs.style, run);
    run->attrs.style = src->style;
    TeStyleAddRun(src->style, run);
  }
  TeRun* prev = TeRunPrev(run);
  if (prev != nullptr && TeRunAttrsEqual(&prev->attrs, &run->attrs)) {
    TeRunAssignForward(prev, run->firstPiece);
    TeRunDestroy(1, run);
    return prev;
  }
  TeRunChanged(run->firstPiece);
  return run;
}

// Classes derived from Quadmode; a stored value outside 0-6 is read as 0 (left).
uint16_t TeQuadAlignClass(int16_t quadmode) {
  // Quadmode 3 gives 2, while -1 or 7 is read as index 0 and gives 1.
  static constexpr uint16_t kAlign[7] = {1, 2, 0, 2, 1, 0, 0};
  return kAlign[quadmode >= 0 && quadmode <= 6 ? quadmode : 0];
}
uint16_t TeQuadNotJustified(int16_t quadmode) {
  static constexpr uint16_t kNotJustified[7] = {1, 1, 1, 0, 0, 0, 0};
  return kNotJustified[quadmode >= 0 && quadmode <= 6 ? quadmode : 0];
}

// ---- named styles ----

TeStyle* TeStyleMake(TeText* text, const char* name, TeStyle* base, TeStyle* record) {
  TeStyle* style = record != nullptr ? record : static_cast<TeStyle*>(TeStoryAlloc(sizeof(TeStyle)));
  char* copy = nullptr;
  TeAttrRecord* attrs = nullptr;
  // Everything that can throw happens before the style is filled in or linked, so a failure leaves
  // the text's list and a caller's record unchanged.
  try {
    if (name != nullptr && *name != '\0') {
      size_t n = std::strlen(name);
      copy = static_cast<char*>(TeStoryAlloc(static_cast<uint32_t>(n + 1)));
      std::memcpy(copy, name, n + 1);
    }
    // A style without a name starts from the engine's default record and ignores base; a named one
    // shares the record of base, or of the text's default style if base is null.
    attrs = copy == nullptr ? TeCurrentEngine()->defaultRecord
                            : (base != nullptr ? base->record : text->defaultStyle.record);
    TeAttrUseAdd(attrs);
  } catch (...) {
    TeFree(copy);
    if (record == nullptr) TeFree(style);
    throw;
  }
  *style = TeStyle{nullptr, text, nullptr, copy, attrs};
  // Only named styles join the list, which lets TeStyleFindName compare names without a null
  // check. Added at the end, the older of two equal names is found first.
  if (copy != nullptr) {
    TeStyle* last = &text->defaultStyle;
    while (last->next != nullptr) last = last->next;
    last->next = style;
  }
  return style;
}

void TeStyleRemove(uint16_t flags, TeStyle* style) {
  TeText* text = style->text;
  // Each change moves the head run to the default style, or merges it away after that move, so the
  // list shrinks until it is empty. The default style itself is neither unlinked nor freed.
  if (style != &text->defaultStyle) {
    while (style->runs != nullptr) TeRunChangeAttrs(style->runs, nullptr, &text->defaultStyle);
    for (TeStyle* s = &text->defaultStyle; s != nullptr; s = s->next)
      if (s->next == style) {
        s->next = style->next;
        break;
      }
    TeFree(style->name);
    style->name = nullptr;
  }
  TeAttrUseRemove(style->record);
  if ((flags & 1) && style != &text->defaultStyle) TeFree(style);
}

TeStyle* TeStyleFindName(TeText* text, const char* name) {
  if (name == nullptr || *name == '\0') return &text->defaultStyle;
  for (TeStyle* s = text->defaultStyle.next; s != nullptr; s = s->next)
    if (std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

void TeStyleFillSet(const TeStyle* style, TeAttrSet* set) { TeValuesFillSet(&style->record->values, set, TE_STATE_STYLE); }

void TeStyleApplySet(TeStyle* style, const TeAttrSet* set) {
  // Other styles may share the record, so the set is applied to a copy, which is then exchanged
  // for a record of its own values.
  ValuesGuard copy;
  TeValuesCopy(&style->record->values, &copy.v);
  // The default style falls back to the engine's defaults, and other styles to the text's default
  // style.
  const TeAttrValues* fallback = style == &style->text->defaultStyle ? &TeCurrentEngine()->defaultRecord->values
                                                                     : &style->text->defaultStyle.record->values;
  TeValuesApplySet(&copy.v, set, fallback);
  style->record = TeAttrReintern(style->record, &copy.v);
  for (TeRun* r = style->runs; r != nullptr; r = r->nextOfStyle) TeRunChanged(r->firstPiece);
}

void TeStyleTakeAttrs(TeStyle* style, const TeStyle* other) {
  // Counted up before the old record is given up: if both styles share one record, its count
  // cannot reach zero in between.
  TeAttrUseAdd(other->record);
  TeAttrUseRemove(style->record);
  style->record = other->record;
  for (TeRun* r = style->runs; r != nullptr; r = r->nextOfStyle) TeRunChanged(r->firstPiece);
}

// Overwrites the run's link, so the run must not be in another style's list at that moment.
void TeStyleAddRun(TeStyle* style, TeRun* run) {
  run->nextOfStyle = style->runs;
  style->runs = run;
}

void TeStyleRemoveRun(TeStyle* style, TeRun* run) {
  for (TeRun** link = &style->runs; *link != nullptr; link = &(*link)->nextOfStyle)
    if (*link == run) {
      *link = run->nextOfStyle;
      run->nextOfStyle = nullptr;
      return;
    }
}

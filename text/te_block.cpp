// Text blocks and their frames: the frame's queue of geometry changes applied once
// per draw and reported to the client's frame hook, the damaged bands, and the
// block operations behind the interface, with the editing transaction that every
// change of text, style or attributes runs through.
#include <cstring>

#include <algorithm>

#include "text/te_compose.h"

namespace {

int Half(int v) { return v >> 1; }  // toward minus infinity, as the frame's halvings are

// Horizontal alignment 0 anchors the right edge, 2 the middle and other values the left.
int AnchorX(const TeRect& r, uint16_t align) {
  if (align == 0) return r.right;
  if (align == 2) return Half(r.left + r.right);
  return r.left;
}
// Vertical alignment 1 anchors the bottom edge, 2 the middle and other values the top. Frame
// rectangles are in page coordinates, where y grows upward, so top is the larger number.
int AnchorY(const TeRect& r, uint16_t align) {
  if (align == 1) return r.bottom;
  if (align == 2) return Half(r.top + r.bottom);
  return r.top;
}

void Translate(TeRect& r, int dx, int dy) {
  r.left = static_cast<int16_t>(r.left + dx);
  r.right = static_cast<int16_t>(r.right + dx);
  r.top = static_cast<int16_t>(r.top + dy);
  r.bottom = static_cast<int16_t>(r.bottom + dy);
}

// Applies one change to the frame. Alignment and size changes keep the anchor point where it is
// and move the edges around it, so the result depends on the alignment in force at that moment,
// and changes must be applied in the order they were queued.
void ApplyChange(TeBlockFrame* f, const TeFrameChange& c) {
  TeRect& r = f->rect;
  switch (c.kind) {
    case TE_CHANGE_ANCHOR:
      Translate(r, c.point.x - AnchorX(r, f->horzAlign), c.point.y - AnchorY(r, f->vertAlign));
      break;
    case TE_CHANGE_VERTALIGN: {
      auto code = static_cast<uint16_t>(c.value);
      // Shifts the frame so that its new anchor edge lands where the old one was. With top 100 and
      // bottom 40, going from top to bottom alignment shifts by 60, to 160 and 100, and the anchor
      // stays at 100.
      Translate(r, 0, AnchorY(r, f->vertAlign) - AnchorY(r, code));
      f->vertAlign = code;
      break;
    }
    case TE_CHANGE_HORZALIGN: {
      auto code = static_cast<uint16_t>(c.value);
      Translate(r, AnchorX(r, f->horzAlign) - AnchorX(r, code), 0);
      f->horzAlign = code;
      break;
    }
    case TE_CHANGE_WIDTH: {
      int w = c.value;
      if (f->horzAlign == 0) {
        r.left = static_cast<int16_t>(r.right - w);
      } else if (f->horzAlign == 2) {
        // Centred frames keep their middle: 0 to 100 narrowed to 50 becomes 25 to 75.
        r.left = static_cast<int16_t>(Half(r.left + r.right) - Half(w));
        r.right = static_cast<int16_t>(r.left + w);
      } else {
        r.right = static_cast<int16_t>(r.left + w);
      }
      break;
    }
    case TE_CHANGE_HEIGHT: {
      int h = c.value;
      if (f->vertAlign == 1) {
        r.top = static_cast<int16_t>(r.bottom + h);
      } else if (f->vertAlign == 2) {
        // An odd height puts the extra unit above the middle: for top 10, bottom 0 and height 5,
        // the middle is 5, the new top 8 and the new bottom 3.
        r.top = static_cast<int16_t>(Half(h + 1) + Half(r.top + r.bottom));
        r.bottom = static_cast<int16_t>(r.top - h);
      } else {
        r.bottom = static_cast<int16_t>(r.top - h);
      }
      break;
    }
    case TE_CHANGE_ROTATION: f->rotation = c.value; break;
    case TE_CHANGE_FLAG: f->frameFlag = static_cast<uint16_t>(c.value); break;
  }
}

TeDamageBand* BandOf(TeLink* l) { return reinterpret_cast<TeDamageBand*>(l); }

void FreeBands(TeBlockFrame* f) {
  while (!TeLinkEmpty(&f->bands)) {
    TeLink* l = f->bands.next;
    TeLinkRemove(l);
    TeFree(BandOf(l));
  }
}

// Both rectangles are in page coordinates, with top above bottom. Rectangles that only touch along
// an edge don't meet.
bool Meets(const TeRect& a, const TeRect& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

// Block coordinates start at the frame's top left corner and grow downward, so y is subtracted:
// with the frame's top at 500, a block y of 30 is 470 on the page.
TeRect ToPage(const TeBlockFrame* f, const TeRect& r) {
  return TeRect{static_cast<int16_t>(f->rect.left + r.left), static_cast<int16_t>(f->rect.top - r.top),
                static_cast<int16_t>(f->rect.left + r.right), static_cast<int16_t>(f->rect.top - r.bottom)};
}

// Bands after a change of size only: each takes in the bands below it that it
// overlaps, spans the frame's width and is clipped to the frame.
void MergeBands(TeBlockFrame* f) {
  // Relies on the bands being sorted from the top of the page down, as TeFrameDamage inserts them.
  // Bands that merely touch stay separate.
  const TeRect& fr = f->rect;
  for (TeLink* l = f->bands.next; l != &f->bands;) {
    TeDamageBand* b = BandOf(l);
    while (b->link.next != &f->bands && BandOf(b->link.next)->rect.top > b->rect.bottom) {
      TeDamageBand* n = BandOf(b->link.next);
      if (n->rect.bottom < b->rect.bottom) b->rect.bottom = n->rect.bottom;
      TeLinkRemove(&n->link);
      TeFree(n);
    }
    b->rect.left = fr.left;
    b->rect.right = fr.right;
    if (b->rect.top > fr.top) b->rect.top = fr.top;
    if (b->rect.bottom < fr.bottom) b->rect.bottom = fr.bottom;
    // Read only now, because the merging above may have freed the band that used to follow, and
    // before b itself may be freed.
    TeLink* next = l->next;
    // Clipping can leave nothing of a band: after the frame shrinks to a bottom of 50, a band from
    // 40 to 20 gets bottom 50, above its own top, and is dropped.
    if (b->rect.top <= b->rect.bottom) {
      TeLinkRemove(l);
      TeFree(b);
    }
    l = next;
  }
}

// ---- highlight and refresh ----

bool Displayed(const TeBlock* b) { return (b->flags & TE_BLOCK_DISPLAYED) != 0; }

const TeDeviceParams* Dev() { return TeCurrentEngine()->device; }

// The frame has been drawn once: its first line was shown.
bool Drawn(TeBlock* b) {
  TeLine* first = TeTextFirstLine(b->text);
  return first != nullptr && (first->segment.element.flags & TE_ELEMENT_SHOWN) != 0;
}

// Both ends are normalised before they are ordered, and the earlier one is passed first. An empty
// stretch draws nothing.
void InvertBetween(const TePosition& a, const TePosition& b) {
  if (TePositionSame(a, b)) return;
  TePosition x = TePositionNormal(a), y = TePositionNormal(b);
  if (TePositionOrder(x, y) > 0) std::swap(x, y);
  TeInvertBetween(&x, &y);
}

// Inverts only what differs between the range shown and the new one: inverting is
// its own undo, so the stretches between the two starts and between the two ends
// are exactly the difference.
void HighlightUpdate(TeBlock* b, const TePosition& start, const TePosition& end) {
  TeHighlight* h = b->highlight;
  if (Displayed(b) && Drawn(b)) {
    // An empty range on either side is handled apart: comparing ends would invert the stretch
    // between the empty point and the other range twice. In the general case, going from 3-8 to
    // 3-10 inverts just 8-10.
    if (TePositionSame(h->start.pos, h->end.pos)) {
      InvertBetween(start, end);
    } else if (TePositionSame(start, end)) {
      InvertBetween(h->start.pos, h->end.pos);
    } else {
      InvertBetween(h->start.pos, start);
      InvertBetween(h->end.pos, end);
    }
  }
  h->start.pos = TePositionNormal(start);
  h->end.pos = TePositionNormal(end);
}
// Collapses the highlight onto its own start, which inverts the shown range back. It works from
// the highlight's own markers, not the selection, so it still undoes the right range after the
// selection has moved.
void HighlightRemove(TeBlock* b) {
  if (!Displayed(b)) return;
  HighlightUpdate(b, b->highlight->start.pos, b->highlight->start.pos);
}
void HighlightSelection(TeBlock* b) {
  if (!Displayed(b)) return;
  TePosition s, e;
  TeSelectionRange(b->selection, &s, &e);
  HighlightUpdate(b, s, e);
}

void Stale(TeBlock* b) { b->flags &= static_cast<uint8_t>(~TE_BLOCK_LAYOUT_VALID); }

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// Composes and places every line from the top and sizes the frame around them: the
// frame's height is the lines' total, its width the format width or the widest line.
void Layout(TeBlock* b) {
  // The result is cached behind this flag, so whatever changes text, attributes or width must
  // clear it through Stale first.
  if (b->flags & TE_BLOCK_LAYOUT_VALID) return;
  TeText* t = b->text;
  // A block has at least one line, even without text; the rest of the layout and the hit testing
  // depend on that.
  if (TeTextFirstLine(t) == nullptr) TeLineCreate(b, nullptr);
  int16_t y = 0;
  int32_t widest = 0;
  bool deferred = false, composed = false;
  for (TeLine* l = TeTextFirstLine(t); l != nullptr; l = TeLineNext(&l->segment.element)) {
    composed |= TeLineCompose(l) != 0;
    // TeLinePlace moves y down past the line, so y ends as the total height. A nonzero answer
    // means that the line's alignment has to wait until the width is known.
    bool defers = TeLinePlace(&y, l) != 0;
    deferred |= defers;
    const TeSegment* last = TeLineLastSegment(l);
    widest = std::max<int32_t>(widest, int32_t{last->x} + last->width - (defers ? 0 : last->alignOffset));
  }
  // Recomposed lines may put characters at other x positions, so the x remembered by the selection
  // no longer applies.
  if (composed && b->selection != nullptr) b->selection->rememberedX = TE_X_NONE;
  TeFrameQueue(&b->frame, TE_CHANGE_HEIGHT, y, nullptr);
  bool force = false;
  // The format width is a minimum for the frame, not a limit: with 300 set and a widest line of
  // 340, the frame becomes 340 wide while the deferred lines are still aligned within 300. With 0
  // the frame follows its widest line.
  if (b->formatWidth != 0) {
    widest = std::max<int32_t>(widest, b->formatWidth);
  } else {
    TeBlockFrame now;
    // The width is compared through a copy that has the queued changes applied, because b->frame
    // itself still has the rectangle of the last draw.
    TeFrameCopy(&b->frame, &now);
    force = widest != int32_t{now.rect.right} - now.rect.left;
  }
  TeFrameQueue(&b->frame, TE_CHANGE_WIDTH, Clamp16(widest), nullptr);
  int16_t width = b->formatWidth != 0 ? static_cast<int16_t>(b->formatWidth) : Clamp16(widest);
  if (deferred)
    for (TeLine* l = TeTextFirstLine(t); l != nullptr; l = TeLineNext(&l->segment.element))
      TeLineAlignDeferred(width, force ? 1 : 0, l);
  b->flags |= TE_BLOCK_LAYOUT_VALID;
  TeCurrentEngine()->metricsValid = 0;
}

void InvalidateLines(TeBlock* b) {
  for (TeLine* l = TeTextFirstLine(b->text); l != nullptr; l = TeLineNext(&l->segment.element))
    l->segment.element.cls->invalidate(&l->segment.element);
  Stale(b);
}

void MarkShown(TeLine* l) { l->segment.element.flags |= TE_ELEMENT_SHOWN; }

TeRect PageToBlock(const TeBlockFrame& f, const TeRect& r) {
  return TeRect{static_cast<int16_t>(r.left - f.rect.left), static_cast<int16_t>(f.rect.top - r.top),
                static_cast<int16_t>(r.right - f.rect.left), static_cast<int16_t>(f.rect.top - r.bottom)};
}
TeRect BlockToPage(const TeBlockFrame& f, const TeRect& r) {
  return TeRect{static_cast<int16_t>(f.rect.left + r.left), static_cast<int16_t>(f.rect.top - r.top),
                static_cast<int16_t>(f.rect.left + r.right), static_cast<int16_t>(f.rect.top - r.bottom)};
}


// Applies the frame's queue (telling the hook) and draws: the lines the hook's
// update rectangle meets, or else every line (a full draw, or the first one), or
// only those under damaged bands once the frame tracks its damage.
void Draw(TeBlock* b, uint16_t full) {
  TeRect update{-1, -1, -1, -1};
  // A zero answer from the client's frame hook stops the drawing. The queued changes have been
  // applied to the frame by then all the same.
  if (TeFrameApply(full, &update, b) == 0) return;
  TeBlockFrame& f = b->frame;
  // Must be read after TeFrameApply, which clears the flag on a full draw or when the frame has
  // moved.
  bool tracking = (f.flags & TE_FRAME_TRACKING) != 0;
  // Both -1 means that the hook left the rectangle alone, so nothing limits the draw. Otherwise
  // the rectangle is in page coordinates and is converted before it is compared with the lines.
  bool limited = !(update.top == -1 && update.bottom == -1);
  TeRect u = limited ? PageToBlock(f, update) : TeRect{};
  TeLine* l = TeTextFirstLine(b->text);
  for (; l != nullptr; l = TeLineNext(&l->segment.element)) {
    TeRect r{};
    TeLineRect(&r, l);
    if (limited) {
      // Lines run from top to bottom, so the first one that starts at or below the update
      // rectangle ends the search. Those after it are marked as shown below without being drawn.
      if (r.top >= u.bottom) break;
      if (r.bottom <= u.top) {
        MarkShown(l);
        continue;
      }
    }
    if (tracking && !limited) {
      TeLineDrawDamaged(l);
    } else {
      TeLineDraw(l);
      MarkShown(l);
    }
  }
  for (; l != nullptr; l = TeLineNext(&l->segment.element)) MarkShown(l);
  if (tracking) TeFrameFlushBands(static_cast<int16_t>(f.rect.top - f.rect.bottom), b);
  // From now on damage can be recorded and drawn band by band, until a full draw or a move of the
  // frame clears this again.
  f.flags |= TE_FRAME_TRACKING;
  TeCurrentEngine()->metricsValid = 0;
}
void Refresh(TeBlock* b) {
  if (!Displayed(b)) return;
  Layout(b);
  Draw(b, 0);
}

// A geometry change: the highlight goes, the change is made, the block is shown again.
template <class F>
void Geometry(TeBlock* b, uint16_t code, F&& change) {
  // The highlight has to go while the old layout and frame still stand, since inverting it back
  // needs the same places on screen. It returns after the redraw, at the new places.
  HighlightRemove(b);
  change();
  Refresh(b);
  HighlightSelection(b);
  b->lastOp = code;
}

// ---- the editing transaction ----

void FreePending(TeBlock* b) {
  if (b->pending == nullptr) return;
  TeValuesRelease(0, &b->pending->values);
  TeFree(b->pending);
  b->pending = nullptr;
}

// Wraps every edit in the same order: highlight off, selection saved, change made, waiting
// attributes applied, one redraw, selection restored and highlighted. The change receives the
// selected range and must leave the highlight, the layout flag and lastOp to this function.
template <class F>
void Transaction(TeBlock* b, uint16_t code, F&& change) {
  HighlightRemove(b);
  TeSelectionCopy(b->selection);
  bool pending = b->pending != nullptr;
  // A second saved selection, popped after the change to find the range that the waiting
  // attributes are to cover.
  if (pending) TeSelectionCopy(b->selection);
  TePosition s, e;
  TeSelectionRange(b->selection, &s, &e);
  change(s, e);
  Stale(b);
  if (pending) {
    b->selection = TeSelectionPop(b->selection);
    // Waiting attributes count only if the operation just before this one was the request that set
    // them. If, say, the selection was moved in between, lastOp is 11 and they are discarded
    // unused.
    if (b->lastOp == 27) {
      TePosition ts, te;
      TeSelectionRange(b->selection, &ts, &te);
      TeRangeApplyAttributes(&te, nullptr, &b->pending->set, &ts);
    }
    FreePending(b);
  }
  Refresh(b);
  b->selection = TeSelectionPop(b->selection);
  TeSelectionAdjust(2, b->selection);
  TeSelectionAdjust(0, b->selection);
  HighlightSelection(b);
  // Set last, because the test for waiting attributes and TakesFollowing both need the code of the
  // previous operation while the change runs.
  b->lastOp = code;
}

bool PrecededBySpace(const TePosition& p) {
  TePosition before = p;
  if (TePositionAdd(&before, -1) == 0) return true;  // the start of the text
  uint16_t c = TeCharClass(before);
  return c == 5 || c == TE_PARA_END || c == TE_PARA_LINE || c == TE_PARA_TAB;
}

// Whether inserted characters take the attributes of what follows them.
uint16_t TakesFollowing(const TeBlock* b, const TePosition& s, const TePosition& e) {
  // Replaced text and the end of the text always take what follows. At a caret after a space or at
  // the start of the text, the first typed character does so too; the next finds lastOp 17 and
  // continues with the attributes before it, so a typed word stays uniform.
  if (!TePositionSame(s, e) || TePositionIsFinal(&s)) return 1;
  bool continuing = b->lastOp == 17 || b->lastOp == 18 || b->lastOp == 21;
  return !continuing && PrecededBySpace(s) ? 1 : 0;
}

void InsertPlain(TeMarker* at, const char* chars, uint32_t n, uint16_t takeFollowing) {
  while (n > 0) {
    // TeTextInsert takes a 16-bit count, so longer text goes in pieces: 70000 characters as 65535
    // and then 4465. The marker's position is read afresh for each piece.
    uint16_t k = n > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(n);
    TeTextInsert(at->pos.offset, chars, k, takeFollowing, at->pos.piece);
    takeFollowing = 1;
    chars += k;
    n -= k;
  }
}

// Replaces [s, e) by what insert puts at the range's start.
template <class F>
void Replace(const TePosition& s, const TePosition& e, F&& insert) {
  // Markers are used instead of s and e because the insertion changes the text those positions
  // refer to. Inserting before deleting also keeps the old text if the insertion throws.
  TeFrameMarker start(s), end(e);
  insert(start.get());
  TeRangeDelete(&end.pos(), &start.pos());
}

// Copies a client's set so that it can outlast the call. The pointers in the copied set lead into
// p->values, so the two must live and die together, as FreePending ensures. Entries in other
// states keep their state with a null value.
TePendingAttrs* MakePending(const TeAttrSet* set) {
  auto* p = static_cast<TePendingAttrs*>(TeStoryAlloc(sizeof(TePendingAttrs)));
  TeValuesInitDefaults(&p->values);
  for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i) {
    const TeAttrSetEntry& e = set->entries[i];
    p->set.entries[i] = TeAttrSetEntry{nullptr, e.state};
    if (e.state == TE_STATE_SET || e.state == TE_STATE_SETSOFT) {
      TeValuesSet(&p->values, i, e.value);
      p->set.entries[i].value = TeValuesPointer(&p->values, i);
    }
  }
  return p;
}

// ---- runs of the selection ----

struct RangeRuns {
  TePosition s, e;
  // The runs meeting the range: the run at its start, then every run that starts inside it.
  template <class F>
  void each(F&& f) const {
    const TePiece* p = s.piece;
    // The run at the start is reported even for an empty range, so a caret still has one run. The
    // callback returns false to stop early.
    if (!f(p->run)) return;
    for (p = p->next; p != nullptr; p = p->next) {
      // A run can be spread over several pieces; only its first piece counts, so the run isn't
      // reported twice.
      if (!(p->runFlags & TE_RUN_FIRST)) continue;
      TePosition at{const_cast<TePiece*>(p), 0};
      if (TePositionOrder(at, e) >= 0) return;
      if (!f(p->run)) return;
    }
  }
};
RangeRuns SelectionRuns(TeBlock* b) {
  RangeRuns r{};
  TeSelectionRange(b->selection, &r.s, &r.e);
  return r;
}

}  // namespace

// ---- frames ----

void TeFrameInit(TeBlockFrame* f) {
  *f = TeBlockFrame{};
  f->horzAlign = 1;
  TeLinkInit(&f->bands);
}

void TeFrameDestroy(uint16_t flags, TeBlockFrame* f) {
  FreeBands(f);
  for (TeFrameChange* c = f->queue; c != nullptr;) {
    TeFrameChange* next = c->next;
    TeFree(c);
    c = next;
  }
  f->queue = nullptr;
  if (flags & 1) TeFree(f);
}

// Changes go to the end of the queue, because each is relative to the state left by the ones
// before. They take effect in TeFrameApplyChanges; the point is copied, so the caller's need not
// last.
void TeFrameQueue(TeBlockFrame* f, uint16_t kind, int16_t value, const TePoint* point) {
  auto* c = static_cast<TeFrameChange*>(TeStoryAlloc(sizeof(TeFrameChange)));
  *c = TeFrameChange{nullptr, kind, point != nullptr ? *point : TePoint{}, value};
  TeFrameChange** tail = &f->queue;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = c;
}

void TeFrameApplyChanges(TeBlockFrame* f) {
  while (f->queue != nullptr) {
    TeFrameChange* c = f->queue;
    f->queue = c->next;
    ApplyChange(f, *c);
    TeFree(c);
  }
}

// Gives dst the geometry that src will have once its queue is applied, leaving src untouched. dst
// is overwritten and ends with no queue or bands, so a copy on the stack needs no TeFrameDestroy.
void TeFrameCopy(const TeBlockFrame* src, TeBlockFrame* dst) {
  TeFrameInit(dst);
  dst->rect = src->rect;
  dst->horzAlign = src->horzAlign;
  dst->vertAlign = src->vertAlign;
  dst->rotation = src->rotation;
  dst->frameFlag = src->frameFlag;
  dst->background = src->background;
  for (const TeFrameChange* c = src->queue; c != nullptr; c = c->next) ApplyChange(dst, *c);
}

TePoint TeFrameAnchor(const TeBlockFrame* f) {
  return TePoint{static_cast<int16_t>(AnchorX(f->rect, f->horzAlign)), static_cast<int16_t>(AnchorY(f->rect, f->vertAlign))};
}

// Applies the queue, reports old and new geometry to the hook and returns whether to draw, which
// is 1 when there is no hook. The hook gets mode 1 when the frame must be drawn whole and 0 when
// at most its size changed and the damaged bands are enough.
int16_t TeFrameApply(uint16_t full, TeRect* update, TeBlock* block) {
  TeBlockFrame* f = &block->frame;
  // The old geometry has to be noted before the queue is applied, as the hook is told both.
  TeRect oldRect = f->rect;
  int16_t oldRotation = f->rotation;
  uint16_t oldFlag = f->frameFlag;
  TePoint oldAnchor = TeFrameAnchor(f);
  TeFrameApplyChanges(f);
  TePoint newAnchor = TeFrameAnchor(f);
  TeFrameHook hook = TeCurrentEngine()->frameHook;
  // A full draw covers all damage, so the bands are dropped. The hook gets zeros for the old
  // anchor, rotation and rectangle, as if the frame had not been on the page before.
  if (full != 0) {
    FreeBands(f);
    f->flags &= static_cast<uint8_t>(~TE_FRAME_TRACKING);
    TePoint zeroPoint{};
    TeRect zeroRect{};
    if (hook == nullptr) return 1;
    return hook(block->clientValue, 1, &zeroPoint, 0, &zeroRect, oldFlag, &newAnchor, f->rotation, &f->rect,
                f->frameFlag, update);
  }
  // Bands are kept in page coordinates, so they become useless when the top left corner moves; a
  // right-aligned frame that grows wider counts as moved, because its left edge shifts. A frame
  // with a rotation or a flag, before or after, is likewise drawn whole.
  bool moved = oldFlag != 0 || f->frameFlag != 0 || oldRotation != 0 || f->rotation != 0 ||
               oldRect.left != f->rect.left || oldRect.top != f->rect.top;
  if (moved) {
    FreeBands(f);
    f->flags &= static_cast<uint8_t>(~TE_FRAME_TRACKING);
    if (hook == nullptr) return 1;
    return hook(block->clientValue, 1, &oldAnchor, oldRotation, &oldRect, oldFlag, &newAnchor, f->rotation, &f->rect,
                f->frameFlag, update);
  }
  MergeBands(f);
  if (hook == nullptr) return 1;
  return hook(block->clientValue, 0, &oldAnchor, oldRotation, &oldRect, oldFlag, &newAnchor, f->rotation, &f->rect,
              f->frameFlag, update);
}

void TeFrameDamage(const TeRect* blockRect, TeBlockFrame* f) {
  auto* band = static_cast<TeDamageBand*>(TeStoryAlloc(sizeof(TeDamageBand)));
  band->rect = ToPage(f, *blockRect);
  TeLink* after = &f->bands;  // the start of the list unless a band lies at or above
  // Searching from the end keeps the list sorted from the highest top down: with tops 90 and 50, a
  // band at 70 goes after 90. Equal tops keep their order of arrival. TeFrameIsDamaged stops early
  // on the strength of this order.
  for (TeLink* l = f->bands.prev; l != &f->bands; l = l->prev)
    if (BandOf(l)->rect.top >= band->rect.top) {
      after = l;
      break;
    }
  band->link.prev = after;
  band->link.next = after->next;
  after->next->prev = &band->link;
  after->next = &band->link;
}

uint16_t TeFrameIsDamaged(const TeRect* blockRect, const TeBlockFrame* f) {
  // Without tracking there is no record of damage, so everything counts as damaged.
  if (!(f->flags & TE_FRAME_TRACKING)) return 1;
  TeRect r = ToPage(f, *blockRect);
  for (const TeLink* l = f->bands.next; l != &f->bands; l = l->next) {
    const TeRect& b = reinterpret_cast<const TeDamageBand*>(l)->rect;
    if (b.top <= r.bottom) break;  // this band and every later one lie below
    if (Meets(b, r)) return 1;
  }
  return 0;
}

int16_t TeFrameTakeBand(const TeRect* lineRect, TeBlock* block) {
  TeBlockFrame& f = block->frame;
  if (!(f.flags & TE_FRAME_TRACKING)) return 0;
  // Bands that end above this line can't concern it, so they are filled with background now; this
  // also ends the buffer begun for the previous band.
  TeFrameFlushBands(lineRect->top, block);
  if (TeLinkEmpty(&f.bands)) return 0;
  // The first band takes in every band that starts above the lower of the line's
  // bottom and its own, and spans the frame's width.
  TeDamageBand* band = BandOf(f.bands.next);
  TeRect merged = band->rect;
  const int lineBottom = f.rect.top - lineRect->bottom;
  for (TeLink* l = band->link.next; l != &f.bands;) {
    TeDamageBand* n = BandOf(l);
    if (n->rect.top <= std::max(lineBottom, int{merged.bottom})) break;
    merged.top = std::max(merged.top, n->rect.top);
    merged.bottom = std::min(merged.bottom, n->rect.bottom);
    l = l->next;
    TeLinkRemove(&n->link);
    TeFree(n);
  }
  merged.left = f.rect.left;
  merged.right = f.rect.right;
  TeLinkRemove(&band->link);
  TeFree(band);
  // Drawn off the screen: the background and the lines appear at once.
  TeEngine* e = TeCurrentEngine();
  e->offscreen = TeDeviceBeginBuffer(Dev(), e->backgroundHook, e->offscreen, &merged, f.background);
  // The lower edge of the merged band in block coordinates: with the frame's top at 500 and the
  // band's bottom at 460, the result is 40. The early returns above give 0 when there is no band
  // to take.
  return static_cast<int16_t>(f.rect.top - merged.bottom);
}

// Ends the current off-screen buffer, then fills the leading bands that lie wholly above block
// coordinate y. With the frame's top at 500 and y at 40 the limit is 460: a band from 490 to 470
// is filled, while one that reaches down to 460 stays in the list.
void TeFrameFlushBands(int16_t y, TeBlock* block) {
  TeEngine* e = TeCurrentEngine();
  TeDeviceEndBuffer(Dev(), e->offscreen);
  TeBlockFrame& f = block->frame;
  const int limit = f.rect.top - y;  // page coordinates
  while (!TeLinkEmpty(&f.bands)) {
    TeDamageBand* band = BandOf(f.bands.next);
    if (band->rect.bottom <= limit) break;
    TeLinkRemove(&band->link);
    TeRect page = band->rect;
    TeFree(band);
    TeDeviceFillBackground(Dev(), e->backgroundHook, &page, f.background);
  }
}

// ---- blocks ----

void TeBlockInit(TeBlock* block) {
  TeLineCreate(block, nullptr);
  block->selection = TeSelectionCreate();
  auto* h = static_cast<TeHighlight*>(TeStoryAlloc(sizeof(TeHighlight)));
  TeMarkerCreate(&h->start);
  TeMarkerCreate(&h->end);
  block->highlight = h;
}

void TeBlockRelease(TeBlock* block) {
  // Cleared first, so that the highlight and refresh helpers, which test it, draw nothing more for
  // a block being taken apart.
  block->flags &= static_cast<uint8_t>(~TE_BLOCK_DISPLAYED);
  // Saved selections form a stack; they are popped until the oldest is left, and that one is
  // destroyed.
  if (TeSelection* s = block->selection; s != nullptr) {
    while (s->saved != nullptr) s = TeSelectionPop(s);
    TeSelectionDestroy(1, s);
    block->selection = nullptr;
  }
  if (block->highlight != nullptr) {
    TeMarkerDestroy(0, &block->highlight->start);
    TeMarkerDestroy(0, &block->highlight->end);
    TeFree(block->highlight);
    block->highlight = nullptr;
  }
  FreePending(block);
  TeFrameDestroy(0, &block->frame);
}

namespace {

// Runs f with the block bound, and skips it while the block has no selection, which is the case
// before TeBlockInit and after TeBlockRelease. The bodies below may therefore use b->selection
// without a test.
template <class F>
void OnBlock(TeBlock* b, F&& f) {
  TeCallVoid(TeBindKind::Block, b, [&] {
    if (b->selection != nullptr) f();
  });
}
template <class R, class F>
R OnBlock(TeBlock* b, R dflt, F&& f) {
  return TeCall<R>(TeBindKind::Block, b, dflt, [&]() -> R { return b->selection != nullptr ? f() : dflt; });
}

// The frame with its queued changes applied, for the readers.
struct Current {
  // Readers go through this copy because changes may still be waiting in the queue, for example
  // when the block isn't displayed. They then see what was last set without the queue being used
  // up.
  explicit Current(const TeBlock* b) { TeFrameCopy(&b->frame, &frame); }
  TeBlockFrame frame;
};

}  // namespace

// Frame and geometry.

void TeBlockSetWidth(TeBlock* b, uint16_t width) {
  OnBlock(b, [&] {
    if (width == b->formatWidth) return;
    Geometry(b, 1, [&] {
      b->formatWidth = width;
      InvalidateLines(b);
    });
  });
}
uint16_t TeBlockGetWidth(TeBlock* b) { return OnBlock<uint16_t>(b, 0, [&] { return b->formatWidth; }); }

void TeBlockMoveTo(TeBlock* b, const TePoint* point) {
  if (point == nullptr) return;
  OnBlock(b, [&] { Geometry(b, 2, [&] { TeFrameQueue(&b->frame, TE_CHANGE_ANCHOR, 0, point); }); });
}
TePoint* TeBlockGetAnchor(TeBlock* b, TePoint* point) {
  return OnBlock<TePoint*>(b, point, [&]() -> TePoint* {
    Current c(b);
    if (point != nullptr) *point = TeFrameAnchor(&c.frame);
    return point;
  });
}

void TeBlockSetVertAlign(TeBlock* b, uint16_t align) {
  OnBlock(b, [&] {
    Geometry(b, 3, [&] { TeFrameQueue(&b->frame, TE_CHANGE_VERTALIGN, static_cast<int16_t>(align), nullptr); });
  });
}
uint16_t TeBlockGetVertAlign(TeBlock* b) { return OnBlock<uint16_t>(b, 0, [&] { return Current(b).frame.vertAlign; }); }
void TeBlockSetHorzAlign(TeBlock* b, uint16_t align) {
  OnBlock(b, [&] {
    Geometry(b, 4, [&] { TeFrameQueue(&b->frame, TE_CHANGE_HORZALIGN, static_cast<int16_t>(align), nullptr); });
  });
}
uint16_t TeBlockGetHorzAlign(TeBlock* b) { return OnBlock<uint16_t>(b, 1, [&] { return Current(b).frame.horzAlign; }); }

void TeBlockSetRotation(TeBlock* b, int16_t angle) {
  OnBlock(b, [&] {
    Geometry(b, 5, [&] {
      // On screen the block stays unrotated, so a new angle is only held and TeBlockDisplayOff
      // queues it. Otherwise it goes into the frame's queue at once. The frame flag below works
      // the same way.
      b->heldRotation = angle;
      if (!Displayed(b)) TeFrameQueue(&b->frame, TE_CHANGE_ROTATION, angle, nullptr);
    });
  });
}
int16_t TeBlockGetRotation(TeBlock* b) { return OnBlock<int16_t>(b, 0, [&] { return b->heldRotation; }); }
void TeBlockSetFrameFlag(TeBlock* b, uint16_t flag) {
  OnBlock(b, [&] {
    Geometry(b, 6, [&] {
      b->heldFlag = flag;
      if (!Displayed(b)) TeFrameQueue(&b->frame, TE_CHANGE_FLAG, static_cast<int16_t>(flag), nullptr);
    });
  });
}
uint16_t TeBlockGetFrameFlag(TeBlock* b) { return OnBlock<uint16_t>(b, 0, [&] { return b->heldFlag; }); }
void TeBlockSetUseLocalAttrs(TeBlock* b, uint16_t on) {
  OnBlock(b, [&] {
    // Reduced to 0 or 1 before the comparison, so that 2 after 1 doesn't count as a change and
    // recompose every line.
    uint16_t value = on != 0 ? 1 : 0;
    if (value == b->useLocalAttrs) return;
    // Every line shows other values now.
    Geometry(b, 7, [&] {
      b->useLocalAttrs = value;
      // The engine's copy has to change along with the block's before Geometry refreshes, so that
      // the lines are recomposed with both in agreement.
      TeCurrentEngine()->useLocalAttrs = value;
      InvalidateLines(b);
    });
  });
}

// Nothing is redrawn here; the colour is used the next time a background is filled.
void TeBlockSetBackground(TeBlock* b, uint32_t colour) { OnBlock(b, [&] { b->frame.background = colour; }); }
uint32_t TeBlockGetBackground(TeBlock* b) { return OnBlock<uint32_t>(b, 0, [&] { return b->frame.background; }); }

TeRect* TeBlockGetBounds(TeBlock* b, TeRect* rect) {
  return OnBlock<TeRect*>(b, rect, [&]() -> TeRect* {
    // The layout comes first because it queues the height and width that the returned rectangle
    // must include. Nothing is drawn.
    Layout(b);
    if (rect != nullptr) *rect = Current(b).frame.rect;
    return rect;
  });
}

void TeBlockRedraw(TeBlock* b, uint16_t mode) {
  OnBlock(b, [&] {
    // Unlike Refresh, this draws without asking whether the block is displayed, so a block that is
    // not being edited can be painted too.
    Layout(b);
    Draw(b, mode == 0 ? 1 : 0);  // every line when mode is 0, else the damaged ones
    HighlightSelection(b);
  });
}

void TeBlockDisplayOn(TeBlock* b) {
  OnBlock(b, [&] {
    if (Displayed(b)) return;
    Stale(b);
    // Has to be set before Refresh, which does nothing for a block that isn't displayed.
    b->flags |= TE_BLOCK_DISPLAYED;
    // While edited on screen the block is drawn unrotated and without its flag.
    if (b->heldRotation != 0) TeFrameQueue(&b->frame, TE_CHANGE_ROTATION, 0, nullptr);
    if (b->heldFlag == 1) TeFrameQueue(&b->frame, TE_CHANGE_FLAG, 0, nullptr);
    Refresh(b);
    HighlightSelection(b);
    b->lastOp = 16;
  });
}

void TeBlockDisplayOff(TeBlock* b) {
  OnBlock(b, [&] {
    if (!Displayed(b)) return;
    FreePending(b);
    // The highlight is inverted back while the block still stands where it was drawn, before the
    // rotation and flag are restored.
    HighlightRemove(b);
    if (b->heldRotation != 0 || b->heldFlag == 1) {
      TeFrameQueue(&b->frame, TE_CHANGE_ROTATION, b->heldRotation, nullptr);
      TeFrameQueue(&b->frame, TE_CHANGE_FLAG, static_cast<int16_t>(b->heldFlag), nullptr);
      // Drawn while the displayed flag is still set, since Refresh would otherwise return at once
      // and leave the unrotated picture on the page.
      Refresh(b);
    }
    b->flags &= static_cast<uint8_t>(~TE_BLOCK_DISPLAYED);
    b->lastOp = 16;
  });
}
uint16_t TeBlockIsDisplayed(TeBlock* b) { return OnBlock<uint16_t>(b, 0, [&] { return Displayed(b) ? 1 : 0; }); }

// Selection.

void TeBlockMoveSelection(TeBlock* b, uint16_t unit, uint16_t direction, uint16_t set) {
  OnBlock(b, [&] {
    HighlightRemove(b);
    TeSelectionMove(unit, direction, set, b->selection);
    HighlightSelection(b);
    b->lastOp = 11;
  });
}
void TeBlockAdjustSelection(TeBlock* b, uint16_t mode) {
  OnBlock(b, [&] {
    HighlightRemove(b);
    TeSelectionAdjust(mode, b->selection);
    HighlightSelection(b);
    b->lastOp = 11;
  });
}
void TeBlockSelectWholeUnits(TeBlock* b, uint16_t unit, uint16_t flag) {
  OnBlock(b, [&] {
    HighlightRemove(b);
    TeSelectionWholeUnits(unit, flag, b->selection);
    HighlightSelection(b);
    b->lastOp = 13;
  });
}
uint16_t TeBlockSelectUnit(TeBlock* b, uint16_t unit, uint16_t where, uint16_t mode) {
  return OnBlock<uint16_t>(b, 0, [&] {
    HighlightRemove(b);
    uint16_t r = TeSelectionSelectUnit(unit, where, mode, b->selection);
    HighlightSelection(b);
    b->lastOp = 14;
    return r;
  });
}
uint16_t TeBlockIsAtUnitStart(TeBlock* b, uint16_t unit) {
  return OnBlock<uint16_t>(b, 0, [&] { return TeSelectionIsAtUnitStart(unit, b->selection); });
}
uint16_t TeBlockIsAtUnitEdge(TeBlock* b, uint16_t unit, uint16_t which) {
  return OnBlock<uint16_t>(b, 0, [&] { return TeSelectionIsAtUnitEdge(unit, which, b->selection); });
}
uint32_t TeBlockCountSelectedUnits(TeBlock* b, uint16_t unit) {
  return OnBlock<uint32_t>(b, 0, [&] { return TeSelectionCountUnits(unit, b->selection); });
}
// Only puts a copy on the stack; the range is unchanged, so the highlight can stay.
void TeBlockSaveSelection(TeBlock* b) { OnBlock(b, [&] { TeSelectionCopy(b->selection); }); }
void TeBlockRestoreSelection(TeBlock* b) {
  OnBlock(b, [&] {
    HighlightRemove(b);
    b->selection = TeSelectionPop(b->selection);
    HighlightSelection(b);
  });
}
uint16_t TeBlockSwapSelection(TeBlock* b) {
  return OnBlock<uint16_t>(b, 0, [&]() -> uint16_t {
    HighlightRemove(b);
    TeSelection* before = b->selection;
    b->selection = TeSelectionSwap(before);
    HighlightSelection(b);
    return b->selection != before ? 1 : 0;
  });
}
void TeBlockSetOvertype(TeBlock* b, uint16_t on) {
  OnBlock(b, [&] {
    if (on == b->selection->insert) return;
    HighlightRemove(b);
    b->selection->insert = on;
    HighlightSelection(b);
    b->lastOp = 8;
  });
}
uint16_t TeBlockGetOvertype(TeBlock* b) { return OnBlock<uint16_t>(b, 0, [&] { return b->selection->insert; }); }

// Editing.

void TeBlockTypeChar(TeBlock* b, uint16_t ch) {
  OnBlock(b, [&] {
    Transaction(b, 17, [&](const TePosition& s, const TePosition& e) {
      char c = static_cast<char>(ch & 0xFF);
      // Must be decided before Replace alters the text, because it looks at the character in front
      // of the caret.
      uint16_t take = TakesFollowing(b, s, e);
      Replace(s, e, [&](TeMarker* at) { InsertPlain(at, &c, 1, take); });
    });
  });
}

void TeBlockInsertBreak(TeBlock* b, uint16_t type) {
  // Types other than 1 to 3 are ignored before a transaction starts.
  if (type < 1 || type > 3) return;
  OnBlock(b, [&] {
    Transaction(b, 18, [&](const TePosition& s, const TePosition& e) {
      TePosition before = s;
      bool atStart = TePositionAdd(&before, -1) == 0;
      bool afterParaEnd = s.offset == 0 && !atStart && TeCharClass(before) >= TE_PARA_END;
      // Tells TeInsertBreak that the break replaces selected text, or stands at the start of the
      // text or directly behind the end of a paragraph.
      uint16_t boundary = !TePositionSame(s, e) || atStart || afterParaEnd ? 1 : 0;
      Replace(s, e, [&](TeMarker* at) { TeInsertBreak(type, boundary, &at->pos); });
    });
  });
}

void TeBlockDeleteUnit(TeBlock* b, uint16_t unit, uint16_t direction) {
  OnBlock(b, [&] {
    TeSelection* sel = b->selection;
    // With nothing selected, the selection is first moved over one unit with set 0, so the
    // transaction has a range to delete. The old highlight is still removed correctly, as it has
    // markers of its own.
    if (TePositionSame(sel->active.pos, sel->anchor.pos)) TeSelectionMove(unit, direction, 0, sel);
    Transaction(b, 19, [&](const TePosition& s, const TePosition& e) { TeRangeDelete(&e, &s); });
  });
}

void TeBlockClear(TeBlock* b) {
  OnBlock(b, [&] {
    TeSelectionSelectUnit(7, 1, 1, b->selection);
    Transaction(b, 20, [&](const TePosition& s, const TePosition& e) { TeRangeDelete(&e, &s); });
    // The character buffer is started afresh only after the text has been deleted and the block
    // redrawn. appendPiece is dropped with it, so that no later insertion carries on from a piece
    // of the old contents.
    TeCharBufferReset(&b->text->buffer);
    b->text->appendPiece = nullptr;
  });
}

void TeBlockInsertText(TeBlock* b, uint16_t mode, const char* text, uint32_t length) {
  // Null text is accepted with length 0, which deletes the selection and inserts nothing. In mode
  // 3 characters go in as they are; other modes read the text as tagged.
  if (text == nullptr && length != 0) return;
  OnBlock(b, [&] {
    Transaction(b, 21, [&](const TePosition& s, const TePosition& e) {
      uint16_t take = TakesFollowing(b, s, e);
      Replace(s, e, [&](TeMarker* at) {
        if (mode == 3) InsertPlain(at, text, length, take);
        else TeInsertTagged(text, length, mode, take, &at->pos);
      });
    });
  });
}

uint32_t TeBlockSelectedTextSize(TeBlock* b, uint16_t plain) {
  return OnBlock<uint32_t>(b, 0, [&] {
    TePosition s, e;
    TeSelectionRange(b->selection, &s, &e);
    // Even this query replaces lastOp: attributes waiting at the caret are dropped by the next
    // edit, and typing no longer counts as continued.
    b->lastOp = 22;
    return TeRangeTaggedSize(&e, plain != 0 ? 1 : 0, &s);
  });
}

// The buffer must hold at least what TeBlockSelectedTextSize reports for the same selection and
// the same plain setting.
void TeBlockCopySelectedText(TeBlock* b, uint16_t plain, char* buffer) {
  if (buffer == nullptr) return;
  OnBlock(b, [&] {
    TePosition s, e;
    TeSelectionRange(b->selection, &s, &e);
    TeRangeWriteTagged(&e, buffer, plain != 0 ? 1 : 0, &s);
    b->lastOp = 23;
  });
}

// Styles and attributes over the selection.

void TeBlockApplyStyle(TeBlock* b, TeStyle* style, uint16_t unit) {
  OnBlock(b, [&] {
    if (style != nullptr && style->text != b->text) return;  // a style of another block
    // The selection is widened before the transaction, which reads the range to change when it
    // starts.
    TeSelectionWidenToUnits(unit, b->selection);
    Transaction(b, 25, [&](const TePosition& s, const TePosition& e) { TeRangeApplyAttributes(&e, style, nullptr, &s); });
  });
}

void TeBlockApplyAttributes(TeBlock* b, uint16_t unit, const TeAttrSet* set) {
  if (set == nullptr) return;
  OnBlock(b, [&] {
    TeSelectionWidenToUnits(unit, b->selection);
    TeSelection* sel = b->selection;
    if (TePositionSame(sel->active.pos, sel->anchor.pos) && !TePositionIsFinal(&sel->active.pos)) {
      // At an insertion point the set waits for what is typed next.
      TePendingAttrs* p = MakePending(set);
      FreePending(b);
      b->pending = p;
      b->lastOp = 27;
      return;
    }
    Transaction(b, 27, [&](const TePosition& s, const TePosition& e) { TeRangeApplyAttributes(&e, nullptr, set, &s); });
  });
}

// Returns the style of the first run. The count is how often the style changes from run to run,
// not the number of different styles: runs with A, A, B, A give 2, and a uniform selection gives
// 0.
TeStyle* TeBlockGetSelectionStyle(TeBlock* b, uint16_t* count) {
  return OnBlock<TeStyle*>(b, nullptr, [&]() -> TeStyle* {
    TeStyle* first = nullptr;
    TeStyle* last = nullptr;
    uint16_t changes = 0;
    SelectionRuns(b).each([&](const TeRun* r) {
      if (first == nullptr) first = r->attrs.style;
      else if (r->attrs.style != last) ++changes;
      last = r->attrs.style;
      return true;
    });
    if (count != nullptr) *count = changes;
    return first;
  });
}

// Index counts stretches of equal style, starting at 0: for runs with A, A, B, A, index 1 gives B
// and index 2 gives A again. An index past the last stretch gives null.
TeStyle* TeBlockGetSelectionStyleN(TeBlock* b, uint32_t index) {
  return OnBlock<TeStyle*>(b, nullptr, [&]() -> TeStyle* {
    TeStyle* found = nullptr;
    TeStyle* last = nullptr;
    uint32_t changes = 0;
    SelectionRuns(b).each([&](const TeRun* r) {
      if (last != nullptr && r->attrs.style != last) ++changes;
      last = r->attrs.style;
      if (changes == index) {
        found = last;
        return false;
      }
      return changes < index;
    });
    return found;
  });
}

uint16_t TeBlockCountSelectedRuns(TeBlock* b) {
  return OnBlock<uint16_t>(b, 0, [&] {
    uint16_t n = 0;
    // Stops at 65535, so the 16-bit count can't wrap to 0.
    SelectionRuns(b).each([&](const TeRun*) { return ++n != 0xFFFF; });
    return n;
  });
}

void TeBlockGetRunAttributes(TeBlock* b, uint16_t run, TeAttrSet* set) {
  if (set == nullptr) return;
  OnBlock(b, [&] {
    uint16_t n = 0;
    SelectionRuns(b).each([&](const TeRun* r) {
      // Runs are numbered from 0 at the start of the selection. If there is no such run, the set
      // is left as the caller passed it.
      if (n++ != run) return true;
      TeRunAttrsFillSet(&r->attrs, set);
      return false;
    });
  });
}

// ---- the mouse, the caret and the lines ----

namespace {

struct LineHit {
  TeLine* line = nullptr;
  int16_t x = 0;
};

// The line under a page point and the x in it; 1 when the point lies in the frame.
uint16_t PointToLine(TeBlock* b, const TePoint& p, LineHit* hit) {
  Current now(b);  // the frame as the next draw will place it
  const TeRect& f = now.frame.rect;
  TeLine* first = TeTextFirstLine(b->text);
  TeLine* last = first;
  for (TeLine* l = first; l != nullptr; l = TeLineNext(&l->segment.element)) last = l;
  int32_t bx = int32_t{p.x} - f.left, by = int32_t{f.top} - p.y;
  // A point above the frame hits the start of the first line, and one below it the far end of the
  // last line, so a drag beyond the frame still reaches the ends of the text.
  if (p.y > f.top) {
    *hit = LineHit{first, 0};
    return 0;
  }
  if (p.y < f.bottom) {
    *hit = LineHit{last, static_cast<int16_t>(f.right - f.left)};
    return 0;
  }
  hit->x = Clamp16(std::max<int32_t>(bx, 0));
  // The fallback if no line reaches down to the point; otherwise the search takes the first line
  // whose lower edge is at or below it.
  hit->line = last;
  for (TeLine* l = first; l != nullptr; l = TeLineNext(&l->segment.element))
    if (int32_t{l->baseline} + TeLineDescent(l) >= by) {
      hit->line = l;
      break;
    }
  return p.x <= f.right ? 1 : 0;
}

// The caret's rectangle in page coordinates; false before the frame was drawn.
bool CaretRect(TeBlock* b, TeRect* out) {
  if (!Drawn(b)) return false;
  TeSelection* sel = b->selection;
  TeRect r{};
  TeCaretRectOfPosition(&r, &sel->active.pos);
  // The caret is a thin bar when insert is nonzero or something is selected. Otherwise it keeps
  // the width measured at its position, unless the selection's range is empty there.
  if (sel->insert != 0 || !TePositionSame(sel->active.pos, sel->anchor.pos)) {
    r.right = r.left;
  } else {
    TePosition s, e;
    TeSelectionRange(sel, &s, &e);
    if (TePositionSame(s, e)) r.right = r.left;
  }
  *out = BlockToPage(b->frame, r);
  return true;
}

void Put16(uint8_t*& p, int32_t v) {
  // Low byte first whatever the machine's byte order, keeping the low 16 bits of the value; p
  // moves on by two.
  auto u = static_cast<uint16_t>(v);
  *p++ = static_cast<uint8_t>(u & 0xFF);
  *p++ = static_cast<uint8_t>(u >> 8);
}

// One routine both measures and writes: with a null buffer it only adds up sizes. The two passes
// agree as long as the block isn't changed in between, so a change to what is written must be
// matched in the size. The header written here is 11 values, 22 bytes.
uint32_t Describe(TeBlock* b, uint8_t* buffer) {
  Layout(b);
  Current c(b);
  uint8_t* p = buffer;
  if (p != nullptr) {
    TePoint anchor = TeFrameAnchor(&c.frame);
    bool shown = Displayed(b);
    Put16(p, 1);
    Put16(p, c.frame.rect.left);
    Put16(p, c.frame.rect.top);
    Put16(p, c.frame.rect.right);
    Put16(p, c.frame.rect.bottom);
    Put16(p, anchor.x);
    Put16(p, anchor.y);
    Put16(p, c.frame.vertAlign);
    Put16(p, c.frame.horzAlign);
    // While the block is displayed, its frame has had the flag and rotation taken out, so the
    // values held for the client are reported instead.
    Put16(p, shown ? b->heldFlag : c.frame.frameFlag);
    Put16(p, shown ? b->heldRotation : c.frame.rotation);
  }
  uint32_t size = TE_DESC_HEADER;
  for (TeLine* l = TeTextFirstLine(b->text); l != nullptr; l = TeLineNext(&l->segment.element))
    size += TeLineDescribe(p != nullptr ? &p : nullptr, l);
  if (p != nullptr) Put16(p, 5);
  return size + TE_DESC_END;
}

}  // namespace

void TeBlockShowCaret(TeBlock* b, uint16_t show) {
  OnBlock(b, [&] {
    if (show == 0) {
      TeDeviceShowCaret(Dev(), 0);
      return;
    }
    TeRect r{};
    // The caret is placed only on a current layout that has been drawn; this call does not lay out
    // the block itself.
    if (!(b->flags & TE_BLOCK_LAYOUT_VALID) || !CaretRect(b, &r)) return;
    TeDevicePlaceCaret(Dev(), &r, b->selection->insert);
    TeDeviceShowCaret(Dev(), 1);
  });
}

uint16_t TeBlockClickAt(TeBlock* b, uint16_t unit, const TePoint* point, uint16_t set) {
  if (point == nullptr) return 0;
  return OnBlock<uint16_t>(b, 0, [&]() -> uint16_t {
    // The layout must be current before the point is matched with a line, as earlier edits may
    // have left it stale.
    Layout(b);
    LineHit hit;
    PointToLine(b, *point, &hit);
    HighlightRemove(b);
    if (set != 0) TeSelectionClickPlace(hit.line, hit.x, unit, b->selection);
    else TeSelectionClickExtend(hit.line, hit.x, unit, b->selection);
    HighlightSelection(b);
    b->lastOp = 9;
    // Reports whether the click fell in the line's bullet. The selection has been changed either
    // way.
    return hit.line != nullptr ? TeLineInBullet(hit.x, hit.line) : 0;
  });
}

void TeBlockDragTo(TeBlock* b, uint16_t unit, const TePoint* point) {
  if (point == nullptr) return;
  OnBlock(b, [&] {
    Layout(b);
    LineHit hit;
    PointToLine(b, *point, &hit);
    HighlightRemove(b);
    TeSelectionDragTo(hit.line, hit.x, unit, b->selection);
    HighlightSelection(b);
    b->lastOp = 10;
  });
}

void TeBlockEnumLines(TeBlock* b, uint16_t start, uint16_t direction, TeLineEnumProc proc, uint32_t data) {
  if (proc == nullptr) return;
  OnBlock(b, [&] {
    Layout(b);
    TeLine* l = nullptr;
    // Start 0 begins at the line of the selection's anchor, 1 at that of its active end, 2 at the
    // first line and 3 at the last. With another value l stays null and the callback isn't called.
    if (start == 0) l = TeLineOfPosition(&b->selection->anchor.pos);
    else if (start == 1) l = TeLineOfPosition(&b->selection->active.pos);
    else if (start == 2 || start == 3) l = TeTextFirstLine(b->text);
    if (start == 3)
      for (TeLine* n = l; n != nullptr; n = TeLineNext(&n->segment.element)) l = n;
    Current c(b);
    for (; l != nullptr; l = direction != 0 ? TeLineNext(&l->segment.element) : TeLinePrev(&l->segment.element)) {
      TeRect r{};
      TeLineRect(&r, l);
      TeRect page = BlockToPage(c.frame, r);
      // The callback gets the style in force at the start of the line, even if later runs on that
      // line have others. It ends the enumeration by returning 0.
      TeStyle* style = TeLayoutStartOf(&l->segment.element).piece->run->attrs.style;
      if (proc(data, style, &page) == 0) return;
    }
  });
}

uint32_t TeBlockFrameInfoSize(TeBlock* b) {
  return OnBlock<uint32_t>(b, 0, [&] {
    b->lastOp = 24;
    return Describe(b, nullptr);
  });
}

// The buffer must have the size that TeBlockFrameInfoSize returns for the block in its present
// state.
void TeBlockGetFrameInfo(TeBlock* b, void* buffer) {
  if (buffer == nullptr) return;
  OnBlock(b, [&] {
    Describe(b, static_cast<uint8_t*>(buffer));
    b->lastOp = 24;
  });
}

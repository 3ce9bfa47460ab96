// The layout index: nodes pinned to piece positions, each naming the composition
// element in force from there on. Storage edits move the nodes, never renumber them.
#include "text/te_compose.h"
#include "text/te_internal.h"

namespace {

// Needs a bound engine with a current text, so TeElementInit and TeElementEnd work only inside an
// interface frame.
TeText* T() { return TeCurrentEngine()->currentText; }

void DestroyElement(TeElement* e) {
  if (e != nullptr && e->cls != nullptr && e->cls->destroy != nullptr) e->cls->destroy(1, e);
}

// The old element comes in by value because the first step overwrites node->element. The walk ends
// at the first node naming another element, so later elements keep their spans.
void AssignUpFrom(TeLayoutNode* node, TeElement* old, TeElement* element) {
  for (TeLayoutNode* n = node; n != nullptr && n->element == old; n = n->upper) n->element = element;
}

// The highest node at or below the position, walking down from the piece's node.
TeLayoutNode* NodeAtOrBelow(const TePiece* piece, uint16_t offset) {
  // piece->layout is the last node in the piece or, when the piece has none, the nearest one
  // before it. Walking down from there is therefore enough.
  TeLayoutNode* n = piece->layout;
  while (n->lower != nullptr && n->piece == piece && n->offset > offset) n = n->lower;
  return n;
}

// An element that starts at a position gives way to a new one of its own kind, and
// a segment to a line; a line never to a segment.
bool ReplaceableBy(TeElement* old, TeElement* element) {
  // Without a kind to compare, the old element counts as replaceable. A new element therefore
  // needs its cls before TeElementInitAt, which asks for the kind before start, slot and flags are
  // set.
  if (old->cls == nullptr || element->cls == nullptr || old->cls->kind == nullptr || element->cls->kind == nullptr)
    return true;
  return !(old->cls->kind(old) == TE_KIND_LINE && element->cls->kind(element) != TE_KIND_LINE);
}

}  // namespace

// A null lower link marks the root and stops the downward walks, so nothing may be linked below
// it.
TeLayoutNode* TeLayoutRootInit(TePiece* first, TeLayoutNode* node) {
  if (node == nullptr) node = static_cast<TeLayoutNode*>(TeStoryAlloc(sizeof(TeLayoutNode)));
  *node = TeLayoutNode{first, 0, nullptr, nullptr, nullptr};
  return node;
}

// The new node goes above nodes already at the same offset and inherits the element below, so the
// index means the same until a caller assigns another.
TeLayoutNode* TeLayoutNodeInsert(const TePosition* pos, TeLayoutNode* node) {
  if (node == nullptr) node = static_cast<TeLayoutNode*>(TeStoryAlloc(sizeof(TeLayoutNode)));
  TePiece* piece = pos->piece;
  TeLayoutNode* s = piece->layout;
  bool walked = false;
  while (s->lower != nullptr && s->piece == piece && s->offset > pos->offset) {
    s = s->lower;
    walked = true;
  }
  *node = TeLayoutNode{piece, pos->offset, s->upper, s, s->element};
  if (s->upper != nullptr) s->upper->lower = node;
  s->upper = node;
  // Without a walk the new node is the highest in its piece, so the piece must refer to it. With
  // nodes at 0 and 10, inserting at 12 moves the reference; inserting at 5 leaves it on 10.
  if (!walked) TePieceSetLayoutRef(node, piece);
  return node;
}

void TeLayoutNodeRemove(uint16_t flags, TeLayoutNode* node) {
  // The root may be embedded in TeText and must outlast its element, so it is emptied instead of
  // unlinked or freed.
  if (node->lower == nullptr) {
    DestroyElement(node->element);
    node->element = nullptr;
    return;
  }
  TeLayoutNode* lower = node->lower;
  // Following pieces without nodes of their own may share this reference, and would be left
  // pointing at a freed node.
  for (TePiece* p = node->piece; p != nullptr && p->layout == node; p = p->next) p->layout = lower;
  lower->upper = node->upper;
  if (node->upper != nullptr) node->upper->lower = lower;
  if (flags & 1) TeFree(node);
}

TeElement* TeLayoutLookup(uint16_t slot, const TePiece* piece, uint16_t offset, TeLayoutNode* start) {
  if (start == nullptr) return nullptr;
  if (piece == nullptr) return start->element;
  TeLayoutNode* n = start;
  while (n->lower != nullptr && n->piece == piece && n->offset > offset) n = n->lower;
  // Several nodes can share a position, such as a segment above its line. The lowest one wins, so
  // the line is found.
  if (n->piece == piece && n->offset == offset)
    while (n->lower != nullptr && n->lower->piece == piece && n->lower->offset == offset) n = n->lower;
  return n->element;
}

TeElement* TeLayoutNextElement(uint16_t slot, TeLayoutNode* node) {
  TeElement* e = node->element;
  TeLayoutNode* n = node->upper;
  while (n != nullptr && n->element == e) n = n->upper;
  return n != nullptr ? n->element : nullptr;
}

TeElement* TeLayoutObjectAt(uint16_t offset, uint16_t slot, const TePiece* piece) {
  return TeLayoutLookup(slot, piece, offset, piece->layout);
}

void TeElementInit(uint16_t slot, TeElement* element) {
  TeLayoutNode* root = &T()->root;
  element->start = root;
  element->slot = slot;
  element->flags = TE_ELEMENT_DIRTY;
  AssignUpFrom(root, root->element, element);
}

void TeElementInitAt(const TePosition* pos, uint16_t slot, TeElement* element) {
  TeLayoutNode* n = NodeAtOrBelow(pos->piece, pos->offset);
  TeLayoutNode* node = nullptr;
  for (TeLayoutNode* x = n; x != nullptr && x->piece == pos->piece && x->offset == pos->offset; x = x->lower)
    if (x->element != nullptr && x->element->start == x) {
      // A line that starts here is never replaced by a segment: the segment goes
      // on a node of its own above it (the line may be the one being composed).
      if (ReplaceableBy(x->element, element)) node = x;
      break;
    }
  if (node != nullptr) {
    TeElement* old = node->element;
    // The nodes stop naming the old element before it is destroyed. The new one takes over its
    // whole span.
    AssignUpFrom(node, old, element);
    DestroyElement(old);
  } else {
    node = TeLayoutNodeInsert(pos, nullptr);
    // This cuts the element below short. If A holds nodes 0 and 20 and B starts at 50, a new C at
    // 30 leaves A with 0 to 30 and takes 30 to 50.
    AssignUpFrom(node, node->element, element);
  }
  element->start = node;
  element->slot = slot;
  element->flags = TE_ELEMENT_DIRTY;
}

TeElement* TeElementNext(TeElement* element) { return TeLayoutNextElement(element->slot, element->start); }

TeElement* TeElementPrev(TeElement* element) {
  TeLayoutNode* lower = element->start->lower;
  return lower != nullptr ? lower->element : nullptr;
}

TePosition TeElementEnd(TeElement* element) {
  TeLayoutNode* n = element->start->upper;
  while (n != nullptr && n->element == element) n = n->upper;
  if (n != nullptr) return TePosition{n->piece, n->offset};
  return TeTextFinalPosition(T());
}

// Stretches the element up to next, or to the end of the text for null, destroying the elements
// between. With X at 10 and 20, Y at 30 and next at 40, nodes 10 and 30 go and node 20 passes to
// the element.
void TeElementSetEnd(TeElement* next, TeElement* element) {
  TeLayoutNode* stop = next != nullptr ? next->start : nullptr;
  // Remembers the element just destroyed, by address only, so that one spanning several nodes is
  // destroyed once.
  TeElement* lastMet = element;
  for (TeLayoutNode* n = element->start->upper; n != nullptr && n != stop;) {
    TeLayoutNode* up = n->upper;
    if (n->element != lastMet) {
      lastMet = n->element;
      DestroyElement(n->element);
      TeLayoutNodeRemove(1, n);
    } else {
      n->element = element;
    }
    n = up;
  }
  element->flags &= static_cast<uint8_t>(~TE_ELEMENT_DIRTY);
}

void TeLayoutAssignUp(TeElement* element, uint16_t slot, TeLayoutNode* node) {
  AssignUpFrom(node, node->element, element);
}

// Runs once first is shortened and its new successor linked. If 12 positions remain, nodes at 20
// and 12 move to 8 and 0 of the next piece, while one at 5 stays and is returned as the highest
// left.
TeLayoutNode* TeLayoutPieceSplit(TePiece* first, TeLayoutNode* node) {
  uint32_t size = TePieceSize(first);
  TeLayoutNode* n = node;
  while (n != nullptr && n->piece == first && n->offset != 0 && n->offset >= size) {
    n->piece = first->next;
    n->offset = static_cast<uint16_t>(n->offset - size);
    n = n->lower;
  }
  return n;
}

int16_t TeLayoutInserted(TePiece* piece, uint16_t offset, uint16_t count, TeLayoutNode* node) {
  TeLayoutNode* n = node;
  // A node exactly at the insertion point stays, so the new text falls to the element in force
  // there, which is then told. Inserting 3 at 10 moves a node from 15 to 18.
  while (n != nullptr && n->piece == piece && n->offset > offset) {
    n->offset = static_cast<uint16_t>(n->offset + count);
    n = n->lower;
  }
  if (n == nullptr) return 0;
  TeElement* e = n->element;
  if (e == nullptr || e->cls == nullptr || e->cls->inserted == nullptr) return 0;
  TePosition at{piece, offset};
  return e->cls->inserted(e, &at, count);
}

void TeLayoutPieceMerged(TePiece* removed, TeLayoutNode* node) {
  TePiece* into = removed->prev;
  // Must be the size before the merge: with 12 positions in the earlier piece, a node at 5 becomes
  // 17.
  uint32_t size = TePieceSize(into);
  for (TeLayoutNode* n = node; n != nullptr && n->piece == removed; n = n->lower) {
    n->piece = into;
    n->offset = static_cast<uint16_t>(n->offset + size);
  }
}

TeLayoutNode* TeLayoutDeleted(TePiece* piece, uint16_t offset, uint16_t count, TeLayoutNode* node) {
  TeElement* e = TeLayoutLookup(0, piece, offset, node);
  // The element hears of the deletion while the nodes still have their old offsets.
  if (e != nullptr && e->cls != nullptr && e->cls->deleted != nullptr) {
    TePosition at{piece, offset};
    e->cls->deleted(e, &at, count);
  }
  if (uint32_t{offset} + count < TePieceSize(piece)) {
    for (TeLayoutNode* n = node; n != nullptr && n->piece == piece && n->offset > offset; n = n->lower)
      n->offset = offset;
    return node;
  }
  TeLayoutNode* n = node;
  // The deletion reaches the piece's end, so nodes from offset on move to the next piece's start.
  // The root stays, as the index must keep its lowest node. The result is the highest node not
  // moved.
  while (n != nullptr && n->piece == piece && n->offset >= offset && n->lower != nullptr) {
    n->piece = piece->next;
    n->offset = 0;
    n = n->lower;
  }
  return n;
}

// No node moves here; only the element at the piece's start is told, and count is passed on
// unchanged.
void TeLayoutAttrsChanged(TePiece* piece, int32_t count, TeLayoutNode* node) {
  TeElement* e = TeLayoutLookup(0, piece, 0, node);
  if (e == nullptr || e->cls == nullptr || e->cls->attrsChanged == nullptr) return;
  TePosition at{piece, 0};
  e->cls->attrsChanged(e, &at, count);
}

void TeLayoutDestroyAll(TeText* text) {
  TeLayoutNode* n = text->root.upper;
  while (n != nullptr) {
    // The link is read first because the node is freed below.
    TeLayoutNode* up = n->upper;
    if (n->element != nullptr && n->element->start == n) DestroyElement(n->element);
    TeFree(n);
    n = up;
  }
  text->root.upper = nullptr;
  if (text->root.element != nullptr && text->root.element->start == &text->root) DestroyElement(text->root.element);
  text->root.element = nullptr;
  // The index is left as a root alone, so the text can be laid out again.
  for (TePiece* p = &text->first; p != nullptr; p = p->next) p->layout = &text->root;
}

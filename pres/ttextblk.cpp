// Placeholder blocks: block tables, prompts, filling and orphaning, the
// visibility of master objects, and dropping objects into blocks.
#include "pres/ttextblk.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/cmd_seams.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/statline.h"
#include "app/tavapp.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_text.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"
#include "text/te.h"

namespace {

// Gives each page numbered text and graphic blocks derived from its master, and ties page objects
// to them. A table entry holds the frame, the defining master object, the page object filling it
// and the owning master; the object carries the same number as a property, and the two must agree.
// Numbers start at 1, and a number raised by TBLK_MAX_BLOCKS marks an orphan whose block is gone.
// Edits on a master flag the dependent pages, and a sync rebuilds their tables from the masters
// down. Prompts and visibility are settled after the tables.
constexpr int16_t kPenTextBlock = 3;  // the outline shown round a block's text
constexpr int16_t kPenFreeText = 1;
constexpr uint16_t kMasterStyleMask = 0x1FFF;
constexpr uint16_t kMasterStyleBits = 0x6000;
constexpr int16_t kPromptSize = 304;     // text size of a new placement prompt
constexpr int16_t kPromptSizeStep = 20;
constexpr int16_t kPromptSizeLeast = 20;  // smaller than this the prompt text is not tried

// ---- small helpers

uintptr_t Tag(const OogsObject* o, int16_t tag) { return o ? ObjPropGet(o, tag) : 0; }
// Needed besides Tag because several properties are stored with the value 0, which Tag can't tell
// from a missing one.
bool Has(const OogsObject* o, int16_t tag) { return o && ObjPropHas(o, tag); }
bool IsText(const OogsObject* o) { return o && o->type == OOGS_TEXT; }

// Goes by the list the page belongs to, not by what the window shows; MastersShown answers that.
bool IsMasterPage(const GPage* page) {
  return page && page->pres && page->list && page->list == page->pres->masters;
}
bool MastersShown(const PresInst* pres) { return pres && pres->shownList && pres->shownList == pres->masters; }

// How far a master chain may be followed: a chain never holds more masters than the list has.
int ChainBound(const GPage* page) { return page && page->pres ? GPageListCount(page->pres->masters) + 1 : 1; }

RECT BoxOf(OogsObject* o) {
  RECT r{};
  OogsGetBox(o, &r);
  return r;
}

// Accepts edges in either order, since page frames have top above bottom, and counts the edges
// themselves as inside.
bool FrameHolds(const RECT& f, POINT p) {
  return p.x >= std::min(f.left, f.right) && p.x <= std::max(f.left, f.right) && p.y >= std::min(f.top, f.bottom) &&
         p.y <= std::max(f.top, f.bottom);
}

bool FrameHoldsBox(const RECT& f, const RECT& b) {
  return FrameHolds(f, POINT{b.left, b.top}) && FrameHolds(f, POINT{b.right, b.bottom});
}

void SetPen(OogsObject* o, int16_t style) { OogsSetAttr(o, ATTR_HANDLESTYLE, style); }

void SetAttrBits(OogsObject* o, uint8_t on, uint8_t off) {
  // Bits in off are cleared last, so they win over the same bits in on.
  OogsSetAttrByte(o, static_cast<uint8_t>((OogsGetAttrByte(o) | on) & ~off));
}

void SetShown(OogsObject* o, bool shown) {
  if (o == nullptr) return;
  const uint8_t a = OogsGetAttrByte(o);
  const uint8_t b = static_cast<uint8_t>(shown ? (a | OA_SHOWN) : (a & ~OA_SHOWN));
  // An object already in the wanted state isn't marked as changed.
  if (a != b) {
    OogsSetAttrByte(o, b);
    OogsMarkChanged(o, 0);
  }
}

std::string PromptString(int index) {
  char text[80] = "";
  LoadResStringCopy(APP_STRING_LIST, static_cast<uint16_t>(index), sizeof text - 1, text);
  // Built-in wording stands in when the string resource can't be loaded or is empty.
  if (text[0] == 0) return index == TBLK_TEXT_PROMPT_STRING ? "Type text here" : "Place graphic here";
  return text;
}

std::string PlainText(OogsObject* o) {
  if (!IsText(o)) return {};
  const OogsLong n = TextObjTextSize(o, 0);
  if (n <= 0) return {};
  // One extra zeroed byte leaves room for the terminator; the string is then cut at the first
  // zero.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  TextObjGetText(o, s.data(), 0);
  s.resize(std::strlen(s.c_str()));
  return s;
}

bool TextEmpty(OogsObject* o) { return IsText(o) && TextObjSendIsEmpty(o) != 0; }

void EmptyText(OogsObject* o) {
  TeBlock* block = TextObjBlock(o);
  if (block == nullptr) return;
  TeBlockSelectUnit(block, 7, 1, 1);
  TeBlockInsertText(block, 1, "", 0);
  TeBlockMoveSelection(block, 7, 1, 1);
  OogsMarkChanged(o, 0);
}

// Deletes an object of the page without the reactions of a user's removal (a
// prompt, or what a rebuild replaces).
void QuietDelete(GPage* page, OogsObject* o) {
  if (o == nullptr) return;
  // Must come before the properties go: TBlkForgetObject reads the master tags to find the pages
  // that depend on this object.
  TBlkForgetObject(page, o);
  ObjPropRemoveAll(o);
  OogsDeleteObject(o);
}

BlockEntry* Table(void* p) { return static_cast<BlockEntry*>(p); }

// Allocates one entry more than count because entry 0 is unused. Zeroed memory means each block
// starts without objects or owner.
BlockEntry* AllocTable(GPage* page, int count) {
  return static_cast<BlockEntry*>(
      PresHeapAllocZero(page->pres, 1, static_cast<uint16_t>(sizeof(BlockEntry) * (static_cast<size_t>(count) + 1))));
}

// Every page of the presentation (presentation pages first, then masters).
template <class F>
void ForEachPage(PresInst* pres, F f) {
  if (pres == nullptr) return;
  for (GPageList* list : {pres->pages, pres->masters}) {
    const int n = GPageListCount(list);
    for (int i = 1; i <= n; ++i) f(GPageListNth(list, i));
  }
}

// Top-level objects of a page from the back-most toward the front; the walk
// takes the next one before calling, so the object may go.
template <class F>
void ForEachBackToFront(GPage* page, F f) {
  if (page == nullptr || page->context == nullptr) return;
  for (OogsObject* o = OogsLastObject(page->context); o;) {
    OogsObject* front = OogsStepObject(o, 1);
    f(o);
    o = front;
  }
}

OogsObject* BackMostSelected(GPage* page) { return page ? OogsLastSelected(page->context) : nullptr; }

OogsObject* OnlySelected(GPage* page) {
  // With none or several objects selected there is no single one to work on, so the result is
  // null.
  if (page == nullptr || OogsCountSelected(page->context) != 1) return nullptr;
  return OogsFirstSelected(page->context);
}

void Invalidate(GPage* page, OogsObject* o) {
  if (page && page->context && o) OogsInvalidateObject(page->context, o);
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables and queries.

BlockEntry* TBlkTextTable(GPage* page) { return page ? Table(page->textBlocks) : nullptr; }
BlockEntry* TBlkGraphicTable(GPage* page) { return page ? Table(page->graphicBlocks) : nullptr; }
// Gives null for 0, for numbers past the table and for a page without one. Callers rely on this to
// pass an object's tag straight in: an untagged object or an orphan simply finds no entry.
BlockEntry* TBlkTextEntry(GPage* page, int n) {
  BlockEntry* t = TBlkTextTable(page);
  return t && n >= 1 && n <= page->textCount ? &t[n] : nullptr;
}
BlockEntry* TBlkGraphicEntry(GPage* page, int n) {
  BlockEntry* t = TBlkGraphicTable(page);
  return t && n >= 1 && n <= page->graphicCount ? &t[n] : nullptr;
}

// An orphan fails this test, since its number lies above the limit.
int16_t TBlkIsTextBlock(const OogsObject* o) {
  const uintptr_t n = Tag(o, PROP_TEXT_BLOCK);
  return n >= 1 && n <= static_cast<uintptr_t>(TBLK_MAX_BLOCKS);
}
int16_t TBlkIsGraphicBlock(const OogsObject* o) {
  const uint32_t n = static_cast<uint32_t>(Tag(o, PROP_GRAPHIC_BLOCK));
  return n >= 1 && n <= static_cast<uint32_t>(TBLK_MAX_BLOCKS);
}
int16_t TBlkIsPrompt(const OogsObject* o) { return Has(o, PROP_PROMPT); }
// The text number decides first: an object with a valid text block isn't an orphan here, even if
// its graphic number is one. The graphic number counts when there is no text number.
int16_t TBlkIsOrphan(const OogsObject* o) {
  const uintptr_t t = Tag(o, PROP_TEXT_BLOCK);
  if (t > static_cast<uintptr_t>(TBLK_MAX_BLOCKS)) return 1;
  return t == 0 && Tag(o, PROP_GRAPHIC_BLOCK) > static_cast<uintptr_t>(TBLK_MAX_BLOCKS);
}

int16_t TBlkCountOrphans(GPage* page) {
  int16_t n = 0;
  ForEachBackToFront(page, [&](OogsObject* o) {
    // Looks at both tags separately, so unlike TBlkIsOrphan it counts an object whose graphic tag
    // is out of range even when its text tag is valid.
    if ((Has(o, PROP_TEXT_BLOCK) && !TBlkIsTextBlock(o)) || (Has(o, PROP_GRAPHIC_BLOCK) && !TBlkIsGraphicBlock(o)))
      ++n;
  });
  return n;
}

int16_t TBlkIsTextFilled(GPage* page, int16_t n) {
  if (page == nullptr || n < 1 || n > TBLK_MAX_BLOCKS) return 0;
  // A prompt in the block doesn't count as filling it, but an orphan waiting for number n does, so
  // the walk below is still needed when the entry is open.
  if (BlockEntry* e = TBlkTextEntry(page, n))
    if (e->pageObject && !TBlkIsPrompt(e->pageObject)) return 1;
  int16_t found = 0;
  ForEachBackToFront(page, [&](OogsObject* o) {
    if (Tag(o, PROP_TEXT_BLOCK) == static_cast<uintptr_t>(n + TBLK_MAX_BLOCKS)) found = 1;
  });
  return found;
}

int16_t TBlkIsGraphicFilled(GPage* page, int16_t n) {
  if (page == nullptr || n < 1 || n > TBLK_MAX_BLOCKS) return 0;
  // For a number in the table the entry alone decides; orphans are searched for just when the
  // block doesn't exist on this page.
  if (n <= page->graphicCount) {
    BlockEntry* e = TBlkGraphicEntry(page, n);
    return e && e->pageObject ? 1 : 0;
  }
  int16_t found = 0;
  ForEachBackToFront(page, [&](OogsObject* o) {
    if (Tag(o, PROP_GRAPHIC_BLOCK) == static_cast<uintptr_t>(n + TBLK_MAX_BLOCKS)) found = 1;
  });
  return found;
}

// Counts the blocks a master inherited and left open, empty or holding a prompt. These pass on to
// the pages that use it, ahead of the blocks it defines itself.
int16_t TBlkCountOpenText(GPage* master) {
  int16_t n = 0;
  for (int i = 1; master && i <= master->textCount; ++i) {
    BlockEntry* e = TBlkTextEntry(master, i);
    if (e && (e->pageObject == nullptr || TBlkIsPrompt(e->pageObject))) ++n;
  }
  return n;
}

int16_t TBlkCountOpenGraphic(GPage* master) {
  int16_t n = 0;
  for (int i = 1; master && i <= master->graphicCount; ++i) {
    BlockEntry* e = TBlkGraphicEntry(master, i);
    // A graphic block's prompt is the master's own object and never stands in pageObject, so a
    // null test is enough.
    if (e && e->pageObject == nullptr) ++n;
  }
  return n;
}

// Counts the blocks defined on this master itself. They appear in the tables of its dependents,
// not in its own, which is why the rebuild adds this to the open count.
int16_t TBlkCountMasterText(GPage* master) {
  int16_t n = 0;
  ForEachBackToFront(master, [&](OogsObject* o) {
    if (IsText(o) && Has(o, PROP_MASTER_TEXT)) ++n;
  });
  return n;
}

int16_t TBlkCountMasterGraphic(GPage* master) {
  int16_t n = 0;
  ForEachBackToFront(master, [&](OogsObject* o) {
    if (Has(o, PROP_GRAPHIC_PLACE)) ++n;
  });
  return n;
}

bool TBlkReadsTextPrompt(OogsObject* o) {
  std::string s = PlainText(o);
  // Text can come back with a level mark in front and line ends behind. A backslash and the digit
  // 1 before "Type text here", followed by a line break, still reads as the prompt if that is its
  // wording.
  if (s.size() >= 2 && s[0] == '\\' && s[1] >= '0' && s[1] <= '9') s.erase(0, 2);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s == PromptString(TBLK_TEXT_PROMPT_STRING);
}

// ---------------------------------------------------------------------------
// Forgetting objects and pages that go.

void TBlkForgetObject(GPage* page, OogsObject* o) {
  if (page == nullptr || o == nullptr) return;
  // The page's own tables are cleaned first, whatever kind of page it is, so that no entry keeps a
  // pointer to the object about to go.
  for (int i = 1; i <= page->textCount; ++i)
    if (BlockEntry* e = TBlkTextEntry(page, i); e && e->pageObject == o) e->pageObject = nullptr;
  for (int i = 1; i <= page->graphicCount; ++i)
    if (BlockEntry* e = TBlkGraphicEntry(page, i); e && e->pageObject == o) e->pageObject = nullptr;
  if (!IsMasterPage(page) || (!Has(o, PROP_MASTER_TEXT) && !Has(o, PROP_GRAPHIC_PLACE))) return;
  // A defining object of a master: the pages that take the block wait for their rebuild.
  ForEachPage(page->pres, [&](GPage* p) {
    for (int i = 1; i <= p->textCount; ++i)
      if (BlockEntry* e = TBlkTextEntry(p, i); e && e->masterObject == o) {
        // The entry keeps its number and frame until the rebuild; with no master object
        // TBlkCreateMissing won't make a prompt for it.
        e->masterObject = nullptr;
        p->flags |= TBLK_NEEDS_UPDATE;
      }
    for (int i = 1; i <= p->graphicCount; ++i)
      if (BlockEntry* e = TBlkGraphicEntry(p, i); e && e->masterObject == o) {
        e->masterObject = nullptr;
        p->flags |= TBLK_NEEDS_UPDATE;
      }
  });
}

// Goes by owner, because a block handed down through several masters still names the page that
// defined it. Without this, tables further down the chain would keep pointers into the deleted
// page.
void TBlkForgetPage(GPage* gone) {
  if (!IsMasterPage(gone)) return;
  ForEachPage(gone->pres, [&](GPage* p) {
    if (p == gone) return;
    for (int i = 1; i <= p->textCount; ++i)
      if (BlockEntry* e = TBlkTextEntry(p, i); e && e->owner == gone) {
        e->masterObject = nullptr;
        e->owner = nullptr;
        p->flags |= TBLK_NEEDS_UPDATE;
      }
    for (int i = 1; i <= p->graphicCount; ++i)
      if (BlockEntry* e = TBlkGraphicEntry(p, i); e && e->owner == gone) {
        e->masterObject = nullptr;
        e->owner = nullptr;
        p->flags |= TBLK_NEEDS_UPDATE;
      }
  });
}

// ---------------------------------------------------------------------------
// Marks.

void TBlkMarkDependents(GPage* page) {
  // Does nothing for an ordinary page, so callers needn't check. It just sets flags, leaving out
  // the page itself; the tables change at the next sync.
  if (!IsMasterPage(page)) return;
  ForEachPage(page->pres, [&](GPage* p) {
    if (p != page && GPageChainHasMaster(p, page)) p->flags |= TBLK_NEEDS_UPDATE;
  });
}

void TBlkMarkAllForUpdate(PresInst* pres) {
  ForEachPage(pres, [](GPage* p) { p->flags |= TBLK_NEEDS_UPDATE; });
}

// ---------------------------------------------------------------------------
// Filling and leaving text blocks.

void TBlkFitToMaster(OogsObject* m, OogsObject* o) {
  if (m == nullptr || o == nullptr) return;
  double angle = 0;
  OogsGetPoints(o, RP_ANGLE, &angle);
  // The box describes an upright object, so any turn is taken off before the master's box is
  // applied.
  if (angle != 0) {
    const RECT b = BoxOf(o);
    OogsRotateByAngle(o, POINT{static_cast<int16_t>((b.left + b.right) / 2), static_cast<int16_t>((b.top + b.bottom) / 2)},
                      -angle);
  }
  double masterAngle = 0;
  OogsGetPoints(m, RP_ANGLE, &masterAngle);
  if (masterAngle == 0) {
    RECT box = BoxOf(m);
    OogsSetPoints(o, RP_BOX, reinterpret_cast<OogsLong>(&box));
    return;
  }
  const RECT mb = BoxOf(m);
  const POINT centre{static_cast<int16_t>((mb.left + mb.right) / 2), static_cast<int16_t>((mb.top + mb.bottom) / 2)};
  // The box of a turned object is larger than the object, so the master is turned flat for the
  // measurement and then put back. Both objects turn about the same centre, which lays the text
  // exactly over the master.
  OogsRotateByAngle(m, centre, -masterAngle);
  RECT flat = BoxOf(m);
  OogsSetPoints(o, RP_BOX, reinterpret_cast<OogsLong>(&flat));
  OogsRotateByAngle(m, centre, masterAngle);
  OogsRotateByAngle(o, centre, masterAngle);
}

void TBlkCopyMasterStyle(OogsObject* m, OogsObject* o) {
  if (!IsText(m) || !IsText(o)) return;
  RectStyle style{};
  if (OogsGetStyle(m, &style)) {
    // Takes the low 13 bits from the master and forces the two bits of 0x6000 on: a base of 0x8123
    // becomes 0x6123.
    style.base = static_cast<uint16_t>((style.base & kMasterStyleMask) | kMasterStyleBits);
    OogsSetStyle(o, &style);
  }
  for (uint16_t code : {TXA_FIXEDWIDTH, TXA_VERTALIGN, TXA_HORZALIGN}) {
    OogsLong v = 0;
    if (OogsGetAttr(m, code, &v)) OogsSetAttr(o, code, v);
  }
  TBlkFitToMaster(m, o);
  TextObjCopyStyles(m, o);
}

// Ties a text to block n in both places, entry and property. It overwrites the entry's pageObject
// without deleting or retagging what was there, so the caller has to deal with an earlier occupant
// first.
void TBlkAttachText(GPage* page, OogsObject* o, int16_t n, int16_t copyStyle) {
  BlockEntry* e = TBlkTextEntry(page, n);
  if (e == nullptr || o == nullptr) return;
  e->pageObject = o;
  ObjPropSet(page, o, PROP_TEXT_BLOCK, static_cast<uintptr_t>(n));
  if (copyStyle) TBlkCopyMasterStyle(e->masterObject, o);
  SetPen(o, kPenTextBlock);
  // The size comes from the master's frame, so the user may not stretch it.
  SetAttrBits(o, OA_SHOWN, OA_STRETCHABLE);
}

// Returns false when the object was deleted as a prompt, or nothing was given; the caller must not
// use it after that. With dropNumber the text becomes free. Without it the number is raised by
// TBLK_MAX_BLOCKS, so that a later rebuild can put the text back into the same block.
bool TBlkDetachText(GPage* page, OogsObject* o, int16_t deletePrompt, int16_t dropNumber) {
  if (page == nullptr || o == nullptr) return false;
  const auto n = static_cast<int16_t>(Tag(o, PROP_TEXT_BLOCK));
  // Cleared just when the entry really holds this object; another text may have taken the block in
  // the meantime.
  if (BlockEntry* e = TBlkTextEntry(page, n); e && e->pageObject == o) e->pageObject = nullptr;
  if (deletePrompt && TBlkIsPrompt(o)) {
    QuietDelete(page, o);
    return false;
  }
  ObjPropRemove(o, PROP_PROMPT);
  if (dropNumber)
    ObjPropRemove(o, PROP_TEXT_BLOCK);
  else if (n >= 1 && n <= TBLK_MAX_BLOCKS)
    ObjPropSet(page, o, PROP_TEXT_BLOCK, static_cast<uintptr_t>(n + TBLK_MAX_BLOCKS));
  SetPen(o, kPenFreeText);
  SetAttrBits(o, OA_STRETCHABLE | OA_MOVABLE, 0);
  return true;
}

// Makes a page text that looks like the master's defining object and enters it as block n. Returns
// null if the block or the master text is missing or creation fails, and then leaves the entry
// unchanged. It doesn't remove an existing occupant.
OogsObject* TBlkCreatePrompt(GPage* page, OogsObject* m, int16_t n) {
  BlockEntry* e = TBlkTextEntry(page, n);
  if (e == nullptr || !IsText(m) || page->context == nullptr) return nullptr;
  RECT box = BoxOf(m);
  RectStyle style{};
  OogsGetStyle(m, &style);
  OogsObject* o = TextObjCreateStyled(page->context, &box, &style);
  if (o == nullptr) {
    PresSetInitFailed(page->pres);
    return nullptr;
  }
  TBlkCopyMasterStyle(m, o);
  TextObjCopyText(m, o);
  if (page->background) OogsReorder(o, page->background, 1);
  // Both tags or no object: a text without the prompt tag would count as the user's own filling.
  if (!ObjPropSet(page, o, PROP_TEXT_BLOCK, static_cast<uintptr_t>(n)) || !ObjPropSet(page, o, PROP_PROMPT, 0)) {
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    QuietDelete(page, o);
    return nullptr;
  }
  e->pageObject = o;
  SetPen(o, kPenTextBlock);
  SetAttrBits(o, OA_SHOWN, OA_STRETCHABLE);
  return o;
}

void TBlkCreateMissing(GPage* page) {
  if (page == nullptr || page->master == nullptr || TBlkTextTable(page) == nullptr) return;
  // Each new prompt is reordered against the background object, so the order of creation settles
  // how they stack; hence the countdown.
  for (int16_t n = page->textCount; n >= 1; --n) {
    BlockEntry* e = TBlkTextEntry(page, n);
    if (e && e->pageObject == nullptr && e->masterObject) TBlkCreatePrompt(page, e->masterObject, n);
  }
}

void TBlkDropTextBlocks(GPage* page, int16_t deletePrompts) {
  if (page == nullptr) return;
  // Has to run before the table is freed, because detaching clears the entries. Fillers stay on
  // the page as orphans, and prompts are deleted if asked for.
  ForEachBackToFront(page, [&](OogsObject* o) {
    if (IsText(o) && TBlkIsTextBlock(o)) TBlkDetachText(page, o, deletePrompts, 0);
  });
  if (page->textBlocks) PresHeapFree(page->textBlocks);
  page->textBlocks = nullptr;
  page->textCount = 0;
}

// ---------------------------------------------------------------------------
// Graphic blocks.

void TBlkShowGraphicPrompts(GPage* page, uint32_t n, int16_t show) {
  // Block number 0 means all blocks; a number past the table changes nothing.
  if (page == nullptr || page->master == nullptr || n > static_cast<uint32_t>(page->graphicCount)) return;
  // On a master page the placement objects it defines itself are shown whatever show says; the
  // flag governs the inherited ones.
  if (IsMasterPage(page))
    ForEachBackToFront(page, [](OogsObject* o) {
      if (Has(o, PROP_GRAPHIC_PLACE)) SetShown(o, true);
    });
  for (int i = 1; i <= page->graphicCount; ++i) {
    if (n != 0 && static_cast<uint32_t>(i) != n) continue;
    // The prompt is an object on the master, shared by the pages that use it, so its shown state
    // suits the page handled last and has to be set again for another page.
    if (BlockEntry* e = TBlkGraphicEntry(page, i)) SetShown(e->masterObject, show != 0);
  }
}

// Hides the prompts of filled blocks and leaves the others as they are; it never shows one.
void TBlkRefreshGraphicPrompts(GPage* page) {
  for (int i = 1; page && i <= page->graphicCount; ++i)
    if (BlockEntry* e = TBlkGraphicEntry(page, i); e && e->pageObject) SetShown(e->masterObject, false);
}

// Returns the master's prompt object if block n exists and is empty. The owner is set to null
// first and filled in just when a prompt is returned.
OogsObject* TBlkEmptyGraphicPrompt(GPage* page, int16_t n, GPage** owner) {
  if (owner) *owner = nullptr;
  BlockEntry* e = TBlkGraphicEntry(page, n);
  if (e == nullptr || e->pageObject || e->masterObject == nullptr) return nullptr;
  if (owner) *owner = e->owner;
  return e->masterObject;
}

void TBlkInvalidateGraphic(PresInst* pres, GPage* page, int16_t n) {
  BlockEntry* e = TBlkGraphicEntry(page, n);
  // Nothing to repaint unless this page is the one on screen with a window and a transformation.
  if (pres == nullptr || e == nullptr || pres->currentPage != page || pres->hwndDraw == 0 || pres->xfDraw == nullptr)
    return;
  POINT p[2] = {{e->frame.left, e->frame.top}, {e->frame.right, e->frame.bottom}};
  DrawWndToDevice(pres, p, 2);
  // The conversion can swap top and bottom, so the corners are sorted again. The two extra pixels
  // on each side cover lines drawn along the frame's edge.
  RECT r{static_cast<int16_t>(std::min(p[0].x, p[1].x) - 2), static_cast<int16_t>(std::min(p[0].y, p[1].y) - 2),
         static_cast<int16_t>(std::max(p[0].x, p[1].x) + 2), static_cast<int16_t>(std::max(p[0].y, p[1].y) + 2)};
  InvalidateRect(pres->hwndDraw, &r, TRUE);
}

void TBlkFitGraphic(GPage* page, OogsObject* o, int16_t n) {
  BlockEntry* e = TBlkGraphicEntry(page, n);
  if (e == nullptr || o == nullptr) return;
  const RECT f = e->frame;
  RECT b = BoxOf(o);
  if (OogsBoxEqual(&b, &f)) return;
  const uint8_t attr = OogsGetAttrByte(o);
  // Attached graphics have stretching switched off, so it is allowed for the fit; the saved
  // attribute byte is put back at the end.
  SetAttrBits(o, OA_STRETCHABLE, 0);
  const int fw = f.right - f.left, fh = f.top - f.bottom;
  int bw = b.right - b.left, bh = b.top - b.bottom;
  OogsLong fixed = -1;
  if (IsText(o)) OogsGetAttr(o, TXA_FIXEDWIDTH, &fixed);
  if (Has(o, PROP_CHART) || (IsText(o) && fixed == 1)) {
    // Stretched to the frame: top-left corner first, then bottom-right.
    OogsMoveObject(o, static_cast<int16_t>(f.left - b.left), static_cast<int16_t>(f.top - b.top));
    b = BoxOf(o);
    if (b.right - b.left != fw || b.top - b.bottom != fh)
      OogsScaleObject(o, POINT{b.left, b.top}, POINT{b.right, b.bottom}, POINT{f.right, f.bottom}, 0);
  } else if (IsText(o) && fixed == 0) {
    // Text whose width isn't fixed keeps its size and is just centred.
    OogsMoveObject(o, static_cast<int16_t>(f.left + (fw - bw) / 2 - b.left),
                   static_cast<int16_t>(f.bottom + (fh - bh) / 2 - b.bottom));
  } else {
    if ((bw != fw || bh != fh) && bw > 0 && bh > 0) {
      // The smaller ratio keeps proportions and stays within the frame. A 100 by 100 object in a
      // 400 by 200 frame gets min(2, 4) = 2, becomes 200 by 200, and is moved 100 in from the left
      // edge.
      const double s = std::min(static_cast<double>(fh) / bh, static_cast<double>(fw) / bw);
      const POINT anchor{b.left, b.top};
      const POINT to{static_cast<int16_t>(b.left + static_cast<int>(bw * s + 0.5)),
                     static_cast<int16_t>(b.top - static_cast<int>(bh * s + 0.5))};
      OogsScaleObject(o, anchor, POINT{b.right, b.bottom}, to, 0);
      // Measured again because rounding in the scaling can differ from the computed size, and
      // centring needs the real one.
      b = BoxOf(o);
      bw = b.right - b.left;
      bh = b.top - b.bottom;
    }
    OogsMoveObject(o, static_cast<int16_t>(f.left + (fw - bw) / 2 - b.left),
                   static_cast<int16_t>(f.bottom + (fh - bh) / 2 - b.bottom));
  }
  OogsSetAttrByte(o, attr);
}

// Enters the object as the filling of graphic block n and hides the master's prompt. With redraw
// it is also fitted to the frame, which a plain restore of the link leaves out. An earlier
// occupant is overwritten in the entry, not released.
void TBlkAttachGraphic(GPage* page, OogsObject* o, int16_t n, int16_t redraw) {
  BlockEntry* e = TBlkGraphicEntry(page, n);
  if (e == nullptr || o == nullptr) return;
  e->pageObject = o;
  ObjPropSet(page, o, PROP_GRAPHIC_BLOCK, static_cast<uintptr_t>(n));
  SetShown(e->masterObject, false);
  if (redraw) {
    // Invalidated before and after the fit, so that both the old and the new area are repainted.
    Invalidate(page, o);
    TBlkFitGraphic(page, o, n);
  }
  // Comes after the fit, which restores the attribute byte it found and would undo this.
  SetAttrBits(o, 0, OA_STRETCHABLE);
  if (redraw) {
    Invalidate(page, o);
    TBlkInvalidateGraphic(page->pres, page, n);
  }
}

// Graphic counterpart of TBlkDetachText: the object stays, and its number is dropped or raised to
// an orphan's. It becomes stretchable again, as no frame holds it now. showPrompt brings the
// master's prompt back in the emptied block.
void TBlkReleaseGraphic(GPage* page, OogsObject* o, int16_t dropNumber, int16_t showPrompt) {
  if (page == nullptr || o == nullptr) return;
  const auto n = static_cast<int16_t>(Tag(o, PROP_GRAPHIC_BLOCK));
  BlockEntry* e = TBlkGraphicEntry(page, n);
  if (e && e->pageObject == o) e->pageObject = nullptr;
  if (dropNumber)
    ObjPropRemove(o, PROP_GRAPHIC_BLOCK);
  else if (n >= 1 && n <= TBLK_MAX_BLOCKS)
    ObjPropSet(page, o, PROP_GRAPHIC_BLOCK, static_cast<uintptr_t>(n + TBLK_MAX_BLOCKS));
  SetAttrBits(o, OA_STRETCHABLE, 0);
  if (showPrompt && e) SetShown(e->masterObject, true);
  TBlkInvalidateGraphic(page->pres, page, n);
}

// ---------------------------------------------------------------------------
// Rebuilding the tables.

int16_t TBlkRebuildTextTable(GPage* master, GPage* page) {
  if (page == nullptr || page->pres == nullptr) return -1;
  const int open = master ? TBlkCountOpenText(master) : 0;
  const int own = master ? TBlkCountMasterText(master) : 0;
  // The open blocks the master inherited plus those it defines. A master with three inherited
  // blocks, one of them filled, and two of its own gives 2 + 2 = 4.
  const int count = std::min(open + own, static_cast<int>(TBLK_MAX_BLOCKS));
  BlockEntry* fresh = AllocTable(page, count);
  // Returning here leaves the old table and the objects untouched.
  if (fresh == nullptr) return -1;
  // Blocks past the new end lose their fillers while the old table is still in place, since
  // detaching works through it. Prompts are deleted, other texts become orphans.
  for (int n = page->textCount; n > count; --n)
    if (BlockEntry* e = TBlkTextEntry(page, n); e && e->pageObject) TBlkDetachText(page, e->pageObject, 1, 0);
  void* old = page->textBlocks;
  // Installed before the objects are seated, because TBlkAttachText finds its entry through the
  // page.
  page->textBlocks = fresh;
  page->textCount = static_cast<int16_t>(count);
  int at = 1;
  // Inherited blocks come first in the master's numbering, then its own from back to front.
  // Changing this order would put existing fillers into other blocks, as they are matched by
  // number.
  for (int i = 1; master && i <= master->textCount && at <= count; ++i) {
    BlockEntry* e = TBlkTextEntry(master, i);
    if (e && (e->pageObject == nullptr || TBlkIsPrompt(e->pageObject))) {
      fresh[at] = *e;
      // A prompt here belongs to the master; the dependent page starts with the block empty.
      fresh[at++].pageObject = nullptr;
    }
  }
  ForEachBackToFront(master, [&](OogsObject* o) {
    if (at > count || !IsText(o) || !Has(o, PROP_MASTER_TEXT)) return;
    fresh[at++] = BlockEntry{BoxOf(o), o, nullptr, master};
  });
  ForEachBackToFront(page, [&](OogsObject* o) {
    if (!IsText(o)) return;
    const auto stored = static_cast<int16_t>(Tag(o, PROP_TEXT_BLOCK));
    if (stored <= 0) return;
    // An orphan gets another chance: TBLK_MAX_BLOCKS + 2 goes back into block 2 if that exists and
    // is free.
    const int n = stored > TBLK_MAX_BLOCKS ? stored - TBLK_MAX_BLOCKS : stored;
    if (TBlkIsPrompt(o)) {
      // Old prompts are thrown away in each rebuild; TBlkCreateMissing makes new ones with the
      // master's current text and style.
      QuietDelete(page, o);
    } else if (n <= count && fresh[n].pageObject == nullptr) {
      // When two texts claim one number, the one further back gets the block and the other is
      // orphaned below.
      TBlkAttachText(page, o, static_cast<int16_t>(n), 0);
    } else if (stored <= TBLK_MAX_BLOCKS) {
      TBlkDetachText(page, o, 0, 0);
    }
  });
  if (old) PresHeapFree(old);
  return 0;
}

int16_t TBlkRebuildGraphicTable(GPage* master, GPage* page, int16_t redraw) {
  if (page == nullptr || page->pres == nullptr) return -1;
  const int open = master ? TBlkCountOpenGraphic(master) : 0;
  const int own = master ? TBlkCountMasterGraphic(master) : 0;
  const int count = std::min(open + own, static_cast<int>(TBLK_MAX_BLOCKS));
  BlockEntry* fresh = AllocTable(page, count);
  if (fresh == nullptr) return -1;
  // As with text, this needs the old table. The freed blocks no longer exist, so no prompt is
  // shown again.
  for (int n = page->graphicCount; n > count; --n)
    if (BlockEntry* e = TBlkGraphicEntry(page, n); e && e->pageObject) TBlkReleaseGraphic(page, e->pageObject, 0, 0);
  void* old = page->graphicBlocks;
  page->graphicBlocks = fresh;
  page->graphicCount = static_cast<int16_t>(count);
  int at = 1;
  for (int i = 1; master && i <= master->graphicCount && at <= count; ++i) {
    BlockEntry* e = TBlkGraphicEntry(master, i);
    // The whole entry is copied, frame and owner included; its pageObject is already null, so
    // nothing needs clearing.
    if (e && e->pageObject == nullptr) fresh[at++] = *e;
  }
  ForEachBackToFront(master, [&](OogsObject* o) {
    if (at > count || !Has(o, PROP_GRAPHIC_PLACE)) return;
    fresh[at++] = BlockEntry{BoxOf(o), o, nullptr, master};
  });
  ForEachBackToFront(page, [&](OogsObject* o) {
    const auto stored = static_cast<int16_t>(Tag(o, PROP_GRAPHIC_BLOCK));
    if (stored <= 0) return;
    const int n = stored > TBLK_MAX_BLOCKS ? stored - TBLK_MAX_BLOCKS : stored;
    // Seats objects by number as the text rebuild does, orphans included; redraw decides whether
    // they are also fitted to their new frames.
    if (n <= count && fresh[n].pageObject == nullptr)
      TBlkAttachGraphic(page, o, static_cast<int16_t>(n), redraw);
    else if (stored <= TBLK_MAX_BLOCKS)
      TBlkReleaseGraphic(page, o, 0, 0);
  });
  if (old) PresHeapFree(old);
  return 0;
}

namespace {

// Masters are synced first, since a page's table is copied from its master's. The depth limit ends
// the recursion if masters refer to each other in a circle.
void SyncPageBounded(GPage* page, int16_t onlyMarked, int depth) {
  if (page == nullptr || depth < 0) return;
  // In a marked pass an unmarked page ends the walk here, and its masters aren't looked at through
  // it.
  if (onlyMarked && !(page->flags & TBLK_NEEDS_UPDATE)) return;
  GPage* master = page->master;
  if (master == page) master = nullptr;
  if (master) SyncPageBounded(master, onlyMarked, depth - 1);
  // On failure the update flag stays set, so a later pass tries again.
  if (TBlkRebuildTextTable(master, page) != 0) return;
  // Only the page on screen gets its prompts now; others get theirs through TBlkBringUpToDate.
  if (page->pres && page->pres->currentPage == page) TBlkCreateMissing(page);
  TBlkRebuildGraphicTable(master, page, onlyMarked);
  if (onlyMarked) {
    // A marked page may have a changed master, so the texts in its blocks take on the style and
    // box again.
    for (int i = 1; i <= page->textCount; ++i)
      if (BlockEntry* e = TBlkTextEntry(page, i); e && e->pageObject && e->masterObject)
        TBlkCopyMasterStyle(e->masterObject, e->pageObject);
    page->flags &= static_cast<uint16_t>(~TBLK_NEEDS_UPDATE);
  }
}

void SyncChainBounded(GPage* page, int16_t onlyMarked, int depth) {
  if (page == nullptr || depth < 0) return;
  // The pass mark means a master hasn't been synced in this pass. Masters still carrying it are
  // done first, and clearing it below keeps pages that share a master from repeating the work.
  if (page->master && page->master != page && (page->master->flags & TBLK_PASS_MARK))
    SyncChainBounded(page->master, onlyMarked, depth - 1);
  SyncPageBounded(page, onlyMarked, ChainBound(page));
  page->flags &= static_cast<uint16_t>(~TBLK_PASS_MARK);
}

}  // namespace

void TBlkSyncPage(GPage* page, int16_t onlyMarked) { SyncPageBounded(page, onlyMarked, ChainBound(page)); }
void TBlkSyncChain(GPage* page, int16_t onlyMarked) { SyncChainBounded(page, onlyMarked, ChainBound(page)); }

void TBlkSyncAll(PresInst* pres, int16_t onlyMarked) {
  if (pres == nullptr) return;
  const int nm = GPageListCount(pres->masters);
  for (int i = 1; i <= nm; ++i) GPageListNth(pres->masters, i)->flags |= TBLK_PASS_MARK;
  const int np = GPageListCount(pres->pages);
  for (int i = 1; i <= np; ++i) TBlkSyncChain(GPageListNth(pres->pages, i), onlyMarked);
  // Masters still marked are used by none of the pages just handled, so they need a turn of their
  // own.
  for (int i = 1; i <= nm; ++i)
    if (GPage* m = GPageListNth(pres->masters, i); m->flags & TBLK_PASS_MARK) TBlkSyncChain(m, onlyMarked);
}

int16_t TBlkLayoutChanged(GPage* page) {
  if (page == nullptr || page->pres == nullptr) return -1;
  // The page must be flagged first, because a marked sync would otherwise pass over it.
  page->flags |= TBLK_NEEDS_UPDATE;
  TBlkSyncPage(page, 1);
  TBlkMarkPlaceholders(page);
  // Dependents matter just when this page has blocks to hand on, its own or inherited.
  if (TBlkCountMasterText(page) + page->textCount != 0 || TBlkCountMasterGraphic(page) + page->graphicCount != 0)
    TBlkMarkDependents(page);
  return 0;
}

// ---------------------------------------------------------------------------
// Visibility.

void TBlkMarkPlaceholders(GPage* page) {
  if (page == nullptr) return;
  if (IsMasterPage(page)) {
    // While a master is edited, its own definitions and the texts in its inherited blocks have to
    // be visible.
    ForEachBackToFront(page, [](OogsObject* o) {
      if (Has(o, PROP_MASTER_TEXT)) SetShown(o, true);
    });
    for (int i = 1; i <= page->textCount; ++i)
      if (BlockEntry* e = TBlkTextEntry(page, i)) SetShown(e->pageObject, true);
  }
  // The page has its own prompt or filler in each of these blocks, so the master's text must not
  // show beneath it.
  for (int i = 1; i <= page->textCount; ++i)
    if (BlockEntry* e = TBlkTextEntry(page, i)) SetShown(e->masterObject, false);
  int steps = ChainBound(page);
  // Prompts on masters further up would show through as well. The step limit guards against a
  // circular chain.
  for (GPage* m = page->master; m && m != page && steps-- > 0; m = m->master)
    for (int i = 1; i <= m->textCount; ++i)
      if (BlockEntry* e = TBlkTextEntry(m, i); e && TBlkIsPrompt(e->pageObject)) SetShown(e->pageObject, false);
}

// Goes by the prompt tag on the given page's own objects; fillers and defining objects aren't
// touched.
void TBlkShowMasterBlocks(GPage* page, int16_t show) {
  ForEachBackToFront(page, [&](OogsObject* o) {
    if (TBlkIsPrompt(o)) SetShown(o, show != 0);
  });
}

// Gets a page ready for display. The order counts: prompts need the rebuilt table, and visibility
// is set last because it works on the objects the earlier steps made.
void TBlkBringUpToDate(GPage* page) {
  if (page == nullptr) return;
  TBlkSyncPage(page, 1);
  TBlkCreateMissing(page);
  TBlkMarkPlaceholders(page);
  TBlkRefreshGraphicPrompts(page);
}

// ---------------------------------------------------------------------------
// Definition on master pages.

int16_t TBlkMakeTextBlock(GPage* page, OogsObject* o, int16_t on) {
  // Returns 0 on success and also when there is nothing to change, otherwise the error code. A
  // text that already fills a block can't define one.
  if (page == nullptr || !IsText(o)) return 0;
  if (on) {
    if (Has(o, PROP_MASTER_TEXT) || TBlkIsTextBlock(o)) return 0;
    // An empty definition would leave nothing to see or click, so it gets the prompt wording;
    // turning the block off removes that wording again.
    if (TextEmpty(o)) {
      const std::string prompt = PromptString(TBLK_TEXT_PROMPT_STRING);
      TextObjAppendLevelText(o, prompt.c_str(), static_cast<uint32_t>(prompt.size()), 1);
    }
    if (!ObjPropSet(page, o, PROP_MASTER_TEXT, 0)) {
      ErrPush(ERR_ERROR, ERR_TBLK_NO_MEMORY);
      return static_cast<int16_t>(ERR_TBLK_NO_MEMORY);
    }
    // An orphan's leftover number would otherwise make a rebuild seat the defining text in a
    // block.
    ObjPropRemove(o, PROP_TEXT_BLOCK);
    TBlkMarkDependents(page);
    return 0;
  }
  if (!Has(o, PROP_MASTER_TEXT)) return 0;
  TBlkMarkDependents(page);
  // Called while the master tag is still set, as that tag lets it reach the dependent pages'
  // entries.
  TBlkForgetObject(page, o);
  ObjPropRemove(o, PROP_MASTER_TEXT);
  if (TBlkReadsTextPrompt(o)) EmptyText(o);
  return 0;
}

namespace {

// The placement prompt over the rectangle's box: "Place graphic here", its size
// lowered in steps until the text fits the box (or the least size is reached).
OogsObject* MakePlacementText(GPage* page, OogsObject* rect) {
  const RECT box = BoxOf(rect);
  RectStyle style{};
  OogsGetStyle(rect, &style);
  const std::string text = PromptString(TBLK_GRAPHIC_PROMPT_STRING);
  OogsView* view = page->pres ? page->pres->view : nullptr;
  // Switched off during the trials and on again after the loop, which each way out of the loop
  // passes.
  if (view) OogsSetViewAttr(view, VA_PF_OBJECTS, 0);
  OogsObject* made = nullptr;
  // Sizes run 304, 284 and so on down to 24; the next would be 4, below the least. So the text of
  // size 24 is kept even if it doesn't fit.
  for (int size = kPromptSize; size >= kPromptSizeLeast; size -= kPromptSizeStep) {
    OogsObject* t = TextObjCreateStyled(page->context, &box, &style);
    if (t == nullptr) break;
    OogsSetAttr(t, TXA_FIXEDWIDTH, 1);
    OogsReorder(t, rect, 1);
    TextObjAppendLevelText(t, text.c_str(), static_cast<uint32_t>(text.size()), 1);
    OogsSetAttr(t, TXA_SIZE, size);
    const RECT got = BoxOf(t);
    const bool fits = got.right - got.left <= box.right - box.left && got.top - got.bottom <= box.top - box.bottom;
    if (fits || size - kPromptSizeStep < kPromptSizeLeast) {
      RECT b = box;
      // The text may have changed its own box, so the rectangle's is set again; the block's frame
      // is taken from it later.
      OogsSetPoints(t, RP_BOX, reinterpret_cast<OogsLong>(&b));
      made = t;
      break;
    }
    QuietDelete(page, t);
  }
  if (view) OogsSetViewAttr(view, VA_PF_OBJECTS, 1);
  return made;
}

}  // namespace

// Swaps a rectangle for a placement object, or back when on is 0. The result is a new object and
// the one passed in is gone; null means nothing was changed.
OogsObject* TBlkMakeGraphicBlock(GPage* page, OogsObject* o, int16_t on) {
  if (page == nullptr || o == nullptr) return nullptr;
  if (!on) return Has(o, PROP_GRAPHIC_PLACE) ? TBlkGraphicToRectangle(page, o) : nullptr;
  if (o->type != OOGS_RECT || Has(o, PROP_GRAPHIC_PLACE)) return nullptr;
  OogsObject* t = MakePlacementText(page, o);
  if (t == nullptr) {
    ErrPush(ERR_ERROR, ERR_TBLK_NO_MEMORY);
    return nullptr;
  }
  if (!ObjPropSet(page, t, PROP_GRAPHIC_PLACE, 0)) {
    QuietDelete(page, t);
    ErrPush(ERR_ERROR, ERR_TBLK_NO_MEMORY);
    return nullptr;
  }
  OogsSetAttr(t, TXA_COLOR, 15);
  OogsSetAttr(t, ATTR_FILLSTYLE, 15);
  OogsSetAttr(t, ATTR_PENSTYLE, 9);
  OogsSetAttr(t, TXA_QUAD, 1);
  OogsSetAttr(t, TXA_VERTALIGN, 2);
  // The rectangle goes only after its replacement exists and is tagged, so a failure before this
  // leaves the page as it was.
  GPageRemoveObject(page, o);
  DrawWndDeselectAll(page->context);
  OogsSelect(t);
  OogsShowMarks(t, 1);
  TBlkMarkDependents(page);
  return t;
}

OogsObject* TBlkGraphicToRectangle(GPage* page, OogsObject* placement) {
  if (page == nullptr || placement == nullptr || page->context == nullptr) return nullptr;
  const RECT box = BoxOf(placement);
  RectStyle style{};
  OogsGetStyle(placement, &style);
  // Keeps the upper four bits of the line style and sets the lower four to 7.
  style.line.style = static_cast<uint8_t>((style.line.style & 0xF0) | 7);
  OogsObject* r = RectCreate(page->context, &box, &style);
  if (r == nullptr) {
    ErrPush(ERR_ERROR, ERR_TBLK_NO_MEMORY);
    return nullptr;
  }
  OogsReorder(r, placement, 1);
  // Deleting the placement also clears the master pointer in the dependents' entries, before they
  // are flagged below.
  QuietDelete(page, placement);
  SetShown(r, true);
  OogsSelect(r);
  OogsShowMarks(r, 1);
  TBlkMarkDependents(page);
  return r;
}

// ---------------------------------------------------------------------------
// Dropping into blocks.

int16_t TBlkTextBlockAt(GPage* page, POINT point, int16_t highlight) {
  if (page == nullptr) return 0;
  OogsObject* sel = BackMostSelected(page);
  // Dragging a prompt offers no target.
  if (TBlkIsPrompt(sel)) return 0;
  int16_t found = 0;
  // Searches downward, so where frames overlap the highest number wins. The loop goes on after a
  // hit, because marks on the other candidates still have to be hidden.
  for (int16_t n = page->textCount; n >= 1; --n) {
    BlockEntry* e = TBlkTextEntry(page, n);
    if (e == nullptr) continue;
    OogsObject* o = e->pageObject;
    // A block filled by another object is no target; the selected object's own block is.
    if (!(o == nullptr || TBlkIsPrompt(o) || o == sel)) continue;
    const bool here = found == 0 && FrameHolds(e->frame, point);
    if (here) found = n;
    if (o == nullptr) continue;
    // Even without highlight the selected object keeps its marks while the point is in its own
    // block.
    const bool keep = here && (highlight || o == sel);
    if (keep)
      OogsShowMarks(o, 2);
    else
      OogsHideMarks(o, 2);
  }
  return found;
}

int16_t TBlkGraphicBlockAt(GPage* page, POINT point, int16_t highlight) {
  if (page == nullptr) return 0;
  OogsObject* sel = BackMostSelected(page);
  int16_t found = 0;
  // Here the lowest number wins where frames overlap, unlike for text.
  for (int16_t n = 1; n <= page->graphicCount; ++n) {
    BlockEntry* e = TBlkGraphicEntry(page, n);
    if (e == nullptr || !(e->pageObject == nullptr || e->pageObject == sel)) continue;
    const bool here = found == 0 && FrameHolds(e->frame, point);
    if (here) found = n;
    if (e->masterObject == nullptr) continue;
    // An empty graphic block has no page object, so the marks go on the master's prompt.
    if (here && highlight)
      OogsShowMarks(e->masterObject, 2);
    else
      OogsHideMarks(e->masterObject, 2);
  }
  return found;
}

void TBlkClearHighlights(GPage* page) {
  for (int i = 1; page && i <= page->textCount; ++i)
    if (BlockEntry* e = TBlkTextEntry(page, i); e && e->pageObject) OogsHideMarks(e->pageObject, 2);
  for (int i = 1; page && i <= page->graphicCount; ++i)
    if (BlockEntry* e = TBlkGraphicEntry(page, i); e && e->masterObject) OogsHideMarks(e->masterObject, 2);
}

// Works on the single selected text: n puts it into that block, 0 takes it out of the block it
// fills. Anything but exactly one selected text reports an error.
void TBlkReplace(GPage* page, int16_t n) {
  if (page == nullptr) return;
  OogsObject* o = OnlySelected(page);
  if (!IsText(o)) {
    ErrPush(ERR_ERROR, ERR_TBLK_ONE_TEXT);
    return;
  }
  if (n != 0) {
    BlockEntry* e = TBlkTextEntry(page, n);
    if (e == nullptr) return;
    // An empty text can't fill a block, so it is removed and the block keeps its prompt.
    if (TextEmpty(o)) {
      GPageRemoveObject(page, o);
    } else {
      TBlkMarkDependents(page);
      // Whatever held block n goes for good, a prompt or another text, since attaching would just
      // overwrite the pointer.
      if (e->pageObject && e->pageObject != o) QuietDelete(page, e->pageObject);
      // A filler of another block leaves it first; that block shows its prompt again.
      const auto m = static_cast<int16_t>(Tag(o, PROP_TEXT_BLOCK));
      if (m != n && TBlkTextEntry(page, m) && TBlkTextEntry(page, m)->pageObject == o) {
        TBlkTextEntry(page, m)->pageObject = nullptr;
        TBlkCreatePrompt(page, TBlkTextEntry(page, m)->masterObject, m);
      }
      TBlkAttachText(page, o, n, 1);
      if (Has(o, PROP_GRAPHIC_BLOCK)) TBlkReleaseGraphic(page, o, 1, 1);
      OogsHideMarks(o, 2);
      // A text that still has the prompt wording stays a placeholder, so the block counts as open.
      if (TBlkReadsTextPrompt(o)) ObjPropSet(page, o, PROP_PROMPT, 0);
      Invalidate(page, o);
    }
  } else {
    const auto m = static_cast<int16_t>(Tag(o, PROP_TEXT_BLOCK));
    if (!TBlkIsPrompt(o) && m >= 1 && m <= TBLK_MAX_BLOCKS) {
      TBlkMarkDependents(page);
      // Fetched before the detach, which drops the number. The entry stays valid because the table
      // isn't rebuilt in between.
      BlockEntry* e = TBlkTextEntry(page, m);
      TBlkDetachText(page, o, 0, 1);
      if (e && e->pageObject == nullptr) TBlkCreatePrompt(page, e->masterObject, m);
    }
  }
  if (page->pres && page->pres->currentPage == page) StatusShowSelection(page->pres);
}

void TBlkFillGraphic(GPage* page, int16_t n, int16_t dropNumber) {
  if (page == nullptr) return;
  OogsObject* o = OnlySelected(page);
  if (o == nullptr) {
    ErrPush(ERR_ERROR, ERR_TBLK_ONE_GRAPHIC);
    return;
  }
  if (n != 0) {
    if (TBlkGraphicEntry(page, n) == nullptr) return;
    TBlkMarkDependents(page);
    // A text is taken out of its text block first, so that block gets its prompt back and the
    // object isn't held by two tables. TBlkReplace works on the selection, which is this same
    // object.
    if (TBlkIsTextBlock(o)) {
      TBlkReplace(page, 0);
      ObjPropRemove(o, PROP_TEXT_BLOCK);
    }
    const auto m = static_cast<int16_t>(Tag(o, PROP_GRAPHIC_BLOCK));
    // Leaving another graphic block shows that block's prompt again; staying in block n just fits
    // the object afresh.
    if (m != n && TBlkIsGraphicBlock(o)) TBlkReleaseGraphic(page, o, 1, 1);
    TBlkAttachGraphic(page, o, n, 1);
  } else if (TBlkIsGraphicBlock(o)) {
    TBlkMarkDependents(page);
    TBlkReleaseGraphic(page, o, dropNumber ? 1 : 0, 1);
  }
}

namespace {

// Whether a page that takes its layout through `master` fills block n of it.
template <class Filled>
int16_t FilledOnDependents(PresInst* pres, GPage* master, int16_t n, Filled filled) {
  // The question arises just while masters are shown; otherwise the answer is 0.
  if (!MastersShown(pres) || master == nullptr || n < 1 || n > TBLK_MAX_BLOCKS) return 0;
  int16_t any = 0;
  ForEachPage(pres, [&](GPage* p) {
    if (any || p == master || !GPageChainHasMaster(p, master)) return;
    // Block n of the master passes on as one of the dependent's own numbers:
    // look for the dependent's block that the same master object defines.
    BlockEntry* own = filled.entry(master, n);
    for (int16_t k = 1; own && k <= filled.count(p); ++k) {
      BlockEntry* e = filled.entry(p, k);
      if (e && e->masterObject == own->masterObject && filled.isFilled(p, k)) any = 1;
    }
  });
  return any;
}

// Gives FilledOnDependents one interface to both kinds of block, so that the search is written
// once.
struct TextKind {
  BlockEntry* entry(GPage* p, int n) const {
    // A master's own definitions are not in its table: find the n-th defining object.
    if (BlockEntry* e = TBlkTextEntry(p, n)) return e;
    return nullptr;
  }
  int16_t count(GPage* p) const { return p->textCount; }
  bool isFilled(GPage* p, int16_t k) const { return TBlkIsTextFilled(p, k) != 0; }
};

struct GraphicKind {
  BlockEntry* entry(GPage* p, int n) const { return TBlkGraphicEntry(p, n); }
  int16_t count(GPage* p) const { return p->graphicCount; }
  bool isFilled(GPage* p, int16_t k) const { return TBlkIsGraphicFilled(p, k) != 0; }
};

}  // namespace

int16_t TBlkTextFilledOnDependents(PresInst* pres, GPage* page, int16_t n) {
  return FilledOnDependents(pres, page, n, TextKind{});
}

// Also pushes an error when the block is in use, which the text version doesn't do.
int16_t TBlkGraphicFilledOnDependents(PresInst* pres, GPage* page, int16_t n) {
  const int16_t filled = FilledOnDependents(pres, page, n, GraphicKind{});
  if (filled) ErrPush(ERR_ERROR, ERR_TBLK_FILLED_ELSEWHERE);
  return filled;
}

int16_t TBlkFindGraphicBlock(GPage* page, OogsObject* o) {
  if (page == nullptr || o == nullptr) return 0;
  const RECT b = BoxOf(o);
  for (int16_t n = 1; n <= page->graphicCount; ++n) {
    BlockEntry* e = TBlkGraphicEntry(page, n);
    // The object's whole box has to lie within an empty frame; partial overlap isn't enough. The
    // lowest matching number is taken.
    if (e && e->pageObject == nullptr && FrameHoldsBox(e->frame, b)) return n;
  }
  return 0;
}

void TBlkPlaceNewObject(GPage* page, OogsObject* o) {
  if (page == nullptr || o == nullptr || page->graphicCount <= 0 || OogsCountSelected(page->context) == 0) return;
  const int16_t n = TBlkFindGraphicBlock(page, o);
  if (n == 0) return;
  // Uses the silent search, since an object that happens to land in a used block should just stay
  // free without an error.
  if (MastersShown(page->pres) && FilledOnDependents(page->pres, page, n, GraphicKind{})) return;
  TBlkMarkDependents(page);
  TBlkAttachGraphic(page, o, n, 1);
}

void TBlkMarkSelectedGraphic(GPage* page, int16_t on) {
  if (page == nullptr) return;
  // Gives selected graphics in blocks the right to stretch, or takes it away again; free graphics
  // keep their own setting.
  for (OogsObject* o = OogsFirstSelected(page->context); o; o = OogsStepSelected(o, -1))
    if (TBlkIsGraphicBlock(o)) SetAttrBits(o, on ? OA_STRETCHABLE : 0, on ? 0 : OA_STRETCHABLE);
}

// ---------------------------------------------------------------------------
// Reactions to edits.

void TBlkTextBlockChanged(GPage* page, OogsObject* o) {
  if (page == nullptr || page->master == nullptr || !IsText(o)) return;
  const auto n = static_cast<int16_t>(Tag(o, PROP_TEXT_BLOCK));
  BlockEntry* e = TBlkTextEntry(page, n);
  if (e == nullptr) return;
  TextObjData* d = TextObjDataOf(o);
  if (d && d->editing) return;  // settled when the edit ends
  if (page->pres && page->pres->textEditObject == o) return;
  if (!TextEmpty(o)) {
    // Edited text that still has content is put back into the master's frame.
    TBlkFitToMaster(e->masterObject, o);
    return;
  }
  TBlkMarkDependents(page);
  // Asked now, because the object is deleted before the selection is passed to the prompt.
  const bool selected = OogsIsSelected(o);
  // Made before the empty text goes, so if this fails the block keeps that text. The prompt is
  // then reordered against the old text while it still exists.
  OogsObject* p = TBlkCreatePrompt(page, e->masterObject, n);
  if (p == nullptr) return;
  OogsReorder(p, o, 1);
  e->pageObject = nullptr;
  QuietDelete(page, o);
  e->pageObject = p;
  if (selected) {
    OogsSelect(p);
    OogsShowMarks(p, 1);
  }
}

void TBlkMasterTextChanged(GPage* page, OogsObject* o) {
  if (Has(o, PROP_MASTER_TEXT)) TBlkMarkDependents(page);
}

void TBlkGraphicMasterChanged(GPage* page, OogsObject* o) {
  if (Has(o, PROP_GRAPHIC_PLACE)) TBlkMarkDependents(page);
}

void TBlkTextObjectRemoved(GPage* page, OogsObject* o) {
  if (page == nullptr || o == nullptr || TBlkIsPrompt(o)) return;
  const auto n = static_cast<int16_t>(Tag(o, PROP_TEXT_BLOCK));
  BlockEntry* e = TBlkTextEntry(page, n);
  // Nothing to do unless the entry names this very object; an orphan or a replaced filler leaves
  // the block alone.
  if (e == nullptr || e->pageObject != o) return;
  TBlkMarkDependents(page);
  // The number is dropped, not raised, as an orphan with that number would make TBlkIsTextFilled
  // report the block as filled.
  TBlkDetachText(page, o, 0, 1);
  TBlkCreatePrompt(page, e->masterObject, n);
}

void TBlkGraphicObjectRemoved(GPage* page, OogsObject* o) {
  if (page == nullptr || o == nullptr) return;
  const auto n = static_cast<int16_t>(Tag(o, PROP_GRAPHIC_BLOCK));
  BlockEntry* e = TBlkGraphicEntry(page, n);
  if (e == nullptr || e->pageObject != o) return;
  TBlkMarkDependents(page);
  // The removed object keeps its number property here; just the entry is emptied and the master's
  // prompt shown again.
  e->pageObject = nullptr;
  SetShown(e->masterObject, true);
  TBlkInvalidateGraphic(page->pres, page, n);
}

// Turns a prompt into an empty text of the user's that still holds its block number. If it stays
// empty, TBlkTextBlockChanged replaces it with a new prompt.
void TBlkClearPrompt(GPage* page, OogsObject* o) {
  if (page == nullptr || !TBlkIsPrompt(o) || Tag(o, PROP_TEXT_BLOCK) > static_cast<uintptr_t>(TBLK_MAX_BLOCKS)) return;
  ObjPropRemove(o, PROP_PROMPT);
  EmptyText(o);
  SetAttrBits(o, OA_MOVABLE, 0);
  TBlkMarkDependents(page);
}

// ---------------------------------------------------------------------------
// Copies.

void TBlkMarkMasterText(GPage* page, OogsObject* copy) {
  // A copy becomes a block definition only while the master pages are shown.
  if (page == nullptr || copy == nullptr || !MastersShown(page->pres)) return;
  ObjPropSet(page, copy, PROP_MASTER_TEXT, 0);
  TBlkMarkDependents(page);
}

// On a master the copy stays a placement and defines another block. An ordinary page can't define
// blocks, so there it becomes a rectangle: the caller must use the returned object, which is null
// if that failed.
OogsObject* TBlkAdoptGraphicBlock(GPage* page, OogsObject* copy) {
  if (page == nullptr || copy == nullptr) return copy;
  if (!IsMasterPage(page)) return TBlkGraphicToRectangle(page, copy);
  ObjPropSet(page, copy, PROP_GRAPHIC_PLACE, 0);
  TBlkMarkDependents(page);
  return copy;
}

void TBlkSetGraphicNumber(GPage* page, OogsObject* source, OogsObject* copy) {
  if (page == nullptr || copy == nullptr) return;
  int k = static_cast<int>(Tag(source, PROP_GRAPHIC_BLOCK));
  // Fits the number to the target page. With two blocks there, 3 becomes the orphan number
  // TBLK_MAX_BLOCKS + 3, and the orphan number TBLK_MAX_BLOCKS + 2 becomes 2.
  if (k <= TBLK_MAX_BLOCKS && k > page->graphicCount) {
    k += TBLK_MAX_BLOCKS;
    SetAttrBits(copy, OA_STRETCHABLE, 0);
  } else if (k > TBLK_MAX_BLOCKS && k - TBLK_MAX_BLOCKS <= page->graphicCount) {
    k -= TBLK_MAX_BLOCKS;
  }
  ObjPropSet(page, copy, PROP_GRAPHIC_BLOCK, static_cast<uintptr_t>(k));
  if (BlockEntry* e = TBlkGraphicEntry(page, k)) {
    e->pageObject = copy;
    SetShown(e->masterObject, false);
  }
}

// Source and copy may be the same object: TBlkApplyRestoredTags does this to enter a restored text
// in the table again.
void TBlkCopyTags(GPage* page, OogsObject* source, OogsObject* copy) {
  if (page == nullptr || source == nullptr || copy == nullptr) return;
  if (Has(source, PROP_TEXT_BLOCK)) ObjPropSet(page, copy, PROP_TEXT_BLOCK, Tag(source, PROP_TEXT_BLOCK));
  if (Has(source, PROP_PROMPT)) ObjPropSet(page, copy, PROP_PROMPT, 0);
  const auto n = static_cast<int16_t>(Tag(copy, PROP_TEXT_BLOCK));
  if (BlockEntry* e = TBlkTextEntry(page, n)) e->pageObject = copy;
  SetAttrBits(copy, OA_SHOWN, OA_STRETCHABLE);
}

// Settles what a copied text means on its page. Without keepNumber it becomes free text. The
// result is null when the copy was a prompt and has been deleted, so the caller must go on with
// the returned pointer.
OogsObject* TBlkAdoptCopy(GPage* page, OogsObject* source, OogsObject* copy, int16_t keepNumber) {
  if (page == nullptr || copy == nullptr) return copy;
  const int k = static_cast<int>(Tag(source, PROP_TEXT_BLOCK));
  if (!keepNumber) {
    ObjPropRemove(copy, PROP_TEXT_BLOCK);
    ObjPropRemove(copy, PROP_PROMPT);
    SetPen(copy, kPenFreeText);
    SetAttrBits(copy, OA_STRETCHABLE | OA_MOVABLE, 0);
    return copy;
  }
  // The page makes its own prompts for open blocks, so a copied one would be a duplicate.
  if (Has(source, PROP_PROMPT)) {
    QuietDelete(page, copy);
    return nullptr;
  }
  // The page has no such block, so the text waits as an orphan until a layout offers the number
  // again.
  if (k >= 1 && k <= TBLK_MAX_BLOCKS && k > page->textCount) {
    ObjPropSet(page, copy, PROP_TEXT_BLOCK, static_cast<uintptr_t>(k + TBLK_MAX_BLOCKS));
    SetPen(copy, kPenFreeText);
    SetAttrBits(copy, OA_STRETCHABLE | OA_MOVABLE, 0);
    return copy;
  }
  if (BlockEntry* e = TBlkTextEntry(page, k)) {
    // The copy takes over the block, and whatever was there is deleted, prompt or not.
    if (e->pageObject && e->pageObject != copy) QuietDelete(page, e->pageObject);
    e->pageObject = copy;
    SetPen(copy, kPenTextBlock);
    SetAttrBits(copy, OA_SHOWN, OA_STRETCHABLE);
  }
  ObjPropSet(page, copy, PROP_TEXT_BLOCK, static_cast<uintptr_t>(k));
  return copy;
}

void TBlkRemovePlacementBlocks(PresInst* pres, GPage* page) {
  // While masters are shown these objects are wanted as definitions, so they stay.
  if (pres == nullptr || page == nullptr || MastersShown(pres)) return;
  ForEachBackToFront(page, [&](OogsObject* o) {
    if (Has(o, PROP_GRAPHIC_PLACE)) QuietDelete(page, o);
  });
}

void TBlkApplyRestoredTags(GPage* page, OogsObject* o) {
  if (page == nullptr || o == nullptr) return;
  if (Has(o, PROP_MASTER_TEXT) || Has(o, PROP_GRAPHIC_PLACE)) TBlkMarkDependents(page);
  if (const auto n = static_cast<int16_t>(Tag(o, PROP_TEXT_BLOCK)); IsText(o) && n > 0) {
    if (BlockEntry* e = TBlkTextEntry(page, n)) {
      // The prompt that took the block when the text was removed makes way for the restored text.
      // A different real text keeps the block, and the restored one becomes an orphan.
      if (e->pageObject && e->pageObject != o && TBlkIsPrompt(e->pageObject)) QuietDelete(page, e->pageObject);
      if (e->pageObject == nullptr || e->pageObject == o)
        TBlkCopyTags(page, o, o);
      else
        TBlkDetachText(page, o, 0, 0);
    }
  }
  // A graphic returns to its block just when that is free. It isn't fitted again, so it keeps its
  // restored box.
  if (const auto n = static_cast<int16_t>(Tag(o, PROP_GRAPHIC_BLOCK)); n > 0)
    if (BlockEntry* e = TBlkGraphicEntry(page, n); e && (e->pageObject == nullptr || e->pageObject == o))
      TBlkAttachGraphic(page, o, n, 0);
}

// ---------------------------------------------------------------------------

void TBlkInstall() {

  // Starts from the hooks already installed and replaces four of them, so that those set by other
  // modules survive.
  CmdSeamHooks seams = CmdSeams();
  seams.pageOrphanCount = [](GPage* page) -> int { return TBlkCountOrphans(page); };
  seams.isOrphan = [](GPage*, void* o) -> int { return TBlkIsOrphan(static_cast<OogsObject*>(o)); };
  seams.applyBlockTags = [](GPage* page, void* o) { TBlkApplyRestoredTags(page, static_cast<OogsObject*>(o)); };
  seams.textEditIsLayoutBlock = [](PresInst* pres) -> int {
    auto* o = pres ? static_cast<OogsObject*>(pres->textEditObject) : nullptr;
    return TBlkIsTextBlock(o);
  };
  CmdSeamInstall(&seams);
}

// Page commands and page layouts: new, remove, go to, layout assignment,
// unlinking a layout and page backgrounds, each with its undo.
#include "pres/pagecmd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/statline.h"
#include "app/tavapp.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_text.h"
#include "links/tlm_pres.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"
#include "pres/pagedlg.h"
#include "pres/pageops.h"
#include "pres/toolbox.h"
#include "pres/ttextblk.h"

namespace {

constexpr int kStemPage = 18, kStemLooksheet = 19;
constexpr int kDeletePageCaption = 58, kReferencedText = 59;

// ---- the sorter's entries until it installs its own

PageSorterHooks g_sorter{
    .selectedCount = [](PresInst*) { return 0; },
    .isSelected = [](PresInst*, int) { return 0; },
    .select = [](PresInst*, int, int) {},
    .deselectAll = [](PresInst*) {},
    .getTop = [](PresInst*) { return 0; },
    .setTop = [](PresInst*, int) {},
    .relayout = [](PresInst*) {},
    .scrollToCurrent = [](PresInst*) {},
};
// A copy taken while the table still holds its do-nothing entries, so that PageSetSorterHooks can
// go back to them. It has to stay below g_sorter, because objects in one source file are
// initialised in the order they are defined.
const PageSorterHooks kSorterFallback = g_sorter;

bool InSorter(const PresInst* pres) { return pres->viewMode == PRES_VIEW_SORTER; }
bool InPageView(const PresInst* pres) { return pres->viewMode == PRES_VIEW_PAGE; }
// Bit 0 of the mode asks for undo data. When it is clear, a command does its work and hands back
// no undo data.
bool Recording(int mode) { return (mode & 1) != 0; }

// Command arguments travel as 16-bit words, high word first: w1 = 0 and w2 = 3 make 3. Several
// commands use only the low word of the result.
uint32_t First(const CmdArgs& a) { return (uint32_t{a.w1} << 16) | a.w2; }
uint32_t Second(const CmdArgs& a) { return (uint32_t{a.w3} << 16) | a.w4; }

// Page numbers count from 1. TargetPages takes 0 as "no current page", and PageNewDo then inserts
// at position 1.
int PosOf(PresInst* pres, GPage* page) { return GPageListIndexOf(pres->shownList, page); }
int CurrentNumber(PresInst* pres) { return PosOf(pres, pres->currentPage); }

// Only the letters a to z are folded, and other bytes must match exactly. The test for 0 comes
// after the test for a difference, so names of unequal length part at the shorter one's terminator
// and neither is read past its end.
bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// Folds exactly as SameName does. The two must stay alike, or PageMakeUniqueName could settle on a
// name that PageNameIsUnique calls taken.
std::string Folded(const char* name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Visits the presentation pages first, then the masters. The background command stores and
// restores its values by this order. The count of a list is read once before its loop, so the
// callback may change pages and links but must not add or remove pages.
template <class F>
void ForEachPage(PresInst* pres, F f) {
  for (GPageList* list : {pres->pages, pres->masters}) {
    const int n = GPageListCount(list);
    for (int i = 1; i <= n; ++i) f(GPageListNth(list, i));
  }
}

// The page's objects leave without the reactions of a user's removal: the
// page takes saved objects in their place.
void RemoveTree(OogsObject* o) {
  // The members of a group carry properties of their own, so they are visited before the group's
  // are removed, to any depth of nesting.
  if (o->type == OOGS_GROUP)
    for (OogsObject* m = GroupLastChild(o); m; m = GroupPrevChild(m)) RemoveTree(m);
  ObjPropRemoveAll(o);
}
void ClearObjects(GPage* page) {
  // Walks from the back of the page to the front. The neighbour is fetched before the object is
  // deleted, since stepping from a deleted object would be invalid. The page's own background
  // object stays.
  for (OogsObject* o = OogsLastObject(page->context); o;) {
    OogsObject* front = OogsStepObject(o, 1);
    if (o != page->background) {
      TBlkForgetObject(page, o);
      RemoveTree(o);
      OogsDeleteObject(o);
    }
    o = front;
  }
}

}  // namespace

void PageSetSorterHooks(const PageSorterHooks* hooks) {
  // Starting from the fallback on each call means that entries from an earlier installation do not
  // linger, and that an entry left null does nothing. The code in this file can therefore call
  // every hook without testing it. Passing null uninstalls the sorter.
  g_sorter = kSorterFallback;
  if (hooks == nullptr) return;
#define TAKE(f) if (hooks->f) g_sorter.f = hooks->f
  TAKE(selectedCount); TAKE(isSelected); TAKE(select); TAKE(deselectAll); TAKE(getTop); TAKE(setTop);
  TAKE(relayout); TAKE(scrollToCurrent);
#undef TAKE
}
const PageSorterHooks& PageSorter() { return g_sorter; }

// Writes the selected page numbers in ascending order, at most `room` of them, and answers how
// many. PageRemoveDo and PageRemoveMany depend on the ascending order.
int PageSorterSelection(PresInst* pres, uint16_t* out, int room) {
  if (pres == nullptr) return 0;
  int k = 0;
  const int n = GPageListCount(pres->shownList);
  for (int i = 1; i <= n && k < room; ++i)
    if (g_sorter.isSelected(pres, i)) out[k++] = static_cast<uint16_t>(i);
  return k;
}

// ---------------------------------------------------------------------------
// Saved pages: a page's objects, colours and layout number kept for undo.

GPage* PageSnapshot(PresInst* pres, GPageList* keep, GPage* page) {
  // The copy stands apart from the presentation's lists, and its master is not recorded here.
  // Callers keep the layout number themselves and pass it to PageRestoreFrom. On success the copy
  // belongs to `keep`; on failure it is deleted and `keep` is unchanged.
  GPage* copy = GPageCreate(pres, page->name);
  if (copy == nullptr) return nullptr;
  copy->colour1 = page->colour1;
  copy->colour2 = page->colour2;
  copy->pattern = page->pattern;
  copy->effect = page->effect;
  for (OogsObject* o = OogsFirstObject(page->context); o; o = OogsStepObject(o, 0)) {
    // The copy has a background object of its own, so the source's is not duplicated.
    if (o == page->background) continue;
    OogsObject* c = GPageCopyObjectRaw(page, copy, o, 1);
    if (c == nullptr) {
      GPageDelete(copy);
      return nullptr;
    }
    // Objects come front-most first and each goes directly in front of the background, hence
    // behind those already copied. For A, B, C from front to back, B lands behind A and C behind
    // B, so the stacking order survives.
    if (copy->background) OogsReorder(c, copy->background, 1);
  }
  // Appending makes the n-th snapshot the n-th entry of the list. The undo functions pair entry i
  // + 1 with page number i of their record on this basis.
  if (!GPageListInsert(keep, GPageListCount(keep) + 1, copy)) {
    GPageDelete(copy);
    return nullptr;
  }
  return copy;
}

// Turns a live page back into its snapshot without replacing the page itself, so pointers to it
// from other pages and from the presentation remain valid. `saved` is only copied from and stays
// with its owner. A masterNumber of 0 or less means no layout.
void PageRestoreFrom(PresInst* pres, GPage* page, GPage* saved, int masterNumber) {
  ClearObjects(page);
  page->colour1 = saved->colour1;
  page->colour2 = saved->colour2;
  page->pattern = saved->pattern;
  GPageSetMaster(page, masterNumber > 0 ? GPageListNth(pres->masters, masterNumber) : nullptr);
  for (OogsObject* o = OogsFirstObject(saved->context); o; o = OogsStepObject(o, 0)) {
    if (o == saved->background) continue;
    if (OogsObject* c = GPageCopyObjectRaw(saved, page, o, 1))
      if (page->background) OogsReorder(c, page->background, 1);
  }
  // Runs after both the link and the objects are back, because the text blocks of a page depend on
  // its layout as well as on its own objects.
  TBlkSyncPage(page, 0);
  if (pres->currentPage == page) TBlkBringUpToDate(page);
  PageBmpDrop(page);
}

// ---------------------------------------------------------------------------
// Names.

int16_t PageNameIsUnique(PresInst* pres, GPageList* list, const char* name, int16_t* number, int16_t skipCurrent) {
  // Answers 1 when no page of the list bears the name, ignoring case; otherwise 0, with the
  // position of the first match in `number`. skipCurrent leaves the current page out, so that a
  // page being renamed does not clash with itself.
  if (number) *number = 0;
  if (pres == nullptr || name == nullptr) return 1;
  const int n = GPageListCount(list);
  for (int i = 1; i <= n; ++i) {
    GPage* p = GPageListNth(list, i);
    if (skipCurrent && p == pres->currentPage) continue;
    if (SameName(p->name, name)) {
      if (number) *number = static_cast<int16_t>(i);
      return 0;
    }
  }
  return 1;
}

void PageMakeName(PresInst* pres, GPageList* list, char* buffer) {
  if (buffer == nullptr) return;
  buffer[0] = 0;
  PageMakeUniqueName(pres, list, buffer);
}

// Keeps a name that is already free. Otherwise it strips trailing digits and tries the stem with
// 1, 2, 3 and so on, which fills gaps: with "Page 1" and "Page 3" present, "Page 3" becomes "Page
// 2", not "Page 4". An empty name, or one made of digits alone, gets the standard stem for the
// kind of list.
void PageMakeUniqueName(PresInst* pres, GPageList* list, char* buffer) {
  if (pres == nullptr || buffer == nullptr) return;
  buffer[GPAGE_NAME_SIZE - 1] = 0;
  if (buffer[0] != 0 && PageNameIsUnique(pres, list, buffer, nullptr, 0)) return;
  char stem[GPAGE_NAME_SIZE];
  // The stem is a separate copy because each try below overwrites the buffer.
  std::snprintf(stem, sizeof stem, "%s", buffer);
  size_t len = std::strlen(stem);
  while (len > 0 && stem[len - 1] >= '0' && stem[len - 1] <= '9') stem[--len] = 0;
  if (len == 0) {
    const bool masters = list != nullptr && list == pres->masters;
    // One byte more than the terminator needs is held back for the space appended below.
    LoadResStringCopy(APP_STRING_LIST, masters ? kStemLooksheet : kStemPage, sizeof stem - 2, stem);
    if (stem[0] == 0) std::snprintf(stem, sizeof stem, "%s", masters ? "Looksheet" : "Page");
    std::strncat(stem, " ", sizeof stem - std::strlen(stem) - 1);
  }
  // The names of the list folded once: each number tried is then one look-up.
  std::unordered_set<std::string> used;
  const int count = GPageListCount(list);
  for (int i = 1; i <= count; ++i) used.insert(Folded(GPageListNth(list, i)->name));
  // A list of `count` names can block at most `count` numbers, so for a stem that fits uncut, one
  // of count + 1 tries must be free.
  for (int n = 1; n <= count + 1; ++n) {
    char digits[12];
    const int d = std::snprintf(digits, sizeof digits, "%d", n);
    // Stem and number fit the name field: a long stem gives way to the digits.
    const int room = GPAGE_NAME_SIZE - 1 - d;
    std::snprintf(buffer, GPAGE_NAME_SIZE, "%.*s%s", room, stem, digits);
    if (used.count(Folded(buffer)) == 0) return;
  }
}

// ---------------------------------------------------------------------------
// The current page.

void PageSetCurrent(PresInst* pres, GPage* page) {
  if (pres == nullptr || page == nullptr) return;
  // Read before the tool is switched, since choosing the pointer can end the text edit. The flag
  // decides whether editing resumes on the new page.
  const bool editing = pres->textEditObject != nullptr;
  ToolboxSelectTool(pres, TOOL_POINTER, 1);
  if (pres->currentContext) OogsSetMode(pres->currentContext, OOGS_MODE_PICK);
  const int16_t tool = pres->currentTool;
  GPageMakeCurrent(pres, page);
  if (pres->currentPage == page) TBlkBringUpToDate(page);
  if (tool != TOOL_POINTER) ToolboxSelectTool(pres, tool, 1);
  // Editing carries over to the new page. A selected text object is preferred; failing that, the
  // search goes from the back of the page and takes the first text that is not the background. If
  // there is none, no edit is started.
  if (editing && pres->currentContext) {
    OogsObject* text = nullptr;
    for (OogsObject* o = OogsLastSelected(pres->currentContext); o && !text; o = OogsStepSelected(o, 1))
      if (OogsGetType(o) == OOGS_TEXT) text = o;
    for (OogsObject* o = OogsLastObject(pres->currentContext); o && !text; o = OogsStepObject(o, 1))
      if (OogsGetType(o) == OOGS_TEXT && o != page->background) text = o;
    if (text) {
      OogsSelect(text);
      ToolboxSelectTool(pres, TOOL_TEXT, 1);
      TextObjBeginEdit(text, 2);
    }
  }
  StatusShowSelection(pres);
  if (InPageView(pres)) PresInvalidatePage(pres);
  PresShowPageStatus(pres);
}

// ---------------------------------------------------------------------------
// Layouts.

int16_t PageChainHasMaster(GPage* page, GPage* target) { return static_cast<int16_t>(GPageChainHasMaster(page, target)); }

int PageLayoutNumber(PresInst* pres, GPage* page) {
  return pres && page && page->master ? GPageListIndexOf(pres->masters, page->master) : 0;
}

// Only a page being its own master is caught here, and it then gets no layout. Longer loops are
// not looked for: PageAssignLayout checks before it calls this, and PageRestoreMany runs
// PageResolveMasters afterwards when it has put masters back.
void PageAssignMasterNumber(PresInst* pres, GPage* page, int n) {
  if (pres == nullptr || page == nullptr) return;
  GPage* master = n > 0 ? GPageListNth(pres->masters, n) : nullptr;
  if (master == page) master = nullptr;
  GPageSetMaster(page, master);
}

// Follows the new master's chain to its end before linking. If the chain leads back to the page,
// as when A is to use B while B already uses A, the old link is put back, an error is pushed and
// the answer is 0. An n of 0 removes the layout.
int16_t PageAssignLayout(PresInst* pres, GPage* page, int n) {
  if (pres == nullptr || page == nullptr) return 0;
  GPage* old = page->master;
  page->master = nullptr;
  if (n > 0) {
    GPage* end = GPageListNth(pres->masters, n);
    // A chain without a loop has fewer links than there are masters, so this allowance cannot run
    // out on one. It drops below 0 only when the chain circles among other masters, which is
    // refused as well.
    int steps = GPageListCount(pres->masters) + 1;
    while (end && end->master && end != page && steps-- > 0) end = end->master;
    if (end == page || steps < 0) {
      page->master = old;
      ErrPush(ERR_ERROR, ERR_PAGE_CIRCULAR);
      return 0;
    }
  }
  PageAssignMasterNumber(pres, page, n);
  TBlkLayoutChanged(page);
  return 1;
}

// Tells whether any page uses the master directly, and with `unlink` set also takes the layout
// away from those pages. It answers 0 and changes nothing unless the master list is the one shown,
// so ordinary pages count as unreferenced.
int16_t PageMasterReferenced(PresInst* pres, GPage* master, int16_t unlink) {
  if (pres == nullptr || master == nullptr || pres->shownList != pres->masters) return 0;
  int16_t used = 0;
  ForEachPage(pres, [&](GPage* p) {
    if (p->master != master) return;
    used = 1;
    if (!unlink) return;
    PageAssignMasterNumber(pres, p, 0);
    TBlkLayoutChanged(p);
    // A master that lost its layout may itself be the layout of further pages, which are reached
    // this way.
    if (p->list == pres->masters) TBlkMarkDependents(p);
  });
  return used;
}

void PageResolveMasters(PresInst* pres, int16_t dropImages, int16_t markAll) {
  if (pres == nullptr) return;
  // A link that closes a chain into a loop (a damaged file or undo data) is cut.
  const int bound = GPageListCount(pres->masters) + 1;
  ForEachPage(pres, [&](GPage* p) {
    // The walk ends with m null for a sound chain. It ends non-null when it comes back to p or
    // uses up its steps in a loop that p merely leads into, and in both cases p's link is cut.
    int steps = bound;
    GPage* m = p->master;
    while (m && m != p && steps-- > 0) m = m->master;
    if (m != nullptr) GPageSetMaster(p, nullptr);
    if (dropImages && p->list == pres->pages) PageBmpDrop(p);
  });
  // Text blocks are brought up to date only after the pass over all pages, so that none is built
  // from a chain that is about to be cut.
  if (markAll) TBlkMarkAllForUpdate(pres);
  TBlkSyncAll(pres, 0);
  if (pres->currentPage) TBlkBringUpToDate(pres->currentPage);
}

void PageSetBackground(GPage* page, uint32_t colour1, uint32_t colour2, uint32_t pattern) {
  if (page == nullptr) return;
  page->colour1 = colour1;
  page->colour2 = colour2;
  page->pattern = pattern;
  // The values are stored even for a page with a layout, but such a page keeps its link and its
  // cached image here. PutBackgrounds therefore drops the image itself.
  if (page->master) return;
  GPageSetMaster(page, nullptr);
  PageBmpDrop(page);
}

namespace {

// The pages a command acts on: the current page in the page view, the selected
// pages of the sorter (in descending order), none in the other views.
std::vector<uint16_t> TargetPages(PresInst* pres, bool descending) {
  std::vector<uint16_t> numbers;
  if (InPageView(pres)) {
    if (const int n = CurrentNumber(pres)) numbers.push_back(static_cast<uint16_t>(n));
  } else if (InSorter(pres)) {
    // Room is made for every page first, then the vector is cut to the number the sorter reports
    // as selected.
    numbers.resize(static_cast<size_t>(GPageListCount(pres->shownList)));
    numbers.resize(static_cast<size_t>(PageSorterSelection(pres, numbers.data(), static_cast<int>(numbers.size()))));
    if (descending) std::reverse(numbers.begin(), numbers.end());
  }
  return numbers;
}

}  // namespace

void PageCmdAssignLayout(PresInst* pres, int n) {
  if (pres == nullptr || (!InPageView(pres) && !InSorter(pres))) return;
  std::vector<uint16_t> numbers = TargetPages(pres, true);
  if (numbers.empty()) return;
  // The arguments point into the local vector and are valid only while the command runs. Whatever
  // undo needs must be copied, as SavePages does with the numbers.
  LayoutAssignArgs a{static_cast<uint16_t>(n), static_cast<uint16_t>(numbers.size()), numbers.data()};
  CmdArgs args;
  args.object = &a;
  CmdExecuteWith(pres, CMD_PAGE_LAYOUT, args);
  PresInvalidatePage(pres);
}

void PageCmdUnlinkLayout(PresInst* pres) {
  if (pres == nullptr || (!InPageView(pres) && !InSorter(pres))) return;
  std::vector<uint16_t> numbers = TargetPages(pres, true);
  UnlinkArgs a{static_cast<uint16_t>(numbers.size()), pres->shownList, numbers.data()};
  CmdArgs args;
  args.object = &a;
  CmdExecuteWith(pres, CMD_PAGE_UNLINK, args);
  PresInvalidatePage(pres);
}

// Gives the page its own copies of what it showed through its layout. The whole chain is walked,
// since a master may have a master. Text blocks, graphic places and prompts are left out, and the
// colours come from the last master reached. The step limit ends the walk if the chain is a loop.
void PageCopyMasterObjects(GPage* page, GPage* master) {
  if (page == nullptr || master == nullptr) return;
  GPage* last = master;
  int steps = page->pres ? GPageListCount(page->pres->masters) + 1 : 1;
  for (GPage* m = master; m && m != page && steps-- > 0; m = m->master) {
    last = m;
    // From the front-most to the back, each directly in front of the page's
    // background: the master's order is kept behind the objects already there.
    for (OogsObject* o = OogsFirstObject(m->context); o; o = OogsStepObject(o, 0)) {
      if (o == m->background || ObjPropHas(o, PROP_MASTER_TEXT) || ObjPropHas(o, PROP_GRAPHIC_PLACE) ||
          ObjPropHas(o, PROP_PROMPT))
        continue;
      if (OogsObject* c = GPageCopyObject(m, page, o)) {
        OogsSetAttrByte(c, static_cast<uint8_t>(OogsGetAttrByte(c) | OA_SHOWN));
        if (page->background) OogsReorder(c, page->background, 1);
      }
    }
  }
  page->colour1 = last->colour1;
  page->colour2 = last->colour2;
  page->pattern = last->pattern;
  GPageSetMaster(page, page->master);
}

// ---------------------------------------------------------------------------
// Removing and restoring pages.

struct RemovedPagesRecord {
  // The number of the page that was current before the removal, which undo makes current again.
  uint16_t previous;
  uint16_t count;
  GPageList* saved;
  uint16_t* masterTable;  // layout numbers of every master page, then every presentation page
  uint16_t masterCount, pageCount;
  uint16_t fromMasters;  // the pages came from the master list
  uint16_t numbers[1];   // count numbers, then count layout numbers of the removed pages
};

namespace {

// Stored layout numbers mark "none" with PAGE_NO_MASTER instead of 0. FromStored turns that, and
// any value with the top bit set, back into 0.
uint16_t StoredNumber(PresInst* pres, GPage* page) {
  const int n = PageLayoutNumber(pres, page);
  return n > 0 ? static_cast<uint16_t>(n) : PAGE_NO_MASTER;
}

int FromStored(uint16_t n) { return n == PAGE_NO_MASTER || (n & 0x8000) ? 0 : n; }

}  // namespace

// Takes the pages out of the list and, when recording, moves them into the record instead of
// deleting them. Null does not mean that the removal failed: without a record the pages are simply
// deleted and cannot be brought back. `numbers` must be ascending.
RemovedPagesRecord* PageRemoveMany(PresInst* pres, int mode, GPageList* list, int count, const uint16_t* numbers,
                                   int previousNumber) {
  if (pres == nullptr || list == nullptr || count <= 0) return nullptr;
  RemovedPagesRecord* r = nullptr;
  if (Recording(mode)) {
    // The array at the end of the structure is allocated with two entries per page, a position and
    // a layout number, so each page takes 4 bytes. UndoBufAlloc takes a 16-bit size, hence the
    // limit.
    const size_t size = offsetof(RemovedPagesRecord, numbers) + sizeof(uint16_t) * 2 * static_cast<size_t>(count);
    r = size < 65000 ? static_cast<RemovedPagesRecord*>(UndoBufAlloc(pres, static_cast<uint16_t>(size))) : nullptr;
    if (r) {
      r->saved = UndoListPush(pres);
      if (r->saved == nullptr) {
        UndoBufFree(pres, r);
        r = nullptr;
      }
    }
    if (r) {
      r->previous = static_cast<uint16_t>(previousNumber);
      r->count = static_cast<uint16_t>(count);
      r->fromMasters = list == pres->masters;
      std::copy(numbers, numbers + count, r->numbers);
      // Removing masters shifts the numbers of those that remain and cuts links, so every page's
      // layout number is noted before the first removal. The table lists masters first, the
      // reverse of ForEachPage, and PageRestoreMany reads it in the same order.
      if (list == pres->masters) {
        r->masterCount = static_cast<uint16_t>(GPageListCount(pres->masters));
        r->pageCount = static_cast<uint16_t>(GPageListCount(pres->pages));
        r->masterTable = static_cast<uint16_t*>(
            UndoBufAlloc(pres, static_cast<uint16_t>(2 * (r->masterCount + r->pageCount) + 2)));
        if (r->masterTable) {
          int k = 0;
          for (GPageList* l : {pres->masters, pres->pages})
            for (int i = 1; i <= GPageListCount(l); ++i) r->masterTable[k++] = StoredNumber(pres, GPageListNth(l, i));
        }
      }
    }
  }
  // Going from the highest number down keeps the lower ones valid: of 2 and 4, page 4 leaves first
  // and page 2 is still number 2. Each page is put at the front of the saved list, which so ends
  // up ascending again.
  for (int i = count - 1; i >= 0; --i) {
    GPage* page = GPageListNth(list, numbers[i]);
    if (page == nullptr) continue;
    // Read before any links are cut for this page, but not always complete for masters. If master
    // 2 uses master 5 and both go, 5 leaves first and clears 2's link, so none is noted here for
    // 2. The table made above still holds 5.
    const uint16_t own = StoredNumber(pres, page);
    const bool isMaster = list == pres->masters;
    if (isMaster) {
      PageMasterReferenced(pres, page, 1);
      TBlkForgetPage(page);
    }
    // The presentation must not keep pointing at a page that leaves its list, so the window is
    // detached first and both pointers are cleared.
    if (pres->currentPage == page) {
      if (pres->currentContext) OogsDetachWindow(pres->currentContext);
      pres->currentPage = nullptr;
      pres->currentContext = nullptr;
    }
    GPageListUnlink(page);
    TlmServPageRemoved(pres, page);
    if (r) {
      r->numbers[count + i] = own;
      PageBmpDrop(page);
      GPageListInsert(r->saved, 1, page);
    } else {
      GPageDelete(page);
    }
  }
  return r;
}

int PageRestoreMany(PresInst* pres, int, RemovedPagesRecord* r) {
  if (pres == nullptr || r == nullptr) return 0;
  GPageList* list = r->fromMasters ? pres->masters : pres->pages;
  int back = 0;
  // Pages go back in ascending order, each to its old number. For 2 and 4, page 2 is inserted
  // first, which moves the others up so that 4 is the right place for the second. A page refused
  // at its old position is appended, and is deleted if that fails too.
  for (int i = 0; i < r->count; ++i) {
    GPage* page = GPageListNth(r->saved, 1);
    if (page == nullptr) break;
    GPageListUnlink(page);
    if (!GPageListInsert(list, r->numbers[i], page) && !GPageListInsert(list, GPageListCount(list) + 1, page)) {
      GPageDelete(page);
      continue;
    }
    ++back;
    // Ordinary pages can be linked at once because the masters are untouched. Restored masters
    // wait until all of them are back, as a layout number only means the right master once the
    // list is complete.
    if (!r->fromMasters) PageAssignMasterNumber(pres, page, FromStored(r->numbers[r->count + i]));
  }
  if (r->fromMasters && r->masterTable) {
    int k = 0;
    // With every master in its old place the positions match those at the time of recording, so
    // the table can be read straight through. Pages whose number already agrees are left alone.
    for (GPageList* l : {pres->masters, pres->pages})
      for (int i = 1; i <= GPageListCount(l) && k < r->masterCount + r->pageCount; ++i) {
        GPage* p = GPageListNth(l, i);
        const int n = FromStored(r->masterTable[k++]);
        if (PageLayoutNumber(pres, p) != n) PageAssignMasterNumber(pres, p, n);
      }
  } else if (r->fromMasters) {
    for (int i = 0; i < r->count; ++i)
      PageAssignMasterNumber(pres, GPageListNth(list, r->numbers[i]), FromStored(r->numbers[r->count + i]));
  }
  if (r->fromMasters) PageResolveMasters(pres, 1, 0);
  // Besides the restored pages, those that show one of them through their chain of masters need
  // new images. PageResolveMasters drops the images of presentation pages only, so masters are
  // covered here.
  for (int i = 0; i < r->count; ++i) {
    GPage* m = GPageListNth(list, r->numbers[i]);
    ForEachPage(pres, [&](GPage* p) {
      if (p == m || GPageChainHasMaster(p, m)) PageBmpDrop(p);
    });
  }
  return back == r->count;
}

// The saved list and the table hang from the record and are released before it. After an undo the
// restored pages have left the saved list and are not affected.
void PageRemovedFree(PresInst* pres, RemovedPagesRecord* r) {
  if (r == nullptr) return;
  if (r->saved) FreeUndoGPLST(pres, r->saved);
  if (r->masterTable) UndoBufFree(pres, r->masterTable);
  UndoBufFree(pres, r);
}

// Removes one page for good, with no undo record. Links to a master are cut first, whichever list
// is shown, because they would otherwise point at deleted memory.
void PageRemoveFromList(PresInst* pres, GPageList* list, int n) {
  if (pres == nullptr || list == nullptr) return;
  GPage* page = GPageListNth(list, n);
  if (page == nullptr) return;
  const bool wasCurrent = list->current == page;
  if (list == pres->masters) {
    ForEachPage(pres, [&](GPage* p) {
      if (p->master == page) {
        PageAssignMasterNumber(pres, p, 0);
        TBlkLayoutChanged(p);
        if (p->list == pres->masters) TBlkMarkDependents(p);
      }
    });
    TBlkForgetPage(page);
  }
  if (pres->currentPage == page) {
    if (pres->currentContext) OogsDetachWindow(pres->currentContext);
    pres->currentPage = nullptr;
    pres->currentContext = nullptr;
  }
  GPageListUnlink(page);
  GPageDelete(page);
  if (wasCurrent) {
    const int left = GPageListCount(list);
    // The page that followed now has the number n and becomes current. If the last page went, the
    // first one does: removing 3 of 3 leaves 2, and 3 > 2 gives 1.
    list->current = left == 0 ? nullptr : GPageListNth(list, n <= left ? n : 1);
  }
}

// ---------------------------------------------------------------------------
// 1287 go to page.

int PageGoDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  if (undoData) *undoData = nullptr;
  if (pres == nullptr) return 0;
  const int count = GPageListCount(pres->shownList);
  if (count == 0) return 0;
  const int current = CurrentNumber(pres);
  // The low word is signed so that steps can go backwards, and numbers outside the list wrap
  // round. With 5 pages, a relative step of 1 from page 5 gives 6 and so page 1; 0xFFFF is -1, and
  // from page 1 it gives 0 and so page 5.
  int target = static_cast<int16_t>(First(args) & 0xFFFF);
  if (Second(args) == 1) target += current;
  if (target < 1) target = count;
  if (target > count) target = 1;
  if (Recording(mode) && undoData) {
    if (auto* d = static_cast<uint16_t*>(UndoBufAlloc(pres, 2))) {
      *d = static_cast<uint16_t>(current);
      *undoData = d;
    }
  }
  PageSetCurrent(pres, GPageListNth(pres->shownList, target));
  if (InSorter(pres)) {
    g_sorter.deselectAll(pres);
    g_sorter.select(pres, target, 1);
  }
  return 1;
}

int PageGoUndo(PresInst* pres, int, void* undoData) {
  auto* d = static_cast<uint16_t*>(undoData);
  GPage* page = pres && d ? GPageListNth(pres->shownList, *d) : nullptr;
  if (page == nullptr) return 0;
  PageSetCurrent(pres, page);
  if (InSorter(pres)) {
    g_sorter.deselectAll(pres);
    g_sorter.select(pres, *d, 1);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// 1289 new page.

int PageNewDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  if (undoData) *undoData = nullptr;
  if (pres == nullptr || pres->shownList == nullptr) return 0;
  // The page number and the sorter's scroll position are read before the insertion, as undo has to
  // return to both.
  const int current = CurrentNumber(pres);
  const int top = InSorter(pres) ? g_sorter.getTop(pres) : 0;
  char name[GPAGE_NAME_SIZE] = "";
  if (args.object) std::snprintf(name, sizeof name, "%s", static_cast<const char*>(args.object));
  if (name[0] == 0) PageMakeName(pres, pres->shownList, name);
  GPage* page = GPageCreate(pres, name);
  if (page == nullptr) {
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return 0;
  }
  // Until this succeeds the page belongs to this function and has to be deleted on failure.
  // Afterwards the list owns it.
  if (!GPageListInsert(pres->shownList, current + 1, page)) {
    GPageDelete(page);
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return 0;
  }
  PageAssignLayout(pres, page, static_cast<int>(Second(args) & 0xFFFF));
  if (Recording(mode) && undoData) {
    if (auto* d = static_cast<uint16_t*>(UndoBufAlloc(pres, 4))) {
      d[0] = static_cast<uint16_t>(current);
      d[1] = static_cast<uint16_t>(top);
      *undoData = d;
    }
  }
  PageSetCurrent(pres, page);
  if (InSorter(pres)) {
    g_sorter.relayout(pres);
    g_sorter.deselectAll(pres);
    g_sorter.select(pres, current + 1, 1);
    g_sorter.scrollToCurrent(pres);
  }
  return 1;
}

int PageNewUndo(PresInst* pres, int, void* undoData) {
  auto* d = static_cast<uint16_t*>(undoData);
  if (pres == nullptr || d == nullptr) return 0;
  GPage* before = GPageListNth(pres->shownList, d[0]);
  // The new page sits at d[0] + 1. The view moves to the page before it first, so that the page
  // being deleted is not on display. With d[0] = 0 there is no such page, and the first remaining
  // one is shown after the removal.
  if (before) PageSetCurrent(pres, before);
  PageRemoveFromList(pres, pres->shownList, d[0] + 1);
  if (before == nullptr) PageSetCurrent(pres, GPageListNth(pres->shownList, 1));
  if (InSorter(pres)) {
    g_sorter.relayout(pres);
    g_sorter.deselectAll(pres);
    g_sorter.select(pres, d[0], 1);
    g_sorter.setTop(pres, d[1]);
  }
  PresShowPageStatus(pres);
  return 1;
}

// ---------------------------------------------------------------------------
// 1290 remove pages.

int PageRemoveDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  if (undoData) *undoData = nullptr;
  if (pres == nullptr || pres->shownList == nullptr) return 0;
  GPageList* list = pres->shownList;
  const int count = GPageListCount(list);
  std::vector<uint16_t> numbers;
  // A second argument of 1 means the sorter's selection; otherwise the first argument is a single
  // page number, and one out of range removes nothing.
  if (Second(args) == 1) {
    numbers.resize(static_cast<size_t>(count));
    numbers.resize(static_cast<size_t>(PageSorterSelection(pres, numbers.data(), count)));
  } else {
    const int n = static_cast<int>(First(args) & 0xFFFF);
    if (n >= 1 && n <= count) numbers.push_back(static_cast<uint16_t>(n));
  }
  if (numbers.empty()) return 0;
  bool referenced = false;
  // Asked before anything is changed, so that Cancel leaves the presentation as it was.
  for (uint16_t n : numbers) referenced = referenced || PageMasterReferenced(pres, GPageListNth(list, n), 0);
  if (referenced) {
    char caption[80] = "", text[256] = "";
    LoadResStringCopy(APP_STRING_LIST, kDeletePageCaption, sizeof caption - 1, caption);
    LoadResStringCopy(APP_STRING_LIST, kReferencedText, sizeof text - 1, text);
    if (MessageBox(App().frame, text, caption, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return 0;
  }
  // A list must keep at least one page.
  if (static_cast<int>(numbers.size()) >= count) {
    ErrPush(ERR_ERROR, ERR_PAGE_REMOVE_ALL);
    return 0;
  }
  // Done while the links are intact. The removal cuts them, and GPageChainHasMaster would then no
  // longer find the pages that showed a removed master.
  for (uint16_t n : numbers) {
    GPage* gone = GPageListNth(list, n);
    ForEachPage(pres, [&](GPage* p) {
      if (GPageChainHasMaster(p, gone)) PageBmpDrop(p);
    });
  }
  const int previous = CurrentNumber(pres);
  int next = previous;
  // One pass is enough because the numbers ascend. With 6 pages, page 3 current and 3 and 4 going,
  // next becomes 4, then 5.
  for (uint16_t n : numbers)
    if (n == next) ++next;
  if (next > count) {
    // No page after the current one stays, so the first one that does is taken. With 4 pages, 1, 3
    // and 4 going and 3 current, next reaches 5, starts again at 1 and ends at 2.
    next = 1;
    while (std::find(numbers.begin(), numbers.end(), next) != numbers.end()) ++next;
  }
  if (next != previous) PageSetCurrent(pres, GPageListNth(list, next));
  // Kept as a pointer because the removal may change the page's number.
  GPage* stays = GPageListNth(list, next);
  RemovedPagesRecord* r =
      PageRemoveMany(pres, mode, list, static_cast<int>(numbers.size()), numbers.data(), previous);
  if (undoData) *undoData = r;
  if (pres->currentPage == nullptr || pres->currentPage != stays) PageSetCurrent(pres, stays);
  PresShowPageStatus(pres);
  if (InSorter(pres)) {
    g_sorter.deselectAll(pres);
    g_sorter.select(pres, CurrentNumber(pres), 1);
    g_sorter.relayout(pres);
  }
  return 1;
}

int PageRemoveUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<RemovedPagesRecord*>(undoData);
  if (pres == nullptr || r == nullptr) return 0;
  const int ok = PageRestoreMany(pres, mode, r);
  // The record says which list the pages came from, which need not be the one now shown. The view
  // changes only when it is.
  GPageList* list = r->fromMasters ? pres->masters : pres->pages;
  if (GPage* previous = GPageListNth(list, r->previous)) {
    list->current = previous;
    if (list == pres->shownList) PageSetCurrent(pres, previous);
  }
  if (InSorter(pres)) {
    g_sorter.deselectAll(pres);
    for (int i = 0; i < r->count; ++i) g_sorter.select(pres, r->numbers[i], 1);
    g_sorter.relayout(pres);
  }
  PresShowPageStatus(pres);
  return ok;
}

void PageRemoveFree(PresInst* pres, void* undoData) { PageRemovedFree(pres, static_cast<RemovedPagesRecord*>(undoData)); }

// ---------------------------------------------------------------------------
// 1283 layout and 1313 unlink: both keep each target page as it was.

namespace {

struct SavedPagesRecord {
  uint16_t previous;  // the current page's number
  uint16_t count;
  GPageList* saved;   // one saved page per target, in the order of `numbers`
  uint16_t numbers[1];  // count page numbers, then count layout numbers
};

// Copies every target page or none: when one copy fails, the list and the record are freed and
// null is returned. The numbers refer to the list shown at the time, and a layout number of 0 here
// means none.
SavedPagesRecord* SavePages(PresInst* pres, const uint16_t* numbers, int count) {
  const size_t size = offsetof(SavedPagesRecord, numbers) + sizeof(uint16_t) * 2 * static_cast<size_t>(count);
  if (size >= 65000) return nullptr;
  auto* r = static_cast<SavedPagesRecord*>(UndoBufAlloc(pres, static_cast<uint16_t>(size)));
  if (r == nullptr) return nullptr;
  r->saved = UndoListPush(pres);
  if (r->saved == nullptr) {
    UndoBufFree(pres, r);
    return nullptr;
  }
  r->previous = static_cast<uint16_t>(CurrentNumber(pres));
  r->count = static_cast<uint16_t>(count);
  for (int i = 0; i < count; ++i) {
    GPage* page = GPageListNth(pres->shownList, numbers[i]);
    r->numbers[i] = numbers[i];
    r->numbers[count + i] = static_cast<uint16_t>(PageLayoutNumber(pres, page));
    if (page == nullptr || PageSnapshot(pres, r->saved, page) == nullptr) {
      FreeUndoGPLST(pres, r->saved);
      UndoBufFree(pres, r);
      ErrPush(ERR_ERROR, ERR_NOMEMORY);
      return nullptr;
    }
  }
  return r;
}

void FreeSavedPages(PresInst* pres, void* undoData) {
  auto* r = static_cast<SavedPagesRecord*>(undoData);
  if (r == nullptr) return;
  if (r->saved) FreeUndoGPLST(pres, r->saved);
  UndoBufFree(pres, r);
}

}  // namespace

int PageLayoutDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  if (undoData) *undoData = nullptr;
  auto* a = static_cast<const LayoutAssignArgs*>(args.object);
  if (pres == nullptr || a == nullptr || a->count == 0) return 0;
  SavedPagesRecord* r = nullptr;
  if (Recording(mode)) {
    r = SavePages(pres, a->numbers, a->count);
    if (r == nullptr) return 0;  // the copies could not be made: nothing is assigned
  }
  int assigned = 0, refused = 0;
  for (int i = 0; i < a->count; ++i) {
    GPage* page = GPageListNth(pres->shownList, a->numbers[i]);
    // Pages that already have the layout are passed over and count as neither assigned nor
    // refused. A command that finds nothing to change still succeeds.
    if (page == nullptr || PageLayoutNumber(pres, page) == a->layout) continue;
    if (PageAssignLayout(pres, page, a->layout)) {
      ++assigned;
      PageBmpDrop(page);
    } else {
      ++refused;
    }
  }
  if (pres->currentPage) TBlkBringUpToDate(pres->currentPage);
  StatusShowSelection(pres);
  PresShowPageStatus(pres);
  // Fails only when every page that needed the layout refused it. If some took it, the command
  // stands and keeps its undo data.
  if (assigned == 0 && refused > 0) {
    FreeSavedPages(pres, r);
    return 0;
  }
  if (undoData) *undoData = r;
  return 1;
}

int PageLayoutUndo(PresInst* pres, int, void* undoData) {
  auto* r = static_cast<SavedPagesRecord*>(undoData);
  if (pres == nullptr || r == nullptr) return 0;
  GPage* previous = GPageListNth(pres->shownList, r->previous);
  for (int i = 0; i < r->count; ++i) {
    GPage* page = GPageListNth(pres->shownList, r->numbers[i]);
    GPage* saved = GPageListNth(r->saved, i + 1);
    if (page == nullptr || saved == nullptr) continue;
    // A page that still has its old layout number was skipped or refused, so its objects need no
    // replacing.
    if (PageLayoutNumber(pres, page) == r->numbers[r->count + i]) continue;
    PageRestoreFrom(pres, page, saved, r->numbers[r->count + i]);
    TBlkMarkDependents(page);
  }
  if (previous) PageSetCurrent(pres, previous);
  if (InSorter(pres)) g_sorter.relayout(pres);
  return 1;
}

void PageLayoutFree(PresInst* pres, void* undoData) { FreeSavedPages(pres, undoData); }

int PageUnlinkDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  if (undoData) *undoData = nullptr;
  auto* a = static_cast<const UnlinkArgs*>(args.object);
  if (pres == nullptr || a == nullptr) return 0;
  GPageList* list = a->list ? a->list : pres->shownList;
  // Undo looks the page numbers up in the shown list, so the command accepts no other.
  if (list != pres->shownList) return 0;
  SavedPagesRecord* r = nullptr;
  if (Recording(mode) && a->count > 0) r = SavePages(pres, a->numbers, a->count);
  for (int i = 0; i < a->count; ++i) {
    GPage* page = GPageListNth(list, a->numbers[i]);
    if (page == nullptr || page->master == nullptr) continue;
    // Remembered because PageAssignLayout clears the link, while PageCopyMasterObjects still needs
    // the chain. The text blocks are dropped first, and the page is synchronised only once the
    // master's objects have been copied in.
    GPage* master = page->master;
    TBlkDropTextBlocks(page, 0);
    PageAssignLayout(pres, page, 0);
    PageCopyMasterObjects(page, master);
    TBlkSyncPage(page, 0);
    TBlkMarkDependents(page);
    PageBmpDrop(page);
  }
  if (pres->currentPage) TBlkBringUpToDate(pres->currentPage);
  if (pres->hwndPres) TlmUpdateOwner(pres->hwndPres);
  if (undoData) *undoData = r;
  return 1;
}

int PageUnlinkUndo(PresInst* pres, int, void* undoData) {
  auto* r = static_cast<SavedPagesRecord*>(undoData);
  if (pres == nullptr || r == nullptr) return 0;
  for (int i = 0; i < r->count; ++i) {
    GPage* page = GPageListNth(pres->shownList, r->numbers[i]);
    GPage* saved = GPageListNth(r->saved, i + 1);
    if (page && saved) PageRestoreFrom(pres, page, saved, r->numbers[r->count + i]);
  }
  // Runs after all pages are restored, since one target may be the layout of another.
  PageResolveMasters(pres, 1, 0);
  if (GPage* previous = GPageListNth(pres->shownList, r->previous)) PageSetCurrent(pres, previous);
  PresInvalidatePage(pres);
  return 1;
}

void PageUnlinkFree(PresInst* pres, void* undoData) { FreeSavedPages(pres, undoData); }

// ---------------------------------------------------------------------------
// 250 background.

namespace {

int BackgroundPages(PresInst* pres) { return GPageListCount(pres->pages) + GPageListCount(pres->masters); }

// `saved` holds three values per page in ForEachPage order. The pages must be the same, in the
// same order, as when PageBackgroundDo filled it.
void PutBackgrounds(PresInst* pres, const uint32_t* saved) {
  int k = 0;
  ForEachPage(pres, [&](GPage* p) {
    PageSetBackground(p, saved[k], saved[k + 1], saved[k + 2]);
    PageBmpDrop(p);
    k += 3;
  });
  PresInvalidatePage(pres);
}

}  // namespace

int PageBackgroundDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  if (undoData) *undoData = nullptr;
  if (pres == nullptr) return 0;
  const int n = BackgroundPages(pres);
  const size_t size = sizeof(uint32_t) * 3 * static_cast<size_t>(n);
  // Each page takes 12 bytes, so up to 5416 pages (64992 bytes) fit below the limit. Without this
  // copy the dialog is not opened, because a cancelled preview could not be taken back.
  auto* saved = size < 65000 ? static_cast<uint32_t*>(UndoBufAlloc(pres, static_cast<uint16_t>(size))) : nullptr;
  if (saved == nullptr) return 0;
  int k = 0;
  ForEachPage(pres, [&](GPage* p) {
    saved[k++] = p->colour1;
    saved[k++] = p->colour2;
    saved[k++] = p->pattern;
  });
  PageBackgroundResult result{};
  const int ok = PageBackgroundDialog(pres, &result);
  if (!ok) {
    // The dialog may already have applied colours as a preview. Cancelling puts the old ones back
    // only in that case, which spares rendering the page images again for nothing.
    if (result.previewed) PutBackgrounds(pres, saved);
    UndoBufFree(pres, saved);
    return 0;
  }
  if (Recording(mode) && undoData)
    *undoData = saved;
  else
    UndoBufFree(pres, saved);
  return 1;
}

int PageBackgroundUndo(PresInst* pres, int, void* undoData) {
  if (pres == nullptr || undoData == nullptr) return 0;
  PutBackgrounds(pres, static_cast<const uint32_t*>(undoData));
  return 1;
}

// ---------------------------------------------------------------------------
// The Page menu.

void PageCmdMenu(PresInst* pres, uint16_t command) {
  if (pres == nullptr) return;
  switch (command) {
    case 241:
      // A new page goes in after one current page, so a selection of several gives no clear place
      // for it.
      if (InSorter(pres) && g_sorter.selectedCount(pres) > 1) {
        ErrPush(ERR_ERROR, ERR_PAGE_NEW_ONE);
        return;
      }
      PageNewDialog(pres);
      return;
    case 242:
      if (InPageView(pres)) {
        const int n = CurrentNumber(pres);
        // The last argument tells PageRemoveDo how to read the rest: 0 for the page number given
        // in the first two words, 1 for the sorter's selection.
        CmdExecute(pres, CMD_PAGE_REMOVE, static_cast<uint16_t>(n >> 16), static_cast<uint16_t>(n), 0, 0);
      } else if (InSorter(pres)) {
        CmdExecute(pres, CMD_PAGE_REMOVE, 0, 0, 0, 1);
      }
      return;
    case 243: PageDuplicateCmd(pres); return;
    case 244: PageLayoutDialog(pres); return;
    case 245: PageCmdUnlinkLayout(pres); return;
    case 250: CmdExecute(pres, CMD_PAGE_BACKGROUND, 0, 0, 0, 0); return;
    default: return;
  }
}

void PageCmdInstall() {
  // Commands whose undo data holds a list of pages register a function to free it. The data of the
  // others is a single block with nothing hanging from it.
  CmdSeamRegister(CMD_PAGE_GOTO, PageGoDo, PageGoUndo, nullptr);
  CmdSeamRegister(CMD_PAGE_NEW, PageNewDo, PageNewUndo, nullptr);
  CmdSeamRegister(CMD_PAGE_REMOVE, PageRemoveDo, PageRemoveUndo, PageRemoveFree);
  CmdSeamRegister(CMD_PAGE_LAYOUT, PageLayoutDo, PageLayoutUndo, PageLayoutFree);
  CmdSeamRegister(CMD_PAGE_UNLINK, PageUnlinkDo, PageUnlinkUndo, PageUnlinkFree);
  CmdSeamRegister(CMD_PAGE_BACKGROUND, PageBackgroundDo, PageBackgroundUndo, nullptr);
}

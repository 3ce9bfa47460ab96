// Page Duplicate and the rescaling of pages between page frames.
#include "pres/pageops.h"

#include <cstring>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/utils.h"
#include "files/iofile.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"
#include "pres/pagecmd.h"
#include "pres/ttextblk.h"

namespace {

// DuplicatedPagesRecord: the current page's position, n, the sorter's first
// visible thumbnail, then the n source positions.
struct DuplicatedPages {
  uint16_t previous;
  uint16_t count;
  uint16_t top;
  // The record runs on past the struct: three 16-bit fields, then n numbers, 2 * (n + 3) bytes in
  // all, so four pages take 14.
  uint16_t numbers[1];
};

bool InSorter(const PresInst* pres) { return pres->viewMode == PRES_VIEW_SORTER; }

// Serves both undo and the rollback of a failed duplicate. If the copy was the current page, no
// page is current afterwards and the caller has to set one.
void RemoveDuplicate(PresInst* pres, GPage* page) {
  if (page == nullptr) return;
  // This test needs page->list, so it comes before the page is unlinked.
  if (page->list == pres->masters) TBlkForgetPage(page);
  if (pres->currentPage == page) {
    if (pres->currentContext) OogsDetachWindow(pres->currentContext);
    pres->currentPage = nullptr;
    pres->currentContext = nullptr;
  }
  GPageListUnlink(page);
  GPageDelete(page);
}

}  // namespace

// Collects the positions to duplicate, the current page in page view or the selection in the
// sorter, and runs them as a command. In other views it does nothing.
void PageDuplicateCmd(PresInst* pres) {
  if (pres == nullptr) return;
  std::vector<uint16_t> numbers;
  if (pres->viewMode == PRES_VIEW_PAGE) {
    if (const int n = GPageListIndexOf(pres->shownList, pres->currentPage)) numbers.push_back(static_cast<uint16_t>(n));
  } else if (InSorter(pres)) {
    // The buffer is first sized for the whole list, since all pages may be selected, then cut to
    // the count returned.
    numbers.resize(static_cast<size_t>(GPageListCount(pres->shownList)));
    numbers.resize(static_cast<size_t>(PageSorterSelection(pres, numbers.data(), static_cast<int>(numbers.size()))));
    if (numbers.empty()) {
      ErrPush(ERR_ERROR, ERR_DUPLICATE_NONE);
      return;
    }
  } else {
    return;
  }
  if (numbers.empty()) return;
  // The arguments point into the local vector, which is enough because PageDuplicateDo copies the
  // numbers into its own record.
  DuplicateArgs a{static_cast<uint16_t>(numbers.size()), numbers.data()};
  CmdArgs args;
  args.object = &a;
  CmdExecuteWith(pres, CMD_PAGE_DUPLICATE, args);
  if (pres->viewMode == PRES_VIEW_PAGE) PresInvalidatePage(pres);
}

int PageDuplicateDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  if (undoData) *undoData = nullptr;
  auto* a = static_cast<const DuplicateArgs*>(args.object);
  if (pres == nullptr || a == nullptr || a->count == 0 || pres->shownList == nullptr) return 0;
  const int n = a->count;
  // Keeps the record's byte size within 16 bits: 2 * (30000 + 3) is 60006.
  if (n > 30000) return 0;
  auto* r = static_cast<DuplicatedPages*>(UndoBufAlloc(pres, static_cast<uint16_t>(2 * (n + 3))));
  if (r == nullptr) return 0;
  r->count = static_cast<uint16_t>(n);
  r->previous = static_cast<uint16_t>(GPageListIndexOf(pres->shownList, pres->currentPage));
  std::memcpy(r->numbers, a->numbers, sizeof(uint16_t) * static_cast<size_t>(n));
  GPageList* list = pres->shownList;
  // Copies already inserted push the later sources down by one each, hence the + i, which relies
  // on ascending numbers. For 2 and 5, the first copy goes to 3, the second source is then at 6
  // and its copy goes to 7.
  for (int i = 0; i < n; ++i) {
    GPage* source = GPageListNth(list, a->numbers[i] + i);
    GPage* copy = source ? GPageCopy(pres, source, 1) : nullptr;
    // The copy's name clashes with its source's: it takes the source's stem and the first free number.
    if (copy) PageMakeUniqueName(pres, list, copy->name);
    if (copy == nullptr || !GPageListInsert(list, a->numbers[i] + i + 1, copy)) {
      // A copy that could not be inserted is in no list and is deleted directly. Those inserted
      // earlier are removed last to first, so that the positions of the remaining ones still hold.
      if (copy) GPageDelete(copy);
      // What was made so far goes again: a failed duplicate changes nothing.
      for (int k = i - 1; k >= 0; --k) RemoveDuplicate(pres, GPageListNth(list, a->numbers[k] + k + 1));
      if (pres->currentPage == nullptr) PageSetCurrent(pres, GPageListNth(list, r->previous));
      ErrPush(ERR_ERROR, ERR_NOMEMORY);
      UndoBufFree(pres, r);
      return 0;
    }
    PageBmpCopy(pres, copy, source);
  }
  PageSetCurrent(pres, GPageListNth(list, a->numbers[0] + 1));
  if (InSorter(pres)) {
    // The scroll position is noted before relayout and scrolling can change it, so that undo can
    // return to it.
    r->top = static_cast<uint16_t>(PageSorter().getTop(pres));
    PageSorter().deselectAll(pres);
    PageSorter().relayout(pres);
    PageSorter().scrollToCurrent(pres);
    for (int i = 0; i < n; ++i) PageSorter().select(pres, a->numbers[i] + i + 1, 1);
  }
  // With bit 0 of mode set the record passes to the caller for undo; otherwise it is freed here.
  if ((mode & 1) && undoData)
    *undoData = r;
  else
    UndoBufFree(pres, r);
  return 1;
}

int PageDuplicateUndo(PresInst* pres, int, void* undoData) {
  auto* r = static_cast<DuplicatedPages*>(undoData);
  if (pres == nullptr || r == nullptr) return 0;
  GPageList* list = pres->shownList;
  int found = 0;
  // Going upwards, the earlier copies are already gone, so a copy stands right after its source's
  // original position: for 2 and 5, page 3 goes first, and the copy that was at 7 is then at 6.
  for (int i = 0; i < r->count; ++i) {
    GPage* dup = GPageListNth(list, r->numbers[i] + 1);
    if (dup == nullptr) continue;
    RemoveDuplicate(pres, dup);
    ++found;
  }
  if (GPage* previous = GPageListNth(list, r->previous)) PageSetCurrent(pres, previous);
  else PageSetCurrent(pres, GPageListNth(list, 1));
  if (InSorter(pres)) {
    PageSorter().setTop(pres, r->top);
    PageSorter().relayout(pres);
    for (int i = 0; i < r->count; ++i)
      if (!PageSorter().isSelected(pres, r->numbers[i])) PageSorter().select(pres, r->numbers[i], 1);
  } else {
    PresInvalidatePage(pres);
  }
  PresShowPageStatus(pres);
  return found == r->count;
}

// ---------------------------------------------------------------------------
// Rescaling.

void PageRescaleSetup(RescaleRecord* r, const RECT* oldFrame, const RECT* newFrame, RECT* fitted) {
  if (r == nullptr || oldFrame == nullptr || newFrame == nullptr) return;
  RECT fit{};
  RectFitAspect(oldFrame, newFrame, &fit);
  r->oldLeft = oldFrame->left;
  r->oldBottom = oldFrame->bottom;
  r->oldRight = oldFrame->right;
  r->oldTop = oldFrame->top;
  // Scaling holds the old bottom left corner still, so the new size is measured from there and the
  // shift is kept apart. An old frame from 0,0 to 1000,800 fitted to 100,50 to 600,450 gives
  // newRight 500, newTop 400, dx 100 and dy 50.
  r->newRight = static_cast<int16_t>(oldFrame->left + (fit.right - fit.left));
  r->newTop = static_cast<int16_t>(oldFrame->bottom + (fit.top - fit.bottom));
  r->dx = static_cast<int16_t>(fit.left - oldFrame->left);
  r->dy = static_cast<int16_t>(fit.bottom - oldFrame->bottom);
  r->flags = 0;
  if (r->dx != 0 || r->dy != 0) r->flags |= RESCALE_MOVE;
  if (r->newRight != r->oldRight || r->newTop != r->oldTop) r->flags |= RESCALE_SCALE;
  if (fitted) *fitted = fit;
}

namespace {

// Maps v in proportion from the old span to the new one, rounds, then shifts: 251 with anchor 0,
// ends 1000 and 500 and shift 100 becomes 125.5, 126 and then 226. A zero span cannot be divided
// by, so v is then not scaled.
int16_t MapAxis(int v, int anchor, int oldEnd, int newEnd, int shift) {
  const int span = oldEnd - anchor;
  const double mapped = span != 0 ? anchor + static_cast<double>(v - anchor) * (newEnd - anchor) / span : v;
  return static_cast<int16_t>(mapped + (mapped < 0 ? -0.5 : 0.5) + shift);
}

// The block frames of the page move with the objects, so that fillers fit the frames they will have.
void RescaleFrames(GPage* page, const RescaleRecord* r) {
  for (BlockEntry* t : {TBlkTextTable(page), TBlkGraphicTable(page)}) {
    if (t == nullptr) continue;
    const int count = t == TBlkTextTable(page) ? page->textCount : page->graphicCount;
    for (int i = 1; i <= count; ++i) {
      RECT& f = t[i].frame;
      const int sx = (r->flags & RESCALE_MOVE) ? r->dx : 0, sy = (r->flags & RESCALE_MOVE) ? r->dy : 0;
      const bool scale = (r->flags & RESCALE_SCALE) != 0;
      f.left = scale ? MapAxis(f.left, r->oldLeft, r->oldRight, r->newRight, sx) : static_cast<int16_t>(f.left + sx);
      f.right = scale ? MapAxis(f.right, r->oldLeft, r->oldRight, r->newRight, sx) : static_cast<int16_t>(f.right + sx);
      // The y axis runs up, so both the top and the bottom edge are scaled from the old bottom.
      f.top = scale ? MapAxis(f.top, r->oldBottom, r->oldTop, r->newTop, sy) : static_cast<int16_t>(f.top + sy);
      f.bottom = scale ? MapAxis(f.bottom, r->oldBottom, r->oldTop, r->newTop, sy) : static_cast<int16_t>(f.bottom + sy);
    }
  }
}

}  // namespace

void PageRescaleObjects(GPage* page, const RescaleRecord* r) {
  if (page == nullptr || r == nullptr || page->context == nullptr) return;
  GPageLock(page);
  RescaleFrames(page, r);
  for (OogsObject* o = OogsLastObject(page->context); o;) {
    // The next object is fetched before this one is changed, so the walk does not depend on its
    // later state.
    OogsObject* front = OogsStepObject(o, 1);
    if (o != page->background) {
      // Scaling comes before moving because its reference points are in old coordinates, which
      // suit the object only until it is moved.
      if (r->flags & RESCALE_SCALE)
        OogsScaleObject(o, POINT{r->oldLeft, r->oldBottom}, POINT{r->oldRight, r->oldTop},
                        POINT{r->newRight, r->newTop}, 0);
      if (r->flags & RESCALE_MOVE) OogsMoveObject(o, r->dx, r->dy);
      GPageObjectsMoved(page, o, 0, static_cast<int16_t>(r->flags));
    }
    o = front;
  }
  GPageUnlock(page);
  // The stored page image shows the old positions, so it is dropped.
  PageBmpDrop(page);
}

void PageRescale(GPage* page, const RECT* oldFrame, const RECT* newFrame, RECT* fitted) {
  RescaleRecord r{};
  PageRescaleSetup(&r, oldFrame, newFrame, fitted);
  if (r.flags) PageRescaleObjects(page, &r);
}

// The pages share one record, worked out once; fitted is filled in even when no page needs
// rescaling.
void PageRescaleAll(GPageList* list, const RECT* oldFrame, const RECT* newFrame, RECT* fitted) {
  RescaleRecord r{};
  PageRescaleSetup(&r, oldFrame, newFrame, fitted);
  if (r.flags == 0) return;
  const int n = GPageListCount(list);
  for (int i = 1; i <= n; ++i) PageRescaleObjects(GPageListNth(list, i), &r);
}

int16_t PathSplitParts(const char* path, char* directory, char* base, char* extension) {
  if (path == nullptr) return 0;
  char dir[256] = "", name[256] = "";
  IOSplitPath(path, dir, name);
  if (directory) std::strcpy(directory, dir);
  // With neither part wanted, the extension is not examined and the result is 0.
  if (base == nullptr && extension == nullptr) return 0;
  char b[256] = "", e[256] = "";
  const int r = IOSplitExt(name, b, e);
  if (base) std::strcpy(base, b);
  if (extension) std::strcpy(extension, e);
  return static_cast<int16_t>(r);
}

void PageOpsInstall() { CmdSeamRegister(CMD_PAGE_DUPLICATE, PageDuplicateDo, PageDuplicateUndo, nullptr); }

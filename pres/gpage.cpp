// Pages, their backgrounds and their objects, and the circular page lists.
#include "pres/gpage.h"
#include "pres/pagebmp.h"

#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "app/loadres.h"
#include "app/tavapp.h"
#include "chart/model/chpres.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "pres/objprop.h"
#include "pres/outdev.h"
#include "pres/ttextblk.h"
#include "links/tlm_pres.h"
#include "pres/metaobj.h"

namespace {

constexpr uint16_t kPageHeapSize = 1024;
constexpr uint16_t kPageHeapIncrement = 512;
constexpr uint16_t kPageHeapFlags = 1;
constexpr uint8_t kEdgeWidthThin = 255;
constexpr uint8_t kEdgeStyleNone = 8;  // the edge of a background draws nothing
constexpr uint8_t kAttrVisible = 0x01;

ListNode* Head(GPageList* list) { return reinterpret_cast<ListNode*>(list); }
ListNode* Node(GPage* page) { return reinterpret_cast<ListNode*>(page); }

// Letters a to z compare as capitals; nothing else is folded.
bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

void FreePageParts(GPage* page) {
  if (page->context) {
    // The page's heap goes below, and with it every block its objects hold.
    if (page->heap != nullptr && page->context->heap == page->heap)
      OogsReleaseContextObjects(page->context);
    else
      OogsClearContext(page->context);
    OogsDestroyContext(page->context);
    page->context = nullptr;
  }
  MMHeapHandle heap = page->heap;
  PresHeapFree(page);
  if (heap) MMHeapKill(heap);
}

}  // namespace

GPage* GPageCreate(PresInst* pres, const char* name) {
  if (pres == nullptr || pres->view == nullptr) return nullptr;
  char heapName[GPAGE_NAME_SIZE];
  StrCopyN(heapName, name ? name : "", GPAGE_NAME_SIZE - 1);
  MMHeapHandle heap = MMHeapCreate(heapName, kPageHeapSize, kPageHeapIncrement, kPageHeapFlags);
  if (heap == nullptr) return nullptr;
  auto* page = static_cast<GPage*>(PresHeapAllocZero(pres, 1, sizeof(GPage)));
  if (page == nullptr) {
    MMHeapKill(heap);
    return nullptr;
  }
  page->heap = heap;
  page->pres = pres;
  std::memcpy(page->name, heapName, sizeof page->name);
  page->colour1 = page->colour2 = GPAGE_DEFAULT_COLOUR;
  page->pattern = GPAGE_DEFAULT_PATTERN;
  page->context = OogsCreateContext(pres->view, heap);
  if (page->context == nullptr || !GPageSetMaster(page, nullptr)) {
    FreePageParts(page);
    return nullptr;
  }
  return page;
}

int GPageDelete(GPage* page) {
  if (page == nullptr) return 0;
  PresInst* pres = page->pres;
  PageBmpFree(page);
  TlmServPageRemoved(pres, page);
  TBlkForgetPage(page);
  if (pres && pres->currentPage == page) pres->currentPage = nullptr;
  if (pres && page->context && pres->currentContext == page->context) {
    OogsDetachWindow(page->context);
    pres->currentContext = nullptr;
  }
  if (page->graphicBlocks) PresHeapFree(page->graphicBlocks);
  if (page->textBlocks) PresHeapFree(page->textBlocks);
  page->graphicBlocks = page->textBlocks = nullptr;
  GPageDropPaintCache(page);
  FreePageParts(page);
  return 1;
}

int GPageLock(GPage*) { return 1; }
int GPageUnlock(GPage*) { return 0; }

namespace {

// The look of a page's own background: its two colours and pattern, no edge.
void OwnBackgroundStyle(const GPage* page, RectStyle* style) {
  style->line.color = static_cast<uint16_t>(page->colour1);
  style->line.width = kEdgeWidthThin;
  style->line.style = kEdgeStyleNone;
  style->fill.foreground = static_cast<uint16_t>(page->colour1);
  style->fill.background = static_cast<uint16_t>(page->colour2);
  style->fill.style = static_cast<uint8_t>(page->pattern & 0xFF);
}

void BorderFrameStyle(RectStyle* style) {
  style->base = ATTR_BASE_DEFAULT;
  style->line.color = 9;
  style->line.width = kEdgeWidthThin;
  style->line.style = 1;
  style->fill.foreground = 9;
  style->fill.background = 0;
  style->fill.style = 15;
}

}  // namespace

OogsObject* GPageMakeBackground(PresInst* pres, GPage* page) {
  if (pres == nullptr || page == nullptr || page->context == nullptr) return nullptr;
  const RECT box = pres->pageFrame;
  RectStyle style{};
  style.base = ATTR_BASE_DEFAULT;
  if (page->master) {
    // The page view paints the master into this box.
    style.line.width = kEdgeWidthThin;
    style.line.style = kEdgeStyleNone;
    OogsObject* backdrop = OogsClientBoxCreate(page->context, &box, &style);
    if (backdrop && !ObjPropSet(page, backdrop, PROP_MASTER_BOX, reinterpret_cast<uintptr_t>(page->master))) {
      OogsDeleteObject(backdrop);
      return nullptr;
    }
    return backdrop;
  }
  OwnBackgroundStyle(page, &style);
  OogsObject* paper = RectCreate(page->context, &box, &style);
  const int mode = pres->unitsGrid ? pres->unitsGrid->pageBorders : 3;
  if (paper == nullptr || (mode != 1 && mode != 2)) return paper;
  // The page-border frame: a group of the paper and, in front of it, a hollow
  // rectangle over the page-setup margins (mode 1) or the printer's usable area (2).
  RECT usable{};
  DevPageUsableRect(pres, &usable, mode == 2 ? 1 : 0);
  RectStyle frame{};
  BorderFrameStyle(&frame);
  OogsObject* border = RectCreate(page->context, &usable, &frame);
  OogsObject* group = border ? GroupCreate(page->context) : nullptr;
  if (group == nullptr) {
    if (border) OogsDeleteObject(border);
    OogsDeleteObject(paper);
    return nullptr;
  }
  GroupAddChild(group, paper);
  GroupAddChild(group, border);
  OogsMarkChanged(group, 1);
  return group;
}

int GPageSetMaster(GPage* page, GPage* master) {
  if (page == nullptr) return 0;
  page->master = master;
  if (page->background) {
    GPageRemoveObject(page, page->background);
    page->background = nullptr;
  }
  GPageDropPaintCache(page);
  page->background = GPageMakeBackground(page->pres, page);
  if (page->background == nullptr) return 0;
  // Shown, and never picked: a press on the bare page starts an area selection or a new object.
  OogsSetAttrByte(page->background,
                  static_cast<uint8_t>((OogsGetAttrByte(page->background) | kAttrVisible) & ~OA_PICKABLE));
  OogsObject* last = OogsLastObject(page->context);
  if (last && last != page->background) OogsReorder(page->background, last, 2);
  return 1;
}

void PageMasterImageOutput(GPage* page, uint16_t restore) {
  if (page == nullptr) return;
  // The first page of the chain without a master shows the background that all
  // of the chain paints; a damaged chain that loops stops after as many steps as
  // the presentation has pages.
  GPage* root = page;
  int steps = page->pres ? GPageListCount(page->pres->masters) + GPageListCount(page->pres->pages) : 0;
  while (root->master && root->master != root && steps-- > 0) root = root->master;
  if (root->master || root->background == nullptr) return;
  if (OogsGetType(root->background) == OOGS_GROUP) {
    // The page-border frame: the paper at the back, the border in front of it.
    // For output the border draws nothing; restored, both look as they were made.
    OogsObject* paper = GroupLastChild(root->background);
    for (OogsObject* m = GroupFirstChild(root->background); m; m = m->next) {
      RectStyle style{};
      if (OogsGetStyle(m, &style) == 0) continue;
      if (!restore) style.line.style = kEdgeStyleNone;
      else if (m == paper) OwnBackgroundStyle(root, &style);
      else BorderFrameStyle(&style);
      OogsSetStyle(m, &style);
    }
    return;
  }
  RectStyle style{};
  if (OogsGetStyle(root->background, &style) == 0) return;
  if (restore) {
    // Made again as the page's own background says, in place: the object stays,
    // so a caller walking the page's objects keeps its place.
    OwnBackgroundStyle(root, &style);
  } else {
    style.line.style = kEdgeStyleNone;
  }
  OogsSetStyle(root->background, &style);
}

void GPageRebuildMasterImages(PresInst* pres) {
  if (pres == nullptr) return;
  // Pages without a master are made again too: their background is the paper of
  // the present page shape, with the page-border frame of the present margins.
  for (GPageList* list : {pres->pages, pres->masters}) {
    const int n = GPageListCount(list);
    for (int i = 1; i <= n; ++i) {
      GPage* p = GPageListNth(list, i);
      GPageSetMaster(p, p->master);
    }
  }
}

void GPageBackgroundChanged(PresInst* pres) {
  if (pres == nullptr) return;
  PageBmpDropAll(pres);
  if (pres->currentPage) TBlkBringUpToDate(pres->currentPage);
  PresInvalidatePage(pres);
}

GPage* GPageCopy(PresInst* pres, GPage* source, int16_t linkFlag) {
  if (pres == nullptr || source == nullptr) return nullptr;
  GPage* page = GPageCreate(pres, source->name);
  if (page == nullptr) return nullptr;
  page->colour1 = source->colour1;
  page->colour2 = source->colour2;
  page->pattern = source->pattern;
  // The master of the same position in this presentation's master list.
  GPage* master = nullptr;
  if (source->master && source->pres) {
    const int pos = GPageListIndexOf(source->pres->masters, source->master);
    master = pos > 0 ? GPageListNth(pres->masters, pos) : nullptr;
  }
  GPageSetMaster(page, master);
  TBlkSyncPage(page, 0);
  if (!GPageCopyAllObjects(source, page, 0, 0, 0, linkFlag)) {
    GPageDelete(page);
    return nullptr;
  }
  return page;
}

int GPageCountSelected(GPage* page) { return page ? OogsCountSelected(page->context) : 0; }

namespace {
bool IsPlainGroup(OogsObject* o) { return OogsGetType(o) == OOGS_GROUP && !ObjPropHas(o, PROP_CHART); }
}  // namespace

void GPageRemoveObject(GPage* page, OogsObject* object) {
  if (page == nullptr || object == nullptr) return;
  if (IsPlainGroup(object)) {
    // The members go first, from the back-most, each out of the group.
    while (OogsObject* member = GroupLastChild(object)) {
      GroupRemoveChild(object, member);
      GPageRemoveObject(page, member);
    }
  }
  if (object == page->background) page->background = nullptr;
  GPageObjectRemoved(page->pres, page, object, 0);
  OogsDeleteObject(object);
}

void GPageObjectRemoved(PresInst*, GPage* page, OogsObject* object, int16_t deletion) {
  if (page == nullptr || object == nullptr) return;
  if (!deletion && ObjPropList(object) != nullptr) {
    if (ObjPropHas(object, PROP_GRAPHIC_PLACE)) TBlkMarkDependents(page);
    if (ObjPropHas(object, PROP_GRAPHIC_BLOCK)) TBlkGraphicObjectRemoved(page, object);
    if (ObjPropHas(object, PROP_MASTER_TEXT)) TBlkMarkDependents(page);
    if (ObjPropHas(object, PROP_TEXT_BLOCK)) TBlkTextObjectRemoved(page, object);
  }
  TBlkForgetObject(page, object);
  ObjPropRemoveAll(object);
}

void GPageRemoveObjects(GPage* page, OogsObject* which) {
  if (page == nullptr || page->context == nullptr) return;
  if (which != GPAGE_SELECTED && which != OogsSelectionRoot(page->context)) {
    GPageRemoveObject(page, which);
    return;
  }
  // Back to front; take the next one before the current one goes.
  for (OogsObject* o = OogsLastSelected(page->context); o;) {
    OogsObject* front = OogsStepSelected(o, 1);
    if (!ObjPropHas(o, PROP_PROMPT)) GPageRemoveObject(page, o);
    o = front;
  }
}

OogsObject* GPageCopyObjectRaw(GPage* source, GPage* target, OogsObject* object, int16_t withProperties) {
  if (source == nullptr || target == nullptr || object == nullptr) return nullptr;
  OogsObject* copy = nullptr;
  // A chart's copy is a chart of its own, which the chart code makes.
  if (ObjPropHas(object, PROP_CHART))
    return ChObjPage().copy ? ChObjPage().copy(target, object, withProperties) : nullptr;
  if (MfIsMetafile(object)) {
    // A metafile's copy has bits and a link of its own.
    copy = MfDuplicate(nullptr, target, object);
    if (copy == nullptr) return nullptr;
    if (withProperties) {
      int16_t tag = 0;
      uintptr_t value = 0;
      for (int16_t n = 1; ObjPropNth(object, n, &tag, &value); ++n)
        if (tag != PROP_METAFILE && !ObjPropSet(target, copy, tag, value)) {
          GPageRemoveObject(target, copy);
          return nullptr;
        }
    }
    return copy;
  }
  if (IsPlainGroup(object)) {
    copy = GroupCreate(target->context);
    if (copy == nullptr) return nullptr;
    // Each member from the back-most becomes the group's front-most child.
    for (OogsObject* m = GroupLastChild(object); m; m = GroupPrevChild(m)) {
      OogsObject* c = GPageCopyObjectRaw(source, target, m, withProperties);
      if (c == nullptr) {
        GPageRemoveObject(target, copy);
        return nullptr;
      }
      OogsUnlink(c);
      GroupAddChild(copy, c);
    }
  } else {
    copy = OogsCopyObject(target->context, object);
    if (copy == nullptr) return nullptr;
    OogsSetClientData(copy, 0);  // the property list stays with the original
  }
  if (withProperties) {
    int16_t tag = 0;
    uintptr_t value = 0;
    for (int16_t n = 1; ObjPropNth(object, n, &tag, &value); ++n)
      if (!ObjPropSet(target, copy, tag, value)) {
        GPageRemoveObject(target, copy);
        return nullptr;
      }
  }
  return copy;
}

OogsObject* GPageCopyObject(GPage* source, GPage* target, OogsObject* object) {
  OogsObject* copy = GPageCopyObjectRaw(source, target, object, 0);
  if (copy == nullptr) return nullptr;
  // The roles a copy keeps: placement blocks, graphic block numbers, master text blocks.
  if (ObjPropHas(object, PROP_GRAPHIC_PLACE)) copy = TBlkAdoptGraphicBlock(target, copy);
  if (copy && ObjPropHas(object, PROP_GRAPHIC_BLOCK)) TBlkSetGraphicNumber(target, object, copy);
  if (copy && ObjPropHas(object, PROP_MASTER_TEXT)) TBlkMarkMasterText(target, copy);
  return copy;
}

OogsObject* GPageCopyObjects(GPage* source, GPage* target, OogsObject* which) {
  if (source == nullptr || target == nullptr) return nullptr;
  if (which != GPAGE_SELECTED && which != OogsSelectionRoot(source->context))
    return GPageCopyObject(source, target, which);
  OogsObject* last = nullptr;
  for (OogsObject* o = OogsLastSelected(source->context); o; o = OogsStepSelected(o, 1))
    if (OogsObject* c = GPageCopyObject(source, target, o)) last = c;
  return last;
}

int GPageCopyAllObjects(GPage* source, GPage* target, int16_t onlySelected, int16_t selectCopies,
                        int16_t markCopies, int16_t linkFlag) {
  if (source == nullptr || target == nullptr) return 0;
  for (OogsObject* o = OogsFirstObject(source->context); o; o = OogsStepObject(o, 0)) {
    if (o == source->background) continue;
    if (onlySelected && !OogsIsSelected(o)) continue;
    OogsObject* copy = GPageCopyObject(source, target, o);
    if (copy == nullptr) return 0;
    if (ObjPropHas(o, PROP_TEXT_BLOCK)) {
      copy = TBlkAdoptCopy(target, o, copy, onlySelected ? 0 : 1);
      if (copy == nullptr) continue;  // a prompt: the target makes its own
    }
    // The copies keep the front-to-back order of the source.
    OogsObject* back = target->background;
    if (back && copy != back) OogsReorder(copy, back, 1);
    if (selectCopies) OogsSelect(copy);
    if (markCopies) OogsShowMarks(copy, 1);
  }
  if (target->pres && target->pres->hwndPres) {
    TlmSetOwnerActive(target->pres->hwndPres, linkFlag);
    if (linkFlag) TlmUpdateOwner(target->pres->hwndPres);
  }
  return 1;
}

namespace {

// What follows from a move, resize or change of one object: placeholder blocks
// refit their fillers or tell the pages that take them; groups pass it to their members.
void ObjectChanged(GPage* page, OogsObject* o, int16_t a, int16_t b) {
  if (ObjPropList(o) != nullptr) {
    if (ObjPropHas(o, PROP_GRAPHIC_PLACE)) TBlkGraphicMasterChanged(page, o);
    const auto g = static_cast<int16_t>(ObjPropGet(o, PROP_GRAPHIC_BLOCK));
    if (TBlkIsGraphicBlock(o))
      TBlkFitGraphic(page, o, g);
    else if (ObjPropHas(o, PROP_MASTER_TEXT))
      TBlkMasterTextChanged(page, o);
    if (page->master && !TBlkIsGraphicBlock(o) && ObjPropHas(o, PROP_TEXT_BLOCK)) {
      TBlkTextBlockChanged(page, o);
      return;
    }
    // A chart takes its new frame from the chart code and is laid out again.
    if (ObjPropHas(o, PROP_CHART)) {
      if (ChObjPage().syncFrame) ChObjPage().syncFrame(page, o, a, b);
      return;
    }
    if (ObjPropHas(o, PROP_METAFILE)) return;
  }
  if (IsPlainGroup(o))
    for (OogsObject* m = GroupLastChild(o); m;) {
      OogsObject* front = GroupPrevChild(m);
      ObjectChanged(page, m, a, b);
      m = front;
    }
}

}  // namespace

void GPageObjectsMoved(GPage* page, OogsObject* which, int16_t a, int16_t b) {
  if (page == nullptr || page->context == nullptr || which == nullptr) return;
  if (which != GPAGE_SELECTED && which != OogsSelectionRoot(page->context)) {
    ObjectChanged(page, which, a, b);
    return;
  }
  for (OogsObject* o = OogsLastSelected(page->context); o;) {
    OogsObject* front = OogsStepSelected(o, 1);
    ObjectChanged(page, o, a, b);
    o = front;
  }
}

void GPageInvalidateLayout(GPage* page) {
  if (page == nullptr) return;
  for (OogsObject* o = OogsFirstObject(page->context); o; o = OogsStepObject(o, 0)) {
    if (OogsGetType(o) != OOGS_TEXT) continue;
    OogsLong flags = 0;
    OogsGetAttr(o, 56, &flags);
    OogsSetAttr(o, 56, flags | 1);
  }
}

void GPageRebuildCharts(GPage* page, int16_t, int16_t) {
  if (page == nullptr) return;
  if (ChObjPage().rebuild && page->context)
    for (OogsObject* o = OogsFirstObject(page->context); o; o = OogsStepObject(o, 0))
      if (ObjPropHas(o, PROP_CHART)) ChObjPage().rebuild(page, o);
  if (page->pres && page->pres->currentPage == page)
    TBlkBringUpToDate(page);
  else
    TBlkSyncPage(page, 1);
}

int GPageChainHasMaster(const GPage* page, const GPage* target) {
  if (page == nullptr || target == nullptr) return 0;
  int steps = page->pres ? GPageListCount(page->pres->masters) + 1 : 1;
  for (const GPage* m = page->master; m && steps-- > 0; m = m->master)
    if (m == target) return 1;
  return 0;
}

namespace {
int16_t WalkFromBack(uint32_t data, GPage* page, OogsObject* last, GPageEnumProc callback, int16_t a, int16_t b) {
  for (OogsObject* o = last; o; o = OogsStepObject(o, 1)) {
    if (int16_t r = callback(data, page, o, a, b)) return r;
    if (IsPlainGroup(o))
      if (int16_t r = WalkFromBack(data, page, GroupLastChild(o), callback, a, b)) return r;
  }
  return 0;
}
}  // namespace

int16_t GPageEnumObjects(uint32_t data, GPage* page, GPageEnumProc callback, int16_t a, int16_t b) {
  if (page == nullptr || callback == nullptr) return 0;
  GPageLock(page);
  const int16_t r = WalkFromBack(data, page, OogsLastObject(page->context), callback, a, b);
  GPageUnlock(page);
  return r;
}

void GPageDropPaintCache(GPage* page) {
  if (page == nullptr || page->pres == nullptr) return;
  for (PaintCache* c : {&page->pres->backCache, &page->pres->frontCache}) {
    if (c->page != page) continue;
    if (c->bitmap) DeleteObject(c->bitmap);
    *c = PaintCache{};
  }
}

GPageList* GPageListCreate(PresInst* pres) {
  if (pres == nullptr) return nullptr;
  auto* list = static_cast<GPageList*>(PresHeapAllocZero(pres, 1, sizeof(GPageList)));
  if (list == nullptr) return nullptr;
  ListInit(Head(list));
  return list;
}

int GPageListInsert(GPageList* list, int n, GPage* page) {
  if (list == nullptr || page == nullptr) return 0;
  if (n < 1 || n > GPageListCount(list) + 1) return 0;
  if (!ListInsertAt(Head(list), Node(page), n)) return 0;
  page->list = list;
  return 1;
}

void GPageListFree(GPageList* list) {
  if (list == nullptr) return;
  while (GPage* p = reinterpret_cast<GPage*>(ListUnlinkAt(Head(list), 1))) {
    p->list = nullptr;
    GPageDelete(p);
  }
  PresHeapFree(list);
}

int GPageListCount(GPageList* list) { return list ? ListCount(Head(list)) : 0; }

GPage* GPageListNth(GPageList* list, int n) {
  if (list == nullptr || n < 1) return nullptr;
  return reinterpret_cast<GPage*>(ListNth(Head(list), n));
}

int GPageListIndexOf(GPageList* list, GPage* page) {
  if (list == nullptr || page == nullptr) return 0;
  return ListIndexOf(Head(list), Node(page));
}

void GPageListUnlink(GPage* page) {
  if (page == nullptr || page->list == nullptr) return;
  GPageList* list = page->list;
  const int n = GPageListIndexOf(list, page);
  if (n > 0) ListUnlinkAt(Head(list), n);
  if (list->current == page) list->current = nullptr;
  page->list = nullptr;
  page->next = page->prev = nullptr;
}

void GPageMakeCurrent(PresInst* pres, GPage* page) {
  if (pres == nullptr || page == nullptr) return;
  if (page->list) page->list->current = page;
  if (page->list != pres->shownList) return;
  if (pres->currentPage == page && pres->currentContext == page->context) return;
  if (pres->currentContext) {
    // The old page's layout shows all its graphic prompts again; the new page
    // hides those it fills.
    TBlkShowGraphicPrompts(pres->currentPage, 0, 1);
    OogsDetachWindow(pres->currentContext);
    GPageUnlock(pres->currentPage);
  }
  pres->currentPage = page;
  pres->currentContext = page->context;
  GPageLock(page);
  TBlkBringUpToDate(page);
  if (pres->hwndDraw && pres->currentContext) {
    OogsAttachWindow(pres->currentContext, pres->hwndDraw);
    // Another page replaces the whole picture, the backdrop round the page too.
    PresInvalidatePage(pres);
  }
  PresShowPageStatus(pres);
}

void GPageDefaultName(PresInst* pres, GPageList* list, char* out) {
  const bool masters = pres && list == pres->masters && list != nullptr;
  char stem[GPAGE_NAME_SIZE];
  LoadResStringCopy(APP_STRING_LIST, masters ? 19 : 18, sizeof stem - 1, stem);
  if (stem[0] == 0) std::snprintf(stem, sizeof stem, "%s", masters ? "Looksheet" : "Page");
  for (int n = 1;; ++n) {
    std::snprintf(out, GPAGE_NAME_SIZE, "%.68s %d", stem, n);
    if (!GPageNameUsed(list, out, nullptr)) return;
  }
}

bool GPageNameUsed(GPageList* list, const char* name, const GPage* except) {
  if (list == nullptr) return false;
  // One walk round the circle (not a walk from the head for every page).
  const GPage* head = reinterpret_cast<const GPage*>(list);
  for (const GPage* p = list->next; p != nullptr && p != head; p = p->next)
    if (p != except && SameName(p->name, name)) return true;
  return false;
}

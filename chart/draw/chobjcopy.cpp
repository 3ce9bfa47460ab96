// Copies of chart objects: the undo copier keeps a chart object as a chart of its
// own on the undo page and puts it back as one, since the object engine cannot
// copy a chart's group itself.
#include "app/cmd_seams.h"
#include "chart/draw/chobjpres.h"
#include "chart/model/chlink.h"
#include "chart/model/chpres.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"

namespace {

struct CopyModule {
  CmdSeamHooks previous{};
};
CopyModule& S() {
  static CopyModule s;
  return s;
}

ChartRecord* ChartOf(const void* o) {
  return o ? reinterpret_cast<ChartRecord*>(ObjPropGet(static_cast<const OogsObject*>(o), PROP_CHART)) : nullptr;
}

void* CopyForUndo(PresInst* pres, GPage* page, GPage* undoPage, void* object) {
  if (!ChartOf(object)) return S().previous.copyForUndo(pres, page, undoPage, object);
  return ChObjCopyChart(pres, undoPage, static_cast<OogsObject*>(object));
}

// A copy's chart goes with its object.
void DeleteCopy(GPage* undoPage, void* copy) { S().previous.deleteCopy(undoPage, copy); }

void* RestoreReplacing(PresInst* pres, GPage* page, void* copy, uint32_t flags, void* replaced) {
  if (!ChartOf(copy)) return S().previous.restoreReplacing(pres, page, copy, flags, replaced);
  OogsObject* back = ChObjCopyChart(pres, page, static_cast<OogsObject*>(copy));
  if (back == nullptr) return nullptr;
  auto* old = static_cast<OogsObject*>(replaced);
  if (old && old != page->background && old->context == page->context) {
    OogsReorder(back, old, 1);
    GPageRemoveObject(page, old);
  }
  return back;
}

void* RestoreCopy(PresInst* pres, GPage* page, void* copy, uint32_t flags) {
  return RestoreReplacing(pres, page, copy, flags, nullptr);
}

}  // namespace

OogsObject* ChObjCopyChart(PresInst* pres, GPage* target, OogsObject* source) {
  return ChObjCopyChartOn(pres, target, source, 1);
}

OogsObject* ChObjCopyChartOn(PresInst* pres, GPage* target, OogsObject* source, int withProperties) {
  ChartRecord* from = ChartOf(source);
  if (from == nullptr || target == nullptr) return nullptr;
  ChSyncFrame(from, 0);
  ChartRecord* copy = ChCopyChart(static_cast<ChartContext*>(pres->chartContext), from);
  if (copy == nullptr) return nullptr;
  ChSetFrameRect(copy, &from->frame);
  OogsObject* group = ChObjAttach(pres, target, copy, 0);
  if (group == nullptr) return nullptr;
  ChLinkCopyLinks(from, copy);  // like a metafile's copy, it has links of its own
  int16_t tag = 0;
  uintptr_t value = 0;
  for (int16_t n = 1; withProperties && ObjPropNth(source, n, &tag, &value); ++n) {
    if (tag == PROP_CHART) continue;
    if (!ObjPropSet(target, group, tag, value)) {
      GPageRemoveObject(target, group);  // the copy's chart goes with it
      return nullptr;
    }
  }
  return group;
}

void ChObjJoinCopies() {
  CmdSeamHooks hooks = CmdSeams();
  S().previous = hooks;
  hooks.copyForUndo = CopyForUndo;
  hooks.deleteCopy = DeleteCopy;
  hooks.restoreReplacing = RestoreReplacing;
  hooks.restoreCopy = RestoreCopy;
  CmdSeamInstall(&hooks);
  ChObjPage().copy = [](GPage* target, OogsObject* source, int withProperties) -> OogsObject* {
    return target && target->pres ? ChObjCopyChartOn(target->pres, target, source, withProperties) : nullptr;
  };
}

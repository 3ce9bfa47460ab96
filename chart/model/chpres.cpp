// A presentation's chart context: made with the presentation from its palette,
// drawing and font contexts, heap and window, and given its page frame and
// units per inch as the reference of chart scaling.
#include "chart/model/chpres.h"

#include "chart/model/chart.h"
#include "pres/pres.h"

namespace {
ChartContext* ContextOf(PresInst* pres) { return static_cast<ChartContext*>(pres->chartContext); }
}  // namespace

int ChObjCreateContext(PresInst* pres) {
  // The palette has no name until palettes are edited; the chart dialogs show none.
  pres->chartContext = ChCreateContext(pres->fontContext, pres->heaps.heaps[0], pres->pbc, pres->palColors, "",
                                       pres->hwndPres);
  ChObjUpdateContextFrame(pres);
  return pres->chartContext != nullptr;
}

void ChObjUpdateContextFrame(PresInst* pres) {
  ChartContext* c = ContextOf(pres);
  if (c == nullptr) return;
  ChContextSetNominalFrame(c, &pres->pageFrame);
  ChContextSetExtent(c, pres->pageScale);
}

void ChObjDestroyContext(PresInst* pres) {
  ChartContext* c = ContextOf(pres);
  if (c == nullptr) return;
  if (pres->defaultChart) ChDestroyChart(static_cast<ChartRecord*>(pres->defaultChart));
  pres->defaultChart = nullptr;
  ChDestroyContext(c);
  pres->chartContext = nullptr;
}

ChObjPageHooks& ChObjPage() {
  static ChObjPageHooks hooks;
  return hooks;
}

LRESULT ChObjPresMessage(PresInst* pres, UINT message, WPARAM wParam, LPARAM lParam) {
  return ChObjPage().presMessage ? ChObjPage().presMessage(pres, message, wParam, lParam) : 1;
}

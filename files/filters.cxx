// The filters' part of the join step.
#include "files/filters.h"

#include "app/cmd_seams.h"
#include <cstdio>

#include "app/err.h"
#include "chart/draw/chdoswrite.h"
#include "chart/draw/chobjpres.h"
#include "files/cgm.h"
#include "files/dchart.h"
#include "files/filedlg.h"
#include "files/filters/dosdrw.h"
#include "files/iofile.h"
#include "files/picimp.h"
#include "graphics/oogs.h"
#include "pres/pagebmp.h"
#include "files/export.h"
#include "files/rtfin.h"
#include "files/showexp.h"
#include "pres/pres.h"

namespace {

// Hooks rich text paste for the outliner into the program's command handling, and registers two
// export writers and the chart converters for DOS drawings. The handlers found at joining are kept
// in one static record, and the new ones pass on to them what they don't settle themselves.
// FiltersJoinApp fills that record before it installs the new handlers, since both read it.
struct Previous {
  int (*menuCommand)(PresInst*, HWND, UINT, WPARAM, LPARAM, LRESULT*) = nullptr;
  void (*queryPaste)(PresInst*, int*, int*) = nullptr;
};
Previous& Before() {
  static Previous p;
  return p;
}

constexpr UINT kEditPaste = 144;

int MenuCommand(PresInst* pres, HWND window, UINT command, WPARAM w1, LPARAM w2, LRESULT* result) {
  // When no rich text was pasted, the command falls through to the earlier handler.
  if (command == kEditPaste && pres && pres->viewMode == PRES_VIEW_OUTLINER && RtfOutlinePaste(pres)) return 1;
  return Before().menuCommand ? Before().menuCommand(pres, window, command, w1, w2, result) : 0;
}

void QueryPaste(PresInst* pres, int* canPaste, int* canLink) {
  if (Before().queryPaste) Before().queryPaste(pres, canPaste, canLink);
  // Comes after the earlier query and can only raise canPaste, so a yes given there stands.
  if (pres && pres->viewMode == PRES_VIEW_OUTLINER && canPaste && RtfOutlineCanPaste(pres)) *canPaste = 1;
}

}  // namespace

void FiltersJoinApp() {
  CmdSeamHooks seams = CmdSeams();
  // On a second join these handlers are already installed; saving them as the earlier ones would
  // make each call itself without end.
  if (seams.menuCommand != MenuCommand) Before().menuCommand = seams.menuCommand;
  if (seams.queryPaste != QueryPaste) Before().queryPaste = seams.queryPaste;
  seams.menuCommand = MenuCommand;
  seams.queryPaste = QueryPaste;
  CmdSeamInstall(&seams);
  Exporters().writers[EXPORT_KIND_CGM] = [](PresInst* pres, const char* path) -> uint32_t { return CGMExport(pres, path); };
  Exporters().writers[EXPORT_KIND_SHW] = [](PresInst* pres, const char* path) -> uint32_t { return ShwExport(pres, path); };
  // The charts inside DOS drawings come in and go out as charts.
  DrwChartHooks charts = DrwCharts();
  charts.importChart = ChObjImportDosDrawingChart;
  charts.writeChart = ChDosDrawingChartBlock;
  DrwSetChartHooks(charts);
}

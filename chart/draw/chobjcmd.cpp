// Chart commands of the presentation: Graph commands on the selected chart,
// Edit commands and the F2, F6 and Shift+F6 keys for the open data sheet, the
// Edit and Graph menu states, and Replace Defaults.
#include "chart/draw/chobjcmd.h"

#include "app/cmd_seams.h"
#include "app/dbg.h"
#include "app/menugray.h"
#include "app/tavapp.h"
#include "chart/draw/chobjpres.h"
#include "chart/draw/chplot.h"
#include "chart/model/chart.h"
#include "chart/model/chmenu.h"
#include "chart/model/chobj.h"
#include "pres/objprop.h"
#include "pres/pres.h"

namespace {

ChartContext* Ctx(PresInst* pres) { return pres ? static_cast<ChartContext*>(pres->chartContext) : nullptr; }
ChartRecord* ChartOf(const OogsObject* o) {
  return o ? reinterpret_cast<ChartRecord*>(ObjPropGet(o, PROP_CHART)) : nullptr;
}
ChartRecord* SelectedChart(PresInst* pres) { return ChartOf(ChObjFindSelected(pres)); }

// The open data sheet: the one of this presentation's charts, else the program's.
HWND OpenSheet(PresInst* pres) {
  if (ChartContext* c = Ctx(pres); c && c->dataSheet) return c->dataSheet;
  return CmdSeams().dataSheet();
}

int ToSheet(PresInst* pres, WPARAM code) {
  HWND sheet = OpenSheet(pres);
  if (sheet) SendMessage(sheet, WM_CHART_SHEET_CODE, code, 0);
  return sheet != 0;
}

}  // namespace

void ChElementSelect(ChartRecord* chart, OogsObject* hit) { ChSelectElementObjects(chart, hit); }
int ChElementDoubleClick(ChartRecord* chart, OogsObject* hit) { return ChOpenElementDialog(chart, hit); }
void ChElementName(ChartRecord* chart, char* buffer, int size) { ChElementStatusText(chart, buffer, size); }

int ChObjClipCommandCode(UINT command) {
  switch (command) {
    case 143: return CH_CLIP_CUT;
    case 142: return CH_CLIP_COPY;
    case 144: return CH_CLIP_PASTE;
    case 147: return CH_CLIP_PASTE_LINK;
    case 204: return CH_CLIP_LINK_EDIT;
    case 145: return CH_CLIP_CLEAR;
    default: return 0;
  }
}

int ChObjCommand(PresInst* pres, UINT command) {
  if (pres == nullptr) return 0;
  if (command == CH_CMD_REPLACE_DEFAULTS) return ChObjReplaceDefaults(pres);
  if (command >= 5000 && command <= 5999) {
    // Without a chart (none, or more than one selected) there is nothing to act on.
    ChartRecord* chart = SelectedChart(pres);
    if (chart == nullptr) return 1;
    ChGraphCommand(chart, static_cast<int>(command));
    return 1;
  }
  if (const int code = ChObjClipCommandCode(command)) {
    // While a sheet is open the Edit commands are the sheet's, whatever they find.
    const bool sheet = OpenSheet(pres) != 0;
    const int result = ChClipCommand(SelectedChart(pres), code);
    return sheet || result > 0 ? 1 : 0;
  }
  switch (command) {
    case 951: ToSheet(pres, CH_SHEET_EDIT); return 1;
    case 959:
      // The open sheet opens the viewer for its chart; without one it opens for a plain import.
      if (!ToSheet(pres, CH_SHEET_VIEWER)) ChOpenImportViewer(App().frame);
      return 1;
    case 960: ToSheet(pres, CH_SHEET_VIEWER_NEXT); return 1;
    default: return 0;
  }
}

void ChObjUpdateEditMenu(PresInst* pres) {
  if (OpenSheet(pres) == 0) DbgReport("ChObjUpdateEditMenu: null chart");
  MenuGraySetItem(pres, 145, MENUGRAY_KIND_ENABLE, 0);
  MenuGraySetItem(pres, 146, MENUGRAY_KIND_ENABLE, 1);
  for (UINT id : {142u, 143u, 144u, 145u, 147u}) MenuGraySetItem(pres, id, MENUGRAY_KIND_ENABLE, 0);
}

void ChObjUpdateGraphMenu(PresInst* pres, HMENU menu) { ChUpdateGraphMenu(SelectedChart(pres), menu); }

int ChObjSetDefaultChart(PresInst* pres, OogsObject* object) {
  ChartRecord* chart = ChartOf(object);
  ChartContext* context = Ctx(pres);
  if (chart == nullptr || context == nullptr) return 0;
  ChartRecord* copy = ChCopyChart(context, chart);
  if (copy == nullptr) return 0;
  if (pres->defaultChart) ChDestroyChart(static_cast<ChartRecord*>(pres->defaultChart));
  pres->defaultChart = copy;
  return 1;
}

int ChObjReplaceDefaults(PresInst* pres) {
  OogsObject* object = ChObjFindSelected(pres);
  if (object == nullptr) return 1;
  ChObjSetDefaultChart(pres, object);
  return 1;
}

void ChObjJoinCommands() {
  CmdSeamHooks hooks = CmdSeams();
  hooks.chartCommand = ChObjCommand;
  hooks.chartUpdateEditMenu = ChObjUpdateEditMenu;
  hooks.chartUpdateGraphMenu = ChObjUpdateGraphMenu;
  CmdSeamInstall(&hooks);
}

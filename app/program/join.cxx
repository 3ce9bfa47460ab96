#include "app/program/join.h"

#include "app/dbg.h"
#include "app/mm.h"
#include "app/drawserv.h"
#include "app/statline.h"
#include "app/subsys.h"
#include "chart/draw/chobjpres.h"
#include "chart/model/chobj.h"
#include "edit/attrtab.h"
#include "edit/otl.h"
#include "edit/palette.h"
#include "edit/txtplain.h"
#include "pres/pclip.h"
#include "edit/ruler.h"
#include "files/filecmd.h"
#include "files/filters.h"
#include "files/filters/imprt.h"
#include "graphics/gfxdebug.h"
#include "graphics/gfxstart.h"
#include "graphics/marker.h"
#include "graphics/oogs.h"
#include "graphics/pbc.h"
#include "graphics/sysutils.h"
#include "links/server/chlinkdlg.h"
#include "links/server/ddeserver.h"
#include "links/server/fileview.h"
#include "links/server/tlmcmd.h"
#include "links/server/wkgraph.h"
#include "links/tlm.h"
#include "pres/pres.h"
#include "text/fm.h"

namespace {

// The status line's view of a page's selection, through the engine's own calls.
void DescribeSelection(void* context, void** front, StatusSelection* out) {
  auto* c = static_cast<OogsContext*>(context);
  const int n = OogsCountSelected(c);
  out->count = n > 1 ? 2 : n;
  OogsObject* o = OogsFirstSelected(c);  // the front-most
  *front = o;
  if (o == nullptr) return;
  out->type = OogsGetType(o);
  OogsLong closed = 0;
  if (out->type == 13 && OogsGetAttr(o, 47, &closed)) out->attribute47 = closed != 0;
}

// File Import Graph's Named Graphs list the worksheet's graphs.
int ListNamedGraphs(IOFile* file, NamedGraphChoice* choice) {
  return WkGraphList(file, TempGlobalHeap(), &choice->count, &choice->names);
}
void FreeNamedGraphs(NamedGraphChoice* choice) {
  WkGraphFreeList(choice->count, choice->names);
  choice->count = 0;
  choice->names = nullptr;
}

void ApplyToGraphics() {
  const DbgState& s = Dbg();
  GfxSetDebugFlags(s.debugFlags, s.debugLevel);
}

}  // namespace

void TavJoinSubsystems() {
  AppSubsystemHooks hooks{};
  PresJoinApp(&hooks);
  FilesJoinApp(&hooks);
  ChObjJoinApp(&hooks);
  FVJoin();  // the import-data viewer behind the chart code's entries
  ChLinkDlgJoin();  // the chart link dialogs behind the chart code's link commands
  TlmJoinApp(&hooks);
  TlmServJoin();  // the DDE server behind the frame's and the presentations' entries
  TRJoinApp(&hooks);
  EditJoinPres();
  OtlJoinApp(&hooks);
  PalRegister();
  // The clipboard's plain text and the outline's text come from the editing code.
  ClipTextHooks clipText{};
  clipText.markupToPlain = TxtMarkupToPlain;
  clipText.plainToMarkup = TxtPlainToMarkupStr;
  clipText.importPlain = TxtImportPlain;
  clipText.outlineText = OtlGetText;
  clipText.outlineClear = OtlClearSelection;
  clipText.outlinePaste = OtlPasteText;
  ClipSetTextHooks(&clipText);
  FiltersJoin();  // File Import's probes and readers, after the editing hooks it chains
  WkGraphJoin();  // spreadsheet graphs: File Import of worksheets, Edit Paste of their graphs
  ImportSetGraphHooks(ImportGraphHooks{ListNamedGraphs, FreeNamedGraphs});
  hooks.fmInit = FMInit;
  AppSubsystemsInstall(&hooks);
  // The text engine's drawing hooks and every object class of the graphics engine.
  GfxStartup();
  // The shared controls of the frame draw through the graphics engine's services.
  AppDrawServices draw{
      .pbcCreate = PBCCreate,
      .pbcDestroy = PBCDestroy,
      .pbcSetPalette = PBCSetPalette,
      .pbcSetDC = PBCSetDC,
      .pbcSetPen = PBCSetPen,
      .pbcSetBrush = PBCSetBrush,
      .pbcColorToRGB = PBCColorToRGB,
      .pbcGdiPenStyle = PBCGdiPenStyle,
      .markerPortCreate = MarkerPortCreate,
      .markerPortDestroy = MarkerPortDestroy,
      .markerPortSetDC = MarkerPortSetDC,
      .markerPortSet = MarkerPortSet,
      .markerDraw = MarkerDraw,
      .markerDrawBullet = MarkerDrawBullet,
      .sysSetWindowMapping = SysSetWindowMapping,
      .sysCreateHelvFont = SysCreateHelvFont,
  };
  AppDrawServicesInstall(&draw);
  StatusSetEngineSelection(DescribeSelection);
  PresInstallHooks();  // the commands presentations take from the dispatcher
  ChObjJoinPres();     // charts on pages: rebuild, Graph New, undo and their file records
  FiltersJoinApp();    // foreign formats: rich text in the outliner, import and export kinds
  TlmJoinCommands();   // Edit > Link Options, after the hooks it chains
  // The drawing layer prints through the debug log and follows its flags
  // whenever they change (DbgInit applies them first).
  GfxSetDebugSink(DbgPrintText);
  Dbg().changed = ApplyToGraphics;
}

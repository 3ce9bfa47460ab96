// The data sheet in a presentation: command 1323 opens the sheet of a chart
// object (its undo closes it again), the sheet's close comes back as message 1127
// and is recorded as command 1324 (whose undo reopens it), and while a sheet is
// open the presentations, most menus and the frame's Close are disabled.
#include "chart/draw/datawin_pres.h"

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/fkeys.h"
#include "app/menugray.h"
#include "app/tavapp.h"
#include "chart/model/chart.h"
#include "chart/model/datawin.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"

namespace {

// One sheet may be open in the whole program.
struct SheetPresState {
  // Set together by ChObjOpenDataSheet and cleared together by ChObjSheetClosed; a nonzero window
  // is what marks a sheet as open.
  HWND window = 0;
  ChartRecord* chart = nullptr;
  PresInst* pres = nullptr;
  // 1 only while OpenUndo is closing the sheet, so that ChObjSheetClosed does not record that
  // close as a new command.
  int closingByUndo = 0;
};
SheetPresState& P() {
  static SheetPresState s;
  return s;
}

ChartRecord* ChartOf(const OogsObject* o) {
  return o ? reinterpret_cast<ChartRecord*>(ObjPropGet(o, PROP_CHART)) : nullptr;
}

// Counts from the backmost object, which is 0; an object that is not in the page's list gives -1.
int ObjectIndex(GPage* page, OogsObject* object) {
  int n = 0;
  for (OogsObject* o = ObjBackMost(page->context); o; o = ObjNextInList(o), ++n)
    if (o == object) return n;
  return -1;
}
OogsObject* ObjectAt(GPage* page, int index) {
  int n = 0;
  for (OogsObject* o = ObjBackMost(page->context); o; o = ObjNextInList(o), ++n)
    if (n == index) return o;
  return nullptr;
}

constexpr UINT kMenuGroups[] = {60, 220, 240, 260, 300, 500, 620, 660};

struct IndexData {
  int16_t objectIndex;
};

// A failed undo allocation does not fail the command: the sheet is open by then, and OpenUndo
// works without the data.
int OpenDo(PresInst* pres, int, void** undoData, const CmdArgs& args) {
  if (P().window) return 0;
  auto* object = static_cast<OogsObject*>(args.object);
  if (!ChObjOpenDataSheet(pres, object)) return 0;
  auto* d = static_cast<IndexData*>(UndoBufAlloc(pres, sizeof(IndexData)));
  if (d) {
    d->objectIndex = static_cast<int16_t>(pres->currentPage ? ObjectIndex(pres->currentPage, object) : -1);
    *undoData = d;
  }
  return 1;
}

int OpenUndo(PresInst* pres, int, void*) {
  // The flag has to cover the whole close call, because ChObjSheetClosed reads it when the close
  // is reported.
  P().closingByUndo = 1;
  ChObjCloseDataSheet(pres);
  P().closingByUndo = 0;
  return 1;
}

int CloseDo(PresInst* pres, int, void** undoData, const CmdArgs&) {
  // When ChObjSheetClosed runs this command the sheet state is already cleared, so the close call
  // further down finds no window and returns at once; what remains is recording the object's
  // index.
  OogsObject* object = static_cast<OogsObject*>(CmdSeams().chartFindSelected(pres));
  if (object == nullptr || pres->currentPage == nullptr) return 0;
  auto* d = static_cast<IndexData*>(UndoBufAlloc(pres, sizeof(IndexData)));
  if (d == nullptr) return 0;
  d->objectIndex = static_cast<int16_t>(ObjectIndex(pres->currentPage, object));
  *undoData = d;
  ChObjCloseDataSheet(pres);
  return 1;
}

int CloseUndo(PresInst* pres, int, void* undoData) {
  auto* d = static_cast<IndexData*>(undoData);
  if (d == nullptr || pres->currentPage == nullptr) return 0;
  // The index is looked up in the page that is current now, so it finds the same object only while
  // the page's order is unchanged. A stored -1 matches nothing and gives null, which ChartOf turns
  // into a refusal.
  OogsObject* object = ObjectAt(pres->currentPage, d->objectIndex);
  if (ChartOf(object) == nullptr) return 0;
  return ChObjOpenDataSheet(pres, object) ? 1 : 0;
}

void FreeIndex(PresInst* pres, void* undoData) {
  if (undoData) UndoBufFree(pres, undoData);
}

}  // namespace

HWND ChObjOpenDataSheet(PresInst* pres, OogsObject* object) {
  if (P().window) return 0;
  ChartRecord* chart = ChartOf(object);
  if (chart == nullptr) return 0;
  HWND sheet = ChOpenDataSheet(chart);
  if (sheet == 0) return 0;
  P().window = sheet;
  P().chart = chart;
  P().pres = pres;
  Frame().dataSheet = sheet;
  ChObjEnableFrame(pres, 1);
  SetFocus(sheet);
  return sheet;
}

// Only asks the sheet to close. The state and the disabled frame stay as they are until
// ChObjSheetClosed runs.
void ChObjCloseDataSheet(PresInst*) {
  if (P().window == 0 || P().chart == nullptr) return;
  ChCloseDataSheet(P().chart->context);
}

HWND ChObjOpenSheetWindow() { return P().window; }

void ChObjEnableFrame(PresInst* pres, int disable) {
  HWND frame = App().frame;
  if (App().mdiClient)
    for (HWND w = PresFirstWindow(App().mdiClient); w; w = PresNextWindow(w)) EnableWindow(w, disable ? FALSE : TRUE);
  for (UINT group : kMenuGroups) MenuGraySetItem(pres, group, MENUGRAY_KIND_ENABLE, disable ? 1 : 0);
  if (frame) {
    if (HMENU system = GetSystemMenu(frame, FALSE))
      EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | (disable ? MF_GRAYED | MF_DISABLED : MF_ENABLED));
    DrawMenuBar(frame);
  }
  if (disable) {
    FKeyUseSet2();
  } else {
    // This must follow the loop that enables the windows, since a disabled window cannot take the
    // keyboard focus.
    if (pres && pres->hwndPres) SetFocus(pres->hwndPres);
    if (pres) CmdSeams().statusShowSelection(pres);
    FKeyUseSet1();
  }
  FKeyShow(0);
}

int ChObjSheetClosed(PresInst* pres) {
  if (P().window == 0) return 1;
  // The owner is read before the state is wiped; the presentation passed in serves only when none
  // was stored.
  PresInst* owner = P().pres ? P().pres : pres;
  // Clearing comes before CmdExecute so that CloseDo sees no open sheet. closingByUndo is carried
  // over because it is tested below.
  P() = SheetPresState{0, nullptr, nullptr, P().closingByUndo};
  Frame().dataSheet = 0;
  ChObjEnableFrame(owner, 0);
  if (!P().closingByUndo && owner) CmdExecute(owner, 1324, 0, 0, 0, 0);
  return 0;
}

void ChObjJoinDataSheet() {
  CmdSeamRegister(1323, OpenDo, OpenUndo, FreeIndex);
  CmdSeamRegister(1324, CloseDo, CloseUndo, FreeIndex);
}

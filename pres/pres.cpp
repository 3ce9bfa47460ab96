// The presentation's entries in the frame's seams (command table, dispatcher,
// status line, unit fields), the page view window as far as a presentation
// needs it to show its current page, and the inner windows still to come.
#include "pres/pres.h"

#include "pres/presfile.h"

#include <cstdio>
#include <cstring>

#include "app/cmd.h"
#include "app/ctlline.h"
#include "app/cmd_seams.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/prefdlg.h"
#include "app/prefs.h"
#include "app/statline.h"
#include "app/subsys.h"
#include "app/tavapp.h"
#include "app/unitfld.h"
#include "files/filecmd.h"
#include "chart/model/chpres.h"
#include "graphics/image_obj.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_text.h"
#include "graphics/oogs.h"
#include "graphics/xform.h"
#include "pres/gpage.h"
#include "pres/masterset.h"
#include "pres/pagebmp.h"
#include "pres/drawwnd.h"
#include "pres/objprop.h"
#include "pres/presedit.h"
#include "pres/presint.h"
#include "pres/pclip.h"
#include "pres/sorter.h"
#include "pres/pagecmd.h"
#include "pres/pageops.h"
#include "pres/outdev.h"
#include "pres/print.h"
#include "pres/show.h"
#include "pres/toolbox.h"
#include "pres/ttextblk.h"
#include "files/export.h"
#include "pres/metaobj.h"
#include "pres/pagemeta.h"

namespace {

PresInst* P(void* pres) { return static_cast<PresInst*>(pres); }
const PresInst* P(const void* pres) { return static_cast<const PresInst*>(pres); }

constexpr UINT CMD_CROP_BITMAP = 506;
constexpr UINT CMD_SELECT_ALL = 165, CMD_SELECT_NONE = 166;
constexpr UINT CMD_TEXT_EDIT = 304, CMD_TEXT_EDIT_KEY = 951;  // Text Edit and its key F2

// Crop Bitmap on the front-most selected object (the menu offers it only for one
// picture): a changed crop changes the document and the page's cached image.
void CropBitmap(PresInst* pres) {
  OogsContext* context = pres != nullptr ? pres->currentContext : nullptr;
  OogsObject* front = context != nullptr ? OogsFirstSelected(context) : nullptr;
  if (front == nullptr || OogsGetType(front) != OOGS_IMAGE) return;
  if (!ImageCropDialog(front)) return;
  UndoDataChanged(pres, 1, 1);
  if (pres->currentPage != nullptr) PageBmpDrop(pres->currentPage);
  OogsInvalidateObject(context, front);
}

// Text Edit (F2): the back-most selected text goes into editing with the text
// tool, the caret at its end.
void EditSelectedText(PresInst* pres) {
  OogsContext* context = pres != nullptr ? pres->currentContext : nullptr;
  if (context == nullptr) return;
  OogsObject* back = nullptr;
  for (OogsObject* o = OogsFirstSelected(context); o != nullptr; o = OogsStepSelected(o, -1))
    if (OogsGetType(o) == OOGS_TEXT) back = o;
  if (back == nullptr) return;
  ToolboxSelectTool(pres, TOOL_TEXT, 1);
  TextObjBeginEdit(back, 2);
}

// Select All in the page view: every object of the current page but its
// background, back to front, each with its marks. Other views take none of it.
int SelectAllObjects(PresInst* pres) {
  // In the sorter, Select All takes every page.
  if (pres != nullptr && pres->viewMode == PRES_VIEW_SORTER && pres->pages != nullptr) {
    for (int n = 1; n <= GPageListCount(pres->pages); ++n) PageSorter().select(pres, n, 1);
    return 1;
  }
  if (pres == nullptr || pres->viewMode != PRES_VIEW_PAGE || pres->currentPage == nullptr) return 0;
  OogsContext* context = pres->currentContext;
  if (context == nullptr) return 1;
  for (OogsObject* o = OogsLastObject(context); o != nullptr; o = OogsStepObject(o, 1)) {
    if (o == pres->currentPage->background || OogsIsSelected(o)) continue;
    OogsSelect(o);
    OogsShowMarks(o, 1);
  }
  return 1;
}

int SelectNoObject(PresInst* pres) {
  if (pres != nullptr && pres->viewMode == PRES_VIEW_SORTER) {
    PageSorter().deselectAll(pres);
    return 1;
  }
  if (pres == nullptr || pres->viewMode != PRES_VIEW_PAGE) return 0;
  if (pres->currentContext != nullptr) DrawWndDeselectAll(pres->currentContext);
  return 1;
}

// The menu commands a presentation takes from the dispatcher: the File menu's,
// the two status fields, and printing every page on the way out.
int PresMenuCommand(PresInst* pres, HWND window, UINT command, WPARAM, LPARAM, LRESULT*) {
  switch (command) {
    case 61:
    case 62:
    case 65:
    case 66:
    case 67:
    case 68:
    case 64: FileCmdDispatch(window, command); return 1;
    case 75: ExportCmd(pres); return 1;
    case PRES_ID_PAGE_STATUS: PagePopupMenu(window, GetDlgItem(window, PRES_ID_PAGE_STATUS)); return 1;
    case PRES_ID_LAYOUT_STATUS: LayoutPopupMenu(window, GetDlgItem(window, PRES_ID_LAYOUT_STATUS)); return 1;
    case CMD_PRINT_ALL_AND_EXIT: PrtPrintAllAndExit(pres); return 1;
    case 69: PrtFilePrintCmd(pres); return 1;
    case 70: PrtPrinterSetupCmd(pres, 1); return 1;
    case 71: PrtPageSetupCmd(pres, App().frame); return 1;
    case 231: SSStart(pres, 0, 0); return 1;
    case CMD_ZOOM_FULL:
    case CMD_ZOOM_IN:
    case CMD_ZOOM_OUT:
    case CMD_ZOOM_LAST: DrawWndZoom(pres, static_cast<int>(command)); return 1;
    case 161:
    case 162:
      ToolboxSelectTool(pres, TOOL_AREA, 1);
      if (pres->view) OogsSetViewAttr(pres->view, VA_AREARULE, command == 161 ? 1 : 2);
      return 1;
    case 268: PresEdit().unitsGridCmd(pres, static_cast<int>(command)); return 1;
    case 142:
    case 143:
    case 144:
    case 147: DrawClipCommand(pres, static_cast<uint16_t>(command)); return 1;
    case CMD_SELECT_ALL: return SelectAllObjects(pres);
    case CMD_SELECT_NONE: return SelectNoObject(pres);
    case CMD_CROP_BITMAP: CropBitmap(pres); return 1;
    case CMD_TEXT_EDIT:
    case CMD_TEXT_EDIT_KEY: EditSelectedText(pres); return 1;
    case 628: DrwSaveDefaultPres(pres); return 1;
    case 263: MasterSetChooseCmd(pres); return 1;
    case 241: case 242: case 243: case 244: case 245: case 246: case 247: case 248: case 249: case 250:
      PageCmdMenu(pres, static_cast<uint16_t>(command));
      return 1;
    default:
      if (command >= 3000 && command <= 3999) {
        const int n = static_cast<int>(command) - 3000;
        if (n <= GPageListCount(pres->masters)) PageCmdAssignLayout(pres, n);
        return 1;
      }
      return PresEdit().menuCommand(pres, static_cast<int>(command));
  }
}

MMHeapHandle HeapOf(PresInst* pres, int slot) {
  if (pres == nullptr || slot < 0 || slot >= PRES_HEAP_COUNT) return nullptr;
  return pres->heaps.heaps[slot];
}

int MasterShown(PresInst* pres) { return pres && pres->shownList && pres->shownList == pres->masters; }

// The hidden page "Undo" of the undo ring: a page outside every list whose
// context the engine marks as the undo code's.
GPage* UndoPage(PresInst* pres) {
  GPage* page = GPageCreate(pres, "Undo");
  if (page) OogsSetContextFlag(page->context, 1, 1);
  return page;
}

void* TextEditObject(PresInst* pres) { return pres ? pres->textEditObject : nullptr; }
int PageCount(PresInst* pres) { return pres ? GPageListCount(pres->shownList) : 0; }
int CurrentPagePos(PresInst* pres) { return pres ? GPageListIndexOf(pres->shownList, pres->currentPage) : 0; }
int MasterPageCount(PresInst* pres) { return pres ? GPageListCount(pres->masters) : 0; }
HWND PageView(PresInst* pres) { return pres ? pres->hwndDraw : 0; }
void PageName(PresInst* pres, char* buffer) { PageMakeName(pres, pres ? pres->shownList : nullptr, buffer); }
void* BackMost(GPage* page) { return page ? OogsLastObject(page->context) : nullptr; }
void* NextObject(void* object) { return OogsStepObject(static_cast<OogsObject*>(object), 1); }
int IsSelected(void* object) { return OogsIsSelected(static_cast<OogsObject*>(object)); }
int IsReference(GPage* page, void* object) { return page && object == page->background; }
void RemoveObject(GPage* page, void* object) { GPageRemoveObjects(page, static_cast<OogsObject*>(object)); }
GPageList* ListCreate(PresInst* pres) { return GPageListCreate(pres); }

// Saved copies on the undo page carry the tagged properties of their objects.
void* CopyForUndo(PresInst*, GPage* page, GPage* undoPage, void* object) {
  auto* o = static_cast<OogsObject*>(object);
  return GPageCopyObjectRaw(page, undoPage, o, 1);
}
void DeleteCopy(GPage* undoPage, void* copy) {
  if (undoPage && copy) GPageRemoveObject(undoPage, static_cast<OogsObject*>(copy));
}
// The copy comes back as a new object of the page, with the copy's properties;
// the undo layer puts it in the drawing order and removes what it replaces.
void* RestoreReplacing(PresInst* pres, GPage* page, void* copy, uint32_t, void* replaced) {
  UndoState* u = UndoStateOf(pres);
  GPage* undoPage = u ? u->undoPage : nullptr;
  auto* c = static_cast<OogsObject*>(copy);
  if (undoPage == nullptr || page == nullptr || c == nullptr) return nullptr;
  OogsObject* back = GPageCopyObjectRaw(undoPage, page, c, 1);
  if (back == nullptr) return nullptr;
  // The copy takes the place of the object it replaces.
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
void* ObjectAt(GPage* page, int position) {
  int i = 0;
  for (OogsObject* o = page ? OogsLastObject(page->context) : nullptr; o; o = OogsStepObject(o, 1), ++i)
    if (i == position) return o;
  return nullptr;
}
void Reorder(GPage*, void* object, void* neighbour, int mode) {
  OogsReorder(static_cast<OogsObject*>(object), static_cast<OogsObject*>(neighbour), mode);
}
int TextBlockNumber(void* object) { return static_cast<int>(ObjPropGet(static_cast<OogsObject*>(object), PROP_TEXT_BLOCK)); }
int IsPrompt(void* object) { return ObjPropHas(static_cast<OogsObject*>(object), PROP_PROMPT); }
int DeletePage(GPage* page) { return GPageDelete(page); }

int ToggleBigCrosshair(PresInst* pres) {
  if (pres == nullptr || pres->unitsGrid == nullptr) return 0;
  pres->unitsGrid->bigCrosshair = pres->unitsGrid->bigCrosshair ? 0 : 1;
  return pres->unitsGrid->bigCrosshair;
}
int ToggleSnap(PresInst* pres, int) {
  if (pres == nullptr || pres->unitsGrid == nullptr) return 0;
  pres->unitsGrid->snapToGrid = pres->unitsGrid->snapToGrid ? 0 : 1;
  return pres->unitsGrid->snapToGrid;
}
// View attribute 9 stands for the first word of the grid block (snapping) here.
int GetViewAttr(PresInst* pres, int attr) {
  if (pres == nullptr || pres->view == nullptr) return 0;
  OogsLong v = 0;
  OogsGetViewAttr(pres->view, attr == VA_GRID ? VA_GRIDSNAP : attr, &v);
  return static_cast<int>(v);
}
void SetViewAttr(PresInst* pres, int attr, int value) {
  if (pres && pres->view) OogsSetViewAttr(pres->view, attr == VA_GRID ? VA_GRIDSNAP : attr, value);
}

// What the status line reads of a presentation.
StatusReadout* Readout(void* pres) { return P(pres)->readout; }
void SetReadout(void* pres, StatusReadout* r) { P(pres)->readout = r; }
int IsActive(void* pres) { return P(pres)->isActive; }
HWND Window(void* pres) { return P(pres)->hwndPres; }
HWND PageWindow(void* pres) { return P(pres)->hwndDraw; }
int Coordinates(void* pres) { return P(pres)->unitsGrid ? P(pres)->unitsGrid->showCoordinates : 0; }
int UnitIndexOf(void* pres) { return P(pres)->unitsGrid ? P(pres)->unitsGrid->unit : UNIT_MM; }
int Pixels(void* pres) { return P(pres)->options[0]; }
void DeviceToTarget(void* pres, POINT* point) {
  if (P(pres)->xfDraw) XfDeviceToTarget(P(pres)->xfDraw, 1, point);
}
int PointerIdle(void* pres) {
  const PresInst* p = P(pres);
  return (p->currentTool == 0 && !p->buttonDown) || p->currentTool == 1;
}
int ViewModeOf(void* pres) { return P(pres)->viewMode; }
void* PageContext(void* pres) { return P(pres)->currentContext; }
const char* CurrentPageName(void* pres) { return P(pres)->currentPage ? P(pres)->currentPage->name : ""; }
int NameIsUnique(void* pres, const char* name) {
  PresInst* p = P(pres);
  return PageNameIsUnique(p, p->shownList, name, nullptr, 1);
}
void SetPageName(void* pres, const char* name) {
  PresInst* p = P(pres);
  if (p->currentPage == nullptr) return;
  StrCopyN(p->currentPage->name, name, GPAGE_NAME_SIZE - 1);
  PresShowPageStatus(p);
}

double PageScaleOf(const void* pres) { return P(pres)->pageScale > 0 ? P(pres)->pageScale : 1000.0; }
int UnitOf(const void* pres) { return P(pres)->unitsGrid ? P(pres)->unitsGrid->unit : UNIT_INCH; }

// Loading a file reads nothing until the presentation reader registers its own
// handler: an opened presentation keeps its empty page and master.
// What the user setup reads and sets of a presentation record; the record
// itself heads the presentation's heap set.
UserSetupRec* UserSetupOf(void* pres) { return P(pres)->userSetup; }
void SetUserSetupOf(void* pres, UserSetupRec* rec) { P(pres)->userSetup = rec; }
int16_t* PrereleaseWordsOf(void* pres) { return P(pres)->options; }
void* HeapsOf(void* pres) { return pres; }
void EnableUndoOf(void* pres, int on) { UndoEnable(P(pres), on); }
// The page-border mode of the units-and-grid record; a change makes every page's
// background (and so its border frame) again.
int BorderModeOf(void* pres) { return P(pres)->unitsGrid ? P(pres)->unitsGrid->pageBorders : 3; }
void SetBorderModeOf(void* pres, int mode) {
  if (P(pres)->unitsGrid) P(pres)->unitsGrid->pageBorders = static_cast<int16_t>(mode);
}
// What the user setup sets in the presentation's units-and-grid record and view.
void SetCoordinatesOf(void* pres, int on) {
  if (P(pres)->unitsGrid) P(pres)->unitsGrid->showCoordinates = static_cast<int16_t>(on ? 1 : 0);
}
void SetBigCrosshairOf(void* pres, int on) {
  if (P(pres)->unitsGrid) P(pres)->unitsGrid->bigCrosshair = static_cast<int16_t>(on ? 1 : 0);
}
void SetReplicateOf(void* pres, int word) {
  if (P(pres)->unitsGrid) P(pres)->unitsGrid->replicateOffset = static_cast<int16_t>(word);
}
void ClearReadoutOf(void* pres) { P(pres)->readoutSaved = 0; }
void ClearReadoutField() { CtrlLineClearField(2); }
int CurrentToolOf(void* pres) { return P(pres)->currentTool; }
void SetCrosshairOf(void* pres, int on) {
  if (P(pres)->view) OogsSetViewAttr(P(pres)->view, VA_CROSSHAIR, on);
}
int SorterShownOf(void* pres) { return P(pres)->viewMode == PRES_VIEW_SORTER; }
void SorterLayoutOf(void* pres) { SorterRelayout(P(pres)); }
void InvalidatePageOf(void* pres) { PresInvalidatePage(P(pres)); }
void RebuildBackgroundsOf(void* pres) {
  GPageRebuildMasterImages(P(pres));
  GPageBackgroundChanged(P(pres));
}

// Texts are type 14; type 4 is the text kind of older drawings, counted with them.
constexpr uint8_t kOldTextType = 4;

// A text, or a plain group that holds one somewhere in its nested groups.
bool HoldsText(OogsObject* o) {
  const uint8_t type = OogsGetType(o);
  if (type == kOldTextType || type == OOGS_TEXT) return true;
  if (type != OOGS_GROUP || ObjPropHas(o, PROP_CHART)) return false;
  for (OogsObject* m = GroupFirstChild(o); m != nullptr; m = m->next)
    if (HoldsText(m)) return true;
  return false;
}

// The selected objects of the current page counted by kind, for the menus.
void CountSelection(PresInst* pres, MenuGrayCensus* out) {
  *out = MenuGrayCensus{};
  OogsContext* context = pres != nullptr ? pres->currentContext : nullptr;
  if (context == nullptr) return;
  for (OogsObject* o = OogsFirstSelected(context); o != nullptr; o = OogsStepSelected(o, -1)) {
    ++out->total;
    OogsLong closed = 0;
    switch (OogsGetType(o)) {
      case OOGS_RECT:
      case OOGS_ELLIPSE: ++out->rectsEllipses; break;
      case kOldTextType:
      case OOGS_TEXT: {
        ++out->texts;
        const uintptr_t block = ObjPropHas(o, PROP_TEXT_BLOCK) ? ObjPropGet(o, PROP_TEXT_BLOCK) : 0;
        if (block >= 1 && block <= 100) ++out->layoutTexts;
        break;
      }
      case OOGS_GROUP:
        if (ObjPropHas(o, PROP_CHART)) {
          ++out->charts;
        } else {
          ++out->groups;
          if (HoldsText(o)) ++out->groupsWithText;
        }
        break;
      case OOGS_CLIENTBOX:
        if (ObjPropHas(o, PROP_METAFILE)) ++out->metafiles;
        break;
      case OOGS_POLY:
        OogsGetAttr(o, 47, &closed);
        ++(closed ? out->polygons : out->lines);
        break;
      case OOGS_ARC:
        OogsGetAttr(o, 47, &closed);
        ++(closed ? out->closedArcs : out->openArcs);
        break;
      case OOGS_IMAGE: {
        ++out->images;
        // A picture whose file could not be read is only a placeholder: nothing to crop.
        ImageStyle style{};
        OogsGetStyle(o, &style);
        if (style.missing == 1) out->imageStyleFlag = 1;
        break;
      }
      default: break;
    }
  }
}

// What the status line names of a selected object beyond its type: the layout
// blocks it fills or offers, and a metafile picture.
void ObjectMarks(void*, void* object, StatusSelection* out) {
  const auto* o = static_cast<const OogsObject*>(object);
  out->hasProperty1 = ObjPropHas(o, PROP_MASTER_TEXT);
  out->hasProperty2 = ObjPropHas(o, PROP_TEXT_BLOCK);
  out->property2 = out->hasProperty2 ? static_cast<int>(ObjPropGet(o, PROP_TEXT_BLOCK)) : 0;
  out->hasProperty4 = ObjPropHas(o, PROP_GRAPHIC_PLACE);
  out->metafile = ObjPropHas(o, PROP_METAFILE);
  // A chart names its selected element ("Graph" for the chart as a whole).
  if (ObjPropHas(o, PROP_CHART) && ChObjPage().elementName)
    out->chart = ChObjPage().elementName(const_cast<OogsObject*>(o), out->chartName, sizeof out->chartName);
}

// The page view's zoom factor now; 0 without a page view.
double ZoomNow(PresInst* pres) {
  double z = 0;
  if (pres->xfDraw != nullptr) XfGetZoom(pres->xfDraw, &z);
  return z;
}

}  // namespace

void PresJoinApp(AppSubsystemHooks* hooks) {
  FilesSetPresEntries({.windowFile = [](HWND w) -> PresDocFile* {
    PresInst* p = PresFromWindow(w);
    return p != nullptr ? p->file : nullptr;
  },
                       .presOf = PresFromWindow,
                       .setWindowFile = [](HWND w, PresDocFile* f) {
                         if (PresInst* p = PresFromWindow(w)) p->file = f;
                       },
                       .openKind = [](HWND w) -> int16_t* {
                         PresInst* p = PresFromWindow(w);
                         return p != nullptr ? &p->openKind : nullptr;
                       }});
  hooks->presWndProc = PRESWNDPROC;
  hooks->drawWndProc = DRAWWNDPROC;
  hooks->toolboxWndProc = TOOLBOXWNDPROC;
  hooks->sorterWndProc = SORTERWNDPROC;
  hooks->masterSampleProc = MASTERSAMPLEPROC;
  hooks->ssWndProc = SSWNDPROC;
  hooks->prtInit = PrtInit;
  hooks->prtPrinterSetupCmd = PrtPrinterSetupCmd;
  hooks->presCreateWindow = PresCreateWindow;
  hooks->presFirstWindow = PresFirstWindow;
  hooks->presNextWindow = PresNextWindow;
}

void PresInstallHooks() {
  CmdSeamHooks hooks = CmdSeams();
  hooks.heap = HeapOf;
  hooks.masterShown = MasterShown;
  hooks.undoPageCreate = UndoPage;
  hooks.pageDelete = [](GPage* page) { DeletePage(page); };
  hooks.textEditObject = TextEditObject;
  hooks.statusShowSelection = [](PresInst* pres) { StatusShowSelection(pres); };
  hooks.pageCount = PageCount;
  hooks.currentPagePos = CurrentPagePos;
  hooks.masterPageCount = MasterPageCount;
  hooks.menuCommand = PresMenuCommand;
  hooks.pageMakeName = PageName;
  hooks.currentLayoutNumber = [](PresInst* pres) { return pres ? PageLayoutNumber(pres, pres->currentPage) : 0; };
  hooks.pageViewWindow = PageView;
  hooks.pageListCreate = ListCreate;
  hooks.pageListFree = GPageListFree;
  hooks.pageSelectedCount = GPageCountSelected;
  hooks.backMost = BackMost;
  hooks.nextObject = NextObject;
  hooks.isSelected = IsSelected;
  hooks.isReferenceObject = IsReference;
  hooks.removeObject = RemoveObject;
  hooks.toggleBigCrosshair = ToggleBigCrosshair;
  hooks.toggleSnap = ToggleSnap;
  hooks.getViewAttr = GetViewAttr;
  hooks.setViewAttr = SetViewAttr;
  hooks.copyForUndo = CopyForUndo;
  hooks.deleteCopy = DeleteCopy;
  hooks.restoreCopy = RestoreCopy;
  hooks.restoreReplacing = RestoreReplacing;
  hooks.objectAt = ObjectAt;
  hooks.reorder = Reorder;
  hooks.textBlockNumber = TextBlockNumber;
  hooks.isPrompt = IsPrompt;
  hooks.getViewState = DrawWndUndoViewGet;
  hooks.applyView = DrawWndUndoViewApply;
  hooks.scrollTo = DrawWndUndoViewScroll;
  // View In and Out stay available until the page view's zoom reaches its limit.
  hooks.countSelection = CountSelection;
  hooks.zoomCanGrow = [](PresInst* pres) { return pres != nullptr && ZoomNow(pres) < pres->zoomMax ? 1 : 0; };
  hooks.zoomCanShrink = [](PresInst* pres) { return pres != nullptr && ZoomNow(pres) > pres->zoomMin ? 1 : 0; };
  CmdSeamInstall(&hooks);
  TBlkInstall();
  PageCmdInstall();
  SorterInstall();
  DrawClipInstall();
  PageOpsInstall();
  PresFileInstall();
  MfInstallRecords();
  Exporters().writers[EXPORT_KIND_WMF] = WmfExportPage;
  Exporters().sorterSelectedCount = SorterCountSelected;
  OutDevInstall();
  CmdSeamRegister(1295, PresViewDo, PresViewUndo, nullptr);
  MasterSetInit();
  CmdSeamRegister(225, PresMastersDo, PresMastersUndo, nullptr);
  CmdSeamRegister(226, PresMastersDo, PresMastersUndo, nullptr);

  StatusPresHooks status{};
  status.readout = Readout;
  status.setReadout = SetReadout;
  status.isActive = IsActive;
  status.window = Window;
  status.pageWindow = PageWindow;
  status.coordinates = Coordinates;
  status.unitIndex = UnitIndexOf;
  status.pixels = Pixels;
  status.deviceToTarget = DeviceToTarget;
  status.pointerIdle = PointerIdle;
  status.viewMode = ViewModeOf;
  status.pageContext = PageContext;
  status.pageName = CurrentPageName;
  status.pageNameIsUnique = NameIsUnique;
  status.setPageName = SetPageName;
  status.objectMarks = ObjectMarks;
  StatusSetPresHooks(&status);

  UserSetupHooks setup = UserSetupCurrentHooks();
  setup.getRecord = UserSetupOf;
  setup.setRecord = SetUserSetupOf;
  setup.prereleaseWords = PrereleaseWordsOf;
  setup.heapRecord = HeapsOf;
  setup.undoEnable = EnableUndoOf;
  setup.borderMode = BorderModeOf;
  setup.setBorderMode = SetBorderModeOf;
  setup.rebuildMasterImages = RebuildBackgroundsOf;
  setup.runUserSetupDialog = UserSetupRunDialog;
  setup.setCoordinatesSwitch = SetCoordinatesOf;
  setup.setBigCrosshair = SetBigCrosshairOf;
  setup.setReplicate = SetReplicateOf;
  setup.clearCoordinateReadout = ClearReadoutOf;
  setup.clearControlLineField2 = ClearReadoutField;
  setup.currentTool = CurrentToolOf;
  setup.setCrosshairAttribute = SetCrosshairOf;
  setup.sorterShown = SorterShownOf;
  setup.sorterLayout = SorterLayoutOf;
  setup.invalidatePageView = InvalidatePageOf;
  UserSetupSetHooks(&setup);

  UnitPresHooks units{PageScaleOf, UnitOf};
  UnitSetPresHooks(&units);
}

void PresReportNotImplemented(UINT command) { AppReportNotImplemented(command); }


void PresResetForTest() {
  OutDevResetForTest();
  PresInitResetForTest();
  PresWndResetForTest();
}


// Charts on pages: the presentation's hooks for chart objects. A chart is a group
// object whose property 6 holds its chart record; Graph New places one, the page
// view rebuilds it before painting and after a move or resize, the native file
// writes and reads its records, and chart undo records become command 1322.
#include "chart/draw/chobjpres.h"

#include <cstring>
#include <map>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/tavapp.h"
#include "app/utils.h"
#include "chart/draw/chdosread.h"
#include "chart/draw/chplot.h"
#include "chart/draw/chxferrec.h"
#include "chart/draw/datawin_pres.h"
#include "chart/draw/chobjcmd.h"
#include "chart/model/chattr.h"
#include "chart/model/chgallery.h"
#include "chart/model/chlink.h"
#include "chart/model/chnative.h"
#include "chart/model/chpres.h"
#include "chart/model/chundo.h"
#include "files/drwfile.h"
#include "files/ospio.h"
#include "graphics/oogs_group.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"

namespace {

// Null for a null presentation, and possibly null for one that has no chart context. Code that
// creates charts tests the result before using it.
ChartContext* Ctx(PresInst* pres) { return pres ? static_cast<ChartContext*>(pres->chartContext) : nullptr; }
// Null both for a null object and for one without the chart property, so callers also use it to
// test whether an object is a chart.
ChartRecord* ChartOf(const OogsObject* o) {
  return o ? reinterpret_cast<ChartRecord*>(ObjPropGet(o, PROP_CHART)) : nullptr;
}

// A new chart without a template shows three series over four quarters, so that
// Graph New puts a chart that can be seen and edited on the page.
void FillStartingData(ChartRecord* chart) {
  // Rows are series and columns are points. The model counts both from 1, hence the s + 1 and p +
  // 1 below: kValues[1][2], which is 34, becomes the value of series 2 ("West") at point 3 ("3rd
  // Qtr").
  static const double kValues[3][4] = {{20, 27, 90, 20}, {30, 38, 34, 31}, {45, 46, 45, 43}};
  static const char* const kSeries[3] = {"East", "West", "North"};
  for (int s = 0; s < 3; ++s) {
    ChSetText(kSeries[s], chart, CH_CLASS_LEGEND, s + 1, 1);
    for (int p = 0; p < 4; ++p) ChSetValue(chart, 0, s + 1, p + 1, kValues[s][p]);
  }
  static const char* const kPoints[4] = {"1st Qtr", "2nd Qtr", "3rd Qtr", "4th Qtr"};
  for (int p = 0; p < 4; ++p) ChSetText(kPoints[p], chart, CH_CLASS_AXIS_LABEL, 1, p + 1);
}

// The position of an object in its page's list from the back, -1 when absent.
int ObjectIndex(GPage* page, OogsObject* object) {
  // Undo keeps this position instead of a pointer, because restoring a chart through the undo
  // copier makes a new object and a kept pointer to the old one would dangle.
  int n = 0;
  for (OogsObject* o = ObjBackMost(page->context); o; o = ObjNextInList(o), ++n)
    if (o == object) return n;
  return -1;
}
// The inverse of ObjectIndex. An index past the end gives null, which ChartOf turns into "no
// chart", so UndoUndo then reports 0 instead of touching another object.
OogsObject* ObjectAt(GPage* page, int index) {
  int n = 0;
  for (OogsObject* o = ObjBackMost(page->context); o; o = ObjNextInList(o), ++n)
    if (n == index) return o;
  return nullptr;
}

// ---- Undo command 1322 -----------------------------------------------------------------

struct UndoData {
  // Counted from the back of the page's list, starting at 0.
  int16_t objectIndex;
  // Owned by the undo step from the moment UndoDo keeps it until UndoFree releases it.
  void* data;
  // The string resource that names the action in the Undo item.
  uint16_t stringId;
  // Says how data is to be read. ChUndoApply and ChUndoFree both need it, so it must stay paired
  // with data.
  uint16_t kind;
};

// Either fills in the name of a kept step (mode 4) or takes over the data of a new chart undo
// record. For a new record, 1 means carry on, whether or not a step was kept, and 0 means the step
// could not be recorded.
int UndoDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  if (mode == 4) {  // the action's name for the Undo item
    // In this mode undoData is not a place for a result but an array of two pointers: the kept
    // step, then the caller's text buffer, which must hold at least 80 characters.
    void** a = reinterpret_cast<void**>(undoData);
    auto* d = static_cast<UndoData*>(a[0]);
    auto* buffer = static_cast<char*>(a[1]);
    if (d && App().resources) LoadString(App().resources, d->stringId, buffer, 80);
    return 1;
  }
  // Put there by ChObjPresMessageHook from the message's lParam.
  auto* record = static_cast<ChartUndoRecord*>(args.object);
  if (record == nullptr) return 0;
  // The step's data is ours from here on: a step that is not kept frees it now.
  const auto drop = [&](int result) {
    // Releases the data the record points to, not the record itself. It must not run once the data
    // has been handed to an UndoData, or UndoFree would release it a second time.
    ChUndoFree(Ctx(pres), record->kind, record->data);
    return result;
  };
  // Not recording is no failure: the change to the chart stands and simply cannot be undone.
  if (mode != CMD_MODE_RECORD) return drop(1);  // nothing records undo
  GPage* page = pres->currentPage;
  // The group must still hold the very chart the record was made for. Otherwise the position
  // stored below would lead undo to a different chart.
  if (page == nullptr || record->group == nullptr || ChartOf(record->group) != record->chart) return drop(0);
  const int index = ObjectIndex(page, record->group);
  if (index < 0) return drop(0);
  // Allocated after the checks, so the early exits have just the record's data to release.
  auto* d = static_cast<UndoData*>(UndoBufAlloc(pres, sizeof(UndoData)));
  if (d == nullptr) return drop(0);
  *d = UndoData{static_cast<int16_t>(index), record->data, record->stringId, record->kind};
  *undoData = d;
  return 1;
}

// The step stores no page. The position is looked up on the page that is current when undo runs,
// so that page must be the one recorded on, with its objects in the same order as then.
int UndoUndo(PresInst* pres, int, void* undoData) {
  auto* d = static_cast<UndoData*>(undoData);
  if (d == nullptr || pres->currentPage == nullptr) return 0;
  ChartRecord* chart = ChartOf(ObjectAt(pres->currentPage, d->objectIndex));
  return chart ? ChUndoApply(chart, d->kind, d->data) : 0;
}

void UndoFree(PresInst* pres, void* undoData) {
  auto* d = static_cast<UndoData*>(undoData);
  if (d == nullptr) return;
  // The chart data goes first, since its kind and pointer are read from the block that is freed
  // next.
  ChUndoFree(Ctx(pres), d->kind, d->data);
  UndoBufFree(pres, d);
}

// ---- Native records ------------------------------------------------------------------------

struct ReadChart {
  // The loader's progress, including the chart built so far.
  ChNativeRead read{};
  // Set by the header record. Set and end records that arrive without a header are skipped because
  // of it.
  bool active = false;
};
// Keyed by the read in progress, so that a read started inside another keeps its own chart.
// Entries must be erased when a read ends, since a later read state may get the same address.
std::map<const DrwReadState*, ReadChart>& Reads() {
  static std::map<const DrwReadState*, ReadChart> reads;
  return reads;
}

// Writes the object's properties as six-byte records: two bytes of tag, then four of value. The
// chart property is left out because its value is a pointer, which means nothing in a file. The
// first write error ends the loop and is returned.
uint32_t WriteProperties(IOFile* file, const OogsObject* object) {
  int16_t tag = 0;
  uintptr_t value = 0;
  for (int16_t n = 1; ObjPropNth(object, n, &tag, &value) != 0; ++n) {
    if (tag == PROP_CHART) continue;
    uint8_t rec[6];
    OspPut16(rec, static_cast<uint16_t>(tag));
    OspPut32(rec + 2, static_cast<uint32_t>(value));
    if (uint32_t e = OspIOWriteRec(file, OSP_TAG_PROPERTY, sizeof rec, rec)) return e;
  }
  return 0;
}

// written tells the caller whether the object was a chart. It is set before saving, so a failed
// save is still reported as a chart, together with its error.
uint32_t WriteChartObject(PresInst* pres, void*, void* object, IOFile* file, uint32_t flags, int* written) {
  *written = 0;
  auto* o = static_cast<OogsObject*>(object);
  if (ChartOf(o) == nullptr) return 0;
  *written = 1;
  return ChObjSaveChart(pres, o, file, flags);
}

// A null object makes ChObjSaveChart take the default chart and write no properties after it.
uint32_t WriteDefaultChart(PresInst* pres, IOFile* file, uint32_t flags) {
  return pres->defaultChart ? ChObjSaveChart(pres, nullptr, file, flags) : 0;
}

uint32_t ReadHeader(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  ReadChart& r = Reads()[s];
  if (r.active && r.read.chart) ChReadEnd503(&r.read, 1);  // a chart without its end record
  // Starts from a clean state, so nothing of an earlier chart in the same read carries over.
  r = ReadChart{};
  r.active = true;
  ChReadHeader501(Ctx(s->pres), &r.read, length, data);
  return 0;
}

// Returns 0 even when the record is skipped, so that a stray one does not stop the reading of the
// file.
uint32_t ReadSet(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  auto it = Reads().find(s);
  if (it == Reads().end() || !it->second.active) return 0;
  ChReadRecord502(&it->second.read, length, data);
  return 0;
}

uint32_t ReadEnd(DrwReadState* s, uint16_t, const uint8_t*, uint16_t) {
  auto it = Reads().find(s);
  if (it == Reads().end() || !it->second.active) return 0;
  // Copied out before the erase invalidates the iterator. With the entry gone, ReadLoopEnd cannot
  // end the same chart again.
  ChNativeRead read = it->second.read;
  Reads().erase(it);
  if (ChReadEnd503(&read, 0) || read.chart == nullptr) return 0;  // a damaged chart is left out
  auto* page = s->currentPage ? static_cast<GPage*>(s->currentPage(s)) : nullptr;
  if (page == nullptr) {
    // A chart of no page is the presentation's default chart.
    if (s->pres->defaultChart) ChDestroyChart(static_cast<ChartRecord*>(s->pres->defaultChart));
    // The presentation owns its default chart, which is why the previous one was destroyed first.
    s->pres->defaultChart = read.chart;
    return 0;
  }
  // The frame read from the file is kept (last argument 0). On failure ChObjAttach has already
  // destroyed the chart, so nothing is left to release here.
  OogsObject* group = ChObjAttach(s->pres, page, read.chart, 0);
  if (group == nullptr) return 0;
  // The page reader's join starts the object's client value afresh, which holds
  // its properties: the chart's property is given again after it.
  ObjPropRemove(group, PROP_CHART);
  const uint32_t e = s->joinObject ? s->joinObject(s, group) : 0;
  if (!ObjPropSet(page, group, PROP_CHART, reinterpret_cast<uintptr_t>(read.chart))) {
    OogsDeleteObject(group);
    ChDestroyChart(read.chart);
    return e;
  }
  return e;
}

// Ends a chart whose end record never came, for instance in a file cut short, and drops the entry.
// The result of the read passes through unchanged.
uint32_t ReadLoopEnd(DrwReadState* s, uint32_t result) {
  auto it = Reads().find(s);
  if (it != Reads().end()) {
    if (it->second.active && it->second.read.chart) ChReadEnd503(&it->second.read, 1);
    Reads().erase(it);
  }
  return result;
}

}  // namespace

// ---- Objects ---------------------------------------------------------------------------------

OogsObject* ChObjAttach(PresInst* pres, GPage* page, ChartRecord* chart, int defaultFrame) {
  if (chart == nullptr || page == nullptr) return nullptr;
  if (defaultFrame) {
    // The frame is set before the group is made, so the chart is first laid out in its final
    // place.
    RECT frame{};
    DrawWndDefaultObjRect(pres, &frame);
    ChSetFrameRect(chart, &frame);
  }
  OogsObject* group = ChAttachToView(chart, page->context, page);
  // Once the property is set, the object owns the chart and the page's destroyed hook frees it. If
  // that fails, the group link is cleared before the chart is destroyed, so it no longer refers to
  // the deleted group. Callers must not use the chart after a null result.
  if (group == nullptr || !ObjPropSet(page, group, PROP_CHART, reinterpret_cast<uintptr_t>(chart))) {
    if (group) OogsDeleteObject(group);
    chart->group = nullptr;
    ChDestroyChart(chart);
    return nullptr;
  }
  OogsSetAttr(group, ATTR_CLIENTPAINT, 1);
  ChFlagRebuild(chart);
  ChRebuild(chart);
  return group;
}

OogsObject* ChObjGraphNew(PresInst* pres) {
  ChartContext* context = Ctx(pres);
  if (context == nullptr || pres->currentPage == nullptr) return nullptr;
  ChObjUpdateContextFrame(pres);
  // Without a default chart a new chart starts as a bar chart of the starting
  // data; the user picks its type and style in the New Gallery.
  auto prepare = [](ChartRecord* chart) {
    ChSetType(chart, CH_TYPE_BAR);
    FillStartingData(chart);
  };
  // The default chart may be null here; prepare serves that case.
  ChartRecord* chart = ChNewChartGallery(context, static_cast<ChartRecord*>(pres->defaultChart), prepare);
  if (chart == nullptr) return nullptr;
  OogsObject* group = ChObjAttach(pres, pres->currentPage, chart, 1);
  if (group == nullptr) return nullptr;
  OogsContext* c = pres->currentPage->context;
  // The old marks are hidden while the old selection still says where they are; after deselecting,
  // they could no longer be found. The new object's marks are shown once it is selected.
  OogsHideSelectionMarks(c);
  OogsDeselectAll(c);
  OogsSelect(group);
  OogsShowMarks(group, 1);
  OogsInvalidateObject(c, nullptr);
  return group;
}

// Takes the same path as ChObjGraphNew with the chart coming from a file. Leaving it as the sole
// selection lets ChObjFindSelected find it for the next chart command.
OogsObject* ChObjImportChartFile(PresInst* pres, const char* path, int kind, const char* extra) {
  ChartContext* context = Ctx(pres);
  if (context == nullptr || pres->currentPage == nullptr) return nullptr;
  ChObjUpdateContextFrame(pres);
  ChartRecord* chart = ChImportChartFile(context, path, kind, extra);
  if (chart == nullptr) return nullptr;
  OogsObject* group = ChObjAttach(pres, pres->currentPage, chart, 1);
  if (group == nullptr) return nullptr;
  OogsContext* c = pres->currentPage->context;
  OogsHideSelectionMarks(c);
  OogsDeselectAll(c);
  OogsSelect(group);
  OogsShowMarks(group, 1);
  OogsInvalidateObject(c, nullptr);
  return group;
}

OogsObject* ChObjImportDosDrawingChart(PresInst* pres, OogsContext* objects, const uint8_t* header,
                                       const uint8_t* records, size_t length) {
  ChartContext* context = Ctx(pres);
  if (context == nullptr || header == nullptr) return nullptr;
  // The page being read: the current one, or a page of a portfolio being filled.
  GPage* page = pres->currentPage && pres->currentPage->context == objects ? pres->currentPage : nullptr;
  // Looks through the pages and then the masters, counting from 1. The page == nullptr test in the
  // inner loop ends both searches at the first match.
  for (GPageList* list : {pres->pages, pres->masters})
    for (int i = 1; page == nullptr && list && i <= GPageListCount(list); ++i)
      if (GPage* p = GPageListNth(list, i); p && p->context == objects) page = p;
  // Tested before the chart is read, so there is no chart to destroy on this path.
  if (page == nullptr) return nullptr;
  ChObjUpdateContextFrame(pres);
  // The header byte is taken as signed, so 0xFF is passed as -1. The header must therefore hold at
  // least 115 bytes; length covers the records alone.
  ChartRecord* chart = ChImportDosDrawingChart(context, records, length, static_cast<int8_t>(header[114]));
  return chart ? ChObjAttach(pres, page, chart, 1) : nullptr;
}

// Other selected objects do not count: one chart selected together with two lines still gives the
// chart, while two charts give null.
OogsObject* ChObjFindSelected(PresInst* pres) {
  if (pres == nullptr || pres->currentPage == nullptr) return nullptr;
  OogsObject* found = nullptr;
  for (OogsObject* o = OogsLastSelected(pres->currentPage->context); o; o = OogsStepSelected(o, 1)) {
    if (!ChartOf(o)) continue;
    if (found) return nullptr;  // more than one: none
    found = o;
  }
  return found;
}

void ChObjRebuild(GPage*, OogsObject* object) {
  if (ChartRecord* chart = ChartOf(object)) ChRebuild(chart);
}

void ChObjSyncFrame(GPage*, OogsObject* object, int16_t, int16_t b) {
  ChartRecord* chart = ChartOf(object);
  if (chart == nullptr) return;
  RECT box{};
  OogsGetBox(object, &box);
  // The object is the authority here: after a move or resize its box is copied into the chart, and
  // the layout follows from that.
  chart->frame = box;
  if (b & 2) ChFlagRebuild(chart);
  ChFlagRebuild(chart);  // a new frame lays the chart out again
  ChRebuild(chart);
  OogsInvalidateArea(object);
}

// Returns 0 with the buffer untouched for an object that is no chart, so the caller can name it in
// its own way.
int ChObjElementName(OogsObject* object, char* buffer, int size) {
  ChartRecord* chart = ChartOf(object);
  if (chart == nullptr) return 0;
  ChElementName(chart, buffer, size);
  return 1;
}

// Returns 1 for every chart object, whatever was hit, to tell the caller the click has been dealt
// with; 0 means the object is no chart.
int ChObjSelectElement(PresInst* pres, OogsObject* object, const OogsHitReport* hit, int doubleClick) {
  ChartRecord* chart = ChartOf(object);
  if (chart == nullptr) return 0;
  OogsObject* member = hit ? hit->member : nullptr;
  // The group's own frame rectangle is no element: the chart as a whole.
  if (member && OogsGetClientData(member) == 0) member = nullptr;
  if (!doubleClick) {
    ChElementSelect(chart, member);
    return 1;
  }
  if (ChElementDoubleClick(chart, member) == 1 && pres) {
    CmdArgs args;
    // The object travels with command 1323, so the data sheet opens for the chart that was
    // clicked.
    args.object = object;
    CmdExecuteWith(pres, 1323, args);
  }
  return 1;
}

uint32_t ChObjSaveChart(PresInst* pres, OogsObject* object, IOFile* file, uint32_t flags) {
  auto* chart = object ? ChartOf(object) : static_cast<ChartRecord*>(pres->defaultChart);
  if (chart == nullptr) return 0;
  // Brings the chart's frame up to date before it is written. The default chart is on no page and
  // has no object to agree with.
  if (object) ChSyncFrame(chart, 0);
  // The older file version keeps charts as interchange records.
  if (uint32_t e = (flags & DRW_OLD_FORMAT) ? ChXferSaveObject(chart, file) : ChSaveNative(chart, file)) return e;
  // Properties follow the chart's records because, on reading, the object does not exist until
  // ReadEnd has handled the end record.
  return object ? WriteProperties(file, object) : 0;
}

// Turns the chart code's messages into presentation actions. A WM_CHART_UNDO record becomes
// command 1322, whose UndoDo takes over its data. Other messages return 1.
LRESULT ChObjPresMessageHook(PresInst* pres, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_CHART_SHEET_CLOSED) return ChObjSheetClosed(pres);
  if (message == WM_CHART_UNDO && lParam) {
    CmdArgs args;
    args.object = reinterpret_cast<void*>(lParam);
    return CmdExecuteWith(pres, 1322, args);
  }
  return 1;
}

void ChObjJoinPres() {
  ChDrawJoin();
  ChLinkInstall();
  // Starts from the hooks already installed and replaces three, so the rest stay in force. This
  // must be installed before ChObjJoinCopies, which takes the current hooks and builds on them;
  // installing this copy afterwards would wipe out the copier's hooks.
  CmdSeamHooks hooks = CmdSeams();
  hooks.chartGraphNew = [](PresInst* pres) -> void* { return ChObjGraphNew(pres); };
  hooks.chartFindSelected = [](PresInst* pres) -> void* { return ChObjFindSelected(pres); };
  hooks.chartSetUndoEnabled = [](PresInst* pres, int on) { ChSetUndoEnabled(Ctx(pres), on); };
  CmdSeamInstall(&hooks);
  ChObjJoinCommands();
  ChObjJoinCopies();
  CmdSeamRegister(SEAM_CHART_UNDO, UndoDo, UndoUndo, UndoFree);
  ChObjJoinDataSheet();
  ChObjPageHooks& page = ChObjPage();
  page.rebuild = ChObjRebuild;
  page.syncFrame = ChObjSyncFrame;
  page.elementName = ChObjElementName;
  page.selectElement = ChObjSelectElement;
  page.presMessage = ChObjPresMessageHook;
  // This is what makes a page object the owner of its chart: when the object goes, its chart is
  // destroyed with it.
  page.destroyed = [](void* chart) { ChDestroyChart(static_cast<ChartRecord*>(chart)); };
  DrwRecordTable& t = DrwRecords();
  t.chartObject = WriteChartObject;
  t.steps[DRW_STEP_CHARTS] = WriteDefaultChart;
  t.readers[CH_REC_HEADER] = ReadHeader;
  t.readers[CH_REC_SET] = ReadSet;
  t.readers[CH_REC_END] = ReadEnd;
  // A hook that is already there is kept.
  if (t.readEnd == nullptr) t.readEnd = ReadLoopEnd;
  ChXferJoinRecords();
}

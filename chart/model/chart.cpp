// The chart context, the chart record and its lifetime, chart types, the state
// word with its edit brackets, and the chart's group object.
#include "chart/model/chart.h"

#include <algorithm>

#include "app/dbg.h"
#include "app/tavapp.h"
#include "chart/model/chattr.h"
#include "chart/model/chlink.h"
#include "chart/model/datawin.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"

namespace {

// Holds the one drawing function shared by all charts; while it is null, ChRender only settles the
// state word.
struct ChartModule {
  ChRenderFn render = nullptr;
};
ChartModule& S() {
  static ChartModule s;
  return s;
}

constexpr uint16_t kZeroFill = 1;
constexpr uint32_t kDbgUnitScale = 0x0002;

// Flag words by type; entry 0 is what a chart whose type byte is 0 gets.
constexpr uint32_t kTypeFlags[CH_TYPE_COUNT + 1] = {
    0x00292D08, 0x00025E71, 0x00025471, 0x00025F11, 0x00025511, 0x00044E72, 0x00105C07,
    0x00214CF2, 0x00288C38, 0x00000F13, 0x00045F79, 0x0018080A, 0x00722C11, 0x00085C07,
};
// The Graph Type command of each type.
constexpr int kTypeCommands[CH_TYPE_COUNT + 1] = {0,    5022, 5023, 5030, 5031, 5021, 5024,
                                                  5025, 5027, 5028, 5029, 5026, 5032, 5033};

// The state word keeps the live edit depth in its two lowest bits and a parked depth in the two
// above them.
int Nesting(const ChartRecord* c) { return c->state & CH_STATE_NEST; }
int SavedNesting(const ChartRecord* c) { return (c->state & CH_STATE_SAVED_NEST) >> 2; }
void SetNesting(ChartRecord* c, int n) { c->state = static_cast<uint16_t>((c->state & ~CH_STATE_NEST) | (n & 3)); }
// A nesting parked during a redraw comes back.
void RestoreSavedNesting(ChartRecord* c) {
  // A parked depth of 0 means nothing is parked, so the live depth stays. Otherwise it replaces
  // the live one: with 1 parked and 0 live, the low four bits go from 0100 to 0001.
  if (SavedNesting(c) == 0) return;
  SetNesting(c, SavedNesting(c));
  c->state = static_cast<uint16_t>(c->state & ~CH_STATE_SAVED_NEST);
}

}  // namespace

// ---- Contexts --------------------------------------------------------------------------

ChartContext* ChCreateContext(FMContext* fonts, MMHeapHandle heap, PBCContext* drawing, const COLORREF* palette,
                              const char* paletteName, HWND presWindow) {
  // The block comes zero-filled, so fields not set below start at 0. That includes the nominal
  // frame, for which ChScaleFactor answers 1.0.
  auto* c = static_cast<ChartContext*>(MMHeapSBlkAlloc(heap, sizeof(ChartContext), kZeroFill));
  if (c == nullptr) return nullptr;
  c->paletteColours = palette;
  c->paletteName = paletteName;
  c->drawing = drawing;
  c->fonts = fonts;
  c->presWindow = presWindow;
  c->heap = heap;
  c->words[0] = 20;
  c->words[1] = 20;
  c->words[2] = 250;
  c->words[3] = 200;
  c->marks[0] = c->marks[1] = -1;
  return c;
}

// Frees the context block alone. Charts keep a pointer to their context and read it when their
// type changes or their scale is computed, so they must not be used after this.
void ChDestroyContext(ChartContext* context) {
  if (context == nullptr) return;
  // The data sheet closes with its presentation; none can be open without it.
  ChCloseDataSheet(context);
  context->dataSheet = 0;
  MMHeapSBlkFree(context);
}

void ChContextSetNominalFrame(ChartContext* context, const RECT* frame) {
  if (context && frame) context->nominalFrame = *frame;
}
void ChContextSetExtent(ChartContext* context, double unitsPerInch) {
  if (context) context->unitsPerInch = unitsPerInch;
}
void ChSetUndoEnabled(ChartContext* context, int on) {
  if (context) context->undoRecording = static_cast<uint16_t>(on != 0);
}

// ---- Charts ------------------------------------------------------------------------------

ChartRecord* ChCreate(ChartContext* context, uint16_t reserved, uint16_t databaseHeapSize, int withSchema) {
  // On success the chart is returned with its database locked, and the caller has to unlock it.
  // Without a schema the type stays 0 and the content is left for the caller to fill in.
  if (context == nullptr) return nullptr;
  auto* chart = static_cast<ChartRecord*>(MMHeapSBlkAlloc(context->heap, sizeof(ChartRecord), kZeroFill));
  if (chart == nullptr) return nullptr;
  if (!ChDbCreate(databaseHeapSize, &chart->database, nullptr)) {
    // There is no database yet, so only the block is freed instead of going through
    // ChDestroyChart.
    MMHeapSBlkFree(chart);
    return nullptr;
  }
  chart->context = context;
  ChDbLock(chart->database);
  if (withSchema && (!ChCreateDefaultSchema(chart->database) || !ChSetType(chart, CH_TYPE_LINE))) {
    // The lock taken above is released before the database is destroyed; ChDestroyChart does not
    // unlock.
    ChDbUnlock(chart->database);
    ChDestroyChart(chart);
    return nullptr;
  }
  return chart;
}

ChartRecord* ChCreateFromTemplate(ChartContext* context, ChartRecord* templ) {
  // The default schema is built only when there is no template, since ChCopyInto supplies both
  // type and database content otherwise. The result is still locked, as ChCreate left it.
  ChartRecord* chart = ChCreate(context, 0, 0, templ == nullptr);
  if (chart == nullptr) return nullptr;
  const int ok = templ ? ChCopyInto(templ, chart) : ChSetHlcoLegends(chart);
  if (!ok) {
    ChDbUnlock(chart->database);
    ChDestroyChart(chart);
    return nullptr;
  }
  return chart;
}

// Same result as ChCreateFromTemplate but with the database unlocked; a null template therefore
// gives a default line chart.
ChartRecord* ChCopyChart(ChartContext* context, ChartRecord* templ) {
  ChartRecord* chart = ChCreateFromTemplate(context, templ);
  if (chart) ChDbUnlock(chart->database);
  return chart;
}

// Locks only the template; ChCreateFromTemplate passes a target that ChCreate has already locked.
// If the database copy fails, the target keeps its new type, and the caller there discards the
// chart.
int ChCopyInto(ChartRecord* templ, ChartRecord* target) {
  if (templ == nullptr || target == nullptr) return 0;
  ChDbLock(templ->database);
  int ok = ChSetType(target, templ->type);
  if (ok) ok = ChDbCopyAll(templ->database, target->database);
  ChDbUnlock(templ->database);
  return ok;
}

// The caller must have given up its database lock. The chart's drawing objects are not deleted
// here; ChDeleteGenerated does that and needs the chart to be still alive.
void ChDestroyChart(ChartRecord* chart) {
  if (chart == nullptr) return;
  ChLinkApply(chart, CH_LINK_TERMINATE, 0);  // no link may feed a chart that is gone
  ChDbDestroy(chart->database);
  MMHeapSBlkFree(chart);
}

void ChSetFrameRect(ChartRecord* chart, const RECT* frame) {
  if (chart && frame) chart->frame = *frame;
}
void ChGetFrameRect(const ChartRecord* chart, RECT* out) {
  if (chart && out) *out = chart->frame;
}

OogsObject* ChAttachToView(ChartRecord* chart, OogsContext* objectContext, void* page) {
  if (chart == nullptr) return nullptr;
  // The object context must be stored first, because ChCreateGroupObject creates its objects in
  // it. If that fails, the group is null and the chart stays without one.
  chart->objectContext = objectContext;
  chart->page = page;
  chart->group = ChCreateGroupObject(chart);
  return chart->group;
}

OogsObject* ChGetGroup(const ChartRecord* chart) { return chart ? chart->group : nullptr; }
OogsContext* ChGetObjectContext(const ChartRecord* chart) { return chart ? chart->objectContext : nullptr; }
void* ChGetPage(const ChartRecord* chart) { return chart ? chart->page : nullptr; }

// ---- Commands ------------------------------------------------------------------------------

void ChNotImplementedBox(const char* name) { MessageBox(App().frame, name, "Chart Not Implemented", MB_OK); }

int ChClipCommand(ChartRecord* chart, int code) {
  if (chart == nullptr) return -1;
  // Codes 1 to 10 except 7 get through; the others show the box and return 0, while a null chart
  // returns -1.
  if (code == 7 || code < 1 || code > 10) {
    ChNotImplementedBox("ChClipCommand");
    return 0;
  }
  // Cut, Copy, Paste and Clear act on the chart's open data sheet; the link codes
  // (paste link, edit links, delete, update, mode) on the chart's data links.
  if (code != CH_CLIP_CUT && code != CH_CLIP_COPY && code != CH_CLIP_PASTE && code != CH_CLIP_CLEAR)
    return ChLinkRunCommand(chart, code, 0);
  const DataSheetState* sheet = DataWinStateOfChart(chart);
  // The command is dropped unless the sheet found is really showing this chart.
  if (sheet == nullptr || sheet->chart != chart) return 0;
  ChDbLock(chart->database);
  const int result = DataWinClipCommand(chart, code);
  ChDbUnlock(chart->database);
  return result;
}

int ChCopyUndo(ChartRecord*) {
  ChNotImplementedBox("ChCopyUndo");
  return 0;
}
int ChRestoreFromUndo(ChartRecord*) {
  ChNotImplementedBox("ChRestoreFromUndo");
  return 0;
}
int ChClipQueryEnabled(ChartRecord*) {
  ChNotImplementedBox("ChClipQueryEnabled");
  return 0;
}

// ---- Types ------------------------------------------------------------------------------------

uint8_t ChGetType(const ChartRecord* chart) { return chart ? chart->type : 0; }

// Type 0 is refused here although the table has an entry for it, which ChApplyTypeFlags does use.
// On a 0 return, out is not written.
int ChLookupTypeFlags(int type, uint32_t* out) {
  if (type < 1 || type > CH_TYPE_COUNT) return 0;
  *out = kTypeFlags[type];
  return 1;
}

int ChSetType(ChartRecord* chart, int type) {
  if (chart == nullptr) return 0;
  // Only the low five bits are kept, so 33 would be stored as 1. The type is written before it is
  // checked: a value above CH_TYPE_COUNT makes the call return 0 but stays in the record.
  chart->type = static_cast<uint8_t>(type & 0x1F);
  return ChApplyTypeFlags(chart);
}

int ChApplyTypeFlags(ChartRecord* chart) {
  if (chart == nullptr || chart->type > CH_TYPE_COUNT) return 0;
  chart->typeFlags = kTypeFlags[chart->type];
  ChFlagRebuild(chart);
  // The context's sheet is told whichever chart it shows, with the changed chart as the message's
  // last argument. SendMessage returns only after the sheet has handled it.
  if (chart->context && chart->context->dataSheet)
    SendMessage(chart->context->dataSheet, WM_CHART_SHEET_CODE, 1, reinterpret_cast<LPARAM>(chart));
  return 1;
}

int ChTypeCommand(int type) { return type >= 1 && type <= CH_TYPE_COUNT ? kTypeCommands[type] : 0; }
// The command numbers do not follow the type order (type 1 is 5022, type 5 is 5021), so the table
// is searched. An unknown command gives 0, which is no type.
int ChTypeOfCommand(int command) {
  for (int t = 1; t <= CH_TYPE_COUNT; ++t)
    if (kTypeCommands[t] == command) return t;
  return 0;
}

// ---- State and brackets -----------------------------------------------------------------------

void ChFlagRebuild(ChartRecord* chart) {
  // Only marks the chart; nothing is drawn until ChRedrawIfNeeded invalidates it and ChRender
  // runs.
  if (chart) chart->state |= CH_STATE_REBUILD;
}
void ChInvalidate(ChartRecord* chart) { ChFlagRebuild(chart); }

// Remembers the latest change only, packed into bit fields, and marks the chart for rebuilding.
// The upper four bits of changeClass are preserved.
void ChNoteChange(ChartRecord* chart, int cls, int subclass, int item, int functype) {
  if (chart == nullptr) return;
  chart->changeSubclass = static_cast<uint8_t>(subclass & 0x3F);
  chart->changeClass = static_cast<uint8_t>((chart->changeClass & 0xF0) | (cls & 0x0F));
  // The function type takes the top four bits and the item the lower twelve: functype 2 with item
  // 5 gives 0x2005.
  chart->changeItem = static_cast<uint16_t>((functype << 12) | (item & 0x0FFF));
  chart->state |= CH_STATE_REBUILD;
}

void ChBeginEdit(ChartRecord* chart) {
  if (chart == nullptr) return;
  // A depth parked by ChRedrawAfterEdit must return first, or this bracket would be counted from
  // 0.
  RestoreSavedNesting(chart);
  // The depth stops at 2, so brackets nested deeper than that are not counted.
  if (Nesting(chart) < 2) SetNesting(chart, Nesting(chart) + 1);
}

void ChEndEdit(ChartRecord* chart) {
  if (chart == nullptr) return;
  RestoreSavedNesting(chart);
  // An end without a begin leaves the depth at 0. The redraw that follows happens only when the
  // depth has reached 0 and a change was marked.
  if (Nesting(chart) > 0) SetNesting(chart, Nesting(chart) - 1);
  ChRedrawIfNeeded(chart);
}

// Lets a redraw through in the middle of an edit: the depth is parked and set to 0, which is what
// ChNeedsRebuild requires. It comes back at the next begin or end, in ChRender without a renderer,
// or when ChNeedsRebuild finds nothing to do.
void ChRedrawAfterEdit(ChartRecord* chart) {
  if (chart == nullptr) return;
  // An already parked depth is kept. On a second call in a row the live depth is 0, and parking
  // that would lose the real one.
  if (SavedNesting(chart) == 0)
    chart->state = static_cast<uint16_t>((chart->state & ~CH_STATE_SAVED_NEST) | (Nesting(chart) << 2));
  SetNesting(chart, 0);
  ChRedrawIfNeeded(chart);
}

// Copies the rebuild mark, set or clear, into the saved bit, for ChFlagTakeRebuild to put back
// later.
void ChFlagToggleA(ChartRecord* chart) {
  if (chart == nullptr) return;
  chart->state = static_cast<uint16_t>((chart->state & ~CH_STATE_SAVED_REBUILD) |
                                       ((chart->state & CH_STATE_REBUILD) ? CH_STATE_SAVED_REBUILD : 0));
}

int ChFlagTakeRebuild(ChartRecord* chart) {
  if (chart == nullptr) return 0;
  // The saved mark replaces the current one, and 0x10 reports that this changed it. If the mark
  // was clear when saved and ChNoteChange has set it since, it is cleared again and 0x10 is
  // returned. The saved bit itself stays.
  const uint16_t before = chart->state & CH_STATE_REBUILD;
  chart->state = static_cast<uint16_t>((chart->state & ~CH_STATE_REBUILD) |
                                       ((chart->state & CH_STATE_SAVED_REBUILD) ? CH_STATE_REBUILD : 0));
  return (chart->state & CH_STATE_REBUILD) != before ? 0x10 : 0;
}

// More than a query: whenever the answer is 0 for a chart, a parked depth is restored, so calling
// it can end the state ChRedrawAfterEdit set up.
int ChNeedsRebuild(ChartRecord* chart) {
  if (chart == nullptr) return 0;
  if ((chart->state & CH_STATE_REBUILD) && Nesting(chart) == 0) return 1;
  RestoreSavedNesting(chart);
  return 0;
}

int ChEditNesting(const ChartRecord* chart) { return chart ? Nesting(chart) : 0; }

void ChRedrawIfNeeded(ChartRecord* chart) {
  // The order of the tests matters: ChNeedsRebuild answers 0 for a null chart, which keeps the
  // second test from reading through it. A chart not yet attached to a view has nothing to
  // invalidate and keeps its mark.
  if (!ChNeedsRebuild(chart) || chart->objectContext == nullptr) return;
  if (chart->group) OogsInvalidateArea(chart->group);
  OogsInvalidateObject(chart->objectContext, nullptr);
}

void ChRefresh(ChartRecord* chart) { ChRedrawIfNeeded(chart); }

double ChScaleFactor(const ChartRecord* chart) {
  if (DebugFlags() & kDbgUnitScale) return 1.0;
  // Frames have their top above their bottom in value, so the height is top minus bottom.
  const int w = chart->frame.right - chart->frame.left, h = chart->frame.top - chart->frame.bottom;
  const RECT& n = chart->context->nominalFrame;
  const int nw = n.right - n.left, nh = n.top - n.bottom;
  const int nominal = std::min(nw, nh);
  // A presentation that never gave its nominal frame draws at scale 1.
  if (nominal <= 0) return 1.0;
  // The shorter sides are compared: a 200 by 150 frame against a nominal 400 by 300 gives 150 /
  // 300 = 0.5.
  return static_cast<double>(std::min(w, h)) / nominal;
}

void ChSetRenderer(ChRenderFn render) { S().render = render; }

int ChRender(ChartRecord* chart) {
  // Nothing to draw counts as success, and so does a null chart.
  if (!ChNeedsRebuild(chart)) return 1;
  // An installed renderer takes over completely: the rebuild mark and the parked depth are not
  // touched here after it returns.
  if (S().render) return S().render(chart);
  chart->state = static_cast<uint16_t>(chart->state & ~CH_STATE_REBUILD);
  RestoreSavedNesting(chart);
  return 1;
}

// Holds the database lock around ChRender. Unlike ChRender, it returns 0 for a null chart.
int ChRebuild(ChartRecord* chart) {
  if (chart == nullptr) return 0;
  ChDbLock(chart->database);
  const int ok = ChRender(chart);
  ChDbUnlock(chart->database);
  return ok;
}

// ---- Groups ---------------------------------------------------------------------------------------

OogsObject* ChCreateGroupObject(ChartRecord* chart) {
  // The chart's frame is used three times below: as the rectangle drawn, as the group's own frame
  // and as its clip.
  OogsObject* group = GroupCreate(chart->objectContext);
  if (group == nullptr) return nullptr;
  RectStyle style{};
  style.line.color = 12;
  style.line.width = 255;
  style.line.style = 7;
  style.fill.foreground = 12;
  style.fill.background = 12;
  style.fill.style = 15;
  OogsObject* frame = RectCreate(chart->objectContext, &chart->frame, &style);
  if (frame == nullptr) {
    // The group has not been handed to anyone yet, so it is deleted here when its rectangle cannot
    // be made.
    OogsDeleteObject(group);
    return nullptr;
  }
  GroupAddChild(group, frame);
  OogsSetPoints(group, GP_FRAME, reinterpret_cast<OogsLong>(&chart->frame));
  GroupSetClip(group, &chart->frame);
  // The group's handle shape is GROUP_SHAPE_DEFAULT from its creation; attribute
  // 46 of this object engine is the members' base word, so it is not sent.
  return group;
}

void ChGetGroupBounds(const ChartRecord* chart, RECT* out) {
  // Without a group, out is left as it was.
  if (chart && chart->group) OogsGetPoints(chart->group, GP_FRAME, out);
}

void ChDeleteGenerated(ChartRecord* chart, int alsoGroup) {
  if (chart == nullptr || chart->group == nullptr) return;
  // The last child is fetched anew on each pass, because the previous one has been deleted and
  // cannot lead to the next. Each is taken out of the group before deletion, so the group never
  // holds a deleted object. The frame rectangle goes too.
  for (OogsObject* child = GroupLastChild(chart->group); child; child = GroupLastChild(chart->group)) {
    GroupRemoveChild(chart->group, child);
    OogsDeleteObject(child);
  }
  if (alsoGroup) {
    OogsDeleteObject(chart->group);
    // Cleared so that later calls see no group instead of a deleted one.
    chart->group = nullptr;
  }
}

void ChClearGroup(ChartRecord* chart, int alsoGroup) { ChDeleteGenerated(chart, alsoGroup); }

// Takes the frame back from the group, the reverse of ChCreateGroupObject, which gives the group
// the chart's frame. With mark set the chart is flagged for rebuilding, but no redraw is requested
// here.
void ChSyncFrame(ChartRecord* chart, int mark) {
  if (chart == nullptr || chart->group == nullptr) return;
  RECT box{};
  ChGetGroupBounds(chart, &box);
  chart->frame = box;
  if (mark) ChFlagRebuild(chart);
}

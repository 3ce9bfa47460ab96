// Charts: the per-presentation chart context, the chart record, its type, its
// state word and edit brackets, and the small API through which the rest of the
// program creates, copies, frames and destroys charts.
#pragma once

#include <cstdint>

#include "app/mm.h"
#include "chart/model/chdb.h"
#include "win/windows.h"

struct FMContext;
struct PBCContext;
struct OogsContext;
struct OogsObject;
struct ChLayoutRoot;

struct ChartContext {
  const COLORREF* paletteColours;  // the presentation palette's colour table
  const char* paletteName;
  PBCContext* drawing;
  FMContext* fonts;
  HWND presWindow;          // receives the chart code's messages
  MMHeapHandle heap;        // chart records and layout records
  HWND dataSheet;           // the open data sheet, 0 when none
  int16_t words[4];         // 20, 20, 250, 200
  int16_t marks[2];         // -1, -1
  int16_t zeros[2];
  uint16_t titlesPageRequest;
  HMENU graphMenu;
  RECT nominalFrame;        // the presentation's nominal chart frame (scale reference)
  double unitsPerInch;
  uint16_t reserved;
  uint16_t undoRecording;
};

struct ChartRecord {
  ChartDatabase* database;
  ChartContext* context;
  RECT frame;               // in page units, y up
  OogsContext* objectContext;
  void* page;               // the page that holds the chart
  OogsObject* group;
  uint8_t type;             // 1-13
  uint32_t typeFlags;
  uint8_t changeSubclass;   // low 6 bits: subclass of the last put
  uint8_t changeClass;      // low 4 bits: class of the last put
  uint16_t changeItem;      // Functype << 12 | item
  uint16_t state;
  ChLayoutRoot* layout;     // during a rebuild
  uint32_t selected;        // element id of the selected element, 0 when none
};

// State word.
inline constexpr uint16_t CH_STATE_NEST = 0x0003;
inline constexpr uint16_t CH_STATE_SAVED_NEST = 0x000C;
inline constexpr uint16_t CH_STATE_REBUILD = 0x0010;
inline constexpr uint16_t CH_STATE_SAVED_REBUILD = 0x0020;

// Chart types.
inline constexpr uint8_t CH_TYPE_BAR = 1;
inline constexpr uint8_t CH_TYPE_HBAR = 2;
inline constexpr uint8_t CH_TYPE_STACKED_BAR = 3;
inline constexpr uint8_t CH_TYPE_HSTACKED_BAR = 4;
inline constexpr uint8_t CH_TYPE_LINE = 5;
inline constexpr uint8_t CH_TYPE_MULTI_PIE = 6;
inline constexpr uint8_t CH_TYPE_XY = 7;
inline constexpr uint8_t CH_TYPE_HLCO = 8;
inline constexpr uint8_t CH_TYPE_AREA = 9;
inline constexpr uint8_t CH_TYPE_BAR_LINE = 10;
inline constexpr uint8_t CH_TYPE_TABLE = 11;
inline constexpr uint8_t CH_TYPE_3D_BAR = 12;
inline constexpr uint8_t CH_TYPE_SINGLE_PIE = 13;
inline constexpr int CH_TYPE_COUNT = 13;

// Flag bits of a type.
inline constexpr uint32_t CHF_FAMILY = 0x0000000F;
inline constexpr uint32_t CHF_AXES = 0x00000010;
inline constexpr uint32_t CHF_SCALE_KIND = 0x00000020;
inline constexpr uint32_t CHF_SECOND_Y = 0x00000040;
inline constexpr uint32_t CHF_NUMERIC_X = 0x00000080;
inline constexpr uint32_t CHF_STACKED = 0x00000100;
inline constexpr uint32_t CHF_TABLE_UNDER = 0x00000200;
inline constexpr uint32_t CHF_LEGEND = 0x00000400;
inline constexpr uint32_t CHF_CATEGORY_HORIZONTAL = 0x00000800;
inline constexpr uint32_t CHF_DEPTH = 0x00003000;
inline constexpr uint32_t CHF_DEPTH_AVAILABLE = 0x00001000;
inline constexpr uint32_t CHF_DEPTH_ON = 0x00002000;
inline constexpr uint32_t CHF_VALUE_LABELS = 0x00004000;
inline constexpr uint32_t CHF_VOLUME = 0x00008000;
inline constexpr uint32_t CHF_AXIS_REVERSIBLE = 0x00010000;
inline constexpr uint32_t CHF_BAR_OFFSETS = 0x00020000;
inline constexpr uint32_t CHF_LINE_OFFSETS = 0x00040000;
inline constexpr uint32_t CHF_RANGE_LAYOUT = 0x00380000;
inline constexpr uint32_t CHF_TRUE_3D = 0x00400000;

// Families.
inline constexpr int CH_FAMILY_BAR = 1;
inline constexpr int CH_FAMILY_LINE = 2;
inline constexpr int CH_FAMILY_AREA = 3;
inline constexpr int CH_FAMILY_PIE = 7;
inline constexpr int CH_FAMILY_HLCO = 8;
inline constexpr int CH_FAMILY_BAR_LINE = 9;
inline constexpr int CH_FAMILY_TABLE = 10;

// Messages of the chart code (WM_CHART_BASE + n).
inline constexpr UINT WM_CHART_SHEET_CLOSED = 1127;
inline constexpr UINT WM_CHART_UNDO = 1128;
inline constexpr UINT WM_CHART_LINKED_DATA = 1129;
inline constexpr UINT WM_CHART_SHEET_CODE = 1130;

// ---- Contexts -----------------------------------------------------------------------
ChartContext* ChCreateContext(FMContext* fonts, MMHeapHandle heap, PBCContext* drawing, const COLORREF* palette,
                              const char* paletteName, HWND presWindow);
void ChDestroyContext(ChartContext* context);
void ChContextSetNominalFrame(ChartContext* context, const RECT* frame);
void ChContextSetExtent(ChartContext* context, double unitsPerInch);
void ChSetUndoEnabled(ChartContext* context, int on);

// ---- Charts ---------------------------------------------------------------------------
ChartRecord* ChCreate(ChartContext* context, uint16_t reserved, uint16_t databaseHeapSize, int withSchema);
ChartRecord* ChCreateFromTemplate(ChartContext* context, ChartRecord* templ);
ChartRecord* ChCopyChart(ChartContext* context, ChartRecord* templ);
int ChCopyInto(ChartRecord* templ, ChartRecord* target);
void ChDestroyChart(ChartRecord* chart);
void ChSetFrameRect(ChartRecord* chart, const RECT* frame);
void ChGetFrameRect(const ChartRecord* chart, RECT* out);
OogsObject* ChAttachToView(ChartRecord* chart, OogsContext* objectContext, void* page);
OogsObject* ChGetGroup(const ChartRecord* chart);
OogsContext* ChGetObjectContext(const ChartRecord* chart);
void* ChGetPage(const ChartRecord* chart);

// Clipboard command codes.
inline constexpr int CH_CLIP_CUT = 1, CH_CLIP_COPY = 2, CH_CLIP_PASTE = 3, CH_CLIP_PASTE_LINK = 4,
                     CH_CLIP_LINK_EDIT = 5, CH_CLIP_CLEAR = 6;
int ChClipCommand(ChartRecord* chart, int code);
void ChNotImplementedBox(const char* name);
int ChCopyUndo(ChartRecord* chart);
int ChRestoreFromUndo(ChartRecord* chart);
int ChClipQueryEnabled(ChartRecord* chart);

// ---- Types ------------------------------------------------------------------------------
uint8_t ChGetType(const ChartRecord* chart);
int ChLookupTypeFlags(int type, uint32_t* out);
int ChSetType(ChartRecord* chart, int type);
int ChApplyTypeFlags(ChartRecord* chart);
int ChTypeCommand(int type);          // the Graph Type command of a type, 0 for none
int ChTypeOfCommand(int command);     // the type of a Graph Type command, 0 for none
inline int ChFamily(const ChartRecord* chart) { return static_cast<int>(chart->typeFlags & CHF_FAMILY); }
inline int ChRangeLayout(uint32_t flags) { return static_cast<int>((flags & CHF_RANGE_LAYOUT) >> 19); }

// ---- State and edit brackets -------------------------------------------------------------
void ChFlagRebuild(ChartRecord* chart);
void ChInvalidate(ChartRecord* chart);
void ChNoteChange(ChartRecord* chart, int cls, int subclass, int item, int functype);
void ChBeginEdit(ChartRecord* chart);
void ChEndEdit(ChartRecord* chart);
void ChRedrawAfterEdit(ChartRecord* chart);
void ChFlagToggleA(ChartRecord* chart);
int ChFlagTakeRebuild(ChartRecord* chart);
int ChNeedsRebuild(ChartRecord* chart);
int ChEditNesting(const ChartRecord* chart);
void ChRedrawIfNeeded(ChartRecord* chart);
void ChRefresh(ChartRecord* chart);
double ChScaleFactor(const ChartRecord* chart);

// The rebuild of a chart's drawing lives with the drawing code, which installs
// it at start-up; without it a rebuild only clears the mark.
using ChRenderFn = int (*)(ChartRecord* chart);
void ChSetRenderer(ChRenderFn render);
int ChRender(ChartRecord* chart);
int ChRebuild(ChartRecord* chart);

// Group objects.
OogsObject* ChCreateGroupObject(ChartRecord* chart);
void ChGetGroupBounds(const ChartRecord* chart, RECT* out);
void ChDeleteGenerated(ChartRecord* chart, int alsoGroup);
void ChClearGroup(ChartRecord* chart, int alsoGroup);
void ChSyncFrame(ChartRecord* chart, int mark);

// Element ids.
inline constexpr uint32_t ChElementId(int cls, int subclass, int functype, int item) {
  return static_cast<uint32_t>((cls & 0xFF) << 24 | (subclass & 0xFF) << 16 | (functype & 0xF) << 12 | (item & 0xFFF));
}
inline constexpr int CH_ITEM_ALL = 0xFFF;

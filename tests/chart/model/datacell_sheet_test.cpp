// The data sheet's cells in an open sheet: which attribute each cell shows in each
// layout, storing and parsing, Cut, Copy, Paste and Clear through the clipboard,
// the undo steps that put cells back, linked cells and the Goto reference.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/prefs.h"
#include "app/utils.h"
#include "app/tavclip.h"
#include "chart/model/chattr.h"
#include "chart/model/chundo.h"
#include "chart/model/datacell.h"
#include "chart/model/datadlg.h"
#include "chart/model/dataundo.h"
#include "chart/model/datefill.h"
#include "tests/app/controls_fixture.h"

using namespace plat::test;

namespace {

// Drives a real data sheet window and checks what its cells show, store, copy and restore. The
// fixture opens the sheet on a bar chart; tests place the cursor or a selection in it, run a
// command and read the result from the chart itself. Undo steps arrive as messages at a child
// window, which queues them here, and Undo replays the newest one. Window procedures and link
// hooks are plain functions, so the queue and the fake links are statics that SetUp empties. After
// a change of type or option, Relayout must run before cells are addressed.
std::vector<ChartUndoRecord>& Recorded() {
  static std::vector<ChartUndoRecord> v;
  return v;
}

// Stands in for the presentation window. The record is copied but the data it points to is not, so
// the queue holds that data until Undo or TearDown frees it.
LRESULT PresProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CHART_UNDO && lp) {
    Recorded().push_back(*reinterpret_cast<const ChartUndoRecord*>(lp));
    return 1;
  }
  return DefWindowProc(w, m, wp, lp);
}

// The frame passes the clipboard owner's messages on, as the program's frame does.
LRESULT ClipFrameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The sheet offers text on the clipboard without its contents; Windows asks the owner for them
  // with WM_RENDERFORMAT at the first read, and without this branch ClipboardText would not get
  // the copied cells.
  if (m == WM_RENDERFORMAT || m == WM_RENDERALLFORMATS || m == WM_DESTROYCLIPBOARD) return ClipRenderMessage(w, m, wp, lp);
  return DefWindowProc(w, m, wp, lp);
}

// A fake data link on chosen cells.
struct FakeLinks {
  std::vector<std::vector<int>> linked;  // cls, subclass, item
  int terminated = 0, terminatedAll = 0;
};
FakeLinks& Links() {
  static FakeLinks l;
  return l;
}
// The address of the matching entry serves as the link handle, which TerminateLink compares again.
// It is good only until the vector changes.
void* FindLink(ChartRecord*, int cls, int subclass, int item, int) {
  auto& v = Links().linked;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == std::vector<int>{cls, subclass, item}) return &v[i];
  return nullptr;
}
void TerminateLink(ChartRecord*, void* link) {
  auto& v = Links().linked;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (&*it == link) {
      // Erasing invalidates the iterators from here on, so the loop has to be left at once.
      v.erase(it);
      ++Links().terminated;
      return;
    }
}
void TerminateAll(ChartRecord*) {
  Links().linked.clear();
  ++Links().terminatedAll;
}

class SheetCells : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    PrefResetForTest();
    // Fixed separators make 1.5 and $1,200 read the same whatever the settings of the machine.
    PrefSetSeparator(PREF_DECIMAL_SEP, '.');
    PrefSetSeparator(PREF_THOUSANDS_SEP, ',');
    SetWindowLong(App().frame, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ClipFrameProc));
    ClipResetForTest();
    ASSERT_TRUE(DataWinRegisterClasses(App().instance));
    WNDCLASS wc{};
    wc.lpfnWndProc = PresProc;
    wc.hInstance = App().instance;
    wc.lpszClassName = "SheetCellsPres";
    RegisterClass(&wc);
    pres = CreateWindow("SheetCellsPres", "", WS_CHILD, 0, 0, 10, 10, App().frame, 0, App().instance, nullptr);
    heap = MMHeapCreate("Charts", 8000, 2048, 0);
    context = ChCreateContext(nullptr, heap, nullptr, nullptr, "", pres);
    RECT nominal{0, 6000, 8000, 0};
    ChContextSetNominalFrame(context, &nominal);
    ChContextSetExtent(context, 1000.0);
    ChSetUndoEnabled(context, 1);
    chart = ChCreate(context, 0, 0, 1);
    ASSERT_NE(chart, nullptr);
    Recorded().clear();
    Links() = FakeLinks{};
    Open(CH_TYPE_BAR);
  }
  void TearDown() override {
    SetIdleScript({});
    DataWinSetLinkHooks(nullptr);
    // The sheet shows the chart, the chart was made in the context and the context uses the heap,
    // so they go in that order; the undo data is freed while the context still exists.
    if (context) ChCloseDataSheet(context);
    for (const ChartUndoRecord& r : Recorded()) ChUndoFree(context, r.kind, r.data);
    Recorded().clear();
    // Emptying the clipboard drops formats still waiting to be rendered, before the private
    // clipboard data is freed.
    if (OpenClipboard(App().frame)) {
      EmptyClipboard();
      CloseClipboard();
    }
    ClipFreePrivate();
    ChDestroyChart(chart);
    ChDestroyContext(context);
    MMHeapKill(heap);
    PrefResetForTest();
    AtomTableFree();
    ControlsTest::TearDown();
  }

  void Open(int type) {
    if (context->dataSheet) ChCloseDataSheet(context);
    ChSetType(chart, type);
    ASSERT_NE(ChOpenDataSheet(chart), 0);
    s = DataWinStateOfChart(chart);
    ASSERT_NE(s, nullptr);
    PumpUntilIdle();
  }
  void Relayout() {
    DataWinApplyLayout(s);
    PumpUntilIdle();
  }
  // The cursor on a view cell of the data page.
  void Cursor(int column, int row) {
    // Columns and rows count from the first visible cell at 0; column -1 is the label column, and
    // rows -2 and -1 are the two head lines. The cursor is first taken off its old cell with 0 and
    // then set on the new one with 1.
    DataWinDropSelection(s);
    DataWinSetCursor(s, DataWinCursor(s), 0);
    DataWinSetCursor(s, DataWinCell{static_cast<int16_t>(column), static_cast<int16_t>(row)}, 1);
    DataWinCollapseSelection(s);
  }
  // A selection of sheet cells from the cursor's corner.
  void Select(int c0, int r0, int c1, int r1) {
    // Sheet columns count from 1 and the rows passed here from 0, while firstColumn and firstRow
    // both count from 1. With firstRow 26, row 29 lies at view row 29 + 1 - 26 = 4. Labels and
    // heads do not scroll, so their negative numbers need no such shift.
    Cursor(c0 < 0 ? -1 : c0 - s->firstColumn, r0 < 0 ? r0 : r0 + 1 - s->firstRow);
    DataWinSetSelection(s, DataWinCell{static_cast<int16_t>(c0), static_cast<int16_t>(r0)},
                        DataWinCell{static_cast<int16_t>(c1), static_cast<int16_t>(r1)});
  }
  double Value(int series, int item) {
    // Preset so that a call that stores nothing reads as an empty cell.
    double v = CH_MISSING;
    ChGetValue(chart, 0, series, item, &v);
    return v;
  }
  std::string Text(int cls, int subclass, int item) {
    char t[128];
    return ChCopyText(chart, cls, subclass, item, t, sizeof t);
  }
  void SetClipboardText(const char* text) {
    ASSERT_TRUE(OpenClipboard(App().frame));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(std::strlen(text) + 1));
    std::memcpy(GlobalLock(h), text, std::strlen(text) + 1);
    GlobalUnlock(h);
    // The system owns the block from here on, so it is not freed.
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    // Resets the program's own clipboard state so that the paste reads this text.
    ClipResetForTest();
  }
  std::string ClipboardText() {
    if (!OpenClipboard(App().frame)) return "<closed>";
    std::string out = "<none>";
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
      out = static_cast<const char*>(GlobalLock(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }
  // Replays the newest recorded undo step.
  void Undo() {
    ASSERT_FALSE(Recorded().empty());
    const ChartUndoRecord r = Recorded().back();
    // Popped before the replay, so a step the replay itself recorded would stay in the queue and
    // be noticed.
    Recorded().pop_back();
    EXPECT_EQ(r.kind, CH_UNDO_SHEET);
    EXPECT_EQ(r.stringId, DATAWIN_STR_UNDO);
    ChUndoApply(chart, r.kind, r.data);
    ChUndoFree(context, r.kind, r.data);
  }
  DataWinAddress Address(int pane, int column, int row) {
    // Zeroed first, so fields left alone for a cell without an attribute compare as 0.
    DataWinAddress a{};
    DataWinCellAddress(s, pane, DataWinCell{static_cast<int16_t>(column), static_cast<int16_t>(row)}, &a);
    return a;
  }

  HWND pres = 0;
  MMHeapHandle heap = nullptr;
  ChartContext* context = nullptr;
  ChartRecord* chart = nullptr;
  DataSheetState* s = nullptr;
};

std::vector<int> A(const DataWinAddress& a) { return {a.kind, a.cls, a.subclass, a.item}; }

TEST_F(SheetCells, EachLayoutMapsItsCellsToTheirAttributes) {
  const int N = DWA_NUMBER, T = DWA_TEXT, B = DWA_BLANK, X = DWA_NONE;
  struct Case {
    int type, option;  // option: chart-wide option 3 (XY) or 4 (pies) set to 1
    int pane, column, row;
    // Kind, class, subclass and item. In a bar chart column 2, row 4 is series 3, item 5. With X
    // beside Y, or labels beside pie values, two columns belong to a series, so column 2 starts
    // the second one. X values sit 30 above their series: series 2 has them in 32.
    std::vector<int> address;
  } cases[] = {
      {CH_TYPE_BAR, 0, DATAWIN_PANE_CELLS, 2, 4, {N, 0, 3, 5}},
      {CH_TYPE_BAR, 0, DATAWIN_PANE_ROWS, -1, 0, {T, 6, 1, 1}},
      {CH_TYPE_BAR, 0, DATAWIN_PANE_ROWS, -2, 0, {X, 0, 0, 0}},
      {CH_TYPE_BAR, 0, DATAWIN_PANE_HEADS, 1, -2, {T, 4, 2, 1}},
      {CH_TYPE_BAR, 0, DATAWIN_PANE_HEADS, 1, -1, {T, 4, 2, 2}},
      {CH_TYPE_BAR, 0, DATAWIN_PANE_HEADS, 1, -3, {X, 0, 0, 0}},
      {CH_TYPE_XY, 0, DATAWIN_PANE_ROWS, -1, 3, {N, 0, 31, 4}},  // X values of the leftmost series
      {CH_TYPE_XY, 0, DATAWIN_PANE_CELLS, 0, 3, {N, 0, 1, 4}},
      {CH_TYPE_HLCO, 0, DATAWIN_PANE_HEADS, 4, -2, {B, 4, 5, 1}},
      {CH_TYPE_HLCO, 0, DATAWIN_PANE_HEADS, 4, -1, {B, 4, 5, 2}},
      {CH_TYPE_HLCO, 0, DATAWIN_PANE_HEADS, 5, -2, {T, 4, 6, 1}},
      {CH_TYPE_HLCO, 0, DATAWIN_PANE_HEADS, 3, -1, {T, 4, 4, 2}},
      {CH_TYPE_MULTI_PIE, 1, DATAWIN_PANE_CELLS, 0, 0, {T, 6, 1, 1}},  // labels and values of pie A
      {CH_TYPE_MULTI_PIE, 1, DATAWIN_PANE_CELLS, 1, 0, {N, 0, 1, 1}},
      {CH_TYPE_MULTI_PIE, 1, DATAWIN_PANE_CELLS, 2, 5, {T, 6, 2, 6}},
      {CH_TYPE_MULTI_PIE, 1, DATAWIN_PANE_HEADS, 2, -2, {B, 4, 2, 1}},
      {CH_TYPE_MULTI_PIE, 1, DATAWIN_PANE_HEADS, 3, -1, {T, 4, 2, 2}},
      {CH_TYPE_MULTI_PIE, 1, DATAWIN_PANE_ROWS, -1, 0, {X, 0, 0, 0}},
      {CH_TYPE_XY, 1, DATAWIN_PANE_CELLS, 2, 0, {N, 0, 32, 1}},  // X and Y of series B
      {CH_TYPE_XY, 1, DATAWIN_PANE_CELLS, 3, 0, {N, 0, 2, 1}},
      {CH_TYPE_XY, 1, DATAWIN_PANE_HEADS, 2, -1, {B, 4, 2, 2}},
      {CH_TYPE_SINGLE_PIE, 0, DATAWIN_PANE_CELLS, 0, 2, {N, 0, 1, 3}},
      {CH_TYPE_SINGLE_PIE, 0, DATAWIN_PANE_HEADS, 0, -2, {T, 4, 1, 1}},
  };
  for (const Case& c : cases) {
    ChSetType(chart, c.type);
    // Both options are set in each round, so one case does not leave its setting to the next.
    ChSetOption(chart, 0, 0, 3, c.type == CH_TYPE_XY ? c.option : 0);
    ChSetOption(chart, 0, 0, 4, c.type == CH_TYPE_MULTI_PIE ? c.option : 0);
    Relayout();
    EXPECT_EQ(A(Address(c.pane, c.column, c.row)), c.address) << c.type << "/" << c.option << " pane " << c.pane << " ("
                                                              << c.column << "," << c.row << ")";
  }
  // A Table chart's columns are numbers or texts by their series kind.
  ChSetType(chart, CH_TYPE_TABLE);
  // Kind 5 gives a number column and kind 6 a text column.
  SetSeriesType(chart, 1, 5);
  SetSeriesType(chart, 2, 6);
  Relayout();
  EXPECT_EQ(A(Address(DATAWIN_PANE_CELLS, 0, 0)), (std::vector<int>{N, 0, 1, 1}));
  EXPECT_EQ(A(Address(DATAWIN_PANE_CELLS, 1, 0)), (std::vector<int>{T, 0, 2, 1}));
  // Titles: headings, notes, then the axis titles (the third is the Z axis in 3D charts).
  DataWinAddress t{};
  // Title rows count from 0: headings 0 to 2, notes 3 to 5, axis titles 6 to 8, so row 5 is note
  // 3.
  DataWinTitleAddress(s, 1, &t);
  EXPECT_EQ(A(t), (std::vector<int>{T, 2, 2, -1}));
  DataWinTitleAddress(s, 5, &t);
  EXPECT_EQ(A(t), (std::vector<int>{T, 3, 3, -1}));
  DataWinTitleAddress(s, 8, &t);
  EXPECT_EQ(A(t), (std::vector<int>{T, 5, 3, 1}));
  ChSetType(chart, CH_TYPE_3D_BAR);
  Relayout();
  DataWinTitleAddress(s, 8, &t);
  EXPECT_EQ(A(t), (std::vector<int>{T, 5, 4, 1}));
}

TEST_F(SheetCells, StoringTextsNumbersAndPastedNumbers) {
  const DataWinCell cell{1, 2};  // series 2, item 3
  double five = 5;
  // The last two arguments tell whether the value is a double rather than text, and whether text
  // is cleaned as pasted input.
  EXPECT_EQ(DataWinPutCell(s, DATAWIN_PANE_CELLS, cell, &five, 1, 0), 1);
  EXPECT_EQ(Value(2, 3), 5);
  ClearEvents();
  // The refusal shows as a beep and an unchanged value, not in the result: 1 comes back here too,
  // while a linked cell gives 0.
  EXPECT_EQ(DataWinPutCell(s, DATAWIN_PANE_CELLS, cell, "$1,200", 0, 0), 1);  // typed: not cleaned
  EXPECT_EQ(Value(2, 3), 5);
  EXPECT_EQ(Events("beep").size(), 1u);
  // Cleaning drops the currency sign and the thousands separator and reads brackets as a minus.
  EXPECT_EQ(DataWinPutCell(s, DATAWIN_PANE_CELLS, cell, "$1,200", 0, 1), 1);  // pasted text: cleaned
  EXPECT_EQ(Value(2, 3), 1200);
  EXPECT_EQ(DataWinPutCell(s, DATAWIN_PANE_CELLS, cell, "(7.5)", 0, 1), 1);
  EXPECT_EQ(Value(2, 3), -7.5);
  EXPECT_EQ(DataWinPutCell(s, DATAWIN_PANE_CELLS, cell, "", 0, 0), 1);  // empty empties
  EXPECT_EQ(Value(2, 3), CH_MISSING);
  DataWinPutCell(s, DATAWIN_PANE_ROWS, DataWinCell{-1, 0}, "Jan", 0, 0);
  DataWinPutCell(s, DATAWIN_PANE_HEADS, DataWinCell{0, -1}, "second line", 0, 0);
  DataWinPutCell(s, DATAWIN_PANE_TITLES, DataWinCell{0, 4}, "A note", 0, 0);
  EXPECT_EQ(Text(6, 1, 1), "Jan");
  EXPECT_EQ(Text(4, 1, 2), "second line");
  EXPECT_EQ(Text(3, 2, -1), "A note");
  // The cursor cell's fetch: a number gives 1 and the value, a text 0 and the text.
  Cursor(1, 2);
  DataWinPutCell(s, DATAWIN_PANE_CELLS, cell, "42", 0, 0);
  EXPECT_EQ(DataWinLoadCell(s), 1);
  EXPECT_EQ(s->cellValue, 42);
  Cursor(-1, 0);
  EXPECT_EQ(DataWinLoadCell(s), 0);
  EXPECT_STREQ(s->cellText, "Jan");
  // In a Table chart a text column takes any word, a number column beeps at one.
  ChSetType(chart, CH_TYPE_TABLE);
  SetSeriesType(chart, 1, 5);
  SetSeriesType(chart, 2, 6);
  Relayout();
  ClearEvents();
  DataWinPutCell(s, DATAWIN_PANE_CELLS, DataWinCell{1, 0}, "North", 0, 0);
  EXPECT_EQ(Text(0, 2, 1), "North");
  EXPECT_TRUE(Events("beep").empty());
  DataWinPutCell(s, DATAWIN_PANE_CELLS, DataWinCell{0, 0}, "North", 0, 0);
  EXPECT_EQ(Events("beep").size(), 1u);
}

TEST_F(SheetCells, CopyPutsTabbedLinesOnTheClipboardAndPasteReadsThemBack) {
  ChSetValue(chart, 0, 1, 1, 1.5);
  ChSetValue(chart, 0, 2, 1, 2);
  ChSetValue(chart, 0, 1, 2, 3);
  ChSetValue(chart, 0, 2, 2, -4);
  Select(1, 0, 2, 1);
  EXPECT_EQ(DataWinClipCommand(chart, CH_CLIP_COPY), 0);
  EXPECT_NE(ClipView().items[CF_TAV_DATABASE - CF_TAV_OBJ], nullptr);
  EXPECT_EQ(ClipboardText(), "1.5\t2\r\n3\t-4\r\n");  // rendered when asked for
  // The program's own record pastes numbers as numbers, one column to the right.
  Cursor(1, 0);
  EXPECT_EQ(DataWinClipCommand(chart, CH_CLIP_PASTE), 0);
  EXPECT_EQ(Value(2, 1), 1.5);
  EXPECT_EQ(Value(3, 1), 2);
  EXPECT_EQ(Value(3, 2), -4);
  // Text of another program: two cells, then one, cleaned as numbers.
  SetClipboardText("10\t$1,200\r\n(3)");
  // Row 3 is item 4. The second line has a single cell and no line end, so series 2 of item 5 is
  // left alone.
  Cursor(0, 3);
  EXPECT_EQ(DataWinClipCommand(chart, CH_CLIP_PASTE), 0);
  EXPECT_EQ(Value(1, 4), 10);
  EXPECT_EQ(Value(2, 4), 1200);
  EXPECT_EQ(Value(1, 5), -3);
  EXPECT_EQ(Value(2, 5), CH_MISSING);
  // Texts pasted into the label column and the heads.
  SetClipboardText("Jan\r\nFeb\r\n");
  Cursor(-1, 0);
  DataWinClipCommand(chart, CH_CLIP_PASTE);
  EXPECT_EQ(Text(6, 1, 1), "Jan");
  EXPECT_EQ(Text(6, 1, 2), "Feb");
  SetClipboardText("North\tSouth");
  Cursor(0, -2);
  DataWinClipCommand(chart, CH_CLIP_PASTE);
  EXPECT_EQ(Text(4, 1, 1), "North");
  EXPECT_EQ(Text(4, 2, 1), "South");
}

TEST_F(SheetCells, AfterACutNoCellIsLeftHighlighted) {
  ChSetValue(chart, 0, 1, 1, 1);
  ChSetValue(chart, 0, 2, 2, 2);
  Select(1, 0, 2, 1);
  DataWinInvertHighlight(s);  // as the drag left it
  ASSERT_EQ(DataWinClipCommand(chart, CH_CLIP_CUT), 0);
  PumpUntilIdle();
  HDC dc = GetDC(s->panes[DATAWIN_PANE_CELLS]);
  for (DataWinCell c : {DataWinCell{1, 0}, DataWinCell{0, 1}, DataWinCell{1, 1}}) {
    const RECT box = DataWinCellBox(s, DATAWIN_PANE_CELLS, c);
    // A point just inside the cell, clear of its border; the mask drops the top byte of the pixel
    // value.
    EXPECT_EQ(GetPixel(dc, box.left + 4, box.top + 3) & 0xFFFFFF, RGB(255, 255, 255)) << c.column << "," << c.row;
  }
  ReleaseDC(s->panes[DATAWIN_PANE_CELLS], dc);
  EXPECT_EQ(Value(2, 2), CH_MISSING);
}

TEST_F(SheetCells, PasteWithoutTextDoesNothing) {
  SetClipboardText("");
  ASSERT_TRUE(OpenClipboard(App().frame));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(DataWinClipCommand(chart, CH_CLIP_PASTE), -1);
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(SheetCells, ATallSelectionCopiesAndClearsWhole) {
  for (int i = 1; i <= 150; ++i) ChSetValue(chart, 0, 1, i, i);
  Select(1, 0, 1, 149);
  ASSERT_EQ(DataWinClipCommand(chart, CH_CLIP_COPY), 0);
  const std::string text = ClipboardText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 150);
  Select(1, 0, 1, 149);
  ASSERT_EQ(DataWinClipCommand(chart, CH_CLIP_CLEAR), 0);
  EXPECT_EQ(Value(1, 1), CH_MISSING);
  EXPECT_EQ(Value(1, 150), CH_MISSING);
  Undo();
  EXPECT_EQ(Value(1, 1), 1);
  EXPECT_EQ(Value(1, 150), 150);
}

TEST_F(SheetCells, WholeColumnsAndTheWholeSheetTakeTheRowsThatHoldData) {
  for (int i = 1; i <= 10; ++i) ChSetValue(chart, 0, 2, i, i);
  ChSetText("East", chart, 4, 2, 1);
  // A click on column B's letter selects the whole column.
  const int w = s->columnWidth, h = s->rowHeight;
  // One and a half column widths across is the middle of column B, and half a row height down is
  // the row of letters.
  DataWinMousePress(s, DATAWIN_PANE_HEADS, POINT{static_cast<int16_t>(w + w / 2), static_cast<int16_t>(h / 2)});
  DataWinMouseRelease(s);
  ASSERT_TRUE(s->mode & DWM_WHOLE_COLUMNS);
  ASSERT_EQ(DataWinClipCommand(chart, CH_CLIP_CUT), 0);
  EXPECT_EQ(Value(2, 10), CH_MISSING);
  EXPECT_EQ(Text(4, 2, 1), "");
  // Read after the cut, so the text must come from what was kept and not from the cells, which are
  // empty now.
  const std::string text = ClipboardText();
  // The selection is the whole column, yet the rows end at 10, the last with data, and not at the
  // sheet's 4000.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 10);  // two head rows, then the data
  // East and its line end are 6 characters, the empty second head 2, the first value with its line
  // end 3.
  EXPECT_EQ(text.substr(0, 11), "East\r\n\r\n1\r\n");
  Undo();
  EXPECT_EQ(Value(2, 10), 10);
  EXPECT_EQ(Text(4, 2, 1), "East");
  // The corner's first cell selects everything; Clear empties every cell and undo refills them.
  ChSetText("Jan", chart, 6, 1, 3);
  DataWinMousePress(s, DATAWIN_PANE_CORNER, POINT{1, 1});
  DataWinMouseRelease(s);
  ASSERT_TRUE(s->mode2 & DWM2_WHOLE_SHEET);
  ASSERT_EQ(DataWinClipCommand(chart, CH_CLIP_CLEAR), 0);
  EXPECT_EQ(Value(2, 4), CH_MISSING);
  EXPECT_EQ(Text(6, 1, 3), "");
  EXPECT_EQ(Text(4, 1, 1), "");
  Undo();
  EXPECT_EQ(Value(2, 4), 4);
  EXPECT_EQ(Text(6, 1, 3), "Jan");
  EXPECT_EQ(Text(4, 2, 1), "East");
}

TEST_F(SheetCells, PastesStopAtTheSheetsEdges) {
  Open(CH_TYPE_SINGLE_PIE);  // one pie of 16 slices
  std::string text;
  // Four lines and one column more than the pie can take.
  for (int i = 1; i <= 20; ++i) text += std::to_string(i) + "\t" + std::to_string(100 + i) + "\r\n";
  SetClipboardText(text.c_str());
  Cursor(0, 0);
  ASSERT_EQ(DataWinClipCommand(chart, CH_CLIP_PASTE), 0);
  EXPECT_EQ(Value(1, 16), 16);
  EXPECT_EQ(ChItemCount(chart, 0, 1), 16);  // nothing past the last slice
  EXPECT_EQ(ChItemCount(chart, 0, 2), 0);   // nor into a second pie
}

TEST_F(SheetCells, UndoPutsBackEntriesClearsAndPastes) {
  // An entry over a number, recorded before it is stored, comes back with the view.
  ChSetValue(chart, 0, 1, 30, 3);
  // The first visible row goes from 1 to 26, so view row 4 is item 30.
  DataWinScrollRows(s, 25);
  Cursor(0, 4);  // data row 30
  // The step must be recorded before the store, since it keeps what the cell holds at that moment.
  DataWinRecordUndo(s, DWU_ENTRY, nullptr);
  DataWinStoreCell(s, DATAWIN_PANE_CELLS, DataWinCursor(s), "5", 0);
  EXPECT_EQ(Value(1, 30), 5);
  // View and cursor are moved away so that the undo has to bring both back.
  DataWinScrollRows(s, -25);
  Cursor(2, 0);
  Undo();
  EXPECT_EQ(Value(1, 30), 3);
  EXPECT_EQ(s->firstRow, 26);
  EXPECT_EQ(s->cursorRow, 4);
  EXPECT_EQ(s->cursorColumn, 0);
  EXPECT_TRUE(Recorded().empty());  // a replay records nothing

  // A paste of 2 x 2 over empty cells is emptied again.
  DataWinScrollRows(s, 1 - s->firstRow);
  SetClipboardText("1\t2\r\n3\t4\r\n");
  // View cell 3, 1 is series 4, item 2; the paste covers series 4 and 5 in items 2 and 3.
  Cursor(3, 1);
  ASSERT_EQ(DataWinClipCommand(chart, CH_CLIP_PASTE), 0);
  EXPECT_EQ(Value(5, 3), 4);
  // Elsewhere than the paste, so the undo must rely on the place it recorded.
  Cursor(0, 0);
  Undo();
  for (int series : {4, 5})
    for (int item : {2, 3}) EXPECT_EQ(Value(series, item), CH_MISSING) << series << item;

  // Cut of a range selected from its far corner comes back in its place.
  ChSetValue(chart, 0, 2, 27, 7);
  ChSetValue(chart, 0, 3, 28, 8);
  ChSetText("Q", chart, 6, 1, 27);
  Select(-1, 26, 3, 27);
  DataWinSetCursor(s, DataWinCursor(s), 0);
  DataWinSetCursor(s, DataWinCell{2, 1}, 1);  // the cursor on the moving corner
  ASSERT_EQ(DataWinClipCommand(chart, CH_CLIP_CUT), 0);
  EXPECT_EQ(Value(2, 27), CH_MISSING);
  EXPECT_EQ(Text(6, 1, 27), "");
  // Four columns, from the labels to series 3: the first row has Q, nothing, 7, nothing, the
  // second just the 8 at its end.
  EXPECT_EQ(ClipboardText(), "Q\t\t7\t\r\n\t\t\t8\r\n");
  Undo();
  EXPECT_EQ(Value(2, 27), 7);
  EXPECT_EQ(Value(3, 28), 8);
  EXPECT_EQ(Text(6, 1, 27), "Q");
  EXPECT_EQ(Value(1, 27), CH_MISSING);
}

TEST_F(SheetCells, UndoOfAnXValueAndOfAPageSwitch) {
  Open(CH_TYPE_XY);
  ChSetValue(chart, 0, 31, 2, 9);
  // In this XY layout the label column holds the X values, kept in series 31.
  Cursor(-1, 1);
  DataWinRecordUndo(s, DWU_ENTRY, nullptr);
  DataWinStoreCell(s, DATAWIN_PANE_ROWS, DataWinCursor(s), "12", 0);
  EXPECT_EQ(Value(31, 2), 12);
  Undo();
  EXPECT_EQ(Value(31, 2), 9);

  Cursor(2, 3);
  SendMessage(s->mainWindow, WM_COMMAND, DATAWIN_ID_EDIT_TITLES, 0);  // Edit Titles
  PumpUntilIdle();
  ASSERT_TRUE(s->mode & DWM_TITLES);
  // The page switch was itself recorded as a step, and replaying it brings back the data page with
  // its cursor.
  Undo();
  PumpUntilIdle();
  EXPECT_FALSE(s->mode & DWM_TITLES);
  EXPECT_EQ(s->cursorColumn, 2);
  EXPECT_EQ(s->cursorRow, 3);
}

TEST_F(SheetCells, WithUndoOffNothingIsRecordedOrKept) {
  ChSetUndoEnabled(context, 0);
  // Counts the blocks of a heap, so undo data that was built and then kept would show even though
  // no message was sent.
  auto blocks = [](MMHeapHandle h) {
    MMHeapEntry e{};
    MMHeapGetStats(h, &e);
    return e.blockCount;
  };
  // Taken with the sheet open and undo already off, so a later difference comes from the commands
  // below.
  const int charts = blocks(heap), global = blocks(GlobalHeap());
  Cursor(0, 0);
  DataWinRecordUndo(s, DWU_ENTRY, nullptr);
  DataWinStoreCell(s, DATAWIN_PANE_CELLS, DataWinCursor(s), "5", 0);
  SetClipboardText("1\t2");
  DataWinClipCommand(chart, CH_CLIP_PASTE);
  Select(1, 0, 2, 0);
  DataWinClipCommand(chart, CH_CLIP_CLEAR);
  EXPECT_TRUE(Recorded().empty());
  EXPECT_EQ(Value(1, 1), CH_MISSING);
  EXPECT_EQ(blocks(heap), charts);
  EXPECT_EQ(blocks(GlobalHeap()), global);
}

TEST_F(SheetCells, LinkedCellsRefuseAndTheUserDecides) {
  DataWinLinkHooks hooks{FindLink, TerminateLink, TerminateAll};
  DataWinSetLinkHooks(&hooks);
  ChSetValue(chart, 0, 1, 1, 3);
  Links().linked = {{0, 1, 1}, {0, 1, 2}};
  Cursor(0, 0);
  // DataWinPutCell refuses a linked cell with 0 and notes the pane without asking; the question
  // comes from DataWinStoreCell.
  EXPECT_EQ(DataWinPutCell(s, DATAWIN_PANE_CELLS, DataWinCursor(s), "5", 0, 0), 0);
  EXPECT_EQ(s->failedPane, DATAWIN_PANE_CELLS);
  EXPECT_EQ(Value(1, 1), 3);
  // Abandon Changes: the old value stays.
  SetIdleScript({[] { SendMessage(GetActiveWindow(), WM_COMMAND, IDOK, 0); }});
  DataWinStoreCell(s, DATAWIN_PANE_CELLS, DataWinCursor(s), "5", 0);
  EXPECT_EQ(Value(1, 1), 3);
  EXPECT_EQ(s->failedPane, DATAWIN_PANE_CORNER);
  // Delete Link: the entry is stored and only that link goes.
  SetIdleScript({[] {
    HWND dlg = GetActiveWindow();
    SendMessage(dlg, WM_COMMAND, IDC_LINKERR_DELETE, 0);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  }});
  DataWinStoreCell(s, DATAWIN_PANE_CELLS, DataWinCursor(s), "5", 0);
  EXPECT_EQ(Value(1, 1), 5);
  EXPECT_EQ(Links().terminated, 1);
  EXPECT_EQ(Links().linked.size(), 1u);
  // A paste over linked cells stores the rest and asks once.
  Links().linked = {{0, 1, 2}, {0, 1, 3}};
  // The four lines go to items 1 to 4; items 2 and 3 are linked.
  SetClipboardText("7\r\n8\r\n9\r\n10");
  int asked = 0;
  SetIdleScript({[&] {
    ++asked;
    HWND dlg = GetActiveWindow();
    SendMessage(dlg, WM_COMMAND, IDC_LINKERR_DELETE_ALL, 0);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  }});
  DataWinClipCommand(chart, CH_CLIP_PASTE);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Value(1, 1), 7);
  // Deleting the links does not store the refused entry afterwards: item 2 stays empty though 8
  // was pasted on it.
  EXPECT_EQ(Value(1, 2), CH_MISSING);
  EXPECT_EQ(Value(1, 4), 10);
  EXPECT_EQ(Links().terminatedAll, 1);
}

TEST_F(SheetCells, ALinkedCellIsMarkedInCyan) {
  DataWinLinkHooks hooks{FindLink, TerminateLink, TerminateAll};
  DataWinSetLinkHooks(&hooks);
  Links().linked = {{0, 2, 1}};
  ChSetValue(chart, 0, 2, 1, 4);
  // The link was added after the sheet was painted, so the cells have to be drawn again.
  InvalidateRect(s->panes[DATAWIN_PANE_CELLS], nullptr, TRUE);
  PumpUntilIdle();
  const RECT box = DataWinCellBox(s, DATAWIN_PANE_CELLS, DataWinCell{1, 0});
  HDC dc = GetDC(s->panes[DATAWIN_PANE_CELLS]);
  EXPECT_EQ(GetPixel(dc, box.left + 3, box.bottom - 1) & 0xFFFFFF, RGB(0, 255, 255));
  EXPECT_EQ(GetPixel(dc, box.left + 3, box.bottom - 2) & 0xFFFFFF, RGB(0, 255, 255));
  const RECT plain = DataWinCellBox(s, DATAWIN_PANE_CELLS, DataWinCell{2, 0});
  EXPECT_EQ(GetPixel(dc, plain.left + 3, plain.bottom - 1) & 0xFFFFFF, RGB(255, 255, 255));
  ReleaseDC(s->panes[DATAWIN_PANE_CELLS], dc);
}

TEST_F(SheetCells, GotoReferences) {
  int column = 0, row = 0;
  // Letters may be lower case, and column and row both count from 1.
  EXPECT_EQ(DataWinGotoReference(s, "b12", &column, &row), 1);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(row, 12);
  // Row 4000 is the last one; @ and [ are the characters just before A and just after Z.
  for (const char* bad : {"A0", "A4001", "[5", "", "A", "Ax", "@3"})
    EXPECT_EQ(DataWinGotoReference(s, bad, &column, &row), 0) << bad;
  // Far down: the cell becomes the first visible row.
  SetIdleScript({[] {
    SetDlgItemText(GetActiveWindow(), IDC_GOTO_CELL, "c300");
    SendMessage(GetActiveWindow(), WM_COMMAND, IDOK, 0);
  }});
  EXPECT_EQ(DataWinGoto(s), 1);
  EXPECT_EQ(s->firstRow, 300);
  EXPECT_EQ(s->firstColumn + s->cursorColumn, 3);
  EXPECT_EQ(s->cursorRow, 0);
  // In view: the view stays.
  std::string offered;
  // Reads the field before typing over it: the dialog offers the cell the cursor is on.
  SetIdleScript({[&] {
    char t[40];
    GetDlgItemText(GetActiveWindow(), IDC_GOTO_CELL, t, sizeof t);
    offered = t;
    SetDlgItemText(GetActiveWindow(), IDC_GOTO_CELL, "D302");
    SendMessage(GetActiveWindow(), WM_COMMAND, IDOK, 0);
  }});
  EXPECT_EQ(DataWinGoto(s), 1);
  EXPECT_EQ(offered, "C300");
  EXPECT_EQ(s->firstRow, 300);
  EXPECT_EQ(s->cursorRow, 2);
  EXPECT_EQ(s->firstColumn + s->cursorColumn, 4);
  // Cancel does nothing.
  SetIdleScript({[] { SendMessage(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_EQ(DataWinGoto(s), 0);
  EXPECT_EQ(s->cursorRow, 2);
}

TEST_F(SheetCells, DatesFillDownAColumnOrAcrossTheHeads) {
  PrefSetBits(PREF_DATE_ORDER, 0);
  PrefSetSeparator(PREF_DATE_SEP, '-');
  // Makes a monthly run that includes the end date: January 15 to May 15 gives five entries, which
  // style 3 shows as short month names.
  auto build = [](const char* start, const char* end) {
    DateFillRequest r{};
    std::snprintf(r.start, sizeof r.start, "%s", start);
    std::snprintf(r.end, sizeof r.end, "%s", end);
    r.interval = DATEFILL_MONTHS;
    r.style = 3;
    return DateFillBuild(&r, 4000);
  };
  Cursor(0, -2);
  DataWinPasteDates(s, build("01-15-91", "05-15-91"));
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May"};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(Text(4, k, 1), months[k - 1]);
  // View row 2 is item 3, so Nov, Dec and Jan fill items 3 to 5 across the turn of the year.
  Cursor(-1, 2);
  DataWinPasteDates(s, build("11-15-91", "01-15-92"));
  EXPECT_EQ(Text(6, 1, 3), "Nov");
  EXPECT_EQ(Text(6, 1, 5), "Jan");
  Undo();  // a date fill is one paste
  EXPECT_EQ(Text(6, 1, 3), "");
  // Number cells are refused with two beeps.
  Cursor(0, 0);
  ClearEvents();
  EXPECT_EQ(DataWinDateFill(s), 0);
  EXPECT_EQ(Events("beep").size(), 2u);
  // The slice labels of a Multiple Pie chart with labels beside the values take dates.
  ChSetType(chart, CH_TYPE_MULTI_PIE);
  // With option 4 set, column 0 has the labels and column 1 the values.
  ChSetOption(chart, 0, 0, 4, 1);
  Relayout();
  Cursor(0, 0);
  EXPECT_EQ(DataWinCanDateFill(s), 1);
  Cursor(1, 0);
  EXPECT_EQ(DataWinCanDateFill(s), 0);
}

TEST_F(SheetCells, TheCursorCellsAddressForLinkDestinations) {
  int cls = -1, subclass = -1, item = -1;
  Cursor(2, 5);
  ASSERT_EQ(DataWinSelectionAddress(s->mainWindow, &cls, &subclass, &item), 1);
  // This is not the address DataWinCellAddress gives, which makes view cell 2, 5 of a bar chart
  // series 3, item 6. Here the subclass equals the view column and the item is 1.
  EXPECT_EQ(std::vector<int>({cls, subclass, item}), std::vector<int>({0, 2, 1}));
  Cursor(1, -1);
  DataWinSelectionAddress(s->mainWindow, &cls, &subclass, &item);
  EXPECT_EQ(std::vector<int>({cls, subclass, item}), std::vector<int>({4, 0, 2}));
  Cursor(-1, 3);
  DataWinSelectionAddress(s->mainWindow, &cls, &subclass, &item);
  EXPECT_EQ(std::vector<int>({cls, subclass, item}), std::vector<int>({6, 1, 1}));
  EXPECT_EQ(DataWinSelectionAddress(0, &cls, &subclass, &item), 0);
}

}  // namespace

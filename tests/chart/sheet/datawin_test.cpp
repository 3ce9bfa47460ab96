// The data sheet in the running program: Graph New opens it over the new chart;
// entries typed in the control line's field reach the chart's database and its
// drawing; the cursor, the selection and the view move by keys and the mouse;
// closing and undo reopen it where the user left the chart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/cmd.h"
#include "app/ctlline.h"
#include "app/prefs.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "chart/model/chattr.h"
#include "chart/model/datawin.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "tests/chart/gallery_answer.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

class DataSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
  }
  void TearDown() override { PresResetForTest(); }
  void WithSheet(const std::function<void(PresInst*, DataSheetState*)>& body) {
    bool ran = false;
    SetIdleScript({[&] {
      PresInst* p = PresFromWindow(Frame().activePres);
      ASSERT_NE(p, nullptr);
      gallery_test::GraphNewAccepted(p->hwndPres);  // Graph New opens the sheet
      PumpUntilIdle();
      ran = true;
      DataSheetState* s = DataWinStateOf(Frame().dataSheet);
      ASSERT_NE(s, nullptr) << "Graph New opened the data sheet";
      body(p, s);
      if (Frame().dataSheet) SendMessage(Frame().dataSheet, WM_COMMAND, DATAWIN_ID_DONE, 0);
      PumpUntilIdle();
      PostMessage(App().frame, WM_CLOSE, 0, 0);
    }});
    std::string line;
    EXPECT_EQ(WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL), 0);
    EXPECT_TRUE(ran);
  }
  // Typing into the sheet: the characters go to the focused window (a pane,
  // then the control line's field).
  static void Type(const std::string& text) {
    TypeText(text);
    PumpUntilIdle();
  }
  static void Key(int vk) {
    KeyPress(vk);
    PumpUntilIdle();
  }
  static std::string EditText() {
    char text[96] = "";
    GetWindowText(CtrlLineEdit(), text, sizeof text);
    return text;
  }
  static double Value(ChartRecord* chart, int series, int item) {
    double v = DATAWIN_EMPTY;
    return ChGetValue(chart, 0, series, item, &v) ? v : DATAWIN_EMPTY;
  }
};

// The probe point of a cell of the cell pane: inside its box, left of any number.
POINT CellPoint(DataSheetState* s, int column, int row) {
  return POINT{static_cast<int16_t>(column * s->columnWidth + 4), static_cast<int16_t>(row * s->rowHeight + 4)};
}
bool Inverted(DataSheetState* s, int column, int row) {
  const POINT p = CellPoint(s, column, row);
  return (WindowPixel(s->panes[DATAWIN_PANE_CELLS], p.x, p.y) & 0xFFFFFF) == 0;
}
int InvertedCells(DataSheetState* s, int columns, int rows) {
  int n = 0;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) n += Inverted(s, c, r);
  return n;
}
void Drag(HWND pane, POINT from, POINT to) {
  const POINT a = ClientPoint(pane, from.x, from.y), b = ClientPoint(pane, to.x, to.y);
  MouseDown(Button::Left, a.x, a.y);
  PumpUntilIdle();
  MouseMove(b.x, b.y);
  PumpUntilIdle();
}
void Release(HWND pane, POINT at) {
  const POINT a = ClientPoint(pane, at.x, at.y);
  MouseUp(Button::Left, a.x, a.y);
  PumpUntilIdle();
}
void WithKey(int modifier, int vk) {
  KeyDown(modifier);
  KeyPress(vk);
  KeyUp(modifier);
  PumpUntilIdle();
}
size_t Beeps() { return Events("beep").size(); }

TEST_F(DataSheet, GraphNewOpensTheSheetAndTypedEntriesReachTheChart) {
  WithSheet([&](PresInst* p, DataSheetState* s) {
    ChartRecord* chart = s->chart;
    EXPECT_EQ(chart->type, CH_TYPE_BAR);
    EXPECT_EQ(s->layout, 0);
    EXPECT_STREQ(s->columnCaption, "Axis Labels");
    EXPECT_EQ(s->sheetColumns, 26);
    EXPECT_EQ(s->rowLimit, 4000);
    EXPECT_EQ(s->cursorColumn, 0);
    EXPECT_EQ(s->cursorRow, 0);
    EXPECT_FALSE(s->mode & DWM_NO_CURSOR) << "the first paint drew the cursor";
    EXPECT_EQ(EditText(), "20") << "the control line shows the cursor cell";
    EXPECT_TRUE(CmdAllowed(p, 5004)) << "Graph commands pass while the sheet is open";
    EXPECT_FALSE(CmdAllowed(p, 5002)) << "another sheet does not";
    // Typing replaces the cell's content; Enter stores it and (by default) moves down.
    s->enterMovesDown = 1;
    Type("75");
    EXPECT_EQ(s->editState, DWE_TYPED);
    Key(VK_RETURN);
    EXPECT_EQ(s->editState, DWE_NONE);
    EXPECT_EQ(Value(chart, 1, 1), 75);
    EXPECT_EQ(s->cursorRow, 1);
    EXPECT_EQ(EditText(), "27");
    // Esc gives the old number back.
    Type("9");
    Key(VK_ESCAPE);
    EXPECT_EQ(s->editState, DWE_NONE);
    EXPECT_EQ(Value(chart, 1, 2), 27);
    EXPECT_EQ(EditText(), "27");
    // A word in a number cell does not parse: a beep, the old value, and Up still moves.
    const size_t beeps = Beeps();
    Type("x");
    Key(VK_UP);
    EXPECT_GT(Beeps(), beeps);
    EXPECT_EQ(Value(chart, 1, 2), 27);
    EXPECT_EQ(s->cursorRow, 0);
    // With the preference off, Enter stores and stays.
    s->enterMovesDown = 0;
    Key(VK_RIGHT);
    Type("5");
    Key(VK_RETURN);
    EXPECT_EQ(Value(chart, 2, 1), 5);
    EXPECT_EQ(s->cursorColumn, 1);
    EXPECT_EQ(s->cursorRow, 0);
    // Labels and legend texts are texts; Delete empties a cell.
    Key(VK_LEFT);
    Key(VK_LEFT);
    EXPECT_EQ(s->currentPane, DATAWIN_PANE_ROWS) << "left of the first column is the label column";
    Type("Jan");
    Key(VK_RETURN);
    EXPECT_STREQ(ChGetText(chart, CH_CLASS_AXIS_LABEL, 1, 1), "Jan");
    Key(VK_RIGHT);
    Key(VK_UP);
    EXPECT_EQ(s->currentPane, DATAWIN_PANE_HEADS);
    EXPECT_EQ(s->cursorRow, -1);
    Type("Sales");
    Key(VK_RETURN);
    EXPECT_STREQ(ChGetText(chart, CH_CLASS_LEGEND, 1, 2), "Sales");
    Key(VK_DOWN);
    Key(VK_DELETE);
    EXPECT_EQ(Value(chart, 1, 1), DATAWIN_EMPTY);
    // Done redraws the chart from the new numbers and closes the sheet.
    SendMessage(Frame().dataSheet, WM_COMMAND, DATAWIN_ID_DONE, 0);
    PumpUntilIdle();
    EXPECT_EQ(Frame().dataSheet, 0);
    EXPECT_EQ(static_cast<ChartContext*>(p->chartContext)->dataSheet, 0);
    EXPECT_FALSE(chart->state & CH_STATE_REBUILD) << "the chart was rebuilt";
    EXPECT_EQ(ChEditNesting(chart), 0);
    // Opened again by Graph Edit Data & Titles, it starts in the first data cell.
    SendMessage(p->hwndPres, WM_COMMAND, 5002, 0);
    PumpUntilIdle();
    DataSheetState* again = DataWinStateOf(Frame().dataSheet);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->cursorColumn, 0);
    EXPECT_EQ(again->cursorRow, 0);
    EXPECT_EQ(again->currentPane, DATAWIN_PANE_CELLS);
  });
}

TEST_F(DataSheet, KeysMoveTheCursorAndScrollTheView) {
  WithSheet([&](PresInst*, DataSheetState* s) {
    ASSERT_TRUE(s->mode & DWM_COLUMNS_OVERFLOW) << "26 columns do not fit the sheet";
    ASSERT_GT(s->visibleRows, 3);
    // Left from the first data column: the label column while the view starts at column 1 ...
    Key(VK_LEFT);
    EXPECT_EQ(s->cursorColumn, -1);
    Key(VK_RIGHT);
    // ... a scroll by one column when it starts at column 3.
    DataWinScrollColumns(s, 2);
    EXPECT_EQ(s->firstColumn, 3);
    Key(VK_LEFT);
    EXPECT_EQ(s->firstColumn, 2);
    EXPECT_EQ(s->cursorColumn, 0);
    Key(VK_HOME);
    EXPECT_EQ(s->firstColumn, 1);
    EXPECT_EQ(s->firstRow, 1);
    // Page Down and Ctrl+Up scroll by the visible rows less one.
    Key(VK_NEXT);
    EXPECT_EQ(s->firstRow, s->visibleRows);
    WithKey(VK_CONTROL, VK_UP);
    EXPECT_EQ(s->firstRow, 1);
    // End then an arrow jumps to the sheet's edge.
    Key(VK_END);
    Key(VK_RIGHT);
    EXPECT_EQ(DataWinSheetColumn(s, s->cursorColumn), 26);
    Key(VK_END);
    Key(VK_DOWN);
    EXPECT_EQ(DataWinDataRow(s, s->cursorRow), 4001) << "one row past the row limit";
    const size_t beeps = Beeps();
    Key(VK_DOWN);
    EXPECT_GT(Beeps(), beeps) << "nothing below that";
    Key(VK_HOME);
    EXPECT_EQ(s->cursorColumn, 0);
    EXPECT_EQ(s->cursorRow, 0);
    // The scroll bar at the last column moves only its thumb.
    DataWinScrollColumns(s, 30);
    const int first = s->firstColumn;
    SendMessage(s->panes[DATAWIN_PANE_CELLS], WM_HSCROLL, SB_LINEDOWN, 0);
    PumpUntilIdle();
    EXPECT_EQ(s->firstColumn, first);
    EXPECT_EQ(first + s->visibleColumns - 1, 27) << "the view ends one column past the last";
  });
}

TEST_F(DataSheet, ShiftKeysExtendAndTheMouseDragsTheSelection) {
  WithSheet([&](PresInst*, DataSheetState* s) {
    // Shift+Down twice from A1: A1 to A3, extend mode off again.
    WithKey(VK_SHIFT, VK_DOWN);
    WithKey(VK_SHIFT, VK_DOWN);
    EXPECT_EQ(s->selection.firstColumn, 1);
    EXPECT_EQ(s->selection.lastColumn, 1);
    EXPECT_EQ(s->selection.firstRow, 0);
    EXPECT_EQ(s->selection.lastRow, 2);
    EXPECT_FALSE(s->mode & DWM_EXTEND);
    EXPECT_TRUE(Inverted(s, 0, 0));
    EXPECT_TRUE(Inverted(s, 0, 1));
    EXPECT_FALSE(Inverted(s, 0, 2)) << "the cursor cell shows its content";
    // A plain key drops it.
    Key(VK_RIGHT);
    EXPECT_EQ(InvertedCells(s, 8, 12), 0);
    // Dragging from F8 to H10 over empty cells: the nine cells of the rectangle
    // are the selection, all but the cursor cell inverted.
    HWND pane = s->panes[DATAWIN_PANE_CELLS];
    Drag(pane, CellPoint(s, 5, 7), CellPoint(s, 7, 9));
    EXPECT_EQ(InvertedCells(s, 10, 12), 8);
    EXPECT_EQ(s->cursorColumn, 7);
    EXPECT_EQ(s->cursorRow, 9);
    // Back to H9: the three cells of the last row are restored.
    const POINT back = CellPoint(s, 7, 8);
    const POINT b = ClientPoint(pane, back.x, back.y);
    MouseMove(b.x, b.y);
    PumpUntilIdle();
    EXPECT_EQ(InvertedCells(s, 10, 12), 5);
    for (int c = 5; c <= 7; ++c) EXPECT_FALSE(Inverted(s, c, 9)) << c;
    Release(pane, back);
    EXPECT_EQ(s->selection.columns, 3);
    EXPECT_EQ(s->selection.rows, 2);
    // In extend mode "." visits the corners in turn: four presses come back.
    Key(VK_ESCAPE);
    Key(VK_HOME);
    Key(VK_F4);
    EXPECT_TRUE(s->mode & DWM_EXTEND);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(s->selection.columns, 3);
    EXPECT_EQ(s->selection.rows, 3);
    std::vector<std::pair<int, int>> corners;
    for (int i = 0; i < 4; ++i) {
      Key(190);
      corners.emplace_back(s->cursorColumn, s->cursorRow);
    }
    EXPECT_EQ(corners.back(), std::make_pair(2, 2)) << "back on the corner it started from";
    EXPECT_EQ((std::set<std::pair<int, int>>(corners.begin(), corners.end()).size()), 4u);
    Key(VK_ESCAPE);
    EXPECT_FALSE(s->mode & DWM_EXTEND);
    EXPECT_EQ(s->cursorColumn, 0) << "Esc in extend mode returns to the range's first cell";
    EXPECT_EQ(s->cursorRow, 0);
    // A row number selects the whole row of every series.
    const POINT number{4, static_cast<int16_t>(4 * s->rowHeight + 4)};
    const POINT at = ClientPoint(s->panes[DATAWIN_PANE_ROWS], number.x, number.y);
    Click(at.x, at.y);
    PumpUntilIdle();
    EXPECT_TRUE(s->mode & DWM_WHOLE_ROWS);
    EXPECT_EQ(s->selection.firstRow, 4);
    EXPECT_EQ(s->selection.firstColumn, -1);
    EXPECT_EQ(s->selection.lastColumn, 26);
    for (int c = 0; c < s->visibleColumns; ++c)
      for (int r = 0; r < 12; ++r) EXPECT_EQ(Inverted(s, c, r), r == 4) << c << "," << r;
  });
}

TEST_F(DataSheet, DraggingBelowThePaneScrollsUntilTheMouseMoves) {
  WithSheet([&](PresInst*, DataSheetState* s) {
    UseVirtualClock(true);
    HWND pane = s->panes[DATAWIN_PANE_CELLS];
    RECT client{};
    GetClientRect(pane, &client);
    const POINT below{20, static_cast<int16_t>(client.bottom + 15)};
    Drag(pane, CellPoint(s, 0, 0), below);
    const int edge = s->visibleRows - 2;  // the last whole row of the view, counted from 0
    EXPECT_EQ(s->firstRow, 1);
    EXPECT_EQ(s->selection.lastRow, edge) << "first the highlight reaches the view's edge";
    AdvanceToNextTimer();
    PumpUntilIdle();
    EXPECT_EQ(s->firstRow, 2);
    AdvanceToNextTimer();
    PumpUntilIdle();
    EXPECT_EQ(s->firstRow, 3) << "held still, the view goes on scrolling";
    EXPECT_EQ(s->selection.lastRow, edge + 2);
    const POINT inside = CellPoint(s, 0, 2);
    const POINT at = ClientPoint(pane, inside.x, inside.y);
    MouseMove(at.x, at.y);
    PumpUntilIdle();
    AdvanceToNextTimer();
    PumpUntilIdle();
    EXPECT_EQ(s->firstRow, 3) << "a move stops it";
    Release(pane, inside);
    EXPECT_EQ(s->selection.firstRow, 0);
    EXPECT_EQ(s->selection.lastRow, 4);
    EXPECT_FALSE(s->mode & DWM_TRACKING);
    UseVirtualClock(false);
  });
}

TEST_F(DataSheet, TheTitlesPageHoldsHeadingsNotesAndAxisTitles) {
  WithSheet([&](PresInst*, DataSheetState* s) {
    ChartRecord* chart = s->chart;
    Key(VK_DOWN);
    Key(VK_RIGHT);
    SendMessage(s->mainWindow, WM_COMMAND, DATAWIN_ID_EDIT_TITLES, 0);
    PumpUntilIdle();
    ASSERT_TRUE(s->mode & DWM_TITLES);
    char text[32] = "";
    GetWindowText(s->buttons[0], text, sizeof text);
    EXPECT_STREQ(text, "Edit Data");
    EXPECT_EQ(s->cursorRow, 0);
    s->enterMovesDown = 1;
    Type("Results");
    Key(VK_RETURN);
    EXPECT_STREQ(ChGetText(chart, CH_CLASS_HEADING, 1, -1), "Results");
    EXPECT_EQ(s->cursorRow, 1);
    Key(VK_END);
    Type("Sales");
    Key(VK_RETURN);
    EXPECT_STREQ(ChGetText(chart, CH_CLASS_AXIS_TITLE, 3, 1), "Sales");
    EXPECT_EQ(s->cursorRow, 0) << "down from the last title is the first";
    Key(VK_UP);
    EXPECT_EQ(s->cursorRow, 8);
    for (int i = 0; i < 3; ++i) Key(VK_DOWN);
    Key(VK_HOME);
    EXPECT_EQ(s->cursorRow, 0);
    // The labels beside the fields fit between the page's edge and the fields.
    const int fieldLeft = s->titleBoxes[0].left;
    for (const char* label : {"Headings:", "Axis Titles:", "2nd Scaled"})
      EXPECT_LE(LOWORD(GetTextExtent(s->mainDC, label, lstrlen(label))), fieldLeft - 4) << label;
    SendMessage(s->mainWindow, WM_COMMAND, DATAWIN_ID_EDIT_TITLES, 0);
    PumpUntilIdle();
    EXPECT_FALSE(s->mode & DWM_TITLES);
    EXPECT_EQ(s->cursorColumn, 1) << "the data page's cursor comes back";
    EXPECT_EQ(s->cursorRow, 1);
  });
}

TEST_F(DataSheet, TheGridFollowsTheChartType) {
  WithSheet([&](PresInst*, DataSheetState* s) {
    ChartRecord* chart = s->chart;
    auto retype = [&](int type) {
      ChSetType(chart, type);
      SendMessage(s->mainWindow, WM_CHART_SHEET_CODE, 1, reinterpret_cast<LPARAM>(chart));
      PumpUntilIdle();
    };
    retype(CH_TYPE_XY);
    EXPECT_EQ(s->layout, 4);
    EXPECT_STREQ(s->columnCaption, "X-Values");
    EXPECT_TRUE(s->layoutFlags & DWL_NUMBER_LABELS);
    // The label column holds the X values of the leftmost series.
    Key(VK_LEFT);
    Type("2.5");
    Key(VK_RETURN);
    EXPECT_EQ(Value(chart, 31, 1), 2.5);
    retype(CH_TYPE_SINGLE_PIE);
    EXPECT_EQ(s->layout, 1);
    EXPECT_EQ(s->rowLimit, 16);
    EXPECT_EQ(s->sheetColumns, 1);
    EXPECT_FALSE(s->mode & DWM_COLUMNS_OVERFLOW) << "one column fits: no horizontal scroll bar";
    RECT cells{};
    GetWindowRect(s->panes[DATAWIN_PANE_CELLS], &cells);
    EXPECT_EQ(cells.right - cells.left, s->columnWidth + GetSystemMetrics(SM_CXVSCROLL));
    retype(CH_TYPE_MULTI_PIE);
    ChSetOption(chart, 0, 0, 4, 1);
    SendMessage(s->mainWindow, WM_CHART_SHEET_CODE, 3, reinterpret_cast<LPARAM>(chart));
    PumpUntilIdle();
    EXPECT_EQ(s->layout, 8);
    EXPECT_EQ(s->sheetColumns, 8) << "a labels column and a value column for each of four pies";
    EXPECT_EQ(s->labelWidth, 0);
    retype(CH_TYPE_BAR);
    EXPECT_EQ(s->layout, 0);
    EXPECT_EQ(s->sheetColumns, 26);
    // A code for another chart is not the sheet's business.
    retype(CH_TYPE_MULTI_PIE);
    EXPECT_EQ(s->layout, 8);
    ChSetOption(chart, 0, 0, 4, 0);
    SendMessage(s->mainWindow, WM_CHART_SHEET_CODE, 3, 0);
    EXPECT_EQ(s->layout, 8);
    SendMessage(s->mainWindow, WM_CHART_SHEET_CODE, 3, reinterpret_cast<LPARAM>(chart));
    EXPECT_EQ(s->layout, 2);
  });
}

// Pixels of one colour in a window's client area.
int PixelsOf(HWND window, uint32_t rgb) {
  RECT r{};
  GetClientRect(window, &r);
  int n = 0;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x) n += (WindowPixel(window, x, y) & 0xFFFFFF) == rgb;
  return n;
}

TEST_F(DataSheet, MessagesOfTheChartCodeReachTheSheet) {
  WithSheet([&](PresInst* p, DataSheetState* s) {
    ChartRecord* chart = s->chart;
    const LPARAM ours = reinterpret_cast<LPARAM>(chart);
    EXPECT_GT(PixelsOf(s->typeButton, 0x0000FF), 20) << "the type button shows the bar chart's picture";
    // F2 (code 6) edits the cursor cell's content in place.
    SendMessage(s->mainWindow, WM_CHART_SHEET_CODE, 6, 0);
    EXPECT_EQ(s->editState, DWE_EDITING);
    EXPECT_STREQ(s->editText, "20");
    EXPECT_EQ(EditText(), "20");
    Type("5");
    Key(VK_RETURN);
    EXPECT_EQ(Value(chart, 1, 1), 205);
    // Code 8 reads the Enter preference again.
    PrefSetBool(PREF_ENTER_KEY, 0);
    SendMessage(s->mainWindow, WM_CHART_SHEET_CODE, 8, ours);
    EXPECT_EQ(s->enterMovesDown, 0);
    PrefSetBool(PREF_ENTER_KEY, 1);
    SendMessage(s->mainWindow, WM_CHART_SHEET_CODE, 8, ours);
    EXPECT_EQ(s->enterMovesDown, 1);
    // Code 7 without a date fill for the cell: two beeps.
    const size_t beeps = Beeps();
    SendMessage(s->mainWindow, WM_CHART_SHEET_CODE, 7, ours);
    EXPECT_EQ(Beeps(), beeps + 2);
    // Linked data arriving for the cells repaints them.
    ValidateRect(s->panes[DATAWIN_PANE_CELLS], nullptr);
    SendMessage(s->mainWindow, WM_CHART_LINKED_DATA, 0, ours);
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(s->panes[DATAWIN_PANE_CELLS], &update, FALSE));
    // The sheet's size follows its parent: 72 % of it, or 150 x 100 when that is too small.
    SendMessage(s->mainWindow, WM_COMMAND, DATAWIN_ID_DONE, 0);
    PumpUntilIdle();
    RECT client{};
    GetWindowRect(App().mdiClient, &client);
    POINT origin{client.left, client.top};
    ScreenToClient(App().frame, &origin);
    const int width = client.right - client.left, height = client.bottom - client.top;
    MoveWindow(App().mdiClient, origin.x, origin.y, 149, 400, TRUE);
    SendMessage(p->hwndPres, WM_COMMAND, 5002, 0);
    PumpUntilIdle();
    ASSERT_NE(Frame().dataSheet, 0);
    RECT box{};
    GetWindowRect(Frame().dataSheet, &box);
    EXPECT_EQ(box.right - box.left, 150);
    EXPECT_EQ(box.bottom - box.top, 100);
    SendMessage(Frame().dataSheet, WM_COMMAND, DATAWIN_ID_DONE, 0);
    PumpUntilIdle();
    MoveWindow(App().mdiClient, origin.x, origin.y, width, height, TRUE);
  });
}

TEST_F(DataSheet, ASheetAskedForItsTitlesOpensOnThem) {
  WithSheet([&](PresInst* p, DataSheetState* s) {
    Key(VK_DOWN);
    SendMessage(s->mainWindow, WM_COMMAND, DATAWIN_ID_DONE, 0);
    PumpUntilIdle();
    auto* context = static_cast<ChartContext*>(p->chartContext);
    context->titlesPageRequest = 1;
    SendMessage(p->hwndPres, WM_COMMAND, 5002, 0);
    PumpUntilIdle();
    DataSheetState* t = DataWinStateOf(Frame().dataSheet);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->mode & DWM_TITLES);
    EXPECT_FALSE(t->mode & DWM_NO_CURSOR) << "the first paint of the titles page drew the cursor";
    EXPECT_EQ(context->titlesPageRequest, 0);
    EXPECT_EQ(GetFocus(), t->panes[DATAWIN_PANE_TITLES]);
    char text[32] = "";
    GetWindowText(t->buttons[0], text, sizeof text);
    EXPECT_STREQ(text, "Edit Data");
    SendMessage(t->mainWindow, WM_COMMAND, DATAWIN_ID_EDIT_TITLES, 0);
    PumpUntilIdle();
    EXPECT_FALSE(t->mode & DWM_TITLES);
    EXPECT_EQ(t->cursorColumn, 0);
    EXPECT_EQ(t->cursorRow, 0) << "a sheet opened again starts in the first data cell";
  });
}

TEST_F(DataSheet, ColumnLettersAndTheCornerSelectWholeColumnsAndTheSheet) {
  WithSheet([&](PresInst*, DataSheetState* s) {
    HWND heads = s->panes[DATAWIN_PANE_HEADS];
    const POINT letter = ClientPoint(heads, 2 * s->columnWidth + 5, 4);
    Click(letter.x, letter.y);
    PumpUntilIdle();
    EXPECT_TRUE(s->mode & DWM_WHOLE_COLUMNS);
    EXPECT_EQ(s->selection.firstColumn, 3);
    EXPECT_EQ(s->selection.lastColumn, 3);
    EXPECT_EQ(s->selection.firstRow, -2);
    EXPECT_EQ(s->selection.lastRow, 3999);
    EXPECT_EQ(s->cursorColumn, 2);
    EXPECT_EQ(s->cursorRow, -2) << "the cursor goes to the column's first text row";
    for (int r = 0; r < 6; ++r) {
      EXPECT_TRUE(Inverted(s, 2, r)) << r;
      EXPECT_FALSE(Inverted(s, 1, r)) << r;
    }
    const POINT corner = ClientPoint(s->panes[DATAWIN_PANE_CORNER], 3, 3);
    Click(corner.x, corner.y);
    PumpUntilIdle();
    EXPECT_TRUE(s->mode2 & DWM2_WHOLE_SHEET);
    EXPECT_FALSE(s->mode & DWM_WHOLE_COLUMNS);
    EXPECT_EQ(s->selection.firstColumn, -1);
    EXPECT_EQ(s->selection.lastColumn, 26);
    EXPECT_EQ(InvertedCells(s, 6, 6), 36);
    // A plain key drops it.
    Key(VK_RIGHT);
    EXPECT_FALSE(s->mode2 & DWM2_WHOLE_SHEET);
    EXPECT_EQ(InvertedCells(s, 6, 6), 0);
    // A click beyond the sheet's last row beeps and selects nothing.
    DataWinScrollRows(s, 4000);
    PumpUntilIdle();
    const size_t beeps = Beeps();
    const POINT past = ClientPoint(s->panes[DATAWIN_PANE_CELLS], 5, (s->visibleRows - 1) * s->rowHeight + 3);
    Click(past.x, past.y);
    PumpUntilIdle();
    EXPECT_GT(Beeps(), beeps);
    EXPECT_FALSE(s->mode & DWM_TRACKING);
  });
}

TEST_F(DataSheet, ClosingAndUndoReopenTheSheet) {
  WithSheet([&](PresInst* p, DataSheetState* s) {
    ChartRecord* chart = s->chart;
    RECT box{};
    GetWindowRect(s->mainWindow, &box);
    RECT client{};
    GetClientRect(App().mdiClient, &client);
    EXPECT_EQ(box.right - box.left, static_cast<int>(client.right * 0.72));
    EXPECT_EQ(box.bottom - box.top, static_cast<int>(client.bottom * 0.72));
    // Closed in the middle of an entry: the entry is given up and the field left idle.
    Type("42");
    ASSERT_TRUE(CtrlLineEditing());
    SendMessage(s->mainWindow, WM_CLOSE, 0, 0);
    PumpUntilIdle();
    ASSERT_EQ(Frame().dataSheet, 0);
    EXPECT_FALSE(CtrlLineEditing());
    EXPECT_EQ(Value(chart, 1, 1), 20);
    EXPECT_TRUE(IsWindowEnabled(p->hwndPres)) << "the presentation takes input again";
    ASSERT_TRUE(CmdExecute(p, 141, 0, 0, 0, 0));  // Undo the close
    ASSERT_NE(Frame().dataSheet, 0);
    EXPECT_EQ(DataWinStateOf(Frame().dataSheet)->chart, chart);
    EXPECT_FALSE(IsWindowEnabled(p->hwndPres));
    ASSERT_TRUE(CmdExecute(p, 141, 0, 0, 0, 0));  // Undo the opening
    EXPECT_EQ(Frame().dataSheet, 0);
    EXPECT_EQ(ChEditNesting(chart), 0);
  });
}

}  // namespace

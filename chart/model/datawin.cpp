// The data sheet's windows: the four window classes, creation and destruction of
// a sheet with its panes, DCs, fonts, pens and bitmaps, the page switch, the
// window procedures, and opening and closing a sheet from the chart code.
#include "chart/model/datawin.h"

#include <cstring>

#include "app/ctlline.h"
#include "app/dbg.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "chart/model/chattr.h"
#include "chart/model/chmenu.h"
#include "chart/model/chobj.h"
#include "graphics/marker.h"
#include "graphics/pbc.h"
#include "graphics/sysutils.h"

namespace {

// Builds the data sheet's window tree and state, routes its messages and takes it down again.
// ChOpenDataSheet locks the database and opens the edit bracket before DataWinCreate makes the
// windows; ChCloseDataSheet destroys the sheet and then undoes both. The main window keeps the
// state pointer in its extra bytes, and the child panes find it through their parent. Painting,
// keys and mouse input pass from the window procedures to the sheet functions, while button
// commands first settle any pending entry or selection. One module record holds the instance and
// the window whose entries are being served.
constexpr const char* kCaption = "Graph Data & Titles";
constexpr uint16_t kStrEditTitles = 8317, kStrEditData = 8318, kStrImport = 8325, kStrPreview = 8414,
                   kStrDone = 8415;
constexpr uint16_t kBitmaps[3] = {725, 726, 727};
constexpr uint16_t kZeroFill = 1;

struct SheetModule {
  HINSTANCE instance = 0;
  HWND editOwner = 0;  // the main window of the sheet whose entries the edit filter serves
};
SheetModule& M() {
  static SheetModule m;
  return m;
}

// Uses the application's resource module when there is one, else TAVRES.DLL if it is already
// loaded; GetModuleHandle does not load it.
HINSTANCE Resources() { return App().resources ? App().resources : GetModuleHandle("TAVRES.DLL"); }

void LoadText(uint16_t id, char* buffer, int size, const char* fallback) {
  // An empty buffer marks failure: if there is no resource module or the string is not found, the
  // English fallback is copied, so a button still gets a caption.
  buffer[0] = 0;
  if (HINSTANCE r = Resources()) LoadString(r, id, buffer, size);
  if (buffer[0] == 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", fallback);
}

// The frame's MDI client window, else the frame.
HWND SheetParent() {
  HWND frame = App().frame;
  for (HWND child = frame ? GetWindow(frame, GW_CHILD) : 0; child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[32];
    GetClassName(child, name, sizeof name);
    if (lstrcmpi(name, "mdiclient") == 0) return child;
  }
  return frame;
}

// Takes down a finished or half-built state. The block is allocated zero-filled, so a handle that
// was never made is 0 and gets skipped; this lets the failure paths in DataWinCreate call it at
// whatever stage they stop.
void FreeState(DataSheetState* s) {
  if (s == nullptr) return;
  // The marker port and the drawing object were made on the heading pane's DC, the markers also on
  // the drawing object, so they go in reverse order and before that DC is released.
  if (s->markers) MarkerPortDestroy(s->markers);
  if (s->drawing) PBCDestroy(s->drawing);
  for (int i = 0; i < DATAWIN_PANES; ++i) {
    if (s->panes[i] == 0 || s->paneDCs[i] == 0) continue;
    // The stock font replaces the sheet's font in the DC, because a GDI object should not be
    // deleted while it is still selected.
    SelectObject(s->paneDCs[i], GetStockObject(SYSTEM_FONT));
    ReleaseDC(s->panes[i], s->paneDCs[i]);
  }
  if (s->mainDC) {
    if (s->previousFont) SelectObject(s->mainDC, s->previousFont);
  }
  if (s->font) DeleteObject(s->font);
  if (s->greyBrush) DeleteObject(s->greyBrush);
  if (s->cyanPen) DeleteObject(s->cyanPen);
  if (s->greyPen) DeleteObject(s->greyPen);
  if (s->bitmapDC) {
    // The DC's own bitmap goes back in first, so that the sheet's bitmap is no longer selected
    // when it is deleted below.
    if (s->previousBitmap) SelectObject(s->bitmapDC, s->previousBitmap);
    DeleteDC(s->bitmapDC);
  }
  for (HBITMAP b : s->bitmaps)
    if (b) DeleteObject(b);
  if (s->mainWindow) {
    if (s->mainDC) ReleaseDC(s->mainWindow, s->mainDC);
    if (M().editOwner == s->mainWindow) M().editOwner = 0;
    HWND main = s->mainWindow;
    // Cleared before DestroyWindow because destruction sends more messages. The window procedures
    // then find no state and fall back to default handling instead of using a block that is about
    // to be freed.
    SetWindowLong(main, 0, 0);
    DestroyWindow(main);
  }
  MMHeapSBlkFree(s);
}

// The windows of a sheet: main window, corner, panes 0-2 and the titles page,
// every one keeping its own DC for the sheet's lifetime.
int DataWinCreateWindows(DataSheetState* s) {
  HWND parent = SheetParent();
  if (parent == 0) return 0;
  RECT rc{};
  GetClientRect(parent, &rc);
  int width = rc.right - rc.left, height = rc.bottom - rc.top;
  // If either side of the parent is too small, both sides take the fixed size. Otherwise the sheet
  // gets 72 percent of each: a 1000 by 600 parent gives 720 by 432.
  if (width < 150 || height < 100) {
    width = 150;
    height = 100;
  } else {
    width = static_cast<int>(width * 0.72);
    height = static_cast<int>(height * 0.72);
  }
  HINSTANCE instance = M().instance ? M().instance : App().instance;
  // The state travels as the creation parameter; CHEDITWNDPROC stores it on WM_CREATE, so the
  // window can reach it before this call returns.
  s->mainWindow = CreateWindow(DATAWIN_MAIN_CLASS, kCaption,
                               WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_TABSTOP | WS_CLIPCHILDREN, 5,
                               20, width, height, parent, 0, instance, s);
  if (s->mainWindow == 0) return 0;
  BringWindowToTop(s->mainWindow);
  struct PaneSpec {
    int pane;
    const char* cls;
    DWORD style;
  };
  const PaneSpec specs[] = {
      {DATAWIN_PANE_CORNER, DATAWIN_CORNER_CLASS, WS_CHILD | WS_CLIPSIBLINGS},
      {DATAWIN_PANE_HEADS, DATAWIN_PAGE1_CLASS, WS_CHILD | WS_CLIPSIBLINGS},
      {DATAWIN_PANE_ROWS, DATAWIN_PAGE1_CLASS, WS_CHILD | WS_CLIPSIBLINGS},
      {DATAWIN_PANE_CELLS, DATAWIN_PAGE1_CLASS, WS_CHILD | WS_CLIPSIBLINGS | WS_HSCROLL | WS_VSCROLL},
      {DATAWIN_PANE_TITLES, DATAWIN_PAGE2_CLASS, WS_CHILD},
  };
  for (const PaneSpec& p : specs) {
    // The panes start as hidden 10 by 10 windows; the layout and page code place and show them
    // later. The pane number doubles as the child window's id.
    s->panes[p.pane] = CreateWindow(p.cls, nullptr, p.style, 0, 0, 10, 10, s->mainWindow,
                                    static_cast<HMENU>(p.pane), instance, nullptr);
    // A failure leaves the windows and DCs made so far in the state, where FreeState finds them.
    if (s->panes[p.pane] == 0) return 0;
    s->paneDCs[p.pane] = GetDC(s->panes[p.pane]);
    if (s->paneDCs[p.pane] == 0) return 0;
  }
  s->mainDC = GetDC(s->mainWindow);
  return s->mainDC != 0;
}

// Needs the windows and DCs from DataWinCreateWindows. It derives the sheet's measures from the
// font and prepares the DCs; on 0 the caller must release what was made.
int CreateDrawingObjects(DataSheetState* s) {
  s->font = SysCreateHelvFont();
  if (s->font == 0) return 0;
  s->previousFont = static_cast<HFONT>(SelectObject(s->mainDC, s->font));
  TEXTMETRIC tm{};
  GetTextMetrics(s->mainDC, &tm);
  // The other measures grow from this one. A font 16 high gives rows of 20, columns of 70, labels
  // of 90, a number width of 62 and a title width of 315.
  s->rowHeight = static_cast<uint16_t>(tm.tmHeight + 4);
  s->columnWidth = static_cast<uint16_t>(s->rowHeight * 3.5);
  s->labelWidth = static_cast<uint16_t>(s->rowHeight * 4.5);
  s->numberWidth = static_cast<int16_t>(s->columnWidth - 8);
  s->titleWidth = static_cast<int16_t>(s->labelWidth * 3.5);

  ChartContext* context = s->chart->context;
  uint16_t colours = 0;
  if (context->drawing && context->drawing->palette) colours = context->drawing->palette->palNumEntries;
  s->drawing = PBCCreate(context->heap, s->paneDCs[DATAWIN_PANE_HEADS], colours ? context->paletteColours : nullptr,
                         colours);
  if (s->drawing == nullptr) return 0;
  PBCRealize(s->drawing, 0);
  s->markers = MarkerPortCreate(context->heap, s->paneDCs[DATAWIN_PANE_HEADS], s->drawing);
  if (s->markers == nullptr) return 0;
  // Set once for the life of the sheet: the panes keep their DCs, and the CS_OWNDC class style
  // preserves what is selected in them.
  for (HDC dc : s->paneDCs) {
    SetBkMode(dc, TRANSPARENT);
    SetROP2(dc, R2_COPYPEN);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, s->font);
  }
  s->bitmapDC = CreateCompatibleDC(s->mainDC);
  if (s->bitmapDC == 0) return 0;
  for (int i = 0; i < 3; ++i) s->bitmaps[i] = LoadBitmap(Resources(), MAKEINTRESOURCE(kBitmaps[i]));
  // The bitmap that came with the DC is remembered so that FreeState can put it back. A bitmap
  // that did not load stays 0 and is not selected.
  if (s->bitmaps[0]) s->previousBitmap = static_cast<HBITMAP>(SelectObject(s->bitmapDC, s->bitmaps[0]));
  return 1;
}

// The button is created hidden, and DataWinCreate shows it once it knows the creation succeeded.
// The row height must already be known, as it sets the button's height.
HWND MakeButton(DataSheetState* s, int id, uint16_t text, const char* fallback, int y) {
  char caption[40];
  LoadText(text, caption, sizeof caption, fallback);
  HWND b = CreateWindow("button", caption, WS_CHILD | BS_PUSHBUTTON, 5, y, 60, s->rowHeight + 2, s->mainWindow,
                        static_cast<HMENU>(id), M().instance, nullptr);
  if (b) SendMessage(b, WM_SETFONT, static_cast<WPARAM>(s->font), 0);
  return b;
}

ChartContext* ContextOf(DataSheetState* s) { return s && s->chart ? s->chart->context : nullptr; }

}  // namespace

// ---- Classes --------------------------------------------------------------------------------

int DataWinRegisterClasses(HINSTANCE instance) {
  // Kept for the windows and buttons created later, which must use the instance their classes were
  // registered with.
  M().instance = instance;
  struct ClassSpec {
    const char* name;
    WNDPROC proc;
    int bytes;
    HBRUSH background;
  };
  // The main class alone reserves extra bytes, enough for one pointer to the state. The pane
  // classes reserve none, so GetWindowLong at offset 0 is meant for the main window.
  const ClassSpec specs[] = {
      {DATAWIN_MAIN_CLASS, CHEDITWNDPROC, static_cast<int>(sizeof(LONG_PTR)),
       static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))},
      {DATAWIN_PAGE1_CLASS, CHEDITPAGE1WNDPROC, 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))},
      {DATAWIN_CORNER_CLASS, CHEDITCORNERWNDPROC, 0, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH))},
      {DATAWIN_PAGE2_CLASS, CHEDITPAGE2WNDPROC, 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))},
  };
  for (const ClassSpec& c : specs) {
    WNDCLASS wc{};
    wc.style = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = c.proc;
    wc.cbWndExtra = c.bytes;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = c.background;
    wc.lpszClassName = c.name;
    WNDCLASS existing{};
    if (GetClassInfo(instance, c.name, &existing)) continue;  // registered by an earlier start
    if (!RegisterClass(&wc)) return 0;
  }
  return 1;
}

// ---- States ---------------------------------------------------------------------------------

DataSheetState* DataWinStateOf(HWND window) {
  // Looks at the window and then at its parent, which covers the main window and its direct
  // children. A window nested deeper gives null, as does a main window whose pointer has been
  // cleared.
  for (int depth = 0; window && depth < 2; ++depth, window = GetParent(window)) {
    char name[32];
    GetClassName(window, name, sizeof name);
    if (lstrcmpi(name, DATAWIN_MAIN_CLASS) == 0) return reinterpret_cast<DataSheetState*>(GetWindowLong(window, 0));
  }
  return nullptr;
}

DataSheetState* DataWinStateOfChart(const ChartRecord* chart) {
  if (chart == nullptr || chart->context == nullptr || chart->context->dataSheet == 0) return nullptr;
  DataSheetState* s = DataWinStateOf(chart->context->dataSheet);
  // The context holds one sheet, which may belong to another chart; the comparison keeps a caller
  // from working on that one.
  return s && s->chart == chart ? s : nullptr;
}

// A window that is none of the panes is reported as the corner, so this result alone does not
// prove a match.
int DataWinPaneOf(const DataSheetState* s, HWND window) {
  for (int i = 0; i < DATAWIN_PANES; ++i)
    if (s->panes[i] == window) return i;
  return DATAWIN_PANE_CORNER;
}

// ---- Creation and destruction -------------------------------------------------------------------

HWND DataWinCreate(ChartRecord* chart) {
  if (chart == nullptr || chart->context == nullptr) return 0;
  auto* s = static_cast<DataSheetState*>(MMHeapSBlkAlloc(chart->context->heap, sizeof(DataSheetState), kZeroFill));
  if (s == nullptr) return 0;
  // Set before the windows exist, because WM_SIZE can arrive during their creation and uses this
  // value to look up a pane. That pane's handle is still 0 then, which makes the handler skip the
  // layout.
  s->currentPane = DATAWIN_PANE_CELLS;
  s->chart = chart;
  s->failedPane = DATAWIN_PANE_CORNER;
  // The order matters: the drawing objects use the DCs that the first call obtains.
  if (!DataWinCreateWindows(s) || !CreateDrawingObjects(s)) {
    FreeState(s);
    return 0;
  }
  s->typeButton = CreateWindow("button", "", WS_CHILD | WS_BORDER | BS_OWNERDRAW, 5, 5, 60, 2 * (s->rowHeight + 4),
                               s->mainWindow, static_cast<HMENU>(DATAWIN_ID_TYPE),
                               M().instance, nullptr);
  if (s->typeButton == 0) {
    FreeState(s);
    return 0;
  }
  ShowWindow(s->mainWindow, SW_SHOW);
  s->firstColumn = s->firstRow = 1;
  s->cursorColumn = s->cursorRow = 0;
  s->otherCursorColumn = s->otherCursorRow = 0;
  s->greyBrush = CreateSolidBrush(RGB(225, 225, 225));
  s->cyanPen = CreatePen(PS_SOLID, 1, RGB(0, 255, 255));
  s->greyPen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  s->editState = DWE_NONE;
  s->failedPane = DATAWIN_PANE_CORNER;
  s->mode = DWM_NO_CURSOR;
  s->mode2 = 0;
  // The layout has to come before the buttons, whose positions start at the top of the cell pane.
  DataWinApplyLayout(s);
  DataWinCollapseSelection(s);

  const int top = s->cellPaneBox.top;
  // The buttons are rowHeight + 2 high, which leaves a gap of 4. With rows of 20 and a top of 100
  // they start at 100, 126, 152 and 178.
  const int step = s->rowHeight + 6;
  s->buttons[0] = MakeButton(s, DATAWIN_ID_EDIT_TITLES, kStrEditTitles, "Edit Titles", top);
  s->buttons[1] = MakeButton(s, DATAWIN_ID_IMPORT, kStrImport, "Import...", top + step);
  s->buttons[2] = MakeButton(s, DATAWIN_ID_PREVIEW, kStrPreview, "Preview", top + 2 * step);
  s->buttons[3] = MakeButton(s, DATAWIN_ID_DONE, kStrDone, "Done", top + 3 * step);
  for (HWND b : s->buttons) {
    if (b == 0) {
      FreeState(s);
      return 0;
    }
    ShowWindow(b, SW_SHOW);
  }
  ShowWindow(s->typeButton, SW_SHOW);

  if (s->greyBrush == 0 || s->cyanPen == 0 || s->greyPen == 0) {
    FreeState(s);
    return 0;
  }
  // No pane is visible yet. DataWinShowPage switches from the initial data page and sets the first
  // button's caption; without a request the four data panes are simply shown.
  if (s->chart->context->titlesPageRequest) {
    DataWinShowPage(s, 2);
  } else {
    for (int pane : {DATAWIN_PANE_CORNER, DATAWIN_PANE_HEADS, DATAWIN_PANE_ROWS, DATAWIN_PANE_CELLS})
      ShowWindow(s->panes[pane], SW_SHOW);
  }
  DataWinHookEdit(s);
  // These limits feed the WM_GETMINMAXINFO reply. They are taken from the finished layout and
  // reach past the column left of the cells and the eighth title box.
  s->minWidth = static_cast<int16_t>(s->cellPaneBox.left - 1);
  s->minHeight = static_cast<int16_t>(s->titleBoxes[7].bottom + 6);
  s->enterMovesDown = static_cast<int16_t>(PrefGetBool(PREF_ENTER_KEY) != 0);
  // A child window is not activated by Windows as a top-level one is, so its caption is told to
  // draw itself as active.
  SendMessage(s->mainWindow, WM_NCACTIVATE, TRUE, 0);
  SetFocus(s->mode & DWM_TITLES ? s->panes[DATAWIN_PANE_TITLES] : s->panes[DATAWIN_PANE_CELLS]);
  return s->mainWindow;
}

// Returns the chart that was being edited, read before the state is freed, so that the caller can
// still close its edit bracket. Without a sheet the argument comes back unchanged.
ChartRecord* DataWinDestroy(ChartRecord* chart) {
  if (chart == nullptr || chart->context == nullptr) return chart;
  DataSheetState* s = DataWinStateOf(chart->context->dataSheet);
  if (s == nullptr) return chart;
  ChartRecord* edited = s->chart;
  DataWinUnhookEdit(s);
  FreeState(s);
  return edited;
}

// ---- Pages ------------------------------------------------------------------------------------

void DataWinShowPage(DataSheetState* s, int page) {
  const bool titles = (s->mode & DWM_TITLES) != 0;
  if (page == 2 && titles) return;
  if (page != 2 && !titles) return;
  // Each page has its own cursor; the hidden page's position waits in the other pair until the
  // next switch.
  std::swap(s->cursorColumn, s->otherCursorColumn);
  std::swap(s->cursorRow, s->otherCursorRow);
  // The last argument is a flag carried in a pointer, not an address: 1 when the titles page is
  // being left. Nothing is recorded while an undo step is replaying.
  if (!(s->mode & DWM_REPLAY)) DataWinRecordUndo(s, 1, reinterpret_cast<void*>(static_cast<intptr_t>(titles ? 1 : 0)));
  char text[40];
  if (page != 2) {
    DataWinClearHighlight(s, 1, 1);
    ShowWindow(s->panes[DATAWIN_PANE_TITLES], SW_HIDE);
    s->mode = static_cast<uint16_t>((s->mode & ~DWM_TITLES) | DWM_NO_CURSOR);
    for (int pane : {DATAWIN_PANE_CORNER, DATAWIN_PANE_HEADS, DATAWIN_PANE_ROWS, DATAWIN_PANE_CELLS})
      ShowWindow(s->panes[pane], SW_SHOW);
    LoadText(kStrEditTitles, text, sizeof text, "Edit Titles");
    SetWindowText(s->buttons[0], text);
    // The pane is worked out from the cursor just swapped in, since currentPane still names the
    // titles pane.
    s->currentPane = static_cast<int16_t>(DataWinPaneOfCell(s, DataWinCell{s->cursorColumn, s->cursorRow}));
    DataWinCollapseSelection(s);
  } else {
    DataWinClearHighlight(s, 1, 1);
    for (int pane : {DATAWIN_PANE_HEADS, DATAWIN_PANE_ROWS, DATAWIN_PANE_CELLS, DATAWIN_PANE_CORNER})
      ShowWindow(s->panes[pane], SW_HIDE);
    s->mode |= DWM_TITLES;
    s->currentPane = DATAWIN_PANE_TITLES;
    // The titles form a single column, so the column is forced to 0 and a row outside 0 to
    // DATAWIN_TITLES - 1 starts again at the first title.
    if (s->cursorRow < 0 || s->cursorRow >= DATAWIN_TITLES) s->cursorRow = 0;
    s->cursorColumn = 0;
    ShowWindow(s->panes[DATAWIN_PANE_TITLES], SW_SHOW);
    LoadText(kStrEditData, text, sizeof text, "Edit Data");
    SetWindowText(s->buttons[0], text);
    DataWinCollapseSelection(s);
    InvalidateRect(s->panes[DATAWIN_PANE_TITLES], nullptr, TRUE);
  }
  InvalidateRect(s->typeButton, nullptr, TRUE);
  InvalidateRect(s->buttons[0], nullptr, TRUE);
}

// ---- Opening and closing -------------------------------------------------------------------------

HWND ChOpenDataSheet(ChartRecord* chart) {
  if (chart == nullptr || chart->context == nullptr) return 0;
  if (chart->context->dataSheet) return 0;  // one sheet per context
  // The lock and the edit bracket last as long as the sheet is open; ChCloseDataSheet releases
  // both.
  ChDbLock(chart->database);
  ChBeginEdit(chart);
  HWND sheet = DataWinCreate(chart);
  chart->context->dataSheet = sheet;
  if (sheet == 0) {
    // Nothing was made: the lock and the bracket go again.
    ChDbUnlock(chart->database);
    ChEndEdit(chart);
    return 0;
  }
  return sheet;
}

void ChCloseDataSheet(ChartContext* context) {
  if (context == nullptr || context->dataSheet == 0) return;
  DataSheetState* s = DataWinStateOf(context->dataSheet);
  // The handle no longer leads to a state, so it is just forgotten and the context can open a new
  // sheet.
  if (s == nullptr) {
    context->dataSheet = 0;
    return;
  }
  // The context's handle is cleared after this call, not before, because DataWinDestroy finds the
  // state through it.
  ChartRecord* chart = DataWinDestroy(s->chart);
  context->dataSheet = 0;
  if (chart) {
    ChDbUnlock(chart->database);
    ChEndEdit(chart);
  }
  // Sent last, when the handle is cleared and the bracket closed, so the receiver finds the
  // context without a sheet.
  if (context->presWindow) SendMessage(context->presWindow, WM_CHART_SHEET_CLOSED, 0, 0);
}

// ---- Window procedures --------------------------------------------------------------------------

namespace {

void FocusSheet(DataSheetState* s) {
  if (s->mode & DWM_TITLES) SetFocus(s->panes[DATAWIN_PANE_TITLES]);
  else SetFocus(s->panes[s->currentPane] ? s->panes[s->currentPane] : s->panes[DATAWIN_PANE_CELLS]);
}

void Command(DataSheetState* s, int id) {
  switch (id) {
    case DATAWIN_ID_EDIT_TITLES:
      // The pending entry belongs to the cell under the current page's cursor, so it is stored
      // before the switch changes page and cursor.
      DataWinCommitEntry(s);
      DataWinShowPage(s, s->mode & DWM_TITLES ? 1 : 2);
      FocusSheet(s);
      break;
    case DATAWIN_ID_IMPORT:
      DataWinCommitEntry(s);
      DataWinDropSelection(s);
      // The import-data viewer opens for this chart; it tells the sheet when it closes.
      ChOpenImportViewerForChart(s->chart);
      if (DataWinStateOf(s->mainWindow) == s && App().fileViewerOpen == 0) FocusSheet(s);
      break;
    case DATAWIN_ID_PREVIEW:
      DataWinCommitEntry(s);
      ChRedrawAfterEdit(s->chart);
      FocusSheet(s);
      break;
    case DATAWIN_ID_DONE:
      DataWinCommitEntry(s);
      // The state is freed by this call, so this case ends without the FocusSheet that others
      // finish with.
      ChCloseDataSheet(s->chart->context);
      break;
    case DATAWIN_ID_TYPE:
      if (s->mode & DWM_NO_CURSOR) break;
      DataWinDropSelection(s);
      ChGraphCommand(s->chart, 5039);
      if (DataWinStateOf(s->mainWindow) == s) FocusSheet(s);
      break;
    default: FocusSheet(s); break;
  }
}

// Handles the messages the data page's panes share. When handled comes back false, the caller must
// pass the message to DefWindowProc and ignore the result.
LRESULT PaneCommon(DataSheetState* s, HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  const int pane = DataWinPaneOf(s, window);
  // The casts keep the sign: a drag that leaves the pane to the left can report 0xFFFB, which must
  // be read as -5 and not 65531.
  POINT pt{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  switch (message) {
    case WM_SETFOCUS:
      // A pane that gets the focus back while an edit is open ends that edit by storing it.
      if (s->editState != DWE_NONE) DataWinCommitEntry(s);
      return 0;
    case WM_PAINT: {
      // The cursor is lifted around the painting in its own pane alone; the other panes paint
      // without touching it.
      const bool cursorHere = !(s->mode & DWM_TITLES) && s->currentPane == pane;
      if (cursorHere) DataWinSetCursor(s, DataWinCursor(s), 0);
      DataWinPaintPane(s, window, WM_PAINT);
      if (cursorHere) DataWinSetCursor(s, DataWinCursor(s), 1);
      return 0;
    }
    case WM_KEYDOWN:
      // A key the sheet does not use is left to the default handling.
      if (!DataWinKeyDown(s, wParam)) handled = false;
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: DataWinMousePress(s, pane, pt); return 0;
    case WM_MOUSEMOVE:
      if (s->mode & DWM_TRACKING) DataWinMouseMove(s, pane, pt);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (s->mode & DWM_TRACKING) DataWinMouseRelease(s);
      return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: DataWinEditElement(s, pane, pt); return 0;
    default: handled = false; return 0;
  }
}

}  // namespace

LRESULT CHEDITWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(window, message, wParam, lParam, Dbg().otherWindowLog);
  if (message == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    // From here on the window has its state. Messages sent before WM_CREATE take the branch below
    // for windows without one.
    SetWindowLong(window, 0, reinterpret_cast<LONG_PTR>(cs ? cs->lpCreateParams : nullptr));
    M().editOwner = window;
    return 0;
  }
  auto* s = reinterpret_cast<DataSheetState*>(GetWindowLong(window, 0));
  if (s == nullptr) {
    if (message == WM_GETMINMAXINFO) return 0;
    return DefWindowProc(window, message, wParam, lParam);
  }
  switch (message) {
    case WM_SIZE:
      if (s->panes[s->currentPane]) DataWinLayout(s);
      break;
    case WM_ACTIVATE:
      if (wParam == 0) break;
      FocusSheet(s);
      return 0;
    case WM_SETFOCUS: FocusSheet(s); return 0;
    case WM_PAINT: {
      // The main window draws nothing in its client area here, but the BeginPaint and EndPaint
      // pair is needed to validate it; otherwise WM_PAINT would keep coming.
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    // Returns at once because the state is gone after the call. Default handling would destroy the
    // window without releasing the lock and the edit bracket.
    case WM_CLOSE: ChCloseDataSheet(s->chart->context); return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      RECT rc{};
      GetClientRect(GetParent(window), &rc);
      const int frame = GetSystemMetrics(SM_CXFRAME);
      // The largest size lets the frame lie just outside the parent's client area: a width of 800
      // with a frame of 4 gives 808.
      info->ptMaxSize.x = static_cast<int16_t>(rc.right - rc.left + 2 * frame);
      info->ptMaxSize.y = static_cast<int16_t>(rc.bottom - rc.top + 2 * frame);
      info->ptMinTrackSize.x = s->minWidth;
      info->ptMinTrackSize.y = s->minHeight;
      return 0;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (item && item->CtlID == DATAWIN_ID_TYPE) DataWinDrawTypeButton(s, item);
      return 1;
    }
    case WM_COMMAND: Command(s, LOWORD(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (s->mode & DWM_NO_CURSOR) return 0;
      DataWinCommitEntry(s);
      FocusSheet(s);
      return 0;
    case WM_CHART_LINKED_DATA:
    case WM_CHART_SHEET_CODE:
    case WM_CTRLLINE_ENTERED:
    case WM_CTRLLINE_CANCELLED: return DataWinMessage(s, message, wParam, lParam);
    default: break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// Serves the heading, row and cell panes. Typing, the auto-scroll timer and the scroll bars are
// handled here, and the rest goes through PaneCommon.
LRESULT CHEDITPAGE1WNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(window, message, wParam, lParam, Dbg().otherWindowLog);
  DataSheetState* s = DataWinStateOf(window);
  if (s == nullptr) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_CHAR: DataWinChar(s, wParam); return 0;
    case WM_TIMER: DataWinAutoScrollStep(s); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: DataWinScroll(s, message, LOWORD(wParam), static_cast<int16_t>(LOWORD(lParam))); return 0;
    default: break;
  }
  bool handled = false;
  LRESULT r = PaneCommon(s, window, message, wParam, lParam, handled);
  return handled ? r : DefWindowProc(window, message, wParam, lParam);
}

// The corner takes the shared pane messages; characters, timers and scrolling go to default
// handling.
LRESULT CHEDITCORNERWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(window, message, wParam, lParam, Dbg().otherWindowLog);
  DataSheetState* s = DataWinStateOf(window);
  if (s == nullptr) return DefWindowProc(window, message, wParam, lParam);
  bool handled = false;
  LRESULT r = PaneCommon(s, window, message, wParam, lParam, handled);
  return handled ? r : DefWindowProc(window, message, wParam, lParam);
}

LRESULT CHEDITPAGE2WNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(window, message, wParam, lParam, Dbg().otherWindowLog);
  DataSheetState* s = DataWinStateOf(window);
  if (s == nullptr) return DefWindowProc(window, message, wParam, lParam);
  POINT pt{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  switch (message) {
    case WM_SETFOCUS:
      if (s->editState != DWE_NONE) DataWinCommitEntry(s);
      return 0;
    case WM_PAINT: {
      const bool titles = (s->mode & DWM_TITLES) != 0;
      if (titles) DataWinSetCursor(s, DataWinCursor(s), 0);
      DataWinPaintPane(s, window, WM_PAINT);
      if (titles) DataWinSetCursor(s, DataWinCursor(s), 1);
      return 0;
    }
    case WM_KEYDOWN: DataWinTitlesKeyDown(s, wParam); return 0;
    case WM_CHAR:
      // A character opens an edit on the current title and is passed on as its first input. Enter
      // and Escape (27) do not, nor does a character that arrives while an edit is already open.
      if (wParam != '\r' && wParam != 27 && s->editState == DWE_NONE)
        DataWinBeginEdit(s, static_cast<int>(wParam), 0, 1);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: DataWinMousePress(s, DATAWIN_PANE_TITLES, pt); return 0;
    case WM_MOUSEMOVE:
      if (s->mode & DWM_TRACKING) DataWinMouseMove(s, DATAWIN_PANE_TITLES, pt);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (s->mode & DWM_TRACKING) DataWinMouseRelease(s);
      return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: return 0;  // a title's data link would be shown by its server
    default: break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// Set when a main window is created and reset to 0 when that same window is freed, so callers must
// expect 0 while no sheet is open.
HWND DataWinEditOwner() { return M().editOwner; }

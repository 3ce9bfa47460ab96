// The import-data file viewer in a headless screen: files of each kind loaded into
// the grid (worksheets built byte by byte, a SYLK file another spreadsheet
// wrote, a comma-separated text as text lines and as numbers), the
// cursor and selection driven with keys and the mouse up to the grid's limits,
// the hand-over through the clipboard (chart data, its text form, the link text
// the link manager reads), Range Goto, and what the data sheet is told at closing.
#include "links/server/fileview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "app/tavclip.h"
#include "app/tavdlg.h"
#include "chart/model/chart.h"
#include "chart/model/chdb.h"
#include "chart/model/datacell.h"
#include "links/tlmlink.h"
#include "win/test_user.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& U8(int v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& U16(int v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
  Bytes& F64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) U8(static_cast<int>((bits >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& Text(const std::string& s, size_t pad) {
    for (char c : s) U8(static_cast<uint8_t>(c));
    for (size_t i = s.size(); i < pad; ++i) U8(0);
    return *this;
  }
  Bytes& Rec(int type, const Bytes& body) {
    U16(type).U16(static_cast<int>(body.b.size()));
    b.insert(b.end(), body.b.begin(), body.b.end());
    return *this;
  }
};

Bytes Cell1(int column, int row) { return Bytes().U8(0x7F).U16(column).U16(row); }  // general format

// A first-family worksheet: A1..D1 heads, rows 2-6 a label and three numbers, a
// gap at C4, F2 alone, and the names "Totals" (B2..D5) and "Corner" (A1..A1).
std::vector<uint8_t> SalesWorksheet() {
  Bytes wk;
  wk.Rec(0, Bytes().U16(0x0406)).Rec(0x06, Bytes().U16(0).U16(0).U16(5).U16(5));
  const char* heads[] = {"'Region", "'Q1", "'Q2", "'Q3"};
  for (int c = 0; c < 4; ++c) wk.Rec(0x0F, Cell1(c, 0).Text(heads[c], std::strlen(heads[c]) + 1));
  for (int r = 1; r <= 5; ++r) {
    const std::string label = "'R" + std::to_string(r + 1);
    wk.Rec(0x0F, Cell1(0, r).Text(label, label.size() + 1));
    for (int c = 1; c <= 3; ++c) {
      if (c == 2 && r == 3) continue;  // C4 empty
      if (c == 1) wk.Rec(0x0D, Cell1(c, r).U16(10 * r + c));
      else wk.Rec(0x0E, Cell1(c, r).F64(r + c / 4.0));
    }
  }
  wk.Rec(0x0F, Cell1(5, 1).Text("'far", 5));
  wk.Rec(0x0B, Bytes().Text("Totals", 16).U16(1).U16(1).U16(3).U16(4));
  wk.Rec(0x0B, Bytes().Text("Corner", 16).U16(0).U16(0).U16(0).U16(0));
  wk.Rec(1, Bytes());
  return wk.b;
}

Bytes Cell2(int column, int row, int sheet) { return Bytes().U16(row).U8(sheet).U8(column); }

// A second-family worksheet of three sheets: sheet k holds k*10 + row in A1..A3.
std::vector<uint8_t> ThreeSheets() {
  Bytes bof;
  bof.U16(0x1000).U16(0).U16(0).U8(0).U8(0).U16(2).U8(2).U8(0);
  for (int i = 12; i < 26; ++i) bof.U8(0);
  Bytes wk;
  wk.Rec(0, bof);
  for (int s = 0; s < 3; ++s)
    for (int r = 0; r < 3; ++r) wk.Rec(0x18, Cell2(0, r, s).U16(((s + 1) * 10 + r + 1) * 2));  // x2: integer
  wk.Rec(1, Bytes());
  return wk.b;
}

struct Posted {
  UINT message;
  WPARAM wParam;
};
std::vector<Posted>& SheetLog() {
  static std::vector<Posted> v;
  return v;
}
LRESULT SheetProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CHART_SHEET_CODE) SheetLog().push_back({m, wp});
  return DefWindowProc(w, m, wp, lp);
}
LRESULT FrameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_RENDERFORMAT || m == WM_RENDERALLFORMATS || m == WM_DESTROYCLIPBOARD) return ClipRenderMessage(w, m, wp, lp);
  return DefWindowProc(w, m, wp, lp);
}

std::vector<uint16_t>& Shown() {
  static std::vector<uint16_t> v;
  return v;
}
int LoadText(uint16_t id, char* buffer, int size) { return LoadString(App().resources, id, buffer, size); }
int RunBox(HWND, uint16_t, uint16_t id, const char*) {
  Shown().push_back(id);
  return 1;
}
int PlainBox(HWND, const char*, const char*) { return 1; }
void NoBeep() {}
HWND FrameWindow() { return App().frame; }

class FileView : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    ASSERT_EQ(MMInit("/tmp"), 0);
    App().resources = LoadLibrary("TAVRES.DLL");
    ASSERT_GE(App().resources, 32);
    App().instance = GetModuleHandle(nullptr);
    WNDCLASS wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = App().instance;
    wc.lpszClassName = "ViewerTestFrame";
    RegisterClass(&wc);
    wc.lpfnWndProc = SheetProc;
    wc.lpszClassName = "ViewerTestSheet";
    RegisterClass(&wc);
    App().frame = CreateWindow("ViewerTestFrame", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, 0, 0,
                               App().instance, nullptr);
    ShowWindow(App().frame, SW_SHOW);
    sheet = CreateWindow("ViewerTestSheet", "Sheet", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, 0, 0, App().instance,
                         nullptr);
    ErrClear();
    Shown().clear();
    SheetLog().clear();
    ErrShowHooks hooks{LoadText, RunBox, PlainBox, NoBeep, FrameWindow};
    ErrSetShowHooks(&hooks);
    DataFileInitDrivers();
    FVRegisterClasses();
    ASSERT_EQ(FVInit(nullptr), 0);
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/fileview_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    PumpUntilIdle();
  }
  void TearDown() override {
    FVTerminate();
    if (ClipOpen() == 0) {
      ClipEmpty(0, nullptr, nullptr);
      ClipClose();
    }
    ClipResetForTest();
    ErrSetShowHooks(nullptr);
    ErrClear();
    DestroyWindow(sheet);
    DestroyWindow(App().frame);
    App().frame = 0;
    FreeLibrary(App().resources);
    App().resources = 0;
    MMTerminate();
  }
  static std::string Dos(const std::string& linux) {
    std::string p = "C:" + linux;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Dos(dir + "/" + name);
  }
  static std::string Data(const std::string& name) {
    const char* d = std::getenv("TAV_TEST_DATA");
    return Dos(std::string(d ? d : "") + "/" + name);
  }
  // Opens the viewer on the file (type: the file dialog's choice) and lets it load.
  void Open(const std::string& path, const char* range = "", int type = 0) {
    FVView()->typeIndex = static_cast<uint16_t>(type);
    ASSERT_EQ(FVShowFile(path.c_str(), range), 0);
    ASSERT_NE(FVFrame(), 0);
    PumpUntilIdle();
  }
  void Key(int vk) {
    KeyPress(vk);
    PumpUntilIdle();
  }
  void Keys(std::initializer_list<int> keys) {
    for (int k : keys) Key(k);
  }
  void WithHeld(int modifier, std::initializer_list<int> keys) {
    KeyDown(modifier);
    for (int k : keys) Key(k);
    KeyUp(modifier);
    PumpUntilIdle();
  }
  // A point of the grid in screen coordinates: the middle of the cell (1-based,
  // relative to the view; 0 for the heads).
  POINT At(int column, int row) const {
    const FVState* s = FVView();
    const int x = column == 0 ? s->headerWidth / 2 : s->headerWidth + (column - 1) * s->columnWidth + s->columnWidth / 2;
    const int y = row * s->rowHeight + s->rowHeight / 2;
    return ClientPoint(s->grid, x, y);
  }
  void Press() {
    SendMessage(FVView()->grid, WM_CHAR, '\r', 0);
    PumpUntilIdle();
  }
  // The selection as "B2..D5" on the current sheet, and the cursor.
  std::string Selection() const {
    const FVState* s = FVView();
    auto name = [](int c, int r) {
      char b[8];
      DataFileColumnLetters(c - 1, b);
      return std::string(b) + std::to_string(r);
    };
    const int l = std::min(s->anchorColumn, s->endColumn), rr = std::max(s->anchorColumn, s->endColumn);
    const int t = std::min(s->anchorRow, s->endRow), b = std::max(s->anchorRow, s->endRow);
    return name(l, t) + ".." + name(rr, b) + " @" + name(s->cursorColumn, s->cursorRow);
  }
  static std::string ClipText() {
    if (ClipOpen() != 0) return "<no clipboard>";
    std::string out;
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
      if (const char* p = static_cast<const char*>(GlobalLock(h))) out = p;
      GlobalUnlock(h);
    }
    ClipClose();
    return out;
  }
  static const ChartClipRecord* ClipRecord() {
    return static_cast<const ChartClipRecord*>(ClipGetPrivate(CF_TAV_DATABASE));
  }
  static std::string LinkText() {
    char b[300] = "";
    if (TlmGetClipboardLink(App().frame, 1, b, sizeof b) != 0) return "<none>";
    return b;
  }
  std::string dir;
  HWND sheet = 0;
};

TEST_F(FileView, WorksheetRangeIsHandedOverAsDataTextAndLink) {
  const std::string path = Write("sales.wk1", SalesWorksheet());
  Open(path, "B2..D5");
  const FVState* s = FVView();
  ASSERT_NE(s->source, nullptr);
  EXPECT_EQ(Selection(), "B2..D5 @D5");
  EXPECT_EQ(s->sheetCount, 1);
  EXPECT_EQ(s->highColumn[0], 6);
  EXPECT_EQ(s->highRow[0], 6);
  char b[64];
  EXPECT_STREQ(FVCellText(1, 1, 1, b, sizeof b), "Region");
  EXPECT_STREQ(FVCellText(1, 2, 2, b, sizeof b), "11");
  EXPECT_STREQ(FVCellText(1, 3, 2, b, sizeof b), "1.5000000");
  Press();
  EXPECT_EQ(FVFrame(), 0);
  EXPECT_TRUE(IsWindowEnabled(App().frame));
  const ChartClipRecord* r = ClipRecord();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->database, FVView()->sheets[0]);
  EXPECT_EQ(r->ownsDatabase, 0);
  EXPECT_EQ(r->firstColumn, 2);
  EXPECT_EQ(r->endColumn, 5);
  EXPECT_EQ(r->firstRow, 2);
  EXPECT_EQ(r->endRow, 6);
  EXPECT_EQ(ClipText(), "11\t1.5\t1.75\r\n21\t2.5\t2.75\r\n31\t\t3.75\r\n41\t4.5\t4.75\r\n");
  EXPECT_EQ(LinkText(), "<<Tabulow|" + path + ">>B2..D5");
  EXPECT_TRUE(Shown().empty());
}

TEST_F(FileView, RangeTextsSelectNamesOrCellsAndFallBackToA1) {
  const std::string path = Write("names.wk1", SalesWorksheet());
  const struct {
    const char* text;
    const char* selection;
  } cases[] = {
      {"Totals", "B2..D5 @D5"}, {"totals", "B2..D5 @D5"}, {"C3..A2", "A2..C3 @C3"},
      {"nosuch", "A1..A1 @A1"}, {"", "A1..A1 @A1"},     {"A1..Z9000", "A1..A1 @A1"},
  };
  for (const auto& c : cases) {
    Open(path, c.text);
    EXPECT_EQ(Selection(), c.selection) << c.text;
    SendMessage(FVFrame(), WM_CLOSE, 0, 0);
    PumpUntilIdle();
  }
  EXPECT_TRUE(Shown().empty());
}

TEST_F(FileView, ReopeningKeepsTheLoadedFileAndAnotherFileReloads) {
  const std::string path = Write("a.wk1", SalesWorksheet());
  Open(path);
  ChartDatabase* first = FVView()->sheets[0];
  ASSERT_NE(first, nullptr);
  SendMessage(FVFrame(), WM_COMMAND, FV_ID_CANCEL, 0);
  PumpUntilIdle();
  Open(path);
  EXPECT_EQ(FVView()->sheets[0], first);
  EXPECT_EQ(FVView()->fileChanged, 0);
  SendMessage(FVFrame(), WM_CLOSE, 0, 0);
  Open(Data("sales.slk"));
  char b[64];
  EXPECT_STREQ(FVCellText(1, 1, 5, b, sizeof b), "West");
  EXPECT_EQ(FVView()->highRow[0], 5);
}

TEST_F(FileView, FilesOfOtherProgramsShowTheirCells) {
  const struct {
    const char* file;
    int type;
    int columns;  // the grid's limit
    int row, column;
    const char* text;
  } cases[] = {
      {"sales.slk", 4, 256, 2, 3, "12.5"},
      {"sales.slk", 4, 256, 5, 1, "West"},
      {"sales.csv", 3, 256, 3, 3, "9.25"},  // as numbers: the texts drop out
      {"sales.csv", 2, 1, 2, 1, "North,10,12.5,14"},
  };
  for (const auto& c : cases) {
    Open(Data(c.file), "", c.type);
    const FVState* s = FVView();
    char b[64];
    EXPECT_EQ(s->maxColumns, c.columns) << c.file << c.type;
    EXPECT_STREQ(FVCellText(1, c.column, c.row, b, sizeof b), c.text) << c.file << c.type;
    if (c.columns == 1) {
      // One wide column, no horizontal scrolling; Right goes nowhere.
      EXPECT_EQ(s->columnWidth, s->gridWidth - s->headerWidth - 2);
      Keys({VK_RIGHT, VK_RIGHT});
      EXPECT_EQ(s->cursorColumn, 1);
      EXPECT_EQ(s->firstColumn, 1);
    }
    SendMessage(FVFrame(), WM_CLOSE, 0, 0);
    PumpUntilIdle();
    FVView()->fileName[0] = 0;  // the next file is taken as new
  }
  EXPECT_TRUE(Shown().empty());
}

TEST_F(FileView, AFileThatCannotBeOpenedClosesTheViewer) {
  Open(Dos(dir + "/missing.wk1"));
  EXPECT_EQ(FVFrame(), 0);
  EXPECT_EQ(FVView()->fileName[0], 0);
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0], DATAFILE_ERR_NO_FILE);
  EXPECT_TRUE(IsWindowEnabled(App().frame));
}

TEST_F(FileView, EndJumpsAndTheGridsLimits) {
  Open(Write("end.wk1", SalesWorksheet()));
  const FVState* s = FVView();
  // From A2 (filled, right neighbour filled) to the end of the run, then past the gap to F2.
  Key(VK_DOWN);
  Keys({VK_END, VK_RIGHT});
  EXPECT_EQ(Selection(), "D2..D2 @D2");
  Keys({VK_END, VK_RIGHT});
  EXPECT_EQ(Selection(), "F2..F2 @F2");
  // From the last used column to the grid's last one, the view following.
  Keys({VK_END, VK_RIGHT});
  EXPECT_EQ(s->cursorColumn, 256);
  EXPECT_GT(s->firstColumn, 200);
  EXPECT_LE(s->firstColumn + s->visibleColumns - 2, 256);
  Key(VK_RIGHT);
  EXPECT_EQ(s->cursorColumn, 256);
  // Down C: C3 filled, C4 empty: End Down stops at C3; again jumps over the gap to C5.
  Key(VK_HOME);
  Keys({VK_RIGHT, VK_RIGHT, VK_DOWN});
  Keys({VK_END, VK_DOWN});
  EXPECT_EQ(Selection(), "C3..C3 @C3");
  Keys({VK_END, VK_DOWN});
  EXPECT_EQ(Selection(), "C5..C5 @C5");
  Keys({VK_END, VK_DOWN, VK_END, VK_DOWN});
  EXPECT_EQ(s->cursorRow, 8192);
  Key(VK_DOWN);
  EXPECT_EQ(s->cursorRow, 8192);
  Key(VK_NEXT);
  EXPECT_EQ(s->cursorRow, 8192);
  // End Home: the last used cell; Home: A1 and the view back at the start.
  Keys({VK_END, VK_HOME});
  EXPECT_EQ(Selection(), "F6..F6 @F6");
  Key(VK_HOME);
  EXPECT_EQ(Selection(), "A1..A1 @A1");
  EXPECT_EQ(s->firstRow, 1);
  EXPECT_EQ(s->firstColumn, 1);
  Key(VK_LEFT);
  Key(VK_UP);
  EXPECT_EQ(Selection(), "A1..A1 @A1");
}

TEST_F(FileView, AnchorModeCornersAndEscape) {
  Open(Write("anchor.wk1", SalesWorksheet()));
  const FVState* s = FVView();
  Keys({VK_RIGHT, VK_DOWN, VK_F4, VK_RIGHT, VK_RIGHT, VK_DOWN});
  EXPECT_EQ(Selection(), "B2..D3 @D3");
  // "." walks the free corner round the selection.
  Key(0xBE);
  EXPECT_EQ(Selection(), "B2..D3 @B3");
  Key(0xBE);
  EXPECT_EQ(Selection(), "B2..D3 @B2");
  // F5 in anchor mode only beeps: no dialog.
  Key(VK_F5);
  EXPECT_EQ(DlgSlots()[0].dialog, 0);
  // Esc returns the cursor to the anchor, now D3.
  Key(VK_ESCAPE);
  EXPECT_EQ(Selection(), "D3..D3 @D3");
  EXPECT_EQ(s->anchorMode, 0);
  // Shift extends without anchor mode; a plain arrow drops the selection.
  WithHeld(VK_SHIFT, {VK_LEFT, VK_UP});
  EXPECT_EQ(Selection(), "C2..D3 @C2");
  Key(VK_DOWN);
  EXPECT_EQ(Selection(), "C3..C3 @C3");
  // Ctrl+"." anchors at the cursor.
  WithHeld(VK_CONTROL, {0xBE});
  Keys({VK_RIGHT});
  EXPECT_EQ(Selection(), "C3..D3 @D3");
}

TEST_F(FileView, SheetsAndASingleColumnAcrossThemIsLaidOutFlat) {
  const std::string path = Write("three.wk3", ThreeSheets());
  Open(path);
  const FVState* s = FVView();
  ASSERT_EQ(s->sheetCount, 3);
  // Ctrl+PgDn on the first sheet does nothing.
  WithHeld(VK_CONTROL, {VK_NEXT});
  EXPECT_EQ(s->sheet, 1);
  Keys({VK_F4, VK_DOWN, VK_DOWN});
  WithHeld(VK_CONTROL, {VK_PRIOR, VK_PRIOR, VK_PRIOR});  // the third press: no fourth sheet
  EXPECT_EQ(s->sheet, 3);
  EXPECT_EQ(s->firstSheet, 1);
  EXPECT_EQ(s->lastSheet, 3);
  // Key 0xBA swaps between the selection's first and last sheet.
  Key(0xBA);
  EXPECT_EQ(s->sheet, 1);
  Key(0xBA);
  EXPECT_EQ(s->sheet, 3);
  Press();
  const ChartClipRecord* r = ClipRecord();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ownsDatabase, 1);
  EXPECT_EQ(r->firstColumn, 1);
  EXPECT_EQ(r->endColumn, 4);
  EXPECT_EQ(r->firstRow, 0);
  EXPECT_EQ(r->endRow, 3);
  EXPECT_EQ(ClipText(), "11\t21\t31\r\n12\t22\t32\r\n13\t23\t33\r\n");
  EXPECT_EQ(LinkText(), "<<Tabulow|" + path + ">>A:A1..C:A3");
  // Reloading frees the sheet stores: a copy pointing into them leaves the clipboard first.
  Open(path);
  Key(VK_HOME);
  SendMessage(FVFrame(), WM_COMMAND, FV_ID_OK, 0);
  PumpUntilIdle();
  ASSERT_NE(ClipRecord(), nullptr);
  EXPECT_EQ(ClipRecord()->database, FVView()->sheets[FVView()->sheet - 1]);
  FVView()->fileChanged = 1;
  Open(path);
  EXPECT_EQ(ClipRecord(), nullptr);
}

TEST_F(FileView, MouseDragsHeadsAndTheCorner) {
  const std::string path = Write("mouse.wk1", SalesWorksheet());
  Open(path);
  const FVState* s = FVView();
  POINT from = At(2, 2), to = At(4, 5);
  MouseDown(Button::Left, from.x, from.y);
  MouseMove(to.x, to.y);
  MouseUp(Button::Left, to.x, to.y);
  PumpUntilIdle();
  EXPECT_EQ(Selection(), "B2..D5 @D5");
  Key(VK_ESCAPE);
  EXPECT_EQ(Selection(), "D5..D5 @D5");
  // A click leaves the clicked cell selected.
  POINT c = At(1, 3);
  Click(c.x, c.y);
  PumpUntilIdle();
  EXPECT_EQ(Selection(), "A3..A3 @A3");
  // Whole column C: delivered from row 1 to the sheet's last used row; Up and Down do nothing.
  POINT head = At(3, 0);
  Click(head.x, head.y);
  PumpUntilIdle();
  EXPECT_EQ(s->wholeColumns, 1);
  Keys({VK_DOWN});
  EXPECT_EQ(s->wholeColumns, 1);
  SendMessage(s->frame, WM_COMMAND, FV_ID_OK, 0);
  PumpUntilIdle();
  const ChartClipRecord* r = ClipRecord();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->firstColumn, 3);
  EXPECT_EQ(r->endColumn, 4);
  EXPECT_EQ(r->firstRow, 1);
  EXPECT_EQ(r->endRow, 7);
  EXPECT_EQ(LinkText(), "<<Tabulow|" + path + ">>C1..C6");
  // Whole rows dragged from row 2 to row 3: every used column of those rows; Home ends the mode.
  Open(path);
  POINT r2 = At(0, 2), r3 = At(0, 3);
  MouseDown(Button::Left, r2.x, r2.y);
  MouseMove(r3.x, r3.y);
  MouseUp(Button::Left, r3.x, r3.y);
  PumpUntilIdle();
  EXPECT_EQ(s->wholeRows, 1);
  EXPECT_EQ(s->anchorColumn, 1);
  EXPECT_EQ(s->endColumn, 256);
  Key(VK_RIGHT);  // nothing during whole rows
  EXPECT_EQ(s->endColumn, 256);
  SendMessage(s->frame, WM_COMMAND, FV_ID_OK, 0);
  PumpUntilIdle();
  EXPECT_EQ(LinkText(), "<<Tabulow|" + path + ">>A2..F3");
  // The corner: the whole sheet; a key that ends the mode leaves the cursor cell.
  Open(path);
  POINT corner = At(0, 0);
  Click(corner.x, corner.y);
  PumpUntilIdle();
  EXPECT_EQ(s->wholeSheet, 1);
  EXPECT_EQ(s->endRow, 8192);
  Key(VK_HOME);
  EXPECT_EQ(s->wholeSheet, 0);
  EXPECT_EQ(Selection(), "A1..A1 @A1");
}

TEST_F(FileView, DraggingPastTheGridScrollsTowardsThePointer) {
  Open(Write("scroll.wk1", SalesWorksheet()));
  const FVState* s = FVView();
  POINT from = At(1, 1);
  const POINT below = ClientPoint(s->grid, s->headerWidth + 5, s->gridHeight + 20);
  MouseDown(Button::Left, from.x, from.y);
  // The pointer below the grid: the view scrolls until the pointer moves again.
  ScheduleAfterEmptyPolls(3, [&] { MouseMove(from.x, from.y); });
  MouseMove(below.x, below.y);
  PumpUntilIdle();
  MouseUp(Button::Left, from.x, from.y);
  PumpUntilIdle();
  EXPECT_GT(s->firstRow, 1);
  EXPECT_EQ(s->anchorRow, 1);
  EXPECT_EQ(s->anchorColumn, 1);
  EXPECT_EQ(s->dragging, 0);
  // The scroll bars move the view by a line, a page and to the thumb.
  const int top = s->firstRow;
  SendMessage(s->grid, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(s->firstRow, top + 1);
  SendMessage(s->grid, WM_VSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(s->firstRow, std::max(1, top + 1 - (s->visibleRows - 1)));
  SendMessage(s->grid, WM_VSCROLL, static_cast<WPARAM>(MAKELONG(SB_THUMBPOSITION, 8190)), 0);
  EXPECT_EQ(s->firstRow, 8192 - (s->visibleRows - 1) + 1);
  SendMessage(s->grid, WM_HSCROLL, static_cast<WPARAM>(MAKELONG(SB_THUMBTRACK, 40)), 0);
  EXPECT_EQ(s->firstColumn, 40);
}

TEST_F(FileView, RangeGotoListsNamesAndSelectsTheChosenRange) {
  Open(Write("goto.wk1", SalesWorksheet()));
  int listed = -1;
  SetIdleScript({[&] {
    HWND d = DlgSlots()[0].dialog;
    if (d == 0) return;
    listed = static_cast<int>(SendDlgItemMessage(d, FV_ID_GOTO_RANGE, CB_GETCOUNT, 0, 0));
    SetDlgItemText(d, FV_ID_GOTO_RANGE, "Totals");
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }});
  Key(VK_F5);
  EXPECT_EQ(listed, 2);
  EXPECT_EQ(Selection(), "B2..D5 @D5");
  EXPECT_EQ(GetFocus(), FVView()->grid);
  // Cancel changes nothing.
  SetIdleScript({[&] {
    if (HWND d = DlgSlots()[0].dialog) {
      SetDlgItemText(d, FV_ID_GOTO_RANGE, "Corner");
      SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    }
  }});
  Key(VK_F5);
  SetIdleScript({});
  EXPECT_EQ(Selection(), "B2..D5 @D5");
}

TEST_F(FileView, LinkModeTellsTheSheetHowTheViewerClosed) {
  const std::string path = Write("link.wk1", SalesWorksheet());
  const struct {
    int how;  // 0 OK, 1 Cancel, 2 Enter, 3 close box
    WPARAM told;
  } cases[] = {{0, 0x109}, {1, 0x009}, {2, 0x109}, {3, 0}};
  for (const auto& c : cases) {
    SheetLog().clear();
    ASSERT_EQ(FVShowLinkRange(sheet, path.c_str(), "A1"), 0);
    PumpUntilIdle();
    char title[64];
    GetWindowText(FVFrame(), title, sizeof title);
    EXPECT_STREQ(title, "Graph Import Data");
    EXPECT_FALSE(IsWindowEnabled(App().frame));
    if (c.how == 0) SendMessage(FVFrame(), WM_COMMAND, FV_ID_OK, 0);
    if (c.how == 1) SendMessage(FVFrame(), WM_COMMAND, FV_ID_CANCEL, 0);
    if (c.how == 2) Press();
    if (c.how == 3) SendMessage(FVFrame(), WM_CLOSE, 0, 0);
    PumpUntilIdle();
    EXPECT_EQ(FVFrame(), 0);
    EXPECT_TRUE(IsWindowEnabled(App().frame));
    if (c.told == 0) {
      EXPECT_TRUE(SheetLog().empty()) << c.how;
    } else {
      ASSERT_EQ(SheetLog().size(), 1u) << c.how;
      EXPECT_EQ(SheetLog()[0].wParam, c.told) << c.how;
    }
  }
  // While open, a second show does nothing.
  ASSERT_EQ(FVShowFile(path.c_str(), ""), 0);
  HWND frame = FVFrame();
  EXPECT_EQ(FVShowLinkRange(sheet, "other", ""), 0);
  EXPECT_EQ(FVFrame(), frame);
  EXPECT_EQ(FVView()->linkMode, 0);
}

}  // namespace

// The chart link dialogs driven as the user drives them, headless: where a block
// of linked cells goes by default (whole graph or one range, the direction and
// the label rows), the whole-graph split into X labels, legend labels and at
// most 26 series, a block over two sheets, a one-shot import, and the edit list
// of a chart's ranges with Cancel, Delete Link and Paste Link. Then the import
// through the data sheet and the import-data viewer in the running program.
#include "links/server/chlinkdlg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/program/join.h"
#include "app/utils.h"
#include "app/tavclip.h"
#include "app/tavdlg.h"
#include "chart/model/chattr.h"
#include "chart/model/chlink.h"
#include "chart/model/datawin.h"
#include "links/server/fileview.h"
#include "links/tlmlink.h"
#include "pres/pres.h"
#include "tests/app/controls_fixture.h"
#include "tests/chart/gallery_answer.h"
#include "win/test_dialog.h"
#include "win/test_user.h"
#include "win/testing.h"

using namespace plat::test;

namespace {

HWND TopDialog() {
  for (const WindowInfo& w : WindowTree())
    if (w.depth == 0 && w.visible && w.enabled && w.className == "#32770") return w.hwnd;
  return 0;
}
std::string Caption(HWND w) {
  char text[128] = "";
  GetWindowText(w, text, sizeof text);
  return text;
}
std::string Text(HWND d, int id) { return Caption(GetDlgItem(d, id)); }
bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) != 0; }
bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
bool Visible(HWND d, int id) { return IsWindowVisible(GetDlgItem(d, id)) != 0; }
void Click(HWND d, int id) {
  HWND b = GetDlgItem(d, id);
  ASSERT_NE(b, 0) << "no control " << id;
  const LONG style = GetWindowLong(b, GWL_STYLE) & 0x0F;
  if (style == BS_AUTORADIOBUTTON) CheckDlgButton(d, id, 1);
  else if (style == BS_AUTOCHECKBOX) CheckDlgButton(d, id, IsDlgButtonChecked(d, id) ? 0 : 1);
  SendMessage(d, WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(b, BN_CLICKED));
}
void SelectRow(HWND d, int id, int row) {
  HWND list = GetDlgItem(d, id);
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  SendMessage(d, WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(list, LBN_SELCHANGE));
}
std::string Row(HWND d, int id, int row) {
  char line[256] = "";
  SendMessage(GetDlgItem(d, id), LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(line));
  return line;
}
int RowCount(HWND d, int id) { return static_cast<int>(SendMessage(GetDlgItem(d, id), LB_GETCOUNT, 0, 0)); }

// The link as the import-data viewer leaves it on the Clipboard.
void PutClipboardLink(const std::string& text) {
  static char item[256];
  std::snprintf(item, sizeof item, "%s", text.c_str());
  ASSERT_EQ(ClipOpen(), 0);
  ClipEmpty(0, [](uint32_t, void*, UINT) {}, nullptr);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
  GlobalUnlock(h);
  ClipSetPrivate(item, CF_TAV_FVLINK);
  ClipSetData(h, CF_TAV_FVLINK);
  ClipClose();
}

std::string Home(const std::string& name) {
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/tmp") + "/" + name;
}
std::string Dos(const std::string& linux) {
  std::string p = "C:" + linux;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// A grid of numbers, row r column c holding r * 10 + c (both from 1).
std::string Grid(int rows, int columns) {
  std::string text;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) text += (c > 1 ? "," : "") + std::to_string(r * 10 + c);
    text += "\r\n";
  }
  return text;
}

LRESULT PresProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

class ChLinkDialogs : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    TavJoinSubsystems();
    WNDCLASS wc{};
    wc.lpfnWndProc = PresProc;
    wc.hInstance = App().instance;
    wc.lpszClassName = "ChLinkDlgPres";
    RegisterClass(&wc);
    pres = CreateWindow("ChLinkDlgPres", "", WS_CHILD, 0, 0, 10, 10, App().frame, 0, App().instance, nullptr);
    TlmInit(App().instance);
    FVRegisterClasses();
    ASSERT_EQ(FVInit(nullptr), 0);
    heap = MMHeapCreate("Charts", 8000, 2048, 0);
    ASSERT_NE(heap, nullptr);
    context = ChCreateContext(nullptr, heap, nullptr, palette, "", pres);
    ASSERT_NE(context, nullptr);
    RECT nominal{0, 6000, 8000, 0};
    ChContextSetNominalFrame(context, &nominal);
    ChContextSetExtent(context, 1000.0);
    chart = ChCopyChart(context, nullptr);
    ASSERT_NE(chart, nullptr);
    ChDbLock(chart->database);
    ChSetType(chart, CH_TYPE_BAR);
    ChDbUnlock(chart->database);
    dir = Home(std::string("chlinkdlg_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ClearMessageBoxLog();
  }
  void TearDown() override {
    SetIdleScript({});
    FVTerminate();
    if (chart) ChDestroyChart(chart);
    ChDestroyContext(context);
    TlmResetForTest();
    MMHeapKill(heap);
    if (ClipOpen() == 0) {
      ClipEmpty(0, nullptr, nullptr);
      ClipClose();
    }
    ClipResetForTest();
    ClearMessageBoxAnswers();
    AtomTableFree();
    ControlsTest::TearDown();
  }
  std::string File(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return Dos(dir + "/" + name);
  }
  // Runs a command with steps acting on its dialog; each step gets the dialog.
  int Run(int command, int import, std::vector<std::function<void(HWND)>> steps) {
    std::vector<std::function<void()>> script;
    for (auto& f : steps)
      script.push_back([this, f] {
        HWND d = TopDialog();
        if (d && shown.empty()) shown = Caption(d);
        f(d);
      });
    shown.clear();
    SetIdleScript(std::move(script));
    return ChLinkCommand(chart, command, import);
  }
  // The link text of the slot of a range code, "" without link.
  std::string LinkAt(int code) {
    ChTextSlot slot{};
    int level = 0;
    ChTextSlotByCode(chart, code, &slot, &level);
    TlmLink* link = ChLinkFindLink(chart, &slot);
    char text[256] = "";
    if (link) TlmQueryString(link, 1, text, sizeof text);
    return text;
  }
  int Links() {
    int n = 0;
    for (TlmLink* l = TlmNextLink(pres, nullptr); l; l = TlmNextLink(pres, l)) n += ChLinkContextOf(chart, l) != nullptr;
    return n;
  }
  double Value(int series, int item) {
    double v = -1;
    ChDbLock(chart->database);
    const bool got = ChGetValue(chart, 0, series, item, &v) != 0;
    ChDbUnlock(chart->database);
    return got ? v : -999;
  }
  // The row of the list that shows a range caption.
  static int RowOf(HWND d, int list, const std::string& caption) {
    for (int i = 0; i < RowCount(d, list); ++i)
      if (Row(d, list, i).rfind(caption + " ", 0) == 0 || Row(d, list, i).rfind(caption + "\t", 0) == 0) return i;
    return -1;
  }

  COLORREF palette[290]{};
  HWND pres = 0;
  MMHeapHandle heap = nullptr;
  ChartContext* context = nullptr;
  ChartRecord* chart = nullptr;
  std::string dir, shown;
};

}  // namespace

// Where a block goes by default: a block of more than one row and column is a
// whole graph, series run along the longer side, and a side of three or more
// cells gives its first row or column as labels; a block over sheets is a
// whole graph with no labels; one row or column is one range.
TEST_F(ChLinkDialogs, DefaultsFromTheClipboardRange) {
  struct Case {
    DataFileRange range;  // columns, rows, sheets (0-based, inclusive)
    int16_t whole, rowwise, x, legend;
  };
  const Case cases[] = {
      {{0, 5, 0, 3, 0, 0}, 1, 1, 1, 1},  // 4 rows x 6 columns
      {{0, 2, 0, 5, 0, 0}, 1, 0, 1, 1},  // 6 rows x 3 columns: series in columns
      {{0, 1, 0, 5, 0, 0}, 1, 0, 0, 1},  // 6 rows x 2 columns: no X labels column
      {{0, 1, 0, 1, 0, 0}, 1, 1, 0, 0},  // 2 x 2: no labels
      {{0, 0, 0, 4, 0, 0}, 0, 0, 0, 1},  // one column: one range
      {{0, 4, 2, 2, 0, 0}, 0, 1, 0, 1},  // one row
      {{0, 5, 0, 3, 0, 1}, 1, 1, 0, 0},  // over two sheets
  };
  for (const Case& c : cases) {
    ChLinkDialogState st{};
    ChLinkRangeDefaults(&st, &c.range);
    EXPECT_EQ(st.wholePossible, c.whole) << c.range.lastColumn << " " << c.range.lastRow;
    EXPECT_EQ(st.rowwise, c.rowwise) << c.range.lastColumn << " " << c.range.lastRow;
    EXPECT_EQ(st.xLabels, c.x) << c.range.lastColumn << " " << c.range.lastRow;
    EXPECT_EQ(st.legendLabels, c.legend) << c.range.lastColumn << " " << c.range.lastRow;
  }
  // The pictures by direction and labels.
  EXPECT_EQ(ChLinkPictureBitmap(1, 0, 0), 679);
  EXPECT_EQ(ChLinkPictureBitmap(1, 1, 1), 682);
  EXPECT_EQ(ChLinkPictureBitmap(0, 1, 0), 676);
  EXPECT_EQ(ChLinkPictureBitmap(0, 0, 1), 677);
}

// A 4 x 6 block pasted as a whole graph: X labels from the first row after the
// legend column, legend labels from the first column after the X row, series
// 1-3 from rows 2-4; nothing for a fourth series. Switching the direction
// changes the label texts and the picture. The links stay and fetch their data.
TEST_F(ChLinkDialogs, WholeGraphOfAFourBySixBlock) {
  const std::string path = File("grid.csv", Grid(4, 6));
  const std::string link = "<<AsciiNum|" + path + ">>";
  PutClipboardLink(link + "A1..F4");
  std::string xText, legendText;
  const int r = Run(CH_LINK_CMD_PASTE, 0, {[&](HWND d) {
                      ASSERT_NE(d, 0);
                      EXPECT_TRUE(Checked(d, CH_LD_WHOLE));
                      EXPECT_TRUE(Checked(d, CH_LD_ROWWISE));
                      EXPECT_TRUE(Checked(d, CH_LD_XLABELS));
                      EXPECT_TRUE(Checked(d, CH_LD_LEGEND));
                      EXPECT_TRUE(Visible(d, CH_LD_PICTURE));
                      EXPECT_FALSE(Visible(d, CH_LD_LIST));
                      EXPECT_FALSE(Visible(d, CH_LD_CLIPBOARD)) << "not an import";
                      EXPECT_FALSE(Visible(d, CH_LD_LINK_DATA));
                      EXPECT_EQ(Text(d, CH_LD_XLABELS), "&X-axis labels from 1st row");
                      EXPECT_EQ(Text(d, CH_LD_LEGEND), "&Legend labels from 1st column");
                      Click(d, CH_LD_COLUMNWISE);
                      xText = Text(d, CH_LD_XLABELS);
                      legendText = Text(d, CH_LD_LEGEND);
                      Click(d, CH_LD_ROWWISE);
                      PostMessage(d, WM_COMMAND, IDOK, 0);
                    }});
  EXPECT_EQ(r, 0);
  EXPECT_EQ(shown, "Edit Paste Link");
  EXPECT_EQ(xText, "&X-axis labels from 1st column");
  EXPECT_EQ(legendText, "&Legend labels from 1st row");
  EXPECT_EQ(LinkAt(8), link + "B1..F1");
  EXPECT_EQ(LinkAt(2), link + "A2..A4");
  EXPECT_EQ(LinkAt(12), link + "B2..F2");
  EXPECT_EQ(LinkAt(13), link + "B3..F3");
  EXPECT_EQ(LinkAt(14), link + "B4..F4");
  EXPECT_EQ(LinkAt(15), "");
  EXPECT_EQ(Links(), 5);
  // The update after OK fetched the series: row 3 of the file is series 2.
  EXPECT_EQ(Value(2, 1), 32);
  EXPECT_EQ(Value(2, 5), 36);
}

// A block over two sheets is a whole graph without labels and takes its first
// sheet only; a block of 30 rows split by rows gives 26 series and no more.
TEST_F(ChLinkDialogs, TwoSheetsAndThirtyRows) {
  PutClipboardLink("<<AsciiNum|C:\\DATA\\BOOK.CSV>>A:A1..B:C3");
  Run(CH_LINK_CMD_PASTE, 0, {[&](HWND d) {
        EXPECT_TRUE(Checked(d, CH_LD_WHOLE));
        EXPECT_TRUE(Checked(d, CH_LD_ROWWISE));
        EXPECT_FALSE(Checked(d, CH_LD_XLABELS));
        EXPECT_FALSE(Checked(d, CH_LD_LEGEND));
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(LinkAt(8), "");
  EXPECT_EQ(LinkAt(2), "");
  EXPECT_EQ(LinkAt(12), "<<AsciiNum|C:\\DATA\\BOOK.CSV>>A1..C1");
  EXPECT_EQ(LinkAt(14), "<<AsciiNum|C:\\DATA\\BOOK.CSV>>A3..C3");
  EXPECT_EQ(LinkAt(15), "");
  ChLinkApply(chart, CH_LINK_TERMINATE, 0);

  PutClipboardLink("<<AsciiNum|C:\\DATA\\BOOK.CSV>>A1..B30");
  Run(CH_LINK_CMD_PASTE, 0, {[&](HWND d) {
        EXPECT_TRUE(Checked(d, CH_LD_COLUMNWISE)) << "more rows than columns";
        Click(d, CH_LD_ROWWISE);
        if (Checked(d, CH_LD_XLABELS)) Click(d, CH_LD_XLABELS);
        if (Checked(d, CH_LD_LEGEND)) Click(d, CH_LD_LEGEND);
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(Links(), 26);
  EXPECT_EQ(LinkAt(12), "<<AsciiNum|C:\\DATA\\BOOK.CSV>>A1..B1");
  EXPECT_EQ(LinkAt(37), "<<AsciiNum|C:\\DATA\\BOOK.CSV>>A26..B26");
  EXPECT_EQ(LinkAt(2), "");
}

// One column is one range: Whole Graph cannot be chosen and the list shows the
// ranges; the chosen row takes the link as it is. Without a link on the
// Clipboard the command says so and does nothing.
TEST_F(ChLinkDialogs, OneColumnGoesToTheChosenRange) {
  PutClipboardLink("<<AsciiNum|C:\\DATA\\BOOK.CSV>>C2..C9");
  Run(CH_LINK_CMD_PASTE, 0, {[&](HWND d) {
        EXPECT_FALSE(Enabled(d, CH_LD_WHOLE));
        EXPECT_TRUE(Checked(d, CH_LD_PART));
        EXPECT_TRUE(Visible(d, CH_LD_LIST));
        EXPECT_FALSE(Visible(d, CH_LD_PICTURE));
        EXPECT_EQ(RowCount(d, CH_LD_LIST), 34) << "a bar chart: 8 fixed ranges and 26 series";
        const int b = RowOf(d, CH_LD_LIST, "B");
        ASSERT_GT(b, 0);
        SendMessage(GetDlgItem(d, CH_LD_LIST), LB_SETCURSEL, static_cast<WPARAM>(b), 0);
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(LinkAt(13), "<<AsciiNum|C:\\DATA\\BOOK.CSV>>C2..C9");
  EXPECT_EQ(Links(), 1);

  ClipOpen();
  ClipEmpty(0, nullptr, nullptr);
  ClipClose();
  AnswerMessageBox("No link on clipboard!", IDOK);
  EXPECT_EQ(ChLinkCommand(chart, CH_LINK_CMD_PASTE, 0), -1);
  const auto boxes = MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, pres);
  EXPECT_EQ(boxes[0].type & MB_ICONEXCLAMATION, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0) << "the box says it once";
  EXPECT_EQ(Links(), 1);
}

// An import without Link Data makes links that fetch their data once and end;
// with Link Data they stay; the Clipboard destination makes none.
TEST_F(ChLinkDialogs, ImportWithoutLinkDataFetchesOnce) {
  const std::string path = File("grid.csv", Grid(3, 2));
  PutClipboardLink("<<AsciiNum|" + path + ">>A1..B3");
  Run(CH_LINK_CMD_PASTE, 1, {[&](HWND d) {
        EXPECT_TRUE(Visible(d, CH_LD_CLIPBOARD));
        EXPECT_FALSE(Checked(d, CH_LD_LINK_DATA));
        EXPECT_TRUE(Checked(d, CH_LD_COLUMNWISE));
        EXPECT_FALSE(Checked(d, CH_LD_XLABELS)) << "two columns";
        EXPECT_TRUE(Checked(d, CH_LD_LEGEND));
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(shown, "Import Data Destination");
  EXPECT_EQ(Links(), 0) << "one-shot links end after their delivery";
  for (const MessageBoxRecord& box : MessageBoxLog()) ADD_FAILURE() << "a box: " << box.text;
  EXPECT_EQ(Value(1, 1), 21);  // column A after the legend row
  EXPECT_EQ(Value(2, 2), 32);

  Run(CH_LINK_CMD_PASTE, 1, {[&](HWND d) {
        Click(d, CH_LD_LINK_DATA);
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(Links(), 3) << "legend labels and two series stay linked";
  ChLinkApply(chart, CH_LINK_TERMINATE, 0);

  Run(CH_LINK_CMD_PASTE, 1, {[&](HWND d) {
        Click(d, CH_LD_CLIPBOARD);
        EXPECT_FALSE(Enabled(d, CH_LD_LINK_DATA));
        EXPECT_TRUE(Visible(d, CH_LD_HELP));
        EXPECT_FALSE(Visible(d, CH_LD_PICTURE));
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(Links(), 0);
}

// The edit list: an edited item and Cancel change no link; OK replaces the link
// with the edited text for the same range; Delete Link ends the link at once,
// even when the dialog is then cancelled; Paste Link fills a row.
TEST_F(ChLinkDialogs, EditListCancelDeleteAndPaste) {
  PutClipboardLink("<<AsciiNum|C:\\DATA\\BOOK.CSV>>B1..B5");
  Run(CH_LINK_CMD_PASTE, 0, {[&](HWND d) {
        SendMessage(GetDlgItem(d, CH_LD_LIST), LB_SETCURSEL, static_cast<WPARAM>(RowOf(d, CH_LD_LIST, "A")), 0);
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  ASSERT_EQ(LinkAt(12), "<<AsciiNum|C:\\DATA\\BOOK.CSV>>B1..B5");

  std::string line;
  Run(CH_LINK_CMD_EDIT, 0, {[&](HWND d) {
        ASSERT_NE(d, 0);
        const int a = RowOf(d, CH_LE_LIST, "A");
        line = Row(d, CH_LE_LIST, a);
        SelectRow(d, CH_LE_LIST, a);
        EXPECT_EQ(Text(d, CH_LE_APPLICATION), "AsciiNum");
        EXPECT_EQ(Text(d, CH_LE_TOPIC), "C:\\DATA\\BOOK.CSV");
        EXPECT_EQ(Text(d, CH_LE_ITEM), "B1..B5");
        SetDlgItemText(d, CH_LE_ITEM, "B1..B9");
        SelectRow(d, CH_LE_LIST, 0);  // the edit goes to the row
        EXPECT_NE(Row(d, CH_LE_LIST, a).find("B1..B9"), std::string::npos);
        PostMessage(d, WM_COMMAND, IDCANCEL, 0);
      }});
  EXPECT_EQ(shown, "Edit Link Options Edit");
  // Caption, application, topic and item, each padded and cut to its column.
  EXPECT_EQ(line, "A" + std::string(21, ' ') + "\tAsciiNum" + std::string(6, ' ') + "\tC:\\DATA\\BOOK\tB1..B5" +
                      std::string(4, ' '));
  EXPECT_EQ(LinkAt(12), "<<AsciiNum|C:\\DATA\\BOOK.CSV>>B1..B5") << "Cancel changes no link";

  Run(CH_LINK_CMD_EDIT, 0, {[&](HWND d) {
        SelectRow(d, CH_LE_LIST, RowOf(d, CH_LE_LIST, "A"));
        SetDlgItemText(d, CH_LE_ITEM, "B1..B9");
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(LinkAt(12), "<<AsciiNum|C:\\DATA\\BOOK.CSV>>B1..B9");
  EXPECT_EQ(Links(), 1);

  PutClipboardLink("<<AsciiNum|C:\\DATA\\OTHER.CSV>>D1..D4");
  Run(CH_LINK_CMD_EDIT, 0, {[&](HWND d) {
        SelectRow(d, CH_LE_LIST, RowOf(d, CH_LE_LIST, "A"));
        EXPECT_TRUE(Enabled(d, CH_LE_OPEN));
        Click(d, CH_LE_DELETE);
        EXPECT_EQ(Text(d, CH_LE_ITEM), "");
        EXPECT_FALSE(Enabled(d, CH_LE_OPEN));
        SelectRow(d, CH_LE_LIST, RowOf(d, CH_LE_LIST, "C"));
        Click(d, CH_LE_PASTE);
        EXPECT_EQ(Text(d, CH_LE_TOPIC), "C:\\DATA\\OTHER.CSV");
        PostMessage(d, WM_COMMAND, IDCANCEL, 0);
      }});
  EXPECT_EQ(LinkAt(12), "") << "Delete Link ends the link at once";
  EXPECT_EQ(LinkAt(14), "") << "a pasted row is kept only with OK";
  EXPECT_EQ(Links(), 0);

  Run(CH_LINK_CMD_EDIT, 0, {[&](HWND d) {
        SelectRow(d, CH_LE_LIST, RowOf(d, CH_LE_LIST, "C"));
        Click(d, CH_LE_PASTE);
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(LinkAt(14), "<<AsciiNum|C:\\DATA\\OTHER.CSV>>D1..D4");

  // A text the link manager refuses keeps the range's link.
  Run(CH_LINK_CMD_EDIT, 0, {[&](HWND d) {
        SelectRow(d, CH_LE_LIST, RowOf(d, CH_LE_LIST, "C"));
        SetDlgItemText(d, CH_LE_ITEM, "D1<D4");
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(LinkAt(14), "<<AsciiNum|C:\\DATA\\OTHER.CSV>>D1..D4");

  // Import... on a range without a link opens the viewer for a plain import;
  // the list still holds the program when the viewer closes.
  std::snprintf(FVView()->fileName, FV_NAME_SIZE, "%s", File("grid.csv", Grid(2, 2)).c_str());
  bool opened = false, heldWhileOpen = false, heldAfter = false;
  Run(CH_LINK_CMD_EDIT, 0, {[&](HWND d) {
        SelectRow(d, CH_LE_LIST, RowOf(d, CH_LE_LIST, "D"));
        Click(d, CH_LE_IMPORT);
        opened = FVFrame() != 0;
        heldWhileOpen = !IsWindowEnabled(App().frame);
        SendMessage(FVFrame(), WM_COMMAND, FV_ID_CANCEL, 0);
        heldAfter = !IsWindowEnabled(App().frame);
        PostMessage(d, WM_COMMAND, IDCANCEL, 0);
      }});
  EXPECT_TRUE(opened);
  EXPECT_TRUE(heldWhileOpen);
  EXPECT_TRUE(heldAfter) << "the viewer gives the program back only when it took it";
  EXPECT_TRUE(IsWindowEnabled(App().frame));
}

// The Link Options dialogs on one chart: Selected acts on this chart's links
// only (another chart's link keeps its mode and stays); Cancel does nothing.
TEST_F(ChLinkDialogs, LinkOptionsOnOneChart) {
  PutClipboardLink("<<AsciiNum|C:\\DATA\\BOOK.CSV>>A1..C3");
  Run(CH_LINK_CMD_PASTE, 0, {[](HWND d) { PostMessage(d, WM_COMMAND, IDOK, 0); }});
  ASSERT_EQ(Links(), 4) << "X labels, legend labels and two series";
  ChartRecord* other = ChCopyChart(context, nullptr);
  ASSERT_NE(other, nullptr);
  ChTextSlot slot{};
  ChTextSlotDescribe(other, 8, &slot);
  ChLinkContext* c = ChLinkNewContext(other, &slot, CH_LINK_KEEP);
  c->link = TlmCreateLink(pres, TLM_FORMAT_CELLS, "<<AsciiNum|C:\\DATA\\BOOK.CSV>>A1..A3", ChLinkCallback, c);
  ASSERT_NE(c->link, nullptr);

  EXPECT_EQ(Run(CH_LINK_CMD_MODE, 0, {[](HWND d) { PostMessage(d, WM_COMMAND, IDCANCEL, 0); }}), 1);
  Run(CH_LINK_CMD_MODE, 0, {[&](HWND d) {
        EXPECT_TRUE(Enabled(d, 43));
        EXPECT_TRUE(Checked(d, 63)) << "the chart's links are automatic";
        Click(d, 43);
        Click(d, 73);
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(shown, "Edit Link Options Mode");
  for (TlmLink* l = TlmNextLink(pres, nullptr); l; l = TlmNextLink(pres, l))
    EXPECT_EQ((TlmQueryStatus(l) & TLM_AUTOMATIC) != 0, l == c->link);
  Run(CH_LINK_CMD_DELETE, 0, {[&](HWND d) {
        Click(d, 43);
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(shown, "Edit Link Options Delete");
  EXPECT_EQ(Links(), 0);
  EXPECT_EQ(ChLinkFindLink(other, &slot), c->link);
  ChDestroyChart(other);
}

// ---- In the running program

namespace {

class ImportThroughSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
  }
  void TearDown() override {
    PresResetForTest();
    TlmResetForTest();
  }
};

}  // namespace

// The data sheet's Import... opens the viewer on a SYLK file in link mode; its OK
// brings the destination dialog up, titled for an import, and OK there fills
// the chart once from the chosen range.
TEST_F(ImportThroughSheet, ViewerOkThenDestinationFillsTheChart) {
  const char* data = std::getenv("TAV_TEST_DATA");
  const std::string slk = Dos(std::string(data ? data : "") + "/sales.slk");
  std::string destination, firstRow;
  double north = 0, west = 0;
  int links = -1;
  bool ran = false;
  SetIdleScript({
      [&] {
        PresInst* p = PresFromWindow(Frame().activePres);
        ASSERT_NE(p, nullptr);
        SendMessage(p->hwndPres, WM_COMMAND, 5001, 0);  // Graph New; the next step takes its gallery
        PumpUntilIdle();
        DataSheetState* s = DataWinStateOf(Frame().dataSheet);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(FVShowFile(slk.c_str(), "A1..D5"), 0);  // the viewer knows the file
        PumpUntilIdle();
        SendMessage(FVFrame(), WM_COMMAND, FV_ID_CANCEL, 0);
        PumpUntilIdle();
        SendMessage(s->mainWindow, WM_COMMAND, DATAWIN_ID_IMPORT, 0);
        PumpUntilIdle();
        ASSERT_NE(FVFrame(), 0);
        SendMessage(FVFrame(), WM_COMMAND, FV_ID_OK, 0);  // posts the sheet's code 9
      },
      [] { gallery_test::PressGallery(IDOK); },
      [&] {
        HWND d = TopDialog();
        ASSERT_NE(d, 0);
        destination = Caption(d);
        EXPECT_TRUE(Checked(d, CH_LD_WHOLE));
        EXPECT_TRUE(Checked(d, CH_LD_COLUMNWISE)) << "5 rows, 4 columns";
        EXPECT_TRUE(Checked(d, CH_LD_XLABELS));
        EXPECT_TRUE(Checked(d, CH_LD_LEGEND));
        // The sheet's cursor is on series A's first cell: its range is the row chosen.
        const int row = static_cast<int>(SendMessage(GetDlgItem(d, CH_LD_LIST), LB_GETCURSEL, 0, 0));
        firstRow = Row(d, CH_LD_LIST, row).substr(0, 2);
        PostMessage(d, WM_COMMAND, IDOK, 0);
      },
      [&] {
        ran = true;
        PumpUntilIdle();
        DataSheetState* s = DataWinStateOf(Frame().dataSheet);
        ASSERT_NE(s, nullptr);
        ChartRecord* chart = s->chart;
        ChDbLock(chart->database);
        ChGetValue(chart, 0, 1, 1, &north);
        ChGetValue(chart, 0, 1, 4, &west);
        ChDbUnlock(chart->database);
        links = TlmCountLinksOfFormat(PresFromWindow(Frame().activePres)->hwndPres, TLM_FORMAT_CELLS);
        SendMessage(Frame().dataSheet, WM_COMMAND, DATAWIN_ID_DONE, 0);
        PumpUntilIdle();
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  std::string line;
  EXPECT_EQ(WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(destination, "Import Data Destination");
  EXPECT_EQ(firstRow, "A ");
  EXPECT_EQ(north, 10);
  EXPECT_EQ(west, 1);
  EXPECT_EQ(links, 0) << "imported without keeping the links";
}

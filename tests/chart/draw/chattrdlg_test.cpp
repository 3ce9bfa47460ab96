// The chart attribute dialogs run headless on a chart: the choice of template by
// command, element and type; controls that store at once; fields stored on OK
// with their range errors; Cancel through the snapshot; the undo record on OK;
// sub-dialogs; Edit Data; and All Text.
#include "chart/model/chattrdlg.h"

#include <functional>
#include <string>
#include <vector>

#include "app/program/join.h"
#include "app/tavcolmn.h"
#include "app/tavdlg.h"
#include "app/unitfld.h"
#include "app/utils.h"
#include "chart/model/chattr.h"
#include "chart/model/chdb.h"
#include "chart/model/datawin_swatch.h"
#include "chart/model/chundo.h"
#include "graphics/marker.h"
#include "graphics/pbc.h"
#include "tests/app/controls_fixture.h"

using namespace plat::test;

namespace {

struct Recorded {
  ChartUndoRecord record;
};
std::vector<Recorded>& Undos() {
  static std::vector<Recorded> v;
  return v;
}

LRESULT PresProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CHART_UNDO && lp) {
    Undos().push_back({*reinterpret_cast<ChartUndoRecord*>(lp)});
    return 1;
  }
  return DefWindowProc(w, m, wp, lp);
}

std::vector<std::pair<UINT, WPARAM>>& SheetCodes() {
  static std::vector<std::pair<UINT, WPARAM>> v;
  return v;
}
LRESULT SheetProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CHART_SHEET_CODE) SheetCodes().push_back({m, wp});
  return DefWindowProc(w, m, wp, lp);
}

// The dialog the user acts on: the visible top-level window that is enabled
// (a dialog that runs a sub-dialog is disabled meanwhile).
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

// A click on a check box or radio button as the user makes it.
void Click(HWND d, int id) {
  HWND b = GetDlgItem(d, id);
  ASSERT_NE(b, 0) << "no control " << id;
  const LONG style = GetWindowLong(b, GWL_STYLE) & 0x0F;
  if (style == BS_AUTORADIOBUTTON) {
    CheckDlgButton(d, id, 1);
  } else {
    CheckDlgButton(d, id, IsDlgButtonChecked(d, id) ? 0 : 1);
  }
  SendMessage(d, WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(b, BN_CLICKED));
}

void SetCheck(HWND d, int id, bool on) { CheckDlgButton(d, id, on ? 1 : 0); }

void Pick(HWND d, int id, int index) {
  HWND c = GetDlgItem(d, id);
  ASSERT_NE(c, 0) << "no control " << id;
  SendMessage(c, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessage(d, WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(c, CBN_SELCHANGE));
}

// A colour-menu control's choice.
void Choose(HWND d, int id, int value) {
  ASSERT_NE(GetDlgItem(d, id), 0) << "no control " << id;
  SendMessage(d, WM_COMMAND, static_cast<WPARAM>(id), static_cast<LPARAM>(value));
}

class ChartDialogs : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    TavJoinSubsystems();
    ASSERT_TRUE(CMRegister(App().instance));
    CMInitMetrics();
    for (int i = 0; i < 290; ++i) palette[i] = RGB(i, 255 - i, (i * 37) % 256);
    WNDCLASS wc{};
    wc.lpfnWndProc = PresProc;
    wc.hInstance = App().instance;
    wc.lpszClassName = "ChartDlgPres";
    RegisterClass(&wc);
    wc.lpfnWndProc = SheetProc;
    wc.lpszClassName = "ChartDlgSheet";
    RegisterClass(&wc);
    pres = CreateWindow("ChartDlgPres", "", WS_CHILD, 0, 0, 10, 10, App().frame, 0, App().instance, nullptr);
    heap = MMHeapCreate("Charts", 8000, 2048, 0);
    ASSERT_NE(heap, nullptr);
    context = ChCreateContext(nullptr, heap, nullptr, palette, "", pres);
    ASSERT_NE(context, nullptr);
    RECT nominal{0, 6000, 8000, 0};
    ChContextSetNominalFrame(context, &nominal);
    ChContextSetExtent(context, 1000.0);
    ChSetUndoEnabled(context, 1);
    chart = ChCopyChart(context, nullptr);
    ASSERT_NE(chart, nullptr);
    Undos().clear();
    SheetCodes().clear();
  }
  void TearDown() override {
    for (Recorded& r : Undos()) ChUndoFree(context, r.record.kind, r.record.data);
    Undos().clear();
    if (chart) ChDestroyChart(chart);
    ChDestroyContext(context);
    MMHeapKill(heap);
    AtomTableFree();
    SetIdleScript({});
    ControlsTest::TearDown();
  }

  void Type(int type) {
    ChDbLock(chart->database);
    ASSERT_EQ(ChSetType(chart, type), 1);
    ChDbUnlock(chart->database);
  }
  // Runs the dialog of a command with the steps acting on it; the dialog's window
  // and caption are kept for the checks.
  int Run(int command, std::vector<std::function<void(HWND)>> steps, int cls = 0, int sub = 1, int item = 1) {
    std::vector<std::function<void()>> script;
    for (auto& f : steps)
      script.push_back([this, f] {
        HWND d = TopDialog();
        if (d && shown.empty()) shown = Caption(d);
        f(d);
      });
    SetIdleScript(std::move(script));
    return ChRunAttributeDialog(chart, command, cls, sub, item);
  }
  // Reads an attribute with the database locked.
  template <typename F>
  auto Read(F f) {
    ChDbLock(chart->database);
    auto v = f(chart);
    ChDbUnlock(chart->database);
    return v;
  }
  void Undo(const Recorded& r) { ChUndoApply(chart, r.record.kind, r.record.data); }

  COLORREF palette[290];
  HWND pres = 0;
  MMHeapHandle heap = nullptr;
  ChartContext* context = nullptr;
  ChartRecord* chart = nullptr;
  std::string shown;
};

}  // namespace

// The template, key, class and undo name for requests from the Graph menu and
// from elements across chart types.
TEST_F(ChartDialogs, SelectionByCommandElementAndType) {
  struct Case {
    int type, command, cls, sub;
    int templ, key, outCls;
    uint16_t title;
  };
  const Case cases[] = {
      {CH_TYPE_BAR, 5004, 0, 3, 257, 256, 0, 8378},        {CH_TYPE_LINE, 5004, 0, 1, 258, 256, 0, 8379},
      {CH_TYPE_SINGLE_PIE, 5004, 0, 1, 260, 256, 0, 8380}, {CH_TYPE_TABLE, 5004, 0, 1, 282, 282, 0, 8377},
      {CH_TYPE_3D_BAR, 5004, 0, 1, 261, 256, 0, 8385},     {CH_TYPE_BAR, 5005, 0, 1, 305, 305, 4, 8386},     {CH_TYPE_XY, 5005, 0, 1, 269, 269, 4, 8386},
      {CH_TYPE_SINGLE_PIE, 5005, 0, 1, 272, 272, 4, 8386}, {CH_TYPE_TABLE, 5005, 0, 1, 283, 283, 4, 8386},
      {CH_TYPE_3D_BAR, 5005, 0, 1, 305, 305, 4, 8386},     {CH_TYPE_BAR, 5006, 0, 1, 285, 285, 9, 8388},
      {CH_TYPE_TABLE, 5006, 0, 1, 284, 284, 9, 8388},      {CH_TYPE_3D_BAR, 5006, 0, 1, 286, 286, 9, 8387},
      {CH_TYPE_TABLE, 5007, 0, 1, 295, 295, 8, 8389},      {CH_TYPE_BAR, 5008, 0, 1, 277, 277, 1, 8390},
      {CH_TYPE_BAR, 5041, 0, 1, 275, 275, 5, 8391},        {CH_TYPE_BAR, 5042, 0, 1, 303, 303, 6, 8411},
      {CH_TYPE_3D_BAR, 5041, 0, 1, 308, 308, 5, 8391},     {CH_TYPE_3D_BAR, 5042, 0, 1, 307, 307, 6, 8411},
      {CH_TYPE_TABLE, 5042, 0, 1, 283, 283, 4, 8411},      {CH_TYPE_BAR, 5010, 0, 1, 270, 270, 7, 8394},
      {CH_TYPE_MULTI_PIE, 5010, 0, 1, 271, 271, 7, 8393},  {CH_TYPE_TABLE, 5011, 0, 1, 281, 281, 0, 8395},
      {CH_TYPE_BAR, 5011, 0, 1, 289, 289, 0, 8396},        {CH_TYPE_BAR, 5013, 0, 1, 276, 276, 9, 8400},
      {CH_TYPE_SINGLE_PIE, 5014, 6, 1, 279, 279, 6, 8401}, {CH_TYPE_MULTI_PIE, 5061, 0, 1, 296, 296, 0, 8402},
      {CH_TYPE_XY, 5062, 0, 1, 304, 304, 0, 8402},         {CH_TYPE_BAR, 0, 3, 2, 280, 280, 3, 8392},
      {CH_TYPE_BAR, 0, 7, 0, 270, 270, 7, 8394},           {CH_TYPE_BAR, 0, 8, 5, 289, 289, 0, 8396},
      {CH_TYPE_BAR, 0, 9, 6, 289, 289, 0, 8396},
  };
  for (const Case& c : cases) {
    Type(c.type);
    ChAttrChoice got{};
    ASSERT_TRUE(ChSelectAttrDialog(chart, c.command, c.cls, c.sub, &got)) << c.command << " type " << c.type;
    EXPECT_EQ(got.templ, c.templ) << c.command << " type " << c.type << " class " << c.cls;
    EXPECT_EQ(got.key, c.key) << c.command << " type " << c.type;
    EXPECT_EQ(got.cls, c.outCls) << c.command << " type " << c.type;
    EXPECT_EQ(got.title, c.title) << c.command << " type " << c.type;
  }
  // A fixed initial subclass overrides the caller's.
  ChAttrChoice got{};
  ASSERT_TRUE(ChSelectAttrDialog(chart, 5013, 0, 1, &got));
  EXPECT_EQ(got.subclass, 4);
  // Commands without a dialog, and classes without one, run nothing.
  EXPECT_FALSE(ChSelectAttrDialog(chart, 5015, 0, 1, &got));
  ASSERT_TRUE(ChSelectAttrDialog(chart, 0, 1, 2, &got));
  EXPECT_EQ(got.templ, 277);
  EXPECT_EQ(ChRunAttributeDialog(chart, 5015, 0, 1, 1), 0);
}

// A series of a bar chart: the double-clicked series is selected; a colour
// goes into the chart at once; Cancel puts it back and records no undo.
TEST_F(ChartDialogs, BarSeriesColourCancelRestores) {
  Type(CH_TYPE_BAR);
  const int before = Read([](ChartRecord* c) { return ChGetColor(c, 0, 3, -1, CH_VAR_FACE); });
  int during = -1, selected = -1;
  Run(0,
      {[&](HWND d) {
         ASSERT_NE(d, 0);
         HWND list = GetDlgItem(d, 64);
         selected = static_cast<int>(SendMessage(list, LB_GETITEMDATA, SendMessage(list, LB_GETCURSEL, 0, 0), 0));
         Choose(d, 34, before + 5);
         during = ChGetColor(chart, 0, 3, -1, CH_VAR_FACE);
         PostMessage(d, WM_COMMAND, IDCANCEL, 0);
       }},
      0, 3, -1);
  EXPECT_EQ(shown, "Graph Attributes Bar");
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(during, before + 5);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetColor(c, 0, 3, -1, CH_VAR_FACE); }), before);
  EXPECT_TRUE(Undos().empty());
}

// OK leaves the snapshot as the undo record named after the dialog; undoing it
// brings back every changed attribute. Without undo recording nothing is sent.
TEST_F(ChartDialogs, OkRecordsUndoThatRestores) {
  Type(CH_TYPE_BAR);
  const int colour = Read([](ChartRecord* c) { return ChGetColor(c, 0, 2, -1, CH_VAR_FACE); });
  const int pattern = Read([](ChartRecord* c) { return ChGetPattern(c, 0, 2, -1, 0); });
  Run(5004, {[&](HWND d) {
        // Series 2 of the list.
        HWND list = GetDlgItem(d, 64);
        SendMessage(list, LB_SETCURSEL, 1, 0);
        SendMessage(d, WM_COMMAND, 64, MAKELONG(list, LBN_SELCHANGE));
        Choose(d, 34, 11);
        Choose(d, 36, 3);
        Click(d, 188);  // hide this data set
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetColor(c, 0, 2, -1, CH_VAR_FACE); }), 11);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetPattern(c, 0, 2, -1, 0); }), 3);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetFlag(c, 0, 2, 0); }), 0);
  ASSERT_EQ(Undos().size(), 1u);
  EXPECT_EQ(Undos()[0].record.kind, CH_UNDO_SNAPSHOT);
  EXPECT_EQ(Undos()[0].record.stringId, 8378);
  Undo(Undos()[0]);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetColor(c, 0, 2, -1, CH_VAR_FACE); }), colour);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetPattern(c, 0, 2, -1, 0); }), pattern);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetFlag(c, 0, 2, 0); }), 1);

  ChSetUndoEnabled(context, 0);
  Run(5004, {[&](HWND d) { PostMessage(d, WM_COMMAND, IDOK, 0); }});
  EXPECT_EQ(Undos().size(), 1u);
}

// The scale: typing in Minimum checks its box, which stores the automatic
// minimum off at once; the value goes in on OK, an empty field as missing.
TEST_F(ChartDialogs, ScaleMinimumTypingAndEmptyField) {
  Type(CH_TYPE_BAR);
  int autoDuring = -1;
  bool boxChecked = false;
  Run(5008, {[&](HWND d) {
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 165)));
        SetDlgItemText(d, 191, "12.5");
        boxChecked = IsDlgButtonChecked(d, 204) == 1;
        autoDuring = ChGetOption(chart, 1, 2, 4);
        SetDlgItemText(d, 192, "");
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }},
      0, 2);
  EXPECT_EQ(shown, "Graph Scale");
  EXPECT_TRUE(boxChecked);
  EXPECT_EQ(autoDuring, 0);
  double v = 0;
  Read([&](ChartRecord* c) { return ChGetValue(c, 1, 2, 0, &v); });
  EXPECT_DOUBLE_EQ(v, 12.5);
  Read([&](ChartRecord* c) { return ChGetValue(c, 1, 2, 1, &v); });
  EXPECT_EQ(v, CH_MISSING);
}

// A value out of range reports 9941 with the field's label and keeps the
// dialog open; a good value then closes it.
TEST_F(ChartDialogs, FieldOutOfRangeKeepsDialogOpen) {
  Type(CH_TYPE_BAR);
  bool stillOpen = false;
  Run(5004, {[&](HWND d) {
               SetDlgItemText(d, 71, "150");
               PostMessage(d, WM_COMMAND, IDOK, 0);
             },
             [&](HWND d) {
               stillOpen = d != 0 && Caption(d) == "Graph Attributes Bar";
               SetDlgItemText(d, 71, "40");
               PostMessage(d, WM_COMMAND, IDOK, 0);
             }});
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(controls_test::ShownErrors().size(), 1u);
  EXPECT_EQ(controls_test::ShownErrors()[0].id, ERR_FIELD_RANGE);
  EXPECT_NE(controls_test::ShownErrors()[0].text.find("Bar width"), std::string::npos);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetOption(c, 0, 0, 0); }), 40);
}

// The legend's radio groups and check boxes store at once; the text controls
// address the legend as a whole.
TEST_F(ChartDialogs, LegendChoices) {
  Type(CH_TYPE_BAR);
  Run(5005, {[&](HWND d) {
        Click(d, 136);  // top
        Click(d, 139);  // outside
        Click(d, 68);   // hide legend
        Click(d, 154);  // shadow
        Click(d, 98);   // bold
        Choose(d, 50, 9);
        Choose(d, 51, 4);
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(shown, "Graph Legend");
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetOption(c, 4, 0, 6); }), 2);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetOption(c, 4, 0, 7); }), 1);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetFlag(c, 4, 0, 0); }), 0);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetFlag(c, 4, 0, 2); }), 1);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetTextAttr(c, 4, 0, CH_TA_STYLE) & 0x20; }), 0x20);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetColor(c, 4, 0, -1, CH_VAR_TEXT); }), 9);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetColor(c, 4, 0, -1, 1); }), 4);
}

// Headings and notes: the line buttons switch class and line; Edit Data sets
// the titles-page request and asks the frame for Edit Data & Titles.
TEST_F(ChartDialogs, HeadingsEditDataOpensTitlesPage) {
  Type(CH_TYPE_BAR);
  Run(5009, {[&](HWND d) {
        Pick(d, 140, 2);  // heading line 1 right flush
        Click(d, 112);    // notes line 2
        Pick(d, 140, 0);
        PostMessage(d, WM_COMMAND, 259, 0);
      }});
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetTextAttr(c, 2, 1, CH_TA_ALIGN); }), 2);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetTextAttr(c, 3, 2, CH_TA_ALIGN); }), 0);
  EXPECT_EQ(context->titlesPageRequest, 1);
  MSG msg{};
  bool posted = false;
  while (PeekMessage(&msg, App().frame, WM_COMMAND, WM_COMMAND, PM_REMOVE))
    if (msg.message == WM_COMMAND && msg.wParam == 5002) posted = true;
  EXPECT_TRUE(posted);
}

// A sub-dialog's change is covered by the parent's Cancel, also for sets the
// parent's snapshot lacks.
TEST_F(ChartDialogs, SubDialogChangesUndoneByParentCancel) {
  Type(CH_TYPE_BAR);
  const int edge = Read([](ChartRecord* c) { return ChGetColor(c, 0, 27, -1, CH_VAR_EDGE); });
  int inSub = -1;
  std::string subCaption;
  Run(5004, {[&](HWND d) { PostMessage(d, WM_COMMAND, 121, 0); },
             [&](HWND d) {
               subCaption = Caption(d);
               Click(d, 72);  // contrasting colour
               Choose(d, 44, edge + 3);
               inSub = ChGetColor(chart, 0, 27, -1, CH_VAR_EDGE);
               PostMessage(d, WM_COMMAND, IDOK, 0);
             },
             [&](HWND d) { PostMessage(d, WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_EQ(subCaption, "Graph Attributes Bar Options");
  EXPECT_EQ(inSub, edge + 3);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetColor(c, 0, 27, -1, CH_VAR_EDGE); }), edge);
  EXPECT_TRUE(Undos().empty());
}

// Background and frame address their fixed parts of the frame class.
TEST_F(ChartDialogs, BackgroundAndFrame) {
  Type(CH_TYPE_BAR);
  Run(5013, {[&](HWND d) {
        Choose(d, 51, 6);
        Choose(d, 38, 2);
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetColor(c, 9, 4, -1, 1); }), 6);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetLineWidth(c, 9, 4, -1); }), 2);
  Run(5006, {[&](HWND d) {
        Pick(d, 159, 3);
        Choose(d, 53, 5);
        PostMessage(d, WM_COMMAND, IDOK, 0);
      }});
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetOption(c, 9, 0, 1); }), 3);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetColor(c, 9, 5, -1, 2); }), 5);
  ASSERT_EQ(Undos().size(), 2u);
  EXPECT_EQ(Undos()[0].record.stringId, 8400);
  EXPECT_EQ(Undos()[1].record.stringId, 8388);
}

// All Text: bold and a colour for every text group; a size in points becomes
// page units; a size beyond the range is refused with the dialog left open.
TEST_F(ChartDialogs, AllTextStylesColoursAndSizes) {
  Type(CH_TYPE_BAR);
  Run(5016, {[&](HWND d) {
               Click(d, 98);
               Choose(d, 50, 12);
               SetDlgItemText(d, 256, "5000");
               SendMessage(d, WM_COMMAND, 256, MAKELONG(GetDlgItem(d, 256), CBN_EDITCHANGE));
               PostMessage(d, WM_COMMAND, IDOK, 0);
             },
             [&](HWND d) {
               SetDlgItemText(d, 256, "36");
               PostMessage(d, WM_COMMAND, IDOK, 0);
             }});
  ASSERT_EQ(controls_test::ShownErrors().size(), 1u);
  EXPECT_EQ(controls_test::ShownErrors()[0].id, ERR_FIELD_RANGE);
  for (const std::pair<int, int>& p : {std::pair{2, 1}, {3, 3}, {4, 0}, {5, 4}, {6, 1}, {7, 2}, {0, 26}}) {
    const int cls = p.first, sub = p.second;
    EXPECT_EQ(Read([&](ChartRecord* c) { return ChGetTextAttr(c, cls, sub, CH_TA_STYLE) & 0x20; }), 0x20)
        << cls << ":" << sub;
    EXPECT_EQ(Read([&](ChartRecord* c) { return ChGetColor(c, cls, sub, -1, CH_VAR_TEXT); }), 12) << cls;
  }
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetTextSize(c, 2); }), 500);  // 36 points at 1000 units per inch
  ASSERT_EQ(Undos().size(), 1u);
  EXPECT_EQ(Undos()[0].record.stringId, 8408);
  Undo(Undos()[0]);
  EXPECT_EQ(Read([](ChartRecord* c) { return ChGetTextSize(c, 2); }), 260);
}

// A snapshot that cannot be taken ends the dialog before anything changes.
TEST_F(ChartDialogs, FailedSnapshotEndsDialog) {
  Type(CH_TYPE_BAR);
  bool opened = false;
  MMTestFailAllocAfter(0);
  SetIdleScript({[&] {
    opened = TopDialog() != 0;
    if (HWND d = TopDialog()) PostMessage(d, WM_COMMAND, IDCANCEL, 0);
  }});
  EXPECT_EQ(ChRunAttributeDialog(chart, 5005, 0, 1, 1), 1);
  MMTestFailAllocAfter(-1);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(Undos().empty());
}

// One change in each further dialog reaches its attribute: the control, the
// command and chart type that open the dialog, and what the chart holds after OK.
TEST_F(ChartDialogs, EachDialogStoresItsAttribute) {
  using Steps = std::vector<std::function<void(HWND)>>;
  auto ok = [](HWND d) { PostMessage(d, WM_COMMAND, IDOK, 0); };
  auto selectEntry = [](HWND d, int index) {
    HWND list = GetDlgItem(d, 64);
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessage(d, WM_COMMAND, 64, MAKELONG(list, LBN_SELCHANGE));
  };
  struct Case {
    const char* what;
    int type, command;
    Steps steps;
    std::function<bool(ChartRecord*)> holds;
  };
  std::vector<Case> cases = {
      {"exploded slice", CH_TYPE_SINGLE_PIE, 5004,
       {[&](HWND d) { selectEntry(d, 1); SetCheck(d, 88, false); Click(d, 88); }, ok},
       [](ChartRecord* c) { return ChGetSliceFlag(c, 0, 1, 2, 0) == 1; }},
      {"hidden slice", CH_TYPE_SINGLE_PIE, 5004,
       {[&](HWND d) { selectEntry(d, 2); SetCheck(d, 89, false); Click(d, 89); }, ok},
       [](ChartRecord* c) { return ChGetSliceFlag(c, 0, 1, 3, 64) == 0; }},
      {"start angle", CH_TYPE_MULTI_PIE, 5004,
       {[&](HWND d) { Click(d, 105); SetDlgItemText(d, 87, "90"); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 0, 2, 7) == 90; }},
      {"second pie's slice colour", CH_TYPE_MULTI_PIE, 5004,
       {[&](HWND d) { Click(d, 106); selectEntry(d, 3); Choose(d, 34, 21); }, ok},
       [](ChartRecord* c) { return ChGetColor(c, 0, 3, 4, CH_VAR_FACE) == 21; }},
      {"separate pie attributes", CH_TYPE_MULTI_PIE, 5061, {[&](HWND d) { Click(d, 268); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 0, 0, 4) == 1; }},
      {"separate X values", CH_TYPE_XY, 5062, {[&](HWND d) { Click(d, 271); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 0, 0, 3) == 1; }},
      {"series on 2Y", CH_TYPE_BAR, 5004, {[&](HWND d) { Click(d, 190); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 0, 1, 2) == 1; }},
      {"bar-line series as line", CH_TYPE_BAR_LINE, 5004, {[&](HWND d) { selectEntry(d, 1); Click(d, 75); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 0, 2, 0) == 2; }},
      {"HLCO range line first in the list", CH_TYPE_HLCO, 5004, {[&](HWND d) { selectEntry(d, 0); Choose(d, 34, 17); }, ok},
       [](ChartRecord* c) { return ChGetColor(c, 0, 28, -1, CH_VAR_FACE) == 17; }},
      {"line marker", CH_TYPE_LINE, 5004, {[&](HWND d) { Choose(d, 39, 4); }, ok},
       [](ChartRecord* c) { return ChGetMarker(c, 0, 1, -1) == 4; }},
      {"curve fit", CH_TYPE_XY, 5004, {[&](HWND d) { Pick(d, 114, 2); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 0, 1, 3) == 2; }},
      {"stacked area", CH_TYPE_AREA, 5004, {[&](HWND d) { SetCheck(d, 85, false); Click(d, 85); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 0, 0, 2) == 1; }},
      {"true 3D bar width", CH_TYPE_3D_BAR, 5004, {[&](HWND d) { SetDlgItemText(d, 71, "33"); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 0, 0, 20) == 33; }},
      {"Y grid shown", CH_TYPE_BAR, 5007,
       {[&](HWND d) { Click(d, 165); SetCheck(d, 126, false); Click(d, 126); Choose(d, 54, 7); }, ok},
       [](ChartRecord* c) { return ChGetFlag(c, 8, 2, 2) == 1 && ChGetColor(c, 8, 2, 1, 0) == 7; }},
      {"tick placement", CH_TYPE_BAR, 5007, {[&](HWND d) { Pick(d, 158, 2); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 8, 1, 0) == 2; }},
      {"skip factor typed", CH_TYPE_BAR, 5042, {[&](HWND d) { SetDlgItemText(d, 148, "3"); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 6, 1, 1) == 0 && ChGetOption(c, 6, 1, 0) == 3; }},
      {"label fit", CH_TYPE_BAR, 5042, {[&](HWND d) { Pick(d, 149, 2); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 6, 1, 2) == 2; }},
      {"indicator text", CH_TYPE_BAR, 5041, {[&](HWND d) { Click(d, 165); SetDlgItemText(d, 195, "Dollars"); }, ok},
       [](ChartRecord* c) {
         const char* t = ChGetText(c, 5, 2, 2);
         return t && std::string(t) == "Dollars" && ChGetOption(c, 5, 2, 0) == 0;
       }},
      {"vertical side titles", CH_TYPE_BAR, 5041, {[&](HWND d) { Click(d, 147); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 5, 0, 1) == 0; }},
      {"value label format", CH_TYPE_BAR, 5010, {[&](HWND d) { Pick(d, 145, 4); }, ok},
       [](ChartRecord* c) { return ChGetTextAttr(c, 7, 0, CH_TA_FORMAT) == 4; }},
      {"pie percentages", CH_TYPE_MULTI_PIE, 5010, {[&](HWND d) { SetCheck(d, 157, false); Click(d, 157); }, ok},
       [](ChartRecord* c) { return ChGetFlag(c, 7, 1, 1) == 1; }},
      {"table size", CH_TYPE_TABLE, 5011,
       {[&](HWND d) { SetCheck(d, 153, false); Click(d, 153); SetDlgItemText(d, 176, "50"); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 0, 0, 14) == 1 && ChGetOption(c, 0, 0, 12) == 50; }},
      {"table text column", CH_TYPE_TABLE, 5004, {[&](HWND d) { Click(d, 77); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 0, 1, 1) == 6; }},
      {"Z in front", CH_TYPE_3D_BAR, 5006, {[&](HWND d) { Click(d, 211); }, ok},
       [](ChartRecord* c) { return ChGetOption(c, 9, 0, 2) == 1; }},
      {"slice labels title size", CH_TYPE_SINGLE_PIE, 5014, {[&](HWND d) { Click(d, 265); Pick(d, 49, 3); }, ok},
       [](ChartRecord* c) { return ChGetTextAttr(c, 6, 1, CH_TA_SIZE) == 3; }},
      {"headings frame", CH_TYPE_BAR, 5009,
       {[&](HWND d) { PostMessage(d, WM_COMMAND, 123, 0); }, [&](HWND d) { Choose(d, 51, 8); ok(d); }, ok},
       [](ChartRecord* c) { return ChGetColor(c, 2, 0, -1, 1) == 8; }},
      {"table label style", CH_TYPE_TABLE, 5011,
       {[&](HWND d) { PostMessage(d, WM_COMMAND, 151, 0); }, [&](HWND d) { Click(d, 175); Pick(d, 140, 2); ok(d); },
        ok},
       [](ChartRecord* c) { return ChGetTextAttr(c, 6, 1, CH_TA_ALIGN) == 2; }},
      {"log grid values", CH_TYPE_XY, 5008,
       {[&](HWND d) { Click(d, 182); PostMessage(d, WM_COMMAND, 199, 0); },
        [&](HWND d) { SetDlgItemText(d, 214, "5"); Pick(d, 212, 3); ok(d); }, ok},
       [](ChartRecord* c) {
         double v = 0;
         ChGetValue(c, 1, 1, 4, &v);
         return ChGetOption(c, 1, 1, 0) == 2 && v == 5.0 && ChGetOption(c, 1, 1, 3) == 0 && ChGetOption(c, 1, 1, 9) == 4;
       }},
  };
  for (Case& c : cases) {
    ChDestroyChart(chart);
    chart = ChCopyChart(context, nullptr);
    ASSERT_NE(chart, nullptr);
    Type(c.type);
    Run(c.command, c.steps);
    EXPECT_TRUE(Read([&](ChartRecord* ch) { return c.holds(ch); })) << c.what;
    EXPECT_TRUE(controls_test::ShownErrors().empty()) << c.what;
  }
}

// With the data sheet open: colour changes name the element, a column made a
// text column asks for its relayout, Cancel of the style dialog repaints all,
// the options dialogs ask for a relayout, and Edit Data posts no command.
TEST_F(ChartDialogs, OpenDataSheetHearsChanges) {
  HWND sheet = CreateWindow("ChartDlgSheet", "", WS_CHILD, 0, 0, 10, 10, App().frame, 0, App().instance, nullptr);
  context->dataSheet = sheet;
  std::vector<WPARAM> codes;
  auto take = [&] {
    for (auto& c : SheetCodes()) codes.push_back(c.second);
    SheetCodes().clear();
  };
  Type(CH_TYPE_TABLE);  // a type change tells the sheet too
  SheetCodes().clear();
  Run(5004, {[&](HWND d) {
        HWND list = GetDlgItem(d, 64);
        SendMessage(list, LB_SETCURSEL, 1, 0);
        SendMessage(d, WM_COMMAND, 64, MAKELONG(list, LBN_SELCHANGE));
        Choose(d, 50, 3);
        Click(d, 77);
        PostMessage(d, WM_COMMAND, IDCANCEL, 0);
      }});
  take();
  Type(CH_TYPE_MULTI_PIE);
  SheetCodes().clear();
  Run(5061, {[&](HWND d) { PostMessage(d, WM_COMMAND, IDOK, 0); }});
  Run(5004, {[&](HWND d) { PostMessage(d, WM_COMMAND, 259, 0); }});
  take();
  const std::vector<WPARAM> expected = {2 << 8 | 2, 2 << 8 | 5, 2 << 8 | 2, 0xFF02, 3};
  EXPECT_EQ(codes, expected);
  MSG msg{};
  EXPECT_FALSE(PeekMessage(&msg, App().frame, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  context->dataSheet = 0;
  DestroyWindow(sheet);
}

// ---- Series swatches ----------------------------------------------------------------

namespace {

// A white 60 x 40 raster with the chart's swatch painted into it.
class Swatch {
 public:
  Swatch(ChartRecord* chart, MMHeapHandle heap, const COLORREF* palette) : chart_(chart) {
    HDC screen = GetDC(0);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, 60, 40);
    ReleaseDC(0, screen);
    old_ = SelectObject(dc_, bitmap_);
    pbc_ = PBCCreate(heap, dc_, palette, 290);
    markers_ = MarkerPortCreate(heap, dc_, pbc_);
  }
  ~Swatch() {
    MarkerPortDestroy(markers_);
    PBCDestroy(pbc_);
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  void Paint(int series, int slice) {
    RECT all{0, 0, 60, 40};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ChDbLock(chart_->database);
    ChPaintSeriesSwatch(chart_, pbc_, markers_, series, slice, dc_, 0, 0, 60, 40);
    ChDbUnlock(chart_->database);
    PBCReset(pbc_);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y) & 0xFFFFFF; }
  // The leftmost column holding a pixel of the colour, -1 when none.
  int LeftmostOf(COLORREF c) const {
    for (int x = 0; x < 60; ++x)
      for (int y = 0; y < 40; ++y)
        if (At(x, y) == c) return x;
    return -1;
  }
  int NonWhite() const {
    int n = 0;
    for (int x = 0; x < 60; ++x)
      for (int y = 0; y < 40; ++y) n += At(x, y) != RGB(255, 255, 255);
    return n;
  }

 private:
  ChartRecord* chart_;
  HDC dc_ = 0;
  HBITMAP bitmap_ = 0;
  HGDIOBJ old_ = 0;
  PBCContext* pbc_ = nullptr;
  MarkerPort* markers_ = nullptr;
};

}  // namespace

// A line without a marker is a plain line; with one the marker stands on it.
TEST_F(ChartDialogs, SwatchLineWithAndWithoutMarker) {
  Type(CH_TYPE_LINE);
  ChDbLock(chart->database);
  ChSetColor(chart, 0, 1, -1, CH_VAR_FACE, 40);
  ChSetMarker(chart, 0, 1, -1, 0);
  ChDbUnlock(chart->database);
  Swatch sw(chart, heap, palette);
  sw.Paint(1, -1);
  const COLORREF face = palette[40] & 0xFFFFFF;
  EXPECT_EQ(sw.At(30, 20), face);
  EXPECT_EQ(sw.At(30, 16), RGB(255, 255, 255));
  ChDbLock(chart->database);
  ChSetMarker(chart, 0, 1, -1, 3);
  ChDbUnlock(chart->database);
  sw.Paint(1, -1);
  EXPECT_GT(sw.NonWhite(), 60);
}

// A bar of a 3D chart shows its front, top and side in their own colours.
TEST_F(ChartDialogs, SwatchBarIn3DShowsThreeFaces) {
  Type(CH_TYPE_BAR);
  ChDbLock(chart->database);
  ChSetFlag(chart, 0, 0, 31, 1);
  ChSetColor(chart, 0, 2, -1, CH_VAR_FACE, 10);
  ChSetColor(chart, 0, 2, -1, CH_VAR_TOP, 20);
  ChSetColor(chart, 0, 2, -1, CH_VAR_SIDE, 30);
  for (int v : {0, 30, 60}) ChSetPattern(chart, 0, 2, -1, v, 16);
  ChDbUnlock(chart->database);
  Swatch sw(chart, heap, palette);
  sw.Paint(2, -1);
  EXPECT_EQ(sw.At(20, 28), palette[10] & 0xFFFFFF);  // front
  EXPECT_EQ(sw.At(30, 6), palette[20] & 0xFFFFFF);   // top
  EXPECT_EQ(sw.At(52, 24), palette[30] & 0xFFFFFF);  // side
}

// Table columns show their kind as a word; a hidden slice draws nothing; an
// exploded slice sits further left than a plain one.
TEST_F(ChartDialogs, SwatchTableColumnsAndSlices) {
  Type(CH_TYPE_TABLE);
  ChDbLock(chart->database);
  SetSeriesType(chart, 1, 6);
  ChDbUnlock(chart->database);
  Swatch sw(chart, heap, palette);
  sw.Paint(1, -1);
  EXPECT_GT(sw.NonWhite(), 10);

  Type(CH_TYPE_SINGLE_PIE);
  ChDbLock(chart->database);
  ChSetColor(chart, 0, 1, 2, CH_VAR_FACE, 50);
  ChSetPattern(chart, 0, 1, 2, 0, 16);
  ChSetSliceFlag(chart, 0, 1, 2, 64, 1);
  ChSetSliceFlag(chart, 0, 1, 2, 0, 0);
  ChSetFlag(chart, 0, 0, 31, 0);
  ChDbUnlock(chart->database);
  const COLORREF face = palette[50] & 0xFFFFFF;
  sw.Paint(1, 2);
  const int plain = sw.LeftmostOf(face);
  ChDbLock(chart->database);
  ChSetSliceFlag(chart, 0, 1, 2, 0, 1);
  ChDbUnlock(chart->database);
  sw.Paint(1, 2);
  const int exploded = sw.LeftmostOf(face);
  ASSERT_GE(plain, 0);
  EXPECT_LT(exploded, plain);
  ChDbLock(chart->database);
  ChSetSliceFlag(chart, 0, 1, 2, 64, 0);
  ChDbUnlock(chart->database);
  sw.Paint(1, 2);
  EXPECT_EQ(sw.NonWhite(), 0);
}

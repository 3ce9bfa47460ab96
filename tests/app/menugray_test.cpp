// Menu graying of a new untitled presentation and the dispatcher's routing,
// headless, with the subsystems answering through their hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/menugray.h"
#include "app/mm.h"
#include "app/prefs.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

HWND g_frame = 0;
HWND Frame() { return g_frame; }
int OnePage(PresInst*) { return 1; }
// The hidden undo page the presentation subsystem makes; recording needs one.
struct TestPage {
  int unused;
} g_testUndoPage;
GPage* TestUndoPage(PresInst*) { return reinterpret_cast<GPage*>(&g_testUndoPage); }
int g_lastPageArg = -1;
int g_pageRuns = 0;

int DoChangePage(PresInst*, int, void**, const CmdArgs& a) {
  ++g_pageRuns;
  g_lastPageArg = static_cast<int32_t>((static_cast<uint32_t>(a.w1) << 16) | a.w2);
  return 1;
}

LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

class MenuGray : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::StartHeadless();
    ASSERT_EQ(MMInit("/tmp"), 0);
    tavres = LoadLibrary("TAVRES.DLL");
    ASSERT_NE(tavres, 0);
    ASSERT_TRUE(LoadResTable(tavres, 2, 287));
    WNDCLASS wc{};
    wc.lpfnWndProc = Plain;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "MenuGrayTest";
    RegisterClass(&wc);
    menu = LoadMenu(tavres, MAKEINTRESOURCE(1));
    ASSERT_NE(menu, 0);
    g_frame = CreateWindow("MenuGrayTest", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, 0, menu, 0, nullptr);
    ASSERT_NE(g_frame, 0);
    presWindow = CreateWindow("MenuGrayTest", "Untitled", WS_CHILD, 0, 0, 100, 100, g_frame, 0, 0, nullptr);
    SetWindowLong(presWindow, 4, reinterpret_cast<LONG_PTR>(&pres));
    pres.hwndPres = presWindow;
    CmdSeamHooks hooks{};
    hooks.frame = Frame;
    hooks.pageCount = OnePage;
    hooks.masterPageCount = OnePage;
    hooks.undoPageCreate = TestUndoPage;
    CmdSeamInstall(&hooks);
    CmdSeamRegister(1287, DoChangePage, nullptr, nullptr);
    ASSERT_TRUE(UndoInit(&pres));
    ErrClear();
  }
  void TearDown() override {
    UndoTerm(&pres);
    CmdSeamClearRegistrations();
    CmdSeamInstall(nullptr);
    DestroyWindow(g_frame);
    LoadResTableRelease(2);
    ErrClear();
  }
  bool Grayed(UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }
  void Open(int position) { MenuGrayInitPopup(&pres, GetSubMenu(menu, position)); }

  HINSTANCE tavres = 0;
  HMENU menu = 0;
  HWND presWindow = 0;
  PresInst pres;
};

TEST_F(MenuGray, GroupIdsOfThePopups) {
  const UINT groups[] = {60, 140, 220, 240, 260, 300, 5000, 500, 620, 660};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(MenuFirstCommandId(GetSubMenu(menu, i)), groups[i]) << i;
  HMENU parent = 0;
  int position = -1;
  ASSERT_TRUE(MenuGrayFindPopup(menu, 540, &parent, &position));  // Flip
  EXPECT_EQ(parent, GetSubMenu(menu, 7));
}

struct GrayCase {
  int popup;
  UINT id;
  bool grayed;
};

TEST_F(MenuGray, NewUntitledPresentation) {
  const GrayCase cases[] = {
      {0, 68, true},   {0, 73, false},  {0, 77, false},  {0, 65, false},  {1, 141, true},
      {1, 142, true},  {1, 143, true},  {1, 145, true},  {1, 146, true},  {1, 144, true},
      {1, 147, true},  {1, 161, false}, {1, 163, true},  {1, 164, false}, {1, 202, true},
      {2, 228, true},  {2, 221, false}, {2, 226, true},  {2, 225, false}, {3, 242, true},
      {3, 241, false}, {5, 301, true},  {5, 304, true},  {7, 501, true},  {7, 507, false},
      {7, 506, true},  {7, 505, true},  {8, 621, true},  {8, 645, false},
      {6, 5001, false}, {6, 5002, true}, {6, 5015, true},  // no chart selected to edit
  };
  for (int popup : {0, 1, 2, 3, 5, 6, 7, 8}) Open(popup);
  for (const GrayCase& c : cases) EXPECT_EQ(Grayed(c.id), c.grayed) << "item " << c.id;
  char text[64];
  GetMenuString(menu, 141, text, sizeof text, MF_BYCOMMAND);
  EXPECT_EQ(std::string(text), "&Undo \tAlt+BkSp");
  GetMenuString(menu, 642, text, sizeof text, MF_BYCOMMAND);
  EXPECT_EQ(std::string(text), "&Current Page...");
}

// The Tools item that shows or hides the icon bar names what it will do, from
// the bar's position (0-4 shown, 5-9 hidden) kept in the bit-field preference.
TEST_F(MenuGray, IconBarItemFollowsTheBarPosition) {
  PrefRead();
  for (int pos : {0, 4, 5, 9}) {
    SCOPED_TRACE(pos);
    PrefSetBits(PREF_ICONBAR_POS, pos);
    Open(8);
    char text[64] = {}, want[64] = {};
    GetMenuString(menu, 701, text, sizeof text, MF_BYCOMMAND);
    LoadResStringCopy(2, pos < 5 ? 246 : 247, sizeof want, want);
    EXPECT_STRNE(want, "");
    EXPECT_STREQ(text, want);
  }
  PrefResetForTest();
}

TEST_F(MenuGray, OutlinerAndSorterViews) {
  pres.viewMode = VIEWMODE_OUTLINER;
  Open(2);
  EXPECT_TRUE(Grayed(230));
  EXPECT_FALSE(Grayed(228));
  EXPECT_TRUE(Grayed(222));
  Open(8);
  char text[64];
  GetMenuString(menu, 642, text, sizeof text, MF_BYCOMMAND);
  EXPECT_EQ(std::string(text), "&Outline Text...");
  pres.viewMode = VIEWMODE_SORTER;
  Open(0);
  EXPECT_TRUE(Grayed(73));
  Open(3);
  EXPECT_TRUE(Grayed(241));  // no page selected
}

TEST_F(MenuGray, SetItemTogglesAndGraysWholePopups) {
  // Include Graphs starts checked.
  EXPECT_EQ(MenuGraySetItem(&pres, 645, MENUGRAY_KIND_CHECK, MENUGRAY_TOGGLE), 0);
  EXPECT_FALSE(GetMenuState(menu, 645, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(MenuGraySetItem(&pres, 645, MENUGRAY_KIND_CHECK, MENUGRAY_TOGGLE), 1);
  MenuGraySetItem(&pres, 540, MENUGRAY_KIND_ENABLE, 1);  // Flip is a popup
  HMENU arrange = GetSubMenu(menu, 7);
  bool found = false;
  for (int i = 0; i < GetMenuItemCount(arrange); ++i) {
    HMENU sub = GetSubMenu(arrange, i);
    if (sub && MenuFirstCommandId(sub) == 540) {
      EXPECT_TRUE(GetMenuState(arrange, i, MF_BYPOSITION) & MF_GRAYED);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(MenuGray, DispatchRoutesPagesAndReportsUnknownCommands) {
  // One page: a page-list command for page 1 (the current one is none) runs;
  // for page 2 it is beyond the list.
  EXPECT_EQ(CmdDispatch(presWindow, 2001, 0, 0), 0);
  EXPECT_EQ(g_pageRuns, 1);
  EXPECT_EQ(g_lastPageArg, 1);
  CmdDispatch(presWindow, 2002, 0, 0);
  EXPECT_EQ(g_pageRuns, 1);
  CmdDispatch(presWindow, 249, 0, 0);  // previous page: -1
  EXPECT_EQ(g_lastPageArg, -1);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);

  CmdDispatch(presWindow, 3456, 0, 0);  // a layout beyond the master pages: nothing
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
  CmdDispatch(presWindow, 1234, 0, 0);  // nobody takes it
  ASSERT_EQ(ErrCount(0, nullptr, nullptr), 1);
  EXPECT_STREQ(ErrStackView().entries[0].args[0], "1234");
  EXPECT_EQ(ErrStackView().entries[0].messageId, 9990);
  ErrClear();
  CmdDispatch(presWindow, 9000, 0, 0);  // above 8000: ignored
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
  CmdDispatch(0, 61, 0, 0);  // no presentation
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 1);
}

// Menu items and keys whose subsystem is not there yet say so through the
// error box ("Command %d not implemented."), like every other such command,
// instead of doing nothing at all.
TEST_F(MenuGray, CommandsWithoutTheirSubsystemSaySo) {
  struct Case {
    UINT command;
    const char* what;
  } cases[] = {
      {622, "User Setup"},   {264, "Choose Palette"}, {267, "Edit Palette"},
      {229, "Page Sorter"},  {230, "Text Outliner"},      {5001, "Graph New"},     {247, "F7 new page"},
      {507, "Points Mode, Shift+F6"}, {3001, "the first looksheet for the page"},
      {5002, "Edit Data & Titles"}, {5015, "Replace Defaults"}, {523, "Fall Back One"},
  };
  for (const Case& c : cases) {
    ErrClear();
    CmdDispatch(presWindow, c.command, 0, 0);
    if (ErrCount(0, nullptr, nullptr) < 1) {
      ADD_FAILURE() << c.what << " did nothing";
      continue;
    }
    EXPECT_EQ(ErrStackView().entries[0].messageId, 9990) << c.what;
    // With its own number, also where its row shares another command's handler.
    EXPECT_STREQ(ErrStackView().entries[0].args[0], std::to_string(c.command).c_str()) << c.what;
  }
  ErrClear();
}

}  // namespace

namespace {

std::vector<std::string> g_runs;
PresInst* g_presForRuns = nullptr;
int g_master = 0;
HWND g_sheetWindow = 0;
int g_chartTook = 0;

int Record(PresInst*, int mode, void** data, const CmdArgs& a, int id) {
  g_runs.push_back(std::to_string(id) + " " + std::to_string(a.w1) + "," + std::to_string(a.w2) + "," +
                   std::to_string(a.w3) + "," + std::to_string(a.w4));
  if (mode == CMD_MODE_RECORD) *data = UndoBufAlloc(g_presForRuns, 2);
  return 1;
}
template <int Id>
int RunCmd(PresInst* p, int mode, void** data, const CmdArgs& a) {
  return Record(p, mode, data, a, Id);
}
int UndoView(PresInst*, int, void*) {
  g_master = !g_master;
  return 1;
}
int MasterShown(PresInst*) { return g_master; }
HWND SheetWindow() { return g_sheetWindow; }
int ChartTakes(PresInst*, UINT) {
  ++g_chartTook;
  return 1;
}
void* Editing(PresInst* p) { return p->textEditMode ? p : nullptr; }

class Dispatch : public MenuGray {
 protected:
  void SetUp() override {
    MenuGray::SetUp();
    g_presForRuns = &pres;
    g_runs.clear();
    g_master = 0;
    g_sheetWindow = 0;
    g_chartTook = 0;
    CmdSeamHooks hooks{};
    hooks.frame = Frame;
    hooks.pageCount = OnePage;
    hooks.masterShown = MasterShown;
    hooks.dataSheet = SheetWindow;
    hooks.chartCommand = ChartTakes;
    hooks.textEditObject = Editing;
    CmdSeamInstall(&hooks);
    CmdSeamRegister(1290, RunCmd<1290>, nullptr, UndoBufFree);
    CmdSeamRegister(207, RunCmd<207>, nullptr, UndoBufFree);
    CmdSeamRegister(1300, RunCmd<1300>, nullptr, UndoBufFree);
    CmdSeamRegister(225, [](PresInst* p, int m, void** d, const CmdArgs& a) {
      g_master = 1;
      return Record(p, m, d, a, 225);
    }, UndoView, UndoBufFree);
    CmdSeamRegister(226, [](PresInst* p, int m, void** d, const CmdArgs& a) {
      g_master = 0;
      return Record(p, m, d, a, 226);
    }, UndoView, UndoBufFree);
  }
};

TEST_F(Dispatch, DeleteKeyByView) {
  CmdDispatch(presWindow, 145, 0, 0);  // page view: delete the selected objects
  pres.viewMode = VIEWMODE_SORTER;
  CmdDispatch(presWindow, 145, 0, 0);  // sorter: delete the selected pages
  pres.viewMode = VIEWMODE_PAGE;
  CheckMenuItem(menu, 507, MF_BYCOMMAND | MF_CHECKED);  // points mode
  CmdDispatch(presWindow, 145, 0, 0);
  CheckMenuItem(menu, 507, MF_BYCOMMAND | MF_UNCHECKED);
  pres.currentTool = 3;
  pres.textEditMode = 1;  // typing in a text block: not a command at all
  CmdDispatch(presWindow, 145, 0, 0);
  const std::vector<std::string> expected = {"1300 0,0,0,0", "1290 0,0,0,1", "207 0,0,0,0"};
  EXPECT_EQ(g_runs, expected);
}

TEST_F(Dispatch, ShiftF9AlternatesLooksheetsAndIsUndoable) {
  CmdDispatch(presWindow, 956, 0, 0);
  EXPECT_EQ(g_master, 1);
  CmdDispatch(presWindow, 956, 0, 0);
  EXPECT_EQ(g_master, 0);
  ASSERT_EQ(g_runs.size(), 2u);
  EXPECT_EQ(g_runs[0].substr(0, 3), "225");
  EXPECT_EQ(g_runs[1].substr(0, 3), "226");
  EXPECT_EQ(UndoPeekCommand(&pres), 226);
  CmdDispatch(presWindow, CMD_UNDO, 0, 0);
  EXPECT_EQ(g_master, 1);
  EXPECT_EQ(UndoPeekCommand(&pres), 225);
}

TEST_F(Dispatch, OpenDataSheetRefusesFileCommandsAndHandsChartCommandsOn) {
  g_sheetWindow = presWindow;  // any window stands for the open sheet
  CmdDispatch(presWindow, 65, 0, 0);  // Save: refused by the gate
  EXPECT_EQ(g_chartTook, 0);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
  CmdDispatch(presWindow, 5010, 0, 0);
  EXPECT_EQ(g_chartTook, 1);
  CmdDispatch(presWindow, 5001, 0, 0);  // Graph New: refused while the sheet is open
  EXPECT_EQ(g_chartTook, 1);
}

}  // namespace

namespace {

std::vector<void*> g_objects;
int g_chartSerial = 0;
int g_charts[20];

int TakeObject(PresInst*, int mode, void** data, const CmdArgs& a) {
  g_objects.push_back(a.object);
  if (mode == CMD_MODE_RECORD) *data = UndoBufAlloc(g_presForRuns, 2);
  return 1;
}

// A command's object reaches its handler as itself, however many commands ran
// before (no ring of tokens to wrap around), and its argument words stay the
// numbers they are.
TEST_F(Dispatch, CommandObjectsReachTheirHandlersAsThemselves) {
  CmdSeamHooks hooks = CmdSeams();
  hooks.chartGraphNew = [](PresInst*) -> void* { return &g_charts[g_chartSerial++ % 20]; };
  hooks.pageMakeName = [](PresInst*, char* name) { std::snprintf(name, 80, "Page %d", 7); };
  CmdSeamInstall(&hooks);
  g_objects.clear();
  g_chartSerial = 0;
  CmdSeamRegister(1281, TakeObject, nullptr, UndoBufFree);
  CmdSeamRegister(1323, TakeObject, nullptr, UndoBufFree);
  for (int i = 0; i < 20; ++i) CmdDispatch(presWindow, 5001, 0, 0);
  ASSERT_EQ(g_objects.size(), 40u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(g_objects[2 * i], &g_charts[i]) << i;
    EXPECT_EQ(g_objects[2 * i + 1], &g_charts[i]) << i;
  }
  std::string name;
  CmdSeamRegister(1289, [](PresInst*, int, void**, const CmdArgs& a) {
    g_runs.push_back(std::string(static_cast<const char*>(a.object)) + " after " + std::to_string(a.w4));
    return 1;
  }, nullptr, nullptr);
  g_runs.clear();
  CmdDispatch(presWindow, 247, 0, 0);  // F7: a new page after the current one
  EXPECT_EQ(g_runs, std::vector<std::string>{"Page 7 after 0"});
  // Plain words are numbers, not objects.
  g_runs.clear();
  CmdExecute(&pres, 1290, 0, 5, 0, 16);
  EXPECT_EQ(g_runs, std::vector<std::string>{"1290 0,5,0,16"});
}

}  // namespace

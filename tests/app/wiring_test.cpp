// The program started in-process with its pieces joined: the debug flags reach the
// drawing layer, presentation windows carry their record and undo state and run
// their commands through the dispatcher and the command table, start-up leaves
// the indicators and busy state ready, the caption shows the menu help line, and
// the developer menu opens the memory statistics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/mmdlg.h"
#include "app/modeind.h"
#include "app/prefs.h"
#include "app/program/join.h"
#include "app/subsys.h"
#include "app/tavapp.h"
#include "edit/palette.h"
#include "graphics/gfxdebug.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

class Wiring : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    ClearMessageBoxLog();
    ClearEvents();
    unsetenv("TAVDEBUG");
    CmdSeamClearRegistrations();
  }
  void TearDown() override {
    PresResetForTest();
    CmdSeamClearRegistrations();
    unsetenv("TAVDEBUG");
  }

  int Run(std::vector<Step> steps) {
    SetIdleScript(std::move(steps));
    std::string line;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
};

HWND DialogTitled(const std::string& caption) {
  for (const WindowInfo& w : WindowTree())
    if (w.depth == 0 && w.visible && w.title == caption && w.className != "VXWApp") return w.hwnd;
  return 0;
}

PresInst* ActivePres() {
  HWND w = Frame().activePres;
  return w ? reinterpret_cast<PresInst*>(GetWindowLong(w, 4)) : nullptr;
}

// The popup that holds Undo (141); a maximized presentation puts its system menu first.
HMENU EditPopup() {
  HMENU bar = GetMenu(App().frame);
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    HMENU popup = GetSubMenu(bar, i);
    if (popup && GetMenuState(popup, 141, MF_BYCOMMAND) != static_cast<UINT>(-1)) return popup;
  }
  return 0;
}

// Opens the Edit popup as the menu loop would: the frame passes it to the active
// presentation, which grays and renames its items.
UINT OpenEditPopup() {
  SendMessage(App().frame, WM_INITMENUPOPUP, EditPopup(), MAKELONG(1, 0));
  return GetMenuState(GetMenu(App().frame), 141, MF_BYCOMMAND);
}

std::string UndoItemText() {
  char text[100] = {};
  GetMenuString(GetMenu(App().frame), 141, text, sizeof text, MF_BYCOMMAND);
  return text;
}

// A recordable table command (drawing order, 521) served by a counting handler.
struct Counts {
  int done = 0, undone = 0, freed = 0;
  bool fail = false;
} g_counts;
int g_token;

int CountDo(PresInst*, int, void** undoData, const CmdArgs&) {
  if (g_counts.fail) return 0;
  ++g_counts.done;
  *undoData = &g_token;
  return 1;
}
int CountUndo(PresInst*, int, void* undoData) {
  if (undoData == &g_token) ++g_counts.undone;
  return 1;
}
void CountFree(PresInst*, void* undoData) {
  if (undoData == &g_token) ++g_counts.freed;
}

}  // namespace

TEST_F(Wiring, DebugFlagsReachDrawingLayerAndMemoryManager) {
  setenv("TAVDEBUG", "10", 1);
  uint32_t flags = 0, gfx = 0;
  int rc = Run({[&] {
    flags = DebugFlags();
    gfx = GfxDebugFlags();
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(flags, 0x10u);
  EXPECT_EQ(gfx, flags);
}

TEST_F(Wiring, PresentationRecordAndUndoStateLiveWithTheWindow) {
  PresInst* seen = nullptr;
  bool hadUndo = false, sameRecord = false;
  int rc = Run({[&] {
    HWND w = Frame().activePres;
    ASSERT_NE(w, 0);
    seen = ActivePres();
    ASSERT_NE(seen, nullptr);
    sameRecord = seen == PresFromWindow(w);
    hadUndo = seen->undo != nullptr && UndoStateOf(seen) == seen->undo;
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(sameRecord);
  EXPECT_TRUE(hadUndo);
}

// A command with a table entry runs through the dispatcher and CmdExecute, marks
// the presentation changed, and Undo from the Edit menu reverses it.
TEST_F(Wiring, TableCommandRunsAndUndoReversesIt) {
  g_counts = {};
  CmdSeamRegister(521, CountDo, CountUndo, CountFree);
  UINT emptyState = 0, fullState = 0;
  std::string fullText;
  int countAfterDo = 0, countAfterUndo = -1, changedAfterDo = 0, changedAfterUndo = 1;
  int rc = Run({[&] {
                  emptyState = OpenEditPopup();
                  PostMessage(App().frame, WM_COMMAND, 521, 0);
                },
                [&] {
                  PresInst* p = ActivePres();
                  ASSERT_NE(p, nullptr);
                  countAfterDo = UndoCount(p);
                  changedAfterDo = UndoIsDataChanged(p);
                  fullState = OpenEditPopup();
                  fullText = UndoItemText();
                  PostMessage(App().frame, WM_COMMAND, 141, 0);
                },
                [&] {
                  PresInst* p = ActivePres();
                  ASSERT_NE(p, nullptr);
                  countAfterUndo = UndoCount(p);
                  changedAfterUndo = UndoIsDataChanged(p);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(emptyState & MF_GRAYED);
  EXPECT_FALSE(fullState & MF_GRAYED);
  EXPECT_NE(fullText.find("&Undo "), std::string::npos) << fullText;
  EXPECT_GT(fullText.size(), std::string("&Undo \tAlt+BkSp").size()) << fullText;
  EXPECT_EQ(countAfterDo, 1);
  EXPECT_NE(changedAfterDo, 0);
  EXPECT_EQ(g_counts.done, 1);
  EXPECT_EQ(g_counts.undone, 1);
  EXPECT_EQ(g_counts.freed, 1);
  EXPECT_EQ(countAfterUndo, 0);
  EXPECT_EQ(changedAfterUndo, 0);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
}

// Eleven commands keep ten records (the oldest is freed); a failing command adds
// none; closing the presentation frees the rest.
TEST_F(Wiring, UndoRingThroughTheMenuCommands) {
  g_counts = {};
  CmdSeamRegister(521, CountDo, CountUndo, CountFree);
  int afterEleven = 0, freedAfterEleven = 0, afterFailure = 0;
  int rc = Run({[&] {
                  for (int i = 0; i < 11; ++i) PostMessage(App().frame, WM_COMMAND, 521, 0);
                },
                [&] {
                  afterEleven = UndoCount(ActivePres());
                  freedAfterEleven = g_counts.freed;
                  g_counts.fail = true;
                  PostMessage(App().frame, WM_COMMAND, 521, 0);
                },
                [&] {
                  afterFailure = UndoCount(ActivePres());
                  g_counts.fail = false;
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(g_counts.done, 11);
  EXPECT_EQ(afterEleven, 10);
  EXPECT_EQ(freedAfterEleven, 1);
  EXPECT_EQ(afterFailure, 10);
  EXPECT_EQ(g_counts.freed, 11);  // the presentation's end freed the ten left
}

TEST_F(Wiring, StartUpLeavesReadyShownAndBusyLevelZero) {
  int level = -1;
  uint16_t firstId = 0;
  bool listDuring = false;
  uint32_t busyPixel = 0, readyPixel = 0;
  int rc = Run({[&] {
    HWND frame = App().frame;
    level = BusyLevel();
    const ModeIndList* l = ModeIndListOf(frame);
    ASSERT_NE(l, nullptr);
    listDuring = true;
    firstId = l->first ? l->first->id : 0;
    // A long command shows "Wait" at once, straight on the screen.
    BusyBegin();
    const ModeIndList* now = ModeIndListOf(frame);
    busyPixel = ScreenPixel(now->painted.left + 1, now->painted.bottom - 1);
    BusyEnd();
    now = ModeIndListOf(frame);
    readyPixel = ScreenPixel(now->painted.left + 1, now->painted.bottom - 1);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(level, 0);
  EXPECT_TRUE(listDuring);
  EXPECT_EQ(firstId, MODEIND_READY);
  EXPECT_EQ(busyPixel, 0xFF0000u);
  EXPECT_EQ(readyPixel, 0x008000u);
  EXPECT_EQ(BusyLevel(), 0);
  EXPECT_EQ(ModeIndListOf(App().frame), nullptr);
}

// While a menu item is highlighted its help line stands in the frame's caption on
// white; closing the menu gives the caption back.
TEST_F(Wiring, MenuSelectShowsHelpLineInCaption) {
  uint32_t during = 0, after = 0;
  int rc = Run({[&] {
                  HWND frame = App().frame;
                  SendMessage(frame, WM_MENUSELECT, 61, MAKELONG(MF_STRING, GetSubMenu(GetMenu(frame), 0)));
                  RECT area = ModeIndCaptionArea(frame);
                  during = ScreenPixel(area.left + 1, area.top + 1);
                  SendMessage(frame, WM_MENUSELECT, 0, MAKELONG(0xFFFF, 0));
                  after = ScreenPixel(area.left + 1, area.top + 1);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(during, 0xFFFFFFu);
  EXPECT_NE(after, 0xFFFFFFu);
}

TEST_F(Wiring, DeveloperCommandOpensMemoryStatistics) {
  setenv("TAVDEBUG", "1", 1);
  int rows = -1;
  bool closed = false;
  int rc = Run({[] { PostMessage(App().frame, WM_COMMAND, 629, 0); },
                [&] {
                  HWND d = DialogTitled("Memory Manager Statistics");
                  ASSERT_NE(d, 0);
                  rows = static_cast<int>(SendDlgItemMessage(d, MM_ID_LIST, LB_GETCOUNT, 0, 0));
                  PostMessage(d, WM_COMMAND, MM_ID_EXIT, 0);
                },
                [&] { closed = DialogTitled("Memory Manager Statistics") == 0; }});
  EXPECT_EQ(rc, 0);
  EXPECT_GT(rows, 0);
  EXPECT_TRUE(closed);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
}

// The active presentation repaints its own indicators after its caption is drawn.
TEST_F(Wiring, PresentationRepaintsItsIndicatorsOnCaptionPaint) {
  uint32_t before = 0, after = 0;
  int rc = Run({[&] {
    HWND pres = Frame().activePres;
    ASSERT_NE(pres, 0);
    ModeIndEnablePaint(0);
    ModeIndPush(pres, MODEIND_SPELL, 1);  // placed, not drawn
    ModeIndEnablePaint(1);
    const ModeIndList* l = ModeIndListOf(pres);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->first, nullptr);
    RECT box = l->first->box;
    before = ScreenPixel(box.left + 1, box.bottom - 1);
    SendMessage(pres, WM_NCPAINT, 1, 0);
    after = ScreenPixel(box.left + 1, box.bottom - 1);
    ModeIndRemove(pres, MODEIND_SPELL);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_NE(before, 0x008000u);
  EXPECT_EQ(after, 0x008000u);
}

// Without the join step the frame has no presentations to make: start-up fails
// with its error box and ends with 1, and nothing is left behind.
TEST_F(Wiring, StartUpWithoutSubsystemsFailsCleanly) {
  AppSubsystemsInstall(nullptr);
  std::string text;
  int rc = Run({[&] {
    HWND box = DialogTitled("Error");
    ASSERT_NE(box, 0);
    char buffer[200] = {};
    GetDlgItemText(box, 13, buffer, sizeof buffer);
    text = buffer;
    KeyPress(VK_RETURN);
  }});
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(text, "Startup error.");
  EXPECT_EQ(App().frame, 0);
  EXPECT_EQ(ModeIndListOf(0), nullptr);
  EXPECT_EQ(BusyLevel(), 0);
}

// With the last presentation closed the frame grays the File items that need one.
TEST_F(Wiring, FileMenuWithoutPresentationGraysDocumentItems) {
  UINT save = 0, print = 0, fresh = MF_GRAYED;
  int rc = Run({[] { PostMessage(App().frame, WM_COMMAND, 64, 0); },
                [&] {
                  ASSERT_EQ(Frame().activePres, 0);
                  HMENU menu = GetMenu(App().frame);
                  SendMessage(App().frame, WM_INITMENU, menu, 0);
                  save = GetMenuState(menu, 65, MF_BYCOMMAND);
                  print = GetMenuState(menu, 69, MF_BYCOMMAND);
                  fresh = GetMenuState(menu, 61, MF_BYCOMMAND);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(save & MF_GRAYED);
  EXPECT_TRUE(print & MF_GRAYED);
  EXPECT_FALSE(fresh & MF_GRAYED);
}

// Each presentation gets its user setup from the preferences when it is made,
// and the undo setting reaches its undo switch.
TEST_F(Wiring, PresentationsTakeTheirUserSetupFromThePreferences) {
  int firstUndo = -1, secondUndo = -1, secondSetting = -1;
  bool firstHasSetup = false;
  int rc = Run({[&] {
                  PresInst* p = ActivePres();
                  ASSERT_NE(p, nullptr);
                  firstHasSetup = p->userSetup != nullptr;
                  firstUndo = UndoIsEnabled(p);
                  PrefSetBits(PREF_UNDO, 1);  // "Disable"
                  PostMessage(App().frame, WM_COMMAND, 61, 0);
                },
                [&] {
                  PresInst* p = ActivePres();
                  ASSERT_NE(p, nullptr);
                  ASSERT_NE(p->userSetup, nullptr);
                  secondSetting = p->userSetup->undo;
                  secondUndo = UndoIsEnabled(p);
                  PrefSetBits(PREF_UNDO, 0);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(firstHasSetup);
  EXPECT_EQ(firstUndo, 1);
  EXPECT_EQ(secondSetting, 1);
  EXPECT_EQ(secondUndo, 0);
}

// Every choice of the user setup reaches the presentation's drawing state:
// the position readout follows Coordinates, the big crosshair Cursor size, the
// replicate placement Replicate, and the palette's output mode Output colors.
TEST_F(Wiring, UserSetupChoicesReachThePresentation) {
  struct Seen {
    int coordinates = -1, bigCrosshair = -1, replicate = -1, output = -1;
  };
  Seen made, changed;
  auto look = [](PresInst* p, Seen& s) {
    s.coordinates = p->unitsGrid->showCoordinates;
    s.bigCrosshair = p->unitsGrid->bigCrosshair;
    s.replicate = p->unitsGrid->replicateOffset;
    s.output = PalGetOutputMode(p);
  };
  int rc = Run({[&] {
                  PrefSetBool(PREF_COORDINATES, 0);
                  PrefSetBits(PREF_CURSOR_SIZE, 0);  // "Big crosshair"
                  PrefSetBits(PREF_REPLICATE, 1);    // "Offset copy from original"
                  PrefSetBool(PREF_OUTPUT_COLORS, 1);
                  PostMessage(App().frame, WM_COMMAND, 61, 0);
                },
                [&] {
                  PresInst* p = ActivePres();
                  ASSERT_NE(p, nullptr);
                  ASSERT_NE(p->unitsGrid, nullptr);
                  look(p, made);
                  // What the dialog's OK applies.
                  UserSetupRec* r = p->userSetup;
                  ASSERT_NE(r, nullptr);
                  r->coordinates = 1;
                  r->cursorSize = 1;
                  r->replicate = 0;
                  r->outputColours = 0;
                  UserSetupApply(p, 1);
                  look(p, changed);
                  PrefSetBits(PREF_CURSOR_SIZE, 1);
                  PrefSetBits(PREF_REPLICATE, 1);
                  PrefSetBool(PREF_OUTPUT_COLORS, 0);
                  PrefSetBool(PREF_COORDINATES, 0);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(made.coordinates, 0);
  EXPECT_EQ(made.bigCrosshair, 1);
  EXPECT_EQ(made.replicate, 1);
  EXPECT_EQ(made.output, 1);
  EXPECT_EQ(changed.coordinates, 1);
  EXPECT_EQ(changed.bigCrosshair, 0);
  EXPECT_EQ(changed.replicate, 0);
  EXPECT_EQ(changed.output, 0);
}

// The help line of a menu item is the item's own: after the Window menu was
// open and closed, the Help menu's first item shows its help, not the Window
// menu's.
TEST_F(Wiring, HelpLineOfAMenuItemAfterAnotherMenu) {
  UINT helpInHelpMenu = 0;
  auto altKey = [](int key) {
    KeyDown(VK_MENU);
    KeyPress(key);
    KeyUp(VK_MENU);
  };
  int rc = Run({[&] { altKey('W'); },
                [&] {
                  KeyPress(VK_ESCAPE);
                  KeyPress(VK_ESCAPE);
                },
                [&] { altKey('H'); },
                [&] {
                  helpInHelpMenu = Frame().helpId;
                  KeyPress(VK_ESCAPE);
                  KeyPress(VK_ESCAPE);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(helpInHelpMenu, 681u);  // Help > Index
}

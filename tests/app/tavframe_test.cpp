// The frame window of the running program: its menu bar, help routing, menu help
// ids, size limit and the switch to the File-only menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/fkeys.h"
#include "app/prefs.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "app/taviconhost.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

class TavFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    ClearEvents();
    unsetenv("TAVDEBUG");
  }
  void TearDown() override {
    unsetenv("TAVDEBUG");
    PresResetForTest();
  }
  int Run(std::vector<Step> steps, const std::string& commandLine = "") {
    SetIdleScript(std::move(steps));
    std::string line = commandLine;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
};

// The WinHelp calls since the last ClearEvents, without the help file's name.
std::vector<std::string> HelpCalls() {
  std::vector<std::string> out;
  for (const Event& e : Events("winhelp")) {
    size_t end = e.text.find("\" ");
    out.push_back(end == std::string::npos ? e.text : e.text.substr(end + 2));
  }
  return out;
}

std::string ItemText(HMENU menu, UINT position) {
  char text[80] = {};
  GetMenuString(menu, position, text, sizeof text, MF_BYPOSITION);
  return text;
}

// The popup holding the item, or 0.
HMENU PopupWith(HMENU bar, UINT id) {
  for (int p = 0; p < GetMenuItemCount(bar); ++p) {
    HMENU sub = GetSubMenu(bar, p);
    if (sub == 0) continue;
    for (int i = 0; i < GetMenuItemCount(sub); ++i)
      if (GetMenuItemID(sub, i) == id) return sub;
  }
  return 0;
}

std::vector<std::string> ToolsTail(HMENU bar) {
  std::vector<std::string> out;
  HMENU tools = PopupWith(bar, CMD_USER_SETUP);
  if (tools == 0) return out;
  bool on = false;
  for (int i = 0; i < GetMenuItemCount(tools); ++i) {
    if (GetMenuItemID(tools, i) == CMD_USER_SETUP) on = true;
    if (on) out.push_back(ItemText(tools, static_cast<UINT>(i)));
  }
  return out;
}

}  // namespace

TEST_F(TavFrame, ToolsPopupHidesDeveloperItemsWithoutDebugFlags) {
  struct Case {
    const char* tavdebug;  // null: not set
    bool developer;
  } cases[] = {{nullptr, false}, {"0", false}, {"zz", false}, {"1", true}, {"0x100", true}, {" ff", true}};
  for (const Case& c : cases) {
    SetUp();
    if (c.tavdebug) setenv("TAVDEBUG", c.tavdebug, 1);
    std::vector<std::string> tail;
    Run({[&] { tail = ToolsTail(GetMenu(App().frame)); }});
    const char* name = c.tavdebug ? c.tavdebug : "(unset)";
    ASSERT_FALSE(tail.empty()) << name;
    EXPECT_EQ(tail.front(), "&User Setup...") << name;
    EXPECT_EQ(tail.back(), "Version 0.19") << name;
    if (c.developer) EXPECT_GT(tail.size(), 2u) << name;
    else EXPECT_EQ(tail.size(), 2u) << name;
  }
}

TEST_F(TavFrame, LastPresentationClosedLeavesFileMenuOnly) {
  int closed = -1, reopened = -1;
  std::string firstPopup;
  Run({[] { PostMessage(App().frame, WM_COMMAND, 64, 0); },
       [&] {
         closed = GetMenuItemCount(GetMenu(App().frame));
         firstPopup = ItemText(GetMenu(App().frame), 0);
         PostMessage(App().frame, WM_COMMAND, 61, 0);  // New, with no presentation open
       },
       [&] { reopened = GetMenuItemCount(GetMenu(App().frame)); }});
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(firstPopup, "&File");
  EXPECT_GT(reopened, 5);
}

TEST_F(TavFrame, FrameIsNeverSmallerThan150) {
  MINMAXINFO mmi{};
  Run({[&] { SendMessage(App().frame, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi)); }});
  EXPECT_EQ(mmi.ptMinTrackSize.x, 150);
  EXPECT_EQ(mmi.ptMinTrackSize.y, 150);
}

TEST_F(TavFrame, HelpCommandsCallWinHelp) {
  struct Case {
    UINT command;
    LPARAM request;  // for 1332
    const char* call;
  } cases[] = {
      {681, 0, "HELP_INDEX 0"},
      {682, 0, "HELP_CONTEXT 40"},
      {683, 0, "HELP_CONTEXT 41"},
      {685, 0, "HELP_CONTEXT 0"},
      {688, 0, "HELP_CONTEXT 0"},
      {689, 0, nullptr},
      {WM_TAV_HELP, MAKELONG(323, 1), "HELP_CONTEXT 65856"},   // Face items: the Face topic {320, 1}
      {WM_TAV_HELP, MAKELONG(9001, 1), "HELP_INDEX 0"},        // above 8000: no topic
      {WM_TAV_HELP, MAKELONG(0, 0), "HELP_INDEX 0"},           // the presentation has no context
      {WM_TAV_HELP, MAKELONG(9362, 3), "HELP_CONTEXT 205970"},  // an error message's topic
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<std::string> calls;
    Run({[&] {
      ClearEvents();
      if (c.command == WM_TAV_HELP) SendMessage(App().frame, WM_TAV_HELP, 0, c.request);
      else SendMessage(App().frame, WM_COMMAND, c.command, 0);
      calls = HelpCalls();
    }});
    if (c.call == nullptr) EXPECT_TRUE(calls.empty()) << c.command;
    else EXPECT_EQ(calls, std::vector<std::string>{c.call}) << c.command << " " << c.request;
  }
}

TEST_F(TavFrame, HelpContextForCommandRanges) {
  struct Case {
    UINT id;
    uint16_t context;
  } cases[] = {{320, 320}, {321, 320}, {418, 320}, {419, 419}, {420, 420}, {430, 420}, {431, 551},
               {440, 440}, {446, 440}, {447, 447}, {8000, 8000}, {8001, 0}, {65, 65}};
  for (const Case& c : cases) EXPECT_EQ(HelpContextForCommand(c.id), c.context) << c.id;
}

TEST_F(TavFrame, MenuSelectKeepsTheHelpId) {
  struct Result {
    UINT help, last;
  };
  std::vector<Result> got;
  Run({[&] {
    HWND f = App().frame;
    // A restored presentation: the bar holds no system menu and the title is the frame's own.
    SendMessage(App().mdiClient, WM_MDIRESTORE, Frame().activePres, 0);
    HMENU bar = GetMenu(f);
    HMENU file = GetSubMenu(bar, 0);
    auto select = [&](WPARAM item, UINT flags, HMENU menu) {
      SendMessage(f, WM_MENUSELECT, item, MAKELONG(flags, menu));
      got.push_back({Frame().helpId, Frame().lastItemId});
    };
    select(static_cast<WPARAM>(file), MF_POPUP | MF_HILITE, bar);  // the File popup: group 60
    select(661, MF_HILITE, bar);                                    // Tile
    select(MDI_FIRST_CHILD, MF_HILITE, bar);                        // a window-list entry
    select(62, MF_HILITE, file);
    select(0, MF_HILITE, file);                                     // item 0: the last item's id
    SetWindowText(f, "changed");
    select(0, 0xFFFF, 0);                                           // menu closed
    char title[80];
    GetWindowText(f, title, sizeof title);
    EXPECT_STREQ(title, "Vexamo Graphics");
  }});
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].help, 60u);
  EXPECT_EQ(got[1].help, 661u);
  EXPECT_EQ(got[2].help, 665u);
  EXPECT_EQ(got[2].last, 0u);
  EXPECT_EQ(got[3].help, 62u);
  EXPECT_EQ(got[4].help, 62u);
  EXPECT_EQ(got[5].help, 0u);
}

TEST_F(TavFrame, F1InAMenuOpensTheItemsTopic) {
  std::vector<std::string> calls;
  Run({[] {
         KeyDown(VK_MENU);
         KeyPress('F');  // Alt+F: the File menu, its first item highlighted
         KeyUp(VK_MENU);
       },
       [] { KeyPress(VK_DOWN); },  // the second item, Open (62)
       [] {
         ClearEvents();
         KeyDown(VK_F1);
       },
       [&] {
         KeyUp(VK_F1);
         calls = HelpCalls();
       }});
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "HELP_CONTEXT " + std::to_string(MAKELONG(62, 1)));
}

TEST_F(TavFrame, F1InADialogOpensItsTopic) {
  std::vector<std::string> calls;
  Run({[] { PostMessage(App().frame, WM_COMMAND, 684, 0); },  // About
       [] {
         ClearEvents();
         KeyDown(VK_F1);
       },
       [&] {
         KeyUp(VK_F1);
         calls = HelpCalls();
         KeyPress(VK_RETURN);
       },
       [] {}});
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "HELP_CONTEXT " + std::to_string(MAKELONG(574, 2)));
}

TEST_F(TavFrame, ClientSitsBelowTheControlLineStrip) {
  WindowInfo frame, client;
  int side = -1, thickness = -1;
  Run({[&] {
    for (const WindowInfo& w : WindowTree()) {
      if (w.hwnd == App().frame) frame = w;
      if (w.hwnd == App().mdiClient) client = w;
    }
    side = IconHostSide(&thickness);
  }});
  ASSERT_NE(client.hwnd, 0);
  EXPECT_EQ(side, 5);  // no icon-bar library: no bar
  EXPECT_EQ(thickness, 0);
  EXPECT_EQ(client.id, MDI_CLIENT_ID);
  int caption = GetSystemMetrics(SM_CYCAPTION);
  EXPECT_EQ(client.window.top, frame.client.top + caption - 1);
  EXPECT_EQ(client.window.bottom, frame.client.bottom);
  EXPECT_EQ(client.window.left, frame.client.left);
  EXPECT_EQ(client.window.right, frame.client.right);
}

// Ending the session goes through the same question as Exit, so modified
// presentations get their chance to be saved.
TEST_F(TavFrame, EndSessionAsksThePresentations) {
  LRESULT answer = 0;
  size_t before = 0, after = 0;
  Run({[&] {
    auto count = [] {
      size_t n = 0;
      for (const WindowInfo& w : WindowTree()) n += w.className == "VXWMdiPres";
      return n;
    };
    before = count();
    answer = SendMessage(App().frame, WM_QUERYENDSESSION, 0, 0);
    after = count();
  }});
  EXPECT_EQ(before, 1u);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(after, 0u);
}

TEST_F(TavFrame, PaletteChangeReachesOtherPresentations) {
  std::vector<HWND> told;
  HWND first = 0, second = 0;
  Run({[] { PostMessage(App().frame, WM_COMMAND, 61, 0); },
       [&] {
         first = PresFirstWindow(App().mdiClient);
         second = PresNextWindow(first);
         ASSERT_NE(second, 0);
         SendMessage(App().frame, WM_PALETTECHANGED, second, 0);
         EnableMessageLog(true);
         SendMessage(App().frame, WM_PALETTEISCHANGING, 0, 0);
         for (const LoggedMessage& m : MessageLog(0, WM_PALETTECHANGED, WM_PALETTECHANGED))
           if (m.kind == LoggedMessage::Sent && m.hwnd != App().frame) told.push_back(m.hwnd);
       }});
  EXPECT_EQ(told, std::vector<HWND>{first});
}

// Alt+F4 closes the program from every state of its frame; when the frame is
// minimized, no window holds the focus and the key goes to the frame itself.
TEST_F(TavFrame, AltF4ClosesTheProgramInEveryFrameState) {
  for (int show : {SW_SHOWNORMAL, SW_MINIMIZE, SW_MAXIMIZE}) {
    SetUp();
    bool stillRunning = false;
    Run({[show] { ShowWindow(App().frame, show); },
         [] {
           KeyDown(VK_MENU);
           KeyPress(VK_F4);
           KeyUp(VK_MENU);
         },
         [&] { stillRunning = true; }});
    EXPECT_FALSE(stillRunning) << "show " << show;
  }
}

// Ticking "Function key panel" in User Setup brings the bar up at once, below
// the presentations, and clearing it takes the bar away again.
TEST_F(TavFrame, UserSetupShowsAndHidesTheFunctionKeyBar) {
  auto toggleInUserSetup = [] {
    PostMessage(App().frame, WM_COMMAND, CMD_USER_SETUP, 0);
    ScheduleAfterEmptyPolls(1, [] {
      HWND box = GetDlgItem(GetActiveWindow(), 8);
      ASSERT_NE(box, 0);
      POINT p = ClientPoint(box, 4, 4);
      Click(p.x, p.y);
      KeyPress(VK_RETURN);
    });
  };
  HWND shown = 0, hidden = 0;
  int clientBottom = 0, barTop = 0;
  Run({toggleInUserSetup,
       [&] {
         shown = FKeyWindow();
         RECT bar, client;
         GetWindowRect(shown, &bar);
         GetWindowRect(App().mdiClient, &client);
         clientBottom = client.bottom;
         barTop = bar.top;
       },
       toggleInUserSetup, [&] { hidden = FKeyWindow(); }});
  PrefSetBool(PREF_FKEY_BAR, 0);
  EXPECT_NE(shown, 0);
  EXPECT_LE(clientBottom, barTop);
  EXPECT_EQ(hidden, 0);
}

// A presentation opened after the last one closed is drawn whole, as the first
// one was: its view, tools and scroll bars, not the frame's empty background,
// and the caption shows its mode indicator again.
TEST_F(TavFrame, APresentationOpenedAfterTheLastClosedIsPainted) {
  std::vector<uint32_t> first, again;
  auto sample = [](std::vector<uint32_t>& out) {
    RECT client;
    GetWindowRect(App().mdiClient, &client);
    for (int y = client.top + 2; y < client.bottom; y += 37)
      for (int x = client.left + 2; x < client.right; x += 41) out.push_back(ScreenPixel(x, y));
    // The caption's right end, where the mode indicator sits.
    POINT caption{0, 0};
    ClientToScreen(App().frame, &caption);
    for (int x = client.right - 60; x < client.right; x += 3) out.push_back(ScreenPixel(x, caption.y - 28));
  };
  Run({[&] { sample(first); }, [] { PostMessage(App().frame, WM_COMMAND, 64, 0); },
       [] { PostMessage(App().frame, WM_COMMAND, 61, 0); }, [&] { sample(again); }});
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(again, first);
}

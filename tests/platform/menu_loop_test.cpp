// The menu loop driven as a user would: Alt, F10, arrows, Enter, Escape,
// mnemonics and the mouse on a window's menu bar and its system menu, popup
// menus tracked with TrackPopupMenu, and what the owner hears meanwhile.
#include <algorithm>
#include <vector>

#include "menu/menu_internal.h"
#include "user/nonclient.h"
#include "user_fixture.h"
#include "win/menu.h"

namespace {

using usertest::Rec;
using usertest::Seen;
using usertest::UserTest;
namespace test = plat::test;

constexpr UINT kNoteMsgs[] = {WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_COMMAND, WM_SYSCOMMAND, WM_MENUCHAR};

class MenuLoop : public UserTest {
protected:
  // Bar: File (New 101, Open 102, separator, Exit 103), Edit (Undo 201 grayed, Cut 202), Help 301 (plain item).
  void SetUp() override {
    UserTest::SetUp();
    bar = CreateMenu();
    file = CreatePopupMenu();
    edit = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 101, "&New");
    AppendMenu(file, MF_STRING, 102, "&Open...\tCtrl+O");
    AppendMenu(file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(file, MF_STRING, 103, "E&xit");
    AppendMenu(edit, MF_STRING | MF_GRAYED, 201, "&Undo");
    AppendMenu(edit, MF_STRING, 202, "Cu&t");
    AppendMenu(bar, MF_POPUP, file, "&File");
    AppendMenu(bar, MF_POPUP, edit, "&Edit");
    AppendMenu(bar, MF_STRING, 301, "&Help");
    wnd = Top(40, 30, 400, 250);
    ASSERT_TRUE(SetMenu(wnd, bar));
    test::PumpUntilIdle();
    Rec().seen.clear();
  }

  // Menu notifications and commands of the window, in order.
  std::vector<Seen> Notes() const {
    std::vector<Seen> out;
    for (const Seen& s : Rec().seen)
      if (s.hwnd == wnd && std::find(std::begin(kNoteMsgs), std::end(kNoteMsgs), s.msg) != std::end(kNoteMsgs) &&
          !(s.msg == WM_SYSCOMMAND && ((s.wp & 0xFFF0) == SC_KEYMENU || (s.wp & 0xFFF0) == SC_MOUSEMENU)))
        out.push_back(s);  // the requests that start the menu are not what it tells
    return out;
  }
  std::vector<UINT> Commands(UINT msg = WM_COMMAND) const {
    std::vector<UINT> ids;
    for (const Seen& s : Notes())
      if (s.msg == msg)
        ids.push_back(static_cast<UINT>(s.wp));
    return ids;
  }
  static int PopupWindows() {
    int n = 0;
    for (const auto& w : test::WindowTree())
      if (w.className == "#32768")
        ++n;
    return n;
  }
  static void Keys(std::initializer_list<int> vks) {
    for (int vk : vks)
      test::KeyPress(vk);
  }
  // Screen point in the middle of a bar item.
  POINT BarItem(int index) const {
    RECT win;
    GetWindowRect(wnd, &win);
    RECT bar = plat::user::LayoutOf(wnd).menuBar;
    const RECT& rc = plat::menu::M(this->bar)->items[static_cast<size_t>(index)].rc;
    return POINT{static_cast<int16_t>(win.left + bar.left + (rc.left + rc.right) / 2),
                 static_cast<int16_t>(win.top + bar.top + (rc.top + rc.bottom) / 2)};
  }
  // Screen point in the middle of an item of the open popup showing menu.
  static POINT PopupItem(HMENU menu, int index) {
    for (const auto& w : test::WindowTree()) {
      if (w.className != "#32768" || !w.visible)
        continue;
      const auto& items = plat::menu::M(menu)->items;
      const RECT& rc = items[static_cast<size_t>(index)].rc;
      if (rc.bottom <= rc.top)
        continue;
      return POINT{static_cast<int16_t>(w.client.left + (rc.left + rc.right) / 2),
                   static_cast<int16_t>(w.client.top + (rc.top + rc.bottom) / 2)};
    }
    ADD_FAILURE() << "no popup is open";
    return POINT{0, 0};
  }

  HMENU bar = 0, file = 0, edit = 0;
  HWND wnd = 0;
};

TEST_F(MenuLoop, AltArrowsAndEnterChooseAnItem) {
  Keys({VK_MENU, VK_DOWN, VK_DOWN, VK_RETURN});
  test::PumpUntilIdle();
  std::vector<Seen> n = Notes();
  ASSERT_GE(n.size(), 6u);
  EXPECT_EQ(n[0].msg, static_cast<UINT>(WM_INITMENU));
  EXPECT_EQ(n[0].wp, bar);
  // Alt highlights File on the bar.
  EXPECT_EQ(n[1].msg, static_cast<UINT>(WM_MENUSELECT));
  EXPECT_EQ(n[1].wp, file);
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(n[1].lp)), bar);
  EXPECT_TRUE(LOWORD(static_cast<uintptr_t>(n[1].lp)) & MF_POPUP);
  // Down opens it: position 0 of the bar, not the system menu.
  EXPECT_EQ(n[2].msg, static_cast<UINT>(WM_INITMENUPOPUP));
  EXPECT_EQ(n[2].wp, file);
  EXPECT_EQ(n[2].lp, MAKELONG(0, 0));
  EXPECT_EQ(n[3].msg, static_cast<UINT>(WM_MENUSELECT));
  EXPECT_EQ(n[3].wp, 101u);
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(n[3].lp)), file);
  EXPECT_EQ(n[4].wp, 102u);
  // The close notice, then the command posted after the menu closed.
  const Seen& close = n[n.size() - 2];
  EXPECT_EQ(close.msg, static_cast<UINT>(WM_MENUSELECT));
  EXPECT_EQ(close.wp, 0u);
  EXPECT_EQ(close.lp, MAKELONG(0xFFFF, 0));
  EXPECT_EQ(n.back().msg, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(n.back().wp, 102u);
  EXPECT_EQ(n.back().lp, 0);
  EXPECT_EQ(PopupWindows(), 0);
  EXPECT_EQ(GetCapture(), 0);
}

// The key that ends the menu is the menu's own: Enter choosing an item and the
// Escape that closes the bar leave no character for the window with the focus
// (an edited text would take the Enter as a new line over its selection).
TEST_F(MenuLoop, TheKeyThatEndsTheMenuTypesNothing) {
  SetFocus(wnd);
  struct Case {
    std::vector<int> keys;
    bool chooses;
  };
  for (const Case& c : {Case{{VK_MENU, VK_DOWN, VK_RETURN}, true}, Case{{VK_MENU, VK_RIGHT, VK_RIGHT, VK_RETURN}, true},
                        Case{{VK_MENU, VK_ESCAPE}, false}, Case{{VK_MENU, VK_DOWN, VK_ESCAPE, VK_ESCAPE}, false}}) {
    Rec().seen.clear();
    for (int vk : c.keys)
      test::KeyPress(vk);
    test::PumpUntilIdle();
    EXPECT_EQ(Commands().empty(), !c.chooses);
    EXPECT_TRUE(usertest::MessagesOf(0, {WM_CHAR, WM_SYSCHAR}).empty()) << "after " << c.keys.size() << " keys";
    EXPECT_EQ(PopupWindows(), 0);
  }
  // Typing after the menu closed still reaches the window.
  Rec().seen.clear();
  test::KeyPress(VK_RETURN);
  test::PumpUntilIdle();
  EXPECT_EQ(usertest::MessagesOf(wnd, {WM_CHAR}).size(), 1u);
}

TEST_F(MenuLoop, F10RightAndWrapAroundTheBar) {
  // F10 selects File; Left goes to the system box, then wraps to Help, a
  // plain item that Enter chooses.
  Keys({VK_F10, VK_LEFT, VK_LEFT, VK_RETURN});
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{301});
  // With a popup open, Right moves to the next title and opens it; Up wraps
  // past the separator to the last item.
  Rec().seen.clear();
  Keys({VK_MENU, VK_DOWN, VK_UP, VK_RETURN});
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{103});
  Rec().seen.clear();
  Keys({VK_MENU, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN});
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{202});
  std::vector<UINT> popups;
  for (const Seen& s : Notes())
    if (s.msg == WM_INITMENUPOPUP)
      popups.push_back(static_cast<UINT>(s.wp));
  EXPECT_EQ(popups, (std::vector<UINT>{file, edit}));
}

TEST_F(MenuLoop, MnemonicsOpenAndChoose) {
  // Alt+F opens File with its first item selected; "x" chooses Exit.
  test::KeyDown(VK_MENU);
  test::KeyPress('F');
  test::KeyUp(VK_MENU);
  test::TypeText("x");
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{103});
  // Alt+H chooses the plain bar item at once; no popup opens.
  Rec().seen.clear();
  test::KeyDown(VK_MENU);
  test::KeyPress('H');
  test::KeyUp(VK_MENU);
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{301});
  for (const Seen& s : Notes())
    EXPECT_NE(s.msg, static_cast<UINT>(WM_INITMENUPOPUP));
}

TEST_F(MenuLoop, UnknownMnemonicAsksTheOwner) {
  // The owner answers WM_MENUCHAR by choosing item 1 of the popup.
  Rec().on[WM_MENUCHAR] = [](HWND, UINT, WPARAM wp, LPARAM lp) -> LRESULT {
    return wp == 'q' && (LOWORD(static_cast<uintptr_t>(lp)) & MF_POPUP) ? MAKELONG(1, MNC_EXECUTE) : 0;
  };
  Keys({VK_MENU, VK_DOWN});
  test::TypeText("q");
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{102});
  std::vector<Seen> n = Notes();
  auto it = std::find_if(n.begin(), n.end(), [](const Seen& s) { return s.msg == WM_MENUCHAR; });
  ASSERT_NE(it, n.end());
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(it->lp)), file);
  // MNC_CLOSE closes the menu without a command.
  Rec().seen.clear();
  Rec().on[WM_MENUCHAR] = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return MAKELONG(0, MNC_CLOSE); };
  Keys({VK_MENU});
  test::TypeText("z");
  test::PumpUntilIdle();
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Notes().back().lp, MAKELONG(0xFFFF, 0));
}

TEST_F(MenuLoop, EscapeClosesAPopupThenTheMenu) {
  int idle = 0;
  test::SetIdleScript({[&] {
                         ++idle;
                         // Popup closed by the first Escape, the bar still selected.
                         EXPECT_EQ(PopupWindows(), 0);
                         EXPECT_TRUE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE);
                         test::KeyPress(VK_ESCAPE);
                       },
                       [&] { ++idle; }});
  Keys({VK_MENU, VK_DOWN, VK_ESCAPE});
  test::PumpUntilIdle();
  EXPECT_EQ(idle, 1);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Notes().back().msg, static_cast<UINT>(WM_MENUSELECT));
  EXPECT_EQ(Notes().back().lp, MAKELONG(0xFFFF, 0));
  EXPECT_FALSE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE);
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(MenuLoop, AltAgainClosesAndDoesNotReopen) {
  Keys({VK_MENU, VK_MENU});
  test::PumpUntilIdle();
  int inits = 0;
  for (const Seen& s : Notes())
    inits += s.msg == WM_INITMENU;
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(Notes().back().lp, MAKELONG(0xFFFF, 0));
  EXPECT_FALSE(test::QuitReceived());  // closed by the key, not by running out of input
}

// Alt+F4 closes the window from an open menu as it does outside one: the menu
// closes first, with no command chosen, from the bar, a popup or the system menu.
TEST_F(MenuLoop, AltF4InAnOpenMenuClosesTheWindow) {
  struct Case {
    const char* name;
    std::vector<int> open;  // keys that open the menu
  } cases[] = {{"bar", {VK_MENU}}, {"popup", {VK_MENU, VK_DOWN}}, {"system menu", {}}};
  for (const Case& c : cases) {
    SetUp();
    if (c.open.empty())
      PostMessage(wnd, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    for (int vk : c.open)
      test::KeyPress(vk);
    test::KeyDown(VK_MENU);
    test::KeyPress(VK_F4);
    test::KeyUp(VK_MENU);
    test::PumpUntilIdle();
    EXPECT_FALSE(IsWindow(wnd)) << c.name;
    int inits = 0;
    for (const Seen& s : Notes())
      inits += s.msg == WM_INITMENU;
    EXPECT_EQ(inits, 1) << c.name;
    EXPECT_TRUE(Commands().empty()) << c.name;
    for (const auto& w : test::WindowTree())
      EXPECT_FALSE(w.className == "#32768" && w.visible) << c.name;
  }
}

TEST_F(MenuLoop, GrayedItemsAreNotChosenUntilTheOwnerEnablesThem) {
  // Undo is grayed: Enter, its mnemonic and a click do nothing.
  Keys({VK_MENU, VK_RIGHT, VK_DOWN, VK_RETURN});
  test::TypeText("u");
  Keys({VK_ESCAPE, VK_ESCAPE});
  test::PumpUntilIdle();
  EXPECT_TRUE(Commands().empty());
  // Enabled by the owner each time the popup opens (its menu graying), it is chosen.
  Rec().seen.clear();
  Rec().on[WM_INITMENUPOPUP] = [this](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
    if (wp == edit)
      EnableMenuItem(edit, 201, MF_BYCOMMAND | MF_ENABLED);
    return 0;
  };
  Keys({VK_MENU, VK_RIGHT, VK_DOWN, VK_RETURN});
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{201});
}

TEST_F(MenuLoop, MouseOpensTheBarAndChoosesAnItem) {
  POINT f = BarItem(0);
  test::Click(f.x, f.y);
  test::SetIdleScript({[&] {
    // The popup stays open after the click; the next click chooses Open.
    ASSERT_EQ(PopupWindows(), 1);
    POINT o = PopupItem(file, 1);
    test::Click(o.x, o.y);
  }});
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{102});
  // Once open, moving the mouse over another title opens its popup instead.
  Rec().seen.clear();
  test::SetIdleScript({});
  test::Click(f.x, f.y);
  POINT e = BarItem(1);
  test::SetIdleScript({[&] { test::MouseMove(e.x, e.y); },
                       [&] {
                         POINT cut = PopupItem(edit, 1);
                         test::Click(cut.x, cut.y);
                       }});
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{202});
  // Dragging from the title onto an item and releasing there chooses it too.
  Rec().seen.clear();
  test::SetIdleScript({});
  test::MouseDown(test::Button::Left, f.x, f.y);
  test::SetIdleScript({[&] {
    POINT x = PopupItem(file, 3);
    test::MouseMove(x.x, x.y);
    test::MouseUp(test::Button::Left, x.x, x.y);
  }});
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{103});
  for (const Seen& s : Notes())
    if (s.msg == WM_MENUSELECT && s.wp == 103u)
      EXPECT_TRUE(LOWORD(static_cast<uintptr_t>(s.lp)) & MF_MOUSESELECT);
}

TEST_F(MenuLoop, ClickingOutsideClosesWithoutACommand) {
  POINT f = BarItem(0);
  test::Click(f.x, f.y);
  test::SetIdleScript({[&] { test::Click(600, 460); }});
  test::PumpUntilIdle();
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(PopupWindows(), 0);
  EXPECT_EQ(Notes().back().lp, MAKELONG(0xFFFF, 0));
}

LRESULT g_filterCodes = 0;
int g_filtered = 0;
HHOOK g_filter = 0;
LRESULT EatUpArrow(int code, WPARAM wp, LPARAM lp) {
  auto* m = reinterpret_cast<MSG*>(lp);
  if (code >= 0) {
    ++g_filtered;
    g_filterCodes |= 1 << code;
    if (m->message == WM_KEYDOWN && m->wParam == VK_UP)
      return TRUE;
  }
  return CallNextHookEx(g_filter, code, wp, lp);
}

TEST_F(MenuLoop, MessageFilterHookSeesEveryMessageAndMayEatOne) {
  g_filterCodes = 0;
  g_filtered = 0;
  g_filter = SetWindowsHookEx(WH_MSGFILTER, EatUpArrow, 0, 0);
  ASSERT_NE(g_filter, 0);
  // Without the hook Up would wrap to Exit; eaten, New stays selected.
  Keys({VK_MENU, VK_DOWN, VK_UP, VK_RETURN});
  test::PumpUntilIdle();
  UnhookWindowsHookEx(g_filter);
  EXPECT_EQ(Commands(), std::vector<UINT>{101});
  EXPECT_EQ(g_filterCodes, 1 << MSGF_MENU);
  EXPECT_GE(g_filtered, 5);  // key down and up of Down and Up, Enter's key down
}

TEST_F(MenuLoop, EnterIdleLetsTheOwnerCloseTheMenu) {
  // As a frame does for F1: it posts Escape to itself whenever the menu waits.
  std::vector<LPARAM> idleWindows;
  Rec().on[WM_ENTERIDLE] = [&](HWND h, UINT, WPARAM wp, LPARAM lp) -> LRESULT {
    EXPECT_EQ(wp, static_cast<WPARAM>(MSGF_MENU));
    idleWindows.push_back(lp);
    PostMessage(h, WM_KEYDOWN, VK_ESCAPE, 1);
    return 0;
  };
  Keys({VK_MENU, VK_DOWN});
  test::PumpUntilIdle();
  ASSERT_EQ(idleWindows.size(), 2u);
  EXPECT_NE(idleWindows[0], static_cast<LPARAM>(wnd));  // the popup's window
  EXPECT_EQ(idleWindows[1], static_cast<LPARAM>(wnd));  // only the bar left
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(PopupWindows(), 0);
}

TEST_F(MenuLoop, CascadedPopupsOpenRightAndCloseLeft) {
  HMENU more = CreatePopupMenu();
  AppendMenu(more, MF_STRING, 111, "&Deep");
  AppendMenu(file, MF_POPUP, more, "&More");
  test::SetIdleScript({[&] {
    EXPECT_EQ(PopupWindows(), 1);  // Left closed the cascade, File stays
    Keys({VK_RIGHT, VK_RETURN});
  }});
  Keys({VK_MENU, VK_DOWN, VK_END, VK_RIGHT, VK_LEFT});
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{111});
  std::vector<LPARAM> positions;
  for (const Seen& s : Notes())
    if (s.msg == WM_INITMENUPOPUP && s.wp == more)
      positions.push_back(s.lp);
  EXPECT_EQ(positions, (std::vector<LPARAM>{MAKELONG(4, 0), MAKELONG(4, 0)}));
}

TEST_F(MenuLoop, SystemMenuByAltSpace) {
  HMENU sys = GetSystemMenu(wnd, FALSE);
  test::KeyDown(VK_MENU);
  test::KeyPress(VK_SPACE);
  test::KeyUp(VK_MENU);
  test::TypeText("n");  // Minimize
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(WM_SYSCOMMAND), std::vector<UINT>{SC_MINIMIZE});
  bool sysPopup = false;
  for (const Seen& s : Notes())
    if (s.msg == WM_INITMENUPOPUP && s.wp == sys)
      sysPopup = HIWORD(static_cast<uintptr_t>(s.lp)) == 1;
  EXPECT_TRUE(sysPopup);
  EXPECT_TRUE(IsIconic(wnd));
  // The layer grayed the standard items by the window's state when it opened:
  // Restore for a normal window, not Minimize.
  EXPECT_EQ(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(sys, SC_MINIMIZE, MF_BYCOMMAND), static_cast<UINT>(MF_ENABLED));
}

// An icon at the bottom of the screen opens its system menu above it, so the
// menu does not cover the icon it belongs to.
TEST_F(MenuLoop, AnIconsSystemMenuOpensAboveItWhenBelowHasNoRoom) {
  ShowWindow(wnd, SW_MINIMIZE);
  test::PumpUntilIdle();
  RECT icon;
  GetWindowRect(wnd, &icon);
  ASSERT_GT(icon.bottom + 100, GetSystemMetrics(SM_CYSCREEN));  // no room for the menu below
  RECT menu{};
  test::SetIdleScript({[&] {
    for (const auto& w : test::WindowTree())
      if (w.className == "#32768" && w.visible)
        menu = w.window;
    test::KeyPress(VK_ESCAPE);
  }});
  PostMessage(wnd, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  test::PumpUntilIdle();
  EXPECT_GT(menu.bottom, menu.top);
  EXPECT_LE(menu.bottom, icon.top);
  EXPECT_EQ(menu.left, icon.left);
}

TEST_F(MenuLoop, ClickOnTheSystemBoxOpensTheSystemMenu) {
  RECT win;
  GetWindowRect(wnd, &win);
  RECT box = plat::user::LayoutOf(wnd).sysBox;
  HMENU sys = GetSystemMenu(wnd, FALSE);
  test::Click(win.left + (box.left + box.right) / 2, win.top + (box.top + box.bottom) / 2);
  test::SetIdleScript({[&] {
    ASSERT_EQ(PopupWindows(), 1);
    POINT close = PopupItem(sys, 6);
    test::Click(close.x, close.y);
  }});
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(WM_SYSCOMMAND), std::vector<UINT>{SC_CLOSE});
  EXPECT_FALSE(IsWindow(wnd));  // the default answer to SC_CLOSE
  EXPECT_FALSE(IsMenu(sys));    // gone with its window
}

TEST_F(MenuLoop, HelpItemsSitRightAndColumnsBreak) {
  HMENU helped = CreateMenu();
  AppendMenu(helped, MF_STRING, 1, "&One");
  AppendMenu(helped, MF_STRING | MF_HELP, 2, "&Help");
  ASSERT_TRUE(SetMenu(wnd, helped));
  DrawMenuBar(wnd);
  RECT barRc = plat::user::LayoutOf(wnd).menuBar;
  const auto& bi = plat::menu::M(helped)->items;
  EXPECT_EQ(bi[0].rc.left, 0);
  EXPECT_EQ(bi[1].rc.right, barRc.right - barRc.left);
  // Seventeen items a column, a divided column for the rest.
  HMENU pages = CreatePopupMenu();
  for (int i = 0; i < 20; ++i)
    AppendMenu(pages, MF_STRING | (i == 17 ? MF_MENUBARBREAK : 0), 600 + i, "Page");
  plat::menu::Menu& pm = *plat::menu::M(pages);
  SIZE sz = plat::menu::LayoutPopup(wnd, pages, pm);
  EXPECT_EQ(pm.items[17].rc.top, 0);
  EXPECT_GT(pm.items[17].rc.left, pm.items[16].rc.right - 1);
  EXPECT_EQ(pm.items[16].rc.left, 0);
  EXPECT_EQ(sz.cy, pm.items[16].rc.bottom);
  EXPECT_EQ(sz.cx, pm.items[19].rc.right);
}

TEST_F(MenuLoop, GrayedCloseInTheSystemMenuIsNotChosen) {
  EnableMenuItem(GetSystemMenu(wnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  test::KeyDown(VK_MENU);
  test::KeyPress(VK_SPACE);
  test::KeyUp(VK_MENU);
  test::TypeText("c");
  Keys({VK_ESCAPE, VK_ESCAPE});
  test::PumpUntilIdle();
  EXPECT_TRUE(IsWindow(wnd));
  EXPECT_TRUE(Commands(WM_SYSCOMMAND).empty());
}

TEST_F(MenuLoop, TheOpenTitleIsDrawnHighlighted) {
  // A pixel inside the title's rectangle, left of its text.
  RECT win;
  GetWindowRect(wnd, &win);
  RECT barRc = plat::user::LayoutOf(wnd).menuBar;
  const RECT& rc = plat::menu::M(bar)->items[0].rc;
  POINT f{static_cast<int16_t>(win.left + barRc.left + rc.left + 2),
          static_cast<int16_t>(win.top + barRc.top + (rc.top + rc.bottom) / 2)};
  uint32_t before = test::ScreenPixel(f.x, f.y);
  uint32_t during = 0;
  test::SetIdleScript({[&] {
    during = test::ScreenPixel(f.x, f.y);
    test::KeyPress(VK_ESCAPE);
  }});
  test::KeyPress(VK_MENU);
  test::PumpUntilIdle();
  auto pixel = [](int index) {  // screen pixels are 0x00RRGGBB
    COLORREF c = GetSysColor(index);
    return static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  };
  EXPECT_EQ(before, pixel(COLOR_MENU));
  EXPECT_EQ(during, pixel(COLOR_HIGHLIGHT));
  EXPECT_EQ(test::ScreenPixel(f.x, f.y), before);
}

TEST_F(MenuLoop, TrackPopupMenuPostsToItsOwner) {
  HMENU pop = CreatePopupMenu();
  AppendMenu(pop, MF_STRING, 401, "&One");
  AppendMenu(pop, MF_STRING, 402, "&Two");
  Keys({VK_DOWN, VK_DOWN, VK_RETURN});
  EXPECT_TRUE(TrackPopupMenu(pop, TPM_LEFTALIGN | TPM_LEFTBUTTON, 100, 100, 0, wnd, nullptr));
  EXPECT_EQ(PopupWindows(), 0);
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{402});
  std::vector<Seen> n = Notes();
  ASSERT_GE(n.size(), 2u);
  EXPECT_EQ(n[0].msg, static_cast<UINT>(WM_INITMENU));
  EXPECT_EQ(n[1].msg, static_cast<UINT>(WM_INITMENUPOPUP));
  EXPECT_EQ(n[1].wp, pop);
  // Near the screen's corner the popup is moved onto the screen; a click chooses.
  Rec().seen.clear();
  RECT placed{};
  test::SetIdleScript({[&] {
    for (const auto& w : test::WindowTree())
      if (w.className == "#32768")
        placed = w.window;
    POINT one = PopupItem(pop, 0);
    test::Click(one.x, one.y);
  }});
  EXPECT_TRUE(TrackPopupMenu(pop, TPM_RIGHTBUTTON, 635, 475, 0, wnd, nullptr));
  test::PumpUntilIdle();
  EXPECT_LE(placed.right, 640);
  EXPECT_LE(placed.bottom, 480);
  EXPECT_GT(placed.right, placed.left);
  EXPECT_EQ(Commands(), std::vector<UINT>{401});
  // Escape closes a tracked popup without a command.
  Rec().seen.clear();
  test::SetIdleScript({});
  Keys({VK_ESCAPE});
  EXPECT_TRUE(TrackPopupMenu(pop, 0, 10, 10, 0, wnd, nullptr));
  test::PumpUntilIdle();
  EXPECT_TRUE(Commands().empty());
  EXPECT_FALSE(TrackPopupMenu(0x1234, 0, 10, 10, 0, wnd, nullptr));
}

TEST_F(MenuLoop, BitmapAndCheckedItemsAreDrawn) {
  HDC screen = GetDC(0);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 24, 10);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, 24, 10};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(mem, &all, red);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(0, screen);
  HMENU pop = CreatePopupMenu();
  AppendMenu(pop, MF_BITMAP, 701, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(bmp)));
  AppendMenu(pop, MF_STRING | MF_CHECKED, 702, "&Checked");
  uint32_t inBitmap = 0;
  bool checkDrawn = false;
  test::SetIdleScript({[&] {
    const auto& items = plat::menu::M(pop)->items;
    EXPECT_EQ(items[0].rc.bottom - items[0].rc.top, 10);  // the bitmap's height
    // Along the item's middle row, the bitmap's pixels show.
    POINT b = PopupItem(pop, 0);
    int width = items[0].rc.right - items[0].rc.left;
    for (int x = b.x - width / 2; x < b.x + width / 2; ++x)
      if (test::ScreenPixel(x, b.y) == 0xFF0000u)
        ++inBitmap;
    // Some pixel of the check-mark column of the checked item is the text colour.
    POINT c = PopupItem(pop, 1);
    int left = c.x - (items[1].rc.right - items[1].rc.left) / 2;
    for (int x = left; x < left + 16; ++x)
      for (int y = c.y - 6; y <= c.y + 6; ++y)
        checkDrawn = checkDrawn || test::ScreenPixel(x, y) == 0;
    test::KeyPress(VK_ESCAPE);
  }});
  EXPECT_TRUE(TrackPopupMenu(pop, 0, 60, 60, 0, wnd, nullptr));
  EXPECT_EQ(inBitmap, 24u);
  EXPECT_TRUE(checkDrawn);
  DeleteObject(red);
}

TEST_F(MenuLoop, OwnerDrawnItemsAreMeasuredAndDrawn) {
  HMENU pop = CreatePopupMenu();
  AppendMenu(pop, MF_OWNERDRAW, 501, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(0x1234)));
  std::vector<DRAWITEMSTRUCT> drawn;
  Rec().on[WM_MEASUREITEM] = [](HWND, UINT, WPARAM, LPARAM lp) -> LRESULT {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
    EXPECT_EQ(mi->CtlType, static_cast<UINT>(ODT_MENU));
    EXPECT_EQ(mi->itemData, 0x1234u);
    mi->itemWidth = 40;
    mi->itemHeight = 30;
    return TRUE;
  };
  Rec().on[WM_DRAWITEM] = [&](HWND, UINT, WPARAM, LPARAM lp) -> LRESULT {
    drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
    return TRUE;
  };
  Keys({VK_DOWN, VK_RETURN});
  EXPECT_TRUE(TrackPopupMenu(pop, 0, 50, 50, 0, wnd, nullptr));
  test::PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<UINT>{501});
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
  EXPECT_EQ(drawn[0].hwndItem, pop);
  EXPECT_EQ(drawn[0].rcItem.bottom - drawn[0].rcItem.top, 30);
  bool selected = false;
  for (const DRAWITEMSTRUCT& d : drawn)
    selected = selected || (d.itemAction == ODA_SELECT && (d.itemState & ODS_SELECTED));
  EXPECT_TRUE(selected);
}

}  // namespace

// F10 opens the bar only when its press reached the default procedure too: a
// press the program took (as the accelerator Alt+F10, whose command may open a
// box meanwhile) leaves its release without a menu.
TEST_F(MenuLoop, F10OpensTheBarOnlyAfterItsOwnPress) {
  Rec().on[WM_SYSKEYDOWN] = [](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
    return w == VK_F10 ? 0 : 1;  // the program takes the press
  };
  test::KeyDown(VK_MENU);
  test::KeyPress(VK_F10);
  test::KeyUp(VK_MENU);
  test::PumpUntilIdle();
  EXPECT_TRUE(Commands(WM_INITMENU).empty());
  Rec().on.erase(WM_SYSKEYDOWN);
  Rec().seen.clear();
  Keys({VK_F10, VK_ESCAPE});
  test::PumpUntilIdle();
  EXPECT_FALSE(Commands(WM_INITMENU).empty());
}

// Escape while F1 is held down (the program posts it to close the menu when
// help is asked for on an item) closes the whole menu, not just the popup:
// nothing stays lit on the bar.
TEST_F(MenuLoop, EscapeWithF1DownClosesTheWholeMenu) {
  Keys({VK_MENU, VK_DOWN});
  bool stillInMenu = false;
  test::SetIdleScript({[&] { test::KeyDown(VK_F1); },
                       // As the program does when the menu idles with F1 down.
                       [&] { PostMessage(wnd, WM_KEYDOWN, VK_ESCAPE, 0); },
                       [&] {
                         // Reached only while the menu loop still waits for input.
                         stillInMenu = plat::menu::InMenuLoop();
                         test::KeyUp(VK_F1);
                         Keys({VK_ESCAPE, VK_ESCAPE});
                       }});
  test::PumpUntilIdle();
  test::SetIdleScript({});
  test::KeyUp(VK_F1);
  test::PumpUntilIdle();
  EXPECT_FALSE(stillInMenu);
  EXPECT_EQ(PopupWindows(), 0);
  ASSERT_FALSE(Notes().empty());
  EXPECT_EQ(Notes().back().msg, static_cast<UINT>(WM_MENUSELECT));
  EXPECT_EQ(Notes().back().lp, MAKELONG(0xFFFF, 0));  // the menu ended
  EXPECT_FALSE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE);
  EXPECT_TRUE(Commands().empty());
}

namespace {

// A popup item with both a shortcut label and a submenu keeps its arrow clear
// of the label (the Tools menu's "Spell Check  Ctrl+F2" showed them touching).
TEST_F(MenuLoop, SubmenuArrowKeepsClearOfTheShortcutLabel) {
  HMENU tools = CreatePopupMenu(), spell = CreatePopupMenu();
  AppendMenu(spell, MF_STRING, 401, "&Current Page");
  AppendMenu(tools, MF_POPUP, spell, "&Spell Check\tCtrl+F2");
  AppendMenu(tools, MF_STRING, 402, "&User Setup...");
  AppendMenu(bar, MF_POPUP, tools, "&Tools");
  DrawMenuBar(wnd);
  test::PumpUntilIdle();
  int gap = -1;
  test::SetIdleScript({[&] {
    for (const auto& w : test::WindowTree()) {
      if (w.className != "#32768" || !w.visible)
        continue;
      const RECT& rc = plat::menu::M(tools)->items[0].rc;
      auto ink = [&](int x) {
        const uint32_t back = test::WindowPixel(w.hwnd, rc.right - 1, (rc.top + rc.bottom) / 2);
        for (int y = rc.top + 1; y < rc.bottom - 1; ++y)
          if (test::WindowPixel(w.hwnd, x, y) != back)
            return true;
        return false;
      };
      int x = rc.right - 1;
      while (x > rc.left && !ink(x)) --x;  // the margin
      while (x > rc.left && ink(x)) --x;   // the arrow
      int start = x;
      while (x > rc.left && !ink(x)) --x;  // the gap before the label
      gap = start - x;
    }
    Keys({VK_ESCAPE, VK_ESCAPE});
  }});
  test::KeyDown(VK_MENU);
  test::KeyPress('T');
  test::KeyUp(VK_MENU);
  test::PumpUntilIdle();
  test::SetIdleScript({});
  EXPECT_GE(gap, 8);
}

}  // namespace

// Menu objects: items added, changed and removed by command and by position,
// state and text read back, popups destroyed with their items, templates in
// memory (a damaged one refused), system menus, and menus going with their window.
#include <cstring>
#include <string>

#include "user_fixture.h"
#include "win/menu.h"
#include "win/memory.h"

namespace {

using usertest::UserTest;

class MenuObjects : public UserTest {
protected:
  // Bar: File (New 101, separator, Save 102 grayed, Recent >(R1 111 checked)), Help 199 (MF_HELP).
  void SetUp() override {
    UserTest::SetUp();
    bar = CreateMenu();
    file = CreatePopupMenu();
    recent = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(recent, MF_STRING | MF_CHECKED, 111, "R&1"));
    ASSERT_TRUE(AppendMenu(file, MF_STRING, 101, "&New"));
    ASSERT_TRUE(AppendMenu(file, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenu(file, MF_STRING | MF_GRAYED, 102, "&Save\tCtrl+S"));
    ASSERT_TRUE(AppendMenu(file, MF_POPUP, recent, "&Recent"));
    ASSERT_TRUE(AppendMenu(bar, MF_POPUP, file, "&File"));
    ASSERT_TRUE(AppendMenu(bar, MF_STRING | MF_HELP, 199, "&Help"));
  }
  HMENU bar = 0, file = 0, recent = 0;
};

std::string Text(HMENU m, UINT item, UINT flags, int max = 64) {
  char buf[64] = "untouched";
  int n = GetMenuString(m, item, buf, max, flags);
  return std::to_string(n) + ":" + buf;
}

TEST_F(MenuObjects, StateAndTextByCommandAndByPosition) {
  struct Case {
    HMENU menu;
    UINT item;
    UINT flags;
    UINT state;
    const char* text;
  } cases[] = {
      {bar, 0, MF_BYPOSITION, MF_POPUP | (4u << 8), "5:&File"},  // popup: item count in the high byte
      {bar, 1, MF_BYPOSITION, MF_HELP, "5:&Help"},
      {bar, 102, MF_BYCOMMAND, MF_GRAYED, "12:&Save\tCtrl+S"},  // found inside the popup
      {bar, 111, MF_BYCOMMAND, MF_CHECKED, "3:R&1"},            // two levels down
      {file, 1, MF_BYPOSITION, MF_SEPARATOR, "0:"},
      {file, 3, MF_BYPOSITION, MF_POPUP | (1u << 8), "7:&Recent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GetMenuState(c.menu, c.item, c.flags), c.state);
    if (c.state == MF_SEPARATOR) {
      char buf[8] = "x";
      EXPECT_EQ(GetMenuString(c.menu, c.item, buf, sizeof buf, c.flags), 0);
    } else {
      EXPECT_EQ(Text(c.menu, c.item, c.flags), c.text);
    }
  }
  // Missing items, positions past the end and stale handles.
  EXPECT_EQ(GetMenuState(bar, 555, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuState(bar, 2, MF_BYPOSITION), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuString(bar, 555, nullptr, 0, MF_BYCOMMAND), 0);
  EXPECT_EQ(GetMenuItemCount(0x1234), -1);
  // Text cut to the buffer, always terminated.
  EXPECT_EQ(Text(bar, 102, MF_BYCOMMAND, 4), "3:&Sa");
}

TEST_F(MenuObjects, IdsSubmenusAndCounts) {
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));  // a popup
  EXPECT_EQ(GetMenuItemID(bar, 1), 199u);
  EXPECT_EQ(GetMenuItemID(file, 1), 0u);  // separator
  EXPECT_EQ(GetMenuItemID(file, 9), static_cast<UINT>(-1));
  EXPECT_EQ(GetSubMenu(bar, 0), file);
  EXPECT_EQ(GetSubMenu(file, 3), recent);
  EXPECT_EQ(GetSubMenu(bar, 1), 0);
  EXPECT_EQ(GetSubMenu(bar, -1), 0);
  EXPECT_EQ(GetMenuCheckMarkDimensions(), static_cast<DWORD>(MAKELONG(12, 12)));
}

TEST_F(MenuObjects, EnableAndCheckAnswerThePreviousState) {
  EXPECT_EQ(EnableMenuItem(bar, 102, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(bar, 102, MF_BYCOMMAND | MF_DISABLED), MF_ENABLED);
  EXPECT_EQ(GetMenuState(file, 102, MF_BYCOMMAND), static_cast<UINT>(MF_DISABLED));
  // Popups are grayed by position.
  EXPECT_EQ(EnableMenuItem(bar, 0, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & 0xFF, static_cast<UINT>(MF_POPUP | MF_GRAYED));
  EXPECT_EQ(CheckMenuItem(bar, 111, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(bar, 111, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(EnableMenuItem(bar, 555, MF_BYCOMMAND), -1);
  EXPECT_EQ(CheckMenuItem(bar, 9, MF_BYPOSITION), -1);
}

TEST_F(MenuObjects, InsertModifyDeleteAndRemove) {
  // Before an item found by command (inside the popup), and by position.
  ASSERT_TRUE(InsertMenu(bar, 102, MF_BYCOMMAND | MF_STRING, 150, "&Open"));
  EXPECT_EQ(GetMenuItemID(file, 2), 150u);
  EXPECT_EQ(GetMenuItemID(file, 3), 102u);
  ASSERT_TRUE(InsertMenu(bar, 0, MF_BYPOSITION | MF_STRING, 190, "&Go"));
  EXPECT_EQ(GetMenuItemID(bar, 0), 190u);
  ASSERT_TRUE(InsertMenu(bar, 0xFFFF, MF_BYPOSITION | MF_STRING, 191, "&End"));
  EXPECT_EQ(GetMenuItemID(bar, GetMenuItemCount(bar) - 1), 191u);
  EXPECT_FALSE(InsertMenu(bar, 555, MF_BYCOMMAND, 1, "x"));

  // Text and flags replaced in place.
  ASSERT_TRUE(ModifyMenu(bar, 150, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 151, "Version 3.1"));
  EXPECT_EQ(Text(file, 2, MF_BYPOSITION), "11:Version 3.1");
  EXPECT_EQ(GetMenuItemID(file, 2), 151u);
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), static_cast<UINT>(MF_CHECKED));

  // Remove keeps the popup alive; Delete destroys it.
  ASSERT_TRUE(RemoveMenu(file, 4, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(recent));
  ASSERT_TRUE(AppendMenu(file, MF_POPUP, recent, "&Recent"));
  ASSERT_TRUE(DeleteMenu(file, 4, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(recent));
  EXPECT_FALSE(DeleteMenu(file, 9, MF_BYPOSITION));

  // A popup replaced by ModifyMenu is destroyed with it.
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(file, MF_POPUP, sub, "&Sub"));
  ASSERT_TRUE(ModifyMenu(file, GetMenuItemCount(file) - 1, MF_BYPOSITION | MF_STRING, 160, "Plain"));
  EXPECT_FALSE(IsMenu(sub));
}

TEST_F(MenuObjects, RefusesCyclesAndDeadPopups) {
  // A menu cannot become a popup of itself or of its own popups.
  EXPECT_FALSE(AppendMenu(recent, MF_POPUP, file, "Loop"));
  EXPECT_FALSE(AppendMenu(file, MF_POPUP, file, "Self"));
  EXPECT_FALSE(ModifyMenu(recent, 0, MF_BYPOSITION | MF_POPUP, bar, "Loop"));
  HMENU gone = CreatePopupMenu();
  ASSERT_TRUE(DestroyMenu(gone));
  EXPECT_FALSE(AppendMenu(bar, MF_POPUP, gone, "Gone"));
  EXPECT_FALSE(DestroyMenu(gone));
  EXPECT_FALSE(AppendMenu(gone, MF_STRING, 1, "x"));
}

TEST_F(MenuObjects, DestroyMenuTakesItsPopups) {
  ASSERT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(file));
  EXPECT_FALSE(IsMenu(recent));
}

// Resource form: u16 version, u16 header size, items of u16 flags, u16 id
// (not for popups) and the text; 0x80 marks the last item of a level.
std::string Template() {
  std::string t(4, '\0');
  auto word = [&](unsigned w) {
    t += static_cast<char>(w & 0xFF);
    t += static_cast<char>(w >> 8);
  };
  auto text = [&](const char* s) { t.append(s, std::strlen(s) + 1); };
  word(0x0010);
  text("&File");
  word(0x0000);
  word(61);
  text("&New");
  word(0x0080 | 0x0001);
  word(65);
  text("&Save");
  word(0x0080 | 0x4000);
  word(99);
  text("&Help");
  return t;
}

TEST_F(MenuObjects, LoadMenuIndirectReadsTheTemplate) {
  std::string t = Template();
  HMENU m = LoadMenuIndirect(t.data());
  ASSERT_NE(m, 0);
  EXPECT_EQ(GetMenuItemCount(m), 2);
  HMENU f = GetSubMenu(m, 0);
  EXPECT_EQ(GetMenuItemCount(f), 2);
  EXPECT_EQ(GetMenuState(m, 65, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(m, 1, MF_BYPOSITION), static_cast<UINT>(MF_HELP));
  EXPECT_EQ(Text(m, 99, MF_BYCOMMAND), "5:&Help");
}

TEST_F(MenuObjects, LoadMenuIndirectStopsAtTheEndOfItsBlock) {
  // The template cut before its last item's end, in a global block: refused
  // without reading past the block.
  std::string t = Template();
  size_t cut = t.size() - 4;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, cut);
  ASSERT_NE(g, 0);
  auto* p = static_cast<char*>(GlobalLock(g));
  std::memcpy(p, t.data(), cut);
  EXPECT_EQ(LoadMenuIndirect(p), 0);
  GlobalUnlock(g);
  GlobalFree(g);
  EXPECT_EQ(LoadMenuIndirect(nullptr), 0);
}

TEST_F(MenuObjects, SetMenuShrinksTheClientAreaAndTheMenuGoesWithTheWindow) {
  HWND w = Top(10, 10, 300, 200);
  RECT before, after;
  GetClientRect(w, &before);
  ASSERT_TRUE(SetMenu(w, bar));
  EXPECT_EQ(GetMenu(w), bar);
  GetClientRect(w, &after);
  EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
  // Child windows have no menu bar.
  HWND c = Child(w, 0, 0, 50, 50);
  EXPECT_FALSE(SetMenu(c, CreateMenu()));
  HMENU sys = GetSystemMenu(w, FALSE);
  ASSERT_NE(sys, 0);
  DestroyWindow(w);
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(file));
  EXPECT_FALSE(IsMenu(sys));
}

TEST_F(MenuObjects, HiliteMenuItemMarksABarItem) {
  HWND w = Top();
  ASSERT_TRUE(SetMenu(w, bar));
  EXPECT_TRUE(HiliteMenuItem(w, bar, 0, MF_BYPOSITION | MF_HILITE));
  EXPECT_TRUE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE);
  EXPECT_TRUE(HiliteMenuItem(w, bar, 199, MF_BYCOMMAND | MF_HILITE));
  EXPECT_TRUE(HiliteMenuItem(w, bar, 0, MF_BYPOSITION | MF_UNHILITE));
  EXPECT_FALSE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE);
  EXPECT_EQ(GetMenuState(bar, 199, MF_BYCOMMAND), static_cast<UINT>(MF_HELP | MF_HILITE));
  EXPECT_FALSE(HiliteMenuItem(w, bar, 7, MF_BYPOSITION | MF_HILITE));
}

TEST_F(MenuObjects, NarrowWindowsWrapTheBarOntoMoreRows) {
  HMENU wide = CreateMenu();
  for (int i = 0; i < 8; ++i)
    AppendMenu(wide, MF_STRING, 300 + i, "&Longish");
  HWND w = Top(10, 10, 500, 200);
  RECT one, two;
  ASSERT_TRUE(SetMenu(w, wide));
  GetClientRect(w, &one);
  SetWindowPos(w, 0, 0, 0, 200, 200, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(w, &two);
  EXPECT_GE(one.bottom - two.bottom, 2 * GetSystemMetrics(SM_CYMENU));
}

TEST_F(MenuObjects, SystemMenuCopyPerWindow) {
  HWND w = Top();
  HWND dlg = Top(20, 20, 100, 80, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME | WS_VISIBLE);
  HMENU sys = GetSystemMenu(w, FALSE);
  ASSERT_NE(sys, 0);
  EXPECT_EQ(GetSystemMenu(w, FALSE), sys);  // the same copy each time
  UINT ids[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE, 0, SC_TASKLIST};
  ASSERT_EQ(GetMenuItemCount(sys), 9);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(GetMenuItemID(sys, i), ids[i]) << i;
  EXPECT_EQ(Text(sys, SC_CLOSE, MF_BYCOMMAND), "13:&Close\tAlt+F4");
  // A dialog frame has only Move and Close.
  HMENU dsys = GetSystemMenu(dlg, FALSE);
  ASSERT_EQ(GetMenuItemCount(dsys), 2);
  EXPECT_EQ(GetMenuItemID(dsys, 0), static_cast<UINT>(SC_MOVE));
  // The copy may be changed; revert drops it.
  EXPECT_EQ(EnableMenuItem(sys, SC_CLOSE, MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(GetSystemMenu(w, TRUE), 0);
  EXPECT_FALSE(IsMenu(sys));
  EXPECT_EQ(GetMenuState(GetSystemMenu(w, FALSE), SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(MF_ENABLED));
  // A sizable child window has the window entries and a Close of its own:
  // neither the program's Alt+F4 nor Switch To.
  HWND child = Child(w, 5, 5, 120, 80, 7, WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE);
  HMENU csys = GetSystemMenu(child, FALSE);
  ASSERT_NE(csys, 0);
  UINT cids[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
  ASSERT_EQ(GetMenuItemCount(csys), 7);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(GetMenuItemID(csys, i), cids[i]) << i;
  EXPECT_EQ(Text(csys, SC_CLOSE, MF_BYCOMMAND), "6:&Close");
  EXPECT_EQ(GetMenuState(csys, SC_TASKLIST, MF_BYCOMMAND), static_cast<UINT>(-1));
  // No system menu without WS_SYSMENU.
  HWND plain = Top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(GetSystemMenu(plain, FALSE), 0);
}

}  // namespace

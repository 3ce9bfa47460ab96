// Modal dialogs opened from inside another dialog's procedure: from
// WM_INITDIALOG (before the outer dialog is shown or its loop runs) and from a
// command while the outer loop runs, two levels deep. Each level returns its own
// result, its owner is disabled only while it runs, and activation returns to it.
#include "dialog_fixture.h"

namespace {

using namespace dlgtest;
namespace t = plat::test;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

std::vector<uint8_t> Simple(const std::string& caption) {
  return Template(kPopup, 10, 10, 120, 60, caption,
                  {
                      {8, 8, 40, 14, IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, "BUTTON", "OK"},
                      {60, 8, 40, 14, IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, "BUTTON", "Cancel"},
                  });
}

struct Level {
  int childTemplate = 0;     // 0: opens nothing
  bool fromInit = true;      // open the child from WM_INITDIALOG, else from the Apply command
  int childResult = 12345;   // what DialogBoxParam returned to this level
  bool ownerEnabledInChild = true;
  HWND self = 0;
  HWND activeAfterChild = 0;
};

std::vector<Level> g_levels;

BOOL NestingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  int depth = static_cast<int>(l);
  if (m == WM_INITDIALOG) {
    SetWindowLong(h, DWL_USER, depth);
    Level& lv = g_levels[depth];
    lv.self = h;
    RECT rc;
    GetClientRect(h, &rc);
    MoveWindow(h, 40 + depth * 10, 40 + depth * 10, rc.right + 8, rc.bottom + 30, FALSE);  // centred as programs do
    if (lv.childTemplate && lv.fromInit) {
      int r = DialogBoxParam(kModule, MAKEINTRESOURCE(lv.childTemplate), h, NestingProc, depth + 1);
      g_levels[depth].childResult = r;
      g_levels[depth].activeAfterChild = GetActiveWindow();
    }
    return TRUE;
  }
  if (m == WM_COMMAND) {
    int d = static_cast<int>(GetWindowLong(h, DWL_USER));
    if (w == 99 && g_levels[d].childTemplate) {
      int r = DialogBoxParam(kModule, MAKEINTRESOURCE(g_levels[d].childTemplate), h, NestingProc, d + 1);
      g_levels[d].childResult = r;
      g_levels[d].activeAfterChild = GetActiveWindow();
      return TRUE;
    }
    if (w == IDOK || w == IDCANCEL) {
      EndDialog(h, static_cast<int>(w) * 10 + d);
      return TRUE;
    }
  }
  return FALSE;
}

class DialogNested : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_levels.assign(3, Level{});
  }
};

// Steps: each runs once when a modal loop waits; the innermost loop waits first.
TEST_F(DialogNested, ModalDialogsOpenedFromInitDialogReturnTheirOwnResultsAtEveryLevel) {
  Serve({{100, Simple("Outer")}, {101, Simple("Middle")}, {102, Simple("Inner")}});
  HWND owner = Top();
  SetActiveWindow(owner);
  g_levels[0].childTemplate = 101;
  g_levels[1].childTemplate = 102;
  t::SetIdleScript({
      [&] {  // the inner dialog runs: both outer levels are disabled
        g_levels[2].ownerEnabledInChild = IsWindowEnabled(g_levels[1].self);
        g_levels[1].ownerEnabledInChild = IsWindowEnabled(g_levels[0].self);
        g_levels[0].ownerEnabledInChild = IsWindowEnabled(owner);
        t::KeyPress(VK_RETURN);
      },
      Key(VK_ESCAPE),  // the middle dialog
      Key(VK_RETURN),  // the outer dialog
  });
  int r = DialogBoxParam(kModule, MAKEINTRESOURCE(100), owner, NestingProc, 0);
  EXPECT_EQ(r, IDOK * 10 + 0);
  EXPECT_EQ(g_levels[1].childResult, IDOK * 10 + 2);
  EXPECT_EQ(g_levels[0].childResult, IDCANCEL * 10 + 1);
  EXPECT_FALSE(g_levels[2].ownerEnabledInChild);
  EXPECT_FALSE(g_levels[1].ownerEnabledInChild);
  EXPECT_FALSE(g_levels[0].ownerEnabledInChild);
  EXPECT_EQ(g_levels[1].activeAfterChild, g_levels[1].self);
  EXPECT_EQ(g_levels[0].activeAfterChild, g_levels[0].self);
  EXPECT_FALSE(IsWindow(g_levels[0].self));
  EXPECT_FALSE(IsWindow(g_levels[1].self));
  EXPECT_FALSE(IsWindow(g_levels[2].self));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(DialogNested, ModalDialogOpenedFromACommandWhileTheOuterLoopRuns) {
  std::vector<uint8_t> outer = Template(
      kPopup, 10, 10, 160, 60, "Outer",
      {
          {8, 8, 40, 14, IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, "BUTTON", "OK"},
          {60, 8, 40, 14, 99, kChild | BS_PUSHBUTTON | WS_TABSTOP, "BUTTON", "&More"},
      });
  Serve({{100, outer}, {101, Simple("Inner")}});
  HWND owner = Top();
  SetActiveWindow(owner);
  g_levels[0].childTemplate = 101;
  g_levels[0].fromInit = false;
  t::SetIdleScript({
      [] {
        t::KeyDown(VK_MENU);
        t::KeyPress('M');
        t::KeyUp(VK_MENU);
      },
      [&] {
        g_levels[1].ownerEnabledInChild = IsWindowEnabled(g_levels[0].self);
        t::KeyPress(VK_ESCAPE);
      },
      Key(VK_RETURN),
  });
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(100), owner, NestingProc, 0), IDOK * 10);
  EXPECT_EQ(g_levels[0].childResult, IDCANCEL * 10 + 1);
  EXPECT_FALSE(g_levels[1].ownerEnabledInChild);
  EXPECT_EQ(g_levels[0].activeAfterChild, g_levels[0].self);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
}

// A procedure that destroys its own dialog, during WM_INITDIALOG (nothing to
// return: -1) or from a command after EndDialog, leaves the owner enabled.
bool g_destroyInInit = false;
BOOL DestroyingProc(HWND h, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) {
    if (g_destroyInInit)
      DestroyWindow(h);
    return TRUE;
  }
  if (m == WM_COMMAND && w == IDCANCEL) {
    EndDialog(h, 7);
    DestroyWindow(h);
    return TRUE;
  }
  return FALSE;
}

TEST_F(DialogNested, ADialogDestroyedByItsProcedureGivesTheOwnerBack) {
  Serve({{100, Simple("Gone")}});
  struct Case {
    bool inInit;
    int result;
  } cases[] = {{true, -1}, {false, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inInit);
    HWND owner = Top();
    SetActiveWindow(owner);
    g_destroyInInit = c.inInit;
    t::SetIdleScript({Key(VK_ESCAPE)});
    EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(100), owner, DestroyingProc, 0), c.result);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
  }
}

}  // namespace

// The Debug Options dialog of the resource library run as a user would: the current
// levels checked on opening, clicks remembered, OK applying them with the flags typed
// in hexadecimal, Cancel changing nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dbg.h"
#include "win/testing.h"

namespace {

namespace t = plat::test;

// Dbg() is state shared by the whole process, so it is put back to its defaults both before and
// after each test.
class DbgDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t::StartHeadless(640, 480);
    Dbg() = DbgState{};
    tavres_ = LoadLibrary("TAVRES.DLL");
    ASSERT_GE(tavres_, 32);
  }
  void TearDown() override {
    if (tavres_ >= 32) FreeLibrary(tavres_);
    Dbg() = DbgState{};
  }
  // DialogBox is modal and returns only when the dialog ends, so the idle script that clicks in it
  // must be set before this call. The result is 1 after OK and 0 after Cancel.
  int Run() { return DialogBox(tavres_, MAKEINTRESOURCE(DBG_OPTIONS_DIALOG), 0, DbgOptionsDlgProc); }
  HINSTANCE tavres_ = 0;
};

// Finds the dialog as the active window, so it is only meaningful inside script steps, while Run
// is still waiting.
HWND Dialog() { return GetActiveWindow(); }

void ClickItem(int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(Dialog(), id), &r);
  t::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The checked button of each group, in the order of the state's fields.
std::vector<int> Checked() {
  std::vector<int> result;
  const int groups[][2] = {{DBG_ID_LEVEL, 4}, {DBG_ID_LOCAL_LEVEL, 4}, {DBG_ID_MAIN_LOG, 3},
                           {DBG_ID_DRAW_LOG, 3}, {DBG_ID_DIALOG_LOG, 3}, {DBG_ID_OTHER_LOG, 3}};
  for (const auto& g : groups) {
    // Stays -1 when no button of the group is checked, so an unset group can't pass for choice 0.
    // The ids of a group are consecutive, starting at its first id.
    int checked = -1;
    for (int i = 0; i < g[1]; ++i)
      if (IsDlgButtonChecked(Dialog(), g[0] + i)) checked = i;
    result.push_back(checked);
  }
  return result;
}

// The opening choices are the defaults, with local level 3, except for the dialog log, set to 2
// here. The flags 0x400 appear as "400", without a prefix. Groups nobody clicks must keep their
// opening values after OK.
TEST_F(DbgDialogTest, OkAppliesTheClickedLevelsAndTheTypedFlags) {
  Dbg().debugFlags = 0x400;
  Dbg().dialogLog = 2;
  std::vector<int> opened;
  std::string flagsText;
  // The first step reads the dialog before it clicks, so it captures the untouched opening state.
  // Level 2 is clicked and later level 3, and the last click counts. "1f0 junk" is read up to the
  // space, giving 0x1F0.
  t::SetIdleScript({
      [&] {
        opened = Checked();
        char text[40];
        GetDlgItemText(Dialog(), DBG_ID_FLAGS, text, sizeof text);
        flagsText = text;
        ClickItem(DBG_ID_LEVEL + 2);
      },
      [&] { ClickItem(DBG_ID_MAIN_LOG + 1); },
      [&] { ClickItem(DBG_ID_LEVEL + 3); },
      [&] { SetDlgItemText(Dialog(), DBG_ID_FLAGS, "1f0 junk"); ClickItem(IDOK); },
  });
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(opened, (std::vector<int>{0, 3, 0, 0, 2, 0}));
  EXPECT_EQ(flagsText, "400");
  EXPECT_EQ(Dbg().debugLevel, 3);
  EXPECT_EQ(Dbg().mainWindowLog, 1);
  EXPECT_EQ(Dbg().localDebugLevel, 3);
  EXPECT_EQ(Dbg().dialogLog, 2);
  EXPECT_EQ(Dbg().debugFlags, 0x1F0u);
}

// Both a radio choice and typed flags are changed before Cancel, since each reaches the state by
// its own way; neither 2 nor 0xffff may arrive there.
TEST_F(DbgDialogTest, CancelChangesNothing) {
  Dbg().debugFlags = 0x10;
  t::SetIdleScript({
      [&] { ClickItem(DBG_ID_OTHER_LOG + 2); },
      [&] { SetDlgItemText(Dialog(), DBG_ID_FLAGS, "ffff"); ClickItem(IDCANCEL); },
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Dbg().otherWindowLog, 0);
  EXPECT_EQ(Dbg().debugFlags, 0x10u);
}

}  // namespace

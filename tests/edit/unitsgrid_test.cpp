// Units and grid: the stored record, the view's grid block, the big crosshair
// rule, and dialog 523 run as a user would.
#include "edit/unitsgrid.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program/join.h"
#include "app/tavdlg.h"
#include "app/unitfld.h"
#include "tests/app/controls_fixture.h"

using namespace plat::test;

namespace {

TEST(UnitsGridRecord, StoredBytesRoundTripTheFieldsAFileRestores) {
  // A spacing holds whole page units in its high word and a fraction in its low word, hence 394 <<
  // 16.
  UnitsGrid g{1, 1, 2, 1, 1, 1, 394u << 16, 197u << 16, UNIT_INCH, 1, 0};
  uint8_t bytes[UNITS_GRID_BYTES];
  UnitsGridToBytes(&g, bytes);
  // The X spacing is stored low byte first from offset 12: the zero fraction, then 394 = 0x018A as
  // 0x8A at 14 and 0x01 at 15.
  EXPECT_EQ(bytes[12], 0);
  EXPECT_EQ(bytes[14] | bytes[15] << 8, 394);
  EXPECT_EQ(bytes[20], UNIT_INCH);
  UnitsGrid back{0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(UnitsGridFromBytes(&back, bytes, sizeof bytes), 1);
  EXPECT_EQ(back.showRuler, 1);
  EXPECT_EQ(back.displayGrid, 1);
  EXPECT_EQ(back.snapToGrid, 1);
  EXPECT_EQ(back.gridX, 394u << 16);
  EXPECT_EQ(back.gridY, 197u << 16);
  EXPECT_EQ(back.unit, UNIT_INCH);
  EXPECT_EQ(back.pageBorders, 3);  // the user setup's words are not read back
  EXPECT_EQ(back.bigCrosshair, 0);
  // A unit byte the reader does not know, here 7, becomes millimetres instead of leaving the
  // inches read before.
  bytes[20] = 7;
  UnitsGridFromBytes(&back, bytes, sizeof bytes);
  EXPECT_EQ(back.unit, UNIT_MM);
  UnitsGrid untouched = back;
  // With one byte too few the answer is 0 and the spacing already held stays.
  EXPECT_EQ(UnitsGridFromBytes(&back, bytes, UNITS_GRID_BYTES - 1), 0);
  EXPECT_EQ(back.gridX, untouched.gridX);
}

TEST(UnitsGridRecord, GridBlockAndCrosshairRule) {
  UnitsGrid g{1, 1, 3, 1, 1, 0, (250u << 16) | 0x8000, 300u << 16, 0, 0, 0};
  OogsGridSettings block;
  UnitsGridBlock(&g, &block);
  EXPECT_EQ(block.snap, 0);
  EXPECT_EQ(block.visible, 1);
  EXPECT_EQ(block.stepX, 250);  // whole page units only
  EXPECT_EQ(block.stepY, 300);
  EXPECT_EQ(block.intervalX, 1);
  EXPECT_EQ(block.color, 0x04000000u);
  for (int16_t tool = 0; tool <= 16; ++tool) {
    const bool plain = tool == 0 || tool == 1 || tool == 2 || tool == 4 || tool == 13 || tool == 16;
    EXPECT_EQ(UnitsGridCrosshair(&g, tool), plain ? 0 : 1) << tool;
  }
  // Tool 6 gave 1 in the loop, so this 0 comes from the setting alone.
  g.bigCrosshair = 0;
  EXPECT_EQ(UnitsGridCrosshair(&g, 6), 0);
}

// This is whatever window is active: the dialog as a rule, but its message box while one is up.
HWND Dialog() { return GetActiveWindow(); }

void ClickItem(int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(Dialog(), id), &r);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

std::string Text(int id) {
  char t[64] = {};
  GetDlgItemText(Dialog(), id, t, sizeof t);
  return t;
}

// The field gets the focus at once (a click would arrive after the selection).
void Retype(int id, const char* text) {
  SetFocus(GetDlgItem(Dialog(), id));
  // The range reaches past the field's text, so typing replaces the old number instead of adding
  // to it.
  SendDlgItemMessage(Dialog(), id, EM_SETSEL, 0, MAKELONG(0, 32));
  TypeText(text);
}

class UnitsDialog : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    TavJoinSubsystems();
    pres = std::make_unique<PresInst>();
    pres->pageScale = 1000.0;  // page units per inch
    grid = UnitsGrid{1, 0, 3, 1, 0, 0, 196u << 16, 196u << 16, UNIT_MM, 0, 0};
    // pres only borrows the record. grid is declared after pres and so is destroyed first, which
    // is why TearDown clears the pointer.
    pres->unitsGrid = &grid;
  }
  void TearDown() override {
    // Leftover steps refer to locals of a test body that has already returned, so they are dropped
    // before they could run.
    SetIdleScript({});
    pres->unitsGrid = nullptr;
    ControlsTest::TearDown();
  }
  // DlgRun returns only when the dialog closes, so the steps are queued first and the last one
  // must press OK (result 1) or Cancel (result 0).
  int Run(std::vector<std::function<void()>> steps) {
    SetIdleScript(std::move(steps));
    UnitsDlgData data{pres.get(), grid.unit, grid.gridX, grid.gridY, 0, 0};
    return DlgRun(DLG_UNITS_GRID, UnitsDlgProc, &data);
  }
  std::unique_ptr<PresInst> pres;
  UnitsGrid grid{};
};

// At 1000 units an inch the stored 196 is 4.98 mm, shown as 5.0. The typed 10 mm is 393.7 units,
// kept as 394; reading the displayed 0.39 inch back would give 390.
TEST_F(UnitsDialog, ALengthTypedInMillimetresIsKeptWhenInchesAreChosen) {
  std::string shownMm, shownInch;
  bool mmChecked = false;
  int r = Run({[&] {
                 mmChecked = IsDlgButtonChecked(Dialog(), IDC_UNIT_MM) == BST_CHECKED;
                 shownMm = Text(IDC_GRID_X);
                 Retype(IDC_GRID_X, "10");
               },
               [&] { ClickItem(IDC_UNIT_INCH); },
               [&] {
                 shownInch = Text(IDC_GRID_X);
                 ClickItem(IDC_GRID_SNAP);
               },
               [&] { ClickItem(IDOK); }});
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(mmChecked);
  EXPECT_EQ(shownMm, "5.0");
  EXPECT_EQ(grid.unit, UNIT_INCH);
  EXPECT_EQ(grid.gridX >> 16, 394u);  // 10 mm
  EXPECT_EQ(grid.gridX & 0xFFFF, 0u);
  EXPECT_EQ(shownInch, "0.39");
  EXPECT_EQ(grid.snapToGrid, 1);
  EXPECT_EQ(grid.displayGrid, 0);
}

TEST_F(UnitsDialog, CancelPutsBackTheUnitAndTheSpacings) {
  // Taken over, 20 mm would be 787 units, so both the spacing and the unit have something to undo.
  int r = Run({[&] { Retype(IDC_GRID_Y, "20"); },
               [&] { ClickItem(IDC_UNIT_POINT); },
               [&] { ClickItem(IDCANCEL); }});
  EXPECT_EQ(r, 0);
  EXPECT_EQ(grid.unit, UNIT_MM);
  EXPECT_EQ(grid.gridY, 196u << 16);
}

TEST_F(UnitsDialog, ASpacingOutsideItsRangeKeepsTheDialogOpen) {
  HWND dialog = 0;
  bool openAfterOk = false;
  int r = Run({[&] {
                 // The handle is kept because the active window may be the range message after OK.
                 dialog = Dialog();
                 Retype(IDC_GRID_X, "0.1");
               },
               [&] { ClickItem(IDOK); },
               [&] {
                 openAfterOk = IsWindow(dialog) != 0;
                 if (GetActiveWindow() != dialog) KeyPress(VK_RETURN);  // the range message
               },
               [&] { Retype(IDC_GRID_X, "12"); },
               [&] { ClickItem(IDOK); }});
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(grid.gridX >> 16, 472u);  // 12 mm
}

}  // namespace

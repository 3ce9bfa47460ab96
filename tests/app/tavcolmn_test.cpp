// Colour menus: the value tables, the grid's geometry and keys, and a user
// choosing from a drop-down control by keyboard and by mouse.
#include "app/tavcolmn.h"

#include <string>
#include <vector>

#include "app/drawserv.h"
#include "app/program/join.h"
#include "controls_fixture.h"

using namespace plat::test;

namespace {

// Exercises the colour menus with window messages, keys and clicks. The fixture builds a dialog
// with two drop-down controls, and the tests open grids over one shared palette and tie a control
// to a grid with CM_SETVALUE. A choice returns to the dialog as WM_COMMAND, and its procedure
// appends it to this list, so a test can check what was sent and also that nothing was. Where a
// click opens a grid, the keys or clicks that follow come from an idle script that has to be set
// before that first click.
std::vector<std::pair<int, int>> g_commands;  // (id, value) the dialog heard

// The control's id is read from wParam and the new value from lParam, so {101, 5} means that
// control 101 now holds 5. The message still goes on to the default procedure.
LRESULT DialogProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND) g_commands.push_back({static_cast<int>(wp), static_cast<int>(lp)});
  return DefWindowProc(w, m, wp, lp);
}

// Sized for the largest item number used here, 273: items 0 to 17 form the palette block and 18 to
// 273 the library grid.
COLORREF g_palette[274];

class ColourMenus : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    TavJoinSubsystems();  // the drawing services
    g_commands.clear();
    // The factors spread the entries over the colour range; entry 5, for example, is RGB(35, 65,
    // 145), which the pixel test reads back.
    for (int i = 0; i < 274; ++i) g_palette[i] = RGB(i * 7 % 256, i * 13 % 256, i * 29 % 256);
    // Replaces the computed RGB(14, 26, 58), because white is drawn in a way of its own.
    g_palette[2] = RGB(255, 255, 255);
    // The window classes must be registered before the controls below can be created from them.
    ASSERT_TRUE(CMRegister(App().instance));
    CMInitMetrics();
    WNDCLASS wc{};
    wc.lpfnWndProc = DialogProc;
    wc.hInstance = App().instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = "ColourDialog";
    RegisterClass(&wc);
    dialog = CreateWindow("ColourDialog", "Attributes", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 300, 200,
                          App().frame, 0, App().instance, nullptr);
    // Ids 101 and 102, at heights 20 and 60. The order of creation is also the tab order, which
    // the Tab test depends on.
    for (int i = 0; i < 2; ++i)
      controls[i] = CreateWindow(CM_CLASS_CONTROL, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 20 + 40 * i, 60, 20,
                                 dialog, static_cast<HMENU>(101 + i), App().instance, nullptr);
    PumpUntilIdle();
  }
  void TearDown() override {
    // Destroying the dialog takes its child controls along before the grids they refer to are
    // closed.
    DestroyWindow(dialog);
    for (HWND g : grids) CMClose(g);
    AppDrawServicesInstall(nullptr);
    ControlsTest::TearDown();
  }
  // The handle is kept for TearDown to close, so a test that closes a grid itself has to take it
  // off the list.
  HWND Grid(int kind) {
    HWND g = CMPopup(dialog, kind, g_palette, App().instance);
    grids.push_back(g);
    return g;
  }
  // A control takes the grid in wParam and the value in lParam. A grid that gets the same message
  // takes the value in wParam.
  void Attach(HWND control, HWND grid, int value) { SendMessage(control, CM_SETVALUE, grid, value); }
  POINT ControlPoint(HWND control) { return ClientPoint(control, 10, 10); }
  // The screen point of an item's swatch centre in an open grid.
  POINT ItemPoint(HWND grid, int item) {
    // Swatch rectangles are measured upwards from the lower edge of the client area, so top is
    // larger than bottom. Subtracting from the client height turns the middle into an ordinary
    // window coordinate.
    RECT s;
    EXPECT_TRUE(CMItemSwatch(CMRecord(grid), item, &s));
    RECT client;
    GetClientRect(grid, &client);
    return ClientPoint(grid, (s.left + s.right) / 2, client.bottom - (s.bottom + s.top) / 2);
  }
  HWND dialog = 0;
  HWND controls[2] = {};
  std::vector<HWND> grids;
};

TEST_F(ColourMenus, ValuesAndItemsBothWays) {
  // Each row must hold in both directions. The rows of kind 0 pass the number through, while kind
  // 2 goes through a table: item 0 is value 17, item 15 is 32, and item 16 drops back to 12.
  struct Case {
    int kind, item, value;
  } cases[] = {
      {0, 17, 17}, {0, 200, 200}, {2, 0, 17},  {2, 15, 32}, {2, 16, 12}, {2, 28, 16}, {2, 29, 1},
      {3, 1, 2},   {3, 2, 5},     {3, 3, 6},   {3, 4, 3},   {3, 5, 7},   {3, 6, 8},   {4, 0, 7},
      {4, 7, 0},   {7, 3, 3},   {8, 1, 3},   {8, 2, 1},   {8, 3, 4},   {8, 4, 2},
      {8, 17, 0},  {8, 9, 9},     {9, 0, 12},  {9, 12, 16}, {9, 13, 1},  {5, 255, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CMItemToValue(c.kind, c.item), c.value) << "kind " << c.kind << " item " << c.item;
    EXPECT_EQ(CMValueToItem(c.kind, c.value), c.item) << "kind " << c.kind << " value " << c.value;
  }
  // Every unlisted line style is a solid line; none and mixed pass both ways.
  EXPECT_EQ(CMValueToItem(3, 1), 5);
  // The round trip need not return the starting value: 1 goes to item 5, and item 5 stands for 7.
  EXPECT_EQ(CMItemToValue(3, CMValueToItem(3, 1)), 7);
  EXPECT_EQ(CMItemToValue(7, 10), 0);  // both item 10 and item 11 stand for no marker
  // Two items share value 0, so the way back has to settle on one of them, and that is 11.
  EXPECT_EQ(CMValueToItem(7, 0), 11);
  for (int kind = 0; kind < CM_KINDS; ++kind)
    for (int special : {CM_NONE, CM_MIXED}) {
      // These two must bypass the tables for each kind, or they would be taken for item numbers.
      EXPECT_EQ(CMItemToValue(kind, special), special);
      EXPECT_EQ(CMValueToItem(kind, special), special);
    }
}

TEST_F(ColourMenus, GridGeometryAndHitTest) {
  HWND g = Grid(CM_KIND_COLORS);
  ASSERT_NE(g, 0);
  ColourMenu* cm = CMRecord(g);
  RECT s;
  ASSERT_TRUE(CMItemSwatch(cm, 18, &s));  // first library item: bottom left
  EXPECT_EQ(s.left, 8);
  EXPECT_EQ(s.bottom, 8);
  ASSERT_TRUE(CMItemSwatch(cm, 0, &s));  // palette block above the library grid
  EXPECT_EQ(s.bottom, CMLayout(4).yOffset + 8);
  // The samples sit at the ends of the blocks: 0 and 17 are the first and last palette items, 18
  // and 33 the ends of the lowest library row, and 273 the last item.
  for (int item : {0, 15, 17, 18, 33, 273}) {
    ASSERT_TRUE(CMItemSwatch(cm, item, &s));
    POINT inside{static_cast<int16_t>(s.left + 2), static_cast<int16_t>(s.bottom + 2)};
    EXPECT_EQ(CMHitTest(cm, inside), item);
  }
  // Swatches start 8 pixels in from the left and the bottom, so this point lies in the margin and
  // hits nothing.
  EXPECT_EQ(CMHitTest(cm, POINT{2, 2}), -1);
  RECT rc;
  GetWindowRect(g, &rc);
  EXPECT_EQ(rc.right - rc.left, 16 * 17 + 16);
  EXPECT_EQ(rc.bottom - rc.top, 6 * 20 + 210 + 16 + 15);
  // A kind beyond the known ones gives no window. The call bypasses Grid, so no zero handle gets
  // onto the list.
  EXPECT_EQ(CMPopup(dialog, 10, g_palette, App().instance), 0);
}

TEST_F(ColourMenus, HomeEndAndArrowsInAGrid) {
  HWND g = Grid(CM_KIND_COLORS);
  SendMessage(g, CM_SETVALUE, 0, 0);
  SendMessage(g, CM_KEY, VK_HOME, 0);
  EXPECT_EQ(SendMessage(g, CM_GETVALUE, 0, 0), 15);  // top left of the palette block
  SendMessage(g, CM_KEY, VK_END, 0);
  EXPECT_EQ(SendMessage(g, CM_GETVALUE, 0, 0), 33);  // bottom right of the library grid
  // Library rows hold 16 items and are numbered upwards, so Up adds 16: 33 becomes 49.
  SendMessage(g, CM_KEY, VK_UP, 0);
  EXPECT_EQ(SendMessage(g, CM_GETVALUE, 0, 0), 49);
  SendMessage(g, CM_KEY, VK_LEFT, 0);
  EXPECT_EQ(SendMessage(g, CM_GETVALUE, 0, 0), 48);
  // Item 18 is the first of its row. Subtracting one would give 17, which lies in the palette
  // block, so the key must not simply count down.
  SendMessage(g, CM_SETVALUE, 18, 0);
  SendMessage(g, CM_KEY, VK_LEFT, 0);  // nothing further left: the item stays
  EXPECT_EQ(SendMessage(g, CM_GETVALUE, 0, 0), 18);
}

TEST_F(ColourMenus, HeldArrowKeysAreThrottled) {
  HWND g = Grid(CM_KIND_PALETTE);
  SendMessage(g, CM_SETVALUE, 0, 0);
  auto value = [&] { return SendMessage(g, CM_GETVALUE, 0, 0); };
  // The limit applies to WM_KEYDOWN; the CM_KEY messages in the test above move the item with no
  // clock step between them.
  SendMessage(g, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(value(), 1);
  SendMessage(g, WM_KEYDOWN, VK_RIGHT, 0);  // within 80 ms: ignored
  EXPECT_EQ(value(), 1);
  // Tests the edge exactly: at 79 ms the press is dropped, at 80 it counts. The dropped presses do
  // not restart the wait, or the one at 80 would be too early as well.
  AdvanceClock(79);
  PumpUntilIdle();
  SendMessage(g, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(value(), 1);
  AdvanceClock(1);
  PumpUntilIdle();
  SendMessage(g, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(value(), 2);
  AdvanceClock(40);  // while the key repeats: 40 ms
  PumpUntilIdle();
  // The shorter wait holds although the direction changes.
  SendMessage(g, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(value(), 1);
  SendMessage(g, WM_KEYUP, VK_LEFT, 0);
  SendMessage(g, WM_KEYDOWN, VK_LEFT, 0);  // released: the next press counts at once
  EXPECT_EQ(value(), 0);
}

TEST_F(ColourMenus, ChoosingByKeyboardFromAControl) {
  HWND g = Grid(CM_KIND_PALETTE);
  Attach(controls[0], g, 4);
  SetFocus(dialog);
  PumpUntilIdle();
  POINT c = ControlPoint(controls[0]);
  // Steps run in turn as the program goes idle. Right moves from 4 to 5 and Return confirms, which
  // gives the command (101, 5).
  SetIdleScript({[] { KeyPress(VK_RIGHT); }, [] { KeyPress(VK_RETURN); }, [] {}});
  Click(c.x, c.y);
  PumpUntilIdle();
  // Emptied so that no leftover step can act on later input.
  SetIdleScript({});
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], std::make_pair(101, 5));
  EXPECT_EQ(SendMessage(controls[0], CM_GETVALUE, 0, 0), 5);
  EXPECT_FALSE(IsWindowVisible(g));
}

TEST_F(ColourMenus, ChoosingByMouseFromAControl) {
  HWND g = Grid(CM_KIND_LINE_STYLES);
  Attach(controls[0], g, 2);
  POINT c = ControlPoint(controls[0]);
  SetIdleScript({[&] {
                   // The point is worked out inside the step, when the grid is open and in place.
                   // Item 6 of the line styles stands for value 8, so the command carries 8.
                   POINT p = ItemPoint(g, 6);  // "None"
                   Click(p.x, p.y);
                 },
                 [] {}});
  Click(c.x, c.y);
  PumpUntilIdle();
  SetIdleScript({});
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], std::make_pair(101, 8));
}

TEST_F(ColourMenus, TheSameValueOrEscapeSendsNothing) {
  HWND g = Grid(CM_KIND_PALETTE);
  Attach(controls[0], g, 3);
  POINT c = ControlPoint(controls[0]);
  // Return without a move confirms the value 3 that is already there, which is no change to
  // report.
  SetIdleScript({[] { KeyPress(VK_RETURN); }, [] {}});
  Click(c.x, c.y);
  PumpUntilIdle();
  // Right moves the mark to 4, but Escape drops it and the control keeps 3.
  SetIdleScript({[] { KeyPress(VK_RIGHT); }, [] { KeyPress(VK_ESCAPE); }, [] {}});
  SetFocus(dialog);
  Click(c.x, c.y);
  PumpUntilIdle();
  SetIdleScript({});
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(SendMessage(controls[0], CM_GETVALUE, 0, 0), 3);
}

TEST_F(ColourMenus, TabClosesAndOpensTheNextControlsGrid) {
  HWND g = Grid(CM_KIND_PALETTE);
  Attach(controls[0], g, 0);
  Attach(controls[1], g, 7);
  POINT c = ControlPoint(controls[0]);
  // Tab chooses item 1 and moves on; the second control opens the grid at once,
  // where Escape closes it.
  SetIdleScript({[] { KeyPress(VK_RIGHT); }, [] { KeyPress(VK_TAB); }, [] { KeyPress(VK_ESCAPE); }, [] {}});
  Click(c.x, c.y);
  PumpUntilIdle();
  SetIdleScript({});
  // Just the first control reports; the second one's grid was left by Escape.
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], std::make_pair(101, 1));
  EXPECT_EQ(GetFocus(), controls[1]);
  // Both controls share this one grid, so it was opened once for each.
  EXPECT_EQ(CMRecord(g)->openCount, 2);
}

TEST_F(ColourMenus, WhiteIsAFrameInTheGridButFilledOnTheFace) {
  HWND g = Grid(CM_KIND_PALETTE);
  Attach(controls[0], g, 2);  // palette colour 2 is white
  // Moves the mark away from item 2, so that its edge is read without the mark on it.
  SendMessage(g, CM_SETVALUE, 0, 0);
  ShowWindow(g, SW_SHOWNA);
  PumpUntilIdle();
  RECT s, client;
  ASSERT_TRUE(CMItemSwatch(CMRecord(g), 2, &s));
  GetClientRect(g, &client);
  int top = client.bottom - s.top;
  EXPECT_EQ(WindowPixel(g, s.left, top), GetSysColor(COLOR_WINDOWFRAME) & 0xFFFFFF);
  // A coloured item is filled.
  ASSERT_TRUE(CMItemSwatch(CMRecord(g), 5, &s));
  // A COLORREF keeps red in the low byte, while the pixel read back has it in the high one, so red
  // and blue are swapped: entry 5 goes from 0x914123 to 0x234191.
  EXPECT_TRUE(PixelNear(WindowPixel(g, (s.left + s.right) / 2, client.bottom - (s.top + s.bottom) / 2),
                        (g_palette[5] & 0xFF) << 16 | (g_palette[5] & 0xFF00) | (g_palette[5] >> 16 & 0xFF), 0));
  // On the control face white is filled: the swatch area has no frame-coloured pixel inside.
  EXPECT_EQ(WindowPixel(controls[0], 6, 10), 0xFFFFFFu);
  // Changes the value with no grid handle given, and the face must follow.
  SendMessage(controls[0], CM_SETVALUE, 0, 5);
  PumpUntilIdle();
  EXPECT_NE(WindowPixel(controls[0], 6, 10), 0xFFFFFFu);
}

TEST_F(ColourMenus, MarkersAndPatternsDrawThroughTheGraphicsServices) {
  HWND markers = Grid(CM_KIND_MARKERS);
  ASSERT_NE(CMRecord(markers)->markers, nullptr);
  ASSERT_NE(CMRecord(markers)->pbc, nullptr);
  SendMessage(markers, CM_SETVALUE, 3, 0);
  ShowWindow(markers, SW_SHOWNA);
  HWND fills = Grid(CM_KIND_PATTERNS);
  SendMessage(fills, CM_SETVALUE, 16, 0);
  ShowWindow(fills, SW_SHOWNA);
  PumpUntilIdle();
  // The solid fill (value 16, item 12) is black all over its swatch.
  RECT s, client;
  ASSERT_TRUE(CMItemSwatch(CMRecord(fills), 12, &s));
  GetClientRect(fills, &client);
  EXPECT_EQ(WindowPixel(fills, s.left + 5, client.bottom - s.bottom - 5), 0u);
  // Some marker pixel is drawn in its cell.
  ASSERT_TRUE(CMItemSwatch(CMRecord(markers), 3, &s));
  GetClientRect(markers, &client);
  int dark = 0;
  // Searches 40 columns over the full height of the swatch for black, since the test does not
  // depend on the marker's exact shape.
  for (int x = s.left; x < s.left + 40; ++x)
    for (int y = s.bottom; y < s.top; ++y) dark += WindowPixel(markers, x, client.bottom - y) == 0;
  EXPECT_GT(dark, 0);
}

}  // namespace

namespace {

TEST_F(ColourMenus, AGridInADialogReportsClicksToItsNotifyWindow) {
  // The kind travels in the window style beside CMS_IN_DIALOG, so such a grid is made without
  // CMPopup. Being a child, it goes when the dialog is destroyed.
  HWND grid = CreateWindow(CM_CLASS_DIALOG, "", WS_CHILD | WS_VISIBLE | CMS_IN_DIALOG | CM_KIND_LINE_WIDTHS, 100, 10,
                           180, 120, dialog, static_cast<HMENU>(120), App().instance, nullptr);
  ASSERT_NE(grid, 0);
  SendMessage(grid, CM_SETVALUE, 1, 0);  // palettes and contexts come with this message
  // For this grid wParam names the window to be told of clicks.
  SendMessage(grid, CM_SETNAMES, static_cast<WPARAM>(dialog), 0);
  PumpUntilIdle();
  // The value is turned into its item to find the place to click, and the command must bring the
  // value 4 back, under the grid's own id 120.
  POINT p = ItemPoint(grid, CMValueToItem(CM_KIND_LINE_WIDTHS, 4));
  Click(p.x, p.y);
  PumpUntilIdle();
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], std::make_pair(120, 4));
  EXPECT_EQ(GetFocus(), grid);  // a click gives the grid in a dialog the focus
}

TEST_F(ColourMenus, AControlOutlivingItsGridIsLeftWithoutOne) {
  HWND g = Grid(CM_KIND_PALETTE);
  Attach(controls[0], g, 3);
  CMClose(g);
  // The grid is closed already, so TearDown must not close it again.
  grids.clear();
  // Forces a repaint, so the control has to draw itself after its grid is gone.
  InvalidateRect(controls[0], nullptr, TRUE);
  PumpUntilIdle();
  POINT c = ControlPoint(controls[0]);
  Click(c.x, c.y);  // opens nothing, touches nothing freed
  PumpUntilIdle();
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(CMRecord(controls[0]), nullptr);
}

TEST_F(ColourMenus, PaletteGridsNameTheMarkedColour) {
  // One slot of CM_NAME_SIZE bytes for each of the 18 palette colours. Static storage keeps the
  // table valid for as long as the grid might read it.
  static char names[18 * CM_NAME_SIZE] = {};
  std::snprintf(names + 5 * CM_NAME_SIZE, CM_NAME_SIZE, "Sea green");
  HWND g = Grid(CM_KIND_PALETTE);
  SendMessage(g, CM_SETNAMES, 0, reinterpret_cast<LPARAM>(names));
  SendMessage(g, CM_SETVALUE, 5, 0);
  ShowWindow(g, SW_SHOWNA);
  PumpUntilIdle();
  const RECT& box = CMRecord(g)->paletteNameBox;
  RECT client;
  GetClientRect(g, &client);
  int dark = 0;
  // The box is measured upwards too, so its top edge gives the smaller y and the loop starts
  // there.
  for (int x = box.left; x < box.right; ++x)
    for (int y = client.bottom - box.top; y < client.bottom - box.bottom; ++y) dark += WindowPixel(g, x, y) == 0;
  EXPECT_GT(dark, 10);  // ": Sea green" is written beside the title
}

}  // namespace

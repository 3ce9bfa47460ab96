// Icon boxes and dialog bitmap buttons: pressing, latching and toggling as a
// user clicks them, bitmaps scaled into their box, and rows of bitmap buttons.
#include "app/tavicon.h"

#include <vector>

#include "controls_fixture.h"

using namespace plat::test;

namespace {

std::vector<std::pair<int, LPARAM>> g_clicks;

LRESULT ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND) g_clicks.push_back({static_cast<int>(wp), lp});
  return DefWindowProc(w, m, wp, lp);
}

class IconBoxes : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    g_clicks.clear();
    ASSERT_TRUE(IconBoxRegister(App().instance));
    SetWindowLong(App().frame, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ParentProc));
  }
  HWND Box(uint16_t flags, int id, uint16_t bitmap = 402, int w = 40, int h = 32) {
    return IconBoxCreate(App().frame, App().instance, App().resources, 0, flags, bitmap, id, 10, 10 + id * 40, w, h);
  }
  void Press(HWND box) {
    AdvanceClock(1000);  // separate presses, not a double click
    POINT p = ClientPoint(box, 5, 5);
    MouseDown(Button::Left, p.x, p.y);
    PumpUntilIdle();
  }
  void Release(HWND box, int x = 5, int y = 5) {
    POINT p = ClientPoint(box, x, y);
    MouseMove(p.x, p.y);
    MouseUp(Button::Left, p.x, p.y);
    PumpUntilIdle();
  }
};

TEST_F(IconBoxes, APushBoxReportsOnAReleaseInside) {
  HWND b = Box(0, 1);
  Press(b);
  EXPECT_EQ(GetCapture(), b);
  EXPECT_TRUE(g_clicks.empty());
  Release(b);
  ASSERT_EQ(g_clicks.size(), 1u);
  EXPECT_EQ(g_clicks[0], std::make_pair(1, LPARAM{0}));
  Press(b);
  Release(b, 100, 100);  // released outside: nothing
  EXPECT_EQ(g_clicks.size(), 1u);
  EXPECT_EQ(IconBoxGetState(b), 0);
  AdvanceClock(1000);
  POINT p = ClientPoint(b, 5, 5);
  DoubleClick(p.x, p.y);
  PumpUntilIdle();
  // The first click reports as a click, the second as a double click.
  ASSERT_EQ(g_clicks.size(), 3u);
  EXPECT_EQ(g_clicks[1], std::make_pair(1, LPARAM{0}));
  EXPECT_EQ(g_clicks[2], std::make_pair(1, LPARAM{1}));
}

TEST_F(IconBoxes, ToggleOnPressReportsAtOnceWithoutCapture) {
  HWND b = Box(IB_TOGGLE_ON_PRESS, 2);
  Press(b);
  EXPECT_EQ(g_clicks.size(), 1u);
  EXPECT_NE(GetCapture(), b);
  EXPECT_EQ(IconBoxGetState(b), 1);
  Release(b);
  EXPECT_EQ(g_clicks.size(), 1u);
}

TEST_F(IconBoxes, LatchingBoxesStayDown) {
  HWND b = Box(IB_LATCHING, 3);
  Press(b);
  Release(b);
  EXPECT_EQ(IconBoxGetState(b), 1);
  Press(b);  // a latched-down box ignores presses
  EXPECT_NE(GetCapture(), b);
  Release(b);
  EXPECT_EQ(IconBoxGetState(b), 1);
  EXPECT_EQ(g_clicks.size(), 1u);
  EXPECT_EQ(IconBoxSelect(b, 1), 1);
  EXPECT_EQ(IconBoxSelect(b, 0), 0);
  EXPECT_EQ(IconBoxGetState(b), 0);
  HWND down = Box(IB_DOWN, 4);
  EXPECT_EQ(IconBoxGetState(down), 1);
}

TEST_F(IconBoxes, BitmapsScaleByWholeMultiplesAndCentre) {
  // A 16 x 15 bitmap in a 40 x 32 box is drawn twice its size, centred: from (4, 1).
  HWND b = Box(IB_COPY | IB_FLAT, 5, 402, 40, 32);
  PumpUntilIdle();
  // The tick's first green pixel is at (13, 2) of the bitmap: (4 + 26, 1 + 4) doubled.
  EXPECT_TRUE(PixelNear(WindowPixel(b, 4 + 26, 1 + 4), 0x008000, 0));
  EXPECT_TRUE(PixelNear(WindowPixel(b, 4 + 27, 1 + 5), 0x008000, 0));
  EXPECT_TRUE(PixelNear(WindowPixel(b, 2, 16), 0xC0C0C0, 0));  // the light-gray margin
}

TEST_F(IconBoxes, TextBoxesTakeNewTexts) {
  HWND b = Box(IB_TEXT, 6, 0);
  SendMessage(b, IBM_SETTEXT, 0, reinterpret_cast<LPARAM>("Page"));
  SendMessage(b, IBM_SETTEXT, 0, reinterpret_cast<LPARAM>("Sorter"));
  PumpUntilIdle();
  int dark = 0;
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 14; ++y) dark += WindowPixel(b, x, y) == 0;
  EXPECT_GT(dark, 0);
  DestroyWindow(b);  // frees the text
}

struct Drawn {
  UINT id;
  int checked;
};

LRESULT BmpDialogProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DRAWITEM) {
    DlgBmpDraw(w, reinterpret_cast<const DRAWITEMSTRUCT*>(lp), 0);
    return 1;
  }
  return DefWindowProc(w, m, wp, lp);
}

TEST_F(IconBoxes, BitmapButtonsLineUpAndNonNumbersStayBlank) {
  WNDCLASS wc{};
  wc.lpfnWndProc = BmpDialogProc;
  wc.hInstance = App().instance;
  wc.lpszClassName = "BmpDialog";
  RegisterClass(&wc);
  HWND dialog = CreateWindow("BmpDialog", "", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200, App().frame, 0,
                             App().instance, nullptr);
  for (int id = 10; id <= 15; ++id)
    CreateWindow("button", id == 15 ? "none" : (id % 2 ? "403" : "402"), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                 20 + id, 30, 30, 30, dialog, static_cast<HMENU>(id), App().instance, nullptr);
  EnableWindow(GetDlgItem(dialog, 12), FALSE);
  DlgBmpLayout(dialog, 10, 15, 1);
  auto place = [&](int id) {
    RECT rc;
    GetWindowRect(GetDlgItem(dialog, id), &rc);
    POINT p{rc.left, rc.top};
    ScreenToClient(dialog, &p);
    return std::make_pair(static_cast<int>(p.x), static_cast<int>(rc.right - rc.left));
  };
  EXPECT_EQ(place(10), std::make_pair(30, 16));
  EXPECT_EQ(place(11), std::make_pair(45, 16));
  EXPECT_EQ(place(12), std::make_pair(32, 30));  // disabled: stays where it was
  EXPECT_EQ(place(13), std::make_pair(60, 16));
  EXPECT_EQ(place(14), std::make_pair(75, 16));
  EXPECT_EQ(place(15).first, 90);
  PumpUntilIdle();
  // The button whose caption is no number is left blank: no bevel, no bitmap.
  auto green = [&](int id) {
    int n = 0;
    for (int x = 0; x < 16; ++x)
      for (int y = 0; y < 15; ++y) n += WindowPixel(GetDlgItem(dialog, id), x, y) == 0x008000;
    return n;
  };
  EXPECT_GT(green(14), 0);
  EXPECT_EQ(green(15), 0);
  int rows[] = {11, 15};
  DlgBmpLayoutGroups(dialog, 10, 15, rows, 2);
  EXPECT_EQ(place(12).first, 30);  // the second row starts under the first button
  DestroyWindow(dialog);
}

}  // namespace

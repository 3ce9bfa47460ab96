// Window frames as a user works them: hit testing, the caption look and
// drawing into it, window scroll bars clicked and dragged, moving and sizing
// by keyboard and mouse within WM_GETMINMAXINFO limits, the size boxes.
#include "user_fixture.h"
#include "user/nonclient.h"
#include "win/cursor.h"

using namespace usertest;
using plat::test::Button;

namespace {

// A system colour as a screen pixel (0x00RRGGBB).
uint32_t Px(int index) {
  // COLORREF keeps red in its low byte, so the channels are swapped by hand: RGB(255, 0, 0) is
  // 0x0000FF as a COLORREF and leaves here as 0xFF0000, the order ScreenPixel and WindowPixel are
  // compared in.
  COLORREF c = GetSysColor(index);
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// The helpers hold no state of their own: they look at the window's rectangle and at the message
// log in Rec().seen. Input is queued first and takes effect in PumpUntilIdle, so rectangles and
// logs are read after the pump. A test that counts messages from one action has to empty the log
// before it.
class FrameTest : public UserTest {
protected:
  static RECT WinRect(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  }
  // Scroll messages a window received: (code, position) pairs.
  static std::vector<std::pair<int, int>> Scrolls(HWND h, UINT msg) {
    // The whole wParam is the code and the low word of lParam the position. The int16_t cast keeps
    // the sign, so 0xFFFB reads as -5 and not 65531. Arrival order is kept, which the tests rely
    // on when they look at the first or the last entries.
    std::vector<std::pair<int, int>> out;
    for (const Seen& s : Rec().seen)
      if (s.hwnd == h && s.msg == msg)
        out.emplace_back(static_cast<int>(s.wp), static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(s.lp))));
    return out;
  }
  static int Count(const std::vector<std::pair<int, int>>& v, int code) {
    return static_cast<int>(std::count_if(v.begin(), v.end(), [&](auto& p) { return p.first == code; }));
  }
};

TEST_F(FrameTest, HitTestsFollowTheFrameGeometry) {
  DWORD style = WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE;
  // The case table is relative to the window's corner at (100, 50), and its far edges come from
  // the 300 x 200 size.
  HWND h = Top(100, 50, 300, 200, style);
  const int f = GetSystemMetrics(SM_CXFRAME), size = GetSystemMetrics(SM_CXSIZE);
  const int cap = GetSystemMetrics(SM_CYCAPTION), sb = GetSystemMetrics(SM_CXVSCROLL);
  // The points at 1 and at 298 or 198 lie in the sizing border. The maximize box is the rightmost
  // one, so the minimize box is reached by going one box width further left. The point 3 pixels
  // inside the frame at the bottom right falls in the square where the two scroll bars meet, which
  // answers HTSIZE.
  struct Case {
    int x, y, hit;
  } cases[] = {
      {1, 100, HTLEFT},          {298, 100, HTRIGHT},         {150, 1, HTTOP},
      {150, 198, HTBOTTOM},      {1, 1, HTTOPLEFT},           {298, 1, HTTOPRIGHT},
      {1, 198, HTBOTTOMLEFT},    {298, 198, HTBOTTOMRIGHT},   {f + 2, f + 2, HTSYSMENU},
      {150, f + 5, HTCAPTION},   {300 - f - 2, f + 2, HTZOOM}, {300 - f - size - 3, f + 2, HTREDUCE},
      {150, 100, HTCLIENT},      {300 - f - sb / 2, 100, HTVSCROLL}, {150, 200 - f - 3, HTHSCROLL},
      {300 - f - 3, 200 - f - 3, HTSIZE}, {400, 100, HTNOWHERE},
  };
  // WM_NCHITTEST takes screen coordinates with x in the low word, so {298, 100} is sent as (398,
  // 150).
  for (const Case& c : cases)
    EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MAKELONG(100 + c.x, 50 + c.y)), c.hit) << c.x << "," << c.y;
  (void)cap;
  // A maximized window has no sizing border.
  ShowWindow(h, SW_SHOWMAXIMIZED);
  // Read after maximizing, because the window no longer stands at the position it was created
  // with.
  RECT r = WinRect(h);
  EXPECT_NE(SendMessage(h, WM_NCHITTEST, 0, MAKELONG(r.left + f + 1, 200)), HTLEFT);
}

TEST_F(FrameTest, CaptionColoursFollowActivationAndTheTitleIsDrawn) {
  // The title is empty so that the pixel sampled in the middle of the caption is plain caption
  // colour and not part of a letter.
  HWND a = Top(20, 20, 300, 150, WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Rec", "");
  plat::test::PumpUntilIdle();
  const int f = GetSystemMetrics(SM_CXFRAME);
  RECT wr = WinRect(a);
  int cy = wr.top + f + 5, cx = wr.left + 150;
  EXPECT_EQ(plat::test::ScreenPixel(cx, cy), Px(COLOR_ACTIVECAPTION));
  // The second window takes the activation but stands clear of the first, which covers (20, 20) to
  // (320, 170). The same caption pixel therefore stays visible and can be sampled again.
  HWND b = Top(400, 300, 200, 100);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(plat::test::ScreenPixel(cx, cy), Px(COLOR_INACTIVECAPTION));
  // The system box and both size boxes are button faces.
  EXPECT_EQ(plat::test::ScreenPixel(wr.left + f + 1, wr.top + f + 1), Px(COLOR_BTNFACE));
  // Two pixels in from the frame on the right is the rightmost box. A point in the bare strip
  // would give the inactive caption colour.
  EXPECT_EQ(plat::test::ScreenPixel(wr.right - f - 2, wr.top + f + 1), Px(COLOR_BTNFACE));

  // A title puts caption-text pixels into the strip.
  SetWindowText(a, "WWWWWWWW");
  plat::test::PumpUntilIdle();
  // Counts the pixels that differ from the inactive caption colour, since the other window is
  // still the active one. The scan starts and ends 60 pixels from the sides because a box inside
  // it would count as ink. The threshold is low, as the exact number depends on the font.
  int ink = 0;
  for (int x = wr.left + 60; x < wr.right - 60; ++x)
    for (int y = wr.top + f; y < wr.top + f + GetSystemMetrics(SM_CYCAPTION) - 2; ++y)
      ink += plat::test::ScreenPixel(x, y) != (Px(COLOR_INACTIVECAPTION));
  EXPECT_GT(ink, 20);
}

TEST_F(FrameTest, DrawingIntoTheCaptionThroughAWindowDCOutsidePaint) {
  HWND h = Top(20, 20, 300, 150);
  plat::test::PumpUntilIdle();
  const int f = GetSystemMetrics(SM_CXFRAME), size = GetSystemMetrics(SM_CXSIZE), b = GetSystemMetrics(SM_CXBORDER);
  // The strip between the system box and the size boxes.
  RECT strip{static_cast<int16_t>(f + b + size), static_cast<int16_t>(f), static_cast<int16_t>(300 - f - 2 * (size + b)),
             static_cast<int16_t>(f + GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CYBORDER))};
  // A window DC has its origin at the corner of the whole window, not of the client area, so the
  // strip is given in window coordinates and the caption can be reached.
  HDC dc = GetWindowDC(h);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // RECT members are 16 bits wide here and the sums are int, so the casts are needed for brace
  // initialisation to compile.
  RECT mark{static_cast<int16_t>(strip.left), strip.top, static_cast<int16_t>(strip.left + 10), strip.bottom};
  FillRect(dc, &mark, red);
  ReleaseDC(h, dc);
  // FillRect does not leave the brush selected in the DC, so it can be deleted at once.
  DeleteObject(red);
  EXPECT_EQ(plat::test::WindowPixel(h, strip.left, strip.top, false), 0xFF0000u);
  // FillRect leaves out the right and bottom edges, so the last red pixel is at left + 9 and
  // bottom - 1.
  EXPECT_EQ(plat::test::WindowPixel(h, strip.left + 9, strip.bottom - 1, false), 0xFF0000u);
  // The system box next to it is untouched.
  EXPECT_EQ(plat::test::WindowPixel(h, strip.left - 3, strip.top + 1, false), Px(COLOR_BTNFACE));
  // A frame repaint draws the caption again.
  SendMessage(h, WM_NCPAINT, 1, 0);
  // A wParam of 1 asks for the whole frame. The red mark is gone and the colour is the active one,
  // because the window has kept the activation.
  EXPECT_EQ(plat::test::WindowPixel(h, strip.left, strip.top, false), Px(COLOR_ACTIVECAPTION));
}

TEST_F(FrameTest, ScrollRangeAndPositionAreClampedAndAnEmptyRangeHidesTheBar) {
  HWND h = Top(20, 20, 300, 200, WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE);
  // Start values that the call must overwrite: a GetScrollRange that wrote nothing would leave -1
  // and fail.
  int lo = -1, hi = -1;
  GetScrollRange(h, SB_VERT, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  // The position starts at 0, outside the new range, and is moved up to 10. That is the old value
  // the first case expects.
  SetScrollRange(h, SB_VERT, 10, 50, TRUE);
  // Each row starts from the position the row before it left. Asking for 80 returns the previous
  // 20 and stores 50, the upper end; asking for -5 then returns 50 and stores 10, the lower end.
  struct Case {
    int set, old, now;
  } cases[] = {{20, 10, 20}, {80, 20, 50}, {-5, 50, 10}, {50, 10, 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(SetScrollPos(h, SB_VERT, c.set, TRUE), c.old) << c.set;
    EXPECT_EQ(GetScrollPos(h, SB_VERT), c.now) << c.set;
  }
  // Narrowing the range moves the position into it.
  SetScrollRange(h, SB_VERT, 0, 30, TRUE);
  // The last case left the position at 50, which the new upper end cuts to 30.
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 30);

  // The client area is measured with and without the bar. Equal ends of the range clear
  // WS_VSCROLL, and the strip the bar took goes back to the client area, so the right edge must
  // grow.
  RECT withBar;
  GetClientRect(h, &withBar);
  SetScrollRange(h, SB_VERT, 0, 0, TRUE);
  RECT without;
  GetClientRect(h, &without);
  EXPECT_FALSE(GetWindowLong(h, GWL_STYLE) & WS_VSCROLL);
  EXPECT_GT(without.right, withBar.right);
  // A horizontal range shows the other bar.
  SetScrollRange(h, SB_HORZ, 0, 10, TRUE);
  // The window was created without WS_HSCROLL, so the range call itself must have set the bit.
  EXPECT_TRUE(GetWindowLong(h, GWL_STYLE) & WS_HSCROLL);
  ShowScrollBar(h, SB_BOTH, FALSE);
  EXPECT_FALSE(GetWindowLong(h, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
  // Other bars and dead windows answer nothing.
  EXPECT_EQ(SetScrollPos(h, 7, 5, FALSE), 0);
  DestroyWindow(h);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
}

TEST_F(FrameTest, ClicksOnAWindowScrollBarSendEveryCode) {
  HWND h = Top(20, 20, 300, 300, WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE);
  SetScrollRange(h, SB_VERT, 0, 10, FALSE);
  // Half way along the range, the thumb leaves a page area on either side. At position 0 it would
  // sit against the upper arrow, and the click meant for SB_PAGEUP would land on it.
  SetScrollPos(h, SB_VERT, 5, TRUE);
  plat::test::PumpUntilIdle();
  // The layout is relative to the window's corner, so the window's screen position is added before
  // clicking.
  plat::user::NcLayout L = plat::user::LayoutOf(h);
  RECT wr = WinRect(h);
  int x = wr.left + (L.vScroll.left + L.vScroll.right) / 2;
  int top = wr.top + L.vScroll.top, bottom = wr.top + L.vScroll.bottom;
  int arrow = GetSystemMetrics(SM_CYVSCROLL);
  // Two pixels in from an end hits the arrow; the arrow's length plus 3 lands just beyond it, in
  // the page area.
  struct Case {
    int y;
    int code;
  } cases[] = {{top + 2, SB_LINEUP}, {bottom - 2, SB_LINEDOWN}, {top + arrow + 3, SB_PAGEUP},
               {bottom - arrow - 3, SB_PAGEDOWN}};
  for (const Case& c : cases) {
    // Emptied for each case so that the size check counts the messages of this click alone.
    Rec().seen.clear();
    // A second between clicks keeps them from being paired as a double click.
    plat::test::AdvanceClock(1000);
    plat::test::Click(x, c.y);
    plat::test::PumpUntilIdle();
    auto s = Scrolls(h, WM_VSCROLL);
    // Exactly one action code and its end: the button is released before the hold can repeat. The
    // assertion also guards the two indexes that follow.
    ASSERT_EQ(s.size(), 2u) << c.code;
    EXPECT_EQ(s[0].first, c.code);
    EXPECT_EQ(s[1].first, SB_ENDSCROLL);
  }
  // The bar captures the mouse while a button is held on it. A capture that was not given back
  // would keep sending later input to this window.
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(FrameTest, DraggingTheThumbTracksAndEndsWithItsPosition) {
  HWND h = Top(20, 20, 300, 300, WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE);
  SetScrollRange(h, SB_VERT, 0, 100, FALSE);
  plat::test::PumpUntilIdle();
  plat::user::NcLayout L = plat::user::LayoutOf(h);
  RECT wr = WinRect(h);
  int arrow = GetSystemMetrics(SM_CYVSCROLL);
  int x = wr.left + (L.vScroll.left + L.vScroll.right) / 2;
  // At position 0 the thumb starts right below the upper arrow, so half an arrow's length further
  // down is on the thumb and not in a page area.
  int thumbY = wr.top + L.vScroll.top + arrow + arrow / 2;
  plat::test::MouseDown(Button::Left, x, thumbY);
  // Far enough to leave position 0 but well short of the end, which is why the first tracked
  // position must lie strictly between 0 and 100. If this move were merged with the next one, the
  // first position seen would already be 100.
  plat::test::MouseMove(x, thumbY + 40);
  plat::test::KeyPress(VK_SHIFT);  // keeps the two moves apart in the queue
  plat::test::MouseMove(x, wr.top + L.vScroll.bottom + 50);  // past the end: the last position
  plat::test::MouseUp(Button::Left, x, wr.top + L.vScroll.bottom + 50);
  plat::test::PumpUntilIdle();
  auto s = Scrolls(h, WM_VSCROLL);
  // Guards the index size() - 2 used for the last but one message.
  ASSERT_GE(s.size(), 3u);
  EXPECT_GE(Count(s, SB_THUMBTRACK), 2);
  EXPECT_GT(s[0].second, 0);
  EXPECT_LT(s[0].second, 100);
  // The release reports the final position first and the end of scrolling after it. Any tracking
  // messages come before these two.
  EXPECT_EQ(s[s.size() - 2], std::make_pair(SB_THUMBPOSITION, 100));
  EXPECT_EQ(s.back().first, SB_ENDSCROLL);
  // The program decides the position; the bar itself did not move it.
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
}

TEST_F(FrameTest, HoldingAnArrowRepeatsOnTheClock) {
  HWND h = Top(20, 20, 300, 300, WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VISIBLE);
  plat::test::PumpUntilIdle();
  plat::user::NcLayout L = plat::user::LayoutOf(h);
  RECT wr = WinRect(h);
  int x = wr.left + L.hScroll.right - 3, y = wr.top + (L.hScroll.top + L.hScroll.bottom) / 2;
  // Taken before the press so that the hold lasts exactly 1000 ms of the test clock.
  uint32_t start = GetTickCount();
  plat::test::MouseDown(Button::Left, x, y);
  // The release has to be scheduled before the pump: the button is held while the pump runs, and
  // nothing later in the test could let it go.
  plat::test::ScheduleAt(start + 1000, [=] { plat::test::MouseUp(Button::Left, x, y); });
  plat::test::PumpUntilIdle();
  auto s = Scrolls(h, WM_HSCROLL);
  // One at once, the first repeat after 400 ms, then every 50 ms.
  EXPECT_GE(Count(s, SB_LINERIGHT), 10);
  // Repeats fall at 400, 450 and so on up to 1000 ms, which is 13, and the first message makes 14.
  // If the release at 1000 ms comes before the repeat due then, there are 13.
  EXPECT_LE(Count(s, SB_LINERIGHT), 14);
  // Calling back() on an empty vector is undefined, so the test stops here if nothing arrived.
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back().first, SB_ENDSCROLL);
}

TEST_F(FrameTest, MovingAndSizingByKeyboard) {
  HWND h = Top(100, 100, 250, 180);
  plat::test::PumpUntilIdle();
  // Move: two steps right, one down, Enter.
  PostMessage(h, WM_SYSCOMMAND, SC_MOVE, 0);
  // The command is posted, not sent, so it waits in the queue ahead of the keys. A sent SC_MOVE
  // would start moving before any key had been queued.
  plat::test::KeyPress(VK_RIGHT);
  plat::test::KeyPress(VK_RIGHT);
  plat::test::KeyPress(VK_DOWN);
  plat::test::KeyPress(VK_RETURN);
  plat::test::PumpUntilIdle();
  RECT r = WinRect(h);
  // An arrow key moves by 8 pixels: 100 + 2 * 8 = 116 across and 100 + 8 = 108 down.
  EXPECT_EQ(r.left, 116);
  EXPECT_EQ(r.top, 108);
  EXPECT_EQ(r.right - r.left, 250);

  // Escape leaves the window where it was.
  PostMessage(h, WM_SYSCOMMAND, SC_MOVE, 0);
  plat::test::KeyPress(VK_LEFT);
  plat::test::KeyPress(VK_ESCAPE);
  plat::test::PumpUntilIdle();
  // The left arrow had moved the frame to 108; Escape drops that and keeps 116.
  EXPECT_EQ(WinRect(h).left, 116);

  // Size: the first arrow picks the right edge.
  PostMessage(h, WM_SYSCOMMAND, SC_SIZE, 0);
  plat::test::KeyPress(VK_RIGHT);
  plat::test::KeyPress(VK_RIGHT);
  plat::test::KeyPress(VK_DOWN);
  plat::test::KeyPress(VK_RETURN);
  plat::test::PumpUntilIdle();
  r = WinRect(h);
  EXPECT_EQ(r.left, 116);
  // The press that picks an edge also moves it: two presses to the right give 250 + 16 = 266, and
  // the single press down picks the bottom edge and gives 180 + 8 = 188.
  EXPECT_EQ(r.right - r.left, 266);
  EXPECT_EQ(r.bottom - r.top, 188);
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(FrameTest, SizingStaysWithinTheMinMaxLimits) {
  // Installed before the window exists, so it answers from the start. The size 250 x 180 lies
  // between the two limits, which leaves room to reach both by sizing.
  Rec().on[WM_GETMINMAXINFO] = [](HWND, UINT, WPARAM, LPARAM lp) -> LRESULT {
    auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
    mm->ptMinTrackSize = POINT{200, 150};
    mm->ptMaxTrackSize = POINT{300, 220};
    return 0;
  };
  HWND h = Top(100, 100, 250, 180);
  plat::test::PumpUntilIdle();
  PostMessage(h, WM_SYSCOMMAND, SC_SIZE, 0);
  // Twenty steps of 8 are 160 pixels, asking for 410 x 340, well past the maximum of 300 x 220
  // both ways.
  for (int i = 0; i < 20; ++i)
    plat::test::KeyPress(VK_RIGHT);
  for (int i = 0; i < 20; ++i)
    plat::test::KeyPress(VK_DOWN);
  plat::test::KeyPress(VK_RETURN);
  plat::test::PumpUntilIdle();
  RECT r = WinRect(h);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 220);

  // Dragging the top-left corner far in stops at the minimum, the opposite corner stays.
  plat::test::AdvanceClock(1000);
  // One pixel inside the corner is in both sizing borders, so the left and top edges move
  // together.
  plat::test::MouseDown(Button::Left, r.left + 1, r.top + 1);
  // The window covers (100, 100) to (400, 320) now. A drag of 199 pixels would leave 101 x 21, so
  // the left edge must stop at 400 - 200 = 200 and the top edge at 320 - 150 = 170.
  plat::test::MouseMove(r.left + 200, r.top + 200);
  plat::test::MouseUp(Button::Left, r.left + 200, r.top + 200);
  plat::test::PumpUntilIdle();
  RECT s = WinRect(h);
  EXPECT_EQ(s.right, r.right);
  EXPECT_EQ(s.bottom, r.bottom);
  EXPECT_EQ(s.right - s.left, 200);
  EXPECT_EQ(s.bottom - s.top, 150);
}

TEST_F(FrameTest, DraggingTheCaptionMovesAndLeavesNoOutline) {
  HWND h = Top(100, 100, 250, 180);
  plat::test::PumpUntilIdle();
  // A reference for the bare desktop, taken from a point the window covers neither before nor
  // after the move.
  uint32_t desk = plat::test::ScreenPixel(500, 400);
  plat::test::AdvanceClock(1000);
  plat::test::MouseDown(Button::Left, 200, 110);
  // A detour on the way. The result depends on the press and the release alone: 230 - 200 = 30 and
  // 140 - 110 = 30, so the window goes from (100, 100) to (130, 130).
  plat::test::MouseMove(300, 250);
  plat::test::MouseMove(230, 140);
  plat::test::MouseUp(Button::Left, 230, 140);
  plat::test::PumpUntilIdle();
  RECT r = WinRect(h);
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(r.top, 130);
  EXPECT_EQ(plat::test::ScreenPixel(500, 400), desk);
  EXPECT_EQ(plat::test::ScreenPixel(398, 348), desk);  // where the outline passed
}

TEST_F(FrameTest, TheSizeBoxesMinimizeMaximizeAndRestore) {
  HWND h = Top(100, 100, 250, 180);
  plat::test::PumpUntilIdle();
  const int f = GetSystemMetrics(SM_CXFRAME), size = GetSystemMetrics(SM_CXSIZE);
  plat::test::AdvanceClock(1000);
  // The right edge is at 100 + 250 = 350; half a box in from the frame is the middle of the
  // rightmost box.
  plat::test::Click(350 - f - size / 2, 100 + f + 4);
  plat::test::PumpUntilIdle();
  EXPECT_TRUE(IsZoomed(h));
  // The boxes moved with the maximized frame, so the next click is worked out from the new
  // rectangle.
  RECT r = WinRect(h);
  plat::test::AdvanceClock(1000);
  plat::test::Click(r.right - f - size / 2, r.top + f + 4);  // now the restore box
  plat::test::PumpUntilIdle();
  EXPECT_FALSE(IsZoomed(h));
  EXPECT_EQ(WinRect(h).left, 100);

  // A press that leaves the box before the release does nothing.
  plat::test::AdvanceClock(1000);
  // One box further left is the minimize box. The press takes hold of it, but the release at (200,
  // 200) is in the client area.
  plat::test::MouseDown(Button::Left, 350 - f - size - size / 2, 100 + f + 4);
  plat::test::MouseMove(200, 200);
  plat::test::MouseUp(Button::Left, 200, 200);
  plat::test::PumpUntilIdle();
  EXPECT_FALSE(IsIconic(h));
  plat::test::AdvanceClock(1000);
  // A full click at the very point of the cancelled press. It minimizes, which shows that the
  // earlier press had hit the box and was undone by moving away.
  plat::test::Click(350 - f - size - size / 2, 100 + f + 4);
  plat::test::PumpUntilIdle();
  EXPECT_TRUE(IsIconic(h));

  // A double click on the caption maximizes.
  HWND g = Top(50, 50, 250, 180);
  plat::test::PumpUntilIdle();
  plat::test::AdvanceClock(1000);
  plat::test::DoubleClick(150, 50 + f + 4);
  plat::test::PumpUntilIdle();
  EXPECT_TRUE(IsZoomed(g));
}

TEST_F(FrameTest, ThePointerShowsTheSizingDirectionOnTheBorders) {
  HWND h = Top(100, 100, 250, 180);
  plat::test::PumpUntilIdle();
  // The window covers (100, 100) to (350, 280). Opposite corners share one diagonal shape, so the
  // top left and bottom right expect the same cursor and the top right the other one. The last
  // point is in the caption and must give the arrow back.
  struct Case {
    int x, y;
    LPCSTR shape;
  } cases[] = {{101, 180, IDC_SIZEWE}, {348, 180, IDC_SIZEWE},  {220, 101, IDC_SIZENS}, {220, 278, IDC_SIZENS},
               {101, 101, IDC_SIZENWSE}, {348, 278, IDC_SIZENWSE}, {348, 101, IDC_SIZENESW}, {220, 110, IDC_ARROW}};
  for (const Case& c : cases) {
    plat::test::MouseMove(c.x, c.y);
    // The cursor changes when the window handles the queued mouse message, so GetCursor is read
    // after the pump.
    plat::test::PumpUntilIdle();
    // Loading a predefined cursor again gives the same shared handle, so comparing handles
    // compares shapes.
    EXPECT_EQ(GetCursor(), LoadCursor(0, c.shape)) << c.x << "," << c.y;
  }
  // A maximized window has no sizing borders to show.
  ShowWindow(h, SW_SHOWMAXIMIZED);
  plat::test::MouseMove(1, 300);
  plat::test::PumpUntilIdle();
  EXPECT_NE(GetCursor(), LoadCursor(0, IDC_SIZEWE));
  (void)h;
}

TEST_F(FrameTest, AMinimizedWindowShowsAnIconAfterItsPaint) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = 1;
  // A class background given as a colour index needs the + 1, because a zero brush handle means no
  // background at all.
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.hIcon = LoadIcon(0, IDI_APPLICATION);
  wc.lpszClassName = "WithIcon";
  ASSERT_NE(RegisterClass(&wc), 0);
  for (const char* cls : {"Rec", "WithIcon"}) {
    HWND h = Top(100, 100, 250, 180, WS_OVERLAPPEDWINDOW | WS_VISIBLE, cls);
    ShowWindow(h, SW_MINIMIZE);
    plat::test::PumpUntilIdle();  // its paint and erase come after the frame was drawn
    ASSERT_TRUE(IsIconic(h));
    RECT r = WinRect(h);
    // Counts the pixels that are neither desktop nor window background. If the erase wiped the
    // icon, the rectangle would hold just those two colours and the count would be 0.
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        ink += plat::test::ScreenPixel(x, y) != Px(COLOR_BACKGROUND) && plat::test::ScreenPixel(x, y) != Px(COLOR_WINDOW);
    EXPECT_GT(ink, 30) << cls;
    // Both windows use the same place, so the first is removed before the second is counted.
    DestroyWindow(h);
  }
}

}  // namespace

namespace {

// The first click opens the system menu; the second, within the double-click
// time of the layer's clock, closes it and closes the window. A second click
// after the double-click time only closes the menu.
TEST_F(FrameTest, DoubleClickOnTheSystemMenuBoxClosesTheWindow) {
  const int f = GetSystemMetrics(SM_CXFRAME);
  // The two gaps lie on either side of the limit: 50 ms is well inside the double-click time, and
  // 100 ms more than that time is past it.
  struct Case {
    int gap;  // ms between the clicks
    bool closes;
  } cases[] = {{50, true}, {static_cast<int>(GetDoubleClickTime()) + 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    Rec().seen.clear();
    // A new window for each case, since the first case closes its own.
    HWND h = Top(100, 100, 250, 180);
    plat::test::PumpUntilIdle();
    plat::test::AdvanceClock(1000);
    // Two pixels inside the frame is in the system menu box, the point the hit test answers with
    // HTSYSMENU.
    plat::test::Click(100 + f + 2, 100 + f + 2);
    // There is no pump between the clicks. Both are queued with the gap between their times, and
    // the second is met while the menu opened by the first is up.
    plat::test::AdvanceClock(c.gap);
    plat::test::Click(100 + f + 2, 100 + f + 2);
    plat::test::PumpUntilIdle();
    // The low four bits of wParam are used by the system in WM_SYSCOMMAND, so they are masked off
    // before comparing with SC_CLOSE.
    bool sentClose = false;
    for (const Seen& s : Rec().seen)
      if (s.hwnd == h && s.msg == WM_SYSCOMMAND && (s.wp & 0xFFF0) == SC_CLOSE)
        sentClose = true;
    EXPECT_EQ(sentClose, c.closes);
    EXPECT_EQ(!IsWindow(h), c.closes);
    // The menu-only case leaves the window standing, so it is cleaned up here.
    if (IsWindow(h))
      DestroyWindow(h);
  }
}

}  // namespace

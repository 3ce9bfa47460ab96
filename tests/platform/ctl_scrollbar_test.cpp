// The scroll-bar control: codes sent for arrows, shaft and thumb, the repeat
// timing on the layer clock, the press's own loop, keys, signed 16-bit range and position, and a
// disabled bar.
#include "controls/controls_scrollbar.h"
#include "dialog_fixture.h"

namespace {

using namespace dlgtest;
namespace t = plat::test;
namespace c = plat::controls;
using usertest::Rec;

struct Scroll {
  UINT msg;
  int code;
  int pos;
  HWND bar;
  bool operator==(const Scroll&) const = default;
};

class ScrollBars : public usertest::UserTest {
protected:
  void SetUp() override {
    usertest::UserTest::SetUp();
    parent_ = Top(0, 0, 400, 300);
    t::PumpUntilIdle();
  }
  // A vertical bar 16 wide and 200 high, or a horizontal one 200 wide and 16 high.
  HWND Make(bool vertical, DWORD extra = 0) {
    HWND b = CreateWindow("SCROLLBAR", "", WS_CHILD | WS_VISIBLE | (vertical ? SBS_VERT : SBS_HORZ) | extra, 10, 10,
                          vertical ? 16 : 200, vertical ? 200 : 16, parent_, static_cast<HMENU>(3), 1, nullptr);
    t::PumpUntilIdle();
    return b;
  }
  std::vector<Scroll> Sent() {
    std::vector<Scroll> out;
    for (const auto& s : Rec().seen)
      if (s.hwnd == parent_ && (s.msg == WM_VSCROLL || s.msg == WM_HSCROLL))
        out.push_back({s.msg, static_cast<int>(s.wp), static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(s.lp))),
                       static_cast<HWND>(HIWORD(static_cast<uintptr_t>(s.lp)))});
    return out;
  }
  std::vector<int> Codes() {
    std::vector<int> out;
    for (const Scroll& s : Sent())
      out.push_back(s.code);
    return out;
  }
  // Input injected from inside the press's own loop (idle-script steps).
  static void Up(HWND b, int x, int y) {
    POINT p = t::ClientPoint(b, x, y);
    t::MouseUp(t::Button::Left, p.x, p.y);
  }
  static void To(HWND b, int x, int y) {
    POINT p = t::ClientPoint(b, x, y);
    t::MouseMove(p.x, p.y);
  }
  // Presses at (x, y) and runs until the press's loop is over; steps run while it waits.
  void Press(HWND b, int x, int y, std::vector<std::function<void()>> steps) {
    t::SetIdleScript(std::move(steps));
    POINT p = t::ClientPoint(b, x, y);
    t::MouseDown(t::Button::Left, p.x, p.y);
    t::PumpUntilIdle();
  }
  void Click(HWND b, int x, int y) {
    Press(b, x, y, {[=] { Up(b, x, y); }});
  }
  HWND parent_ = 0;
};

TEST_F(ScrollBars, ArrowAndShaftClicksSendTheirCodeThenEndScroll) {
  HWND v = Make(true);
  ASSERT_TRUE(c::ScrollCtlSetRange(v, 0, 100, true));
  ASSERT_TRUE(c::ScrollCtlSetPos(v, 50, true, nullptr));
  int arrow = GetSystemMetrics(SM_CYVSCROLL);
  struct Case {
    int y;
    int code;
  };
  const Case cases[] = {{2, SB_LINEUP}, {197, SB_LINEDOWN}, {arrow + 3, SB_PAGEUP}, {200 - arrow - 3, SB_PAGEDOWN}};
  for (const Case& k : cases) {
    Rec().seen.clear();
    Click(v, 8, k.y);
    std::vector<Scroll> expected{{WM_VSCROLL, k.code, 0, v}, {WM_VSCROLL, SB_ENDSCROLL, 0, v}};
    EXPECT_EQ(Sent(), expected) << k.y;
  }
  // The bar does not move its own thumb for line and page codes.
  int pos = -1;
  c::ScrollCtlGetPos(v, &pos);
  EXPECT_EQ(pos, 50);
  DestroyWindow(v);  // the horizontal bar takes the same place
  HWND h = Make(false);
  Rec().seen.clear();
  Click(h, 2, 8);
  ASSERT_FALSE(Sent().empty());
  EXPECT_EQ(Sent()[0].msg, static_cast<UINT>(WM_HSCROLL));
  EXPECT_EQ(Sent()[0].code, SB_LINELEFT);
}

TEST_F(ScrollBars, HeldArrowRepeatsAfterTheFirstDelayThenFasterWhileOverIt) {
  HWND v = Make(true);
  std::vector<size_t> counts;
  auto count = [&] { counts.push_back(Codes().size()); };
  Press(v, 8, 2, {
                     [&] { count(); t::AdvanceClock(399); },
                     [&] { count(); t::AdvanceClock(1); },
                     [&] { count(); t::AdvanceClock(100); },
                     [&] { t::AdvanceClock(100); },
                     [&] { count(); To(v, 8, 100); },  // off the arrow: no repeats
                     [&] { t::AdvanceClock(300); },
                     [&] { count(); To(v, 8, 3); },  // back on it: repeats again
                     [&] { t::AdvanceClock(100); },
                     [&] { count(); Up(v, 8, 3); },
                 });
  EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 2, 4, 4, 5}));
  EXPECT_EQ(Codes().back(), SB_ENDSCROLL);
  EXPECT_EQ(GetCapture(), 0);
  size_t n = Codes().size();
  t::AdvanceClock(1000);
  t::PumpUntilIdle();
  EXPECT_EQ(Codes().size(), n);  // the timer is gone
  for (int c : Codes())
    EXPECT_TRUE(c == SB_LINEUP || c == SB_ENDSCROLL);
}

std::vector<int> g_filterCodes;
LRESULT ScrollFilter(int code, WPARAM, LPARAM) {
  g_filterCodes.push_back(code);
  return 0;
}

TEST_F(ScrollBars, ThePressLoopRunsTheMessageFilterAndHoldsBackKeys) {
  HWND v = Make(true, WS_TABSTOP);
  g_filterCodes.clear();
  HHOOK hook = SetWindowsHookEx(WH_MSGFILTER, ScrollFilter, 0, 0);
  Press(v, 8, 2, {[&] { t::KeyPress(VK_DOWN); }, [&] { Up(v, 8, 2); }});
  UnhookWindowsHookEx(hook);
  ASSERT_FALSE(g_filterCodes.empty());
  for (int c : g_filterCodes)
    EXPECT_EQ(c, MSGF_SCROLLBAR);
  EXPECT_EQ(Codes(), (std::vector<int>{SB_LINEUP, SB_ENDSCROLL}));
}

TEST_F(ScrollBars, KeysSendCodesAndEndScrollOnRelease) {
  HWND v = Make(true, WS_TABSTOP);
  SetFocus(v);
  EXPECT_EQ(SendMessage(v, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  for (int vk : {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END})
    t::KeyPress(vk);
  t::PumpUntilIdle();
  std::vector<int> expected{SB_LINEUP,   SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL,
                            SB_PAGEDOWN, SB_ENDSCROLL, SB_TOP,      SB_ENDSCROLL, SB_BOTTOM, SB_ENDSCROLL};
  EXPECT_EQ(Codes(), expected);
}

TEST_F(ScrollBars, RangeAndPositionAreSigned16BitAndClamped) {
  HWND v = Make(true);
  int lo = 1, hi = 1, pos = 1, old = 99;
  c::ScrollCtlGetRange(v, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  c::ScrollCtlSetRange(v, -500, 500, false);
  c::ScrollCtlSetPos(v, -700, false, &old);
  EXPECT_EQ(old, 0);
  c::ScrollCtlGetPos(v, &pos);
  EXPECT_EQ(pos, -500);
  c::ScrollCtlSetPos(v, 0x12345, false, nullptr);  // wraps to 16 bits first: 0x2345
  c::ScrollCtlGetPos(v, &pos);
  EXPECT_EQ(pos, 500);
  c::ScrollCtlSetRange(v, -32768, 32767, false);
  c::ScrollCtlGetRange(v, &lo, &hi);
  EXPECT_EQ(lo, -32768);
  EXPECT_EQ(hi, 32767);
  c::ScrollCtlSetPos(v, 32767, false, nullptr);
  c::ScrollCtlGetPos(v, &pos);
  EXPECT_EQ(pos, 32767);
  // A new range pulls the position into it.
  c::ScrollCtlSetRange(v, 0, 10, false);
  c::ScrollCtlGetPos(v, &pos);
  EXPECT_EQ(pos, 10);
  // Not a scroll bar.
  EXPECT_FALSE(c::ScrollCtlGetPos(parent_, &pos));
  EXPECT_FALSE(c::ScrollCtlSetRange(parent_, 0, 1, false));
}

TEST_F(ScrollBars, AnEmptyRangeHasNoThumbAndTheBarStaysVisible) {
  HWND v = Make(true);
  c::ScrollCtlSetRange(v, 5, 5, true);
  EXPECT_TRUE(IsWindowVisible(v));
  int arrow = GetSystemMetrics(SM_CYVSCROLL);
  Click(v, 8, arrow + 10);  // the shaft without a thumb does nothing
  EXPECT_TRUE(Codes().empty());
}

TEST_F(ScrollBars, DisabledBarIgnoresInput) {
  HWND v = Make(true, WS_TABSTOP);
  EnableWindow(v, FALSE);
  Click(v, 8, 2);
  SendMessage(v, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_TRUE(Codes().empty());
}

}  // namespace

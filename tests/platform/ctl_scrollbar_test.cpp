// The scroll-bar control: codes sent for arrows, shaft and thumb, the repeat
// timing on the layer clock, keys, signed 16-bit range and position, and a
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
  void Press(HWND b, int x, int y) {
    POINT p = t::ClientPoint(b, x, y);
    t::MouseDown(t::Button::Left, p.x, p.y);
    t::PumpUntilIdle();
  }
  void Release(HWND b, int x, int y) {
    POINT p = t::ClientPoint(b, x, y);
    t::MouseUp(t::Button::Left, p.x, p.y);
    t::PumpUntilIdle();
  }
  void Move(HWND b, int x, int y) {
    POINT p = t::ClientPoint(b, x, y);
    t::MouseMove(p.x, p.y);
    t::PumpUntilIdle();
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
    Press(v, 8, k.y);
    Release(v, 8, k.y);
    std::vector<Scroll> expected{{WM_VSCROLL, k.code, 0, v}, {WM_VSCROLL, SB_ENDSCROLL, 0, v}};
    EXPECT_EQ(Sent(), expected) << k.y;
  }
  // The bar does not move its own thumb for line and page codes.
  int pos = -1;
  c::ScrollCtlGetPos(v, &pos);
  EXPECT_EQ(pos, 50);
  HWND h = Make(false);
  Rec().seen.clear();
  Press(h, 2, 8);
  Release(h, 2, 8);
  ASSERT_FALSE(Sent().empty());
  EXPECT_EQ(Sent()[0].msg, static_cast<UINT>(WM_HSCROLL));
  EXPECT_EQ(Sent()[0].code, SB_LINELEFT);
}

TEST_F(ScrollBars, HeldArrowRepeatsAfterTheFirstDelayThenFasterWhileOverIt) {
  HWND v = Make(true);
  Press(v, 8, 2);
  EXPECT_EQ(Codes(), (std::vector<int>{SB_LINEUP}));
  t::AdvanceClock(399);
  t::PumpUntilIdle();
  EXPECT_EQ(Codes().size(), 1u);
  t::AdvanceClock(1);
  t::PumpUntilIdle();
  EXPECT_EQ(Codes().size(), 2u);
  t::AdvanceClock(100);
  t::PumpUntilIdle();
  t::AdvanceClock(100);
  t::PumpUntilIdle();
  EXPECT_EQ(Codes().size(), 4u);
  // Off the arrow: no repeats; back on it: repeats again.
  Move(v, 8, 100);
  t::AdvanceClock(300);
  t::PumpUntilIdle();
  EXPECT_EQ(Codes().size(), 4u);
  Move(v, 8, 3);
  t::AdvanceClock(100);
  t::PumpUntilIdle();
  EXPECT_EQ(Codes().size(), 5u);
  Release(v, 8, 3);
  EXPECT_EQ(Codes().back(), SB_ENDSCROLL);
  size_t n = Codes().size();
  t::AdvanceClock(1000);
  t::PumpUntilIdle();
  EXPECT_EQ(Codes().size(), n);  // the timer is gone
}

TEST_F(ScrollBars, DraggingTheThumbTracksPositionsAndEndsWithThePosition) {
  HWND v = Make(true);
  c::ScrollCtlSetRange(v, 0, 10, false);
  int arrow = GetSystemMetrics(SM_CYVSCROLL), thumb = GetSystemMetrics(SM_CYVTHUMB);
  int top = arrow + thumb / 2;  // middle of the thumb at position 0
  Press(v, 8, top);
  EXPECT_TRUE(Codes().empty());
  int shaft = 200 - 2 * arrow - thumb;
  Move(v, 8, top + shaft / 2);
  Move(v, 8, top + shaft + 50);  // beyond the end: the last position
  Release(v, 8, top + shaft + 50);
  std::vector<Scroll> s = Sent();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].code, SB_THUMBTRACK);
  EXPECT_EQ(s[0].pos, 5);
  EXPECT_EQ(s[1].code, SB_THUMBTRACK);
  EXPECT_EQ(s[1].pos, 10);
  EXPECT_EQ(s[2].code, SB_THUMBPOSITION);
  EXPECT_EQ(s[2].pos, 10);
  EXPECT_EQ(s[3].code, SB_ENDSCROLL);
  int pos = -1;
  c::ScrollCtlGetPos(v, &pos);
  EXPECT_EQ(pos, 0);  // the owner sets the position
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
  Press(v, 8, arrow + 10);  // the shaft without a thumb does nothing
  Release(v, 8, arrow + 10);
  EXPECT_TRUE(Codes().empty());
}

TEST_F(ScrollBars, DisabledBarIgnoresInput) {
  HWND v = Make(true, WS_TABSTOP);
  EnableWindow(v, FALSE);
  Press(v, 8, 2);
  Release(v, 8, 2);
  SendMessage(v, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_TRUE(Codes().empty());
}

}  // namespace

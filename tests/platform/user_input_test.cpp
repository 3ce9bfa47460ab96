/*
 * Injects mouse, keyboard and desktop focus input into windows of the recording class and checks
 * which messages come out, in what order and with which parameters. A typical test makes its
 * windows, pumps until idle so that start-up traffic is over, clears the shared recorder, injects
 * input, pumps again and filters what was recorded. Injected input stays queued until the pump
 * runs, while calls that change focus, activation or capture take effect at once, so their results
 * are read without pumping. Handlers placed in the recorder steer hit testing and mouse activation
 * from inside a test.
 */
#include "user/input.h"
#include "win/cursor.h"
#include "user_fixture.h"

using namespace usertest;
using plat::test::Button;
using plat::test::PumpUntilIdle;

namespace {

// Takes both the client and the non-client mouse range. Hit tests, WM_SETCURSOR and
// WM_MOUSEACTIVATE lie outside both, so a plain click counts as three messages: move, down, up.
std::vector<Seen> Mouse(HWND h) {
  std::vector<Seen> out;
  for (const Seen& s : Rec().seen)
    if (s.hwnd == h && ((s.msg >= WM_MOUSEFIRST && s.msg <= WM_MOUSELAST) ||
                        (s.msg >= WM_NCMOUSEMOVE && s.msg <= WM_NCMBUTTONDBLCLK)))
      out.push_back(s);
  return out;
}

TEST_F(UserTest, ClickGivesClientMessagesWithKeyFlagsAndClientCoordinates) {
  HWND h = Top(50, 60, 200, 150);
  PumpUntilIdle();
  Rec().seen.clear();
  // Click takes screen coordinates, so the client point (15, 25) is converted first and must come
  // back unchanged in lParam.
  POINT p = plat::test::ClientPoint(h, 15, 25);
  plat::test::KeyDown(VK_SHIFT);
  plat::test::Click(p.x, p.y);
  plat::test::KeyUp(VK_SHIFT);
  PumpUntilIdle();
  auto m = Mouse(h);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].msg, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(m[1].msg, static_cast<UINT>(WM_LBUTTONDOWN));
  // The flags describe the state after the event: the left button is included in its own down
  // message but no longer in its up message, while Shift, still held, is in both.
  EXPECT_EQ(m[1].wp, static_cast<WPARAM>(MK_LBUTTON | MK_SHIFT));
  EXPECT_EQ(LOWORD(m[1].lp), 15);
  EXPECT_EQ(HIWORD(m[1].lp), 25);
  EXPECT_EQ(m[2].msg, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(m[2].wp, static_cast<WPARAM>(MK_SHIFT));
  // Hit testing and the cursor message come before each mouse message.
  std::vector<UINT> seq;
  for (const Seen& s : Rec().seen)
    if (s.hwnd == h && (s.msg == WM_NCHITTEST || s.msg == WM_SETCURSOR || s.msg == WM_LBUTTONDOWN))
      seq.push_back(s.msg);
  ASSERT_GE(seq.size(), 6u);
  // Entries 0 and 1 are the hit test and cursor message of the leading move, so the three
  // belonging to the button press are entries 2 to 4.
  EXPECT_EQ(std::vector<UINT>(seq.begin() + 2, seq.begin() + 5),
            (std::vector<UINT>{WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN}));
}

TEST_F(UserTest, CaptionClickIsNonClient) {
  HWND h = Top(50, 60, 200, 150);
  PumpUntilIdle();
  Rec().seen.clear();
  // The point is 100 right of and 10 below the window's corner, which falls in the caption.
  plat::test::Click(50 + 100, 60 + 10);
  PumpUntilIdle();
  auto m = Mouse(h);
  ASSERT_GE(m.size(), 2u);  // what follows belongs to the caption's own move loop
  EXPECT_EQ(m[1].msg, static_cast<UINT>(WM_NCLBUTTONDOWN));
  EXPECT_EQ(m[1].wp, static_cast<WPARAM>(HTCAPTION));
  // Non-client messages carry screen positions: 50 + 100 gives 150, where a client coordinate
  // would be smaller.
  EXPECT_EQ(LOWORD(m[1].lp), 150);  // screen coordinates
}

TEST_F(UserTest, DoubleClicksNeedTheClassStyleTimeAndPlace) {
  HWND dbl = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE, "RecDbl");
  HWND plain = Top(300, 0, 200, 200, WS_POPUP | WS_VISIBLE, "Rec");
  PumpUntilIdle();
  struct Case {
    HWND h;
    int gapMs;
    int dx;
    UINT second;
  };
  // The limits are tested from both sides: 500 ms still makes a double click and 501 ms does not;
  // a shift of 3 pixels is accepted and one of 5 is not. The last row has good timing and place
  // but a class without CS_DBLCLKS.
  std::vector<Case> cases{
      {dbl, 100, 0, WM_LBUTTONDBLCLK},
      {dbl, 500, 3, WM_LBUTTONDBLCLK},
      {dbl, 501, 0, WM_LBUTTONDOWN},
      {dbl, 100, 5, WM_LBUTTONDOWN},
      {plain, 100, 0, WM_LBUTTONDOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gapMs);
    // The long pause keeps the first click of this case from pairing with the last click of the
    // case before.
    plat::test::AdvanceClock(2000);
    POINT p = plat::test::ClientPoint(c.h, 50, 50);
    plat::test::Click(p.x, p.y);
    plat::test::AdvanceClock(c.gapMs);
    plat::test::Click(p.x + c.dx, p.y);
    // Both clicks are still waiting in the queue, so clearing the recorder here loses none of
    // their messages.
    Rec().seen.clear();
    PumpUntilIdle();
    std::vector<UINT> buttons;
    // Moves are left out because their number depends on whether the second click is at another
    // place.
    for (const Seen& s : Mouse(c.h))
      if (s.msg != WM_MOUSEMOVE)
        buttons.push_back(s.msg);
    EXPECT_EQ(buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, c.second, WM_LBUTTONUP}));
  }
  // A third quick click is a plain down again.
  POINT p = plat::test::ClientPoint(dbl, 10, 10);
  // Again a pause, so that the first of the three clicks starts a new pair.
  plat::test::AdvanceClock(2000);
  plat::test::Click(p.x, p.y);
  plat::test::Click(p.x, p.y);
  plat::test::Click(p.x, p.y);
  Rec().seen.clear();
  PumpUntilIdle();
  std::vector<UINT> downs;
  for (const Seen& s : Mouse(dbl))
    if (s.msg == WM_LBUTTONDOWN || s.msg == WM_LBUTTONDBLCLK)
      downs.push_back(s.msg);
  // A double click uses up its pair: the third press is compared with nothing and begins again,
  // though it follows just as quickly.
  EXPECT_EQ(downs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

TEST_F(UserTest, CaptureTakesAllMouseMessagesInItsClientCoordinates) {
  // Popups without a frame have their client area at the window's corner, so for a, placed at (0,
  // 0), client and screen coordinates are the same.
  HWND a = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
  HWND b = Top(300, 0, 200, 200, WS_POPUP | WS_VISIBLE);
  PumpUntilIdle();
  // SetCapture answers the previous holder, here none.
  EXPECT_EQ(SetCapture(a), 0);
  Rec().seen.clear();
  plat::test::Click(350, 20);
  PumpUntilIdle();
  EXPECT_TRUE(Mouse(b).empty());
  auto m = Mouse(a);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[1].msg, static_cast<UINT>(WM_LBUTTONDOWN));
  // The click at x 350 is over b but is reported to a, beyond a's width of 200. Captured positions
  // may also be negative, hence the signed 16-bit reading.
  EXPECT_EQ(static_cast<int16_t>(LOWORD(m[1].lp)), 350);
  // Another window taking the capture ends it for the first, without a message.
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(GetCapture(), b);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), 0);
  Rec().seen.clear();
  // With no capture left, the click goes to the window under the pointer again.
  plat::test::Click(20, 20);
  PumpUntilIdle();
  EXPECT_EQ(Mouse(a).size(), 3u);
  // Destroying the holder ends the capture.
  SetCapture(b);
  DestroyWindow(b);
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(UserTest, ClickActivatesThroughMouseActivate) {
  HWND a = Top(0, 0, 200, 200);
  HWND b = Top(300, 0, 200, 200);
  HWND bc = Child(b, 10, 10, 50, 50);
  PumpUntilIdle();
  // The window made last is active, so the click on a below has a real change to make.
  EXPECT_EQ(GetActiveWindow(), b);
  plat::test::Click(20, 50);
  PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), a);
  std::vector<Seen> acts;
  // The recorder was not cleared, so it also holds a's activation from its creation. Deactivations
  // are dropped here and the last remaining entry is the one caused by the click.
  for (const Seen& s : Rec().seen)
    if (s.hwnd == a && s.msg == WM_ACTIVATE && s.wp != WA_INACTIVE)
      acts.push_back(s);
  ASSERT_FALSE(acts.empty());
  EXPECT_EQ(acts.back().wp, static_cast<WPARAM>(WA_CLICKACTIVE));
  // The low word of lParam names the window that loses the activation.
  EXPECT_EQ(LOWORD(acts.back().lp), b);
  // A window answering MA_NOACTIVATE keeps the activation where it is; ...AND_EAT drops the click.
  Rec().on[WM_MOUSEACTIVATE] = [&](HWND w, UINT, WPARAM, LPARAM) -> LRESULT {
    // Only the child refuses activation; every other window activates and eats the click.
    return w == bc ? MA_NOACTIVATE : MA_ACTIVATEANDEAT;
  };
  POINT p = plat::test::ClientPoint(bc, 5, 5);
  Rec().seen.clear();
  plat::test::Click(p.x, p.y);
  PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), a);
  // Refusing activation does not cost the child its button message.
  EXPECT_EQ(MessagesOf(bc, {WM_LBUTTONDOWN}).size(), 1u);
  // Makes b active again, so that the click on a has to activate it and can be eaten.
  BringWindowToTop(b);
  Rec().seen.clear();
  plat::test::Click(20, 50);
  PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_TRUE(MessagesOf(a, {WM_LBUTTONDOWN}).empty());
  // Only the press that caused the activation is eaten. The release still arrives, so a window can
  // see an up without a down.
  EXPECT_EQ(MessagesOf(a, {WM_LBUTTONUP}).size(), 1u);
}

TEST_F(UserTest, DisabledWindowGetsNoInputAndItsPopupIsActivated) {
  HWND owner = Top(0, 0, 300, 300);
  // The popup is owned by the window that is about to be disabled, as a modal dialog would be.
  HWND pop = CreateWindow("Rec", "modal", WS_POPUP | WS_VISIBLE | WS_CAPTION, 350, 0, 100, 100, owner, 0, 1, nullptr);
  EnableWindow(owner, FALSE);
  // Takes the activation away from the popup, so that finding the popup active later can only be
  // the work of the click.
  HWND other = Top(460, 0, 100, 100);
  PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), other);
  // Drops earlier events, so the beep counted below comes from this input.
  plat::test::ClearEvents();
  Rec().seen.clear();
  // The point is inside the disabled owner and outside both other windows.
  plat::test::Click(50, 100);
  plat::test::KeyPress('A');
  PumpUntilIdle();
  EXPECT_TRUE(Mouse(owner).empty());
  EXPECT_EQ(GetActiveWindow(), pop);
  EXPECT_EQ(plat::test::Events("beep").size(), 1u);
  // The key came after the click and so follows the activation to the popup.
  EXPECT_TRUE(MessagesOf(owner, {WM_KEYDOWN, WM_SYSKEYDOWN}).empty());
}

TEST_F(UserTest, TransparentWindowPassesThePointBelow) {
  HWND below = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
  HWND above = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
  PumpUntilIdle();
  Rec().on[WM_NCHITTEST] = [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    // Both popups cover the same area and above was made last. Answering HTTRANSPARENT sends the
    // search on to the next window at that point.
    return w == above ? HTTRANSPARENT : DefWindowProc(w, m, wp, lp);
  };
  Rec().seen.clear();
  plat::test::Click(50, 50);
  PumpUntilIdle();
  EXPECT_TRUE(Mouse(above).empty());
  EXPECT_EQ(Mouse(below).size(), 3u);
  // A window answering HTNOWHERE gets non-client messages with that code.
  Rec().on[WM_NCHITTEST] = [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return HTNOWHERE; };
  Rec().seen.clear();
  plat::test::Click(60, 60);
  PumpUntilIdle();
  // The earlier click may have changed the stacking order, so the topmost window is asked for
  // instead of assumed.
  auto m = Mouse(GetTopWindow(0));
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[1].msg, static_cast<UINT>(WM_NCLBUTTONDOWN));
  EXPECT_EQ(m[1].wp, static_cast<WPARAM>(HTNOWHERE));
}

TEST_F(UserTest, FocusRules) {
  HWND a = Top(0, 0, 200, 200);
  HWND c1 = Child(a, 0, 0, 10, 10, 1);
  HWND c2 = Child(a, 20, 0, 10, 10, 2);
  HWND b = Top(300, 0, 100, 100);
  // Creating the visible window b activated it, and the default activation handling gave it the
  // focus.
  EXPECT_EQ(GetFocus(), b);
  Rec().seen.clear();
  EXPECT_EQ(SetFocus(c1), b);  // activates c1's top-level window first
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), c1);
  Rec().seen.clear();
  SetFocus(c2);
  std::vector<std::pair<HWND, UINT>> seq;
  for (const Seen& s : Rec().seen)
    if (s.msg == WM_KILLFOCUS || s.msg == WM_SETFOCUS)
      seq.emplace_back(s.hwnd, s.msg);
  // The loser hears of the change before the winner.
  EXPECT_EQ(seq, (std::vector<std::pair<HWND, UINT>>{{c1, WM_KILLFOCUS}, {c2, WM_SETFOCUS}}));
  // Setting the focus where it already is sends nothing.
  Rec().seen.clear();
  EXPECT_EQ(SetFocus(c2), c2);
  EXPECT_TRUE(MessagesOf(0, {WM_KILLFOCUS, WM_SETFOCUS}).empty());
  // Keys go to the focus window; with none, to the active window as system keys.
  SetFocus(0);
  Rec().seen.clear();
  plat::test::KeyPress('Q');
  PumpUntilIdle();
  // No Alt key is held: the missing focus alone turns the key into a system key for the active
  // window.
  EXPECT_EQ(MessagesOf(a, {WM_SYSKEYDOWN}).size(), 1u);
  EXPECT_TRUE(MessagesOf(a, {WM_KEYDOWN}).empty());
}

TEST_F(UserTest, SetCursorPosMovesThePointerAndMakesAMove) {
  HWND h = Top(0, 0, 200, 200);
  PumpUntilIdle();
  Rec().seen.clear();
  // The position changes at once, but the move message is only seen after pumping.
  SetCursorPos(40, 50);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 40);
  EXPECT_EQ(p.y, 50);
  PumpUntilIdle();
  EXPECT_EQ(MessagesOf(h, {WM_MOUSEMOVE}).size(), 1u);
  SetCursorPos(-10, 5000);
  GetCursorPos(&p);
  // Positions are held to the 640 by 480 screen: -10 becomes 0 and 5000 becomes 479, the last row.
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 479);
}

TEST_F(UserTest, ClassCursorIsSetForTheClientArea) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = 1;
  // The value only has to be recognisable when GetCursor answers it.
  wc.hCursor = 77;
  wc.lpszClassName = "WithCursor";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND h = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE, "WithCursor");
  PumpUntilIdle();
  // Clears the cursor, so that the class cursor found below must have been set by the move.
  SetCursor(0);
  POINT p = plat::test::ClientPoint(h, 10, 10);
  plat::test::MouseMove(p.x, p.y);
  PumpUntilIdle();
  EXPECT_EQ(GetCursor(), 77);
  // Over the frame the sizing shapes and the arrow are shown.
  HWND framed = Top(300, 100, 200, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE, "WithCursor");
  PumpUntilIdle();
  // The window's left edge is at x 300, so x 301 at mid-height is on the left sizing border.
  plat::test::MouseMove(301, 200);
  PumpUntilIdle();
  EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_SIZEWE));
  // Ten pixels below the top edge, away from the corners, is the caption.
  plat::test::MouseMove(400, 110);
  PumpUntilIdle();
  EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_ARROW));
  (void)framed;
  // ShowCursor answers a running count, not a state: hiding takes it from 0 to -1, and the
  // matching show brings it back to 0.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
}

TEST_F(UserTest, AltF4ClosesTheWindow) {
  HWND h = Top();
  PumpUntilIdle();
  plat::test::KeyDown(VK_MENU);
  // With Alt held, F4 arrives as a system key, and default processing turns it into a close, which
  // destroys the window.
  plat::test::KeyPress(VK_F4);
  plat::test::KeyUp(VK_MENU);
  PumpUntilIdle();
  EXPECT_FALSE(IsWindow(h));
}

// The program's only window minimized stays active with no focus, so the keys
// still reach it (as system keys): Alt+F4 closes it from its icon, and the focus
// comes back when it is restored. With a second window, that one takes over.
TEST_F(UserTest, MinimizedLastWindowKeepsTheKeys) {
  HWND h = Top();
  HWND child = Child(h, 5, 5, 50, 20);
  // The focus is put on the child to show that minimizing takes it from there as well.
  SetFocus(child);
  ShowWindow(h, SW_MINIMIZE);
  EXPECT_EQ(GetActiveWindow(), h);
  EXPECT_EQ(GetFocus(), 0);
  Rec().seen.clear();
  plat::test::KeyPress('A');
  PumpUntilIdle();
  EXPECT_EQ(MessagesOf(h, {WM_KEYDOWN, WM_SYSKEYDOWN}), std::vector<UINT>{WM_SYSKEYDOWN});
  EXPECT_TRUE(MessagesOf(child, {WM_KEYDOWN, WM_CHAR}).empty());
  ShowWindow(h, SW_RESTORE);
  // The focus comes back to the window itself, not to the child that had it before.
  EXPECT_EQ(GetFocus(), h);

  HWND other = Top(300, 10);
  SetActiveWindow(h);
  ShowWindow(h, SW_MINIMIZE);
  EXPECT_EQ(GetActiveWindow(), other);

  SetActiveWindow(h);
  // With the second window gone, h is once more the last one and must keep the activation when
  // minimized.
  DestroyWindow(other);
  ShowWindow(h, SW_MINIMIZE);
  PumpUntilIdle();
  plat::test::KeyDown(VK_MENU);
  plat::test::KeyPress(VK_F4);
  plat::test::KeyUp(VK_MENU);
  PumpUntilIdle();
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(UserTest, AppFocusChangeSendsActivateApp) {
  HWND h = Top();
  Rec().seen.clear();
  plat::test::SetAppFocus(false);
  // The repeated loss changes nothing and must not be announced a second time.
  plat::test::SetAppFocus(false);
  plat::test::SetAppFocus(true);
  std::vector<WPARAM> got;
  for (const Seen& s : Rec().seen)
    if (s.hwnd == h && s.msg == WM_ACTIVATEAPP)
      got.push_back(s.wp);
  // No pump is needed before this: the messages were sent directly, not posted.
  EXPECT_EQ(got, (std::vector<WPARAM>{FALSE, TRUE}));
}

// WM_ACTIVATEAPP (with its flag) and the activation messages, in order.
std::vector<std::pair<UINT, WPARAM>> ActivationTrail(HWND h) {
  std::vector<std::pair<UINT, WPARAM>> out;
  // LOWORD is needed because the high word of WM_ACTIVATE's wParam holds the minimized flag.
  // WM_DESTROY is listed with 0, so that a trail can show its place in the order.
  for (const Seen& s : Rec().seen)
    if (s.hwnd == h && (s.msg == WM_ACTIVATEAPP || s.msg == WM_ACTIVATE || s.msg == WM_NCACTIVATE ||
                        s.msg == WM_DESTROY))
      out.emplace_back(s.msg, s.msg == WM_DESTROY ? 0 : LOWORD(s.wp));
  return out;
}

TEST_F(UserTest, ProgramActivationFollowsItsFirstAndLastActiveWindow) {
  using Trail = std::vector<std::pair<UINT, WPARAM>>;
  HWND a = Top();
  // The program is announced as active first, then the frame, then the window; deactivation below
  // ends with the program instead.
  EXPECT_EQ(ActivationTrail(a), (Trail{{WM_ACTIVATEAPP, TRUE}, {WM_NCACTIVATE, TRUE}, {WM_ACTIVATE, WA_ACTIVE}}));
  // Moving between windows of the program tells nobody that the program changed.
  Rec().seen.clear();
  HWND b = Top(50, 50);
  // Hiding b passes the activation to a. The window b still exists, and hears the program-wide
  // message later although it is hidden.
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_TRUE(MessagesOf(0, {WM_ACTIVATEAPP}).empty());
  // The last visible window hidden: the program is inactive; shown again: active.
  Rec().seen.clear();
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), 0);
  EXPECT_EQ(ActivationTrail(a), (Trail{{WM_NCACTIVATE, FALSE}, {WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, FALSE}}));
  EXPECT_EQ(ActivationTrail(b), (Trail{{WM_ACTIVATEAPP, FALSE}}));  // every top-level window hears it
  Rec().seen.clear();
  ShowWindow(a, SW_SHOW);
  EXPECT_EQ(ActivationTrail(a), (Trail{{WM_ACTIVATEAPP, TRUE}, {WM_NCACTIVATE, TRUE}, {WM_ACTIVATE, WA_ACTIVE}}));
  // The last window destroyed hears it while it still exists, before WM_DESTROY.
  DestroyWindow(b);
  Rec().seen.clear();
  DestroyWindow(a);
  EXPECT_EQ(ActivationTrail(a), (Trail{{WM_NCACTIVATE, FALSE},
                                       {WM_ACTIVATE, WA_INACTIVE},
                                       {WM_ACTIVATEAPP, FALSE},
                                       {WM_DESTROY, 0}}));
}

TEST_F(UserTest, ActivationWithoutTheDesktopFocusWaitsForIt) {
  plat::test::SetAppFocus(false);
  HWND h = Top();
  // Inside the program the window is active at once; only the program-wide message is held back
  // until the desktop gives the focus.
  EXPECT_EQ(GetActiveWindow(), h);
  EXPECT_TRUE(MessagesOf(h, {WM_ACTIVATEAPP}).empty());
  plat::test::SetAppFocus(true);
  std::vector<WPARAM> got;
  for (const Seen& s : Rec().seen)
    if (s.msg == WM_ACTIVATEAPP)
      got.push_back(s.wp);
  EXPECT_EQ(got, (std::vector<WPARAM>{TRUE}));
  // Losing the desktop focus with no active window is nothing to tell.
  ShowWindow(h, SW_HIDE);
  Rec().seen.clear();
  plat::test::SetAppFocus(false);
  EXPECT_TRUE(MessagesOf(0, {WM_ACTIVATEAPP}).empty());
}

TEST_F(UserTest, ScheduledInputEndsPollingLoops) {
  HWND h = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
  PumpUntilIdle();
  POINT p = plat::test::ClientPoint(h, 50, 50);
  // Like an auto-scroll loop: poll until a mouse move or a button message waits.
  plat::test::ScheduleAfterEmptyPolls(3, [&] { plat::test::MouseMove(p.x, p.y); });
  int polls = 0;
  MSG m;
  // PM_NOREMOVE leaves the found message queued for the pump below. The limit of 100 keeps a
  // failing test from looping forever.
  while (!PeekMessage(&m, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE) && polls < 100)
    ++polls;
  // Two polls come back empty and are counted. The third is the one that runs the action and then
  // finds its move, so it ends the loop uncounted.
  EXPECT_EQ(polls, 2);
  PumpUntilIdle();
  // By time: the loop lets the virtual clock run.
  DWORD start = GetTickCount();
  plat::test::ScheduleAt(start + 100, [&] { plat::test::Click(p.x, p.y); });
  polls = 0;
  while (!PeekMessage(&m, 0, WM_LBUTTONDOWN, WM_LBUTTONUP, PM_NOREMOVE) && polls < 100) {
    plat::test::AdvanceClock(10);
    ++polls;
  }
  // Ten rounds of 10 ms bring the clock exactly to the scheduled time; polling by itself adds
  // nothing.
  EXPECT_EQ(GetTickCount() - start, 100u);
}

TEST_F(UserTest, PointerConfinementAppliesToInputAndSetCursorPos) {
  // The callback receives the wanted position and answers the permitted one, here at most x 100
  // and y 50.
  plat::user::SetPointerClip([](POINT p) {
    return POINT{static_cast<int16_t>(std::min<int>(p.x, 100)), static_cast<int16_t>(std::min<int>(p.y, 50))};
  });
  plat::test::MouseMove(300, 300);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 50);
  SetCursorPos(400, 10);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 100);
  // Each axis is limited on its own: (400, 10) becomes (100, 10).
  EXPECT_EQ(p.y, 10);
  // The clip is not part of the recorder, so the fixture's TearDown would not remove it.
  plat::user::SetPointerClip(nullptr);
  SetCursorPos(400, 10);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 400);
}

}  // namespace

#include <random>

#include "user_fixture.h"

using namespace usertest;
using plat::test::PumpUntilIdle;

namespace {

TEST_F(UserTest, SendMessageNestsAndReenters) {
  HWND h = Top();
  Rec().on[WM_USER] = [](HWND w, UINT, WPARAM n, LPARAM) -> LRESULT {
    if (n == 0)
      return 1;
    return 1 + SendMessage(w, WM_USER, n - 1, 0);  // sends to itself while being sent to
  };
  EXPECT_EQ(SendMessage(h, WM_USER, 250, 0), 251);
  // Past 200 levels a warning is logged once; nothing fails.
  EXPECT_EQ(plat::test::Events("warning").size(), 1u);
}

TEST_F(UserTest, SendMessageLogShowsNestingDepthAndResults) {
  HWND a = Top();
  HWND b = Child(a, 0, 0, 10, 10);
  Rec().on[WM_USER] = [&](HWND w, UINT, WPARAM, LPARAM) -> LRESULT { return w == a ? SendMessage(b, WM_USER, 0, 0) + 1 : 7; };
  plat::test::EnableMessageLog(true);
  plat::test::ClearMessageLog();
  EXPECT_EQ(SendMessage(a, WM_USER, 0, 0), 8);
  auto log = plat::test::MessageLog(0, WM_USER, WM_USER);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].hwnd, a);
  EXPECT_EQ(log[0].depth, 0);
  EXPECT_EQ(log[0].result, 8);
  EXPECT_EQ(log[1].hwnd, b);
  EXPECT_EQ(log[1].depth, 1);
  EXPECT_EQ(log[1].result, 7);
}

TEST_F(UserTest, PaintAndTimerComeOnlyWhenNothingElseWaits) {
  HWND h = Top();
  PumpUntilIdle();
  SetTimer(h, 5, 10, nullptr);
  plat::test::AdvanceClock(20);
  InvalidateRect(h, nullptr, TRUE);
  PostMessage(h, WM_USER + 1, 0, 0);
  PostMessage(h, WM_USER + 2, 0, 0);
  plat::test::KeyPress('A');
  Rec().seen.clear();
  MSG m;
  std::vector<UINT> order;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    DispatchMessage(&m);
    if (m.message == WM_TIMER)
      break;
  }
  std::vector<UINT> want{WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_KEYUP, WM_PAINT, WM_TIMER};
  EXPECT_EQ(order, want);
  // A timer that fell behind yields one message, not a burst.
  plat::test::AdvanceClock(100);
  int timers = 0;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
    timers += m.message == WM_TIMER;
  EXPECT_EQ(timers, 1);
}

TEST_F(UserTest, PaintIsGeneratedParentsFirstAndUntilValidated) {
  HWND p = Top();
  HWND c = Child(p, 10, 10, 50, 50);
  PumpUntilIdle();
  InvalidateRect(c, nullptr, FALSE);
  InvalidateRect(p, nullptr, FALSE);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, p);
  // Retrieving WM_PAINT does not remove it: it comes back until validated.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  EXPECT_EQ(m.hwnd, p);
  ValidateRect(p, nullptr);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, c);
  DispatchMessage(&m);  // the default procedure validates
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

TEST_F(UserTest, FiltersAndNoRemove) {
  HWND a = Top();
  HWND ac = Child(a, 0, 0, 10, 10);
  HWND b = Top();
  PumpUntilIdle();
  PostMessage(b, WM_USER, 1, 0);
  PostMessage(ac, WM_USER + 5, 2, 0);
  PostMessage(a, WM_USER + 9, 3, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, a, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, ac);  // a window filter takes its children too
  ASSERT_TRUE(PeekMessage(&m, 0, WM_USER + 9, WM_USER + 9, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(PeekMessage(&m, 0, WM_PAINT, WM_PAINT, PM_REMOVE));
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.wParam, 1u);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.wParam, 2u);
}

TEST_F(UserTest, QuitComesAfterWhatWasPostedBeforeIt) {
  HWND h = Top();
  PumpUntilIdle();
  PostMessage(h, WM_USER, 0, 0);
  PostQuitMessage(3);
  PostMessage(h, WM_USER + 1, 0, 0);
  MSG m;
  EXPECT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  EXPECT_FALSE(GetMessage(&m, h, WM_USER, WM_USER + 5));  // WM_QUIT passes any filter
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(UserTest, IdleScriptDrivesGetMessageLoop) {
  HWND h = Top();
  int clicks = 0;
  Rec().on[WM_LBUTTONDOWN] = [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    ++clicks;
    return 0;
  };
  POINT p = plat::test::ClientPoint(h, 20, 20);
  plat::test::SetIdleScript({[&] { plat::test::Click(p.x, p.y); }, [&] { plat::test::Click(p.x, p.y + 5); }});
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(plat::test::QuitReceived());
}

TEST_F(UserTest, GetMessageJumpsTheVirtualClockToTheNextTimer) {
  HWND h = Top();
  PumpUntilIdle();
  SetTimer(h, 1, 80, nullptr);
  DWORD start = GetTickCount();
  MSG m;
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(GetTickCount() - start, 80u);
  // Restarting with a new period.
  SetTimer(h, 1, 40, nullptr);
  start = GetTickCount();
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(GetTickCount() - start, 40u);
  EXPECT_TRUE(KillTimer(h, 1));
  EXPECT_FALSE(KillTimer(h, 1));
}

TEST_F(UserTest, TimerCallbacksAndForgedTimerMessages) {
  static int called;
  called = 0;
  UINT id = SetTimer(0, 0, 10, [](HWND, UINT, UINT, DWORD) { ++called; });
  ASSERT_NE(id, 0u);
  plat::test::AdvanceClock(10);
  PumpUntilIdle();
  EXPECT_EQ(called, 1);
  // A WM_TIMER whose lParam names no live timer never calls that address.
  HWND h = Top();
  PumpUntilIdle();
  Rec().seen.clear();
  PostMessage(h, WM_TIMER, 99, 0x1234);
  PumpUntilIdle();
  EXPECT_EQ(called, 1);
  EXPECT_EQ(MessagesOf(h, {WM_TIMER}).size(), 1u);
  KillTimer(0, id);
}

static HOOKPROC g_next;
LRESULT NullingHook(int code, WPARAM wp, LPARAM lp) {
  if (code >= 0) {
    MSG* m = reinterpret_cast<MSG*>(lp);
    if (m->message == WM_USER + 3)
      m->message = WM_NULL;
  }
  return DefHookProc(code, wp, lp, &g_next);
}

TEST_F(UserTest, GetMessageHookRewritesInPlace) {
  HWND h = Top();
  PumpUntilIdle();
  g_next = SetWindowsHook(WH_GETMESSAGE, NullingHook);
  PostMessage(h, WM_USER + 3, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_NULL));
  EXPECT_TRUE(UnhookWindowsHook(WH_GETMESSAGE, NullingHook));
  PostMessage(h, WM_USER + 3, 0, 0);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
}

static HHOOK g_kb;
static int g_chain;
LRESULT SwallowF1(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION && wp == VK_F1)
    return 1;
  return CallNextHookEx(g_kb, code, wp, lp);
}
LRESULT CountAll(int, WPARAM, LPARAM) {
  ++g_chain;
  return 0;
}

TEST_F(UserTest, KeyboardHookSwallowsAndChains) {
  HWND h = Top();
  PumpUntilIdle();
  g_chain = 0;
  HHOOK below = SetWindowsHookEx(WH_KEYBOARD, CountAll, 0, 0);
  g_kb = SetWindowsHookEx(WH_KEYBOARD, SwallowF1, 0, 0);
  Rec().seen.clear();
  plat::test::KeyPress(VK_F1);
  plat::test::KeyPress(VK_F2);
  PumpUntilIdle();
  std::vector<WPARAM> keys;
  for (const Seen& s : Rec().seen)
    if (s.hwnd == h && s.msg == WM_KEYDOWN)
      keys.push_back(s.wp);
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_F2}));
  EXPECT_EQ(g_chain, 2);  // F2 down and up passed on; both F1 messages swallowed
  EXPECT_TRUE(UnhookWindowsHookEx(g_kb));
  EXPECT_TRUE(UnhookWindowsHookEx(below));
  EXPECT_FALSE(UnhookWindowsHookEx(below));
}

LRESULT FilterEverything(int code, WPARAM, LPARAM) { return code == MSGF_DIALOGBOX; }

TEST_F(UserTest, MessageFilterHookAnswersModalLoops) {
  MSG m{};
  EXPECT_FALSE(CallMsgFilter(&m, MSGF_DIALOGBOX));
  SetWindowsHook(WH_MSGFILTER, FilterEverything);
  EXPECT_TRUE(CallMsgFilter(&m, MSGF_DIALOGBOX));
  EXPECT_FALSE(CallMsgFilter(&m, MSGF_MENU));
  UnhookWindowsHook(WH_MSGFILTER, FilterEverything);
}

static HOOKPROC g_top, g_mid;
static std::string g_path;
LRESULT HookC(int, WPARAM, LPARAM) { g_path += "C"; return 0; }
LRESULT HookB(int c, WPARAM w, LPARAM l) { g_path += "B"; return DefHookProc(c, w, l, &g_mid); }
LRESULT HookA(int c, WPARAM w, LPARAM l) { g_path += "A"; return DefHookProc(c, w, l, &g_top); }

TEST_F(UserTest, OldStyleHookChainSurvivesRemovalInTheMiddle) {
  SetWindowsHook(WH_MSGFILTER, HookC);
  g_mid = SetWindowsHook(WH_MSGFILTER, HookB);
  g_top = SetWindowsHook(WH_MSGFILTER, HookA);
  MSG m{};
  g_path.clear();
  CallMsgFilter(&m, 0);
  EXPECT_EQ(g_path, "ABC");
  UnhookWindowsHook(WH_MSGFILTER, HookB);
  g_path.clear();
  CallMsgFilter(&m, 0);
  EXPECT_EQ(g_path, "AC");
}

TEST_F(UserTest, CallWndProcHookSeesSends) {
  HWND h = Top();
  static std::vector<UINT> seen;
  seen.clear();
  HHOOK k = SetWindowsHookEx(WH_CALLWNDPROC, [](int, WPARAM, LPARAM l) -> LRESULT {
    auto* c = reinterpret_cast<CWPSTRUCT*>(l);
    seen.push_back(c->message);
    if (c->message == WM_USER + 1)
      c->wParam = 99;
    return 0;
  }, 0, 0);
  WPARAM got = 0;
  Rec().on[WM_USER + 1] = [&](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
    got = w;
    return 0;
  };
  SendMessage(h, WM_USER + 1, 1, 0);
  EXPECT_EQ(got, 99u);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1}));
  UnhookWindowsHookEx(k);
}

TEST_F(UserTest, KeyStateFollowsTheMessageBeingProcessed) {
  HWND h = Top();
  PumpUntilIdle();
  std::vector<int> shiftDuringKey;
  Rec().on[WM_KEYDOWN] = [&](HWND, UINT, WPARAM vk, LPARAM) -> LRESULT {
    if (vk == 'A')
      shiftDuringKey.push_back(GetKeyState(VK_SHIFT) < 0);
    return 0;
  };
  plat::test::KeyDown(VK_SHIFT);
  plat::test::KeyPress('A');
  plat::test::KeyUp(VK_SHIFT);
  plat::test::KeyPress('A');
  // All input is queued: the live state already has Shift up again.
  EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0);
  PumpUntilIdle();
  EXPECT_EQ(shiftDuringKey, (std::vector<int>{1, 0}));
  // Posted key messages do not change it.
  PostMessage(h, WM_KEYDOWN, VK_SHIFT, 0);
  PumpUntilIdle();
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  // Caps Lock toggles in the low bit.
  plat::test::KeyPress(VK_CAPITAL);
  PumpUntilIdle();
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
}

TEST_F(UserTest, KeyMessageParameters) {
  HWND h = Top();
  PumpUntilIdle();
  Rec().seen.clear();
  plat::test::KeyDown(VK_LEFT);
  plat::test::KeyDown(VK_LEFT);  // auto-repeat
  plat::test::KeyUp(VK_LEFT);
  plat::test::KeyDown(VK_MENU);
  plat::test::KeyPress('X');
  plat::test::KeyUp(VK_MENU);
  plat::test::KeyPress(VK_F10);
  PumpUntilIdle();
  std::vector<Seen> keys;
  for (const Seen& s : Rec().seen)
    if (s.hwnd == h && s.msg >= WM_KEYDOWN && s.msg <= WM_SYSKEYUP && s.msg != WM_CHAR && s.msg != WM_SYSCHAR)
      keys.push_back(s);
  ASSERT_EQ(keys.size(), 9u);
  auto lp = [](const Seen& s) { return static_cast<uint32_t>(s.lp); };
  EXPECT_EQ(keys[0].msg, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(lp(keys[0]), 0x014B0001u);  // repeat 1, scan 0x4B, extended
  EXPECT_EQ(lp(keys[1]), 0x414B0001u);  // previous state down
  EXPECT_EQ(lp(keys[2]), 0xC14B0001u);  // release
  EXPECT_EQ(keys[3].msg, static_cast<UINT>(WM_SYSKEYDOWN));  // Alt itself
  EXPECT_EQ(keys[4].msg, static_cast<UINT>(WM_SYSKEYDOWN));  // Alt+X
  EXPECT_EQ(keys[4].wp, static_cast<WPARAM>('X'));
  EXPECT_TRUE(lp(keys[4]) & (1u << 29));
  EXPECT_EQ(keys[5].msg, static_cast<UINT>(WM_SYSKEYUP));
  EXPECT_EQ(keys[6].msg, static_cast<UINT>(WM_SYSKEYUP));  // Alt up
  EXPECT_EQ(keys[7].msg, static_cast<UINT>(WM_SYSKEYDOWN));  // F10
  EXPECT_FALSE(lp(keys[7]) & (1u << 29));
}

TEST_F(UserTest, TranslateMessageMakesTheLayoutsCharacters) {
  HWND h = Top();
  PumpUntilIdle();
  struct Case {
    std::vector<int> hold;
    int vk;
    UINT msg;
    int ch;
  };
  std::vector<Case> cases{
      {{}, 'A', WM_CHAR, 'a'},
      {{VK_SHIFT}, 'A', WM_CHAR, 'A'},
      {{VK_SHIFT}, '1', WM_CHAR, '!'},
      {{}, VK_OEM_1, WM_CHAR, ';'},
      {{}, VK_RETURN, WM_CHAR, 0x0D},
      {{}, VK_BACK, WM_CHAR, 0x08},
      {{}, VK_ESCAPE, WM_CHAR, 0x1B},
      {{VK_CONTROL}, 'A', WM_CHAR, 1},
      {{VK_CONTROL}, 'Z', WM_CHAR, 26},
      {{VK_CONTROL}, VK_OEM_4, WM_CHAR, 0x1B},
      {{VK_CONTROL}, VK_OEM_5, WM_CHAR, 0x1C},
      {{VK_CONTROL}, VK_OEM_6, WM_CHAR, 0x1D},
      {{VK_CONTROL}, VK_RETURN, WM_CHAR, 0x0A},
      {{VK_CONTROL}, VK_BACK, WM_CHAR, 0x7F},
      {{VK_MENU}, 'F', WM_SYSCHAR, 'f'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    for (int k : c.hold)
      plat::test::KeyDown(k);
    plat::test::KeyPress(c.vk);
    for (int k : c.hold)
      plat::test::KeyUp(k);
    Rec().seen.clear();
    PumpUntilIdle();
    std::vector<Seen> chars;
    for (const Seen& s : Rec().seen)
      if (s.msg == WM_CHAR || s.msg == WM_SYSCHAR)
        chars.push_back(s);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].msg, c.msg);
    EXPECT_EQ(static_cast<int>(chars[0].wp), c.ch);
  }
  // Ctrl with a digit makes no character; Pause stays VK_PAUSE with Ctrl.
  plat::test::KeyDown(VK_CONTROL);
  plat::test::KeyPress('5');
  plat::test::KeyPress(VK_PAUSE);
  plat::test::KeyUp(VK_CONTROL);
  Rec().seen.clear();
  PumpUntilIdle();
  EXPECT_TRUE(MessagesOf(h, {WM_CHAR}).empty());
  EXPECT_EQ(std::count_if(Rec().seen.begin(), Rec().seen.end(),
                          [](const Seen& s) { return s.msg == WM_KEYDOWN && s.wp == VK_PAUSE; }),
            1);
}

TEST_F(UserTest, DeadKeyThenLetterComposes) {
  Top();
  PumpUntilIdle();
  plat::test::KeyDown(VK_OEM_7, "", '\xB4');  // acute accent key
  plat::test::KeyUp(VK_OEM_7);
  plat::test::KeyPress('E');
  plat::test::KeyDown(VK_OEM_7, "", '\xB4');
  plat::test::KeyUp(VK_OEM_7);
  plat::test::KeyPress('Q');  // no composed form: the accent, then the letter
  Rec().seen.clear();
  PumpUntilIdle();
  std::vector<std::pair<UINT, int>> got;
  for (const Seen& s : Rec().seen)
    if (s.msg == WM_CHAR || s.msg == WM_DEADCHAR)
      got.emplace_back(s.msg, static_cast<int>(s.wp));
  std::vector<std::pair<UINT, int>> want{{WM_DEADCHAR, 0xB4}, {WM_CHAR, 0xE9}, {WM_DEADCHAR, 0xB4},
                                         {WM_CHAR, 0xB4},     {WM_CHAR, 'q'}};
  EXPECT_EQ(got, want);
}

TEST_F(UserTest, TypeTextGoesThroughTheLayout) {
  Top();
  PumpUntilIdle();
  plat::test::TypeText("Hi, 5!");
  Rec().seen.clear();
  PumpUntilIdle();
  std::string typed;
  for (const Seen& s : Rec().seen)
    if (s.msg == WM_CHAR)
      typed += static_cast<char>(s.wp);
  EXPECT_EQ(typed, "Hi, 5!");
}

TEST_F(UserTest, MessagePosAndTimeAreOfTheLastRetrieved) {
  HWND h = Top();
  PumpUntilIdle();
  plat::test::AdvanceClock(1000);
  POINT p = plat::test::ClientPoint(h, 30, 40);
  plat::test::MouseMove(p.x, p.y);
  plat::test::MouseMove(p.x + 5, p.y);  // coalesces with the first
  plat::test::MouseMove(p.x + 9, p.y + 1);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&m, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
  DWORD pos = GetMessagePos();
  EXPECT_EQ(static_cast<int16_t>(LOWORD(pos)), p.x + 9);
  EXPECT_EQ(static_cast<int16_t>(HIWORD(pos)), p.y + 1);
  EXPECT_EQ(static_cast<DWORD>(GetMessageTime()), GetTickCount());
  EXPECT_EQ(LOWORD(m.lParam), 39);
}

TEST_F(UserTest, BroadcastReachesEveryTopLevelWindow) {
  HWND a = Top();
  HWND b = Top();
  HWND c = Child(a, 0, 0, 5, 5);
  Rec().seen.clear();
  SendMessage(HWND_BROADCAST, WM_USER + 7, 0, 0);
  EXPECT_EQ(MessagesOf(a, {WM_USER + 7}).size(), 1u);
  EXPECT_EQ(MessagesOf(b, {WM_USER + 7}).size(), 1u);
  EXPECT_TRUE(MessagesOf(c, {WM_USER + 7}).empty());
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, WM_USER + 8, 0, 0));
  PumpUntilIdle();
  EXPECT_EQ(MessagesOf(0, {WM_USER + 8}).size(), 2u);
}

}  // namespace

namespace {

// Random interleavings of posts, input, invalidations and timers: posted messages
// come in order, input in order, WM_PAINT never while posted messages or input wait,
// parents paint before their children, and no WM_TIMER comes before a due paint.
TEST_F(UserTest, QueueOrderHoldsForRandomInterleavings) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    plat::test::StartHeadless(640, 480);
    Register("Rec", 0, 8, COLOR_WINDOW + 1);
    HWND top = Top(0, 0, 300, 300, WS_POPUP | WS_VISIBLE);
    HWND kid = Child(top, 10, 10, 100, 100);
    POINT in = plat::test::ClientPoint(kid, 5, 5);
    PumpUntilIdle();
    SetTimer(top, 1, 5, nullptr);
    int posts = 0, keys = 0;
    int steps = 5 + static_cast<int>(rng() % 20);
    for (int i = 0; i < steps; ++i) {
      switch (rng() % 5) {
        case 0: PostMessage(rng() % 2 ? top : kid, WM_USER, static_cast<WPARAM>(posts++), 0); break;
        case 1: plat::test::KeyPress('A' + keys++ % 26); break;
        case 2: InvalidateRect(kid, nullptr, FALSE); break;
        case 3: InvalidateRect(top, nullptr, FALSE); break;
        case 4: plat::test::AdvanceClock(rng() % 10); break;
      }
    }
    plat::test::MouseMove(in.x, in.y);
    std::vector<MSG> got;
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD) && got.size() < 200) {
      got.push_back(m);
      if (m.message == WM_PAINT) {
        bool parentPending = m.hwnd == kid && GetUpdateRect(top, nullptr, FALSE);
        EXPECT_FALSE(parentPending) << "child painted before its parent";
      }
      DispatchMessage(&m);
      if (m.message == WM_TIMER)
        break;
    }
    int nextPost = 0;
    std::vector<int> keyOrder;
    bool paintSeen = false, timerSeen = false;
    for (const MSG& x : got) {
      if (x.message == WM_USER) {
        EXPECT_EQ(static_cast<int>(x.wParam), nextPost++);
        EXPECT_FALSE(paintSeen) << "posted message after a paint";
      } else if (x.message == WM_KEYDOWN) {
        keyOrder.push_back(static_cast<int>(x.wParam));
        EXPECT_FALSE(paintSeen) << "input after a paint";
      } else if (x.message == WM_PAINT) {
        paintSeen = true;
        EXPECT_FALSE(timerSeen);
      } else if (x.message == WM_TIMER) {
        timerSeen = true;
        EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE) || GetUpdateRect(kid, nullptr, FALSE));
      }
    }
    EXPECT_EQ(nextPost, posts);
    for (size_t i = 0; i < keyOrder.size(); ++i)
      EXPECT_EQ(keyOrder[i], static_cast<int>('A' + i % 26));
    EXPECT_EQ(keyOrder.size(), static_cast<size_t>(keys));
  }
}

}  // namespace

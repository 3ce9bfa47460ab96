/*
 * Exercises the window manager through its public calls, checking both the state it reports and
 * the messages it sends. Fixture helpers Top and Child make windows whose procedure logs each
 * message in Rec().seen, and a handler stored in Rec().on supplies the answer for one message. A
 * typical test creates windows, clears the log if creation would disturb it, acts, then compares
 * MessagesOf with an expected order. Later tests also look into the frame layout and the destroy
 * hooks. The last one drives random calls, some made from inside handlers, and checks the window
 * tree that remains.
 */
#include <random>

#include "user/nonclient.h"
#include "user_fixture.h"

using namespace usertest;
using plat::test::PumpUntilIdle;

namespace {

TEST_F(UserTest, CreationSendsItsMessagesInOrder) {
  HWND h = Top(10, 10, 200, 150, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_NE(h, 0);
  // Only the listed messages are kept, so others sent during creation do not disturb the
  // comparison, while the order among these seven still counts.
  std::vector<UINT> got = MessagesOf(h, {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SHOWWINDOW,
                                         WM_SIZE, WM_MOVE});
  std::vector<UINT> want{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SHOWWINDOW, WM_SIZE, WM_MOVE};
  EXPECT_EQ(got, want);
  EXPECT_EQ(GetActiveWindow(), h);
  EXPECT_EQ(GetFocus(), h);
}

TEST_F(UserTest, HiddenWindowGetsSizeAndMoveAtItsFirstShow) {
  HWND h = Top(10, 10, 200, 150, WS_OVERLAPPEDWINDOW);
  // Size and position are already set here, but their messages are held back until the window is
  // first shown.
  EXPECT_TRUE(MessagesOf(h, {WM_SIZE, WM_MOVE}).empty());
  ShowWindow(h, SW_SHOWNORMAL);
  EXPECT_EQ(MessagesOf(h, {WM_SHOWWINDOW, WM_SIZE, WM_MOVE}), (std::vector<UINT>{WM_SHOWWINDOW, WM_SIZE, WM_MOVE}));
}

TEST_F(UserTest, MinusOneFromCreateDestroysAndReturnsZero) {
  Rec().on[WM_CREATE] = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return -1; };
  HWND h = Top();
  EXPECT_EQ(h, 0);
  ASSERT_FALSE(Rec().seen.empty());
  // Creation returned 0, so the handle of the short-lived window has to come from the first
  // message it recorded.
  HWND made = Rec().seen.front().hwnd;
  EXPECT_FALSE(IsWindow(made));
  EXPECT_EQ(MessagesOf(made, {WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_TRUE(plat::test::WindowTree().empty());
}

TEST_F(UserTest, NcCreateFailureMakesNoWindow) {
  // Refusal at this earlier message must also give a zero handle and leave nothing in the tree.
  Rec().on[WM_NCCREATE] = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  EXPECT_EQ(Top(), 0);
  EXPECT_TRUE(plat::test::WindowTree().empty());
}

TEST_F(UserTest, ChildCreationNotifiesParentUnlessAsked) {
  HWND p = Top();
  HWND c = Child(p, 5, 5, 50, 50, 7);
  // Rescans the whole log on each call, so a count that is still 1 after the second child means
  // that child added no notification.
  auto notes = [&] {
    std::vector<Seen> n;
    for (const Seen& s : Rec().seen)
      if (s.hwnd == p && s.msg == WM_PARENTNOTIFY)
        n.push_back(s);
    return n;
  };
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(notes()[0].wp, static_cast<WPARAM>(WM_CREATE));
  // The low word carries the child's handle and the high word its control id, here the 7 given to
  // Child.
  EXPECT_EQ(LOWORD(notes()[0].lp), c);
  EXPECT_EQ(HIWORD(notes()[0].lp), 7);
  // The menu argument of a child window is its control id, so this child has id 8 and differs from
  // the first by its extended style.
  CreateWindowEx(WS_EX_NOPARENTNOTIFY, "Rec", "", WS_CHILD, 0, 0, 5, 5, p, static_cast<HMENU>(8), 1, nullptr);
  EXPECT_EQ(notes().size(), 1u);
}

TEST_F(UserTest, DestructionOrderKeepsChildrenAliveDuringParentDestroy) {
  HWND p = Top();
  HWND a = Child(p, 0, 0, 20, 20, 1);
  HWND b = Child(a, 0, 0, 10, 10, 2);
  // A popup given p in the parent argument is owned by p and is not its child, so it takes a
  // different place in the destruction order.
  HWND owned = CreateWindow("Rec", "owned", WS_POPUP | WS_VISIBLE, 0, 0, 30, 30, p, 0, 1, nullptr);
  bool childrenAliveInDestroy = false;
  // The handler runs for all four windows, but it samples the children only when p is told. Both
  // must still exist then, so that a parent can use its children while cleaning up.
  Rec().on[WM_DESTROY] = [&](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
    if (h == p)
      childrenAliveInDestroy = IsWindow(a) && IsWindow(b);
    return 0;
  };
  Rec().seen.clear();
  ASSERT_TRUE(DestroyWindow(p));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : Rec().seen)
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY)
      order.emplace_back(s.hwnd, s.msg);
  // The owned popup is finished completely before p hears anything. Then WM_DESTROY travels down
  // the tree, p, a, b, and WM_NCDESTROY travels back up, b, a, p.
  std::vector<std::pair<HWND, UINT>> want{{owned, WM_DESTROY}, {owned, WM_NCDESTROY}, {p, WM_DESTROY},
                                          {a, WM_DESTROY},     {b, WM_DESTROY},       {b, WM_NCDESTROY},
                                          {a, WM_NCDESTROY},   {p, WM_NCDESTROY}};
  EXPECT_EQ(order, want);
  EXPECT_TRUE(childrenAliveInDestroy);
  for (HWND h : {p, a, b, owned})
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(UserTest, NoMessageReachesADestroyedHandle) {
  HWND h = Top();
  // A posted message and a running timer are both pending when the window goes, and neither may be
  // delivered afterwards.
  PostMessage(h, WM_USER + 1, 0, 0);
  SetTimer(h, 1, 10, nullptr);
  DestroyWindow(h);
  // Drops what the destruction itself sent, so anything found later was delivered to a dead
  // handle.
  Rec().seen.clear();
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
  // The clock moves by 100, well beyond the timer interval of 10, so a timer that survived would
  // show up in the pump.
  plat::test::AdvanceClock(100);
  plat::test::PumpUntilIdle();
  EXPECT_TRUE(MessagesOf(h).empty());
  // Every call on the stale handle fails the period way.
  RECT r{1, 1, 1, 1};
  // The rectangle starts with ones, so a right edge of 0 proves that the failing call clears it
  // and does not leave it untouched.
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(GetWindowLong(h, 0), 0);
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  EXPECT_FALSE(DestroyWindow(h));
  EXPECT_EQ(SetFocus(h), 0);
  EXPECT_EQ(GetDC(h), 0);
}

TEST_F(UserTest, WindowDestroyedInsideItsOwnHandler) {
  HWND h = Top();
  int after = 0;
  // The value of after tells three outcomes apart: 0 if the handler never ran, 1 if the window
  // outlived DestroyWindow, 2 if it was gone at once.
  Rec().on[WM_USER] = [&](HWND w, UINT, WPARAM, LPARAM) -> LRESULT {
    DestroyWindow(w);
    after = IsWindow(w) ? 1 : 2;
    return 42;
  };
  // The handler's result must still reach the sender although the window no longer exists when the
  // handler returns.
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 42);
  EXPECT_EQ(after, 2);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(GetActiveWindow(), 0);
  EXPECT_EQ(GetFocus(), 0);
}

TEST_F(UserTest, DestroyReleasesFocusCaptureAndActivatesOwner) {
  HWND owner = Top();
  HWND pop = CreateWindow("Rec", "pop", WS_POPUP | WS_VISIBLE | WS_CAPTION, 20, 20, 80, 60, owner, 0, 1, nullptr);
  // Focus and capture go to a child of the popup, so destroying the popup has to release them for
  // its descendants too.
  HWND edit = Child(pop, 2, 2, 20, 10);
  SetFocus(edit);
  SetCapture(edit);
  EXPECT_EQ(GetActiveWindow(), pop);
  DestroyWindow(pop);
  EXPECT_EQ(GetCapture(), 0);
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(GetFocus(), owner);
}

TEST_F(UserTest, WindowWordsHoldPointersAndRefuseOffsetsOutside) {
  HWND h = Top();  // 8 extra bytes
  int local = 0;
  // A long at offset 4 occupies the last four of the 8 extra bytes. The whole pointer must come
  // back even where a pointer is wider than four bytes.
  SetWindowLong(h, 4, reinterpret_cast<LONG_PTR>(&local));
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLong(h, 4)), &local);
  // The words at 0 and 2 fill the first four bytes, next to the long at 4. That long is read again
  // at the end to show that neither these writes nor the refused ones changed it.
  SetWindowWord(h, 0, 0x1234);
  SetWindowWord(h, 2, 0xABCD);
  EXPECT_EQ(GetWindowWord(h, 0), 0x1234);
  EXPECT_EQ(GetWindowWord(h, 2), 0xABCD);
  plat::test::ClearEvents();
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // An access must fit entirely within the extra bytes. With 8 of them, a long at 6 would cover
  // bytes 6 to 9 and is refused although it starts inside.
  std::vector<Case> bad{
      {"long past the end", [&] { EXPECT_EQ(SetWindowLong(h, 8, 5), 0); }},
      {"long straddling the end", [&] { EXPECT_EQ(GetWindowLong(h, 6), 0); }},
      {"word past the end", [&] { EXPECT_EQ(SetWindowWord(h, 8, 5), 0); }},
      {"negative extra offset", [&] { EXPECT_EQ(GetWindowWord(h, -2), 0); }},
      {"class word past its 4 bytes", [&] { EXPECT_EQ(SetClassWord(h, 4, 1), 0); }},
  };
  for (auto& c : bad) {
    SCOPED_TRACE(c.what);
    // Each refused call must return 0 and also add at least one contract event, so the count is
    // taken anew for every case.
    size_t before = plat::test::Events("contract").size();
    c.call();
    EXPECT_GT(plat::test::Events("contract").size(), before);
  }
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLong(h, 4)), &local);
  // Named offsets reach the window's built-in fields and stay valid, unlike the arbitrary negative
  // offset refused above.
  EXPECT_EQ(GetWindowWord(h, GWW_HINSTANCE), 1);
}

TEST_F(UserTest, SubclassingThroughTheProcedureLong) {
  HWND h = Top();
  // The new procedure must convert to a plain function pointer, so it cannot capture locals and
  // reaches its state through statics. The counter is reset because statics outlive one run of the
  // test.
  static WNDPROC old;
  static int hits;
  hits = 0;
  old = reinterpret_cast<WNDPROC>(SetWindowLong(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER)
      ++hits;
    return CallWindowProc(old, w, m, wp, lp);
  })));
  // Setting the procedure returns the previous one, which the subclass needs in order to pass
  // messages on.
  EXPECT_EQ(old, &RecordingProc);
  Rec().seen.clear();
  SendMessage(h, WM_USER, 0, 0);
  EXPECT_EQ(hits, 1);
  // One record shows that the forwarded message reached the original procedure exactly once.
  EXPECT_EQ(MessagesOf(h, {WM_USER}).size(), 1u);
}

TEST_F(UserTest, ClassesAreFoundCaseInsensitivelyAndRefuseDuplicates) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = 1;
  wc.lpszClassName = "REC";
  // The name differs from the registered "Rec" only in case and the module is the same, so it
  // counts as a duplicate.
  EXPECT_EQ(RegisterClass(&wc), 0);
  WNDCLASS info{};
  ASSERT_TRUE(GetClassInfo(1, "rec", &info));
  // The 8 extra bytes belong to the class registered earlier; the refused wc asked for none, so it
  // did not overwrite anything.
  EXPECT_EQ(info.cbWndExtra, 8);
  HWND h = CreateWindow("rEc", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 1, nullptr);
  EXPECT_NE(h, 0);
  EXPECT_EQ(CreateWindow("Rec", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 2, nullptr), 0);  // another module
  EXPECT_FALSE(UnregisterClass("Rec", 1));  // a window still uses it
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClass("Rec", 1));
  wc.style = CS_GLOBALCLASS;
  wc.lpszClassName = "Shared";
  ASSERT_NE(RegisterClass(&wc), 0);
  // A class with the global style can be used by module 2, whereas "Rec" above was refused there.
  EXPECT_NE(CreateWindow("shared", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 2, nullptr), 0);
}

TEST_F(UserTest, ClientAreaFollowsTheFrameStyles) {
  struct Case {
    DWORD style;
    RECT client;  // relative to the window's top left
  };
  // frame 4, border 1, caption 20, scroll bars 17 sharing the border line
  std::vector<Case> cases{
      {WS_POPUP, {0, 0, 200, 100}},
      {WS_POPUP | WS_BORDER, {1, 1, 199, 99}},
      {WS_POPUP | WS_CAPTION, {1, 20, 199, 99}},
      {WS_POPUP | WS_THICKFRAME, {4, 4, 196, 96}},
      {WS_OVERLAPPEDWINDOW, {4, 23, 196, 96}},
      {WS_POPUP | WS_BORDER | WS_VSCROLL | WS_HSCROLL, {1, 1, 183, 83}},
      {WS_POPUP | WS_DLGFRAME, {4, 4, 196, 96}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    HWND h = CreateWindow("Rec", "", c.style, 0, 0, 200, 100, 0, 0, 1, nullptr);
    RECT w, cl;
    GetWindowRect(h, &w);
    POINT o{0, 0};
    // The client origin in screen coordinates, less the window's corner, is the frame thickness at
    // left and top. Adding the client size gives the other two edges, since a client rectangle
    // starts at 0, 0.
    ClientToScreen(h, &o);
    GetClientRect(h, &cl);
    EXPECT_EQ(o.x - w.left, c.client.left);
    EXPECT_EQ(o.y - w.top, c.client.top);
    EXPECT_EQ(o.x - w.left + cl.right, c.client.right);
    EXPECT_EQ(o.y - w.top + cl.bottom, c.client.bottom);
    DestroyWindow(h);
  }
}

TEST_F(UserTest, HitTestByGeometry) {
  HWND h = Top(100, 100, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Takes points relative to the window's corner at 100, 100. The result is narrowed to a signed
  // 16-bit value because hit codes can be negative.
  auto hit = [&](int x, int y) {
    return static_cast<int16_t>(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(100 + x, 100 + y)));
  };
  EXPECT_EQ(hit(150, 100), HTCLIENT);
  EXPECT_EQ(hit(150, 10), HTCAPTION);
  EXPECT_EQ(hit(10, 10), HTSYSMENU);
  // Measured from the right edge: past the 4-wide frame, 5 into the box gives x = 291. The reduce
  // box lies 19 further left, at x = 272.
  EXPECT_EQ(hit(300 - 4 - 5, 10), HTZOOM);
  EXPECT_EQ(hit(300 - 4 - 19 - 5, 10), HTREDUCE);
  EXPECT_EQ(hit(1, 100), HTLEFT);
  EXPECT_EQ(hit(150, 198), HTBOTTOM);
  EXPECT_EQ(hit(298, 198), HTBOTTOMRIGHT);
  EXPECT_EQ(hit(1, 1), HTTOPLEFT);
  // This point is not shifted by the helper, so it lies on the screen outside the window.
  EXPECT_EQ(static_cast<int16_t>(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(5, 5))), HTNOWHERE);
}

TEST_F(UserTest, RelationsAndZOrder) {
  HWND a = Top(0, 0, 100, 100);
  HWND b = Top(50, 50, 100, 100);
  // A newly shown top-level window goes above the older ones, while children, checked below, keep
  // their creation order.
  EXPECT_EQ(GetTopWindow(0), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
  BringWindowToTop(a);
  EXPECT_EQ(GetTopWindow(0), a);
  EXPECT_EQ(GetActiveWindow(), a);
  HWND c1 = Child(a, 0, 0, 10, 10, 1);
  HWND c2 = Child(a, 0, 0, 10, 10, 2);
  HWND gc = Child(c1, 0, 0, 5, 5, 3);
  EXPECT_EQ(GetWindow(a, GW_CHILD), c1) << "children keep their creation order";
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetParent(gc), c1);
  EXPECT_TRUE(IsChild(a, gc));
  EXPECT_FALSE(IsChild(b, gc));
  EXPECT_EQ(GetDlgCtrlID(c2), 2);
  // An owned popup stays above its owner, even when the owner comes to the top.
  HWND pop = CreateWindow("Rec", "p", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, b, 0, 1, nullptr);
  EXPECT_EQ(GetWindow(pop, GW_OWNER), b);
  EXPECT_EQ(GetParent(pop), b);
  BringWindowToTop(b);
  EXPECT_EQ(GetTopWindow(0), pop);
  EXPECT_EQ(GetWindow(pop, GW_HWNDNEXT), b);
  // Reparenting moves a child and refuses a cycle.
  EXPECT_EQ(SetParent(gc, c2), c1);
  EXPECT_EQ(GetParent(gc), c2);
  // The new parent lies beneath a by way of c2, so accepting it would close a loop. The refusal
  // returns 0, where success returns the old parent.
  EXPECT_EQ(SetParent(a, gc), 0);
  std::vector<HWND> kids;
  // The callback captures nothing, so the vector travels through the LPARAM. The list includes the
  // grandchild, with gc after its new parent c2.
  EnumChildWindows(a, [](HWND h, LPARAM l) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&kids));
  EXPECT_EQ(kids, (std::vector<HWND>{c1, c2, gc}));
}

TEST_F(UserTest, FindWindowByClassAndTitle) {
  HWND a = Top(0, 0, 50, 50, WS_OVERLAPPED, "Rec", "Alpha");
  HWND b = Top(0, 0, 50, 50, WS_OVERLAPPED, "RecDbl", "Beta");
  EXPECT_EQ(FindWindow("rec", nullptr), a);
  EXPECT_EQ(FindWindow(nullptr, "beta"), b);
  // Class and title must both match the same window; here each matches a different one.
  EXPECT_EQ(FindWindow("Rec", "Beta"), 0);
  SetWindowText(a, "Gamma");
  EXPECT_EQ(FindWindow(nullptr, "Gamma"), a);
  DestroyWindow(a);
  // The window of class "RecDbl" still exists, so class names are compared whole and not by
  // prefix.
  EXPECT_EQ(FindWindow("Rec", nullptr), 0);
}

TEST_F(UserTest, TextAndProperties) {
  HWND h = Top(0, 0, 100, 100, WS_OVERLAPPEDWINDOW, "Rec", "Hello world");
  char buf[6];
  // Six bytes hold five characters and the terminator, and the returned count leaves the
  // terminator out.
  EXPECT_EQ(GetWindowText(h, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "Hello");
  EXPECT_EQ(GetWindowTextLength(h), 11);
  EXPECT_EQ(GetWindowText(h, buf, 0), 0);
  EXPECT_TRUE(SetProp(h, "Thing", 77));
  EXPECT_EQ(GetProp(h, "THING"), 77);
  // Property names may also be integers, stored beside the string names, which are matched without
  // regard to case.
  EXPECT_TRUE(SetProp(h, MAKEINTRESOURCE(5), 9));
  EXPECT_EQ(GetProp(h, MAKEINTRESOURCE(5)), 9);
  EXPECT_EQ(RemoveProp(h, "thing"), 77);
  EXPECT_EQ(GetProp(h, "Thing"), 0);
}

TEST_F(UserTest, ShowStatesMinimizeMaximizeRestore) {
  HWND h = Top(30, 40, 200, 150);
  RECT normal;
  GetWindowRect(h, &normal);
  ShowWindow(h, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(h));
  RECT r;
  GetWindowRect(h, &r);
  // Maximizing pushes the 4-wide frame off the screen on both sides, from -4 to 644 on a screen
  // 640 wide.
  EXPECT_EQ(r.left, -4);
  EXPECT_EQ(r.right, 640 + 4);
  ShowWindow(h, SW_SHOWMINIMIZED);
  EXPECT_TRUE(IsIconic(h));
  EXPECT_FALSE(IsZoomed(h));
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 32);
  // Minimized from maximized, the icon restores to maximized; restored again,
  // the window takes its normal place.
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_TRUE(IsZoomed(h));
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right, 640 + 4);
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(h));
  GetWindowRect(h, &r);
  EXPECT_TRUE(EqualRect(&r, &normal));
  std::vector<WPARAM> kinds;
  for (const Seen& s : Rec().seen)
    if (s.hwnd == h && s.msg == WM_SIZE)
      kinds.push_back(s.wp);
  // The log was not cleared, so the first entry comes from creation. The others follow the four
  // ShowWindow calls, and the second SIZEFULLSCREEN is the icon returning to its maximized state.
  EXPECT_EQ(kinds, (std::vector<WPARAM>{SIZENORMAL, SIZEFULLSCREEN, SIZEICONIC, SIZEFULLSCREEN, SIZENORMAL}));
  // SW_SHOWNORMAL takes an icon that was maximized to the normal place, and an
  // icon made from a normal window restores normal.
  for (int first : {SW_SHOWMAXIMIZED, SW_SHOWNORMAL}) {
    ShowWindow(h, first);
    ShowWindow(h, SW_MINIMIZE);
    // An icon made from a maximized window would return to maximized with SW_RESTORE, so that pass
    // uses SW_SHOWNORMAL. Both passes must end at the saved rectangle.
    ShowWindow(h, first == SW_SHOWMAXIMIZED ? SW_SHOWNORMAL : SW_RESTORE);
    EXPECT_FALSE(IsZoomed(h)) << first;
    GetWindowRect(h, &r);
    EXPECT_TRUE(EqualRect(&r, &normal)) << first;
  }
  // A window that refuses WM_QUERYOPEN stays an icon.
  ShowWindow(h, SW_MINIMIZE);
  Rec().on[WM_QUERYOPEN] = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return FALSE; };
  ShowWindow(h, SW_RESTORE);
  EXPECT_TRUE(IsIconic(h));
}

TEST_F(UserTest, OwnedPopupsLeaveWithTheirMinimizedOwnerAndComeBack) {
  HWND owner = Top(0, 0, 300, 200);
  HWND pop = CreateWindow("Rec", "pop", WS_POPUP | WS_VISIBLE, 20, 20, 80, 60, owner, 0, 1, nullptr);
  // Owned by pop and not directly by owner, so hiding must follow the whole chain of ownership.
  HWND inner = CreateWindow("Rec", "inner", WS_POPUP | WS_VISIBLE, 40, 40, 30, 30, pop, 0, 1, nullptr);
  // Created without WS_VISIBLE, this popup shows that restoring the owner brings back only what
  // minimizing it had hidden.
  HWND kept = CreateWindow("Rec", "kept", WS_POPUP, 150, 20, 40, 40, owner, 0, 1, nullptr);
  // Pairs the shown or hidden flag with the reason code, which tells a change caused by the owner
  // from one the program asked for.
  auto showNotes = [](HWND h) {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    for (const Seen& s : Rec().seen)
      if (s.hwnd == h && s.msg == WM_SHOWWINDOW)
        out.emplace_back(s.wp, s.lp);
    return out;
  };
  Rec().seen.clear();
  ShowWindow(owner, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(owner));
  EXPECT_FALSE(IsWindowVisible(pop));
  EXPECT_FALSE(IsWindowVisible(inner));  // the popup of a popup goes with it
  EXPECT_FALSE(IsWindowVisible(kept));
  EXPECT_EQ(showNotes(pop), (std::vector<std::pair<WPARAM, LPARAM>>{{FALSE, SW_PARENTCLOSING}}));
  EXPECT_TRUE(showNotes(kept).empty());

  Rec().seen.clear();
  ShowWindow(owner, SW_RESTORE);
  EXPECT_TRUE(IsWindowVisible(pop));
  EXPECT_TRUE(IsWindowVisible(inner));
  EXPECT_FALSE(IsWindowVisible(kept));  // hidden by the program, so it stays hidden
  EXPECT_EQ(showNotes(pop), (std::vector<std::pair<WPARAM, LPARAM>>{{TRUE, SW_PARENTOPENING}}));
  // The point lies in both owner and pop, but outside inner, which starts at 40, 40. The answer
  // therefore depends on pop being above its owner.
  POINT p{30, 30};
  EXPECT_EQ(WindowFromPoint(p), pop);  // still above its owner

  // Maximizing straight from the icon brings them back too.
  ShowWindow(owner, SW_SHOWMINIMIZED);
  EXPECT_FALSE(IsWindowVisible(pop));
  ShowWindow(owner, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsWindowVisible(pop));

  // A popup the program hides while its owner is an icon stays hidden on restore;
  // one it shows meanwhile stays shown.
  ShowWindow(owner, SW_MINIMIZE);
  // An explicit hide or show while the owner is an icon replaces the remembered state, so the
  // restore must follow these two calls.
  ShowWindow(pop, SW_HIDE);
  ShowWindow(kept, SW_SHOWNA);
  ShowWindow(owner, SW_RESTORE);
  EXPECT_FALSE(IsWindowVisible(pop));
  EXPECT_TRUE(IsWindowVisible(kept));
  // Minimizing and restoring a window without popups changes nothing else.
  ShowWindow(kept, SW_MINIMIZE);
  ShowWindow(kept, SW_RESTORE);
  EXPECT_TRUE(IsWindowVisible(owner));
  EXPECT_FALSE(IsIconic(owner));
}

TEST_F(UserTest, HidingTheActiveWindowActivatesTheNext) {
  HWND a = Top(0, 0, 100, 100);
  HWND b = Top(10, 10, 100, 100);
  EXPECT_EQ(GetActiveWindow(), b);
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_FALSE(IsWindowVisible(b));
  // SW_SHOWNA shows without activating.
  ShowWindow(b, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(b));
  EXPECT_EQ(GetActiveWindow(), a);
}

TEST_F(UserTest, WindowFromPointSkipsHiddenAndDisabledChildren) {
  // With no frame and its corner at 0, 0, client and screen coordinates agree, so the same points
  // suit both lookup calls.
  HWND p = Top(0, 0, 300, 300, WS_POPUP | WS_VISIBLE);
  HWND c = Child(p, 10, 10, 100, 100, 1);
  HWND hidden = Child(p, 150, 10, 50, 50, 2, WS_CHILD);
  POINT in{20, 20};
  EXPECT_EQ(WindowFromPoint(in), c);
  EXPECT_EQ(WindowFromPoint(POINT{160, 20}), p);
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{160, 20}), hidden);  // hidden children count here
  EnableWindow(c, FALSE);
  EXPECT_EQ(WindowFromPoint(in), p);
  // The parent is 300 wide, so x = 400 is outside it and the answer is 0. A point inside with no
  // child would be a different case.
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{400, 20}), 0);
}

TEST_F(UserTest, EnableWindowSendsEnableAndDropsFocus) {
  HWND h = Top();
  HWND c = Child(h, 0, 0, 10, 10);
  SetFocus(c);
  // The result says whether the window was disabled before, hence FALSE for this call and TRUE for
  // the one that enables it again.
  EXPECT_FALSE(EnableWindow(c, FALSE));
  // The focus goes to no window at all; it does not pass to the parent.
  EXPECT_EQ(GetFocus(), 0);
  EXPECT_FALSE(IsWindowEnabled(c));
  EXPECT_TRUE(EnableWindow(c, TRUE));
  EXPECT_EQ(MessagesOf(c, {WM_ENABLE}).size(), 2u);
}

TEST_F(UserTest, HandlesComeFromBlocksAndAreNeverBroadcast) {
  std::vector<HWND> made;
  // The windows are all kept alive together, since a handle might be used again after its window
  // is destroyed.
  for (int i = 0; i < 300; ++i)
    made.push_back(CreateWindow("Rec", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 1, nullptr));
  for (HWND h : made) {
    EXPECT_NE(h, 0);
    EXPECT_NE(h, HWND_BROADCAST);
  }
  // std::unique detects only neighbouring duplicates, so the handles are sorted first.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(std::unique(made.begin(), made.end()), made.end());
}

TEST_F(UserTest, SetWindowPosMovesSizesAndReorders) {
  HWND a = Top(0, 0, 100, 100);
  HWND b = Top(10, 10, 100, 100);
  Rec().seen.clear();
  // SWP_NOSIZE makes the zero width and height irrelevant: the right edge becomes 20 + 100 = 120
  // and no WM_SIZE is sent. SWP_NOACTIVATE leaves b active although a is now on top.
  SetWindowPos(a, HWND_TOP, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  RECT r;
  GetWindowRect(a, &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right, 120);
  EXPECT_EQ(GetTopWindow(0), a);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(MessagesOf(a, {WM_SIZE, WM_MOVE}), (std::vector<UINT>{WM_MOVE}));
  MoveWindow(a, 20, 30, 50, 60, TRUE);
  GetClientRect(a, &r);
  EXPECT_EQ(r.right, 50 - 8);
  HDWP d = BeginDeferWindowPos(2);
  // The handle is replaced by each result because deferring may return a different one, and the
  // final call must receive the latest.
  d = DeferWindowPos(d, a, 0, 1, 2, 30, 30, SWP_NOZORDER);
  d = DeferWindowPos(d, b, 0, 3, 4, 30, 30, SWP_NOZORDER);
  EXPECT_TRUE(EndDeferWindowPos(d));
  GetWindowRect(b, &r);
  EXPECT_EQ(r.left, 3);
}

// The caption strip between the system box and the two size boxes, from the metrics
// alone, is where the frame's own drawing puts it (captions are drawn over by programs).
TEST_F(UserTest, CaptionStripFollowsTheMetrics) {
  HWND h = Top(30, 40, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // The layout is measured from the window's own corner, so the position 30, 40 does not enter the
  // expected values until a screen point is built for the hit test.
  plat::user::NcLayout L = plat::user::LayoutOf(h);
  int frameX = GetSystemMetrics(SM_CXFRAME), frameY = GetSystemMetrics(SM_CYFRAME);
  int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
  int size = GetSystemMetrics(SM_CXSIZE);
  EXPECT_EQ(L.caption.top, frameY);
  // With a frame of 4, a caption metric of 20 and a border of 1, this gives 22. The line below it
  // ends at 23, the client top expected by the frame style test.
  EXPECT_EQ(L.caption.bottom, frameY + GetSystemMetrics(SM_CYCAPTION) - 2 * by);
  EXPECT_EQ(L.sysBox.right, frameX + bx + size);
  // Each size box takes its own width and one border line, counted from the inner edge of the
  // right frame, and the minimize box is the second from the right.
  EXPECT_EQ(L.minBox.left, 400 - frameX - 2 * (size + bx));
  EXPECT_EQ(L.maxBox.right, 400 - frameX);
  RECT client;
  GetClientRect(h, &client);
  EXPECT_EQ(L.client.right - L.client.left, client.right);
  // A menu handle adds a menu bar of SM_CYMENU above the client area.
  ASSERT_TRUE(plat::user::SetWindowMenu(h, 99));
  RECT with;
  GetClientRect(h, &with);
  EXPECT_EQ(with.bottom, client.bottom - GetSystemMetrics(SM_CYMENU));
  // The layout is a snapshot, so it has to be taken again once the menu has changed the frame.
  L = plat::user::LayoutOf(h);
  EXPECT_EQ(L.menuBar.top, L.caption.bottom + by);
  EXPECT_EQ(static_cast<int16_t>(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(30 + 100, 40 + L.menuBar.top + 2))), HTMENU);
}

TEST_F(UserTest, MinMaxInfoLimitsTheCreationSizeOfSizableWindows) {
  // The handler answers for both windows, but only the one with a sizing frame is held to the
  // minimum: 60 by 40 grows to 150 by 150, while the bordered popup stays 60 wide.
  Rec().on[WM_GETMINMAXINFO] = [](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
    auto* mm = reinterpret_cast<MINMAXINFO*>(l);
    mm->ptMinTrackSize = POINT{150, 150};
    return 0;
  };
  HWND sizable = Top(0, 0, 60, 40, WS_OVERLAPPEDWINDOW);
  HWND fixed = Top(0, 0, 60, 40, WS_POPUP | WS_BORDER);
  RECT r;
  GetWindowRect(sizable, &r);
  EXPECT_EQ(r.right - r.left, 150);
  EXPECT_EQ(r.bottom - r.top, 150);
  GetWindowRect(fixed, &r);
  EXPECT_EQ(r.right - r.left, 60);
}

TEST_F(UserTest, LastActivePopupAndDefaultPlacement) {
  HWND owner = Top();
  EXPECT_EQ(GetLastActivePopup(owner), owner);
  HWND pop = CreateWindow("Rec", "p", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, owner, 0, 1, nullptr);
  EXPECT_EQ(GetLastActivePopup(owner), pop);
  // A hidden popup no longer counts as the last active one, so the owner answers for itself again.
  ShowWindow(pop, SW_HIDE);
  EXPECT_EQ(GetLastActivePopup(owner), owner);
  // CW_USEDEFAULT places overlapped windows in a cascade at three quarters of the screen.
  HWND a = CreateWindow("Rec", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, 0, 0, 1, nullptr);
  HWND b = CreateWindow("Rec", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, 0, 0, 1, nullptr);
  RECT ra, rb;
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  // Three quarters of a 640 by 480 screen is 480 by 360.
  EXPECT_EQ(ra.right - ra.left, 480);
  EXPECT_EQ(ra.bottom - ra.top, 360);
  EXPECT_GT(rb.left, ra.left);
  // A window with no text answers an empty title.
  SetWindowText(a, nullptr);
  // The buffer starts with text, so an empty string afterwards proves that the terminator is
  // written even when nothing is copied.
  char buf[4] = "xyz";
  EXPECT_EQ(GetWindowText(a, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(UserTest, DestroyingAnOwnerWithAnActivePopupActivatesNeitherOfThem) {
  // Created first, this window lies below the pair and is the one left to activate once both are
  // gone.
  HWND other = Top(300, 0, 100, 100);
  HWND owner = Top();
  HWND pop = CreateWindow("Rec", "pop", WS_POPUP | WS_VISIBLE, 20, 20, 50, 50, owner, 0, 1, nullptr);
  ASSERT_EQ(GetActiveWindow(), pop);
  Rec().seen.clear();
  DestroyWindow(owner);
  EXPECT_EQ(GetActiveWindow(), other);
  // The final state alone would not show a brief activation of the dying owner when its popup
  // goes, so every activating message in the log is checked as well.
  for (const Seen& s : Rec().seen)
    if (s.msg == WM_ACTIVATE && s.wp != WA_INACTIVE)
      EXPECT_EQ(s.hwnd, other);
}

// The hook is a plain function without a context argument, so it finds the list through this
// pointer. Null means that destructions are not being recorded.
std::vector<HWND>* g_destroyed = nullptr;
void NoteDestroy(HWND h) {
  if (g_destroyed)
    g_destroyed->push_back(h);
}

TEST_F(UserTest, DestroyHooksRunBeforeAnyMessageOfTheDyingWindows) {
  HWND p = Top();
  HWND c = Child(p, 0, 0, 10, 10);
  std::vector<HWND> order;
  bool hookSawAliveBeforeDestroy = false;
  g_destroyed = &order;
  plat::user::AddDestroyHook(NoteDestroy);
  Rec().on[WM_DESTROY] = [&](HWND w, UINT, WPARAM, LPARAM) -> LRESULT {
    // At p's WM_DESTROY the hook must have run for p and not yet for c, so each hook call belongs
    // to its own window's turn.
    if (w == p)
      hookSawAliveBeforeDestroy = order.size() == 1 && order[0] == p;
    return 0;
  };
  DestroyWindow(p);
  // The list is local to this test, and a hook that ran later would otherwise write to it after
  // its lifetime.
  g_destroyed = nullptr;
  EXPECT_TRUE(hookSawAliveBeforeDestroy);
  EXPECT_EQ(order, (std::vector<HWND>{p, c}));
}

}  // namespace

namespace {

// Random sequences of window operations, some of them made from inside window
// procedures, leave a consistent tree: every listed window is alive, lists its
// parent, and the focus, active and capture windows are alive or none.
TEST_F(UserTest, RandomOperationsKeepTheTreeConsistent) {
  // The fixed seed gives the same sequence of random numbers on each run, so a failure can be
  // repeated.
  std::mt19937 rng(777);
  std::vector<HWND> live;
  // Handlers can destroy windows at any moment, so dead handles are dropped before each draw. With
  // nothing left it returns 0, which callers must check.
  auto pick = [&]() -> HWND {
    live.erase(std::remove_if(live.begin(), live.end(), [](HWND h) { return !IsWindow(h); }), live.end());
    return live.empty() ? 0 : live[rng() % live.size()];
  };
  // Some handlers act on other windows while they are being told about something.
  Rec().on[WM_SIZE] = [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    if (rng() % 8 == 0)
      if (HWND v = pick())
        DestroyWindow(v);
    return 0;
  };
  Rec().on[WM_SETFOCUS] = [&](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
    // Hides the window while it is being given the focus, so the focus has to move again inside
    // its own change.
    if (rng() % 6 == 0)
      ShowWindow(h, SW_HIDE);
    return 0;
  };
  Rec().on[WM_DESTROY] = [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    // The focus may be sent to any window still alive, including one about to be destroyed with
    // its parent.
    if (rng() % 5 == 0)
      if (HWND v = pick())
        SetFocus(v);
    return 0;
  };
  for (int step = 0; step < 1500; ++step) {
    HWND a = pick();
    switch (rng() % 12) {
      case 0:
      case 1:
        // Creation runs handlers that may call pick and erase from the list. The argument is
        // evaluated completely before push_back starts, so the two never overlap, and a window
        // that died meanwhile is dropped by the next pick.
        live.push_back(Top(rng() % 500, rng() % 400, 20 + rng() % 200, 20 + rng() % 200,
                           (rng() % 2 ? WS_OVERLAPPEDWINDOW : WS_POPUP | WS_BORDER) | (rng() % 3 ? WS_VISIBLE : 0)));
        break;
      case 2:
        if (a)
          live.push_back(Child(a, rng() % 100, rng() % 100, 10 + rng() % 100, 10 + rng() % 100, step,
                               WS_CHILD | (rng() % 3 ? WS_VISIBLE : 0) | (rng() % 2 ? WS_CLIPSIBLINGS : 0)));
        break;
      case 3: if (a) DestroyWindow(a); break;
      case 4: if (a) ShowWindow(a, static_cast<int>(rng() % 10)); break;
      // Positions run from -50 up and sizes may be zero, so windows partly off the screen and
      // empty ones are covered.
      case 5: if (a) MoveWindow(a, rng() % 600 - 50, rng() % 400 - 50, rng() % 300, rng() % 300, TRUE); break;
      // The second draw may give the window itself, one of its descendants or 0, so impossible
      // parents are tried along with valid ones.
      case 6: if (a) SetParent(a, pick()); break;
      case 7: if (a) SetFocus(a); break;
      case 8: if (a) SetCapture(a); else ReleaseCapture(); break;
      case 9: if (a) EnableWindow(a, rng() % 3 != 0); break;
      case 10: plat::test::Click(rng() % 640, rng() % 480); break;
      case 11:
        if (a)
          ScrollWindow(a, static_cast<int>(rng() % 21) - 10, static_cast<int>(rng() % 21) - 10, nullptr, nullptr);
        break;
    }
    // Pumping only every 25 steps lets posted work gather, so some of it may concern windows that
    // have since gone. The argument bounds a pump whose handlers keep making new work.
    if (step % 25 == 0)
      PumpUntilIdle(2000);
  }
  // Handlers are still active during this last pump, so the tree is read only after it has
  // finished.
  PumpUntilIdle(2000);
  for (const plat::test::WindowInfo& i : plat::test::WindowTree()) {
    ASSERT_TRUE(IsWindow(i.hwnd));
    if (i.parent) {
      ASSERT_TRUE(IsWindow(i.parent));
      EXPECT_TRUE(IsChild(i.parent, i.hwnd));
    }
  }
  for (HWND h : {GetFocus(), GetActiveWindow(), GetCapture()})
    EXPECT_TRUE(h == 0 || IsWindow(h));
  // The active window may be an owned popup, for which GetParent gives the owner, so that handle
  // must be alive too.
  if (HWND act = GetActiveWindow())
    EXPECT_EQ(GetParent(act) == 0 || IsWindow(GetParent(act)), true);
}

}  // namespace

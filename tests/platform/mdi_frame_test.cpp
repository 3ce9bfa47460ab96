// An MDI frame with three document windows: creation, activation order, the
// Window list, tiling, cascading, next window by Ctrl+F6, maximizing with the
// merged caption and the child's boxes on the frame's bar, closing by Ctrl+F4.
#include "user_fixture.h"
#include "frame/frame.h"

#include <tuple>

using namespace usertest;

namespace {

HWND g_client = 0;
// The program's frame answers WM_MENUSELECT itself (its help line) and never
// passes it on; the frame's bar must work all the same.
bool g_frameKeepsMenuSelect = false;

LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Rec().seen.push_back(Seen{h, m, w, l});
  if (m == WM_MENUSELECT && g_frameKeepsMenuSelect)
    return 0;
  return DefFrameProc(h, g_client, m, w, l);
}

LRESULT ChildProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Rec().seen.push_back(Seen{h, m, w, l});
  auto it = Rec().on.find(m);
  if (it != Rec().on.end())
    return it->second(h, m, w, l);
  return DefMDIChildProc(h, m, w, l);
}

class MdiTest : public UserTest {
protected:
  HWND frame = 0;
  HMENU bar = 0, windowMenu = 0;

  void SetUp() override {
    UserTest::SetUp();
    g_client = 0;
    g_frameKeepsMenuSelect = false;
    WNDCLASS wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = 1;
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "TestFrame";
    ASSERT_NE(RegisterClass(&wc), 0);
    wc.lpfnWndProc = ChildProc;
    wc.lpszClassName = "TestDoc";
    ASSERT_NE(RegisterClass(&wc), 0);

    bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 100, "&New");
    windowMenu = CreatePopupMenu();
    AppendMenu(windowMenu, MF_STRING, 661, "&Tile");
    AppendMenu(windowMenu, MF_STRING, 662, "&Cascade");
    AppendMenu(bar, MF_POPUP, static_cast<UINT>(file), "&File");
    AppendMenu(bar, MF_POPUP, static_cast<UINT>(windowMenu), "&Window");
    frame = CreateWindow("TestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 600, 400, 0,
                         bar, 1, nullptr);
    ASSERT_NE(frame, 0);
    g_client = MakeClient();
    ASSERT_NE(g_client, 0);
  }

  HWND MakeClient() {
    CLIENTCREATESTRUCT ccs{windowMenu, 4096};
    RECT rc;
    GetClientRect(frame, &rc);
    return CreateWindow("mdiclient", nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                        rc.right, rc.bottom, frame, static_cast<HMENU>(3244), 1, &ccs);
  }

  HWND Doc(const char* title, LONG style = 0) {
    MDICREATESTRUCT mcs{"TestDoc", title, 1, static_cast<int16_t>(CW_USEDEFAULT), static_cast<int16_t>(CW_USEDEFAULT),
                        static_cast<int16_t>(CW_USEDEFAULT), static_cast<int16_t>(CW_USEDEFAULT), style, 0};
    return static_cast<HWND>(SendMessage(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  }

  HWND Active() { return static_cast<HWND>(LOWORD(static_cast<uintptr_t>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)))); }
  bool ActiveMaximized() { return HIWORD(static_cast<uintptr_t>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0))) != 0; }

  static std::string Title(HWND h) {
    char buf[256];
    GetWindowText(h, buf, sizeof buf);
    return buf;
  }
  // The Window popup's items after its own two: (text, id, checked).
  std::vector<std::tuple<std::string, UINT, bool>> List() {
    std::vector<std::tuple<std::string, UINT, bool>> out;
    int n = GetMenuItemCount(windowMenu);
    for (int i = 2; i < n; ++i) {
      char buf[128] = {};
      GetMenuString(windowMenu, static_cast<UINT>(i), buf, sizeof buf, MF_BYPOSITION);
      UINT state = GetMenuState(windowMenu, static_cast<UINT>(i), MF_BYPOSITION);
      out.emplace_back(buf, GetMenuItemID(windowMenu, i), (state & MF_CHECKED) != 0);
    }
    return out;
  }
  // Runs the program's loop with the MDI keyboard interface.
  static void Loop() {
    MSG m;
    for (int guard = 0; guard < 10000 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++guard)
      if (!TranslateMDISysAccel(g_client, &m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
  }
  static void CtrlKey(int vk, bool shift = false) {
    plat::test::KeyDown(VK_CONTROL);
    if (shift)
      plat::test::KeyDown(VK_SHIFT);
    plat::test::KeyPress(vk);
    if (shift)
      plat::test::KeyUp(VK_SHIFT);
    plat::test::KeyUp(VK_CONTROL);
    Loop();
  }
  static RECT InParent(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(GetParent(h), &a);
    ScreenToClient(GetParent(h), &b);
    return RECT{a.x, a.y, b.x, b.y};
  }
};

TEST_F(MdiTest, ChildrenAreCreatedActivatedAndListed) {
  Rec().on[WM_CREATE] = [](HWND h, UINT, WPARAM, LPARAM l) -> LRESULT {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(l);
    auto* mcs = static_cast<MDICREATESTRUCT*>(cs->lpCreateParams);
    SetProp(h, "made", static_cast<HANDLE>(mcs->lParam + 1));
    return 0;
  };
  HWND a = Doc("One"), b = Doc("Two"), c = Doc("Three");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(GetProp(a, "made"), 1);  // WM_CREATE ran inside WM_MDICREATE with the create record
  EXPECT_EQ(GetParent(a), g_client);
  EXPECT_EQ(Active(), c);
  EXPECT_FALSE(ActiveMaximized());
  EXPECT_EQ(GetFocus(), c);
  EXPECT_EQ(GetWindow(g_client, GW_CHILD), c);
  auto list = List();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(GetMenuState(windowMenu, 2, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(list[1], std::make_tuple(std::string("&1 One"), 4096u, false));
  EXPECT_EQ(list[2], std::make_tuple(std::string("&2 Two"), 4097u, false));
  EXPECT_EQ(list[3], std::make_tuple(std::string("&3 Three"), 4098u, true));

  // A Window list command reaching the frame's default activates that child.
  Rec().seen.clear();
  SendMessage(frame, WM_COMMAND, 4096, 0);
  EXPECT_EQ(Active(), a);
  EXPECT_TRUE(std::get<2>(List()[1]));
  EXPECT_FALSE(std::get<2>(List()[3]));
  // Other commands are not passed on to the active child.
  Rec().seen.clear();
  SendMessage(frame, WM_COMMAND, 100, 0);
  EXPECT_TRUE(MessagesOf(a, {WM_COMMAND}).empty());
}

TEST_F(MdiTest, ActivationTellsTheLeavingChildFirst) {
  HWND a = Doc("One"), b = Doc("Two");
  Rec().seen.clear();
  SendMessage(g_client, WM_MDIACTIVATE, static_cast<WPARAM>(a), 0);
  std::vector<Seen> acts;
  for (const Seen& s : Rec().seen)
    if (s.msg == WM_MDIACTIVATE)
      acts.push_back(s);
  ASSERT_EQ(acts.size(), 2u);
  EXPECT_EQ(acts[0].hwnd, b);
  EXPECT_EQ(acts[0].wp, 0u);
  EXPECT_EQ(acts[1].hwnd, a);
  EXPECT_NE(acts[1].wp, 0u);
  for (const Seen& s : acts) {
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(s.lp)), a);
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(s.lp)), b);
  }
  EXPECT_TRUE(plat::frame::CaptionActive(a));
  EXPECT_FALSE(plat::frame::CaptionActive(b));
  // Activating the active child again says nothing.
  Rec().seen.clear();
  SendMessage(g_client, WM_MDIACTIVATE, static_cast<WPARAM>(a), 0);
  EXPECT_TRUE(MessagesOf(0, {WM_MDIACTIVATE}).empty());
}

TEST_F(MdiTest, TileAndCascadeArrangeOnlyTheDocumentWindows) {
  HWND a = Doc("One"), b = Doc("Two"), c = Doc("Three");
  // An ordinary captioned child of the client is left alone.
  HWND sheet = CreateWindow("Rec", "Sheet", WS_CHILD | WS_CAPTION | WS_VISIBLE, 5, 5, 100, 80, g_client,
                            static_cast<HMENU>(77), 1, nullptr);
  RECT sheetBefore = InParent(sheet);
  RECT rc;
  GetClientRect(g_client, &rc);

  SendMessage(g_client, WM_MDITILE, 0, 0);
  long long area = 0;
  std::vector<RECT> rs;
  for (HWND h : {a, b, c}) {
    RECT r = InParent(h);
    rs.push_back(r);
    area += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, rc.right);
    EXPECT_LE(r.bottom, rc.bottom);
  }
  EXPECT_EQ(area, static_cast<long long>(rc.right) * rc.bottom);  // covered, no overlap
  for (size_t i = 0; i < rs.size(); ++i)
    for (size_t j = i + 1; j < rs.size(); ++j) {
      RECT x;
      EXPECT_FALSE(IntersectRect(&x, &rs[i], &rs[j])) << i << "," << j;
    }
  EXPECT_EQ(InParent(c).left, 0);  // the active one first
  EXPECT_EQ(InParent(c).top, 0);
  {
    RECT now = InParent(sheet);
    EXPECT_TRUE(EqualRect(&sheetBefore, &now));
  }
  auto list = List();
  EXPECT_EQ(list.size(), 4u);  // the sheet is not listed

  SendMessage(g_client, WM_MDICASCADE, 0, 0);
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 1;
  RECT ra = InParent(a), rb = InParent(b), rcc = InParent(c);
  EXPECT_EQ(rcc.left, 2 * step);  // the active one last, in front
  EXPECT_EQ(rcc.top, 2 * step);
  EXPECT_EQ(std::min(ra.left, rb.left), 0);
  EXPECT_EQ(std::max(ra.left, rb.left), step);
  EXPECT_EQ(ra.right - ra.left, rcc.right - rcc.left);
  EXPECT_EQ(Active(), c);
  HWND frontDoc = 0;
  for (HWND h = GetWindow(g_client, GW_CHILD); h && !frontDoc; h = GetWindow(h, GW_HWNDNEXT))
    if (h != sheet)
      frontDoc = h;
  EXPECT_EQ(frontDoc, c);
  {
    RECT now = InParent(sheet);
    EXPECT_TRUE(EqualRect(&sheetBefore, &now));
  }

  // Minimized children are lined up at the bottom by the icon arrangement.
  ShowWindow(a, SW_MINIMIZE);
  SendMessage(g_client, WM_MDIICONARRANGE, 0, 0);
  RECT ia = InParent(a);
  EXPECT_EQ(ia.right - ia.left, GetSystemMetrics(SM_CXICON));
  EXPECT_LT(ia.bottom, rc.bottom);
  EXPECT_GT(ia.top, rc.bottom / 2);
  SendMessage(g_client, WM_MDITILE, 0, 0);
  EXPECT_LE(InParent(b).bottom, ia.top);  // tiling keeps the icon row free
}

TEST_F(MdiTest, CtrlF6GoesRoundTheChildrenAndCtrlF4ClosesTheActiveOne) {
  HWND a = Doc("One"), b = Doc("Two"), c = Doc("Three");
  SetActiveWindow(frame);
  CtrlKey(VK_F6);
  EXPECT_EQ(Active(), b);
  CtrlKey(VK_F6);
  EXPECT_EQ(Active(), a);
  CtrlKey(VK_F6);
  EXPECT_EQ(Active(), c);
  CtrlKey(VK_F6, true);  // back
  EXPECT_EQ(Active(), a);
  EXPECT_EQ(GetFocus(), a);

  // WM_MDINEXT with lParam non-zero goes the other way.
  SendMessage(g_client, WM_MDINEXT, 0, 1);
  EXPECT_NE(Active(), a);

  SendMessage(g_client, WM_MDIACTIVATE, static_cast<WPARAM>(b), 0);
  CtrlKey(VK_F4);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_TRUE(Active() == a || Active() == c);
  auto list = List();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(std::get<0>(list[1]), "&1 One");
  EXPECT_EQ(std::get<0>(list[2]), "&2 Three");
  // The list's commands follow the remaining children.
  SendMessage(frame, WM_COMMAND, 4097, 0);
  EXPECT_EQ(Active(), c);

  // Plain F6 or F4 is not the MDI interface's.
  MSG m{c, WM_KEYDOWN, VK_F6, 0, 0, {0, 0}};
  EXPECT_FALSE(TranslateMDISysAccel(g_client, &m));
}

TEST_F(MdiTest, AMaximizedChildJoinsTheFrameCaptionAndMenuBar) {
  HWND a = Doc("One"), b = Doc("Two");
  int items = GetMenuItemCount(bar);
  Rec().seen.clear();
  SendMessage(g_client, WM_MDIMAXIMIZE, static_cast<WPARAM>(b), 0);
  EXPECT_TRUE(IsZoomed(b));
  EXPECT_TRUE(ActiveMaximized());
  EXPECT_EQ(Title(frame), "Frame - [Two]");
  EXPECT_FALSE(MessagesOf(frame, {WM_NCPAINT}).empty());
  // The child's client area fills the MDI client; its caption is outside.
  RECT cc, mc;
  GetClientRect(b, &cc);
  GetClientRect(g_client, &mc);
  EXPECT_EQ(cc.right, mc.right);
  EXPECT_EQ(cc.bottom, mc.bottom);
  POINT o{0, 0}, p{0, 0};
  ClientToScreen(b, &o);
  ClientToScreen(g_client, &p);
  EXPECT_EQ(o.x, p.x);
  EXPECT_EQ(o.y, p.y);
  // System menu at the left end of the bar, restore box at the right.
  ASSERT_EQ(GetMenuItemCount(bar), items + 2);
  EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(b, FALSE));
  EXPECT_EQ(GetMenuItemID(bar, items + 1), static_cast<UINT>(SC_RESTORE));
  EXPECT_TRUE(GetMenuState(bar, static_cast<UINT>(items + 1), MF_BYPOSITION) & MF_BITMAP);

  // Its title changes reach the frame's caption.
  Rec().seen.clear();
  SetWindowText(b, "Two*");
  EXPECT_EQ(Title(frame), "Frame - [Two*]");
  EXPECT_FALSE(MessagesOf(frame, {WM_NCPAINT}).empty());
  // The frame's own title changes keep the child's part.
  SetWindowText(frame, "App");
  EXPECT_EQ(Title(frame), "App - [Two*]");

  // The next child takes the maximized state over.
  SendMessage(g_client, WM_MDINEXT, 0, 0);
  EXPECT_EQ(Active(), a);
  EXPECT_TRUE(IsZoomed(a));
  EXPECT_FALSE(IsZoomed(b));
  EXPECT_EQ(Title(frame), "App - [One]");
  EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(a, FALSE));
  EXPECT_EQ(GetMenuItemCount(bar), items + 2);

  // A new child starts maximized while the active one is.
  HWND c = Doc("Three");
  EXPECT_TRUE(IsZoomed(c));
  EXPECT_FALSE(IsZoomed(a));
  EXPECT_EQ(Title(frame), "App - [Three]");

  // The restore box on the bar comes to the frame as a command.
  SendMessage(frame, WM_COMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(c));
  EXPECT_FALSE(ActiveMaximized());
  EXPECT_EQ(Title(frame), "App");
  EXPECT_EQ(GetMenuItemCount(bar), items);
  EXPECT_EQ(GetSubMenu(bar, 0), GetSubMenu(bar, 0));
  char first[32] = {};
  GetMenuString(bar, 0, first, sizeof first, MF_BYPOSITION);
  EXPECT_STREQ(first, "&File");
}

TEST_F(MdiTest, ClosingTheMaximizedChildPassesTheStateOn) {
  HWND a = Doc("One"), b = Doc("Two");
  int items = GetMenuItemCount(bar);
  SendMessage(g_client, WM_MDIMAXIMIZE, static_cast<WPARAM>(b), 0);
  SendMessage(g_client, WM_MDIDESTROY, static_cast<WPARAM>(b), 0);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(Active(), a);
  EXPECT_TRUE(IsZoomed(a));
  EXPECT_EQ(Title(frame), "Frame - [One]");
  EXPECT_EQ(GetMenuItemCount(bar), items + 2);
  SendMessage(g_client, WM_MDIDESTROY, static_cast<WPARAM>(a), 0);
  EXPECT_EQ(Active(), 0);
  EXPECT_EQ(Title(frame), "Frame");
  EXPECT_EQ(GetMenuItemCount(bar), items);
  EXPECT_TRUE(List().empty());
}

TEST_F(MdiTest, TheClientCanBeDestroyedAndMadeAgain) {
  HWND a = Doc("One");
  SendMessage(g_client, WM_MDIMAXIMIZE, static_cast<WPARAM>(a), 0);
  HWND old = g_client;
  DestroyWindow(old);
  g_client = 0;
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(Title(frame), "Frame");
  EXPECT_TRUE(List().empty());
  // A handle that is gone answers nothing, and the frame's default still works.
  EXPECT_EQ(SendMessage(old, WM_MDIGETACTIVE, 0, 0), 0);
  EXPECT_EQ(DefFrameProc(frame, old, WM_COMMAND, 4096, 0), 0);
  g_client = MakeClient();
  ASSERT_NE(g_client, 0);
  HWND b = Doc("Two");
  EXPECT_EQ(Active(), b);
  EXPECT_EQ(std::get<0>(List()[1]), "&1 Two");
}

TEST_F(MdiTest, AChildCreatedMaximizedAndClickActivation) {
  HWND a = Doc("One");
  HWND b = Doc("Two", WS_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(b));
  EXPECT_EQ(Title(frame), "Frame - [Two]");
  SendMessage(g_client, WM_MDIRESTORE, static_cast<WPARAM>(b), 0);
  SendMessage(g_client, WM_MDITILE, 0, 0);
  plat::test::PumpUntilIdle();
  // Clicking the inactive child's client area activates it.
  RECT r;
  GetClientRect(a, &r);
  POINT pt = plat::test::ClientPoint(a, r.right / 2, r.bottom / 2);
  plat::test::AdvanceClock(1000);
  plat::test::Click(pt.x, pt.y);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(Active(), a);
  EXPECT_EQ(GetFocus(), a);
}

// The first document, made maximized (or an icon) when nothing is open yet, is in
// the Window list and checked there like any other.
TEST_F(MdiTest, TheFirstChildIsListedInEveryState) {
  using Item = std::tuple<std::string, UINT, bool>;
  for (LONG style : {LONG{0}, LONG{WS_MAXIMIZE}, LONG{WS_MINIMIZE}}) {
    SetUp();
    HWND a = Doc("One", style);
    ASSERT_NE(a, 0);
    EXPECT_EQ(List(), (std::vector<Item>{{"", 0, false}, {"&1 One", 4096, true}})) << std::hex << style;
  }
}

TEST_F(MdiTest, SetMenuMovesTheBarAndTheWindowList) {
  HWND a = Doc("One");
  Doc("Two");
  HMENU bar2 = CreateMenu();
  HMENU win2 = CreatePopupMenu();
  AppendMenu(win2, MF_STRING, 661, "&Tile");
  AppendMenu(bar2, MF_POPUP, static_cast<UINT>(win2), "&Window");
  LRESULT old = SendMessage(g_client, WM_MDISETMENU, TRUE, MAKELONG(bar2, win2));
  EXPECT_EQ(static_cast<HMENU>(old), bar);
  EXPECT_EQ(GetMenu(frame), bar2);
  EXPECT_EQ(GetMenuItemCount(windowMenu), 2);  // the list left the old popup
  ASSERT_EQ(GetMenuItemCount(win2), 4);
  char text[64] = {};
  GetMenuString(win2, 3, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&2 Two");
  // A maximized child's boxes follow the bar.
  SendMessage(g_client, WM_MDIMAXIMIZE, static_cast<WPARAM>(a), 0);
  EXPECT_EQ(GetMenuItemCount(bar2), 3);
  SendMessage(g_client, WM_MDISETMENU, TRUE, MAKELONG(bar, 0));
  EXPECT_EQ(GetMenuItemCount(bar2), 1);
  EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(a, FALSE));
  EXPECT_EQ(GetMenuItemCount(win2), 4);  // a zero window menu keeps the list where it is
}

TEST_F(MdiTest, TheActiveChildsCaptionFollowsTheFrame) {
  HWND a = Doc("One");
  SetActiveWindow(frame);
  EXPECT_TRUE(plat::frame::CaptionActive(a));
  HWND other = Top(300, 300, 200, 100);
  SetActiveWindow(other);
  EXPECT_FALSE(plat::frame::CaptionActive(a));
  SetActiveWindow(frame);
  EXPECT_TRUE(plat::frame::CaptionActive(a));
  EXPECT_EQ(GetFocus(), a);
}

TEST_F(MdiTest, AChildsSystemMenuNamesTheDocumentKeys) {
  HWND a = Doc("One");
  HMENU sys = GetSystemMenu(a, FALSE);
  char text[64] = {};
  GetMenuString(sys, SC_CLOSE, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Close\tCtrl+F4");
  GetMenuString(sys, SC_NEXTWINDOW, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Nex&t\tCtrl+F6");
  EXPECT_EQ(GetMenuState(sys, SC_TASKLIST, MF_BYCOMMAND), static_cast<UINT>(-1));
  // Next from that menu goes to the next document window.
  HWND b = Doc("Two");
  SendMessage(b, WM_SYSCOMMAND, SC_NEXTWINDOW, 0);
  EXPECT_EQ(Active(), a);
}

TEST_F(MdiTest, AltMinusOpensTheChildsSystemMenu) {
  HWND a = Doc("One");
  SetActiveWindow(frame);
  Rec().seen.clear();
  plat::test::KeyDown(VK_MENU);
  plat::test::KeyPress(VK_OEM_MINUS);
  plat::test::KeyUp(VK_MENU);
  plat::test::KeyPress(VK_ESCAPE);
  plat::test::KeyPress(VK_ESCAPE);
  Loop();
  bool sysPopup = false;
  for (const Seen& s : Rec().seen)
    if (s.hwnd == a && s.msg == WM_INITMENUPOPUP && HIWORD(static_cast<uintptr_t>(s.lp)))
      sysPopup = static_cast<HMENU>(s.wp) == GetSystemMenu(a, FALSE);
  EXPECT_TRUE(sysPopup);
  EXPECT_TRUE(IsWindow(a));

  // Maximized, the same keys reach that menu on the frame's bar.
  SendMessage(g_client, WM_MDIMAXIMIZE, static_cast<WPARAM>(a), 0);
  Rec().seen.clear();
  plat::test::KeyDown(VK_MENU);
  plat::test::KeyPress(VK_OEM_MINUS);
  plat::test::KeyUp(VK_MENU);
  plat::test::KeyPress(VK_DOWN);
  for (int i = 0; i < 3; ++i)
    plat::test::KeyPress(VK_ESCAPE);
  Loop();
  bool onBar = false;
  for (const Seen& s : Rec().seen)
    if (s.msg == WM_INITMENUPOPUP && static_cast<HMENU>(s.wp) == GetSystemMenu(a, FALSE))
      onBar = true;
  EXPECT_TRUE(onBar);
  EXPECT_TRUE(IsZoomed(a));
}

TEST_F(MdiTest, DraggingAChildsCaptionActivatesAndMovesItInsideTheClient) {
  HWND a = Doc("One");
  HWND b = Doc("Two");
  SetWindowPos(a, 0, 10, 10, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(b, 0, 250, 100, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
  plat::test::PumpUntilIdle();
  RECT r;
  GetWindowRect(a, &r);
  int x = r.left + 100, y = r.top + GetSystemMetrics(SM_CYFRAME) + 5;
  plat::test::AdvanceClock(1000);
  plat::test::MouseDown(plat::test::Button::Left, x, y);
  plat::test::MouseMove(x + 40, y + 30);
  plat::test::MouseUp(plat::test::Button::Left, x + 40, y + 30);
  Loop();
  EXPECT_EQ(Active(), a);
  EXPECT_EQ(GetWindow(g_client, GW_CHILD), a);
  RECT now = InParent(a);
  EXPECT_EQ(now.left, 50);
  EXPECT_EQ(now.top, 40);
  EXPECT_EQ(now.right - now.left, 200);
}

TEST_F(MdiTest, ClickingTheRestoreBoxOnTheBarRestoresTheChild) {
  HWND a = Doc("One");
  SetActiveWindow(frame);
  SendMessage(g_client, WM_MDIMAXIMIZE, static_cast<WPARAM>(a), 0);
  plat::test::PumpUntilIdle();
  RECT fr;
  GetWindowRect(frame, &fr);
  const int f = GetSystemMetrics(SM_CXFRAME);
  int y = fr.top + f + GetSystemMetrics(SM_CYCAPTION) - 1 + GetSystemMetrics(SM_CYMENU) / 2;
  plat::test::AdvanceClock(1000);
  plat::test::Click(fr.right - f - 5, y);
  Loop();
  EXPECT_FALSE(IsZoomed(a));
  EXPECT_FALSE(IsZoomed(frame));
  EXPECT_EQ(Title(frame), "Frame");

  // Close from the child's system menu on the bar closes the child, not the frame.
  SendMessage(g_client, WM_MDIMAXIMIZE, static_cast<WPARAM>(a), 0);
  plat::test::PumpUntilIdle();
  plat::test::AdvanceClock(1000);
  plat::test::Click(fr.left + f + 5, y);
  plat::test::KeyPress('C');
  Loop();
  EXPECT_FALSE(IsWindow(a));
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_EQ(Title(frame), "Frame");
}

TEST_F(MdiTest, AMinimizedChildShowsItsIconWithTheTitleUnderIt) {
  HWND a = Doc("WWWW");
  Doc("Two");
  plat::test::PumpUntilIdle();
  ShowWindow(a, SW_MINIMIZE);
  SendMessage(g_client, WM_MDIICONARRANGE, 0, 0);
  plat::test::PumpUntilIdle();
  RECT ir;
  GetWindowRect(a, &ir);
  COLORREF ws = GetSysColor(COLOR_APPWORKSPACE);
  uint32_t back = (static_cast<uint32_t>(GetRValue(ws)) << 16) | (GetGValue(ws) << 8) | GetBValue(ws);
  auto inkUnder = [&] {
    int ink = 0;
    for (int y = ir.bottom + 1; y < ir.bottom + 20; ++y)
      for (int x = ir.left - 6; x < ir.right + 10; ++x)
        ink += plat::test::ScreenPixel(x, y) != back;
    return ink;
  };
  EXPECT_GT(inkUnder(), 10);
  // Restored, the title goes.
  ShowWindow(a, SW_RESTORE);
  plat::test::PumpUntilIdle();
  RECT now;
  GetWindowRect(a, &now);
  RECT under{static_cast<int16_t>(ir.left - 6), static_cast<int16_t>(ir.bottom + 1), static_cast<int16_t>(ir.right + 10),
             static_cast<int16_t>(ir.bottom + 20)};
  RECT x;
  RECT other;
  GetWindowRect(GetWindow(a, GW_HWNDNEXT), &other);
  ASSERT_FALSE(IntersectRect(&x, &under, &now));
  ASSERT_FALSE(IntersectRect(&x, &under, &other));
  EXPECT_EQ(inkUnder(), 0);
}

// A maximized child's boxes on the frame's bar act for the child whether or
// not the frame passes its menu notices on, and its system menu shows the
// child's state.
TEST_F(MdiTest, AMaximizedChildsBarItemsActForTheChild) {
  for (bool keeps : {false, true}) {
    SCOPED_TRACE(keeps ? "frame keeps WM_MENUSELECT" : "frame passes WM_MENUSELECT on");
    g_frameKeepsMenuSelect = keeps;
    HWND a = Doc("One");
    SetActiveWindow(frame);
    SendMessage(g_client, WM_MDIMAXIMIZE, static_cast<WPARAM>(a), 0);
    plat::test::PumpUntilIdle();
    RECT fr;
    GetWindowRect(frame, &fr);
    const int f = GetSystemMetrics(SM_CXFRAME);
    int y = fr.top + f + GetSystemMetrics(SM_CYCAPTION) - 1 + GetSystemMetrics(SM_CYMENU) / 2;

    plat::test::AdvanceClock(1000);
    plat::test::Click(fr.right - f - 5, y);
    Loop();
    EXPECT_FALSE(IsZoomed(a)) << "the restore box on the bar";
    EXPECT_FALSE(IsZoomed(frame)) << "the frame was normal and stays so";

    // The child's system menu, opened from the bar, shows Restore and grays
    // Maximize; Close chosen with the mouse closes the child.
    SendMessage(g_client, WM_MDIMAXIMIZE, static_cast<WPARAM>(a), 0);
    plat::test::PumpUntilIdle();
    plat::test::AdvanceClock(1000);
    plat::test::Click(fr.left + f + 5, y);
    HMENU sys = GetSystemMenu(a, FALSE);
    plat::test::SetIdleScript({[&] {
      EXPECT_FALSE(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED);
      EXPECT_TRUE(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED);
      // Aim at the Close item inside the dropped popup (separators are half an item high).
      RECT popup{};
      for (const auto& w : plat::test::WindowTree())
        if (w.className == "#32768" && w.visible)
          popup = w.window;
      ASSERT_GT(popup.bottom, popup.top);
      int items = 0, separators = 0, before = 0;
      for (int i = 0; i < GetMenuItemCount(sys); ++i) {
        bool sep = GetMenuItemID(sys, i) == 0;
        (sep ? separators : items)++;
        if (GetMenuItemID(sys, i) == SC_CLOSE)
          before = 2 * (items - 1) + separators;  // in half items
      }
      int b = GetSystemMetrics(SM_CYBORDER);
      int half = (popup.bottom - popup.top - 2 * b) / (2 * items + separators);
      plat::test::Click(popup.left + 20, popup.top + b + before * half + half);
    }});
    plat::test::PumpUntilIdle();
    plat::test::SetIdleScript({});
    EXPECT_FALSE(IsWindow(a)) << "Close on the child's system menu";
    EXPECT_TRUE(IsWindow(frame));
    if (IsWindow(a))
      SendMessage(g_client, WM_MDIDESTROY, static_cast<WPARAM>(a), 0);
    plat::test::PumpUntilIdle();
  }
}

TEST_F(MdiTest, CtrlF5RestoresTheActiveChild) {
  HWND a = Doc("One");
  HMENU sys = GetSystemMenu(a, FALSE);
  char text[64] = {};
  GetMenuString(sys, SC_RESTORE, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Restore\tCtrl+F5");
  SetActiveWindow(frame);
  SendMessage(g_client, WM_MDIMAXIMIZE, static_cast<WPARAM>(a), 0);
  ASSERT_TRUE(IsZoomed(a));
  CtrlKey(VK_F5);
  EXPECT_FALSE(IsZoomed(a));
  EXPECT_FALSE(IsIconic(a));
  ShowWindow(a, SW_MINIMIZE);
  CtrlKey(VK_F5);
  EXPECT_FALSE(IsIconic(a));
}

TEST_F(MdiTest, AltMinusDropsTheMaximizedChildsSystemMenu) {
  HWND a = Doc("One");
  SetActiveWindow(frame);
  SendMessage(g_client, WM_MDIMAXIMIZE, static_cast<WPARAM>(a), 0);
  HMENU sys = GetSystemMenu(a, FALSE);
  Rec().seen.clear();
  plat::test::KeyDown(VK_MENU);
  plat::test::KeyPress(VK_OEM_MINUS);
  plat::test::KeyUp(VK_MENU);
  plat::test::KeyPress('C');  // Close, from the dropped menu
  Loop();
  bool dropped = false;
  for (const Seen& s : Rec().seen)
    if (s.msg == WM_INITMENUPOPUP && static_cast<HMENU>(s.wp) == sys)
      dropped = true;
  EXPECT_TRUE(dropped);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_TRUE(IsWindow(frame));
}

// The program makes its first document while the frame is still hidden, then
// shows the frame maximized: the document is listed and painted at once.
TEST_F(MdiTest, AChildMadeWhileTheFrameIsHiddenIsListedAndPaintedWhenItShows) {
  ShowWindow(frame, SW_HIDE);
  plat::test::PumpUntilIdle();
  HWND a = Doc("First");
  ASSERT_NE(a, 0);
  ShowWindow(frame, SW_SHOWMAXIMIZED);
  plat::test::PumpUntilIdle();
  ASSERT_EQ(List().size(), 2u);  // the separator and the document
  EXPECT_EQ(List()[1], std::make_tuple(std::string("&1 First"), 4096u, true));
  COLORREF wc = GetSysColor(COLOR_WINDOW);
  uint32_t want = (static_cast<uint32_t>(GetRValue(wc)) << 16) | (GetGValue(wc) << 8) | GetBValue(wc);
  RECT rc;
  GetClientRect(a, &rc);
  for (POINT p : {POINT{2, 2}, POINT{static_cast<int16_t>(rc.right - 3), static_cast<int16_t>(rc.bottom - 3)}})
    EXPECT_EQ(plat::test::WindowPixel(a, p.x, p.y), want) << p.x << "," << p.y;
}

// Minimizing the active document hands the activation to the next open one,
// which comes above the icon instead of the icon staying on top of it.
TEST_F(MdiTest, MinimizingTheActiveChildActivatesTheNextOne) {
  HWND a = Doc("One");
  HWND b = Doc("A long document title");
  ASSERT_EQ(Active(), b);
  SendMessage(b, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  plat::test::PumpUntilIdle();
  EXPECT_TRUE(IsIconic(b));
  EXPECT_EQ(Active(), a);
  EXPECT_EQ(GetWindow(g_client, GW_CHILD), a);  // above the icon
}

}  // namespace

namespace {

// A minimized child's title looks like an active caption while that child is
// the active one, and plain once another child takes over.
TEST_F(MdiTest, AMinimizedChildsTitleShowsWhetherItIsActive) {
  HWND a = Doc("One"), b = Doc("Two");
  SetActiveWindow(frame);
  ShowWindow(a, SW_MINIMIZE);
  SendMessage(g_client, WM_MDIACTIVATE, static_cast<WPARAM>(a), 0);
  plat::test::PumpUntilIdle();
  const COLORREF c = GetSysColor(COLOR_ACTIVECAPTION);
  const uint32_t caption = (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
  auto captionUnder = [&] {
    RECT ir;
    GetWindowRect(a, &ir);
    int n = 0;
    for (int y = ir.bottom + 1; y < ir.bottom + 20; ++y)
      for (int x = std::max(0, ir.left - 10); x < ir.right + 10; ++x) n += plat::test::ScreenPixel(x, y) == caption;
    return n;
  };
  ASSERT_EQ(Active(), a);
  EXPECT_GT(captionUnder(), 20);
  SendMessage(g_client, WM_MDIACTIVATE, static_cast<WPARAM>(b), 0);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(captionUnder(), 0);
}

}  // namespace

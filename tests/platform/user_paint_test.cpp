/*
 * Checks what painting leaves behind: pixels on the headless screen and the update regions of
 * windows. Most tests give each window a colour in its window long 0, let a shared WM_PAINT
 * handler fill the client area with it, pump until idle and then read single pixels to see which
 * window owns a point. Tests about update regions read them before pumping, because painting
 * empties them. The later tests apply the same method to scrolling, saved pixels, whole window
 * trees, changes of the screen size and the icons of minimized windows.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "display/backend.h"
#include "user/input.h"
#include "user_fixture.h"

using namespace usertest;
using plat::test::PumpUntilIdle;
using plat::test::ScreenPixel;

namespace {

// Screen pixels are written as 0xRRGGBB, while a COLORREF has red in its lowest byte, so the two
// cannot be compared directly.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;

// Turns a COLORREF into the screen's order: RGB(0, 0, 255) is 0xFF0000 as a COLORREF and becomes
// 0x0000FF.
uint32_t Px(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Paints its whole client area in the colour kept in window long 0 (ignoring the update region:
// the clip keeps the paint inside it).
LRESULT PaintColour(HWND h, UINT, WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  // BeginPaint empties the update region. A handler that left it out would be sent WM_PAINT again
  // and again.
  HDC dc = BeginPaint(h, &ps);
  // Needs a class with at least four extra bytes for each window; RecDbl has none and cannot be
  // used with this handler.
  COLORREF c = static_cast<COLORREF>(GetWindowLong(h, 0));
  HBRUSH b = CreateSolidBrush(c);
  RECT rc;
  GetClientRect(h, &rc);
  FillRect(dc, &rc, b);
  DeleteObject(b);
  EndPaint(h, &ps);
  return 0;
}

class PaintTest : public UserTest {
protected:
  void SetUp() override {
    // Must come first: the base set-up resets the recorder and would drop the handler set below.
    UserTest::SetUp();
    Rec().on[WM_PAINT] = PaintColour;
  }
  static HWND Coloured(HWND parent, int x, int y, int w, int h, COLORREF c, DWORD style) {
    HWND r = parent ? Child(parent, x, y, w, h, 1, style) : Top(x, y, w, h, style);
    // The colour is stored after creation but in time for the first paint, because WM_PAINT waits
    // for the pump. A parent of 0 makes a top-level window.
    SetWindowLong(r, 0, static_cast<LONG_PTR>(c));
    return r;
  }
};

TEST_F(UserTest, UpdateRegionsAddSubtractAndReport) {
  HWND h = Top(0, 0, 300, 300, WS_POPUP | WS_VISIBLE);
  PumpUntilIdle();
  RECT r;
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
  // The two rectangles overlap only at a corner. Their union is bounded by (10, 10) and (80, 90)
  // but is not a rectangle itself, hence the complex region below.
  RECT a{10, 10, 50, 50}, b{40, 40, 80, 90};
  InvalidateRect(h, &a, FALSE);
  InvalidateRect(h, &b, FALSE);
  ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 90);
  // GetUpdateRgn fills a region that already exists, so a small one is made just to receive the
  // results.
  HRGN rgn = CreateRectRgn(0, 0, 1, 1);
  EXPECT_EQ(GetUpdateRgn(h, rgn, FALSE), COMPLEXREGION);
  // Removes everything above y 45. What remains of a is a strip from 45 to 50 that still begins at
  // x 10, so the top moves and the left edge stays.
  RECT v{0, 0, 300, 45};
  ValidateRect(h, &v);
  GetUpdateRect(h, &r, FALSE);
  EXPECT_EQ(r.top, 45);
  EXPECT_EQ(r.left, 10);
  // A region of 0 stands for the whole client area.
  ValidateRgn(h, 0);
  EXPECT_EQ(GetUpdateRgn(h, rgn, FALSE), NULLREGION);
  HRGN add = CreateRectRgn(5, 5, 25, 25);
  InvalidateRgn(h, add, TRUE);
  EXPECT_EQ(GetUpdateRgn(h, rgn, FALSE), SIMPLEREGION);
  RECT box;
  GetRgnBox(rgn, &box);
  EXPECT_EQ(box.right, 25);
  // Outside the client area nothing is added.
  ValidateRect(h, nullptr);
  RECT out{400, 400, 500, 500};
  InvalidateRect(h, &out, FALSE);
  EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
  DeleteObject(rgn);
  DeleteObject(add);
}

TEST_F(UserTest, ParentInvalidationReachesChildrenUnlessClipChildren) {
  for (DWORD clip : {0ul, static_cast<unsigned long>(WS_CLIPCHILDREN)}) {
    SCOPED_TRACE(clip);
    HWND p = Top(0, 0, 300, 300, WS_POPUP | WS_VISIBLE | clip);
    HWND c = Child(p, 50, 50, 100, 100);
    PumpUntilIdle();
    // Covers the child's corner from 50 to 80, which is 0 to 30 in the child's own coordinates.
    RECT r{0, 0, 80, 80};
    InvalidateRect(p, &r, FALSE);
    RECT cr;
    BOOL childNeeds = GetUpdateRect(c, &cr, FALSE);
    EXPECT_EQ(childNeeds != 0, clip == 0);
    if (childNeeds) {
      EXPECT_EQ(cr.left, 0);
      EXPECT_EQ(cr.right, 30);
    }
    // Otherwise the next round's window would share the screen with this one.
    DestroyWindow(p);
  }
}

TEST_F(UserTest, UpdateWindowPaintsAtOnceWithoutChildren) {
  HWND p = Top(0, 0, 300, 300, WS_POPUP | WS_VISIBLE);
  HWND c = Child(p, 10, 10, 50, 50);
  PumpUntilIdle();
  InvalidateRect(p, nullptr, TRUE);
  Rec().seen.clear();
  // Sends WM_PAINT straight to p without going through the queue. The child was invalidated along
  // with it but keeps its region until the pump runs.
  UpdateWindow(p);
  EXPECT_EQ(MessagesOf(p, {WM_PAINT}).size(), 1u);
  EXPECT_TRUE(MessagesOf(c, {WM_PAINT}).empty());
  EXPECT_FALSE(GetUpdateRect(p, nullptr, FALSE));
  EXPECT_TRUE(GetUpdateRect(c, nullptr, FALSE));
  Rec().seen.clear();
  UpdateWindow(p);  // nothing to paint: no message
  EXPECT_TRUE(MessagesOf(p, {WM_PAINT}).empty());
}

TEST_F(PaintTest, BeginPaintErasesWithTheClassBrushAndClipsToTheUpdate) {
  HWND h = Coloured(0, 0, 0, 200, 200, RGB(255, 0, 0), WS_POPUP | WS_VISIBLE);
  PumpUntilIdle();
  EXPECT_EQ(ScreenPixel(100, 100), kRed);
  // A new colour value draws nothing by itself; only the part invalidated next can show it.
  SetWindowLong(h, 0, RGB(0, 0, 255));
  RECT part{0, 0, 50, 50};
  InvalidateRect(h, &part, TRUE);
  std::vector<Seen> erase;
  Rec().on[WM_ERASEBKGND] = [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    erase.push_back(Seen{w, m, wp, lp});
    // Passing the message on keeps the normal erase, so the handler only counts.
    return DefWindowProc(w, m, wp, lp);
  };
  PumpUntilIdle();
  ASSERT_EQ(erase.size(), 1u);
  EXPECT_EQ(ScreenPixel(10, 10), kBlue);
  EXPECT_EQ(ScreenPixel(100, 100), kRed);  // outside the update region: untouched
  // Without a pending erase no WM_ERASEBKGND is sent.
  InvalidateRect(h, &part, FALSE);
  PumpUntilIdle();
  EXPECT_EQ(erase.size(), 1u);
}

TEST_F(UserTest, EraseDefaultFillsWithClassBrushAndSetsFErase) {
  HWND h = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
  PumpUntilIdle();
  std::vector<BOOL> fErase;
  Rec().on[WM_PAINT] = [&](HWND w, UINT, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    // fErase tells the painter whether the background still has to be erased, so it depends on
    // what WM_ERASEBKGND answered.
    fErase.push_back(ps.fErase);
    EndPaint(w, &ps);
    return 0;
  };
  InvalidateRect(h, nullptr, TRUE);
  PumpUntilIdle();
  EXPECT_EQ(ScreenPixel(50, 50), Px(GetSysColor(COLOR_WINDOW)));
  // Answering 0 means the background was not erased.
  Rec().on[WM_ERASEBKGND] = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  InvalidateRect(h, nullptr, TRUE);
  PumpUntilIdle();
  // The first paint was erased by default handling, the second was refused by the handler above.
  EXPECT_EQ(fErase, (std::vector<BOOL>{FALSE, TRUE}));
  // BeginPaint with nothing to paint gives an empty clip.
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  ASSERT_NE(dc, 0);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 100, 100};
  // Covers the whole window, yet none of it may appear, because the window had no update region
  // when BeginPaint was called.
  FillRect(dc, &all, red);
  EndPaint(h, &ps);
  DeleteObject(red);
  EXPECT_EQ(ScreenPixel(50, 50), Px(GetSysColor(COLOR_WINDOW)));
}

TEST_F(PaintTest, ClipChildrenAndClipSiblings) {
  HWND p = Coloured(0, 0, 0, 300, 300, RGB(255, 0, 0), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
  // The children overlap between 100 and 150, so the pixel at (120, 120) shows which of them lies
  // on top.
  HWND c1 = Coloured(p, 50, 50, 100, 100, RGB(0, 255, 0), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
  HWND c2 = Coloured(p, 100, 100, 100, 100, RGB(0, 0, 255), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
  PumpUntilIdle();
  EXPECT_EQ(ScreenPixel(10, 10), kRed);
  EXPECT_EQ(ScreenPixel(60, 60), kGreen);
  EXPECT_EQ(ScreenPixel(120, 120), kGreen);  // c1, made first, is above c2
  // The parent repaints fully: its children keep their pixels.
  InvalidateRect(p, nullptr, FALSE);
  // The parent's fill covers its whole client area; only WS_CLIPCHILDREN keeps it off the
  // children.
  UpdateWindow(p);
  EXPECT_EQ(ScreenPixel(60, 60), kGreen);
  // c2 repaints fully: c1 above it keeps its pixels.
  InvalidateRect(c2, nullptr, FALSE);
  UpdateWindow(c2);
  EXPECT_EQ(ScreenPixel(120, 120), kGreen);
  // This point belongs to c2 alone and shows that its repaint did take place.
  EXPECT_EQ(ScreenPixel(170, 170), kBlue);
  (void)c1;
}

// A child reaching past its parent's client area (its border at -1, as a strip
// along the top) is drawn only inside it; the parent's frame under the rest is
// still the parent's to paint, at every edge.
TEST_F(PaintTest, ChildPastTheClientEdgeLeavesTheFrameToItsParent) {
  // Made without WS_VISIBLE, so that the child exists before the first paint.
  HWND p = Coloured(0, 10, 10, 300, 200, RGB(255, 0, 0), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  RECT rc;
  GetClientRect(p, &rc);
  // Starting at -1 and two wider than the client area, the child has its one-pixel border exactly
  // on the parent's frame at the left, top and right.
  Coloured(p, -1, -1, rc.right + 2, 20, RGB(0, 255, 0), WS_CHILD | WS_VISIBLE | WS_BORDER);
  ShowWindow(p, SW_SHOWNORMAL);
  PumpUntilIdle();
  POINT o = plat::test::ClientPoint(p, 0, 0);
  int below = o.y + 40;  // a row of the frame with no child beside it
  // Looks at the columns just outside the client area on both sides. Next to the child they must
  // have the same colour as further down, where no child is near.
  for (int x : {o.x - 1, o.x + static_cast<int>(rc.right)})
    for (int y : {o.y - 1, o.y + 5, o.y + 17})
      EXPECT_EQ(ScreenPixel(x, y), ScreenPixel(x, below)) << x << "," << y;
  // The first and last client columns are already the child's own, so it was cut off neither too
  // early nor too late.
  EXPECT_EQ(ScreenPixel(o.x, o.y + 5), kGreen);
  EXPECT_EQ(ScreenPixel(o.x + rc.right - 1, o.y + 5), kGreen);
}

TEST_F(PaintTest, OverlappingTopLevelWindowsClipEachOther) {
  HWND low = Coloured(0, 0, 0, 200, 200, RGB(255, 0, 0), WS_POPUP | WS_VISIBLE);
  HWND high = Coloured(0, 100, 100, 200, 200, RGB(0, 0, 255), WS_POPUP | WS_VISIBLE);
  PumpUntilIdle();
  // A window's DC leaves out what lies above it, so the fill below stops where the upper window
  // begins.
  HDC dc = GetDC(low);
  HBRUSH g = CreateSolidBrush(RGB(0, 255, 0));
  RECT all{0, 0, 200, 200};
  FillRect(dc, &all, g);
  ReleaseDC(low, dc);
  DeleteObject(g);
  EXPECT_EQ(ScreenPixel(50, 50), kGreen);
  EXPECT_EQ(ScreenPixel(150, 150), kBlue);
  // Moving the upper window away uncovers the lower one, which repaints; the desktop shows elsewhere.
  MoveWindow(high, 400, 250, 200, 200, TRUE);
  PumpUntilIdle();
  EXPECT_EQ(ScreenPixel(150, 150), kRed);
  // This point was covered by the upper window alone, so nothing but the desktop is left there.
  EXPECT_EQ(ScreenPixel(250, 250), Px(GetSysColor(COLOR_BACKGROUND)));
  EXPECT_EQ(ScreenPixel(450, 300), kBlue);
}

TEST_F(PaintTest, HidingAndDestroyingRepaintWhatWasCovered) {
  HWND low = Coloured(0, 0, 0, 200, 200, RGB(255, 0, 0), WS_POPUP | WS_VISIBLE);
  HWND high = Coloured(0, 50, 50, 50, 50, RGB(0, 0, 255), WS_POPUP | WS_VISIBLE);
  PumpUntilIdle();
  EXPECT_EQ(ScreenPixel(60, 60), kBlue);
  // Hiding the popup must invalidate the area it covered in the window below; the pump then lets
  // that window paint it.
  ShowWindow(high, SW_HIDE);
  PumpUntilIdle();
  EXPECT_EQ(ScreenPixel(60, 60), kRed);
  ShowWindow(high, SW_SHOW);
  PumpUntilIdle();
  EXPECT_EQ(ScreenPixel(60, 60), kBlue);
  // Destroying a visible window has to uncover just as hiding it does.
  DestroyWindow(high);
  PumpUntilIdle();
  EXPECT_EQ(ScreenPixel(60, 60), kRed);
  (void)low;
}

TEST_F(UserTest, OwnDCKeepsItsStateAcrossPaints) {
  WNDCLASS wc{};
  // Each window of this class has one DC of its own, which GetDC and BeginPaint both hand out.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = 1;
  wc.lpszClassName = "Own";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND h = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE, "Own");
  PumpUntilIdle();
  HDC a = GetDC(h);
  SetTextColor(a, RGB(1, 2, 3));
  EXPECT_EQ(ReleaseDC(h, a), 1);
  HDC b = GetDC(h);
  EXPECT_EQ(a, b);
  // Releasing such a DC does not reset it, so the text colour set before is still there.
  EXPECT_EQ(GetTextColor(b), RGB(1, 2, 3));
  HDC painted = 0;
  Rec().on[WM_PAINT] = [&](HWND w, UINT, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    // BeginPaint adds its clip to the window's own DC without losing what was selected or set in
    // it.
    painted = BeginPaint(w, &ps);
    EXPECT_EQ(GetTextColor(painted), RGB(1, 2, 3));
    EndPaint(w, &ps);
    return 0;
  };
  InvalidateRect(h, nullptr, TRUE);
  PumpUntilIdle();
  EXPECT_EQ(painted, a);
  // Common DCs must be released; a second release fails.
  HWND plain = Top(200, 0, 50, 50, WS_POPUP | WS_VISIBLE);
  HDC c = GetDC(plain);
  EXPECT_EQ(ReleaseDC(plain, c), 1);
  EXPECT_EQ(ReleaseDC(plain, c), 0);
}

TEST_F(PaintTest, ScrollWindowMovesPixelsAndInvalidatesTheUncovered) {
  HWND h = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
  // Replaces the fixture's colour handler with one that draws nothing, so the pixels seen later
  // come from the scroll and not from a repaint.
  Rec().on[WM_PAINT] = [](HWND w, UINT, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    return 0;
  };
  PumpUntilIdle();
  HDC dc = GetDC(h);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT band{0, 0, 200, 20};
  FillRect(dc, &band, red);
  ReleaseDC(h, dc);
  DeleteObject(red);
  // An area already waiting to be painted has to travel with the pixels, or the stale part would
  // be copied and never repaired.
  RECT pending{0, 100, 10, 110};
  InvalidateRect(h, &pending, FALSE);
  ScrollWindow(h, 0, 30, nullptr, nullptr);
  // The band from 0 to 20 now lies from 30 to 50, so y 40 is inside it.
  EXPECT_EQ(ScreenPixel(50, 40), kRed);  // moved down by 30
  RECT u;
  ASSERT_TRUE(GetUpdateRect(h, &u, FALSE));
  HRGN rgn = CreateRectRgn(0, 0, 1, 1);
  GetUpdateRgn(h, rgn, FALSE);
  EXPECT_TRUE(PtInRegion(rgn, 5, 5));      // uncovered strip at the top
  EXPECT_FALSE(PtInRegion(rgn, 5, 105));   // the pending area moved with the pixels ...
  // The pending rows 100 to 110 are now 130 to 140.
  EXPECT_TRUE(PtInRegion(rgn, 5, 135));    // ... to here
  EXPECT_FALSE(PtInRegion(rgn, 100, 60));
  DeleteObject(rgn);
}

TEST_F(PaintTest, ScrollWindowRepaintsSourceThatWasHidden) {
  HWND h = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
  HWND cover = Top(0, 150, 200, 50, WS_POPUP | WS_VISIBLE);  // hides the bottom of h
  PumpUntilIdle();
  // Starts from an empty update region, so that everything found below was added by the scroll.
  ValidateRect(h, nullptr);
  // Rows 90 to 139 would take their pixels from rows 150 to 199. Those are under the cover, so
  // there is nothing valid to copy and they must be repainted.
  ScrollWindow(h, 0, -60, nullptr, nullptr);
  HRGN rgn = CreateRectRgn(0, 0, 1, 1);
  GetUpdateRgn(h, rgn, FALSE);
  EXPECT_TRUE(PtInRegion(rgn, 50, 195));  // uncovered at the bottom
  EXPECT_TRUE(PtInRegion(rgn, 50, 120));  // its source (y 180) was covered
  EXPECT_FALSE(PtInRegion(rgn, 50, 50));  // its source (y 110) was visible
  DeleteObject(rgn);
  (void)cover;
}

TEST_F(UserTest, ScrollWindowWithoutRectangleMovesChildren) {
  HWND h = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
  HWND c = Child(h, 10, 10, 20, 20);
  PumpUntilIdle();
  Rec().seen.clear();
  // Scrolling the whole client area takes the children along: (10, 10) becomes (15, 17), and the
  // child is told with one WM_MOVE.
  ScrollWindow(h, 5, 7, nullptr, nullptr);
  RECT r;
  GetWindowRect(c, &r);
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 17);
  EXPECT_EQ(MessagesOf(c, {WM_MOVE}).size(), 1u);
  RECT part{0, 0, 100, 100};
  // With a rectangle given only pixels move, even though the child lies inside it.
  ScrollWindow(h, 5, 7, &part, nullptr);
  GetWindowRect(c, &r);
  EXPECT_EQ(r.left, 15);
}

TEST_F(UserTest, SetRedrawOffSkipsInvalidation) {
  HWND h = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
  PumpUntilIdle();
  SendMessage(h, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(h, nullptr, TRUE);
  // With redraw off the request is dropped at once, so the update region stays empty.
  EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
  SendMessage(h, WM_SETREDRAW, TRUE, 0);
  // The area is invalidated anew after redraw is switched on, as a program has to do with this
  // message.
  InvalidateRect(h, nullptr, TRUE);
  EXPECT_TRUE(GetUpdateRect(h, nullptr, FALSE));
}

// A small window driven by injected clicks: each click on the child turns it from red to
// blue and back; the PNG of the screen shows the result.
TEST_F(PaintTest, InjectedClicksShowInThePng) {
  HWND frame = Coloured(0, 20, 20, 300, 200, RGB(255, 255, 255), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND button = Coloured(frame, 40, 40, 80, 40, RGB(255, 0, 0), WS_CHILD | WS_VISIBLE);
  Rec().on[WM_LBUTTONDOWN] = [&](HWND w, UINT, WPARAM, LPARAM) -> LRESULT {
    // The handlers are shared by all windows, so a click on the frame also arrives here and must
    // not change the colour.
    if (w == button) {
      COLORREF c = static_cast<COLORREF>(GetWindowLong(w, 0));
      SetWindowLong(w, 0, c == RGB(255, 0, 0) ? RGB(0, 0, 255) : RGB(255, 0, 0));
      InvalidateRect(w, nullptr, TRUE);
    }
    return 0;
  };
  PumpUntilIdle();
  POINT p = plat::test::ClientPoint(button, 10, 10);
  EXPECT_EQ(ScreenPixel(p.x, p.y), kRed);
  plat::test::Click(p.x, p.y);
  PumpUntilIdle();
  EXPECT_EQ(ScreenPixel(p.x, p.y), kBlue);
  EXPECT_EQ(plat::test::WindowPixel(button, 10, 10), kBlue);
  EXPECT_EQ(plat::test::WindowPixel(frame, 5, 5), kWhite);
  // The tolerance applies to each colour channel. Against 0x0000FF this differs by 2, 2 and 7, all
  // within 8; the next value is off by 31 in blue and fails.
  EXPECT_TRUE(plat::test::PixelNear(plat::test::WindowPixel(button, 70, 30), 0x0202F8, 8));
  EXPECT_FALSE(plat::test::PixelNear(plat::test::WindowPixel(button, 70, 30), 0x0202E0, 8));
  // The frame's caption shows in the active caption colour.
  EXPECT_EQ(plat::test::WindowPixel(frame, 100, 10, false), Px(GetSysColor(COLOR_ACTIVECAPTION)));
  std::string path = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/user_paint_probe.png";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(plat::test::WriteScreenPng(path));
  std::ifstream f(path, std::ios::binary);
  // The first 24 bytes of a PNG hold the signature, the header chunk's length and name, and then
  // width and height at offsets 16 and 20, highest byte first. A width of 640 is stored as 0, 0,
  // 2, 128.
  unsigned char head[24] = {};
  f.read(reinterpret_cast<char*>(head), sizeof head);
  EXPECT_EQ(head[1], 'P');
  EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 640);
  EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 480);
  ASSERT_TRUE(plat::test::WriteWindowPng(button, path, true));
  std::ifstream g(path, std::ios::binary);
  g.read(reinterpret_cast<char*>(head), sizeof head);
  // The second picture holds the button alone, so its width is 80 and not the screen's.
  EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 80);
}

TEST_F(PaintTest, SaveBitsWindowsGiveBackThePixelsUnderThem) {
  WNDCLASS wc{};
  // Windows of this class keep a copy of the screen area they cover and put it back when they go.
  wc.style = CS_SAVEBITS;
  wc.lpfnWndProc = RecordingProc;
  // Four bytes are enough for the colour that the shared paint handler reads.
  wc.cbWndExtra = 4;
  wc.hInstance = 1;
  wc.lpszClassName = "Saver";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND below = Coloured(0, 0, 0, 300, 300, RGB(255, 0, 0), WS_POPUP | WS_VISIBLE);
  PumpUntilIdle();
  for (bool spoil : {false, true}) {
    SCOPED_TRACE(spoil);
    // Created hidden, so that the colour is stored before the window first appears.
    HWND pop = CreateWindow("Saver", "", WS_POPUP, 50, 50, 100, 100, below, 0, 1, nullptr);
    SetWindowLong(pop, 0, RGB(0, 0, 255));
    ShowWindow(pop, SW_SHOWNA);
    PumpUntilIdle();
    EXPECT_EQ(ScreenPixel(60, 60), kBlue);
    if (spoil) {
      RECT r{40, 40, 80, 80};
      // The rectangle overlaps the popup from 50 to 80, so the saved copy no longer matches what
      // the window below should show.
      InvalidateRect(below, &r, TRUE);  // what lies under has changed
    }
    ShowWindow(pop, SW_HIDE);
    // Given back at once when nothing changed; repainted through WM_PAINT otherwise.
    EXPECT_EQ(GetUpdateRect(below, nullptr, FALSE) != 0, spoil);
    Rec().seen.clear();
    PumpUntilIdle();
    EXPECT_EQ(ScreenPixel(60, 60), kRed);
    // In both rounds the pixel ends up red. Whether a WM_PAINT was needed tells the saved copy
    // from a repaint.
    EXPECT_EQ(MessagesOf(below, {WM_PAINT}).empty(), !spoil);
    DestroyWindow(pop);
  }
}

TEST_F(UserTest, HiddenWindowsCollectNoUpdateAndShowingPaintsAll) {
  HWND h = Top(0, 0, 100, 100, WS_POPUP);
  RECT part{0, 0, 10, 10};
  InvalidateRect(h, &part, TRUE);
  // A hidden window has nothing on the screen to repair, so the request is dropped.
  EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
  ShowWindow(h, SW_SHOWNA);
  RECT r;
  ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
  // Showing marks the whole window, not just the small part asked for while it was hidden.
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 100);
}

TEST_F(UserTest, DefaultControlColoursAnswerABrushOfTheWindowColour) {
  HWND h = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
  HDC dc = GetDC(h);
  // Unusual colours are set first, so that the system colours found afterwards must have come from
  // the default answer.
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkColor(dc, RGB(4, 5, 6));
  auto answer = [&] {
    // The DC travels in wParam; lParam holds the control's handle in its low word and the kind of
    // control in its high word.
    return static_cast<HBRUSH>(DefWindowProc(h, WM_CTLCOLOR, static_cast<WPARAM>(dc), MAKELPARAM(h, CTLCOLOR_EDIT)));
  };
  HBRUSH b = answer();
  LOGBRUSH lb{};
  ASSERT_EQ(GetObject(b, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_SOLID));
  EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
  // A changed system colour gives a brush of the new colour.
  int index = COLOR_WINDOW;
  COLORREF before = GetSysColor(COLOR_WINDOW), tint = RGB(0x20, 0x40, 0x60);
  SetSysColors(1, &index, &tint);
  // The brush is asked for again because the earlier answer belongs to the old colour.
  ASSERT_EQ(GetObject(answer(), sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, tint);
  EXPECT_EQ(GetBkColor(dc), tint);
  // System colours outlast the window, so the former value is put back.
  SetSysColors(1, &index, &before);
  ReleaseDC(h, dc);
}

TEST_F(PaintTest, ScrollDCMovesPixelsAndAnswersWhatToRepaint) {
  HWND h = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
  HWND cover = Top(0, 150, 200, 50, WS_POPUP | WS_VISIBLE);
  // Draws nothing of its own, so the band filled below is not painted over.
  Rec().on[WM_PAINT] = [](HWND w, UINT, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    return 0;
  };
  PumpUntilIdle();
  HDC dc = GetDC(h);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT band{0, 40, 200, 60};
  FillRect(dc, &band, red);
  DeleteObject(red);
  HRGN rgn = CreateRectRgn(0, 0, 1, 1);
  RECT box;
  // Rows 120 to 149 would come from rows 150 to 179, which are under the cover. They are reported
  // in the region and its box instead of being invalidated, so repainting is left to the caller.
  ASSERT_TRUE(ScrollDC(dc, 0, -30, nullptr, nullptr, rgn, &box));
  ReleaseDC(h, dc);
  EXPECT_EQ(ScreenPixel(50, 15), kRed);  // moved up by 30
  EXPECT_TRUE(PtInRegion(rgn, 50, 140));   // source at y 170 was covered
  EXPECT_FALSE(PtInRegion(rgn, 50, 100));  // source at y 130 was visible
  EXPECT_FALSE(PtInRegion(rgn, 50, 160));  // covered now: nothing to repaint there
  // The report ends at the cover's top edge, because nothing of the window is visible below it.
  EXPECT_EQ(box.bottom, 150);
  // Nothing was invalidated.
  EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
  // Without a DC the call fails, and it accepts that no region or box is given.
  EXPECT_FALSE(ScrollDC(0, 1, 1, nullptr, nullptr, 0, nullptr));
  DeleteObject(rgn);
  (void)cover;
}

}  // namespace

// A child sits in its parent's client area: when the top-level window moves, is
// maximized or restored, every level of its tree is drawn at its new place and
// nothing of it stays behind at the old one.
TEST_F(PaintTest, ChildrenMoveAndRepaintWithTheirParentAtEveryDepth) {
  // Three nested levels, each with its own colour, so that a pixel tells which level was drawn
  // there. The middle one has a caption, so its client area is offset from its window.
  HWND top = Coloured(0, 20, 20, 300, 240, RGB(255, 0, 0), WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
  HWND mid = Coloured(top, 10, 10, 200, 150, RGB(0, 255, 0), WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_CLIPCHILDREN);
  HWND leaf = Coloured(mid, 20, 20, 60, 40, RGB(0, 0, 255), WS_CHILD | WS_VISIBLE);
  PumpUntilIdle();
  auto at = [](HWND h, int x, int y) { return plat::test::WindowPixel(h, x, y); };
  ASSERT_EQ(at(leaf, 5, 5), kBlue);
  ASSERT_EQ(at(mid, 5, 5), kGreen);
  // Remembered so that after each step the place just left can be searched for remains.
  POINT oldLeaf = plat::test::ClientPoint(leaf, 5, 5);
  struct Step {
    const char* what;
    std::function<void()> act;
  } steps[] = {
      {"move", [&] { MoveWindow(top, 200, 150, 300, 240, TRUE); }},
      {"maximize", [&] { ShowWindow(top, SW_SHOWMAXIMIZED); }},
      {"restore", [&] { ShowWindow(top, SW_RESTORE); }},
      {"move back", [&] { SetWindowPos(top, 0, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }},
  };
  for (const Step& s : steps) {
    s.act();
    PumpUntilIdle();
    SCOPED_TRACE(s.what);
    RECT mr, lr;
    GetWindowRect(mid, &mr);
    GetWindowRect(leaf, &lr);
    // Client origins in screen coordinates: a child's distance from its parent's origin must stay
    // the same, wherever the top-level window goes.
    POINT tc{0, 0}, mc{0, 0};
    ClientToScreen(top, &tc);
    ClientToScreen(mid, &mc);
    EXPECT_EQ(mr.left - tc.x, 10);
    EXPECT_EQ(mr.top - tc.y, 10);
    EXPECT_EQ(lr.left - mc.x, 20);
    EXPECT_EQ(lr.top - mc.y, 20);
    EXPECT_EQ(at(leaf, 5, 5), kBlue);
    // The leaf is 60 by 40, so this point near its far corner shows that it was drawn in full.
    EXPECT_EQ(at(leaf, 55, 35), kBlue);
    EXPECT_EQ(at(mid, 5, 5), kGreen);
    // The middle window ends at x 210 or before, so x 250 is the top window's own colour.
    EXPECT_EQ(at(top, 250, 5), kRed);
    POINT now = plat::test::ClientPoint(leaf, 5, 5);
    // A step that leaves the leaf in place would find the leaf itself here, not a leftover.
    if (now.x != oldLeaf.x || now.y != oldLeaf.y)
      EXPECT_NE(ScreenPixel(oldLeaf.x, oldLeaf.y), kBlue) << "a copy of the leaf stays at its old place";
    oldLeaf = now;
  }
}

// The back end's window was resized: the screen takes the new size, a
// maximized window fills it at once and is drawn again, an icon keeps to the
// bottom edge.
TEST_F(PaintTest, AMaximizedWindowFollowsTheScreenSize) {
  HWND top = Coloured(0, 0, 0, 300, 200, RGB(255, 0, 0), WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
  HWND kid = Coloured(top, 10, 10, 50, 50, RGB(0, 0, 255), WS_CHILD | WS_VISIBLE);
  HWND icon = Coloured(0, 0, 0, 100, 100, RGB(0, 255, 0), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ShowWindow(icon, SW_MINIMIZE);
  ShowWindow(top, SW_SHOWMAXIMIZED);
  PumpUntilIdle();
  // Larger, then smaller, then the size the fixture starts with, so both directions are tried.
  for (SIZE size : {SIZE{800, 600}, SIZE{500, 400}, SIZE{640, 480}}) {
    SCOPED_TRACE(size.cx);
    // The back end has to take the new size first; the window manager is then told that it
    // changed.
    ASSERT_TRUE(plat::display::SetScreenSize(size.cx, size.cy));
    plat::user::ScreenSizeChanged();
    PumpUntilIdle();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), size.cx);
    RECT desk;
    GetWindowRect(GetDesktopWindow(), &desk);
    EXPECT_EQ(desk.right, size.cx);
    EXPECT_EQ(desk.bottom, size.cy);
    RECT cr;
    GetClientRect(top, &cr);
    // The last pixel of the client area. Its screen position must be the screen's corner, so a
    // maximized window has no frame visible there.
    POINT far{static_cast<int16_t>(cr.right - 1), static_cast<int16_t>(cr.bottom - 1)};
    ClientToScreen(top, &far);
    EXPECT_EQ(far.x, size.cx - 1);
    EXPECT_EQ(far.y, size.cy - 1);
    EXPECT_EQ(ScreenPixel(far.x, far.y), kRed);
    EXPECT_EQ(plat::test::WindowPixel(kid, 5, 5), kBlue);
    EXPECT_TRUE(IsZoomed(top));
    RECT ir;
    GetWindowRect(icon, &ir);
    EXPECT_LE(ir.bottom, size.cy);
    // The icon may sit a little above the edge for its title, but has to stay within 80 pixels of
    // it at each size.
    EXPECT_GT(ir.bottom, size.cy - 80);
  }
}

// A minimized window is all icon: its children, which still exist and are
// still marked visible, draw nothing over it, also when they repaint.
TEST_F(PaintTest, ChildrenOfAMinimizedWindowDrawNothingOverItsIcon) {
  HWND top = Coloured(0, 20, 20, 300, 200, RGB(255, 0, 0), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Covers the whole client area, so any drawing by the child while minimized would be likely to
  // reach the icon.
  HWND kid = Coloured(top, 0, 0, 300, 200, RGB(0, 0, 255), WS_CHILD | WS_VISIBLE);
  PumpUntilIdle();
  ShowWindow(top, SW_MINIMIZE);
  // Asks for a repaint explicitly, as a program may do without looking whether its parent is
  // minimized.
  InvalidateRect(kid, nullptr, TRUE);
  PumpUntilIdle();
  RECT ir;
  GetWindowRect(top, &ir);
  int blue = 0;
  // Counts blue over the whole icon, not at one point, because even a small part drawn by the
  // child would be wrong.
  for (int y = ir.top; y < ir.bottom; ++y)
    for (int x = ir.left; x < ir.right; ++x)
      blue += ScreenPixel(x, y) == kBlue;
  EXPECT_EQ(blue, 0);
  ShowWindow(top, SW_RESTORE);
  PumpUntilIdle();
  EXPECT_EQ(plat::test::WindowPixel(kid, 5, 5), kBlue);
}

// Clipping its children changes nothing of a minimized window's icon, though the
// children keep their places over it.
TEST_F(PaintTest, AMinimizedWindowThatClipsItsChildrenStillPaintsItsIcon) {
  std::vector<uint32_t> icons[2];
  for (int clip = 0; clip < 2; ++clip) {
    // Runs the set-up again for each round, so both icons are made on a fresh screen and can be
    // compared pixel by pixel.
    SetUp();
    HWND top = Coloured(0, 20, 20, 300, 200, RGB(255, 0, 0), WS_OVERLAPPEDWINDOW | (clip ? WS_CLIPCHILDREN : 0));
    // Reaches one pixel past the parent's client origin, as a child with a hidden border does, and
    // keeps that place while the parent is minimized.
    Coloured(top, -1, -1, 302, 202, RGB(0, 0, 255), WS_CHILD | WS_VISIBLE | WS_BORDER);
    ShowWindow(top, SW_SHOWNORMAL);
    PumpUntilIdle();
    ShowWindow(top, SW_MINIMIZE);
    PumpUntilIdle();
    RECT ir;
    GetWindowRect(top, &ir);
    for (int y = ir.top; y < ir.bottom; ++y)
      for (int x = ir.left; x < ir.right; ++x)
        icons[clip].push_back(ScreenPixel(x, y));
  }
  // Two empty lists would be equal and prove nothing.
  ASSERT_FALSE(icons[0].empty());
  EXPECT_EQ(icons[1], icons[0]);
}

// A minimized top-level window's title shows on the desktop under its icon,
// follows its text, and goes when the window is restored.
TEST_F(PaintTest, AMinimizedTopLevelWindowsTitleShowsUnderItsIcon) {
  HWND top = Coloured(0, 20, 20, 300, 200, RGB(255, 0, 0), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  PumpUntilIdle();
  uint32_t desk = Px(GetSysColor(COLOR_BACKGROUND));
  // Counts pixels that differ from the bare desktop in the 19 rows below the icon, with 10 more
  // columns on either side because a title can be wider than its icon. The left limit is held at
  // 0, the screen's edge.
  auto inkUnder = [&](const RECT& icon) {
    int ink = 0;
    for (int y = icon.bottom + 1; y < icon.bottom + 20; ++y)
      for (int x = std::max(0, icon.left - 10); x < icon.right + 10; ++x)
        ink += ScreenPixel(x, y) != desk;
    return ink;
  };
  ShowWindow(top, SW_MINIMIZE);
  PumpUntilIdle();
  RECT ir;
  GetWindowRect(top, &ir);
  EXPECT_GT(inkUnder(ir), 10);
  SetWindowText(top, "");
  PumpUntilIdle();
  // An empty title must also remove the old one from the desktop, with the icon staying where it
  // is.
  EXPECT_EQ(inkUnder(ir), 0);
  SetWindowText(top, "Top");
  PumpUntilIdle();
  EXPECT_GT(inkUnder(ir), 10);
  ShowWindow(top, SW_RESTORE);
  PumpUntilIdle();
  RECT now;
  GetWindowRect(top, &now);
  // The same area that inkUnder searches, written as a rectangle.
  RECT under{static_cast<int16_t>(ir.left - 10), static_cast<int16_t>(ir.bottom + 1),
             static_cast<int16_t>(ir.right + 10), static_cast<int16_t>(ir.bottom + 20)};
  RECT x;
  // If the restored window covered this area, its pixels would be counted as ink and the last
  // check would say nothing about the title.
  ASSERT_FALSE(IntersectRect(&x, &under, &now));
  EXPECT_EQ(inkUnder(ir), 0);
}

namespace {

// The title under an icon shows whether its window is the active one: an active
// caption's colour behind it while active, the bare desktop once another is.
TEST_F(PaintTest, AnIconsTitleShowsItsWindowsActivation) {
  HWND top = Coloured(0, 20, 20, 300, 200, RGB(255, 0, 0), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND other = Coloured(0, 400, 300, 200, 100, RGB(0, 255, 0), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  PumpUntilIdle();
  const uint32_t caption = Px(GetSysColor(COLOR_ACTIVECAPTION));
  ShowWindow(top, SW_MINIMIZE);
  // Minimizing can pass the activation to the other window, so it is given back to the icon
  // explicitly.
  SetActiveWindow(top);
  PumpUntilIdle();
  RECT ir;
  GetWindowRect(top, &ir);
  // Counts only pixels in the active caption's colour, so the title's letters and the desktop do
  // not matter.
  auto captionUnder = [&] {
    int n = 0;
    for (int y = ir.bottom + 1; y < ir.bottom + 20; ++y)
      for (int x = std::max(0, ir.left - 10); x < ir.right + 10; ++x) n += ScreenPixel(x, y) == caption;
    return n;
  };
  ASSERT_EQ(GetActiveWindow(), top);
  EXPECT_GT(captionUnder(), 20);
  SetActiveWindow(other);
  PumpUntilIdle();
  // The title may still be drawn; only the active colour behind it has to be gone.
  EXPECT_EQ(captionUnder(), 0);
}

}  // namespace

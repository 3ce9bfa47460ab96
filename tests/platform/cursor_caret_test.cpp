// Caret (hide counts, blinking on the virtual clock, the layer's own drawing,
// logical units), cursor shapes, icons drawn into a DC, and ClipCursor.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "cursor/cursor_internal.h"
#include "resource/directory.h"
#include "resource/format.h"
#include "user_fixture.h"
#include "win/cursor.h"

using namespace usertest;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// Each test starts with a plain white window w and no caret. Caret state is checked in two ways:
// by the pixels At reads from the client area and by the record plat::test::Caret() returns.
class CaretTest : public UserTest {
protected:
  void SetUp() override {
    UserTest::SetUp();
    w = Top(20, 20, 200, 150);
    PumpUntilIdleNow();
  }
  // The caret goes before the fixture takes down the rest. The result is ignored because a test
  // may already have destroyed it, and then DestroyCaret returns FALSE.
  void TearDown() override {
    DestroyCaret();
    UserTest::TearDown();
  }
  static void PumpUntilIdleNow() { plat::test::PumpUntilIdle(); }
  uint32_t At(int x, int y) const { return plat::test::WindowPixel(w, x, y); }
  HWND w = 0;
};

TEST_F(CaretTest, HidesAndShowsCount) {
  // Bitmap 0 asks for a solid caret, here 2 wide and 10 high. At (5, 5) it covers x 5 to 6 and y 5
  // to 14, which is why (6, 14) is black while (7, 5) and (5, 15) stay white.
  ASSERT_TRUE(CreateCaret(w, 0, 2, 10));
  EXPECT_EQ(plat::test::Caret().hideLevel, 1) << "a new caret is hidden";
  EXPECT_EQ(At(5, 5), kWhite);
  ASSERT_TRUE(SetCaretPos(5, 5));
  EXPECT_EQ(At(5, 5), kWhite) << "moving a hidden caret shows nothing";
  ASSERT_TRUE(ShowCaret(w));
  EXPECT_EQ(At(5, 5), kBlack);
  EXPECT_EQ(At(6, 14), kBlack);
  EXPECT_EQ(At(7, 5), kWhite) << "two pixels wide";
  EXPECT_EQ(At(5, 15), kWhite) << "ten high";
  // The two hides bring the level from 0 to 2, so it takes two shows to get the caret back.
  HideCaret(w);
  HideCaret(0);  // 0: whichever window has it
  EXPECT_EQ(At(5, 5), kWhite);
  ShowCaret(w);
  EXPECT_EQ(At(5, 5), kWhite) << "one hide still open";
  EXPECT_EQ(plat::test::Caret().hideLevel, 1);
  ShowCaret(w);
  EXPECT_EQ(At(5, 5), kBlack);
  // The level is already 0 and stays there. If it went to -1, the single hide below would not be
  // enough to remove the caret.
  ShowCaret(w);  // more shows than hides do not bank
  HideCaret(w);
  EXPECT_EQ(At(5, 5), kWhite);
  ShowCaret(w);
  HWND other = Top(300, 20, 100, 100);
  EXPECT_FALSE(HideCaret(other)) << "not the caret's window";
  EXPECT_FALSE(ShowCaret(other));
  POINT p{};
  GetCaretPos(&p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);
  // Moving a visible caret has to restore the old place as well as draw the new one, with no
  // message pumped in between.
  SetCaretPos(40, 30);
  EXPECT_EQ(At(5, 5), kWhite) << "taken away from the old place";
  EXPECT_EQ(At(40, 30), kBlack);
  ASSERT_TRUE(DestroyCaret());
  EXPECT_EQ(At(40, 30), kWhite);
  EXPECT_FALSE(DestroyCaret());
  EXPECT_FALSE(ShowCaret(w));
  EXPECT_FALSE(SetCaretPos(1, 1));
}

TEST_F(CaretTest, SteadyUnderTheVirtualClockUnlessAsked) {
  CreateCaret(w, 0, 2, 10);
  SetCaretPos(10, 10);
  ShowCaret(w);
  // AdvanceToNextTimer returns false when no timer is pending, so the caret can stay black however
  // far the clock is moved.
  EXPECT_FALSE(plat::test::AdvanceToNextTimer()) << "no blink timer in tests by default";
  plat::test::AdvanceClock(2000);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(At(10, 10), kBlack);
}

TEST_F(CaretTest, BlinksOnTheLayerClock) {
  plat::test::EnableCaretBlink(true);
  SetCaretBlinkTime(300);
  EXPECT_EQ(GetCaretBlinkTime(), 300u);
  CreateCaret(w, 0, 0, 12);  // width 0: the border's width
  SetCaretPos(10, 10);
  ShowCaret(w);
  EXPECT_EQ(plat::test::Caret().rect.right - plat::test::Caret().rect.left, GetSystemMetrics(SM_CXBORDER));
  EXPECT_EQ(At(10, 10), kBlack);
  std::vector<uint32_t> phases;
  // The caret starts out drawn and each timer step flips it once, so the first phase is white and
  // the fourth black again.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(plat::test::AdvanceToNextTimer());
    plat::test::PumpUntilIdle();
    phases.push_back(At(10, 10));
  }
  EXPECT_EQ(phases, (std::vector<uint32_t>{kWhite, kBlack, kWhite, kBlack}));
  // The last phase was black, so the hide must erase it. The timer still fires afterwards, and
  // that tick must not draw the caret again.
  HideCaret(w);
  ASSERT_TRUE(plat::test::AdvanceToNextTimer());
  plat::test::PumpUntilIdle();
  EXPECT_EQ(At(10, 10), kWhite) << "a hidden caret does not blink back";
  // Blinking is turned off again because other tests here expect a steady caret.
  SetCaretBlinkTime(500);
  plat::test::EnableCaretBlink(false);
}

TEST_F(CaretTest, StaysRightAcrossTheLayersOwnPainting) {
  CreateCaret(w, 0, 3, 8);
  SetCaretPos(30, 20);
  ShowCaret(w);
  ASSERT_EQ(At(30, 20), kBlack);
  // A repaint erases the client; the caret comes back once, not inverted twice.
  InvalidateRect(w, nullptr, TRUE);
  // The caret is drawn by inverting pixels, so the drawn flag must agree with the screen. If the
  // erase wiped the caret while the flag stayed set, the next inversion would leave a caret where
  // none should be.
  UpdateWindow(w);
  EXPECT_EQ(At(30, 20), kBlack);
  EXPECT_TRUE(plat::test::Caret().drawn);
  // A scroll by (0, 0) moves nothing, so the caret must end up where it was, with x 30 to 32 black
  // and 33 white.
  ScrollWindow(w, 0, 0, nullptr, nullptr);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(At(30, 20), kBlack);
  EXPECT_EQ(At(33, 20), kWhite);
}

TEST_F(CaretTest, GreyCaret) {
  // Bitmap 1 asks for a grey caret. Inverting white with it gives 0xFFFFFF ^ 0x808080 = 0x7F7F7F.
  CreateCaret(w, 1, 4, 4);
  SetCaretPos(50, 50);
  ShowCaret(w);
  EXPECT_EQ(At(50, 50), 0x7F7F7Fu) << "white XOR grey";
}

TEST_F(CaretTest, LogicalUnitsOfAnOwnDC) {
  // With CS_OWNDC the window keeps one DC, so the mapping set below survives ReleaseDC and applies
  // when the caret is placed.
  Register("OwnDC", CS_OWNDC, 0, COLOR_WINDOW + 1);
  HWND o = Top(20, 200, 200, 150, WS_OVERLAPPEDWINDOW | WS_VISIBLE, "OwnDC");
  plat::test::PumpUntilIdle();
  HDC dc = GetDC(o);
  // The mode comes first, since the extents can't be changed in the fixed mapping modes.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 1, 1);
  SetViewportExt(dc, 2, -2);  // twice the size, y up
  SetViewportOrg(dc, 0, 100);
  ReleaseDC(o, dc);
  CreateCaret(o, 0, 5, 10);
  SetCaretPos(10, 20);  // device (20, 60) to (30, 40)
  ShowCaret(o);
  // x runs from 10 * 2 = 20 to 15 * 2 = 30. y runs from 100 - 20 * 2 = 60 to 100 - 30 * 2 = 40. As
  // y points up, the caret's logical start is the bottom of the device rectangle.
  RECT r = plat::test::Caret().rect;
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 60);
  EXPECT_EQ(plat::test::WindowPixel(o, 25, 50), kBlack);
  // The window's DC keeps its mapping after the caret drew through it.
  dc = GetDC(o);
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  ReleaseDC(o, dc);
}

TEST_F(CaretTest, GoesWithItsWindowAndWithANewCaret) {
  HWND child = Child(w, 0, 0, 100, 50);
  CreateCaret(child, 0, 2, 2);
  SetCaretPos(1, 1);
  ShowCaret(child);
  EXPECT_EQ(plat::test::Caret().hwnd, child);
  CreateCaret(w, 0, 2, 2);  // one caret: the child's goes
  EXPECT_EQ(plat::test::Caret().hwnd, w);
  EXPECT_EQ(plat::test::WindowPixel(child, 1, 1), kWhite);
  // Destroying the owner takes the caret along. After that even window 0, meaning whichever has
  // the caret, finds none.
  DestroyWindow(w);
  EXPECT_EQ(plat::test::Caret().hwnd, 0);
  EXPECT_FALSE(ShowCaret(0));
  EXPECT_FALSE(CreateCaret(0x7777, 0, 1, 1));
}

// ---- Cursors and icons ------------------------------------------------------------

std::string ProgramFolder() {
  char buf[PATH_MAX];
  // One byte is kept back, and the length comes from the return value because readlink adds no
  // ending zero. A failure gives an empty folder name.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.find_last_of('/'));
}

class CursorTest : public UserTest {};

TEST_F(CursorTest, SystemShapes) {
  HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  ASSERT_NE(arrow, 0);
  EXPECT_EQ(LoadCursor(0, IDC_ARROW), arrow) << "one handle per shape";
  LPCSTR ids[] = {IDC_IBEAM, IDC_WAIT, IDC_CROSS, IDC_UPARROW, IDC_SIZE, IDC_ICON,
                  IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS};
  for (LPCSTR id : ids) {
    HCURSOR c = LoadCursor(0, id);
    ASSERT_NE(c, 0) << reinterpret_cast<uintptr_t>(id);
    EXPECT_NE(c, arrow);
    const plat::res::CursorImage* img = plat::cursor::ImageOf(c);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, GetSystemMetrics(SM_CXCURSOR));
    // A 0 in the mask marks a pixel the shape covers, so an empty image would have none.
    EXPECT_TRUE(std::count(img->mask.begin(), img->mask.end(), 0) > 10) << "something is drawn";
  }
  EXPECT_EQ(plat::cursor::ImageOf(arrow)->hotX, 0);
  EXPECT_EQ(plat::cursor::ImageOf(LoadCursor(0, IDC_CROSS))->hotX, 16);
  // System shapes are found only by their own numeric ids: an unknown number, a text name and null
  // all give 0.
  EXPECT_EQ(LoadCursor(0, MAKEINTRESOURCE(1)), 0);
  EXPECT_EQ(LoadCursor(0, "ARROW"), 0);
  EXPECT_EQ(LoadCursor(0, nullptr), 0);
  EXPECT_FALSE(DestroyCursor(arrow)) << "system shapes stay";

  SetCursor(LoadCursor(0, IDC_WAIT));
  EXPECT_EQ(plat::test::Cursor().systemId, 32514);
  // ShowCursor returns the new count, which goes from 0 to -1 here. The TRUE call below brings it
  // back to 0.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(plat::test::Cursor().showCount, -1);
  ShowCursor(TRUE);
}

TEST_F(CursorTest, ResourceCursorsAndIcons) {
  void* lib = dlopen((ProgramFolder() + "/libtestres.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib)
    GTEST_SKIP() << "libtestres.so not built";
  auto fn = reinterpret_cast<plat::res::BlobFunction>(dlsym(lib, plat::res::kBlobSymbol));
  ASSERT_NE(fn, nullptr);
  size_t size = 0;
  const unsigned char* blob = fn(&size);
  constexpr HMODULE kModule = 0x4343;
  plat::res::AttachBlob(kModule, blob, size);
  HCURSOR c = LoadCursor(kModule, MAKEINTRESOURCE(2));
  ASSERT_NE(c, 0);
  // "#2" is the text form of the number 2, so it must find the same resource and give the same
  // handle.
  EXPECT_EQ(LoadCursor(kModule, "#2"), c);
  // The image is stored row by row, 32 pixels wide, so this is row 5, column 2.
  EXPECT_EQ(plat::cursor::ImageOf(c)->colors[5 * 32 + 2], 0xFFFFFFu);
  EXPECT_EQ(LoadCursor(kModule, MAKEINTRESOURCE(199)), 0) << "an icon is not a cursor";
  HICON i = LoadIcon(kModule, MAKEINTRESOURCE(199));
  ASSERT_NE(i, 0);
  // Drawn: clear corner, colours, and the inverting part over a white client.
  HWND w = Top(10, 10, 100, 100);
  plat::test::PumpUntilIdle();
  HDC dc = GetDC(w);
  EXPECT_TRUE(DrawIcon(dc, 10, 10, i));
  ReleaseDC(w, dc);
  // The icon's corner is at (10, 10), so (15, 10) is its pixel (5, 0) and (26, 36) its pixel (16,
  // 26). White in the inverting part turns the white client black.
  EXPECT_EQ(plat::test::WindowPixel(w, 10, 10), kWhite);
  EXPECT_EQ(plat::test::WindowPixel(w, 15, 10), 0x0000FFu);
  EXPECT_EQ(plat::test::WindowPixel(w, 15, 20), 0xFF0000u);
  EXPECT_EQ(plat::test::WindowPixel(w, 26, 36), kBlack) << "white inverted";
  EXPECT_TRUE(DestroyIcon(i));
  // The first call ended the handle, so a second destroy is refused.
  EXPECT_FALSE(DestroyIcon(i));
  EXPECT_TRUE(DestroyCursor(c));
  // Detach the blob before dlclose, as its pointer came from the library.
  plat::res::AttachBlob(kModule, nullptr, 0);
  dlclose(lib);
}

TEST_F(CursorTest, DrawIconKeepsItsSizeUnderAMapping) {
  HWND w = Top(10, 10, 100, 100);
  plat::test::PumpUntilIdle();
  HICON app = LoadIcon(0, IDI_APPLICATION);
  ASSERT_NE(app, 0);
  EXPECT_EQ(LoadIcon(0, IDI_APPLICATION), app);
  EXPECT_NE(LoadIcon(0, IDI_HAND), app);
  EXPECT_EQ(LoadIcon(0, IDC_SIZE), 0) << "not an icon id";
  HDC dc = GetDC(w);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 1, 1);
  // The mapping triples coordinates, but only the icon's position follows it. (10, 10) becomes
  // (30, 30), and the size stays 32, so the icon covers x 30 to 61 and (62, 50) is outside.
  SetViewportExt(dc, 3, 3);
  EXPECT_TRUE(DrawIcon(dc, 10, 10, app));  // device (30, 30)
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  ReleaseDC(w, dc);
  EXPECT_EQ(plat::test::WindowPixel(w, 30, 30), kWhite) << "clear corner";
  EXPECT_EQ(plat::test::WindowPixel(w, 33, 36), 0x000080u) << "caption";
  EXPECT_EQ(plat::test::WindowPixel(w, 40, 50), kWhite);
  EXPECT_EQ(plat::test::WindowPixel(w, 32, 50), kBlack) << "frame";
  EXPECT_EQ(plat::test::WindowPixel(w, 62, 50), kWhite) << "32 device pixels wide";
  EXPECT_FALSE(DrawIcon(dc, 0, 0, 0x7777));
}

TEST_F(CursorTest, ClipCursorKeepsThePointerInside) {
  // The pointer starts outside the rectangle, so ClipCursor itself has to pull it in, to the
  // nearest corner (100, 100).
  plat::test::MouseMove(5, 5);
  plat::test::PumpUntilIdle();
  RECT r{100, 100, 200, 150};
  ClipCursor(&r);
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 100);
  RECT got{};
  GetClipCursor(&got);
  EXPECT_TRUE(EqualRect(&got, &r));
  // Each axis is limited separately, and right and bottom are exclusive. x 500 becomes 200 - 1 =
  // 199, and y 20 becomes 100.
  SetCursorPos(500, 20);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 199) << "SetCursorPos stays inside";
  EXPECT_EQ(p.y, 100);
  plat::test::MouseMove(0, 300);
  plat::test::PumpUntilIdle();
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 100) << "so does the mouse";
  EXPECT_EQ(p.y, 149);
  POINT far{500, 20};
  // Clipped applies the same limits to a given point, so it can be checked without moving the
  // pointer.
  POINT in = plat::cursor::Clipped(far);
  EXPECT_EQ(in.x, 199);
  EXPECT_EQ(in.y, 100);
  // Null lifts the limit: the clip rectangle is the whole screen again, and x 500 passes through
  // unchanged.
  ClipCursor(nullptr);
  GetClipCursor(&got);
  EXPECT_EQ(got.right, GetSystemMetrics(SM_CXSCREEN));
  in = plat::cursor::Clipped(far);
  EXPECT_EQ(in.x, 500);
}

}  // namespace

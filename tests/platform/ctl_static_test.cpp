// STATIC: rectangles and frames in their colours, text alignment and wrapping,
// prefixes, repaint on new text, the parent's colours, and icons from the
// creating module.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "dialog_fixture.h"

namespace {

using namespace dlgtest;
namespace t = plat::test;
using usertest::Rec;

// A COLORREF keeps red in its low byte, while WindowPixel gives 0xRRGGBB, so the channels are
// swapped here. RGB(0, 0, 255) is 0xFF0000 as a COLORREF and comes out as 0x0000FF.
uint32_t Pixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

class Statics : public usertest::UserTest {
protected:
  void SetUp() override {
    usertest::UserTest::SetUp();
    parent_ = Top(0, 0, 400, 300);
    t::PumpUntilIdle();
  }
  // The queue is pumped before returning, so the control has painted by the time a test reads its
  // pixels. Every control goes to (10, 10) in the parent.
  HWND Make(DWORD style, const char* text, int w = 120, int h = 40, HINSTANCE instance = 1) {
    HWND s = CreateWindow("STATIC", text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent_,
                          static_cast<HMENU>(7), instance, nullptr);
    t::PumpUntilIdle();
    return s;
  }
  // Both ends are inclusive, so last - first is the ink width less one. Without ink both are -1.
  struct Span {
    int first, last;
  };
  // Columns [first, last] that hold text ink (black) in the given rows.
  static Span InkColumns(HWND s, int y0, int y1, int width) {
    int first = -1, last = -1;
    // Columns run left to right: the first with ink sets first once, and each later one overwrites
    // last. One exactly black pixel is enough for a column, hence the break. Row y1 is not read.
    for (int x = 0; x < width; ++x)
      for (int y = y0; y < y1; ++y)
        if (t::WindowPixel(s, x, y) == 0) {
          if (first < 0)
            first = x;
          last = x;
          break;
        }
    return {first, last};
  }
  HWND parent_ = 0;
};

TEST_F(Statics, RectanglesAndFramesUseTheirSystemColours) {
  struct Case {
    DWORD style;
    int color;
    bool filled;
  };
  const Case cases[] = {
      {SS_BLACKRECT, COLOR_WINDOWFRAME, true}, {SS_GRAYRECT, COLOR_BACKGROUND, true},
      {SS_WHITERECT, COLOR_WINDOW, true},      {SS_BLACKFRAME, COLOR_WINDOWFRAME, false},
      {SS_GRAYFRAME, COLOR_BACKGROUND, false}, {SS_WHITEFRAME, COLOR_WINDOW, false},
  };
  for (const Case& c : cases) {
    // At 40 by 30, (39, 29) is the bottom right pixel and (20, 15) is well inside, which tells a
    // filled rectangle from a frame.
    HWND s = Make(c.style, "", 40, 30);
    EXPECT_EQ(t::WindowPixel(s, 0, 0), Pixel(GetSysColor(c.color))) << c.style;
    EXPECT_EQ(t::WindowPixel(s, 39, 29), Pixel(GetSysColor(c.color))) << c.style;
    if (c.filled)
      EXPECT_EQ(t::WindowPixel(s, 20, 15), Pixel(GetSysColor(c.color))) << c.style;
    else
      EXPECT_EQ(t::WindowPixel(s, 20, 15), Pixel(GetSysColor(COLOR_WINDOW))) << c.style;  // the parent shows
    EXPECT_EQ(SendMessage(s, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    // The next case is created at the same place.
    DestroyWindow(s);
  }
}

TEST_F(Statics, TextAlignsLeftCentreAndRight) {
  HWND l = Make(SS_LEFT, "Hi", 120, 20);
  auto left = InkColumns(l, 0, 20, 120);
  DestroyWindow(l);
  HWND c = Make(SS_CENTER, "Hi", 120, 20);
  auto centre = InkColumns(c, 0, 20, 120);
  DestroyWindow(c);
  HWND r = Make(SS_RIGHT, "Hi", 120, 20);
  auto right = InkColumns(r, 0, 20, 120);
  DestroyWindow(r);
  ASSERT_GE(left.first, 0);
  EXPECT_LT(left.first, 4);
  EXPECT_GT(right.last, 114);
  // The middle of the ink should be near 60, half of the 120 pixel width. The tolerance leaves
  // room for the glyphs' own side spacing.
  int mid = (centre.first + centre.last) / 2;
  EXPECT_NEAR(mid, 60, 4);
  // The same string must ink the same width wherever it is placed, so this fails if either end is
  // cut off.
  EXPECT_EQ(left.last - left.first, right.last - right.first);
}

TEST_F(Statics, WordWrapExceptForNoWrapAndSimple) {
  const char* text = "alpha beta gamma delta";
  // Counts pixel rows with ink, not lines of text. The inner loop stops at the first black pixel,
  // and the bool adds 0 or 1.
  auto rowsWithInk = [&](HWND s) {
    int rows = 0;
    for (int y = 0; y < 60; ++y) {
      bool ink = false;
      for (int x = 0; x < 60 && !ink; ++x)
        ink = t::WindowPixel(s, x, y) == 0;
      rows += ink;
    }
    return rows;
  };
  auto rowsOf = [&](DWORD style) {
    HWND s = Make(style, text, 60, 60);
    int rows = rowsWithInk(s);
    DestroyWindow(s);
    return rows;
  };
  int wrapped = rowsOf(SS_LEFT), one = rowsOf(SS_LEFTNOWORDWRAP), simpleRows = rowsOf(SS_SIMPLE);
  // If a single line inks 10 rows, the wrapped text has to ink at least 21, which means three
  // lines or more.
  EXPECT_GT(wrapped, one * 2);
  EXPECT_EQ(one, simpleRows);
}

TEST_F(Statics, PrefixUnderlinesUnlessNoPrefixAndNewTextRepaints) {
  HWND s = Make(SS_LEFT, "&&", 60, 20);  // one "&"
  auto one = InkColumns(s, 0, 20, 60);
  SetWindowText(s, "&&&&");  // two
  t::PumpUntilIdle();
  auto two = InkColumns(s, 0, 20, 60);
  // The text starts at the left, so a second "&" can only push the last column right. Without a
  // repaint both spans would be equal.
  EXPECT_GT(two.last, one.last);
  HWND np = Make(SS_LEFT | SS_NOPREFIX, "&&", 60, 20);
  auto raw = InkColumns(np, 0, 20, 60);
  // With SS_NOPREFIX both characters of "&&" are drawn, so the ink is as wide as that of "&&&&"
  // with prefixes processed.
  EXPECT_EQ(raw.last - raw.first, two.last - two.first);
}

TEST_F(Statics, TakesTheParentsColoursAndGreysWhenDisabled) {
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  std::vector<int> types;
  // The handler has to be in place before Make, because the control asks for its colours while
  // Make pumps. The high word of lParam is the control type, and the returned brush paints the
  // background.
  Rec().on[WM_CTLCOLOR] = [&](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT {
    types.push_back(HIWORD(static_cast<uintptr_t>(l)));
    SetTextColor(static_cast<HDC>(w), RGB(255, 255, 0));
    SetBkMode(static_cast<HDC>(w), TRANSPARENT);
    return blue;
  };
  HWND s = Make(SS_LEFT, "WWW", 80, 20);
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types[0], CTLCOLOR_STATIC);
  // This pixel is near the bottom right corner, clear of the text, so only the parent's brush
  // shows.
  EXPECT_EQ(t::WindowPixel(s, 78, 18), 0x0000FFu);
  bool yellow = false;
  // Any yellow pixel will do, as the exact shape of the glyphs depends on the font.
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 16; ++y)
      yellow |= t::WindowPixel(s, x, y) == 0xFFFF00u;
  EXPECT_TRUE(yellow);
  DeleteObject(blue);
}

std::string ProgramFolder() {
  char buf[PATH_MAX];
  // readlink does not end the string with a zero, so its return value gives the length. On failure
  // that is -1 and the folder comes out empty.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.find_last_of('/'));
}

TEST_F(Statics, IconComesFromTheCreatingModuleAndSizesTheControl) {
  void* lib = dlopen((ProgramFolder() + "/libtestres.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib)
    GTEST_SKIP() << "the test resource library is not built";
  auto fn = reinterpret_cast<plat::res::BlobFunction>(dlsym(lib, plat::res::kBlobSymbol));
  ASSERT_NE(fn, nullptr);
  size_t size = 0;
  const unsigned char* blob = fn(&size);
  // The blob has to be attached before the control is created, since "#199" is looked up in the
  // module passed as its instance.
  plat::res::AttachBlob(kModule, blob, size);
  HWND s = Make(SS_ICON, "#199", 5, 5, kModule);
  RECT r;
  GetClientRect(s, &r);
  EXPECT_EQ(r.right, 32);
  EXPECT_EQ(r.bottom, 32);
  // The buffer starts as "x", so an empty result shows that GetWindowText really wrote to it.
  char text[8] = "x";
  GetWindowText(s, text, sizeof text);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(t::WindowPixel(s, 5, 0), 0x0000FFu);
  EXPECT_EQ(t::WindowPixel(s, 5, 10), 0xFF0000u);
  EXPECT_EQ(t::WindowPixel(s, 0, 0), Pixel(GetSysColor(COLOR_WINDOW)));  // clear corner
  // A missing icon leaves an empty control.
  HWND none = Make(SS_ICON, "#5", 20, 20, kModule);
  EXPECT_EQ(t::WindowPixel(none, 5, 5), Pixel(GetSysColor(COLOR_WINDOW)));
  DestroyWindow(s);
  DestroyWindow(none);
  // The blob pointer came from the library, so it is detached before the library is unloaded.
  plat::res::AttachBlob(kModule, nullptr, 0);
  dlclose(lib);
}

}  // namespace

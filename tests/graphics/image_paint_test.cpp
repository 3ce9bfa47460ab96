// Painting images into memory bitmaps (crop, quarter turns, mirrors, filter,
// placeholder) and printing them band by band on test printers.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "files/iofile.h"
#include "image_fixture.h"
#include "win/testing.h"

namespace {

using namespace imgtest;
using plat::test::GdiKind;
using plat::test::LiveGdiObjects;

class ImagePaintTest : public ImageTest {
protected:
  void SetUp() override {
    ImageTest::SetUp();
    screen = GetDC(0);
    mem = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, 64, 64);
    old = SelectObject(mem, bitmap);
    PatBlt(mem, 0, 0, 64, 64, WHITENESS);
    gdi = LiveGdiObjects(GdiKind::All);
  }
  void TearDown() override {
    EXPECT_EQ(LiveGdiObjects(GdiKind::All), gdi);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(0, screen);
    ImageTest::TearDown();
  }
  // A 4 x 2 8-bit picture: top row colours 1-4, bottom row 5-8; colour k is (k*20, 0, 255-k*20).
  static int16_t Picture(bool grey = false) {
    BITMAPINFOHEADER h = ImageInfoHeader(4, 2, 8);
    const int16_t slot = ImageNew(&h, 0);
    ImageRecord* r = ImageGet(slot);
    for (int k = 0; k < 256; ++k)
      ImagePalette(r)[k] = grey ? RGBQUAD{BYTE(k), BYTE(k), BYTE(k), 0} : RGBQUAD{BYTE(255 - k * 20), 0, BYTE(k * 20), 0};
    const uint8_t top[4] = {1, 2, 3, 4}, bottom[4] = {5, 6, 7, 8};
    ImagePutRow(slot, top, 0, 40 + 1024);
    ImagePutRow(slot, bottom, 1, 40 + 1024);
    ImageFinish(slot);
    r->x = 0;
    r->y = 0;
    r->cx = 40;
    r->cy = 20;  // the memory DC's y grows downward
    return slot;
  }
  uint32_t Pixel(int x, int y) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    SelectObject(mem, old);
    plat::test::BitmapPixels(bitmap, px, w, h);
    SelectObject(mem, bitmap);
    return px[size_t(y) * w + x];
  }
  static uint32_t Colour(int k) { return (uint32_t(k * 20) << 16) | uint32_t(255 - k * 20); }

  HDC screen = 0, mem = 0;
  HBITMAP bitmap = 0;
  HGDIOBJ old = 0;
  size_t gdi = 0;
};

TEST_F(ImagePaintTest, CropMirrorAndTurnsPlaceTheRightPixels) {
  struct Case {
    const char* what;
    int16_t rotation, mirror;
    RECT crop;  // in stored pixels, y from the top
    int topLeft, bottomRight;  // colour indexes expected at the corners of the placement
  } cases[] = {
      {"plain", 0, 0, {0, 0, 4, 2}, 1, 8},
      {"mirrored left-right", 0, 1, {0, 0, 4, 2}, 4, 5},
      {"mirrored top-bottom", 0, 2, {0, 0, 4, 2}, 5, 4},
      {"cropped to the right half of the bottom row", 0, 0, {2, 1, 4, 2}, 7, 8},
      {"half turn", 2, 0, {0, 0, 4, 2}, 8, 1},
  };
  for (const Case& c : cases) {
    const int16_t slot = Picture();
    ImageRecord* r = ImageGet(slot);
    r->rotation = c.rotation;
    r->mirror = c.mirror;
    ImageSetCrop(slot, &c.crop);
    PatBlt(mem, 0, 0, 64, 64, WHITENESS);
    ASSERT_EQ(ImagePaint(mem, slot), 0) << c.what;
    EXPECT_EQ(Pixel(1, 1), Colour(c.topLeft)) << c.what;
    EXPECT_EQ(Pixel(38, 18), Colour(c.bottomRight)) << c.what;
    EXPECT_EQ(Pixel(45, 5), 0xFFFFFFu) << c.what;  // nothing outside the placement
    ImageSlotFree(slot);
  }
}

TEST_F(ImagePaintTest, QuarterTurnTransposesOnceAcrossPaints) {
  const int16_t slot = Picture();
  ImageRecord* r = ImageGet(slot);
  r->rotation = 1;  // 270 degrees
  r->cx = 20;
  r->cy = 40;  // the placement is already turned
  ASSERT_EQ(ImagePaint(mem, slot), 0);
  EXPECT_EQ(r->transposed, 1);
  EXPECT_EQ(r->storedWidth, 2u);
  EXPECT_EQ(r->storedHeight, 4u);
  const uint32_t first = Pixel(2, 2);
  ASSERT_EQ(ImagePaint(mem, slot), 0);
  EXPECT_EQ(r->transposed, 1);
  EXPECT_EQ(Pixel(2, 2), first);
  // A quarter turn moves a corner colour to the next corner; the opposite corners stay apart.
  EXPECT_NE(Pixel(2, 2), Pixel(17, 37));
  ImageSlotFree(slot);
}

TEST_F(ImagePaintTest, SharpnessFiltersGreyPicturesOnly) {
  const int16_t colour = Picture(false), grey = Picture(true);
  ImageGet(colour)->sharpness = 3;
  ImageGet(grey)->sharpness = 3;
  EXPECT_FALSE(ImageNeedsFilter(ImageGet(colour)));
  EXPECT_TRUE(ImageNeedsFilter(ImageGet(grey)));
  ImageSlotFree(colour);
  ImageSlotFree(grey);

  // A 3 x 3 grey picture with a bright centre: sharpness -3 smooths it with centre weight 7.
  BITMAPINFOHEADER h = ImageInfoHeader(3, 3, 8);
  const int16_t slot = ImageNew(&h, 0);
  ImageRecord* r = ImageGet(slot);
  for (int k = 0; k < 256; ++k) ImagePalette(r)[k] = RGBQUAD{BYTE(k), BYTE(k), BYTE(k), 0};
  const uint8_t rows[3][3] = {{0, 0, 0}, {0, 90, 0}, {0, 0, 0}};
  for (uint32_t y = 0; y < 3; ++y) ImagePutRow(slot, rows[y], y, 40 + 1024);
  ImageFinish(slot);
  r->sharpness = -3;
  uint8_t* copy = ImageFilteredCopy(slot);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[40 + 1024 + 4 + 1], (7 * 90) / 15);
  MMHeapSBlkFree(copy);
  r->sharpness = 3;  // sharpening: 2 x 90 - 42
  copy = ImageFilteredCopy(slot);
  EXPECT_EQ(copy[40 + 1024 + 4 + 1], 2 * 90 - (7 * 90) / 15);
  MMHeapSBlkFree(copy);
  ImageSlotFree(slot);
}

TEST_F(ImagePaintTest, MissingPictureDrawsItsBoxAndNames) {
  const int16_t slot = ImageMissingNew();
  ImageRecord* r = ImageGet(slot);
  r->missing = 1;
  std::snprintf(r->path, sizeof r->path, "%s", "C:\\PICS\\GONE.BMP");
  r->x = 100;
  r->y = 500;
  r->cx = 400;
  r->cy = -300;
  HDC rec = plat::test::CreateRecordingDC();
  EXPECT_EQ(ImagePaintObject(rec, slot, false, "Missing Image"), 1);
  const auto trace = plat::test::GdiTrace(rec);
  auto has = [&](const std::string& prefix) {
    for (const std::string& t : trace)
      if (t.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("Rectangle(100,225,465,500)"));
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& t) { return t.find("\"Missing Image\"") != std::string::npos; }), 1);
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& t) { return t.find("\"GONE.BMP\"") != std::string::npos; }), 1);
  EXPECT_FALSE(has("StretchDIBits"));
  DeleteDC(rec);
  ImageSlotFree(slot);
}

// A 400 x 300 8-bit BMP (120000 bytes of rows, more than a segment) with a grey ramp by column.
std::string BigBmp() {
  std::vector<uint8_t> f(14 + 40 + 1024 + 400 * 300);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'B';
  f[1] = 'M';
  put32(10, 14 + 40 + 1024);
  BITMAPINFOHEADER h = ImageInfoHeader(400, 300, 8);
  std::memcpy(&f[14], &h, 40);
  for (int k = 0; k < 256; ++k) f[54 + 4 * k] = f[55 + 4 * k] = f[56 + 4 * k] = uint8_t(k);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) f[1078 + size_t(y) * 400 + x] = uint8_t(x * 255 / 399);
  return WriteFile("big.bmp", f);
}

class ImagePrintTest : public ImageTest {
protected:
  void TearDown() override {
    plat::test::SetFakePrinter({});
    ImageTest::TearDown();
  }
  static HDC Printer(bool mono) {
    plat::test::FakePrinter p;
    p.enabled = true;
    p.mono = mono;
    p.dpi = 300;
    plat::test::SetFakePrinter(p);
    HDC dc = CreateDC("PSCRIPT", "Test printer", "FILE:", nullptr);
    plat::test::TraceGdi(dc, true);
    return dc;
  }
  static int Calls(HDC dc, const std::string& prefix) {
    int n = 0;
    for (const std::string& t : plat::test::GdiTrace(dc)) n += t.rfind(prefix, 0) == 0;
    return n;
  }
};

TEST_F(ImagePrintTest, LargePictureIsSpooledAndPrintedInBands) {
  for (bool mono : {false, true}) {
    const std::string path = DosPath(BigBmp());
    const int16_t slot = ImageReadBmp(path.c_str(), 0);
    ASSERT_GE(slot, 0);
    ImageRecord* r = ImageGet(slot);
    std::snprintf(r->path, sizeof r->path, "%s", path.c_str());  // as the image object keeps it
    EXPECT_LT(r->storedWidth, 400u);  // reduced for the screen
    r->x = 0;
    r->y = 0;
    r->cx = 1200;
    r->cy = 900;  // 4 x 3 inches at 300 dots per inch
    HDC printer = Printer(mono);
    ASSERT_NE(printer, 0);
    ASSERT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
    ErrClear();
    EXPECT_EQ(ImagePaintObject(printer, slot, false, ""), 1);
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0) << mono << " error " << NewestError();
    // 1200 x 900 dots do not fit one band.
    EXPECT_GE(Calls(printer, "StretchDIBits"), 2) << mono;
    EXPECT_EQ(LiveImageHeaps(), heaps + 1);  // the copy and the band image are gone
    DeleteDC(printer);
    ImageSlotFree(slot);
  }
}

TEST_F(ImagePrintTest, PictureThatCannotBeReadAgainIsReported) {
  const std::string path = BigBmp();
  const int16_t slot = ImageReadBmp(DosPath(path).c_str(), 0);
  ASSERT_GE(slot, 0);
  ImageRecord* r = ImageGet(slot);
  std::snprintf(r->path, sizeof r->path, "%s", DosPath(path).c_str());
  r->cx = 300;
  r->cy = 300;
  std::remove(path.c_str());
  HDC printer = Printer(false);
  ErrClear();
  EXPECT_EQ(ImagePaintObject(printer, slot, false, ""), 1);  // the page goes on
  EXPECT_EQ(NewestError(), ERR_IMAGE_PRINT);
  EXPECT_EQ(Calls(printer, "StretchDIBits"), 0);
  EXPECT_EQ(LiveImageHeaps(), heaps + 1);
  DeleteDC(printer);
  ImageSlotFree(slot);
}

TEST_F(ImagePrintTest, ClipboardPictureIsPrintedFromItsOwnPixels) {
  const int16_t slot = ImageMissingNew();  // 100 x 100, one bit
  ImageRecord* r = ImageGet(slot);
  std::snprintf(r->path, sizeof r->path, "%s", "CLIPBOARD");
  r->cx = 100;
  r->cy = 100;
  HDC printer = Printer(true);
  ErrClear();
  EXPECT_EQ(ImagePaintObject(printer, slot, false, ""), 1);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
  EXPECT_EQ(Calls(printer, "StretchDIBits"), 1);
  DeleteDC(printer);
  ImageSlotFree(slot);
}

}  // namespace

namespace {

// Printing through bands into a y-up memory DC gives what the screen shows.
TEST_F(ImagePaintTest, CroppedPrintShowsTheSamePartAsTheScreen) {
  const std::string path = DosPath(BigBmp());
  const int16_t slot = ImageReadBmp(path.c_str(), 0);
  ASSERT_GE(slot, 0);
  ImageRecord* r = ImageGet(slot);
  std::snprintf(r->path, sizeof r->path, "%s", path.c_str());
  const RECT crop{int16_t(r->storedWidth / 2), 0, int16_t(r->storedWidth), int16_t(r->storedHeight)};
  ImageSetCrop(slot, &crop);
  r->x = 0;
  r->y = 60;
  r->cx = 64;
  r->cy = -60;
  SetMapMode(mem, MM_ANISOTROPIC);
  SetWindowExt(mem, 1, 1);
  SetViewportExt(mem, 1, -1);
  SetViewportOrg(mem, 0, 60);
  auto greys = [&] {
    std::vector<int> g;
    for (int x : {2, 20, 40, 61}) g.push_back(int(Pixel(x, 30) & 0xFF));
    return g;
  };
  ASSERT_EQ(ImagePaint(mem, slot), 0);
  const std::vector<int> screenGreys = greys();
  PatBlt(mem, 0, 0, 64, 64, WHITENESS);
  ErrClear();
  ASSERT_EQ(ImagePrint(mem, slot), 0) << NewestError();
  const std::vector<int> printGreys = greys();
  EXPECT_GT(screenGreys[0], 120);  // the right half of a ramp that starts black
  for (size_t i = 0; i < screenGreys.size(); ++i) EXPECT_NEAR(printGreys[i], screenGreys[i], 8) << i;
  SetMapMode(mem, MM_TEXT);
  ImageSlotFree(slot);
}

}  // namespace

namespace {

// A quarter-turned picture prints as the screen shows it, band by band.
TEST_F(ImagePaintTest, TurnedPrintShowsWhatTheScreenShows) {
  struct Case {
    int16_t rotation, mirror;
  } cases[] = {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {0, 2}, {2, 2}, {1, 1}, {3, 1}};
  for (const Case& c : cases) {
    const int16_t rotation = c.rotation;
    const std::string path = DosPath(BigBmp());
    const int16_t slot = ImageReadBmp(path.c_str(), 0);
    ASSERT_GE(slot, 0);
    ImageRecord* r = ImageGet(slot);
    std::snprintf(r->path, sizeof r->path, "%s", path.c_str());
    r->rotation = rotation;
    r->mirror = c.mirror;
    r->x = 2;
    r->y = 62;
    r->cx = (rotation & 1) ? 45 : 60;
    r->cy = (rotation & 1) ? -60 : -45;
    SetMapMode(mem, MM_ANISOTROPIC);
    SetWindowExt(mem, 1, 1);
    SetViewportExt(mem, 1, -1);
    SetViewportOrg(mem, 0, 64);
    auto greys = [&] {
      std::vector<int> g;
      for (int y : {8, 30, 55})
        for (int x : {6, 20, 40})
          if (x < r->cx) g.push_back(int(Pixel(x, y) & 0xFF));
      return g;
    };
    PatBlt(mem, 0, 0, 64, 64, WHITENESS);
    ASSERT_EQ(ImagePaint(mem, slot), 0);
    const std::vector<int> screenGreys = greys();
    EXPECT_NE(screenGreys.front(), screenGreys[screenGreys.size() / 2]) << rotation;  // the ramp runs across the samples
    PatBlt(mem, 0, 0, 64, 64, WHITENESS);
    ErrClear();
    ASSERT_EQ(ImagePrint(mem, slot), 0) << rotation << " error " << NewestError();
    const std::vector<int> printGreys = greys();
    for (size_t i = 0; i < screenGreys.size(); ++i) EXPECT_NEAR(printGreys[i], screenGreys[i], 10) << rotation << "/" << c.mirror << " " << i;
    SetMapMode(mem, MM_TEXT);
    SetViewportOrg(mem, 0, 0);
    ImageSlotFree(slot);
  }
}

}  // namespace

namespace {

// On a black-and-white device the picture is dithered: only black and white dots,
// more white where the picture is lighter.
TEST_F(ImagePaintTest, PrintOnBlackAndWhiteIsDithered) {
  const std::string path = DosPath(BigBmp());
  const int16_t slot = ImageReadBmp(path.c_str(), 0);
  ASSERT_GE(slot, 0);
  ImageRecord* r = ImageGet(slot);
  std::snprintf(r->path, sizeof r->path, "%s", path.c_str());
  r->x = 0;
  r->y = 60;
  r->cx = 64;
  r->cy = -60;
  HDC monoDC = CreateCompatibleDC(0);
  HBITMAP mono = CreateBitmap(64, 64, 1, 1, nullptr);
  HGDIOBJ oldMono = SelectObject(monoDC, mono);
  PatBlt(monoDC, 0, 0, 64, 64, WHITENESS);
  ASSERT_EQ(GetDeviceCaps(monoDC, NUMCOLORS), 2);
  SetMapMode(monoDC, MM_ANISOTROPIC);
  SetWindowExt(monoDC, 1, 1);
  SetViewportExt(monoDC, 1, -1);
  SetViewportOrg(monoDC, 0, 60);
  ErrClear();
  ASSERT_EQ(ImagePrint(monoDC, slot), 0) << NewestError();
  SelectObject(monoDC, oldMono);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(plat::test::BitmapPixels(mono, px, w, h));
  int whiteLeft = 0, whiteRight = 0, other = 0;
  for (int y = 5; y < 55; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t p = px[size_t(y) * w + x];
      if (p != 0 && p != 0xFFFFFF) ++other;
      if (p == 0xFFFFFF) (x < 32 ? whiteLeft : whiteRight)++;
    }
  EXPECT_EQ(other, 0);
  EXPECT_LT(whiteLeft * 2, whiteRight);  // the ramp starts black on the left
  EXPECT_GT(whiteLeft, 0);
  DeleteObject(mono);
  DeleteDC(monoDC);
  ImageSlotFree(slot);
}

}  // namespace

namespace {

// A 6000 x 6000 8-bit run-length BMP of about 300 KB (36 MB of pixels) in four
// quarters of colours 1-4 (top left, top right, bottom left, bottom right); colour
// 0, which no pixel uses, is pure red.
std::string HugeRleBmp() {
  constexpr int kSide = 6000;
  std::vector<uint8_t> f(14 + 40 + 1024);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'B';
  f[1] = 'M';
  put32(10, 14 + 40 + 1024);
  BITMAPINFOHEADER h = ImageInfoHeader(kSide, kSide, 8);
  h.biCompression = 1;  // run-length, 8 bits
  h.biSizeImage = 0;
  std::memcpy(&f[14], &h, 40);
  const uint8_t colours[5][3] = {{0, 0, 255}, {200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}};  // blue, green, red
  for (int k = 0; k < 5; ++k) std::memcpy(&f[54 + 4 * k], colours[k], 3);
  auto run = [&](int count, uint8_t index) {
    for (; count > 0; count -= 255) {
      f.push_back(uint8_t(std::min(count, 255)));
      f.push_back(index);
    }
  };
  for (int y = 0; y < kSide; ++y) {  // bottom row first
    const bool top = y >= kSide / 2;
    run(kSide / 2, top ? 1 : 3);
    run(kSide / 2, top ? 2 : 4);
    f.push_back(0);
    f.push_back(0);  // end of row
  }
  f.push_back(0);
  f.push_back(1);  // end of picture
  return WriteFile("huge_rle.bmp", f);
}

// A picture of large dimensions prints through a spool file the size of its box
// on the printer, not of its own pixels: under a file-size limit far below the
// picture's 36 MB the print still shows all four quarters and no unread (red) row.
TEST_F(ImagePaintTest, LargeDimensionsSpoolOnlyWhatThePrinterShows) {
  const std::string path = DosPath(HugeRleBmp());
  const int16_t slot = ImageReadBmp(path.c_str(), 0);
  ASSERT_GE(slot, 0) << NewestError();
  ImageRecord* r = ImageGet(slot);
  std::snprintf(r->path, sizeof r->path, "%s", path.c_str());
  r->x = 2;
  r->y = 62;
  r->cx = 60;
  r->cy = -60;
  SetMapMode(mem, MM_ANISOTROPIC);
  SetWindowExt(mem, 1, 1);
  SetViewportExt(mem, 1, -1);
  SetViewportOrg(mem, 0, 64);
  // Under the limit, in a child process: the exit code says how the print went.
  auto printUnderALimit = [&]() -> int {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4u << 20, 4u << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    ErrClear();
    if (ImagePrint(mem, slot) != 0) {
      std::fprintf(stderr, "print failed: %u\n", unsigned(NewestError()));
      return 1;
    }
    const uint32_t expect[4] = {0x2828C8, 0x28C828, 0xC82828, 0x28C8C8};  // 0xRRGGBB of colours 1-4
    int wrong = 0;
    for (int y = 2; y < 62; ++y)
      for (int x = 2; x < 62; ++x) {
        if (std::abs(x - 32) < 2 || std::abs(y - 32) < 2) continue;  // the seams
        const uint32_t want = expect[(y >= 32) * 2 + (x >= 32)];
        if ((Pixel(x, y) & 0xFFFFFF) != want) ++wrong;
      }
    std::fprintf(stderr, "wrong pixels: %d\n", wrong);
    return wrong == 0 ? 0 : 2;
  };
  EXPECT_EXIT(std::_Exit(printUnderALimit()), ::testing::ExitedWithCode(0), "wrong pixels: 0");
  SetMapMode(mem, MM_TEXT);
  SetViewportOrg(mem, 0, 0);
  ImageSlotFree(slot);
}

}  // namespace

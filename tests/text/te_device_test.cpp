// The device adapter: off-screen bands with their background, direct fills, the
// inversion, the caret, and font selection from attribute values.
#include "tests/text/te_layout_fixture.h"
#include "win/test_gdi.h"

namespace {

// A black 200 by 100 bitmap in a memory DC plays the screen, so tests can read back its pixels and
// the GDI calls made on it.
class DeviceTest : public LayoutFixture {
 public:
  void SetUp() override {
    LayoutFixture::SetUp();
    view = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, 200, 100);
    old = SelectObject(view, bitmap);
    RECT all{0, 0, 200, 100};
    FillRect(view, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    PBCSetDC(pbc, view, 0);
    FMAttachDC(fonts, view, 1);  // drawing for the screen
    // Tracing starts after the black fill, which therefore isn't among the recorded calls. The
    // trace grows until a test clears it.
    plat::test::TraceGdi(view, true);
    dev = TeDeviceParams{heap, 0, fonts, pbc, DT_RASDISPLAY};
  }
  void TearDown() override {
    // Must come before the base TearDown, while the fixture's own output DC and contexts still
    // exist to go back to.
    ReturnToOutput(view, bitmap, old);
    LayoutFixture::TearDown();
  }
  // Reads the whole bitmap for each pixel and keeps the low 24 bits. The coordinates aren't
  // checked, so they must lie within the bitmap.
  uint32_t Pixel(int x, int y) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    plat::test::BitmapPixels(bitmap, px, w, h);
    return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
  }
  int Calls(const std::string& prefix) {
    int n = 0;
    // rfind with a start of 0 can match only at the beginning, which makes it a prefix test.
    for (const std::string& s : plat::test::GdiTrace(view)) n += s.rfind(prefix, 0) == 0;
    return n;
  }

  HDC view = 0;
  HBITMAP bitmap = 0;
  HGDIOBJ old = 0;
  TeDeviceParams dev{};
};

// The component 200 is 0xC8, hence the 0x00C800 expected from Pixel.
const uint32_t kGreen = PBCExplicit(RGB(0, 200, 0));

TEST_F(DeviceTest, BandsAreDrawnOffScreenAndBlittedInOne) {
  uint16_t code = In([&] {
    TeRect band{20, 10, 120, 40};  // y down here: top < bottom
    // A null record makes a new one; passing an earlier record, as below, lets its memory DC be
    // used again.
    TeOffscreen* rec = TeDeviceBeginBuffer(&dev, nullptr, nullptr, &band, kGreen);
    ASSERT_NE(rec, nullptr);
    ASSERT_NE(rec->savedBitmap, 0);
    EXPECT_EQ(rec->screenDC, view);
    EXPECT_EQ(rec->x, 20);
    EXPECT_EQ(rec->width, 100);
    uint16_t flag = 0;
    EXPECT_EQ(FMGetDC(fonts, &flag), rec->bufferDC) << "output goes to the band while buffering";
    EXPECT_EQ(Pixel(50, 20), 0u) << "nothing reaches the screen before the blit";
    // Ending the band copies it to the screen, gives the font context its former DC back and
    // clears savedBitmap, but leaves bufferDC in the record for the next band.
    TeDeviceEndBuffer(&dev, rec);
    EXPECT_EQ(Calls("BitBlt"), 1);
    EXPECT_EQ(Pixel(50, 20), 0x00C800u) << "the band's background";
    EXPECT_EQ(Pixel(10, 20), 0u) << "outside the band";
    EXPECT_EQ(FMGetDC(fonts, &flag), view);
    EXPECT_EQ(rec->savedBitmap, 0);
    HDC kept = rec->bufferDC;
    // The next band reuses the memory DC; another output DC gets a new one.
    TeRect second{0, 50, 60, 90};
    TeDeviceBeginBuffer(&dev, nullptr, rec, &second, kGreen);
    EXPECT_EQ(rec->bufferDC, kept);
    TeDeviceEndBuffer(&dev, rec);
    HDC other = CreateCompatibleDC(screen);
    HBITMAP otherBm = CreateCompatibleBitmap(screen, 50, 50);
    HGDIOBJ otherOld = SelectObject(other, otherBm);
    FMAttachDC(fonts, other, 1);
    TeRect third{0, 0, 10, 10};
    TeDeviceBeginBuffer(&dev, nullptr, rec, &third, kGreen);
    EXPECT_EQ(rec->screenDC, other) << "made again for the new output DC";
    TeDeviceEndBuffer(&dev, rec);
    FMReleaseDC(fonts, other);
    FMAttachDC(fonts, view, 1);
    // The old bitmap goes back first, because a bitmap can't be deleted while it is selected into
    // a DC.
    SelectObject(other, otherOld);
    DeleteObject(otherBm);
    DeleteDC(other);
    // Counted after the extra DC is gone, so the drop by one below can only be the record's memory
    // DC.
    size_t dcs = plat::test::LiveGdiObjects(plat::test::GdiKind::DC);
    TeDeviceFreeBuffer(&dev, rec);
    EXPECT_EQ(plat::test::LiveGdiObjects(plat::test::GdiKind::DC), dcs - 1) << "the memory DC goes with the record";
  });
  EXPECT_EQ(code, 0);
}

TEST_F(DeviceTest, BandOutsideTheClipBoxIsNeitherBufferedNorFilled) {
  In([&] {
    TeRect band{300, 200, 400, 260};
    plat::test::ClearGdiTrace(view);
    // The band starts at (300, 200), beyond the 200 by 100 bitmap. A record is still returned, and
    // it is ended and freed as usual; the zero savedBitmap marks it as not buffering.
    TeOffscreen* rec = TeDeviceBeginBuffer(&dev, nullptr, nullptr, &band, kGreen);
    EXPECT_EQ(rec->savedBitmap, 0);
    EXPECT_EQ(Calls("PatBlt"), 0);
    TeDeviceEndBuffer(&dev, rec);
    EXPECT_EQ(Calls("BitBlt"), 0);
    TeDeviceFreeBuffer(&dev, rec);
  });
}

namespace hook {
int calls = 0;
uint32_t lastDC = 0;
void Background(uint32_t, uint32_t dc, const TeRect*) {
  ++calls;
  lastDC = dc;
}
}  // namespace hook

TEST_F(DeviceTest, BackgroundsOnlyForTheScreen) {
  hook::calls = 0;
  In([&] {
    TeRect r{0, 0, 50, 50};
    TeDeviceFillBackground(&dev, hook::Background, &r, kGreen);
    EXPECT_EQ(hook::calls, 1);
    EXPECT_EQ(hook::lastDC, view);
    // Without a hook the adapter fills the rectangle itself with the given colour.
    TeDeviceFillBackground(&dev, nullptr, &r, kGreen);
    EXPECT_EQ(Pixel(10, 10), 0x00C800u);
    // Print and metafile output: no background, no caret.
    FMReleaseDC(fonts, view);
    // The last argument 0 attaches the DC as output other than the screen, where SetUp passes 1.
    FMAttachDC(fonts, output, 0);
    TeDeviceFillBackground(&dev, hook::Background, &r, kGreen);
    EXPECT_EQ(hook::calls, 1);
    // Cleared so that the single call counted next is the inversion's.
    plat::test::ClearGdiTrace(output);
    TeDeviceInvert(&dev, &r);
    EXPECT_EQ(plat::test::GdiTrace(output).size(), 1u) << "inversion on the output DC";
    POINT before{};
    GetCaretPos(&before);
    TeRect caret{33, 10, 33, 30};
    TeDevicePlaceCaret(&dev, &caret, 1);
    POINT after{};
    GetCaretPos(&after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    // Puts the view back as the output that TearDown expects to find.
    FMAttachDC(fonts, view, 1);
  });
}

TEST_F(DeviceTest, CaretRectangles) {
  TeRect empty{33, 10, 33, 30};
  TeRect r = TeDeviceCaretRect(view, &empty, 1);
  EXPECT_EQ(r.right - r.left, 1) << "an empty selection's caret is one pixel wide";
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.bottom, 30);
  TeRect wide{10, 10, 20, 30};
  // With the last argument 0 the width is kept and the bar starts at the rectangle's bottom: y
  // runs down here, so it covers 30 to 32.
  r = TeDeviceCaretRect(view, &wide, 0);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 20);
  EXPECT_EQ(r.top, 30) << "a bar under the rectangle";
  EXPECT_EQ(r.bottom, 32);
}

TEST_F(DeviceTest, FontSelectionAndMetricsFromAttributeValues) {
  uint16_t size = 30;
  uint8_t style = FM_BOLD;
  int32_t colour = 7;
  // The attributes are pointers to the values, so the locals above must live until the font has
  // been selected.
  TeFontAttrs attrs{"Times", &size, &style, &colour};
  TeDeviceMetrics m{};
  // Without a font context there is nothing to measure, and the call reports this by returning 0.
  TeDeviceParams noFont{heap, 0, nullptr, nullptr, 0};
  EXPECT_EQ(TeDeviceGetMetrics(&noFont, &m), 0);
  TeDeviceSelectFont(&attrs, &dev);
  EXPECT_STREQ(FMGetFontName(fonts), "Times");
  EXPECT_EQ(FMGetSize(fonts), 30);
  EXPECT_EQ(FMGetStyle(fonts), FM_BOLD);
  EXPECT_EQ(FMGetColor(fonts), 7u);
  ASSERT_EQ(TeDeviceGetMetrics(&dev, &m), 1);
  EXPECT_EQ(m.breakChar, ' ');
  EXPECT_GT(m.ascent, m.descent);
  // A turned start point: (10, 0) about (0, 0) by 90 degrees is (0, 10).
  TePoint p{10, 0}, centre{0, 0};
  TeDeviceMoveTo(&dev, &p, &centre, 900);
  EXPECT_EQ(fonts->x, 0);
  EXPECT_EQ(fonts->y, 10);
  EXPECT_EQ(FMGetAngle(fonts), 900);
  TeDeviceMoveTo(&dev, nullptr, nullptr, 0);
  EXPECT_EQ(fonts->x, 0);
  int16_t ab = TeDeviceMeasure(&dev, "ab", 2);
  // Only "c" is passed, but the result is the running total for "abc", the same value
  // TeDeviceGetAdvance then reports.
  int16_t abc = TeDeviceMeasure(&dev, "c", 1);
  EXPECT_GT(abc, ab) << "measuring accumulates";
  EXPECT_EQ(TeDeviceGetAdvance(&dev), abc);
}

}  // namespace

// The image table: slots and their heaps, reduction of large pictures, rows,
// default palettes, tone, the spool file and the clipboard and saved sources.
#include <cstring>

#include "files/iofile.h"
#include "image_fixture.h"
#include "win/testing.h"

namespace {

using namespace imgtest;

// The tests make their slots through Make or the library calls and free them before they end,
// because the table is shared and some checks depend on which slots are free.
class ImageTable : public ImageTest {
protected:
  // A nonzero spool gives the slot a spool file and keeps the picture at full size. The result is
  // -1 when the size or depth is refused.
  static int16_t Make(int32_t w, int32_t h, uint16_t bits, int16_t spool = 0) {
    BITMAPINFOHEADER hd = ImageInfoHeader(w, h, bits);
    return ImageNew(&hd, spool);
  }
  // The pixel rows start behind the 40-byte header and the palette; ImagePutRow is given this
  // offset with each row. The slot must be live, since ImageGet returns null for a freed one.
  static uint32_t Offset(int16_t slot) { return 40 + ImagePaletteSize(ImageBitCount(ImageGet(slot))); }
};

TEST_F(ImageTable, FreedSlotsAreReusedFromTheFront) {
  const int16_t a = ImageSlotNew();
  const int16_t b = ImageSlotNew();
  const int16_t c = ImageSlotNew();
  ASSERT_GE(a, 0);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  EXPECT_EQ(LiveImageHeaps(), heaps + 3);
  ImageSlotFree(b);
  EXPECT_EQ(ImageGet(b), nullptr);
  EXPECT_EQ(ImageSlotNew(), b);
  ImageSlotFree(c);
  // Freeing the middle slot left a gap to be filled again, while freeing the last one shortens the
  // table: the count drops from c + 1 to c.
  EXPECT_EQ(ImageSlotCount(), c);  // the last slot gives its place back
  ImageSlotFree(b);
  ImageSlotFree(a);
  // Everything freed: the first slot serves again.
  const int16_t again = ImageSlotNew();
  // This holds only if the table was empty when the test began, so a slot leaked by an earlier
  // test in the same process would fail here.
  EXPECT_EQ(again, 0);
  ImageSlotFree(again);
}

// The steps are source size over stored size, in 1/256 across and 1/1024 down: 640 * 256 / 280 =
// 585 and 480 * 1024 / 212 = 2318, both cut. An unreduced picture therefore has steps 256 and
// 1024.
TEST_F(ImageTable, LargePicturesAreReducedToFit) {
  struct Case {
    int32_t w, h;
    uint16_t bits;
    uint32_t storedW, storedH, xStep, yStep;
  } cases[] = {
      {640, 480, 8, 280, 212, 585, 2318},
      {100, 100, 8, 100, 100, 256, 1024},  // small enough: kept as it is
  };
  for (const Case& c : cases) {
    const int16_t slot = Make(c.w, c.h, c.bits);
    ASSERT_GE(slot, 0);
    ImageRecord* r = ImageGet(slot);
    EXPECT_EQ(r->storedWidth, c.storedW) << c.w;
    EXPECT_EQ(r->storedHeight, c.storedH) << c.w;
    EXPECT_EQ(r->xStep, c.xStep) << c.w;
    EXPECT_EQ(r->yStep, c.yStep) << c.w;
    EXPECT_EQ(r->cropCx, int16_t(c.storedW));
    ImageSlotFree(slot);
  }
}

TEST_F(ImageTable, ReducedSidesAreWholeUnitsAndFitTheBlock) {
  struct Case {
    int32_t w, h;
    uint16_t bits;
    uint32_t unit;
  } cases[] = {
      {2000, 1000, 1, 16}, {3000, 3000, 4, 8}, {4000, 20, 8, 4}, {1200, 900, 24, 4},
      {3, 30000, 8, 4},     // narrow and tall: the width would round to nothing
      {30000, 1, 1, 16},    // one row that alone is too long
      {5, 32767, 1, 16},
  };
  for (const Case& c : cases) {
    const int16_t slot = Make(c.w, c.h, c.bits);
    ASSERT_GE(slot, 0) << c.w << "x" << c.h;
    ImageRecord* r = ImageGet(slot);
    EXPECT_GT(r->storedWidth, 0u);
    EXPECT_GT(r->storedHeight, 0u);
    EXPECT_EQ(r->storedWidth % c.unit, 0u) << c.w << "x" << c.h;
    // The height is rounded up to a multiple of four before it is multiplied, so 213 rows would
    // count as 216.
    EXPECT_LE(r->stride * ((r->storedHeight + 3) & ~3u) + 40 + ImagePaletteSize(c.bits), IMAGE_MAX_BITS)
        << c.w << "x" << c.h;
    // Every row of the picture lands inside the block.
    std::vector<uint8_t> row(ImageRowStride(uint32_t(c.w), c.bits), 0xFF);
    // About 200 rows are enough for a tall picture. The lower bound of 1 matters for short ones,
    // where c.h / 200 is 0 and the loop would not end.
    for (int32_t y = 0; y < c.h; y += std::max(1, c.h / 200)) ImagePutRow(slot, row.data(), uint32_t(y), Offset(slot));
    ImageSlotFree(slot);
  }
}

TEST_F(ImageTable, SizesAndDepthsItCannotHoldAreRefused) {
  struct Case {
    int32_t w, h;
    uint16_t bits;
  } cases[] = {{0, 10, 8}, {10, 0, 8}, {-5, 10, 8}, {10, 10, 16}, {10, 10, 32}, {10, 10, 2}, {40000, 10, 8}};
  // The 40000 case does not fit a signed 16-bit number, while a side of 32767 is accepted in the
  // test above. A refused picture leaves no slot to free.
  for (const Case& c : cases) EXPECT_EQ(Make(c.w, c.h, c.bits), -1) << c.w << "x" << c.h << "x" << c.bits;
}

TEST_F(ImageTable, FirstSourceRowOfAStoredRowWins) {
  // 640 x 480 is stored as 280 x 212: source rows 0-2 fall on stored row 0.
  const int16_t slot = Make(640, 480, 8);
  ImageRecord* r = ImageGet(slot);
  std::vector<uint8_t> row(640);
  // Stored row is y * 1024 / 2318, so y = 2 gives 0 and y = 3 gives 1. Delivered top-down, row 0
  // would come first and the check below would find 0 instead of 2.
  for (int32_t y = 479; y >= 0; --y) {  // bottom-up, as a BMP delivers them
    std::fill(row.begin(), row.end(), uint8_t(y));
    ImagePutRow(slot, row.data(), uint32_t(y), Offset(slot));
  }
  EXPECT_EQ(StoredIndex(r, 0, 0), 2u);  // rows 2, 1, 0 map to stored row 0; 2 came first
  // Source rows 479 and 478 both fall on stored row 211 and 479 arrives first. Its byte value is
  // 479 - 256 = 223.
  EXPECT_EQ(StoredIndex(r, 0, 211), 479u & 0xFF);
  ImageSlotFree(slot);
}

// A small picture takes a small block (thousands of them fit in little memory), with room
// for its matrix turned: two quarter turns give the same pixels back.
TEST_F(ImageTable, APictureTakesTheBlockItNeedsEitherWayRound) {
  // The limits leave little slack: 8 x 4 at 8 bits needs 40 for the header, 1024 for the palette
  // and 32 for pixels, 1096 in all against 1200.
  struct Case {
    int32_t w, h;
    uint16_t bits;
    uint32_t most;  // bytes the block may take
  } cases[] = {{8, 4, 8, 1200}, {3, 50, 1, 600}, {50, 3, 4, 400}, {17, 5, 24, 500}, {1, 1, 1, 200}};
  for (const Case& c : cases) {
    const int16_t slot = Make(c.w, c.h, c.bits);
    ASSERT_GE(slot, 0) << c.w << "x" << c.h;
    ImageRecord* r = ImageGet(slot);
    EXPECT_LE(r->dibBytes, c.most) << c.w << "x" << c.h << "x" << c.bits;
    std::vector<uint8_t> pattern(r->stride);
    for (uint32_t y = 0; y < r->storedHeight; ++y) {
      for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(y * 31 + i * 7);
      std::memcpy(ImageBits(r) + y * r->stride, pattern.data(), pattern.size());
    }
    // Bits past the picture's width in each row are not pixels: compare whole pixels only.
    const uint32_t used = (r->storedWidth * c.bits) / 8;
    // The rows are copied before the turns because ImageTranspose changes the slot's own picture.
    // For the same reason r is fetched again after each turn.
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < r->storedHeight; ++y) rows.emplace_back(ImageBits(r) + y * r->stride, ImageBits(r) + y * r->stride + used);
    ASSERT_EQ(ImageTranspose(slot), 0) << c.w << "x" << c.h;
    r = ImageGet(slot);
    EXPECT_EQ(r->storedWidth, static_cast<uint32_t>(c.h));
    ASSERT_EQ(ImageTranspose(slot), 0) << c.w << "x" << c.h;
    r = ImageGet(slot);
    for (uint32_t y = 0; y < r->storedHeight; ++y)
      EXPECT_EQ(std::vector<uint8_t>(ImageBits(r) + y * r->stride, ImageBits(r) + y * r->stride + used), rows[y])
          << c.w << "x" << c.h << "x" << c.bits << " row " << y;
    ImageSlotFree(slot);
  }
  // A picture reduced to fit takes what its reduced rows need, within the block.
  const int16_t large = Make(640, 480, 8);
  ASSERT_GE(large, 0);
  const ImageRecord* l = ImageGet(large);
  EXPECT_GE(l->dibBytes, 40 + ImagePaletteSize(8) + l->stride * ((l->storedHeight + 3) & ~3u));
  EXPECT_LE(l->dibBytes, IMAGE_DIB_BLOCK);
  ImageSlotFree(large);
}

TEST_F(ImageTable, RowsOutsideThePictureAreIgnored) {
  const int16_t slot = Make(8, 4, 8);
  ImageRecord* r = ImageGet(slot);
  std::vector<uint8_t> before(r->dib, r->dib + r->dibBytes);
  uint8_t row[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // Row 4 is the first one past the picture. The two largest values are negative if read as
  // signed, and 0x80000000 times 1024 wraps to 0 in 32 bits, which would land on row 0.
  for (uint32_t y : {4u, 100u, 0xFFFFFFFFu, 0x80000000u}) ImagePutRow(slot, row, y, Offset(slot));
  EXPECT_EQ(std::memcmp(before.data(), r->dib, r->dibBytes), 0);
  ImageSlotFree(slot);

  const int16_t spooled = Make(8, 4, 8, 1);
  ASSERT_GE(spooled, 0);
  for (uint32_t y : {4u, 0xFFFFFFFFu}) ImagePutRow(spooled, row, y, Offset(spooled));
  ImageRecord* s = ImageGet(spooled);
  uint32_t size = 0;
  IOSysFileSize(uint16_t(s->spoolHandle), &size);
  // A row written at any offset would make the spool file longer, so a size of 0 shows that
  // nothing was written.
  EXPECT_EQ(size, 0u);
  ImageSlotFree(spooled);
}

TEST_F(ImageTable, DefaultPalettes) {
  const int16_t eight = Make(4, 4, 8);
  const int16_t four = Make(4, 4, 4);
  const int16_t one = Make(4, 4, 1);
  // The TIFF ramp at 4 bits is index * 16, so 15 gives 240 and not white. The Targa entry splits
  // its index into 3, 3 and 2 bits: 1 * 255 / 7 = 36 for red and green, 1 * 255 / 3 = 85 for blue.
  struct Case {
    int16_t slot;
    const char* format;
    int index;
    RGBQUAD colour;  // blue, green, red
  } cases[] = {
      {eight, "TIFF", 255, {255, 255, 255, 0}}, {four, "tiff", 15, {240, 240, 240, 0}}, {four, "tiff", 1, {16, 16, 16, 0}},
      {eight, "targa", 255, {255, 255, 255, 0}}, {eight, "targa", 0x20 | 0x04 | 1, {85, 36, 36, 0}},
      {four, "pcx", 8, {0, 0, 0, 0}},          {four, "pcx", 15, {255, 255, 255, 0}}, {four, "pcx", 4, {0, 0, 128, 0}},
      {one, "pcx", 0, {0, 0, 0, 0}},           {one, "targa", 1, {255, 255, 255, 0}},
  };
  for (const Case& c : cases) {
    // The three slots serve several cases in turn, so each call has to replace the palette left by
    // the one before.
    ImageDefaultPalette(c.slot, c.format);
    const RGBQUAD q = ImagePalette(ImageGet(c.slot))[c.index];
    EXPECT_EQ(q.rgbBlue, c.colour.rgbBlue) << c.format << " " << c.index;
    EXPECT_EQ(q.rgbGreen, c.colour.rgbGreen) << c.format << " " << c.index;
    EXPECT_EQ(q.rgbRed, c.colour.rgbRed) << c.format << " " << c.index;
  }
  for (int16_t s : {eight, four, one}) ImageSlotFree(s);
}

TEST_F(ImageTable, ToneScalesAroundTheMiddleAndAddsBrightness) {
  const int16_t slot = Make(4, 4, 8);
  ImageRecord* r = ImageGet(slot);
  for (int i = 0; i < 256; ++i) ImagePalette(r)[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  ASSERT_EQ(ImageFinish(slot), 0);
  // Brightness 5 adds 254, so 0 becomes 254 and anything higher stops at 255. Contrast -5 squeezes
  // the lower half to 127 and the upper half to 128.
  struct Case {
    int16_t brightness, contrast;
    int base, expected;
  } cases[] = {
      {5, 0, 0, 254}, {5, 0, 1, 255}, {5, 0, 200, 255}, {0, -5, 0, 127}, {0, -5, 127, 127},
      {0, -5, 128, 128}, {0, -5, 255, 128}, {0, 0, 77, 77}, {-5, 0, 200, 0}, {0, 5, 64, 0},
  };
  for (const Case& c : cases) {
    r->brightness = c.brightness;
    r->contrast = c.contrast;
    // The tone is worked out from the original colours, not from the last result: after the
    // contrast -5 cases have flattened the palette, the neutral case still gets 77 back.
    ImageApplyTone(slot);
    EXPECT_EQ(ImagePalette(r)[c.base].rgbGreen, c.expected) << c.brightness << "/" << c.contrast << " " << c.base;
  }
  ImageSlotFree(slot);
  // One-bit pictures keep black and white whatever the tone.
  const int16_t one = ImageMissingNew();
  ImageRecord* m = ImageGet(one);
  m->brightness = 5;
  ImageApplyTone(one);
  EXPECT_EQ(ImagePalette(m)[0].rgbRed, 0);
  EXPECT_EQ(ImagePalette(m)[1].rgbRed, 255);
  EXPECT_EQ(m->basePalette, nullptr);
  ImageSlotFree(one);
}

TEST_F(ImageTable, CropRectangleRoundTrips) {
  const int16_t slot = Make(50, 40, 8);
  const RECT in{5, 6, 25, 36};
  ImageSetCrop(slot, &in);
  ImageRecord* r = ImageGet(slot);
  // The crop is kept as an origin and a size: 25 - 5 = 20 and 36 - 6 = 30. Reading it back adds
  // them up again, 6 + 30 = 36.
  EXPECT_EQ(r->cropCx, 20);
  EXPECT_EQ(r->cropCy, 30);
  RECT out{};
  ImageGetCrop(slot, &out);
  EXPECT_EQ(out.left, 5);
  EXPECT_EQ(out.bottom, 36);
  ImageSlotFree(slot);
}

TEST_F(ImageTable, SpoolFilesAreUniqueInTheTemporaryFolderAndRemoved) {
  const int16_t a = Make(300, 300, 8, 1);
  const int16_t b = Make(300, 300, 8, 1);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // The paths are copied now because the records are gone after the slots are freed, and the names
  // are needed for the last two checks.
  const std::string pa = ImageGet(a)->spoolPath, pb = ImageGet(b)->spoolPath;
  EXPECT_NE(pa, pb);
  EXPECT_EQ(pa.find("PRINT.IMG"), std::string::npos);
  EXPECT_EQ(ImageGet(a)->storedWidth, 300u);  // printing keeps the full size
  std::vector<uint8_t> row(300, 7);
  for (uint32_t y = 0; y < 300; ++y) ImagePutRow(a, row.data(), y, Offset(a));
  uint32_t size = 0;
  IOSysFileSize(uint16_t(ImageGet(a)->spoolHandle), &size);
  // The file holds only pixel rows, 300 rows of 300 bytes, although the offset passed with each
  // row counts the header and palette.
  EXPECT_EQ(size, 300u * 300u);
  ImageSlotFree(a);
  ImageSlotFree(b);
  OFSTRUCT of{};
  // OF_EXIST only tests for the file and leaves no handle open, so HFILE_ERROR means it has been
  // removed.
  EXPECT_EQ(OpenFile(pa.c_str(), &of, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(OpenFile(pb.c_str(), &of, OF_EXIST), HFILE_ERROR);
}

TEST_F(ImageTable, ClipboardDibBecomesAnEmbeddedImage) {
  // A 3 x 2 4-bit packed DIB: header, 16 colours, two rows of 4 bytes.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 40 + 64 + 8);
  auto* p = static_cast<uint8_t*>(GlobalLock(g));
  BITMAPINFOHEADER h = ImageInfoHeader(3, 2, 4);
  std::memcpy(p, &h, 40);
  std::memset(p + 40, 0, 64);
  p[40 + 4 * 1 + 2] = 255;  // colour 1 red
  // Two pixels share a byte, the left one in the high nibble: the bottom row reads 1, 1, 1 and the
  // top row 0, 1, 0. They start at 40 + 64 = 104.
  const uint8_t rows[8] = {0x11, 0x10, 0, 0, 0x01, 0x00, 0, 0};  // bottom row first
  std::memcpy(p + 104, rows, 8);
  GlobalUnlock(g);
  const int16_t slot = ImageFromSource(0, int16_t(g), nullptr, 3);
  ASSERT_GE(slot, 0);
  ImageRecord* r = ImageGet(slot);
  EXPECT_EQ(r->embedded, 1);
  EXPECT_STREQ(r->path, "CLIPBOARD");
  EXPECT_EQ(StoredIndex(r, 0, 1), 1u);  // bottom row
  EXPECT_EQ(StoredIndex(r, 2, 1), 1u);
  EXPECT_EQ(StoredIndex(r, 0, 0), 0u);
  EXPECT_EQ(StoredIndex(r, 1, 0), 1u);
  EXPECT_EQ(StoredColour(r, 1, 0), 0xFF0000u);
  ASSERT_NE(r->basePalette, nullptr);
  ImageSlotFree(slot);
  // A block shorter than its header says is refused.
  HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 60);
  std::memcpy(GlobalLock(small), &h, 40);
  GlobalUnlock(small);
  EXPECT_EQ(ImageFromSource(0, int16_t(small), nullptr, 3), -1);
  GlobalFree(small);
  GlobalFree(g);
}

TEST_F(ImageTable, SavedCoreHeaderAndTriplesMakeThePalette) {
  // The fields are little-endian: header size 12, width 7, height 5, one plane, 4 bits. The 48
  // bytes behind them are 16 colours of three bytes, so colour 2 starts at 12 + 6.
  uint8_t core[12 + 48] = {12, 0, 0, 0, 7, 0, 5, 0, 1, 0, 4, 0};
  core[12 + 3 * 2 + 0] = 10;  // blue of colour 2
  core[12 + 3 * 2 + 2] = 30;  // red
  // With -1 for the handle, the picture is described by the header pointer alone.
  const int16_t slot = ImageFromSource(0, -1, core, 2);
  ASSERT_GE(slot, 0);
  ImageRecord* r = ImageGet(slot);
  EXPECT_EQ(r->storedWidth, 7u);
  EXPECT_EQ(ImagePalette(r)[2].rgbBlue, 10);
  EXPECT_EQ(ImagePalette(r)[2].rgbRed, 30);
  ImageSlotFree(slot);
  uint8_t bad[12 + 48] = {12, 0, 0, 0, 7, 0, 5, 0, 1, 0, 16, 0};
  EXPECT_EQ(ImageFromSource(0, -1, bad, 2), -1);
}

TEST_F(ImageTable, ScreenBitmapIsTakenAsTwentyFourBitRows) {
  HDC screen = GetDC(0);
  HBITMAP bm = CreateCompatibleBitmap(screen, 700, 3);  // wider than a 2000-byte row of 32-bit pixels
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bm);
  PatBlt(mem, 0, 0, 700, 3, WHITENESS);
  // The bitmap must leave the memory DC before ImageFromSource gets it, since GDI does not
  // reliably read the bits of a bitmap that is still selected.
  SelectObject(mem, old);
  DeleteDC(mem);
  const int16_t slot = ImageFromSource(0, int16_t(bm), nullptr, 2);
  ASSERT_GE(slot, 0);
  ImageRecord* r = ImageGet(slot);
  EXPECT_EQ(ImageBitCount(r), 24);
  // This is the last pixel of the last row, so a transfer cut short in either direction would show
  // here.
  EXPECT_EQ(StoredColour(r, 699, 2), 0xFFFFFFu);
  ImageSlotFree(slot);
  DeleteObject(bm);
  ReleaseDC(0, screen);
}

}  // namespace

// The image object on a headless view: import and placement, turns, mirrors,
// crop, tone and raster operations, shape conversions, copies, saving and loading
// with embedded pixels, the missing picture, and the crop dialog.
#include <cstring>

#include "app/tavapp.h"
#include "graphics/image_obj.h"
#include "image_fixture.h"
#include "oogs_fixture.h"

namespace {

using namespace oogs_test;

// An 8-bit BMP of w x h: the left half colour 1 (red), the right half colour 2 (blue),
// the top row colour 3 (green).
std::string MakeBmp(const char* name, int w, int h) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 8, while 40 or 200 stay as
  // they are.
  const int stride = (w + 3) & ~3;
  // The 14-byte file header, the 40-byte info header and 256 palette entries of 4 bytes put the
  // first pixel at 1078, the offset the fill loop below writes from.
  std::vector<uint8_t> f(14 + 40 + 1024 + size_t(stride) * h);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'B';
  f[1] = 'M';
  // Offset 10 of a BMP file header holds where the pixels begin. The file-size field at offset 2
  // stays zero.
  put32(10, 14 + 40 + 1024);
  BITMAPINFOHEADER hd = ImageInfoHeader(w, h, 8);
  std::memcpy(&f[14], &hd, 40);
  const uint8_t colours[4][3] = {{255, 255, 255}, {0, 0, 255}, {255, 0, 0}, {0, 255, 0}};  // blue, green, red
  // Three bytes are copied into each 4-byte entry and the reserved fourth stays zero. Colour 1 is
  // stored as blue 0, green 0, red 255, which is why it shows as red.
  for (int k = 0; k < 4; ++k) std::memcpy(&f[54 + 4 * k], colours[k], 3);
  for (int y = 0; y < h; ++y)  // bottom row first
    for (int x = 0; x < w; ++x) f[1078 + size_t(y) * stride + x] = y == h - 1 ? 3 : (x < w / 2 ? 1 : 2);
  return imgtest::DosPath(imgtest::WriteFile(name, f));
}

// Runs each test against the view and the context `ctx` that ViewFixture provides, and checks
// afterwards that no image memory outlives the objects.
class ImageObject : public ViewFixture {
protected:
  void SetUp() override {
    ViewFixture::SetUp();
    ErrClear();
    // Counted after the base set-up, so image heaps that already exist are not held against the
    // test.
    heaps = imgtest::LiveImageHeaps();
  }
  void TearDown() override {
    // The objects must go before the heaps are counted, since an image still owned by a live
    // object would look like a leak. The base tear-down comes last because the context is needed
    // here.
    OogsClearContext(ctx);
    EXPECT_EQ(imgtest::LiveImageHeaps(), heaps) << "an image outlived its object";
    ViewFixture::TearDown();
  }
  // Imports by file path, with the rest of the style zeroed. The result can be null, so tests that
  // expect a picture should check it before calling Rec.
  OogsObject* Import(const std::string& path, RECT placement) {
    ImageStyle style{};
    style.kind = 0;
    std::snprintf(style.path, sizeof style.path, "%s", path.c_str());
    return ImageImport(ctx, &placement, &style, nullptr);
  }
  // Looks the record up through the object's current slot. A pointer taken earlier no longer
  // belongs to the object once its slot changes, as it does when a new path is set.
  static ImageRecord* Rec(OogsObject* o) { return ImageGet(ImageObjSlot(o)); }
  // Sends a message through the object's own context. Structures, points and angles travel as
  // addresses cast to OogsLong, so the callee relies on the caller passing the type that message
  // expects.
  static OogsLong Send(uint16_t m, OogsObject* o, OogsLong p1 = 0, OogsLong p2 = 0) {
    return OogsSend(m, o->context, o, p1, p2);
  }
  int heaps = 0;
};

// The width of the placement rules: 1000 units for 200 pixels is 5 per pixel, so 100 rows need
// 500. With y growing upward, the height is stored as -500 and the bottom lands at 400 - 500 =
// -100, whatever bottom the caller gave.
TEST_F(ImageObject, ImportKeepsTheAspectRatioAndExtendsDownward) {
  OogsObject* o = Import(MakeBmp("wide.bmp", 200, 100), RECT{10, 400, 1010, 0});
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->type, OOGS_IMAGE);
  ImageRecord* r = Rec(o);
  EXPECT_EQ(r->x, 10);
  EXPECT_EQ(r->y, 400);
  EXPECT_EQ(r->cx, 1000);
  EXPECT_EQ(r->cy, -500);
  RECT box;
  OogsGetBox(o, &box);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 400);
  EXPECT_EQ(box.right, 1010);
  EXPECT_EQ(box.bottom, -100);
}

TEST_F(ImageObject, ExtensionsTheReadersDoNotKnowMakeNoObject) {
  // An unsupported extension is refused outright, unlike a missing .BMP, which still yields an
  // object. The count afterwards shows that no half-made object stays in the context.
  for (const char* path : {"C:\\PIC.GIF", "C:\\X", "", "C:\\NOWHERE\\PIC.TIFF"}) EXPECT_EQ(Import(path, RECT{0, 100, 100, 0}), nullptr) << path;
  EXPECT_EQ(ObjectCount(), 0);
}

TEST_F(ImageObject, MissingFileGivesThePlaceholderThatKeepsItsPath) {
  // The extension is one the readers know, so the import succeeds although the file does not
  // exist. With no picture to give proportions, the height follows the width of 100.
  OogsObject* o = Import("C:\\NOWHERE\\GONE.BMP", RECT{0, 200, 100, 0});
  ASSERT_NE(o, nullptr);
  ImageRecord* r = Rec(o);
  EXPECT_EQ(r->missing, 1);
  EXPECT_EQ(r->cy, -100);  // a square
  EXPECT_EQ(ImageObjGetFlag(ctx, o), 1u);
  EXPECT_STREQ(r->path, "C:\\NOWHERE\\GONE.BMP");
}

TEST_F(ImageObject, QuarterTurnsExchangeTheSidesAboutTheCentre) {
  OogsObject* o = Import(MakeBmp("turn.bmp", 40, 20), RECT{100, 200, 140, 0});
  ImageRecord* r = Rec(o);
  ASSERT_EQ(r->cy, -20);
  // The middle of the placement: 100 + 40 / 2 and 200 - 20 / 2. Turning about it leaves the centre
  // in place, so the 20 x 40 result starts at 120 - 10 = 110 and 190 + 20 = 210.
  const POINT centre{120, 190};
  // Angles are passed in radians, and 57.29... is the number of degrees in one radian.
  const double quarter = 90 / 57.29577951289617, eighth = 45 / 57.29577951289617;
  // An eighth of a turn is not enough to reach another quarter position, so the picture stays
  // upright.
  Send(OBJ_ROTATE, o, OogsLong(&centre), OogsLong(&eighth));
  EXPECT_EQ(r->rotation, 0);
  Send(OBJ_ROTATE, o, OogsLong(&centre), OogsLong(&quarter));
  // A turn by +90 degrees steps the rotation down, wrapping from 0 to 3; the next one below brings
  // it to 2.
  EXPECT_EQ(r->rotation, 3);
  EXPECT_EQ(r->cx, 20);
  EXPECT_EQ(r->cy, -40);
  EXPECT_EQ(r->x, 110);
  EXPECT_EQ(r->y, 210);
  Repaint();  // transposes the stored pixels once
  EXPECT_EQ(r->transposed, 1);
  // A second paint must leave the pixels alone: transposing again would undo the first turn while
  // the rotation still says 3.
  Repaint();
  EXPECT_EQ(r->transposed, 1);
  Send(OBJ_ROTATE, o, OogsLong(&centre), OogsLong(&quarter));
  EXPECT_EQ(r->rotation, 2);
  EXPECT_EQ(r->cx, 40);
  EXPECT_EQ(r->cy, -20);
}

TEST_F(ImageObject, RasterOperationsFollowTransparencyAndInversion) {
  // A one-bit picture: the placeholder stands in for one.
  OogsObject* one = Import("C:\\NOWHERE\\ONE.BMP", RECT{0, 100, 100, 0});
  ImageRecord* r = Rec(one);
  // The steps build on each other, so their order matters: transparent alone, transparent and
  // inverted, inverted alone, then neither. Each pair of flags has its own raster operation.
  struct Step {
    uint16_t key;
    OogsLong value;
    DWORD rop;
  } steps[] = {{IMAGE_ATTR_TRANSPARENT, 1, SRCAND}, {IMAGE_ATTR_INVERTED, 1, SRCINVERT},
               {IMAGE_ATTR_TRANSPARENT, 0, NOTSRCCOPY}, {IMAGE_ATTR_INVERTED, 0, SRCCOPY}};
  for (const Step& s : steps) {
    EXPECT_EQ(Send(OBJ_SETATTR, one, s.key, s.value), 1);
    EXPECT_EQ(r->rop, s.rop) << s.key << "=" << s.value;
  }
  // Starts at -1, so a getter that writes nothing cannot pass for one that answers 0.
  OogsLong got = -1;
  Send(OBJ_GETATTR, one, IMAGE_ATTR_INVERTED, OogsLong(&got));
  EXPECT_EQ(got, 0);
  // Inverting an 8-bit picture changes nothing but still applies the tone.
  OogsObject* eight = Import(MakeBmp("tone.bmp", 8, 8), RECT{0, 100, 100, 0});
  ImageRecord* e = Rec(eight);
  // Written straight into the record, which leaves the palette untouched until the attribute
  // message below applies the tone.
  e->brightness = 5;
  EXPECT_EQ(Send(OBJ_SETATTR, eight, IMAGE_ATTR_INVERTED, 1), 1);
  EXPECT_EQ(e->rop, SRCCOPY);
  EXPECT_EQ(ImagePalette(e)[1].rgbBlue, 254);  // 0 + 254
  EXPECT_EQ(ImagePalette(e)[1].rgbRed, 255);   // 255 + 254, clamped
  // Contrast is limited to 5, and the message still reports success. The unknown key 97 further
  // down is what returns 0.
  EXPECT_EQ(Send(OBJ_SETATTR, eight, IMAGE_ATTR_CONTRAST, 9), 1);
  EXPECT_EQ(e->contrast, 5);
  EXPECT_EQ(Send(OBJ_SETATTR, eight, 97, 1), 0);
}

TEST_F(ImageObject, PaintedPictureShowsCropMirrorAndTurn) {
  OogsObject* o = Import(MakeBmp("paint.bmp", 40, 20), RECT{100, 200, 180, 0});
  ImageRecord* r = Rec(o);
  ASSERT_EQ(r->cy, -40);
  // The 40 x 20 pixels cover 80 x 40 units, two units per pixel. The colours therefore change at x
  // = 140, and the green top row fills y from 198 to 200.
  Repaint();
  EXPECT_EQ(Pixel(110, 180), 0xFF0000u);  // left half red
  EXPECT_EQ(Pixel(170, 180), 0x0000FFu);  // right half blue
  EXPECT_EQ(Pixel(140, 199), 0x00FF00u);  // top row green
  // The centre of the placement, so the flip exchanges the halves without moving the picture.
  const POINT at{140, 180};
  Send(OBJ_FLIP, o, OogsLong(&at), 1);  // left-right
  Repaint();
  EXPECT_EQ(Pixel(110, 180), 0x0000FFu);
  EXPECT_EQ(Pixel(170, 180), 0xFF0000u);
  const RECT crop{0, 5, 20, 20};  // the left half below the top rows: red only
  ImageSetCrop(ImageObjSlot(o), &crop);
  // Undoes the flip, so that what is painted next depends on the crop alone. The cropped part is
  // stretched over the same placement, which puts red where blue was and removes the green row.
  r->mirror = 0;
  Repaint();
  EXPECT_EQ(Pixel(110, 180), 0xFF0000u);
  EXPECT_EQ(Pixel(170, 165), 0xFF0000u);
  EXPECT_NE(Pixel(140, 199), 0x00FF00u);
}

TEST_F(ImageObject, ShapeBlockRoundTripsAndSurvivesAZeroPlacement) {
  OogsObject* o = Import(MakeBmp("shape.bmp", 40, 20), RECT{100, 200, 180, 0});
  ImageRecord* r = Rec(o);
  const RECT crop{10, 4, 30, 16};
  ImageSetCrop(ImageObjSlot(o), &crop);
  r->mirror = 2;
  ImageShape shape{};
  Send(OBJ_GETSHAPE, o, OogsLong(&shape));
  EXPECT_EQ(shape.deviceWidth, 80);
  EXPECT_EQ(shape.deviceHeight, 40);
  // Crop edges in the block are measured at the shown size: stored column 10 at 80 units per 40
  // pixels becomes 20. Setting the shape divides by the same scale and returns to 10.
  EXPECT_EQ(shape.cropLeft, 20);
  EXPECT_EQ(shape.mirrorTB, 2);
  // The crop is overwritten first, so the values read back can only have come from the shape
  // block.
  RECT zero{0, 0, 0, 0};
  ImageSetCrop(ImageObjSlot(o), &zero);
  Send(OBJ_SETSHAPE, o, OogsLong(&shape));
  RECT back;
  ImageGetCrop(ImageObjSlot(o), &back);
  EXPECT_EQ(back.left, 10);
  EXPECT_EQ(back.top, 4);
  EXPECT_EQ(back.right, 30);
  EXPECT_EQ(back.bottom, 16);
  // A placement of no size: nothing is divided by zero and the crop stays.
  r->cx = 0;
  r->cy = 0;
  Send(OBJ_GETSHAPE, o, OogsLong(&shape));
  shape.deviceWidth = shape.deviceHeight = 0;
  Send(OBJ_SETSHAPE, o, OogsLong(&shape));
  ImageGetCrop(ImageObjSlot(o), &back);
  EXPECT_EQ(back.right, 30);
}

// A crop saved and loaded again is the crop it was, however small the picture is
// shown: five round trips through the saved record change nothing.
TEST_F(ImageObject, CropSurvivesSavingAndLoadingUnchanged) {
  OogsObject* o = Import(MakeBmp("crop.bmp", 200, 150), RECT{100, 400, 200, 0});  // shown at half size
  ASSERT_NE(o, nullptr);
  // The odd edges 7, 11 and 101 fall on half units when shown at half size. A save that rounded
  // them to placement units would lose a pixel, and repeated rounds would let the error grow.
  const RECT crop{7, 11, 150, 101};
  ImageSetCrop(ImageObjSlot(o), &crop);
  for (int round = 0; round < 5; ++round) {
    std::vector<uint8_t> record(OogsSavedSize(o));
    ASSERT_FALSE(record.empty());
    // The record has to be written before the object is deleted, because the next load has nothing
    // else to work from. The loop then carries on with the newly loaded object.
    OogsSaveObject(o, record.data());
    OogsDeleteObject(o);
    o = OogsLoadObject(ctx, record.data(), static_cast<uint16_t>(record.size()), 0);
    ASSERT_NE(o, nullptr);
    RECT back{};
    ImageGetCrop(ImageObjSlot(o), &back);
    EXPECT_EQ(back.left, crop.left) << round;
    EXPECT_EQ(back.top, crop.top) << round;
    EXPECT_EQ(back.right, crop.right) << round;
    EXPECT_EQ(back.bottom, crop.bottom) << round;
  }
}

// A quarter turn, a save (which turns the stored pixels back), and another quarter
// turn give the picture its first proportions, painted or not in between.
TEST_F(ImageObject, TurningAfterASaveKeepsTheProportions) {
  // Without a paint the stored pixels have not been transposed when the save runs; with one they
  // have. The sides must come out the same either way.
  for (bool painted : {false, true}) {
    OogsObject* o = Import(MakeBmp("turnsave.bmp", 80, 40), RECT{100, 200, 180, 0});
    ASSERT_NE(o, nullptr);
    ImageRecord* r = Rec(o);
    ASSERT_EQ(r->cx, 80);
    ASSERT_EQ(r->cy, -40);
    const POINT centre{140, 180};
    const double quarter = 90 / 57.29577951289617;
    Send(OBJ_ROTATE, o, OogsLong(&centre), OogsLong(&quarter));
    if (painted) Repaint();
    std::vector<uint8_t> record(OogsSavedSize(o));
    OogsSaveObject(o, record.data());
    // The same live object is turned again after the save, so this checks the state the save
    // leaves behind, not the contents of the record.
    Send(OBJ_ROTATE, o, OogsLong(&centre), OogsLong(&quarter));
    EXPECT_EQ(r->cx, 80) << painted;
    EXPECT_EQ(r->cy, -40) << painted;
    // Two turns before any paint come back as well.
    Send(OBJ_ROTATE, o, OogsLong(&centre), OogsLong(&quarter));
    Send(OBJ_ROTATE, o, OogsLong(&centre), OogsLong(&quarter));
    EXPECT_EQ(r->cx, 80) << painted;
    EXPECT_EQ(r->cy, -40) << painted;
    OogsDeleteObject(o);
  }
}

// Stretching a picture wider than the page's 16-bit units can measure stops at the
// widest width: it stays positive and is painted where it was, not mirrored off to
// the left.
TEST_F(ImageObject, StretchPastTheWidestWidthStopsThere) {
  OogsObject* o = Import(MakeBmp("wide2.bmp", 200, 100), RECT{-12000, 400, -11000, 0});
  ASSERT_NE(o, nullptr);
  ImageRecord* r = Rec(o);
  // From -12000 to 30000 is 42000 units, more than a signed 16-bit value holds. Wrapped, it would
  // read 42000 - 65536 = -23536, a negative width; the limit of 32767 keeps the sign and the left
  // edge.
  const POINT three[3] = {{-12000, 400}, {-11000, -100}, {30000, -100}};
  Send(OBJ_TRANSFORM, o, OogsLong(three));
  EXPECT_EQ(r->x, -12000);
  EXPECT_EQ(r->cx, 32767);
  EXPECT_LT(r->cy, 0);
}

TEST_F(ImageObject, HandlesAnswerAsTheRectangleDoes) {
  OogsObject* o = Import(MakeBmp("handles.bmp", 40, 20), RECT{100, 200, 180, 0});
  EXPECT_EQ(Send(OBJ_NEXTHANDLE, o, 0, 1), 1);
  POINT p{};
  // Handle 3 is the top right corner: 100 + 80 across, at the top edge of 200.
  Send(OBJ_HANDLEPOINT, o, 3, OogsLong(&p));
  EXPECT_EQ(p.x, 180);
  EXPECT_EQ(p.y, 200);
}

TEST_F(ImageObject, CopiesOwnTheirPixels) {
  OogsObject* o = Import(MakeBmp("copy.bmp", 40, 20), RECT{100, 200, 180, 0});
  OogsObject* copy = OogsCopyObject(ctx, o);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(ImageObjSlot(copy), ImageObjSlot(o));
  ImageRecord* r = Rec(copy);
  EXPECT_EQ(r->cx, 80);
  // Row 5 is used because row 0 is green; column 0 there has colour 1, red.
  EXPECT_EQ(imgtest::StoredColour(r, 0, 5), 0xFF0000u);
  // Blackening colour 1 in the original shows that the palette is not shared. Deleting the
  // original afterwards shows the same for the memory behind the copy.
  ImagePalette(Rec(o))[1] = RGBQUAD{0, 0, 0, 0};
  EXPECT_EQ(imgtest::StoredColour(r, 0, 5), 0xFF0000u);
  OogsDeleteObject(o);
  Repaint();
  EXPECT_EQ(imgtest::StoredColour(Rec(copy), 0, 5), 0xFF0000u);
}

TEST_F(ImageObject, EmbeddedPictureSavesItsPaletteAndRowsAndLoadsBack) {
  // A 5 x 3 4-bit clipboard DIB.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 40 + 64 + 12);
  auto* p = static_cast<uint8_t*>(GlobalLock(g));
  BITMAPINFOHEADER h = ImageInfoHeader(5, 3, 4);
  std::memcpy(p, &h, 40);
  for (int k = 0; k < 16; ++k) p[40 + 4 * k] = p[41 + 4 * k] = p[42 + 4 * k] = uint8_t(k * 16);
  // The rows are stored bottom first: colours 1 to 5 are the bottom row, 6 to 10 the middle and 11
  // to 15 the top.
  const uint8_t rows[12] = {0x12, 0x34, 0x50, 0, 0x67, 0x89, 0xA0, 0, 0xBC, 0xDE, 0xF0, 0};
  std::memcpy(p + 104, rows, 12);
  GlobalUnlock(g);
  ImageStyle style{};
  style.kind = 3;
  style.handle = int16_t(g);
  RECT place{50, 100, 100, 0};
  OogsObject* o = ImageImport(ctx, &place, &style, nullptr);
  // Freed right after the import, so everything checked from here on depends on the image holding
  // its own pixels.
  GlobalFree(g);
  ASSERT_NE(o, nullptr);
  Rec(o)->contrast = 2;
  const RECT crop{1, 0, 4, 3};
  ImageSetCrop(ImageObjSlot(o), &crop);
  const uint16_t size = OogsSavedSize(o);
  // The 346 bytes that a file image also saves, a 2-byte length, and the 60 bytes it counts: a
  // 12-byte header and 16 colours of 3 bytes.
  EXPECT_EQ(size, 408 + OOGS_RECORD_HEAD);
  std::vector<uint8_t> record(size);
  OogsSaveObject(o, record.data());
  const uint8_t* data = record.data() + OOGS_RECORD_HEAD;
  EXPECT_EQ(data[0], 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data + 3)), "CLIPBOARD");
  EXPECT_EQ(data[346] | (data[347] << 8), 12 + 48);
  uint32_t stride = 0, height = 0;
  ImageObjGetDims(ctx, o, &stride, &height);
  EXPECT_EQ(stride, 4u);
  EXPECT_EQ(height, 3u);
  // The pixel rows are not part of the record. They are fetched separately here and must be
  // written back after the load.
  std::vector<uint8_t> bits(stride * height);
  ASSERT_EQ(ImageObjReadBits(ctx, o, 0, uint32_t(bits.size()), bits.data()), 1);
  // Offset 4 plus 12 bytes ends at 16, but there are only 12 bytes of rows. The request is refused
  // as a whole, not shortened.
  EXPECT_EQ(ImageObjReadBits(ctx, o, 4, 12, bits.data()), 0);  // past the rows

  // The original goes first, so the loaded object can draw only on the record and the saved rows.
  OogsClearContext(ctx);
  OogsObject* back = OogsLoadObject(ctx, record.data(), size, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ImageObjWriteBits(back, 0, uint32_t(bits.size()), bits.data()), 1);
  EXPECT_EQ(ImageObjWriteBits(back, 8, 8, bits.data()), 0);  // a record past the rows is refused
  ImageRecord* r = Rec(back);
  EXPECT_EQ(r->embedded, 1);
  EXPECT_EQ(r->contrast, 2);
  EXPECT_EQ(r->x, 50);
  EXPECT_EQ(r->cropX, 1);
  EXPECT_EQ(r->cropCx, 3);
  EXPECT_EQ(imgtest::StoredIndex(r, 4, 0), 0xFu);  // the top row came last
  EXPECT_EQ(imgtest::StoredIndex(r, 0, 2), 0x1u);
  EXPECT_EQ(ImagePalette(r)[1].rgbRed, ImagePalette(r)[1].rgbGreen);
  // The base palette keeps the colour as it was before any tone: 3 x 16 = 48. The working palette
  // is compared above only for being grey, since contrast may change its values.
  EXPECT_EQ(r->basePalette[3].rgbBlue, 48);

  // Damaged records are refused: cut short, or a header the table cannot hold.
  EXPECT_EQ(OogsLoadObject(ctx, record.data(), uint16_t(size - 10), 0), nullptr);
  std::vector<uint8_t> bad = record;
  // The header starts at 348, after the length, and byte 358 is its bit count; 16 bits per pixel
  // does not match the 4-bit picture.
  bad[OOGS_RECORD_HEAD + 358] = 16;
  EXPECT_EQ(OogsLoadObject(ctx, bad.data(), size, 0), nullptr);
}

TEST_F(ImageObject, FileImageSavesItsPathAndLoadsThePictureAgain) {
  const std::string path = MakeBmp("saved.bmp", 40, 20);
  OogsObject* o = Import(path, RECT{100, 200, 180, 0});
  const double quarter = 90 / 57.29577951289617;
  const POINT centre{140, 180};
  Send(OBJ_ROTATE, o, OogsLong(&centre), OogsLong(&quarter));
  // Painting transposes the pixels before the save, so the record is made from a picture in its
  // turned state.
  Repaint();
  const uint16_t size = OogsSavedSize(o);
  // No palette or pixels are included, which is why the load has to read the file again.
  EXPECT_EQ(size, 346 + OOGS_RECORD_HEAD);
  std::vector<uint8_t> record(size);
  OogsSaveObject(o, record.data());
  // Copied by value because clearing the context frees the record that Rec points to.
  const ImageRecord before = *Rec(o);
  OogsClearContext(ctx);
  OogsObject* back = OogsLoadObject(ctx, record.data(), size, 0);
  ASSERT_NE(back, nullptr);
  ImageRecord* r = Rec(back);
  EXPECT_EQ(r->rotation, before.rotation);
  EXPECT_EQ(r->x, before.x);
  EXPECT_EQ(r->cy, before.cy);
  EXPECT_EQ(r->missing, 0);
  // The picture was damaged, or moved away: the load gives the placeholder with the path kept.
  for (bool damaged : {true, false}) {
    OogsClearContext(ctx);
    // Four bytes carry the BMP signature but no complete header, so the file opens and then fails
    // to read. The second pass removes it altogether.
    if (damaged) imgtest::WriteFile("saved.bmp", {'B', 'M', 0, 0});
    else std::remove((imgtest::TempDir() + "/saved.bmp").c_str());
    OogsObject* gone = OogsLoadObject(ctx, record.data(), size, 0);
    ASSERT_NE(gone, nullptr) << damaged;
    EXPECT_EQ(Rec(gone)->missing, 1);
    EXPECT_STREQ(Rec(gone)->path, path.c_str());
    EXPECT_EQ(Rec(gone)->x, before.x);
    ErrClear();
  }
}

TEST_F(ImageObject, CropDialogTakesTheDraggedFrame) {
  App().instance = GetModuleHandle(nullptr);
  App().resources = LoadLibrary("TAVRES.DLL");
  // By Windows convention, a LoadLibrary result below 32 is an error code and not a handle.
  ASSERT_GE(App().resources, 32);
  SysMetricsInit();
  OogsObject* o = Import(MakeBmp("crop.bmp", 80, 40), RECT{100, 200, 180, 0});
  ImageRecord* r = Rec(o);
  // Looked up by title when a script step runs, because the window does not exist until
  // ImageCropDialog has opened it.
  auto dialog = [] {
    for (const plat::test::WindowInfo& w : plat::test::WindowTree())
      if (w.depth == 0 && w.visible && w.title == "Arrange Crop Bitmap") return w.hwnd;
    return HWND(0);
  };
  // Cancel leaves everything as it was.
  plat::test::SetIdleScript({[&] { PostMessage(dialog(), WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_EQ(ImageCropDialog(o), 0);
  EXPECT_EQ(r->cropCx, 80);
  EXPECT_EQ(r->x, 100);
  // Drag the frame's left edge to the picture's middle and accept.
  plat::test::SetIdleScript({[&] {
                               HWND d = dialog();
                               RECT c;
                               GetClientRect(d, &c);
                               // Works out where the dialog draws the picture, so that the press
                               // lands on the frame's edge. The picture is twice as wide as high
                               // and takes three quarters of the height, or of the width when that
                               // is too narrow. A 400 x 300 client area gives 450 x 225 at first,
                               // which does not fit, then 300 x 150 at (50, 75).
                               const int h = c.bottom - c.top, w = c.right - c.left;
                               int ph = h - h / 4, pw = ph * 2;
                               if (w < pw + pw / 4) {
                                 pw = w - w / 4;
                                 ph = pw / 2;
                               }
                               const int left = (w - pw) / 2, top = (h - ph) / 2;
                               const POINT from = plat::test::ClientPoint(d, left, top + ph / 2);
                               // Half the drawn width corresponds to stored column 40 of 80,
                               // whatever the size of the window.
                               const POINT to = plat::test::ClientPoint(d, left + pw / 2, top + ph / 2);
                               plat::test::MouseMove(from.x, from.y);
                               plat::test::MouseDown(plat::test::Button::Left, from.x, from.y);
                               plat::test::MouseMove(to.x, to.y);
                               plat::test::MouseUp(plat::test::Button::Left, to.x, to.y);
                             },
                             [&] { PostMessage(dialog(), WM_COMMAND, IDOK, 0); }});
  EXPECT_EQ(ImageCropDialog(o), 1);
  // Whole screen pixels do not map exactly to stored ones, hence the tolerance. The height was not
  // dragged and must match exactly.
  EXPECT_NEAR(r->cropX, 40, 2);
  EXPECT_NEAR(r->cropCx, 40, 2);
  EXPECT_LE(r->cropX + r->cropCx, 80);
  EXPECT_EQ(r->cropCy, 40);
  EXPECT_EQ(r->x, 100);  // the placement is back
  EXPECT_TRUE(o->flags & OF_CHANGED);
  // The steps refer to locals of this test, so they are dropped before it returns. The library
  // handle is also reset, as App() is shared with other tests.
  plat::test::SetIdleScript({});
  FreeLibrary(App().resources);
  App().resources = 0;
}

}  // namespace

namespace {

TEST_F(ImageObject, NewPathReadsThePictureAgainKeepingStyleAndShape) {
  OogsObject* o = Import(MakeBmp("first.bmp", 40, 20), RECT{100, 200, 180, 0});
  ImageRecord* r = Rec(o);
  r->brightness = 2;
  r->mirror = 1;
  // A new path gives the object a different image slot, so the old number is kept for comparison
  // and the record is fetched again after the message.
  const int16_t before = ImageObjSlot(o);
  const std::string second = MakeBmp("second.bmp", 60, 30);
  EXPECT_EQ(Send(OBJ_SETATTR, o, IMAGE_ATTR_PATH, OogsLong(second.c_str())), 1);
  r = Rec(o);
  EXPECT_NE(ImageObjSlot(o), before);
  EXPECT_EQ(r->storedWidth, 60u);
  EXPECT_EQ(r->brightness, 2);
  EXPECT_EQ(r->mirror, 1);
  EXPECT_EQ(r->x, 100);
  // The 60 x 30 picture takes over the 80-unit width of the old placement and is not resized to
  // its own pixels.
  EXPECT_EQ(r->cx, 80);
  EXPECT_STREQ(r->path, second.c_str());
  EXPECT_EQ(ObjectCount(), 1);
  // A path that gives no picture leaves the object as it was.
  EXPECT_EQ(Send(OBJ_SETATTR, o, IMAGE_ATTR_PATH, OogsLong("C:\\NOWHERE\\PIC.GIF")), 1);
  EXPECT_STREQ(Rec(o)->path, second.c_str());
  // The getter receives an address without a length, so the buffer must have the full path size.
  char path[IMAGE_PATH_SIZE] = "";
  Send(OBJ_GETATTR, o, IMAGE_ATTR_PATH, OogsLong(path));
  EXPECT_STREQ(path, second.c_str());
}

}  // namespace

// The picture readers on small files built here, one per decoding path: row
// order, header kinds, run-length ends, plane packing, strips in either byte
// order, photometric inversion, the three TIFF codings, refusals, and opening.
#include <sys/stat.h>

#include <cstring>

#include "files/iofile.h"
#include "image_fixture.h"

namespace {

using namespace imgtest;

struct Bytes {
  std::vector<uint8_t> b;
  bool big = false;
  Bytes& u8(int v) {
    b.push_back(uint8_t(v));
    return *this;
  }
  Bytes& u16(uint32_t v) { return big ? u8(v >> 8).u8(v) : u8(v).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return big ? u16(v >> 16).u16(v & 0xFFFF) : u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& raw(std::initializer_list<int> v) {
    for (int x : v) u8(x);
    return *this;
  }
  Bytes& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  // A TIFF directory entry.
  Bytes& entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag).u16(type).u32(count);
    if (type == 3 && count == 1) return u16(value).u16(0);
    return u32(value);
  }
};

class ImageReaders : public ImageTest {
protected:
  int16_t Read(ImageReader reader, const std::string& name, const Bytes& bytes) {
    return reader(DosPath(WriteFile(name, bytes.b)).c_str(), 0);
  }
};

// A 2 x 2 16-bit Targa, raw, with the given descriptor: red, green / blue, white.
Bytes Targa16(int descriptor) {
  Bytes t;
  t.raw({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}).u16(2).u16(2).u8(16).u8(descriptor);
  t.u16(0x7C00).u16(0x03E0).u16(0x001F).u16(0x7FFF);
  return t;
}

TEST_F(ImageReaders, TargaRowOrderFollowsTheDescriptor) {
  struct Case {
    int descriptor;
    uint32_t topLeft;
  } cases[] = {{0x20, 0xE0}, {0x00, 0x03}};  // top-down: red first; bottom-up: blue's row is the top
  for (const Case& c : cases) {
    const int16_t slot = Read(ImageReadTarga, "t16.tga", Targa16(c.descriptor));
    ASSERT_GE(slot, 0);
    ImageRecord* r = ImageGet(slot);
    EXPECT_EQ(StoredIndex(r, 0, 0), c.topLeft) << c.descriptor;
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
    ImageSlotFree(slot);
  }
}

TEST_F(ImageReaders, TargaFormsItCannotShowAreRefused) {
  Bytes noImage;
  noImage.raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).u16(2).u16(2).u8(8).u8(0);
  Bytes bigMap;  // colour-mapped with a map of 300 entries
  bigMap.raw({0, 1, 1, 0, 0}).u16(300).u8(24).raw({0, 0, 0, 0}).u16(2).u16(2).u8(8).u8(0).zeros(900 + 4);
  for (const Bytes* b : {&noImage, &bigMap}) {
    ErrClear();
    EXPECT_EQ(Read(ImageReadTarga, "x.tga", *b), -1);
    EXPECT_EQ(NewestError(), ERR_IMAGE_LAYOUT);
  }
}

// A 4 x 2 8-bit BMP with the given header kind and pixel bytes.
Bytes Bmp8(bool core, uint32_t compression, std::initializer_list<int> pixels) {
  Bytes b;
  const uint32_t header = core ? 12 : 40, entry = core ? 3 : 4;
  const uint32_t bitsAt = 14 + header + 256 * entry;
  b.raw({'B', 'M'}).u32(0).u32(0).u32(bitsAt);
  if (core) b.u32(12).u16(4).u16(2).u16(1).u16(8);
  else b.u32(40).u32(4).u32(2).u16(1).u16(8).u32(compression).u32(0).u32(0).u32(0).u32(0).u32(0);
  for (int i = 0; i < 256; ++i) {
    b.u8(i).u8(255 - i).u8(i / 2);  // blue, green, red
    if (!core) b.u8(0);
  }
  b.raw(pixels);
  return b;
}

TEST_F(ImageReaders, BmpCoreHeaderTakesThreeBytePalette) {
  const int16_t slot = Read(ImageReadBmp, "os2.bmp", Bmp8(true, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_GE(slot, 0);
  ImageRecord* r = ImageGet(slot);
  EXPECT_EQ(ImagePalette(r)[10].rgbBlue, 10);
  EXPECT_EQ(ImagePalette(r)[10].rgbGreen, 245);
  EXPECT_EQ(ImagePalette(r)[10].rgbRed, 5);
  EXPECT_EQ(StoredIndex(r, 0, 1), 1u);  // the first file row is the bottom row
  EXPECT_EQ(StoredIndex(r, 3, 0), 8u);
  ImageSlotFree(slot);
}

TEST_F(ImageReaders, BmpRunLengthEndsInTheMiddleOfARowAndKeepsIt) {
  // Bottom row: a run of three 9s, end of line; top row: 7, 7 then end of bitmap.
  const int16_t slot = Read(ImageReadBmp, "rle8.bmp", Bmp8(false, 1, {3, 9, 0, 0, 2, 7, 0, 1}));
  ASSERT_GE(slot, 0);
  ImageRecord* r = ImageGet(slot);
  EXPECT_EQ(StoredIndex(r, 2, 1), 9u);
  EXPECT_EQ(StoredIndex(r, 3, 1), 0u);
  EXPECT_EQ(StoredIndex(r, 1, 0), 7u);
  EXPECT_EQ(StoredIndex(r, 2, 0), 0u);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
  ImageSlotFree(slot);
}

TEST_F(ImageReaders, BmpRunLengthPastTheRowOrPictureIsCutAndReported) {
  struct Case {
    const char* name;
    std::initializer_list<int> data;
  } cases[] = {
      {"run past the row", {200, 5, 0, 1}},
      {"literal past the row", {0, 6, 1, 2, 3, 4, 5, 6, 0, 1}},
      {"delta past the picture", {0, 2, 0, 200, 3, 1, 0, 1}},
      {"no end mark", {4, 1}},
  };
  for (const Case& c : cases) {
    ErrClear();
    const int16_t slot = Read(ImageReadBmp, "rle.bmp", Bmp8(false, 1, c.data));
    ASSERT_GE(slot, 0) << c.name;
    uint16_t flags = 0;
    DWORD id = 0;
    ErrCount(0, &flags, &id);
    EXPECT_EQ(id, ERR_IMAGE_DAMAGED) << c.name;
    EXPECT_EQ(flags >> 8, ERR_WARNING >> 24) << c.name;
    ImageSlotFree(slot);
  }
}

TEST_F(ImageReaders, RefusedHeadersGiveTheirMessages) {
  Bytes b24;
  b24.raw({'B', 'M'}).u32(0).u32(0).u32(54).u32(40).u32(1).u32(1).u16(1).u16(24).zeros(24).raw({1, 2, 3, 0});
  Bytes b16 = b24;
  b16.b[28] = 16;
  Bytes bitfields = Bmp8(false, 3, {0, 0, 0, 0});
  Bytes shortHead;
  shortHead.raw({'B', 'M', 0, 0});
  struct Case {
    const char* what;
    ImageReader reader;
    const char* name;
    const Bytes* bytes;
    DWORD message;
  } cases[] = {
      {"24-bit BMP", ImageReadBmp, "a.bmp", &b24, ERR_IMAGE_24BIT},
      {"16-bit BMP", ImageReadBmp, "b.bmp", &b16, ERR_IMAGE_LAYOUT},
      {"bit fields", ImageReadBmp, "c.bmp", &bitfields, ERR_IMAGE_LAYOUT},
      {"short file header", ImageReadBmp, "d.bmp", &shortHead, ERR_IMAGE_DAMAGED},
      {"short TIFF header", ImageReadTiff, "e.tif", &shortHead, ERR_IMAGE_DAMAGED},
  };
  for (const Case& c : cases) {
    ErrClear();
    EXPECT_EQ(Read(c.reader, c.name, *c.bytes), -1) << c.what;
    EXPECT_EQ(NewestError(), c.message) << c.what;
  }
}

// A PCX header for 1 bit per plane with the given planes.
Bytes PcxHeader(int planes, int width, int height, int perLine) {
  Bytes p;
  p.raw({10, 5, 1, 1}).u16(0).u16(0).u16(width - 1).u16(height - 1).u16(72).u16(72);
  for (int i = 0; i < 16; ++i) p.u8(i * 16).u8(i * 8).u8(255 - i * 16);
  p.u8(0).u8(planes).u16(perLine).u16(1).zeros(58);
  return p;
}

TEST_F(ImageReaders, PcxPlanesPackIntoFourBitPixels) {
  // 8 x 1, four planes of one byte: pixel 0 only in plane 0, pixel 1 in all planes.
  Bytes p = PcxHeader(4, 8, 1, 1);
  p.raw({0xC1, 0x80 | 0x40, 0x40, 0x40, 0x40});
  const int16_t slot = Read(ImageReadPcx, "planes.pcx", p);
  ASSERT_GE(slot, 0);
  ImageRecord* r = ImageGet(slot);
  EXPECT_EQ(ImageBitCount(r), 4);
  EXPECT_EQ(StoredIndex(r, 0, 0), 1u) << "plane 0 is bit value 1";
  EXPECT_EQ(StoredIndex(r, 1, 0), 15u);
  EXPECT_EQ(StoredIndex(r, 2, 0), 0u);
  EXPECT_EQ(ImagePalette(r)[4].rgbRed, 64);  // the header's triples
  ImageSlotFree(slot);
}

TEST_F(ImageReaders, PcxLinesTooShortForTheWidthAreRefused) {
  Bytes p = PcxHeader(1, 100, 1, 2);  // 100 pixels cannot live in 2 bytes a line
  p.raw({0xC2, 0xFF});
  EXPECT_EQ(Read(ImageReadPcx, "short.pcx", p), -1);
  EXPECT_EQ(NewestError(), ERR_IMAGE_DAMAGED);
}

// An 8-bit TIFF of 2 x 3 in three strips of one row (LONG offsets), big-endian.
Bytes TiffStrips(bool big) {
  Bytes t;
  t.big = big;
  t.raw(big ? std::initializer_list<int>{'M', 'M'} : std::initializer_list<int>{'I', 'I'}).u16(42).u32(8);
  const uint32_t dirAt = 8, entries = 7, offsetsAt = dirAt + 2 + 12 * entries + 4, dataAt = offsetsAt + 12;
  t.u16(entries);
  t.entry(256, 3, 1, 2).entry(257, 3, 1, 3).entry(258, 3, 1, 8).entry(259, 3, 1, 1).entry(262, 3, 1, 1);
  t.entry(273, 4, 3, offsetsAt).entry(278, 3, 1, 1).u32(0);
  // Strips stored in reverse order, so only the offsets put them right.
  t.u32(dataAt + 4).u32(dataAt + 2).u32(dataAt);
  t.raw({30, 31, 20, 21, 10, 11});
  return t;
}

TEST_F(ImageReaders, TiffStripsAreFoundThroughTheOffsetsInEitherByteOrder) {
  for (bool big : {true, false}) {
    const int16_t slot = Read(ImageReadTiff, "strips.tif", TiffStrips(big));
    ASSERT_GE(slot, 0) << big << " " << NewestError();
    ImageRecord* r = ImageGet(slot);
    EXPECT_EQ(StoredIndex(r, 0, 0), 10u) << big;
    EXPECT_EQ(StoredIndex(r, 1, 1), 21u) << big;
    EXPECT_EQ(StoredIndex(r, 0, 2), 30u) << big;
    EXPECT_EQ(ImagePalette(r)[10].rgbRed, 10);  // grey ramp
    ImageSlotFree(slot);
  }
}

// A one-row TIFF with the given compression, photometric value, bits and strip data.
Bytes TiffRow(uint32_t width, uint16_t bits, uint16_t compression, uint16_t photometric, std::initializer_list<int> data,
              uint16_t sampleFormat = 1) {
  Bytes t;
  t.raw({'I', 'I'}).u16(42).u32(8);
  const uint32_t entries = 8, dataAt = 8 + 2 + 12 * entries + 4;
  t.u16(entries);
  t.entry(256, 3, 1, width).entry(257, 3, 1, 1).entry(258, 3, 1, bits).entry(259, 3, 1, compression);
  t.entry(262, 3, 1, photometric).entry(273, 4, 1, dataAt).entry(278, 3, 1, 1).entry(339, 3, 1, sampleFormat).u32(0);
  t.raw(data);
  return t;
}

TEST_F(ImageReaders, TiffCodingsDecodeTheirRows) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<uint32_t> pixels;
  } cases[] = {
      // Ink (1 bits) of a white-is-zero picture shows black.
      {"bilevel white is zero", TiffRow(8, 1, 1, 0, {0xF0}), {0, 0, 0, 0, 1, 1, 1, 1}},
      {"bilevel black is zero", TiffRow(8, 1, 1, 1, {0xF0}), {1, 1, 1, 1, 0, 0, 0, 0}},
      // PackBits: two literal bytes, then 5 repeated, then the no-op 128.
      {"packbits", TiffRow(7, 8, 32773, 1, {1, 4, 5, 252, 9, 128}), {4, 5, 9, 9, 9, 9, 9}},
      // Modified Huffman: white 2 (0111), black 3 (10), white 3 (1000).
      {"modified huffman", TiffRow(8, 1, 2, 0, {0x7A, 0x00}), {1, 1, 0, 0, 0, 1, 1, 1}},
      // LZW: clear, 'A', 'B', code 258 ("AB"), end: 9-bit codes, top bit first.
      {"lzw", TiffRow(4, 8, 5, 1, {0x80, 0x10, 0x48, 0x50, 0x28, 0x08}), {65, 66, 65, 66}},
  };
  int n = 0;
  for (const Case& c : cases) {
    ErrClear();
    const int16_t slot = Read(ImageReadTiff, "row" + std::to_string(n++) + ".tif", c.file);
    ASSERT_GE(slot, 0) << c.what << " " << NewestError();
    ImageRecord* r = ImageGet(slot);
    for (size_t x = 0; x < c.pixels.size(); ++x) EXPECT_EQ(StoredIndex(r, uint32_t(x), 0), c.pixels[x]) << c.what << " " << x;
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0) << c.what;
    ImageSlotFree(slot);
  }
}

TEST_F(ImageReaders, TiffRefusals) {
  struct Case {
    const char* what;
    Bytes file;
    DWORD message;
  } cases[] = {
      // Clear, then code 300 while 258 is the next free code.
      {"lzw code out of range", TiffRow(4, 8, 5, 1, {0x80, 0x10, 0x65, 0x90, 0x10}), ERR_IMAGE_DAMAGED},
      {"signed samples", TiffRow(4, 8, 1, 1, {1, 2, 3, 4}, 2), ERR_IMAGE_LAYOUT},
      {"unknown coding", TiffRow(4, 8, 7, 1, {1, 2, 3, 4}), ERR_IMAGE_LAYOUT},
      {"huffman on 8 bits", TiffRow(4, 8, 2, 1, {1, 2, 3, 4}), ERR_IMAGE_LAYOUT},
      {"16 bits", TiffRow(4, 16, 1, 1, {1, 2, 3, 4}), ERR_IMAGE_LAYOUT},
      {"24 bits", TiffRow(4, 24, 1, 1, {1, 2, 3, 4}), ERR_IMAGE_24BIT},
  };
  for (const Case& c : cases) {
    ErrClear();
    EXPECT_EQ(Read(ImageReadTiff, "bad.tif", c.file), -1) << c.what;
    EXPECT_EQ(NewestError(), c.message) << c.what;
  }
}

TEST_F(ImageReaders, LzwThatOutgrowsItsTableStaysInside) {
  // Codes 65 over and over without a clear fill the table and go on.
  Bytes data;
  uint64_t acc = 0;
  int have = 0, width = 9, next = 258;
  auto put = [&](uint32_t code) {
    acc = (acc << width) | code;
    have += width;
    while (have >= 8) {
      data.u8(int((acc >> (have - 8)) & 0xFF));
      have -= 8;
    }
  };
  put(256);
  for (int i = 0; i < 5000; ++i) {
    put(65);
    // The decoder adds an entry for every code after the first, widening at 511, 1023 and 2047.
    if (i > 0 && next < 4096 && (++next == 511 || next == 1023 || next == 2047)) ++width;
  }
  put(257);
  if (have > 0) data.u8(int((acc << (8 - have)) & 0xFF));
  Bytes t = TiffRow(5000, 8, 5, 1, {});
  t.b.insert(t.b.end(), data.b.begin(), data.b.end());
  ErrClear();
  const int16_t slot = Read(ImageReadTiff, "grow.tif", t);
  ASSERT_GE(slot, 0) << NewestError();
  EXPECT_EQ(StoredIndex(ImageGet(slot), 4999, 0), 65u);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
  ImageSlotFree(slot);
}

TEST_F(ImageReaders, OpeningFallsBackToTheBareNameThenGivesUp) {
  const std::string file = WriteFile("here.tga", Targa16(0x20).b);
  char old[IO_PATH_SIZE];
  ASSERT_EQ(DosGetCurrentDir(0, old, sizeof old), 0);
  const std::string dir = DosPath(TempDir());
  ASSERT_EQ(IOSetCurDir(dir.c_str()), 0);
  // The stream readers try the name in the current folder.
  Bytes bmp = Bmp8(false, 0, {1, 2, 3, 4, 5, 6, 7, 8});
  WriteFile("moved.bmp", bmp.b);
  const int16_t slot = ImageReadBmp("C:\\no\\such\\folder\\moved.bmp", 0);
  EXPECT_GE(slot, 0);
  ImageSlotFree(slot);
  ErrClear();
  EXPECT_EQ(ImageReadBmp("C:\\no\\such\\folder\\gone.bmp", 0), -2);
  EXPECT_EQ(NewestError(), ERR_DOS_BASE + 1);  // the file layer's "Possible missing file."
  ErrClear();
  EXPECT_EQ(ImageReadTarga("C:\\no\\such\\folder\\here.tga", 0), -2);  // the DOS-level reader does not
  IOSetCurDir((std::string("C:\\") + old).c_str());
}

TEST_F(ImageReaders, DevicesAndPipesAreNotRead) {
  const std::string fifo = TempDir() + "/pipe.bmp";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (ImageReader reader : {ImageReadBmp, ImageReadTarga}) {
    ErrClear();
    EXPECT_EQ(reader(DosPath(fifo).c_str(), 0), -2);
    EXPECT_EQ(NewestError(), ERR_IMAGE_NOT_FILE);
  }
  ::unlink(fifo.c_str());
  ErrClear();
  EXPECT_EQ(ImageReadPcx("C:\\dev\\zero", 0), -2);
}

TEST(ImageReaderChoice, LastFourCharactersPickTheReader) {
  struct Case {
    const char* path;
    ImageReader reader;
  } cases[] = {{"C:\\A\\B.TIF", ImageReadTiff}, {"x.Tga", ImageReadTarga}, {"x.bmp", ImageReadBmp},
               {"x.PCX", ImageReadPcx},         {"x.tiff", nullptr},       {"bmp", nullptr},
               {"", nullptr},                   {"x.gif", nullptr}};
  for (const Case& c : cases) EXPECT_EQ(ImageReaderFor(c.path), c.reader) << c.path;
}

}  // namespace

namespace {

// A 400 x 300 8-bit BMP whose pixel is the column (or the row from the top) over 2.
std::vector<uint8_t> RampBmp(bool byRow) {
  std::vector<uint8_t> f(14 + 40 + 1024 + 400 * 300);
  const uint32_t bitsAt = 14 + 40 + 1024;
  std::memcpy(&f[10], &bitsAt, 4);
  f[0] = 'B';
  f[1] = 'M';
  BITMAPINFOHEADER h = ImageInfoHeader(400, 300, 8);
  std::memcpy(&f[14], &h, 40);
  for (int y = 0; y < 300; ++y)  // bottom row first
    for (int x = 0; x < 400; ++x) f[bitsAt + size_t(y) * 400 + x] = uint8_t((byRow ? 299 - y : x) / 2);
  return f;
}

TEST_F(ImageReaders, ReducedPictureKeepsTheSourcePixelsItStandsFor) {
  for (bool byRow : {false, true}) {
    const int16_t slot = ImageReadBmp(DosPath(WriteFile("ramp.bmp", RampBmp(byRow))).c_str(), 0);
    ASSERT_GE(slot, 0);
    ImageRecord* r = ImageGet(slot);
    ASSERT_LT(r->storedWidth, 400u);  // 120000 bytes of rows do not fit
    for (uint32_t y = 0; y < r->storedHeight; y += 7)
      for (uint32_t x = 0; x < r->storedWidth; x += 5) {
        const uint32_t sx = uint32_t((uint64_t{x} * r->xStep) >> 8);
        // Rows come bottom-up: of the source rows on one stored row, the lowest one was first.
        uint32_t sy = 0;
        for (uint32_t row = 0; row < 300; ++row)
          if ((uint64_t{row} * 1024) / r->yStep == y) sy = row;
        EXPECT_EQ(StoredIndex(r, x, y), (byRow ? sy : sx) / 2) << byRow << " " << x << "," << y;
      }
    ImageSlotFree(slot);
  }
}

}  // namespace

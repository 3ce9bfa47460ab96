// The picture readers on files other programs wrote: every good file gives its
// picture (compared with the decoded PNG beside it by nearest colour) or the
// readers' message for a form they refuse; every damaged or hostile file gives a
// message, a clean refusal or a picture of what could be read, and leaks nothing.
#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "image_fixture.h"

namespace {

using namespace imgtest;
namespace fs = std::filesystem;

struct Png {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
};

bool LoadPng(const std::string& path, Png& out) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  out.width = cairo_image_surface_get_width(s);
  out.height = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.pixels[static_cast<size_t>(y) * out.width + x] = reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
  cairo_surface_destroy(s);
  return true;
}

int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8) d = std::max(d, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
  return d;
}

ImageReader ReaderByExtension(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".tif" || ext == ".tiff") return ImageReadTiff;
  if (ext == ".tga") return ImageReadTarga;
  if (ext == ".bmp") return ImageReadBmp;
  if (ext == ".pcx") return ImageReadPcx;
  return nullptr;
}

std::vector<fs::path> PicturesIn(const std::string& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(DataDir() + "/images/" + folder))
    if (ReaderByExtension(e.path()) != nullptr) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Pictures the readers refuse with the 24-bit message, by file name.
const char* const kTwentyFourBit[] = {"hopper.bmp", "rgb24.bmp", "hopper.tif", "hopper_lzw.tif", "tiff_strip_raw.tif"};

// Pictures of a form no reader decodes (32-bit colour with transparency).
const char* const kOtherForm[] = {"pil136.tiff"};

template <size_t N>
bool Listed(const char* const (&list)[N], const std::string& name) {
  return std::find_if(std::begin(list), std::end(list), [&](const char* n) { return name == n; }) != std::end(list);
}
bool IsTwentyFourBit(const std::string& name) { return Listed(kTwentyFourBit, name); }
bool IsRefused(const std::string& name) { return IsTwentyFourBit(name) || Listed(kOtherForm, name); }

// The PNG beside pal4rle.bmp is not the picture its runs describe (the program
// that made it misread them); the same picture stored without runs is the reference.
std::string ReferencePng(const fs::path& file) {
  if (file.filename() == "pal4rle.bmp") return (file.parent_path() / "pal4.bmp.png").string();
  return file.string() + ".png";
}

class ImageCorpus : public ImageTest {};

// Files other programs wrote, pixel by pixel against the PNG another decoder made:
// a sixteen-colour picture of four bit planes (plane 0 is bit value 1), and a
// one-bit picture whose header palette is zeroed, as many writers leave it, which
// is black and white.
TEST_F(ImageCorpus, PlanarAndOneBitPcxMatchOtherDecoders) {
  for (const char* name : {"planes4_netpbm.pcx", "mono_zeroed_palette.pcx"}) {
    SCOPED_TRACE(name);
    const std::string file = DataDir() + "/images/good/" + name;
    const int16_t slot = ImageReadPcx(DosPath(file).c_str(), 0);
    ASSERT_GE(slot, 0);
    ImageRecord* r = ImageGet(slot);
    Png png;
    ASSERT_TRUE(LoadPng(file + ".png", png));
    ASSERT_EQ(int(r->storedWidth), png.width);
    ASSERT_EQ(int(r->storedHeight), png.height);
    long wrong = 0;
    for (uint32_t y = 0; y < r->storedHeight; ++y)
      for (uint32_t x = 0; x < r->storedWidth; ++x)
        wrong += Distance(StoredColour(r, x, y), png.pixels[size_t(y) * png.width + x]) > 8;
    EXPECT_EQ(wrong, 0) << "of " << png.width * png.height << " pixels";
    ImageSlotFree(slot);
  }
}

TEST_F(ImageCorpus, GoodFilesGiveTheirPictures) {
  const auto files = PicturesIn("good");
  ASSERT_GE(files.size(), 20u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    ErrClear();
    const int16_t slot = ReaderByExtension(file)(DosPath(file.string()).c_str(), 0);
    if (IsTwentyFourBit(file.filename().string())) {
      EXPECT_EQ(slot, -1);
      EXPECT_EQ(NewestError(), ERR_IMAGE_24BIT);
      continue;
    }
    if (Listed(kOtherForm, file.filename().string())) {
      EXPECT_EQ(slot, -1);
      EXPECT_EQ(NewestError(), ERR_IMAGE_LAYOUT);
      continue;
    }
    ASSERT_GE(slot, 0) << "error " << NewestError();
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0) << "error " << NewestError();
    ImageRecord* r = ImageGet(slot);
    Png png;
    ASSERT_TRUE(LoadPng(ReferencePng(file), png));
    const BITMAPINFOHEADER* h = ImageHeader(r);
    ASSERT_EQ(uint32_t(h->biWidth), r->storedWidth);
    // Every stored pixel against the source pixels it stands for: its colour is
    // as near to the PNG's as the picture's palette allows.
    const bool cube = file.extension() == ".tga" && ImagePalette(r)[255].rgbRed == 255 && ImagePalette(r)[1].rgbBlue == 85;
    // A grey ramp of k x 16 sits up to one step from the PNG's k x 17.
    const int slack = cube ? 48 : 17;
    const int colours = 1 << ImageBitCount(r);
    long bad = 0, total = 0;
    for (uint32_t y = 0; y < r->storedHeight; ++y) {
      for (uint32_t x = 0; x < r->storedWidth; ++x) {
        const uint32_t sx = static_cast<uint32_t>((uint64_t{x} * r->xStep) >> 8);
        const uint32_t got = StoredColour(r, x, y);
        int best = 1 << 30;
        for (uint32_t sy = 0; sy < uint32_t(png.height); ++sy) {
          if ((uint64_t{sy} * 1024) / r->yStep != y) continue;
          const uint32_t want = png.pixels[size_t(sy) * png.width + std::min<uint32_t>(sx, png.width - 1)];
          int nearest = 1 << 30;
          for (int i = 0; i < colours; ++i) {
            const RGBQUAD q = ImagePalette(r)[i];
            nearest = std::min(nearest, Distance(want, (uint32_t{q.rgbRed} << 16) | (q.rgbGreen << 8) | q.rgbBlue));
          }
          best = std::min(best, Distance(got, want) - nearest);
        }
        ++total;
        if (best > slack) ++bad;
      }
    }
    EXPECT_LE(bad * 1000, total) << bad << " of " << total << " pixels differ";
    if (r->xStep == 256) EXPECT_EQ(int(r->storedWidth), png.width);
    if (r->yStep == 1024) EXPECT_EQ(int(r->storedHeight), png.height);
    ImageSlotFree(slot);
  }
}

TEST_F(ImageCorpus, BadFilesAreReportedAndLeakNothing) {
  const auto files = PicturesIn("bad");
  ASSERT_GE(files.size(), 15u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    ErrClear();
    const int16_t slot = ReaderByExtension(file)(DosPath(file.string()).c_str(), 0);
    // Refused or cut short, the reader says so.
    EXPECT_GE(ErrCount(0, nullptr, nullptr), 1) << "slot " << slot;
    if (slot >= 0) {
      ImageRecord* r = ImageGet(slot);
      ASSERT_NE(r, nullptr);
      EXPECT_LE(r->bitsSize + 40 + ImagePaletteSize(ImageBitCount(r)), IMAGE_MAX_BITS);
      ImageSlotFree(slot);
    }
    EXPECT_EQ(LiveImageHeaps(), heaps);
  }
}

// The print path reads the same files with their rows going to a spool file.
TEST_F(ImageCorpus, SpooledReadsKeepFullSizeAndRemoveTheSpool) {
  for (const fs::path& file : PicturesIn("good")) {
    if (IsRefused(file.filename().string())) continue;
    SCOPED_TRACE(file.filename().string());
    ErrClear();
    const int16_t slot = ReaderByExtension(file)(DosPath(file.string()).c_str(), 1);
    ASSERT_GE(slot, 0);
    ImageRecord* r = ImageGet(slot);
    EXPECT_EQ(r->spooled, 1);
    EXPECT_EQ(r->xStep, 256u);
    EXPECT_GE(r->spoolHandle, 0);
    const std::string spool = r->spoolPath;
    ImageSlotFree(slot);
    OFSTRUCT of{};
    EXPECT_EQ(OpenFile(spool.c_str(), &of, OF_EXIST), HFILE_ERROR) << spool;
  }
}

}  // namespace

// The Targa reader. Every picture becomes an 8-bit image: true-colour pixels
// (15, 16, 24 or 32 bits) index the 3-3-2 colour cube, grey pixels a grey ramp,
// colour-mapped pixels their own map. Raw and run-length data are read.
#include <algorithm>
#include <cstring>

#include "graphics/image_input.h"

namespace {

enum TgaKind { kMapped = 1, kTrue = 2, kGrey = 3 };

// The cube index of a 5-5-5 pixel: top three bits of red and green, top two of blue.
inline uint8_t CubeOf555(uint32_t w) {
  return static_cast<uint8_t>(((w >> 7) & 0xE0) | ((w >> 5) & 0x1C) | ((w >> 3) & 3));
}
inline uint8_t CubeOfRgb(int red, int green, int blue) {
  return static_cast<uint8_t>((red & 0xE0) | ((green >> 3) & 0x1C) | (blue >> 6));
}

// Colour of a map entry or pixel of `bytes` bytes (little-endian, blue first).
RGBQUAD ColourOf(const uint8_t* p, int bytes) {
  if (bytes >= 3) return RGBQUAD{p[0], p[1], p[2], 0};
  const uint32_t w = ImgU16(p);
  auto five = [](uint32_t v) { return static_cast<BYTE>((v & 31) * 255 / 31); };
  return RGBQUAD{five(w), five(w >> 5), five(w >> 10), 0};
}

}  // namespace

int16_t ImageReadTarga(const char* path, int16_t spool) {
  ImageInput in;
  if (in.OpenDos(path) != 0) return -2;
  uint8_t head[18];
  if (!in.ReadAll(head, 18)) return ImageRefuse(-1, ERR_IMAGE_DAMAGED, path);
  const int idLength = head[0];
  const int mapType = head[1];
  const int type = head[2];
  const uint32_t mapFirst = ImgU16(head + 3);
  const uint32_t mapLength = ImgU16(head + 5);
  const int mapDepth = head[7];
  const int32_t width = ImgU16(head + 12);
  const int32_t height = ImgU16(head + 14);
  const int depth = head[16];
  const int descriptor = head[17];
  const int kind = type & 7;
  const bool rle = (type & 8) != 0;
  const int pixelBytes = (depth + 1) / 8;
  const int mapBytes = (mapDepth + 1) / 8;

  bool known = (type & ~0x0B) == 0 && kind >= kMapped && kind <= kGrey;
  if (kind == kMapped) known = known && mapType == 1 && depth == 8 && mapLength > 0 && mapFirst + mapLength <= 256 &&
                               (mapDepth == 15 || mapDepth == 16 || mapDepth == 24 || mapDepth == 32);
  if (kind == kTrue) known = known && (depth == 15 || depth == 16 || depth == 24 || depth == 32);
  if (kind == kGrey) known = known && depth == 8;
  if (!known) return ImageRefuse(-1, ERR_IMAGE_LAYOUT, path);
  if (width <= 0 || height <= 0) return ImageRefuse(-1, ERR_IMAGE_DAMAGED, path);

  BITMAPINFOHEADER info = ImageInfoHeader(width, height, 8);
  const int16_t slot = ImageNew(&info, spool);
  if (slot < 0) return -1;
  ImageRecord* r = ImageGet(slot);
  RGBQUAD* pal = ImagePalette(r);

  // The ID field and any colour map come before the pixels.
  uint32_t at = 18 + static_cast<uint32_t>(idLength);
  if (mapType == 1) {
    in.Seek(at);
    for (uint32_t i = 0; i < mapLength; ++i) {
      uint8_t e[4] = {};
      if (kind == kMapped && in.ReadAll(e, static_cast<uint32_t>(mapBytes))) pal[mapFirst + i] = ColourOf(e, mapBytes);
    }
    at += mapLength * static_cast<uint32_t>(mapBytes);
  }
  if (kind == kTrue) ImageDefaultPalette(slot, "targa");
  if (kind == kGrey)
    for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};

  const uint32_t stride = ImageRowStride(static_cast<uint32_t>(width), 8);
  ImageScratch row(slot, stride);
  if (!row) return ImageRefuse(slot, 0, path);
  const uint32_t offset = 40 + ImagePaletteSize(8);
  const bool topDown = (descriptor & 0x20) != 0;
  const bool rightToLeft = (descriptor & 0x10) != 0;

  // One pixel as its palette index.
  auto indexOf = [&](const uint8_t* p) -> uint8_t {
    switch (kind) {
      case kMapped:  // the map was placed at its first index, so a pixel is its own index
      case kGrey:
        return p[0];
      default:
        if (pixelBytes == 2) return CubeOf555(ImgU16(p));
        return CubeOfRgb(p[2], p[1], p[0]);
    }
  };

  // Pixels are taken byte by byte from the reader's buffer (no call per pixel).
  auto readPixel = [&](uint8_t* dest) {
    for (int i = 0; i < pixelBytes; ++i) {
      const int b = in.Byte();
      if (b < 0) return false;
      dest[i] = static_cast<uint8_t>(b);
    }
    return true;
  };

  in.Seek(at);
  bool complete = true;
  int runLeft = 0;    // pixels left in the current run-length packet
  bool repeat = false;
  uint8_t pixel[4] = {};
  for (int32_t n = 0; n < height && complete; ++n) {
    uint8_t* out = row.get();
    std::memset(out, 0, stride);
    for (int32_t x = 0; x < width; ++x) {
      if (rle && runLeft == 0) {
        const int h = in.Byte();
        if (h < 0) {
          complete = false;
          break;
        }
        runLeft = (h & 0x7F) + 1;
        repeat = (h & 0x80) != 0;
        if (repeat && !readPixel(pixel)) {
          complete = false;
          break;
        }
      }
      if (!rle || !repeat) {
        if (!readPixel(pixel)) {
          complete = false;
          break;
        }
      }
      if (rle) --runLeft;
      out[rightToLeft ? width - 1 - x : x] = indexOf(pixel);
    }
    ImagePutRow(slot, out, static_cast<uint32_t>(topDown ? n : height - 1 - n), offset);
  }
  in.Close();
  if (!complete) ImageWarnDamaged(path);
  if (ImageFinish(slot) != 0) return ImageRefuse(slot, 0, path);
  return slot;
}

// The PCX reader: run-length scanlines of one to four planes, 1, 4 or 8 bits.
#include <algorithm>
#include <cstring>

#include "graphics/image_input.h"

// Returns the slot, -2 when the file cannot be opened or is shorter than its 128-byte header, or
// -1 when the picture is refused. The header is checked before a slot is made; later failures must
// pass the slot to ImageRefuse so that it is freed.
int16_t ImageReadPcx(const char* path, int16_t spool) {
  ImageInput in;
  if (int e = in.OpenStream(path)) return static_cast<int16_t>(e);
  uint8_t head[128];
  if (!in.ReadAll(head, 128)) {
    ImageRefuse(-1, ERR_IMAGE_DAMAGED, path);
    return -2;
  }
  const int version = head[1];
  const int bpp = head[3];
  const int32_t xmin = static_cast<int16_t>(ImgU16(head + 4));
  const int32_t ymin = static_cast<int16_t>(ImgU16(head + 6));
  const int32_t xmax = static_cast<int16_t>(ImgU16(head + 8));
  const int32_t ymax = static_cast<int16_t>(ImgU16(head + 10));
  const int planes = head[65];
  const uint32_t perLine = ImgU16(head + 66);
  const int paletteInfo = ImgU16(head + 68);
  // Both corners belong to the picture, so 0 to 639 gives 640. The 32-bit arithmetic keeps the
  // difference of two 16-bit values from overflowing.
  const int32_t width = xmax - xmin + 1;
  const int32_t height = ymax - ymin + 1;
  // Three one-bit planes are stored as 4 bits per pixel; the top bit stays 0, so their indexes run
  // from 0 to 7.
  const int bits = planes == 3 ? 4 * bpp : bpp * planes;
  if (bits == 24) return ImageRefuse(-1, ERR_IMAGE_24BIT, path);
  // Bit planes are packed into nibbles only from one-bit planes.
  const bool packed = bits == 4 && planes > 1;
  // After this test a packed picture has three or four one-bit planes, so planes 0 to 2 can be
  // read below without a check. Two planes of two bits also make 4 but are refused.
  if ((bits != 1 && bits != 4 && bits != 8) || (packed && bpp != 1)) return ImageRefuse(-1, ERR_IMAGE_LAYOUT, path);
  if (width <= 0 || height <= 0 || perLine == 0) return ImageRefuse(-1, ERR_IMAGE_DAMAGED, path);
  // Each plane's line must hold the width.
  if (uint64_t{perLine} * 8 < uint64_t(width) * (packed ? 1 : bpp * planes)) return ImageRefuse(-1, ERR_IMAGE_DAMAGED, path);
  BITMAPINFOHEADER info = ImageInfoHeader(width, height, static_cast<uint16_t>(bits));
  if (!ImageHeaderValid(info)) return ImageRefuse(-1, ERR_IMAGE_LAYOUT, path);
  // A scanline holds its planes one after another: four planes of 80 bytes make 320.
  const uint32_t lineBytes = perLine * static_cast<uint32_t>(planes);
  const int16_t slot = ImageNew(&info, spool);
  if (slot < 0) return -1;
  const uint32_t stride = ImageRowStride(static_cast<uint32_t>(width), static_cast<uint16_t>(bits));
  ImageScratch line(slot, std::max(lineBytes, stride));
  // Each plane byte becomes four bytes of nibbles, so 80 bytes need 320. Unpacked pictures never
  // use this block and ask for 4 bytes just to pass the test below.
  ImageScratch pack(slot, packed ? std::max(perLine * 4, stride) : 4);
  if (!line || !pack) return ImageRefuse(slot, 0, path);

  const uint32_t offset = 40 + ImagePaletteSize(static_cast<uint16_t>(bits));
  in.Seek(128);
  bool complete = true;
  uint8_t* scan = line.get();
  for (int32_t row = 0; row < height && complete; ++row) {
    uint32_t at = 0;
    while (at < lineBytes) {
      int b = in.Byte();
      if (b < 0) {
        complete = false;
        break;
      }
      int count = 1;
      // Two set top bits mark a run: the low six bits are the count and the next byte is the
      // value, so C5 07 gives five bytes of 7. A count of 0 uses up both bytes and writes nothing.
      if ((b & 0xC0) == 0xC0) {
        count = b & 0x3F;
        b = in.Byte();
        if (b < 0) {
          complete = false;
          break;
        }
      }
      // A run past the end of the scanline loses its excess.
      for (; count > 0 && at < lineBytes; --count) scan[at++] = static_cast<uint8_t>(b);
    }
    // A row cut short is still stored if it got at least one byte. After the first row, its
    // missing end keeps the bytes of the row before, because scan is not cleared.
    if (!complete && at == 0) break;
    if (packed) {
      // Plane 0 must come first: it clears the nibbles, and the other planes add to them.
      RasterPackPlane0(scan, pack.get(), perLine);
      RasterPackPlane1(scan + perLine, pack.get(), perLine);
      RasterPackPlane2(scan + 2 * perLine, pack.get(), perLine);
      if (planes == 4) RasterPackPlane3(scan + 3 * perLine, pack.get(), perLine);
      ImagePutRow(slot, pack.get(), static_cast<uint32_t>(row), offset);
    } else {
      ImagePutRow(slot, scan, static_cast<uint32_t>(row), offset);
    }
  }

  ImageRecord* r = ImageGet(slot);
  RGBQUAD* pal = ImagePalette(r);
  // The order of these cases matters: a paletteInfo of 2 wins over depth and version.
  if (paletteInfo == 2) {
    ImageDefaultPalette(slot, "tiff");
  } else if (bits == 1) {
    // A one-bit picture is black and white; writers leave its header palette zeroed.
    ImageDefaultPalette(slot, "pcx");
  } else if (version != 2 && version != 5) {
    ImageDefaultPalette(slot, "pcx");
  } else if (bits <= 4) {
    // The header stores red, green, blue from byte 16, while RGBQUAD starts with blue, hence the
    // reversed offsets.
    for (int i = 0; i < (1 << bits); ++i) pal[i] = RGBQUAD{head[16 + 3 * i + 2], head[16 + 3 * i + 1], head[16 + 3 * i], 0};
  } else if (in.Size() >= 128 + 768) {
    uint8_t tail[768];
    // The 256 three-byte entries are the last 768 bytes of the file; the size test keeps them
    // clear of the header.
    in.Seek(in.Size() - 768);
    in.ReadAll(tail, 768);
    for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{tail[3 * i + 2], tail[3 * i + 1], tail[3 * i], 0};
  } else {
    ImageDefaultPalette(slot, "tiff");
  }
  // A cut-off picture is kept with the rows it has, and the user only gets a warning.
  if (!complete) ImageWarnDamaged(path);
  if (ImageFinish(slot) != 0) return ImageRefuse(slot, 0, path);
  return slot;
}

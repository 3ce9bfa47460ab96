// LoadBitmap: a DIB resource made into a bitmap for the screen.
#include <cstring>
#include <vector>

#include "resource/directory.h"
#include "resource/format.h"
#include "win/gdi.h"
#include "win/resource.h"

namespace {

// The size of the whole DIB (header, colour table, rows) when the resource holds
// one that is complete and uncompressed; 0 otherwise.
size_t CheckedDibSize(const uint8_t* data, size_t size) {
  if (size < plat::res::kBitmapInfoHeaderSize)
    return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  if (h.biSize < plat::res::kBitmapInfoHeaderSize || h.biSize > size)
    return 0;
  if (h.biWidth < 1 || h.biWidth > 32767 || h.biHeight == 0 || h.biHeight < -32767 || h.biHeight > 32767)
    return 0;
  if (h.biPlanes != 1 || h.biCompression != 0)
    return 0;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24)
    return 0;
  size_t maxColours = h.biBitCount == 24 ? 0 : (size_t{1} << h.biBitCount);
  size_t colours = h.biClrUsed ? h.biClrUsed : maxColours;
  if (colours > maxColours && h.biBitCount != 24)
    return 0;
  if (colours > 256)
    return 0;
  size_t rows = static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  size_t stride = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  size_t need = h.biSize + colours * 4 + stride * rows;
  return need <= size ? need : 0;
}

// The combo-box arrow: a black triangle over a bar on light grey, one letter
// per pixel ('0' black, '7' light grey), top row first.
constexpr const char* kComboArrow[16] = {
    "7777777777777777", "7777777777777777", "7777777777777777", "7777777777777777",
    "7777777777777777", "7770000000000777", "7777000000007777", "7777700000077777",
    "7777770000777777", "7777777007777777", "7777777777777777", "7777000000007777",
    "7777000000007777", "7777777777777777", "7777777777777777", "7777777777777777",
};

// The DIB of a system bitmap: header, two colours, 1 bit per pixel, bottom-up.
std::vector<uint8_t> ComboArrowDib() {
  std::vector<uint8_t> dib(plat::res::kBitmapInfoHeaderSize + 8 + 16 * 4, 0);
  BITMAPINFOHEADER h{};
  h.biSize = plat::res::kBitmapInfoHeaderSize;
  h.biWidth = 16;
  h.biHeight = 16;
  h.biPlanes = 1;
  h.biBitCount = 1;
  h.biClrUsed = 2;
  std::memcpy(dib.data(), &h, sizeof h);
  uint8_t* colours = dib.data() + plat::res::kBitmapInfoHeaderSize;
  colours[4] = colours[5] = colours[6] = 192;  // index 1 light grey; index 0 stays black
  uint8_t* rows = colours + 8;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (kComboArrow[y][x] != '0')
        rows[(15 - y) * 4 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return dib;
}

}  // namespace

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
  const uint8_t* data;
  size_t size;
  std::vector<uint8_t> system;
  if (!instance) {
    if (!IS_INTRESOURCE(name) || reinterpret_cast<uintptr_t>(name) != OBM_COMBO)
      return 0;
    system = ComboArrowDib();
    data = system.data();
    size = system.size();
  } else if (!plat::res::FindBytes(instance, RT_BITMAP, name, data, size)) {
    return 0;
  }
  size_t dibSize = CheckedDibSize(data, size);
  if (!dibSize)
    return 0;
  // An aligned copy: the header is read as a record.
  std::vector<uint32_t> copy((dibSize + 3) / 4);
  std::memcpy(copy.data(), data, dibSize);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(copy.data());
  const BITMAPINFOHEADER& h = info->bmiHeader;
  size_t colours = h.biClrUsed ? h.biClrUsed : (h.biBitCount == 24 ? 0 : (size_t{1} << h.biBitCount));
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(copy.data()) + h.biSize + colours * 4;
  HDC screen = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  if (!screen)
    return 0;
  HBITMAP bitmap = CreateDIBitmap(screen, &h, CBM_INIT, bits, info, DIB_RGB_COLORS);
  DeleteDC(screen);
  return bitmap;
}

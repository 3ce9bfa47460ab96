// Decodes any bytes as a packed DIB (header, colour table, bits, RLE or not), with
// both colour-table kinds, and as a pattern brush and a device bitmap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/gdi_internal.h"
#include "win/gdi.h"

using namespace plat::gdi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  for (UINT usage : {DIB_RGB_COLORS, DIB_PAL_COLORS}) {
    DibInfo info;
    std::vector<uint32_t> px;
    std::vector<int16_t> idx;
    DecodePackedDib(data, size, usage, nullptr, info, px, &idx);
  }
  DibInfo info;
  if (!ParseDibHeader(data, size, DIB_RGB_COLORS, nullptr, info))
    return 0;
  if (info.headerBytes + info.imageSize > size)
    return 0;
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(data);
  const uint8_t* bits = data + info.headerBytes;
  if (HBRUSH b = CreateDIBPatternBrushPt(data, DIB_RGB_COLORS))
    DeleteObject(b);
  if (HBITMAP bm = CreateDIBitmap(screen, &bmi->bmiHeader, CBM_INIT, bits, bmi, DIB_RGB_COLORS))
    DeleteObject(bm);
  return 0;
}

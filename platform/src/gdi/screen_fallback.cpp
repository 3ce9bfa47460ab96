// A stand-in screen raster for builds of the layer without its display part: the
// display part's own definitions replace these (they are weak).
#include <vector>

#include "display/screen.h"

namespace plat::display {

__attribute__((weak)) Raster& ScreenRaster() {
  static std::vector<uint32_t> pixels(1024 * 768, 0xFFFFFF);
  static Raster r{pixels.data(), 1024, 768, 1024 * 4};
  return r;
}

__attribute__((weak)) void ScreenChanged(const RECT&) {}

}  // namespace plat::display

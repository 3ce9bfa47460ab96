// A 32-bit raster: the screen, or the pixels of a bitmap. Pixels are 0x00RRGGBB.
#pragma once

#include <cstdint>

namespace plat {

struct Raster {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
};

}  // namespace plat

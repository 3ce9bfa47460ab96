// The harness shared by the picture file fuzz targets: each input is read as a
// picture file for display and for printing, and the image freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/err.h"
#include "fuzz/input_file.h"
#include "graphics/image.h"

namespace image_fuzz {

using Reader = int16_t (*)(const char* path, int16_t spool);

// `ext` holds the dot, as ".bmp".
inline int Initialize(const char* ext) { return fuzz_input::Initialize("image_fuzz", ext); }

inline int TestOneInput(Reader read, const uint8_t* data, size_t size) {
  const std::string dos = fuzz_input::Write(data, size);
  if (dos.empty()) return 0;
  for (int16_t spool : {0, 1}) {
    const int16_t slot = read(dos.c_str(), spool);
    if (slot >= 0) ImageSlotFree(slot);
    ErrClear();
  }
  return 0;
}

}  // namespace image_fuzz

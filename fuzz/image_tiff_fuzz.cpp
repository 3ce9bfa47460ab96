// Reads any bytes as a .tif picture file, for display and for printing, and frees the image.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/err.h"
#include "app/mm.h"
#include "graphics/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = [] {
    if (!MMIsInitialised()) MMInit("/tmp");
    return "/tmp/image_fuzz_" + std::to_string(getpid()) + ".tif";
  }();
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string dos = "C:" + file;
  for (char& c : dos)
    if (c == '/') c = '\\';
  for (int16_t spool : {0, 1}) {
    const int16_t slot = ImageReadTiff(dos.c_str(), spool);
    if (slot >= 0) ImageSlotFree(slot);
    ErrClear();
  }
  return 0;
}

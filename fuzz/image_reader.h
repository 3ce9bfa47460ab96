// The harness shared by the picture file fuzz targets: each input is written to a
// temporary file with the reader's extension, read for display and for printing
// through its DOS form of the path, and the image freed.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/err.h"
#include "app/mm.h"
#include "graphics/image.h"

namespace image_fuzz {

using Reader = int16_t (*)(const char* path, int16_t spool);

inline std::string g_file;  // the input as a picture file
// Set when the program ends, before the platform layer's own state goes: an input
// run after that (as the final leak check may do) returns at once.
inline bool g_exiting = false;

// `ext` holds the dot, as ".bmp".
inline int Initialize(const char* ext) {
  MMInit("/tmp");
  g_file = "/tmp/image_fuzz_" + std::to_string(getpid()) + ext;
  std::atexit([] {
    g_exiting = true;
    std::remove(g_file.c_str());
  });
  return 0;
}

inline int TestOneInput(Reader read, const uint8_t* data, size_t size) {
  if (g_exiting) return 0;
  FILE* f = std::fopen(g_file.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string dos = "C:" + g_file;
  for (char& c : dos)
    if (c == '/') c = '\\';
  for (int16_t spool : {0, 1}) {
    const int16_t slot = read(dos.c_str(), spool);
    if (slot >= 0) ImageSlotFree(slot);
    ErrClear();
  }
  return 0;
}

}  // namespace image_fuzz

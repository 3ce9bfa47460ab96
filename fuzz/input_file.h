// For fuzz targets whose reader opens a file by name: each input is written to one
// temporary file, named for the target and given the reader's extension, and the
// reader is handed the DOS form of its path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/mm.h"

namespace fuzz_input {

inline std::string g_file;  // the input as a file
// Set when the program ends, before the platform layer's own state goes: an input
// run after that (as the final leak check may do) returns at once.
inline bool g_exiting = false;

// `stem` names the file, `ext` holds the dot, as ".bmp".
inline int Initialize(const char* stem, const char* ext) {
  MMInit("/tmp");
  g_file = "/tmp/" + std::string(stem) + "_" + std::to_string(getpid()) + ext;
  std::atexit([] {
    g_exiting = true;
    std::remove(g_file.c_str());
  });
  return 0;
}

// Writes the input to the file; the file's DOS path, or "" when the program is
// ending or the file cannot be written.
inline std::string Write(const uint8_t* data, size_t size) {
  if (g_exiting) return {};
  FILE* f = std::fopen(g_file.c_str(), "wb");
  if (f == nullptr) return {};
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string dos = "C:" + g_file;
  for (char& c : dos)
    if (c == '/') c = '\\';
  return dos;
}

}  // namespace fuzz_input

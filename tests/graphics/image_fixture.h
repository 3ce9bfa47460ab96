// Shared set-up of the image tests: the memory manager (started once, since the
// image table lives for the whole run), DOS paths to test files, and a count of
// the image heaps still alive.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/gfxstart.h"
#include "app/err.h"
#include "app/mm.h"
#include "graphics/image.h"

namespace imgtest {

inline void StartMemory() {
  GfxStartup();
  if (!MMIsInitialised()) ASSERT_EQ(MMInit("/tmp"), 0);
}

inline int LiveImageHeaps() {
  int n = 0;
  char name[MM_NAME_SIZE];
  for (MMHeapHandle h = MMHeapNext(nullptr, name); h != nullptr; h = MMHeapNext(h, name))
    if (std::string(name) == "IMAGE_HEAP") ++n;
  return n;
}

// The DOS form of a Linux path (drive C: is the root).
inline std::string DosPath(const std::string& linux) {
  std::string p = "C:" + linux;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

inline std::string DataDir() {
  const char* d = std::getenv("TAV_TEST_DATA");
  return d != nullptr ? d : "tests/graphics/data";
}

// A scratch folder for files the tests write.
inline std::string TempDir() {
  const char* home = std::getenv("HOME");
  std::string dir = std::string(home != nullptr ? home : "/tmp") + "/imagetest";
  std::string cmd = "mkdir -p '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) return "/tmp";
  return dir;
}

inline std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The newest pending error's message number, 0 when none.
inline DWORD NewestError() {
  DWORD id = 0;
  const int n = ErrCount(0, nullptr, nullptr);
  if (n > 0) ErrCount(n - 1, nullptr, &id);
  return id;
}

// Colour of a stored pixel (x from the left, y from the top) as 0xRRGGBB.
inline uint32_t StoredColour(ImageRecord* r, uint32_t x, uint32_t y) {
  const uint16_t bits = ImageBitCount(r);
  const uint8_t* row = ImageBits(r) + (r->storedHeight - 1 - y) * r->stride;
  uint32_t index = 0;
  switch (bits) {
    case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
    case 4: index = (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4; break;
    case 8: index = row[x]; break;
    default: return (uint32_t{row[3 * x + 2]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
  }
  const RGBQUAD q = ImagePalette(r)[index];
  return (uint32_t{q.rgbRed} << 16) | (uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
}

inline uint32_t StoredIndex(ImageRecord* r, uint32_t x, uint32_t y) {
  const uint16_t bits = ImageBitCount(r);
  const uint8_t* row = ImageBits(r) + (r->storedHeight - 1 - y) * r->stride;
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
    default: return row[x];
  }
}

class ImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartMemory();
    ErrClear();
    heaps = LiveImageHeaps();
  }
  void TearDown() override {
    ErrClear();
    EXPECT_EQ(LiveImageHeaps(), heaps) << "an image heap outlived its test";
  }
  int heaps = 0;
};

}  // namespace imgtest

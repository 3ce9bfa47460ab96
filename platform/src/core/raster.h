// A 32-bit raster: the screen, or the pixels of a bitmap. Pixels are 0x00RRGGBB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace plat {

struct Raster {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
};

// Pixel memory starts on a 64-byte line. Row copies between two rasters of the
// same width then see source and destination at the same offset within a cache
// line; with the heap's usual 16-byte alignment the offset between two bitmaps
// depends on where the allocator put them, and string-move copies of misaligned
// pairs run several times slower than aligned ones.
template <class T>
struct LineAlignedAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  LineAlignedAllocator() = default;
  template <class U>
  LineAlignedAllocator(const LineAlignedAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlign); }
  template <class U>
  bool operator==(const LineAlignedAllocator<U>&) const { return true; }
};

using PixelVector = std::vector<uint32_t, LineAlignedAllocator<uint32_t>>;

}  // namespace plat

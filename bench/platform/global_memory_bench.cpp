// Cost of the commonest global memory round trip: allocate, lock, unlock, free a block,
// alone and among 100,000 live blocks of mixed sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "win/kernel.h"

namespace {

// GHND asks for zeroed bytes, so clearing the block is part of the cost; the
// x_memset counter compares with a memset of the same size in the same run.
void BM_GlobalAllocLockFree(benchmark::State& state) {
  const auto size = static_cast<DWORD>(state.range(0));
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    HGLOBAL h = GlobalAlloc(GHND, size);
    void* p = GlobalLock(h);
    benchmark::DoNotOptimize(p);
    GlobalUnlock(h);
    GlobalFree(h);
  }
  double trip = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / state.iterations();
  std::vector<char> bytes(size);
  constexpr int kClears = 20000;
  auto m0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kClears; ++i) {
    std::memset(bytes.data(), 0, size);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  double clear = std::chrono::duration<double>(std::chrono::steady_clock::now() - m0).count() / kClears;
  state.counters["memset_ns"] = clear * 1e9;
  state.counters["x_memset"] = trip / clear;
}
BENCHMARK(BM_GlobalAllocLockFree)->Arg(16)->Arg(256)->Arg(4096)->Arg(16384)->Arg(65536)->Arg(200000);

// Sizes the way the heaps ask for them: mostly small records, some pages, a few segments.
DWORD MixedSize(std::mt19937& rng) {
  unsigned r = rng() % 100;
  if (r < 70)
    return 8 + rng() % 256;
  if (r < 95)
    return 256 + rng() % 4096;
  return 4096 + rng() % 61440;
}

// 100,000 live blocks: a handle table holds at most 65,279 blocks, so half are
// global and half local. Each live block is written once, as a user would. Then
// the round trip runs with mixed sizes among them.
void BM_RoundTripAmong100000Live(benchmark::State& state) {
  std::mt19937 rng(7);
  std::vector<HGLOBAL> globals;
  std::vector<HLOCAL> locals;
  for (int i = 0; i < 50000; ++i) {
    HGLOBAL g = GlobalAlloc(GHND, MixedSize(rng));
    HLOCAL l = LocalAlloc(LHND, MixedSize(rng));
    if (!g || !l)
      state.SkipWithError("could not allocate the live blocks");
    static_cast<char*>(GlobalLock(g))[0] = 1;
    GlobalUnlock(g);
    static_cast<char*>(LocalLock(l))[0] = 1;
    LocalUnlock(l);
    globals.push_back(g);
    locals.push_back(l);
  }
  std::vector<DWORD> sizes(4096);
  for (DWORD& s : sizes)
    s = MixedSize(rng);
  size_t i = 0;
  for (auto _ : state) {
    HGLOBAL h = GlobalAlloc(GHND, sizes[i++ & 4095]);
    void* p = GlobalLock(h);
    benchmark::DoNotOptimize(p);
    GlobalUnlock(h);
    GlobalFree(h);
  }
  for (HGLOBAL g : globals)
    GlobalFree(g);
  for (HLOCAL l : locals)
    LocalFree(l);
}
BENCHMARK(BM_RoundTripAmong100000Live);

// Growing a locked segment in place, the way the heap manager does.
void BM_GlobalReAllocInPlace(benchmark::State& state) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1024);
  GlobalLock(h);
  DWORD size = 1024;
  for (auto _ : state) {
    size = size >= 65000 ? 1024 : size + 512;
    benchmark::DoNotOptimize(GlobalReAlloc(h, size, 0));
  }
  GlobalUnlock(h);
  GlobalFree(h);
}
BENCHMARK(BM_GlobalReAllocInPlace);

}  // namespace

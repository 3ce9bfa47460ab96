// Cost of the commonest global memory round trip: allocate, lock, unlock, free a small block.
#include <benchmark/benchmark.h>

#include "win/kernel.h"

namespace {

void BM_GlobalAllocLockFree(benchmark::State& state) {
  const auto size = static_cast<DWORD>(state.range(0));
  for (auto _ : state) {
    HGLOBAL h = GlobalAlloc(GHND, size);
    void* p = GlobalLock(h);
    benchmark::DoNotOptimize(p);
    GlobalUnlock(h);
    GlobalFree(h);
  }
}
BENCHMARK(BM_GlobalAllocLockFree)->Arg(16)->Arg(256)->Arg(4096);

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

// 1024 x 768 blits between memory DCs (SRCCOPY, PATCOPY with a solid brush, SRCINVERT),
// the first two against a plain memcpy of the same bytes measured in the same benchmark.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "win/gdi.h"

namespace {

constexpr int kW = 1024, kH = 768;

struct Pair {
  HDC src, dst;
  HBITMAP a, b, oa, ob;
  Pair() {
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    src = CreateCompatibleDC(screen);
    dst = CreateCompatibleDC(screen);
    a = CreateCompatibleBitmap(screen, kW, kH);
    b = CreateCompatibleBitmap(screen, kW, kH);
    DeleteDC(screen);
    oa = SelectObject(src, a);
    ob = SelectObject(dst, b);
  }
  ~Pair() {
    SelectObject(src, oa);
    SelectObject(dst, ob);
    DeleteDC(src);
    DeleteDC(dst);
    DeleteObject(a);
    DeleteObject(b);
  }
};

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> a(kW * kH, 0x123456), b(kW * kH);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_Memcpy);

// Seconds per plain copy of the frame, for the ratio a blit reports. Each blit
// benchmark calls this itself, right after its own loop, so the ratio does not
// depend on which benchmarks ran before or how many times the program repeats.
double MemcpySeconds() {
  std::vector<uint32_t> a(kW * kH, 0x123456), b(kW * kH);
  std::memcpy(b.data(), a.data(), a.size() * 4);  // the target's pages are mapped before timing
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 200; ++i) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 200;
}

// Times the blit, then a memcpy of the same bytes, and reports their ratio.
void TimeAgainstMemcpy(benchmark::State& state, const Pair& p, DWORD rop) {
  BitBlt(p.dst, 0, 0, kW, kH, p.src, 0, 0, rop);  // the first blit pays for nothing the others do not
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state)
    BitBlt(p.dst, 0, 0, kW, kH, p.src, 0, 0, rop);
  double blit = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / state.iterations();
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
  state.counters["x_memcpy"] = blit / MemcpySeconds();
}

void BM_BitBltSrcCopy(benchmark::State& state) {
  Pair p;
  TimeAgainstMemcpy(state, p, SRCCOPY);
}
BENCHMARK(BM_BitBltSrcCopy);

void BM_BitBltPatCopy(benchmark::State& state) {
  Pair p;
  HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
  HGDIOBJ old = SelectObject(p.dst, brush);
  TimeAgainstMemcpy(state, p, PATCOPY);
  SelectObject(p.dst, old);
  DeleteObject(brush);
}
BENCHMARK(BM_BitBltPatCopy);

void BM_BitBltSrcInvert(benchmark::State& state) {
  Pair p;
  for (auto _ : state)
    BitBlt(p.dst, 0, 0, kW, kH, p.src, 0, 0, SRCINVERT);
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_BitBltSrcInvert);

}  // namespace

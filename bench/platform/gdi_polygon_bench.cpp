// 10,000 filled polygons into a 1024 x 768 memory DC.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "win/gdi.h"

namespace {

void BM_FilledPolygons(benchmark::State& state) {
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 1024, 768);
  DeleteDC(screen);
  HGDIOBJ old = SelectObject(dc, bm);
  HBRUSH brush = CreateSolidBrush(RGB(40, 120, 200));
  SelectObject(dc, brush);
  std::mt19937 rng(1);
  std::vector<std::vector<POINT>> polys(10000);
  for (auto& p : polys) {
    int cx = static_cast<int>(rng() % 1024), cy = static_cast<int>(rng() % 768);
    for (int k = 0; k < 6; ++k)
      p.push_back(POINT{static_cast<int16_t>(cx + static_cast<int>(rng() % 60) - 30),
                        static_cast<int16_t>(cy + static_cast<int>(rng() % 60) - 30)});
  }
  for (auto _ : state)
    for (const auto& p : polys)
      Polygon(dc, p.data(), static_cast<int>(p.size()));
  state.counters["polygons/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * polys.size(),
                                                   benchmark::Counter::kIsRate);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}
BENCHMARK(BM_FilledPolygons)->Unit(benchmark::kMillisecond);

}  // namespace

// 10,000 filled six-sided polygons into a 1024 x 768 memory DC, at two sizes: about
// 60 pixels across, and about ten times that area (190 across).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "win/gdi.h"

namespace {

// Builds the vertices before the clock starts, from a fixed seed, so the timed loop does nothing
// but draw and every run gets the same shapes.
void BM_FilledPolygons(benchmark::State& state) {
  const int across = static_cast<int>(state.range(0));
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
    // With across at 60, rng() % 60 - 30 puts a corner -30 to 29 pixels from the centre. Centres
    // near the edge give polygons that reach outside the bitmap and are clipped.
    for (int k = 0; k < 6; ++k)
      p.push_back(POINT{static_cast<int16_t>(cx + static_cast<int>(rng() % across) - across / 2),
                        static_cast<int16_t>(cy + static_cast<int>(rng() % across) - across / 2)});
  }
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (const auto& p : polys)
      Polygon(dc, p.data(), static_cast<int>(p.size()));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["us_per_polygon"] = seconds * 1e6 / (static_cast<double>(state.iterations()) * polys.size());
  // GDI objects must be out of the DC before they are deleted, hence the stock brush here and the
  // old bitmap below.
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}
BENCHMARK(BM_FilledPolygons)->Arg(60)->Arg(190)->ArgName("across")->Unit(benchmark::kMillisecond);

}  // namespace

// Flattening 100,000 random Bézier segments into the path buffer at screen tolerance.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "graphics/path.h"

namespace {

// Four consecutive points make one segment, so a count of 100,000 yields 400,000 points. The fixed
// seed gives both tolerance runs the same curves, which keeps their point totals comparable.
std::vector<POINT> RandomSegments(int count) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-3000, 3000);
  std::vector<POINT> pts(static_cast<size_t>(count) * 4);
  for (POINT& p : pts) p = POINT{static_cast<int16_t>(coord(rng)), static_cast<int16_t>(coord(rng))};
  return pts;
}

void BM_Flatten100k(benchmark::State& state) {
  const int tolerance = static_cast<int>(state.range(0));
  const std::vector<POINT> pts = RandomSegments(100000);
  size_t points = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter reports the points of one pass and not a sum that grows
    // with the iteration count.
    points = 0;
    for (size_t i = 0; i < pts.size(); i += 4) {
      PathBegin();
      BezierFlatten(&pts[i], tolerance);
      points += PathCount();
    }
    PathEnd();
    benchmark::DoNotOptimize(points);
  }
  state.counters["segments/s"] = benchmark::Counter(100000.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_Flatten100k)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

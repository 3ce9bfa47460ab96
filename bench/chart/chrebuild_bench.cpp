// Rebuilding a bar chart of 12 series x 100 values (layout, then 12 bar series in
// the plot group) against one display frame (16.7 ms) and against painting as many
// plain rectangles (1,200) on the same view, both timed in the same loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/chart/chart_bench_env.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "chart/draw/chplot.h"
#include "chart/model/chattr.h"
#include "graphics/gfxstart.h"
#include "graphics/marker.h"
#include "graphics/oogs.h"
#include "graphics/pbc.h"
#include "graphics/sysutils.h"
#include "text/fm.h"
#include "text/te.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

using chart_bench::Env;
using chart_bench::Environment;

void BM_RebuildBarChart12x100(benchmark::State& state) {
  Env& env = Environment();
  ChDrawJoin();
  RECT frame{0, 6000, 8000, 0};
  ChartRecord* chart = ChCopyChart(env.context, nullptr);
  ChDbLock(chart->database);
  ChSetFrameRect(chart, &frame);
  ChAttachToView(chart, env.ctx, nullptr);
  ChSetType(chart, CH_TYPE_BAR);
  for (int s = 1; s <= 12; ++s)
    for (int i = 1; i <= 100; ++i) ChSetValue(chart, 0, s, i, (s * 37 + i * 11) % 100);
  // As many plain rectangles as the chart has bars, in a context of their own.
  OogsContext* rects = OogsCreateContext(env.view, MMHeapCreate("Rects", 8000, 8000, 0));
  RectStyle style{};
  style.fill.style = 16;
  for (int i = 0; i < 1200; ++i) {
    const int16_t x = static_cast<int16_t>((i % 40) * 10), y = static_cast<int16_t>((i / 40) * 10);
    RECT r{x, static_cast<int16_t>(y + 8), static_cast<int16_t>(x + 8), y};
    RectCreate(rects, &r, &style);
  }
  const RECT all{0, 400, 400, 0};
  double rebuild = 0, paint = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ChFlagRebuild(chart);
    benchmark::DoNotOptimize(ChRender(chart));
    const auto t1 = Clock::now();
    OogsPaintArea(rects, &all, 0);
    const auto t2 = Clock::now();
    rebuild += std::chrono::duration<double, std::milli>(t1 - t0).count();
    paint += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rebuild_ms"] = rebuild / n;
  state.counters["of_a_frame"] = rebuild / n / 16.7;
  state.counters["paint_1200_rects_ms"] = paint / n;
  state.counters["rebuild_vs_paint"] = paint > 0 ? rebuild / paint : 0;
  ChDeleteGenerated(chart, 1);
  ChDbUnlock(chart->database);
  ChDestroyChart(chart);
  ChSetRenderer(nullptr);
}
BENCHMARK(BM_RebuildBarChart12x100);

}  // namespace

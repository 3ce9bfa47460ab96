// Laying out a whole chart (frame, axes with their scaling and label texts,
// legend) on a headless view with a real font context: a line chart of 1,000
// points and a bar chart of 26 series x 100 points (a chart holds at most 26
// series), and data tables. Reports microseconds per layout.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/chart/chart_bench_env.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "chart/draw/chlay.h"
#include "chart/draw/chstyle.h"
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

void LayoutBench(benchmark::State& state, int type, int series, int points, bool tableUnder = false) {
  Env& env = Environment();
  RECT nominal{0, 6000, 8000, 0};
  OogsContext* ctx = env.ctx;
  ChartRecord* chart = ChCopyChart(env.context, nullptr);
  ChDbLock(chart->database);
  ChSetFrameRect(chart, &nominal);
  ChAttachToView(chart, ctx, nullptr);
  ChSetType(chart, static_cast<uint8_t>(type));
  if (tableUnder) ChSetOption(chart, 0, 0, 17, 1);
  for (int s = 1; s <= series; ++s) {
    ChSetText("Series", chart, 4, s, 1);
    for (int i = 1; i <= points; ++i) ChSetValue(chart, 0, s, i, (s * 37 + i * 11) % 100);
  }
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ChLayout(chart, 1.0));
    total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    ChLayoutFree(chart, chart->layout, CH_LAY_ROOT);
    ChDeleteGenerated(chart, 0);
  }
  state.counters["us_per_layout"] = total / static_cast<double>(state.iterations());
  ChDeleteGenerated(chart, 1);
  ChDbUnlock(chart->database);
  ChDestroyChart(chart);
}

void BM_LayoutLine1000Points(benchmark::State& state) { LayoutBench(state, CH_TYPE_LINE, 1, 1000); }
void BM_LayoutBar26SeriesBy100Points(benchmark::State& state) { LayoutBench(state, CH_TYPE_BAR, 26, 100); }
// The data table: a Table chart of 26 series x 100 points, and a bar chart of
// 12 series x 20 points with its table under the graph.
void BM_LayoutTable26SeriesBy100Points(benchmark::State& state) { LayoutBench(state, CH_TYPE_TABLE, 26, 100); }
void BM_LayoutBarWithTable12By20(benchmark::State& state) { LayoutBench(state, CH_TYPE_BAR, 12, 20, true); }
// Baseline of the table: measuring its 2,600 cell texts once in the cells' font,
// with nothing laid out.
void BM_MeasureTableCellsOnce(benchmark::State& state) {
  Env& env = Environment();
  ChartRecord* chart = ChCopyChart(env.context, nullptr);
  ChDbLock(chart->database);
  ChTextStyle style{};
  ChGetTextStyle(&style, chart, 0, 1, 0, 1.0);
  std::vector<std::string> texts;
  for (int s = 1; s <= 26; ++s)
    for (int i = 1; i <= 100; ++i) texts.push_back(std::to_string((s * 37 + i * 11) % 100));
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& t : texts) {
      int16_t w = 0, h = 0;
      ChMeasureString(chart, t.c_str(), &w, &h, &style);
      benchmark::DoNotOptimize(w);
    }
    total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["us_per_pass"] = total / static_cast<double>(state.iterations());
  ChDbUnlock(chart->database);
  ChDestroyChart(chart);
}

BENCHMARK(BM_LayoutLine1000Points);
BENCHMARK(BM_MeasureTableCellsOnce);
BENCHMARK(BM_LayoutTable26SeriesBy100Points);
BENCHMARK(BM_LayoutBarWithTable12By20);
BENCHMARK(BM_LayoutBar26SeriesBy100Points);

}  // namespace

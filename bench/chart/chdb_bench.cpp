// Copying a chart database of 10,000 values (25 series of 400 doubles) into
// another, against copying the same 80,000 bytes with memcpy; both are timed in
// the same loop, so the ratio does not depend on what ran before.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "app/mm.h"
#include "chart/model/chdb.h"

namespace {

constexpr int kSeries = 25;
constexpr int kPoints = 400;

void BM_CopyDatabaseOf10000Values(benchmark::State& state) {
  MMInit("/tmp");
  ChartDatabase* source = nullptr;
  ChartDatabase* target = nullptr;
  ChDbCreate(0, &source, nullptr);
  ChDbCreate(0, &target, nullptr);
  ChDbLock(source);
  ChDbLock(target);
  for (int s = 1; s <= kSeries; ++s) {
    ChDbAddSet(source, ChSetId(0, s), CHDB_DOUBLE, 0, CHDB_NONE);
    for (int i = 0; i < kPoints; ++i) ChDbPutDouble(source, ChSetId(0, s), i, s * 1000.0 + i);
  }
  std::vector<double> from(kSeries * kPoints, 1.5), to(kSeries * kPoints);
  using Clock = std::chrono::steady_clock;
  double copyNs = 0, memcpyNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const int ok = ChDbCopyAll(source, target);
    const auto t1 = Clock::now();
    std::memcpy(to.data(), from.data(), from.size() * sizeof(double));
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(ok);
    copyNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    memcpyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["copy_us"] = copyNs / n / 1000.0;
  state.counters["memcpy_us"] = memcpyNs / n / 1000.0;
  state.counters["copy_vs_memcpy"] = memcpyNs > 0 ? copyNs / memcpyNs : 0;
  ChDbDestroy(source);
  ChDbDestroy(target);
  MMTerminate();
}
BENCHMARK(BM_CopyDatabaseOf10000Values);

}  // namespace

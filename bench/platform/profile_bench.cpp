// Profile reads from a file of 200 keys: a key near the start, one at the end,
// a missing key, and an integer.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "kernel/dospath.h"
#include "win/windows.h"

namespace {

const char* BenchFile() {
  static bool made = false;
  if (!made) {
    std::ofstream f(plat::dos::ConfigDir() + "/bench.ini", std::ios::binary);
    f << "; two hundred keys\n[Other]\nx=1\n\n[Tavenor]\n";
    for (int i = 0; i < 200; ++i)
      f << "Key" << i << " = value number " << i << "\n";
    made = true;
  }
  return "BENCH.INI";
}

void ReadKey(benchmark::State& state, const char* key) {
  const char* file = BenchFile();
  char buf[128];
  for (auto _ : state) {
    int n = GetPrivateProfileString("Tavenor", key, "", buf, sizeof buf, file);
    benchmark::DoNotOptimize(n);
  }
}

void BM_ProfileReadFirstKey(benchmark::State& state) { ReadKey(state, "Key0"); }
void BM_ProfileReadLastKey(benchmark::State& state) { ReadKey(state, "KEY199"); }
void BM_ProfileReadMissingKey(benchmark::State& state) { ReadKey(state, "NoSuchKey"); }

void BM_ProfileReadInt(benchmark::State& state) {
  const char* file = BenchFile();
  for (auto _ : state)
    benchmark::DoNotOptimize(GetPrivateProfileInt("Tavenor", "Key100", 0, file));
}

BENCHMARK(BM_ProfileReadFirstKey);
BENCHMARK(BM_ProfileReadLastKey);
BENCHMARK(BM_ProfileReadMissingKey);
BENCHMARK(BM_ProfileReadInt);

}  // namespace

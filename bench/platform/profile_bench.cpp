// Profile reads from a file of 200 keys: a key near the start, one at the end, a
// missing key, and an integer, all from the cache; and the first read of the file
// after it changed, which parses it.
//
// The cache trusts a file only once its time stamp is a few seconds old (a write
// within the same second could otherwise go unseen), so the file's time stamp is
// set well in the past: the cached figures then do not depend on when the file was
// written, and the first read is forced by moving the time stamp.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <string>

#include "kernel/dospath.h"
#include "win/windows.h"

namespace {

const std::string& BenchPath() {
  static const std::string path = plat::dos::ConfigDir() + "/bench.ini";
  return path;
}

// Sets the file's time stamp an hour back, plus `nanoseconds`.
void StampInThePast(long nanoseconds) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  times[0].tv_nsec = nanoseconds % 1000000000;
  times[1] = times[0];
  utimensat(AT_FDCWD, BenchPath().c_str(), times, 0);
}

const char* BenchFile() {
  static bool made = false;
  if (!made) {
    std::ofstream f(BenchPath(), std::ios::binary);
    f << "; two hundred keys\n[Other]\nx=1\n\n[Tavenor]\n";
    for (int i = 0; i < 200; ++i)
      f << "Key" << i << " = value number " << i << "\n";
    f.close();
    StampInThePast(0);
    made = true;
  }
  return "BENCH.INI";
}

void ReadKey(benchmark::State& state, const char* key) {
  const char* file = BenchFile();
  char buf[128];
  GetPrivateProfileString("Tavenor", key, "", buf, sizeof buf, file);  // fills the cache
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
  GetPrivateProfileInt("Tavenor", "Key100", 0, file);
  for (auto _ : state)
    benchmark::DoNotOptimize(GetPrivateProfileInt("Tavenor", "Key100", 0, file));
}

// The first read after the file changed: each iteration gives the file a new time
// stamp (outside the timing), so the read parses it again.
void BM_ProfileFirstReadAfterChange(benchmark::State& state) {
  const char* file = BenchFile();
  char buf[128];
  long stamp = 0;
  for (auto _ : state) {
    state.PauseTiming();
    StampInThePast(++stamp);
    state.ResumeTiming();
    int n = GetPrivateProfileString("Tavenor", "KEY199", "", buf, sizeof buf, file);
    benchmark::DoNotOptimize(n);
  }
  StampInThePast(0);
}

BENCHMARK(BM_ProfileReadFirstKey);
BENCHMARK(BM_ProfileReadLastKey);
BENCHMARK(BM_ProfileReadMissingKey);
BENCHMARK(BM_ProfileReadInt);
BENCHMARK(BM_ProfileFirstReadAfterChange);

}  // namespace

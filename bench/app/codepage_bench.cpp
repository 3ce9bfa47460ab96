// Translation of a 1 MB string through each table; the rate is reported as bytes
// per second (MB/s in the output). Two texts: plain ASCII prose, which takes the
// copy path for runs, and text with every byte value 0x01-0xFF, which looks up
// nearly every byte.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/codepage.h"

namespace {

constexpr size_t kSize = 1 << 20;

std::string ProseText() {
  const std::string words = "The quick brown fox jumps over the lazy dog, 1234567890 times. ";
  std::string s;
  while (s.size() < kSize) s += words;
  s.resize(kSize);
  return s;
}

std::string MixedText() {
  std::string s(kSize, ' ');
  for (size_t i = 0; i < kSize; ++i) s[i] = static_cast<char>(1 + i % 255);
  return s;
}

void Translate(benchmark::State& state, int tableIndex, const std::string& text) {
  XlateInit();
  const XlateTable* t = &XlateTables()[tableIndex];
  // Room for two bytes per character (the multi-byte target) and the NUL.
  std::vector<char> out(2 * text.size() + 1);
  size_t count = 0;
  for (auto _ : state) {
    int ok = XlateString(t, text.c_str(), out.data(), out.size(), &count);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.SetLabel(t->name);
}

const std::string& Prose() {
  static const std::string s = ProseText();
  return s;
}
const std::string& Mixed() {
  static const std::string s = MixedText();
  return s;
}

void BM_XlateProse(benchmark::State& state) { Translate(state, static_cast<int>(state.range(0)), Prose()); }
void BM_XlateMixed(benchmark::State& state) { Translate(state, static_cast<int>(state.range(0)), Mixed()); }

BENCHMARK(BM_XlateProse)->DenseRange(0, XLATE_TABLES - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlateMixed)->DenseRange(0, XLATE_TABLES - 1)->Unit(benchmark::kMillisecond);

void BM_FindTableRemembered(benchmark::State& state) {
  XlateInit();
  const XlateTable* t = nullptr;
  for (auto _ : state) {
    XlateFindTable(CP_ANSI1, CP_865, &t);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_FindTableRemembered);

}  // namespace

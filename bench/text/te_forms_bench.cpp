// The tagged form of a 1 MB story, written and read back, in MB/s each way. One story
// heap holds at most sixteen 64 KB segments, so the megabyte is sixteen blocks of
// 64 KB, each in a story of its own. Each figure comes with a memcpy of the same
// bytes measured in the same function, as the baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/mm.h"
#include "text/te_internal.h"

namespace {

constexpr int kBlocks = 16;
constexpr size_t kBlockText = 64 * 1024;

struct Client {
  MMHeapHandle heap;
};

// 64 KB of tagged text: sentences in paragraphs, a run with local settings and one
// in a named style now and then, and some escaped angle brackets.
std::string MakeTagged() {
  std::string s;
  for (int i = 0; s.size() < kBlockText; ++i) {
    s += "The quick brown fox jumps over the lazy dog <<";
    s += std::to_string(i);
    if (i % 5 == 0) s += "<+fe=1+fs=240>bold words<>";
    if (i % 9 == 0) s += "<Quote>quoted text<>";
    s += "<=";
  }
  return s;
}

struct Stories {
  TeEngine* engine = nullptr;
  Client clients[kBlocks]{};
  TeStory* stories[kBlocks]{};
  TeBlock* blocks[kBlocks]{};

  void Open() {
    MMInit("/tmp");
    TeDeviceParams dev{MMHeapCreate("Tav Main Inst", 8192, 4096, 0), 0, nullptr, nullptr, 0};
    engine = TeEngineCreate(&dev, nullptr);
    for (int i = 0; i < kBlocks; ++i) {
      clients[i].heap = MMHeapCreate("Tav Main Text", 65000, 16384, 0);
      stories[i] = TeStoryCreate(engine, &clients[i]);
    }
  }
  void Close() {
    for (TeStory* s : stories) TeStoryDestroy(s, 1);
    TeEngineDestroy(engine);
    MMTerminate();
  }
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A memcpy of n bytes through a buffer, as fast as the machine copies.
double CopySeconds(const std::vector<char>& from, std::vector<char>& to, size_t n) {
  auto t0 = std::chrono::steady_clock::now();
  std::memcpy(to.data(), from.data(), n);
  benchmark::DoNotOptimize(to.data());
  return Seconds(std::chrono::steady_clock::now() - t0);
}

void BM_TaggedWrite(benchmark::State& state) {
  const std::string tagged = MakeTagged();
  Stories s;
  s.Open();
  for (int i = 0; i < kBlocks; ++i)
    s.blocks[i] = TeBlockCreate(s.stories[i], tagged.data(), static_cast<uint32_t>(tagged.size()), 0);
  std::vector<char> out(tagged.size() * 2), copy(out.size());
  uint64_t bytes = 0;
  double copySeconds = 0;
  uint32_t n = 0;
  for (auto _ : state) {
    for (TeBlock* b : s.blocks) {
      n = TeBlockTextSize(b);
      TeBlockGetText(b, out.data());
      bytes += n;
    }
    benchmark::DoNotOptimize(out.data());
    state.PauseTiming();
    for (int i = 0; i < kBlocks; ++i) copySeconds += CopySeconds(out, copy, n);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["memcpy_MBps"] = static_cast<double>(bytes) / copySeconds / 1e6;
  s.Close();
}
BENCHMARK(BM_TaggedWrite)->Unit(benchmark::kMillisecond);

void BM_TaggedRead(benchmark::State& state) {
  const std::string tagged = MakeTagged();
  std::vector<char> in(tagged.begin(), tagged.end()), copy(in.size());
  Stories s;
  s.Open();
  uint64_t bytes = 0;
  double copySeconds = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBlocks; ++i) {
      s.blocks[i] = TeBlockCreate(s.stories[i], in.data(), static_cast<uint32_t>(in.size()), 0);
      if (s.blocks[i] == nullptr) state.SkipWithError("the story heap ran out");
      bytes += in.size();
    }
    state.PauseTiming();
    for (TeBlock*& b : s.blocks) {
      TeBlockDestroy(b);
      b = nullptr;
    }
    for (int i = 0; i < kBlocks; ++i) copySeconds += CopySeconds(in, copy, in.size());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["memcpy_MBps"] = static_cast<double>(bytes) / copySeconds / 1e6;
  s.Close();
}
BENCHMARK(BM_TaggedRead)->Unit(benchmark::kMillisecond);

}  // namespace

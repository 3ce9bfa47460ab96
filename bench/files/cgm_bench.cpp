// Importing a metafile of 10,000 elements (lines, polygons, boxes, circles and
// texts with their attribute changes) onto a page, against the baseline of
// walking the same bytes element by element without making anything; both are
// timed in the same iterations and the ratio is reported as x_walk. A peer figure:
// the office suite's metafile import of the same file, converting it to a
// drawing (one run, process start included), when the suite is installed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/cgm.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/test_user.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// The metafile is built in memory once, before the message loop starts, and both benchmarks read
// it from g_file. The import benchmark hands those bytes to the reader, walks them itself for the
// baseline, and clears the page before the next round. The peer benchmark writes the same bytes to
// a folder of its own and runs an outside converter on them. Both are registered from the idle
// step that finds the active presentation, because the import needs g_pres.
PresInst* g_pres = nullptr;
std::vector<uint8_t> g_file;

// The high byte goes first whatever the machine's own order: 300 is written as 0x01, 0x2C.
void Word(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  b.push_back(static_cast<uint8_t>(v & 0xFF));
}
// The header word holds the class in the top 4 bits, the id in the next 7 and the byte count in
// the low 5. Class 4, id 12 with three words gives 0x4000 | 0x0180 | 6 = 0x4186. A count of 31 is
// reserved to say that the real length follows in a word of its own, so 30 is the longest short
// form.
void Element(std::vector<uint8_t>& b, int cls, int id, const std::vector<int>& words) {
  const int n = static_cast<int>(words.size()) * 2;
  if (n <= 30) {
    Word(b, cls << 12 | id << 5 | n);
  } else {
    Word(b, cls << 12 | id << 5 | 31);
    Word(b, n);
  }
  for (int w : words) Word(b, w);
}

std::vector<uint8_t> MakeFile(int elements) {
  std::vector<uint8_t> b;
  // This header is class 0, id 1 with two bytes of data: a string length of 1 and the letter
  // itself.
  Word(b, 0x0020 | 2);
  b.push_back(1);
  b.push_back('B');
  // The drawing area runs from (0, 0) to (32000, 24000). The largest coordinates made below are
  // 29999 + 1300 and 21999 + 900, so everything stays inside it.
  Element(b, 2, 6, {0, 0, 32000, 24000});
  // Three elements are written outside the loop, the opening one, the extent and the closing one,
  // so 10,000 asked for means 9,997 made here.
  for (int i = 0; i < elements - 3; ++i) {
    // The products scatter the shapes without a random generator: i = 33 gives x = 30921 % 30000 =
    // 921 and y = 20229.
    const int x = (i * 937) % 30000, y = (i * 613) % 22000;
    switch (i % 8) {
      case 0: Element(b, 5, 4, {0x0100 | (i % 7)}); break;                  // line colour (index, 8 bits)
      case 1: Element(b, 4, 1, {x, y, x + 500, y + 300, x + 900, y, x + 1300, y + 700}); break;
      case 2: Element(b, 4, 7, {x, y, x + 800, y, x + 800, y + 600, x, y + 600, x + 200, y + 900}); break;
      case 3: Element(b, 4, 11, {x, y, x + 700, y + 500}); break;
      case 4: Element(b, 4, 12, {x, y, 300}); break;
      case 5: Element(b, 5, 22, {i % 4}); break;
      case 6: Element(b, 4, 2, {x, y, x + 400, y + 400, x + 800, y, x + 1200, y + 400}); break;
      default: {
        // The text element mixes words and bytes, so it is written by hand. Its length is three
        // words, one count byte and five letters: 6 + 1 + 5 = 12. That is even, so no padding byte
        // follows.
        Word(b, 4 << 12 | 4 << 5 | 12);
        Word(b, x);
        Word(b, y);
        Word(b, 1);
        b.push_back(5);
        b.insert(b.end(), {'T', 'o', 't', 'a', 'l'});
        break;
      }
    }
  }
  Word(b, 0x0040);
  return b;
}

// The baseline: every element header and parameter byte of the file visited.
uint64_t Walk(const std::vector<uint8_t>& b) {
  uint64_t sum = 0;
  size_t at = 0;
  while (at + 2 <= b.size()) {
    const int w = b[at] << 8 | b[at + 1];
    at += 2;
    size_t n = w & 31;
    if (n == 31 && at + 2 <= b.size()) {
      // The top bit of a long length word is a flag and not part of the length, so it is masked
      // off.
      n = (b[at] << 8 | b[at + 1]) & 0x7FFF;
      at += 2;
    }
    // The second test stops the sum at the end of the data when an element claims more bytes than
    // are left.
    for (size_t i = 0; i < n && at + i < b.size(); ++i) sum += b[at + i];
    // Element data is padded to an even size: a length of 5 moves on by 6.
    at += n + (n & 1);
  }
  return sum;
}

void ClearPage() {
  GPage* page = g_pres->currentPage;
  for (OogsObject* o = OogsFirstObject(page->context); o;) {
    // The next object is looked up while o is still on the page.
    OogsObject* back = OogsStepObject(o, 0);
    if (o != page->background) GPageRemoveObject(page, o);
    o = back;
  }
}

void BM_ImportCgm10000Elements(benchmark::State& state) {
  double importSeconds = 0, walkSeconds = 0;
  uint64_t sink = 0;
  int made = 0, result = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    result = CgmReadBytes(g_pres, g_file.data(), g_file.size(), &made);
    const auto t1 = std::chrono::steady_clock::now();
    // The library's timer keeps running here, so its iteration time includes the walk. The x_walk
    // figure uses only the separate clock readings.
    sink += Walk(g_file);
    const auto t2 = std::chrono::steady_clock::now();
    importSeconds += std::chrono::duration<double>(t1 - t0).count();
    walkSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.PauseTiming();
    // Left in place, the imported objects would pile up and each import would meet a fuller page
    // than the one before.
    ClearPage();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sink);
  state.counters["objects"] = made;
  state.counters["result"] = result;
  state.counters["x_walk"] = walkSeconds > 0 ? importSeconds / walkSeconds : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g_file.size()));
}

void BM_PeerOfficeSuiteImport(benchmark::State& state) {
  if (!std::filesystem::exists("/usr/bin/soffice")) {
    state.SkipWithError("no office suite");
    return;
  }
  // The process id in the name keeps two runs at the same time out of each other's folder.
  const std::string dir = "/tmp/tav_cgm_bench_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the converter opens it.
  std::ofstream(dir + "/bench.cgm", std::ios::binary)
      .write(reinterpret_cast<const char*>(g_file.data()), static_cast<std::streamsize>(g_file.size()));
  // HOME points into the folder, so settings the suite writes there go away with it. The timeout
  // ends a conversion that hangs after 300 seconds.
  const std::string cmd = "cd " + dir + " && HOME=" + dir + " timeout 300 soffice --headless --convert-to svg --outdir " +
                          dir + "/out " + dir + "/bench.cgm < /dev/null > /dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("the suite did not convert the file");
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  g_file = MakeFile(10000);
  plat::test::SetIdleScript({[] {
                               if (Frame().activePres == 0) SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
                             },
                             [] {
                               g_pres = PresFromWindow(Frame().activePres);
                               if (g_pres == nullptr) return;
                               benchmark::RegisterBenchmark("BM_ImportCgm10000Elements", BM_ImportCgm10000Elements)
                                   ->Unit(benchmark::kMillisecond);
                               benchmark::RegisterBenchmark("BM_PeerOfficeSuiteImport", BM_PeerOfficeSuiteImport)
                                   ->Unit(benchmark::kMillisecond)
                                   ->Iterations(1);
                               benchmark::RunSpecifiedBenchmarks();
                               // Quitting the loop lets WinMain return, after which main can shut
                               // the library down.
                               PostQuitMessage(0);
                             }});
  std::string line;
  const int rc = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  benchmark::Shutdown();
  return g_pres ? rc : 1;
}

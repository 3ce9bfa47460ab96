// A presentation of 100 pages with 200 objects each (rectangles and ellipses),
// saved through a temporary file and opened again, in MB/s of the file's size.
// The baseline, measured in the same run, writes and reads the same number of
// bytes through plain DOS handles in 2044-byte pieces.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/tool.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

constexpr int kPages = 100, kObjects = 200;

std::string DosPath(const std::string& linux) {
  std::string p = "C:" + linux;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

void Build(PresInst* p) {
  RectStyle style{};
  OogsDefaultStyle(p->view, &style);
  for (int n = 1; n <= kPages; ++n) {
    GPage* page = n == 1 ? GPageListNth(p->pages, 1) : GPageCreate(p, ("Page " + std::to_string(n)).c_str());
    if (n > 1) GPageListInsert(p->pages, n, page);
    for (int i = 0; i < kObjects; ++i) {
      const int16_t x = int16_t((i * 37) % 9000), y = int16_t((i * 53) % 6000);
      RECT box{x, int16_t(y + 500), int16_t(x + 700), y};
      if (i % 2) EllipseCreate(page->context, &box, &style);
      else RectCreate(page->context, &box, &style);
    }
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_SaveAndOpen(benchmark::State& state) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/tav_files_bench";
  std::filesystem::create_directories(dir);
  const std::string path = DosPath(dir + "/big.pre"), raw = DosPath(dir + "/raw.bin");
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  double saveTime = 0, openTime = 0, rawWrite = 0, rawRead = 0, bytes = 0;
  plat::test::SetIdleScript({[&] {
    PresInst* p = PresFromWindow(Frame().activePres);
    if (p == nullptr) {
      state.SkipWithError("no presentation");
      return;
    }
    Build(p);
    PresDocFile* kept = p->file;
    for (auto _ : state) {
      auto t = std::chrono::steady_clock::now();
      PresDocFile* b = nullptr;
      std::filesystem::remove(dir + "/big.pre");
      ToolNewFile(path.c_str(), &b, nullptr);
      p->file = b;
      ToolSaveFile(nullptr, 0, b, nullptr);
      ToolSaveEnd(b, CmdExecute(p, 1294, 0, 0, 0, 0), nullptr);
      ToolCloseFile(b);
      saveTime += Seconds(t);
      bytes = double(std::filesystem::file_size(dir + "/big.pre"));
      t = std::chrono::steady_clock::now();
      ToolOpenFile(path.c_str(), &b, 0, nullptr);
      p->file = b;
      if (!CmdExecute(p, 1293, 0, 62, 0, 0)) state.SkipWithError("the file did not open");
      ToolCloseFile(b);
      openTime += Seconds(t);
      p->file = kept;
      // Baseline: the same bytes through DOS handles in record-sized pieces.
      std::vector<uint8_t> piece(2048, 0x5A);
      t = std::chrono::steady_clock::now();
      uint16_t h = 0;
      IOSysCreate(raw.c_str(), &h);
      for (double done = 0; done < bytes; done += piece.size()) IOSysWrite(h, piece.data(), uint32_t(piece.size()));
      IOSysCommit(h);
      IOSysClose(h);
      rawWrite += Seconds(t);
      t = std::chrono::steady_clock::now();
      IOSysOpenRead(raw.c_str(), &h);
      for (double done = 0; done < bytes; done += piece.size()) IOSysRead(h, piece.data(), uint32_t(piece.size()));
      IOSysClose(h);
      rawRead += Seconds(t);
    }
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  std::string line;
  WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  const double mb = bytes / 1e6 * double(state.iterations());
  state.counters["file_MB"] = bytes / 1e6;
  state.counters["save_MBps"] = saveTime > 0 ? mb / saveTime : 0;
  state.counters["open_MBps"] = openTime > 0 ? mb / openTime : 0;
  state.counters["raw_write_MBps"] = rawWrite > 0 ? mb / rawWrite : 0;
  state.counters["raw_read_MBps"] = rawRead > 0 ? mb / rawRead : 0;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveAndOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

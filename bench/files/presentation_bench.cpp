// Presentations of 100 pages with 200 objects each and of 20 pages with 2,000
// (rectangles and ellipses), saved through a temporary file and opened again,
// in MB/s of the file's size. The baselines, measured in the same run on the
// same folder, write the same number of bytes with write(2) in 64 KiB pieces
// and one fsync, and read them back with read(2). save_x_write and open_x_read
// are the save's and the open's speed over their baseline's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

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

// Each run of the benchmark starts a headless session, builds the pages in an idle step and then
// repeats four timed parts: save, open, plain write and plain read. The save comes first because
// its file is what the open reads and its size is what the plain write must match. The
// presentation's own document file is set aside during the save and open and put back after them.
// Posting a close message ends the session, and the speeds are worked out from the summed times
// after that.
std::string DosPath(const std::string& linux) {
  std::string p = "C:" + linux;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

void Build(PresInst* p, int pages, int objects) {
  RectStyle style{};
  OogsDefaultStyle(p->view, &style);
  for (int n = 1; n <= pages; ++n) {
    // The presentation comes with page 1, which is filled as it is. Only the later pages are
    // created and inserted.
    GPage* page = n == 1 ? GPageListNth(p->pages, 1) : GPageCreate(p, ("Page " + std::to_string(n)).c_str());
    if (n > 1) GPageListInsert(p->pages, n, page);
    for (int i = 0; i < objects; ++i) {
      // The position depends on i alone, so every page has the same layout. The largest values,
      // 8999 + 700 and 5999 + 500, fit in 16 bits.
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

// The baseline write: the same bytes with write(2) in 64 KiB pieces and one fsync.
bool RawWrite(const std::string& path, size_t bytes) {
  std::vector<char> piece(64 * 1024, 0x5A);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  // The last piece is cut to what is left: 100,000 bytes go out as 65,536 and then 34,464.
  for (size_t done = 0; done < bytes && ok; done += piece.size())
    ok = write(fd, piece.data(), std::min(piece.size(), bytes - done)) > 0;
  // fsync stands before ok, so it runs even after a failed write. It puts the cost of reaching the
  // disk into the baseline.
  ok = fsync(fd) == 0 && ok;
  return close(fd) == 0 && ok;
}

bool RawRead(const std::string& path) {
  std::vector<char> piece(64 * 1024);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n;
  while ((n = read(fd, piece.data(), piece.size())) > 0) {
  }
  close(fd);
  // The loop ends on 0 at the end of the file and on -1 for an error, and only the first counts as
  // success.
  return n == 0;
}

void BM_SaveAndOpen(benchmark::State& state) {
  const int pages = int(state.range(0)), objects = int(state.range(1));
  const std::string dir = std::filesystem::temp_directory_path().string() + "/tav_files_bench";
  std::filesystem::create_directories(dir);
  const std::string path = DosPath(dir + "/big.pre"), raw = dir + "/raw.bin";
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  // The function runs once for each pair of arguments in the same process, so the second run has
  // to begin without the presentation of the first.
  PresResetForTest();
  double saveTime = 0, openTime = 0, rawWrite = 0, rawRead = 0, bytes = 0;
  plat::test::SetIdleScript({[&] {
    PresInst* p = PresFromWindow(Frame().activePres);
    if (p == nullptr) {
      state.SkipWithError("no presentation");
      return;
    }
    Build(p, pages, objects);
    PresDocFile* kept = p->file;
    for (auto _ : state) {
      auto t = std::chrono::steady_clock::now();
      PresDocFile* b = nullptr;
      // The last round's file is deleted first, so each save creates its file anew. On the first
      // round there is nothing to delete, and remove simply returns false.
      std::filesystem::remove(dir + "/big.pre");
      ToolNewFile(path.c_str(), &b, nullptr);
      p->file = b;
      ToolSaveFile(nullptr, 0, b, nullptr);
      ToolSaveEnd(b, CmdExecute(p, 1294, 0, 0, 0, 0), nullptr);
      ToolCloseFile(b);
      saveTime += Seconds(t);
      // The size is read after the file is closed, and after the save's time has been taken.
      bytes = double(std::filesystem::file_size(dir + "/big.pre"));
      t = std::chrono::steady_clock::now();
      ToolOpenFile(path.c_str(), &b, 0, nullptr);
      p->file = b;
      if (!CmdExecute(p, 1293, 0, 62, 0, 0)) state.SkipWithError("the file did not open");
      ToolCloseFile(b);
      openTime += Seconds(t);
      // Only here does the presentation get its own file back. Until then p->file points at a file
      // that has been closed.
      p->file = kept;
      t = std::chrono::steady_clock::now();
      if (!RawWrite(raw, size_t(bytes))) state.SkipWithError("the baseline could not write");
      rawWrite += Seconds(t);
      t = std::chrono::steady_clock::now();
      if (!RawRead(raw)) state.SkipWithError("the baseline could not read");
      rawRead += Seconds(t);
    }
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  std::string line;
  WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  // This is the volume of all rounds together, to match the summed times: a 4 MB file over 3
  // rounds is 12 MB, and 0.6 s of saving then gives 20 MB/s.
  const double mb = bytes / 1e6 * double(state.iterations());
  state.counters["file_MB"] = bytes / 1e6;
  state.counters["save_MBps"] = saveTime > 0 ? mb / saveTime : 0;
  state.counters["open_MBps"] = openTime > 0 ? mb / openTime : 0;
  state.counters["write_MBps"] = rawWrite > 0 ? mb / rawWrite : 0;
  state.counters["read_MBps"] = rawRead > 0 ? mb / rawRead : 0;
  // Both sides move the same bytes, so the ratio of speeds is the inverse ratio of times: 0.1 s of
  // plain writing against 0.4 s of saving gives 0.25.
  state.counters["save_x_write"] = saveTime > 0 ? rawWrite / saveTime : 0;
  state.counters["open_x_read"] = openTime > 0 ? rawRead / openTime : 0;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveAndOpen)->Args({100, 200})->Args({20, 2000})->ArgNames({"pages", "objects"})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

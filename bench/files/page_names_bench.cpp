// Opening a presentation of 800 pages that all carry one name (each is given the
// first free number as it is read) against the baseline of the same presentation
// whose pages carry distinct names, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/cmd.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/tool.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// One set of pages is saved twice, first with a single shared name and then with numbered names,
// so the two files differ in nothing else that this code sets. Save and Open lend the presentation
// another document file for the length of one command and then put its own back. The benchmark
// runs in an idle step of a headless session and times the two opens one after the other in each
// iteration. The counters are filled in once the closed window has let WinMain return.
constexpr int kPages = 800;

std::string DosPath(const std::string& linux) {
  std::string p = "C:" + linux;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

void Save(PresInst* p, const std::string& path) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  ToolNewFile(path.c_str(), &b, nullptr);
  p->file = b;
  ToolSaveFile(nullptr, 0, b, nullptr);
  // The command is an argument of the call, so it runs first, while p->file is the new file, and
  // its result tells ToolSaveEnd how the save went.
  ToolSaveEnd(b, CmdExecute(p, 1294, 0, 0, 0, 0), nullptr);
  ToolCloseFile(b);
  p->file = kept;
}

bool Open(PresInst* p, const std::string& path) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  // This leaves before p->file is touched, so a failed open needs nothing undone.
  if (ToolOpenFile(path.c_str(), &b, 0, nullptr) != 0) return false;
  p->file = b;
  const bool ok = CmdExecute(p, 1293, 0, 62, 0, 0) != 0;
  // The file is closed and the old one put back whether or not the command succeeded.
  ToolCloseFile(b);
  p->file = kept;
  return ok;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Both files are written once; each iteration opens the baseline, then the file of
// one name.
void BM_OpenPagesOfOneName(benchmark::State& state) {
  double distinctTime = 0, sameTime = 0;
  const std::string dir = std::filesystem::temp_directory_path().string() + "/tav_names_bench";
  std::filesystem::create_directories(dir);
  const std::string same = DosPath(dir + "/same.pre"), distinct = DosPath(dir + "/distinct.pre");
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  plat::test::SetIdleScript({[&] {
    PresInst* p = PresFromWindow(Frame().activePres);
    if (p == nullptr) {
      state.SkipWithError("no presentation");
      return;
    }
    // Page 1 already exists, so 799 pages are added at positions 2 to 800.
    for (int n = 2; n <= kPages; ++n) GPageListInsert(p->pages, n, GPageCreate(p, "x"));
    // The names are written straight into the pages after they have been inserted, which is how
    // all 800 come to hold the same one.
    for (int n = 1; n <= kPages; ++n) std::snprintf(GPageListNth(p->pages, n)->name, GPAGE_NAME_SIZE, "Chart");
    Save(p, same);
    for (int n = 1; n <= kPages; ++n) std::snprintf(GPageListNth(p->pages, n)->name, GPAGE_NAME_SIZE, "Chart %d", n);
    Save(p, distinct);
    for (auto _ : state) {
      auto t = std::chrono::steady_clock::now();
      if (!Open(p, distinct)) state.SkipWithError("the file did not open");
      distinctTime += Seconds(t);
      t = std::chrono::steady_clock::now();
      if (!Open(p, same)) state.SkipWithError("the file did not open");
      sameTime += Seconds(t);
    }
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  std::string line;
  WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  const double n = double(state.iterations());
  state.counters["distinct_names_ms"] = 1000 * distinctTime / n;
  state.counters["one_name_ms"] = 1000 * sameTime / n;
  std::filesystem::remove_all(dir);
}
// Each call starts a whole session and writes both files, so the count is fixed and the library
// does not repeat the call to find one.
BENCHMARK(BM_OpenPagesOfOneName)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

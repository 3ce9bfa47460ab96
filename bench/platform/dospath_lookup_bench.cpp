// Looking a DOS name up in a folder of 16 and of 16,000 files: the program asks in
// capitals ("~IMG0001.TMP") for a file the layer made in lower case, and the
// lookup finds it without reading the folder. Baselines in the same run: the
// exact spelling (x_exact: the lookup's time over its) and one read of the whole
// folder, which each such lookup used to cost (x_folder_read).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>

#include "kernel/dospath.h"

namespace {

// The folders of this run, made once per size in a fresh folder of their own and
// removed with everything in them when the program ends.
class Folders {
 public:
  ~Folders() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  std::string Of(int files) {
    if (root_.empty()) {
      std::string pattern = std::filesystem::temp_directory_path().string() + "/tav_lookup_XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) return {};
      root_ = pattern;
    }
    const std::string dir = root_ + "/" + std::to_string(files);
    if (!std::filesystem::exists(dir)) {
      std::filesystem::create_directories(dir);
      for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/~img%04x.tmp", i);
        close(open((dir + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      }
    }
    return dir;
  }

 private:
  std::string root_;
};
Folders g_folders;

std::string Dos(const std::string& linux) {
  std::string p = "C:" + linux;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

double PerCall(int calls, const std::function<void()>& f) {
  const auto t = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count() / calls;
}

// The lookup in capitals, with its baselines: the exact spelling, and one read
// of the whole folder (what each such lookup cost when it read the folder).
void BM_LookupInCapitals(benchmark::State& state) {
  const std::string dir = g_folders.Of(int(state.range(0)));
  if (dir.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string capitals = Dos(dir) + "\\~IMG0001.TMP", exact = Dos(dir) + "\\~img0001.tmp";
  std::string out;
  const auto t = std::chrono::steady_clock::now();
  for (auto _ : state)
    benchmark::DoNotOptimize(plat::dos::ToLinux(capitals, out));
  const double lookup = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count() /
                        double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  if (out != dir + "/~img0001.tmp") state.SkipWithError("not found");
  const double exactCall = PerCall(2000, [&] { benchmark::DoNotOptimize(plat::dos::ToLinux(exact, out)); });
  const double readCall = PerCall(20, [&] {
    DIR* d = opendir(dir.c_str());
    int n = 0;
    while (readdir(d)) ++n;
    closedir(d);
    benchmark::DoNotOptimize(n);
  });
  state.counters["x_exact"] = exactCall > 0 ? lookup / exactCall : 0;
  state.counters["x_folder_read"] = readCall > 0 ? lookup / readCall : 0;
}
BENCHMARK(BM_LookupInCapitals)->Arg(16)->Arg(16000);

}  // namespace

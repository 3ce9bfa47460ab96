// A SendMessage round trip to a window of another program (through the broker),
// with a send to a window of this program as the baseline in the same run.
// The other program is this benchmark started again by WinExec as "--child".
#include <benchmark/benchmark.h>

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ipc/client.h"
#include "win/entry.h"
#include "win/windows.h"

namespace {

constexpr UINT kAddOne = WM_USER + 1;
constexpr UINT kQuit = WM_USER + 2;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kAddOne)
    return static_cast<LRESULT>(w + 1);
  if (m == kQuit) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

HWND MakeWindow(const char* cls) {
  WNDCLASS wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = cls;
  RegisterClass(&wc);
  return CreateWindow(cls, cls, WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, 0, 0, 0, nullptr);
}

int PeerMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  MakeWindow("BenchPeer");
  MSG m;
  while (GetMessage(&m, 0, 0, 0))
    DispatchMessage(&m);
  return 0;
}

HWND g_local = 0, g_other = 0;

void BM_SendLocal(benchmark::State& state) {
  WPARAM n = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(n = SendMessage(g_local, kAddOne, n, 0));
}
BENCHMARK(BM_SendLocal);

void BM_SendOtherProgram(benchmark::State& state) {
  if (!g_other) {
    state.SkipWithError("the other program did not start");
    return;
  }
  WPARAM n = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(n = SendMessage(g_other, kAddOne, n, 0));
}
BENCHMARK(BM_SendOtherProgram);

// Global atoms while another program is attached (the broker holds them),
// against the program's local atoms.
void BM_LocalAtomAddDelete(benchmark::State& state) {
  for (auto _ : state)
    DeleteAtom(AddAtom("Bench atom"));
}
BENCHMARK(BM_LocalAtomAddDelete);

void BM_GlobalAtomAddDeleteAttached(benchmark::State& state) {
  if (!g_other) {
    state.SkipWithError("the other program did not start");
    return;
  }
  for (auto _ : state)
    GlobalDeleteAtom(GlobalAddAtom("Bench atom"));
}
BENCHMARK(BM_GlobalAtomAddDeleteAttached);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) {
    char* none[] = {argv[0], nullptr};
    return PlatRunWinMain(1, none, PeerMain);
  }
  plat::ipc::Connect();
  g_local = MakeWindow("BenchLocal");
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  std::string name = path.substr(path.rfind('/') + 1);
  if (plat::ipc::Connected() && WinExec((name + " --child").c_str(), SW_HIDE) >= 33)
    g_other = FindWindow("BenchPeer", nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_other)
    SendMessage(g_other, kQuit, 0, 0);
  return 0;
}

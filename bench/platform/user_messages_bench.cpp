// Message throughput and repaint cost of the window manager on the headless screen.
#include <benchmark/benchmark.h>

#include "win/testing.h"
#include "win/windows.h"

namespace {

// Returns w + 1, so BM_SendMessage can feed each result into the next send, which shows that every
// reply came back.
LRESULT CountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER)
    return static_cast<LRESULT>(w + 1);
  return DefWindowProc(h, m, w, l);
}

// BeginPaint validates the update region. Without it WM_PAINT would keep coming and PumpUntilIdle
// would have no end to reach.
LRESULT PaintingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    FillRect(dc, &rc, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

HWND Setup(WNDPROC proc) {
  plat::test::StartHeadless(1024, 768);
  WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = 1;
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "Bench";
  RegisterClass(&wc);
  HWND h = CreateWindow("Bench", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 768, 0, 0, 1, nullptr);
  // Handles the messages of the window's creation and first paint here, so they stay out of the
  // timed loops.
  plat::test::PumpUntilIdle();
  return h;
}

void BM_SendMessage(benchmark::State& state) {
  HWND h = Setup(CountingProc);
  WPARAM n = 0;
  for (auto _ : state)
    n = static_cast<WPARAM>(SendMessage(h, WM_USER, n, 0));
  benchmark::DoNotOptimize(n);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendMessage);

void BM_PostAndDispatch(benchmark::State& state) {
  HWND h = Setup(CountingProc);
  MSG m;
  for (auto _ : state) {
    // One message is posted and one removed per pass, so the queue does not grow with the
    // iteration count.
    PostMessage(h, WM_USER, 1, 0);
    PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD);
    DispatchMessage(&m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostAndDispatch);

void BM_RepaintWindowWith50Children(benchmark::State& state) {
  HWND h = Setup(PaintingProc);
  // Ten columns by five rows: child 37 lands at x 700, y 420 with id 38. The children share the
  // parent's class, so PaintingProc paints them too.
  for (int i = 0; i < 50; ++i)
    CreateWindow("Bench", "", WS_CHILD | WS_VISIBLE | WS_BORDER, (i % 10) * 100, (i / 10) * 140, 90, 130, h,
                 static_cast<HMENU>(i + 1), 1, nullptr);
  plat::test::PumpUntilIdle();
  for (auto _ : state) {
    InvalidateRect(h, nullptr, TRUE);
    plat::test::PumpUntilIdle();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("full-screen repaints");
}
BENCHMARK(BM_RepaintWindowWith50Children)->Unit(benchmark::kMillisecond);

}  // namespace

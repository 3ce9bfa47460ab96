// Creating and deleting GDI objects after many others came and went, and playing
// one metafile of brush records again and again: neither may slow down with use.
#include <benchmark/benchmark.h>

#include <chrono>

#include "win/gdi.h"

namespace {

// Creates and deletes n brushes, so the handle table has handed out (and taken
// back) far more handles than it ever held at once.
void Churn(int n) {
  for (int i = 0; i < n; ++i)
    DeleteObject(CreateSolidBrush(RGB(i & 255, 0, 0)));
}

void BM_CreateDeleteBrushAfterChurn(benchmark::State& state) {
  Churn(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    HBRUSH b = CreateSolidBrush(RGB(0, i++ & 255, 0));
    benchmark::DoNotOptimize(b);
    DeleteObject(b);
  }
}
BENCHMARK(BM_CreateDeleteBrushAfterChurn)->Arg(0)->Arg(100000)->ArgName("before");

// The same pair while a metafile recording is open and holds objects of its own:
// the recording hears of every deletion.
void BM_CreateDeleteWhileRecording(benchmark::State& state) {
  Churn(100000);
  HDC rec = CreateMetaFile(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  SelectObject(rec, pen);
  for (auto _ : state)
    DeleteObject(CreateSolidBrush(RGB(0, 0, 9)));
  DeleteMetaFile(CloseMetaFile(rec));
  DeleteObject(pen);
}
BENCHMARK(BM_CreateDeleteWhileRecording);

// A metafile of 25,000 records, each rectangle with a brush of its own (create,
// select, draw, delete), played 30 times. Reports the first and the last play;
// their ratio stays near 1 when replays do not slow down.
void BM_ReplayBrushMetaFile(benchmark::State& state) {
  HDC rec = CreateMetaFile(nullptr);
  for (int records = 0; records < 25000; records += 4) {
    HBRUSH b = CreateSolidBrush(RGB(records & 255, 80, 0));
    SelectObject(rec, b);
    Rectangle(rec, records % 900, records % 700, records % 900 + 30, records % 700 + 20);
    SelectObject(rec, GetStockObject(WHITE_BRUSH));  // a metafile DC hands back no old object
    DeleteObject(b);
  }
  HMETAFILE mf = CloseMetaFile(rec);
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 1024, 768);
  DeleteDC(screen);
  HGDIOBJ oldBm = SelectObject(dc, bm);
  auto play = [&] {
    auto t0 = std::chrono::steady_clock::now();
    PlayMetaFile(dc, mf);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  double first = 0, last = 0;
  for (auto _ : state) {
    first = play();
    for (int i = 1; i < 30; ++i)
      last = play();
  }
  state.counters["first_ms"] = first * 1e3;
  state.counters["last_ms"] = last * 1e3;
  state.counters["last_x_first"] = last / first;
  SelectObject(dc, oldBm);
  DeleteObject(bm);
  DeleteDC(dc);
  DeleteMetaFile(mf);
}
BENCHMARK(BM_ReplayBrushMetaFile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

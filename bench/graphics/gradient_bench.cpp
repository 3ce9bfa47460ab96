// Filling 1,000 gradient rectangles of 200 x 200 pixels, dithered (screen) and banded
// (printer), on a memory bitmap.
#include <benchmark/benchmark.h>

#include "graphics/gradient.h"
#include "win/windows.h"

namespace {

void BM_Gradient1000(benchmark::State& state) {
  const bool banded = state.range(0) != 0;
  const uint8_t style = static_cast<uint8_t>(state.range(1));
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 200, 200);
  DeleteDC(screen);
  HGDIOBJ old = SelectObject(dc, bm);
  PBCContext* pbc = PBCCreate(nullptr, dc, nullptr, 0);
  GfxView view;
  view.hDC = dc;
  view.pbc = pbc;
  view.technology = DT_RASDISPLAY;
  view.flags3 = banded ? GFX_VIEW_SCREENLIKE | GFX_VIEW_HIGHRES : GFX_VIEW_SCREENLIKE;
  const RECT rc{0, 0, 200, 200};
  for (auto _ : state)
    for (int i = 0; i < 1000; ++i)
      GradientFill(&view, &rc, PBCExplicit(RGB(255, 0, 0)), PBCExplicit(RGB(0, 0, 255)), 64, style);
  state.counters["fills/s"] = benchmark::Counter(1000.0, benchmark::Counter::kIsIterationInvariantRate);
  PBCDestroy(pbc);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}
BENCHMARK(BM_Gradient1000)
    ->ArgsProduct({{0, 1}, {17, 29}})
    ->ArgNames({"banded", "style"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

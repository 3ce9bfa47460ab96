// Filling 1,000 gradient rectangles of 200 x 200 pixels on a memory bitmap: banded
// (the printer's way, bands of solid colour) against dithered (the screen's way),
// both timed in the same benchmark so their ratio does not depend on what ran before.
#include <benchmark/benchmark.h>

#include <chrono>

#include "graphics/gradient.h"
#include "win/windows.h"

namespace {

struct Canvas {
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  PBCContext* pbc;
  Canvas() {
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    bm = CreateCompatibleBitmap(screen, 200, 200);
    DeleteDC(screen);
    old = SelectObject(dc, bm);
    pbc = PBCCreate(nullptr, dc, nullptr, 0);
  }
  ~Canvas() {
    PBCDestroy(pbc);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  GfxView View(bool banded) const {
    GfxView view;
    view.hDC = dc;
    view.pbc = pbc;
    view.technology = DT_RASDISPLAY;
    view.flags3 = banded ? GFX_VIEW_SCREENLIKE | GFX_VIEW_HIGHRES : GFX_VIEW_SCREENLIKE;
    return view;
  }
};

void Fill1000(const GfxView& view, uint8_t style) {
  const RECT rc{0, 0, 200, 200};
  for (int i = 0; i < 1000; ++i)
    GradientFill(&view, &rc, PBCExplicit(RGB(255, 0, 0)), PBCExplicit(RGB(0, 0, 255)), 64, style);
}

double Seconds(const GfxView& view, uint8_t style) {
  auto t0 = std::chrono::steady_clock::now();
  Fill1000(view, style);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration fills 1,000 rectangles banded; the dithered fill of the same
// rectangles is timed right after, and x_dithered is banded / dithered.
void BM_Gradient1000(benchmark::State& state) {
  const auto style = static_cast<uint8_t>(state.range(0));
  Canvas canvas;
  const GfxView banded = canvas.View(true), dithered = canvas.View(false);
  Fill1000(banded, style);  // warm
  double bandedSeconds = 0;
  for (auto _ : state)
    bandedSeconds += Seconds(banded, style);
  bandedSeconds /= static_cast<double>(state.iterations());
  Fill1000(dithered, style);
  double ditheredSeconds = 0;
  for (int i = 0; i < 3; ++i)
    ditheredSeconds += Seconds(dithered, style) / 3;
  state.counters["banded_ms"] = bandedSeconds * 1e3;
  state.counters["dithered_ms"] = ditheredSeconds * 1e3;
  state.counters["x_dithered"] = bandedSeconds / ditheredSeconds;
}
BENCHMARK(BM_Gradient1000)->Arg(17)->Arg(19)->Arg(23)->Arg(29)->ArgName("style")->Unit(benchmark::kMillisecond);

}  // namespace

// The object engine on 10,000 rectangles and ellipses with mixed line and fill
// attributes: painting them back to front into a 1024 x 768 memory DC, and picking
// 100,000 points among them. Each measures its baseline in the same run: the same
// shapes drawn with plain GDI calls, and the same points tested against the boxes
// alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "app/mm.h"
#include "bench/graphics/oogs_canvas.h"
#include "graphics/oogs.h"
#include "graphics/pbc.h"
#include "graphics/sysutils.h"
#include "text/te.h"
#include "win/windows.h"

namespace {

constexpr int kW = 1024, kH = 768, kShapes = 10000, kPoints = 100000;
const COLORREF kPalette[8] = {RGB(0, 0, 0),   RGB(255, 255, 255), RGB(200, 40, 40), RGB(30, 130, 60),
                              RGB(40, 70, 200), RGB(240, 180, 0),  RGB(120, 60, 160), RGB(90, 90, 90)};

struct Bench : OogsCanvas {
  std::vector<RECT> boxes;
  std::vector<bool> ellipses;

  Bench() : OogsCanvas(kW, kH, kPalette, 8) {
    std::mt19937 rng(16);
    for (int i = 0; i < kShapes; ++i) {
      const int w = 8 + static_cast<int>(rng() % 90), h = 8 + static_cast<int>(rng() % 70);
      const int x = static_cast<int>(rng() % (kW - w)), y = static_cast<int>(rng() % (kH - h));
      const RECT box{int16_t(x), int16_t(y + h), int16_t(x + w), int16_t(y)};
      RectStyle s;
      OogsDefaultStyle(view, &s);
      const uint8_t widths[] = {LINE_WIDTH_THIN, 1, 2, 4};
      s.line = LineAttr{uint16_t(rng() % 8), widths[rng() % 4], uint8_t(1 + rng() % 7), 0};
      const uint8_t fills[] = {16, 16, 16, 15, 3, 10, 12, 18, 25, 30};
      s.fill = FillAttr{uint16_t(rng() % 8), uint16_t(rng() % 8), fills[rng() % 10]};
      const bool ellipse = rng() % 2 == 0;
      if (!ellipse && rng() % 4 == 0) {
        s.rounded = 1;
        s.corner = 1;
      }
      if (ellipse)
        EllipseCreate(ctx, &box, &s);
      else
        RectCreate(ctx, &box, &s);
      boxes.push_back(box);
      ellipses.push_back(ellipse);
    }
  }
};

Bench& B() {
  static Bench b;
  return b;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_PaintShapes(benchmark::State& state) {
  Bench& b = B();
  double baseline = 0;
  int rounds = 0;
  for (auto _ : state) {
    OogsRedraw(b.ctx, nullptr);
    // Baseline: the same outlines with one solid brush and pen, straight through GDI.
    state.PauseTiming();
    const auto t = std::chrono::steady_clock::now();
    PBCSetPen(b.pbc, PBC_PEN_SOLID, 1, 0);
    PBCSetBrush(b.pbc, PBC_BRUSH_SOLID, 3, 3);
    for (int i = 0; i < kShapes; ++i) {
      const RECT& r = b.boxes[i];
      if (b.ellipses[i])
        Ellipse(b.dc, r.left, r.top, r.right, r.bottom);
      else
        Rectangle(b.dc, r.left, r.top, r.right, r.bottom);
    }
    baseline += Seconds(t);
    ++rounds;
    state.ResumeTiming();
  }
  state.counters["shapes/s"] = benchmark::Counter(kShapes, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["gdi_ms"] = baseline * 1000 / rounds;
}
BENCHMARK(BM_PaintShapes)->Unit(benchmark::kMillisecond);

void BM_PickPoints(benchmark::State& state) {
  Bench& b = B();
  std::mt19937 rng(17);
  std::vector<POINT> points(kPoints);
  for (POINT& p : points) p = POINT{int16_t(rng() % kW), int16_t(rng() % kH)};
  double baseline = 0;
  int rounds = 0;
  long hits = 0, boxHits = 0;
  for (auto _ : state) {
    for (const POINT& p : points) {
      b.view->mouse = p;
      hits += OogsPick(b.ctx, p, b.ctx->head) != nullptr;
    }
    // Baseline: the front-most box that holds the point, in the same order.
    state.PauseTiming();
    const auto t = std::chrono::steady_clock::now();
    for (const POINT& p : points) {
      for (int i = kShapes - 1; i >= 0; --i)
        if (SysPointInRect(&b.boxes[i], p)) {
          ++boxHits;
          break;
        }
    }
    baseline += Seconds(t);
    ++rounds;
    state.ResumeTiming();
  }
  state.counters["picks/s"] = benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["boxes_ms"] = baseline * 1000 / rounds;
  state.counters["hit_share"] = double(hits) / (double(kPoints) * rounds);
  state.counters["box_share"] = double(boxHits) / (double(kPoints) * rounds);
}
BENCHMARK(BM_PickPoints)->Unit(benchmark::kMillisecond);

}  // namespace

// A group of 1,000 curves of 50 Bézier sections each, painted into a 1024 x 768
// memory DC through the object engine (the group clips, tests each member's box and
// flattens every curve). The baseline in the same run draws the same outlines, already
// flattened, with one Polyline call per curve.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "app/mm.h"
#include "bench/graphics/oogs_canvas.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/path.h"
#include "graphics/pbc.h"
#include "text/te.h"
#include "win/windows.h"

namespace {

constexpr int kW = 1024, kH = 768, kCurves = 1000, kSections = 50;
const COLORREF kPalette[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(200, 40, 40), RGB(40, 70, 200)};

struct Bench : OogsCanvas {
  OogsObject* group = nullptr;
  std::vector<std::vector<POINT>> flat;

  Bench() : OogsCanvas(kW, kH, kPalette, 4) {
    group = GroupCreate(ctx);
    std::mt19937 rng(21);
    auto coord = [&](int limit) { return int16_t(rng() % limit); };
    for (int i = 0; i < kCurves; ++i) {
      // Braced initialisers are evaluated left to right, so x is drawn before y and the fixed seed
      // yields the same curves on every run.
      const POINT start{coord(kW), coord(kH)};
      OogsObject* c = PolyCreate(ctx, POLY_KIND_LINE, &start, 0, nullptr, nullptr, nullptr);
      POINT last = start;
      for (int s = 0; s < kSections; ++s) {
        POINT seg[3];
        // Each offset lies in -30 to 30 and is taken from the section's start, not from the point
        // before. The cast to int comes before the subtraction, so a draw of 0 gives -30 and not a
        // huge unsigned value.
        for (POINT& q : seg) q = POINT{int16_t(last.x + int(rng() % 61) - 30), int16_t(last.y + int(rng() % 61) - 30)};
        PolyAddSection(c, POLY_KIND_CURVE, 1, seg);
        last = seg[2];
      }
      GroupAddChild(group, c);
      uint16_t n = 0;
      OogsGetPoints(c, PP_OUTLINECOUNT, &n);
      std::vector<POINT> pts(n + 8);
      // The argument is evaluated before the resize, so the points are written while the vector
      // still has its n + 8 entries, and the returned count then cuts it to length.
      pts.resize(static_cast<size_t>(OogsGetPoints(c, PP_OUTLINE, pts.data())));
      flat.push_back(std::move(pts));
    }
    // With y up the top is the larger value: left 0, top 768, right 1024, bottom 0.
    const RECT clip{0, kH, kW, 0};
    GroupSetClip(group, &clip);
  }
};

// Built on the first call, which falls before the timed loop, and kept for later runs of the
// benchmark.
Bench& B() {
  static Bench b;
  return b;
}

void BM_PaintGroupOfCurves(benchmark::State& state) {
  Bench& b = B();
  double baseline = 0;
  int rounds = 0;
  for (auto _ : state) {
    OogsPaintObject(b.ctx, b.group);
    state.PauseTiming();
    const auto t = std::chrono::steady_clock::now();
    PBCSetPen(b.pbc, PBC_PEN_SOLID, 1, 0);
    for (const std::vector<POINT>& pts : b.flat) Polyline(b.dc, pts.data(), static_cast<int>(pts.size()));
    baseline += std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    ++rounds;
    state.ResumeTiming();
  }
  state.counters["curves/s"] = benchmark::Counter(kCurves, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["polyline_ms"] = baseline * 1000 / rounds;
}
BENCHMARK(BM_PaintGroupOfCurves)->Unit(benchmark::kMillisecond);

}  // namespace

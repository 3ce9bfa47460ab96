// 10,000 TextOut calls of a short line into a 1024 x 768 memory bitmap, against the
// same number of GetTextExtent calls (measuring only), so the figure shows what
// drawing the glyphs costs over laying them out.
#include <benchmark/benchmark.h>

#include <cstring>

#include "win/windows.h"

namespace {

constexpr int kCalls = 10000;
const char kLine[] = "The quick brown fox jumps over the lazy dog 0123456789";

struct Surface {
  HDC dc;
  HBITMAP bm;
  HGDIOBJ oldBm;
  HFONT font;
  HGDIOBJ oldFont;
  // Escapement is in tenths of a degree: 0 draws level and 900 draws straight up.
  explicit Surface(int escapement = 0) {
    dc = CreateCompatibleDC(0);
    bm = CreateBitmap(1024, 768, 1, 32, nullptr);
    oldBm = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, 1024, 768, WHITENESS);
    // The negative height asks for a character height of 13 units, without internal leading; the
    // angle is passed as both escapement and orientation so the glyphs turn with the line.
    font = CreateFont(-13, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
    oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
  }
  ~Surface() {
    // The original font and bitmap go back first, since GDI objects must not be deleted while
    // selected.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBm);
    DeleteObject(font);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

void BM_TextOut(benchmark::State& state) {
  Surface s(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(std::strlen(kLine));
  for (auto _ : state) {
    // The start point cycles within x 400 to 517 and y 300 to 692, so i = 41 lands at 403, 628;
    // the pairs repeat after 200 calls.
    for (int i = 0; i < kCalls; ++i)
      benchmark::DoNotOptimize(TextOut(s.dc, 400 + (i % 40) * 3, 300 + (i % 50) * 8, kLine, n));
  }
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(kCalls), benchmark::Counter::kIsIterationInvariantRate);
  // The line has 54 characters, so one iteration counts 540,000.
  state.counters["chars/s"] =
      benchmark::Counter(static_cast<double>(kCalls) * n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TextOut)->Arg(0)->Arg(900)->Unit(benchmark::kMillisecond);

void BM_TextOutOpaque(benchmark::State& state) {
  Surface s;
  // Replaces the transparent mode the constructor set, so each call also fills the background box
  // behind the text.
  SetBkMode(s.dc, OPAQUE);
  const int n = static_cast<int>(std::strlen(kLine));
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i)
      benchmark::DoNotOptimize(TextOut(s.dc, (i % 40) * 3, (i % 50) * 15, kLine, n));
  }
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(kCalls), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TextOutOpaque)->Unit(benchmark::kMillisecond);

// The baseline of the ratio: the same runs measured, not drawn.
void BM_GetTextExtent(benchmark::State& state) {
  // The extent depends on the selected font, so measuring uses the same surface as drawing.
  Surface s;
  const int n = static_cast<int>(std::strlen(kLine));
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i)
      benchmark::DoNotOptimize(GetTextExtent(s.dc, kLine, n));
  }
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(kCalls), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GetTextExtent)->Unit(benchmark::kMillisecond);

}  // namespace

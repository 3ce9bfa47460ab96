// Playing a metafile of 5,000 records into a memory DC, against drawing the same calls directly;
// and a metafile that makes 10,900 fonts, against the same records without them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "win/gdi.h"

namespace {

void Draw(HDC dc) {
  std::mt19937 rng(3);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
  SelectObject(dc, pen);
  int records = 1;
  while (records < 5000) {
    int x = static_cast<int>(rng() % 1000), y = static_cast<int>(rng() % 700);
    switch (rng() % 4) {
      case 0: Rectangle(dc, x, y, x + 20, y + 15); break;
      case 1: Ellipse(dc, x, y, x + 25, y + 25); break;
      case 2: MoveTo(dc, x, y); break;
      default: LineTo(dc, x + 30, y + 5); break;
    }
    ++records;
  }
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

struct Target {
  HDC dc;
  HBITMAP bm, old;
  Target() {
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    bm = CreateCompatibleBitmap(screen, 1024, 768);
    DeleteDC(screen);
    old = SelectObject(dc, bm);
  }
  ~Target() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

void BM_DirectDrawing(benchmark::State& state) {
  Target t;
  for (auto _ : state)
    Draw(t.dc);
}
BENCHMARK(BM_DirectDrawing)->Unit(benchmark::kMillisecond);

void BM_PlayMetaFile5000(benchmark::State& state) {
  HDC rec = CreateMetaFile(nullptr);
  Draw(rec);
  HMETAFILE mf = CloseMetaFile(rec);
  Target t;
  Draw(t.dc);  // warm: the bitmap's pages and the handle tables, as the played runs find them
  auto d0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i)
    Draw(t.dc);
  double direct = std::chrono::duration<double>(std::chrono::steady_clock::now() - d0).count() / 5;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state)
    PlayMetaFile(t.dc, mf);
  double play = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / state.iterations();
  state.counters["x_direct"] = play / direct;
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 5000,
                                                  benchmark::Counter::kIsRate);
  DeleteMetaFile(mf);
}
BENCHMARK(BM_PlayMetaFile5000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A metafile that creates, selects, uses and deletes 10,900 fonts (a few faces and
// sizes over and over, as documents written by other programs do), played onto a
// 64 x 48 bitmap. The baseline, in the same run, plays the same records with the
// font records taken out.
void RecordFonts(HDC dc, bool fonts) {
  const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
  for (int i = 0; i < 10900; ++i) {
    HFONT f = fonts ? CreateFont(-(8 + i % 5 * 2), 0, 0, 0, (i & 1) ? FW_BOLD : FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0,
                                 0, 0, faces[i % 3])
                    : 0;
    HGDIOBJ old = f ? SelectObject(dc, f) : 0;
    TextOut(dc, i % 40, i % 30, "Ab", 2);
    if (f) {
      SelectObject(dc, old);
      DeleteObject(f);
    }
  }
}

void BM_PlayMetaFileOf10900Fonts(benchmark::State& state) {
  HDC rec = CreateMetaFile(nullptr);
  RecordFonts(rec, true);
  HMETAFILE mf = CloseMetaFile(rec);
  HDC plainRec = CreateMetaFile(nullptr);
  RecordFonts(plainRec, false);
  HMETAFILE plain = CloseMetaFile(plainRec);
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 64, 48);
  DeleteDC(screen);
  HGDIOBJ oldBm = SelectObject(dc, bm);
  PlayMetaFile(dc, plain);
  auto b0 = std::chrono::steady_clock::now();
  PlayMetaFile(dc, plain);
  const double base = std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count();
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state)
    PlayMetaFile(dc, mf);
  const double play = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / state.iterations();
  state.counters["no_fonts_ms"] = base * 1e3;
  state.counters["x_no_fonts"] = play / base;
  SelectObject(dc, oldBm);
  DeleteObject(bm);
  DeleteDC(dc);
  DeleteMetaFile(mf);
  DeleteMetaFile(plain);
}
BENCHMARK(BM_PlayMetaFileOf10900Fonts)->Unit(benchmark::kMillisecond);

}  // namespace

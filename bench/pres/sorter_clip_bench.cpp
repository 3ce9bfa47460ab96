// The page sorter's repaint with 100 pages and copy and paste of 1,000 objects
// through the object clipboard. Baselines, measured in the same run:
// - BM_BlitThumbnails draws the same 100 cached page images into a window-sized
//   memory bitmap, without the sorter's frames, names and layout; BM_SorterRepaint
//   repaints the sorter window (the images already cached) and reports x_blit.
// - BM_CopyObjectRecords copies the same 1,000 objects from page to page and takes
//   them off again; BM_CopyPasteObjects copies them to the clipboard (Edit Copy),
//   pastes them onto another page (Edit Paste, undo recorded) and undoes the paste,
//   and reports x_records.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/cmd.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/pclip.h"
#include "pres/pres.h"
#include "pres/sorter.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// Fills a presentation with 100 small pages and times the sorter and the object clipboard, each
// against a simpler baseline. The idle steps given to WinMain open the presentation, call
// MakePages and run the benchmarks in the order they are registered. That order matters: each
// baseline leaves its mean time in a global, and the benchmark after it divides by that value. The
// sorter pair runs first on the pages as built; the copying pair then goes through FilledPage,
// which empties pages 1 and 2 and puts the 1,000 objects on the first.
constexpr int kPages = 100, kObjects = 1000;

PresInst* g_pres = nullptr;
// Mean microseconds of the two baselines. They stay 0 when a filter leaves the baseline out, and
// the ratio is then not reported.
double g_blitUs = 0, g_copyUs = 0;

double Micros(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void MakePages() {
  RectStyle s;
  OogsDefaultStyle(g_pres->view, &s);
  for (int i = 2; i <= kPages; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Page %d", i);
    GPage* page = GPageCreate(g_pres, name);
    GPageListInsert(g_pres->pages, i, page);
  }
  for (int i = 1; i <= kPages; ++i) {
    GPage* page = GPageListNth(g_pres->pages, i);
    for (int k = 0; k < 5; ++k) {
      // Five boxes in a row, each row 20 units lower than on the page before: the tops run from
      // 5980 on page 1 to 4000 on page 100.
      const RECT box{static_cast<int16_t>(500 + k * 1500), static_cast<int16_t>(6000 - i * 20),
                     static_cast<int16_t>(1500 + k * 1500), static_cast<int16_t>(4000 - i * 20)};
      RectCreate(page->context, &box, &s);
    }
    // Makes the page image now, so that building it does not count in the sorter timings.
    PageBmpUpdate(page, 0);
  }
}

void ShowView(int16_t mode) {
  if (g_pres->viewMode == mode) return;
  CmdExecute(g_pres, 1295, 0, static_cast<uint16_t>(mode), 0, 1);
  // Lets the messages of the view change run out before the caller starts its clock.
  plat::test::PumpUntilIdle();
}

void BM_BlitThumbnails(benchmark::State& state) {
  ShowView(PRES_VIEW_SORTER);
  RECT client{};
  GetClientRect(g_pres->hwndSorter, &client);
  HDC screen = GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = SelectObject(mem, bitmap);
  SorterState* s = SorterOf(g_pres);
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kPages; ++i) {
      const RECT r = SorterThumbRect(s, i);
      // Stops at the first thumbnail that begins below the window, relying on later ones not being
      // higher. With a client height of 600, one starting at 590 is still drawn and one at 600
      // ends the loop.
      if (r.top >= client.bottom) break;
      PageBmpDraw(GPageListNth(g_pres->pages, i), mem, static_cast<int16_t>(r.left), static_cast<int16_t>(r.top));
    }
    total += Micros(start);
    ++runs;
  }
  g_blitUs = total / static_cast<double>(runs);
  state.counters["us"] = g_blitUs;
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(0, screen);
}

void BM_SorterRepaint(benchmark::State& state) {
  ShowView(PRES_VIEW_SORTER);
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    InvalidateRect(g_pres->hwndSorter, nullptr, TRUE);
    // Paints before returning; invalidating alone would leave the work in the queue, outside the
    // measured time.
    UpdateWindow(g_pres->hwndSorter);
    total += Micros(start);
    ++runs;
  }
  const double us = total / static_cast<double>(runs);
  state.counters["us"] = us;
  // 3000 us against a baseline of 1000 us is reported as 3.
  if (g_blitUs > 0) state.counters["x_blit"] = us / g_blitUs;
}

void ClearPage(GPage* page);

// Page 1 holds the 1,000 objects and page 2 is empty (made once, in the page view).
GPage* FilledPage() {
  ShowView(PRES_VIEW_PAGE);
  GPage* page = GPageListNth(g_pres->pages, 1);
  static bool made = false;
  // Later calls return page 1 as it stands, so a benchmark must leave its objects in place and
  // page 2 empty.
  if (made) return page;
  made = true;
  for (int i = 1; i <= 2; ++i) ClearPage(GPageListNth(g_pres->pages, i));
  RectStyle s;
  OogsDefaultStyle(g_pres->view, &s);
  for (int i = 0; i < kObjects; ++i) {
    // A grid of 50 columns and 20 rows without overlap: boxes are 150 wide at steps of 180, and
    // 200 high at steps of 300. The last, i = 999, has left 8920 and top 1300.
    const RECT box{static_cast<int16_t>(100 + (i % 50) * 180), static_cast<int16_t>(7000 - (i / 50) * 300),
                   static_cast<int16_t>(250 + (i % 50) * 180), static_cast<int16_t>(6800 - (i / 50) * 300)};
    RectCreate(page->context, &box, &s);
  }
  return page;
}

void ClearPage(GPage* page) {
  for (OogsObject* o = OogsLastObject(page->context); o;) {
    // The neighbour is fetched first, because o may no longer be in the list after its removal.
    // The background object is stepped over and stays.
    OogsObject* front = OogsStepObject(o, 1);
    if (o != page->background) GPageRemoveObject(page, o);
    o = front;
  }
}

void BM_CopyObjectRecords(benchmark::State& state) {
  GPage* from = FilledPage();
  GPage* to = GPageListNth(g_pres->pages, 2);
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    GPageCopyAllObjects(from, to, 0, 0, 0, 0);
    // Part of the measured time, and needed so that the next round copies onto an empty page
    // again.
    ClearPage(to);
    total += Micros(start);
    ++runs;
  }
  g_copyUs = total / static_cast<double>(runs);
  state.counters["us"] = g_copyUs;
}

void BM_CopyPasteObjects(benchmark::State& state) {
  GPage* from = FilledPage();
  GPage* to = GPageListNth(g_pres->pages, 2);
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    GPageMakeCurrent(g_pres, from);
    // Selects everything but the background for the copy below. This happens in each round, so its
    // cost is part of the result.
    for (OogsObject* o = OogsLastObject(from->context); o; o = OogsStepObject(o, 1))
      if (o != from->background) OogsSelect(o);
    DrawClipCopy(g_pres, 0);
    GPageMakeCurrent(g_pres, to);
    DrawClipPaste(g_pres);
    // Sent, so the undo is finished before the clock is read. It takes the pasted objects off page
    // 2, without which they would pile up from round to round.
    SendMessage(g_pres->hwndPres, WM_COMMAND, CMD_UNDO, 0);
    total += Micros(start);
    ++runs;
  }
  const double us = total / static_cast<double>(runs);
  state.counters["us"] = us;
  if (g_copyUs > 0) state.counters["x_records"] = us / g_copyUs;
}

// Keep each baseline ahead of the benchmark that divides by it.
BENCHMARK(BM_BlitThumbnails)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SorterRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyObjectRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPasteObjects)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  plat::test::SetIdleScript({[] {
                               if (Frame().activePres == 0) SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
                             },
                             [] {
                               g_pres = PresFromWindow(Frame().activePres);
                               if (g_pres == nullptr) return;
                               MakePages();
                               ::benchmark::RunSpecifiedBenchmarks();
                               PostMessage(App().frame, WM_CLOSE, 0, 0);
                             }});
  std::string line;
  const int rc = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  benchmark::Shutdown();
  // Without a presentation nothing was measured, so the exit code is 1 whatever WinMain returned.
  return g_pres ? rc : 1;
}

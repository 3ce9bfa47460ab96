// Printing 50 pages of 200 objects each into a PDF file, and playing a
// transition on a 1024 x 768 screen. Baselines, measured in the same run:
// - BM_CairoPdfSameShapes: Cairo drawing 50 pages of 200 rectangles and
//   ellipses straight into a PDF surface (vectors), written to a file;
//   BM_PrintFiftyPages reports ms per page for both ("ms_per_page").
// - BM_PlainBlit: one full-screen blit of the page bitmap to the screen as a
//   frame; BM_Transition reports the frames per second of the Top transition
//   ("fps", the headless screen does not wait for a refresh) against it.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program/join.h"
#include "app/tavapp.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/outdev.h"
#include "pres/pres.h"
#include "pres/print.h"
#include "pres/show.h"
#include "win/desktop.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// Builds one fifty-page presentation and times four jobs from inside the running program. main
// sets g_dir, hands over two idle steps and enters WinMain; the first step makes sure a
// presentation is open, the second stores it in g_pres, fills it through MakePages and runs the
// registered benchmarks. The two page benchmarks take their shapes from Box, so both draw the same
// geometry, and the two screen benchmarks blit from the bitmap that MakePair sets up. Each
// benchmark keeps its own clock, so its counter leaves out the setup around the timed part.
constexpr int kPages = 50, kObjects = 200;
PresInst* g_pres = nullptr;
std::string g_dir;

// Spreads objects by stepping with remainders, so the same i gives the same place in every run.
// The vertical axis points up, hence top is larger than bottom: i = 100 gives x = 4900 and y =
// 1100, so the box is left 4900, top 1500, right 5500, bottom 1100. The largest values, 9799 and
// 7399, fit int16_t.
RECT Box(int i) {
  const int x = 200 + (i * 137) % 9000, y = 500 + (i * 71) % 6500;
  return RECT{static_cast<int16_t>(x), static_cast<int16_t>(y + 400), static_cast<int16_t>(x + 600),
              static_cast<int16_t>(y)};
}

void MakePages() {
  // Starts at 2 because page 1 is expected to be in the list already; the second loop fetches it
  // like the others.
  for (int p = 2; p <= kPages; ++p) GPageListInsert(g_pres->pages, p, GPageCreate(g_pres, ("P" + std::to_string(p)).c_str()));
  for (int p = 1; p <= kPages; ++p) {
    GPage* page = GPageListNth(g_pres->pages, p);
    for (int i = 0; i < kObjects; ++i) {
      RectStyle s{};
      OogsDefaultStyle(g_pres->view, &s);
      s.fill.foreground = s.fill.background = static_cast<uint16_t>(3 + i % 12);
      s.fill.style = 16;
      // Adding p shifts the sequence by one per page, so neighbouring pages differ. The Cairo
      // benchmark uses the same sum and must keep it to stay comparable.
      const RECT b = Box(i + p);
      if (i % 2)
        RectCreate(page->context, &b, &s);
      else
        EllipseCreate(page->context, &b, &s);
    }
  }
}

void BM_PrintFiftyPages(benchmark::State& state) {
  DevRec* d = Dev(g_pres);
  d->printToFile = 1;
  std::snprintf(d->encodedFileName, sizeof d->encodedFileName, "C:%s/bench.pdf", g_dir.c_str());
  // Turns the Linux path into a DOS one: /tmp becomes C:\tmp\bench.pdf.
  for (char* c = d->encodedFileName; *c; ++c)
    if (*c == '/') *c = '\\';
  d->pagesPerSheet = 1;
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    std::remove((g_dir + "/bench.pdf").c_str());  // no question about replacing it
    const auto start = std::chrono::steady_clock::now();
    if (!PrtPrintJob(g_pres, d)) state.SkipWithError("the job failed");
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  // Averages over all runs: 1000 ms for two runs is 1000 / (2 * 50) = 10 ms per page.
  state.counters["ms_per_page"] = total / (runs * kPages);
}

cairo_status_t Discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

void BM_CairoPdfSameShapes(benchmark::State& state) {
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string path = g_dir + "/cairo.pdf";
    cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), 720, 540);
    cairo_t* cr = cairo_create(pdf);
    for (int p = 1; p <= kPages; ++p) {
      for (int i = 0; i < kObjects; ++i) {
        const RECT b = Box(i + p);
        // Maps the 10000 x 7500 page onto 720 x 540 points and turns the vertical axis over, as
        // Cairo counts downwards. Box(100) has left 4900 and top 1500, which gives x = 352.8 and y
        // = 432.
        const double x = b.left * 0.072, y = (7500 - b.top) * 0.072, w = 600 * 0.072, h = 400 * 0.072;
        cairo_set_source_rgb(cr, (i % 3) / 2.0, (i % 5) / 4.0, (i % 7) / 6.0);
        if (i % 2) {
          cairo_rectangle(cr, x, y, w, h);
        } else {
          // The unit circle is scaled into an ellipse while the path is built. Restoring the
          // matrix before the stroke keeps the path but gives the outline an even width of 0.5.
          cairo_save(cr);
          cairo_translate(cr, x + w / 2, y + h / 2);
          cairo_scale(cr, w / 2, h / 2);
          cairo_arc(cr, 0, 0, 1, 0, 6.2832);
          cairo_restore(cr);
        }
        // Keeps the path for the outline; the stroke below then clears it for the next shape.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 0.5);
        cairo_stroke(cr);
      }
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes out the rest of the PDF, so it belongs inside the timed part.
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  state.counters["ms_per_page"] = total / (runs * kPages);
}

struct Pair {
  HDC screen, mem;
  HBITMAP bm;
  HGDIOBJ old;
};
Pair MakePair() {
  Pair p{};
  p.screen = GetDC(0);
  p.mem = CreateCompatibleDC(p.screen);
  // Made from the screen's context, since a new memory context holds only a monochrome bitmap and
  // would yield another one.
  p.bm = CreateCompatibleBitmap(p.screen, 1024, 768);
  p.old = SelectObject(p.mem, p.bm);
  PatBlt(p.mem, 0, 0, 1024, 768, WHITENESS);
  return p;
}
void FreePair(Pair& p) {
  // The bitmap must leave the context before it is deleted, so the old object goes back first.
  SelectObject(p.mem, p.old);
  DeleteObject(p.bm);
  DeleteDC(p.mem);
  ReleaseDC(0, p.screen);
}

int g_frames = 0;
void Count(int, void*) { ++g_frames; }

void BM_Transition(benchmark::State& state) {
  Pair p = MakePair();
  SSSetFrameObserver(Count, nullptr);
  double seconds = 0;
  long frames = 0;
  for (auto _ : state) {
    // Count only adds, so each round starts from zero and its frames are summed below.
    g_frames = 0;
    const auto start = std::chrono::steady_clock::now();
    SSTransition(p.mem, p.screen, 1024, 768, static_cast<int>(state.range(0)));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames += g_frames;
  }
  SSSetFrameObserver(nullptr, nullptr);
  // Frames over all rounds by time over all rounds: 60 frames in 1.5 s give 40.
  state.counters["fps"] = frames / seconds;
  FreePair(p);
}

void BM_PlainBlit(benchmark::State& state) {
  Pair p = MakePair();
  double seconds = 0;
  long frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ScreenFrameBegin();
    BitBlt(p.screen, 0, 0, 1024, 768, p.mem, 0, 0, SRCCOPY);
    ScreenFrameEnd();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++frames;
  }
  state.counters["fps"] = frames / seconds;
  FreePair(p);
}

BENCHMARK(BM_PrintFiftyPages)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CairoPdfSameShapes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Transition)->Arg(0)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBlit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* tmp = std::getenv("TMPDIR");
  g_dir = std::string(tmp ? tmp : "/tmp");
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  plat::test::SetIdleScript({[] {
                               if (Frame().activePres == 0) SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
                             },
                             [] {
                               g_pres = PresFromWindow(Frame().activePres);
                               if (g_pres == nullptr) return;
                               MakePages();
                               benchmark::RunSpecifiedBenchmarks();
                               // Posted, not sent, so the close is handled after this step has
                               // returned.
                               PostMessage(App().frame, WM_CLOSE, 0, 0);
                             }});
  std::string line;
  const int rc = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  benchmark::Shutdown();
  std::remove((g_dir + "/bench.pdf").c_str());
  std::remove((g_dir + "/cairo.pdf").c_str());
  return g_pres ? rc : 1;
}

// A DOS drawing of 10,000 objects (rectangles, ellipses, polylines of 7 points
// and polygons) imported onto an empty page and the page exported again as a
// drawing. The baseline, measured in the same run on the same file, reads the
// drawing's bytes and writes them to a new file through the record file layer
// (stream files, 32 KiB transfers). import_ms and export_ms are per round;
// x_io is (import + export) over the baseline's read + write.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/filters/dosdrw.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "graphics/oogs_poly.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// One benchmark function carries the whole session: it starts the headless program, queues a
// single idle step and enters WinMain. That step builds the page, exports it once as the source
// drawing, empties the page and then runs the timed rounds of import, export and plain copy. Its
// last act is to post a close message, and the counters are worked out after WinMain has returned.
// The times are added up with separate clock readings, because the library's own timer covers the
// three operations together.
constexpr int kObjects = 10000;

// The program's file calls get a DOS path: /tmp/a.drw becomes C:\tmp\a.drw. The standard library
// calls in this benchmark keep the Linux form.
std::string DosPath(const std::string& linux) {
  std::string p = "C:" + linux;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Build(PresInst* p, GPage* page) {
  RectStyle style{};
  OogsDefaultStyle(p->view, &style);
  const FillAttr fill{3, 12, 1};
  const LineAttr line{1, 2, 0, 0};
  for (int i = 0; i < kObjects; ++i) {
    // Positions are offsets from the frame's left and bottom edges, up to 7999 across and 4999 up.
    // They follow from i alone, so each run draws the same page.
    const int16_t x = int16_t(p->pageFrame.left + (i * 37) % 8000), y = int16_t(p->pageFrame.bottom + (i * 53) % 5000);
    RECT box{x, int16_t(y + 500), int16_t(x + 700), y};
    switch (i % 4) {
      case 0: RectCreate(page->context, &box, &style); break;
      case 1: EllipseCreate(page->context, &box, &style); break;
      case 2: {
        POINT pts[6];
        // The start point is passed separately, so these six make seven in all. They zigzag: k = 0
        // gives (x + 100, y) and k = 1 gives (x + 200, y + 200).
        for (int k = 0; k < 6; ++k) pts[k] = POINT{int16_t(x + 100 * (k + 1)), int16_t(y + (k % 2) * 200)};
        const POINT start{x, y};
        PolyCreate(page->context, POLY_KIND_LINE, &start, 6, pts, &fill, &line);
        break;
      }
      default: {
        const POINT start{x, y};
        // With the start point these two corners make a triangle 400 wide and 300 high.
        const POINT pts[2] = {{int16_t(x + 400), y}, {int16_t(x + 200), int16_t(y + 300)}};
        OogsObject* o = PolyCreate(page->context, POLY_KIND_POLYGON, &start, 2, pts, &fill, &line);
        OogsSetAttr(o, ATTR_CLOSED, 1);
      }
    }
  }
}

void Clear(GPage* page) {
  // The objects are collected first and removed afterwards, so the walk is over before the page's
  // list changes.
  std::vector<OogsObject*> all;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background) all.push_back(o);
  for (OogsObject* o : all) GPageRemoveObject(page, o);
}

// The baseline: the file's bytes read and written again through the file layer.
bool Copy(const std::string& from, const std::string& to) {
  IOFile* in = nullptr;
  IOFile* out = nullptr;
  if (IOOpen(from.c_str(), IO_STREAM_READ, &in) != 0) return false;
  if (IOOpen(to.c_str(), IO_KIND_STREAM | IO_ACCESS_WRITE | IO_CREATE_EMPTY, &out) != 0) {
    // The input is already open at this point and must be closed before leaving.
    IOClose(in, 0);
    return false;
  }
  // The piece size has to fit the 16-bit counts of the read and write calls, whose limit is 65535.
  std::vector<uint8_t> piece(32768);
  bool ok = true;
  for (;;) {
    uint16_t got = 0;
    if (IORead(in, piece.data(), uint16_t(piece.size()), &got) != 0) ok = false;
    // A read that succeeds with no bytes marks the end of the file. An error leaves by the same
    // way but with ok false.
    if (!ok || got == 0) break;
    uint16_t written = 0;
    if (IOWrite(out, piece.data(), got, &written) != 0 || written != got) ok = false;
  }
  IOClose(in, 0);
  // The close stands first in the expression, so the output is closed even after a failed copy,
  // and an error on closing also makes the result false.
  return IOClose(out, 0) == 0 && ok;
}

void BM_DrwImportExport(benchmark::State& state) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/tav_drw_bench";
  std::filesystem::create_directories(dir);
  const std::string drawing = DosPath(dir + "/big.drw"), again = DosPath(dir + "/again.drw"),
                    copy = DosPath(dir + "/copy.drw");
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  PresResetForTest();
  double importTime = 0, exportTime = 0, ioTime = 0, bytes = 0;
  // The step captures the function's locals by reference. That holds because WinMain, which runs
  // it, returns before they go out of scope.
  plat::test::SetIdleScript({[&] {
    PresInst* p = PresFromWindow(Frame().activePres);
    if (p == nullptr) {
      state.SkipWithError("no presentation");
      return;
    }
    GPage* page = p->currentPage;
    Build(p, page);
    if (!DosDrwExport(p, drawing.c_str(), page)) state.SkipWithError("the drawing was not written");
    // The built objects must go before the first import, or the first round would export them
    // together with the imported ones.
    Clear(page);
    bytes = double(std::filesystem::file_size(dir + "/big.drw"));
    for (auto _ : state) {
      auto t = std::chrono::steady_clock::now();
      // The two calls report in opposite ways: the import returns 0 for success, the export
      // returns nonzero.
      if (GETFLDRW(p, 0, page->context, drawing.c_str()) != 0) state.SkipWithError("the drawing did not read");
      importTime += Seconds(t);
      t = std::chrono::steady_clock::now();
      if (!DosDrwExport(p, again.c_str(), page)) state.SkipWithError("the drawing was not written again");
      exportTime += Seconds(t);
      state.PauseTiming();
      // Emptying the page is kept out of the library's time and falls between the clock readings,
      // so neither figure includes it.
      Clear(page);
      ErrClear();
      state.ResumeTiming();
      t = std::chrono::steady_clock::now();
      if (!Copy(drawing, copy)) state.SkipWithError("the baseline failed");
      ioTime += Seconds(t);
    }
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  std::string line;
  WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  const double n = double(state.iterations());
  state.counters["file_KB"] = bytes / 1e3;
  state.counters["import_ms"] = importTime / n * 1e3;
  state.counters["export_ms"] = exportTime / n * 1e3;
  state.counters["io_ms"] = ioTime / n * 1e3;
  // Both sides are totals over the same rounds: 40 ms of import and 20 ms of export against 5 ms
  // of copying give 12.
  state.counters["x_io"] = ioTime > 0 ? (importTime + exportTime) / ioTime : 0;
  std::filesystem::remove_all(dir);
}
// With a fixed count the library does not call the function again and again to find a good number
// of iterations. Each call would start the whole program anew.
BENCHMARK(BM_DrwImportExport)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Reading each test picture 100 times per reader, against reading its bytes
// through the file layer alone; painting a 1024 x 768 8-bit image stretched to
// 1600 x 1200, against a plain blit of the same size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/gfxstart.h"
#include "app/err.h"
#include "app/mm.h"
#include "files/iofile.h"
#include "graphics/image.h"

namespace {

namespace fs = std::filesystem;

// The environment variable wins and is returned as it stands; otherwise the first candidate that
// is a directory comes back as an absolute path, the first three being relative to the working
// directory. An empty string means none was found.
std::string CorpusDir() {
  const char* d = std::getenv("TAV_IMAGE_CORPUS");
  if (d != nullptr) return d;
  for (const char* c : {"tests/graphics/data/images/good", "../tests/graphics/data/images/good",
                        "../../tests/graphics/data/images/good", "/work/shared/corpus/images/good"})
    if (fs::is_directory(c)) return fs::absolute(c).string();
  return {};
}

// Expects an absolute path: /a/b.bmp becomes C:\a\b.bmp, the form handed to both IOOpen and the
// readers.
std::string Dos(const std::string& linux) {
  std::string p = "C:" + linux;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

void Start() {
  // Each benchmark comes through here, and the library may call one several times, so memory is
  // set up only when it is not already.
  if (!MMIsInitialised()) MMInit("/tmp");
  GfxStartup();
}

// Every corpus file the reader takes (24-bit pictures are refused at the header).
std::vector<std::string> Files(const char* ext) {
  std::vector<std::string> out;
  const std::string dir = CorpusDir();
  // Without this return the directory iterator would throw on the empty path; Read turns the empty
  // list into a skipped benchmark.
  if (dir.empty()) return out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ext) out.push_back(Dos(e.path().string()));
  return out;
}

void Read(benchmark::State& state, const char* ext, ImageReader reader) {
  Start();
  const std::vector<std::string> files = Files(ext);
  if (files.empty()) {
    state.SkipWithError("no test pictures found (set TAV_IMAGE_CORPUS)");
    return;
  }
  uint8_t buffer[10000];
  double baseline = 0, readers = 0;
  for (auto _ : state) {
    // The baseline: the same files' bytes through the file layer.
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
      for (const std::string& f : files) {
        IOFile* file = nullptr;
        if (IOOpen(f.c_str(), IO_STREAM_READ, &file) != 0) continue;
        uint16_t got = 0;
        // A short read marks the end: 25,000 bytes take reads of 10,000, 10,000 and 5,000, and a
        // file of exactly 10,000 needs a second read that returns nothing.
        do IORead(file, buffer, sizeof buffer, &got);
        while (got == sizeof buffer);
        IOClose(file, 1);
      }
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
      for (const std::string& f : files) {
        const int16_t slot = reader(f.c_str(), 0);
        // The slot is given back at once, so 100 rounds over the files never hold more than one
        // here; a negative result has none to free.
        if (slot >= 0) ImageSlotFree(slot);
        ErrClear();
      }
    auto t2 = std::chrono::steady_clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    readers += std::chrono::duration<double>(t2 - t1).count();
    // Only the reader half becomes the iteration time, which is why the registrations ask for
    // manual time; otherwise the baseline would be counted too.
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["reads/s"] = benchmark::Counter(100.0 * files.size(), benchmark::Counter::kIsIterationInvariantRate);
  // Both totals cover the same passes, so their quotient needs no averaging: 0.5 s of readers over
  // 0.2 s of plain reads gives 2.5.
  state.counters["x_plain_read"] = baseline > 0 ? readers / baseline : 0;
}

void BM_ReadBmp(benchmark::State& s) { Read(s, ".bmp", ImageReadBmp); }
void BM_ReadPcx(benchmark::State& s) { Read(s, ".pcx", ImageReadPcx); }
void BM_ReadTga(benchmark::State& s) { Read(s, ".tga", ImageReadTarga); }
void BM_ReadTiff(benchmark::State& s) { Read(s, ".tif", ImageReadTiff); }
BENCHMARK(BM_ReadBmp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPcx)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTga)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTiff)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PaintStretched(benchmark::State& state) {
  Start();
  // 1024 x 768 at 8 bits is reduced to fit the table, as any picture of that size is.
  BITMAPINFOHEADER h = ImageInfoHeader(1024, 768, 8);
  const int16_t slot = ImageNew(&h, 0);
  ImageRecord* r = ImageGet(slot);
  for (int k = 0; k < 256; ++k) ImagePalette(r)[k] = RGBQUAD{BYTE(k), BYTE(255 - k), BYTE(k / 2), 0};
  std::vector<uint8_t> row(1024);
  for (uint32_t y = 0; y < 768; ++y) {
    // The cast keeps the low eight bits: x 300 and y 5 give 297, stored as index 41.
    for (uint32_t x = 0; x < 1024; ++x) row[x] = uint8_t(x ^ y);
    ImagePutRow(slot, row.data(), y, 40 + 1024);
  }
  ImageFinish(slot);
  r->x = 0;
  r->y = 0;
  r->cx = 1600;
  r->cy = 1200;
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC because a fresh memory DC holds a monochrome bitmap, and one
  // compatible with it would be monochrome too.
  HBITMAP bm = CreateCompatibleBitmap(screen, 1600, 1200);
  HDC src = CreateCompatibleDC(screen);
  HBITMAP sbm = CreateCompatibleBitmap(screen, 1600, 1200);
  DeleteDC(screen);
  HGDIOBJ old = SelectObject(dc, bm), oldSrc = SelectObject(src, sbm);
  double baseline = 0, paint = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    BitBlt(dc, 0, 0, 1600, 1200, src, 0, 0, SRCCOPY);  // the baseline: a plain blit of the same area
    auto t1 = std::chrono::steady_clock::now();
    ImagePaint(dc, slot);
    auto t2 = std::chrono::steady_clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    paint += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["x_plain_blit"] = baseline > 0 ? paint / baseline : 0;
  // GDI will not delete a bitmap while it is selected into a DC, so the old ones go back first.
  SelectObject(dc, old);
  SelectObject(src, oldSrc);
  DeleteObject(bm);
  DeleteObject(sbm);
  DeleteDC(dc);
  DeleteDC(src);
  ImageSlotFree(slot);
}
BENCHMARK(BM_PaintStretched)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

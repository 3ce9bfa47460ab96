// Exporting 100 pages of mixed objects as placeable metafile files and importing
// each file again as a metafile object (BM_ExportImport100Pages), against the
// baseline of the same drawing calls recorded into a metafile and played back
// straight through the layer (BM_LayerRecordPlay100Pages: each page's recorded
// calls played into a metafile DC, which records them again, and then played
// into a memory DC). Both report MB/s of metafile bits made and read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program/join.h"
#include "app/tavapp.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/metaobj.h"
#include "pres/pagemeta.h"
#include "pres/pres.h"
#include "win/test_user.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// Setup, called from an idle step once a presentation is active, fills 100 pages with shapes and
// text and fixes the path of the one file that every export overwrites. The export benchmark goes
// through the program's own page export and file import. The layer benchmark first has each page
// rendered to a metafile outside the timed loop and then only replays those recordings. Both leave
// the pages with the objects they started with, so the order in which they run does not change the
// work.
constexpr int kPages = 100;
constexpr int kObjectsPerPage = 40;

PresInst* g_pres = nullptr;
std::vector<GPage*> g_pages;
std::string g_dir, g_dos;

void FillPage(GPage* page, int variant) {
  RectStyle st{};
  st.base = ATTR_BASE_DEFAULT;
  for (int i = 0; i < kObjectsPerPage; ++i) {
    // The variant shifts the pattern, so pages differ: object 0 sits at (0, 1000) on page 0 and at
    // (131, 1071) on page 1.
    const int x = (i * 937 + variant * 131) % 8000, y = 1000 + (i * 613 + variant * 71) % 5000;
    st.line = LineAttr{static_cast<uint16_t>(i % 18), 255, 7, 0};
    st.fill = FillAttr{static_cast<uint16_t>((i + variant) % 18), 12, static_cast<uint8_t>(i % 3 ? 16 : 10)};
    RECT box{static_cast<int16_t>(x), static_cast<int16_t>(y + 800), static_cast<int16_t>(x + 1200),
             static_cast<int16_t>(y)};
    switch (i % 4) {
      case 0: RectCreate(page->context, &box, &st); break;
      case 1: EllipseCreate(page->context, &box, &st); break;
      case 2: {
        POINT start{static_cast<int16_t>(x), static_cast<int16_t>(y)};
        POINT pts[3] = {{static_cast<int16_t>(x + 600), static_cast<int16_t>(y + 900)},
                        {static_cast<int16_t>(x + 1200), static_cast<int16_t>(y)},
                        {static_cast<int16_t>(x + 300), static_cast<int16_t>(y + 200)}};
        PolyCreate(page->context, POLY_KIND_POLYGON, &start, 3, pts, &st.fill, &st.line);
        break;
      }
      default: {
        OogsObject* t = TextObjCreateStyled(page->context, &box, &st);
        // 17 is the number of characters in the text and has to change with it.
        TextObjAppendLevelText(t, "Quarterly figures", 17, 1);
        break;
      }
    }
  }
}

void Setup() {
  g_dir = (std::filesystem::temp_directory_path() / ("tav_metafile_bench_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(g_dir);
  // The same file has two names: this DOS form for the program's calls and the Linux form, g_dir +
  // "/page.wmf", for the size query.
  g_dos = "C:" + g_dir + "/page.wmf";
  for (char& c : g_dos)
    if (c == '/') c = '\\';
  // The presentation already has its first page, so the loop starts at 1 and adds 99. The first
  // page it makes is named Page 2.
  g_pages.push_back(g_pres->currentPage);
  for (int n = 1; n < kPages; ++n) {
    GPage* page = GPageCreate(g_pres, ("Page " + std::to_string(n + 1)).c_str());
    // Inserting at the count plus one puts the page at the end, so g_pages and the presentation
    // keep the same order.
    GPageListInsert(g_pres->pages, GPageListCount(g_pres->pages) + 1, page);
    g_pages.push_back(page);
  }
  for (int n = 0; n < kPages; ++n) FillPage(g_pages[n], n);
}

void BM_ExportImport100Pages(benchmark::State& state) {
  GPage* current = g_pres->currentPage;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (GPage* page : g_pages) {
      // The export call takes no page and works on the current one, so that field is switched for
      // each page and put back after the loop.
      g_pres->currentPage = page;
      if (!WmfExportPage(g_pres, g_dos.c_str())) state.SkipWithError("export failed");
      const auto size = static_cast<int64_t>(std::filesystem::file_size(g_dir + "/page.wmf"));
      if (!MfImportFile(g_pres, g_dos.c_str(), page)) state.SkipWithError("import failed");
      // The imported object is taken off again at once. Otherwise the next round would export it
      // along with the page's own 40 objects.
      GPageRemoveObject(page, OogsFirstObject(page->context));
      // The file is counted once as made and once as read: 10 KB on disk adds 20 KB.
      bytes += 2 * size;
    }
  }
  g_pres->currentPage = current;
  state.SetBytesProcessed(bytes);
}

void BM_LayerRecordPlay100Pages(benchmark::State& state) {
  // The drawing calls of each page, as the layer recorded them once.
  std::vector<HMETAFILE> recorded;
  for (GPage* page : g_pages) recorded.push_back(PageRenderMetafile(g_pres, page, &g_pres->pageFrame));
  HDC screen = GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 800, 600);
  HGDIOBJ old = SelectObject(mem, bm);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (HMETAFILE mf : recorded) {
      HDC rec = CreateMetaFile(nullptr);
      const RECT& f = g_pres->pageFrame;
      PlayMetaFile(rec, mf);
      HMETAFILE again = CloseMetaFile(rec);
      // The mapping is set anew for each metafile, since played records can change the DC's state.
      // The mode comes first, because the extents are ignored in the fixed-scale modes.
      SetMapMode(mem, MM_ANISOTROPIC);
      SetWindowOrg(mem, f.left, f.top);
      // With the frame's top above its bottom the vertical extent is negative, which turns the
      // upward page axis into the bitmap's downward one.
      SetWindowExt(mem, f.right - f.left, f.bottom - f.top);
      SetViewportExt(mem, 800, 600);
      PlayMetaFile(mem, again);
      bytes += 2 * static_cast<int64_t>(GlobalSize(GetMetaFileBits(again)));
      DeleteMetaFile(again);
    }
  }
  for (HMETAFILE mf : recorded) DeleteMetaFile(mf);
  // The first bitmap goes back into the DC before bm is deleted, because GDI does not allow
  // deleting a bitmap that is still selected.
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  ReleaseDC(0, screen);
  state.SetBytesProcessed(bytes);
}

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
                               Setup();
                               // Registration waits until Setup has filled g_pages, which both
                               // functions loop over. They run in the order they are registered.
                               benchmark::RegisterBenchmark("BM_LayerRecordPlay100Pages", BM_LayerRecordPlay100Pages)
                                   ->Unit(benchmark::kMillisecond);
                               benchmark::RegisterBenchmark("BM_ExportImport100Pages", BM_ExportImport100Pages)
                                   ->Unit(benchmark::kMillisecond);
                               benchmark::RunSpecifiedBenchmarks();
                               // The folder can go only now, since the export benchmark rewrites
                               // its file there in every round.
                               std::filesystem::remove_all(g_dir);
                             }});
  std::string line;
  const int rc = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  benchmark::Shutdown();
  // g_pres stays null when no presentation became active, and the run then reports failure.
  return g_pres ? rc : 1;
}

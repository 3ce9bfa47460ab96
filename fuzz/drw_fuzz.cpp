// Reads any bytes as a DOS drawing onto the page, writes the page back as a
// drawing and reads that again; the page is emptied after each input. The
// program runs its message loop; the fuzzer's loop runs inside it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/filters/dosdrw.h"
#include "files/filters/imprt.h"
#include "files/filters/portfol.h"
#include "files/iofile.h"
#include "fuzz/input_file.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/test_dialog.h"
#include "win/test_user.h"
#include "win/windows.h"

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const uint8_t* data, size_t size));

namespace {

PresInst* g_pres = nullptr;

[[maybe_unused]] void Clear(GPage* page) {
  std::vector<OogsObject*> all;
  for (OogsObject* o = OogsLastObject(page->context); o != nullptr; o = OogsStepObject(o, 1))
    if (o != page->background) all.push_back(o);
  for (OogsObject* o : all) GPageRemoveObject(page, o);
}

// Deletes the pages past the first `keep` of a list.
[[maybe_unused]] void Trim(GPageList* list, int keep) {
  while (GPageListCount(list) > keep) {
    GPage* page = GPageListNth(list, GPageListCount(list));
    if (g_pres->currentPage == page) GPageMakeCurrent(g_pres, GPageListNth(g_pres->pages, 1));
    for (int i = 1; i <= GPageListCount(g_pres->pages); ++i)
      if (GPageListNth(g_pres->pages, i)->master == page) GPageSetMaster(GPageListNth(g_pres->pages, i), nullptr);
    GPageListUnlink(page);
    GPageDelete(page);
  }
}

int OneInput(const uint8_t* data, size_t size) {
  if (g_pres == nullptr || fuzz_input::g_exiting) return 0;
  GPage* page = g_pres->currentPage;
  if (page == nullptr) return 0;
  DrwReadBytes(g_pres, 1, page->context, data, size, "C:\\FUZZ.DRW");
  ErrClear();
  const std::vector<uint8_t> again = DrwExportBytes(g_pres, page);
  Clear(page);
  DrwReadBytes(g_pres, 0, page->context, again.data(), again.size(), "C:\\FUZZ.DRW");
  ErrClear();
  Clear(page);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) {
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  PresResetForTest();
  fuzz_input::Initialize("drw_fuzz", ".drw");
  plat::test::AnswerMessageBox("", IDNO, false);
  int result = 0;
  plat::test::SetIdleScript({[&] {
    g_pres = PresFromWindow(Frame().activePres);
    result = LLVMFuzzerRunDriver(&argc, &argv, OneInput);
    std::exit(result);
  }});
  std::string line;
  const int ended = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  std::fprintf(stderr, "drw_fuzz: the program ended (%d) before the fuzzer started\n", ended);
  ErrShow();
  return result;
}

// Reads any bytes as a portfolio index: the drawings it lists (mostly missing)
// become pages; the pages it added go again after each input.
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
  const std::string dos = fuzz_input::Write(data, size);
  if (dos.empty()) return 0;
  const int pages = GPageListCount(g_pres->pages), masters = GPageListCount(g_pres->masters);
  BatchartImport(g_pres, dos.c_str());
  ErrClear();
  Trim(g_pres->pages, pages);
  Trim(g_pres->masters, masters);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) {
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  PresResetForTest();
  fuzz_input::Initialize("portfolio_fuzz", ".pfl");
  plat::test::AnswerMessageBox("", IDNO, false);
  int result = 0;
  plat::test::SetIdleScript({[&] {
    g_pres = PresFromWindow(Frame().activePres);
    result = LLVMFuzzerRunDriver(&argc, &argv, OneInput);
    std::exit(result);
  }});
  std::string line;
  const int ended = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  std::fprintf(stderr, "portfolio_fuzz: the program ended (%d) before the fuzzer started\n", ended);
  ErrShow();
  return result;
}

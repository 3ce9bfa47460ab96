// Reads any bytes as a DOS chart file onto the current page of
// a running presentation; what came in goes
// again. The fuzzer's loop runs inside the program's message loop.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/dchart.h"
#include "files/picimp.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/test_user.h"
#include "win/windows.h"

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const uint8_t* data, size_t size));

namespace {

PresInst* g_pres = nullptr;

void ClearPage(PresInst* pres) {
  GPage* page = pres->currentPage;
  for (OogsObject* o = OogsFirstObject(page->context); o;) {
    OogsObject* back = OogsStepObject(o, 0);
    if (o != page->background) GPageRemoveObject(page, o);
    o = back;
  }
}

int OneInput(const uint8_t* data, size_t size) {
  if (g_pres == nullptr) return 0;
  DosChartDrawBytes(g_pres, data, size, g_pres->currentContext);
  ClearPage(g_pres);
  ErrClear();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) {
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  PresResetForTest();
  int result = 0;
  plat::test::SetIdleScript({[&] {
    g_pres = PresFromWindow(Frame().activePres);
    result = LLVMFuzzerRunDriver(&argc, &argv, OneInput);
    std::exit(result);
  }});
  std::string line;
  const int ended = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  std::fprintf(stderr, "dchart_fuzz: the program ended (%d) before the fuzzer started\n", ended);
  ErrShow();
  return result;
}

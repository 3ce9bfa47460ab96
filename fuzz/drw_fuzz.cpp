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
#include "fuzz/in_program.h"
#include "fuzz/input_file.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/test_dialog.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

using fuzz_program::g_pres;

int OneInput(const uint8_t* data, size_t size) {
  if (g_pres == nullptr || fuzz_input::g_exiting) return 0;
  GPage* page = g_pres->currentPage;
  if (page == nullptr) return 0;
  DrwReadBytes(g_pres, 1, page->context, data, size, "C:\\FUZZ.DRW");
  ErrClear();
  const std::vector<uint8_t> again = DrwExportBytes(g_pres, page);
  fuzz_program::ClearPage(page);
  DrwReadBytes(g_pres, 0, page->context, again.data(), again.size(), "C:\\FUZZ.DRW");
  ErrClear();
  fuzz_program::ClearPage(page);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) {
  return fuzz_program::Run(argc, argv, "drw_fuzz", OneInput, [] {
    fuzz_input::Initialize("drw_fuzz", ".drw");
    plat::test::AnswerMessageBox("", IDNO, false);
  });
}

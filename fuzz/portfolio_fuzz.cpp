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
  // With no presentation to import into, or once exiting has begun, the input is dropped before
  // any file is written for it.
  if (g_pres == nullptr || fuzz_input::g_exiting) return 0;
  const std::string dos = fuzz_input::Write(data, size);
  if (dos.empty()) return 0;
  // Both counts must be taken before the import, since they are what the two lists are trimmed by
  // afterwards: with 1 page before and 4 after, the count of 1 tells the three new pages from the
  // old one.
  const int pages = GPageListCount(g_pres->pages), masters = GPageListCount(g_pres->masters);
  BatchartImport(g_pres, dos.c_str());
  // Errors an input raised are cleared here so that they don't carry over into the next one.
  ErrClear();
  fuzz_program::TrimPages(g_pres->pages, pages);
  fuzz_program::TrimPages(g_pres->masters, masters);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) {
  return fuzz_program::Run(argc, argv, "portfolio_fuzz", OneInput, [] {
    fuzz_input::Initialize("portfolio_fuzz", ".pfl");
    plat::test::AnswerMessageBox("", IDNO, false);
  });
}

// Reads any bytes as a binary metafile onto the current page of a running
// presentation, then removes what came in. The program runs its message loop;
// the fuzzer's loop runs inside it, from the first idle step.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/cgm.h"
#include "fuzz/in_program.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

using fuzz_program::g_pres;

int OneInput(const uint8_t* data, size_t size) {
  if (g_pres == nullptr) return 0;
  CgmReadBytes(g_pres, data, size, nullptr);
  fuzz_program::ClearPage(g_pres->currentPage);
  ErrClear();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) { return fuzz_program::Run(argc, argv, "cgm_fuzz", OneInput); }

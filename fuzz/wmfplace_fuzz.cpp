// Reads any bytes as a placeable metafile file put on a page, as File Import
// does; a picture made is split into drawing objects and its text walked, and
// whatever it made goes again. The program runs its message loop; the fuzzer's
// loop runs inside it, from the first idle step.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "fuzz/in_program.h"
#include "fuzz/input_file.h"
#include "pres/gpage.h"
#include "pres/metaobj.h"
#include "pres/pres.h"
#include "win/test_dialog.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

using fuzz_program::g_pres;

int OneInput(const uint8_t* data, size_t size) {
  const std::string dos = fuzz_input::Write(data, size);
  if (dos.empty() || g_pres == nullptr || g_pres->currentPage == nullptr) return 0;
  GPage* page = g_pres->currentPage;
  if (MfImportFile(g_pres, dos.c_str(), page)) {
    OogsObject* picture = OogsFirstObject(page->context);
    MfEnumText(g_pres, nullptr, picture, [](PresInst*, void*, const char*, uint16_t) -> int16_t { return 1; },
               nullptr);
    MfUngroup(g_pres, page, picture, 0);
  }
  fuzz_program::ClearPage(page);
  ErrClear();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) {
  return fuzz_program::Run(argc, argv, "wmfplace_fuzz", OneInput, [] {
    fuzz_input::Initialize("wmfplace_fuzz", ".wmf");
    plat::test::AnswerMessageBox("", IDOK, false);
  });
}

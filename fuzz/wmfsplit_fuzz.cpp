// Splits any bytes as the bits of a metafile object (as a pasted picture or a
// link update hands them over) into drawing objects of a page, and walks their
// texts; every object made goes again. The program runs its message loop; the
// fuzzer's loop runs inside it, from the first idle step.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/err.h"
#include "app/mm.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "fuzz/in_program.h"
#include "pres/gpage.h"
#include "pres/metaobj.h"
#include "pres/pres.h"
#include "pres/wmfsplit.h"
#include "win/test_dialog.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

using fuzz_program::g_pres;
OogsObject* g_box = nullptr;  // the metafile object the pieces are placed by

int OneInput(const uint8_t* data, size_t size) {
  if (g_pres == nullptr || g_pres->currentPage == nullptr || size > 65472) return 0;
  GPage* page = g_pres->currentPage;
  if (g_box == nullptr) {
    static const uint8_t kEmpty[] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    auto* bits = static_cast<uint8_t*>(MMHeapSBlkAlloc(page->heap, sizeof kEmpty, 0));
    std::memcpy(bits, kEmpty, sizeof kEmpty);
    const int16_t picture[4] = {MM_ANISOTROPIC, 1000, 1000, 0};
    const RECT frame{1000, 6000, 7000, 1000};
    g_box = MfCreateObject(g_pres, page, bits, sizeof kEmpty, picture, nullptr, &frame);
    if (g_box == nullptr) return 0;
  }
  MfsEnumText(g_pres, data, static_cast<uint32_t>(size), nullptr, g_box,
              [](PresInst*, void*, const char*, uint16_t) -> int16_t { return 1; }, nullptr);
  MfsSplitObject(g_pres, data, static_cast<uint32_t>(size), page, g_box, 0);
  fuzz_program::ClearPage(page, g_box);
  ErrClear();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) {
  return fuzz_program::Run(argc, argv, "wmfsplit_fuzz", OneInput, [] {
    MMInit("/tmp");
    plat::test::AnswerMessageBox("", IDOK, false);
  });
}

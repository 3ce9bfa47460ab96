// Reads any bytes as a symbol library of the browsed kind: its thumbnail records
// into the presentation's library state, then its pages once, then every symbol
// looked up and inserted onto the page and taken off again. The program runs its
// message loop; the fuzzer's loop runs inside it, from the first idle step.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/cmd.h"
#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "edit/symlib.h"
#include "fuzz/in_program.h"
#include "fuzz/input_file.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/test_dialog.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

using fuzz_program::g_pres;

int OneInput(const uint8_t* data, size_t size) {
  const std::string dos = fuzz_input::Write(data, size);
  if (dos.empty() || g_pres == nullptr) return 0;
  SymLoadLibrary(g_pres, dos.c_str());
  ErrClear();
  auto* s = static_cast<SymLibState*>(g_pres->symbols);
  if (s != nullptr) {
    for (int n = 0; n < s->count && n < 64; ++n) (void)SymThumbnail(s, n);
    if (SymLoadPages(g_pres, s)) {
      for (int n = 0; n < 8; ++n) {
        void* undo = nullptr;
        CmdArgs args;
        args.w1 = static_cast<uint16_t>(n);
        if (SymInsertDo(g_pres, 3, &undo, args)) SymInsertUndo(g_pres, 0, undo);
        if (undo != nullptr) UndoBufFree(g_pres, undo);
      }
    }
  }
  ErrClear();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) {
  return fuzz_program::Run(argc, argv, "symlib_fuzz", OneInput, [] {
    fuzz_input::Initialize("symlib_fuzz", ".sym");
    plat::test::AnswerMessageBox("", IDYES, false);
  });
}

// Reads any bytes as a palette file (PAL) into a copy of the presentation's
// palette, and also as a bare palette record of either stored form, which the
// presentation then takes; each is written again in both forms. The program runs
// its message loop; the fuzzer's loop runs inside it, from the first idle step.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "edit/palette.h"
#include "fuzz/in_program.h"
#include "fuzz/input_file.h"
#include "pres/pres.h"
#include "win/test_dialog.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

using fuzz_program::g_pres;

int OneInput(const uint8_t* data, size_t size) {
  if (g_pres == nullptr) return 0;
  const std::string dos = fuzz_input::Write(data, size);
  if (!dos.empty()) {
    auto* copy = new PaletteInfo;
    PalCopy(copy, PalInfo(g_pres));
    PalReadFile(g_pres, dos.c_str(), copy);
    delete copy;
  }
  // The same bytes as a record, padded to each form's length when shorter.
  for (uint16_t length : {PAL_OLD_RECORD_SIZE, PAL_RECORD_SIZE}) {
    std::vector<uint8_t> rec(data, data + std::min<size_t>(size, length));
    rec.resize(length, 0);
    PalReadRecord(g_pres, length, rec.data(), 1);
    for (uint16_t old : {0, 1}) {
      std::vector<uint8_t> out(PalRecordSize(old));
      PalFillRecord(g_pres, out.data(), old);
    }
  }
  g_pres->palOldMap = nullptr;
  ErrClear();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) {
  return fuzz_program::Run(argc, argv, "palette_fuzz", OneInput, [] {
    fuzz_input::Initialize("palette_fuzz", ".pal");
    plat::test::AnswerMessageBox("", IDYES, false);
  });
}

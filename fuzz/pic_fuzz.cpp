// Reads any bytes (after the PIC header) as a PIC graph onto the current page of
// a running presentation, with and without shape analysis; what came in goes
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
  static const uint8_t header[PIC_HEADER_SIZE] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                                  0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};
  std::vector<uint8_t> bytes(header, header + PIC_HEADER_SIZE);
  bytes.insert(bytes.end(), data, data + size);
  for (uint16_t raw : {0, 1}) {
    PicReadBytes(g_pres, bytes.data(), bytes.size(), raw);
    fuzz_program::ClearPage(g_pres->currentPage);
  }
  ErrClear();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) { return fuzz_program::Run(argc, argv, "pic_fuzz", OneInput); }

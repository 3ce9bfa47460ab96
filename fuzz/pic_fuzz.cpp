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
  static const uint8_t header[PIC_HEADER_SIZE] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                                  0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};
  std::vector<uint8_t> bytes(header, header + PIC_HEADER_SIZE);
  bytes.insert(bytes.end(), data, data + size);
  for (uint16_t raw : {0, 1}) {
    PicReadBytes(g_pres, bytes.data(), bytes.size(), raw);
    ClearPage(g_pres);
  }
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
  std::fprintf(stderr, "pic_fuzz: the program ended (%d) before the fuzzer started\n", ended);
  ErrShow();
  return result;
}

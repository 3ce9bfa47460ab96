// Reads any bytes as a native document file: the binding's header check, the
// opening check, then every logical record to the end or the first error.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/mm.h"
#include "files/ospio.h"
#include "files/tool.h"

namespace {

std::string g_file;
bool g_exiting = false;  // set when the program ends: later inputs return at once

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MMInit("/tmp");
  g_file = "/tmp/native_fuzz_" + std::to_string(getpid()) + ".pre";
  std::atexit([] {
    g_exiting = true;
    std::remove(g_file.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_exiting) return 0;
  FILE* f = std::fopen(g_file.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string dos = "C:" + g_file;
  for (char& c : dos)
    if (c == '/') c = '\\';
  PresDocFile* b = nullptr;
  uint32_t version = 0;
  if (OspIOOpenFile(dos.c_str(), &b, &version, 1) == 0) {
    static std::vector<uint8_t> buffer(OSP_MAX_LOGICAL);
    IOFile* file = ToolFileRecHandle(b);
    uint16_t tag = 0, length = 0;
    for (int i = 0; i < 100000; ++i) {
      if (OspIOReadRec(file, &tag, &length, buffer.data()) != 0 || tag == IO_END_RECORD) break;
      if (tag == OSP_TAG_PRESINFO) {
        uint8_t info[OSP_PRESINFO_SIZE] = {};
        DrwReadPresInfo(info, length, buffer.data(), version);
      }
    }
    ToolCloseFile(b);
  }
  ErrClear();
  return 0;
}

// Reads any bytes as a native document file: the binding's header check, the
// opening check, then every logical record to the end or the first error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/err.h"
#include "files/ospio.h"
#include "files/tool.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz_input::Initialize("native_fuzz", ".pre"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dos = fuzz_input::Write(data, size);
  if (dos.empty()) return 0;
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

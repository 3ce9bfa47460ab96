// Maps any text as a DOS path to a Linux path, for reading and for creating (which
// only names the file; nothing is created).
#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/dospath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);
  std::string out;
  plat::dos::ToLinux(path, out, false);
  plat::dos::ToLinux(path, out, true);
  plat::dos::FromLinux(path);
  return 0;
}

// Reads any bytes as a SYLK file, for cells and names, directly and through the
// data-file layer.
#include "fuzz/datafile_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return datafile_fuzz::Initialize("sylk_fuzz", ".slk"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return datafile_fuzz::TestOneInput(5, data, size);
}

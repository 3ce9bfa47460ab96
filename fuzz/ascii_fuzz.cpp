// Reads any bytes as ASCII text, as numbers and as lines, directly and through
// the data-file layer.
#include "fuzz/datafile_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return datafile_fuzz::Initialize("ascii_fuzz", ".txt"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  datafile_fuzz::TestOneInput(6, data, size);
  return datafile_fuzz::TestOneInput(7, data, size);
}

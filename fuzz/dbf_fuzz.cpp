// Reads any bytes as a dBASE table, directly and through the data-file layer.
#include "fuzz/datafile_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return datafile_fuzz::Initialize("dbf_fuzz", ".dbf"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return datafile_fuzz::TestOneInput(4, data, size);
}

// Reads any bytes as a worksheet of either record family, for cells and names,
// directly and through the data-file layer.
#include "fuzz/datafile_reader.h"
#include "links/wkread.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return datafile_fuzz::Initialize("wk_fuzz", ".wk1"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  datafile_fuzz::TestOneInput(0, data, size);  // the second family
  return datafile_fuzz::TestOneInput(1, data, size);  // the first, with its code-page pass
}

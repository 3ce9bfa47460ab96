// Reads any bytes as a .pcx picture file, for display and for printing, and frees the image.
#include "fuzz/image_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return image_fuzz::Initialize(".pcx"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return image_fuzz::TestOneInput(ImageReadPcx, data, size);
}

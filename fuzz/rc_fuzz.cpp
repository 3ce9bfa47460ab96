// Compiles any text as a resource script, and reads it as an image file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/rc/rc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Image names resolve in a folder that holds no images.
  rc::Result r = rc::Compile({rc::Script{"fuzz.rc", text, "/nonexistent"}});
  (void)r;
  rc::Picture pic;
  std::vector<rc::Diagnostic> errors;
  rc::ParsePicture("fuzz.pix", text, pic, errors);
  return 0;
}

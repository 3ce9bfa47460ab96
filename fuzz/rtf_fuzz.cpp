// Reads any bytes as rich text from the clipboard: the outline probe and the
// conversion to the outliner's tagged text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/rtfin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  RtfRead(text, size, false, nullptr);
  std::string out;
  if (RtfRead(text, size, true, &out) && out.size() >= RTF_OUTPUT_LIMIT) __builtin_trap();
  return 0;
}

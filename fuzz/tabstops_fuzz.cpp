// Tab stop texts come from files and the clipboard: every one of them
// must give strictly rising stops within the right limit and then end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/te_compose.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int16_t limit = static_cast<int16_t>(data[0] | (data[1] << 8));
  std::string tabs(reinterpret_cast<const char*>(data + 2), size - 2);
  TeTabState st{tabs.c_str(), limit, nullptr, 0, TE_TAB_LEFT};
  int16_t x = 0;
  for (int n = 0; TeNextTabStop(&st, 1, x); ++n) {
    if (st.stop <= x || st.stop > limit || n > 40000) std::abort();
    x = static_cast<int16_t>(st.stop);
  }
  return 0;
}

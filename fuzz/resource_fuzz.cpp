// Parses any bytes as each binary resource template: menu, accelerator table, dialog,
// cursor and icon image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "resource/templates.h"

using namespace plat::res;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MenuTemplate menu;
  ParseMenuTemplate(data, size, menu);
  std::vector<AccelEntry> accel;
  ParseAccelTable(data, size, accel);
  DialogTemplate dialog;
  ParseDialogTemplate(data, size, dialog);
  CursorImage image;
  ParseCursorImage(data, size, true, image);
  ParseCursorImage(data, size, false, image);
  return 0;
}

// The drawing services table.
#include "app/drawserv.h"

namespace {

// All slots start null, so AppCreateHelvFont works before any install: it tests its slot and
// otherwise builds the 13-unit font itself.
AppDrawServices g_draw{};

}  // namespace

void AppDrawServicesInstall(const AppDrawServices* services) {
  g_draw = services != nullptr ? *services : AppDrawServices{};
}

const AppDrawServices& AppDraw() { return g_draw; }

HFONT AppCreateHelvFont() {
  if (g_draw.sysCreateHelvFont != nullptr) return g_draw.sysCreateHelvFont();
  LOGFONT lf{};
  lf.lfHeight = 13;
  lf.lfWeight = FW_NORMAL;
  lstrcpy(lf.lfFaceName, "Helv");
  return CreateFontIndirect(&lf);
}

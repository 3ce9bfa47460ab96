#include "app/program/join.h"

#include "app/dbg.h"
#include "app/drawserv.h"
#include "app/subsys.h"
#include "chart/model/chobj.h"
#include "edit/ruler.h"
#include "files/filecmd.h"
#include "graphics/gfxdebug.h"
#include "graphics/marker.h"
#include "graphics/pbc.h"
#include "graphics/sysutils.h"
#include "links/tlm.h"
#include "pres/pres.h"

namespace {

void ApplyToGraphics() {
  const DbgState& s = Dbg();
  GfxSetDebugFlags(s.debugFlags, s.debugLevel);
}

}  // namespace

void TavJoinSubsystems() {
  AppSubsystemHooks hooks{};
  PresJoinApp(&hooks);
  FilesJoinApp(&hooks);
  ChObjJoinApp(&hooks);
  TlmJoinApp(&hooks);
  TRJoinApp(&hooks);
  AppSubsystemsInstall(&hooks);
  // The shared controls of the frame draw through the graphics engine's services.
  AppDrawServices draw{
      .pbcCreate = PBCCreate,
      .pbcDestroy = PBCDestroy,
      .pbcSetPalette = PBCSetPalette,
      .pbcSetDC = PBCSetDC,
      .pbcSetPen = PBCSetPen,
      .pbcSetBrush = PBCSetBrush,
      .pbcColorToRGB = PBCColorToRGB,
      .pbcGdiPenStyle = PBCGdiPenStyle,
      .markerPortCreate = MarkerPortCreate,
      .markerPortDestroy = MarkerPortDestroy,
      .markerPortSetDC = MarkerPortSetDC,
      .markerPortSet = MarkerPortSet,
      .markerDraw = MarkerDraw,
      .markerDrawBullet = MarkerDrawBullet,
      .sysSetWindowMapping = SysSetWindowMapping,
      .sysCreateHelvFont = SysCreateHelvFont,
  };
  AppDrawServicesInstall(&draw);
  PresInstallHooks();  // the commands presentations take from the dispatcher
  // The drawing layer prints through the debug log and follows its flags
  // whenever they change (DbgInit applies them first).
  GfxSetDebugSink(DbgPrintText);
  Dbg().changed = ApplyToGraphics;
}

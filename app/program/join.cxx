#include "app/program/join.h"

#include "app/dbg.h"
#include "app/subsys.h"
#include "chart/model/chobj.h"
#include "edit/ruler.h"
#include "files/filecmd.h"
#include "graphics/gfxdebug.h"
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
  PresInstallHooks();  // the commands presentations take from the dispatcher
  // The drawing layer prints through the debug log and follows its flags
  // whenever they change (DbgInit applies them first).
  GfxSetDebugSink(DbgPrintText);
  Dbg().changed = ApplyToGraphics;
}

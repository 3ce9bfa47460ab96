// The editing subsystem's entries as the presentation reaches them.
#include "pres/presedit.h"

namespace {

int InitNothing(PresInst*) { return 1; }
void NoDefaults(PresInst*, GPage*, OogsObject*) {}
void NoCommand(PresInst*, int) {}
void NoView(PresInst*) {}
void NoDialog(PresInst*, int, int, int) {}

const PresEditHooks kFallback{InitNothing, NoDefaults, NoCommand, NoView, NoDialog, NoView};
PresEditHooks g_edit = kFallback;

}  // namespace

void PresSetEditHooks(const PresEditHooks* hooks) {
  g_edit = kFallback;
  if (hooks == nullptr) return;
  if (hooks->attrInstInit) g_edit.attrInstInit = hooks->attrInstInit;
  if (hooks->attrApplyDefaults) g_edit.attrApplyDefaults = hooks->attrApplyDefaults;
  if (hooks->unitsGridCmd) g_edit.unitsGridCmd = hooks->unitsGridCmd;
  if (hooks->unitsGridApplyView) g_edit.unitsGridApplyView = hooks->unitsGridApplyView;
  if (hooks->attrDlgCmd) g_edit.attrDlgCmd = hooks->attrDlgCmd;
  if (hooks->symbolBrowse) g_edit.symbolBrowse = hooks->symbolBrowse;
}

const PresEditHooks& PresEdit() { return g_edit; }

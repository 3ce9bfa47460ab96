// The editing subsystem's entries as the presentation reaches them.
#include "pres/presedit.h"

#include "app/err.h"

namespace {

int InitNothing(PresInst*) { return 1; }
void NoDefaults(PresInst*, GPage*, OogsObject*) {}
void NoCommand(PresInst*, int) {}
void NoView(PresInst*) {}

// A dialog the user asked for (a double click on a tool, a double click on an
// object) that is not there says so rather than doing nothing.
void NotThere(const char* what) {
  // ErrPush1 queues the message with its argument first, since ErrShow has nothing of this failure
  // to show until then.
  ErrPush1(ERR_ERROR, ERR_CMD_NOT_IMPLEMENTED, what);
  ErrShow();
}
// The first int is the hook's kind: 0 names "261" in the message and any other value "262". The
// tool and the flag play no part.
void NoDialog(PresInst*, int defaults, int, int) { NotThere(defaults ? "262" : "261"); }
void NoSymbols(PresInst*) { NotThere("Add Symbols"); }

// Without the editing subsystem the presentation still knows what is edited.
void BeginEdit(PresInst* pres, HWND, OogsObject* object) {
  // The object is stored before the mode goes on and cleared only after it goes off, so
  // PresSetTextEditMode finds it in the field both times.
  pres->textEditObject = object;
  PresSetTextEditMode(pres, 1);
}
void EndEdit(PresInst* pres) {
  PresSetTextEditMode(pres, 0);
  pres->textEditObject = nullptr;
}
void NoRuler(PresInst*, int, int) {}
// The answer is 1 because 0 would refuse the view.
int16_t EnterNothing(PresInst*) { return 1; }
void NoOutliner(PresInst*) {}
int NoMenuCommand(PresInst*, int) { return 0; }

// Each hook has an entry here, which lets callers such as DrwApplyPresInfo call through PresEdit()
// without a null test. A hook added to the struct but not here would be a null pointer.
const PresEditHooks kFallback{.attrInstInit = InitNothing,
                              .attrApplyDefaults = NoDefaults,
                              .unitsGridCmd = NoCommand,
                              .unitsGridApplyView = NoView,
                              .attrDlgCmd = NoDialog,
                              .symbolBrowse = NoSymbols,
                              .textEditBegin = BeginEdit,
                              .textEditEnd = EndEdit,
                              .rulerUpdate = NoRuler,
                              .otlEnterView = EnterNothing,
                              .otlLeaveView = NoOutliner,
                              .otlDestroy = NoOutliner,
                              .symDestroy = NoOutliner,
                              .menuCommand = NoMenuCommand};
PresEditHooks g_edit = kFallback;

}  // namespace

void PresSetEditHooks(const PresEditHooks* hooks) {
  // Starting from the fallbacks means installs do not add up: after one table with only
  // menuCommand and a second with only rulerUpdate, menuCommand is NoMenuCommand again. The
  // argument must not be the table PresEdit() returns, which this line overwrites before it is
  // read.
  g_edit = kFallback;
  if (hooks == nullptr) return;
  // Entries are copied one by one, so a new hook needs its own line here or its fallback stays in
  // force.
  if (hooks->attrInstInit) g_edit.attrInstInit = hooks->attrInstInit;
  if (hooks->attrApplyDefaults) g_edit.attrApplyDefaults = hooks->attrApplyDefaults;
  if (hooks->unitsGridCmd) g_edit.unitsGridCmd = hooks->unitsGridCmd;
  if (hooks->unitsGridApplyView) g_edit.unitsGridApplyView = hooks->unitsGridApplyView;
  if (hooks->attrDlgCmd) g_edit.attrDlgCmd = hooks->attrDlgCmd;
  if (hooks->symbolBrowse) g_edit.symbolBrowse = hooks->symbolBrowse;
  if (hooks->textEditBegin) g_edit.textEditBegin = hooks->textEditBegin;
  if (hooks->textEditEnd) g_edit.textEditEnd = hooks->textEditEnd;
  if (hooks->rulerUpdate) g_edit.rulerUpdate = hooks->rulerUpdate;
  if (hooks->otlEnterView) g_edit.otlEnterView = hooks->otlEnterView;
  if (hooks->otlLeaveView) g_edit.otlLeaveView = hooks->otlLeaveView;
  if (hooks->otlDestroy) g_edit.otlDestroy = hooks->otlDestroy;
  if (hooks->symDestroy) g_edit.symDestroy = hooks->symDestroy;
  if (hooks->menuCommand) g_edit.menuCommand = hooks->menuCommand;
}

// The reference is to the live table: a caller that keeps it sees later installs, while a copied
// function pointer does not change.
const PresEditHooks& PresEdit() { return g_edit; }

namespace {
// With these, set-up succeeds, a palette file counts as not taken and the dialog as cancelled.
// loadFile spells out its return type because a plain 0 would make the lambda return int, which
// does not convert to this pointer type.
const PresPaletteHooks kPaletteFallback{.create = [](PresInst*) { return 1; },
                                        .free = [](PresInst*) {},
                                        .loadFile = [](PresInst*, const char*, int) -> uint16_t { return 0; },
                                        .colourMapDialog = [](PresInst*, HWND) { return 0; }};
PresPaletteHooks g_palette = kPaletteFallback;
}  // namespace

void PresSetPaletteHooks(const PresPaletteHooks* hooks) {
  // The reset comes before the null test, so a null argument leaves just the fallbacks.
  g_palette = kPaletteFallback;
  if (hooks == nullptr) return;
  if (hooks->create) g_palette.create = hooks->create;
  if (hooks->free) g_palette.free = hooks->free;
  if (hooks->loadFile) g_palette.loadFile = hooks->loadFile;
  if (hooks->colourMapDialog) g_palette.colourMapDialog = hooks->colourMapDialog;
}

const PresPaletteHooks& PresPalette() { return g_palette; }

// What the presentation asks of the editing subsystem (default attributes, units
// and grid, the attribute dialogs, symbols). The editing code installs its entries
// at start-up; until then each does nothing (and the attribute table's set-up
// succeeds without a table).
#pragma once

#include "graphics/oogs.h"
#include "pres/pres.h"

struct PresEditHooks {
  int (*attrInstInit)(PresInst* pres);
  void (*attrApplyDefaults)(PresInst* pres, GPage* page, OogsObject* object);
  void (*unitsGridCmd)(PresInst* pres, int command);
  void (*unitsGridApplyView)(PresInst* pres);
  void (*attrDlgCmd)(PresInst* pres, int kind, int tool, int flag);
  void (*symbolBrowse)(PresInst* pres);
  // The text ruler's edit hooks: a text object enters and leaves editing in the
  // page view, and the edited text changed, scrolled or zoomed.
  void (*textEditBegin)(PresInst* pres, HWND parent, OogsObject* object);
  void (*textEditEnd)(PresInst* pres);
  void (*rulerUpdate)(PresInst* pres, int relayout, int refresh);
  // The outliner: entering (0 refuses the view), leaving, and its record freed.
  int16_t (*otlEnterView)(PresInst* pres);
  void (*otlLeaveView)(PresInst* pres);
  void (*otlDestroy)(PresInst* pres);
  // The symbol library state of the presentation freed.
  void (*symDestroy)(PresInst* pres);
  // A menu command of the editing subsystem (Select Like, Select Cycle, the
  // attribute dialogs): 1 when it was taken.
  int (*menuCommand)(PresInst* pres, int command);
};

// Copied; a null entry keeps its fallback. Null restores every fallback.
void PresSetEditHooks(const PresEditHooks* hooks);
const PresEditHooks& PresEdit();

// The presentation's colour palette, made by the editing code in its set-up step
// (0 fails the set-up) and freed at teardown. Until it is joined, pages take the
// default colours.
struct PresPaletteHooks {
  int (*create)(PresInst* pres);
  void (*free)(PresInst* pres);
  // Gives the drawing context the colours of a palette file's library for the
  // presentation's choices (null path: its own colours again); 0 when not taken.
  uint16_t (*loadFile)(PresInst* pres, const char* path, int check);
  // The Color Map dialog owned by owner: 1 on OK, 0 cancelled.
  int (*colourMapDialog)(PresInst* pres, HWND owner);
};
void PresSetPaletteHooks(const PresPaletteHooks* hooks);  // copied; null restores the fallbacks
const PresPaletteHooks& PresPalette();

// The palette dialogs of the Style menu: Choose Palette (command 264) and Edit
// Palette (267), one table command each with undo.
#pragma once

#include <cstdint>

#include "app/cmd_seams.h"
#include "pres/pres.h"

struct PaletteInfo;

inline constexpr uint16_t CMD_CHOOSE_PALETTE = 264;
inline constexpr uint16_t CMD_EDIT_PALETTE = 267;

// One run of a palette dialog.
struct PalDlgData {
  PaletteInfo* working;   // the copy the dialogs change
  PaletteInfo* previous;  // the palette as it was when the dialog opened
  uint16_t previewed;     // the presentation shows a previewed palette
  uint16_t changed;       // the working copy holds changes the presentation does not show
  char fileName[256];
};

// 1 OK, 0 Cancel, -1 no memory.
int16_t PalDialogRun(PresInst* pres, uint16_t dialogNumber);
void PalRedraw(PresInst* pres);
int PalDialogDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int PalDialogUndo(PresInst* pres, int mode, void* undoData);
void PalDialogFree(PresInst* pres, void* undoData);
void PalDialogRegister();

// Style Attributes (command 261) and Style Default Attributes (command 262): the
// attribute dialogs 531 and 552 over the selection or the presentation's defaults.
#pragma once

#include <cstdint>

#include "edit/attrtab.h"
#include "pres/pres.h"
#include "win/windows.h"

inline constexpr uint16_t DLG_ATTR_STYLE = 531;
inline constexpr uint16_t DLG_ATTR_TEXT = 552;

// One run of the command.
struct AttrDlgState {
  PresInst* pres = nullptr;
  int16_t defaultsMode = 0;  // editing the defaults set
  int16_t typeButtons = 0;   // the object-type buttons are shown
  int32_t objectCount = 0;
  int16_t pageCount = 1;
  int16_t kind = 0;
  AttrUndoRecord* undo = nullptr;  // selection mode
  int16_t applied = 0;
  AttrEntry work[ATTR_SLOTS] = {};  // the working copy of the kind's entries
  HWND menus[5] = {};
  int menuKinds[5] = {};
  int menuCount = 0;
  char imageName[256] = "";
  int images = 0;
  int16_t level = 0;  // 1-3, or 4 for all levels
  int16_t done = 0;
  int16_t busy = 0;
};

// defaultsFlag 1 edits the defaults of the tool's kind; level as the text dialog
// starts (0: the edited text's, else 1-3 or 4).
void AttrDlgCmd(PresInst* pres, int defaultsFlag, int tool, int level);
// The frame dialog (dialog 531 for the Text Frame kind), over a parent dialog's
// state or over the selection.
int AttrFrameDlg(PresInst* pres, AttrDlgState* parent);
void AttrFrameCmd(PresInst* pres);
// Commands 261 and 262; 1 when taken.
int AttrMenuCommand(PresInst* pres, int command);

// The working copy: a changed value is marked for writing back.
void AttrWorkSet(AttrDlgState* s, uint16_t id, uint32_t value);
void AttrWorkSetLevel(AttrDlgState* s, uint16_t id, uint32_t value);
// Writes the changed entries back into the source set and, for a selection, onto
// the selected objects.
void AttrDlgCommit(AttrDlgState* s);

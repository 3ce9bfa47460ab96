// The data sheet in a presentation: opening and closing it for a chart object,
// the commands that record both for undo, and the frame disabled meanwhile.
#pragma once

#include "win/windows.h"

struct PresInst;
struct OogsObject;

// Opens the sheet of the object's chart; 0 when a sheet is open already or none could be made.
HWND ChObjOpenDataSheet(PresInst* pres, OogsObject* object);
void ChObjCloseDataSheet(PresInst* pres);
// The open sheet's window, 0 when none.
HWND ChObjOpenSheetWindow();
// Disables (1) or enables (0) the presentations, the menus and the frame's Close.
void ChObjEnableFrame(PresInst* pres, int disable);
// Message 1127: the sheet has closed; records command 1324 unless undo closed it.
int ChObjSheetClosed(PresInst* pres);
// Registers the handlers of commands 1323 and 1324.
void ChObjJoinDataSheet();

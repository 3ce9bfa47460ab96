// Edit > Link Options on a presentation's linked pictures: Update, Edit, Delete
// and Mode, and the dialogs they run.
#pragma once

#include <cstdint>

#include "win/windows.h"

struct PresInst;
struct TlmLink;

int CmdLinkUpdate(PresInst* pres);
int CmdLinkDelete(PresInst* pres);
int CmdLinkMode(PresInst* pres);
int CmdLinkEdit(PresInst* pres);
// action 1 delete, 2 update, 3 mode; 0 done, else the dialog's Cancel.
int CmdLinkApply(PresInst* pres, int action);
// The action on every link of the presentation (the dialogs' All); automatic is
// the setting of the mode action.
void CmdLinkApplyAll(PresInst* pres, int action, int automatic);

// The dialogs; each answers 0 for OK, 1 for Cancel.
int TlmEditLinkDialog(HWND owner, TlmLink** link);
int TlmModeDialog(HWND owner, int16_t* selected, int16_t* automatic);
int TlmUpdateDialog(HWND owner, int16_t* selected);
int TlmDeleteDialog(HWND owner, int16_t* selected);

// Takes the Link Options commands from the dispatcher (start-up, after the
// editing and filter hooks it chains).
void TlmJoinCommands();

// Editing: the text ruler's side of text editing in the page view. Starting an
// edit records internal command 1312 (the edited text saved for undo) and ending
// an edit that changed nothing drops that record again. The ruler window that
// shows indents and alignment while a text is edited is not built yet: the
// switch in the units-and-grid record is kept and no window appears.
#pragma once

#include "graphics/oogs.h"
#include "pres/pres.h"
#include "win/windows.h"

struct AppSubsystemHooks;  // app/subsys.h
// Fills the frame's entry for the ruler class (the join step at start-up).
void TRJoinApp(AppSubsystemHooks* hooks);

inline constexpr uint16_t CMD_TEXT_EDIT = 1312;

int TRRegisterClass(HINSTANCE instance);
void TRBeginTextEdit(PresInst* pres, HWND parent, OogsObject* object);
void TREndTextEdit(PresInst* pres);
void TRUpdate(PresInst* pres, int relayout, int refresh);
void TRDestroy(PresInst* pres);
// Command 1312 and the page view's hooks, registered by the editing join.
void TRRegister();

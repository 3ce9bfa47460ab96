// Editing: the text ruler's window class, registered at start-up. Until the
// editing subsystem is built the ruler has no class of its own and nothing uses it.
#pragma once

#include "win/windows.h"

struct AppSubsystemHooks;  // app/subsys.h
// Fills the frame's entry for the ruler class (the join step at start-up).
void TRJoinApp(AppSubsystemHooks* hooks);

int TRRegisterClass(HINSTANCE instance);

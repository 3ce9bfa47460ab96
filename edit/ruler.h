// Editing: the text ruler's window class, registered at start-up. Until the
// editing subsystem is built the ruler has no class of its own and nothing uses it.
#pragma once

#include "win/windows.h"

int TRRegisterClass(HINSTANCE instance);

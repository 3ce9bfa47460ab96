// The start of every program of ours: main() hands over to the program's WinMain.
#pragma once

#include "win/types.h"

using WINMAINPROC = int (*)(HINSTANCE instance, HINSTANCE prevInstance, LPSTR cmdLine, int show);

// Calls winMain with the program's module handle as its instance, 0 as the
// previous instance, the arguments joined by blanks as the command line, and
// the show command the starting program passed to WinExec (SW_SHOWNORMAL when
// started otherwise). Returns what winMain returns.
int PlatRunWinMain(int argc, char** argv, WINMAINPROC winMain);

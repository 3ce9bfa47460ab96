// Help requests. There is no help engine: every request is noted (file, command,
// data) and answered TRUE, as the program's help handling expects.
#pragma once

#include "win/types.h"

#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_HELPONHELP 0x0004

BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data);

// Other kernel services: system flags and version, the clock, debug output,
// the environment block, beeps, fatal exits, the current task; and the show
// commands a program receives in WinMain (also used by ShowWindow).
#pragma once

#include "win/types.h"

// Show commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

// GetWinFlags bits.
#define WF_PMODE 0x0001
#define WF_CPU286 0x0002
#define WF_CPU386 0x0004
#define WF_CPU486 0x0008
#define WF_STANDARD 0x0010
#define WF_WIN286 0x0010
#define WF_ENHANCED 0x0020
#define WF_WIN386 0x0020
#define WF_80x87 0x0400

// Protected, enhanced mode on a 386 with a coprocessor. A test switch
// (plat::test::SetRealMode) clears WF_PMODE.
DWORD GetWinFlags();
// Low word: major version in the low byte (3), minor in the high byte (0);
// high word: the DOS version (5.0), major in the high byte.
DWORD GetVersion();

// Milliseconds since the layer started, 32 bits, wrapping; the layer's clock
// (virtual under tests).
DWORD GetTickCount();
DWORD GetCurrentTime();

// One line to standard error, prefixed with the program name, and to the event log ("debug").
void OutputDebugString(LPCSTR text);
// The environment block: NUL-terminated "NAME=value" strings ending with an empty one.
LPSTR GetDOSEnvironment();
// Does nothing audible; recorded in the event log ("beep").
void MessageBeep(UINT type);
// Logs the code and ends the program at once (abort, so a core dump shows the place).
void FatalExit(int code);
// A 16-bit value that identifies this process's task.
HTASK GetCurrentTask();

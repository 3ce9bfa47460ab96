// Character sets: the system's ANSI text and the OEM code page (850) that DOS
// names and the spelling protocol use.
#pragma once

#include "win/types.h"

// Converts a NUL-terminated string; source and destination may be the same buffer.
// A character that has no match becomes its nearest plain letter or sign, else '?'.
BOOL AnsiToOem(LPCSTR ansi, LPSTR oem);
BOOL OemToAnsi(LPCSTR oem, LPSTR ansi);
// The same for exactly count bytes (NULs included); buffers may be the same.
void AnsiToOemBuff(LPCSTR ansi, LPSTR oem, UINT count);
void OemToAnsiBuff(LPCSTR oem, LPSTR ansi, UINT count);

// Text the desktop's programs wrote in UTF-8, as ANSI: TRUE when the count bytes are
// whole UTF-8 holding at least one character beyond ASCII; the ANSI form (never longer
// than the input) is then written to ansi with a NUL, a character ANSI has not
// becoming '?'. FALSE otherwise (plain ASCII, or bytes that are no UTF-8), nothing written.
BOOL Utf8ToAnsiBuff(LPCSTR utf8, UINT count, LPSTR ansi);

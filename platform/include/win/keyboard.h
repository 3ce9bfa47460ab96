// Keyboard helpers over the layer's US layout table: the character a key makes,
// the key that makes a character, key names and scan codes.
#pragma once

#include "win/types.h"

// The ANSI character(s) of key vk with the keys held in keyState (256 bytes, high
// bit down, low bit toggled): 1 with one character in the low byte of *out, 0 when
// the key makes none. Ctrl+A-Z give 1-26, Ctrl+[ 0x1B, Ctrl+\ 0x1C, Ctrl+] 0x1D,
// Ctrl+Enter 0x0A, Ctrl+Backspace 0x7F. The US layout has no dead keys of its
// own, but an accent left by a dead key of the desktop (after WM_DEADCHAR) is
// used up here: the accented letter (1), the accent itself for Space (1), or the
// accent and the character in the two low bytes (2). A scan code with bit 15
// set is a release: 0.
int ToAscii(UINT vk, UINT scanCode, const BYTE* keyState, DWORD* out, UINT flags);
// The key for an ANSI character: virtual key in the low byte, in the high byte 1
// for Shift, 2 for Ctrl (4 Alt); -1 when no key makes it.
int VkKeyScan(UINT ch);
// The name of the key in a key message's lParam (scan code in bits 16-23, the
// extended flag in bit 24; bit 25 set: left and right keys share a name).
// Returns the length copied (at most size - 1), 0 for an unknown key.
int GetKeyNameText(LONG lParam, LPSTR buffer, int size);

#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2
// 0: virtual key to scan code; 1: scan code to virtual key; 2: virtual key to its
// unshifted character (letters in upper case). 0 when there is none.
UINT MapVirtualKey(UINT code, UINT mapType);
// The OEM code page of the keyboard (850).
int GetKBCodePage();

// Profile files (INI): the system's settings, WIN.INI, and the Windows directory.
#pragma once

#include "win/types.h"

// A file name without a folder ("VXW.INI") lives in the Windows directory.
// A null key lists the keys of the section (a null section: the section names) as
// NUL-terminated strings followed by one more NUL, cut to the buffer.
// The result is the number of characters copied, without the terminator.
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size,
                            LPCSTR fileName);
// The leading decimal number of the value (after blanks, with its sign, in 16 bits);
// the default when the key is missing or its value is empty; 0 when the value does
// not start with a number.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);
// A null value deletes the key, a null key the section. The file is created when
// missing and always replaced whole (a new file renamed over it); a write that
// changes nothing leaves the file untouched.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// The same on WIN.INI.
int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size);
UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

// The Windows directory (the user's configuration folder) as a DOS path. The
// result is its length; when the buffer is too small, the size it needs.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
UINT GetSystemDirectory(LPSTR buffer, UINT size);

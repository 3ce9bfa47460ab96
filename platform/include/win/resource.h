// Resources of programs and libraries: finding, loading and reading them.
// Ids and types are numbers (MAKEINTRESOURCE, or "#123") or names compared
// without regard to case.
#pragma once

#include "win/types.h"

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

// The resource of the given name and type in the module, or 0.
HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type);
// Loads the resource into memory (counted: loading it again gives the same
// handle); 0 on failure. The handle is read with LockResource and released
// with FreeResource.
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
// The loaded bytes (a private copy the caller may read and write), or null.
LPSTR LockResource(HGLOBAL loaded);
// Drops one load; the bytes go with the last. FALSE on success, TRUE for a
// handle that is not a loaded resource.
BOOL FreeResource(HGLOBAL loaded);
// Size of the resource's data in bytes, 0 for a bad handle.
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);
// A read-only file handle positioned at the resource's data, for _lread and
// _lclose; HFILE_ERROR on failure.
HFILE AccessResource(HINSTANCE instance, HRSRC resource);

// Copies string `id` of the module's string table into the buffer: at most
// size - 1 characters and a terminating NUL. Returns the number of characters
// copied; 0 (and an empty buffer) when the string is missing.
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size);

// The system's own bitmaps, loaded with instance 0.
#define OBM_COMBO 32738  // the drop-down arrow of combo boxes, 16 x 16

// A bitmap of the module's resources as a device-dependent bitmap for the
// screen, or 0. With instance 0, one of the system's bitmaps (OBM_).
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);

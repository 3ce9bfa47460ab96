// The clipboard: one set of formats shared by every window of the session, open to
// one window at a time. The clipboard owns the handles given to it.
#pragma once

#include "win/types.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_OWNERDISPLAY 0x0080
#define CF_DSPTEXT 0x0081
#define CF_DSPBITMAP 0x0082
#define CF_DSPMETAFILEPICT 0x0083
// Formats the program keeps to itself: the clipboard never frees their handles.
#define CF_PRIVATEFIRST 0x0200
#define CF_PRIVATELAST 0x02FF
#define CF_GDIOBJFIRST 0x0300
#define CF_GDIOBJLAST 0x03FF

// FALSE while another window has it open.
BOOL OpenClipboard(HWND hwnd);
BOOL CloseClipboard();
// Tells the current owner WM_DESTROYCLIPBOARD at once, frees every format, and
// makes the window that opened the clipboard its owner.
BOOL EmptyClipboard();
// A null handle announces the format for delayed rendering (WM_RENDERFORMAT).
HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard's handle (valid until it is emptied), or 0.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// The format after format (0: the first) in the order they were set; 0 at the end.
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();
// Numbers from 0xC000 in the session's global atom space; the same name (in any
// case) gives the same number.
UINT RegisterClipboardFormat(LPCSTR name);
// The registered name (0 for a standard or unknown format).
int GetClipboardFormatName(UINT format, LPSTR buffer, int size);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

// Carets, cursor shapes and icons. SetCursor, ShowCursor, GetCursorPos and
// SetCursorPos are in win/user.h.
#pragma once

#include "win/types.h"

// ---- Caret: one per program, belonging to a window -----------------------------

// bitmap 0: a solid caret, (HBITMAP)1: a grey one, else the bitmap's pixels (its
// size then wins). A width or height of 0 is the window border's. The new caret
// is hidden: ShowCaret shows it.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
// Client coordinates of the caret's window (logical units of its own DC when the
// class has CS_OWNDC and that DC does not map in MM_TEXT).
BOOL SetCaretPos(int x, int y);
void GetCaretPos(POINT* pt);
// Hides and shows count: the caret is seen once every hide has been shown again.
// hwnd 0 means the caret's window whichever it is.
BOOL HideCaret(HWND hwnd);
BOOL ShowCaret(HWND hwnd);
void SetCaretBlinkTime(UINT ms);
UINT GetCaretBlinkTime();

// ---- Cursors -------------------------------------------------------------------

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)

// instance 0 with an IDC_ value: a shape of the system; else a cursor resource of
// the module. The same cursor gives the same handle each time.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
// Keeps the pointer inside rect (screen coordinates); null frees it.
void ClipCursor(const RECT* rect);
void GetClipCursor(RECT* rect);

// ---- Icons ---------------------------------------------------------------------

#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)

HICON LoadIcon(HINSTANCE instance, LPCSTR name);
// Draws an icon (or a cursor) with its transparent and inverting parts at (x, y)
// in the DC's logical units.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// Free a cursor or icon loaded from a module; system shapes are never freed.
BOOL DestroyCursor(HCURSOR cursor);
BOOL DestroyIcon(HICON icon);

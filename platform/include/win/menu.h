// Menus and accelerator tables: menu objects, the menu bar of a window, popup
// menus and their modal loop, and keyboard accelerators.
#pragma once

#include "win/user.h"

// ---- Item flags ------------------------------------------------------------------
#define MF_INSERT 0x0000
#define MF_CHANGE 0x0080
#define MF_APPEND 0x0100
#define MF_DELETE 0x0200
#define MF_REMOVE 0x1000

#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400

#define MF_SEPARATOR 0x0800
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_USECHECKBITMAPS 0x0200
#define MF_STRING 0x0000
#define MF_BITMAP 0x0004
#define MF_OWNERDRAW 0x0100
#define MF_POPUP 0x0010
#define MF_MENUBARBREAK 0x0020
#define MF_MENUBREAK 0x0040
#define MF_UNHILITE 0x0000
#define MF_HILITE 0x0080
#define MF_SYSMENU 0x2000
#define MF_HELP 0x4000
#define MF_MOUSESELECT 0x8000
#define MF_END 0x0080

// ---- TrackPopupMenu ------------------------------------------------------------
#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000
#define TPM_CENTERALIGN 0x0004
#define TPM_RIGHTALIGN 0x0008

// ---- Accelerator entry flags ---------------------------------------------------
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

// WM_MENUCHAR answers (high word).
#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2

// ---- Menu objects ----------------------------------------------------------------
HMENU CreateMenu();
HMENU CreatePopupMenu();
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
// A menu template in memory (the resource form: version, header size, items).
HMENU LoadMenuIndirect(const void* menuTemplate);
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// newItem is the text (MF_STRING), the bitmap handle as MAKEINTRESOURCE
// (MF_BITMAP) or the item data (MF_OWNERDRAW); with MF_POPUP, idNewItem is the popup.
BOOL AppendMenu(HMENU menu, UINT flags, UINT idNewItem, LPCSTR newItem);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT idNewItem, LPCSTR newItem);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT idNewItem, LPCSTR newItem);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

// Both answer the previous state, or -1 when there is no such item.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
int CheckMenuItem(HMENU menu, UINT item, UINT flags);
// An item's flags; for a popup item the high byte holds its item count. -1: no item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int maxCount, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// The command of the item at position; -1 for a popup item or no item.
UINT GetMenuItemID(HMENU menu, int position);
// The check-mark size: width in the low word, height in the high word.
DWORD GetMenuCheckMarkDimensions();

// ---- Menus of windows --------------------------------------------------------------
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
void DrawMenuBar(HWND hwnd);
BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT flags);
// revert FALSE: the window's own copy of the system menu (made on first use);
// TRUE: the copy is dropped and the standard one is used again (answers 0).
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// Shows a popup at screen (x, y) and runs the menu loop; the choice is posted
// to owner as WM_COMMAND.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* reserved2);

// ---- Accelerators ------------------------------------------------------------------
HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
// Non-zero when msg matched an entry of the table (its command was then handled).
int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg);

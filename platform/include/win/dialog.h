// Dialogs, the dialog manager, message boxes and the BUTTON, STATIC and
// SCROLLBAR control values.
#pragma once

#include "win/messages.h"
#include "win/types.h"
#include "win/user.h"

using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// ---- Dialog styles and values ------------------------------------------------

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// With default id 1 the answer is 0x534B0001. The high word has to be tested before the low word
// is used, because a plain 0 means there is no default button.
#define DC_HASDEFID 0x534B  // high word of a DM_GETDEFID answer that holds an id

// Window words of a dialog (cbWndExtra of a private dialog class: DLGWINDOWEXTRA).
#define DWL_MSGRESULT 0
#define DWL_DLGPROC 4
#define DWL_USER 8
// The dialog manager keeps its own state in these bytes, so a private class that wants extra bytes
// starts them at offset 30 and adds their size to this value.
#define DLGWINDOWEXTRA 30

// ---- Owner-drawn items ----------------------------------------------------------

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  // The owner draws into a device context it does not own, so it selects back whatever pens,
  // brushes or fonts it replaced before returning.
  HDC hDC;
  RECT rcItem;
  DWORD itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// The receiver fills in itemWidth and itemHeight; the other fields tell it which item is asked
// about. There is no window handle, unlike in the drawing record, because the question can come
// before the control exists.
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  DWORD itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

struct DELETEITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  HWND hwndItem;
  DWORD itemData;
};
using LPDELETEITEMSTRUCT = DELETEITEMSTRUCT*;

// The owner answers where item 1 sorts against item 2: below 0 for before, 0 for equal, above 0
// for after.
struct COMPAREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  HWND hwndItem;
  UINT itemID1;
  DWORD itemData1;
  UINT itemID2;
  DWORD itemData2;
};
using LPCOMPAREITEMSTRUCT = COMPAREITEMSTRUCT*;

// ---- BUTTON ---------------------------------------------------------------------

#define BS_PUSHBUTTON 0x00L
// The kinds up to 0x0B are numbers, not bits: BS_AUTOCHECKBOX (3) equals BS_DEFPUSHBUTTON |
// BS_CHECKBOX. Mask with 0x0F before comparing; a style of 0x23 is kind 3 plus the separate
// BS_LEFTTEXT bit.
#define BS_DEFPUSHBUTTON 0x01L
#define BS_CHECKBOX 0x02L
#define BS_AUTOCHECKBOX 0x03L
#define BS_RADIOBUTTON 0x04L
#define BS_3STATE 0x05L
#define BS_AUTO3STATE 0x06L
#define BS_GROUPBOX 0x07L
#define BS_USERBUTTON 0x08L
#define BS_AUTORADIOBUTTON 0x09L
#define BS_PUSHBOX 0x0AL
#define BS_OWNERDRAW 0x0BL
#define BS_LEFTTEXT 0x20L

// The same number as DM_GETDEFID, so the class of the receiving window decides what the message
// means; sent to a dialog instead of its button it asks a different question.
#define BM_GETCHECK (WM_USER + 0)
#define BM_SETCHECK (WM_USER + 1)
#define BM_GETSTATE (WM_USER + 2)
#define BM_SETSTATE (WM_USER + 3)
#define BM_SETSTYLE (WM_USER + 4)

// BM_GETSTATE bits: the check state in the low two bits, then pressed and focus.
#define BST_UNCHECKED 0x0000
// A checked button that is pressed and has the focus answers 0x000D; masking with 3 leaves 1,
// while comparing the whole answer with BST_CHECKED would fail.
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

// ---- STATIC ---------------------------------------------------------------------

#define SS_LEFT 0x00L
#define SS_CENTER 0x01L
#define SS_RIGHT 0x02L
#define SS_ICON 0x03L
#define SS_BLACKRECT 0x04L
#define SS_GRAYRECT 0x05L
#define SS_WHITERECT 0x06L
#define SS_BLACKFRAME 0x07L
#define SS_GRAYFRAME 0x08L
#define SS_WHITEFRAME 0x09L
#define SS_USERITEM 0x0AL
#define SS_SIMPLE 0x0BL
#define SS_LEFTNOWORDWRAP 0x0CL
#define SS_NOPREFIX 0x80L

// ---- SCROLLBAR --------------------------------------------------------------------

#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
#define SBS_TOPALIGN 0x0002L
// Shares its value with SBS_TOPALIGN, as the right and bottom pair do; SBS_VERT in the same style
// decides which edge is meant.
#define SBS_LEFTALIGN 0x0002L
#define SBS_BOTTOMALIGN 0x0004L
#define SBS_RIGHTALIGN 0x0004L
#define SBS_SIZEBOX 0x0008L

// ---- Message boxes ----------------------------------------------------------------

#define MB_OK 0x0000
// A type takes one value from each masked group. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is
// 0x0124, which the masks split into 0x0004, 0x0020 and 0x0100.
#define MB_OKCANCEL 0x0001
#define MB_ABORTRETRYIGNORE 0x0002
#define MB_YESNOCANCEL 0x0003
#define MB_YESNO 0x0004
#define MB_RETRYCANCEL 0x0005
#define MB_TYPEMASK 0x000F

#define MB_ICONHAND 0x0010
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define MB_ICONMASK 0x00F0
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND

#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_DEFMASK 0x0F00

#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_TASKMODAL 0x2000
#define MB_MODEMASK 0x3000
#define MB_NOFOCUS 0x8000

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- Dialog manager ---------------------------------------------------------------

// From a dialog template resource (numbered by MAKEINTRESOURCE or named).
int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
// Does not return until the dialog is ended. The param arrives as the lParam of WM_INITDIALOG,
// which lets the procedure receive its data without a global.
int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
// From a template in memory: the binary form the resource compiler writes.
int DialogBoxIndirect(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner, DLGPROC proc);
int DialogBoxIndirectParam(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner, DLGPROC proc, LPARAM param);
// Modeless: returns at once, so the caller's own message loop keeps the dialog alive and has to
// offer it messages through IsDialogMessage. Such a dialog is closed with DestroyWindow, not
// EndDialog.
HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirect(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc);
HWND CreateDialogIndirectParam(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                               LPARAM param);
// The in-memory forms above with the template's byte count, so a damaged
// template is refused instead of read past its end.
int DialogBoxIndirectSized(HINSTANCE instance, const void* dialogTemplate, size_t size, HWND owner, DLGPROC proc,
                           LPARAM param);
HWND CreateDialogIndirectSized(HINSTANCE instance, const void* dialogTemplate, size_t size, HWND owner,
                               DLGPROC proc, LPARAM param);

// The result becomes the return value of the modal call. The dialog goes away after its procedure
// returns, so code after this call still runs with a valid window.
BOOL EndDialog(HWND dlg, int result);
// Meant for the window procedure of a private dialog class. A DLGPROC returns FALSE for default
// handling instead; calling this from there would lead back into the same procedure.
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// TRUE means the message has been handled, dispatching included; passing it on to TranslateMessage
// and DispatchMessage would process it twice.
BOOL IsDialogMessage(HWND dlg, LPMSG msg);
void MapDialogRect(HWND dlg, LPRECT rect);

HWND GetDlgItem(HWND dlg, int id);
void SetDlgItemText(HWND dlg, int id, LPCSTR text);
int GetDlgItemText(HWND dlg, int id, LPSTR buffer, int size);
void SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned);
// A result of 0 is ambiguous: translated tells an entered 0 from text that is no number.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned);
void CheckDlgButton(HWND dlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND dlg, int id);
// Clears every button from firstId to lastId and then checks checkId, so the ids of one group have
// to be consecutive.
void CheckRadioButton(HWND dlg, int firstId, int lastId, int checkId);
LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);

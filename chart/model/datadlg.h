// The data sheet's two small dialogs: Goto, which moves the cursor to a cell named
// by a letter and a number ("B12"), and Link Error, which asks what to do when a
// cell of a linked range was changed.
#pragma once

#include "chart/model/datawin.h"

inline constexpr uint16_t DLG_SHEET_GOTO = 300;
inline constexpr uint16_t DLG_SHEET_LINK_ERROR = 301;
inline constexpr int IDC_GOTO_CELL = 4;
inline constexpr int IDC_LINKERR_ABANDON = 5, IDC_LINKERR_DELETE = 6, IDC_LINKERR_DELETE_ALL = 7;
inline constexpr int DATAWIN_GOTO_TEXT = 33;  // 32 characters and the NUL

// Link Error choices.
inline constexpr int DWLE_ABANDON = 0, DWLE_DELETE = 1, DWLE_DELETE_ALL = 2;

// (DataWinGoto and DataWinLinkError are declared with the sheet.)
// Runs Goto with the text offered; 0 after OK with the edited text in `text`
// (DATAWIN_GOTO_TEXT bytes), 1 after Cancel.
int DataWinGotoDialog(DataSheetState* s, char* text);
// Runs Link Error; 0 after OK with the choice, 1 after Cancel.
int DataWinLinkErrorDialog(DataSheetState* s, int* choice);
BOOL GotoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL LinkErrorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The sheet column and data row a Goto reference names; 0 when it names none.
int DataWinGotoReference(const DataSheetState* s, const char* text, int* column, int* row);

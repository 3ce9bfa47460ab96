// The page dialogs: Page New (519), Page Change Page Layout (522) with a
// preview of the chosen layout drawn from its page image, and Page Background
// (542), which applies its colours itself and may preview them.
#pragma once

#include <cstdint>

#include "pres/pres.h"
#include "win/windows.h"

inline constexpr uint16_t PAGE_NEW_DIALOG = 519;
inline constexpr uint16_t PAGE_LAYOUT_DIALOG = 522;
inline constexpr uint16_t PAGE_BACKGROUND_DIALOG = 542;
inline constexpr int PAGEDLG_LAYOUTS = 9;  // the layout list of 519 and 522
inline constexpr int PAGEDLG_USE_LAYOUT = 12;
inline constexpr int PAGEDLG_NEW_TITLE = 14;
inline constexpr int PAGEDLG_NEW_NAME = 16;
inline constexpr int PAGEDLG_NEW_PREVIEW = 17;
inline constexpr int PAGEDLG_LAYOUT_NAME = 14;
inline constexpr int PAGEDLG_LAYOUT_PREVIEW = 15;
inline constexpr int PAGEDLG_COLOUR1 = 21, PAGEDLG_COLOUR2 = 22, PAGEDLG_PATTERN = 23;
inline constexpr int PAGEDLG_SCOPE_ALL = 26, PAGEDLG_SCOPE_PAGES = 27, PAGEDLG_SCOPE_NOTE = 28;
inline constexpr int PAGEDLG_PREVIEW_BUTTON = 29;
inline constexpr int PAGEDLG_NO_LOOKSHEET = 100;  // string list 2

// What the background dialog leaves for its command.
struct PageBackgroundResult {
  int previewed = 0;  // Preview applied colours before the dialog ended
};

// Each runs its dialog modally; 1 for OK, 0 for Cancel (or a dialog that could not run).
int PageNewDialog(PresInst* pres);
int PageLayoutDialog(PresInst* pres);
int PageBackgroundDialog(PresInst* pres, PageBackgroundResult* result);

BOOL PageNewDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PageLayoutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PageBackgroundDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void PageDlgFillLayouts(HWND dialog, PresInst* pres);
void PageDlgSelectLayout(HWND dialog, GPage* page);
int PageSelectionHasFree(PresInst* pres);
// The layout the preview of a dialog shows: the selection of list 9 plus 1, 0
// when check box 12 is off or nothing is selected.
int PageDlgChosenLayout(HWND dialog);
// Where the preview puts a thumbnail of w x h in a client area of cw x ch:
// centred along an axis where it is smaller, else at the left or top edge.
POINT PageDlgPreviewOrigin(int cw, int ch, int w, int h);

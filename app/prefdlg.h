// The preference dialogs: "Tools User Setup" (dialog 64) on the active
// presentation's user setup and the preferences, and from it the international
// settings (dialog 66) and the directories (dialog 67). Each writes its values
// back only on OK.
#pragma once

#include <cstdint>

#include "app/prefs.h"
#include "win/windows.h"

inline constexpr uint16_t DLG_USER_SETUP = 64;
inline constexpr uint16_t DLG_INTERNATIONAL = 66;
inline constexpr uint16_t DLG_DIRECTORIES = 67;
inline constexpr uint16_t ERR_NO_DIRECTORY = 9593;  // "Cannot find directory %s"

// Controls of dialog 64.
enum UserSetupControl : int {
  US_SAVE_REPLACE = 5, US_SAVE_BACKUP = 6, US_SAVE_CONFIRM = 7, US_FKEY_PANEL = 8, US_COLOR_LIBRARY = 9,
  US_BORDERS_MARGINS = 23, US_BORDERS_PRINTABLE = 33, US_BORDERS_NONE = 43,
  US_CURSOR_BIG = 63, US_CURSOR_SMALL = 73, US_UNDO_ENABLE = 93, US_UNDO_DISABLE = 103,
  US_REPLICATE_PLACE = 123, US_REPLICATE_OFFSET = 133, US_OUTPUT_COLORS = 143, US_COORDINATES = 153,
  US_TOOL_KEEP = 163, US_TOOL_REVERT = 173, US_INTERNATIONAL = 183, US_DIRECTORIES = 193,
};

// Controls of dialog 66.
enum IntlControl : int {
  INTL_COUNTRY = 4, INTL_MDY = 6, INTL_DMY = 7, INTL_YMD = 8, INTL_DATE_SEP = 10, INTL_12H = 12, INTL_24H = 13,
  INTL_AM = 15, INTL_PM = 17, INTL_SYMBOL = 19, INTL_HMS = 20, INTL_TIME_SEP = 21,
  INTL_67_A = 23, INTL_67_B = 24, INTL_67_C = 25, INTL_THOUSANDS = 28, INTL_DECIMAL = 30, INTL_CURRENCY = 34,
  INTL_PREFIX = 36, INTL_SUFFIX = 37, INTL_PARENTHESES = 39, INTL_SIGN = 40, INTL_CODE_PAGE = 45,
};

// Controls of dialog 67.
inline constexpr int DIRS_WORKING = 13;
inline constexpr int DIRS_LOOKSHEETS = 33;
inline constexpr int DIRS_BACKUP = 53;

BOOL UserSetupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void UserSetupSave(HWND dialog);
void UserSetupSaveGlobal(HWND dialog);
BOOL IntlDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void IntlSave(HWND dialog);
BOOL DirsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int DirsSave(HWND dialog);
// Runs dialog 64 on a presentation's user-setup record; non-zero for OK. The
// user setup's dialog entry.
int UserSetupRunDialog(void* pres, UserSetupRec* rec);

// The developer's memory statistics dialog: one row per heap with its totals,
// buttons that allocate from, lock, unlock and validate the selected heap, ask
// the heaps to release memory, and save the statistics to a text file.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr uint16_t MM_STATS_DIALOG = 769;
inline constexpr uint16_t MM_ALLOC_DIALOG = 770;
inline constexpr uint16_t MM_SWAP_DIALOG = 771;

// Controls of the statistics dialog.
inline constexpr int MM_ID_SAVE = 14;
inline constexpr int MM_ID_ALLOCATE = 15;
inline constexpr int MM_ID_LIST = 16;
inline constexpr int MM_ID_LOCK = 17;
inline constexpr int MM_ID_UNLOCK = 18;
inline constexpr int MM_ID_VALIDATE = 19;
inline constexpr int MM_ID_SWAP = 20;
inline constexpr int MM_ID_EXIT = 21;
inline constexpr int MM_ID_CLIPBOARD = 22;
// The amount fields of the Allocate Memory and Swap Memory dialogs.
inline constexpr int MM_ID_ALLOC_AMOUNT = 24;
inline constexpr int MM_ID_SWAP_AMOUNT = 26;

inline constexpr int MM_STATS_TAB_COUNT = 6;
inline constexpr char MM_STATS_FILE[] = "mmstats.txt";

// Runs dialog 769 owned by the window (the debug menu's statistics command).
int MMStatsDialog(HWND owner);

// The statistics dialog's handler, run through the dialog framework.
BOOL MMStatsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Exported dialog procedures of dialogs 770 and 771. MMALLOCMEM takes the heap to
// allocate from as its creation parameter.
BOOL MMALLOCMEM(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL MMSWAPBYTES(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The name of the file "Save to File" writes; false when the user chose none.
// Until the file dialogs exist this is "mmstats.txt" in the current directory.
bool MMStatsAskFileName(HWND owner, char* buffer, int size);

// Writes the statistics file text to the named file; false when the file could
// not be created or not be written whole.
bool MMStatsSave(const char* fileName);

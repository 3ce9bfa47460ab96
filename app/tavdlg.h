// The dialog framework: every modal dialog of the program is a template of the
// resource library run through TAVDLGPROC, which keeps a table of the open
// dialogs with their handler and data, centres them, answers help queries with
// the template number and shows errors a handler left pending.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr int DLG_MAX_SLOTS = 10;
inline constexpr uint16_t DLG_ERROR_BOX = 68;
inline constexpr uint16_t DLG_ABOUT = 574;
inline constexpr int DLG_ERROR_TEXT = 13;
inline constexpr int DLG_ERROR_HELP = 23;

using DlgHandler = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct DialogSlot {
  HWND dialog = 0;  // 0: free
  DlgHandler handler = nullptr;
  void* data = nullptr;
  uint16_t templateId = 0;
};

struct DlgPending {
  int flag = 0;
  DlgHandler handler = nullptr;
  void* data = nullptr;
  uint16_t templateId = 0;
};

int DlgRun(uint16_t templateId, DlgHandler handler, void* data);
int DlgRunOwned(uint16_t templateId, DlgHandler handler, void* data, HWND owner);
void* DlgData(HWND dialog);
DialogSlot* DlgFindSlot(HWND dialog);
BOOL DlgDefaultProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL TAVDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The error box (dialog 68) and the error stack's other show hooks, installed
// into the error stack at start-up.
struct ErrBoxData {
  uint16_t messageId;
  uint16_t flags;
  const char* text;
};
BOOL ErrBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void DlgInstallErrorHooks();

// Read-only view of the table (tests).
const DialogSlot* DlgSlots();

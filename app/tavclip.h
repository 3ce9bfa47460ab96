// The clipboard layer: every use of the clipboard goes through here. Opening
// nests, the program's own formats (512-516) stay inside the program as item
// pointers, delayed formats are rendered through the copying code's render
// procedure, and the five named formats are registered on first use. The frame
// passes the three clipboard-owner messages to ClipRenderMessage.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr UINT CF_TAV_OBJ = 512;
inline constexpr UINT CF_TAV_PAGES = 513;
inline constexpr UINT CF_TAV_TEXT = 514;
inline constexpr UINT CF_TAV_DATABASE = 515;
inline constexpr UINT CF_TAV_FVLINK = 516;
inline constexpr int CLIP_PRIVATE_SLOTS = 5;
inline constexpr int CLIP_REGISTERED_COUNT = 5;  // "Link" ... "CorvaTabuloGraph"

inline constexpr uint16_t ERR_CLIP_EMPTY = 9505;
inline constexpr uint16_t ERR_CLIP_OPEN = 9506;
inline constexpr uint16_t ERR_CLIP_GET = 9510;

// (context value, item, format): drops one private item.
using ClipFreeProc = void (*)(uint32_t context, void* item, UINT format);
// (context value, format): a global handle holding the format's data, or 0.
using ClipRenderProc = HGLOBAL (*)(uint32_t context, UINT format);

// Statuses: 0 success; non-zero means an error was pushed.
int ClipOpen();
void ClipClose();
int ClipEmpty(uint32_t context, ClipFreeProc freeProc, ClipRenderProc renderProc);
// A handle of 0 announces delayed rendering (needs a render procedure). Non-zero
// when the clipboard refused the data; error 9505 is pushed then.
int ClipSetData(HANDLE handle, UINT format);
void ClipSetPrivate(void* item, UINT format);
void* ClipGetPrivate(UINT format);
int ClipIsAvailable(UINT format);
HANDLE ClipGetData(UINT format);
UINT ClipEnumFormats(UINT format);
UINT ClipRegisteredFormat(int index);
void ClipFormatName(UINT format, char* buffer, int size);
LRESULT ClipRenderMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ClipFreePrivate();

// Moveable global blocks, locked: the memory clipboard and DDE data travel in.
void* GMemAlloc(DWORD size, int zero);
void* GMemAllocShared(DWORD size, int zero);
void* GMemReAlloc(void* pointer, DWORD size, int zero);
HGLOBAL GMemHandle(const void* pointer);
void GMemUnlock(const void* pointer);
void* GMemLock(HGLOBAL handle);

// Read-only view of the layer's state (tests).
struct ClipState {
  uint16_t openCount = 0;
  uint16_t owner = 0;
  uint32_t context = 0;
  ClipFreeProc freeProc = nullptr;
  ClipRenderProc renderProc = nullptr;
  void* items[CLIP_PRIVATE_SLOTS] = {};
  UINT registered[CLIP_REGISTERED_COUNT] = {};
  // Formats announced for delayed rendering since the last ClipEmpty.
  UINT delayed[16] = {};
  int delayedCount = 0;
};
const ClipState& ClipView();
void ClipResetForTest();

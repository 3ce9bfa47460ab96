// The system information dialog (command 630): how full the heaps are and which
// global blocks belong to the program. Its figures come through the system
// information entry points ("TOOLHELP.DLL" when that library can be loaded);
// without that library the program's own provider reports the layer's figures in
// the same records: the memory manager's heaps as the program's global blocks,
// its global heap as the local heap, and the windows as the USER heap's items.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr uint16_t DLG_SYSINFO = 772;
inline constexpr UINT CMD_SYSINFO = 630;

// Controls of dialog 772.
inline constexpr int SI_USER_USED = 3100, SI_USER_SIZE = 3101, SI_USER_FREE = 3102;
inline constexpr int SI_GDI_USED = 3103, SI_GDI_SIZE = 3104, SI_GDI_FREE = 3105;
inline constexpr int SI_GLOBAL_FREE = 3106, SI_GLOBAL_PERCENT = 3107;
inline constexpr int SI_LOCAL_FREE = 3108, SI_LOCAL_PERCENT = 3109;
inline constexpr int SI_APP_SIZE = 3110, SI_APP_LIST = 3111, SI_USER_LIST = 3112, SI_GDI_LIST = 3113;
inline constexpr int SI_USER_COUNT = 3114, SI_GDI_COUNT = 3115;

// Record sizes and field offsets of the system information entry points.
inline constexpr int SI_HEAPINFO_SIZE = 12;     // free 4, size 6, percent free 8, segment 10
inline constexpr int SI_MEMMANINFO_SIZE = 42;   // total linear pages 16, page size 40
inline constexpr int SI_GLOBALENTRY_SIZE = 34;  // size 8, handle 12, heap 18, owner 20, type 22, datum 24
inline constexpr int SI_MODULEENTRY_SIZE = 276; // name 4, handle 14
inline constexpr int SI_TASKENTRY_SIZE = 40;    // module name 26
inline constexpr int SI_LOCALINFO_SIZE = 6;     // items 4
inline constexpr int SI_LOCALENTRY_SIZE = 22;   // handle 4, size 8, flags 10, type 14, heap type 18

// The records' fields are little-endian, 16 or 32 bits at a byte offset.
inline uint16_t SiGet16(const uint8_t* r, int at) { return static_cast<uint16_t>(r[at] | (r[at + 1] << 8)); }
inline uint32_t SiGet32(const uint8_t* r, int at) {
  return SiGet16(r, at) | (static_cast<uint32_t>(SiGet16(r, at + 2)) << 16);
}
inline void SiPut16(uint8_t* r, int at, uint32_t v) {
  r[at] = static_cast<uint8_t>(v);
  r[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void SiPut32(uint8_t* r, int at, uint32_t v) {
  SiPut16(r, at, v & 0xFFFF);
  SiPut16(r, at + 2, v >> 16);
}

// The entry points, each given a record whose first 32 bits hold its size.
struct SysInfoEntries {
  BOOL (*gdiInfo)(uint8_t* heapInfo);
  BOOL (*userInfo)(uint8_t* heapInfo);
  BOOL (*memManInfo)(uint8_t* memManInfo);
  HMODULE (*moduleFindName)(uint8_t* moduleEntry, const char* name);
  HMODULE (*moduleFindHandle)(uint8_t* moduleEntry, HMODULE module);
  BOOL (*taskFindHandle)(uint8_t* taskEntry, HTASK task);
  BOOL (*globalFirst)(uint8_t* globalEntry, WORD flags);
  BOOL (*globalNext)(uint8_t* globalEntry, WORD flags);
  BOOL (*localFirst)(uint8_t* localEntry, HGLOBAL heap);
  BOOL (*localNext)(uint8_t* localEntry);
  BOOL (*localInfo)(uint8_t* localInfo, HGLOBAL heap);
};

void SysInfoRun(HWND owner, const char* programModule, const char* resourceModule);
void SysInfoTerm();
BOOL SysInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
uint32_t SysInfoFill(HWND listBox);
HGLOBAL SysInfoFindLocalHeap();
void SysInfoLocalHeap(HWND dialog);
void SysInfoGdiHeap(HWND dialog);
void SysInfoUserHeap(HWND dialog);

// The program's own provider of the entry points (the layer's figures).
const SysInfoEntries& SysInfoLayerEntries();
// Entries to use instead of the library and the provider (tests); null restores them.
void SysInfoUseEntries(const SysInfoEntries* entries);
void SysInfoResetForTest();

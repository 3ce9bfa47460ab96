// The system information dialog.
#include "app/sysinfo.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/tavdlg.h"

namespace {

// Shows heap usage and the program's global blocks by walking records that a table of entry points
// fills in. SysInfoRun chooses the table, from the library or from the program's own provider, and
// opens the dialog, whose WM_INITDIALOG fills the controls in one pass. The fillers reach the
// table through E(), which prefers an override, and share the module names and task kept in g_si.
// SysInfoRun has to come first, because the names and the normal table are set there; SysInfoTerm
// releases the library and makes the next run choose again.
constexpr const char* kGlobalTypes[] = {"Private", "DGroup", "Data",     "Code",     "Task",   "Resource",
                                        "Module",  "Free",   "Internal", "Sentinel", "BMaster"};
constexpr const char* kGdiTypes[] = {"Unknown", "Pen",    "Brush", "Font",       "Palette", "Bitmap",
                                     "Region",  "DC",     "DisabledDC", "MetaDC", "Metafile"};
constexpr const char* kUserTypes[] = {"Unknown",    "Class",       "Window",     "String",        "Menu",
                                      "Clip",       "CBox",        "Palette",    "Ed",            "Bwl",
                                      "OwnerDraw",  "SPB",         "CheckPoint", "DCE",           "MWP",
                                      "PROP",       "LBIV",        "Misc",       "Atoms",         "LockInp",
                                      "HookList",   "UserSeeUserDo", "HotKeyList", "PopupMenu",   "HandleTab"};

constexpr int kNameSize = 9;  // 8 characters and the NUL

struct SysInfoState {
  int16_t library = -1;  // -1 not loaded; 0 the program's own provider; else the library
  char programName[kNameSize] = {};
  char resourceName[kNameSize] = {};
  HTASK task = 0;
  SysInfoEntries entries{};
  // Held as a pointer, not copied, so the table passed to SysInfoUseEntries must outlive its use.
  const SysInfoEntries* override = nullptr;
};
SysInfoState g_si;

// A fresh record with its size field set.
template <int N>
struct Record {
  uint8_t bytes[N] = {};
  Record() {
    // The size goes in low byte first: 276 is 0x0114, stored as 0x14, 0x01. The bytes after it
    // stay zero, so the size also reads correctly as a 32-bit field.
    bytes[0] = static_cast<uint8_t>(N & 0xFF);
    bytes[1] = static_cast<uint8_t>(N >> 8);
  }
  uint8_t* data() { return bytes; }
};

void CopyName(char* out, const uint8_t* at) {
  // Copies a fixed 8 bytes, so a name that fills the field without a NUL still ends properly; a
  // shorter one ends at its own NUL.
  std::memcpy(out, at, kNameSize - 1);
  out[kNameSize - 1] = 0;
}

bool Complete(const SysInfoEntries& e) {
  return e.gdiInfo && e.userInfo && e.memManInfo && e.moduleFindName && e.moduleFindHandle && e.taskFindHandle &&
         e.globalFirst && e.globalNext && e.localFirst && e.localNext && e.localInfo;
}

// Succeeds only if all the names resolve. On failure the output may be partly filled, which is why
// SysInfoRun passes a local table and copies it to g_si after success.
bool LookUp(HINSTANCE library, SysInfoEntries* out) {
  auto find = [&](auto& slot, const char* name) { slot = FarToProc<std::remove_reference_t<decltype(slot)>>(GetProcAddress(library, name)); };
  find(out->gdiInfo, "GDIInfo");
  find(out->userInfo, "UserInfo");
  find(out->memManInfo, "MemManInfo");
  find(out->moduleFindName, "ModuleFindName");
  find(out->moduleFindHandle, "ModuleFindHandle");
  find(out->taskFindHandle, "TaskFindHandle");
  find(out->globalFirst, "GlobalFirst");
  find(out->globalNext, "GlobalNext");
  find(out->localFirst, "LocalFirst");
  find(out->localNext, "LocalNext");
  find(out->localInfo, "LocalInfo");
  return Complete(*out);
}

const SysInfoEntries& E() { return g_si.override != nullptr ? *g_si.override : g_si.entries; }

void SetNumber(HWND dialog, int id, const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  SetDlgItemText(dialog, id, text);
}

// free / total x 100, truncated; a total of 0 shows 0.
long Percent(double part, double total) { return total > 0 ? static_cast<long>(part / total * 100.0) : 0; }

void SetTabStops(HWND list, int a, int b) {
  int stops[2] = {a, b};
  SendMessage(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
}

void HeapList(HWND dialog, BOOL (*summary)(uint8_t*), int listId, int countId) {
  Record<SI_HEAPINFO_SIZE> info;
  summary(info.data());
  // The summary record carries the heap's handle at offset 10, which ties the summary call to the
  // item walk and the count below.
  HGLOBAL heap = SiGet16(info.bytes, 10);
  HWND list = GetDlgItem(dialog, listId);
  SetTabStops(list, 35, 80);
  Record<SI_LOCALENTRY_SIZE> item;
  // One record serves the whole walk and must not be cleared between calls: localNext gets no
  // other argument, so the walk's position has to come from what the previous call left there.
  for (BOOL more = E().localFirst(item.data(), heap); more; more = E().localNext(item.data())) {
    // Type 3 reads as "Font" with heap type 2 but as "String" with heap type 1. A flags value of 2
    // marks a free item and overrides the type, and a type beyond its table stays "Unknown".
    uint16_t type = SiGet16(item.bytes, 14), heapType = SiGet16(item.bytes, 18);
    const char* text = "Unknown";
    // The item's own heap type chooses the table, not the list being filled.
    if (SiGet16(item.bytes, 10) == 2) text = "Free";
    else if (heapType == 2 && type < std::size(kGdiTypes)) text = kGdiTypes[type];
    else if (heapType == 1 && type < std::size(kUserTypes)) text = kUserTypes[type];
    char line[64];
    std::snprintf(line, sizeof line, "%04X\tSz=%04X\t%s", SiGet16(item.bytes, 4), SiGet16(item.bytes, 8), text);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  Record<SI_LOCALINFO_SIZE> count;
  E().localInfo(count.data(), heap);
  SetNumber(dialog, countId, "%d", SiGet16(count.bytes, 4));
}

}  // namespace

void SysInfoUseEntries(const SysInfoEntries* entries) { g_si.override = entries; }

void SysInfoResetForTest() {
  // Must precede the assignment, which would otherwise lose the library handle without freeing it.
  SysInfoTerm();
  g_si = SysInfoState{};
}

void SysInfoRun(HWND owner, const char* programModule, const char* resourceModule) {
  SysInfoState& s = g_si;
  // Done once until SysInfoTerm: later runs reuse the table and the first run's module names,
  // whatever names they pass.
  if (s.library == -1) {
    HINSTANCE library = LoadLibrary("TOOLHELP.DLL");
    SysInfoEntries found{};
    // LoadLibrary reports failure with values below 32, so those are not handles and must not be
    // freed either.
    if (library >= 32 && LookUp(library, &found)) {
      s.library = static_cast<int16_t>(library);
      s.entries = found;
    } else {
      if (library >= 32) FreeLibrary(library);
      // No system information library here: the program's own provider reports
      // the layer's figures instead.
      s.entries = SysInfoLayerEntries();
      s.library = Complete(s.entries) ? 0 : -1;
    }
    if (s.library != -1) {
      // Cut to 8 characters because the names read from the records are at most that long and are
      // compared with strcmp. Null becomes an empty name.
      std::snprintf(s.programName, kNameSize, "%.8s", programModule != nullptr ? programModule : "");
      std::snprintf(s.resourceName, kNameSize, "%.8s", resourceModule != nullptr ? resourceModule : "");
    }
  }
  // E() is checked again because an override may have null entries. An override does not replace
  // the loading step: with library still -1 the message appears anyway.
  if (s.library == -1 || !Complete(E())) {
    MessageBox(owner, "TOOLHELP not installed", "System Information", MB_OK);
    return;
  }
  DlgRun(DLG_SYSINFO, SysInfoDlgProc, nullptr);
}

void SysInfoTerm() {
  // 0 means the program's own provider and -1 means nothing loaded; neither holds a library
  // reference to give back.
  if (g_si.library != 0 && g_si.library != -1) FreeLibrary(static_cast<HINSTANCE>(g_si.library));
  g_si.library = -1;
}

BOOL SysInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      Record<SI_HEAPINFO_SIZE> gdi, user;
      Record<SI_MEMMANINFO_SIZE> mem;
      E().gdiInfo(gdi.data());
      E().userInfo(user.data());
      E().memManInfo(mem.data());
      auto row = [&](const uint8_t* r, int used, int size, int free) {
        uint16_t freeBytes = SiGet16(r, 4), heapSize = SiGet16(r, 6);
        // The subtraction is done in int, so the cast brings it back to the heap's 16 bits: size
        // 65535 with 60000 free shows 5535 used.
        SetNumber(dialog, used, "%u", static_cast<uint16_t>(heapSize - freeBytes));
        SetNumber(dialog, size, "%u", heapSize);
        SetNumber(dialog, free, "%u", SiGet16(r, 8));
      };
      row(user.bytes, SI_USER_USED, SI_USER_SIZE, SI_USER_FREE);
      row(gdi.bytes, SI_GDI_USED, SI_GDI_SIZE, SI_GDI_FREE);
      uint32_t freeKb = GetFreeSpace(0) >> 10;
      SetNumber(dialog, SI_GLOBAL_FREE, "%ld", static_cast<long>(freeKb));
      // Pages times page size gives bytes, then KB, the unit of freeKb: 2048 pages of 4096 bytes
      // make 8192 KB, and 2048 KB free shows 25. The product is taken in 32 bits.
      uint32_t totalKb = static_cast<uint32_t>(SiGet16(mem.bytes, 40) * SiGet32(mem.bytes, 16)) >> 10;
      SetNumber(dialog, SI_GLOBAL_PERCENT, "%ld", Percent(freeKb, totalKb));
      // SysInfoFill both fills the list and returns the listed bytes; the shift drops a partial
      // KB, so 1500 bytes show as 1.
      SetNumber(dialog, SI_APP_SIZE, "%ld", static_cast<long>(SysInfoFill(GetDlgItem(dialog, SI_APP_LIST)) >> 10));
      SysInfoGdiHeap(dialog);
      SysInfoUserHeap(dialog);
      SysInfoLocalHeap(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      if (wParam == IDOK || wParam == IDCANCEL) EndDialog(dialog, 1);
      return TRUE;
    default: return FALSE;
  }
}

uint32_t SysInfoFill(HWND list) {
  SysInfoState& s = g_si;
  s.task = GetCurrentTask();
  Record<SI_MODULEENTRY_SIZE> module;
  // Both lookups can share one record because just the returned handles are kept. A module that is
  // not found gives 0, which the owner != 0 test below keeps from matching free blocks.
  HMODULE program = E().moduleFindName(module.data(), s.programName);
  HMODULE resources = E().moduleFindName(module.data(), s.resourceName);
  SetTabStops(list, 45, 100);
  uint32_t total = 0;
  Record<SI_GLOBALENTRY_SIZE> block;
  for (BOOL more = E().globalFirst(block.data(), 0); more; more = E().globalNext(block.data(), 0)) {
    uint16_t owner = SiGet16(block.bytes, 20), type = SiGet16(block.bytes, 22);
    char ownerName[kNameSize] = {};
    Record<SI_MODULEENTRY_SIZE> m;
    Record<SI_TASKENTRY_SIZE> t;
    if (owner == 0) std::strcpy(ownerName, "FREE");
    else if (E().moduleFindHandle(m.data(), owner)) CopyName(ownerName, m.bytes + 4);
    else if (E().taskFindHandle(t.data(), owner)) CopyName(ownerName, t.bytes + 26);
    // The name comparison also takes in a block whose owner is none of the three handles but
    // resolves to the program's name.
    bool ours = (owner != 0 && (owner == program || owner == resources || owner == s.task)) ||
                std::strcmp(ownerName, s.programName) == 0;
    if (!ours) continue;
    char typeText[24];
    // The range check comes first since the type indexes the table: 12 shows as "Type 12". Code
    // (3) and Resource (5) add the word at offset 24, as in "Code 2".
    if (type >= std::size(kGlobalTypes)) std::snprintf(typeText, sizeof typeText, "Type %u", type);
    else if (type == 3 || type == 5) std::snprintf(typeText, sizeof typeText, "%s %d", kGlobalTypes[type], SiGet16(block.bytes, 24));
    else std::snprintf(typeText, sizeof typeText, "%s", kGlobalTypes[type]);
    uint32_t size = SiGet32(block.bytes, 8);
    total += size;
    char line[80];
    std::snprintf(line, sizeof line, "%s \t%s \t%lu", ownerName, typeText, static_cast<unsigned long>(size));
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  return total;
}

// Returns the handle of the first block that the program module owns and whose heap word at offset
// 18 is non-zero, or 0 if the module or such a block is not found.
HGLOBAL SysInfoFindLocalHeap() {
  Record<SI_MODULEENTRY_SIZE> module;
  HMODULE program = E().moduleFindName(module.data(), g_si.programName);
  if (program == 0) return 0;
  Record<SI_GLOBALENTRY_SIZE> block;
  for (BOOL more = E().globalFirst(block.data(), 0); more; more = E().globalNext(block.data(), 0))
    if (SiGet16(block.bytes, 20) == program && SiGet16(block.bytes, 18) != 0) return SiGet16(block.bytes, 12);
  return 0;
}

void SysInfoLocalHeap(HWND dialog) {
  HGLOBAL heap = SysInfoFindLocalHeap();
  uint16_t all = 0, free = 0;  // 16-bit sums, as the heap's own counts are
  Record<SI_LOCALENTRY_SIZE> item;
  // With no heap the walk is skipped and both sums stay 0, so the dialog shows 0 and 0 percent.
  // Otherwise items of 300 used and 100 free bytes give 100 and 25.
  for (BOOL more = heap != 0 && E().localFirst(item.data(), heap); more; more = E().localNext(item.data())) {
    uint16_t size = SiGet16(item.bytes, 8);
    all = static_cast<uint16_t>(all + size);
    if (SiGet16(item.bytes, 10) == 2) free = static_cast<uint16_t>(free + size);
  }
  SetNumber(dialog, SI_LOCAL_FREE, "%d", free);
  SetNumber(dialog, SI_LOCAL_PERCENT, "%d", Percent(free, all));
}

// The summary function is passed on rather than its result, so HeapList queries the heap again for
// its handle.
void SysInfoGdiHeap(HWND dialog) { HeapList(dialog, E().gdiInfo, SI_GDI_LIST, SI_GDI_COUNT); }
void SysInfoUserHeap(HWND dialog) { HeapList(dialog, E().userInfo, SI_USER_LIST, SI_USER_COUNT); }

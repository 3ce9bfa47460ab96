// The memory statistics dialog and its two small amount dialogs.
#include "app/mmdlg.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/dbg.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"

namespace {

constexpr char kCaption[] = "Memory Manager Statistics";
// Positions are in dialog units and must ascend. The list box honours them only with the
// LBS_USETABSTOPS style.
constexpr int kTabStops[MM_STATS_TAB_COUNT] = {74, 108, 142, 176, 224, 258};
constexpr int kAmountTextSize = 32;

// One copy serves both the statistics dialog and the Allocate Memory dialog. The two vectors run
// in parallel: FillList and FreeRows change them together, so a list box index is good for both or
// for neither.
struct MMDlgState {
  std::vector<std::string> rows;    // the list's row texts, in table order
  std::vector<MMHeapHandle> heaps;  // the heap each row shows
  MMHeapHandle allocHeap = nullptr; // the heap the Allocate Memory dialog takes from
};
MMDlgState& S() {
  static MMDlgState s;
  return s;
}

void Say(HWND owner, const char* text, UINT icon) { MessageBox(owner, text, kCaption, MB_OK | icon); }

// Rebuilds the rows from the heap table without redrawing in between; the
// selection stays on the heap it was on while that heap still exists.
void FillList(HWND dialog) {
  MMDlgState& s = S();
  HWND list = GetDlgItem(dialog, MM_ID_LIST);
  MMHeapHandle selected = nullptr;
  // The old selection has to be turned into a handle before the vectors are cleared, because the
  // index means nothing once the rows are rebuilt. LB_ERR is negative and so leaves selected null.
  auto sel = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
  if (sel >= 0 && sel < static_cast<int>(s.heaps.size())) selected = s.heaps[static_cast<size_t>(sel)];

  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  s.rows.clear();
  s.heaps.clear();
  // A null handle starts the walk and a null result ends it, so an empty heap table gives an empty
  // list.
  for (MMHeapHandle h = MMHeapNext(nullptr, nullptr); h != nullptr; h = MMHeapNext(h, nullptr)) {
    s.heaps.push_back(h);
    s.rows.push_back(MMStatsRow(h));
  }
  // Entry i of the list box must stay heaps[i], so the list must not have a sorting style. If the
  // selected heap was row 2 and the heap of row 0 has gone, the handle is found again at row 1 and
  // newSel becomes 1. If the selected heap itself has gone, newSel stays -1 and nothing is
  // selected.
  int newSel = -1;
  for (size_t i = 0; i < s.rows.size(); ++i) {
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.rows[i].c_str()));
    if (selected != nullptr && s.heaps[i] == selected) newSel = static_cast<int>(i);
  }
  if (newSel >= 0) SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(newSel), 0);
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  // Turning WM_SETREDRAW on again does not paint what changed meanwhile, so the whole list is
  // invalidated.
  InvalidateRect(list, nullptr, TRUE);
}

// clear keeps the capacity, so shrink_to_fit asks for the storage back as well. Calling this on
// empty vectors does nothing, which lets Exit and WM_DESTROY both call it.
void FreeRows() {
  MMDlgState& s = S();
  s.rows.clear();
  s.rows.shrink_to_fit();
  s.heaps.clear();
  s.heaps.shrink_to_fit();
}

// The selected row's heap; shows "No heap selected" and gives null when none is.
MMHeapHandle SelectedHeap(HWND dialog) {
  MMDlgState& s = S();
  auto sel = static_cast<int>(SendDlgItemMessage(dialog, MM_ID_LIST, LB_GETCURSEL, 0, 0));
  // The upper bound matters after FreeRows, when the list box may still have a selection but there
  // is no handle behind it.
  if (sel < 0 || sel >= static_cast<int>(s.heaps.size())) {
    Say(dialog, "No heap selected", MB_ICONEXCLAMATION);
    return nullptr;
  }
  return s.heaps[static_cast<size_t>(sel)];
}

// A decimal amount as typed: leading blanks, then digits; anything after them is
// ignored, no digits give 0 and a value beyond 32 bits gives the largest.
uint32_t ParseAmount(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    // The value is at most 0xFFFFFFFF before each step, so ten times it plus 9 cannot overflow 64
    // bits. For "4294967296" the last step gives 429496729 * 10 + 6, which is one too many, and
    // 4294967295 is returned.
    value = value * 10 + static_cast<uint64_t>(*text - '0');
    if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(value);
}

uint32_t AmountOf(HWND dialog, int id) {
  char text[kAmountTextSize] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return ParseAmount(text);
}

// Runs one of the amount dialogs as an exported dialog procedure of the resource library.
int RunAmountDialog(HWND owner, uint16_t templateId, DLGPROC proc, LPARAM param) {
  // The instance thunk must live as long as the dialog. DialogBoxParam returns only when the modal
  // dialog has ended, so it can be freed right after. The template comes from the resource
  // library, while the procedure is bound to the program's own instance.
  FARPROC instance = MakeProcInstance(ProcToFar(proc), App().instance);
  int r = DialogBoxParam(App().resources, MAKEINTRESOURCE(templateId), owner, FarToProc<DLGPROC>(instance), param);
  FreeProcInstance(instance);
  return r;
}

// Checks every segment of the heap with heap checking on for the duration. A
// fault is shown in the memory manager's error box; success is said only when
// the heap is sound.
void ValidateHeap(HWND dialog, MMHeapHandle heap) {
  DbgState& d = Dbg();
  // The whole flags word is saved and put back, so heap checking that was already on stays on.
  // DbgStateChanged follows both writes.
  uint32_t old = d.debugFlags;
  d.debugFlags = old | DBG_HEAP_CHECK;
  DbgStateChanged();
  int sound = MMHeapValidate(heap);
  d.debugFlags = old;
  DbgStateChanged();
  if (sound) Say(dialog, "Successful heap validation", MB_ICONINFORMATION);
}

void SaveStats(HWND dialog) {
  char name[OFS_MAXPATHNAME] = {};
  // No name, or an empty one, ends the command without a message.
  if (!MMStatsAskFileName(dialog, name, sizeof name) || name[0] == '\0') return;
  if (MMStatsSave(name)) {
    Say(dialog, "Statistics successfully saved to file.", MB_ICONINFORMATION);
  } else {
    // The fixed text takes 23 characters and the NUL one more, so the 40 spare bytes hold it
    // around the longest name.
    char text[OFS_MAXPATHNAME + 40];
    std::snprintf(text, sizeof text, "Unable to open file '%s'.", name);
    Say(dialog, text, MB_ICONEXCLAMATION);
  }
}

// Commands that work on a heap stop when SelectedHeap gives null, which has already told the user.
// Those that can change the totals refill the list afterwards; validating and saving leave it
// alone.
void Command(HWND dialog, int id) {
  switch (id) {
    case MM_ID_ALLOCATE: {
      MMHeapHandle heap = SelectedHeap(dialog);
      if (heap == nullptr) return;
      RunAmountDialog(dialog, MM_ALLOC_DIALOG, MMALLOCMEM, reinterpret_cast<LPARAM>(heap));
      FillList(dialog);
      return;
    }
    case MM_ID_LOCK: {
      MMHeapHandle heap = SelectedHeap(dialog);
      if (heap == nullptr) return;
      char name[MM_NAME_SIZE] = {};
      MMHeapEntry stats{};
      // If the statistics can't be read the name stays empty, and the heap is locked all the same.
      // The terminator is set by hand because the name field is copied whole, whatever it holds.
      if (MMHeapGetStats(heap, &stats)) std::memcpy(name, stats.name, sizeof name);
      name[MM_NAME_SIZE - 1] = '\0';
      char text[MM_NAME_SIZE + 16];
      std::snprintf(text, sizeof text, "Locking '%s'", name);
      // The message box is modal, so the heap is locked only after the user has closed it.
      Say(dialog, text, MB_ICONINFORMATION);
      MMHeapLock(heap);
      FillList(dialog);
      return;
    }
    case MM_ID_UNLOCK: {
      MMHeapHandle heap = SelectedHeap(dialog);
      if (heap == nullptr) return;
      MMHeapUnlock(heap);
      FillList(dialog);
      return;
    }
    case MM_ID_VALIDATE: {
      MMHeapHandle heap = SelectedHeap(dialog);
      if (heap == nullptr) return;
      ValidateHeap(dialog, heap);
      return;
    }
    case MM_ID_SWAP:
      RunAmountDialog(dialog, MM_SWAP_DIALOG, MMSWAPBYTES, 0);
      FillList(dialog);
      return;
    case MM_ID_SAVE:
      SaveStats(dialog);
      return;
    case MM_ID_CLIPBOARD:
      Say(dialog, "Clipboard support not implemented!", MB_ICONEXCLAMATION);
      return;
    case MM_ID_EXIT:
    case IDCANCEL:  // Escape and the close box leave as Exit does
      FreeRows();
      EndDialog(dialog, 1);
      return;
    default:
      return;
  }
}

}  // namespace

int MMStatsDialog(HWND owner) { return DlgRunOwned(MM_STATS_DIALOG, MMStatsDlgProc, nullptr, owner); }

BOOL MMStatsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessage(dialog, MM_ID_LIST, LB_SETTABSTOPS, MM_STATS_TAB_COUNT,
                         reinterpret_cast<LPARAM>(kTabStops));
      // Handles left from an earlier run are dropped first, so that FillList cannot take one of
      // them for the current selection.
      FreeRows();
      FillList(dialog);
      return TRUE;
    case WM_COMMAND:
      // The list's own notifications, such as a selection change, are swallowed here, since the
      // selection is read when a button needs it.
      if (LOWORD(wParam) != MM_ID_LIST) Command(dialog, static_cast<int>(LOWORD(wParam)));
      return TRUE;
    case WM_DESTROY:
      // Covers a dialog that is destroyed without passing through Exit or Cancel.
      FreeRows();
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL MMALLOCMEM(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(dialog, message, wParam, lParam, Dbg().dialogLog);
  switch (message) {
    case WM_INITDIALOG:
      // Only WM_INITDIALOG carries the heap, so it is kept for the later OK. Both ways out set it
      // back to null.
      S().allocHeap = reinterpret_cast<MMHeapHandle>(lParam);
      // One less than the buffer in AmountOf, which leaves room for the NUL.
      SendDlgItemMessage(dialog, MM_ID_ALLOC_AMOUNT, EM_LIMITTEXT, kAmountTextSize - 1, 0);
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK) {
        // The blocks are left allocated: this is how a developer takes memory away.
        uint32_t remaining = AmountOf(dialog, MM_ID_ALLOC_AMOUNT);
        // An amount is taken in pieces of at most MM_MAX_ALLOC: twice that plus 100 makes two full
        // pieces and one of 100. Zero allocates nothing. The first failure ends the loop, and the
        // pieces already taken stay allocated.
        while (remaining > 0) {
          uint16_t piece = remaining > MM_MAX_ALLOC ? MM_MAX_ALLOC : static_cast<uint16_t>(remaining);
          if (MMHeapSBlkAlloc(S().allocHeap, piece, 0) == nullptr) {
            char text[48];
            std::snprintf(text, sizeof text, "Error allocating %d bytes", static_cast<int>(piece));
            MessageBox(dialog, text, "Allocate Memory", MB_OK | MB_ICONEXCLAMATION);
            break;
          }
          remaining -= piece;
        }
        S().allocHeap = nullptr;
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        S().allocHeap = nullptr;
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL MMSWAPBYTES(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(dialog, message, wParam, lParam, Dbg().dialogLog);
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessage(dialog, MM_ID_SWAP_AMOUNT, EM_LIMITTEXT, kAmountTextSize - 1, 0);
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK) {
        // The message reports what MMTrimHeaps returned, not the amount typed.
        uint32_t released = MMTrimHeaps(AmountOf(dialog, MM_ID_SWAP_AMOUNT));
        char text[48];
        std::snprintf(text, sizeof text, "Swapped %ld bytes", static_cast<long>(released));
        MessageBox(dialog, text, "Swap Memory", MB_OK | MB_ICONINFORMATION);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

bool MMStatsAskFileName(HWND, char* buffer, int size) {
  // The constant's size includes its NUL, so for the 11 characters of "mmstats.txt" a buffer of 12
  // is the smallest accepted.
  if (buffer == nullptr || size <= static_cast<int>(sizeof MM_STATS_FILE) - 1) return false;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", MM_STATS_FILE);
  return true;
}

bool MMStatsSave(const char* fileName) {
  if (fileName == nullptr || fileName[0] == '\0') return false;
  std::string text = MMStatsFileText();
  OFSTRUCT of{};
  HFILE file = OpenFile(fileName, &of, OF_CREATE | OF_WRITE);
  if (file == HFILE_ERROR) return false;
  UINT written = _lwrite(file, text.data(), static_cast<UINT>(text.size()));
  // A failed or short write gives a different count, and an error on closing also counts as
  // failure even when the count was right. The incomplete file is left on disk.
  bool whole = written == static_cast<UINT>(text.size());
  if (_lclose(file) != 0) whole = false;
  return whole;
}

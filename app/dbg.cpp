/*
 * Keeps one program-wide set of debug flags and levels and turns it into debugger output and
 * message boxes. Each path to OutputDebugString first checks the print bits of the flags, then
 * works in a 256-byte buffer; the report and assertion boxes appear whatever the flags are.
 * Changed settings reach the memory manager and the registered callback only through
 * DbgStateChanged, which DbgInstallSinks and the options dialog's OK both call. DbgReadEnv just
 * stores the flags, so it belongs before DbgInstallSinks or needs a DbgStateChanged after it.
 */
#include "app/dbg.h"

#include "app/loadres.h"
#include "app/mm.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

DbgState g_dbg;

// Bounded formatting: the layer's formatter writes up to 1023 characters and the
// terminator, so the text is made in a buffer of that size and cut to the caller's.
void FormatBounded(char* out, int size, const char* format, va_list args) {
  char wide[1024];
  wvsprintf(wide, format != nullptr ? format : "", args);
  // The size includes the terminator, so 256 keeps 255 characters.
  lstrcpyn(out, wide, size);
}

void FormatInto(char* out, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatBounded(out, size, format, args);
  va_end(args);
}

// Any one bit of 0xFF00 opens the log for all callers, while 0x0010 alone prints nothing.
bool PrintEnabled() { return (g_dbg.debugFlags & DBG_PRINT_MASK) != 0; }

// Needs consecutive button ids. A value past the group checks the last button, so 7 in the group 3
// to 6 checks 6; the stored value itself is not changed.
void CheckLevel(HWND dialog, int first, int count, uint16_t value) {
  int v = value < count ? value : count - 1;
  CheckRadioButton(dialog, first, first + count - 1, first + v);
}

// Choices of the open Debug Options dialog until OK.
struct DbgDialogChoice {
  uint16_t debugLevel, localDebugLevel, mainWindowLog, drawWindowLog, dialogLog, otherWindowLog;
};
DbgDialogChoice g_choice;

// A button's value is its id minus first, and the member pointer says which choice it belongs to.
struct RadioGroup {
  int first;
  int count;
  uint16_t DbgDialogChoice::*value;
};
// Drives both the initial checks and the click handling, so a new group needs just a row here and
// its copies in WM_INITDIALOG and OK.
constexpr RadioGroup kGroups[] = {
    {DBG_ID_LEVEL, 4, &DbgDialogChoice::debugLevel},
    {DBG_ID_LOCAL_LEVEL, 4, &DbgDialogChoice::localDebugLevel},
    {DBG_ID_MAIN_LOG, 3, &DbgDialogChoice::mainWindowLog},
    {DBG_ID_DRAW_LOG, 3, &DbgDialogChoice::drawWindowLog},
    {DBG_ID_DIALOG_LOG, 3, &DbgDialogChoice::dialogLog},
    {DBG_ID_OTHER_LOG, 3, &DbgDialogChoice::otherWindowLog},
};

}  // namespace

DbgState& Dbg() { return g_dbg; }

void DbgStateChanged() {
  MMSetDebugFlags(g_dbg.debugFlags);
  MMSetLogLevel(g_dbg.debugLevel);
  // Runs last, so the callback finds the memory manager already up to date.
  if (g_dbg.changed != nullptr) g_dbg.changed();
}

namespace {

// Passes the text as an argument rather than as the format, so a percent sign in it is printed as
// it stands.
int ReportText(const char* text) { return DbgReport("%s", text); }

void MemoryErrorBox(const char* text) {
  MessageBox(GetActiveWindow(), text, "Memory Manager Error", MB_OK | MB_ICONSTOP);
}

}  // namespace

void DbgInstallSinks() {
  LoadResSetDebugHooks(DbgAssert, ReportText);
  MMSetLogSink(DbgPrintText);
  MMSetReportSink(MemoryErrorBox);
  // Comes after the sinks, so they are in place when the flags take effect.
  DbgStateChanged();
}

uint32_t DebugFlags() { return g_dbg.debugFlags; }

uint32_t DbgParseFlags(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // The prefix is skipped only when a hex digit follows; otherwise "0x" is read as the digit 0 and
  // parsing stops at the x.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex(p[2]) >= 0) p += 2;
  if (hex(*p) < 0) return 0;
  uint64_t value = 0;
  bool overflow = false;
  for (; hex(*p) >= 0; ++p) {
    value = value * 16 + static_cast<uint64_t>(hex(*p));
    // Holding the value at 32 bits keeps a long digit string from wrapping the 64-bit accumulator.
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0xFFFFFFFFull;
    }
  }
  // Checked before the sign, so "-100000000" gives 0xFFFFFFFF just as "100000000" does.
  if (overflow) return 0xFFFFFFFFu;
  auto v = static_cast<uint32_t>(value);
  // The sign negates modulo 2^32: "-10" gives 0xFFFFFFF0.
  return negative ? 0u - v : v;
}

void DbgReadEnv() {
  const char* text = std::getenv("TAVDEBUG");
  g_dbg.debugFlags = text != nullptr ? DbgParseFlags(text) : 0;
}

void DbgPrintText(const char* text) {
  if (!PrintEnabled() || text == nullptr) return;
  char line[DBG_BUFFER_SIZE];
  lstrcpyn(line, text, sizeof line);
  OutputDebugString(line);
}

void DbgPrintArgs(const char* format, ...) {
  // Tested before formatting, so a switched-off log costs little.
  if (!PrintEnabled()) return;
  char line[DBG_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  FormatBounded(line, sizeof line, format, args);
  va_end(args);
  OutputDebugString(line);
}

// The next call overwrites the returned name, so use or copy it first. Below 1025 the name comes
// from the string table of the TAVRES module, for instance string 10316 for message 15, and is
// null when that module is not loaded.
const char* DbgMessageName(UINT message) {
  static char name[DBG_NAME_SIZE];
  if (message < WM_OOGS_BASE) {
    HMODULE res = GetModuleHandle("TAVRES");
    if (res == 0) return nullptr;
    if (LoadString(res, DBG_MESSAGE_NAMES + message, name, sizeof name) <= 0) return nullptr;
    return name;
  }
  static constexpr struct {
    UINT base;
    const char* format;
  } kRanges[] = {{WM_OOGS_BASE, "WM_OOGS_BASE+%u"},
                 {WM_CHART_BASE, "WM_CHART_BASE+%u"},
                 {WM_TAVAPP_BASE, "WM_TAVAPP_BASE+%u"},
                 {WM_TAVSYS_BASE, "WM_TAVSYS_BASE+%u"}};
  for (const auto& r : kRanges) {
    // Both ends count, which gives 101 numbers a range: 1329 becomes "WM_TAVSYS_BASE+1", and
    // numbers above 1428 have no name.
    if (message >= r.base && message <= r.base + 100) {
      FormatInto(name, sizeof name, r.format, message - r.base);
      return name;
    }
  }
  return nullptr;
}

// The out buffer must hold DBG_BUFFER_SIZE bytes. A message without a name is shown by number,
// 1500 as "WM_USER+476".
int DbgFormatMessage(char* out, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  char number[DBG_NAME_SIZE];
  const char* name = DbgMessageName(message);
  if (name == nullptr) {
    if (message < 1024)
      FormatInto(number, sizeof number, "WM_%d (0x%x)", static_cast<int>(message), static_cast<int>(message));
    else
      FormatInto(number, sizeof number, "WM_USER+%d", static_cast<int>(message - 1024));
    name = number;
  }
  char wide[1024];
  int n = wsprintf(wide, "Log: hwnd: %d message: %s\r\n      mp1: %6d (0x%6x) mp2: %9lu (0x%9lx)\r\n",
                   static_cast<int>(window), name, static_cast<int>(wParam), static_cast<int>(wParam),
                   static_cast<unsigned>(static_cast<DWORD>(lParam)),
                   static_cast<unsigned>(static_cast<DWORD>(lParam)));
  lstrcpyn(out, wide, DBG_BUFFER_SIZE);
  // Returns the length actually left in out: a 300-character result is cut and reported as 255.
  return n < DBG_BUFFER_SIZE ? n : DBG_BUFFER_SIZE - 1;
}

void DbgLogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int level) {
  if (level <= 0) return;
  // Level 1 leaves out these three because mouse movement produces them in a constant stream.
  if (level == 1 && (message == WM_MOUSEMOVE || message == WM_NCHITTEST || message == WM_SETCURSOR)) return;
  if (!PrintEnabled()) return;
  char line[DBG_BUFFER_SIZE];
  DbgFormatMessage(line, window, message, wParam, lParam);
  OutputDebugString(line);
}

int DbgReportArgs(const char* format, ...) {
  char text[DBG_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  FormatBounded(text, sizeof text, format, args);
  va_end(args);
  return MessageBox(GetActiveWindow(), text, "", MB_OK | MB_SYSTEMMODAL);
}

void DbgAssert(const char* source, int line) {
  char text[DBG_BUFFER_SIZE];
  FormatInto(text, sizeof text, "Line %d", line);
  MessageBox(GetActiveWindow(), text, source != nullptr ? source : "", MB_OK | MB_SYSTEMMODAL);
  // Ends the process without running destructors or exit handlers, so nothing is saved or flushed
  // on the way out.
  std::abort();
}

// Clicks change just the working copy in g_choice; OK writes it to the program-wide state, and
// Cancel closes without touching that state.
BOOL DbgOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      g_choice = {g_dbg.debugLevel,    g_dbg.localDebugLevel, g_dbg.mainWindowLog,
                  g_dbg.drawWindowLog, g_dbg.dialogLog,       g_dbg.otherWindowLog};
      for (const auto& g : kGroups) CheckLevel(dialog, g.first, g.count, g_choice.*g.value);
      char text[DBG_NAME_SIZE];
      // Written in hex without a prefix, the form DbgParseFlags reads, so untouched text gives
      // back the same flags on OK.
      FormatInto(text, sizeof text, "%lx", static_cast<DWORD>(g_dbg.debugFlags));
      SendDlgItemMessage(dialog, DBG_ID_FLAGS, EM_LIMITTEXT, DBG_FLAGS_TEXT_MAX, 0);
      SetDlgItemText(dialog, DBG_ID_FLAGS, text);
      return TRUE;
    }
    case WM_COMMAND: {
      int id = static_cast<int>(LOWORD(wParam));
      if (id == IDOK) {
        // Sized to match the EM_LIMITTEXT set in WM_INITDIALOG, plus the terminator.
        char text[DBG_FLAGS_TEXT_MAX + 1];
        GetDlgItemText(dialog, DBG_ID_FLAGS, text, sizeof text);
        g_dbg.debugLevel = g_choice.debugLevel;
        g_dbg.localDebugLevel = g_choice.localDebugLevel;
        g_dbg.mainWindowLog = g_choice.mainWindowLog;
        g_dbg.drawWindowLog = g_choice.drawWindowLog;
        g_dbg.dialogLog = g_choice.dialogLog;
        g_dbg.otherWindowLog = g_choice.otherWindowLog;
        // Text that does not start as a hex number gives 0, which turns printing off.
        g_dbg.debugFlags = DbgParseFlags(text);
        // Called once all values are stored, so listeners see the complete new set.
        DbgStateChanged();
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      for (const auto& g : kGroups) {
        // An id of 15 falls in the group starting at 13 and stores the value 2.
        if (id >= g.first && id < g.first + g.count) {
          g_choice.*g.value = static_cast<uint16_t>(id - g.first);
          CheckRadioButton(dialog, g.first, g.first + g.count - 1, id);
          return TRUE;
        }
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

int32_t ProfilerControl(uint16_t function, uint16_t argument1, uint16_t argument2) {
  // The profiling device is never present on this system.
  return -1;
}

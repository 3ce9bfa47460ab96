// The debug log: 32-bit debug flags and levels that switch logging on per area, a
// printf-like log to the debugger, the message logger every window procedure calls
// first, the report box for internal inconsistencies, the assertion stop, the Debug
// Options dialog and the profiler switch. With the flags at 0 nothing is written.
#pragma once

#include <cstdint>
#include <type_traits>

#include "win/windows.h"

// Debug flag bits.
inline constexpr uint32_t DBG_HEAP_CHECK = 0x0010;  // memory manager: check every operation
inline constexpr uint32_t DBG_HEAP_FAULT = 0x0020;  // memory manager: stop after its error box
inline constexpr uint32_t DBG_HEAP_FILL = 0x0040;   // memory manager: fill and check free memory
inline constexpr uint32_t DBG_GENERAL = 0x0100;     // help requests, null frees, import filters
inline constexpr uint32_t DBG_GRAPHICS = 0x0200;    // graphics layer's client messages
inline constexpr uint32_t DBG_MEMORY = 0x0400;      // memory manager log
inline constexpr uint32_t DBG_PRINT_MASK = 0xFF00;  // DbgPrint writes only with one of these set

inline constexpr int DBG_BUFFER_SIZE = 256;  // formatted text: at most 255 characters
inline constexpr int DBG_NAME_SIZE = 40;
inline constexpr UINT DBG_MESSAGE_NAMES = 10301;  // string 10301 + n names message n

// Message number bases of the system's own messages (each spans 101 numbers).
inline constexpr UINT WM_OOGS_BASE = 1025;
inline constexpr UINT WM_CHART_BASE = 1126;
inline constexpr UINT WM_TAVAPP_BASE = 1227;
inline constexpr UINT WM_TAVSYS_BASE = 1328;

struct DbgState {
  uint32_t debugFlags = 0;
  uint16_t debugLevel = 0;       // 0-3: memory manager, filters and help request lines
  uint16_t localDebugLevel = 3;  // 0-3: extra checks of the graphics and chart code
  uint16_t mainWindowLog = 0;    // 0-2: frame and presentation windows
  uint16_t drawWindowLog = 0;    // 0-2: page view and the graphics message procedure
  uint16_t dialogLog = 0;        // 0-2: dialog procedures
  uint16_t otherWindowLog = 0;   // 0-2: sorter, master sample, ruler, outliner
  void (*changed)() = nullptr;   // told after every DbgStateChanged (the drawing layer)
};

// The program-wide state (read and set directly; call DbgStateChanged after a change
// so the memory manager and the drawing layer see it; the Debug Options dialog does).
DbgState& Dbg();
void DbgStateChanged();
// Installs the debug log's print, report box and internal check into the memory
// manager and the resource library, and hands them the current state.
void DbgInstallSinks();
uint32_t DebugFlags();

// Base-16 conversion of the standard string-to-unsigned-long kind: leading white
// space, an optional sign and "0x", then hex digits; text after them is ignored. No
// digits gives 0; a value beyond 32 bits gives 0xFFFFFFFF.
uint32_t DbgParseFlags(const char* text);
// Sets the flags from TAVDEBUG (0 when the variable is missing or not hexadecimal).
void DbgReadEnv();

// Start-up: reads TAVDEBUG, then DbgInstallSinks, and connects the drawing layer's
// debug output and settings too. (Defined apart, as it reaches the drawing layer.)
void DbgInit();

// The layer's formatter reads every number as 32 bits ("%ld" takes a LONG or a
// DWORD) and has no floating point, so wider integers and doubles may not be
// passed to the formatting calls below; this is checked when they are compiled.
template <class... A>
inline constexpr bool kDbgArgsFit =
    ((!std::is_floating_point_v<A> && (!std::is_integral_v<A> || sizeof(A) <= 4)) && ...);

// printf-like (the layer's wsprintf conversions); the text, cut at 255 characters,
// goes to OutputDebugString. Callers end their lines with "\r\n".
void DbgPrintArgs(const char* format, ...);
template <class... A>
void DbgPrint(const char* format, A... args) {
  static_assert(kDbgArgsFit<A...>, "numbers are formatted as 32 bits: pass int, LONG or DWORD");
  DbgPrintArgs(format, args...);
}
// The text as it is, under the same gate and cut.
void DbgPrintText(const char* text);

// Logs one message at a family's level: 0 nothing, 1 all but WM_MOUSEMOVE,
// WM_NCHITTEST and WM_SETCURSOR, 2 everything.
void DbgLogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int level);
// The message's name in a static buffer, or null when it has none.
const char* DbgMessageName(UINT message);
// The two lines DbgLogMessage writes (without the gates).
int DbgFormatMessage(char* out, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Formats (cut at 255 characters) and shows the text in a system-modal box with an
// empty caption owned by the active window; the box's result.
int DbgReportArgs(const char* format, ...);
template <class... A>
int DbgReport(const char* format, A... args) {
  static_assert(kDbgArgsFit<A...>, "numbers are formatted as 32 bits: pass int, LONG or DWORD");
  return DbgReportArgs(format, args...);
}
// Shows "Line %d" in a system-modal box captioned with the source name, then stops.
[[noreturn]] void DbgAssert(const char* source, int line);

// Dialog 768 "Debug Options".
inline constexpr int DBG_OPTIONS_DIALOG = 768;
inline constexpr int DBG_ID_LEVEL = 3;         // 3-6: levels 0-3
inline constexpr int DBG_ID_LOCAL_LEVEL = 13;  // 13-16: levels 0-3
inline constexpr int DBG_ID_MAIN_LOG = 23;     // 23-25: 0-2
inline constexpr int DBG_ID_DRAW_LOG = 33;
inline constexpr int DBG_ID_DIALOG_LOG = 43;
inline constexpr int DBG_ID_OTHER_LOG = 53;
inline constexpr int DBG_ID_FLAGS = 60;        // edit field "TAVDEBUG:"
inline constexpr int DBG_FLAGS_TEXT_MAX = 30;
BOOL DbgOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The profiling device's result; -1 as the device is not present. Codes 256 start
// and 512 stop profiling.
int32_t ProfilerControl(uint16_t function, uint16_t argument1, uint16_t argument2);

// The error stack: failures are pushed as numbered messages with up to three string
// arguments and wait until the newest one is shown in the error box.
#pragma once

#include <cstdint>

#include "win/types.h"

// Flag bytes of a push (the top byte of the 32-bit flags argument).
inline constexpr uint32_t ERR_ERROR = 0x00000000u;
inline constexpr uint32_t ERR_WARNING = 0x01000000u;
inline constexpr uint32_t ERR_MEMORY = 0x02000000u;  // memory manager failure, shown as an error
inline constexpr uint32_t ERR_INFO = 0x04000000u;

// Message numbers used across the system.
inline constexpr uint16_t ERR_NOMEMORY = 9628;        // "Not enough memory is available"
inline constexpr uint16_t ERR_DOS_BASE = 9839;        // DOS error e is reported as 9839 + e
inline constexpr uint16_t ERR_INSUFFICIENT_MEMORY = 9367;

inline constexpr int ERR_MAX_ENTRIES = 8;
inline constexpr int ERR_POOL_SIZE = 1024;
inline constexpr int ERR_MAX_TEXT = 512;  // formatted text of the box, terminator included

struct ErrorEntry {
  uint16_t flags;       // flag byte in the high byte
  uint16_t messageId;
  uint8_t argCount;     // 0 to 3
  const char* args[4];  // into the argument pool
};

struct ErrorStack {
  uint16_t count;
  ErrorEntry entries[ERR_MAX_ENTRIES];  // 0 the oldest
  char pool[ERR_POOL_SIZE];
  uint16_t fill;
};

DWORD ErrPush(uint32_t flags, uint16_t id);
DWORD ErrPush1(uint32_t flags, uint16_t id, const char* s1);
DWORD ErrPush2(uint32_t flags, uint16_t id, const char* s1, const char* s2);
DWORD ErrPush3(uint32_t flags, uint16_t id, const char* s1, const char* s2, const char* s3);
DWORD ErrPushArgs(uint32_t flags, uint16_t id, int count, const char* const* args);

// Number of pending entries; for n below it, entry n's flags word and id are written
// through the pointers that are not null.
int ErrCount(int n, uint16_t* flagsOut, DWORD* idOut);
void ErrClear();
// Drops the entries pushed since the stack held `count` (as ErrCount said then).
void ErrDropNewerThan(int count);

// Read-only view of the stack (entries and their argument strings).
const ErrorStack& ErrStackView();

// Showing. The text loader, the box and the plain message box belong to the
// resource library and the dialog framework; they reach the stack through these
// hooks. Without a loader every id is unknown; without a box ErrDlgRun fails.
struct ErrShowHooks {
  // Copies the text of message id (at most size - 1 characters); its length, 0 when none.
  int (*loadText)(uint16_t id, char* buffer, int size);
  // Runs the error box (dialog 68) with the formatted text; non-zero when it ran.
  int (*runBox)(HWND owner, uint16_t flags, uint16_t id, const char* text);
  // A message box with the exclamation icon; non-zero when it could be shown.
  int (*messageBox)(HWND owner, const char* text, const char* caption);
  // A beep when not even the message box could be shown.
  void (*beep)();
  // The frame window, owner of the box shown by ErrShow.
  HWND (*frame)();
};
void ErrSetShowHooks(const ErrShowHooks* hooks);

int ErrShow();
int ErrShowOwned(HWND owner);
int ErrDlgRun(HWND owner, uint16_t flags, uint16_t id, const char* text);

// Caption of the error box for a flags word: "Warning", "Info" or "Error".
const char* ErrBoxCaption(uint16_t flags);

// Formats a message text with up to three string arguments into at most size
// characters (terminator included). Only "%s" (with optional width and precision)
// and "%%" are conversions; a "%s" beyond the arguments given takes "".
int ErrFormat(char* out, int size, const char* text, int argCount, const char* const* args);

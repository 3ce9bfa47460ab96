// String lists of the resource library: RCDATA resources holding NUL-terminated
// strings one after another, the last NUL followed by one 0xFF byte. A list is
// loaded with the count the program expects, shared by reference count, and
// read by 0-based index.
#pragma once

#include <cstdint>

#include "win/windows.h"

// Loads list `id` with `count` strings (or counts one more reference when it is
// loaded). 1 when the list is available, 0 when it could not be loaded; a
// failure keeps nothing.
int LoadResTable(HINSTANCE module, uint16_t id, uint16_t count);
// Drops one reference; the last frees the list.
void LoadResTableRelease(uint16_t id);
// String `index` of a loaded list; null when the list is not loaded or the
// index is not below its count.
char* LoadResString(uint16_t id, uint16_t index);
// Copies string `index` into the buffer of `size` bytes (at most size - 1
// characters and a NUL; an empty string when there is no such string).
char* LoadResStringCopy(uint16_t id, uint16_t index, uint16_t size, char* buffer);
// Bitmap `id` of the module.
HBITMAP LoadResBitmap(HINSTANCE module, uint16_t id);

// The internal check ("loadres", line) and the report box of the debug log.
// Until the debug log installs its own, both write to standard error.
using LoadResCheckFn = void (*)(const char* file, int line);
using LoadResReportFn = int (*)(const char* text);
void LoadResSetDebugHooks(LoadResCheckFn check, LoadResReportFn report);

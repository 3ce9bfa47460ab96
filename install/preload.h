// The install preloader INSTALL: makes sure only one installation runs, copies
// the main installer and its two control files from a floppy drive to a private
// temporary folder, and starts the main installer INSTMAIN.EXE.
#pragma once

#include "win/windows.h"

// The word the main installer expects first on its command line when the
// preloader starts it; a setting of the build.
#ifndef TAV_INSTALL_START_TOKEN
#define TAV_INSTALL_START_TOKEN "PRELD"
#endif

// The program's entry (WinMain). Always 0.
int PreloadMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show);
// The whole run for a program whose file is `modulePath` (a DOS path).
int PreloadRun(HINSTANCE instance, const char* modulePath, int show);

BOOL PREWAITDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT MaxIconWndProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam);
int MaxIconRegister(HINSTANCE instance);
HWND MaxIconCreate(HWND dialog, int controlId, const char* bitmapName);

// 1 on success, 0 on failure; the copy runs through the one 16384-byte buffer.
int PreloadCopyFile(const char* source, const char* destination, bool append);
int PreloadCopyToTemp(const char* name);
void PreloadDeleteFile(const char* path);
void PreloadDeleteFromTemp(const char* name);

// Debugging aid: a trace file beside the given name (its extension becomes ".trc").
void PreloadTraceOpen(const char* name);
void PreloadTrace(const char* format, const char* sourceFile, int line, ...);

// The texts of the preloader's messages.
inline constexpr const char* kPreloadCaption = "Corva Vexamo Graphics for Windows Install";

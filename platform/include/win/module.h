// Modules: the program itself and the libraries it loads, and starting other programs.
//
// Each library of ours exports one C function, tav_exports, that returns its
// name table: {upper-case name, entry} pairs ending with {nullptr, nullptr}.
// Two names are special: "LIBMAIN" (LIBMAINPROC) runs when the library is first
// loaded (0 refuses the load), "WEP" (WEPPROC) when it is freed for the last time.
#pragma once

#include "win/types.h"

struct EXPORTENTRY {
  const char* name;  // upper case: "ICONBARPROC", "WEP" ...
  FARPROC proc;
};
using LIBMAINPROC = int (*)(HINSTANCE instance, WORD dataSegment, WORD heapSize, LPSTR cmdLine);
using WEPPROC = int (*)(int exitType);
#define WEP_FREE_DLL 0
#define WEP_SYSTEM_EXIT 1

// Defines a library's name table: TAV_EXPORT_TABLE { static const EXPORTENTRY t[] = {...}; return t; }
#define TAV_EXPORT_TABLE extern "C" __attribute__((visibility("default"))) const EXPORTENTRY* tav_exports()
#define TAV_EXPORT(name, fn) EXPORTENTRY{name, ProcToFar(fn)}

// Conversions between an entry of any type and FARPROC.
template <class F>
inline FARPROC ProcToFar(F fn) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn));
}
template <class F>
inline F FarToProc(FARPROC p) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}

// "NAME.DLL" loads libname.so from the program's own folder (never the current
// folder or a search path); a DOS path loads lib<name>.so from the folder it
// names. Returns a module handle of 32 or more, or an error below 32:
// 2 file not found, 3 path not found, 11 not a library of ours.
// Loading a loaded library again counts the load and returns the same handle.
HINSTANCE LoadLibrary(LPCSTR name);
void FreeLibrary(HINSTANCE module);
// The entry of the exported name (matched without regard to case), or null.
FARPROC GetProcAddress(HINSTANCE module, LPCSTR name);
// A loaded module by its name ("TAVRES" or "TAVRES.DLL"); NULL: the program itself.
HMODULE GetModuleHandle(LPCSTR name);
// The module's file as a DOS path: at most size - 1 characters, terminated.
// Returns the number of characters copied, 0 on failure.
int GetModuleFileName(HINSTANCE module, LPSTR buffer, int size);
// Entries need no thunks here: the procedure itself is returned.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);

// Starts one of our programs. The first blank-separated word (or a text in
// double quotes, which may hold blanks) names it (bare:
// from the program's own folder; a DOS path: from that folder), the rest is
// its command line, unchanged. No shell is involved. The show command reaches
// the new program's WinMain. Returns 33 or more on success, else 2 file not
// found, 3 path not found, 8 out of memory, 11 not an executable.
UINT WinExec(LPCSTR cmdLine, UINT show);

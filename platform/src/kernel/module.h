// Modules inside the layer: what the resource loader and the program's start need.
#pragma once

#include <string>

#include "win/module.h"
#include "win/types.h"

namespace plat {

// A symbol of a loaded module (dlsym); the program's own module works too. Null when absent.
void* ModuleSymbol(HMODULE module, const char* name);
// The real Linux path of the module's file, empty for a handle that is not a module.
std::string ModuleLinuxPath(HMODULE module);
// The Linux folder of the running program (no trailing slash).
std::string ProgramFolder();

// A module the layer provides itself (the printer driver of WIN.INI): LoadLibrary
// of its name, bare and with any extension, loads it from this table instead of
// a file. The table must stay alive; it follows the tav_exports rules (LIBMAIN, WEP).
void RegisterBuiltInModule(const std::string& name, const EXPORTENTRY* exports);

// Program start (entry code): the show command a parent passed with WinExec
// (SW_SHOWNORMAL when none) and the readiness signal the parent waits for.
// The environment variables that carry them are read once and removed, so
// programs this one starts do not inherit them.
int StartupShowCommand();
// Tells the program that started this one that it is ready (its first window
// exists and it waits for messages). Harmless when nobody waits or called twice.
void SignalProgramReady();

}  // namespace plat

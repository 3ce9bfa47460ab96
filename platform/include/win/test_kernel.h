// Test interface, kernel half: switches and observations for memory, atoms,
// modules and starting programs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "win/types.h"

namespace plat::test {

// Makes GetWinFlags report real mode (WF_PMODE cleared).
void SetRealMode(bool on);

// WinExec's fake programs: a program name (as WinExec maps it: file name
// without extension, any case) that is in the table is not started; instead
// onStart runs in this process with the command line and show command, and
// WinExec returns result. Every WinExec call is in the event log ("winexec").
using FakeProgramStart = std::function<void(const std::string& cmdLine, int show)>;
void AddFakeProgram(const std::string& name, UINT result = 33, FakeProgramStart onStart = nullptr);
void ClearFakePrograms();
// When on, a name that is not in the table gives 2 (file not found) instead of starting a process.
void UseFakeProgramsOnly(bool on);

struct AtomInfo {
  ATOM atom;
  std::string name;
  unsigned refs;
};
// The global atom table's entries in ascending order.
std::vector<AtomInfo> GlobalAtomEntries();

// Live blocks, for leak checks.
size_t LiveGlobalBlocks();
size_t LiveLocalBlocks();

}  // namespace plat::test

// The help requests made so far, for tests.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace plat::test {

struct HelpCall {
  HWND hwnd = 0;
  std::string file;
  UINT command = 0;
  DWORD data = 0;
};
std::vector<HelpCall> HelpCalls();
void ClearHelpCalls();

}  // namespace plat::test

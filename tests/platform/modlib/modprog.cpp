// A program of ours for the WinExec tests: writes "command line|show|previous
// instance|instance is a module" to the file named by MODPROG_OUT.
#include <cstdio>
#include <cstdlib>

#include "win/entry.h"
#include "win/kernel.h"

namespace {

int ProgMain(HINSTANCE instance, HINSTANCE prev, LPSTR cmdLine, int show) {
  const char* out = std::getenv("MODPROG_OUT");
  if (!out)
    return 2;
  FILE* f = std::fopen(out, "w");
  if (!f)
    return 3;
  std::fprintf(f, "%s|%d|%d|%d|%s", cmdLine, show, prev, instance >= 32 ? 1 : 0,
               std::getenv("TAV_SHOW_COMMAND") ? "inherited" : "clean");
  std::fclose(f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return PlatRunWinMain(argc, argv, ProgMain); }

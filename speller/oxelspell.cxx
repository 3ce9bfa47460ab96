// The spelling program: it has no user interface, so it never needs a desktop.
#include <cstdlib>

#include "speller/dictserver.h"
#include "win/entry.h"

int main(int argc, char** argv) {
  setenv("TAV_DISPLAY", "headless", 1);
  return PlatRunWinMain(argc, argv, dict::DictWinMain);
}

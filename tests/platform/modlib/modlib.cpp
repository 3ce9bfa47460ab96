// A library of ours for the module tests: its start-up entry and WEP leave
// lines in the debug output, ADDTWO is an ordinary entry.
#include "win/kernel.h"

#ifndef MODLIB_NAME
#define MODLIB_NAME "MODLIBA"
#endif

namespace {

int LibMain(HINSTANCE, WORD, WORD, LPSTR) {
  OutputDebugString(MODLIB_NAME " LIBMAIN");
#ifdef MODLIB_REFUSE
  return 0;
#else
  return 1;
#endif
}

int Wep(int exitType) {
  char line[64];
  wsprintf(line, "%s WEP %d", MODLIB_NAME, exitType);
  OutputDebugString(line);
  return 1;
}

int AddTwo(int x) { return x + 2; }

}  // namespace

extern "C" {
int modlib_marker = 7;
}

TAV_EXPORT_TABLE {
  static const EXPORTENTRY table[] = {
      TAV_EXPORT("LIBMAIN", LibMain),
      TAV_EXPORT("WEP", Wep),
      TAV_EXPORT("ADDTWO", AddTwo),
      {nullptr, nullptr},
  };
  return table;
}

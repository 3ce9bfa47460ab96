// Stand-ins for what the Graph menu code provides: without it the sheet's type
// button and double-clicked heads do nothing.
#include "chart/model/datawin.h"

#define DATAWIN_PLAIN __attribute__((weak))

DATAWIN_PLAIN int ChGraphCommand(ChartRecord*, int) { return 0; }
DATAWIN_PLAIN int ChEditElement(ChartRecord*, int, int, int, int) { return 0; }

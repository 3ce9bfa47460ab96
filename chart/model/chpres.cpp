// A presentation's chart context before the chart subsystem: none is made.
#include "chart/model/chpres.h"

int ChObjCreateContext(PresInst*) { return 1; }
void ChObjDestroyContext(PresInst*) {}
LRESULT ChObjPresMessage(PresInst*, UINT, WPARAM, LPARAM) { return 0; }

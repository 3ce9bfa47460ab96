// The chart context of a presentation and the chart code's private messages to
// the presentation window. Until the chart subsystem is built a presentation
// has no chart context (creation succeeds without one) and the messages are
// answered 0.
#pragma once

#include "win/windows.h"

struct PresInst;

int ChObjCreateContext(PresInst* pres);
void ChObjDestroyContext(PresInst* pres);
LRESULT ChObjPresMessage(PresInst* pres, UINT message, WPARAM wParam, LPARAM lParam);

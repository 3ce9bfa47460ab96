// The chart context of a presentation and the chart code's private messages to
// the presentation window.
#pragma once

#include "win/windows.h"

struct PresInst;

// Makes the presentation's chart context; 1 when it exists.
int ChObjCreateContext(PresInst* pres);
// Gives the context the presentation's page frame and units per inch again.
void ChObjUpdateContextFrame(PresInst* pres);
// Destroys the default chart and the context.
void ChObjDestroyContext(PresInst* pres);
LRESULT ChObjPresMessage(PresInst* pres, UINT message, WPARAM wParam, LPARAM lParam);

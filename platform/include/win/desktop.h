// The desktop window that shows the screen: full screen for a show, and back.
#pragma once

#include "win/types.h"

// The desktop window covers the whole monitor (TRUE) or is a window again
// (FALSE). FALSE when the back end has no such window (headless). The screen and
// its maximized windows take the new size when the desktop reports it.
BOOL SetDesktopFullScreen(BOOL on);

// A frame of an animation: the screen is not shown while the frame is drawn, and
// ScreenFrameEnd shows it whole, once, waiting for the next refresh (about 1/60 s
// after the last frame) on a desktop.
void ScreenFrameBegin();
void ScreenFrameEnd();

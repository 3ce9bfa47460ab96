// The non-client area as the user sees and works it: captions, frames, boxes
// and window scroll bars drawn in the flat look, and the default procedure's
// mouse and keyboard behaviour on them (move and size loops, box presses,
// scroll-bar tracking).
#pragma once

#include "win/user.h"

namespace plat::frame {

// Called by DefWindowProc before its own answers; true means handled, with *result.
bool DefaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Paints the whole non-client area of hwnd through its window DC; active picks
// the caption colours of a top-level window (children use their last WM_NCACTIVATE).
void PaintNonClient(HWND hwnd, bool active);
// The default limits WM_GETMINMAXINFO starts from.
void DefaultMinMax(HWND hwnd, MINMAXINFO& mm);
// The caption of hwnd is drawn active (children: set by WM_NCACTIVATE).
bool CaptionActive(HWND hwnd);

}  // namespace plat::frame

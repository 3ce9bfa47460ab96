// Cursor and icon images for the back ends, and the caret and cursor state the
// tests read.
#pragma once

#include "resource/templates.h"
#include "win/types.h"

namespace plat::cursor {

// The image behind a cursor or icon handle, or nullptr.
const res::CursorImage* ImageOf(HANDLE cursorOrIcon);
// The shown shape or the ShowCursor count changed: the back end shows it now,
// also while the program runs a long command without reading messages.
void ShapeChanged();
using ShapeListener = void (*)();
void SetShapeListener(ShapeListener listener);
// The clip rectangle of ClipCursor (false: none).
bool ClipRect(RECT* rect);
// pt moved inside the clip rectangle.
POINT Clipped(POINT pt);

}  // namespace plat::cursor

namespace plat::test {

struct CaretInfo {
  HWND hwnd = 0;        // 0: no caret
  RECT rect{};          // client device coordinates of the caret's window
  int hideLevel = 0;    // hides not yet shown again; 0: visible
  bool drawn = false;   // inverted on the screen now
};
CaretInfo Caret();
// The caret blinks on the layer's clock; with the virtual clock it stays steady
// unless a test asks for blinking, so pixel checks do not depend on the phase.
void EnableCaretBlink(bool on);

struct CursorInfo {
  HCURSOR shape = 0;
  int showCount = 0;   // shown while >= 0
  POINT pos{};
  int systemId = 0;    // 32512 ... for a system shape, else 0
};
CursorInfo Cursor();

}  // namespace plat::test

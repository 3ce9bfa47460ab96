// Private helpers of the object engine shared by its files.
#pragma once

#include <cstdint>

#include "app/int16.h"
#include "graphics/oogs.h"

inline OogsLong OogsPtr(const void* p) { return reinterpret_cast<OogsLong>(p); }
template <typename T>
inline T* OogsAs(OogsLong v) {
  return reinterpret_cast<T*>(v);
}

inline OogsView* OogsViewOf(const OogsObject* o) { return o && o->context ? o->context->view : nullptr; }
inline HDC OogsDC(const OogsView* v) { return v->gfx.hDC; }
inline PBCContext* OogsPBC(const OogsView* v) { return v->gfx.pbc; }
inline bool OogsOutputMode(const OogsView* v) { return (v->gfx.flags3 & GFX_VIEW_OUTPUT) != 0; }
inline bool OogsIsRoot(const OogsObject* o) { return o && o->type == OOGS_ROOT; }
inline bool OogsIsSelectionRoot(const OogsObject* o) {
  return o && o->type == OOGS_ROOT && o->context && o == &o->context->selectionRoot;
}
inline bool OogsIsGhostRoot(const OogsObject* o) {
  return o && o->type == OOGS_ROOT && o->context && o->context->view && o == &o->context->view->ghostRoot;
}

inline int16_t OogsClamp16(int64_t v) {
  return static_cast<int16_t>(v > OOGS_COORD_MAX ? OOGS_COORD_MAX : v < -OOGS_COORD_MAX ? -OOGS_COORD_MAX : v);
}

// The marks margin of a view in logical units (mark size x and y converted).
void OogsMarkMargin(OogsView* view, int16_t* mx, int16_t* my);
void OogsWidenBox(RECT* box, int16_t mx, int16_t my);
// The transition table of a mode as the view holds it (null when none).
const OogsTransition* OogsModeTransitions(OogsView* view, uint16_t mode);
// Tracking: the inverting flag is set, or the last transition applies in state 4 or 6-10.
bool OogsTracking(const OogsView* view);
// Erases or draws the crosshair lines when the option is on and a window is attached.
void OogsToggleCrosshairLines(OogsContext* context);
// Draws the marker bitmap at p when drawable (inverting).
void OogsDrawCrossBitmap(OogsContext* context, POINT p);
// Draws the marker again at its point when it is drawable (after a repaint).
void OogsRedrawCrossMark(OogsContext* context);
// Hides the keyboard crosshair when shown.
void OogsHideCross(OogsContext* context);
// Cursor hiding around painting.
void OogsHideCursor(OogsView* view);
void OogsShowCursor(OogsView* view);
// The rubber rectangle between two points, drawn inverting (mode 2 and the tools).
void OogsDrawRubber(OogsContext* context, POINT a, POINT b, int ellipse);
// Queues a logical rectangle into the context's two dirty rectangles.
void OogsQueueRect(OogsContext* context, const RECT& r);

// Handlers of the transition tables (the names of the tables' handler roles).
int16_t OogsPickPress(OogsContext* c);
int16_t OogsPickDragCheck(OogsContext* c);
int16_t OogsAreaRubber(OogsContext* c);
int16_t OogsAreaTrack(OogsContext* c);
int16_t OogsAreaEnd(OogsContext* c);
int16_t OogsMoveStart(OogsContext* c);
int16_t OogsMoveKeyStart(OogsContext* c);
int16_t OogsMoveTrack(OogsContext* c);
int16_t OogsMoveEnd(OogsContext* c);
int16_t OogsMoveAbandon(OogsContext* c);
int16_t OogsGhostRedraw(OogsContext* c);
int16_t OogsStretchStart(OogsContext* c);
int16_t OogsStretchKeyStart(OogsContext* c);
int16_t OogsStretchKeyHandle(OogsContext* c);
int16_t OogsStretchTrack(OogsContext* c);
int16_t OogsStretchEnd(OogsContext* c);
int16_t OogsStretchAbandon(OogsContext* c);
int16_t OogsRotateStart(OogsContext* c);
int16_t OogsRotateTrack(OogsContext* c);
int16_t OogsRotateEnd(OogsContext* c);
int16_t OogsRotateAbandon(OogsContext* c);
int16_t OogsCursorKey(OogsContext* c);
int16_t OogsRubberStart(OogsContext* c);
int16_t OogsRubberTrack(OogsContext* c);
int16_t OogsRubberKeyTrack(OogsContext* c);
int16_t OogsRubberRedraw(OogsContext* c);
int16_t OogsRubberReport(OogsContext* c);
int16_t OogsToolAbandon(OogsContext* c);
int16_t OogsRectangleMake(OogsContext* c);
int16_t OogsEllipseStart(OogsContext* c);
int16_t OogsEllipseTrack(OogsContext* c);
int16_t OogsEllipseKeyTrack(OogsContext* c);
int16_t OogsEllipseRedraw(OogsContext* c);
int16_t OogsEllipseMake(OogsContext* c);
int16_t OogsEllipseAbandon(OogsContext* c);
// The handler installed for a role of another class's tool (1 while none is).
OogsHandler OogsToolHandler(OogsToolRole role);
// The mode switch without the null message.
void OogsSwitchMode(OogsContext* c, uint16_t mode);
// The grid correction of a box moved by (dx, dy): per axis, what puts the nearer edge on the grid.
POINT OogsGridCorrection(OogsView* view, RECT box, int16_t dx, int16_t dy);

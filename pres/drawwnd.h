// The page view: the current page shown at its zoom and scroll position and
// edited with the mouse through the object engine, whose client messages arrive
// in DrawWndClientCallback; every mouse edit runs as a command that can be undone.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"
#include "pres/pres.h"

inline constexpr int16_t PAGE_SPACE = 10000;  // page units on the longer side
inline constexpr int32_t SCROLL_LOW = -10000;
inline constexpr int32_t SCROLL_HIGH = 22000;
inline constexpr double ZOOM_MIN = 0.2;
inline constexpr double ZOOM_MAX = 5.0;

// View commands.
inline constexpr int CMD_ZOOM_FULL = 221;
inline constexpr int CMD_ZOOM_IN = 222;
inline constexpr int CMD_ZOOM_OUT = 223;
inline constexpr int CMD_ZOOM_LAST = 224;

// Internal commands of mouse edits.
inline constexpr uint16_t CMD_OBJECT_ADDED = 1281;
inline constexpr uint16_t CMD_STRETCH = 1285;
inline constexpr uint16_t CMD_MOVED = 1286;
inline constexpr uint16_t CMD_POINT_DRAG = 1318;
inline constexpr uint16_t CMD_DROP = 1319;


int16_t DrawWndInit(PresInst* pres);

// The view an undo record keeps, and putting it back before the undo runs: the
// whole view when the zoom differs, else a scroll to the recorded place.
struct CmdViewState;
void DrawWndUndoViewGet(PresInst* pres, CmdViewState* out);
void DrawWndUndoViewApply(PresInst* pres, const CmdViewState* view);
void DrawWndUndoViewScroll(PresInst* pres, const CmdViewState* view);
void DrawWndSetupView(PresInst* pres, int16_t newSpace, int16_t applyView);
// The page frame onto the paper at the measuring device's resolution, for the font
// context: text is measured at the size it prints, whatever the zoom.
// Paints a master page's look into a page's background box.
void DrawWndPaintMaster(PresInst* pres, const OogsClientFrame* frame, GPage* master);
void DrawWndFontMapping(PresInst* pres, HDC reference, XfMapping* out);
int DrawWndApplyView(PresInst* pres, const ViewState* view);
int DrawWndScrollTo(PresInst* pres, const ViewState* view);
void DrawWndZoom(PresInst* pres, int command);
void DrawWndZoomToRect(PresInst* pres, int command, const RECT* device);
void DrawWndScroll(PresInst* pres, UINT message, int code, int position);
void DrawWndUpdateScrollBars(PresInst* pres);
void DrawWndSelectNew(PresInst* pres, OogsObject* object, int16_t extend);
void DrawWndDeselect(OogsObject* object);
void DrawWndDeselectAll(OogsContext* context);
void DrawWndDefaultObjRect(PresInst* pres, RECT* out);
void DrawWndPanDrag(PresInst* pres, POINT point);
void DrawWndKey(PresInst* pres, UINT message, WPARAM key, LPARAM lParam);
void DrawWndDoubleClick(PresInst* pres, OogsObject* object, const OogsHitReport* hit);
// Point selection of a polyline in Points Mode: a selected point with extend is
// deselected, without extend it stays; an unselected one is selected, alone
// unless extending.
void DrawWndSelectPoint(OogsObject* object, int16_t index, int16_t extend);
void DrawWndReplicateAxis(int16_t oldLow, int16_t oldHigh, int16_t newHigh, int16_t* low, int16_t* high,
                          int16_t* last, int16_t* step);
OogsLong DrawWndClientCallback(const OogsClientFrame* frame, uint16_t message, OogsLong a, OogsLong b, OogsLong p);

// The page area of the page view: the client area right of the toolbox.
void DrawWndPageArea(PresInst* pres, RECT* out);
// Page units to page view pixels and back.
void DrawWndToDevice(PresInst* pres, POINT* points, int n);
void DrawWndToPage(PresInst* pres, POINT* points, int n);
// The scroll box positions (0-100) the view's place gives.
void DrawWndScrollPositions(PresInst* pres, int* horizontal, int* vertical);

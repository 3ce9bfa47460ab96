// The arrange commands of the page view (clear, group, ungroup, drawing order,
// flip, rotate, replicate, points mode and point editing), align, convert and
// connect, and the routines their undo shares: positions of objects in the
// back-to-front walk of a page and saved copies put back at those positions.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"
#include "pres/pres.h"

struct GPage;

// Change kinds of saved copies: what the classes hear when a copy comes back.
inline constexpr uint32_t ARR_KIND_COPY = 1;
inline constexpr uint32_t ARR_KIND_MOVE = 2;
inline constexpr uint32_t ARR_KIND_ALIGN = 3;
inline constexpr uint32_t ARR_KIND_ROTATE = 4;
inline constexpr uint32_t ARR_KIND_FLIP = 5;

// The 0-based place of an object counting from the back-most (group members are
// not counted); 0 also when the object is not on the page.
uint16_t ArrObjectIndex(GPage* page, OogsObject* object);
// The object at a place, or null beyond the front-most.
OogsObject* ArrObjectAt(GPage* page, uint16_t position);
int ArrObjectCount(OogsContext* context);

// Copies of the selected objects of the current page with their places, kept on
// the undo page; null when they cannot be made.
void* ArrSaveSelection(PresInst* pres, uint32_t kind);
// Inserts each saved copy back at its place (the caller removed what replaced
// them); the copies come back selected. 1.
int ArrUndoReinsert(PresInst* pres, int mode, void* copies);

// Points mode on (1), off (0), or toggled (-1).
void ArrSetPointsMode(PresInst* pres, int state);

// Converts one object of the page into lines (or polygons) in place; the object
// that now stands there, the object itself when nothing needed converting, or
// null when it cannot be converted.
OogsObject* ConvObjectToLines(PresInst* pres, GPage* page, OogsObject* object, int16_t polygon);

// Breaks a chart on the current page into plain drawing objects, selected, in the
// chart's place; the file filters provide it. Until one is set, Ungroup takes a
// chart apart as a plain group.
using ArrChartExplodeProc = int (*)(PresInst* pres, OogsContext* context, OogsObject* chart);
void ArrSetChartExplode(ArrChartExplodeProc explode);

// Registers the handlers of every arrange, align, convert and connect command.
void ArrRegisterCommands();

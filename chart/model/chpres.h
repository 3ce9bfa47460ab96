// The chart context of a presentation and the chart code's private messages to
// the presentation window.
#pragma once

#include <cstdint>

#include "win/windows.h"

struct PresInst;

// Makes the presentation's chart context; 1 when it exists.
int ChObjCreateContext(PresInst* pres);
// Gives the context the presentation's page frame and units per inch again.
void ChObjUpdateContextFrame(PresInst* pres);
// Destroys the default chart and the context.
void ChObjDestroyContext(PresInst* pres);
LRESULT ChObjPresMessage(PresInst* pres, UINT message, WPARAM wParam, LPARAM lParam);

// What the page and its view ask of chart objects; the chart drawing fills these
// at start-up, and without it a chart object is a plain group.
struct GPage;
struct OogsObject;
struct OogsHitReport;
struct ChObjPageHooks {
  void (*rebuild)(GPage* page, OogsObject* object) = nullptr;  // before the group paints
  void (*syncFrame)(GPage* page, OogsObject* object, int16_t a, int16_t b) = nullptr;  // after a move or resize
  int (*elementName)(OogsObject* object, char* buffer, int size) = nullptr;  // for the status line
  // A click inside the chart (hit's member: the object under the press) selects
  // that element, a double-click opens it; no hit goes back to the whole chart.
  int (*selectElement)(PresInst* pres, OogsObject* object, const OogsHitReport* hit, int doubleClick) = nullptr;
  LRESULT (*presMessage)(PresInst* pres, UINT message, WPARAM wParam, LPARAM lParam) = nullptr;
  // A copy of a chart object on another page: a chart of its own with the same
  // data and frame (and, when asked, the object's other properties); null on failure.
  OogsObject* (*copy)(GPage* target, OogsObject* source, int withProperties) = nullptr;
  // The chart record of an object that goes (its property 6): the chart goes with it.
  void (*destroyed)(void* chart) = nullptr;
};
ChObjPageHooks& ChObjPage();

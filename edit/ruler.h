// Editing: the text ruler over the text being edited in the page view (scale,
// indent and right-edge markers, outline level and alignment buttons), shown
// while text editing lasts when the ruler is switched on in the units-and-grid
// settings. Starting an edit records internal command 1312 (the edited text saved
// for undo) and ending an edit that changed nothing drops that record again.
#pragma once

#include "graphics/oogs.h"
#include "pres/pres.h"
#include "win/windows.h"

struct AppSubsystemHooks;  // app/subsys.h
// Fills the frame's entry for the ruler class (the join step at start-up).
void TRJoinApp(AppSubsystemHooks* hooks);

inline constexpr uint16_t CMD_TEXT_EDIT = 1312;
inline constexpr const char* TR_CLASS = "TRMain";
inline constexpr int TR_LEVEL_FIRST = 130;  // 130-132: outline levels 1-3
inline constexpr int TR_ALIGN_FIRST = 157;  // 157-160: alignments 0-3

// One draggable marker: its place in the ruler, its bitmap's size and the text's
// value it stands for (page units).
struct TRMarker {
  RECT rect;
  int16_t hotX;
  int16_t width, height;
  int32_t value;
};

// The ruler of a presentation (while its window exists).
struct TRRuler {
  OogsObject* object;
  int16_t leftLimit, rightLimit;  // pixels of the ruler
  int16_t placeholder;
  RECT rect;                      // in the page view
  uint16_t levelBits, alignBits;  // the pressed button of each group
  TRMarker markers[3];            // first-line indent, paragraph indent, right edge
  int16_t dragOffset, dragIndex, dragging;
  RECT strip;                     // the marker strip
  int16_t rightEdge;              // the text has a right edge (attribute 57)
};

int TRRegisterClass(HINSTANCE instance);
LRESULT TRMAINWINPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void TRBeginTextEdit(PresInst* pres, HWND parent, OogsObject* object);
void TREndTextEdit(PresInst* pres);
void TRUpdate(PresInst* pres, int relayout, int refresh);
void TRDestroy(PresInst* pres);
// Command 1312 and the page view's hooks, registered by the editing join.
void TRRegister();

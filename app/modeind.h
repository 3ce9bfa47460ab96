// Mode indicators: short words drawn as coloured boxes straight into caption
// bars ("Ready"/"Wait" at the right of the frame's caption, "Spell", "Edit Pts"...
// at the left of a presentation window's, or of the frame's while that window is
// maximized), painted at once outside the paint cycle. Also the nested busy state
// with the hourglass, the default cursor, and the menu help line in the caption.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr uint16_t MODEIND_WAIT = 8911;
inline constexpr uint16_t MODEIND_READY = 8912;
inline constexpr uint16_t MODEIND_REDRAW = 8914;
inline constexpr uint16_t MODEIND_LOOKSHEET = 8915;
inline constexpr uint16_t MODEIND_EDITPTS = 8916;
inline constexpr uint16_t MODEIND_SPELL = 8917;

inline constexpr uint16_t MODEIND_SHOWN = 1;
inline constexpr uint16_t MODEIND_BUSY = 2;  // painted only when pushed explicitly
inline constexpr int MODEIND_TEXT_SIZE = 12;  // 11 characters and a NUL

struct ModeIndItem {
  uint16_t id;
  uint16_t kind;
  char text[MODEIND_TEXT_SIZE];
  RECT box;
  ModeIndItem* next;
  ModeIndItem* prev;
};

struct ModeIndList {
  HWND window;
  uint16_t maximized;
  uint16_t alignment;  // 0 right-aligned (the frame's), 1 left-aligned
  uint16_t count;
  RECT extent;  // left 0: empty
  RECT painted;
  ModeIndItem* first;
  ModeIndList* next;
};

// The resource library whose string table holds the texts (0: the program's).
void ModeIndSetResources(HINSTANCE resources);
int ModeIndInit(HWND mdiClient);
void ModeIndFreeAll();
void ModeIndPush(HWND window, uint16_t id, int paint);
void ModeIndSet(HWND window, uint16_t id);
int ModeIndRemove(HWND window, uint16_t id);
void ModeIndPaint(HWND window);
void ModeIndEnablePaint(int flag);
// The list of a window, or null (read-only view for the frame and tests).
const ModeIndList* ModeIndListOf(HWND window);

void BusyBegin();
void BusyEnd();
int BusyLevel();

void CursorsLoad();
HCURSOR CursorSetDefault(HCURSOR cursor);
void CursorShowDefault();
HCURSOR CursorDefault();

void CaptionShowHelp(UINT id);
// The caption between the system-menu box and the size boxes, in screen coordinates.
RECT ModeIndCaptionArea(HWND window);

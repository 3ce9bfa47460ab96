// The page sorter: every page of the list shown as a thumbnail (its cached page
// image) with its name beneath, in rows that fill the window's width. Pages are
// selected with the mouse (Shift extends, the right button always extends), moved
// by dragging with an insertion mark, gathered by dragging a rectangle around
// them from a place between them, opened by a double click or Enter, and walked
// with the arrow keys, Home and End. While the master pages are shown the
// sorter's background has the master-editing dot pattern. Moves, scrolls and key steps are
// table commands with undo.
#pragma once

#include <cstdint>
#include <vector>

#include "pres/pres.h"
#include "win/windows.h"

inline constexpr uint16_t CMD_SORTER_MOVE = 1296;
inline constexpr uint16_t CMD_SORTER_SCROLL = 1297;
inline constexpr uint16_t CMD_SORTER_HOMEEND = 1315;
inline constexpr uint16_t CMD_SORTER_ARROW = 1316;

// The arguments of command 1296.
struct MovePagesArgs {
  uint16_t count;
  const uint16_t* numbers;  // ascending
};

struct SorterState {
  PresInst* pres = nullptr;
  HWND window = 0;
  int pageW = 0, pageH = 0;  // page extent in page units
  int thumbW = 0, thumbH = 0;
  RECT client{};       // y-down pixels
  int first = -1;      // first thumbnail shown (0-based); -1 before the first layout
  int perRow = 1, rowsShown = 1, rowsAll = 1;
  std::vector<uint8_t> selected;  // by page number - 1
  int dragStart = 0;   // page the drag began on, 0 when none
  int insertPos = 0;   // 1-based position the pages would be put before
  RECT mark{};
  bool markDrawn = false;
  POINT downAt{};
  bool moved = false;
  // The rectangle dragged to select thumbnails: its corners in pixels of the
  // whole sorter (the window's y plus the rows scrolled past).
  bool banding = false;
  int bandFromX = 0, bandFromY = 0, bandToX = 0, bandToY = 0;
  bool active = false;
};

struct SorterLayout {
  int perRow, rowsShown, rowsAll, rowHeight, labelHeight;
};

int SorterStateCreate(PresInst* pres, HWND window);
void SorterFree(PresInst* pres);
SorterState* SorterOf(PresInst* pres);
void SorterActivate(PresInst* pres);
void SorterDeactivate(PresInst* pres);

int SorterCountSelected(PresInst* pres);
int SorterIsPageSelected(PresInst* pres, int n);
void SorterSelectPage(PresInst* pres, int n, int keep);
void SorterDeselectAll(PresInst* pres);
void SorterRelayout(PresInst* pres);
void SorterScrollToCurrent(PresInst* pres);
void SorterGetTop(PresInst* pres, int* out);
void SorterSetTop(PresInst* pres, int index);
void SorterUpdateScrollBar(PresInst* pres);

// Geometry, in the window's y-down pixels: the thumbnail of page n (1-based),
// its name label, and the position a drop at the point would insert before
// (count + 1: after the last page).
RECT SorterThumbRect(const SorterState* s, int n);
RECT SorterLabelRect(const SorterState* s, int n);
int SorterDropPosition(const SorterState* s, POINT at);
int SorterLabelHeight();
// The selection rectangle being dragged, in the window's pixels (empty when none).
RECT SorterBandRect(const SorterState* s);

// Command handlers.
int SorterMoveDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int SorterMoveUndo(PresInst* pres, int mode, void* undoData);
void SorterMoveFree(PresInst* pres, void* undoData);
int SorterScrollDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int SorterScrollUndo(PresInst* pres, int mode, void* undoData);
int SorterHomeEndDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int SorterArrowDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int SorterGoUndo(PresInst* pres, int mode, void* undoData);

LRESULT SORTERWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Registers the commands and the page commands' sorter hooks.
void SorterInstall();

// What the viewer's window code and its input code share.
#pragma once

#include "links/server/fileview.h"

// The state, null before FVInit.
FVState* FVStateOf();

// 1 when the cell of the loaded sheet (1-based) holds a value.
int FVCellFilled(const FVState* s, int sheet, int column, int row);
// Columns and rows of the selection, ordered.
void FVSelectionBounds(const FVState* s, int* left, int* top, int* right, int* bottom);
// Repaints the grid (and the frame's heading).
void FVRepaint(FVState* s);
// Puts the scroll bars at the first visible column and row.
void FVSyncScrollBars(FVState* s);
// Shows the cursor cell's text in the control line.
void FVShowCursorText(FVState* s);
// Looks the text up in the open file and selects it (A1 when it names nothing).
void FVApplyRange(FVState* s, const char* text);
// Hands the selection over through the clipboard; 0 or the pushed error.
int FVDeliver(FVState* s);
// Closes the viewer; notify: tell the data sheet in link mode, with ok as the result.
void FVClose(FVState* s, int ok, int notify);

// Input (fileview_nav.cpp).
void FVKeyDown(FVState* s, WPARAM key);
void FVMouseDown(FVState* s, int x, int y);
void FVMouseMove(FVState* s, int x, int y, WPARAM keys);
void FVMouseUp(FVState* s, int x, int y);
void FVScroll(FVState* s, int bar, int code, int position);
// Moves the cursor to the absolute cell, scrolling the view as needed; extend:
// the free end of the selection follows, else the selection is the cursor cell.
void FVMoveCursor(FVState* s, int column, int row, int extend);
// The selection becomes the cursor cell on the current sheet; the modes end.
void FVCollapseSelection(FVState* s);
void FVRangeGoto(FVState* s);

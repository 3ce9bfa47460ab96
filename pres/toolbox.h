// The toolbox: the column of 14 tool buttons in the page view's top-left corner,
// the table of tools and the engine modes they draw with, and the tools' cursors.
#pragma once

#include <cstdint>

#include "pres/pres.h"

enum : int16_t {
  TOOL_POINTER = 0, TOOL_PAN = 1, TOOL_ZOOM = 2, TOOL_TEXT = 3, TOOL_CHART = 4, TOOL_POLYGON = 5, TOOL_RECT = 6,
  TOOL_LINE = 7, TOOL_ARROW = 8, TOOL_CURVE = 9, TOOL_POLYLINE = 10, TOOL_ELLIPSE = 11, TOOL_ARC = 12,
  TOOL_SYMBOL = 13, TOOL_AREA = 15, TOOL_ROTATE = 16,
};
inline constexpr int TOOLBOX_BUTTONS = 14;
inline constexpr int TOOLBOX_CURSORS = 19;
inline constexpr const char* TOOLBOX_CLASS = "VXWToolbox";

struct ToolboxRec {
  HWND buttons[TOOLBOX_BUTTONS];
  HCURSOR cursors[TOOLBOX_CURSORS];
};

// The engine mode and mode parameter a tool draws with.
struct ToolMode {
  uint16_t mode;
  uint16_t param;
};
ToolMode ToolboxModeOf(int16_t tool);

int16_t ToolboxCreate(PresInst* pres);
void ToolboxFree(PresInst* pres);
POINT ToolboxExtent(PresInst* pres, POINT* out);
void ToolboxSelectTool(PresInst* pres, int16_t tool, int16_t setMode);
void ToolboxResetTool(PresInst* pres);
int16_t ToolboxSetCursor(PresInst* pres, int16_t tool, const POINT* point);
void ToolboxLoadCursors(PresInst* pres);
void DrawWndToolCommand(PresInst* pres, int16_t tool, int32_t notification);
// The user setup's "Keep tool active" choice.
int ToolboxKeepsTools(PresInst* pres);

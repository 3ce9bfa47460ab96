// The toolbox window, its buttons, the tool table and the tools' cursors.
#include "pres/toolbox.h"

#include "app/cmd.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/modeind.h"
#include "app/prefs.h"
#include "app/statline.h"
#include "app/tavapp.h"
#include "app/tavicon.h"
#include "graphics/oogs.h"
#include "pres/drawwnd.h"
#include "pres/presedit.h"
#include "pres/presint.h"

namespace {

// Builds the tool buttons as icon boxes in a child of the drawing window and keeps three things in
// step when a tool is chosen: the engine's mode, the pressed button and the cursor. A button's
// WM_COMMAND passes through TOOLBOXWNDPROC to the parent window. DrawWndToolCommand carries out a
// tool command through ToolboxSelectTool and takes the symbol and chart tools through to the end.
// Window handles and cursors live in the record at pres->toolbox, so ToolboxCreate has to run
// before buttons or cursors can follow a tool. The g_toolbox state is shared by all presentations.
constexpr uint16_t ERR_NO_MEMORY = 9628;
constexpr uint16_t kFirstBitmap = 3;
constexpr UINT CMD_GRAPH_NEW = 5001;  // Graph New, which the chart tool does from the toolbox
constexpr DWORD kStylePointer = 0xC100;  // latching, shown down
constexpr DWORD kStyleTool = 0x8100;     // latching

// Button places: column, row and width in cells.
struct ToolCell {
  int16_t column, row, width;
};
// The index is the tool number as well as the offset of the button's bitmap, so the order has to
// match the TOOL_ values. The last entry must be the bottom one: ToolboxCreate sizes the window
// from it and ToolboxExtent measures to it.
constexpr ToolCell kCells[TOOLBOX_BUTTONS] = {
    {0, 0, 2}, {0, 1, 1}, {1, 1, 1}, {0, 2, 2}, {0, 3, 2}, {0, 4, 1}, {1, 4, 1},
    {0, 5, 1}, {1, 5, 1}, {0, 6, 1}, {1, 6, 1}, {0, 7, 1}, {1, 7, 1}, {0, 8, 2},
};

struct ToolboxModule {
  bool selecting = false;  // ToolboxSelectTool is running
  // Index ToolboxSetCursor last used; -1 matches no index, so the first call sets the cursor.
  int16_t lastCursor = -1;
};
ToolboxModule g_toolbox;

ToolboxRec* Rec(PresInst* pres) { return pres ? static_cast<ToolboxRec*>(pres->toolbox) : nullptr; }

// Tools whose figure can still be in progress when another tool is chosen, so that leaving them
// may have to end it.
bool Finishes(int16_t tool) {
  return tool == TOOL_POLYGON || tool == TOOL_LINE || tool == TOOL_ARROW || tool == TOOL_CURVE ||
         tool == TOOL_POLYLINE;
}

// Tools that work without the big crosshair, whatever the grid settings say.
bool PlainTool(int16_t tool) {
  return tool == TOOL_POINTER || tool == TOOL_PAN || tool == TOOL_ZOOM || tool == TOOL_CHART ||
         tool == TOOL_SYMBOL || tool == TOOL_ROTATE;
}

}  // namespace

ToolMode ToolboxModeOf(int16_t tool) {
  switch (tool) {
    case TOOL_PAN: return {OOGS_MODE_NONE, 0};
    case TOOL_ZOOM: return {OOGS_MODE_RUBBER, 1};
    case TOOL_TEXT: return {OOGS_MODE_TEXT, 0};
    case TOOL_POLYGON: case TOOL_LINE: case TOOL_ARROW: case TOOL_POLYLINE: return {OOGS_MODE_LINE, 0};
    case TOOL_RECT: return {OOGS_MODE_RECT, 0};
    case TOOL_CURVE: return {OOGS_MODE_CURVE, 0};
    case TOOL_ELLIPSE: return {OOGS_MODE_ELLIPSE, 0};
    case TOOL_ARC: return {OOGS_MODE_ARC, 0};
    case TOOL_ROTATE: return {OOGS_MODE_ROTATE, 0};
    // The pointer, chart and symbol tools land here: they pick objects and draw nothing
    // themselves.
    default: return {OOGS_MODE_PICK, 0};
  }
}

// Returns 1 when the window and all its buttons exist, 0 otherwise. The record is hung on the
// presentation before the window is made, so after a later failure it stays there for ToolboxFree.
int16_t ToolboxCreate(PresInst* pres) {
  if (pres == nullptr || pres->hwndDraw == 0) return 0;
  auto* rec = static_cast<ToolboxRec*>(PresHeapAllocZero(pres, 0, sizeof(ToolboxRec)));
  if (rec == nullptr) return 0;
  pres->toolbox = rec;
  HWND box = CreateWindowEx(WS_EX_NOPARENTNOTIFY, TOOLBOX_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                            pres->hwndDraw, 0, App().instance, nullptr);
  if (box == 0) {
    ErrPush(ERR_ERROR, ERR_NO_MEMORY);
    return 0;
  }
  HDC dc = GetDC(0);
  // Cells are 50 pixels on screens above 100 dots per inch, otherwise 25.
  const int cell = GetDeviceCaps(dc, LOGPIXELSY) > 100 ? 50 : 25;
  ReleaseDC(0, dc);
  const int b = GetSystemMetrics(SM_CXBORDER);
  int lastX = 0, lastY = 0, lastW = 0;
  for (int i = 0; i < TOOLBOX_BUTTONS; ++i) {
    const ToolCell& c = kCells[i];
    // Neighbours overlap by one border width so that they share a line. With 25-pixel cells and a
    // border of 1, tool 2 sits at x 24, y 23, and tool 13 at y 191 with width 49, which makes the
    // window 49 by 216.
    const int x = c.column * cell - (c.column != 0 ? b : 0);
    const int y = c.row * (cell - b) - 1;
    const int w = c.width * cell - (c.width > 1 ? b : 0);
    HWND button = IconBoxCreate(box, App().instance, pres->hResInst ? pres->hResInst : App().resources, 0,
                                static_cast<uint16_t>(i == 0 ? kStylePointer : kStyleTool),
                                static_cast<uint16_t>(kFirstBitmap + i), i, x, y, w, cell);
    if (button == 0) return 0;
    rec->buttons[i] = button;
    lastX = x;
    lastY = y;
    lastW = w;
  }
  (void)lastX;
  SetWindowPos(box, 0, 0, 0, lastW, lastY + cell, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
  ToolboxLoadCursors(pres);
  ToolboxSelectTool(pres, TOOL_POINTER, 0);
  return 1;
}

void ToolboxFree(PresInst* pres) {
  if (pres == nullptr || pres->toolbox == nullptr) return;
  PresHeapFree(pres->toolbox);
  pres->toolbox = nullptr;
}

// Both rectangles are in screen coordinates, so the difference is the toolbox's bottom-right
// corner measured from the view's top-left. Without a toolbox the result is 0, 0.
POINT ToolboxExtent(PresInst* pres, POINT* out) {
  POINT p{0, 0};
  ToolboxRec* rec = Rec(pres);
  if (rec && rec->buttons[TOOLBOX_BUTTONS - 1] && pres->hwndDraw) {
    RECT button{}, view{};
    GetWindowRect(rec->buttons[TOOLBOX_BUTTONS - 1], &button);
    GetWindowRect(pres->hwndDraw, &view);
    p.x = static_cast<int16_t>(button.right - view.left);
    p.y = static_cast<int16_t>(button.bottom - view.top);
  }
  if (out) *out = p;
  return p;
}

void ToolboxLoadCursors(PresInst* pres) {
  ToolboxRec* rec = Rec(pres);
  if (rec == nullptr) return;
  HINSTANCE res = pres->hResInst ? pres->hResInst : App().resources;
  auto resource = [&](int id) { return LoadCursor(res, MAKEINTRESOURCE(id)); };
  // Slots 0 to 16 go by tool number; 17 and 18 are for the pointer while points are edited. The
  // arrow and cross are copied from the presentation, so they must be loaded before this runs.
  rec->cursors[0] = pres->hcurArrow;
  rec->cursors[1] = resource(4);
  rec->cursors[2] = resource(3);
  rec->cursors[3] = LoadCursor(0, IDC_IBEAM);
  for (int i = 4; i <= 13; ++i) rec->cursors[i] = pres->hcurCross;
  rec->cursors[14] = rec->cursors[15] = pres->hcurArrow;
  rec->cursors[16] = resource(5);
  rec->cursors[17] = resource(6);
  rec->cursors[18] = resource(8);
}

int ToolboxKeepsTools(PresInst* pres) {
  auto* setup = pres ? static_cast<UserSetupRec*>(pres->userSetup) : nullptr;
  return setup != nullptr && setup->keepTool == 1;
}

void ToolboxSelectTool(PresInst* pres, int16_t tool, int16_t setMode) {
  // Calls made below, such as UpdateWindow, can run window code that selects a tool again; such a
  // nested call is dropped.
  if (pres == nullptr || g_toolbox.selecting) return;
  g_toolbox.selecting = true;
  const int16_t old = pres->currentTool;
  bool finish = Finishes(old);
  // Going to one of these three ends a figure only if the tool is chosen again: Line to Polygon
  // leaves the figure alone, while Polygon to Polygon and Polygon to Rect both end it.
  if (tool == TOOL_POLYGON || tool == TOOL_CURVE || tool == TOOL_POLYLINE) finish = finish && tool == old;
  const ToolMode mode = ToolboxModeOf(tool);
  if (tool == TOOL_TEXT && old == TOOL_TEXT) setMode = 0;
  if (pres->view) OogsSetViewAttr(pres->view, VA_AREARULE, 1);
  if (finish && pres->currentContext) {
    // The figure in progress ends when its tool is left; the engine's pick mode
    // commits it.
    OogsSetMode(pres->currentContext, OOGS_MODE_PICK);
    OogsInvalidateObject(pres->currentContext, nullptr);
    if (pres->hwndDraw) UpdateWindow(pres->hwndDraw);
    StatusShowSelection(pres);
  }
  if (setMode && pres->currentContext) {
    OogsSetMode(pres->currentContext, mode.mode);
    OogsSetModeParam(pres->currentContext, mode.param);
  }
  ToolboxRec* rec = Rec(pres);
  if (tool != old) {
    if (rec && old >= 0 && old < TOOLBOX_BUTTONS) IconBoxSelect(rec->buttons[old], 0);
    pres->currentTool = tool;
    if (pres->view)
      OogsSetViewAttr(pres->view, VA_CROSSHAIR,
                      PlainTool(tool) ? 0 : (pres->unitsGrid ? pres->unitsGrid->bigCrosshair : 0));
  }
  // Done even when the tool is unchanged, so the button shows down whatever the click did to it.
  if (rec && tool >= 0 && tool < TOOLBOX_BUTTONS) IconBoxSelect(rec->buttons[tool], 1);
  // Choosing a tool ends this point-editing state, and the cursor has to change with it.
  if (pres->pointsMode & 2) {
    pres->pointsMode = static_cast<uint16_t>(pres->pointsMode & ~2u);
    ToolboxSetCursor(pres, pres->currentTool, nullptr);
  }
  if (pres->view) {
    OogsSetViewAttr(pres->view, VA_POINTEDIT, pres->pointsMode);
    OogsSetViewAttr(pres->view, VA_ATTR41, 0);
  }
  if (setMode == 0 && ToolboxKeepsTools(pres)) {
    // Drawing tools are taken up again after use; pointer, pan, zoom, chart and symbol are not.
    // The command is posted because a direct call would find selecting still true and be dropped.
    switch (old) {
      case 3: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
        if (pres->hwndDraw) PostMessage(pres->hwndDraw, WM_COMMAND, static_cast<WPARAM>(old), 0);
        break;
      default: break;
    }
  }
  g_toolbox.selecting = false;
}

void ToolboxResetTool(PresInst* pres) {
  if (pres && pres->currentContext && pres->currentTool != TOOL_POINTER) ToolboxSelectTool(pres, TOOL_POINTER, 1);
}

// Returns the cursor index used, 3 for the text tool, or -1 without a toolbox.
int16_t ToolboxSetCursor(PresInst* pres, int16_t tool, const POINT* point) {
  ToolboxRec* rec = Rec(pres);
  if (rec == nullptr) return -1;
  if (tool == TOOL_TEXT) {
    HCURSOR cursor = pres->hcurCross;
    auto* edited = static_cast<OogsObject*>(pres->textEditObject);
    if (edited && point) {
      POINT p = *point;
      DrawWndToPage(pres, &p, 1);
      RECT box;
      OogsGetBox(edited, &box);
      // Page coordinates grow upward, so bottom is the smaller y. The I-beam shows inside the
      // edited text, the arrow outside it, and the cross when no text is edited.
      const bool inside = p.x >= box.left && p.x <= box.right && p.y >= box.bottom && p.y <= box.top;
      cursor = inside ? rec->cursors[3] : pres->hcurArrow;
    }
    SetCursor(cursor);
    return 3;
  }
  int16_t index = tool > 18 || tool < 0 ? 0 : tool;
  if (tool == TOOL_POINTER && pres->pointsMode) index = (pres->pointsMode & 2) ? 18 : 17;
  HCURSOR cursor = rec->cursors[index];
  if (cursor == 0) DbgAssert("toolbox", 517);
  // Windows sets the class cursor again as the mouse moves, so without this the new cursor would
  // soon be replaced.
  if (pres->hwndDraw) SetClassWord(pres->hwndDraw, GCW_HCURSOR, static_cast<WORD>(cursor));
  if (index != g_toolbox.lastCursor) SetCursor(cursor);
  CursorSetDefault(cursor);
  g_toolbox.lastCursor = index;
  return index;
}

void DrawWndToolCommand(PresInst* pres, int16_t tool, int32_t notification) {
  if (pres == nullptr) return;
  // A nonzero notification asks for the tool's attribute dialog and leaves the current tool as it
  // is.
  if (notification != 0) {
    PresEdit().attrDlgCmd(pres, 1, tool, 1);
    return;
  }
  ToolboxSelectTool(pres, tool, 1);
  // Symbol and chart are done in one go: the tool stays selected while its dialog runs, then the
  // pointer comes back.
  if (tool == TOOL_SYMBOL) {
    PresEdit().symbolBrowse(pres);
    ToolboxSelectTool(pres, TOOL_POINTER, 1);
  } else if (tool == TOOL_CHART) {
    if (auto* object = static_cast<OogsObject*>(CmdSeams().chartGraphNew(pres))) {
      DrawWndSelectNew(pres, object, 0);
      CmdArgs args;
      args.object = object;
      CmdExecuteWith(pres, CMD_OBJECT_ADDED, args);
      CmdExecuteWith(pres, 1323, args);
    } else if (ErrCount(0, nullptr, nullptr) == 0 && CmdSeams().chartGraphNew == CmdSeamFallbacks().chartGraphNew) {
      // No chart and nothing said why: there is no chart code to make one, as
      // Graph New reports it too (with it, the user cancelled the gallery).
      PresReportNotImplemented(CMD_GRAPH_NEW);
      ErrShow();
    }
    ToolboxSelectTool(pres, TOOL_POINTER, 1);
  }
}

LRESULT TOOLBOXWNDPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND) {
    // The buttons are children of this window, so their commands have to be handed on to reach the
    // drawing window.
    SendMessage(GetParent(w), WM_COMMAND, wp, lp);
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

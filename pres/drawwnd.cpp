// The page view: page space, fit, zoom, scroll and pan, selection helpers, and
// the client callback of the object engine.
#include "pres/drawwnd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/ctlline.h"
#include "app/err.h"
#include "app/modeind.h"
#include "app/prefs.h"
#include "app/statline.h"
#include "chart/model/chpres.h"
#include "app/tavapp.h"
#include "graphics/marker.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"
#include "pres/presedit.h"
#include "pres/presint.h"
#include "pres/toolbox.h"
#include "pres/ttextblk.h"
#include "text/fm.h"
#include "text/te.h"
#include "pres/metaobj.h"

namespace {

constexpr int kLine = 8, kPage = 80;   // scroll steps in pixels
constexpr int kPanStep = 8;
constexpr uint16_t ERR_TEXT_EMPTY = 9395;
constexpr uint16_t ERR_PROMPT_ELSEWHERE = 9401;
constexpr uint16_t ERR_NO_METAFILE_ATTRS = 9345;
constexpr uint16_t ERR_LOOKSHEET_ATTRS = 9346;
constexpr UINT CMD_FULL_PAGE_ITEM = 221;
// Posted to the page view: the new text block in lParam was left empty.
constexpr UINT WM_DRAW_DROP_EMPTY_TEXT = 1240;

struct DrawWndModule {
  RECT stretchStart{};  // the box of the object a stretch began on, for Replicate learning at its end
  OogsObject* newText = nullptr;  // the text block the text tool made last, until its editing ends
};
DrawWndModule g_draw;

PresInst* PresOfWindow(HWND w) { return reinterpret_cast<PresInst*>(GetWindowLong(w, 4)); }
PresInst* PresOfFrame(const OogsClientFrame* f) { return f ? reinterpret_cast<PresInst*>(f->clientData) : nullptr; }

void CheckFullPage(PresInst* pres, bool on) {
  if (pres->hMenuFrame) CheckMenuItem(pres->hMenuFrame, CMD_FULL_PAGE_ITEM, on ? MF_CHECKED : MF_UNCHECKED);
}

double ScaleNow(PresInst* pres) {
  double z = 0;
  XfGetZoom(pres->xfDraw, &z);
  return z;
}

// A zoom factor cut so that the view's scale stays within the page view's limits.
double LimitZoomFactor(PresInst* pres, double factor) {
  const double scale = pres->viewState.scale > 0 ? pres->viewState.scale : ScaleNow(pres);
  if (scale > 0) {
    if (scale * factor > pres->zoomMax) factor = pres->zoomMax / scale;
    if (scale * factor < pres->zoomMin) factor = pres->zoomMin / scale;
  }
  return factor;
}

// What the page area shows, in page units (left, top, right, bottom; y up).
RECT VisiblePage(PresInst* pres) {
  RECT area;
  DrawWndPageArea(pres, &area);
  POINT p[2] = {{area.left, area.top}, {area.right, area.bottom}};
  XfDPtoLP(pres->xfDraw, 2, p);
  return RECT{static_cast<int16_t>(std::min(p[0].x, p[1].x)), static_cast<int16_t>(std::max(p[0].y, p[1].y)),
              static_cast<int16_t>(std::max(p[0].x, p[1].x)), static_cast<int16_t>(std::min(p[0].y, p[1].y))};
}

// Room left to scroll toward the start (a) and the end (b) of each axis, in page
// units. The vertical start is the top of the scroll space.
void ScrollRoom(PresInst* pres, int32_t* ax, int32_t* bx, int32_t* ay, int32_t* by) {
  const RECT v = VisiblePage(pres);
  *ax = std::max<int32_t>(0, int32_t{v.left} - SCROLL_LOW);
  *bx = std::max<int32_t>(0, SCROLL_HIGH - v.right);
  *ay = std::max<int32_t>(0, SCROLL_HIGH - v.top);
  *by = std::max<int32_t>(0, int32_t{v.bottom} - SCROLL_LOW);
}

int32_t UnitsToPixelsX(PresInst* pres, int32_t units) {
  SIZE s{static_cast<int16_t>(std::clamp<int32_t>(units, -32767, 32767)), 0};
  XfLPtoDPExtent(pres->xfDraw, &s);
  return std::abs(s.cx);
}
int32_t UnitsToPixelsY(PresInst* pres, int32_t units) {
  SIZE s{0, static_cast<int16_t>(std::clamp<int32_t>(units, -32767, 32767))};
  XfLPtoDPExtent(pres->xfDraw, &s);
  return std::abs(s.cy);
}

// A content shift of d pixels (positive: toward the start of the axis) kept
// within the scroll space.
int ClampShift(int d, int32_t roomStart, int32_t roomEnd) {
  return static_cast<int>(std::clamp<int32_t>(d, -roomEnd, roomStart));
}

// Shifts the view by (dx, dy) pixels, content moving right and down for positive values.
void ShiftView(PresInst* pres, int dx, int dy) {
  int32_t ax, bx, ay, by;
  ScrollRoom(pres, &ax, &bx, &ay, &by);
  dx = ClampShift(dx, UnitsToPixelsX(pres, ax), UnitsToPixelsX(pres, bx));
  dy = ClampShift(dy, UnitsToPixelsY(pres, ay), UnitsToPixelsY(pres, by));
  if (dx == 0 && dy == 0) return;
  ViewState next = pres->viewState;
  next.fit = 0;
  XfOffsetMapping(pres->xfDraw, static_cast<int16_t>(dx), static_cast<int16_t>(dy), &next.mapping);
  DrawWndScrollTo(pres, &next);
}

GPage* Page(PresInst* pres) { return pres ? pres->currentPage : nullptr; }

void DropImage(PresInst* pres) {
  if (GPage* page = Page(pres)) PageBmpDrop(page);
}

void InvalidateObjects(PresInst* pres) {
  if (pres->currentContext) OogsInvalidateObject(pres->currentContext, nullptr);
}

OogsObject* FirstSelectedOf(PresInst* pres, OogsObject* p) {
  if (p != nullptr && p->type == OOGS_ROOT) return OogsFirstSelected(pres->currentContext);
  return p;
}

CmdArgs ObjectArgs(OogsObject* object) {
  CmdArgs args;
  args.object = object;
  return args;
}

bool ShiftHeld() { return GetKeyState(VK_SHIFT) < 0; }

void ApplyReadoutMode(PresInst* pres, int16_t mode) {
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(pres->hwndDraw, &p);
  StatusReadoutSetMode(pres, mode, &p);
}

// Replicate learning for a stretch: the extents before and after.
void LearnStretch(PresInst* pres, OogsObject* object, const RECT& before) {
  ReplicateState* r = pres->replicate;
  if (r == nullptr || r->page != pres->currentPage || object == nullptr || !pres->replicateArmed) return;
  RECT after;
  OogsGetBox(object, &after);
  DrawWndReplicateAxis(before.left, before.right, after.right, &r->box.left, &r->box.right, &r->lastRight, &r->stepX);
  DrawWndReplicateAxis(before.top, before.bottom, after.bottom, &r->box.top, &r->box.bottom, &r->lastBottom,
                       &r->stepY);
  pres->replicateArmed = 0;
}

// The one selected object that can drop into a placeholder block: no graphic
// placement block, no master text block and no prompt; null otherwise.
OogsObject* DropCandidate(PresInst* pres) {
  if (pres->currentContext == nullptr || OogsCountSelected(pres->currentContext) != 1) return nullptr;
  OogsObject* o = OogsFirstSelected(pres->currentContext);
  if (o == nullptr || ObjPropHas(o, PROP_GRAPHIC_PLACE) || ObjPropHas(o, PROP_MASTER_TEXT) ||
      ObjPropHas(o, PROP_PROMPT))
    return nullptr;
  return o;
}

// Highlights the blocks under a point (page units) that the dragged object would drop into.
void HighlightBlocksAt(PresInst* pres, POINT at) {
  GPage* page = Page(pres);
  OogsObject* one = page ? DropCandidate(pres) : nullptr;
  if (one == nullptr) return;
  if (page->graphicCount > 0 && TBlkGraphicBlockAt(page, at, 1)) OogsHideMarks(one, 2);
  if (page->textCount > 0 && OogsGetType(one) == OOGS_TEXT) TBlkTextBlockAt(page, at, 1);
}

// Records the dragged object where the drag began (command 1319) and puts it back
// where it was dropped.
void RecordDrop(PresInst* pres, OogsObject* one, OogsObject* p, int16_t dx, int16_t dy) {
  OogsMoveObject(one, static_cast<int16_t>(-dx), static_cast<int16_t>(-dy));
  CmdExecuteWith(pres, CMD_DROP, ObjectArgs(p));
  OogsMoveObject(one, dx, dy);
}

// Drops the moved object into the graphic or text block under the point. Answers
// whether a block took part.
bool DropIntoBlocks(PresInst* pres, OogsObject* p, POINT at, int16_t dx, int16_t dy) {
  GPage* page = Page(pres);
  OogsObject* one = page ? DropCandidate(pres) : nullptr;
  if (one == nullptr) return false;
  const auto t = static_cast<int16_t>(ObjPropGet(one, PROP_TEXT_BLOCK));
  int16_t g0 = 0, g = 0, n = 0;
  bool took = false;
  if (page->graphicCount > 0) {
    g0 = static_cast<int16_t>(ObjPropGet(one, PROP_GRAPHIC_BLOCK));
    g = TBlkGraphicBlockAt(page, at, 0);
    if (g || g0) {
      RecordDrop(pres, one, p, dx, dy);
      TBlkClearHighlights(page);
      if (!TBlkGraphicFilledOnDependents(pres, page, g)) TBlkFillGraphic(page, g, g0);
      took = true;
    }
  }
  if (page->textCount > 0 && OogsGetType(one) == OOGS_TEXT) {
    n = TBlkTextBlockAt(page, at, 0);
    if ((n && !g && !g0) || (t && !g)) {
      if (!took) RecordDrop(pres, one, p, dx, dy);
      if (n && !g && TBlkTextFilledOnDependents(pres, page, n)) {
        ErrPush(ERR_ERROR, ERR_PROMPT_ELSEWHERE);
      } else {
        TBlkReplace(page, g ? int16_t{0} : n);
        // The block's prompt went or a new one came: the saved place of the object moved with it.
        const auto after = static_cast<int16_t>(ObjPropGet(one, PROP_TEXT_BLOCK));
        if (t && !after) UndoAdjustPlaceholder(pres, 1);
        if (n && !t) UndoAdjustPlaceholder(pres, 0);
      }
      took = true;
    }
  }
  // A block number that no block of this page matches takes no part: the move is
  // recorded as a plain move, so that it can still be undone.
  return took;
}

OogsLong EndMove(PresInst* pres, const OogsTrackReport* move, OogsObject* p) {
  OogsObject* object = FirstSelectedOf(pres, p);
  ReplicateState* r = pres->replicate;
  if (r && r->page == pres->currentPage && object && pres->replicateArmed && move) {
    r->stepX = static_cast<int16_t>(r->stepX + move->dx);
    r->stepY = static_cast<int16_t>(r->stepY + move->dy);
  }
  pres->replicateArmed = 0;
  // Where the object was let go: its centre after a move by the keys, else the cursor.
  POINT at{};
  if (pres->keyboardMove && object) {
    RECT box;
    OogsGetBox(object, &box);
    at = POINT{static_cast<int16_t>((box.left + box.right) / 2), static_cast<int16_t>((box.top + box.bottom) / 2)};
  } else {
    GetCursorPos(&at);
    ScreenToClient(pres->hwndDraw, &at);
    DrawWndToPage(pres, &at, 1);
  }
  pres->keyboardMove = 0;
  pres->moving = 0;
  const int16_t dx = move ? move->dx : int16_t{0}, dy = move ? move->dy : int16_t{0};
  const bool blocks = DropIntoBlocks(pres, p, at, dx, dy);
  if (!blocks) {
    CmdArgs args = ObjectArgs(p);
    args.w1 = static_cast<uint16_t>(dx);
    args.w2 = static_cast<uint16_t>(dy);
    CmdExecuteWith(pres, CMD_MOVED, args);
  }
  if (p) GPageObjectsMoved(Page(pres), p, 0, blocks ? 3 : 1);
  InvalidateObjects(pres);
  // A block fits what it takes after the drag drew its marks: the page is drawn again whole.
  if (blocks) PresInvalidatePage(pres);
  DropImage(pres);
  return 1;
}

OogsLong HitDetect(PresInst* pres, const OogsHitReport* hit, OogsObject* object) {
  const int16_t tool = pres->currentTool;
  if (object == nullptr || tool == 15) {
    PresResetReplicate(pres, nullptr);
    if (object == nullptr && hit && hit->message != WM_RBUTTONDOWN && !ShiftHeld())
      DrawWndSelectNew(pres, nullptr, 0);
    return 2;
  }
  OogsLong result = (hit && hit->handle && OogsIsSelected(object)) ? 4 : 3;
  int16_t extend = 0;
  const uint16_t message = hit ? hit->message : WM_LBUTTONDOWN;
  if (message == WM_LBUTTONDBLCLK) {
    DrawWndDoubleClick(pres, object, hit);
    return result;
  }
  if (message == WM_RBUTTONDOWN) {
    result = 2;
    extend = 1;
  } else if (message != WM_LBUTTONDOWN) {
    return result;
  }
  if (ShiftHeld()) extend = 1;
  if (extend || !OogsIsSelected(object)) PresResetReplicate(pres, object);
  if (result != 4) {
    // A click inside a chart selects the chart element under it.
    if (ObjPropHas(object, PROP_CHART) && ChObjPage().selectElement) ChObjPage().selectElement(pres, object, hit, 0);
    DrawWndSelectNew(pres, object, extend);
  }
  return result;
}

OogsLong ModeCreate(PresInst* pres, OogsObject* object) {
  PresResetReplicate(pres, nullptr);
  if (pres->currentTool == TOOL_ZOOM) {
    auto* corners = reinterpret_cast<POINT*>(object);
    if (corners == nullptr) return 1;
    POINT p[2] = {corners[0], corners[1]};
    DrawWndToDevice(pres, p, 2);
    RECT r{static_cast<int16_t>(std::min(p[0].x, p[1].x)), static_cast<int16_t>(std::min(p[0].y, p[1].y)),
           static_cast<int16_t>(std::max(p[0].x, p[1].x)), static_cast<int16_t>(std::max(p[0].y, p[1].y))};
    DrawWndZoomToRect(pres, ShiftHeld() ? CMD_ZOOM_OUT : CMD_ZOOM_IN, &r);
    return 1;
  }
  if (object == nullptr) return 1;
  if (pres->currentTool == TOOL_TEXT && pres->unitsGrid && pres->unitsGrid->bigCrosshair)
    OogsSetViewAttr(pres->view, VA_CROSSHAIR, 0);
  PresEdit().attrApplyDefaults(pres, Page(pres), object);
  DrawWndDeselect(object);
  DrawWndDeselectAll(pres->currentContext);
  DrawWndSelectNew(pres, object, 0);
  CmdExecuteWith(pres, CMD_OBJECT_ADDED, ObjectArgs(object));
  if (object->type == OOGS_TEXT) g_draw.newText = object;
  return 1;
}

OogsLong ModeChange(PresInst* pres, OogsLong oldMode, OogsLong newMode) {
  pres->engineMode = static_cast<int16_t>(newMode);
  if (newMode != OOGS_MODE_PICK) return 0;
  switch (oldMode) {
    case OOGS_MODE_RECT: case OOGS_MODE_LINE: case OOGS_MODE_CURVE: case OOGS_MODE_TEXT:
    case OOGS_MODE_ELLIPSE: case OOGS_MODE_ARC:
      DropImage(pres);
      if (GPage* page = Page(pres))
        for (OogsObject* o = OogsFirstSelected(pres->currentContext); o; o = OogsStepSelected(o, -1))
          TBlkPlaceNewObject(page, o);
      break;
    default: break;
  }
  ToolboxSelectTool(pres, TOOL_POINTER, 0);
  InvalidateObjects(pres);
  return 0;
}

OogsLong BeginDrag(PresInst* pres, uint16_t message, OogsLong b, OogsObject* p) {
  if (message == GR_STRETCH && OogsCountSelected(pres->currentContext) == 1) {
    OogsObject* one = OogsFirstSelected(pres->currentContext);
    if (one && ObjPropGet(one, PROP_GRAPHIC_BLOCK) != 0) return 0;
  }
  ApplyReadoutMode(pres, static_cast<int16_t>(message));
  if (pres->replicate && pres->replicate->page == pres->currentPage) pres->replicateArmed = 1;
  if (message == GR_MOVE) {
    if (p) pres->moving = 1;
    return 1;
  }
  if (OogsObject* first = FirstSelectedOf(pres, p)) OogsGetBox(first, &g_draw.stretchStart);
  CmdArgs args = ObjectArgs(p);
  args.w2 = CMD_STRETCH;
  CmdExecuteWith(pres, (pres->pointsMode & 2) ? CMD_POINT_DRAG : CMD_STRETCH, args);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------


void DrawWndPageArea(PresInst* pres, RECT* out) {
  RECT r{};
  if (pres && pres->hwndDraw) GetClientRect(pres->hwndDraw, &r);
  r.left = static_cast<int16_t>(pres ? pres->toolboxRight : 0);
  if (r.right < r.left) r.right = r.left;
  *out = r;
}

void DrawWndToDevice(PresInst* pres, POINT* points, int n) {
  if (pres && pres->xfDraw) XfLPtoDP(pres->xfDraw, n, points);
}

void DrawWndToPage(PresInst* pres, POINT* points, int n) {
  if (pres && pres->xfDraw) XfDPtoLP(pres->xfDraw, n, points);
}

int16_t DrawWndInit(PresInst* pres) {
  if (pres == nullptr || pres->hwndDraw == 0) return 0;
  // The toolbox sits inside the page view; painting the page leaves it alone.
  SetWindowLong(pres->hwndDraw, GWL_STYLE, GetWindowLong(pres->hwndDraw, GWL_STYLE) | WS_CLIPCHILDREN);
  pres->hdcDraw = GetDC(pres->hwndDraw);
  pres->viewState.scale = 1.0;
  pres->xfDraw = XfCreate(pres->hdcDraw, static_cast<int16_t>(GetDeviceCaps(pres->hdcDraw, LOGPIXELSX)),
                          static_cast<int16_t>(GetDeviceCaps(pres->hdcDraw, LOGPIXELSY)));
  if (pres->xfDraw == nullptr) return 0;
  pres->viewState.fit = 1;
  pres->engineMode = 1;
  DrawWndSetupView(pres, 1, 0);
  return 1;
}

void DrawWndSetupView(PresInst* pres, int16_t newSpace, int16_t applyView) {
  if (pres == nullptr || pres->xfDraw == nullptr || pres->pageWidth <= 0 || pres->pageHeight <= 0) return;
  const int32_t w = pres->pageWidth, h = pres->pageHeight;
  if (newSpace) {
    if (w > h)
      pres->pageRect = RECT{0, static_cast<int16_t>(h * PAGE_SPACE / w), PAGE_SPACE, 0};
    else
      pres->pageRect = RECT{0, PAGE_SPACE, static_cast<int16_t>(w * PAGE_SPACE / h), 0};
  }
  // The frame: the page space narrowed about its centre to the paper's aspect.
  RECT f = pres->pageRect;
  const int32_t rw = int32_t{f.right} - f.left, rh = int32_t{f.top} - f.bottom;
  if (rw * h > rh * w) {
    const int32_t nw = rh * w / h;
    f.left = static_cast<int16_t>(f.left + (rw - nw) / 2);
    f.right = static_cast<int16_t>(f.left + nw);
  } else if (rw * h < rh * w) {
    const int32_t nh = rw * h / w;
    f.bottom = static_cast<int16_t>(f.bottom + (rh - nh) / 2);
    f.top = static_cast<int16_t>(f.bottom + nh);
  }
  pres->pageFrame = f;
  pres->zoomMin = ZOOM_MIN;
  pres->zoomMax = ZOOM_MAX;
  const RECT paper{0, static_cast<int16_t>(h), static_cast<int16_t>(w), 0};
  XfSetRectPair(pres->xfDraw, &pres->pageFrame, &paper);
  if (applyView) DrawWndApplyView(pres, &pres->viewState);
  pres->pageScale = static_cast<double>(int32_t{f.right} - f.left) / w * 254.0;
  // Line markers are a quarter inch of the page wide and high.
  if (pres->markerPort) {
    const auto size = static_cast<uint16_t>(static_cast<int16_t>(pres->pageScale * 0.25));
    MarkerPortSet(pres->markerPort, MARKER_PARAM_SIZE, static_cast<intptr_t>(size | (uint32_t{size} << 16)));
  }
  if (pres->fontContext) {
    XfMapping fonts;
    DrawWndFontMapping(pres, pres->fontReference, &fonts);
    FMSetMapping(pres->fontContext, &fonts);
    FMAttachDC(pres->fontContext, pres->hdcDraw, 1);
  }
  if (pres->unitsGrid) {
    UnitsGridDefaults(pres);
    PresEdit().unitsGridApplyView(pres);
  }
  // Page images: 82 x 60 dialog units, 82 % of it, fitted to the page's aspect.
  const LONG base = GetDialogBaseUnits();
  const int32_t bw = 82 * LOWORD(base) / 4, bh = 60 * HIWORD(base) / 8;
  int32_t tw = bw * 82 / 100, th = bh * 82 / 100;
  if (tw * h > th * w)
    tw = th * w / h;
  else
    th = tw * h / w;
  if (tw < 1) tw = 1;
  if (th < 1) th = 1;
  if (tw != pres->thumbWidth || th != pres->thumbHeight) {
    pres->thumbWidth = static_cast<int16_t>(tw);
    pres->thumbHeight = static_cast<int16_t>(th);
    PageBmpDropAll(pres);
    for (GPageList* list : {pres->pages, pres->masters}) {
      const int n = GPageListCount(list);
      for (int i = 1; i <= n; ++i) GPageInvalidateLayout(GPageListNth(list, i));
    }
  }
}

void DrawWndFontMapping(PresInst* pres, HDC reference, XfMapping* out) {
  const RECT f = pres->pageFrame;
  const int32_t dpiX = reference ? GetDeviceCaps(reference, LOGPIXELSX) : 96;
  const int32_t dpiY = reference ? GetDeviceCaps(reference, LOGPIXELSY) : 96;
  auto px = [](int32_t tenthsMm, int32_t dpi) {
    return static_cast<int16_t>(std::clamp<int32_t>(tenthsMm * dpi / 254, 1, 32767));
  };
  *out = XfMapping{f.left, f.top, static_cast<int16_t>(std::max<int32_t>(1, int32_t{f.right} - f.left)),
                   static_cast<int16_t>(std::max<int32_t>(1, int32_t{f.top} - f.bottom)), 0, 0,
                   px(pres->pageWidth, dpiX), static_cast<int16_t>(-px(pres->pageHeight, dpiY))};
}

int DrawWndApplyView(PresInst* pres, const ViewState* view) {
  if (pres == nullptr || pres->xfDraw == nullptr || view == nullptr || pres->hwndDraw == 0) return 0;
  ViewState next = *view;
  if (next.fit) {
    RECT client{};
    GetClientRect(pres->hwndDraw, &client);
    if (client.right <= 0 || client.bottom <= 0) return 0;
    RECT target{static_cast<int16_t>(pres->toolboxRight + 1), 1, static_cast<int16_t>(client.right - 1),
                static_cast<int16_t>(client.bottom - 1)};
    if (target.right <= target.left || target.bottom <= target.top) return 0;
    XfFitRect(pres->xfDraw, &pres->pageFrame, &target, nullptr);
    CheckFullPage(pres, true);
    XfGetMapping(pres->xfDraw, &next.mapping);
  } else {
    CheckFullPage(pres, false);
    XfSetMapping(pres->xfDraw, &next.mapping);
  }
  next.scale = ScaleNow(pres);
  PresInvalidatePage(pres);
  PresEdit().rulerUpdate(pres, 1, 0);
  DrawWndUpdateScrollBars(pres);
  pres->lastViewState = pres->viewState;
  pres->viewState = next;
  return 1;
}

int DrawWndScrollTo(PresInst* pres, const ViewState* view) {
  if (pres == nullptr || pres->xfDraw == nullptr || view == nullptr) return 0;
  RECT area;
  DrawWndPageArea(pres, &area);
  RECT update{};
  const bool pending = GetUpdateRect(pres->hwndDraw, &update, FALSE) != 0;
  SIZE delta{};
  XfOriginDelta(pres->xfDraw, &view->mapping, &delta);
  XfSetMapping(pres->xfDraw, &view->mapping);
  if (pending || std::abs(delta.cx) >= area.right - area.left || std::abs(delta.cy) >= area.bottom - area.top) {
    PresInvalidatePage(pres);
  } else {
    // The engine paints what scrolling uncovers; the whole area is redrawn so
    // that the grid and the marks stay in step with the new mapping.
    PresInvalidatePage(pres);
  }
  ViewState next = *view;
  next.scale = ScaleNow(pres);
  pres->lastViewState = pres->viewState;
  pres->viewState = next;
  DrawWndUpdateScrollBars(pres);
  PresEdit().rulerUpdate(pres, 1, 0);
  if (pres->hwndDraw) UpdateWindow(pres->hwndDraw);
  return 0;
}

namespace {
ViewState FromUndo(const CmdViewState* v) {
  ViewState s{};
  s.fit = v->fitPage;
  s.mapping = v->mapping;
  s.scale = v->scale / 65536.0;
  return s;
}
}  // namespace

void DrawWndUndoViewGet(PresInst* pres, CmdViewState* out) {
  *out = CmdViewState{};
  if (pres == nullptr) return;
  const ViewState& v = pres->viewState;
  out->fitPage = v.fit;
  out->scale = static_cast<int32_t>(std::lround(v.scale * 65536.0));
  out->originX = v.mapping.viewportOrgX;
  out->originY = v.mapping.viewportOrgY;
  out->mapping = v.mapping;
}

void DrawWndUndoViewApply(PresInst* pres, const CmdViewState* view) {
  if (pres == nullptr || view == nullptr) return;
  const ViewState s = FromUndo(view);
  DrawWndApplyView(pres, &s);
}

void DrawWndUndoViewScroll(PresInst* pres, const CmdViewState* view) {
  if (pres == nullptr || view == nullptr) return;
  const ViewState s = FromUndo(view);
  // A fitted view is fitted again (the window may have another size now).
  if (s.fit) {
    DrawWndApplyView(pres, &s);
    return;
  }
  CheckFullPage(pres, false);
  DrawWndScrollTo(pres, &s);
}

void DrawWndScrollPositions(PresInst* pres, int* horizontal, int* vertical) {
  int32_t ax, bx, ay, by;
  ScrollRoom(pres, &ax, &bx, &ay, &by);
  *horizontal = ax + bx == 0 ? 50 : static_cast<int>(ax * 100 / (ax + bx));
  *vertical = ay + by == 0 ? 50 : static_cast<int>(ay * 100 / (ay + by));
}

void DrawWndUpdateScrollBars(PresInst* pres) {
  if (pres == nullptr || pres->xfDraw == nullptr || pres->hwndPres == 0) return;
  int h = 50, v = 50;
  DrawWndScrollPositions(pres, &h, &v);
  HWND vbar = PresChild(pres, PRES_ID_VSCROLL), hbar = PresChild(pres, PRES_ID_HSCROLL);
  if (hbar && GetScrollPos(hbar, SB_CTL) != h) SetScrollPos(hbar, SB_CTL, h, TRUE);
  if (vbar && GetScrollPos(vbar, SB_CTL) != v) SetScrollPos(vbar, SB_CTL, v, TRUE);
}

void DrawWndZoom(PresInst* pres, int command) {
  if (pres == nullptr || pres->xfDraw == nullptr) return;
  ViewState next = command == CMD_ZOOM_LAST ? pres->lastViewState : pres->viewState;
  if (command == CMD_ZOOM_FULL) next.fit = 1;
  if (command == CMD_ZOOM_IN || command == CMD_ZOOM_OUT) {
    next.fit = 0;
    RECT area;
    DrawWndPageArea(pres, &area);
    POINT centre{static_cast<int16_t>((area.left + area.right) / 2), static_cast<int16_t>((area.top + area.bottom) / 2)};
    DrawWndToPage(pres, &centre, 1);
    const double factor = command == CMD_ZOOM_IN ? 4.0 / 3.0 : 0.75;
    XfZoomAbout(pres->xfDraw, LimitZoomFactor(pres, factor), centre, &next.mapping);
  }
  DrawWndApplyView(pres, &next);
}

void DrawWndZoomToRect(PresInst* pres, int command, const RECT* device) {
  if (pres == nullptr || pres->xfDraw == nullptr || device == nullptr) return;
  ViewState next = pres->viewState;
  next.fit = 0;
  RECT area;
  DrawWndPageArea(pres, &area);
  POINT centre{static_cast<int16_t>((device->left + device->right) / 2),
               static_cast<int16_t>((device->top + device->bottom) / 2)};
  DrawWndToPage(pres, &centre, 1);
  const int rw = device->right - device->left, rh = device->bottom - device->top;
  double factor;
  if (command == CMD_ZOOM_OUT)
    factor = 0.75;
  else if (rw < 10 || rh < 10)
    factor = 4.0 / 3.0;
  else
    factor = std::min(static_cast<double>(area.right - area.left) / rw, static_cast<double>(area.bottom - area.top) / rh);
  XfZoomAbout(pres->xfDraw, LimitZoomFactor(pres, factor), centre, &next.mapping);
  DrawWndApplyView(pres, &next);
}

void DrawWndScroll(PresInst* pres, UINT message, int code, int position) {
  if (pres == nullptr || pres->xfDraw == nullptr) return;
  CheckFullPage(pres, false);
  pres->viewState.fit = 0;
  const bool horizontal = message == WM_HSCROLL || message == GR_HSCROLL || message == GR_TEXT_HSCROLL;
  if (message == GR_HSCROLL) {
    if (code != 1 && code != 2) return;
    code -= 1;  // line left, line right
  }
  if (message == GR_VSCROLL) {
    if (code != 3 && code != 4) return;
    code -= 3;  // line up, line down
  }
  int d = 0;
  if (code == SB_THUMBPOSITION && (message == WM_HSCROLL || message == WM_VSCROLL)) {
    int32_t ax, bx, ay, by;
    ScrollRoom(pres, &ax, &bx, &ay, &by);
    const int32_t a = horizontal ? ax : ay, b = horizontal ? bx : by;
    const int32_t units = (a + b) * std::clamp(position, 0, 100) / 100 - a;
    d = -(horizontal ? UnitsToPixelsX(pres, units) : UnitsToPixelsY(pres, units)) * (units < 0 ? -1 : 1);
  } else if (message == GR_TEXT_HSCROLL) {
    d = position + position % 8;
    if (code == 1) d = -d;
  } else if (message == GR_TEXT_VSCROLL) {
    d = code == 3 ? -position : position;
  } else {
    switch (code) {
      case SB_LINEUP: d = kLine; break;
      case SB_LINEDOWN: d = -kLine; break;
      case SB_PAGEUP: d = kPage; break;
      case SB_PAGEDOWN: d = -kPage; break;
      default: d = 0; break;
    }
  }
  if (d == 0) return;
  if (horizontal)
    ShiftView(pres, d, 0);
  else
    ShiftView(pres, 0, d);
}

void DrawWndPanDrag(PresInst* pres, POINT point) {
  if (pres == nullptr) return;
  const int dx = point.x - pres->panPoint.x, dy = point.y - pres->panPoint.y;
  if (std::abs(dx) <= 7 && std::abs(dy) <= 7) return;
  CheckFullPage(pres, false);
  pres->viewState.fit = 0;
  const int mx = std::abs(dx) > 7 ? dx / kPanStep * kPanStep : 0;
  const int my = std::abs(dy) > 7 ? dy / kPanStep * kPanStep : 0;
  pres->panPoint.x = static_cast<int16_t>(pres->panPoint.x + mx);
  pres->panPoint.y = static_cast<int16_t>(pres->panPoint.y + my);
  ShiftView(pres, mx, my);
}

void DrawWndSelectNew(PresInst* pres, OogsObject* object, int16_t extend) {
  if (pres == nullptr || pres->currentContext == nullptr) return;
  OogsContext* c = pres->currentContext;
  if (object == nullptr) {
    if (!extend) DrawWndDeselectAll(c);
  } else if (!OogsIsSelected(object)) {
    if (!extend) DrawWndDeselectAll(c);
    OogsSelect(object);
    OogsShowMarks(object, 1);
  } else if (extend) {
    if (!(pres->pointsMode && OogsGetType(object) == OOGS_POLY)) DrawWndDeselect(object);
  }
  // A click on a prompt starts typing over it. The engine takes the keys only in its
  // text mode, so a click with another tool switches the engine there too.
  if (object && !extend && OogsGetType(object) == OOGS_TEXT && ObjPropHas(object, PROP_PROMPT)) {
    ToolboxSelectTool(pres, TOOL_TEXT, 1);
    TextObjBeginEdit(object, 1);
  }
  StatusShowSelection(pres);
}

void DrawWndDeselect(OogsObject* object) {
  if (object == nullptr) return;
  // A chart leaves its selected element behind with its selection.
  if (ObjPropHas(object, PROP_CHART) && ChObjPage().selectElement) ChObjPage().selectElement(nullptr, object, nullptr, 0);
  OogsHideMarks(object, 1);
  OogsDeselect(object);
  if (OogsGetType(object) == OOGS_POLY) PolySelectPoints(object, -1, 3, 0);
}

void DrawWndDeselectAll(OogsContext* context) {
  if (context == nullptr) return;
  for (OogsObject* o = OogsLastObject(context); o; o = OogsStepObject(o, 1))
    if (OogsIsSelected(o)) DrawWndDeselect(o);
}

void DrawWndDefaultObjRect(PresInst* pres, RECT* out) {
  RECT area;
  DrawWndPageArea(pres, &area);
  const int w = area.right - area.left, h = area.bottom - area.top;
  POINT p[2] = {{static_cast<int16_t>(area.left + w * 3 / 16), static_cast<int16_t>(area.top + h * 3 / 16)},
                {static_cast<int16_t>(area.right - w * 3 / 16), static_cast<int16_t>(area.bottom - h * 3 / 16)}};
  DrawWndToPage(pres, p, 2);
  RECT r{static_cast<int16_t>(std::min(p[0].x, p[1].x)), static_cast<int16_t>(std::max(p[0].y, p[1].y)),
         static_cast<int16_t>(std::max(p[0].x, p[1].x)), static_cast<int16_t>(std::min(p[0].y, p[1].y))};
  if (r.right - r.left < 100) r.right = static_cast<int16_t>(r.left + 100);
  if (r.top - r.bottom < 100) r.top = static_cast<int16_t>(r.bottom + 100);
  *out = r;
}

namespace {
// In Points Mode the arrow keys move the selected points of a selected polyline.
bool PointsSelected(PresInst* pres) {
  if (!pres->pointsMode) return false;
  for (OogsObject* o = OogsFirstSelected(pres->currentContext); o; o = OogsStepSelected(o, -1)) {
    if (OogsGetType(o) != OOGS_POLY) continue;
    const PolyData* d = PolyDataOf(o);
    for (int32_t i = 0; d && i <= d->n; ++i) {
      uint32_t on = 0;
      PolyIsPointSelected(o, i, 3, &on);
      if (on) return true;
    }
  }
  return false;
}
}  // namespace

void DrawWndKey(PresInst* pres, UINT message, WPARAM key, LPARAM) {
  if (pres == nullptr || pres->currentContext == nullptr) return;
  if (message == WM_CHAR && key == '.') {
    if (OogsCountSelected(pres->currentContext) > 0 && pres->engineMode == 1)
      OogsSetMode(pres->currentContext, OOGS_MODE_STRETCH);
    return;
  }
  if (message != WM_KEYDOWN) return;
  // Esc goes back from a chart's element to the chart as a whole.
  if (OogsObject* o = OogsFirstSelected(pres->currentContext);
      key == VK_ESCAPE && o && OogsCountSelected(pres->currentContext) == 1 && ObjPropHas(o, PROP_CHART) &&
      ChObjPage().selectElement) {
    ChObjPage().selectElement(pres, o, nullptr, 0);
    StatusShowSelection(pres);
  }
  if (key == VK_ESCAPE && (pres->pointsMode & 2)) {
    pres->pointsMode = static_cast<uint16_t>(pres->pointsMode & ~2u);
    OogsSetViewAttr(pres->view, VA_ATTR41, 0);
    ToolboxSetCursor(pres, pres->currentTool, nullptr);
    return;
  }
  if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
    if (pres->engineMode != 1) {
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(pres->hwndDraw, &p);
      StatusReadoutUpdate(pres, p);
      return;
    }
    OogsSetMode(pres->currentContext, PointsSelected(pres) ? OOGS_MODE_STRETCH : OOGS_MODE_MOVE);
  }
}

void DrawWndDoubleClick(PresInst* pres, OogsObject* object, const OogsHitReport* hit) {
  if (pres == nullptr || object == nullptr) return;
  if (ObjPropHas(object, PROP_CHART)) {  // the chart code opens its own editor
    if (ChObjPage().selectElement) ChObjPage().selectElement(pres, object, hit, 1);
    return;
  }
  if (ObjPropHas(object, PROP_METAFILE)) {
    ErrPush(ERR_ERROR, ERR_NO_METAFILE_ATTRS);
    return;
  }
  if (OogsCountSelected(pres->currentContext) == 0) return;
  bool resizable = false;
  for (OogsObject* o = OogsFirstSelected(pres->currentContext); o; o = OogsStepSelected(o, -1))
    if ((OogsGetAttrByte(o) & OA_STRETCHABLE) || ObjPropGet(o, PROP_GRAPHIC_BLOCK)) resizable = true;
  if (resizable) {
    PresEdit().attrDlgCmd(pres, 0, pres->currentTool, 0);
    return;
  }
  ErrPush(ERR_ERROR, ObjPropGet(object, PROP_TEXT_BLOCK) ? ERR_LOOKSHEET_ATTRS : ERR_NO_METAFILE_ATTRS);
}

void DrawWndReplicateAxis(int16_t lo, int16_t hi, int16_t n, int16_t* low, int16_t* high, int16_t* last,
                          int16_t* step) {
  double span = static_cast<double>(*high) - *low;
  double oldSpan = static_cast<double>(hi) - lo;
  if (span == 0) span += 1;
  if (oldSpan == 0) oldSpan += 1;
  const double e = (static_cast<double>(*last) - *low) / span;
  const double f = (static_cast<double>(n) - lo) / oldSpan;
  const double g = e * f;
  const double h = ((static_cast<double>(*low) - lo) - e * *low) * f + lo;
  if (g < 0.995 || g > 1.005) {
    *low = static_cast<int16_t>(std::trunc(h / (1 - g) + 0.5));
    *high = static_cast<int16_t>(*low + (g > 2.0 ? 500 : 2500));
    *last = static_cast<int16_t>(std::trunc(e * f * (static_cast<double>(*high) - *low) + *low + 0.5));
  } else {
    *step = static_cast<int16_t>(*step + static_cast<int16_t>(std::trunc(h + 0.5)));
    *last = *high;
  }
}

namespace {

// Draws the master's objects, back to front and clipped to the page frame, on a
// device context whose mapping is the page view's (or the page view's shifted).
void DrawMasterOn(PresInst* pres, HDC dc, GPage* master) {
  // A master's own background box paints its master in turn; a chain that loops
  // back stops here instead of recursing without end.
  static int depth = 0;
  if (depth >= 8) return;
  ++depth;
  OogsLong erase = 1, marks = 1, grid = 1;
  OogsGetViewAttr(pres->view, VA_PF_ERASE, &erase);
  OogsGetViewAttr(pres->view, VA_PF_MARKS, &marks);
  OogsGetViewAttr(pres->view, VA_PF_GRID, &grid);
  const RECT& f = pres->pageFrame;
  // The saved DC state holds the pen and brush selected now, and restoring it
  // selects them again behind the drawing context's back. So the context lets go
  // of its pen and brush on both sides: none of them is deleted while a saved
  // state still holds it, and none is taken for selected when it is not.
  if (pres->pbc) PBCReset(pres->pbc);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, f.left, f.top, f.right, f.bottom);
  ObjRenderToDCEx(pres, master, 0, dc, 0);
  if (pres->pbc) PBCReset(pres->pbc);
  RestoreDC(dc, saved);
  OogsSetViewAttr(pres->view, VA_PF_ERASE, erase);
  OogsSetViewAttr(pres->view, VA_PF_MARKS, marks);
  OogsSetViewAttr(pres->view, VA_PF_GRID, grid);
  --depth;
}

bool HoldsObjects(GPage* page) {
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background) return true;
  return false;
}

// A gradient background is slow to draw; one under a master of its own is drawn by that master's box.
bool CostlyAlone(const GPage* page) { return page->pattern > 16 && page->master == nullptr; }

// A bitmap pays when the first master is slow to draw and nothing further up the
// chain is: then one bitmap holds the whole look.
bool WorthCaching(PresInst* pres, GPage* first) {
  if (!CostlyAlone(first) && !HoldsObjects(first)) return false;
  int left = GPageListCount(pres->masters);
  for (GPage* m = first->master; m != nullptr && m != first; m = m->master) {
    if (--left < 0) return false;  // a chain that loops
    if (HoldsObjects(m) || CostlyAlone(m)) return false;
  }
  return true;
}

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

struct CacheKey {
  RECT rect;     // the window rectangle of the page frame, clipped to the window
  POINT origin;  // the page frame's top-left corner in the window
  double scale;
  GPage* master;
};

bool Hits(const PaintCache& c, const CacheKey& k) {
  // The same place of the frame too: a scroll moves the page under a rectangle
  // that the window's edges keep in place.
  return c.bitmap != 0 && c.page == k.master && c.scale == k.scale && c.origin.x == k.origin.x &&
         c.origin.y == k.origin.y && Contains(c.rect, k.rect);
}

PaintCache* Lookup(PresInst* pres, const CacheKey& k) {
  PaintCache& back = pres->backCache;
  PaintCache& front = pres->frontCache;
  if (Hits(back, k)) {
    back.misses = 0;
    ++front.misses;
    return &back;
  }
  ++back.misses;
  if (Hits(front, k)) {
    front.misses = 0;
    return &front;
  }
  ++front.misses;
  return nullptr;
}

PaintCache* Victim(PresInst* pres, int preference) {
  PaintCache& back = pres->backCache;
  PaintCache& front = pres->frontCache;
  if (back.bitmap == 0 || preference == 1) return &back;
  if (front.bitmap == 0) return &front;
  return front.misses > back.misses ? &front : &back;
}

// Paints the master into the victim's bitmap over the key's rectangle.
bool Fill(PresInst* pres, PaintCache* c, const CacheKey& k) {
  const int w = k.rect.right - k.rect.left, h = k.rect.bottom - k.rect.top;
  if (c->bitmap == 0 || c->width != w || c->height != h) {
    if (c->bitmap) DeleteObject(c->bitmap);
    *c = PaintCache{};
    c->bitmap = CreateCompatibleBitmap(pres->hdcDraw, w, h);
    if (c->bitmap == 0) return false;
    c->width = static_cast<int16_t>(w);
    c->height = static_cast<int16_t>(h);
  }
  HDC mem = CreateCompatibleDC(pres->hdcDraw);
  if (mem == 0) return false;
  HGDIOBJ old = SelectObject(mem, c->bitmap);
  const RECT all{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
  HBRUSH brush = CreateSolidBrush(pres->palColors ? pres->palColors[12] : RGB(255, 255, 255));
  FillRect(mem, &all, brush);
  DeleteObject(brush);
  XfMapping m;
  XfGetMapping(pres->xfDraw, &m);
  m.viewportOrgX = static_cast<int16_t>(m.viewportOrgX - k.rect.left);
  m.viewportOrgY = static_cast<int16_t>(m.viewportOrgY - k.rect.top);
  SetMapMode(mem, MM_ANISOTROPIC);
  XfApplyMapping(mem, &m);
  DrawMasterOn(pres, mem, k.master);
  SelectObject(mem, old);
  DeleteDC(mem);
  c->rect = k.rect;
  c->origin = k.origin;
  c->scale = k.scale;
  c->page = k.master;
  c->misses = 0;
  return true;
}

// Copies the part of the cache under the key's rectangle, in window pixels.
void Blit(PresInst* pres, HDC dc, const PaintCache& c, const CacheKey& k) {
  HDC mem = CreateCompatibleDC(pres->hdcDraw);
  if (mem == 0) return;
  HGDIOBJ old = SelectObject(mem, c.bitmap);
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetWindowOrg(dc, 0, 0);
  SetViewportOrg(dc, 0, 0);
  const int w = k.rect.right - k.rect.left, h = k.rect.bottom - k.rect.top;
  StretchBlt(dc, k.rect.left, k.rect.top, w, h, mem, k.rect.left - c.rect.left, k.rect.top - c.rect.top, w, h,
             SRCCOPY);
  RestoreDC(dc, saved);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// The cache key of the master as the page view shows it now; false when no part
// of the page frame is in the window.
bool KeyOf(PresInst* pres, GPage* master, CacheKey* k) {
  const RECT& f = pres->pageFrame;
  POINT p[2] = {{f.left, f.top}, {f.right, f.bottom}};
  XfLPtoDP(pres->xfDraw, 2, p);
  RECT r{static_cast<int16_t>(std::min(p[0].x, p[1].x)), static_cast<int16_t>(std::min(p[0].y, p[1].y)),
         static_cast<int16_t>(std::max(p[0].x, p[1].x)), static_cast<int16_t>(std::max(p[0].y, p[1].y))};
  k->origin = POINT{r.left, r.top};
  RECT client{};
  GetClientRect(pres->hwndDraw, &client);
  r.left = std::max(r.left, client.left);
  r.top = std::max(r.top, client.top);
  r.right = std::min(r.right, client.right);
  r.bottom = std::min(r.bottom, client.bottom);
  if (r.right <= r.left || r.bottom <= r.top) return false;
  k->rect = r;
  k->scale = pres->viewState.scale;
  k->master = master;
  return true;
}

// Draws each empty graphic block's prompt of the page on top, shown again.
void DrawGraphicPrompts(PresInst* pres, GPage* page, HDC dc) {
  TBlkShowGraphicPrompts(page, 0, 1);
  for (int16_t n = 1; n <= page->graphicCount; ++n) {
    GPage* owner = nullptr;
    OogsObject* prompt = TBlkEmptyGraphicPrompt(page, n, &owner);
    if (prompt == nullptr || owner == nullptr) continue;
    OogsSetAttrByte(prompt, static_cast<uint8_t>(OogsGetAttrByte(prompt) | OA_SHOWN));
    ObjRenderToDCEx(pres, owner, reinterpret_cast<uintptr_t>(prompt), dc, 1);
  }
}

bool AnyGraphicPromptShown(GPage* page) {
  for (int16_t n = 1; n <= page->graphicCount; ++n) {
    GPage* owner = nullptr;
    OogsObject* prompt = TBlkEmptyGraphicPrompt(page, n, &owner);
    if (prompt && (OogsGetAttrByte(prompt) & OA_SHOWN)) return true;
  }
  return false;
}

}  // namespace

void DrawWndPaintMaster(PresInst* pres, const OogsClientFrame* frame, GPage* master) {
  if (pres == nullptr || frame == nullptr || frame->hDC == 0 || master == nullptr || master->context == nullptr)
    return;
  // The prompts of empty graphic blocks stay in front of the master's look: they
  // are hidden while it is drawn and drawn again last.
  GPage* page = pres->currentPage;
  const bool hidePrompts =
      page && frame->context == page->context && page->graphicCount > 0 && AnyGraphicPromptShown(page);
  if (hidePrompts) TBlkShowGraphicPrompts(page, 0, 0);
  const int preference = PrefGetInt(PREF_CACHED_MASTERS);
  CacheKey key{};
  const bool cached = frame->hDC == pres->hdcDraw && preference != 0 && WorthCaching(pres, master) &&
                      KeyOf(pres, master, &key);
  PaintCache* c = cached ? Lookup(pres, key) : nullptr;
  if (cached && c == nullptr) {
    c = Victim(pres, preference);
    if (!Fill(pres, c, key)) {
      if (c->bitmap) DeleteObject(c->bitmap);
      *c = PaintCache{};
      c = nullptr;
    }
  }
  if (c != nullptr)
    Blit(pres, frame->hDC, *c, key);
  else
    DrawMasterOn(pres, frame->hDC, master);
  if (hidePrompts) DrawGraphicPrompts(pres, page, frame->hDC);
}


namespace {

bool IsText(const OogsObject* o) { return o && o->type == OOGS_TEXT; }

OogsLong TextEnd(PresInst* pres, OogsObject* object) {
  PresEdit().textEditEnd(pres);
  const bool made = object != nullptr && object == g_draw.newText;
  if (made) g_draw.newText = nullptr;
  if (IsText(object) && !ObjPropHas(object, PROP_TEXT_BLOCK) && TextObjTextSize(object, 0) == 0) {
    // A text block just made and left empty goes, and nothing is said: a box
    // here would take the keys typed next. The engine still holds the object
    // until this message is done, so it goes when the page view next looks.
    if (made && pres->hwndDraw)
      PostMessage(pres->hwndDraw, WM_DRAW_DROP_EMPTY_TEXT, 0, reinterpret_cast<LPARAM>(object));
    else
      ErrPush(ERR_ERROR, ERR_TEXT_EMPTY);
  }
  if (object) GPageObjectsMoved(Page(pres), object, 0, 4);
  if (pres->unitsGrid && pres->unitsGrid->bigCrosshair) OogsSetViewAttr(pres->view, VA_CROSSHAIR, 1);
  return 1;
}

// Takes away a new text block left empty, with the undo record of its making.
// When other records came after that one, the text stays as any emptied text.
void DropEmptyText(PresInst* pres, OogsObject* object) {
  GPage* page = Page(pres);
  if (page == nullptr || object == nullptr || object == pres->textEditObject) return;
  bool there = false;
  for (OogsObject* o = OogsLastObject(page->context); o && !there; o = OogsStepObject(o, 1)) there = o == object;
  if (!there || !IsText(object) || ObjPropHas(object, PROP_TEXT_BLOCK) || TextObjTextSize(object, 0) != 0) return;
  if (UndoPeekCommand(pres) == CMD_OBJECT_ADDED) {
    UndoDropCommand(pres, CMD_OBJECT_ADDED);
  } else if (UndoIsEnabled(pres) && UndoCount(pres) > 0) {
    ErrPush(ERR_ERROR, ERR_TEXT_EMPTY);
    return;
  }
  DrawWndDeselect(object);
  OogsInvalidateObject(page->context, object);
  GPageRemoveObject(page, object);
  InvalidateObjects(pres);
  StatusShowSelection(pres);
}

OogsLong TextEditBegins(PresInst* pres, OogsObject* object) {
  GPage* page = Page(pres);
  const int16_t n = object ? static_cast<int16_t>(ObjPropGet(object, PROP_TEXT_BLOCK)) : 0;
  if (page && n > 0 && n <= 100 && TBlkTextFilledOnDependents(pres, page, n)) {
    DrawWndDeselect(object);
    ToolboxSelectTool(pres, TOOL_POINTER, 1);
    ErrPush(ERR_ERROR, ERR_PROMPT_ELSEWHERE);
    return 0;
  }
  if (pres->unitsGrid && pres->unitsGrid->bigCrosshair) OogsSetViewAttr(pres->view, VA_CROSSHAIR, 0);
  for (OogsObject* o = OogsFirstSelected(pres->currentContext); o;) {
    OogsObject* next = OogsStepSelected(o, -1);
    if (o != object) DrawWndDeselect(o);
    o = next;
  }
  PresEdit().textEditBegin(pres, pres->hwndDraw, object);
  InvalidateObjects(pres);
  return 1;
}

// Up or down past the edge of a text: the editing goes on in the next text object
// toward the front (at its start) or toward the back (at its end), round the page.
OogsLong TextBlockNav(PresInst* pres, OogsObject* from, bool towardFront) {
  if (from == nullptr || pres->currentContext == nullptr) return 0;
  OogsContext* c = pres->currentContext;
  int left = 0;
  for (OogsObject* o = OogsFirstObject(c); o; o = OogsStepObject(o, 0)) ++left;
  OogsObject* to = from;
  do {
    to = towardFront ? OogsStepObject(to, 1) : OogsStepObject(to, 0);
    if (to == nullptr) to = towardFront ? OogsLastObject(c) : OogsFirstObject(c);
  } while (to != from && !IsText(to) && --left >= 0);
  if (to == from || !IsText(to)) return 0;
  // The engine edits text in its text mode: the edit of `from` ends there and the
  // next one begins in the same mode.
  TextObjEndViewEdit(c);
  DrawWndDeselect(from);
  DrawWndSelectNew(pres, to, 0);
  ToolboxSelectTool(pres, TOOL_TEXT, 0);
  InvalidateObjects(pres);
  TextObjBeginEdit(to, towardFront ? 1 : 2);
  return 1;
}

OogsLong RotateEnd(PresInst* pres, const OogsTrackReport* report, OogsObject* p) {
  GPage* page = Page(pres);
  if (page) TBlkMarkSelectedGraphic(page, 0);
  // The angle goes with the rotation; the next pointer move shows the position.
  CtrlLineClearField(2);
  pres->readoutSaved = 0;
  ReplicateState* r = pres->replicate;
  if (r && report && r->page == pres->currentPage) {
    r->angle += report->angle;
    r->centreX = report->centre.x;
    r->centreY = report->centre.y;
  }
  if (page && OogsCountSelected(pres->currentContext) == 1) {
    OogsObject* one = OogsFirstSelected(pres->currentContext);
    const auto n = static_cast<int16_t>(ObjPropGet(one, PROP_GRAPHIC_BLOCK));
    if (n > 0 && n <= 100) TBlkFitGraphic(page, one, n);
  }
  if (p) {
    GPageObjectsMoved(page, p, 0, 4);
    InvalidateObjects(pres);
  }
  DropImage(pres);
  return 0;
}

}  // namespace

void DrawWndSelectPoint(OogsObject* object, int16_t index, int16_t extend) {
  if (object == nullptr || OogsGetType(object) != OOGS_POLY || index < 0) return;
  uint32_t selected = 0;
  PolyIsPointSelected(object, index, 3, &selected);
  if (selected) {
    if (extend) PolySelectPoints(object, index, 3, 0);
    return;
  }
  if (!extend) PolySelectPoints(object, -1, 3, 0);
  PolySelectPoints(object, index, 3, 1);
}

OogsLong DrawWndClientCallback(const OogsClientFrame* frame, uint16_t message, OogsLong a, OogsLong b, OogsLong p) {
  PresInst* pres = PresOfFrame(frame);
  if (pres == nullptr) return 0;
  auto* object = reinterpret_cast<OogsObject*>(p);
  switch (message) {
    case GR_INTRANSIT_MOVE:
      if (object && (a != 0 || b != 0 || pres->moving)) {
        RECT box;
        OogsGetBox(object, &box);
        HighlightBlocksAt(pres, POINT{static_cast<int16_t>((box.left + box.right) / 2),
                                      static_cast<int16_t>((box.top + box.bottom) / 2)});
      }
      return 0;
    case GR_END_MOVE: return EndMove(pres, reinterpret_cast<const OogsTrackReport*>(a), object);
    case GR_END_STRETCH: {
      OogsObject* o = FirstSelectedOf(pres, object);
      if (o && pres->replicate) LearnStretch(pres, o, g_draw.stretchStart);
      GPageObjectsMoved(Page(pres), o, 0, 2);
      InvalidateObjects(pres);
      DropImage(pres);
      return 1;
    }
    case GR_TEXTCHANGED: GPageObjectsMoved(Page(pres), object, 0, 4); return 1;
    case GR_TEXTEND: return TextEnd(pres, object);
    case GR_HITDETECT: return HitDetect(pres, reinterpret_cast<const OogsHitReport*>(a), object);
    case GR_AREADETECT:
      if (object) {
        const uint8_t attr = OogsGetAttrByte(object);
        const bool fixedFiller = !(attr & (OA_STRETCHABLE | OA_MOVABLE)) &&
                                 (ObjPropGet(object, PROP_TEXT_BLOCK) || ObjPropGet(object, PROP_GRAPHIC_BLOCK));
        if (!fixedFiller) DrawWndSelectNew(pres, object, 1);
      }
      return 1;
    case GR_MODEDOWN:
      if (pres->currentTool != TOOL_ZOOM) DrawWndDeselectAll(pres->currentContext);
      return 1;
    case GR_MODECREATE: return ModeCreate(pres, object);
    case GR_MODEABORT:
      if (Page(pres) && Page(pres)->graphicCount > 0 && pres->buttonDown) {
        pres->buttonDown = 0;
        pres->moving = 0;
        TBlkClearHighlights(Page(pres));
      }
      return 0;
    case GR_MODECHANGE: return ModeChange(pres, b, p);
    case GR_HSCROLL:
    case GR_VSCROLL: DrawWndScroll(pres, message, static_cast<int>(b), 0); return 1;
    case GR_PAINT:
      if (object != nullptr) {
        if (auto* master = reinterpret_cast<GPage*>(ObjPropGet(object, PROP_MASTER_BOX)))
          DrawWndPaintMaster(pres, frame, master);
        // A chart marked for rebuilding makes its drawing before its group paints.
        else if (ObjPropHas(object, PROP_CHART) && ChObjPage().rebuild)
          ChObjPage().rebuild(Page(pres), object);
        else if (MfIsMetafile(object))
          MfPlay(nullptr, frame, object);
      }
      return 1;
    case GR_ADDSEG:
      if (pres->currentTool == TOOL_LINE || pres->currentTool == TOOL_ARROW) {
        const int16_t tool = pres->currentTool;
        ToolboxSelectTool(pres, TOOL_POINTER, 1);
        if (ToolboxKeepsTools(pres)) ToolboxSelectTool(pres, tool, 1);
        if (object) DrawWndSelectNew(pres, object, 0);
      }
      return 1;
    case GR_HITDETECTPOINT:
      if (b == WM_LBUTTONDOWN || b == WM_RBUTTONDOWN)
        DrawWndSelectPoint(object, static_cast<int16_t>(a), static_cast<int16_t>(b == WM_RBUTTONDOWN || ShiftHeld()));
      if (pres->pointsMode & 2) {
        pres->pointsMode = 1;
        ToolboxSetCursor(pres, TOOL_POINTER, nullptr);
        OogsSetViewAttr(pres->view, VA_ATTR41, 0);
      }
      return 1;
    case GR_AREADETECTPOINT: DrawWndSelectPoint(object, static_cast<int16_t>(a), 1); return 1;
    case GR_INSTRANSIT_ROTATE:
      if (pres->unitsGrid && pres->unitsGrid->showCoordinates) {
        if (!pres->readoutSaved) CtrlLineClearField(2);  // the angle takes the place of the position
        pres->readoutSaved = 1;
        StatusReadoutShowAngle(pres, static_cast<int32_t>((static_cast<uint32_t>(a) << 16) | (b & 0xFFFF)));
      }
      return 0;
    case GR_INSTRANSIT_ROTATE_END: return RotateEnd(pres, reinterpret_cast<const OogsTrackReport*>(a), object);
    case GR_STEXTEDIT: return TextEditBegins(pres, object);
    case GR_STEXTSTYLECHANGE: PresEdit().rulerUpdate(pres, static_cast<int>(b & 1), static_cast<int>(b & 2)); return 1;
    case GR_TEXTBLOCKNAV: return TextBlockNav(pres, object, a != 0 || b != 0);
    case GR_MOVE:
      pres->keyboardMove = static_cast<int16_t>(b & 1);
      return BeginDrag(pres, message, b, object);
    case GR_STRETCH: return BeginDrag(pres, message, b, object);
    case GR_TEXT_HSCROLL:
    case GR_TEXT_VSCROLL: DrawWndScroll(pres, message, static_cast<int>(b), static_cast<int>(p)); return 1;
    default: return 0;
  }
}

// The engine's client procedure of the presentation's view.
OogsLong DrawWndClientProc(const OogsClientFrame* frame, uint16_t message, OogsLong w1, OogsLong w2, OogsLong value) {
  return DrawWndClientCallback(frame, message, w1, w2, value);
}

LRESULT DRAWWNDPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  PresInst* pres = PresOfWindow(w);
  switch (m) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
      pres = cs ? static_cast<PresInst*>(cs->lpCreateParams) : nullptr;
      if (pres == nullptr) return -1;
      SetWindowLong(w, 4, reinterpret_cast<LONG_PTR>(pres));
      pres->hwndDraw = w;
      return DrawWndInit(pres) ? 0 : -1;
    }
    case WM_SIZE:
      if (pres && LOWORD(lp) > 0 && HIWORD(lp) > 0 && pres->xfDraw) {
        if (pres->viewState.fit) {
          DrawWndApplyView(pres, &pres->viewState);
        } else {
          const RECT device{static_cast<int16_t>(pres->toolboxRight + 1), 0, static_cast<int16_t>(LOWORD(lp)),
                            static_cast<int16_t>(HIWORD(lp))};
          XfSetDeviceRect(pres->xfDraw, &device);
          DrawWndUpdateScrollBars(pres);
        }
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The caret of the text being edited follows the focus.
      if (pres && pres->textEditObject)
        if (TeBlock* block = TextObjBlock(static_cast<OogsObject*>(pres->textEditObject)))
          TeBlockShowCaret(block, m == WM_SETFOCUS ? 1 : 0);
      CursorShowDefault();
      return 0;
    case WM_ERASEBKGND: return 1;  // the engine's paint erases
    case WM_DRAW_DROP_EMPTY_TEXT:
      if (pres) DropEmptyText(pres, reinterpret_cast<OogsObject*>(lp));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (pres && pres->printing) FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
      EndPaint(w, &ps);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
      DrawWndKey(pres, m, wp, lp);
      return 0;
    case WM_COMMAND:
      if (pres) DrawWndToolCommand(pres, static_cast<int16_t>(wp), static_cast<int32_t>(lp));
      return 0;
    case WM_MOUSEMOVE: {
      if (pres == nullptr) break;
      POINT p{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
      StatusReadoutUpdate(pres, p);
      if (pres->isActive) ToolboxSetCursor(pres, pres->currentTool, &p);
      if (pres->currentTool == TOOL_POINTER && pres->moving && pres->buttonDown) {
        POINT at = p;
        DrawWndToPage(pres, &at, 1);
        HighlightBlocksAt(pres, at);
      }
      if (pres->currentTool == TOOL_PAN && pres->buttonDown) DrawWndPanDrag(pres, p);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (pres == nullptr) break;
      if (GetFocus() != w) SetFocus(w);  // keys go to the page being worked on
      pres->buttonDown = 1;
      if (pres->currentTool == TOOL_PAN) {
        pres->panPoint = POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
        SetCapture(w);
      } else if (pres->currentTool == TOOL_RECT || pres->currentTool == TOOL_ELLIPSE ||
                 (pres->currentTool == TOOL_TEXT && pres->textEditObject == nullptr)) {
        // A press that starts a figure (for the text tool: a new frame, not a
        // click into a text) shows the figure's size while the mouse drags.
        ApplyReadoutMode(pres, STATUS_MODE_SIZE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (pres == nullptr) break;
      pres->buttonDown = 0;
      switch (pres->currentTool) {
        case TOOL_POLYGON: case TOOL_LINE: case TOOL_ARROW: case TOOL_CURVE: case TOOL_POLYLINE:
          ApplyReadoutMode(pres, STATUS_MODE_ANCHOR);
          break;
        default: {
          // A size or a move's offset shows only while the mouse drags; the
          // released point is a plain position again, also when the tool is kept
          // for the next figure or another tool is chosen before the next move.
          const StatusReadout* readout = pres->readout;
          if (readout && (readout->mode == STATUS_MODE_SIZE || readout->mode == STATUS_MODE_POS_OFFSET)) {
            StatusReadoutSetMode(pres, STATUS_MODE_POSITION, nullptr);
            StatusReadoutUpdate(pres, POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))});
          }
          break;
        }
      }
      if (pres->currentTool == TOOL_PAN) {
        ReleaseCapture();
      } else if (pres->currentTool == 15) {
        ToolboxSelectTool(pres, TOOL_POINTER, 1);
        OogsSetViewAttr(pres->view, VA_AREARULE, 1);
      }
      return 0;
    default: break;
  }
  return DefWindowProc(w, m, wp, lp);
}

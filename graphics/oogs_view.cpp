// Views and object contexts: creation from the owner's parameters, the device
// settings, attaching to a window by subclassing, and the view attributes.
#include <cstring>

#include "app/mm.h"
#include "graphics/gfxalloc.h"
#include "graphics/oogs_arc.h"
#include "graphics/oogs_internal.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "text/te.h"

namespace {

// Process-wide: the views made so far and the memory DC of the crosshair marker.
struct ViewState {
  uint16_t viewCount = 0;
  HDC crossDC = 0;
  HBITMAP crossBitmap = 0;
};
ViewState g_views;

// The marker: rows 0-5 and 10-15 hold pixels 6-9, rows 6-9 all 16 pixels.
constexpr uint8_t kCrossBits[32] = {0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03,
                                    0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0xC0,
                                    0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0};

// Copied whole into each new view, so setting an attribute changes that view's block and not these
// values.
const OogsOptions kDefaultOptions = {
    .stored7 = 1,
    .areaRule = 1,
    .grid = {.snap = 0, .visible = 0, .stored13 = 1, .layer = 2, .stepX = 1, .stepY = 1, .intervalX = 1,
             .intervalY = 1, .color = 0},
    .paintFlags = 0x01FF,
    .line = {.color = 0, .width = LINE_WIDTH_THIN, .style = PBC_PEN_SOLID, .extra = 0},
    .fill = {.foreground = 0, .background = 1, .style = PBC_BRUSH_SOLID},
    .stored32 = PBCExplicit(RGB(0, 0, 0)),
    .background = PBCExplicit(RGB(255, 255, 255)),
    .background2 = PBCExplicit(RGB(255, 255, 255)),
    .pattern = 0,
    .poly37 = 0,
    .poly38 = 400,
    .oneGhostPerObject = 0,
    .lineUnit = 1,
    .highlightWidth = 255,
    .crosshairLines = 0,
};

// A null string is stored as an empty one, so a null result means that the allocation failed, and
// OogsCreateView can test for just that.
char* CopyString(MMHeapHandle heap, const char* s) {
  if (!s) s = "";
  const size_t n = std::strlen(s) + 1;
  char* out = static_cast<char*>(GfxAlloc(heap, n));
  if (out) std::memcpy(out, s, n);
  return out;
}

// Runs on a half-built view: the record was zeroed first, so what failed or was not reached is
// null. The view itself goes last because the other pointers are read from it.
void FreeView(OogsView* v) {
  MMHeapHandle heap = v->viewHeap;
  if (v->procInstance) FreeProcInstance(ProcToFar(v->procInstance));
  GfxFree(heap, v->emphasis);
  GfxFree(heap, v->faceName);
  GfxFree(heap, v->missingImage);
  GfxFree(heap, v->options);
  GfxFree(heap, v->modeTable);
  GfxFree(heap, v);
}

// Repeated calls leave the first DC in place. The bitmap must live as long as it is selected into
// the DC, so it is not deleted here.
void MakeCrossDC(HDC like) {
  if (g_views.crossDC) return;
  g_views.crossDC = CreateCompatibleDC(like);
  if (!g_views.crossDC) return;
  SetMapMode(g_views.crossDC, GetMapMode(like));
  g_views.crossBitmap = CreateBitmap(16, 16, 1, 1, kCrossBits);
  if (g_views.crossBitmap) SelectObject(g_views.crossDC, g_views.crossBitmap);
}

// The brush is derived from the pattern bitmap, so the old one is deleted first; without a pattern
// the field ends at 0.
void ReplacePatternBrush(OogsView* v, HBITMAP pattern) {
  if (v->patternBrush) DeleteObject(v->patternBrush);
  v->patternBrush = pattern ? CreatePatternBrush(pattern) : 0;
}

// Setting a bit of the paint-flags word.
void SetBit(uint16_t& word, uint16_t bit, OogsLong on) {
  word = static_cast<uint16_t>(on ? word | bit : word & ~bit);
}
void SetBit8(uint8_t& byte, uint8_t bit, OogsLong on) {
  byte = static_cast<uint8_t>(on ? byte | bit : byte & ~bit);
}

// Paint-flag bits of attribute codes 19-27.
uint16_t PaintBit(int code) {
  // Other codes give 0, a mask with which SetBit changes nothing.
  switch (code) {
    case VA_PF_STORED: return PF_STORED;
    case VA_PF_OBJECTS: return PF_OBJECTS;
    case VA_PF_GRID: return PF_GRID;
    case VA_PF_MARKS: return PF_MARKS;
    case VA_PF_ERASE: return PF_ERASE;
    case VA_PF_ASKABORT: return PF_ASKABORT;
    case VA_PF_POLY: return PF_POLY;
    case VA_PF_GRADIENTS: return PF_GRADIENTS;
    case VA_PF_NOBACKCLIP: return PF_NOBACKCLIP;
    default: return 0;
  }
}

}  // namespace

uint16_t OogsViewCount() { return g_views.viewCount; }
HDC OogsCrossDC() { return g_views.crossDC; }

// The record is zeroed, filled from the parameters, given its heap blocks and then measured
// against the devices. If one block fails, the rest are freed and null is returned before the view
// is counted.
OogsView* OogsCreateView(HINSTANCE instance, const OogsViewParams* params) {
  if (!params) return nullptr;
  auto* v = static_cast<OogsView*>(GfxAlloc(params->viewHeap, sizeof(OogsView)));
  if (!v) return nullptr;
  *v = OogsView{};
  v->viewHeap = params->viewHeap;
  v->procInstance = FarToProc<WNDPROC>(MakeProcInstance(ProcToFar(OOGSMESSAGEPROC), instance));
  v->clientData = params->clientData;
  v->gfx.pbc = params->pbc;
  v->marker = params->marker;
  v->textEngine = params->textEngine;
  v->fontContext = params->fontContext;
  // The view can be made without a text engine, but OogsCreateContext then fails, since each
  // context needs a story.
  if (v->textEngine) TeEngineSetFrameHook(v->textEngine, OogsTextFrameHook);
  // The tools of the text class and of the shape classes that draw point by point.
  TextObjRegisterToolHandlers();
  PolyToolsInstall();
  ArcToolsInstall();
  v->tempHeap = params->tempHeap;
  v->callback = params->callback;
  v->emphasis = CopyString(v->viewHeap, params->emphasis);
  v->faceName = CopyString(v->viewHeap, params->faceName);
  v->missingImage = CopyString(v->viewHeap, params->missingImage);
  v->invertPen = LineAttr{.color = 0xFFFE, .width = LINE_WIDTH_THIN, .style = 1, .extra = 0};
  v->options = static_cast<OogsOptions*>(GfxAlloc(v->viewHeap, sizeof(OogsOptions)));
  v->modeTable = static_cast<OogsModeEntry*>(GfxAlloc(v->viewHeap, sizeof(OogsModeEntry) * OOGS_MODE_COUNT));
  if (!v->procInstance || !v->emphasis || !v->faceName || !v->missingImage || !v->options || !v->modeTable) {
    FreeView(v);
    return nullptr;
  }
  *v->options = kDefaultOptions;
  v->gfx.technology = GFX_TECHNOLOGY_UNKNOWN;
  v->gfx.flags3 = VF3_ATTR43;
  OogsSetDevice(v, params->hDC, 0);

  // Pick and drag distances are taken from the screen's resolution and not from the owner's DC,
  // which may belong to another device. Without a screen DC, 96 is assumed.
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  const int lpx = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  const int lpy = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) DeleteDC(screen);
  // The shift divides by 32: at 96 pixels per inch, 288 / 32 gives a pick distance of 9 pixels,
  // and the thresholds below come to 96 / 16 = 6.
  v->pickX = static_cast<int16_t>((3 * lpx) >> 5);
  v->pickY = static_cast<int16_t>((3 * lpy) >> 5);
  v->thresholdX = static_cast<int16_t>(lpx / 16);
  v->thresholdY = static_cast<int16_t>(lpy / 16);
  v->markX = v->pickX;
  v->markY = v->pickY;

  // The marker DC is shared by the whole process, so just the first view tries to make it, and
  // needs a DC from the owner to do so.
  if (++g_views.viewCount == 1 && params->hDC) MakeCrossDC(params->hDC);
  std::memcpy(v->modeTable, OogsStaticModeTable(), sizeof(OogsModeEntry) * OOGS_MODE_COUNT);
  v->mode = OOGS_MODE_PICK;
  v->previousMode = 0;
  v->state = OOGS_STATE_START;
  v->transition = v->modeTable[OOGS_MODE_PICK].transitions;
  v->handleDirection = 1;
  v->operationKind = 1;  // what the pick tool sets, for drags the owner starts before any press
  // Proportional stretching divides by these, so they must not be zero even before a stretch has
  // started.
  v->aspectW = v->aspectH = 1;
  return v;
}

OogsContext* OogsCreateContext(OogsView* view, MMHeapHandle heap) {
  if (!view) return nullptr;
  auto* c = static_cast<OogsContext*>(GfxAlloc(view->viewHeap, sizeof(OogsContext)));
  if (!c) return nullptr;
  *c = OogsContext{};
  c->view = view;
  c->heap = heap;
  // The story's client record begins with the heap its blocks come from.
  c->story = view->textEngine ? TeStoryCreate(view->textEngine, &c->heap) : nullptr;
  // The story was given the address of a field in this record, so the record must outlive it;
  // OogsDestroyContext keeps that order.
  if (!c->story) {
    GfxFree(view->viewHeap, c);
    return nullptr;
  }
  OogsInitHeader(c, &c->selectionRoot, nullptr, OOGS_ROOT);
  // The ghost root belongs to the newest context, unless ghosts are being tracked.
  if (!view->ghosts) OogsInitHeader(c, &view->ghostRoot, nullptr, OOGS_ROOT);
  c->savedProc = nullptr;
  return c;
}

// The loop ends only because OogsDestroyObject takes the head out of the list; a destroy that left
// it linked would never finish. The selection pointers are cleared afterwards so that neither
// still leads to a freed object.
void OogsClearContext(OogsContext* context) {
  if (!context) return;
  while (context->head) OogsDestroyObject(context->head);
  context->head = nullptr;
  context->tail = nullptr;
  context->selection = nullptr;
  context->selectionRoot.classData = nullptr;
}

void OogsDestroyContext(OogsContext* context) {
  if (!context) return;
  OogsView* view = context->view;
  // Several contexts can share one view, so the window is released only if its slot names this
  // context.
  if (view->hwnd && GetWindowLong(view->hwnd, 0) == OogsPtr(context)) OogsDetachWindow(context);
  OogsClearContext(context);
  if (context->story) TeStoryDestroy(context->story, 1);
  // The view outlives the context, and its ghost root must not point at freed memory.
  if (view->ghostRoot.context == context) view->ghostRoot.context = nullptr;
  GfxFree(view->viewHeap, context);
}

// The window's class must reserve extra bytes for a pointer at index 0, where the context is
// stored.
void OogsAttachWindow(OogsContext* context, HWND hwnd) {
  if (!context || !hwnd) return;
  OogsView* view = context->view;
  // Another context of this view is detached first, so the old window gets back its own procedure.
  // If the slot does not lead to one of this view's contexts, the handle is just dropped.
  if (view->hwnd) {
    auto* attached = OogsAs<OogsContext>(GetWindowLong(view->hwnd, 0));
    if (attached && attached->view == view)
      OogsDetachWindow(attached);
    else
      view->hwnd = 0;
  }
  view->hwnd = hwnd;
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  view->mouseDevice = p;
  OogsToLogical(view, &p, 1);
  view->mouse = p;
  context->savedProc = reinterpret_cast<WNDPROC>(SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(view->procInstance)));
  SetWindowLong(hwnd, 0, OogsPtr(context));
  RECT rc;
  GetClientRect(hwnd, &rc);
  view->clientWidth = static_cast<int16_t>(rc.right - rc.left);
  view->clientHeight = static_cast<int16_t>(rc.bottom - rc.top);
}

void OogsDetachWindow(OogsContext* context) {
  if (!context) return;
  OogsView* view = context->view;
  if (!view->hwnd) return;
  // The saved procedure is cleared once restored, and the handle too, so a second call does
  // nothing.
  if (context->savedProc) SetWindowLong(view->hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(context->savedProc));
  context->savedProc = nullptr;
  view->hwnd = 0;
}

HDC OogsGetDevice(OogsView* view, int* outputMode) {
  if (outputMode) *outputMode = OogsOutputMode(view) ? 1 : 0;
  return view->gfx.hDC;
}

// In output mode the technology of the last normal device stays in force. A null DC changes just
// the handle and the output flag.
void OogsSetDevice(OogsView* view, HDC hDC, int outputMode) {
  view->gfx.hDC = hDC;
  SetBit8(view->gfx.flags3, GFX_VIEW_OUTPUT, outputMode);
  if (!hDC) return;
  if (!outputMode) view->gfx.technology = static_cast<uint8_t>(GetDeviceCaps(hDC, TECHNOLOGY));
  // A metafile is not measured; the resolution flags keep their earlier values.
  if (view->gfx.technology == DT_METAFILE) return;
  int32_t dpmX, dpmY;
  OogsDeviceCaps(hDC, LOGPIXELSX, &dpmX);
  OogsDeviceCaps(hDC, LOGPIXELSY, &dpmY);
  // Turns dots per metre into dots per inch: 3780 gives about 96, below the limit of 150, and
  // 11811 gives about 300, above it. One axis over the limit is enough.
  const double dpiX = dpmX * 0.0254000508, dpiY = dpmY * 0.0254000508;
  SetBit8(view->gfx.flags3, GFX_VIEW_HIGHRES, dpiX > 150 || dpiY > 150);
  view->gfx.flags3 |= GFX_VIEW_SCREENLIKE;
}

// Simple codes write an OogsLong, but the grid, line and fill codes write a whole structure, so
// out must point to room of the right kind. An unknown code writes nothing and returns 0.
int OogsGetViewAttr(OogsView* view, int code, void* out) {
  if (!view || !out) return 0;
  const OogsOptions& o = *view->options;
  OogsLong v = 0;
  switch (code) {
    case VA_FONTCONTEXT: v = OogsPtr(view->fontContext); break;
    case VA_CALLBACK: v = reinterpret_cast<OogsLong>(view->callback); break;
    case VA_CLIENTDATA: v = view->clientData; break;
    case VA_LINEUNIT: v = o.lineUnit; break;
    case VA_HIGHLIGHTWIDTH: v = o.highlightWidth; break;
    case VA_STORED7: v = o.stored7; break;
    case VA_AREARULE: v = o.areaRule; break;
    case VA_GRID: *static_cast<OogsGridSettings*>(out) = o.grid; return 1;
    case VA_GRIDSNAP: v = o.grid.snap; break;
    case VA_GRIDVISIBLE: v = o.grid.visible; break;
    case VA_GRIDLAYER: v = o.grid.layer; break;
    case VA_STORED13: v = o.grid.stored13; break;
    case VA_GRIDSTEPX: v = o.grid.stepX; break;
    case VA_GRIDSTEPY: v = o.grid.stepY; break;
    case VA_DOTINTERVALX: v = o.grid.intervalX; break;
    case VA_DOTINTERVALY: v = o.grid.intervalY; break;
    case VA_GRIDCOLOR: v = static_cast<int32_t>(o.grid.color); break;
    case VA_PF_STORED: case VA_PF_OBJECTS: case VA_PF_GRID: case VA_PF_MARKS: case VA_PF_ERASE:
    case VA_PF_ASKABORT: case VA_PF_POLY: case VA_PF_GRADIENTS: case VA_PF_NOBACKCLIP:
      v = (o.paintFlags & PaintBit(code)) ? 1 : 0;
      break;
    case VA_PAINTFLAGS: v = o.paintFlags; break;
    case VA_CROSSHAIR: v = o.crosshairLines & 1; break;
    case VA_LINE: *static_cast<LineAttr*>(out) = o.line; return 1;
    case VA_FILL: *static_cast<FillAttr*>(out) = o.fill; return 1;
    case VA_STORED32: v = static_cast<int32_t>(o.stored32); break;
    case VA_BACKGROUND: v = static_cast<int32_t>(o.background); break;
    case VA_BACKGROUND2: v = static_cast<int32_t>(o.background2); break;
    case VA_PATTERN: v = static_cast<OogsLong>(o.pattern); break;
    case VA_POLY37: v = static_cast<int32_t>(o.poly37); break;
    case VA_POLY38: v = o.poly38; break;
    case VA_ONEGHOST: v = o.oneGhostPerObject; break;
    case VA_POINTEDIT: v = (view->flags2 & VF2_POINTEDIT) ? 1 : 0; break;
    case VA_ATTR41: v = (view->flags2 & VF2_ATTR41) ? 1 : 0; break;
    case VA_SHIFT: v = (view->flags1 & VF1_SHIFT) ? 1 : 0; break;
    case VA_ATTR43: v = (view->gfx.flags3 & VF3_ATTR43) ? 1 : 0; break;
    case VA_COLORMAP: v = OogsPtr(view->colorMap); break;
    default: return 0;
  }
  *static_cast<OogsLong*>(out) = v;
  return 1;
}

int OogsSetViewAttr(OogsView* view, int code, OogsLong value) {
  if (!view) return 0;
  OogsOptions& o = *view->options;
  // Switches are judged by these narrowed values: 0x10000 becomes 0 as u16 and turns a flag off.
  const auto u16 = static_cast<uint16_t>(value);
  const auto u8 = static_cast<uint8_t>(value);
  const auto i32 = static_cast<int32_t>(value);
  switch (code) {
    case VA_FONTCONTEXT: view->fontContext = OogsAs<FMContext>(value); break;
    case VA_CALLBACK: view->callback = reinterpret_cast<OogsClientProc>(value); break;
    case VA_CLIENTDATA: view->clientData = value; break;
    case VA_LINEUNIT: o.lineUnit = i32; break;
    case VA_HIGHLIGHTWIDTH: o.highlightWidth = i32; break;
    case VA_STORED7: o.stored7 = u16; break;
    case VA_AREARULE: o.areaRule = u8; break;
    // Structure codes take an address in value, refuse null and copy what it points to.
    case VA_GRID:
      if (!value) return 0;
      o.grid = *OogsAs<const OogsGridSettings>(value);
      break;
    case VA_GRIDSNAP: o.grid.snap = u16; break;
    case VA_GRIDVISIBLE: o.grid.visible = u16; break;
    case VA_GRIDLAYER: o.grid.layer = u8; break;
    case VA_STORED13: o.grid.stored13 = u8; break;
    case VA_GRIDSTEPX: o.grid.stepX = i32; break;
    case VA_GRIDSTEPY: o.grid.stepY = i32; break;
    case VA_DOTINTERVALX: o.grid.intervalX = i32; break;
    case VA_DOTINTERVALY: o.grid.intervalY = i32; break;
    case VA_GRIDCOLOR: o.grid.color = static_cast<PBCColor>(i32); break;
    case VA_PF_STORED: case VA_PF_OBJECTS: case VA_PF_GRID: case VA_PF_MARKS: case VA_PF_ERASE:
    case VA_PF_ASKABORT: case VA_PF_POLY: case VA_PF_GRADIENTS: case VA_PF_NOBACKCLIP:
      SetBit(o.paintFlags, PaintBit(code), u16);
      break;
    case VA_PAINTFLAGS: o.paintFlags = u16; break;
    case VA_CROSSHAIR: {
      const uint8_t on = u16 & 1;
      // Drawing inverts, so switching on twice would erase lines that should stay.
      if (on == (o.crosshairLines & 1)) break;
      if (view->hwnd) {
        // The lines are drawn inverting: draw them after switching on, erase before off.
        OogsContext* c = OogsAs<OogsContext>(GetWindowLong(view->hwnd, 0));
        // Taken just when switching on; switching off reuses the stored position, since the erase
        // must hit the place where the lines are.
        if (on) view->crossPos = view->mouse;
        if (c && c->view == view) OogsCrosshairLines(c, view->crossPos);
      }
      o.crosshairLines = on;
      break;
    }
    case VA_LINE:
      if (!value) return 0;
      o.line = *OogsAs<const LineAttr>(value);
      break;
    case VA_FILL:
      if (!value) return 0;
      o.fill = *OogsAs<const FillAttr>(value);
      break;
    case VA_STORED32: o.stored32 = static_cast<PBCColor>(i32); break;
    case VA_BACKGROUND: o.background = static_cast<PBCColor>(i32); break;
    case VA_BACKGROUND2: o.background2 = static_cast<PBCColor>(i32); break;
    case VA_PATTERN:
      o.pattern = static_cast<HBITMAP>(u16);
      ReplacePatternBrush(view, o.pattern);
      break;
    case VA_POLY37: o.poly37 = static_cast<uint32_t>(i32); break;
    case VA_POLY38: o.poly38 = u16; break;
    case VA_ONEGHOST: o.oneGhostPerObject = u16; break;
    case VA_POINTEDIT: SetBit8(view->flags2, VF2_POINTEDIT, u16); break;
    case VA_ATTR41: SetBit8(view->flags2, VF2_ATTR41, u16); break;
    case VA_SHIFT: SetBit8(view->flags1, VF1_SHIFT, u16); break;
    case VA_ATTR43: SetBit8(view->gfx.flags3, VF3_ATTR43, u16); break;
    // The pointer is kept, not the table, so the caller's table must stay alive while the view
    // uses it.
    case VA_COLORMAP: view->colorMap = OogsAs<const uint16_t>(value); break;
    default: return 0;
  }
  return 1;
}

void OogsGetViewFill(OogsView* view, OogsOptions* out) {
  if (view && out) *out = *view->options;
}

void OogsSetViewFill(OogsView* view, const OogsOptions* options) {
  if (!view || !options) return;
  // Read before the copy overwrites it, to tell whether the brush still fits.
  const HBITMAP old = view->options->pattern;
  *view->options = *options;
  if (options->pattern != old && view->patternBrush) {
    DeleteObject(view->patternBrush);
    view->patternBrush = 0;
  }
  // Builds the brush after a change of pattern, and also when one is missing for an unchanged
  // pattern. Setting VA_PATTERN, by contrast, rebuilds it each time.
  if (options->pattern && !view->patternBrush) view->patternBrush = CreatePatternBrush(options->pattern);
}


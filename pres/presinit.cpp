// The presentation record's lifetime: the window is asked of the MDI client, its
// WM_CREATE builds the record step by step (each failure tears down what was
// built), and its WM_DESTROY frees everything in order, the heaps last.
#include <cstdio>
#include <cstring>
#include <new>

#include "app/cmd.h"
#include "app/ctlline.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/modeind.h"
#include "app/prefs.h"
#include "app/statline.h"
#include "app/subsys.h"
#include "app/tavapp.h"
#include "app/tavicon.h"
#include "app/unitfld.h"
#include "chart/model/chpres.h"
#include "files/filecmd.h"
#include "graphics/marker.h"
#include "graphics/oogs.h"
#include "graphics/pbc.h"
#include "graphics/xform.h"
#include "links/tlm_pres.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "pres/drawwnd.h"
#include "pres/pagebmp.h"
#include "pres/presedit.h"
#include "pres/presint.h"
#include "pres/outdev.h"
#include "pres/show.h"
#include "pres/presfile.h"
#include "pres/pclip.h"
#include "pres/sorter.h"
#include "pres/toolbox.h"
#include "text/fm.h"
#include "text/te.h"

namespace {

// PresLoadInitial runs this command through CmdExecute without passing a file, so what gets loaded
// is whatever pres->file points to at that moment.
constexpr uint16_t kCmdLoad = 1293;
// Slots in the record's heap array, read through Heap(). They are plain indexes, so a changed
// number hands a part a different heap without any error.
constexpr int kHeapObjects = 1, kHeapText = 4, kHeapPbc = 5, kHeapMarker = 6, kHeapOogs = 7, kHeapXor = 8;
// Output page until the output device sets it: 10 by 7.5 inches.
constexpr int16_t kPageWidth = 2540, kPageHeight = 1905;

// The colour table of new drawing contexts: the 18 colours of the default palette
// "Bright.PAL", then the library colours; the colour palette replaces it once it
// exists.
struct DefaultColours {
  // The 290 entries are filled in three runs: 18 fixed colours, 6 * 6 * 6 = 216 cube colours, and
  // the remaining 56 as greys. A change of PRES_COLOUR_COUNT lengthens or shortens the grey run;
  // below 234 the cube loop would write past the end.
  COLORREF c[PRES_COLOUR_COUNT];
  DefaultColours() {
    static constexpr COLORREF kFirst[18] = {
        RGB(96, 49, 129),  // mauve
        RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 0, 0), RGB(129, 0, 0), RGB(255, 129, 0),
        RGB(0, 193, 150),   // teal
        RGB(0, 159, 130), RGB(0, 255, 178), RGB(0, 0, 255), RGB(0, 0, 128), RGB(63, 192, 255),
        RGB(255, 255, 255),  // white: page backgrounds and the second area colour
        RGB(64, 64, 64), RGB(239, 239, 239),
        RGB(0, 0, 0),  // black: text
        RGB(0, 0, 255), RGB(143, 143, 143)};
    int i = 0;
    for (; i < 18; ++i) c[i] = kFirst[i];
    // Steps of 51 take each channel from 0 to 255 in six levels. Red varies slowest: r=1, g=0, b=2
    // lands at 18 + 36 + 0 + 2 = 56 and is RGB(51, 0, 102).
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) c[i++] = RGB(r * 51, g * 51, b * 51);
    // Greys rise by 9 and wrap: k=28 gives 252, k=29 gives 261 % 256 = 5.
    for (int k = 0; i < PRES_COLOUR_COUNT; ++i, ++k) c[i] = RGB((k * 9) % 256, (k * 9) % 256, (k * 9) % 256);
  }
};
// Records keep a bare pointer to this table in palColors, so it has to outlive them all; the
// function-local static does, and it is built on first use.
const DefaultColours& Colours() {
  static const DefaultColours c;
  return c;
}

// State shared by all presentations of the program. The bitmap is loaded by the first
// PresInstCreate that finds it missing, and closing a presentation leaves it loaded for the next
// one.
struct PresInitModule {
  int openCount = 0;
  HBITMAP masterBitmap = 0;
  int startupDone = 0;  // start-up has opened its first presentation
};
PresInitModule& S() {
  static PresInitModule s;
  return s;
}

// Valid once PresInstCreate has copied the heap set into the record; the slot is not
// range-checked.
MMHeapHandle Heap(PresInst* pres, int slot) { return pres->heaps.heaps[slot]; }

// The page space until the page view sets it up: 10000 units on the longer side.
void SetPageSpace(PresInst* pres) {
  // Page sizes are in tenths of a millimetre, 254 to the inch. The height comes out as 10000 *
  // 1905 / 2540 = 7500 units, and the rectangle has its top at 7500 and its bottom at 0, so y
  // grows upwards on the page.
  pres->pageWidth = kPageWidth;
  pres->pageHeight = kPageHeight;
  const int16_t h = static_cast<int16_t>(10000L * kPageHeight / kPageWidth);
  pres->pageRect = RECT{0, h, 10000, 0};
  pres->pageFrame = pres->pageRect;
  // Page units per inch: 10000 * 254.0 / 2540 = 1000. PresInitObjectView derives the line unit
  // from it, so it must be set before that step.
  pres->pageScale = (pres->pageFrame.right - pres->pageFrame.left) * 254.0 / pres->pageWidth;
  pres->zoomMin = ZOOM_MIN;
  pres->zoomMax = ZOOM_MAX;
}

// Needs hdcDraw, which the page view sets while PresCreateChildren makes it. The default table
// goes in first because PBCCreate reads it; the palette is created afterwards. On failure a
// finished pbc stays in the record for PresInstDestroy to free.
int CreatePaletteAndPbc(PresInst* pres) {
  pres->palColors = Colours().c;
  HDC dc = pres->hdcDraw;
  pres->pbc = PBCCreate(Heap(pres, kHeapPbc), dc, pres->palColors, PRES_COLOUR_COUNT);
  return pres->pbc != nullptr && PresPalette().create(pres);
}

}  // namespace

// Gives an empty string when no template directory is set, which PresLoadInitial takes as "start
// blank". A path longer than the buffer is cut, still terminated.
void PresDefaultPresentationPath(char* out, int size) {
  char path[IO_PATH_SIZE] = "";
  if (PrefView().templateDir[0] != 0) DrwDefaultPresPath(path);
  std::snprintf(out, static_cast<size_t>(size), "%s", path);
}

int PresOpenCount() { return S().openCount; }
void PresCountCreate() { ++S().openCount; }
// The count stops at zero, so a surplus call cannot make it negative and upset the tests for the
// last or first presentation.
int PresCountDestroy() {
  if (S().openCount > 0) --S().openCount;
  return S().openCount;
}
HBITMAP PresMasterBitmap() { return S().masterBitmap; }
void PresInitResetForTest() {
  // The bitmap has to be deleted before the state is overwritten, since the handle is kept nowhere
  // else.
  if (S().masterBitmap) DeleteObject(S().masterBitmap);
  S() = PresInitModule{};
}

// For steps that return nothing, such as ReplicateCreate. The flag does not stop the build at
// once: PresInstCreate tests it at its end, and PresCreateWindow tests it again on the finished
// window.
void PresSetInitFailed(PresInst* pres) {
  if (pres) pres->initFailed = 1;
}

void PresResetFileFields(PresInst* pres) {
  if (pres == nullptr) return;
  pres->importFileName[0] = 0;
  pres->importGraphFileName[0] = 0;
  pres->exportKind = 0;
}

// Returns the new window, or 0 after any failure. A document with a path is captioned by its title
// if one is given, otherwise by the path; without a path the title is used, and without either the
// "untitled" string from the resources.
HWND PresCreateWindow(const char* path, const char* title, PresDocFile* file, int kind, int startup) {
  BusyBegin();
  char caption[161];
  if (path == nullptr || path[0] == 0) {
    if (title == nullptr || title[0] == 0) {
      LoadResStringCopy(APP_STRING_LIST, APP_STR_UNTITLED, sizeof caption, caption);
      // Covers a string resource that could not be loaded, so the caption is not left blank.
      if (caption[0] == 0) std::snprintf(caption, sizeof caption, "Untitled");
    } else {
      std::snprintf(caption, sizeof caption, "%s", title);
    }
  } else {
    std::snprintf(caption, sizeof caption, "%s", title ? title : path);
  }
  // Lives on this stack frame. That is enough because WM_MDICREATE is sent, not posted: WM_CREATE
  // has read the parameters through mcs.lParam before SendMessage returns.
  PresCreateParams params{file, static_cast<uint16_t>(kind)};
  HWND active = Frame().activePres;
  // Windows open maximised until a first presentation has succeeded. After that a new one follows
  // the active presentation: maximised if that is zoomed or if there is none, otherwise at normal
  // size.
  DWORD style = (S().startupDone ? 0 : WS_MAXIMIZE) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (active == 0 || IsZoomed(active)) style |= WS_MAXIMIZE;
  MDICREATESTRUCT mcs{};
  mcs.szClass = "VXWMdiPres";
  mcs.szTitle = caption;
  mcs.hOwner = App().instance;
  mcs.x = mcs.y = mcs.cx = mcs.cy = static_cast<int16_t>(CW_USEDEFAULT);
  mcs.style = static_cast<LONG>(style | App().mdiChildStyle);
  mcs.lParam = reinterpret_cast<LPARAM>(&params);
  // Start-up is excepted and uses the client it already has. The old client is destroyed before
  // its successor is made, and the handle is read again below, because the earlier value no longer
  // names a window.
  if (S().openCount == 0 && !startup) {
    // After the last presentation closed the frame gets its full menu and a new client.
    if (App().mdiClient == 0) {
      DbgReport("presinit: no MDI client");
      BusyEnd();
      return 0;
    }
    MainWndSetMenu(App().frame, MENU_KIND_FULL);
    DestroyWindow(App().mdiClient);
    App().mdiClient = MainWndCreateClient(App().frame, App().instance);
    MainWndLayout();
    ShowWindow(App().mdiClient, SW_SHOW);
  }
  HWND client = App().mdiClient;
  if (client == 0) {
    BusyEnd();
    return 0;
  }
  // Redrawing of the frame is held back while the child is built, and must be switched on again on
  // success and failure alike; the invalidation further down then paints the result.
  SendMessage(App().frame, WM_SETREDRAW, 0, 0);
  HWND w = static_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  SendMessage(App().frame, WM_SETREDRAW, 1, 0);
  if (w != 0) {
    // A failed PresInstCreate does not make WM_CREATE fail: the window comes back with a null
    // record in its window long. It is destroyed here, and its WM_DESTROY takes back the count
    // that WM_CREATE added.
    auto* pres = reinterpret_cast<PresInst*>(GetWindowLong(w, 4));
    if (pres == nullptr || pres->initFailed) {
      SendMessage(client, WM_MDIDESTROY, w, 0);
      w = 0;
    }
  }
  if (w != 0) {
    // Set after success alone, so that a failed first attempt leaves the next window to open
    // maximised as well.
    S().startupDone = 1;
    if (!startup) ShowWindow(App().frame, SW_SHOWNA);
    InvalidateRect(App().frame, nullptr, TRUE);
  }
  BusyEnd();
  return w;
}

// The block comes zeroed from the presentation's own heap. gridX stays 0 on purpose:
// PresInstCreate reads that as "no grid loaded" and then calls UnitsGridDefaults.
int UnitsGridCreate(PresInst* pres) {
  if (pres == nullptr) return 0;
  auto* u = static_cast<UnitsGrid*>(PresHeapAllocZero(pres, 0, sizeof(UnitsGrid)));
  if (u == nullptr) return 0;
  u->showRuler = 1;
  u->pageBorders = 3;
  u->showCoordinates = 1;
  pres->unitsGrid = u;
  return 1;
}

void UnitsGridDefaults(PresInst* pres) {
  if (pres == nullptr || pres->unitsGrid == nullptr) return;
  // The grid is held in 16.16 fixed point, hence the shift: if 5.0 converts to 100 internal units,
  // 100 << 16 = 6553600 is stored for both directions.
  const int32_t whole = UnitToInternal(pres, 5.0);
  pres->unitsGrid->gridX = pres->unitsGrid->gridY = static_cast<uint32_t>(whole) << 16;
}

// Has no result to return, so a failed allocation is passed on through initFailed.
void ReplicateCreate(PresInst* pres) {
  if (pres == nullptr) return;
  pres->replicate = static_cast<ReplicateState*>(PresHeapAllocZero(pres, 0, sizeof(ReplicateState)));
  if (pres->replicate == nullptr) {
    PresSetInitFailed(pres);
    return;
  }
  PresResetReplicate(pres, nullptr);
}

// With a null object this resets the page, count and angle and leaves the steps and box as they
// were. With an object it also measures the box and works out the offset to the next copy.
void PresResetReplicate(PresInst* pres, OogsObject* object) {
  if (pres == nullptr || pres->replicate == nullptr) return;
  ReplicateState* r = pres->replicate;
  r->page = nullptr;
  r->count = 5;
  r->angle = 0.0;
  if (object == nullptr) return;
  r->stepX = r->stepY = 0;
  if (pres->unitsGrid && pres->unitsGrid->replicateOffset == 1 && pres->xfDraw) {
    // An offset of 64 device pixels is turned into page units at the present zoom, so copies look
    // equally far apart at any magnification. The y step is the negative of the x step: with y
    // growing upwards, copies go down and to the right.
    SIZE s{64, 0};
    XfDPtoLPExtent(pres->xfDraw, &s);
    r->stepX = static_cast<int16_t>(s.cx);
    r->stepY = static_cast<int16_t>(-s.cx);
  }
  OogsGetBox(object, &r->box);
  r->lastRight = static_cast<int16_t>(r->box.right);
  r->lastBottom = static_cast<int16_t>(r->box.bottom);
  // Half the extent is added to the lower edge value, with integer division: left 100 and right
  // 301 give 100 + 201 / 2 = 200. The top is the larger y, so the vertical centre starts from the
  // bottom.
  r->centreX = static_cast<int16_t>(r->box.left + (r->box.right - r->box.left) / 2);
  r->centreY = static_cast<int16_t>(r->box.bottom + (r->box.top - r->box.bottom) / 2);
}

void ReplicateFree(PresInst* pres) {
  if (pres == nullptr || pres->replicate == nullptr) return;
  PresHeapFree(pres->replicate);
  pres->replicate = nullptr;
}

// Creates the child windows with no size; PresLayoutChildren places them on WM_SIZE. The three
// view windows get the record as creation parameter, so it must already hold its heaps and page
// space.
int PresCreateChildren(PresInst* pres, HWND window) {
  if (pres == nullptr) return 0;
  HINSTANCE inst = App().instance;
  HINSTANCE res = App().resources;
  struct Box {
    int id;
    uint16_t flags;
    uint16_t bitmap;
  };
  static constexpr Box kBoxes[] = {
      {PRES_ID_PAGEVIEW_BUTTON, 0x8100, PRES_BMP_PAGEVIEW}, {PRES_ID_SORTER_BUTTON, 0x8100, PRES_BMP_SORTER},
      {PRES_ID_OUTLINER_BUTTON, 0x8100, PRES_BMP_OUTLINER}, {PRES_ID_PREV_BUTTON, 0x0400, PRES_BMP_PREV},
      {PRES_ID_NEXT_BUTTON, 0x0400, PRES_BMP_NEXT},         {PRES_ID_PAGE_STATUS, 0x2430, 0},
      {PRES_ID_LAYOUT_STATUS, 0x2430, 0},
  };
  HWND* slot = pres->children;
  // Child ids are consecutive from PRES_CHILD_FIRST, and the id gives the slot. PresChild looks
  // windows up by the same sum.
  auto put = [&](int id, HWND h) { slot[id - PRES_CHILD_FIRST] = h; };
  for (const Box& b : kBoxes) put(b.id, IconBoxCreate(window, inst, res, 0, b.flags, b.bitmap, b.id, -1, -1, 0, 0));
  put(PRES_ID_VSCROLL, CreateWindow("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, -1, -1, 0, 0, window,
                                    static_cast<HMENU>(PRES_ID_VSCROLL), inst, nullptr));
  put(PRES_ID_HSCROLL, CreateWindow("ScrollBar", "", WS_CHILD | WS_VISIBLE, -1, -1, 0, 0, window,
                                    static_cast<HMENU>(PRES_ID_HSCROLL), inst, nullptr));
  put(PRES_ID_PAGEVIEW, CreateWindow("VXWDraw", "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, -1, -1, 0, 0,
                                     window, static_cast<HMENU>(PRES_ID_PAGEVIEW), inst, pres));
  put(PRES_ID_SORTER, CreateWindow("VXWSorter", "", WS_CHILD | WS_CLIPSIBLINGS, -1, -1, 0, 0, window,
                                   static_cast<HMENU>(PRES_ID_SORTER), inst, pres));
  put(PRES_ID_OUTLINER, CreateWindow("VXWOutliner", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, -1, -1, 0, 0,
                                     window, static_cast<HMENU>(PRES_ID_OUTLINER), inst, pres));
  // One test after all the creations catches any that failed. Windows already made need no
  // clean-up here, since they are children of the presentation window and go with it.
  for (HWND h : pres->children)
    if (h == 0) {
      ErrPush(ERR_ERROR, ERR_NOMEMORY);
      return 0;
    }
  pres->hwndOutliner = slot[PRES_ID_OUTLINER - PRES_CHILD_FIRST];
  char text[64];
  // The layout field starts with the same string, number 26, that MeasureFields measures for its
  // width.
  LoadResStringCopy(APP_STRING_LIST, 26, sizeof text, text);
  SendMessage(slot[PRES_ID_LAYOUT_STATUS - PRES_CHILD_FIRST], WM_PRES_FIELD_TEXT, 0, reinterpret_cast<LPARAM>(text));
  for (int id : {PRES_ID_VSCROLL, PRES_ID_HSCROLL})
    SetScrollRange(slot[id - PRES_CHILD_FIRST], SB_CTL, 0, 100, FALSE);
  return 1;
}

// The marker port comes first because the font context is created with it, and both need the pbc.
// Whatever exists when a step fails stays in the record, and PresInstDestroy frees it.
int PresInitMarkersAndFonts(PresInst* pres) {
  if (pres == nullptr || pres->hdcDraw == 0) return 0;
  pres->markerPort = MarkerPortCreate(Heap(pres, kHeapMarker), pres->hdcDraw, pres->pbc);
  if (pres->markerPort == nullptr) return 0;
  // The output device's information context stands in as the screen's until the
  // output device exists.
  // Text is measured on a screen information context of its own, through the
  // page's print transform, so that its layout does not follow the view's zoom.
  if (pres->fontReference == 0) pres->fontReference = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  if (pres->fontReference == 0) return 0;
  XfMapping mapping;
  DrawWndFontMapping(pres, pres->fontReference, &mapping);
  pres->fontContext = FMCreateContext(App().instance, pres->pbc, pres->markerPort, Heap(pres, kHeapText),
                                      pres->fontReference, &mapping);
  if (pres->fontContext == nullptr) return 0;
  FMAttachDC(pres->fontContext, pres->hdcDraw, 1);
  return 1;
}

// Runs after PresInitMarkersAndFonts, whose font context goes into the parameters.
int PresInitTextEngine(PresInst* pres) {
  if (pres == nullptr) return 0;
  TeDeviceParams dev{Heap(pres, kHeapText), pres->hwndDraw, pres->fontContext, pres->pbc,
                     static_cast<uint16_t>(GetDeviceCaps(pres->hdcDraw, TECHNOLOGY))};
  pres->textEngine = TeEngineCreate(&dev, nullptr);
  return pres->textEngine != nullptr;
}

// Ties the earlier parts together, so pbc, fonts, markers and text engine must exist. The record
// travels as clientData beside the DrawWndClientProc callback.
int PresInitObjectView(PresInst* pres) {
  if (pres == nullptr || pres->hdcDraw == 0) return 0;
  OogsViewParams p{};
  p.clientData = reinterpret_cast<OogsLong>(pres);
  p.pbc = pres->pbc;
  p.textEngine = pres->textEngine;
  p.fontContext = pres->fontContext;
  p.marker = pres->markerPort;
  p.tempHeap = Heap(pres, kHeapXor);
  p.viewHeap = Heap(pres, kHeapOogs);
  p.callback = DrawWndClientProc;
  p.hDC = pres->hdcDraw;
  p.emphasis = "PIBUS";
  p.faceName = "Helv";
  p.missingImage = "Missing Image";
  pres->view = OogsCreateView(App().instance, &p);
  if (pres->view == nullptr) return 0;
  OogsSetViewAttr(pres->view, VA_BACKGROUND, static_cast<OogsLong>(GPAGE_RGB_FLAG | RGB(192, 192, 192)));
  OogsSetViewAttr(pres->view, VA_BACKGROUND2, static_cast<OogsLong>(GPAGE_RGB_FLAG | RGB(0, 0, 0)));
  OogsSetViewAttr(pres->view, VA_PATTERN, 0);
  OogsSetViewAttr(pres->view, VA_GRIDLAYER, 2);  // the grid lies on the page, behind its objects
  OogsSetViewAttr(pres->view, VA_POLY37, 45);
  // Truncated to a whole number: with pageScale at 1000 this is 13.83, stored as 13.
  OogsSetViewAttr(pres->view, VA_LINEUNIT, static_cast<OogsLong>(pres->pageScale * 0.01383));
  MarkerPortSet(pres->markerPort, MARKER_PARAM_SIZE, MAKELONG(200, 200));
  LineAttr line{};
  // The line attributes are read, changed in one field and written back, so the view's other line
  // defaults survive.
  OogsGetViewAttr(pres->view, VA_LINE, &line);
  line.color = 0;
  OogsSetViewAttr(pres->view, VA_LINE, reinterpret_cast<OogsLong>(&line));
  OogsSetViewAttr(pres->view, VA_PF_ASKABORT, 1);
  pres->engineMode = 1;
  return 1;
}

// Both lists get one default page, so later steps can rely on a current page and a current master.
// The page list is also the one shown at first.
int PresInitPageLists(PresInst* pres) {
  if (pres == nullptr) return 0;
  pres->pages = pres->shownList = GPageListCreate(pres);
  pres->masters = GPageListCreate(pres);
  if (pres->pages == nullptr || pres->masters == nullptr) return 0;
  for (GPageList* list : {pres->pages, pres->masters}) {
    char name[GPAGE_NAME_SIZE];
    GPageDefaultName(pres, list, name);
    GPage* page = GPageCreate(pres, name);
    if (page == nullptr || !GPageListInsert(list, 1, page)) {
      // A page that did not get into a list has no owner and is deleted here. The lists themselves
      // are left to PresInstDestroy.
      GPageDelete(page);
      return 0;
    }
    list->current = page;
  }
  pres->currentPage = pres->pages->current;
  PresShowPageStatus(pres);
  return 1;
}

int PresLoadInitial(PresInst* pres, const PresCreateParams* params) {
  if (pres == nullptr || params == nullptr) return 0;
  if (params->command == PRES_CREATE_NEW) {
    char path[256] = "";
    PresDefaultPresentationPath(path, sizeof path);
    int isDirectory = 0;
    // A missing default is no error: the presentation keeps its blank page. The same holds if the
    // file cannot be opened, but once loading has begun its result decides.
    if (path[0] == 0 || IOCheckPath(path, &isDirectory) != 0 || isDirectory) return 1;
    PresDocFile* kept = pres->file;
    PresDocFile* def = nullptr;
    if (ToolOpenFile(path, &def, 0, nullptr) != 0) return 1;
    // The default document stands in pres->file during the load and is then closed and swapped
    // out, so the new presentation does not become bound to the template.
    pres->file = def;
    const int r = CmdExecute(pres, kCmdLoad, 0, 62, 0, 0);
    ToolCloseFile(def);
    pres->file = kept;
    return r;
  }
  return CmdExecute(pres, kCmdLoad, 0, 62, 0, 0);
}

// Builds the record in dependency order and returns it, or null with an error queued. Parts are
// stored in the record as they are made, so one failure path can undo any stage.
PresInst* PresInstCreate(HWND window, const PresCreateParams* params) {
  PresInst* pres = nullptr;
  auto fail = [&]() -> PresInst* {
    if (pres) PresInstDestroy(pres);
    // Out of memory is reported only when the failing step has queued no error of its own.
    if (ErrCount(0, nullptr, nullptr) == 0) ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return nullptr;
  };
  // WM_CREATE counts the window after this call, so the count here covers the others and the limit
  // is reached when PRES_MAX_OPEN are already open.
  if (S().openCount >= PRES_MAX_OPEN) {
    ErrPush(ERR_ERROR, ERR_PRES_TOO_MANY);
    return fail();
  }
  // 1-2: the heap set and the zero-filled record at its head.
  void* block = PresHeapsCreate(sizeof(PresInst));
  if (block == nullptr) return fail();
  PresHeapSet heaps;
  // The heap set lies at the start of the block that becomes the record. Constructing the record
  // overwrites it, so the set is copied out first and put back afterwards; otherwise the heaps
  // could no longer be reached.
  std::memcpy(&heaps, block, sizeof heaps);
  pres = new (block) PresInst{};
  pres->heaps = heaps;
  SetPageSpace(pres);
  PageImagesInit();
  // 4-6: the file binding and the child windows (the page view binds itself).
  pres->initFailed = 0;
  pres->file = params ? params->file : nullptr;
  pres->hwndPres = window;
  // Done before the children exist, because messages sent to the window during their creation look
  // the record up here.
  SetWindowLong(window, 4, reinterpret_cast<LONG_PTR>(pres));
  if (!PresCreateChildren(pres, window)) return fail();
  pres->hwndDraw = pres->children[PRES_ID_PAGEVIEW - PRES_CHILD_FIRST];
  pres->hwndSorter = pres->children[PRES_ID_SORTER - PRES_CHILD_FIRST];
  pres->hwndRuler = pres->hwndShow = 0;
  // 8-12.
  if (!StatusReadoutCreate(pres)) return fail();
  pres->hResInst = App().resources;
  pres->hMenuFrame = App().frame ? GetMenu(App().frame) : 0;
  pres->paintFlags = 0;
  pres->importKind = 1;
  pres->importGraphKind = 3;
  PresResetFileFields(pres);
  pres->hcurArrow = LoadCursor(0, IDC_ARROW);
  pres->hcurCross = LoadCursor(0, IDC_CROSS);
  if (S().masterBitmap == 0) S().masterBitmap = LoadResBitmap(App().resources, PRES_BMP_MASTER_EDIT);
  // 13-17: drawing context, units, markers and fonts, text engine, object view.
  if (!CreatePaletteAndPbc(pres)) return fail();
  if (!UnitsGridCreate(pres)) return fail();
  if (!PresInitMarkersAndFonts(pres)) return fail();
  if (!PresInitTextEngine(pres)) return fail();
  if (!DevCreate(pres)) return fail();
  if (!PresInitObjectView(pres)) return fail();
  if (!SSCreate(pres)) return fail();
  // No page exists yet, so the page status is skipped inside this call; PresInitPageLists shows it
  // later.
  PresSetViewMode(pres, PRES_VIEW_PAGE);
  // 19: chart context, undo, user setup and toolbox.
  if (!ChObjCreateContext(pres)) return fail();
  UndoInit(pres);
  // UndoInit returns nothing; the state it should have left is the test of success.
  if (UndoStateOf(pres) == nullptr) return fail();
  if (!UserSetupCreate(pres)) return fail();
  if (!ToolboxCreate(pres)) return fail();
  POINT extent{};
  ToolboxExtent(pres, &extent);
  // PresInvalidatePage uses these two edges to leave the toolbox out of repainting.
  pres->toolboxRight = extent.x;
  pres->toolboxBottom = extent.y;
  // 21: the page lists.
  if (!PresInitPageLists(pres)) return fail();
  ReplicateCreate(pres);
  DrawClipInit(pres);
  if (!PresEdit().attrInstInit(pres)) return fail();
  pres->spellAvailable = 1;
  // 26: the current page's context on the page view.
  pres->currentContext = pres->currentPage->context;
  GPageLock(pres->currentPage);
  OogsAttachWindow(pres->currentContext, pres->hwndDraw);
  OogsInvalidateObject(pres->currentContext, nullptr);
  DrawWndSetupView(pres, 0, 1);
  if (!PresLoadInitial(pres, params)) return fail();
  // Comes after loading so that a grid from the document is kept.
  if (pres->unitsGrid->gridX == 0) UnitsGridDefaults(pres);
  pres->textEditObject = nullptr;
  StatusShowSelection(pres);
  PresSetTextEditMode(pres, pres->viewMode == PRES_VIEW_OUTLINER);
  // Loading can leave the masters shown. They have no outline, and PresToggleMasters disables the
  // button in the same way.
  if (pres->shownList == pres->masters) EnableWindow(pres->children[PRES_ID_OUTLINER_BUTTON - PRES_CHILD_FIRST], 0);
  if (pres->initFailed) return fail();
  return pres;
}

// Also takes a half-built record: fields not reached yet are zero from construction. Users are
// taken down before what they use, and pointers are cleared on the way because later steps may
// look at them.
void PresInstDestroy(PresInst* pres) {
  if (pres == nullptr) return;
  // The control line belongs to the active presentation; with none active (the last
  // one is closing) nobody else's texts are there, so they go too.
  if (Frame().activePres == pres->hwndPres || Frame().activePres == 0) CtrlLineClearAll();
  SSFree(pres);
  SSFreeExportOptions(pres);
  if (pres->viewMode == PRES_VIEW_OUTLINER) PresEdit().otlLeaveView(pres);
  // The sorter and outliner are about to go, so the record must no longer name either as its
  // active view.
  if (pres->viewMode == PRES_VIEW_SORTER || pres->viewMode == PRES_VIEW_OUTLINER) pres->viewMode = PRES_VIEW_PAGE;
  PresEdit().otlDestroy(pres);
  PresEdit().symDestroy(pres);
  SorterFree(pres);
  DrawClipRelease(pres);
  // The context belongs to the current page, so it leaves the window before the page lists are
  // freed.
  if (pres->currentContext) {
    OogsDetachWindow(pres->currentContext);
    pres->currentContext = nullptr;
  }
  UndoTerm(pres);
  GPageListFree(pres->pages);
  GPageListFree(pres->masters);
  pres->pages = pres->masters = pres->shownList = nullptr;
  pres->currentPage = nullptr;
  UserSetupFree(pres);
  ToolboxFree(pres);
  TlmServFlush(pres);
  if (pres->fontContext) {
    // The font context lets go of the reference context before that is deleted; the other order
    // would leave it holding a dead handle.
    if (pres->fontReference) FMReleaseDC(pres->fontContext, pres->fontReference);
    FMDestroyContext(pres->fontContext);
  }
  pres->fontContext = nullptr;
  if (pres->fontReference) DeleteDC(pres->fontReference);
  pres->fontReference = 0;
  ReplicateFree(pres);
  if (pres->xfDraw) XfDestroy(pres->xfDraw);
  pres->xfDraw = nullptr;
  if (pres->view) OogsSetDevice(pres->view, 0, 0);
  if (pres->textEngine) TeEngineDestroy(pres->textEngine);
  pres->textEngine = nullptr;
  if (pres->markerPort) MarkerPortDestroy(pres->markerPort);
  pres->markerPort = nullptr;
  PresPalette().free(pres);
  if (pres->pbc) PBCDestroy(pres->pbc);
  pres->pbc = nullptr;
  ChObjDestroyContext(pres);
  // The window's binding to its document file ends with it.
  ToolCloseFile(pres->file);
  pres->file = nullptr;
  // Messages can still arrive at these windows after the record is gone. With the window long at 0
  // they find no record instead of freed memory.
  for (HWND w : {pres->hwndPres, pres->hwndDraw, pres->hwndSorter, pres->hwndOutliner})
    if (w && IsWindow(w)) SetWindowLong(w, 4, 0);
  // The record itself lies in these heaps, so nothing may touch pres after this call.
  PresHeapsKill(pres);
}

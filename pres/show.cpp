// The screen show: a popup of class VXWSlideshow over the whole screen draws
// from a screen-sized bitmap holding the next page, rendered in advance; each
// page comes in through its transition, frame by frame at the display's rate.
#include "pres/show.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/cmd.h"
#include "app/dbg.h"
#include "app/loadres.h"
#include "app/modeind.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "app/unitfld.h"
#include "graphics/oogs.h"
#include "graphics/pbc.h"
#include "graphics/xform.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/presint.h"
#include "pres/ttextblk.h"
#include "win/desktop.h"

namespace {

// Dialog template numbers; the controls inside the two dialogs follow below. 577 names both a
// template and the effect list box, which do not clash because templates and controls are looked
// up separately.
constexpr int kDlgShow = 556, kDlgEffects = 577;
constexpr int kIdFrom = 17, kIdTo = 18, kIdContinuous = 19, kIdFromLabel = 20, kIdToLabel = 21, kIdEffectsButton = 580;
constexpr int kIdPages = 581, kIdEffectList = 577, kIdManual = 13, kIdAuto = 14, kIdSeconds = 15, kIdApplyAll = 579;

// The position is the effect number stored in a page and matches the cases of SSEffectBlits, so
// reordering this table changes the transition of existing pages.
const char* const kNames[SS_EFFECT_COUNT] = {"Top",        "Bottom", "Leftside", "Rightside", "Blinds",
                                             "Louvers",    "Checkboard", "Center", "Box",     "Zigzag",
                                             "Hsplit",     "Vsplit", "Replace"};

// One instance serves the whole program. running is both the lock that allows a single show at a
// time and the way the window procedure finds its state; it is null whenever no show is up.
struct ShowModule {
  SSState* running = nullptr;
  void (*observer)(int, void*) = nullptr;
  void* observerData = nullptr;
};
ShowModule& M() {
  static ShowModule m;
  return m;
}

// Frames a transition takes on the screen: about half a second at 60 a second.
constexpr int kTransitionFrames = 30;

// Page data may hold any number, so each use passes through here and an unknown effect falls back
// to 0, the first name and pattern.
int ValidEffect(int effect) { return effect >= 0 && effect < SS_EFFECT_COUNT ? effect : 0; }

struct ShowExport {
  uint16_t words[5];
};

}  // namespace

const char* SSEffectName(int effect) { return kNames[ValidEffect(effect)]; }

// Lists the rectangles of a transition in the order they are to be copied, without touching a
// device. Rectangles may overlap or stick out past the edges, since the copy is clipped; what
// rounding leaves uncovered is filled in by SSTransition. An empty screen gives an empty list.
std::vector<SSBlitRect> SSEffectBlits(int effect, int W, int H) {
  std::vector<SSBlitRect> v;
  if (W <= 0 || H <= 0) return v;
  auto add = [&](int x, int y, int w, int h) { v.push_back(SSBlitRect{x, y, w, h}); };
  // Eight columns are rounded down and eight rows up. For 1366 x 1050 that gives cells of 170 x
  // 132: the columns end at 1360 and leave 6 pixels open, while the rows reach 1056 and overlap
  // the edge.
  const int cw = W / 8;
  const int ch = (H + 7) / 8;
  switch (ValidEffect(effect)) {
    case 0:
      for (int y = 0; y < H; ++y) add(0, y, W, 1);
      break;
    case 1:
      for (int y = H - 1; y >= 0; --y) add(0, y, W, 1);
      break;
    case 2:
      for (int x = 0; x < W; x += 4) add(x, 0, 4, H);
      break;
    case 3:
      // Strips are aligned to the right edge, so the last may begin left of 0. With W = 10 they
      // start at 6, 2 and -2, and the limit of -4 keeps that last partial strip.
      for (int x = W - 4; x > -4; x -= 4) add(x, 0, 4, H);
      break;
    case 4: {
      // Four bands fill downwards at once, one line each per round. With H = 480 a band is 120
      // lines, so the order is 0, 120, 240, 360, then 1, 121 and so on.
      const int band = (H + 3) / 4;
      for (int i = 0; i < band; ++i)
        for (int k = 0; k < 4; ++k) add(0, i + k * band, W, 1);
      break;
    }
    case 5: {
      // Four slits open at the odd eighths and widen both ways by 4 pixels a round. With W = 640
      // they sit at 80, 240, 400 and 560, and each grows 80 pixels to either side until neighbours
      // meet.
      const int e = W / 8;
      for (int off = 0; off < e; off += 4) {
        for (int k : {1, 3, 5, 7}) add(k * e + off, 0, 4, H);
        for (int k : {1, 3, 5, 7}) add(k * e - off - 4, 0, 4, H);
      }
      break;
    }
    case 6: {
      // A height that does not divide by 8 gets rounded-up rows, and its eighth row is added apart
      // from the loop. With H = 1050, rh is 132, the loop covers seven rows up to 924, and the
      // last row runs from there past the bottom.
      const bool even = H % 8 == 0;
      const int rh = even ? H / 8 : (H + 7) / 8;
      // At least 1, because a step of 0 on a screen narrower than 4 pixels would keep the loops
      // over k from ending.
      const int step = std::max(1, W / 4);
      const int limit = even ? H : 7 * rh;
      // The first pass lays every other cell, the second the gaps. phase swaps between 0 and cw on
      // each row, so with W = 640 row 0 starts at 0 and row 1 at 80 in the first pass, and the
      // other way round in the second.
      for (int start : {0, cw}) {
        int phase = start;
        for (int y = 0; y < limit; y += rh) {
          for (int k = 0; k * step < W; ++k) add(phase + k * step, y, cw, rh);
          phase = phase == 0 ? cw : 0;
        }
        if (!even)
          for (int k = 0; k * step < W; ++k) add(phase + k * step, 7 * rh, cw, rh + 6);
      }
      break;
    }
    case 7: {
      // Square rings of cells grow from the middle: 2 x 2, then 4 x 4, and so on, each drawn
      // clockwise from its top left corner. With H = 480, y goes 180, 120, 60, 0 and four rings
      // fill the screen; with H = 1050 it goes 394, 262, 130, -2, so only three are drawn and the
      // final full copy supplies the border.
      int x = W / 2 - cw, y = H / 2 - H / 8;
      for (int n = 2; y >= 0 && cw > 0 && ch > 0; n += 2, x -= cw, y -= ch) {
        for (int i = 0; i < n; ++i) add(x + i * cw, y, cw, ch);
        for (int j = 1; j < n; ++j) add(x + (n - 1) * cw, y + j * ch, cw, ch);
        for (int i = n - 2; i >= 0; --i) add(x + i * cw, y + (n - 1) * ch, cw, ch);
        for (int j = n - 2; j >= 1; --j) add(x, y + j * ch, cw, ch);
      }
      break;
    }
    case 8: {
      // A frame 4 pixels thick at the sides and 3 at top and bottom grows around the middle, so
      // the box widens by 8 and 6 a round. x and y stop separately once they reach the edge, and
      // the loop runs until both have.
      int x = W / 2 - 2, y = H / 2 - 1, w = 4, h = 3;
      while (x > 0 || y > 0) {
        add(x, y, 4, h);
        add(x, y, w, 3);
        add(x + w, y, 4, h + 3);
        add(x, y + h, w, 3);
        w += 8;
        h += 6;
        if (x > 0) x -= 4;
        if (y > 0) y -= 3;
      }
      break;
    }
    case 9:
      for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 4; ++i) {
          // Even rows close from the outer edges to the middle, odd rows open from the middle
          // outwards, with the right half mirroring the left. With W = 640 row 0 takes x = 0 and
          // 560, then 80 and 480; row 1 begins with 240 and 320.
          const int x = r % 2 == 0 ? i * cw : W / 2 - cw - i * cw;
          add(x, r * ch, cw, ch);
          add(W - cw - x, r * ch, cw, ch);
        }
      break;
    case 10:
      for (int i = 0; i <= H - 1 - i; ++i) {
        add(0, i, W, 1);
        // The middle line of an odd height is its own mirror image and is added just once.
        if (H - 1 - i != i) add(0, H - 1 - i, W, 1);
      }
      break;
    case 11:
      for (int off = 0; off < W / 2; off += 4) {
        add(off, 0, 4, H);
        add(W - off - 4, 0, 4, H);
      }
      break;
    default: add(0, 0, W, H); break;
  }
  return v;
}

// Copies the finished page from the memory DC to the window in the order given by SSEffectBlits,
// spread over about kTransitionFrames frames. Both DCs must be in pixel coordinates with their
// origin at 0, because the same x and y serve as source and target.
void SSTransition(HDC memoryDC, HDC windowDC, int W, int H, int effect) {
  effect = ValidEffect(effect);
  const std::vector<SSBlitRect> blits = SSEffectBlits(effect, W, H);
  int frame = 0;
  auto endFrame = [&] {
    ScreenFrameEnd();
    ++frame;
    if (M().observer) M().observer(frame, M().observerData);
  };
  ScreenFrameBegin();
  // The old page is blacked out within the first frame, so the pattern grows over black. Replace
  // skips this, as its single copy covers everything at once.
  if (effect != 12) PatBlt(windowDC, 0, 0, W, H, BLACKNESS);
  // Rounded up so that the frame count does not exceed the limit: 480 lines give 16 a frame and 30
  // frames, 64 cells give 3 a frame and 22 frames. The minimum of 1 keeps the modulo below valid
  // for an empty list.
  const size_t per = std::max<size_t>(1, (blits.size() + kTransitionFrames - 1) / kTransitionFrames);
  for (size_t i = 0; i < blits.size(); ++i) {
    const SSBlitRect& b = blits[i];
    BitBlt(windowDC, b.x, b.y, b.w, b.h, memoryDC, b.x, b.y, SRCCOPY);
    // The frame holding the last rectangle is left open here, so that the full copy after the loop
    // joins it instead of costing a frame of its own.
    if ((i + 1) % per == 0 && i + 1 < blits.size()) {
      endFrame();
      ScreenFrameBegin();
    }
  }
  // Whatever a pattern left uncovered on a screen of odd size comes in with its last frame.
  BitBlt(windowDC, 0, 0, W, H, memoryDC, 0, 0, SRCCOPY);
  endFrame();
}

void SSSetFrameObserver(void (*observer)(int, void*), void* data) {
  M().observer = observer;
  M().observerData = data;
}

// ---- State ------------------------------------------------------------------------------

SSState* SSOf(PresInst* pres) { return pres ? static_cast<SSState*>(pres->show) : nullptr; }

// May be called repeatedly: each block is made only if absent, so existing settings survive. A
// failure to get the export block is tolerated, but without the show state the answer is 0.
int SSCreate(PresInst* pres) {
  if (!pres) return 0;
  if (!pres->showExport) {
    auto* e = static_cast<ShowExport*>(PresHeapAllocZero(pres, 0, sizeof(ShowExport)));
    if (e) *e = ShowExport{{1, 30, 1, 1, 0}};
    pres->showExport = e;
  }
  if (!pres->show) {
    auto* s = static_cast<SSState*>(PresHeapAllocZero(pres, 0, sizeof(SSState)));
    if (!s) return 0;
    s->pres = pres;
    // 0xFFFF stands for no page rendered yet and forces the first paint to draw. Fields not set
    // here are zero from the allocation; a toPage of 0 means up to the last page.
    s->renderedPage = 0xFFFF;
    s->automatic = 1;
    s->seconds = 3;
    s->fromPage = 1;
    pres->show = s;
  }
  return 1;
}

void SSFree(PresInst* pres) {
  SSState* s = SSOf(pres);
  if (!s) return;
  // A running show has to end before its state is released, or the window procedure would go on
  // using freed memory through running.
  if (M().running == s) SSEnd(s);
  ShowCursor(TRUE);
  PresHeapFree(s);
  pres->show = nullptr;
}

void SSFreeExportOptions(PresInst* pres) {
  if (pres && pres->showExport) {
    PresHeapFree(pres->showExport);
    pres->showExport = nullptr;
  }
}

// Writes five 16-bit values, low byte first, so block must have room for 10 bytes. A page number
// of 300 becomes 2C 01 in hexadecimal. Without a state the values are the defaults that SSCreate
// sets.
void SSGetSettings(PresInst* pres, uint8_t* block) {
  SSState* s = SSOf(pres);
  const uint16_t w[5] = {static_cast<uint16_t>(s ? s->continuous : 0), static_cast<uint16_t>(s ? s->automatic : 1),
                         static_cast<uint16_t>(s ? s->seconds : 3), static_cast<uint16_t>(s ? s->fromPage : 1),
                         static_cast<uint16_t>(s ? s->toPage : 0)};
  for (int i = 0; i < 5; ++i) {
    block[2 * i] = static_cast<uint8_t>(w[i]);
    block[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
  }
}

// Reads the layout of SSGetSettings back and forces each value into its range. Without a state the
// block is ignored, so SSCreate has to come first. Page numbers of 0 are kept: SSAdvance reads
// them as the first and the last page.
void SSSetSettings(PresInst* pres, const uint8_t* block) {
  SSState* s = SSOf(pres);
  if (!s) return;
  auto get = [&](int i) { return static_cast<uint16_t>(block[2 * i] | (block[2 * i + 1] << 8)); };
  s->continuous = get(0) ? 1 : 0;
  s->automatic = get(1) ? 1 : 0;
  s->seconds = std::clamp<uint16_t>(get(2), 1, 60);
  s->fromPage = std::min<uint16_t>(get(3), 999);
  s->toPage = std::min<uint16_t>(get(4), 999);
}

namespace {

// Windows counts the calls of ShowCursor instead of storing a flag, so it is called only on a real
// change; a repeated hide would need as many shows to bring the pointer back.
void SetPointer(SSState* s, uint16_t shown) {
  if (shown == s->pointerShown) return;
  s->pointerShown = shown;
  ShowCursor(shown ? TRUE : FALSE);
}

// Draws one page, centred in pixel terms by the mapping, into the memory bitmap and notes its
// number. Callers may pass a number one step outside the list; it becomes 1, and that is the
// number recorded.
void SSRenderPage(SSState* s, int number) {
  PresInst* pres = s->pres;
  RECT all{0, 0, s->width, s->height};
  FillRect(s->memoryDC, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const int count = GPageListCount(pres->pages);
  if (number < 1 || number > count) number = 1;
  GPage* page = GPageListNth(pres->pages, number);
  if (page && s->mapping) {
    // The page stays locked while text blocks and master items are switched for output. The three
    // calls that switch with 0 have counterparts with 1 after the drawing, so the editing view
    // gets its prompts and blocks back.
    GPageLock(page);
    TBlkSyncPage(page, 0);
    TBlkMarkPlaceholders(page);
    TBlkShowMasterBlocks(page, 0);
    TBlkShowGraphicPrompts(page, 0, 0);
    PageMasterImageOutput(page, 0);
    const RECT paper{0, pres->pageHeight, pres->pageWidth, 0};
    XfSetRectPair(s->mapping, &pres->pageFrame, &paper);
    XfFitRect(s->mapping, &pres->pageFrame, &all, nullptr);
    // The record keeps the mapping it made last; the DC went back to MM_TEXT since.
    XfMapping m{};
    XfGetMapping(s->mapping, &m);
    SetMapMode(s->memoryDC, MM_ANISOTROPIC);
    XfApplyMapping(s->memoryDC, &m);
    // The drawing context lets go of its pen and brush on both sides of the saved state.
    if (pres->pbc) PBCReset(pres->pbc);
    // The clip to the page frame lives between SaveDC and RestoreDC; if it stayed, the next
    // FillRect and the transition copies would be limited to it.
    const int saved = SaveDC(s->memoryDC);
    const RECT& f = pres->pageFrame;
    IntersectClipRect(s->memoryDC, f.left, f.top, f.right, f.bottom);
    ObjRenderToDCEx(pres, page, 0, s->memoryDC, 0);
    if (pres->pbc) PBCReset(pres->pbc);
    RestoreDC(s->memoryDC, saved);
    // SSTransition and the FillRect above count in pixels. MM_TEXT alone does not clear the
    // origins, so both are set to 0 as well.
    SetMapMode(s->memoryDC, MM_TEXT);
    SetWindowOrg(s->memoryDC, 0, 0);
    SetViewportOrg(s->memoryDC, 0, 0);
    TBlkShowGraphicPrompts(page, 0, 1);
    TBlkShowMasterBlocks(page, 1);
    PageMasterImageOutput(page, 1);
    GPageUnlock(page);
  }
  s->renderedPage = static_cast<uint16_t>(number);
}

// The bitmap follows the screen (a desktop that went full screen after the show began).
bool FitBitmap(SSState* s) {
  // On a size change the new bitmap is selected before the old one is deleted, since a bitmap
  // cannot be deleted while a DC holds it. If none can be made, the old one stays in use and the
  // caller gets false.
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  if (s->bitmap && w == s->width && h == s->height) return true;
  HDC screen = GetDC(0);
  HBITMAP fresh = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(0, screen);
  if (!fresh) return false;
  HGDIOBJ old = SelectObject(s->memoryDC, fresh);
  // Only the first selection returns the bitmap the DC was born with; Undo needs that one to
  // release ours.
  if (!s->savedBitmap) s->savedBitmap = static_cast<HBITMAP>(old);
  if (s->bitmap) DeleteObject(s->bitmap);
  s->bitmap = fresh;
  s->width = static_cast<int16_t>(w);
  s->height = static_cast<int16_t>(h);
  // The new bitmap has no page in it, so whatever was rendered in advance counts as lost.
  s->renderedPage = 0xFFFF;
  if (HWND wnd = s->pres->hwndShow) MoveWindow(wnd, 0, 0, w, h, FALSE);
  return true;
}

int EffectOf(SSState* s, int number) {
  GPage* page = GPageListNth(s->pres->shownList ? s->pres->shownList : s->pres->pages, number);
  if (!page) page = GPageListNth(s->pres->pages, 1);
  return page ? ValidEffect(page->effect) : 0;
}

// Takes down whatever SSStart has set up so far, and so serves both its failure paths and SSEnd.
// The original bitmap goes back into the DC before the DC and then our bitmap are deleted; the
// handles are zeroed so that a later show starts from nothing.
void Undo(SSState* s, bool windowMade) {
  PresInst* pres = s->pres;
  if (windowMade && pres->hwndShow) DestroyWindow(pres->hwndShow);
  pres->hwndShow = 0;
  if (s->mapping) XfDestroy(s->mapping);
  s->mapping = nullptr;
  if (s->memoryDC) {
    if (s->savedBitmap) SelectObject(s->memoryDC, s->savedBitmap);
    DeleteDC(s->memoryDC);
  }
  if (s->bitmap) DeleteObject(s->bitmap);
  s->memoryDC = 0;
  s->bitmap = 0;
  s->savedBitmap = 0;
  ModeIndEnablePaint(1);
  pres->viewMode = static_cast<int16_t>(s->savedViewMode);
  SetDesktopFullScreen(FALSE);
  InvalidateRect(0, nullptr, TRUE);
}

}  // namespace

// Answers 0 when the dialog is cancelled, a show is already running or a resource fails. Without a
// drawing DC it answers 1 after setting the state but opens no window. savedViewMode must be taken
// before anything can fail, because Undo puts it back.
uint16_t SSStart(PresInst* pres, uint16_t skipDialog, uint16_t) {
  if (!pres || !SSCreate(pres)) return 0;
  SSState* s = SSOf(pres);
  if (M().running) return 0;
  if (skipDialog != 1 && DlgRunOwned(kDlgShow, SSDlgProc, s, App().frame) != 1) return 0;
  s->savedViewMode = static_cast<uint16_t>(pres->viewMode);
  s->renderedPage = 0xFFFF;
  s->paused = 0;
  s->pointerVisible = 0;
  s->currentPage = 1;
  s->direction = 1;
  // The pointer is taken as visible at this point, so the SetPointer in WM_CREATE sees a change
  // and hides it.
  s->pointerShown = 1;
  if (!pres->hdcDraw) return 1;
  // The desktop window goes full screen first, so the show covers the monitor.
  SetDesktopFullScreen(TRUE);
  HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // Blackens the screen at once, before the window exists. The same DC later supplies the
  // resolution for the mapping, so each way out from here has to delete it.
  PatBlt(display, 0, 0, w, h, BLACKNESS);
  HDC screenDC = GetDC(0);
  s->memoryDC = CreateCompatibleDC(screenDC);
  ReleaseDC(0, screenDC);
  s->width = s->height = 0;
  if (!s->memoryDC || !FitBitmap(s)) {
    DeleteDC(display);
    Undo(s, false);
    return 0;
  }
  ModeIndEnablePaint(0);
  // Set before CreateWindow because WM_CREATE arrives during that call and the window procedure
  // reads its state from running.
  M().running = s;
  pres->hwndShow = CreateWindow("VXWSlideshow", "", WS_POPUP, 0, 0, w, h, 0, 0, App().instance, s);
  if (!pres->hwndShow) {
    DbgReport("Can't create screen show window");
    M().running = nullptr;
    DeleteDC(display);
    Undo(s, false);
    return 0;
  }
  pres->viewMode = PRES_VIEW_SHOW;
  s->mapping = XfCreate(s->memoryDC, static_cast<int16_t>(GetDeviceCaps(display, LOGPIXELSX)),
                        static_cast<int16_t>(GetDeviceCaps(display, LOGPIXELSY)));
  if (s->fromPage != 1 && s->fromPage != 0) s->currentPage = s->fromPage;
  ShowWindow(pres->hwndShow, SW_SHOW);
  SetFocus(pres->hwndShow);
  if (pres->currentContext) OogsDetachWindow(pres->currentContext);
  DeleteDC(display);
  return 1;
}

// Ends the show and brings the editor back. A second call, or one for a state that is not running,
// does nothing.
void SSEnd(SSState* s) {
  if (!s || M().running != s) return;
  PresInst* pres = s->pres;
  // Cleared first, so that messages sent while the window is destroyed find no state and cannot
  // re-enter the show. For the same reason WM_KILLFOCUS no longer restores the pointer, which is
  // done explicitly below.
  M().running = nullptr;
  if (pres->hwndShow) KillTimer(pres->hwndShow, SS_TIMER);
  SetPointer(s, 1);
  Undo(s, true);
  if (pres->currentContext) OogsAttachWindow(pres->currentContext, pres->hwndDraw);
  if (pres->shownList && pres->shownList->current) GPageMakeCurrent(pres, pres->shownList->current);
  PresSetViewMode(pres, static_cast<int16_t>(s->savedViewMode));
  SetActiveWindow(App().frame);
  SetFocus(App().frame);
}

// Moves one page by the sign of step and leaves the drawing to WM_PAINT. Going forward past the
// end wraps when continuous is set and otherwise ends the show; going back stops at the first
// page.
void SSAdvance(SSState* s, int step) {
  const uint16_t count = static_cast<uint16_t>(GPageListCount(s->pres->pages));
  // A last page not yet set (0) or beyond the list is the list's last.
  const uint16_t last = s->toPage == 0 || s->toPage > count ? count : s->toPage;
  // The start is pulled into the range: with 5 pages, fromPage 9 and toPage 0, last is 5 and first
  // becomes 5. A start of 0 counts as 1.
  uint16_t first = s->fromPage > last ? last : s->fromPage;
  if (first == 0) first = 1;
  // WM_PAINT uses the direction to choose which neighbour to render in advance.
  s->direction = static_cast<int16_t>(step > 0 ? 1 : -1);
  if (step > 0) {
    if (s->currentPage < last) {
      ++s->currentPage;
    } else if (s->continuous) {
      s->currentPage = first;
    } else {
      SSEnd(s);
      return;
    }
  } else if (s->currentPage > first) {
    --s->currentPage;
  }
  if (s->pres->hwndShow) InvalidateRect(s->pres->hwndShow, nullptr, FALSE);
}

LRESULT SSWNDPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  SSState* s = M().running;
  switch (m) {
    case WM_CREATE:
      if (s) SetPointer(s, s->pointerVisible);
      return 0;
    case WM_DESTROY: ModeIndEnablePaint(1); return 0;
    case WM_SETFOCUS:
      if (s) SetPointer(s, s->pointerVisible);
      return DefWindowProc(w, m, wp, lp);
    case WM_KILLFOCUS:
      if (s) SetPointer(s, 1);
      return DefWindowProc(w, m, wp, lp);
    // Claims the background as erased, since erasing would wipe the old page before the transition
    // starts.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (s && s->pres->hwndShow == w && FitBitmap(s)) {
        const int count = GPageListCount(s->pres->pages);
        if (s->currentPage < 1 || s->currentPage > count) s->currentPage = 1;
        // Usually the bitmap already holds this page. It does not after a change of direction, a
        // wrap to a first page other than 1, or a repaint of the page already showing, and then it
        // is drawn now.
        if (s->currentPage != s->renderedPage) SSRenderPage(s, s->currentPage);
        SSTransition(s->memoryDC, dc, s->width, s->height, EffectOf(s, s->currentPage));
        // Setting the same timer again restarts it, so the page's time counts from the end of its
        // transition. In manual mode no timer is set.
        if (s->automatic) SetTimer(w, SS_TIMER, static_cast<UINT>(std::clamp<int>(s->seconds, 1, 60)) * 1000u, nullptr);
        // The window now shows the current page, so the bitmap is free for the next one. Going
        // back from page 1 asks for page 0, which SSRenderPage turns into 1.
        SSRenderPage(s, s->currentPage + s->direction);
      }
      EndPaint(w, &ps);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!s) return 0;
      char letters[8] = "";
      LoadResStringCopy(APP_STRING_LIST, 198, sizeof letters, letters);
      // Key codes of letters equal their capital ASCII codes, hence toupper. The letter comes from
      // the resources, with P when that string is empty.
      const int pointerKey = letters[0] ? std::toupper(static_cast<unsigned char>(letters[0])) : 'P';
      switch (wp) {
        case VK_BACK:
        case VK_PRIOR: SSAdvance(s, -1); return 0;
        case VK_RETURN:
        case VK_NEXT: SSAdvance(s, 1); return 0;
        case VK_ESCAPE: SSEnd(s); return 0;
        case VK_SPACE: s->paused = s->paused ? 0 : 1; return 0;
        // Modifier keys are kept out of the default branch, where a key press would resume a
        // paused show.
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL: return DefWindowProc(w, m, wp, lp);
        default:
          if (static_cast<int>(wp) == pointerKey) {
            s->pointerVisible = s->pointerVisible ? 0 : 1;
            SetPointer(s, s->pointerVisible);
          } else {
            s->paused = 0;
          }
          return 0;
      }
    }
    // Swallows system commands, such as the close that Alt+F4 produces, so the show ends only
    // along its own paths.
    case WM_SYSCOMMAND: return 0;
    case WM_TIMER:
      // The timer keeps running during a pause and its ticks are dropped. After resuming, the next
      // tick turns the page, which may come sooner than a full interval.
      if (s && !s->paused) SSAdvance(s, 1);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (!s) return 0;
      SetPointer(s, s->pointerVisible);
      SSAdvance(s, m == WM_LBUTTONDOWN ? 1 : -1);
      return 0;
    default: return DefWindowProc(w, m, wp, lp);
  }
}

// ---- Dialogs ------------------------------------------------------------------------------

namespace {

// Lives on the caller's stack while the dialog runs. saved holds one effect per page in list
// order, for Cancel.
struct EffectsDlgData {
  SSState* state;
  GPageList* list;
  std::vector<int16_t> saved;
};

// Turns a control's caption into a plain field name for DlgCheckInt: "&From:" becomes "From".
void Label(HWND dialog, int id, char* out, int size) {
  GetDlgItemText(dialog, id, out, size);
  std::string s = out;
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  if (!s.empty() && s.back() == ':') s.pop_back();
  std::snprintf(out, static_cast<size_t>(size), "%s", s.c_str());
}

}  // namespace

BOOL SSDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = static_cast<SSState*>(DlgData(dialog));
  if (!s) return FALSE;
  const int count = GPageListCount(s->pres->pages);
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemInt(dialog, kIdFrom, s->fromPage, FALSE);
      s->toPage = static_cast<uint16_t>(count);
      SetDlgItemInt(dialog, kIdTo, s->toPage, FALSE);
      SendDlgItemMessage(dialog, kIdFrom, EM_SETSEL, 0, MAKELONG(0, -1));
      SendDlgItemMessage(dialog, kIdTo, EM_SETSEL, 0, MAKELONG(0, -1));
      CheckDlgButton(dialog, kIdContinuous, s->continuous);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kIdFrom:
        case kIdTo:
          // The notification code sits in the high word of lParam and the control number in
          // wParam, the 16-bit Windows layout.
          if (HIWORD(lParam) == EN_KILLFOCUS)
            SendDlgItemMessage(dialog, LOWORD(wParam), EM_SETSEL, 0, MAKELONG(0, -1));
          return TRUE;
        case kIdContinuous:
          // The handler flips the mark itself, so the box must not be of the automatic kind, which
          // would flip twice.
          CheckDlgButton(dialog, kIdContinuous, IsDlgButtonChecked(dialog, kIdContinuous) ? 0 : 1);
          return TRUE;
        case kIdEffectsButton: {
          EffectsDlgData d{s, s->pres->shownList ? s->pres->shownList : s->pres->pages, {}};
          DlgRunOwned(kDlgEffects, SSEffectsDlgProc, &d, dialog);
          return TRUE;
        }
        case IDOK: {
          char fromName[40], toName[40];
          Label(dialog, kIdFromLabel, fromName, sizeof fromName);
          Label(dialog, kIdToLabel, toName, sizeof toName);
          int from = 0, to = 0;
          if (!DlgCheckInt(dialog, kIdFrom, 1, 999, &from, fromName)) {
            SetFocus(GetDlgItem(dialog, kIdFrom));
            return TRUE;
          }
          if (!DlgCheckInt(dialog, kIdTo, 0, 999, &to, toName)) {
            SetFocus(GetDlgItem(dialog, kIdTo));
            return TRUE;
          }
          s->fromPage = static_cast<uint16_t>(from);
          // 0 and numbers beyond the list both mean the last page: with 10 pages, 0 and 25 are
          // stored as 10.
          s->toPage = static_cast<uint16_t>(to >= 1 && to <= count ? to : count);
          s->continuous = IsDlgButtonChecked(dialog, kIdContinuous) ? 1 : 0;
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// Choices go straight into the pages as they are made. OK keeps them and reports a change, Cancel
// writes the saved effects back.
BOOL SSEffectsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = static_cast<EffectsDlgData*>(DlgData(dialog));
  if (!d) return FALSE;
  SSState* s = d->state;
  const int count = GPageListCount(d->list);
  auto selectedPage = [&]() {
    // List box positions count from 0, pages from 1.
    const int i = static_cast<int>(SendDlgItemMessage(dialog, kIdPages, LB_GETCURSEL, 0, 0));
    return GPageListNth(d->list, i + 1);
  };
  auto setEffect = [&](int effect) {
    if (s->applyToAll) {
      for (int i = 1; i <= count; ++i) GPageListNth(d->list, i)->effect = static_cast<int16_t>(effect);
    } else if (GPage* p = selectedPage()) {
      p->effect = static_cast<int16_t>(effect);
    }
  };
  switch (message) {
    case WM_INITDIALOG: {
      CheckDlgButton(dialog, kIdApplyAll, s->applyToAll);
      CheckDlgButton(dialog, kIdAuto, s->automatic ? 1 : 0);
      CheckDlgButton(dialog, kIdManual, s->automatic ? 0 : 1);
      s->seconds = std::clamp<uint16_t>(s->seconds, 1, 60);
      SetDlgItemInt(dialog, kIdSeconds, s->seconds, FALSE);
      SendDlgItemMessage(dialog, kIdSeconds, EM_SETSEL, 0, MAKELONG(0, -1));
      EnableWindow(GetDlgItem(dialog, kIdSeconds), s->automatic ? TRUE : FALSE);
      // The position in the list is used as the effect number, so the box has to keep the order of
      // insertion and must not sort.
      for (const char* name : kNames) SendDlgItemMessage(dialog, kIdEffectList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      d->saved.clear();
      for (int i = 1; i <= count; ++i) {
        GPage* p = GPageListNth(d->list, i);
        d->saved.push_back(static_cast<int16_t>(ValidEffect(p->effect)));
        SendDlgItemMessage(dialog, kIdPages, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p->name));
      }
      SendDlgItemMessage(dialog, kIdPages, LB_SETCURSEL, 0, 0);
      GPage* first = GPageListNth(d->list, 1);
      if (first) first->effect = static_cast<int16_t>(ValidEffect(first->effect));
      SendDlgItemMessage(dialog, kIdEffectList, LB_SETCURSEL, first ? first->effect : 0, 0);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(lParam);
      switch (id) {
        case kIdManual:
        case kIdAuto:
          CheckDlgButton(dialog, kIdManual, id == kIdManual);
          CheckDlgButton(dialog, kIdAuto, id == kIdAuto);
          EnableWindow(GetDlgItem(dialog, kIdSeconds), id == kIdAuto);
          return TRUE;
        case kIdEffectList:
          if (code == LBN_SELCHANGE)
            setEffect(static_cast<int>(SendDlgItemMessage(dialog, kIdEffectList, LB_GETCURSEL, 0, 0)));
          return TRUE;
        case kIdApplyAll:
          s->applyToAll = IsDlgButtonChecked(dialog, kIdApplyAll) ? 0 : 1;
          CheckDlgButton(dialog, kIdApplyAll, s->applyToAll);
          if (s->applyToAll)
            setEffect(std::max(0, static_cast<int>(SendDlgItemMessage(dialog, kIdEffectList, LB_GETCURSEL, 0, 0))));
          return TRUE;
        case kIdPages:
          if (code == LBN_SELCHANGE)
            if (GPage* p = selectedPage()) {
              p->effect = static_cast<int16_t>(ValidEffect(p->effect));
              SendDlgItemMessage(dialog, kIdEffectList, LB_SETCURSEL, p->effect, 0);
            }
          return TRUE;
        case IDOK: {
          const bool automatic = IsDlgButtonChecked(dialog, kIdAuto) != 0;
          // The seconds are checked and stored only for automatic advance; in manual mode the
          // earlier value stays.
          if (automatic) {
            int seconds = 0;
            char name[40];
            std::snprintf(name, sizeof name, "Auto");
            if (!DlgCheckInt(dialog, kIdSeconds, 1, 60, &seconds, name)) {
              SetFocus(GetDlgItem(dialog, kIdSeconds));
              return TRUE;
            }
            s->seconds = static_cast<uint16_t>(seconds);
          }
          s->automatic = automatic ? 1 : 0;
          UndoDataChanged(s->pres, 1, 0);
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL:
          for (int i = 1; i <= count && i <= static_cast<int>(d->saved.size()); ++i)
            GPageListNth(d->list, i)->effect = d->saved[static_cast<size_t>(i - 1)];
          EndDialog(dialog, 0);
          return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

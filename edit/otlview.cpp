// The outliner view: its two windows (the frame with the button strip, the ruled
// text area), the outline block and its styles, keys, mouse, painting, scrolling
// and the gate every command passes while the outliner is the view.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/ctlline.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/modeind.h"
#include "app/subsys.h"
#include "app/tavapp.h"
#include "app/tavicon.h"
#include "edit/otl.h"
#include "edit/txtmenu.h"
#include "graphics/marker.h"
#include "graphics/oogs.h"
#include "graphics/pbc.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/pagecmd.h"
#include "pres/presedit.h"
#include "pres/ttextblk.h"
#include "text/fm.h"

namespace {

constexpr int kLogLevel = 2;
// The left edge of the text in logical units. Resize takes 62 off the window's width for it, which
// leaves 2 units free on the right.
constexpr int kTextLeft = 60;
constexpr COLORREF kBlack = 0x04000000;
constexpr COLORREF kWhite = 0x04FFFFFF;

struct Module {
  // Shared by all outliners: the Insert key flips it and hands it to the block in use.
  uint16_t typingMode = 1;
  // Loaded at the first press on a title's bullet and kept for later drags.
  HCURSOR dragCursor = 0;
} g_module;

// Both windows keep their presentation at offset 4. That value is 0 after a failed start or after
// OtlDestroy, so late messages get null here and go to the default handling.
OtlView* FromWindow(HWND window) {
  auto* pres = reinterpret_cast<PresInst*>(GetWindowLong(window, 4));
  return pres != nullptr ? static_cast<OtlView*>(pres->outliner) : nullptr;
}

OtlView* Of(PresInst* pres) { return pres != nullptr ? static_cast<OtlView*>(pres->outliner) : nullptr; }

// The id must lie within the range that starts at PRES_CHILD_FIRST; it is not checked here.
HWND PresChildWindow(PresInst* pres, int id) { return pres->children[id - PRES_CHILD_FIRST]; }

std::string NameOf(TeStyle* style) {
  char name[64] = {};
  if (style != nullptr) TeStyleGetName(style, name, sizeof name);
  return name;
}

// The style of the first run of the selection.
TeStyle* SelStyle(OtlView* otl) { return TeBlockGetSelectionStyle(otl->block, nullptr); }

// Gives the caret's paragraphs a style and leaves the selection as it was.
void ParaStyle(OtlView* otl, TeStyle* style) {
  // A null style changes nothing, so callers may pass on the result of a failed style search. Unit
  // 5 is the paragraph, so a caret inside a paragraph restyles all of it.
  if (style == nullptr) return;
  TeBlockSaveSelection(otl->block);
  TeBlockApplyStyle(otl->block, style, 5);
  TeBlockRestoreSelection(otl->block);
}

void Collapse(OtlView* otl) { TeBlockAdjustSelection(otl->block, 0); }

// Puts the caret at the start of the selection (its earlier end).
void CollapseToStart(OtlView* otl) {
  TeBlockAdjustSelection(otl->block, 3);
  Collapse(otl);
}
void CollapseToEnd(OtlView* otl) {
  TeBlockAdjustSelection(otl->block, 2);
  Collapse(otl);
}

// Every style that is not a body style makes a title: the numbered page styles, the new-page style
// and any unknown one. A null style is neither title nor body.
bool IsTitle(OtlView* otl, TeStyle* style) { return style != nullptr && !OtlIsBodyStyle(otl, style); }

// The style the caret's paragraph begins with.
TeStyle* ParaFirstStyle(OtlView* otl) {
  TeBlock* b = otl->block;
  TeBlockSaveSelection(b);
  // Selecting the paragraph makes its first run the first of the selection. The result is null
  // when no paragraph could be selected, and the caret is put back either way.
  TeStyle* style = TeBlockSelectUnit(b, 5, 0, 1) ? SelStyle(otl) : nullptr;
  TeBlockRestoreSelection(b);
  return style;
}

// ---- styles ----

TeStyle* MakeStyle(OtlView* otl, const char* name, TeStyle* base, const char* bullet, int32_t firstIndent) {
  // A null name means the block's default style, which is looked up but never created. A style
  // that already exists is reused and gets its bullet and indent again; the base matters for a new
  // one only.
  TeStyle* s = name ? TeStyleFind(otl->block, name) : TeStyleFind(otl->block, nullptr);
  if (s == nullptr && name) s = TeStyleCreate(otl->block, name, base);
  if (s == nullptr) return nullptr;
  TeAttrSet set{};
  set.entries[TE_BULLETSTRING] = {bullet, TE_STATE_SET};
  set.entries[TE_FIRSTINDENT] = {&firstIndent, TE_STATE_SET};
  TeStyleSetAttributes(s, &set);
  return s;
}

int16_t SetupStyles(OtlView* otl) {
  // The default style comes first because the other styles are based on it. Font, size, colours
  // and tabs are set here once, and MakeStyle adds the bullet and indent of each level.
  TeStyle* def = TeStyleFind(otl->block, nullptr);
  if (def == nullptr) return 0;
  char tabs[32];
  const int dpi = otl->ic ? GetDeviceCaps(otl->ic, LOGPIXELSX) : 96;
  // Tab stops stand half an inch apart: at 96 dots an inch the string is "48,L|".
  std::snprintf(tabs, sizeof tabs, "%d,L|", dpi / 2);
  const uint16_t size = static_cast<uint16_t>(otl->fontSize);
  const int32_t black = static_cast<int32_t>(kBlack);
  const int16_t bindent = 0;
  TeAttrSet set{};
  set.entries[TE_FONTNAME] = {"Helvetica", TE_STATE_SET};
  set.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
  set.entries[TE_FONTCOLOR] = {&black, TE_STATE_SET};
  set.entries[TE_BULLETCOLOR] = {&black, TE_STATE_SET};
  set.entries[TE_TABSPEC] = {tabs, TE_STATE_SET};
  set.entries[TE_BINDENTSTYLE] = {&bindent, TE_STATE_SET};
  TeStyleSetAttributes(def, &set);
  otl->styles[OTL_STYLE_LEVEL1] = MakeStyle(otl, nullptr, nullptr, "\\16", 55);
  otl->styles[OTL_STYLE_NEWPAGE] = MakeStyle(otl, "P00000", def, "\\17", 30);
  otl->styles[OTL_STYLE_LEVEL2] = MakeStyle(otl, "Level2", def, "\\14", 80);
  otl->styles[OTL_STYLE_LEVEL3] = MakeStyle(otl, "Level3", def, "\\12", 105);
  otl->styles[OTL_STYLE_GRAPHICS] = MakeStyle(otl, "LevelG", def, "\\18", 30);
  // One missing style fails the whole setup, since later code compares against these pointers
  // without testing them.
  for (TeStyle* s : otl->styles)
    if (s == nullptr) return 0;
  return 1;
}

// True when the page holds more than its title and body: any object other than
// text objects and its background, or more than two text objects.
int16_t HasGraphics(GPage* page) {
  int texts = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) {
    if (o == page->background) continue;
    if (OogsGetType(o) != OOGS_TEXT) return 1;
    if (++texts > 2) return 1;
  }
  return 0;
}

// Entry i - 1 of the table belongs to page i and to the style with that number, so page 3 has
// "P00003" and pages[2]. The markup, the caret page and the write-back all depend on this match,
// so the table must be rebuilt whenever the outline is.
int16_t CreatePageStyles(OtlView* otl) {
  otl->pages.clear();
  PresInst* pres = otl->pres;
  const int n = GPageListCount(pres->pages);
  try {
    // Room for all entries is taken here, inside the handler, so the additions in the loop below
    // need no more memory.
    otl->pages.reserve(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  for (int i = 1; i <= n; ++i) {
    GPage* page = GPageListNth(pres->pages, i);
    OtlPageEntry e{};
    e.page = page;
    e.hasGraphics = HasGraphics(page);
    char name[16];
    std::snprintf(name, sizeof name, "P%05d", i);
    // The base style decides the bullet, which is how a page with graphics looks different in the
    // outline. The page's own style still makes it a title.
    TeStyle* base = e.hasGraphics ? otl->styles[OTL_STYLE_GRAPHICS] : otl->styles[OTL_STYLE_NEWPAGE];
    e.style = TeStyleFind(otl->block, name);
    if (e.style == nullptr) e.style = TeStyleCreate(otl->block, name, base);
    if (e.style == nullptr) {
      DbgReport("error creating style");
      return 0;
    }
    otl->pages.push_back(e);
  }
  return 1;
}

// ---- text area geometry ----

void ApplyMapping(OtlView* otl) {
  // One logical unit is one pixel, with y pointing up. With originY 30000 and scrollPos 32, window
  // row 10 is logical y 29958. The extents are kept at 1 or more because a mapping cannot have an
  // extent of zero.
  const int w = std::max<int>(1, otl->client.right), h = std::max<int>(1, otl->client.bottom);
  SetMapMode(otl->dc, MM_ANISOTROPIC);
  SetWindowOrg(otl->dc, 0, otl->originY - otl->scrollPos);
  SetWindowExt(otl->dc, w, h);
  SetViewportOrg(otl->dc, 0, 0);
  SetViewportExt(otl->dc, w, -h);
}

void ToLogical(OtlView* otl, POINT* p) {
  // Uses the mapping now set on the DC, so a point must be converted before any scrolling moves
  // that mapping.
  DPtoLP(otl->dc, p, 1);
}

void SetScrollBar(OtlView* otl) {
  TeRect b{};
  if (otl->block) TeBlockGetBounds(otl->block, &b);
  otl->bounds = b;
  const int height = b.top - b.bottom;
  // One line stays in view at the far end. Twenty lines of 16 units are 320 high, which gives a
  // largest scroll of 304 units or 19 lines. The bar itself counts in lines.
  otl->scrollMax = static_cast<int16_t>(std::max(0, height - otl->lineHeight));
  otl->scrollMaxLines = static_cast<int16_t>(otl->lineHeight ? otl->scrollMax / otl->lineHeight : 0);
  HWND bar = PresChildWindow(otl->pres, PRES_ID_VSCROLL);
  SetScrollRange(bar, SB_CTL, 0, std::max<int>(1, otl->scrollMaxLines), FALSE);
  SetScrollPos(bar, SB_CTL, otl->lineHeight ? otl->scrollPos / otl->lineHeight : 0, TRUE);
}

void ScrollBy(OtlView* otl, int delta) {
  // The step is cut to what the range allows and then worked out again from the target, so the
  // picture moves by exactly as much as scrollPos does.
  int target = std::clamp<int>(otl->scrollPos + delta, 0, otl->scrollMax);
  delta = target - otl->scrollPos;
  if (delta == 0) return;
  // The caret has to be off before the picture moves, or its image would be carried along with the
  // text.
  if (otl->block) TeBlockShowCaret(otl->block, 0);
  otl->scrollPos = static_cast<int16_t>(target);
  ApplyMapping(otl);
  RECT any{};
  // The picture is shifted only when no area waits for painting and part of it stays in view. A
  // waiting area would not move with the picture and the wrong strip would be repainted; then the
  // whole window is painted anew.
  if (GetUpdateRect(otl->edit, &any, FALSE) == 0 && std::abs(delta) < otl->client.bottom) {
    RECT clip = otl->client;
    HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
    // Scrolling down the outline moves the picture up on the screen.
    SaveDC(otl->dc);
    // The distance and the clip rectangle are in pixels with y pointing down, so the text mapping
    // is set for the shift. RestoreDC brings the outline's mapping back.
    SetMapMode(otl->dc, MM_TEXT);
    SetWindowOrg(otl->dc, 0, 0);
    SetViewportOrg(otl->dc, 0, 0);
    ScrollDC(otl->dc, 0, -delta, &clip, &clip, uncovered, nullptr);
    RestoreDC(otl->dc, -1);
    InvalidateRgn(otl->edit, uncovered, FALSE);
    DeleteObject(uncovered);
  } else {
    InvalidateRect(otl->edit, nullptr, FALSE);
  }
  SetScrollPos(PresChildWindow(otl->pres, PRES_ID_VSCROLL), SB_CTL, otl->lineHeight ? target / otl->lineHeight : 0,
               TRUE);
}

// The line enumeration hands over a 32-bit value only: the caret's line comes back
// through this record.
struct CaretLine {
  TeRect rect{};
  bool found = false;
} g_caretLine;
// Returning 0 stops the enumeration after its first line, which is the caret's.
int16_t TakeFirstLine(uint32_t, TeStyle*, const TeRect* line) {
  g_caretLine.rect = *line;
  g_caretLine.found = true;
  return 0;
}

void ScrollToCaret(OtlView* otl) {
  if (otl->block == nullptr || otl->lineHeight <= 0) return;
  // The record is cleared first, because an enumeration without lines would otherwise leave the
  // result of an earlier call in it.
  g_caretLine = CaretLine{};
  TeBlockEnumLines(otl->block, 1, 1, TakeFirstLine, 0);
  const CaretLine line = g_caretLine;
  if (line.found) {
    const int top = otl->originY - otl->scrollPos;  // logical y of the window's top
    const int bottom = top - otl->client.bottom;
    // The step grows by whole lines until the caret's line fits. With lines of 16 units, a line
    // reaching 20 above the window gives -16, then -32. The loops also end at either end of the
    // scroll range.
    int delta = 0;
    while (line.rect.top > top - delta && otl->scrollPos + delta > 0) delta -= otl->lineHeight;
    while (line.rect.bottom < bottom - delta && otl->scrollPos + delta < otl->scrollMax) delta += otl->lineHeight;
    if (delta) ScrollBy(otl, delta);
  }
  OtlShowPageName(otl);
}

// The caret stays hidden during a mouse drag and while the frame lacks the focus. The test names
// the frame because the keyboard belongs to it and not to the text window.
void ShowCaretIfDisplayed(OtlView* otl) {
  if (otl->block && TeBlockIsDisplayed(otl->block) && otl->mouseMode == 0 && GetFocus() == otl->frame)
    TeBlockShowCaret(otl->block, 1);
}

// ---- painting ----

void PaintPaper(OtlView* otl, HDC dc, const TeRect& r) {
  // Callers pass their corners in different orders, so the edges are sorted first, with top as the
  // larger value.
  const int16_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
  const int16_t top = std::max(r.top, r.bottom), bottom = std::min(r.top, r.bottom);
  RECT fill{left, top, right, bottom};
  FillRect(dc, &fill, otl->paper);
  HGDIOBJ oldPen = SelectObject(dc, otl->bluePen);
  const int lh = std::max<int>(1, otl->lineHeight);
  // Rules at descent - 1 above every multiple of the line height.
  int y = (bottom / lh) * lh + otl->descent - 1;
  for (; y <= top + lh; y += lh) {
    // The loop starts at or below the area and runs a little past it, so rules outside the area
    // are skipped. With bottom 100, line height 16 and descent 4 the first y is 99, which is left
    // out, and the first rule drawn is at 115.
    if (y < bottom || y > top) continue;
    MoveTo(dc, left, y);
    LineTo(dc, right, y);
  }
  SelectObject(dc, otl->redPen);
  for (int x : {int{otl->ruleX}, otl->ruleX + otl->ruleGap}) {
    MoveTo(dc, x, top);
    LineTo(dc, x, bottom);
  }
  // The old pen goes back into the DC, because a pen that is still selected could not be deleted
  // later in DestroyRecord.
  SelectObject(dc, oldPen);
  // The pens and the brush above were used on the DC directly, so the pbc that was made for the
  // same DC is reset.
  if (otl->pbc) PBCReset(otl->pbc);
}

// The block was created with the text window's handle as its client value, and the engine hands
// that value back here. That is how the outline is found without a global.
void BackgroundHook(uint32_t window, uint32_t dc, const TeRect* rect) {
  OtlView* otl = FromWindow(static_cast<HWND>(window));
  if (otl == nullptr || rect == nullptr) return;
  PaintPaper(otl, static_cast<HDC>(dc), *rect);
}

int16_t FrameHook(uint32_t clientValue, uint16_t, const TePoint*, int16_t, const TeRect* oldFrame, uint16_t,
                  const TePoint*, int16_t, const TeRect* newFrame, uint16_t, TeRect*) {
  OtlView* otl = FromWindow(static_cast<HWND>(clientValue));
  if (otl == nullptr || newFrame == nullptr) return 0;
  otl->bounds = *newFrame;
  // With y pointing up, a higher bottom edge means less text. The strip is painted out to the
  // window's right edge, so the rules cross the whole width again.
  if (oldFrame && newFrame->bottom > oldFrame->bottom && otl->dc) {
    // The text became shorter: the freed strip below it is paper again.
    TeRect freed{oldFrame->left, newFrame->bottom, static_cast<int16_t>(otl->client.right), oldFrame->bottom};
    PaintPaper(otl, otl->dc, freed);
  }
  otl->lastFrame = *newFrame;
  // Nonzero lets the engine draw; the outline is always drawn.
  return 1;
}

void Paint(OtlView* otl) {
  PAINTSTRUCT ps;
  BeginPaint(otl->edit, &ps);
  // The caret is hidden while the paper and the text are drawn, and shown again at the end if its
  // conditions still hold.
  if (otl->block) TeBlockShowCaret(otl->block, 0);
  POINT corners[2] = {{ps.rcPaint.left, ps.rcPaint.top}, {ps.rcPaint.right, ps.rcPaint.bottom}};
  // The area to paint comes in pixels and is converted for the outline's own DC, on which all the
  // drawing is done. The DC from BeginPaint is not used.
  DPtoLP(otl->dc, corners, 2);
  const TeRect area{static_cast<int16_t>(corners[0].x), static_cast<int16_t>(corners[0].y),
                    static_cast<int16_t>(corners[1].x), static_cast<int16_t>(corners[1].y)};
  PaintPaper(otl, otl->dc, area);
  if (otl->block) {
    TeRect b{};
    TeBlockGetBounds(otl->block, &b);
    otl->bounds = b;
    const bool overlaps = !(area.right < b.left || area.left > b.right || area.bottom > b.top || area.top < b.bottom);
    if (overlaps && TeBlockIsDisplayed(otl->block)) TeBlockRedraw(otl->block, 0);
    // Resize sets this flag after a change of width. Switching the display off and on makes the
    // engine show the newly broken lines, and clearing the flag first makes it happen once.
    if (otl->redisplayPending && TeBlockIsDisplayed(otl->block)) {
      otl->redisplayPending = 0;
      TeBlockDisplayOff(otl->block);
      TeBlockDisplayOn(otl->block);
    }
  }
  EndPaint(otl->edit, &ps);
  ShowCaretIfDisplayed(otl);
}

// ---- creating ----

int16_t EditInit(OtlView* otl, HWND edit) {
  // Builds the tools in the order they need each other: DC, pbc, markers, fonts, engine. A return
  // of 0 may leave some of them made; the window procedure then calls DestroyRecord, which frees
  // what exists.
  otl->edit = edit;
  otl->dc = GetDC(edit);
  if (otl->dc == 0) return 0;
  GetClientRect(edit, &otl->client);
  otl->paper = CreateSolidBrush(RGB(255, 255, 128));
  otl->bluePen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  otl->redPen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  otl->fontSize = static_cast<int16_t>(HIWORD(GetDialogBaseUnits()));
  if (otl->fontSize <= 0) otl->fontSize = 16;
  PresInst* pres = otl->pres;
  MMHeapHandle heap = pres->heaps.heaps[0];
  otl->pbc = PBCCreate(heap, otl->dc, pres->palColors, pres->palColors ? 18 : 0);
  if (otl->pbc == nullptr) return 0;
  SetBkMode(otl->dc, TRANSPARENT);
  otl->markers = MarkerPortCreate(heap, otl->dc, otl->pbc);
  otl->ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  if (otl->markers == nullptr || otl->ic == 0) return 0;
  // The information context gets the same one-to-one mapping with y up as the window, so fonts are
  // measured there as they are drawn here.
  SetMapMode(otl->ic, MM_ANISOTROPIC);
  SetWindowExt(otl->ic, 1, 1);
  SetViewportExt(otl->ic, 1, -1);
  const XfMapping yUp{0, 0, 1, 1, 0, 0, 1, -1};
  otl->fonts = FMCreateContext(App().instance, otl->pbc, otl->markers, heap, otl->ic, &yUp);
  if (otl->fonts == nullptr) return 0;
  FMAttachDC(otl->fonts, otl->dc, 1);
  FMSetKerning(otl->fonts, 0);
  TeDeviceParams dev{heap, edit, otl->fonts, otl->pbc, static_cast<uint16_t>(GetDeviceCaps(otl->dc, TECHNOLOGY))};
  otl->engine = TeEngineCreate(&dev, nullptr);
  if (otl->engine == nullptr) return 0;
  TeEngineSetFrameHook(otl->engine, FrameHook);
  TeEngineSetBackgroundHook(otl->engine, BackgroundHook);
  FMSelectFont(otl->fonts, "Helvetica", static_cast<uint16_t>(otl->fontSize), 0, kBlack);
  if (const FMMetrics* m = FMGetMetrics(otl->fonts)) {
    // At least 1, because the line height is used as a divisor throughout.
    otl->lineHeight = static_cast<int16_t>(std::max(1, m->ascent + m->descent));
    otl->descent = static_cast<int16_t>(m->descent);
    // The highest multiple of the line height up to 30000: 30000 for 16, 29988 for 18. The rules
    // stand at fixed distances from such multiples, so the lines of text fall on them. Coordinates
    // have 16 bits and text grows downwards, so a start near the top leaves the most room.
    otl->textTop = static_cast<int16_t>((30000 / otl->lineHeight) * otl->lineHeight);
    otl->originY = static_cast<int16_t>(otl->textTop + m->externalLeading);
  } else {
    otl->textTop = static_cast<int16_t>((30000 / otl->lineHeight) * otl->lineHeight);
    otl->originY = otl->textTop;
  }
  ApplyMapping(otl);
  return 1;
}

void Resize(OtlView* otl, int width, int height) {
  otl->client = RECT{0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
  if (otl->dc) ApplyMapping(otl);
  const int lh = std::max<int>(1, otl->lineHeight);
  int visible = (height / lh) * lh;
  // Paging keeps two lines of the old view when there is room for that. A height of 200 with lines
  // of 16 gives 192, then 160, which is 10 lines. The result is never less than one line.
  if (visible > 2 * lh) visible -= 2 * lh;
  otl->pageScroll = static_cast<int16_t>(std::max(lh, visible));
  otl->linesPerPage = static_cast<int16_t>(std::max(1, otl->pageScroll / lh));
  otl->formatWidth = static_cast<int16_t>(std::max(1, width - 62));
  if (otl->block) {
    // A new width breaks the lines anew, so the total height changes and the scroll bar has to be
    // set again.
    TeBlockSetWidth(otl->block, static_cast<uint16_t>(otl->formatWidth));
    otl->redisplayPending = 1;
    SetScrollBar(otl);
  }
}

// Takes things down before what they were built on: block, story, heap, then engine, fonts,
// markers and pbc. Each pointer is cleared after use, so a second call does no harm. The DC is
// left to OtlDestroy, which still has the window to release it to.
void DestroyRecord(OtlView* otl) {
  if (otl->block) TeBlockDestroy(otl->block);
  otl->block = nullptr;
  if (otl->story) TeStoryDestroy(otl->story, 1);
  otl->story = nullptr;
  if (otl->heap) MMHeapKill(otl->heap);
  otl->heap = nullptr;
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(otl->paper), static_cast<HGDIOBJ>(otl->bluePen),
                    static_cast<HGDIOBJ>(otl->redPen)})
    if (o) DeleteObject(o);
  otl->paper = 0;
  otl->bluePen = otl->redPen = 0;
  if (otl->engine) TeEngineDestroy(otl->engine);
  otl->engine = nullptr;
  if (otl->fonts) FMDestroyContext(otl->fonts);
  otl->fonts = nullptr;
  if (otl->markers) MarkerPortDestroy(otl->markers);
  otl->markers = nullptr;
  if (otl->pbc) PBCDestroy(otl->pbc);
  otl->pbc = nullptr;
  if (otl->ic) DeleteDC(otl->ic);
  otl->ic = 0;
}

// ---- selection helpers ----

// Selects the caret's page: its title and every body paragraph after it.
void SelectPage(OtlView* otl) {
  // Goes back to the page's title, counts the paragraphs up to the next title, then selects that
  // many from the title on. A title with two body paragraphs gives a count of 3 and two extending
  // moves.
  TeBlock* b = otl->block;
  Collapse(otl);
  // Back to the title.
  TeBlockSelectUnit(b, 5, 0, 1);
  CollapseToStart(otl);
  while (!IsTitle(otl, SelStyle(otl))) {
    // No paragraph is left above, so body text before the first title is treated as a page of its
    // own.
    if (!TeBlockSelectUnit(b, 5, 3, 1)) break;
    CollapseToStart(otl);
  }
  // The title's place is saved here because the count below moves the caret away from it.
  TeBlockSaveSelection(b);
  // Forward to the paragraph before the next title.
  TePoint none{};
  (void)none;
  int count = 1;
  for (;;) {
    if (!TeBlockSelectUnit(b, 5, 4, 1)) break;
    const bool title = IsTitle(otl, SelStyle(otl));
    CollapseToStart(otl);
    if (title) break;
    ++count;
  }
  TeBlockRestoreSelection(b);
  // From the title's start over `count` paragraphs.
  TeBlockSelectUnit(b, 5, 0, 0);
  for (int i = 1; i < count; ++i) TeBlockMoveSelection(b, 5, 1, 0);
  TeBlockAdjustSelection(b, 3);
}

// The number of page titles in the selection.
int TitlesInSelection(OtlView* otl) {
  uint16_t changes = 0;
  TeBlockGetSelectionStyle(otl->block, &changes);
  int titles = 0;
  // The number of style changes is one less than the number of runs, so the loop includes the last
  // value. A selection in one style still gets one look.
  for (uint32_t i = 0; i <= changes; ++i) {
    TeStyle* s = TeBlockGetSelectionStyleN(otl->block, i);
    if (s == nullptr) break;
    if (IsTitle(otl, s)) ++titles;
  }
  return titles;
}

std::string SelectedTagged(TeBlock* b) {
  std::string s(TeBlockSelectedTextSize(b, 0), '\0');
  if (!s.empty()) TeBlockCopySelectedText(b, 0, s.data());
  s.resize(std::char_traits<char>::length(s.c_str()) < s.size() ? s.size() : s.size());
  return s;
}

// ---- keys ----

void MoveCaret(OtlView* otl, uint16_t unit, int forward, bool shift, int repeat = 1) {
  // With Shift the last argument is 0 and the selection grows; without it the caret moves alone.
  // Page Up and Page Down use the repeat count to go line by line.
  for (int i = 0; i < repeat; ++i) TeBlockMoveSelection(otl->block, unit, forward ? 1 : 0, shift ? 0 : 1);
  TeBlockShowCaret(otl->block, 1);
  ScrollToCaret(otl);
  OtlFindCaretPage(otl);
}

void MouseDown(OtlView* otl, LPARAM lParam, WPARAM wParam, bool doubleClick) {
  if (otl->block == nullptr) return;
  TeBlockShowCaret(otl->block, 0);
  POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  ToLogical(otl, &p);
  const bool shift = (wParam & MK_SHIFT) != 0;
  // A double click takes a whole word, except when the press before it hit a bullet. Then it stays
  // a plain click, so that the bullet test below can recognise it.
  const uint16_t unit = doubleClick && !otl->bulletHit ? 3 : 0;
  const TePoint at{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
  const uint16_t hit = TeBlockClickAt(otl->block, unit, &at, shift ? 0 : 1);
  bool bullet = false;
  // A press in a title is tried once more 12 units to the right, and it counts as on the bullet if
  // that place gives a hit too. The trial moves the caret, so the selection is saved around it.
  if (hit && !shift && IsTitle(otl, SelStyle(otl))) {
    TeBlockSaveSelection(otl->block);
    const TePoint further{static_cast<int16_t>(p.x + 12), static_cast<int16_t>(p.y)};
    bullet = TeBlockClickAt(otl->block, 0, &further, 1) != 0;
    TeBlockRestoreSelection(otl->block);
  }
  if (doubleClick && bullet) {
    otl->bulletHit = 0;
    OtlFindCaretPage(otl);
    // The command is posted, not sent, because it leaves the outliner and destroys the block. This
    // handler must be finished with the block before that.
    PostMessage(otl->pres->hwndPres, WM_COMMAND, 228, 0);
    return;
  }
  otl->bulletHit = bullet ? 1 : 0;
  if (bullet) {
    SelectPage(otl);
    if (g_module.dragCursor == 0) g_module.dragCursor = LoadCursor(App().resources, MAKEINTRESOURCE(9));
    if (g_module.dragCursor) SetCursor(g_module.dragCursor);
  }
  OtlFindCaretPage(otl);
  OtlShowPageName(otl);
  // With the mouse captured, moves and the release arrive even outside the window. MouseMove needs
  // them to scroll and MouseUp to end the drag.
  SetCapture(otl->edit);
  otl->down = otl->last = p;
  // Mode 2 drags a whole page and mode 1 extends a text selection. Mode 0 means that no button is
  // being followed.
  otl->mouseMode = bullet ? 2 : 1;
}

void MouseMove(OtlView* otl, LPARAM lParam) {
  if (otl->mouseMode == 0 || otl->block == nullptr) return;
  POINT device{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  POINT p = device;
  ToLogical(otl, &p);
  // Moves on the very spot of the press do not count as dragging, so a simple click leaves a caret
  // and no selection.
  if (otl->mouseMode == 1 && (p.x != otl->down.x || p.y != otl->down.y)) {
    const TePoint at{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
    TeBlockDragTo(otl->block, 0, &at);
  } else if (otl->mouseMode == 2 && g_module.dragCursor) {
    SetCursor(g_module.dragCursor);
  }
  otl->last = p;
  // Each move message beyond the upper or lower edge scrolls by one line, so a selection or a page
  // can be dragged past what is in view.
  if (device.y < 0) ScrollBy(otl, -otl->lineHeight);
  else if (device.y > otl->client.bottom) ScrollBy(otl, otl->lineHeight);
}

void MouseUp(OtlView* otl, LPARAM lParam) {
  if (otl->mouseMode == 0) return;
  ReleaseCapture();
  POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  ToLogical(otl, &p);
  // The page moves only if the pointer went up or down by more than half a line, so a slightly
  // unsteady click on a bullet changes nothing. With lines of 16 units, 8 is too little and 9 is
  // enough.
  if (otl->mouseMode == 2 && std::abs(p.y - otl->down.y) > otl->lineHeight / 2) {
    // The drop point is taken half a line lower than the pointer, so a release in the lower half
    // of a line counts for the line below.
    const TePoint drop{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y - otl->lineHeight / 2)};
    OtlMovePage(otl, 3, &drop);
  }
  // The mode must be 0 before the next call, which does not show a caret during a drag.
  otl->mouseMode = 0;
  ShowCaretIfDisplayed(otl);
}

LRESULT FrameCreate(HWND window, LPARAM lParam) {
  auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
  auto* pres = static_cast<PresInst*>(cs ? cs->lpCreateParams : nullptr);
  // The presentation normally comes with the creation data; otherwise the parent window is asked.
  // Without one no outliner is made and the window answers by default handling.
  if (pres == nullptr) pres = PresFromWindow(GetParent(window));
  if (pres == nullptr) return 0;
  OtlView* otl = new (std::nothrow) OtlView;
  if (otl == nullptr) return 0;
  otl->pres = pres;
  otl->frame = window;
  // Set before the text window is created, because that window looks up the outliner through the
  // presentation while handling its own WM_CREATE.
  pres->outliner = otl;
  SetWindowLong(window, 4, reinterpret_cast<LONG_PTR>(pres));
  // The commands are those OTLWNDPROC handles: 3 and 4 change the level, 1 and 2 move the page up
  // and down.
  struct Button {
    int command;
    uint16_t bitmap;
    int x;
  } const buttons[4] = {{3, 57, 42}, {4, 58, 64}, {1, 55, 110}, {2, 56, 132}};
  for (int i = 0; i < 4; ++i)
    otl->buttons[i] = IconBoxCreate(window, App().instance, App().resources, 0, 0x100, buttons[i].bitmap,
                                    buttons[i].command, buttons[i].x, 0, 22, 18);
  CreateWindow("VXWOutlinerEdit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, -1, -1, 0, 0, window,
               static_cast<HMENU>(0xFFFF), App().instance, pres);
  return 0;
}

void Scroll(OtlView* otl, int code, int position) {
  switch (code) {
    case SB_LINEUP: ScrollBy(otl, -otl->lineHeight); break;
    case SB_LINEDOWN: ScrollBy(otl, otl->lineHeight); break;
    case SB_PAGEUP: ScrollBy(otl, -otl->pageScroll); break;
    case SB_PAGEDOWN: ScrollBy(otl, otl->pageScroll); break;
    // The thumb's position is in lines, so it is multiplied by the line height and turned into a
    // distance from the present place. Messages sent while the thumb is still moving are ignored.
    case SB_THUMBPOSITION: ScrollBy(otl, position * otl->lineHeight - otl->scrollPos); break;
    default: break;
  }
  ShowCaretIfDisplayed(otl);
}

}  // namespace

// ---- styles of a paragraph ----

int OtlStyleSlot(const OtlView* otl, TeStyle* style) {
  // Styles are compared by pointer. A page's own style is in none of the five slots and gives -1,
  // just as null does.
  if (otl == nullptr || style == nullptr) return -1;
  for (int i = 0; i < 5; ++i)
    if (otl->styles[i] == style) return i;
  return -1;
}

// The new-page slot is left out on purpose: it marks a title whose page does not exist yet.
bool OtlIsBodyStyle(const OtlView* otl, TeStyle* style) {
  const int slot = OtlStyleSlot(otl, style);
  return slot == OTL_STYLE_LEVEL1 || slot == OTL_STYLE_LEVEL2 || slot == OTL_STYLE_LEVEL3 ||
         slot == OTL_STYLE_GRAPHICS;
}

// "P00007" gives 7. Both "P00000" and names that do not begin with P give 0, which no existing
// page has.
int OtlStylePageNumber(TeStyle* style) {
  const std::string name = NameOf(style);
  if (name.empty() || name[0] != 'P') return 0;
  return std::atoi(name.c_str() + 1);
}

uint16_t OtlTypingMode() { return g_module.typingMode; }

// ---- caret page, changes, status ----

namespace {
struct FindTitle {
  OtlView* otl;
  TeStyle* title = nullptr;
};
// The enumeration's callback gets no pointer of ours, so the search in progress is reached through
// this variable.
FindTitle* g_find = nullptr;
int16_t TitleLine(uint32_t, TeStyle* style, const TeRect*) {
  if (g_find == nullptr) return 0;
  // The first line in a title style is the answer, and returning 0 ends the enumeration there.
  // Body lines return 1 to go on.
  if (!OtlIsBodyStyle(g_find->otl, style)) {
    g_find->title = style;
    return 0;
  }
  return 1;
}
}  // namespace

// Runs from the caret's line to the title it belongs to and turns that title's style into a page
// number. The result is 0 under a new title or when no title was found. It must run again after
// edits that may put the caret under another title.
void OtlFindCaretPage(OtlView* otl) {
  if (otl == nullptr || otl->block == nullptr) return;
  FindTitle find{otl};
  // The outer search is kept and put back, so a search started during another one does not lose
  // the first one's result.
  FindTitle* outer = g_find;
  g_find = &find;
  TeBlockEnumLines(otl->block, 0, 0, TitleLine, 0);
  g_find = outer;
  otl->caretPage = 0;
  if (find.title == nullptr || find.title == otl->styles[OTL_STYLE_NEWPAGE]) return;
  for (size_t i = 0; i < otl->pages.size(); ++i)
    if (otl->pages[i].style == find.title) {
      otl->caretPage = static_cast<int16_t>(i + 1);
      return;
    }
  const std::string name = NameOf(find.title);
  if (name.size() != 6 || name[0] != 'P') return;  // a title in a style of its own: a new page
  DbgReport("Can't find level zero style");
}

// Marks the outline and the page last found by OtlFindCaretPage, so that call has to come first or
// the wrong page is marked. A new page has no entry to mark, and OtlUpdatePages writes such pages
// in any case.
void OtlMarkChanged(OtlView* otl) {
  if (otl == nullptr) return;
  otl->changed = 1;
  UndoDataChanged(otl->pres, 1, 0);
  if (otl->caretPage > 0 && static_cast<size_t>(otl->caretPage) <= otl->pages.size())
    otl->pages[static_cast<size_t>(otl->caretPage - 1)].changed = 1;
}

void OtlShowPageName(OtlView* otl) {
  if (otl == nullptr) return;
  std::string text;
  if (otl->caretPage > 0 && static_cast<size_t>(otl->caretPage) <= otl->pages.size()) {
    const OtlPageEntry& e = otl->pages[static_cast<size_t>(otl->caretPage - 1)];
    text = e.page ? e.page->name : "";
    if (e.hasGraphics) text += " [graphics]";
  } else {
    text = "[New page]";
  }
  // The field is set again only when the text differs, since this runs after every key and click.
  if (text == otl->shownName) return;
  otl->shownName = text;
  CtrlLineSetField(1, text.c_str(), otl->pres->hwndPres);
}

// ---- building, entering and leaving ----

int16_t OtlBuildText(OtlView* otl) {
  if (otl == nullptr || otl->story == nullptr) return 0;
  if (otl->block) TeBlockDestroy(otl->block);
  otl->block = TeBlockCreate(otl->story, nullptr, 0, static_cast<uint32_t>(otl->edit));
  if (otl->block == nullptr) return 0;
  TeBlockSetUseLocalAttrs(otl->block, 0);
  TeBlockSetBackground(otl->block, kWhite);
  TeBlockSetVertAlign(otl->block, 0);
  TeBlockSetHorzAlign(otl->block, 1);
  const TePoint anchor{kTextLeft, otl->textTop};
  TeBlockMoveTo(otl->block, &anchor);
  if (otl->formatWidth > 0) TeBlockSetWidth(otl->block, static_cast<uint16_t>(otl->formatWidth));
  // The styles must exist before the text comes in, because the markup refers to them by name.
  if (!SetupStyles(otl) || !CreatePageStyles(otl)) return 0;
  otl->changed = 0;
  if (!OtlPagesToMarkup(otl->pres, otl->block, 1)) return 0;
  // The caret goes to the end of the current page's title.
  const int current = GPageListIndexOf(otl->pres->pages, otl->pres->currentPage);
  TeBlockSelectUnit(otl->block, 7, 1, 1);
  CollapseToStart(otl);
  // Steps through the paragraphs until one has the current page's number in its style. If none has
  // it, the caret ends at an edge of the text. Without a known width or a current page the search
  // is left out.
  if (otl->formatWidth > 0 && current > 0) {
    TeBlockSelectUnit(otl->block, 5, 1, 2);
    for (;;) {
      if (OtlStylePageNumber(SelStyle(otl)) == current) break;
      if (!TeBlockSelectUnit(otl->block, 5, 4, 2)) {
        TeBlockSelectUnit(otl->block, 7, 1, 1);
        break;
      }
    }
    Collapse(otl);
  }
  OtlFindCaretPage(otl);
  return 1;
}

// Builds heap, story and text in that order, then turns on the display, and gives the frame the
// focus last. The frame's windows, fonts and engine must already exist from the creation of the
// windows.
int16_t OtlEnterView(PresInst* pres) {
  OtlView* otl = Of(pres);
  if (otl == nullptr || otl->engine == nullptr) return 0;
  UndoDiscardAll(pres);
  otl->heap = MMHeapCreate("Outliner", 0, 0, 0);
  if (otl->heap == nullptr) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  struct Client {
    MMHeapHandle heap;
  };
  static Client client;  // the story reads its heap from its client record's first field
  client.heap = otl->heap;
  otl->story = TeStoryCreate(otl->engine, &client);
  BusyBegin();
  PresSetTextEditMode(pres, 1);
  // A missing story and a failed build are treated alike, so both are cleaned up by OtlLeaveView
  // below.
  const int16_t built = otl->story != nullptr ? OtlBuildText(otl) : 0;
  if (!built) {
    // An empty outline would count every page as deleted at the next write-back:
    // the view is not entered.
    BusyEnd();
    OtlLeaveView(pres);
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  for (int id : {PRES_ID_HSCROLL, PRES_ID_PREV_BUTTON, PRES_ID_NEXT_BUTTON, PRES_ID_PAGE_STATUS, PRES_ID_LAYOUT_STATUS})
    EnableWindow(PresChildWindow(pres, id), 0);
  otl->scrollPos = 0;
  // The mapping is set before the display goes on, since the engine draws through the same DC.
  ApplyMapping(otl);
  TeBlockDisplayOn(otl->block);
  TeBlockGetBounds(otl->block, &otl->bounds);
  otl->lastFrame = TeRect{};
  if (otl->formatWidth > 0) ScrollToCaret(otl);
  SetScrollBar(otl);
  InvalidateRect(otl->edit, nullptr, FALSE);
  PresShowPageStatus(pres);
  // Forgetting the name last shown forces the field to be written, even if it is the same page as
  // when the view was last left.
  otl->shownName.clear();
  OtlShowPageName(otl);
  // The focus comes before the caret, which is shown only while the frame has it.
  SetFocus(otl->frame);
  ShowCaretIfDisplayed(otl);
  BusyEnd();
  return 1;
}

// Frees what belongs to one visit, the text, the page table and the heap, and keeps windows, fonts
// and engine for the next. It does not write edits back, so OtlWriteBack must have run before.
void OtlLeaveView(PresInst* pres) {
  OtlView* otl = Of(pres);
  if (otl == nullptr) return;
  if (otl->block) {
    TeBlockDisplayOff(otl->block);
    TeBlockShowCaret(otl->block, 0);
    TeBlockDestroy(otl->block);
    otl->block = nullptr;
  }
  if (otl->story) TeStoryDestroy(otl->story, 1);
  otl->story = nullptr;
  otl->pages.clear();
  otl->pages.shrink_to_fit();
  // Killed after the story, which takes its memory from this heap.
  if (otl->heap) MMHeapKill(otl->heap);
  otl->heap = nullptr;
  otl->changed = 0;
  PresSetTextEditMode(pres, 0);
  for (int id : {PRES_ID_PREV_BUTTON, PRES_ID_NEXT_BUTTON, PRES_ID_PAGE_STATUS, PRES_ID_LAYOUT_STATUS})
    EnableWindow(PresChildWindow(pres, id), 1);
}

void OtlDestroy(PresInst* pres) {
  OtlView* otl = Of(pres);
  // Also when the presentation failed before it kept the window's handle.
  if (otl == nullptr) return;
  // The windows are cut off from the presentation first, so messages that still arrive do not
  // reach the record being freed. The DC is released while its window exists.
  if (otl->frame && IsWindow(otl->frame)) SetWindowLong(otl->frame, 4, 0);
  if (otl->edit && IsWindow(otl->edit)) {
    SetWindowLong(otl->edit, 4, 0);
    if (otl->dc) ReleaseDC(otl->edit, otl->dc);
  }
  otl->dc = 0;
  DestroyRecord(otl);
  delete otl;
  pres->outliner = nullptr;
}

TeBlock* OtlGetText(PresInst* pres) {
  OtlView* otl = Of(pres);
  // Another view has no outline text to offer even though the record exists, so callers get null
  // there.
  if (otl == nullptr || pres->viewMode != PRES_VIEW_OUTLINER) return nullptr;
  return otl->block;
}

// For pages changed from outside while the outline is open. Unwritten edits are dropped, and if
// the build fails the display stays off.
void OtlRebuild(PresInst* pres) {
  OtlView* otl = Of(pres);
  if (otl == nullptr || otl->story == nullptr) return;
  if (otl->block) TeBlockDisplayOff(otl->block);
  if (OtlBuildText(otl) && otl->block) {
    TeBlockDisplayOn(otl->block);
    SetScrollBar(otl);
    InvalidateRect(otl->edit, nullptr, FALSE);
  }
}

void OtlTextChanged(PresInst* pres) {
  OtlView* otl = Of(pres);
  if (otl == nullptr || otl->block == nullptr) return;
  OtlFindCaretPage(otl);
  OtlMarkChanged(otl);
  SetScrollBar(otl);
}

void OtlClearSelection(PresInst* pres) {
  OtlView* otl = Of(pres);
  if (otl == nullptr || otl->block == nullptr) return;
  // Without this test OtlDelete would remove the character after the caret.
  if (TeBlockCountSelectedUnits(otl->block, 0) == 0) return;
  OtlDelete(otl, 0, 1, 1);
}

void OtlSetParaMark(TeBlock* block, uint16_t value) {
  if (block == nullptr) return;
  TeAttrSet set{};
  set.entries[TE_CLIENTSHORTONE] = {&value, TE_STATE_SET};
  TeBlockSaveSelection(block);
  TeBlockApplyAttributes(block, 5, &set);
  TeBlockRestoreSelection(block);
}

void OtlPasteText(PresInst* pres, uint16_t sourceKind, const char* tagged, uint32_t length) {
  OtlView* otl = Of(pres);
  if (otl == nullptr || otl->block == nullptr || tagged == nullptr) return;
  TeBlock* b = otl->block;
  TeBlockShowCaret(b, 0);
  TeBlockDisplayOff(b);
  TeStyle* caretStyle = SelStyle(otl);
  const bool intoTitle = IsTitle(otl, caretStyle);
  TeBlockSaveSelection(b);
  // Text of kind 1 is inserted in a different mode from the rest. The caret's style and the kind
  // of paragraph it stood in were noted before, because the insertion can change both.
  TeBlockInsertText(b, sourceKind == 1 ? 2 : 0, tagged, length);
  TeBlockRestoreSelection(b);
  // Keeping the page's own style here would repeat its number on several titles, and
  // OtlUpdatePages would make a copy of the page for each. The new-page style makes them new pages
  // instead.
  if (sourceKind == 1 && intoTitle) TeBlockApplyStyle(b, otl->styles[OTL_STYLE_NEWPAGE], 0);
  // The first paragraph is one style throughout, the one it begins with.
  TeBlockSaveSelection(b);
  CollapseToStart(otl);
  ParaStyle(otl, ParaFirstStyle(otl));
  TeBlockRestoreSelection(b);
  CollapseToEnd(otl);
  OtlFindCaretPage(otl);
  OtlMarkChanged(otl);
  // The last paragraph takes the caret paragraph's style, except that outline
  // text pasted into a title keeps the level it brought.
  ParaStyle(otl, sourceKind != 1 && intoTitle ? ParaFirstStyle(otl) : caretStyle);
  TeBlockDisplayOn(b);
  TeBlockShowCaret(b, 1);
  ScrollToCaret(otl);
  OtlMarkChanged(otl);
}

// ---- editing ----

void OtlEnterKey(OtlView* otl) {
  if (otl == nullptr || otl->block == nullptr) return;
  TeBlock* b = otl->block;
  TeBlockDisplayOff(b);
  // The page is marked before the break goes in, because afterwards the caret may stand under a
  // new title.
  OtlFindCaretPage(otl);
  OtlMarkChanged(otl);
  TeStyle* style = SelStyle(otl);
  if (IsTitle(otl, style)) {
    // An empty title and the end of the text take the other branch, since there is no title text
    // below the caret that should keep its page.
    if (TeBlockIsAtUnitStart(b, 5) && !TeBlockIsAtUnitEdge(b, 5, 0) && !TeBlockIsAtUnitEdge(b, 7, 0)) {
      // At the start of a title: a new empty title above it.
      TeBlockInsertBreak(b, 1);
      TeBlockMoveSelection(b, 0, 0, 1);
      ParaStyle(otl, otl->styles[OTL_STYLE_NEWPAGE]);
      // The old title has moved down by one paragraph and gets its style back, so its page number,
      // and with it the page's graphics, stay with the text.
      TeBlockMoveSelection(b, 0, 1, 1);
      ParaStyle(otl, style);
    } else {
      TeBlockInsertBreak(b, 1);
      // The part after the caret becomes a new page, while the part before it keeps the old one.
      // With the same style on both, the page would be copied at the write-back.
      ParaStyle(otl, otl->styles[OTL_STYLE_NEWPAGE]);
    }
  } else {
    // In body text the new paragraph goes on at the same level, so no style is set.
    TeBlockInsertBreak(b, 1);
  }
  OtlFindCaretPage(otl);
  TeBlockDisplayOn(b);
}

// A backward deletion is turned into a forward one: a selection is widened to whole units, a bare
// caret first steps back by one. A redisplay of 0 switches the display off during the work; any
// other value leaves it as it is.
void OtlDelete(OtlView* otl, uint16_t unit, int forward, int redisplay) {
  if (otl == nullptr || otl->block == nullptr) return;
  TeBlock* b = otl->block;
  const bool hasSelection = TeBlockCountSelectedUnits(b, 0) != 0;
  if (!forward) {
    if (hasSelection) {
      TeBlockSelectWholeUnits(b, unit, 0);
    } else if (TeBlockIsAtUnitStart(b, 7)) {
      OtlFindCaretPage(otl);
      OtlMarkChanged(otl);
      return;
    } else {
      TeBlockMoveSelection(b, unit, 0, 1);
    }
    unit = 0;
  }
  if (redisplay == 0) TeBlockDisplayOff(b);
  // Taken before the deletion, because two joined paragraphs must end in a single style, that of
  // the place where the deletion began.
  TeStyle* style = SelStyle(otl);
  const bool atTitleStart = IsTitle(otl, style) && TeBlockIsAtUnitStart(b, 5);
  TeBlockDeleteUnit(b, unit, 1);
  // When the deletion began at the start of a title, body text that moves up becomes the title.
  // Another title that moves up keeps its own style, so it does not lose its page to the deleted
  // one.
  if (!atTitleStart) {
    ParaStyle(otl, style);
  } else if (OtlIsBodyStyle(otl, SelStyle(otl))) {
    ParaStyle(otl, style);
  }
  OtlFindCaretPage(otl);
  OtlMarkChanged(otl);
  if (redisplay == 0) TeBlockDisplayOn(b);
}

void OtlChangeLevel(OtlView* otl, int step) {
  if (otl == nullptr || otl->block == nullptr) return;
  TeBlock* b = otl->block;
  TeBlockShowCaret(b, 0);
  TeBlockDisplayOff(b);
  TeBlockSaveSelection(b);
  // A bare caret counts as one paragraph, so the buttons and keys work without a selection.
  const uint32_t count = std::max<uint32_t>(1, TeBlockCountSelectedUnits(b, 5));
  CollapseToStart(otl);
  // The step moves along this row: -1 turns Level2 into the first body level, and +1 turns a title
  // into body text. A title that becomes body no longer names its page, so the write-back removes
  // the page unless another title names it.
  TeStyle* const sequence[4] = {otl->styles[OTL_STYLE_NEWPAGE], otl->styles[OTL_STYLE_LEVEL1],
                                otl->styles[OTL_STYLE_LEVEL2], otl->styles[OTL_STYLE_LEVEL3]};
  for (uint32_t i = 0; i < count; ++i) {
    TeStyle* s = SelStyle(otl);
    int at = 0;
    for (int k = 0; k < 4; ++k)
      if (sequence[k] == s) at = k;
    if (IsTitle(otl, s)) at = 0;
    const int next = at + step;
    // A step past either end leaves the paragraph as it is. A title raised further therefore keeps
    // its page style and is not turned into a new page.
    if (next >= 0 && next < 4) {
      ParaStyle(otl, sequence[next]);
      OtlFindCaretPage(otl);
      OtlMarkChanged(otl);
    }
    if (i + 1 < count && !TeBlockSelectUnit(b, 5, 4, 1)) break;
    CollapseToStart(otl);
  }
  TeBlockRestoreSelection(b);
  OtlFindCaretPage(otl);
  TeBlockDisplayOn(b);
  TeBlockShowCaret(b, 1);
}

namespace {

// The paragraph index of the caret (the number of paragraph ends before it).
size_t CaretParagraph(OtlView* otl) {
  // Selects from the caret back to the start of the text and counts the paragraph ends in it. With
  // two ends before the caret the result is 2, the index in the list from OtlSplitParagraphs. The
  // selection is put back.
  TeBlock* b = otl->block;
  TeBlockSaveSelection(b);
  CollapseToStart(otl);
  TeBlockMoveSelection(b, 7, 0, 0);
  const std::string before = SelectedTagged(b);
  TeBlockRestoreSelection(b);
  return OtlCountParagraphEnds(before);
}

// Puts the caret at the start of paragraph n.
void CaretToParagraph(OtlView* otl, size_t n) {
  TeBlock* b = otl->block;
  TeBlockSelectUnit(b, 5, 1, 1);
  // Stops at the last paragraph if n is too large, so the caret stays within the text.
  for (size_t i = 0; i < n; ++i)
    if (!TeBlockSelectUnit(b, 5, 4, 1)) break;
  CollapseToStart(otl);
}

}  // namespace

// Kind 1 moves the caret's page up, 2 moves it down and 3 drops it at a point. The order is worked
// out on a list of paragraphs and the whole text is then replaced, so until that moment a failure
// leaves the outline as it was.
void OtlMovePage(OtlView* otl, int kind, const TePoint* drop) {
  if (otl == nullptr || otl->block == nullptr) return;
  TeBlock* b = otl->block;
  if (TitlesInSelection(otl) > 1) {
    DbgReport("Can only move single page.");
    return;
  }
  std::vector<OtlParagraph> paras;
  size_t caret = 0, target = 0;
  try {
    std::string whole(TeBlockTextSize(b), '\0');
    if (!whole.empty()) TeBlockGetText(b, whole.data());
    while (!whole.empty() && whole.back() == '\0') whole.pop_back();
    paras = OtlSplitParagraphs(whole);
    caret = CaretParagraph(otl);
    if (kind == 3 && drop) {
      TeBlockSaveSelection(b);
      // A trial click turns the drop point into a paragraph index. The selection is put back
      // because the page to move is still found from it.
      TeBlockClickAt(b, 0, drop, 1);
      target = CaretParagraph(otl);
      TeBlockRestoreSelection(b);
    }
  } catch (const std::bad_alloc&) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return;
  }
  if (paras.empty() || caret >= paras.size()) return;
  // The pages as ranges of paragraphs: [start, end).
  std::vector<std::pair<size_t, size_t>> pages;
  for (size_t i = 0; i < paras.size(); ++i) {
    // Paragraphs with the titles at 0 and 2 of five give the ranges 0 to 2 and 2 to 5. Body text
    // before the first title gets a range of its own, which the tests below keep in its place.
    if (paras[i].title || pages.empty()) pages.push_back({i, i + 1});
    else pages.back().second = i + 1;
  }
  size_t p = 0;
  // The last range that starts at or before the caret wins: with the ranges above and the caret in
  // paragraph 3, p is 1.
  for (size_t k = 0; k < pages.size(); ++k)
    if (pages[k].first <= caret) p = k;
  if (!paras[pages[p].first].title) return;  // body text before the first title does not move
  // Where the page goes: before page `before` (pages.size() for the end).
  size_t before = 0;
  if (kind == 1) {
    if (p == 0 || !paras[pages[p - 1].first].title) return;
    before = p - 1;
  } else if (kind == 2) {
    if (p + 1 >= pages.size()) return;  // the last page does not move down
    // Behind the next page means before the one after it. For the last page but one this equals
    // the number of pages, which stands for the end.
    before = p + 2;
  } else {
    if (target >= pages[p].first && target < pages[p].second) return;  // dropped inside itself
    before = pages.size();
    // A drop on a title puts the page before it, and a drop on body text puts it after that body's
    // page. When no title follows, the end stays as the place.
    for (size_t k = 0; k < pages.size(); ++k)
      if (pages[k].first >= target && paras[pages[k].first].title) {
        before = k;
        break;
      }
    // Before itself or before its own successor is where the page already stands, so nothing is
    // touched or marked as changed.
    if (before == p || before == p + 1) return;
  }
  std::vector<size_t> order;
  // The loop goes one past the last page so that a move to the end is reached. With three pages, p
  // 0 and before 2, the order becomes second, first, third.
  for (size_t k = 0; k <= pages.size(); ++k) {
    if (k == before)
      for (size_t i = pages[p].first; i < pages[p].second; ++i) order.push_back(i);
    if (k < pages.size() && k != p)
      for (size_t i = pages[k].first; i < pages[k].second; ++i) order.push_back(i);
  }
  std::string text;
  size_t movedAt = 0;
  try {
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i] == pages[p].first) movedAt = i;
      if (i) text += "<=";
      // Each paragraph's text begins with its own style tag, so it keeps its level and page number
      // wherever it lands.
      text += paras[order[i]].text;
    }
  } catch (const std::bad_alloc&) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return;
  }
  TeBlockShowCaret(b, 0);
  TeBlockDisplayOff(b);
  // With everything selected, the insertion replaces the old text in one go. The caret then has to
  // be found again from the moved title's index.
  TeBlockSelectUnit(b, 7, 1, 0);
  TeBlockInsertText(b, 0, text.data(), static_cast<uint32_t>(text.size()));
  CaretToParagraph(otl, movedAt);
  OtlFindCaretPage(otl);
  OtlMarkChanged(otl);
  // Every page of the outline may now stand elsewhere: all are rewritten.
  for (OtlPageEntry& e : otl->pages) e.changed = 1;
  TeBlockDisplayOn(b);
  SetScrollBar(otl);
  InvalidateRect(otl->edit, nullptr, FALSE);
  TeBlockShowCaret(b, 1);
  ScrollToCaret(otl);
}

void OtlKey(OtlView* otl, UINT message, WPARAM key, LPARAM) {
  if (otl == nullptr || otl->block == nullptr) return;
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  // Most keys are handled when pressed. Insert alone is taken at its release.
  if (message == WM_KEYUP && key != VK_INSERT) return;
  TeBlock* b = otl->block;
  TeBlockShowCaret(b, 0);
  if (message == WM_KEYUP) {
    if (!shift) {
      g_module.typingMode = g_module.typingMode ? 0 : 1;
      TeBlockSetOvertype(b, g_module.typingMode);
    }
  } else if (message == WM_KEYDOWN) {
    // The first number is the unit to move by: 0 a character, 1 a line, 3 a word and 7 the whole
    // text. Ctrl picks the larger unit for the arrows, Home, End and Delete, and Shift extends the
    // selection.
    switch (key) {
      case VK_PRIOR: MoveCaret(otl, 1, 0, shift, otl->linesPerPage); break;
      case VK_NEXT: MoveCaret(otl, 1, 1, shift, otl->linesPerPage); break;
      case VK_HOME: MoveCaret(otl, ctrl ? 7 : 2, 0, shift); break;
      case VK_END: MoveCaret(otl, ctrl ? 7 : 2, 1, shift); break;
      case VK_LEFT: MoveCaret(otl, ctrl ? 3 : 0, 0, shift); break;
      case VK_RIGHT: MoveCaret(otl, ctrl ? 3 : 0, 1, shift); break;
      case VK_UP: MoveCaret(otl, ctrl ? 4 : 1, 0, shift); break;
      case VK_DOWN: MoveCaret(otl, ctrl ? 4 : 1, 1, shift); break;
      case VK_DELETE:
        // With Shift held the key does nothing here.
        if (!shift) OtlDelete(otl, ctrl ? 3 : 0, 1, 0);
        break;
      default: break;
    }
  } else if (message == WM_CHAR) {
    const unsigned ch = static_cast<unsigned>(key) & 0xFF;
    // Ctrl with a bracket may arrive as the bracket or as its control code. The code for "[" is
    // 0x1B, the same as Escape, so the state of Ctrl decides, and a plain Escape falls through to
    // the empty branch below.
    if (ctrl && (ch == ']' || ch == 0x1D)) {
      OtlChangeLevel(otl, -1);
    } else if (ctrl && (ch == '[' || ch == 0x1B)) {
      OtlChangeLevel(otl, 1);
    } else if (ctrl && (ch == 'J' || ch == 'j' || ch == 0x0A)) {
      TeBlockInsertBreak(b, 2);
      OtlFindCaretPage(otl);
      OtlMarkChanged(otl);
    } else if (ch == 0x1B) {
    } else if (ch == '\b') {
      OtlDelete(otl, 0, 0, 0);
    } else if (ch == '\t') {
      OtlChangeLevel(otl, shift ? -1 : 1);
    } else if (ch == '\r' || ch == '\n') {
      OtlEnterKey(otl);
    } else if (!ctrl || ch >= 0x20) {
      // Typing replaces a selection. OtlDelete does the removal so that the joined paragraphs keep
      // to the rules for titles and levels.
      if (TeBlockCountSelectedUnits(b, 0) != 0) OtlDelete(otl, 0, 1, 0);
      TeBlockTypeChar(b, static_cast<uint16_t>(ch));
      OtlFindCaretPage(otl);
      OtlMarkChanged(otl);
    }
  }
  // Runs after every key, since text and caret may both have changed. The range must be right
  // before the scrolling, which is limited by it.
  SetScrollBar(otl);
  TeBlockShowCaret(b, 1);
  ScrollToCaret(otl);
}

// ---- the gate of every command ----

int16_t OtlWriteBack(OtlView* otl, int stay) {
  // With no text there is nothing to write, and 1 lets the command go on.
  if (otl == nullptr || otl->block == nullptr) return 1;
  PresInst* pres = otl->pres;
  TeBlock* b = otl->block;
  BusyBegin();
  TeBlockShowCaret(b, 0);
  TeBlockDisplayOff(b);
  // The number of titles up to the caret names the page that becomes current.
  int titles = 0;
  try {
    std::string whole(TeBlockTextSize(b), '\0');
    if (!whole.empty()) TeBlockGetText(b, whole.data());
    while (!whole.empty() && whole.back() == '\0') whole.pop_back();
    const std::vector<OtlParagraph> paras = OtlSplitParagraphs(whole);
    const size_t caret = CaretParagraph(otl);
    // Counts the titles up to and including the caret's paragraph. OtlUpdatePages puts the pages
    // in the order of their titles, so a caret in the body of the third title means page 3. The
    // count is taken first, while the old text still stands.
    for (size_t i = 0; i < paras.size() && i <= caret; ++i) titles += paras[i].title ? 1 : 0;
  } catch (const std::bad_alloc&) {
    // Without the count the write-back still goes on; merely the choice of the current page is
    // left out.
    titles = 0;
  }
  int16_t result = 1;
  if (otl->changed) {
    result = OtlUpdatePages(pres);
    if (!result) {
      // The write-back failed or was cancelled, so the outliner stays the view, and the buttons of
      // the other two views must not look pressed.
      IconBoxSelect(PresChildWindow(pres, PRES_ID_PAGEVIEW_BUTTON), 0);
      IconBoxSelect(PresChildWindow(pres, PRES_ID_SORTER_BUTTON), 0);
    }
  }
  if (result) {
    otl->changed = 0;
    if (titles > 0) {
      if (GPage* page = GPageListNth(pres->pages, titles)) OtlPages().setCurrent(pres, page);
    }
    // Page numbers in the old styles no longer match the new order, so an outline that stays open
    // is built afresh. When the view is about to be left that work is saved.
    if (stay) OtlBuildText(otl);
  }
  // Tested again because the rebuild replaces the block and may fail to make a new one.
  if (otl->block) {
    TeBlockDisplayOn(otl->block);
    SetScrollBar(otl);
    InvalidateRect(otl->edit, nullptr, FALSE);
    ShowCaretIfDisplayed(otl);
  }
  BusyEnd();
  return result;
}

// A result of 1 lets the command run and 0 stops it. Commands not named here are refused, so a new
// command that should work in the outliner must be added to one of the groups.
int16_t OtlBeforeCommand(PresInst* pres, uint16_t command) {
  OtlView* otl = Of(pres);
  if (otl == nullptr) return 1;
  switch (command) {
    case 64: case 76:
      // Closing asks whether to save: the outline's edits must be in the pages by then, or
      // a "yes" would save the pages without them.
      return otl->changed ? OtlWriteBack(otl, 1) : 1;
    // These run without a write-back, so the pages may still lack the latest edits while they do.
    case 61: case 62: case 63: case 67: case 68: case 70: case 71: case 72: case 73:
    case 142: case 143: case 144: case 622: case 623: case 624: case 625: case 629: case 630: case 631:
    case 641: case 642: case 644: case 645: case 646: case 661: case 662: case 663: case 664: case 681:
    case 683: case 684: case 685: case 686: case 687: case 688: case 689:
    case 701: case 702: case 703: case 704: case 705: case 706: case 707:
      return 1;
    // These need the pages up to date but leave the outliner open, so the outline is rebuilt
    // afterwards. A failed or cancelled write-back stops the command.
    case 65: case 66: case 69: case 231: case 628: case 643:
      return OtlWriteBack(otl, 1);
    // The outline is not rebuilt for these, because the view is left. Command 228 is also what a
    // double click on a title's bullet posts.
    case 228: case 229: case 975: case 976:
      return OtlWriteBack(otl, 0);
    case 145:
      // The selected text is removed first, so that what the command brings takes its place.
      if (otl->block && TeBlockCountSelectedUnits(otl->block, 0) != 0) OtlDelete(otl, 0, 1, 0);
      return 1;
    default:
      return 0;
  }
}

// ---- window procedures ----

LRESULT OTLWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(window, message, wParam, lParam, kLogLevel);
  // Handled before the lookup, because the window has no presentation stored until FrameCreate
  // puts it there.
  if (message == WM_CREATE) return FrameCreate(window, lParam);
  OtlView* otl = FromWindow(window);
  if (otl == nullptr) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_SIZE: {
      // The text window lies below the button strip, which is 18 pixels high. A frame lower than
      // that gives a height of 0 instead of a negative one.
      if (otl->edit)
        SetWindowPos(otl->edit, 0, 0, 18, LOWORD(lParam), std::max(0, static_cast<int>(HIWORD(lParam)) - 18),
                     SWP_NOZORDER | SWP_NOREDRAW);
      return 0;
    }
    case WM_SETFOCUS:
      if (otl->block && TeBlockIsDisplayed(otl->block)) TeBlockShowCaret(otl->block, 1);
      return 0;
    case WM_KILLFOCUS:
      if (otl->block) TeBlockShowCaret(otl->block, 0);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      OtlKey(otl, message, wParam, lParam);
      return 0;
    case WM_VSCROLL:
      // The scroll bar's code in wParam, the thumb position in the low word of lParam.
      Scroll(otl, LOWORD(wParam), static_cast<int16_t>(LOWORD(lParam)));
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 3: OtlChangeLevel(otl, -1); break;
        case 4: OtlChangeLevel(otl, 1); break;
        case 1: OtlMovePage(otl, 1, nullptr); break;
        case 2: OtlMovePage(otl, 2, nullptr); break;
        default: break;
      }
      // A click on a button takes the focus away, and the keys are handled by the frame, so the
      // focus is fetched back.
      SetFocus(window);
      return 0;
    case WM_MOUSEACTIVATE: SetFocus(window); return MA_ACTIVATE;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT OTLEDITWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(window, message, wParam, lParam, kLogLevel);
  if (message == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    auto* pres = static_cast<PresInst*>(cs ? cs->lpCreateParams : nullptr);
    OtlView* otl = Of(pres);
    // Stored before EditInit runs, since the hooks it installs find the outline through this
    // value.
    SetWindowLong(window, 4, reinterpret_cast<LONG_PTR>(pres));
    if (otl == nullptr || !EditInit(otl, window)) {
      // The parts already made are freed but the record stays. With the engine null, this window
      // falls back to default handling and OtlEnterView refuses to open the view.
      if (otl) DestroyRecord(otl);
      SetWindowLong(window, 4, 0);
    }
    return 0;
  }
  OtlView* otl = FromWindow(window);
  if (otl == nullptr || otl->engine == nullptr) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_SIZE: Resize(otl, LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_PAINT: Paint(otl); return 0;
    // Paint covers the whole area with paper itself, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
      SetFocus(otl->frame);
      MouseDown(otl, lParam, wParam, false);
      return 0;
    case WM_LBUTTONDBLCLK:
      SetFocus(otl->frame);
      MouseDown(otl, lParam, wParam, true);
      return 0;
    case WM_MOUSEMOVE: MouseMove(otl, lParam); return 0;
    case WM_LBUTTONUP: MouseUp(otl, lParam); return 0;
    case WM_SETCURSOR:
      // While a page is dragged the drag cursor stays; otherwise the text cursor is set at each
      // move.
      if (otl->mouseMode == 2 && g_module.dragCursor) {
        SetCursor(g_module.dragCursor);
        return 1;
      }
      SetCursor(LoadCursor(0, IDC_IBEAM));
      return 1;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

// ---- joining ----

namespace {

// Nothing happens while no other page in the list has the name. Otherwise a number is added from 2
// on, so a second "Plans" becomes "Plans 2". The old name is cut to 70 characters to make room for
// the number.
void NameUnique(PresInst*, GPageList* list, GPage* page) {
  if (!GPageNameUsed(list, page->name, page)) return;
  char base[GPAGE_NAME_SIZE];
  std::snprintf(base, sizeof base, "%s", page->name);
  for (int n = 2; n < 10000; ++n) {
    char name[GPAGE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%.70s %d", base, n);
    if (!GPageNameUsed(list, name, page)) {
      std::snprintf(page->name, sizeof page->name, "%s", name);
      return;
    }
  }
}
int AssignLayout(PresInst*, GPage* page, GPage* master) {
  const int ok = GPageSetMaster(page, master);
  TBlkBringUpToDate(page);  // the layout's text blocks and their prompts
  return ok;
}
// The page leaves its list before it is deleted, so the list never holds a freed page.
void RemovePage(PresInst*, GPage* page) {
  GPageListUnlink(page);
  GPageDelete(page);
}
void SetCurrent(PresInst* pres, GPage* page) { GPageMakeCurrent(pres, page); }
void TakeTextBlock(GPage* page, int16_t n) { TBlkReplace(page, n); }

// A full set of working steps, so each call through OtlPages finds a function even if no others
// were installed.
const OtlPageHooks kPageFallback{NameUnique, AssignLayout, RemovePage, SetCurrent, TakeTextBlock};
OtlPageHooks g_pages = kPageFallback;

// The page commands' own steps, which the program's outline uses: names made
// unique as new pages are named, layouts assigned with their placeholders, pages
// removed and made current as those commands do it.
void CmdNameUnique(PresInst* pres, GPageList* list, GPage* page) {
  // The name is made unique in a copy and then written back to the page.
  char name[GPAGE_NAME_SIZE];
  std::snprintf(name, sizeof name, "%s", page->name);
  PageMakeUniqueName(pres, list, name);
  std::snprintf(page->name, sizeof page->name, "%s", name);
}
int CmdAssignLayout(PresInst* pres, GPage* page, GPage* master) {
  const int n = GPageListIndexOf(pres->masters, master);
  // PageAssignLayout takes the master's number in the list. A master that is not in the list has
  // none and is assigned by pointer instead.
  if (n == 0) return AssignLayout(pres, page, master);
  const int ok = PageAssignLayout(pres, page, n);
  TBlkBringUpToDate(page);
  return ok;
}
void CmdRemovePage(PresInst* pres, GPage* page) {
  const int n = page->list != nullptr ? GPageListIndexOf(page->list, page) : 0;
  // A page outside any list has no place for the page command to work with, so it is deleted
  // directly.
  if (n == 0) {
    RemovePage(pres, page);
    return;
  }
  PageRemoveFromList(pres, page->list, n);
}
const OtlPageHooks kPageCommands{CmdNameUnique, CmdAssignLayout, CmdRemovePage, PageSetCurrent, TBlkReplace};

int BeforeCommandSeam(PresInst* pres, UINT command) {
  return OtlBeforeCommand(pres, static_cast<uint16_t>(command));
}

}  // namespace

void OtlSetPageHooks(const OtlPageHooks* hooks) {
  // Starts from the fallback each time, so nothing of an earlier set survives. Entries left null
  // keep the fallback, and a null set brings it back whole.
  g_pages = kPageFallback;
  if (hooks == nullptr) return;
  if (hooks->makeUniqueName) g_pages.makeUniqueName = hooks->makeUniqueName;
  if (hooks->assignLayout) g_pages.assignLayout = hooks->assignLayout;
  if (hooks->removeFromList) g_pages.removeFromList = hooks->removeFromList;
  if (hooks->setCurrent) g_pages.setCurrent = hooks->setCurrent;
  if (hooks->takeTextBlock) g_pages.takeTextBlock = hooks->takeTextBlock;
}

const OtlPageHooks& OtlPages() { return g_pages; }

// Ties the outliner into the program: window procedures, the gate for commands, the view's entry
// points and the page steps.
void OtlJoinApp(AppSubsystemHooks* hooks) {
  if (hooks) {
    hooks->otlWndProc = OTLWNDPROC;
    hooks->otlEditWndProc = OTLEDITWNDPROC;
  }
  // The present set is read, changed in one place and installed again, so what other parts have
  // put there stays. The same is done for the edit hooks below.
  CmdSeamHooks seams = CmdSeams();
  seams.otlBeforeCommand = BeforeCommandSeam;
  CmdSeamInstall(&seams);
  PresEditHooks edit = PresEdit();
  edit.otlEnterView = OtlEnterView;
  edit.otlLeaveView = OtlLeaveView;
  edit.otlDestroy = OtlDestroy;
  PresSetEditHooks(&edit);
  OtlSetPageHooks(&kPageCommands);
  TxtMenuJoin();
}

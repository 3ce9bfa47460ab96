// The device adapter: the engine's only way to the font manager, the pen and brush
// context, the window's caret and the client's heap, and the off-screen buffering of
// damaged bands (a band is drawn into a bitmap whose background is filled first, then
// copied to the screen in one blit).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "text/te_compose.h"

namespace {

// Turns engine requests into font manager and GDI calls. Text calls answer 0 or do nothing when
// the device record carries no font context. Buffered drawing is a begin, draw, end sequence:
// begin gives a memory DC the page's own mapping and a bitmap for the visible band, so drawing
// uses the same coordinates as on screen, and end copies the band out and drops the bitmap. The
// memory DC stays in the off-screen record for later bands until the output DC changes or the
// record is freed.
constexpr double kTenthDegree = 0.001745329252;

FMContext* Fonts(const TeDeviceParams* copy) { return copy != nullptr ? copy->fontContext : nullptr; }

FMTextRun Run(const char* chars, uint16_t count) { return FMTextRun{count, chars}; }

void FillWith(HDC dc, PBCContext* pbc, const TeRect& r, uint32_t background) {
  const FMDrawHooks& d = FMDraw();
  // Without the hook the low 24 bits serve as the colour. The top byte is cleared because GDI
  // reads it as a palette selector: 0x02FF8000 becomes 0x00FF8000.
  const COLORREF rgb = d.pbcColorToRGB != nullptr ? d.pbcColorToRGB(pbc, background) : (background & 0x00FFFFFFu);
  HBRUSH brush = CreateSolidBrush(rgb);
  HGDIOBJ old = SelectObject(dc, brush);
  // PatBlt takes a signed extent, so a y-up rectangle works unchanged: top 700 and bottom 650 give
  // a height of -50, filling from 700 down to 650.
  PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
  // The old brush goes back first, since GDI does not delete an object that is still selected into
  // a DC.
  SelectObject(dc, old);
  DeleteObject(brush);
}

// The part of a y-up page rectangle inside the DC's clip box; false when nothing is.
bool ClipToBox(HDC dc, const TeRect& page, TeRect& out) {
  RECT box{};
  if (GetClipBox(dc, &box) == ERROR) return false;
  // Either vertical order is accepted for both rectangles; from here on "top" is the larger y.
  int boxTop = std::max<int>(box.top, box.bottom), boxBottom = std::min<int>(box.top, box.bottom);
  int pageTop = std::max<int>(page.top, page.bottom), pageBottom = std::min<int>(page.top, page.bottom);
  int left = std::max<int>(page.left, box.left), right = std::min<int>(page.right, box.right);
  // With y growing upwards the intersection takes the lower top and the higher bottom: a page of
  // 700 to 100 and a box of 500 to 300 give 500 to 300.
  int top = std::min(pageTop, boxTop), bottom = std::max(pageBottom, boxBottom);
  if (left >= right || bottom >= top) return false;
  // The result never reaches outside the page rectangle, so these casts cannot cut off a value
  // that came from a larger clip box.
  out = TeRect{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
               static_cast<int16_t>(bottom)};
  return true;
}

}  // namespace

// ---- parameters and memory ----

TeDeviceParams* TeDeviceCreate(const TeDeviceParams* params) {
  // The record's own heap supplies its block, so this works before any engine exists; params must
  // not be null.
  auto* copy = static_cast<TeDeviceParams*>(TeHeapAlloc(params->heap, sizeof(TeDeviceParams)));
  *copy = *params;
  return copy;
}

void TeDeviceCopy(const TeDeviceParams* src, TeDeviceParams* dst) { *dst = src != nullptr ? *src : TeDeviceParams{}; }

void TeDeviceFree(TeDeviceParams* copy) { TeFree(copy); }

void* TeDeviceAlloc(uint32_t size, const TeDeviceParams* copy) { return TeHeapAlloc(copy->heap, size); }

// Keeps just the heap handle, so later allocations through TeDeviceHolderAlloc need no device
// record. The holder is a block of its own and goes back through TeDeviceHeapHolderFree.
TeHeapHolder* TeDeviceHeapHolder(const TeDeviceParams* copy) {
  auto* holder = static_cast<TeHeapHolder*>(TeHeapAlloc(copy->heap, sizeof(TeHeapHolder)));
  holder->heap = copy->heap;
  return holder;
}

void* TeDeviceHolderAlloc(uint32_t size, const TeHeapHolder* holder) { return TeHeapAlloc(holder->heap, size); }
void TeDeviceHeapHolderFree(TeHeapHolder* holder) { TeFree(holder); }
void TeDeviceFreeBlock(void* block) { TeFree(block); }

// ---- fonts and measuring ----

void TeDeviceSelectFont(const TeFontAttrs* attrs, const TeDeviceParams* copy) {
  FMContext* fc = Fonts(copy);
  if (fc == nullptr || attrs == nullptr) return;
  // An empty face name asks for the default face.
  const char* name = attrs->faceName != nullptr ? attrs->faceName : "";
  // Attributes that are null are passed as 0, not left out, so a partly filled set does not mean
  // "keep the current size, emphasis or colour".
  FMSelectFont(fc, name, attrs->size != nullptr ? *attrs->size : 0, attrs->emphasis != nullptr ? *attrs->emphasis : 0,
               attrs->color != nullptr ? static_cast<uint32_t>(*attrs->color) : 0);
}

uint16_t TeDeviceGetMetrics(const TeDeviceParams* copy, TeDeviceMetrics* out) {
  FMContext* fc = Fonts(copy);
  const FMMetrics* m = fc != nullptr ? FMGetMetrics(fc) : nullptr;
  // On a 0 return, out is left as the caller had it.
  if (m == nullptr) return 0;
  *out = TeDeviceMetrics{static_cast<uint8_t>(m->breakChar), m->breakWidth, m->ascent, m->descent};
  return 1;
}

int16_t TeDeviceMeasure(const TeDeviceParams* copy, const char* chars, uint16_t count) {
  FMContext* fc = Fonts(copy);
  FMTextRun run = Run(chars, count);
  return fc != nullptr ? FMMeasureText(fc, &run) : 0;
}

int16_t TeDeviceCharWidths(const TeDeviceParams* copy, const char* chars, uint16_t count, int16_t* widths) {
  FMContext* fc = Fonts(copy);
  FMTextRun run = Run(chars, count);
  return fc != nullptr ? FMGetCharWidths(fc, &run, widths) : 0;
}

int16_t TeDeviceAddAdvance(const TeDeviceParams* copy, int16_t distance) {
  FMContext* fc = Fonts(copy);
  return fc != nullptr ? FMAddAdvance(fc, distance) : 0;
}

void TeDeviceAdvancePosition(const TeDeviceParams* copy) {
  if (FMContext* fc = Fonts(copy)) FMAdvancePosition(fc);
}

int16_t TeDeviceGetAdvance(const TeDeviceParams* copy) {
  FMContext* fc = Fonts(copy);
  return fc != nullptr ? FMGetAdvance(fc) : 0;
}

void TeDeviceMoveTo(const TeDeviceParams* copy, const TePoint* point, const TePoint* centre, int16_t angle) {
  FMContext* fc = Fonts(copy);
  if (fc == nullptr) return;
  POINT p{point != nullptr ? point->x : int16_t{0}, point != nullptr ? point->y : int16_t{0}};
  if (angle != 0 && centre != nullptr && FMDraw().rotatePoints != nullptr) {
    POINT c{centre->x, centre->y};
    // The angle counts tenths of a degree: 900 becomes about 1.5708 radians, a quarter turn. The
    // same point is source and destination, so p holds the turned position afterwards.
    FMDraw().rotatePoints(c, angle * kTenthDegree, 1, &p, &p);
  }
  // Set on each move, also for 0, so that an angle from an earlier rotated line does not carry
  // over to this one.
  FMSetAngle(fc, angle);
  FMPoint at{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
  FMMoveTo(fc, &at);
}

int TeDeviceTextOut(const TeDeviceParams* copy, const char* chars, uint16_t count) {
  FMContext* fc = Fonts(copy);
  FMTextRun run = Run(chars, count);
  return fc != nullptr ? FMTextOut(fc, &run) : 0;
}

int TeDeviceDrawBullet(const TeDeviceParams* copy, const char* bullet, uint32_t color) {
  FMContext* fc = Fonts(copy);
  return fc != nullptr ? FMDrawBullet(fc, bullet, color) : 0;
}

int16_t TeDeviceBulletWidth(const TeDeviceParams* copy, const char* bullet) {
  FMContext* fc = Fonts(copy);
  return fc != nullptr ? FMBulletWidth(fc, bullet) : 0;
}

// ---- drawing support ----

TeOffscreen* TeDeviceBeginBuffer(const TeDeviceParams* copy, TeBackgroundHook hook, TeOffscreen* rec,
                                 const TeRect* page, uint32_t background) {
  FMContext* fc = Fonts(copy);
  // A caller that passes null must keep the returned record, which comes back on the early exits
  // too. Its fields are read below before they are set, so the allocation has to arrive
  // zero-filled.
  if (rec == nullptr) rec = static_cast<TeOffscreen*>(TeHeapAlloc(copy->heap, sizeof(TeOffscreen)));
  if (fc == nullptr || page == nullptr) return rec;
  uint16_t flag = 0;
  HDC out = FMGetDC(fc, &flag);
  if (out == 0) return rec;
  if (out != rec->screenDC) {
    // Another output DC (another view): the buffer DC is made again to match it.
    if (rec->bufferDC != 0) {
      // The font context lets go of the old DC before it is deleted, so it never holds a dead
      // handle.
      FMClearBufferDC(fc, rec->bufferDC);
      DeleteDC(rec->bufferDC);
    }
    rec->bufferDC = CreateCompatibleDC(out);
    // A new memory DC starts in MM_TEXT, with y growing downwards. The mode must match before the
    // extents are copied, because GDI ignores extents in the fixed mapping modes.
    SetMapMode(rec->bufferDC, GetMapMode(out));
    // Keeps text output from painting its character cells over the background that was filled in
    // first.
    SetBkMode(rec->bufferDC, TRANSPARENT);
    rec->screenDC = out;
    rec->deviceFlag = flag;
    FMSetBufferDC(fc, rec->bufferDC);
  }
  TeRect band{};
  // With nothing visible no bitmap is selected, and the matching TeDeviceEndBuffer finds
  // savedBitmap at 0 and returns.
  if (!ClipToBox(out, *page, band)) return rec;
  // Copied for each band, since the mapping may change while the output DC stays the same. The two
  // extents come packed in one DWORD, and the 16-bit casts restore the sign: a high word of 0xFC18
  // is -1000, a y-up extent. Window extents go before viewport extents, as isotropic mapping
  // requires.
  DWORD ext = GetWindowExt(out);
  SetWindowExt(rec->bufferDC, static_cast<int16_t>(LOWORD(ext)), static_cast<int16_t>(HIWORD(ext)));
  ext = GetViewportExt(out);
  SetViewportExt(rec->bufferDC, static_cast<int16_t>(LOWORD(ext)), static_cast<int16_t>(HIWORD(ext)));
  POINT corners[2] = {{band.left, band.top}, {band.right, band.bottom}};
  LPtoDP(out, corners, 2);
  // The band's corner that lies at the bitmap's top-left (the left and top edges
  // for the page's y-up mapping).
  SetViewportOrg(rec->bufferDC, 0, 0);
  // This page point lands on bitmap pixel 0,0. For a y-up band with left 100, top 500 and bottom
  // 300 it is (100, 500).
  SetWindowOrg(rec->bufferDC, corners[0].x <= corners[1].x ? band.left : band.right,
               corners[0].y <= corners[1].y ? band.top : band.bottom);
  int w = std::abs(corners[1].x - corners[0].x), h = std::abs(corners[1].y - corners[0].y);
  // Made from the output DC: a fresh memory DC holds a monochrome bitmap, and a bitmap compatible
  // with that would lose the colours.
  HBITMAP bitmap = w > 0 && h > 0 ? CreateCompatibleBitmap(out, w, h) : 0;
  // Without a bitmap the band is filled directly on the output and the drawing that follows goes
  // there unbuffered.
  if (bitmap == 0) {
    TeDeviceFillBackground(copy, hook, &band, background);
    return rec;
  }
  // The DC's original bitmap is kept for TeDeviceEndBuffer; while it is stored here, the band
  // counts as open.
  rec->savedBitmap = static_cast<HBITMAP>(SelectObject(rec->bufferDC, bitmap));
  rec->x = band.left;
  // The blit starts at the lower edge with a positive height in page units: top 500 and bottom 300
  // are stored as y 300 and height 200.
  rec->y = band.bottom;
  rec->width = static_cast<int16_t>(band.right - band.left);
  rec->height = static_cast<int16_t>(band.top - band.bottom);
  if (hook != nullptr) hook(copy->window, rec->bufferDC, &band);
  else FillWith(rec->bufferDC, copy->pbcContext, band, background);
  FMBufferOn(fc);
  if (copy->pbcContext != nullptr && FMDraw().pbcGetDC != nullptr && FMDraw().pbcSetDC != nullptr) {
    uint16_t paletteOff = 0;
    // The palette flag is read and handed back unchanged, so that only the DC of the pen and brush
    // context is switched.
    FMDraw().pbcGetDC(copy->pbcContext, &paletteOff);
    FMDraw().pbcSetDC(copy->pbcContext, rec->bufferDC, paletteOff);
  }
  return rec;
}

TeOffscreen* TeDeviceEndBuffer(const TeDeviceParams* copy, TeOffscreen* rec) {
  if (rec == nullptr || rec->savedBitmap == 0) return rec;
  // Source and destination coordinates are equal because both DCs map the page alike. The copy
  // must come before the bitmap is taken out of the buffer DC.
  BitBlt(rec->screenDC, rec->x, rec->y, rec->width, rec->height, rec->bufferDC, rec->x, rec->y, SRCCOPY);
  // Putting the original bitmap back returns the band's bitmap, which can now be deleted.
  HGDIOBJ band = SelectObject(rec->bufferDC, rec->savedBitmap);
  DeleteObject(band);
  // Closes the band, so a second call does nothing.
  rec->savedBitmap = 0;
  if (FMContext* fc = Fonts(copy)) FMBufferOff(fc);
  if (copy != nullptr && copy->pbcContext != nullptr && FMDraw().pbcGetDC != nullptr &&
      FMDraw().pbcSetDC != nullptr) {
    uint16_t paletteOff = 0;
    FMDraw().pbcGetDC(copy->pbcContext, &paletteOff);
    // Later pen and brush output goes to the screen again, not into the memory DC without its
    // band.
    FMDraw().pbcSetDC(copy->pbcContext, rec->screenDC, paletteOff);
  }
  return rec;
}

// Expects the band to be ended already, since the bitmap is deleted in TeDeviceEndBuffer and not
// here. The record itself is freed, so the caller must drop its pointer.
int TeDeviceFreeBuffer(const TeDeviceParams* copy, TeOffscreen* rec) {
  if (rec == nullptr) return 0;
  if (rec->bufferDC != 0) {
    if (FMContext* fc = Fonts(copy)) FMClearBufferDC(fc, rec->bufferDC);
    DeleteDC(rec->bufferDC);
  }
  TeFree(rec);
  return 0;
}

void TeDeviceFillBackground(const TeDeviceParams* copy, TeBackgroundHook hook, const TeRect* page,
                            uint32_t background) {
  FMContext* fc = Fonts(copy);
  if (fc == nullptr || page == nullptr) return;
  uint16_t flag = 0;
  HDC out = FMGetDC(fc, &flag);
  // Print and metafile output get no background from the engine.
  if (out == 0 || !flag) return;
  if (hook != nullptr) hook(copy->window, out, page);
  else FillWith(out, copy->pbcContext, *page, background);
}

void TeDeviceInvert(const TeDeviceParams* copy, const TeRect* page) {
  FMContext* fc = Fonts(copy);
  if (fc == nullptr || page == nullptr) return;
  HDC out = FMGetDC(fc, nullptr);
  if (out == 0) return;
  RECT r{page->left, page->top, page->right, page->bottom};
  // Inverting is its own undo: a second call with the same rectangle restores the pixels.
  InvertRect(out, &r);
}

// Works in device pixels and converts back, so the minimum width and the bar's thickness stay the
// same at any zoom.
TeRect TeDeviceCaretRect(HDC out, const TeRect* page, uint16_t full) {
  POINT p[2] = {{page->left, page->top}, {page->right, page->bottom}};
  LPtoDP(out, p, 2);
  int left = std::min(p[0].x, p[1].x), right = std::max(p[0].x, p[1].x);
  int top = std::min(p[0].y, p[1].y), bottom = std::max(p[0].y, p[1].y);
  if (right == left) right = left + 1;  // an empty selection: a one-pixel bar
  // The short form is a two-pixel bar just below the rectangle: device rows 40 to 60 become 60 to
  // 62.
  if (!full) {
    top = bottom;
    bottom = top + 2;
  }
  POINT q[2] = {{static_cast<decltype(POINT::x)>(left), static_cast<decltype(POINT::y)>(top)},
                {static_cast<decltype(POINT::x)>(right), static_cast<decltype(POINT::y)>(bottom)}};
  DPtoLP(out, q, 2);
  return TeRect{static_cast<int16_t>(std::min(q[0].x, q[1].x)), static_cast<int16_t>(q[0].y),
                static_cast<int16_t>(std::max(q[0].x, q[1].x)), static_cast<int16_t>(q[1].y)};
}

void TeDevicePlaceCaret(const TeDeviceParams* copy, const TeRect* page, uint16_t full) {
  FMContext* fc = Fonts(copy);
  if (fc == nullptr || page == nullptr) return;
  uint16_t flag = 0;
  HDC out = FMGetDC(fc, &flag);
  if (out == 0 || !flag) return;  // print and metafile output have no caret
  TeRect r = TeDeviceCaretRect(out, page, full);
  // The new caret replaces the previous one and starts hidden until TeDeviceShowCaret. In y-up
  // coordinates bottom minus top is negative, hence the absolute value.
  CreateCaret(copy->window, 0, r.right - r.left, std::abs(r.bottom - r.top));
  // The caret stands at the rectangle's left and bottom.
  SetCaretPos(r.left, r.bottom);
}

// Windows counts hides, so two hide calls need two show calls before the caret appears again.
void TeDeviceShowCaret(const TeDeviceParams* copy, uint16_t show) {
  if (copy == nullptr) return;
  if (show) ShowCaret(copy->window);
  else HideCaret(copy->window);
}

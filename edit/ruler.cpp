// The text ruler: a small window over the frame of the text being edited in the
// page view, with a scale in the presentation's unit, three markers dragged with
// the mouse (first-line indent, paragraph indent, right edge), three buttons for
// the outline level of what is typed and four for the paragraph alignment. Also
// what starting and ending text editing records for undo.
#include "edit/ruler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/dbg.h"
#include "app/loadres.h"
#include "app/subsys.h"
#include "app/tavapp.h"
#include "app/tavicon.h"
#include "app/unitfld.h"
#include "graphics/oogs_text.h"
#include "graphics/xform.h"
#include "pres/drawwnd.h"
#include "pres/pagebmp.h"
#include "pres/presedit.h"
#include "pres/ttextblk.h"

namespace {

// Shows and runs the text ruler and brackets a text-editing session. TRBeginTextEdit makes the
// ruler and issues the undoable command; TREndTextEdit drops that command again if nothing was
// modified. The window finds its presentation through its extra bytes and the TRRuler through the
// presentation. Place fixes the window and the two limits from the text frame, Refresh reads the
// object's attributes into buttons and markers, and a drag or click writes attributes back. Place
// therefore has to run before markers are positioned.
constexpr int kLogLevel = 2;
constexpr uint16_t kMarkerBitmaps[3] = {34, 35, 36};
constexpr uint16_t kLevelBitmaps[3] = {26, 27, 28};
constexpr uint16_t kAlignBitmaps[4] = {30, 31, 32, 33};
constexpr uint16_t kMarkerCodes[3] = {TXA_FIRSTINDENT, TXA_PARAINDENT, TXA_PARARINDENT};

// Values every ruler shares, measured when the first one is made.
struct Shared {
  bool ready = false;
  HFONT font = 0;
  int textHeight = 0, scaleHeight = 0, zeroWidth = 0;
  int buttonWidth = 0, buttonHeight = 0;
  int markerHeight = 0, markerStrip = 0, minWidth = 0;
} g_shared;

// The window's extra bytes are zero until Create stores the presentation there, so an early
// message gets null here.
TRRuler* RulerOf(HWND window) {
  auto* pres = reinterpret_cast<PresInst*>(GetWindowLong(window, 0));
  return pres ? static_cast<TRRuler*>(pres->ruler) : nullptr;
}
PresInst* PresOf(HWND window) { return reinterpret_cast<PresInst*>(GetWindowLong(window, 0)); }

// The fallback is returned for a null object as well as for an attribute the object cannot supply,
// so callers need no check of their own.
OogsLong Attr(OogsObject* o, uint16_t code, OogsLong fallback = 0) {
  OogsLong v = fallback;
  if (o == nullptr || !OogsGetAttr(o, code, &v)) return fallback;
  return v;
}

// The extent has 16-bit members, so the value is limited to 32000 either way before the cast,
// which would otherwise wrap. The result is a length without sign. With no transform, units and
// pixels are taken as equal; ToUnits follows the same rules in reverse.
int ToPixels(PresInst* pres, int32_t units) {
  if (pres->xfDraw == nullptr) return units;
  SIZE s{static_cast<int16_t>(std::clamp<int32_t>(units, -32000, 32000)), 0};
  XfLPtoDPExtent(pres->xfDraw, &s);
  return std::abs(s.cx);
}
int32_t ToUnits(PresInst* pres, int pixels) {
  if (pres->xfDraw == nullptr) return pixels;
  SIZE s{static_cast<int16_t>(std::clamp(pixels, -32000, 32000)), 0};
  XfDPtoLPExtent(pres->xfDraw, &s);
  return std::abs(s.cx);
}

// On failure the two outputs are left untouched, so a caller can preset sizes to fall back on, as
// CreateRuler does with 9 by 7.
bool BitmapSize(uint16_t id, int* w, int* h) {
  HBITMAP b = LoadResBitmap(App().resources, id);
  if (b == 0) return false;
  BITMAP bm{};
  GetObject(b, sizeof bm, &bm);
  DeleteObject(b);
  *w = bm.bmWidth;
  *h = bm.bmHeight;
  return true;
}

void MeasureShared(HWND window) {
  if (g_shared.ready) return;
  HDC dc = GetDC(window);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  // A negative height asks for the character height without the internal leading: eight points at
  // 96 dots an inch give 96 * 8 / 72 = 10 pixels.
  g_shared.font = CreateFont(-(dpi * 8 / 72), 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 33, "Helv");
  HGDIOBJ old = SelectObject(dc, g_shared.font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  g_shared.textHeight = tm.tmHeight;
  g_shared.scaleHeight = tm.tmHeight * 5 / 4;
  g_shared.zeroWidth = LOWORD(GetTextExtent(dc, "0", 1));
  // The font must be out of the device context before that is released, since it is kept for later
  // painting.
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  int w = 0, h = 0;
  if (BitmapSize(kLevelBitmaps[0], &w, &h)) {
    g_shared.buttonWidth = w;
    g_shared.buttonHeight = h;
  }
  if (BitmapSize(kMarkerBitmaps[2], &w, &h)) g_shared.markerHeight = h;
  g_shared.markerStrip = g_shared.markerHeight + 2;
  // Room for the offset of the alignment buttons plus four of them. With buttons 20 wide that is
  // 70 + 80 = 150 pixels, so a narrow text frame does not cut them off.
  g_shared.minWidth = 4 * g_shared.buttonWidth + g_shared.buttonWidth * 7 / 2;
  g_shared.ready = true;
}

int AlignX() { return g_shared.buttonWidth * 7 / 2; }

// Exactly one button of a set is down, held as a single bit. The exclusive-or finds the buttons
// whose state differs: going from 001 to 100 gives 101, so the first and third are redrawn and the
// middle one does not flicker. Redrawing happens later, through WM_DRAWITEM, which reads the new
// bits.
void PressButton(HWND window, TRRuler* r, bool level, int index) {
  uint16_t& bits = level ? r->levelBits : r->alignBits;
  const int first = level ? TR_LEVEL_FIRST : TR_ALIGN_FIRST, count = level ? 3 : 4;
  const uint16_t now = static_cast<uint16_t>(1u << index);
  for (int i = 0; i < count; ++i)
    if (((bits ^ now) >> i) & 1) InvalidateRect(GetDlgItem(window, first + i), nullptr, FALSE);
  bits = now;
}

void EnableAlignment(HWND window, bool on) {
  for (int i = 0; i < 4; ++i) EnableWindow(GetDlgItem(window, TR_ALIGN_FIRST + i), on);
}

// Marker rectangles from the marker values.
void PlaceMarkers(PresInst* pres, TRRuler* r) {
  const int bottom = g_shared.buttonHeight + g_shared.markerStrip;
  for (int i = 0; i < 3; ++i) {
    TRMarker& m = r->markers[i];
    int left = 0;
    // The two indents are measured rightwards from the left limit and the right edge leftwards
    // from the right limit, with the marker centred on the spot. With the limit at 6, an indent of
    // 40 pixels and a marker 9 wide, left is 6 + 40 - 4 = 42.
    if (i < 2) left = r->leftLimit + ToPixels(pres, m.value) - m.width / 2;
    else left = r->rightLimit - ToPixels(pres, m.value) - m.width / 2;
    m.rect = RECT{static_cast<int16_t>(left), static_cast<int16_t>(bottom - m.height),
                  static_cast<int16_t>(left + m.width), static_cast<int16_t>(bottom)};
  }
  r->strip = RECT{0, static_cast<int16_t>(g_shared.buttonHeight), static_cast<int16_t>(r->rect.right - r->rect.left),
                  static_cast<int16_t>(bottom)};
}

void Place(PresInst* pres, TRRuler* r) {
  if (pres->hwndRuler == 0 || r->object == nullptr) return;
  int16_t box[4] = {};
  OogsGetPoints(r->object, RP_BOX, box);
  POINT corners[2] = {{std::min(box[0], box[2]), std::max(box[1], box[3])},
                      {std::max(box[0], box[2]), std::min(box[1], box[3])}};
  DrawWndToDevice(pres, corners, 2);
  // The corners are sorted again after the conversion, because the device's vertical axis may run
  // the other way.
  const int frameLeft = std::min(corners[0].x, corners[1].x), frameRight = std::max(corners[0].x, corners[1].x);
  const int frameTop = std::min(corners[0].y, corners[1].y);
  const int markerWidth = r->markers[0].width;
  const int height = g_shared.scaleHeight + g_shared.markerStrip + g_shared.buttonHeight + 1;
  const int frameWidth = frameRight - frameLeft;
  const int width = std::max(frameWidth + markerWidth + 5, g_shared.minWidth);
  // Half a marker and a small margin stay free on the left so that a marker at indent 0 is fully
  // visible. For a frame from 100 to 300 and markers 9 wide, the limits are 6 and 206 and the
  // window starts at 94, so both limits lie exactly over the frame's edges.
  r->leftLimit = static_cast<int16_t>(markerWidth / 2 + 2);
  r->rightLimit = static_cast<int16_t>(r->leftLimit + frameWidth);
  const int left = frameLeft - r->leftLimit;
  const int top = frameTop - height;
  r->rect = RECT{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + width),
                 static_cast<int16_t>(top + height)};
  MoveWindow(pres->hwndRuler, left, top, width, height, TRUE);
  // Needs the limits and the window rectangle just computed.
  PlaceMarkers(pres, r);
}

void Refresh(PresInst* pres, TRRuler* r) {
  HWND w = pres->hwndRuler;
  OogsObject* o = r->object;
  int level = static_cast<int>(Attr(o, TXA_SCOPE, 1));
  // A level outside 1 to 3 has no button, so the first is shown as pressed.
  if (level < 1 || level > 3) level = 1;
  PressButton(w, r, true, level - 1);
  const int align = std::clamp(static_cast<int>(Attr(o, TXA_QUAD, 0)), 0, 3);
  PressButton(w, r, false, align);
  // A text without a fixed width has no right edge to drag. This flag then hides the fourth
  // alignment button and keeps the third marker from being painted, hit or used as a limit.
  r->rightEdge = static_cast<int16_t>(Attr(o, TXA_FIXEDWIDTH, 1) != 0);
  ShowWindow(GetDlgItem(w, TR_ALIGN_FIRST + 3), r->rightEdge ? SW_SHOW : SW_HIDE);
  for (int i = 0; i < 3; ++i) r->markers[i].value = static_cast<int32_t>(Attr(o, kMarkerCodes[i], 0));
  PlaceMarkers(pres, r);
  InvalidateRect(w, &r->strip, TRUE);
  const int16_t placeholder = pres->currentPage && TBlkIsTextBlock(o) ? 1 : 0;
  // The buttons are enabled or disabled only when the state changes. CreateRuler sets the first
  // state itself, so it has to disable them there too.
  if (placeholder != r->placeholder) {
    r->placeholder = placeholder;
    EnableAlignment(w, !placeholder);
  }
}

void DrawBitmap(HDC dc, uint16_t id, int x, int y) {
  HBITMAP b = LoadResBitmap(App().resources, id);
  if (b == 0) return;
  BITMAP bm{};
  GetObject(b, sizeof bm, &bm);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, b);
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  // The bitmap must be selected out of the memory context before either of them can be deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(b);
}

// The scale: label step, subdivisions and label digits of each unit.
struct UnitScale {
  int labelStep;
  int series[5];
  int digits;
};
// Indexed by the presentation's unit number, so the order of the rows is fixed.
constexpr UnitScale kScales[5] = {
    {10, {1, 2, 10, 20, 20}, 3},  // mm
    {1, {1, 2, 10, 20, 20}, 2},   // cm
    {1, {1, 2, 4, 8, 16}, 2},     // inch
    {24, {1, 2, 12, 24, 24}, 3},  // point
    {2, {1, 2, 12, 24, 24}, 2},   // pica
};

void DrawScale(PresInst* pres, TRRuler* r, HDC dc, const RECT& strip) {
  // Without grid settings the scale is in inches. The clamp keeps an odd unit number inside the
  // table.
  const int unit = pres->unitsGrid ? std::clamp<int>(pres->unitsGrid->unit, 0, 4) : 2;
  const UnitScale& u = kScales[unit];
  const int half = r->markers[0].width / 2;
  // The same offset as the left limit in Place, so the scale's zero stands over the frame's left
  // edge.
  const int left = strip.left + half + 2, right = strip.right - half;
  int step = u.labelStep;
  int labelPx = ToPixels(pres, UnitToInternal(pres, step));
  const int labelWidth = u.digits * g_shared.zeroWidth;
  // With a label distance of zero the drawing loop below would never pass the right end.
  if (labelPx <= 0) return;
  int sub = 0;
  // Keeps the finest subdivision whose spacing is still wider than a label. For inches at 96
  // pixels and labels 12 wide, 96 / 4 = 24 passes but 96 / 8 = 12 does not, so it settles on 4.
  for (int i = 0; i < 5; ++i)
    if (labelPx / u.series[i] > labelWidth) sub = u.series[i];
  // Runs when even the labels are too close. A step of 10 mm covering 8 pixels, with labels 18
  // wide, doubles to 20 and then 40, which covers 32. The bound on the step ends the loop when
  // ToPixels has reached its limit and the distance no longer grows.
  while (sub == 0 && labelPx <= labelWidth && step < 100000) {
    step *= 2;
    labelPx = ToPixels(pres, UnitToInternal(pres, step));
  }
  if (sub == 0) sub = 1;
  HPEN pen = CreatePen(PS_DOT, 1, RGB(128, 128, 128));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldFont = SelectObject(dc, g_shared.font);
  SetBkMode(dc, TRANSPARENT);
  const int base = strip.bottom - 1;
  for (int n = 0;; ++n) {
    const int x = left + static_cast<int>(static_cast<int64_t>(n) * labelPx);
    if (x > right) break;
    MoveTo(dc, x, base);
    LineTo(dc, x, strip.top + 1);
    char text[8];
    // Labels show the last three digits, so 1000 reads as 0 and the text fits its buffer.
    std::snprintf(text, sizeof text, "%d", (n * step) % 1000);
    TextOut(dc, x + 2, strip.top + 1, text, static_cast<int>(std::char_traits<char>::length(text)));
    // Ticks stand at the odd subdivisions: with four of them at a quarter and three quarters, and
    // with one there are none.
    for (int k = 1; k < sub; k += 2) {
      const int tx = x + labelPx * k / sub;
      if (tx > right) break;
      MoveTo(dc, tx, base);
      LineTo(dc, tx, base - (strip.bottom - strip.top) / 3);
    }
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void Paint(HWND window, PresInst* pres, TRRuler* r) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &r->strip, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  for (int i = 0; i < 3; ++i) {
    if (i == 2 && !r->rightEdge) continue;
    DrawBitmap(dc, kMarkerBitmaps[i], r->markers[i].rect.left, r->markers[i].rect.top);
  }
  // With an empty brush Rectangle draws the outline alone and does not paint over the markers.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  RECT scale{client.left, static_cast<int16_t>(client.bottom - g_shared.scaleHeight - 1), client.right, client.bottom};
  FillRect(dc, &scale, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  Rectangle(dc, scale.left, scale.top, scale.right, scale.bottom);
  SelectObject(dc, oldBrush);
  DrawScale(pres, r, dc, scale);
  EndPaint(window, &ps);
}

// ---- dragging a marker ----

void BeginDrag(HWND window, TRRuler* r, POINT p) {
  if (r->placeholder) return;
  // Markers are tried in order, so where the two indents overlap the first-line indent is picked
  // up.
  for (int i = 0; i < 3; ++i) {
    if (i == 2 && !r->rightEdge) continue;
    const RECT& m = r->markers[i].rect;
    if (p.x >= m.left && p.x < m.right && p.y >= m.top && p.y < m.bottom) {
      r->dragIndex = static_cast<int16_t>(i);
      r->dragOffset = static_cast<int16_t>(p.x - m.left);
      r->dragging = 1;
      // Capturing the mouse keeps the moves and the button release coming when the pointer leaves
      // this narrow window.
      SetCapture(window);
      return;
    }
  }
}

// Moves only the marker's rectangle; the value and the text stay as they are until EndDrag.
void DragTo(HWND window, TRRuler* r, POINT p) {
  if (!r->dragging) return;
  TRMarker& m = r->markers[r->dragIndex];
  const int half = m.width / 2;
  int left = p.x - r->dragOffset;
  if (r->dragIndex < 2) {
    // An indent marker's centre can reach the left limit but not pass it. To the right it stops at
    // the right-edge marker, and without one it has no stop here.
    left = std::max(left, r->leftLimit - half);
    if (r->rightEdge) left = std::min<int>(left, r->markers[2].rect.left);
  } else {
    // The right-edge marker may not move so far left that its right side falls short of either
    // indent marker's right side. The second limit keeps its centre at or before the frame's edge.
    left = std::max<int>(left, std::max(r->markers[0].rect.right, r->markers[1].rect.right) - m.width);
    left = std::min(left, r->rightLimit - half);
  }
  if (left == m.rect.left) return;
  // Both the old and the new rectangle are invalidated, since the marker has to vanish from one
  // and appear in the other.
  InvalidateRect(window, &m.rect, TRUE);
  m.rect.right = static_cast<int16_t>(left + m.width);
  m.rect.left = static_cast<int16_t>(left);
  InvalidateRect(window, &m.rect, TRUE);
}

void EndDrag(HWND window, PresInst* pres, TRRuler* r) {
  if (!r->dragging) return;
  r->dragging = 0;
  ReleaseCapture();
  TRMarker& m = r->markers[r->dragIndex];
  const int centre = m.rect.left + m.width / 2;
  // The inverse of the placement in PlaceMarkers: left 42 and width 9 give a centre of 46, and
  // less the limit of 6 that is 40 pixels. A result below zero is stored as 0.
  const int pixels = r->dragIndex < 2 ? centre - r->leftLimit : r->rightLimit - centre;
  m.value = ToUnits(pres, std::max(0, pixels));
  OogsObject* o = r->object;
  OogsSetAttr(o, kMarkerCodes[r->dragIndex], m.value);
  OogsMarkChanged(o, 1);
  if (pres->currentContext) OogsInvalidateObject(pres->currentContext, o);
  // Placing the markers again from the stored value moves the marker to where the rounded value
  // really lies.
  PlaceMarkers(pres, r);
  InvalidateRect(window, &r->strip, TRUE);
  // Typing continues in the text, so the focus goes back to the parent window.
  SetFocus(GetParent(window));
}

LRESULT Create(HWND window, LPARAM lParam) {
  auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
  auto* pres = static_cast<PresInst*>(cs ? cs->lpCreateParams : nullptr);
  // Returning -1 from WM_CREATE makes CreateWindow fail, and CreateRuler then cleans up.
  if (pres == nullptr) return -1;
  pres->hwndRuler = window;
  SetWindowLong(window, 0, reinterpret_cast<LONG_PTR>(pres));
  MeasureShared(window);
  auto button = [&](int id, uint16_t bitmap, int x, bool first) {
    char text[8];
    // Each button's caption is the number of its bitmap, such as "26" for the first level.
    std::snprintf(text, sizeof text, "%u", bitmap);
    DWORD style = BS_OWNERDRAW | WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | (first ? WS_GROUP : 0);
    CreateWindow("Button", text, style, x, 0, g_shared.buttonWidth, g_shared.buttonHeight, window,
                 static_cast<HMENU>(id), App().instance, nullptr);
  };
  for (int i = 0; i < 3; ++i) button(TR_LEVEL_FIRST + i, kLevelBitmaps[i], 0, i == 0);
  for (int i = 0; i < 4; ++i) button(TR_ALIGN_FIRST + i, kAlignBitmaps[i], AlignX(), i == 0);
  // The buttons of a set are all created at the same x; the layout call then arranges them.
  DlgBmpLayout(window, TR_LEVEL_FIRST, TR_LEVEL_FIRST + 2, 1);
  DlgBmpLayout(window, TR_ALIGN_FIRST, TR_ALIGN_FIRST + 3, 1);
  return 0;
}

LRESULT Command(HWND window, PresInst* pres, TRRuler* r, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(lParam);
  if (id >= TR_LEVEL_FIRST && id < TR_LEVEL_FIRST + 3) {
    const int level = id - TR_LEVEL_FIRST + 1;
    if (code == BN_DOUBLECLICKED) {
      // A double click opens the attribute dialog for that level, while any other notification
      // makes it the level to apply.
      PresEdit().attrDlgCmd(pres, 3, level, 0);
    } else {
      OogsSetAttr(r->object, TXA_APPLYLEVEL, level);
      PressButton(window, r, true, level - 1);
    }
  } else if (id >= TR_ALIGN_FIRST && id < TR_ALIGN_FIRST + 4) {
    if (r->placeholder) return 0;
    OogsSetAttr(r->object, TXA_QUAD, id - TR_ALIGN_FIRST);
    OogsMarkChanged(r->object, 1);
    if (pres->currentContext) OogsInvalidateObject(pres->currentContext, r->object);
    PressButton(window, r, false, id - TR_ALIGN_FIRST);
  } else {
    return 0;
  }
  SetFocus(GetParent(window));
  // Reads the attributes back from the object, so the ruler shows what it actually holds after the
  // change.
  TRUpdate(pres, 0, 1);
  return 0;
}

TRRuler* CreateRuler(PresInst* pres, HWND parent, OogsObject* object) {
  auto* r = static_cast<TRRuler*>(PresHeapAllocZero(pres, 0, sizeof(TRRuler)));
  if (r == nullptr) return nullptr;
  r->object = object;
  r->placeholder = TBlkIsTextBlock(object) ? 1 : 0;
  r->levelBits = 1;
  r->alignBits = 1;
  for (int i = 0; i < 3; ++i) {
    int w = 9, h = 7;
    BitmapSize(kMarkerBitmaps[i], &w, &h);
    r->markers[i].width = static_cast<int16_t>(w);
    r->markers[i].height = static_cast<int16_t>(h);
    r->markers[i].hotX = static_cast<int16_t>(i == 2 ? w : 0);
  }
  // Set before the window exists, because messages sent during its creation look the ruler up
  // through the presentation.
  pres->ruler = r;
  HWND w = CreateWindow(TR_CLASS, "TextRulerIcons", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 10, 10, parent, 0,
                        App().instance, pres);
  if (w == 0) {
    pres->ruler = nullptr;
    // Create may already have stored the window's handle, so it is cleared together with the
    // ruler.
    pres->hwndRuler = 0;
    PresHeapFree(r);
    return nullptr;
  }
  if (r->placeholder) EnableAlignment(w, false);
  Place(pres, r);
  Refresh(pres, r);
  // The window was created hidden and is shown only once placed and filled. It is not activated,
  // so the text keeps the focus.
  ShowWindow(w, SW_SHOWNA);
  return r;
}

// With undo recorded, the selection (the text about to be edited) is saved.
int TRTextEditDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  if (mode & 1) *undoData = UndoCopySelection(pres, pres->currentPage);
  return 1;
}

int TRTextEditUndo(PresInst* pres, int mode, void* undoData) { return ArrUndoRestore(pres, mode, undoData); }

}  // namespace

LRESULT TRMAINWINPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(window, message, wParam, lParam, kLogLevel);
  // Handled before the lookup below, because this message is what stores the presentation in the
  // window.
  if (message == WM_CREATE) return Create(window, lParam);
  PresInst* pres = PresOf(window);
  TRRuler* r = RulerOf(window);
  // TRDestroy clears the handle before it destroys the window, so the messages of that teardown
  // take the default path and do not touch the ruler.
  if (pres == nullptr || r == nullptr || pres->hwndRuler != window) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: Paint(window, pres, r); return 0;
    case WM_COMMAND: return Command(window, pres, r, wParam, lParam);
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      const int id = static_cast<int>(wParam);
      int pressed = 0;
      if (id >= TR_LEVEL_FIRST && id < TR_LEVEL_FIRST + 3) pressed = (r->levelBits >> (id - TR_LEVEL_FIRST)) & 1;
      if (id >= TR_ALIGN_FIRST && id < TR_ALIGN_FIRST + 4) pressed = (r->alignBits >> (id - TR_ALIGN_FIRST)) & 1;
      DlgBmpDraw(window, item, pressed);
      return 1;
    }
    case WM_LBUTTONDOWN:
      // Coordinates are read as signed 16-bit numbers, because a captured mouse can be left of or
      // above the window: 0xFFFB means -5.
      BeginDrag(window, r, POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))});
      return 0;
    case WM_MOUSEMOVE:
      DragTo(window, r, POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))});
      return 0;
    case WM_LBUTTONUP: EndDrag(window, pres, r); return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

void TRJoinApp(AppSubsystemHooks* hooks) { hooks->trRegisterClass = TRRegisterClass; }

int TRRegisterClass(HINSTANCE instance) {
  WNDCLASS wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW;
  wc.lpfnWndProc = TRMAINWINPROC;
  // Room for the presentation pointer that Create stores and the window procedure reads at offset
  // 0.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = TR_CLASS;
  return RegisterClass(&wc) != 0 ? 1 : 0;
}

void TRBeginTextEdit(PresInst* pres, HWND parent, OogsObject* object) {
  if (pres == nullptr) return;
  pres->textEditObject = object;
  PresSetTextEditMode(pres, 1);
  // The prompt goes before the command runs, so the selection saved for undo is the text without
  // it. Any ruler left from an earlier text is then removed before a new one is made; if that
  // fails, editing goes on without a ruler.
  if (pres->currentPage && object) TBlkClearPrompt(pres->currentPage, object);
  TRDestroy(pres);
  if (object && pres->unitsGrid && pres->unitsGrid->showRuler) CreateRuler(pres, parent, object);
  CmdArgs args;
  args.object = object;
  CmdExecuteWith(pres, CMD_TEXT_EDIT, args);
}

void TREndTextEdit(PresInst* pres) {
  if (pres == nullptr) return;
  PresSetTextEditMode(pres, 0);
  auto* object = static_cast<OogsObject*>(pres->textEditObject);
  // A changed text makes the page's stored bitmap stale. An unchanged or missing one leaves
  // nothing to undo, so the command issued at the start is taken back.
  if (object && TextObjIsModified(object)) {
    if (pres->currentPage) PageBmpDrop(pres->currentPage);
  } else {
    UndoDropCommand(pres, CMD_TEXT_EDIT);
  }
  TRDestroy(pres);
  pres->textEditObject = nullptr;
}

void TRUpdate(PresInst* pres, int relayout, int refresh) {
  // Only a ruler window follows the edited text.
  if (pres == nullptr || pres->hwndRuler == 0) return;
  auto* r = static_cast<TRRuler*>(pres->ruler);
  if (r == nullptr) return;
  // The layout comes first because Refresh positions the markers from the limits it sets.
  if (relayout) Place(pres, r);
  if (refresh) Refresh(pres, r);
}

void TRDestroy(PresInst* pres) {
  if (pres == nullptr || pres->hwndRuler == 0) return;
  HWND w = pres->hwndRuler;
  // Cleared before the window goes, and the ruler's memory is freed only after that, so no message
  // can reach a freed ruler.
  pres->hwndRuler = 0;
  DestroyWindow(w);
  if (pres->ruler) PresHeapFree(pres->ruler);
  pres->ruler = nullptr;
}

void TRRegister() {
  CmdSeamRegister(CMD_TEXT_EDIT, TRTextEditDo, TRTextEditUndo, nullptr);
}

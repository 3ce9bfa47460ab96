// Icon boxes and dialog bitmap buttons.
#include "app/tavicon.h"

#include <cstdlib>
#include <cstring>

#include "app/dbg.h"
#include "app/drawserv.h"
#include "app/loadres.h"
#include "app/mm.h"

namespace {

// Window data: the content (bitmap handle or the text's block) and the state.
constexpr int kContent = 0;
// The state word sits right behind the pointer-sized content slot. With an 8-byte LONG_PTR the
// state is at offset 8 and the window needs 10 extra bytes; with 4 bytes it is 4 and 6.
constexpr int kState = static_cast<int>(sizeof(LONG_PTR));
constexpr int kExtra = kState + 2;

// The box being pressed.
struct Tracking {
  bool tracking = false;
  bool inside = false;
  bool latching = false;
};
// One record serves every icon box, because only one window can hold the mouse capture. Code that
// reads it must therefore also check that GetCapture() is its own box.
Tracking g_track;

// The IB_ flags live in the low word of the window style, which Windows leaves to the window
// class; the WS_ bits are in the high word.
uint16_t Flags(HWND box) { return LOWORD(GetWindowLong(box, GWL_STYLE)); }
int State(HWND box) { return GetWindowWord(box, kState); }
void SetState(HWND box, int state) { SetWindowWord(box, kState, static_cast<WORD>(state)); }

// LineTo leaves out the end point, so x1 is one past the last pixel drawn; VLine treats y1 the
// same way.
void HLine(HDC dc, int x0, int x1, int y) {
  MoveTo(dc, x0, y);
  LineTo(dc, x1, y);
}
void VLine(HDC dc, int x, int y0, int y1) {
  MoveTo(dc, x, y0);
  LineTo(dc, x, y1);
}

// Fills the whole client area, draws the text or bitmap, then the bevel last so that it lies over
// content reaching the edge.
void Paint(HWND box, HDC dc) {
  uint16_t flags = Flags(box);
  RECT rc;
  GetClientRect(box, &rc);
  bool flat = (flags & IB_FLAT) != 0;
  // A box looks pressed while the mouse holds it down with the cursor inside, or while its state
  // is nonzero. Dragging out raises it again only if the state is 0.
  bool pressed = ((g_track.tracking && g_track.inside && GetCapture() == box) || State(box) != 0) && !flat;
  HBRUSH background = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  if (flags & IB_PARENT_BACKGROUND) {
    HDC parentDc = GetDC(GetParent(box));
    // Selecting a stock brush is the way to learn which brush the parent's DC holds; the old one
    // goes straight back. This yields the parent's own brush only if its DC keeps its settings
    // between GetDC calls; a common DC comes with the default white brush.
    HBRUSH selected = static_cast<HBRUSH>(SelectObject(parentDc, GetStockObject(NULL_BRUSH)));
    SelectObject(parentDc, selected);
    ReleaseDC(GetParent(box), parentDc);
    if (selected != 0) background = selected;
  }
  FillRect(dc, &rc, background);
  int offset = pressed ? 1 : 0;
  LONG_PTR content = GetWindowLong(box, kContent);
  if (flags & IB_TEXT) {
    const char* text = reinterpret_cast<const char*>(content);
    if (text != nullptr) {
      HFONT font = AppCreateHelvFont();
      HGDIOBJ old = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 0));
      SetTextAlign(dc, TA_CENTER | TA_TOP);
      TextOut(dc, (rc.right - rc.left) / 2 + offset, offset, text, lstrlen(text));
      SetTextAlign(dc, TA_LEFT | TA_TOP);
      // The font must be out of the DC before it is deleted, since a selected object must not be
      // deleted.
      SelectObject(dc, old);
      DeleteObject(font);
    }
  } else if (HBITMAP bitmap = static_cast<HBITMAP>(content)) {
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    if (bm.bmWidth > 0 && bm.bmHeight > 0) {
      int w = rc.right - rc.left, h = rc.bottom - rc.top;
      // Enlarges by whole factors only, so pixels stay even. A 16 x 16 bitmap in a 40 x 36 box
      // gives n = min(2, 2) = 2, drawn 32 x 32 at (4, 2). A bitmap larger than the box gives 0, is
      // raised to 1, and is centred with its edges cut off.
      int n = std::min(w / bm.bmWidth, h / bm.bmHeight);
      if (n < 1) n = 1;
      int dw = bm.bmWidth * n, dh = bm.bmHeight * n;
      int x = (w - dw) / 2 + offset, y = (h - dh) / 2 + offset;
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
      // These colours matter for monochrome bitmaps: clear bits take the text colour, set bits the
      // background colour. A plain copy thus shows clear bits light gray and set bits black. The
      // other operation swaps them: a clear bit gives 0xC0 AND NOT 0xC0 = 0, a set bit 0xC0 AND
      // NOT 0 = 0xC0.
      SetBkColor(dc, RGB(0, 0, 0));
      SetTextColor(dc, RGB(192, 192, 192));
      DWORD rop = (flags & IB_COPY) ? SRCCOPY : ROP_PATTERN_AND_NOT_SOURCE;
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
      if (n > 1) StretchBlt(dc, x, y, dw, dh, mem, 0, 0, bm.bmWidth, bm.bmHeight, rop);
      else BitBlt(dc, x, y, dw, dh, mem, 0, 0, rop);
      SelectObject(dc, oldBrush);
      SelectObject(mem, oldBitmap);
      DeleteDC(mem);
    }
  }
  if (!flat) BevelDraw(dc, &rc, pressed, (flags & IB_EXTRA_SHADOW) != 0);
}

// Tells the parent about a click (kind 0) or a double click (kind 1) in lParam. The message is
// sent, so the parent's handler finishes before this returns; the callers do not touch the box
// afterwards.
void Notify(HWND box, LPARAM kind) {
  SendMessage(GetParent(box), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(box)), kind);
}

// Paints at once instead of waiting for the queue, so a press is visible before the parent starts
// its work. No erase is needed because Paint fills the background itself.
void Repaint(HWND box) {
  InvalidateRect(box, nullptr, FALSE);
  UpdateWindow(box);
}

}  // namespace

void BevelDraw(HDC dc, const RECT* rc, bool pressed, bool extra) {
  HPEN gray = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HPEN light = CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
  HGDIOBJ old = SelectObject(dc, gray);
  // r and b are the last pixels inside the rectangle: for a width of 20 from 0, r is 19. Lines
  // that must include them end at r + 1 or b + 1.
  int l = rc->left, t = rc->top, r = rc->right - 1, b = rc->bottom - 1;
  if (pressed) {
    HLine(dc, l, r + 1, t);
    HLine(dc, l, r + 1, t + 1);
    VLine(dc, l, t, b + 1);
    VLine(dc, l + 1, t, b + 1);
  } else {
    HLine(dc, l, r + 1, b);
    // The inner lines start one pixel further in than the outer ones, which gives the shadow a
    // slanted corner.
    HLine(dc, l + 1, r + 1, b - 1);
    VLine(dc, r, t, b + 1);
    VLine(dc, r - 1, t + 1, b + 1);
    if (extra) {
      HLine(dc, l + 2, r - 1, b - 2);
      VLine(dc, r - 2, t + 2, b - 1);
    }
    // White comes after gray and stops short of the far corners. The two corners where light and
    // shadow meet are then set to light gray.
    SelectObject(dc, white);
    HLine(dc, l, r, t);
    VLine(dc, l, t, b);
    SetPixel(dc, l, b, RGB(192, 192, 192));
    SetPixel(dc, r, t, RGB(192, 192, 192));
  }
  SelectObject(dc, old);
  DeleteObject(gray);
  DeleteObject(white);
  DeleteObject(light);
}

int IconBoxRegister(HINSTANCE instance) {
  WNDCLASS wc{};
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all. The two redraw styles repaint the
  // whole box on a size change, since the content is centred.
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = ICONBOXWNDPROC;
  wc.cbWndExtra = kExtra;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.lpszClassName = ICONBOX_CLASS;
  return RegisterClass(&wc) != 0 ? 1 : 0;
}

// Needs the class from IconBoxRegister. Returns 0 if the window cannot be created; a bitmap that
// fails to load still gives a box, only an empty one.
HWND IconBoxCreate(HWND parent, HINSTANCE instance, HINSTANCE resources, DWORD style, uint16_t flags,
                   uint16_t bitmapId, int id, int x, int y, int width, int height) {
  const DWORD shown = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  if (flags & IB_NO_BORDER) style = (style & ~(shown | WS_BORDER)) | shown;
  else style |= shown | WS_BORDER;
  // The flags replace the low word of the caller's style, so bits passed there are lost.
  style = (style & 0xFFFF0000u) | flags;
  HWND box = CreateWindowEx(WS_EX_NOPARENTNOTIFY, ICONBOX_CLASS, "", style, x, y, width, height, parent,
                            static_cast<HMENU>(id), instance, nullptr);
  if (box == 0) return 0;
  // The box owns this bitmap and deletes it in WM_DESTROY. An IB_TEXT box must be created with
  // bitmapId 0, because its content slot is read as a string pointer.
  if (bitmapId != 0) SetWindowLong(box, kContent, static_cast<LONG_PTR>(LoadResBitmap(resources, bitmapId)));
  SetState(box, (flags & IB_DOWN) ? 1 : 0);
  return box;
}

// Returns the state if the box already has it, otherwise toggles and returns 0. Pass only 0 or 1:
// the test is for equality, so asking for 2 on a box in state 1 would switch it off. The parent is
// not notified.
int IconBoxSelect(HWND box, int state) {
  if (State(box) == state) return state;
  IconBoxToggle(box);
  return 0;
}

void IconBoxToggle(HWND box) {
  SetState(box, State(box) ? 0 : 1);
  Repaint(box);
}

int IconBoxGetState(HWND box) { return State(box); }

LRESULT ICONBOXWNDPROC(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(box, message, wParam, lParam, Dbg().otherWindowLog);
  switch (message) {
    case WM_LBUTTONDOWN: {
      uint16_t flags = Flags(box);
      g_track = Tracking{};
      g_track.latching = (flags & IB_LATCHING) != 0;
      // Such a box acts on the press and takes no capture. Tracking stays false, so the later
      // button-up does nothing and the parent hears of the click once.
      if (flags & IB_TOGGLE_ON_PRESS) {
        SetState(box, State(box) ? 0 : 1);
        Repaint(box);
        Notify(box, 0);
        return 0;
      }
      // A latched box cannot be released by clicking; the program does that through IconBoxSelect,
      // IconBoxToggle or IBM_SETSTATE.
      if (g_track.latching && State(box) != 0) return 0;
      g_track.tracking = true;
      g_track.inside = true;
      // The capture keeps moves and the release coming to this box after the cursor has left it.
      SetCapture(box);
      Repaint(box);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!g_track.tracking || GetCapture() != box) return 0;
      RECT rc;
      GetClientRect(box, &rc);
      // With the capture held, coordinates can be negative. The cast keeps the sign, so 0xFFFB is
      // -5 and not 65531.
      POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
      bool inside = PtInRect(&rc, p) != 0;
      if (inside != g_track.inside) {
        g_track.inside = inside;
        Repaint(box);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!g_track.tracking || GetCapture() != box) return 0;
      ReleaseCapture();
      // Tracking ends before the repaint, so Paint goes by the stored state alone. A latching box
      // gets its new state first, so the parent already sees it when notified. A release outside
      // the box changes no state and sends nothing.
      g_track.tracking = false;
      bool inside = g_track.inside;
      if (inside && g_track.latching) SetState(box, State(box) ? 0 : 1);
      Repaint(box);
      if (inside && !(Flags(box) & IB_TOGGLE_ON_PRESS)) Notify(box, 0);
      return 0;
    }
    // The second press of a double click arrives here instead of as WM_LBUTTONDOWN, so the parent
    // gets kind 0 for the first click and then kind 1.
    case WM_LBUTTONDBLCLK:
      Notify(box, 1);
      return 0;
    case IBM_SETTEXT: {
      if (!(Flags(box) & IB_TEXT)) DbgAssert("tavicon", __LINE__);
      // The old text is freed before the new one is copied, so lParam must not point to the box's
      // own block.
      if (char* old = reinterpret_cast<char*>(GetWindowLong(box, kContent))) MMBlkFree(old);
      const char* text = reinterpret_cast<const char*>(lParam);
      char* copy = nullptr;
      if (text != nullptr) {
        size_t n = std::strlen(text) + 1;
        // The size is capped to fit the allocator's 16-bit argument. A text of 70000 characters is
        // cut to 65519 plus the ending zero, which lstrcpyn supplies.
        copy = static_cast<char*>(MMBlkAlloc(static_cast<uint16_t>(n > 0xFFF0 ? 0xFFF0 : n), 0));
        if (copy != nullptr) lstrcpyn(copy, text, static_cast<int>(n > 0xFFF0 ? 0xFFF0 : n));
      }
      SetWindowLong(box, kContent, reinterpret_cast<LONG_PTR>(copy));
      Repaint(box);
      return 0;
    }
    case IBM_SETSTATE:
      SetState(box, static_cast<int>(wParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(box, &ps);
      Paint(box, dc);
      EndPaint(box, &ps);
      return 0;
    }
    case WM_DESTROY: {
      LONG_PTR content = GetWindowLong(box, kContent);
      if (content != 0) {
        // The flag decides how the content is released, so IB_TEXT must not change during the life
        // of the box.
        if (Flags(box) & IB_TEXT) MMBlkFree(reinterpret_cast<void*>(content));
        else DeleteObject(static_cast<HBITMAP>(content));
      }
      SetWindowLong(box, kContent, 0);
      if (GetCapture() == box) ReleaseCapture();
      return 0;
    }
    default: break;
  }
  return DefWindowProc(box, message, wParam, lParam);
}

// ---- Dialog bitmap buttons ------------------------------------------------------

namespace {

// The button's bitmap number, or 0 when its caption is not a number.
uint16_t CaptionBitmap(HWND button) {
  char text[16] = {};
  GetWindowText(button, text, sizeof text);
  // strtoul would also accept leading spaces and a sign, so the first character must be a digit.
  // The end check below rejects captions such as "12a", and the range check rejects 0 and 70000.
  if (text[0] < '0' || text[0] > '9') return 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  if (*end != 0 || v == 0 || v > 0xFFFF) return 0;
  return static_cast<uint16_t>(v);
}

HINSTANCE g_bmpResources = 0;

HINSTANCE Resources() {
  // GetModuleHandle only finds a module that is already loaded and adds no reference. A failed
  // lookup stays 0 and is tried again on the next call.
  if (g_bmpResources == 0) g_bmpResources = GetModuleHandle("TAVRES");
  return g_bmpResources;
}

// Loads the bitmap just to measure it and deletes it again. A false result may leave w and h
// unset.
bool BitmapSize(HWND button, int* w, int* h) {
  uint16_t id = CaptionBitmap(button);
  if (id == 0) return false;
  HBITMAP bitmap = LoadResBitmap(Resources(), id);
  if (bitmap == 0) return false;
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  DeleteObject(bitmap);
  *w = bm.bmWidth;
  *h = bm.bmHeight;
  return bm.bmWidth > 0 && bm.bmHeight > 0;
}

POINT DialogPoint(HWND dialog, HWND control) {
  RECT rc;
  GetWindowRect(control, &rc);
  POINT p{static_cast<int16_t>(rc.left), static_cast<int16_t>(rc.top)};
  ScreenToClient(dialog, &p);
  return p;
}

// The 8 x 8 pattern laid over disabled buttons.
void GrayOverlay(HDC dc, const RECT* rc) {
  static const WORD kRows[8] = {0x55, 0xFF, 0xAA, 0xFF, 0x55, 0xFF, 0xAA, 0xFF};
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, kRows);
  HBRUSH brush = CreatePatternBrush(pattern);
  COLORREF oldText = SetTextColor(dc, RGB(255, 255, 255));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  // The pattern is aligned to the DC's origin, not to the button's corner.
  SetBrushOrg(dc, 0, 0);
  HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, 0x00FA0089);
  SelectObject(dc, old);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldText);
  DeleteObject(brush);
  DeleteObject(pattern);
}

}  // namespace

void DlgBmpDraw(HWND, const DRAWITEMSTRUCT* item, int checked) {
  if (item == nullptr || !IsWindowVisible(item->hwndItem)) return;
  uint16_t id = CaptionBitmap(item->hwndItem);
  if (id == 0) return;
  HDC dc = item->hDC;
  RECT rc = item->rcItem;
  bool focus = (item->itemState & ODS_FOCUS) != 0;
  // A selected button looks pressed only while it also has the focus; checked holds it down
  // regardless of both.
  bool pressed = (focus && (item->itemState & ODS_SELECTED)) || checked != 0;
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
  Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
  SelectObject(dc, oldBrush);
  if (HBITMAP bitmap = LoadResBitmap(Resources(), id)) {
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(192, 192, 192));
    // The raised bitmap sits one pixel up and left; pressing moves it to the corner, so the
    // picture seems to sink.
    int at = pressed ? 0 : -1;
    BitBlt(dc, rc.left + at, rc.top + at, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);
    DeleteObject(bitmap);
  }
  // The overlay goes on before the bevel, so the border of a disabled button stays free of the
  // pattern.
  if (item->itemState & ODS_DISABLED) GrayOverlay(dc, &rc);
  BevelDraw(dc, &rc, pressed, false);
  if (focus) {
    RECT f = rc;
    InflateRect(&f, -2, -2);
    DrawFocusRect(dc, &f);
  }
}

// Lines up the enabled buttons from the place of the first one with a usable bitmap, giving them
// all that bitmap's size. Disabled buttons are skipped and leave no gap, though the first may
// itself supply place and size.
void DlgBmpLayout(HWND dialog, int firstId, int lastId, int horizontal) {
  int w = 0, h = 0;
  POINT at{};
  bool found = false;
  for (int id = firstId; id <= lastId && !found; ++id) {
    HWND b = GetDlgItem(dialog, id);
    if (b != 0 && BitmapSize(b, &w, &h)) {
      at = DialogPoint(dialog, b);
      found = true;
    }
  }
  if (!found) return;
  for (int id = firstId; id <= lastId; ++id) {
    HWND b = GetDlgItem(dialog, id);
    if (b == 0 || !IsWindowEnabled(b)) continue;
    MoveWindow(b, at.x, at.y, w, h, TRUE);
    // Neighbours overlap by one pixel so that their borders join. With w = 24 and a start at 10,
    // the buttons stand at 10, 33 and 56.
    if (horizontal) at.x = static_cast<int16_t>(at.x + w - 1);
    else at.y = static_cast<int16_t>(at.y + h - 1);
  }
}

// Unlike DlgBmpLayout, this gives each button its own bitmap's size and places disabled ones too.
// rowEnds holds the last id of each row in ascending order. Each must be a button with a usable
// bitmap, or its row never ends and later ends are not reached.
void DlgBmpLayoutGroups(HWND dialog, int firstId, int lastId, const int* rowEnds, int count) {
  HWND first = 0;
  for (int id = firstId; id <= lastId && first == 0; ++id) {
    int w, h;
    HWND b = GetDlgItem(dialog, id);
    if (b != 0 && BitmapSize(b, &w, &h)) first = b;
  }
  if (first == 0 || rowEnds == nullptr || count <= 0) return;
  POINT start = DialogPoint(dialog, first);
  POINT at = start;
  int row = 0;
  for (int id = firstId; id <= lastId; ++id) {
    HWND b = GetDlgItem(dialog, id);
    int w, h;
    if (b == 0 || !BitmapSize(b, &w, &h)) continue;
    MoveWindow(b, at.x, at.y, w, h, TRUE);
    if (id == rowEnds[row]) {
      at.x = start.x;
      // The step down uses the height of the row's last button, so the buttons in a row should be
      // equally high.
      at.y = static_cast<int16_t>(at.y + h - 1);
      // After the last entry the index stays put; buttons with higher ids form one more row.
      if (row + 1 < count) ++row;
    } else {
      at.x = static_cast<int16_t>(at.x + w - 1);
    }
  }
}

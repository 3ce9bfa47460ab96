// The drawing window "PaintWindow": lays out, paints, presses and releases the
// icons, asks the host for descriptions, moves and snaps a floating palette,
// and loads the pictures (from the bitmap library or from bitmap files).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "iconbar/iconbar.h"

namespace {

constexpr int kBarWord = 0;          // the drawing window's word 0: its bar
constexpr int kDragThreshold = 4;    // pixels before a press on a palette becomes a drag
// The styles decide how ParentOf finds the host: a WS_CHILD window has a parent, a WS_POPUP window
// only an owner. The thick frame of a floating palette is what Snap and WM_GETMINMAXINFO add to
// the icon area.
constexpr UINT kDocked = WS_CHILD | WS_BORDER;
constexpr UINT kFloating = WS_POPUP | WS_BORDER | WS_THICKFRAME;

struct Grid {
  int columns = 0;
  int rows = 0;
};

// The state of the bar behind a drawing window, released on scope exit.
class BarOf {
 public:
  // The word is 0 until IconBarCreateDrawing stores the bar, so messages sent during CreateWindow
  // find no state here and PAINTPROC hands them to DefWindowProc.
  explicit BarOf(HWND drawing) : bar_(drawing ? GetWindowWord(drawing, kBarWord) : 0) {
    if (bar_ && IsWindow(bar_))
      s_ = IconBarStateOf(bar_);
  }
  // Balances the lock behind IconBarStateOf. The state reference taken from a BarOf is valid only
  // while that object lives.
  ~BarOf() {
    if (s_)
      GlobalUnlock(GetWindowWord(bar_, 0));
  }
  BarOf(const BarOf&) = delete;
  BarOf& operator=(const BarOf&) = delete;
  IconBarState* operator->() const { return s_; }
  explicit operator bool() const { return s_ != nullptr; }
  HWND bar() const { return bar_; }

 private:
  HWND bar_ = 0;
  IconBarState* s_ = nullptr;
};

// The owner is tried first because GetParent alone does not tell an owned window from a child; a
// window without an owner falls back to its parent.
HWND ParentOf(HWND bar) {
  HWND owner = GetWindow(bar, GW_OWNER);
  return owner ? owner : GetParent(bar);
}

// Counts the cells of the client area; an unset icon size gives 0 by 0 and avoids a division by
// zero. With 32-pixel icons and a height of 100, a floating palette has 3 rows, a docked bar 4. A
// partial column counts only when the rows fit exactly.
Grid GridOf(HWND drawing, const IconBarState& s) {
  Grid g;
  if (s.iconWidth == 0 || s.iconHeight == 0)
    return g;
  RECT rc{};
  GetClientRect(drawing, &rc);
  int W = rc.right - rc.left, H = rc.bottom - rc.top;
  g.columns = W / s.iconWidth;
  g.rows = H / s.iconHeight;
  // Docked, a partly visible row (or else column) still holds icons.
  if (!s.floating) {
    if (H % s.iconHeight != 0)
      ++g.rows;
    else if (W % s.iconWidth != 0)
      ++g.columns;
  }
  return g;
}

// The icon number under a client point, or -1.
int IconAt(HWND drawing, const IconBarState& s, int x, int y) {
  Grid g = GridOf(drawing, s);
  // With the mouse captured, points can lie left of or above the window. They must be refused
  // before the division, which rounds toward zero and would put -5 in the first cell.
  if (x < 0 || y < 0 || g.rows <= 0 || s.iconWidth == 0 || s.iconHeight == 0)
    return -1;
  int column = x / s.iconWidth, row = y / s.iconHeight;
  if (column >= g.columns || row >= g.rows)
    return -1;
  // Icons are numbered down each column first. With 3 rows and 32-pixel icons, point (40, 70) is
  // column 1, row 2, so icon 2 + 1 * 3 = 5.
  int n = row + column * g.rows;
  return n < s.layoutCount ? n : -1;
}

// The inverse of IconAt: with 3 rows and 32-pixel icons, number 5 gives (32, 64). At least one row
// is assumed so that the division is defined.
POINT CellOf(HWND drawing, const IconBarState& s, int n) {
  Grid g = GridOf(drawing, s);
  int rows = g.rows > 0 ? g.rows : 1;
  return POINT{static_cast<int16_t>(n / rows * s.iconWidth), static_cast<int16_t>(n % rows * s.iconHeight)};
}

// Locks the layout, so a call must be paired with Release; the pointer is not to be used after
// that.
IconBarEntry* Entries(const IconBarState& s) {
  return s.layout ? static_cast<IconBarEntry*>(GlobalLock(s.layout)) : nullptr;
}
void Release(const IconBarState& s) {
  if (s.layout)
    GlobalUnlock(s.layout);
}

// Makes sure entry n has its picture; 0 when it cannot be had.
HBITMAP PictureOf(const IconBarState& s, IconBarEntry* e, int n) {
  // The handle is kept in the locked entry, so later draws reuse it. A failed load leaves 0 there
  // and is tried again at the next draw.
  if (e[n].bitmap == 0)
    e[n].bitmap = IconBarGetPicture(s, e, s.layoutCount, e[n].command, e[n].picture);
  return e[n].bitmap;
}

// LineTo leaves out its end point, so callers pass an end one pixel past the last one they want
// drawn.
void Line(HDC dc, int x1, int y1, int x2, int y2, int x3, int y3) {
  MoveTo(dc, x1, y1);
  LineTo(dc, x2, y2);
  LineTo(dc, x3, y3);
}

// Draws icon n sunken or raised; answers the entry's first word.
WORD DrawIcon(HWND drawing, IconBarState& s, int n, bool sunken) {
  IconBarEntry* e = Entries(s);
  if (!e || n < 0 || n >= s.layoutCount) {
    Release(s);
    return 0;
  }
  WORD command = e[n].command;
  HBITMAP picture = PictureOf(s, e, n);
  Release(s);
  // The raised or sunken bit changes even if no picture can be drawn, because MouseMove decides
  // from it whether the icon must change on entering or leaving.
  s.mouse = static_cast<WORD>((s.mouse & ~(kMouseRaised | kMouseSunken)) | (sunken ? kMouseSunken : kMouseRaised));
  if (picture == 0)
    return command;
  HDC dc = GetDC(drawing);
  if (!dc)
    return command;
  HDC mem = CreateCompatibleDC(dc);
  if (mem) {
    POINT at = CellOf(drawing, s, n);
    int x = at.x, y = at.y, w = s.iconWidth, h = s.iconHeight;
    HGDIOBJ oldBitmap = SelectObject(mem, picture);
    if (sunken) {
      // The picture without its edge lines moves one pixel right and down. For a 32-pixel icon,
      // source pixels 1 to 29 land on 2 to 30; the dark and light lines then draw the edges.
      BitBlt(dc, x + 2, y + 2, w - 3, h - 3, mem, 1, 1, SRCCOPY);
      HPEN dark = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
      HPEN light = CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
      HGDIOBJ oldPen = SelectObject(dc, dark);
      Line(dc, x + w - 1, y, x, y, x, y + h);
      SelectObject(dc, light);
      Line(dc, x + 1, y + h - 2, x + w - 2, y + h - 2, x + w - 2, y);
      Line(dc, x + 1, y + h - 1, x + w - 1, y + h - 1, x + w - 1, y);
      // The pens must be out of the device context before they are deleted.
      SelectObject(dc, oldPen);
      DeleteObject(dark);
      DeleteObject(light);
    } else {
      BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
    }
    // A bitmap can be selected into only one device context at a time, and this one is kept for
    // later draws, so it is released here.
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);
  }
  ReleaseDC(drawing, dc);
  return command;
}

void Paint(HWND drawing, IconBarState& s) {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint run even when there is nothing to draw; otherwise the update region
  // stays invalid and WM_PAINT keeps coming.
  HDC dc = BeginPaint(drawing, &ps);
  IconBarEntry* e = Entries(s);
  if (dc && e && s.layoutCount > 0 && s.iconWidth > 0 && s.iconHeight > 0) {
    RECT rc{};
    GetClientRect(drawing, &rc);
    HDC mem = CreateCompatibleDC(dc);
    int x = 0, y = 0;
    for (int i = 0; mem && i < s.layoutCount; ++i) {
      if (HBITMAP picture = PictureOf(s, e, i)) {
        HGDIOBJ old = SelectObject(mem, picture);
        BitBlt(dc, x, y, s.iconWidth, s.iconHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
      }
      y += s.iconHeight;
      // Must agree with GridOf, or clicks would hit other icons than those shown. For 32-pixel
      // icons and a height of 100, the position after the third icon is 96: a floating palette
      // wraps there, since 128 exceeds 100, while a docked bar puts a fourth icon there.
      bool wrap = s.floating ? y + s.iconHeight > rc.bottom : y >= rc.bottom;
      if (wrap) {
        y = 0;
        x += s.iconWidth;
        if (x >= rc.right)
          break;
      }
    }
    if (mem)
      DeleteDC(mem);
  }
  Release(s);
  EndPaint(drawing, &ps);
}

// Without a callback the answer is 0, which callers take as not handled.
LRESULT CallHost(const IconBarState& s, HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!s.callback)
    return 0;
  return FarToProc<IconBarCallback>(s.callback)(ParentOf(bar), bar, message, wParam, lParam);
}

// The dotted rectangle that follows a dragged palette, drawn in XOR.
void DragFrame(HWND drawing) {
  HDC dc = GetWindowDC(drawing);
  if (!dc)
    return;
  RECT rc{};
  GetWindowRect(drawing, &rc);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  int oldRop = SetROP2(dc, R2_XORPEN);
  // OPAQUE makes the frame visible: XOR with the black dots changes nothing, while the gaps,
  // filled with the default white background colour, invert the screen.
  int oldMode = SetBkMode(dc, OPAQUE);
  Rectangle(dc, 0, 0, w, h);
  SetBkMode(dc, oldMode);
  SetROP2(dc, oldRop);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  ReleaseDC(drawing, dc);
}

void RightDown(HWND drawing, const BarOf& b, int x, int y) {
  IconBarState& s = *b.operator->();
  int n = IconAt(drawing, s, x, y);
  if (n < 0)
    return;
  SetFocus(drawing);
  IconBarEntry* e = Entries(s);
  if (!e) {
    Release(s);
    return;
  }
  // The entry is copied so that the layout is unlocked before the host is called.
  IconBarEntry entry = e[n];
  Release(s);
  char text[kIconBarNameSize] = {};
  // If the picture is an atom, the command is read as an atom too, and its text is the
  // description. Without any text the press is dropped before the mouse is captured.
  if (IconBarIsAtom(entry.picture))
    IconBarAtomText(entry.command, text);
  else
    IconBarDescription(s, entry.command, text, 80);
  if (!text[0])
    return;
  SetCapture(drawing);
  s.mouse = static_cast<WORD>(kMouseRight | kMouseRaised);
  ATOM atom = GlobalAddAtom(text);
  // A nonzero answer means the host has taken over the atom; otherwise it is deleted here, so that
  // it does not stay in the global table.
  if (CallHost(s, b.bar(), WM_ICONBAR_DESCRIBE, atom, static_cast<LPARAM>(static_cast<int16_t>(entry.command))) == 0 &&
      atom != 0)
    GlobalDeleteAtom(atom);
  s.pressed = static_cast<int16_t>(n);
  s.pressX = static_cast<int16_t>(x);
  s.pressY = static_cast<int16_t>(y);
}

void LeftDown(HWND drawing, IconBarState& s, int x, int y) {
  if ((s.mouse & kMouseRight) || GetCapture() == drawing)
    return;
  s.pressX = static_cast<int16_t>(x);
  s.pressY = static_cast<int16_t>(y);
  s.mouse = kMouseLeft | kMouseRaised;
  SetCapture(drawing);
  int n = IconAt(drawing, s, x, y);
  // -2 stands for a press beside the icons and -1 for no press. Thus Pressed is true even for an
  // empty spot at (0, 0), and a palette can be dragged from there.
  s.pressed = static_cast<int16_t>(n >= 0 ? n : -2);
  if (n >= 0)
    DrawIcon(drawing, s, n, true);
}

bool Pressed(const IconBarState& s) { return s.pressX != 0 || s.pressY != 0 || s.pressed != -1; }

// Handles three cases: dragging a floating palette, letting the pressed icon rise and sink as the
// mouse leaves and returns, and passing the description on while the right button is down.
void MouseMove(HWND drawing, const BarOf& b, int x, int y) {
  IconBarState& s = *b.operator->();
  if ((s.mouse & kMouseLeft) && Pressed(s) && s.floating) {
    if (!s.dragRect) {
      // After a press at (10, 10), a move to (13, 12) is still a click, while (14, 12) starts the
      // drag.
      if (std::abs(x - s.pressX) < kDragThreshold && std::abs(y - s.pressY) < kDragThreshold)
        return;
      // Holds the window's place before the drag, which LeftUp needs. A nonzero handle also marks
      // that a drag is under way.
      s.dragRect = GlobalAlloc(GHND, sizeof(RECT));
      auto* r = s.dragRect ? static_cast<RECT*>(GlobalLock(s.dragRect)) : nullptr;
      if (!r)
        return;
      GetWindowRect(drawing, r);
      GlobalUnlock(s.dragRect);
      // A drag is no click: the pressed icon goes back up.
      if (s.pressed >= 0 && (s.mouse & kMouseSunken))
        DrawIcon(drawing, s, s.pressed, false);
      // Draws the first frame, which the next call erases like that of any later step.
      DragFrame(drawing);
    }
    DragFrame(drawing);
    RECT now{};
    GetWindowRect(drawing, &now);
    // Client coordinates move with the window, so the offset is only what is left to cover:
    // pressed at x 10 and now at 25, the window moves by 15 and the mouse is at 10 again.
    SetWindowPos(drawing, 0, now.left + x - s.pressX, now.top + y - s.pressY, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    DragFrame(drawing);
    return;
  }
  if (s.pressed < 0)
    return;
  bool inside = IconAt(drawing, s, x, y) == s.pressed;
  if (inside && (s.mouse & kMouseLeft) && (s.mouse & kMouseRaised))
    DrawIcon(drawing, s, s.pressed, true);
  else if (!inside && (s.mouse & kMouseLeft) && (s.mouse & kMouseSunken))
    DrawIcon(drawing, s, s.pressed, false);
  else if (!inside && (s.mouse & kMouseRight) && !(s.mouse & kMouseLeft) && IconAt(drawing, s, x, y) >= 0) {
    // The description follows the mouse to the next icon.
    CallHost(s, b.bar(), WM_ICONBAR_DESCRIBE, 0, 0);
    RightDown(drawing, b, x, y);
  }
}

void LeftUp(HWND drawing, const BarOf& b, int x, int y) {
  IconBarState& s = *b.operator->();
  if (!(s.mouse & kMouseLeft))
    return;
  if (!Pressed(s)) {
    s.mouse &= kMouseRaised | kMouseSunken;
    ReleaseCapture();
    return;
  }
  // The press is copied and cleared before the host is called, so that a message arriving during
  // the click finds no press in progress.
  int pressed = s.pressed;
  ReleaseCapture();
  SetFocus(ParentOf(b.bar()));
  s.pressX = s.pressY = 0;
  s.pressed = -1;
  s.mouse &= kMouseRaised | kMouseSunken;
  if (s.dragRect) {
    DragFrame(drawing);
    RECT end{};
    GetWindowRect(drawing, &end);
    if (auto* start = static_cast<RECT*>(GlobalLock(s.dragRect))) {
      // The drag steps moved the window without repainting. Going back to the start unseen and
      // then making one normal move to the end lets Windows repaint what the palette uncovered.
      SetWindowPos(drawing, 0, start->left, start->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      GlobalUnlock(s.dragRect);
    }
    SetWindowPos(drawing, 0, end.left, end.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GlobalFree(s.dragRect);
    s.dragRect = 0;
    InvalidateRect(drawing, nullptr, TRUE);
    UpdateWindow(drawing);
    // Leaving here keeps a drag from being reported as a click.
    return;
  }
  if (pressed < 0)
    return;
  WORD command = DrawIcon(drawing, s, pressed, false);
  // A click counts only if the button is released over the icon that was pressed; command 0 is not
  // reported.
  if (IconAt(drawing, s, x, y) == pressed && s.callback && command != 0)
    CallHost(s, b.bar(), WM_ICONBAR_CLICK, command, 0);
}

void RightUp(HWND drawing, const BarOf& b) {
  IconBarState& s = *b.operator->();
  // The capture shows that a press is in progress; a right press without a description takes none,
  // so its release is ignored here.
  if (GetCapture() != drawing || !s.callback)
    return;
  s.mouse &= kMouseRaised | kMouseSunken;
  ReleaseCapture();
  // Zero for both the atom and the command ends the description.
  CallHost(s, b.bar(), WM_ICONBAR_DESCRIBE, 0, 0);
  SetFocus(ParentOf(b.bar()));
  s.pressX = s.pressY = 0;
  s.pressed = -1;
}

// A floating palette snaps to whole rows and columns of icons.
void Snap(HWND drawing, IconBarState& s, int W, int H) {
  s.mouse &= static_cast<WORD>(~kMouseSized);
  if (s.iconWidth == 0 || s.iconHeight == 0)
    return;
  int n = s.layoutCount;
  int rows = H / s.iconHeight;
  if (rows > n)
    rows = n;
  if (rows < 1)
    rows = 1;
  int columns = W / s.iconWidth;
  if (columns < 1) {
    // Narrower than one icon (a palette floated for the first time has no size
    // yet): two columns of all the icons, the narrowest a palette can be dragged to.
    columns = 2;
    rows = std::max(1, (n + 1) / 2);
  } else if (rows * (columns - 1) >= n) {
    columns = (n + rows - 1) / rows;
    // One column would be narrower than the minimum width, so it is folded: 3 icons in 3 rows
    // become 2 columns of 2 rows.
    if (columns <= 1) {
      columns = 2;
      rows = (rows + 1) / 2;
    }
  }
  int wantW = columns * s.iconWidth, wantH = rows * s.iconHeight;
  // The resize below sends WM_SIZE and so leads back into Snap; an area that already fits ends
  // that chain.
  if (wantW == W && wantH == H) {
    InvalidateRect(drawing, nullptr, TRUE);
    SetFocus(ParentOf(GetWindowWord(drawing, kBarWord)));
    return;
  }
  SetWindowPos(drawing, 0, 0, 0, wantW + 2 * GetSystemMetrics(SM_CXFRAME), wantH + 2 * GetSystemMetrics(SM_CYFRAME),
               SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  if (s.visible)
    InvalidateRect(drawing, nullptr, TRUE);
}

void RegisterPaintClass() {
  WNDCLASS existing{};
  // The class is registered once per instance, however many drawing windows are created.
  if (GetClassInfo(IconBarInstance(), "PaintWindow", &existing))
    return;
  WNDCLASS wc{};
  wc.lpfnWndProc = PAINTPROC;
  // Room for the one word at kBarWord.
  wc.cbWndExtra = 2;
  wc.hInstance = IconBarInstance();
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = "PaintWindow";
  RegisterClass(&wc);
}

// A device-independent bitmap file, checked against its own length before any
// use of its sizes: headers of 12 or 40 bytes, 1, 4, 8 or 24 bits, no more
// colours than the depth holds, no compression.
bool ParseBitmapFile(const std::vector<BYTE>& file, std::vector<BYTE>& info, const BYTE*& bits) {
  auto u16 = [&](size_t o) { return static_cast<uint32_t>(file[o] | file[o + 1] << 8); };
  auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
  // 26 bytes cover the file header and the shorter of the two headers, so the reads up to the size
  // check for the longer one stay inside the file.
  if (file.size() < 14 + 12 || file[0] != 'B' || file[1] != 'M')
    return false;
  uint32_t offBits = u32(10);
  uint32_t headerSize = u32(14);
  BITMAPINFOHEADER h{};
  size_t colourSize = 4;
  if (headerSize == 40) {
    if (file.size() < 14 + 40)
      return false;
    h.biWidth = static_cast<LONG>(u32(18));
    h.biHeight = static_cast<LONG>(u32(22));
    h.biPlanes = static_cast<WORD>(u16(26));
    h.biBitCount = static_cast<WORD>(u16(28));
    h.biCompression = u32(30);
    h.biClrUsed = u32(46);
  } else if (headerSize == 12) {
    h.biWidth = static_cast<LONG>(u16(18));
    h.biHeight = static_cast<LONG>(u16(20));
    h.biPlanes = static_cast<WORD>(u16(22));
    h.biBitCount = static_cast<WORD>(u16(24));
    colourSize = 3;
  } else {
    return false;
  }
  int depth = h.biBitCount;
  if ((depth != 1 && depth != 4 && depth != 8 && depth != 24) || h.biPlanes != 1 || h.biCompression != 0)
    return false;
  // A negative height means rows stored from the top down. The limits also keep the later sizes
  // small: 4096 by 4096 at 24 bits takes 50331648 bytes.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 4096 || h.biHeight > 4096 || h.biHeight < -4096)
    return false;
  uint32_t maxColours = depth == 24 ? 0 : 1u << depth;
  // A count of 0 means the full table, such as 256 colours at 8 bits.
  uint32_t colours = depth == 24 ? 0 : (h.biClrUsed ? h.biClrUsed : maxColours);
  if (colours > maxColours)
    return false;
  size_t tableAt = 14 + headerSize;
  if (tableAt + colours * colourSize > file.size())
    return false;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // Rows are padded to four bytes: 10 pixels at 4 bits are 40 bits, which take 8 bytes.
  size_t stride = ((static_cast<size_t>(h.biWidth) * depth + 31) / 32) * 4;
  size_t bitsSize = stride * static_cast<size_t>(height);
  // The offset is compared with the file size before the subtraction, which is unsigned and would
  // wrap around.
  if (offBits < tableAt + colours * colourSize || offBits > file.size() || file.size() - offBits < bitsSize)
    return false;

  h.biSize = 40;
  h.biSizeImage = static_cast<DWORD>(bitsSize);
  h.biClrUsed = colours;
  info.assign(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD), 0);
  std::memcpy(info.data(), &h, sizeof h);
  auto* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
  for (uint32_t i = 0; i < colours; ++i) {
    const BYTE* c = &file[tableAt + i * colourSize];
    // Both table forms store blue, green, red; only the fourth byte is added.
    table[i] = RGBQUAD{c[0], c[1], c[2], 0};
  }
  bits = &file[offBits];
  return true;
}

}  // namespace

HWND IconBarCreateDrawing(HWND bar, bool floating) {
  IconBarState* s = IconBarStateOf(bar);
  if (!s)
    return 0;
  RegisterPaintClass();
  HWND parent = ParentOf(bar);
  HWND w = CreateWindow("PaintWindow", nullptr, floating ? kFloating : kDocked, 0, 0, 0, 0, parent, 0,
                        IconBarInstance(), nullptr);
  if (w)
    SetWindowWord(w, kBarWord, bar);
  s->drawing = w;
  GlobalUnlock(GetWindowWord(bar, 0));
  return w;
}

void IconBarDestroyDrawing(HWND bar) {
  IconBarState* s = IconBarStateOf(bar);
  if (!s)
    return;
  HWND w = s->drawing;
  // Both links are cut and the state is unlocked before DestroyWindow, so the WM_DESTROY it sends
  // no longer finds the bar.
  s->drawing = 0;
  GlobalUnlock(GetWindowWord(bar, 0));
  if (w && IsWindow(w)) {
    SetWindowWord(w, kBarWord, 0);
    DestroyWindow(w);
  }
}

LRESULT PAINTPROC(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  BarOf b(w);
  if (!b)
    return DefWindowProc(w, message, wParam, lParam);
  IconBarState& s = *b.operator->();
  // The signed casts keep captured mouse positions left of or above the window negative.
  int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
  switch (message) {
    case WM_DESTROY:
      // Covers a window destroyed other than through IconBarDestroyDrawing, for example along with
      // its parent.
      if (s.drawing == w)
        s.drawing = 0;
      return 0;
    case WM_PAINT:
      Paint(w, s);
      return 0;
    case WM_SIZE:
      if (s.floating && wParam != SIZEICONIC)
        Snap(w, s, LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_GETMINMAXINFO:
      if (s.floating) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // Two columns and one row of icons plus the frame on both sides, in line with the least
        // that Snap produces.
        info->ptMinTrackSize.x = static_cast<int16_t>((s.iconWidth + GetSystemMetrics(SM_CXFRAME)) * 2);
        info->ptMinTrackSize.y = static_cast<int16_t>(s.iconHeight + 2 * GetSystemMetrics(SM_CYFRAME));
        s.mouse |= kMouseSized;
        return 0;
      }
      break;
    case WM_SETCURSOR:
      // Once sizing has been noted, the next cursor message gives the focus back to the host
      // window, unless Snap has already cleared the mark.
      if (s.floating && GetFocus() == w && (s.mouse & kMouseSized)) {
        SetFocus(ParentOf(b.bar()));
        s.mouse &= static_cast<WORD>(~kMouseSized);
      }
      break;
    case WM_NCHITTEST:
      // A nonzero answer from the host makes the point count as no part of the window, which keeps
      // the mouse from the icons.
      if (s.callback && CallHost(s, b.bar(), WM_ICONBAR_HITTEST, wParam, lParam) != 0)
        return HTNOWHERE;
      break;
    case WM_LBUTTONDOWN:
      LeftDown(w, s, x, y);
      return 0;
    case WM_MOUSEMOVE:
      MouseMove(w, b, x, y);
      return 0;
    case WM_LBUTTONUP:
      LeftUp(w, b, x, y);
      return 0;
    case WM_RBUTTONDOWN:
      if (s.callback && !(s.mouse & kMouseLeft) && GetCapture() != w)
        RightDown(w, b, x, y);
      return 0;
    case WM_RBUTTONUP:
      RightUp(w, b);
      return 0;
    default:
      break;
  }
  return DefWindowProc(w, message, wParam, lParam);
}

// A picture already loaded is shared: file pictures match by atom, library pictures by command.
// Several entries can therefore hold one handle, which must be given up through
// IconBarDropPicture.
HBITMAP IconBarGetPicture(const IconBarState& s, const IconBarEntry* entries, int count, WORD command, WORD picture) {
  for (int i = 0; entries && i < count; ++i) {
    if (entries[i].bitmap == 0)
      continue;
    if (IconBarIsAtom(picture) ? entries[i].picture == picture
                               : (!IconBarIsAtom(entries[i].picture) && entries[i].command == command))
      return entries[i].bitmap;
  }
  if (!IconBarIsAtom(picture))
    return s.library >= 32 ? LoadBitmap(s.library, MAKEINTRESOURCE(picture)) : 0;
  char path[kIconBarNameSize];
  IconBarAtomText(picture, path);
  return path[0] ? IconBarReadBitmapFile(path, s.iconWidth, s.iconHeight) : 0;
}

// Deletes the bitmap only when no entry other than number except still uses it. The handle in that
// entry is not cleared here.
void IconBarDropPicture(HBITMAP bitmap, const IconBarEntry* entries, int count, int except) {
  if (bitmap == 0)
    return;
  for (int i = 0; entries && i < count; ++i)
    if (i != except && entries[i].bitmap == bitmap)
      return;
  DeleteObject(bitmap);
}

HBITMAP IconBarReadBitmapFile(const char* path, int w, int h) {
  // The picture area is w - 3 by h - 3 and needs at least one pixel each way.
  if (w < 4 || h < 4)
    return 0;
  OFSTRUCT of{};
  HFILE f = OpenFile(path, &of, OF_READ | OF_SHARE_DENY_WRITE);
  if (f == HFILE_ERROR)
    return 0;
  std::vector<BYTE> file;
  LONG size = _llseek(f, 0, SEEK_END);
  bool ok = size > 0 && size <= (16 << 20) && _llseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    file.resize(static_cast<size_t>(size));
    // In pieces of at most 32767 bytes.
    for (size_t done = 0; ok && done < file.size();) {
      UINT piece = static_cast<UINT>(std::min<size_t>(32767, file.size() - done));
      UINT got = _lread(f, file.data() + done, piece);
      // A short read or an error ends the loop and rejects the file. A file of 70000 bytes is read
      // as 32767, 32767 and 4466.
      ok = got == piece;
      done += piece;
    }
  }
  _lclose(f);
  std::vector<BYTE> info;
  const BYTE* bits = nullptr;
  if (!ok || !ParseBitmapFile(file, info, bits))
    return 0;
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
  int srcW = header->biWidth, srcH = header->biHeight < 0 ? -header->biHeight : header->biHeight;

  HDC screen = GetDC(0);
  if (!screen)
    return 0;
  // Made from the screen's context, since a new memory context holds a monochrome bitmap and would
  // give a monochrome result.
  HBITMAP out = CreateCompatibleBitmap(screen, w, h);
  HDC mem = out ? CreateCompatibleDC(screen) : 0;
  ReleaseDC(0, screen);
  if (!mem) {
    if (out)
      DeleteObject(out);
    return 0;
  }
  HGDIOBJ old = SelectObject(mem, out);
  RECT all{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  SetStretchBltMode(mem, COLORONCOLOR);
  SetBkMode(mem, OPAQUE);
  // Leaves one line at the top and left and two at the bottom and right. At 32 pixels the picture
  // fills 1 to 29, the same part that DrawIcon shifts for a sunken icon.
  StretchDIBits(mem, 1, 1, w - 3, h - 3, 0, 0, srcW, srcH, bits, reinterpret_cast<const BITMAPINFO*>(info.data()),
                DIB_RGB_COLORS, SRCCOPY);
  HPEN dark = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HGDIOBJ oldPen = SelectObject(mem, dark);
  Line(mem, w - 2, 1, w - 2, h - 2, 0, h - 2);
  Line(mem, w - 1, 0, w - 1, h - 1, -1, h - 1);
  SelectObject(mem, GetStockObject(WHITE_PEN));
  Line(mem, 0, h - 2, 0, 0, w - 1, 0);
  SelectObject(mem, oldPen);
  DeleteObject(dark);
  // The bitmap must leave this context before DrawIcon or Paint can select it; it then belongs to
  // the caller.
  SelectObject(mem, old);
  DeleteDC(mem);
  return out;
}

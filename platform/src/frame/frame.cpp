// Non-client look and behaviour: captions, frames, boxes and window scroll
// bars in the flat look, the move/size loop with its XOR outline, presses on
// the minimize and maximize boxes, and scroll-bar tracking with timer repeat.
#include "frame/frame.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "controls/controls_scrollbar.h"
#include "user/nonclient.h"
#include "win/cursor.h"
#include "win/font.h"
#include "win/frame.h"
#include "win/gdi.h"

namespace plat::frame {

namespace {

// Scroll values are kept in 16 bits. The defaults 0..100 matter: a window whose bar comes from its
// style alone has no record, and Geometry and GetScrollRange then fall back to a fresh Bar.
struct Bar {
  int16_t minPos = 0, maxPos = 100, pos = 0;
};

// captionActive is read only for child windows; CaptionActive asks GetActiveWindow about the
// others, so the flag need not be kept for them.
struct WindowFrame {
  Bar horz, vert;
  bool captionActive = false;
};

// One record per window that has been given scroll-bar values or a caption state.
struct FrameState {
  std::map<HWND, WindowFrame> windows;
};

FrameState& F() {
  static FrameState s;
  return s;
}

// Indexing the map inserts a default record when the window has none. Code that only wants to
// look, such as painting, uses find instead so that it leaves no record behind. The reference
// stays valid until WM_NCCREATE or WM_NCDESTROY erases the entry.
WindowFrame& Of(HWND h) { return F().windows[h]; }

constexpr UINT kRepeatTimer = 0xFE01;  // the tracking loop's own timer id
constexpr UINT kFirstDelay = 400;
constexpr UINT kRepeatDelay = 50;
constexpr int kKeyStep = 8;  // pixels per arrow key in the move/size loop

// Casts each edge to 16 bits, so a coordinate outside -32768..32767 does not keep its value.
RECT R(int l, int t, int r, int b) {
  return RECT{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b)};
}
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
bool In(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }

// A system colour index plus one is accepted by FillRect in place of a brush, so nothing has to be
// created or deleted here. Empty rectangles are skipped, which lets callers pass layout parts a
// window does not have.
void Fill(HDC dc, const RECT& r, int color) {
  if (!Empty(r))
    FillRect(dc, &r, static_cast<HBRUSH>(color + 1));
}

// Draws a one-pixel border just inside r; right and bottom are exclusive, hence the minus one. The
// corners are filled twice, which does no harm with a solid colour.
void Frame(HDC dc, const RECT& r, int color) {
  if (Empty(r))
    return;
  Fill(dc, R(r.left, r.top, r.right, r.top + 1), color);
  Fill(dc, R(r.left, r.bottom - 1, r.right, r.bottom), color);
  Fill(dc, R(r.left, r.top, r.left + 1, r.bottom), color);
  Fill(dc, R(r.right - 1, r.top, r.right, r.bottom), color);
}

// A solid triangle pointing up, down, left or right, centred in r.
enum class Dir { Up, Down, Left, Right };
// Builds the triangle from half lines, line i being 2 * i + 1 pixels long, with the tip at i = 0.
// In a 16 x 16 box half is 4, so an Up triangle has rows of 1, 3, 5 and 7 pixels from cy - 2 to cy
// + 1. The minimum of 1 leaves at least a dot in a tiny box. The brush is owned here and deleted
// after the loop.
void Triangle(HDC dc, const RECT& r, Dir d, int color) {
  int w = r.right - r.left, h = r.bottom - r.top;
  int half = std::max(1, std::min(w, h) / 4);
  int cx = r.left + w / 2, cy = r.top + h / 2;
  HBRUSH brush = CreateSolidBrush(GetSysColor(color));
  for (int i = 0; i < half; ++i) {
    RECT line{};
    switch (d) {
      case Dir::Up: line = R(cx - i, cy - half / 2 + i, cx + i + 1, cy - half / 2 + i + 1); break;
      case Dir::Down: line = R(cx - i, cy + half / 2 - i, cx + i + 1, cy + half / 2 - i + 1); break;
      case Dir::Left: line = R(cx - half / 2 + i, cy - i, cx - half / 2 + i + 1, cy + i + 1); break;
      case Dir::Right: line = R(cx + half / 2 - i, cy - i, cx + half / 2 - i + 1, cy + i + 1); break;
    }
    FillRect(dc, &line, brush);
  }
  DeleteObject(brush);
}

// ---- Window scroll bars ------------------------------------------------------

enum class Part { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// All offsets run from the bar's own top or left end, arrow box included, so a thumb at the start
// of the range has thumbAt equal to arrow, not 0.
struct BarGeometry {
  RECT rc{};          // the bar in window coordinates
  bool vertical = true;
  int length = 0;     // along the bar
  int arrow = 0;      // each arrow box
  int thumb = 0;      // 0: no thumb (range empty or no room)
  int thumbAt = 0;    // offset of the thumb along the bar
};

int Along(const BarGeometry& g, POINT p) { return g.vertical ? p.y - g.rc.top : p.x - g.rc.left; }

RECT Segment(const BarGeometry& g, int from, int to) {
  return g.vertical ? R(g.rc.left, g.rc.top + from, g.rc.right, g.rc.top + to)
                    : R(g.rc.left + from, g.rc.top, g.rc.left + to, g.rc.bottom);
}

// Takes the position as a parameter instead of reading the stored one, so a drag can show the
// thumb where the pointer has it before the program stores that position. An absent bar returns
// with an empty rc and zero lengths, which callers test for.
BarGeometry Geometry(HWND h, bool vertical, int pos) {
  BarGeometry g;
  user::NcLayout L = user::LayoutOf(h);
  g.rc = vertical ? L.vScroll : L.hScroll;
  g.vertical = vertical;
  if (Empty(g.rc))
    return g;
  g.length = vertical ? g.rc.bottom - g.rc.top : g.rc.right - g.rc.left;
  g.arrow = vertical ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
  // On a short bar the two arrows share the length: with 20 pixels and 16-pixel arrows each gets
  // 10, the shaft is 0 and no thumb is shown.
  if (2 * g.arrow > g.length)
    g.arrow = g.length / 2;
  int shaft = g.length - 2 * g.arrow;
  int thumb = g.arrow;
  auto it = F().windows.find(h);
  Bar b = it == F().windows.end() ? Bar{} : (vertical ? it->second.vert : it->second.horz);
  // The thumb is as long as an arrow box and travels over the shaft less its own length. With
  // length 100 and arrows of 16 the shaft is 68 and the travel 52, so position 50 in 0..100 gives
  // 16 + 50 * 52 / 100 = 42. Requiring maxPos above minPos also keeps the division from having a
  // zero span.
  if (shaft >= thumb && thumb > 0 && b.maxPos > b.minPos) {
    g.thumb = thumb;
    long span = static_cast<long>(b.maxPos) - b.minPos;
    long at = std::clamp<long>(pos, b.minPos, b.maxPos) - b.minPos;
    g.thumbAt = g.arrow + static_cast<int>(at * (shaft - thumb) / span);
  }
  return g;
}

// The arrows are tested first, then the thumb splits the shaft. With length 100, arrows of 16 and
// the thumb at 42, offset 15 is LineUp, 41 PageUp, 42 to 57 Thumb, 58 PageDown and 84 LineDown.
// Without a thumb the shaft answers None, so a press there starts no tracking.
Part PartAt(const BarGeometry& g, POINT windowPt) {
  if (!In(g.rc, windowPt))
    return Part::None;
  int a = Along(g, windowPt);
  if (a < g.arrow) return Part::LineUp;
  if (a >= g.length - g.arrow) return Part::LineDown;
  if (!g.thumb) return Part::None;
  if (a < g.thumbAt) return Part::PageUp;
  if (a >= g.thumbAt + g.thumb) return Part::PageDown;
  return Part::Thumb;
}

// Draws the thumb at pos, which may differ from the stored position during a drag. Only a pressed
// arrow changes its look; the thumb and the page areas are painted the same whether pressed or
// not.
void PaintBar(HWND h, HDC dc, bool vertical, Part pressed, int pos) {
  BarGeometry g = Geometry(h, vertical, pos);
  if (Empty(g.rc))
    return;
  Fill(dc, g.rc, COLOR_SCROLLBAR);
  Frame(dc, g.rc, COLOR_WINDOWFRAME);
  auto box = [&](RECT r, Dir d, bool down) {
    Fill(dc, r, down ? COLOR_BTNSHADOW : COLOR_BTNFACE);
    Frame(dc, r, COLOR_WINDOWFRAME);
    Triangle(dc, r, d, COLOR_BTNTEXT);
  };
  box(Segment(g, 0, g.arrow), vertical ? Dir::Up : Dir::Left, pressed == Part::LineUp);
  box(Segment(g, g.length - g.arrow, g.length), vertical ? Dir::Down : Dir::Right, pressed == Part::LineDown);
  if (g.thumb) {
    RECT t = Segment(g, g.thumbAt, g.thumbAt + g.thumb);
    Fill(dc, t, COLOR_BTNFACE);
    Frame(dc, t, COLOR_WINDOWFRAME);
  }
}

// The bar lies outside the client area, so it needs the window DC, and PaintBar's rectangles are
// relative to the window's corner.
void RedrawBar(HWND h, bool vertical, Part pressed, int pos) {
  if (!IsWindowVisible(h) || IsIconic(h))
    return;
  HDC dc = GetWindowDC(h);
  if (!dc)
    return;
  PaintBar(h, dc, vertical, pressed, pos);
  ReleaseDC(h, dc);
}

// Paints the resting state from the stored position, or from 0 when the window has no record.
// TrackScroll ends with it, so a thumb dragged to a place the program did not store goes back.
void RedrawBar(HWND h, bool vertical) {
  auto it = F().windows.find(h);
  int pos = it == F().windows.end() ? 0 : (vertical ? it->second.vert.pos : it->second.horz.pos);
  RedrawBar(h, vertical, Part::None, pos);
}

// Shows or hides a window scroll bar through its style; the frame is recomputed.
void SetBarShown(HWND h, bool vertical, bool show) {
  DWORD bit = vertical ? WS_VSCROLL : WS_HSCROLL;
  DWORD style = Style(h);
  // Returning early when nothing changes spares the window a needless frame recalculation and
  // repaint.
  if (((style & bit) != 0) == show)
    return;
  // The style has to change first, because the SetWindowPos call below makes the window work out
  // its frame again from the new style. Its other flags make the zero position and size count for
  // nothing.
  SetWindowLong(h, GWL_STYLE, static_cast<LONG_PTR>(show ? (style | bit) : (style & ~bit)));
  SetWindowPos(h, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// ---- Modal tracking loops ----------------------------------------------------

// Runs a loop on the queue for a press or a move/size: each message goes to
// handle (false ends the loop) after the WH_MSGFILTER hooks had their turn;
// messages handle does not take are dispatched as usual. A WM_QUIT ends the
// loop and is posted again for the program's own loop.
template <typename Handle>
void RunLoop(HWND h, int filter, Handle handle) {
  for (;;) {
    MSG m{};
    // GetMessage returns zero only for WM_QUIT, whose wParam holds the exit code, so the code
    // passes on unchanged to the outer loop. The zero window argument fetches messages for the
    // thread's other windows too, which keeps them painting during the track.
    if (!GetMessage(&m, 0, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    if (CallMsgFilter(&m, filter))
      continue;
    // The verdict is a number and not a bool: with 0 the message is dropped and not dispatched,
    // even if it was one the handler did not want.
    int verdict = handle(m);  // 0 ended, 1 taken, 2 not taken
    if (verdict == 0)
      return;
    if (verdict == 2) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    // A handler or a dispatched message may have destroyed the window. Callers must test IsWindow
    // again after the loop, since it returns the same way in that case.
    if (!IsWindow(h))
      return;
  }
}

bool IsMouse(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }
bool IsKey(UINT msg) { return msg >= WM_KEYFIRST && msg <= WM_KEYLAST; }

// Gives coordinates relative to the window's outer corner, not the client area, to match the
// rectangles of LayoutOf. The window rectangle is read on each call, so the result stays right if
// the window moves during tracking.
POINT ToWindow(HWND h, POINT screen) {
  RECT wr;
  GetWindowRect(h, &wr);
  return POINT{static_cast<int16_t>(screen.x - wr.left), static_cast<int16_t>(screen.y - wr.top)};
}

void SendScroll(HWND h, bool vertical, int code, int pos) {
  SendMessage(h, vertical ? WM_VSCROLL : WM_HSCROLL, static_cast<WPARAM>(code),
              MAKELONG(static_cast<WORD>(pos), 0));
}

// TrackScroll calls this only for arrows and page areas; it sends the thumb codes itself, as those
// carry a position.
int CodeOf(Part p) {
  switch (p) {
    case Part::LineUp: return SB_LINEUP;
    case Part::LineDown: return SB_LINEDOWN;
    case Part::PageUp: return SB_PAGEUP;
    case Part::PageDown: return SB_PAGEDOWN;
    default: return SB_THUMBTRACK;
  }
}

// The pointer went down on a window scroll bar at screen point pt.
void TrackScroll(HWND h, bool vertical, POINT pt) {
  // The bar is copied into start before any message goes out, because the program's scroll handler
  // can change the stored values while the loop runs.
  WindowFrame& wf = Of(h);
  Bar start = vertical ? wf.vert : wf.horz;
  BarGeometry g = Geometry(h, vertical, start.pos);
  POINT wp = ToWindow(h, pt);
  Part pressed = PartAt(g, wp);
  if (pressed == Part::None)
    return;
  // Capture brings moves and the button release here even when the pointer leaves the window. Both
  // loops below also take its loss as a sign to stop.
  SetCapture(h);
  POINT last = wp;
  if (pressed == Part::Thumb) {
    // Where within the thumb the pointer took hold. Subtracting it on each move keeps the thumb
    // from jumping: a press at 50 on a thumb at 42 gives 8.
    int grab = Along(g, wp) - g.thumbAt;
    int trackPos = start.pos;
    RedrawBar(h, vertical, Part::Thumb, trackPos);
    RunLoop(h, MSGF_SCROLLBAR, [&](const MSG& m) -> int {
      if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
        auto it = F().windows.find(h);
        Bar b = it == F().windows.end() ? Bar{} : (vertical ? it->second.vert : it->second.horz);
        // Only the lengths are used from this geometry, so the position passed does not matter.
        // Range and geometry are read again on each move, as the program may change them in answer
        // to a scroll message.
        BarGeometry cur = Geometry(h, vertical, b.minPos);
        int room = cur.length - 2 * cur.arrow - cur.thumb;
        if (room > 0 && b.maxPos > b.minPos) {
          int off = Along(cur, ToWindow(h, m.pt)) - grab - cur.arrow;
          long span = static_cast<long>(b.maxPos) - b.minPos;
          // Inverts the mapping of Geometry, rounding to the nearest position. With arrows of 16,
          // grab 8, room 52 and range 0..100, a pointer at 68 gives off = 44 and (44 * 100 + 26) /
          // 52 = 85. The clamp holds the thumb at an end when the pointer goes past it.
          long np = b.minPos + (static_cast<long>(std::clamp(off, 0, room)) * span + room / 2) / room;
          // Several pixels can map to one position, so a message is sent only when the position
          // changes. The stored position is left to the program, which has to call SetScrollPos to
          // keep the new one.
          if (np != trackPos) {
            trackPos = static_cast<int>(np);
            SendScroll(h, vertical, SB_THUMBTRACK, trackPos);
            if (IsWindow(h))
              RedrawBar(h, vertical, Part::Thumb, trackPos);
          }
        }
        if (m.message == WM_LBUTTONUP) {
          // Sent on each release, even if the thumb never moved; trackPos then still holds the
          // starting position.
          SendScroll(h, vertical, SB_THUMBPOSITION, trackPos);
          return 0;
        }
        return 1;
      }
      if (IsMouse(m.message) || IsKey(m.message))
        return 1;
      // Messages other than mouse and keyboard are dispatched as long as the window has the
      // capture, so paints and timers go on.
      return GetCapture() == h ? 2 : 0;
    });
  } else {
    RedrawBar(h, vertical, pressed, start.pos);
    // The first step happens at once, and the timer starts only after the program has handled it.
    // The longer first delay lets a short click give a single step.
    SendScroll(h, vertical, CodeOf(pressed), 0);
    if (IsWindow(h))
      SetTimer(h, kRepeatTimer, kFirstDelay, nullptr);
    RunLoop(h, MSGF_SCROLLBAR, [&](const MSG& m) -> int {
      if (m.message == WM_TIMER && m.hwnd == h && m.wParam == kRepeatTimer) {
        // Setting the same timer id again replaces the first delay of 400 ms with the repeat delay
        // of 50 ms.
        SetTimer(h, kRepeatTimer, kRepeatDelay, nullptr);
        auto it = F().windows.find(h);
        // The position is read anew because the last step probably moved it. The test below also
        // covers the arrows: when the pointer leaves the pressed box the timer keeps running but
        // sends nothing until the pointer returns.
        int pos = it == F().windows.end() ? 0 : (vertical ? it->second.vert.pos : it->second.horz.pos);
        // A page repeat stops once the thumb has reached the pointer.
        if (PartAt(Geometry(h, vertical, pos), last) == pressed)
          SendScroll(h, vertical, CodeOf(pressed), 0);
        return 1;
      }
      if (m.message == WM_MOUSEMOVE) {
        last = ToWindow(h, m.pt);
        return 1;
      }
      if (m.message == WM_LBUTTONUP)
        return 0;
      if (IsMouse(m.message) || IsKey(m.message))
        return 1;
      return GetCapture() == h ? 2 : 0;
    });
    if (IsWindow(h))
      KillTimer(h, kRepeatTimer);
  }
  // Released only if still owned, as a scroll handler may have given the capture to another
  // window.
  if (GetCapture() == h)
    ReleaseCapture();
  if (!IsWindow(h))
    return;
  // Closes both kinds of tracking, after the last step or thumb position, and goes out once the
  // capture is free.
  SendScroll(h, vertical, SB_ENDSCROLL, 0);
  if (IsWindow(h))
    RedrawBar(h, vertical);
}

// ---- Minimize and maximize boxes ------------------------------------------------

void PaintSizeBox(HWND h, HDC dc, const RECT& box, bool isMax, bool down) {
  if (Empty(box))
    return;
  Fill(dc, box, down ? COLOR_BTNSHADOW : COLOR_BTNFACE);
  // The separator line is the box's first column.
  Fill(dc, R(box.left, box.top, box.left + GetSystemMetrics(SM_CXBORDER), box.bottom), COLOR_WINDOWFRAME);
  // Leaves out the separator column so that the triangle is centred in the visible face.
  RECT inner = R(box.left + 1, box.top, box.right, box.bottom);
  if (!isMax) {
    Triangle(dc, inner, Dir::Down, COLOR_BTNTEXT);
  } else if (IsZoomed(h)) {
    // A maximized window shows two triangles, one in each half, for restore. The halves share the
    // middle row.
    int mid = (inner.top + inner.bottom) / 2;
    Triangle(dc, R(inner.left, inner.top, inner.right, mid + 1), Dir::Up, COLOR_BTNTEXT);
    Triangle(dc, R(inner.left, mid, inner.right, inner.bottom), Dir::Down, COLOR_BTNTEXT);
  } else {
    Triangle(dc, inner, Dir::Up, COLOR_BTNTEXT);
  }
}

void TrackBox(HWND h, int hit) {
  user::NcLayout L = user::LayoutOf(h);
  RECT box = hit == HTREDUCE ? L.minBox : L.maxBox;
  bool isMax = hit == HTZOOM;
  if (Empty(box))
    return;
  auto draw = [&](bool down) {
    HDC dc = GetWindowDC(h);
    if (!dc)
      return;
    PaintSizeBox(h, dc, box, isMax, down);
    ReleaseDC(h, dc);
  };
  bool over = true;
  draw(true);
  SetCapture(h);
  RunLoop(h, 0, [&](const MSG& m) -> int {
    if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
      // The box is repainted only when the pointer crosses its edge, so it looks pressed just
      // while a release would count.
      bool now = In(box, ToWindow(h, m.pt));
      if (now != over) {
        over = now;
        draw(over);
      }
      return m.message == WM_LBUTTONUP ? 0 : 1;
    }
    if (IsMouse(m.message) || IsKey(m.message))
      return 1;
    return GetCapture() == h ? 2 : 0;
  });
  if (GetCapture() == h)
    ReleaseCapture();
  if (!IsWindow(h))
    return;
  draw(false);
  // Letting go outside the box cancels the press, and no command is sent.
  if (!over)
    return;
  // The command goes out after the loop and the capture have ended, because carrying it out
  // changes the window's layout. The maximize box restores a window that is already maximized.
  WPARAM cmd = !isMax ? SC_MINIMIZE : (IsZoomed(h) ? SC_RESTORE : SC_MAXIMIZE);
  SendMessage(h, WM_SYSCOMMAND, cmd, 0);
}

// ---- Move and size -------------------------------------------------------------

// The outline is drawn by inverting the screen, so drawing it twice removes it.
struct Outline {
  RECT rc{};
  RECT clip{};
  int thick = 1;
  bool shown = false;

  // Inverting undoes itself only over the same pixels, so rc, clip and thick must not change while
  // the outline is shown; hide it first, as place does. If no DC is available, shown keeps its
  // value and still matches the screen.
  void Toggle() {
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc)
      return;
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // Limits the strips to half the size, so that opposite sides do not overlap and invert each
    // other back.
    int t = std::min({thick, w / 2, h / 2});
    if (t > 0) {
      PatBlt(dc, rc.left, rc.top, w, t, DSTINVERT);
      PatBlt(dc, rc.left, rc.bottom - t, w, t, DSTINVERT);
      // The side strips start below the top strip and end above the bottom one. Corners inverted
      // twice would show as gaps.
      PatBlt(dc, rc.left, rc.top + t, t, h - 2 * t, DSTINVERT);
      PatBlt(dc, rc.right - t, rc.top + t, t, h - 2 * t, DSTINVERT);
    }
    DeleteDC(dc);
    shown = !shown;
  }
  void Show() { if (!shown) Toggle(); }
  void Hide() { if (shown) Toggle(); }
};

// Sizing edges in the low four bits of SC_SIZE (the period's numbering).
enum Edge { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
// Answers 0 for code 0, a sizing started from the keyboard, where the first arrow key picks the
// edge later.
int EdgesOf(int code) {
  switch (code) {
    case 1: return kLeft;
    case 2: return kRight;
    case 3: return kTop;
    case 4: return kTop | kLeft;
    case 5: return kTop | kRight;
    case 6: return kBottom;
    case 7: return kBottom | kLeft;
    case 8: return kBottom | kRight;
    default: return 0;
  }
}

void TrackMoveSize(HWND h, WPARAM wp, LPARAM lp) {
  // The low four bits of the command carry the edge or hit code and must be masked off before
  // comparing. They also tell the mouse from the keyboard: a move with HTCAPTION or a sizing with
  // a nonzero code came from a press.
  bool sizing = (wp & 0xFFF0) == SC_SIZE;
  int code = static_cast<int>(wp & 0x000F);
  DWORD style = Style(h);
  if (IsZoomed(h) || (sizing && (IsIconic(h) || !(style & WS_THICKFRAME))))
    return;
  bool mouse = sizing ? code != 0 : code == HTCAPTION;
  int edges = sizing ? EdgesOf(code) : 0;

  RECT start;
  GetWindowRect(h, &start);
  MINMAXINFO mm{};
  // The defaults are filled in first, so a window that ignores WM_GETMINMAXINFO still gets usable
  // limits and one that answers need only change some of them.
  DefaultMinMax(h, mm);
  SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  if (!IsWindow(h))
    return;

  Outline out;
  out.rc = start;
  out.thick = (style & WS_THICKFRAME) && !IsIconic(h) ? GetSystemMetrics(SM_CXFRAME) : 1;
  HWND parent = GetParent(h);
  bool child = (style & WS_CHILD) && parent;
  if (child) {
    RECT pc;
    // The outline is drawn on the screen, so the parent's client area is converted to screen
    // coordinates. A child's outline is thus cut off at its parent's client edges.
    GetClientRect(parent, &pc);
    POINT o{0, 0};
    ClientToScreen(parent, &o);
    OffsetRect(&pc, o.x, o.y);
    out.clip = pc;
  } else {
    out.clip = R(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  }

  POINT anchor = mouse ? MAKEPOINT(lp) : POINT{0, 0};
  int dx = 0, dy = 0;  // pointer or key travel since the start
  // Works from the starting rectangle and the total travel each time, not from the last outline.
  // Travel beyond a size limit is therefore not lost: the edge moves again only when the pointer
  // comes back to it.
  auto place = [&]() {
    RECT r = start;
    if (!sizing) {
      OffsetRect(&r, dx, dy);
    } else {
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // requires. A window that asks for minimum 100 and maximum 80 gets 100.
      auto clampW = [&](int w) { return std::clamp<int>(w, mm.ptMinTrackSize.x, std::max(mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x)); };
      auto clampH = [&](int hh) { return std::clamp<int>(hh, mm.ptMinTrackSize.y, std::max(mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y)); };
      int w0 = start.right - start.left, h0 = start.bottom - start.top;
      // The edge opposite the moving one stays fixed. With width 200, minimum 100 and the left
      // edge dragged 150 to the right, the width clamps to 100 and left becomes start.right - 100,
      // so the window does not get pushed along.
      if (edges & kLeft) r.left = static_cast<int16_t>(start.right - clampW(w0 - dx));
      if (edges & kRight) r.right = static_cast<int16_t>(start.left + clampW(w0 + dx));
      if (edges & kTop) r.top = static_cast<int16_t>(start.bottom - clampH(h0 - dy));
      if (edges & kBottom) r.bottom = static_cast<int16_t>(start.top + clampH(h0 + dy));
    }
    out.Hide();
    out.rc = r;
    out.Show();
  };

  bool accepted = false;
  out.Show();
  SetCapture(h);
  RunLoop(h, sizing ? MSGF_SIZE : MSGF_MOVE, [&](const MSG& m) -> int {
    if (IsMouse(m.message)) {
      if (!mouse) {
        // Started from the keyboard: a click ends it where the outline is.
        if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP) {
          accepted = true;
          return 0;
        }
        return 1;
      }
      if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
        dx = m.pt.x - anchor.x;
        dy = m.pt.y - anchor.y;
        place();
        if (m.message == WM_LBUTTONUP) {
          accepted = true;
          return 0;
        }
      }
      return 1;
    }
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      switch (m.wParam) {
        case VK_RETURN: accepted = true; return 0;
        // Ends the loop with accepted still false, so the window keeps its old place and size.
        case VK_ESCAPE: return 0;
        case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: {
          bool horizontal = m.wParam == VK_LEFT || m.wParam == VK_RIGHT;
          int step = (m.wParam == VK_LEFT || m.wParam == VK_UP) ? -kKeyStep : kKeyStep;
          // The chosen edge is kept for later keys. After a first Left the left edge is the one
          // that moves, and a following Right brings it back by the same 8 pixels instead of
          // moving the right edge.
          if (sizing) {
            // The first arrow on an axis picks the edge that moves on it.
            if (horizontal && !(edges & (kLeft | kRight)))
              edges |= step < 0 ? kLeft : kRight;
            if (!horizontal && !(edges & (kTop | kBottom)))
              edges |= step < 0 ? kTop : kBottom;
          }
          (horizontal ? dx : dy) += step;
          place();
          return 1;
        }
        default: return 1;
      }
    }
    if (IsKey(m.message))
      return 1;
    if (GetCapture() != h)
      return 0;
    // Other work (paints, timers) runs with the outline taken off the screen.
    out.Hide();
    TranslateMessage(&m);
    DispatchMessage(&m);
    if (IsWindow(h))
      out.Show();
    // The message has already been dispatched here, between hiding and showing the outline.
    // Answering 2 would make RunLoop dispatch it a second time.
    return 1;
  });
  // The outline has to go before the window moves; inverting over freshly painted pixels would
  // leave traces of it.
  out.Hide();
  if (GetCapture() == h)
    ReleaseCapture();
  if (!accepted || !IsWindow(h))
    return;
  RECT r = out.rc;
  if (EqualRect(&r, &start))
    return;
  POINT o{r.left, r.top};
  // SetWindowPos takes a child's position relative to its parent's client area, while the outline
  // is in screen coordinates.
  if (child)
    ScreenToClient(parent, &o);
  SetWindowPos(h, 0, o.x, o.y, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Painting --------------------------------------------------------------------

void PaintIcon(HWND h, HDC dc, int width, int height) {
  // The class icon on what lies behind it; without one, a small framed window picture.
  Fill(dc, R(0, 0, width, height), (Style(h) & WS_CHILD) ? COLOR_APPWORKSPACE : COLOR_BACKGROUND);
  if (auto icon = static_cast<HICON>(GetClassWord(h, GCW_HICON))) {
    DrawIcon(dc, (width - GetSystemMetrics(SM_CXICON)) / 2, (height - GetSystemMetrics(SM_CYICON)) / 2, icon);
    return;
  }
  Fill(dc, R(0, 0, width, height), COLOR_WINDOW);
  Frame(dc, R(0, 0, width, height), COLOR_WINDOWFRAME);
  // A fifth of the height, but at least 2 rows, stands for the caption: at height 32 it takes rows
  // 1 to 6, with the separator line on row 7.
  int bar = std::max(2, height / 5);
  Fill(dc, R(1, 1, width - 1, 1 + bar), CaptionActive(h) ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  Fill(dc, R(1, 1 + bar, width - 1, 2 + bar), COLOR_WINDOWFRAME);
}

void PaintCaption(HWND h, HDC dc, const user::NcLayout& L, bool active) {
  int by = GetSystemMetrics(SM_CYBORDER), bx = GetSystemMetrics(SM_CXBORDER);
  Fill(dc, L.caption, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  Fill(dc, R(L.caption.left, L.caption.bottom, L.caption.right, L.caption.bottom + by), COLOR_WINDOWFRAME);
  if (!Empty(L.sysBox)) {
    Fill(dc, L.sysBox, COLOR_BTNFACE);
    Fill(dc, R(L.sysBox.right - bx, L.sysBox.top, L.sysBox.right, L.sysBox.bottom), COLOR_WINDOWFRAME);
    int w = L.sysBox.right - L.sysBox.left - bx, hh = L.sysBox.bottom - L.sysBox.top;
    // The bar in the system box is three rows high; its frame covers the outer two and leaves one
    // row of window colour in the middle.
    RECT bar = R(L.sysBox.left + 3, L.sysBox.top + hh / 2 - 2, L.sysBox.left + w - 3, L.sysBox.top + hh / 2 + 1);
    Fill(dc, bar, COLOR_WINDOW);
    Frame(dc, bar, COLOR_WINDOWFRAME);
  }
  PaintSizeBox(h, dc, L.minBox, false, false);
  PaintSizeBox(h, dc, L.maxBox, true, false);
  // The title, centred in the strip between the boxes.
  int left = Empty(L.sysBox) ? L.caption.left : L.sysBox.right;
  // The title ends at the leftmost box present, the minimize box being taken as left of the
  // maximize box.
  int right = !Empty(L.minBox) ? L.minBox.left : (!Empty(L.maxBox) ? L.maxBox.left : L.caption.right);
  int len = GetWindowTextLength(h);
  if (len <= 0 || right <= left)
    return;
  // The buffer has room for the terminating null, and is then cut to the text actually copied, so
  // the null is neither measured nor drawn.
  std::string text(static_cast<size_t>(len) + 1, '\0');
  GetWindowText(h, text.data(), len + 1);
  text.resize(std::strlen(text.c_str()));
  // Saving and restoring the DC undoes the font, background mode and text colour set for the
  // title.
  int saved = SaveDC(dc);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_WINDOWTEXT));
  DWORD ext = GetTextExtent(dc, text.c_str(), static_cast<int>(text.size()));
  int tw = LOWORD(ext), th = HIWORD(ext);
  // A title that fits is centred: in a strip from 20 to 120, a width of 60 starts at 40. One of
  // width 140 would start at 0, so it is held at 21; its beginning stays visible and the clip
  // rectangle cuts off its end.
  int x = std::max(left + 1, left + (right - left - tw) / 2);
  int y = L.caption.top + (L.caption.bottom - L.caption.top - th) / 2;
  RECT clip = R(left, L.caption.top, right, L.caption.bottom);
  ExtTextOut(dc, x, y, ETO_CLIPPED, &clip, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  RestoreDC(dc, saved);
}

}  // namespace

// Only one top-level window can be active, so that is asked live; a child's state is whatever
// WM_NCACTIVATE last stored, and inactive if it never came.
bool CaptionActive(HWND h) {
  DWORD style = Style(h);
  if (!(style & WS_CHILD))
    return GetActiveWindow() == h;
  auto it = F().windows.find(h);
  return it != F().windows.end() && it->second.captionActive;
}

void DefaultMinMax(HWND h, MINMAXINFO& mm) {
  DWORD style = Style(h);
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  HWND parent = GetParent(h);
  if ((style & WS_CHILD) && parent) {
    RECT pc;
    GetClientRect(parent, &pc);
    sw = pc.right;
    sh = pc.bottom;
  }
  int fx = 0, fy = 0;
  if (style & WS_THICKFRAME) {
    fx = GetSystemMetrics(SM_CXFRAME);
    fy = GetSystemMetrics(SM_CYFRAME);
  } else if (style & (WS_BORDER | WS_DLGFRAME)) {
    fx = GetSystemMetrics(SM_CXBORDER);
    fy = GetSystemMetrics(SM_CYBORDER);
  }
  mm.ptReserved = POINT{0, 0};
  // A maximized window is larger than its area by one frame on each side and starts that far
  // outside it, which hides the frame. On a screen 640 wide with a frame of 4, it is 648 wide at
  // -4.
  mm.ptMaxSize = POINT{static_cast<int16_t>(sw + 2 * fx), static_cast<int16_t>(sh + 2 * fy)};
  mm.ptMaxPosition = POINT{static_cast<int16_t>(-fx), static_cast<int16_t>(-fy)};
  mm.ptMinTrackSize = POINT{static_cast<int16_t>(GetSystemMetrics(SM_CXMINTRACK)),
                            static_cast<int16_t>(GetSystemMetrics(SM_CYMINTRACK))};
  mm.ptMaxTrackSize = mm.ptMaxSize;
}

void PaintNonClient(HWND h, bool active) {
  if (!IsWindowVisible(h))
    return;
  // For a child the argument is replaced by its stored state, so callers' values count only for
  // top-level windows.
  if (Style(h) & WS_CHILD)
    active = CaptionActive(h);
  HDC dc = GetWindowDC(h);
  if (!dc)
    return;
  RECT wr;
  GetWindowRect(h, &wr);
  int width = wr.right - wr.left, height = wr.bottom - wr.top;
  DWORD style = Style(h);
  if (style & WS_MINIMIZE) {
    PaintIcon(h, dc, width, height);
    ReleaseDC(h, dc);
    return;
  }
  user::NcLayout L = user::LayoutOf(h);
  if (L.frame > 0) {
    int b = GetSystemMetrics(SM_CXBORDER);
    Frame(dc, R(0, 0, width, height), COLOR_WINDOWFRAME);
    if (L.frame > b) {
      int inner = (style & WS_THICKFRAME) ? (active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER)
                                          : (active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
      // Fills the frame between its two lines with one-pixel rings. With a frame of 4 and a border
      // of 1, ring 0 is the outer line, rings 1 and 2 take the border colour and ring 3 is the
      // inner line.
      for (int i = b; i < L.frame - b; ++i)
        Frame(dc, R(i, i, width - i, height - i), inner);
      Frame(dc, R(L.frame - b, L.frame - b, width - L.frame + b, height - L.frame + b), COLOR_WINDOWFRAME);
    }
  }
  if (!Empty(L.caption))
    PaintCaption(h, dc, L, active);
  Fill(dc, L.menuBar, COLOR_MENU);
  auto it = F().windows.find(h);
  WindowFrame wf = it == F().windows.end() ? WindowFrame{} : it->second;
  PaintBar(h, dc, true, Part::None, wf.vert.pos);
  PaintBar(h, dc, false, Part::None, wf.horz.pos);
  Fill(dc, L.sizeBox, COLOR_BTNFACE);
  ReleaseDC(h, dc);
}

// Returns true when the message is dealt with and *result is its answer; false leaves further
// handling to the caller, even where state was updated here.
bool DefaultProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case WM_NCCREATE:
    case WM_NCDESTROY:
      // Handles come back for new windows: nothing of an old one may stick.
      F().windows.erase(h);
      return false;
    case WM_NCACTIVATE:
      if (Style(h) & WS_CHILD)
        Of(h).captionActive = wp != 0;
      return false;
    case WM_NCLBUTTONDOWN: {
      POINT pt = MAKEPOINT(lp);
      switch (static_cast<int>(wp)) {
        case HTCAPTION:
          // The press becomes a system command instead of starting the loop directly, so the
          // window procedure sees it first. The loop starts when the command reaches WM_SYSCOMMAND
          // below, with lp still holding the pointer position used as the anchor.
          SendMessage(h, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lp);
          return true;
        case HTREDUCE:
        case HTZOOM:
          TrackBox(h, static_cast<int>(wp));
          return true;
        case HTVSCROLL:
        case HTHSCROLL:
          TrackScroll(h, wp == HTVSCROLL, pt);
          return true;
        case HTSIZE:
          // Code 8 is the bottom right corner in EdgesOf, the one the size box drags.
          SendMessage(h, WM_SYSCOMMAND, SC_SIZE + 8, lp);
          return true;
        default:
          if (wp >= HTSIZEFIRST && wp <= HTSIZELAST) {
            // The hit codes run in the same order as the codes of EdgesOf, which start at 1:
            // HTSIZEFIRST gives 1, the left edge.
            SendMessage(h, WM_SYSCOMMAND, SC_SIZE + (wp - HTSIZEFIRST + 1), lp);
            return true;
          }
          return false;
      }
    }
    case WM_ERASEBKGND:
      // A minimized window is all icon: its background is the icon picture.
      if (IsIconic(h) && wp) {
        RECT wr;
        GetWindowRect(h, &wr);
        PaintIcon(h, static_cast<HDC>(wp), wr.right - wr.left, wr.bottom - wr.top);
        *result = 1;
        return true;
      }
      return false;
    case WM_NCLBUTTONDBLCLK:
      if (wp == HTCAPTION) {
        DWORD style = Style(h);
        if (style & WS_MINIMIZE)
          SendMessage(h, WM_SYSCOMMAND, SC_RESTORE, lp);
        else if (style & WS_MAXIMIZEBOX)
          SendMessage(h, WM_SYSCOMMAND, (style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lp);
        return true;
      }
      if (wp == HTSYSMENU) {
        SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, lp);
        return true;
      }
      return false;
    case WM_SYSCOMMAND:
      switch (wp & 0xFFF0) {
        case SC_MOVE:
        case SC_SIZE:
          TrackMoveSize(h, wp, lp);
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

}  // namespace plat::frame

// ---- Scroll-bar functions ---------------------------------------------------------

using namespace plat::frame;

int SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
  if (bar == SB_CTL) {
    int old = 0;
    return plat::controls::ScrollCtlSetPos(h, pos, redraw != 0, &old) ? old : 0;
  }
  if (!IsWindow(h) || (bar != SB_HORZ && bar != SB_VERT))
    return 0;
  Bar& b = bar == SB_VERT ? Of(h).vert : Of(h).horz;
  int old = b.pos;
  // The position is cut to 16 bits before it is clamped, so 40000 becomes -25536 and ends at the
  // minimum of a 0..100 range. The inner max gives std::clamp ordered bounds when the range is
  // reversed.
  b.pos = static_cast<int16_t>(std::clamp<int>(static_cast<int16_t>(pos), b.minPos, std::max(b.minPos, b.maxPos)));
  if (redraw)
    RedrawBar(h, bar == SB_VERT);
  return old;
}

int GetScrollPos(HWND h, int bar) {
  if (bar == SB_CTL) {
    int pos = 0;
    return plat::controls::ScrollCtlGetPos(h, &pos) ? pos : 0;
  }
  if (!IsWindow(h) || (bar != SB_HORZ && bar != SB_VERT))
    return 0;
  return bar == SB_VERT ? Of(h).vert.pos : Of(h).horz.pos;
}

void SetScrollRange(HWND h, int bar, int minPos, int maxPos, BOOL redraw) {
  if (bar == SB_CTL) {
    plat::controls::ScrollCtlSetRange(h, minPos, maxPos, redraw != 0);
    return;
  }
  if (!IsWindow(h) || (bar != SB_HORZ && bar != SB_VERT))
    return;
  auto lo = static_cast<int16_t>(minPos), hi = static_cast<int16_t>(maxPos);
  Bar& b = bar == SB_VERT ? Of(h).vert : Of(h).horz;
  b.minPos = lo;
  b.maxPos = hi;
  // The old position is pulled into the new range at once, so position 80 becomes 50 when the
  // range shrinks to 0..50.
  b.pos = static_cast<int16_t>(std::clamp<int>(b.pos, lo, std::max(lo, hi)));
  bool vertical = bar == SB_VERT;
  bool shown = (Style(h) & (vertical ? WS_VSCROLL : WS_HSCROLL)) != 0;
  // Equal ends mean there is nothing to scroll, and the bar is hidden; different ends bring it
  // back. This happens even when redraw is false, since redraw governs only the repaint of a bar
  // that stays shown.
  bool want = lo != hi;
  if (shown != want)
    SetBarShown(h, vertical, want);
  else if (redraw && want)
    RedrawBar(h, vertical);
}

void GetScrollRange(HWND h, int bar, int* minPos, int* maxPos) {
  // A window with neither a record nor the bar's style keeps these zeros, and so does an invalid
  // window or bar code. Either output pointer may be null.
  int lo = 0, hi = 0;
  if (bar == SB_CTL) {
    plat::controls::ScrollCtlGetRange(h, &lo, &hi);
  } else if (IsWindow(h) && (bar == SB_HORZ || bar == SB_VERT)) {
    auto it = F().windows.find(h);
    DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (it != F().windows.end()) {
      const Bar& b = bar == SB_VERT ? it->second.vert : it->second.horz;
      lo = b.minPos;
      hi = b.maxPos;
    } else if (Style(h) & bit) {
      // A bar given by the style alone has the default range.
      lo = Bar{}.minPos;
      hi = Bar{}.maxPos;
    }
  }
  if (minPos)
    *minPos = lo;
  if (maxPos)
    *maxPos = hi;
}

void ShowScrollBar(HWND h, int bar, BOOL show) {
  if (!IsWindow(h))
    return;
  switch (bar) {
    // For a scroll-bar control h is the control itself, so the whole window is shown, without
    // being activated, or hidden. The other cases change only style bits and leave range and
    // position as they were.
    case SB_CTL: ShowWindow(h, show ? SW_SHOWNA : SW_HIDE); break;
    case SB_HORZ: SetBarShown(h, false, show != 0); break;
    case SB_VERT: SetBarShown(h, true, show != 0); break;
    case SB_BOTH:
      SetBarShown(h, false, show != 0);
      SetBarShown(h, true, show != 0);
      break;
    default: break;
  }
}

// The view's window procedure and the input machine: window messages become events,
// the current tool mode's transitions run their handlers, and the pre-processing of
// each event keeps the mouse positions, the grid snap, the Shift constraint,
// keyboard nudging and auto-scrolling.
#include <cstdlib>
#include <iterator>
#include <utility>

#include "app/dbg.h"
#include "graphics/oogs_internal.h"

namespace {

// Key tables: (key, modifiers masked with 0x1D) -> event.
struct KeyRow {
  uint16_t key;
  // Bit 0 marks a character message, 4 is Shift, 8 Ctrl and 0x10 Alt. Bit 0 keeps codes shared by
  // characters and virtual keys apart: '%' is 37, the same as VK_LEFT, but typed with Shift it
  // arrives as (37, 5) and so misses the row (VK_LEFT, 4).
  uint16_t modifiers;
  uint16_t event;
};
constexpr KeyRow kKeyPress[] = {
    {VK_UP, 0, EV_ARROW},    {VK_DOWN, 0, EV_ARROW},  {VK_LEFT, 0, EV_ARROW}, {VK_RIGHT, 0, EV_ARROW},
    {VK_UP, 4, EV_ARROW},    {VK_DOWN, 4, EV_ARROW},  {VK_LEFT, 4, EV_ARROW}, {VK_RIGHT, 4, EV_ARROW},
    {' ', 1, EV_SPACE},      {' ', 5, EV_SPACE},      {27, 1, EV_CANCEL},     {13, 1, EV_COMMIT},
    {13, 5, EV_COMMIT},      {9, 0, EV_COMMIT},       {9, 4, EV_COMMIT},      {'.', 1, EV_NEXTHANDLE},
    {VK_SHIFT, 0, EV_SHIFT}, {VK_PAUSE, 8, EV_CANCEL},
};
constexpr KeyRow kKeyRelease[] = {
    {VK_SHIFT, 0, EV_SHIFT},
    {VK_DELETE, 0, EV_COMMIT},
    {VK_DELETE, 4, EV_COMMIT},
};

// Returns 0 when no row matches. Callers test the result as a truth value, so a row must not carry
// event 0.
uint16_t Lookup(const KeyRow* rows, size_t n, uint16_t key, uint16_t modifiers) {
  for (size_t i = 0; i < n; ++i)
    if (rows[i].key == key && rows[i].modifiers == modifiers) return rows[i].event;
  return 0;
}

// These are the keys Translate accepts from WM_KEYDOWN: Shift, End to Down, Insert, Delete and the
// function keys. Keys that produce text come again as WM_CHAR and are matched there; accepting
// both messages would act twice on one press.
bool NavigationKey(WPARAM vk) {
  return vk == VK_SHIFT || (vk >= 35 && vk <= 40) || vk == 45 || vk == 46 || (vk >= 112 && vk <= 127);
}

bool Down(int vk) { return GetKeyState(vk) < 0; }

// The casts sign-extend each half. While the mouse is captured a position left of or above the
// client area is negative: 0xFFFB must become -5, not 65531.
POINT PointOf(LPARAM lp) {
  return POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
}

// Finds where a state's rows begin; a row with event and state both 0 ends the table. The
// dispatcher scans from here until the state changes, so the rows of one state must stand
// together.
const OogsTransition* FirstOfState(const OogsTransition* t, uint16_t state) {
  for (; t && (t->event != 0 || t->state != 0); ++t)
    if (t->state == state) return t;
  return nullptr;
}

// Turns a window message into an event and stores what the handlers read later. The first group
// returns before anything is saved, so a paint or close sent in mid-gesture does not replace the
// mouse or key message kept for replay. The engine also sends WM_SETFOCUS to itself to commit a
// running gesture.
uint16_t Translate(OogsContext* c, UINT message, WPARAM wParam, LPARAM lParam, const OogsTransition* first) {
  OogsView* v = c->view;
  switch (message) {
    case WM_NULL: return EV_NULL;
    case WM_SETFOCUS: return EV_COMMIT;
    case WM_PAINT: return EV_PAINT;
    case WM_CLOSE: return EV_CLOSE;
    case WM_QUIT: return EV_CANCEL;
    default: break;
  }
  v->savedMessage = message;
  v->savedWParam = wParam;
  v->savedLParam = lParam;
  if (message == WM_MOUSEMOVE) return (wParam & MK_LBUTTON) ? EV_MOVE_L : (wParam & MK_RBUTTON) ? EV_MOVE_R : EV_MOVE;
  // Button messages are their own event numbers, so a table row for a left press has to hold 513,
  // the value of WM_LBUTTONDOWN.
  if (message >= WM_LBUTTONDOWN && message <= WM_RBUTTONDBLCLK) return static_cast<uint16_t>(message);
  if (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_CHAR) return EV_IGNORE;

  uint16_t mods = 2;
  if (Down(VK_SHIFT)) mods |= 4;
  if (Down(VK_CONTROL)) mods |= 8;
  if (Down(VK_MENU)) mods |= 0x10;
  // Bit 7 of the high byte of lParam is the key-release bit: presses and characters get bit 0.
  if (!((static_cast<uint32_t>(lParam) >> 24) & 0x80)) mods |= 1;
  if ((lParam >> 31) & 1) mods |= 0x20;
  if ((lParam >> 30) & 1) mods |= 0x40;
  v->keyCode = static_cast<uint16_t>(wParam);
  v->keyModifiers = mods;

  // A constrained drag follows the Shift key at once: the key becomes a mouse move.
  if (message != WM_CHAR && v->transition && v->transition->constraint && wParam == VK_SHIFT &&
      v->state != OOGS_STATE_KEYS && v->hwnd) {
    // The key message carries no mouse position, so it is taken from the message queue in screen
    // coordinates and converted. The saved message is rewritten as well, because MouseUpdate reads
    // its point from savedLParam.
    const DWORD pos = GetMessagePos();
    POINT p{static_cast<int16_t>(LOWORD(pos)), static_cast<int16_t>(HIWORD(pos))};
    ScreenToClient(v->hwnd, &p);
    v->savedMessage = WM_MOUSEMOVE;
    v->savedWParam = MK_LBUTTON;
    v->savedLParam = MAKELPARAM(p.x, p.y);
    return EV_MOVE_L;
  }

  // The first row of the current state decides whether keys are text. In a typing state characters
  // bypass the press table, so a space is entered as a character instead of becoming EV_SPACE. The
  // release table is still consulted first.
  const bool typing = first && (first->typing & 1);
  if (message == WM_KEYUP) {
    v->keyRepeat = 0;
    if (uint16_t e = Lookup(kKeyRelease, std::size(kKeyRelease), v->keyCode, mods & 0x1D)) return e;
    if (wParam == VK_CONTROL || wParam == VK_MENU) return EV_IGNORE;
    return typing ? EV_OTHERKEY : EV_IGNORE;
  }
  if (message == WM_KEYDOWN) {
    if (!NavigationKey(wParam)) return EV_IGNORE;
    // Clearing bit 0 makes key-downs match the table rows without it and leaves the bit to
    // characters, which the typing test below relies on.
    mods &= static_cast<uint16_t>(~1);
    v->keyModifiers = mods;
    // Bit 0x40 says the key was already down, so this counts auto-repeats: 0 for the first press,
    // then 1, 2 and so on. Nudge turns the count into a growing step.
    v->keyRepeat = (mods & 0x40) ? static_cast<uint16_t>(v->keyRepeat + 1) : 0;
  } else {
    uint16_t ch = static_cast<uint16_t>(wParam);
    // With Ctrl down, letters arrive as control codes: Ctrl+A is 1, and adding 64 gives 65, 'A'.
    // Ctrl+Backspace arrives as 127 and is stored as a plain backspace, 8. keyCode keeps the raw
    // value.
    if (Down(VK_CONTROL)) ch = ch == 127 ? 8 : static_cast<uint16_t>(ch + 64);
    v->typedChar = ch;
  }
  if (typing) return (mods & 1) ? EV_CHAR : EV_OTHERKEY;
  if (uint16_t e = Lookup(kKeyPress, std::size(kKeyPress), v->keyCode, mods & 0x1D)) return e;
  if (wParam == VK_CONTROL || wParam == VK_MENU) return EV_IGNORE;
  return EV_OTHERKEY;
}

// Bends the current point relative to the anchor. It reads v->transition, so the dispatcher must
// have stored the matched row first. With no constraint on that row the snapped point stands.
void Constrain(OogsView* v) {
  const uint16_t word = v->transition ? static_cast<uint16_t>(v->transition->constraint | (v->transition->typing << 8)) : 0;
  if (!word) return;
  // Square mode stretches the shorter offset to the longer: (100, 30) becomes (100, 100).
  // Otherwise the offset goes to the nearest of eight directions. 27146/65536 is about 0.414, the
  // tangent of 22.5 degrees, so for 100 the limit is 41: (100, 30) becomes (100, 0) and (100, 50)
  // becomes (100, 100). An offset of zero that gets stretched goes negative.
  const bool square = word == 1;
  int32_t ox = v->snapped.x - v->anchor.x, oy = v->snapped.y - v->anchor.y;
  const int32_t dx = std::abs(ox), dy = std::abs(oy);
  if (dx < dy) {
    if (dx >= dy * 27146 / 65536 || square)
      ox = ox > 0 ? dy : -dy;
    else
      ox = 0;
  } else {
    if (dy >= dx * 27146 / 65536 || square)
      oy = oy > 0 ? dx : -dx;
    else
      oy = 0;
  }
  v->current = POINT{Int16Wrap(v->anchor.x + ox), Int16Wrap(v->anchor.y + oy)};
}

void RefreshShift(OogsView* v) {
  if (Down(VK_SHIFT))
    v->flags1 |= VF1_SHIFT;
  else
    v->flags1 &= static_cast<uint8_t>(~VF1_SHIFT);
}

// Derives snapped and then current from v->mouse, which the caller must have set. It suits
// keyboard steps, where there is no new device position to convert.
void SnapStep(OogsView* v) {
  v->snapped = v->mouse;
  OogsSnapToGrid(v, &v->snapped);
  v->current = v->snapped;
  RefreshShift(v);
  if (v->flags1 & VF1_SHIFT) Constrain(v);
}

void AutoScroll(OogsContext* c);

// Takes the position from the saved message, not from an argument. Scrolling comes last because it
// tests the new device point and dispatches paint events to the tool, which need the updated
// positions.
void MouseUpdate(OogsContext* c) {
  OogsView* v = c->view;
  v->mouseDevice = PointOf(v->savedLParam);
  v->mouse = v->mouseDevice;
  OogsToLogical(v, &v->mouse, 1);
  v->snapped = v->mouse;
  OogsSnapToGrid(v, &v->snapped);
  v->current = v->snapped;
  RefreshShift(v);
  if (v->flags1 & VF1_SHIFT) Constrain(v);
  AutoScroll(c);
}

void Nudge(OogsContext* c, bool crosshair) {
  OogsView* v = c->view;
  POINT p = crosshair ? v->crossPoint : v->mouse;
  const OogsGridSettings& g = v->options->grid;
  int32_t sx, sy;
  if (g.snap) {
    sx = g.stepX;
    sy = g.stepY;
  } else {
    // Without a grid the step starts at one pixel and grows while the key is held: repeat counts
    // 0, 1, 2, 3 give 1, 3, 5, 7 pixels, converted to logical units.
    const int16_t px = static_cast<int16_t>(2 * v->keyRepeat + 1);
    sx = sy = OogsLogicalLength(v, px);
  }
  // At high magnification a pixel can convert to 0 logical units; the minimum of 1 keeps the key
  // from doing nothing.
  if (sx < 1) sx = 1;
  if (sy < 1) sy = 1;
  switch (v->savedWParam) {
    case VK_LEFT: p.x = OogsClamp16(p.x - sx); break;
    case VK_RIGHT: p.x = OogsClamp16(p.x + sx); break;
    // Logical y grows upward, so Up adds and Down subtracts, the reverse of device coordinates.
    case VK_UP: p.y = OogsClamp16(p.y + sy); break;
    case VK_DOWN: p.y = OogsClamp16(p.y - sy); break;
    default: break;
  }
  v->mouse = p;
  SnapStep(v);
  OogsMoveCrossMark(c, v->current);
}

void Preprocess(OogsContext* c, uint16_t event, const OogsTransition* t) {
  OogsView* v = c->view;
  switch (event) {
    case EV_ARROW:
      if (t->keepsCross) {
        if (!(v->flags1 & VF1_CROSSMARK)) OogsStretchKeyStart(c);
        Nudge(c, true);
      } else {
        Nudge(c, false);
      }
      break;
    case EV_SPACE:
      if (t->keepsCross && !(v->flags1 & VF1_CROSSMARK)) OogsCrossAtCursor(c, v->mouseDevice);
      SnapStep(v);
      break;
    case EV_NEXTHANDLE: v->handleDirection = 2; break;
    case EV_PREVHANDLE: v->handleDirection = 3; break;
    case EV_MOVE_L: case EV_MOVE_R: case EV_MOVE: case EV_LUP: case EV_LDOUBLE: case EV_RUP: case EV_RDOUBLE:
      MouseUpdate(c);
      break;
    case EV_SHIFT:
      if (!(v->flags2 & VF2_POINTEDIT)) SnapStep(v);
      break;
    case EV_LDOWN:
    case EV_RDOWN:
      // Capture keeps moves and the release coming when the pointer leaves the window. The
      // dispatcher releases it when the gesture is done or cancelled.
      if (v->hwnd) SetCapture(v->hwnd);
      MouseUpdate(c);
      if (event == EV_LDOWN)
        SnapStep(v);
      else
        v->snapped = v->current;
      break;
    default: break;
  }
  if (event == EV_SPACE || event == EV_LDOWN || event == EV_RDOWN) {
    // A press or the space key starts a gesture, so its point becomes the anchor from which
    // Constrain measures later moves.
    v->previous = v->current;
    v->anchor = v->previous;
  }
}

bool MessageWaiting(HWND hwnd, UINT first, UINT last) {
  MSG m;
  return PeekMessage(&m, hwnd, first, last, PM_NOREMOVE) != 0;
}

void AutoScroll(OogsContext* c) {
  OogsView* v = c->view;
  // The flag blocks re-entry while a scroll is already running, and without a gesture in progress
  // the pointer may touch the edge freely.
  if (!v->hwnd || (v->flags2 & VF2_AUTOSCROLL) || !OogsTracking(v)) return;
  const POINT d = v->mouseDevice;
  // The horizontal edges are tested first, so a corner scrolls sideways. With a client width of
  // 400, x of 0 or less gives 1 and x of 399 or more gives 2.
  int dir = 0;
  if (d.x <= 0)
    dir = 1;
  else if (d.x >= v->clientWidth - 1)
    dir = 2;
  else if (d.y <= 0)
    dir = 3;
  else if (d.y >= v->clientHeight - 1)
    dir = 4;
  if (!dir) return;
  // The paint events dispatched below overwrite v->transition. It is put back at the end so that
  // the constraint and tracking tests see the gesture's own row again.
  const OogsTransition* running = v->transition;
  const uint16_t message = dir <= 2 ? GR_HSCROLL : GR_VSCROLL;
  OogsDispatchInput(c, WM_PAINT, 0, 0);  // the tool erases its feedback
  v->flags2 |= VF2_AUTOSCROLL;
  // Scrolling goes on while the owner scrolls and no new mouse input arrives; the
  // bound only keeps an owner that always answers from spinning for ever.
  if (Down(VK_LBUTTON) || Down(VK_RBUTTON)) {
    for (int i = 0; i < 10000; ++i) {
      if (!SendClientMessage(v, c, message, 0, dir, 0)) break;
      // The range 514 to 517 runs from left button up to right button up, so releasing the button
      // ends the scroll. Messages are only peeked at and stay queued for normal handling.
      if (MessageWaiting(v->hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE) || MessageWaiting(v->hwnd, 514, 517)) break;
    }
  } else {
    // With no button down the gesture is run from the keyboard. The mark is hidden first so that
    // its inverted pixels do not move with the scrolled picture, and scrolling goes on only while
    // the next waiting key-down is an arrow.
    const bool shown = (v->flags1 & VF1_CROSSMARK) != 0;
    if (shown) OogsHideCrossMark(c, v->crossState, v->crossPoint);
    for (int i = 0; i < 10000; ++i) {
      if (!SendClientMessage(v, c, message, 0, dir, 0)) break;
      MSG m;
      if (!PeekMessage(&m, v->hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) || m.wParam < VK_LEFT ||
          m.wParam > VK_DOWN)
        break;
    }
    OogsClampToClient(c, &v->crossPoint);
    if (shown) OogsShowCrossMark(c, 1, v->crossPoint);
  }
  v->flags2 &= static_cast<uint8_t>(~VF2_AUTOSCROLL);
  OogsBeginInvert(v);
  OogsDispatchInput(c, WM_PAINT, 0, 0);  // and draws it again
  v->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
  v->transition = running;
}

}  // namespace

bool OogsTracking(const OogsView* view) {
  if (view->flags1 & VF1_INVERT) return true;
  // This tests the state the last matched row belongs to, not v->state, which the dispatcher has
  // already moved on.
  const OogsTransition* t = view->transition;
  return t && (t->state == 4 || (t->state >= 6 && t->state <= 10));
}

const OogsTransition* OogsModeTransitions(OogsView* view, uint16_t mode) {
  return mode < OOGS_MODE_COUNT ? view->modeTable[mode].transitions : nullptr;
}

void OogsSnapToGrid(OogsView* view, POINT* p) {
  const OogsGridSettings& g = view->options->grid;
  if (!g.snap || g.stepX == 0 || g.stepY == 0) return;
  auto snap = [](int32_t v, int32_t step) {
    // Rounds to the nearest grid line, with halves going away from zero, because integer division
    // truncates. For step 10, 14 gives 10, 15 gives 20 and -15 gives -20.
    const int32_t sign = v < 0 ? -1 : 1;
    return step * ((v + sign * step / 2) / step);
  };
  p->x = OogsClamp16(snap(p->x, g.stepX));
  p->y = OogsClamp16(snap(p->y, g.stepY));
}

// Passes a device point through savedLParam and then restores it, so a later replay still sees the
// real last message. With snap 0 only the snapped point is put back; current keeps the new result.
void OogsMouseUpdate(OogsContext* context, POINT device, int snap) {
  OogsView* v = context->view;
  const LPARAM saved = v->savedLParam;
  const POINT keep = v->snapped;
  v->savedLParam = MAKELPARAM(device.x, device.y);
  MouseUpdate(context);
  v->savedLParam = saved;
  if (!snap) v->snapped = keep;
}

// The mode indexes the static table unchecked, so callers must pass one below OOGS_MODE_COUNT.
// Switching to the same mode sends no notice and no close event; it just restarts the tool at its
// start state.
void OogsSwitchMode(OogsContext* c, uint16_t mode) {
  OogsView* v = c->view;
  const uint16_t old = v->mode;
  v->previousMode = old;
  if (mode != old) {
    SendClientMessage(v, c, GR_MODECHANGE, 0, old, mode);
    // The close event usually finishes the old tool, whose finish would switch to
    // the pick tool in the middle of this switch and tell the owner so last.
    const uint16_t outer = v->switchingTo;
    // Stored as mode + 1 so that mode 0 also counts as a switch in progress. The outer value is
    // restored afterwards, which keeps nested switches working.
    v->switchingTo = static_cast<uint16_t>(mode + 1);
    OogsDispatchInput(c, WM_CLOSE, 0, 0);
    v->switchingTo = outer;
  }
  v->mode = mode;
  v->state = OOGS_STATE_START;
  v->transition = OogsStaticModeTable()[mode].transitions;
}

void OogsDispatchInput(OogsContext* context, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!context) return;
  OogsView* v = context->view;
  const uint16_t mode = v->mode;
  const OogsTransition* first = FirstOfState(OogsModeTransitions(v, mode), v->state);
  if (!first) return;
  const uint16_t event = Translate(context, message, wParam, lParam, first);
  if (event == EV_IGNORE) return;
  const OogsTransition* t = first;
  for (; t->event != 0 && t->state == v->state; ++t)
    if (t->event == event) break;
  if (t->event != event || t->state != v->state) return;
  // Stored before the pre-processing, because Constrain and OogsTracking read the row from the
  // view.
  v->transition = t;
  if (!(t->flags & 5)) Preprocess(context, event, t);
  if ((v->flags1 & VF1_CROSSMARK) && !t->keepsCross) OogsHideCross(context);
  // The state advances before the handler runs, so an event dispatched from inside the handler is
  // matched against the next state.
  v->state = t->next;
  // A handler answers 1 to keep the table's next state and 2 to cancel; another value becomes the
  // state itself. If the handler changed the mode its answer is dropped, since it refers to the
  // old tool's states.
  const int16_t code = t->handler ? t->handler(context) : 1;
  if (v->mode == mode) {
    if (code == 2) {
      if (v->hwnd && GetCapture() == v->hwnd) ReleaseCapture();
      OogsDispatchInput(context, WM_QUIT, 0, 0);
      return;
    }
    if (code != 1) v->state = static_cast<uint16_t>(code);
  }
  // A finished tool gives way to the pick tool unless its mode is sticky, in which case it
  // restarts. During a switch this is skipped, because the outer call sets the mode.
  if (v->state == OOGS_STATE_DONE) {
    if (v->hwnd && GetCapture() == v->hwnd) ReleaseCapture();
    if (!v->switchingTo)
      OogsSwitchMode(context, v->modeTable[v->mode].sticky ? v->mode : static_cast<uint16_t>(OOGS_MODE_PICK));
  }
  // Offers the same message to the new mode, so the press that caused the change can also begin
  // the new tool's gesture.
  if ((t->flags & 3) && v->mode != mode) OogsDispatchInput(context, message, wParam, lParam);
  // Nothing saved yet (the null message is never saved) means nothing to replay.
  if ((t->flags & TR_REPLAY) && v->savedMessage != WM_NULL)
    OogsDispatchInput(context, v->savedMessage, v->savedWParam, v->savedLParam);
}

// The null message lets the new mode act at once on its start state without replacing the saved
// input.
int OogsSetMode(OogsContext* context, uint16_t mode) {
  if (!context || mode >= OOGS_MODE_COUNT) return 0;
  OogsSwitchMode(context, mode);
  OogsDispatchInput(context, WM_NULL, 0, 0);
  return 1;
}

void OogsSetModeParam(OogsContext* context, uint16_t sticky) {
  if (context) context->view->modeTable[context->view->mode].sticky = sticky;
}

void OogsSetModeParamFor(OogsContext* context, uint16_t mode, uint16_t sticky) {
  if (context && mode < OOGS_MODE_COUNT) context->view->modeTable[mode].sticky = sticky;
}

void OogsGetMousePos(OogsView* view, POINT* out) {
  if (view && out) *out = view->mouseDevice;
}

LRESULT OOGSMESSAGEPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Dbg().drawWindowLog) DbgLogMessage(hwnd, message, wParam, lParam, Dbg().drawWindowLog);
  auto* c = OogsAs<OogsContext>(GetWindowLong(hwnd, 0));
  if (!c || !c->savedProc) return DefWindowProc(hwnd, message, wParam, lParam);
  OogsView* v = c->view;
  WNDPROC saved = c->savedProc;
  switch (message) {
    case WM_SIZE:
      // A gesture under way is committed before the stored client size changes.
      if (OogsTracking(v)) OogsDispatchInput(c, WM_SETFOCUS, 0, 0);
      v->clientWidth = static_cast<int16_t>(LOWORD(lParam));
      v->clientHeight = static_cast<int16_t>(HIWORD(lParam));
      break;
    case WM_PAINT: {
      if (IsIconic(hwnd)) break;
      PAINTSTRUCT ps;
      OogsBeginPaintWin(hwnd, &ps);
      RECT area = ps.rcPaint;
      OogsBoxToLogical(v, &area);
      RECT whole{0, 0, v->clientWidth, v->clientHeight};
      OogsBoxToLogical(v, &whole);
      // A repaint of the whole client area sets the completed flag and a partial one clears it.
      // Both clear the abandoned flag, so finding it set after painting means this paint was
      // broken off.
      if (OogsBoxEqual(&area, &whole))
        v->flags2 = static_cast<uint8_t>((v->flags2 | VF2_COMPLETED) & ~VF2_ABANDONED);
      else
        v->flags2 &= static_cast<uint8_t>(~(VF2_COMPLETED | VF2_ABANDONED));
      const bool marks = (v->options->paintFlags & PF_MARKS) != 0;
      if (marks) OogsForgetMarks(c);
      RECT up = area;
      // The area is put in logical order, with top as the larger y.
      if (up.top < up.bottom) std::swap(up.top, up.bottom);
      if (up.right < up.left) std::swap(up.left, up.right);
      OogsPaintArea(c, &up, 1);
      if (marks) OogsRestoreMarks(c);
      const bool scrolling = (v->flags2 & VF2_AUTOSCROLL) != 0;
      // Painting has covered the crosshair lines, so this toggle draws them again.
      if (!scrolling) OogsToggleCrosshairLines(c);
      if (OogsTracking(v)) {
        OogsBeginInvert(v);
        if (!scrolling) OogsDispatchInput(c, WM_PAINT, wParam, lParam);
      }
      v->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
      if ((v->flags1 & VF1_CROSSMARK) && !scrolling) OogsRedrawCrossMark(c);
      EndPaint(hwnd, &ps);
      // The saved procedure receives the result in wParam: 2 for an abandoned paint, 1 for a
      // complete one, 0 for a partial one.
      const WPARAM outcome = (v->flags2 & VF2_ABANDONED) ? 2 : (v->flags2 & VF2_COMPLETED) ? 1 : 0;
      return CallWindowProc(saved, hwnd, message, outcome, lParam);
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      OogsDispatchInput(c, message, wParam, lParam);
      break;
    case WM_MOUSEMOVE: {
      const bool scrolling = (v->flags2 & VF2_AUTOSCROLL) != 0;
      // Drawing is by toggling, so the lines must be erased before crossPos changes and drawn
      // after the tool has run; otherwise the old lines would stay on screen.
      if (!scrolling) OogsToggleCrosshairLines(c);
      v->mouseDevice = PointOf(lParam);
      v->mouse = v->mouseDevice;
      OogsToLogical(v, &v->mouse, 1);
      v->crossPos = v->mouse;
      OogsDispatchInput(c, message, wParam, lParam);
      if (!scrolling) OogsToggleCrosshairLines(c);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: {
      const HWND focus = GetFocus();
      OogsDispatchInput(c, message, wParam, lParam);
      // If handling the click moved the focus, the saved procedure is not called for it.
      if (GetFocus() != focus) return 1;
      break;
    }
    case WM_MDIACTIVATE:
      if (wParam == 0 && OogsTracking(v)) OogsDispatchInput(c, WM_SETFOCUS, 0, 0);
      break;
    default: break;
  }
  return CallWindowProc(saved, hwnd, message, wParam, lParam);
}

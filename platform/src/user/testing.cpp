// The headless test interface of the window manager.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "display/backend.h"
#include "display/screen.h"
#include "user/input.h"
#include "user/user_internal.h"
#include "win/test_core.h"

using namespace plat;
using namespace plat::user;

namespace {

UINT ButtonMsg(test::Button b, bool down) {
  switch (b) {
    case test::Button::Left: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case test::Button::Right: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    default: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  }
}

// Keeps the pointer on the screen: on a screen 640 wide, x 700 becomes 639 and x -5 becomes 0.
POINT Clamp(int x, int y) {
  Raster& r = display::ScreenRaster();
  x = std::max(0, std::min(x, r.width - 1));
  y = std::max(0, std::min(y, r.height - 1));
  return POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

}  // namespace

namespace plat::test {

// Brings the window manager back to a known state, so that one process can run several tests in
// turn. Windows go before the classes and hooks they may still use while being destroyed.
void StartHeadless(int width, int height) {
  UseVirtualClock(true);
  display::UseHeadless();
  EnsureStarted();
  UserState& s = U();
  s.idleScript = false;
  s.idleSteps.clear();
  s.idleNext = 0;
  for (HWND t : TopLevelsInZOrder())
    DestroyWindow(t);
  // Only the classes registered by the program go; the system ones stay for the next test.
  s.classes.erase(std::remove_if(s.classes.begin(), s.classes.end(), [](auto& c) { return !c->system; }),
                  s.classes.end());
  // The handles are released before the list is cleared, since the list is where they are found.
  for (const Hook& k : s.hooks)
    if (k.handle)
      s.hookHandles.Remove(k.handle);
  s.hooks.clear();
  s.hookBelow.clear();
  ResetQueue();
  s.focus = s.active = s.capture = 0;
  s.cursor = POINT{0, 0};
  s.cursorShape = 0;
  s.cursorCount = 0;
  s.dblTime = 500;
  s.cascade = 0;
  s.appFocused = true;
  s.appActive = false;
  s.logOn = false;
  s.log.clear();
  s.defer.clear();
  s.altAlone = false;
  Raster& r = display::ScreenRaster();
  if (r.width != width || r.height != height)
    display::SetScreenSize(width, height);
  // The desktop window takes its size from the raster after the resize, so the two agree before
  // the repaint.
  Wnd* d = W(s.desktop);
  d->rect = d->client = Box{0, 0, display::ScreenRaster().width, display::ScreenRaster().height};
  PaintDesktop(Area{d->rect});
}

POINT ClientPoint(HWND hwnd, int x, int y) {
  POINT p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  ClientToScreen(hwnd, &p);
  return p;
}

void MouseMove(int x, int y) { InputMouseMove(Clamp(x, y)); }

// A button press at another place than the pointer moves it there first; at the
// same place no move is made (as with a real mouse).
void MoveIfNeeded(int x, int y) {
  // Clamp needs the screen raster and the comparison needs the cursor, so the start comes first.
  EnsureStarted();
  // The comparison uses the clamped point: with the pointer at the right edge, a press beyond that
  // edge makes no move.
  POINT p = Clamp(x, y);
  if (p.x != U().cursor.x || p.y != U().cursor.y)
    MouseMove(x, y);
}

void MouseDown(Button b, int x, int y) {
  MoveIfNeeded(x, y);
  // The press goes to the pointer's position after the move, not to the raw x and y, which may lie
  // off the screen.
  InputMouseButton(ButtonMsg(b, true), U().cursor);
}

void MouseUp(Button b, int x, int y) {
  MoveIfNeeded(x, y);
  InputMouseButton(ButtonMsg(b, false), U().cursor);
}

void Click(int x, int y, Button b) {
  MouseDown(b, x, y);
  MouseUp(b, x, y);
}

void DoubleClick(int x, int y, Button b) {
  Click(x, y, b);
  // The gap of 50 stays well below the double-click time of 500 that StartHeadless sets.
  AdvanceClock(50);
  Click(x, y, b);
}

void KeyDown(int vk, const std::string& text, char dead) { InputKey(vk, true, text, dead); }
void KeyUp(int vk) { InputKey(vk, false); }
void KeyPress(int vk) {
  KeyDown(vk);
  KeyUp(vk);
}

// Turns each char into the key presses of a US layout. Shift goes down and up around each
// character that needs it, so "AB" presses Shift twice.
void TypeText(const std::string& text) {
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    int vk = 0;
    bool shift = false;
    if (c >= 'a' && c <= 'z') {
      // Letter keys carry the code of the capital letter, so 'a' and 'A' differ only in Shift.
      vk = c - 'a' + 'A';
    } else if (c >= 'A' && c <= 'Z') {
      vk = c;
      shift = true;
    } else if (c >= '0' && c <= '9') {
      vk = c;
    } else {
      static const char* shiftedDigits = ")!@#$%^&*(";
      // The position in the string is the digit: '!' stands at index 1 and becomes Shift with the
      // 1 key.
      for (int i = 0; i < 10 && !vk; ++i)
        if (shiftedDigits[i] == ch) {
          vk = '0' + i;
          shift = true;
        }
      struct P {
        int vk;
        char plain, shifted;
      };
      static const P punct[] = {{VK_OEM_1, ';', ':'}, {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
                                {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
                                {VK_OEM_3, '`', '~'}, {VK_OEM_4, '[', '{'}, {VK_OEM_5, '\\', '|'},
                                {VK_OEM_6, ']', '}'}, {VK_OEM_7, '\'', '"'}, {VK_SPACE, ' ', ' '},
                                {VK_RETURN, '\r', '\r'}, {VK_RETURN, '\n', '\n'}, {VK_TAB, '\t', '\t'},
                                {VK_BACK, '\b', '\b'}};
      // The loop stops as soon as a key is known, also when the digit search above found it. The
      // plain character is tested first, so a space, listed in both columns, needs no Shift.
      for (const P& p : punct) {
        if (vk)
          break;
        if (p.plain == ch) {
          vk = p.vk;
        } else if (p.shifted == ch) {
          vk = p.vk;
          shift = true;
        }
      }
    }
    if (!vk) {
      // Not on the layout: delivered as the key's text, the way a desktop's input method does.
      KeyDown(VK_SPACE, std::string(1, ch));
      KeyUp(VK_SPACE);
      continue;
    }
    if (shift)
      KeyDown(VK_SHIFT);
    KeyDown(vk);
    KeyUp(vk);
    if (shift)
      KeyUp(VK_SHIFT);
  }
}

// An empty function is dropped here, as calling one later would throw.
void ScheduleAt(uint32_t tick, std::function<void()> inject) {
  if (inject)
    U().scheduled.push_back(UserState::Scheduled{true, tick, 0, std::move(inject)});
}

// The count is relative to the empty polls so far: with 7 behind it, n 3 fires at 10. An n below 1
// counts as 1, so nothing fires before the next empty poll.
void ScheduleAfterEmptyPolls(int n, std::function<void()> inject) {
  UserState& s = U();
  if (inject)
    s.scheduled.push_back(UserState::Scheduled{false, 0, s.emptyPolls + std::max(n, 1), std::move(inject)});
}

// Returns the number of messages dispatched. The limit ends the loop when windows keep producing
// messages, so a result equal to limit may mean the queue is not yet empty.
int PumpUntilIdle(int limit) {
  EnsureStarted();
  int n = 0;
  MSG m;
  while (n < limit && PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
    // WM_QUIT has already been taken off the queue here; it is neither dispatched nor counted.
    if (m.message == WM_QUIT)
      break;
    TranslateMessage(&m);
    DispatchMessage(&m);
    ++n;
  }
  return n;
}

bool AdvanceToNextTimer() {
  UserState& s = U();
  // Without timers, wait would keep its starting value and throw the clock far ahead.
  if (s.timers.empty())
    return false;
  uint32_t now = ClockTicks();
  uint32_t wait = UINT32_MAX;
  // The signed difference copes with the tick counter wrapping: due 5 and now 0xFFFFFFFB give a
  // wait of 10. An overdue timer gives 0.
  for (const Timer& t : s.timers)
    wait = std::min<uint32_t>(wait, static_cast<int32_t>(t.due - now) > 0 ? t.due - now : 0);
  AdvanceClock(wait);
  return true;
}

// Replaces an earlier script and starts at its first step; StartHeadless switches the script off
// again.
void SetIdleScript(std::vector<std::function<void()>> steps) {
  UserState& s = U();
  s.idleSteps = std::move(steps);
  s.idleNext = 0;
  s.idleScript = true;
}

void SetAppFocus(bool focused) { InputAppFocus(focused); }

bool QuitReceived() { return U().quitReceived; }

uint32_t ScreenPixel(int x, int y) {
  Raster& r = display::ScreenRaster();
  if (x < 0 || y < 0 || x >= r.width || y >= r.height)
    return 0;
  // The stride is in bytes, so the row is found through a byte pointer before x indexes whole
  // pixels. The mask drops the top byte, leaving 24 bits of colour to compare.
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(r.pixels) + static_cast<size_t>(y) * r.stride)[x] &
         0xFFFFFF;
}

// Reads the screen, so where another window covers this one the result is that window's pixel. A
// point outside the window gives 0, which cannot be told from black.
uint32_t WindowPixel(HWND hwnd, int x, int y, bool client) {
  Wnd* w = W(hwnd);
  if (!w)
    return 0;
  Box b = client ? ClientBox(w) : WindowBox(w);
  if (x < 0 || y < 0 || x >= b.r - b.l || y >= b.b - b.t)
    return 0;
  return ScreenPixel(b.l + x, b.t + y);
}

// Compares the three colour bytes one by one: 0x102030 and 0x102033 match with tolerance 3 but not
// with 2. The top byte is ignored.
bool PixelNear(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    if (a - e > tolerance || e - a > tolerance)
      return false;
  }
  return true;
}

bool WriteScreenPng(const std::string& path) {
  Raster& r = display::ScreenRaster();
  return display::WriteRasterPng(RECT{0, 0, static_cast<int16_t>(r.width), static_cast<int16_t>(r.height)}, path);
}

bool WriteWindowPng(HWND hwnd, const std::string& path, bool client) {
  Wnd* w = W(hwnd);
  if (!w)
    return false;
  return display::WriteRasterPng(ToRect(client ? ClientBox(w) : WindowBox(w)), path);
}

namespace {
// Lists a window before its children, and these topmost first, so the flat list with its depths
// still describes the tree.
void TreeOf(HWND h, int depth, std::vector<WindowInfo>& out) {
  Wnd* w = W(h);
  if (!w)
    return;
  WindowInfo i;
  i.hwnd = h;
  // Internally a top-level window has the desktop as its parent; the listing shows 0 instead.
  i.parent = IsTopLevel(w) ? 0 : w->parent;
  i.owner = w->owner;
  i.depth = depth;
  i.className = w->cls->name;
  i.title = w->text;
  i.id = w->id;
  i.window = ToRect(WindowBox(w));
  i.client = ToRect(ClientBox(w));
  i.style = w->style;
  i.exStyle = w->exStyle;
  // Visibility takes the ancestors into account, while enabled reflects only the window's own
  // style bit.
  i.visible = ReallyVisible(w);
  i.enabled = !(w->style & WS_DISABLED);
  out.push_back(i);
  for (HWND c : w->children)
    TreeOf(c, depth + 1, out);
}
}  // namespace

std::vector<WindowInfo> WindowTree() {
  EnsureStarted();
  std::vector<WindowInfo> out;
  for (HWND t : TopLevelsInZOrder())
    TreeOf(t, 0, out);
  return out;
}

// Switching the log off keeps the entries already made; ClearMessageLog removes them and leaves
// the switch alone.
void EnableMessageLog(bool on) { U().logOn = on; }
std::vector<LoggedMessage> MessageLog() { return U().log; }
// Window 0 matches every window, and both ends of the message range are included. The result is a
// copy that later logging does not change.
std::vector<LoggedMessage> MessageLog(HWND hwnd, UINT first, UINT last) {
  std::vector<LoggedMessage> out;
  for (const LoggedMessage& m : U().log)
    if ((hwnd == 0 || m.hwnd == hwnd) && m.message >= first && m.message <= last)
      out.push_back(m);
  return out;
}
void ClearMessageLog() { U().log.clear(); }

}  // namespace plat::test

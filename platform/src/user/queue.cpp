// The message queue: sending, posting, retrieval order, timers, hooks, the system
// input queue (mouse and keys), key state and character translation.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/core.h"
#include "cursor/cursor_internal.h"
#include "display/backend.h"
#include "display/screen.h"
#include "ipc/client.h"
#include "ipc/router.h"
#include "kernel/module.h"
#include "keyboard/layout.h"
#include "user/input.h"
#include "user/session.h"
#include "user/user_internal.h"
#include "win/test_core.h"

namespace plat::user {

namespace {

// A range of 0 to 0 means no range at all, so every message number passes. Otherwise both ends
// count as inside.
bool InRange(UINT m, UINT first, UINT last) { return (first == 0 && last == 0) || (m >= first && m <= last); }

// A filter of 0 takes messages for all windows. Any other filter takes that window and, through
// IsChild, the windows inside it.
bool WindowMatches(HWND msgWnd, HWND filter) {
  return filter == 0 || msgWnd == filter || IsChild(filter, msgWnd);
}

bool IsDown(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN;
}

WPARAM MouseKeys(const BYTE* keys) {
  WPARAM k = 0;
  if (keys[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

// Each coordinate keeps its low 16 bits, so -1 travels as 0xFFFF. Whoever unpacks the value has to
// sign-extend it to get negative positions back.
LPARAM PointParam(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Hit testing that honours HTTRANSPARENT: the point passes to the window below.
HWND HitWindow(POINT pt, int& hit) {
  // Windows that answered HTTRANSPARENT are collected here, and each new try starts again from the
  // top-level windows without them. After 16 such answers the point counts as hitting nothing.
  std::vector<HWND> skip;
  for (int tries = 0; tries < 16; ++tries) {
    HWND found = 0;
    std::vector<HWND> level = TopLevelsInZOrder();
    bool topLevel = true;
    // Walks down one level per pass. found holds the deepest window so far, so when no child
    // qualifies the parent keeps the hit.
    for (;;) {
      HWND next = 0;
      for (HWND c : level) {
        Wnd* w = W(c);
        if (!w || !(w->style & WS_VISIBLE) || !Contains(WindowBox(w), pt.x, pt.y))
          continue;
        if (std::find(skip.begin(), skip.end(), c) != skip.end())
          continue;
        // A disabled child ends the search of its level, siblings below it included, and the hit
        // stays with the parent. A disabled top-level window is let through here, so that it can
        // be reported as HTERROR further down.
        if ((w->style & WS_DISABLED) && !topLevel)
          break;
        next = c;
        break;
      }
      if (!next)
        break;
      found = next;
      Wnd* w = W(next);
      // Children are searched only when the point lies in the client area of an enabled window
      // that is not minimized. A point on the frame or caption belongs to the window itself.
      if ((w->style & (WS_DISABLED | WS_MINIMIZE)) || !Contains(ClientBox(w), pt.x, pt.y))
        break;
      level = w->children;
      topLevel = false;
    }
    if (!found)
      return 0;
    Wnd* fw = W(found);
    if (IsTopLevel(fw) && (fw->style & WS_DISABLED)) {
      hit = HTERROR;
      return found;
    }
    // The cast sign-extends the low word of the answer, so 0xFFFF compares equal to HTTRANSPARENT,
    // which is -1. WM_NCHITTEST runs window code that may destroy the window, hence the second
    // lookup before found is returned.
    hit = static_cast<int16_t>(LocalSend(found, WM_NCHITTEST, 0, PointParam(pt.x, pt.y)));
    if (hit != HTTRANSPARENT)
      return W(found) ? found : 0;
    skip.push_back(found);
  }
  return 0;
}

// The outcome of turning a raw input event into a message. The target is chosen when the event is
// looked at, not when it was queued, so it reflects the windows, capture and focus of that moment.
struct Converted {
  MSG msg{};
  HWND target = 0;
  int hit = HTCLIENT;
  bool drop = false;       // consumed without a message (nobody there)
  bool disabledClick = false;
  bool dbl = false;
};

Converted ConvertMouse(const InputEvent& ev) {
  UserState& s = U();
  Converted c;
  c.msg.time = ev.time;
  c.msg.pt = ev.pt;
  UINT m = ev.message;
  // Capture bypasses hit testing: the capturing window gets client messages in its own client
  // coordinates, which may be negative or beyond its size. hit stays HTCLIENT, and no double click
  // is formed on this path.
  if (s.capture && W(s.capture)) {
    Wnd* w = W(s.capture);
    c.target = s.capture;
    c.msg.hwnd = s.capture;
    c.msg.message = m;
    c.msg.wParam = MouseKeys(ev.keys);
    c.msg.lParam = PointParam(ev.pt.x - ClientOriginX(w), ev.pt.y - ClientOriginY(w));
    return c;
  }
  int hit = HTNOWHERE;
  HWND t = HitWindow(ev.pt, hit);
  if (!t) {
    c.drop = true;
    return c;
  }
  c.target = t;
  c.hit = hit;
  Wnd* w = W(t);
  // A press on a disabled top-level window yields no message, but is marked so that TakeInput can
  // beep and bring up the popup. Moves and releases there are dropped silently.
  if (hit == HTERROR && IsTopLevel(w) && (w->style & WS_DISABLED)) {
    c.disabledClick = IsDown(m);
    c.drop = true;
    return c;
  }
  bool client = hit == HTCLIENT;
  // The non-client messages follow the same order as the client ones, so a fixed shift converts
  // them: WM_LBUTTONDOWN 0x201 - 0x200 + 0xA0 gives 0xA1, WM_NCLBUTTONDOWN.
  UINT msg = client ? m : static_cast<UINT>(m - WM_MOUSEMOVE + WM_NCMOUSEMOVE);
  if (IsDown(m)) {
    // Client double clicks need a window class with CS_DBLCLKS, while non-client ones are formed
    // for any class.
    bool allowed = !client || (w->cls->style & CS_DBLCLKS);
    int dx = ev.pt.x - s.lastDownPt.x, dy = ev.pt.y - s.lastDownPt.y;
    // The second press must be the same button on the same window, within dblTime and at most 4
    // pixels away on each axis. After a press at x = 100, one at 104 still counts and one at 105
    // does not.
    if (allowed && s.lastDownMsg == m && s.lastDownWnd == t && ev.time - s.lastDownTime <= s.dblTime &&
        dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4) {
      msg += 2;  // xBUTTONDOWN -> xBUTTONDBLCLK
      c.dbl = true;
    }
  }
  c.msg.hwnd = t;
  c.msg.message = msg;
  if (client) {
    c.msg.wParam = MouseKeys(ev.keys);
    c.msg.lParam = PointParam(ev.pt.x - ClientOriginX(w), ev.pt.y - ClientOriginY(w));
  } else {
    // Non-client messages carry the hit code in wParam and screen coordinates in lParam, unlike
    // the client form above.
    c.msg.wParam = static_cast<WPARAM>(static_cast<WORD>(hit));
    c.msg.lParam = PointParam(ev.pt.x, ev.pt.y);
  }
  return c;
}

Converted ConvertKey(const InputEvent& ev) {
  UserState& s = U();
  Converted c;
  c.msg.time = ev.time;
  c.msg.pt = s.cursor;
  HWND t = W(s.focus) ? s.focus : 0;
  bool noFocus = false;
  // Without a valid focus window the keys go to the active window as WM_SYSKEY messages, which
  // noFocus brings about below. With neither window the key is dropped.
  if (!t) {
    t = W(s.active) ? s.active : 0;
    noFocus = true;
  }
  if (!t) {
    c.drop = true;
    return c;
  }
  bool up = ev.message == WM_KEYUP;
  // On the release of Alt the snapshot already shows it as up. The test of vk itself keeps that
  // release a WM_SYSKEYUP.
  bool alt = (ev.keys[VK_MENU] & 0x80) || (ev.vk == VK_MENU);
  bool ctrl = (ev.keys[VK_CONTROL] & 0x80) != 0;
  // Alt together with Ctrl does not make a system key, so such combinations arrive as plain
  // WM_KEYDOWN unless the key is F10 or there is no focus.
  bool sys = (alt && !ctrl) || ev.vk == VK_F10 || noFocus;
  LPARAM data = ev.keyData;
  if (alt && !ctrl)
    data |= static_cast<LPARAM>(1) << 29;
  c.target = t;
  c.msg.hwnd = t;
  c.msg.message = sys ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
  c.msg.wParam = static_cast<WPARAM>(ev.vk);
  // Going through uint32_t keeps bit 31, set on a key-up, from being sign-extended when LPARAM is
  // wider than 32 bits.
  c.msg.lParam = static_cast<LPARAM>(static_cast<uint32_t>(data));
  return c;
}

// Character text of the last key-down retrieved from the input queue.
struct LastKey {
  UINT message = 0;
  WPARAM vk = 0;
  LPARAM lParam = 0;
  std::string text;
  char dead = 0;
  bool valid = false;
} g_lastKey;

// The side effects of taking a mouse message out of the queue: cursor shape,
// activation by click. Returns false when the click is eaten.
bool DeliverMouseEffects(const Converted& c, const InputEvent& ev) {
  UserState& s = U();
  UINT m = ev.message;
  if (!s.capture) {
    // The target is asked for its cursor before any activation, and not at all during capture. Its
    // handler may destroy the window, so the handle is checked again before the click goes on.
    LocalSend(c.target, WM_SETCURSOR, c.target, MAKELPARAM(static_cast<WORD>(c.hit), static_cast<WORD>(m)));
    if (!W(c.target))
      return false;
  }
  if (c.hit == HTERROR)
    return false;
  if (IsDown(m)) {
    // A double click clears the memory of the last press, so a third quick press starts a new pair
    // instead of forming a second double click.
    if (c.dbl) {
      s.lastDownMsg = 0;
    } else {
      s.lastDownMsg = m;
      s.lastDownWnd = c.target;
      s.lastDownTime = ev.time;
      s.lastDownPt = ev.pt;
    }
    HWND top = TopLevelOf(c.target);
    // Only a press into another top-level window than the active one asks WM_MOUSEACTIVATE. The
    // answer decides two things separately: whether top is activated and whether the click is
    // eaten. An r of 4 prevents activation and eats the click.
    if (top && top != s.active && !s.capture) {
      LRESULT r = LocalSend(c.target, WM_MOUSEACTIVATE, top, MAKELPARAM(static_cast<WORD>(c.hit), static_cast<WORD>(m)));
      if (r != MA_NOACTIVATE && r != 4 && W(top))
        Activate(top, WA_CLICKACTIVE);
      if (r == MA_ACTIVATEANDEAT || r == 4)
        return false;
    }
  }
  // Activation can run window code too, so the target must still exist for the message to be
  // delivered.
  return W(c.target) != nullptr;
}

bool TakeInput(MSG& out, HWND filter, UINT first, UINT last, bool remove) {
  UserState& s = U();
  // Taken or dropped events are erased at i without advancing, which puts the next event at the
  // same index. Events the filter rejects stay queued for a later call.
  for (size_t i = 0; i < s.input.size();) {
    // A copy, since the event is still read after its entry has been erased.
    InputEvent ev = s.input[i];
    Converted c = ev.kind == InputEvent::Mouse ? ConvertMouse(ev) : ConvertKey(ev);
    if (c.drop) {
      {
        // A click on a window disabled by its dialog beeps and brings that dialog to the front.
        if (c.disabledClick) {
          MessageBeep(0);
          HWND pop = GetLastActivePopup(c.target);
          if (pop && pop != c.target && W(pop))
            Activate(pop, WA_CLICKACTIVE);
        }
        // Dropped events also update the key state, otherwise a release that found no window would
        // leave its key looking pressed.
        std::memcpy(s.keySync, ev.keys, sizeof s.keySync);
        s.input.erase(s.input.begin() + static_cast<long>(i));
      }
      continue;
    }
    // The filter is applied to the converted message: the same press can be WM_LBUTTONDOWN in one
    // place and WM_NCLBUTTONDOWN in another, and its window is not known before conversion.
    if (!WindowMatches(c.msg.hwnd, filter) || !InRange(c.msg.message, first, last)) {
      ++i;
      continue;
    }
    if (ev.kind == InputEvent::Key) {
      // A nonzero answer from the keyboard hook discards the key, even when the caller is only
      // peeking.
      if (CallHooks(WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE, c.msg.wParam, c.msg.lParam)) {
        s.input.erase(s.input.begin() + static_cast<long>(i));
        std::memcpy(s.keySync, ev.keys, sizeof s.keySync);
        continue;
      }
    }
    // Peeking leaves the event queued and skips the key state, cursor and activation effects. The
    // conversion is done afresh on the next call and may then pick another window.
    if (!remove) {
      out = c.msg;
      return true;
    }
    s.input.erase(s.input.begin() + static_cast<long>(i));
    // The key state the program sees follows the messages it takes.
    std::memcpy(s.keySync, ev.keys, sizeof s.keySync);
    if (ev.kind == InputEvent::Mouse) {
      if (!DeliverMouseEffects(c, ev))
        continue;
    } else if (c.msg.message == WM_KEYDOWN || c.msg.message == WM_SYSKEYDOWN) {
      // altAlone becomes true on the first press of Alt (bit 30 clear), survives its auto-repeats
      // and is cleared by any other key-down. Alt then F therefore ends with false.
      s.altAlone = ev.vk == VK_MENU && !(c.msg.lParam & (1L << 30)) ? true : (ev.vk == VK_MENU && s.altAlone);
      g_lastKey = LastKey{c.msg.message, c.msg.wParam, c.msg.lParam, ev.text, ev.dead, true};
    }
    out = c.msg;
    return true;
  }
  return false;
}

const Timer* DueTimer(HWND filter) {
  UserState& s = U();
  uint32_t now = ClockTicks();
  const Timer* best = nullptr;
  for (const Timer& t : s.timers) {
    // The signed difference keeps the comparison right when the tick counter wraps: with now = 5
    // and due = 0xFFFFFFF0 the difference is 21, so the timer is due.
    if (static_cast<int32_t>(now - t.due) < 0)
      continue;
    // Timers without a window are seen only by an unfiltered call.
    if (t.hwnd ? !WindowMatches(t.hwnd, filter) : filter != 0)
      continue;
    // The longest overdue timer wins, so a short timer cannot starve the others. Equal due times
    // keep the list order.
    if (!best || static_cast<int32_t>(t.due - best->due) < 0)
      best = &t;
  }
  return best;
}

// Looks at the sources in a fixed order: scheduled steps, posted messages, input, painting,
// timers. A source is reached only when those before it gave nothing that passes the filter.
bool Retrieve(MSG& out, HWND filter, UINT first, UINT last, bool remove) {
  UserState& s = U();
  if (!s.scheduled.empty())
    RunScheduled();
  // Posted messages, in order (WM_QUIT passes any filter).
  for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
    if (it->message != WM_QUIT && (!WindowMatches(it->hwnd, filter) || !InRange(it->message, first, last)))
      continue;
    out = *it;
    // Erasing invalidates the iterator, which is harmless only because the function returns right
    // after.
    if (remove)
      s.posted.erase(it);
    return true;
  }
  // Input.
  if (TakeInput(out, filter, first, last, remove))
    return true;
  // Paint, only with nothing else waiting.
  if (InRange(WM_PAINT, first, last)) {
    // The paint request is not cleared here, even with remove set. As timers come later, a window
    // that stays in need of painting holds WM_TIMER back.
    if (HWND p = FindPaintWindow(filter)) {
      out = MSG{p, WM_PAINT, 0, 0, ClockTicks(), s.cursor};
      return true;
    }
  }
  if (InRange(WM_TIMER, first, last)) {
    if (const Timer* t = DueTimer(filter)) {
      // The callback address travels in lParam, where DispatchMessage compares it with the live
      // timers before calling it.
      out = MSG{t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), ClockTicks(), s.cursor};
      if (remove) {
        // One message for a timer that fell behind, not a burst.
        for (Timer& x : s.timers)
          if (x.hwnd == t->hwnd && x.id == t->id)
            x.due = ClockTicks() + x.elapse;
      }
      return true;
    }
  }
  return false;
}

// Peeks without a filter, yet looking has effects: scheduled steps run, undeliverable input is
// dropped and the keyboard hook is called with HC_NOREMOVE.
bool Anything() {
  MSG m;
  return Retrieve(m, 0, 0, 0, false);
}

void Returned(MSG& m, bool remove) {
  UserState& s = U();
  if (!remove)
    return;
  // The hook gets a pointer to the message and may change it. It runs before the message is
  // remembered and before callers copy it out, so both see the changed form.
  CallHooks(WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&m));
  s.last = m;
}

// Waits at most ms (forever: UINT32_MAX) for the broker or another program's
// link to bring something.
void WaitBroker(uint32_t ms) { ipc::Wait(ms); }

// Nothing to do in GetMessage or WaitMessage: run the idle script, let time pass to
// the next timer, or wait for the desktop. False: nothing can ever come.
bool Idle() {
  UserState& s = U();
  if (s.idleScript) {
    if (s.idleNext < s.idleSteps.size()) {
      // The step is copied and the index advanced before the call, so a step that enters a message
      // loop of its own goes on with the next step instead of repeating itself.
      auto step = s.idleSteps[s.idleNext++];
      step();
      return true;
    }
    return false;
  }
  // Pending drawing is shown before the program goes to sleep, as nothing else would bring it out
  // during the wait.
  display::FlushScreen();
  display::Backend& b = display::CurrentBackend();
  if (b.PollInput())
    return true;
  // Scheduled entries that count empty polls have no due time, so they do not limit the wait.
  bool timed = std::any_of(s.scheduled.begin(), s.scheduled.end(), [](const UserState::Scheduled& x) { return x.byTime; });
  if (!s.timers.empty() || timed) {
    // Finds the time to the nearest due point, with 0 for anything overdue. At now = 1000, timers
    // due at 1200 and 1050 give a wait of 50.
    uint32_t now = ClockTicks();
    uint32_t wait = UINT32_MAX;
    for (const Timer& t : s.timers)
      wait = std::min<uint32_t>(wait, static_cast<int32_t>(t.due - now) > 0 ? t.due - now : 0);
    for (const UserState::Scheduled& x : s.scheduled)
      if (x.byTime)
        wait = std::min<uint32_t>(wait, static_cast<int32_t>(x.tick - now) > 0 ? x.tick - now : 0);
    const bool headless = std::strcmp(b.Name(), "headless") == 0;
    // A virtual clock jumps forward instead of sleeping. With both a display and the broker to
    // watch, the wait on the display is cut to at most 10 ms so that the broker is looked at in
    // between. With only one source the full wait goes to it.
    if (test::VirtualClockInUse())
      test::AdvanceClock(wait);
    else if (ipc::Connected())
      headless ? WaitBroker(wait) : (b.WaitInput(std::min<uint32_t>(wait, 10)), WaitBroker(0));
    else if (headless)
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    else
      b.WaitInput(wait);
    return true;
  }
  // Other programs may still send or post to this one's windows.
  if (std::strcmp(b.Name(), "headless") == 0) {
    if (!ipc::Connected())
      return false;
    WaitBroker(UINT32_MAX);
    return true;
  }
  if (ipc::Connected()) {
    // A short slice, after which the caller's loop pumps the broker link and tries again.
    b.WaitInput(10);
    return true;
  }
  b.WaitInput(100);
  return true;
}

// The character for a key-down with a Ctrl combination (0: none), or -1 without Ctrl.
int CtrlChar(int vk, const BYTE* keys) {
  if (!(keys[VK_CONTROL] & 0x80))
    return -1;
  return keyboard::CtrlChar(vk);
}

}  // namespace

bool RunScheduled() {
  UserState& s = U();
  bool ran = false;
  // Each entry is moved out and erased before it runs, because inject may add entries or come back
  // here. The scan then restarts at 0, as the list may have changed and one step can make another
  // due.
  for (size_t i = 0; i < s.scheduled.size();) {
    const UserState::Scheduled& x = s.scheduled[i];
    bool due = x.byTime ? static_cast<int32_t>(ClockTicks() - x.tick) >= 0 : s.emptyPolls >= x.poll;
    if (!due) {
      ++i;
      continue;
    }
    auto inject = std::move(s.scheduled[i].inject);
    s.scheduled.erase(s.scheduled.begin() + static_cast<long>(i));
    inject();
    ran = true;
    i = 0;
  }
  return ran;
}

// Empties the queues, timers, key states and click memory. Hooks, capture, focus, active window
// and pointer position are not touched.
void ResetQueue() {
  UserState& s = U();
  s.scheduled.clear();
  s.emptyPolls = 0;
  s.posted.clear();
  s.input.clear();
  s.timers.clear();
  s.quitPosted = false;
  s.quitReceived = false;
  s.last = MSG{};
  std::memset(s.keySync, 0, sizeof s.keySync);
  std::memset(s.keyAsync, 0, sizeof s.keyAsync);
  s.lastDownMsg = 0;
  s.lastDownWnd = 0;
  s.pendingDead = 0;
  g_lastKey = LastKey{};
}

void LogMessage(test::LoggedMessage::Kind kind, HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT r) {
  UserState& s = U();
  if (!s.logOn)
    return;
  // At 200000 entries the oldest 100000 are dropped, which shifts the indexes of the rest. Code
  // that keeps an index into the log has to check it before writing a result.
  if (s.log.size() >= 200000)
    s.log.erase(s.log.begin(), s.log.begin() + 100000);
  s.log.push_back(test::LoggedMessage{kind, h, msg, wp, lp, s.sendDepth, r});
}

LRESULT LocalSend(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  UserState& s = U();
  Wnd* w = W(h);
  if (!w)
    return 0;  // never reaches a destroyed handle
  // A WH_CALLWNDPROC hook may change the message and its parameters, but a changed window handle
  // is not read back. The window is looked up again, since the hook may have destroyed it.
  if (std::any_of(s.hooks.begin(), s.hooks.end(), [](const Hook& k) { return k.kind == WH_CALLWNDPROC; })) {
    CWPSTRUCT c{lp, wp, msg, h};
    CallHooks(WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&c));
    msg = c.message;
    wp = c.wParam;
    lp = c.lParam;
    if (!(w = W(h)))
      return 0;
  }
  WNDPROC proc = w->proc;
  size_t at = s.log.size();
  bool logged = s.logOn;
  // Logged before the call and before sendDepth rises, so nested sends follow their parent and the
  // stored depth is the number of sends around this one. The result is filled in afterwards.
  LogMessage(test::LoggedMessage::Sent, h, msg, wp, lp, 0);
  // Reported once. The send itself still goes on, however deep the nesting.
  if (++s.sendDepth > 200 && !s.deepWarned) {
    s.deepWarned = true;
    LogEvent("warning", "SendMessage nested more than 200 deep");
    std::fprintf(stderr, "platform: SendMessage nested more than 200 deep\n");
  }
  // The window may be destroyed during this call, so w is not used after it.
  LRESULT r = proc ? proc(h, msg, wp, lp) : DefWindowProc(h, msg, wp, lp);
  --s.sendDepth;
  // Nested messages may have trimmed or cleared the log meanwhile. The entry gets the result only
  // if it still matches this window and message.
  if (logged && at < s.log.size() && s.log[at].hwnd == h && s.log[at].message == msg)
    s.log[at].result = r;
  return r;
}

bool LocalPost(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  UserState& s = U();
  // A zero handle is allowed and makes a message without a window. A nonzero handle must belong to
  // an existing window.
  if (h && !W(h))
    return false;
  s.posted.push_back(MSG{h, msg, wp, lp, ClockTicks(), s.cursor});
  LogMessage(test::LoggedMessage::Posted, h, msg, wp, lp, 0);
  return true;
}

// Waiting input needs no purge, as an event gets its window only when it is retrieved.
void PurgeWindow(HWND h) {
  UserState& s = U();
  s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(), [&](const MSG& m) { return m.hwnd == h; }),
                 s.posted.end());
  s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == h; }),
                 s.timers.end());
}

// Calls just the first hook of the kind, the newest one since hooks are inserted at the front.
// Older ones run only if it passes the call on. called tells a hook that returned 0 from no hook
// at all.
LRESULT CallHooks(int kind, int code, WPARAM wp, LPARAM lp, bool* called) {
  for (const Hook& k : U().hooks)
    if (k.kind == kind) {
      if (called)
        *called = true;
      // Copied first, because the hook may remove itself and invalidate k.
      HOOKPROC p = k.proc;
      return p(code, wp, lp);
    }
  if (called)
    *called = false;
  return 0;
}

void QueueMouse(UINT msg, POINT pt) {
  UserState& s = U();
  InputEvent ev;
  ev.kind = InputEvent::Mouse;
  ev.message = msg;
  ev.pt = pt;
  ev.time = ClockTicks();
  // The snapshot belongs to the moment of the event. Messages taken later still report the buttons
  // and keys held then.
  std::memcpy(ev.keys, s.keyAsync, sizeof ev.keys);
  // Mouse moves coalesce: a move behind a waiting move replaces it.
  if (msg == WM_MOUSEMOVE && !s.input.empty()) {
    InputEvent& back = s.input.back();
    // Only the last entry is considered, and only with an equal key state. Moves to (10,10) and
    // (12,10) become one at (12,10), but a click between them keeps both, so the order around it
    // holds.
    if (back.kind == InputEvent::Mouse && back.message == WM_MOUSEMOVE &&
        std::memcmp(back.keys, ev.keys, sizeof ev.keys) == 0) {
      back.pt = pt;
      back.time = ev.time;
      return;
    }
  }
  s.input.push_back(ev);
}

// Gives the set 1 scan code of a key, or 0 when it is not in the table. Letters come from their
// position in the keyboard row: 'E' is third in the first row, so 0x10 + 2 = 0x12. extended must
// not be null.
int ScanCodeOf(int vk, bool* extended) {
  *extended = false;
  static const char* row1 = "QWERTYUIOP";
  static const char* row2 = "ASDFGHJKL";
  static const char* row3 = "ZXCVBNM";
  for (int i = 0; row1[i]; ++i)
    if (vk == row1[i]) return 0x10 + i;
  for (int i = 0; row2[i]; ++i)
    if (vk == row2[i]) return 0x1E + i;
  for (int i = 0; row3[i]; ++i)
    if (vk == row3[i]) return 0x2C + i;
  if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
  if (vk == '0') return 0x0B;
  if (vk >= VK_F1 && vk <= VK_F10) return 0x3B + (vk - VK_F1);
  // The navigation keys share codes with the numeric pad, and only this flag tells them apart:
  // Home and numpad 7 are both 0x47.
  auto ext = [&](int code) {
    *extended = true;
    return code;
  };
  switch (vk) {
    case VK_F11: return 0x57;
    case VK_F12: return 0x58;
    case VK_ESCAPE: return 0x01;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL: return 0x1D;
    case VK_SHIFT: return 0x2A;
    case VK_MENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_NUMLOCK: return 0x45;
    case VK_SCROLL: return 0x46;
    case VK_PAUSE: return 0x45;
    case VK_HOME: return ext(0x47);
    case VK_UP: return ext(0x48);
    case VK_PRIOR: return ext(0x49);
    case VK_LEFT: return ext(0x4B);
    case VK_RIGHT: return ext(0x4D);
    case VK_END: return ext(0x4F);
    case VK_DOWN: return ext(0x50);
    case VK_NEXT: return ext(0x51);
    case VK_INSERT: return ext(0x52);
    case VK_DELETE: return ext(0x53);
    case VK_SNAPSHOT: return ext(0x37);
    case VK_DIVIDE: return ext(0x35);
    case VK_NUMPAD7: return 0x47;
    case VK_NUMPAD8: return 0x48;
    case VK_NUMPAD9: return 0x49;
    case VK_SUBTRACT: return 0x4A;
    case VK_NUMPAD4: return 0x4B;
    case VK_NUMPAD5: return 0x4C;
    case VK_NUMPAD6: return 0x4D;
    case VK_ADD: return 0x4E;
    case VK_NUMPAD1: return 0x4F;
    case VK_NUMPAD2: return 0x50;
    case VK_NUMPAD3: return 0x51;
    case VK_NUMPAD0: return 0x52;
    case VK_DECIMAL: return 0x53;
    case VK_MULTIPLY: return 0x37;
    case VK_OEM_1: return 0x27;
    case VK_OEM_7: return 0x28;
    case VK_OEM_3: return 0x29;
    case VK_OEM_5: return 0x2B;
    case VK_OEM_COMMA: return 0x33;
    case VK_OEM_PERIOD: return 0x34;
    case VK_OEM_2: return 0x35;
    case VK_OEM_MINUS: return 0x0C;
    case VK_OEM_PLUS: return 0x0D;
    case VK_OEM_4: return 0x1A;
    case VK_OEM_6: return 0x1B;
    default: return 0;
  }
}

// Text for a key on a US layout, or empty when the key makes none. The high bit of a state byte
// means held down, the low bit of the lock keys means switched on.
std::string LayoutText(int vk, const BYTE* keys) {
  bool shift = (keys[VK_SHIFT] & 0x80) != 0;
  bool caps = (keys[VK_CAPITAL] & 1) != 0;
  if (vk >= 'A' && vk <= 'Z')
    return std::string(1, static_cast<char>((shift != caps) ? vk : vk - 'A' + 'a'));
  if (vk >= '0' && vk <= '9')
    return std::string(1, shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk));
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
    return (keys[VK_NUMLOCK] & 1) ? std::string(1, static_cast<char>('0' + vk - VK_NUMPAD0)) : std::string();
  struct P {
    int vk;
    char plain, shifted;
  };
  static const P punct[] = {
      {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},  {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
      {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
      {VK_OEM_5, '\\', '|'},    {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},    {VK_SPACE, ' ', ' '},
      {VK_RETURN, 0x0D, 0x0D},  {VK_BACK, 0x08, 0x08},    {VK_TAB, 0x09, 0x09},     {VK_ESCAPE, 0x1B, 0x1B},
      {VK_MULTIPLY, '*', '*'},  {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},  {VK_DIVIDE, '/', '/'},
  };
  for (const P& p : punct)
    if (p.vk == vk)
      return std::string(1, shift ? p.shifted : p.plain);
  if (vk == VK_DECIMAL && (keys[VK_NUMLOCK] & 1))
    return ".";
  return std::string();
}


namespace {
PointerClip g_pointerClip = nullptr;
POINT ClipPointer(POINT pt) { return g_pointerClip ? g_pointerClip(pt) : pt; }
}  // namespace

void SetPointerClip(PointerClip clip) { g_pointerClip = clip; }

void InputMouseMove(POINT pt) {
  EnsureStarted();
  pt = ClipPointer(pt);
  // The pointer position changes at once, while the message still waits in the queue.
  U().cursor = pt;
  QueueMouse(WM_MOUSEMOVE, pt);
}

void InputMouseButton(UINT msg, POINT pt) {
  EnsureStarted();
  UserState& s = U();
  int vk = (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP)   ? VK_LBUTTON
           : (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP) ? VK_RBUTTON
                                                            : VK_MBUTTON;
  // The button state is set before the event is queued, so a press reports its own button as held
  // and a release no longer does.
  bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
  if (down)
    s.keyAsync[vk] |= 0x80;
  else
    s.keyAsync[vk] &= static_cast<BYTE>(~0x80);
  pt = ClipPointer(pt);
  s.cursor = pt;
  QueueMouse(msg, pt);
}

void InputKey(int vk, bool down, const std::string& text, char dead, bool extended) {
  EnsureStarted();
  UserState& s = U();
  vk &= 0xFF;
  bool wasDown = (s.keyAsync[vk] & 0x80) != 0;
  if (down) {
    s.keyAsync[vk] |= 0x80;
    // Lock keys flip on the first press only. Auto-repeat while the key is held must not switch
    // them back and forth.
    if (!wasDown && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL))
      s.keyAsync[vk] ^= 1;
  } else {
    s.keyAsync[vk] &= static_cast<BYTE>(~0x80);
  }
  bool ext = false;
  int scan = ScanCodeOf(vk, &ext);
  ext = ext || extended;
  // Builds lParam: repeat count 1, scan code from bit 16, extended flag in bit 24, previously down
  // in bit 30, release in bit 31. For 'A' (scan 0x1E) the first press is 0x001E0001, a repeat
  // 0x401E0001 and the release 0xC01E0001.
  uint32_t data = 1u | (static_cast<uint32_t>(scan & 0x7F) << 16) | (ext ? 1u << 24 : 0);
  if (down ? wasDown : true)
    data |= 1u << 30;
  if (!down)
    data |= 1u << 31;
  InputEvent ev;
  ev.kind = InputEvent::Key;
  ev.message = down ? WM_KEYDOWN : WM_KEYUP;
  ev.vk = vk;
  ev.keyData = static_cast<LPARAM>(data);
  ev.pt = s.cursor;
  ev.time = ClockTicks();
  std::memcpy(ev.keys, s.keyAsync, sizeof ev.keys);
  if (down) {
    ev.dead = dead;
    // Text supplied by the caller wins over the built-in layout. A dead key keeps its empty text,
    // so that it is not taken for an ordinary character.
    ev.text = text.empty() && !dead ? LayoutText(vk, s.keyAsync) : text;
    // Ctrl combinations are made by TranslateMessage itself.
    if (s.keyAsync[VK_CONTROL] & 0x80)
      ev.text = text;
  }
  s.input.push_back(ev);
}


void InputAppFocus(bool focused) {
  EnsureStarted();
  UserState& s = U();
  // Only a real change is passed on, so repeated reports of the same state send no messages.
  if (s.appFocused == focused)
    return;
  s.appFocused = focused;
  SyncAppActivation();
  if (s.active && W(s.active))
    LocalSend(s.active, WM_NCACTIVATE, focused ? TRUE : FALSE, 0);
}

namespace {
CaretHook g_caretHook = nullptr;
}  // namespace

void SetCaretHook(CaretHook hook) { g_caretHook = hook; }

void CaretAround(HWND h, bool hide) {
  if (g_caretHook)
    g_caretHook(h, hide);
}

}  // namespace plat::user

using namespace plat;
using namespace plat::user;

// ---- Sending and posting ---------------------------------------------------------

LRESULT SendMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  EnsureStarted();
  return ipc::RouteSend(h, msg, wp, lp);
}

BOOL PostMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  EnsureStarted();
  // Without a window there is nothing to route by, so the message goes into this program's own
  // queue.
  if (h == 0)
    return LocalPost(0, msg, wp, lp);
  return ipc::RoutePost(h, msg, wp, lp) ? TRUE : FALSE;
}

void PostQuitMessage(int code) {
  UserState& s = U();
  s.quitPosted = true;
  s.quitCode = code;
  // Queued like any posted message, so those posted earlier are still delivered first.
  LocalPost(0, WM_QUIT, static_cast<WPARAM>(code), 0);
}

BOOL GetMessage(MSG* msg, HWND h, UINT first, UINT last) {
  EnsureStarted();
  // The first wait for messages tells a starting WinExec that this program is ready.
  SignalProgramReady();
  UserState& s = U();
  MSG m{};
  // Each pass serves other programs before looking for a message, and waits only when nothing was
  // found. Idle returns without a message, so the search has to be repeated.
  for (;;) {
    session::CheckPending();
    ipc::Pump();  // sends from other programs are served first
    if (Retrieve(m, h, first, last, true))
      break;
    if (!Idle()) {
      if (!s.idleScript)
        ContractNote("GetMessage: nothing can ever arrive on the headless screen");
      // When nothing can arrive, a WM_QUIT with code 0 is made up so that the program's message
      // loop ends.
      m = MSG{0, WM_QUIT, 0, 0, ClockTicks(), s.cursor};
      break;
    }
  }
  Returned(m, true);
  // Tested after the hook has run, so a hook that changes the message also decides whether the
  // loop ends.
  if (m.message == WM_QUIT)
    s.quitReceived = true;
  if (msg)
    *msg = m;
  return m.message != WM_QUIT;
}

BOOL PeekMessage(MSG* msg, HWND h, UINT first, UINT last, UINT flags) {
  EnsureStarted();
  session::CheckPending();
  ipc::Pump();
  bool remove = (flags & PM_REMOVE) != 0;
  MSG m{};
  bool got = Retrieve(m, h, first, last, remove);
  // The display is polled only after a first empty look and not under PM_NOYIELD. New input is
  // then returned by this same call.
  if (!got && !(flags & PM_NOYIELD) && display::CurrentBackend().PollInput())
    got = Retrieve(m, h, first, last, remove);
  if (!got) {
    display::FlushScreen();
    UserState& s = U();
    // Counted before the scheduled steps are tried: an entry with poll = 3 runs as the count
    // reaches 3, and what it injects can be returned at once.
    ++s.emptyPolls;
    if (!s.scheduled.empty() && RunScheduled())
      got = Retrieve(m, h, first, last, remove);
  }
  if (!got)
    return FALSE;
  Returned(m, remove);
  // WM_QUIT counts as a found message, so the result is TRUE here, unlike GetMessage.
  if (remove && m.message == WM_QUIT)
    U().quitReceived = true;
  if (msg)
    *msg = m;
  return TRUE;
}

BOOL WaitMessage() {
  EnsureStarted();
  for (ipc::Pump(); !Anything(); ipc::Pump())
    if (!Idle())
      return FALSE;
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  UserState& s = U();
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
    return FALSE;
  bool sys = msg->message == WM_SYSKEYDOWN;
  int vk = static_cast<int>(msg->wParam & 0xFF);
  std::string text;
  char dead = 0;
  const BYTE* keys = s.keySync;
  // The stored text is used only for exactly the key-down it came with. A message the program
  // built or altered falls through to the Ctrl table and the layout.
  if (g_lastKey.valid && g_lastKey.vk == msg->wParam && g_lastKey.lParam == msg->lParam &&
      g_lastKey.message == msg->message && (!g_lastKey.text.empty() || g_lastKey.dead)) {
    text = g_lastKey.text;
    dead = g_lastKey.dead;
  } else {
    // Above 0 is a control character, 0 means the Ctrl combination makes none and text stays
    // empty, below 0 means Ctrl is up and the layout decides.
    int cc = CtrlChar(vk, keys);
    if (cc > 0)
      text = std::string(1, static_cast<char>(cc));
    else if (cc < 0)
      text = LayoutText(vk, keys);
  }
  LPARAM lp = msg->lParam;
  // A dead key makes no character yet. It is remembered until the next key that has text.
  if (dead) {
    s.pendingDead = dead;
    LocalPost(msg->hwnd, sys ? WM_SYSDEADCHAR : WM_DEADCHAR, static_cast<BYTE>(dead), lp);
    return TRUE;
  }
  if (text.empty())
    return FALSE;
  UINT charMsg = sys ? WM_SYSCHAR : WM_CHAR;
  if (s.pendingDead) {
    char d = s.pendingDead;
    // Cleared before composing, so an accent affects one following character only.
    s.pendingDead = 0;
    char c = keyboard::Compose(d, text[0]);
    if (c) {
      text[0] = c;
    } else if (text[0] != ' ') {
      // No composed character exists, so the accent is posted first and the loop below posts the
      // typed character after it.
      LocalPost(msg->hwnd, charMsg, static_cast<BYTE>(d), lp);
    } else {
      text[0] = d;  // accent then space gives the accent itself
    }
  }
  // Posted messages are retrieved before input, so these characters arrive ahead of the next key.
  // The cast to BYTE keeps codes above 0x7F from turning into negative values.
  for (char c : text)
    LocalPost(msg->hwnd, charMsg, static_cast<BYTE>(c), lp);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  UserState& s = U();
  if (!msg)
    return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a callback of a live timer is called, never an address that merely arrived in lParam.
    for (const Timer& t : s.timers)
      if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
        // Copied because the callback may kill its own timer and invalidate t. Returning right
        // after the call also keeps the loop off a changed list.
        TIMERPROC p = t.proc;
        LogMessage(test::LoggedMessage::Dispatched, msg->hwnd, msg->message, msg->wParam, msg->lParam, 0);
        p(msg->hwnd, WM_TIMER, static_cast<UINT>(msg->wParam), ClockTicks());
        return 0;
      }
    // With a window the message still goes to its window procedure. Without one there is nobody to
    // give it to.
    ContractNote("DispatchMessage: WM_TIMER with an unknown callback");
    if (!msg->hwnd)
      return 0;
  }
  Wnd* w = W(msg->hwnd);
  if (!w)
    return 0;
  WNDPROC proc = w->proc;
  size_t at = s.log.size();
  bool logged = s.logOn;
  LogMessage(test::LoggedMessage::Dispatched, msg->hwnd, msg->message, msg->wParam, msg->lParam, 0);
  LRESULT r = proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam)
                   : DefWindowProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  // The log may have been trimmed or cleared during the call, so the index is checked first.
  if (logged && at < s.log.size())
    s.log[at].result = r;
  return r;
}

BOOL InSendMessage() { return ipc::InSendFromOther() ? TRUE : FALSE; }

namespace {

// A process's start time (clock ticks after boot, field 22 of /proc/PID/stat),
// 0 when it does not run or has ended and waits to be reaped.
uint64_t ProcessStart(uint32_t pid) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
  FILE* f = std::fopen(path, "re");
  if (!f) return 0;
  char line[1024];
  // One byte is left free for the terminating zero. An empty read gives an empty string, which the
  // search for ')' then rejects.
  const size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = 0;
  // The command name in parentheses may hold blanks and parentheses itself:
  // the fields go on after the last ')'.
  const char* at = std::strrchr(line, ')');
  if (!at) return 0;
  ++at;
  char state = 0;
  unsigned long long start = 0;
  // state, then 18 fields to pass over, then the start time.
  if (std::sscanf(at, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu", &state,
                  &start) != 2)
    return 0;
  if (state == 'Z' || state == 'X' || state == 'x') return 0;
  return start;
}

}  // namespace

uint64_t PlatSendingProgram() {
  const uint32_t pid = ipc::SenderPid();
  if (pid == 0) return 0;
  const uint64_t start = ProcessStart(pid);
  if (start == 0) return 0;
  // The start time tells this program apart from a later one given the same number.
  return (start & 0xFFFFFFFFu) << 32 | pid;
}

BOOL PlatProgramRuns(uint64_t program) {
  const uint32_t pid = static_cast<uint32_t>(program & 0xFFFFFFFFu);
  if (pid == 0) return FALSE;
  const uint64_t start = ProcessStart(pid);
  // The pid alone could by now belong to another process, so the start times must agree in their
  // low 32 bits.
  return start != 0 && (start & 0xFFFFFFFFu) == program >> 32 ? TRUE : FALSE;
}

void ReplyMessage(LRESULT) {}

// The position belonging to the last message removed from the queue, not where the pointer is now.
DWORD GetMessagePos() {
  const MSG& m = U().last;
  return MAKELONG(static_cast<WORD>(m.pt.x), static_cast<WORD>(m.pt.y));
}

LONG GetMessageTime() { return static_cast<LONG>(U().last.time); }

// ---- Timers -------------------------------------------------------------------------

UINT SetTimer(HWND h, UINT id, UINT elapse, TIMERPROC proc) {
  UserState& s = U();
  if (h && !W(h))
    return 0;
  // An interval of 0 becomes 1 ms. The upper limit keeps due times within reach of the signed tick
  // comparison in DueTimer.
  elapse = std::clamp<UINT>(elapse, 1, 0x7FFFFFFF);
  if (!h) {
    // Window-less timers get an id of their own.
    auto used = [&](UINT x) {
      return std::any_of(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == x; });
    };
    if (!proc)
      return 0;
    // The id passed in is ignored here. Ids run from 1 to 0x7FFF and then start over, passing by
    // those still in use.
    do {
      id = s.nextTimerId++;
      if (s.nextTimerId == 0 || s.nextTimerId > 0x7FFF)
        s.nextTimerId = 1;
    } while (used(id));
  }
  // Setting an existing timer again replaces its interval and callback and starts its wait afresh,
  // rather than adding a second one.
  for (Timer& t : s.timers)
    if (t.hwnd == h && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = ClockTicks() + elapse;
      // Id 0 is accepted for a window's timer but reported as 1, because 0 means failure.
      // KillTimer still needs the original 0.
      return id ? id : 1;
    }
  s.timers.push_back(Timer{h, id, elapse, proc, ClockTicks() + elapse});
  return id ? id : 1;
}

// WM_TIMER is made at retrieval from this list, so removing the entry is enough to stop further
// messages from it.
BOOL KillTimer(HWND h, UINT id) {
  UserState& s = U();
  auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == h && t.id == id; });
  if (it == s.timers.end())
    return FALSE;
  s.timers.erase(it);
  return TRUE;
}

// ---- Hooks ---------------------------------------------------------------------------

namespace {
bool SupportedHook(int kind) {
  return kind == WH_MSGFILTER || kind == WH_SYSMSGFILTER || kind == WH_KEYBOARD || kind == WH_GETMESSAGE ||
         kind == WH_CALLWNDPROC;
}
bool Installed(HOOKPROC p) {
  return std::any_of(U().hooks.begin(), U().hooks.end(), [&](const Hook& k) { return k.proc == p; });
}
}  // namespace

HOOKPROC SetWindowsHook(int kind, HOOKPROC proc) {
  UserState& s = U();
  if (!proc || !SupportedHook(kind)) {
    ContractNote("SetWindowsHook: hook kind " + std::to_string(kind) + " is not supported");
    return nullptr;
  }
  HOOKPROC prev = nullptr;
  for (const Hook& k : s.hooks)
    if (k.kind == kind) {
      prev = k.proc;
      break;
    }
  // New hooks go to the front and so run first. The former first hook of the kind is returned, for
  // the new one to pass to DefHookProc.
  s.hooks.insert(s.hooks.begin(), Hook{0, kind, proc});
  // The procedure is live again, so an old note that redirects calls past it must go.
  s.hookBelow.erase(proc);
  return prev;
}

BOOL UnhookWindowsHook(int kind, HOOKPROC proc) {
  UserState& s = U();
  for (auto it = s.hooks.begin(); it != s.hooks.end(); ++it) {
    if (it->kind != kind || it->proc != proc)
      continue;
    HOOKPROC below = nullptr;
    for (auto jt = it + 1; jt != s.hooks.end(); ++jt)
      if (jt->kind == kind) {
        below = jt->proc;
        break;
      }
    s.hooks.erase(it);
    // A hook above still passes on to the removed one: send that on to the one below.
    s.hookBelow[proc] = below;
    return TRUE;
  }
  return FALSE;
}

LRESULT DefHookProc(int code, WPARAM wp, LPARAM lp, HOOKPROC* next) {
  if (!next)
    return 0;
  HOOKPROC p = *next;
  // Follows the notes of removed hooks to the nearest installed one. With C above B above A and B
  // removed, C still names B, and hookBelow leads on to A. The limit of 64 ends the walk if the
  // notes form a circle.
  for (int guard = 0; p && !Installed(p) && guard < 64; ++guard) {
    auto it = U().hookBelow.find(p);
    p = it == U().hookBelow.end() ? nullptr : it->second;
  }
  if (!p || !Installed(p))
    return 0;
  return p(code, wp, lp);
}

HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE, HTASK) {
  UserState& s = U();
  if (!proc || !SupportedHook(kind)) {
    ContractNote("SetWindowsHookEx: hook kind " + std::to_string(kind) + " is not supported");
    return 0;
  }
  HHOOK h = s.hookHandles.Add(HandleKind::Hook, std::make_unique<HookObj>());
  if (!h)
    return 0;
  // Instance and task are not used. These hooks share one list with those of SetWindowsHook, whose
  // entries carry handle 0.
  s.hooks.insert(s.hooks.begin(), Hook{h, kind, proc});
  return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  UserState& s = U();
  if (!hook)
    return FALSE;
  for (auto it = s.hooks.begin(); it != s.hooks.end(); ++it)
    if (it->handle == hook) {
      s.hooks.erase(it);
      s.hookHandles.Remove(hook);
      return TRUE;
    }
  return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp) {
  UserState& s = U();
  for (auto it = s.hooks.begin(); it != s.hooks.end(); ++it) {
    // A zero handle is refused because it would match entries made by SetWindowsHook. A hook that
    // is no longer in the list ends the chain with 0.
    if (it->handle != hook || !hook)
      continue;
    int kind = it->kind;
    for (auto jt = it + 1; jt != s.hooks.end(); ++jt)
      if (jt->kind == kind) {
        HOOKPROC p = jt->proc;
        return p(code, wp, lp);
      }
    return 0;
  }
  return 0;
}

BOOL CallMsgFilter(MSG* msg, int code) {
  if (!msg)
    return FALSE;
  // The system filter is asked first, and the program's own filter only if that one lets the
  // message through.
  if (CallHooks(WH_SYSMSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)))
    return TRUE;
  return CallHooks(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)) ? TRUE : FALSE;
}

// ---- Key state and pointer --------------------------------------------------------------

int GetKeyState(int vk) {
  if (vk < 0 || vk > 255)
    return 0;
  // Reads the state as of the last input taken from the queue, so it matches the message being
  // handled. A held key gives a negative result, and bit 0 holds the toggle: held and switched on
  // is 0x8001, or -32767.
  BYTE b = U().keySync[vk];
  return static_cast<int16_t>(((b & 0x80) ? 0x8000 : 0) | (b & 1));
}

int GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255)
    return 0;
  // Reads the state as of the latest input received, including events still waiting in the queue.
  // The toggle bit is not reported.
  BYTE b = U().keyAsync[vk];
  return static_cast<int16_t>((b & 0x80) ? 0x8000 : 0);
}

void GetKeyboardState(BYTE* state) {
  if (state)
    std::memcpy(state, U().keySync, 256);
}

// Changes only what the program sees. The next input event taken from the queue overwrites it with
// its own snapshot. The buffer must hold 256 bytes.
void SetKeyboardState(const BYTE* state) {
  if (state)
    std::memcpy(U().keySync, state, 256);
}

void GetCursorPos(POINT* pt) {
  if (pt)
    *pt = U().cursor;
}

void SetCursorPos(int x, int y) {
  EnsureStarted();
  UserState& s = U();
  Raster& r = display::ScreenRaster();
  // The last valid column is width - 1, so on a screen 640 wide x = 1000 becomes 639. The pointer
  // clip may then narrow the position further.
  x = std::clamp(x, 0, r.width - 1);
  y = std::clamp(y, 0, r.height - 1);
  s.cursor = ClipPointer(POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)});
  display::CurrentBackend().WarpPointer(s.cursor.x, s.cursor.y);
  QueueMouse(WM_MOUSEMOVE, s.cursor);
}

HCURSOR SetCursor(HCURSOR c) {
  HCURSOR old = U().cursorShape;
  U().cursorShape = c;
  cursor::ShapeChanged();  // shown at once, without a message loop
  return old;
}

HCURSOR GetCursor() { return U().cursorShape; }

int ShowCursor(BOOL show) {
  UserState& s = U();
  // Calls add up, so each hide needs a matching show. The count may go below zero, and the new
  // value is returned.
  s.cursorCount += show ? 1 : -1;
  cursor::ShapeChanged();
  return s.cursorCount;
}

UINT GetDoubleClickTime() { return U().dblTime; }

// Zero restores 500 ms.
void SetDoubleClickTime(UINT ms) { U().dblTime = ms ? ms : 500; }

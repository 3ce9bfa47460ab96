/*
 * Decides for each window message, post, operation or lookup whether it stays in this program or
 * crosses to another one through the client calls. One shared state holds the handle block
 * counter, the registry of top-level windows and the delivery callbacks. The Route functions ask
 * the owns callback first and go to the client only when the window is not local and a connection
 * exists. The Here functions stop at local windows and never forward. Until SetLocalDelivery has
 * filled in the callbacks, no window counts as local.
 */
#include "ipc/router.h"

#include <algorithm>
#include <cctype>

#include "ipc/client.h"
#include "win/messages.h"

namespace plat::ipc {

namespace {

// The counter is 32 bits wide so that it can step past the last 16-bit block: after 0xFF00 is
// handed out it becomes 0x10000, which NextWindowBlock recognises as exhausted instead of wrapping
// to 0.
struct BrokerState {
  uint32_t nextBlock = 0x0100;  // block 0 would contain handle 0
  std::vector<TopLevel> registry;
  LocalDelivery local;
};

BrokerState& B() {
  static BrokerState s;
  return s;
}

// Compares byte by byte without regard to case; b must not be null. The casts keep bytes above
// 0x7F from reaching tolower as negative values, which would be undefined.
bool SameText(const std::string& a, const char* b) {
  size_t n = std::char_traits<char>::length(b);
  if (a.size() != n)
    return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// Returns the first handle of a block of 256, or 0 when none is left. Without a connection the
// blocks run 0x0100, 0x0200 and so on up to 0xFF00, and are not reused.
uint16_t NextWindowBlock() {
  if (Connected())
    return RequestBlock(0);
  BrokerState& s = B();
  if (s.nextBlock > 0xFF00)
    return 0;
  uint16_t base = static_cast<uint16_t>(s.nextBlock);
  s.nextBlock += 0x100;
  return base;
}

void WindowBorn(HWND hwnd) {
  if (Connected())
    WindowLives(hwnd, true);
}

void WindowGone(HWND hwnd) {
  if (Connected())
    WindowLives(hwnd, false);
}

// Removing any earlier entry first keeps one entry per handle; registering again therefore moves
// the window to the end of the list.
void RegisterTopLevel(const TopLevel& w) {
  UnregisterTopLevel(w.hwnd);
  B().registry.push_back(w);
  if (Connected())
    TopSet(w.hwnd, w.className, w.title, w.visible, w.enabled);
}

void UpdateTopLevel(const TopLevel& w) {
  for (TopLevel& t : B().registry)
    if (t.hwnd == w.hwnd) {
      // Compared before the assignment overwrites the old entry, so that an unchanged window
      // causes no TopSet.
      bool same = t.className == w.className && t.title == w.title && t.visible == w.visible &&
                  t.enabled == w.enabled;
      t = w;
      if (!same && Connected())
        TopSet(w.hwnd, w.className, w.title, w.visible, w.enabled);
      return;
    }
}

void UnregisterTopLevel(HWND hwnd) {
  auto& r = B().registry;
  size_t before = r.size();
  r.erase(std::remove_if(r.begin(), r.end(), [&](const TopLevel& t) { return t.hwnd == hwnd; }), r.end());
  if (r.size() != before && Connected())
    TopDel(hwnd);
}

std::vector<TopLevel> TopLevels() { return B().registry; }

void SetLocalDelivery(const LocalDelivery& d) { B().local = d; }

// A broadcast returns 0 whatever the receivers answer. Ownership is tested again just before each
// local send, since an earlier receiver may have destroyed a window still in the list.
LRESULT RouteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LocalDelivery& d = B().local;
  if (hwnd == HWND_BROADCAST) {
    // One after the other, the sender's own windows included; the list is taken
    // first so windows made or destroyed by a receiver do not disturb the walk.
    // Then every top-level window of the other programs.
    if (d.topLevelsInZOrder)
      for (HWND w : d.topLevelsInZOrder())
        if (d.owns(w))
          d.send(w, msg, wParam, lParam);
    if (Connected())
      for (HWND w : OtherTops())
        SendOther(w, msg, wParam, lParam, nullptr);
    return 0;
  }
  if (d.owns && d.owns(hwnd))
    return d.send(hwnd, msg, wParam, lParam);
  if (Connected() && hwnd != 0)
    return SendOther(hwnd, msg, wParam, lParam, nullptr);
  return 0;
}

bool RoutePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LocalDelivery& d = B().local;
  if (hwnd == HWND_BROADCAST) {
    if (d.topLevelsInZOrder)
      for (HWND w : d.topLevelsInZOrder())
        d.post(w, msg, wParam, lParam);
    if (Connected())
      for (HWND w : OtherTops())
        PostOther(w, msg, wParam, lParam);
    return true;
  }
  if (d.owns && d.owns(hwnd))
    return d.post(hwnd, msg, wParam, lParam);
  if (Connected() && hwnd != 0)
    return PostOther(hwnd, msg, wParam, lParam);
  return false;
}

bool RouteIsOtherWindow(HWND hwnd) {
  const LocalDelivery& d = B().local;
  if (hwnd == 0 || hwnd == HWND_BROADCAST || (d.owns && d.owns(hwnd)))
    return false;
  return Connected() && IsOtherWindow(hwnd);
}

bool OwnsHere(HWND hwnd) {
  const LocalDelivery& d = B().local;
  return d.owns && d.owns(hwnd);
}

LRESULT DeliverOpHere(HWND hwnd, uint32_t op, WPARAM wParam, std::string* bytes) {
  const LocalDelivery& d = B().local;
  return d.op && d.owns && d.owns(hwnd) ? d.op(hwnd, op, wParam, bytes) : 0;
}

// False means the operation was not carried out elsewhere, including when the window is local; on
// that early return *result is left untouched, while a failed crossing sets it to 0.
bool RouteWindowOp(HWND hwnd, uint32_t op, WPARAM wParam, LRESULT* result, std::string* bytes) {
  const LocalDelivery& d = B().local;
  if (hwnd == 0 || hwnd == HWND_BROADCAST || (d.owns && d.owns(hwnd)) || !Connected())
    return false;
  bool ok = false;
  LRESULT r = WindowOpOther(hwnd, op, wParam, bytes, &ok);
  if (result)
    *result = ok ? r : 0;
  return ok;
}

LRESULT DeliverHere(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LocalDelivery& d = B().local;
  return d.owns && d.owns(hwnd) ? d.send(hwnd, msg, wParam, lParam) : 0;
}

bool PostHere(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LocalDelivery& d = B().local;
  return d.owns && d.owns(hwnd) && d.post(hwnd, msg, wParam, lParam);
}

HWND RouteFind(const char* className, const char* title) {
  // The registry keeps registration order; search topmost first as the period did.
  const LocalDelivery& d = B().local;
  std::vector<HWND> order = d.topLevelsInZOrder ? d.topLevelsInZOrder() : std::vector<HWND>{};
  auto find = [&](HWND h) -> const TopLevel* {
    for (const TopLevel& t : B().registry)
      if (t.hwnd == h)
        return &t;
    return nullptr;
  };
  // These pointers lead into the registry, so nothing may add or remove entries until the search
  // ends.
  std::vector<const TopLevel*> candidates;
  for (HWND h : order)
    if (const TopLevel* t = find(h))
      candidates.push_back(t);
  for (const TopLevel& t : B().registry)  // windows of other processes
    if (t.process != 0)
      candidates.push_back(&t);
  // A null class or title matches anything; an empty title matches only windows whose title is
  // empty.
  for (const TopLevel* t : candidates) {
    if (className && !SameText(t->className, className))
      continue;
    if (title && !SameText(t->title, title))
      continue;
    return t->hwnd;
  }
  return Connected() ? FindOther(className, title) : 0;
}

}  // namespace plat::ipc

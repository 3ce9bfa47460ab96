// Classes and windows: creation, destruction, relations, z-order, words, text,
// properties, position and show state.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "clipboard/clipboard_internal.h"
#include "controls/controls.h"
#include "core/core.h"
#include "display/backend.h"
#include "display/screen.h"
#include "gdi/dc.h"
#include "gdi/window_dc.h"
#include "ipc/router.h"
#include "ipc/wire.h"
#include "user/input.h"
#include "user/nonclient.h"
#include "user/user_internal.h"

namespace plat::user {

// Both handle tables are given the bounds 1 and 0xFFFE. 0 stays out of that range because it is
// the answer for "no window" throughout this code, in parent, owner, focus and capture alike.
UserState::UserState()
    : windows(1, 0xFFFE, ipc::NextWindowBlock, 256), hookHandles(1, 0xFFFE) {}

// The state is built on the first call, so code that runs during static initialization can use it
// without depending on the order in which source files are initialized.
UserState& U() {
  static UserState s;
  return s;
}

// Gives null for a handle that is not a window of this program. The pointer is only good until the
// next message or hook runs, since a handler may destroy the window. That is why callers keep the
// handle and write w = W(h) again after each LocalSend before touching w.
Wnd* W(HWND h) { return U().windows.Get<Wnd>(h, HandleKind::Window); }

namespace {

LRESULT DesktopProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT || msg == WM_ERASEBKGND || msg == WM_NCPAINT)
    return 0;  // the desktop is filled directly when uncovered
  return DefWindowProc(h, msg, wp, lp);
}

// Compares lengths first, then letters without regard to case, so "Edit" matches "EDIT". The casts
// to unsigned char are needed because tolower is undefined for negative char values, which bytes
// above 127 can be.
bool SameName(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n)
    return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A name is either text or an atom packed into the pointer value. The shared pointer handed back
// keeps the class alive for the caller even if it leaves the list meanwhile.
std::shared_ptr<WndClass> FindClass(LPCSTR name, HINSTANCE instance) {
  UserState& s = U();
  auto match = [&](const std::shared_ptr<WndClass>& c) {
    if (IS_INTRESOURCE(name))
      return c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return SameName(c->name, name);
  };
  // IS_INTRESOURCE is also true for a null pointer, so without this test a null name would be
  // looked up as atom 0.
  if (!name)
    return nullptr;
  // Classes private to this instance are tried first. The second pass takes global and system
  // classes and ignores the instance, so any module can use them.
  for (auto& c : s.classes)
    if (!c->system && !(c->style & CS_GLOBALCLASS) && c->instance == instance && match(c))
      return c;
  for (auto& c : s.classes)
    if (((c->style & CS_GLOBALCLASS) || c->system) && match(c))
      return c;
  return nullptr;
}

// Extra bytes: one pointer-sized cell per 4 bytes.
bool WordCell(std::vector<Cell>& cells, int bytes, int off, Cell*& cell, int& shift, const char* what) {
  // A word must start on an even offset and fit completely. With 6 extra bytes the offsets 0, 2
  // and 4 pass, while 6 fails because 6 + 2 is more than 6.
  if (off < 0 || off + 2 > bytes || (off & 1)) {
    ContractNote(std::string(what) + ": word offset " + std::to_string(off) + " outside the " +
                 std::to_string(bytes) + " extra bytes");
    return false;
  }
  // Two words share a cell, the lower offset in the low half. Offset 4 gives cell 1 with shift 0,
  // offset 6 gives cell 1 with shift 16.
  cell = &cells[static_cast<size_t>(off / 4)];
  shift = (off % 4) ? 16 : 0;
  return true;
}

WORD GetWordCell(std::vector<Cell>& cells, int bytes, int off, const char* what) {
  Cell* c;
  int shift;
  if (!WordCell(cells, bytes, off, c, shift, what))
    return 0;
  // The bits of used tell how a cell was last written: 1 for its low word, 2 for its high word, 4
  // for a whole long. A mixed read is reported but still answered from the low 32 bits.
  if (c->used & 4)
    ContractNote(std::string(what) + ": word read from a long at offset " + std::to_string(off));
  return static_cast<WORD>((static_cast<uintptr_t>(c->value) >> shift) & 0xFFFF);
}

WORD SetWordCell(std::vector<Cell>& cells, int bytes, int off, WORD v, const char* what) {
  Cell* c;
  int shift;
  if (!WordCell(cells, bytes, off, c, shift, what))
    return 0;
  // A long may have filled the cell beyond 32 bits, as a pointer does on a 64-bit build. The value
  // is cut to 32 bits before one half is replaced, so no upper pointer bits stay behind, and both
  // halves then count as words.
  if (c->used & 4) {
    ContractNote(std::string(what) + ": word written over a long at offset " + std::to_string(off));
    c->value = static_cast<intptr_t>(static_cast<uint32_t>(c->value));
    c->used = 3;
  }
  uintptr_t old = static_cast<uintptr_t>(c->value);
  WORD prev = static_cast<WORD>((old >> shift) & 0xFFFF);
  // Clears the 16 target bits and puts the new word there. With 0x00050007 in the cell, shift 16
  // and v 9, the clearing leaves 0x00000007, the result is 0x00090007 and prev is 5.
  old = (old & ~(static_cast<uintptr_t>(0xFFFF) << shift)) | (static_cast<uintptr_t>(v) << shift);
  c->value = static_cast<intptr_t>(old);
  c->used |= shift ? 2 : 1;
  return prev;
}

bool LongCell(std::vector<Cell>& cells, int bytes, int off, Cell*& cell, const char* what) {
  // A long must start on a multiple of 4 and have four declared bytes left. With 6 extra bytes
  // only offset 0 passes; offset 4 would end at 8.
  if (off < 0 || off + 4 > bytes || (off & 3)) {
    ContractNote(std::string(what) + ": long offset " + std::to_string(off) + " outside the " +
                 std::to_string(bytes) + " extra bytes");
    return false;
  }
  cell = &cells[static_cast<size_t>(off / 4)];
  return true;
}

LONG_PTR GetLongCell(std::vector<Cell>& cells, int bytes, int off, const char* what) {
  Cell* c;
  if (!LongCell(cells, bytes, off, c, what))
    return 0;
  // The whole pointer-sized cell is returned. After word writes that is the two words combined,
  // the one at the lower offset in the low half, so the mix is reported but still has a defined
  // value.
  if (c->used & 3)
    ContractNote(std::string(what) + ": long read over words at offset " + std::to_string(off));
  return c->value;
}

LONG_PTR SetLongCell(std::vector<Cell>& cells, int bytes, int off, LONG_PTR v, const char* what) {
  Cell* c;
  if (!LongCell(cells, bytes, off, c, what))
    return 0;
  if (c->used & 3)
    ContractNote(std::string(what) + ": long written over words at offset " + std::to_string(off));
  LONG_PTR old = c->value;
  c->value = v;
  // Replaces the word marks instead of adding to them: from now on a word access to this cell is
  // the one that gets reported.
  c->used = 4;
  return old;
}

// Numbered and named properties share one list of string keys. Atom 12 becomes "#12", the same key
// as the text "#12", and text is put in upper case so that lookups ignore case.
std::string PropKey(LPCSTR name) {
  if (IS_INTRESOURCE(name))
    return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  std::string k(name);
  for (char& ch : k)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return k;
}

int Width(const Box& b) { return b.r - b.l; }
int Height(const Box& b) { return b.b - b.t; }

void SendParentNotify(Wnd* w, UINT event) {
  // The handle and id are taken before the loop because w climbs to the ancestors, while each of
  // them must be told about the original window. The climb ends at a top-level window, at one with
  // WS_EX_NOPARENTNOTIFY, or when a handler has destroyed the parent just told.
  HWND h = w->hwnd;
  WORD id = w->id;
  while (w && !IsTopLevel(w) && !(w->exStyle & WS_EX_NOPARENTNOTIFY)) {
    HWND p = w->parent;
    LocalSend(p, WM_PARENTNOTIFY, event, MAKELPARAM(h, id));
    w = W(p);
  }
}

void FixOwnerOrder() {
  // Owned windows stay above their owners.
  Wnd* d = W(U().desktop);
  if (!d)
    return;
  // Moving one window above its owner can leave it above a popup of its own, so the scan is
  // repeated until nothing moves. The limit of 8 passes also makes the loop end if owners form a
  // circle.
  for (int pass = 0; pass < 8; ++pass) {
    bool moved = false;
    auto& z = d->children;
    for (size_t i = 0; i < z.size(); ++i) {
      Wnd* w = W(z[i]);
      if (!w || !w->owner)
        continue;
      auto o = std::find(z.begin(), z.end(), w->owner);
      if (o == z.end())
        continue;
      size_t oi = static_cast<size_t>(o - z.begin());
      // The front of the list is the top, so a larger index means lower. In [O, A, P] with P owned
      // by O, i is 2 and oi is 0: P is taken out and put in at O's place, giving [P, O, A].
      if (i > oi) {
        HWND h = z[i];
        z.erase(z.begin() + static_cast<long>(i));
        z.insert(z.begin() + static_cast<long>(oi), h);
        moved = true;
      }
    }
    if (!moved)
      break;
  }
}

// Puts w just below after among its siblings. It changes the list only; painting and activation
// are up to the caller.
void PlaceInZ(Wnd* w, HWND after) {
  Wnd* p = W(w->parent);
  if (!p)
    return;
  auto& z = p->children;
  // w is taken out before after is looked up. If after is w itself or not a sibling, the search
  // fails and w goes to the top.
  z.erase(std::remove(z.begin(), z.end(), w->hwnd), z.end());
  if (after == HWND_TOP) {
    z.insert(z.begin(), w->hwnd);
  } else if (after == HWND_BOTTOM) {
    z.push_back(w->hwnd);
  } else {
    auto it = std::find(z.begin(), z.end(), after);
    if (it == z.end())
      z.insert(z.begin(), w->hwnd);
    else
      z.insert(it + 1, w->hwnd);
  }
  if (IsTopLevel(w))
    FixOwnerOrder();
}

// Lists every descendant of h but not h itself, each parent before its children and siblings from
// top to bottom.
void Collect(HWND h, std::vector<HWND>& out) {
  Wnd* w = W(h);
  if (!w)
    return;
  for (HWND c : w->children) {
    out.push_back(c);
    Collect(c, out);
  }
}

// A window counts as part of its own subtree. Callers rely on this when they ask whether the
// focus, the capture or a new parent lies in or under h. The desktop is compared before the loop
// stops there, so it can serve as root too.
bool InSubtree(HWND root, HWND h) {
  for (Wnd* w = W(h); w; w = W(w->parent)) {
    if (w->hwnd == root)
      return true;
    if (w->hwnd == U().desktop)
      break;
  }
  return false;
}

void DestroyPhase1(HWND h) {
  clip::WindowDestroying(h);  // a clipboard owner renders and lets go first
  LocalSend(h, WM_DESTROY, 0, 0);
  Wnd* w = W(h);
  if (!w)
    return;
  // The handlers may create or destroy children, so the loop works on a copy and looks each handle
  // up again.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) {
    Wnd* cw = W(c);
    if (!cw || cw->dying)
      continue;
    // Marked before the hooks run: from here on DestroyWindow refuses this handle, so a hook or
    // handler that calls it cannot start a second destruction.
    cw->dying = true;
    RunDestroyHooks(c);
    if (W(c))
      DestroyPhase1(c);
  }
}

// Takes the window out of everything that refers to it, then removes it from the handle table.
// Removal must come last, because the steps before it still read w, its parent and its class.
void FreeWindow(HWND h) {
  UserState& s = U();
  Wnd* w = W(h);
  if (!w)
    return;
  ReleaseWindowDCs(w);
  DropSavedBits(w);
  PurgeWindow(h);
  if (Wnd* p = W(w->parent)) {
    auto& z = p->children;
    z.erase(std::remove(z.begin(), z.end(), h), z.end());
  }
  if (IsTopLevel(w))
    ipc::UnregisterTopLevel(h);
  ipc::WindowGone(h);
  // UnregisterClass refuses a class while this count is above zero, so it has to match the
  // increment in CreateWindowEx exactly.
  if (w->cls)
    --w->cls->windows;
  if (s.focus == h)
    s.focus = 0;
  if (s.active == h)
    s.active = 0;
  if (s.capture == h)
    s.capture = 0;
  if (s.lastDownWnd == h)
    s.lastDownWnd = 0;
  s.windows.Remove(h);
}

void DestroyPhase2(HWND h) {
  Wnd* w = W(h);
  if (!w)
    return;
  // A copy is needed because FreeWindow erases each child from this very list.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) {
    Wnd* cw = W(c);
    if (!cw)
      continue;
    if (!cw->dying) {  // made during the parent's WM_DESTROY
      cw->dying = true;
      RunDestroyHooks(c);
      if (W(c))
        DestroyPhase1(c);
    }
    DestroyPhase2(c);
  }
  // Children are already freed when their parent gets WM_NCDESTROY, so this is the last message of
  // a window and it comes from the bottom of the tree upward.
  LocalSend(h, WM_NCDESTROY, 0, 0);
  FreeWindow(h);
}

// Replaces default markers with real numbers. A default x decides y as well, and a default cx
// decides cy, so a y or cy given beside a default is overwritten.
void DefaultPlacement(DWORD style, bool child, int& x, int& y, int& cx, int& cy) {
  auto isDefault = [](int v) { return v == CW_USEDEFAULT || v == -32768; };
  Raster& r = display::ScreenRaster();
  bool overlapped = !child && !(style & WS_POPUP);
  if (isDefault(x)) {
    if (overlapped) {
      // Each overlapped window is placed 24 pixels further right and down than the last, and after
      // ten the row starts over: counter 0 gives 0, 9 gives 216, 10 gives 0 again.
      int n = U().cascade++ % 10;
      x = y = 24 * n;
    } else {
      x = y = 0;
    }
  }
  if (isDefault(cx)) {
    if (overlapped) {
      // Three quarters of the screen: on an 800 by 600 screen the window becomes 600 by 450.
      // Popups and children get size 0 instead and must state their own.
      cx = r.width * 3 / 4;
      cy = r.height * 3 / 4;
    } else {
      cx = cy = 0;
    }
  }
}

int SizeKind(const Wnd* w) {
  if (w->style & WS_MINIMIZE)
    return SIZEICONIC;
  if (w->style & WS_MAXIMIZE)
    return SIZEFULLSCREEN;
  return SIZENORMAL;
}

// Fills in the values a window gets if its WM_GETMINMAXINFO handler changes nothing. A top-level
// window is measured against the screen, a child against its parent's client area.
void FillMinMax(const Wnd* w, MINMAXINFO& mm) {
  int frameX = GetSystemMetrics(SM_CXFRAME), frameY = GetSystemMetrics(SM_CYFRAME);
  int sw, sh;
  if (IsTopLevel(w)) {
    Raster& r = display::ScreenRaster();
    sw = r.width;
    sh = r.height;
  } else {
    Wnd* p = W(w->parent);
    sw = p ? Width(p->client) : 0;
    sh = p ? Height(p->client) : 0;
  }
  if (!(w->style & WS_THICKFRAME)) {
    frameX = (w->style & (WS_BORDER | WS_DLGFRAME)) ? GetSystemMetrics(SM_CXBORDER) : 0;
    frameY = (w->style & (WS_BORDER | WS_DLGFRAME)) ? GetSystemMetrics(SM_CYBORDER) : 0;
  }
  mm.ptReserved = POINT{0, 0};
  // A maximized window is larger than its space by one frame on each side and starts that far
  // outside, so the frame falls off the edges. With a width of 640 and a frame of 4 the width is
  // 648 and x is -4.
  mm.ptMaxSize = POINT{static_cast<int16_t>(sw + 2 * frameX), static_cast<int16_t>(sh + 2 * frameY)};
  mm.ptMaxPosition = POINT{static_cast<int16_t>(-frameX), static_cast<int16_t>(-frameY)};
  mm.ptMinTrackSize =
      POINT{static_cast<int16_t>(GetSystemMetrics(SM_CXMINTRACK)), static_cast<int16_t>(GetSystemMetrics(SM_CYMINTRACK))};
  mm.ptMaxTrackSize = mm.ptMaxSize;
}

}  // namespace

// ---- Geometry helpers --------------------------------------------------------

bool IsTopLevel(const Wnd* w) { return w && w->parent == U().desktop && w->hwnd != U().desktop; }

// Each client box is kept relative to the parent's client area, so the offsets are added up to the
// desktop, which is the zero point. A child with client.l 20 in a frame with client.l 14 starts at
// screen x 34.
int ClientOriginX(const Wnd* w) {
  if (!w || w->hwnd == U().desktop)
    return 0;
  return ClientOriginX(W(w->parent)) + w->client.l;
}
int ClientOriginY(const Wnd* w) {
  if (!w || w->hwnd == U().desktop)
    return 0;
  return ClientOriginY(W(w->parent)) + w->client.t;
}

namespace {
// A box kept in the parent's client coordinates, moved to screen coordinates.
Box ToScreen(const Wnd* w, const Box& b) {
  // The desktop has no parent to take an offset from; its box is already in screen coordinates.
  if (w->hwnd == U().desktop)
    return b;
  Wnd* p = W(w->parent);
  int ox = ClientOriginX(p), oy = ClientOriginY(p);
  return Box{b.l + ox, b.t + oy, b.r + ox, b.b + oy};
}
}  // namespace

Box WindowBox(const Wnd* w) { return w ? ToScreen(w, w->rect) : Box{}; }

Box ClientBox(const Wnd* w) { return w ? ToScreen(w, w->client) : Box{}; }

// A window is on the screen only if it and every ancestor have WS_VISIBLE. The loop must reach the
// desktop to succeed; a chain that breaks off before it counts as hidden.
bool ReallyVisible(const Wnd* w) {
  for (; w; w = W(w->parent)) {
    if (w->hwnd == U().desktop)
      return true;
    if (!(w->style & WS_VISIBLE))
      return false;
  }
  return false;
}

// A top-level window answers itself. The desktop is not top-level and yields 0, as does an unknown
// handle.
HWND TopLevelOf(HWND h) {
  Wnd* w = W(h);
  while (w && !IsTopLevel(w))
    w = W(w->parent);
  return w ? w->hwnd : 0;
}

// Returns a copy, so callers can run handlers that create, destroy or reorder windows while they
// loop. In exchange each handle must be checked with W before use.
std::vector<HWND> TopLevelsInZOrder() {
  Wnd* d = W(U().desktop);
  return d ? d->children : std::vector<HWND>{};
}

// Popups owned by h rise with it, because PlaceInZ restores the owner order: with P owned by O,
// [A, P, O] first becomes [O, A, P] and then [P, O, A].
void RaiseTopLevel(HWND h) {
  Wnd* w = W(h);
  if (w && IsTopLevel(w))
    PlaceInZ(w, HWND_TOP);
}

// Sends the present title, visibility and enabled state to the shared list of top-level windows.
// The entry does not follow the window by itself, so code that changes one of these has to call
// this afterwards.
void RegistryUpdate(const Wnd* w) {
  if (!IsTopLevel(w))
    return;
  ipc::TopLevel t;
  t.hwnd = w->hwnd;
  t.className = w->cls ? w->cls->name : "";
  t.title = w->text;
  t.visible = (w->style & WS_VISIBLE) != 0;
  t.enabled = !(w->style & WS_DISABLED);
  ipc::UpdateTopLevel(t);
}

namespace {
bool OwnsLocal(HWND h) { return W(h) != nullptr; }
LRESULT SendLocal(HWND h, UINT m, WPARAM w, LPARAM l) { return LocalSend(h, m, w, l); }
bool PostLocal(HWND h, UINT m, WPARAM w, LPARAM l) { return LocalPost(h, m, w, l); }
COLORREF SysColorForGdi(int i) { return GetSysColor(i); }

// What another program may ask of one of this program's windows.
LRESULT WindowOpLocal(HWND h, uint32_t op, WPARAM wp, std::string* bytes) {
  switch (op) {
    case ipc::wire::kOpShow:
      return ShowWindow(h, static_cast<int>(wp));
    case ipc::wire::kOpToTop:
      return BringWindowToTop(h);
    case ipc::wire::kOpIsIconic:
      return IsIconic(h);
    case ipc::wire::kOpIsVisible:
      return IsWindowVisible(h);
    case ipc::wire::kOpClassName: {
      // The buffer bounds what is passed on: a class name longer than 255 characters is cut, and
      // the count returned matches the bytes handed over.
      char name[256];
      int n = GetClassName(h, name, sizeof name);
      if (bytes)
        bytes->assign(name, static_cast<size_t>(std::max(n, 0)));
      return n;
    }
    case ipc::wire::kOpClipRender:
      return clip::RenderForOtherProgram(static_cast<uint64_t>(wp), bytes) ? 1 : 0;
    default:
      return 0;
  }
}

// The same operation on another program's window; 0 when it is none.
LRESULT OtherWindowOp(HWND h, uint32_t op, WPARAM wp = 0) {
  LRESULT r = 0;
  return ipc::RouteWindowOp(h, op, wp, &r) ? r : 0;
}
}  // namespace

void EnsureStarted() {
  UserState& s = U();
  if (s.desktop && W(s.desktop))
    return;
  // The screen is chosen before the first window: the desktop window's size
  // is the screen's, and without a display the program ends here.
  display::CurrentBackend();
  ipc::LocalDelivery d;
  d.owns = OwnsLocal;
  d.send = SendLocal;
  d.post = PostLocal;
  d.topLevelsInZOrder = TopLevelsInZOrder;
  d.op = WindowOpLocal;
  ipc::SetLocalDelivery(d);
  gdi::RegisterSysColors(SysColorForGdi);

  // The desktop's class is not put into the class list, so FindClass does not find it and no
  // second window of that class can be created by name.
  auto cls = std::make_shared<WndClass>();
  cls->name = "Desktop";
  cls->atom = s.nextAtom++;
  cls->proc = DesktopProc;
  cls->system = true;
  auto w = std::make_unique<Wnd>();
  Raster& r = display::ScreenRaster();
  w->cls = cls;
  w->proc = DesktopProc;
  w->style = WS_VISIBLE | WS_CLIPCHILDREN;
  w->rect = w->client = Box{0, 0, r.width, r.height};
  w->created = true;
  // The table takes over the pointer, and the handle is known only after Add. The raw pointer is
  // kept so the window can then be told its own handle.
  Wnd* raw = w.get();
  s.desktop = s.windows.Add(HandleKind::Window, std::move(w));
  raw->hwnd = s.desktop;
  // This comes after s.desktop is set: a RegisterClass call made from here runs EnsureStarted
  // again, which must then see the desktop and return at once.
  controls::RegisterSystemClasses();
}

}  // namespace plat::user

using namespace plat;
using namespace plat::user;

// ---- Classes ------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* wc) {
  EnsureStarted();
  UserState& s = U();
  // Refuses a missing procedure, a name that is empty or only a number, and extra byte counts
  // outside 0 to 4096. 0 is the failure answer, as no class gets atom 0 here at startup.
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) ||
      !*wc->lpszClassName || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > 4096 ||
      wc->cbWndExtra > 4096)
    return 0;
  for (auto& c : s.classes) {
    if (!SameName(c->name, wc->lpszClassName))
      continue;
    // Two private classes may share a name if their instances differ. As soon as either one is
    // global or a system class the name must be unique, since such a class is found from every
    // instance.
    bool global = (wc->style & CS_GLOBALCLASS) || (c->style & CS_GLOBALCLASS) || c->system;
    if (global || c->instance == wc->hInstance)
      return 0;  // already registered
  }
  auto c = std::make_shared<WndClass>();
  c->name = wc->lpszClassName;
  c->atom = s.nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  if (wc->lpszMenuName) {
    // The menu is kept either as a number or as text, and readers test menuId first, so only one
    // of the two fields is filled.
    if (IS_INTRESOURCE(wc->lpszMenuName))
      c->menuId = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(wc->lpszMenuName));
    else
      c->menuName = wc->lpszMenuName;
  }
  // One cell for every 4 bytes, rounded up: 6 extra bytes give (6 + 3) / 4 = 2 cells, so the word
  // at offset 4 still has a cell.
  c->extra.resize(static_cast<size_t>((c->clsExtra + 3) / 4));
  s.classes.push_back(c);
  return c->atom;
}

BOOL UnregisterClass(LPCSTR name, HINSTANCE instance) {
  UserState& s = U();
  auto c = FindClass(name, instance);
  // System classes stay, and so does a class that still has windows.
  if (!c || c->system || c->windows > 0)
    return FALSE;
  s.classes.erase(std::remove(s.classes.begin(), s.classes.end(), c), s.classes.end());
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR name, WNDCLASS* out) {
  auto c = FindClass(name, instance);
  if (!c || !out)
    return FALSE;
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->clsExtra;
  out->cbWndExtra = c->wndExtra;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  // The menu and class names point into the class record instead of being copied, so the caller
  // may use them only while the class exists.
  out->lpszMenuName = c->menuId ? MAKEINTRESOURCE(static_cast<WORD>(c->menuId))
                                : (c->menuName.empty() ? nullptr : c->menuName.c_str());
  out->lpszClassName = c->name.c_str();
  return TRUE;
}

// Returns the number of characters without the closing zero. A long name is cut to fit: "Button"
// with size 5 gives "Butt" and 4.
int GetClassName(HWND h, LPSTR buffer, int size) {
  Wnd* w = W(h);
  if (!buffer || size <= 0)
    return 0;
  if (!w) {
    // The handle may belong to another program, which is then asked for the name. The same cutting
    // rule applies to its answer.
    std::string name;
    LRESULT r = 0;
    if (!ipc::RouteWindowOp(h, ipc::wire::kOpClassName, 0, &r, &name) || r <= 0)
      return 0;
    int n = std::min<int>(static_cast<int>(name.size()), size - 1);
    std::memcpy(buffer, name.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
  }
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), size - 1);
  std::memcpy(buffer, w->cls->name.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

WORD GetClassWord(HWND h, int off) {
  Wnd* w = W(h);
  if (!w)
    return 0;
  WndClass& c = *w->cls;
  // The named offsets are negative, so they cannot collide with the extra bytes, which count from
  // 0. Anything not named here is treated as an extra-byte offset and checked there.
  switch (off) {
    case GCW_HBRBACKGROUND: return c.background;
    case GCW_HCURSOR: return c.cursor;
    case GCW_HICON: return c.icon;
    case GCW_HMODULE: return c.instance;
    case GCW_CBWNDEXTRA: return static_cast<WORD>(c.wndExtra);
    case GCW_CBCLSEXTRA: return static_cast<WORD>(c.clsExtra);
    case GCW_STYLE: return static_cast<WORD>(c.style);
    default: return GetWordCell(c.extra, c.clsExtra, off, "GetClassWord");
  }
}

WORD SetClassWord(HWND h, int off, WORD v) {
  Wnd* w = W(h);
  if (!w)
    return 0;
  // All windows of a class share this record, so a new cursor, icon or brush counts for those that
  // exist already as well as for later ones.
  WndClass& c = *w->cls;
  WORD old;
  switch (off) {
    case GCW_HBRBACKGROUND: old = c.background; c.background = v; return old;
    case GCW_HCURSOR: old = c.cursor; c.cursor = v; return old;
    case GCW_HICON: old = c.icon; c.icon = v; return old;
    case GCW_STYLE: old = static_cast<WORD>(c.style); c.style = v; return old;
    // The two sizes cannot change because the cells were allocated from them: a larger number
    // would let offsets run past the end of the vector.
    case GCW_HMODULE: case GCW_CBWNDEXTRA: case GCW_CBCLSEXTRA:
      ContractNote("SetClassWord: read-only class value " + std::to_string(off));
      return 0;
    default: return SetWordCell(c.extra, c.clsExtra, off, v, "SetClassWord");
  }
}

LONG_PTR GetClassLong(HWND h, int off) {
  Wnd* w = W(h);
  if (!w)
    return 0;
  WndClass& c = *w->cls;
  if (off == GCL_WNDPROC)
    return reinterpret_cast<LONG_PTR>(c.proc);
  // Gives the menu number, or else the address of the name held in the class record, which is
  // valid only as long as the class is. 0 means the class has no menu.
  if (off == GCL_MENUNAME)
    return c.menuId ? c.menuId : (c.menuName.empty() ? 0 : reinterpret_cast<LONG_PTR>(c.menuName.c_str()));
  return GetLongCell(c.extra, c.clsExtra, off, "GetClassLong");
}

LONG_PTR SetClassLong(HWND h, int off, LONG_PTR v) {
  Wnd* w = W(h);
  if (!w)
    return 0;
  WndClass& c = *w->cls;
  // CreateWindowEx copies the procedure into each window, so a new one reaches only windows
  // created later. A null value changes nothing, and the present procedure is still returned.
  if (off == GCL_WNDPROC) {
    LONG_PTR old = reinterpret_cast<LONG_PTR>(c.proc);
    if (v)
      c.proc = reinterpret_cast<WNDPROC>(v);
    return old;
  }
  if (off == GCL_MENUNAME) {
    ContractNote("SetClassLong: the class menu name is not changed");
    return 0;
  }
  return SetLongCell(c.extra, c.clsExtra, off, v, "SetClassLong");
}

// ---- Creation and destruction ---------------------------------------------------

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  EnsureStarted();
  UserState& s = U();
  // The order from here on is fixed: enter the lists, WM_GETMINMAXINFO, WM_NCCREATE,
  // WM_NCCALCSIZE, WM_CREATE, parent notice, show. A handler may destroy the window at any of
  // these steps, so each is followed by a new lookup, and 0 is returned when the window is gone.
  auto cls = FindClass(className, instance);
  if (!cls)
    return 0;
  bool child = (style & WS_CHILD) != 0;
  HWND owner = 0;
  HWND realParent = s.desktop;
  if (child) {
    Wnd* p = W(parent);
    if (!p)
      return 0;
    realParent = parent;
  } else if (parent) {
    if (!W(parent))
      return 0;
    // The owner is raised to a top-level window: if a button's handle is passed as parent, the
    // frame around the button becomes the owner.
    owner = TopLevelOf(parent);
  }
  // The show and size-state bits are held back, so the window is hidden and normal while its
  // creation messages run. ShowWindow applies them at the end, with the messages that belong to
  // such a change.
  DWORD wantShow = style & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  style &= ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  if (!child && !(style & WS_POPUP))
    style |= WS_CAPTION | WS_CLIPSIBLINGS;  // overlapped windows always have a caption
  DefaultPlacement(style, child, x, y, width, height);

  auto wp = std::make_unique<Wnd>();
  Wnd* w = wp.get();
  w->cls = cls;
  w->proc = cls->proc;
  w->style = style;
  w->exStyle = exStyle;
  w->parent = realParent;
  w->owner = owner;
  w->instance = instance;
  // The menu argument has two meanings: for a child it is the control id, for other windows the
  // menu handle.
  if (child)
    w->id = static_cast<WORD>(menu);
  else
    w->menu = menu;
  w->extra.resize(static_cast<size_t>((cls->wndExtra + 3) / 4));
  HWND h = s.windows.Add(HandleKind::Window, std::move(wp));
  if (!h)
    return 0;
  w->hwnd = h;
  ipc::WindowBorn(h);
  ++cls->windows;
  // A new child goes to the bottom of its siblings, so the child order is the creation
  // order (dialog tab order relies on it); a new top-level window goes on top.
  auto& siblings = W(realParent)->children;
  if (child)
    siblings.push_back(h);
  else
    siblings.insert(siblings.begin(), h);
  // The entry starts with just the handle and class name. RegistryUpdate adds the title and state
  // once WM_CREATE has succeeded.
  if (!child) {
    ipc::TopLevel t;
    t.hwnd = h;
    t.className = cls->name;
    ipc::RegisterTopLevel(t);
    FixOwnerOrder();
  }

  MINMAXINFO mm;
  FillMinMax(w, mm);
  LocalSend(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  if (!(w = W(h)))
    return 0;
  if (!child && (style & WS_THICKFRAME)) {
    // std::clamp is undefined when the upper bound is below the lower one, and the handler is free
    // to set them so. With a minimum of 100 and a maximum of 80 the upper bound is lifted to 100.
    width = std::clamp<int>(width, mm.ptMinTrackSize.x, std::max<int>(mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x));
    height = std::clamp<int>(height, mm.ptMinTrackSize.y, std::max<int>(mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y));
  }
  w->rect = Box{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  // Until WM_NCCALCSIZE has run, the client area is taken to be the whole window, so handlers
  // called before that see a usable box.
  w->client = w->rect;
  if (cls->style & CS_OWNDC)
    w->ownDC = gdi::CreateScreenDC(POINT{0, 0}, {});

  CREATESTRUCT cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = static_cast<int16_t>(x);
  cs.y = static_cast<int16_t>(y);
  cs.cx = static_cast<int16_t>(width);
  cs.cy = static_cast<int16_t>(height);
  // The program sees the style it asked for, including the bits held back above, although w->style
  // does not have them yet.
  cs.style = static_cast<LONG>(style | wantShow);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  if (!LocalSend(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (W(h)) {
      // A refusal at WM_NCCREATE ends with WM_NCDESTROY alone, because the window never got
      // WM_CREATE and so gets no WM_DESTROY. The mark stops a DestroyWindow call from that
      // handler.
      W(h)->dying = true;
      LocalSend(h, WM_NCDESTROY, 0, 0);
      FreeWindow(h);
    }
    return 0;
  }
  if (!(w = W(h)))
    return 0;
  RECT r = ToRect(w->rect);
  LocalSend(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  if (!(w = W(h)))
    return 0;
  w->client = ToBox(r);
  w->created = true;
  // By now the window counts as created, so a -1 goes through the full DestroyWindow path, with
  // WM_DESTROY and the release of its children.
  if (LocalSend(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return 0;
  }
  if (!(w = W(h)))
    return 0;
  RegistryUpdate(w);
  if (child)
    SendParentNotify(w, WM_CREATE);
  if (!(w = W(h)))
    return 0;
  if (wantShow & WS_VISIBLE) {
    // Maximized wins if both state bits were given. A child is shown without activation, since
    // only top-level windows are activated.
    int cmd = (wantShow & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
              : (wantShow & WS_MINIMIZE) ? SW_SHOWMINIMIZED
              : child                    ? SW_SHOWNA
                                         : SW_SHOW;
    ShowWindow(h, cmd);
  } else if (wantShow & (WS_MINIMIZE | WS_MAXIMIZE)) {
    // Shown later in that state.
    w->style |= wantShow & (WS_MINIMIZE | WS_MAXIMIZE);
    // Keeps the normal place, so that the window has somewhere to return to.
    w->restore = w->rect;
  }
  return W(h) ? h : 0;
}

BOOL DestroyWindow(HWND h) {
  UserState& s = U();
  Wnd* w = W(h);
  if (!w || h == s.desktop || w->dying)
    return FALSE;
  // The mark makes nested calls for the same handle return FALSE. After each step that runs
  // program code the handle is looked up again; if it is gone, the job is done and the answer is
  // TRUE.
  w->dying = true;
  RunDestroyHooks(h);
  if (!(w = W(h)))
    return TRUE;
  // Owned windows first.
  std::vector<HWND> owned;
  // The popups are collected first and destroyed afterwards. Each call also destroys the popups
  // owned by that popup, so a later handle in this list may already be gone, which DestroyWindow
  // answers with FALSE.
  for (HWND t : TopLevelsInZOrder())
    if (Wnd* tw = W(t); tw && tw->owner == h)
      owned.push_back(t);
  for (HWND o : owned)
    DestroyWindow(o);
  if (!(w = W(h)))
    return TRUE;
  HWND owner = w->owner;
  bool top = IsTopLevel(w);
  if (!top)
    SendParentNotify(w, WM_DESTROY);
  if (!(w = W(h)))
    return TRUE;
  if (w->style & WS_VISIBLE) {
    bool wasVisible = ReallyVisible(w);
    Box old = WindowBox(w);
    w->style &= ~WS_VISIBLE;
    // If the picture saved under the window can be put back, the windows below need not paint
    // again. Otherwise the uncovered area is exposed.
    bool restored = IsTopLevel(w) && (w->cls->style & CS_SAVEBITS) && RestoreBitsUnder(w);
    if (wasVisible && !restored)
      ExposeScreen(Area{old}, h);
    RegistryUpdate(w);
  }
  if (s.capture && InSubtree(h, s.capture))
    s.capture = 0;
  if (s.focus && InSubtree(h, s.focus)) {
    HWND f = s.focus;
    // Cleared before the message goes out, so that a focus set by the handler is not wiped out
    // afterwards.
    s.focus = 0;
    LocalSend(f, WM_KILLFOCUS, 0, 0);
  }
  bool wasActive = s.active && InSubtree(h, s.active);
  if (wasActive) {
    HWND a = s.active;
    s.active = 0;
    LocalSend(a, WM_NCACTIVATE, FALSE, 0);
    LocalSend(a, WM_ACTIVATE, WA_INACTIVE, 0);
    // The last window of the program going: the program is told while the window still exists.
    if (top && W(h) && !NextToActivate(owner))
      SyncAppActivation();
  }
  // Two passes over the tree: the first sends WM_DESTROY from the top down while all windows still
  // exist, so a parent can still read its controls. The second sends WM_NCDESTROY and frees from
  // the bottom up.
  DestroyPhase1(h);
  DestroyPhase2(h);
  RefreshOwnDCs();
  // Another window is chosen only if no handler has activated one in the meantime. The owner, if
  // there is one, is suggested first.
  if (wasActive && top && !s.active)
    ActivateNext(owner ? owner : 0);
  return TRUE;
}

BOOL IsWindow(HWND h) { return W(h) != nullptr || ipc::RouteIsOtherWindow(h); }

BOOL IsWindowVisible(HWND h) {
  Wnd* w = W(h);
  if (!w)
    return OtherWindowOp(h, ipc::wire::kOpIsVisible) ? TRUE : FALSE;
  return ReallyVisible(w);
}

BOOL IsWindowEnabled(HWND h) {
  Wnd* w = W(h);
  return w && !(w->style & WS_DISABLED);
}

BOOL EnableWindow(HWND h, BOOL enable) {
  UserState& s = U();
  Wnd* w = W(h);
  if (!w)
    return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  // Both sides are 0 or 1, so they are equal when nothing changes: enabling an enabled window
  // compares 0 with 0. No message is sent then. The result tells whether the window was disabled
  // before the call.
  if (wasDisabled == !enable)
    return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    // A disabled window cannot keep the keyboard or the mouse, nor can its children. The focus is
    // dropped, not passed to another window.
    if (s.focus && InSubtree(h, s.focus)) {
      HWND f = s.focus;
      s.focus = 0;
      LocalSend(f, WM_KILLFOCUS, 0, 0);
    }
    if (s.capture && InSubtree(h, s.capture))
      s.capture = 0;
  }
  if ((w = W(h)))
    RegistryUpdate(w);
  LocalSend(h, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsIconic(HWND h) {
  Wnd* w = W(h);
  if (!w)
    return OtherWindowOp(h, ipc::wire::kOpIsIconic) ? TRUE : FALSE;
  return (w->style & WS_MINIMIZE) != 0;
}

BOOL IsZoomed(HWND h) {
  Wnd* w = W(h);
  return w && (w->style & WS_MAXIMIZE);
}

HWND GetDesktopWindow() {
  EnsureStarted();
  return U().desktop;
}

// ---- Window words ------------------------------------------------------------------

WORD GetWindowWord(HWND h, int off) {
  Wnd* w = W(h);
  if (!w)
    return 0;
  switch (off) {
    case GWW_HINSTANCE: return w->instance;
    // For a top-level window the tree parent is the desktop, but callers are given the owner, or 0
    // when there is none. GetParent follows the same rule.
    case GWW_HWNDPARENT: return IsTopLevel(w) ? w->owner : w->parent;
    case GWW_ID: return w->id;
    default: return GetWordCell(w->extra, w->cls->wndExtra, off, "GetWindowWord");
  }
}

WORD SetWindowWord(HWND h, int off, WORD v) {
  Wnd* w = W(h);
  if (!w)
    return 0;
  WORD old;
  switch (off) {
    case GWW_HINSTANCE: old = w->instance; w->instance = v; return old;
    case GWW_ID: old = w->id; w->id = v; return old;
    case GWW_HWNDPARENT:
      // Only top-level windows have an owner. A new one must be a window of this program and
      // neither h nor a descendant of it, which would make h its own owner. 0 is accepted and
      // removes the owner.
      if (!IsTopLevel(w) || (v && (!W(v) || InSubtree(h, v)))) {
        ContractNote("SetWindowWord(GWW_HWNDPARENT): not a valid owner");
        return 0;
      }
      old = w->owner;
      w->owner = v ? TopLevelOf(v) : 0;
      // The new owner may lie above this window in the order, so the stacking has to be put right
      // at once.
      FixOwnerOrder();
      return old;
    default: return SetWordCell(w->extra, w->cls->wndExtra, off, v, "SetWindowWord");
  }
}

LONG_PTR GetWindowLong(HWND h, int off) {
  Wnd* w = W(h);
  if (!w)
    return 0;
  switch (off) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    default: return GetLongCell(w->extra, w->cls->wndExtra, off, "GetWindowLong");
  }
}

LONG_PTR SetWindowLong(HWND h, int off, LONG_PTR v) {
  Wnd* w = W(h);
  if (!w)
    return 0;
  LONG_PTR old;
  switch (off) {
    case GWL_WNDPROC:
      // Replaces the procedure of this one window; others of its class keep theirs. The old value
      // is what the new procedure hands to CallWindowProc to pass messages on.
      old = reinterpret_cast<LONG_PTR>(w->proc);
      if (!v) {
        ContractNote("SetWindowLong(GWL_WNDPROC): null procedure refused");
        return 0;
      }
      w->proc = reinterpret_cast<WNDPROC>(v);
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      // Stores the bits without painting, sending messages or recalculating the client area. A
      // caller that changes the frame this way needs SetWindowPos with SWP_FRAMECHANGED for it to
      // take effect.
      w->style = static_cast<DWORD>(v);
      RegistryUpdate(w);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->exStyle);
      w->exStyle = static_cast<DWORD>(v);
      return old;
    default: return SetLongCell(w->extra, w->cls->wndExtra, off, v, "SetWindowLong");
  }
}

int GetDlgCtrlID(HWND h) {
  Wnd* w = W(h);
  // A top-level window has no control id, because its menu argument was stored as a menu handle at
  // creation.
  return w && !IsTopLevel(w) ? w->id : 0;
}

LRESULT CallWindowProc(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (!proc || !W(h))
    return 0;
  return proc(h, msg, wp, lp);
}

// ---- Relations ---------------------------------------------------------------------

HWND GetParent(HWND h) {
  Wnd* w = W(h);
  if (!w || h == U().desktop)
    return 0;
  return IsTopLevel(w) ? w->owner : w->parent;
}

HWND SetParent(HWND child, HWND newParent) {
  UserState& s = U();
  Wnd* w = W(child);
  if (!w || child == s.desktop)
    return 0;
  if (!newParent)
    newParent = s.desktop;
  Wnd* np = W(newParent);
  // Moving a window under itself or one of its descendants would make the parent chain a circle,
  // and every walk up to the desktop would then run forever.
  if (!np || InSubtree(child, newParent))
    return 0;
  HWND old = w->parent;
  if (old == newParent)
    return old;
  // Visibility and screen place depend on the parent chain, so both are recorded before the chain
  // changes.
  bool vis = ReallyVisible(w);
  Box before = WindowBox(w);
  if (Wnd* op = W(old)) {
    auto& z = op->children;
    z.erase(std::remove(z.begin(), z.end(), child), z.end());
  }
  if (old == s.desktop)
    ipc::UnregisterTopLevel(child);
  w->parent = newParent;
  // The window becomes the topmost child of its new parent. Its box is left as it is, and boxes
  // are relative to the parent, so a window at 10, 10 in the old parent appears at 10, 10 in the
  // new one.
  np->children.insert(np->children.begin(), child);
  if (newParent == s.desktop) {
    ipc::TopLevel t;
    t.hwnd = child;
    t.className = w->cls->name;
    ipc::RegisterTopLevel(t);
    RegistryUpdate(w);
  }
  if (vis)
    ExposeScreen(Area{before}, child);
  if (ReallyVisible(w)) {
    w->ncPaint = true;
    InvalidateRect(child, nullptr, TRUE);
  }
  RefreshOwnDCs();
  return old;
}

BOOL IsChild(HWND parent, HWND h) {
  Wnd* w = W(h);
  if (!w || !W(parent))
    return FALSE;
  // Climbs from h and stops at its top-level window, so an owned popup is not a child of its owner
  // and a top-level window is not a child of the desktop. A window is not its own child either.
  while (w && !IsTopLevel(w) && w->hwnd != U().desktop) {
    if (w->parent == parent)
      return TRUE;
    w = W(w->parent);
  }
  return FALSE;
}

HWND GetWindow(HWND h, UINT cmd) {
  Wnd* w = W(h);
  if (!w)
    return 0;
  // Children and owner are answered before the sibling list is looked up, so GW_CHILD also works
  // for the desktop, which has no siblings. The front of a list is the topmost window.
  if (cmd == GW_CHILD)
    return w->children.empty() ? 0 : w->children.front();
  if (cmd == GW_OWNER)
    return w->owner;
  Wnd* p = W(w->parent);
  if (!p || h == U().desktop)
    return 0;
  const auto& z = p->children;
  auto it = std::find(z.begin(), z.end(), h);
  if (it == z.end())
    return 0;
  switch (cmd) {
    case GW_HWNDFIRST: return z.front();
    case GW_HWNDLAST: return z.back();
    case GW_HWNDNEXT: return it + 1 == z.end() ? 0 : *(it + 1);
    case GW_HWNDPREV: return it == z.begin() ? 0 : *(it - 1);
    default: return 0;
  }
}

HWND GetTopWindow(HWND h) { return GetWindow(h ? h : GetDesktopWindow(), GW_CHILD); }

HWND GetNextWindow(HWND h, UINT cmd) {
  if (cmd != GW_HWNDNEXT && cmd != GW_HWNDPREV)
    return 0;
  return GetWindow(h, cmd);
}

HWND GetLastActivePopup(HWND owner) {
  Wnd* w = W(owner);
  if (!w)
    return 0;
  Wnd* p = W(w->lastActivePopup);
  // The remembered popup may since have been destroyed, hidden, disabled or given another owner.
  // If any check fails, the owner itself is the answer.
  if (p && p->owner == owner && (p->style & WS_VISIBLE) && !(p->style & WS_DISABLED))
    return p->hwnd;
  return owner;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp) {
  if (!proc)
    return FALSE;
  // Runs over a copy: windows destroyed by the callback are skipped and new ones are not visited.
  // FALSE also tells that the callback stopped the walk.
  for (HWND h : TopLevelsInZOrder())
    if (W(h) && !proc(h, lp))
      return FALSE;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp) {
  if (!proc || !W(parent))
    return FALSE;
  std::vector<HWND> all;
  // The whole subtree is listed before the first callback, so changes the callback makes to the
  // tree cannot upset the walk.
  Collect(parent, all);
  for (HWND h : all)
    if (W(h) && !proc(h, lp))
      return FALSE;
  return TRUE;
}

HWND FindWindow(LPCSTR className, LPCSTR windowName) {
  EnsureStarted();
  std::string name;
  // The search takes names, while atoms are numbers from this program's own counter, so an atom is
  // first turned into its class name. The string lives at function level because className points
  // into it until the search is done.
  if (className && IS_INTRESOURCE(className)) {
    ATOM a = static_cast<ATOM>(reinterpret_cast<uintptr_t>(className));
    for (auto& c : U().classes)
      if (c->atom == a)
        name = c->name;
    if (name.empty())
      return 0;
    className = name.c_str();
  }
  return ipc::RouteFind(className, windowName);
}

BOOL BringWindowToTop(HWND h) {
  Wnd* w = W(h);
  if (!w)
    return OtherWindowOp(h, ipc::wire::kOpToTop) ? TRUE : FALSE;
  if (h == U().desktop)
    return FALSE;
  if (IsTopLevel(w)) {
    RaiseTopLevel(h);
    // A hidden or disabled window is raised in the order but not activated.
    if (ReallyVisible(w) && !(w->style & WS_DISABLED))
      Activate(h, WA_ACTIVE);
  } else {
    PlaceInZ(w, HWND_TOP);
  }
  // Activation runs handlers, so the window is looked up again. It may have been covered before,
  // so frame and client area are both painted again.
  if ((w = W(h)) && ReallyVisible(w)) {
    w->ncPaint = true;
    InvalidateArea(w, Area{Box{0, 0, Width(w->client), Height(w->client)}}, true, true, true);
  }
  RefreshOwnDCs();
  return TRUE;
}

// ---- Position, size and show state -----------------------------------------------------

namespace {

// Moves, sizes, reorders, shows or hides; the common road of SetWindowPos, MoveWindow,
// ShowWindow and the min/max changes. Returns false for a bad handle.
bool Reposition(HWND h, HWND after, Box nr, UINT flags) {
  UserState& s = U();
  Wnd* w = W(h);
  if (!w || h == s.desktop)
    return false;
  // The old place and visibility are recorded first; what to expose, repaint and report is decided
  // by comparing them with the new state. Messages follow once geometry, order and visible state
  // are settled, and activation comes last.
  bool wasVisible = ReallyVisible(w);
  Box oldScreen = WindowBox(w);
  Box oldRect = w->rect, oldClient = w->client;
  if (flags & SWP_NOMOVE) {
    // Keeps the old corner with the new size, and the next step does the reverse. With both flags
    // an empty box turns into the old one: for a window at 10, 20 of 100 by 50 it ends as 10, 20,
    // 110, 70.
    nr = Box{oldRect.l, oldRect.t, oldRect.l + Width(nr), oldRect.t + Height(nr)};
  }
  if (flags & SWP_NOSIZE)
    nr = Box{nr.l, nr.t, nr.l + Width(oldRect), nr.t + Height(oldRect)};
  // A negative width or height becomes 0, so later code can rely on right not being less than
  // left.
  if (nr.r < nr.l)
    nr.r = nr.l;
  if (nr.b < nr.t)
    nr.b = nr.t;
  bool moved = nr.l != oldRect.l || nr.t != oldRect.t;
  bool sized = Width(nr) != Width(oldRect) || Height(nr) != Height(oldRect);
  w->rect = nr;
  if (moved || sized || (flags & SWP_FRAMECHANGED)) {
    if (w->style & WS_MINIMIZE) {
      // An icon has no frame to subtract, so its client area is the whole box and the program is
      // not asked.
      w->client = nr;
    } else {
      RECT r = ToRect(nr);
      LocalSend(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
      if (!(w = W(h)))
        return true;
      w->client = ToBox(r);
    }
  }
  bool zChanged = false;
  if (!(flags & SWP_NOZORDER)) {
    Wnd* p = W(w->parent);
    std::vector<HWND> before = p ? p->children : std::vector<HWND>{};
    PlaceInZ(w, after);
    // The lists are compared rather than the request: putting a window where it already is causes
    // no repaint, while a move made by the owner rule counts.
    zChanged = p && before != p->children;
  }
  bool shown = false, hidden = false;
  if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
    w->style |= WS_VISIBLE;
    shown = true;
  }
  if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
    w->style &= ~WS_VISIBLE;
    hidden = true;
  }
  bool nowVisible = ReallyVisible(w);
  bool saveBits = IsTopLevel(w) && (w->cls->style & CS_SAVEBITS);
  // Saved bits belong to the old place and are worthless once the window moves or changes size.
  if (saveBits && (moved || sized))
    DropSavedBits(w);
  if (saveBits && shown && nowVisible)
    SaveBitsUnder(w);  // before anything is drawn there
  bool restored = saveBits && hidden && RestoreBitsUnder(w);
  if (!(flags & SWP_NOREDRAW) || shown || hidden) {
    if (wasVisible && (moved || sized || hidden || zChanged) && !restored)
      ExposeScreen(Area{oldScreen}, nowVisible ? h : 0);
    if (nowVisible && (moved || sized || shown || zChanged || (flags & SWP_FRAMECHANGED))) {
      // A pure size change repaints everything only if the class asks for it with CS_HREDRAW or
      // CS_VREDRAW. Moving, showing, restacking and frame changes repaint it in any case.
      bool redrawAll = moved || shown || zChanged ||
                       (sized && (w->cls->style & (CS_HREDRAW | CS_VREDRAW))) || (flags & SWP_FRAMECHANGED);
      w->ncPaint = true;
      Box cb{0, 0, Width(w->client), Height(w->client)};
      if (redrawAll) {
        InvalidateArea(w, Area{cb}, true, true, true);
      } else {
        // Only what the new size uncovered, and the frame.
        Area fresh{cb};
        // If the client area grows from 100 by 80 to 120 by 80, only the strip from x 100 to 120
        // is left to paint. If it shrinks, nothing in the client area is.
        Subtract(fresh, Box{0, 0, Width(oldClient), Height(oldClient)});
        InvalidateArea(w, fresh, true, true, true);
      }
    }
  }
  RegistryUpdate(w);
  RefreshOwnDCs();
  Box nc = w->client;
  bool clientMoved = nc.l != oldClient.l || nc.t != oldClient.t;
  bool clientSized = Width(nc) != Width(oldClient) || Height(nc) != Height(oldClient);
  if (clientSized || sized) {
    // Notes that the program has been told a size or place, so the first-show messages further
    // down are not sent a second time.
    w->sizeMoveSent = true;
    LocalSend(h, WM_SIZE, static_cast<WPARAM>(SizeKind(w)), MAKELPARAM(static_cast<WORD>(Width(nc)), static_cast<WORD>(Height(nc))));
    if (!(w = W(h)))
      return true;
  }
  if (clientMoved || moved) {
    w->sizeMoveSent = true;
    LocalSend(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->client.l), static_cast<WORD>(w->client.t)));
    if (!(w = W(h)))
      return true;
  }
  // A window shown at its original size and place has had no change to report, so without this the
  // program would not learn its client size.
  if (shown && !w->sizeMoveSent) {
    // The first show gives the size and place the window was made with.
    w->sizeMoveSent = true;
    LocalSend(h, WM_SIZE, static_cast<WPARAM>(SizeKind(w)), MAKELPARAM(static_cast<WORD>(Width(nc)), static_cast<WORD>(Height(nc))));
    if ((w = W(h)))
      LocalSend(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->client.l), static_cast<WORD>(w->client.t)));
    if (!(w = W(h)))
      return true;
  }
  if (shown && IsTopLevel(w) && !(flags & SWP_NOACTIVATE) && !(w->style & WS_DISABLED))
    Activate(h, WA_ACTIVE);
  else if (!(flags & SWP_NOZORDER) && after == HWND_TOP && IsTopLevel(w) && !(flags & SWP_NOACTIVATE) && nowVisible &&
           !(w->style & WS_DISABLED))
    Activate(h, WA_ACTIVE, false);
  // A hidden window must not stay active, so another is chosen, starting from the owner.
  if (hidden && s.active == h)
    ActivateNext(w->owner);
  return true;
}

Box IconPlace(Wnd* w) {
  int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  int ph;
  if (IsTopLevel(w))
    ph = display::ScreenRaster().height;
  else
    ph = W(w->parent) ? Height(W(w->parent)->client) : 0;
  // Counts the other minimized siblings to find the next place in a row along the bottom. With
  // 32-pixel icons each slot is 72 wide, so icons start at x 8, 80 and 152.
  int slot = 0;
  if (Wnd* p = W(w->parent))
    for (HWND c : p->children)
      if (Wnd* cw = W(c); cw && cw != w && (cw->style & WS_MINIMIZE))
        ++slot;
  int x = 8 + slot * (cx + 40);
  // A frame's title wraps under its icon on the desktop: room for two lines.
  int y = ph - cy - (IsTopLevel(w) ? 40 : 24);
  return Box{x, y, x + cx, y + cy};
}

void Minimize(HWND h) {
  Wnd* w = W(h);
  if (!w || (w->style & WS_MINIMIZE))
    return;
  // A maximized window keeps the normal place stored earlier; saving its present box would make
  // the full-screen size its normal one. The flag on the next line lets SW_RESTORE take it back to
  // maximized.
  if (!(w->style & WS_MAXIMIZE))
    w->restore = w->rect;
  w->restoreMaximized = (w->style & WS_MAXIMIZE) != 0;
  w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
  Box b = IconPlace(w);
  w->client = w->rect;  // forces a size message
  // A width of -1 can match no real client area, so Reposition sees a size change even if the icon
  // happens to be as large as the window was.
  w->client.r = w->client.l - 1;
  Reposition(h, 0, b, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // The title under the icon belongs to the desktop.
  if ((w = W(h)))
    if (Box tb = DesktopIconTitle(w); !tb.Empty())
      PaintDesktop(Area{tb});
}

// The maximized place of a window, as it and its parent's size say now.
bool MaximizedBox(HWND h, Box& out) {
  Wnd* w = W(h);
  if (!w)
    return false;
  MINMAXINFO mm;
  FillMinMax(w, mm);
  // The program is asked each time instead of using a stored answer, so changed limits or a new
  // screen size take effect. False means that the handler destroyed the window.
  LocalSend(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  if (!W(h))
    return false;
  out = Box{mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxPosition.x + mm.ptMaxSize.x,
            mm.ptMaxPosition.y + mm.ptMaxSize.y};
  return true;
}

void Maximize(HWND h) {
  Wnd* w = W(h);
  if (!w || (w->style & WS_MAXIMIZE))
    return;
  // An icon keeps the place stored when it was minimized, because its present box is only the
  // icon's.
  if (!(w->style & WS_MINIMIZE))
    w->restore = w->rect;
  Box b;
  if (!MaximizedBox(h, b) || !(w = W(h)))
    return;
  w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
  Reposition(h, 0, b, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Back from an icon or from maximized. back: SW_RESTORE, which takes an icon
// back to maximized when it was maximized before it was minimized.
bool Restore(HWND h, bool back = false) {
  // True also when there was nothing to restore. False means that the program refused at
  // WM_QUERYOPEN or the window is gone, and ShowWindow then stops.
  Wnd* w = W(h);
  if (!w || !(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
    return true;
  if (w->style & WS_MINIMIZE) {
    if (!LocalSend(h, WM_QUERYOPEN, 0, 0))
      return false;
    if (!(w = W(h)))
      return false;
    if (back && w->restoreMaximized) {
      w->restoreMaximized = false;
      // The icon title's place has to be read while the window is still an icon; it is exposed
      // afterwards to clear the text from the desktop.
      Box title = DesktopIconTitle(w);
      Maximize(h);
      if (!title.Empty())
        ExposeScreen(Area{title}, h);
      return true;
    }
  }
  w->restoreMaximized = false;
  bool wasMin = (w->style & WS_MINIMIZE) != 0;
  Box title = DesktopIconTitle(w);
  w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
  if (wasMin)
    w->client = Box{w->rect.l, w->rect.t, w->rect.l - 1, w->rect.t};  // forces a size message
  Reposition(h, 0, w->restore, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  if (!title.Empty())
    ExposeScreen(Area{title}, h);
  return true;
}

// Owned popups leave the screen while their owner is minimized and come back
// when it is restored; those the program hid itself stay hidden. The popups of
// a popup follow it.
void ShowOwnedWithOwner(HWND owner, bool show) {
  for (HWND t : TopLevelsInZOrder()) {
    Wnd* tw = W(t);
    if (!tw || tw->dying || tw->owner != owner)
      continue;
    if (!show) {
      // A popup that is already hidden gets no mark, so it is not brought back later, and its own
      // popups are left alone too.
      if (!(tw->style & WS_VISIBLE))
        continue;
      // Marked before the message goes out: if the program calls ShowWindow for this popup, now or
      // while the owner is an icon, that clears the mark and the program's choice stands.
      tw->hiddenWithOwner = true;
      LocalSend(t, WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING);
      if (W(t) && (W(t)->style & WS_VISIBLE))
        Reposition(t, 0, Box{}, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      if (!tw->hiddenWithOwner)
        continue;
      tw->hiddenWithOwner = false;
      if (!(tw->style & WS_VISIBLE)) {
        LocalSend(t, WM_SHOWWINDOW, TRUE, SW_PARENTOPENING);
        if (W(t) && !(W(t)->style & WS_VISIBLE))
          Reposition(t, 0, Box{}, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
    if (W(t))
      ShowOwnedWithOwner(t, show);
  }
}

}  // namespace

namespace plat::user {

void ScreenSizeChanged() {
  UserState& s = U();
  Wnd* d = W(s.desktop);
  if (!d)
    return;  // the desktop takes the size when it is made
  Raster& r = display::ScreenRaster();
  d->rect = d->client = Box{0, 0, r.width, r.height};
  // Only maximized and minimized windows depend on the screen size and are placed anew. Normal
  // windows stay where they are, even if the screen has become smaller.
  for (HWND t : TopLevelsInZOrder()) {
    Wnd* w = W(t);
    if (!w || w->dying)
      continue;
    Box b;
    if (w->style & WS_MAXIMIZE) {
      if (!MaximizedBox(t, b))
        continue;
    } else if (w->style & WS_MINIMIZE) {
      b = IconPlace(w);
    } else {
      continue;
    }
    Reposition(t, 0, b, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The new raster starts empty: every window paints again.
  ExposeScreen(Area{Box{0, 0, r.width, r.height}});
}

}  // namespace plat::user

BOOL ShowWindow(HWND h, int cmd) {
  UserState& s = U();
  Wnd* w = W(h);
  if (!w)
    return OtherWindowOp(h, ipc::wire::kOpShow, static_cast<WPARAM>(cmd)) ? TRUE : FALSE;
  if (h == s.desktop)
    return FALSE;
  // This is the return value on nearly every path: whether the window's own visible bit was set
  // before the call, not whether the call succeeded. Hidden ancestors do not count.
  BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
  bool top = IsTopLevel(w);
  bool activate = false;
  w->hiddenWithOwner = false;  // the program decides about this window from now on
  // The size state and the wish to activate are kept apart, because commands combine them freely:
  // SW_SHOW activates and keeps the state, SW_SHOWMINNOACTIVE changes the state without
  // activating.
  enum { Keep, Normal, Back, Min, Max } state = Keep;
  switch (cmd) {
    case SW_HIDE:
      if (!wasVisible)
        return FALSE;
      LocalSend(h, WM_SHOWWINDOW, FALSE, 0);
      if (!W(h))
        return wasVisible;
      Reposition(h, 0, Box{}, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return wasVisible;
    case SW_SHOWNORMAL: state = Normal; activate = true; break;
    case SW_RESTORE: state = Back; activate = true; break;
    case SW_SHOWMINIMIZED: state = Min; activate = true; break;
    case SW_SHOWMAXIMIZED: state = Max; activate = true; break;
    case SW_SHOWNOACTIVATE: state = Normal; break;
    case SW_SHOW: activate = true; break;
    case SW_MINIMIZE: state = Min; break;
    case SW_SHOWMINNOACTIVE: state = Min; break;
    case SW_SHOWNA: break;
    default:
      ContractNote("ShowWindow: unknown command " + std::to_string(cmd));
      return wasVisible;
  }
  // A window created with WS_MINIMIZE or WS_MAXIMIZE but hidden takes that state at its first show.
  if (!w->sizeMoveSent && state == Keep && (w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
    state = (w->style & WS_MINIMIZE) ? Min : Max;
    // Minimize and Maximize return at once when their bit is already set, so the bits are removed
    // to let them do the work of placing the window.
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
  }
  if (!wasVisible) {
    LocalSend(h, WM_SHOWWINDOW, TRUE, 0);
    if (!(w = W(h)))
      return FALSE;
  }
  bool wasMinimized = (w->style & WS_MINIMIZE) != 0;
  if (top && state == Min && !wasMinimized) {
    // Done only on the real change to an icon, and before it happens, so the popups leave the
    // screen ahead of their owner.
    ShowOwnedWithOwner(h, false);
    if (!(w = W(h)))
      return wasVisible;
  }
  if (state == Min)
    Minimize(h);
  else if (state == Max)
    Maximize(h);
  else if ((state == Normal || state == Back) && !Restore(h, state == Back))
    return wasVisible;
  if (!(w = W(h)))
    return wasVisible;
  // The size state was settled while the window was still hidden, so it first appears in its final
  // place. Activation is left to the end of this function.
  if (!wasVisible)
    Reposition(h, 0, Box{}, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (!(w = W(h)))
    return wasVisible;
  if (top && wasMinimized && !(w->style & WS_MINIMIZE)) {
    ShowOwnedWithOwner(h, true);
    if (!(w = W(h)))
      return wasVisible;
  }
  // Catches a window that became visible without Reposition, for example through its style bits in
  // SetWindowLong, and so has not been told its size yet.
  if (!w->sizeMoveSent) {
    w->sizeMoveSent = true;
    LocalSend(h, WM_SIZE, static_cast<WPARAM>(SizeKind(w)),
              MAKELPARAM(static_cast<WORD>(Width(w->client)), static_cast<WORD>(Height(w->client))));
    if ((w = W(h)))
      LocalSend(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->client.l), static_cast<WORD>(w->client.t)));
    if (!(w = W(h)))
      return wasVisible;
  }
  if (top && activate && !(w->style & WS_DISABLED))
    Activate(h, WA_ACTIVE);
  if (!(w = W(h)))
    return wasVisible;
  // A minimized window stays active when no other window can take over, as the
  // program's last window on the screen: keys then come to it with no focus.
  if (top && cmd == SW_MINIMIZE && s.active == h && NextToActivate(w->owner))
    ActivateNext(w->owner);
  else if (top && (w->style & WS_MINIMIZE) && s.focus && TopLevelOf(s.focus) == h) {
    HWND f = s.focus;
    s.focus = 0;
    LocalSend(f, WM_KILLFOCUS, 0, 0);
  } else if (top && wasMinimized && !(w->style & WS_MINIMIZE) && s.active == h && !s.focus)
    SetFocus(h);  // back from its icon while still active: the focus returns
  return wasVisible;
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
  // The 0 for the order is ignored because of SWP_NOZORDER: moving keeps both the stacking and the
  // active window.
  return SetWindowPos(h, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  Wnd* w = W(h);
  if (!w)
    return FALSE;
  // An unknown handle would send the window to the top in PlaceInZ. Here it means that the order
  // stays as it is, while the move and size still happen.
  if (after > HWND_BOTTOM && !W(after))
    flags |= SWP_NOZORDER;
  return Reposition(h, after, Box{x, y, x + cx, y + cy}, flags) ? TRUE : FALSE;
}

HDWP BeginDeferWindowPos(int count) {
  UserState& s = U();
  if (count < 0)
    return 0;
  HDWP d = s.nextDefer++;
  // 0 is the failure answer, so the counter skips it when it wraps around.
  if (s.nextDefer == 0)
    s.nextDefer = 1;
  // Creates an empty list under the new handle; DeferWindowPos and EndDeferWindowPos accept only
  // handles found here. The count is just a hint, as the list grows as needed.
  s.defer[d];
  return d;
}

HDWP DeferWindowPos(HDWP dwp, HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  UserState& s = U();
  auto it = s.defer.find(dwp);
  if (it == s.defer.end())
    return 0;
  if (!W(h)) {
    // One bad window discards the whole batch, including the moves already recorded, and ending it
    // later returns FALSE.
    s.defer.erase(it);
    return 0;
  }
  // The arguments are copied because the call runs later; nothing moves until the batch is ended.
  // A window destroyed by then is passed over by SetWindowPos, and the rest still move.
  it->second.push_back([=] { SetWindowPos(h, after, x, y, cx, cy, flags); });
  return dwp;
}

BOOL EndDeferWindowPos(HDWP dwp) {
  UserState& s = U();
  auto it = s.defer.find(dwp);
  if (it == s.defer.end())
    return FALSE;
  // The list is moved out and erased from the map first. The calls run handlers that may begin or
  // end other batches, and with them change the map.
  auto calls = std::move(it->second);
  s.defer.erase(it);
  for (auto& c : calls)
    c();
  return TRUE;
}

void GetWindowRect(HWND h, RECT* rect) {
  Wnd* w = W(h);
  if (!rect)
    return;
  *rect = w ? ToRect(WindowBox(w)) : RECT{0, 0, 0, 0};
}

void GetClientRect(HWND h, RECT* rect) {
  Wnd* w = W(h);
  if (!rect)
    return;
  *rect = w ? ToRect(Box{0, 0, Width(w->client), Height(w->client)}) : RECT{0, 0, 0, 0};
}

void ClientToScreen(HWND h, POINT* pt) {
  Wnd* w = W(h);
  if (!w || !pt)
    return;
  // The fields of POINT are cut to 16 bits here. ScreenToClient subtracts the same origin, so the
  // two undo each other.
  pt->x = static_cast<int16_t>(pt->x + ClientOriginX(w));
  pt->y = static_cast<int16_t>(pt->y + ClientOriginY(w));
}

void ScreenToClient(HWND h, POINT* pt) {
  Wnd* w = W(h);
  if (!w || !pt)
    return;
  pt->x = static_cast<int16_t>(pt->x - ClientOriginX(w));
  pt->y = static_cast<int16_t>(pt->y - ClientOriginY(w));
}

HWND WindowFromPoint(POINT pt) {
  EnsureStarted();
  HWND found = 0;
  std::vector<HWND> level = TopLevelsInZOrder();
  bool topLevel = true;
  for (;;) {
    HWND next = 0;
    for (HWND c : level) {
      Wnd* w = W(c);
      // The list runs from the top down, so the first visible window that contains the point is
      // the one the user sees there.
      if (!w || !(w->style & WS_VISIBLE) || !Contains(WindowBox(w), pt.x, pt.y))
        continue;
      if ((w->style & WS_DISABLED) && !topLevel)
        break;  // a disabled child: the point belongs to its parent
      next = c;
      break;
    }
    if (!next)
      return found;
    found = next;
    Wnd* w = W(next);
    // The search goes deeper only inside the client area: a point on the frame or caption belongs
    // to the window itself. The children of a disabled or minimized window are not considered.
    if ((w->style & (WS_DISABLED | WS_MINIMIZE)) || !Contains(ClientBox(w), pt.x, pt.y))
      return found;
    level = w->children;
    topLevel = false;
  }
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  Wnd* p = W(parent);
  if (!p)
    return 0;
  Box cb{0, 0, Width(p->client), Height(p->client)};
  if (parent == U().desktop)
    cb = p->client;
  if (!Contains(cb, pt.x, pt.y))
    return 0;
  // Looks at direct children only, and hidden or disabled ones count too. The child boxes and the
  // point are both in the parent's client coordinates, so nothing is converted. A point outside
  // the client area gives 0, one between the children gives the parent.
  for (HWND c : p->children) {
    Wnd* w = W(c);
    if (w && Contains(w->rect, pt.x, pt.y))
      return c;
  }
  return parent;
}

// ---- Text and properties ----------------------------------------------------------

void SetWindowText(HWND h, LPCSTR text) { SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }

int GetWindowText(HWND h, LPSTR buffer, int size) {
  if (!buffer || size <= 0)
    return 0;
  // Emptied first, so the caller has a valid string even if the window does not answer WM_GETTEXT.
  buffer[0] = 0;
  return static_cast<int>(SendMessage(h, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND h) { return static_cast<int>(SendMessage(h, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetProp(HWND h, LPCSTR name, HANDLE data) {
  Wnd* w = W(h);
  if (!w || !name || (!IS_INTRESOURCE(name) && !*name))
    return FALSE;
  // An existing entry is overwritten, so a key occurs at most once and the searches can stop at
  // the first match. Only the handle value is kept; replacing it does not release what the old one
  // named.
  std::string k = PropKey(name);
  for (auto& p : w->props)
    if (p.first == k) {
      p.second = data;
      return TRUE;
    }
  w->props.emplace_back(k, data);
  return TRUE;
}

HANDLE GetProp(HWND h, LPCSTR name) {
  Wnd* w = W(h);
  if (!w || !name)
    return 0;
  std::string k = PropKey(name);
  for (auto& p : w->props)
    if (p.first == k)
      return p.second;
  // A missing property and one stored as 0 look the same to the caller.
  return 0;
}

HANDLE RemoveProp(HWND h, LPCSTR name) {
  Wnd* w = W(h);
  if (!w || !name)
    return 0;
  std::string k = PropKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == k) {
      // Read before the erase, which makes the iterator invalid. The value goes back to the
      // caller, who can then release what it names.
      HANDLE d = it->second;
      w->props.erase(it);
      return d;
    }
  return 0;
}

// ---- Menus (the handle only; menus themselves live elsewhere) ------------------------

namespace plat::user {

HMENU WindowMenu(HWND h) {
  Wnd* w = W(h);
  // A child answers 0, since its menu argument was stored as an id.
  return w && IsTopLevel(w) ? w->menu : 0;
}

bool SetWindowMenu(HWND h, HMENU menu) {
  Wnd* w = W(h);
  if (!w || !IsTopLevel(w))
    return false;
  w->menu = menu;
  Box r = w->rect;
  // The box stays the same, but a menu bar takes space from the client area, so SWP_FRAMECHANGED
  // makes the frame be calculated and painted again. The former menu is neither returned nor
  // destroyed.
  return Reposition(h, 0, r, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace plat::user

// The function-key bar.
#include "app/fkeys.h"

#include <cstdio>
#include <cstring>

#include "app/dbg.h"
#include "app/mm.h"
#include "app/prefs.h"
#include "app/tavapp.h"

namespace {

// The position here is the slot in FKeyState::loaded, and it is not id - 401: the file viewer
// (404) has slot 2 and the sorter (403) slot 3. ContextIndex does the mapping.
constexpr uint16_t kContexts[] = {FKEY_PAGE_VIEW, FKEY_DATA_SHEET, FKEY_FILE_VIEWER, FKEY_SORTER};  // load order

// Lives inside the heap it names, so killing that heap frees the root, the label records and their
// strings together. The list at first runs from the newest record to the oldest.
struct FKeyRoot {
  MMHeapHandle heap;
  FKeyLabelRes* first;
};

struct FKeyState {
  bool registered = false;
  HWND bar = 0;
  FKeyRoot* root = nullptr;  // the "Function Keys" heap's root record
  FKeyLabelRes* loaded[4] = {};
  uint16_t context = 0;      // 401-404, 0 none
  int shownState = 0;
  // Compared by address, not by text, to tell whether the bar already shows a set, so it has to be
  // cleared when the heap goes.
  const char* shownSet = nullptr;
};
FKeyState g_fk;

RECT Box(int l, int t, int r, int b) {
  return {static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b)};
}

int ContextIndex(uint16_t id) {
  for (int i = 0; i < 4; ++i)
    if (kContexts[i] == id) return i;
  return -1;
}

// Window long 0 holds the record: null until WM_CREATE stores it and again once WM_DESTROY has
// freed it, so callers test for null.
FKeyBar* BarOf(HWND bar) { return bar ? reinterpret_cast<FKeyBar*>(GetWindowLong(bar, 0)) : nullptr; }

struct BarMetrics {
  int cap, lin, h;
};

HFONT MakeFont() {
  LOGFONT lf{};
  lf.lfHeight = 13;
  lf.lfWeight = FW_NORMAL;
  lstrcpy(lf.lfFaceName, "Helv");
  return CreateFontIndirect(&lf);
}

// The sizes follow from the font: ascent 11, descent 2 and internal leading 2 give cap 9, lin 13
// and h = 9 + 13 + 10 = 32.
BarMetrics Measure() {
  BarMetrics m{9, 13, 32};
  HWND frame = App().frame;
  HDC dc = GetDC(frame);
  HFONT font = MakeFont();
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // The font has to leave the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(frame, dc);
  m.cap = tm.tmAscent - tm.tmInternalLeading;
  m.lin = tm.tmAscent + tm.tmDescent;
  m.h = m.cap + m.lin + 10;
  return m;
}

// Drops the labels of all contexts at once. The bar paints from its own copy in FKeyBar::labels,
// which this does not touch.
void FreeLabels() {
  if (g_fk.root != nullptr) MMHeapKill(g_fk.root->heap);
  g_fk.root = nullptr;
  for (auto& l : g_fk.loaded) l = nullptr;
  g_fk.shownSet = nullptr;
}

// Creates the heap on first use; later calls return the same root until FreeLabels kills it.
FKeyRoot* Root() {
  if (g_fk.root != nullptr) return g_fk.root;
  MMHeapHandle heap = MMHeapCreate("Function Keys", 256, 256, 0);
  if (heap == nullptr) return nullptr;
  auto* root = static_cast<FKeyRoot*>(MMHeapSBlkAlloc(heap, sizeof(FKeyRoot), 1));
  if (root == nullptr) {
    MMHeapKill(heap);
    return nullptr;
  }
  root->heap = heap;
  g_fk.root = root;
  return root;
}

// Takes the next comma-separated item of [p, end) into out; returns the position after it.
const char* NextItem(const char* p, const char* end, std::string& out) {
  out.clear();
  while (p < end && *p != ',' && *p != 0) out.push_back(*p++);
  if (p < end && *p == ',') ++p;
  return p;
}

// The resource is one flat comma-separated list, read as 8 sets of 10 labels, so the set for state
// 1 starts at item 10. A list that ends early yields blanks for the rest. A resource that is not
// found returns null and leaves the other contexts alone.
FKeyLabelRes* LoadLabels(uint16_t id) {
  HINSTANCE res = App().resources;
  HRSRC found = FindResource(res, MAKEINTRESOURCE(id), RT_RCDATA);
  if (found == 0) return nullptr;
  HGLOBAL loaded = LoadResource(res, found);
  if (loaded == 0) return nullptr;
  DWORD size = SizeofResource(res, found);
  const char* data = LockResource(loaded);
  FKeyRoot* root = data != nullptr ? Root() : nullptr;
  FKeyLabelRes* rec = root ? static_cast<FKeyLabelRes*>(MMHeapSBlkAlloc(root->heap, sizeof(FKeyLabelRes), 1)) : nullptr;
  bool ok = rec != nullptr;
  const char* p = data;
  const char* end = data != nullptr ? data + size : nullptr;
  std::string item;
  for (int s = 0; ok && s < FKEY_STATES; ++s) {
    std::string set;
    for (int k = 0; k < FKEY_COUNT; ++k) {
      p = NextItem(p, end, item);
      if (k > 0) set.push_back(',');
      // The blank standing for an empty item has length 1, which KeyLive takes as a key without a
      // function.
      set += item.empty() ? " " : item;
    }
    // Cuts the set to 199 characters so that it fits FKeyBar::labels with its NUL; the last keys
    // may lose their labels.
    if (set.size() >= FKEY_SET_SIZE) set.resize(FKEY_SET_SIZE - 1);
    rec->sets[s] = static_cast<char*>(MMHeapSBlkAlloc(root->heap, static_cast<uint16_t>(set.size() + 1), 1));
    if (rec->sets[s] == nullptr) ok = false;
    else std::memcpy(rec->sets[s], set.c_str(), set.size() + 1);
  }
  FreeResource(loaded);
  if (!ok) {
    // A context that cannot be stored keeps no labels (and no heap with it).
    FreeLabels();
    return nullptr;
  }
  rec->root = root;
  rec->next = root->first;
  root->first = rec;
  return rec;
}

// Cuts b->labels up in place: commas turn into NULs and the keys point into the buffer, so this
// has to run after each new copy into it. "Help, ,Undo" gives lengths 4, 1 and 4, and 0 for the
// keys after them.
void SplitLabels(FKeyBar* b) {
  char* p = b->labels;
  for (int k = 0; k < FKEY_COUNT; ++k) {
    FKeyKey& key = b->keys[k];
    key.label = p;
    char* comma = std::strchr(p, ',');
    key.length = static_cast<int>(comma ? comma - p : static_cast<int>(std::strlen(p)));
    if (comma) {
      *comma = 0;
      p = comma + 1;
    } else {
      p += key.length;
    }
  }
}

// Lays ten equal keys from x = 2 and leaves the remainder of the division unused at the right. A
// client width of 640 gives k = 636 / 10 = 63, so the keys span 2 to 65, 65 to 128 and so on up to
// 632.
void LayoutKeys(FKeyBar* b, int clientWidth, const BarMetrics& m) {
  int k = (clientWidth - 4) / 10;
  int x = 2;
  for (int i = 0; i < FKEY_COUNT; ++i) {
    FKeyKey& key = b->keys[i];
    key.box = Box(x, 0, x + k, m.h + 2);
    key.namePos = {static_cast<int16_t>(x + 4), 0};
    key.labelBox = Box(x + 4, m.cap + 3, x + k - 3, m.cap + m.lin + 4);
    x += k;
  }
  b->box = Box(0, 0, clientWidth - 4, m.h);
}

int FrameClientWidth() {
  RECT rc{};
  GetClientRect(App().frame, &rc);
  return rc.right - rc.left;
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveTo(dc, x0, y0);
  LineTo(dc, x1, y1);
}

// With labelsOnly just the label boxes are redrawn, over a bar that is already painted; the full
// pass also lays the background, the key names and the edges.
void Paint(HWND bar, HDC dc, bool labelsOnly) {
  FKeyBar* b = BarOf(bar);
  if (b == nullptr) return;
  HFONT font = MakeFont();
  HGDIOBJ oldFont = SelectObject(dc, font);
  RECT client;
  GetClientRect(bar, &client);
  if (!labelsOnly) FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  HBRUSH gray = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  for (const FKeyKey& key : b->keys) {
    if (!labelsOnly) {
      RECT inner = key.box;
      InflateRect(&inner, -2, -2);
      FillRect(dc, &inner, gray);
      TextOut(dc, key.namePos.x, key.namePos.y, key.name, lstrlen(key.name));
    } else {
      FillRect(dc, &key.labelBox, gray);
    }
    if (key.length > 0 && key.label != nullptr) {
      HRGN clip = CreateRectRgnIndirect(&key.labelBox);
      SelectClipRgn(dc, clip);
      DWORD extent = GetTextExtent(dc, key.label, key.length);
      int width = LOWORD(extent);
      // Right-aligned while it fits: in a box 56 wide a 40-pixel label starts 16 pixels in. A
      // wider one starts at the left edge and the clip region cuts off its tail.
      int x = width <= key.labelBox.right - key.labelBox.left ? key.labelBox.right - width : key.labelBox.left;
      TextOut(dc, x, key.labelBox.top, key.label, key.length);
      // The clip has to go before the edges and the next key are drawn, since they lie outside
      // this label box.
      SelectClipRgn(dc, 0);
      DeleteObject(clip);
    }
    if (!labelsOnly) {
      const RECT& r = key.box;
      HPEN dark = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
      HPEN white = static_cast<HPEN>(GetStockObject(WHITE_PEN));
      HGDIOBJ oldPen = SelectObject(dc, dark);
      // The null brush keeps Rectangle from filling over the name and the label just drawn.
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, r.left, r.top, r.right - 1, r.bottom - 2);
      Line(dc, r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
      Line(dc, r.right - 1, r.top - 1, r.right - 1, r.bottom);
      SelectObject(dc, white);
      Line(dc, r.left + 1, r.bottom - 3, r.left + 1, r.top);
      Line(dc, r.left + 1, r.top + 1, r.right - 2, r.top + 1);
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      DeleteObject(dark);
    }
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

bool KeyLive(const FKeyKey& key) {
  // A blank or one-letter label marks a key without a function here.
  return key.label != nullptr && key.length >= 2;
}

// PtInRect leaves out the right and bottom edges, so a point on the edge two keys share hits only
// the right-hand one. A key that is not live counts as a miss.
int HitKey(const FKeyBar* b, POINT p) {
  for (int i = 0; i < FKEY_COUNT; ++i)
    if (PtInRect(&b->keys[i].box, p) && KeyLive(b->keys[i])) return i;
  return -1;
}

// Inverting happens outside painting, through a DC taken for the moment: one kept
// from the bar's creation does not follow the bar when the frame lays it out.
void Invert(HWND bar, FKeyBar* b, int key) {
  if (key < 0) return;
  HDC dc = GetDC(bar);
  // Inverting twice restores the pixels, so the flag below has to flip with each call to tell
  // which state is on screen.
  InvertRect(dc, &b->keys[key].box);
  ReleaseDC(bar, dc);
  b->inverted = !b->inverted;
}

}  // namespace

HWND FKeyWindow() { return g_fk.bar; }
const FKeyBar* FKeyBarView() { return BarOf(g_fk.bar); }

// The string sits in the label heap, so the pointer is good only until FreeLabels.
const char* FKeySetString(uint16_t id, int state) {
  int i = ContextIndex(id);
  if (i < 0 || state < 0 || state >= FKEY_STATES || g_fk.loaded[i] == nullptr) return nullptr;
  return g_fk.loaded[i]->sets[state];
}

void FKeyResetForTest() {
  // The window goes first: its WM_DESTROY compares against g_fk.bar and frees the record, which
  // needs the state still in place.
  if (g_fk.bar != 0 && IsWindow(g_fk.bar)) DestroyWindow(g_fk.bar);
  FreeLabels();
  g_fk = FKeyState{};
}

int FKeyRegister(HINSTANCE instance) {
  WNDCLASS wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = FKEYCONTROLPROC;
  // Room for the record pointer that WM_CREATE stores and BarOf reads.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = FKEY_CLASS;
  if (RegisterClass(&wc) == 0) return 0;
  g_fk.registered = true;
  return 1;
}

// Brings the bar in line with the preference and shows the set for state. Returns the height it
// takes, m.h + 1 (33 for an h of 32), also in the call that removes it, and 0 when it could not be
// shown or there was none to remove.
int FKeyShow(int state) {
  if (!g_fk.registered) return 0;
  BarMetrics m = Measure();
  if (PrefGetBool(PREF_FKEY_BAR)) {
    bool existed = g_fk.bar != 0;
    if (!existed && !IsWindow(App().frame)) return 0;  // no frame to show it in
    if (!existed) {
      for (int i = 0; i < 4; ++i) {
        int at = ContextIndex(kContexts[i]);
        g_fk.loaded[at] = LoadLabels(kContexts[i]);
      }
      RECT rc{};
      GetClientRect(App().frame, &rc);
      // WM_CREATE runs inside this call, while g_fk.bar is still 0, so the window procedure works
      // from its own handle.
      g_fk.bar = CreateWindow(FKEY_CLASS, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rc.left + 2,
                              rc.bottom - rc.top - m.h, rc.right - rc.left - 4, m.h, App().frame, 0,
                              App().instance, nullptr);
      if (g_fk.bar == 0) {
        FreeLabels();
        return 0;
      }
      g_fk.context = FKEY_PAGE_VIEW;
      g_fk.shownSet = nullptr;
    }
    FKeyBar* b = BarOf(g_fk.bar);
    const char* set = FKeySetString(g_fk.context, state);
    // Skips the redraw when this set is already shown; a context without labels leaves the old
    // ones standing.
    if (b != nullptr && set != nullptr && (set != g_fk.shownSet || state != g_fk.shownState)) {
      g_fk.shownSet = set;
      g_fk.shownState = state;
      b->state = state;
      std::snprintf(b->labels, sizeof b->labels, "%s", set);
      SplitLabels(b);
      // An existing bar needs only its labels redrawn, at once; a new one has no names or edges
      // yet and waits for a full WM_PAINT.
      if (existed) {
        HDC dc = GetDC(g_fk.bar);
        Paint(g_fk.bar, dc, true);
        ReleaseDC(g_fk.bar, dc);
      } else {
        InvalidateRect(g_fk.bar, nullptr, TRUE);
      }
    }
    return m.h + 1;
  }
  if (g_fk.bar != 0) {
    FreeLabels();
    DestroyWindow(g_fk.bar);
    g_fk.bar = 0;
    return m.h + 1;
  }
  return 0;
}

// Only records the context; the labels change at the next FKeyShow. The previous id is returned so
// that a caller can put it back, and an unknown id changes nothing.
uint16_t FKeySetContext(uint16_t id) {
  uint16_t previous = g_fk.context;
  if (ContextIndex(id) >= 0) {
    g_fk.context = id;
    g_fk.shownState = 0;
  }
  return previous;
}

void FKeyUseSet1() { FKeySetContext(FKEY_PAGE_VIEW); }
void FKeyUseSet2() { FKeySetContext(FKEY_DATA_SHEET); }

int FKeyHeldModifiers() {
  int state = 0;
  // The high bit means the key is down; the low bit is its toggle state. Shift with Alt gives 1 +
  // 4 = 5.
  if (GetKeyState(VK_SHIFT) & 0x8000) state |= 1;
  if (GetKeyState(VK_CONTROL) & 0x8000) state |= 2;
  if (GetKeyState(VK_MENU) & 0x8000) state |= 4;
  return state;
}

// The labels show the modifiers held as the message is taken, whatever the
// message: a key released inside a menu or a dialog, where no window of ours
// heard it, counts as released at the next message that asks.
void FKeyTrackModifiers(UINT) {
  const int state = FKeyHeldModifiers();
  // FKeyShow creates and measures a font on each call, so it runs only when the state differs.
  if (state != g_fk.shownState) FKeyShow(state);
}

int FKeyLayout(int move) {
  if (!PrefGetBool(PREF_FKEY_BAR)) return 0;
  BarMetrics m = Measure();
  FKeyBar* b = BarOf(g_fk.bar);
  // The preference asks for a bar that does not exist yet: its height is reported all the same.
  if (b == nullptr) return m.h + 1;
  int width = FrameClientWidth();
  // The boxes are set before the move, so the repaint it causes uses the new ones. In a client
  // area of 640 by 400 with an h of 32 the bar goes to y = 400 - 32 - 1 = 367, 636 wide.
  LayoutKeys(b, width, m);
  if (move) {
    RECT rc{};
    GetClientRect(App().frame, &rc);
    MoveWindow(g_fk.bar, 2, rc.bottom - m.h - 1, width - 4, m.h, TRUE);
  }
  return m.h + 1;
}

LRESULT FKEYCONTROLPROC(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(bar, message, wParam, lParam, Dbg().otherWindowLog);
  FKeyBar* b = BarOf(bar);
  switch (message) {
    case WM_CREATE: {
      auto* rec = static_cast<FKeyBar*>(MMBlkAlloc(sizeof(FKeyBar), 1));
      // Makes CreateWindow fail and return 0, on which FKeyShow drops the labels it has just
      // loaded.
      if (rec == nullptr) return -1;
      rec->pressed = -1;
      for (int i = 0; i < FKEY_COUNT; ++i) {
        std::snprintf(rec->keys[i].name, sizeof rec->keys[i].name, "F%d", i + 1);
        rec->keys[i].label = "";
      }
      SetWindowLong(bar, 0, reinterpret_cast<LONG_PTR>(rec));
      LayoutKeys(rec, FrameClientWidth(), Measure());
      return 0;
    }
    case WM_DESTROY:
      // Also reached when the frame is destroyed with its children; the cleared handle makes the
      // next FKeyShow build a new bar.
      if (g_fk.bar == bar) {
        g_fk.bar = 0;
        FreeLabels();  // loaded again when the bar is shown again
      }
      if (b != nullptr) {
        MMBlkFree(b);
        // Messages that follow, such as WM_NCDESTROY, then find no record.
        SetWindowLong(bar, 0, 0);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(bar, &ps);
      Paint(bar, dc, false);
      EndPaint(bar, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (b == nullptr) break;
      POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
      b->pressed = HitKey(b, p);
      b->inverted = 0;
      // Keeps the moves and the release coming when the pointer leaves the bar. It is taken even
      // if no live key was hit, and the release gives it back.
      SetCapture(bar);
      Invert(bar, b, b->pressed);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (b == nullptr || b->pressed < 0) break;
      // Captured points can lie left of or above the bar, so the words are read as signed: 0xFFFB
      // is -5, not 65531.
      POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
      bool on = PtInRect(&b->keys[b->pressed].box, p) != 0;
      // Acts only when the pointer crosses the edge of the pressed key: leaving restores it,
      // coming back inverts it again.
      if (on != (b->inverted != 0)) Invert(bar, b, b->pressed);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (b == nullptr) break;
      if (b->inverted) Invert(bar, b, b->pressed);
      ReleaseCapture();
      POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
      int key = b->pressed;
      b->pressed = -1;
      // The release counts only on the key that was pressed; sliding off it cancels the click.
      if (key >= 0 && HitKey(b, p) == key) {
        HWND frame = App().frame;
        // Key 3 is F4 and state 4 is Alt alone, so this is Alt+F4 and the close is posted
        // directly.
        if (b->state == 4 && key == 3) {
          PostMessage(frame, WM_CLOSE, 0, 0);
        } else {
          LPARAM data = 1 | (1L << 24);
          // F10 reaches a window as a system key, which opens the menu bar; as a
          // plain key stroke the "Menu" button would do nothing.
          const bool menuKey = key == 9;
          // Posted rather than sent, so the frame takes the strokes after this click is finished.
          // Key 0 maps to VK_F1 and key 9 to VK_F10.
          PostMessage(frame, menuKey ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(VK_F1 + key), data);
          PostMessage(frame, menuKey ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(VK_F1 + key), data);
          if (g_fk.shownState != 0) FKeyShow(0);  // the click used the labels: back to the base set
        }
      }
      return 0;
    }
    default: break;
  }
  return DefWindowProc(bar, message, wParam, lParam);
}

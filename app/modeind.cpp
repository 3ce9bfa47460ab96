/*
 * Draws short status words straight into window captions, and keeps the busy level, the default
 * cursor and the caption's help line. The shared g_mi holds a chain of lists, one per window with
 * the frame's at the head, each with its items in packing order. ModeIndInit has to run first,
 * because ModeIndPush does nothing without a chain. A push finds or appends an item, Layout gives
 * it a box in screen coordinates and DrawItem paints it. DeleteItem erases and says whether
 * Repaint must pack the rest again. BusyBegin and BusyEnd push the frame's wait and ready words.
 */
#include "app/modeind.h"

#include <cstring>

#include "app/mm.h"
#include "app/tavapp.h"

namespace {

struct ModeIndState {
  ModeIndList* chain = nullptr;  // head: the frame's list
  HWND mdiClient = 0;
  HINSTANCE resources = 0;
  int16_t busyLevel = 0;
  // Zero stops the drawing only; items are still added, laid out and removed.
  int16_t paintEnabled = 1;
  HCURSOR hourglass = 0;
  HCURSOR arrow = 0;
  // The cursor CursorShowDefault puts up; changing it shows nothing by itself.
  HCURSOR current = 0;
  // Meaningful only while busyLevel is above 0.
  HCURSOR savedByBusy = 0;
  int baseWidth = 0;  // dialog base width unit
} g_mi;

// The client the indicators were set up with, or the program's new one once the
// frame has made another (after the last presentation closed).
HWND ClientWindow() {
  // The switch is made only when the old client is dead and the new one is alive; otherwise the
  // old handle is kept.
  if (g_mi.mdiClient && !IsWindow(g_mi.mdiClient) && IsWindow(App().mdiClient)) g_mi.mdiClient = App().mdiClient;
  return g_mi.mdiClient;
}
HWND FrameWindow() { return ClientWindow() ? GetParent(ClientWindow()) : 0; }

HINSTANCE Resources() {
  if (g_mi.resources) return g_mi.resources;
  // GetModuleHandle finds the library only if it is already loaded; it does not load it.
  return App().resources ? App().resources : GetModuleHandle("TAVRES.DLL");
}

int BaseWidth() {
  if (g_mi.baseWidth == 0) g_mi.baseWidth = LOWORD(GetDialogBaseUnits());
  return g_mi.baseWidth;
}

ModeIndList* Find(HWND window) {
  for (ModeIndList* l = g_mi.chain; l; l = l->next)
    if (l->window == window) return l;
  return nullptr;
}

// The head stays the frame's because NewList appends at the end and ModeIndRemove does not unlink
// the head.
bool IsFrameList(const ModeIndList* l) { return l == g_mi.chain; }

// The window whose caption holds a list's items.
HWND CaptionOwner(const ModeIndList* l) { return l->maximized ? FrameWindow() : l->window; }

// Draws into the caption's window through its window DC (screen coordinates in).
class CaptionDC {
 public:
  // A window DC has its origin at the window's top left corner, caption included, while boxes are
  // kept in screen coordinates. The window's position is therefore remembered: with the window at
  // x 100, a box at 640 is drawn at 540.
  explicit CaptionDC(HWND window) : window_(window), dc_(window ? GetWindowDC(window) : 0) {
    RECT r{};
    if (window_) GetWindowRect(window_, &r);
    dx_ = r.left;
    dy_ = r.top;
    if (dc_) SetBkMode(dc_, TRANSPARENT);
  }
  ~CaptionDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  HDC dc() const { return dc_; }
  RECT Local(const RECT& s) const {
    RECT r{static_cast<int16_t>(s.left - dx_), static_cast<int16_t>(s.top - dy_),
           static_cast<int16_t>(s.right - dx_), static_cast<int16_t>(s.bottom - dy_)};
    return r;
  }
  void Fill(const RECT& screen, COLORREF colour) const {
    if (!dc_) return;
    RECT r = Local(screen);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }

 private:
  HWND window_;
  HDC dc_;
  int dx_ = 0, dy_ = 0;
};

// Measured on a fresh display DC with its default font. DrawItem selects no font either, so the
// two agree. A missing DC gives 0.
int TextWidth(const char* text) {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  if (!dc) return 0;
  int width = LOWORD(GetTextExtent(dc, text, static_cast<int>(std::strlen(text))));
  DeleteDC(dc);
  return width;
}

bool ExtentEmpty(const ModeIndList* l) { return l->extent.left == 0; }

// Packs the item against what the extent already covers, then widens the extent. With a caption
// area of 100 to 600, a base width of 8 and texts 40 and 30 wide, the boxes are 44 and 34 wide.
// Right-aligned they lie at 556 to 600 and 522 to 556; left-aligned at 100 to 144 and 144 to 178.
void Layout(ModeIndList* l, ModeIndItem* item) {
  RECT area = ModeIndCaptionArea(l->maximized ? FrameWindow() : l->window);
  RECT box = area;
  const int width = TextWidth(item->text) + BaseWidth() / 2;
  if (l->alignment == 0) {
    box.right = area.right;
    // An item of kind MODEIND_BUSY skips this and goes to the right edge, over the first item, so
    // "Wait" covers "Ready" instead of standing beside it.
    if (item->kind == MODEIND_SHOWN && item->prev && !ExtentEmpty(l)) box.right = l->extent.left;
    box.left = static_cast<int16_t>(box.right - width);
  } else {
    box.left = area.left;
    if (item->prev && !ExtentEmpty(l)) box.left = l->extent.right;
    box.right = static_cast<int16_t>(box.left + width);
  }
  item->box = box;
  if (ExtentEmpty(l)) {
    l->extent = box;
  } else if (l->alignment == 0) {
    if (box.left < l->extent.left) l->extent.left = box.left;
  } else {
    l->extent.right = box.right;
  }
}

bool CanPaint(const ModeIndList* l) {
  return g_mi.paintEnabled && l->window && IsWindowVisible(l->window);
}

void DrawItem(ModeIndList* l, ModeIndItem* item) {
  if (!CanPaint(l)) return;
  CaptionDC cdc(CaptionOwner(l));
  if (!cdc.dc()) return;
  // A narrower word that replaces a wider one at the right edge would leave part of the old one
  // showing. If 540 to 600 was painted and the new box is 556 to 600, the old area is filled with
  // the caption colour first.
  if (l->alignment == 0 && item->box.left > l->painted.left && l->painted.right > l->painted.left)
    cdc.Fill(l->painted, GetSysColor(COLOR_ACTIVECAPTION));
  const bool wait = item->id == MODEIND_WAIT;
  cdc.Fill(item->box, wait ? RGB(255, 0, 0) : RGB(0, 128, 0));
  SetTextColor(cdc.dc(), wait ? RGB(255, 255, 0) : RGB(255, 255, 255));
  RECT local = cdc.Local(item->box);
  // Layout added half a base width to the text, so a quarter on the left centres it in the box.
  TextOut(cdc.dc(), local.left + BaseWidth() / 4, local.top, item->text, static_cast<int>(std::strlen(item->text)));
  l->painted = item->box;
}

void Erase(ModeIndList* l, const RECT& area) {
  if (!CanPaint(l) || area.right <= area.left) return;
  CaptionDC cdc(CaptionOwner(l));
  cdc.Fill(area, GetSysColor(COLOR_ACTIVECAPTION));
}

void Repaint(ModeIndList* l) {
  // Making the painted area empty keeps DrawItem from clearing the old box before the first item.
  l->painted.left = l->painted.right;
  l->extent.left = l->extent.right;
  // An extent whose left edge is 0 reads as empty; keep the repack starting afresh.
  l->extent = RECT{};
  for (ModeIndItem* i = l->first; i; i = i->next) {
    if (i->kind == MODEIND_BUSY) continue;
    Layout(l, i);
    DrawItem(l, i);
  }
}

ModeIndItem* FindItem(ModeIndList* l, uint16_t id) {
  for (ModeIndItem* i = l->first; i; i = i->next)
    if (i->id == id) return i;
  return nullptr;
}

// The block is zeroed, and a zero extent is what ExtentEmpty takes as empty. Appending at the end
// keeps the frame's list at the head.
ModeIndList* NewList(HWND window, uint16_t alignment) {
  auto* l = static_cast<ModeIndList*>(MMBlkAlloc(sizeof(ModeIndList), 1));
  if (!l) return nullptr;
  std::memset(l, 0, sizeof *l);
  l->window = window;
  l->alignment = alignment;
  if (!g_mi.chain) {
    g_mi.chain = l;
  } else {
    ModeIndList* last = g_mi.chain;
    while (last->next) last = last->next;
    last->next = l;
  }
  return l;
}

ModeIndItem* Append(ModeIndList* l, uint16_t id, uint16_t kind) {
  auto* item = static_cast<ModeIndItem*>(MMBlkAlloc(sizeof(ModeIndItem), 1));
  if (!item) return nullptr;
  std::memset(item, 0, sizeof *item);
  item->id = id;
  item->kind = kind;
  // Longer texts are cut to 11 characters. The text is loaded once, when the item is made.
  LoadString(Resources(), id, item->text, MODEIND_TEXT_SIZE);
  if (!l->first) {
    l->first = item;
  } else {
    ModeIndItem* last = l->first;
    while (last->next) last = last->next;
    last->next = item;
    item->prev = last;
  }
  ++l->count;
  return item;
}

// Frees the list alone, so its items must be gone already; the caller checks that count is 0.
void Unlink(ModeIndList* l) {
  ModeIndList** p = &g_mi.chain;
  while (*p && *p != l) p = &(*p)->next;
  if (*p) *p = l->next;
  MMBlkFree(l);
}

// Takes the item out; whether the rest must be packed again.
bool DeleteItem(ModeIndList* l, ModeIndItem* item) {
  RECT area = l->alignment == 0 ? l->extent : item->box;
  bool repack = false;
  if (!item->prev && !item->next) {
    l->first = nullptr;
  } else if (!item->next) {
    // The last item lies at the open end, so the extent just shrinks and nothing else moves: with
    // 522 to 600 covered, removing the box 522 to 556 sets the left edge to 556.
    area = item->box;
    if (l->alignment == 0) {
      l->extent.left = item->box.right;
    } else {
      l->extent.right = item->box.left;
    }
    item->prev->next = nullptr;
  } else if (!item->prev) {
    l->first = item->next;
    item->next->prev = nullptr;
    if (l->alignment == 0) {
      repack = true;
    } else {
      l->extent.right = item->box.left;
    }
  } else {
    item->prev->next = item->next;
    item->next->prev = item->prev;
    // Removing from the middle leaves a gap, which only a new packing closes.
    repack = true;
  }
  MMBlkFree(item);
  --l->count;
  Erase(l, area);
  return repack;
}

}  // namespace

// Call this before ModeIndInit if "Ready" and "Wait" are to come from the library.
void ModeIndSetResources(HINSTANCE resources) { g_mi.resources = resources; }

// Takes off the frame, the system-menu box and two size boxes. With a frame of 4, a border of 1
// and boxes 18 wide, a window from 100 to 700 gives 123 to 658.
RECT ModeIndCaptionArea(HWND window) {
  RECT w{};
  if (window) GetWindowRect(window, &w);
  RECT r;
  r.top = static_cast<int16_t>(w.top + GetSystemMetrics(SM_CYFRAME));
  r.bottom = static_cast<int16_t>(r.top + GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CYBORDER));
  r.left = static_cast<int16_t>(w.left + GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXBORDER) +
                                GetSystemMetrics(SM_CXSIZE));
  r.right = static_cast<int16_t>(w.right - GetSystemMetrics(SM_CXFRAME) -
                                 2 * (GetSystemMetrics(SM_CXSIZE) + GetSystemMetrics(SM_CXBORDER)));
  return r;
}

int ModeIndInit(HWND mdiClient) {
  ModeIndFreeAll();
  // The client must be stored before FrameWindow is asked for its parent. The chain was emptied
  // just before, so the new list becomes the head. "Ready" goes in first, so it has no predecessor
  // and keeps the right edge.
  g_mi.mdiClient = mdiClient;
  g_mi.baseWidth = LOWORD(GetDialogBaseUnits());
  ModeIndList* l = NewList(FrameWindow(), 0);
  if (!l) return 0;
  Append(l, MODEIND_READY, MODEIND_SHOWN);
  Append(l, MODEIND_WAIT, MODEIND_BUSY);
  ModeIndItem* ready = FindItem(l, MODEIND_READY);
  if (ready) {
    Layout(l, ready);
    DrawItem(l, ready);
  }
  return 1;
}

void ModeIndFreeAll() {
  while (g_mi.chain) {
    ModeIndList* l = g_mi.chain;
    while (l->first) {
      ModeIndItem* next = l->first->next;
      MMBlkFree(l->first);
      l->first = next;
    }
    g_mi.chain = l->next;
    MMBlkFree(l);
  }
}

// An id already in the list is laid out again, not added twice. The zoom state is read afresh each
// time, since it decides which caption the box belongs to.
void ModeIndPush(HWND window, uint16_t id, int paint) {
  if (!g_mi.chain || !window) return;  // before ModeIndInit or after ModeIndFreeAll
  ModeIndList* l = Find(window);
  if (!l) l = NewList(window, 1);
  if (!l) return;
  l->maximized = IsZoomed(window) ? 1 : 0;
  ModeIndItem* item = FindItem(l, id);
  if (!item) item = Append(l, id, MODEIND_SHOWN);
  if (!item) return;
  Layout(l, item);
  if (paint) DrawItem(l, item);
}

void ModeIndSet(HWND window, uint16_t id) { ModeIndPush(window, id, 1); }

// Gives 1 when there was nothing to remove and 0 otherwise. Unlink frees the list, so that path
// has to return before Repaint.
int ModeIndRemove(HWND window, uint16_t id) {
  ModeIndList* l = Find(window);
  if (!l) return 1;
  ModeIndItem* item = FindItem(l, id);
  if (!item) return 1;
  const bool repack = DeleteItem(l, item);
  if (l->count == 0 && !IsFrameList(l)) {
    Unlink(l);
    return 0;
  }
  if (repack) Repaint(l);
  return 0;
}

void ModeIndPaint(HWND window) {
  ModeIndList* l = Find(window);
  if (!l) return;
  HWND frame = FrameWindow();
  // The low word of the reply is the active child and the high word is nonzero when it is
  // maximized.
  LRESULT active = ClientWindow() ? SendMessage(ClientWindow(), WM_MDIGETACTIVE, 0, 0) : 0;
  HWND activeChild = static_cast<HWND>(LOWORD(active));
  const uint16_t activeMax = HIWORD(active) ? 1 : 0;
  if (IsFrameList(l) || window == frame) {
    if (g_mi.busyLevel > 0) {
      ModeIndSet(window, MODEIND_WAIT);
    } else {
      Repaint(l);
    }
    // A maximized child's items stand in the frame's caption, so they have to be drawn again along
    // with it.
    for (ModeIndList* o = l->next; o; o = o->next)
      if (o->maximized && o->window == activeChild) Repaint(o);
    return;
  }
  if (activeMax != l->maximized) {
    l->maximized = activeMax;
    l->extent = ModeIndCaptionArea(activeMax ? frame : window);
    // Every item moves, in order, to the other caption: taken out (its old box
    // erased) and put back at the end without painting.
    const int n = l->count;
    // Moving the first item to the end n times restores the order: A B C becomes B C A, then C A
    // B, then A B C.
    for (int k = 0; k < n && l->first; ++k) {
      Erase(l, l->first->box);
      ModeIndItem* item = l->first;
      l->first = item->next;
      if (l->first) l->first->prev = nullptr;
      item->next = nullptr;
      item->prev = nullptr;
      ModeIndItem* last = l->first;
      if (!last) {
        l->first = item;
      } else {
        while (last->next) last = last->next;
        last->next = item;
        item->prev = last;
      }
    }
    l->extent = RECT{};
  }
  Repaint(l);
}

void ModeIndEnablePaint(int flag) { g_mi.paintEnabled = flag ? 1 : 0; }

const ModeIndList* ModeIndListOf(HWND window) { return Find(window); }

void BusyBegin() {
  // Only the outermost call changes the word and the cursor; nested ones just count. "Wait" is
  // painted at once only if the frame is the active window.
  if (g_mi.busyLevel == 0) {
    HWND frame = FrameWindow();
    if (frame) ModeIndPush(frame, MODEIND_WAIT, GetActiveWindow() == frame);
    g_mi.savedByBusy = CursorSetDefault(g_mi.hourglass ? g_mi.hourglass : LoadCursor(0, IDC_WAIT));
  }
  ++g_mi.busyLevel;
  CursorShowDefault();
}

void BusyEnd() {
  // A call without a matching BusyBegin is ignored. For two nested pairs the level runs 1, 2, 1,
  // 0, and only the last step brings back "Ready" and the saved cursor. A default set with
  // CursorSetDefault in between is lost then.
  if (g_mi.busyLevel == 0) return;
  if (--g_mi.busyLevel == 0) {
    HWND frame = FrameWindow();
    if (frame) ModeIndPush(frame, MODEIND_READY, GetActiveWindow() == frame);
    g_mi.current = g_mi.savedByBusy;
  }
  CursorShowDefault();
}

int BusyLevel() { return g_mi.busyLevel; }

void CursorsLoad() {
  g_mi.hourglass = LoadCursor(0, IDC_WAIT);
  g_mi.arrow = LoadCursor(0, IDC_ARROW);
  g_mi.current = g_mi.hourglass;
  CursorShowDefault();
}

// Null asks for the arrow. The previous default is returned so the caller can put it back; the
// screen changes only with CursorShowDefault.
HCURSOR CursorSetDefault(HCURSOR cursor) {
  HCURSOR previous = g_mi.current;
  if (!cursor) cursor = g_mi.arrow ? g_mi.arrow : LoadCursor(0, IDC_ARROW);
  g_mi.current = cursor;
  return previous;
}

void CursorShowDefault() { SetCursor(g_mi.current); }

HCURSOR CursorDefault() { return g_mi.current; }

void CaptionShowHelp(UINT id) {
  HWND frame = FrameWindow();
  if (!frame || !g_mi.paintEnabled) return;
  char text[127] = "";
  LoadString(Resources(), id, text, sizeof text);
  RECT area = ModeIndCaptionArea(frame);
  ModeIndList* l = Find(frame);
  // The help line stops where the frame's indicators begin, so it doesn't wipe them. If no room is
  // left, nothing is drawn.
  if (l && !ExtentEmpty(l)) area.right = l->extent.left;
  if (area.right <= area.left) return;
  CaptionDC cdc(frame);
  if (!cdc.dc()) return;
  cdc.Fill(area, RGB(255, 255, 255));
  RECT local = cdc.Local(area);
  SetTextColor(cdc.dc(), RGB(0, 0, 0));
  ExtTextOut(cdc.dc(), local.left + BaseWidth(), local.top, ETO_CLIPPED, &local, text,
             static_cast<UINT>(std::strlen(text)), nullptr);
}

// The bar window "VXWINICN": the host's messages, the icon table built from the
// icon bitmap library, and the moving of a bar's resources between windows.
#include "iconbar/iconbar.h"

#include <cstring>

namespace {

// The library's module state.
struct LibraryState {
  HINSTANCE instance = 0;
};
LibraryState g_library;

constexpr int kStateWord = 0;  // window word 0 of a bar: its state block

template <class T>
T* Lock(HGLOBAL h) {
  // A handle of 0 and a failed lock both give null, so callers test one pointer. A non-null result
  // needs its own GlobalUnlock.
  return h ? static_cast<T*>(GlobalLock(h)) : nullptr;
}

// The RCDATA entries of one icon list: up to the first all-zero entry or the
// end of the resource.
int CopyIconList(HINSTANCE library, int id, IconBarTableEntry* out, int room) {
  HRSRC r = FindResource(library, MAKEINTRESOURCE(id), RT_RCDATA);
  if (r == 0)
    return 0;
  DWORD size = SizeofResource(library, r);
  HGLOBAL data = LoadResource(library, r);
  const auto* bytes = data ? reinterpret_cast<const BYTE*>(LockResource(data)) : nullptr;
  if (!bytes)
    return 0;
  int n = 0;
  // A trailing piece shorter than six bytes is ignored: 20 bytes give three entries.
  for (DWORD off = 0; off + 6 <= size && n < room; off += 6) {
    IconBarTableEntry e{};
    // The words are stored low byte first, so the bytes 2C 01 make 300.
    e.command = static_cast<WORD>(bytes[off] | bytes[off + 1] << 8);
    e.description = static_cast<WORD>(bytes[off + 2] | bytes[off + 3] << 8);
    e.bitmap = static_cast<WORD>(bytes[off + 4] | bytes[off + 5] << 8);
    if (e.command == 0 && e.description == 0 && e.bitmap == 0)
      break;
    out[n++] = e;
  }
  FreeResource(data);
  return n;
}

// An upper bound for the table: it counts whole six-byte records, a closing all-zero one included,
// and gives 0 for a list that does not exist.
int ListCapacity(HINSTANCE library, int id) {
  HRSRC r = FindResource(library, MAKEINTRESOURCE(id), RT_RCDATA);
  return r ? static_cast<int>(SizeofResource(library, r) / 6) : 0;
}

// Message 1025: the icon bitmap library and its icon table.
int LoadBitmaps(HWND bar, IconBarState& s, ATOM pathAtom, int base) {
  char path[kIconBarNameSize];
  IconBarAtomText(pathAtom, path);
  if (!path[0])
    return 0;
  HINSTANCE library = LoadLibrary(path);
  // LoadLibrary reports failure as a value below 32, which is why the handle is tested against 32
  // here and wherever a library is freed.
  if (library < 32)
    return 0;
  int room = ListCapacity(library, base) + ListCapacity(library, base + 1);
  HGLOBAL table = room > 0 ? GlobalAlloc(GHND, static_cast<DWORD>(room) * sizeof(IconBarTableEntry)) : 0;
  auto* entries = Lock<IconBarTableEntry>(table);
  if (!entries) {
    if (table)
      GlobalFree(table);
    FreeLibrary(library);
    return 0;
  }
  // The two lists lie one after the other in one table and `offered` marks the border between
  // them. With a base of 100 the lists are resources 100 and 101, and bitmap 102 gives the icon
  // size.
  int offered = CopyIconList(library, base, entries, room);
  int count = offered + CopyIconList(library, base + 1, entries + offered, room - offered);
  GlobalUnlock(table);

  // Loaded just to be measured. This comes before the old resources are released, so a library
  // without a usable bitmap leaves the bar as it was.
  HBITMAP cell = LoadBitmap(library, MAKEINTRESOURCE(base + 2));
  BITMAP bm{};
  if (cell == 0 || GetObject(cell, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
    if (cell)
      DeleteObject(cell);
    GlobalFree(table);
    FreeLibrary(library);
    return 0;
  }
  DeleteObject(cell);

  // A second load replaces the first; the layout's pictures came from the old
  // library, so they go with it.
  if (s.layout) {
    IconBarFreeLayout(s.layout, s.layoutCount);
    s.layout = 0;
    s.layoutCount = 0;
  }
  if (s.iconTable)
    GlobalFree(s.iconTable);
  if (s.library >= 32)
    FreeLibrary(s.library);
  s.iconWidth = static_cast<WORD>(bm.bmWidth);
  s.iconHeight = static_cast<WORD>(bm.bmHeight);
  s.iconTable = table;
  s.library = library;
  s.tableCount = static_cast<WORD>(count);
  s.offeredCount = static_cast<WORD>(offered);
  if (s.drawing)
    InvalidateRect(s.drawing, nullptr, TRUE);
  (void)bar;
  return 1;
}

// Leaves the customise table and the drawing window to the caller. The handles are cleared, so a
// second call finds nothing to free.
void FreeResources(IconBarState& s) {
  if (s.layout)
    IconBarFreeLayout(s.layout, s.layoutCount);
  if (s.iconTable)
    GlobalFree(s.iconTable);
  if (s.library >= 32)
    FreeLibrary(s.library);
  if (s.dragRect)
    GlobalFree(s.dragRect);
  s.layout = s.iconTable = s.dragRect = 0;
  s.library = 0;
  s.layoutCount = s.tableCount = s.offeredCount = 0;
}

// Message 1035: every entry of the old command takes the new command and its picture.
int CopyPicture(IconBarState& s, WPARAM oldCommand, LPARAM newCommand) {
  // Both must be plain command numbers; the macro atoms of custom icons are refused.
  if (oldCommand >= kIconBarAtomBase || static_cast<WPARAM>(newCommand) >= kIconBarAtomBase)
    return 0;
  const IconBarTableEntry* target = IconBarFindCommand(s, static_cast<WORD>(newCommand));
  auto* e = Lock<IconBarEntry>(s.layout);
  if (!e || !target) {
    if (e)
      GlobalUnlock(s.layout);
    return 0;
  }
  int changed = 0;
  for (int i = 0; i < s.layoutCount; ++i) {
    // Entries that show a bitmap file keep their picture even when the command matches.
    if (e[i].command != oldCommand || IconBarIsAtom(e[i].picture))
      continue;
    // The old picture is deleted once no other entry holds it: when three entries share it, the
    // first two drops leave it alone and the third deletes it. Entries changed earlier in the loop
    // can lend the new picture to later ones.
    HBITMAP old = e[i].bitmap;
    e[i].bitmap = 0;
    if (old)
      IconBarDropPicture(old, e, s.layoutCount, i);
    e[i].command = static_cast<WORD>(newCommand);
    e[i].picture = target->bitmap;
    e[i].bitmap = IconBarGetPicture(s, e, s.layoutCount, e[i].command, e[i].picture);
    ++changed;
  }
  GlobalUnlock(s.layout);
  if (changed && s.visible && s.drawing) {
    InvalidateRect(s.drawing, nullptr, FALSE);
    UpdateWindow(s.drawing);
  }
  return changed ? 1 : 0;
}

// Message 1043: the state moves into a new block for the host.
LRESULT SaveState(IconBarState& s) {
  HGLOBAL block = GlobalAlloc(GHND, sizeof(IconBarState));
  auto* copy = Lock<IconBarState>(block);
  if (!copy)
    return 0;
  *copy = s;
  GlobalUnlock(block);
  // The handles now belong to the block, so they are cleared here; otherwise destroying the bar
  // would free what the host is keeping. The drawing window, its visibility and the floating flag
  // stay with the bar.
  s.layout = 0;
  s.library = 0;
  s.iconTable = 0;
  s.callback = nullptr;
  s.layoutCount = s.tableCount = s.offeredCount = 0;
  s.dragRect = s.customise = 0;
  s.pressed = -1;
  return block;
}

// Frees what the bar holds before taking over the saved handles. The block itself stays with the
// host and still lists those handles, so it must not go to DiscardState afterwards, which would
// free them under the bar.
void RestoreState(IconBarState& s, HGLOBAL block) {
  auto* from = Lock<IconBarState>(block);
  if (!from)
    return;
  FreeResources(s);
  s.layout = from->layout;
  s.library = from->library;
  s.iconTable = from->iconTable;
  s.callback = from->callback;
  s.layoutCount = from->layoutCount;
  s.tableCount = from->tableCount;
  s.pressed = from->pressed;
  s.pressX = from->pressX;
  s.pressY = from->pressY;
  s.dragRect = from->dragRect;
  s.customise = from->customise;
  s.offeredCount = from->offeredCount;
  s.hostValue = from->hostValue;
  GlobalUnlock(block);
}

void DiscardState(HGLOBAL block) {
  auto* from = Lock<IconBarState>(block);
  if (!from)
    return;
  // Worked on as a local copy, so the block can be unlocked before its contents and then the block
  // itself are freed.
  IconBarState held = *from;
  GlobalUnlock(block);
  FreeResources(held);
  GlobalFree(block);
}

// A floating window adds its sizing frame on both sides, a docked one a single border width per
// axis: with a frame of 4, a client width of 200 gives 208.
LRESULT FrameSize(const IconBarState& s) {
  RECT rc{};
  GetClientRect(s.drawing, &rc);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (s.floating) {
    w += 2 * GetSystemMetrics(SM_CXFRAME);
    h += 2 * GetSystemMetrics(SM_CYFRAME);
  } else {
    w += GetSystemMetrics(SM_CXBORDER);
    h += GetSystemMetrics(SM_CYBORDER);
  }
  return MAKELONG(w, h);
}

// A floating bar reports the outer corner of its frame in screen coordinates, a docked one its
// client corner in the coordinates of the owner, or of the parent when there is no owner.
LRESULT Position(const IconBarState& s, HWND bar) {
  POINT p{0, 0};
  ClientToScreen(s.drawing, &p);
  if (s.floating) {
    p.x = static_cast<int16_t>(p.x - GetSystemMetrics(SM_CXFRAME));
    p.y = static_cast<int16_t>(p.y - GetSystemMetrics(SM_CYFRAME));
  } else if (HWND parent = GetWindow(bar, GW_OWNER) ? GetWindow(bar, GW_OWNER) : GetParent(bar)) {
    ScreenToClient(parent, &p);
  }
  // The caller must read both halves as signed: -4 travels as 0xFFFC.
  return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

}  // namespace

HINSTANCE IconBarInstance() { return g_library.instance; }

// The block stays locked on return, so a non-null result must be matched by a GlobalUnlock of the
// handle in window word 0.
IconBarState* IconBarStateOf(HWND bar) {
  HGLOBAL h = bar ? GetWindowWord(bar, kStateWord) : 0;
  return h ? static_cast<IconBarState*>(GlobalLock(h)) : nullptr;
}

void IconBarAtomText(ATOM atom, char* text) {
  // The buffer must hold kIconBarNameSize bytes. An atom of 0 or one that no longer exists gives
  // an empty string, which callers test for.
  text[0] = '\0';
  if (atom == 0 || GlobalGetAtomName(atom, text, kIconBarNameSize) == 0)
    text[0] = '\0';
}

// The first match wins, so a command in both lists takes its entry from the first. The pointer
// holds until another library load or a release of the resources frees the table.
const IconBarTableEntry* IconBarFindCommand(const IconBarState& s, WORD command) {
  auto* t = static_cast<const IconBarTableEntry*>(s.iconTable ? GlobalLock(s.iconTable) : nullptr);
  if (!t)
    return nullptr;
  const IconBarTableEntry* found = nullptr;
  for (int i = 0; i < s.tableCount && !found; ++i)
    if (t[i].command == command)
      found = &t[i];
  GlobalUnlock(s.iconTable);
  return found;  // the block stays where it is while the bar holds it
}

void IconBarDescription(const IconBarState& s, WORD command, char* text, int size) {
  text[0] = '\0';
  const IconBarTableEntry* e = IconBarFindCommand(s, command);
  if (e && s.library >= 32 && LoadString(s.library, e->description, text, size) <= 0)
    text[0] = '\0';
}

void IconBarFreeLayout(HGLOBAL layout, int count) {
  auto* e = static_cast<IconBarEntry*>(layout ? GlobalLock(layout) : nullptr);
  if (!e)
    return;
  for (int i = 0; i < count; ++i) {
    if (e[i].bitmap) {
      HBITMAP b = e[i].bitmap;
      // Later entries with the same bitmap are cleared before it is deleted. For pictures A, B, A
      // the first step clears entries 0 and 2, so A is deleted once. Atoms need no such care,
      // because each entry holds its own reference.
      for (int j = i; j < count; ++j)
        if (e[j].bitmap == b)
          e[j].bitmap = 0;
      DeleteObject(b);
    }
    if (IconBarIsAtom(e[i].command))
      GlobalDeleteAtom(e[i].command);
    if (IconBarIsAtom(e[i].picture))
      GlobalDeleteAtom(e[i].picture);
  }
  GlobalUnlock(layout);
  GlobalFree(layout);
}

// Dispatch has two stages: the first switch serves messages that need just the state block, the
// second those that need a live drawing window. WM_CREATE comes before both because it makes the
// block.
LRESULT ICONBARPROC(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    HGLOBAL block = GlobalAlloc(GHND, sizeof(IconBarState));
    // Returning -1 from WM_CREATE makes the creation of the window fail.
    if (!block)
      return -1;
    SetWindowWord(bar, kStateWord, block);
    if (auto* fresh = Lock<IconBarState>(block)) {
      fresh->pressed = -1;
      fresh->mouse = kMouseRaised;
      GlobalUnlock(block);
    }
    IconBarCreateDrawing(bar, false);
    return 0;
  }
  IconBarState* s = IconBarStateOf(bar);
  // Windows sends messages before WM_CREATE and after the block is gone; these have no state and
  // take the default path.
  if (!s)
    return DefWindowProc(bar, message, wParam, lParam);
  HGLOBAL block = GetWindowWord(bar, kStateWord);
  // Undoes the lock taken by IconBarStateOf on each return below. Handlers may lock the block
  // again, since the lock count nests.
  struct Unlock {
    HGLOBAL h;
    ~Unlock() { GlobalUnlock(h); }
  } unlock{block};

  switch (message) {
    case WM_DESTROY:
      FreeResources(*s);
      if (s->customise)
        GlobalFree(s->customise);
      s->customise = 0;
      IconBarDestroyDrawing(bar);
      return 0;
    case WM_NCDESTROY:
      // The lock has to go before the block is freed, and the guard's handle is cleared so that it
      // does not unlock freed memory. `s` must not be used after this.
      GlobalUnlock(block);
      unlock.h = 0;
      GlobalFree(block);
      SetWindowWord(bar, kStateWord, 0);
      return DefWindowProc(bar, message, wParam, lParam);
    case WM_ENABLE:
      if (s->drawing)
        EnableWindow(s->drawing, static_cast<BOOL>(wParam));
      return 0;
    case WM_ICONBAR_LOADBITMAPS:
      return LoadBitmaps(bar, *s, static_cast<ATOM>(wParam), LOWORD(lParam));
    case WM_ICONBAR_LOADLAYOUT:
      return IconBarReadLayout(bar, static_cast<ATOM>(wParam));
    case WM_ICONBAR_CUSTOMIZE:
      return IconBarCustomise(bar, static_cast<ATOM>(wParam), reinterpret_cast<FARPROC>(lParam));
    case WM_ICONBAR_SAVELAYOUT:
      return IconBarWriteLayout(bar, static_cast<ATOM>(wParam));
    case WM_ICONBAR_SETCALLBACK:
      s->callback = reinterpret_cast<FARPROC>(lParam);
      return 0;
    case WM_ICONBAR_GETLONG:
      return static_cast<LRESULT>(s->hostValue);
    case WM_ICONBAR_SETLONG:
      s->hostValue = static_cast<DWORD>(lParam);
      return 0;
    case WM_ICONBAR_SAVESTATE:
      return SaveState(*s);
    case WM_ICONBAR_RESTORESTATE:
      RestoreState(*s, static_cast<HGLOBAL>(wParam));
      if (s->drawing)
        InvalidateRect(s->drawing, nullptr, TRUE);
      return 0;
    case WM_ICONBAR_SETPLACEMENT:
      // In spite of the message's name, this frees a block from WM_ICONBAR_SAVESTATE with the
      // resources it holds, for a host that will not restore it.
      DiscardState(static_cast<HGLOBAL>(wParam));
      return 0;
    case WM_ICONBAR_GETFLOATING:
      return s->floating;
    case WM_ICONBAR_GETVISIBLE:
      return s->visible;
    case WM_ICONBAR_GETSIZE:
      return MAKELONG(s->iconWidth, s->iconHeight);
    case WM_ICONBAR_SETFLOATING:
      // Compared as truth values, so a wParam of 2 on a floating bar changes nothing. A real
      // change replaces the drawing window and clears the visible flag, so the host has to send
      // WM_ICONBAR_SHOW again.
      if ((wParam != 0) != (s->floating != 0)) {
        IconBarDestroyDrawing(bar);
        s->visible = 0;
        s->floating = wParam != 0;
        IconBarCreateDrawing(bar, s->floating != 0);
      }
      return 0;
    default:
      break;
  }

  // The rest work on the drawing window and do nothing without one.
  if (s->drawing == 0 || !IsWindow(s->drawing))
    return message >= WM_ICONBAR_LOADBITMAPS && message <= WM_ICONBAR_SETCALLBACK ? 0
                                                                                   : DefWindowProc(bar, message, wParam, lParam);
  switch (message) {
    case WM_ICONBAR_SHOW:
      s->visible = 1;
      ShowWindow(s->drawing, SW_SHOWNOACTIVATE);
      return 0;
    case WM_ICONBAR_HIDE:
      s->visible = 0;
      ShowWindow(s->drawing, SW_HIDE);
      return 0;
    case WM_ICONBAR_REPAINT:
      InvalidateRect(s->drawing, nullptr, TRUE);
      return 0;
    case WM_ICONBAR_SETSIZE:
      SetWindowPos(s->drawing, 0, 0, 0, static_cast<int>(wParam), static_cast<int>(lParam),
                   SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER);
      return 0;
    case WM_ICONBAR_MOVE:
      // The casts keep negative coordinates, for a window partly off the left or top edge.
      SetWindowPos(s->drawing, 0, static_cast<int16_t>(wParam), static_cast<int16_t>(lParam), 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
      return 0;
    case WM_ICONBAR_COPYPICTURE:
      return CopyPicture(*s, wParam, lParam);
    case WM_ICONBAR_GETPOS:
      return Position(*s, bar);
    case WM_ICONBAR_GETFRAMESIZE:
      return FrameSize(*s);
    default:
      break;
  }
  return DefWindowProc(bar, message, wParam, lParam);
}

namespace {

int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_library.instance = instance;
  WNDCLASS wc{};
  // Makes the class available to the host program, not just to this module.
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = ICONBARPROC;
  // Room for one 16-bit word, the state handle at kStateWord.
  wc.cbWndExtra = 2;
  wc.hInstance = instance;
  wc.lpszClassName = "VXWINICN";
  return RegisterClass(&wc) != 0 ? 1 : 0;
}

int Wep(int) {
  UnregisterClass("VXWINICN", g_library.instance);
  UnregisterClass("PaintWindow", g_library.instance);
  return 1;
}

}  // namespace

TAV_EXPORT_TABLE {
  static const EXPORTENTRY table[] = {
      TAV_EXPORT("LIBMAIN", LibMain),       TAV_EXPORT("WEP", Wep),
      TAV_EXPORT("ICONBARPROC", ICONBARPROC), TAV_EXPORT("PAINTPROC", PAINTPROC),
      TAV_EXPORT("SELECTION", SELECTION),   {nullptr, nullptr},
  };
  return table;
}

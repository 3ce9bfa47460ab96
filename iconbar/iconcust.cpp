// The layout file ("ICN", a count, then one entry per icon) and the customise
// dialog "Customize Tapdeck", where icons are dragged from the available lists
// into the list of selected icons.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "iconbar/iconbar.h"

namespace {

// Dialog controls.
constexpr int kTextDescription = 204;
constexpr int kListAvailable = 207;
constexpr int kListSelected = 208;
constexpr int kButtonAssign = 209;
constexpr int kListCustom = 210;
constexpr int kSeparator = 213;
// The group box whose top edge is the dialog's new bottom when custom icons are not allowed.
constexpr int kGroupCustom = 220;

// Marks a free place in the selected list; the first one ends the layout that OK takes over.
constexpr DWORD kEmptySlot = 0xFFFFFFFFu;

// One list item in a DWORD, command high and picture low: command 300 with picture 5 is
// 0x012C0005.
DWORD ItemData(WORD command, WORD picture) { return MAKELONG(picture, command); }
WORD ItemCommand(DWORD data) { return HIWORD(data); }
WORD ItemPicture(DWORD data) { return LOWORD(data); }

// The one customise dialog that can run at a time.
struct Customising {
  HWND bar = 0;
  HWND dialog = 0;
  int capacity = 0;                // slots of Selected Icons: twice the offered icons
  std::vector<DWORD> selected;     // list 208: filled part, then empty slots
  // A drag in progress.
  bool dragging = false;
  int sourceList = 0;
  int sourceIndex = -1;
  DWORD dragData = kEmptySlot;
  // Borrowed from the customise table, so the drag must not delete it; `saved` below belongs to
  // the drag and is deleted by EndDrag.
  HBITMAP dragPicture = 0;
  POINT grab{};                    // the point of the picture held under the pointer
  HBITMAP saved = 0;               // the dialog's pixels under the picture
  POINT savedAt{};
  bool shown = false;
};
// Reset before and after the dialog runs, so no handle or list survives into the next one.
Customising g_custom;

// ---- Locking helpers.

template <class T>
T* Lock(HGLOBAL h) {
  return h ? static_cast<T*>(GlobalLock(h)) : nullptr;
}

// Holds the lock of IconBarStateOf for a scope. It cannot be copied, since a copy would unlock the
// block a second time.
class StateLock {
 public:
  explicit StateLock(HWND bar) : bar_(bar), s_(IconBarStateOf(bar)) {}
  ~StateLock() {
    if (s_)
      GlobalUnlock(GetWindowWord(bar_, 0));
  }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
  IconBarState* get() const { return s_; }

 private:
  HWND bar_;
  IconBarState* s_;
};

// ---- The layout file.

// Reads a NUL-terminated field at `at`; false when the data ends first.
bool TakeName(const std::vector<BYTE>& data, size_t& at, std::string& out) {
  out.clear();
  for (size_t i = at; i < data.size(); ++i) {
    if (data[i] == 0) {
      out.assign(reinterpret_cast<const char*>(&data[at]), i - at);
      // Moves past the terminator, to the next field: "AB" and its NUL read at 10 leave `at` at
      // 13. On failure `at` does not move.
      at = i + 1;
      return true;
    }
  }
  return false;
}

bool ReadWholeFile(const char* path, std::vector<BYTE>& data) {
  OFSTRUCT of{};
  HFILE f = OpenFile(path, &of, OF_READ | OF_SHARE_DENY_WRITE);
  if (f == HFILE_ERROR)
    return false;
  LONG size = _llseek(f, 0, SEEK_END);
  // Files over 1 MB are refused before memory is taken for them.
  bool ok = size >= 0 && size <= (1 << 20) && _llseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    data.resize(static_cast<size_t>(size));
    for (size_t done = 0; ok && done < data.size();) {
      // Reading in pieces keeps the count within 16 bits and clear of the error value; a short
      // read counts as failure.
      UINT piece = static_cast<UINT>(std::min<size_t>(32767, data.size() - done));
      ok = _lread(f, data.data() + done, piece) == piece;
      done += piece;
    }
  }
  _lclose(f);
  return ok;
}

}  // namespace

int IconBarReadLayout(HWND bar, ATOM pathAtom) {
  StateLock lock(bar);
  IconBarState* s = lock.get();
  if (!s)
    return 0;
  char path[kIconBarNameSize];
  IconBarAtomText(pathAtom, path);
  std::vector<BYTE> data;
  // Five bytes are the shortest layout: the three letters and the count. Up to this point a
  // failure leaves the current layout on the bar.
  if (!path[0] || !ReadWholeFile(path, data) || data.size() < 5 || std::memcmp(data.data(), "ICN", 3) != 0)
    return 0;
  int stored = data[3] | data[4] << 8;
  // The bitmap library has to be loaded first, because its table sets the limit: with 20 table
  // entries a stored count of 50 is cut to 40, and with no table the result is an empty layout.
  int count = std::min(stored, 2 * static_cast<int>(s->tableCount));

  if (s->layout)
    IconBarFreeLayout(s->layout, s->layoutCount);
  s->layout = 0;
  s->layoutCount = 0;
  if (count <= 0)
    return 1;
  HGLOBAL layout = GlobalAlloc(GHND, static_cast<DWORD>(count) * sizeof(IconBarEntry));
  auto* e = Lock<IconBarEntry>(layout);
  if (!e) {
    if (layout)
      GlobalFree(layout);
    return 0;
  }
  int kept = 0;
  size_t at = 5;
  std::string name;
  for (int i = 0; i < count && at < data.size(); ++i) {
    // The command: a 0 byte and a u16, or a macro name.
    IconBarEntry entry{};
    bool macro = false;
    // A macro name cannot begin with a NUL, so a 0 byte marks a number: 00 2C 01 is command 300.
    if (data[at] == 0) {
      if (at + 3 > data.size())
        break;
      entry.command = static_cast<WORD>(data[at + 1] | data[at + 2] << 8);
      at += 3;
    } else {
      if (!TakeName(data, at, name))
        break;  // a field without its terminator ends the data
      macro = true;
      // An over-long name gets atom 0 and its entry is skipped below, but its bytes have been
      // consumed, so the next entry still starts in the right place.
      entry.command = name.size() < kIconBarNameSize ? GlobalAddAtom(name.c_str()) : 0;
    }
    if (at >= data.size()) {
      if (macro && entry.command)
        GlobalDeleteAtom(entry.command);
      break;
    }
    // The picture: a 0 byte, or a bitmap file's path.
    if (data[at] == 0) {
      ++at;
      // The file holds no bitmap number for a library icon, so it is looked up by command. A macro
      // has no library picture and is skipped when its picture byte is 0.
      const IconBarTableEntry* t = macro ? nullptr : IconBarFindCommand(*s, entry.command);
      if (t) {
        entry.picture = t->bitmap;
        // `kept` limits the search for a shared picture to the entries filled so far.
        entry.bitmap = IconBarGetPicture(*s, e, kept, entry.command, entry.picture);
      }
    } else {
      if (!TakeName(data, at, name)) {
        if (macro && entry.command)
          GlobalDeleteAtom(entry.command);
        break;
      }
      entry.picture = name.size() < kIconBarNameSize ? GlobalAddAtom(name.c_str()) : 0;
      if (entry.picture)
        entry.bitmap = IconBarGetPicture(*s, e, kept, entry.command, entry.picture);
      // A path whose file gives no picture gives its atom back here, because the skip below
      // releases just the macro's atom.
      if (!entry.bitmap && entry.picture)
        GlobalDeleteAtom(entry.picture);
    }
    if (entry.bitmap == 0 || entry.command == 0) {
      // The entry is not in the array yet, so there is none to leave out of the search, hence -1.
      if (entry.bitmap)
        IconBarDropPicture(entry.bitmap, e, kept, -1);
      if (macro && entry.command)
        GlobalDeleteAtom(entry.command);
      continue;  // a command the library does not offer, or a picture that does not load
    }
    e[kept++] = entry;
  }
  GlobalUnlock(layout);
  s->layout = layout;
  // Skipped entries leave no gaps: of ten stored entries with two that cannot be loaded, eight are
  // kept and counted.
  s->layoutCount = static_cast<WORD>(kept);
  if (s->drawing)
    InvalidateRect(s->drawing, nullptr, TRUE);
  return 1;
}

int IconBarWriteLayout(HWND bar, ATOM pathAtom) {
  StateLock lock(bar);
  IconBarState* s = lock.get();
  if (!s)
    return 0;
  char path[kIconBarNameSize];
  IconBarAtomText(pathAtom, path);
  if (!path[0])
    return 0;
  // The count is written low byte first, as IconBarReadLayout reads it: 300 becomes 2C 01.
  std::vector<BYTE> out{'I', 'C', 'N', static_cast<BYTE>(s->layoutCount & 0xFF),
                        static_cast<BYTE>(s->layoutCount >> 8)};
  if (s->layoutCount > 0) {
    auto* e = Lock<IconBarEntry>(s->layout);
    if (!e)
      return 0;  // the file on disk stays as it was
    char name[kIconBarNameSize];
    for (int i = 0; i < s->layoutCount; ++i) {
      if (IconBarIsAtom(e[i].command)) {
        IconBarAtomText(e[i].command, name);
        // The extra 1 takes the terminating NUL along, which the reader needs to find the end of
        // the field.
        out.insert(out.end(), name, name + std::strlen(name) + 1);
      } else {
        out.push_back(0);
        out.push_back(static_cast<BYTE>(e[i].command & 0xFF));
        out.push_back(static_cast<BYTE>(e[i].command >> 8));
      }
      if (IconBarIsAtom(e[i].picture)) {
        IconBarAtomText(e[i].picture, name);
        out.insert(out.end(), name, name + std::strlen(name) + 1);
      } else {
        // The bitmap number is left out on purpose of the format: the reader finds it through the
        // command in whichever library is loaded then.
        out.push_back(0);
      }
    }
    GlobalUnlock(s->layout);
  }
  // Written beside the layout file and put in its place whole, so a failed
  // write never leaves a short layout behind.
  std::string temp = std::string(path) + "~";
  OFSTRUCT of{};
  HFILE f = OpenFile(temp.c_str(), &of, OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE);
  if (f == HFILE_ERROR)
    return 0;
  bool ok = true;
  for (size_t done = 0; ok && done < out.size();) {
    UINT piece = static_cast<UINT>(std::min<size_t>(32767, out.size() - done));
    ok = _lwrite(f, reinterpret_cast<LPCSTR>(out.data() + done), piece) == piece;
    done += piece;
  }
  // The file is closed even after a failed write, and a failed close counts as a failed write.
  ok = _lclose(f) == 0 && ok;
  if (ok && DosReplaceFile(temp.c_str(), path) == 0)
    return 1;
  // Reached after a failed write or replacement: the partial copy goes and the old layout file
  // remains.
  OpenFile(temp.c_str(), &of, OF_DELETE);
  return 0;
}

namespace {

// ---- The customise table.

IconBarCustomiseTable* TableOf(const IconBarState& s) { return Lock<IconBarCustomiseTable>(s.customise); }

// `keepPictures` is for the time after OK, when the layout owns the pictures; after Cancel they
// are deleted with the table.
void FreeTable(IconBarState& s, bool keepPictures) {
  auto* t = TableOf(s);
  if (t) {
    for (int i = 0; i < t->total; ++i) {
      if (!keepPictures && t->entries[i].bitmap) {
        HBITMAP b = t->entries[i].bitmap;
        // Entries can share a picture, so the later holders are cleared before it is deleted.
        for (int j = i; j < t->total; ++j)
          if (t->entries[j].bitmap == b)
            t->entries[j].bitmap = 0;
        DeleteObject(b);
      }
      // Entries before this index carry plain numbers from the icon table; those from here on own
      // a reference to their path atom and, if set, their macro atom.
      if (i >= t->tableCount) {
        if (IconBarIsAtom(t->entries[i].command))
          GlobalDeleteAtom(t->entries[i].command);
        if (IconBarIsAtom(t->entries[i].picture))
          GlobalDeleteAtom(t->entries[i].picture);
      }
    }
    GlobalUnlock(s.customise);
  }
  if (s.customise)
    GlobalFree(s.customise);
  s.customise = 0;
}

// The picture the dialog shows for an item.
HBITMAP PictureFor(const IconBarState& s, DWORD data) {
  if (data == kEmptySlot)
    return 0;
  auto* t = TableOf(s);
  if (!t)
    return 0;
  HBITMAP found = 0;
  WORD command = ItemCommand(data), picture = ItemPicture(data);
  for (int i = 0; i < t->total && !found; ++i) {
    const IconBarEntry& e = t->entries[i];
    // A file's picture is found by its path atom, a library picture by its command among the
    // icon-table entries. Comparing atoms works across layout and table because adding the same
    // global string again returns the same atom.
    if (IconBarIsAtom(picture) ? e.picture == picture : (i < t->tableCount && e.command == command))
      found = e.bitmap;
  }
  GlobalUnlock(s.customise);
  return found;
}

bool BuildTable(IconBarState& s, ATOM folder, FARPROC customProc) {
  auto* icons = Lock<IconBarTableEntry>(s.iconTable);
  if (!icons)
    return false;
  std::vector<IconBarEntry> entries;
  for (int i = 0; i < s.tableCount; ++i)
    entries.push_back(IconBarEntry{icons[i].command, icons[i].bitmap, 0});
  GlobalUnlock(s.iconTable);
  // Passing `i` as the count limits sharing to the entries already loaded before this one.
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i].bitmap = IconBarGetPicture(s, entries.data(), static_cast<int>(i), entries[i].command, entries[i].picture);
  size_t tableCount = entries.size();

  if (customProc) {
    char dir[kIconBarNameSize];
    IconBarAtomText(folder, dir);
    std::string base = dir[0] ? std::string(dir) + "\\" : std::string();
    std::string pattern = base + "*.BMP";
    char oem[kIconBarNameSize * 2];
    // DOS searches use the OEM character set, while the file functions and atoms here use ANSI, so
    // the pattern is converted on the way in and the found names on the way out.
    AnsiToOemBuff(pattern.c_str(), oem, static_cast<UINT>(pattern.size() + 1));
    DOSFINDDATA found{};
    auto* layout = Lock<IconBarEntry>(s.layout);
    for (WORD r = DosFindFirst(oem, 0, &found); r == 0; r = DosFindNext(&found)) {
      char name[256];
      OemToAnsiBuff(found.name, name, static_cast<UINT>(std::strlen(found.name) + 1));
      std::string full = base + name;
      HBITMAP picture = full.size() < kIconBarNameSize ? IconBarReadBitmapFile(full.c_str(), s.iconWidth, s.iconHeight) : 0;
      if (!picture) {
        DosFindClose(&found);
        break;  // the search stops at the first file that gives no picture
      }
      ATOM fileAtom = GlobalAddAtom(full.c_str());
      ATOM macro = 0;
      // A file that the layout already uses takes over the macro assigned there, from the first
      // entry that names it, with an atom reference of its own. A file without one starts with
      // command 0.
      for (int i = 0; layout && i < s.layoutCount && !macro; ++i) {
        if (!IconBarIsAtom(layout[i].picture) || !IconBarIsAtom(layout[i].command))
          continue;
        char other[kIconBarNameSize];
        IconBarAtomText(layout[i].picture, other);
        if (lstrcmpi(other, full.c_str()) == 0) {
          char macroName[kIconBarNameSize];
          IconBarAtomText(layout[i].command, macroName);
          macro = GlobalAddAtom(macroName);
        }
      }
      entries.push_back(IconBarEntry{macro, fileAtom, picture});
    }
    if (layout)
      GlobalUnlock(s.layout);
  }

  // The structure already contains one entry, so n entries get room for n + 1 and an empty table
  // is still a whole structure.
  DWORD bytes = static_cast<DWORD>(sizeof(IconBarCustomiseTable) + entries.size() * sizeof(IconBarEntry));
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  auto* t = Lock<IconBarCustomiseTable>(h);
  if (!t) {
    for (size_t i = 0; i < entries.size(); ++i) {
      // With `i` as the count, a shared picture is deleted at its first holder: for A, B, A the
      // third entry finds A in entry 0 and leaves it alone.
      IconBarDropPicture(entries[i].bitmap, entries.data(), static_cast<int>(i), -1);
      if (i >= tableCount) {
        if (entries[i].command)
          GlobalDeleteAtom(entries[i].command);
        GlobalDeleteAtom(entries[i].picture);
      }
    }
    if (h)
      GlobalFree(h);
    return false;
  }
  t->total = static_cast<WORD>(entries.size());
  t->layoutCount = s.layoutCount;
  t->customProc = customProc;
  t->tableCount = static_cast<WORD>(tableCount);
  std::copy(entries.begin(), entries.end(), t->entries);
  GlobalUnlock(h);
  s.customise = h;
  return true;
}

// ---- The dialog.

int CellWidth(const IconBarState& s) { return s.iconWidth ? s.iconWidth : 1; }
// At least 1, as is the width, because DropSlot divides by both before an icon size need be known.
int CellHeight(const IconBarState& s) { return s.iconHeight ? s.iconHeight : 1; }

void FillList(HWND dialog, int id, const std::vector<DWORD>& items) {
  HWND list = GetDlgItem(dialog, id);
  // Redrawing is off while the list is rebuilt, so it is painted once at the end instead of after
  // each item.
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  for (DWORD d : items) {
    LRESULT at = SendMessage(list, LB_ADDSTRING, 0, static_cast<LPARAM>(d));
    // A negative index means the item could not be added, so there is nothing to attach data to.
    if (at >= 0)
      SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(d));
  }
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// Counts up to the first empty slot. Drop and TakeLayout depend on the icons standing together at
// the front; one behind a gap would be lost on OK.
int Filled(const Customising& c) {
  int n = 0;
  while (n < static_cast<int>(c.selected.size()) && c.selected[n] != kEmptySlot)
    ++n;
  return n;
}

void Centre(HWND dialog, HWND over) {
  RECT d{}, o{};
  GetWindowRect(dialog, &d);
  if (over && IsWindow(over))
    GetWindowRect(over, &o);
  else
    o = RECT{0, 0, static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN)), static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN))};
  int w = d.right - d.left, h = d.bottom - d.top;
  int x = o.left + ((o.right - o.left) - w) / 2, y = o.top + ((o.bottom - o.top) - h) / 2;
  // The lower limit comes last, so an oversized dialog keeps its top left corner in view: 700 wide
  // on a 640 screen gives -60 here and 0 after the next step.
  x = std::min(x, GetSystemMetrics(SM_CXSCREEN) - w);
  y = std::min(y, GetSystemMetrics(SM_CYSCREEN) - h);
  x = std::max(x, 0);
  y = std::max(y, 0);
  SetWindowPos(dialog, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void InitDialog(HWND dialog, IconBarState& s) {
  Customising& c = g_custom;
  auto* t = TableOf(s);
  if (!t)
    return;
  for (int id : {kListAvailable, kListSelected, kListCustom}) {
    HWND list = GetDlgItem(dialog, id);
    SendMessage(list, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(CellWidth(s)), 0);
    SendMessage(list, LB_SETITEMHEIGHT, 0, CellHeight(s));
  }
  std::vector<DWORD> available;
  // Just the first resource list is offered for dragging. Icons of the second can still stand in
  // the layout, and their pictures are found in the table.
  for (int i = 0; i < s.offeredCount && i < t->tableCount; ++i)
    available.push_back(ItemData(t->entries[i].command, t->entries[i].picture));
  std::vector<DWORD> custom;
  for (int i = t->tableCount; i < t->total; ++i)
    custom.push_back(ItemData(t->entries[i].command, t->entries[i].picture));
  bool withCustom = t->customProc != nullptr;
  GlobalUnlock(s.customise);

  // The size of the selected list for the whole dialog: 12 offered icons give 24 slots, and layout
  // entries beyond them are left out.
  c.capacity = 2 * s.offeredCount;
  c.selected.clear();
  if (auto* e = Lock<IconBarEntry>(s.layout)) {
    char name[kIconBarNameSize];
    for (int i = 0; i < s.layoutCount && static_cast<int>(c.selected.size()) < c.capacity; ++i) {
      if (IconBarIsAtom(e[i].picture)) {
        // A bitmap file shows only when custom icons are allowed and its atom still exists.
        if (!withCustom || GlobalGetAtomName(e[i].picture, name, sizeof name) == 0)
          continue;
      }
      c.selected.push_back(ItemData(e[i].command, e[i].picture));
    }
    GlobalUnlock(s.layout);
  }
  // Filled up with empty slots, so the list has its full length and a drop can land behind the
  // last icon.
  while (static_cast<int>(c.selected.size()) < c.capacity)
    c.selected.push_back(kEmptySlot);

  FillList(dialog, kListAvailable, available);
  FillList(dialog, kListSelected, c.selected);
  FillList(dialog, kListCustom, custom);
  if (!withCustom) {
    // Cut the dialog off at the top of the custom icons' group.
    EnableWindow(GetDlgItem(dialog, kListCustom), FALSE);
    RECT group{}, win{}, client{};
    GetWindowRect(GetDlgItem(dialog, kGroupCustom), &group);
    GetWindowRect(dialog, &win);
    GetClientRect(dialog, &client);
    POINT top{0, 0};
    ClientToScreen(dialog, &top);
    // The height of caption and borders. SetWindowPos takes the outer size, so a group 150 pixels
    // below the client top with 25 of these gives a height of 175.
    int chrome = (win.bottom - win.top) - (client.bottom - client.top);
    int height = (group.top - top.y) + chrome;
    SetWindowPos(dialog, 0, 0, 0, win.right - win.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  HWND bar = c.bar;
  HWND owner = GetWindow(bar, GW_OWNER);
  Centre(dialog, owner ? owner : GetParent(bar));
}

void DrawItem(const IconBarState& s, const DRAWITEMSTRUCT& di) {
  if (di.CtlID == kSeparator) {
    RECT rc = di.rcItem;
    FillRect(di.hDC, &rc, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    HBITMAP mark = LoadBitmap(IconBarInstance(), MAKEINTRESOURCE(kIconBarSeparatorBitmap));
    BITMAP bm{};
    if (mark && GetObject(mark, sizeof bm, &bm)) {
      HDC mem = CreateCompatibleDC(di.hDC);
      HGDIOBJ old = SelectObject(mem, mark);
      int h = rc.bottom - rc.top, x = rc.left + ((rc.right - rc.left) - bm.bmWidth) / 2;
      // Five marks spread over the height: with 120 pixels they start at 20, 40, 60, 80 and 100.
      for (int i = 0; i < 5; ++i)
        BitBlt(di.hDC, x, rc.top + h / 6 + i * h / 6, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    if (mark)
      DeleteObject(mark);
    return;
  }
  // Windows sends -1 for a list box without items, when there is just the focus to draw.
  if (di.itemID == static_cast<UINT>(-1))
    return;
  RECT rc = di.rcItem;
  FillRect(di.hDC, &rc, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  DWORD data = static_cast<DWORD>(di.itemData);
  // An empty slot has no picture and stays a plain grey cell.
  HBITMAP picture = PictureFor(s, data);
  if (!picture)
    return;
  HDC mem = CreateCompatibleDC(di.hDC);
  HGDIOBJ old = SelectObject(mem, picture);
  BitBlt(di.hDC, rc.left, rc.top, s.iconWidth, s.iconHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// The dragged picture: the dialog's pixels under it are kept and put back.
void HidePicture(HWND dialog, const IconBarState& s) {
  Customising& c = g_custom;
  // Does nothing when no picture is on screen, so ShowPicture and EndDrag can call it without
  // asking first.
  if (!c.shown || !c.saved)
    return;
  HDC dc = GetDC(dialog);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, c.saved);
  BitBlt(dc, c.savedAt.x, c.savedAt.y, s.iconWidth, s.iconHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(dialog, dc);
  c.shown = false;
}

void ShowPicture(HWND dialog, const IconBarState& s, int x, int y) {
  Customising& c = g_custom;
  // The old place is restored before new pixels are saved; otherwise, where the two places
  // overlap, the picture itself would be saved as background.
  HidePicture(dialog, s);
  if (x < 0 || y < 0 || !c.dragPicture)
    return;  // hidden while the pointer is left of or above the dialog
  HDC dc = GetDC(dialog);
  if (!c.saved)
    c.saved = CreateCompatibleBitmap(dc, s.iconWidth, s.iconHeight);
  HDC mem = CreateCompatibleDC(dc);
  c.savedAt = POINT{static_cast<int16_t>(x - c.grab.x), static_cast<int16_t>(y - c.grab.y)};
  HGDIOBJ old = SelectObject(mem, c.saved);
  // The background is copied out before the picture is drawn over it, and `savedAt` keeps the
  // place for HidePicture.
  BitBlt(mem, 0, 0, s.iconWidth, s.iconHeight, dc, c.savedAt.x, c.savedAt.y, SRCCOPY);
  SelectObject(mem, c.dragPicture);
  BitBlt(dc, c.savedAt.x, c.savedAt.y, s.iconWidth, s.iconHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(dialog, dc);
  c.shown = true;
}

// Takes the picture off the screen, then frees the saved pixels and clears the drag. Mouse capture
// is not released here; the button-up handler does that itself.
void EndDrag(HWND dialog, const IconBarState& s) {
  Customising& c = g_custom;
  HidePicture(dialog, s);
  if (c.saved)
    DeleteObject(c.saved);
  c.saved = 0;
  c.dragging = false;
  c.dragPicture = 0;
  c.sourceList = 0;
  c.sourceIndex = -1;
  c.dragData = kEmptySlot;
}

void StartDrag(HWND dialog, const IconBarState& s, int listId) {
  Customising& c = g_custom;
  // GetKeyState is negative while the key is down, so this passes just with the left button held.
  if (GetKeyState(VK_LBUTTON) >= 0 || c.dragging)
    return;  // a keyboard selection drags nothing
  HWND list = GetDlgItem(dialog, listId);
  LRESULT index = SendMessage(list, LB_GETCURSEL, 0, 0);
  if (index < 0)
    return;
  DWORD data = static_cast<DWORD>(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  HBITMAP picture = PictureFor(s, data);
  if (data == kEmptySlot || !picture)
    return;
  char text[kIconBarNameSize] = {};
  // A custom icon has no description in the bitmap library and shows this library's own text
  // instead.
  if (IconBarIsAtom(ItemCommand(data)) || IconBarIsAtom(ItemPicture(data)))
    LoadString(IconBarInstance(), kIconBarMacroString, text, sizeof text);
  else
    IconBarDescription(s, ItemCommand(data), text, 80);
  SetDlgItemText(dialog, kTextDescription, text);

  // Held where it was grabbed, or by its centre when grabbed outside the picture.
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(list, &p);
  RECT item{};
  SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  int gx = p.x - item.left, gy = p.y - item.top;
  // Example for a 32 by 32 icon: a pointer at 40, 10 within the item lies outside the picture, so
  // the grab point becomes 16, 16.
  if (gx < 0 || gy < 0 || gx >= s.iconWidth || gy >= s.iconHeight) {
    gx = s.iconWidth / 2;
    gy = s.iconHeight / 2;
  }
  c.grab = POINT{static_cast<int16_t>(gx), static_cast<int16_t>(gy)};
  c.dragging = true;
  c.sourceList = listId;
  c.sourceIndex = static_cast<int>(index);
  c.dragData = data;
  c.dragPicture = picture;
  // With the mouse captured, moves and the button release reach the dialog even when the pointer
  // is over a list or outside the window.
  SetCapture(dialog);
  POINT d{};
  GetCursorPos(&d);
  ScreenToClient(dialog, &d);
  ShowPicture(dialog, s, d.x, d.y);
}

// The slot of list 208 under a dialog point: -1 outside the list; the end of
// the filled part past the list's capacity.
int DropSlot(HWND dialog, const IconBarState& s, int x, int y) {
  Customising& c = g_custom;
  HWND list = GetDlgItem(dialog, kListSelected);
  POINT p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  ClientToScreen(dialog, &p);
  ScreenToClient(list, &p);
  RECT rc{};
  GetClientRect(list, &rc);
  if (p.x < rc.left || p.y < rc.top || p.x >= rc.right || p.y >= rc.bottom)
    return -1;
  // The list fills downwards, then to the right. With 32 by 32 cells and a height of 100 there are
  // 3 rows; the point 70, 40 is column 2, row 1, so slot 2 * 3 + 1 = 7 when not scrolled.
  int rows = std::max(1, (rc.bottom - rc.top) / CellHeight(s));
  int column = p.x / CellWidth(s), row = p.y / CellHeight(s);
  // The strip below the last whole row belongs to that row: in the same list y = 98 gives row 3,
  // which becomes 2.
  if (row >= rows)
    row = rows - 1;
  int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
  int slot = std::max(0, top) + column * rows + row;
  // Past the capacity the drop counts as one behind the last icon.
  return slot >= c.capacity ? Filled(c) : slot;
}

// Inside the list an icon is moved or inserted; one dragged out of the selected list is removed;
// one from another list dropped outside changes nothing.
void Drop(HWND dialog, const IconBarState& s, int x, int y) {
  Customising& c = g_custom;
  int slot = DropSlot(dialog, s, x, y);
  DWORD data = c.dragData;
  bool fromSelected = c.sourceList == kListSelected;
  if (slot >= 0) {
    if (fromSelected && c.sourceIndex >= 0 && c.sourceIndex < static_cast<int>(c.selected.size())) {
      c.selected.erase(c.selected.begin() + c.sourceIndex);
      // The slot that was freed goes to the end, so the list keeps its length. Icons behind the
      // source have moved up by one: taking C from A B C D E F to slot 5 makes the slot 4 and
      // gives A B D E C F.
      c.selected.push_back(kEmptySlot);
      if (c.sourceIndex < slot && slot > 0)
        --slot;
    }
    int filled = Filled(c);
    // On an icon the new one goes in front of it; on an empty slot it goes right behind the last
    // icon, so no gap can arise.
    if (slot < filled) {
      c.selected.insert(c.selected.begin() + slot, data);
    } else if (filled < c.capacity) {
      c.selected.insert(c.selected.begin() + filled, data);
    } else {
      c.selected.insert(c.selected.begin() + std::min(slot, filled), data);
    }
    // The list keeps its length: an empty slot goes (or the last icon when full).
    while (static_cast<int>(c.selected.size()) > c.capacity) {
      auto last = std::find(c.selected.rbegin(), c.selected.rend(), kEmptySlot);
      // A reverse iterator's base points one element further on, so the step with next makes erase
      // hit the empty slot that was found.
      if (last != c.selected.rend())
        c.selected.erase(std::next(last).base());
      else
        c.selected.pop_back();
    }
  } else if (fromSelected && c.sourceIndex >= 0 && c.sourceIndex < static_cast<int>(c.selected.size())) {
    c.selected.erase(c.selected.begin() + c.sourceIndex);
    c.selected.push_back(kEmptySlot);
  } else {
    return;
  }
  FillList(dialog, kListSelected, c.selected);
}

// The selection served just to start the drag. The focus moves to OK so that it does not stay in a
// list.
void ClearSelections(HWND dialog, int sourceList) {
  SendDlgItemMessage(dialog, kListSelected, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  if (sourceList)
    SendDlgItemMessage(dialog, sourceList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetFocus(GetDlgItem(dialog, IDOK));
}

void AssignMacro(HWND dialog, IconBarState& s) {
  auto* t = TableOf(s);
  if (!t)
    return;
  int customCount = t->total - t->tableCount;
  FARPROC proc = t->customProc;
  if (!proc || customCount <= 0) {
    GlobalUnlock(s.customise);
    return;
  }
  std::vector<WORD> before;
  for (int i = t->tableCount; i < t->total; ++i)
    before.push_back(t->entries[i].command);
  // The host may put up its own window during the call, so the dialog takes no input until it
  // returns. The table stays locked, because the callback gets a pointer straight into its
  // entries.
  EnableWindow(dialog, FALSE);
  LRESULT changed = FarToProc<IconBarCustomProc>(proc)(g_custom.bar, t->entries + t->tableCount, customCount);
  EnableWindow(dialog, TRUE);
  // A result of 0 means no macro changed, so neither the layout nor the lists are touched.
  if (changed) {
    std::vector<DWORD> custom;
    auto* layout = Lock<IconBarEntry>(s.layout);
    for (int i = t->tableCount; i < t->total; ++i) {
      const IconBarEntry& e = t->entries[i];
      custom.push_back(ItemData(e.command, e.picture));
      char macro[kIconBarNameSize];
      IconBarAtomText(e.command, macro);
      // Layout entries of this file take a new copy of its macro atom.
      for (int j = 0; layout && j < s.layoutCount; ++j) {
        if (layout[j].picture != e.picture)
          continue;
        if (IconBarIsAtom(layout[j].command))
          GlobalDeleteAtom(layout[j].command);
        layout[j].command = macro[0] ? GlobalAddAtom(macro) : 0;
      }
      // The list items hold bare atom values without references of their own, so they are simply
      // rewritten to the new command.
      for (DWORD& d : g_custom.selected)
        if (d != kEmptySlot && ItemPicture(d) == e.picture)
          d = ItemData(e.command, e.picture);
    }
    if (layout)
      GlobalUnlock(s.layout);
    FillList(dialog, kListCustom, custom);
    FillList(dialog, kListSelected, g_custom.selected);
  }
  GlobalUnlock(s.customise);
  SetFocus(GetDlgItem(dialog, IDOK));
}

// OK: the new layout is list 208 up to its first empty slot.
bool TakeLayout(IconBarState& s) {
  Customising& c = g_custom;
  // None is a valid choice: the layout handle is then 0 and the bar is empty.
  int n = Filled(c);
  HGLOBAL layout = n > 0 ? GlobalAlloc(GHND, static_cast<DWORD>(n) * sizeof(IconBarEntry)) : 0;
  auto* e = Lock<IconBarEntry>(layout);
  // Checked before anything is changed, so a failure leaves the old layout and the table whole.
  if (n > 0 && !e) {
    if (layout)
      GlobalFree(layout);
    return false;
  }
  auto* t = TableOf(s);
  char name[kIconBarNameSize];
  for (int i = 0; i < n; ++i) {
    WORD command = ItemCommand(c.selected[i]), picture = ItemPicture(c.selected[i]);
    if (IconBarIsAtom(command)) {
      // The new layout needs its own atom references, since FreeTable gives back the table's and
      // IconBarFreeLayout the old layout's. They are added before either runs, while the atoms
      // still exist.
      IconBarAtomText(command, name);
      command = name[0] ? GlobalAddAtom(name) : 0;
    }
    if (IconBarIsAtom(picture)) {
      IconBarAtomText(picture, name);
      picture = name[0] ? GlobalAddAtom(name) : 0;
    }
    e[i] = IconBarEntry{command, picture, PictureFor(s, c.selected[i])};
  }
  // The table's pictures the new layout does not take go now.
  if (t) {
    for (int i = 0; i < t->total; ++i) {
      HBITMAP b = t->entries[i].bitmap;
      if (!b)
        continue;
      bool taken = false;
      for (int j = 0; j < n && !taken; ++j)
        taken = e[j].bitmap == b;
      // Cleared in the table whether taken or not: a taken picture now belongs to the layout, and
      // the others must not be deleted twice.
      for (int j = i; j < t->total; ++j)
        if (t->entries[j].bitmap == b)
          t->entries[j].bitmap = 0;
      if (!taken)
        DeleteObject(b);
    }
    GlobalUnlock(s.customise);
  }
  if (layout)
    GlobalUnlock(layout);
  // Freed last, because names in the new layout can rest on atoms that the old one was still
  // keeping alive.
  if (s.layout)
    IconBarFreeLayout(s.layout, s.layoutCount);
  s.layout = layout;
  s.layoutCount = static_cast<WORD>(n);
  return true;
}

// The owner is the bar itself or, for a floating bar, the drawing window, whose window word 0
// holds the bar's handle.
HWND BarOfDialog(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  char cls[32] = {};
  GetClassName(owner, cls, sizeof cls);
  if (lstrcmpi(cls, "PaintWindow") == 0)
    return GetWindowWord(owner, 0);
  return owner;
}

}  // namespace

BOOL SELECTION(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Customising& c = g_custom;
  // Set before the lock below, which needs the bar. Messages such as WM_MEASUREITEM arrive before
  // WM_INITDIALOG and rely on the bar that IconBarCustomise stored.
  if (message == WM_INITDIALOG) {
    c.dialog = dialog;
    c.bar = BarOfDialog(dialog);
  }
  StateLock lock(c.bar);
  IconBarState* s = lock.get();
  if (!s)
    return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      InitDialog(dialog, *s);
      return TRUE;
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      mi->itemWidth = static_cast<UINT>(CellWidth(*s));
      mi->itemHeight = static_cast<UINT>(CellHeight(*s));
      return TRUE;
    }
    case WM_DRAWITEM:
      DrawItem(*s, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_LBUTTONDOWN:
      if (auto* t = TableOf(*s)) {
        t->pressFlag = 1;
        GlobalUnlock(s->customise);
      }
      return FALSE;
    case WM_MOUSEMOVE:
      // Captured mouse positions can be negative, hence the signed casts.
      if (c.dragging)
        ShowPicture(dialog, *s, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      return c.dragging;
    case WM_LBUTTONUP:
      if (c.dragging) {
        // Kept aside because EndDrag clears it before ClearSelections needs it.
        int source = c.sourceList;
        ReleaseCapture();
        // The picture comes off before Drop refills the list; restoring the saved pixels
        // afterwards would put the old list contents back on screen.
        HidePicture(dialog, *s);
        Drop(dialog, *s, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
        EndDrag(dialog, *s);
        ClearSelections(dialog, source);
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND: {
      int id = static_cast<int>(wParam);
      // In 16-bit Windows the control number is the whole of wParam and the notification code the
      // high word of lParam.
      int code = HIWORD(lParam);
      if ((id == kListAvailable || id == kListSelected || id == kListCustom) && code == LBN_SELCHANGE) {
        StartDrag(dialog, *s, id);
        return TRUE;
      }
      if (id == kButtonAssign) {
        AssignMacro(dialog, *s);
        return TRUE;
      }
      if (id == IDOK) {
        // OK and Cancel can come from the keyboard in the middle of a drag, so its picture and
        // saved pixels are cleared up first.
        if (c.dragging)
          EndDrag(dialog, *s);
        if (TakeLayout(*s)) {
          EndDialog(dialog, 1);
          return TRUE;
        }
        EndDialog(dialog, 0);  // no memory for the new layout: as Cancel
        return TRUE;
      }
      if (id == IDCANCEL) {
        if (c.dragging)
          EndDrag(dialog, *s);
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

int IconBarCustomise(HWND bar, ATOM folder, FARPROC customProc) {
  HWND drawing = 0;
  bool floating = false;
  {
    // The lock ends with this block, so the state is not held through the modal dialog, whose
    // messages take it afresh.
    StateLock lock(bar);
    IconBarState* s = lock.get();
    // Needs a loaded library whose first list is not empty, since that list sets the number of
    // slots.
    if (!s || !s->iconTable || s->offeredCount == 0)
      return 0;
    HCURSOR old = SetCursor(LoadCursor(0, IDC_WAIT));
    bool built = BuildTable(*s, folder, customProc);
    SetCursor(old);
    if (!built)
      return 0;
    drawing = s->drawing;
    floating = s->floating != 0;
  }
  g_custom = Customising{};
  g_custom.bar = bar;
  // 1 means the new layout was taken over. Cancel gives 0 and a dialog that could not be created
  // -1; both lead to the table being freed with its pictures.
  int result = DialogBoxParam(IconBarInstance(), "ICONSELECTION", floating && drawing ? drawing : bar, SELECTION, 0);
  StateLock lock(bar);
  IconBarState* s = lock.get();
  // The bar may have been destroyed while the dialog ran, so its state is fetched again instead of
  // being kept from before.
  if (!s)
    return 0;
  // After OK the table's pictures belong to the new layout or are gone already.
  FreeTable(*s, result == 1);
  g_custom = Customising{};
  if (result != 1)
    return 0;
  if (s->floating && s->drawing) {
    RECT rc{};
    GetClientRect(s->drawing, &rc);
    // The number of icons may have changed while the window kept its size, so Windows would send
    // no WM_SIZE of its own.
    SendMessage(s->drawing, WM_SIZE, SIZENORMAL, MAKELONG(rc.right - rc.left, rc.bottom - rc.top));
  }
  if (s->drawing)
    InvalidateRect(s->drawing, nullptr, TRUE);
  return 1;
}

// The Add Symbols dialog: the libraries of the folder in a list, six symbol
// buttons showing the thumbnails three by two, a scroll bar over the rows, and
// the keys that move the selection on the buttons.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "edit/symlib.h"
#include "files/filedlg.h"
#include "files/iofile.h"

namespace {

// The buttons' numbers must stay consecutive, as a button's symbol is found from its distance to
// the first: 10 to 12 are the upper row, 13 to 15 the lower.
constexpr int kList = 7, kScroll = 8, kFirstButton = 10, kLastButton = 15, kStatus = 21, kDirectory = 23;
constexpr int kAdd = 1, kQuit = 5;
// A private message (WM_USER + 1) the dialog posts to itself, carrying in wParam the button that
// is to get the focus.
constexpr UINT kFocusMessage = 1025;
constexpr uint16_t kStrStatus = 81;  // "Symbol: %d of %d"
constexpr uint16_t kStrSymExt = 106, kStrSymType = 225;

WNDPROC g_buttonProc = nullptr;  // the buttons' own window procedure

PresInst* PresOf(HWND dialog) { return static_cast<PresInst*>(DlgData(dialog)); }
SymLibState* StateOf(HWND dialog) {
  PresInst* pres = PresOf(dialog);
  return pres != nullptr ? static_cast<SymLibState*>(pres->symbols) : nullptr;
}

// The name in the list and the full path it stands for in the current folder.
void FullPath(const char* name, char* out) {
  out[0] = 0;
  if (name == nullptr || name[0] == 0) return;
  char dir[IO_PATH_SIZE] = "";
  // An absolute name stands for itself. A relative one does too when the current folder cannot be
  // found out.
  if (SymIsAbsolute(name) || IOGetCurDir(dir, sizeof dir) != 0) {
    std::snprintf(out, SYM_PATH_SIZE, "%s", name);
    return;
  }
  std::snprintf(out, SYM_PATH_SIZE, "%s", dir);
  if (IOAppendPath(out, name) != 0) std::snprintf(out, SYM_PATH_SIZE, "%s", name);
}

void ListSelection(HWND dialog, char* name) {
  name[0] = 0;
  const LRESULT i = SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0);
  // The length excludes the terminating null, so the longest name accepted is IO_PATH_SIZE - 1
  // characters. The caller's buffer must have IO_PATH_SIZE bytes.
  if (i < 0 || SendDlgItemMessage(dialog, kList, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= IO_PATH_SIZE) return;
  SendDlgItemMessage(dialog, kList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
}

void SymShowStatus(HWND dialog, SymLibState* s) {
  char format[64] = "", text[96] = "";
  LoadResStringCopy(APP_STRING_LIST, kStrStatus, sizeof format, format);
  // A text without %d, such as one that could not be loaded, is replaced by the built-in wording
  // so that the numbers still appear.
  if (std::strstr(format, "%d") == nullptr) std::snprintf(format, sizeof format, "%s", "Symbol: %d of %d");
  // Symbols are counted from 0 inside and from 1 for the user: selected 4 of 20 reads "Symbol: 5
  // of 20", and an empty library reads "0 of 0".
  std::snprintf(text, sizeof text, format, s->count > 0 ? s->selected + 1 : 0, s->count);
  SetDlgItemText(dialog, kStatus, text);
}

void SymInvalidateButtons(HWND dialog) {
  for (int id = kFirstButton; id <= kLastButton; ++id) InvalidateRect(GetDlgItem(dialog, id), nullptr, TRUE);
}

void InvalidateSymbol(HWND dialog, SymLibState* s, int n) {
  // With the first shown symbol 6, symbol 8 is on button 12. A symbol scrolled out of sight has no
  // button and needs no repaint.
  const int id = kFirstButton + n - s->first;
  if (id >= kFirstButton && id <= kLastButton) InvalidateRect(GetDlgItem(dialog, id), nullptr, TRUE);
}

// The scroll bar counts symbols: active for seven or more.
void UpdateScrollBar(HWND dialog, SymLibState* s) {
  HWND bar = GetDlgItem(dialog, kScroll);
  const int top = s->count >= 7 ? s->count - 1 : 0;
  SetScrollRange(bar, SB_CTL, 0, top, FALSE);
  // The first shown symbol cannot reach the end of the range, so the thumb is pushed there for the
  // last row. With 20 symbols the range is 0 to 19 and the last first symbol 15; as 15 is at least
  // 14, the thumb goes to 19.
  SetScrollPos(bar, SB_CTL, s->count >= 7 && s->first >= s->count - 6 ? s->count - 1 : s->first, TRUE);
}

void Load(HWND dialog, PresInst* pres, const char* name) {
  char full[SYM_PATH_SIZE + 1] = "";
  // Resolved against the current folder, so that folder must already be the library's when this is
  // called.
  FullPath(name, full);
  SymLoadLibrary(pres, full);
  (void)dialog;
}

void SymLibraryListChange(HWND dialog, PresInst* pres, SymLibState* s) {
  char name[IO_PATH_SIZE] = "", full[SYM_PATH_SIZE + 1] = "";
  ListSelection(dialog, name);
  FullPath(name, full);
  // The library is read again just when another one was chosen. The view returns to the top row in
  // either case.
  if (std::strcmp(full, s->path) != 0) Load(dialog, pres, name);
  s->first = 0;
  UpdateScrollBar(dialog, s);
  SymShowStatus(dialog, s);
  SymInvalidateButtons(dialog);
}

void AddSelected(HWND dialog, PresInst* pres, SymLibState* s) {
  // Guards against an empty library and a selection beyond its end before the index is passed to
  // the command.
  if (s->count == 0 || s->selected >= s->count) return;
  CmdExecute(pres, CMD_ADD_SYMBOL, s->selected, 0, 0, 0);
  ErrShowOwned(dialog);
}

void SymScroll(HWND dialog, SymLibState* s, int code, int position) {
  const int first = SymScrollResult(s->first, s->count, code, position);
  if (first != s->first) {
    const int moved = first - s->first;
    // A selection that would scroll out of sight moves along with the rows and so stays on the
    // same button. Scrolling from 0 to 3 with symbol 1 selected selects 4; with symbol 5 selected
    // nothing changes, as it is still shown.
    if (s->selected < first || s->selected > first + 5)
      s->selected = static_cast<uint16_t>(std::clamp(s->selected + moved, 0, std::max(0, s->count - 1)));
    s->first = static_cast<uint16_t>(first);
    SymInvalidateButtons(dialog);
    SymShowStatus(dialog, s);
  }
  // Done even when the rows did not move, to put a dragged thumb back where it belongs.
  UpdateScrollBar(dialog, s);
}

// Left and right step by one symbol, up and down by a row of 3, and the page keys by the 6 shown.
void SymButtonKey(HWND dialog, SymLibState* s, int key) {
  if (s->count == 0) return;
  int n = s->selected;
  switch (key) {
    case VK_LEFT: n -= 1; break;
    case VK_RIGHT: n += 1; break;
    case VK_UP: n -= 3; break;
    case VK_DOWN: n += 3; break;
    case VK_PRIOR: n -= 6; break;
    case VK_NEXT: n += 6; break;
    case VK_HOME: n = 0; break;
    case VK_END: n = s->count - 1; break;
    default: return;
  }
  // A step past either end stops at the first or last symbol: Up from symbol 1 gives -2 and so 0.
  n = std::clamp(n, 0, s->count - 1);
  int first = s->first;
  // Moving above the view makes the symbol's row the upper one.
  if (n < first) first = (n / 3) * 3;
  // Moving below the view makes the symbol's row the lower one. From first 0, symbol 7 is in row
  // 2, which gives first 3 and shows symbols 3 to 8.
  if (n > first + 5) first = (n / 3) * 3 - 3;
  s->selected = static_cast<uint16_t>(n);
  s->first = static_cast<uint16_t>(std::max(0, first));
  UpdateScrollBar(dialog, s);
  SymInvalidateButtons(dialog);
  SymShowStatus(dialog, s);
  // Posted rather than set at once, so that the current button finishes with this key before it
  // loses the focus.
  PostMessage(dialog, kFocusMessage, static_cast<WPARAM>(GetDlgItem(dialog, kFirstButton + n - s->first)), 0);
}

// A raised edge: white along the top, grey down the right and along the bottom,
// then three light grey frames each one pixel further in.
void SymDrawBevel(HDC dc, const RECT& r) {
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HGDIOBJ old = SelectObject(dc, white);
  MoveToEx(dc, r.left + 2, r.top + 3, nullptr);
  LineTo(dc, r.right - 3, r.top + 3);
  SelectObject(dc, grey);
  MoveToEx(dc, r.right - 3, r.top + 3, nullptr);
  // LineTo leaves out its end point, so this line stops at bottom - 3. The bottom line likewise
  // stops at right - 3, and the two meet in the corner.
  LineTo(dc, r.right - 3, r.bottom - 2);
  MoveToEx(dc, r.left + 2, r.bottom - 3, nullptr);
  LineTo(dc, r.right - 2, r.bottom - 3);
  // The pens must be out of the device context before they are deleted.
  SelectObject(dc, old);
  DeleteObject(white);
  DeleteObject(grey);
  HBRUSH light = CreateSolidBrush(RGB(192, 192, 192));
  for (int i = 1; i <= 3; ++i) {
    RECT f{static_cast<int16_t>(r.left + 2 + i), static_cast<int16_t>(r.top + 3 + i), static_cast<int16_t>(r.right - 3 - i),
           static_cast<int16_t>(r.bottom - 3 - i)};
    // On a very small button the inner frames would turn inside out and are left out.
    if (f.right > f.left && f.bottom > f.top) FrameRect(dc, &f, light);
  }
  DeleteObject(light);
}

void SymDrawButton(SymLibState* s, const DRAWITEMSTRUCT* d) {
  HDC dc = d->hDC;
  const RECT r = d->rcItem;
  // The reverse of InvalidateSymbol: with first 6, button 12 shows symbol 8.
  const int n = s->first + static_cast<int>(d->CtlID) - kFirstButton;
  HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  FillRect(dc, &r, back);
  DeleteObject(back);
  // The test against the count keeps an empty library, whose selection is 0, from marking the
  // first button.
  const bool selected = n == s->selected && n < s->count;
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // Frames one pixel wide, each inside the last. The selected button gets four and no bevel, the
  // others two with the bevel inside.
  for (int i = 0; i < (selected ? 4 : 2); ++i) {
    RECT f{static_cast<int16_t>(r.left + i), static_cast<int16_t>(r.top + i), static_cast<int16_t>(r.right - i),
           static_cast<int16_t>(r.bottom - i)};
    FrameRect(dc, &f, black);
  }
  if (!selected) SymDrawBevel(dc, r);
  const uint8_t* bits = SymThumbnail(s, n);
  if (bits != nullptr && s->bitmapInfo != nullptr) {
    // Four pixels are kept free on each side for the frames and the thumbnail is centred in the
    // rest. A button 60 wide leaves 52, so a thumbnail 40 wide would start at 4 + 6 = 10. One
    // larger than the space starts at 4.
    const int w = (r.right - r.left) - 8, h = (r.bottom - r.top) - 8;
    const int x = r.left + 4 + std::max(0, (w - SYM_THUMB_WIDTH) / 2);
    const int y = r.top + 4 + std::max(0, (h - SYM_THUMB_HEIGHT) / 2);
    // A copy, because the drawing call takes a pointer to a changeable header and the one in the
    // state is shared by the buttons.
    PageBmpHeader header = *s->bitmapInfo;
    SetDIBitsToDevice(dc, x, y, SYM_THUMB_WIDTH, SYM_THUMB_HEIGHT, 0, 0, 0, SYM_THUMB_HEIGHT, bits,
                      reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  }
  // Comes last so that a pressed button is inverted together with its frame and thumbnail.
  if (d->itemState & ODS_SELECTED) InvertRect(dc, &r);
}

void ChooseDirectory(HWND dialog, PresInst* pres, SymLibState* s) {
  FileTypeList types{};
  types.enabled[0] = 1;
  LoadResStringCopy(APP_STRING_LIST, kStrSymExt, sizeof types.ext[0], types.ext[0]);
  if (types.ext[0][0] == 0) std::snprintf(types.ext[0], sizeof types.ext[0], "%s", "SYM");
  LoadResStringCopy(APP_STRING_LIST, kStrSymType, sizeof types.desc[0], types.desc[0]);
  uint16_t selected = 0;
  char path[IO_PATH_SIZE] = "";
  const int cancelled = FileDlgOpen(1, &types, &selected, nullptr, path);
  char name[IO_PATH_SIZE] = "";
  int isDirectory = 0;
  // When the user cancels or the path is not an existing file, the name stays empty and the
  // current folder stays as it was.
  if (!cancelled && path[0] != 0 && IOCheckPath(path, &isDirectory) == 0 && !isDirectory) {
    char dir[IO_PATH_SIZE] = "";
    IOSplitName(path, dir, name);
    // Must precede the filling of the list and FullPath, which builds its path from the current
    // folder.
    if (dir[0] != 0) IOSetCurDir(dir);
    for (char* c = name; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  DrwDlgDirList(dialog, kList, name, "SYM");
  // Without a chosen file, the library is the one selected in the refilled list.
  if (name[0] == 0) ListSelection(dialog, name);
  char full[SYM_PATH_SIZE + 1] = "";
  FullPath(name, full);
  if (std::strcmp(full, s->path) != 0) {
    Load(dialog, pres, name);
    UpdateScrollBar(dialog, s);
    SymShowStatus(dialog, s);
  }
  SymInvalidateButtons(dialog);
}

void InitDialog(HWND dialog, PresInst* pres, SymLibState* s) {
  // Valid while the dialog is open; SymBrowseDlg clears it afterwards.
  s->dialog = dialog;
  for (int id = kFirstButton; id <= kLastButton; ++id) {
    HWND b = GetDlgItem(dialog, id);
    // Puts BUTTONSUBCLASSPROC in front of the button's own procedure, which it needs for the
    // messages it passes on. The first procedure found serves the six buttons.
    auto old = reinterpret_cast<WNDPROC>(SetWindowLong(b, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(BUTTONSUBCLASSPROC)));
    if (g_buttonProc == nullptr) g_buttonProc = old;
  }
  char shown[IO_PATH_SIZE] = "";
  // The library used last is offered again, by its name without the folder; before any was loaded,
  // the default name is.
  if (s->path[0] != 0) IOSplitName(s->path, nullptr, shown);
  else std::snprintf(shown, sizeof shown, "%s", s->defaultName);
  DrwDlgDirList(dialog, kList, shown, "SYM");
  char name[IO_PATH_SIZE] = "", full[SYM_PATH_SIZE + 1] = "";
  ListSelection(dialog, name);
  FullPath(name, full);
  // The changed mark forces a new read even when the path is the same, and is cleared once that is
  // done.
  if (s->changed || std::strcmp(full, s->path) != 0) Load(dialog, pres, name);
  s->changed = 0;
  SymShowStatus(dialog, s);
  UpdateScrollBar(dialog, s);
  SetFocus(GetDlgItem(dialog, kList));
}

}  // namespace

int SymScrollResult(int first, int count, int code, int position) {
  int n = first;
  switch (code) {
    case SB_LINEUP: n -= 3; break;
    case SB_LINEDOWN: n += 3; break;
    case SB_PAGEUP: n -= 6; break;
    case SB_PAGEDOWN: n += 6; break;
    // Rounded down to the start of a row: position 8 gives 6.
    case SB_THUMBPOSITION: n = (position / 3) * 3; break;
    case SB_TOP: n = 0; break;
    // Beyond the end on purpose; the limit at the bottom of the function brings it back to the
    // last row.
    case SB_BOTTOM: n = count; break;
    // Other codes, such as those sent during a drag, leave the rows alone, so the symbols move
    // when the thumb is released.
    default: return first;
  }
  // Up to six symbols fit on the buttons, and there is nothing to scroll.
  if (n < 0 || count < 7) return 0;
  // The last row of symbols stays in the lower row of buttons.
  const int last = std::max(0, ((count - 1) / 3 - 1) * 3);
  // With 20 symbols the last start is (19 / 3 - 1) * 3 = 15, showing 15 to 19. With 7 it is 3,
  // showing 3 to 6.
  return std::min(n, last);
}

LRESULT CALLBACK BUTTONSUBCLASSPROC(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND dialog = GetParent(button);
  PresInst* pres = PresOf(dialog);
  SymLibState* s = StateOf(dialog);
  // Claims the keys that the dialog would otherwise use itself. Tab and Enter therefore have to be
  // handled below.
  if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
  if (s != nullptr && message == WM_KEYDOWN) {
    switch (wParam) {
      case VK_TAB: {
        // GetKeyState is negative while the key is held down.
        const bool back = GetKeyState(VK_SHIFT) < 0;
        SetFocus(GetNextDlgTabItem(dialog, button, back ? TRUE : FALSE));
        return 0;
      }
      case VK_RETURN:
        // Enter adds the symbol and closes the dialog, while the space bar below adds it and
        // leaves the dialog open for more.
        AddSelected(dialog, pres, s);
        EndDialog(dialog, 1);
        return 0;
      // After moving the selection the key still goes on to the button's own procedure.
      default: SymButtonKey(dialog, s, static_cast<int>(wParam)); break;
    }
  }
  if (s != nullptr && message == WM_CHAR) {
    if (wParam == ' ') {
      AddSelected(dialog, pres, s);
      return 0;
    }
    // The characters belonging to Enter and Tab, whose key presses were dealt with above, are
    // swallowed.
    if (wParam == '\r' || wParam == '\t') return 0;
  }
  return g_buttonProc != nullptr ? CallWindowProc(g_buttonProc, button, message, wParam, lParam)
                                 : DefWindowProc(button, message, wParam, lParam);
}

BOOL SymDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  PresInst* pres = PresOf(dialog);
  SymLibState* s = StateOf(dialog);
  if (pres == nullptr || s == nullptr) return FALSE;
  switch (message) {
    // FALSE because InitDialog has set the focus to the list itself; TRUE would let the dialog
    // manager move it.
    case WM_INITDIALOG: InitDialog(dialog, pres, s); return FALSE;
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (d == nullptr || d->CtlID < kFirstButton || d->CtlID > kLastButton) return FALSE;
      SymDrawButton(s, d);
      return TRUE;
    }
    // The scroll code is in wParam and the thumb position in the low word of lParam.
    case WM_VSCROLL: SymScroll(dialog, s, static_cast<int>(wParam), static_cast<int16_t>(LOWORD(lParam))); return TRUE;
    case kFocusMessage: SetFocus(static_cast<HWND>(wParam)); return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(lParam);
      if (id >= kFirstButton && id <= kLastButton) {
        const int n = s->first + id - kFirstButton;
        if (n < s->count) {
          // Both the old and the new button are repainted, since the selected one has a different
          // frame.
          if (n != s->selected) {
            InvalidateSymbol(dialog, s, s->selected);
            s->selected = static_cast<uint16_t>(n);
            InvalidateSymbol(dialog, s, n);
            SymShowStatus(dialog, s);
          }
          // This notification adds the symbol and closes the dialog, where a plain press just
          // selects it.
          if (code == 5) {
            AddSelected(dialog, pres, s);
            EndDialog(dialog, 1);
          }
        }
        return TRUE;
      }
      switch (id) {
        case kList:
          if (code == LBN_SELCHANGE || code == LBN_DBLCLK) SymLibraryListChange(dialog, pres, s);
          return TRUE;
        case kDirectory: ChooseDirectory(dialog, pres, s); break;
        case kAdd: AddSelected(dialog, pres, s); break;
        case kQuit:
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
      }
      // Reached after Add and after the directory choice, so that Enter adds the selected symbol
      // next.
      SetFocus(GetDlgItem(dialog, kAdd));
      return TRUE;
    }
    default: return FALSE;
  }
}

void SymBrowseDlg(PresInst* pres) {
  SymLibState* s = SymStateOf(pres);
  if (s == nullptr) {
    ErrShow();
    return;
  }
  // Names in the list are relative to the current folder, so the dialog works by changing it. The
  // folder is noted here and restored at the end, provided it could be read.
  char before[IO_PATH_SIZE] = "";
  const bool haveDir = IOGetCurDir(before, sizeof before) == 0;
  IOSetCurDir(PrefView().templateDir[0] != 0 ? PrefView().templateDir : ".");
  // The presentation goes along as the dialog's data, from which PresOf and StateOf find it again,
  // also for the buttons' procedure.
  DlgRunOwned(SYM_DIALOG, SymDlgProc, pres, CmdSeams().frame());
  s->dialog = 0;
  if (haveDir) IOSetCurDir(before);
  if (pres->hwndPres) SetFocus(pres->hwndPres);
}

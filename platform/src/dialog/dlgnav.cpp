// The dialog keyboard (IsDialogMessage), tab and group order, and the item
// helpers (GetDlgItem, Set/GetDlgItemText and Int, check buttons).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/controls_button.h"
#include "dialog/dialog_internal.h"
#include "win/strings.h"

using namespace plat;
using namespace plat::dialog;

namespace {

// Turns keyboard messages into dialog actions and finds a dialog's controls by id. IsDialogMessage
// takes a message from the message loop, asks the control it is meant for through WM_GETDLGCODE
// which keys that control wants, then either dispatches it or moves the focus, clicks a button or
// sends WM_COMMAND. The tab, arrow and mnemonic searches each walk a fresh list of the direct
// children in sibling order, so no position is remembered between calls. Helpers that take a
// single id resolve it with GetDlgItem and do nothing or return 0 when no control has it.
std::vector<HWND> Controls(HWND dlg) {
  std::vector<HWND> v;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    v.push_back(c);
  return v;
}

LONG StyleOf(HWND h) { return static_cast<LONG>(GetWindowLong(h, GWL_STYLE)); }

// The control's own visible and enabled bits: the dialog itself may still be
// hidden (during WM_INITDIALOG).
bool Usable(HWND h) {
  LONG s = StyleOf(h);
  return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

int IndexOf(const std::vector<HWND>& v, HWND h) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == h)
      return static_cast<int>(i);
  return -1;
}

// With a message, the control can decide about that very key and answer DLGC_WANTMESSAGE; without
// one, it only describes its general kind.
LRESULT DlgCode(HWND h, const MSG* m = nullptr) {
  return SendMessage(h, WM_GETDLGCODE, m ? m->wParam : 0, reinterpret_cast<LPARAM>(m));
}

// The low four style bits hold the button kind as a number, not as flags, so they are compared
// whole.
bool IsAutoRadio(HWND h) {
  return controls::IsClass(h, "BUTTON") && (StyleOf(h) & 0x0F) == BS_AUTORADIOBUTTON;
}

// Uses the 16-bit layout: wParam is the id alone, and lParam carries the control in its low word
// and BN_CLICKED in its high word. The command goes out even when no control has the id.
void SendCommand(HWND dlg, int id) {
  HWND ctl = GetDlgItem(dlg, id);
  SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(ctl, BN_CLICKED));
}

// The control whose mnemonic is ch, searched from the one after start, wrapping.
HWND FindMnemonic(HWND dlg, HWND start, char ch) {
  std::vector<HWND> v = Controls(dlg);
  if (v.empty())
    return 0;
  int from = IndexOf(v, start);
  int n = static_cast<int>(v.size());
  for (int k = 1; k <= n; ++k) {
    // A start that is not in the list gives from = -1, so k = 1 looks at index 0. Otherwise start
    // itself comes last, at k = n, which lets a caller learn whether another control shares the
    // mnemonic.
    HWND c = v[static_cast<size_t>((from + k + n) % n)];
    // Only hidden controls are skipped here. A disabled one can still be returned, and Mnemonic
    // then uses up the key without acting.
    if (!(StyleOf(c) & WS_VISIBLE))
      continue;
    LRESULT code = DlgCode(c);
    bool isStatic = (code & DLGC_STATIC) != 0;
    if (isStatic && controls::IsClass(c, "STATIC") && (StyleOf(c) & SS_NOPREFIX))
      continue;
    if (!(code & (DLGC_BUTTON | DLGC_STATIC | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)))
      continue;
    if (controls::Mnemonic(controls::TextOf(c)) == ch)
      return c;
  }
  return 0;
}

// A mnemonic activates its control: push buttons are clicked where the focus
// is; radio buttons and check boxes take the focus and are clicked; a static
// text or group box gives the focus to the next tab stop after it. A mnemonic
// that two buttons share only moves the focus to the next of them, so each
// press reaches the other and none is set by mistake; Space then sets it.
bool Mnemonic(HWND dlg, HWND focusCtl, char ch) {
  char c[2] = {ch, 0};
  AnsiLower(c);
  HWND target = FindMnemonic(dlg, focusCtl, c[0]);
  if (!target)
    return false;
  LRESULT code = DlgCode(target);
  if (code & DLGC_STATIC) {
    // The search begins after the static itself, so a label leads to the field that follows it in
    // tab order.
    HWND next = GetNextDlgTabItem(dlg, target, FALSE);
    if (next)
      FocusControl(dlg, next);
    return true;
  }
  if (!IsWindowEnabled(target))
    return true;
  // Searching on from the target comes back to the target only when no other visible control
  // answers to the same character.
  if (FindMnemonic(dlg, target, c[0]) != target) {
    FocusControl(dlg, target);
    return true;
  }
  if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    controls::ClickButton(target);
    return true;
  }
  FocusControl(dlg, target);
  controls::ClickButton(target);
  return true;
}

void Dispatch(MSG* m) {
  TranslateMessage(m);
  DispatchMessage(m);
}

}  // namespace

HWND GetDlgItem(HWND dlg, int id) {
  // The id is cut to 16 bits before the comparison, so -1 looks for 65535. With duplicate ids the
  // first child in sibling order wins.
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetDlgCtrlID(c) == static_cast<int>(static_cast<WORD>(id)))
      return c;
  return 0;
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> v = Controls(dlg);
  int n = static_cast<int>(v.size());
  if (!n)
    return 0;
  int from = IndexOf(v, ControlOf(dlg, ctl));
  if (from < 0)
    from = previous ? 0 : n - 1;  // nothing focused: start at the first (or the last) control
  for (int k = 1; k <= n; ++k) {
    // Adding 2 * n keeps the left side of % from going negative: with n = 4, from = 0 and k = 4 it
    // is 4, giving index 0. At k = n the search reaches the starting control, so a lone tab stop
    // returns itself.
    int i = previous ? (from - k + 2 * n) % n : (from + k) % n;
    HWND c = v[static_cast<size_t>(i)];
    if ((StyleOf(c) & WS_TABSTOP) && Usable(c))
      return c;
  }
  // No child is a usable tab stop, so the caller gets back what it passed in, which may be 0.
  return ctl;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> v = Controls(dlg);
  int n = static_cast<int>(v.size());
  int at = IndexOf(v, ControlOf(dlg, ctl));
  if (at < 0)
    return 0;
  // The group runs from the nearest WS_GROUP control at or before ctl up to the
  // next WS_GROUP control.
  int start = at;
  while (start > 0 && !(StyleOf(v[static_cast<size_t>(start)]) & WS_GROUP))
    --start;
  int end = at + 1;
  while (end < n && !(StyleOf(v[static_cast<size_t>(end)]) & WS_GROUP))
    ++end;
  int size = end - start;
  for (int k = 1; k < size; ++k) {
    int off = at - start;
    // Wraps inside the group only. With WS_GROUP at indexes 2 and 5 and ctl at 4, start is 2 and
    // size is 3: forward gives 2 + 3 % 3 = 2, and backward gives 2 + (2 - 1 + 3) % 3 = 3.
    int i = start + (previous ? (off - k + size) % size : (off + k) % size);
    HWND c = v[static_cast<size_t>(i)];
    if (Usable(c))
      return c;
  }
  return ctl;
}

// TRUE means the message has been dealt with, including by dispatching it here, so the caller must
// not dispatch it again. FALSE leaves it untouched.
BOOL IsDialogMessage(HWND dlg, LPMSG m) {
  if (!m || !dlg || !IsWindow(dlg))
    return FALSE;
  if (m->hwnd != dlg && !IsChild(dlg, m->hwnd))
    return FALSE;
  UINT msg = m->message;
  if (msg != WM_KEYDOWN && msg != WM_CHAR && msg != WM_SYSCHAR) {
    Dispatch(m);
    return TRUE;
  }
  HWND focusCtl = ControlOf(dlg, m->hwnd);
  LRESULT code = m->hwnd != dlg ? DlgCode(m->hwnd, m) : 0;
  // This test comes before any dialog key handling, so a control that claims the message gets even
  // Tab, Enter or Esc.
  if (code & DLGC_WANTMESSAGE) {
    Dispatch(m);
    return TRUE;
  }
  if (msg == WM_SYSCHAR) {
    if (!Mnemonic(dlg, focusCtl, static_cast<char>(m->wParam)))
      Dispatch(m);
    return TRUE;
  }
  if (msg == WM_CHAR) {
    char ch = static_cast<char>(m->wParam);
    // A plain letter works as a mnemonic only where the focus does not take typing. The unsigned
    // cast keeps characters from 0x80 up from comparing as negative, and Space is left to the
    // control.
    if (!(code & DLGC_WANTCHARS) && static_cast<unsigned char>(ch) > ' ' && Mnemonic(dlg, focusCtl, ch))
      return TRUE;
    Dispatch(m);
    return TRUE;
  }
  bool shift = GetKeyState(VK_SHIFT) < 0;
  switch (m->wParam) {
    case VK_TAB:
      // Leaving the switch by break dispatches the key to the control. The handled cases return
      // without TranslateMessage, so they produce no WM_CHAR.
      if (code & DLGC_WANTTAB)
        break;
      if (HWND next = GetNextDlgTabItem(dlg, focusCtl, shift))
        FocusControl(dlg, next);
      return TRUE;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (code & DLGC_WANTARROWS)
        break;
      if (!focusCtl)
        return TRUE;
      bool back = m->wParam == VK_LEFT || m->wParam == VK_UP;
      // Static texts and group boxes of a group are passed over.
      HWND next = focusCtl;
      // A disabled or hidden focus control is not offered again by the group search, so a group of
      // static texts could be circled without end; the guard bounds the walk.
      for (int guard = 0; guard < 256; ++guard) {
        next = GetNextDlgGroupItem(dlg, next, back);
        if (!next || next == focusCtl || !(DlgCode(next) & DLGC_STATIC))
          break;
      }
      if (next && next != focusCtl) {
        FocusControl(dlg, next);
        // Arrows select automatic radio buttons as they move; other controls only get the focus.
        if (IsAutoRadio(next))
          controls::ClickButton(next);
      }
      return TRUE;
    }
    case VK_RETURN: {
      // Enter presses the push button that has the focus, whatever the dialog's default is.
      if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        if (IsWindowEnabled(focusCtl))
          controls::ClickButton(focusCtl);
        return TRUE;
      }
      LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
      // The reply is valid only with DC_HASDEFID in its high word; the low word is then the id.
      // Any other reply falls back to IDOK.
      int id = HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID ? LOWORD(static_cast<uintptr_t>(def)) : IDOK;
      HWND btn = GetDlgItem(dlg, id);
      // A missing default button does not stop the command, so a dialog without an OK button can
      // still act on Enter. A disabled one only beeps.
      if (!btn || IsWindowEnabled(btn))
        SendCommand(dlg, id);
      else
        MessageBeep(0);
      return TRUE;
    }
    case VK_ESCAPE: {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      // As with Enter, a dialog without a Cancel button still gets IDCANCEL; a disabled one
      // silently blocks Esc.
      if (!cancel || IsWindowEnabled(cancel))
        SendCommand(dlg, IDCANCEL);
      return TRUE;
    }
    default:
      break;
  }
  Dispatch(m);
  return TRUE;
}

void SetDlgItemText(HWND dlg, int id, LPCSTR text) {
  if (HWND c = GetDlgItem(dlg, id))
    SetWindowText(c, text ? text : "");
}

int GetDlgItemText(HWND dlg, int id, LPSTR buffer, int size) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) {
    if (buffer && size > 0)
      buffer[0] = 0;
    return 0;
  }
  return GetWindowText(c, buffer, size);
}

// Only the low 16 bits are shown: 65535 becomes "-1" when signed and "65535" when unsigned, and
// 70000 unsigned becomes "4464".
void SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
  char buf[16];
  if (isSigned)
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(static_cast<int16_t>(value)));
  else
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(static_cast<uint16_t>(value)));
  SetDlgItemText(dlg, id, buf);
}

UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
  // Cleared first so that each early return below reports failure. A caller needs this flag to
  // tell a failed 0 from a real one.
  if (translated)
    *translated = FALSE;
  char buf[64];
  HWND c = GetDlgItem(dlg, id);
  if (!c)
    return 0;
  int n = GetWindowText(c, buf, sizeof buf);
  std::string s(buf, n > 0 ? static_cast<size_t>(n) : 0);
  size_t i = 0;
  while (i < s.size() && s[i] == ' ')
    ++i;
  bool negative = false;
  // For an unsigned read the minus sign is not consumed, so "-5" has no digits at this point and
  // fails.
  if (i < s.size() && s[i] == '-' && isSigned) {
    negative = true;
    ++i;
  }
  size_t digits = i;
  long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    // Checked after each digit, so v stays small enough that the next multiplication cannot
    // overflow.
    if (v > 65535)
      return 0;  // does not fit 16 bits: not translated
    ++i;
  }
  while (i < s.size() && s[i] == ' ')
    ++i;
  // At least one digit is required, and nothing but spaces may follow: " 12 " gives 12, while
  // "12a" fails.
  if (i == digits || i != s.size())
    return 0;
  if (negative)
    v = -v;
  // The digit loop lets through up to 65535, so signed values need this narrower check: "-32768"
  // passes and "40000" fails.
  if (isSigned && (v < -32768 || v > 32767))
    return 0;
  if (translated)
    *translated = TRUE;
  return static_cast<UINT>(isSigned ? static_cast<UINT>(static_cast<int>(v)) : static_cast<UINT>(v));
}

void CheckDlgButton(HWND dlg, int id, UINT check) { SendDlgItemMessage(dlg, id, BM_SETCHECK, check, 0); }

UINT IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

// Walks the children once and sends to each id from firstId to lastId inclusive, whatever the
// control's class. A checkId outside the range clears them all.
void CheckRadioButton(HWND dlg, int firstId, int lastId, int checkId) {
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(c);
    if (id >= firstId && id <= lastId)
      SendMessage(c, BM_SETCHECK, id == checkId ? 1 : 0, 0);
  }
}

// A missing control gives 0, which looks the same as a control that answered 0.
LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessage(c, msg, wParam, lParam) : 0;
}

// Dialog creation from templates, the dialog class with DefDlgProc, the modal
// loop and EndDialog.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <cstring>
#include <strings.h>
#include <vector>

#include "controls/controls.h"
#include "core/core.h"
#include "dialog/dialog_internal.h"
#include "win/font.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/menu.h"
#include "win/controls.h"
#include "win/resource.h"

namespace plat::dialog {

namespace {

struct DialogState {
  controls::PerWindow<DialogData> dialogs;
  // Results of modal dialogs destroyed by their procedure after EndDialog,
  // kept until their loop reads them.
  std::map<HWND, int> finished;
};

DialogState& S() {
  static DialogState s;
  return s;
}

LRESULT DialogClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProc(h, msg, wp, lp); }

const controls::SystemClass kDialogClass({controls::kDialogClass, DialogClassProc, 0, DLGWINDOWEXTRA, 0});

// Window coordinates are 16 bits wide, so larger results stop at the limit instead of wrapping to
// the other sign.
int Clamp16(long v) { return static_cast<int>(std::clamp<long>(v, -32768, 32767)); }
// A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the base
// height: with a base of 8 by 16, 10 units give 20 pixels either way. The product is formed before
// the division, so only the final fraction is lost.
int UnitsX(const DialogData& d, int x) { return Clamp16(static_cast<long>(x) * d.baseX / 4); }
int UnitsY(const DialogData& d, int y) { return Clamp16(static_cast<long>(y) * d.baseY / 8); }

// A number written as "#n" or plain digits names a numbered resource.
LPCSTR ResourceName(const std::string& text, std::string& keep) {
  std::string s = text;
  if (!s.empty() && s[0] == '#')
    s.erase(0, 1);
  // At most five digits keeps std::stoul in range. "#32" becomes number 32, while "70000" passes
  // this test but exceeds 0xFFFF and stays a name.
  if (!s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    unsigned long n = std::stoul(s);
    if (n <= 0xFFFF)
      return MAKEINTRESOURCE(static_cast<WORD>(n));
  }
  // The returned pointer leads into keep, so the caller's string has to live as long as the name
  // is used. The text keeps its leading "#" here.
  keep = text;
  return keep.c_str();
}

bool IsPushButton(HWND h) {
  // The control itself is asked for its dialog code instead of its class name being compared, so a
  // button of the program's own class takes part if it answers the same way.
  LRESULT code = SendMessage(h, WM_GETDLGCODE, 0, 0);
  return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Sends BM_SETSTYLE only when the look really has to change. A button that already looks right is
// not redrawn, and a control that is no push button is left alone.
void SetDefaultLook(HWND btn, bool on) {
  LRESULT code = SendMessage(btn, WM_GETDLGCODE, 0, 0);
  if (on && (code & DLGC_UNDEFPUSHBUTTON))
    SendMessage(btn, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  else if (!on && (code & DLGC_DEFPUSHBUTTON))
    SendMessage(btn, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
}

void FirstFocus(HWND dlg) {
  HWND first = GetNextDlgTabItem(dlg, 0, FALSE);
  if (first)
    FocusControl(dlg, first);
}

// Every enabled top-level window of the program except the dialog, disabled
// for a system-modal run.
struct Disabled {
  HWND except;
  std::vector<HWND>* list;
};
BOOL DisableTop(HWND h, LPARAM lp) {
  auto* d = reinterpret_cast<Disabled*>(lp);
  // Only windows that were enabled are put on the list, so EnableOwners later does not enable one
  // that somebody else had disabled.
  if (h != d->except && IsWindowEnabled(h)) {
    EnableWindow(h, FALSE);
    d->list->push_back(h);
  }
  return TRUE;
}

// Disables the owner's top-level window (or, system-modal, every top-level
// window) for a modal run; what is already disabled is left to whoever did it.
void DisableOwners(DialogData& d, HWND dlg, HWND owner, bool all) {
  // This runs from CreateFromTemplate and again from RunModal. The flags make the second call do
  // nothing, except that a system-modal request can still widen a run that had disabled only its
  // owner.
  if (all && !d.allDisabled) {
    Disabled dis{dlg, &d.disabled};
    EnumWindows(DisableTop, reinterpret_cast<LPARAM>(&dis));
    d.allDisabled = d.ownerDisabled = true;
    return;
  }
  if (d.ownerDisabled)
    return;
  d.ownerDisabled = true;
  // The owner may be a child window; disabling the top-level window above it blocks the whole of
  // it.
  owner = owner && IsWindow(owner) ? TopLevelOwner(owner) : 0;
  if (owner && owner != dlg && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    d.disabled.push_back(owner);
  }
}

void EnableOwners(DialogData& d) {
  std::vector<HWND> list;
  // The list is emptied before the first EnableWindow, whose messages may lead back here. A nested
  // or later call then finds nothing to do, so RunModal and WM_NCDESTROY can both call this.
  list.swap(d.disabled);
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (IsWindow(*it))
      EnableWindow(*it, TRUE);
}

}  // namespace

// Base units of a font: the average width of "A"-"Z" and "a"-"z", and the height.
void FontBaseUnits(HFONT font, int& bx, int& by) {
  HDC dc = GetDC(0);
  HGDIOBJ old = SelectObject(dc, font);
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  DWORD ext = GetTextExtent(dc, kLetters, 52);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(0, dc);
  int cx = LOWORD(ext);
  // Dividing by 26 gives twice the average, and adding 1 before halving rounds it: 390 pixels give
  // 15, then 16 / 2 = 8 for an average of 7.5. The lower limit of 1 keeps the units usable if the
  // measurement fails.
  bx = std::max(1, (cx / 26 + 1) / 2);  // rounded average of 52 characters
  by = std::max(1, static_cast<int>(tm.tmHeight));
}

HWND TopLevelOwner(HWND h) {
  // Climbs only while the window is a child. An owned popup ends the climb, although GetParent
  // would give its owner.
  while (h && (GetWindowLong(h, GWL_STYLE) & WS_CHILD)) {
    HWND p = GetParent(h);
    if (!p || p == GetDesktopWindow())
      break;
    h = p;
  }
  return h;
}

DialogData* Find(HWND dlg) { return dlg ? S().dialogs.Get(dlg) : nullptr; }

// Finds the direct child of the dialog that is h or contains it. With the focus in the edit field
// inside a combo box, the answer is the combo box. The dialog itself and windows outside it give
// 0.
HWND ControlOf(HWND dlg, HWND h) {
  while (h && h != dlg) {
    HWND p = GetParent(h);
    if (p == dlg)
      return h;
    if (!(GetWindowLong(h, GWL_STYLE) & WS_CHILD))
      return 0;
    h = p;
  }
  return 0;
}

void DefaultLookFollowsFocus(HWND dlg, HWND newFocus) {
  DialogData* d = Find(dlg);
  if (!d)
    return;
  HWND target = ControlOf(dlg, newFocus);
  bool toButton = target && IsPushButton(target);
  HWND def = GetDlgItem(dlg, d->defId);
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsPushButton(c))
      continue;
    // At most one button gets the default look: the focused push button, or the one with the
    // default id while the focus is on something else. defId itself does not change here.
    bool want = toButton ? c == target : c == def;
    SetDefaultLook(c, want);
  }
}

void FocusControl(HWND dlg, HWND ctl) {
  if (!ctl)
    return;
  // The control is recorded before SetFocus, because the messages that sends can reach DefDlgProc,
  // which reads focusSave.
  if (DialogData* d = Find(dlg))
    d->focusSave = ctl;
  DefaultLookFollowsFocus(dlg, ctl);
  LRESULT code = SendMessage(ctl, WM_GETDLGCODE, 0, 0);
  SetFocus(ctl);
  if (code & DLGC_HASSETSEL)
    SendMessage(ctl, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));  // select the whole text
}

// Builds the dialog hidden: font and base units, window, controls, default id, owners disabled,
// WM_INITDIALOG, focus, and only then shown. The order matters, since sizes depend on the font and
// WM_INITDIALOG expects all controls. Returns 0 on failure. A modal dialog that ended and vanished
// while opening still returns its old handle, which RunModal uses to find the result.
HWND CreateFromTemplate(HINSTANCE instance, const res::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                        bool modal, int ctlColorType, int filterCode) {
  controls::RegisterSystemClasses();
  // Holds the base units until the window exists, then becomes the start of its DialogData.
  DialogData probe;
  HFONT font = 0;
  if ((t.style & DS_SETFONT) && t.pointSize > 0) {
    // Points to pixels at 96 per inch, rounded: 8 points give (768 + 36) / 72 = 11. The negative
    // sign asks for the height of the characters without internal leading.
    int height = -static_cast<int>((t.pointSize * 96 + 36) / 72);
    font = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, t.faceName.c_str());
  }
  if (font) {
    FontBaseUnits(font, probe.baseX, probe.baseY);
  } else {
    LONG units = GetDialogBaseUnits();
    probe.baseX = LOWORD(static_cast<DWORD>(units));
    probe.baseY = HIWORD(static_cast<DWORD>(units));
  }

  // The dialog must not appear before its controls exist and WM_INITDIALOG has run, so the visible
  // bit is held back and read from t.style at the end.
  DWORD style = t.style & ~static_cast<DWORD>(WS_VISIBLE);
  bool child = (style & WS_CHILD) != 0;
  if (owner && !IsWindow(owner))
    owner = 0;
  int cx = UnitsX(probe, t.cx), cy = UnitsY(probe, t.cy);
  int x = UnitsX(probe, t.x), y = UnitsY(probe, t.y);
  if (!child && owner) {
    HWND top = TopLevelOwner(owner);
    // The template's position is relative to the client area of the owner as given, so it is
    // converted before owner is replaced by its top-level window.
    if (!(style & DS_ABSALIGN)) {
      POINT pt{static_cast<int16_t>(x), static_cast<int16_t>(y)};
      ClientToScreen(owner, &pt);
      x = pt.x;
      y = pt.y;
    }
    owner = top;  // a popup is owned by a top-level window
  }
  DWORD exStyle = (style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
  const char* cls = t.className.empty() ? controls::kDialogClass : t.className.c_str();
  // The template gives the client size; the frame is added once the window
  // manager has measured it.
  HMENU menu = 0;
  if (!child && (t.menuId || !t.menuName.empty())) {
    menu = LoadMenu(instance, t.menuId ? MAKEINTRESOURCE(t.menuId) : t.menuName.c_str());
    if (!menu) {
      ContractNote("dialog: the template's menu is missing");
      if (font)
        DeleteObject(font);
      return 0;
    }
  }
  HWND dlg = CreateWindowEx(exStyle, cls, t.caption.c_str(), style, x, y, cx, cy, owner, menu, instance, nullptr);
  if (!dlg) {
    // No window has taken over the menu or the font yet, so both are released here.
    if (menu)
      DestroyMenu(menu);
    if (font)
      DeleteObject(font);
    return 0;
  }
  // The record is made after CreateWindowEx, so for messages sent during creation DefDlgProc has
  // no dialog procedure to call.
  DialogData& d = S().dialogs.Create(dlg);
  d = probe;
  d.proc = proc;
  d.font = font;
  d.ownFont = font != 0;
  d.ctlColorType = ctlColorType;
  d.filterCode = filterCode;
  // Modal from the start: a dialog ended and destroyed while it opens (inside
  // WM_INITDIALOG or a control's own loop as it takes the focus) keeps its result.
  d.modal = modal;
  RECT wr, cr;
  GetWindowRect(dlg, &wr);
  GetClientRect(dlg, &cr);
  // If a window of 200 by 100 has a client area of 194 by 75, the frame takes 6 by 25 and the
  // window is resized to 206 by 125. cr.right and cr.bottom are the client size because a client
  // rectangle starts at 0.
  int ncx = (wr.right - wr.left) - cr.right, ncy = (wr.bottom - wr.top) - cr.bottom;
  if (ncx || ncy)
    SetWindowPos(dlg, 0, 0, 0, cx + ncx, cy + ncy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);

  if (font)
    SendMessage(dlg, WM_SETFONT, font, 0);

  for (const res::DialogItemTemplate& it : t.items) {
    // Every item has to be a child of the dialog, whatever its template says; WS_POPUP would
    // contradict that.
    DWORD cs = (it.style | WS_CHILD) & ~static_cast<DWORD>(WS_POPUP);
    std::string keep;
    LPCSTR text = it.text.c_str();
    // For an icon control the text names a resource, so a number written as text has to be turned
    // into a numeric name.
    if (controls::SameClass(it.className.c_str(), "STATIC") && (cs & 0x0F) == SS_ICON)
      text = ResourceName(it.text, keep);
    const void* extra = it.extra.empty() ? nullptr : it.extra.data();
    HWND c = CreateWindowEx(0, it.className.c_str(), text, cs, UnitsX(d, it.x), UnitsY(d, it.y), UnitsX(d, it.cx),
                            UnitsY(d, it.cy), dlg, static_cast<HMENU>(it.id), instance, const_cast<void*>(extra));
    if (!c) {
      ContractNote("dialog: control of class \"" + it.className + "\" could not be created");
      // The font is not deleted here: destroying the window brings WM_NCDESTROY, whose handler
      // drops the record and frees the font. d is invalid afterwards.
      DestroyWindow(dlg);
      return 0;
    }
    // Later controls go below earlier ones, so the child order is the tab order.
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    if (font)
      SendMessage(c, WM_SETFONT, font, 0);
  }
  // The default id starts as the first default push button's, else IDOK.
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
      d.defId = static_cast<WORD>(GetDlgCtrlID(c));
      break;
    }
  }

  if (modal)
    DisableOwners(d, dlg, owner, (t.style & DS_SYSMODAL) != 0);

  HWND first = GetNextDlgTabItem(dlg, 0, FALSE);
  // The procedure may end or destroy the dialog from here on, so d is not used again and each
  // further step first checks that the dialog is still there.
  LRESULT r = SendMessage(dlg, WM_INITDIALOG, first, param);
  // A modal dialog already gone answers its result from the modal run.
  auto gone = [&] { return !IsWindow(dlg) || !Find(dlg); };
  // dlg no longer names a window in this case; it only serves as the key under which RunModal
  // looks up the stored result.
  auto goneAnswer = [&]() -> HWND { return modal && S().finished.count(dlg) ? dlg : 0; };
  if (gone())
    return goneAnswer();
  // A nonzero answer asks for the default focus. With 0 the procedure has dealt with the focus
  // itself and it stays as it is.
  if (r) {
    first = GetNextDlgTabItem(dlg, 0, FALSE);  // the procedure may have changed the controls
    if (first)
      FocusControl(dlg, first);
    if (gone())
      return goneAnswer();
  }
  // A modal dialog is shown even when its template lacks WS_VISIBLE, because its owner is already
  // disabled and the user would have nothing to answer.
  if ((t.style & WS_VISIBLE) || modal) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    UpdateWindow(dlg);
  }
  return dlg;
}

namespace {
bool g_programStarted = false;

// The answer nobody gave: Cancel, else No, else Abort, else OK, else the default.
int CancellingAnswer(HWND dlg, const DialogData& d) {
  for (int id : {IDCANCEL, IDNO, IDABORT, IDOK})
    if (GetDlgItem(dlg, id))
      return id;
  return d.defId;
}

// Writes the dialog's caption and its fixed texts as one line to stderr.
void ReportUnattended(HWND dlg) {
  char text[512] = "";
  GetWindowText(dlg, text, sizeof text);
  std::string line = text;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[32] = "";
    GetClassName(c, cls, sizeof cls);
    if (strcasecmp(cls, "Static") != 0)
      continue;
    text[0] = 0;
    GetWindowText(c, text, sizeof text);
    if (text[0]) {
      // The separator is added only after text: a caption "Save" and a label "Disk full" give
      // "Save: Disk full", and without a caption the line starts with the label.
      line += line.empty() ? "" : ": ";
      line += text;
    }
  }
  std::fprintf(stderr, "%s: %s (nobody to answer on the headless screen)\n", program_invocation_short_name,
               line.c_str());
}
}  // namespace

void MarkProgramStarted() { g_programStarted = true; }

// True only after MarkProgramStarted and with TAV_DISPLAY set to exactly "headless". Before that
// call modal dialogs wait for an answer as usual.
bool Unattended() {
  if (!g_programStarted) return false;
  const char* want = std::getenv("TAV_DISPLAY");
  return want != nullptr && std::strcmp(want, "headless") == 0;
}

// Runs the message loop until the dialog is ended, destroyed or WM_QUIT arrives, then gives the
// owners back and destroys the window. The result is -1 when the dialog went away without
// EndDialog.
int RunModal(HWND dlg, HWND owner, bool systemModal) {
  if (Unattended()) {
    if (DialogData* u = Find(dlg); u && !u->ended && IsWindow(dlg)) {
      ReportUnattended(dlg);
      // Only marks the dialog as ended; the loop below notices it on its first pass and takes the
      // normal way out, with all its clean-up.
      EndDialog(dlg, CancellingAnswer(dlg, *u));
    }
  }
  DialogData* d = Find(dlg);
  if (!d) {
    // Ended and destroyed before its loop began.
    auto it = S().finished.find(dlg);
    const int result = it != S().finished.end() ? it->second : -1;
    S().finished.erase(dlg);
    return result;
  }
  d->modal = true;
  DisableOwners(*d, dlg, owner, systemModal);
  owner = owner && IsWindow(owner) ? TopLevelOwner(owner) : 0;
  int result = -1;
  for (;;) {
    // Looked up anew on each pass, since a message handled in the previous one may have destroyed
    // the dialog and its record.
    d = Find(dlg);
    if (!d || !IsWindow(dlg)) {
      auto it = S().finished.find(dlg);
      if (it != S().finished.end()) {
        result = it->second;
        S().finished.erase(it);
      }
      break;
    }
    if (d->ended) {
      result = d->result;
      break;
    }
    MSG m;
    // With an empty queue the owner is told that the dialog is idle before GetMessage waits.
    // PM_NOREMOVE leaves a waiting message for GetMessage to take.
    if (!PeekMessage(&m, 0, 0, 0, PM_NOREMOVE | PM_NOYIELD) && owner && IsWindow(owner))
      SendMessage(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, dlg);
    if (!GetMessage(&m, 0, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));  // the program's own loop must see it too
      d = Find(dlg);
      if (d && d->ended)
        result = d->result;
      break;
    }
    // Message filter hooks come first, and a message they claim goes no further. The code passed
    // tells them which sort of dialog is running.
    if (CallMsgFilter(&m, Find(dlg) ? Find(dlg)->filterCode : MSGF_DIALOGBOX))
      continue;
    // Dialog keys such as Tab, Enter and Escape are handled here; only what is left over takes the
    // ordinary path.
    if (!IsDialogMessage(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  // The owner comes back before the dialog goes, so activation returns to it.
  if (DialogData* left = Find(dlg))
    EnableOwners(*left);
  if (IsWindow(dlg)) {
    // Activation is handed over only if the dialog still has it, so a window the user or the
    // program activated meanwhile is not pushed back.
    if (owner && IsWindow(owner) && GetActiveWindow() == dlg)
      SetActiveWindow(owner);
    DestroyWindow(dlg);
  }
  // DestroyWindow above leads to WM_NCDESTROY, which stores the result of an ended modal dialog
  // once more. Without this erase a later dialog with the same handle value could pick up the old
  // answer.
  S().finished.erase(dlg);
  return result;
}

}  // namespace plat::dialog

using namespace plat;
using namespace plat::dialog;

namespace {

bool LoadTemplate(HINSTANCE instance, LPCSTR name, res::DialogTemplate& t) {
  if (!name)
    return false;
  return res::LoadDialogTemplate(instance, name, t);
}

bool ParseGlobal(HGLOBAL mem, res::DialogTemplate& t) {
  if (!mem)
    return false;
  // The size of the memory block limits how far the parser may read. The block stays the caller's
  // and is only unlocked here, not freed.
  DWORD size = GlobalSize(mem);
  const void* p = GlobalLock(mem);
  if (!p)
    return false;
  bool ok = res::ParseDialogTemplate(static_cast<const uint8_t*>(p), size, t);
  GlobalUnlock(mem);
  return ok;
}

// An in-memory template without a size: a template fits one 64 KB segment.
constexpr size_t kSegment = 0x10000;

bool IsSystemModal(const res::DialogTemplate& t) { return (t.style & DS_SYSMODAL) != 0; }

int Modal(HINSTANCE instance, const res::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  // The handle may already be stale if the dialog ended while opening; it is passed on all the
  // same, because RunModal then fetches the stored result. Only 0 means that creation failed.
  HWND dlg = CreateFromTemplate(instance, t, owner, proc, param, true);
  if (!dlg)
    return -1;
  return RunModal(dlg, owner, IsSystemModal(t));
}

}  // namespace

int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
  return DialogBoxParam(instance, templateName, owner, proc, 0);
}

int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  res::DialogTemplate t;
  if (!LoadTemplate(instance, templateName, t))
    return -1;
  return Modal(instance, t, owner, proc, param);
}

int DialogBoxIndirect(HINSTANCE instance, HGLOBAL tmpl, HWND owner, DLGPROC proc) {
  return DialogBoxIndirectParam(instance, tmpl, owner, proc, 0);
}

int DialogBoxIndirectParam(HINSTANCE instance, HGLOBAL tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  res::DialogTemplate t;
  if (!ParseGlobal(tmpl, t))
    return -1;
  return Modal(instance, t, owner, proc, param);
}

int DialogBoxIndirectSized(HINSTANCE instance, const void* tmpl, size_t size, HWND owner, DLGPROC proc,
                           LPARAM param) {
  res::DialogTemplate t;
  if (!tmpl || !res::ParseDialogTemplate(static_cast<const uint8_t*>(tmpl), size, t))
    return -1;
  return Modal(instance, t, owner, proc, param);
}

HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
  return CreateDialogParam(instance, templateName, owner, proc, 0);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  res::DialogTemplate t;
  if (!LoadTemplate(instance, templateName, t))
    return 0;
  return CreateFromTemplate(instance, t, owner, proc, param, false);
}

HWND CreateDialogIndirect(HINSTANCE instance, const void* tmpl, HWND owner, DLGPROC proc) {
  return CreateDialogIndirectParam(instance, tmpl, owner, proc, 0);
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const void* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  return CreateDialogIndirectSized(instance, tmpl, kSegment, owner, proc, param);
}

HWND CreateDialogIndirectSized(HINSTANCE instance, const void* tmpl, size_t size, HWND owner, DLGPROC proc,
                               LPARAM param) {
  res::DialogTemplate t;
  if (!tmpl || !res::ParseDialogTemplate(static_cast<const uint8_t*>(tmpl), size, t))
    return 0;
  return CreateFromTemplate(instance, t, owner, proc, param, false);
}

// Only records the result. The window stays until RunModal sees the flag after the current
// message; a modeless dialog is not destroyed by this call.
BOOL EndDialog(HWND dlg, int result) {
  DialogData* d = Find(dlg);
  if (!d)
    return FALSE;
  d->ended = true;
  d->result = result;
  if (d->modal)
    PostMessage(dlg, WM_NULL, 0, 0);  // wakes the loop when it was called from outside a message
  return TRUE;
}

void MapDialogRect(HWND dlg, LPRECT r) {
  DialogData* d = Find(dlg);
  if (!d || !r)
    return;
  // Converts in place from dialog units to pixels: with base units of 8 by 16, the point (4, 8)
  // becomes (8, 16).
  r->left = static_cast<int16_t>(UnitsX(*d, r->left));
  r->right = static_cast<int16_t>(UnitsX(*d, r->right));
  r->top = static_cast<int16_t>(UnitsY(*d, r->top));
  r->bottom = static_cast<int16_t>(UnitsY(*d, r->bottom));
}

// Offers each message to the dialog procedure first and handles it here only when that returns 0.
// Everything below the first switch must cope with d being null, as it is while the window is
// being created.
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  DialogData* d = Find(dlg);
  if (d && d->proc) {
    DLGPROC proc = d->proc;
    BOOL r = proc(dlg, msg, wp, lp);
    d = Find(dlg);  // the procedure may have destroyed the dialog
    // For these messages the return value of the procedure is the answer itself, such as a brush
    // or a comparison result. For the others it only says "handled", and the answer is read from
    // DWL_MSGRESULT, which is gone once the dialog is destroyed.
    switch (msg) {
      case WM_CTLCOLOR:
      case WM_COMPAREITEM:
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM:
      case WM_INITDIALOG:
        if (r)
          return r;
        break;
      default:
        if (r)
          return d ? GetWindowLong(dlg, DWL_MSGRESULT) : 0;
    }
    if (!d)
      return 0;
  }
  switch (msg) {
    case WM_ERASEBKGND: {
      HDC dc = static_cast<HDC>(wp);
      int type = d ? d->ctlColorType : CTLCOLOR_DLG;
      // The background brush is asked for by message, so the dialog procedure can choose it;
      // without an answer the window colour is used. ctlColorType tells it which kind of box is
      // asking.
      auto br = static_cast<HBRUSH>(SendMessage(dlg, WM_CTLCOLOR, dc, MAKELPARAM(dlg, static_cast<WORD>(type))));
      RECT rc;
      GetClientRect(dlg, &rc);
      FillRect(dc, &rc, br ? br : controls::SysBrush(COLOR_WINDOW));
      return 1;
    }
    case WM_CTLCOLOR:
      return controls::DefaultCtlColor(static_cast<HDC>(wp), HIWORD(static_cast<uintptr_t>(lp)));
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      // Closing is turned into a press of Cancel and the procedure decides what follows. A
      // disabled Cancel button blocks it; with no such button the command is still posted, with 0
      // as the control.
      if (!cancel || IsWindowEnabled(cancel))
        PostMessage(dlg, WM_COMMAND, IDCANCEL, MAKELPARAM(cancel, BN_CLICKED));
      return 0;
    }
    case WM_ACTIVATE:
      // On leaving, the focused control is remembered, and on return it gets the focus back if it
      // is still a child of the dialog. Otherwise the first tab stop is used, unless the focus is
      // already inside.
      if (d && LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (f && ControlOf(dlg, f))
          d->focusSave = f;
      } else if (d && LOWORD(wp) != WA_INACTIVE) {
        if (d->focusSave && IsWindow(d->focusSave) && IsChild(dlg, d->focusSave))
          SetFocus(d->focusSave);
        else if (!ControlOf(dlg, GetFocus())) {
          if (GetNextDlgTabItem(dlg, 0, FALSE))
            FirstFocus(dlg);
          else if (!IsIconic(dlg))
            SetFocus(dlg);  // nothing to focus inside: the keys go to the dialog
        }
      }
      return 0;
    case WM_SETFOCUS:
      // The dialog window does not keep the focus while it has a control to pass it to.
      if (d && d->focusSave && IsWindow(d->focusSave) && IsChild(dlg, d->focusSave))
        SetFocus(d->focusSave);
      else
        FirstFocus(dlg);
      return 0;
    case WM_NEXTDLGCTL: {
      HWND target;
      // A nonzero low word of lp means that wp is the control itself. Otherwise wp gives the
      // direction from the current control: 0 for the next, anything else for the previous one.
      if (LOWORD(static_cast<uintptr_t>(lp)))
        target = static_cast<HWND>(wp);
      else
        target = GetNextDlgTabItem(dlg, ControlOf(dlg, GetFocus()), wp != 0);
      if (target)
        FocusControl(dlg, target);
      return 0;
    }
    case DM_GETDEFID:
      // The id is in the low word and DC_HASDEFID in the high word, so a caller can tell a real id
      // from the plain 0 for none.
      return d && d->defId ? MAKELRESULT(d->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (d) {
        d->defId = static_cast<WORD>(wp);
        HWND f = GetFocus();
        // The look is worked out again for the present focus: while a push button has it, the new
        // default button does not show its frame yet.
        DefaultLookFollowsFocus(dlg, ControlOf(dlg, f) ? f : 0);
      }
      return TRUE;
    case WM_GETFONT:
      return d ? d->font : 0;
    case WM_NCDESTROY:
      if (d) {
        // Both values are taken from d before Drop ends the record. The font is deleted last, and
        // only if this dialog created it.
        HFONT f = d->ownFont ? d->font : 0;
        if (d->modal && d->ended)
          S().finished[dlg] = d->result;
        EnableOwners(*d);  // a dialog destroyed by its procedure gives its owners back
        S().dialogs.Drop(dlg);
        if (f)
          DeleteObject(f);
      }
      return DefWindowProc(dlg, msg, wp, lp);
    default:
      return DefWindowProc(dlg, msg, wp, lp);
  }
}

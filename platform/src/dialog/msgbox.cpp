// MessageBox: a modal dialog of the layer sized to its text, with the icon and
// buttons its type asks for; the test interface's registered answers.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "core/core.h"
#include "dialog/dialog_internal.h"
#include "win/font.h"
#include "win/gdi.h"
#include "win/test_core.h"
#include "win/test_dialog.h"

using namespace plat;
using namespace plat::dialog;

namespace {

// Answers a MessageBox call either from a registered answer or by building and running a modal
// dialog. MessageBox first looks through the registered answers, then applies the policy for
// unanswered boxes, and only then measures the text, lays out a template in pixels and hands it to
// CreateFromTemplate and RunModal. BoxProc finds its Box through a map keyed by window, filled at
// WM_INITDIALOG, so several boxes can be open at once. The paths out of MessageBox go through
// Record, which logs the call and passes the answer back.
struct Answer {
  std::string match;
  int answer = 0;
  bool once = true;
};

// Lives on the stack of the MessageBox call that shows it. The window map only borrows its
// address, so the dialog must be gone before that call returns.
struct Box {
  UINT type = 0;
  std::vector<int> ids;  // the buttons, left to right
  RECT icon{};           // client coordinates, empty without an icon
};

struct MsgBoxState {
  std::vector<Answer> answers;
  test::UnansweredBox unanswered = test::UnansweredBox::Fail;
  std::vector<test::MessageBoxRecord> log;
  std::map<HWND, Box*> boxes;
};

// One state for the whole program, built on first use.
MsgBoxState& S() {
  static MsgBoxState s;
  return s;
}

// The same labels are used to measure and to create the buttons, so the width always fits the text
// shown.
const char* Label(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return "";
  }
}

// The list is never empty: an unknown type gets a single OK. The layout and the default-button
// fallback to index 0 depend on that.
std::vector<int> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

bool Has(const Box& b, int id) { return std::find(b.ids.begin(), b.ids.end(), id) != b.ids.end(); }

void PaintIcon(HDC dc, const RECT& r, UINT icon) {
  COLORREF fill = RGB(255, 255, 255), ink = RGB(0, 0, 0);
  const char* mark = "";
  switch (icon) {
    case MB_ICONHAND: fill = RGB(255, 0, 0); ink = RGB(255, 255, 255); mark = "X"; break;
    case MB_ICONQUESTION: mark = "?"; break;
    case MB_ICONEXCLAMATION: fill = RGB(255, 255, 0); mark = "!"; break;
    case MB_ICONASTERISK: fill = RGB(0, 0, 255); ink = RGB(255, 255, 255); mark = "i"; break;
    // Returns before any brush or pen is created, so nothing needs releasing.
    default: return;
  }
  HBRUSH br = CreateSolidBrush(fill);
  HPEN pen = CreatePen(0, 1, RGB(0, 0, 0));
  HGDIOBJ ob = SelectObject(dc, br), op = SelectObject(dc, pen);
  Ellipse(dc, r.left, r.top, r.right, r.bottom);
  // The old objects go back first, because a brush or pen must not be deleted while it is selected
  // into a device context.
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(br);
  DeleteObject(pen);
  // Without this the mark's background would be painted as a rectangle over the coloured circle.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ink);
  RECT t = r;
  DrawText(dc, mark, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

BOOL CALLBACK BoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* box = reinterpret_cast<Box*>(lp);
      S().boxes[dlg] = box;
      // The default button is a number in the bits from 8 up: MB_DEFBUTTON2 is 0x100 and gives
      // index 1. MB_DEFBUTTON3 on an OK/Cancel box gives 2, which is past the end and falls back
      // to 0.
      size_t def = (box->type & MB_DEFMASK) >> 8;
      if (def >= box->ids.size())
        def = 0;
      if (HWND b = GetDlgItem(dlg, box->ids[def]))
        FocusControl(dlg, b);
      // FALSE tells the dialog manager that the focus is already set; TRUE would let it choose the
      // control itself.
      return FALSE;
    }
    case WM_COMMAND: {
      // Commands that arrive before WM_INITDIALOG or after WM_DESTROY find no entry and are left
      // alone.
      auto it = S().boxes.find(dlg);
      if (it == S().boxes.end())
        return FALSE;
      int id = static_cast<int>(wp);
      if (Has(*it->second, id))
        EndDialog(dlg, id);
      else if (id == IDCANCEL && it->second->ids.size() == 1 && it->second->ids[0] == IDOK)
        EndDialog(dlg, IDOK);  // Esc on an OK-only box; other boxes without Cancel ignore it
      return TRUE;
    }
    case WM_PAINT: {
      auto it = S().boxes.find(dlg);
      // Without an icon, BeginPaint is not called here, and default processing handles the paint.
      if (it == S().boxes.end() || IsRectEmpty(&it->second->icon))
        return FALSE;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dlg, &ps);
      PaintIcon(dc, it->second->icon, it->second->type & MB_ICONMASK);
      EndPaint(dlg, &ps);
      return TRUE;
    }
    case WM_DESTROY:
      S().boxes.erase(dlg);
      return FALSE;
    default:
      return FALSE;
  }
}

// Pixels to dialog units of the system font (8 x 16: 2 pixels per unit both ways).
int16_t U(int px) { return static_cast<int16_t>((px + 1) / 2); }

int Record(HWND owner, const std::string& caption, const std::string& text, UINT type, int answer, bool pre) {
  test::MessageBoxRecord r;
  r.owner = owner;
  r.caption = caption;
  r.text = text;
  r.type = type;
  r.answer = answer;
  r.preAnswered = pre;
  // Bounds the log in a long run: on reaching 10000 entries the oldest 5000 go in one step, so the
  // log does not hold a complete history.
  if (S().log.size() >= 10000)
    S().log.erase(S().log.begin(), S().log.begin() + 5000);
  S().log.push_back(r);
  LogEvent("msgbox", caption + "|" + text + "|" + std::to_string(answer));
  return answer;
}

}  // namespace

int MessageBox(HWND owner, LPCSTR textIn, LPCSTR captionIn, UINT type) {
  std::string caption = captionIn ? captionIn : "Error";
  std::string text = textIn ? textIn : "";
  // A window that no longer exists counts as no owner, which also changes what a task-modal box
  // disables below.
  if (owner && !IsWindow(owner))
    owner = 0;

  MsgBoxState& s = S();
  // Registered answers are tried in the order they were added, and the first whose text occurs in
  // the caption or the message wins.
  for (size_t i = 0; i < s.answers.size(); ++i) {
    const Answer& a = s.answers[i];
    if (caption.find(a.match) == std::string::npos && text.find(a.match) == std::string::npos)
      continue;
    // Copied before the erase, because a refers to the element being removed.
    int answer = a.answer;
    if (a.once)
      s.answers.erase(s.answers.begin() + static_cast<long>(i));
    return Record(owner, caption, text, type, answer, true);
  }
  // The policy is the test interface's: a program on a real screen always shows its boxes.
  if (s.unanswered == test::UnansweredBox::Fail && test::VirtualClockInUse()) {
    // The box is not shown: the call is noted and 0 is returned, which is none of the button ids.
    ContractNote("MessageBox without a registered answer: \"" + caption + "\": \"" + text + "\"");
    return Record(owner, caption, text, type, 0, false);
  }

  Box box;
  box.type = type;
  box.ids = ButtonsOf(type);
  UINT icon = type & MB_ICONMASK;
  // Other values in the icon bits give no icon, so no space is reserved and box.icon stays empty.
  bool hasIcon = icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION ||
                 icon == MB_ICONASTERISK;

  // Measure with the system font the dialog will use.
  HDC dc = GetDC(0);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  // Text wraps at five eighths of the screen width, for example 400 pixels on a 640-pixel screen,
  // but not below 64.
  RECT tr{0, 0, static_cast<int16_t>(std::max(64, screenW * 5 / 8)), 0};
  DrawText(dc, text.c_str(), -1, &tr, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  int textW = std::max<int>(tr.right - tr.left, 1), textH = std::max<int>(tr.bottom - tr.top, 16);
  int bw = 64;
  for (int id : box.ids) {
    RECT lr{0, 0, 0, 0};
    // Prefix handling stays on here, unlike for the message and caption, so the & of "&Yes" adds
    // no width.
    DrawText(dc, Label(id), -1, &lr, DT_CALCRECT | DT_SINGLELINE);
    // All buttons share the width of the widest label plus 16 pixels, with 64 as the minimum.
    bw = std::max(bw, lr.right - lr.left + 16);
  }
  RECT cr{0, 0, 0, 0};
  DrawText(dc, caption.c_str(), -1, &cr, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  ReleaseDC(0, dc);

  const int margin = 16, bh = 24, gap = 12, iconSize = 32;
  int iconArea = hasIcon ? iconSize + margin : 0;
  int contentH = std::max(textH, hasIcon ? iconSize : 0);
  int nb = static_cast<int>(box.ids.size());
  int buttonsW = nb * bw + (nb - 1) * gap;
  // The widest of message, button row and caption decides. With an icon, 200-pixel text and two
  // 64-pixel buttons, the message needs 32 + 48 + 200 = 280 and the buttons 32 + 140 = 172, so 280
  // wins if the caption is short.
  int clientW = std::max({margin * 2 + iconArea + textW, margin * 2 + buttonsW, cr.right - cr.left + 48});
  int clientH = margin + contentH + margin + bh + margin;
  clientW = std::min(clientW, screenW);

  res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_ABSALIGN |
            ((type & MB_MODEMASK) == MB_SYSTEMMODAL ? DS_SYSMODAL : 0);
  t.cx = U(clientW);
  t.cy = U(clientH);
  int frameX = 2 * GetSystemMetrics(SM_CXDLGFRAME), frameY = 2 * GetSystemMetrics(SM_CYDLGFRAME) +
                                                            GetSystemMetrics(SM_CYCAPTION);
  // DS_ABSALIGN makes these screen coordinates, so the box is centred on the screen and not on its
  // owner. The limit of 0 keeps the top left corner visible when the box is too large.
  t.x = U(std::max(0, (screenW - clientW - frameX) / 2));
  t.y = U(std::max(0, (screenH - clientH - frameY) / 2));
  t.caption = caption;
  if (hasIcon)
    box.icon = RECT{static_cast<int16_t>(margin), static_cast<int16_t>(margin),
                    static_cast<int16_t>(margin + iconSize), static_cast<int16_t>(margin + iconSize)};
  res::DialogItemTemplate st;
  st.x = U(margin + iconArea);
  // Centres short text beside the icon: with a height of 16 next to an icon of 32 it starts at 16
  // + 8 = 24 pixels.
  st.y = U(margin + (contentH - textH) / 2);
  st.cx = U(textW + 2);
  st.cy = U(textH);
  // Differs from the button ids, so looking up a button does not find the text.
  st.id = 0xFFFF;
  st.style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
  st.className = "STATIC";
  st.text = text;
  t.items.push_back(st);
  // Must pick the same index as BoxProc does at WM_INITDIALOG, or the default look and the focus
  // would start on different buttons.
  size_t def = (type & MB_DEFMASK) >> 8;
  if (def >= box.ids.size())
    def = 0;
  int bx = (clientW - buttonsW) / 2, by = margin + contentH + margin;
  for (int i = 0; i < nb; ++i) {
    res::DialogItemTemplate b;
    b.x = U(bx + i * (bw + gap));
    b.y = U(by);
    b.cx = U(bw);
    b.cy = U(bh);
    b.id = static_cast<uint16_t>(box.ids[static_cast<size_t>(i)]);
    // Only the first button starts a group, so the arrow keys go round all the buttons and leave
    // out the text before them.
    b.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
              (static_cast<size_t>(i) == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    b.className = "BUTTON";
    b.text = Label(box.ids[static_cast<size_t>(i)]);
    t.items.push_back(b);
  }

  // The box must be complete by now, because WM_INITDIALOG is sent during creation and already
  // reads its type and ids.
  HWND dlg = CreateFromTemplate(0, t, owner, BoxProc, reinterpret_cast<LPARAM>(&box), true, CTLCOLOR_MSGBOX,
                                MSGF_MESSAGEBOX);
  if (!dlg)
    return Record(owner, caption, text, type, 0, false);
  // Enter uses this id when the focus is not on a push button, so it has to name the chosen
  // default instead of the initial IDOK.
  if (DialogData* d = Find(dlg))
    d->defId = static_cast<WORD>(box.ids[def]);
  UINT mode = type & MB_MODEMASK;
  // A task-modal box with an owner disables only that owner. Without one there is nothing to
  // single out, so every top-level window of the program is disabled.
  bool all = mode == MB_SYSTEMMODAL || (mode == MB_TASKMODAL && !owner);
  int r = RunModal(dlg, owner, all);
  // Usually WM_DESTROY has removed the entry already, and erasing a missing key does nothing. This
  // makes sure no pointer to the local box remains.
  S().boxes.erase(dlg);
  return Record(owner, caption, text, type, r < 0 ? 0 : r, false);
}

namespace plat::test {

// Adds to the end, so an earlier answer that also matches is used first. One registered with once
// = false stays until the answers are cleared.
void AnswerMessageBox(const std::string& match, int answer, bool once) { S().answers.push_back({match, answer, once}); }
void ClearMessageBoxAnswers() { S().answers.clear(); }
void SetUnansweredMessageBox(UnansweredBox how) { S().unanswered = how; }
// Returns a copy, so boxes shown later do not change a list the caller already holds.
std::vector<MessageBoxRecord> MessageBoxLog() { return S().log; }
void ClearMessageBoxLog() { S().log.clear(); }

}  // namespace plat::test

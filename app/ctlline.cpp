// The control line.
#include "app/ctlline.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/dbg.h"
#include "app/tavapp.h"
#include "app/tavicon.h"

namespace {

// Window words of the class: the edit control, the editing flag, the two buttons.
constexpr int kWordEdit = 0;
// The four offsets are two bytes apart, one WORD each, and together fill the 8 extra bytes
// CtrlLineRegister reserves; a further word needs a larger cbWndExtra.
constexpr int kWordEditing = 2;
constexpr int kWordAccept = 4;
constexpr int kWordCancel = 6;

// One instance serves the whole program, so only one control line can be live at a time. WM_CREATE
// fills in the window and the edit procedure, and WM_DESTROY puts the whole struct back to these
// defaults.
struct CtrlLineState {
  HWND window = 0;
  int show = 1;  // 0: fields 0 and 2 repaint without erasing, setting field 1 hides the edit field
  // The edit control's own procedure, saved when WM_CREATE subclasses it; EDITSUBCLASSPROC hands
  // on to it whatever it does not handle itself.
  WNDPROC editProc = nullptr;
  CtrlLineField fields[CTRLLINE_FIELDS] = {};
};
CtrlLineState g_cl;

int BaseWidth() { return LOWORD(GetDialogBaseUnits()); }

// Gives 0 while no line exists, so callers test the result instead of the window first.
HWND Word(int offset) { return g_cl.window ? static_cast<HWND>(GetWindowWord(g_cl.window, offset)) : 0; }

// Cuts the text at 79 characters and stores a null as an empty text. The source must not be the
// destination buffer itself, since snprintf does not allow overlap.
void CopyText(char* dest, const char* text) {
  std::snprintf(dest, CTRLLINE_TEXT_MAX + 1, "%s", text != nullptr ? text : "");
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveTo(dc, x0, y0);
  LineTo(dc, x1, y1);
}

// Both buttons stand left of the edit field, accept next to the dividing line and cancel to its
// left. With a base width of 8 and buttons 19 wide, accept covers 203 to 222 and cancel 184 to
// 203, while Paint draws the divider at 222.
void CreateButtons(HWND line) {
  RECT rc;
  GetClientRect(line, &rc);
  int w = BaseWidth();
  int bw = GetSystemMetrics(SM_CXSIZE) + GetSystemMetrics(SM_CXBORDER);
  int acceptRight = 230 - w;
  HINSTANCE res = App().resources;
  HINSTANCE inst = static_cast<HINSTANCE>(GetWindowWord(line, GWW_HINSTANCE));
  HWND accept = IconBoxCreate(line, inst, res, 0, IB_NO_BORDER, CTRLLINE_BMP_ACCEPT, CTRLLINE_ACCEPT,
                              acceptRight - bw, 0, bw, rc.bottom);
  HWND cancel = IconBoxCreate(line, inst, res, 0, IB_NO_BORDER, CTRLLINE_BMP_CANCEL, CTRLLINE_CANCEL,
                              acceptRight - 2 * bw, 0, bw, rc.bottom);
  SetWindowWord(line, kWordAccept, static_cast<WORD>(accept));
  SetWindowWord(line, kWordCancel, static_cast<WORD>(cancel));
}

// Ends editing for both accept and cancel. Zeroing the button words matters: the EN_SETFOCUS
// branch takes a zero accept word as the sign that a new editing session starts.
void FinishEditing(HWND line) {
  SetWindowWord(line, kWordEditing, 0);
  for (int offset : {kWordAccept, kWordCancel}) {
    HWND b = Word(offset);
    if (b != 0 && IsWindow(b)) DestroyWindow(b);
    SetWindowWord(line, offset, 0);
  }
  InvalidateRect(line, nullptr, TRUE);
}

// Draws everything around the edit control, which is a child window and paints itself. Field 2
// comes last because CtrlLineDrawField2 switches the DC to opaque black text, which would spoil
// field 0.
void Paint(HWND line, HDC dc) {
  int w = BaseWidth();
  RECT rc;
  GetClientRect(line, &rc);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 255));
  const CtrlLineField& f0 = g_cl.fields[0];
  TextOut(dc, w / 2, 0, f0.text, lstrlen(f0.text));
  HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
  HGDIOBJ old = SelectObject(dc, frame);
  int x1 = g_cl.fields[1].x;
  Line(dc, x1 - w / 2, 0, x1 - w / 2, rc.bottom);
  if (GetWindowWord(line, kWordEditing)) {
    int right = x1 + CTRLLINE_EDIT_WIDTH;
    int bottom = rc.bottom - 1;
    Line(dc, x1 - 2 * GetSystemMetrics(SM_CXBORDER), bottom, right, bottom);
    // LineTo leaves out its end point, so the line runs to -1 in order to include row 0.
    Line(dc, right, bottom, right, -1);
    Line(dc, right + 1, bottom, right + 1, -1);
  }
  // The pen has to leave the DC before it is deleted, as a selected GDI object must not be
  // destroyed.
  SelectObject(dc, old);
  DeleteObject(frame);
  // A null text draws what the field already holds.
  CtrlLineDrawField2(dc, nullptr, 0);
}

}  // namespace

int CtrlLineRegister(HINSTANCE instance) {
  WNDCLASS wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = CTRLLINEWNDPROC;
  wc.cbWndExtra = 8;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = CTRLLINE_CLASS;
  return RegisterClass(&wc) != 0 ? 1 : 0;
}

// Shifts the window out by one border and widens it by two, so the left, top and right borders
// fall outside the client area and just the bottom one shows. A client width of 640 with 1-pixel
// borders gives x = -1 and width 642. The handle reaches the shared state through WM_CREATE, not
// through this return value.
HWND CtrlLineCreate(HWND frame, HINSTANCE instance) {
  RECT rc;
  GetClientRect(frame, &rc);
  int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
  return CreateWindow(CTRLLINE_CLASS, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS, -bx, -by,
                      rc.right - rc.left + 2 * bx, GetSystemMetrics(SM_CYCAPTION), frame, 0, instance, nullptr);
}

// Repeats the geometry of CtrlLineCreate, so the two must change together. The children need no
// move, as their positions count from the left edge.
void CtrlLinePlace(HWND frame) {
  if (g_cl.window == 0 || frame == 0) return;
  RECT rc;
  GetClientRect(frame, &rc);
  int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
  MoveWindow(g_cl.window, -bx, -by, rc.right - rc.left + 2 * bx, GetSystemMetrics(SM_CYCAPTION), TRUE);
}

HWND CtrlLineWindow() { return g_cl.window; }
HWND CtrlLineEdit() { return Word(kWordEdit); }
int CtrlLineEditing() { return g_cl.window ? GetWindowWord(g_cl.window, kWordEditing) : 0; }
// Does not check the index: the caller must pass 0 to 2.
const CtrlLineField& CtrlLineFieldView(int field) { return g_cl.fields[field]; }

// Hands out the live buffer; writing to it causes no repaint. For field 1 it holds the text from
// the start of editing or the last accepted one, not what is being typed.
char* CtrlLineFieldText(int field) {
  if (field < 0 || field >= CTRLLINE_FIELDS) return nullptr;
  return g_cl.fields[field].text;
}

// With a base width of 8 the fields start at 4, 226 and 416; the last is the edit field's right
// end, 412, plus half a character.
void CtrlLineInitLayout() {
  int w = BaseWidth();
  g_cl.fields[0].x = static_cast<int16_t>(w / 2);
  g_cl.fields[1].x = static_cast<int16_t>(230 - w / 2);
  g_cl.fields[2].x = static_cast<int16_t>(230 - w / 2 + w / 2 + CTRLLINE_EDIT_WIDTH);
}

void CtrlLineSetRepaint(int flag) { g_cl.show = flag; }

// Fields 0 and 2 keep their text here and ignore the owner. Field 1's text goes straight to the
// edit control and leaves the field's buffer alone; a zero owner disables the control, so nobody
// can start editing.
void CtrlLineSetField(int field, const char* text, HWND owner) {
  if (field < 0 || field >= CTRLLINE_FIELDS) return;
  CtrlLineField& f = g_cl.fields[field];
  if (field != 1) {
    CopyText(f.text, text);
    if (g_cl.window != 0) InvalidateRect(g_cl.window, nullptr, g_cl.show ? TRUE : FALSE);
    return;
  }
  HWND edit = CtrlLineEdit();
  if (edit != 0) {
    // Hiding comes before the text change so the change is not seen. The control then stays hidden
    // until field 1 is set again with the flag non-zero.
    if (!g_cl.show) ShowWindow(edit, SW_HIDE);
    SetWindowText(edit, text != nullptr ? text : "");
    EnableWindow(edit, owner != 0);
    if (g_cl.show) ShowWindow(edit, SW_SHOWNA);
    // The edit field draws its new text at once, but a repaint of the line
    // still waiting (fields 0 and 2 are set first) erases over it: the field
    // waits to be drawn again after the line.
    InvalidateRect(edit, nullptr, TRUE);
  }
  f.owner = owner;
}

// For field 1 this also drops the owner and hides the edit control, which CtrlLineClearAll does
// not do by itself.
void CtrlLineClearField(int field) {
  if (field < 0 || field >= CTRLLINE_FIELDS) return;
  CtrlLineSetField(field, "", 0);
  if (field == 1 && CtrlLineEdit() != 0) ShowWindow(CtrlLineEdit(), SW_HIDE);
}

// Passes field 1's present owner back in, so the edit control is emptied but stays enabled for
// that owner.
void CtrlLineClearAll() {
  for (int i = 0; i < CTRLLINE_FIELDS; ++i) CtrlLineSetField(i, "", i == 1 ? g_cl.fields[1].owner : 0);
}

// Serves WM_PAINT as well as callers that draw directly with their own DC. A non-null text is
// stored before the DC is tested, so with a zero DC and no erase the call just updates the text
// for the next repaint.
void CtrlLineDrawField2(HDC dc, const char* text, int erase) {
  int w = BaseWidth();
  int x = g_cl.fields[2].x;
  if (erase && g_cl.window != 0) {
    RECT rc;
    GetClientRect(g_cl.window, &rc);
    rc.left = x;
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  if (text != nullptr) CopyText(g_cl.fields[2].text, text);
  if (dc == 0) return;
  // The readout is redrawn on every pointer move without erasing: the text goes
  // down on an opaque white box from field 2 to the right end, so the digits of a
  // wider earlier text never show through the new one.
  RECT box{};
  if (g_cl.window != 0) GetClientRect(g_cl.window, &box);
  box.left = static_cast<int16_t>(x);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  const char* t = g_cl.fields[2].text;
  // The text starts half a character inside the box: with a base width of 8, the box begins at 416
  // and the text at 420.
  ExtTextOut(dc, x + w / 2, 0, ETO_OPAQUE, &box, t, lstrlen(t), nullptr);
}

// Enter takes the same route as the accept button, a WM_COMMAND to the parent line.
LRESULT EDITSUBCLASSPROC(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  // Enter accepts: the key (and the character it makes) never reaches the edit control.
  if (message == WM_KEYDOWN && wParam == VK_RETURN)
    return SendMessage(GetParent(edit), WM_COMMAND, CTRLLINE_ACCEPT, 0);
  if (message == WM_CHAR && wParam == '\r') return 0;
  return CallWindowProc(g_cl.editProc, edit, message, wParam, lParam);
}

// Editing runs through WM_COMMAND: focus on the edit control starts it, then accept or cancel
// tells the owner and calls FinishEditing.
LRESULT CTRLLINEWNDPROC(HWND line, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(line, message, wParam, lParam, Dbg().otherWindowLog);
  switch (message) {
    case WM_CREATE: {
      g_cl.window = line;
      CtrlLineInitLayout();
      RECT rc;
      GetClientRect(line, &rc);
      int by = GetSystemMetrics(SM_CYBORDER);
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      HWND edit = CreateWindow("edit", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | ES_AUTOHSCROLL,
                               g_cl.fields[1].x, 0, CTRLLINE_EDIT_WIDTH, rc.bottom - 2 * by, line,
                               static_cast<HMENU>(CTRLLINE_EDIT_ID), cs != nullptr ? cs->hInstance : 0, nullptr);
      // Returning -1 from WM_CREATE makes the line's own CreateWindow fail.
      if (edit == 0) return -1;
      g_cl.editProc = reinterpret_cast<WNDPROC>(
          SetWindowLong(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(EDITSUBCLASSPROC)));
      // Stays disabled until CtrlLineSetField gives field 1 an owner.
      EnableWindow(edit, FALSE);
      SetWindowWord(line, kWordEdit, static_cast<WORD>(edit));
      SetWindowWord(line, kWordEditing, 0);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(line, &ps);
      Paint(line, dc);
      EndPaint(line, &ps);
      return 0;
    }
    case WM_COMMAND: {
      UINT id = LOWORD(wParam);
      CtrlLineField& f1 = g_cl.fields[1];
      HWND edit = CtrlLineEdit();
      if (id == CTRLLINE_EDIT_ID && lParam != 0) {
        // The notification code travels in the high word of lParam, next to the control's handle
        // in the low word.
        UINT code = HIWORD(lParam);
        if (code == EN_ERRSPACE) {
          MessageBox(App().frame, "Edit control out of space.", "", MB_OK | MB_ICONSTOP);
        } else if (code == EN_SETFOCUS) {
          GetWindowText(edit, f1.text, CTRLLINE_TEXT_MAX + 1);  // the text at the start of editing
          SetWindowWord(line, kWordEditing, 1);
          // Focus may come back while the buttons still exist; the owner then gets no second
          // EDITBEGIN.
          if (Word(kWordAccept) == 0) {
            CreateButtons(line);
            if (f1.owner != 0) SendMessage(f1.owner, WM_CTRLLINE_EDITBEGIN, 0, 0);
            // The caret is hidden during the immediate repaint so the two do not draw over each
            // other. Hide and show calls are counted, so they must stay paired.
            HideCaret(edit);
            InvalidateRect(line, nullptr, TRUE);
            UpdateWindow(line);
            ShowCaret(edit);
          }
        }
        return 0;
      }
      if (id == CTRLLINE_ACCEPT) {
        if (f1.owner != 0) {
          GetWindowText(edit, f1.text, CTRLLINE_TEXT_MAX + 1);
          // The owner may edit the buffer in place, within 79 characters, before SendMessage
          // returns. The buffer is then written back, replacing any text the owner set in the
          // control meanwhile.
          SendMessage(f1.owner, WM_CTRLLINE_ENTERED, 0, reinterpret_cast<LPARAM>(f1.text));
          SetWindowText(edit, f1.text);
        }
        FinishEditing(line);
        return 0;
      }
      if (id == CTRLLINE_CANCEL) {
        if (f1.owner != 0) SendMessage(f1.owner, WM_CTRLLINE_CANCELLED, 0, 0);
        // The flag is still set here because FinishEditing comes last; the text saved at
        // EN_SETFOCUS goes back and the owner is kept.
        if (GetWindowWord(line, kWordEditing)) {
          char start[CTRLLINE_TEXT_MAX + 1];
          CopyText(start, f1.text);
          CtrlLineSetField(1, start, f1.owner);
        }
        FinishEditing(line);
        return 0;
      }
      return 0;
    }
    case WM_DESTROY:
      // Forgets texts, owner and repaint flag along with the handles, so a new line starts from
      // the defaults.
      if (g_cl.window == line) g_cl = CtrlLineState{};
      return 0;
    default: break;
  }
  return DefWindowProc(line, message, wParam, lParam);
}

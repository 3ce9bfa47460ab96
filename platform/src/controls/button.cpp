// The BUTTON class: push and default push buttons, check boxes (plain,
// automatic, three-state), radio buttons (plain, automatic), group boxes, user
// and owner-drawn buttons.
#include <algorithm>
#include <vector>

#include "controls/controls.h"
#include "controls/controls_button.h"
#include "dialog/dialog_internal.h"
#include "win/dialog.h"

namespace plat::controls {

namespace {

// The state of one button, created on WM_NCCREATE and dropped on WM_NCDESTROY. A pointer to it
// must be fetched again after any call that may destroy the window.
struct ButtonData {
  int check = 0;        // 0, 1 or 2 (indeterminate)
  bool pushed = false;  // drawn pressed (mouse held inside, Space held, BM_SETSTATE)
  bool focus = false;
  bool mouseDown = false;
  bool spaceDown = false;
  // Set by WM_SETFONT and only borrowed: it is not deleted when the button goes.
  HFONT font = 0;
};

struct ButtonState {
  PerWindow<ButtonData> buttons;
};

ButtonState& S() {
  static ButtonState s;
  return s;
}

// The kind of button is a number in the low four bits of the style, not a set of flags, so it is
// compared as a whole. Flags such as BS_LEFTTEXT lie above those bits.
LONG Type(HWND h) { return static_cast<LONG>(GetWindowLong(h, GWL_STYLE)) & 0x0F; }

bool IsCheckType(LONG t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE || t == BS_RADIOBUTTON ||
         t == BS_AUTORADIOBUTTON;
}
bool IsRadio(LONG t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
bool IsPush(LONG t) { return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_PUSHBOX; }

// Check boxes and radio buttons: the box is as tall as the text, at most 13 pixels.
int BoxSize(HDC dc) {
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // A text height of 12 gives a box of 10 and a height of 16 gives 14, cut to 13; very small fonts
  // still get 8.
  return std::clamp(static_cast<int>(tm.tmHeight) - 2, 8, 13);
}

void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveTo(dc, x1, y1);
  LineTo(dc, x2, y2);
}

// The part of a check box's or radio button's client area beside the box, where its text goes.
RECT BesideBox(const RECT& client, bool leftText, int box) {
  RECT r = client;
  if (leftText)
    r.right = static_cast<int16_t>(r.right - box - 4);
  else
    r.left = static_cast<int16_t>(r.left + box + 4);
  return r;
}

// The text rectangle of a check box or radio button (for the focus rectangle).
RECT LabelRect(HDC dc, const RECT& client, const std::string& text, bool leftText, int box) {
  RECT r = BesideBox(client, leftText, box);
  RECT calc = r;
  DrawText(dc, text.c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT);
  int h = calc.bottom - calc.top;
  int w = calc.right - calc.left;
  RECT out;
  out.top = static_cast<int16_t>((client.top + client.bottom - h) / 2 - 1);
  out.bottom = static_cast<int16_t>(out.top + h + 2);
  out.left = static_cast<int16_t>(r.left - 1);
  // A label too long for the control would push the frame out of the window, so the right edge
  // stops one pixel past the text area.
  out.right = static_cast<int16_t>(std::min<int>(out.left + w + 2, r.right + 1));
  return out;
}

// Leaves all drawing to the parent, which learns from the action why it is asked and from the
// state what to show. The message is sent, not posted, so the structure can live on the stack.
// Without a parent nothing is drawn.
void DrawOwner(HWND h, HDC dc, ButtonData& b, UINT action) {
  DRAWITEMSTRUCT di{};
  di.CtlType = ODT_BUTTON;
  di.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  di.itemID = 0;
  di.itemAction = action;
  di.itemState = (b.pushed ? ODS_SELECTED : 0) | (b.focus ? ODS_FOCUS : 0) |
                 (IsWindowEnabled(h) ? 0 : ODS_DISABLED) | (b.check ? ODS_CHECKED : 0);
  di.hwndItem = h;
  di.hDC = dc;
  GetClientRect(h, &di.rcItem);
  HWND parent = GetParent(h);
  if (parent)
    SendMessage(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

void PaintPush(HWND h, HDC dc, ButtonData& b, const RECT& rc, HBRUSH bg) {
  bool isDefault = Type(h) == BS_DEFPUSHBUTTON;
  FillRect(dc, &rc, bg);
  RECT r = rc;
  // Frame: one pixel of window-frame colour, two for the default button.
  HBRUSH frame = SysBrush(COLOR_WINDOWFRAME);
  FrameRect(dc, &r, frame);
  // Each frame drawn shrinks r, so the face, the edges and the label all lie inside the one or two
  // frame pixels.
  InflateRect(&r, -1, -1);
  if (isDefault) {
    FrameRect(dc, &r, frame);
    InflateRect(&r, -1, -1);
  }
  FillRect(dc, &r, SysBrush(COLOR_BTNFACE));
  HPEN shadow = CreatePen(0, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN light = CreatePen(0, 1, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, shadow);
  int l = r.left, t = r.top, rr = r.right - 1, bb = r.bottom - 1;
  // A pressed button has a shadow on the left and top only; a raised one has two shadow lines at
  // the right and bottom and a light line at the left and top. LineTo leaves out its end point,
  // hence the rr + 1.
  if (b.pushed) {
    Line(dc, l, bb, l, t);
    Line(dc, l, t, rr + 1, t);
  } else {
    Line(dc, rr, t, rr, bb);
    Line(dc, l, bb, rr + 1, bb);
    Line(dc, rr - 1, t + 1, rr - 1, bb);
    Line(dc, l + 1, bb - 1, rr, bb - 1);
    SelectObject(dc, light);
    Line(dc, l, bb - 1, l, t);
    Line(dc, l, t, rr, t);
  }
  // The pens must be out of the device context before they are deleted.
  SelectObject(dc, oldPen);
  DeleteObject(shadow);
  DeleteObject(light);

  std::string text = TextOf(h);
  RECT tr = r;
  // The label moves one pixel right and down while pressed, and the focus frame, which is computed
  // from the same rectangle, moves with it.
  if (b.pushed)
    OffsetRect(&tr, 1, 1);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawText(dc, text.c_str(), -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (b.focus) {
    RECT calc = tr;
    DrawText(dc, text.c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    int w = calc.right - calc.left, hh = calc.bottom - calc.top;
    // A pixel of air between the dotted frame and the label on every side,
    // within the button's face.
    RECT f;
    f.left = static_cast<int16_t>((tr.left + tr.right - w) / 2 - 3);
    f.right = static_cast<int16_t>(f.left + w + 6);
    f.top = static_cast<int16_t>((tr.top + tr.bottom - hh) / 2 - 2);
    f.bottom = static_cast<int16_t>(f.top + hh + 4);
    // A label wider than the button would otherwise put the dotted frame over the border.
    IntersectRect(&f, &f, &r);
    DrawFocusRect(dc, &f);
  }
}

void PaintCheck(HWND h, HDC dc, ButtonData& b, const RECT& rc, HBRUSH bg) {
  LONG style = static_cast<LONG>(GetWindowLong(h, GWL_STYLE));
  LONG t = style & 0x0F;
  bool leftText = (style & BS_LEFTTEXT) != 0;
  FillRect(dc, &rc, bg);
  int box = BoxSize(dc);
  int bx = leftText ? rc.right - box : rc.left;
  int by = (rc.top + rc.bottom - box) / 2;
  COLORREF ink = GetSysColor(COLOR_WINDOWFRAME);
  HPEN pen = CreatePen(0, 1, ink);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The first brush replaced is kept for restoring; the later change for a radio button's dot does
  // not touch it. A pressed box is filled with the button face colour.
  HGDIOBJ oldBrush = SelectObject(dc, b.pushed ? SysBrush(COLOR_BTNFACE) : SysBrush(COLOR_WINDOW));
  if (IsRadio(t)) {
    Ellipse(dc, bx, by, bx + box, by + box);
    if (b.check) {
      SelectObject(dc, SysBrush(COLOR_WINDOWTEXT));
      // The dot is inset by a quarter of the box plus one: a box of 13 gives 4, leaving a dot 5
      // pixels wide.
      int in = box / 4 + 1;
      Ellipse(dc, bx + in, by + in, bx + box - in, by + box - in);
    }
  } else {
    Rectangle(dc, bx, by, bx + box, by + box);
    // One means two crossing diagonals inside the border, two means a filled square for the
    // indeterminate state.
    if (b.check == 1) {
      Line(dc, bx + 1, by + 1, bx + box - 1, by + box - 1);
      Line(dc, bx + box - 2, by + 1, bx, by + box - 1);
    } else if (b.check == 2) {
      RECT in{static_cast<int16_t>(bx + 2), static_cast<int16_t>(by + 2), static_cast<int16_t>(bx + box - 2),
              static_cast<int16_t>(by + box - 2)};
      FillRect(dc, &in, SysBrush(COLOR_BTNSHADOW));
    }
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);

  std::string text = TextOf(h);
  RECT tr = BesideBox(rc, leftText, box);
  if (!IsWindowEnabled(h))
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawText(dc, text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | (leftText ? DT_RIGHT : DT_LEFT));
  if (b.focus && !text.empty()) {
    // For text on the left the text is drawn right-aligned, so the frame is shifted until its
    // right edge meets that of the text area.
    RECT f = LabelRect(dc, rc, text, leftText, box);
    if (leftText)
      OffsetRect(&f, (tr.right - tr.left) - (f.right - f.left) + 1, 0);
    DrawFocusRect(dc, &f);
  }
}

void PaintGroup(HWND h, HDC dc, const RECT& rc, HBRUSH bg) {
  std::string text = TextOf(h);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  int half = tm.tmHeight / 2;
  RECT frame = rc;
  // The top line of the frame runs through the middle of the label: a text height of 16 starts it
  // 8 pixels down.
  frame.top = static_cast<int16_t>(rc.top + half);
  FrameRect(dc, &frame, SysBrush(COLOR_WINDOWFRAME));
  if (!text.empty()) {
    RECT tr{static_cast<int16_t>(rc.left + 8), rc.top, rc.right, static_cast<int16_t>(rc.top + tm.tmHeight)};
    RECT calc = tr;
    DrawText(dc, text.c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    calc.left = static_cast<int16_t>(calc.left - 1);
    calc.right = static_cast<int16_t>(std::min<int>(calc.right + 1, rc.right - 1));
    // Clears the piece of the frame line behind the label, so it has to come after the frame and
    // before the text.
    FillRect(dc, &calc, bg);
    if (!IsWindowEnabled(h))
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text.c_str(), -1, &tr, DT_SINGLELINE | DT_LEFT);
  }
}

// Used both for WM_PAINT and for immediate redraws. Owner-drawn buttons leave before any font or
// background is chosen, as their parent does all the drawing.
void Paint(HWND h, HDC dc, UINT action) {
  ButtonData* b = S().buttons.Get(h);
  if (!b)
    return;
  LONG t = Type(h);
  if (t == BS_OWNERDRAW) {
    DrawOwner(h, dc, *b, action);
    return;
  }
  RECT rc;
  GetClientRect(h, &rc);
  HFONT old = SelectControlFont(dc, b->font);
  HBRUSH bg = CtlColor(h, dc, CTLCOLOR_BTN);
  if (t == BS_USERBUTTON) {
    FillRect(dc, &rc, bg);
    // The background is filled first, then the parent is told to draw on top of it, or that the
    // button is disabled.
    Notify(h, IsWindowEnabled(h) ? BN_PAINT : BN_DISABLE);
  } else if (t == BS_GROUPBOX) {
    PaintGroup(h, dc, rc, bg);
  } else if (IsCheckType(t)) {
    PaintCheck(h, dc, *b, rc, bg);
  } else {
    PaintPush(h, dc, *b, rc, bg);
  }
  SelectObject(dc, old);
}

// Redraws at once (owner-drawn buttons learn what changed from the action).
void Redraw(HWND h, UINT action) {
  if (!IsWindowVisible(h))
    return;
  HDC dc = GetDC(h);
  Paint(h, dc, action);
  ReleaseDC(h, dc);
}

void SetPushed(HWND h, ButtonData& b, bool on) {
  // Repeated calls with the same state end here, so moving the mouse within a held button neither
  // redraws it nor notifies the parent.
  if (b.pushed == on)
    return;
  b.pushed = on;
  LONG t = Type(h);
  if (t == BS_USERBUTTON)
    Notify(h, on ? BN_HILITE : BN_UNHILITE);
  Redraw(h, ODA_SELECT);
}

void SetCheck(HWND h, ButtonData& b, int value) {
  LONG t = Type(h);
  if (!IsCheckType(t))
    return;
  int v = value;
  // Outside the three-state types any nonzero value means checked, so 2 becomes 1. Three-state
  // boxes clamp instead: 5 becomes 2 and -1 becomes 0.
  if (t != BS_3STATE && t != BS_AUTO3STATE)
    v = v ? 1 : 0;
  else
    v = std::clamp(v, 0, 2);
  if (v == b.check)
    return;
  b.check = v;
  Redraw(h, ODA_SELECT);
}

// Unchecks the other automatic radio buttons of h's group (hidden and disabled
// ones too): the siblings from the nearest WS_GROUP control at or before h up to
// the next WS_GROUP control.
void UncheckGroupRadios(HWND h) {
  HWND parent = GetParent(h);
  if (!parent)
    return;
  // Where the group begins is known only once h is reached, so each WS_GROUP control before that
  // restarts the list. With A and D starting groups in A, B, C, D and h = B, the list ends as A,
  // B, C.
  std::vector<HWND> group;
  bool reached = false;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (GetWindowLong(c, GWL_STYLE) & WS_GROUP) {
      if (reached)
        break;
      group.clear();
    }
    group.push_back(c);
    if (c == h)
      reached = true;
  }
  for (HWND c : group)
    if (c != h && IsClass(c, "BUTTON") && Type(c) == BS_AUTORADIOBUTTON)
      SendMessage(c, BM_SETCHECK, 0, 0);
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ButtonData* b = S().buttons.Get(h);
  switch (msg) {
    // The data is created here, so the pointer read above is still null for this message and any
    // before it; those go to the default handling.
    case WM_NCCREATE:
      S().buttons.Create(h);
      return DefWindowProc(h, msg, wp, lp);
    case WM_NCDESTROY:
      S().buttons.Drop(h);
      return DefWindowProc(h, msg, wp, lp);
    default:
      break;
  }
  if (!b)
    return DefWindowProc(h, msg, wp, lp);
  LONG t = Type(h);
  switch (msg) {
    case WM_GETDLGCODE:
      switch (t) {
        case BS_PUSHBUTTON:
        case BS_PUSHBOX:
          return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON:
          return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
          return DLGC_STATIC;
        default:
          return DLGC_BUTTON;
      }
    case WM_NCHITTEST:
      // A group box lets clicks through to the buttons it frames.
      if (t == BS_GROUPBOX)
        return HTTRANSPARENT;
      return DefWindowProc(h, msg, wp, lp);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(h, dc, ODA_DRAWENTIRE);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole client area
    case WM_ENABLE:
      if (!wp && t == BS_USERBUTTON)
        Notify(h, BN_DISABLE);
      Redraw(h, ODA_DRAWENTIRE);
      return 0;
    case WM_SETTEXT: {
      // The default handling stores the new text, so it comes before the repaint is requested.
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_SETFONT:
      b->font = static_cast<HFONT>(wp);
      if (LOWORD(static_cast<uintptr_t>(lp)))
        InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return b->font;
    case WM_SETFOCUS:
      b->focus = true;
      if (IsPush(t) && dialog::Find(GetParent(h)))
        dialog::DefaultLookFollowsFocus(GetParent(h), h);
      Redraw(h, ODA_FOCUS);
      return 0;
    case WM_KILLFOCUS: {
      b->focus = false;
      HWND to = static_cast<HWND>(wp);
      // Within the dialog the default look follows the focus; when the focus
      // leaves the dialog the look stays for its return.
      if (IsPush(t) && dialog::Find(GetParent(h)) && to && IsChild(GetParent(h), to))
        dialog::DefaultLookFollowsFocus(GetParent(h), to);
      // Losing the focus abandons a press in progress. With both flags cleared, a later button or
      // key release finds nothing to finish and no click is sent.
      if (b->mouseDown && GetCapture() == h)
        ReleaseCapture();
      b->mouseDown = b->spaceDown = false;
      if (b->pushed)
        SetPushed(h, *b, false);
      Redraw(h, ODA_FOCUS);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      // These types report the double click itself. The others fall through and treat it as
      // another press, so quick clicks on a check box each count.
      if (IsRadio(t) || t == BS_USERBUTTON || t == BS_OWNERDRAW) {
        Notify(h, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (t == BS_GROUPBOX)
        return 0;
      if (GetFocus() != h)
        SetFocus(h);
      // Changing the focus runs other message handlers, which may destroy this button, so the
      // pointer is fetched again before it is used.
      b = S().buttons.Get(h);
      if (!b)
        return 0;
      b->mouseDown = true;
      // With the capture held, moves and the release come here even when the mouse has left the
      // button.
      SetCapture(h);
      SetPushed(h, *b, true);
      return 0;
    case WM_MOUSEMOVE:
      if (b->mouseDown && GetCapture() == h) {
        RECT rc;
        GetClientRect(h, &rc);
        // Dragging out of the button releases its pressed look and dragging back restores it;
        // WM_LBUTTONUP then uses that look to decide whether it was a click.
        SetPushed(h, *b, PtInRect(&rc, MAKEPOINT(lp)) != 0);
      }
      return 0;
    case WM_LBUTTONUP:
      if (b->mouseDown) {
        b->mouseDown = false;
        // Read before the look is reset, because SetPushed clears it.
        bool inside = b->pushed;
        if (GetCapture() == h)
          ReleaseCapture();
        b = S().buttons.Get(h);
        if (!b)
          return 0;
        SetPushed(h, *b, false);
        // The click comes last: the parent's handler may destroy the button, and nothing here uses
        // b afterwards.
        if (inside)
          ClickButton(h);
      }
      return 0;
    case WM_CANCELMODE:
      if (b->mouseDown && GetCapture() == h)
        ReleaseCapture();
      b->mouseDown = b->spaceDown = false;
      SetPushed(h, *b, false);
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && t != BS_GROUPBOX) {
        // Bit 30 of lParam is set when the key was already down, which filters out auto-repeat.
        // The press only shows here; the click follows on release.
        if (!b->spaceDown && !(lp & (1L << 30))) {
          b->spaceDown = true;
          SetPushed(h, *b, true);
        }
        return 0;
      }
      return DefWindowProc(h, msg, wp, lp);
    case WM_KEYUP:
      if (wp == VK_SPACE && b->spaceDown) {
        b->spaceDown = false;
        // A release counts as a click only if the button still looks pressed, as with the mouse.
        bool was = b->pushed;
        SetPushed(h, *b, false);
        if (was)
          ClickButton(h);
        return 0;
      }
      return DefWindowProc(h, msg, wp, lp);
    case BM_GETCHECK:
      return IsCheckType(t) ? b->check : 0;
    case BM_SETCHECK:
      // The value is taken as a signed 16-bit number: 0xFFFF becomes -1, which clears a
      // three-state box but checks a plain one.
      SetCheck(h, *b, static_cast<int>(static_cast<int16_t>(wp)));
      return 0;
    case BM_GETSTATE:
      return (IsCheckType(t) ? b->check : 0) | (b->pushed ? BST_PUSHED : 0) | (b->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
      SetPushed(h, *b, wp != 0);
      return 0;
    case BM_SETSTYLE: {
      LONG style = static_cast<LONG>(GetWindowLong(h, GWL_STYLE));
      // Only the type bits are replaced; all other style bits and the check state are kept.
      LONG ns = (style & ~0x0FL) | (static_cast<LONG>(wp) & 0x0F);
      if (ns != style) {
        SetWindowLong(h, GWL_STYLE, ns);
        if (LOWORD(static_cast<uintptr_t>(lp)))
          Redraw(h, ODA_DRAWENTIRE);
      }
      return 0;
    }
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

// CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all; without it a second press would come
// as WM_LBUTTONDOWN.
const SystemClass kButtonClass({"BUTTON", ButtonProc, CS_DBLCLKS, 0, 0});

}  // namespace

// Performs a full click as the mouse and Space do: automatic types change their state first, then
// the parent is notified. Returns false, without notifying, for a window with no button data, a
// disabled button or a group box.
bool ClickButton(HWND h) {
  ButtonData* b = S().buttons.Get(h);
  if (!b || !IsWindowEnabled(h))
    return false;
  LONG t = Type(h);
  switch (t) {
    case BS_AUTOCHECKBOX:
      SetCheck(h, *b, b->check ? 0 : 1);
      break;
    case BS_AUTO3STATE:
      // Steps through unchecked, checked and indeterminate: 0, 1, 2 and back to 0.
      SetCheck(h, *b, (b->check + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      SetCheck(h, *b, 1);
      UncheckGroupRadios(h);
      break;
    case BS_GROUPBOX:
      return false;
    // Plain check boxes and radio buttons keep their state; changing it is left to whoever
    // receives BN_CLICKED.
    default:
      break;
  }
  // Sent after the state has changed, so a parent that asks with BM_GETCHECK gets the new value.
  Notify(h, BN_CLICKED);
  return true;
}

}  // namespace plat::controls

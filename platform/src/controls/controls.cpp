// Registration of the system control classes and the helpers every control uses.
#include "controls/controls.h"

#include <cctype>

#include "user/user_internal.h"
#include "win/strings.h"

namespace plat::controls {

namespace {

// Collects the window classes that static SystemClass objects announce during start-up and
// registers them when RegisterSystemClasses is called. The same shared state caches one brush per
// system colour, which the painting helpers hand out. The remaining functions let the controls ask
// their parent for colours, notify it, and work with fonts, text and class names.
struct ControlsState {
  std::vector<ClassDef> defs;
  struct Brush {
    COLORREF color = 0;
    HBRUSH brush = 0;
  };
  std::map<int, Brush> brushes;
};

// A local static is built on first use, so it is ready for SystemClass constructors in other
// source files, whatever order those run in.
ControlsState& S() {
  static ControlsState s;
  return s;
}

}  // namespace

SystemClass::SystemClass(const ClassDef& def) { S().defs.push_back(def); }

void RegisterSystemClasses() {
  for (const ClassDef& def : S().defs) {
    WNDCLASS probe{};
    // Classes that still exist are skipped, so a repeated call adds just what is missing.
    if (GetClassInfo(0, def.name, &probe))
      continue;
    WNDCLASS wc{};
    wc.style = def.style | CS_GLOBALCLASS;
    wc.lpfnWndProc = def.proc;
    wc.cbWndExtra = def.wndExtra;
    wc.hbrBackground = static_cast<HBRUSH>(def.background);
    wc.lpszClassName = def.name;
    if (!RegisterClass(&wc))
      continue;
    // System classes outlive a restart of the headless screen and cannot be
    // unregistered by the program.
    for (auto& c : user::U().classes)
      if (c->name == def.name)
        c->system = true;
  }
}

HFONT DefaultFont() { return static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

HBRUSH SysBrush(int colorIndex) {
  COLORREF c = GetSysColor(colorIndex);
  // The first use of an index creates an entry with brush 0, which fails the test below and so
  // gets its brush made.
  auto& b = S().brushes[colorIndex];
  if (b.brush && b.color == c)
    return b.brush;
  // The old brush may still be selected somewhere; a stale but valid brush is
  // harmless, so it is only replaced, never deleted while a DC may hold it.
  HBRUSH old = b.brush;
  b.brush = CreateSolidBrush(c);
  b.color = c;
  if (old)
    DeleteObject(old);
  return b.brush;
}

HBRUSH DefaultCtlColor(HDC dc, int type) {
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  SetBkMode(dc, OPAQUE);
  return SysBrush(type == CTLCOLOR_SCROLLBAR ? COLOR_SCROLLBAR : COLOR_WINDOW);
}

HBRUSH CtlColor(HWND ctl, HDC dc, int type) {
  HWND parent = GetParent(ctl);
  LRESULT r = 0;
  // A top-level control has no parent that could answer, so the desktop is not asked and the
  // defaults apply.
  if (parent && parent != GetDesktopWindow())
    r = SendMessage(parent, WM_CTLCOLOR, static_cast<WPARAM>(dc),
                    MAKELPARAM(ctl, static_cast<WORD>(type)));
  if (r)
    return static_cast<HBRUSH>(r);
  return DefaultCtlColor(dc, type);
}

LRESULT Notify(HWND ctl, int code) {
  HWND parent = GetParent(ctl);
  if (!parent || parent == GetDesktopWindow())
    return 0;
  return SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(ctl)),
                     MAKELPARAM(ctl, static_cast<WORD>(code)));
}

std::string TextOf(HWND h) {
  int n = GetWindowTextLength(h);
  if (n <= 0)
    return {};
  // One extra byte for the terminator; the string is then cut to the length actually copied.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowText(h, s.data(), n + 1);
  s.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return s;
}

size_t MnemonicIndex(const std::string& text) {
  // Stops one short of the end, so a trailing lone "&" marks nothing. In "a&&b&c" the pair at 1
  // and 2 is skipped and the "&" at 4 gives index 5.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&')
      continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string::npos;
}

char Mnemonic(const std::string& text) {
  size_t i = MnemonicIndex(text);
  if (i == std::string::npos)
    return 0;
  // AnsiLower works on a terminated string in place, hence the two-byte array.
  char c[2] = {text[i], 0};
  AnsiLower(c);
  return c[0];
}

bool SameClass(LPCSTR a, LPCSTR b) {
  if (!a || !b || IS_INTRESOURCE(a) || IS_INTRESOURCE(b))
    return false;
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  // The loop ends when either name runs out; the names match if both end there, so "EDIT" does not
  // equal "EDITX".
  return *a == *b;
}

bool IsClass(HWND h, LPCSTR name) {
  char buf[64];
  int n = GetClassName(h, buf, sizeof buf);
  return n > 0 && SameClass(buf, name);
}

HFONT SelectControlFont(HDC dc, HFONT font) {
  return static_cast<HFONT>(SelectObject(dc, font ? font : DefaultFont()));
}

TEXTMETRIC ControlFontMetrics(HWND h, HFONT font) {
  HDC dc = GetDC(h);
  HFONT old = SelectControlFont(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // The DC gets its old font back before it is released, as the control's font must not stay
  // selected in it.
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm;
}

}  // namespace plat::controls

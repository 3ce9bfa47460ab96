// Shared internals of the standard controls (BUTTON, STATIC, SCROLLBAR, EDIT,
// LISTBOX, COMBOBOX) and of the dialog class: registration of the system classes
// at layer start, per-window control state, the control font, colours through
// WM_CTLCOLOR and notifications through WM_COMMAND.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win/font.h"
#include "win/gdi.h"
#include "win/user.h"

namespace plat::controls {

// ---- System classes --------------------------------------------------------

// One system window class. Each control's source file adds its class with a
// static SystemClass object; RegisterSystemClasses registers all of them.
struct ClassDef {
  const char* name;   // "BUTTON", "STATIC", ...
  WNDPROC proc;
  UINT style;         // CS_ bits; CS_GLOBALCLASS is added
  int wndExtra;       // bytes of window words for subclassers (0 is fine)
  int background;     // COLOR_x + 1, or 0 for none
};

struct SystemClass {
  explicit SystemClass(const ClassDef& def);
};

// Registers every system class that is not registered yet (after each start of
// the window manager: a restart drops all classes). Safe to call repeatedly.
void RegisterSystemClasses();

// ---- Per-window state ------------------------------------------------------

// A control's own record per window handle. Create on WM_NCCREATE (it replaces
// any stale record of a reused handle), Drop on WM_NCDESTROY.
template <class T>
class PerWindow {
 public:
  T& Create(HWND h) {
    auto& p = map_[h];
    p = std::make_unique<T>();
    return *p;
  }
  T* Get(HWND h) {
    auto it = map_.find(h);
    return it == map_.end() ? nullptr : it->second.get();
  }
  void Drop(HWND h) { map_.erase(h); }

 private:
  std::map<HWND, std::unique_ptr<T>> map_;
};

// ---- Common helpers ----------------------------------------------------------

// The font a control draws with when it was given none by WM_SETFONT.
HFONT DefaultFont();

// A solid brush of a system colour, kept and renewed when the colour changes.
// Owned here: never delete it.
HBRUSH SysBrush(int colorIndex);

// Asks the parent for the colours of a control about to paint (WM_CTLCOLOR with
// the DC, the control and the CTLCOLOR_ type). The colours and background mode
// the parent sets on the DC stay; a zero answer gets the defaults (window text
// on window background, opaque) set on the DC and the window brush.
HBRUSH CtlColor(HWND ctl, HDC dc, int type);

// The colours a control uses when its parent leaves WM_CTLCOLOR to the default
// (the scroll-bar colour for a scroll bar's shaft, the window colour otherwise).
HBRUSH DefaultCtlColor(HDC dc, int type);

// WM_COMMAND to the parent: wParam the control id, lParam (control, code).
LRESULT Notify(HWND ctl, int code);

// The control's text (WM_GETTEXT through the window manager).
std::string TextOf(HWND h);

// Where a text's mnemonic stands: the index of the character after the first
// single "&" ("&&" is a plain "&"), or npos when there is none.
size_t MnemonicIndex(const std::string& text);
// The mnemonic of a text: the character after a single "&" in lower case, or 0.
char Mnemonic(const std::string& text);

// Selects the control's font into the DC and returns the previous one.
HFONT SelectControlFont(HDC dc, HFONT font);
// The metrics of the control's font (the default one for 0), read on the window's DC.
TEXTMETRIC ControlFontMetrics(HWND h, HFONT font);

// Class names compare without regard to case.
bool SameClass(LPCSTR a, LPCSTR b);
// The window's class is the named one.
bool IsClass(HWND h, LPCSTR name);

// Period dialog class name used for dialogs and message boxes.
inline constexpr const char* kDialogClass = "#32770";

}  // namespace plat::controls

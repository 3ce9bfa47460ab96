// Every dialog template of the resource library, opened headless the way the
// program opens it: each static text, button and group-box caption fits the
// control it is in, in the dialog's own font (text extent against the
// control's rectangle, with the margins the controls draw with).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resource/directory.h"
#include "resource/templates.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

namespace res = plat::res;

constexpr uint16_t kDialogType = 5;

BOOL QuietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Classes of the program's own that templates name: a plain window stands in.
void RegisterStandIns(const res::DialogTemplate& t) {
  for (const res::DialogItemTemplate& item : t.items) {
    if (item.className.empty())
      continue;
    WNDCLASS probe{};
    if (GetClassInfo(0, item.className.c_str(), &probe))
      continue;
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = item.className.c_str();
    wc.style = CS_GLOBALCLASS;
    RegisterClass(&wc);
  }
}

std::string ClassOf(HWND h) {
  char name[64] = {};
  GetClassName(h, name, sizeof name);
  std::string s = name;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string TextOf(HWND h) {
  char text[512] = {};
  GetWindowText(h, text, sizeof text);
  return text;
}

// Why the control's text does not fit, or "" when it does.
std::string Misfit(HWND ctl) {
  const std::string cls = ClassOf(ctl), text = TextOf(ctl);
  const DWORD style = static_cast<DWORD>(GetWindowLong(ctl, GWL_STYLE));
  if (text.empty() || (cls != "static" && cls != "button"))
    return "";
  RECT rc;
  GetClientRect(ctl, &rc);
  const int cw = rc.right, ch = rc.bottom;
  HDC dc = GetDC(ctl);
  HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessage(ctl, WM_GETFONT, 0, 0)));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  UINT prefix = (cls == "static" && (style & SS_NOPREFIX)) ? DT_NOPREFIX : 0;
  RECT line{0, 0, 0, 0};
  DrawText(dc, text.c_str(), -1, &line, DT_SINGLELINE | DT_CALCRECT | prefix);
  const int tw = line.right, th = line.bottom;
  RECT wrapped{0, 0, static_cast<int16_t>(cw), 0};
  DrawText(dc, text.c_str(), -1, &wrapped, DT_WORDBREAK | DT_CALCRECT | prefix);
  SelectObject(dc, old);
  ReleaseDC(ctl, dc);
  char why[160] = {};
  auto need = [&](int w, int h) {
    if (w > cw || h > ch)
      std::snprintf(why, sizeof why, "needs %dx%d, has %dx%d", w, h, cw, ch);
  };
  if (cls == "static") {
    const DWORD kind = style & 0x0F;
    if (kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT)
      need(wrapped.right, wrapped.bottom);  // wraps at word breaks
    else if (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE)
      need(tw, th);
  } else {
    const DWORD kind = style & 0x0F;
    const int box = std::clamp(static_cast<int>(tm.tmHeight) - 2, 8, 13);
    switch (kind) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
        // Inside the 3-D edges, with room for the focus rectangle around the text.
        need(tw + 4 + 2 * 3, th + 2 + 2 * 2);
        break;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
      case BS_3STATE:
      case BS_AUTO3STATE:
        need(box + 4 + tw + 1, th);
        break;
      case BS_GROUPBOX:
        need(8 + tw + 2, th);
        break;
      default:
        break;
    }
  }
  return why;
}

TEST(DialogFit, EveryTemplateTextFitsItsControl) {
  plat::test::StartHeadless();
  HINSTANCE tavres = LoadLibrary("TAVRES.DLL");
  ASSERT_GE(tavres, 32);
  const res::Directory* dir = res::ModuleDirectory(tavres);
  ASSERT_NE(dir, nullptr);
  int dialogs = 0;
  for (const res::Entry& e : dir->Entries()) {
    if (e.typeNumber != kDialogType || e.idNumber == 0)
      continue;
    SCOPED_TRACE("dialog " + std::to_string(e.idNumber));
    res::DialogTemplate t;
    ASSERT_TRUE(res::LoadDialogTemplate(tavres, MAKEINTRESOURCE(e.idNumber), t));
    RegisterStandIns(t);
    HWND dlg = CreateDialogParam(tavres, MAKEINTRESOURCE(e.idNumber), 0, QuietProc, 0);
    ASSERT_NE(dlg, 0);
    ++dialogs;
    int controls = 0;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++controls) {
      std::string why = Misfit(c);
      EXPECT_EQ(why, "") << ClassOf(c) << " " << GetDlgCtrlID(c) << " \"" << TextOf(c) << "\"";
    }
    EXPECT_EQ(controls, static_cast<int>(t.items.size()));
    // Column headers over a list do not run past the list's edge.
    for (HWND list = GetWindow(dlg, GW_CHILD); list; list = GetWindow(list, GW_HWNDNEXT)) {
      if (ClassOf(list) != "listbox")
        continue;
      RECT lr;
      GetWindowRect(list, &lr);
      for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT cr;
        GetWindowRect(c, &cr);
        bool header = ClassOf(c) == "static" && cr.bottom <= lr.top && cr.bottom > lr.top - 8 &&
                      cr.right > lr.left && cr.left < lr.right;
        if (header)
          EXPECT_LE(cr.right, lr.right) << "header \"" << TextOf(c) << "\" runs past the list";
      }
    }
    DestroyWindow(dlg);
  }
  EXPECT_GE(dialogs, 7);
  FreeLibrary(tavres);
}

}  // namespace

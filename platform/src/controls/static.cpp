// The STATIC class: text (left, centred, right, simple, without word wrap,
// without prefix), icons from the dialog's module, and filled or framed
// rectangles in the frame, background and window colours.
#include <cstdlib>
#include <string>

#include "controls/controls.h"
#include "resource/templates.h"
#include "win/dialog.h"

namespace plat::controls {

namespace {

struct StaticData {
  HFONT font = 0;
  bool hasIcon = false;
  res::CursorImage icon;  // SS_ICON: the image, top row first
  WORD iconId = 0;        // the icon's resource number or name, from the creation text
  // Set instead of iconId when the icon is named by a string; both are kept from WM_NCCREATE until
  // WM_CREATE loads the image.
  std::string iconName;
};

struct StaticState {
  PerWindow<StaticData> statics;
};

StaticState& S() {
  static StaticState s;
  return s;
}

// The low four bits hold the type; flags such as SS_NOPREFIX lie above them.
LONG Type(HWND h) { return static_cast<LONG>(GetWindowLong(h, GWL_STYLE)) & 0x0F; }

// The icon named by the control's creation text, from the creating module.
void LoadIconImage(HWND h, StaticData& d, LPCSTR name) {
  // If name is null or loading fails this stays false, and Paint shows just the background.
  d.hasIcon = false;
  if (!name)
    return;
  auto instance = static_cast<HINSTANCE>(GetWindowWord(h, GWW_HINSTANCE));
  d.hasIcon = res::LoadCursorImage(instance, name, false, d.icon);
  if (d.hasIcon) {
    // An icon static takes the icon's size.
    SetWindowPos(h, 0, 0, 0, d.icon.width, d.icon.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Draws pixel by pixel onto a background the caller has already filled, since masked pixels with a
// colour read it back: white over 0x336699 gives 0xCC9966.
void PaintIcon(HDC dc, const StaticData& d) {
  const res::CursorImage& img = d.icon;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      size_t i = static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x);
      if (i >= img.colors.size())
        continue;
      uint32_t c = img.colors[i];
      // The image holds 0xRRGGBB while a COLORREF has red in the low byte, so 0xFF8000 becomes
      // 0x0080FF.
      COLORREF color = RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
      if (i < img.mask.size() && img.mask[i]) {
        // Mask set: black shows the background, any other colour inverts it.
        if (c)
          SetPixel(dc, x, y, (GetPixel(dc, x, y) ^ color) & 0xFFFFFF);
        continue;
      }
      SetPixel(dc, x, y, color);
    }
}

void Paint(HWND h, HDC dc) {
  StaticData* d = S().statics.Get(h);
  if (!d)
    return;
  RECT rc;
  GetClientRect(h, &rc);
  LONG style = static_cast<LONG>(GetWindowLong(h, GWL_STYLE));
  LONG t = style & 0x0F;
  // Rectangle and frame types finish here without asking for colours through CtlColor; SS_USERITEM
  // draws nothing.
  switch (t) {
    case SS_BLACKRECT:
      FillRect(dc, &rc, SysBrush(COLOR_WINDOWFRAME));
      return;
    case SS_GRAYRECT:
      FillRect(dc, &rc, SysBrush(COLOR_BACKGROUND));
      return;
    case SS_WHITERECT:
      FillRect(dc, &rc, SysBrush(COLOR_WINDOW));
      return;
    case SS_BLACKFRAME:
      FrameRect(dc, &rc, SysBrush(COLOR_WINDOWFRAME));
      return;
    case SS_GRAYFRAME:
      FrameRect(dc, &rc, SysBrush(COLOR_BACKGROUND));
      return;
    case SS_WHITEFRAME:
      FrameRect(dc, &rc, SysBrush(COLOR_WINDOW));
      return;
    case SS_USERITEM:
      return;
    default:
      break;
  }
  HBRUSH bg = CtlColor(h, dc, CTLCOLOR_STATIC);
  if (t == SS_ICON) {
    FillRect(dc, &rc, bg);
    if (d->hasIcon)
      PaintIcon(dc, *d);
    return;
  }
  HFONT old = SelectControlFont(dc, d->font);
  FillRect(dc, &rc, bg);
  UINT fmt = DT_EXPANDTABS;
  switch (t) {
    case SS_CENTER:
      fmt |= DT_CENTER | DT_WORDBREAK;
      break;
    case SS_RIGHT:
      fmt |= DT_RIGHT | DT_WORDBREAK;
      break;
    case SS_SIMPLE:
      // Replaces the flags instead of adding to them, so tabs are not expanded.
      fmt = DT_LEFT | DT_SINGLELINE;
      break;
    case SS_LEFTNOWORDWRAP:
      fmt |= DT_LEFT;
      break;
    // SS_LEFT, and a type without a case of its own, is drawn as wrapped left-aligned text.
    default:
      fmt |= DT_LEFT | DT_WORDBREAK;
      break;
  }
  if (style & SS_NOPREFIX)
    fmt |= DT_NOPREFIX;
  // Comes after CtlColor, so grey wins over a text colour set there.
  if (!IsWindowEnabled(h))
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  std::string text = TextOf(h);
  DrawText(dc, text.c_str(), -1, &rc, fmt);
  SelectObject(dc, old);
}

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    StaticData& d = S().statics.Create(h);
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
    if (cs && (cs->style & 0x0F) == SS_ICON) {
      // The window text of an icon static is not its name.
      CREATESTRUCT copy = *cs;
      LPCSTR name = cs->lpszName;
      copy.lpszName = "";
      LRESULT r = DefWindowProc(h, msg, wp, reinterpret_cast<LPARAM>(&copy));
      // The name may be a number in pointer form, which must not be read as a string.
      // MAKEINTRESOURCE(5) sets iconId to 5 and leaves iconName empty.
      if (name && IS_INTRESOURCE(name))
        d.iconId = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
      else if (name)
        d.iconName = name;
      return r;
    }
    return DefWindowProc(h, msg, wp, lp);
  }
  StaticData* d = S().statics.Get(h);
  if (msg == WM_NCDESTROY) {
    S().statics.Drop(h);
    return DefWindowProc(h, msg, wp, lp);
  }
  // Messages can come before WM_NCCREATE; without data they get default handling.
  if (!d)
    return DefWindowProc(h, msg, wp, lp);
  switch (msg) {
    case WM_CREATE:
      // A nonzero number is used first, otherwise the name. With neither, no icon is loaded and
      // the window keeps its size.
      if (Type(h) == SS_ICON && (d->iconId || !d->iconName.empty()))
        LoadIconImage(h, *d, d->iconId ? MAKEINTRESOURCE(d->iconId) : d->iconName.c_str());
      return DefWindowProc(h, msg, wp, lp);
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole client area
    case WM_SETTEXT: {
      // The text is stored first, so the repaint reads the new one through TextOf.
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      // Only the handle is kept; this control does not delete the font, so it must stay valid
      // while the control uses it.
      d->font = static_cast<HFONT>(wp);
      // The low word of lParam says whether to repaint.
      if (LOWORD(static_cast<uintptr_t>(lp)))
        InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return d->font;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

const SystemClass kStaticClass({"STATIC", StaticProc, 0, 0, 0});

}  // namespace

}  // namespace plat::controls

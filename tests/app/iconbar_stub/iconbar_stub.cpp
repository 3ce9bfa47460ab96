// A stand-in for the icon-bar library, for the host's tests: it registers the
// bar's window class when it is loaded and answers the host's messages as the
// library's protocol says, keeping a log of what it was told. The test reaches
// its log and its switches through extra entries.
#include <string>
#include <vector>

#include "win/windows.h"

namespace {

struct StubState {
  std::vector<std::string> log;  // "1025 <path>", "1029", ...
  bool bitmapsLoad = true;
  LRESULT customizeAnswer = 0;
  bool floating = false, visible = false;
  int x = 0, y = 0, w = 300, h = 28;  // the bar's own size
  int frameW = 310, frameH = 44;      // its floating frame
  FARPROC callback = nullptr;
  HWND bar = 0;
  bool frameEnabledWhileCustomizing = true;
  HWND owner = 0;
};
StubState g_stub;
HINSTANCE g_instance = 0;

std::string AtomText(WPARAM atom) {
  char text[260] = {};
  GlobalGetAtomName(static_cast<ATOM>(atom), text, sizeof text);
  return text;
}

LRESULT ICONBARPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  StubState& s = g_stub;
  auto note = [&](const std::string& extra = "") { s.log.push_back(std::to_string(m) + extra); };
  switch (m) {
    case WM_CREATE:
      s.bar = w;
      s.owner = GetWindow(w, GW_OWNER);
      return 0;
    case 1025: note(" " + AtomText(wp)); return s.bitmapsLoad ? 1 : 0;
    case 1026: case 1028: note(" " + AtomText(wp)); return 0;
    case 1027:
      note(" " + AtomText(wp));
      s.frameEnabledWhileCustomizing = IsWindowEnabled(s.owner) != 0;
      return s.customizeAnswer;
    case 1029: note(); s.visible = true; return 0;
    case 1030: note(); s.visible = false; return 0;
    case 1031: note(" " + std::to_string(wp)); s.floating = wp != 0; return 0;
    case 1032: note(); return 0;
    case 1033: note(" " + std::to_string(wp) + " " + std::to_string(lp)); return 0;
    case 1034: return s.floating;
    case 1036: return MAKELONG(s.x, s.y);
    case 1037: return MAKELONG(s.w, s.h);
    case 1038: return s.visible;
    case 1039:
      note(" " + std::to_string(static_cast<int>(wp)) + " " + std::to_string(lp));
      s.x = static_cast<int>(wp);
      s.y = static_cast<int>(lp);
      return 0;
    case 1040: return MAKELONG(s.frameW, s.frameH);
    case 1046: note(); s.callback = reinterpret_cast<FARPROC>(lp); return 0;
    default: break;
  }
  return DefWindowProc(w, m, wp, lp);
}

int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = ICONBARPROC;
  wc.hInstance = instance;
  wc.lpszClassName = "VXWINICN";
  return RegisterClass(&wc) != 0 ? 1 : 0;
}

int Wep(int) {
  UnregisterClass("VXWINICN", g_instance);
  return 1;
}

// For the tests.
StubState* State() { return &g_stub; }
void Reset() { g_stub = StubState{}; }
// Clicks an icon: the library calls the host's callback with the bar's owner.
LRESULT Click(WPARAM command) {
  using Callback = LRESULT (*)(HWND, HWND, UINT, WPARAM, LPARAM);
  if (g_stub.callback == nullptr) return 0;
  return FarToProc<Callback>(g_stub.callback)(g_stub.owner, g_stub.bar, 1124, command, 0);
}

}  // namespace

TAV_EXPORT_TABLE {
  static const EXPORTENTRY table[] = {
      TAV_EXPORT("LIBMAIN", LibMain), TAV_EXPORT("WEP", Wep),       TAV_EXPORT("ICONBARPROC", ICONBARPROC),
      TAV_EXPORT("STUBSTATE", State), TAV_EXPORT("STUBRESET", Reset), TAV_EXPORT("STUBCLICK", Click),
      {nullptr, nullptr},
  };
  return table;
}

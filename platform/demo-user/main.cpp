// Opens the headless screen, shows a frame window with a child, clicks the child
// twice through the input queue and writes the screen as a PNG.
//   platform-demo-user [out.png]
#include <cstdio>

#include "win/testing.h"
#include "win/windows.h"

namespace {

// Runs a frame and a child window through a real message loop while an idle script clicks the
// child three times and then saves the screen. Each click reaches ChildProc, which updates the
// shared counter and colour and requests a repaint. After the loop, main checks the count and one
// screen pixel to set the exit code.
COLORREF g_childColour = RGB(200, 0, 0);
int g_clicks = 0;

LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DESTROY)
    PostQuitMessage(0);
  return DefWindowProc(h, m, w, l);
}

LRESULT ChildProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_LBUTTONDOWN:
      ++g_clicks;
      // Odd counts give blue and even counts green, so three clicks run blue, green, blue.
      g_childColour = g_clicks % 2 ? RGB(0, 0, 200) : RGB(0, 160, 0);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The BeginPaint and EndPaint pair validates the update region; without it WM_PAINT would
      // keep coming.
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      HBRUSH b = CreateSolidBrush(g_childColour);
      FillRect(dc, &rc, b);
      DeleteObject(b);
      EndPaint(h, &ps);
      return 0;
    }
    default:
      return DefWindowProc(h, m, w, l);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "platform-demo-user.png";
  plat::test::StartHeadless(640, 480);
  WNDCLASS wc{};
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = 1;
  // A system colour is passed as its index plus one, so that index 0 differs from a null brush.
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "DemoFrame";
  RegisterClass(&wc);
  wc.lpfnWndProc = ChildProc;
  wc.lpszClassName = "DemoChild";
  RegisterClass(&wc);
  HWND frame = CreateWindow("DemoFrame", "Demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 300, 0, 0, 1, nullptr);
  HWND child = CreateWindow("DemoChild", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 50, 50, 160, 100, frame,
                            static_cast<HMENU>(1), 1, nullptr);
  // Serves as both the click position and the pixel sampled later. The script captures it by
  // reference, so it must outlive the loop.
  POINT p = plat::test::ClientPoint(child, 20, 20);
  // The program's own message loop; the idle script plays the user.
  plat::test::SetIdleScript({
      [&] { plat::test::Click(p.x, p.y); },
      [&] {
        plat::test::AdvanceClock(1000);
        plat::test::Click(p.x, p.y);
      },
      [&] {
        plat::test::AdvanceClock(1000);
        plat::test::Click(p.x, p.y);
      },
      [&] { plat::test::WriteScreenPng(out); },
  });
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  uint32_t px = plat::test::ScreenPixel(p.x, p.y);
  std::printf("clicks %d, child pixel %06X, wrote %s\n", g_clicks, px, out);
  // ScreenPixel is compared with red in the high byte, so RGB(0, 0, 200) is expected as 0x0000C8,
  // unlike its COLORREF value 0xC80000.
  return g_clicks == 3 && px == 0x0000C8 ? 0 : 1;
}

// A headless window made a view of the object engine: one unit per pixel with the y
// axis up, a pen and brush context, a text engine, one context attached, and an
// owner callback that records every client message and answers from a table.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/gfxstart.h"
#include "app/mm.h"
#include "graphics/oogs.h"
#include "graphics/pbc.h"
#include "graphics/sysutils.h"
#include "text/te.h"
#include "win/testing.h"
#include "win/windows.h"

namespace oogs_test {

// Runs view tests against a real window message loop while a scripted owner stands in for the
// client. The fixture opens heap, window, pen and brush context, text engine, view and context in
// dependency order, and its input helpers turn logical points into screen events and pump until
// idle. Client messages from the view land in OwnerProc, which reaches the current test's Owner
// through g_owner, so that pointer must be set before the view is created. Tests then inspect the
// recorded calls, window pixels or the context's object list.
struct ClientCall {
  uint16_t message;
  OogsLong w1, w2, value;
};

struct Owner {
  std::vector<ClientCall> calls;
  // A message with no entry here is answered with 0.
  std::map<uint16_t, OogsLong> answers;
  std::function<OogsLong(const ClientCall&)> hook;  // runs first when set
  std::vector<WPARAM> paintOutcomes;                // wParam of WM_PAINT reaching the window
  int count(uint16_t m) const {
    int n = 0;
    for (const ClientCall& c : calls) n += c.message == m;
    return n;
  }
  // Searches from the newest call back. The pointer aims into the vector, so a later recorded call
  // or a clear can invalidate it.
  const ClientCall* last(uint16_t m) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->message == m) return &*it;
    return nullptr;
  }
};
inline Owner* g_owner = nullptr;

inline OogsLong OwnerProc(const OogsClientFrame*, uint16_t message, OogsLong w1, OogsLong w2, OogsLong value) {
  // The local copy stays valid for the hook even if the hook clears the recorded calls.
  ClientCall call{message, w1, w2, value};
  g_owner->calls.push_back(call);
  if (g_owner->hook) {
    const OogsLong r = g_owner->hook(call);
    // -12345 is the hook's way to decline: the answer then comes from the table. Any other result,
    // 0 included, is final.
    if (r != -12345) return r;
  }
  auto it = g_owner->answers.find(message);
  return it == g_owner->answers.end() ? 0 : it->second;
}

inline LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    if (g_owner) g_owner->paintOutcomes.push_back(wParam);
    // Nothing is drawn here, but the BeginPaint and EndPaint pair validates the update region;
    // without it WM_PAINT would keep coming.
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

inline const COLORREF kPalette[6] = {RGB(0, 0, 0),   RGB(255, 255, 255), RGB(200, 30, 30),
                                     RGB(20, 120, 40), RGB(30, 60, 200),  RGB(240, 180, 0)};

class ViewFixture : public ::testing::Test {
 protected:
  static constexpr int kW = 400, kH = 300;
  void SetUp() override { Open(96); }
  void TearDown() override { Close(); }

  // A failed ASSERT only leaves this function, so Close has to cope with a partly built fixture.
  void Open(int dpi) {
    plat::test::StartHeadless(800, 600);
    GfxStartup();
    plat::test::SetLogPixels(dpi);
    ASSERT_EQ(MMInit("/tmp"), 0);
    heap = MMHeapCreate("Tav OOGS", 4096, 1024, 0);
    ASSERT_NE(heap, nullptr);
    g_owner = &owner;
    WNDCLASS wc{};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = WindowProc;
    wc.cbWndExtra = 8;
    wc.lpszClassName = "OogsTestView";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClass(&wc);
    hwnd = CreateWindow("OogsTestView", "view", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, 0, 0, 0, nullptr);
    ASSERT_NE(hwnd, 0);
    dc = GetDC(hwnd);
    SysSetWindowMapping(hwnd, dc);
    pbc = PBCCreate(heap, dc, kPalette, 6);
    ASSERT_NE(pbc, nullptr);
    TeDeviceParams dev{heap, hwnd, nullptr, pbc, DT_RASDISPLAY};
    engine = TeEngineCreate(&dev, nullptr);
    ASSERT_NE(engine, nullptr);
    OogsViewParams p{};
    p.clientData = 77;
    p.pbc = pbc;
    p.textEngine = engine;
    p.tempHeap = heap;
    p.viewHeap = heap;
    p.callback = OwnerProc;
    p.hDC = dc;
    p.emphasis = "PIBUS";
    p.faceName = "Helv";
    p.missingImage = "Missing Image";
    view = OogsCreateView(0, &p);
    ASSERT_NE(view, nullptr);
    ctx = OogsCreateContext(view, heap);
    ASSERT_NE(ctx, nullptr);
    OogsAttachWindow(ctx, hwnd);
    // Start-up messages are drained first so that a test counts only the calls it causes. The
    // answers, hook and paint outcomes are left as they are.
    plat::test::PumpUntilIdle();
    owner.calls.clear();
  }

  // Tears down users before what they use, with the heap after everything made from it. Clearing
  // each handle lets a test call Close and then Open with another dpi, and TearDown can still
  // follow.
  void Close() {
    if (ctx) OogsDestroyContext(ctx);
    ctx = nullptr;
    if (engine) TeEngineDestroy(engine);
    engine = nullptr;
    if (pbc) PBCDestroy(pbc);
    pbc = nullptr;
    if (hwnd) DestroyWindow(hwnd);
    hwnd = 0;
    if (heap) MMHeapKill(heap);
    heap = nullptr;
    MMTerminate();
    plat::test::SetLogPixels(96);
    g_owner = nullptr;
  }

  // Client coordinates of a logical point (y up, one unit per pixel).
  int Cx(int x) const { return x - originX; }
  // With kH 300, logical y 300 maps to client row 0 and y 1 to row 299, the last one inside the
  // window.
  static int Cy(int y) { return kH - y; }
  POINT Screen(int x, int y) { return plat::test::ClientPoint(hwnd, Cx(x), Cy(y)); }
  void Down(int x, int y) {
    const POINT s = Screen(x, y);
    plat::test::MouseDown(plat::test::Button::Left, s.x, s.y);
    plat::test::PumpUntilIdle();
  }
  void Move(int x, int y) {
    const POINT s = Screen(x, y);
    plat::test::MouseMove(s.x, s.y);
    plat::test::PumpUntilIdle();
  }
  void Up(int x, int y) {
    const POINT s = Screen(x, y);
    plat::test::MouseUp(plat::test::Button::Left, s.x, s.y);
    plat::test::PumpUntilIdle();
  }
  void Drag(int x0, int y0, int x1, int y1) {
    Move(x0, y0);
    Down(x0, y0);
    // The halfway stop gives a move with the button held before the end point; from x 10 to 21 it
    // falls at 15, as integer division truncates.
    Move((x0 + x1) / 2, (y0 + y1) / 2);
    Move(x1, y1);
    Up(x1, y1);
  }
  void Type(const char* text) {
    plat::test::TypeText(text);
    plat::test::PumpUntilIdle();
  }
  void Key(int vk) {
    plat::test::KeyPress(vk);
    plat::test::PumpUntilIdle();
  }
  uint32_t Pixel(int x, int y) { return plat::test::WindowPixel(hwnd, Cx(x), Cy(y)); }
  void Repaint() {
    InvalidateRect(hwnd, nullptr, FALSE);
    // Forces the pending paint through at once instead of leaving it to the message queue.
    UpdateWindow(hwnd);
    plat::test::PumpUntilIdle();
  }
  int ObjectCount() {
    int n = 0;
    for (OogsObject* o = ctx->head; o; o = o->next) ++n;
    return n;
  }

  // Only shifts the helpers' arithmetic and does not scroll the view: at 50, logical x 60 becomes
  // client x 10.
  int originX = 0;  // logical x of client x 0
  Owner owner;
  MMHeapHandle heap = nullptr;
  HWND hwnd = 0;
  HDC dc = 0;
  PBCContext* pbc = nullptr;
  TeEngine* engine = nullptr;
  OogsView* view = nullptr;
  OogsContext* ctx = nullptr;
};

}  // namespace oogs_test

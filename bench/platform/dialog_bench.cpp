// A dialog of 40 controls (push buttons, check boxes, radio buttons, static
// texts, frames and scroll bars) created from its template, painted and
// destroyed, on the headless screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win/testing.h"
#include "win/windows.h"

namespace {

void Put16(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& b, DWORD v) {
  Put16(b, static_cast<int>(v & 0xFFFF));
  Put16(b, static_cast<int>(v >> 16));
}
void PutStr(std::vector<uint8_t>& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// Eight rows of five controls: a static text, a check box, a radio button, a
// push button and a scroll bar or frame.
std::vector<uint8_t> FortyControls() {
  std::vector<uint8_t> b;
  Put32(b, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE);
  b.push_back(40);
  Put16(b, 10);
  Put16(b, 10);
  Put16(b, 300);
  Put16(b, 180);
  PutStr(b, "");
  PutStr(b, "");
  PutStr(b, "Forty controls");
  Put16(b, 8);
  PutStr(b, "Helv");
  const DWORD child = WS_CHILD | WS_VISIBLE;
  for (int row = 0; row < 8; ++row) {
    struct Item {
      int x, cx;
      long style;
      uint8_t cls;
      std::string text;
    };
    const Item items[5] = {
        {4, 50, child | SS_LEFT, 0x82, "&Label " + std::to_string(row)},
        {58, 60, child | BS_AUTOCHECKBOX | WS_TABSTOP, 0x80, "&Check"},
        {122, 60, child | BS_AUTORADIOBUTTON | (row == 0 ? WS_GROUP | WS_TABSTOP : 0), 0x80, "&Radio"},
        {186, 50, child | (row == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, 0x80, "Push"},
        {240, 56, child | (row % 2 ? SBS_HORZ : SS_BLACKFRAME), static_cast<uint8_t>(row % 2 ? 0x84 : 0x82), ""},
    };
    for (int i = 0; i < 5; ++i) {
      Put16(b, items[i].x);
      Put16(b, 4 + row * 22);
      Put16(b, items[i].cx);
      Put16(b, 14);
      Put16(b, 100 + row * 5 + i);
      Put32(b, static_cast<DWORD>(items[i].style));
      b.push_back(items[i].cls);
      PutStr(b, items[i].text);
      b.push_back(0);
    }
  }
  return b;
}

BOOL QuietProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

void BM_DialogOf40ControlsCreatePaintDestroy(benchmark::State& state) {
  plat::test::StartHeadless(1024, 768);
  std::vector<uint8_t> t = FortyControls();
  for (auto _ : state) {
    HWND dlg = CreateDialogIndirectSized(1, t.data(), t.size(), 0, QuietProc, 0);
    plat::test::PumpUntilIdle();
    DestroyWindow(dlg);
    plat::test::PumpUntilIdle();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("dialogs");
}
BENCHMARK(BM_DialogOf40ControlsCreatePaintDestroy)->Unit(benchmark::kMillisecond);

}  // namespace

// Shared set-up for the EDIT, LISTBOX and COMBOBOX tests: a headless screen
// with the system control classes and a parent window that records the
// notifications and owner-draw messages its controls send.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "win/dialog.h"
#include "win/testing.h"
#include "win/windows.h"

namespace ctltest {

// Drives controls under a parent window and keeps a record of what they send to it. SetUp starts
// the headless screen, registers the classes and creates the parent; the controls from Make are
// its children, so their messages reach ParentProc, which appends them to the one ParentLog that
// Log returns. Tests read that log directly or through Codes, and may put hooks in it to answer
// measuring and comparing. The input helpers pump until idle, so the log is up to date when they
// return.
struct Note {
  int id;
  HWND ctl;
  int code;
};

struct ParentLog {
  std::vector<Note> notes;
  std::vector<UINT> ownerDraw;  // WM_MEASUREITEM, WM_DRAWITEM ... in order
  std::vector<DRAWITEMSTRUCT> drawn;
  std::vector<DELETEITEMSTRUCT> deleted;
  std::vector<MEASUREITEMSTRUCT> measured;
  std::function<void(MEASUREITEMSTRUCT*)> onMeasure;
  std::function<int(const COMPAREITEMSTRUCT*)> onCompare;
  std::vector<UINT> focusMsgs;  // WM_SETFOCUS/WM_KILLFOCUS of watched controls
};

// The log is a function-local static because a window procedure gets no test object; the tests
// share it, so SetUp and TearDown both replace it with an empty one.
inline ParentLog& Log() {
  static ParentLog l;
  return l;
}

inline LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND:
      // The message parameters are packed: the control's id is in w, its handle in the low word of
      // l and the code in the high word. The cast to int16_t keeps a negative code negative, as
      // 0xFFFE becomes -2.
      Log().notes.push_back(Note{static_cast<int>(w), static_cast<HWND>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))});
      return 0;
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      Log().ownerDraw.push_back(m);
      if (Log().onMeasure)
        Log().onMeasure(mi);
      // The copy is taken after the hook has run, so it holds the height the test chose.
      Log().measured.push_back(*mi);
      return TRUE;
    }
    case WM_DRAWITEM:
      Log().ownerDraw.push_back(m);
      Log().drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
      return TRUE;
    case WM_DELETEITEM:
      Log().ownerDraw.push_back(m);
      Log().deleted.push_back(*reinterpret_cast<DELETEITEMSTRUCT*>(l));
      return TRUE;
    case WM_COMPAREITEM: {
      Log().ownerDraw.push_back(m);
      auto* ci = reinterpret_cast<const COMPAREITEMSTRUCT*>(l);
      if (Log().onCompare)
        return Log().onCompare(ci);
      // With no hook, items sort by ascending data: 10 against 30 gives -1, equal values give 0.
      return ci->itemData1 < ci->itemData2 ? -1 : (ci->itemData1 > ci->itemData2 ? 1 : 0);
    }
    default:
      return DefWindowProc(h, m, w, l);
  }
}

class CtlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::StartHeadless(640, 480);
    plat::controls::RegisterSystemClasses();
    plat::test::ClearEvents();
    Log() = ParentLog{};
    WNDCLASS wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = 1;
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "CtlParent";
    ASSERT_NE(RegisterClass(&wc), 0);
    parent = CreateWindow("CtlParent", "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 500, 400, 0, 0, 1,
                          nullptr);
    ASSERT_NE(parent, 0);
    plat::test::PumpUntilIdle();
  }
  void TearDown() override { Log() = ParentLog{}; }

  HWND Make(const char* cls, DWORD style, int x, int y, int w, int h, int id, const char* text = "") {
    HWND c = CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, static_cast<HMENU>(id), 1,
                          nullptr);
    EXPECT_NE(c, 0) << cls;
    return c;
  }

  // The notification codes a control sent, in order.
  static std::vector<int> Codes(HWND ctl) {
    std::vector<int> out;
    for (const Note& n : Log().notes)
      if (n.ctl == ctl)
        out.push_back(n.code);
    return out;
  }
  static void ClearNotes() { Log().notes.clear(); }

  static std::string Text(HWND h) {
    char buf[512] = {0};
    GetWindowText(h, buf, sizeof buf);
    return buf;
  }

  static void ClickClient(HWND h, int x, int y) {
    POINT p = plat::test::ClientPoint(h, x, y);
    plat::test::Click(p.x, p.y);
    plat::test::PumpUntilIdle();
  }
  static void Type(const std::string& s) {
    plat::test::TypeText(s);
    plat::test::PumpUntilIdle();
  }
  static void Key(int vk) {
    plat::test::KeyPress(vk);
    plat::test::PumpUntilIdle();
  }
  static void KeyWith(int modifier, int vk) {
    plat::test::KeyDown(modifier);
    plat::test::KeyPress(vk);
    plat::test::KeyUp(modifier);
    plat::test::PumpUntilIdle();
  }

  HWND parent = 0;
};

}  // namespace ctltest

// The running program with one untitled presentation, for the editing commands:
// objects made on the current page by the engine's creators, commands sent as the
// menus send them, and the page's saved object records to compare before and after.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

namespace edit_test {

using Step = std::function<void()>;
using Records = std::vector<std::vector<uint8_t>>;

class EditFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    plat::test::ClearMessageBoxLog();
  }
  void TearDown() override { PresResetForTest(); }
  int Run(std::vector<Step> steps) {
    steps.insert(steps.begin(), [] {
      if (Frame().activePres == 0) SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
    });
    plat::test::SetIdleScript(std::move(steps));
    std::string line;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
};

inline PresInst* Pres() { return PresFromWindow(Frame().activePres); }
inline GPage* Page() { return Pres()->currentPage; }
inline OogsContext* Ctx() { return Page()->context; }

// The page's objects other than its background, back to front.
inline std::vector<OogsObject*> Drawn() {
  std::vector<OogsObject*> out;
  for (OogsObject* o = OogsLastObject(Ctx()); o; o = OogsStepObject(o, 1))
    if (o != Page()->background) out.push_back(o);
  return out;
}

inline RectStyle Style(uint16_t edge = 1, uint16_t area = 9) {
  RectStyle s{};
  OogsDefaultStyle(Pres()->view, &s);
  s.line.color = edge;
  s.fill.foreground = area;
  return s;
}

inline OogsObject* Rect(int l, int t, int r, int b, uint16_t edge = 1, uint16_t area = 9) {
  const RECT box{l, t, r, b};
  const RectStyle s = Style(edge, area);
  return RectCreate(Ctx(), &box, &s);
}
inline OogsObject* Ellipse(int l, int t, int r, int b, uint16_t edge = 1, uint16_t area = 9) {
  const RECT box{l, t, r, b};
  const RectStyle s = Style(edge, area);
  return EllipseCreate(Ctx(), &box, &s);
}
inline OogsObject* Line(POINT a, POINT b) {
  const RectStyle s = Style();
  return PolyCreate(Ctx(), POLY_KIND_LINE, &a, 1, &b, &s.fill, &s.line);
}

inline void SelectOnly(const std::vector<OogsObject*>& objects) {
  OogsDeselectAll(Ctx());
  OogsHideAllMarks(Ctx());
  for (OogsObject* o : objects) OogsSelect(o);
  OogsShowSelectionMarks(Ctx());
}

inline void Command(UINT id) { SendMessage(Frame().activePres, WM_COMMAND, id, 0); }
inline void Undo() { Command(CMD_UNDO); }

inline void SaveInto(Records& out, OogsObject* o) {
  std::vector<uint8_t> bytes(OogsSavedSize(o) + 16u);
  OogsSaveObject(o, bytes.data());
  bytes.resize(OogsSavedSize(o));
  out.push_back(bytes);
  if (OogsGetType(o) != OOGS_GROUP) return;
  // A group's record holds the group; its members follow as the writer puts them.
  out.push_back({0xFF, 'm'});
  for (OogsObject* m = GroupLastChild(o); m; m = GroupPrevChild(m)) SaveInto(out, m);
  out.push_back({0xFF, 'e'});
}

// The saved record of every object of the page, background included, back to
// front, with the members of groups.
inline Records Saved() {
  Records out;
  for (OogsObject* o = OogsLastObject(Ctx()); o; o = OogsStepObject(o, 1)) SaveInto(out, o);
  return out;
}

inline RECT Box(OogsObject* o) {
  RECT r{};
  OogsGetBox(o, &r);
  return r;
}

// The ids of the pending errors, oldest first; the stack is cleared.
inline std::vector<DWORD> TakeErrors() {
  std::vector<DWORD> ids;
  for (int i = 0; i < ErrCount(0, nullptr, nullptr); ++i) {
    DWORD id = 0;
    ErrCount(i, nullptr, &id);
    ids.push_back(id);
  }
  ErrClear();
  return ids;
}

// The visible top-level window with this caption, or 0.
inline HWND TopWindow(const std::string& caption) {
  for (const plat::test::WindowInfo& w : plat::test::WindowTree())
    if (w.depth == 0 && w.visible && w.title == caption) return w.hwnd;
  return 0;
}

}  // namespace edit_test

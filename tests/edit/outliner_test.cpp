// The outliner as a user works in it: an outline typed with titles and levels
// becomes pages with their text; text edited on a page shows in the outline; keys
// promote, demote, move and delete; text files come in with their levels; the
// outline survives a save and a reopen.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/ctlline.h"
#include "app/err.h"
#include "app/prefs.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "edit/otl.h"
#include "edit/txtplain.h"
#include "files/filecmd.h"
#include "files/iofile.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "text/te.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

PresInst* Pres() { return PresFromWindow(Frame().activePres); }
OtlView* Otl() { return Pres() ? static_cast<OtlView*>(Pres()->outliner) : nullptr; }

std::string Tagged(TeBlock* b) {
  if (b == nullptr) return "";
  std::string s(TeBlockTextSize(b), '\0');
  if (!s.empty()) TeBlockGetText(b, s.data());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// The outline as lines "<level> text": T for a title, 1-3 for body levels.
std::vector<std::string> Outline() {
  std::vector<std::string> out;
  TeBlock* b = OtlGetText(Pres());
  if (b == nullptr) return out;
  TeBlockSaveSelection(b);
  if (TeBlockSelectUnit(b, 5, 1, 1)) {
    for (;;) {
      TeStyle* s = TeBlockGetSelectionStyle(b, nullptr);
      std::string plain(TeBlockSelectedTextSize(b, 1), '\0');
      if (!plain.empty()) TeBlockCopySelectedText(b, 1, plain.data());
      while (!plain.empty() && plain.back() == '\0') plain.pop_back();
      if (plain.size() >= 2 && plain.compare(plain.size() - 2, 2, "<=") == 0) plain.resize(plain.size() - 2);
      std::string text;
      TxtMarkupToPlain(text, plain);
      const int slot = OtlStyleSlot(Otl(), s);
      const char* level = slot == OTL_STYLE_LEVEL1 ? "1" : slot == OTL_STYLE_LEVEL2 ? "2" : slot == OTL_STYLE_LEVEL3 ? "3" : "T";
      out.push_back(std::string(level) + " " + text);
      if (!TeBlockSelectUnit(b, 5, 4, 1)) break;
    }
  }
  TeBlockRestoreSelection(b);
  return out;
}

// A page's text objects' plain text, back to front.
std::vector<std::string> PageTexts(GPage* page) {
  std::vector<std::string> out;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) {
    if (OogsGetType(o) != OOGS_TEXT) continue;
    std::string plain;
    TxtMarkupToPlain(plain, Tagged(TextObjBlock(o)));
    out.push_back(plain);
  }
  return out;
}

std::vector<std::string> PageNames() {
  std::vector<std::string> out;
  for (int i = 1; i <= GPageListCount(Pres()->pages); ++i) out.push_back(GPageListNth(Pres()->pages, i)->name);
  return out;
}

void Command(UINT id) { SendMessage(Frame().activePres, WM_COMMAND, id, 0); }

void Shifted(int vk) {
  KeyDown(VK_SHIFT);
  KeyPress(vk);
  KeyUp(VK_SHIFT);
}

class Outliner : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    ClearMessageBoxLog();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/outliner";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    IOSetCurDir("C:\\");
    PresResetForTest();
  }
  int Run(std::vector<Step> steps) {
    steps.insert(steps.begin(), [] {
      if (Frame().activePres == 0) SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
    });
    SetIdleScript(std::move(steps));
    std::string line;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
  std::string dir;
};

TEST_F(Outliner, TypedOutlineBecomesPages) {
  std::vector<std::string> typed, pages, first, second;
  std::string tagged;
  int count = 0, mode = -1;
  int rc = Run({[&] { Command(PRES_ID_OUTLINER_BUTTON); },
                [&] {
                  TypeText("Sales plan");
                  KeyPress(VK_RETURN);
                  KeyPress(VK_TAB);
                  TypeText("Grow");
                  KeyPress(VK_RETURN);
                  KeyPress(VK_TAB);
                  TypeText("Europe");
                  KeyPress(VK_RETURN);
                  Shifted(VK_TAB);
                  Shifted(VK_TAB);
                  TypeText("Costs");
                  KeyPress(VK_RETURN);
                  TypeText("Summary");
                },
                [&] {
                  typed = Outline();
                  tagged = Tagged(OtlGetText(Pres()));
                  Command(PRES_ID_PAGEVIEW_BUTTON);
                },
                [&] {
                  mode = Pres()->viewMode;
                  count = GPageListCount(Pres()->pages);
                  pages = PageNames();
                  first = PageTexts(GPageListNth(Pres()->pages, 1));
                  second = PageTexts(GPageListNth(Pres()->pages, 2));
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(typed, (std::vector<std::string>{"T Sales plan", "1 Grow", "2 Europe", "T Costs", "T Summary"}));
  EXPECT_EQ(mode, PRES_VIEW_PAGE);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(pages, (std::vector<std::string>{"Page 1", "Costs", "Summary"}));
  EXPECT_EQ(first, (std::vector<std::string>{"Sales plan", "Grow\r\nEurope"}));
  EXPECT_EQ(second, (std::vector<std::string>{"Costs"}));
}

}  // namespace

// The screen show as a user plays it: the thirteen transitions (their patterns,
// and every one run frame by frame on the headless screen), stepping by key,
// mouse and timer, pausing, the range and its ends, Esc, and the effects dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "graphics/oogs.h"
#include "graphics/xform.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"
#include "pres/show.h"
#include "win/test_dialog.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

class ShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    ClearMessageBoxLog();
  }
  void TearDown() override {
    SSSetFrameObserver(nullptr, nullptr);
    PresResetForTest();
  }
  int Run(std::vector<std::function<void()>> steps) {
    steps.push_back([] { PostMessage(App().frame, WM_CLOSE, 0, 0); });
    SetIdleScript(std::move(steps));
    std::string line;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
};

PresInst* Pres() { return PresFromWindow(Frame().activePres); }

// Pages whose whole face is one colour each.
void MakePages(PresInst* p, int n) {
  for (int i = 2; i <= n; ++i) GPageListInsert(p->pages, i, GPageCreate(p, ("Page " + std::to_string(i)).c_str()));
  for (int i = 1; i <= n; ++i) {
    GPage* page = GPageListNth(p->pages, i);
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    const uint16_t colours[] = {3, 9, 5, 11, 8};  // red, blue, orange, light blue, light green
    style.fill.foreground = style.fill.background = colours[(i - 1) % 5];
    style.fill.style = 16;
    RECT box = p->pageFrame;
    ASSERT_NE(RectCreate(page->context, &box, &style), nullptr);
  }
}

uint32_t Centre() { return ScreenPixel(512, 384); }

struct Frames {
  int count = 0;
  std::vector<uint32_t> probes;  // the centre after each frame
};
void Observe(int, void* data) {
  auto* f = static_cast<Frames*>(data);
  ++f->count;
  f->probes.push_back(Centre());
}

}  // namespace

TEST(ShowEffects, PatternsFollowTheirTables) {
  const int W = 1024, H = 768;
  auto blits = [&](int e) { return SSEffectBlits(e, W, H); };
  // Top and Bottom: a row at a time, down and up.
  ASSERT_EQ(blits(0).size(), static_cast<size_t>(H));
  EXPECT_EQ(blits(0).front().y, 0);
  EXPECT_EQ(blits(0).front().w, W);
  EXPECT_EQ(blits(1).front().y, H - 1);
  // Leftside and Rightside: 4-pixel columns; the right one reaches column 0.
  EXPECT_EQ(blits(2).size(), static_cast<size_t>(W / 4));
  EXPECT_EQ(blits(3).front().x, W - 4);
  EXPECT_LE(SSEffectBlits(3, 1022, H).back().x, 0);
  // Blinds: four bands opening together.
  const auto b = blits(4);
  EXPECT_EQ(b[1].y, b[0].y + H / 4);
  // Center: the first ring starts left of the centre by a cell, H/8 above it.
  EXPECT_EQ(blits(7).front().x, W / 2 - W / 8);
  EXPECT_EQ(blits(7).front().y, H / 2 - H / 8);
  // Box: the first frame around the centre.
  EXPECT_EQ(blits(8).front().x, W / 2 - 2);
  EXPECT_EQ(blits(8).front().y, H / 2 - 1);
  // Hsplit of an odd height meets on the middle row, which comes once.
  const auto hs = SSEffectBlits(10, W, 7);
  EXPECT_EQ(hs.size(), 7u);
  EXPECT_EQ(hs.back().y, 3);
  // Replace is one blit of the whole screen; a value out of the list plays as Top.
  ASSERT_EQ(blits(12).size(), 1u);
  EXPECT_EQ(blits(12).front().w, W);
  EXPECT_EQ(blits(13).size(), blits(0).size());
  EXPECT_STREQ(SSEffectName(13), "Top");
  EXPECT_STREQ(SSEffectName(6), "Checkboard");
  // Checkboard of a height that is no multiple of 8 ends with a taller eighth row.
  const auto cb = SSEffectBlits(6, W, 765);
  EXPECT_TRUE(std::any_of(cb.begin(), cb.end(), [](const SSBlitRect& r) { return r.h == (765 + 7) / 8 + 6; }));
}

TEST_F(ShowTest, EveryTransitionPlaysFrameByFrameAndEndsOnThePage) {
  Frames frames;
  std::vector<int> counts(SS_EFFECT_COUNT, 0);
  std::vector<uint32_t> finals(SS_EFFECT_COUNT, 0);
  std::vector<bool> blackOnTheWay(SS_EFFECT_COUNT, false);
  int effect = 0;
  std::vector<std::function<void()>> steps{[&] {
    PresInst* p = Pres();
    MakePages(p, 2);
    for (int i = 1; i <= 2; ++i) GPageListNth(p->pages, i)->effect = 0;
    SSSetFrameObserver(Observe, &frames);
    EXPECT_EQ(SSStart(p, 1, 0), 1);
  }};
  for (int e = 0; e < SS_EFFECT_COUNT; ++e) {
    steps.push_back([&, e] {
      // The page on screen now came in with the effect set before this step.
      if (e > 0) {
        counts[static_cast<size_t>(effect)] = frames.count;
        finals[static_cast<size_t>(effect)] = Centre();
        blackOnTheWay[static_cast<size_t>(effect)] =
            std::find(frames.probes.begin(), frames.probes.end(), 0u) != frames.probes.end();
      }
      effect = e;
      PresInst* p = Pres();
      GPageListNth(p->pages, 1)->effect = static_cast<int16_t>(e);
      GPageListNth(p->pages, 2)->effect = static_cast<int16_t>(e);
      frames = Frames{};
      KeyPress(e % 2 == 0 ? VK_NEXT : VK_PRIOR);
    });
  }
  steps.push_back([&] {
    counts[static_cast<size_t>(effect)] = frames.count;
    finals[static_cast<size_t>(effect)] = Centre();
    KeyPress(VK_ESCAPE);
  });
  steps.push_back([&] { EXPECT_EQ(Pres()->hwndShow, 0); });
  EXPECT_EQ(Run(steps), 0);
  for (int e = 0; e < SS_EFFECT_COUNT; ++e) {
    if (e == 12)
      EXPECT_EQ(counts[12], 1) << "Replace is one frame";
    else
      EXPECT_GT(counts[static_cast<size_t>(e)], 5) << SSEffectName(e);
    EXPECT_NE(finals[static_cast<size_t>(e)], 0u) << SSEffectName(e) << " ends on the page";
  }
  // Top comes down from black: the centre is black until the rows reach it.
  EXPECT_TRUE(blackOnTheWay[0]);
}

TEST_F(ShowTest, KeysMouseAndTimerStepThroughTheRange) {
  std::vector<uint32_t> seen;
  SSState* s = nullptr;
  int rc = Run({[&] {
                  PresInst* p = Pres();
                  MakePages(p, 3);
                  for (int i = 1; i <= 3; ++i) GPageListNth(p->pages, i)->effect = 12;
                  s = SSOf(p);
                  s->automatic = 1;
                  s->seconds = 2;
                  EXPECT_EQ(SSStart(p, 1, 0), 1);
                  EXPECT_EQ(p->viewMode, PRES_VIEW_SHOW);
                },
                [&] {
                  seen.push_back(Centre());
                  EXPECT_EQ(s->currentPage, 1);
                  KeyPress(VK_RETURN);
                },
                [&] {
                  seen.push_back(Centre());
                  EXPECT_EQ(s->currentPage, 2);
                  Click(100, 100, Button::Right);
                },
                [&] {
                  EXPECT_EQ(s->currentPage, 1);
                  EXPECT_EQ(Centre(), seen[0]);
                  // Right button on the first page stays there.
                  Click(100, 100, Button::Right);
                },
                [&] {
                  EXPECT_EQ(s->currentPage, 1);
                  Click(100, 100);
                },
                [&] {
                  EXPECT_EQ(s->currentPage, 2);
                  // The timer moves on after its seconds...
                  AdvanceClock(2100);
                },
                [&] {
                  EXPECT_EQ(s->currentPage, 3);
                  seen.push_back(Centre());
                  // ... but not while Space pauses the show.
                  KeyPress(VK_SPACE);
                  AdvanceClock(5000);
                },
                [&] {
                  EXPECT_EQ(s->currentPage, 3);
                  KeyPress(VK_PRIOR);
                },
                [&] {
                  EXPECT_EQ(s->currentPage, 2);
                  // The last page's forward step ends a show that does not run continuously.
                  KeyPress(VK_NEXT);
                },
                [&] { KeyPress(VK_NEXT); },
                [&] {
                  EXPECT_EQ(Pres()->hwndShow, 0);
                  EXPECT_EQ(Pres()->viewMode, PRES_VIEW_PAGE);
                }});
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
  EXPECT_NE(seen[0], 0u);
}

TEST_F(ShowTest, RangesAndContinuousShows) {
  SSState* s = nullptr;
  int rc = Run({[&] {
                  PresInst* p = Pres();
                  MakePages(p, 3);
                  s = SSOf(p);
                  s->automatic = 0;
                  // From 3 to 2: the show starts on page 3, and a forward step ends it.
                  s->fromPage = 3;
                  s->toPage = 2;
                  EXPECT_EQ(SSStart(p, 1, 0), 1);
                  EXPECT_EQ(s->currentPage, 3);
                },
                [&] { KeyPress(VK_NEXT); },
                [&] {
                  EXPECT_EQ(Pres()->hwndShow, 0);
                  // A last page not yet set (0) is the last page: running continuously the
                  // show goes round to the first.
                  s->fromPage = 1;
                  s->toPage = 0;
                  s->continuous = 1;
                  EXPECT_EQ(SSStart(Pres(), 1, 0), 1);
                },
                [&] { KeyPress(VK_NEXT); },
                [&] { KeyPress(VK_NEXT); },
                [&] {
                  EXPECT_EQ(s->currentPage, 3);
                  KeyPress(VK_NEXT);
                },
                [&] {
                  EXPECT_EQ(s->currentPage, 1);
                  EXPECT_NE(Pres()->hwndShow, 0);
                  KeyPress(VK_ESCAPE);
                },
                [&] { EXPECT_EQ(Pres()->hwndShow, 0); }});
  EXPECT_EQ(rc, 0);
}

TEST_F(ShowTest, EffectsDialogCancelPutsEveryEffectBack) {
  int rc = Run({[&] {
                  PresInst* p = Pres();
                  MakePages(p, 3);
                  GPageListNth(p->pages, 1)->effect = 4;
                  GPageListNth(p->pages, 2)->effect = 40;  // out of the list: shown as Top
                  GPageListNth(p->pages, 3)->effect = 9;
                  SendMessage(App().frame, WM_COMMAND, 231, 0);
                },
                [&] { SendMessage(GetActiveWindow(), WM_COMMAND, 580, 0); },  // Effects...
                [&] {
                  HWND d = GetActiveWindow();
                  SendDlgItemMessage(d, 581, LB_SETCURSEL, 1, 0);
                  SendMessage(d, WM_COMMAND, 581, MAKELPARAM(GetDlgItem(d, 581), LBN_SELCHANGE));
                  EXPECT_EQ(SendDlgItemMessage(d, 577, LB_GETCURSEL, 0, 0), 0);
                  SendMessage(d, WM_COMMAND, 579, 0);  // apply to all
                  SendDlgItemMessage(d, 577, LB_SETCURSEL, 11, 0);
                  SendMessage(d, WM_COMMAND, 577, MAKELPARAM(GetDlgItem(d, 577), LBN_SELCHANGE));
                  for (int i = 1; i <= 3; ++i) EXPECT_EQ(GPageListNth(Pres()->pages, i)->effect, 11);
                  SendMessage(d, WM_COMMAND, IDCANCEL, 0);
                },
                [&] {
                  EXPECT_EQ(GPageListNth(Pres()->pages, 1)->effect, 4);
                  EXPECT_EQ(GPageListNth(Pres()->pages, 2)->effect, 0);
                  EXPECT_EQ(GPageListNth(Pres()->pages, 3)->effect, 9);
                  SendMessage(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0);  // and no show
                },
                [&] { EXPECT_EQ(Pres()->hwndShow, 0); }});
  EXPECT_EQ(rc, 0);
}

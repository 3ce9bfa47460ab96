// The page sorter as a user works it: thumbnails laid out in rows and painted
// from the page images, pages dragged with the mouse to a new place and the move
// undone, several pages moved at once, the selection by clicks and Shift-clicks,
// a drop next to itself that moves nothing, and the keys; pages gathered by
// dragging a rectangle around them, and the master pages' dotted background.
#include "pres/sorter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"
#include "pres/presint.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

class SorterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
  }
  void TearDown() override { PresResetForTest(); }
  // n pages named "P1".."Pn" (the first one renamed), the sorter shown.
  void With(int pages, const std::function<void(PresInst*, SorterState*)>& body) {
    bool ran = false;
    SetIdleScript({[&] {
      PresInst* p = PresFromWindow(Frame().activePres);
      ASSERT_NE(p, nullptr);
      std::snprintf(GPageListNth(p->pages, 1)->name, 80, "P1");
      for (int i = 2; i <= pages; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%d", i);
        GPage* page = GPageCreate(p, name);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(GPageListInsert(p->pages, i, page));
      }
      ASSERT_EQ(CmdExecute(p, 1295, 0, PRES_VIEW_SORTER, 0, 0), 1);
      PumpUntilIdle();
      ran = true;
      body(p, SorterOf(p));
      PostMessage(App().frame, WM_CLOSE, 0, 0);
    }});
    std::string line;
    WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
    EXPECT_TRUE(ran);
  }
};

void Undo() {
  SendMessage(Frame().activePres, WM_COMMAND, CMD_UNDO, 0);
  PumpUntilIdle();
}

std::string Order(PresInst* p) {
  std::string s;
  for (int i = 1; i <= GPageListCount(p->pages); ++i) s += std::string(i > 1 ? " " : "") + GPageListNth(p->pages, i)->name;
  return s;
}

// Screen point of a spot in the sorter window.
POINT At(SorterState* s, int x, int y) { return ClientPoint(s->window, x, y); }
POINT ThumbCentre(SorterState* s, int n) {
  const RECT r = SorterThumbRect(s, n);
  return At(s, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}
// A point in the gap before thumbnail n.
POINT GapBefore(SorterState* s, int n) {
  const RECT r = SorterThumbRect(s, n);
  return At(s, r.left - s->thumbW / 16, (r.top + r.bottom) / 2);
}
POINT Off(POINT p) { return POINT{p.x + 9, p.y + 9}; }
void Drag(POINT from, POINT to) {
  MouseDown(Button::Left, from.x, from.y);
  PumpUntilIdle();
  MouseMove((from.x + to.x) / 2, (from.y + to.y) / 2);
  PumpUntilIdle();
  MouseMove(to.x, to.y);
  PumpUntilIdle();
  MouseUp(Button::Left, to.x, to.y);
  PumpUntilIdle();
}

TEST_F(SorterTest, ThumbnailsAreLaidOutInRowsAndPainted) {
  With(10, [](PresInst* p, SorterState* s) {
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(IsWindowVisible(s->window));
    EXPECT_GE(s->perRow, 1);
    EXPECT_EQ(s->rowsAll, (10 + s->perRow - 1) / s->perRow);
    const RECT a = SorterThumbRect(s, 1), b = SorterThumbRect(s, 2);
    EXPECT_EQ(a.left, s->thumbW / 8);
    EXPECT_EQ(b.left - a.left, s->thumbW + s->thumbW / 8);
    EXPECT_EQ(SorterCountSelected(p), 1) << "the current page's thumbnail";
    EXPECT_EQ(SorterIsPageSelected(p, 1), 1);
    // The page image shows the page's white background inside the thumbnail; the
    // gaps between are the sorter's grey.
    const uint32_t inside = WindowPixel(s->window, (a.left + a.right) / 2, (a.top + a.bottom) / 2);
    EXPECT_TRUE(PixelNear(inside, 0xFFFFFF, 8)) << std::hex << inside;
    EXPECT_TRUE(PixelNear(WindowPixel(s->window, a.right + 4, a.top + 2), 0xC0C0C0, 4));
    int16_t has = 0;
    PageBmpQuery(GPageListNth(p->pages, 1), &has, nullptr);
    EXPECT_EQ(has, 1) << "painting made the page's image";
  });
}

// Page 3 dragged before page 1 with the mouse, then undone.
TEST_F(SorterTest, DragPageThreeBeforePageOneAndUndo) {
  With(5, [](PresInst* p, SorterState* s) {
    Click(ThumbCentre(s, 3).x, ThumbCentre(s, 3).y);
    PumpUntilIdle();
    EXPECT_EQ(SorterCountSelected(p), 1);
    EXPECT_EQ(p->currentPage, GPageListNth(p->pages, 3));
    // Pressed a little off the click's spot, so that the press is not a double click.
    Drag(Off(ThumbCentre(s, 3)), GapBefore(s, 1));
    EXPECT_EQ(Order(p), "P3 P1 P2 P4 P5");
    EXPECT_EQ(SorterIsPageSelected(p, 1), 1) << "the moved page stays selected";
    EXPECT_EQ(SorterCountSelected(p), 1);
    Undo();
    EXPECT_EQ(Order(p), "P1 P2 P3 P4 P5");
    EXPECT_EQ(SorterIsPageSelected(p, 3), 1);
  });
}

// Pages 2 and 3 of 8 moved before page 6 give 1 4 5 2 3 6 7 8; Undo restores.
TEST_F(SorterTest, SeveralPagesMoveTogether) {
  With(8, [](PresInst* p, SorterState* s) {
    const uint16_t numbers[2] = {2, 3};
    MovePagesArgs a{2, numbers};
    CmdArgs args;
    args.object = &a;
    args.w4 = 6;
    ASSERT_EQ(CmdExecuteWith(p, CMD_SORTER_MOVE, args), 1);
    EXPECT_EQ(Order(p), "P1 P4 P5 P2 P3 P6 P7 P8");
    EXPECT_EQ(SorterIsPageSelected(p, 4) + SorterIsPageSelected(p, 5), 2);
    Undo();
    EXPECT_EQ(Order(p), "P1 P2 P3 P4 P5 P6 P7 P8");
    EXPECT_EQ(SorterIsPageSelected(p, 2) + SorterIsPageSelected(p, 3), 2);
    // Moved to the end (a position past the last page).
    args.w4 = 9;
    ASSERT_EQ(CmdExecuteWith(p, CMD_SORTER_MOVE, args), 1);
    EXPECT_EQ(Order(p), "P1 P4 P5 P6 P7 P8 P2 P3");
  });
}

TEST_F(SorterTest, ClicksSelectAndDropsNextToItselfMoveNothing) {
  With(6, [](PresInst* p, SorterState* s) {
    // Shift-click adds; Shift-clicking the current page makes the lowest selected current.
    Click(ThumbCentre(s, 2).x, ThumbCentre(s, 2).y);
    PumpUntilIdle();
    KeyDown(VK_SHIFT);
    Click(ThumbCentre(s, 5).x, ThumbCentre(s, 5).y);
    PumpUntilIdle();
    EXPECT_EQ(SorterCountSelected(p), 2);
    p->currentPage = GPageListNth(p->pages, 5);
    Click(Off(ThumbCentre(s, 5)).x, Off(ThumbCentre(s, 5)).y);
    PumpUntilIdle();
    KeyUp(VK_SHIFT);
    EXPECT_EQ(SorterCountSelected(p), 1);
    EXPECT_EQ(p->currentPage, GPageListNth(p->pages, 2));
    // Arrow keys need exactly one selected page; they step and are undone.
    SendMessage(s->window, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(p->currentPage, GPageListNth(p->pages, 3));
    EXPECT_EQ(SorterIsPageSelected(p, 3), 1);
    Undo();
    EXPECT_EQ(p->currentPage, GPageListNth(p->pages, 2));
    SorterSelectPage(p, 4, 1);
    SendMessage(s->window, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(p->currentPage, GPageListNth(p->pages, 2)) << "two selected: no step";
    SorterSelectPage(p, 2, 0);
    SendMessage(s->window, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(p->currentPage, GPageListNth(p->pages, 6));
    SendMessage(s->window, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(p->currentPage, GPageListNth(p->pages, 1));
    // A single page dropped in the gap right after itself stays.
    SorterSelectPage(p, 2, 0);
    Drag(Off(ThumbCentre(s, 2)), GapBefore(s, 3));
    EXPECT_EQ(Order(p), "P1 P2 P3 P4 P5 P6");
    // A double click opens the page view on that page.
    DoubleClick(ThumbCentre(s, 4).x, ThumbCentre(s, 4).y);
    PumpUntilIdle();
    EXPECT_EQ(p->viewMode, PRES_VIEW_PAGE);
    EXPECT_EQ(p->currentPage, GPageListNth(p->pages, 4));
  });
}

// Edit Select All (F4) takes every page of the sorter, Select None drops them.
TEST_F(SorterTest, EditSelectAllAndNoneActOnThePages) {
  With(4, [](PresInst* p, SorterState*) {
    ErrClear();
    ClearMessageBoxLog();
    SendMessage(Frame().activePres, WM_COMMAND, 165, 0);
    PumpUntilIdle();
    EXPECT_EQ(SorterCountSelected(p), 4);
    SendMessage(Frame().activePres, WM_COMMAND, 166, 0);
    PumpUntilIdle();
    EXPECT_EQ(SorterCountSelected(p), 0);
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
    EXPECT_TRUE(MessageBoxLog().empty());
  });
}

// A rectangle dragged from between the thumbnails selects the pages wholly inside
// it (added to the selection with Shift); the pages gathered so move together.
TEST_F(SorterTest, RubberBandSelectsPagesThatThenMove) {
  With(8, [](PresInst* p, SorterState* s) {
    ASSERT_GE(s->perRow, 4);
    const RECT t2 = SorterThumbRect(s, 2), t3 = SorterThumbRect(s, 3), l3 = SorterLabelRect(s, 3);
    // Each press a few pixels from the last, so that none is a double click.
    auto from = [&](int k) { return At(s, t2.left - s->thumbW / 16 - 6 * k, t2.top - 3); };
    const POINT to = At(s, t3.right + s->thumbW / 16, l3.bottom + 2);
    Click(ThumbCentre(s, 7).x, ThumbCentre(s, 7).y);
    PumpUntilIdle();
    KeyDown(VK_SHIFT);
    PumpUntilIdle();
    Drag(from(0), to);
    KeyUp(VK_SHIFT);
    PumpUntilIdle();
    EXPECT_EQ(SorterCountSelected(p), 3) << "Shift keeps page 7";
    EXPECT_EQ(SorterIsPageSelected(p, 2) + SorterIsPageSelected(p, 3) + SorterIsPageSelected(p, 7), 3);
    // Without Shift the rectangle starts a new selection; one that only grazes
    // a thumbnail leaves it out.
    const POINT half = At(s, (t3.left + t3.right) / 2, l3.bottom + 2);
    Drag(from(1), half);
    EXPECT_EQ(SorterCountSelected(p), 1);
    EXPECT_EQ(SorterIsPageSelected(p, 2), 1);
    Drag(from(2), to);
    EXPECT_EQ(SorterCountSelected(p), 2);
    EXPECT_EQ(SorterIsPageSelected(p, 2) + SorterIsPageSelected(p, 3), 2);
    EXPECT_EQ(p->currentPage, GPageListNth(p->pages, 2)) << "the first page gathered is current";
    const RECT band = SorterBandRect(s);
    EXPECT_EQ(band.right - band.left, 0) << "the rectangle is gone";
    Drag(Off(ThumbCentre(s, 2)), GapBefore(s, 6));
    EXPECT_EQ(Order(p), "P1 P4 P5 P2 P3 P6 P7 P8");
    Undo();
    EXPECT_EQ(Order(p), "P1 P2 P3 P4 P5 P6 P7 P8");
    // A click between the thumbnails selects nothing.
    Click(from(3).x, from(3).y);
    PumpUntilIdle();
    EXPECT_EQ(SorterCountSelected(p), 0);
  });
}

// The master pages lie on a dotted background; the presentation pages on plain grey.
TEST_F(SorterTest, MasterPagesShowTheDotPattern) {
  With(1, [](PresInst* p, SorterState* s) {
    auto dots = [&] {
      UpdateWindow(s->window);
      RECT c{};
      GetClientRect(s->window, &c);
      int n = 0;
      for (int y = c.bottom - 40; y < c.bottom - 24; ++y)
        for (int x = c.right - 40; x < c.right - 24; ++x)
          if (!PixelNear(WindowPixel(s->window, x, y), 0xC0C0C0, 4)) ++n;
      return n;
    };
    EXPECT_EQ(dots(), 0);
    PresToggleMasters(p);
    PumpUntilIdle();
    ASSERT_EQ(p->shownList, p->masters);
    EXPECT_EQ(p->viewMode, PRES_VIEW_SORTER);
    const int n = dots();
    EXPECT_GT(n, 8) << "dots in a 16 x 16 square";
    EXPECT_LT(n, 128) << "dots, not a fill";
    PresToggleMasters(p);
    PumpUntilIdle();
    EXPECT_EQ(dots(), 0);
  });
}

TEST_F(SorterTest, LayoutArithmetic) {
  With(10, [](PresInst*, SorterState* s) {
    // Four to a row, two rows shown: End on page 1 shows the last row at the bottom.
    s->perRow = 4;
    s->rowsShown = 2;
    s->rowsAll = 3;
    s->first = 0;
    ASSERT_EQ(SorterHomeEndDo(s->pres, 0, nullptr, CmdArgs{0, VK_END, 0, 0, nullptr}), 1);
    EXPECT_EQ(s->first, 4);
    // Drop zones: before a thumbnail, and after the last one of a row.
    s->first = 0;
    const RECT t1 = SorterThumbRect(s, 1), t4 = SorterThumbRect(s, 4);
    EXPECT_EQ(SorterDropPosition(s, POINT{t1.left - 1, t1.top + 2}), 1);
    EXPECT_EQ(SorterDropPosition(s, POINT{t4.right + s->thumbW, t4.top + 2}), 5);
    EXPECT_EQ(SorterDropPosition(s, POINT{5000, 5000}), 11);
  });
}

}  // namespace

// Pages and page lists of a presentation in the running program: random page and
// master operations checked against a plain model after each step (the circular
// list's links, counts, positions, owners, backgrounds), page heaps named after
// the pages and gone with them, default names, copies and removals of objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/mm.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "pres/objprop.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

// Each test starts the program headless and does its work inside an idle callback, because pages
// need a live presentation with its view, page list and master list. The helpers then judge the
// result by heap name, by object count, and by walking a list beside a vector that holds the
// expected order. Pages inserted into a test's own list are released by GPageListFree; pages that
// join no list are deleted by the test that made them. List positions count from 1.
class GPageTest : public ::testing::Test {
 protected:
  // The headless platform comes up before the subsystems join it, and the presentation state is
  // reset last. TearDown resets it again, so one test's pages do not reach the next.
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
  }
  void TearDown() override { PresResetForTest(); }
  // Runs the body once the first presentation is open.
  void WithPresentation(const std::function<void(PresInst*)>& body) {
    // Capturing by reference is sound because WinMain runs the script below, before this function
    // returns. An ASSERT that fails in the callback leaves only the callback, not WinMain.
    SetIdleScript({[&] {
      PresInst* p = PresFromWindow(Frame().activePres);
      ASSERT_NE(p, nullptr);
      body(p);
    }});
    std::string line;
    EXPECT_EQ(WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL), 0);
  }
};

// Walks the heaps from the start until the null handle and adds 1 for each exact, case-sensitive
// match. Deleted pages are checked through this count, since their pointers may no longer be read.
int HeapsNamed(const char* wanted) {
  int n = 0;
  char name[64];
  for (MMHeapHandle h = MMHeapNext(nullptr, name); h; h = MMHeapNext(h, name)) n += std::string(name) == wanted;
  return n;
}

// Steps from the front-most object to the back. The page's own background is counted too, so a
// page without drawn objects gives 1.
int ObjectCount(GPage* page) {
  int n = 0;
  for (OogsObject* o = OogsFirstObject(page->context); o; o = OogsStepObject(o, 0)) ++n;
  return n;
}

// Every invariant of a list against the model's order of pages.
void CheckList(GPageList* list, const std::vector<GPage*>& model, const std::vector<GPage*>& masters) {
  // The list header itself closes the circle and is viewed as a page to compare addresses and read
  // its prev link. This relies on the header's links lying where a page's links lie.
  auto* head = reinterpret_cast<GPage*>(list);
  ASSERT_EQ(GPageListCount(list), static_cast<int>(model.size()));
  GPage* at = list->next;
  for (size_t i = 0; i < model.size(); ++i) {
    // A mismatch must stop the walk here: following a wrong link could reach the header, which has
    // no page fields to test.
    ASSERT_EQ(at, model[i]) << "position " << i + 1;
    EXPECT_EQ(at->next->prev, at);
    EXPECT_EQ(at->prev->next, at);
    EXPECT_EQ(at->list, list);
    EXPECT_EQ(GPageListNth(list, static_cast<int>(i + 1)), at);
    EXPECT_EQ(GPageListIndexOf(list, at), static_cast<int>(i + 1));
    ASSERT_NE(at->background, nullptr);
    EXPECT_EQ(at->background, OogsLastObject(at->context)) << "the background is the back-most object";
    // A page with a master shows that master through a client box; a page without one has a plain
    // rectangle.
    EXPECT_EQ(OogsGetType(at->background), at->master ? OOGS_CLIENTBOX : OOGS_RECT);
    if (at->master) EXPECT_NE(std::find(masters.begin(), masters.end(), at->master), masters.end());
    at = at->next;
  }
  EXPECT_EQ(at, head) << "the circle closes at the head";
  EXPECT_EQ(head->prev, model.empty() ? head : model.back());
  // Although the links run in a circle, a position past the end gives null and does not wrap: with
  // two pages, position 3 is null.
  EXPECT_EQ(GPageListNth(list, static_cast<int>(model.size()) + 1), nullptr);
}

}  // namespace

TEST_F(GPageTest, NewPageHasItsDefaultsAndOneBackgroundRectangle) {
  WithPresentation([](PresInst* p) {
    GPage* page = GPageListNth(p->pages, 1);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->name, "Page 1");
    EXPECT_STREQ(GPageListNth(p->masters, 1)->name, "Looksheet 1");
    EXPECT_EQ(page->colour1, 12u);
    EXPECT_EQ(page->colour2, 12u);
    EXPECT_EQ(page->pattern, 16u);
    EXPECT_EQ(page->master, nullptr);
    EXPECT_EQ(page->textCount + page->graphicCount, 0);
    EXPECT_EQ(page->effect, 0);
    EXPECT_EQ(ObjectCount(page), 1);
    RECT box{};
    OogsGetBox(page->background, &box);
    EXPECT_EQ(box.left, p->pageFrame.left);
    EXPECT_EQ(box.right, p->pageFrame.right);
    EXPECT_EQ(HeapsNamed("Page 1"), 1);
  });
}

TEST_F(GPageTest, DefaultNamesSkipNamesTakenIgnoringCase) {
  struct Case {
    std::vector<const char*> names;
    const char* expected;
  };
  // The lowest free number wins, not the count plus one: a list holding just "Page 2" still gets
  // "Page 1". "Päge 1" is a different name and takes nothing.
  const Case cases[] = {
      {{}, "Page 1"},
      {{"Page 1"}, "Page 2"},
      {{"page 1", "PAGE 2"}, "Page 3"},
      {{"Page 2"}, "Page 1"},
      {{"Päge 1"}, "Page 1"},
  };
  WithPresentation([&](PresInst* p) {
    for (const Case& c : cases) {
      GPageList* list = GPageListCreate(p);
      ASSERT_NE(list, nullptr);
      // The presentation list's stem; a free list named like it takes the same.
      GPageList* keep = p->pages;
      for (const char* n : c.names) GPageListInsert(list, 1, GPageCreate(p, n));
      p->pages = list;
      char out[GPAGE_NAME_SIZE];
      GPageDefaultName(p, list, out);
      // The real list goes back before the free below; otherwise the presentation would point at a
      // freed list.
      p->pages = keep;
      EXPECT_STREQ(out, c.expected);
      GPageListFree(list);
    }
  });
}

TEST_F(GPageTest, InsertRefusesPositionsOutsideTheList) {
  WithPresentation([](PresInst* p) {
    GPageList* list = GPageListCreate(p);
    GPage* a = GPageCreate(p, "A");
    // Valid positions run from 1 to the count plus one, so an empty list takes only 1. A refused
    // page stays unlinked and usable, which is why the same page can be inserted two lines later.
    EXPECT_EQ(GPageListInsert(list, 0, a), 0);
    EXPECT_EQ(GPageListInsert(list, 2, a), 0);
    EXPECT_NE(GPageListInsert(list, 1, a), 0);
    GPage* b = GPageCreate(p, "B");
    EXPECT_EQ(GPageListInsert(list, 3, b), 0);
    EXPECT_NE(GPageListInsert(list, 2, b), 0);
    CheckList(list, {a, b}, {});
    GPageListFree(list);
    EXPECT_EQ(HeapsNamed("A") + HeapsNamed("B"), 0);
  });
}

TEST_F(GPageTest, RandomPageAndMasterOperationsKeepTheLists) {
  WithPresentation([](PresInst* p) {
    // The fixed seed gives the same sequence of operations on every run, so a failure can be
    // repeated.
    std::mt19937 rng(24);
    std::vector<GPage*> pages{GPageListNth(p->pages, 1)};
    std::vector<GPage*> masters{GPageListNth(p->masters, 1)};
    int made = 0;
    for (int step = 0; step < 300; ++step) {
      const bool onMasters = rng() % 3 == 0;
      GPageList* list = onMasters ? p->masters : p->pages;
      std::vector<GPage*>& model = onMasters ? masters : pages;
      switch (rng() % 5) {
        case 0:
        case 1: {  // a new page at a random position
          char name[GPAGE_NAME_SIZE];
          GPageDefaultName(p, list, name);
          GPage* page = GPageCreate(p, name);
          ASSERT_NE(page, nullptr);
          // With three pages the remainder is 0 to 3 and n is 1 to 4, where 4 appends. The vector
          // counts from 0, hence n - 1 below.
          const int n = static_cast<int>(rng() % (model.size() + 1)) + 1;
          ASSERT_NE(GPageListInsert(list, n, page), 0);
          model.insert(model.begin() + (n - 1), page);
          ++made;
          break;
        }
        case 2: {  // a copy of a random page
          if (model.empty()) break;
          GPage* source = model[rng() % model.size()];
          // The copy belongs to no list until it is inserted. It keeps the source's name, so names
          // in a list may repeat and the model compares pointers instead.
          GPage* copy = GPageCopy(p, source, 0);
          ASSERT_NE(copy, nullptr);
          EXPECT_STREQ(copy->name, source->name);
          EXPECT_EQ(copy->master, source->master);
          EXPECT_EQ(ObjectCount(copy), ObjectCount(source));
          ASSERT_NE(GPageListInsert(list, static_cast<int>(model.size()) + 1, copy), 0);
          model.push_back(copy);
          break;
        }
        case 3: {  // a random page goes (a master only when no page takes its layout)
          // At least one page stays in each list, so there is a page to make current below and a
          // master to choose in case 4.
          if (model.size() <= 1) break;
          const size_t i = rng() % model.size();
          GPage* page = model[i];
          bool used = false;
          // Both lists are searched, because deleting a master still in use would leave its users
          // with a dangling pointer.
          for (GPage* q : pages) used = used || q->master == page;
          for (GPage* q : masters) used = used || q->master == page;
          if (used) break;
          // The current page must move away before its page is deleted. The first page takes over,
          // or the second when the first is the one going.
          if (p->currentPage == page) GPageMakeCurrent(p, model[i == 0 ? 1 : 0]);
          // Unlinking comes first, so that the neighbours are joined while the page's links still
          // exist.
          GPageListUnlink(page);
          GPageDelete(page);
          model.erase(model.begin() + static_cast<long>(i));
          break;
        }
        case 4: {  // a presentation page takes a random master, or none
          if (pages.empty()) break;
          GPage* page = pages[rng() % pages.size()];
          GPage* master = rng() % 4 == 0 ? nullptr : masters[rng() % masters.size()];
          EXPECT_EQ(GPageSetMaster(page, master), 1);
          break;
        }
      }
      // Both lists are checked whichever one changed, since pages hold pointers into the master
      // list.
      CheckList(p->pages, pages, masters);
      CheckList(p->masters, masters, masters);
      // A failed ASSERT inside CheckList returns only from CheckList, so the loop has to stop
      // itself before working on a broken list.
      if (HasFatalFailure()) return;
    }
    // Two of the five cases create a page, so 300 steps make about 120; 50 leaves a wide margin
    // while proving that insertion was exercised.
    EXPECT_GT(made, 50);
  });
}

TEST_F(GPageTest, FreeingAListDeletesEveryPageAndItsHeap) {
  WithPresentation([](PresInst* p) {
    GPageList* list = GPageListCreate(p);
    for (const char* n : {"X one", "X two", "X three"}) GPageListInsert(list, 1, GPageCreate(p, n));
    EXPECT_EQ(HeapsNamed("X one") + HeapsNamed("X two") + HeapsNamed("X three"), 3);
    GPageListFree(list);
    EXPECT_EQ(HeapsNamed("X one") + HeapsNamed("X two") + HeapsNamed("X three"), 0);
    GPageListFree(nullptr);
  });
}

TEST_F(GPageTest, ObjectsAreCopiedRemovedAndWalkedBackToFront) {
  WithPresentation([](PresInst* p) {
    // Neither page joins a list, so both are deleted by hand at the end.
    GPage* src = GPageCreate(p, "Source");
    GPage* dst = GPageCreate(p, "Target");
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    std::vector<OogsObject*> made;
    for (int i = 0; i < 3; ++i) {
      RECT box{static_cast<int16_t>(100 + i * 1000), 3000, static_cast<int16_t>(900 + i * 1000), 1000};
      made.push_back(RectCreate(src->context, &box, &style));
      ASSERT_NE(made.back(), nullptr);
    }
    // The walk visits the background first, then the objects from the back.
    std::vector<OogsObject*> walked;
    // The callback is a plain function pointer and cannot capture, so a static pointer carries the
    // vector to it. It is set separately from its declaration because a static initialiser would
    // run only once.
    static std::vector<OogsObject*>* sink;
    sink = &walked;
    GPageEnumObjects(0, src, [](uint32_t, GPage*, OogsObject* o, int16_t, int16_t) -> int16_t {
      sink->push_back(o);
      return 0;
    }, 0, 0);
    ASSERT_EQ(walked.size(), 4u);
    EXPECT_EQ(walked[0], src->background);
    EXPECT_EQ(walked[1], made[0]);
    EXPECT_EQ(walked[3], made[2]);
    // A non-zero answer stops the walk and is returned.
    EXPECT_EQ(GPageEnumObjects(0, src, [](uint32_t, GPage*, OogsObject*, int16_t, int16_t) -> int16_t { return 7; },
                               0, 0),
              7);

    OogsSelect(made[0]);
    OogsSelect(made[2]);
    EXPECT_EQ(GPageCountSelected(src), 2);
    // With 1 as the third argument only the two selected objects are copied: the target's
    // background plus 2 makes 3.
    EXPECT_EQ(GPageCopyAllObjects(src, dst, 1, 0, 0, 0), 1);
    EXPECT_EQ(ObjectCount(dst), 3);
    EXPECT_EQ(OogsLastObject(dst->context), dst->background);
    // With 0 there, all three drawn objects go but not the source background, so 3 + 3 = 6. The 1
    // after it leaves the new copies selected; the two earlier copies are not, hence 3 and not 5.
    EXPECT_EQ(GPageCopyAllObjects(src, dst, 0, 1, 0, 0), 1);
    EXPECT_EQ(ObjectCount(dst), 6);
    EXPECT_EQ(GPageCountSelected(dst), 3);
    // Two of the four objects go, leaving the background and the middle rectangle. The pointers
    // made[0] and made[2] must not be used after this.
    GPageRemoveObjects(src, GPAGE_SELECTED);
    EXPECT_EQ(ObjectCount(src), 2);
    EXPECT_EQ(GPageCountSelected(src), 0);
    EXPECT_EQ(OogsLastObject(src->context), src->background);
    GPageDelete(src);
    GPageDelete(dst);
    EXPECT_EQ(HeapsNamed("Source") + HeapsNamed("Target"), 0);
    EXPECT_EQ(GPageDelete(nullptr), 0);
  });
}

TEST_F(GPageTest, GroupsAreWalkedBeforeTheirMembersCopiedAndRemovedWhole) {
  WithPresentation([](PresInst* p) {
    GPage* src = GPageCreate(p, "Groups");
    GPage* dst = GPageCreate(p, "Copies");
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    RECT a{100, 3000, 900, 1000}, b{1100, 3000, 1900, 1000};
    OogsObject* back = RectCreate(src->context, &a, &style);
    OogsObject* front = RectCreate(src->context, &b, &style);
    OogsObject* group = GroupCreate(src->context);
    ASSERT_NE(group, nullptr);
    GroupAddChild(group, back);
    GroupAddChild(group, front);  // front-most member
    static std::vector<OogsObject*>* sink;
    std::vector<OogsObject*> walked;
    sink = &walked;
    GPageEnumObjects(0, src, [](uint32_t, GPage*, OogsObject* o, int16_t, int16_t) -> int16_t {
      sink->push_back(o);
      return 0;
    }, 0, 0);
    // Comparing the whole order also shows that members are visited once, under their group, and
    // not again as objects of the page.
    EXPECT_EQ(walked, (std::vector<OogsObject*>{src->background, group, back, front}));

    OogsObject* copy = GPageCopyObject(src, dst, group);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(OogsGetType(copy), OOGS_GROUP);
    ASSERT_NE(GroupFirstChild(copy), nullptr);
    // Different first and last children prove that the copied group has at least two members.
    EXPECT_NE(GroupFirstChild(copy), GroupLastChild(copy));

    // Removing the group takes both rectangles with it, so only the background is left.
    GPageRemoveObject(src, group);
    EXPECT_EQ(ObjectCount(src), 1);
    EXPECT_EQ(OogsLastObject(src->context), src->background);
    GPageDelete(src);
    GPageDelete(dst);
  });
}

TEST_F(GPageTest, RemovingTheSelectionKeepsPromptsAndAMasterBackdropNamesItsMaster) {
  WithPresentation([](PresInst* p) {
    GPage* page = GPageCreate(p, "Prompts");
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    RECT a{100, 3000, 900, 1000}, b{1100, 3000, 1900, 1000};
    OogsObject* prompt = RectCreate(page->context, &a, &style);
    OogsObject* plain = RectCreate(page->context, &b, &style);
    // The property must be set before the removal below, which spares a selected object marked as
    // a prompt: three objects become two.
    ASSERT_EQ(ObjPropSet(page, prompt, PROP_PROMPT, 1), 1);
    OogsSelect(prompt);
    OogsSelect(plain);
    GPageRemoveObjects(page, GPAGE_SELECTED);
    EXPECT_EQ(ObjectCount(page), 2);
    EXPECT_EQ(OogsFirstObject(page->context), prompt);

    GPage* master = GPageListNth(p->masters, 1);
    ASSERT_EQ(GPageSetMaster(page, master), 1);
    EXPECT_EQ(OogsGetType(page->background), OOGS_CLIENTBOX);
    // The property value is an integer, so the master's address is compared in that form.
    EXPECT_EQ(ObjPropGet(page->background, PROP_MASTER_BOX), reinterpret_cast<uintptr_t>(master));
    EXPECT_EQ(ObjectCount(page), 2) << "the old background went";
    // Taking the master away must build a rectangle background again, as on a new page.
    ASSERT_EQ(GPageSetMaster(page, nullptr), 1);
    EXPECT_EQ(OogsGetType(page->background), OOGS_RECT);
    GPageDelete(page);
  });
}

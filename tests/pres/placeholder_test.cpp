// Placeholder blocks in the running program: pages take the text and graphic
// blocks of their master chain, show prompts for the empty ones, keep or orphan
// their fillers when the layout changes, and fit what is dropped into a block.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "graphics/oogs.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "pres/ttextblk.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

class Placeholder : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
  }
  void TearDown() override { PresResetForTest(); }
  void WithPresentation(const std::function<void(PresInst*)>& body) {
    SetIdleScript({[&] {
      PresInst* p = PresFromWindow(Frame().activePres);
      ASSERT_NE(p, nullptr);
      body(p);
    }});
    std::string line;
    EXPECT_EQ(WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL), 0);
  }
};

OogsObject* Text(GPage* page, RECT box, const char* text) {
  OogsObject* o = TextObjCreateStyled(page->context, &box, nullptr);
  if (o && text && *text) TextObjAppendLevelText(o, text, static_cast<uint32_t>(std::strlen(text)), 1);
  return o;
}

OogsObject* MasterText(GPage* master, RECT box, const char* text = "Type text here") {
  OogsObject* o = Text(master, box, text);
  ObjPropSet(master, o, PROP_MASTER_TEXT, 0);
  return o;
}

OogsObject* Placement(GPage* master, RECT box) {
  OogsObject* o = Text(master, box, "Place graphic here");
  ObjPropSet(master, o, PROP_GRAPHIC_PLACE, 0);
  return o;
}

std::string Plain(OogsObject* o) {
  std::string s(static_cast<size_t>(TextObjTextSize(o, 0)) + 1, '\0');
  TextObjGetText(o, s.data(), 0);
  s.resize(std::strlen(s.c_str()));
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

GPage* AddPage(PresInst* p, GPageList* list, const char* name) {
  GPage* page = GPageCreate(p, name);
  GPageListInsert(list, GPageListCount(list) + 1, page);
  return page;
}

void Assign(GPage* page, GPage* master) {
  GPageSetMaster(page, master);
  TBlkLayoutChanged(page);
}

// Objects of a page but its background, back to front.
std::vector<OogsObject*> Objects(GPage* page) {
  std::vector<OogsObject*> out;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background) out.push_back(o);
  return out;
}

int Prompts(GPage* page) {
  int n = 0;
  for (OogsObject* o : Objects(page)) n += TBlkIsPrompt(o);
  return n;
}

void Fill(GPage* page, int n, const char* text) {
  OogsObject* prompt = TBlkTextEntry(page, n)->pageObject;
  TBlkClearPrompt(page, prompt);
  TextObjAppendLevelText(prompt, text, static_cast<uint32_t>(std::strlen(text)), 1);
  GPageObjectsMoved(page, prompt, 0, 4);
}

constexpr RECT kTitle{500, 9000, 9500, 7500};
constexpr RECT kBody{500, 7000, 9500, 4000};
constexpr RECT kFoot{500, 3000, 9500, 1500};

TEST_F(Placeholder, PromptsReadTheMasterBlocksAndComeBackWhenTheFillerGoes) {
  WithPresentation([](PresInst* p) {
    GPage* master = GPageListNth(p->masters, 1);
    MasterText(master, kTitle);
    MasterText(master, kBody, "Click to add the body");
    MasterText(master, kFoot);
    GPage* page = p->currentPage;
    Assign(page, master);
    TBlkBringUpToDate(page);
    ASSERT_EQ(page->textCount, 3);
    EXPECT_EQ(Prompts(page), 3);
    // Blocks are numbered from the master's back-most object; each prompt reads its block.
    EXPECT_EQ(Plain(TBlkTextEntry(page, 1)->pageObject), "Type text here");
    EXPECT_EQ(Plain(TBlkTextEntry(page, 2)->pageObject), "Click to add the body");
    // The defining objects do not show through the page's backdrop.
    for (int n = 1; n <= 3; ++n) EXPECT_FALSE(OogsGetAttrByte(TBlkTextEntry(page, n)->masterObject) & OA_SHOWN);

    Fill(page, 2, "Quarterly results");
    OogsObject* typed = TBlkTextEntry(page, 2)->pageObject;
    EXPECT_FALSE(TBlkIsPrompt(typed));
    EXPECT_EQ(TBlkIsTextFilled(page, 2), 1);
    EXPECT_EQ(Prompts(page), 2);

    // The filled text is deleted: the block gets its prompt back.
    GPageRemoveObject(page, typed);
    EXPECT_EQ(Prompts(page), 3);
    EXPECT_TRUE(TBlkIsPrompt(TBlkTextEntry(page, 2)->pageObject));
    EXPECT_EQ(Plain(TBlkTextEntry(page, 2)->pageObject), "Click to add the body");
    // Removing the selection never removes prompts.
    for (OogsObject* o : Objects(page)) OogsSelect(o);
    GPageRemoveObjects(page, GPAGE_SELECTED);
    EXPECT_EQ(Prompts(page), 3);
  });
}

TEST_F(Placeholder, AFewerBlocksLayoutOrphansTheSurplusAndTheFirstLayoutTakesThemBack) {
  WithPresentation([](PresInst* p) {
    GPage* three = GPageListNth(p->masters, 1);
    GPage* one = AddPage(p, p->masters, "One");
    MasterText(three, kTitle);
    MasterText(three, kBody);
    MasterText(three, kFoot);
    MasterText(one, kTitle);
    GPage* page = p->currentPage;
    Assign(page, three);
    TBlkBringUpToDate(page);
    Fill(page, 1, "Title");
    Fill(page, 3, "Footer");
    OogsObject* footer = TBlkTextEntry(page, 3)->pageObject;

    Assign(page, one);
    TBlkBringUpToDate(page);
    EXPECT_EQ(page->textCount, 1);
    EXPECT_EQ(ObjPropGet(footer, PROP_TEXT_BLOCK), 103u);  // an orphan of block 3
    EXPECT_EQ(TBlkIsOrphan(footer), 1);
    EXPECT_EQ(TBlkCountOrphans(page), 1);
    EXPECT_EQ(Prompts(page), 0);  // the surplus prompt of block 2 went
    EXPECT_EQ(Objects(page).size(), 2u);

    Assign(page, three);
    TBlkBringUpToDate(page);
    EXPECT_EQ(TBlkTextEntry(page, 3)->pageObject, footer);
    EXPECT_EQ(ObjPropGet(footer, PROP_TEXT_BLOCK), 3u);
    EXPECT_EQ(Prompts(page), 1);
    EXPECT_EQ(TBlkCountOrphans(page), 0);
  });
}

TEST_F(Placeholder, AMasterPassesOnOnlyTheBlocksItLeavesOpen) {
  WithPresentation([](PresInst* p) {
    GPage* base = GPageListNth(p->masters, 1);
    GPage* mid = AddPage(p, p->masters, "Mid");
    MasterText(base, kTitle, "Base title");
    MasterText(base, kBody, "Base body");
    MasterText(mid, kFoot, "Mid foot");
    Assign(mid, base);
    TBlkCreateMissing(mid);
    Fill(mid, 1, "Filled on the master");
    GPage* page = p->currentPage;
    Assign(page, mid);
    TBlkBringUpToDate(page);
    ASSERT_EQ(page->textCount, 2);
    EXPECT_EQ(Plain(TBlkTextEntry(page, 1)->pageObject), "Base body");
    EXPECT_EQ(Plain(TBlkTextEntry(page, 2)->pageObject), "Mid foot");
    EXPECT_EQ(TBlkTextEntry(page, 2)->owner, mid);
  });
}

TEST_F(Placeholder, WhatFillsAGraphicBlockIsFittedByItsKind) {
  WithPresentation([](PresInst* p) {
    GPage* master = GPageListNth(p->masters, 1);
    Placement(master, RECT{1000, 3000, 3000, 2000});  // 2000 x 1000
    GPage* page = p->currentPage;
    Assign(page, master);
    TBlkBringUpToDate(page);
    ASSERT_EQ(page->graphicCount, 1);
    RectStyle style{};
    style.base = ATTR_BASE_DEFAULT;
    style.line.width = LINE_WIDTH_THIN;
    RECT small{5000, 5500, 5500, 5000};  // 500 x 500
    OogsObject* r = RectCreate(page->context, &small, &style);
    TBlkAttachGraphic(page, r, 1, 1);
    RECT b{};
    OogsGetBox(r, &b);
    // Scaled by the smaller factor (2, not 4) and centred.
    EXPECT_NEAR(b.right - b.left, 1000, 20);
    EXPECT_NEAR(b.top - b.bottom, 1000, 20);
    EXPECT_NEAR((b.left + b.right) / 2, 2000, 20);
    EXPECT_NEAR((b.top + b.bottom) / 2, 2500, 20);
    EXPECT_EQ(TBlkIsGraphicFilled(page, 1), 1);
    EXPECT_FALSE(OogsGetAttrByte(TBlkGraphicEntry(page, 1)->masterObject) & OA_SHOWN);  // its prompt hides

    // A text that does not keep its width is only centred.
    TBlkReleaseGraphic(page, r, 1, 1);
    EXPECT_TRUE(OogsGetAttrByte(TBlkGraphicEntry(page, 1)->masterObject) & OA_SHOWN);
    OogsObject* t = Text(page, RECT{6000, 6200, 6400, 6000}, "x");
    OogsSetAttr(t, TXA_FIXEDWIDTH, 0);
    RECT before{};
    OogsGetBox(t, &before);
    TBlkAttachGraphic(page, t, 1, 1);
    OogsGetBox(t, &b);
    EXPECT_EQ(b.right - b.left, before.right - before.left);
    EXPECT_NEAR((b.left + b.right) / 2, 2000, 2);
  });
}

TEST_F(Placeholder, DroppingTextOnABlock) {
  WithPresentation([](PresInst* p) {
    GPage* master = GPageListNth(p->masters, 1);
    MasterText(master, kTitle);
    GPage* page = p->currentPage;
    Assign(page, master);
    TBlkBringUpToDate(page);
    const POINT inTitle{5000, 8000};
    EXPECT_EQ(TBlkTextBlockAt(page, inTitle, 0), 1);
    EXPECT_EQ(TBlkTextBlockAt(page, POINT{5000, 5000}, 0), 0);

    // Two objects selected: refused, nothing changes.
    OogsObject* a = Text(page, RECT{100, 600, 900, 100}, "Free text");
    OogsObject* b = Text(page, RECT{1000, 600, 1900, 100}, "");
    OogsSelect(a);
    OogsSelect(b);
    TBlkReplace(page, 1);
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 1);
    ErrClear();
    // An empty text dropped on a block is simply removed.
    OogsDeselect(a);
    TBlkReplace(page, 1);
    EXPECT_EQ(Objects(page).size(), 2u);
    // A text takes the block and the master's frame; its prompt goes.
    OogsSelect(a);
    TBlkReplace(page, 1);
    EXPECT_EQ(TBlkTextEntry(page, 1)->pageObject, a);
    EXPECT_EQ(Prompts(page), 0);
    RECT box{};
    OogsGetBox(a, &box);
    EXPECT_EQ(box.left, kTitle.left);
    EXPECT_EQ(box.top, kTitle.top);
    // Dragged out again: free text, and the prompt returns.
    TBlkReplace(page, 0);
    EXPECT_FALSE(ObjPropHas(a, PROP_TEXT_BLOCK));
    EXPECT_EQ(Prompts(page), 1);
    // A dropped text reading exactly the prompt becomes the prompt.
    OogsDeselect(a);
    OogsObject* c = Text(page, RECT{100, 600, 900, 100}, "Type text here");
    OogsSelect(c);
    TBlkReplace(page, 1);
    EXPECT_TRUE(TBlkIsPrompt(c));
  });
}

TEST_F(Placeholder, ARectangleOnAMasterBecomesAPlacementBlockAndBack) {
  WithPresentation([](PresInst* p) {
    GPage* master = GPageListNth(p->masters, 1);
    RECT box{1000, 4000, 4000, 2000};
    OogsObject* r = RectCreate(master->context, &box, nullptr);
    OogsObject* place = TBlkMakeGraphicBlock(master, r, 1);
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(ObjPropHas(place, PROP_GRAPHIC_PLACE));
    EXPECT_EQ(Plain(place), "Place graphic here");
    RECT got{};
    OogsGetBox(place, &got);
    EXPECT_EQ(got.left, box.left);
    EXPECT_EQ(got.right, box.right);
    EXPECT_EQ(TBlkCountMasterGraphic(master), 1);
    // A page of it has one graphic block with that frame.
    GPage* page = p->currentPage;
    Assign(page, master);
    ASSERT_EQ(page->graphicCount, 1);
    EXPECT_EQ(TBlkGraphicEntry(page, 1)->frame.left, box.left);
    // Back to a rectangle; the page's block goes at its next update.
    OogsObject* back = TBlkMakeGraphicBlock(master, place, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(OogsGetType(back), OOGS_RECT);
    EXPECT_TRUE(page->flags & TBLK_NEEDS_UPDATE);
    TBlkBringUpToDate(page);
    EXPECT_EQ(page->graphicCount, 0);
  });
}

TEST_F(Placeholder, ACopiedPageKeepsItsFillersAndMakesItsOwnPrompts) {
  WithPresentation([](PresInst* p) {
    GPage* master = GPageListNth(p->masters, 1);
    MasterText(master, kTitle);
    MasterText(master, kBody);
    GPage* page = p->currentPage;
    Assign(page, master);
    TBlkBringUpToDate(page);
    Fill(page, 1, "Title");
    GPage* copy = GPageCopy(p, page, 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->textCount, 2);
    OogsObject* title = TBlkTextEntry(copy, 1)->pageObject;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(Plain(title), "Title");
    EXPECT_EQ(Prompts(copy), 0);  // a page not yet shown has no prompts
    GPageDelete(copy);
  });
}

// Damaged or odd layouts: blocks that overlap, an empty master block, and more
// blocks than a page can number.
TEST_F(Placeholder, OddLayoutsStayConsistent) {
  WithPresentation([](PresInst* p) {
    GPage* master = GPageListNth(p->masters, 1);
    MasterText(master, kTitle);
    MasterText(master, kTitle);       // exactly over the first
    MasterText(master, RECT{0, 0, 0, 0}, "");  // empty and without size
    for (int i = 0; i < 110; ++i) MasterText(master, RECT{100, 200, 300, 100}, "x");
    GPage* page = p->currentPage;
    Assign(page, master);
    TBlkBringUpToDate(page);
    EXPECT_EQ(page->textCount, TBLK_MAX_BLOCKS);
    EXPECT_EQ(Prompts(page), TBLK_MAX_BLOCKS);
    // The point in both overlapping blocks picks the higher number.
    EXPECT_EQ(TBlkTextBlockAt(page, POINT{5000, 8000}, 0), 2);
    // A damaged file can give two objects one block number: one keeps it.
    OogsObject* a = Text(page, kBody, "a");
    OogsObject* b = Text(page, kBody, "b");
    ObjPropSet(page, a, PROP_TEXT_BLOCK, 2);
    ObjPropSet(page, b, PROP_TEXT_BLOCK, 2);
    TBlkSyncPage(page, 0);
    int holders = 0;
    for (OogsObject* o : {a, b}) holders += ObjPropGet(o, PROP_TEXT_BLOCK) == 2;
    EXPECT_EQ(holders, 1);
  });
}

}  // namespace

// The object clipboard as a user works it: three objects copied and pasted into
// another presentation and onto another page, the paste undone; objects cut and
// put back by Undo; a page cut in the sorter and pasted after another; the plain
// text and the picture other programs get; a picture too big to take; and the
// clipboard emptied when the presentation that made the copy closes.
#include "pres/pclip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "app/tavclip.h"
#include "graphics/oogs.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "pres/sorter.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
  }
  void TearDown() override { PresResetForTest(); }
  void With(const std::function<void()>& body) {
    bool ran = false;
    SetIdleScript({[&] {
      ran = true;
      body();
      PostMessage(App().frame, WM_CLOSE, 0, 0);
    }});
    std::string line;
    WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
    EXPECT_TRUE(ran);
  }
};

PresInst* Active() { return PresFromWindow(Frame().activePres); }
void Command(PresInst* p, UINT id) {
  SendMessage(p->hwndPres, WM_COMMAND, id, 0);
  PumpUntilIdle();
}
PresInst* NewPresentation() {
  SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
  PumpUntilIdle();
  return Active();
}

OogsObject* Rect(GPage* page, int l, int t, int r, int b) {
  RectStyle s{};
  OogsDefaultStyle(page->pres->view, &s);
  const RECT box{l, t, r, b};
  return RectCreate(page->context, &box, &s);
}
OogsObject* Text(GPage* page, const char* text) {
  const RECT box{1000, 7000, 8000, 6000};
  OogsObject* o = TextObjCreateStyled(page->context, &box, nullptr);
  if (o) TextObjAppendLevelText(o, text, static_cast<uint32_t>(std::strlen(text)), 1);
  return o;
}
std::vector<RECT> Boxes(GPage* page) {
  std::vector<RECT> out;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) {
    if (o == page->background) continue;
    RECT r{};
    OogsGetBox(o, &r);
    out.push_back(r);
  }
  return out;
}
void SelectAll(GPage* page) {
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background) OogsSelect(o);
}
bool SameBoxes(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(RECT)) != 0) return false;
  return true;
}
std::string ClipText() {
  std::string s;
  if (!OpenClipboard(App().frame)) return s;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(h))) {
      s.assign(p, strnlen(p, GlobalSize(h)));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return s;
}

TEST_F(ClipboardTest, ObjectsCopiedIntoAnotherPresentationAndPage) {
  With([] {
    PresInst* a = Active();
    GPage* page = a->currentPage;
    Rect(page, 500, 3000, 1500, 2000);
    Rect(page, 2000, 3000, 3000, 2000);
    Rect(page, 3500, 3000, 4500, 2000);
    SelectAll(page);
    const std::vector<RECT> copied = Boxes(page);
    Command(a, 142);
    EXPECT_EQ(DrawClipOwner(), a);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "no text object was copied";
    // Into a second presentation: the objects keep their page units and are selected.
    PresInst* b = NewPresentation();
    ASSERT_NE(b, a);
    Command(b, 144);
    EXPECT_TRUE(SameBoxes(Boxes(b->currentPage), copied));
    EXPECT_EQ(OogsCountSelected(b->currentContext), 3);
    Command(b, CMD_UNDO);
    EXPECT_TRUE(Boxes(b->currentPage).empty()) << "Undo takes every pasted object away";
    // Onto another page of the same presentation, twice.
    GPage* second = GPageCreate(b, "Second");
    ASSERT_TRUE(GPageListInsert(b->pages, 2, second));
    GPageMakeCurrent(b, second);
    Command(b, 144);
    Command(b, 144);
    EXPECT_EQ(Boxes(second).size(), 6u);
    // Closing the presentation that copied empties the clipboard; closing another does not.
    SendMessage(App().mdiClient, WM_MDIDESTROY, b->hwndPres, 0);
    PumpUntilIdle();
    EXPECT_TRUE(ClipIsAvailable(CF_TAV_OBJ));
    SendMessage(App().mdiClient, WM_MDIDESTROY, a->hwndPres, 0);
    PumpUntilIdle();
    EXPECT_FALSE(ClipIsAvailable(CF_TAV_OBJ));
    EXPECT_EQ(DrawClipOwner(), nullptr);
  });
}

TEST_F(ClipboardTest, CutObjectsAndUndo) {
  With([] {
    PresInst* a = Active();
    GPage* page = a->currentPage;
    Rect(page, 500, 3000, 1500, 2000);
    OogsObject* keep = Rect(page, 2000, 3000, 3000, 2000);
    OogsObject* cut = Rect(page, 3500, 3000, 4500, 2000);
    (void)keep;
    OogsSelect(cut);
    Command(a, 143);
    EXPECT_EQ(Boxes(page).size(), 2u);
    Command(a, CMD_UNDO);
    EXPECT_EQ(Boxes(page).size(), 3u);
    // And pasted back as a copy.
    Command(a, 144);
    EXPECT_EQ(Boxes(page).size(), 4u);
    // Nothing usable on the clipboard: the paste says so and leaves no undo step.
    ASSERT_EQ(ClipOpen(), 0);
    ClipEmpty(0, nullptr, nullptr);
    ClipClose();
    ErrClear();
    const uint16_t top = UndoPeekCommand(a);
    DrawClipPaste(a);
    EXPECT_EQ(UndoPeekCommand(a), top);
    EXPECT_GT(ErrCount(0, nullptr, nullptr), 0) << "Nothing on clipboard.";
    ErrClear();
    EXPECT_EQ(Boxes(page).size(), 4u);
  });
}

TEST_F(ClipboardTest, TextAndPictureForOtherPrograms) {
  With([] {
    PresInst* a = Active();
    GPage* page = a->currentPage;
    OogsSelect(Text(page, "Hello from a page"));
    OogsSelect(Rect(page, 500, 3000, 1500, 2000));
    Command(a, 142);
    EXPECT_NE(ClipText().find("Hello from a page"), std::string::npos) << ClipText();
    ASSERT_TRUE(OpenClipboard(App().frame));
    HANDLE h = GetClipboardData(CF_DIB);
    ASSERT_NE(h, 0);
    const auto* info = static_cast<const BITMAPINFOHEADER*>(GlobalLock(h));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->biBitCount, 24);
    EXPECT_GE(info->biWidth, 10);
    EXPECT_LE(info->biWidth, 512) << "within half the screen";
    EXPECT_LE(info->biHeight, 384);
    EXPECT_EQ(GlobalSize(h), sizeof(BITMAPINFOHEADER) + info->biSizeImage);
    GlobalUnlock(h);
    CloseClipboard();
    // Plain text from another program becomes a text object.
    ASSERT_TRUE(OpenClipboard(App().frame));
    EmptyClipboard();
    const char plain[] = "Pasted words";
    HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE, sizeof plain);
    std::memcpy(GlobalLock(t), plain, sizeof plain);
    GlobalUnlock(t);
    SetClipboardData(CF_TEXT, t);
    CloseClipboard();
    const size_t before = Boxes(page).size();
    Command(a, 144);
    EXPECT_EQ(Boxes(page).size(), before + 1);
  });
}

// A picture whose header names 20,000 x 20,000 pixels is refused, whatever its block holds.
TEST_F(ClipboardTest, HugePictureIsRefused) {
  With([] {
    PresInst* a = Active();
    ASSERT_TRUE(OpenClipboard(App().frame));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + 64);
    auto* info = static_cast<BITMAPINFOHEADER*>(GlobalLock(h));
    info->biSize = sizeof(BITMAPINFOHEADER);
    info->biWidth = 20000;
    info->biHeight = 20000;
    info->biPlanes = 1;
    info->biBitCount = 24;
    GlobalUnlock(h);
    SetClipboardData(CF_DIB, h);
    CloseClipboard();
    ErrClear();
    DrawClipPaste(a);
    EXPECT_TRUE(Boxes(a->currentPage).empty());
    EXPECT_TRUE(ErrCount(0, nullptr, nullptr) > 0);
    ErrClear();
  });
}

TEST_F(ClipboardTest, PagesCutAndPastedInTheSorter) {
  With([] {
    PresInst* a = Active();
    std::snprintf(GPageListNth(a->pages, 1)->name, 80, "One");
    for (const char* name : {"Two", "Three"}) {
      GPage* p = GPageCreate(a, name);
      ASSERT_TRUE(GPageListInsert(a->pages, GPageListCount(a->pages) + 1, p));
    }
    ASSERT_EQ(CmdExecute(a, 1295, 0, PRES_VIEW_SORTER, 0, 0), 1);
    PumpUntilIdle();
    SorterSelectPage(a, 1, 0);
    SorterSelectPage(a, 2, 1);
    SorterSelectPage(a, 3, 1);
    ErrClear();
    DrawClipCopy(a, 1);
    EXPECT_EQ(GPageListCount(a->pages), 3) << "cutting every page is refused";
    EXPECT_TRUE(ErrCount(0, nullptr, nullptr) > 0);
    ErrClear();
    SorterSelectPage(a, 1, 0);
    GPageMakeCurrent(a, GPageListNth(a->pages, 1));
    Command(a, 143);
    ASSERT_EQ(GPageListCount(a->pages), 2);
    EXPECT_STREQ(GPageListNth(a->pages, 1)->name, "Two");
    GPageMakeCurrent(a, GPageListNth(a->pages, 2));
    Command(a, 144);
    ASSERT_EQ(GPageListCount(a->pages), 3);
    EXPECT_STREQ(GPageListNth(a->pages, 3)->name, "One");
    EXPECT_EQ(SorterIsPageSelected(a, 3), 1);
    Command(a, CMD_UNDO);
    EXPECT_EQ(GPageListCount(a->pages), 2);
    Command(a, CMD_UNDO);
    ASSERT_EQ(GPageListCount(a->pages), 3);
    EXPECT_STREQ(GPageListNth(a->pages, 1)->name, "One");
    // One page copied: pasting it into the same presentation gives it a new name.
    SorterSelectPage(a, 2, 0);
    GPageMakeCurrent(a, GPageListNth(a->pages, 2));
    Command(a, 142);
    Command(a, 144);
    ASSERT_EQ(GPageListCount(a->pages), 4);
    EXPECT_STRNE(GPageListNth(a->pages, 3)->name, "Two");
  });
}

}  // namespace

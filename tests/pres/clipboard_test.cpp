// The object clipboard as a user works it: three objects copied and pasted into
// another presentation and onto another page, the paste undone; objects cut and
// put back by Undo; a page cut in the sorter and pasted after another; the plain
// text and the picture other programs get; a picture too big to take; the
// clipboard emptied when the presentation that made the copy closes; objects
// pasted as a metafile picture, Paste Link of a copied page, damaged link and
// picture blocks, and a spreadsheet graph taken before its picture.
#include "pres/pclip.h"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "links/tlmlink.h"
#include "pres/gpage.h"
#include "pres/metaobj.h"
#include "pres/pres.h"
#include "pres/sorter.h"
#include "win/test_dialog.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

// The link text of a linked picture: the link manager's once it made the link.
std::string LinkTextOf(const OogsObject* o) {
  const MetafileAttr* a = MfAttrOf(o);
  if (a == nullptr) return "";
  if (a->link == nullptr) return a->linkText;
  char text[256] = "";
  TlmQueryString(static_cast<TlmLink*>(a->link), 1, text, sizeof text);
  return text;
}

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

// The error numbers pending, oldest first.
std::vector<DWORD> Errors() {
  std::vector<DWORD> out;
  for (int i = 0; i < ErrCount(0, nullptr, nullptr); ++i) {
    DWORD id = 0;
    ErrCount(i, nullptr, &id);
    out.push_back(id);
  }
  return out;
}
bool Has(const std::vector<DWORD>& v, DWORD id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// The formats on the clipboard, in the order they were set.
std::vector<UINT> Formats() {
  std::vector<UINT> out;
  if (!OpenClipboard(0)) return out;
  for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) out.push_back(f);
  CloseClipboard();
  return out;
}
// The bytes of one format's block.
std::string BlockOf(UINT format) {
  std::string out;
  if (!OpenClipboard(0)) return out;
  if (HANDLE h = GetClipboardData(format)) {
    if (const char* p = static_cast<const char*>(GlobalLock(h))) {
      out.assign(p, GlobalSize(h));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}
void Query(PresInst* p, int* paste, int* link) { DrawClipQueryPaste(p, paste, link); }

// A metafile picture block of a rectangle, extents in 0.01 mm.
HGLOBAL PictureBlock(int16_t x, int16_t y) {
  HDC dc = CreateMetaFile(nullptr);
  Rectangle(dc, 0, 0, 100, 50);
  HMETAFILE mf = CloseMetaFile(dc);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
  auto* p = static_cast<METAFILEPICT*>(GlobalLock(h));
  *p = METAFILEPICT{MM_ANISOTROPIC, x, y, mf};
  GlobalUnlock(h);
  return h;
}
HGLOBAL BytesBlock(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size));
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}
// Another program's clipboard: each (format, block) set as it stands.
void PutOnClipboard(const std::vector<std::pair<UINT, HGLOBAL>>& items) {
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  for (const auto& [format, h] : items) SetClipboardData(format, h);
  CloseClipboard();
}
std::vector<OogsObject*> Metafiles(GPage* page) {
  std::vector<OogsObject*> out;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (MfIsMetafile(o)) out.push_back(o);
  return out;
}

// Three objects copied and pasted as a picture into a presentation that does not
// take the program's own object format: one metafile object with the objects'
// proportions, selected, taken away again by Undo. Copied alone, that object
// gives other programs its own picture.
TEST_F(ClipboardTest, ObjectsPasteAsAMetafilePictureIntoAnotherPresentation) {
  With([] {
    PresInst* a = Active();
    GPage* page = a->currentPage;
    Rect(page, 1000, 3000, 2000, 2000);
    Rect(page, 2500, 3000, 3500, 2000);
    Rect(page, 4000, 3000, 5000, 2000);
    SelectAll(page);
    Command(a, 142);
    const std::vector<UINT> offered = Formats();
    const std::vector<UINT> expected = {CF_METAFILEPICT, CF_DIB, CF_BITMAP};
    EXPECT_EQ(offered, expected) << "the picture formats, no text and no link for objects";
    int paste = 0, link = 1;
    Query(a, &paste, &link);
    EXPECT_EQ(paste, 1);
    EXPECT_EQ(link, 0) << "objects carry no link";

    PresInst* b = NewPresentation();
    b->options[20] = 0;  // "Paste Tavenor object format" off: the picture is the best format left
    ErrClear();
    Command(b, 144);
    EXPECT_TRUE(Errors().empty());
    std::vector<OogsObject*> pictures = Metafiles(b->currentPage);
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_EQ(Boxes(b->currentPage).size(), 1u) << "one picture, not three objects";
    EXPECT_EQ(OogsCountSelected(b->currentContext), 1);
    const MetafileAttr* attr = MfAttrOf(pictures[0]);
    ASSERT_NE(attr, nullptr);
    EXPECT_GT(attr->size, 0);
    EXPECT_EQ(attr->picture[0], MM_ANISOTROPIC);
    // The three objects span 4000 x 1000 page units; the picture keeps that shape.
    ASSERT_GT(attr->picture[2], 0);
    EXPECT_NEAR(static_cast<double>(attr->picture[1]) / attr->picture[2], 4.0, 0.1);
    EXPECT_EQ(attr->linkText[0], 0) << "a plain paste has no link";
    const RECT box = Boxes(b->currentPage)[0];
    EXPECT_NEAR(static_cast<double>(box.right - box.left) / (box.top - box.bottom), 4.0, 0.2);

    // The picture alone, copied, is its own picture: the same bits go out.
    OogsSelect(pictures[0]);
    Command(b, 142);
    ASSERT_TRUE(OpenClipboard(App().frame));
    HANDLE h = GetClipboardData(CF_METAFILEPICT);
    ASSERT_NE(h, 0);
    const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(h));
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->xExt, attr->picture[1]);
    HGLOBAL bits = GetMetaFileBits(CopyMetaFile(pict->hMF, nullptr));
    EXPECT_EQ(GlobalSize(bits), attr->size);
    GlobalFree(bits);
    GlobalUnlock(h);
    CloseClipboard();

    Command(b, CMD_UNDO);
    EXPECT_TRUE(Boxes(b->currentPage).empty()) << "Undo takes the picture away";
  });
}

// One page copied in the sorter offers a link to it: Paste Link is enabled in the
// page view only, and makes a metafile object linked to that page, which Undo
// removes. A cut page offers no link.
TEST_F(ClipboardTest, PasteLinkOfOneCopiedPage) {
  With([] {
    PresInst* a = Active();
    std::snprintf(GPageListNth(a->pages, 1)->name, 80, "One");
    GPage* two = GPageCreate(a, "Two");
    ASSERT_TRUE(GPageListInsert(a->pages, 2, two));
    Rect(two, 1000, 3000, 3000, 2000);
    char title[256] = "";
    GetWindowText(a->hwndPres, title, sizeof title);
    ASSERT_EQ(CmdExecute(a, 1295, 0, PRES_VIEW_SORTER, 0, 0), 1);
    PumpUntilIdle();
    GPageMakeCurrent(a, two);
    SorterSelectPage(a, 2, 0);
    Command(a, 142);
    const UINT linkFormat = ClipRegisteredFormat(0);
    const std::string expected = std::string("VXW") + '\0' + title + '\0' + "Two" + '\0' + '\0';
    EXPECT_EQ(BlockOf(linkFormat), expected);
    int paste = 0, link = 0;
    Query(a, &paste, &link);
    EXPECT_EQ(link, 0) << "no Paste Link in the sorter";

    ASSERT_EQ(CmdExecute(a, 1295, 0, PRES_VIEW_PAGE, 0, 1), 1);
    PumpUntilIdle();
    GPage* one = a->currentPage;
    ASSERT_STREQ(one->name, "One");
    Query(a, &paste, &link);
    EXPECT_EQ(paste, 1);
    EXPECT_EQ(link, 1);
    ErrClear();
    Command(a, 147);
    EXPECT_TRUE(Errors().empty());
    std::vector<OogsObject*> pictures = Metafiles(one);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(OogsCountSelected(a->currentContext), 1);
    EXPECT_EQ(LinkTextOf(pictures[0]), std::string("<<VXW|") + title + ">>Two");
    Command(a, CMD_UNDO);
    EXPECT_TRUE(Metafiles(one).empty()) << "Undo removes the linked picture";

    // A cut page offers no link; with nothing linkable Paste Link is off.
    ASSERT_EQ(CmdExecute(a, 1295, 0, PRES_VIEW_SORTER, 0, 0), 1);
    PumpUntilIdle();
    SorterSelectPage(a, 2, 0);
    Command(a, 143);
    const std::vector<UINT> afterCut = Formats();
    EXPECT_EQ(std::count(afterCut.begin(), afterCut.end(), linkFormat), 0);
    EXPECT_EQ(std::count(afterCut.begin(), afterCut.end(), static_cast<UINT>(CF_METAFILEPICT)), 1);
    ASSERT_EQ(CmdExecute(a, 1295, 0, PRES_VIEW_PAGE, 0, 1), 1);
    PumpUntilIdle();
    Query(a, &paste, &link);
    EXPECT_EQ(link, 0);
  });
}

// Blocks of the exchange formats that another program cut short or left empty are
// refused: nothing is made, no undo step is left, and the user is told.
TEST_F(ClipboardTest, DamagedLinkAndPictureBlocksAreRefused) {
  With([] {
    PresInst* a = Active();
    const UINT linkFormat = ClipRegisteredFormat(0);
    const char cut[] = {'V', 'X', 'W', 0, 'C', ':', '\\', 'A'};  // the topic never ends, no item
    const char whole[] = "APP\0TOPIC\0ITEM\0";
    std::string longItem(300, 'x');
    const std::string tooLong = std::string("APP") + '\0' + "TOPIC" + '\0' + longItem + '\0';
    const int16_t shortPicture[2] = {MM_ANISOTROPIC, 100};
    struct Case {
      const char* what;
      UINT command;
      std::function<std::vector<std::pair<UINT, HGLOBAL>>()> items;
      DWORD error;
    };
    const Case cases[] = {
        {"link block cut short", 147,
         [&] { return std::vector<std::pair<UINT, HGLOBAL>>{{CF_METAFILEPICT, PictureBlock(1000, 500)},
                                                            {linkFormat, BytesBlock(cut, sizeof cut)}}; },
         9510},
        {"link text too long", 147,
         [&] { return std::vector<std::pair<UINT, HGLOBAL>>{{CF_METAFILEPICT, PictureBlock(1000, 500)},
                                                            {linkFormat, BytesBlock(tooLong.data(), tooLong.size())}}; },
         9514},
        {"picture block cut short (Paste Link)", 147,
         [&] { return std::vector<std::pair<UINT, HGLOBAL>>{{CF_METAFILEPICT, BytesBlock(shortPicture, sizeof shortPicture)},
                                                            {linkFormat, BytesBlock(whole, sizeof whole)}}; },
         9510},
        {"picture block cut short (Paste)", 144,
         [&] { return std::vector<std::pair<UINT, HGLOBAL>>{{CF_METAFILEPICT, BytesBlock(shortPicture, sizeof shortPicture)}}; },
         9510},
    };
    for (const Case& c : cases) {
      PutOnClipboard(c.items());
      const uint16_t top = UndoPeekCommand(a);
      ErrClear();
      Command(a, c.command);
      EXPECT_TRUE(Boxes(a->currentPage).empty()) << c.what;
      EXPECT_EQ(UndoPeekCommand(a), top) << c.what;
      EXPECT_TRUE(Has(Errors(), c.error)) << c.what;
      ErrClear();
    }
    // Whole blocks of another program paste, linked to its item (which does not run here).
    PutOnClipboard({{CF_METAFILEPICT, PictureBlock(1000, 500)}, {linkFormat, BytesBlock(whole, sizeof whole)}});
    AnswerMessageBox("Server for link unavailable", IDOK);
    Command(a, 147);
    std::vector<OogsObject*> pictures = Metafiles(a->currentPage);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(LinkTextOf(pictures[0]), "<<APP|TOPIC>>ITEM");
  });
}

// A spreadsheet graph comes with its picture: the chart code's paste is taken
// first when it accepts the graph, and the picture when it does not.
int g_graphAccepted = 0, g_graphPasted = 0;
TEST_F(ClipboardTest, SpreadsheetGraphBeforeItsPicture) {
  With([] {
    PresInst* a = Active();
    ClipGraphHooks hooks{[](PresInst*) { return g_graphAccepted; },
                         [](PresInst* p, GPage* page) {
                           ++g_graphPasted;
                           (void)p;
                           return Rect(page, 100, 900, 900, 100);
                         }};
    ClipSetGraphHooks(&hooks);
    const char graph[] = "graph";
    const UINT graphFormat = ClipRegisteredFormat(4);
    PutOnClipboard({{graphFormat, BytesBlock(graph, sizeof graph)}, {CF_METAFILEPICT, PictureBlock(1000, 500)}});
    int paste = 0, link = 0;
    Query(a, &paste, &link);
    EXPECT_EQ(paste, 1);
    g_graphAccepted = 1;
    Command(a, 144);
    EXPECT_EQ(g_graphPasted, 1);
    EXPECT_TRUE(Metafiles(a->currentPage).empty());
    EXPECT_EQ(Boxes(a->currentPage).size(), 1u);
    Command(a, CMD_UNDO);
    EXPECT_TRUE(Boxes(a->currentPage).empty()) << "Undo takes the chart away";
    g_graphAccepted = 0;
    Command(a, 144);
    EXPECT_EQ(g_graphPasted, 1);
    EXPECT_EQ(Metafiles(a->currentPage).size(), 1u) << "the graph refused, its picture comes";
    ClipSetGraphHooks(nullptr);
  });
}

}  // namespace

// The templates that come with the program (TEMPLATE beside the program, drawn at build
// time): File New starts from the default presentation, every Looksheet set switches a
// five-page presentation's Looksheets by name, the symbol library's symbols insert; and a
// library of 1,000 symbols is written, read and searched whole.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/prefs.h"
#include "edit/ruler.h"
#include "edit/symlib.h"
#include "files/drwfile.h"
#include "pres/drawwnd.h"
#include "pres/pagecmd.h"
#include "pres/presfile.h"
#include "pres/toolbox.h"
#include "pres/ttextblk.h"
#include "graphics/oogs_text.h"
#include "tests/edit/edit_fixture.h"

namespace {

using namespace edit_test;

std::string ProgramFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/'));
}

std::string Dos(const std::string& linuxPath) {
  std::string p = "C:" + linuxPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

const std::string& Templates() {
  static const std::string dir = ProgramFolder() + "/TEMPLATE";
  return dir;
}

class Shipped : public EditFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(Templates() + "/default.pre")) << "the build draws " << Templates();
    PrefResetForTest();
    PrefSetShippedTemplates(Dos(Templates()).c_str());
    EditFixture::SetUp();
  }
  void TearDown() override {
    EditFixture::TearDown();
    PrefSetShippedTemplates(nullptr);
    PrefResetForTest();
  }
};

std::vector<std::string> MasterNames(PresInst* p) {
  std::vector<std::string> names;
  for (int i = 1; i <= GPageListCount(p->masters); ++i) names.emplace_back(GPageListNth(p->masters, i)->name);
  return names;
}

int ObjectCount(GPage* page) {
  int n = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background) ++n;
  return n;
}

const std::vector<std::string> kLooksheets = {"Title", "1-Column Bullets", "2-Column Bullets", "Graphic", "Blank"};

TEST_F(Shipped, NewPresentationsStartFromTheDefaultAndEverySetSwitchesByName) {
  std::vector<std::string> startNames, prompts;
  struct Applied {
    std::string set;
    bool ok = false;
    std::vector<std::string> names, pageLooksheets;
    int titleObjects = 0;
  };
  std::vector<Applied> applied;
  Run({[&] {
    PresInst* p = Pres();
    ASSERT_NE(p, nullptr);
    startNames = MasterNames(p);
    // The first page is a title page showing its blocks' prompts.
    GPage* first = GPageListNth(p->pages, 1);
    for (OogsObject* o = OogsLastObject(first->context); o; o = OogsStepObject(o, 1))
      if (TBlkIsPrompt(o)) {
        std::string s(static_cast<size_t>(TextObjTextSize(o, 0)) + 1, '\0');
        TextObjGetText(o, s.data(), 0);
        prompts.emplace_back(s.c_str());
      }
    // Five pages, one on each Looksheet.
    for (int i = 2; i <= 5; ++i) {
      GPage* page = GPageCreate(p, ("Page " + std::to_string(i)).c_str());
      ASSERT_TRUE(GPageListInsert(p->pages, i, page));
      PageAssignMasterNumber(p, page, i);
    }
    PageResolveMasters(p, 1, 1);
    for (const char* set : {"sunrise.mas", "ocean.mas"}) {
      Applied a;
      a.set = set;
      std::string path = Dos(Templates() + "/" + set);
      CmdArgs args;
      args.object = path.data();
      a.ok = CmdExecuteWith(p, 1303, args) != 0;
      a.names = MasterNames(p);
      for (int i = 1; i <= GPageListCount(p->pages); ++i) {
        GPage* page = GPageListNth(p->pages, i);
        a.pageLooksheets.emplace_back(page->master ? page->master->name : "");
      }
      a.titleObjects = ObjectCount(GPageListNth(p->masters, 1));
      applied.push_back(a);
    }
  }});
  EXPECT_EQ(startNames, kLooksheets);
  EXPECT_EQ(prompts, (std::vector<std::string>{"Type text here", "Type the subtitle here"}));
  ASSERT_EQ(applied.size(), 2u);
  for (const Applied& a : applied) {
    EXPECT_TRUE(a.ok) << a.set;
    EXPECT_EQ(a.names, kLooksheets) << a.set;
    EXPECT_EQ(a.pageLooksheets, kLooksheets) << a.set;  // each page keeps its Looksheet by name
  }
  // The sets draw their Title Looksheets apart: two shapes and two blocks, three bands and two blocks.
  EXPECT_EQ(applied[0].titleObjects, 4);
  EXPECT_EQ(applied[1].titleObjects, 4);
}

// Typing over the title prompt of the default presentation's first page: a click
// on the prompt opens it for editing, the typed characters become the block's text
// within the block's frame, and a click elsewhere ends the editing.
TEST_F(Shipped, TypingOverATitlePromptFillsItsBlock) {
  std::string typed;
  bool prompt = true, editing = false, stillEditing = true, filler = false;
  RECT frame{}, box{};
  OogsObject* block = nullptr;
  int16_t n = 0;
  uint16_t area = 0;
  Run({[&] {
         for (OogsObject* o : Drawn())
           if (TBlkIsPrompt(o) && block == nullptr) block = o;
         ASSERT_NE(block, nullptr);
         n = static_cast<int16_t>(ObjPropGet(block, PROP_TEXT_BLOCK));
         ASSERT_NE(TBlkTextEntry(Page(), n), nullptr);
         frame = TBlkTextEntry(Page(), n)->frame;
         RectStyle style{};
         OogsGetStyle(block, &style);
         area = style.fill.foreground;
         POINT at{static_cast<int16_t>(frame.left + 300), static_cast<int16_t>(frame.top - 200)};
         DrawWndToDevice(Pres(), &at, 1);
         const POINT s = plat::test::ClientPoint(Pres()->hwndDraw, at.x, at.y);
         plat::test::Click(s.x, s.y);
       },
       [&] {
         editing = Pres()->textEditMode != 0;
         plat::test::TypeText("Hello");
       },
       [&] {
         std::string s(static_cast<size_t>(TextObjTextSize(block, 0)) + 1, '\0');
         TextObjGetText(block, s.data(), 0);
         typed = s.c_str();
         while (!typed.empty() && (typed.back() == '\r' || typed.back() == '\n')) typed.pop_back();
         prompt = TBlkIsPrompt(block);
         POINT at{5000, 1500};
         DrawWndToDevice(Pres(), &at, 1);
         const POINT c = plat::test::ClientPoint(Pres()->hwndDraw, at.x, at.y);
         plat::test::Click(c.x, c.y);
       },
       [&] {
         stillEditing = Pres()->textEditMode != 0;
         box = Box(block);
         filler = TBlkTextEntry(Page(), n) && TBlkTextEntry(Page(), n)->pageObject == block;
       }});
  EXPECT_TRUE(editing);
  EXPECT_EQ(area, 1);  // edited on white, as a text drawn with the text tool
  EXPECT_EQ(typed, "Hello");
  EXPECT_FALSE(prompt);
  EXPECT_FALSE(stillEditing);
  EXPECT_TRUE(filler);
  EXPECT_GE(box.left, frame.left);
  EXPECT_LE(box.right, frame.right);
  EXPECT_LE(box.top, frame.top);
  EXPECT_GE(box.bottom, frame.bottom);
}

// With the text tool already chosen, a click on the title prompt begins one edit: an
// edit left without typing leaves no undo step behind, and the typing is one step.
TEST_F(Shipped, TheTextToolBeginsOneEditOnAPrompt) {
  OogsObject* block = nullptr;
  int before = 0, leftEmpty = -1, typedSteps = -1, afterUndo = -1;
  uint16_t top = 0;
  std::string typed, undone;
  POINT prompt{};
  uintptr_t n = 0;
  auto textOf = [&] {
    std::string s(static_cast<size_t>(TextObjTextSize(block, 0)) + 1, '\0');
    TextObjGetText(block, s.data(), 0);
    s = s.c_str();
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
  };
  auto clickAt = [](POINT at) {
    DrawWndToDevice(Pres(), &at, 1);
    const POINT s = plat::test::ClientPoint(Pres()->hwndDraw, at.x, at.y);
    plat::test::Click(s.x, s.y);
  };
  // The block left empty shows its prompt again, in an object of its own.
  auto findPrompt = [&] {
    block = nullptr;
    for (OogsObject* o : Drawn())
      if (TBlkIsPrompt(o) && block == nullptr) block = o;
  };
  Run({[&] {
         findPrompt();
         ASSERT_NE(block, nullptr);
         const RECT frame = TBlkTextEntry(Page(), static_cast<int16_t>(ObjPropGet(block, PROP_TEXT_BLOCK)))->frame;
         prompt = POINT{static_cast<int16_t>(frame.left + 300), static_cast<int16_t>(frame.top - 200)};
         before = UndoCount(Pres());
         ToolboxSelectTool(Pres(), TOOL_TEXT, 1);
         clickAt(prompt);
       },
       [&] { clickAt(POINT{5000, 1500}); },
       [&] {
         leftEmpty = UndoCount(Pres()) - before;
         findPrompt();
         ASSERT_NE(block, nullptr);
         ToolboxSelectTool(Pres(), TOOL_TEXT, 1);
         clickAt(prompt);
       },
       [&] { plat::test::TypeText("Hello"); },
       [&] {
         n = ObjPropGet(block, PROP_TEXT_BLOCK);
         typed = textOf();
         clickAt(POINT{5000, 1500});
       },
       [&] {
         typedSteps = UndoCount(Pres()) - before;
         top = UndoPeekCommand(Pres());
         Undo();
       },
       [&] {
         // The undo puts a saved copy in the place of the edited object.
         for (OogsObject* o : Drawn())
           if (ObjPropGet(o, PROP_TEXT_BLOCK) == n && o->type == OOGS_TEXT) {
             std::string s(static_cast<size_t>(TextObjTextSize(o, 0)) + 1, '\0');
             TextObjGetText(o, s.data(), 0);
             undone += s.c_str();
           }
         afterUndo = UndoCount(Pres()) - before;
       }});
  EXPECT_EQ(leftEmpty, 0);
  EXPECT_EQ(typed, "Hello");
  EXPECT_EQ(typedSteps, 1);
  EXPECT_EQ(top, CMD_TEXT_EDIT);
  EXPECT_EQ(undone, "Type text here");  // one Undo takes the typing away
  EXPECT_EQ(afterUndo, 0);
}

TEST_F(Shipped, TheLibrarysSymbolsInsert) {
  int count = 0, withBits = 0;
  size_t before = 0, after = 0;
  Run({[&] {
    PresInst* p = Pres();
    SymLoadLibrary(p, Dos(Templates() + "/shapes.sym").c_str());
    auto* s = static_cast<SymLibState*>(p->symbols);
    ASSERT_NE(s, nullptr);
    count = s->count;
    for (int n = 0; n < count; ++n) withBits += SymThumbnail(s, n) != nullptr;
    before = Drawn().size();
    for (int n : {0, count - 1}) ASSERT_EQ(CmdExecute(p, CMD_ADD_SYMBOL, static_cast<uint16_t>(n), 0, 0, 0), 1) << n;
    after = Drawn().size();
  }});
  EXPECT_EQ(count, 14);  // 5 arrows, 3 stars, 6 signs
  EXPECT_EQ(withBits, count);
  EXPECT_EQ(after, before + 2);
}

TEST_F(Shipped, ALibraryOfAThousandSymbols) {
  const char* home = std::getenv("HOME");
  const std::string path = Dos(std::string(home ? home : "/tmp") + "/thousand.sym");
  int count = 0, withBits = 0;
  uint8_t lastType = 0;
  Run({[&] {
    PresInst* p = Pres();
    // Ten pages of 100 objects: rectangles, and an ellipse every tenth.
    for (int page = 1; page <= 10; ++page) {
      GPage* g = page == 1 ? GPageListNth(p->pages, 1) : GPageCreate(p, "Symbols");
      if (page > 1) ASSERT_TRUE(GPageListInsert(p->pages, page, g));
      GPageSetMaster(g, nullptr);
      // The first page drops the prompts it had from the default presentation's title Looksheet.
      while (ObjectCount(g) > 0) GPageRemoveObject(g, OogsStepObject(g->background, 1));
      for (int i = 0; i < 100; ++i) {
        const int x = (i % 10) * 1000, y = (i / 10) * 700;
        const RECT box{static_cast<int16_t>(x + 100), static_cast<int16_t>(y + 600), static_cast<int16_t>(x + 900),
                       static_cast<int16_t>(y + 100)};
        const RectStyle st = Style();
        ASSERT_NE(i % 10 == 9 ? EllipseCreate(g->context, &box, &st) : RectCreate(g->context, &box, &st), nullptr);
      }
    }
    ASSERT_EQ(DrwWriteNamedFile(p, path.c_str(), DrwSaveFlags(DRW_KIND_SYM)), 1);
    SymLoadLibrary(p, path.c_str());
    auto* s = static_cast<SymLibState*>(p->symbols);
    ASSERT_NE(s, nullptr);
    count = s->count;
    for (int n = 0; n < count; ++n) withBits += SymThumbnail(s, n) != nullptr;
    ASSERT_TRUE(SymLoadPages(p, s));
    GPage* at = nullptr;
    if (OogsObject* o = SymFindObject(p, s, 999, &at)) lastType = OogsGetType(o);
    EXPECT_EQ(SymFindObject(p, s, 1000, &at), nullptr);
  }});
  EXPECT_EQ(count, 1000);
  EXPECT_EQ(withBits, 1000);
  EXPECT_TRUE(lastType == OOGS_RECT || lastType == OOGS_ELLIPSE);
}

}  // namespace

// Presentations saved and opened again: pages and master pages with their names,
// colours and masters, objects of each kind in their order, groups and
// properties come back as they were; a damaged file opens nothing and the
// presentation keeps what it showed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "edit/attrtab.h"
#include "files/tool.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

class PresFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/presfile";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { PresResetForTest(); }
  void WithPresentation(const std::function<void(PresInst*)>& body) {
    bool ran = false;
    SetIdleScript({[&] {
      PresInst* p = PresFromWindow(Frame().activePres);
      ASSERT_NE(p, nullptr);
      ran = true;
      body(p);
    }});
    std::string line;
    EXPECT_EQ(WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL), 0);
    EXPECT_TRUE(ran);
  }
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  std::string dir;
};

// Saves the presentation to path through a new binding; 1 when it reached the disk.
int SaveTo(PresInst* p, const std::string& path) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  if (ToolNewFile(path.c_str(), &b, nullptr) != 0) return 0;
  p->file = b;
  int ok = ToolSaveFile(nullptr, 0, b, nullptr) == 0;
  ok = ok && CmdExecute(p, 1294, 0, 0, 0, 0) != 0;
  ok = ToolSaveEnd(b, ok, nullptr) == 0 && ok;
  ToolCloseFile(b);
  p->file = kept;
  return ok;
}

// Reads path into the presentation as File Open does; 1 on success.
int LoadFrom(PresInst* p, const std::string& path) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  if (ToolOpenFile(path.c_str(), &b, 0, nullptr) != 0) return 0;
  p->file = b;
  const int ok = CmdExecute(p, 1293, 0, 62, 0, 0);
  ToolCloseFile(b);
  p->file = kept;
  return ok;
}

// A page's objects back to front (without its background): type and box.
std::vector<std::vector<long>> Objects(GPage* page) {
  std::vector<std::vector<long>> out;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) {
    if (o == page->background) continue;
    RECT r{};
    OogsGetBox(o, &r);
    out.push_back({OogsGetType(o), r.left, r.top, r.right, r.bottom});
  }
  return out;
}

TEST_F(PresFileTest, SavedPresentationComesBackAsItWas) {
  WithPresentation([&](PresInst* p) {
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    GPage* first = GPageListNth(p->pages, 1);
    GPage* master = GPageListNth(p->masters, 1);
    GPage* second = GPageCreate(p, "Second page");
    ASSERT_TRUE(GPageListInsert(p->pages, 2, second));
    GPageSetMaster(second, master);
    second->colour1 = 5;
    second->pattern = 3;
    RECT a{100, 3000, 900, 1000}, b{2000, 5000, 4000, 2500}, c{500, 800, 700, 600};
    ASSERT_NE(RectCreate(first->context, &a, &style), nullptr);
    OogsObject* e = EllipseCreate(first->context, &b, &style);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(ObjPropSet(first, e, 42, 7));
    OogsObject* g = GroupCreate(second->context);
    ASSERT_NE(g, nullptr);
    OogsObject* inner = RectCreate(second->context, &c, &style);
    ASSERT_EQ(GroupAddChild(g, inner), 0);
    ASSERT_NE(RectCreate(master->context, &b, &style), nullptr);
    const auto firstObjects = Objects(first), secondObjects = Objects(second), masterObjects = Objects(master);
    const std::string firstName = first->name;
    ASSERT_EQ(SaveTo(p, Dos("round.pre")), 1) << ErrCount(0, nullptr, nullptr);
    // Something else on the pages first, so the load has to replace it.
    GPage* extra = GPageCreate(p, "Extra");
    ASSERT_TRUE(GPageListInsert(p->pages, 3, extra));
    ASSERT_EQ(LoadFrom(p, Dos("round.pre")), 1) << ErrCount(0, nullptr, nullptr);
    ASSERT_EQ(GPageListCount(p->pages), 2);
    ASSERT_EQ(GPageListCount(p->masters), 1);
    GPage* f2 = GPageListNth(p->pages, 1);
    GPage* s2 = GPageListNth(p->pages, 2);
    GPage* m2 = GPageListNth(p->masters, 1);
    EXPECT_EQ(std::string(f2->name), firstName);
    EXPECT_EQ(std::string(s2->name), "Second page");
    EXPECT_EQ(s2->master, m2);
    EXPECT_EQ(s2->colour1, 5u);
    EXPECT_EQ(s2->pattern, 3u);
    EXPECT_EQ(Objects(f2), firstObjects);
    EXPECT_EQ(Objects(s2), secondObjects);
    EXPECT_EQ(Objects(m2), masterObjects);
    OogsObject* e2 = OogsStepObject(OogsLastObject(f2->context), 1);
    for (; e2 && OogsGetType(e2) != OogsGetType(e); e2 = OogsStepObject(e2, 1)) {}
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(ObjPropGet(e2, 42), 7u);
    OogsObject* g2 = OogsStepObject(OogsLastObject(s2->context), 1);
    ASSERT_NE(g2, nullptr);
    EXPECT_NE(GroupFirstChild(g2), nullptr);
    EXPECT_EQ(p->currentPage, p->shownList->current);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

// Changed default attributes (a line width, a face name) and the page's cached
// image come back from the file; the image is not rendered again on opening.
TEST_F(PresFileTest, DefaultsAndPageImageComeBack) {
  WithPresentation([&](PresInst* p) {
    AttrTable* table = AttrTableOf(p);
    ASSERT_NE(table, nullptr);
    const uint16_t lineId = AttrKindList(ATTR_KIND_LINE)[0];
    ASSERT_NE(lineId, 0);
    uint32_t before = 0;
    ASSERT_TRUE(AttrGetValue(ATTR_KIND_LINE, table->defaults.entries[ATTR_KIND_LINE], lineId, &before, nullptr));
    const uint32_t changed = before + 37;
    ASSERT_TRUE(AttrSetValue(ATTR_KIND_LINE, table->defaults.entries[ATTR_KIND_LINE], lineId, changed, 1));
    ASSERT_TRUE(AttrSetValue(ATTR_KIND_TEXT, table->defaults.entries[ATTR_KIND_TEXT], 78, AddAtom("Courier"), 1));

    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    GPage* first = GPageListNth(p->pages, 1);
    RECT a{100, 3000, 900, 1000};
    ASSERT_NE(RectCreate(first->context, &a, &style), nullptr);
    PageBmpDrop(first);
    uint32_t size = 0;
    uint8_t* bits = nullptr;
    ASSERT_TRUE(PageBmpGetBits(first, &size, &bits));
    ASSERT_GT(size, 0u);
    const std::vector<uint8_t> image(bits, bits + size);
    ASSERT_EQ(SaveTo(p, Dos("defaults.pre")), 1) << ErrCount(0, nullptr, nullptr);

    // Back to the initial defaults and no image before reading.
    *table = AttrTable{};
    AttrTableInit(table);
    PageBmpFree(first);
    ASSERT_EQ(LoadFrom(p, Dos("defaults.pre")), 1) << ErrCount(0, nullptr, nullptr);
    table = AttrTableOf(p);
    uint32_t value = 0;
    ASSERT_TRUE(AttrGetValue(ATTR_KIND_LINE, table->defaults.entries[ATTR_KIND_LINE], lineId, &value, nullptr));
    EXPECT_EQ(value, changed);
    ASSERT_TRUE(AttrGetValue(ATTR_KIND_TEXT, table->defaults.entries[ATTR_KIND_TEXT], 78, &value, nullptr));
    char face[ATTR_FACE_MAX + 1] = {};
    GetAtomName(static_cast<ATOM>(value), face, sizeof face);
    EXPECT_STREQ(face, "Courier");
    GPage* read = GPageListNth(p->pages, 1);
    int16_t hasBits = 0;
    ASSERT_TRUE(PageBmpQuery(read, &hasBits, nullptr));
    EXPECT_EQ(hasBits, 1);
    ASSERT_TRUE(PageBmpGetBits(read, &size, &bits));
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + size), image);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

TEST_F(PresFileTest, DamagedFileOpensNothing) {
  WithPresentation([&](PresInst* p) {
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    RECT a{100, 3000, 900, 1000};
    GPage* first = GPageListNth(p->pages, 1);
    ASSERT_NE(RectCreate(first->context, &a, &style), nullptr);
    ASSERT_EQ(SaveTo(p, Dos("whole.pre")), 1);
    std::ifstream in(dir + "/whole.pre", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 100u);
    GPage* shown = p->currentPage;
    const int pages = GPageListCount(p->pages);
    for (size_t cut : {bytes.size() - 4, bytes.size() - 10, size_t(100)}) {
      std::ofstream(dir + "/cut.pre", std::ios::binary).write(bytes.data(), std::streamsize(cut));
      ErrClear();
      EXPECT_EQ(LoadFrom(p, Dos("cut.pre")), 0) << cut;
      EXPECT_GT(ErrCount(0, nullptr, nullptr), 0) << cut;
      EXPECT_EQ(GPageListCount(p->pages), pages);
      EXPECT_EQ(p->currentPage, shown);
    }
    ErrClear();
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

}  // namespace

// What a save cannot write it refuses: a text or a shape too large for one record
// of the file fails the save with a message that names it, and the document on disk
// stays as it was; what fits (a text of 30,000 characters) comes back whole. A
// polyline too large to save is refused where its points are given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/mm.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/drwfile.h"
#include "files/ospio.h"
#include "files/tool.h"
#include "graphics/oogs.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "pres/presfile.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

class SaveLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/savelimits";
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
      PostMessage(App().frame, WM_CLOSE, 0, 0);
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

// Saves the presentation as File Save does to path (new or existing); 1 when it
// reached the disk.
int SaveTo(PresInst* p, const std::string& path, bool exists) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  if ((exists ? ToolOpenFile(path.c_str(), &b, 0, nullptr) : ToolNewFile(path.c_str(), &b, nullptr)) != 0) return 0;
  p->file = b;
  int ok = ToolSaveFile(nullptr, 0, b, nullptr) == 0;
  ok = ok && CmdExecute(p, 1294, 0, 0, 0, 0) != 0;
  ok = ToolSaveEnd(b, ok, nullptr) == 0 && ok;
  ToolCloseFile(b);
  p->file = kept;
  return ok;
}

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

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

OogsObject* MakeText(PresInst* p, GPage* page, const std::string& text) {
  RectData shape{};
  RectStyle style;
  OogsDefaultStyle(p->view, &style);
  shape.attr = AttrBlock{style.base, style.line, style.fill};
  shape.p[0] = POINT{500, 1000};
  shape.p[1] = POINT{9000, 1000};
  shape.p[2] = POINT{9000, 6000};
  shape.p[3] = POINT{500, 6000};
  TextObjInit init{static_cast<uint32_t>(text.size()), text.c_str(), 0, nullptr};
  TextObjOptions opt{0, 0, 1, {0, 0, 0}, 1};
  return TextObjCreate(page->context, &shape, &init, &opt);
}

std::string PlainText(OogsObject* o) {
  std::string t(static_cast<size_t>(TextObjTextSize(o, 0)) + 1, '\0');
  TextObjGetText(o, t.data(), 0);
  t.resize(std::strlen(t.c_str()));
  return t;
}

OogsObject* Front(GPage* page, uint8_t type) {
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (OogsGetType(o) == type) return o;
  return nullptr;
}

// The text of the newest pending message's first argument, "" without one.
std::string NewestArgument(DWORD* id) {
  const ErrorStack& s = ErrStackView();
  *id = 0;
  if (s.count == 0) return "";
  const ErrorEntry& e = s.entries[s.count - 1];
  *id = e.messageId;
  return e.argCount > 0 && e.args[0] != nullptr ? e.args[0] : "";
}

std::string Words(size_t n) {
  std::string s;
  while (s.size() < n) s += "word" + std::to_string(s.size() % 97) + " ";
  s.resize(n);
  return s;
}

TEST_F(SaveLimits, LongTextComesBackWholeAndOneTooLongFailsTheSave) {
  WithPresentation([&](PresInst* p) {
    GPage* page = GPageListNth(p->pages, 1);
    std::snprintf(page->name, sizeof page->name, "Notes");
    const std::string long30k = Words(30000);
    ASSERT_NE(MakeText(p, page, long30k), nullptr);
    ErrClear();
    ASSERT_EQ(SaveTo(p, Dos("long.pre"), false), 1) << ErrStackView().count;
    const std::vector<uint8_t> saved = FileBytes(dir + "/long.pre");

    OogsClearContext(page->context);
    ASSERT_EQ(LoadFrom(p, Dos("long.pre")), 1);
    page = GPageListNth(p->pages, 1);
    OogsObject* back = Front(page, 14);
    ASSERT_NE(back, nullptr) << "the text was left out of the file";
    EXPECT_EQ(PlainText(back), long30k);

    // Past what one record holds: the save fails, names the text, and the file on
    // disk is the one saved before.
    ASSERT_NE(MakeText(p, page, "Too long " + Words(40000)), nullptr);
    ErrClear();
    EXPECT_EQ(SaveTo(p, Dos("long.pre"), true), 0);
    DWORD id = 0;
    const std::string named = NewestArgument(&id);
    EXPECT_EQ(id, ERR_OSP_TOO_LARGE);
    EXPECT_NE(named.find("\"Too long word"), std::string::npos) << named;
    EXPECT_NE(named.find("page \"Notes\""), std::string::npos) << named;
    EXPECT_TRUE(FileBytes(dir + "/long.pre") == saved) << "the document on disk changed";
    ErrClear();
  });
}

TEST_F(SaveLimits, PolylinesTooLargeForOneRecordAreRefusedWhereTheyAreMade) {
  WithPresentation([&](PresInst* p) {
    GPage* page = GPageListNth(p->pages, 1);
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    auto points = [](size_t n) {
      std::vector<POINT> v(n);
      for (size_t i = 0; i < n; ++i) v[i] = POINT{static_cast<int>(100 + i % 9000), static_cast<int>(100 + (i * 7) % 6000)};
      return v;
    };
    const POINT start{50, 50};
    ErrClear();
    const std::vector<POINT> many = points(20000);
    EXPECT_EQ(PolyCreate(page->context, POLY_KIND_LINE, &start, 20000, many.data(), &style.fill, &style.line), nullptr);
    DWORD id = 0;
    NewestArgument(&id);
    EXPECT_EQ(id, ERR_OSP_TOO_LARGE) << "refused with a message";
    ErrClear();
    // The largest that saves: its record is exactly what the file holds.
    const uint16_t most = (OOGS_RECORD_LIMIT - OOGS_RECORD_HEAD - 30 - 3) / 4;  // points after the start
    const std::vector<POINT> fits = points(most);
    OogsObject* line = PolyCreate(page->context, POLY_KIND_LINE, &start, most, fits.data(), &style.fill, &style.line);
    ASSERT_NE(line, nullptr);
    EXPECT_LE(OogsSavedSize(line), OOGS_RECORD_LIMIT);
    // One more point is refused and the line stays as it was.
    const POINT more{77, 77};
    EXPECT_EQ(PolyAppendVertex(page->context, line, POLY_KIND_LINE, &more), 0);
    NewestArgument(&id);
    EXPECT_EQ(id, ERR_OSP_TOO_LARGE);
    ErrClear();
    uint16_t count = 0;
    OogsGetPoints(line, PP_VERTEXCOUNT, &count);
    ASSERT_EQ(SaveTo(p, Dos("line.pre"), false), 1);
    OogsClearContext(page->context);
    ASSERT_EQ(LoadFrom(p, Dos("line.pre")), 1);
    OogsObject* back = Front(GPageListNth(p->pages, 1), 13);
    ASSERT_NE(back, nullptr);
    uint16_t backCount = 0;
    OogsGetPoints(back, PP_VERTEXCOUNT, &backCount);
    EXPECT_EQ(backCount, count);
    EXPECT_EQ(backCount, most + 1);
  });
}

}  // namespace

namespace {

// A Looksheet set that also holds presentation pages: applying it takes only its
// Looksheets, and the objects of its pages land on none of them.
TEST_F(SaveLimits, ApplyingALooksheetSetLeavesItsPagesObjectsOut) {
  WithPresentation([&](PresInst* p) {
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    GPage* master = GPageListNth(p->masters, 1);
    GPage* page = GPageListNth(p->pages, 1);
    RECT a{100, 3000, 900, 1000}, b{2000, 5000, 4000, 2500};
    ASSERT_NE(RectCreate(master->context, &a, &style), nullptr);
    ASSERT_NE(EllipseCreate(page->context, &b, &style), nullptr);
    ASSERT_NE(EllipseCreate(page->context, &a, &style), nullptr);
    ASSERT_EQ(DrwWriteNamedFile(p, Dos("both.mas").c_str(), DrwSaveFlags(DRW_KIND_MAS) | DRW_PAGES), 1);
    ASSERT_EQ(DrwReadFileByName(p, Dos("both.mas").c_str(), 1303, 0, 0), 1);
    ASSERT_EQ(GPageListCount(p->masters), 1);
    std::vector<int> types;
    GPage* applied = GPageListNth(p->masters, 1);
    for (OogsObject* o = OogsLastObject(applied->context); o; o = OogsStepObject(o, 1))
      if (o != applied->background) types.push_back(OogsGetType(o));
    EXPECT_EQ(types, std::vector<int>{2}) << "only the Looksheet's own rectangle";
  });
}

}  // namespace

namespace {

// Pages of one name get the first free number of their stem as they are read,
// whatever case and numbers the other pages carry; many of them open (their
// cost is measured by bench/files/page_names_bench).
TEST_F(SaveLimits, RepeatedPageNamesGetTheFirstFreeNumbers) {
  WithPresentation([&](PresInst* p) {
    const char* names[] = {"Chart", "Chart1", "Chart", "chart", "Chart2", "Chart", "Intro", "Intro"};
    const int n = static_cast<int>(std::size(names));
    for (int i = 2; i <= n; ++i) ASSERT_TRUE(GPageListInsert(p->pages, i, GPageCreate(p, "x")));
    for (int i = 1; i <= n; ++i) std::snprintf(GPageListNth(p->pages, i)->name, GPAGE_NAME_SIZE, "%s", names[i - 1]);
    ASSERT_EQ(SaveTo(p, Dos("names.pre"), false), 1);
    ASSERT_EQ(LoadFrom(p, Dos("names.pre")), 1);
    const char* expected[] = {"Chart", "Chart1", "Chart2", "chart3", "Chart4", "Chart5", "Intro", "Intro1"};
    ASSERT_EQ(GPageListCount(p->pages), n);
    for (int i = 1; i <= n; ++i) EXPECT_STREQ(GPageListNth(p->pages, i)->name, expected[i - 1]) << i;
    // Three hundred pages of one name come back with three hundred names.
    for (int i = n + 1; i <= 300; ++i) ASSERT_TRUE(GPageListInsert(p->pages, i, GPageCreate(p, "x")));
    for (int i = 1; i <= 300; ++i) std::snprintf(GPageListNth(p->pages, i)->name, GPAGE_NAME_SIZE, "Same");
    ASSERT_EQ(SaveTo(p, Dos("same.pre"), false), 1);
    ASSERT_EQ(LoadFrom(p, Dos("same.pre")), 1);
    ASSERT_EQ(GPageListCount(p->pages), 300);
    EXPECT_STREQ(GPageListNth(p->pages, 1)->name, "Same");
    EXPECT_STREQ(GPageListNth(p->pages, 300)->name, "Same299");
  });
}

}  // namespace

namespace {

// A file whose reader skips records as damaged still opens with the rest, and says
// so once for the file ("Corrupted" as a warning the opening shows), so that the
// user knows the document is not all the file held before a save makes it so.
TEST_F(SaveLimits, SkippedDamagedRecordsAreReportedOncePerFile) {
  WithPresentation([&](PresInst* p) {
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    GPage* page = GPageListNth(p->pages, 1);
    for (int i = 0; i < 3; ++i) {
      RECT box{int16_t(100 + 1000 * i), 3000, int16_t(900 + 1000 * i), 1000};
      ASSERT_NE(RectCreate(page->context, &box, &style), nullptr);
    }
    ASSERT_EQ(SaveTo(p, Dos("whole.pre"), false), 1);
    std::vector<uint8_t> bytes = FileBytes(dir + "/whole.pre");
    // Two of the three rectangles get a shape of one point, which no save writes.
    int spoiled = 0;
    for (size_t at = 0; at + 4 <= bytes.size();) {
      const uint16_t tag = OspGet16(&bytes[at]), length = OspGet16(&bytes[at + 2]);
      if (tag == OSP_TAG_OBJECT_BASE + 2 && spoiled < 2 && length >= 18 + 16) {
        std::memcpy(&bytes[at + 4 + 18 + 8], &bytes[at + 4 + 18], 4);  // p2 onto p0
        ++spoiled;
      }
      at += 4 + size_t{length};
    }
    ASSERT_EQ(spoiled, 2);
    std::ofstream(dir + "/damaged.pre", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ErrClear();
    ASSERT_EQ(LoadFrom(p, Dos("damaged.pre")), 1);
    int objects = 0;
    GPage* back = GPageListNth(p->pages, 1);
    for (OogsObject* o = OogsLastObject(back->context); o; o = OogsStepObject(o, 1)) objects += o != back->background;
    EXPECT_EQ(objects, 1) << "the whole rectangle opens";
    int corrupt = 0;
    const ErrorStack& s = ErrStackView();
    for (int i = 0; i < s.count; ++i) corrupt += s.entries[i].messageId == ERR_OSP_CORRUPT;
    EXPECT_EQ(corrupt, 1) << "said once for the file";
    ErrClear();
    // A whole file says nothing.
    ASSERT_EQ(LoadFrom(p, Dos("whole.pre")), 1);
    EXPECT_EQ(ErrStackView().count, 0);
  });
}

}  // namespace

namespace {

int ObjectCount(GPage* page) {
  int n = 0;
  for (OogsObject* o = OogsFirstObject(page->context); o; o = o->next) ++n;
  return n;
}

// A page holds as many objects as its heap takes and says so when it takes no
// more (9628, "HeapBlkAlloc"); a page filled that far saves and opens again whole.
TEST_F(SaveLimits, AFullPageSaysSoAndComesBackWhole) {
  WithPresentation([&](PresInst* p) {
    GPage* page = GPageListNth(p->pages, 1);
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    ErrClear();
    OogsObject* made = nullptr;
    int i = 0;
    do {
      const int16_t x = int16_t((i * 37) % 9000), y = int16_t((i * 53) % 6000);
      RECT box{x, int16_t(y + 500), int16_t(x + 700), y};
      made = i % 2 ? EllipseCreate(page->context, &box, &style) : RectCreate(page->context, &box, &style);
      ++i;
    } while (made != nullptr && i < 100000);
    ASSERT_EQ(made, nullptr) << "a page took " << i << " objects";
    DWORD id = 0;
    EXPECT_EQ(NewestArgument(&id), "HeapBlkAlloc");
    EXPECT_EQ(id, ERR_NOMEMORY);
    ErrClear();
    MMClearLowMemory();
    const int held = ObjectCount(page);
    ASSERT_EQ(SaveTo(p, Dos("full.pre"), false), 1);
    ASSERT_EQ(LoadFrom(p, Dos("full.pre")), 1);
    EXPECT_EQ(ObjectCount(GPageListNth(p->pages, 1)), held);
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
  });
}

}  // namespace

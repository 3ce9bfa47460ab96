// Presentations saved and opened again: pages and master pages with their names,
// colours and masters, objects of each kind in their order, groups and
// properties come back as they were; a damaged file opens nothing and the
// presentation keeps what it showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "app/prefs.h"
#include "app/tavapp.h"
#include "edit/attrtab.h"
#include "files/drwfile.h"
#include "files/iofile.h"
#include "files/ospio.h"
#include "files/tool.h"
#include "graphics/image.h"
#include "graphics/image_obj.h"
#include "graphics/oogs.h"
#include "graphics/oogs_arc.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"
#include "pres/presfile.h"
#include "text/te.h"
#include "win/test_dialog.h"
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

// ---- Whole files, kinds and damage.

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutBytes(const std::string& path, const std::vector<uint8_t>& bytes, size_t n) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(n));
}

// The physical records of a file: tag, offset of the head, data length.
struct Physical {
  uint16_t tag;
  size_t at;
  uint16_t length;
};
std::vector<Physical> PhysicalRecords(const std::vector<uint8_t>& b) {
  std::vector<Physical> out;
  for (size_t at = 0; at + 4 <= b.size();) {
    const uint16_t tag = OspGet16(&b[at]), length = OspGet16(&b[at + 2]);
    out.push_back({tag, at, length});
    at += 4 + length;
  }
  return out;
}

// Logical record tags in file order, without the header, with runs of one tag
// shown once and object records (52, 63-67) and their followers left out.
std::vector<int> Sections(const std::vector<uint8_t>& b) {
  std::vector<int> out;
  for (const Physical& r : PhysicalRecords(b)) {
    const int tag = r.tag & 0x7FFF;
    if (r.tag & 0x8000) continue;
    if (tag == 256 || tag == 7 || tag == 26 || tag == 27 || tag == 52 || (tag >= 59 && tag <= 67) || tag == 12)
      continue;
    if (out.empty() || out.back() != tag) out.push_back(tag);
  }
  return out;
}

DWORD NewestError() {
  const int n = ErrCount(0, nullptr, nullptr);
  DWORD id = 0;
  if (n > 0) ErrCount(n - 1, nullptr, &id);
  return id;
}

bool HasError(DWORD wanted) {
  const int n = ErrCount(0, nullptr, nullptr);
  for (int i = 0; i < n; ++i) {
    DWORD id = 0;
    ErrCount(i, nullptr, &id);
    if (id == wanted) return true;
  }
  return false;
}

OogsObject* MakeText(OogsContext* ctx, OogsView* view, const std::string& tagged, RECT box) {
  RectData shape{};
  RectStyle style;
  OogsDefaultStyle(view, &style);
  shape.attr = AttrBlock{style.base, style.line, style.fill};
  shape.p[0] = POINT{box.left, box.bottom};
  shape.p[1] = POINT{box.right, box.bottom};
  shape.p[2] = POINT{box.right, box.top};
  shape.p[3] = POINT{box.left, box.top};
  TextObjInit init{static_cast<uint32_t>(tagged.size()), tagged.c_str(), 0, nullptr};
  TextObjOptions opt{0, 0, 1, {0, 0, 0}, 1};
  return TextObjCreate(ctx, &shape, &init, &opt);
}

// A 5 x 3 four-bit picture embedded in the presentation (its pixels go with the file).
OogsObject* MakeImage(OogsContext* ctx, RECT place) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 40 + 64 + 12);
  auto* p = static_cast<uint8_t*>(GlobalLock(g));
  BITMAPINFOHEADER h = ImageInfoHeader(5, 3, 4);
  std::memcpy(p, &h, 40);
  for (int k = 0; k < 16; ++k) p[40 + 4 * k] = p[41 + 4 * k] = p[42 + 4 * k] = uint8_t(k * 16);
  const uint8_t rows[12] = {0x12, 0x34, 0x50, 0, 0x67, 0x89, 0xA0, 0, 0xBC, 0xDE, 0xF0, 0};
  std::memcpy(p + 104, rows, 12);
  GlobalUnlock(g);
  ImageStyle style{};
  style.kind = 3;
  style.handle = int16_t(g);
  OogsObject* o = ImageImport(ctx, &place, &style, nullptr);
  GlobalFree(g);
  return o;
}

// The page drawn into a 400 x 300 memory bitmap: its packed pixels.
std::vector<uint8_t> Rendered(GPage* page) {
  PageBmpHeader header{};
  header.info.biWidth = 400;
  header.info.biHeight = 300;
  uint8_t* bits = nullptr;
  if (!PageBmpRender(page, 2, &page->pres->pageFrame, &bits, &header, nullptr, 0, 0) || bits == nullptr) return {};
  std::vector<uint8_t> out(bits, bits + header.info.biSizeImage);
  PresHeapFree(bits);
  return out;
}

std::vector<std::string> Texts(GPage* page) {
  std::vector<std::string> out;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) {
    if (OogsGetType(o) != 14) continue;
    std::string t(static_cast<size_t>(TextObjTextSize(o, 1)) + 1, '\0');
    TextObjGetText(o, t.data(), 1);
    t.resize(std::strlen(t.c_str()));
    out.push_back(t);
  }
  return out;
}

// Every object class on pages and a master, saved and opened in a second
// window: the same objects in the same order, the same texts with their
// styles and local attributes, and the same pixels when drawn.
TEST_F(PresFileTest, OpenedCopyDrawsLikeTheOriginal) {
  WithPresentation([&](PresInst* p) {
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    GPage* first = GPageListNth(p->pages, 1);
    GPage* master = GPageListNth(p->masters, 1);
    GPage* second = GPageCreate(p, "Second");
    ASSERT_TRUE(GPageListInsert(p->pages, 2, second));
    GPageSetMaster(second, master);
    RECT a{300, 4000, 2000, 2500}, b{2500, 5000, 4500, 3000};
    ASSERT_NE(RectCreate(first->context, &a, &style), nullptr);
    ASSERT_NE(EllipseCreate(first->context, &b, &style), nullptr);
    const POINT start{500, 1000}, line[3] = {{1500, 1800}, {2500, 900}, {3500, 1600}};
    ASSERT_NE(PolyCreate(first->context, POLY_KIND_LINE, &start, 3, line, &style.fill, &style.line), nullptr);
    ASSERT_NE(ArcCreateCurve(first->context, {4000, 1000}, {6000, 1000}, {5000, 2000}, &style.fill, &style.line),
              nullptr);
    OogsObject* text = MakeText(first->context, p->view, "Plain <+fc=3>red<> and <+fs=360>big<>", {600, 6000, 5000, 5200});
    ASSERT_NE(text, nullptr);
    TextObjAppendBreak(text, 1);
    TextObjAppendLevelText(text, "point", 5, 2);
    ASSERT_NE(MakeImage(second->context, {1000, 4000, 3000, 2000}), nullptr);
    OogsObject* g = GroupCreate(second->context);
    RECT c{3500, 2000, 4500, 1000};
    ASSERT_EQ(GroupAddChild(g, RectCreate(second->context, &c, &style)), 0);
    ASSERT_NE(RectCreate(master->context, &b, &style), nullptr);
    ASSERT_NE(MakeText(master->context, p->view, "Looksheet <+fc=5>title<>", {600, 6500, 5000, 6000}), nullptr);
    ASSERT_EQ(SaveTo(p, Dos("drawn.pre")), 1) << NewestError();

    // The numbered text attributes went with the file.
    const std::vector<uint8_t> bytes = FileBytes(dir + "/drawn.pre");
    int entries = 0;
    for (const Physical& r : PhysicalRecords(bytes)) entries += r.tag == OSP_TAG_TEXT_ATTR;
    EXPECT_GE(entries, 1);

    PresDocFile* binding = nullptr;
    char title[IO_PATH_SIZE];
    ASSERT_EQ(ToolOpenFile(Dos("drawn.pre").c_str(), &binding, 1, title), 0);
    HWND w = PresCreateWindow(Dos("drawn.pre").c_str(), title, binding, 62, 0);
    ASSERT_NE(w, 0u) << NewestError();
    PresInst* q = PresFromWindow(w);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q, p);
    ASSERT_EQ(GPageListCount(q->pages), 2);
    ASSERT_EQ(GPageListCount(q->masters), 1);
    for (auto [list, other] : {std::pair{p->pages, q->pages}, std::pair{p->masters, q->masters}}) {
      for (int i = 1; i <= GPageListCount(list); ++i) {
        GPage* x = GPageListNth(list, i);
        GPage* y = GPageListNth(other, i);
        EXPECT_STREQ(x->name, y->name);
        EXPECT_EQ(Objects(x), Objects(y)) << x->name;
        EXPECT_EQ(Texts(x), Texts(y)) << x->name;
        const std::vector<uint8_t> before = Rendered(x), after = Rendered(y);
        ASSERT_FALSE(before.empty());
        EXPECT_TRUE(before == after) << "page " << x->name << " draws differently";
      }
    }
    EXPECT_EQ(GPageListNth(q->pages, 2)->master, GPageListNth(q->masters, 1));
    EXPECT_NE(Texts(GPageListNth(q->pages, 1))[0].find("fc=3"), std::string::npos);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

// Each file kind holds its own records, in their order. Page images are
// written only where they are cached, or always for the Looksheets of a set.
TEST_F(PresFileTest, EachKindHoldsItsRecords) {
  WithPresentation([&](PresInst* p) {
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    RECT a{100, 3000, 900, 1000};
    ASSERT_NE(RectCreate(GPageListNth(p->pages, 1)->context, &a, &style), nullptr);
    ASSERT_NE(RectCreate(GPageListNth(p->masters, 1)->context, &a, &style), nullptr);
    struct Case {
      const char* name;
      std::vector<int> sections;
      uint32_t version;
    };
    const Case cases[] = {
        {"all.pre", {39, 32, 33, 19, 2, 13, 31, 23, 6, 29, 30, 4, 3, 14}, OSP_VERSION_9},
        {"set.mas", {39, 33, 35, 19, 2, 13, 31, 23, 6, 29, 30, 4, 3, 14}, OSP_VERSION_9},
        {"colours.pal", {39, 19, 6, 14}, OSP_VERSION_9},
        {"symbols.sym", {39, 9, 8, 19, 2, 13, 31, 23, 6, 29, 30, 4, 3, 14}, OSP_VERSION_9},  // one symbol, its thumbnail
        {"older.prs", {32, 33, 19, 2, 13, 31, 23, 6, 29, 30, 4, 3, 14}, OSP_VERSION_8},
    };
    for (const Case& c : cases) {
      PageBmpDropAll(p);
      ErrClear();
      ASSERT_EQ(DrwWriteNamedFile(p, Dos(c.name).c_str(), DrwSaveFlags(DrwKindOfName(c.name))), 1) << c.name;
      const std::vector<uint8_t> bytes = FileBytes(dir + "/" + c.name);
      EXPECT_EQ(Sections(bytes), c.sections) << c.name;
      ASSERT_GT(bytes.size(), 4u + 22);
      EXPECT_EQ(OspGet32(&bytes[4 + 18]), c.version) << c.name;
      // Every file the writer makes opens again.
      PresDocFile* b = nullptr;
      uint32_t version = 0;
      EXPECT_EQ(OspIOOpenFile(Dos(c.name).c_str(), &b, &version, 1), 0u) << c.name;
      ToolCloseFile(b);
    }
    // A folder of the name is not written over.
    std::filesystem::create_directories(dir + "/FOLDER.PRE");
    ErrClear();
    EXPECT_EQ(DrwWriteNamedFile(p, Dos("FOLDER.PRE").c_str(), 0x00F), 0);
    EXPECT_EQ(NewestError(), ERR_OSP_IS_DIRECTORY);
    ErrClear();
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

// A damaged file opens nothing: the pages, the shown page and the default
// attributes stay as they were, and the file's own error is reported.
TEST_F(PresFileTest, DamagedFilesChangeNothing) {
  WithPresentation([&](PresInst* p) {
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    RECT a{100, 3000, 900, 1000};
    GPage* first = GPageListNth(p->pages, 1);
    ASSERT_NE(RectCreate(first->context, &a, &style), nullptr);
    ASSERT_NE(MakeText(first->context, p->view, "some <+fc=3>text<>", {600, 6000, 5000, 5200}), nullptr);
    ASSERT_NE(MakeImage(first->context, {1000, 4000, 3000, 2000}), nullptr);
    AttrTable* table = AttrTableOf(p);
    const uint16_t lineId = AttrKindList(ATTR_KIND_LINE)[0];
    uint32_t width = 0;
    ASSERT_TRUE(AttrGetValue(ATTR_KIND_LINE, table->defaults.entries[ATTR_KIND_LINE], lineId, &width, nullptr));
    // The file carries other defaults than the presentation has when it is read.
    ASSERT_TRUE(AttrSetValue(ATTR_KIND_LINE, table->defaults.entries[ATTR_KIND_LINE], lineId, width + 11, 1));
    ASSERT_EQ(SaveTo(p, Dos("whole.pre")), 1);
    ASSERT_TRUE(AttrSetValue(ATTR_KIND_LINE, table->defaults.entries[ATTR_KIND_LINE], lineId, width, 1));
    const std::vector<uint8_t> bytes = FileBytes(dir + "/whole.pre");
    const std::vector<Physical> records = PhysicalRecords(bytes);
    ASSERT_GT(records.size(), 10u);
    GPage* shown = p->currentPage;
    const int pages = GPageListCount(p->pages);
    const auto unchanged = [&](const std::string& what) {
      EXPECT_EQ(GPageListCount(p->pages), pages) << what;
      EXPECT_EQ(p->currentPage, shown) << what;
      uint32_t now = 0;
      AttrGetValue(ATTR_KIND_LINE, AttrTableOf(p)->defaults.entries[ATTR_KIND_LINE], lineId, &now, nullptr);
      EXPECT_EQ(now, width) << what << ": the defaults of a failed load stayed";
    };
    // Cut at every record boundary after the header (the end record is
    // missing), and inside every record (the record file finds it short).
    for (size_t i = 1; i < records.size(); ++i) {
      for (size_t cut : {records[i].at, records[i].at + 2 + (records[i].length + 4) / 2}) {
        if (cut >= bytes.size()) continue;
        PutBytes(dir + "/cut.pre", bytes, cut);
        ErrClear();
        const std::string what = "cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size());
        EXPECT_EQ(LoadFrom(p, Dos("cut.pre")), 0) << what;
        EXPECT_EQ(NewestError(), ERR_OSP_CORRUPT) << what;
        unchanged(what);
      }
    }
    // Header damage: the signature, the format's magic, the version; the end record gone.
    struct Damage {
      const char* what;
      size_t at;
      uint8_t value;
      DWORD error;
    };
    const Damage damages[] = {
        {"signature", 4, 'X', ERR_OSP_BAD_HEADER},
        {"magic", 4 + 22, 'X', ERR_OSP_NOT_NATIVE},
        {"version 10", 4 + 20, 10, ERR_OSP_VERSION},
        {"version 7", 4 + 20, 7, ERR_OSP_VERSION},
    };
    for (const Damage& d : damages) {
      std::vector<uint8_t> bad = bytes;
      bad[d.at] = d.value;
      PutBytes(dir + "/bad.pre", bad, bad.size());
      ErrClear();
      EXPECT_EQ(LoadFrom(p, Dos("bad.pre")), 0) << d.what;
      EXPECT_TRUE(HasError(d.error)) << d.what << ": " << NewestError();
      unchanged(d.what);
    }
    std::vector<uint8_t> noEnd;
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].tag == OSP_TAG_DOC_END) continue;
      const size_t end = i + 1 < records.size() ? records[i + 1].at : bytes.size();
      noEnd.insert(noEnd.end(), bytes.begin() + long(records[i].at), bytes.begin() + long(end));
    }
    ASSERT_LT(noEnd.size(), bytes.size());
    PutBytes(dir + "/noend.pre", noEnd, noEnd.size());
    ErrClear();
    EXPECT_EQ(LoadFrom(p, Dos("noend.pre")), 0);
    EXPECT_EQ(NewestError(), ERR_OSP_CORRUPT);
    unchanged("no end record");
    ErrClear();
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

// Counts a file cannot back: a numbered attribute table and page images of
// 65535 entries, an entry far outside its table. Either the file opens with
// what is there, or it is refused for want of memory and changes nothing.
TEST_F(PresFileTest, OversizedCountsOpenWhatIsThere) {
  WithPresentation([&](PresInst* p) {
    ASSERT_NE(MakeText(GPageListNth(p->pages, 1)->context, p->view, "x <+fc=3>y<>", {600, 6000, 5000, 5200}), nullptr);
    ASSERT_EQ(SaveTo(p, Dos("counts.pre")), 1);
    std::vector<uint8_t> bytes = FileBytes(dir + "/counts.pre");
    int patched = 0;
    for (const Physical& r : PhysicalRecords(bytes)) {
      uint8_t* data = &bytes[r.at + 4];
      if (r.tag == OSP_TAG_TEXT_ATTR_COUNT || r.tag == OSP_TAG_PAGE_IMAGES) OspPut16(data, 0xFFFF), ++patched;
      if (r.tag == OSP_TAG_TEXT_ATTR && OspGet16(data) == 0) OspPut16(data, 0xFFF0), ++patched;
    }
    ASSERT_EQ(patched, 3);
    PutBytes(dir + "/counts.pre", bytes, bytes.size());
    GPage* shown = p->currentPage;
    ErrClear();
    if (LoadFrom(p, Dos("counts.pre")) == 0) {
      EXPECT_EQ(NewestError(), ERR_INSUFFICIENT_MEMORY);
      EXPECT_EQ(p->currentPage, shown);
    }
    EXPECT_EQ(GPageListCount(p->pages), 1);
    ErrClear();
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

// Pages of one name in a file get names of their own on opening; a stored view
// mode outside the three views opens the page view.
TEST_F(PresFileTest, TwinNamesAndStrayViewMode) {
  WithPresentation([&](PresInst* p) {
    GPage* first = GPageListNth(p->pages, 1);
    std::snprintf(first->name, sizeof first->name, "Intro");
    for (int i = 2; i <= 3; ++i) {
      GPage* page = GPageCreate(p, "Intro");
      ASSERT_TRUE(GPageListInsert(p->pages, i, page));
    }
    ASSERT_EQ(SaveTo(p, Dos("twins.pre")), 1);
    std::vector<uint8_t> bytes = FileBytes(dir + "/twins.pre");
    for (const Physical& r : PhysicalRecords(bytes))
      if (r.tag == OSP_TAG_PRESINFO) OspPut16(&bytes[r.at + 4], 7);
    PutBytes(dir + "/twins.pre", bytes, bytes.size());
    ASSERT_EQ(LoadFrom(p, Dos("twins.pre")), 1) << NewestError();
    ASSERT_EQ(GPageListCount(p->pages), 3);
    EXPECT_STREQ(GPageListNth(p->pages, 1)->name, "Intro");
    EXPECT_STREQ(GPageListNth(p->pages, 2)->name, "Intro1");
    EXPECT_STREQ(GPageListNth(p->pages, 3)->name, "Intro2");
    EXPECT_EQ(p->viewMode, PRES_VIEW_PAGE);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

// A Looksheet set applied by name: pages keep the new Looksheet of their old
// one's name; when some would lose theirs the user is asked, and No leaves the
// presentation's Looksheets as they were.
TEST_F(PresFileTest, LooksheetSetRelinksByName) {
  WithPresentation([&](PresInst* p) {
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    GPage* title = GPageListNth(p->masters, 1);
    std::snprintf(title->name, sizeof title->name, "Title");
    GPage* chart = GPageCreate(p, "Chart");
    ASSERT_TRUE(GPageListInsert(p->masters, 2, chart));
    RECT a{100, 3000, 900, 1000};
    ASSERT_NE(RectCreate(title->context, &a, &style), nullptr);
    ASSERT_NE(RectCreate(chart->context, &a, &style), nullptr);
    // The set: the same two names, then only "title" (another case).
    ASSERT_EQ(DrwWriteNamedFile(p, Dos("same.mas").c_str(), DrwSaveFlags(DRW_KIND_MAS)), 1);
    GPageListUnlink(chart);
    std::snprintf(title->name, sizeof title->name, "title");
    ASSERT_EQ(DrwWriteNamedFile(p, Dos("one.mas").c_str(), DrwSaveFlags(DRW_KIND_MAS)), 1);
    std::snprintf(title->name, sizeof title->name, "Title");
    ASSERT_TRUE(GPageListInsert(p->masters, 2, chart));

    GPage* one = GPageListNth(p->pages, 1);
    GPage* two = GPageCreate(p, "Two");
    ASSERT_TRUE(GPageListInsert(p->pages, 2, two));
    GPageSetMaster(one, title);
    GPageSetMaster(two, chart);

    ClearMessageBoxLog();
    ASSERT_EQ(DrwReadFileByName(p, Dos("same.mas").c_str(), 1303, 0, 0), 1) << NewestError();
    EXPECT_TRUE(MessageBoxLog().empty()) << "nothing to ask";
    ASSERT_EQ(GPageListCount(p->masters), 2);
    EXPECT_NE(GPageListNth(p->masters, 1), title) << "the set's own Looksheets";
    EXPECT_EQ(one->master, GPageListNth(p->masters, 1));
    EXPECT_EQ(two->master, GPageListNth(p->masters, 2));
    EXPECT_EQ(GPageListCount(p->pages), 2);

    GPage* masters[2] = {GPageListNth(p->masters, 1), GPageListNth(p->masters, 2)};
    AnswerMessageBox("Switch Looksheet Set", IDNO);
    EXPECT_EQ(DrwReadFileByName(p, Dos("one.mas").c_str(), 1303, 0, 0), 0);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_NE(MessageBoxLog()[0].text.find("1 of your presentation page(s)"), std::string::npos)
        << MessageBoxLog()[0].text;
    ASSERT_EQ(GPageListCount(p->masters), 2);
    EXPECT_EQ(GPageListNth(p->masters, 1), masters[0]);
    EXPECT_EQ(two->master, masters[1]);

    AnswerMessageBox("Switch Looksheet Set", IDYES);
    EXPECT_EQ(DrwReadFileByName(p, Dos("one.mas").c_str(), 1303, 0, 0), 1);
    ASSERT_EQ(GPageListCount(p->masters), 1);
    EXPECT_STREQ(GPageListNth(p->masters, 1)->name, "title");
    EXPECT_EQ(one->master, GPageListNth(p->masters, 1)) << "names match without regard to case";
    EXPECT_EQ(two->master, nullptr);
    EXPECT_EQ(p->currentPage, p->shownList->current);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

// Tools Save Default Presentation writes DEFAULT.PRE into the template folder
// (over an existing one after the replace question), a new presentation starts
// from it, and the window keeps its own file.
TEST_F(PresFileTest, DefaultPresentationIsSavedAndUsed) {
  PresInst* p = nullptr;
  RectStyle style{};
  RECT a{100, 3000, 900, 1000};
  bool asked = false, checked = false;
  const std::string templates = dir + "/templates";
  std::filesystem::create_directories(templates);
  SetIdleScript({
      [&] {
        p = PresFromWindow(Frame().activePres);
        ASSERT_NE(p, nullptr);
        PrefSetBits(PREF_SAVE_MODE, 0);  // ask before a file is replaced
        // The folder's default "." gives a whole path, so the replace question
        // knows a file the save itself made.
        char path[IO_PATH_SIZE];
        PrefSetString(PREF_TEMPLATE_DIR, ".");
        DrwDefaultPresPath(path);
        EXPECT_EQ(IOHasDrive(path), 1) << path;
        PrefSetString(PREF_TEMPLATE_DIR, Dos("templates").c_str());
        DrwDefaultPresPath(path);
        EXPECT_EQ(IOCompareNames(path, (Dos("templates") + "\\DEFAULT.PRE").c_str()), 0) << path;
        PresDocFile* own = p->file;
        OogsDefaultStyle(p->view, &style);
        ASSERT_NE(RectCreate(GPageListNth(p->masters, 1)->context, &a, &style), nullptr);
        ASSERT_EQ(DrwSaveDefaultPres(p), 1) << NewestError();
        EXPECT_EQ(p->file, own);
        EXPECT_TRUE(std::filesystem::exists(templates + "/default.pre"));
        // A second object, then the menu command over the file that is there.
        ASSERT_NE(RectCreate(GPageListNth(p->masters, 1)->context, &a, &style), nullptr);
        PostMessage(p->hwndPres, WM_COMMAND, 628, 0);
      },
      [&] {
        HWND box = 0;
        for (const WindowInfo& w : WindowTree())
          if (w.depth == 0 && w.visible && w.title == "Tools Save Default Presentation") box = w.hwnd;
        ASSERT_NE(box, 0u) << "the replace question, captioned with the command";
        asked = true;
        SendMessage(box, WM_COMMAND, 244, 0);  // Replace
      },
      [&] {
        HWND w = PresCreateWindow("", "Untitled9", nullptr, PRES_CREATE_NEW, 0);
        ASSERT_NE(w, 0u) << NewestError();
        PresInst* q = PresFromWindow(w);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(Objects(GPageListNth(q->masters, 1)).size(), 2u);
        EXPECT_EQ(Objects(GPageListNth(q->masters, 1)), Objects(GPageListNth(p->masters, 1)));
        checked = true;
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  std::string line;
  EXPECT_EQ(WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL), 0);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(checked);
}

// A file that cannot be read when its window opens reports its own error,
// not a shortage of memory.
TEST_F(PresFileTest, FailedOpeningReportsTheFilesError) {
  WithPresentation([&](PresInst* p) {
    ASSERT_EQ(SaveTo(p, Dos("short.pre")), 1);
    const std::vector<uint8_t> bytes = FileBytes(dir + "/short.pre");
    PutBytes(dir + "/short.pre", bytes, PhysicalRecords(bytes).back().at);  // no end records
    PresDocFile* b = nullptr;
    char title[IO_PATH_SIZE];
    ASSERT_EQ(ToolOpenFile(Dos("short.pre").c_str(), &b, 1, title), 0);
    ErrClear();
    EXPECT_EQ(PresCreateWindow(Dos("short.pre").c_str(), title, b, 62, 0), 0u);
    EXPECT_TRUE(HasError(ERR_OSP_CORRUPT)) << NewestError();
    EXPECT_FALSE(HasError(ERR_NOMEMORY));
    ErrClear();
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

int32_t StyleColour(OogsObject* text, int which) {
  TeAttrSet got{};
  TeStyleGetAttributes(TeStyleFind(TextObjBlock(text), ""), &got);
  return *static_cast<const int32_t*>(got.entries[which].value);
}

void SetStyleColour(OogsObject* text, int32_t colour) {
  TeAttrSet set{};
  set.entries[TE_FONTCOLOR] = {&colour, TE_STATE_SET};
  TeStyleSetAttributes(TeStyleFind(TextObjBlock(text), ""), &set);
}

OogsObject* FirstText(GPage* page) {
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (OogsGetType(o) == 14) return o;
  return nullptr;
}

// Text blocks of files of format 9.0 get bullets in their font colour; a 9.1
// file keeps the bullet colour it has.
TEST_F(PresFileTest, OlderTextGetsBulletsInTheFontColour) {
  WithPresentation([&](PresInst* p) {
    OogsObject* text = MakeText(GPageListNth(p->pages, 1)->context, p->view, "bullet", {600, 6000, 5000, 5200});
    ASSERT_NE(text, nullptr);
    SetStyleColour(text, 6);
    const int32_t bullet = StyleColour(text, TE_BULLETCOLOR);
    ASSERT_NE(bullet, 6);
    ASSERT_EQ(SaveTo(p, Dos("v91.pre")), 1);
    std::vector<uint8_t> bytes = FileBytes(dir + "/v91.pre");
    ASSERT_EQ(LoadFrom(p, Dos("v91.pre")), 1);
    EXPECT_EQ(StyleColour(FirstText(GPageListNth(p->pages, 1)), TE_BULLETCOLOR), bullet);
    OspPut16(&bytes[4 + 14], 0);  // 9.0
    OspPut16(&bytes[4 + 18], 0);
    PutBytes(dir + "/v90.pre", bytes, bytes.size());
    ASSERT_EQ(LoadFrom(p, Dos("v90.pre")), 1) << NewestError();
    OogsObject* read = FirstText(GPageListNth(p->pages, 1));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(StyleColour(read, TE_FONTCOLOR), 6);
    EXPECT_EQ(StyleColour(read, TE_BULLETCOLOR), 6);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

int g_palette = 0;

// In a file of the older format the numbered text attributes that come before
// the palette wait for it, and their font colours are then renumbered by it.
TEST_F(PresFileTest, OlderTextAttributesWaitForThePalette) {
  WithPresentation([&](PresInst* p) {
    const DrwRecordTable saved = DrwRecords();
    // A palette owner that writes an empty palette record and, reading it,
    // renumbers colours n to n + 1.
    DrwRecords().steps[DRW_STEP_PALETTE] = [](PresInst*, IOFile* file, uint32_t) {
      return OspIOWriteRec(file, OSP_TAG_PALETTE, 0, nullptr);
    };
    DrwRecords().readers[OSP_TAG_PALETTE] = [](DrwReadState* s, uint16_t, const uint8_t*, uint16_t) {
      s->pres->palOldMap = &g_palette;
      return 0u;
    };
    DrwRecords().mapColourIn = [](PresInst*, uint32_t index) { return index + 1; };
    OogsObject* text = MakeText(GPageListNth(p->pages, 1)->context, p->view, "older", {600, 6000, 5000, 5200});
    ASSERT_NE(text, nullptr);
    SetStyleColour(text, 6);
    ASSERT_EQ(SaveTo(p, Dos("older.prs")), 1) << NewestError();
    // The palette record moves behind the numbered attributes.
    const std::vector<uint8_t> bytes = FileBytes(dir + "/older.prs");
    const std::vector<Physical> records = PhysicalRecords(bytes);
    std::vector<uint8_t> moved, palette;
    size_t lastEntry = 0;
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i].tag == OSP_TAG_TEXT_ATTR) lastEntry = i;
    ASSERT_GT(lastEntry, 0u);
    for (size_t i = 0; i < records.size(); ++i) {
      const size_t end = i + 1 < records.size() ? records[i + 1].at : bytes.size();
      std::vector<uint8_t>& to = records[i].tag == OSP_TAG_PALETTE ? palette : moved;
      to.insert(to.end(), bytes.begin() + long(records[i].at), bytes.begin() + long(end));
      if (i == lastEntry) moved.insert(moved.end(), palette.begin(), palette.end());
    }
    ASSERT_EQ(palette.size(), 4u) << "one empty palette record, before the entries";
    ASSERT_EQ(moved.size(), bytes.size());
    PutBytes(dir + "/older.prs", moved, moved.size());
    ErrClear();
    const int ok = LoadFrom(p, Dos("older.prs"));
    DrwRecords() = saved;
    ASSERT_EQ(ok, 1) << NewestError();
    OogsObject* read = FirstText(GPageListNth(p->pages, 1));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(StyleColour(read, TE_FONTCOLOR), 7);
    EXPECT_EQ(p->palOldMap, nullptr) << "the renumbering ends with the file";
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

// An owner of other objects (as charts and metafile objects are) writes the
// objects that are its own and reads them back into the page being read,
// inside the open group: here ellipses travel as records 36 of their box and
// come back as rectangles.
TEST_F(PresFileTest, OtherOwnersWriteAndReadTheirObjects) {
  WithPresentation([&](PresInst* p) {
    const DrwRecordTable saved = DrwRecords();
    DrwRecords().metafileObject = [](PresInst*, void*, void* object, IOFile* file, uint32_t, int* written) {
      auto* o = static_cast<OogsObject*>(object);
      if (OogsGetType(o) != 15) return 0u;
      RECT r{};
      OogsGetBox(o, &r);
      uint8_t rec[8];
      OspPut16(rec, uint16_t(r.left)), OspPut16(rec + 2, uint16_t(r.top));
      OspPut16(rec + 4, uint16_t(r.right)), OspPut16(rec + 6, uint16_t(r.bottom));
      *written = 1;
      return OspIOWriteRec(file, OSP_TAG_METAFILE, sizeof rec, rec);
    };
    DrwRecords().readers[OSP_TAG_METAFILE] = [](DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
      auto* page = static_cast<GPage*>(s->currentPage(s));
      if (page == nullptr || length < 8) return 0u;
      RECT r{int16_t(OspGet16(data)), int16_t(OspGet16(data + 2)), int16_t(OspGet16(data + 4)),
             int16_t(OspGet16(data + 6))};
      RectStyle style{};
      OogsDefaultStyle(s->pres->view, &style);
      return s->joinObject(s, RectCreate(page->context, &r, &style));
    };
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    GPage* first = GPageListNth(p->pages, 1);
    RECT box{500, 3000, 1500, 2000};
    OogsObject* g = GroupCreate(first->context);
    ASSERT_EQ(GroupAddChild(g, EllipseCreate(first->context, &box, &style)), 0);
    ASSERT_EQ(SaveTo(p, Dos("others.pre")), 1);
    const int ok = LoadFrom(p, Dos("others.pre"));
    DrwRecords() = saved;
    ASSERT_EQ(ok, 1) << NewestError();
    GPage* read = GPageListNth(p->pages, 1);
    OogsObject* group = OogsStepObject(OogsLastObject(read->context), 1);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(OogsGetType(group), 9);
    OogsObject* child = GroupFirstChild(group);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(OogsGetType(child), 2);
    RECT r{};
    OogsGetBox(child, &r);
    EXPECT_EQ(r.left, box.left);
    EXPECT_EQ(r.right, box.right);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

// Cached images of pages and Looksheets come back with the file, unless they
// were made on a display of another resolution or name a position the list
// does not have; either way the file opens.
TEST_F(PresFileTest, PageImagesComeBackOnlyWhereTheyFit) {
  WithPresentation([&](PresInst* p) {
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    RECT a{100, 3000, 900, 1000};
    GPage* page = GPageListNth(p->pages, 1);
    GPage* master = GPageListNth(p->masters, 1);
    ASSERT_NE(RectCreate(page->context, &a, &style), nullptr);
    ASSERT_NE(RectCreate(master->context, &a, &style), nullptr);
    uint32_t size = 0;
    uint8_t* bits = nullptr;
    ASSERT_TRUE(PageBmpGetBits(page, &size, &bits));
    ASSERT_TRUE(PageBmpGetBits(master, &size, &bits));
    ASSERT_EQ(SaveTo(p, Dos("images.pre")), 1);
    const std::vector<uint8_t> bytes = FileBytes(dir + "/images.pre");
    struct Case {
      const char* what;
      uint16_t tag;  // the record patched, 0 none
      size_t at;     // the u16 patched within its data
      uint16_t add;
      int page, master;  // images expected afterwards
    };
    const Case cases[] = {
        {"as saved", 0, 0, 0, 1, 1},
        {"pages from another display", OSP_TAG_PAGE_IMAGES, 4, 1, 0, 1},
        {"Looksheets of another kind of header", OSP_TAG_MASTER_IMAGES, 2, 1, 1, 0},
        {"a page position past the list", OSP_TAG_PAGE_IMAGE, 0, 5, 0, 1},
        {"a Looksheet position past the list", OSP_TAG_MASTER_IMAGE, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
      std::vector<uint8_t> patched = bytes;
      int found = 0;
      for (const Physical& r : PhysicalRecords(bytes))
        if (r.tag == c.tag) {
          uint8_t* field = &patched[r.at + 4 + c.at];
          OspPut16(field, uint16_t(OspGet16(field) + c.add));
          ++found;
        }
      ASSERT_EQ(found, c.tag != 0 ? 1 : 0) << c.what;
      PutBytes(dir + "/patched.pre", patched, patched.size());
      ASSERT_EQ(LoadFrom(p, Dos("patched.pre")), 1) << c.what << ": " << NewestError();
      int16_t pageBits = 0, masterBits = 0;
      PageBmpQuery(GPageListNth(p->pages, 1), &pageBits, nullptr);
      PageBmpQuery(GPageListNth(p->masters, 1), &masterBits, nullptr);
      EXPECT_EQ(pageBits, c.page) << c.what;
      EXPECT_EQ(masterBits, c.master) << c.what;
    }
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

// A page renamed to a shorter name is saved with that name and zeros after
// it: nothing of the earlier name is left in its page or image record.
TEST_F(PresFileTest, RenamedPageLeavesNoOldNameInTheFile) {
  WithPresentation([&](PresInst* p) {
    GPage* page = GPageListNth(p->pages, 1);
    std::snprintf(page->name, GPAGE_NAME_SIZE, "%s", "Quarterly results");
    std::memcpy(page->name, "Q1", 3);  // a rename writes only the new name
    uint32_t size = 0;
    uint8_t* bits = nullptr;
    ASSERT_TRUE(PageBmpGetBits(page, &size, &bits));
    ASSERT_EQ(SaveTo(p, Dos("renamed.pre")), 1);
    const std::vector<uint8_t> bytes = FileBytes(dir + "/renamed.pre");
    int seen = 0;
    for (const Physical& r : PhysicalRecords(bytes)) {
      if (r.tag != OSP_TAG_PAGE && r.tag != OSP_TAG_PAGE_IMAGE) continue;
      ASSERT_GE(r.length, 4 + GPAGE_NAME_SIZE);
      const uint8_t* field = &bytes[r.at + 4 + 4];
      const std::vector<uint8_t> want = {'Q', '1'};
      EXPECT_EQ(std::vector<uint8_t>(field, field + 2), want) << r.tag;
      EXPECT_EQ(std::count(field + 2, field + GPAGE_NAME_SIZE, 0), GPAGE_NAME_SIZE - 2) << r.tag;
      ++seen;
    }
    EXPECT_EQ(seen, 2);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

// A file saved with an upright page, opened while the paper is wide: the
// background of every page, with or without a Looksheet, covers the page frame
// the opened file gives, not the one the presentation had before.
TEST_F(PresFileTest, OpenedFilesPageShapeReachesEveryBackground) {
  WithPresentation([&](PresInst* p) {
    GPage* own = GPageCreate(p, "Own background");
    ASSERT_TRUE(GPageListInsert(p->pages, 2, own));
    ASSERT_TRUE(GPageSetMaster(own, nullptr));
    GPageSetMaster(GPageListNth(p->pages, 1), GPageListNth(p->masters, 1));
    const int32_t wide = p->pageWidth, high = p->pageHeight;
    ASSERT_GT(wide, high);
    p->pageWidth = high;  // an upright sheet
    p->pageHeight = wide;
    DrawWndSetupView(p, 1, 0);
    GPageRebuildMasterImages(p);
    ASSERT_EQ(SaveTo(p, Dos("upright.pre")), 1) << ErrCount(0, nullptr, nullptr);
    p->pageWidth = wide;  // the wide sheet again, as another printer gives
    p->pageHeight = high;
    DrawWndSetupView(p, 1, 0);
    GPageRebuildMasterImages(p);
    const RECT wideFrame = p->pageFrame;
    ASSERT_EQ(LoadFrom(p, Dos("upright.pre")), 1) << ErrCount(0, nullptr, nullptr);
    ASSERT_NE(std::memcmp(&p->pageFrame, &wideFrame, sizeof wideFrame), 0) << "the file's page frame differs";
    for (GPageList* list : {p->pages, p->masters})
      for (int i = 1; i <= GPageListCount(list); ++i) {
        GPage* page = GPageListNth(list, i);
        ASSERT_NE(page->background, nullptr) << page->name;
        RECT box{};
        OogsGetBox(page->background, &box);
        EXPECT_EQ(box.left, p->pageFrame.left) << page->name;
        EXPECT_EQ(box.right, p->pageFrame.right) << page->name;
        EXPECT_EQ(box.top, p->pageFrame.top) << page->name;
        EXPECT_EQ(box.bottom, p->pageFrame.bottom) << page->name;
      }
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  });
}

}  // namespace

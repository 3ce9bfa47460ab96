// Symbol libraries: numbering over a library's pages, thumbnails written and read
// back, a damaged thumbnail record, the scroll arithmetic of the Add Symbols
// dialog, inserting with undo, appending twice, and the dialog's keys.
#include "edit/symlib.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/prefs.h"
#include "files/drwfile.h"
#include "pres/presedit.h"
#include "files/ospio.h"
#include "files/tool.h"
#include "pres/presfile.h"
#include "tests/edit/edit_fixture.h"

namespace {

using namespace edit_test;
using namespace plat::test;

// The error hooks are plain functions with no argument for a test's own data, so they reach this
// list through a free function. It is static and outlives a test, which is why SetUp empties it.
std::vector<uint16_t>& Shown() {
  static std::vector<uint16_t> ids;
  return ids;
}
// Returns 7, the length of "message" without its NUL, whatever id is asked for.
int LoadText(uint16_t, char* buffer, int size) {
  std::snprintf(buffer, static_cast<size_t>(size), "%s", "message");
  return 7;
}
// Notes the message id and returns at once, so no modal box holds up a running step. The order of
// the ids is the order of the messages.
int RunBox(HWND, uint16_t, uint16_t id, const char*) {
  Shown().push_back(id);
  return 1;
}
int PlainBox(HWND, const char*, const char*) { return 1; }
void NoBeep() {}
HWND NoFrame() { return 0; }

class SymLibTest : public EditFixture {
 protected:
  // The base fixture is set up first. The folder is deleted and made anew, so a library written by
  // an earlier test cannot be found by this one.
  void SetUp() override {
    EditFixture::SetUp();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/symlib";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Shown().clear();
  }
  // The error boxes are recorded, not shown.
  static void RecordErrors() {
    // Static, because ErrSetShowHooks gets the address of the table and this function returns
    // straight afterwards.
    static const ErrShowHooks hooks{LoadText, RunBox, PlainBox, NoBeep, NoFrame};
    ErrSetShowHooks(&hooks);
  }
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  std::string dir;
};

// Takes the page as an argument and draws through its context, so a page other than the current
// one can be filled.
OogsObject* RectOn(GPage* page, int l, int t, int r, int b) {
  const RECT box{l, t, r, b};
  const RectStyle s = Style();
  return RectCreate(page->context, &box, &s);
}
OogsObject* EllipseOn(GPage* page, int l, int t, int r, int b) {
  const RECT box{l, t, r, b};
  const RectStyle s = Style();
  return EllipseCreate(page->context, &box, &s);
}

// The presentation's pages as a library: the first page holds two rectangles,
// a second page a rectangle and two ellipses.
void MakeTwoPages(PresInst* p) {
  // The order of creation fixes the symbol numbers that the tests rely on: 0 and 1 are the
  // rectangles here, 2 the rectangle of the second page, 3 and 4 its ellipses.
  Rect(1000, 6000, 3000, 4000);
  Rect(4000, 6000, 6000, 4000);
  GPage* second = GPageCreate(p, "Second");
  ASSERT_NE(second, nullptr);
  // Page positions count from 1, so 2 puts the page behind the first. A failed ASSERT leaves only
  // this helper; the step that called it runs on.
  ASSERT_TRUE(GPageListInsert(p->pages, 2, second));
  RectOn(second, 1000, 6000, 2000, 5000);
  EllipseOn(second, 3000, 6000, 5000, 4000);
  EllipseOn(second, 6000, 6000, 7000, 5000);
}

TEST_F(SymLibTest, SymbolsNumberOverPagesAndSurviveTheFile) {
  std::vector<std::pair<int, uint8_t>> numbered;  // page, type
  // The results are gathered inside the step and checked after Run. They start at values the
  // checks reject, because a failed ASSERT in the lambda leaves the lambda and not the test.
  int unusable = -1, count = -1, withBits = 0;
  uint8_t found3 = 0;
  int pageOf3 = 0;
  bool thumbDrawn = false;
  const std::string path = Dos("TWO.SYM");
  Run({[&] {
    RecordErrors();
    PresInst* p = Pres();
    MakeTwoPages(p);
    // A graphic placement block on the second page is no symbol.
    GPage* second = GPageListNth(p->pages, 2);
    OogsObject* place = RectOn(second, 100, 100, 200, 200);
    ObjPropSet(second, place, PROP_GRAPHIC_PLACE, 1);
    // SymObjects yields pairs of page and object in symbol order, and stores in unusable how many
    // objects it passed over: here 1, the placement block.
    for (auto [page, o] : SymObjects(p->pages, &unusable))
      numbered.emplace_back(GPageListIndexOf(p->pages, page), OogsGetType(o));
    // The block goes before the file is written, so the library is made from the five symbols
    // alone.
    GPageRemoveObject(second, place);
    ASSERT_EQ(DrwWriteNamedFile(p, path.c_str(), DrwSaveFlags(DRW_KIND_SYM)), 1);
    SymLoadLibrary(p, path.c_str());
    auto* s = static_cast<SymLibState*>(p->symbols);
    count = s->count;
    // Symbol numbers run from 0 to count - 1. Each thumbnail that is present adds 1.
    for (int n = 0; n < s->count; ++n) withBits += SymThumbnail(s, n) != nullptr;
    // The rectangle fills its thumbnail but for the pixel of margin round it.
    if (const uint8_t* bits = SymThumbnail(s, 0)) {
      // A row takes 32 bytes at 4 bits a pixel, thus 64 pixels, and 1280 bytes make 40 rows. Byte
      // 15 of row 20 holds pixels 30 and 31; the low half is pixel 31, near the centre. The high
      // half of byte 0 is the top left pixel, which lies in the margin.
      const uint8_t middle = bits[20 * 32 + 15] & 0x0F, corner = bits[0] >> 4;
      thumbDrawn = middle != corner;
    }
    // The thumbnails above were had without this call. SymFindObject and s->pages below are used
    // only once the library's pages have been loaded.
    ASSERT_TRUE(SymLoadPages(p, s));
    GPage* page = nullptr;
    // Page 1 holds numbers 0 and 1, so number 3 is the second symbol of page 2, the first ellipse.
    // The page found belongs to s->pages, not to the presentation's own list.
    if (OogsObject* o = SymFindObject(p, s, 3, &page)) found3 = OogsGetType(o);
    pageOf3 = GPageListIndexOf(s->pages, page);
    // Numbers count from 0, so 5 is the first one past the end of five symbols.
    EXPECT_EQ(SymFindObject(p, s, 5, &page), nullptr);
  }});
  const std::vector<std::pair<int, uint8_t>> want = {
      {1, OOGS_RECT}, {1, OOGS_RECT}, {2, OOGS_RECT}, {2, OOGS_ELLIPSE}, {2, OOGS_ELLIPSE}};
  EXPECT_EQ(numbered, want);  // the backgrounds are never symbols
  EXPECT_EQ(unusable, 1);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(withBits, 5);
  EXPECT_TRUE(thumbDrawn);
  EXPECT_EQ(found3, OOGS_ELLIPSE);
  EXPECT_EQ(pageOf3, 2);
  EXPECT_TRUE(Shown().empty());
}

// Thumbnail records as a library holds them: the header, then {1, number, bits}.
std::vector<uint8_t> ThumbRecord(uint16_t number, size_t bits) {
  // Four bytes of head and then the pixel bytes. The vector is filled with 0x11 throughout, and
  // the two 16-bit writes replace the first four bytes. A whole thumbnail has bits = 1280.
  std::vector<uint8_t> r(4 + bits, 0x11);
  OspPut16(r.data(), 1);
  OspPut16(r.data() + 2, number);
  return r;
}

TEST_F(SymLibTest, ThumbnailRecordsAreCheckedAsTheyAreRead) {
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> thumbs;
    int expectBits;
    bool corrupt;
  };
  // The library has two symbols, so 0 and 1 are the valid numbers. A record that is too long is
  // accepted; one with a bad number, too few bytes or no complete head is refused. Record 0 is
  // sound in each case and must survive the damaged one after it.
  const std::vector<Case> cases = {
      {"whole, one byte more", {ThumbRecord(0, 1280), ThumbRecord(1, 1281)}, 2, false},
      {"number past the count", {ThumbRecord(0, 1280), ThumbRecord(2, 1280)}, 1, true},
      {"bits cut short", {ThumbRecord(0, 1280), ThumbRecord(1, 300)}, 1, true},
      {"no head", {ThumbRecord(0, 1280), std::vector<uint8_t>{1, 0}}, 1, true},
  };
  Run({[&] {
    PresInst* p = Pres();
    for (const Case& c : cases) {
      ErrClear();
      // A library of two symbols written through the header writer and raw records.
      const std::string path = Dos("CASE.SYM");
      PresDocFile* b = nullptr;
      std::filesystem::remove(dir + "/CASE.SYM");
      ASSERT_EQ(ToolNewFile(path.c_str(), &b, nullptr), 0);
      ASSERT_EQ(ToolSaveFile(nullptr, 0, b, nullptr), 0);
      IOFile* f = ToolFileRecHandle(b);
      // From here e keeps the first error: once it is set the later writes are skipped, and
      // ToolSaveEnd is told by e == 0 whether the file was written in full.
      uint32_t e = DrwWriteHeader(b, f, 0);
      // The header states two symbols. That is where the count of 2 comes from in each case, even
      // when a thumbnail is refused.
      if (e == 0) e = SymWriteHeader(f, 2, 0, 0);
      for (const auto& t : c.thumbs)
        if (e == 0) e = OspIOWriteRec(f, OSP_TAG_SYMBOL_THUMB, static_cast<uint16_t>(t.size()), t.data());
      if (e == 0) e = OspIOWriteRec(f, OSP_TAG_DOC_END, 0, nullptr);
      if (e == 0) e = IOCommit(f);
      ASSERT_EQ(ToolSaveEnd(b, e == 0, nullptr), 0);
      ToolCloseFile(b);
      RecordErrors();
      // Emptied after the file has been written and before it is loaded, so a message found below
      // comes from this case's load.
      Shown().clear();
      SymLoadLibrary(p, path.c_str());
      auto* s = static_cast<SymLibState*>(p->symbols);
      int bits = 0;
      for (int n = 0; n < s->count; ++n) bits += SymThumbnail(s, n) != nullptr;
      EXPECT_EQ(s->count, 2) << c.what;
      EXPECT_EQ(bits, c.expectBits) << c.what;
      // The test for an empty list comes first because back() on an empty vector is undefined. The
      // sound case passes when no corrupt-file message is the last one.
      EXPECT_EQ(!Shown().empty() && Shown().back() == ERR_OSP_CORRUPT, c.corrupt) << c.what;
    }
  }});
}

TEST_F(SymLibTest, ScrollingMovesByRowsAndStopsAtTheLastRow) {
  struct Case {
    int first, count, code, position, want;
  };
  // Six symbols show at a time in rows of three, so the first one shown is a multiple of 3. With
  // 30 symbols there are 10 rows and the last start is (10 - 2) * 3 = 24; with 7 there are 3 rows
  // and it is 3. A thumb position is rounded down to its row: 17 gives 15.
  const Case cases[] = {
      {0, 7, SB_LINEDOWN, 0, 3},       // symbols 3 to 8 shown, 7 and 8 empty
      {3, 7, SB_LINEDOWN, 0, 3},       // no further
      {3, 7, SB_LINEUP, 0, 0},
      {0, 6, SB_LINEDOWN, 0, 0},       // six fit: no scrolling
      {0, 30, SB_PAGEDOWN, 0, 6},
      {6, 30, SB_PAGEUP, 0, 0},
      {0, 30, SB_THUMBPOSITION, 17, 15},
      {0, 30, SB_THUMBPOSITION, 29, 24},  // the last row below
      {9, 30, SB_THUMBTRACK, 2, 9},
      {3, 30, SB_PAGEUP, 0, 0},
      {0, 12, SB_BOTTOM, 0, 6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SymScrollResult(c.first, c.count, c.code, c.position), c.want)
        << c.first << " " << c.count << " " << c.code << " " << c.position;
}

TEST_F(SymLibTest, InsertCopiesTheSymbolAndUndoRemovesIt) {
  const std::string path = Dos("INS.SYM");
  size_t before = 0, afterInsert = 0, afterUndo = 0;
  uint8_t insertedType = 0;
  bool selected = false;
  Run({[&] {
         PresInst* p = Pres();
         MakeTwoPages(p);
         // The library is written from the presentation's own pages, so this has to come before
         // they are stripped down.
         ASSERT_EQ(DrwWriteNamedFile(p, path.c_str(), DrwSaveFlags(DRW_KIND_SYM)), 1);
         // The presentation's own page keeps one rectangle.
         GPageListUnlink(GPageListNth(p->pages, 2));
         GPageRemoveObject(Page(), Drawn().back());
         SymLoadLibrary(p, path.c_str());
         // Counted after the library is loaded, so a load that drew on the page would show up in
         // the check for 1.
         before = Drawn().size();
         // The argument 4 is the symbol number, counted from 0: the last ellipse of the second
         // page.
         ASSERT_EQ(CmdExecute(p, CMD_ADD_SYMBOL, 4, 0, 0, 0), 1);
         afterInsert = Drawn().size();
         insertedType = OogsGetType(Drawn().back());
         selected = OogsIsSelected(Drawn().back()) && OogsCountSelected(Ctx()) == 1;
       },
       [&] { Undo(); },
       [&] { afterUndo = Drawn().size(); }});
  EXPECT_EQ(before, 1u);
  EXPECT_EQ(afterInsert, 2u);
  EXPECT_EQ(insertedType, OOGS_ELLIPSE);
  EXPECT_TRUE(selected);
  EXPECT_EQ(afterUndo, 1u);
}

TEST_F(SymLibTest, AppendingTwiceNumbersTheSecondBatchAfterTheFirst) {
  const std::string path = Dos("NEW.SYM");
  std::vector<int> counts;
  std::vector<int> bitsAfter;
  // Starts as true and is set to false just before the search, so a step that stops early fails
  // the check at the end.
  bool placeAdded = true;
  Run({[&] {
    RecordErrors();
    PresInst* p = Pres();
    OogsObject* a = Rect(1000, 6000, 3000, 4000);
    OogsObject* place = Rect(4000, 6000, 6000, 4000);
    ObjPropSet(Page(), place, PROP_GRAPHIC_PLACE, 1);
    // A new library: no pages, a header for no symbols.
    ASSERT_EQ(SymCreateLibrary(p, path.c_str()), 1);
    SelectOnly({a, place});
    ASSERT_EQ(SymAppendToFile(p, path.c_str()), 1);
    SymLoadLibrary(p, path.c_str());
    // The pointer is taken once and read again after the second load, so SymLoadLibrary has to
    // refill the same state object.
    auto* s = static_cast<SymLibState*>(p->symbols);
    // Two objects were selected but the placement block is not usable, so the count is 1. The two
    // ellipses appended below bring it to 3, as numbers 1 and 2.
    counts.push_back(s->count);
    OogsObject* b = Ellipse(1000, 3000, 2000, 2000);
    OogsObject* c = Ellipse(3000, 3000, 4000, 2000);
    SelectOnly({b, c});
    ASSERT_EQ(SymAppendToFile(p, path.c_str()), 1);
    SymLoadLibrary(p, path.c_str());
    counts.push_back(s->count);
    int bits = 0;
    for (int n = 0; n < s->count; ++n) bits += SymThumbnail(s, n) != nullptr;
    bitsAfter.push_back(bits);
    ASSERT_TRUE(SymLoadPages(p, s));
    // Each append has put its symbols on a page of its own.
    EXPECT_EQ(GPageListCount(s->pages), 2);
    std::vector<uint8_t> types;
    placeAdded = false;
    // SymObjects leaves placement blocks out and so could not reveal one. This walk visits the
    // objects of both pages directly, until the step gives null.
    for (GPage* page : {GPageListNth(s->pages, 1), GPageListNth(s->pages, 2)})
      for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
        placeAdded |= ObjPropHas(o, PROP_GRAPHIC_PLACE) != 0;
    for (auto [page, o] : SymObjects(s->pages, nullptr)) types.push_back(OogsGetType(o));
    EXPECT_EQ(types, (std::vector<uint8_t>{OOGS_RECT, OOGS_ELLIPSE, OOGS_ELLIPSE}));
  }});
  EXPECT_EQ(counts, (std::vector<int>{1, 3}));
  EXPECT_EQ(bitsAfter, (std::vector<int>{3}));
  EXPECT_FALSE(placeAdded);
}

TEST_F(SymLibTest, AddToLibraryWithNothingUsableSaysSo) {
  Run({[&] {
    RecordErrors();
    OogsObject* place = Rect(4000, 6000, 6000, 4000);
    ObjPropSet(Page(), place, PROP_GRAPHIC_PLACE, 1);
    SelectOnly({place});
    // The block is the whole selection, so the command ends with its message. The list is compared
    // as a whole, and a second message would fail the test.
    Command(CMD_ADD_TO_SYMBOL_LIBRARY);
  }});
  EXPECT_EQ(Shown(), (std::vector<uint16_t>{ERR_SYM_NONE_SELECTED}));
}

// Tools Add to Symbol Library with a graphic placement block and a rectangle
// selected: the warning, then the file dialog, and only the rectangle is added
// to the new library of the template folder.
TEST_F(SymLibTest, AddToLibraryWarnsAndAddsOnlyTheUsable) {
  int count = -1, changed = 0;
  bool exists = false;
  Run({[&] {
         RecordErrors();
         // Must be set before the command runs: the name typed below has no folder, and the file
         // is looked for in this one.
         PrefSetString(PREF_TEMPLATE_DIR, ("C:" + dir).c_str());
         OogsObject* place = Rect(4000, 6000, 6000, 4000);
         ObjPropSet(Page(), place, PROP_GRAPHIC_PLACE, 1);
         OogsObject* rect = Rect(1000, 6000, 3000, 4000);
         SelectOnly({place, rect});
         Command(CMD_ADD_TO_SYMBOL_LIBRARY);
       },
       [&] {
         // The dialog opened by the command is still up when this step runs, which is how the step
         // can fill it in.
         HWND box = TopWindow("File Save As");
         ASSERT_NE(box, 0u);
         // Control 204 takes the file name. It is typed without an extension, and the program has
         // to add SYM.
         SetDlgItemText(box, 204, "mine");
         SendMessage(box, WM_COMMAND, IDOK, 0);
       },
       [&] {
         // Either spelling is accepted, because a host file system may tell upper from lower case.
         exists = std::filesystem::exists(dir + "/MINE.SYM") || std::filesystem::exists(dir + "/mine.sym");
         const std::string path = std::filesystem::exists(dir + "/MINE.SYM") ? Dos("MINE.SYM") : Dos("mine.sym");
         auto* s = SymStateOf(Pres());
         // Read before the library is loaded again, so it shows what the command itself left in
         // the state.
         changed = s->changed;
         SymLoadLibrary(Pres(), path.c_str());
         count = s->count;
       }});
  EXPECT_EQ(Shown(), (std::vector<uint16_t>{ERR_SYM_NOT_USABLE}));
  EXPECT_TRUE(exists);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(count, 1);
}

// The dialog in the folder of the library: Space on a symbol button inserts and
// stays, Right moves the selection, Enter inserts and closes.
TEST_F(SymLibTest, SpaceInsertsAndStaysEnterInsertsAndCloses) {
  const std::string path = Dos("KEYS.SYM");
  size_t afterSpace = 0, afterEnter = 0;
  bool openAfterSpace = false, openAfterEnter = true;
  int countShown = -1;
  std::string status;
  std::vector<uint8_t> types;
  Run({[&] {
         PresInst* p = Pres();
         MakeTwoPages(p);
         ASSERT_EQ(DrwWriteNamedFile(p, path.c_str(), DrwSaveFlags(DRW_KIND_SYM)), 1);
         GPageListUnlink(GPageListNth(p->pages, 2));
         // The page is emptied so that the objects counted later are the inserted symbols and
         // nothing else.
         for (OogsObject* o : Drawn()) GPageRemoveObject(Page(), o);
         PrefSetString(PREF_TEMPLATE_DIR, ("C:" + dir).c_str());
         // Called for its effect: the next line writes through p->symbols, so the state has to
         // exist by then.
         SymStateOf(p);
         // With the template folder set above, this name makes the dialog open on the library just
         // written.
         std::snprintf(static_cast<SymLibState*>(p->symbols)->defaultName, SYM_PATH_SIZE, "%s", "KEYS.SYM");
         PresEdit().symbolBrowse(p);
       },
       [&] {
         HWND d = TopWindow("Add Symbols");
         ASSERT_NE(d, 0u);
         countShown = static_cast<SymLibState*>(Pres()->symbols)->count;
         HWND button = GetDlgItem(d, 10);
         SetFocus(button);
         // The space goes in as a character, while Right and Enter go in as key presses; an arrow
         // key yields no character message.
         SendMessage(button, WM_CHAR, ' ', 0);
         afterSpace = Drawn().size();
         openAfterSpace = IsWindow(d) && IsWindowVisible(d);
         SendMessage(button, WM_KEYDOWN, VK_RIGHT, 0);
         char text[64] = "";
         GetDlgItemText(d, 21, text, sizeof text);
         status = text;
         // Control 10 is the button of the first symbol and 11 that of the second, to which Right
         // has moved. The status line counts from 1, so symbol number 1 reads "2 of 5".
         SendMessage(GetDlgItem(d, 11), WM_KEYDOWN, VK_RETURN, 0);
       },
       [&] {
         afterEnter = Drawn().size();
         openAfterEnter = TopWindow("Add Symbols") != 0;
         for (OogsObject* o : Drawn()) types.push_back(OogsGetType(o));
       }});
  EXPECT_EQ(countShown, 5);
  EXPECT_EQ(afterSpace, 1u);
  EXPECT_TRUE(openAfterSpace);
  EXPECT_EQ(status, "Symbol: 2 of 5");
  EXPECT_EQ(afterEnter, 2u);
  EXPECT_FALSE(openAfterEnter);
  // Symbols 0 and 1 are both rectangles of the library's first page.
  EXPECT_EQ(types, (std::vector<uint8_t>{OOGS_RECT, OOGS_RECT}));
}

}  // namespace

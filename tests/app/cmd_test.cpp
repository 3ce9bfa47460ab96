// The command table's executor and the undo ring of a presentation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/mm.h"
#include "win/test_dialog.h"
#include "win/windows.h"

namespace {

struct Log {
  std::vector<std::string> events;
  int freed = 0;
  int failNext = 0;
  int giveNoData = 0;
  int lastMode = 0;
  int undoFails = 0;
  int failAfterData = 0;  // the next do makes its undo data and then fails
} g_log;

PresInst* g_pres = nullptr;

// The hidden undo page the presentation subsystem makes; recording needs one.
struct TestPage {
  int unused;
} g_testUndoPage;
GPage* TestUndoPage(PresInst*) { return reinterpret_cast<GPage*>(&g_testUndoPage); }
void InstallUndoPage() {
  CmdSeamHooks hooks{};
  hooks.undoPageCreate = TestUndoPage;
  CmdSeamInstall(&hooks);
}

int DoAttr(PresInst* pres, int mode, void** data, const CmdArgs& args) {
  const uint16_t w1 = args.w1;
  g_log.lastMode = mode;
  g_log.events.push_back("do " + std::to_string(w1));
  if (g_log.failNext) {
    g_log.failNext = 0;
    return 0;
  }
  if (mode == CMD_MODE_RECORD && !g_log.giveNoData) {
    auto* d = static_cast<uint16_t*>(UndoBufAlloc(pres, 2));
    if (!d) return 0;
    *d = w1;
    *data = d;
  }
  if (g_log.failAfterData) {
    g_log.failAfterData = 0;
    return 0;
  }
  return 1;
}
int UndoAttr(PresInst*, int, void* data) {
  g_log.events.push_back("undo " + std::to_string(*static_cast<uint16_t*>(data)));
  return g_log.undoFails ? 0 : 1;
}
void FreeAttr(PresInst* pres, void* data) {
  ++g_log.freed;
  UndoBufFree(pres, data);
}

class Cmd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MMInit("/tmp"), 0);
    tavres = LoadLibrary("TAVRES.DLL");
    ASSERT_NE(tavres, 0);
    ASSERT_TRUE(LoadResTable(tavres, 2, 287));
    g_log = Log{};
    InstallUndoPage();
    CmdSeamRegister(1282, DoAttr, UndoAttr, FreeAttr);
    CmdSeamRegister(1290, DoAttr, UndoAttr, FreeAttr);
    g_pres = &pres;
    ASSERT_TRUE(UndoInit(&pres));
  }
  void TearDown() override {
    UndoTerm(&pres);
    CmdSeamClearRegistrations();
    LoadResTableRelease(2);
    plat::test::ClearMessageBoxAnswers();
    plat::test::ClearMessageBoxLog();
  }
  std::string MenuText() {
    char text[96];
    return UndoMenuText(&pres, text, sizeof text);
  }
  HINSTANCE tavres = 0;
  PresInst pres;
};

TEST_F(Cmd, EleventhRecordedCommandDropsTheOldest) {
  for (uint16_t i = 1; i <= 11; ++i) ASSERT_EQ(CmdExecute(&pres, 1282, i, 0, 0, 0), 1);
  EXPECT_EQ(UndoCount(&pres), 10);
  EXPECT_EQ(g_log.freed, 1);  // the first command's data
  EXPECT_EQ(UndoStateOf(&pres)->dataChanged, 11);
  g_log.events.clear();
  for (int i = 0; i < 11; ++i) CmdExecute(&pres, CMD_UNDO, 0, 0, 0, 0);
  std::vector<std::string> expected;
  for (int i = 11; i >= 2; --i) expected.push_back("undo " + std::to_string(i));
  EXPECT_EQ(g_log.events, expected);
  EXPECT_EQ(UndoCount(&pres), 0);
  EXPECT_EQ(UndoStateOf(&pres)->dataChanged, 1);
  EXPECT_EQ(UndoStateOf(&pres)->undoBytes, 0u);
}

TEST_F(Cmd, FailedDoHandlerLeavesTheRingAndCountAsTheyWere) {
  CmdExecute(&pres, 1282, 1, 0, 0, 0);
  g_log.failNext = 1;
  EXPECT_EQ(CmdExecute(&pres, 1282, 2, 0, 0, 0), 0);
  EXPECT_EQ(UndoCount(&pres), 1);
  EXPECT_EQ(UndoPeekCommand(&pres), 1282);
  EXPECT_EQ(UndoStateOf(&pres)->dataChanged, 1);
}

// A do-handler that made its undo data and then failed: the executor frees the
// data (nothing will ever undo it) and the ring stays as it was.
TEST_F(Cmd, FailedDoHandlerWithUndoDataFreesIt) {
  CmdExecute(&pres, 1282, 1, 0, 0, 0);
  const uint32_t bytes = UndoStateOf(&pres)->undoBytes;
  g_log.failAfterData = 1;
  EXPECT_EQ(CmdExecute(&pres, 1282, 2, 0, 0, 0), 0);
  EXPECT_EQ(g_log.freed, 1);
  EXPECT_EQ(UndoStateOf(&pres)->undoBytes, bytes);
  EXPECT_EQ(UndoCount(&pres), 1);
}

// Without the hidden undo page (no pages yet) recording stays off, also when
// the user setup switches it on: commands run in mode 2 and nothing is kept.
TEST_F(Cmd, WithoutAnUndoPageRecordingStaysOff) {
  UndoTerm(&pres);
  CmdSeamInstall(nullptr);
  ASSERT_TRUE(UndoInit(&pres));
  EXPECT_FALSE(UndoIsEnabled(&pres));
  UndoEnable(&pres, 1);
  EXPECT_FALSE(UndoIsEnabled(&pres));
  EXPECT_EQ(CmdExecute(&pres, 1282, 1, 0, 0, 0), 1);
  EXPECT_EQ(g_log.lastMode, CMD_MODE_RUN);
  EXPECT_FALSE(UndoAvailable(&pres));
  // The page arrives: switching on records again.
  InstallUndoPage();
  UndoEnable(&pres, 1);
  EXPECT_TRUE(UndoIsEnabled(&pres));
  CmdExecute(&pres, 1282, 2, 0, 0, 0);
  EXPECT_EQ(g_log.lastMode, CMD_MODE_RECORD);
  EXPECT_TRUE(UndoAvailable(&pres));
}

int g_pageDropped = 0, g_announced = 0;

// A command that marks the current page changed drops its picture and tells
// the DDE clients, through their seams; one that marks only the data does not.
TEST_F(Cmd, PageChangingCommandsAnnounceTheChange) {
  CmdSeamHooks hooks{};
  hooks.undoPageCreate = TestUndoPage;
  hooks.currentPageChanged = [](PresInst*) { ++g_pageDropped; };
  hooks.announceChange = [](PresInst*) { ++g_announced; };
  CmdSeamInstall(&hooks);
  g_pageDropped = g_announced = 0;
  CmdExecute(&pres, 1282, 1, 0, 0, 0);  // marks data and page
  EXPECT_EQ(g_pageDropped, 1);
  EXPECT_EQ(g_announced, 1);
  CmdExecute(&pres, CMD_UNDO, 0, 0, 0, 0);  // undoing it changes the page again
  EXPECT_GE(g_announced, 2);
  const int before = g_announced;
  CmdExecute(&pres, 1290, 1, 0, 0, 0);  // data only
  EXPECT_EQ(g_announced, before);
  InstallUndoPage();
}

int DoMoveByKeys(PresInst* pres, int mode, void** data, const CmdArgs&) {
  if (mode != CMD_MODE_RECORD) return 1;
  auto* buf = static_cast<UndoObjBuf*>(UndoBufAlloc(pres, sizeof(UndoObjBuf)));
  if (!buf) return 0;
  buf->count = 1;
  buf->positions[0] = 0;  // the back-most object
  *data = buf;
  return 1;
}

// The placeholder of a keyboard move follows the object up and down, and does
// not wrap below the back-most place.
TEST_F(Cmd, PlaceholderStopsAtTheBackMostPlace) {
  CmdSeamRegister(CMD_MOVE_KEYBOARD, DoMoveByKeys, nullptr, nullptr);
  CmdSeamRegister(SEAM_ARR_UNDO, nullptr, nullptr, [](PresInst* p, void* d) { UndoBufFree(p, d); });
  ASSERT_EQ(CmdExecute(&pres, CMD_MOVE_KEYBOARD, 0, 0, 0, 0), 1);
  auto position = [&] { return static_cast<UndoObjBuf*>(UndoPeekData(&pres))->positions[0]; };
  struct Step {
    int up;
    uint16_t expected;
  } steps[] = {{0, 0}, {1, 1}, {1, 2}, {0, 1}, {0, 0}, {0, 0}};
  for (const Step& s : steps) {
    UndoAdjustPlaceholder(&pres, s.up);
    EXPECT_EQ(position(), s.expected);
  }
}

TEST_F(Cmd, RecordableCommandWithoutUndoDataEmptiesTheRing) {
  CmdExecute(&pres, 1282, 1, 0, 0, 0);
  g_log.giveNoData = 1;
  EXPECT_EQ(CmdExecute(&pres, 1282, 2, 0, 0, 0), 1);
  EXPECT_FALSE(UndoAvailable(&pres));
  EXPECT_EQ(g_log.freed, 1);
}

TEST_F(Cmd, RecordingOffRunsInModeTwoAndNeverTouchesTheRing) {
  CmdExecute(&pres, 1282, 1, 0, 0, 0);
  UndoEnable(&pres, 0);
  EXPECT_EQ(UndoCount(&pres), 0);  // switching off discards
  CmdExecute(&pres, 1282, 2, 0, 0, 0);
  EXPECT_EQ(g_log.lastMode, CMD_MODE_RUN);
  EXPECT_EQ(UndoCount(&pres), 0);
  EXPECT_TRUE(UndoIsDataChanged(&pres));
}

TEST_F(Cmd, UndoWithEmptyRingAndTheMenuText) {
  EXPECT_EQ(MenuText(), "&Undo \tAlt+BkSp");
  EXPECT_EQ(CmdExecute(&pres, CMD_UNDO, 0, 0, 0, 0), 1);
  EXPECT_FALSE(UndoIsDataChanged(&pres));
  CmdExecute(&pres, 1282, 1, 0, 0, 0);
  EXPECT_EQ(MenuText(), "&Undo Set Attributes\tAlt+BkSp");
}

TEST_F(Cmd, UndoLowersTheChangedCountAndReportsGoingNegative) {
  CmdExecute(&pres, 1282, 1, 0, 0, 0);
  EXPECT_TRUE(UndoIsDataChanged(&pres));
  CmdExecute(&pres, CMD_UNDO, 0, 0, 0, 0);
  EXPECT_FALSE(UndoIsDataChanged(&pres));

  CmdExecute(&pres, 1282, 2, 0, 0, 0);
  UndoDataChanged(&pres, 0, 0);  // saved: the count clears
  plat::test::AnswerMessageBox("going negative", IDOK);
  CmdExecute(&pres, CMD_UNDO, 0, 0, 0, 0);
  EXPECT_EQ(UndoStateOf(&pres)->dataChanged, -1);
  bool reported = false;
  for (const auto& box : plat::test::MessageBoxLog())
    if (box.text == "CmdUndo() DataChangedCount going negative") reported = true;
  EXPECT_TRUE(reported);
}

TEST_F(Cmd, FailedUndoDiscardsTheRest) {
  CmdExecute(&pres, 1282, 1, 0, 0, 0);
  CmdExecute(&pres, 1282, 2, 0, 0, 0);
  g_log.undoFails = 1;
  CmdExecute(&pres, CMD_UNDO, 0, 0, 0, 0);
  EXPECT_EQ(UndoCount(&pres), 0);
  EXPECT_EQ(g_log.freed, 2);
  EXPECT_EQ(UndoStateOf(&pres)->dataChanged, 2);  // a failed undo changes nothing back
}

TEST_F(Cmd, CommandWithoutEntryForTheViewEmptiesTheRing) {
  CmdExecute(&pres, 1282, 1, 0, 0, 0);
  pres.viewMode = VIEWMODE_SORTER;  // 1282 is page view only
  EXPECT_EQ(CmdExecute(&pres, 1282, 2, 0, 0, 0), 0);
  EXPECT_EQ(UndoCount(&pres), 0);
  EXPECT_EQ(CmdExecute(&pres, 1290, 3, 0, 0, 0), 1);  // pages and sorter
  EXPECT_EQ(UndoCount(&pres), 1);
}

TEST_F(Cmd, CombineFileIsNotImplemented) {
  plat::test::AnswerMessageBox("Function not yet implemented.", IDOK);
  EXPECT_EQ(CmdExecute(&pres, 1307, 0, 0, 0, 0), 0);
  ASSERT_EQ(plat::test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(plat::test::MessageBoxLog()[0].type & MB_ICONEXCLAMATION, static_cast<UINT>(MB_ICONEXCLAMATION));
}

TEST_F(Cmd, DropCommandAndReplaceTop) {
  CmdExecute(&pres, 1282, 1, 0, 0, 0);
  CmdExecute(&pres, 1282, 2, 0, 0, 0);
  UndoDropCommand(&pres, 1290);  // not the newest: nothing
  EXPECT_EQ(UndoCount(&pres), 2);
  UndoDropCommand(&pres, 1282);
  EXPECT_EQ(UndoCount(&pres), 1);
  EXPECT_EQ(UndoStateOf(&pres)->dataChanged, 1);
  auto* d = static_cast<uint16_t*>(UndoBufAlloc(&pres, 2));
  *d = 7;
  void* old = UndoPeekData(&pres);
  UndoReplaceTop(&pres, d);
  UndoBufFree(&pres, old);
  g_log.events.clear();
  CmdExecute(&pres, CMD_UNDO, 0, 0, 0, 0);
  EXPECT_EQ(g_log.events, std::vector<std::string>{"undo 7"});
}

struct GateCase {
  uint16_t id;
  int view;
  int sheetOpen;
  int editing;
  int allowed;
};

HWND g_sheet = 0;
HWND Sheet() { return g_sheet; }
void* Editing(PresInst* p) { return p->textEditMode ? p : nullptr; }

TEST_F(Cmd, GateTable) {
  const GateCase cases[] = {
      {1282, VIEWMODE_PAGE, 0, 0, 1},    {1282, VIEWMODE_SORTER, 0, 0, 0},
      {1282, VIEWMODE_OUTLINER, 0, 0, 0}, {1297, VIEWMODE_SORTER, 0, 0, 1},
      {1297, VIEWMODE_PAGE, 0, 0, 0},     {444, VIEWMODE_SORTER, 0, 0, 0},   // a pair, page only
      {957, VIEWMODE_SORTER, 0, 0, 1},    {957, VIEWMODE_OUTLINER, 0, 0, 0},
      {9999, VIEWMODE_OUTLINER, 0, 0, 1}, {960, VIEWMODE_PAGE, 0, 0, 0},     // no entry, no pair
      {165, VIEWMODE_PAGE, 0, 1, 0},      {165, VIEWMODE_PAGE, 0, 0, 1},
      {683, VIEWMODE_OUTLINER, 1, 0, 1},  {65, VIEWMODE_PAGE, 1, 0, 0},      // help; File refused
      {5003, VIEWMODE_PAGE, 1, 0, 1},     {5001, VIEWMODE_PAGE, 1, 0, 0},
      {5002, VIEWMODE_PAGE, 1, 0, 0},     {145, VIEWMODE_PAGE, 1, 0, 1},
      {147, VIEWMODE_PAGE, 1, 0, 1},      {203, VIEWMODE_PAGE, 1, 0, 0},
      {960, VIEWMODE_PAGE, 1, 0, 1},      {146, VIEWMODE_PAGE, 1, 0, 0},
  };
  CmdSeamHooks hooks{};
  hooks.dataSheet = Sheet;
  hooks.textEditObject = Editing;
  CmdSeamInstall(&hooks);
  for (const GateCase& c : cases) {
    pres.viewMode = static_cast<int16_t>(c.view);
    pres.textEditMode = static_cast<int16_t>(c.editing);
    g_sheet = c.sheetOpen ? 1 : 0;
    EXPECT_EQ(CmdAllowed(&pres, c.id), c.allowed) << "command " << c.id << " view " << c.view;
  }
  g_sheet = 0;
}

TEST_F(Cmd, TableRowsMatchTheActionNames) {
  const CmdTableEntry* t = CmdTable();
  EXPECT_EQ(t[0].id, 0);
  EXPECT_EQ(CmdLookup(141, VIEWMODE_OUTLINER), 1);
  EXPECT_EQ(CmdLookup(1324, VIEWMODE_PAGE), 59);
  EXPECT_EQ(CmdLookup(1307, VIEWMODE_PAGE), 49);
  EXPECT_EQ(t[49].doHandler, nullptr);
  char name[64];
  EXPECT_STREQ(LoadResStringCopy(UNDO_NAME_LIST, 44, sizeof name, name), "Priority to Back");
  EXPECT_EQ(t[44].id, 522);
  EXPECT_STREQ(LoadResStringCopy(UNDO_NAME_LIST, 22, sizeof name, name), "Delete Page(s)");
  EXPECT_EQ(t[22].id, 1290);
  EXPECT_EQ(CmdIsHelp(682), 0);
  EXPECT_EQ(CmdIsHelp(689), 1);
}

TEST_F(Cmd, UndoBuffersCountTheirBytes) {
  void* a = UndoBufAlloc(&pres, 100);
  void* b = UndoBufAlloc(&pres, 30);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(UndoStateOf(&pres)->undoBytes, 130u);
  UndoBufFree(&pres, a);
  EXPECT_EQ(UndoStateOf(&pres)->undoBytes, 30u);
  UndoBufFree(&pres, b);
  EXPECT_EQ(UndoStateOf(&pres)->undoBytes, 0u);
  EXPECT_EQ(UndoBufCount(nullptr), 0);
}

}  // namespace

namespace {

// A page of four objects, back to front, and copies chained the same way.
struct FakeObject {
  int id;
  int selected;
  FakeObject* next;
};
FakeObject g_objects[4];
FakeObject g_copies[4];
int g_copyCount = 0;
int g_failCopyAt = -1;
int g_deleted = 0;
int g_restoredId = 0;

int FakeSelected(GPage*) { return 2; }
void* FakeBack(GPage*) { return &g_objects[0]; }
void* FakeNext(void* o) { return static_cast<FakeObject*>(o)->next; }
int FakeIsSelected(void* o) { return static_cast<FakeObject*>(o)->selected; }
void* FakeCopy(PresInst*, GPage*, GPage*, void* o) {
  if (g_copyCount == g_failCopyAt) return nullptr;
  FakeObject* c = &g_copies[g_copyCount];
  *c = FakeObject{static_cast<FakeObject*>(o)->id + 100, 0, nullptr};
  if (g_copyCount > 0) g_copies[g_copyCount - 1].next = c;
  ++g_copyCount;
  return c;
}
void FakeDelete(GPage*, void*) { ++g_deleted; }
void* FakeRestore(PresInst*, GPage*, void* copy, uint32_t) {
  g_restoredId = static_cast<FakeObject*>(copy)->id;
  return copy;
}

class UndoCopies : public Cmd {
 protected:
  void SetUp() override {
    Cmd::SetUp();
    for (int i = 0; i < 4; ++i) g_objects[i] = FakeObject{i, i % 2, i < 3 ? &g_objects[i + 1] : nullptr};
    g_copyCount = 0;
    g_failCopyAt = -1;
    g_deleted = 0;
    CmdSeamHooks hooks{};
    hooks.pageSelectedCount = FakeSelected;
    hooks.backMost = FakeBack;
    hooks.nextObject = FakeNext;
    hooks.isSelected = FakeIsSelected;
    hooks.copyForUndo = FakeCopy;
    hooks.deleteCopy = FakeDelete;
    hooks.restoreCopy = FakeRestore;
    CmdSeamInstall(&hooks);
    ErrClear();
  }
  void TearDown() override {
    CmdSeamInstall(nullptr);
    ErrClear();
    Cmd::TearDown();
  }
  GPage* page = reinterpret_cast<GPage*>(&g_objects[0]);
};

TEST_F(UndoCopies, SelectedObjectsKeepTheirPositions) {
  void* buf = UndoCopySelection(&pres, page);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(UndoBufCount(buf), 2);
  uint16_t position = 99;
  EXPECT_EQ(UndoRestoreNext(&pres, buf, page, &position), &g_copies[0]);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(UndoRestoreNext(&pres, buf, page, &position), &g_copies[1]);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(UndoRestoreNext(&pres, buf, page, &position), nullptr);
  EXPECT_EQ(position, 0);
  UndoBufRewind(buf);
  EXPECT_EQ(UndoFindSaved(&pres, buf, 2), 0);
  ASSERT_EQ(UndoFindSaved(&pres, buf, 3), 1);
  UndoRestoreNext(&pres, buf, page, &position);
  EXPECT_EQ(g_restoredId, 103);
  UndoBufFreeObjects(&pres, buf);
  EXPECT_EQ(g_deleted, 2);
  EXPECT_EQ(UndoStateOf(&pres)->undoBytes, 0u);
}

TEST_F(UndoCopies, FailedCopyDeletesTheCopiesMade) {
  g_failCopyAt = 1;
  EXPECT_EQ(UndoCopySelection(&pres, page), nullptr);
  EXPECT_EQ(g_deleted, 1);
  uint16_t flags = 0;
  DWORD id = 0;
  ASSERT_EQ(ErrCount(0, &flags, &id), 1);
  EXPECT_EQ(id, 9367u);
  EXPECT_EQ(UndoStateOf(&pres)->undoBytes, 0u);
}

}  // namespace

namespace {

// Restoring in place: the copy of B replaces the object now at B's position.
struct BlockObj {
  int block;
  int prompt;
};
BlockObj g_a{0, 0}, g_b{0, 0}, g_bCopy{0, 0};
void* g_pageObjects[3] = {&g_a, &g_b, nullptr};
std::vector<std::string> g_calls;

void* ObjAt(GPage*, int pos) { return pos >= 0 && pos < 3 ? g_pageObjects[pos] : nullptr; }
void* Replace(PresInst*, GPage*, void* copy, uint32_t, void*) { return copy; }
int BlockOf(void* o) { return static_cast<BlockObj*>(o)->block; }
int PromptOf(void* o) { return static_cast<BlockObj*>(o)->prompt; }
int IsRef(GPage*, void* o) { return o == &g_a; }
std::string Name(void* o) { return o == &g_a ? "A" : o == &g_b ? "B" : o == &g_bCopy ? "B'" : "?"; }
void Reorder(GPage*, void* o, void* n, int mode) {
  g_calls.push_back("reorder " + Name(o) + " by " + Name(n) + " " + std::to_string(mode));
}
void Remove(GPage*, void* o) { g_calls.push_back("remove " + Name(o)); }
void* NoNextCopy(void*) { return nullptr; }

TEST(UndoRestoreBlock, CopyTakesThePlaceOfTheObjectAtItsPosition) {
  struct Case {
    int copyBlock, copyPrompt, notedBlock;
    uint16_t position;
    std::vector<std::string> calls;
  } cases[] = {
      {0, 0, 0, 1, {"reorder B' by B 2", "remove B"}},    // plain object
      {5, 0, 5, 1, {"reorder B' by B 2", "remove B"}},    // the same text block
      {5, 0, 7, 0, {"reorder B' by A 1"}},                // another block: one lower
      {5, 1, 0, 1, {"reorder B' by B 2", "remove B"}},    // a prompt stays put
  };
  CmdSeamHooks hooks{};
  hooks.objectAt = ObjAt;
  hooks.restoreReplacing = Replace;
  hooks.textBlockNumber = BlockOf;
  hooks.isPrompt = PromptOf;
  hooks.isReferenceObject = IsRef;
  hooks.reorder = Reorder;
  hooks.removeObject = Remove;
  hooks.nextObject = NoNextCopy;
  CmdSeamInstall(&hooks);
  PresInst pres;
  for (const Case& c : cases) {
    g_calls.clear();
    g_bCopy = BlockObj{c.copyBlock, c.copyPrompt};
    g_b = BlockObj{c.notedBlock, 0};
    UndoObjBuf buf{};
    buf.first = buf.cursor = &g_bCopy;
    buf.count = 1;
    buf.positions[0] = 1;
    uint16_t position = 99;
    EXPECT_EQ(UndoRestoreNextBlock(&pres, nullptr, &buf, &position), &g_bCopy);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(g_calls, c.calls) << "copy block " << c.copyBlock << " noted " << c.notedBlock;
    EXPECT_EQ(buf.cursor, nullptr);
    EXPECT_EQ(UndoRestoreNextBlock(&pres, nullptr, &buf, &position), nullptr);
  }
  CmdSeamInstall(nullptr);
}

}  // namespace

namespace {

// What the ring's neighbours saw: the view put back, scrolled to, page lists.
struct Seams {
  CmdViewState now{};
  int applied = 0, scrolled = 0;
  CmdViewState appliedState{};
  int master = 0;
  int listsMade = 0, listsFreed = 0;
  std::vector<int> modes;  // modes the nested handler ran in
} g_seams;

struct FakeList {
  int unused;
};

class CmdRing : public Cmd {
 protected:
  void SetUp() override {
    Cmd::SetUp();
    g_seams = Seams{};
    CmdSeamHooks hooks{};
    hooks.undoPageCreate = TestUndoPage;
    hooks.getViewState = [](PresInst*, CmdViewState* out) { *out = g_seams.now; };
    hooks.applyView = [](PresInst*, const CmdViewState* s) {
      ++g_seams.applied;
      g_seams.appliedState = *s;
    };
    hooks.scrollTo = [](PresInst*, const CmdViewState*) { ++g_seams.scrolled; };
    hooks.masterShown = [](PresInst*) { return g_seams.master; };
    hooks.pageListCreate = [](PresInst*) {
      ++g_seams.listsMade;
      return reinterpret_cast<GPageList*>(new FakeList{});
    };
    hooks.pageListFree = [](GPageList* l) {
      ++g_seams.listsFreed;
      delete reinterpret_cast<FakeList*>(l);
    };
    CmdSeamInstall(&hooks);
  }
  void TearDown() override {
    Cmd::TearDown();
    InstallUndoPage();
  }
};

// The commands that empty the ring (reading and saving the file, another
// Looksheet set) do so whatever they answer, and record nothing themselves.
TEST_F(CmdRing, FileAndLooksheetCommandsEmptyTheRing) {
  for (uint16_t clearing : {uint16_t{1293}, uint16_t{1294}, uint16_t{1303}}) {
    SCOPED_TRACE(clearing);
    CmdSeamRegister(clearing, [](PresInst*, int, void**, const CmdArgs&) { return 1; },
                    nullptr, nullptr);
    CmdExecute(&pres, 1282, 1, 0, 0, 0);
    CmdExecute(&pres, 1282, 2, 0, 0, 0);
    ASSERT_EQ(UndoCount(&pres), 2);
    EXPECT_EQ(CmdExecute(&pres, clearing, 0, 0, 0, 0), 1);
    EXPECT_EQ(UndoCount(&pres), 0);
    EXPECT_EQ(UndoStateOf(&pres)->undoBytes, 0u);
  }
}

// Undo in the page view first puts back the view the command ran in: another
// scale applies the whole view, the same scale with another place scrolls, the
// same view does neither.
TEST_F(CmdRing, UndoPutsBackTheViewFirst) {
  struct Case {
    CmdViewState then, now;
    int applied, scrolled;
  } cases[] = {
      {{0, 100, 0, 0}, {0, 200, 0, 0}, 1, 0},
      {{0, 100, 10, 20}, {0, 100, 0, 0}, 0, 1},
      {{1, 100, 0, 0}, {0, 100, 0, 0}, 0, 1},  // fit page switched
      {{0, 100, 5, 5}, {0, 100, 5, 5}, 0, 0},
  };
  for (const Case& c : cases) {
    g_seams.now = c.then;
    CmdExecute(&pres, 1282, 1, 0, 0, 0);
    g_seams.now = c.now;
    g_seams.applied = g_seams.scrolled = 0;
    CmdExecute(&pres, CMD_UNDO, 0, 0, 0, 0);
    EXPECT_EQ(g_seams.applied, c.applied);
    EXPECT_EQ(g_seams.scrolled, c.scrolled);
    if (c.applied) EXPECT_EQ(g_seams.appliedState.scale, c.then.scale);
  }
  // Outside the page view the view stays as it is.
  pres.viewMode = VIEWMODE_SORTER;
  g_seams.now = {0, 100, 0, 0};
  CmdExecute(&pres, 1290, 1, 0, 0, 0);
  g_seams.now = {0, 300, 0, 0};
  g_seams.applied = 0;
  CmdExecute(&pres, CMD_UNDO, 0, 0, 0, 0);
  EXPECT_EQ(g_seams.applied, 0);
  pres.viewMode = VIEWMODE_PAGE;
}

int DoNested(PresInst* pres, int mode, void** data, const CmdArgs& args) {
  const uint16_t w1 = args.w1;
  g_seams.modes.push_back(mode);
  g_seams.modes.push_back(UndoStateOf(pres)->level);
  if (w1 == 1) CmdExecute(pres, 1282, 9, 0, 0, 0);  // a table command inside this one
  if (mode == CMD_MODE_RECORD) *data = UndoBufAlloc(pres, 2);
  return 1;
}

// While recording, a recordable command runs in mode 3 at a nesting level one
// deeper than its caller's; a command run inside another is recorded too.
TEST_F(CmdRing, RecordingRunsHandlersInModeThreeAtTheirLevel) {
  CmdSeamRegister(1290, DoNested, nullptr, [](PresInst* p, void* d) { UndoBufFree(p, d); });
  EXPECT_EQ(CmdExecute(&pres, 1290, 1, 0, 0, 0), 1);
  EXPECT_EQ(g_seams.modes, (std::vector<int>{CMD_MODE_RECORD, 1}));
  EXPECT_EQ(g_log.lastMode, CMD_MODE_RECORD);  // the inner one
  EXPECT_EQ(UndoCount(&pres), 2);
  EXPECT_EQ(UndoStateOf(&pres)->level, 0);
}

// Saved page lists: each push makes a list kept in the chain; freeing takes it
// out and frees it, in any order; what is left goes with the undo state.
TEST_F(CmdRing, SavedPageListsAreKeptAndFreed) {
  GPageList* a = UndoListPush(&pres);
  GPageList* b = UndoListPush(&pres);
  GPageList* c = UndoListPush(&pres);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(g_seams.listsMade, 3);
  FreeUndoGPLST(&pres, b);  // from the middle of the chain
  EXPECT_EQ(g_seams.listsFreed, 1);
  FreeUndoGPLST(&pres, c);
  FreeUndoGPLST(&pres, a);
  EXPECT_EQ(g_seams.listsFreed, 3);
  EXPECT_EQ(UndoStateOf(&pres)->lists, nullptr);
}

// With the master pages shown, a changing command counts a master edit too,
// and its undo takes it back; with the presentation pages shown it does not.
TEST_F(CmdRing, MasterEditsAreCountedWhileTheMastersShow) {
  g_seams.master = 1;
  CmdExecute(&pres, 1282, 1, 0, 0, 0);
  EXPECT_TRUE(UndoMasterEdited(&pres));
  EXPECT_EQ(UndoStateOf(&pres)->masterEdits, 1);
  CmdExecute(&pres, CMD_UNDO, 0, 0, 0, 0);
  EXPECT_EQ(UndoStateOf(&pres)->masterEdits, 0);
  g_seams.master = 0;
  CmdExecute(&pres, 1282, 2, 0, 0, 0);
  EXPECT_EQ(UndoStateOf(&pres)->masterEdits, 0);
  EXPECT_FALSE(UndoMasterEdited(&pres));
  UndoMasterEditCount(&pres, 5);
  UndoMasterEditCount(&pres, 0);  // 0 clears
  EXPECT_FALSE(UndoMasterEdited(&pres));
}

}  // namespace

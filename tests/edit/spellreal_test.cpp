// The spelling front end against the real spelling program (oxelspell, started by the
// front end beside this test program, with the American dictionary built from the
// system's word list), reached through a broker of this test's own session: a
// three-page presentation with misspelt words in text objects, a chart and the
// outline, checked with Replace, Skip All and Add; and the spelling program killed
// in the middle of a check.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "chart/draw/chobjpres.h"
#include "chart/model/chattr.h"
#include "edit/otl.h"
#include "edit/spell.h"
#include "graphics/oogs_text.h"
#include "ipc/client.h"
#include "text/te.h"
#include "tests/edit/edit_fixture.h"

namespace {

using namespace edit_test;
namespace fs = std::filesystem;

std::string ProgramFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/'));
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The user dictionary beside the program, whatever case the spelling program gave it.
fs::path UserDictionary() {
  for (const auto& e : fs::directory_iterator(ProgramFolder())) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "custom.spl") return e.path();
  }
  return {};
}

// The spelling program this test started (a child of this process), 0 when none runs.
pid_t SpellingProgram() {
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadAll(e.path() / "stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (stat.substr(open + 1, close - open - 1) != "oxelspell") continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() && state != 'Z')
      return static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
  }
  return 0;
}

template <class F>
bool Eventually(F cond, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

std::vector<uint16_t>& Shown() {
  static std::vector<uint16_t> ids;
  return ids;
}
int LoadText(uint16_t, char* buffer, int size) {
  std::snprintf(buffer, static_cast<size_t>(size), "%s", "message");
  return 7;
}
int RunBox(HWND, uint16_t, uint16_t id, const char*) {
  Shown().push_back(id);
  return 1;
}
int PlainBox(HWND, const char*, const char*) { return 1; }
void NoBeep() {}
HWND NoFrame() { return 0; }

class RealSpell : public EditFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::ipc::Connected()) << "the test did not reach its broker";
    ASSERT_TRUE(fs::exists(ProgramFolder() + "/oxelspell")) << "no spelling program beside the test";
    ASSERT_TRUE(fs::exists(ProgramFolder() + "/american.dic")) << "no American dictionary beside the test";
    // The spelling program of an earlier test ends once its last client detached.
    ASSERT_TRUE(Eventually([] { return FindWindow("Dravspell", nullptr) == 0; }, 20000));
    EditFixture::SetUp();
    SpellResetForTest();
    Shown().clear();
    if (const fs::path p = UserDictionary(); !p.empty()) fs::remove(p);
  }
  void TearDown() override {
    EditFixture::TearDown();
    SpellResetForTest();
    // A check that failed half-way leaves the spelling program attached for nobody:
    // it goes with the test that started it.
    if (!Eventually([] { return SpellingProgram() == 0; }, 5000)) {
      const pid_t left = SpellingProgram();
      if (left != 0) kill(left, SIGKILL);
    }
    if (const fs::path p = UserDictionary(); !p.empty()) fs::remove(p);
  }
  static void HookMessages() {
    static const ErrShowHooks hooks{LoadText, RunBox, PlainBox, NoBeep, NoFrame};
    ErrSetShowHooks(&hooks);
  }
};

OogsObject* TextOn(GPage* page, int top, const char* text) {
  const RECT box{500, static_cast<int16_t>(top), 9500, static_cast<int16_t>(top - 800)};
  OogsObject* o = TextObjCreateStyled(page->context, &box, nullptr);
  TextObjAppendLevelText(o, text, static_cast<uint32_t>(std::strlen(text)), 1);
  return o;
}

std::string TextOf(OogsObject* o) {
  std::string s(static_cast<size_t>(TextObjTextSize(o, 0)) + 1, '\0');
  TextObjGetText(o, s.data(), 0);
  return s.c_str();
}

std::string OutlineText() {
  TeBlock* b = OtlGetText(Pres());
  TeBlockSelectUnit(b, 7, 1, 1);
  std::string s(TeBlockSelectedTextSize(b, 1) + 1, '\0');
  TeBlockCopySelectedText(b, 1, s.data());
  return s.c_str();
}

HWND Dialog() { return GetActiveWindow(); }
void Press(int id) { SendMessage(Dialog(), WM_COMMAND, static_cast<WPARAM>(id), 0); }
std::string DialogText(int id) {
  char buf[256] = {};
  GetDlgItemText(Dialog(), id, buf, sizeof buf);
  return buf;
}

TEST_F(RealSpell, APresentationItsChartAndItsOutlineAreCorrected) {
  OogsObject *first = nullptr, *second = nullptr, *third = nullptr;
  ChartRecord* chart = nullptr;
  std::vector<std::string> asked, askedInOutline;
  std::string complete, outline, heading, pageThree;
  std::vector<std::string> texts;
  bool previousEnded = false;
  Run({[&] {
         HookMessages();
         PresInst* p = Pres();
         first = TextOn(Page(), 7000, "Teh cat sat on the mat");
         chart = ChCreate(static_cast<ChartContext*>(p->chartContext), 0, 0, 1);
         ASSERT_NE(chart, nullptr);
         ChSetType(chart, CH_TYPE_BAR);
         ChSetText("Slaes by region", chart, CH_CLASS_HEADING, 1, -1);
         ChSetText("North", chart, CH_CLASS_AXIS_LABEL, 1, 1);
         ChSetValue(chart, 0, 1, 1, 5);
         ChDbUnlock(chart->database);
         ASSERT_NE(ChObjAttach(p, Page(), chart, 1), nullptr);
         GPage* two = GPageCreate(p, "Two");
         GPageListInsert(p->pages, 2, two);
         GPageSetMaster(two, nullptr);
         second = TextOn(two, 6000, "A zorblax met another zorblax");
         GPage* three = GPageCreate(p, "Three");
         GPageListInsert(p->pages, 3, three);
         GPageSetMaster(three, nullptr);
         third = TextOn(three, 5000, "Frobnitz was hree");
         // Include Graphs is on in a new menu.
         Command(SPELL_CMD_PRESENTATION);
       },
       // Page 1: the chart (in front) first, then the text object.
       [&] {
         asked.push_back(DialogText(17));
         SetDlgItemText(Dialog(), 17, "Sales");
         Press(25);
       },
       [&] {
         asked.push_back(DialogText(17));
         SetDlgItemText(Dialog(), 17, "The");
         Press(25);
       },
       // Page 2: Skip All, so the second one is not asked about.
       [&] {
         asked.push_back(DialogText(17));
         Press(27);
       },
       // Page 3: one word added to the user dictionary, one left for the outline.
       [&] {
         asked.push_back(DialogText(17));
         Press(29);
       },
       [&] {
         asked.push_back(DialogText(17));
         Press(28);
       },
       [&] {
         complete = DialogText(11);
         Press(IDOK);
       },
       [&] {
         texts = {TextOf(first), TextOf(second), TextOf(third)};
         heading = ChGetText(chart, CH_CLASS_HEADING, 1, -1);
         // The spelling program ended with the command; the next one starts it again,
         // and the word added stays known.
         previousEnded = Eventually([] { return SpellingProgram() == 0; }, 10000);
         Command(PRES_ID_OUTLINER_BUTTON);
       },
       [&] { Command(SPELL_CMD_PAGE); },
       // The outline holds the pages' texts; the skip list went with the last program.
       [&] {
         askedInOutline.push_back(DialogText(17));
         Press(27);
       },
       [&] {
         askedInOutline.push_back(DialogText(17));
         SetDlgItemText(Dialog(), 17, "here");
         Press(25);
       },
       [&] { Press(IDOK); },
       [&] {
         outline = OutlineText();
         Command(PRES_ID_PAGEVIEW_BUTTON);
       },
       [&] {
         OogsObject* o = OtlFindTextBlock(GPageListNth(Pres()->pages, 3), 0);
         pageThree = o ? TextOf(o) : "";
       }});
  EXPECT_EQ(asked, (std::vector<std::string>{"Slaes", "Teh", "zorblax", "Frobnitz", "hree"}));
  EXPECT_EQ(complete, "Spelling Check Complete");
  EXPECT_EQ(texts, (std::vector<std::string>{"The cat sat on the mat", "A zorblax met another zorblax", "Frobnitz was hree"}));
  EXPECT_EQ(heading, "Sales by region");
  EXPECT_TRUE(previousEnded);
  EXPECT_EQ(askedInOutline, (std::vector<std::string>{"zorblax", "hree"}));
  EXPECT_NE(outline.find("Frobnitz was here"), std::string::npos) << outline;
  EXPECT_EQ(pageThree, "Frobnitz was here");
  // The spelling program kept the added word, in both cases, in the user dictionary.
  const fs::path user = UserDictionary();
  ASSERT_FALSE(user.empty()) << "no user dictionary was written";
  const std::string saved = ReadAll(user);
  EXPECT_NE(saved.find("Frobnitz\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("frobnitz\r\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.back(), '\x1A');
  EXPECT_TRUE(Shown().empty()) << Shown().front();
}

// Two unknown words side by side in the outline are asked about one by one; a
// replacement that is itself unknown is asked about again, from its first word,
// before the walk goes on.
TEST_F(RealSpell, NeighbouringUnknownWordsOfTheOutlineAreAskedApart) {
  std::vector<std::string> asked;
  std::string outline, context;
  Run({[&] {
         HookMessages();
         GPage* page = Page();
         GPageSetMaster(page, nullptr);
         TextOn(page, 8000, "Welcome");
         TextOn(page, 7000, "zorblax agian (wrold).");
         Command(PRES_ID_OUTLINER_BUTTON);
       },
       [&] { Command(SPELL_CMD_PAGE); },
       [&] {
         asked.push_back(DialogText(17));
         context = DialogText(12);
         SetDlgItemText(Dialog(), 17, "zorblaxx");
         Press(25);
       },
       [&] {
         asked.push_back(DialogText(17));
         SetDlgItemText(Dialog(), 17, "zorb laxx");
         Press(25);
       },
       [&] {
         asked.push_back(DialogText(17));
         Press(28);
       },
       [&] {
         asked.push_back(DialogText(17));
         Press(28);
       },
       [&] {
         asked.push_back(DialogText(17));
         Press(28);
       },
       [&] {
         asked.push_back(DialogText(17));
         Press(28);
       },
       [&] {
         asked.push_back(DialogText(11));
         Press(IDOK);
       },
       [&] { outline = OutlineText(); }});
  EXPECT_EQ(asked, (std::vector<std::string>{"zorblax", "zorblaxx", "zorb", "laxx", "agian", "wrold",
                                             "Spelling Check Complete"}));
  EXPECT_NE(outline.find("Welcome<=zorb laxx agian (wrold)."), std::string::npos) << outline;
  EXPECT_EQ(context, "...Welcome zorblax agian (wrold)....");  // a paragraph end shows as a space
}

// The word at the caret replaced by another unknown word: the replacement is asked
// about next, not the word before it.
TEST_F(RealSpell, AnUnknownReplacementOfTheCaretWordIsAskedAgain) {
  std::vector<std::string> asked;
  std::string outline;
  Run({[&] {
         HookMessages();
         GPage* page = Page();
         GPageSetMaster(page, nullptr);
         TextOn(page, 7000, "hello zorblax");
         Command(PRES_ID_OUTLINER_BUTTON);
       },
       [&] {
         TeBlockMoveSelection(OtlGetText(Pres()), 7, 1, 1);
         Command(SPELL_CMD_WORD);
       },
       [&] {
         asked.push_back(DialogText(17));
         SetDlgItemText(Dialog(), 17, "zorblaxx");
         Press(25);
       },
       [&] {
         asked.push_back(DialogText(17));
         SetDlgItemText(Dialog(), 17, "zebra");
         Press(25);
       },
       [&] { outline = OutlineText(); }});
  EXPECT_EQ(asked, (std::vector<std::string>{"zorblax", "zorblaxx"}));
  EXPECT_NE(outline.find("hello zebra"), std::string::npos) << outline;
  EXPECT_TRUE(Shown().empty());
}

TEST_F(RealSpell, TheSpellingProgramKilledMidCheckIsToldAndLosesNothing) {
  OogsObject *first = nullptr, *second = nullptr;
  pid_t killed = 0;
  bool gone = false;
  std::string asked;
  std::vector<std::string> texts;
  int available = 1;
  Run({[&] {
         HookMessages();
         PresInst* p = Pres();
         first = TextOn(Page(), 7000, "Teh dgo sat");
         GPage* two = GPageCreate(p, "Two");
         GPageListInsert(p->pages, 2, two);
         GPageSetMaster(two, nullptr);
         second = TextOn(two, 6000, "Wrold peace");
         Command(SPELL_CMD_PRESENTATION);
       },
       [&] {
         asked = DialogText(17);
         killed = SpellingProgram();
         ASSERT_NE(killed, 0) << "the spelling program is not a child of this test";
         kill(killed, SIGKILL);
         HWND server = FindWindow("Dravspell", nullptr);
         gone = Eventually([&] { return server == 0 || !IsWindow(server); }, 10000);
         // The user's choice still goes in; nothing after it is taken for checked.
         SetDlgItemText(Dialog(), 17, "The");
         Press(25);
       },
       [&] {
         texts = {TextOf(first), TextOf(second)};
         available = Pres()->spellAvailable;
       }});
  EXPECT_EQ(asked, "Teh");
  EXPECT_TRUE(gone);
  EXPECT_EQ(texts, (std::vector<std::string>{"The dgo sat", "Wrold peace"}));
  EXPECT_EQ(Shown(), (std::vector<uint16_t>{SPELL_ERR_START}));
  EXPECT_EQ(available, 0);
}

// The user dictionary's editor asks the spelling program whether a new word is in the
// main dictionary; once the program is gone, it says so instead of refusing the word
// as known, and the file stays as it was.
TEST_F(RealSpell, TheEditorToldOfALostSpellingProgram) {
  const fs::path path = fs::path(ProgramFolder()) / "custom.spl";
  std::ofstream(path, std::ios::binary) << "colour\r\n\x1A";
  std::vector<uint16_t> known, lost;
  std::string saved;
  Run({[&] {
         HookMessages();
         Command(SPELL_CMD_DICTIONARY);
       },
       [&] {
         SetDlgItemText(Dialog(), 18, "house");
         Press(15);
         known = Shown();
         Shown().clear();
         const pid_t pid = SpellingProgram();
         ASSERT_NE(pid, 0);
         kill(pid, SIGKILL);
         HWND server = FindWindow("Dravspell", nullptr);
         Eventually([&] { return server == 0 || !IsWindow(server); }, 10000);
         SetDlgItemText(Dialog(), 18, "zorblax");
         Press(15);
         lost = Shown();
         Press(20);
       },
       [&] { saved = ReadAll(UserDictionary()); }});
  EXPECT_EQ(known, (std::vector<uint16_t>{SPELL_ERR_IN_MAIN}));
  EXPECT_EQ(lost, (std::vector<uint16_t>{SPELL_ERR_START}));
  EXPECT_EQ(saved, "colour\r\n\x1A");
}

}  // namespace

int main(int argc, char** argv) {
  // A session of this test's own: its home and runtime folder are fresh, so the
  // broker and the spelling program it meets are its own. It connects before its
  // first shared block, which would otherwise stay in this process.
  char root[] = "/tmp/tav-spellreal-XXXXXX";
  if (mkdtemp(root) == nullptr) return 2;
  const std::string home = root, run = home + "/run", config = home + "/config";
  mkdir(run.c_str(), 0700);
  mkdir(config.c_str(), 0700);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  plat::ipc::Connect();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  plat::ipc::Disconnect();
  std::error_code ec;
  fs::remove_all(root, ec);
  return result;
}

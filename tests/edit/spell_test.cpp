// The spelling front end against a spelling program of the test's own: a window of the
// class the front end looks for, answering the protocol from a small word list. The
// client's answers, the user dictionary's file form, case variants, and a three-page
// presentation checked with Replace, Skip All and Add.
#include "edit/spell.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/prefs.h"
#include "chart/draw/chobjpres.h"
#include "chart/model/chattr.h"
#include "chart/model/chslot.h"
#include "edit/otl.h"
#include "pres/metaobj.h"
#include "graphics/oogs_text.h"
#include "text/te.h"
#include "tests/edit/edit_fixture.h"

namespace {

using namespace edit_test;

// ---- The spelling program of the test ----
struct Server {
  // Kept in lower case because a checked word is lowered before it is looked up; an entry with a
  // capital would never match.
  std::set<std::string> words{"the", "cat", "sat", "on", "mat", "hello", "world", "a", "dog"};
  // The added and skipped words are compared with their case, so adding "Quux" does not by itself
  // make "quux" known.
  std::vector<std::string> added, skipped, opened;
  // Goes up with each attach and down with each detach, so 0 at the end of a test shows that every
  // attach was matched.
  int attached = 0;
  bool endAtLastDetach = false;  // as the real program: its window goes at the last detach
  int openAnswer = 0;  // high word of the open reply
  // The last checked word. The span and the suggestions are worked out from it, so those messages
  // mean something only after a check.
  std::string last;
  // Filled by a suggest message and then read one entry at a time by index.
  std::vector<std::string> alternatives;
};
// The window procedure has no other way to reach the fixture's Server. It is null outside a test,
// and the procedure then leaves every message to the default handling.
Server* g_server = nullptr;
HWND g_window = 0;  // the test's spelling program

// The cast to unsigned char is needed because tolower is undefined for negative char values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Words one letter away from w (dropped, doubled or changed).
std::vector<std::string> Near(const std::string& w) {
  // Gives the matches in the set's alphabetical order. The word must not be in the list itself:
  // for an equal word the common prefix would take in all of it and substr(i + 1) would throw.
  std::vector<std::string> out;
  for (const std::string& d : g_server->words) {
    const std::string x = Lower(w);
    // Lengths more than one apart cannot differ by a single letter.
    if (d.size() + 1 == x.size() || d.size() == x.size() + 1 || d.size() == x.size()) {
      size_t i = 0;
      while (i < d.size() && i < x.size() && d[i] == x[i]) ++i;
      // After the common prefix, one letter is passed over in the longer word, or in both when
      // they are equally long, and the rests must agree. "caat" and "cat" share "ca"; passing the
      // second "a" leaves "t" in both. "teh" does not give "the", since a swap changes two
      // letters.
      const bool one = d.size() == x.size() ? d.substr(i + 1) == x.substr(i + 1)
                                             : (d.size() > x.size() ? d.substr(i + 1) == x.substr(i) : d.substr(i) == x.substr(i + 1));
      if (one) out.push_back(d);
    }
  }
  return out;
}

LRESULT CALLBACK ServerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (g_server == nullptr) return DefWindowProc(w, m, wp, lp);
  Server& s = *g_server;
  // Only the messages that carry text use this pointer; for an open, lp holds an atom and the
  // pointer must not be followed.
  char* buffer = reinterpret_cast<char*>(lp);
  switch (m) {
    case WM_DICT_ATTACH: ++s.attached; return 1;
    case WM_DICT_DETACH:
      // The count drops first, so the window goes only when the client now leaving was the last.
      if (--s.attached <= 0 && s.endAtLastDetach) DestroyWindow(w);
      return 0;
    case WM_DICT_OPEN: {
      char name[256] = {};
      // The path arrives as a global atom in the low word of lp, so the name is fetched from the
      // atom table.
      GlobalGetAtomName(static_cast<ATOM>(lp & 0xFFFF), name, sizeof name);
      s.opened.push_back(name);
      // The answer goes in the high word. The unsigned casts keep the shift well defined for a
      // negative one: -1 becomes 0xFFFF0000.
      return static_cast<LRESULT>(static_cast<uint32_t>(static_cast<uint16_t>(s.openAnswer)) << 16);
    }
    case WM_DICT_CHECKWORD: {
      // Stored before the lookup and also for an accepted word, so that it matches what the client
      // asked last.
      s.last = buffer;
      const bool known = s.words.count(Lower(s.last)) || std::count(s.added.begin(), s.added.end(), s.last) ||
                         std::count(s.skipped.begin(), s.skipped.end(), s.last);
      // The high word 0xFFFF marks the refusal and the low word is -500 as 16 bits, 0xFE0C, which
      // the client test gets back as -500.
      return known ? 0 : static_cast<LRESULT>(0xFFFF0000u | static_cast<uint16_t>(-500));
    }
    case WM_DICT_WORDSPAN: return static_cast<LRESULT>(s.last.size());
    case WM_DICT_GETREPLACE: return 0;
    case WM_DICT_SKIPWORD: s.skipped.push_back(buffer); return 0;
    case WM_DICT_SETREPLACE: return 0;
    case WM_DICT_ADDWORD: s.added.push_back(buffer); return 0;
    case WM_DICT_SAVEUSER: return 0;
    case WM_DICT_SUGGEST: s.alternatives = Near(s.last); return 0;
    case WM_DICT_GETALT:
      // Writes at most 64 characters and the null. An index past the last suggestion gives an
      // empty string.
      std::snprintf(buffer, 65, "%s", wp < s.alternatives.size() ? s.alternatives[wp].c_str() : "");
      return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

// The hooks are plain functions without a place for state, so the ids of the messages shown gather
// here; SetUp empties the list before each test.
std::vector<uint16_t>& Shown() {
  static std::vector<uint16_t> ids;
  return ids;
}
// Every message gets the same text, so the tests can tell messages apart only by id. The result is
// the length of "message".
int LoadText(uint16_t, char* buffer, int size) {
  std::snprintf(buffer, static_cast<size_t>(size), "%s", "message");
  return 7;
}
// Notes the id and answers at once, so a failure message never holds up the steps that follow.
int RunBox(HWND, uint16_t, uint16_t id, const char*) {
  Shown().push_back(id);
  return 1;
}
int PlainBox(HWND, const char*, const char*) { return 1; }
void NoBeep() {}
HWND NoFrame() { return 0; }

class Spell : public EditFixture {
 protected:
  // The server is renewed before the global points to it, and the dictionary file and its INI
  // entry are in place before a test runs, because the front end looks the path up there.
  void SetUp() override {
    EditFixture::SetUp();
    SpellResetForTest();
    server = Server{};
    g_server = &server;
    Shown().clear();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/spell";
    // Clears what an earlier test or run left in the folder.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Only the file's existence matters: the known words come from the server's list, not from
    // this text.
    std::ofstream(dir + "/main.dic") << "a dictionary\n";
    WritePrivateProfileString("Dictionary Files", "American", Dos("main.dic").c_str(), "VXW.INI");
  }
  // The window goes before the server pointer is cleared, and the INI entry is taken out so that
  // later tests do not find this folder's path.
  void TearDown() override {
    // The finder is a global setting that one of the tests replaces.
    ChSetLinkFinder(nullptr);
    // The window may be gone already, when a test let it end at the last detach.
    if (g_window != 0 && IsWindow(g_window)) DestroyWindow(g_window);
    g_window = 0;
    EditFixture::TearDown();
    SpellResetForTest();
    // A null value deletes the key instead of storing an empty one.
    WritePrivateProfileString("Dictionary Files", "American", nullptr, "VXW.INI");
    g_server = nullptr;
  }
  // Turns a name into the DOS form of its path: with the folder /tmp/spell, "main.dic" becomes
  // C:\tmp\spell\main.dic.
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  // The server window, made in the program's run.
  static void StartServer() {
    // Each run of the program starts with no classes of its own.
    WNDCLASS wc{};
    wc.lpfnWndProc = ServerProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = "Dravspell";
    RegisterClass(&wc);
    // Created without WS_VISIBLE, so it stays off the screen and does not take the place of the
    // dialogs as the active window.
    g_window = CreateWindow("Dravspell", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, GetModuleHandle(nullptr), nullptr);
    // Static, so the address given to ErrSetShowHooks stays good after this function returns.
    static const ErrShowHooks hooks{LoadText, RunBox, PlainBox, NoBeep, NoFrame};
    ErrSetShowHooks(&hooks);
  }
  Server server;
  std::string dir;
};

OogsObject* TextOn(GPage* page, int top, const char* text) {
  // The y axis points up, so the bottom of the box is its top less 800.
  const RECT box{500, static_cast<int16_t>(top), 9500, static_cast<int16_t>(top - 800)};
  OogsObject* o = TextObjCreateStyled(page->context, &box, nullptr);
  TextObjAppendLevelText(o, text, static_cast<uint32_t>(std::strlen(text)), 1);
  return o;
}

std::string TextOf(OogsObject* o) {
  // One byte more than the text size leaves room for the null; returning through c_str() cuts off
  // any unused bytes behind it.
  std::string s(static_cast<size_t>(TextObjTextSize(o, 0)) + 1, '\0');
  TextObjGetText(o, s.data(), 0);
  return s.c_str();
}

// Asked for again on each use, since the active window changes from step to step.
HWND Dialog() { return GetActiveWindow(); }
// Sent and not posted, so the button's work is done when Press returns. The message goes straight
// to the dialog and would also arrive for a disabled button.
void Press(int id) { SendMessage(Dialog(), WM_COMMAND, static_cast<WPARAM>(id), 0); }
std::string DialogText(int id) {
  char buf[256] = {};
  GetDlgItemText(Dialog(), id, buf, sizeof buf);
  return buf;
}

TEST(SpellWords, CaseVariantsAndTheUserDictionaryForm) {
  struct Case {
    // Only a word all in small letters or with just its first letter large has a variant; capitals
    // further on, as in "McDonald" and "NATO", give an empty string.
    const char* word;
    const char* variant;
  } cases[] = {{"Paris", "paris"}, {"paris", "Paris"}, {"McDonald", ""}, {"NATO", ""}, {"", ""}, {"x", "X"}};
  for (const Case& c : cases) EXPECT_EQ(SpellCaseVariant(c.word), c.variant) << c.word;

  std::vector<std::string> words;
  EXPECT_TRUE(SpellParseUserDictionary("colour\r\nParis\r\n\x1A", &words));
  EXPECT_EQ(words, (std::vector<std::string>{"colour", "Paris"}));
  // Formatting the parsed words gives back the same bytes, line ends and final Ctrl-Z included.
  EXPECT_EQ(SpellFormatUserDictionary(words), std::string("colour\r\nParis\r\n\x1A"));
  EXPECT_TRUE(SpellParseUserDictionary("\x1A", &words));
  // A file of only the end mark is valid, and the parse replaces the two words still in the list
  // from the call before.
  EXPECT_TRUE(words.empty());
  // No final Ctrl-Z, or a line of more than 64 characters: no user dictionary.
  EXPECT_FALSE(SpellParseUserDictionary("colour\r\n", &words));
  EXPECT_FALSE(SpellParseUserDictionary(std::string(65, 'a') + "\r\n\x1A", &words));
  EXPECT_FALSE(SpellParseUserDictionary(std::string(1000, 'b') + "\x1A", &words));
  // 64 letters are the longest word accepted; the 65 above are refused.
  EXPECT_TRUE(SpellParseUserDictionary(std::string(64, 'a') + "\r\n\x1A", &words));
}

TEST_F(Spell, TheClientsAnswers) {
  // The starting values differ from the expected results, so a call that never happened cannot
  // pass.
  int accepted = -1, rejected = 0, tooLong = 0, alternatives = 0;
  char alts[SPELL_ALT_MAX][SPELL_WORD_MAX + 1] = {};
  int opened = -1;
  Run({[&] {
    StartServer();
    ASSERT_EQ(SpellStartServer("C:\\"), 1);
    int32_t result = 0;
    opened = SpellOpenDicts("C:\\MAIN.DIC", 1, nullptr, &result);
    int start = 0, length = 0;
    char checked[65] = {}, repl[65] = {};
    accepted = SpellCheckWord("cat", &start, &length, checked, repl);
    rejected = SpellCheckWord("caat", &start, &length, checked, repl);
    int n = 0;
    // Must follow the refused "caat" directly, because the server suggests for the last word
    // checked; of its list only "cat" is one letter away.
    alternatives = SpellGetAlternatives(&n, alts);
    // 65 letters are one more than the 64 the buffers hold. The -5 is the client's own answer, as
    // the test's server refuses with -500 only.
    tooLong = SpellCheckWord(std::string(65, 'a').c_str(), &start, &length, checked, repl);
    SpellClose();
  }});
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(server.opened, (std::vector<std::string>{"C:\\MAIN.DIC"}));
  EXPECT_EQ(accepted, 0);
  EXPECT_EQ(rejected, -500);
  EXPECT_EQ(tooLong, -5);
  EXPECT_EQ(alternatives, 1);
  EXPECT_STREQ(alts[0], "cat");
  EXPECT_EQ(server.attached, 0);  // detached again
}

TEST_F(Spell, APresentationIsCheckedWithReplaceSkipAllAndAdd) {
  OogsObject *first = nullptr, *second = nullptr, *third = nullptr;
  std::vector<std::string> places, texts;
  bool replaceBefore = true, replaceAfter = false;
  std::string complete;
  bool othersShown = true;
  Run({[&] {
         StartServer();
         PresInst* p = Pres();
         first = TextOn(Page(), 7000, "Teh cat sat");
         GPage* two = GPageCreate(p, "Two");
         GPageListInsert(p->pages, 2, two);
         // Without a master, the new page brings no other texts to the check than the one placed
         // on it below.
         GPageSetMaster(two, nullptr);
         second = TextOn(two, 6000, "zorb and zorb");
         GPage* three = GPageCreate(p, "Three");
         GPageListInsert(p->pages, 3, three);
         GPageSetMaster(three, nullptr);
         third = TextOn(three, 5000, "Helo Quux");
         Command(SPELL_CMD_PRESENTATION);
       },
       // "Teh": typed over and replaced.
       [&] {
         // Read before any button is pressed, while the dialog still stands at the first unknown
         // word.
         places.push_back(DialogText(15));
         replaceBefore = IsWindowEnabled(GetDlgItem(Dialog(), 25));
         SetFocus(GetDlgItem(Dialog(), 17));
         // Selects the whole word, so the typing replaces "Teh" and is not added to it.
         SendDlgItemMessage(Dialog(), 17, EM_SETSEL, 0, MAKELPARAM(0, -1));
         plat::test::TypeText("The");
       },
       [&] {
         // Read in a step of its own, after the typed keys have been handled.
         replaceAfter = IsWindowEnabled(GetDlgItem(Dialog(), 25));
         Press(25);
       },
       // "zorb": Skip All, so its second time asks nothing.
       [&] {
         places.push_back(DialogText(15));
         // Sends "zorb" to the server's skipped list, so the later "zorb" is accepted and the next
         // stop is "and".
         Press(27);
       },
       // "and" is no word of ours: skipped once.
       [&] { Press(28); },
       // "Helo": from the alternatives.
       [&] { Press(30); },
       [&] { Press(25); },
       // "Quux": added to the dictionary.
       [&] { Press(29); },
       [&] {
         complete = DialogText(11);
         // The one-line message: the empty lines of the two-line form, which overlap it, are not shown over it.
         othersShown = IsWindowVisible(GetDlgItem(Dialog(), 12)) || IsWindowVisible(GetDlgItem(Dialog(), 13));
         Press(IDOK);
       },
       [&] { texts = {TextOf(first), TextOf(second), TextOf(third)}; }});
  // The suggestion goes in as the server spells it, so "Helo" becomes "hello" with a small letter.
  // The skipped words stay as they were.
  EXPECT_EQ(texts, (std::vector<std::string>{"The cat sat", "zorb and zorb", "hello Quux"}));
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0], "Page 1 of 3: Page 1");
  EXPECT_EQ(places[1], "Page 2 of 3: Two");
  EXPECT_EQ(server.skipped, (std::vector<std::string>{"zorb"}));
  // One press of Add sends the word and its case variant, since the server compares added words
  // with their case.
  EXPECT_EQ(server.added, (std::vector<std::string>{"Quux", "quux"}));
  EXPECT_EQ(complete, "Spelling Check Complete");
  EXPECT_FALSE(othersShown);
  // Typing a replacement is what enables Replace.
  EXPECT_FALSE(replaceBefore);
  EXPECT_TRUE(replaceAfter);
  EXPECT_EQ(server.attached, 0);
  // The streamed front() is evaluated only when the check fails, which means the list has an entry
  // to show.
  EXPECT_TRUE(Shown().empty()) << Shown().front();
}

TEST_F(Spell, ALongWordIsShownCutWithItsButtonsOff) {
  std::string shown;
  bool alternatives = true, add = true, skipAll = true;
  Run({[&] {
         StartServer();
         // 70 letters are more than the 64 a word can have in the protocol; the "cat" behind it is
         // known and raises no question.
         TextOn(Page(), 7000, (std::string(70, 'q') + " cat").c_str());
         Command(SPELL_CMD_PAGE);
       },
       [&] {
         shown = DialogText(17);
         alternatives = IsWindowEnabled(GetDlgItem(Dialog(), 30));
         add = IsWindowEnabled(GetDlgItem(Dialog(), 29));
         skipAll = IsWindowEnabled(GetDlgItem(Dialog(), 27));
         Press(23);
       }});
  // The field shows the first 64 of the 70 letters.
  EXPECT_EQ(shown, std::string(64, 'q'));
  EXPECT_FALSE(alternatives);
  EXPECT_FALSE(add);
  EXPECT_FALSE(skipAll);
}

TEST_F(Spell, FailuresAreToldAndGrayTheCommands) {
  // Both start at 1, the available state, so each failure has to clear the flag itself.
  int availableAfterMissing = 1, availableAfterRefusal = 1;
  std::vector<uint16_t> missing, refused;
  Run({[&] {
    StartServer();
    PresInst* p = Pres();
    // Points the entry at a file that is never made, so the dictionary's path is known but nothing
    // is there.
    WritePrivateProfileString("Dictionary Files", "American", Dos("gone.dic").c_str(), "VXW.INI");
    // The main path is resolved once per run: a language change (here the same one) resolves it anew.
    PrefSetInt(PREF_DICTIONARY, 2);
    Command(SPELL_CMD_PRESENTATION);
    PrefSetInt(PREF_DICTIONARY, 1);
    Command(SPELL_CMD_PRESENTATION);
    // Copied before the list is cleared for the second half.
    missing = Shown();
    availableAfterMissing = p->spellAvailable;
    Shown().clear();
    // The first failure turned spelling off, so it is turned on by hand for the commands below to
    // run.
    p->spellAvailable = 1;
    WritePrivateProfileString("Dictionary Files", "American", Dos("main.dic").c_str(), "VXW.INI");
    // The kept path goes with a change of language.
    PrefSetInt(PREF_DICTIONARY, 2);
    Command(SPELL_CMD_PRESENTATION);
    PrefSetInt(PREF_DICTIONARY, 1);
    p->spellAvailable = 1;
    Shown().clear();
    // Set only after the good path is back in the INI file, so the failure comes from the server's
    // refusal and not from a missing file.
    g_server->openAnswer = -1;
    Command(SPELL_CMD_PRESENTATION);
    refused = Shown();
    availableAfterRefusal = p->spellAvailable;
  }});
  // The check under the other language may report too, so the last entry is the one that belongs
  // to the missing file.
  EXPECT_EQ(missing.back(), SPELL_ERR_NO_DICT);
  EXPECT_EQ(availableAfterMissing, 0);
  // An assertion, because back() on an empty list is undefined.
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.back(), SPELL_ERR_OPEN);
  EXPECT_EQ(availableAfterRefusal, 0);
  EXPECT_EQ(server.attached, 0);  // a refused open leaves no client behind
}

TEST_F(Spell, TheOutlineIsCheckedAndKeepsItsCorrections) {
  std::string outline;
  std::string place;
  Run({[&] {
         StartServer();
         // With these two known, the check stops only at "Teh" and "Grwo".
         g_server->words.insert({"plan", "fast"});
         Command(PRES_ID_OUTLINER_BUTTON);
       },
       [&] {
         // Typed as two lines, the second moved with Tab, so the check has to go on past the end
         // of the first line.
         plat::test::TypeText("Teh plan");
         plat::test::KeyPress(VK_RETURN);
         plat::test::KeyPress(VK_TAB);
         plat::test::TypeText("Grwo fast");
       },
       [&] { Command(SPELL_CMD_PAGE); },
       [&] {
         place = DialogText(15);
         SetDlgItemText(Dialog(), 17, "The");
         Press(25);
       },
       [&] { Press(28); },  // "Grwo" is kept
       [&] { Press(IDOK); },
       [&] {
         TeBlock* b = OtlGetText(Pres());
         // The text is read through a selection, so the selection must be set before its size is
         // asked and its text copied.
         TeBlockSelectUnit(b, 7, 1, 1);
         std::string s(TeBlockSelectedTextSize(b, 1) + 1, '\0');
         TeBlockCopySelectedText(b, 1, s.data());
         outline = s.c_str();
       }});
  EXPECT_EQ(place, "Outline Text");
  // Compares just the 8 characters of the corrected line, so what separates it from the next one
  // does not matter.
  EXPECT_EQ(outline.substr(0, 8), "The plan");
  EXPECT_NE(outline.find("Grwo fast"), std::string::npos);
}

// The spelling program ends when the check detaches: the check is complete, not lost.
TEST_F(Spell, AProgramEndingAtTheLastDetachLeavesACompleteCheck) {
  bool ended = false;
  Run({[&] {
         StartServer();
         // The server destroys its window when the count of attached clients falls to 0.
         g_server->endAtLastDetach = true;
         Command(PRES_ID_OUTLINER_BUTTON);
       },
       [&] { plat::test::TypeText("the cat sat"); },
       [&] { Command(SPELL_CMD_PAGE); },
       [&] {
         // Taken while the final message is still up, which shows that the program ended before
         // the message was answered.
         ended = !IsWindow(g_window);
         Press(IDOK);
       }});
  EXPECT_TRUE(ended);
  EXPECT_TRUE(Shown().empty()) << Shown().front();
}

// A metafile on the page whose picture writes one text.
OogsObject* MetafileSaying(PresInst* p, const std::string& text) {
  // The file is gathered as 16-bit words: records first, then the header, which needs their total
  // size.
  std::vector<uint16_t> words;
  auto put32 = [&](uint32_t v) {
    words.push_back(static_cast<uint16_t>(v));
    words.push_back(static_cast<uint16_t>(v >> 16));
  };
  // The text record holds the length, the characters two to a word with the first in the low byte,
  // then the position. "Wrold" gives 5, three words of letters, the last half empty, and 100, 100:
  // six words.
  std::vector<uint16_t> body = {static_cast<uint16_t>(text.size())};
  for (size_t i = 0; i < text.size(); i += 2)
    body.push_back(static_cast<uint16_t>(static_cast<uint8_t>(text[i]) |
                                         (i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) << 8 : 0)));
  body.push_back(100);  // y
  body.push_back(100);  // x
  std::vector<uint16_t> records;
  auto record = [&](uint16_t fn, const std::vector<uint16_t>& params) {
    // A record's size counts words and includes itself: two for the size, one for the function and
    // then the parameters, so the text record of "Wrold" has 3 + 6 = 9.
    const uint32_t size = static_cast<uint32_t>(3 + params.size());
    records.push_back(static_cast<uint16_t>(size));
    records.push_back(static_cast<uint16_t>(size >> 16));
    records.push_back(fn);
    records.insert(records.end(), params.begin(), params.end());
  };
  record(META_SETWINDOWORG, {0, 0});
  record(META_SETWINDOWEXT, {1000, 1000});
  record(META_TEXTOUT, body);
  // A record with function 0 and no parameters ends the metafile.
  record(0, {});
  words = {1, 9, 0x300};
  // The whole size in words, header included: 9 + 5 + 5 + 9 + 3 = 31 for "Wrold".
  put32(static_cast<uint32_t>(9 + records.size()));
  words.push_back(8);
  put32(3);
  words.push_back(0);
  words.insert(words.end(), records.begin(), records.end());
  const uint32_t bytes = static_cast<uint32_t>(words.size() * 2);
  // The size passes through 16 bits, so the text must stay short enough for the file to remain
  // under 64 KB.
  auto* bits = static_cast<uint8_t*>(MMHeapSBlkAlloc(p->currentPage->heap, static_cast<uint16_t>(bytes), 0));
  for (size_t i = 0; i < words.size(); ++i) {
    // The low byte is written first by hand, so the bytes come out the same whatever the machine's
    // byte order.
    bits[2 * i] = static_cast<uint8_t>(words[i]);
    bits[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  const int16_t picture[4] = {MM_ANISOTROPIC, 1000, 1000, 0};
  const RECT frame{500, 3000, 3000, 500};
  return MfCreateObject(p, p->currentPage, bits, bytes, picture, nullptr, &frame);
}

// Chart texts are checked only with Include Graphs (on in a new menu): each in a
// block of its own, a correction stored back into the chart, a replacement too long
// for the chart's text refused, a linked text and a metafile's text shown but not
// changeable.
TEST_F(Spell, ChartAndMetafileTextsWithIncludeGraphs) {
  ChartRecord* chart = nullptr;
  const std::string third = "Qtrr cat cat cat cat cat cat cat cat cat cat";  // 44 of 48 characters
  std::vector<std::string> notes, words, withoutGraphs;
  std::vector<bool> editable;
  std::vector<uint16_t> refused;
  std::string heading1, heading2, heading3, legend2, complete;
  // Notes the word, its kind of place and whether it can be edited, before the step changes
  // anything; the three lists stay in step.
  auto ask = [&] {
    words.push_back(DialogText(17));
    notes.push_back(DialogText(13));
    editable.push_back(IsWindowEnabled(GetDlgItem(Dialog(), 17)));
  };
  Run({[&] {
         StartServer();
         // The correct words and the replacements are made known, so that just the four misspelt
         // words stop the check.
         g_server->words.insert({"sales", "figures", "east", "jan", "quarter"});
         PresInst* p = Pres();
         ASSERT_NE(MetafileSaying(p, "Wrold"), nullptr);
         chart = ChCreate(static_cast<ChartContext*>(p->chartContext), 0, 0, 1);
         ASSERT_NE(chart, nullptr);
         ChSetType(chart, CH_TYPE_BAR);
         ChSetText("Slaes figures", chart, CH_CLASS_HEADING, 1, -1);
         ChSetText(third.c_str(), chart, CH_CLASS_HEADING, 3, -1);
         ChSetText("East", chart, CH_CLASS_LEGEND, 1, 1);
         ChSetText("Wset", chart, CH_CLASS_LEGEND, 2, 1);
         ChSetText("Jan", chart, CH_CLASS_AXIS_LABEL, 1, 1);
         ChSetValue(chart, 0, 1, 1, 5);
         ChSetValue(chart, 0, 2, 1, 7);
         ChDbUnlock(chart->database);
         ASSERT_NE(ChObjAttach(p, Page(), chart, 1), nullptr);
         // The legend's texts come from a worksheet.
         ChSetLinkFinder([](ChartRecord*, const ChTextSlot* s) -> void* {
           // Only the address matters: a non-null result marks the text as linked.
           static int link;
           return s->cls == CH_CLASS_LEGEND ? &link : nullptr;
         });
         Command(SPELL_CMD_PAGE);
       },
       [&] {
         ask();
         SetDlgItemText(Dialog(), 17, "Sales");
         Press(25);
       },
       [&] {
         ask();
         // 44 - 4 + 9 characters would pass the heading's 48: refused, and the dialog stays.
         Shown().clear();
         SetDlgItemText(Dialog(), 17, "Quarterly");
         Press(25);
         // Copied at once, as the second attempt below could add messages of its own.
         refused = Shown();
         // Works on the same word, since the refusal left the dialog where it was: 44 - 4 + 7 = 47
         // characters fit.
         SetDlgItemText(Dialog(), 17, "Quarter");
         Press(25);
       },
       [&] {
         ask();
         Press(28);
       },
       [&] {
         ask();
         Press(28);
       },
       [&] {
         complete = DialogText(11);
         Press(IDOK);
       },
       [&] {
         heading1 = ChGetText(chart, CH_CLASS_HEADING, 1, -1);
         heading3 = ChGetText(chart, CH_CLASS_HEADING, 3, -1);
         legend2 = ChGetText(chart, CH_CLASS_LEGEND, 2, 1);
         // Without Include Graphs the chart is passed over; the metafile is not.
         ChSetText("Bda news", chart, CH_CLASS_HEADING, 2, -1);
         // The command switches the setting, which was on, so the check that follows leaves charts
         // out.
         Command(SPELL_CMD_INCLUDE_GRAPHS);
         Command(SPELL_CMD_PAGE);
       },
       [&] {
         // "Bda" in the second heading would be the first word shown if the chart were still
         // checked.
         withoutGraphs.push_back(DialogText(17));
         Press(28);
       },
       [&] {
         withoutGraphs.push_back(DialogText(11));
         Press(IDOK);
       },
       [&] { heading2 = ChGetText(chart, CH_CLASS_HEADING, 2, -1); }});
  EXPECT_EQ(words, (std::vector<std::string>{"Slaes", "Qtrr", "Wset", "Wrold"}));
  EXPECT_EQ(notes, (std::vector<std::string>{"Graph", "Graph", "Linked Graph", "Metafile"}));
  EXPECT_EQ(editable, (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(refused, (std::vector<uint16_t>{SPELL_ERR_REPLACE_LENGTH}));
  EXPECT_EQ(complete, "Spelling Check Complete");
  EXPECT_EQ(heading1, "Sales figures");
  // Only the first four letters were replaced; the ten "cat" words behind them are untouched.
  EXPECT_EQ(heading3, "Quarter" + third.substr(4));
  EXPECT_EQ(legend2, "Wset");
  EXPECT_EQ(withoutGraphs, (std::vector<std::string>{"Wrold", "Spelling Check Complete"}));
  EXPECT_EQ(heading2, "Bda news");
}

std::string ProgramFolder() {
  char buf[PATH_MAX];
  // readlink does not end the path with a null, so its result gives the length; a failure gives an
  // empty string.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/'));
}

std::string ReadAll(const std::string& path) {
  // Binary, so that the carriage returns and the final Ctrl-Z reach the comparison unchanged.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The user dictionary beside the program, edited through its dialog.
TEST_F(Spell, TheUserDictionaryEditorAddsBothCasesDeletesAndWritesTheFile) {
  const std::string path = ProgramFolder() + "/custom.spl";
  // The file lies beside the program and not in the test's folder, so SetUp does not clear it.
  std::filesystem::remove(path);
  std::filesystem::remove(ProgramFolder() + "/prsudict.$$$");
  std::ofstream(path, std::ios::binary) << "colour\r\nzebra\r\n\x1A";
  std::vector<std::string> listed;
  std::vector<uint16_t> refusals;
  std::string bad, written;
  Run({[&] {
         StartServer();
         Command(SPELL_CMD_DICTIONARY);
       },
       [&] {
         HWND list = GetDlgItem(Dialog(), 14);
         // "cat" is in the main dictionary, "two words" has a blank, "colour" is there already.
         for (const char* w : {"cat", "two words", "colour"}) {
           SetDlgItemText(Dialog(), 18, w);
           Press(15);
         }
         // Copied before "Paris" is added, so the list holds just the three refusals, in the order
         // the words were tried.
         refusals = Shown();
         SetDlgItemText(Dialog(), 18, "Paris");
         // "Paris" is neither in the server's list nor in the file, so it is taken, and its
         // variant "paris" with it.
         Press(15);
         auto items = [&] {
           std::vector<std::string> out;
           for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
             char buf[80] = {};
             SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
             out.push_back(buf);
           }
           return out;
         };
         const std::vector<std::string> before = items();
         // The row is looked up by its text, because the list box need not show the words in the
         // file's order.
         const auto zebra = std::find(before.begin(), before.end(), "zebra");
         ASSERT_NE(zebra, before.end());
         SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(zebra - before.begin()), 0);
         Press(16);
         listed = items();
         Press(17);
       },
       [&] {
         written = ReadAll(path);
         // A file without its end mark is refused, and stays as it was.
         std::ofstream(path, std::ios::binary) << "broken\r\n";
         Shown().clear();
         Command(SPELL_CMD_DICTIONARY);
         // Read after the command, so it shows whether the refused file was written over.
         bad = ReadAll(path);
       }});
  EXPECT_EQ(refusals, (std::vector<uint16_t>{SPELL_ERR_IN_MAIN, SPELL_ERR_ADD_CHAR, SPELL_ERR_IN_USER}));
  // The list box and the file order the two cases of "Paris" differently, so each is checked
  // against its own order.
  EXPECT_EQ(listed, (std::vector<std::string>{"colour", "Paris", "paris"}));
  EXPECT_EQ(Shown(), (std::vector<uint16_t>{SPELL_ERR_FORMAT}));
  // The file keeps its order; each new word goes before the first that sorts after it.
  EXPECT_EQ(written, "colour\r\nparis\r\nParis\r\n\x1A");
  EXPECT_EQ(bad, "broken\r\n");
  // Removed so that a later test does not start with this user dictionary.
  std::filesystem::remove(path);
}

}  // namespace

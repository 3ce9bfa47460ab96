#include "edit/spell.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/modeind.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "chart/model/chslot.h"
#include "edit/otl.h"
#include "edit/spellint.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/metaobj.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"
#include "text/te.h"
#include "win/codepage.h"
#include "win/strings.h"

namespace {

constexpr int kBufferSize = 70;

// The client's side: the shared block (kept for the program's life), the spelling
// program's window and the resolved main dictionary.
struct Client {
  HGLOBAL handle = 0;
  char* buffer = nullptr;
  HWND server = 0;
  int mainIndex = 0;
  std::string mainPath;
  std::string userPath;
  bool lost = false;  // the spelling program went away: its answers are void
};

Client& C() {
  static Client c;
  return c;
}

bool EnsureBuffer() {
  Client& c = C();
  if (c.buffer != nullptr) return true;
  c.handle = GlobalAlloc(GMEM_DDESHARE, kBufferSize);
  if (c.handle == 0) return false;
  c.buffer = static_cast<char*>(GlobalLock(c.handle));
  return c.buffer != nullptr;
}

LPARAM Buffer() { return reinterpret_cast<LPARAM>(C().buffer); }

// A word into the block, in the OEM code page, cut to the block.
void Put(const std::string& ansi) {
  if (C().buffer == nullptr) return;
  char in[kBufferSize] = {};
  std::snprintf(in, sizeof in, "%.*s", kBufferSize - 1, ansi.c_str());
  AnsiToOem(in, C().buffer);
}

std::string Get() {
  if (C().buffer == nullptr) return "";
  char oem[kBufferSize] = {}, ansi[kBufferSize] = {};
  std::memcpy(oem, C().buffer, kBufferSize - 1);
  OemToAnsi(oem, ansi);
  return ansi;
}

// A message to the spelling program. A program that died answers 0, which reads as
// "accepted" for a word: the loss is noted so that no answer after it counts.
LRESULT Send(UINT message, WPARAM w, LPARAM l) {
  Client& c = C();
  if (c.server == 0 || c.buffer == nullptr || c.lost) return 0;
  const LRESULT r = SendMessage(c.server, message, w, l);
  if (r == 0 && !IsWindow(c.server)) c.lost = true;
  return r;
}

int16_t High(LRESULT r) { return static_cast<int16_t>((static_cast<uint32_t>(r) >> 16) & 0xFFFF); }
int16_t Low(LRESULT r) { return static_cast<int16_t>(static_cast<uint32_t>(r) & 0xFFFF); }

std::string ListString(uint16_t index) {
  char buf[128] = {};
  LoadResStringCopy(APP_STRING_LIST, index, sizeof buf, buf);
  return buf;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

std::string ProgramFolder() {
  char dir[APP_PATH_SIZE] = {};
  if (ModulePath(dir) != 0) return "";
  return dir;
}

bool HasLetter(const std::string& w) {
  return std::any_of(w.begin(), w.end(), [](unsigned char c) { return std::isalpha(c) || c >= 0x80; });
}

}  // namespace

// ---- The client ----

int SpellStartServer(const char* programDirectory) {
  Client& c = C();
  if (!EnsureBuffer()) return 0;
  const std::string cls = ListString(188).empty() ? "Dravspell" : ListString(188);
  c.lost = false;
  c.server = FindWindow(cls.c_str(), nullptr);
  if (c.server != 0) return 1;
  const std::string program = ListString(187).empty() ? "OXELSPELL" : ListString(187);
  const std::string line = Join(programDirectory ? programDirectory : "", program) + " " + cls;
  if (WinExec(line.c_str(), SW_HIDE) < 33) return 0;
  // The started program makes its window as it starts: wait for it a little, serving
  // what comes meanwhile (the new program's start-up may send to this one's windows).
  for (int i = 0; i < 200 && c.server == 0; ++i) {
    c.server = FindWindow(cls.c_str(), nullptr);
    if (c.server != 0) break;
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return c.server != 0;
}

int SpellOpenDicts(const char* mainPath, int languageIndex, const char* userPath, int32_t* result) {
  if (result) *result = -1;
  if (Send(WM_DICT_ATTACH, 0, 0) == 0) return -1;
  const ATOM main = GlobalAddAtom(mainPath ? mainPath : "");
  const ATOM user = userPath != nullptr && userPath[0] ? GlobalAddAtom(userPath) : 0;
  const LRESULT r = Send(WM_DICT_OPEN, static_cast<WPARAM>(SpellLanguageNumber(languageIndex) + 1024),
                         static_cast<LPARAM>(static_cast<uint32_t>(main) | (static_cast<uint32_t>(user) << 16)));
  GlobalDeleteAtom(main);
  if (user) GlobalDeleteAtom(user);
  if (result) *result = static_cast<int32_t>(r);
  if (High(r) < 0) {
    // The attach would otherwise keep the spelling program running for nobody.
    Send(WM_DICT_DETACH, 0, 0);
    return -1;
  }
  return 0;
}

int SpellCheckWord(const char* word, int* start, int* length, char* checked, char* replacement) {
  const std::string w = word ? word : "";
  if (replacement) replacement[0] = 0;
  if (w.size() > static_cast<size_t>(SPELL_WORD_MAX)) return -5;
  Put(w);
  const LRESULT r = Send(WM_DICT_CHECKWORD, 0, Buffer());
  const LRESULT span = Send(WM_DICT_WORDSPAN, 0, 0);
  int s = High(span), n = Low(span);
  if (s < 0 || s > static_cast<int>(w.size())) s = 0;
  if (n <= 0 || s + n > static_cast<int>(w.size())) n = static_cast<int>(w.size()) - s;
  if (start) *start = s;
  if (length) *length = n;
  const std::string part = w.substr(static_cast<size_t>(s), static_cast<size_t>(n));
  if (checked) std::snprintf(checked, SPELL_WORD_MAX + 1, "%s", part.c_str());
  if (High(r) >= 0) return Low(r);
  if (replacement) {
    Put(part);
    if (Send(WM_DICT_GETREPLACE, 0, Buffer()) != 0) std::snprintf(replacement, SPELL_WORD_MAX + 1, "%s", Get().c_str());
  }
  const int16_t low = Low(r);
  return low == -30 || low == -500 ? -500 : -499;
}

void SpellSkipWord(const char* word, const char* replacement) {
  if (replacement != nullptr) {
    char oem[kBufferSize] = {};
    char in[kBufferSize] = {};
    std::snprintf(in, sizeof in, "%.*s", kBufferSize - 1, word ? word : "");
    AnsiToOem(in, oem);
    const ATOM a = GlobalAddAtom(oem);
    Put(replacement);
    Send(WM_DICT_SETREPLACE, a, Buffer());
    if (a) GlobalDeleteAtom(a);
  } else {
    Put(word ? word : "");
    Send(WM_DICT_SKIPWORD, 0, Buffer());
  }
}

void SpellAddWord(const char* word) {
  const std::string w = word ? word : "";
  Put(w);
  Send(WM_DICT_ADDWORD, 0, Buffer());
  const std::string variant = SpellCaseVariant(w);
  if (!variant.empty()) {
    Put(variant);
    Send(WM_DICT_ADDWORD, 0, Buffer());
  }
}

int SpellGetAlternatives(int* count, char alternatives[SPELL_ALT_MAX][SPELL_WORD_MAX + 1]) {
  int n = 0;
  Send(WM_DICT_SUGGEST, 0, 0);
  for (int i = 0; i < SPELL_ALT_MAX && C().buffer != nullptr; ++i) {
    C().buffer[0] = 0;
    Send(WM_DICT_GETALT, static_cast<WPARAM>(i), Buffer());
    const std::string alt = Get();
    if (alt.empty()) break;
    std::snprintf(alternatives[n++], SPELL_WORD_MAX + 1, "%s", alt.c_str());
  }
  if (count) *count = n;
  return n == 0 ? -1 : n;
}

void SpellClose() {
  Send(WM_DICT_SAVEUSER, 0, 0);
  // The spelling program ends at the detach that leaves it no client: its window
  // going away then is no loss.
  const bool lost = C().lost;
  Send(WM_DICT_DETACH, 0, 0);
  C().lost = lost;
}

std::string SpellCaseVariant(const std::string& word) {
  if (word.empty()) return "";
  const unsigned char first = static_cast<unsigned char>(word[0]);
  const bool restHasUpper = std::any_of(word.begin() + 1, word.end(), [](unsigned char c) { return IsCharUpper(c); });
  std::string out = word;
  if (IsCharUpper(first) && !restHasUpper) {
    AnsiLowerBuff(out.data(), static_cast<UINT>(out.size()));
    return out;
  }
  if (IsCharLower(first) && !restHasUpper) {
    AnsiUpperBuff(out.data(), 1);
    return out;
  }
  return "";
}

int SpellLanguageNumber(int index) {
  static constexpr int kNumbers[21] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1, 1, 1, 14, 15, 1, 1};
  return index >= 0 && index <= 20 ? kNumbers[index] : 0;
}

const char* SpellLanguageKey(int index) {
  switch (index) {
    case 1: return "American";
    case 2: return "British";
    case 3: return "French";
    case 5: return "Italian";
    case 6: return "Spanish";
    case 7: return "German";
    case 8: return "Dutch";
    case 10: return "Swedish";
    default: return "";
  }
}

std::string SpellMainDictionaryPath(int index, const char* programDirectory) {
  const char* key = SpellLanguageKey(index);
  if (key[0] == 0) return "";
  char value[APP_PATH_SIZE] = {};
  PrefReadDictionary(key, value, sizeof value);
  if (value[0] == 0) {
    // A profile that names none takes the dictionary the program comes with, when it is
    // there: the key's name in lower case with ".dic" ("american.dic"), beside the program.
    std::string file = key;
    AnsiLowerBuff(file.data(), static_cast<UINT>(file.size()));
    const std::string path = Join(programDirectory ? programDirectory : "", file + ".dic");
    int isDirectory = 0;
    return IOCheckPath(path.c_str(), &isDirectory) == 0 && !isDirectory ? path : "";
  }
  if (value[1] == ':') return value;
  return Join(programDirectory ? programDirectory : "", value);
}

// ---- The user dictionary's file form ----

bool SpellParseUserDictionary(const std::string& text, std::vector<std::string>* words) {
  if (text.empty() || text.back() != 0x1A) return false;
  std::vector<std::string> out;
  std::string w;
  for (char ch : text) {
    if (ch == 0 || ch == 0x1A) break;
    if (ch == '\r' || ch == '\n') {
      if (!w.empty()) out.push_back(w);
      w.clear();
      continue;
    }
    w += ch;
    if (w.size() > static_cast<size_t>(SPELL_WORD_MAX)) return false;
  }
  if (!w.empty()) out.push_back(w);
  for (std::string& word : out) {
    std::string ansi(word.size() + 1, '\0');
    OemToAnsi(word.c_str(), ansi.data());
    word = ansi.c_str();
  }
  if (words) *words = out;
  return true;
}

std::string SpellFormatUserDictionary(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    std::string oem(w.size() + 1, '\0');
    AnsiToOem(w.c_str(), oem.data());
    out += oem.c_str();
    out += "\r\n";
  }
  out += '\x1A';
  return out;
}

uint32_t SpellUserDictionarySize() {
  IOFile* f = nullptr;
  int isDirectory = 0;
  if (C().userPath.empty() || IOCheckPath(C().userPath.c_str(), &isDirectory) != 0 || isDirectory) return 0;
  if (IOOpen(C().userPath.c_str(), 0x21, &f) != 0) return 0;
  uint32_t size = 0;
  IOGetSize(f, &size);
  IOClose(f, 0);
  return size;
}

std::string SpellText(uint16_t id) {
  char buf[256] = {};
  LoadString(App().resources, id, buf, sizeof buf);
  return buf;
}

// ---- Checking ----

namespace {

std::string Selected(TeBlock* b) {
  const uint32_t n = TeBlockSelectedTextSize(b, 1);
  std::string s(n + 1, '\0');
  TeBlockCopySelectedText(b, 1, s.data());
  s.resize(std::strlen(s.c_str()));
  return s;
}

std::string WholeText(TeBlock* b) {
  TeBlockSaveSelection(b);
  TeBlockSelectUnit(b, 7, 1, 1);
  std::string s = Selected(b);
  TeBlockRestoreSelection(b);
  return s;
}

// About 84 characters of the text round the word, and the word's offset in them.
// The block's plain text writes paragraph ends, line breaks and tabs as "<=", "<-"
// and "<|" and a "<" as "<<": the context line shows them as a space and a "<".
void MakeContext(SpellCheckState* st, const std::string& text, size_t at) {
  std::string shown;
  size_t shownAt = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i >= at && shownAt == std::string::npos) shownAt = shown.size();
    char ch = text[i];
    if (ch == '<' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '<' || next == '=' || next == '-' || next == '|') {
        ch = next == '<' ? '<' : ' ';
        ++i;
      }
    }
    if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
    shown += ch;
  }
  if (shownAt == std::string::npos) shownAt = shown.size();
  const size_t from = shownAt > 40 ? shownAt - 40 : 0;
  st->context = shown.substr(from, 84);
  st->wordOffset = static_cast<int>(shownAt - from);
}

// Tagged text of a plain replacement: '<' stands as "<<".
std::string Tagged(const std::string& plain) {
  std::string out;
  for (char ch : plain) {
    out += ch;
    if (ch == '<') out += '<';
  }
  return out;
}

// Puts text in place of the selection of the text being checked.
void ReplaceSelection(SpellCheckState* st, const std::string& text) {
  if (st->object != nullptr) {
    const std::string t = Tagged(text);
    TextObjInsertText(st->object, t.c_str(), (4u << 16) | static_cast<uint32_t>(t.size() & 0xFFFF));
    // The text may now take other lines than before: the page is painted again
    // whole, so nothing of the old text stays under the new.
    if (st->pres != nullptr && st->pres->hwndDraw) InvalidateRect(st->pres->hwndDraw, nullptr, TRUE);
    else OogsRedraw(st->object->context, st->object);
  } else {
    TeBlockInsertText(st->block, 3, text.c_str(), static_cast<uint32_t>(text.size()));
    if (st->pres && st->pres->viewMode == VIEWMODE_OUTLINER && st->block == OtlGetText(st->pres))
      OtlTextChanged(st->pres);
  }
  st->changed |= 1;
}

// With the caret just after a replacement, selects the replacement's first word
// (first) or its last. The caret is followed by what followed the replaced word, a
// gap or the text's end, so the word that ends at it is the replacement's last.
void SelectReplaced(TeBlock* b, const std::string& replacement, bool first) {
  TeBlockSelectUnit(b, 3, 0, 1);
  if (!first) return;
  int words = 0;
  for (size_t i = 0; i < replacement.size(); ++i)
    if (replacement[i] != ' ' && (i == 0 || replacement[i - 1] == ' ')) ++words;
  for (int i = 1; i < words; ++i) TeBlockSelectUnit(b, 3, 3, 1);
}

// Checks the selected word: 0 go on, 1 cancelled, 3 replaced, 4 replaced and check
// again, 5 replaced by nothing, 6 kept.
int CheckOne(SpellCheckState* st, const std::string& word, size_t wordAt, const std::string& text) {
  int start = 0, length = 0;
  char checked[SPELL_WORD_MAX + 1] = {}, stored[SPELL_WORD_MAX + 1] = {};
  st->flags &= static_cast<uint16_t>(~SPELL_FLAG_LONG);
  std::string w = word;
  if (SpellProgramLost()) return 1;
  int r = SpellCheckWord(w.c_str(), &start, &length, checked, stored);
  if (SpellProgramLost()) return 1;
  if (r == -5) {
    w = w.substr(0, SPELL_WORD_MAX);
    st->flags |= SPELL_FLAG_LONG;
    start = 0;
    length = static_cast<int>(w.size());
    std::snprintf(checked, sizeof checked, "%s", w.c_str());
  } else if (r >= 0) {
    st->lastResult = r;
    return 0;
  }
  st->lastResult = r;
  st->word = checked;
  st->alternativesFetched = 0;
  st->textLength = static_cast<int>(text.size());
  // A replacement kept from Replace All is taken without asking, unless it would
  // make a text of limited length too long; the user is asked then.
  const int room = SpellReplacementRoom(st);
  auto fits = [room](const std::string& x) { return room < 0 || static_cast<int>(x.size()) <= room; };
  std::string replacement;
  if (auto it = st->replaceAll.find(st->word); it != st->replaceAll.end() && fits(it->second)) {
    replacement = it->second;
  } else if (stored[0] != 0 && fits(stored)) {
    replacement = stored;
  } else {
    MakeContext(st, text, wordAt + static_cast<size_t>(start));
    st->replacement = st->word;
    st->recheck = 0;
    const int answer = SpellRunCheckDialog(st);
    if (answer == SPELL_DLG_CANCEL) return 1;
    if (answer != SPELL_DLG_REPLACE) return 6;
    replacement = st->replacement;
  }
  // The part before the checked span, the replacement and the part after it.
  const std::string whole = word.substr(0, static_cast<size_t>(start)) + replacement +
                            (static_cast<size_t>(start + length) < word.size() ? word.substr(static_cast<size_t>(start + length)) : "");
  if ((st->flags & SPELL_FLAG_FIXED) != 0) return 6;
  ReplaceSelection(st, whole);
  if (std::all_of(replacement.begin(), replacement.end(), [](char c) { return c == ' '; })) return 5;
  return st->recheck ? 4 : 3;
}

// Walks a text word by word from its start: 1 when the user cancelled.
int CheckBlock(SpellCheckState* st) {
  TeBlock* b = st->block;
  if (b == nullptr || !TeBlockSelectUnit(b, 3, 1, 1)) return 0;
  std::string text = WholeText(b);
  size_t searchFrom = 0;
  for (int steps = 0; steps < 200000; ++steps) {
    const std::string word = Selected(b);
    bool step = true;
    // A word in brackets or quotes is checked too: the spelling program leaves the
    // punctuation round it out of the check and says which part it checked.
    if (HasLetter(word)) {
      size_t at = text.find(word, searchFrom);
      if (at == std::string::npos) at = searchFrom < text.size() ? searchFrom : 0;
      const int r = CheckOne(st, word, at, text);
      if (r == 1) return 1;
      if (r >= 3 && r <= 5) {
        // The replaced text: the caret stands after it. A replacement to be checked
        // again is checked from its first word; otherwise the walk goes on after it.
        text = WholeText(b);
        searchFrom = at;
        if (r == 4 && !st->replacement.empty() && st->replacement[0] != ' ') {
          SelectReplaced(b, st->replacement, true);
          step = false;
        } else {
          SelectReplaced(b, st->replacement, false);
          searchFrom = at + 1;
        }
      } else {
        searchFrom = at + word.size();
      }
    }
    if (step && !TeBlockSelectUnit(b, 3, 4, 1)) break;
  }
  return 0;
}

std::string PlaceOf(PresInst* pres, GPage* page) {
  const bool master = page->list == pres->masters;
  GPageList* list = master ? pres->masters : pres->pages;
  char line[160];
  std::snprintf(line, sizeof line, "%s %s %d %s %d", master ? ListString(19).c_str() : "", ListString(18).c_str(),
                GPageListIndexOf(list, page), ListString(20).c_str(), GPageListCount(list));
  std::string s = line;
  if (!s.empty() && s[0] == ' ') s.erase(0, 1);
  return s + ": " + page->name;
}

}  // namespace

// The story of the temporary blocks in which chart and metafile texts are checked:
// made with the first such text, destroyed at the end of the command.
struct SpellScratch {
  MMHeapHandle heap = nullptr;  // first: the story reads its heap from here
  TeStory* story = nullptr;
};

namespace {

TeBlock* ScratchBlock(SpellCheckState* st, const std::string& text) {
  if (st->scratch == nullptr) {
    st->scratch = new SpellScratch;
    st->scratch->heap = MMHeapCreate("Spelling", 0, 0, 0);
    if (st->scratch->heap && st->pres->textEngine)
      st->scratch->story = TeStoryCreate(st->pres->textEngine, st->scratch);
  }
  if (st->scratch->story == nullptr) return nullptr;
  TeBlock* b = TeBlockCreate(st->scratch->story, nullptr, 0, 0);
  if (b == nullptr) return nullptr;
  TeBlockInsertText(b, 3, text.c_str(), static_cast<uint32_t>(text.size()));
  return b;
}

void DestroyScratch(SpellCheckState* st) {
  if (st->scratch == nullptr) return;
  if (st->scratch->story) TeStoryDestroy(st->scratch->story, 1);
  if (st->scratch->heap) MMHeapKill(st->scratch->heap);
  delete st->scratch;
  st->scratch = nullptr;
}

// Checks one chart or metafile text in a temporary block: 1 when cancelled. A
// corrected text is left in *text with *changed set.
int CheckLooseText(SpellCheckState* st, std::string* text, int kind, bool fixed, int limit, bool* changed) {
  *changed = false;
  TeBlock* b = ScratchBlock(st, *text);
  if (b == nullptr) {
    ErrPush(ERR_ERROR, 9367);
    return 1;
  }
  TeBlock* const block = st->block;
  OogsObject* const object = st->object;
  const int before = st->changed;
  st->block = b;
  st->object = nullptr;
  st->targetKind = kind;
  st->flags = fixed ? SPELL_FLAG_FIXED : 0;
  st->textLimit = limit;
  st->changed = 0;
  const int cancelled = CheckBlock(st);
  if (st->changed && !fixed) {
    *text = WholeText(b);
    *changed = true;
  }
  TeBlockDestroy(b);
  st->block = block;
  st->object = object;
  st->targetKind = 0;
  st->flags = 0;
  st->textLimit = 0;
  st->changed = before;
  return cancelled;
}

ChartRecord* ChartOf(const OogsObject* o) { return reinterpret_cast<ChartRecord*>(ObjPropGet(o, PROP_CHART)); }

// Checks a chart text by text; corrections go back into the chart, which is drawn
// again. Texts fed by a data link are only shown: they would be overwritten.
int CheckChart(SpellCheckState* st, ChartRecord* chart, int* pageChanged) {
  char buffer[256];
  int kind = 0, cancelled = 0;
  bool any = false;
  for (uint32_t at = 0; !cancelled && (at = ChGetNextText(chart, at, buffer, sizeof buffer, &kind)) != 0;) {
    ChTextSlot slot;
    ChTextSlotDescribe(chart, ChTextPositionSlot(at), &slot);
    std::string text = buffer;
    bool changed = false;
    cancelled = CheckLooseText(st, &text, 1, kind == -1, slot.textLength, &changed);
    if (changed && ChSetTextAt(chart, ChTextPositionSlot(at), ChTextPositionIndex(at), text.c_str())) any = true;
  }
  if (any) {
    ChRefresh(chart);
    // The chart's drawing is made again as it paints; the page view paints it whole,
    // so that every corrected text shows, not only what the dialogs uncover.
    if (st->pres->hwndDraw) InvalidateRect(st->pres->hwndDraw, nullptr, TRUE);
    *pageChanged = 1;
  }
  return cancelled;
}

struct MetafileWalk {
  SpellCheckState* st;
  int cancelled;
};

int16_t CheckMetafileText(PresInst*, void* context, const char* text, uint16_t length) {
  auto* walk = static_cast<MetafileWalk*>(context);
  if (text == nullptr || length == 0) return 1;
  std::string t(text, ::strnlen(text, length));
  bool changed = false;
  walk->cancelled = CheckLooseText(walk->st, &t, 2, true, 0, &changed);
  return walk->cancelled ? 0 : 1;
}

// Checks the text objects of one object (a group member by member), a chart's
// texts with Include Graphs, and a metafile's texts: 1 when cancelled.
int CheckObject(SpellCheckState* st, OogsObject* o, int* pageChanged) {
  if (o == nullptr) return 0;
  if (ChartRecord* chart = ChartOf(o)) return st->includeGraphs ? CheckChart(st, chart, pageChanged) : 0;
  if (MfIsMetafile(o)) {
    MetafileWalk walk{st, 0};
    MfEnumText(st->pres, nullptr, o, CheckMetafileText, &walk);
    return walk.cancelled;
  }
  if (OogsGetType(o) == OOGS_GROUP) {
    for (OogsObject* m = GroupFirstChild(o); m; m = m->next)
      if (CheckObject(st, m, pageChanged)) return 1;
    return 0;
  }
  TeBlock* b = TextObjBlock(o);
  if (b == nullptr) return 0;
  st->block = b;
  st->object = o;
  st->targetKind = 0;
  st->flags = 0;
  const int before = st->changed;
  st->changed = 0;
  TeBlockSaveSelection(b);
  const int cancelled = CheckBlock(st);
  TeBlockRestoreSelection(b);
  if (st->changed) *pageChanged = 1;
  st->changed |= before;
  return cancelled;
}

// Checks a page's objects from the front-most to the back-most: 1 when cancelled.
int CheckPage(SpellCheckState* st, GPage* page) {
  if (page == nullptr || page->context == nullptr) return 0;
  st->place = PlaceOf(st->pres, page);
  int changed = 0, cancelled = 0;
  for (OogsObject* o = OogsFirstObject(page->context); o && !cancelled; o = OogsStepObject(o, 2))
    cancelled = CheckObject(st, o, &changed);
  if (changed) {
    PageBmpDrop(page);
    if (page->list == st->pres->masters && st->pres->hwndDraw) InvalidateRect(st->pres->hwndDraw, nullptr, TRUE);
    st->changed |= 2;
  }
  return cancelled;
}

// The word at or before the caret of a block: 1 when cancelled.
int CheckCaretWord(SpellCheckState* st) {
  TeBlock* b = st->block;
  if (b == nullptr || !TeBlockSelectUnit(b, 3, 0, 1) || !HasLetter(Selected(b))) {
    ErrPush(ERR_ERROR, SPELL_ERR_NO_WORD);
    return 0;
  }
  std::string word = Selected(b);
  if (word.size() > 74) word.resize(74);
  const std::string text = WholeText(b);
  size_t at = text.find(word);
  if (at == std::string::npos) at = 0;
  int r = CheckOne(st, word, at, text);
  if (r == 0) {
    SpellMessage("\"" + word + "\"", SpellText(SPELL_STR_CORRECT));
    return 0;
  }
  for (int again = 0; r == 4 && again < 20; ++again) {
    SelectReplaced(b, st->replacement, true);
    word = Selected(b);
    r = CheckOne(st, word, at, WholeText(b));
  }
  return r == 1;
}

// Reports (id 0: the message is pushed already) and grays Spell Check for the presentation.
void Fail(PresInst* pres, uint16_t id) {
  if (id != 0) ErrPush(ERR_ERROR, id);
  ErrShow();
  if (pres) pres->spellAvailable = 0;
}

int CurrentLanguage() {
  int index = PrefGetInt(PREF_DICTIONARY);
  if (index <= 0) index = std::atoi(ListString(186).c_str());
  return index >= 1 && index <= 25 ? index : 1;
}

bool Exists(const std::string& path) {
  int dir = 0;
  return !path.empty() && IOCheckPath(path.c_str(), &dir) == 0 && !dir;
}

}  // namespace

void SpellCheckCmd(uint16_t, PresInst* pres, uint16_t kind, uint16_t includeGraphs) {
  if (pres == nullptr) return;
  Client& c = C();
  if (!EnsureBuffer()) {
    Fail(pres, 9367);
    return;
  }
  const std::string dir = ProgramFolder();
  if (!SpellStartServer(dir.c_str())) {
    Fail(pres, SPELL_ERR_START);
    return;
  }
  SpellCheckState st;
  st.pres = pres;
  st.includeGraphs = includeGraphs;
  // The target: the outline, or the text being edited.
  TeBlock* target = nullptr;
  OogsObject* edited = nullptr;
  if (pres->viewMode == VIEWMODE_OUTLINER) {
    target = OtlGetText(pres);
  } else if (pres->textEditObject != nullptr) {
    edited = static_cast<OogsObject*>(pres->textEditObject);
    target = TextObjBlock(edited);
  }
  if (target) TeBlockShowCaret(target, 0);

  const int language = CurrentLanguage();
  if (c.mainIndex != language || c.mainPath.empty()) {
    c.mainIndex = language;
    c.mainPath = SpellMainDictionaryPath(language, dir.c_str());
  }
  std::string userName = ListString(160);
  if (userName.empty()) userName = "CUSTOM.SPL";
  c.userPath = Join(dir, userName);

  auto giveBack = [&] {
    if (target) TeBlockShowCaret(target, 1);
    ErrShow();
  };
  if (kind != 5 && !Exists(c.mainPath)) {
    Fail(pres, SPELL_ERR_NO_DICT);
    giveBack();
    return;
  }
  if (kind == 5) {
    std::vector<std::string> names;
    std::vector<int> indexes;
    int current = 0;
    for (int i = 1; i <= 25; ++i) {
      if (SpellLanguageKey(i)[0] == 0 || !Exists(SpellMainDictionaryPath(i, dir.c_str()))) continue;
      if (i == language) current = static_cast<int>(names.size());
      names.push_back(ListString(static_cast<uint16_t>(256 + i)));
      indexes.push_back(i);
    }
    if (names.empty()) {
      Fail(pres, SPELL_ERR_NO_DICT);
      giveBack();
      return;
    }
    const int chosen = SpellRunLanguageDialog(names, current);
    if (chosen >= 0 && chosen < static_cast<int>(indexes.size())) {
      PrefSetInt(PREF_DICTIONARY, indexes[static_cast<size_t>(chosen)]);
      c.mainIndex = indexes[static_cast<size_t>(chosen)];
      c.mainPath = SpellMainDictionaryPath(c.mainIndex, dir.c_str());
    }
    giveBack();
    return;
  }
  if (kind == 4) {
    if (!Exists(c.userPath)) {
      IOFile* f = nullptr;
      if (IOOpen(c.userPath.c_str(), 0x24, &f) != 0) {
        ErrPush1(ERR_ERROR, 9340, c.userPath.c_str());
        Fail(pres, 0);
        giveBack();
        return;
      }
      uint16_t wrote = 0;
      const char end = 0x1A;
      const bool ok = IOWrite(f, &end, 1, &wrote) == 0 && wrote == 1;
      IOClose(f, 0);
      if (!ok) {
        ErrPush1(ERR_ERROR, 9342, c.userPath.c_str());
        Fail(pres, 0);
        giveBack();
        return;
      }
    }
    int32_t result = 0;
    const bool opened = SpellOpenDicts(c.mainPath.c_str(), language, nullptr, &result) == 0;
    if (!opened) {
      Fail(pres, SPELL_ERR_OPEN);
      giveBack();
      return;
    }
    SpellRunUserDictionary(c.userPath);
    SpellClose();
    giveBack();
    return;
  }

  int32_t result = 0;
  if (SpellOpenDicts(c.mainPath.c_str(), language, c.userPath.c_str(), &result) != 0) {
    Fail(pres, SPELL_ERR_OPEN);
    giveBack();
    return;
  }
  if (pres->hwndPres) ModeIndPush(pres->hwndPres, MODEIND_SPELL, 1);
  BusyBegin();
  int cancelled = 0;
  const bool outline = pres->viewMode == VIEWMODE_OUTLINER;
  if (kind == 1 && target != nullptr) {
    st.block = target;
    st.object = edited;
    st.place = outline || pres->currentPage == nullptr ? SpellText(SPELL_STR_OUTLINE) : PlaceOf(pres, pres->currentPage);
    cancelled = CheckCaretWord(&st);
  } else if ((kind == 2 || kind == 1) && outline && target != nullptr) {
    st.block = target;
    st.object = nullptr;
    st.place = SpellText(SPELL_STR_OUTLINE);
    TeBlockSaveSelection(target);
    cancelled = CheckBlock(&st);
    TeBlockRestoreSelection(target);
  } else if (kind == 2 || (kind == 1 && pres->viewMode == VIEWMODE_PAGE)) {
    // The current page, then its master, that master's master and so on.
    int guard = GPageListCount(pres->masters) + 2;
    for (GPage* p = pres->currentPage; p && !cancelled && guard-- > 0; p = p->master) cancelled = CheckPage(&st, p);
  } else {
    for (int i = 1; i <= GPageListCount(pres->pages) && !cancelled; ++i) cancelled = CheckPage(&st, GPageListNth(pres->pages, i));
    for (int i = 1; i <= GPageListCount(pres->masters) && !cancelled; ++i)
      cancelled = CheckPage(&st, GPageListNth(pres->masters, i));
  }
  if (outline && (st.changed & 2)) OtlRebuild(pres);
  if (st.changed) UndoDataChanged(pres, 1, (st.changed & 2) != 0);
  SpellClose();
  if (pres->hwndPres) ModeIndRemove(pres->hwndPres, MODEIND_SPELL);
  BusyEnd();
  DestroyScratch(&st);
  if (SpellProgramLost()) {
    // The spelling program went away mid-check: the corrections made so far stay,
    // the rest of the walk is not done, and that is said rather than "complete".
    c.server = 0;
    Fail(pres, SPELL_ERR_START);
  } else if (!cancelled && !(kind == 1 && target != nullptr)) {
    // A check of the word at the caret says its own result.
    SpellMessage(SpellText(SPELL_STR_COMPLETE), "");
  }
  giveBack();
}

int SpellMenuCommand(PresInst* pres, int command) {
  int kind = 0;
  switch (command) {
    case SPELL_CMD_WORD: kind = 1; break;
    case SPELL_CMD_PAGE: kind = 2; break;
    case SPELL_CMD_PRESENTATION: kind = 3; break;
    case SPELL_CMD_DICTIONARY: kind = 4; break;
    case SPELL_CMD_LANGUAGE: kind = 5; break;
    default: return 0;
  }
  HMENU menu = GetMenu(App().frame);
  const uint16_t graphs = menu != 0 && (GetMenuState(menu, SPELL_CMD_INCLUDE_GRAPHS, MF_BYCOMMAND) & MF_CHECKED) ? 1 : 0;
  SpellCheckCmd(0, pres, static_cast<uint16_t>(kind), graphs);
  return 1;
}

namespace {
int SpellUsable(PresInst* pres) { return pres != nullptr && pres->spellAvailable != 0; }
}  // namespace

void SpellResetForTest() {
  Client& c = C();
  // The block is made again when next needed, so that it is shared with the programs
  // this run meets.
  if (c.handle != 0) {
    GlobalUnlock(c.handle);
    GlobalFree(c.handle);
  }
  c.handle = 0;
  c.buffer = nullptr;
  c.server = 0;
  c.mainIndex = 0;
  c.mainPath.clear();
  c.userPath.clear();
  c.lost = false;
}

bool SpellProgramLost() { return C().lost; }

int SpellReplacementRoom(const SpellCheckState* st) {
  if (st == nullptr || st->textLimit <= 0) return -1;
  const int rest = st->textLength - static_cast<int>(st->word.size());
  return std::max(0, st->textLimit - rest);
}

void SpellRegister() {
  CmdSeamHooks hooks = CmdSeams();
  hooks.spellUsable = SpellUsable;
  CmdSeamInstall(&hooks);
}

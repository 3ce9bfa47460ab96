// The spelling server: a window that is never shown, answering the protocol's
// messages synchronously, and ending when its last client detaches or ends
// (or when no client came within 15 seconds of its start).
#include "speller/dictserver.h"

#include <algorithm>
#include <cstring>

#include "win/atoms.h"

namespace dict {
namespace {

// Atom names hold at most 255 characters; paths on this system can be that long.
constexpr int kPathMax = 256;

// Cuts the result to its low 16 bits and sign-extends it, so -500 reaches the caller as a negative
// LRESULT; values from 32768 up would turn negative.
LRESULT Result16(int r) { return static_cast<LRESULT>(static_cast<int16_t>(r)); }

// Copies the text of the shared block into a private buffer: false when it has
// no end within max characters (the block carries at most 64).
bool TakeText(LPARAM lParam, char* out, int max) {
  const char* in = reinterpret_cast<const char*>(lParam);
  out[0] = 0;
  if (!in) return false;
  // Reads up to max + 1 characters, so out needs max + 1 bytes: with max 64, a text of 64
  // characters passes when its end is at index 64.
  for (int i = 0; i <= max; ++i) {
    out[i] = in[i];
    if (in[i] == 0) return true;
  }
  out[0] = 0;
  return false;
}

// Writes up to kTextMax + 1 bytes, the end included, so the caller's block must be at least that
// large; longer text is cut.
void PutText(LPARAM lParam, const char* text) {
  char* out = reinterpret_cast<char*>(lParam);
  if (!out) return;
  size_t n = strnlen(text, kTextMax);
  std::memcpy(out, text, n);
  out[n] = 0;
}

// Both conditions count: openLanguage stays 0 after a failed open, and file is negative when no
// main dictionary is held.
bool Opened(const DictServer& s) { return s.openLanguage != 0 && s.context.main.file >= 0; }

long FileSize(const char* path) {
  int h = -1;
  if (DictFileOpen(&h, path, 0) < 0) return -1;
  long size = DictFileSeek(h, 0, 2);
  DictFileClose(h);
  return size;
}

// The low byte of wParam is the language, the bits above it are options, and lParam carries two
// atoms: main path low, user path high. A request for the language already open gets the stored
// result at once, without a look at its options or paths.
LRESULT DictOpen(DictServer& s, WPARAM wParam, LPARAM lParam) {
  const int language = static_cast<int>(wParam & 0xFF);
  if (s.openLanguage != 0 && language == s.openLanguage) return static_cast<LRESULT>(s.openResult);
  DictContext& c = s.context;
  if (s.openLanguage != 0) {
    DictMainClose(c.main);
    DictUserClose(c.user);
  }
  // Stays 0 until everything has opened, so any early return below leaves the server answering as
  // not opened.
  s.openLanguage = 0;
  c.userLoaded = false;
  DictResetState(c);
  c.optUserSuggest = wParam & kOptUserSuggest;
  c.optDoubled = wParam & kOptDoubled;
  c.optSplit = wParam & kOptSplit;
  c.optSentence = wParam & kOptSentence;
  if (language == 0 || language > 22) return -1;
  // Only the context sees 14 and 15 as 1; openLanguage keeps the number asked for, so a repeated
  // request still compares equal.
  c.language = language == 14 || language == 15 ? 1 : language;

  char path[kPathMax] = {};
  ATOM mainAtom = static_cast<ATOM>(lParam & 0xFFFF), userAtom = static_cast<ATOM>((lParam >> 16) & 0xFFFF);
  if (!mainAtom || !GlobalGetAtomName(mainAtom, path, sizeof path) || DictMainLoad(c.main, path) != 0) {
    DictMainClose(c.main);
    return -1;
  }
  char user[kPathMax] = {};
  if (userAtom) GlobalGetAtomName(userAtom, user, sizeof user);
  s.userPath = user;
  if (!user[0]) {
    // With no user dictionary the open succeeds with 0 and userLoaded stays false, which turns
    // adding and saving words into no-ops.
    c.optUserSuggest = false;
    s.openResult = 0;
    s.openLanguage = language;
    return 0;
  }
  // Measured before DictUserOpen, which may create the file or append an end mark. A missing or
  // empty file gives 1. The client tests the sign of the high word: 70000 is 0x00011170, high word
  // 1, accepted, while -1 has 0xFFFF there and fails.
  long size = FileSize(user);
  long result = size > 0 ? size : 1;
  // The buffer sizes come from the main dictionary's header, so this must follow DictMainLoad.
  DictUserInit(c.user, c.main.addBufferSize, c.main.userWordLimit);
  if (DictUserOpen(c.user, user) != 0) {
    DictUserClose(c.user);
    DictMainClose(c.main);
    return -1;
  }
  c.userLoaded = true;
  s.openLanguage = language;
  s.openResult = result;
  return static_cast<LRESULT>(result);
}

LRESULT DictCheckWord(DictServer& s, LPARAM lParam) {
  char word[kTextMax + 1];
  // A text refused unchecked leaves no last word: alternatives asked for next
  // must not be those of the word checked before it.
  if (!TakeText(lParam, word, kTextMax)) {
    s.context.word[0] = 0;
    return Result16(-5);
  }
  if (!Opened(s)) return Result16(-1);
  return Result16(DictCheck(s.context, word));
}

LRESULT DictSkipWord(DictServer& s, LPARAM lParam) {
  char word[kTextMax + 1];
  if (!TakeText(lParam, word, kTextMax)) return Result16(-3);
  // The skip list works without an open dictionary; only the length limit then falls back to
  // kTextMax.
  int limit = Opened(s) ? s.context.main.maxWordLen : kTextMax;
  return Result16(DictSkipAdd(s.context.user, word, limit));
}

// Two texts are needed but the block holds one, so the word travels as a global atom and the
// replacement in the block, limited to kTextMax - 1 characters.
LRESULT DictSetReplace(DictServer& s, WPARAM wParam, LPARAM lParam) {
  char word[kTextMax + 1] = {}, replacement[kTextMax + 1];
  if (!GlobalGetAtomName(static_cast<ATOM>(wParam & 0xFFFF), word, sizeof word)) return Result16(-1);
  if (!TakeText(lParam, replacement, kTextMax - 1)) return Result16(-1);
  return Result16(DictReplaceAdd(s.context.user, word, replacement));
}

// The block is both input and output: the word is copied out first, then overwritten by the
// replacement. On 0 the block is left as it was.
LRESULT DictGetReplace(DictServer& s, LPARAM lParam) {
  char word[kTextMax + 1], replacement[kTextMax + 1];
  if (!TakeText(lParam, word, kTextMax)) return 0;
  if (!DictReplaceFind(s.context.user, word, replacement, sizeof replacement)) return 0;
  PutText(lParam, replacement);
  return 1;
}

LRESULT DictAddUserWord(DictServer& s, LPARAM lParam) {
  char word[kTextMax + 1];
  if (!TakeText(lParam, word, kTextMax) || !s.context.userLoaded) return 0;
  // -1 means the add buffer is full. A successful save writes its words to the file and empties
  // it, so the second attempt has room.
  if (DictUserAdd(s.context.user, word) == -1 && DictUserSave(s.context.user) == 0) DictUserAdd(s.context.user, word);
  return 0;
}

// Builds the list of alternatives for the last checked word, asking the poll
// window (when one was given) before every block the search reads.
LRESULT DictSuggest(DictServer& s, WPARAM wParam) {
  s.pollWindow = static_cast<HWND>(wParam & 0xFFFF);
  s.pollAnswer = 0;
  // Cleared before the check for an open dictionary, so WM_DICT_GETALT cannot return alternatives
  // of an earlier search.
  for (DictAltSlot& a : s.alternatives) a = DictAltSlot{};
  s.alternativeCount = 0;
  if (!Opened(s)) return 0;
  DictPollFn poll = [&s]() -> int {
    if (!s.pollWindow) return 0;
    s.pollAnswer = static_cast<int16_t>(SendMessage(s.pollWindow, WM_DICT_POLL, 0, 0));
    return s.pollAnswer;
  };
  int r = DictSuggestAll(s.context, s.alternatives, s.alternativeCount, poll);
  // A nonzero answer from the poll window replaces the search's own result; pollAnswer was zeroed
  // above so an earlier search's answer does not count.
  if (s.pollAnswer != 0) return Result16(s.pollAnswer);
  return Result16(r);
}

LRESULT DictGetAlternative(DictServer& s, WPARAM wParam, LPARAM lParam) {
  int i = static_cast<int>(wParam & 0xFFFF);
  // An index past the list yields an empty text, which the client's loop takes as the end: it asks
  // for up to ten, and indexes 8 and 9 always come back empty.
  PutText(lParam, i < 8 && i < s.alternativeCount ? s.alternatives[i].word : "");
  return 0;
}

void EndWhenNoClient(DictServer& s) {
  if (s.clients <= 0) {
    // Shrinking closes the user file on every path but does not write the add buffer, so clients
    // send WM_DICT_SAVEUSER before they detach. userLoaded is then cleared to keep later messages
    // away from the closed file.
    if (s.context.userLoaded && s.openLanguage != 0) DictUserShrink(s.context.user);
    s.context.userLoaded = false;
    PostQuitMessage(0);
  }
}

LRESULT DictAttach(DictServer& s) {
  ++s.clients;
  // The count rises even when the sender is unknown, so clients can exceed the number of entries
  // in attachedPrograms.
  if (const uint64_t program = PlatSendingProgram()) s.attachedPrograms.push_back(program);
  return 1;
}

LRESULT DictDetach(DictServer& s) {
  if (const uint64_t program = PlatSendingProgram()) {
    auto& a = s.attachedPrograms;
    // Removes one entry only: a program that attached twice and detached once is still watched for
    // its other attach.
    if (auto it = std::find(a.begin(), a.end(), program); it != a.end()) a.erase(it);
  }
  --s.clients;
  EndWhenNoClient(s);
  return 0;
}

// A client program that ended without detaching (it crashed or was killed)
// would keep the server running for ever: its attaches are counted out.
void CountOutEndedPrograms(DictServer& s) {
  auto& a = s.attachedPrograms;
  bool dropped = false;
  for (auto it = a.begin(); it != a.end();) {
    if (PlatProgramRuns(*it)) {
      ++it;
      continue;
    }
    it = a.erase(it);
    --s.clients;
    dropped = true;
  }
  // Without a dropped program nothing ends here, so a server still waiting for its first client is
  // left to the idle timer.
  if (dropped) EndWhenNoClient(s);
}

DictServer* gServer = nullptr;

}  // namespace

DictServer& DictServerState() {
  if (!gServer) {
    gServer = new DictServer;
    // A new skip list is all zeros, which FindInList would walk as 999 empty words with no free
    // place; filling it with 0xFF makes it empty.
    DictSkipClear(gServer->context.user);
  }
  return *gServer;
}

void DictServerReset() {
  DictServer& s = DictServerState();
  // The files are closed first because assigning a fresh state would lose their handles.
  DictMainClose(s.context.main);
  DictUserClose(s.context.user);
  s.context.main = DictMain{};
  s = DictServer{};
  DictSkipClear(s.context.user);
}

LRESULT DICTWINDOWPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DictServer& s = DictServerState();
  switch (msg) {
    case WM_DICT_CHECKWORD: return DictCheckWord(s, lParam);
    case WM_DICT_SUGGEST: return DictSuggest(s, wParam);
    case WM_DICT_OPEN: return DictOpen(s, wParam, lParam);
    case WM_DICT_GETALT: return DictGetAlternative(s, wParam, lParam);
    case WM_DICT_SKIPWORD: return DictSkipWord(s, lParam);
    case WM_DICT_CLEARSKIP:
      DictSkipClear(s.context.user);
      DictReplaceClear(s.context.user);
      return 0;
    case WM_DICT_DETACH: return DictDetach(s);
    case WM_DICT_SETREPLACE: return DictSetReplace(s, wParam, lParam);
    case WM_DICT_GETREPLACE: return DictGetReplace(s, lParam);
    case WM_DICT_ATTACH: return DictAttach(s);
    case WM_DICT_ADDWORD: return DictAddUserWord(s, lParam);
    case WM_DICT_SAVEUSER:
      if (s.context.userLoaded) DictUserSave(s.context.user);
      return 0;
    case WM_DICT_WORDSPAN:
      // Length in the low word, offset in the high word: offset 3 and length 5 give 0x00030005,
      // which SpellCheckWord splits again.
      return static_cast<LRESULT>(static_cast<uint32_t>(s.context.checkedLen & 0xFFFF) |
                                  (static_cast<uint32_t>(s.context.checkedOff & 0xFFFF) << 16));
    case WM_TIMER:
      if (wParam == kTimerId) {
        // Windows timers repeat, so the idle timer is killed at its first tick and checks only
        // once; the watch timer keeps running.
        KillTimer(hwnd, kTimerId);
        if (s.clients <= 0) PostQuitMessage(0);
      } else if (wParam == kWatchTimerId) {
        CountOutEndedPrograms(s);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Marks the window's area as painted; otherwise WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

BOOL DictRegisterClass(HINSTANCE instance, const char* className) {
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DICTWINDOWPROC;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = className;
  return RegisterClass(&wc) != 0;
}

HWND DictCreateWindow(HINSTANCE instance, const char* className) {
  HWND hwnd = CreateWindow(className, "Invisible", WS_OVERLAPPEDWINDOW | WS_VSCROLL, 0, 0, 0, 0, 0, 0, instance, nullptr);
  if (hwnd) {
    DictServerState().window = hwnd;
    // The idle timer covers a start that no client follows; the watch timer covers clients that
    // end without detaching.
    SetTimer(hwnd, kTimerId, kIdleMs, nullptr);
    SetTimer(hwnd, kWatchTimerId, kWatchMs, nullptr);
  }
  return hwnd;
}

int DictWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int) {
  std::string className = cmdLine ? cmdLine : "";
  while (!className.empty() && className.back() == ' ') className.pop_back();
  while (!className.empty() && className.front() == ' ') className.erase(className.begin());
  if (className.empty()) className = kClassName;
  // A window of the class already serving means this is a second copy.
  if (previous || FindWindow(className.c_str(), nullptr)) {
    // The posted quit makes the first GetMessage that retrieves it return 0, so the loop below
    // ends and the second copy exits with 1.
    PostQuitMessage(1);
  } else if (!DictRegisterClass(instance, className.c_str()) || !DictCreateWindow(instance, className.c_str())) {
    return 1;
  }
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace dict

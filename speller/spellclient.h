// The client side of the spelling protocol, for the main program's spelling
// front end: finds or starts the spelling program, opens a language and checks,
// skips, replaces and adds words through the shared block and global atoms.
// Each call answers 0 (or its result) or the number of the message to report.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "speller/dictfmt.h"
#include "win/atoms.h"
#include "win/codepage.h"
#include "win/windows.h"

namespace spell {

constexpr int kErrStartFailed = 9418;  // "Spell checking program failed to initialize"
constexpr int kErrOpenFailed = 9405;   // "Spell checking program failed in initialization"
constexpr int kWordTooLong = -5;
constexpr int kNotInDictionary = -500;
constexpr int kOtherError = -499;

struct SpellClient {
  HGLOBAL block = 0;
  char* text = nullptr;  // the 70-byte shared block, locked while the client lives
  HWND server = 0;
};

inline LRESULT Send(const SpellClient& c, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessage(c.server, msg, wParam, lParam);
}
inline LPARAM Block(const SpellClient& c) { return reinterpret_cast<LPARAM>(c.text); }

// Puts an ANSI text into the block in the OEM code page (at most 64 characters).
inline void PutWord(SpellClient& c, const char* ansi) {
  char oem[dict::kShareBufferSize] = {};
  size_t n = strnlen(ansi, dict::kTextMax);
  std::memcpy(oem, ansi, n);
  oem[n] = 0;
  AnsiToOem(oem, c.text);
}

// Finds the spelling window, starting the program from the program folder when there is none.
inline int SpellStartServer(SpellClient& c, const char* programDir) {
  if (!c.block) {
    c.block = GlobalAlloc(GMEM_DDESHARE, dict::kShareBufferSize);
    c.text = c.block ? static_cast<char*>(GlobalLock(c.block)) : nullptr;
    if (!c.text) return kErrStartFailed;
    c.text[0] = 0;
  }
  c.server = FindWindow(dict::kClassName, nullptr);
  if (!c.server) {
    std::string cmd = std::string(programDir && *programDir ? programDir : ".") + "\\OXELSPELL " + dict::kClassName;
    if (WinExec(cmd.c_str(), SW_HIDE) < 33) return kErrStartFailed;
    c.server = FindWindow(dict::kClassName, nullptr);
  }
  return c.server ? 0 : kErrStartFailed;
}

// Attaches and opens a language (the spelling program's language number) with
// its main dictionary and, when given, the user dictionary.
inline int SpellOpenDicts(SpellClient& c, const char* mainPath, int language, const char* userPath) {
  if (Send(c, dict::WM_DICT_ATTACH, 0, 0) == 0) return kErrOpenFailed;
  ATOM mainAtom = GlobalAddAtom(mainPath);
  ATOM userAtom = userPath && *userPath ? GlobalAddAtom(userPath) : 0;
  LRESULT r = Send(c, dict::WM_DICT_OPEN, static_cast<WPARAM>(language + dict::kOptSplit),
                   static_cast<LPARAM>(static_cast<uint32_t>(mainAtom) | (static_cast<uint32_t>(userAtom) << 16)));
  if (mainAtom) GlobalDeleteAtom(mainAtom);
  if (userAtom) GlobalDeleteAtom(userAtom);
  return static_cast<int16_t>((static_cast<uint32_t>(r) >> 16) & 0xFFFF) < 0 ? kErrOpenFailed : 0;
}

// Checks one word: 0 or more accepted, -5 too long, -500 not in the
// dictionaries, -499 another fault of the word. offset and length give the part
// that was checked; replacement (66 bytes, or null) receives an automatic
// replacement when the word has one (empty otherwise).
inline int SpellCheckWord(SpellClient& c, const char* word, int* offset, int* length, char* replacement) {
  if (replacement) replacement[0] = 0;
  if (std::strlen(word) > static_cast<size_t>(dict::kTextMax)) return kWordTooLong;
  PutWord(c, word);
  int r = static_cast<int16_t>(Send(c, dict::WM_DICT_CHECKWORD, 0, Block(c)));
  uint32_t span = static_cast<uint32_t>(Send(c, dict::WM_DICT_WORDSPAN, 0, 0));
  int off = static_cast<int>(span >> 16), len = static_cast<int>(span & 0xFFFF);
  if (offset) *offset = off;
  if (length) *length = len;
  if (r >= 0) return r;
  if (replacement) {
    char part[dict::kShareBufferSize] = {};
    size_t wl = std::strlen(word);
    if (static_cast<size_t>(off) <= wl) std::memcpy(part, word + off, std::min<size_t>(len, wl - off));
    PutWord(c, part);
    if (Send(c, dict::WM_DICT_GETREPLACE, 0, Block(c)) != 0) {
      char ansi[dict::kShareBufferSize] = {};
      OemToAnsi(c.text, ansi);
      std::memcpy(replacement, ansi, dict::kTextMax + 1);
      replacement[dict::kTextMax + 1] = 0;
    }
  }
  return r == -30 || r == -500 ? kNotInDictionary : kOtherError;
}

// Skip all (no replacement) or Replace all.
inline void SpellSkipWord(SpellClient& c, const char* word, const char* replacement) {
  if (replacement) {
    char oemWord[dict::kShareBufferSize] = {};
    AnsiToOem(std::string(word, strnlen(word, dict::kTextMax)).c_str(), oemWord);
    ATOM a = GlobalAddAtom(oemWord);
    PutWord(c, std::string(replacement, strnlen(replacement, dict::kTextMax - 1)).c_str());
    Send(c, dict::WM_DICT_SETREPLACE, a, Block(c));
    if (a) GlobalDeleteAtom(a);
  } else {
    PutWord(c, word);
    Send(c, dict::WM_DICT_SKIPWORD, 0, Block(c));
  }
}

inline void SpellAddWord(SpellClient& c, const char* word) {
  PutWord(c, word);
  Send(c, dict::WM_DICT_ADDWORD, 0, Block(c));
}

// Up to ten alternatives for the word checked last (65-byte texts); the count, or -1 for none.
inline int SpellGetAlternatives(SpellClient& c, int* count, char (*alternatives)[65]) {
  Send(c, dict::WM_DICT_SUGGEST, 0, 0);
  int n = 0;
  for (int i = 0; i < 10; ++i) {
    c.text[0] = 0;
    Send(c, dict::WM_DICT_GETALT, static_cast<WPARAM>(i), Block(c));
    if (!c.text[0]) break;
    OemToAnsi(c.text, alternatives[n]);
    alternatives[n][64] = 0;
    ++n;
  }
  if (count) *count = n;
  return n > 0 ? n : -1;
}

// Saves the added words and detaches; the block is freed.
inline void SpellClose(SpellClient& c) {
  if (c.server) {
    Send(c, dict::WM_DICT_SAVEUSER, 0, 0);
    Send(c, dict::WM_DICT_DETACH, 0, 0);
  }
  if (c.block) {
    GlobalUnlock(c.block);
    GlobalFree(c.block);
  }
  c = SpellClient{};
}

}  // namespace spell

// The RTF reader: a scanner of RTF tokens and one pass over them that keeps the
// paragraphs carrying an outline level as outliner paragraphs ("P00000" page
// titles, the default style, "Level2", "Level3") with their text as plain text.
// Groups are followed with counters, never by recursion, so a document nested
// thousands of groups deep reads like any other.
#include "files/rtfin.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/mm.h"
#include "app/tavclip.h"
#include "edit/otl.h"
#include "edit/txtplain.h"
#include "pres/pres.h"

namespace {

enum class Tok { End, Open, OpenWord, Close, Word, Symbol, Hex, Text };

struct Token {
  Tok kind = Tok::End;
  std::string_view text;  // the whole token as read (CR and LF left out of text runs)
  std::string_view word;  // a control word's letters, without the backslash
  int param = 32767;      // its numeric parameter; 32767 when it has none
  bool hasParam = false;
  char symbol = 0;        // a control symbol's character; a hex character's byte
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Scanner {
 public:
  Scanner(const char* bytes, size_t size) : m_s(bytes), m_n(size) {}

  Token Next() {
    SkipBreaks();
    Token t;
    if (m_at >= m_n) return t;
    const size_t start = m_at;
    const char c = m_s[m_at];
    if (c == '}') {
      ++m_at;
      t.kind = Tok::Close;
    } else if (c == '{') {
      ++m_at;
      SkipBreaks();
      if (m_at < m_n && m_s[m_at] == '\\') {
        Control(&t);
        t.kind = t.kind == Tok::Word || t.kind == Tok::Symbol ? Tok::OpenWord : Tok::Open;
        if (t.kind == Tok::Open) m_at = start + 1;  // a hex character after a brace is a token of its own
      } else {
        t.kind = Tok::Open;
      }
    } else if (c == '\\') {
      Control(&t);
    } else {
      t.kind = Tok::Text;
      m_run.clear();
      while (m_at < m_n && m_run.size() < 255) {
        const char d = m_s[m_at];
        if (d == '\\' || d == '{' || d == '}') break;
        ++m_at;
        if (d != '\r' && d != '\n') m_run.push_back(d);
      }
      t.text = m_run;
      return t;
    }
    t.text = std::string_view(m_s + start, m_at - start);
    return t;
  }

 private:
  void SkipBreaks() {
    while (m_at < m_n && (m_s[m_at] == '\r' || m_s[m_at] == '\n')) ++m_at;
  }
  // At a backslash: a control word, a control symbol or a hex character.
  void Control(Token* t) {
    ++m_at;
    SkipBreaks();
    if (m_at >= m_n) {
      t->kind = Tok::Symbol;
      t->symbol = 0;
      return;
    }
    const char c = m_s[m_at];
    if (!IsLetter(c)) {
      ++m_at;
      if (c == '\'') {
        int v = 0;
        for (int i = 0; i < 2; ++i) {
          SkipBreaks();
          const int h = m_at < m_n ? HexValue(m_s[m_at]) : -1;
          if (m_at < m_n) ++m_at;
          v = v * 16 + (h < 0 ? 0 : h);
        }
        t->kind = Tok::Hex;
        t->symbol = static_cast<char>(v);
        return;
      }
      t->kind = Tok::Symbol;
      t->symbol = c;
      return;
    }
    const size_t w = m_at;
    while (m_at < m_n && IsLetter(m_s[m_at])) ++m_at;
    t->kind = Tok::Word;
    t->word = std::string_view(m_s + w, m_at - w);
    bool negative = false;
    if (m_at < m_n && (m_s[m_at] == '-' || m_s[m_at] == '+')) {
      negative = m_s[m_at] == '-';
      ++m_at;
    }
    long v = 0;
    bool digits = false;
    while (m_at < m_n && m_s[m_at] >= '0' && m_s[m_at] <= '9') {
      if (v < 1000000) v = v * 10 + (m_s[m_at] - '0');
      digits = true;
      ++m_at;
    }
    t->hasParam = digits;
    t->param = !digits ? 32767 : negative ? 0 : static_cast<int>(v);
    if (m_at < m_n && m_s[m_at] == ' ') ++m_at;
  }

  const char* m_s;
  size_t m_n;
  size_t m_at = 0;
  std::string m_run;
};

class Reader {
 public:
  Reader(const char* bytes, size_t size, bool output) : m_scan(bytes, size), m_output(output) {}
  // 1 success (with output) or the probe's yes (without); 0 otherwise.
  int Run();
  std::string out;

 private:
  void Process(const Token& t);
  void ControlWord(const Token& t);
  void Emit(std::string_view text);
  void ParagraphStart();
  void ParagraphEnd();
  void ForceStart();
  void Append(std::string_view piece);
  bool Ignoring() const { return m_ignoreDepth > 0; }

  Scanner m_scan;
  bool m_output;
  bool m_failed = false;   // the output outgrew its limit
  bool m_yes = false;      // the probe found an outline
  int m_depth = 0;         // groups open, the document's own counting as 1
  int m_ignoreDepth = 0;   // groups open since a \* group began (0: none)
  int m_ignoreFrom = 0;    // the depth at which that group began
  int m_level = 0;         // the current paragraph's outline level
  bool m_hidden = false;
  bool m_sectd = false;
  int m_starts = 0, m_emitted = 0;
  bool m_started = false, m_docText = false;
  // Tables.
  int m_tableMode = 0;  // 0 none, 1 defining a row, 2 in its cells, 3 after a row
  int m_cells = 0, m_cell = 0, m_lastCellX = -1;
  bool m_rowText = false, m_inTable = false;
};

void Reader::Append(std::string_view piece) {
  if (m_failed || !m_output) return;
  if (out.size() + piece.size() + 1 > RTF_OUTPUT_LIMIT) {
    m_failed = true;
    return;
  }
  out.append(piece);
}

void Reader::ParagraphStart() {
  ++m_starts;
  int index = -1;
  if (m_level >= 1 && m_level <= 3) index = m_level - 1;
  else if (m_level > 3) index = 3;
  if (index < 0) return;
  if (!m_output) {
    if (m_starts > 1) m_yes = true;
    return;
  }
  static constexpr const char* kStyles[4] = {"P00000", "", "Level2", "Level3"};
  std::string tag = m_emitted > 0 ? "<=" : "";
  tag += "<";
  tag += kStyles[index];
  tag += ">";
  Append(tag);
  ++m_emitted;
}

void Reader::ForceStart() {
  m_started = false;
  ParagraphStart();
}

void Reader::Emit(std::string_view text) {
  if (m_hidden || Ignoring()) return;
  if (!m_started) {
    ParagraphStart();
    m_docText = true;
  }
  if (m_output && m_level >= 1) {
    std::string tagged;
    if (TxtPlainToMarkup(tagged, text, 0)) Append(tagged);
  }
  m_started = true;
  if (m_inTable) m_rowText = true;
}

void Reader::ParagraphEnd() {
  if (m_tableMode == 3 && !m_inTable) m_tableMode = 0;
  if (m_started) {
    m_started = false;
    return;
  }
  ParagraphStart();
}

void Reader::ControlWord(const Token& t) {
  const std::string_view w = t.word;
  if (w == "par" || w == "line" || (w == "sect" && !m_sectd)) {
    ParagraphEnd();
  } else if (w == "page" || w == "sect") {
    ForceStart();
  } else if (w == "tab") {
    Emit("\t");
  } else if (w == "pard") {
    m_level = 0;
    m_inTable = false;
  } else if (w == "corvaoutlinelevel") {
    m_level = t.param;
  } else if (w == "outlinelevel") {
    // The standard word counts its levels from 0 (a first-level heading).
    m_level = t.param >= 0 && t.param < 32767 ? t.param + 1 : 1;
  } else if (w == "v") {
    m_hidden = t.param != 0;
  } else if (w == "plain") {
    m_hidden = false;
  } else if (w == "sectd") {
    m_sectd = true;
  } else if (w == "sbknone") {
    m_sectd = false;
  } else if (w == "cellx") {
    if (m_tableMode == 0) {
      ForceStart();
      if (!m_docText) ForceStart();
      m_tableMode = 1;
      m_cells = 0;
      m_lastCellX = -1;
      m_rowText = false;
      m_inTable = true;
    } else if (m_tableMode == 3) {
      if (!m_rowText) ForceStart();
      m_tableMode = 2;
    }
    if (m_tableMode == 1 && t.param > m_lastCellX) {
      ++m_cells;
      m_lastCellX = t.param;
    }
  } else if (w == "intbl") {
    if (m_tableMode == 1) {
      m_tableMode = 2;
    } else if (m_tableMode == 3) {
      if (!m_rowText) ForceStart();
      m_tableMode = 2;
      m_rowText = false;
    }
    m_inTable = true;
  } else if (w == "cell") {
    if (m_cell >= m_cells) Emit(" ");
    else if (m_tableMode == 2 && !m_rowText) ForceStart();
    ++m_cell;
  } else if (w == "row") {
    if (m_tableMode == 2) {
      for (int i = m_cell; i < m_cells; ++i) {
        if (m_cell >= m_cells) Emit(" ");
        else if (!m_rowText) ForceStart();
        ++m_cell;
      }
      m_cell = 0;
      m_tableMode = 3;
    }
  }
  // Every other word keeps formatting that nothing here reads.
}

void Reader::Process(const Token& t) {
  switch (t.kind) {
    case Tok::Text:
      if (m_tableMode == 3 && !m_inTable) {
        m_tableMode = 0;
        m_started = false;
      }
      Emit(t.text);
      break;
    case Tok::Hex: Emit(std::string_view(&t.symbol, 1)); break;
    case Tok::Symbol:
      if (t.symbol == '\\' || t.symbol == '{' || t.symbol == '}') Emit(std::string_view(&t.symbol, 1));
      else if (t.symbol == '-' || t.symbol == '_') Emit("-");
      else if (t.symbol == '~') Emit(" ");
      break;
    case Tok::Word: ControlWord(t); break;
    default: break;
  }
}

int Reader::Run() {
  Token t = m_scan.Next();
  if (t.kind != Tok::OpenWord || t.text.substr(0, 5) != "{\\rtf") return 0;
  m_depth = 1;
  // The second token names the character set; the text is taken byte for byte
  // whatever it says, and any other token in its place fails the reading at the end.
  Token second = m_scan.Next();
  const bool charsetOk = second.kind == Tok::Word && (second.word == "pca" || second.word == "ansi" || second.word == "pc");
  bool pending = !charsetOk && (second.kind == Tok::Open || second.kind == Tok::OpenWord || second.kind == Tok::Close);
  int skip = 0;  // groups open inside a group that is skipped whole
  for (;;) {
    if (m_yes || m_failed) break;
    if (pending) {
      t = second;
      pending = false;
    } else {
      t = m_scan.Next();
    }
    if (t.kind == Tok::End) return m_yes ? 1 : 0;  // the data ended before the document did
    if (t.kind == Tok::Open || t.kind == Tok::OpenWord) {
      ++m_depth;
      if (skip > 0) {
        ++skip;
        continue;
      }
      const std::string_view w = t.word;
      const bool star = t.kind == Tok::OpenWord && w.empty() && t.symbol == '*';
      if (w == "colortbl" || w == "fonttbl" || w == "stylesheet" || w == "pict" || w == "info" ||
          (t.kind == Tok::Open && m_depth == 2)) {
        skip = 1;
        continue;
      }
      if (m_ignoreDepth > 0) ++m_ignoreDepth;
      else if (star) m_ignoreDepth = 1;
      if (t.kind == Tok::OpenWord && !star) {
        Token word = t;
        word.kind = w.empty() ? Tok::Symbol : Tok::Word;
        Process(word);
      }
      continue;
    }
    if (t.kind == Tok::Close) {
      --m_depth;
      if (skip > 0) {
        --skip;
        continue;
      }
      if (m_ignoreDepth > 0) --m_ignoreDepth;
      if (m_depth == 0) break;
      continue;
    }
    if (skip > 0) continue;
    Process(t);
  }
  if (!m_output) return m_yes ? 1 : 0;
  if (m_failed) return 0;
  if (m_inTable) {
    ParagraphEnd();
    m_level = 0;
  } else if (!m_docText) {
    ParagraphStart();
  }
  return charsetOk ? 1 : 0;
}

struct Locked {
  explicit Locked(HGLOBAL h) : handle(h), bytes(h ? static_cast<const char*>(GlobalLock(h)) : nullptr) {
    size = bytes ? GlobalSize(h) : 0;
    if (size > 0) --size;  // the block's last byte holds its NUL
    if (bytes) size = strnlen(bytes, size);
  }
  ~Locked() {
    if (bytes) GlobalUnlock(handle);
  }
  HGLOBAL handle;
  const char* bytes;
  size_t size = 0;
};

}  // namespace

int RtfRead(const char* bytes, size_t size, bool output, std::string* out) {
  if (bytes == nullptr) return 0;
  Reader r(bytes, size, output);
  const int result = r.Run();
  if (out && output) *out = result ? r.out : std::string();
  return result;
}

uint16_t RtfReadGlobal(PresInst* pres, HGLOBAL block) {
  Locked l(block);
  if (l.bytes == nullptr) return 0;
  return static_cast<uint16_t>(RtfRead(l.bytes, l.size, false, nullptr));
}

uint16_t RtfPasteClipboard(PresInst* pres, HGLOBAL block, char** out, uint16_t wanted) {
  if (out == nullptr) return 0;
  *out = nullptr;
  Locked l(block);
  if (l.bytes == nullptr) return 0;
  std::string tagged;
  if (!RtfRead(l.bytes, l.size, true, &tagged)) return 0;
  auto* text = static_cast<char*>(MMBlkAlloc(static_cast<uint16_t>(tagged.size() + 1), 1));
  if (text == nullptr) return 0;
  std::memcpy(text, tagged.data(), tagged.size());
  text[tagged.size()] = 0;
  *out = text;
  return 1;
}

int RtfOutlineCanPaste(PresInst* pres) {
  if (pres == nullptr || pres->viewMode != PRES_VIEW_OUTLINER) return 0;
  return ClipIsAvailable(CF_TAV_TEXT) || ClipIsAvailable(ClipRegisteredFormat(2)) || ClipIsAvailable(CF_TEXT);
}

int RtfOutlinePaste(PresInst* pres) {
  if (pres == nullptr || pres->viewMode != PRES_VIEW_OUTLINER) return 0;
  // The program's own text is the object clipboard's to paste: it knows its form.
  if (ClipIsAvailable(CF_TAV_TEXT)) return 0;
  if (ClipOpen() != 0) return 0;
  int pasted = 0;
  const UINT rtf = ClipRegisteredFormat(2);
  if (HANDLE h = ClipIsAvailable(rtf) ? ClipGetData(rtf) : 0; h != 0 && RtfReadGlobal(pres, h)) {
    char* text = nullptr;
    if (RtfPasteClipboard(pres, h, &text, 1) && text) {
      OtlPasteText(pres, 514, text, static_cast<uint32_t>(std::strlen(text)));
      pasted = 1;
    }
    if (text) MMBlkFree(text);
  } else if (HANDLE p = ClipIsAvailable(CF_TEXT) ? ClipGetData(CF_TEXT) : 0) {
    const char* plain = static_cast<const char*>(GlobalLock(p));
    std::string tagged;
    if (plain && GlobalSize(p) < 65536 && TxtPlainToMarkup(tagged, std::string_view(plain, strnlen(plain, GlobalSize(p))), 0)) {
      OtlPasteText(pres, 1, tagged.c_str(), static_cast<uint32_t>(tagged.size()));
      pasted = 1;
    }
    if (plain) GlobalUnlock(p);
  }
  ClipClose();
  return pasted;
}

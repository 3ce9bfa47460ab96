// Resource scripts: lexer, parser and the writers of the binary forms.
#include "tools/rc/rc.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/src/resource/format.h"

namespace rc {
namespace res = plat::res;

// Turns resource scripts into one binary blob and wraps that blob in C++ source. Lexer cuts a
// script into tokens; Compiler parses the statements, encodes each resource at once and gathers
// resources, strings and class names across all scripts. Finish packs the strings and lays out the
// blob after the last script, and only when no error was recorded. A thrown SyntaxError ends the
// script it occurs in, while Error records a fault and lets parsing go on; either way the caller
// gets an empty blob.
std::string Diagnostic::Text() const {
  std::ostringstream s;
  s << file << ":" << line << ":" << column << ": error: " << message;
  return s.str();
}

namespace {

// ---------------------------------------------------------------- bytes

struct Bytes {
  std::vector<uint8_t> v;
  void u8(uint32_t x) { v.push_back(static_cast<uint8_t>(x)); }
  // Low byte first whatever the host's byte order: 0x1234 is stored as 34 12. u32 builds on this,
  // so it is little-endian too.
  void u16(uint32_t x) {
    u8(x & 0xFF);
    u8((x >> 8) & 0xFF);
  }
  void u32(uint32_t x) {
    u16(x & 0xFFFF);
    u16(x >> 16);
  }
  void str(const std::string& s) {
    v.insert(v.end(), s.begin(), s.end());
    u8(0);
  }
  // Overwrites two bytes that are already there; it does not grow the buffer, so at + 1 must lie
  // inside it. MenuItems uses it to add a flag to an entry written earlier.
  void put16At(size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x & 0xFF);
    v[at + 1] = static_cast<uint8_t>((x >> 8) & 0xFF);
  }
};

// ---------------------------------------------------------------- lexer

struct Token {
  enum Kind { End, Word, Number, String, Symbol } kind = End;
  std::string text;   // word (as written), symbol, or the string's ANSI bytes
  // Set for Number tokens only. The minus sign is a separate symbol, so this is never negative.
  int64_t number = 0;
  // Where the token's first character stands, counted from 1.
  int line = 0;
  int column = 0;
};

// Thrown by the lexer and by Compiler::Fail. It carries no file name; CompileScript catches it and
// Error adds the current one.
struct SyntaxError {
  int line;
  int column;
  std::string message;
};

// UTF-8 script text to the system's ANSI set: Latin-1 letters as they are,
// the typographic single quotes as 0x91/0x92.
bool AppendAnsi(uint32_t cp, std::string& out) {
  // Code points 0x80 to 0x9F are refused: in Unicode they are control characters, while the ANSI
  // set has printable signs such as the two quotes below in that range.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    out.push_back(static_cast<char>(cp));
    return true;
  }
  if (cp == 0x2018) {
    out.push_back(static_cast<char>(0x91));
    return true;
  }
  if (cp == 0x2019) {
    out.push_back(static_cast<char>(0x92));
    return true;
  }
  return false;
}

// Keeps a reference to the script text, so the text must outlive the lexer. An object is good for
// one Run, since the position is never set back.
class Lexer {
public:
  explicit Lexer(const std::string& text) : m_text(text) {}

  std::vector<Token> Run() {
    std::vector<Token> out;
    for (;;) {
      SkipBlanks();
      Token t;
      t.line = m_line;
      t.column = m_col;
      if (m_pos >= m_text.size()) {
        // The list ends with exactly one End token. The parser relies on it: Take never steps past
        // it, so Peek always has a token to return.
        out.push_back(t);
        return out;
      }
      char c = m_text[m_pos];
      if (c == '"') {
        t.kind = Token::String;
        t.text = ReadString();
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        // Tested before words, so a word cannot start with a digit.
        t.kind = Token::Number;
        t.number = ReadNumber(t.text);
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        t.kind = Token::Word;
        while (m_pos < m_text.size() &&
               (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
          t.text.push_back(Next());
      } else if (c == '|' || c == '-' || c == ',') {
        t.kind = Token::Symbol;
        // A minus sign becomes a token of its own; ExpectInteger joins it to the number that
        // follows, so -5 arrives as two tokens.
        t.text = std::string(1, Next());
      } else {
        throw SyntaxError{m_line, m_col, std::string("unexpected character '") + c + "'"};
      }
      out.push_back(t);
    }
  }

private:
  // The one place that moves m_pos, which keeps line and column in step with it. The caller must
  // have checked that a character is left. Columns count bytes, so a two-byte UTF-8 letter takes
  // two.
  char Next() {
    char c = m_text[m_pos++];
    if (c == '\n') {
      ++m_line;
      m_col = 1;
    } else {
      ++m_col;
    }
    return c;
  }
  void SkipBlanks() {
    while (m_pos < m_text.size()) {
      char c = m_text[m_pos];
      if (c == '#' || (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/')) {
        // Stops in front of the newline, which the next turn of the loop takes as a blank. A
        // single slash starts no comment and is refused in Run.
        while (m_pos < m_text.size() && m_text[m_pos] != '\n')
          Next();
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        Next();
      } else {
        return;
      }
    }
  }
  int64_t ReadNumber(std::string& text) {
    int line = m_line, col = m_col;
    // Takes letters along with digits, so "12ab" is reported as one bad number instead of being
    // read as 12 followed by a word.
    while (m_pos < m_text.size() && std::isalnum(static_cast<unsigned char>(m_text[m_pos])))
      text.push_back(Next());
    int64_t value = 0;
    size_t i = 0;
    int base = 10;
    // "0x" alone is too short to count as hexadecimal; it is read as decimal and fails at the x.
    // "0x1F" gives 1, then 1 * 16 + 15 = 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      base = 16;
      i = 2;
    }
    for (; i < text.size(); ++i) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c >= 'a' && c <= 'f' && base == 16) ? c - 'a' + 10 : -1;
      if (d < 0)
        throw SyntaxError{line, col, "bad number '" + text + "'"};
      value = value * base + d;
      // Tested after every digit, so value is at most 0xFFFFFFFF before the next multiplication
      // and cannot overflow 64 bits, however long the number is.
      if (value > 0xFFFFFFFFll)
        throw SyntaxError{line, col, "number '" + text + "' is too large"};
    }
    return value;
  }
  std::string ReadString() {
    // Two positions are in use: the opening quote for a string that is never closed, and cl/cc for
    // a single character or escape that is wrong.
    int line = m_line, col = m_col;
    Next();  // opening quote
    std::string out;
    for (;;) {
      // A string must close on the line where it starts; a line break inside it has to be written
      // as \n.
      if (m_pos >= m_text.size() || m_text[m_pos] == '\n')
        throw SyntaxError{line, col, "string not closed"};
      int cl = m_line, cc = m_col;
      unsigned char c = static_cast<unsigned char>(Next());
      if (c == '"')
        return out;
      if (c == '\\') {
        if (m_pos >= m_text.size())
          throw SyntaxError{line, col, "string not closed"};
        char e = Next();
        switch (e) {
          case 't': out.push_back('\t'); break;
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case '\\': out.push_back('\\'); break;
          case '"': out.push_back('"'); break;
          case 'x': {
            int v = 0;
            // Exactly two digits are taken, so \x41B is the letter A followed by B. Each digit is
            // looked at before it is consumed, and the end of the text yields 0, which is no
            // hexadecimal digit.
            for (int k = 0; k < 2; ++k) {
              char h = m_pos < m_text.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(m_text[m_pos]))) : 0;
              if (!std::isxdigit(static_cast<unsigned char>(h)))
                throw SyntaxError{cl, cc, "\\x needs two hexadecimal digits"};
              Next();
              v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : h - 'a' + 10);
            }
            // Texts are written with a NUL at their end, so one in the middle would cut the text
            // short for the reader.
            if (v == 0)
              throw SyntaxError{cl, cc, "a text cannot hold a NUL character"};
            // The byte goes in as it is, without AppendAnsi, so an escape can also give bytes from
            // 0x80 to 0x9F that have no direct spelling in the script.
            out.push_back(static_cast<char>(v));
            break;
          }
          default:
            throw SyntaxError{cl, cc, std::string("unknown escape '\\") + e + "'"};
        }
        continue;
      }
      if (c < 0x80) {
        if (c < 0x20 && c != '\t')
          throw SyntaxError{cl, cc, "control character in a string"};
        out.push_back(static_cast<char>(c));
        continue;
      }
      // UTF-8 sequence.
      int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
      // The lead byte gives its low bits and each following byte adds six. C3 A9 starts with 3 and
      // becomes (3 << 6) | 0x29 = 0xE9, which AppendAnsi stores as one byte.
      uint32_t cp = extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
      if (extra < 0)
        throw SyntaxError{cl, cc, "the script is not valid UTF-8"};
      for (int k = 0; k < extra; ++k) {
        if (m_pos >= m_text.size() || (static_cast<unsigned char>(m_text[m_pos]) & 0xC0) != 0x80)
          throw SyntaxError{cl, cc, "the script is not valid UTF-8"};
        cp = (cp << 6) | (static_cast<unsigned char>(Next()) & 0x3F);
      }
      if (!AppendAnsi(cp, out))
        throw SyntaxError{cl, cc, "character not in the ANSI set"};
    }
  }

  const std::string& m_text;
  size_t m_pos = 0;
  int m_line = 1;
  int m_col = 1;
};

// ---------------------------------------------------------------- names

struct Named {
  const char* name;
  uint32_t value;
};

// Values repeat because a bit's meaning depends on the kind of window: 0x00020000 is both WS_GROUP
// and WS_MINIMIZEBOX, and 0x2 means something else for each control class. Nothing checks that a
// name suits the control it is used on. Button kinds are numbers, not separate bits, so joining
// BS_DEFPUSHBUTTON and BS_CHECKBOX gives 3, which is BS_AUTOCHECKBOX.
constexpr Named kStyles[] = {
    {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
    {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
    {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
    {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
    {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
    {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
    {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
    {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100},
    {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
    {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
    {"BS_USERBUTTON", 0x8}, {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
    {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
    {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
    {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400},
    {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
    {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
    {"SS_WHITEFRAME", 0x9}, {"SS_USERITEM", 0xA}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC},
    {"SS_NOPREFIX", 0x80},
    {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
    {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
    {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
    {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_STANDARD", 0x00A00003},
    {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
    {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_OEMCONVERT", 0x80},
    {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400},
    {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1}, {"SBS_TOPALIGN", 0x2}, {"SBS_LEFTALIGN", 0x2},
    {"SBS_BOTTOMALIGN", 0x4}, {"SBS_RIGHTALIGN", 0x4}, {"SBS_SIZEBOX", 0x8},
};

// Only keys whose codes follow no simple rule are listed; KeyValue works out letters, digits, the
// number pad and the function keys.
constexpr Named kKeys[] = {
    {"VK_BACK", 0x08}, {"VK_TAB", 0x09}, {"VK_CLEAR", 0x0C}, {"VK_RETURN", 0x0D}, {"VK_SHIFT", 0x10},
    {"VK_CONTROL", 0x11}, {"VK_MENU", 0x12}, {"VK_PAUSE", 0x13}, {"VK_CAPITAL", 0x14},
    {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20}, {"VK_PRIOR", 0x21}, {"VK_NEXT", 0x22}, {"VK_END", 0x23},
    {"VK_HOME", 0x24}, {"VK_LEFT", 0x25}, {"VK_UP", 0x26}, {"VK_RIGHT", 0x27}, {"VK_DOWN", 0x28},
    {"VK_SELECT", 0x29}, {"VK_PRINT", 0x2A}, {"VK_EXECUTE", 0x2B}, {"VK_SNAPSHOT", 0x2C},
    {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E}, {"VK_HELP", 0x2F}, {"VK_MULTIPLY", 0x6A},
    {"VK_ADD", 0x6B}, {"VK_SEPARATOR", 0x6C}, {"VK_SUBTRACT", 0x6D}, {"VK_DECIMAL", 0x6E},
    {"VK_DIVIDE", 0x6F}, {"VK_NUMLOCK", 0x90},
};

std::string Upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The word is made upper case but the table's names are not, so a table entry must be in capitals
// to be found. When nothing matches, value is left as it was; Control depends on that.
bool LookUp(const Named* table, size_t n, const std::string& word, uint32_t& value) {
  std::string w = Upper(word);
  for (size_t i = 0; i < n; ++i) {
    if (w == table[i].name) {
      value = table[i].value;
      return true;
    }
  }
  return false;
}

bool KeyValue(const std::string& word, uint32_t& value) {
  if (LookUp(kKeys, std::size(kKeys), word, value))
    return true;
  std::string w = Upper(word);
  // The exact length decides between a letter and a function key: VK_F is the letter F, while
  // VK_F1 has five characters and goes on to the function key test.
  if (w.size() == 4 && w.rfind("VK_", 0) == 0 && ((w[3] >= '0' && w[3] <= '9') || (w[3] >= 'A' && w[3] <= 'Z'))) {
    value = static_cast<uint8_t>(w[3]);  // letters and digits are their own key codes
    return true;
  }
  if (w.rfind("VK_NUMPAD", 0) == 0 && w.size() == 10 && w[9] >= '0' && w[9] <= '9') {
    // The ten number pad keys lie in a row, so VK_NUMPAD5 is 0x65.
    value = 0x60 + (w[9] - '0');
    return true;
  }
  if (w.rfind("VK_F", 0) == 0 && w.size() >= 5 && w.size() <= 6) {
    int n = 0;
    for (size_t i = 4; i < w.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(w[i])))
        return false;
      n = n * 10 + (w[i] - '0');
    }
    // Function keys run from 1 to 16: VK_F12 gives 0x70 + 11 = 0x7B, while VK_F0 and VK_F17 are
    // unknown keys.
    if (n >= 1 && n <= 16) {
      value = 0x70 + n - 1;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- resources

struct ResourceId {
  // ExpectId accepts numbers from 1 and refuses empty names, so one of the two fields is set and
  // an empty name marks a numbered resource.
  uint32_t number = 0;  // 0 when named
  std::string name;     // upper case
  std::string Show() const { return name.empty() ? std::to_string(number) : name; }
};

struct Resource {
  uint16_t type;
  ResourceId id;
  // The finished bytes as they go into the blob, without the padding WriteBlob adds.
  std::vector<uint8_t> data;
};

// The place of a statement's first word, kept so that a fault found after the whole statement was
// read, such as a duplicate id, is still reported where the statement begins.
struct Pos {
  int line;
  int column;
};

// Call CompileScript once per script, then Finish once. Resources, strings, class names and image
// counters carry over from script to script, so ids must be unique across all of them; the file,
// folder, tokens and position are replaced for each script.
class Compiler {
public:
  explicit Compiler(Result& result) : m_result(result) {}

  void CompileScript(const Script& script) {
    m_file = script.file;
    m_folder = script.folder;
    try {
      // The whole script is cut into tokens before any statement is parsed, so a lexical error
      // anywhere means that nothing of this script is compiled.
      m_tokens = Lexer(script.text).Run();
    } catch (const SyntaxError& e) {
      Error({e.line, e.column}, e.message);
      return;
    }
    m_at = 0;
    try {
      // The try block surrounds the loop, so the first syntax error ends this script. Resources
      // found before it stay, and the next script is still parsed so that its errors show in the
      // same run.
      while (Peek().kind != Token::End)
        Statement();
    } catch (const SyntaxError& e) {
      Error({e.line, e.column}, e.message);
    }
  }

  void Finish() {
    // Comes before WriteBlob, because the string blocks have to be in m_resources when the blob is
    // laid out.
    WriteStringTable();
    if (!m_result.ok())
      return;
    WriteBlob();
  }

private:
  // -- diagnostics
  void Error(Pos p, const std::string& message) {
    // Records the fault and returns. Use it when the statement's tokens have been consumed and
    // parsing can go on; Fail is for input whose next token no longer makes sense.
    m_result.errors.push_back({m_file, p.line, p.column, message});
  }
  [[noreturn]] void Fail(const Token& t, const std::string& message) { throw SyntaxError{t.line, t.column, message}; }

  // -- token access
  const Token& Peek() const { return m_tokens[m_at]; }
  const Token& Take() {
    // The reference stays good after the step, because m_tokens does not change until the next
    // script is loaded. Callers use it for error positions long after taking the token.
    const Token& t = m_tokens[m_at];
    if (t.kind != Token::End)
      ++m_at;
    return t;
  }
  // Keywords match in either case, provided the word passed in is in capitals.
  bool IsWord(const Token& t, const char* word) const { return t.kind == Token::Word && Upper(t.text) == word; }
  bool TakeWord(const char* word) {
    if (!IsWord(Peek(), word))
      return false;
    Take();
    return true;
  }
  void ExpectWord(const char* word) {
    if (!TakeWord(word))
      Fail(Peek(), std::string("expected ") + word);
  }
  std::string ExpectString(const char* what, size_t limit = res::kMaxText) {
    const Token& t = Take();
    if (t.kind != Token::String)
      Fail(t, std::string("expected ") + what + " in quotes");
    // Counts the bytes after escapes and UTF-8 have been converted, so \x41 counts as one
    // character.
    if (t.text.size() > limit)
      Fail(t, "string longer than " + std::to_string(limit) + " characters");
    return t.text;
  }
  int64_t ExpectInteger(const char* what, int64_t lo, int64_t hi) {
    const Token& first = Peek();
    bool negative = false;
    if (first.kind == Token::Symbol && first.text == "-") {
      Take();
      negative = true;
    }
    const Token& t = Take();
    if (t.kind != Token::Number)
      Fail(t, std::string("expected ") + what);
    int64_t v = negative ? -t.number : t.number;
    // Callers cast the result to a narrower type, so their bounds must fit that type; this test is
    // what keeps the cast from cutting the value.
    if (v < lo || v > hi)
      Fail(t, std::string(what) + " " + std::to_string(v) + " out of range " + std::to_string(lo) + ".." +
                  std::to_string(hi));
    return v;
  }
  ResourceId ExpectId() {
    const Token& t = Peek();
    ResourceId id;
    if (t.kind == Token::Number) {
      // 0 is refused because a ResourceId with number 0 stands for a named one.
      id.number = static_cast<uint32_t>(ExpectInteger("resource id", 1, 0xFFFF));
      return id;
    }
    if (t.kind == Token::Word || t.kind == Token::String) {
      Take();
      if (t.text.empty())
        Fail(t, "empty resource name");
      // Names are compared in capitals, so main and "MAIN" are the same id. A number in quotes is
      // a name: "12" and 12 are two different ids.
      id.name = Upper(t.text);
      return id;
    }
    Fail(t, "expected a resource id (number or name)");
  }
  // A style: names and numbers joined by "|".
  uint32_t ExpectStyle() {
    // At least one name or number is required, and each "|" requires another. WS_CHILD |
    // WS_TABSTOP | 3 gives 0x40010003.
    uint32_t style = 0;
    for (;;) {
      const Token& t = Take();
      if (t.kind == Token::Number) {
        style |= static_cast<uint32_t>(t.number);
      } else if (t.kind == Token::Word) {
        uint32_t v;
        if (!LookUp(kStyles, std::size(kStyles), t.text, v))
          Fail(t, "unknown style '" + t.text + "'");
        style |= v;
      } else {
        Fail(t, "expected a style");
      }
      if (!(Peek().kind == Token::Symbol && Peek().text == "|"))
        return style;
      Take();
    }
  }

  void Add(uint16_t type, const ResourceId& id, Pos p, std::vector<uint8_t> data, const char* kind) {
    // Type, number and name must all match to count as a duplicate, so a menu and a dialog may
    // share an id. The first resource stays and the later one is dropped, but the error still
    // keeps any blob from being written.
    for (const Resource& r : m_resources) {
      if (r.type == type && r.id.number == id.number && r.id.name == id.name) {
        Error(p, std::string("duplicate ") + kind + " id " + id.Show());
        return;
      }
    }
    m_resources.push_back({type, id, std::move(data)});
  }

  // -- statements
  void Statement() {
    const Token& t = Take();
    Pos p{t.line, t.column};
    if (t.kind != Token::Word)
      Fail(t, "expected a statement (MENU, ACCELERATORS, DIALOG, STRINGTABLE, RCDATA, BITMAP, CURSOR, ICON, CLASS)");
    std::string w = Upper(t.text);
    if (w == "CLASS") {
      // Stored in capitals, as Control looks it up. The CLASS statement has to come before the
      // first dialog that uses the class, in the same script or an earlier one.
      m_classes.insert(Upper(ExpectString("class name")));
    } else if (w == "MENU") {
      Menu(p);
    } else if (w == "ACCELERATORS") {
      Accelerators(p);
    } else if (w == "DIALOG") {
      Dialog(p);
    } else if (w == "STRINGTABLE") {
      StringTable();
    } else if (w == "RCDATA") {
      RcData(p);
    } else if (w == "BITMAP" || w == "CURSOR" || w == "ICON") {
      Image(p, w);
    } else {
      Fail(t, "unknown statement '" + t.text + "'");
    }
  }

  uint16_t MenuFlags() {
    // The words may come in any order, or not at all. The first word that is no flag is left for
    // MenuItems, where it starts the next entry or ends the level.
    uint16_t flags = 0;
    for (;;) {
      if (TakeWord("GRAYED"))
        flags |= res::kMenuGrayed;
      else if (TakeWord("INACTIVE"))
        flags |= res::kMenuDisabled;
      else if (TakeWord("CHECKED"))
        flags |= res::kMenuChecked;
      else if (TakeWord("HELP"))
        flags |= res::kMenuHelp;
      else if (TakeWord("MENUBREAK"))
        flags |= res::kMenuBreak;
      else if (TakeWord("MENUBARBREAK"))
        flags |= res::kMenuBarBreak;
      else
        return flags;
    }
  }

  // Items up to END; returns false for an empty level.
  void MenuItems(Bytes& out, int depth) {
    // Where the flags of this level's latest entry start; SIZE_MAX means there is none yet. It is
    // an offset and not a pointer because the buffer may move as it grows.
    size_t lastFlags = SIZE_MAX;
    for (;;) {
      const Token& t = Peek();
      if (TakeWord("END")) {
        if (lastFlags == SIZE_MAX)
          Fail(t, depth == 0 ? "a menu needs at least one item" : "a popup needs at least one item");
        // Which entry is last is known only when END is reached, so its flags are read back from
        // the buffer, marked and stored again.
        out.put16At(lastFlags, (out.v[lastFlags] | (out.v[lastFlags + 1] << 8)) | res::kMenuEnd);
        return;
      }
      if (TakeWord("POPUP")) {
        // The loader takes popups nested this deep and no deeper.
        if (depth + 1 > res::kMaxMenuDepth)
          Fail(t, "menu nested deeper than " + std::to_string(res::kMaxMenuDepth) + " levels");
        std::string text = ExpectString("popup text");
        uint16_t flags = MenuFlags() | res::kMenuPopup;
        // Set before the nested call, which keeps an offset of its own. If END follows this popup,
        // the mark lands on the popup and not on its last child.
        lastFlags = out.v.size();
        out.u16(flags);
        // A popup has no command id: its text follows the flags directly, and then come its own
        // entries. An ITEM has the id between flags and text.
        out.str(text);
        MenuItems(out, depth + 1);
      } else if (TakeWord("ITEM")) {
        uint16_t id = static_cast<uint16_t>(ExpectInteger("command id", 0, 0xFFFF));
        std::string text = ExpectString("item text");
        uint16_t flags = MenuFlags();
        lastFlags = out.v.size();
        out.u16(flags);
        out.u16(id);
        out.str(text);
      } else if (TakeWord("SEPARATOR")) {
        lastFlags = out.v.size();
        // Written in the same form as an ITEM, with id 0 and an empty text.
        out.u16(res::kMenuSeparator);
        out.u16(0);
        out.str("");
      } else {
        Fail(t, t.kind == Token::End ? "menu not closed with END" : "expected POPUP, ITEM, SEPARATOR or END");
      }
    }
  }

  void Menu(Pos p) {
    ResourceId id = ExpectId();
    Bytes out;
    // The menu data opens with two zero words, so the first entry starts at offset 4.
    out.u16(0);
    out.u16(0);
    MenuItems(out, 0);
    Add(res::kTypeMenu, id, p, std::move(out.v), "menu");
  }

  void Accelerators(Pos p) {
    ResourceId id = ExpectId();
    Bytes out;
    // The offset of each entry's flag byte. Only the last is used, to mark the end of the table,
    // and an empty list shows that there were no entries.
    std::vector<size_t> starts;
    for (;;) {
      const Token& t = Peek();
      if (TakeWord("END"))
        break;
      uint8_t flags = 0;
      uint32_t key = 0;
      if (TakeWord("VIRTKEY")) {
        flags |= res::kAccelVirtKey;
        const Token& k = Take();
        if (k.kind == Token::Number) {
          if (k.number < 1 || k.number > 0xFF)
            Fail(k, "virtual key out of range 1..255");
          key = static_cast<uint32_t>(k.number);
        } else if (k.kind != Token::Word || !KeyValue(k.text, key)) {
          Fail(k, "unknown virtual key '" + k.text + "'");
        }
      } else if (TakeWord("CHAR")) {
        const Token& k = Take();
        // A lone "^" is the caret character itself; only with a second character does it mean a
        // control key.
        if (k.kind != Token::String || k.text.empty() || k.text.size() > 2 || (k.text.size() == 2 && k.text[0] != '^'))
          Fail(k, "a character key is one character in quotes, or ^ and a letter");
        if (k.text.size() == 2) {
          char c = static_cast<char>(std::toupper(static_cast<unsigned char>(k.text[1])));
          if (c < 'A' || c > 'Z')
            Fail(k, "^ must be followed by a letter");
          // Control characters count from the letter A: "^A" is 1 and "^Z" is 26, in either case.
          key = static_cast<uint32_t>(c - 'A' + 1);
        } else {
          // The cast keeps a byte above 0x7F from being sign-extended: 0xE9 must be stored as E9
          // 00, not E9 FF.
          key = static_cast<uint8_t>(k.text[0]);
        }
      } else {
        Fail(t, t.kind == Token::End ? "accelerator table not closed with END" : "expected VIRTKEY, CHAR or END");
      }
      uint16_t cmd = static_cast<uint16_t>(ExpectInteger("command id", 0, 0xFFFF));
      for (;;) {
        // Taken before TakeWord moves on, so m still names the word just consumed when it is
        // compared below.
        const Token& m = Peek();
        if (TakeWord("SHIFT") || TakeWord("CONTROL")) {
          if (!(flags & res::kAccelVirtKey))
            Fail(m, "SHIFT and CONTROL need a VIRTKEY entry");
          flags |= Upper(m.text) == "SHIFT" ? res::kAccelShift : res::kAccelControl;
        } else if (TakeWord("ALT")) {
          flags |= res::kAccelAlt;
        } else if (TakeWord("NOINVERT")) {
          flags |= res::kAccelNoInvert;
        } else {
          break;
        }
      }
      // Each entry takes five bytes: one of flags, then two each for the key and the command.
      starts.push_back(out.v.size());
      out.u8(flags);
      out.u16(key);
      out.u16(cmd);
    }
    if (starts.empty()) {
      // END has been consumed already, so the fault is only recorded and the next statement can
      // still be parsed.
      Error(p, "an accelerator table needs at least one entry");
      return;
    }
    out.v[starts.back()] |= res::kAccelLast;
    Add(res::kTypeAccelerator, id, p, std::move(out.v), "accelerator table");
  }

  // A dialog's menu or class: nothing, a number or a name.
  void PutNameOrNumber(Bytes& out, const ResourceId* id) {
    // The first byte tells the three forms apart: 0 for nothing, 0xFF in front of a number,
    // otherwise the start of a name. Menu 258 is written as FF 02 01.
    if (!id) {
      out.u8(0);
    } else if (id->name.empty()) {
      out.u8(0xFF);
      out.u16(id->number);
    } else {
      out.str(id->name);
    }
  }

  void Dialog(Pos p) {
    ResourceId id = ExpectId();
    int16_t x = static_cast<int16_t>(ExpectInteger("x", -32768, 32767));
    int16_t y = static_cast<int16_t>(ExpectInteger("y", -32768, 32767));
    int16_t cx = static_cast<int16_t>(ExpectInteger("width", 0, 32767));
    int16_t cy = static_cast<int16_t>(ExpectInteger("height", 0, 32767));
    // This applies only when there is no STYLE clause; STYLE replaces it completely, so a script
    // has to repeat the bits it wants to keep.
    uint32_t style = 0x80000000u | 0x00800000u | 0x00080000u;  // WS_POPUP | WS_BORDER | WS_SYSMENU
    std::string caption, face, className;
    bool haveMenu = false;
    ResourceId menu;
    // -1 means no FONT clause. The font bit of the style is then set or cleared to match, whatever
    // STYLE said, because it tells a reader whether a point size and face name follow the caption.
    int points = -1;
    for (;;) {
      if (TakeWord("STYLE")) {
        style = ExpectStyle();
      } else if (TakeWord("CAPTION")) {
        caption = ExpectString("caption");
      } else if (TakeWord("FONT")) {
        points = static_cast<int>(ExpectInteger("point size", 1, 0xFFFF));
        face = ExpectString("face name");
      } else if (TakeWord("MENU")) {
        menu = ExpectId();
        haveMenu = true;
      } else if (TakeWord("CLASS")) {
        className = ExpectString("class name");
      } else {
        break;
      }
    }
    if (points >= 0)
      style |= res::kDialogSetFont;
    else
      style &= ~res::kDialogSetFont;
    // Controls are collected apart because their count comes ahead of them in the dialog's data
    // and is known only at END.
    Bytes items;
    int count = 0;
    for (;;) {
      const Token& t = Peek();
      if (TakeWord("END"))
        break;
      if (!TakeWord("CONTROL"))
        Fail(t, t.kind == Token::End ? "dialog not closed with END" : "expected CONTROL or END");
      Control(items);
      // The count is stored in a single byte, which sets this limit.
      if (++count > 255)
        Fail(t, "a dialog holds at most 255 controls");
    }
    Bytes out;
    out.u32(style);
    out.u8(static_cast<uint32_t>(count));
    // Negative positions keep their two's complement form, so -1 is stored as FF FF.
    out.u16(static_cast<uint16_t>(x));
    out.u16(static_cast<uint16_t>(y));
    out.u16(static_cast<uint16_t>(cx));
    out.u16(static_cast<uint16_t>(cy));
    PutNameOrNumber(out, haveMenu ? &menu : nullptr);
    // Without a CLASS clause this writes a single 0 byte, so the caption always follows in its
    // place.
    out.str(className);
    out.str(caption);
    if (points >= 0) {
      out.u16(static_cast<uint32_t>(points));
      out.str(face);
    }
    out.v.insert(out.v.end(), items.v.begin(), items.v.end());
    Add(res::kTypeDialog, id, p, std::move(out.v), "dialog");
  }

  void Control(Bytes& out) {
    const Token& c = Take();
    if (c.kind != Token::Word && c.kind != Token::String)
      Fail(c, "expected a control class");
    static const Named kClasses[] = {{"BUTTON", res::kClassButton},       {"EDIT", res::kClassEdit},
                                     {"STATIC", res::kClassStatic},       {"LISTBOX", res::kClassListBox},
                                     {"SCROLLBAR", res::kClassScrollBar}, {"COMBOBOX", res::kClassComboBox}};
    // Stays 0 for a class registered with CLASS, because LookUp leaves it alone when nothing
    // matches. The zero later selects the form with the class name.
    uint32_t classId = 0;
    std::string className = Upper(c.text);
    if (!LookUp(kClasses, std::size(kClasses), className, classId) && !m_classes.count(className))
      Fail(c, "unknown control class '" + c.text + "'");
    if (className.size() > res::kMaxText)
      Fail(c, "class name too long");
    // -1 is accepted for controls that need no id and is stored as 0xFFFF.
    uint16_t id = static_cast<uint16_t>(ExpectInteger("control id", -1, 0xFFFF));
    std::string text = ExpectString("control text");
    int16_t x = static_cast<int16_t>(ExpectInteger("x", -32768, 32767));
    int16_t y = static_cast<int16_t>(ExpectInteger("y", -32768, 32767));
    int16_t cx = static_cast<int16_t>(ExpectInteger("width", 0, 32767));
    int16_t cy = static_cast<int16_t>(ExpectInteger("height", 0, 32767));
    uint32_t style = 0;
    // The style may be left out. Since styles are words too, the two words that can follow a
    // finished control have to be ruled out before the next word is read as a style.
    if (Peek().kind == Token::Word && !IsWord(Peek(), "CONTROL") && !IsWord(Peek(), "END"))
      style = ExpectStyle();
    else if (Peek().kind == Token::Number)
      style = ExpectStyle();
    // Added to whatever the script gives, so a control always starts as a visible child window.
    style |= 0x40000000u | 0x10000000u;  // WS_CHILD | WS_VISIBLE
    out.u16(static_cast<uint16_t>(x));
    out.u16(static_cast<uint16_t>(y));
    out.u16(static_cast<uint16_t>(cx));
    out.u16(static_cast<uint16_t>(cy));
    out.u16(id);
    out.u32(style);
    // A standard class is stored as one byte with no terminator, another class as its upper-case
    // name with a NUL.
    if (classId)
      out.u8(classId);
    else
      out.str(className);
    out.str(text);
    out.u8(0);
  }

  void StringTable() {
    for (;;) {
      const Token& t = Peek();
      if (TakeWord("END"))
        return;
      if (t.kind != Token::Number)
        Fail(t, t.kind == Token::End ? "string table not closed with END" : "expected a string number or END");
      uint16_t n = static_cast<uint16_t>(ExpectInteger("string number", 0, 0xFFFF));
      std::string text = ExpectString("string text");
      // Both tokens have been read by now, so after a duplicate the loop goes on with the next
      // entry. The first text stays. Numbers are shared by all string tables of all scripts.
      if (m_strings.count(n)) {
        Error({t.line, t.column}, "duplicate string id " + std::to_string(n));
        continue;
      }
      m_strings[n] = text;
    }
  }

  void RcData(Pos p) {
    ResourceId id = ExpectId();
    Bytes out;
    const Token& kind = Peek();
    if (TakeWord("STRINGS")) {
      // A string list: each string NUL-terminated, one 0xFF after the last.
      int64_t expected = -1;
      // Noted before the optional count is read, so that a wrong count is reported at the count
      // and not at END.
      Pos countAt{Peek().line, Peek().column};
      if (Peek().kind == Token::Number)
        expected = ExpectInteger("string count", 1, 0xFFFF);
      int64_t count = 0;
      for (;;) {
        const Token& t = Peek();
        if (TakeWord("END"))
          break;
        if (t.kind != Token::String)
          Fail(t, t.kind == Token::End ? "string list not closed with END" : "expected a string or END");
        out.str(ExpectString("string"));
        ++count;
      }
      if (count == 0)
        Fail(kind, "a string list needs at least one string");
      // "A" "B" gives 41 00 42 00 FF.
      out.u8(0xFF);
      // The count is only a check on the script and is not stored. A mismatch does not stop
      // parsing, so further faults are reported too.
      if (expected >= 0 && count != expected)
        Error(countAt, "string list " + id.Show() + " holds " + std::to_string(count) + " strings, not " +
                           std::to_string(expected));
      if (out.v.size() > 0xFFFF)
        Error(p, "string list " + id.Show() + " is longer than 65535 bytes");
    } else if (TakeWord("BYTES")) {
      for (;;) {
        const Token& t = Peek();
        if (TakeWord("END"))
          break;
        if (t.kind == Token::String) {
          Take();
          // No NUL is added here, unlike in a STRINGS list. BYTES 1 WORD 258 "AB" END gives 01 02
          // 01 41 42.
          out.v.insert(out.v.end(), t.text.begin(), t.text.end());
        } else if (t.kind == Token::Number) {
          out.u8(static_cast<uint32_t>(ExpectInteger("byte", 0, 255)));
        } else if (TakeWord("WORD")) {
          out.u16(static_cast<uint32_t>(ExpectInteger("word", 0, 0xFFFF)));
        } else {
          Fail(t, t.kind == Token::End ? "RCDATA not closed with END" : "expected a byte, WORD n, a string or END");
        }
      }
    } else {
      Fail(kind, "expected STRINGS or BYTES");
    }
    Add(res::kTypeRcData, id, p, std::move(out.v), "RCDATA");
  }

  void Image(Pos p, const std::string& kind) {
    ResourceId id = ExpectId();
    const Token& fileTok = Peek();
    std::string file = ExpectString("image file name", 4096);
    // Relative names start at the script's folder, not at the directory the compiler runs in; a
    // name with a leading slash is used as it is.
    std::string path = file.empty() || file[0] == '/' || m_folder.empty() ? file : m_folder + "/" + file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      Fail(fileTok, "cannot read image file '" + file + "'");
    }
    std::stringstream text;
    text << in.rdbuf();
    // Lets the dependency line and the header of the generated source name the image as well as
    // the script.
    m_result.inputs.push_back(path);
    Picture pic;
    // Errors are recorded against the image file with its own line numbers. Returning normally
    // lets the rest of the script be checked.
    if (!ParsePicture(path, text.str(), pic, m_result.errors))
      return;
    auto fail = [&](const std::string& m) { Error({fileTok.line, fileTok.column}, file + ": " + m); };
    if (kind == "BITMAP") {
      // A bitmap is stored as colour indices alone, with no mask that could express these two
      // markers.
      if (std::count(pic.pixels.begin(), pic.pixels.end(), Picture::kClear) ||
          std::count(pic.pixels.begin(), pic.pixels.end(), Picture::kInvert))
        return fail("a bitmap has no transparent or inverted pixels");
      Add(res::kTypeBitmap, id, p, BitmapBytes(pic), "bitmap");
      return;
    }
    if (pic.width != 32 || pic.height != 32)
      return fail("cursors and icons are 32 x 32 pixels");
    bool cursor = kind == "CURSOR";
    if (cursor) {
      for (int v : pic.pixels) {
        // Clear and inverting pixels are stored as values below zero and pass; of the colours only
        // 0 and 15 are left, as a cursor has one bit per pixel.
        if (v >= 0 && v != 0 && v != 15)
          return fail("a cursor is black (0), white (F), clear (.) or inverting (~)");
      }
    } else if (pic.hotX || pic.hotY) {
      return fail("an icon has no hot spot");
    }
    uint16_t imageType = cursor ? res::kTypeCursor : res::kTypeIcon;
    uint16_t groupType = cursor ? res::kTypeGroupCursor : res::kTypeGroupIcon;
    // Add would find the duplicate too, but only after the image below had been stored and an
    // image number used up.
    for (const Resource& r : m_resources) {
      if (r.type == groupType && r.id.number == id.number && r.id.name == id.name)
        return Error(p, std::string("duplicate ") + (cursor ? "cursor" : "icon") + " id " + id.Show());
    }
    // The script's id goes to the group, and the image gets a running number from 1 that the group
    // refers to. Cursors and icons count separately, across all scripts.
    uint16_t imageId = cursor ? ++m_cursorImages : ++m_iconImages;
    std::vector<uint8_t> image = IconImageBytes(pic, cursor);
    Bytes group;
    // Three words open the group: 0, the kind (2 for cursors, 1 for icons) and the number of
    // images.
    group.u16(0);
    group.u16(cursor ? 2 : 1);
    group.u16(1);
    if (cursor) {
      group.u16(32);
      // The height is doubled because the colour rows and the mask rows are counted together, as
      // in the image's own header. The icon form below gives the plain height.
      group.u16(64);
      group.u16(1);
      group.u16(1);
    } else {
      group.u8(32);
      group.u8(32);
      group.u8(16);
      group.u8(0);
      group.u16(1);
      group.u16(4);
    }
    // For a cursor this includes the four bytes of hot spot in front of the bitmap header.
    group.u32(static_cast<uint32_t>(image.size()));
    group.u16(imageId);
    m_resources.push_back({imageType, ResourceId{imageId, ""}, std::move(image)});
    Add(groupType, id, p, std::move(group.v), cursor ? "cursor" : "icon");
  }

  // Writes a BITMAPINFOHEADER. The height is positive, which means the bottom row comes first, so
  // Rows1 and Rows4 have to write in that order.
  static void InfoHeader(Bytes& out, int width, int height, int bits, uint32_t imageSize) {
    out.u32(res::kBitmapInfoHeaderSize);
    out.u32(static_cast<uint32_t>(width));
    out.u32(static_cast<uint32_t>(height));
    out.u16(1);
    out.u16(static_cast<uint32_t>(bits));
    out.u32(0);  // no compression
    out.u32(imageSize);
    out.u32(0);
    out.u32(0);
    // Must match the colour table that the caller writes next: 16 entries for 4 bits a pixel, 2
    // for 1 bit.
    out.u32(bits == 4 ? 16 : 2);
    out.u32(0);
  }

  // The period's 16 standard colours, in palette order (blue, green, red, 0).
  static void Palette16(Bytes& out) {
    // Listed as red, green, blue. A pixel's letter is the index here: 9 is red and is written as
    // 00 00 FF 00.
    static const uint8_t kRgb[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                        {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (const auto& c : kRgb) {
      out.u8(c[2]);
      out.u8(c[1]);
      out.u8(c[0]);
      out.u8(0);
    }
  }

  static void Rows4(Bytes& out, const Picture& pic, const std::vector<int>& index) {
    // Rows are padded to whole groups of four bytes: 9 pixels need 36 bits, and (36 + 31) / 32 * 4
    // gives 8 bytes.
    size_t stride = ((static_cast<size_t>(pic.width) * 4 + 31) / 32) * 4;
    for (int row = pic.height - 1; row >= 0; --row) {
      std::vector<uint8_t> line(stride, 0);
      for (int x = 0; x < pic.width; ++x) {
        uint8_t v = static_cast<uint8_t>(index[static_cast<size_t>(row) * pic.width + x] & 0x0F);
        // The left pixel of each pair takes the high half of the byte, so A followed by 3 becomes
        // A3.
        line[x / 2] |= (x % 2 == 0) ? static_cast<uint8_t>(v << 4) : v;
      }
      out.v.insert(out.v.end(), line.begin(), line.end());
    }
  }

  static void Rows1(Bytes& out, const Picture& pic, const std::vector<int>& bits) {
    // Same padding at one bit a pixel: a width of 32 needs 4 bytes and a width of 33 needs 8.
    size_t stride = ((static_cast<size_t>(pic.width) + 31) / 32) * 4;
    for (int row = pic.height - 1; row >= 0; --row) {
      std::vector<uint8_t> line(stride, 0);
      // The leftmost pixel is the highest bit: x = 0 sets 0x80 in byte 0, and x = 9 sets 0x40 in
      // byte 1.
      for (int x = 0; x < pic.width; ++x)
        if (bits[static_cast<size_t>(row) * pic.width + x])
          line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      out.v.insert(out.v.end(), line.begin(), line.end());
    }
  }

  static std::vector<uint8_t> BitmapBytes(const Picture& pic) {
    Bytes out;
    // Must be the same formula as in Rows4, or the size in the header would not match the rows. A
    // 32 x 32 bitmap has 16 bytes a row, 512 in all.
    size_t stride = ((static_cast<size_t>(pic.width) * 4 + 31) / 32) * 4;
    InfoHeader(out, pic.width, pic.height, 4, static_cast<uint32_t>(stride * pic.height));
    Palette16(out);
    Rows4(out, pic, pic.pixels);
    return out.v;
  }

  static std::vector<uint8_t> IconImageBytes(const Picture& pic, bool cursor) {
    Bytes out;
    if (cursor) {
      out.u16(static_cast<uint32_t>(pic.hotX));
      out.u16(static_cast<uint32_t>(pic.hotY));
    }
    std::vector<int> colour(pic.pixels.size()), mask(pic.pixels.size());
    for (size_t i = 0; i < pic.pixels.size(); ++i) {
      int v = pic.pixels[i];
      // The screen is combined with the mask by AND and then with the colour by XOR. Mask 1 keeps
      // the screen, so both markers below zero get it, and a plain colour gets 0 to clear the
      // screen first.
      mask[i] = v < 0 ? 1 : 0;
      // With the screen kept, colour 0 leaves it unchanged (clear) and 15 flips every bit
      // (inverting).
      int c = v == Picture::kInvert ? 15 : v == Picture::kClear ? 0 : v;
      colour[i] = cursor ? (c == 15 ? 1 : 0) : c;
    }
    int bits = cursor ? 1 : 4;
    size_t xorStride = ((static_cast<size_t>(pic.width) * bits + 31) / 32) * 4;
    size_t andStride = ((static_cast<size_t>(pic.width) + 31) / 32) * 4;
    // The height counts colour and mask rows together, so 32 is written as 64. For 32 x 32 the
    // size is (4 + 4) * 32 = 256 bytes for a cursor and (16 + 4) * 32 = 640 for an icon.
    InfoHeader(out, pic.width, pic.height * 2, bits,
               static_cast<uint32_t>((xorStride + andStride) * pic.height));
    if (cursor) {
      // The two-entry colour table, black then white, in line with the 1 that stands for white in
      // the colour bits.
      out.u32(0x00000000);
      out.u32(0x00FFFFFF);
      Rows1(out, pic, colour);
    } else {
      Palette16(out);
      Rows4(out, pic, colour);
    }
    Rows1(out, pic, mask);
    return out.v;
  }

  void WriteStringTable() {
    std::map<uint16_t, std::vector<uint8_t>> blocks;
    for (const auto& [n, text] : m_strings) {
      // Strings are stored in blocks of 16, numbered from 1. String 35 goes to block 3, which
      // holds 32 to 47, at place 3.
      uint16_t block = static_cast<uint16_t>(n / 16 + 1);
      // The first string met in a block builds the whole block, so the others of that block have
      // nothing left to do.
      if (!blocks.count(block)) {
        std::vector<std::string> entries(16);
        for (int k = 0; k < 16; ++k) {
          auto it = m_strings.find(static_cast<uint16_t>((block - 1) * 16 + k));
          if (it != m_strings.end())
            entries[k] = it->second;
        }
        Bytes out;
        for (const std::string& e : entries) {
          // Each text has one length byte and no NUL, so res::kMaxText must not exceed 255. A
          // missing number takes its place as length 0, since the reader finds a string by
          // counting; it looks the same as an empty text.
          out.u8(static_cast<uint32_t>(e.size()));
          out.v.insert(out.v.end(), e.begin(), e.end());
        }
        blocks[block] = std::move(out.v);
      }
    }
    // Add is not needed here: no statement makes resources of this type, and the map holds each
    // block number once.
    for (auto& [block, data] : blocks)
      m_resources.push_back({res::kTypeString, ResourceId{block, ""}, std::move(data)});
  }

  void WriteBlob() {
    // The order depends on type and id alone, not on the scripts. Numbered resources have an empty
    // name and so come before the named ones of their type.
    std::sort(m_resources.begin(), m_resources.end(), [](const Resource& a, const Resource& b) {
      if (a.type != b.type)
        return a.type < b.type;
      if (a.id.name != b.id.name)
        return a.id.name < b.id.name;
      return a.id.number < b.id.number;
    });
    std::string pool;
    std::vector<uint32_t> nameKeys;
    for (const Resource& r : m_resources) {
      if (r.id.name.empty()) {
        nameKeys.push_back(r.id.number);
        continue;
      }
      // A key is either the number itself or the name's offset in the pool with kNameFlag set, so
      // pool offsets have to stay clear of that bit.
      nameKeys.push_back(res::kNameFlag | static_cast<uint32_t>(pool.size()));
      pool += r.id.name;
      pool.push_back('\0');
    }
    // The blob is the header, one entry per resource, the name pool and then the data. Offsets
    // count from the start of the blob, so the two size constants must equal the bytes written
    // below.
    size_t poolAt = res::kBlobHeaderSize + res::kBlobEntrySize * m_resources.size();
    size_t dataAt = poolAt + pool.size();
    // Rounds up to a multiple of four: 45 becomes 48, and 48 stays.
    dataAt = (dataAt + 3) & ~size_t(3);
    Bytes out;
    out.v.insert(out.v.end(), std::begin(res::kBlobMagic), std::end(res::kBlobMagic));
    out.u32(static_cast<uint32_t>(m_resources.size()));
    out.u32(static_cast<uint32_t>(poolAt));
    out.u32(static_cast<uint32_t>(pool.size()));
    size_t at = dataAt;
    for (size_t i = 0; i < m_resources.size(); ++i) {
      out.u32(m_resources[i].type);
      out.u32(nameKeys[i]);
      out.u32(static_cast<uint32_t>(at));
      out.u32(static_cast<uint32_t>(m_resources[i].data.size()));
      // The entry holds the true size while the offset moves on by the padded one: 5 bytes of data
      // advance it by 8. The padding in the last loop has to use the same rounding, or later
      // offsets would point to the wrong place.
      at += (m_resources[i].data.size() + 3) & ~size_t(3);
    }
    out.v.insert(out.v.end(), pool.begin(), pool.end());
    // Fills the gap between the pool and the first data with zeros, so that the data starts at the
    // offset the first entry gives.
    out.v.resize(dataAt, 0);
    for (const Resource& r : m_resources) {
      out.v.insert(out.v.end(), r.data.begin(), r.data.end());
      out.v.resize((out.v.size() + 3) & ~size_t(3), 0);
    }
    m_result.blob = std::move(out.v);
  }

  // Belongs to Compile, which keeps it alive longer than the compiler object.
  Result& m_result;
  std::string m_file;
  std::string m_folder;
  std::vector<Token> m_tokens;
  size_t m_at = 0;
  std::vector<Resource> m_resources;
  std::map<uint16_t, std::string> m_strings;
  std::set<std::string> m_classes;
  uint16_t m_cursorImages = 0;
  uint16_t m_iconImages = 0;
};

}  // namespace

// Scripts are compiled in the order given, which matters for CLASS statements. Every script is
// parsed even after an error, so one run reports faults from all of them.
Result Compile(const std::vector<Script>& scripts) {
  Result result;
  Compiler compiler(result);
  for (const Script& s : scripts)
    compiler.CompileScript(s);
  if (result.ok())
    compiler.Finish();
  if (!result.ok())
    result.blob.clear();
  return result;
}

Result CompileFiles(const std::vector<std::string>& paths) {
  std::vector<Script> scripts;
  // Collects every script that cannot be opened, so that all are named at once. Nothing is
  // compiled if there is even one.
  Result failed;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      failed.errors.push_back({path, 0, 0, "cannot read the script"});
      continue;
    }
    std::stringstream text;
    text << in.rdbuf();
    size_t slash = path.find_last_of('/');
    // A path without a slash gets "." as its folder, so image names are looked up in the current
    // directory; "res/app.rc" gives "res".
    scripts.push_back({path, text.str(), slash == std::string::npos ? std::string(".") : path.substr(0, slash)});
  }
  if (!failed.ok())
    return failed;
  Result result = Compile(scripts);
  // Compile has listed only the images, so the scripts are added here, in front of them. This also
  // happens when compiling failed.
  result.inputs.insert(result.inputs.begin(), paths.begin(), paths.end());
  return result;
}

std::string EmitSource(const std::vector<uint8_t>& blob, const std::vector<std::string>& inputs) {
  std::ostringstream s;
  s << "// Written by the resource compiler from:\n";
  for (const std::string& in : inputs)
    s << "//   " << in << "\n";
  // The array is aligned to four bytes because the blob's data offsets are multiples of four; only
  // together do they align each resource in memory.
  s << "#include <cstddef>\n\nnamespace {\nalignas(4) const unsigned char kBlob[] = {";
  for (size_t i = 0; i < blob.size(); ++i) {
    if (i % 16 == 0)
      s << "\n   ";
    // The cast makes the stream print a number; a uint8_t would come out as a character.
    s << " " << static_cast<unsigned>(blob[i]) << ",";
  }
  // The array is private to the generated file and reached through one C function. Default
  // visibility keeps that function exported even from a library built with hidden symbols.
  s << "\n};\n}  // namespace\n\n"
    << "extern \"C\" __attribute__((visibility(\"default\"))) const unsigned char* " << plat::res::kBlobSymbol
    << "(size_t* size) {\n  *size = sizeof kBlob;\n  return kBlob;\n}\n";
  return s.str();
}

}  // namespace rc

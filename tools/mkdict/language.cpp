// From a word list to a dictionary: letters to codes, case kinds to classes, and
// the endings of the language stripped into suffix rules where the stem is a
// word of the list itself.
#include "tools/mkdict/language.h"

#include "speller/dictmain.h"
#include "tools/mkdict/langrules.h"
#include "tools/mkdict/suggestdata.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace mkdict {
namespace {

// Accents: a acute, g grave, c circumflex, d diaeresis, t tilde, e cedilla,
// r ring, s slash, l ligature (æ), z sharp s.
struct Accented {
  // A letter missing from this table has no code page 850 form here, so Cp850FromUnicode returns 0
  // for it and a word that holds it is dropped as unwritable.
  uint32_t unicode;
  // Each value is 128 or more, so a byte below 128 can be handled as plain ASCII without a lookup.
  uint8_t byte;
  // The base is a capital for small letters too, because canonical forms are written in capitals.
  // The third field is 'U' for a capital and 'L' for a small letter.
  char base, accent, upper;
};
// Two letters stand here without a partner of the other case, Y with diaeresis (152) and sharp s
// (225). OtherCase returns null for them, and the output forms below have to make up their
// capitals.
constexpr Accented kAccented[] = {
    {0xC7, 128, 'C', 'e', 'U'}, {0xFC, 129, 'U', 'd', 'L'}, {0xE9, 130, 'E', 'a', 'L'}, {0xE2, 131, 'A', 'c', 'L'},
    {0xE4, 132, 'A', 'd', 'L'}, {0xE0, 133, 'A', 'g', 'L'}, {0xE5, 134, 'A', 'r', 'L'}, {0xE7, 135, 'C', 'e', 'L'},
    {0xEA, 136, 'E', 'c', 'L'}, {0xEB, 137, 'E', 'd', 'L'}, {0xE8, 138, 'E', 'g', 'L'}, {0xEF, 139, 'I', 'd', 'L'},
    {0xEE, 140, 'I', 'c', 'L'}, {0xEC, 141, 'I', 'g', 'L'}, {0xC4, 142, 'A', 'd', 'U'}, {0xC5, 143, 'A', 'r', 'U'},
    {0xC9, 144, 'E', 'a', 'U'}, {0xE6, 145, 'A', 'l', 'L'}, {0xC6, 146, 'A', 'l', 'U'}, {0xF4, 147, 'O', 'c', 'L'},
    {0xF6, 148, 'O', 'd', 'L'}, {0xF2, 149, 'O', 'g', 'L'}, {0xFB, 150, 'U', 'c', 'L'}, {0xF9, 151, 'U', 'g', 'L'},
    {0xFF, 152, 'Y', 'd', 'L'}, {0xD6, 153, 'O', 'd', 'U'}, {0xDC, 154, 'U', 'd', 'U'}, {0xF8, 155, 'O', 's', 'L'},
    {0xD8, 157, 'O', 's', 'U'}, {0xE1, 160, 'A', 'a', 'L'}, {0xED, 161, 'I', 'a', 'L'}, {0xF3, 162, 'O', 'a', 'L'},
    {0xFA, 163, 'U', 'a', 'L'}, {0xF1, 164, 'N', 't', 'L'}, {0xD1, 165, 'N', 't', 'U'}, {0xC1, 181, 'A', 'a', 'U'},
    {0xC2, 182, 'A', 'c', 'U'}, {0xC0, 183, 'A', 'g', 'U'}, {0xE3, 198, 'A', 't', 'L'}, {0xC3, 199, 'A', 't', 'U'},
    {0xCA, 210, 'E', 'c', 'U'}, {0xCB, 211, 'E', 'd', 'U'}, {0xC8, 212, 'E', 'g', 'U'}, {0xCD, 214, 'I', 'a', 'U'},
    {0xCE, 215, 'I', 'c', 'U'}, {0xCF, 216, 'I', 'd', 'U'}, {0xCC, 222, 'I', 'g', 'U'}, {0xD3, 224, 'O', 'a', 'U'},
    {0xDF, 225, 'S', 'z', 'L'}, {0xD4, 226, 'O', 'c', 'U'}, {0xD2, 227, 'O', 'g', 'U'}, {0xF5, 228, 'O', 't', 'L'},
    {0xD5, 229, 'O', 't', 'U'}, {0xDA, 233, 'U', 'a', 'U'}, {0xDB, 234, 'U', 'c', 'U'}, {0xD9, 235, 'U', 'g', 'U'},
    {0xFD, 236, 'Y', 'a', 'L'}, {0xDD, 237, 'Y', 'a', 'U'},
};

// Callers that skip the null test rely on where the byte came from: a byte of 128 or more made by
// Utf8ToCp850 was taken from this same table.
const Accented* ByByte(uint8_t b) {
  for (const Accented& a : kAccented)
    if (a.byte == b) return &a;
  return nullptr;
}

// The other case of an accented letter, when code page 850 has it.
const Accented* OtherCase(const Accented& a) {
  // Two entries are partners when base and accent agree and the case differs, so 130 (small E
  // acute) finds 144 and the other way round.
  for (const Accented& o : kAccented)
    if (o.base == a.base && o.accent == a.accent && o.upper != a.upper) return &o;
  return nullptr;
}

// The limit on different accents, each of which takes one digit in canonical forms and one letter
// code. An accent past the limit gets no digit, and words with its letters become unwritable.
int MaxMarks(int language) {
  switch (language) {
    case 3: case 4: case 8: return 5;
    case 5: return 2;
    case 6: case 7: return 3;
    default: return 6;
  }
}

using Endings = std::vector<std::pair<const char*, const char*>>;

// Each pair is an ending and what replaces it to give the stem, in canonical form: with ING and E,
// MAKING leads to MAKE. One ending may stand in several pairs, and each pair is counted and chosen
// by itself. Pairs with equal gain keep the order written here.
const Endings kEnglish = {{"'S", ""},  {"S", ""},    {"ES", ""},  {"IES", "Y"}, {"ED", ""},   {"D", ""},
                          {"IED", "Y"}, {"ING", ""}, {"ING", "E"}, {"ER", ""},  {"LY", ""},   {"NESS", ""},
                          {"EST", ""},  {"ERS", ""}, {"INGS", ""}, {"MENT", ""}, {"S'", ""}};
// E1 is an E with the first accent of the language. It means E acute because the French marks
// begin with 'a', so these endings and that marks string must change together.
const Endings kFrench = {{"S", ""},    {"X", ""},    {"E", ""},    {"ES", ""},  {"ENT", "ER"}, {"ONS", "ER"},
                         {"EZ", "ER"},  {"AIT", "ER"}, {"AIS", "ER"}, {"E1", "ER"}, {"E1E", "ER"}, {"E1S", "ER"},
                         {"E1ES", "ER"}, {"ERA", "ER"}, {"ENT", ""},  {"RAIT", "R"}, {"RONT", "R"}};
const Endings kItalian = {{"I", "O"},    {"A", "O"},    {"E", "O"},    {"E", "A"},    {"I", "E"},   {"ATO", "ARE"},
                          {"ATA", "ARE"}, {"ATI", "ARE"}, {"ATE", "ARE"}, {"ANO", "ARE"}, {"A", "ARE"}, {"I", "A"},
                          {"ANDO", "ARE"}, {"ERE", "ARE"}};
const Endings kIberian = {{"S", ""},      {"ES", ""},     {"A", "O"},    {"AS", "O"},  {"OS", "O"},   {"ADO", "AR"},
                          {"ADA", "AR"},  {"ADOS", "AR"}, {"ADAS", "AR"}, {"AN", "AR"}, {"AM", "AR"}, {"ABA", "AR"},
                          {"ANDO", "AR"}, {"IDO", "ER"},  {"IDA", "ER"}};
const Endings kGerman = {{"S", ""},  {"E", ""},  {"N", ""},   {"EN", ""}, {"ER", ""},  {"ES", ""},
                         {"EM", ""}, {"ST", ""}, {"T", ""},   {"TE", ""}, {"TEN", ""}, {"ERN", ""}};
const Endings kDutch = {{"S", ""}, {"EN", ""}, {"E", ""}, {"T", ""}, {"DE", ""}, {"TE", ""}, {"ER", ""}, {"ERS", ""}};
const Endings kNordic = {{"ER", ""}, {"EN", ""},  {"ET", ""},   {"E", ""},  {"S", ""},    {"NE", ""},
                         {"ENE", ""}, {"ERNE", ""}, {"ES", ""},  {"T", ""},  {"R", ""},    {"A", ""},
                         {"AR", ""}, {"ARNA", ""}, {"AN", ""},   {"NA", ""}, {"ERNA", ""}, {"ENS", ""}};


}  // namespace

// The numbers are tested directly elsewhere (5 for the Italian capitals, 7 for German capitals
// patterns, 8 for the Dutch IJ), so they cannot be renumbered here alone. The fourth field lists
// accents in the order in which they claim digits. The list is static, which keeps the pointers
// FindLanguage returns valid.
const std::vector<Language>& Languages() {
  static const std::vector<Language> all = {
      {1, "american", "/usr/share/dict/american-english", "agcd", kEnglish},
      {2, "british", "/usr/share/dict/british-english", "agcd", kEnglish},
      {3, "french", "/usr/share/dict/french", "agcde", kFrench},
      {5, "italian", "/usr/share/dict/italian", "ga", kItalian},
      {6, "spanish", "/usr/share/dict/spanish", "atd", kIberian},
      {7, "german", "/usr/share/dict/ngerman", "dza", kGerman},
      {8, "dutch", "/usr/share/dict/dutch", "agcde", kDutch},
      {9, "norwegian", "/usr/share/dict/bokmaal", "slr", kNordic},
      {10, "swedish", "/usr/share/dict/swedish", "rd", kNordic},
      {11, "danish", "/usr/share/dict/danish", "slr", kNordic},
      {12, "portuguese", "/usr/share/dict/portuguese", "agctde", kIberian},
      {14, "brazilian", "/usr/share/dict/brazilian", "agctde", kIberian},
  };
  return all;
}

// Both the name and the decimal number are accepted, so "german" and "7" find the same entry. An
// unknown key gives null.
const Language* FindLanguage(const std::string& key) {
  for (const Language& l : Languages())
    if (key == l.key || key == std::to_string(l.number)) return &l;
  return nullptr;
}

// Returns the line in UTF-8. The whole line is tested first, and a single bad sequence makes every
// high byte in it count as a Latin-1 letter.
std::string ListLine(const std::string& raw) {
  bool utf8 = true;
  for (size_t i = 0; i < raw.size() && utf8;) {
    uint8_t c = static_cast<uint8_t>(raw[i]);
    // The lead byte tells the length of the sequence. A continuation byte or a value from 0xF8 up
    // gives 0, which marks the line as not UTF-8.
    int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // This test has to come before the continuation bytes are read, since a sequence cut off by
    // the end of the line would lead past the string.
    if (len == 0 || i + len > raw.size()) utf8 = false;
    for (int k = 1; utf8 && k < len; ++k)
      if ((static_cast<uint8_t>(raw[i + k]) & 0xC0) != 0x80) utf8 = false;
    i += static_cast<size_t>(len ? len : 1);
  }
  if (utf8) return raw;
  std::string out;
  for (char ch : raw) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      // A Latin-1 value equals its Unicode number, so it splits into two UTF-8 bytes: 0xE9 gives
      // 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Appends to the words already there. The result is false just when the file cannot be opened; an
// empty file gives true and adds nothing.
bool ReadList(const std::string& path, std::vector<std::string>& words) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) words.push_back(ListLine(line));
  }
  return true;
}

// 0 means that the character has no byte here, so Utf8ToCp850 can use it as its failure sign.
uint8_t Cp850FromUnicode(uint32_t cp) {
  if (cp < 128) return static_cast<uint8_t>(cp);
  for (const Accented& a : kAccented)
    if (a.unicode == cp) return a.byte;
  return 0;
}

// Gives one byte for each character. On false, out holds the characters converted before the
// failure, so callers must test the result before using it.
bool Utf8ToCp850(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    uint32_t cp;
    int len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    // The lead byte has already given its payload bits to cp; each further byte shifts in six
    // more.
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    uint8_t b = Cp850FromUnicode(cp);
    if (b == 0) return false;
    out.push_back(static_cast<char>(b));
    i += static_cast<size_t>(len);
  }
  return true;
}

// The index returned is shared by specials, base, mark and upper, which MakeAlphabet fills in
// step.
int Alphabet::Special(uint8_t c) const {
  for (size_t i = 0; i < specials.size(); ++i)
    if (specials[i] == c) return static_cast<int>(i);
  return -1;
}

// Case is lost here and an accented letter becomes two characters, so "café" turns into CAFE1 when
// acute has the digit 1. CaseKind and CapitalsPattern therefore have to work on the code page 850
// form. A digit in the word itself is refused, which leaves digits free to mean accents.
bool Alphabet::Canonical(const std::string& w, std::string& canon) const {
  canon.clear();
  for (char ch : w) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c >= 'a' && c <= 'z')
      canon.push_back(static_cast<char>(c - 32));
    else if ((c >= 'A' && c <= 'Z') || c == '\'' || c == '-' || c == '/' || c == '.')
      canon.push_back(static_cast<char>(c));
    else if (int s = Special(c); s >= 0) {
      canon.push_back(base[static_cast<size_t>(s)]);
      canon.push_back(mark[static_cast<size_t>(s)]);
    } else {
      return false;
    }
  }
  return true;
}

// Letters take the top 26 codes: with n = 35, A is 9 and Z is 34, and the accents and punctuation
// lie below. A slash shares the hyphen's code, so the two cannot be told apart afterwards. Any
// other character is passed over, which is why the input has to be canonical.
std::vector<uint8_t> Alphabet::Codes(const std::string& canon) const {
  std::vector<uint8_t> out;
  for (char c : canon) {
    if (c >= 'A' && c <= 'Z')
      out.push_back(static_cast<uint8_t>(n - 26 + (c - 'A')));
    else if (c == '\'')
      out.push_back(dict::kCodeApostrophe);
    else if (c == '-' || c == '/')
      out.push_back(dict::kCodeHyphen);
    else if (c == '.')
      out.push_back(dict::kCodeStop);
    else if (c >= '1' && c <= '9')
      out.push_back(static_cast<uint8_t>(dict::kCodeFirstMark + (c - '1')));
  }
  return out;
}

namespace {

// Case class of one part: 0 small, 1 first capital, 2 capitals, -1 mixed.
int PartCase(const std::string& w, size_t from, size_t to, int language) {
  // Punctuation and digits are not counted, so "first capital" means the first letter, even behind
  // an apostrophe.
  int caps = 0, letters = 0;
  bool firstCap = false;
  for (size_t i = from; i < to; ++i) {
    uint8_t c = static_cast<uint8_t>(w[i]);
    bool up = (c >= 'A' && c <= 'Z'), low = (c >= 'a' && c <= 'z');
    if (c >= 128)
      if (const Accented* a = ByByte(c)) (a->upper == 'U' ? up : low) = true;
    if (!up && !low) continue;
    if (up) {
      if (letters == 0) firstCap = true;
      ++caps;
    }
    ++letters;
  }
  // A part without letters also ends here and counts as small.
  if (caps == 0) return 0;
  // Tested before the first-capital case, so a single capital letter counts as capitals and not as
  // a name.
  if (caps == letters) return 2;
  // Dutch writes IJ as one letter with both halves in capitals. "IJsland" has two capitals and
  // still counts as a first capital, while "Ij..." is refused although it would pass the general
  // test below.
  if (language == 8 && to - from >= 2 && w[from] == 'I' && w[from + 1] == 'j') return -1;
  if (language == 8 && to - from >= 2 && w[from] == 'I' && w[from + 1] == 'J' && caps == 2) return 1;
  if (caps == 1 && firstCap) return 1;
  return -1;
}

}  // namespace

// The word is judged as a whole first and by its parts just when that fails. "Anglo-Saxon" is
// mixed as a whole, but both parts have a first capital, so it is a name. One mixed part refuses
// the word; otherwise the last part decides, so "anti-American" is a name too.
Kind CaseKind(const std::string& w, int language) {
  int whole = PartCase(w, 0, w.size(), language);
  if (whole < 0 && w.find_first_of("-/") != std::string::npos) {
    size_t start = 0;
    whole = 0;
    for (;;) {
      size_t end = w.find_first_of("-/", start);
      if (end == std::string::npos) end = w.size();
      int part = PartCase(w, start, end, language);
      if (part < 0) return Kind::Refused;
      whole = part;
      if (end == w.size()) break;
      start = end + 1;
    }
  }
  switch (whole) {
    case 0: return Kind::Plain;
    case 1: return Kind::Name;
    case 2: return Kind::Capitals;
    default: return Kind::Refused;
  }
}

// Reduces the word to its letters, noting which are capitals and which follow punctuation, then
// returns the lowest-numbered template that every letter meets. "pH" gives 1, "GmbH" 2, "PKWs" 4,
// "kHz" 8 and "MwSt" 9.
int CapitalsPattern(const std::string& w) {
  std::vector<bool> up, afterSep, afterFirstSep;
  bool sep = false, firstSep = false, pending = false;
  for (char ch : w) {
    uint8_t c = static_cast<uint8_t>(ch);
    bool u = c >= 'A' && c <= 'Z', l = c >= 'a' && c <= 'z';
    if (c >= 128)
      if (const Accented* a = ByByte(c)) (a->upper == 'U' ? u : l) = true;
    if (c == '\'' || c == '-' || c == '/' || c == '.') {
      sep = true;
      // pending marks the letter behind the first separator alone, whereas sep is set again by
      // each later one. That is the difference between patterns 3 and 6.
      if (!firstSep) firstSep = pending = true;
      continue;
    }
    if (!u && !l) continue;
    up.push_back(u);
    afterSep.push_back(sep);
    afterFirstSep.push_back(pending);
    sep = pending = false;
  }
  const size_t n = up.size();
  // With one letter, first and last would be the same letter and the templates would mean nothing.
  if (n < 2) return 0;
  for (int t = 1; t <= 10; ++t) {
    bool ok = true;
    for (size_t k = 0; k < n && ok; ++k) {
      const bool first = k == 0, second = k == 1, last = k == n - 1;
      // 1 asks for a capital, 0 for a small letter, and -1 accepts either.
      int want;
      switch (t) {
        case 1: want = last; break;
        case 2: want = first || last; break;
        case 3: want = afterFirstSep[k]; break;
        case 4: want = !last; break;
        case 5: want = !second; break;
        case 6: want = afterSep[k]; break;
        case 7: want = !first; break;
        case 8: want = second; break;
        // In "MwSt" the last letter must be small, the second may be either and the rest must be
        // capitals, so the small w does not matter.
        case 9: want = last ? 0 : second ? -1 : 1; break;
        default: want = first ? -1 : (second || last) ? 1 : 0; break;
      }
      if (want >= 0 && up[k] != (want == 1)) ok = false;
    }
    if (ok) return t;
  }
  return 0;
}

// Counts the accented letters of the list, gives digits to their accents and picks letters by
// frequency until the table of special characters is full. The digits, and n with them, depend on
// the list, so canonical forms made with one alphabet cannot be read with another.
Alphabet MakeAlphabet(const Language& lang, const std::vector<std::string>& words) {
  std::map<uint8_t, size_t> freq;
  std::string w;
  for (const std::string& u : words)
    if (Utf8ToCp850(u, w))
      for (char ch : w)
        if (static_cast<uint8_t>(ch) >= 128) ++freq[static_cast<uint8_t>(ch)];
  std::vector<std::pair<size_t, uint8_t>> order;
  for (auto [b, f] : freq) order.push_back({f, b});
  // Equal counts fall back to the byte value, so the same list gives the same alphabet on every
  // run.
  std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });

  Alphabet a;
  std::string marks;  // accents in digit order
  std::vector<std::tuple<uint8_t, char, char>> chosen;  // byte, accent, case
  // Returns the accent's place in marks, counted from 0. It is -1 when the accent is new and may
  // not be added, or when the language's limit is reached.
  auto markOf = [&](char accent, bool add) -> int {
    size_t at = marks.find(accent);
    if (at != std::string::npos) return static_cast<int>(at);
    if (!add || static_cast<int>(marks.size()) >= MaxMarks(lang.number)) return -1;
    marks.push_back(accent);
    return static_cast<int>(marks.size()) - 1;
  };
  // The fixed digits of the language come first, in their order.
  for (const char* m = lang.marks; *m; ++m)
    for (auto [f, b] : order)
      if (ByByte(b)->accent == *m) {
        // An accent that no letter of the list carries claims no digit, and the later ones move up
        // by one.
        markOf(*m, true);
        break;
      }
  size_t room = dict::rb::MaxSpecialChars;
  if (lang.number == 5) room -= 5;  // the accented capital vowels 240-244 of the apostrophe rule
  // Each letter comes with its other case, so that words written in capitals
  // (or with a first capital) read as well as the list's own writing.
  auto isChosen = [&](uint8_t b) {
    for (auto& t : chosen)
      if (std::get<0>(t) == b) return true;
    return false;
  };
  for (auto [f, b] : order) {
    if (chosen.size() >= room) break;
    if (isChosen(b)) continue;
    const Accented* acc = ByByte(b);
    const Accented* other = OtherCase(*acc);
    if (other && isChosen(other->byte)) other = nullptr;
    if (chosen.size() + (other ? 2 : 1) > room && !other) continue;
    // The search goes on after a refused accent, because a rarer letter may carry one that already
    // has its digit.
    if (markOf(acc->accent, true) < 0) continue;
    chosen.push_back({b, acc->accent, acc->upper});
    // The partner is added even if the list never uses it, as long as a slot is left.
    if (other && chosen.size() < room) chosen.push_back({other->byte, other->accent, other->upper});
  }
  // These five bytes have no entry in kAccented, so ByByte returns null for them. Their base
  // letters come from the string of vowels a few lines below, and the output forms skip them.
  if (lang.number == 5 && markOf('g', true) >= 0)
    for (int i = 0; i < 5; ++i) chosen.push_back({static_cast<uint8_t>(240 + i), 'g', 'U'});
  for (auto [b, accent, upper] : chosen) {
    a.specials.push_back(b);
    a.base.push_back(b >= 240 && lang.number == 5 ? "AEIOU"[b - 240] : ByByte(b)->base);
    // The lookup cannot give -1, since a letter enters chosen after its accent has received a
    // place.
    a.mark.push_back(static_cast<char>('1' + markOf(accent, false)));
    a.upper.push_back(upper);
  }
  // Four codes lie below the accents and 26 letters above them, so five accents give n = 35.
  a.n = 30 + static_cast<int>(marks.size());
  return a;
}

// The tests run in a fixed order and the first that fails names the reason, which BuildDictionary
// counts. cp850 is filled once the conversion succeeds, even if a later test drops the word.
WordFate ClassifyWord(const Language& lang, const Alphabet& a, const std::string& utf8) {
  WordFate f;
  std::string canon;
  if (!Utf8ToCp850(utf8, f.cp850) || !a.Canonical(f.cp850, canon)) {
    f.why = "unwritable";
    return f;
  }
  // Lengths are those of the canonical form, where an accented letter counts two. French "à"
  // therefore passes alone, while "y" is too short.
  if (canon.size() < 2) {
    f.why = "short";
    return f;
  }
  if (canon.size() > dict::kTextMax) {
    f.why = "long";
    return f;
  }
  if (canon[0] < 'A' || canon[0] > 'Z') {
    f.why = "not a letter first";
    return f;
  }
  // A piece of a word ("pseudo-", "aujourd'"): the check takes punctuation at a
  // word's end as punctuation, so no text ever asks for it.
  if (canon.back() == '\'' || canon.back() == '-' || canon.back() == '/') {
    f.why = "piece";
    return f;
  }
  // German alone keeps words of mixed case, and just those that one of the ten patterns can
  // describe.
  if (CaseKind(f.cp850, lang.number) == Kind::Refused && !(lang.number == 7 && CapitalsPattern(f.cp850) > 0)) {
    f.why = "mixed case";
    return f;
  }
  f.kept = true;
  return f;
}

// Works in one direction: alphabet, word kinds, choice of endings, classes, sorted words, then the
// tables of the rules block, each step using the results before it. Endings need minGain derived
// words to be chosen. storedOut may be null; otherwise it receives the stored words in code order.
// Throws a runtime_error when the classes or rules do not fit their tables.
std::vector<uint8_t> BuildDictionary(const Language& lang, const std::vector<std::string>& list, BuildReport& rep,
                                     std::vector<Word>* storedOut, size_t minGain) {
  rep = BuildReport{};
  rep.listed = list.size();
  const Alphabet a = MakeAlphabet(lang, list);
  const int n = a.n;

  // Canonical words with their strongest kind: small letters accept every
  // writing, a first capital accepts capitals too.
  std::unordered_map<std::string, Kind> kinds;
  std::unordered_map<std::string, int> patterns;  // German words of mixed case: their capitals pattern
  size_t longest = 2;
  for (const std::string& u : list) {
    WordFate f = ClassifyWord(lang, a, u);
    if (!f.kept) {
      std::string why = f.why;
      if (why == "unwritable") ++rep.unwritable;
      else if (why == "short") ++rep.tooShort;
      else if (why == "long") ++rep.tooLong;
      else if (why == "mixed case") ++rep.mixedCase;
      else if (why == "piece") ++rep.pieces;
      else ++rep.notLetterFirst;
      continue;
    }
    ++rep.kept;
    std::string canon;
    a.Canonical(f.cp850, canon);
    longest = std::max(longest, canon.size());
    Kind k = CaseKind(f.cp850, lang.number);
    if (k == Kind::Refused) {
      k = Kind::Pattern;
      // A kept word is refused by CaseKind just when it is German and has a pattern, so the number
      // stored here is at least 1. It goes unused if another writing of the same word wins below.
      patterns[canon] = CapitalsPattern(f.cp850);
    }
    auto [it, fresh] = kinds.emplace(canon, k);
    // The smaller enumerator wins, so the order of the values in Kind is part of this rule. The
    // result does not depend on which writing the list gives first.
    if (!fresh && static_cast<int>(k) < static_cast<int>(it->second)) it->second = k;
  }

  // Where the classes lie, and the classes the language rules fix.
  const ClassPlan plan = PlanFor(lang.number);
  // Holds the base class to 184 at most. For n = 35 the formula gives (184 - 136 - 4) / 4 = 11,
  // which is cut to 8.
  const int digraphCount = std::max(0, std::min(8, (184 - 4 * (n - 1) - 4) / 4));
  // Classes start above four values for each code and digraph: n = 35 with 8 digraphs gives 4 * 42
  // + 4 = 172. The space up to 255 is what the class offsets must fit into.
  const int base = 4 * (n - 1 + digraphCount) + 4;
  std::unordered_map<std::string, int> fixed;
  std::vector<CategoryEnding> categoryEndings;
  LanguageCategories(lang.number, kinds, base, fixed, categoryEndings);

  // Endings: those whose stems carry a bit of their class (the most productive
  // first), and those whose stems are of one fixed class.
  struct Ending {
    std::string suffix, stem;
    // The number of listed words that this ending makes from a listed stem. A word may count for
    // several endings, as the choice among them falls later.
    size_t gain = 0;
    int category = -1;  // the stems' class - base class, or -1 for a bit of the mask
  };
  std::vector<Ending> candidates;
  for (auto [s, r] : lang.endings) candidates.push_back({s, r});
  // Cuts the ending and puts the stem's own end in its place: BABIES with IES and Y gives BABY.
  // Fails when nothing is left before the ending, when the stem is shorter than two characters or
  // when either form ends in a full stop. Whether the stem is a real word is left to the caller.
  auto stemOf = [&](const std::string& w, const Ending& e, std::string& stem) -> bool {
    if (w.size() <= e.suffix.size() || w.compare(w.size() - e.suffix.size(), e.suffix.size(), e.suffix) != 0)
      return false;
    stem = w.substr(0, w.size() - e.suffix.size()) + e.stem;
    if (stem.size() < 2 || stem[0] < 'A' || stem[0] > 'Z' || stem.back() == '.' || w.back() == '.') return false;
    return true;
  };
  // An ending's place in chosen is its bit number, so no more can be chosen than the wider of the
  // two families has bits.
  const int maskBits = std::max(plan.plainBits, plan.nounBits);
  // Decides whether w may be left out in favour of s. Both must be of the same kind, so that
  // dropping a word does not change which capitals are accepted. Names qualify where nouns take
  // endings, or otherwise with the possessive alone.
  auto fits = [&](const std::string& w, Kind word, const std::string& s, Kind stem, const Ending& e) {
    auto fw = fixed.find(w), fs = fixed.find(s);
    if (e.category >= 0)
      return word == Kind::Plain && fs != fixed.end() && fs->second == e.category &&
             (fw == fixed.end() || fw->second == e.category);
    // Words of a fixed class neither take nor give a bit.
    if (fw != fixed.end() || fs != fixed.end()) return false;
    if (word == Kind::Plain) return stem == Kind::Plain;
    if (word == Kind::Name && stem == Kind::Name) return plan.nounOffset >= 0 || (plan.possessive && e.suffix == "'S");
    return false;
  };
  std::string stem;
  for (Ending& e : candidates)
    for (auto& [w, k] : kinds) {
      if (!stemOf(w, e, stem)) continue;
      auto it = kinds.find(stem);
      if (it != kinds.end() && fits(w, k, stem, it->second, e)) ++e.gain;
    }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Ending& x, const Ending& y) { return x.gain > y.gain; });
  std::vector<Ending> chosen;
  // The length limits match the room in a rule's record further down. From here on the order of
  // chosen must not change, because the masks, class ranges and suggestion tables all number
  // endings by it.
  for (const Ending& e : candidates)
    if (static_cast<int>(chosen.size()) < maskBits && e.gain >= minGain && e.suffix.size() <= 7 && e.stem.size() <= 5)
      chosen.push_back(e);
  // Entries below this index own a bit of the mask; those behind it belong to fixed classes and
  // may still be dropped without moving a bit.
  const size_t maskCount = chosen.size();
  {
    std::vector<Ending> cats;
    for (const CategoryEnding& c : categoryEndings) {
      Ending e{c.suffix, c.stem, 0, c.category};
      for (auto& [w, k] : kinds) {
        if (!stemOf(w, e, stem)) continue;
        auto it = kinds.find(stem);
        if (it != kinds.end() && fits(w, k, stem, it->second, e)) ++e.gain;
      }
      // An ending that no listed word uses would take up rules and gain nothing.
      if (e.gain > 0) cats.push_back(e);
    }
    std::stable_sort(cats.begin(), cats.end(), [](const Ending& x, const Ending& y) { return x.gain > y.gain; });
    chosen.insert(chosen.end(), cats.begin(), cats.end());
  }
  // The rules a set of endings needs: per final letter, a chain for each ending
  // that tries every ending it ends with. Endings of fixed classes that would not
  // fit are left out, the least productive first.
  auto orderOf = [&]() {
    std::vector<int> order(chosen.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return chosen[x].suffix.size() > chosen[y].suffix.size(); });
    return order;
  };
  // Must count just as the chains are built below. The endings S, 'S, ES and IES need 1 + 2 + 2 +
  // 3 = 8 rules and one final letter. Two pairs with the same ending count for each other as well.
  auto ruleCount = [&](size_t& finals) {
    size_t rules = 0;
    std::set<char> last;
    for (const Ending& h : chosen) {
      last.insert(h.suffix.back());
      for (const Ending& e : chosen)
        if (e.suffix.size() <= h.suffix.size() && h.suffix.compare(h.suffix.size() - e.suffix.size(), e.suffix.size(), e.suffix) == 0)
          ++rules;
    }
    finals = last.size();
    return rules;
  };
  // Entries are taken from the tail, where the least productive fixed-class ending stands. The
  // loop never cuts into the mask endings; if those alone do not fit, the checks below throw.
  for (size_t finals = 0; chosen.size() > maskCount;) {
    if (ruleCount(finals) <= static_cast<size_t>(dict::rb::MaxSuffixRules) &&
        finals <= static_cast<size_t>(dict::rb::MaxFinalLetters))
      break;
    chosen.pop_back();
  }
  // Taken after the trimming, since the indexes would otherwise point past the end of chosen.
  const std::vector<int> order = orderOf();
  for (const Ending& e : chosen)
    if (e.category < 0) rep.chosenEndings.push_back(e.suffix + (e.stem.empty() ? "" : ">" + e.stem));
  if (chosen.size() > maskCount)
    rep.chosenEndings.push_back("+" + std::to_string(chosen.size() - maskCount) + " verb endings");

  // A word that an ending makes from a stem of the list is dropped and the stem
  // carries the ending's bit (or has the ending's fixed class), unless the word
  // is itself such a stem.
  std::unordered_map<std::string, std::pair<std::string, int>> parent;
  std::unordered_set<std::string> stems;
  for (auto& [w, k] : kinds)
    for (int i : order) {
      if (!stemOf(w, chosen[i], stem)) continue;
      auto it = kinds.find(stem);
      if (it == kinds.end() || !fits(w, k, stem, it->second, chosen[i])) continue;
      // Trying the longest ending first gives each word at most one parent.
      parent[w] = {stem, i};
      // A stem is noted even if it has a parent itself. If WORKER'S hangs on WORKER and WORKER on
      // WORK, WORKER has to stay in the dictionary to carry the possessive bit.
      stems.insert(stem);
      break;
    }
  std::unordered_map<std::string, int> diff;
  // Abbreviations are stored with their full stop: small ones (special class 4)
  // need no capital after them, others keep their capitals (5 and 7).
  for (auto& [w, k] : kinds) {
    // A fixed class comes before everything else, including the full stop test.
    if (auto f = fixed.find(w); f != fixed.end()) diff[w] = f->second;
    else if (w.back() == '.')
      diff[w] = k == Kind::Plain ? plan.special[4] : k == Kind::Name ? plan.special[5] : plan.special[7];
    else if (k == Kind::Plain) diff[w] = plan.plainOffset;
    else if (k == Kind::Name) diff[w] = plan.nounOffset >= 0 ? plan.nounOffset : plan.special[0];
    else if (k == Kind::Capitals) diff[w] = plan.special[6];
    else diff[w] = plan.special[6] + patterns[w];
  }
  std::unordered_map<std::string, int> mask;  // the endings a stem takes, added to its family's offset
  std::vector<std::string> stored;
  for (auto& [w, k] : kinds) {
    auto p = parent.find(w);
    if (p != parent.end() && !stems.count(w)) {
      ++rep.derived;
      const Ending& e = chosen[static_cast<size_t>(p->second.second)];
      // The stem's fixed class already implies the ending, so there is no bit to set.
      if (e.category >= 0) continue;
      int& d = diff[p->second.first];
      // Without a noun family, names have no mask: the possessive moves them from special class 0
      // to 1, by default from 64 to 65. Repeating it changes nothing. Other stems collect bits
      // apart from diff, so bits 0 and 3 together add 9 to their offset.
      if (plan.nounOffset < 0 && (d == plan.special[0] || d == plan.special[1])) d = plan.special[1];
      else mask[p->second.first] |= 1 << p->second.second;
      continue;
    }
    stored.push_back(w);
  }

  // Layout of the codes and classes.
  DictLayout layout;
  layout.n = n;
  layout.baseClass = base;
  layout.maxWordLen = static_cast<int>(std::min<size_t>(longest, dict::kTextMax));
  layout.userWordLimit = 40;
  layout.addBufferSize = 600;
  layout.text = std::string("oxelspell ") + lang.key;

  std::vector<Word> words;
  words.reserve(stored.size());
  for (const std::string& w : stored) {
    const int d = diff[w] + mask[w];
    // The class is stored in one byte, and a larger value would wrap round to the class of some
    // other word.
    if (base + d > 255) throw std::runtime_error("a class lies past 255");
    words.push_back({a.Codes(w), static_cast<uint8_t>(base + d), 0});
  }
  // The words come out of a hash map in no useful order. Everything after this refers to them by
  // index, so they may not be moved or removed again.
  std::sort(words.begin(), words.end(), [](const Word& x, const Word& y) {
    return dict::DictCompareCodes(x.codes.data(), static_cast<int>(x.codes.size()), y.codes.data(),
                                  static_cast<int>(y.codes.size())) < 0;
  });
  rep.stored = words.size();

  // Digraphs: the most frequent pairs of codes behind the first two.
  {
    std::map<std::pair<uint8_t, uint8_t>, size_t> pairs;
    for (const Word& w : words)
      for (size_t i = 2; i + 1 < w.codes.size(); ++i) ++pairs[{w.codes[i], w.codes[i + 1]}];
    std::vector<std::pair<size_t, std::pair<uint8_t, uint8_t>>> by;
    for (auto& [p, c] : pairs) by.push_back({c, p});
    // Sorted backwards, the most frequent pair comes first and ties go to the higher pair of
    // codes, which keeps the result repeatable.
    std::sort(by.rbegin(), by.rend());
    for (int i = 0; i < digraphCount && i < static_cast<int>(by.size()); ++i)
      layout.digraphs.push_back({by[static_cast<size_t>(i)].second.first, by[static_cast<size_t>(i)].second.second});
  }
  // Suffix strings: the endings (with their class) that save the most bits.
  {
    std::map<std::vector<uint8_t>, size_t> ends;
    for (const Word& w : words)
      for (size_t len = 2; len <= 5 && len + 3 <= w.codes.size(); ++len) {
        std::vector<uint8_t> e(w.codes.end() - static_cast<std::ptrdiff_t>(len), w.codes.end());
        // The class is part of the key, so the same letters with two classes count as two endings.
        e.push_back(w.cls);
        ++ends[e];
      }
    std::vector<std::pair<size_t, std::vector<uint8_t>>> by;
    // The score is words times codes saved, leaving out the class byte: three codes in 100 words
    // score 300 and beat two codes in 140 words with 280.
    for (auto& [e, c] : ends) by.push_back({c * (e.size() - 1), e});
    std::sort(by.begin(), by.end(), [](auto& x, auto& y) { return x.first > y.first; });
    // With n = 35 and base = 172 the three limits are 64, 82 and 314, so 64 strings fit.
    const int room = std::min({64, 255 - base - 1, (n - 26) * n - 1});
    for (int i = 0; i < room && i < static_cast<int>(by.size()); ++i) layout.suffixStrings.push_back(by[static_cast<size_t>(i)].second);
  }

  // Rules block.
  using namespace dict::rb;
  auto& r = layout.rules;
  // The same numbering as in Alphabet::Codes; the two have to stay in step.
  auto code = [&](char c) { return static_cast<uint8_t>(n - 26 + (c - 'A')); };
  // Special characters.
  for (size_t i = 0; i < a.specials.size(); ++i) {
    r[SpecialChars + i] = a.specials[i];
    r[SpecialBase + i] = static_cast<uint8_t>(a.base[i]);
    r[SpecialMark + i] = static_cast<uint8_t>(a.mark[i]);
    r[SpecialCase + i] = static_cast<uint8_t>(a.upper[i]);
  }
  r[SpecialCount] = static_cast<uint8_t>(a.specials.size());
  // Output forms: every letter, then every accented letter.
  {
    int count = 0;
    // Each entry holds the capital form in bytes 0 to 2, the small form in 3 to 5, then the codes
    // of letter and accent. strncpy fills the unused bytes with zeros. Forms past the limit are
    // left out silently, so the plain letters go first.
    auto form = [&](const char* cap, const char* small, uint8_t letter, uint8_t mark) {
      if (count >= MaxOutputForms) return;
      uint8_t* e = &r[OutputForms + OutputFormSize * count++];
      std::strncpy(reinterpret_cast<char*>(e), cap, 3);
      std::strncpy(reinterpret_cast<char*>(e + 3), small, 3);
      e[6] = letter;
      e[7] = mark;
    };
    for (char c = 'A'; c <= 'Z'; ++c) {
      char cap[2] = {c, 0}, small[2] = {static_cast<char>(c + 32), 0};
      form(cap, small, code(c), 0);
    }
    std::set<std::pair<char, char>> done;
    for (size_t i = 0; i < a.specials.size(); ++i) {
      // Capital and small letter share base and accent and therefore one form, written when the
      // first of them turns up.
      if (a.specials[i] >= 240 || !done.insert({a.base[i], a.mark[i]}).second) continue;
      const Accented* acc = ByByte(a.specials[i]);
      const Accented* other = OtherCase(*acc);
      const Accented* upper = acc->upper == 'U' ? acc : other;
      const Accented* lower = acc->upper == 'L' ? acc : other;
      char cap[3] = {}, small[3] = {};
      // Sharp s has no single capital and is written SS; Y with diaeresis falls back to the plain
      // Y.
      if (upper) cap[0] = static_cast<char>(upper->byte);
      else if (acc->accent == 'z') std::strcpy(cap, "SS");
      else cap[0] = acc->base;
      small[0] = lower ? static_cast<char>(lower->byte) : static_cast<char>(acc->base + 32);
      form(cap, small, code(a.base[i]), static_cast<uint8_t>(dict::kCodeFirstMark + (a.mark[i] - '1')));
    }
    dict::Put16(&r[OutputFormCount], static_cast<uint16_t>(count));
  }
  // Vowels, here and in the header's letter list.
  for (size_t i = 0; i < 6; ++i) {
    r[Vowels + i] = code("AEIOUY"[i]);
    layout.letterList.push_back(code("AEIOUY"[i]));
  }
  // These stay relative to the base class, whereas the class ranges below hold full class numbers.
  for (int i = 0; i < 8; ++i) r[SpecialClasses + i] = plan.special[static_cast<size_t>(i)];
  // Class groups: the named groups the language rules look stems up with at
  // their own entries; then for ending i a run of ranges holding every class
  // with bit i (the possessive also takes names), and for an ending of a fixed
  // class that class alone.
  std::vector<int> group(chosen.size());
  {
    // The ranges of one group carry the same key, and the key moves on after each group so that
    // neighbouring runs differ.
    int key = 1;
    auto put = [&](int at, int k, int lo, int hi) {
      if (at >= MaxClassRanges) throw std::runtime_error("class ranges overflow");
      uint8_t* e = &r[ClassRanges + ClassRangeSize * at];
      e[0] = static_cast<uint8_t>(k);
      e[1] = static_cast<uint8_t>(base + lo);
      e[2] = static_cast<uint8_t>(base + hi);
      e[3] = 0;
    };
    // The named groups keep their given entries; the groups of the endings start at firstGroup and
    // fill up from there.
    for (const ClassPlan::Named& g : plan.named) put(g.entry, 200 + g.entry, g.lo, g.hi);
    int at = plan.firstGroup;
    auto range = [&](int lo, int hi) { put(at++, key, lo, hi); };
    std::map<int, int> categoryGroup;
    for (size_t i = 0; i < chosen.size(); ++i) {
      if (chosen[i].category >= 0) {
        // Endings of the same fixed class share one range, so the group is looked up before a new
        // one is made.
        auto [it, fresh] = categoryGroup.emplace(chosen[i].category, at);
        if (fresh) {
          range(chosen[i].category, chosen[i].category);
          ++key;
        }
        group[i] = it->second;
        continue;
      }
      group[i] = at;
      const int bit = 1 << i;
      for (auto [offset, bits] : {std::pair{plan.plainOffset, plan.plainBits}, std::pair{plan.nounOffset, plan.nounBits}}) {
        if (offset < 0 || static_cast<int>(i) >= bits) continue;
        // The classes with a given bit come in blocks of that size, one block apart. Bit 1 of six
        // gives 2-3, 6-7 and so on to 62-63, 16 ranges in all, while bit 5 needs just 32-63. Six
        // bits together take 63 ranges.
        for (int lo = bit; lo < (1 << bits); lo += 2 * bit) range(offset + lo, offset + lo + bit - 1);
      }
      if (plan.nounOffset < 0 && plan.possessive && chosen[i].suffix == "'S") range(plan.special[1], plan.special[1]);
      ++key;
    }
  }
  // Suffix rules: per final letter, one chain per ending; a chain tries its own
  // ending first and then every shorter ending that also ends the word, their
  // stems written relative to the longer cut.
  {
    // The letters are in the order in which the longest endings bring them up. For an ending such
    // as E1 the last code is the accent's, not the letter's.
    std::vector<uint8_t> finals;
    for (int i : order) {
      uint8_t last = a.Codes(chosen[i].suffix).back();
      if (std::find(finals.begin(), finals.end(), last) == finals.end()) finals.push_back(last);
    }
    if (finals.size() > static_cast<size_t>(MaxFinalLetters)) throw std::runtime_error("too many final letters");
    int rule = 0;
    for (size_t f = 0; f < finals.size(); ++f) {
      r[FinalLetters + f] = finals[f];
      int first = rule;
      for (int head : order) {
        std::vector<uint8_t> hs = a.Codes(chosen[head].suffix);
        if (hs.back() != finals[f]) continue;
        std::vector<int> chain;
        for (int j : order) {
          const std::string& s = chosen[j].suffix;
          const std::string& h = chosen[head].suffix;
          if (s.size() <= h.size() && h.compare(h.size() - s.size(), s.size(), s) == 0) {
            // The head goes first even when another pair has the same ending, as with ING alone
            // and ING with E. Each of the two leads its own chain and follows in the other's.
            if (j == head) chain.insert(chain.begin(), j);
            else chain.push_back(j);
          }
        }
        for (size_t c = 0; c < chain.size(); ++c) {
          if (rule >= MaxSuffixRules) throw std::runtime_error("too many suffix rules");
          const Ending& e = chosen[chain[c]];
          const std::string& h = chosen[head].suffix;
          // All rules of a chain cut the head's full ending, so a shorter ending has to put back
          // what was cut too much. In the chain of IES, the ending S gets IE as its stem end, and
          // IES itself gets Y.
          std::string rel = h.substr(0, h.size() - e.suffix.size()) + e.stem;
          std::vector<uint8_t> rc = a.Codes(rel);
          if (rc.size() > 5) throw std::runtime_error("stem ending too long");
          uint8_t* e21 = &r[SuffixRules + SuffixRuleSize * rule];
          for (size_t k = 0; k < hs.size(); ++k) e21[k] = hs[k];
          // A hyphen code stands for an empty stem end, which keeps it apart from a field left at
          // zero.
          if (rc.empty()) e21[8] = dict::kCodeHyphen;
          for (size_t k = 0; k < rc.size(); ++k) e21[8 + k] = rc[k];
          // Links count rules from 1, so the rule at index rule + 1 is written as rule + 2, and 0
          // ends the chain.
          e21[14] = c + 1 < chain.size() ? static_cast<uint8_t>(rule + 2) : 0;
          e21[20] = static_cast<uint8_t>(group[chain[c]]);
          ++rule;
        }
      }
      // First and last rule of this final letter, both included and counted from 0, unlike the
      // links within a chain. They form one block because all heads with this letter are handled
      // before the next.
      r[FinalRanges + 2 * f] = static_cast<uint8_t>(first);
      r[FinalRanges + 2 * f + 1] = static_cast<uint8_t>(rule - 1);
    }
  }
  // The language's own tables, and the words its rules need in the frequent-word
  // list from the start; then the shortest words.
  std::vector<std::string> preload;
  WriteLanguageTables(lang.number, a, kinds, r, preload);
  {
    std::unordered_map<std::string, size_t> at;
    for (const std::string& w : preload) at.emplace(w, 0);
    for (size_t i = 0; i < words.size(); ++i) {
      std::string canon;
      // Turns the codes back into canonical form, the reverse of Alphabet::Codes, to compare them
      // with the words asked for. A slash comes back as a hyphen.
      for (uint8_t c : words[i].codes) {
        if (c >= n - 26) canon.push_back(static_cast<char>('A' + c - (n - 26)));
        else if (c == dict::kCodeApostrophe) canon.push_back('\'');
        else if (c == dict::kCodeHyphen) canon.push_back('-');
        else if (c == dict::kCodeStop) canon.push_back('.');
        else canon.push_back(static_cast<char>('1' + c - dict::kCodeFirstMark));
      }
      if (at.count(canon)) layout.preload.push_back(i);
    }
    // Covers the special classes of abbreviations and of words in capitals, which the filling
    // below passes over.
    const auto neverCached = [&](int d) {
      for (int s = 4; s <= 7; ++s)
        if (d == plan.special[static_cast<size_t>(s)]) return true;
      return false;
    };
    // The words the language asks for are already in and are not cut by the limit of 1500. Words
    // of up to three codes fill the rest in dictionary order, and the search keeps an index from
    // going in twice.
    for (size_t i = 0; i < words.size() && layout.preload.size() < 1500; ++i)
      if (words[i].codes.size() <= 3 && !neverCached(words[i].cls - base) &&
          std::find(layout.preload.begin(), layout.preload.end(), i) == layout.preload.end())
        layout.preload.push_back(i);
    std::sort(layout.preload.begin(), layout.preload.end());
  }
  // Tables of the suggestions.
  {
    // The two -1 values stand for no possessive ending and no possessive class for names, and they
    // remain if the steps below find none.
    SuggestionInput in{lang.number, a, {}, {}, -1, -1, {}};
    for (auto [offset, bits] : {std::pair{plan.plainOffset, plan.plainBits}, std::pair{plan.nounOffset, plan.nounBits}})
      if (offset >= 0 && bits > 0) in.families.push_back({offset, bits});
    if (plan.nounOffset < 0 && plan.possessive) in.namePossessiveClass = plan.special[1];
    for (size_t i = 0; i < chosen.size(); ++i) {
      // All endings go in, in the order of chosen, so that an index here is still the bit number
      // for those without a fixed class.
      in.endings.push_back({chosen[i].suffix, chosen[i].stem, chosen[i].category});
      if (chosen[i].suffix == "'S" && chosen[i].category < 0) in.possessive = static_cast<int>(i);
    }
    in.wordsOfClass.assign(dict::rb::MaxClassInflections, 0);
    // Counts stored words by class - base; classes past the table's end are left out.
    for (const Word& w : words)
      if (w.cls - base < dict::rb::MaxClassInflections) ++in.wordsOfClass[static_cast<size_t>(w.cls - base)];
    // Comes after the choice of endings and the final classes, because it takes its numbers from
    // both.
    WriteSuggestionTables(in, r);
  }
  if (storedOut) *storedOut = words;
  return WriteDictionary(layout, words);
}

}  // namespace mkdict

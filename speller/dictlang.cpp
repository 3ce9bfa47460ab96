// The language rules of the spelling check.
#include "speller/dictlang.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace dict {
namespace {

using Codes = std::vector<uint8_t>;

const uint8_t* Rules(const DictContext& c) { return c.main.rules.data(); }

// The codes of a rule text: capital letters, mark digits, apostrophe, hyphen, full stop.
Codes Text(const DictContext& c, const char* s) {
  Codes v;
  // Letters take the last 26 codes of the alphabet, so with n = 60 'A' becomes 34 and 'Z' 59. A
  // mark digit follows its letter as a code of its own: "A2" gives 34 and then 5. A character
  // outside the listed sets adds nothing, so the result can be shorter than the text.
  for (; *s; ++s) {
    char ch = *s;
    if (ch >= 'A' && ch <= 'Z') v.push_back(static_cast<uint8_t>(c.main.n - 26 + (ch - 'A')));
    else if (ch >= '1' && ch <= '9') v.push_back(static_cast<uint8_t>(kCodeFirstMark + (ch - '1')));
    else if (ch == '\'') v.push_back(kCodeApostrophe);
    else if (ch == '-' || ch == '/') v.push_back(kCodeHyphen);
    else if (ch == '.') v.push_back(kCodeStop);
  }
  return v;
}

uint8_t Letter(const DictContext& c, char ch) { return static_cast<uint8_t>(c.main.n - 26 + (ch - 'A')); }
bool IsLetter(const DictContext& c, uint8_t code, char ch) { return code == Letter(c, ch); }
bool IsOneOf(const DictContext& c, uint8_t code, const char* letters) {
  for (; *letters; ++letters)
    if (code == Letter(c, *letters)) return true;
  return false;
}
// Marks lie between the punctuation codes and the letters; with n = 60 that is 4 to 33.
bool IsMark(const DictContext& c, uint8_t code) { return code >= kCodeFirstMark && code < c.main.n - 26; }

bool Same(const uint8_t* a, int la, const Codes& b) {
  // The lengths are compared first, so memcmp never reads past the shorter of the two.
  return la == static_cast<int>(b.size()) && std::memcmp(a, b.data(), b.size()) == 0;
}
bool Same(const uint8_t* a, int la, const DictContext& c, const char* text) { return Same(a, la, Text(c, text)); }
bool EndsWith(const uint8_t* a, int la, const Codes& s) {
  // An empty ending never matches, although every text could be said to end with one.
  return !s.empty() && la >= static_cast<int>(s.size()) &&
         std::memcmp(a + la - s.size(), s.data(), s.size()) == 0;
}
bool EndsWith(const Codes& a, const DictContext& c, const char* text) {
  return EndsWith(a.data(), static_cast<int>(a.size()), Text(c, text));
}
int CodeLength(const uint8_t* p, int max) {
  // Stops at max as well as at a zero, so a table field filled to its full width needs no
  // terminator.
  int n = 0;
  while (n < max && p[n]) ++n;
  return n;
}
int Find(const uint8_t* hay, int hl, const uint8_t* needle, int nl, int from = 0) {
  // The bound i + nl <= hl keeps each comparison inside the searched stretch. The first match
  // wins.
  for (int i = from; i + nl <= hl; ++i)
    if (std::memcmp(hay + i, needle, static_cast<size_t>(nl)) == 0) return i;
  return -1;
}

// Case class of a stretch of the case pattern: 0, 1, 2 or -41 (no letters: 0).
int StretchCase(const DictContext& c, int from, int to) {
  int caps = 0, letters = 0, first = -1;
  for (int i = from; i < to; ++i) {
    char p = c.pattern[i];
    if (p != 'U' && p != 'L') continue;
    if (first < 0) first = i;
    ++letters;
    if (p == 'U') ++caps;
  }
  // The order of these tests matters for a single letter: a lone capital has caps == letters and
  // gives 2, not 1. "Europe" gives 1, "EU" gives 2, and "eU" gives -41 because its one capital is
  // not the first letter.
  if (caps == 0) return 0;
  if (caps == letters) return 2;
  if (caps == 1 && c.pattern[first] == 'U') return 1;
  return -41;
}

// An elided article before a name: "l'Europe" is a name with a first capital,
// not a word of mixed case.
void ElidedCase(DictContext& c, int apostrophe, int length) {
  // Only a mixed-case verdict is softened. For "L'Europe" the article is a lone capital, which
  // StretchCase reports as 2, hence the test that the apostrophe stands at index 1. "QU'Europe"
  // has the same 2 with the apostrophe at index 2 and stays -41.
  if (c.caseClass != -41) return;
  int article = StretchCase(c, 0, apostrophe), rest = StretchCase(c, apostrophe + 1, length);
  if (rest == 1 && (article == 0 || article == 1 || (article == 2 && apostrophe == 1))) c.caseClass = 1;
}

// Moves the checked span past the apostrophe of the part (not for a part of a split word).
void MoveSpan(DictContext& c, const char* part, int apostrophe) {
  // The flag is set even inside a compound; only the span is left alone there. For "l'eau" the
  // offset grows by 2 and the length becomes 3.
  c.elided = true;
  if (c.inCompound) return;
  int length = static_cast<int>(std::strlen(part));
  c.checkedOff += apostrophe + 1;
  c.checkedLen = length - apostrophe - 1;
}

int TextApostrophe(const char* part) {
  // This index counts characters of the text. It can differ from the index of the apostrophe in
  // the codes, where an accented letter takes two places, so the two must not be interchanged.
  const char* a = std::strchr(part, '\'');
  return a ? static_cast<int>(a - part) : -1;
}

// The suffix rules of a final letter; false when it has none.
bool FinalRange(const DictContext& c, uint8_t last, int& first, int& end) {
  // Two parallel tables: the letter found at index i owns the byte pair at FinalRanges + 2 * i, so
  // index 5 reads bytes 3211 and 3212. A zero ends a letter list shorter than ten. When nothing
  // matches, first and end keep their old values.
  const uint8_t* r = Rules(c);
  for (int i = 0; i < rb::MaxFinalLetters && r[rb::FinalLetters + i]; ++i)
    if (r[rb::FinalLetters + i] == last) {
      first = r[rb::FinalRanges + 2 * i];
      end = r[rb::FinalRanges + 2 * i + 1];
      return true;
    }
  return false;
}

}  // namespace

int DictFindExact(DictContext& c, const uint8_t* codes, int length) {
  // Words of fewer than two codes are never looked up. The cache is asked first, and class 0
  // counts as a hit there, so the main dictionary is read only after a negative answer. No endings
  // are taken off, unlike in DictFindWord.
  if (length < 2) return -1;
  int cls = DictCacheFind(c.main, codes, length);
  if (cls >= 0) return cls;
  return DictMainLookup(c.main, codes, length);
}

bool DictIsSeparablePrefix(const DictContext& c, const uint8_t* codes, int length) {
  const uint8_t* r = Rules(c);
  // The count byte is capped at 48, the number of 10-byte entries that fit before offset 4475, so
  // a larger value can't run the loop into the next table.
  int count = std::min<int>(r[rb::PrefixCount], (4475 - rb::Prefixes) / 10);
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = r + rb::Prefixes + 10 * i;
    // The whole stretch must equal a prefix; a stretch that merely begins with one fails.
    if (CodeLength(e, 9) == length && length > 0 && std::memcmp(e, codes, static_cast<size_t>(length)) == 0)
      return true;
  }
  return false;
}

// ---- French.

int DictFrenchInversion(DictContext& c, uint8_t* codes, int& length) {
  // These two are accepted as whole words. The flag makes DictFrenchVerbCheck treat the word as a
  // verb whatever its class is.
  if (Same(codes, length, c, "EST-CE") || Same(codes, length, c, "QU'EST-CE")) {
    c.frenchEstCe = true;
    return c.main.baseClass;
  }
  const uint8_t* h = static_cast<const uint8_t*>(std::memchr(codes, kCodeHyphen, static_cast<size_t>(length)));
  // A leading hyphen is turned away here, which guarantees at least one code before `at`; the
  // reads of codes[at - 1] and verb.back() below rely on that.
  if (!h || h == codes) return kGoOn;
  const int at = static_cast<int>(h - codes);
  const uint8_t* rest = codes + at + 1;
  const int restLength = length - at - 1;
  for (const char* t : {"T-IL", "T-ON", "T-ELLE", "T'EN"})
    if (Same(rest, restLength, c, t)) {
      // "PARLE-T-IL" passes because E stands before the hyphen, and length drops to 5 so that
      // PARLE is checked next. "EST-T-IL" has a T there and gives -6.
      if (!IsOneOf(c, codes[at - 1], "ACE")) return -6;
      c.frenchPronoun = -1;
      length = at;
      return kGoOn;
    }
  struct Pronoun {
    const char* text;
    int person;
  };
  // Persons 1, 2, 3 and 6 have an ending test in the switch below; 4, 5 and those from 7 up fall
  // to the default and are accepted with no test of the verb. The text must equal the whole rest,
  // so the order of the entries has no effect.
  static const Pronoun kPronouns[] = {
      {"JE", 1},       {"TU", 2},       {"IL", 3},        {"ON", 3},       {"ELLE", 3},     {"NOUS", 4},
      {"VOUS", 5},     {"ILS", 6},      {"ELLES", 6},     {"EN", 7},       {"Y", 7},        {"MOI", 8},
      {"TOI", 9},      {"LUI", 10},     {"LE", 11},       {"LA", 11},      {"LES", 11},     {"LE-MOI", 11},
      {"LE-LUI", 11},  {"LE-NOUS", 11}, {"LE-LEUR", 11},  {"NOUS-EN", 11}, {"VOUS-EN", 11}, {"LEUR-EN", 11}};
  for (const Pronoun& p : kPronouns) {
    if (!Same(rest, restLength, c, p.text)) continue;
    Codes verb(codes, codes + at);
    bool agrees = true;
    switch (p.person) {
      // "SUIS-JE" passes by its last letter, "AI-JE" by the two-letter ending.
      case 1: agrees = IsOneOf(c, verb.back(), "ESX") || EndsWith(verb, c, "AI"); break;
      case 2: agrees = IsOneOf(c, verb.back(), "SX"); break;
      case 3: agrees = IsOneOf(c, verb.back(), "DT"); break;
      case 6: agrees = EndsWith(verb, c, "ENT") || EndsWith(verb, c, "ONT"); break;
      default: break;
    }
    if (!agrees) return -18;
    // Both -1 and -2 tell DictFrenchVerbCheck that a pronoun was cut off and that what remains has
    // to be a verb. Only length is shortened; the codes of the pronoun stay in the buffer behind
    // it.
    c.frenchPronoun = -2;
    length = at;
    return kGoOn;
  }
  return kGoOn;
}

int DictFrenchElision(DictContext& c, const char* part, uint8_t* codes, int& length) {
  const uint8_t* ap = static_cast<const uint8_t*>(std::memchr(codes, kCodeApostrophe, static_cast<size_t>(length)));
  if (!ap) return kGoOn;
  const int a = static_cast<int>(ap - codes);
  if (std::memchr(codes, kCodeHyphen, static_cast<size_t>(a))) return kGoOn;  // "bec-d'ane": not an elision
  const uint8_t* rest = codes + a + 1;
  const int restLength = length - a - 1;
  const int base = c.main.baseClass;
  // The later steps read rest[0], so an apostrophe at the end has to leave here.
  if (restLength <= 0) return -13;
  if (!IsOneOf(c, rest[0], "AEIOUYH")) return -11;
  int& state = c.frenchElision;
  bool single = false;
  if (a == 1) {
    static const char kStates[] = "LJMNST";
    for (int i = 0; kStates[i]; ++i)
      if (IsLetter(c, codes[0], kStates[i])) {
        // The states are L 5, J 6, M 7, N 8, S 9 and T 10. DictFrenchVerbCheck tests these
        // numbers, so the order of letters in kStates is fixed by it.
        state = i == 0 ? 5 : 5 + i;
        single = true;
      }
    if (IsLetter(c, codes[0], 'C')) {
      // After C the listed forms are the full choice: one of them gives class 181 at once,
      // everything else -13. The digits stand for marks, so "A2" is matched as two codes.
      for (const char* t : {"EN", "EST", "EST-A2-DIRE", "EU3T", "E1TAIT", "E1TAIENT"})
        if (Same(rest, restLength, c, t)) return 181;
      return -13;
    }
  }
  if (!single) {
    // The dropped E is put back to recover the full word. D gives DE and state 1, QU gives QUE and
    // state 2. A longer one such as LORSQU becomes LORSQUE, which has to be found in the
    // dictionary; it leaves the state unchanged.
    Codes e(codes, codes + a);
    e.push_back(Letter(c, 'E'));
    if (Same(e.data(), static_cast<int>(e.size()), c, "DE")) state = 1;
    else if (Same(e.data(), static_cast<int>(e.size()), c, "QUE")) state = 2;
    else if (DictFindWord(c, e.data(), static_cast<int>(e.size())) < 0) return -10;
  }
  if (restLength == 1) {
    // A single letter after the apostrophe can only be A or Y. "L'A" and "QU'A" are accepted,
    // "J'Y" and "D'Y" too, while "J'A" and "D'A" give -12.
    bool isA = IsLetter(c, rest[0], 'A'), isY = IsLetter(c, rest[0], 'Y');
    bool lToT = state >= 5 && state <= 10;
    // A form the elision settles alone: nothing of it is left for the verb checks.
    if ((isA && lToT && state != 6) || (isY && lToT) || (isA && state == 2) || (isY && (state == 1 || state == 2))) {
      state = 0;
      return base;
    }
    return -12;
  }
  bool settled = (state >= 5 && state <= 10 && Same(rest, restLength, c, "EN")) ||
                 (state == 6 && Same(rest, restLength, c, "ON"));
  if (state == 9)
    for (const char* t : {"IL", "ILS", "EST"}) settled = settled || Same(rest, restLength, c, t);
  if (state == 2)
    for (const char* t : {"ON", "EN", "IL", "ILS", "ELLE", "ELLES", "AUCUN", "AUCUNE", "EST-CE"})
      settled = settled || Same(rest, restLength, c, t);
  // Like the one-letter forms, these return before MoveSpan, so the checked span still covers the
  // whole part, article included.
  if (settled) {
    state = 0;
    return base;
  }
  // Case and span are measured in characters of the part, so the apostrophe is searched again
  // there; `a` counts codes and would be off after an accented letter.
  const int textApostrophe = TextApostrophe(part);
  ElidedCase(c, textApostrophe, static_cast<int>(std::strlen(part)));
  MoveSpan(c, part, textApostrophe);
  // Source and target overlap, hence memmove. The rest is at least one code shorter than before,
  // so the closing zero fits into the old word's place.
  std::memmove(codes, rest, static_cast<size_t>(restLength));
  length = restLength;
  codes[length] = 0;
  return kGoOn;
}

int DictFrenchVerbCheck(DictContext& c, int cls, bool userWord) {
  // Every rule below works on the distance from the base class. The result is either cls unchanged
  // or a negative code.
  const int d = cls - c.main.baseClass;
  const Codes& w = c.checkedCodes;
  if (w.empty()) return cls;
  const int state = c.frenchElision;
  // Besides the class ranges, the one-letter word A and the EST-CE forms count as verbs.
  const bool verb = (d >= 1 && d <= 10) || (d >= 35 && d <= 39) || Same(w.data(), static_cast<int>(w.size()), c, "A") ||
                    c.frenchEstCe;
  if (state == 5 && !userWord && IsOneOf(c, w.back(), "SX")) {
    // L' asks for a singular. If frenchRoot holds AMI and the word is AMIS, root plus last letter
    // equals the word, and the answer is -4. Classes 21 to 23 give -4 on the final S or X alone.
    // User words are exempt from this test.
    Codes plural = c.frenchRoot;
    plural.push_back(w.back());
    if (plural == w || (d >= 21 && d <= 23)) return -4;
  }
  if (verb) {
    if (state == 6) {
      // J' asks for a first-person form: any word in AIS or AI, one in E with distance 1 or from 9
      // up, or one in S with distance above 1. "J'AIMAIS" passes by the first test without regard
      // to its exact class.
      bool ok = EndsWith(w, c, "AIS") || EndsWith(w, c, "AI") ||
                (IsLetter(c, w.back(), 'E') && (d == 1 || d >= 9)) || (IsLetter(c, w.back(), 'S') && d > 1);
      if (!ok) return -3;
    } else if (c.frenchPronoun == 0 && std::strchr(c.word, '\'') && state < 1) {
      return -7;
    }
  } else {
    // DictFrenchInversion judged only the ending, so a noun in E could pass in front of -JE. Its
    // class settles the matter here.
    if (c.frenchPronoun < 0) return -7;
    if (state >= 6 && state <= 10 && (d == 0 || (d >= 10 && d <= 34))) return -8;
  }
  return cls;
}

// ---- Italian.

bool DictItalianMixedCase(DictContext& c, char* part, int length) {
  // Only a part of mixed case is looked at, and only its last two characters. "parlaLo" becomes
  // "parlalo" in the caller's buffer. The tests for a nonzero character are needed because strchr
  // also finds the terminator. caseClass itself isn't updated here.
  if (c.caseClass != -41 || length < 2) return false;
  char& cap = part[length - 2];
  char small = part[length - 1];
  if ((cap == 'L' && std::strchr("aeio", small) && small) || (std::strchr("CMTV", cap) && cap && small == 'i')) {
    cap = static_cast<char>(cap + 32);
    return true;
  }
  return false;
}

int DictItalianApostrophe(DictContext& c, const char* part, uint8_t* codes, int& length) {
  const int ta = TextApostrophe(part);
  if (ta < 0) return kGoOn;
  const int plen = static_cast<int>(std::strlen(part));
  // A digit straight after the apostrophe settles the part before any code is looked at. At worst
  // this reads the terminator.
  if (part[ta + 1] >= '0' && part[ta + 1] <= '9') return 10;
  const uint8_t* ap = static_cast<const uint8_t*>(std::memchr(codes, kCodeApostrophe, static_cast<size_t>(length)));
  if (!ap) return kGoOn;
  const int a = static_cast<int>(ap - codes);
  const uint8_t* rest = codes + a + 1;
  const int restLength = length - a - 1;
  const int base = c.main.baseClass;
  const uint8_t* vowels = Rules(c) + rb::Vowels;
  // The test for zero comes first so that a zero byte among the seven table places can't pass as a
  // vowel.
  const bool vowelNext = restLength > 0 && rest[0] != 0 && std::memchr(vowels, rest[0], 7);
  // Both sides must be words of one case in letters the dictionary writes.
  auto badSide = [&](int from, int to) {
    // The pattern runs parallel to the characters of the part, so both ends are text positions. An
    // 'X' on either side spoils it as surely as mixed case does.
    int k = StretchCase(c, from, to);
    for (int i = from; i < to; ++i)
      if (c.pattern[i] == 'X') return true;
    return k == -41;
  };
  bool unconverted = false;
  for (int i = 0; i < length; ++i)
    if (codes[i] >= c.main.n) unconverted = true;
  if (badSide(0, ta) || badSide(ta + 1, plen) || unconverted) {
    // When no vowel follows, a sign or digit after the apostrophe gives 10 instead of an error.
    // The check ta + 1 < plen keeps the terminator away from strchr, which would find it.
    if (!vowelNext && ta + 1 < plen && std::strchr("+-.0123456789$#@", part[ta + 1])) return 10;
    return -1;
  }
  if (!vowelNext) {
    if (ta + 1 < plen && std::strchr("+-.0123456789$#@", part[ta + 1])) return 10;
    return -2;
  }
  Codes before(codes, codes + a);
  // The last place is a slot for the vowel the apostrophe replaced. The first four entries of the
  // vowel table are tried in it, all four in the cache before any goes to the slower DictFindWord.
  // One hit is enough, and which vowel it was is not kept.
  before.push_back(0);
  bool found = false;
  for (int pass = 0; pass < 2 && !found; ++pass)
    for (int v = 0; v < 4 && !found; ++v) {
      before.back() = vowels[v];
      int len = static_cast<int>(before.size());
      // The frequent words first, then the dictionary with its endings.
      int cls = pass == 0 ? DictCacheFind(c.main, before.data(), len) : DictFindWord(c, before.data(), len);
      found = cls >= 0;
    }
  if (!found) return -3;
  if (restLength <= 1) return base;
  // One letter with its mark or a full stop counts as a single-letter rest: "C'E1" has two codes
  // after the apostrophe and is accepted with the span unmoved.
  if (restLength == 2 && (rest[1] == kCodeStop || IsMark(c, rest[1]))) return base;
  ElidedCase(c, ta, plen);
  MoveSpan(c, part, ta);
  std::memmove(codes, rest, static_cast<size_t>(restLength));
  length = restLength;
  codes[length] = 0;
  return kGoOn;
}

namespace {

int Lookup172(DictContext& c, const Codes& w) {
  // The exact search is used so that a class reached by taking off an ending can't count. A word
  // that exists with any other class is treated as not found.
  int k = DictFindExact(c, w.data(), static_cast<int>(w.size()));
  return k == 172 || k == 174 ? k : -1;
}
int LookupInfinitive(DictContext& c, const Codes& w) {
  int k = DictFindExact(c, w.data(), static_cast<int>(w.size()));
  return k >= 165 && k <= 171 ? k : -1;
}

// The verb form of a stem that carried enclitic pronouns: a class or -1.
int ItalianVerbForm(DictContext& c, Codes stem) {
  // The stem is what remains after the pronouns. The tests below run from exact word to
  // infinitive, gerund, participle and finally the general suffix rules; several of them return at
  // once on failure, so their order decides which forms reach the later ones.
  if (stem.size() < 2) return -1;
  if (int k = Lookup172(c, stem); k >= 0) return k;
  const size_t n = stem.size();
  if (IsLetter(c, stem.back(), 'R')) {
    // An infinitive loses its E before a pronoun, and one in RRE loses RE. PARLAR gives PARLARE at
    // the first try; POR fails as PORE and is then tried as PORRE. A stem that still ends in RR is
    // refused.
    if (IsLetter(c, stem[n - 2], 'R')) return -1;
    Codes e = stem;
    e.push_back(Letter(c, 'E'));
    if (int k = LookupInfinitive(c, e); k >= 0) return k;
    Codes re = stem;
    re.push_back(Letter(c, 'R'));
    re.push_back(Letter(c, 'E'));
    return LookupInfinitive(c, re);
  }
  if (n >= 4 && EndsWith(stem, c, "NDO")) {
    uint8_t before = stem[n - 4];
    if (IsLetter(c, before, 'A') || IsLetter(c, before, 'E')) {
      // A gerund: PARLANDO loses NDO and gains RE, giving PARLARE. With E before NDO the
      // infinitive may end in ERE or IRE, so DORMENDO is tried as DORMERE first and then as
      // DORMIRE.
      Codes re(stem.begin(), stem.end() - 3);
      re.push_back(Letter(c, 'R'));
      re.push_back(Letter(c, 'E'));
      if (int k = LookupInfinitive(c, re); k >= 0) return k;
      if (IsLetter(c, before, 'E')) {
        Codes ire(stem.begin(), stem.end() - 4);
        for (char ch : {'I', 'R', 'E'}) ire.push_back(Letter(c, ch));
        return LookupInfinitive(c, ire);
      }
      return -1;
    }
  }
  if (n >= 3 && IsOneOf(c, stem.back(), "AEIO") && IsLetter(c, stem[n - 2], 'T') && IsOneOf(c, stem[n - 3], "AIU")) {
    // A participle: PARLATO gives PARLA and then PARLARE. A participle in U belongs to an
    // infinitive in ERE, so VENDUTO goes through VENDU and VENDE to VENDERE.
    Codes re(stem.begin(), stem.end() - 2);
    if (IsLetter(c, re.back(), 'U')) re.back() = Letter(c, 'E');
    re.push_back(Letter(c, 'R'));
    re.push_back(Letter(c, 'E'));
    return LookupInfinitive(c, re);
  }
  if (IsOneOf(c, stem.back(), "AEIO")) {
    // Other participles are looked up in their form in O, so PRESA is tried as PRESO.
    Codes o = stem;
    o.back() = Letter(c, 'O');
    if (int k = Lookup172(c, o); k >= 0) return k;
  }
  int first = 0, last = 0;
  if (!FinalRange(c, stem.back(), first, last)) return -1;
  for (int pass = 0; pass < 2; ++pass) {
    // Candidates and keys are reset before each pass, otherwise the second one would start with
    // what the first left behind.
    c.candidates.clear();
    c.key1 = -1;
    c.key2 = 0;
    DictSuffixAnalysis(c, stem.data(), static_cast<int>(stem.size()), first, last, pass == 1);
    // The loop runs over a copy, so calls that work on the context inside it can't disturb the
    // list being walked.
    const std::vector<DictCandidate> found = c.candidates;
    for (const DictCandidate& k : found) {
      int cls = DictMainLookup(c.main, k.codes, k.length);
      if (cls < 0) continue;
      // The keys have to describe this candidate before DictClassAccepted is asked. On success
      // they stay set for it.
      c.key1 = k.key;
      c.key2 = 0;
      int accepted = cls;
      if (DictClassAccepted(c, k.group, accepted) == 1 && accepted >= 165 && accepted <= 171) return accepted;
    }
  }
  return -1;
}

}  // namespace

int DictItalianEnclitics(DictContext& c, const uint8_t* codes, int length) {
  Codes w(codes, codes + length);
  // The first matching pronoun decides, with no second attempt. GLI stands in this list so that
  // PARLARGLI is cut to PARLAR; the later list would take only LI and leave a G behind. A failure
  // gives -500.
  for (const char* e : {"CI", "MI", "SI", "TI", "VI", "GLI"}) {
    Codes s = Text(c, e);
    if (w.size() > s.size() && EndsWith(w, c, e)) {
      int k = ItalianVerbForm(c, Codes(w.begin(), w.end() - static_cast<long>(s.size())));
      return k >= 0 ? k : -500;
    }
  }
  bool cut = false;
  for (const char* e : {"LO", "LA", "LE", "LI", "NE"})
    if (w.size() > 2 && EndsWith(w, c, e)) cut = true;
  if (!cut) return -500;
  // The second pronoun of a pair lies in front of the one just cut: PARLARMELO becomes PARLARME
  // and then PARLAR, and PARLARGLIELO goes through PARLARGLIE to PARLAR.
  Codes rest(w.begin(), w.end() - 2);
  for (const char* e : {"CE", "ME", "SE", "TE", "VE", "GLIE"}) {
    Codes s = Text(c, e);
    if (rest.size() <= s.size() || !EndsWith(rest, c, e)) continue;
    int k = ItalianVerbForm(c, Codes(rest.begin(), rest.end() - static_cast<long>(s.size())));
    if (k >= 0) return k;
    // TE can also be the verb's own ending. PORTATELO leaves PORTATE; when PORTA is no accepted
    // form, PORTATE is tried whole and leads to PORTARE.
    if (std::strcmp(e, "TE") == 0) {
      k = ItalianVerbForm(c, rest);
      return k >= 0 ? k : -500;
    }
    return -500;
  }
  int k = ItalianVerbForm(c, rest);
  return k >= 0 ? k : -500;
}

// ---- Retries.

bool DictNextRetry(DictContext& c, const char* part, int plen, const char* canon, int clen, DictRetry& rt,
                   char* outPart, char* outCanon, int& outLen) {
  // Each call produces one candidate, and rt carries the progress between calls; false means there
  // are no more. The part is copied first because most branches change only the canonical text and
  // leave it as typed.
  std::memcpy(outPart, part, static_cast<size_t>(plen));
  outPart[plen] = 0;
  auto setCanon = [&](const std::string& s) {
    std::memcpy(outCanon, s.data(), s.size());
    outCanon[s.size()] = 0;
    outLen = static_cast<int>(s.size());
  };
  const std::string word(canon, static_cast<size_t>(clen));
  const int step = rt.step++;
  switch (c.language) {
    case kDutch: {
      if (rt.caseClass != 2 || step > 0) return false;
      // The diaeresis that capitals leave out: after the E of EREN, EEE, EE, or EI without J.
      size_t at = std::string::npos;
      // Longer patterns go first, since EEE also contains EE. The digit goes behind the letter
      // that carries the mark: ZEEEN becomes ZEEE4N, ATHEIST becomes ATHEI4ST. A pattern at the
      // very start of the word isn't used. The 4 is the same mark that DictDutchRemoveGE calls
      // kDiaeresis.
      if (size_t p = word.find("EREN"); p != std::string::npos && p > 0) at = p + 1;
      else if (size_t q = word.find("EEE"); q != std::string::npos && q > 0) at = q + 3;
      else if (size_t e = word.find("EE"); e != std::string::npos && e > 0) at = e + 2;
      else
        for (size_t i = word.find("EI"); i != std::string::npos; i = word.find("EI", i + 1))
          if (i + 2 >= word.size() || word[i + 2] != 'J') {
            if (i > 0) at = i + 2;
            break;
          }
      if (at == std::string::npos || static_cast<int>(word.size()) >= 2 * kTextMax) return false;
      std::string s = word;
      s.insert(at, "4");
      setCanon(s);
      return true;
    }
    case kGerman: {
      // A capital SS for a sharp s: the first, then the first two, then the second alone.
      if (step > 2) return false;
      std::vector<size_t> ss;
      // The search moves on by two, so SSS counts as one pair, and it stops after two pairs.
      for (size_t i = word.find("SS"); i != std::string::npos && ss.size() < 2; i = word.find("SS", i + 2))
        ss.push_back(i);
      // The canonical text is in capitals whatever was typed, so the part itself is searched: a
      // word typed with small ss gets no retry.
      if (ss.empty() || std::string(part, static_cast<size_t>(plen)).find("SS") == std::string::npos) return false;
      if (step > 0 && ss.size() < 2) return false;
      std::string s = word;
      // Work from the back so the earlier position stays where it is.
      if (step >= 1) s.replace(ss[1], 2, "S2");
      if (step <= 1) s.replace(ss[0], 2, "S2");
      setCanon(s);
      return true;
    }
    case kSpanish: {
      if (rt.caseClass != 1 && rt.caseClass != 2) return false;
      // The search resumes behind the last vowel tried, and each try starts from the unmarked
      // word, so no two accents are added together. ARBOL yields A1RBOL and then ARBO1L. A vowel
      // that already has a mark is passed over.
      for (int i = rt.marks.empty() ? 0 : rt.marks.back() + 1; i < clen; ++i) {
        if (!std::strchr("AEIOU", word[static_cast<size_t>(i)])) continue;
        if (i + 1 < clen && word[static_cast<size_t>(i) + 1] >= '1' && word[static_cast<size_t>(i) + 1] <= '9') continue;
        // With a first capital only that letter can have lost its accent: Africa gives A1FRICA,
        // and the next vowel ends the retries.
        if (rt.caseClass == 1 && i > 0) return false;
        rt.marks.push_back(i);
        std::string s = word;
        s.insert(static_cast<size_t>(i) + 1, "1");
        setCanon(s);
        return true;
      }
      return false;
    }
    case kFrench: {
      if (rt.caseClass != 1 && rt.caseClass != 2) return false;
      // The accent is set in a small-letter copy of the text, and the canonical form is then
      // derived from it again.
      std::string low(part, static_cast<size_t>(plen));
      for (char& ch : low)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
      int pos = -1;
      char accent = 0;
      if (rt.caseClass == 2) {
        // Each E, from the last towards the first, as an acute E.
        int from = rt.marks.empty() ? plen - 1 : rt.marks.back() - 1;
        for (int i = from; i >= 0; --i)
          if (low[static_cast<size_t>(i)] == 'e') {
            pos = i;
            accent = '\x82';
            break;
          }
        if (pos < 0) return false;
        rt.marks.push_back(pos);
      } else {
        int p = 0;
        int ap = TextApostrophe(part);
        // A short article is stepped over: in "L'Etat" the letter looked at is the one at index 2.
        if (ap >= 0 && ap <= 2) p = ap + 1;
        if (p >= plen) return false;
        char ch = low[static_cast<size_t>(p)];
        // First try: an E as acute; then the vowel with a circumflex, once.
        int tries = ch == 'e' ? 2 : 1;
        if (step >= tries) return false;
        if (ch == 'e' && step == 0) accent = '\x82';
        else if (const char* v = std::strchr("aeiou", ch); v && ch) accent = "\x83\x88\x8C\x93\x96"[v - "aeiou"];
        else return false;
        pos = p;
      }
      low[static_cast<size_t>(pos)] = accent;
      std::memcpy(outPart, low.data(), low.size());
      outPart[plen] = 0;
      outLen = DictAnalyseCase(c, outPart, plen, outCanon);
      // Analysing the small-letter copy overwrites caseClass, so the case of the word as typed is
      // put back. If the result can't be used, the call repeats itself; it ends because each round
      // has advanced rt.step or added an earlier position to rt.marks.
      bool usable = c.caseClass != -40;
      c.caseClass = rt.caseClass;
      if (!usable) return DictNextRetry(c, part, plen, canon, clen, rt, outPart, outCanon, outLen);
      return true;
    }
    default:
      return false;
  }
}

// ---- Compounds.

bool DictCompoundSplit(DictContext& c, char* text) {
  const int length = static_cast<int>(std::strlen(text));
  const uint8_t* r = Rules(c);
  auto upper = [&](uint8_t ch) -> uint8_t {
    if (ch >= 'a' && ch <= 'z') return static_cast<uint8_t>(ch - 32);
    // The four columns for special characters are 26 bytes apart, so the cap keeps an index inside
    // its own column. A small special letter maps to the entry with the same base and mark whose
    // case is 'U'; without one the character is returned unchanged.
    int count = std::min<int>(r[rb::SpecialCount], rb::MaxSpecialChars);
    for (int i = 0; i < count; ++i)
      if (r[rb::SpecialChars + i] == ch && r[rb::SpecialCase + i] == 'L')
        for (int k = 0; k < count; ++k)
          if (r[rb::SpecialCase + k] == 'U' && r[rb::SpecialBase + k] == r[rb::SpecialBase + i] &&
              r[rb::SpecialMark + k] == r[rb::SpecialMark + i])
            return r[rb::SpecialChars + k];
    return ch;
  };
  std::string caps(text, static_cast<size_t>(length));
  // The search uses a copy in capitals, so that the case of the text stays as it is except for the
  // one letter raised below.
  for (char& ch : caps) ch = static_cast<char>(upper(static_cast<uint8_t>(ch)));
  const int count = std::min<int>(Get16(r + rb::JointCount), (rb::OutputForms - rb::Joints) / 8);
  for (int j = 0; j < count; ++j) {
    const uint8_t* e = r + rb::Joints + 8 * j;
    // The joint's length is stored behind its six characters; the smaller of that number and the
    // counted characters is used, and an empty entry is skipped.
    int jl = std::min<int>(CodeLength(e, 6), Get16(e + 6));
    if (jl < 1) continue;
    size_t at = caps.find(std::string(reinterpret_cast<const char*>(e), static_cast<size_t>(jl)));
    if (at == std::string::npos) continue;
    int i = static_cast<int>(at);
    // At least four characters must stand before the joint, and six must remain from its start. A
    // joint too near either end is given up, and the next one in the table is tried.
    if (i < 4 || i > length - 6) continue;
    int link = i + jl - 1;
    // The hyphen replaces the joint's last character, so the text keeps its length. With a
    // two-letter joint at 5 in a text of 12, index 6 becomes '-' and index 7 a capital. One call
    // makes one split.
    text[link] = '-';
    if (link + 1 < length) text[link + 1] = static_cast<char>(upper(static_cast<uint8_t>(text[link + 1])));
    return true;
  }
  return false;
}

// ---- German.

int DictGermanPattern(DictContext& c, int cls) {
  if (c.caseClass == 2) return cls;
  // The class picks one of ten capital patterns, counted from a value in the rules block. All
  // capitals were accepted before this point.
  const int t = cls - c.main.baseClass - Rules(c)[rb::SpecialClasses + 6];
  std::vector<int> letters;  // indexes of the letters in the pattern
  std::vector<bool> afterSep;
  bool sep = false, firstSepSeen = false, afterFirst = false;
  std::vector<bool> afterFirstSep;
  for (int i = 0; c.pattern[i]; ++i) {
    char p = c.pattern[i];
    if (p == '-') {
      // The mark stays pending until the next letter, so other characters between hyphen and
      // letter don't cancel it.
      sep = true;
      if (!firstSepSeen) {
        firstSepSeen = true;
        afterFirst = true;
      }
      continue;
    }
    if (p != 'U' && p != 'L') continue;
    letters.push_back(i);
    afterSep.push_back(sep);
    afterFirstSep.push_back(afterFirst);
    sep = false;
    afterFirst = false;
  }
  const int n = static_cast<int>(letters.size());
  if (n == 0) return cls;
  for (int k = 0; k < n; ++k) {
    const bool up = c.pattern[letters[static_cast<size_t>(k)]] == 'U';
    int want;  // 1 capital, 0 small, -1 free
    const bool first = k == 0, second = k == 1, last = k == n - 1;
    // Pattern 2 fits "GmbH", with capitals first and last, and pattern 8 fits "kWh". In pattern 9
    // `last` is tested before `second`, so in a two-letter word the second letter must be small. A
    // class outside the ten patterns can't excuse the mixed case and gives -41.
    switch (t) {
      case 1: want = last; break;
      case 2: want = first || last; break;
      case 3: want = afterFirstSep[static_cast<size_t>(k)]; break;
      case 4: want = !last; break;
      case 5: want = !second; break;
      case 6: want = afterSep[static_cast<size_t>(k)]; break;
      case 7: want = !first; break;
      case 8: want = second; break;
      case 9: want = last ? 0 : second ? -1 : 1; break;
      case 10: want = first ? -1 : (second || last) ? 1 : 0; break;
      default: return -41;
    }
    if (want >= 0 && up != (want == 1)) return -41;
  }
  return cls;
}

int DictGermanNounCheck(DictContext& c, int cls) {
  const int d = cls - c.main.baseClass;
  if (c.caseClass != 0 || c.hyphenMarks >= 10) return cls;
  // The upper end of the range that needs a capital comes from the rules block; the lower end is
  // fixed at 21.
  const int top = Rules(c)[rb::SpecialClasses + 4];
  if (d < 21 || d > top) return cls;
  const size_t wl = std::strlen(c.word);
  const char lastLetter = wl ? c.word[wl - 1] : 0;
  // Classes 47 and 48 are held to the capital only when the word ends in S.
  if ((d == 47 || d == 48) && lastLetter != 's' && lastLetter != 'S') return cls;
  return -30;
}

int DictGermanUmlautPosition(DictContext& c, const uint8_t* w, int length) {
  constexpr uint8_t kUmlaut = kCodeFirstMark;
  auto vowel = [&](uint8_t x) { return x == kUmlaut || IsOneOf(c, x, "AEIOUY"); };
  int i = length - 1;
  while (i >= 0) {
    while (i >= 0 && !vowel(w[i])) --i;
    // The vowel groups are walked from the end. A lone E is taken for part of an ending and
    // skipped; the first other group decides, even when it has no umlaut. The mark counts as a
    // vowel so that it stays in the group of its letter.
    if (i < 0) return 0;
    const int end = i;
    while (i >= 0 && vowel(w[i])) --i;
    const int start = i + 1, size = end - start + 1;
    if (size == 1 && IsLetter(c, w[start], 'E')) continue;
    if (size > 4) return 0;
    int mark = -1;
    for (int k = start; k <= end; ++k)
      if (w[k] == kUmlaut) mark = k;
    if (mark < 0) return 0;
    // In a group of three the mark must follow the first letter, as in HA1USER: E is skipped, the
    // group covers 1 to 3, the mark is at 2 and the result is 3. Results count from 1 so that 0
    // can mean none.
    if (size == 3 && mark != start + 1) return 0;
    return mark + 1;
  }
  return 0;
}

void DictGermanRemoveGE(DictContext& c, std::vector<uint8_t>& s) {
  // Cleared first so that no position from an earlier word survives. GESAGT becomes SAGT with
  // gePos 1, and AUFGEMACHT becomes AUFMACHT with gePos 4 if AUF is in the prefix table.
  c.gePos = 0;
  for (int i = 0; i < 11 && i + 1 < static_cast<int>(s.size()); ++i) {
    if (!IsLetter(c, s[static_cast<size_t>(i)], 'G') || !IsLetter(c, s[static_cast<size_t>(i) + 1], 'E')) continue;
    if (i == 0 || DictIsSeparablePrefix(c, s.data(), i)) {
      s.erase(s.begin() + i, s.begin() + i + 2);
      c.gePos = i + 1;
    }
    // The first GE decides, removed or not; a later one isn't tried.
    return;
  }
}

void DictGermanStemEnding(DictContext& c, std::vector<uint8_t>& s, int group) {
  if (c.language != kGerman || group >= 19) return;
  const size_t n = s.size();
  if (n >= 5 && (EndsWith(s, c, "ELEN") || EndsWith(s, c, "EREN"))) {
    const uint8_t before = s[n - 5];
    const bool ei = n >= 6 && IsLetter(c, s[n - 6], 'E') && IsLetter(c, s[n - 5], 'I');
    if (!IsOneOf(c, before, "EIOY") || ei) s.erase(s.end() - 2);
    return;
  }
  if (n >= 4 && (EndsWith(s, c, "LEN") || EndsWith(s, c, "REN"))) {
    const uint8_t before = s[n - 4];
    // HANDLEN becomes HANDELN by moving the E in front of the L. After a vowel, an H, an umlaut
    // mark or the same consonant the stem stays, so FAHREN and STELLEN are untouched.
    if (!IsOneOf(c, before, "AEIOUYH") && before != kCodeFirstMark && before != s[n - 3]) {
      uint8_t lr = s[n - 3];
      s.resize(n - 3);
      s.push_back(Letter(c, 'E'));
      s.push_back(lr);
      s.push_back(Letter(c, 'N'));
    }
  }
}

namespace {

int StrongVerb(DictContext& c, const uint8_t* w, int length) {
  const uint8_t* r = Rules(c);
  struct Group {
    int start, end;
  };
  std::vector<Group> groups;
  for (int i = 0; i < length;) {
    if (!IsOneOf(c, w[i], "AEIOU")) {
      ++i;
      continue;
    }
    int s = i;
    while (i < length && IsOneOf(c, w[i], "AEIOU")) ++i;
    groups.push_back({s, i});
  }
  if (groups.empty()) return -1;
  const Group last = groups.back();
  if (length - (last.start + 1) > 10) return -1;
  int stemStart, stemEnd;
  Codes ending;
  // A lone E at the end belongs to the ending, so the stem starts at the vowel before it: GINGEN
  // splits into G, ING and EN. GINGST has no such E and splits into G, ING and ST.
  if (last.end - last.start == 1 && IsLetter(c, w[last.start], 'E')) {
    if (groups.size() < 2) return -1;
    stemStart = groups[groups.size() - 2].start;
    stemEnd = last.start;
    ending.assign(w + last.start, w + length);
  } else {
    stemStart = last.start;
    stemEnd = length;
    if (length - stemStart > 2 && IsLetter(c, w[length - 2], 'S') && IsLetter(c, w[length - 1], 'T')) {
      stemEnd -= 2;
    } else if (length - stemStart > 1 && IsLetter(c, w[length - 1], 'T') && !IsOneOf(c, w[length - 2], "TDEO")) {
      stemEnd -= 1;
    }
    ending.assign(w + stemEnd, w + length);
  }
  // Each ending has its own bit, and the table entry found below lists the endings it permits in
  // the same bits.
  int bit;
  const int el = static_cast<int>(ending.size());
  if (ending.empty()) bit = 16;
  else if (Same(ending.data(), el, c, "ST")) bit = 32;
  else if (Same(ending.data(), el, c, "EN")) bit = 1;
  else if (Same(ending.data(), el, c, "T")) bit = 64;
  else if (Same(ending.data(), el, c, "E")) bit = 4;
  else if (Same(ending.data(), el, c, "EST")) bit = 2;
  else if (Same(ending.data(), el, c, "ET")) bit = 8;
  else return -1;
  constexpr int kItems = 9727, kItemsEnd = 9926, kTexts = 9926, kTextsEnd = rb::FinalLetters, kTable = 4475;
  const int sl = stemEnd - stemStart;
  int at = Find(r + kItems, kItemsEnd - kItems, w + stemStart, sl);
  // The stem must fill a whole item between two stops; a match inside a longer item doesn't count.
  if (at <= 0 || kItems + at + sl >= kItemsEnd || r[kItems + at - 1] != kCodeStop || r[kItems + at + sl] != kCodeStop)
    return -1;
  const int item = at + 1;
  for (int e = 0; e < (rb::StringLists - kTable) / 4; ++e) {
    const uint8_t* t = r + kTable + 4 * e;
    if (t[0] == 0) break;
    // Entries are in rising order, each holding the last position it covers. With entries ending
    // at 12 and 30, item 15 passes the first and takes the second. That entry alone decides, so a
    // missing ending bit ends the search.
    if (t[0] < item) continue;
    if (!(t[3] & bit)) return -1;
    if (kTexts + t[1] + t[2] > kTextsEnd) return -1;
    // The letters before the stem are kept and the stored infinitive stem is put in: if the entry
    // gives EH for ING, GINGEN becomes GEHEN.
    Codes inf(w, w + stemStart);
    inf.insert(inf.end(), r + kTexts + t[1], r + kTexts + t[1] + t[2]);
    inf.push_back(Letter(c, 'E'));
    inf.push_back(Letter(c, 'N'));
    if (static_cast<int>(inf.size()) > 2 * kTextMax) return -1;
    int cls = DictLookupStem(c, inf.data(), static_cast<int>(inf.size()), 11, false);
    int d = cls - c.main.baseClass;
    return cls >= 0 && d >= 4 && d <= 8 ? cls : -1;
  }
  return -1;
}

int Participle(DictContext& c, const uint8_t* w, int length) {
  if (length < 5) return -1;
  const uint8_t* r = Rules(c);
  const int base = c.main.baseClass;
  int el = 0;
  // The longer declined endings come before EN, because GEFUNDENEN also ends in EN and would
  // otherwise keep part of its ending.
  for (const char* e : {"ENEM", "ENEN", "ENER", "ENES"})
    if (EndsWith(w, length, Text(c, e))) el = 4;
  if (!el && EndsWith(w, length, Text(c, "ENE"))) el = 3;
  if (!el && EndsWith(w, length, Text(c, "EN"))) el = 2;
  if (!el) return -1;
  const int rest = length - el;
  constexpr int kStems = 4923;
  const int count = std::min<int>(Get16(r + 34), (5323 - kStems) / 10);
  int pos = -1, flag = 0, sl = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = r + kStems + 10 * i;
    sl = CodeLength(e, 9);
    if (sl == 0) continue;
    int at = Find(w, length, e, sl);
    // The stem has to reach exactly to where the ending was cut: in GEFUND, FUND starts at 2 and
    // ends at 6.
    if (at >= 0 && at + sl == rest) {
      pos = at;
      flag = e[9];
      break;
    }
  }
  if (pos < 0) return -1;
  const uint8_t g = Letter(c, 'G'), e = Letter(c, 'E');
  if (pos == 0) {
    if (flag == 1) return el == 2 ? base + 4 : -1;
    return base + 6;
  }
  if (pos == 2 && w[0] == g && w[1] == e) return flag == 1 ? base + 4 : -1;
  if (rest >= 2 && w[0] == g && w[1] == e) return -1;
  int ge = -1;
  // GE has to lie wholly in front of the stem and behind at least one letter, as in AUFGEFUNDEN,
  // where it is found at 3.
  for (int i = 1; i + 1 < pos; ++i)
    if (w[i] == g && w[i + 1] == e) {
      ge = i;
      break;
    }
  Codes look;
  int group, want;
  if (ge > 0) {
    look.assign(w, w + ge);
    // GE is left out and a plain EN put on, so declined forms share one lookup: AUFGEFUNDENEN and
    // AUFGEFUNDEN both become AUFFUNDEN. This way asks for distance 5, the way without GE for 6,
    // and another class is refused.
    look.insert(look.end(), w + pos, w + rest);
    group = 12;
    want = 5;
  } else {
    look.assign(w, w + rest);
    group = 15;
    want = 6;
  }
  look.push_back(e);
  look.push_back(Letter(c, 'N'));
  int cls = DictLookupStem(c, look.data(), static_cast<int>(look.size()), group, false);
  return cls >= 0 && cls - base == want ? base + want : -1;
}

}  // namespace

int DictGermanStart(DictContext& c, const uint8_t* w, int length) {
  // Set before the lookups and even when the function finds nothing, so the position always
  // belongs to the current word.
  c.umlautPos = DictGermanUmlautPosition(c, w, length);
  // ZU after a separable prefix: the infinitive without it.
  const uint8_t z = Letter(c, 'Z'), u = Letter(c, 'U');
  for (int i = 2; i <= 11 && i + 2 < length; ++i) {
    if (w[i] != z || w[i + 1] != u || !DictIsSeparablePrefix(c, w, i)) continue;
    // AUFZUMACHEN becomes AUFMACHEN and is accepted at distance 2 or 5. The first ZU behind a
    // known prefix is the only one tried; after a failure the strong verbs and participles follow.
    Codes inf(w, w + i);
    inf.insert(inf.end(), w + i + 2, w + length);
    int cls = DictLookupStem(c, inf.data(), static_cast<int>(inf.size()), 16, false);
    int d = cls - c.main.baseClass;
    if (cls >= 0 && (d == 2 || d == 5)) return cls;
    break;
  }
  if (int cls = StrongVerb(c, w, length); cls >= 0) return cls;
  return Participle(c, w, length);
}

// ---- Dutch.

bool DictDutchStemChange(DictContext& c, std::vector<uint8_t>& s, int flag) {
  const size_t n = s.size();
  if (n < 2) return false;
  auto softEnd = [&]() {
    // A Dutch stem doesn't end in Z or V, so these become S and F once the ending is gone.
    if (IsLetter(c, s.back(), 'Z')) s.back() = Letter(c, 'S');
    else if (IsLetter(c, s.back(), 'V')) s.back() = Letter(c, 'F');
  };
  if (flag == 1) {
    // A closed syllable writes its long vowel twice: LOP becomes LOOP, and LEZ becomes LEEZ and
    // then LEES. A vowel that already stands next to another is left alone. Every false return
    // comes before the first change, so a refused stem is intact.
    const uint8_t v = s[n - 2];
    if (!IsOneOf(c, s.back(), "BDGKLMNPRTVZ") || !IsOneOf(c, v, "AEOU")) return false;
    if (n >= 3 && (s[n - 3] == v || IsOneOf(c, s[n - 3], "AEIOUY"))) return false;
    s.insert(s.end() - 1, v);
    softEnd();
    return true;
  }
  if (flag == 2) {
    // The reverse case, a consonant doubled only before the ending: BAKK becomes BAK.
    if (s[n - 1] != s[n - 2] || !IsOneOf(c, s.back(), "BDFGKLMNPRST")) return false;
    s.pop_back();
    return true;
  }
  if (flag == 4) {
    if (!IsOneOf(c, s.back(), "VZ")) return false;
    softEnd();
    return true;
  }
  return false;
}

bool DictDutchRemoveGE(DictContext& c, std::vector<uint8_t>& w) {
  constexpr uint8_t kDiaeresis = kCodeFirstMark + 3;
  const uint8_t g = Letter(c, 'G'), e = Letter(c, 'E'), i = Letter(c, 'I'), j = Letter(c, 'J');
  const int n = static_cast<int>(w.size());
  int at = -1;
  for (int k = 0; k + 1 < n; ++k)
    if (w[static_cast<size_t>(k)] == g && w[static_cast<size_t>(k) + 1] == e) {
      at = k;
      break;
    }
  if (at < 0) return false;
  // Reading past the end gives 0, which equals no letter or mark, so the tests below need no
  // bounds of their own.
  auto code = [&](int k) { return k < n ? w[static_cast<size_t>(k)] : uint8_t{0}; };
  const uint8_t after = code(at + 2);
  int remove = 0;  // codes taken out
  if (after != e && after != i) remove = 2;
  else if (after == i && (code(at + 3) == j || code(at + 3) == kDiaeresis || code(at + 4) == j)) remove = 2;
  else if (after == e && code(at + 3) == kDiaeresis) remove = 3;
  if (!remove || at + 2 >= n) return false;
  if (at > 0 && !DictIsSeparablePrefix(c, w.data(), at)) return false;
  // Written only once removal is certain, so a refused word leaves key2 alone. OPGEBELD becomes
  // OPBELD with 16, a leading GE gives 8.
  c.key2 = at == 0 ? 8 : 16;
  w.erase(w.begin() + at, w.begin() + at + 2);
  // The first erase has moved the stem's E to `at`, so its mark now stands at at + 1.
  if (remove == 3) w.erase(w.begin() + at + 1);
  return true;
}

}  // namespace dict

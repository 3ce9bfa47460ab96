// The spelling check and the suffix analysis.
#include "speller/dictengine.h"

#include "speller/dictlang.h"

#include <algorithm>
#include <cstring>

namespace dict {
namespace {

// Decides whether a word is spelled correctly and answers with a word class from 0 up, or a
// negative code for the kind of refusal. DictCheck trims the text with DictPrepare and passes it
// to DictCheckParts, which tries the whole word and then its hyphenated parts. Each part is
// brought to a canonical capital form, turned into dictionary codes and looked up: first in the
// cached words, then through suffix rules that cut endings off, then in the main dictionary for
// the stems collected on the way. DictPostCheck finally weighs the class against the word's
// capitals and its place in the sentence. Everything shares one DictContext, whose candidates,
// keys and spans are reset or saved at fixed points, so the order of these steps matters.
bool IsWordChar(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 165) ||
         c >= 176;
}

// The signs that start a number (the canonical form keeps them as they are).
bool IsNumberSign(uint8_t c) {
  return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == '$' || c == '#' || c == '@' || c == 171 ||
         c == 172;
}

// The language's rules are one block of bytes; the rb constants give the offsets of the tables in
// it.
const uint8_t* Rules(const DictContext& c) { return c.main.rules.data(); }

// The count stored in the rules is capped at the table's size, so a loop over it stays inside the
// table.
int SpecialCount(const DictContext& c) { return std::min<int>(Rules(c)[rb::SpecialCount], rb::MaxSpecialChars); }

// The index of an accented or other letter of the language, or -1. Entries whose
// base letter or mark digit make no sense are not letters.
int SpecialIndex(const DictContext& c, uint8_t ch) {
  const uint8_t* r = Rules(c);
  for (int i = 0; i < SpecialCount(c); ++i)
    if (r[rb::SpecialChars + i] == ch && ch != 0) {
      uint8_t base = r[rb::SpecialBase + i], mark = r[rb::SpecialMark + i];
      if (base < 'A' || base > 'Z' || ((mark < '1' || mark > '9') && mark != 0)) return -1;
      return i;
    }
  return -1;
}

// Special classes are stored as distances from the dictionary's base class, so callers subtract
// baseClass before comparing.
int SpecialClass(const DictContext& c, int i) { return Rules(c)[rb::SpecialClasses + i]; }

bool IsSpecialClass(const DictContext& c, int d, int from, int to) {
  for (int i = from; i <= to; ++i)
    if (d == SpecialClass(c, i)) return true;
  return false;
}

// Case class of one stretch of a case pattern: 0, 1, 2 or -41.
int PatternCase(const DictContext& c, const char* text, const char* pat, int from, int to) {
  int caps = 0, letters = 0, firstLetter = -1;
  for (int i = from; i < to; ++i) {
    // Hyphens, digits and signs have no case and are not counted.
    if (pat[i] != 'U' && pat[i] != 'L') continue;
    if (firstLetter < 0) firstLetter = i;
    ++letters;
    if (pat[i] == 'U') ++caps;
  }
  if (caps == 0) return 0;
  // Tested before the initial capital, so a single capital letter counts as all capitals and gives
  // 2.
  if (caps == letters) return 2;
  // In language 8 a leading IJ is one letter for this purpose: "IJs" has two capitals and still
  // gives 1, while "Ijs" is refused with -41.
  if (c.language == 8 && to - from >= 2 && text[from] == 'I') {
    if (text[from + 1] == 'j') return -41;
    if (text[from + 1] == 'J' && caps == 2) return 1;
  }
  // The one capital must be the very first character of the stretch, not just its first letter.
  if (caps == 1 && pat[firstLetter] == 'U' && firstLetter == from) return 1;
  return -41;
}

bool EndsWith(const uint8_t* w, int len, const uint8_t* s, int sl) {
  // An empty ending never matches, so a blank table entry applies to nothing.
  return sl > 0 && sl <= len && std::memcmp(w + len - sl, s, static_cast<size_t>(sl)) == 0;
}

int CodeLength(const uint8_t* p, int max) {
  // Table fields end at a zero or at their full width; a full field has no terminator, hence the
  // bound.
  int n = 0;
  while (n < max && p[n]) ++n;
  return n;
}

}  // namespace

void DictResetState(DictContext& c) {
  // Clearing the previous word keeps the doubled-word test from comparing across two texts.
  c.word[0] = c.prevWord[0] = 0;
  c.checkedLen = c.checkedOff = 0;
  c.sentenceEnd = c.prevSentenceEnd = -1;
  c.prevClass = 0;
  c.hyphenMarks = 0;
  c.caseClass = 0;
  c.hyphenPos = c.apostrophePos = -1;
  c.inCompound = false;
  c.frenchElision = 1;
  c.frenchPronoun = 0;
  c.suggestMask = 7;
  c.candidates.clear();
  // -1 says that no ending has been cut yet; ApplySuffixRule makes the cut when it sees this
  // value.
  c.key1 = -1;
  c.key2 = 0;
  DictReplaceClear(c.user);
}

int DictFind(const uint8_t* hay, const uint8_t* needle, int positions, int nl) {
  if (nl <= 0) return 0;
  // `positions` counts starting places, so the buffer must hold positions + nl - 1 bytes. When
  // nothing matches, the result is still informative: -1 if the needle sorts before the last place
  // compared, else -2.
  if (positions <= 0) return -2;
  int last = -2;
  for (int p = 0; p < positions; ++p) {
    int k = 0;
    for (; k < nl; ++k)
      if (hay[p + k] != needle[k]) {
        last = needle[k] < hay[p + k] ? -1 : -2;
        break;
      }
    if (k == nl) return p;
  }
  return last;
}

int DictPrepare(DictContext& c, const char* text) {
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  // The length is bounded, so text beyond kTextMax is ignored.
  int n = static_cast<int>(strnlen(text, kTextMax));
  int i = 0;
  c.hyphenMarks = 0;
  while (i < n && !IsWordChar(t[i])) ++i;
  // The offset is relative to the caller's text, so a caller can mark the word. For `"Hello!"`
  // with its quotes the offset is 1 and the length 5.
  c.checkedOff = i;
  // The tens digit notes a hyphen before the word and the units digit one behind it, so "-ab-"
  // gives 11.
  if (i > 0 && t[i - 1] == '-') c.hyphenMarks = 10;
  int j = n;
  while (j > i && !IsWordChar(t[j - 1])) --j;
  // Without a single word character the word is empty, but the context is still left in a defined
  // state.
  if (j == i) {
    c.caseClass = 1;
    c.checkedLen = 0;
    c.word[0] = 0;
    c.sentenceEnd = -1;
    return 0;
  }
  std::memcpy(c.word, text + i, static_cast<size_t>(j - i));
  c.word[j - i] = 0;
  // Italian: an apostrophe behind a final capital vowel stands for its accent.
  if (c.language == 5 && j < n && t[j] == '\'') {
    const char* v = std::strchr("AEIOU", t[j - 1]);
    // The vowel is replaced by code 240 plus its place in AEIOU, so a final A becomes 240 and a
    // final E 241. checkedLen does not include the apostrophe.
    if (v && *v) c.word[j - i - 1] = static_cast<char>(240 + (v - "AEIOU"));
  }
  if (j < n && t[j] == '-') c.hyphenMarks += 1;
  static const uint8_t kEnds[] = {'.', '?', '!', 0};
  uint8_t after = j < n ? t[j] : 0;
  // Gives 0 for a full stop, 1 for a question mark, 2 for an exclamation mark, and a negative
  // number otherwise. The search covers three places, so the zero that stands for the end of the
  // text does not match.
  c.sentenceEnd = DictFind(kEnds, &after, 3, 1);
  c.checkedLen = j - i;
  return j - i;
}

// Writes the canonical form to canon and a case pattern to c.pattern. An accented letter becomes
// two characters there, so canon needs twice the length plus a terminator, while the pattern keeps
// one entry per input character.
int DictAnalyseCase(DictContext& c, const char* text, int length, char* canon) {
  static const char kAllowed[] = "'-/.,0123456789@#$\xAB\xAC";
  int out = 0;
  bool signs = false;
  c.caseClass = 0;
  c.signLed = false;
  for (int i = 0; i < length; ++i) {
    uint8_t ch = static_cast<uint8_t>(text[i]);
    if (ch >= 'a' && ch <= 'z') {
      canon[out++] = static_cast<char>(ch - 32);
      c.pattern[i] = 'L';
    } else if (ch >= 'A' && ch <= 'Z') {
      canon[out++] = static_cast<char>(ch);
      c.pattern[i] = 'U';
    } else if (int s = SpecialIndex(c, ch); s >= 0) {
      const uint8_t* r = Rules(c);
      canon[out++] = static_cast<char>(r[rb::SpecialBase + s]);
      if (r[rb::SpecialMark + s]) canon[out++] = static_cast<char>(r[rb::SpecialMark + s]);
      c.pattern[i] = r[rb::SpecialCase + s] == 'U' ? 'U' : 'L';
    } else {
      c.pattern[i] = 'X';
      const char* at = ch ? std::strchr(kAllowed, ch) : nullptr;
      // A character outside the allowed set stops the analysis at once with case class -40. canon
      // then holds just the part before it, and this short length is returned.
      if (!at) {
        c.caseClass = -40;
        canon[out] = 0;
        c.pattern[i + 1] = 0;
        return out;
      }
      // The first four allowed characters are the apostrophe, hyphen, slash and stop, which may
      // stand inside a word. The rest are digits and signs, which may not mix with letters.
      if (at - kAllowed < 4)
        c.pattern[i] = '-';
      else
        signs = true;
      canon[out++] = static_cast<char>(ch);
    }
  }
  canon[out] = 0;
  c.pattern[length] = 0;
  // Letters together with digits or signs give -40, but signLed remembers a leading digit or sign.
  // "1st" sets it, "a1" does not, and DictCheckParts lets the first kind through.
  if (signs) {
    for (int i = 0; i < length; ++i)
      if (c.pattern[i] != 'X' && c.pattern[i] != '-') {
        const char* h = static_cast<const char*>(std::memchr(text, '-', static_cast<size_t>(length)));
        c.hyphenPos = h ? static_cast<int>(h - text) : -1;
        c.caseClass = -40;
        c.signLed = IsNumberSign(static_cast<uint8_t>(canon[0]));
        return out;
      }
    // A word with no letters at all keeps case class 0.
    return out;
  }
  c.caseClass = PatternCase(c, text, c.pattern, 0, length);
  // "Jean-Paul" as a whole has capitals in the middle and would be refused. Taken between its
  // hyphens, both stretches are class 1, so the word is accepted; the class of the last stretch is
  // the one kept.
  if (c.caseClass == -41 && std::memchr(text, '-', static_cast<size_t>(length))) {
    int start = 0, cls = -41;
    for (;;) {
      const char* h = static_cast<const char*>(std::memchr(text + start, '-', static_cast<size_t>(length - start)));
      int end = h ? static_cast<int>(h - text) : length;
      cls = PatternCase(c, text, c.pattern, start, end);
      // One stretch with irregular capitals makes the whole word irregular.
      if (cls < 0) break;
      if (end == length) break;
      start = end + 1;
    }
    c.caseClass = cls;
  }
  return out;
}

int DictToCodes(DictContext& c, const char* canon, int length, uint8_t* codes) {
  const int n = c.main.n;
  int failures = 0;
  c.hyphenPos = c.apostrophePos = -1;
  for (int i = 0; i < length; ++i) {
    uint8_t ch = static_cast<uint8_t>(canon[i]);
    if (ch >= 'A' && ch <= 'Z') {
      // The 26 letters take the top of the code range: A is n - 26 and Z is n - 1. The accent
      // digits lie below them.
      codes[i] = static_cast<uint8_t>(n - 26 + (ch - 'A'));
    } else if (ch == '\'') {
      codes[i] = kCodeApostrophe;
      // Just the first apostrophe is remembered, and likewise the first hyphen or slash below.
      if (c.apostrophePos < 0) c.apostrophePos = i;
    } else if (ch == '-' || ch == '/') {
      codes[i] = kCodeHyphen;
      if (c.hyphenPos < 0) c.hyphenPos = i;
    } else if (ch == '.') {
      codes[i] = kCodeStop;
    } else if (ch >= '1' && ch <= '0' + (n - 30)) {
      codes[i] = static_cast<uint8_t>(kCodeFirstMark + (ch - '1'));
    } else {
      // A character without a code is copied as it is and counted downwards, so a negative result
      // tells the caller that the codes are not fit for a lookup.
      codes[i] = ch;
      --failures;
    }
  }
  // The terminator lets later code treat the codes as a string, so the buffer needs room for
  // length + 1.
  codes[length] = 0;
  return failures;
}

int DictSentenceCheck(DictContext& c, int cls) {
  if (!c.optSentence) return cls;
  // A lower-case word is suspect just behind the end of a sentence. One that starts with a digit
  // has no case to get wrong.
  if (c.caseClass == 0 && !(c.word[0] >= '0' && c.word[0] <= '9')) {
    int pe = c.prevSentenceEnd;
    // A stop after a word of special classes 4 to 7 is taken as part of that word and does not end
    // the sentence. Question and exclamation marks end it regardless.
    bool abbreviation = IsSpecialClass(c, c.prevClass - c.main.baseClass, 4, 7);
    if (pe == 1 || pe == 2 || (pe == 0 && !abbreviation)) {
      // Moved on even when the word is refused, so that the next word is judged by what follows
      // this one.
      c.prevSentenceEnd = c.sentenceEnd;
      return -31;
    }
  }
  c.prevClass = cls;
  c.prevSentenceEnd = c.sentenceEnd;
  return cls;
}

int DictPostCheck(DictContext& c, int cls) {
  const int base = c.main.baseClass;
  bool user = cls == 15;
  // A word from the user's list carries no class of its own. It is tested as a plain word of the
  // base class and gets its 15 back at the end; irregular capitals are accepted in it as written.
  if (user) {
    if (c.caseClass < 0) return 15;
    cls = base;
  }
  int d = cls - base;
  if (c.language == kGerman && d > SpecialClass(c, 6)) return DictGermanPattern(c, cls);
  // A known word with irregular capitals is refused with the case class itself as the code.
  if (cls >= base && c.caseClass < 0) return c.caseClass;
  if (d > 0) {
    // This class skips the capital and sentence tests but still records itself, since
    // DictSentenceCheck needs to know about it for the next word.
    if (d == SpecialClass(c, 4)) {
      c.prevClass = cls;
      c.prevSentenceEnd = c.sentenceEnd;
      return user ? 15 : cls;
    }
    // Words of this class must be written entirely in capitals.
    if (d == SpecialClass(c, 6) && (c.caseClass == 0 || c.caseClass == 1)) return -32;
    // These classes need at least a capital at the start.
    if (c.caseClass == 0 && (IsSpecialClass(c, d, 0, 3) || d == SpecialClass(c, 5) || d == SpecialClass(c, 7)))
      return -30;
  }
  // Runs before the language checks because it also stores the class and sentence end for the next
  // word.
  int r = DictSentenceCheck(c, cls);
  if (r < 0) return r;
  if (IsFrench(c.language)) r = DictFrenchVerbCheck(c, cls, user);
  else if (c.language == kGerman) r = DictGermanNounCheck(c, cls);
  if (r < 0) return r;
  return user ? 15 : cls;
}

// ---- Suffix analysis.

int DictLookupStem(DictContext& c, const uint8_t* stem, int length, int group, bool disk) {
  if (length < 2) return -1;
  std::vector<uint8_t> adjusted;
  // The German stem is adjusted on the first pass alone. Candidates looked up later on disk were
  // recorded after this step and must not be changed twice.
  if (c.language == kGerman && !disk && group < 19) {
    adjusted.assign(stem, stem + length);
    DictGermanStemEnding(c, adjusted, group);
    stem = adjusted.data();
    length = static_cast<int>(adjusted.size());
  }
  if (IsFrench(c.language)) c.frenchRoot.assign(stem, stem + length);
  if (disk) {
    int cls = DictMainLookup(c.main, stem, length, c.wholeWordStop);
    // A hit is put into the cache so that the next lookup finds it without the main dictionary.
    // Special classes 4 to 7 are left out.
    if (cls >= 0 && !IsSpecialClass(c, cls - c.main.baseClass, 4, 7)) DictCacheInsert(c.main, stem, cls, length);
    return cls;
  }
  // A stem already recorded was looked up before, so it is neither searched nor recorded again.
  for (const DictCandidate& k : c.candidates)
    if (k.tag == 'A' && k.length == length && std::memcmp(k.codes, stem, static_cast<size_t>(length)) == 0) return -1;
  int answer = DictCacheFind(c.main, stem, length);
  // A full list or an overlong stem just means the stem is not tried in the main dictionary later;
  // the cache's answer still counts.
  if (static_cast<int>(c.candidates.size()) < kMaxCandidates && length < static_cast<int>(sizeof DictCandidate::codes)) {
    DictCandidate k;
    k.tag = 'A';
    std::memcpy(k.codes, stem, static_cast<size_t>(length));
    k.length = length;
    k.group = static_cast<uint8_t>(group);
    // The key in force now is stored with the stem, so that LookupCodes can restore it before
    // judging the class. A key of -1 is stored as 0.
    k.key = static_cast<uint8_t>(std::max(c.key1, 0));
    k.answer = answer;
    c.candidates.push_back(k);
  }
  return answer;
}

int DictClassAccepted(DictContext& c, int group, int& cls) {
  const uint8_t* r = Rules(c);
  if (c.language == 3 && cls >= c.main.classLimit && c.caseClass != 2) return -1;
  // Group 99 marks the whole word, which no ending has been cut from, so its class needs no test.
  if (group == 99) return 1;
  // A changed stem must be listed in the adjustment table under its class and key; the entry then
  // shifts cls for the caller as well. Without an entry the stem is refused.
  int sum = std::max(c.key1, 0) + c.key2;
  if (sum > 0) {
    int count = std::min<int>(Get16(r + rb::AdjustmentCount), rb::MaxAdjustments);
    bool found = false;
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = r + rb::Adjustments + rb::AdjustmentSize * i;
      // The table is sorted by class, so the search can stop once it has passed the class.
      if (e[0] > cls) break;
      if (e[0] == cls && e[1] == sum) {
        cls += static_cast<int16_t>(Get16(e + 2));
        found = true;
        break;
      }
    }
    if (!found) return -1;
  }
  if (group < 0 || group >= rb::MaxClassRanges) return -1;
  // The group number is the index of its first range. The entries that follow with the same key
  // are further ranges for that group, and one fitting range is enough.
  const uint8_t key = r[rb::ClassRanges + rb::ClassRangeSize * group];
  for (int i = group; i < rb::MaxClassRanges; ++i) {
    const uint8_t* e = r + rb::ClassRanges + rb::ClassRangeSize * i;
    if (e[0] != key) break;
    // The fourth byte ties a range to a condition: 0 applies freely, 1 applies when the word has
    // an umlaut position.
    if (e[1] <= cls && cls <= e[2] && (e[3] == 0 || (e[3] == 1 && c.umlautPos > 0))) return 1;
  }
  return -1;
}

void DictSwapEnding(DictContext& c, std::vector<uint8_t>& w, int removed, int first, int last) {
  // Table numbers start at 1, so 0 means that the rule has no swaps.
  if (first < 1) return;
  const uint8_t* r = Rules(c);
  last = std::min(last, rb::MaxSwaps);
  // The ending is set aside so that the swap works on the stem's own end. It is put back below,
  // which lets callers cut it off by the lengths they already know.
  std::vector<uint8_t> tail(w.end() - std::min<int>(removed, static_cast<int>(w.size())), w.end());
  w.resize(w.size() - tail.size());
  const int n = c.main.n;
  // An entry can jump to another one, so the number of steps is limited as well.
  for (int e = first, guard = 0; e >= 1 && e <= last && guard < 64; ++guard) {
    const uint8_t* s = r + rb::Swaps + rb::SwapSize * (e - 1);
    int k = s[11] % 10;
    if (k != 0 && !w.empty() && w.back() >= kCodeFirstMark && w.back() <= n - 25) --k;
    // The swap may happen k codes before the end of the stem, behind which the remaining codes
    // stay untouched.
    int place = static_cast<int>(w.size()) - k;
    if (place < 0) break;
    int ol = CodeLength(s, 5), nl = CodeLength(s + 5, 5);
    // A lone hyphen code stands for nothing, so the swap then just removes the old codes.
    bool newNone = nl == 1 && s[5] == kCodeHyphen;
    auto endsAt = [&](const uint8_t* p, int l) {
      return l > 0 && l <= place && std::memcmp(w.data() + place - l, p, static_cast<size_t>(l)) == 0;
    };
    auto put = [&](int len, const uint8_t* p, int pl) {
      w.erase(w.begin() + place - len, w.begin() + place);
      w.insert(w.begin() + place - len, p, p + pl);
    };
    // The entry is first tried forwards, old codes to new, and one success ends the search.
    if (endsAt(s, ol)) {
      put(ol, s + 5, newNone ? 0 : nl);
      break;
    }
    bool reverse = (s[11] / 10) % 10 == 0 && !(s[10] == 8 && c.language == 3 && c.caseClass == 2);
    if (reverse && !newNone && endsAt(s + 5, nl)) {
      // In reverse, the tens digit of this byte says how far ahead the entry lies whose new codes
      // are used. With 12, the codes come from the next entry and the search goes on 12 entries
      // further; below 10, this entry's old codes are put back and the search ends.
      int t = s[10] / 10;
      if (t == 0 || e + t > last) {
        put(nl, s, ol);
        break;
      }
      const uint8_t* o = r + rb::Swaps + rb::SwapSize * (e + t - 1);
      int onl = CodeLength(o + 5, 5);
      put(nl, o + 5, onl == 1 && o[5] == kCodeHyphen ? 0 : onl);
      if (s[10] == 0) break;
      e += s[10];
      continue;
    }
    ++e;
  }
  w.insert(w.end(), tail.begin(), tail.end());
}

int DictExceptionCheck(DictContext& c, const std::vector<uint8_t>& stem, int mode) {
  const uint8_t* r = Rules(c);
  for (int i = 0; i < rb::MaxExceptions; ++i) {
    const uint8_t* e = r + rb::Exceptions + rb::ExceptionSize * i;
    // The first entry with this mode decides the outcome, whichever way it goes.
    if (e[0] != mode) continue;
    int l = e[1], off = Get16(e + 2), positions = Get16(e + 4);
    // An entry longer than the stem, or one whose list would reach beyond the rules, counts as no
    // exception.
    if (l < 1 || l > static_cast<int>(stem.size()) || rb::ExceptionLists + off + positions + l + 1 > kRulesSize) return 0;
    std::vector<uint8_t> needle(stem.end() - l, stem.end());
    // The stop code is added so that the stem's ending must match up to the end of a list item,
    // not just its beginning.
    needle.push_back(kCodeStop);
    return DictFind(r + rb::ExceptionLists + off, needle.data(), positions, l + 1) >= 0 ? -1 : 0;
  }
  return 0;
}

// Records the stem with every listed ending for the key, to be looked up later by LookupCodes.
// Nothing is searched here, so the answer is -1 in any case.
int DictQueueEndings(DictContext& c, const std::vector<uint8_t>& stem, int key) {
  const uint8_t* r = Rules(c);
  for (int i = 0; i < rb::MaxStemEndings; ++i) {
    const uint8_t* e = r + rb::StemEndings + rb::StemEndingSize * i;
    if (e[0] != key) continue;
    int el = CodeLength(e + 1, 7);
    if (static_cast<int>(c.candidates.size()) >= kMaxCandidates || stem.size() + el >= sizeof DictCandidate::codes) break;
    DictCandidate k;
    k.tag = 'B';
    std::memcpy(k.codes, stem.data(), stem.size());
    std::memcpy(k.codes + stem.size(), e + 1, static_cast<size_t>(el));
    k.length = static_cast<int>(stem.size()) + el;
    k.group = static_cast<uint8_t>(key);
    k.key = static_cast<uint8_t>(std::max(c.key1, 0));
    c.candidates.push_back(k);
  }
  return -1;
}

void DictSortCandidates(DictContext& c) {
  if (c.candidates.size() < 3) return;
  // The first candidate keeps its place because LookupCodes recorded the whole word there and
  // treats index 0 specially. Sorting the rest puts equal stems side by side, so that one answer
  // serves them all.
  std::stable_sort(c.candidates.begin() + 1, c.candidates.end(), [](const DictCandidate& a, const DictCandidate& b) {
    if (a.tag != b.tag) return a.tag < b.tag;
    return DictCompareCodes(a.codes, a.length, b.codes, b.length) < 0;
  });
}

namespace {

constexpr int kStop = -1, kChain = -2;

int ApplySubRules(DictContext& c, const uint8_t* word, int len, const uint8_t* rule, bool disk) {
  const uint8_t* r = Rules(c);
  const int sl = CodeLength(rule, 8);
  for (int s = rule[15]; s >= 1 && s <= rule[16] && s <= rb::MaxSubRules; ++s) {
    const uint8_t* sub = r + rb::SubRules + rb::SubRuleSize * (s - 1);
    // Such a sub-rule applies just to words written in capitals.
    if (sub[19] == 8 && c.caseClass != 2) continue;
    const int x = sub[19] == 8 ? 0 : sub[19] / 10;
    const int tl = CodeLength(sub, 8);
    // The word is read as stem, sub-rule ending, x free codes and suffix. With 10 codes and
    // lengths 1, 2 and 3, the stem has 4, and at least one must be left.
    if (len <= tl + x + sl || !EndsWith(word, len - x - sl, sub, tl)) continue;
    std::vector<uint8_t> stem(word, word + len);
    DictSwapEnding(c, stem, tl + x + sl, sub[15], sub[16]);
    if (sub[17] == 1 && c.language == kGerman) DictGermanRemoveGE(c, stem);
    // Worked out from the new length, since the swap and the removal of GE can both change it.
    int keep = static_cast<int>(stem.size()) - tl - x - sl;
    if (keep < 0) continue;
    std::vector<uint8_t> xs(stem.begin() + keep + tl, stem.begin() + keep + tl + x);
    stem.resize(static_cast<size_t>(keep));
    const uint8_t* repl = sub + 8;
    int rl = CodeLength(repl, 6);
    // Three hyphen codes as the replacement call for a list of endings instead of one stem.
    if (rl >= 3 && repl[0] == kCodeHyphen && repl[1] == kCodeHyphen && repl[2] == kCodeHyphen) {
      DictQueueEndings(c, stem, sub[18]);
      continue;
    }
    if (x == 0) {
      if (repl[0] != kCodeHyphen) stem.insert(stem.end(), repl, repl + rl);
    } else {
      if (sub[20] >= rb::MaxStringLists) continue;
      const uint8_t* list = r + rb::StringLists + rb::StringListSize * sub[20];
      // The x free codes must appear together somewhere in the rule's string list, otherwise the
      // sub-rule does not fit.
      bool inList = false;
      for (int p = 0; p + x <= rb::StringListSize; ++p)
        if (std::memcmp(list + p, xs.data(), static_cast<size_t>(x)) == 0) inList = true;
      if (!inList) continue;
      if (repl[0] != kCodeHyphen) stem.insert(stem.end(), repl, repl + rl);
      stem.insert(stem.end(), xs.begin(), xs.end());
      const int n = c.main.n;
      // The free codes go back on the stem, followed by the codes for E and N.
      stem.push_back(static_cast<uint8_t>(n - 26 + ('E' - 'A')));
      stem.push_back(static_cast<uint8_t>(n - 26 + ('N' - 'A')));
    }
    int cls = DictLookupStem(c, stem.data(), static_cast<int>(stem.size()), sub[18], disk);
    // The position of GE changes which classes the stem may have, so the group of the recorded
    // candidate is replaced. It is then used both for the test below and for the later dictionary
    // pass.
    if (sub[17] == 1 && c.language == kGerman && !c.candidates.empty()) {
      if (c.gePos > 2) c.candidates.back().group = 16;
      else if (c.gePos == 0) c.candidates.back().group = 13;
    }
    int group = c.candidates.empty() ? sub[18] : c.candidates.back().group;
    if (cls >= 0 && DictClassAccepted(c, group, cls) == 1) return cls;
  }
  return -1;
}

// One suffix rule: the class when a stem is accepted, kStop, or kChain with *next.
int ApplySuffixRule(DictContext& c, const uint8_t* word, int len, int ruleNo, bool disk, int* next) {
  const uint8_t* rule = Rules(c) + rb::SuffixRules + rb::SuffixRuleSize * ruleNo;
  // One byte holds two things: the mode in its upper half and the flags in its lower half.
  const int mode = rule[19] >> 4, flags = rule[19] & 0x0F;
  const int sl = CodeLength(rule, 8);
  auto chain = [&]() {
    // The follow-on rule is numbered from 1, with 0 for none: a stored 5 continues at index 4.
    if (rule[14] == 0) return kStop;
    *next = rule[14] - 1;
    return kChain;
  };
  const uint8_t* repl = rule + 8;
  const int rl = CodeLength(repl, 6);
  const bool endingList = rl >= 3 && repl[0] == kCodeHyphen && repl[1] == kCodeHyphen && repl[2] == kCodeHyphen;
  // The replacement, the lookup with the rule's group and the class check.
  auto tryStem = [&](std::vector<uint8_t> stem) {
    if (rl > 0 && repl[0] != kCodeHyphen) stem.insert(stem.end(), repl, repl + rl);
    int cls = DictLookupStem(c, stem.data(), static_cast<int>(stem.size()), rule[20], disk);
    if (mode == 15 && c.language == kGerman && !c.candidates.empty()) {
      if (c.gePos == 1) c.candidates.back().group = 4;
      else if (c.gePos > 2) c.candidates.back().group = 15;
    }
    int group = c.candidates.empty() ? rule[20] : c.candidates.back().group;
    if (cls >= 0 && DictClassAccepted(c, group, cls) == 1) return cls;
    return -1;
  };
  if (mode == 12 && c.caseClass != 2) return chain();
  // The first rule that fits cuts the ending, and rules chained to it work on that same cut.
  // Resetting key1 to -1 is how a caller asks for a new one.
  if (c.key1 == -1) {
    c.cut.assign(word, word + len);
    DictSwapEnding(c, c.cut, sl, rule[17], rule[18]);
    c.cut.resize(c.cut.size() >= static_cast<size_t>(sl) ? c.cut.size() - sl : 0);
    c.key1 = 0;
    // Dutch verb stems: a doubled vowel, an undoubled consonant, a final V or Z.
    if (c.language == kDutch && (flags & 7) && !endingList)
      for (int flag : {1, 2, 4}) {
        if (!(flags & flag)) continue;
        std::vector<uint8_t> changed = c.cut;
        if (!DictDutchStemChange(c, changed, flag)) continue;
        // The flag becomes the key, so that DictClassAccepted applies the class adjustment that
        // belongs to this stem change.
        c.key1 = flag;
        if (int cls = tryStem(changed); cls > 0) return cls;
        if (flag == 1 && (flags & 4)) {
          // The second change starts again from the plain cut, not from the stem changed above.
          changed = c.cut;
          if (DictDutchStemChange(c, changed, 4)) {
            c.key1 = 4;
            if (int cls = tryStem(changed); cls > 0) return cls;
          }
        }
        c.key1 = 0;
        // The first flag that changes the stem ends these attempts; the unchanged stem follows
        // below with key 0.
        break;
      }
  }
  // Worked on as a copy, so the cut stays intact for a chained rule.
  std::vector<uint8_t> stem = c.cut;
  if (mode == 15 && c.language == kGerman) DictGermanRemoveGE(c, stem);
  if (mode == 14 && c.umlautPos > 0 && c.umlautPos <= static_cast<int>(stem.size()))
    stem.erase(stem.begin() + (c.umlautPos - 1));
  // Modes 1 to 10 name exception lists: a stem listed there must not lose this ending, and the
  // next rule gets its turn.
  if (mode >= 1 && mode <= 10 && DictExceptionCheck(c, stem, mode) < 0) return chain();
  if (endingList) {
    DictQueueEndings(c, stem, rule[20]);
    return chain();
  }
  if (int cls = tryStem(stem); cls >= 0) return cls;
  return chain();
}

}  // namespace

int DictSuffixAnalysis(DictContext& c, const uint8_t* word, int len, int first, int last, bool disk) {
  const uint8_t* r = Rules(c);
  if (c.language == kGerman) {
    // Found once for the whole word, as the rules and DictClassAccepted both consult it.
    c.umlautPos = DictGermanUmlautPosition(c, word, len);
    if (!disk)
      if (int cls = DictGermanStart(c, word, len); cls >= 0) return cls;
  }
  last = std::min(last, rb::MaxSuffixRules - 1);
  // Chained rules can point backwards, so the count of steps is limited too and a circle in the
  // table cannot run on without end.
  for (int i = first, guard = 0; i >= 0 && i <= last && guard < 4 * rb::MaxSuffixRules; ++guard) {
    const uint8_t* rule = r + rb::SuffixRules + rb::SuffixRuleSize * i;
    int sl = CodeLength(rule, 8);
    // The suffix must leave at least one code of the word.
    if (!EndsWith(word, len, rule, sl) || sl >= len) {
      ++i;
      continue;
    }
    if (rule[15] != 0) {
      int cls = ApplySubRules(c, word, len, rule, disk);
      if (cls >= 0) return cls;
    }
    int next = 0;
    if ((rule[19] & 8) && c.language == kDutch) {
      // GE taken out first; when that gives no word, the rule cuts the whole word afresh.
      std::vector<uint8_t> shorter(word, word + len);
      if (DictDutchRemoveGE(c, shorter)) {
        // The shortened word needs its own cut. Both keys are reset again after a failure, so that
        // nothing of it carries over to the whole word.
        c.key1 = -1;
        int res = ApplySuffixRule(c, shorter.data(), static_cast<int>(shorter.size()), i, disk, &next);
        if (res > 0) return res;
        c.key1 = -1;
        c.key2 = 0;
      }
    }
    int res = ApplySuffixRule(c, word, len, i, disk, &next);
    if (res >= 0) return res;
    // A rule without a follow-on ends the analysis even if later rules in the range would fit.
    if (res == kStop) return -1;
    i = next;
  }
  return -1;
}

namespace {

int LookupCodes(DictContext& c, const char* part, uint8_t* codes, int len, bool elide, bool enclitics = true);

// A word the dictionary holds whole with its apostrophe is known even where the
// elision rules refuse its parts: its class, else the rules' answer.
int WholeOr(DictContext& c, int r, const uint8_t* whole, int wholeLen, int off, int span) {
  int cls = DictFindWord(c, whole, wholeLen);
  if (cls < 0) return r;
  // The span and codes go back to the whole word, because the elision rules may have narrowed them
  // to the part behind the apostrophe.
  c.checkedCodes.assign(whole, whole + wholeLen);
  c.checkedOff = off;
  c.checkedLen = span;
  c.elided = false;
  return cls;
}

// The rest after an elided word, checked as the word.
int LookupRest(DictContext& c, const char* part, uint8_t* codes, int len, const uint8_t* whole, int wholeLen, int off,
               int span) {
  // Elision is switched off for the rest, so one elided word is taken away and no more.
  int r = LookupCodes(c, part, codes, len, false);
  // Just the plain "not found" answer gets the second chance; other refusals stand as they are.
  if (r != -500) return r;
  return WholeOr(c, r, whole, wholeLen, off, span);
}

// Steps of a lookup after the codes are made: the frequent words, French
// elisions, the suffix rules, the stems in the main dictionary, Italian enclitics.
int LookupCodes(DictContext& c, const char* part, uint8_t* codes, int len, bool elide, bool enclitics) {
  // The state of the previous part is cleared here. The suffix rules depend on an empty list and
  // on key1 being -1.
  c.candidates.clear();
  c.key1 = -1;
  c.key2 = 0;
  c.umlautPos = c.gePos = 0;
  c.checkedCodes.assign(codes, codes + len);
  // Looks for the whole word in the cache and records it as the first candidate for the dictionary
  // pass.
  int cls = DictLookupStem(c, codes, len, 99, false);
  if (cls >= 0 && !(c.language == kFrench && cls >= c.main.classLimit && c.caseClass != 2)) return cls;
  if (IsFrench(c.language) && elide && std::memchr(codes, kCodeApostrophe, static_cast<size_t>(len))) {
    uint8_t whole[2 * kTextMax + 2];
    // Copied before the elision rules get the buffer, so that the whole word can still be looked
    // up afterwards. The extra byte takes the terminator along.
    std::memcpy(whole, codes, static_cast<size_t>(len) + 1);
    const int wholeLen = len, off = c.checkedOff, span = c.checkedLen;
    int r = DictFrenchElision(c, part, codes, len);
    if (r != kGoOn) return r >= 0 ? r : WholeOr(c, r, whole, wholeLen, off, span);
    return LookupRest(c, part, codes, len, whole, wholeLen, off, span);
  }
  // The suffix rules of the word's final letter.
  const uint8_t* r = Rules(c);
  // The last code of the word picks the range of suffix rules to try, which saves running through
  // the whole table.
  int first = -1, last = -1;
  for (int i = 0; i < rb::MaxFinalLetters && r[rb::FinalLetters + i]; ++i)
    if (r[rb::FinalLetters + i] == codes[len - 1]) {
      first = r[rb::FinalRanges + 2 * i];
      last = r[rb::FinalRanges + 2 * i + 1];
      break;
    }
  if (first < 0 && c.language == kGerman) {
    first = 0;
    last = 1;
  }
  if (first >= 0) {
    cls = DictSuffixAnalysis(c, codes, len, first, last, false);
    if (cls >= 0) return cls;
  }
  // The stems recorded on the way, in the main dictionary.
  DictSortCandidates(c);
  const DictCandidate* prev = nullptr;
  int prevAnswer = -1;
  for (size_t i = 0; i < c.candidates.size(); ++i) {
    const DictCandidate k = c.candidates[i];
    int answer;
    // Equal stems with different groups follow each other after the sort. The lookup is not
    // repeated, but the class is tested again for this group.
    if (prev && prev->length == k.length && std::memcmp(prev->codes, k.codes, static_cast<size_t>(k.length)) == 0) {
      answer = prevAnswer;
    } else {
      answer = -1;
      // Set for the whole word alone, and just when a full stop follows it.
      c.wholeWordStop = i == 0 && c.sentenceEnd == 0;
      if (k.tag == 'B') answer = DictCacheFind(c.main, k.codes, k.length);
      if (answer < 0) answer = DictLookupStem(c, k.codes, k.length, k.group, true);
      c.wholeWordStop = false;
    }
    prev = &c.candidates[i];
    prevAnswer = answer;
    if (answer >= 0) {
      // Puts back the key that was in force when the stem was recorded, since the test below
      // depends on it.
      c.key1 = k.key;
      c.key2 = 0;
      // DictClassAccepted may shift the class, so it gets a copy.
      int accepted = answer;
      if (IsFrench(c.language)) c.frenchRoot.assign(k.codes, k.codes + k.length);
      if (DictClassAccepted(c, k.group, accepted) == 1) return accepted;
    }
  }
  if (c.language == kItalian && enclitics) return DictItalianEnclitics(c, codes, len);
  return -500;
}

}  // namespace

int DictFindWord(DictContext& c, const uint8_t* codes, int length) {
  if (length < 2 || length > 2 * kTextMax) return -1;
  // LookupCodes overwrites these fields, and callers are in the middle of another lookup, so they
  // are saved here and restored below.
  const std::vector<DictCandidate> candidates = c.candidates;
  const std::vector<uint8_t> cut = c.cut, root = c.frenchRoot, checked = c.checkedCodes;
  const int key1 = c.key1, key2 = c.key2, umlaut = c.umlautPos, ge = c.gePos;
  uint8_t buf[2 * kTextMax + 2];
  std::memcpy(buf, codes, static_cast<size_t>(length));
  buf[length] = 0;
  // Elisions and enclitics are switched off, which keeps those rules from calling back into this
  // method without end.
  int r = LookupCodes(c, "", buf, length, false, false);
  c.candidates = candidates;
  c.cut = cut;
  c.frenchRoot = root;
  c.checkedCodes = checked;
  c.key1 = key1;
  c.key2 = key2;
  c.umlautPos = umlaut;
  c.gePos = ge;
  return r >= 0 ? r : -1;
}

namespace {

// Looks up one part of a word in its canonical form: a class, or a negative code.
int DictLookupPart(DictContext& c, const char* part, const char* canon, int len) {
  // A single letter is accepted without a lookup. An accented one has two canonical characters,
  // its letter and its mark, and is caught by the next test.
  if (len < 2) return 10;
  if (len == 2 && SpecialIndex(c, static_cast<uint8_t>(part[0])) >= 0) return 10;
  if (len > c.main.maxWordLen) return -5;
  // Numbers and signs are not looked up either and share the answer 10.
  if (IsNumberSign(static_cast<uint8_t>(canon[0])) || canon[0] == '\xAB' || canon[0] == '\xAC') return 10;
  c.frenchElision = 1;
  c.frenchPronoun = 0;
  c.frenchEstCe = false;
  c.elided = false;
  uint8_t codes[2 * kTextMax + 2];
  int failures = DictToCodes(c, canon, len, codes);
  if (c.language == kItalian && std::strchr(part, '\'')) {
    uint8_t whole[2 * kTextMax + 2];
    std::memcpy(whole, codes, static_cast<size_t>(len) + 1);
    const int wholeLen = len, off = c.checkedOff, span = c.checkedLen;
    int r = DictItalianApostrophe(c, part, codes, len);
    if (r != kGoOn) return r >= 0 ? r : WholeOr(c, r, whole, wholeLen, off, span);
    if (c.elided) return LookupRest(c, part, codes, len, whole, wholeLen, off, span);
  }
  // Tested after the Italian apostrophe rules, so they see the word before it is refused for a
  // character without a code.
  if (failures < 0) return -40;
  if (IsFrench(c.language) && std::memchr(codes, kCodeHyphen, static_cast<size_t>(len)) &&
      DictCacheFind(c.main, codes, len) < 0) {
    int r = DictFrenchInversion(c, codes, len);
    if (r != kGoOn) return r;
    // The verb "a" of "a-t-il" is a word of one letter.
    if (len < 2) {
      c.checkedCodes.assign(codes, codes + len);
      return c.main.baseClass;
    }
  }
  return LookupCodes(c, part, codes, len, true);
}

}  // namespace

int DictCheckParts(DictContext& c) {
  // A copy of the word: a compound split puts a hyphen into it.
  char text[kTextMax + 2] = {};
  std::memcpy(text, c.word, sizeof c.word);
  const int length = static_cast<int>(std::strlen(text));
  // A slash separates parts just as a hyphen does.
  const char* sep = std::strpbrk(text, "-/");
  int hyphen = sep ? static_cast<int>(sep - text) : -1;
  const int baseOffset = c.checkedOff;
  bool whole = true;
  int start = 0, end = length, result = -500;
  char canon[2 * kTextMax + 2];
  char part[kTextMax + 2];
  c.inCompound = false;
  // The first round takes the whole word. If that fails and the word has a separator, further
  // rounds take its parts from left to right. For "well-known" these are 0 to 4 and 5 to 10.
  for (int guard = 0; guard <= length + 1; ++guard) {
    int plen = end - start;
    std::memcpy(part, text + start, static_cast<size_t>(plen));
    part[plen] = 0;
    int wholeCase = c.caseClass;
    int clen = DictAnalyseCase(c, part, plen, canon);
    // For Finnish the parts are judged by the case of the word before them, not by their own.
    if (c.language == kFinnish && !whole) c.caseClass = wholeCase;
    if (clen < 2 && whole && c.caseClass != -40) return DictSentenceCheck(c, c.main.baseClass);
    if (c.language == kItalian && DictItalianMixedCase(c, part, plen)) clen = DictAnalyseCase(c, part, plen, canon);
    // The lookups can narrow the span, so it is kept for the further attempts on the same part.
    const int spanOff = c.checkedOff, spanLen = c.checkedLen;
    // Letters mixed with digits or signs are refused, except after a leading digit or
    // sign: such a word ("1st", "3rd", "10am") is taken like a number.
    int r = c.caseClass == -40 && !c.signLed ? -40 : DictLookupPart(c, part, canon, clen);
    if (r >= 0) {
      r = DictPostCheck(c, r);
      if (whole) return r;
    } else {
      // An unknown word with irregular capitals is reported for its capitals.
      if (c.caseClass == -41 && r == -500) r = -41;
      if (r == -500 || r == -41) {
        // The user's words: the skip list always, the rest with a user dictionary.
        auto userWord = [&](const char* w, int wl) {
          if (!c.userLoaded) return DictSkipFind(c.user, w) ? 15 : -500;
          int hit = DictUserLookup(c.user, w, wl);
          // When a full stop follows, the word is also tried with the stop attached, as an
          // abbreviation may be stored that way. The length test keeps the added stop inside the
          // buffer.
          if (hit != 15 && c.sentenceEnd == 0 && wl < kTextMax) {
            char dotted[kTextMax + 2];
            std::memcpy(dotted, w, static_cast<size_t>(wl));
            dotted[wl] = '.';
            dotted[wl + 1] = 0;
            hit = DictUserLookup(c.user, dotted, wl + 1);
          }
          return hit;
        };
        int hit = userWord(part, plen);
        // In these languages the part behind an apostrophe may be the user's word while the part
        // before it is just an elided one.
        if (hit != 15 && c.userLoaded && (IsFrench(c.language) || c.language == kItalian))
          if (const char* ap = std::strchr(part, '\''); ap && ap[1])
            hit = userWord(ap + 1, static_cast<int>(std::strlen(ap + 1)));
        if (hit == 15) {
          r = DictPostCheck(c, 15);
          if (whole) return r;
        }
      }
      // These refusals are final, and further spellings are not tried. Inside a divided word every
      // refusal is reported as -50.
      if (r < 0 && ((r >= -30 && r <= -1) || (r == -41 && hyphen < 0))) return whole ? r : -50;
      if (r == -500) {
        // Writings the dictionary holds otherwise: accents left out of capitals, SS for a sharp s.
        DictRetry retry;
        retry.caseClass = c.caseClass;
        char tryPart[kTextMax + 2], tryCanon[2 * kTextMax + 2];
        int tryLen = 0;
        while (DictNextRetry(c, part, plen, canon, clen, retry, tryPart, tryCanon, tryLen)) {
          // Each attempt starts from the original span, since a failed one may have moved it.
          c.checkedOff = spanOff;
          c.checkedLen = spanLen;
          int again = DictLookupPart(c, tryPart, tryCanon, tryLen);
          if (again >= 0) {
            r = DictPostCheck(c, again);
            break;
          }
        }
        // The retries may change the case class, so the one of the word as written is put back.
        c.caseClass = retry.caseClass;
        if (r == -500) {
          c.checkedOff = spanOff;
          c.checkedLen = spanLen;
        }
        if (r >= 0 && whole) return r;
        if (r < 0 && r != -500) return whole ? r : -50;
      }
    }
    result = r;
    if (whole) {
      // A compound of the northern languages is split where a joint stands.
      if (c.language > 6 && hyphen < 0 && result == -500 && DictCompoundSplit(c, text))
        hyphen = static_cast<int>(std::strchr(text, '-') - text);
      // With splitting switched off, the result for the whole word stands.
      if (!c.optSplit) hyphen = -1;
      if (hyphen < 0) return result;
      whole = false;
      c.inCompound = true;
      start = 0;
    } else {
      // One unknown part is enough to refuse the whole word.
      if (result < 0) return -50;
      // Reached when the last part has passed as well: a word accepted by its parts is answered
      // with 5.
      if (end >= length) return 5;
      start = end + 1;
    }
    const char* next = std::strpbrk(text + start, "-/");
    end = next ? static_cast<int>(next - text) : length;
    // The span follows the current part. If the word began at offset 1, the second part of
    // "well-known" is at offset 6.
    c.checkedOff = baseOffset + start;
    c.checkedLen = end - start;
  }
  return result;
}

int DictCheck(DictContext& c, const char* text) {
  DictPrepare(c, text);
  // The comparison is between trimmed words and respects case, so "the The" is not a repetition.
  // An empty word is never one.
  if (c.optDoubled && c.word[0] && std::strcmp(c.word, c.prevWord) == 0) return -19;
  std::memcpy(c.prevWord, c.word, sizeof c.word);
  int r = DictCheckParts(c);
  // DictSentenceCheck stores the sentence end for words it accepts. Doing it here for refused
  // words keeps the next word's test correct.
  if (r < 0) c.prevSentenceEnd = c.sentenceEnd;
  return static_cast<int16_t>(r);
}

}  // namespace dict

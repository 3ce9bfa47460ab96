// The suggestion search and its ranking.
#include "speller/suggest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace dict {
namespace {

// Finds words near a misspelled one and fills a ranked list of at most kAltSlots entries.
// DictSuggestAll turns the text into letter codes and, as suggestMask allows, scans the stored
// words that share its first two codes, swaps code groups near its start, and tries near misses
// there. Scanned words pass through ScanInflections and Rank, which scores them against the
// current target; Rank and the direct lookups then hand over to Offer, which restores capitals and
// calls DictListInsert. A Search object carries the target, the case and the poll answer between
// the steps, and a step that changes the target must put it back.
constexpr int kMaxCodes = 2 * kTextMax + 2;  // a word's codes and room to grow
constexpr uint8_t kUsed = 0xFF;              // a code that has been matched (no letter code is this)

const uint8_t* Rules(const DictContext& c) { return c.main.rules.data(); }
int Special(const DictContext& c, int i) { return Rules(c)[rb::SpecialClasses + i]; }

int CodeLength(const uint8_t* p, int max) {
  int n = 0;
  while (n < max && p[n]) ++n;
  return n;
}

int Find(const uint8_t* w, int len, const uint8_t* s, int sl) {
  if (sl <= 0 || sl > len) return -1;
  for (int i = 0; i + sl <= len; ++i)
    if (std::memcmp(w + i, s, static_cast<size_t>(sl)) == 0) return i;
  return -1;
}

bool EndsWith(const uint8_t* w, int len, const uint8_t* s, int sl) {
  return sl >= 0 && sl <= len && std::memcmp(w + len - sl, s, static_cast<size_t>(sl)) == 0;
}

bool InList(const uint8_t* list, int count, uint8_t code) {
  for (int i = 0; i < count; ++i)
    if (list[i] == code) return true;
  return false;
}

// Marks follow the letter they belong to and take up a code of their own. They lie between the
// separators and the 26 plain letters, which occupy the codes from n - 26 upwards.
bool IsMark(const DictContext& c, uint8_t code) { return code >= kCodeFirstMark && code <= c.main.n - 27; }

// The capitals a class asks of its offered words.
int KindOf(const DictContext& c, int cls) {
  const int d = cls - c.main.baseClass;
  if (d == 0) return 1;
  for (int i = 0; i < 4; ++i)
    if (d == Special(c, i)) return 2;
  if (d == Special(c, 4)) return 3;
  if (d == Special(c, 5)) return 4;
  if (d == Special(c, 6) || d == Special(c, 7)) return 5;
  if (c.language == 7 && d > Special(c, 6)) return 6;
  return 1;
}

// German nouns: small-letter words of these classes need a first capital.
bool GermanNoun(const DictContext& c, int cls, const uint8_t* codes, int len) {
  const int d = cls - c.main.baseClass;
  if (d < 21 || d > Special(c, 4)) return false;
  // Offsets 47 and 48 lie inside the noun range but count as nouns just when the word ends in S,
  // whose code is n - 26 + 18.
  if (d == 47 || d == 48) return len > 0 && codes[len - 1] == c.main.n - 26 + ('S' - 'A');
  return true;
}

// Three views of one word, filled together by Prepare: the codes as written, the codes with
// repeats collapsed, and the collapsed codes after the rewrite table. Rank compares each view with
// that of the candidate, so a change to codes calls for a new Prepare.
struct Word {
  uint8_t codes[kMaxCodes] = {};
  int len = 0;
  uint8_t collapsed[kMaxCodes] = {};
  int clen = 0;
  uint8_t normal[kMaxCodes] = {};
  int nlen = 0;
};

// One request: the misspelled word's case, the list being built, the poll.
struct Search {
  DictContext& c;
  DictAltSlot* list;
  int& count;
  const DictPollFn& poll;
  // Uses the numbering of the modes in DictCodesToText: 0 small letters, 1 a first capital, 2
  // capitals throughout.
  int caseClass = 0;
  const Word* target = nullptr;  // the word the candidates of a scan are compared with
  int pollAnswer = 0;

  // The first non-zero answer is kept, and the callback is not asked again after it. Later steps
  // of the same request therefore see the stop as well.
  bool Poll() {
    if (pollAnswer == 0 && poll) pollAnswer = poll();
    return pollAnswer != 0;
  }
};

void Prepare(const DictContext& c, Word& w, const uint8_t* codes, int len) {
  w.len = std::min(len, kMaxCodes - 1);
  std::memcpy(w.codes, codes, static_cast<size_t>(w.len));
  w.codes[w.len] = 0;
  w.clen = DictCollapse(w.codes, w.len, w.collapsed);
  w.nlen = DictNormalize(c, w.collapsed, w.clen, w.normal);
}

// ---- Offers.

void Offer(Search& s, int rank, const uint8_t* cand, int len, int value) {
  DictContext& c = s.c;
  const int cls = value / 10, kind = value % 10;
  const int base = c.main.baseClass;
  int mode = kind == 2 || kind == 4 ? 1 : kind == 5 ? 2 : kind == 6 ? 3 : s.caseClass;
  // The stronger demand for capitals wins: kind 2 against an all-small word gives mode 1, against
  // an all-capital word mode 2. Pattern mode 3 cannot go through the maximum, because 3 would beat
  // an all-capital word, so that case is settled separately.
  mode = mode == 3 ? (s.caseClass == 2 ? 2 : 3) : std::max(mode, s.caseClass);
  if (c.language == 7 && s.caseClass == 0 && kind != 3 && GermanNoun(c, cls, cand, len)) mode = std::max(mode, 1);
  // In language 3, classes from offset 40 up are offered just for words in another case than 0 or
  // 1, and a candidate that ends in an apostrophe is dropped whatever its case.
  if (c.language == 3 && (((s.caseClass == 0 || s.caseClass == 1) && cls - base >= 40) ||
                          (len > 0 && cand[len - 1] == kCodeApostrophe)))
    return;
  char text[kAltWordMax + 1];
  if (!DictCodesToText(c, cand, len, mode, cls - base - Special(c, 6), text, sizeof text)) return;
  DictListInsert(s.list, s.count, rank, text, kind);
}

// Compares a candidate with the target and offers it with its rank: true when
// the pair is too far apart to try the candidate's inflections.
bool Rank(Search& s, const uint8_t* cand, int len, int value, int base) {
  const Word& w = *s.target;
  int t = 0;
  bool hopeless = false;
  const int sim = DictSimilarity(w.codes, w.len, cand, len, &t, &hopeless);
  if (sim <= 0) return hopeless;
  uint8_t collapsed[kMaxCodes];
  const int clen = DictCollapse(cand, len, collapsed);
  int rank;
  // Equal collapsed forms mean that the words differ at most in repeated letters or a final stop.
  // They get the top rank, 99 + base, and the computed ranks below are capped one under it.
  if (clen == w.clen && std::memcmp(collapsed, w.collapsed, static_cast<size_t>(clen)) == 0) {
    rank = 99 + base;
  } else {
    const int longer = std::max(w.len, len);
    // Here sim is twice the number of matched codes, so e is 10 for a full match. Take abcdef
    // against abcxef, with no rewrites: five codes match, sim is 10, and e = 140 / 16 = 8. Three
    // codes behind the first two are aligned, so t is 3; the normal distance f is 2. The rank is 8
    // + 3 + 86 - 4 = 93.
    const int e = 10 * (sim + 4) / (2 * longer + 4);
    if (e < 6) return hopeless;
    uint8_t normal[kMaxCodes];
    const int nlen = DictNormalize(s.c, collapsed, clen, normal);
    const int f = DictNormalDistance(w.normal, w.nlen, normal, nlen);
    // A distance up to 2 passes for a word of any length. Longer words get more room if the
    // candidate has over four collapsed codes: with a longer length of 6 the limit is 17 / 10 + 3
    // = 4, so f = 3 still passes.
    if (!(f <= 2 || (f < (2 * longer + 5) / 10 + 3 && clen > 4))) return hopeless;
    rank = e + t + 86 - 2 * f;
    if (rank >= 99 + base) rank = 98 + base;
  }
  Offer(s, rank, cand, len, value);
  return hopeless;
}

// ---- Inflections of a stored word.

// Applies the flag bits of an inflection rule: false when the form grew too long.
void ApplyFlags(const DictContext& c, std::vector<uint8_t>& f, unsigned flags, bool v) {
  const uint8_t* r = Rules(c);
  const uint8_t* letters = c.main.letterList;
  const int nLetters = std::min(6, CodeLength(letters, hdr::LetterListSize));
  const int nVowels = std::min(6, CodeLength(r + rb::Vowels, rb::PrefixCount - rb::Vowels));
  const uint8_t* vowels = r + rb::Vowels;
  for (int b = 0; b < 16; ++b) {
    if (!(flags & (1u << b))) continue;
    const int len = static_cast<int>(f.size());
    switch (b) {
      case 0:
        // Looks backwards for the last vowel before the final code and puts the first mark behind
        // it. The second entry of the vowel table is passed over, and when the fifth follows the
        // first, the pair is treated as one sound and the mark goes behind its first letter.
        for (int i = len - 2; i >= 0; --i) {
          if (!InList(vowels, nVowels, f[i]) || (nVowels > 1 && f[i] == vowels[1])) continue;
          int at = i;
          if (nVowels > 4 && f[i] == vowels[4] && i > 0 && f[i - 1] == vowels[0]) at = i - 1;
          f.insert(f.begin() + at + 1, kCodeFirstMark);
          break;
        }
        break;
      case 1:
        if (v && len > 0) f.pop_back();
        break;
      case 2:
        if (len > 0 && nLetters > 1 && f.back() == letters[1]) f.pop_back();
        break;
      case 3:
        if (!v && len > 0) f.push_back(f.back());
        break;
      case 4:
        if (!v && len > 1 && f[len - 1] == f[len - 2]) f.pop_back();
        break;
      case 5:
        if (!v && len > 2 && f[len - 3] == f[len - 2]) f.erase(f.end() - 2);
        break;
      case 6: {
        const int n = std::min<int>(Get16(r + rb::Bit6Count), rb::MaxBit6);
        for (int i = 0; i < n; ++i) {
          const uint8_t* o = r + rb::Bit6Old + rb::Bit6Size * i;
          const uint8_t* nw = r + rb::Bit6New + rb::Bit6Size * i;
          const int ol = std::min<int>(Get16(o + 6), 6), nl = std::min<int>(Get16(nw + 6), 6);
          // The first old ending that fits is replaced and the search stops, so earlier table rows
          // take precedence over later ones.
          if (ol > 0 && EndsWith(f.data(), len, o, ol)) {
            f.resize(static_cast<size_t>(len - ol));
            f.insert(f.end(), nw, nw + nl);
            break;
          }
        }
        break;
      }
      default: {
        const uint8_t* e = r + rb::FlagSwaps + rb::FlagSwapSize * b;
        int ol = CodeLength(e, 4);
        const int nl = CodeLength(e + 4, 6);
        // A lone hyphen in the table stands for an empty old ending: nothing is removed and the
        // new ending is simply appended.
        if (ol == 1 && e[0] == kCodeHyphen) ol = 0;
        if (ol == 0 && nl == 0) break;
        if (EndsWith(f.data(), len, e, ol)) {
          f.resize(static_cast<size_t>(len - ol));
          f.insert(f.end(), e + 4, e + 4 + nl);
        }
        break;
      }
    }
  }
}

// Ranks a stored word and the forms its class makes of it: false when the
// stored word is too far from the target to try its forms.
bool ScanInflections(Search& s, const uint8_t* cand, int len, int cls, int base) {
  DictContext& c = s.c;
  const uint8_t* r = Rules(c);
  if (c.main.classLimit > 0 && cls >= c.main.classLimit) return true;
  const int value = cls * 10 + KindOf(c, cls);
  if (std::abs(len - s.target->len) < 3 && Rank(s, cand, len, value, base)) return false;
  const int d = cls - c.main.baseClass;
  if (d < 0 || d >= rb::MaxClassInflections) return true;
  // The table holds the first rule of each class, so the entry of the next class marks the end of
  // this one. Equal neighbours mean a class without inflections.
  const int first = r[rb::ClassInflections + d];
  const int end = std::min<int>(r[rb::ClassInflections + d + 1], rb::MaxInflections);
  const uint8_t* letters = c.main.letterList;
  const int nLetters = std::min(6, CodeLength(letters, hdr::LetterListSize));
  const bool v = len > 0 && InList(letters, nLetters, cand[len - 1]);
  std::vector<uint8_t> f;
  for (int i = first; i < end; ++i) {
    const uint8_t* rule = r + rb::Inflections + rb::InflectionSize * i;
    const int ending = Get16(rule);
    const unsigned flags = Get16(rule + 2);
    if (ending >= rb::MaxEndings) continue;
    f.assign(cand, cand + len);
    if (flags) ApplyFlags(c, f, flags, v);
    const uint8_t* e = r + rb::Endings + rb::EndingSize * ending;
    // A rule first removes the ending in its first six bytes and then adds the one in the next
    // eight. A leading hyphen means that nothing is to be removed. If the ending to remove is not
    // there, the rule does not apply to this word.
    if (e[0] != kCodeHyphen) {
      const int rl = CodeLength(e, 6);
      if (!EndsWith(f.data(), static_cast<int>(f.size()), e, rl)) continue;
      f.resize(f.size() - static_cast<size_t>(rl));
    }
    f.insert(f.end(), e + 6, e + 6 + CodeLength(e + 6, 8));
    // A hyphen left at the end is the table's sign for an empty ending, not a part of the word, so
    // it is taken off again.
    if (!f.empty() && f.back() == kCodeHyphen) f.pop_back();
    const int fl = static_cast<int>(f.size());
    if (fl < 2 || fl >= kMaxCodes) continue;
    if (std::abs(fl - s.target->len) <= 2) Rank(s, f.data(), fl, value, base);
  }
  return true;
}

// ---- The dictionary scan.

// 16-bit word numbers: a lies after b when it is larger by less than 15000 or
// smaller by more than 15000 (the numbers wrap past 65535).
bool After(uint16_t a, uint16_t b) { return a > b ? a - b < 15000 : b - a > 15000; }
bool Before(uint16_t a, uint16_t b) { return a != b && After(b, a); }

// Scans the blocks around the word (mode 1: its whole letter pair, mode 0: its
// own block): 0, or -1 when a poll stopped it.
int ScanDictionary(Search& s, const Word& w, int mode) {
  DictMain& d = s.c.main;
  if (w.len < 2 || d.file < 0 || w.codes[0] >= d.n || w.codes[1] >= d.n || d.blockCount < 2) return 0;
  const Word* saved = s.target;
  s.target = &w;
  const int pair = w.codes[0] * d.n + w.codes[1];
  const int k = DictBlockFind(d, w.codes, w.len);
  if (k < 0) {
    s.target = saved;
    return 0;
  }
  // The last entry of wordNum serves as the upper bound of the numbering, so the last block that
  // can be read is blockCount - 2.
  const int lastBlock = d.blockCount - 2;
  int lo = k, hi = k;
  if (mode == 1) {
    // The pair table gives the word number at which a letter pair starts, and the next pair's
    // entry is where it ends; the very last pair ends at the closing word number. The blocks are
    // widened both ways until they cover that range.
    const uint16_t ps = d.pairs[static_cast<size_t>(pair)];
    const uint16_t nps = pair + 1 < d.n * d.n ? d.pairs[static_cast<size_t>(pair + 1)] : d.wordNum[d.blockCount - 1];
    while (lo > 0 && After(d.wordNum[lo], ps)) --lo;
    while (hi + 1 <= lastBlock && Before(d.wordNum[hi + 1], nps)) ++hi;
  }
  // Words of more than four codes stay within suggestWindow blocks of the block where they would
  // stand. Shorter words search the whole range of their pair.
  if (w.len > 4) {
    lo = std::max(lo, k - d.suggestWindow);
    hi = std::min(hi, k + d.suggestWindow);
  }
  lo = std::max(lo, 0);
  hi = std::min(hi, lastBlock);
  // Words found through an altered start are ranked three lower: an equal collapsed form gets 96
  // instead of 99, and the others reach 95 at most.
  const int base = mode == 0 ? -3 : 0;
  uint8_t cand[kMaxCodes];
  for (int b = lo; b <= hi; ++b) {
    if (s.Poll()) {
      s.target = saved;
      return -1;
    }
    DictBlock blk;
    const int r = DictBlockRead(d, blk, w.codes, b);
    if (blk.offsets.empty()) continue;
    int first = 0, last = -1;
    DictPairRange(d, b, pair, &first, &last);
    last = std::min(last, static_cast<int>(blk.offsets.size()) - 1);
    for (int i = first; i <= last; ++i) {
      const int start = blk.offsets[static_cast<size_t>(i)];
      // A stored entry is the word without its first two codes, followed by one class byte. So end
      // points at the class byte, which sits just before the next entry or at the end of the text,
      // and the two missing codes come from the pair.
      const int end = i + 1 < static_cast<int>(blk.offsets.size()) ? blk.offsets[static_cast<size_t>(i + 1)] - 1
                                                                    : static_cast<int>(blk.text.size()) - 1;
      const int tl = end - start;
      if (tl < 0 || tl + 2 >= kMaxCodes) continue;
      cand[0] = w.codes[0];
      cand[1] = w.codes[1];
      std::memcpy(cand + 2, blk.text.data() + start, static_cast<size_t>(tl));
      cand[tl + 2] = 0;
      ScanInflections(s, cand, tl + 2, blk.text[static_cast<size_t>(end)], base);
    }
    // A result of -10 on the last block of the range adds one more block, as long as there is one.
    // Because hi then grows, the loop condition picks it up in the next round.
    if (r == -10 && b == hi && hi < lastBlock) ++hi;
  }
  s.target = saved;
  return 0;
}

// The class of a word through the frequent-word list, the suffix rules and the
// main dictionary, or -1.
int FindWord(DictContext& c, const uint8_t* codes, int len) {
  if (len < 2) return -1;
  c.candidates.clear();
  c.key1 = -1;
  c.key2 = 0;
  c.umlautPos = c.gePos = 0;
  int cls = DictLookupStem(c, codes, len, 99, false);
  if (cls >= 0) return cls;
  const uint8_t* r = Rules(c);
  int first = -1, last = -1;
  for (int i = 0; i < rb::MaxFinalLetters && r[rb::FinalLetters + i]; ++i)
    if (r[rb::FinalLetters + i] == codes[len - 1]) {
      first = r[rb::FinalRanges + 2 * i];
      last = r[rb::FinalRanges + 2 * i + 1];
      break;
    }
  // Language 7 falls back to the suffix range 0 to 1 when the final letter has no entry; in other
  // languages the suffix step is skipped.
  if (first < 0 && c.language == 7) {
    first = 0;
    last = 1;
  }
  if (first >= 0) {
    cls = DictSuffixAnalysis(c, codes, len, first, last, false);
    if (cls >= 0) return cls;
  }
  DictSortCandidates(c);
  for (size_t i = 0; i < c.candidates.size(); ++i) {
    const DictCandidate k = c.candidates[i];
    // Just neighbours are compared, so this relies on the sort to bring equal spellings together.
    if (i > 0 && c.candidates[i - 1].length == k.length &&
        std::memcmp(c.candidates[i - 1].codes, k.codes, static_cast<size_t>(k.length)) == 0)
      continue;
    int answer = k.tag == 'B' ? DictCacheFind(c.main, k.codes, k.length) : -1;
    if (answer < 0) answer = DictLookupStem(c, k.codes, k.length, k.group, true);
    if (answer < 0) continue;
    c.key1 = k.key;
    c.key2 = 0;
    int accepted = answer;
    if (DictClassAccepted(c, k.group, accepted) == 1) return accepted;
  }
  return -1;
}

// ---- The user's words.

int ByteCompare(const char* a, size_t la, const char* b, size_t lb) {
  const int r = std::memcmp(a, b, std::min(la, lb));
  if (r != 0) return r < 0 ? -1 : 1;
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

// Ranks one user word against the target.
void RankUserWord(Search& s, const char* text, int tl) {
  DictContext& c = s.c;
  if (tl <= 0 || tl > kTextMax) return;
  char canon[2 * kTextMax + 2];
  uint8_t codes[kMaxCodes];
  // DictAnalyseCase leaves its result in c.caseClass, so the value is saved before the call and
  // put back before anything returns.
  const int saved = c.caseClass;
  const int cl = DictAnalyseCase(c, text, tl, canon);
  const int wordCase = c.caseClass;
  const bool convertible = wordCase != -40 && cl <= kSuggestMaxLen && DictToCodes(c, canon, cl, codes) == 0;
  c.caseClass = saved;  // the offers keep the misspelled word's capitals
  if (!convertible || std::abs(cl - s.target->len) > 2) return;
  const int base = c.main.baseClass;
  // A user word has no stored class, so its capitals choose one. Through KindOf and Offer, the
  // second special class brings back a first capital and the seventh capitals throughout; other
  // words get the base class and follow the misspelled word.
  const int cls = wordCase == 1 ? base + Special(c, 1) : wordCase == 2 ? base + Special(c, 6) : base;
  Rank(s, codes, cl, cls * 10 + KindOf(c, cls), 0);
}

// The user words that begin with the first two characters of text: the words
// added in this run, then those of the user dictionary file. 0, or -1 on a
// poll stop or a file that cannot be read.
int ScanUser(Search& s, const Word& w, const char* text) {
  DictContext& c = s.c;
  if (!c.userLoaded) return 0;
  const size_t tl = std::strlen(text);
  if (tl < 2) return 0;
  const Word* saved = s.target;
  s.target = &w;
  // Restores the target through a destructor, because the function returns from many places, some
  // of them inside loops.
  struct Restore {
    Search& s;
    const Word* t;
    ~Restore() { s.target = t; }
  } restore{s, saved};
  DictUser& u = c.user;
  // The added words: NUL-terminated, the free rest 0xFF.
  for (size_t p = 0; p + 1 < u.add.size() && u.add[p] != 0xFF;) {
    const char* a = reinterpret_cast<const char*>(u.add.data() + p);
    const size_t al = strnlen(a, u.add.size() - p);
    if (al >= 2 && std::memcmp(a, text, 2) == 0) RankUserWord(s, a, static_cast<int>(al));
    p += al + 1;
  }
  if (u.handle < 0 || u.logical <= 1) return 0;
  // The first line at or after the two characters, by a binary search over the
  // file's bytes; then line by line while the lines keep them.
  const long size = u.logical - 1;  // the bytes before the end mark
  constexpr int kWindow = 512;
  std::vector<char> buf(static_cast<size_t>(kWindow + u.limit + 4));
  auto readAt = [&](long at, int want) -> int {
    if (DictFileSeek(u.handle, at, 0) != at) return -1;
    return DictFileRead(u.handle, buf.data(), want);
  };
  long lo = 0, hi = size;  // lo is a line start whose lines before it come before the prefix
  for (int guard = 0; guard < 64 && hi - lo > kWindow; ++guard) {
    // The middle usually falls inside a line, so the line after the next line feed is the one
    // compared. The buffer is larger than the window by the line limit, to leave room for that
    // line. When no line feed is found, the upper half is given up.
    const long mid = (lo + hi) / 2;
    const int got = readAt(mid, static_cast<int>(std::min<long>(static_cast<long>(buf.size()), size - mid)));
    if (got < 0) return -1;
    const char* lf = static_cast<const char*>(std::memchr(buf.data(), '\n', static_cast<size_t>(got)));
    if (!lf) {
      hi = mid;
      continue;
    }
    const int start = static_cast<int>(lf - buf.data()) + 1;
    const char* cr = static_cast<const char*>(std::memchr(buf.data() + start, '\r', static_cast<size_t>(got - start)));
    const size_t ll = cr ? static_cast<size_t>(cr - buf.data() - start) : static_cast<size_t>(got - start);
    // A line that begins with the two characters is longer than them or equal, so it does not
    // compare as less and moves hi down. That keeps lo in front of the first matching line.
    if (ByteCompare(buf.data() + start, ll, text, 2) < 0)
      lo = mid + start;
    else
      hi = mid;
  }
  std::string line;
  for (long at = lo; at < size;) {
    if (s.Poll()) return -1;
    // Reads fixed windows without regard to line ends; line carries an unfinished line over into
    // the next window. Text past 1024 characters is cut off, which does no harm as RankUserWord
    // rejects anything over kTextMax.
    const int got = readAt(at, static_cast<int>(std::min<long>(kWindow, size - at)));
    if (got <= 0) return -1;
    for (int i = 0; i < got; ++i) {
      const char ch = buf[static_cast<size_t>(i)];
      if (ch != '\n') {
        if (ch != '\r' && line.size() < 1024) line.push_back(ch);
        continue;
      }
      if (!line.empty()) {
        const int cmp = ByteCompare(line.data(), std::min<size_t>(line.size(), 2), text, 2);
        if (cmp > 0) return 0;
        if (cmp == 0 && line.size() >= 2) RankUserWord(s, line.data(), static_cast<int>(line.size()));
      }
      line.clear();
    }
    at += got;
  }
  // The last line may lack a line feed and is then still waiting here.
  if (!line.empty() && ByteCompare(line.data(), std::min<size_t>(line.size(), 2), text, 2) == 0)
    RankUserWord(s, line.data(), static_cast<int>(line.size()));
  return 0;
}

// The text of a code form in small letters, for the user-data lookups.
bool SmallText(const DictContext& c, const Word& w, char* out, int size) {
  return DictCodesToText(c, w.codes, w.len, 0, 0, out, size);
}

// ---- The methods.

int Substitutions(Search& s, const Word& w) {
  DictContext& c = s.c;
  const uint8_t* r = Rules(c);
  const int pairs = std::min<int>(Get16(r + rb::SubstCount), rb::MaxSubstPairs);
  for (int i = 0; i < pairs; ++i) {
    const uint8_t* p = r + rb::SubstPairs + rb::PairSize * i;
    const int la = std::min<int>(p[9], 4), lb = std::min<int>(p[10], 5);
    for (int dir = 0; dir < 2; ++dir) {
      const uint8_t* from = dir == 0 ? p : p + 4;
      const uint8_t* to = dir == 0 ? p + 4 : p;
      const int fl = dir == 0 ? la : lb, tl = dir == 0 ? lb : la;
      const int at = Find(w.codes, w.len, from, fl);
      // Replacements that begin after the second code are left out: they would keep the same
      // letter pair.
      if (at < 0 || at > 1) continue;
      uint8_t codes[kMaxCodes];
      std::memcpy(codes, w.codes, static_cast<size_t>(w.len));
      const int nl = DictReplaceFirst(codes, w.len, from, fl, to, tl, kMaxCodes - 1);
      if (nl < 2) continue;
      Word sw;
      Prepare(c, sw, codes, nl);
      if (ScanDictionary(s, sw, 0) < 0) return -1;
      if (c.optUserSuggest) {
        char text[kTextMax + 1];
        if (SmallText(c, sw, text, sizeof text) && ScanUser(s, sw, text) < 0) return -1;
      }
    }
  }
  return 0;
}

// Looks a near miss up in the user data (rank 94).
void UserNearMiss(Search& s, const Word& w) {
  DictContext& c = s.c;
  if (!c.optUserSuggest || !c.userLoaded) return;
  char text[kTextMax + 1];
  if (!SmallText(c, w, text, sizeof text)) return;
  // Just the lookup answer 15 leads to an offer. The word is offered under the base class with
  // kind 1, so it follows the capitals of the misspelled word.
  if (DictUserLookup(c.user, text, static_cast<int>(std::strlen(text))) != 15) return;
  Offer(s, 94, w.codes, w.len, c.main.baseClass * 10 + 1);
}

// The word split into letters, each with the marks that follow it.
std::vector<std::pair<int, int>> Units(const DictContext& c, const Word& w) {
  std::vector<std::pair<int, int>> u;
  for (int i = 0; i < w.len;) {
    int j = i + 1;
    while (j < w.len && IsMark(c, w.codes[j])) ++j;
    u.push_back({i, j - i});
    i = j;
  }
  return u;
}

bool SwapUnits(const DictContext& c, const Word& w, int a, Word& out) {
  auto u = Units(c, w);
  if (static_cast<int>(u.size()) <= a + 1) return false;
  auto [as, al] = u[static_cast<size_t>(a)];
  auto [bs, bl] = u[static_cast<size_t>(a + 1)];
  // Swapping two equal units would give the same word again, so this reports that there is nothing
  // to try.
  if (al == bl && std::memcmp(w.codes + as, w.codes + bs, static_cast<size_t>(al)) == 0) return false;
  uint8_t codes[kMaxCodes];
  std::memcpy(codes, w.codes, static_cast<size_t>(w.len));
  // The two units may differ in length but lie side by side, so their swapped order fills the same
  // space. With a plain letter at 0 and a marked one at 1 and 2, the marked one moves to 0 and the
  // plain one to 2.
  std::memcpy(codes + as, w.codes + bs, static_cast<size_t>(bl));
  std::memcpy(codes + as + bl, w.codes + as, static_cast<size_t>(al));
  Prepare(c, out, codes, w.len);
  return true;
}

int NearMisses(Search& s, const Word& w) {
  DictContext& c = s.c;
  if (w.len <= 2) return 0;
  if (s.Poll()) return -1;
  const uint8_t* letters = c.main.letterList;
  const int nl = CodeLength(letters, hdr::LetterListSize);
  const bool first = nl > 1 && InList(letters, nl - 1, w.codes[0]);
  const bool second = InList(letters, nl, w.codes[1]);
  // Runs when exactly one of the first two codes is in the letter list, and replaces that one by
  // the others in the list. The last letter of the list is left out for the first position, both
  // in the test and as a replacement.
  if (first != second) {
    const int at = first ? 0 : 1;
    const int count = first ? nl - 1 : nl;
    for (int i = 0; i < count; ++i) {
      if (letters[i] == w.codes[at]) continue;
      Word v;
      Prepare(c, v, w.codes, w.len);
      v.codes[at] = letters[i];
      Prepare(c, v, v.codes, v.len);
      const int cls = FindWord(c, v.codes, v.len);
      if (cls >= 0) Offer(s, 97, v.codes, v.len, cls * 10 + KindOf(c, cls));
      UserNearMiss(s, v);
    }
  }
  Word sw;
  // Swapping the first two units usually changes the letter pair, so the result gets a scan of its
  // own. Swapping the second and third is just looked up as a whole word, and a hit ranks 98, one
  // above the replaced letters.
  if (!SwapUnits(c, w, 0, sw)) return 0;
  if (ScanDictionary(s, sw, 0) < 0) return -1;
  UserNearMiss(s, sw);
  Word sw2;
  if (SwapUnits(c, w, 1, sw2)) {
    const int cls = FindWord(c, sw2.codes, sw2.len);
    if (cls >= 0) Offer(s, 98, sw2.codes, sw2.len, cls * 10 + KindOf(c, cls));
    UserNearMiss(s, sw2);
  }
  return 0;
}

}  // namespace

// Settles mixed capitals by majority, counting ASCII capitals after the first character; the text
// must not be empty. HOuse has one in five, so it gives 1. In a tie the first character decides:
// aBCd gives 0 and ABCd gives 2.
int DictSuggestCase(const char* text, int length) {
  int caps = 0;
  for (int i = 1; i < length; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') ++caps;
  const bool firstSmall = !(text[0] >= 'A' && text[0] <= 'Z');
  if (2 * caps < length || (2 * caps == length && firstSmall)) return firstSmall ? 0 : 1;
  return 2;
}

// Reduces runs of one code to a single one and drops one final stop, so aabbc. becomes abc. The
// output needs room for length + 1 codes.
int DictCollapse(const uint8_t* codes, int length, uint8_t* out) {
  int n = 0;
  for (int i = 0; i < length; ++i)
    if (n == 0 || out[n - 1] != codes[i]) out[n++] = codes[i];
  if (n > 0 && out[n - 1] == kCodeStop) --n;
  out[n] = 0;
  return n;
}

// Returns the new length, or 0 when a does not occur or the result would exceed max; word then
// stays as it was. The tail is moved before b is written, as b may be longer than a and would
// overwrite it. The buffer needs max + 1 codes for the closing zero.
int DictReplaceFirst(uint8_t* word, int length, const uint8_t* a, int la, const uint8_t* b, int lb, int max) {
  const int at = Find(word, length, a, la);
  if (at < 0 || length - la + lb > max) return 0;
  std::memmove(word + at + lb, word + at + la, static_cast<size_t>(length - at - la));
  std::memcpy(word + at, b, static_cast<size_t>(lb));
  const int n = length - la + lb;
  word[n] = 0;
  return n;
}

int DictNormalize(const DictContext& c, const uint8_t* collapsed, int length, uint8_t* out) {
  const uint8_t* r = Rules(c);
  const int pairs = std::min<int>(Get16(r + rb::RewriteCount), rb::MaxRewritePairs);
  int n = std::min(length, kMaxCodes - 1);
  std::memcpy(out, collapsed, static_cast<size_t>(n));
  out[n] = 0;
  // Each rewrite restarts with the first pair; a table whose pairs feed one
  // another is cut off after a bounded number of rewrites.
  for (int guard = 0; guard < 4 * kMaxCodes; ++guard) {
    bool applied = false;
    for (int i = 0; i < pairs && !applied; ++i) {
      // A row holds the old codes from byte 0, the new ones from byte 4, and their lengths in
      // bytes 9 and 10.
      const uint8_t* p = r + rb::RewritePairs + rb::PairSize * i;
      const int la = std::min<int>(p[9], 4), lb = std::min<int>(p[10], 5);
      if (la == 0) continue;
      const int m = DictReplaceFirst(out, n, p, la, p + 4, lb, kMaxCodes - 1);
      if (m > 0 || (lb == 0 && Find(out, n, p, la) >= 0)) {
        if (m == 0) {  // rewritten to nothing
          const int at = Find(out, n, p, la);
          std::memmove(out + at, out + at + la, static_cast<size_t>(n - at - la));
          n -= la;
          out[n] = 0;
        } else {
          n = m;
        }
        applied = true;
      }
    }
    if (!applied) break;
  }
  return n;
}

// Starts from the number of codes behind the first two in both words and takes off 2 for each pair
// found within one position. For abcd and abce that is 4 - 2 = 2. For abcd and abdc both codes are
// found next door, so a swap of neighbours costs nothing and gives 0.
int DictNormalDistance(const uint8_t* nf, int n, const uint8_t* mf, int m) {
  uint8_t mm[kMaxCodes + 2];
  const int width = std::min(std::max(n, m), kMaxCodes);
  std::memcpy(mm, mf, static_cast<size_t>(std::min(m, width)));
  // The padding reaches past width because the loop below looks one position ahead; kUsed entries
  // cannot match there. Position 1 is blocked as well, since it belongs to the first two codes.
  for (int i = std::min(m, width); i < width + 2; ++i) mm[i] = kUsed;
  if (width > 1) mm[1] = kUsed;
  int f = m + n - 4;
  for (int i = 2; i < n && i < width; ++i)
    for (int j = i - 1; j <= i + 1; ++j)
      if (mm[j] != kUsed && mm[j] == nf[i]) {
        f -= 2;
        mm[j] = kUsed;
        break;
      }
  return f;
}

// Walks through the word and looks for each code in a small window of the candidate. The first two
// codes are taken as equal and counted in k without a comparison, so callers choose candidates
// that share them. The result is twice the matched codes, 0 for not similar enough, or -1 when the
// comparison was given up.
int DictSimilarity(const uint8_t* word, int wl, const uint8_t* cand, int cl, int* tOut, bool* hopeless) {
  *tOut = 0;
  *hopeless = false;
  const int shorter = std::min(wl, cl), longer = std::max(wl, cl);
  if (shorter + 3 < longer) return 0;
  if (wl < 2 || cl < 2 || cl >= kMaxCodes) {
    *hopeless = true;
    return -1;
  }
  bool used[kMaxCodes + 8] = {};
  used[1] = true;
  // The window starts at p, one position before the current code, and is w wide: with 3 it covers
  // the positions before, at and after it.
  int k = 2, w = 3, p = 0, t = 0, h = 0;
  for (int j = 2; j < wl; ++j) {
    ++p;
    int found = -1;
    for (int r = 0; r < w; ++r) {
      const int pos = p + r;
      if (pos < 0) continue;
      if (pos >= cl) break;  // past the candidate's end nothing matches
      if (!used[pos] && cand[pos] == word[j]) {
        found = r;
        break;
      }
    }
    if (found >= 0) {
      ++k;
      used[p + found] = true;
      // Offset 1 is an aligned match and counts in t, which raises the rank. Offset 0 means that
      // the candidate lags behind and counts in h. Offset 2 widens the window, and a match still
      // further on moves it ahead by one and narrows it.
      if (found == 1)
        ++t;
      else if (found == 0)
        ++h;
      else if (found == 2)
        ++w;
      else {
        ++p;
        --w;
      }
      // Three lagging matches show a lasting shift, not a stray swap. The window steps back by one
      // to its normal width, and those matches now count as aligned.
      if (h > 2) {
        --p;
        w = 3;
        t += h;
        h = 0;
      }
    } else if (w < 5) {
      ++w;
    }
    // Gives up once too many codes have found no partner, with one more miss allowed for every
    // seven positions. Without a single match, k stays 2 and the walk ends at j = 5, as 5 - 0 - 2
    // is over 2.
    if (j - j / 7 - k > 2) {
      *hopeless = true;
      *tOut = t;
      return -1;
    }
  }
  *tOut = t;
  *hopeless = shorter / 2 >= k;
  // More than half of the word and at least half of the candidate must match, and besides that 65
  // percent of the longer one or all but one code of the shorter. With two words of six codes,
  // four matches give 800 / 12 = 66 and pass; three fail the first test.
  if (wl / 2 < k && cl / 2 <= k && (200 * k / (2 * longer) >= 65 || shorter - k <= 1)) return 2 * k;
  return 0;
}

// Keeps the list sorted by falling rank without repeating a word. A score is rank * 10 + kind, so
// 931 is rank 93 with kind 1, and dividing by 10 gives the rank back.
void DictListInsert(DictAltSlot* list, int& count, int rank, const char* text, int kind) {
  rank = std::min(rank, 99);
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(list[i].word, text) != 0) continue;
    if (count == 1) {
      list[0].score = static_cast<int16_t>(rank * 10 + kind);
      return;
    }
    // The better rank of a repeated word wins: a lower or equal one is ignored, and for a higher
    // one the old entry is removed here and inserted anew below.
    if (list[i].score / 10 >= rank) return;
    for (int j = i; j + 1 < count; ++j) list[j] = list[j + 1];
    list[--count] = DictAltSlot{};
    break;
  }
  // Equal ranks stay in the order in which they were found, since the new entry goes behind them.
  // In a full list the last entry drops out.
  int at = 0;
  while (at < count && list[at].score / 10 >= rank) ++at;
  if (at >= kAltSlots) return;
  for (int j = std::min(count, kAltSlots - 1); j > at; --j) list[j] = list[j - 1];
  list[at].score = static_cast<int16_t>(rank * 10 + kind);
  std::snprintf(list[at].word, sizeof list[at].word, "%s", text);
  count = std::min(count + 1, kAltSlots);
}

bool DictCodesToText(const DictContext& c, const uint8_t* codes, int length, int mode, int pattern, char* out,
                     int size) {
  const uint8_t* r = Rules(c);
  const int forms = std::min<int>(Get16(r + rb::OutputFormCount), rb::MaxOutputForms);
  // Which letters are capitals in the per-letter patterns of German classes.
  std::vector<int> letterAt;  // code index of each letter
  std::vector<int> afterSep;  // letters right after a separator
  // This first pass numbers the letters without marks and separators, because the patterns need to
  // know which letter is last before any text is written.
  for (int i = 0; i < length; ++i) {
    if (IsMark(c, codes[i]) || codes[i] <= kCodeStop) continue;
    if (i > 0 && codes[i - 1] >= kCodeApostrophe && codes[i - 1] <= kCodeStop)
      afterSep.push_back(static_cast<int>(letterAt.size()));
    letterAt.push_back(i);
  }
  const int letters = static_cast<int>(letterAt.size());
  auto capital = [&](int li) -> bool {
    switch (mode) {
      case 0: return false;
      case 1: return li == 0;
      case 2: return true;
      default: break;
    }
    const bool last = li == letters - 1;
    const bool firstSep = !afterSep.empty() && li == afterSep.front();
    const bool anySep = std::find(afterSep.begin(), afterSep.end(), li) != afterSep.end();
    // Letters are counted from 0, so pattern 2 gives a word of five letters its capitals at 0 and
    // 4. A pattern without a case of its own falls back to a first capital.
    switch (pattern) {
      case 1: return last;
      case 2: return li == 0 || last;
      case 3: return firstSep;
      case 4: return !last;
      case 5: return li != 1;
      case 6: return anySep;
      case 7: return li != 0;
      case 8: return li == 1;
      case 9: return !last;
      case 10: return li == 0 || li == 1 || last;
      default: return li == 0;
    }
  };
  int o = 0, li = 0;
  auto put = [&](const char* s, int n) {
    for (int i = 0; i < n && s[i]; ++i) {
      // Keeps one byte free for the closing zero. Text that does not fit makes the whole
      // conversion fail instead of being cut.
      if (o + 1 >= size) return false;
      out[o++] = s[i];
    }
    return true;
  };
  for (int i = 0; i < length; ++i) {
    const uint8_t code = codes[i];
    if (code >= kCodeApostrophe && code <= kCodeStop) {
      if (!put(code == kCodeApostrophe ? "'" : code == kCodeHyphen ? "-" : ".", 1)) return false;
      continue;
    }
    const uint8_t next = i + 1 < length ? codes[i + 1] : 0;
    const uint8_t mark = IsMark(c, next) ? next : 0;
    const uint8_t* entry = nullptr;
    for (int f = 0; f < forms; ++f) {
      // An output form holds the capital text in bytes 0 to 2, the small text in 3 to 5, and then
      // the code and its mark. A letter and its mark are matched together and written as one,
      // which is why the mark is skipped afterwards.
      const uint8_t* e = r + rb::OutputForms + rb::OutputFormSize * f;
      if (e[6] == code && e[7] == mark) {
        entry = e;
        break;
      }
    }
    if (!entry) return false;
    if (mark) ++i;
    const bool cap = capital(li++);
    if (!put(reinterpret_cast<const char*>(entry + (cap ? 0 : 3)), 3)) return false;
  }
  out[o] = 0;
  if (c.language == 8)
    for (int i = 0; i + 1 < o; ++i)
      if (out[i] == 'I' && out[i + 1] == 'j') out[i + 1] = 'J';
  return o > 0;
}

int DictSuggestAll(DictContext& c, DictAltSlot* list, int& count, const DictPollFn& poll) {
  for (int i = 0; i < kAltSlots; ++i) list[i] = DictAltSlot{};
  count = 0;
  Search s{c, list, count, poll};
  const int length = static_cast<int>(strnlen(c.word, kTextMax));
  if (length == 0) return 0;
  char canon[2 * kTextMax + 2];
  const int saved = c.caseClass;
  const int cl = DictAnalyseCase(c, c.word, length, canon);
  if (cl >= kSuggestMaxLen) {
    c.caseClass = saved;
    return 0;
  }
  // A caseClass of -41 leaves the choice to DictSuggestCase, while -40 marks text that is not
  // converted to codes at all. The result also goes back into c for the steps that follow.
  s.caseClass = c.caseClass == -41 ? DictSuggestCase(c.word, length) : c.caseClass;
  const bool invalid = c.caseClass == -40;
  c.caseClass = s.caseClass;
  uint8_t codes[kMaxCodes];
  const bool converted = !invalid && DictToCodes(c, canon, cl, codes) == 0;
  Word w;
  if (!converted) {
    // Only the user's words can be like a word the dictionary cannot write.
    if (!c.optUserSuggest) return 0;
    for (int i = 0; i < cl; ++i) codes[i] = static_cast<uint8_t>(canon[i]);
    Prepare(c, w, codes, cl);
    s.target = &w;
    if (ScanUser(s, w, c.word) < 0) return -1;
    return count;
  }
  Prepare(c, w, codes, cl);
  s.target = &w;
  if (c.suggestMask & 1) {
    if (ScanDictionary(s, w, 1) < 0) return -1;
    if (c.optUserSuggest && ScanUser(s, w, c.word) < 0) return -1;
  }
  // These two report a stop as 0, while the scans above return -1. In both cases list and count
  // keep what had been found by then.
  if ((c.suggestMask & 2) && Substitutions(s, w) < 0) return 0;
  if ((c.suggestMask & 4) && NearMisses(s, w) < 0) return 0;
  return count;
}

}  // namespace dict

// The main dictionary writer. Words are packed into blocks as bit streams: each
// word without its first two codes (the pair table and the word numbers give
// those), sharing its beginning with the word before it, letters in 6 bits,
// frequent letter pairs as digraph codes, common endings as suffix strings.
#include "tools/mkdict/dictwriter.h"

#include "speller/dictmain.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace mkdict {
namespace {

using dict::Put16;
using dict::Put32;

// Turns a sorted word list into the bytes of a dictionary file, and works out from such a file
// where its tables lie. WriteDictionary checks the layout and the words, then encodes each word
// into a copy of the current BitWriter, so a word that overflows leaves the block untouched and
// opens the next one. Pack and EncodeWord supply the bits. The tables follow the blocks in a fixed
// order, and the header is filled in last, over the empty first block. TableBoundaries walks the
// same order, so the two must change together.
struct BitWriter {
  std::vector<uint8_t> bytes;
  size_t bits = 0;
  void Put(uint32_t value, int count) {
    // Bits go in from the highest down, and a byte is added only when bits is a multiple of 8.
    // Put(5, 3) on an empty writer gives the single byte 0xA0.
    for (int i = count - 1; i >= 0; --i) {
      if (bits % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1u) bytes.back() |= static_cast<uint8_t>(0x80u >> (bits % 8));
      ++bits;
    }
  }
};

// The letter part of a word in stream codes: plain codes with known pairs
// turned into digraph codes.
std::vector<uint8_t> Pack(const DictLayout& s, const uint8_t* codes, size_t count) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < count;) {
    // The first match in list order wins, and a letter used up by one pair cannot begin the next:
    // with pairs AB and BC, ABC becomes the code for AB and then a plain C.
    bool done = false;
    if (i + 1 < count)
      for (size_t d = 0; d < s.digraphs.size(); ++d)
        if (s.digraphs[d][0] == codes[i] && s.digraphs[d][1] == codes[i + 1]) {
          // Digraph codes follow the n plain codes: with n = 30, pair 2 becomes 32. The base class
          // check in WriteDictionary keeps the largest code at 62 or less, so it fits 6 bits.
          out.push_back(static_cast<uint8_t>(s.n + d));
          i += 2;
          done = true;
          break;
        }
    if (!done) out.push_back(codes[i++]);
  }
  return out;
}

// Bits one word takes after the word before it (prev: its codes after the first two).
void EncodeWord(const DictLayout& s, BitWriter& w, const Word& word, const std::vector<uint8_t>& prev, bool first) {
  const std::vector<uint8_t> tail(word.codes.begin() + 2, word.codes.end());
  if (first) {
    // The block key already holds the first six codes of a block's first word, so up to four more
    // are skipped here. A word of six codes or fewer leaves just its class.
    size_t start = std::min<size_t>(4, tail.size());
    for (uint8_t c : Pack(s, tail.data() + start, tail.size() - start)) w.Put(c, 6);
    w.Put(word.cls, 8);
  } else {
    size_t share = 0;
    while (share < prev.size() && share < tail.size() && share < 31 && prev[share] == tail[share]) ++share;
    // The longest suffix string with the word's class that fits behind the shared part.
    int best = -1;
    size_t bestLen = 0;
    for (size_t i = 0; i < s.suffixStrings.size(); ++i) {
      const auto& str = s.suffixStrings[i];
      size_t len = str.size() - 1;
      // The last byte of a suffix string is its end code, so len leaves it out. Strings of equal
      // length go to the earlier one, and share + len may not exceed the tail, or the shared part
      // and the ending would overlap.
      if (str.back() != word.cls || len <= bestLen || share + len > tail.size()) continue;
      if (std::equal(str.begin(), str.end() - 1, tail.end() - static_cast<std::ptrdiff_t>(len))) {
        best = static_cast<int>(i);
        bestLen = len;
      }
    }
    // Five bits hold the shared length, hence the limit of 31, and the sixth marks a suffix
    // string: 3 shared codes give 3 without one and 35 with one.
    w.Put(static_cast<uint32_t>(share) | (best >= 0 ? 32u : 0u), 6);
    for (uint8_t c : Pack(s, tail.data() + share, tail.size() - share - bestLen)) w.Put(c, 6);
    w.Put(best >= 0 ? static_cast<uint32_t>(s.baseClass + best) : word.cls, 8);
  }
  // A tail of 5 codes gets the low 4 bits of extra (mask 15); 17 or more codes get 16 bits.
  if (s.classBits && tail.size() > 1) {
    int bits = std::min<int>(static_cast<int>(tail.size()) - 1, 16);
    w.Put(word.extra & ((1u << bits) - 1), bits);
  }
}

}  // namespace

std::vector<uint8_t> WriteDictionary(const DictLayout& s, const std::vector<Word>& words) {
  const int n = s.n;
  // The header is written over the first block, so a block must be at least that large.
  if (s.blockSize < dict::kHeaderSize || s.blockSize > dict::kMaxBlockSize)
    throw std::runtime_error("block size out of range");
  // The largest byte whose top six bits are c is 4 * c + 3. Keeping it below baseClass lets an end
  // code be told from a letter code by its leading bits. With n = 30 and no digraphs it is 119,
  // just under 120; one digraph makes it 123 and throws.
  if (4 * (n - 1 + static_cast<int>(s.digraphs.size())) + 3 >= s.baseClass || s.baseClass > 255)
    throw std::runtime_error("base class too small for the codes");
  if (s.baseClass + static_cast<int>(s.suffixStrings.size()) > 255)
    throw std::runtime_error("too many suffix strings");
  for (size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    if (w.codes.size() < 2 || w.codes[0] < n - 26 || w.codes[0] >= n || w.cls < s.baseClass)
      throw std::runtime_error("word unfit for a dictionary");
    // Equal neighbours fail too. The pair table and the block keys depend on this order.
    if (i > 0 && dict::DictCompareCodes(words[i - 1].codes.data(), static_cast<int>(words[i - 1].codes.size()),
                                        w.codes.data(), static_cast<int>(w.codes.size())) >= 0)
      throw std::runtime_error("words not sorted or not unique");
  }

  // Blocks: as many words as fit each one.
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<size_t> firstWord;
  for (size_t i = 0; i < words.size();) {
    BitWriter w;
    firstWord.push_back(i);
    std::vector<uint8_t> prev;
    bool first = true;
    while (i < words.size()) {
      BitWriter trial = w;
      EncodeWord(s, trial, words[i], prev, first);
      if (trial.bits > static_cast<size_t>(s.blockSize) * 8) {
        // Breaking here instead would try the same word in a new empty block forever.
        if (first) throw std::runtime_error("word does not fit a block");
        break;
      }
      w = std::move(trial);
      // prev starts empty in each block and changes only once a word is in, so no block needs
      // another one to be decoded.
      prev.assign(words[i].codes.begin() + 2, words[i].codes.end());
      first = false;
      ++i;
    }
    w.bytes.resize(static_cast<size_t>(s.blockSize), 0);
    blocks.push_back(std::move(w.bytes));
  }
  // The header's block is counted: three word blocks of 512 bytes give 4, and the tables start at
  // 2048.
  const int blockCount = static_cast<int>(blocks.size()) + 1;
  if (blockCount > 0xFFFF) throw std::runtime_error("too many blocks");

  std::vector<uint8_t> out(static_cast<size_t>(s.blockSize) * blockCount, 0);
  for (size_t k = 0; k < blocks.size(); ++k)
    std::copy(blocks[k].begin(), blocks[k].end(), out.begin() + static_cast<std::ptrdiff_t>(s.blockSize * (k + 1)));
  const uint32_t tableOffset = static_cast<uint32_t>(out.size());
  auto put16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };

  // 1. Pair table: the number of the first word at or after each pair.
  {
    // Since the words ascend, wi only moves forward. A pair without words gets the number of the
    // next word present, and pairs past the last word get the total.
    size_t wi = 0;
    for (int p = 0; p < n * n; ++p) {
      while (wi < words.size() && words[wi].codes[0] * n + words[wi].codes[1] < p) ++wi;
      put16(static_cast<uint16_t>(wi));
    }
  }
  // 2. Block keys from the first six codes of each block's first word.
  for (int k = 0; k < blockCount; ++k) {
    // Only blockCount - 1 blocks hold words, so the last key is a closing one. The word numbers
    // end likewise with the total.
    if (k + 1 == blockCount) {
      put16(0xFFFF);
      put16(0xFFFF);
      continue;
    }
    // Each key half is three codes as a number in base n, with 0 for missing codes: with n = 30,
    // codes 4, 5, 6 give 3756.
    uint8_t x[6] = {};
    const auto& c = words[firstWord[k]].codes;
    for (size_t i = 0; i < 6 && i < c.size(); ++i) x[i] = c[i];
    put16(static_cast<uint16_t>(x[0] * n * n + x[1] * n + x[2]));
    put16(static_cast<uint16_t>(x[3] * n * n + x[4] * n + x[5]));
  }
  // 3. Word numbers.
  for (int k = 0; k < blockCount; ++k)
    put16(static_cast<uint16_t>(k + 1 == blockCount ? words.size() : firstWord[k]));
  // 4. Suffix strings.
  size_t suffixBytes = 0;
  for (const auto& str : s.suffixStrings) {
    out.insert(out.end(), str.begin(), str.end());
    out.push_back(0);
    suffixBytes += str.size() + 1;
  }
  // 5. Digraphs.
  for (const auto& d : s.digraphs) {
    out.push_back(d[0]);
    out.push_back(d[1]);
  }
  // 6-9. Frequent-word list: the head (entry 0, the empty word) and the preloaded words.
  const int cap = s.cacheCapacity, step = s.cacheStep;
  std::vector<size_t> pre = s.preload;
  // The words are sorted, so sorting their indexes puts the list in dictionary order, which the
  // links below follow.
  std::sort(pre.begin(), pre.end());
  pre.erase(std::unique(pre.begin(), pre.end()), pre.end());
  if (static_cast<int>(pre.size()) + 1 >= cap) pre.resize(static_cast<size_t>(cap - 2));
  std::vector<uint8_t> text(1, 0);
  std::vector<uint8_t> classes(static_cast<size_t>(cap), 0);
  std::vector<uint16_t> offsets(static_cast<size_t>(cap), 0), links(static_cast<size_t>(cap + cap / step), 0);
  for (size_t i = 0; i < pre.size(); ++i) {
    const Word& w = words[pre[i]];
    // The first word over the text budget ends the list, later ones included. The default budget
    // of 6000 * 10 bytes keeps the offsets within 16 bits.
    if (text.size() + w.codes.size() + 1 >= static_cast<size_t>(cap * s.cacheAverage)) {
      pre.resize(i);
      break;
    }
    offsets[i + 1] = static_cast<uint16_t>(text.size());
    text.insert(text.end(), w.codes.begin(), w.codes.end());
    text.push_back(0);
    classes[i + 1] = w.cls;
  }
  const int count = static_cast<int>(pre.size()) + 1;
  // Each entry links to the next, and the last keeps 0. The slots from cap on index every step-th
  // entry: with step 16 and count 50 they hold 16, 32 and 48.
  for (int e = 0; e + 1 < count; ++e) links[static_cast<size_t>(e)] = static_cast<uint16_t>(e + 1);
  int indexEnd = cap;
  for (int pos = 1; pos < count; ++pos)
    if (pos % step == 0 && indexEnd < cap + cap / step) links[static_cast<size_t>(indexEnd++)] = static_cast<uint16_t>(pos);
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), classes.begin(), classes.end());
  for (uint16_t v : offsets) put16(v);
  for (uint16_t v : links) put16(v);
  // 10. Rules block.
  out.insert(out.end(), s.rules.begin(), s.rules.end());

  // Header.
  uint8_t* h = out.data();
  // The pointer h is taken after the last insertion, because growing out may move its bytes.
  std::memset(h, 0, dict::kHeaderSize);
  std::memcpy(h, "DICT", 4);
  h[dict::hdr::ClassBits] = s.classBits ? 1 : 0;
  Put16(h + dict::hdr::Alphabet, static_cast<uint16_t>(n));
  Put16(h + dict::hdr::BlockCount, static_cast<uint16_t>(blockCount));
  Put32(h + dict::hdr::TableOffset, tableOffset);
  Put16(h + dict::hdr::SuffixSize, static_cast<uint16_t>(suffixBytes));
  Put16(h + dict::hdr::DigraphSize, static_cast<uint16_t>(s.digraphs.size() * 2));
  Put16(h + dict::hdr::UserWordLimit, static_cast<uint16_t>(s.userWordLimit));
  Put16(h + dict::hdr::AddBufferSize, static_cast<uint16_t>(s.addBufferSize));
  Put16(h + dict::hdr::CacheCapacity, static_cast<uint16_t>(cap));
  Put16(h + dict::hdr::CodeBits, 6);
  Put16(h + dict::hdr::CacheStep, static_cast<uint16_t>(step));
  Put16(h + dict::hdr::MaxWordLen, static_cast<uint16_t>(s.maxWordLen));
  Put16(h + dict::hdr::BlockSize, static_cast<uint16_t>(s.blockSize));
  Put16(h + dict::hdr::CacheAverage, static_cast<uint16_t>(s.cacheAverage));
  Put16(h + dict::hdr::BaseClass, static_cast<uint16_t>(s.baseClass));
  Put16(h + dict::hdr::SuggestWindow, static_cast<uint16_t>(s.suggestWindow));
  Put16(h + dict::hdr::ClassLimit, static_cast<uint16_t>(s.classLimit));
  Put16(h + dict::hdr::CacheIndexEnd, static_cast<uint16_t>(indexEnd));
  Put16(h + dict::hdr::CacheCount, static_cast<uint16_t>(count));
  Put16(h + dict::hdr::CacheTextBytes, static_cast<uint16_t>(text.size()));
  for (size_t i = 0; i < s.letterList.size() && i + 1 < dict::hdr::LetterListSize; ++i)
    h[dict::hdr::LetterList + i] = s.letterList[i];
  for (size_t i = 0; i < s.text.size() && i + 1 < dict::hdr::TextSize; ++i)
    h[dict::hdr::Text + i] = static_cast<uint8_t>(s.text[i]);
  return out;
}

std::vector<size_t> TableBoundaries(const std::vector<uint8_t>& f) {
  using namespace dict;
  std::vector<size_t> b;
  // Past this check only the header is read, so for a cut file the offsets may lie beyond its end.
  if (f.size() < static_cast<size_t>(kHeaderSize)) return b;
  const uint8_t* h = f.data();
  size_t n = Get16(h + hdr::Alphabet), blocks = Get16(h + hdr::BlockCount), cap = Get16(h + hdr::CacheCapacity),
         step = Get16(h + hdr::CacheStep);
  size_t at = Get32(h + hdr::TableOffset);
  b.push_back(kHeaderSize);
  b.push_back(at);
  at += n * n * 2;
  b.push_back(at);
  at += blocks * 4;
  b.push_back(at);
  at += blocks * 2;
  b.push_back(at);
  at += Get16(h + hdr::SuffixSize);
  b.push_back(at);
  at += Get16(h + hdr::DigraphSize);
  b.push_back(at);
  at += Get16(h + hdr::CacheTextBytes);
  b.push_back(at);
  at += cap;
  b.push_back(at);
  at += cap * 2;
  b.push_back(at);
  at += (cap + cap / step) * 2;
  b.push_back(at);
  at += kRulesSize;
  b.push_back(at);
  return b;
}

}  // namespace mkdict

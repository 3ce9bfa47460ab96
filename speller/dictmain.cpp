// The main dictionary reader: header and tables at open, one block at a time on demand.
#include "speller/dictmain.h"

#include <algorithm>
#include <cstring>

#include "win/dosfile.h"

namespace dict {

// ---- File access.

int DictFileOpen(int* handle, const char* path, int mode) {
  // kFileCreate wins over the read and write flags, and _lcreat empties a file that already
  // exists. The handle goes out through the pointer and as the result, -1 on failure.
  HFILE h;
  if (mode & kFileCreate)
    h = _lcreat(path, 0);
  else
    h = _lopen(path, (mode & kFileReadWrite) ? OF_READWRITE : OF_READ);
  *handle = h == HFILE_ERROR ? -1 : h;
  return *handle;
}

int DictFileClose(int handle) { return handle >= 0 && _lclose(handle) == 0 ? 0 : -1; }

// Returns the new position from the start of the file, so callers detect a failed seek by
// comparing it with the offset they asked for.
long DictFileSeek(int handle, long offset, int origin) {
  if (handle < 0) return -1;
  LONG r = _llseek(handle, static_cast<LONG>(offset), origin);
  return r == HFILE_ERROR ? -1 : r;
}

// A short count at the end of the file is returned as it is and is no error here; callers that
// need all the bytes compare the result with count.
int DictFileRead(int handle, void* buffer, int count) {
  if (handle < 0 || count < 0) return -1;
  if (count == 0) return 0;
  UINT r = _lread(handle, buffer, static_cast<UINT>(count));
  return r == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int>(r);
}

// A count of 0 returns before _lwrite, because the Windows call takes a zero-byte write as an
// order to cut or extend the file to the current position.
int DictFileWrite(int handle, const void* buffer, int count) {
  if (handle < 0 || count <= 0) return count == 0 ? 0 : -1;
  UINT r = _lwrite(handle, static_cast<const char*>(buffer), static_cast<UINT>(count));
  return r == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int>(r);
}

// Unsigned order code by code, and a word that is a prefix of another sorts first: {3,5} comes
// before {3,5,1}, but after {3,4,9}. The block search and the frequent-word list both depend on
// this order.
int DictCompareCodes(const uint8_t* a, int la, const uint8_t* b, int lb) {
  int n = std::min(la, lb);
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

namespace {

// Reads in pieces of at most 32768 bytes, so 70000 bytes take reads of 32768, 32768 and 4464. A
// short piece fails the whole read; zero bytes succeed without touching the file.
bool ReadAll(int file, void* to, size_t bytes) {
  auto* p = static_cast<uint8_t*>(to);
  while (bytes > 0) {
    int chunk = static_cast<int>(std::min<size_t>(bytes, 0x8000));
    if (DictFileRead(file, p, chunk) != chunk) return false;
    p += chunk;
    bytes -= static_cast<size_t>(chunk);
  }
  return true;
}

// Goes through raw bytes so that Get16 alone decides the byte order. The target vector stays
// unchanged when the read fails.
bool ReadWords(int file, std::vector<uint16_t>& to, size_t count) {
  std::vector<uint8_t> raw(count * 2);
  if (!ReadAll(file, raw.data(), raw.size())) return false;
  to.resize(count);
  for (size_t i = 0; i < count; ++i) to[i] = Get16(&raw[i * 2]);
  return true;
}

// Closes the file before handing back the code, so a failed load leaves no open handle, and
// DictMainLookup then answers -1.
int Fail(DictMain& d, int code) {
  DictMainClose(d);
  return code;
}

// Length of the NUL-terminated entry text of the frequent-word list.
int EntryLength(const DictWordCache& c, int e) {
  const uint8_t* p = c.text.data() + c.offsets[e];
  const uint8_t* end = c.text.data() + c.text.size();
  const uint8_t* q = p;
  while (q < end && *q) ++q;
  return static_cast<int>(q - p);
}

// Negative when the entry sorts before the word, positive when it sorts after.
int CompareEntry(const DictWordCache& c, int e, const uint8_t* w, int len) {
  return DictCompareCodes(c.text.data() + c.offsets[e], EntryLength(c, e), w, len);
}

// The slots behind the links proper, from capacity on, hold entry numbers: each step-th entry in
// sorted order. With capacity 100, step 10 and 35 words, the entries at positions 10, 20 and 30
// are stored and indexEnd becomes 103.
void RebuildIndex(DictWordCache& c) {
  int slots = c.capacity / c.step, used = 0, position = 0;
  for (int e = c.links[0], guard = 0; e != 0 && guard < c.count; e = c.links[e], ++guard)
    if (++position % c.step == 0 && used < slots) c.links[static_cast<size_t>(c.capacity + used++)] = static_cast<uint16_t>(e);
  c.indexEnd = c.capacity + used;
}

// Checks the stored list: offsets inside the text, links inside the list, one
// sorted walk from the head that meets every entry once.
bool CacheSound(const DictWordCache& c, int& code) {
  // Entry 0 is the head of the list: its word is the empty text at offset 0.
  for (int e = 0; e < c.count; ++e)
    if (c.offsets[e] >= c.textBytes || c.offsets[e] + EntryLength(c, e) >= c.textBytes) {
      code = -25;
      return false;
    }
  // From here on a failure concerns the links and reports -26 instead of the offset code.
  code = -26;
  for (int e = 0; e < c.count; ++e)
    if (c.links[e] >= c.count) return false;
  // An index slot may not name entry 0, since that is the head and not a word.
  for (int i = c.capacity; i < c.indexEnd; ++i)
    if (c.links[i] >= c.count || c.links[i] == 0) return false;
  // The counter also stops a circular chain. With count 5 there are four words after the head, so
  // a fifth step proves a loop, and fewer than four steps mean that some entry cannot be reached.
  int seen = 0;
  for (int e = c.links[0]; e != 0; e = c.links[e])
    if (++seen >= c.count) return false;
  return seen == c.count - 1;
}

}  // namespace

// Drops the decoded block with the handle but leaves the tables and the frequent-word list in
// place. It may be called when no file is open.
void DictMainClose(DictMain& d) {
  if (d.file >= 0) DictFileClose(d.file);
  d.file = -1;
  d.block = DictBlock{};
}

// Returns 0 or a negative code that tells which step failed. The old file must be closed before
// the structure is reset, or its handle would be lost. On success the file stays open, because
// DictMainLookup reads blocks from it later.
int DictMainLoad(DictMain& d, const char* path) {
  DictMainClose(d);
  d = DictMain{};
  if (DictFileOpen(&d.file, path, 0) < 0) return -10;
  if (DictFileSeek(d.file, 0, 0) != 0) return Fail(d, -11);
  uint8_t h[kHeaderSize];
  if (DictFileRead(d.file, h, kHeaderSize) != kHeaderSize) return Fail(d, -12);

  d.classBits = h[hdr::ClassBits] & 0x0F;
  d.n = Get16(h + hdr::Alphabet);
  d.blockCount = Get16(h + hdr::BlockCount);
  d.tableOffset = Get32(h + hdr::TableOffset);
  d.suffixSize = Get16(h + hdr::SuffixSize);
  d.digraphSize = Get16(h + hdr::DigraphSize);
  d.userWordLimit = Get16(h + hdr::UserWordLimit);
  d.addBufferSize = Get16(h + hdr::AddBufferSize);
  d.codeBits = Get16(h + hdr::CodeBits);
  d.maxWordLen = Get16(h + hdr::MaxWordLen);
  d.blockSize = Get16(h + hdr::BlockSize);
  d.baseClass = Get16(h + hdr::BaseClass);
  d.suggestWindow = Get16(h + hdr::SuggestWindow);
  d.classLimit = Get16(h + hdr::ClassLimit);
  d.kept[0] = Get16(h + hdr::Kept10);
  d.kept[1] = Get16(h + hdr::Kept18);
  d.kept[2] = Get16(h + hdr::Kept1A);
  d.kept[3] = Get16(h + hdr::Kept30);
  d.kept[4] = Get16(h + hdr::Kept36);
  // The last byte of both texts is forced to 0, so they end inside their arrays whatever the file
  // holds.
  std::memcpy(d.letterList, h + hdr::LetterList, hdr::LetterListSize);
  d.letterList[hdr::LetterListSize - 1] = 0;
  std::memcpy(d.text, h + hdr::Text, hdr::TextSize);
  d.text[hdr::TextSize - 1] = 0;
  DictWordCache& c = d.cache;
  c.capacity = Get16(h + hdr::CacheCapacity);
  c.step = Get16(h + hdr::CacheStep);
  c.average = Get16(h + hdr::CacheAverage);
  c.indexEnd = Get16(h + hdr::CacheIndexEnd);
  c.count = Get16(h + hdr::CacheCount);
  c.textBytes = Get16(h + hdr::CacheTextBytes);

  // Values that shape the decoding: an alphabet of the 26 letters and up to nine
  // marks, 6-bit letter codes, blocks of at most 512 bytes, end codes above every
  // letter window, and words that fit the engine's 64-character buffers.
  if (d.n < 30 || d.n > 39 || d.codeBits != 6 || d.blockSize < 1 || d.blockSize > kMaxBlockSize ||
      d.blockCount < 1 || d.baseClass < 4 * (d.n - 1) + 4 || d.baseClass > 255 || d.maxWordLen < 2 ||
      d.maxWordLen > kTextMax || d.userWordLimit < 1 || d.userWordLimit > kTextMax || d.addBufferSize < 2)
    return Fail(d, -12);

  // The blocks lie between the header and the tables.
  if (d.tableOffset < static_cast<uint32_t>(d.blockSize) * static_cast<uint32_t>(d.blockCount) ||
      DictFileSeek(d.file, static_cast<long>(d.tableOffset), 0) != static_cast<long>(d.tableOffset))
    return Fail(d, -13);
  // From here the tables are read one after another without a seek, so the order of the reads is
  // the file's layout and cannot be changed. Entry first*n+second gives the word number at which
  // the words beginning with those two codes start.
  if (!ReadWords(d.file, d.pairs, static_cast<size_t>(d.n) * d.n)) return Fail(d, -14);
  {
    // The file stores the two keys of a block side by side; they are split into two arrays for the
    // binary search.
    std::vector<uint16_t> keys;
    if (!ReadWords(d.file, keys, static_cast<size_t>(d.blockCount) * 2)) return Fail(d, -15);
    d.key1.resize(d.blockCount);
    d.key2.resize(d.blockCount);
    for (int i = 0; i < d.blockCount; ++i) {
      d.key1[i] = keys[static_cast<size_t>(i) * 2];
      d.key2[i] = keys[static_cast<size_t>(i) * 2 + 1];
    }
  }
  // The first word number of each block. The last entry belongs to no block: it closes the one
  // before it, so block k needs entry k+1 to know its size.
  if (!ReadWords(d.file, d.wordNum, static_cast<size_t>(d.blockCount))) return Fail(d, -16);

  // Suffix strings: codes below the base class, each closed by an end code and a NUL.
  d.suffixes.resize(d.suffixSize);
  if (!ReadAll(d.file, d.suffixes.data(), d.suffixes.size())) return Fail(d, -17);
  {
    const int room = (d.n - 26) * d.n;  // pair entries whose first code is no letter
    int start = 0, strings = 0;
    for (int i = 0; i < d.suffixSize; ++i) {
      if (d.suffixes[i] != 0) continue;
      // A string needs at least its end code before the NUL; an end code alone is allowed.
      if (i == start || d.suffixes[i - 1] < d.baseClass) return Fail(d, -17);
      for (int j = start; j < i - 1; ++j)
        if (d.suffixes[j] >= d.n || d.suffixes[j] == 0) return Fail(d, -17);
      if (++strings >= room) return Fail(d, -17);
      start = i + 1;
    }
    // Bytes left over after the last NUL would be an unclosed string, which the decoder could run
    // past.
    if (start != d.suffixSize) return Fail(d, -17);
    d.suffixCount = strings;
    // The low pair entries are reused: pairs[s] becomes the offset of suffix string s. Strings of
    // 3 and 2 bytes, each with its NUL, give 0, 4 and 7. The last value is the end of the table,
    // which is why the count must stay below the room.
    d.pairs[0] = 0;
    for (int i = 0, j = 0; i < d.suffixSize; ++i)
      if (d.suffixes[i] == 0) d.pairs[static_cast<size_t>(++j)] = static_cast<uint16_t>(i + 1);
  }
  // Digraph table: pairs of plain codes; every digraph code stays below the end codes.
  if (d.digraphSize > 0) {
    // A code fills the top 6 bits of an 8-bit window, so code c can appear as 4c to 4c+3. With n
    // 30 and 10 digraphs the highest code is 39 and its highest window 159, so the base class must
    // be at least 160.
    if (d.digraphSize % 2 != 0 || 4 * (d.n - 1 + d.digraphSize / 2) + 3 >= d.baseClass) return Fail(d, -18);
    d.digraphs.resize(d.digraphSize);
    if (!ReadAll(d.file, d.digraphs.data(), d.digraphs.size())) return Fail(d, -18);
    for (uint8_t v : d.digraphs)
      if (v == 0 || v >= d.n) return Fail(d, -18);
  }
  // The frequent-word list.
  if (c.capacity < 2 || c.step < 1 || c.average < 1 || static_cast<long>(c.capacity) * c.average > 0xFFFF ||
      c.count < 1 || c.count >= c.capacity || c.textBytes >= c.capacity * c.average || c.indexEnd < c.capacity ||
      c.indexEnd > c.capacity + c.capacity / c.step)
    return Fail(d, -22);
  // Sized for the full capacity at once, though the file holds just textBytes of it;
  // DictCacheInsert appends into the zeroed rest.
  c.text.assign(static_cast<size_t>(c.capacity) * c.average, 0);
  if (!ReadAll(d.file, c.text.data(), static_cast<size_t>(c.textBytes))) return Fail(d, -23);
  c.classes.assign(c.capacity, 0);
  if (!ReadAll(d.file, c.classes.data(), c.classes.size())) return Fail(d, -24);
  if (!ReadWords(d.file, c.offsets, static_cast<size_t>(c.capacity))) return Fail(d, -25);
  // The list's links and the sparse index behind them lie in one array, read together.
  if (!ReadWords(d.file, c.links, static_cast<size_t>(c.capacity + c.capacity / c.step))) return Fail(d, -26);
  if (int code = 0; !CacheSound(c, code)) return Fail(d, code);
  if (!ReadAll(d.file, d.rules.data(), d.rules.size())) return Fail(d, -27);
  return 0;
}

// ---- Frequent-word list.

int DictCacheFind(DictMain& d, const uint8_t* word, int length) {
  // Returns the class or -1. A binary search over the sparse index finds the last indexed entry
  // below the word, then the sorted links are followed from there. A miss leaves the insertion
  // place in foundPrev and foundNext; a hit leaves those two as they were.
  DictWordCache& c = d.cache;
  if (c.capacity == 0) return -1;
  // Start 0 is the head, used when the word sorts before the first indexed entry or the index is
  // empty.
  int start = 0, lo = c.capacity, hi = c.indexEnd - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2, e = c.links[mid];
    int r = CompareEntry(c, e, word, length);
    if (r == 0) return c.classes[e];
    if (r < 0) {
      start = e;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  int prev = start, cur = c.links[prev];
  for (int guard = 0; cur != 0 && guard < c.count; ++guard) {
    int r = CompareEntry(c, cur, word, length);
    if (r == 0) return c.classes[cur];
    // The list is sorted, so the first greater entry proves that the word is absent.
    if (r > 0) break;
    prev = cur;
    cur = c.links[cur];
  }
  c.foundPrev = prev;
  c.foundNext = cur;
  return -1;
}

// Returns the class already stored if the word is there, without changing it to cls; -1 when the
// word was added; -2 when there is no room.
int DictCacheInsert(DictMain& d, const uint8_t* word, int cls, int length) {
  // This search must come directly before the linking below, which relies on the neighbours that
  // it leaves behind.
  int found = DictCacheFind(d, word, length);
  if (found >= 0) return found;
  DictWordCache& c = d.cache;
  // The extra byte is the closing NUL. The text limit is the size allocated at load, so the copy
  // cannot run past the buffer.
  if (c.capacity == 0 || c.count >= c.capacity || c.textBytes + length + 1 > c.capacity * c.average) return -2;
  int e = c.count++;
  std::memcpy(c.text.data() + c.textBytes, word, static_cast<size_t>(length));
  c.text[static_cast<size_t>(c.textBytes + length)] = 0;
  c.offsets[e] = static_cast<uint16_t>(c.textBytes);
  c.textBytes += length + 1;
  c.classes[e] = static_cast<uint8_t>(cls);
  c.links[e] = static_cast<uint16_t>(c.foundNext);
  c.links[c.foundPrev] = static_cast<uint16_t>(e);
  // The index may lag behind between rebuilds: its entries stay in the list in the same order, and
  // newer words are met on the walk along the links.
  if (++c.insertions % c.step == 0) RebuildIndex(c);
  return -1;
}

// ---- Blocks.

namespace {

// Reads bits from the highest of each byte down: after 0xA0, Peek(3) gives 5. Positions past the
// total read as 0, so a damaged block cannot lead outside the buffer.
struct Bits {
  const uint8_t* p;
  int total;  // bits available (the block and its two zero bytes)
  int pos = 0;
  unsigned Bit(int i) const { return i < total ? (p[i >> 3] >> (7 - (i & 7))) & 1u : 0u; }
  unsigned Peek(int k) const {
    unsigned v = 0;
    for (int i = 0; i < k; ++i) v = (v << 1) | Bit(pos + i);
    return v;
  }
  unsigned Take(int k) {
    unsigned v = Peek(k);
    pos += k;
    return v;
  }
};

// Undoes the packing of six codes into two numbers of base n. With n 30, the codes 5, 2, 7 are
// 5*900 + 2*30 + 7 = 4567. Even n 39 stays within 16 bits, as 39 cubed is 59319. A word shorter
// than six codes has zeros at the end.
void KeyCodes(const DictMain& d, int k, uint8_t x[6]) {
  const int n = d.n, n2 = n * n;
  unsigned a = d.key1[k], b = d.key2[k];
  x[0] = static_cast<uint8_t>(a / n2 % n);
  x[1] = static_cast<uint8_t>(a / n % n);
  x[2] = static_cast<uint8_t>(a % n);
  x[3] = static_cast<uint8_t>(b / n2 % n);
  x[4] = static_cast<uint8_t>(b / n % n);
  x[5] = static_cast<uint8_t>(b % n);
}

// Signed distance between word numbers that wrap at 65536: from base 65530, number 5 is 11 ahead,
// and from base 5, number 65530 is 11 behind.
int Rel(uint16_t x, uint16_t base) {
  int v = (x - base) & 0xFFFF;
  return v >= 32768 ? v - 65536 : v;
}

constexpr int kMaxDecoded = 80;

}  // namespace

// Returns the block to start at, which need not be the one that holds the word. Block 0 is the
// answer when no key lies below the word's.
int DictBlockFind(const DictMain& d, const uint8_t* word, int length) {
  if (d.blockCount < 2) return -1;
  uint8_t x[6] = {};
  // Missing codes count as 0, matching the zeros in the keys of short words.
  for (int i = 0; i < 6 && i < length; ++i) x[i] = word[i];
  const uint32_t n = static_cast<uint32_t>(d.n);
  uint32_t k1 = x[0] * n * n + x[1] * n + x[2], k2 = x[3] * n * n + x[4] * n + x[5];
  // The last block whose key lies below the word's key.
  int lo = 0, hi = d.blockCount - 2, found = 0;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    // Strictly below, because several blocks can share the same first six codes. If blocks 2 and 3
    // both carry the word's key, the search gives block 1, and DictMainLookup moves forward from
    // there.
    bool below = d.key1[mid] < k1 || (d.key1[mid] == k1 && d.key2[mid] < k2);
    if (below) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

void DictPairRange(const DictMain& d, int number, int pair, int* first, int* last) {
  *first = 0;
  *last = -1;
  // Leaves the empty range, first 0 and last -1, for a bad block or pair number.
  if (number < 0 || number + 1 >= d.blockCount || pair < 0 || pair >= d.n * d.n) return;
  uint16_t bs = d.wordNum[number];
  int blen = (d.wordNum[number + 1] - bs) & 0xFFFF;
  uint16_t ps = d.pairs[pair];
  // The last pair has no successor, so the closing word number of all blocks ends it.
  uint16_t nps = pair + 1 < d.n * d.n ? d.pairs[pair + 1] : d.wordNum[d.blockCount - 1];
  // Equal starts mean that no word has this pair. Otherwise the range is cut to the block: for a
  // block of 40 words from number 100, a pair running from 90 up to 120 gives first 0 and last 19.
  // A pair that lies wholly elsewhere gives last below first.
  if (ps == nps) return;
  *first = std::max(Rel(ps, bs), 0);
  *last = std::min(blen - 1, Rel(nps, bs) - 1);
}

// Unpacks one block into words stored without their first two codes. Here -1 means success, -10
// that the word sorts after the block's last word, and -2 that the data is bad. The raw buffer
// must have two zero bytes after the block, and the valid mark is left to the caller.
int DictBlockDecode(const DictMain& d, DictBlock& b, const uint8_t* raw, int number, const uint8_t* word,
                    int length) {
  b = DictBlock{};
  b.number = number;
  const int count = (d.wordNum[number + 1] - d.wordNum[number]) & 0xFFFF;
  uint8_t x[6];
  KeyCodes(d, number, x);
  Bits bits{raw, (d.blockSize + 2) * 8};
  const int limit = d.blockSize * 8;
  const unsigned flag = 1u << (d.codeBits - 1);
  std::vector<uint8_t> prev, tail;
  int lastPair = x[0] * d.n + x[1];
  if (count > d.blockSize) return -2;  // every word takes at least its 8-bit end code
  for (int w = 0; w < count; ++w) {
    if (bits.pos > limit) return -2;
    tail.clear();
    bool suffix = false;
    // The first word has no predecessor to share with: its third to sixth codes come from the
    // block key, up to the first 0, and the rest from the bit stream.
    if (w == 0) {
      for (int i = 2; i < 6 && x[i]; ++i) tail.push_back(x[i]);
    } else {
      // Six bits say how many codes are kept from the word before, and the top bit says that a
      // suffix string ends the word. The value 35 is 32 + 3: keep three codes and finish with a
      // suffix.
      unsigned pc = bits.Take(d.codeBits);
      if (pc >= flag) {
        suffix = true;
        pc -= flag;
      }
      if (pc > prev.size()) return -2;
      tail.assign(prev.begin(), prev.begin() + pc);
    }
    unsigned end;
    for (;;) {
      // The window is looked at before it is known how much to consume: an end code takes all 8
      // bits, a letter code just 6. With base class 160, window 87 is code 21 and its low two bits
      // belong to the next item, while window 200 is an end code.
      unsigned window = bits.Peek(8);
      if (static_cast<int>(window) >= d.baseClass) {
        end = window;
        bits.pos += 8;
        break;
      }
      unsigned code = window >> 2;
      bits.pos += d.codeBits;
      if (code == 0) return -2;
      if (static_cast<int>(code) >= d.n) {
        // Codes from n upward stand for two letters: with n 30, code 32 takes digraph bytes 4 and
        // 5.
        size_t i = (code - d.n) * 2;
        if (i + 1 >= d.digraphs.size()) return -2;
        tail.push_back(d.digraphs[i]);
        tail.push_back(d.digraphs[i + 1]);
      } else {
        tail.push_back(static_cast<uint8_t>(code));
      }
      // Bounds both the word and the reading position, so data without an end code cannot keep the
      // loop running.
      if (tail.size() > kMaxDecoded || bits.pos > limit + 16) return -2;
    }
    if (suffix) {
      // For such a word the end code is a string number, not a class: with base class 160, 163
      // means string 3. The string's codes are appended, and its own closing code becomes the
      // class.
      int s = static_cast<int>(end) - d.baseClass;
      if (s >= d.suffixCount) return -2;
      for (int i = d.pairs[s]; d.suffixes[i] != 0; ++i) {
        if (d.suffixes[i] >= d.baseClass) {
          end = d.suffixes[i];
          break;
        }
        tail.push_back(d.suffixes[i]);
      }
      if (tail.size() > kMaxDecoded) return -2;
    }
    uint32_t extra = 0;
    if (d.classBits) {
      // One bit for each stored code but the first, at most 16: a word of eight codes stores six
      // and so has 5 bits. The suffix must be appended before this, or the count would be wrong
      // and all later words would be misread.
      int l = static_cast<int>(tail.size());
      if (l > 1) extra = bits.Take(std::min(l - 1, 16));
    }
    b.offsets.push_back(static_cast<uint16_t>(b.text.size()));
    b.text.insert(b.text.end(), tail.begin(), tail.end());
    b.text.push_back(static_cast<uint8_t>(end));
    b.extra.push_back(extra);
    b.lastClass = static_cast<uint8_t>(end);
    // The next word shares codes with the full text, suffix included.
    prev = tail;
  }
  // The code below uses the first and last word, so an empty block is refused.
  if (count == 0) return -2;
  // The first word carries the block key's pair; the last one the pair in
  // whose range the block's last word number falls.
  uint16_t bs = d.wordNum[number];
  // Moves on to the last pair that starts inside the block. With 40 words, a pair starting at
  // relative number 35 is taken and one starting at 42 ends the search.
  const int lastRel = count - 1;
  for (int p = lastPair; p + 1 < d.n * d.n; ++p) {
    int r = Rel(d.pairs[p + 1], bs);
    if (r < 0 || r > lastRel) break;
    lastPair = p + 1;
  }
  // Both border words get their two leading codes back and lose the end code, so they compare
  // directly with whole words.
  b.first = {x[0], x[1]};
  b.first.insert(b.first.end(), b.text.begin(), b.text.begin() + (b.offsets.size() > 1 ? b.offsets[1] - 1 : b.text.size() - 1));
  b.last = {static_cast<uint8_t>(lastPair / d.n), static_cast<uint8_t>(lastPair % d.n)};
  b.last.insert(b.last.end(), b.text.begin() + b.offsets.back(), b.text.end() - 1);
  if (word && DictCompareCodes(word, length, b.last.data(), static_cast<int>(b.last.size())) > 0) return -10;
  return -1;
}

// The word is optional and ends at a 0 code. Failure and success both give -1, but a failure
// leaves the block empty; -10 means that the word lies after this block.
int DictBlockRead(DictMain& d, DictBlock& b, const uint8_t* word, int number) {
  uint8_t raw[kMaxBlockSize + 2] = {};
  // Block 0 starts one block size into the file, since the header occupies the start.
  long at = static_cast<long>(d.blockSize) * (number + 1);
  if (number < 0 || number + 1 >= d.blockCount || DictFileSeek(d.file, at, 0) != at ||
      DictFileRead(d.file, raw, d.blockSize) != d.blockSize) {
    b = DictBlock{};
    return -1;
  }
  int r = DictBlockDecode(d, b, raw, number, word, word ? static_cast<int>(std::strlen(reinterpret_cast<const char*>(word))) : 0);
  if (r == -2) {
    b = DictBlock{};
    return -1;
  }
  return r;
}

namespace {

// Needs at least two codes, both below n, which DictMainLookup checks. The pair table narrows the
// range, and the binary search then compares from the third code on.
int SearchBlock(DictMain& d, const uint8_t* word, int length) {
  const DictBlock& b = d.block;
  int first, last;
  DictPairRange(d, b.number, word[0] * d.n + word[1], &first, &last);
  last = std::min(last, static_cast<int>(b.offsets.size()) - 1);
  const uint8_t* tail = word + 2;
  int tl = length - 2;
  while (first <= last) {
    int mid = (first + last) / 2;
    int start = b.offsets[mid];
    // The position of the word's end code, just before the next word starts; it is left out of the
    // comparison and returned as the class.
    int end = mid + 1 < static_cast<int>(b.offsets.size()) ? b.offsets[mid + 1] - 1 : static_cast<int>(b.text.size()) - 1;
    int r = DictCompareCodes(b.text.data() + start, end - start, tail, tl);
    if (r == 0) {
      // Set on a hit alone, so after a miss it still belongs to an earlier word.
      d.lastExtra = b.extra[mid];
      return b.text[end];
    }
    if (r < 0)
      first = mid + 1;
    else
      last = mid - 1;
  }
  return -1;
}

}  // namespace

// Returns the class or -1. The block from the last lookup is used again when the word falls
// between its first and last words, which saves the file access for neighbouring words.
int DictMainLookup(DictMain& d, const uint8_t* word, int length, bool followedByStop) {
  if (length < 2 || d.file < 0 || word[0] >= d.n || word[1] >= d.n) return -1;
  DictBlock& b = d.block;
  bool inBlock = b.valid && DictCompareCodes(word, length, b.first.data(), static_cast<int>(b.first.size())) >= 0 &&
                 DictCompareCodes(word, length, b.last.data(), static_cast<int>(b.last.size())) <= 0;
  if (!inBlock) {
    b.valid = false;
    int k = DictBlockFind(d, word, length);
    if (k < 0) return -1;
    uint8_t raw[kMaxBlockSize + 2];
    // DictBlockFind may start too early, so blocks are decoded in turn until one has a last word
    // that is not below the word. A word in the gap between two blocks stops at the later one and
    // is not found there.
    for (;; ++k) {
      if (k >= d.blockCount - 1) return -1;
      long at = static_cast<long>(d.blockSize) * (k + 1);
      // Keeps the two bytes behind the block zero, as the decoder's bit reader requires.
      std::memset(raw, 0, sizeof raw);
      if (DictFileSeek(d.file, at, 0) != at || DictFileRead(d.file, raw, d.blockSize) != d.blockSize) return -1;
      int r = DictBlockDecode(d, b, raw, k, word, length);
      if (r == -10) continue;
      if (r == -2) {
        b = DictBlock{};
        return -1;
      }
      break;
    }
    b.valid = true;
  }
  int r = SearchBlock(d, word, length);
  // A word followed by a full stop in the text gets a second search with the stop added, for
  // entries stored with it. The length test keeps the longer word inside its buffer.
  if (r < 0 && followedByStop && length < kMaxDecoded) {
    uint8_t with[kMaxDecoded + 2];
    std::memcpy(with, word, static_cast<size_t>(length));
    with[length] = kCodeStop;
    r = SearchBlock(d, with, length + 1);
  }
  return r;
}

}  // namespace dict

// The user dictionary. Lookups search the file on disk a window at a time; every
// change writes the whole new file beside the old one, makes it durable and puts
// it in the old one's place in one step, so a crash or a full disk leaves either
// the old file or the new one, never a part.
#include "speller/dictuser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "speller/dictmain.h"
#include "win/dosfile.h"

namespace dict {
namespace {

// ReadEntries refuses such files, so saving, inserting, deleting and listing fail on them, while
// FileSearch can still look words up.
constexpr long kMaxFile = 16L << 20;  // larger files are not read whole

// Walks a list of NUL-terminated words whose free rest is 0xFF: the offset of
// the word (or -1), and the first free position.
int FindInList(const uint8_t* list, int size, const char* word, int* freePos) {
  int p = 0, found = -1;
  // Goes on after a hit because the caller may want the free position: "ab" and "cde" with their
  // NULs take 3 and 4 bytes, so the walk steps 0, 3, 7 and reports 7. The 0 kept behind each list
  // stops strcmp at the end, and the length test rejects a word not ended inside the list.
  while (p < size && list[p] != 0xFF) {
    const char* w = reinterpret_cast<const char*>(list + p);
    int len = static_cast<int>(strnlen(w, static_cast<size_t>(size - p)));
    if (found < 0 && std::strcmp(w, word) == 0 && p + len < size) found = p;
    p += len + 1;
  }
  if (freePos) *freePos = std::min(p, size);
  return found;
}

// Orders by unsigned bytes, a shorter word first when it begins the other, so "ab" comes before
// "abc". The binary search, the merge and the insertion all depend on this one order.
int ByteCompare(const char* a, size_t la, const char* b, size_t lb) {
  int r = std::memcmp(a, b, std::min(la, lb));
  if (r != 0) return r < 0 ? -1 : 1;
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

// Reads bytes [at, at + count) of the file; the count read, or -1.
int ReadAt(int handle, long at, char* buffer, int count) {
  // A seek that lands anywhere else counts as a failure, so bytes from the wrong place are never
  // returned.
  if (DictFileSeek(handle, at, 0) != at) return -1;
  return DictFileRead(handle, buffer, count);
}

// The file's entries (the bytes before the end mark, split at CR LF).
bool ReadEntries(DictUser& u, std::vector<std::string>& lines) {
  lines.clear();
  // logical counts the end mark, so 1 is an empty dictionary, which succeeds with no lines.
  if (u.handle < 0 || u.logical < 1 || u.logical > kMaxFile) return false;
  std::string all(static_cast<size_t>(u.logical - 1), '\0');
  if (!all.empty() && ReadAt(u.handle, 0, all.data(), static_cast<int>(all.size())) != static_cast<int>(all.size()))
    return false;
  size_t p = 0;
  while (p < all.size()) {
    size_t e = all.find("\r\n", p);
    if (e == std::string::npos) e = all.size();
    // Empty lines are dropped, and a last line without CR LF is still taken. For "ab", "cd" and
    // the end mark, logical is 9, 8 bytes are read, and p steps 0, 4, 8.
    if (e > p) lines.push_back(all.substr(p, e - p));
    p = e + 2;
  }
  return true;
}

// The temporary file shares the target's folder, and so its drive, because a rename in one step
// cannot cross drives. A path without a separator gives the bare name.
std::string TempBeside(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + "DRUSER.TMP";
}

// Writes the entries and the end mark as the new file: 0, or -1 for a file that
// could not be written (the old file is then untouched).
int Rewrite(DictUser& u, const std::vector<std::string>& lines, long* logical) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  text.push_back(static_cast<char>(kEndMark));
  const std::string temp = TempBeside(u.path);
  int out = -1;
  if (DictFileOpen(&out, temp.c_str(), kFileCreate) < 0) return -1;
  bool ok = DosCopyFileMode(out, u.path.c_str()) == 0;
  for (size_t p = 0; ok && p < text.size(); p += 512) {
    int n = static_cast<int>(std::min<size_t>(512, text.size() - p));
    // A short write counts as a failure, which is how a full disk shows itself.
    ok = DictFileWrite(out, text.data() + p, n) == n;
  }
  // The contents must be on disk before the name changes hands; otherwise a crash could leave the
  // new name on an incomplete file.
  ok = ok && DosCommit(out) == 0;
  // The close stands on the left of && so that it runs even after an earlier failure and the
  // handle is not leaked.
  ok = DictFileClose(out) == 0 && ok;
  if (ok) {
    // The open handle belongs to the old file, so it is given up before the replacement and the
    // path is opened anew. This reopening happens even when the replacement failed, so lookups can
    // go on with the old file.
    DictFileClose(u.handle);
    u.handle = -1;
    ok = DosReplaceFile(temp.c_str(), u.path.c_str()) == 0;
    DictFileOpen(&u.handle, u.path.c_str(), kFileReadWrite);
    if (ok && u.handle < 0) return -1;
  }
  if (!ok) {
    DosDelete(temp.c_str());
    return -1;
  }
  *logical = static_cast<long>(text.size());
  return 0;
}

// Binary search of the file's lines for the word: 15 or -500.
int FileSearch(DictUser& u, const char* word, int wl) {
  if (u.handle < 0 || u.logical <= 1) return -500;
  // Room for a 512-byte range plus a longest word and its CR LF, so a line that starts near the
  // end of the range is still read whole.
  const int window = 512 + 2 + u.limit + 2;
  std::vector<char> buf(static_cast<size_t>(window));
  // low is always the start of a line. A word is compared only with whole lines, and a range
  // without one ends the search as not found.
  long low = 0, high = u.logical - 1;  // the word starts in [low, high)
  for (int guard = 0; guard < 64 && low < high; ++guard) {
    // A range this small is read once and scanned line by line; the sorted order lets the scan
    // stop at the first greater line.
    if (high - low <= 512) {
      int got = ReadAt(u.handle, low, buf.data(), static_cast<int>(std::min<long>(window, u.logical - 1 - low)));
      if (got <= 0) return -500;
      for (int p = 0; p < got;) {
        const char* cr = static_cast<const char*>(std::memchr(buf.data() + p, '\r', static_cast<size_t>(got - p)));
        if (!cr || cr + 1 >= buf.data() + got || cr[1] != '\n') return -500;
        int r = ByteCompare(buf.data() + p, static_cast<size_t>(cr - buf.data() - p), word, static_cast<size_t>(wl));
        if (r == 0) return 15;
        if (r > 0) return -500;
        p = static_cast<int>(cr - buf.data()) + 2;
        if (low + p >= high) return -500;
      }
      return -500;
    }
    long mid = (low + high) / 2;
    int got = ReadAt(u.handle, mid, buf.data(), static_cast<int>(std::min<long>(window, u.logical - 1 - mid)));
    if (got <= 0) return -500;
    const char* lf = static_cast<const char*>(std::memchr(buf.data(), '\n', static_cast<size_t>(got)));
    if (!lf) return -500;
    // The middle usually falls inside a line, so the comparison uses the next line. With low 0,
    // high 2000 and a line feed at 1003, mid is 1000 and the line compared starts at 1004.
    int start = static_cast<int>(lf - buf.data()) + 1;
    const char* cr = static_cast<const char*>(std::memchr(buf.data() + start, '\r', static_cast<size_t>(got - start)));
    if (!cr || cr + 1 >= buf.data() + got || cr[1] != '\n') {
      // No whole line behind the middle: the word lies before it, if anywhere.
      if (mid + start >= u.logical - 1 && got < window) {
        high = mid + 1;  // the line holding the middle is the last one
        continue;
      }
      return -500;
    }
    int r = ByteCompare(buf.data() + start, static_cast<size_t>(cr - buf.data() - start), word, static_cast<size_t>(wl));
    if (r == 0) return 15;
    // A greater line ends the range at its start, 1004 in the example. If that line starts at or
    // past high, no line starts between mid and high, so mid + 1 is used, which keeps a line
    // starting exactly at mid and still narrows the range. A smaller line moves low to the line
    // after it.
    if (r > 0)
      high = mid + start < high ? mid + start : mid + 1;
    else
      low = mid + static_cast<long>(cr - buf.data()) + 2;
  }
  return -500;
}

}  // namespace

void DictUserInit(DictUser& u, int addBufferSize, int userWordLimit) {
  u.limit = userWordLimit;
  // One byte more than the buffer size: the last stays 0 to stop string functions, and 0xFF marks
  // the rest as free.
  u.add.assign(static_cast<size_t>(addBufferSize) + 1, 0xFF);
  u.add.back() = 0;
  DictSkipClear(u);
  DictReplaceClear(u);
}

int DictUserOpen(DictUser& u, const char* path) {
  DictUserClose(u);
  u.path = path;
  // When the first open fails, the file is created, closed and opened again for reading and
  // writing. Failures give -30 for opening, -33 for seeking and -34 for writing the end mark.
  if (DictFileOpen(&u.handle, path, kFileReadWrite) < 0) {
    int h = -1;
    if (DictFileOpen(&h, path, kFileCreate) < 0) return -30;
    DictFileClose(h);
    if (DictFileOpen(&u.handle, path, kFileReadWrite) < 0) return -30;
  }
  long size = DictFileSeek(u.handle, 0, 2);
  if (size < 0) return -33;
  char tail[256] = {};
  // The end mark is looked for in the last 256 bytes only. For 1000 bytes, from is 744; a mark at
  // tail[200] makes logical 945, and the 55 bytes after it are ignored until DictUserShrink drops
  // them.
  long from = std::max(0L, size - 256);
  int got = size > 0 ? ReadAt(u.handle, from, tail, static_cast<int>(size - from)) : 0;
  const char* mark = got > 0 ? static_cast<const char*>(std::memchr(tail, kEndMark, static_cast<size_t>(got))) : nullptr;
  if (mark) {
    u.logical = from + (mark - tail) + 1;
  } else {
    // Without a mark one is appended, so a new, empty file ends up with logical 1.
    u.logical = size;
    char end = static_cast<char>(kEndMark);
    if (DictFileSeek(u.handle, size, 0) != size) return -33;
    if (DictFileWrite(u.handle, &end, 1) != 1) return -34;
    u.logical += 1;
  }
  std::fill(u.add.begin(), u.add.end(), 0xFF);
  if (!u.add.empty()) u.add.back() = 0;
  DictSkipClear(u);
  return 0;
}

// Can be called again on a closed dictionary. The word lists stay in memory; with handle -1,
// FileSearch answers not found.
void DictUserClose(DictUser& u) {
  if (u.handle >= 0) DictFileClose(u.handle);
  u.handle = -1;
}

int DictUserLookup(DictUser& u, const char* word, int length) {
  // The skip list comes before the length test, so a word too long for the dictionary can still be
  // skipped. The add buffer comes before the file because its words are not on disk yet.
  if (DictSkipFind(u, word)) return 15;
  if (length > u.limit || u.add.size() < 2) return -500;
  if (FindInList(u.add.data(), static_cast<int>(u.add.size()) - 1, word, nullptr) >= 0) return 15;
  return FileSearch(u, word, length);
}

int DictUserAdd(DictUser& u, const char* word) {
  int len = static_cast<int>(std::strlen(word));
  if (len > u.limit) return -3;
  // An empty or already known word counts as success and takes no space.
  if (len == 0 || DictUserLookup(u, word, len) == 15) return 0;
  const int size = static_cast<int>(u.add.size()) - 1;
  int freePos = 0;
  if (FindInList(u.add.data(), size, word, &freePos) >= 0) return -2;
  // Keeps at least one 0xFF behind the last word. With a buffer of 100, a word of 5 at position 93
  // fills 93 to 98 and fits; at 94 the answer is -1, on which the server saves and tries again.
  if (freePos + len >= size - 1) return -1;
  std::memcpy(u.add.data() + freePos, word, static_cast<size_t>(len) + 1);
  return 0;
}

int DictUserSave(DictUser& u) {
  const int size = static_cast<int>(u.add.size()) - 1;
  std::vector<std::string> added;
  for (int p = 0; p < size && u.add[p] != 0xFF;) {
    const char* w = reinterpret_cast<const char*>(u.add.data() + p);
    int len = static_cast<int>(strnlen(w, static_cast<size_t>(size - p)));
    if (len > 0) added.emplace_back(w, static_cast<size_t>(len));
    p += len + 1;
  }
  // With nothing added the file is not rewritten.
  if (added.empty()) return 0;
  std::vector<std::string> lines;
  if (u.handle < 0 || DictFileSeek(u.handle, 0, 2) < 0) return -1;
  if (!ReadEntries(u, lines)) return -2;
  auto less = [](const std::string& a, const std::string& b) {
    return ByteCompare(a.data(), a.size(), b.data(), b.size()) < 0;
  };
  // std::merge needs both inputs in the same order: the file's lines are expected to be sorted
  // already, the added words are sorted here. Equal words end up side by side, where unique
  // removes them.
  std::sort(added.begin(), added.end(), less);
  std::vector<std::string> merged;
  std::merge(lines.begin(), lines.end(), added.begin(), added.end(), std::back_inserter(merged), less);
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  long logical = 0;
  if (Rewrite(u, merged, &logical) != 0) return -3;
  u.logical = logical;
  // Emptied only after the file was replaced, so a failed save keeps the words for another try.
  // The final 0 is left in place.
  std::fill(u.add.begin(), u.add.end() - 1, 0xFF);
  return 0;
}

int DictUserShrink(DictUser& u) {
  long size = DictFileSeek(u.handle, 0, 2);
  if (size < 0) {
    DictUserClose(u);
    return -1;
  }
  // Nothing lies behind the end mark, so the rewrite is spared. Each way out of this function
  // closes the dictionary, and the caller has to open it again before further use.
  if (u.logical >= size) {
    DictUserClose(u);
    return 0;
  }
  std::vector<std::string> lines;
  if (!ReadEntries(u, lines)) {
    DictUserClose(u);
    return -8;
  }
  long logical = 0;
  int r = Rewrite(u, lines, &logical);
  DictUserClose(u);
  return r == 0 ? 0 : -9;
}

int DictUserNext(DictUser& u, const char* word, std::string& next) {
  next.clear();
  std::vector<std::string> lines;
  if (!ReadEntries(u, lines)) return -1;
  for (const std::string& l : lines)
    if (l.size() > static_cast<size_t>(kTextMax)) return -6;
  size_t wl = std::strlen(word);
  for (size_t i = 0; i < lines.size(); ++i) {
    // An empty word asks for the first entry; any other gets the entry after it. -2 means the word
    // is absent or the last one, and one overlong line anywhere gives -6.
    if (wl == 0 || (i > 0 && lines[i - 1] == word)) {
      next = lines[i];
      return 0;
    }
  }
  return -2;
}

int DictUserInsert(DictUser& u, const char* word) {
  std::vector<std::string> lines;
  if (!ReadEntries(u, lines)) return -2;
  std::string w(word);
  // Finds the first line not less than the word, which is both where a duplicate would stand and
  // where the insertion keeps the order. Unlike DictUserAdd, this goes straight to the file.
  auto at = std::lower_bound(lines.begin(), lines.end(), w, [](const std::string& a, const std::string& b) {
    return ByteCompare(a.data(), a.size(), b.data(), b.size()) < 0;
  });
  if (at != lines.end() && *at == w) return -1;
  lines.insert(at, w);
  long logical = 0;
  if (Rewrite(u, lines, &logical) != 0) return -2;
  u.logical = logical;
  return 0;
}

int DictUserDelete(DictUser& u, const char* word) {
  std::vector<std::string> lines;
  if (!ReadEntries(u, lines)) return -2;
  // Compares line by line, so the deletion does not depend on the order of the file.
  auto at = std::find(lines.begin(), lines.end(), std::string(word));
  if (at == lines.end()) return -1;
  lines.erase(at);
  long logical = 0;
  if (Rewrite(u, lines, &logical) != 0) return -2;
  u.logical = logical;
  return 0;
}

int DictSkipAdd(DictUser& u, const char* word, int maxWordLen) {
  int len = static_cast<int>(std::strlen(word));
  // A word of exactly maxWordLen is refused too: with 64, the longest accepted has 63 characters.
  if (len >= maxWordLen) return -3;
  int freePos = 0;
  if (FindInList(u.skip.data(), kSkipSize - 1, word, &freePos) >= 0) return -2;
  // The word's NUL may take the last list position, 998, but never index 999, which holds the
  // closing 0: position 993 with 5 characters just fits.
  if (freePos + len >= kSkipSize - 1) return -1;
  std::memcpy(u.skip.data() + freePos, word, static_cast<size_t>(len) + 1);
  return 0;
}

bool DictSkipFind(const DictUser& u, const char* word) {
  return FindInList(u.skip.data(), kSkipSize - 1, word, nullptr) >= 0;
}

void DictSkipClear(DictUser& u) {
  u.skip.fill(0xFF);
  u.skip.back() = 0;
}

int DictReplaceAdd(DictUser& u, const char* word, const char* replacement) {
  int wl = static_cast<int>(std::strlen(word)), rl = static_cast<int>(std::strlen(replacement));
  // A pair is stored as word, NUL, replacement, NUL, and goes in whole or not at all: "teh" and
  // "the" take 8 bytes.
  if (u.pairsUsed + wl + 1 + rl + 1 >= kPairsSize) return -1;
  std::memcpy(u.pairs.data() + u.pairsUsed, word, static_cast<size_t>(wl) + 1);
  std::memcpy(u.pairs.data() + u.pairsUsed + wl + 1, replacement, static_cast<size_t>(rl) + 1);
  u.pairsUsed += wl + 1 + rl + 1;
  return 0;
}

int DictReplaceFind(const DictUser& u, const char* word, char* replacement, int size) {
  for (int p = 0; p < u.pairsUsed;) {
    const char* w = reinterpret_cast<const char*>(u.pairs.data() + p);
    const char* r = w + std::strlen(w) + 1;
    if (std::strcmp(w, word) == 0) {
      std::snprintf(replacement, static_cast<size_t>(size), "%s", r);
      return 1;
    }
    // Steps over both strings of the pair, so p always stands on a word and a replacement is never
    // matched as one.
    p = static_cast<int>(r + std::strlen(r) + 1 - reinterpret_cast<const char*>(u.pairs.data()));
  }
  return 0;
}

// Resetting the count is enough, because searching and adding both go by pairsUsed and not by the
// bytes left behind.
void DictReplaceClear(DictUser& u) { u.pairsUsed = 0; }

}  // namespace dict

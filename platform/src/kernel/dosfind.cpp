// Find-first / find-next over a Linux folder with DOS wildcards and attributes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <vector>

#include "core/core.h"
#include "kernel/cp_850.h"
#include "kernel/dos_open.h"
#include "kernel/dospath.h"
#include "win/dosfile.h"

namespace plat::dos {
namespace {

// A snapshot of one found name. DosFindFirst fills in its values once, so a later change to the
// file does not show in the results of DosFindNext.
struct Entry {
  std::string name;  // OEM
  BYTE attributes;
  WORD date, time;
  DWORD size;
};

// The full result list of one search, with the index of the entry that Deliver hands out next.
struct Search {
  std::vector<Entry> entries;
  size_t next = 0;
};

// Searches that callers never finish are dropped once this many are open.
constexpr size_t kMaxSearches = 64;

// searches and order must hold the same ids: order keeps them oldest first, so that a full table
// knows which to drop. Code that erases from one must erase from the other.
struct FindState {
  std::map<WORD, Search> searches;
  std::deque<WORD> order;
  WORD nextId = 1;
};
FindState g;

// One part (name or extension) against its pattern: '*' any run, '?' one
// character or nothing at the end of the part.
bool MatchPart(const std::string& pat, size_t pi, const std::string& s, size_t si) {
  while (pi < pat.size()) {
    char p = pat[pi];
    if (p == '*') {
      // The star tries each possible tail, from the whole rest of s down to the empty string, and
      // stops at the first that fits. k may equal s.size(), so a star can match nothing.
      for (size_t k = si; k <= s.size(); ++k)
        if (MatchPart(pat, pi + 1, s, k))
          return true;
      return false;
    }
    if (p == '?') {
      if (si < s.size()) {
        if (MatchPart(pat, pi + 1, s, si + 1))
          return true;
      }
      // '?' also matches nothing, but only where the rest of the pattern is '?'s
      for (size_t k = pi; k < pat.size(); ++k)
        if (pat[k] != '?' && pat[k] != '*')
          return false;
      return si == s.size();
    }
    if (si >= s.size() || pat[pi] != s[si])
      return false;
    ++pi;
    ++si;
  }
  return si == s.size();
}

// The last dot divides the name, so "A.TAR.GZ" gives "A.TAR" and "GZ". A dot in first place
// belongs to the base: ".X" has no extension.
void SplitExt(const std::string& s, std::string& base, std::string& ext) {
  size_t dot = s.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    base = s;
    ext.clear();
  } else {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

// The pattern must be in upper case already; the name is folded here. "*.*" also fits a name
// without an extension, since its second star matches the empty part, while a bare "*" fits such
// names alone.
bool Matches(const std::string& upperPattern, const std::string& oemName) {
  std::string pb, pe, nb, ne;
  SplitExt(upperPattern, pb, pe);
  if (upperPattern.find('.') == std::string::npos)
    pe.clear();
  SplitExt(cp::OemUpper(oemName), nb, ne);
  return MatchPart(pb, 0, nb, 0) && MatchPart(pe, 0, ne, 0);
}

// Shared last step of find-first and find-next. An unknown id and a used-up list both give 18, and
// the used-up search is removed on the way, so a further call gets 18 again.
WORD Deliver(WORD id, DOSFINDDATA* data) {
  auto it = g.searches.find(id);
  if (it == g.searches.end())
    return 18;
  Search& s = it->second;
  if (s.next >= s.entries.size()) {
    g.searches.erase(it);
    g.order.erase(std::remove(g.order.begin(), g.order.end(), id), g.order.end());
    return 18;
  }
  const Entry& e = s.entries[s.next++];
  data->search = id;
  data->attributes = e.attributes;
  data->date = e.date;
  data->time = e.time;
  data->size = e.size;
  std::memset(data->name, 0, sizeof data->name);
  // At most one byte less than the field is copied, so the cleared last byte still ends a name
  // that had to be cut.
  std::memcpy(data->name, e.name.data(), std::min(e.name.size(), sizeof data->name - 1));
  return 0;
}

}  // namespace
}  // namespace plat::dos

using namespace plat;
using namespace plat::dos;

WORD DosFindFirst(LPCSTR pattern, WORD attributes, DOSFINDDATA* data) {
  if (!data)
    return 6;
  std::memset(data, 0, sizeof *data);
  if (!pattern || !*pattern)
    return 2;
  std::string pat = pattern;
  size_t cut = pat.find_last_of("\\/");
  std::string folder, last;
  if (cut == std::string::npos) {
    // Without a separator the folder is the current one, of the named drive if there is one:
    // "C:*.TXT" becomes folder "C:." and name "*.TXT".
    size_t colon = pat.size() >= 2 && pat[1] == ':' ? 2 : 0;
    folder = pat.substr(0, colon) + ".";
    last = pat.substr(colon);
  } else {
    folder = pat.substr(0, cut + 1);
    last = pat.substr(cut + 1);
  }
  if (last.empty())
    last = "*.*";
  DosPath fp;
  // Parse reports 2 for a bad last component, but here that component is a folder, so the caller
  // must see 3, path not found.
  if (int e = Parse(folder, fp))
    return static_cast<WORD>(e == 2 ? 3 : e);
  std::string dirLinux;
  if (int e = ToLinux(Format(fp), dirLinux))
    return static_cast<WORD>(e == 2 ? 3 : e);
  struct stat st;
  if (stat(dirLinux.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return 3;
  for (char c : last)
    if (static_cast<uint8_t>(c) < 0x20 || std::strchr("\\/:\"<>|", c))
      return 2;

  Search s;
  const bool wild = last.find_first_of("*?") != std::string::npos;
  // This test comes before the folder is read, so "nul.txt" yields one entry named NUL whether or
  // not such a file exists.
  if (!wild && IsDeviceName(last)) {
    // DOS devices exist in every folder.
    Entry e;
    e.name = cp::OemUpper(last.substr(0, last.find('.')));
    e.attributes = DOS_ATTR_DEVICE;
    ToDosTime(ClockCalendar(), e.date, e.time);
    e.size = 0;
    s.entries.push_back(e);
  } else if (attributes == DOS_ATTR_VOLUME) {
    // No volume labels here.
  } else {
    const std::string want = cp::OemUpper(last);
    // A plain name may end in dots or blanks, which DOS ignores.
    std::string plain = want;
    while (!plain.empty() && (plain.back() == '.' || plain.back() == ' '))
      plain.pop_back();
    DIR* dir = opendir(dirLinux.c_str());
    if (!dir)
      return static_cast<WORD>(ErrorFromErrno(errno));
    // Neither a drive's root nor a share's root shows "." and "..", as DOS has no such entries
    // there.
    const bool atRoot = fp.parts.empty();
    std::vector<std::pair<std::string, std::string>> found;  // OEM name, Linux name
    while (struct dirent* d = readdir(dir)) {
      std::string name = d->d_name;
      if ((name == "." || name == "..") && atRoot)
        continue;
      // The two dot entries bypass OemNameOf, which would turn them into aliases because they
      // begin with a dot.
      std::string oem = (name == "." || name == "..") ? name : OemNameOf(name);
      bool hit = wild ? Matches(want, oem) : (cp::OemUpper(oem) == want || cp::OemUpper(oem) == plain);
      if (hit)
        found.emplace_back(oem, name);
    }
    closedir(dir);
    // readdir gives no fixed order; sorting makes the results repeatable. Names that differ in
    // case are separate entries.
    std::sort(found.begin(), found.end());
    for (const auto& [oem, name] : found) {
      std::string full = dirLinux == "/" ? "/" + name : dirLinux + "/" + name;
      struct stat es;
      if (stat(full.c_str(), &es) != 0)
        continue;  // a dangling link
      Entry e;
      e.name = oem;
      e.attributes = 0;
      if (S_ISDIR(es.st_mode))
        e.attributes |= DOS_ATTR_DIRECTORY;
      else if (S_ISREG(es.st_mode))
        e.attributes |= DOS_ATTR_ARCHIVE;
      else
        e.attributes |= DOS_ATTR_DEVICE;  // pipes, sockets and devices are not files
      if (name[0] == '.' && name != "." && name != "..")
        e.attributes |= DOS_ATTR_HIDDEN;
      // EACCES alone marks the entry read-only; other failures of access leave the bit clear.
      if (access(full.c_str(), W_OK) != 0 && errno == EACCES)
        e.attributes |= DOS_ATTR_READONLY;
      // Folders and hidden names appear if the caller asked for them. The read-only, archive and
      // device bits do not filter anything out.
      if ((e.attributes & DOS_ATTR_DIRECTORY) && !(attributes & DOS_ATTR_DIRECTORY))
        continue;
      if ((e.attributes & DOS_ATTR_HIDDEN) && !(attributes & DOS_ATTR_HIDDEN))
        continue;
      ToDosTime(es.st_mtime, e.date, e.time);
      // The DOS size has 32 bits, so a file of 5 GB is reported as 0xFFFFFFFF instead of wrapping
      // to a small number.
      e.size = static_cast<DWORD>(std::min<uint64_t>(static_cast<uint64_t>(es.st_size), 0xFFFFFFFFu));
      if (!S_ISREG(es.st_mode))
        e.size = 0;
      s.entries.push_back(e);
    }
  }
  // An empty result is not registered, so it takes no slot, and data keeps the search id 0 from
  // the clearing above.
  if (s.entries.empty())
    return 18;
  // The oldest search makes room for the new one; a later DosFindNext with its id gets 18.
  if (g.searches.size() >= kMaxSearches) {
    g.searches.erase(g.order.front());
    g.order.pop_front();
  }
  WORD id = g.nextId;
  // Id 0 stands for no search, as in cleared data, and must be skipped when the 16-bit counter
  // wraps after 65535. At most 63 ids are taken here, so the loop ends.
  while (id == 0 || g.searches.count(id))
    ++id;
  g.nextId = static_cast<WORD>(id + 1);
  g.searches[id] = std::move(s);
  g.order.push_back(id);
  return Deliver(id, data);
}

// The id in data is the sole input: the pattern and attributes were applied by DosFindFirst, so
// changing other fields has no effect.
WORD DosFindNext(DOSFINDDATA* data) {
  if (!data)
    return 6;
  return Deliver(data->search, data);
}

// Closing a search that has already ended is harmless, since its id is no longer found. Zeroing
// the id keeps a second close from hitting a later search that reuses it.
void DosFindClose(DOSFINDDATA* data) {
  if (!data)
    return;
  auto it = plat::dos::g.searches.find(data->search);
  if (it != plat::dos::g.searches.end()) {
    plat::dos::g.searches.erase(it);
    auto& order = plat::dos::g.order;
    order.erase(std::remove(order.begin(), order.end(), data->search), order.end());
  }
  data->search = 0;
}

void DosFillFindRecord(const DOSFINDDATA* data, BYTE record[36]) {
  std::memset(record, 0, 36);
  if (!data)
    return;
  // Values are stored low byte first whatever the host's order: 0x1234 becomes 34 12.
  auto put16 = [&](int at, WORD v) {
    record[at] = static_cast<BYTE>(v & 0xFF);
    record[at + 1] = static_cast<BYTE>(v >> 8);
  };
  auto put32 = [&](int at, DWORD v) {
    put16(at, static_cast<WORD>(v & 0xFFFF));
    put16(at + 2, static_cast<WORD>(v >> 16));
  };
  put16(8, data->date);
  put16(10, data->time);
  put32(12, data->size);
  put32(16, data->size);
  put16(20, data->attributes);
  size_t len = strnlen(data->name, sizeof data->name);
  // The name has room for 12 bytes from offset 23, which leaves byte 35 for the closing zero. The
  // length before it counts the bytes copied, not the full name.
  size_t n = std::min<size_t>(len, 12);
  record[22] = static_cast<BYTE>(n);
  std::memcpy(record + 23, data->name, n);
  record[35] = 0;
}

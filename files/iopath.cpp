// Paths: normalising DOS path text, testing, splitting, joining and changing
// names, the current directory, copying a file and its backup copy.
#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "app/mm.h"
#include "app/prefs.h"
#include "files/iofile.h"
#include "win/windows.h"

namespace {

// Turns path text into an absolute form with "\" separators and builds the splitting, comparing
// and copying of files on it. ParsePath does the normalising, and the split, relative-path, copy
// and backup functions go through it before they compare or cut names. Questions to the disk pass
// through Find, which Exists, IOPathKind and IOFindFile interpret in their own ways. Relative
// paths depend on the current drive and directory held by DOS, which IOSetCurDir changes. Return
// conventions differ: the parsing and copying functions give 0 for success, while DrwWriteFilename
// and DrwExportName give 1.
constexpr uint16_t kCopyBlock = 0xE000;
constexpr WORD kDosNoMoreFiles = 18;
constexpr WORD kDosNotReady = 21;
constexpr WORD kDosFailInt24 = 83;
// A DOS search returns hidden, system and directory entries only when asked for them; without
// these bits such names would look free.
constexpr WORD kFindAll = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The accented letter pairs of code page 850 (lower, upper).
constexpr uint8_t kCasePairs[][2] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F}, {0x87, 0x80},
    {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7}, {0x8D, 0xDE}, {0x91, 0x92},
    {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA}, {0x97, 0xEB}, {0x9B, 0x9D}, {0xA0, 0xB5},
    {0xA1, 0xD6}, {0xA2, 0xE0}, {0xA3, 0xE9}, {0xA4, 0xA5}, {0xC6, 0xC7}, {0xD0, 0xD1}, {0xE4, 0xE5},
    {0xE7, 0xE8}, {0xEC, 0xED},
};

// Both tables are built at compile time. They start as the identity, so digits, separators and
// unpaired codes pass through unchanged.
struct CaseTables {
  uint8_t upper[256], lower[256];
  constexpr CaseTables() : upper(), lower() {
    for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<uint8_t>(i);
    for (int c = 'a'; c <= 'z'; ++c) {
      upper[c] = static_cast<uint8_t>(c - 32);
      lower[c - 32] = static_cast<uint8_t>(c);
    }
    // Each pair is lower case first: {0x81, 0x9A} sets upper[0x81] to 0x9A and lower[0x9A] to
    // 0x81.
    for (const auto& p : kCasePairs) {
      upper[p[0]] = p[1];
      lower[p[1]] = p[0];
    }
  }
};
constexpr CaseTables kCase;

// Pushes the error and also returns it, so that a parser can leave in one statement; null text is
// reported as an empty name.
uint32_t BadPath(const char* text) {
  ErrPush1(ERR_ERROR, ERR_BAD_PATH, text != nullptr ? text : "");
  return ERR_BAD_PATH;
}

// Appends text to out (capacity IO_PATH_SIZE, results of at most 254 characters).
bool Append(char* out, size_t& len, const char* text, size_t n) {
  // The test comes before the copy, so a refused append leaves both text and length as they were.
  // At length 250, four more characters fit and five do not.
  if (len + n > 254) return false;
  std::memcpy(out + len, text, n);
  len += n;
  out[len] = 0;
  return true;
}

// The tests run left to right and stop at the first mismatch, so a string shorter than three
// characters is not read past its end.
bool IsDriveRoot(const char* p) { return IsLetter(p[0]) && p[1] == ':' && IsSeparator(p[2]) && p[3] == 0; }

// Returns a pointer into path itself, not a copy: "C:\A\B.TXT" gives "B.TXT", "C:B.TXT" gives the
// same, and a path ending in a separator gives an empty string.
const char* LastComponent(const char* path) {
  const char* name = path;
  for (const char* q = path; *q; ++q)
    if (IsSeparator(*q) || *q == ':') name = q + 1;
  return name;
}

// A find-first without messages: 0 when found, else the DOS code.
WORD Find(const char* path, DOSFINDDATA* data) {
  WORD e = DosFindFirst(path, kFindAll, data);
  // Only the first match matters here, so the search is closed at once; a failed one has nothing
  // to close.
  if (e == 0) DosFindClose(data);
  return e;
}

// Quiet existence test: 0 nothing, 1 file, 2 directory (a root counts as one).
int Exists(const char* full) {
  // A root has no directory entry of its own to be found, so it is accepted by its form alone,
  // without asking the drive.
  if (IsDriveRoot(full)) return 2;
  DOSFINDDATA d{};
  if (Find(full, &d) != 0) {
    // A folder that a search of its parent does not list by this name (a hidden
    // folder is listed under its alias) still answers a search of what it holds.
    char all[IO_PATH_SIZE + 4];
    std::snprintf(all, sizeof all, "%s\\*.*", full);
    return std::strlen(all) <= 255 && Find(all, &d) == 0 ? 2 : 0;
  }
  return (d.attributes & DOS_ATTR_DIRECTORY) ? 2 : 1;
}

}  // namespace

char* IOUpperCase(char* text) {
  // The cast to unsigned matters: with a signed char, codes from 0x80 up would give a negative
  // index.
  for (char* p = text; *p; ++p) *p = static_cast<char>(kCase.upper[static_cast<uint8_t>(*p)]);
  return text;
}

char* IOLowerName(char* text) {
  for (char* p = text; *p; ++p) *p = static_cast<char>(kCase.lower[static_cast<uint8_t>(*p)]);
  return text;
}

// Compares upper-cased bytes as unsigned values, giving -1, 0 or 1; a name that is the start of a
// longer one sorts first. "/" and "\" count as different, so paths should be normalised before
// they are compared.
int IOCompareNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const uint8_t x = kCase.upper[static_cast<uint8_t>(*a)], y = kCase.upper[static_cast<uint8_t>(*b)];
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// Requires the separator after the colon: "C:\" passes, but "C:" and "C:A.DRW" do not, since they
// depend on the drive's current directory.
int IOHasDrive(const char* path) {
  return std::strlen(path) > 2 && IsLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]) ? 1 : 0;
}

namespace {

// Builds the result in a local buffer and copies it to out only on success, so a refused path
// leaves out untouched and text may be the same buffer as out. With upper set, "c:\a\.\b\..\x.txt"
// grows to "C:\a\b", falls back to "C:\a\" at the "..", and ends as "C:\A\X.TXT".
int ParsePath(const char* text, char* out, bool upper) {
  if (text == nullptr || text[0] == 0 || std::strlen(text) >= 255) return static_cast<int>(BadPath(text));
  char work[IO_PATH_SIZE];
  size_t len = 0;
  work[0] = 0;
  const char* p = text;
  size_t root;
  if (IsSeparator(p[0]) && IsSeparator(p[1])) {  // "\\server\share\..."
    Append(work, len, "\\\\", 2);
    p += 2;
    // root is the length that ".." and the trimming of a last separator may not cut into: 2 for
    // the leading "\\", 3 for "C:\".
    root = 2;
  } else {
    char drive;
    if (p[0] != 0 && p[1] == ':') {
      if (!IsLetter(p[0])) return static_cast<int>(BadPath(text));
      drive = static_cast<char>(kCase.upper[static_cast<uint8_t>(p[0])]);
      p += 2;
    } else {
      drive = static_cast<char>('A' + DosGetDrive());
    }
    const char head[4] = {drive, ':', '\\', 0};
    Append(work, len, head, 3);
    root = 3;
    if (!IsSeparator(*p)) {  // relative: from the drive's current directory
      char cur[IO_PATH_SIZE];
      // Drives are numbered from 1 here but from 0 by DosGetDrive, hence the + 1: "C" asks for
      // drive 3. The directory comes back without drive or leading separator, so it can follow the
      // head directly.
      WORD e = DosGetCurrentDir(static_cast<BYTE>(drive - 'A' + 1), cur, 253);
      // Only this code stops the parse; after another failure the path starts at the drive's root,
      // as it does when the current directory is empty.
      if (e == kDosFailInt24) return static_cast<int>(IOSysError(e));
      if (e == 0 && cur[0] != 0 && !(Append(work, len, cur, std::strlen(cur)) && Append(work, len, "\\", 1)))
        return static_cast<int>(BadPath(text));
    }
  }
  while (*p) {
    if (IsSeparator(*p)) ++p;
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    const size_t n = static_cast<size_t>(p - start);
    // Each round skips one separator, so an empty component means two in a row, as in "C:\A\\B",
    // which is refused.
    if (n == 0) {
      if (*p == 0) break;  // a trailing separator
      return static_cast<int>(BadPath(text));
    }
    if (n == 1 && start[0] == '.') continue;
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      // Climbing above the root is an error, not ignored: "C:\A\.." gives "C:\", but "C:\.." is
      // refused.
      if (len <= root) return static_cast<int>(BadPath(text));
      // The text may already end in a separator, after the current directory or an earlier "..".
      // It has to go first, or the loop below would stop at once and remove no component.
      if (work[len - 1] == '\\') --len;
      while (len > root && work[len - 1] != '\\') --len;
      work[len] = 0;
      continue;
    }
    // A name that begins with a dot is a hidden file or folder of the user's
    // system ("~/.local"): it is kept like any other; "." and ".." are taken above.
    if (std::memchr(start, ':', n) != nullptr) return static_cast<int>(BadPath(text));
    // The root, the current directory and a preceding ".." leave a separator at the end already; a
    // second one must not be added.
    if (len > root && work[len - 1] != '\\' && !Append(work, len, "\\", 1)) return static_cast<int>(BadPath(text));
    if (!Append(work, len, start, n)) return static_cast<int>(BadPath(text));
  }
  // Normal form has no trailing separator except in a root, so equal folders compare equal:
  // "C:\A\" becomes "C:\A", while "C:\" stays.
  if (len > root && work[len - 1] == '\\') work[--len] = 0;
  if (upper) IOUpperCase(work);
  std::memcpy(out, work, len + 1);
  return 0;
}

}  // namespace

int IOParsePath(const char* text, char* out) { return ParsePath(text, out, true); }

// Letter case is kept except for the drive letter, which is made upper case in both forms.
int IOParsePathAsTyped(const char* text, char* out) { return ParsePath(text, out, false); }

// A drive root keeps its separator, a share root does not: "C:\A.DRW" splits into "C:\" and
// "A.DRW", "\\SRV\SHARE\A.DRW" into "\\SRV\SHARE" and "A.DRW". Either output may be null. On a
// result of 0 neither is written.
int IOSplitRoot(const char* path, char* root, char* rest) {
  if (IOHasDrive(path)) {
    if (root) std::snprintf(root, 4, "%.3s", path);
    if (rest) std::snprintf(rest, IO_PATH_SIZE, "%s", path + 3);
    return 1;
  }
  if (std::strlen(path) >= 5 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\') {
    const char* share = std::strchr(path + 2, '\\');
    // A server name without a share is not a root.
    if (share == nullptr || share[1] == 0) return 0;
    const char* end = share + 1;
    while (*end && !IsSeparator(*end)) ++end;
    if (root) std::snprintf(root, IO_PATH_SIZE, "%.*s", static_cast<int>(end - path), path);
    if (rest) std::snprintf(rest, IO_PATH_SIZE, "%s", *end ? end + 1 : end);
    return 1;
  }
  return 0;
}

// Looks at the last component only; a "*" in a folder name further up does not count.
int IOHasWildcard(const char* path) {
  const char* name = LastComponent(path);
  return std::strpbrk(name, "*?") != nullptr ? 1 : 0;
}

// Splits by what is on the disk: an existing folder is returned whole with an empty name, other
// paths are cut at the last separator. The result is 0 when the path exists, 2 when only its
// folder does, 3 when neither does, 4 for a wildcard in an existing folder and 5 for one in a
// missing folder. A path that does not parse gives 1 and leaves the outputs unwritten.
int IOSplitPath(const char* path, char* directory, char* name) {
  char full[IO_PATH_SIZE];
  if (IOParsePath(path, full) != 0) return 1;
  const bool wild = IOHasWildcard(full) != 0;
  if (!wild && Exists(full) == 2) {
    if (directory) std::snprintf(directory, IO_PATH_SIZE, "%s", full);
    if (name) name[0] = 0;
    return 0;
  }
  char* last = std::strrchr(full, '\\');
  if (last == nullptr) return 1;
  if (name) std::snprintf(name, IO_PATH_SIZE, "%s", last + 1);
  // Must be asked before the cut below, which shortens full to its directory.
  const bool exists = !wild && Exists(full) != 0;
  // Without its separator, "C:" would mean the drive's current directory instead of the root.
  if (last == full + 2 && full[1] == ':') last[1] = 0;  // keep the root's "\"
  else *last = 0;
  if (directory) std::snprintf(directory, IO_PATH_SIZE, "%s", full);
  int kind = wild ? 4 : exists ? 0 : 2;
  if (Exists(full) != 2) ++kind;
  return kind;
}

// Works on the text alone, without normalising or touching the disk, unlike IOSplitPath. If the
// last separator is the first character, or there is none, the whole path becomes the name and the
// directory is empty.
void IOSplitName(const char* path, char* directory, char* name) {
  const char* cut = nullptr;
  for (const char* q = path; *q; ++q)
    if (IsSeparator(*q) || *q == ':') cut = q;
  if (cut == nullptr || cut == path) {
    if (directory) directory[0] = 0;
    if (name) std::snprintf(name, IO_PATH_SIZE, "%s", path);
    return;
  }
  // The directory keeps the separator of a drive root, and a bare drive's colon.
  const bool keep = *cut == ':' || (*cut == '\\' && cut == path + 2 && path[1] == ':');
  // "C:\A.DRW" is cut at 2 and keeps the separator, giving "C:\"; "C:\D\A.DRW" is cut at 4 and
  // gives "C:\D"; "C:A.DRW" gives "C:".
  const int n = static_cast<int>(cut - path) + (keep ? 1 : 0);
  if (directory) std::snprintf(directory, IO_PATH_SIZE, "%.*s", n, path);
  if (name) std::snprintf(name, IO_PATH_SIZE, "%s", cut + 1);
}

// Only a dot in the last component counts, and only with at most three characters after it:
// "NOTES.HTML" has no extension here and stays whole in base. "A." does have one, an empty one.
// The base keeps any directory in front of the name.
int IOSplitExt(const char* name, char* base, char* ext) {
  const char* last = LastComponent(name);
  const char* dot = std::strrchr(last, '.');
  const bool has = dot != nullptr && std::strlen(dot + 1) <= 3;
  const int n = has ? static_cast<int>(dot - name) : static_cast<int>(std::strlen(name));
  if (base) std::snprintf(base, IO_PATH_SIZE, "%.*s", n, name);
  if (ext) std::snprintf(ext, 4, "%s", has ? dot + 1 : "");
  return has ? 1 : 0;
}

// Without force an extension already present wins: "PLAN.DRW" with "BAK" stays as it is and gives
// 0, while force makes it "PLAN.BAK" and gives 1. The name is copied before out is written, so
// both may be the same buffer. The dot is written even when the extension is empty.
int IOChangeExt(const char* name, const char* ext, char* out, int force) {
  char base[IO_PATH_SIZE], old[4];
  const bool had = IOSplitExt(name, base, old) != 0;
  const bool apply = force || !had;
  std::snprintf(out, IO_PATH_SIZE, "%s.%.3s", base, apply ? ext : old);
  return apply ? 1 : 0;
}

// Joins in place, so directory must be a buffer of IO_PATH_SIZE; if the result would pass 255
// characters it is left unchanged. An empty directory gets no separator, which keeps the name
// relative.
int IOAppendPath(char* directory, const char* name) {
  size_t n = std::strlen(directory);
  const bool separator = n > 0 && !IsSeparator(directory[n - 1]);
  if (n + (separator ? 1 : 0) + std::strlen(name) > 255) {
    ErrPush1(ERR_ERROR, ERR_BAD_PATH, name);
    return ERR_BAD_PATH;
  }
  if (separator) directory[n++] = '\\';
  std::snprintf(directory + n, IO_PATH_SIZE - n, "%s", name);
  return 0;
}

void IOMakeDosName(const char* path, char* out) {
  char directory[IO_PATH_SIZE], name[IO_PATH_SIZE];
  IOSplitPath(path, directory, name);
  const char* dot = std::strchr(name, '.');
  // The base ends at the first dot and is cut to eight characters, the extension to three:
  // "QUARTERLY.REPORT" becomes "QUARTERL.REP".
  const int baseLength = dot != nullptr ? static_cast<int>(dot - name) : static_cast<int>(std::strlen(name));
  const size_t n = std::strlen(directory);
  const char* join = n > 0 && IsSeparator(directory[n - 1]) ? "" : "\\";
  if (dot != nullptr)
    std::snprintf(out, IO_PATH_SIZE, "%s%s%.*s.%.3s", directory, join, baseLength < 8 ? baseLength : 8, name, dot + 1);
  else
    std::snprintf(out, IO_PATH_SIZE, "%s%s%.8s", directory, join, name);
}

// Shortens path only when it lies at or below base; otherwise the full path is returned, and no
// ".." steps are made up. A null base stands for the current directory.
int IORelativePath(const char* base, const char* path, char* out) {
  char full[IO_PATH_SIZE], root[IO_PATH_SIZE];
  if (int e = IOParsePath(path, full)) return e;
  bool haveBase;
  if (base != nullptr) {
    haveBase = IOParsePath(base, root) == 0;
    // An unusable base is no failure of the call, so its pushed error is dropped and the full path
    // is returned.
    if (!haveBase) ErrClear();
  } else {
    haveBase = IOGetCurDir(root, IO_PATH_SIZE) == 0;
  }
  size_t n = haveBase ? std::strlen(root) : 0;
  // A root loses its separator as well, so that "C:\" becomes "C:" and the test for a separator at
  // position n works for roots and folders alike.
  if (n > 0 && root[n - 1] == '\\') root[--n] = 0;
  if (haveBase && IOCompareNames(full, root) == 0) {
    out[0] = 0;
    return 0;
  }
  char head[IO_PATH_SIZE];
  std::snprintf(head, sizeof head, "%.*s", static_cast<int>(n), full);
  // The separator test keeps similar names apart: with base "C:\DOCS", "C:\DOCS\A.DRW" gives
  // "A.DRW", but "C:\DOCSOLD\A.DRW" has "O" at position 7 and stays full.
  if (haveBase && std::strlen(full) > n && full[n] == '\\' && IOCompareNames(head, root) == 0) {
    std::snprintf(out, IO_PATH_SIZE, "%s", full + n + 1);
    return 0;
  }
  std::snprintf(out, IO_PATH_SIZE, "%s", full);
  return 0;
}

// A path that does not exist is no error: the result is 0 and the kind says nothing was found.
// Nonzero means that the question itself could not be answered.
int IOPathKind(const char* path, uint16_t* kind) {
  *kind = IO_KIND_NOTHING;
  if (path[0] != 0 && path[1] == ':' && !IsLetter(path[0])) return ERR_BAD_DRIVE;
  DOSFINDDATA d{};
  if (IsDriveRoot(path)) {
    *kind = IO_KIND_DIRECTORY;
    char all[8];
    std::snprintf(all, sizeof all, "%.3s*.*", path);
    // The search only probes the drive. An empty root finds nothing and is still a directory, so
    // just the two codes for an unreachable drive count as errors.
    WORD e = Find(all, &d);
    if (e == kDosNotReady || e == kDosFailInt24) return static_cast<int>(IOSysError(e));
    return 0;
  }
  const bool wild = IOHasWildcard(path) != 0;
  WORD e = Find(path, &d);
  if (e == 0) {
    // The device test comes first, so a device is reported as one even when the name holds a
    // wildcard.
    if (d.attributes & DOS_ATTR_DEVICE) *kind = IO_KIND_DEVICE;
    else if (wild) *kind = IO_KIND_WILDCARD;
    else *kind = (d.attributes & DOS_ATTR_DIRECTORY) ? IO_KIND_DIRECTORY : IO_KIND_FILE;
    return 0;
  }
  // A network share answers only a search of what it holds.
  char all[IO_PATH_SIZE + 4];
  std::snprintf(all, sizeof all, "%s%s*.*", path, path[0] != 0 && IsSeparator(path[std::strlen(path) - 1]) ? "" : "\\");
  if (!wild && std::strlen(all) <= 255 && Find(all, &d) == 0) {
    *kind = IO_KIND_DIRECTORY;
    return 0;
  }
  // A pattern that matches nothing is still reported as a wildcard.
  if (wild) *kind = IO_KIND_WILDCARD;
  if (e == kDosNoMoreFiles || e == 2 || e == 3) return 0;
  return static_cast<int>(IOSysError(e));
}

// Narrows IOPathKind to something that exists: a wildcard counts as not found, while a device
// passes with isDirectory 0.
int IOCheckPath(const char* path, int* isDirectory) {
  if (isDirectory) *isDirectory = 0;
  uint16_t kind = 0;
  if (int e = IOPathKind(path, &kind)) return e;
  if (kind == IO_KIND_NOTHING || kind == IO_KIND_WILDCARD) return ERR_PATH_NOT_FOUND;
  if (isDirectory) *isDirectory = kind == IO_KIND_DIRECTORY ? 1 : 0;
  return 0;
}

// Pushes no error and leaves found untouched when nothing matches. The 36 bytes are copied as they
// are, so IOFindRecord must keep the layout that DosFillFindRecord writes.
int IOFindFile(const char* path, IOFindRecord* found) {
  DOSFINDDATA d{};
  if (Find(path, &d) != 0) return 0;
  BYTE record[36];
  DosFillFindRecord(&d, record);
  std::memcpy(found, record, sizeof record);
  return 1;
}

int IOGetCurDir(char* out, int maximum) {
  char cur[IO_PATH_SIZE];
  if (uint32_t e = IOSysError(DosGetCurrentDir(0, cur, sizeof cur))) return static_cast<int>(e);
  std::snprintf(out, static_cast<size_t>(maximum), "%c:\\%s", 'A' + DosGetDrive(), cur);
  return 0;
}

int IOSetCurDir(const char* path) {
  if (uint32_t e = IOSysError(DosChangeDir(path))) return static_cast<int>(e);
  // In DOS, changing a directory does not change the current drive, so the drive is selected
  // separately, and only after the change succeeded. Drives count from 0 here: "D" selects 3.
  if (path[0] != 0 && path[1] == ':' && IsLetter(path[0]))
    DosSelectDrive(static_cast<BYTE>(kCase.upper[static_cast<uint8_t>(path[0])] - 'A'));
  return 0;
}

// Runs as a chain on e: the first error skips the later steps, and control still reaches the
// cleanup at the end, where buffer, handles and a partial copy are dealt with.
int IOCopyFile(const char* source, const char* destination, uint16_t create) {
  auto* block = static_cast<uint8_t*>(MMTempAlloc(kCopyBlock, 0));
  if (block == nullptr) {
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return ERR_NOMEMORY;
  }
  char to[IO_PATH_SIZE], from[IO_PATH_SIZE];
  int e = IOParsePath(destination, to);
  IODiskSpace space{};
  bool spaceKnown = false;
  if (e == 0) {
    spaceKnown = IOSysDiskSpace(static_cast<uint16_t>(to[0] >= 'A' && to[0] <= 'Z' ? to[0] - 'A' + 1 : 0), &space) == 0;
    // Unknown free space does not stop the copy; the check below is skipped and a full disk then
    // shows up as a failed write.
    if (!spaceKnown) ErrClear();
    e = IOParsePath(source, from);
  }
  IOFindRecord src{}, dst{};
  if (e == 0 && !IOFindFile(from, &src)) {
    ErrPush1(ERR_ERROR, ERR_NO_SOURCE, from);
    e = ERR_NO_SOURCE;
  }
  // Both names are normalised by now, so different spellings of one path are caught, and this
  // happens before the destination is opened for writing.
  if (e == 0 && IOCompareNames(from, to) == 0) {
    ErrPush1(ERR_ERROR, ERR_COPY_SELF, from);
    e = ERR_COPY_SELF;
  }
  if (e == 0 && spaceKnown && space.bytesPerCluster > 0) {
    // In 64 bits: today's disks hold more clusters than a 16-bit count.
    const uint64_t cluster = space.bytesPerCluster;
    // Files occupy whole clusters: with 4096-byte clusters, 5000 bytes round up to 8192. The space
    // of an existing destination is added to the free space because the copy takes its place.
    auto rounded = [&](uint64_t n) { return (n + cluster - 1) / cluster * cluster; };
    const uint64_t have = space.freeBytes + (IOFindFile(to, &dst) ? rounded(dst.size) : 0);
    if (have < rounded(src.size)) {
      ErrPush(ERR_ERROR, ERR_DISK_FULL);
      e = ERR_DISK_FULL;
    }
  }
  // 0xFFFF marks a handle that was not opened, so the cleanup closes only what exists.
  uint16_t in = 0xFFFF, out = 0xFFFF;
  if (e == 0) e = static_cast<int>(IOSysOpenRead(from, &in));
  if (e == 0) e = static_cast<int>(create ? IOSysCreate(to, &out) : IOSysOpenWrite(to, &out));
  // A copy cut short by a failed write, or by a failed read of a source into a
  // file this copy created, goes: it must not pass for a whole one.
  bool writeFailed = false;
  while (e == 0) {
    uint16_t got = 0;
    if ((e = static_cast<int>(IOSysReadCount(in, block, kCopyBlock, &got))) != 0) {
      writeFailed = create != 0;
      break;
    }
    if (got == 0) break;
    if ((e = static_cast<int>(IOSysWrite(out, block, got))) != 0) writeFailed = true;
  }
  // Follows the last write, since writing would change the stamp again. The date goes in the low
  // word and the time in the high word.
  if (e == 0) e = static_cast<int>(IOSysSetTime(out, uint32_t{src.writeDate} | uint32_t{src.writeTime} << 16));
  // A copy is on the disk when it is reported made (a backup above all).
  if (e == 0 && (e = static_cast<int>(IOSysError(DosCommit(out)))) != 0) writeFailed = true;
  MMTempFree(block);
  if (in != 0xFFFF) DosClose(in);
  if (out != 0xFFFF) {
    // Closing can fail too. Its error is reported only if nothing failed earlier, so the first
    // cause is kept. Deletion waits until the handle is closed.
    if (uint32_t c = IOSysClose(out); c != 0 && e == 0) {
      e = static_cast<int>(c);
      writeFailed = true;
    }
    if (writeFailed) DosDelete(to);
  }
  return e;
}

// In a backup folder the copy keeps the file's own name; beside the file it takes the extension
// BAK, so "PLAN.DRW" is copied to "PLAN.BAK". backupPath is filled before copying and is therefore
// set even when the copy fails.
int IOBackupFile(IOFile* file, char* backupPath) {
  if (file == nullptr) {
    ErrPush(ERR_ERROR, ERR_IO_OPEN_TYPE);
    return ERR_IO_OPEN_TYPE;
  }
  char target[IO_PATH_SIZE];
  const char* folder = PrefGetString(PREF_BACKUP_DIR);
  // "." (the preference's default) names no folder of its own: the copy goes
  // beside the file. So does one whose folder is the file's own, which would
  // otherwise be the file itself.
  bool beside = folder == nullptr || folder[0] == 0 || std::strcmp(folder, ".") == 0;
  if (!beside) {
    char name[IO_PATH_SIZE];
    IOSplitName(file->path, nullptr, name);
    std::snprintf(target, sizeof target, "%s", folder);
    if (int e = IOAppendPath(target, name)) return e;
    char full[IO_PATH_SIZE];
    // The preference may be relative or spelled differently, so the target is normalised before it
    // is compared with the file's path.
    if (IOParsePath(target, full) != 0) return ERR_BAD_PATH;
    beside = IOCompareNames(full, file->path) == 0;
  }
  if (beside) IOChangeExt(file->path, "BAK", target, 1);
  if (backupPath) std::snprintf(backupPath, IO_PATH_SIZE, "%s", target);
  return IOCopyFile(file->path, target, 1);
}

// Gives 1 for a name that may be written, whether or not the file exists already. Folders and
// wildcards are refused only on request, devices in every case, with an error pushed for each
// refusal.
int DrwWriteFilename(const char* path, uint16_t refuseDirectory, uint16_t refuseWildcards) {
  uint16_t kind = 0;
  if (IOPathKind(path, &kind) != 0) {
    ErrPush1(ERR_ERROR, ERR_CANT_OPEN, path);
    return 0;
  }
  if (kind == IO_KIND_DIRECTORY && refuseDirectory) {
    ErrPush1(ERR_ERROR, ERR_IS_DIRECTORY, path);
    return 0;
  }
  if ((kind == IO_KIND_WILDCARD && refuseWildcards) || kind == IO_KIND_DEVICE) {
    ErrPush1(ERR_ERROR, ERR_BAD_NAME, path);
    return 0;
  }
  return 1;
}

// Builds an 8.3 export name, numbered by page, and checks it. out receives the name even when the
// result is 0.
int DrwExportName(const char* path, const char* extension, char* out, uint16_t force, uint16_t page) {
  char full[IO_PATH_SIZE], directory[IO_PATH_SIZE], name[IO_PATH_SIZE], base[IO_PATH_SIZE], ext[4];
  IOChangeExt(path, extension != nullptr ? extension : "", full, force);
  IOSplitName(full, directory, name);
  IOSplitExt(name, base, ext);
  bool valid = base[0] != 0 && std::strlen(ext) <= 3;
  if (page > 0) {
    // Six characters leave room for two digits within eight. Page 1 gets no number and page 3 of
    // "REPORT01" becomes "REPORT2"; page 101 would add "100" to a six-letter base, making nine
    // characters, and is refused.
    base[6 < std::strlen(base) ? 6 : std::strlen(base)] = 0;
    if (page >= 2) std::snprintf(base + std::strlen(base), 8, "%u", static_cast<unsigned>(page - 1));
  }
  if (std::strlen(base) > 8) valid = false;
  char file[IO_PATH_SIZE];
  std::snprintf(file, sizeof file, "%s.%s", base, ext);
  const size_t n = std::strlen(directory);
  std::snprintf(full, sizeof full, "%s%s%s", directory, n > 0 && !IsSeparator(directory[n - 1]) ? "\\" : "", file);
  if (std::strlen(full) >= 67) valid = false;
  if (!valid) ErrPush1(ERR_ERROR, ERR_BAD_NAME, full);
  if (out) std::snprintf(out, IO_PATH_SIZE, "%s", full);
  return valid ? 1 : 0;
}

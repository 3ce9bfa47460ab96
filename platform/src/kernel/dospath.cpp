// DOS drives, current directories and the mapping of DOS paths to Linux paths.
#include "kernel/dospath.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "kernel/cp_850.h"
#include "kernel/prof_file.h"

namespace plat::dos {
namespace {

// Drives are indexed from 0 for A: to 25 for Z:. Load fills the tables on first use, so a function
// that reads them must call it first, directly or through another one. Roots are kept normalised,
// without a trailing '/' unless the root is "/" itself; the prefix tests below depend on that.
struct DriveState {
  bool loaded = false;
  std::array<std::string, 26> roots;               // Linux folder; empty: no drive
  std::array<std::vector<std::string>, 26> cwd;    // OEM components below the root
  std::array<bool, 26> notReady{};
  std::vector<std::pair<std::string, std::string>> shares;  // upper-case "\\SRV\SHR", folder
  int current = 2;
  std::string configDir;
  std::string tempDir;
};
DriveState g;

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Lexically normalised absolute Linux path: no ".", "..", empty parts or trailing '/'.
std::string NormaliseLinux(const std::string& path) {
  std::string abs = path;
  // A relative path is taken from the process's working directory, or from "/" if that cannot be
  // read.
  if (abs.empty() || abs[0] != '/') {
    char buf[4096];
    std::string cwd = getcwd(buf, sizeof buf) ? buf : "/";
    abs = cwd + "/" + abs;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < abs.size()) {
    size_t j = abs.find('/', i);
    if (j == std::string::npos)
      j = abs.size();
    std::string c = abs.substr(i, j - i);
    // A ".." at the top is dropped, so "/../a" gives "/a" and "/a/b/../c//" gives "/a/c".
    if (c == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& c : parts)
    out += "/" + c;
  return out.empty() ? "/" : out;
}

// Expects the output of NormaliseLinux: it skips the first character as the leading '/'. "/" gives
// an empty list and "/home/x" gives "home" and "x".
std::vector<std::string> SplitLinux(const std::string& normalised) {
  std::vector<std::string> parts;
  size_t i = 1;
  while (i < normalised.size()) {
    size_t j = normalised.find('/', i);
    if (j == std::string::npos)
      j = normalised.size();
    parts.push_back(normalised.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// The root needs its own case, or the result would begin with "//".
std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Runs once, until ResetState clears the flag. It leaves notReady alone, so a mark set before the
// first load survives it.
void Load() {
  if (g.loaded)
    return;
  g.loaded = true;
  for (auto& r : g.roots)
    r.clear();
  for (auto& c : g.cwd)
    c.clear();
  g.shares.clear();
  g.current = 2;
  const std::string ini = ConfigDir() + "/platform.ini";
  std::string iniPath = ini;
  // The layer's INI may be spelt in any case, as every profile file.
  std::string found;
  // If the search fails, iniPath keeps the lower-case spelling set above.
  if (Lookup(ConfigDir(), "PLATFORM.INI", true, false, found) == 0)
    iniPath = Join(ConfigDir(), found);
  for (int d = 0; d < 26; ++d) {
    std::string key(1, static_cast<char>('A' + d));
    std::string value;
    if (prof::ReadLinux(iniPath, "Drives", key, value) && !value.empty())
      g.roots[d] = NormaliseLinux(value);
  }
  // C: exists even without a setting and then shows the whole Linux tree.
  if (g.roots[2].empty())
    g.roots[2] = "/";
  for (auto& [key, value] : prof::SectionLinux(iniPath, "Shares")) {
    std::string k = key;
    // Share keys may be written with either slash. They are stored with backslashes and in upper
    // case, the form that Parse builds, because RootOf compares them exactly.
    for (char& c : k)
      if (c == '/')
        c = '\\';
    if (k.size() > 2 && IsSep(k[0]) && IsSep(k[1]) && !value.empty())
      g.shares.emplace_back(cp::OemUpper(k), NormaliseLinux(value));
  }
  // C:'s current directory is the process's working directory when C: holds it.
  char buf[4096];
  if (getcwd(buf, sizeof buf)) {
    std::string cwd = NormaliseLinux(buf);
    const std::string& root = g.roots[2];
    // The added "/" keeps a root "/home/u" from claiming "/home/user". With that root and the
    // working directory "/home/u/work", rest is "/work" and the current directory of C: becomes
    // "work". Outside the root, C: starts at its top.
    if (root == "/" || cwd == root || cwd.compare(0, root.size() + 1, root + "/") == 0) {
      std::string rest = root == "/" ? cwd : cwd.substr(root.size());
      for (const std::string& c : SplitLinux(rest.empty() ? "/" : rest))
        g.cwd[2].push_back(OemNameOf(c));
    }
  }
}

// The 32-bit FNV-1a hash. Aliases are built from it, so changing it would change the DOS names
// under which such files are found.
uint32_t Fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (char c : s) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

bool BadDosChar(uint8_t c) {
  return c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
         c == '>' || c == '|';
}

// The OEM spelling of a Linux name, when it has one that DOS paths can carry.
// A name that begins with "." (a hidden folder or file) or is only dots and
// blanks has none: a DOS path cannot name it, so it goes by an alias.
bool Spell(const std::string& linuxName, std::string& oem) {
  // The conversion must run first, since the other tests look at its result. The oem text may be
  // used only after a true return.
  if (!cp::Utf8ToOem(linuxName, oem) || oem.empty() || oem[0] == '.' ||
      oem.find_last_not_of(". ") == std::string::npos)
    return false;
  for (char c : oem)
    if (BadDosChar(static_cast<uint8_t>(c)))
      return false;
  return true;
}

// The alias is "~X", eight hex digits of the hash and, if the name has a short extension that DOS
// can spell, that extension. It depends on the name's bytes alone and so is the same in each run.
// It cannot be turned back: LookupName finds the file by computing the alias of the names in the
// folder.
std::string AliasOf(const std::string& linuxName) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "~X%08X", static_cast<unsigned>(Fnv1a(linuxName)));
  std::string alias = buf;
  size_t dot = linuxName.rfind('.');
  std::string ext;
  // dot > 0 keeps a name such as ".profile" from being taken as all extension. The extension may
  // have 1 to 8 bytes.
  if (dot != std::string::npos && dot > 0 && dot + 1 < linuxName.size() && linuxName.size() - dot - 1 <= 8 &&
      Spell(linuxName.substr(dot + 1), ext))
    alias += "." + ext;
  return alias;
}

// A cheap test that saves LookupName from hashing names when the wanted one cannot be an alias.
// The input must be in upper case, and after the ten fixed characters only the end or a dot may
// follow.
bool LooksLikeAlias(const std::string& upperOem) {
  if (upperOem.size() < 10 || upperOem[0] != '~' || upperOem[1] != 'X')
    return false;
  for (size_t i = 2; i < 10; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(upperOem[i])))
      return false;
  return upperOem.size() == 10 || upperOem[10] == '.';
}

// The caller must deal with "." and ".." first, since they would fail here as names of dots only.
// A bad last component gives 2, file not found; an earlier one gives 3, path not found.
int ValidateComponent(const std::string& c, bool last) {
  // DOS drops trailing dots and blanks; a name of nothing else names no file.
  if (c.find_last_not_of(". ") == std::string::npos)
    return last ? 2 : 3;
  for (char ch : c)
    if (BadDosChar(static_cast<uint8_t>(ch)))
      return last ? 2 : 3;
  return 0;
}

}  // namespace

// Turns errno values into DOS error codes. The writing flag matters for EIO alone, where it picks
// 29 over 30; an errno not listed becomes 5, access denied.
int ErrorFromErrno(int err, bool writing) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EISDIR: case ENOTEMPTY: case EBUSY: case ETXTBSY: return 5;
    case EBADF: return 6;
    case EXDEV: return 17;
    case EROFS: return 19;
    case EIO: return writing ? 29 : 30;
    case EEXIST: return 80;
    case ENOSPC: case EDQUOT: case EFBIG: return 82;
    default: return 5;
  }
}

std::string ConfigDir() {
  if (!g.configDir.empty())
    return g.configDir;
  std::string base;
  // The variable counts only if it holds an absolute path. Otherwise HOME is used, then the user's
  // passwd entry, and "/tmp" if there is none.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    base = x;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      struct passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : "/tmp";
    }
    base = std::string(home) + "/.config";
  }
  base = NormaliseLinux(base);
  // Create every missing folder on the way, the last one private.
  std::string sofar;
  for (const std::string& c : SplitLinux(base)) {
    sofar += "/" + c;
    // The result is not checked because the folder mostly exists already; mkdir then fails and
    // leaves its mode as it was.
    mkdir(sofar.c_str(), 0700);
  }
  g.configDir = Join(base, "tav");
  mkdir(g.configDir.c_str(), 0700);
  return g.configDir;
}

std::string TempDir() {
  if (!g.tempDir.empty())
    return g.tempDir;
  const char* t = std::getenv("TMPDIR");
  std::string base = (t && *t == '/') ? NormaliseLinux(t) : "/tmp";
  std::string dir = Join(base, "tav-" + std::to_string(getuid()));
  // This fails if the name is taken, so the check below decides. It uses lstat so that a symbolic
  // link is not followed, and the mask 077 turns down a folder with mode 0755 but accepts 0700.
  mkdir(dir.c_str(), 0700);
  struct stat st;
  // Only a folder of our own that nobody else may enter is used as it is.
  if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
      (st.st_mode & 077) == 0) {
    g.tempDir = dir;
  } else {
    std::string tmpl = Join(base, "tav-XXXXXX");
    // mkdtemp replaces the X's in tmpl itself, so tmpl holds the real name afterwards. If it fails
    // too, the configuration folder serves.
    if (mkdtemp(tmpl.data()))
      g.tempDir = tmpl;
    else
      g.tempDir = ConfigDir();
  }
  return g.tempDir;
}

namespace {

struct OwnTemporaries {
  pid_t pid = 0;
  std::vector<std::string> paths;
};
// The object is not destroyed, so the exit handler can still use it however the static destructors
// are ordered.
OwnTemporaries& Temporaries() {
  static OwnTemporaries* t = new OwnTemporaries;  // kept to the very end of the process
  return *t;
}

}  // namespace

void NoteOwnTemporary(const std::string& linuxPath) {
  OwnTemporaries& t = Temporaries();
  // A forked child inherits the list and the exit handler. It drops the parent's paths here, and
  // as its pid field is no longer 0, it does not register the handler a second time.
  if (t.pid != getpid()) {
    // The first of this process (a forked one starts with none of its own).
    if (t.pid == 0)
      std::atexit(RemoveOwnTemporaries);
    t.pid = getpid();
    t.paths.clear();
  }
  t.paths.push_back(linuxPath);
}

void RemoveOwnTemporaries() {
  OwnTemporaries& t = Temporaries();
  // A child that noted no file of its own still carries the parent's pid here and must leave the
  // parent's files in place.
  if (t.pid != getpid())
    return;
  for (const std::string& p : t.paths)
    unlink(p.c_str());
  t.paths.clear();
}

// The flag and the cached folder must be cleared before Load: it returns at once while loaded is
// set, and it finds the INI through ConfigDir, which then reads the environment again.
void ResetState() {
  g.loaded = false;
  g.configDir.clear();
  g.tempDir.clear();
  g.notReady = {};
  Load();
}

void SetDriveNotReady(int drive, bool on) {
  if (drive >= 0 && drive < 26)
    g.notReady[drive] = on;
}

// Tells whether the drive is configured, not whether it can be read: a drive marked not ready, or
// one whose folder is gone, still exists. RootOf makes those checks.
bool DriveExists(int drive) {
  Load();
  return drive >= 0 && drive < 26 && !g.roots[drive].empty();
}

bool DriveRemovable(int drive) { return DriveExists(drive) && drive < 2; }

// An empty string means that the number is out of range or that the drive has no folder.
std::string DriveLinuxRoot(int drive) {
  Load();
  return (drive >= 0 && drive < 26) ? g.roots[drive] : std::string();
}

int CurrentDrive() {
  Load();
  return g.current;
}

int SelectDrive(int drive) {
  if (!DriveExists(drive))
    return 15;
  g.current = drive;
  return 0;
}

// The result has neither drive letter nor leading backslash: "WORK" and "SRC" give "WORK\SRC", and
// the root gives an empty string. An empty string is thus no sign of an error; the return value
// is.
int CurrentDir(int drive, std::string& oemPath) {
  oemPath.clear();
  if (!DriveExists(drive))
    return 15;
  for (const std::string& c : g.cwd[drive]) {
    if (!oemPath.empty())
      oemPath += '\\';
    oemPath += c;
  }
  return 0;
}

// Resolves a DOS path by its text, without looking for the named files. The result is absolute:
// either share or drive names the base, and parts holds the components below it. Codes: 2 or 3 for
// a bad path, 15 for a bad drive, 53 for a malformed share name.
int Parse(const std::string& dosPath, DosPath& out) {
  Load();
  out = DosPath{};
  if (dosPath.empty())
    return 2;
  if (dosPath.size() > kMaxPath)
    return 3;
  size_t i = 0;
  bool absolute = false;
  if (dosPath.size() >= 2 && IsSep(dosPath[0]) && IsSep(dosPath[1])) {
    // \\server\share\...
    size_t s = 2;
    while (s < dosPath.size() && !IsSep(dosPath[s]))
      ++s;
    size_t e = s + 1;
    while (e < dosPath.size() && !IsSep(dosPath[e]))
      ++e;
    // In "\\srv\shr\dir", s is 5 and e is 9, so parsing goes on at "\dir". An empty server, a
    // missing share or an empty share is refused. Whether the share is configured is left to
    // RootOf.
    if (s == 2 || s >= dosPath.size() || e == s + 1)
      return 53;
    out.share = "\\\\" + cp::OemUpper(dosPath.substr(2, s - 2)) + "\\" + cp::OemUpper(dosPath.substr(s + 1, e - s - 1));
    i = e;
    absolute = true;
  } else if (dosPath.size() >= 2 && dosPath[1] == ':') {
    unsigned char l = static_cast<unsigned char>(dosPath[0]);
    if (!std::isalpha(l))
      return 15;
    out.drive = std::toupper(l) - 'A';
    i = 2;
  } else {
    out.drive = g.current;
  }
  if (out.share.empty()) {
    if (out.drive < 0 || out.drive >= 26 || g.roots[out.drive].empty())
      return 15;
    if (i < dosPath.size() && IsSep(dosPath[i]))
      absolute = true;
    // "C:FOO" starts from the current directory of C: even when another drive is current, while
    // "C:\FOO" starts from the root.
    if (!absolute)
      out.parts = g.cwd[out.drive];
  }
  // Splitting comes first so that the next loop knows which component is last. Repeated and
  // trailing separators vanish: "C:\DIR\" gives the same parts as "C:\DIR".
  std::vector<std::string> comps;
  while (i < dosPath.size()) {
    while (i < dosPath.size() && IsSep(dosPath[i]))
      ++i;
    size_t j = i;
    while (j < dosPath.size() && !IsSep(dosPath[j]))
      ++j;
    if (j > i)
      comps.push_back(dosPath.substr(i, j - i));
    i = j;
  }
  for (size_t k = 0; k < comps.size(); ++k) {
    const std::string& c = comps[k];
    if (c == ".")
      continue;
    if (c == "..") {
      // At the root ".." has no effect, so a path cannot climb out of its drive or share.
      if (!out.parts.empty())
        out.parts.pop_back();
      continue;
    }
    if (int e = ValidateComponent(c, k + 1 == comps.size()))
      return e;
    out.parts.push_back(c);
  }
  // The length is checked again because a short relative path grows by the current directory put
  // in front of it.
  if (Format(out).size() > kMaxPath)
    return 3;
  return 0;
}

// The inverse of Parse, used to hand a parsed path on as absolute text. A root keeps its
// backslash, as in "C:\", because "C:" alone would mean the current directory. Without a share,
// drive must be 0 to 25.
std::string Format(const DosPath& p) {
  std::string s = p.share.empty() ? std::string(1, static_cast<char>('A' + p.drive)) + ":" : p.share;
  if (p.parts.empty())
    return s + "\\";
  for (const std::string& c : p.parts)
    s += "\\" + c;
  return s;
}

// Gives the Linux folder under a drive or share and checks that it is there now. A missing folder
// is 53 for a share but 21, not ready, for a drive; a drive without a root is 15.
int RootOf(const DosPath& p, std::string& linuxRoot) {
  Load();
  if (!p.share.empty()) {
    for (const auto& [name, folder] : g.shares)
      if (name == p.share) {
        linuxRoot = folder;
        struct stat st;
        return (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : 53;
      }
    return 53;
  }
  if (p.drive < 0 || p.drive >= 26 || g.roots[p.drive].empty())
    return 15;
  if (g.notReady[p.drive])
    return 21;
  linuxRoot = g.roots[p.drive];
  struct stat st;
  if (stat(linuxRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return 21;
  return 0;
}

// Gives a usable DOS name for any directory entry, by its own spelling or else by its alias.
// LookupName accepts both forms.
std::string OemNameOf(const std::string& linuxName) {
  std::string oem;
  return Spell(linuxName, oem) ? oem : AliasOf(linuxName);
}

// The extension does not count, nor do blanks before it: "nul.tar.gz" and "CON .TXT" are devices.
// The caller must pass a bare name, as a folder in front is not removed.
bool IsDeviceName(const std::string& oemName) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3",
                                         "COM4", "LPT1", "LPT2", "LPT3"};
  std::string base = cp::OemUpper(oemName.substr(0, oemName.find('.')));
  while (!base.empty() && base.back() == ' ')
    base.pop_back();
  for (const char* d : kDevices)
    if (base == d)
      return true;
  return false;
}

namespace {

// Lookup's work; realDir tells whether the name was found as a folder that is
// no symbolic link (so a caller need not ask again what it is).
int LookupName(const std::string& linuxDir, const std::string& oemName, bool last, bool forCreate,
               std::string& linuxName, bool* realDir) {
  *realDir = false;
  const int notFound = last ? 2 : 3;
  std::string utf8 = cp::OemToUtf8(oemName);
  struct stat st;
  // The exact spelling is tried first. It is quick, and it lets a caller reach either of two files
  // that differ only in case. lstat also finds a link whose target is missing.
  if (lstat(Join(linuxDir, utf8).c_str(), &st) == 0) {
    linuxName = utf8;
    *realDir = S_ISDIR(st.st_mode);
    return 0;
  }
  if (errno == ENOTDIR)
    return 3;
  // The name in lower case, as the layer creates names the system's code spells
  // in capitals (temporary files, backups): found without reading the folder.
  const bool capitals = cp::OemUpper(oemName) == oemName;
  const std::string lowered = cp::OemToUtf8(cp::OemLower(oemName));
  if (capitals && lowered != utf8 && lstat(Join(linuxDir, lowered).c_str(), &st) == 0) {
    linuxName = lowered;
    *realDir = S_ISDIR(st.st_mode);
    return 0;
  }
  DIR* dir = opendir(linuxDir.c_str());
  // A missing folder is a path error even when the wanted name is the last one.
  if (!dir)
    return errno == ENOENT || errno == ENOTDIR ? 3 : ErrorFromErrno(errno);
  const std::string want = cp::OemUpper(oemName);
  const bool alias = LooksLikeAlias(want);
  int matches = 0;
  std::string match;
  while (struct dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    std::string oem;
    bool spelt = Spell(name, oem);
    // A name that DOS can spell is compared by that spelling; an alias is tried just for the
    // others, so a file does not answer to two names.
    if (spelt ? cp::OemUpper(oem) == want : (alias && cp::OemUpper(AliasOf(name)) == want)) {
      ++matches;
      match = name;
    }
  }
  closedir(dir);
  // realDir stays false on this way, even for a folder, so ToLinux asks with stat.
  if (matches == 1) {
    linuxName = match;
    return 0;
  }
  if (matches > 1)
    return notFound;  // two names differ only in case: ambiguous
  // DOS ignores trailing dots and blanks: "README." names "README".
  size_t keep = oemName.find_last_not_of(". ");
  // The shortened name has no trailing dots or blanks left, so this recurses once. It comes after
  // the scan, so a Linux name that really ends in a dot is found first, and before creation, so
  // "NEW." is created as "new".
  if (keep != std::string::npos && keep + 1 < oemName.size())
    return LookupName(linuxDir, oemName.substr(0, keep + 1), last, forCreate, linuxName, realDir);
  if (last && forCreate) {
    // A name with a small letter is kept as it was typed; one all in capitals,
    // as the system's code spells its own names, is created in lower case.
    linuxName = capitals ? lowered : utf8;
    return 0;
  }
  return notFound;
}

}  // namespace

// With last and forCreate set, 0 may also mean that no such file exists and linuxName is the name
// to create it under.
int Lookup(const std::string& linuxDir, const std::string& oemName, bool last, bool forCreate,
           std::string& linuxName) {
  bool realDir = false;
  return LookupName(linuxDir, oemName, last, forCreate, linuxName, &realDir);
}

// Walks down one component at a time, because each level may be spelt differently on disk.
// linuxPath is set on success alone. With forCreate the last name may not exist yet, but the
// folders before it must.
int ToLinux(const std::string& dosPath, std::string& linuxPath, bool forCreate) {
  DosPath p;
  if (int e = Parse(dosPath, p))
    return e;
  std::string cur;
  if (int e = RootOf(p, cur))
    return e;
  for (size_t k = 0; k < p.parts.size(); ++k) {
    const bool last = k + 1 == p.parts.size();
    std::string name;
    bool realDir = false;
    if (int e = LookupName(cur, p.parts[k], last, forCreate, name, &realDir))
      return e;
    cur = Join(cur, name);
    // stat follows links, so a symbolic link to a folder may stand in the middle of a path.
    if (!last && !realDir) {
      struct stat st;
      if (stat(cur.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 3;
    }
  }
  linuxPath = cur;
  return 0;
}

// The inverse of ToLinux for drives; shares are not searched. An empty string means that no drive
// holds the path.
std::string FromLinux(const std::string& linuxPath) {
  Load();
  const std::string path = NormaliseLinux(linuxPath);
  int best = -1;
  size_t bestLen = 0;
  for (int d = 0; d < 26; ++d) {
    const std::string& r = g.roots[d];
    if (r.empty())
      continue;
    bool holds = r == "/" || path == r || path.compare(0, r.size() + 1, r + "/") == 0;
    size_t len = r == "/" ? 0 : r.size();
    // The deepest root wins: with C: on "/" and D: on "/home/u", "/home/u/a.txt" becomes
    // "D:\a.txt". Between equal roots the current drive is preferred, then the lowest letter.
    if (holds && (best < 0 || len > bestLen || (len == bestLen && d == g.current))) {
      best = d;
      bestLen = len;
    }
  }
  if (best < 0)
    return std::string();
  DosPath p;
  p.drive = best;
  std::string rest = g.roots[best] == "/" ? path : path.substr(g.roots[best].size());
  for (const std::string& c : SplitLinux(rest.empty() ? "/" : rest))
    p.parts.push_back(OemNameOf(c));
  return Format(p);
}

// Sets the directory of the drive named in the path without making that drive current. The old
// directory stays until all checks have passed.
int ChangeDir(const std::string& dosPath) {
  DosPath p;
  if (int e = Parse(dosPath, p))
    return e == 2 ? 3 : e;
  if (!p.share.empty())
    return 3;
  std::string linux;
  int e = ToLinux(Format(p), linux);
  if (e)
    return e == 2 ? 3 : e;
  struct stat st;
  if (stat(linux.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return 3;
  // Keep the names as they are on disk, so the directory reads back as it is.
  std::vector<std::string> parts;
  // ToLinux builds its path from the drive's root, so cutting off that many characters leaves the
  // part below it. "WORK" typed for a folder "Work" is thus stored as "Work".
  std::string rest = g.roots[p.drive] == "/" ? NormaliseLinux(linux) : NormaliseLinux(linux).substr(g.roots[p.drive].size());
  for (const std::string& c : SplitLinux(rest.empty() ? "/" : rest))
    parts.push_back(OemNameOf(c));
  g.cwd[p.drive] = parts;
  return 0;
}

// Checks the stored directory of each drive, not just the current one. A drive at its root is
// passed over, as is one whose directory can no longer be resolved.
bool IsCurrentDir(const std::string& linuxPath) {
  Load();
  const std::string want = NormaliseLinux(linuxPath);
  for (int d = 0; d < 26; ++d) {
    if (g.roots[d].empty() || g.cwd[d].empty())
      continue;
    DosPath p;
    p.drive = d;
    p.parts = g.cwd[d];
    std::string linux;
    if (ToLinux(Format(p), linux) == 0 && NormaliseLinux(linux) == want)
      return true;
  }
  return false;
}

}  // namespace plat::dos

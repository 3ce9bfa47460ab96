// Profile files: parsing, lookup, and whole-file atomic rewrites.
#include "win/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win/codepage.h"
#include "kernel/cp_850.h"
#include "kernel/dospath.h"
#include "kernel/prof_file.h"

namespace plat::prof {
namespace {

// Profile files above this size are refused rather than read into memory.
constexpr off_t kMaxFileSize = 4 * 1024 * 1024;
constexpr size_t kCacheLimit = 16;

struct Line {
  enum Kind { Other, Section, Key } kind = Other;
  std::string raw;    // the line as it is in the file, without its line end
  bool cr = false;    // the line ended with CR LF
  std::string name;   // section or key name, blanks trimmed
  std::string value;  // key value, blanks trimmed
};

struct Ini {
  std::vector<Line> lines;
  bool crlf = false;  // line ends of the file, for lines we add
};

struct CachedFile {
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime;
  std::shared_ptr<const Ini> ini;
  bool settled;  // unchanged for a while when it was read
};

// File times move in coarse steps, so a file rewritten at once with the same size
// can keep its time stamp. A parsed file is reused only when it had not been
// changed for a while when it was read.
bool Settled(const struct timespec& mtime) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - mtime.tv_sec > 1;
}

struct ProfileState {
  std::map<std::string, CachedFile> cache;  // by Linux path
  // Bare profile names already found in the Windows directory, by folder and
  // upper-case name; used while the file is there.
  std::map<std::string, std::string> found;
};
ProfileState g;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b]))
    ++b;
  while (e > b && IsBlank(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

// Case folding of the ANSI letters, for section and key names.
char Fold(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z')
    return static_cast<char>(u + 32);
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
    return static_cast<char>(u + 32);
  return c;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i]))
      return false;
  return true;
}

void Classify(Line& l) {
  std::string t = Trim(l.raw);
  l.kind = Line::Other;
  if (t.empty() || t[0] == ';')
    return;
  if (t[0] == '[') {
    size_t close = t.find(']');
    l.kind = Line::Section;
    l.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return;
  }
  size_t eq = t.find('=');
  if (eq == std::string::npos || eq == 0)
    return;
  l.kind = Line::Key;
  l.name = Trim(t.substr(0, eq));
  l.value = Trim(t.substr(eq + 1));
}

Ini ParseText(const std::string& text) {
  Ini ini;
  size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    bool hasEnd = j != std::string::npos;
    if (!hasEnd)
      j = text.size();
    Line l;
    l.raw = text.substr(i, j - i);
    if (!l.raw.empty() && l.raw.back() == '\r') {
      l.raw.pop_back();
      l.cr = true;
    }
    if (first && hasEnd)
      ini.crlf = l.cr;
    first = false;
    Classify(l);
    ini.lines.push_back(std::move(l));
    i = j + 1;
  }
  return ini;
}

std::string Render(const Ini& ini) {
  std::string out;
  for (const Line& l : ini.lines) {
    out += l.raw;
    out += l.cr ? "\r\n" : "\n";
  }
  return out;
}

// Reads the file (through the cache, so repeated reads parse it once). Returns 0,
// or an errno; a missing file gives an empty profile and exists = false.
int Load(const std::string& path, std::shared_ptr<const Ini>& ini, bool& exists) {
  exists = false;
  static const auto kEmpty = std::make_shared<const Ini>();
  ini = kEmpty;
  struct stat pre;
  auto hit = g.cache.find(path);
  if (hit != g.cache.end() && hit->second.settled && stat(path.c_str(), &pre) == 0 && S_ISREG(pre.st_mode) &&
      hit->second.dev == pre.st_dev && hit->second.ino == pre.st_ino && hit->second.size == pre.st_size &&
      hit->second.mtime.tv_sec == pre.st_mtim.tv_sec && hit->second.mtime.tv_nsec == pre.st_mtim.tv_nsec) {
    exists = true;
    ini = hit->second.ini;
    return 0;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return errno == ENOENT ? 0 : errno;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    return e;
  }
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
    close(fd);
    return S_ISREG(st.st_mode) ? EFBIG : EINVAL;
  }
  exists = true;
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      int e = errno;
      close(fd);
      return e;
    }
    if (n == 0)
      break;
    text.append(buf, static_cast<size_t>(n));
    if (static_cast<off_t>(text.size()) > kMaxFileSize) {
      close(fd);
      return EFBIG;
    }
  }
  close(fd);
  ini = std::make_shared<const Ini>(ParseText(text));
  if (g.cache.size() >= kCacheLimit && g.cache.find(path) == g.cache.end())
    g.cache.erase(g.cache.begin());
  g.cache[path] = CachedFile{st.st_dev, st.st_ino, st.st_size, st.st_mtim, ini, Settled(st.st_mtim)};
  return 0;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the profile to a sibling temporary file and moves it over the target,
// so a reader sees either the old or the new file, never a part. onlyIfMissing:
// the new file is put in place only when no file is there yet.
bool Save(const std::string& path, const Ini& ini, bool onlyIfMissing = false) {
  // A file the reader would refuse is never written: the old one stays readable.
  const std::string text = Render(ini);
  if (text.size() > static_cast<size_t>(kMaxFileSize))
    return false;
  std::string target = path;
  struct stat lst;
  if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Rewrite the file a link points at, not the link.
    char* real = realpath(path.c_str(), nullptr);
    if (real) {
      target = real;
      std::free(real);
    }
  }
  size_t slash = target.rfind('/');
  std::string dir = slash == 0 ? "/" : target.substr(0, slash);
  std::string tmp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0)
    return false;
  mode_t mode;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = WriteAll(fd, text) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) {
    if (onlyIfMissing)
      ok = link(tmp.c_str(), target.c_str()) == 0 || errno == EEXIST;
    else
      ok = rename(tmp.c_str(), target.c_str()) == 0;
  }
  if (!ok || onlyIfMissing)
    unlink(tmp.c_str());
  if (ok) {
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      fsync(dfd);
      close(dfd);
    }
  }
  g.cache.erase(path);
  g.cache.erase(target);
  return ok;
}

// The caller's name is trimmed as the file's names are, so "Fonts " finds [Fonts].
int FindSection(const Ini& ini, const std::string& section) {
  const std::string name = Trim(section);
  for (size_t i = 0; i < ini.lines.size(); ++i)
    if (ini.lines[i].kind == Line::Section && SameName(ini.lines[i].name, name))
      return static_cast<int>(i);
  return -1;
}

size_t SectionEnd(const Ini& ini, int start) {
  size_t i = static_cast<size_t>(start) + 1;
  while (i < ini.lines.size() && ini.lines[i].kind != Line::Section)
    ++i;
  return i;
}

int FindKey(const Ini& ini, int section, const std::string& key) {
  if (section < 0)
    return -1;
  size_t end = SectionEnd(ini, section);
  for (size_t i = static_cast<size_t>(section) + 1; i < end; ++i)
    if (ini.lines[i].kind == Line::Key && SameName(ini.lines[i].name, key))
      return static_cast<int>(i);
  return -1;
}

Line MakeLine(const std::string& raw, bool cr) {
  Line l;
  l.raw = raw;
  l.cr = cr;
  Classify(l);
  return l;
}

// Applies one write; false when it changes nothing.
bool Apply(Ini& ini, const std::string& section, const char* key, const char* value) {
  int s = FindSection(ini, section);
  if (!key) {
    if (s < 0)
      return false;
    ini.lines.erase(ini.lines.begin() + s, ini.lines.begin() + static_cast<long>(SectionEnd(ini, s)));
    return true;
  }
  const std::string k = Trim(key);
  int at = FindKey(ini, s, k);
  if (!value) {
    if (at < 0)
      return false;
    ini.lines.erase(ini.lines.begin() + at);
    return true;
  }
  const std::string raw = k + "=" + value;
  if (at >= 0) {
    if (ini.lines[static_cast<size_t>(at)].value == Trim(value))
      return false;
    bool cr = ini.lines[static_cast<size_t>(at)].cr;
    ini.lines[static_cast<size_t>(at)] = MakeLine(raw, cr);
    return true;
  }
  if (s < 0) {
    if (!ini.lines.empty() && !Trim(ini.lines.back().raw).empty())
      ini.lines.push_back(MakeLine("", ini.crlf));
    ini.lines.push_back(MakeLine("[" + Trim(section) + "]", ini.crlf));
    ini.lines.push_back(MakeLine(raw, ini.crlf));
    return true;
  }
  // After the section's last non-blank line, so blank separators stay below it.
  size_t pos = static_cast<size_t>(s) + 1;
  size_t end = SectionEnd(ini, s);
  for (size_t i = pos; i < end; ++i)
    if (!Trim(ini.lines[i].raw).empty())
      pos = i + 1;
  ini.lines.insert(ini.lines.begin() + static_cast<long>(pos), MakeLine(raw, ini.crlf));
  return true;
}

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// Names and values that would change the file's structure are refused.
bool ValidWrite(const char* section, const char* key, const char* value) {
  if (HasLineBreak(section) || std::strchr(section, ']'))
    return false;
  if (key) {
    std::string k = Trim(key);
    if (HasLineBreak(key) || std::strchr(key, '=') || k.empty() || k[0] == '[' || k[0] == ';')
      return false;
  }
  return !HasLineBreak(value);
}

// The Linux file of a profile name: a bare name is in the Windows directory.
int Resolve(LPCSTR fileName, bool forCreate, std::string& path) {
  if (!fileName || !*fileName)
    return 2;
  std::string oem(std::strlen(fileName), '\0');
  AnsiToOemBuff(fileName, oem.data(), static_cast<UINT>(oem.size()));
  if (oem.find_first_of("\\/:") == std::string::npos) {
    if (oem.size() > dos::kMaxPath)
      return 3;
    std::string dir = dos::ConfigDir(), name;
    const std::string key = dir + "/" + cp::OemUpper(oem);
    auto it = g.found.find(key);
    struct stat st;
    if (it != g.found.end() && lstat(it->second.c_str(), &st) == 0) {
      path = it->second;
      return 0;
    }
    if (int e = dos::Lookup(dir, oem, true, forCreate, name))
      return e;
    path = dir + "/" + name;
    if (lstat(path.c_str(), &st) == 0) {
      if (g.found.size() >= kCacheLimit)
        g.found.erase(g.found.begin());
      g.found[key] = path;
    }
    return 0;
  }
  return dos::ToLinux(oem, path, forCreate);
}

int CopyString(const std::string& s, LPSTR buffer, int size) {
  size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// Names as NUL-terminated strings and one more NUL; a list that does not fit is
// cut so that both terminators stay inside the buffer.
int CopyList(const std::vector<std::string>& names, LPSTR buffer, int size) {
  std::string all;
  for (const std::string& n : names) {
    all += n;
    all += '\0';
  }
  if (all.size() + 1 <= static_cast<size_t>(size)) {
    std::memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = '\0';
    if (all.empty() && size > 1)
      buffer[1] = '\0';
    return static_cast<int>(all.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, all.data(), static_cast<size_t>(size - 2));
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

int GetString(const std::string& path, LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, int size) {
  std::shared_ptr<const Ini> file;
  bool exists;
  Load(path, file, exists);  // an unreadable file reads as an empty one
  const Ini& ini = *file;
  if (!section) {
    std::vector<std::string> names;
    for (const Line& l : ini.lines)
      if (l.kind == Line::Section)
        names.push_back(l.name);
    return CopyList(names, buffer, size);
  }
  int s = FindSection(ini, section);
  if (!key) {
    std::vector<std::string> names;
    if (s >= 0)
      for (size_t i = static_cast<size_t>(s) + 1, end = SectionEnd(ini, s); i < end; ++i)
        if (ini.lines[i].kind == Line::Key)
          names.push_back(ini.lines[i].name);
    return CopyList(names, buffer, size);
  }
  int at = FindKey(ini, s, Trim(key));
  return CopyString(at >= 0 ? ini.lines[static_cast<size_t>(at)].value : std::string(def ? def : ""), buffer,
                    size);
}

UINT GetInt(const std::string& path, LPCSTR section, LPCSTR key, int def) {
  if (!section || !key)
    return static_cast<UINT>(def);
  std::shared_ptr<const Ini> file;
  bool exists;
  if (Load(path, file, exists) != 0)
    return static_cast<UINT>(def);
  const Ini& ini = *file;
  int at = FindKey(ini, FindSection(ini, section), Trim(key));
  if (at < 0 || ini.lines[static_cast<size_t>(at)].value.empty())
    return static_cast<UINT>(def);
  const std::string& v = ini.lines[static_cast<size_t>(at)].value;
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+'))
    negative = v[i++] == '-';
  uint16_t n = 0;  // 16 bits, wrapping as the period's integer did
  while (i < v.size() && v[i] >= '0' && v[i] <= '9')
    n = static_cast<uint16_t>(n * 10 + (v[i++] - '0'));
  if (negative)
    n = static_cast<uint16_t>(-n);
  return n;
}

BOOL WriteString(const std::string& path, LPCSTR section, LPCSTR key, LPCSTR value) {
  std::shared_ptr<const Ini> file;
  bool exists;
  if (Load(path, file, exists) != 0)
    return FALSE;
  Ini ini = *file;
  if (!Apply(ini, section, key, value))
    return TRUE;
  return Save(path, ini) ? TRUE : FALSE;
}

// WIN.INI with the entries the system reads, created when missing.
std::string WinIni() {
  std::string dir = dos::ConfigDir(), name;
  if (dos::Lookup(dir, "WIN.INI", true, true, name) != 0)
    name = "win.ini";
  std::string path = dir + "/" + name;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    Ini ini = ParseText(
        "[windows]\n"
        "device=PostScript/PDF printer,PDFDRV,LPT1:\n"
        "\n"
        "[devices]\n"
        "PostScript/PDF printer=PDFDRV,LPT1:,FILE:\n"
        "\n"
        "[Embedding]\n");
    Save(path, ini, true);
  }
  return path;
}

}  // namespace

bool ReadLinux(const std::string& linuxPath, const std::string& section, const std::string& key,
               std::string& value) {
  std::shared_ptr<const Ini> file;
  bool exists;
  if (Load(linuxPath, file, exists) != 0 || !exists)
    return false;
  const Ini& ini = *file;
  int at = FindKey(ini, FindSection(ini, section), key);
  if (at < 0)
    return false;
  value = ini.lines[static_cast<size_t>(at)].value;
  return true;
}

std::vector<std::pair<std::string, std::string>> SectionLinux(const std::string& linuxPath,
                                                              const std::string& section) {
  std::vector<std::pair<std::string, std::string>> out;
  std::shared_ptr<const Ini> file;
  bool exists;
  if (Load(linuxPath, file, exists) != 0)
    return out;
  const Ini& ini = *file;
  int s = FindSection(ini, section);
  if (s < 0)
    return out;
  for (size_t i = static_cast<size_t>(s) + 1, end = SectionEnd(ini, s); i < end; ++i)
    if (ini.lines[i].kind == Line::Key)
      out.emplace_back(ini.lines[i].name, ini.lines[i].value);
  return out;
}

}  // namespace plat::prof

using namespace plat;

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size,
                            LPCSTR fileName) {
  if (!buffer || size <= 0)
    return 0;
  std::string path;
  if (prof::Resolve(fileName, false, path) != 0)
    path.clear();
  return prof::GetString(path, section, key, defaultValue, buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName) {
  std::string path;
  if (prof::Resolve(fileName, false, path) != 0)
    return static_cast<UINT>(defaultValue);
  return prof::GetInt(path, section, key, defaultValue);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section || !prof::ValidWrite(section, key, value))
    return FALSE;
  std::string path;
  if (prof::Resolve(fileName, true, path) != 0)
    return FALSE;
  return prof::WriteString(path, section, key, value);
}

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size) {
  if (!buffer || size <= 0)
    return 0;
  return prof::GetString(prof::WinIni(), section, key, defaultValue, buffer, size);
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue) {
  return prof::GetInt(prof::WinIni(), section, key, defaultValue);
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
  if (!section || !prof::ValidWrite(section, key, value))
    return FALSE;
  return prof::WriteString(prof::WinIni(), section, key, value);
}

namespace {

UINT CopyDirectory(LPSTR buffer, UINT size) {
  std::string oem = dos::FromLinux(dos::ConfigDir());
  std::string ansi(oem.size(), '\0');
  OemToAnsiBuff(oem.data(), ansi.data(), static_cast<UINT>(oem.size()));
  if (!buffer || size < ansi.size() + 1)
    return static_cast<UINT>(ansi.size() + 1);
  std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
  return static_cast<UINT>(ansi.size());
}

}  // namespace

UINT GetWindowsDirectory(LPSTR buffer, UINT size) { return CopyDirectory(buffer, size); }
UINT GetSystemDirectory(LPSTR buffer, UINT size) { return CopyDirectory(buffer, size); }

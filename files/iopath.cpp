// Paths: normalising DOS path text, testing, splitting and extending names.
#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "files/iofile.h"
#include "win/windows.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Appends text to out (capacity IO_PATH_SIZE); false when it does not fit.
bool Append(char* out, size_t& len, const char* text, size_t n) {
  if (len + n >= static_cast<size_t>(IO_PATH_SIZE)) return false;
  std::memcpy(out + len, text, n);
  len += n;
  out[len] = 0;
  return true;
}

}  // namespace

int IOParsePath(const char* text, char* out) {
  if (text == nullptr || std::strlen(text) >= 255 || text[0] == 0) {
    ErrPush1(ERR_ERROR, ERR_BAD_PATH, text != nullptr ? text : "");
    return ERR_BAD_PATH;
  }
  char work[IO_PATH_SIZE];
  size_t len = 0;
  work[0] = 0;
  const char* p = text;
  bool ok = true;
  if (IsSeparator(p[0]) && IsSeparator(p[1])) {  // "\\server\share\..." kept as given
    ok = Append(work, len, "\\\\", 2);
    p += 2;
  } else {
    char drive;
    if (p[0] != 0 && p[1] == ':') {
      drive = static_cast<char>(p[0] >= 'a' && p[0] <= 'z' ? p[0] - 32 : p[0]);
      if (drive < 'A' || drive > 'Z') ok = false;
      p += 2;
    } else {
      drive = static_cast<char>('A' + DosGetDrive());
    }
    char head[3] = {drive, ':', 0};
    ok = ok && Append(work, len, head, 2);
    if (ok && !IsSeparator(*p)) {  // relative: from the drive's current directory
      char cur[IO_PATH_SIZE];
      if (DosGetCurrentDir(static_cast<BYTE>(drive - 'A' + 1), cur, sizeof cur) != 0) ok = false;
      ok = ok && Append(work, len, "\\", 1) && (cur[0] == 0 || Append(work, len, cur, std::strlen(cur)));
    }
  }
  const size_t root = 2;  // never climb above the drive or the "\\" prefix
  // Components, with "." dropped and ".." taking one back.
  while (ok && *p) {
    while (IsSeparator(*p)) ++p;
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    size_t n = static_cast<size_t>(p - start);
    if (n == 0) break;
    if (n == 1 && start[0] == '.') continue;
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      while (len > root && work[len - 1] != '\\') --len;
      if (len > root) --len;
      work[len] = 0;
      continue;
    }
    if (std::memchr(start, ':', n) != nullptr) ok = false;
    ok = ok && Append(work, len, "\\", 1) && Append(work, len, start, n);
  }
  if (ok && len == 2 && work[1] == ':') ok = Append(work, len, "\\", 1);
  if (!ok) {
    ErrPush1(ERR_ERROR, ERR_BAD_PATH, text != nullptr ? text : "");
    return ERR_BAD_PATH;
  }
  std::memcpy(out, work, len + 1);
  return 0;
}

int IOCheckPath(const char* path, int* isDirectory) {
  if (isDirectory) *isDirectory = 0;
  size_t n = std::strlen(path);
  if (n == 3 && path[1] == ':' && path[2] == '\\') {  // a drive's root
    if (isDirectory) *isDirectory = 1;
    return 0;
  }
  DOSFINDDATA data{};
  if (DosFindFirst(path, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY, &data) != 0)
    return ERR_PATH_NOT_FOUND;
  if (isDirectory) *isDirectory = (data.attributes & DOS_ATTR_DIRECTORY) ? 1 : 0;
  DosFindClose(&data);
  return 0;
}

int IOSetCurDir(const char* path) {
  if (path[0] != 0 && path[1] == ':') DosSelectDrive(static_cast<BYTE>((path[0] & ~0x20) - 'A'));
  WORD e = DosChangeDir(path);
  if (e != 0) {
    ErrPush(ERR_ERROR, static_cast<uint16_t>(ERR_DOS_BASE + e));
    return ERR_DOS_BASE + e;
  }
  return 0;
}

void IOChangeExt(const char* name, const char* ext, char* out, int force) {
  char work[IO_PATH_SIZE];
  std::snprintf(work, sizeof work, "%s", name);
  char* base = work;
  for (char* q = work; *q; ++q)
    if (IsSeparator(*q) || *q == ':') base = q + 1;
  char* dot = std::strrchr(base, '.');
  if (dot != nullptr && !force) {
    std::snprintf(out, IO_PATH_SIZE, "%s", work);
    return;
  }
  if (dot != nullptr) *dot = 0;
  size_t n = std::strlen(work);
  std::memcpy(out, work, n + 1);
  if (n + 1 < static_cast<size_t>(IO_PATH_SIZE)) std::snprintf(out + n, IO_PATH_SIZE - n, ".%s", ext);
}

void IOAppendPath(char* directory, const char* name) {
  size_t n = std::strlen(directory);
  if (n > 0 && !IsSeparator(directory[n - 1]) && n + 1 < static_cast<size_t>(IO_PATH_SIZE)) {
    directory[n++] = '\\';
    directory[n] = 0;
  }
  std::snprintf(directory + n, IO_PATH_SIZE - n, "%s", name);
}

int IOSplitPath(const char* path, char* directory, char* name) {
  char full[IO_PATH_SIZE];
  if (IOParsePath(path, full) != 0) return 1;
  char* last = std::strrchr(full, '\\');
  if (last == nullptr) return 1;
  if (name) std::snprintf(name, IO_PATH_SIZE, "%s", last + 1);
  if (last == full + 2) last[1] = 0;  // keep the root's "\"
  else *last = 0;
  if (directory) std::snprintf(directory, IO_PATH_SIZE, "%s", full);
  return 0;
}


// Portfolio import and export.
#include "files/filters/portfol.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/loadres.h"
#include "app/tavapp.h"
#include "files/filedlg.h"
#include "files/filters/dosdrw.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pagecmd.h"
#include "pres/pres.h"

namespace {

// Turns an index of drawings into pages and pages back into drawings with an index. Import loads
// the whole index into memory, checks its header, then walks the records with a bounds-checked
// cursor, noting where the name and directory lists begin. A second walk reads both lists in step
// and puts each drawing it can open on a new page. Export fixes the file names and asks about
// replacements before it writes the first drawing; the index comes last, so it lists only drawings
// already written.
constexpr size_t kMaxIndex = 1u << 20;
constexpr uint16_t kStrExport = 194;  // "File Export"

// Low byte first: the bytes 11 and 1 give 267. The caller must have checked that two bytes are
// there.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The index file's bytes; false when it cannot be read.
bool ReadAll(IOFile* file, std::vector<uint8_t>* out) {
  uint32_t size = 0;
  if (IOGetSize(file, &size) != 0 || size > kMaxIndex) return false;
  out->resize(size);
  uint32_t done = 0;
  while (done < size) {
    uint16_t got = 0;
    // The transfer count is 16 bits wide, so the file is read in pieces of at most 32768 bytes.
    const uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(size - done, 32768));
    // A read of no bytes counts as a failure; otherwise a file shorter than its stated size would
    // keep the loop running forever.
    if (IOSeek(file, done, 0, nullptr) != 0 || IORead(file, out->data() + done, want, &got) != 0 || got == 0) return false;
    done += got;
  }
  return true;
}

// A read position in a borrowed buffer, which must outlive it. A read that fails leaves pos where
// it was, and pos never passes the buffer's end, so the subtraction in Has cannot wrap.
struct Cursor {
  const std::vector<uint8_t>& b;
  size_t pos;
  bool Has(size_t n) const { return n <= b.size() - pos; }
  bool Word(uint16_t* v) {
    if (!Has(2)) return false;
    *v = U16(b.data() + pos);
    pos += 2;
    return true;
  }
  // One string of a list: a length byte, the text and its NUL.
  bool String(std::string* out) {
    if (!Has(1)) return false;
    const size_t n = b[pos];
    // A text of 3 characters takes 5 bytes: its length, the text and the NUL.
    if (!Has(n + 2)) return false;
    if (out != nullptr) out->assign(reinterpret_cast<const char*>(b.data() + pos + 1), n);
    pos += n + 2;
    return true;
  }
};

// A drawing read onto a new page of the list.
GPage* NewPage(PresInst* pres, GPageList* list, const std::string& name, const std::string& path) {
  GPage* page = GPageCreate(pres, name.substr(0, GPAGE_NAME_SIZE - 1).c_str());
  if (page == nullptr) return nullptr;
  // Positions count from 1, so count + 1 appends. Until the insertion succeeds the page belongs to
  // this function, which must delete it.
  if (!GPageListInsert(list, GPageListCount(list) + 1, page)) {
    GPageDelete(page);
    return nullptr;
  }
  GETFLDRW(pres, 0, page->context, path.c_str());
  return page;
}

// Directory and name of a list entry as one path; empty when it cannot be one.
std::string Join(const std::string& directory, const std::string& name) {
  if (name.size() > 79 || directory.size() + name.size() > 255) return "";
  char full[IO_PATH_SIZE];
  if (IOParsePath((directory + name).c_str(), full) != 0) {
    // The empty result already tells the caller, so the parse error is dropped.
    ErrClear();
    return "";
  }
  return full;
}

// Only a regular file is read: a pipe or device named by a portfolio could block.
bool Openable(const std::string& path) {
  uint16_t kind = 0;
  const bool ok = !path.empty() && IOPathKind(path.c_str(), &kind) == 0 && kind == IO_KIND_FILE;
  // Clears what the query may have pushed, so that a missing drawing is skipped without a message.
  ErrClear();
  return ok;
}

}  // namespace

int BatchartCheckHeader(const uint8_t* h) {
  if (h == nullptr || U16(h) != 256) return 0;
  // The version bytes are signed: 2.1 is refused, 2.2 and 3.0 pass, and a major byte of 128 or
  // more is negative and refused.
  const auto major = static_cast<int8_t>(h[4]), minor = static_cast<int8_t>(h[5]);
  return (major == 2 && minor > 1) || major > 2 ? 1 : 0;
}

int BatchartImport(PresInst* pres, const char* path) {
  if (pres == nullptr || path == nullptr) return 0;
  IOFile* file = nullptr;
  if (uint32_t e = IOOpen(path, IO_STREAM_READ, &file)) {
    ErrClear();
    ErrPush1(ERR_ERROR, ERR_CANT_OPEN, path);
    return static_cast<int>(e);
  }
  std::vector<uint8_t> bytes;
  const bool read = ReadAll(file, &bytes);
  // Closed before the result is examined, so none of the returns below has a handle to release.
  IOClose(file, 0);
  ErrClear();
  // The size test must come first, as the other two read the header bytes. Comparing 9 bytes
  // includes the NUL after the name.
  if (!read || bytes.size() < 18 || !BatchartCheckHeader(bytes.data()) ||
      std::memcmp(bytes.data() + 6, "BATCHART", 9) != 0)
    return 0;
  GPage* remembered = pres->currentPage;
  Cursor c{bytes, 18};
  uint16_t a = 0, n = 0;
  // Two optional blocks may follow the header, tagged 267 and 258, each with its length. They are
  // skipped only as a pair; otherwise the records are taken to start at byte 18.
  if (c.Word(&a) && c.Word(&n) && a == 267 && c.Has(n)) {
    c.pos += n;
    uint16_t m = 0, r = 0;
    if (c.Word(&m) && c.Word(&r) && m == 258 && c.Has(r)) c.pos += r;
    else c.pos = 18;
  } else {
    c.pos = 18;
  }
  // Offset 0 means the list was not found; a real list always starts beyond the header.
  size_t names = 0, dirs = 0;
  uint16_t nameCount = 0, dirCount = 0;
  bool background = false;
  while (c.Has(10)) {
    const uint16_t format = U16(bytes.data() + c.pos), type = U16(bytes.data() + c.pos + 4),
                   count = U16(bytes.data() + c.pos + 8);
    c.pos += 10;
    // The background drawing's record ends the walk, whether or not the drawing could be read.
    if (type == 239) {
      std::string name, directory;
      if (c.String(&name) && c.String(&directory)) {
        const std::string full = Join(directory, name);
        if (Openable(full) && NewPage(pres, pres->masters, name, full) != nullptr) background = true;
      }
      break;
    }
    if (format == 265) {
      if (type == 201) names = c.pos, nameCount = count;
      if (type == 202) dirs = c.pos, dirCount = count;
      bool ok = true;
      // The strings are only stepped over here, to reach the next record; the offsets noted above
      // let the second walk read them.
      for (uint16_t i = 0; i < count && ok; ++i) ok = c.String(nullptr);
      if (!ok) {
        ErrPush(ERR_ERROR, ERR_PFL_READ);
        break;
      }
    } else {
      if (!c.Has(100)) break;
      c.pos += 100;
    }
  }
  GPage* last = nullptr;
  if (names != 0) {
    // Entry i of one list belongs to entry i of the other, so both strings are read before a
    // drawing can be skipped.
    Cursor nc{bytes, names}, dc{bytes, dirs};
    for (int i = 0; i < PFL_MAX_PAGES && i < nameCount; ++i) {
      std::string name, directory;
      if (!nc.String(&name) || name.empty()) break;
      if (dirs == 0 || i >= dirCount || !dc.String(&directory)) directory.clear();
      const std::string full = Join(directory, name);
      if (!Openable(full)) continue;  // a missing drawing is passed over
      GPage* page = NewPage(pres, pres->shownList, name, full);
      if (page == nullptr) continue;
      // NewPage appended the background to the masters, so it is the last one there.
      if (background) GPageSetMaster(page, GPageListNth(pres->masters, GPageListCount(pres->masters)));
      last = page;
    }
  }
  (void)last;
  if (remembered != nullptr) PageSetCurrent(pres, remembered);
  PresShowPageStatus(pres);
  return 1;
}

namespace {

// Writes the form Cursor::String reads. The cut at 255 keeps the length within its one byte; an
// empty string takes two bytes.
void PutString(std::vector<uint8_t>& out, const std::string& s) {
  const std::string t = s.substr(0, 255);
  out.push_back(static_cast<uint8_t>(t.size()));
  out.insert(out.end(), t.begin(), t.end());
  out.push_back(0);
}

void PutRecord(std::vector<uint8_t>& out, uint16_t format, uint16_t second, uint16_t type, uint16_t count) {
  for (uint16_t w : {format, second, type, uint16_t{1}, count}) {
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
}

// A page shows something of its own when it holds an object besides its background.
bool HasOwnObjects(GPage* page) {
  for (OogsObject* o = OogsLastObject(page->context); o != nullptr; o = OogsStepObject(o, 1))
    if (o != page->background) return true;
  return false;
}

}  // namespace

int PortfolioExport(PresInst* pres, const char* path) {
  if (pres == nullptr || path == nullptr) return -1;
  const int count = GPageListCount(pres->pages);
  if (count > PFL_MAX_PAGES) {
    ErrPush(ERR_WARNING, ERR_PFL_TOO_MANY);
    ErrShow();
  }
  // A longer presentation is only warned about; its first 100 pages are still exported.
  const int n = count < PFL_MAX_PAGES ? count : PFL_MAX_PAGES;
  char full[IO_PATH_SIZE], directory[IO_PATH_SIZE], file[IO_PATH_SIZE], base[IO_PATH_SIZE], ext[4];
  if (IOParsePath(path, full) != 0) return -1;
  IOSplitName(full, directory, file);
  IOSplitExt(file, base, ext);
  std::string dir = directory;
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/' && dir.back() != ':')) dir += '\\';
  const char* drw = LoadResString(APP_STRING_LIST, 109);
  const std::string drwExt = drw != nullptr && drw[0] ? drw : "DRW";
  // The drawings' names: the base cut to six characters, then 1, 2 ... from the second on.
  std::vector<std::string> names, paths;
  // QUARTERLY gives QUARTE.DRW, QUARTE1.DRW and so on; the hundredth is QUARTE99.DRW, so the base
  // stays within eight characters.
  for (int i = 1; i <= n; ++i) {
    std::string b = std::string(base).substr(0, 6);
    if (i > 1) b += std::to_string(i - 1);
    const std::string name = b + "." + drwExt;
    const std::string p = dir + name;
    if (b.empty() || p.size() >= IO_PATH_SIZE) {
      ErrPush1(ERR_ERROR, ERR_BAD_NAME, p.c_str());
      ErrShow();
      return -1;
    }
    names.push_back(name);
    paths.push_back(p);
  }
  const char* titleText = LoadResString(APP_STRING_LIST, kStrExport);
  const std::string title = titleText != nullptr && titleText[0] ? titleText : "File Export";
  // Asking about all the paths first means a refusal leaves no drawing overwritten.
  for (std::string& p : paths) {
    char asked[IO_PATH_SIZE];
    std::snprintf(asked, sizeof asked, "%s", p.c_str());
    if (FileDlgSaveReplace(title.c_str(), nullptr, asked) != 0) return -1;
  }
  std::vector<std::string> written, pageNames;
  // Counts drawings written, not pages: if page 2 of 3 has nothing of its own, page 3 takes the
  // second name.
  int number = 0;
  for (int i = 1; i <= n; ++i) {
    GPage* page = GPageListNth(pres->pages, i);
    if (page == nullptr) continue;
    GPageRebuildCharts(page, 0, 0);
    if (!HasOwnObjects(page)) continue;  // takes no number
    if (!DosDrwExport(pres, paths[number].c_str(), page)) {
      ErrShow();
      return -1;
    }
    written.push_back(names[number]);
    pageNames.push_back(std::string(page->name).substr(0, 31));
    ++number;
  }
  // Eighteen bytes that pass the import's own check: word 256, version 2.2, and the name with its
  // NUL at byte 6.
  std::vector<uint8_t> out = {0x00, 0x01, 14, 0, 2, 2};
  out.insert(out.end(), {'B', 'A', 'T', 'C', 'H', 'A', 'R', 'T', 0, 0, 25, 0});
  PutRecord(out, 265, 269, 201, PFL_MAX_PAGES);
  // The list has a fixed 100 entries; the empty ones after the last drawing stop the import's
  // second walk.
  for (int i = 0; i < PFL_MAX_PAGES; ++i) PutString(out, i < number ? written[i] : "");
  PutRecord(out, 265, 206, 7, PFL_MAX_PAGES);
  for (int i = 0; i < PFL_MAX_PAGES; ++i) PutString(out, i < number ? pageNames[i] : "");
  PutRecord(out, 266, 106, 200, 0);
  // The import steps over exactly 100 bytes after a record whose format is not 265.
  out.insert(out.end(), 100, 1);
  PutRecord(out, 265, 806, 202, PFL_MAX_PAGES);
  for (int i = 0; i < PFL_MAX_PAGES; ++i) PutString(out, dir);
  IOFile* index = nullptr;
  if (uint32_t e = IOOpen(full, IO_KIND_STREAM | IO_ACCESS_WRITE | IO_CREATE_EMPTY, &index)) {
    ErrClear();
    ErrPush1(ERR_ERROR, ERR_CANT_OPEN, full);
    return static_cast<int>(e);
  }
  uint32_t e = 0;
  for (size_t at = 0; e == 0 && at < out.size();) {
    const uint16_t len = static_cast<uint16_t>(std::min<size_t>(out.size() - at, 32768));
    uint16_t done = 0;
    e = IOWrite(index, out.data() + at, len, &done);
    // A short write without an error is treated as a full disk.
    if (e == 0 && done != len) e = ERR_DISK_FULL;
    at += len;
  }
  const uint32_t closed = IOClose(index, 0);
  // The close error counts only when writing succeeded, so the first failure is the one reported.
  if (e == 0) e = closed;
  if (e != 0) {
    // A partly written index is removed; the drawings already exported stay.
    IOSysDelete(full);
    return static_cast<int>(e);
  }
  return 0;
}

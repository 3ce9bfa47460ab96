// The loader of the resource library's string lists.
#include "app/loadres.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace {

void CheckToStderr(const char* file, int line) { std::fprintf(stderr, "%s: internal check failed at line %d\n", file, line); }

int ReportToStderr(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  return 1;
}

// One slot per list id.
struct ResTable {
  uint16_t count = 0;
  uint16_t refs = 0;
  std::vector<char> text;         // the resource's bytes and one NUL more
  std::vector<uint16_t> offsets;  // start of each string in text
};

struct LoadResState {
  std::map<uint16_t, ResTable> tables;
  LoadResCheckFn check = CheckToStderr;
  LoadResReportFn report = ReportToStderr;
};

LoadResState& State() {
  static LoadResState state;
  return state;
}

// Offsets of the first `count` strings. The scan stops at the end of the
// text; strings beyond it point at the NUL kept after the text, so they read
// as "". Returns whether the byte after the last counted string's NUL is 0xFF.
bool BuildIndex(const std::vector<char>& text, size_t size, uint16_t count, std::vector<uint16_t>& offsets) {
  offsets.assign(count, static_cast<uint16_t>(size));
  size_t at = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (at >= size)
      return false;
    offsets[i] = static_cast<uint16_t>(at);
    const void* nul = std::memchr(text.data() + at, 0, size - at);
    if (!nul)
      return false;
    at = static_cast<size_t>(static_cast<const char*>(nul) - text.data()) + 1;
  }
  return at < size && static_cast<unsigned char>(text[at]) == 0xFF;
}

void ReportWrongCount() { State().report("LOADRES: Wrong number of strings in table"); }

}  // namespace

int LoadResTable(HINSTANCE module, uint16_t id, uint16_t count) {
  LoadResState& s = State();
  auto it = s.tables.find(id);
  if (it != s.tables.end() && !it->second.text.empty()) {
    ResTable& t = it->second;
    if (count != t.count) {
      // A caller expecting another count gets an index of that many strings.
      std::vector<uint16_t> offsets;
      try {
        if (!BuildIndex(t.text, t.text.size() - 1, count, offsets))
          ReportWrongCount();
      } catch (const std::bad_alloc&) {
        return 0;
      }
      t.offsets = std::move(offsets);
      t.count = count;
    }
    ++t.refs;
    return 1;
  }

  HRSRC found = FindResource(module, MAKEINTRESOURCE(id), RT_RCDATA);
  if (!found) {
    s.check("loadres", 129);
    return 0;
  }
  DWORD size = SizeofResource(module, found);
  // Offsets are 16-bit, and one of them must be able to point past the text.
  if (size > 0xFFFE) {
    ReportWrongCount();
    return 0;
  }
  ResTable t;
  try {
    t.text.assign(size + 1, '\0');
    t.offsets.reserve(count);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  HFILE file = AccessResource(module, found);
  if (file == HFILE_ERROR)
    return 0;
  UINT got = size ? _lread(file, t.text.data(), size) : 0;
  _lclose(file);
  if (got != size)
    return 0;
  if (!BuildIndex(t.text, size, count, t.offsets))
    ReportWrongCount();
  t.count = count;
  t.refs = 1;
  s.tables[id] = std::move(t);
  return 1;
}

void LoadResTableRelease(uint16_t id) {
  LoadResState& s = State();
  auto it = s.tables.find(id);
  if (it == s.tables.end() || it->second.refs == 0)
    return;
  if (--it->second.refs == 0)
    s.tables.erase(it);
}

char* LoadResString(uint16_t id, uint16_t index) {
  LoadResState& s = State();
  auto it = s.tables.find(id);
  if (it == s.tables.end() || it->second.text.empty())
    return nullptr;
  ResTable& t = it->second;
  if (index >= t.count) {
    s.check("loadres", 215);
    return nullptr;
  }
  return t.text.data() + t.offsets[index];
}

char* LoadResStringCopy(uint16_t id, uint16_t index, uint16_t size, char* buffer) {
  if (!buffer || size == 0)
    return buffer;
  const char* text = LoadResString(id, index);
  size_t n = 0;
  if (text) {
    while (n + 1 < size && text[n])
      ++n;
    std::memcpy(buffer, text, n);
  }
  buffer[n] = '\0';
  return buffer;
}

HBITMAP LoadResBitmap(HINSTANCE module, uint16_t id) { return LoadBitmap(module, MAKEINTRESOURCE(id)); }

void LoadResSetDebugHooks(LoadResCheckFn check, LoadResReportFn report) {
  LoadResState& s = State();
  s.check = check ? check : CheckToStderr;
  s.report = report ? report : ReportToStderr;
}

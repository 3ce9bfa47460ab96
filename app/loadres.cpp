// The loader of the resource library's string lists.
#include "app/loadres.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "app/mm.h"

namespace {

void CheckToStderr(const char* file, int line) { std::fprintf(stderr, "%s: internal check failed at line %d\n", file, line); }

int ReportToStderr(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  return 1;
}

// One slot per list id. The text (the resource's bytes and one NUL more) and
// the index of string offsets are blocks of the global heap.
struct ResTable {
  uint16_t count = 0;
  uint16_t refs = 0;
  char* text = nullptr;
  uint16_t size = 0;  // bytes of the resource
  uint16_t* offsets = nullptr;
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

// A zero-filled index for `count` strings (at least one slot, so it is never empty).
uint16_t* AllocIndex(uint16_t count) {
  uint32_t bytes = 2u * (count ? count : 1);
  if (bytes > MM_MAX_ALLOC)
    return nullptr;
  return static_cast<uint16_t*>(MMHeapSBlkAlloc(GlobalHeap(), static_cast<uint16_t>(bytes), 1));
}

// Offsets of the first `count` strings. The scan stops at the end of the
// text; strings beyond it point at the NUL kept after the text, so they read
// as "". Returns whether the byte after the last counted string's NUL is 0xFF.
bool BuildIndex(const char* text, uint16_t size, uint16_t count, uint16_t* offsets) {
  for (uint16_t i = 0; i < count; ++i)
    offsets[i] = size;
  size_t at = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (at >= size)
      return false;
    offsets[i] = static_cast<uint16_t>(at);
    const void* nul = std::memchr(text + at, 0, size - at);
    if (!nul)
      return false;
    at = static_cast<size_t>(static_cast<const char*>(nul) - text) + 1;
  }
  return at < size && static_cast<unsigned char>(text[at]) == 0xFF;
}

void ReportWrongCount() { State().report("LOADRES: Wrong number of strings in table"); }

}  // namespace

int LoadResTable(HINSTANCE module, uint16_t id, uint16_t count) {
  LoadResState& s = State();
  auto it = s.tables.find(id);
  if (it != s.tables.end()) {
    ResTable& t = it->second;
    if (count != t.count) {
      // A caller expecting another count gets an index of that many strings.
      uint16_t* offsets = AllocIndex(count);
      if (!offsets)
        return 0;
      if (!BuildIndex(t.text, t.size, count, offsets))
        ReportWrongCount();
      MMHeapSBlkFree(t.offsets);
      t.offsets = offsets;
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
  // The text keeps one NUL after the resource's bytes; offsets are 16-bit.
  if (size + 1 > MM_MAX_ALLOC) {
    ReportWrongCount();
    return 0;
  }
  ResTable t;
  t.size = static_cast<uint16_t>(size);
  t.text = static_cast<char*>(MMHeapSBlkAlloc(GlobalHeap(), static_cast<uint16_t>(size + 1), 1));
  t.offsets = t.text ? AllocIndex(count) : nullptr;
  auto drop = [&] {
    if (t.offsets)
      MMHeapSBlkFree(t.offsets);
    if (t.text)
      MMHeapSBlkFree(t.text);
    return 0;
  };
  if (!t.offsets)
    return drop();
  HFILE file = AccessResource(module, found);
  if (file == HFILE_ERROR)
    return drop();
  UINT got = size ? _lread(file, t.text, size) : 0;
  _lclose(file);
  if (got != size)
    return drop();
  if (!BuildIndex(t.text, t.size, count, t.offsets))
    ReportWrongCount();
  t.count = count;
  t.refs = 1;
  s.tables[id] = t;
  return 1;
}

void LoadResTableRelease(uint16_t id) {
  LoadResState& s = State();
  auto it = s.tables.find(id);
  if (it == s.tables.end())
    return;
  if (--it->second.refs > 0)
    return;
  MMHeapSBlkFree(it->second.offsets);
  MMHeapSBlkFree(it->second.text);
  s.tables.erase(it);
}

char* LoadResString(uint16_t id, uint16_t index) {
  LoadResState& s = State();
  auto it = s.tables.find(id);
  if (it == s.tables.end())
    return nullptr;
  ResTable& t = it->second;
  if (index >= t.count) {
    s.check("loadres", 215);
    return nullptr;
  }
  return t.text + t.offsets[index];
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

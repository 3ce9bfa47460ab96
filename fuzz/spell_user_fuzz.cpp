// Reads any bytes as a user dictionary: opened (the end mark found or added),
// searched, read entry by entry, given words, saved, edited and shrunk.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "speller/dictuser.h"

namespace {

std::string g_dir, g_file, g_dos;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/tav-spell-user-fuzz-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  g_dir = dir;
  g_file = g_dir + "/custom.spl";
  g_dos = "C:" + g_file;
  for (char& c : g_dos)
    if (c == '/') c = '\\';
  std::atexit([] {
    std::remove(g_file.c_str());
    std::remove((g_dir + "/druser.tmp").c_str());
    rmdir(g_dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  dict::DictUser u;
  dict::DictUserInit(u, 200, 40);
  if (dict::DictUserOpen(u, g_dos.c_str()) == 0) {
    // Words taken from the input itself, and a few of its own.
    std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t p = 0, k = 0; p < text.size() && k < 16; ++k) {
      size_t e = text.find_first_of("\r\n\x1A", p);
      std::string w = text.substr(p, e == std::string::npos ? std::string::npos : e - p).substr(0, 40);
      dict::DictUserLookup(u, w.c_str(), static_cast<int>(w.size()));
      if (e == std::string::npos) break;
      p = e + 1;
    }
    std::string next;
    dict::DictUserNext(u, "", next);
    dict::DictUserNext(u, next.c_str(), next);
    for (const char* w : {"apple", "Zebra", "mango"}) dict::DictUserAdd(u, w);
    dict::DictUserSave(u);
    dict::DictUserInsert(u, "kiwi");
    dict::DictUserDelete(u, "apple");
    dict::DictUserLookup(u, "mango", 5);
    dict::DictUserShrink(u);
  }
  dict::DictUserClose(u);
  return 0;
}

// Reads any bytes as a main dictionary; when the file loads, every block is
// decoded and a few words are looked up, through the blocks and the frequent-word list.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "speller/dictmain.h"

namespace {

std::string g_file, g_dos;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = "/tmp/spell_dict_" + std::to_string(getpid()) + ".dic";
  g_dos = "C:" + g_file;
  for (char& c : g_dos)
    if (c == '/') c = '\\';
  std::atexit([] { std::remove(g_file.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  dict::DictMain d;
  if (dict::DictMainLoad(d, g_dos.c_str()) == 0) {
    for (int k = 0; k + 1 < d.blockCount && k < 64; ++k) {
      dict::DictBlock b;
      dict::DictBlockRead(d, b, nullptr, k);
    }
    const int n = d.n;
    uint8_t word[8];
    for (int i = 0; i < 40; ++i) {
      int len = 2 + i % 6;
      for (int j = 0; j < len; ++j) word[j] = static_cast<uint8_t>(n - 26 + (i * 7 + j * 3) % 26);
      dict::DictMainLookup(d, word, len, i % 2 == 0);
      if (dict::DictCacheFind(d, word, len) < 0) dict::DictCacheInsert(d, word, d.baseClass, len);
    }
  }
  dict::DictMainClose(d);
  return 0;
}

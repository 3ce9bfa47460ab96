// Alternatives for any word, with the suggestion tables of a small English
// dictionary's rules block (substitution and rewrite pairs, inflection rules and
// their endings, ending swaps, the letter list) overwritten by the input: the
// search must stay inside its buffers whatever the tables hold.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "speller/suggest.h"
#include "tools/mkdict/language.h"

namespace {

std::string g_file, g_dos;
dict::DictContext* g_c = nullptr;
std::array<uint8_t, dict::kRulesSize> g_rules;
uint8_t g_letters[dict::hdr::LetterListSize];

// The regions of the rules block that the suggestions read.
constexpr std::pair<int, int> kRegions[] = {
    {6, 12}, {6623, 8988}, {10142, 10222}, {10255, 10257}, {10222, 10240}, {9117, 9200}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = "/tmp/spell_suggest_" + std::to_string(getpid()) + ".dic";
  g_dos = "C:" + g_file;
  for (char& c : g_dos)
    if (c == '/') c = '\\';
  std::atexit([] { std::remove(g_file.c_str()); });
  const std::vector<std::string> words = {"walk",  "walked", "walks",  "walking", "talk",  "talked", "bake",
                                          "baked", "baking", "bakes",  "cake",    "cakes", "cat",    "cats",
                                          "cat's", "the",    "phone",  "phones",  "Paris", "NASA",   "caf\xC3\xA9",
                                          "fish",  "fishes", "well-being", "receive", "received", "city"};
  mkdict::BuildReport rep;
  std::vector<uint8_t> bytes = mkdict::BuildDictionary(*mkdict::FindLanguage("american"), words, rep, nullptr, 1);
  FILE* f = std::fopen(g_file.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  g_c = new dict::DictContext;
  if (dict::DictMainLoad(g_c->main, g_dos.c_str()) != 0) std::abort();
  g_c->language = 1;
  dict::DictResetState(*g_c);
  g_rules = g_c->main.rules;
  std::memcpy(g_letters, g_c->main.letterList, sizeof g_letters);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dict::DictContext& c = *g_c;
  c.main.rules = g_rules;
  std::memcpy(c.main.letterList, g_letters, sizeof g_letters);
  size_t wl = 0;
  while (wl < size && wl < 64 && data[wl]) ++wl;
  std::string word(reinterpret_cast<const char*>(data), wl);
  size_t at = std::min(size, wl + 1);
  if (at < size) {
    // The first byte picks the letter list's length; then the tables, in order.
    const size_t ll = std::min<size_t>(data[at++] % 12, sizeof g_letters - 1);
    for (size_t i = 0; i < ll && at < size; ++i) c.main.letterList[i] = data[at++];
    c.main.letterList[ll] = 0;
  }
  for (auto [from, to] : kRegions)
    for (int i = from; i < to && at < size; ++i) c.main.rules[static_cast<size_t>(i)] = data[at++];
  c.optUserSuggest = false;
  dict::DictCheck(c, word.c_str());
  dict::DictAltSlot list[dict::kAltSlots];
  int count = 0;
  int polls = 0;
  dict::DictSuggestAll(c, list, count, [&polls] { return ++polls > 200 ? 1 : 0; });
  for (int i = 0; i < count; ++i)
    if (std::strlen(list[i].word) > dict::kAltWordMax) std::abort();
  return 0;
}

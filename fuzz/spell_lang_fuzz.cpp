// The language rules of the spelling check against damaged rules blocks and any
// text: small French, Italian, Spanish, German and Dutch dictionaries are made at
// start; each input picks one and its options, overwrites bytes of the rules
// block it loaded (the tables the rules read: prefixes, joints, strong verbs,
// participle stems, vowels, special classes, suffix rules) and checks its words.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "speller/dictengine.h"
#include "tools/mkdict/language.h"

namespace {

struct Dictionary {
  int language;
  std::string file, dos;
};
std::vector<Dictionary> g_dicts;

const std::vector<std::string>& Words(const std::string& key) {
  static const std::vector<std::string> fr = {"homme", "hommes", "aimer", "aime", "aiment", "aimons", "aimez",
                                              "aimait", "il", "elle", "est", "de", "que", "lorsque", "un", "école",
                                              "être", "était", "dit", "a", "l'on", "aujourd'hui", "rendez-vous"};
  static const std::vector<std::string> it = {"anno", "della", "dello", "uomo", "mangiare", "mangio", "mangia",
                                              "mangiato", "portare", "porto", "porta", "città", "era", "ci",
                                              "prendere", "prendo", "prende", "prendono", "una", "altra"};
  static const std::vector<std::string> es = {"árbol", "último", "nación", "casa", "casas", "hablar", "hablado"};
  static const std::vector<std::string> de = {"Haus", "Häuser", "Zeitung", "Leser", "Zeitungsleser", "anfangen",
                                              "singen", "machen", "Straße", "GmbH", "Regierung", "Flugzeug",
                                              "laufen", "gelaufen", "handeln", "der", "die", "das", "und"};
  static const std::vector<std::string> nl = {"beëindigen", "lopen", "loop", "zetten", "gezondheid", "kaart",
                                              "regering", "leider", "regeringsleider", "werken", "gewerkt"};
  if (key == "french") return fr;
  if (key == "italian") return it;
  if (key == "spanish") return es;
  if (key == "german") return de;
  return nl;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* key : {"french", "italian", "spanish", "german", "dutch"}) {
    const mkdict::Language* lang = mkdict::FindLanguage(key);
    mkdict::BuildReport rep;
    std::vector<uint8_t> bytes = mkdict::BuildDictionary(*lang, Words(key), rep, nullptr, 1);
    Dictionary d{lang->number, "/tmp/spell_lang_" + std::string(key) + std::to_string(getpid()) + ".dic", ""};
    std::ofstream(d.file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
    d.dos = "C:" + d.file;
    for (char& c : d.dos)
      if (c == '/') c = '\\';
    g_dicts.push_back(d);
  }
  std::atexit([] {
    for (auto& d : g_dicts) std::remove(d.file.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Dictionary& d = g_dicts[data[0] % g_dicts.size()];
  dict::DictContext c;
  if (dict::DictMainLoad(c.main, d.dos.c_str()) != 0) return 0;
  c.language = d.language;
  dict::DictResetState(c);
  c.optSplit = data[1] & 1;
  c.optDoubled = data[1] & 2;
  c.optSentence = data[1] & 4;
  // Patches: a count, then (offset high, offset low, value) triples.
  size_t at = 2;
  const size_t patches = at < size ? data[at++] % 32 : 0;
  for (size_t i = 0; i < patches && at + 2 < size; ++i, at += 3) {
    const size_t offset = ((static_cast<size_t>(data[at]) << 8) | data[at + 1]) % dict::kRulesSize;
    c.main.rules[offset] = data[at + 2];
  }
  // The rest: words, one a line.
  std::string word;
  for (; at <= size; ++at) {
    if (at == size || data[at] == '\n') {
      if (word.size() <= 70) dict::DictCheck(c, word.c_str());
      word.clear();
      continue;
    }
    if (data[at] != 0) word.push_back(static_cast<char>(data[at]));
  }
  dict::DictMainClose(c.main);
  return 0;
}

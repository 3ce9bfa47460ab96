// Helpers of the spelling tests: small dictionaries made with the builder, files
// in the test's own home folder, and their DOS paths.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/dospath.h"
#include "speller/dictengine.h"
#include "tools/mkdict/language.h"
#include "win/windows.h"

namespace spelltest {

namespace fs = std::filesystem;

inline fs::path Home() { return fs::path(std::getenv("HOME")); }
inline fs::path Dir(const std::string& name) {
  fs::path p = Home() / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}
// The DOS folder of the program running the test, where the built dictionaries lie.
inline std::string ProgramFolder() {
  char buf[512] = {};
  GetModuleFileName(0, buf, sizeof buf);
  std::string p = buf;
  return p.substr(0, p.find_last_of('\\'));
}

inline std::string Dos(const fs::path& p) { return plat::dos::FromLinux(p.string()); }

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}
inline std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// An English dictionary of a few words, its endings chosen from them.
inline const std::vector<std::string>& SmallEnglish() {
  static const std::vector<std::string> words = {
      "walk",   "walked", "walks",   "walking", "talk",  "talked", "talks",  "talking", "jump",   "jumped",
      "jumps",  "jumping", "bake",   "baked",   "baking", "bakes", "cake",   "cakes",   "cat",    "cats",
      "cat's",  "dog",    "dogs",    "dog's",   "the",   "and",    "a",      "rock",    "roll",   "rocks",
      "well",   "being",  "don't",   "o'clock", "Aaron", "Aaron's", "Paris", "NASA",    "etc.",   "Mr.",
      "café",   "naïve",  "résumé",  "well-being", "sentence", "ends", "here", "now", "check", "checked",
      "checks", "checking", "fish", "fishes", "box", "boxes", "wish", "wishes"};
  return words;
}

inline std::vector<uint8_t> BuildSmallEnglish(std::vector<mkdict::Word>* stored = nullptr) {
  mkdict::BuildReport rep;
  return mkdict::BuildDictionary(*mkdict::FindLanguage("american"), SmallEnglish(), rep, stored, 1);
}

// Writes the small dictionary into a folder and opens it in a context.
inline std::string SmallEnglishFile(const fs::path& dir) {
  fs::path p = dir / "small.dic";
  WriteBytes(p, BuildSmallEnglish());
  return Dos(p);
}

}  // namespace spelltest

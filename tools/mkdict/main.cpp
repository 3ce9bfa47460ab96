// mkdict LANGUAGE LIST OUTPUT: writes the main dictionary of a language from a
// word list (UTF-8, one word a line), then reads the file back with the spelling
// program's reader and looks up every word it stored.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/dospath.h"
#include "speller/dictmain.h"
#include "tools/mkdict/language.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: mkdict LANGUAGE LIST OUTPUT\n";
    return 2;
  }
  const mkdict::Language* lang = mkdict::FindLanguage(argv[1]);
  if (!lang) {
    std::cerr << "mkdict: no language " << argv[1] << "\n";
    return 2;
  }
  std::vector<std::string> words;
  if (!mkdict::ReadList(argv[2], words)) {
    std::cerr << "mkdict: " << argv[2] << " cannot be read\n";
    return 1;
  }
  mkdict::BuildReport rep;
  std::vector<uint8_t> file;
  std::vector<mkdict::Word> stored;
  try {
    file = mkdict::BuildDictionary(*lang, words, rep, &stored);
  } catch (const std::exception& e) {
    std::cerr << "mkdict: " << lang->key << ": " << e.what() << "\n";
    return 1;
  }
  const std::string out = argv[3], temp = out + ".part";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!f) {
      std::cerr << "mkdict: " << temp << " cannot be written\n";
      return 1;
    }
  }
  // Read it back the way the spelling program does.
  dict::DictMain d;
  std::string dos = plat::dos::FromLinux(temp);
  if (int r = dict::DictMainLoad(d, dos.c_str()); r != 0) {
    std::cerr << "mkdict: " << lang->key << ": the file reads back with " << r << "\n";
    std::remove(temp.c_str());
    return 1;
  }
  // Every stored word must come back with its class.
  size_t missing = 0;
  for (const mkdict::Word& w : stored)
    if (dict::DictMainLookup(d, w.codes.data(), static_cast<int>(w.codes.size())) != w.cls) ++missing;
  if (missing) std::cerr << "mkdict: " << lang->key << ": " << missing << " words do not read back\n";
  dict::DictMainClose(d);
  if (missing) {
    std::remove(temp.c_str());
    return 1;
  }
  if (std::rename(temp.c_str(), out.c_str()) != 0) {
    std::cerr << "mkdict: " << out << " cannot be written\n";
    return 1;
  }
  std::printf("mkdict: %s: %zu words listed, %zu kept, %zu stored, %zu by endings (%s); left out: %zu unwritable, "
              "%zu mixed case, %zu pieces of words, %zu too long, %zu not starting with a letter; %zu bytes\n",
              lang->key, rep.listed, rep.kept, rep.stored, rep.derived,
              [&] {
                std::string s;
                for (auto& e : rep.chosenEndings) s += (s.empty() ? "" : " ") + e;
                return s;
              }()
                  .c_str(),
              rep.unwritable, rep.mixedCase, rep.pieces, rep.tooLong, rep.notLetterFirst, file.size());
  return 0;
}

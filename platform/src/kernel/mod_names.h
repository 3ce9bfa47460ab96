// How a library or program name of the system's code becomes a file name here:
// the folder part stays a DOS path, the file part loses its extension and is
// lower-cased ("TAVRES.DLL" -> "tavres", the file libtavres.so).
#pragma once

#include <string>

#include "kernel/str_ansi.h"

namespace plat::mod {

inline std::string Upper(const std::string& s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(ansi::ToUpper(static_cast<unsigned char>(c)));
  return out;
}

inline std::string Lower(const std::string& s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(ansi::ToLower(static_cast<unsigned char>(c)));
  return out;
}

struct Name {
  std::string folder;  // DOS folder with its trailing separator ("C:\TAV\"), or empty
  std::string lower;   // file name without extension, lower case
  std::string upper;   // the same, upper case: the module name
};

inline Name SplitName(const std::string& path) {
  Name n;
  size_t sep = path.find_last_of("\\/:");
  std::string file = path;
  if (sep != std::string::npos) {
    n.folder = path.substr(0, sep + 1);
    file = path.substr(sep + 1);
  }
  size_t dot = file.rfind('.');
  if (dot != std::string::npos)
    file.resize(dot);
  n.lower = Lower(file);
  n.upper = Upper(file);
  return n;
}

}  // namespace plat::mod

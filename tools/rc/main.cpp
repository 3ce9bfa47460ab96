// tavrc: compiles resource scripts into a C++ source that links the resource
// blob into a program or library.
//   tavrc -o out.cpp [-d out.d] [-b out.bin] script...
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/rc/rc.h"

namespace {

// Gathers options and script names from the command line, compiles all the scripts in one
// rc::CompileFiles call and writes up to three files from the Result. A bad command line ends with
// status 2 and a script error with 1, both before any output file is opened. The C++ source is
// written first, then the raw blob, then the dependency line, and a write reported as failed skips
// those after it.
bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, depfile, blobfile;
  std::vector<std::string> scripts;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that is the last argument has no value, so it falls to the next branch and is
    // refused as unknown.
    if ((a == "-o" || a == "-d" || a == "-b") && i + 1 < argc) {
      (a == "-o" ? output : a == "-d" ? depfile : blobfile) = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      std::cerr << "tavrc: unknown option " << a << "\n";
      return 2;
    } else {
      scripts.push_back(a);
    }
  }
  if (output.empty() || scripts.empty()) {
    std::cerr << "usage: tavrc -o out.cpp [-d out.d] [-b out.bin] script...\n";
    return 2;
  }
  rc::Result result = rc::CompileFiles(scripts);
  for (const rc::Diagnostic& d : result.errors)
    std::cerr << d.Text() << "\n";
  if (!result.ok())
    return 1;
  if (!WriteFile(output, rc::EmitSource(result.blob, result.inputs))) {
    std::cerr << "tavrc: cannot write " << output << "\n";
    return 1;
  }
  if (!blobfile.empty() &&
      !WriteFile(blobfile, std::string(result.blob.begin(), result.blob.end()))) {
    std::cerr << "tavrc: cannot write " << blobfile << "\n";
    return 1;
  }
  if (!depfile.empty()) {
    std::string deps = output + ":";
    for (const std::string& in : result.inputs) {
      deps += " ";
      for (char c : in) {
        if (c == ' ')
          deps += '\\';
        deps += c;
      }
    }
    deps += "\n";
    if (!WriteFile(depfile, deps)) {
      std::cerr << "tavrc: cannot write " << depfile << "\n";
      return 1;
    }
  }
  return 0;
}

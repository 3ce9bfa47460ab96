// Shared set-up of the file tests: the memory manager, a scratch folder with DOS
// paths to it, whole-file reads for byte-for-byte comparisons and the newest error.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/mm.h"
#include "files/iofile.h"
#include "win/test_files.h"

namespace filetest {

// Helpers that let a test look at one file from both sides: the program's calls take the DOS path,
// while ReadAll and WriteAll use the Linux path and bypass the file layer, so its output is
// checked independently. FileTest gives each test an emptied folder and an empty error list, and
// Linux and Dos spell a name in that folder either way.
inline std::string DosPath(const std::string& linux) {
  std::string p = "C:" + linux;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<uint8_t> ReadAll(const std::string& linux) {
  std::ifstream in(linux, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& linux, const std::vector<uint8_t>& bytes) {
  std::ofstream(linux, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline DWORD NewestError() {
  DWORD id = 0;
  // The newest error has the highest index; an empty list gives 0.
  const int n = ErrCount(0, nullptr, nullptr);
  if (n > 0) ErrCount(n - 1, nullptr, &id);
  return id;
}

inline bool HasError(DWORD wanted) {
  const int n = ErrCount(0, nullptr, nullptr);
  for (int i = 0; i < n; ++i) {
    DWORD id = 0;
    ErrCount(i, nullptr, &id);
    if (id == wanted) return true;
  }
  return false;
}

class FileTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!MMIsInitialised()) ASSERT_EQ(MMInit("/tmp"), 0);
    ErrClear();
    const char* home = std::getenv("HOME");
    // The test's name is part of the folder, so tests do not touch each other's files.
    dir = std::string(home != nullptr ? home : "/tmp") + "/filetest_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // Failures armed by a test must not reach the next one.
    IOFailAfter(-1);
    plat::test::ClearFileFaults();
    ErrClear();
  }
  std::string Linux(const std::string& name) const { return dir + "/" + name; }
  std::string Dos(const std::string& name) const { return DosPath(Linux(name)); }
  // Names in the folder, sorted.
  std::vector<std::string> Listing() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir;
};

}  // namespace filetest

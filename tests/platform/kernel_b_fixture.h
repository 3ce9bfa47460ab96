// A private folder tree reachable as drive D: (and A:, B: for the drive rules),
// for the tests of DOS paths and files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "kernel/dospath.h"
#include "win/testing.h"
#include "win/windows.h"

class DosTree : public ::testing::Test {
protected:
  void SetUp() override {
    plat::dos::ConfigDir();  // creates the test's home folder on the way
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    mkdir(home, 0700);
    std::string base = std::string(home) + "/dostreeXXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root = base;
    mkdir((root + "/floppy").c_str(), 0755);
    WriteFile(plat::dos::ConfigDir() + "/platform.ini",
              "[Drives]\nD=" + root + "\nA=" + root + "/floppy\nB=" + root + "/gone\n" + extraIni);
    plat::test::ReloadDriveMap();
    plat::test::ClearFileFaults();
  }
  void TearDown() override {
    plat::test::ClearFileFaults();
    std::string cmd = "rm -rf '" + root + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }
  std::string L(const std::string& rel) const { return root + "/" + rel; }

  std::string root;
  std::string extraIni;
};

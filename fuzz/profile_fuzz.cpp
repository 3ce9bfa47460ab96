// Reads any bytes as a profile file (values, sections, key lists), then writes to it
// and reads the write back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win/profile.h"

namespace {

std::string g_path;

bool WriteFile(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/tav-profile-fuzz-XXXXXX";
  if (!mkdtemp(dir))
    std::abort();
  g_path = std::string(dir) + "/FUZZ.INI";
  static const std::string folder = dir;
  std::atexit([] {
    std::remove(g_path.c_str());
    std::remove(folder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteFile(data, size))
    return 0;
  const char* file = g_path.c_str();
  // Names for the calls come from the file's first line, so sections it holds are hit.
  std::string first(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  first = first.substr(0, first.find_first_of("\r\n"));
  std::string section = first.size() > 2 && first[0] == '[' ? first.substr(1, first.find(']') - 1) : "Fonts";
  char buf[256];
  char big[4096];
  GetPrivateProfileString(section.c_str(), nullptr, "", big, sizeof big, file);
  GetPrivateProfileString(nullptr, nullptr, "", big, sizeof big, file);
  GetPrivateProfileString(section.c_str(), "Key", "default", buf, sizeof buf, file);
  GetPrivateProfileInt(section.c_str(), "Key", 7, file);
  WritePrivateProfileString(section.c_str(), "Key", "value", file);
  GetPrivateProfileString(section.c_str(), "Key", "default", buf, sizeof buf, file);
  WritePrivateProfileString(section.c_str(), "Key", nullptr, file);
  WritePrivateProfileString(section.c_str(), nullptr, nullptr, file);
  return 0;
}

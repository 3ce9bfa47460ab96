// platform-demo: reads a profile value or maps a DOS path through the layer.
#include <cstdio>
#include <cstring>
#include <string>

#include "win/windows.h"
#include "kernel/dospath.h"

namespace {

// Runs one lookup chosen by the first argument, printing the result to stdout and errors to
// stderr. It exits with 0 on success, 1 when the lookup fails and 2 when the arguments fit neither
// form.
int Usage() {
  std::fprintf(stderr,
               "usage: platform-demo profile FILE SECTION KEY   print a profile value\n"
               "       platform-demo path DOSPATH               print the Linux path of a DOS path\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "profile") == 0) {
    char value[1024];
    // An unlikely default distinguishes a missing key from one whose value is empty.
    const char kMissing[] = "\x01";
    GetPrivateProfileString(argv[3], argv[4], kMissing, value, sizeof value, argv[2]);
    if (std::strcmp(value, kMissing) == 0) {
      std::fprintf(stderr, "platform-demo: [%s] %s is not in %s\n", argv[3], argv[4], argv[2]);
      return 1;
    }
    std::printf("%s\n", value);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "path") == 0) {
    std::string oem(argv[2]);
    // Converts in place, byte for byte, so the length stays the same; ToLinux then gets the OEM
    // form.
    AnsiToOemBuff(oem.data(), oem.data(), static_cast<UINT>(oem.size()));
    std::string linux;
    if (int e = plat::dos::ToLinux(oem, linux)) {
      std::fprintf(stderr, "platform-demo: %s: DOS error %d\n", argv[2], e);
      return 1;
    }
    std::printf("%s\n", linux.c_str());
    return 0;
  }
  return Usage();
}

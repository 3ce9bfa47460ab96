// Writes an icon-bar layout file: "ICN", the number of entries, then for each
// command a 0 byte, the command number (u16) and a 0 byte (the command's own
// picture). Usage: iconlayout OUT COMMAND...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: iconlayout OUT COMMAND...\n");
    return 2;
  }
  std::vector<uint8_t> out{'I', 'C', 'N'};
  int count = argc - 2;
  out.push_back(static_cast<uint8_t>(count & 0xFF));
  out.push_back(static_cast<uint8_t>(count >> 8));
  for (int i = 2; i < argc; ++i) {
    long command = std::strtol(argv[i], nullptr, 10);
    if (command <= 0 || command >= 0xC000) {
      std::fprintf(stderr, "iconlayout: %s is no command number\n", argv[i]);
      return 2;
    }
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(command & 0xFF));
    out.push_back(static_cast<uint8_t>(command >> 8));
    out.push_back(0);
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}

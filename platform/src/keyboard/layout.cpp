// Character tables of the US layout (see layout.h).
#include "keyboard/layout.h"

#include <cstddef>

#include "win/user.h"

namespace plat::keyboard {

// Letters map by their distance from 'A', so 'C' gives 67 - 65 + 1 = 3; the range test takes only
// upper-case codes.
int CtrlChar(int vk) {
  if (vk >= 'A' && vk <= 'Z')
    return vk - 'A' + 1;
  switch (vk) {
    case VK_OEM_4: return 0x1B;
    case VK_OEM_5: return 0x1C;
    case VK_OEM_6: return 0x1D;
    // Ctrl+Enter makes a line feed, not a carriage return.
    case VK_RETURN: return 0x0A;
    case VK_BACK: return 0x7F;
    case VK_ESCAPE: return 0x1B;
    case VK_SPACE: return 0x20;
    case VK_TAB: return 0x09;
    default: return 0;
  }
}

char Compose(char dead, char ch) {
  struct Row {
    char dead;
    // Parallel strings: composed[i] is base[i] with the accent, so both must keep the same length
    // and order.
    const char* base;
    const char* composed;
  };
  static const Row rows[] = {
      {'`', "aeiouAEIOU", "\xE0\xE8\xEC\xF2\xF9\xC0\xC8\xCC\xD2\xD9"},
      {'\xB4', "aeiouyAEIOUY", "\xE1\xE9\xED\xF3\xFA\xFD\xC1\xC9\xCD\xD3\xDA\xDD"},
      {'\'', "aeiouyAEIOUY", "\xE1\xE9\xED\xF3\xFA\xFD\xC1\xC9\xCD\xD3\xDA\xDD"},
      {'^', "aeiouAEIOU", "\xE2\xEA\xEE\xF4\xFB\xC2\xCA\xCE\xD4\xDB"},
      {'~', "anoANO", "\xE3\xF1\xF5\xC3\xD1\xD5"},
      {'\xA8', "aeiouyAEIOU", "\xE4\xEB\xEF\xF6\xFC\xFF\xC4\xCB\xCF\xD6\xDC"},
      {'"', "aeiouyAEIOU", "\xE4\xEB\xEF\xF6\xFC\xFF\xC4\xCB\xCF\xD6\xDC"},
      {'\xB8', "cC", "\xE7\xC7"},
  };
  // Matching is case-sensitive: '^' with 'E' stops at index 6 and returns 0xCA.
  for (const Row& r : rows)
    if (r.dead == dead)
      for (size_t i = 0; r.base[i]; ++i)
        if (r.base[i] == ch)
          return r.composed[i];
  // Reached for an unlisted accent or letter, such as '\xA8' with 'Y', whose row has only the
  // lower-case y.
  return 0;
}

}  // namespace plat::keyboard

// Keyboard helpers over the US layout the window manager uses for key messages
// (user/queue.cpp: scan codes and the characters of each key).
#include <algorithm>
#include <cstring>
#include <string>

#include "keyboard/layout.h"
#include "user/user_internal.h"
#include "win/keyboard.h"
#include "win/user.h"

namespace plat::keyboard {

namespace {

// Key names by set-1 scan code, without and with the extended flag.
struct Name {
  int scan;
  bool extended;
  const char* text;
};
const Name kNames[] = {
    {0x01, false, "Esc"},        {0x0E, false, "Backspace"},   {0x0F, false, "Tab"},
    {0x1C, false, "Enter"},      {0x1D, false, "Ctrl"},        {0x2A, false, "Shift"},
    {0x36, false, "Right Shift"}, {0x37, false, "Num *"},      {0x38, false, "Alt"},
    {0x39, false, "Space"},      {0x3A, false, "Caps Lock"},   {0x45, false, "Num Lock"},
    {0x46, false, "Scroll Lock"}, {0x47, false, "Num 7"},      {0x48, false, "Num 8"},
    {0x49, false, "Num 9"},      {0x4A, false, "Num -"},       {0x4B, false, "Num 4"},
    {0x4C, false, "Num 5"},      {0x4D, false, "Num 6"},       {0x4E, false, "Num +"},
    {0x4F, false, "Num 1"},      {0x50, false, "Num 2"},       {0x51, false, "Num 3"},
    {0x52, false, "Num 0"},      {0x53, false, "Num Del"},     {0x57, false, "F11"},
    {0x58, false, "F12"},        {0x1C, true, "Num Enter"},    {0x1D, true, "Right Ctrl"},
    {0x35, true, "Num /"},       {0x37, true, "Print Screen"}, {0x38, true, "Right Alt"},
    {0x47, true, "Home"},        {0x48, true, "Up"},           {0x49, true, "Page Up"},
    {0x4B, true, "Left"},        {0x4D, true, "Right"},        {0x4F, true, "End"},
    {0x50, true, "Down"},        {0x51, true, "Page Down"},    {0x52, true, "Insert"},
    {0x53, true, "Delete"},
};

// The virtual key of a scan code: the key the layout gives that code.
int VkOfScan(int scan, bool extended) {
  for (int vk = 1; vk < 256; ++vk) {
    bool ext = false;
    // ext is reset for each key, so one key's flag cannot carry over to the next. When several
    // keys share a code, the lowest virtual key wins.
    if (user::ScanCodeOf(vk, &ext) == scan && ext == extended && vk != VK_PAUSE)
      return vk;
  }
  return 0;
}

}  // namespace

}  // namespace plat::keyboard

using namespace plat::keyboard;

int ToAscii(UINT vk, UINT scanCode, const BYTE* keyState, DWORD* out, UINT) {
  // Bit 15 of the scan code marks a key release, which yields no character.
  if (!keyState || !out || vk > 0xFF || (scanCode & 0x8000))
    return 0;
  int c = 0;
  if (keyState[VK_CONTROL] & 0x80) {
    // While Ctrl is down the layout text is not consulted, even if CtrlChar yields nothing.
    c = CtrlChar(static_cast<int>(vk));
  } else {
    std::string t = plat::user::LayoutText(static_cast<int>(vk), keyState);
    if (!t.empty())
      c = static_cast<unsigned char>(t[0]);
  }
  // Returning before the pending accent is touched lets it survive keys without a character.
  if (!c)
    return 0;
  // A dead key's accent waiting from the key messages (WM_DEADCHAR) combines
  // with this character, as TranslateMessage would combine it.
  char& dead = plat::user::U().pendingDead;
  if (dead) {
    char d = dead;
    // The accent is used up whatever follows: it merges with the character, stands alone after a
    // space, or comes out ahead of a character it cannot combine with.
    dead = 0;
    if (char composed = Compose(d, static_cast<char>(c))) {
      *out = static_cast<BYTE>(composed);
      return 1;
    }
    if (c == ' ') {
      *out = static_cast<BYTE>(d);
      return 1;
    }
    *out = static_cast<DWORD>(static_cast<BYTE>(d)) | (static_cast<DWORD>(c) << 8);
    // Two characters are packed into *out, the accent in the low byte and the typed character in
    // the next one.
    return 2;
  }
  *out = static_cast<DWORD>(c);
  return 1;
}

int VkKeyScan(UINT ch) {
  // Only the low byte matters, so a sign-extended char such as 0xFFFFFFE9 is looked up as 0xE9.
  ch &= 0xFF;
  BYTE keys[256] = {};
  // Unshifted keys first, so a character both ways (Space, Enter) gives the plain key.
  for (int shift = 0; shift <= 1; ++shift) {
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    for (int vk = 1; vk < 256; ++vk) {
      if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE)
        continue;  // the keypad's characters belong to the main keys
      std::string t = plat::user::LayoutText(vk, keys);
      if (t.size() == 1 && static_cast<unsigned char>(t[0]) == ch)
        return (shift ? 0x100 : 0) | vk;
    }
  }
  // Ctrl combinations are tried last, so a plain or shifted key wins for the same character. The
  // result holds the virtual key in its low byte, with 0x100 for Shift or 0x200 for Ctrl; -1 means
  // no key was found.
  for (int vk = 1; vk < 256; ++vk)
    if (CtrlChar(vk) == static_cast<int>(ch))
      return 0x200 | vk;
  return -1;
}

int GetKeyNameText(LONG lParam, LPSTR buffer, int size) {
  if (!buffer || size <= 0)
    return 0;
  auto bits = static_cast<uint32_t>(lParam);
  // The value is laid out like the lParam of a key message: scan code in bits 16-23, extended flag
  // in bit 24. Bit 25 asks for names that do not tell left from right.
  int scan = static_cast<int>((bits >> 16) & 0xFF);
  bool ext = (bits >> 24) & 1;
  bool noSides = (bits >> 25) & 1;
  std::string name;
  if (noSides && !ext && scan == 0x36)
    name = "Shift";
  else if (noSides && ext && scan == 0x1D)
    name = "Ctrl";
  else if (noSides && ext && scan == 0x38)
    name = "Alt";
  // The empty-name test keeps a side-neutral name chosen above from being replaced by "Right
  // Shift" and the like.
  for (const Name& n : kNames)
    if (name.empty() && n.scan == scan && n.extended == ext)
      name = n.text;
  if (name.empty()) {
    if (!ext && scan >= 0x3B && scan <= 0x44) {
      // F1 to F10 have consecutive codes, so 0x3B gives "F1" and 0x44 gives "F10"; F11 and F12
      // come from the table.
      name = "F" + std::to_string(scan - 0x3B + 1);
    } else if (int vk = ext ? 0 : VkOfScan(scan, false)) {
      BYTE keys[256] = {};
      std::string t = plat::user::LayoutText(vk, keys);
      // Letters are named by their virtual key, which is the capital letter, instead of by the
      // text they type with no modifier held.
      if (vk >= 'A' && vk <= 'Z')
        name = std::string(1, static_cast<char>(vk));
      else if (t.size() == 1 && static_cast<unsigned char>(t[0]) > 0x20)
        name = t;
    }
  }
  if (name.empty()) {
    buffer[0] = '\0';
    return 0;
  }
  // size counts the terminator and is at least 1 here, so the subtraction cannot wrap. With size
  // 4, "Enter" becomes "Ent" and 3 is returned.
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

UINT MapVirtualKey(UINT code, UINT mapType) {
  switch (mapType) {
    case MAPVK_VK_TO_VSC: {
      if (code > 0xFF)
        return 0;
      bool ext = false;
      // The extended flag is dropped, so keys that differ only in that flag give the same code.
      return static_cast<UINT>(plat::user::ScanCodeOf(static_cast<int>(code), &ext));
    }
    case MAPVK_VSC_TO_VK:
      // Only non-extended keys are searched, and codes above 0x7F give 0.
      return code > 0x7F ? 0 : static_cast<UINT>(VkOfScan(static_cast<int>(code), false));
    case MAPVK_VK_TO_CHAR: {
      if (code > 0xFF)
        return 0;
      BYTE keys[256] = {};
      // Letters return their capital directly; other keys give their unshifted character, or 0
      // when the layout yields anything but a single one.
      if (code >= 'A' && code <= 'Z')
        return code;
      std::string t = plat::user::LayoutText(static_cast<int>(code), keys);
      return t.size() == 1 ? static_cast<unsigned char>(t[0]) : 0;
    }
    default:
      return 0;
  }
}

int GetKBCodePage() { return 850; }

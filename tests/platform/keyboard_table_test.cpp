// The keyboard helpers against the US layout: characters of keys, keys of
// characters, key names and scan codes.
#include <gtest/gtest.h>

#include <string>

#include "user_fixture.h"
#include "win/keyboard.h"
#include "win/user.h"

namespace {

// Tests the keyboard helpers against fixed US layout tables, in both directions: key and modifiers
// to character, and character back to key. Key state is passed in as a 256-byte array, so most
// cases need no window or real input. The dead-key test at the end is the exception: it sends
// simulated key presses to a focused window, because the accent is remembered between calls.
struct KeyCase {
  int vk;
  bool shift, ctrl, caps;
  int ch;  // 0: no character
};

TEST(KeyboardTable, ToAsciiMakesTheLayoutsCharacters) {
  const KeyCase cases[] = {
      {'A', false, false, false, 'a'},   {'A', true, false, false, 'A'},   {'A', false, false, true, 'A'},
      {'A', true, false, true, 'a'},     {'2', false, false, false, '2'},  {'2', true, false, false, '@'},
      {'0', true, false, false, ')'},    {VK_OEM_1, false, false, false, ';'}, {VK_OEM_1, true, false, false, ':'},
      {VK_OEM_PERIOD, false, false, false, '.'}, {VK_OEM_7, true, false, false, '"'},
      {VK_RETURN, false, false, false, 0x0D}, {VK_BACK, false, false, false, 0x08},
      {VK_TAB, false, false, false, 0x09}, {VK_ESCAPE, false, false, false, 0x1B},
      {VK_SPACE, false, false, false, ' '},
      // Ctrl combinations the outliner and the editors read.
      {'A', false, true, false, 1},      {'Z', false, true, false, 26},    {'J', false, true, false, 10},
      {VK_OEM_4, false, true, false, 0x1B}, {VK_OEM_5, false, true, false, 0x1C},
      {VK_OEM_6, false, true, false, 0x1D}, {VK_RETURN, false, true, false, 0x0A},
      {VK_BACK, false, true, false, 0x7F}, {'1', false, true, false, 0},
      // Keys without characters.
      {VK_F1, false, false, false, 0},   {VK_LEFT, false, false, false, 0}, {VK_SHIFT, true, false, false, 0},
      {VK_PAUSE, false, true, false, 0},
  };
  for (const KeyCase& c : cases) {
    BYTE keys[256] = {};
    // The high bit marks a key that is held down. Caps Lock uses the low bit, its toggled state;
    // together with Shift it cancels out, so 'A' gives 'a'.
    keys[VK_SHIFT] = c.shift ? 0x80 : 0;
    keys[VK_CONTROL] = c.ctrl ? 0x80 : 0;
    keys[VK_CAPITAL] = c.caps ? 1 : 0;
    // The preset low byte, 0xAD, matches no expected character, so an output that was left
    // unwritten fails the comparison.
    DWORD out = 0xDEAD;
    int n = ToAscii(static_cast<UINT>(c.vk), MapVirtualKey(static_cast<UINT>(c.vk), 0), keys, &out, 0);
    if (c.ch) {
      EXPECT_EQ(n, 1) << "vk " << c.vk;
      EXPECT_EQ(out & 0xFF, static_cast<DWORD>(c.ch)) << "vk " << c.vk;
    } else {
      EXPECT_EQ(n, 0) << "vk " << c.vk;
    }
  }
}

TEST(KeyboardTable, ToAsciiRefusesReleasesAndBadArguments) {
  BYTE keys[256] = {};
  DWORD out = 0;
  // Bit 15 of the scan code marks a release, which makes no character.
  EXPECT_EQ(ToAscii('A', 0x1E | 0x8000, keys, &out, 0), 0);
  EXPECT_EQ(ToAscii('A', 0x1E, nullptr, &out, 0), 0);
  EXPECT_EQ(ToAscii('A', 0x1E, keys, nullptr, 0), 0);
  // This key code lies outside the 256 entries of the state array.
  EXPECT_EQ(ToAscii(0x1234, 0, keys, &out, 0), 0);
}

// The low byte of a result is the key, 0x100 means Shift and 0x200 means Ctrl; -1 means that no
// key makes the character. '&' gives 0x100 | '7', and 0x0A is Ctrl with Return.
TEST(KeyboardTable, VkKeyScanIsTheInverse) {
  struct Case {
    int ch, result;
  } cases[] = {
      {'a', 'A'},          {'A', 0x100 | 'A'},       {'7', '7'},          {'&', 0x100 | '7'},
      {';', VK_OEM_1},     {':', 0x100 | VK_OEM_1},  {'.', VK_OEM_PERIOD}, {'?', 0x100 | VK_OEM_2},
      {' ', VK_SPACE},     {'\r', VK_RETURN},        {'\t', VK_TAB},       {0x1B, VK_ESCAPE},
      {'*', 0x100 | '8'},  {'+', 0x100 | VK_OEM_PLUS}, {1, 0x200 | 'A'},    {0x0A, 0x200 | VK_RETURN},
      {0x1C, 0x200 | VK_OEM_5}, {0xE9, -1},           {0x7F, 0x200 | VK_BACK},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VkKeyScan(static_cast<UINT>(c.ch)), c.result) << "char " << c.ch;
  // Every printable ASCII character has a key, and that key makes it again.
  for (int ch = 0x20; ch < 0x7F; ++ch) {
    int r = VkKeyScan(static_cast<UINT>(ch));
    // Must stop here: the bits of -1 would otherwise be taken for a key with modifiers.
    ASSERT_NE(r, -1) << ch;
    BYTE keys[256] = {};
    // Printable characters need no key but Shift, so Ctrl stays up.
    keys[VK_SHIFT] = (r & 0x100) ? 0x80 : 0;
    DWORD out = 0;
    ASSERT_EQ(ToAscii(static_cast<UINT>(r & 0xFF), 0, keys, &out, 0), 1) << ch;
    EXPECT_EQ(static_cast<int>(out & 0xFF), ch);
  }
}

// Builds the lParam of a key message: scan code from bit 16, the extended flag in bit 24, and in
// bit 25 the wish not to tell left from right. 'A' with scan code 0x1E gives 0x1E0000.
LONG KeyData(int vk, bool sides = false) {
  UINT scan = MapVirtualKey(static_cast<UINT>(vk), 0);
  // Covers the extended keys used in this file. Another one has to be added here, or it is named
  // after the keypad key that shares its scan code.
  bool ext = vk == VK_LEFT || vk == VK_HOME || vk == VK_DELETE || vk == VK_DIVIDE || vk == VK_NEXT;
  return static_cast<LONG>((scan << 16) | (ext ? 1u << 24 : 0) | (sides ? 1u << 25 : 0));
}

TEST(KeyboardTable, KeyNames) {
  struct Case {
    LONG data;
    const char* name;
  } cases[] = {
      {KeyData('Q'), "Q"},          {KeyData('5'), "5"},           {KeyData(VK_OEM_1), ";"},
      {KeyData(VK_F1), "F1"},       {KeyData(VK_F10), "F10"},      {KeyData(VK_F12), "F12"},
      {KeyData(VK_ESCAPE), "Esc"},  {KeyData(VK_RETURN), "Enter"}, {KeyData(VK_SPACE), "Space"},
      {KeyData(VK_LEFT), "Left"},   {KeyData(VK_HOME), "Home"},    {KeyData(VK_DELETE), "Delete"},
      {KeyData(VK_NEXT), "Page Down"}, {KeyData(VK_NUMPAD7), "Num 7"}, {KeyData(VK_DIVIDE), "Num /"},
      {0x36L << 16, "Right Shift"}, {(0x36L << 16) | (1L << 25), "Shift"},
      {(0x1DL << 16) | (1L << 24), "Right Ctrl"}, {(0x1DL << 16) | (1L << 24) | (1L << 25), "Ctrl"},
  };
  for (const Case& c : cases) {
    // The old text makes a call that writes nothing fail.
    char buf[32] = "junk";
    int n = GetKeyNameText(c.data, buf, sizeof buf);
    EXPECT_STREQ(buf, c.name) << std::hex << c.data;
    EXPECT_EQ(n, static_cast<int>(std::string(c.name).size()));
  }
  char small[4];
  EXPECT_EQ(GetKeyNameText(KeyData(VK_SPACE), small, sizeof small), 3);
  EXPECT_STREQ(small, "Spa");
  char buf[8] = "junk";
  // A scan code without a name returns 0 and also empties the buffer.
  EXPECT_EQ(GetKeyNameText(0x7FL << 16, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(GetKeyNameText(KeyData('A'), nullptr, 8), 0);
}

TEST(KeyboardTable, MapVirtualKeyBothWays) {
  // Mode 0 turns a key into a scan code, 1 a scan code into a key, and 2 a key into its character
  // without Shift, with letters as capitals. An unknown mode gives 0.
  EXPECT_EQ(MapVirtualKey('A', 0), 0x1Eu);
  EXPECT_EQ(MapVirtualKey(0x1E, 1), static_cast<UINT>('A'));
  EXPECT_EQ(MapVirtualKey(VK_OEM_PERIOD, 0), 0x34u);
  EXPECT_EQ(MapVirtualKey(0x45, 1), static_cast<UINT>(VK_NUMLOCK));
  EXPECT_EQ(MapVirtualKey('A', 2), static_cast<UINT>('A'));
  EXPECT_EQ(MapVirtualKey(VK_OEM_2, 2), static_cast<UINT>('/'));
  EXPECT_EQ(MapVirtualKey(VK_F1, 2), 0u);
  EXPECT_EQ(MapVirtualKey('A', 7), 0u);
  EXPECT_EQ(GetKBCodePage(), 850);
}

class DeadKeys : public usertest::UserTest {};

TEST_F(DeadKeys, ToAsciiUsesTheAccentADeadKeyLeft) {
  HWND w = Top();
  // The dead-key message goes to the window with the focus, where the test counts it.
  SetFocus(w);
  struct Case {
    char accent;
    int vk;
    bool shift;
    int result;
    // One character, or two with the first in the low byte: an accent that does not fit the letter
    // is followed by that letter.
    DWORD out;
  } cases[] = {
      {'\'', 'E', false, 1, 0xE9},                     // e acute
      {'^', 'O', true, 1, 0xD4},                       // O circumflex
      {'~', VK_SPACE, false, 1, '~'},                   // the accent alone
      {'`', 'X', false, 2, '`' | ('x' << 8)},           // no such letter: both
  };
  for (const Case& c : cases) {
    // Pressing the key leaves the accent pending, and the ToAscii call below picks it up.
    plat::test::KeyDown(VK_OEM_7, "", c.accent);
    plat::test::KeyUp(VK_OEM_7);
    plat::test::PumpUntilIdle();
    ASSERT_EQ(usertest::MessagesOf(w, {WM_DEADCHAR}).size(), 1u) << c.accent;
    // Without this the next round would count this round's message as well.
    usertest::Rec().seen.clear();
    BYTE keys[256] = {};
    keys[VK_SHIFT] = c.shift ? 0x80 : 0;
    DWORD out = 0;
    EXPECT_EQ(ToAscii(static_cast<UINT>(c.vk), 0, keys, &out, 0), c.result) << c.accent;
    EXPECT_EQ(out & 0xFFFF, c.out) << c.accent;
    // Used up: the next key is plain again.
    ASSERT_EQ(ToAscii('E', 0, keys, &out, 0), 1);
    // The Shift state is still set from above, so the O circumflex case expects a capital here.
    EXPECT_EQ(out & 0xFF, c.shift ? 'E' : 'e');
  }
}

}  // namespace

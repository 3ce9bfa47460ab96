// Preferences in VXW.INI: defaults, reading, accessors by id, writing back only
// what changed, damaged files; the user-setup record and its apply.
#include <sys/stat.h>

#include <strings.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/mm.h"
#include "app/prefs.h"
#include "kernel/dospath.h"
#include "win/windows.h"

namespace {

// The file as the profile layer names it in the configuration folder (any case).
std::string IniPath() {
  // The host's file system may tell upper from lower case, so the folder is searched for the name
  // in any case. If there is no such file, the upper-case name is returned, and WriteIni then
  // creates it.
  for (const auto& e : std::filesystem::directory_iterator(plat::dos::ConfigDir())) {
    std::string name = e.path().filename().string();
    if (strcasecmp(name.c_str(), "VXW.INI") == 0) return e.path().string();
  }
  return plat::dos::ConfigDir() + "/VXW.INI";
}

// Replaces the whole file. Binary mode keeps the bytes as given, so that ReadIni can be compared
// with the same text.
void WriteIni(const std::string& text) {
  std::ofstream f(IniPath(), std::ios::binary);
  f << text;
}

// A missing file reads as an empty string.
std::string ReadIni() {
  std::ifstream f(IniPath(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

bool IniExists() {
  struct stat st;
  return stat(IniPath().c_str(), &st) == 0;
}

// The modification time shows a write even when the content stayed the same. It is zero if the
// file is missing.
struct timespec IniTime() {
  struct stat st {};
  stat(IniPath().c_str(), &st);
  return st.st_mtim;
}

std::string Stored(const char* key) {
  char buf[300];
  GetPrivateProfileString("Tavenor", key, "<none>", buf, sizeof buf, "VXW.INI");
  return buf;
}

// Each test starts with an empty configuration folder, no hooks and preferences back at their
// defaults, since all three outlive a single test.
class Prefs : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& e : std::filesystem::directory_iterator(plat::dos::ConfigDir()))
      std::filesystem::remove_all(e.path());
    UserSetupSetHooks(nullptr);
    PrefResetForTest();
  }
  void TearDown() override { UserSetupSetHooks(nullptr); }
};

// The values in force when the file says nothing. They hold before PrefRead, after reading a
// missing file and after reading one without the section.
void ExpectDefaults() {
  EXPECT_EQ(PrefGetBits(PREF_SAVE_MODE), 0);
  EXPECT_EQ(PrefGetBool(PREF_FKEY_BAR), 0);
  EXPECT_STREQ(PrefGetString(PREF_WORK_DIR), ".");
  EXPECT_STREQ(PrefGetString(PREF_TEMPLATE_DIR), ".");
  EXPECT_STREQ(PrefGetString(PREF_BACKUP_DIR), ".");
  EXPECT_STREQ(PrefGetString(PREF_TEMP_DIR), ".");
  EXPECT_EQ(PrefGetBits(PREF_STARTUP), 0);
  // 27104 is 0x69E0; the fields inside it are checked one by one in DefaultBitFields.
  EXPECT_EQ(PrefView().internationalFlags, 27104);
  EXPECT_EQ(PrefGetSeparator(PREF_DATE_SEP), '-');
  EXPECT_STREQ(PrefGetString(PREF_AM), "am");
  EXPECT_STREQ(PrefGetString(PREF_PM), "pm");
  EXPECT_EQ(PrefGetSeparator(PREF_TIME_SEP), ':');
  EXPECT_EQ(PrefGetSeparator(PREF_THOUSANDS_SEP), ',');
  EXPECT_EQ(PrefGetSeparator(PREF_DECIMAL_SEP), '.');
  EXPECT_EQ(PrefGetSeparator(PREF_ARG_SEP), 0);
  EXPECT_STREQ(PrefGetString(PREF_CURRENCY), "$");
  // 22 is 2 + 4 + 16: page borders 2 in the two lowest bits, small cursor, undo bit clear, and
  // copies placed with an offset.
  EXPECT_EQ(PrefView().utilitiesFlags, 22);
  EXPECT_STREQ(PrefGetString(PREF_FILE_NAME), "pres");
  EXPECT_STREQ(PrefGetString(PREF_TEMPLATE_NAME), "default");
  EXPECT_STREQ(PrefGetString(PREF_COUNTRY), "United States");
  EXPECT_EQ(PrefGetBool(PREF_FILE_REPLACE), 0);
  EXPECT_STREQ(PrefGetString(PREF_OUTLINE_MASTER), "1-Column Bullets");
  EXPECT_EQ(PrefGetBits(PREF_ICONBAR_POS), 1);
  // The integer ids that start at 0. The code page, further down, is the one that starts at 100.
  for (int id : {36, 37, 38, 39, 53, 88}) EXPECT_EQ(PrefGetInt(id), 0) << id;
  EXPECT_EQ(PrefGetBool(PREF_COLOR_LIBRARY), 1);
  EXPECT_EQ(PrefGetBool(PREF_ENTER_KEY), 1);
  EXPECT_EQ(PrefGetInt(PREF_FILE_XLATE_CP), 100);
}

TEST_F(Prefs, MissingFileGivesDefaultsAndExitWritesNothing) {
  ExpectDefaults();  // before reading too
  // A missing file is no failure: the result is 1 and the defaults stay.
  EXPECT_EQ(PrefRead(), 1);
  ExpectDefaults();
  EXPECT_EQ(PrefWrite(), 1);
  EXPECT_FALSE(IniExists());
}

TEST_F(Prefs, DefaultBitFields) {
  PrefRead();
  // International flags 0x69E0, utilities flags 22.
  struct {
    int id, value;
  } cases[] = {{60, 0}, {62, 0}, {65, 0}, {67, 2}, {73, 1}, {74, 1}, {75, 1}, {76, 0},
               {80, 2}, {81, 1}, {82, 0}, {83, 1}, {30, 0}, {31, 0}, {50, 0}};
  for (auto c : cases) EXPECT_EQ(PrefGetBits(c.id), c.value) << c.id;
  for (int id : {84, 85, 86, 87, 32, 33}) EXPECT_EQ(PrefGetBool(id), 0) << id;
}

TEST_F(Prefs, ReadsStoredValues) {
  // The flag words are sums of fields. 26 is 2 + 8 + 16: save mode 2, the function-key bar and
  // flag 33. 513 is 512 + 1: bit 9 and date order 1. 300 is 256 + 32 + 8 + 4, so it needs more
  // than one byte.
  WriteIni(
      "[Tavenor]\n"
      "Preference Flags=26\n"
      "Working Directory=C:\\WORK\n"
      "Startup Flags=2\n"
      "International Flags=513\n"
      "Date Separator=/\n"
      "AM=vorm\n"
      "Argument Separator=;\n"
      "Currency Symbol=DM\n"
      "Utilities Flags=300\n"
      "File Name=talk\n"
      "Country Name=Germany\n"
      "File Replace=1\n"
      "Default Outline Master=2-Column\n"
      "IconBar Pos=4\n"
      "IconBar XPos=-20\n"
      "IconBar YPos=40\n"
      "IconBar Width=300\n"
      "IconBar Height=50\n"
      "Use Color Library=0\n"
      "Cached Masters=7\n"
      "File Translation CP=850\n"
      "Current Dictionary=3\n");
  PrefRead();
  EXPECT_EQ(PrefGetBits(PREF_SAVE_MODE), 2);
  EXPECT_EQ(PrefGetBool(PREF_FKEY_BAR), 1);
  EXPECT_EQ(PrefGetBool(PREF_FLAG_33), 1);
  EXPECT_STREQ(PrefGetString(PREF_WORK_DIR), "C:\\WORK");
  EXPECT_EQ(PrefGetBits(PREF_STARTUP), 2);
  EXPECT_EQ(PrefGetBits(PREF_DATE_ORDER), 1);
  EXPECT_EQ(PrefGetBits(PREF_FILE_XLATE_CP), 1);  // bit 9 of the international flags
  EXPECT_EQ(PrefGetInt(PREF_FILE_XLATE_CP), 850);  // "File Translation CP"
  EXPECT_EQ(PrefGetSeparator(PREF_DATE_SEP), '/');
  EXPECT_STREQ(PrefGetString(PREF_AM), "vorm");
  // The file has no PM line, so this key alone falls back to its default while its neighbours are
  // read.
  EXPECT_STREQ(PrefGetString(PREF_PM), "pm");
  EXPECT_EQ(PrefGetSeparator(PREF_ARG_SEP), ';');
  EXPECT_STREQ(PrefGetString(PREF_CURRENCY), "DM");
  EXPECT_EQ(PrefView().utilitiesFlags, 300);  // read whole: bit 8 is "Keep tool active"
  EXPECT_EQ(PrefGetBool(PREF_KEEP_TOOL), 1);
  EXPECT_STREQ(PrefGetString(PREF_FILE_NAME), "talk");
  EXPECT_STREQ(PrefGetString(PREF_COUNTRY), "Germany");
  EXPECT_EQ(PrefGetBool(PREF_FILE_REPLACE), 1);
  EXPECT_STREQ(PrefGetString(PREF_OUTLINE_MASTER), "2-Column");
  EXPECT_EQ(PrefGetBits(PREF_ICONBAR_POS), 4);
  // A negative position keeps its sign on the way through the file.
  EXPECT_EQ(PrefGetInt(PREF_ICONBAR_X), -20);
  EXPECT_EQ(PrefGetInt(PREF_ICONBAR_Y), 40);
  EXPECT_EQ(PrefGetInt(PREF_ICONBAR_WIDTH), 300);
  EXPECT_EQ(PrefGetInt(PREF_ICONBAR_HEIGHT), 50);
  EXPECT_EQ(PrefGetBool(PREF_COLOR_LIBRARY), 0);
  EXPECT_EQ(PrefGetBool(PREF_ENTER_KEY), 1);
  EXPECT_EQ(PrefGetInt(PREF_CACHED_MASTERS), 7);
  EXPECT_EQ(PrefGetInt(PREF_DICTIONARY), 3);
}

TEST_F(Prefs, ChangedPreferenceSurvivesRestart) {
  PrefRead();
  // PrefSetInt gives 0 although the value is stored, while the three setters below give 1. The
  // result is therefore no general sign of success.
  EXPECT_EQ(PrefSetInt(PREF_ICONBAR_X, 123), 0);
  EXPECT_EQ(PrefSetString(PREF_WORK_DIR, "D:\\TALKS"), 1);
  EXPECT_EQ(PrefSetBool(PREF_OUTPUT_COLORS, 1), 1);
  EXPECT_EQ(PrefSetSeparator(PREF_ARG_SEP, ','), 1);
  PrefWrite();
  ASSERT_TRUE(IniExists());
  // Only the changed keys were written.
  EXPECT_EQ(Stored("IconBar XPos"), "123");
  EXPECT_EQ(Stored("Working Directory"), "D:\\TALKS");
  // Output colours is bit 5: 22 + 32 = 54. The flag word is written as a whole, with the defaults
  // of the other fields in it.
  EXPECT_EQ(Stored("Utilities Flags"), "54");
  EXPECT_EQ(Stored("Argument Separator"), ",");
  for (const char* k : {"IconBar YPos", "File Translation CP", "Current Dictionary", "Preference Flags",
                        "Backup Directory", "Cached Masters", "Default Outline Master"})
    EXPECT_EQ(Stored(k), "<none>") << k;

  // Stands in for a restart: what comes back after this can only come from the file.
  PrefResetForTest();
  PrefRead();
  EXPECT_EQ(PrefGetInt(PREF_ICONBAR_X), 123);
  EXPECT_STREQ(PrefGetString(PREF_WORK_DIR), "D:\\TALKS");
  EXPECT_EQ(PrefGetBool(PREF_OUTPUT_COLORS), 1);
  EXPECT_EQ(PrefGetSeparator(PREF_ARG_SEP), ',');
  EXPECT_EQ(PrefGetInt(PREF_FILE_XLATE_CP), 100);

  // A second exit without changes leaves the file as it is.
  std::string before = ReadIni();
  // Equal text alone would not show a rewrite with the same content, so the time is compared as
  // well.
  struct timespec t0 = IniTime();
  PrefWrite();
  struct timespec t1 = IniTime();
  EXPECT_EQ(ReadIni(), before);
  EXPECT_EQ(t0.tv_sec, t1.tv_sec);
  EXPECT_EQ(t0.tv_nsec, t1.tv_nsec);
}

TEST_F(Prefs, UnchangedCompleteFileIsUntouched) {
  // Holds four known keys and a foreign section. Neither the keys that are missing nor the other
  // section may cause a write.
  const std::string text =
      "[Tavenor]\nPreference Flags=8\nWorking Directory=C:\\W\nIconBar Pos=2\nFile Translation CP=437\n"
      "[Other]\nx=1\n";
  WriteIni(text);
  struct timespec t0 = IniTime();
  PrefRead();
  PrefSetBool(PREF_FKEY_BAR, 1);  // already set
  PrefSetString(PREF_WORK_DIR, "C:\\W");
  PrefWrite();
  struct timespec t1 = IniTime();
  EXPECT_EQ(ReadIni(), text);
  EXPECT_EQ(t0.tv_nsec, t1.tv_nsec);
}

TEST_F(Prefs, ChangeWrittenWhereFileDiffers) {
  // A key changed back to the value read is not written; one changed away is.
  WriteIni("[Tavenor]\nIconBar Pos=2\nFile Replace=0\n");
  PrefRead();
  PrefSetBits(PREF_ICONBAR_POS, 3);
  PrefSetBits(PREF_ICONBAR_POS, 2);
  PrefSetBool(PREF_FILE_REPLACE, 1);
  PrefWrite();
  EXPECT_EQ(Stored("IconBar Pos"), "2");
  EXPECT_EQ(Stored("File Replace"), "1");
  // A key that is missing and still has its default is not added, even when another key of the
  // section is written.
  EXPECT_EQ(Stored("File Translation CP"), "<none>");
}

TEST_F(Prefs, SettingOneIdChangesOnlyItsVariable) {
  PrefRead();
  PrefSetInt(PREF_FILE_XLATE_CP, 865);
  PrefSetInt(PREF_DICTIONARY, 4);
  // A copy of the whole record. Comparing it byte by byte after a single change finds a write into
  // any neighbouring variable, which a check of chosen fields could miss.
  PrefValues before = PrefView();
  PrefSetInt(PREF_ICONBAR_X, 77);
  PrefValues expect = before;
  expect.iconBarX = 77;
  EXPECT_EQ(std::memcmp(&PrefView(), &expect, sizeof expect), 0);
  EXPECT_EQ(PrefGetInt(PREF_FILE_XLATE_CP), 865);
  EXPECT_EQ(PrefGetInt(PREF_DICTIONARY), 4);

  before = PrefView();
  // Again 0 for a value that does arrive, as the comparison below shows.
  EXPECT_EQ(PrefSetBool(PREF_FILE_REPLACE, 1), 0);
  expect = before;
  expect.fileReplace = 1;
  EXPECT_EQ(std::memcmp(&PrefView(), &expect, sizeof expect), 0);

  // The other integer ids each reach their own variable.
  struct {
    int id;
    int16_t PrefValues::*field;
  } ints[] = {{36, &PrefValues::iconBarX},
              {37, &PrefValues::iconBarY},
              {38, &PrefValues::iconBarHeight},
              {39, &PrefValues::iconBarWidth}};
  for (auto c : ints) {
    // Gives each id a number of its own, -39 for 36 down to -42 for 39, so two mixed-up variables
    // would show. Being negative, they also check the sign.
    PrefSetInt(c.id, -3 - c.id);
    EXPECT_EQ(PrefView().*c.field, -3 - c.id) << c.id;
    EXPECT_EQ(PrefGetInt(c.id), -3 - c.id) << c.id;
  }
  // The variable is 16 bits wide, so 70000 wraps to 4464.
  PrefSetInt(PREF_CACHED_MASTERS, 70000);  // 16 bits
  EXPECT_EQ(PrefGetInt(PREF_CACHED_MASTERS), 70000 - 65536);
}

TEST_F(Prefs, AccessorResults) {
  PrefRead();
  // Unknown ids.
  for (int id : {0, 1, 29, 45, 54, 71, 77, 90, -5, 1000}) {
    EXPECT_EQ(PrefGetInt(id), -1) << id;
    EXPECT_EQ(PrefGetBits(id), -1) << id;
    EXPECT_EQ(PrefGetBool(id), -1) << id;
    EXPECT_EQ(PrefGetString(id), nullptr) << id;
    // Unknown is 0xFF here and not 0, because 0 is a valid answer that means no separator.
    EXPECT_EQ(PrefGetSeparator(id), 0xFF) << id;
    EXPECT_EQ(PrefSetBits(id, 1), 0) << id;
    EXPECT_EQ(PrefSetBool(id, 1), 0) << id;
    EXPECT_EQ(PrefSetString(id, "x"), 0) << id;
    EXPECT_EQ(PrefSetSeparator(id, 'x'), 0) << id;
  }
  // Ids of one accessor are unknown to the others.
  EXPECT_EQ(PrefGetBits(PREF_FKEY_BAR), -1);
  EXPECT_EQ(PrefGetBool(PREF_SAVE_MODE), -1);
  EXPECT_EQ(PrefGetInt(PREF_ICONBAR_POS), -1);

  EXPECT_EQ(PrefSetBits(PREF_SAVE_MODE, 2), 1);
  // Returns 0, yet the next line reads the new value back.
  EXPECT_EQ(PrefSetBits(PREF_ICONBAR_POS, 3), 0);
  EXPECT_EQ(PrefGetBits(PREF_ICONBAR_POS), 3);
  EXPECT_EQ(PrefSetBits(PREF_INTL_75, 0), 0);
  // The same id names two variables: a bit of the international flags for the bit accessors and a
  // code page number for the integer ones.
  EXPECT_EQ(PrefSetBits(PREF_FILE_XLATE_CP, 1), 1);
  EXPECT_EQ(PrefGetInt(PREF_FILE_XLATE_CP), 100);  // the integer is a separate variable
  EXPECT_EQ(PrefSetBits(PREF_FKEY_BAR, 1), 0);     // a boolean id
  EXPECT_EQ(PrefSetBool(PREF_FKEY_BAR, 1), 1);
  // The same id gave 1 just before, so the result of PrefSetBool varies with the value that is
  // set.
  EXPECT_EQ(PrefSetBool(PREF_FKEY_BAR, 0), 0);
  EXPECT_EQ(PrefSetBool(PREF_FLAG_33, 1), 1);
  EXPECT_EQ(PrefSetBool(PREF_KEEP_TOOL, 1), 1);
  EXPECT_EQ(PrefGetBool(PREF_KEEP_TOOL), 1);
  EXPECT_EQ(PrefSetBool(PREF_COLOR_LIBRARY, 0), 0);
  EXPECT_EQ(PrefGetBool(PREF_COLOR_LIBRARY), 0);

  // Strings: copy limits and the ids that cannot be set.
  EXPECT_EQ(PrefSetString(PREF_FILE_NAME, "verylongname"), 1);
  EXPECT_STREQ(PrefGetString(PREF_FILE_NAME), "verylon");
  EXPECT_EQ(PrefSetString(PREF_AM, "abcdefghijklmnopq"), 1);
  EXPECT_STREQ(PrefGetString(PREF_AM), "abcdefghijklmn");
  std::string longDir(400, 'd');
  EXPECT_EQ(PrefSetString(PREF_TEMP_DIR, longDir.c_str()), 1);
  EXPECT_EQ(std::strlen(PrefGetString(PREF_TEMP_DIR)), 254u);
  // The country and the outline master can be read but not set: the call gives 0 and the old text
  // stays.
  EXPECT_EQ(PrefSetString(PREF_COUNTRY, "France"), 0);
  EXPECT_STREQ(PrefGetString(PREF_COUNTRY), "United States");
  EXPECT_EQ(PrefSetString(PREF_OUTLINE_MASTER, "x"), 0);
  // A null text is taken as an empty one and still counts as set.
  EXPECT_EQ(PrefSetString(PREF_WORK_DIR, nullptr), 1);
  EXPECT_STREQ(PrefGetString(PREF_WORK_DIR), "");
}

TEST_F(Prefs, BitFieldsKeepTheirNeighbours) {
  PrefRead();
  // The field is bits 4 and 5, mask 0x30. Going from 2 to 1 turns 0x69E0 into 0x69D0 and leaves
  // the other fourteen bits alone.
  uint16_t intl = PrefView().internationalFlags;
  EXPECT_EQ(PrefSetBits(PREF_INTL_67, 1), 1);
  EXPECT_EQ(PrefView().internationalFlags, (intl & ~0x30) | 0x10);
  // A value wider than the field stays inside it.
  EXPECT_EQ(PrefSetBits(PREF_DATE_ORDER, 7), 1);
  EXPECT_EQ(PrefGetBits(PREF_DATE_ORDER), 3);
  EXPECT_EQ(PrefGetBits(PREF_TIME_24H), 0);
  // The cursor size is one bit, so 2 leaves 0 in it. Unmasked, the value would have set the undo
  // bit directly above.
  EXPECT_EQ(PrefSetBits(PREF_CURSOR_SIZE, 2), 1);
  EXPECT_EQ(PrefGetBits(PREF_CURSOR_SIZE), 0);
  EXPECT_EQ(PrefGetBits(PREF_UNDO), 0);
  PrefSetBool(PREF_KEEP_TOOL, 1);
  EXPECT_EQ(PrefView().utilitiesFlags & 0x100, 0x100);
}

TEST_F(Prefs, SeparatorsAreSetOneByOne) {
  PrefRead();
  // For a moment both the decimal and the thousands separator are commas. Neither call adjusts or
  // refuses the other's value.
  EXPECT_EQ(PrefSetSeparator(PREF_DECIMAL_SEP, ','), 1);
  EXPECT_EQ(PrefSetSeparator(PREF_THOUSANDS_SEP, '.'), 1);
  EXPECT_EQ(PrefSetSeparator(PREF_DATE_SEP, 0), 1);
  EXPECT_EQ(PrefGetSeparator(PREF_DECIMAL_SEP), ',');
  EXPECT_EQ(PrefGetSeparator(PREF_THOUSANDS_SEP), '.');
  EXPECT_EQ(PrefGetSeparator(PREF_DATE_SEP), 0);
  EXPECT_EQ(PrefGetSeparator(PREF_TIME_SEP), ':');
  // Written as one-character strings; no separator as an empty value.
  PrefWrite();
  EXPECT_EQ(Stored("Decimal Separator"), ",");
  EXPECT_EQ(Stored("1000s Separator"), ".");
  // The time separator was not set, so its key is not written with the rest.
  EXPECT_EQ(Stored("Time Separator"), "<none>");
}

TEST_F(Prefs, DamagedFileGivesDefaults) {
  // Longer than the storage of each text it is used for below.
  std::string longLine(1000, 'x');
  // Each line is a different kind of damage: text where a number belongs, empty values, overlong
  // keys and values, lines without a key or an equals sign, a section that occurs twice, a header
  // without its bracket and stray bytes. None of it may stop the lines around it from being read.
  WriteIni(
      "garbage before any section\n"
      "[Tavenor]\n"
      "Preference Flags=abc\n"
      "Working Directory=\n"
      "International Flags=@@@\n"
      "AM=\n"
      "IconBar Pos=9\n"
      "IconBar XPos=12abc\n"
      "Use Color Library=no\n"
      "File Translation CP=\n"
      "Currency Symbol=" + longLine + "\n" +
      longLine + "=" + longLine + "\n"
      "Country Name=" + longLine + "\n"
      "Temporary Directory=" + longLine + "\n"
      "no equals sign here\n"
      "=value without key\n"
      "[Tavenor]\n"
      "Startup Flags=1\n"
      "[Tavenor\n"
      "\x01\x02\xFF\n");
  // A damaged file still counts as read; the values that make no sense keep their defaults one by
  // one.
  ASSERT_EQ(PrefRead(), 1);
  EXPECT_EQ(PrefGetBits(PREF_SAVE_MODE), 0);
  EXPECT_STREQ(PrefGetString(PREF_WORK_DIR), ".");
  EXPECT_EQ(PrefView().internationalFlags, 27104);
  EXPECT_STREQ(PrefGetString(PREF_AM), "am");
  EXPECT_EQ(PrefGetBits(PREF_ICONBAR_POS), 9);  // hidden, floating when shown again
  EXPECT_EQ(PrefGetInt(PREF_ICONBAR_X), 12);  // a leading number is read
  EXPECT_EQ(PrefGetBool(PREF_COLOR_LIBRARY), 1);
  EXPECT_EQ(PrefGetInt(PREF_FILE_XLATE_CP), 100);
  // Long values are cut to their storage.
  EXPECT_EQ(std::strlen(PrefGetString(PREF_CURRENCY)), 14u);
  EXPECT_EQ(std::strlen(PrefGetString(PREF_COUNTRY)), 31u);
  EXPECT_EQ(std::strlen(PrefGetString(PREF_TEMP_DIR)), 254u);
  // Of two sections of one name only the first counts.
  EXPECT_EQ(PrefGetBits(PREF_STARTUP), 0);

  // Exit without changes does not touch the damaged file.
  std::string before = ReadIni();
  // Several values were cut or replaced while reading, and that must not count as a change.
  // Otherwise a mere start and exit would overwrite what the user has in the file.
  PrefWrite();
  EXPECT_EQ(ReadIni(), before);
}

TEST_F(Prefs, FileWithoutSectionOrEmpty) {
  // Empty, blank lines, a foreign section alone, and the right section in lower case with no keys.
  for (const char* text : {"", "\n\n", "[Other]\nIconBar Pos=3\n", "[tavenor]\n"}) {
    WriteIni(text);
    PrefResetForTest();
    PrefRead();
    if (std::string(text) != "[tavenor]\n") ExpectDefaults();
    PrefWrite();
    // No section is added to a file that lacks one as long as no preference was changed.
    EXPECT_EQ(ReadIni(), text);
  }
}

TEST_F(Prefs, ReadHelpers) {
  WriteIni(
      "[Tavenor]\nEmpty=\nNum= 42\n"
      "[Font Mapping]\nABCDEFGHIJKLMNOPQRSTUVWXYZ012345=Mapped\nHelv=Swiss\n"
      "[Dictionary Files]\nAmerican=C:\\SPELL\\AM.DIC\n");
  char buf[16];
  // A key with nothing after the equals sign is treated like a missing one and gives the default.
  EXPECT_EQ(PrefReadString("Empty", "dflt", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "dflt");
  // The default is cut to the buffer as well: 5 bytes hold four characters and the terminator.
  EXPECT_EQ(PrefReadString("Missing", "a-long-default-text", buf, 5), 1);
  EXPECT_STREQ(buf, "a-lo");
  // The blank before 42 is no obstacle to reading the number.
  EXPECT_EQ(PrefReadInt("Num", 7), 42);
  EXPECT_EQ(PrefReadInt("Empty", 7), 7);
  EXPECT_EQ(PrefReadInt("Missing", -2), -2);

  char out[64];
  PrefReadFontMapping("Helv", out, sizeof out);
  EXPECT_STREQ(out, "Swiss");
  // The key in the file has 32 characters, the name asked for has 36. It matches because the name
  // is cut before the lookup.
  PrefReadFontMapping("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", out, sizeof out);  // first 32 characters
  EXPECT_STREQ(out, "Mapped");
  // Without an entry the caller gets an empty string, so the text of the previous lookup does not
  // stay in the buffer.
  PrefReadFontMapping("Nothing", out, sizeof out);
  EXPECT_STREQ(out, "");
  PrefReadDictionary("American", out, sizeof out);
  EXPECT_STREQ(out, "C:\\SPELL\\AM.DIC");
  PrefReadDictionary("British", out, sizeof out);
  EXPECT_STREQ(out, "");

  // PrefWriteString writes only a different text.
  struct timespec t0 = IniTime();
  // " 42" in the file reads as "42", and a missing key reads as empty, so neither call finds a
  // difference and the file's time stays as it was.
  EXPECT_EQ(PrefWriteString("Num", "42"), 1);
  EXPECT_EQ(PrefWriteString("Missing2", ""), 1);
  EXPECT_EQ(IniTime().tv_nsec, t0.tv_nsec);
  EXPECT_EQ(PrefWriteString("Num", "43"), 1);
  EXPECT_EQ(Stored("Num"), "43");
}

// ---- User setup ---------------------------------------------------------------

// A stand-in presentation: the heap set at its head, then the fields the setup
// reaches through its hooks.
struct FakePres {
  // Has to stay the first member, since the presentation pointer and the pointer to its heaps are
  // the same address.
  PresHeapSet heaps;
  UserSetupRec* setup;
  int16_t options[PRERELEASE_WORDS];
  int borderMode, coordinates, bigCrosshair, replicate, tool, crosshairAttr, undoOn, outputColours;
  int sorterShown;
  // Records the hooks that ask for an action instead of storing a value, in the order they were
  // called.
  std::vector<std::string> calls;
};

FakePres* P(void* p) { return static_cast<FakePres*>(p); }

// Hooks that set a value store it in the fake, hooks that query read it from there, and those that
// rebuild or repaint leave a word in the log. The lambdas capture nothing, so they can serve as
// plain function pointers; what they need comes in through the presentation pointer. The dialog
// and the function-key bar hooks stay null.
UserSetupHooks FakeHooks() {
  UserSetupHooks h{};
  h.getRecord = [](void* p) { return P(p)->setup; };
  h.setRecord = [](void* p, UserSetupRec* r) { P(p)->setup = r; };
  h.prereleaseWords = [](void* p) { return P(p)->options; };
  h.borderMode = [](void* p) { return P(p)->borderMode; };
  h.setBorderMode = [](void* p, int m) { P(p)->borderMode = m; };
  h.setCoordinatesSwitch = [](void* p, int on) { P(p)->coordinates = on; };
  h.setBigCrosshair = [](void* p, int on) { P(p)->bigCrosshair = on; };
  h.setReplicate = [](void* p, int w) { P(p)->replicate = w; };
  h.clearCoordinateReadout = [](void* p) { P(p)->calls.push_back("readout"); };
  h.rebuildMasterImages = [](void* p) { P(p)->calls.push_back("masters"); };
  h.currentTool = [](void* p) { return P(p)->tool; };
  h.setCrosshairAttribute = [](void* p, int on) { P(p)->crosshairAttr = on; };
  h.undoEnable = [](void* p, int on) { P(p)->undoOn = on; };
  h.outputColoursMode = [](void* p) { return P(p)->outputColours; };
  h.setOutputColoursMode = [](void* p, int on) { P(p)->outputColours = on; };
  h.sorterShown = [](void* p) { return P(p)->sorterShown; };
  h.sorterLayout = [](void* p) { P(p)->calls.push_back("sorter"); };
  h.invalidatePageView = [](void* p) { P(p)->calls.push_back("invalidate"); };
  return h;
}

class UserSetup : public Prefs {
 protected:
  // The memory manager has to run before the presentation heap is made, and the hooks must be in
  // place before a test creates the setup record.
  void SetUp() override {
    Prefs::SetUp();
    ASSERT_EQ(MMInit("."), 0);
    pres_ = static_cast<FakePres*>(PresHeapsCreate(sizeof(FakePres)));
    ASSERT_NE(pres_, nullptr);
    // The block comes from the heap without any constructor having run, so the vector is built in
    // place.
    new (&pres_->calls) std::vector<std::string>();
    UserSetupHooks h = FakeHooks();
    UserSetupSetHooks(&h);
    PrefRead();
  }
  // The reverse of SetUp. The vector is destroyed by hand while its memory still exists, then the
  // heaps go, then the memory manager they came from.
  void TearDown() override {
    pres_->calls.~vector();
    PresHeapsKill(pres_);
    MMTerminate();
    Prefs::TearDown();
  }
  FakePres* pres_ = nullptr;
};

TEST_F(UserSetup, CreateFillsFromPreferencesAndApplies) {
  pres_->tool = 5;
  // Set against the preference, so that the 0 expected below proves that creating the record also
  // applied it.
  pres_->outputColours = 1;
  ASSERT_EQ(UserSetupCreate(pres_), 1);
  ASSERT_NE(pres_->setup, nullptr);
  const UserSetupRec& r = *pres_->setup;
  // Utilities flags 22: borders none, small cursor, undo on, offset copies.
  EXPECT_EQ(r.pageBorders, 2);
  EXPECT_EQ(r.cursorSize, 1);
  EXPECT_EQ(r.undo, 0);
  EXPECT_EQ(r.replicate, 1);
  EXPECT_EQ(r.outputColours, 0);
  EXPECT_EQ(r.coordinates, 0);
  EXPECT_EQ(r.keepTool, 0);
  // The presentation counts border modes from 1, the record from 0: 2 becomes 3 here, and below 0
  // becomes 1 and 1 becomes 2.
  EXPECT_EQ(pres_->borderMode, 3);
  EXPECT_EQ(pres_->coordinates, 0);
  // Cursor size 1 is the small one, so the big crosshair is the opposite of the record's value.
  EXPECT_EQ(pres_->bigCrosshair, 0);
  EXPECT_EQ(UserSetupBigCrosshair(), 0);
  EXPECT_EQ(pres_->crosshairAttr, 0);
  EXPECT_EQ(pres_->replicate, 1);
  // Undo is inverted as well: 0 in the record means that undo is on.
  EXPECT_EQ(pres_->undoOn, 1);
  EXPECT_EQ(pres_->outputColours, 0);
  // Without redraw nothing is rebuilt or repainted.
  EXPECT_EQ(pres_->calls, (std::vector<std::string>{"readout"}));
  UserSetupFree(pres_);
  EXPECT_EQ(pres_->setup, nullptr);
  UserSetupFree(pres_);  // twice is harmless
}

TEST_F(UserSetup, ApplyWithRedraw) {
  ASSERT_EQ(UserSetupCreate(pres_), 1);
  UserSetupRec& r = *pres_->setup;
  r.pageBorders = 0;
  r.cursorSize = 0;
  r.undo = 1;
  r.replicate = 0;
  r.outputColours = 1;
  r.coordinates = 1;
  pres_->tool = 7;
  pres_->sorterShown = 1;
  // Drops the word that UserSetupCreate logged, so that the list below belongs to this apply
  // alone.
  pres_->calls.clear();
  UserSetupApply(pres_, 1);
  EXPECT_EQ(pres_->borderMode, 1);
  EXPECT_EQ(pres_->coordinates, 1);
  EXPECT_EQ(pres_->bigCrosshair, 1);
  EXPECT_EQ(pres_->crosshairAttr, 1);
  EXPECT_EQ(pres_->replicate, 0);
  EXPECT_EQ(pres_->undoOn, 0);
  EXPECT_EQ(pres_->outputColours, 1);
  // The order counts too: the page view is invalidated last, after the images it may show have
  // been rebuilt.
  EXPECT_EQ(pres_->calls, (std::vector<std::string>{"masters", "sorter", "invalidate"}));

  // Same settings again: nothing to rebuild; tools without the crosshair.
  for (int tool : {0, 1, 2, 4, 13, 16}) {
    pres_->tool = tool;
    pres_->calls.clear();
    UserSetupApply(pres_, 1);
    EXPECT_EQ(pres_->crosshairAttr, 0) << tool;
    EXPECT_EQ(pres_->calls, (std::vector<std::string>{"invalidate"}));
  }
  r.pageBorders = 1;
  // No redraw is asked for, yet the border mode still changes: the flag governs repainting, not
  // the settings.
  UserSetupApply(pres_, 0);
  EXPECT_EQ(pres_->borderMode, 2);
}

TEST_F(UserSetup, WithoutHooksNothingBreaks) {
  // SetUp installed the hooks, so they are taken away here; the presentation itself is still
  // valid.
  UserSetupSetHooks(nullptr);
  EXPECT_EQ(UserSetupCreate(pres_), 0);  // no place in the presentation to keep it
  UserSetupApply(pres_, 1);
  UserSetupFree(pres_);
  EXPECT_EQ(UserSetupDialog(pres_), 0);
  // A null presentation gives the same 0 instead of being touched.
  EXPECT_EQ(UserSetupCreate(nullptr), 0);
}

TEST_F(UserSetup, DialogAppliesOnOk) {
  // The hooks are plain function pointers, so the lambdas cannot capture locals. Statics are
  // within their reach without a capture.
  static int answer = 0;
  static int fkeys = 0;
  UserSetupHooks h = FakeHooks();
  h.runUserSetupDialog = [](void*, UserSetupRec* r) {
    // The fake dialog edits the record whichever answer it gives. On Cancel the presentation must
    // still show the old setting, which tells an edited record from an applied one.
    r->coordinates = 1;
    return answer;
  };
  h.updateFunctionKeyBar = [] { ++fkeys; };
  UserSetupSetHooks(&h);
  ASSERT_EQ(UserSetupCreate(pres_), 1);
  answer = 0;
  EXPECT_EQ(UserSetupDialog(pres_), 0);
  EXPECT_EQ(pres_->coordinates, 0);
  // The function-key bar is brought up to date after OK alone, so the counter is still 0 here and
  // 1 at the end.
  EXPECT_EQ(fkeys, 0);
  answer = 1;
  EXPECT_EQ(UserSetupDialog(pres_), 1);
  EXPECT_EQ(pres_->coordinates, 1);
  EXPECT_EQ(fkeys, 1);
}

TEST_F(UserSetup, CreateFailsCleanlyWithoutMemory) {
  // 0 makes the very next allocation fail and -1 ends the failing, so that TearDown and later
  // tests work with a normal heap.
  MMTestFailAllocAfter(0);
  EXPECT_EQ(UserSetupCreate(pres_), 0);
  MMTestFailAllocAfter(-1);
  // No half-made record may be left in the presentation, where UserSetupFree or an apply would
  // find it.
  EXPECT_EQ(pres_->setup, nullptr);
}

}  // namespace

// Values a profile line would lose or change on the way out and back: blanks
// at either end (a blank thousands separator, directories with blanks around
// them), a leading quote; and every icon-bar state, hidden ones with the place
// they remember; and "Keep tool active", bit 8 of a 16-bit word.
TEST_F(Prefs, ValuesSurviveAWriteAndARead) {
  PrefRead();
  // ASSERT rather than EXPECT, since the comparison after reading back means nothing if a value
  // was never set.
  ASSERT_EQ(PrefSetSeparator(PREF_THOUSANDS_SEP, ' '), 1);
  ASSERT_EQ(PrefSetString(PREF_WORK_DIR, "  C:\\MY TALKS "), 1);
  ASSERT_EQ(PrefSetString(PREF_TEMPLATE_DIR, "\"quoted\""), 1);
  ASSERT_EQ(PrefSetString(PREF_BACKUP_DIR, "C:\\PLAIN"), 1);
  ASSERT_EQ(PrefSetBool(PREF_KEEP_TOOL, 1), 1);
  PrefWrite();
  EXPECT_EQ(Stored("Backup Directory"), "C:\\PLAIN");  // no quotes where none are needed
  PrefResetForTest();
  PrefRead();
  EXPECT_EQ(PrefGetSeparator(PREF_THOUSANDS_SEP), ' ');
  EXPECT_STREQ(PrefGetString(PREF_WORK_DIR), "  C:\\MY TALKS ");
  EXPECT_STREQ(PrefGetString(PREF_TEMPLATE_DIR), "\"quoted\"");
  EXPECT_STREQ(PrefGetString(PREF_BACKUP_DIR), "C:\\PLAIN");
  EXPECT_EQ(PrefGetBool(PREF_KEEP_TOOL), 1);
  std::string before = ReadIni();
  PrefWrite();
  EXPECT_EQ(ReadIni(), before);  // read back as written: nothing to write again

  // Each round starts from the file the previous one left. At position 1, the default, the file
  // still holds 0, so 1 has to be written although it equals the default; a comparison with the
  // default instead of the value read would bring 0 back.
  for (int pos = 0; pos <= 9; ++pos) {
    SCOPED_TRACE(pos);
    PrefSetBits(PREF_ICONBAR_POS, pos);
    PrefWrite();
    PrefResetForTest();
    PrefRead();
    EXPECT_EQ(PrefGetBits(PREF_ICONBAR_POS), pos);
    EXPECT_EQ(PrefGetInt(PREF_ICONBAR_POS), -1);  // a bit-field id, not an integer one
  }
}

// Plain text and tagged text: the two conversions, the code-page translation of
// imported text, and large inputs that must not wrap a buffer.
#include "edit/txtplain.h"

#include <gtest/gtest.h>

#include <string>

#include "app/codepage.h"

namespace {

std::string Plain(const std::string& tagged) {
  std::string out;
  EXPECT_EQ(TxtMarkupToPlain(out, tagged), 1);
  return out;
}
std::string Tagged(const std::string& plain, int translate = 0) {
  std::string out;
  EXPECT_EQ(TxtPlainToMarkup(out, plain, translate), 1);
  return out;
}

TEST(PlainText, TaggedToPlain) {
  struct Case {
    std::string tagged, plain;
  } cases[] = {
      {"ab<|c", "ab      c"},
      {"<|x", "        x"},
      {"abcdefgh<|i", "abcdefgh        i"},  // at a multiple of 8 a tab still gives a full stop
      {"<Level2+fs=24>x<=y", "x\r\ny"},
      {"a<-b", "a\r\nb"},
      {"a<<b", "a<b"},
      {"<>", ""},
      {"", ""},
      {"x<=<|y", "x\r\n        y"},  // the column starts again after a line end
      {"un<closed", "un"},
      {"a<>b", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(Plain(c.tagged), c.plain) << c.tagged;
  std::string appended = "kept";
  ASSERT_EQ(TxtMarkupToPlain(appended, "<>more"), 1);
  EXPECT_EQ(appended, "keptmore");
}

TEST(PlainText, PlainToTagged) {
  struct Case {
    std::string plain, tagged;
  } cases[] = {
      {"a<b", "a<<b"},
      {"one\r\ntwo", "one<=two"},
      {"one\ntwo", "one<=two"},  // a lone LF ends the line too
      {"one\n\ntwo\r\n\r\nthree", "one<=<=two<=<=three"},
      {"a\tb", "a<|b"},
      {"", ""},
      {std::string("ab\0cd", 5), "ab"},  // a NUL ends the text
  };
  for (const Case& c : cases) EXPECT_EQ(Tagged(c.plain), c.tagged) << c.plain;
  // Round trip of text without tabs or tags.
  EXPECT_EQ(Plain(Tagged("x<y\r\nz")), "x<y\r\nz");
}

TEST(PlainText, LongTextsDoNotWrap) {
  // 70,000 "<" double to 140,000 characters: past any 16-bit length.
  const std::string many(70000, '<');
  const std::string tagged = Tagged(many);
  ASSERT_EQ(tagged.size(), 140000u);
  EXPECT_EQ(Plain(tagged), many);
  const std::string line(100000, 'w');
  EXPECT_EQ(Plain(Tagged(line + "\r\n" + line)), line + "\r\n" + line);
}

TEST(PlainText, TranslatesFromTheFileCodePage) {
  XlateInit();
  // Code page 850: 0x82 e acute, 0x87 c cedilla, 0x81 u diaeresis.
  const std::string oem = "caf\x82 gar\x87on \x81";
  const std::string ansi = TxtTranslateToInternal(oem, CP_850);
  EXPECT_EQ(ansi, "caf\xE9 gar\xE7on \xFC");
  EXPECT_EQ(TxtTranslateToInternal(oem, CP_ANSI1), oem);
}

TEST(PlainText, AFileInUtf8ComesInAsItsCharacters) {
  XlateInit();
  struct Case {
    std::string plain, tagged;
  } cases[] = {
      {"Caf\xC3\xA9 \xE2\x82\xAC" "5\r\nna\xC3\xAFve", "Caf\xE9 \x80" "5<=na\xEFve"},
      {"\xE6\x97\xA5 x", "? x"},  // a character the program's set has not
      {"plain<ascii", "plain<<ascii"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tagged(c.plain, 1), c.tagged) << c.plain;
  // Bytes that are no UTF-8 (an ANSI file) keep the file code page's reading, and text
  // that is not from a file is taken as it is.
  EXPECT_EQ(Tagged("caf\xE9", 1), Tagged("caf\xE9", 0));
  EXPECT_EQ(Tagged("caf\xC3\xA9", 0), "caf\xC3\xA9");
  EXPECT_EQ(Tagged("\xC3\xA9\xC0\x80", 1), Tagged("\xC3\xA9\xC0\x80", 0)) << "an overlong form is no UTF-8";
}

}  // namespace
